// One pass of the reader's inner loop: every step reads the held keys and
// the mouse as they are now; there is no event queue. A pass lasts at least
// one frame (a scroll step, or the idle frame), so the loop never spins.

#include "shell/reader.h"

#include "shell/html_marking.h"

#include "article/article.h"
#include "display/display.h"
#include "display/screen_driver.h"
#include "display/status_bar.h"
#include "export/text_save.h"
#include "issue/issue.h"
#include "music/music.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "program/options.h"

#include <array>
#include <initializer_list>

namespace pelda::shell {

namespace {

using display::driver;
using display::reader_view;

constexpr int no_scroll = -1;

bool held(uint8_t key)
{
    return platform::key_state[key] != 0;
}

bool any_held(std::initializer_list<uint8_t> list)
{
    for (uint8_t key : list)
        if (held(key))
            return true;
    return false;
}

// A closed window holds Esc for good; no wait may outlast it.
void wait_until_up(std::initializer_list<uint8_t> list)
{
    while (any_held(list) && !platform::backend_closed())
        display::idle_frame();
}

bool mouse_present()
{
    return !options.no_mouse;
}

bool article_has_links()
{
    return article::state.link_table.last_index >= 0;
}

int link_row(int i)
{
    return article::state.link_table.records[static_cast<size_t>(i)].row;
}

int view_top()
{
    return driver().top_line;
}

// The last cell-buffer line of the view above the status line.
int view_bottom()
{
    return driver().top_line + driver().screen_lines - reader_view.status_line_shown;
}

// A button's target either names an article or goes back in the history.
void take_link(int i)
{
    const char* target = article::state.link_table.records[static_cast<size_t>(i)].target;
    if (article::is_back_target(target))
        go_back(article::back_count(target));
    else
        follow_link(i);
}

// Scrolls by link steps until `still_hidden` turns false. A link on the
// first or last rows may never come further into view; the loop ends when
// the view stops moving.
template <typename Hidden>
void scroll_link_into_view(int direction, Hidden still_hidden)
{
    while (still_hidden()) {
        const int before = driver().position;
        driver().scroll(direction, display::scroll_link_step);
        if (driver().position == before)
            return;
    }
}

// --- The steps, in the order of a pass -------------------------------------

void update_gauge_and_mouse()
{
    display::draw_gauge();
    driver().track_mouse();
}

void advance_music()
{
    if (!options.auto_switch || !music::module_list.in_use || music::module_list.entries.size() < 2)
        return;
    driver().draw_panel();
    music::auto_switch_step();
}

void open_menu_on_request()
{
    if (!mouse_present() || options.html)
        return;
    if (!platform::mouse.middle && !held(platform::key_f12))
        return;
    if (display::run_menu() == 1) {
        driver().conceal();
        reader.quit = true;
    }
}

void keep_keyboard_selection()
{
    if (!mouse_present())
        article::keep_selection_in_view(view_top(), view_bottom(), reader.scroll_direction);
}

void previous_link_keys()
{
    if (mouse_present() || !any_held({platform::key_left, platform::key_h, platform::key_a}))
        return;
    if (held(platform::key_ctrl)) {
        go_back(1);
        return;
    }
    const int selection = article::previous_link(view_top());
    wait_until_up({platform::key_left, platform::key_h, platform::key_a});
    article::highlight_link(selection);
    if (article_has_links())
        scroll_link_into_view(-1, [&] { return view_top() >= link_row(selection); });
}

void next_link_keys()
{
    if (mouse_present() || !any_held({platform::key_right, platform::key_l, platform::key_d}))
        return;
    if (held(platform::key_ctrl)) {
        if (article_has_links() && article::state.selected_link >= 0)
            take_link(article::state.selected_link);
        return;
    }
    const int selection = article::next_link(view_bottom());
    wait_until_up({platform::key_right, platform::key_l, platform::key_d});
    article::highlight_link(selection);
    if (article_has_links())
        scroll_link_into_view(+1, [&] { return view_bottom() <= link_row(selection); });
}

void back_on_right_button()
{
    if (platform::mouse.right)
        go_back(1);
}

// The rows under the bottom panel show the panel, not the article: a click
// there follows no hidden button.
void follow_clicked_link()
{
    if (!platform::mouse.left || platform::mouse.row >= driver().screen_lines - driver().panel_lines)
        return;
    const int row = view_top() + platform::mouse.row;
    const int column = platform::mouse.column;
    const int last = article::state.link_table.last_index;
    for (int i = 0; i <= last && !reader.quit; ++i) {
        const article::LinkRecord& link = article::state.link_table.records[static_cast<size_t>(i)];
        if (link.row == row && link.first_column <= column && column <= link.last_column)
            take_link(i);
    }
}

// Scrolling by keys takes the pointer off the edge rows, so that it does not
// also scroll by resting there.
void keep_pointer_off_edges()
{
    if (!any_held({platform::key_home, platform::key_up, platform::key_down, platform::key_j, platform::key_k, platform::key_w,
                   platform::key_s, platform::key_end, platform::key_page_up, platform::key_page_down}))
        return;
    platform::poll_mouse();
    const int last_row = driver().screen_lines - 1;
    int& row = platform::mouse.row;
    if (row == 0)
        row = 1;
    else if (row == last_row)
        row = last_row - 1;
    if (row == 1 || row == last_row - 1)
        platform::set_mouse_position(platform::mouse.column, row);
}

void music_keys()
{
    for (int k = 0; k < 10; ++k) {
        if (held(static_cast<uint8_t>(platform::key_f1 + k))) {
            music::switch_module(k);
            display::draw_gauge();
        }
    }
    if (held(platform::key_f11))
        music::switch_module(music::music_off);
}

void save_text_on_alt_e()
{
    if (!held(platform::key_alt) || !held(platform::key_e))
        return;
    exporter::text_save(reader.current_article, reader_view.article_length);
    wait_until_up({platform::key_e});
}

void credits_on_alt_r()
{
    if (!held(platform::key_alt) || !held(platform::key_r) || issue::state.kind != issue::IssueKind::Deflated)
        return;
    display::show_credits();
    wait_until_up({platform::key_r});
}

void toggle_status_line()
{
    if (!held(platform::key_tab))
        return;
    reader_view.status_line_shown = reader_view.status_line_shown ? 0 : 1;
    driver().set_panel(reader_view.status_line_shown);
}

struct ScrollBinding {
    std::array<uint8_t, 3> keys;
    size_t key_count;
    int direction;
    int kind;
};

// First match wins.
constexpr ScrollBinding scroll_bindings[] = {
    {{platform::key_home}, 1, -1, display::scroll_to_end},
    {{platform::key_end}, 1, +1, display::scroll_to_end},
    {{platform::key_page_up}, 1, -1, display::scroll_page},
    {{platform::key_page_down}, 1, +1, display::scroll_page},
    {{platform::key_up, platform::key_k, platform::key_w}, 3, -1, display::scroll_line},
    {{platform::key_down, platform::key_j, platform::key_s}, 3, +1, display::scroll_line},
};

bool binding_held(const ScrollBinding& binding)
{
    for (size_t i = 0; i < binding.key_count; ++i)
        if (held(binding.keys[i]))
            return true;
    return false;
}

void choose_scroll()
{
    reader.scroll_kind = no_scroll;
    for (const ScrollBinding& binding : scroll_bindings) {
        if (binding_held(binding)) {
            reader.scroll_direction = binding.direction;
            reader.scroll_kind = binding.kind;
            return;
        }
    }
    if (!mouse_present())
        return;
    if (platform::mouse.row == driver().screen_lines - 1) {
        reader.scroll_direction = +1;
        reader.scroll_kind = display::scroll_line;
    } else if (platform::mouse.row == 0) {
        reader.scroll_direction = -1;
        reader.scroll_kind = display::scroll_line;
    }
}

// A pass that does not scroll waits for the next frame, which also pulses
// the buttons' colour. So does a page or end scroll that had nowhere to go:
// input arrives only between frames, so a pass without one would spin.
void scroll_or_idle()
{
    choose_scroll();
    const uint64_t frames_before = platform::retrace_count();
    if (reader.scroll_kind != no_scroll)
        driver().scroll(reader.scroll_direction, reader.scroll_kind);
    if (platform::retrace_count() == frames_before)
        display::idle_frame();
}

void quit_on_esc()
{
    if (!held(platform::key_esc))
        return;
    driver().conceal();
    reader.quit = true;
}

using PassStep = void (*)();

constexpr PassStep pass_steps[] = {
    update_gauge_and_mouse, advance_music,      unmark_on_request,      open_menu_on_request,
    keep_keyboard_selection, previous_link_keys, next_link_keys,        back_on_right_button,
    follow_clicked_link,    mark_clicked_line,  convert_or_mark_all,    keep_pointer_off_edges,
    music_keys,             save_text_on_alt_e, credits_on_alt_r,       toggle_status_line,
    scroll_or_idle,         quit_on_esc,
};

} // namespace

void run_pass()
{
    for (PassStep step : pass_steps) {
        step();
        if (reader.quit)
            return;
    }
}

} // namespace pelda::shell
