// The reader's outer loop, following buttons and going back, and the ways
// out of the reader.

#include "shell/reader.h"

#include "article/article.h"
#include "display/display.h"
#include "display/panel.h"
#include "display/screen_driver.h"
#include "display/status_bar.h"
#include "export/text_save.h"
#include "issue/issue.h"
#include "music/music.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/lifecycle.h"
#include "platform/mouse.h"
#include "program/messages.h"
#include "program/options.h"
#include "shell/history.h"
#include "shell/html_marking.h"
#include "viewers/viewers.h"

namespace pelda::shell {

ReaderState reader;

void reset_reader()
{
    reader = ReaderState{};
}

namespace {

using display::driver;
using display::reader_view;

constexpr int notice_ms = 1000;
constexpr uint8_t notice_attribute = 15;
constexpr const char* reduced_issue_notice =
    "           \xFE Obr\xA0zky, animace a data na export jsou jen v pln\x82 verzi \xFE          ";

// --- The panel's reach into the music and the text save ------------------

int playing_module()
{
    return music::module_list.in_use ? music::module_list.current : -1;
}

int listed_modules()
{
    return music::module_list.in_use ? static_cast<int>(music::module_list.entries.size()) : 0;
}

std::string module_file_name(int index)
{
    if (index < 0 || index >= listed_modules())
        return {};
    return music::module_list.entries[static_cast<size_t>(index)];
}

void save_current_article()
{
    exporter::text_save(reader.current_article, reader_view.article_length);
}

void lend_panel_hooks()
{
    display::PanelHooks hooks;
    hooks.current_module = playing_module;
    hooks.module_count = listed_modules;
    hooks.module_file_name = module_file_name;
    hooks.switch_module = music::switch_module;
    hooks.text_save = save_current_article;
    display::lend_panel_hooks(hooks);
}

// --- Failures --------------------------------------------------------------

// The message goes to the console after the window has closed, so it is the
// last thing the user sees.
[[noreturn]] void fail_render(int result)
{
    close_reader();
    const article::ArticleState& a = article::state;
    switch (result) {
    case -1: platform::print_chyba(platform::Chyba::FileNotFound, issue::state.file_name.c_str()); break;
    case article::render_not_found:
        platform::print_chyba(platform::Chyba::ArticleNotFound, reader.current_article.c_str());
        break;
    case article::render_without_end:
        platform::print_chyba(platform::Chyba::ArticleWithoutEnd, reader.current_article.c_str());
        break;
    case article::render_bad_button: platform::print_chyba(platform::Chyba::BadButton, a.bad_button_row); break;
    case article::render_export_failed:
        platform::print_chyba(platform::Chyba::ExportFailed, a.media_request.attachment.c_str());
        break;
    case article::render_expbin_failed:
        platform::print_chyba(platform::Chyba::BinaryExportFailed, a.media_request.attachment.c_str());
        break;
    default: break;
    }
    platform::end_program(platform::exit_error);
}

// --- Media -----------------------------------------------------------------

// A viewer that fails ends the reader with its message, printed once the
// window is closed. Attachments were written by rendering and need nothing
// more; an issue without media has set media_missing, and the notice follows.
void show_medium()
{
    const viewers::MediaOutcome shown = viewers::show_media(article::state.media_request);
    if (!shown.failed)
        return;
    close_reader();
    platform::print_chyba(shown.message, shown.reference.c_str());
    platform::end_program(platform::exit_error);
}

void show_notice_if_media_missing()
{
    if (!article::state.media_missing)
        return;
    display::print_cell(display::panel_buffer.cells.data(), 0, 1, notice_attribute, "%s", reduced_issue_notice);
    driver().draw_panel();
    driver().set_panel(display::panel_notice);
    platform::delay_ms(notice_ms);
    driver().set_panel(reader_view.status_line_shown);
}

void show_panel_and_text()
{
    driver().present();
    display::draw_status_line();
    display::draw_gauge();
    driver().reveal();
    driver().set_panel(reader_view.status_line_shown);
}

// The first article of the issue was a medium: there is no article to
// return to, so once it has been shown the reader ends, as going back past
// the first article does.
void end_after_first_medium()
{
    reader_view.article_length = 0;
    show_panel_and_text();
    show_notice_if_media_missing();
    reader.quit = true;
}

// The viewers leave the text mode, so the driver opens it again; the cell
// buffer and the link table still hold the article before, which is shown
// again without rendering it.
void return_from_medium(int remembered_length)
{
    show_medium();
    driver().open();
    --history.history_top;
    if (history.history_top < 0) {
        end_after_first_medium();
        return;
    }
    reader.current_article = history_top_entry().article;
    reader_view.article_length = remembered_length;
}

void restore_view()
{
    const HistoryEntry& entry = history_top_entry();
    if (options.no_mouse)
        article::highlight_link(entry.selected_link);
    driver().set_position(entry.position);
    display::restore_start_row(entry.start_row);
    platform::set_mouse_position(entry.mouse_column, entry.mouse_row);
    reader.leave_article = false;
    reader.scroll_direction = 1;
    show_panel_and_text();
}

} // namespace

void prepare_reader()
{
    reset_history("$BEGIN");
    reader.current_article = "$BEGIN";
    if (!article::allocate_cell_buffer())
        platform::fail(platform::Chyba::OutOfMemory);
    display::select_screen_driver(options.std_mode);
    lend_panel_hooks();
    if (options.html)
        connect_html_progress();
    driver().open();
}

void show_top_article()
{
    reader.current_article = history_top_entry().article;
    const int remembered_length = reader_view.article_length;
    const int r = article::render_article(reader.current_article);
    reader_view.article_length = r;
    if (r < 0)
        fail_render(r);
    if (r > 0) {
        reader_view.article_length = r + 1;
        if (options.html)
            take_pristine_article(reader_view.article_length);
    } else {
        return_from_medium(remembered_length);
        if (reader.quit)
            return;
    }
    restore_view();
    show_notice_if_media_missing();
}

void reader_loop()
{
    while (!reader.quit) {
        show_top_article();
        while (!reader.quit && !reader.leave_article)
            run_pass();
    }
}

void follow_link(int i)
{
    HistoryEntry& here = history_top_entry();
    here.mouse_column = platform::mouse.column;
    here.mouse_row = platform::mouse.row;
    here.selected_link = article::state.selected_link;
    here.position = driver().position;
    here.start_row = display::display_state.start_row;
    here.article = reader.current_article;

    const article::LinkRecord& link = article::state.link_table.records[static_cast<size_t>(i)];
    reader.current_article = article::target_article(link.target);
    push_history(new_history_entry(reader.current_article));
    reader.leave_article = true;
    driver().conceal();
}

void go_back(int n)
{
    history.history_top -= n;
    if (history.history_top < 0) {
        reader.quit = true;  // no fade: the reader ends at once
        return;
    }
    reader.leave_article = true;
    driver().conceal();
}

void close_reader()
{
    platform::kbd_remove();
    platform::allegro_exit();
    driver().close();
    if (!options.no_midas)
        music::stop_music();
    platform::backend_shutdown();
}

void exit_reader()
{
    close_reader();
    if (issue::state.kind == issue::IssueKind::Deflated) {
        std::array<uint8_t, issue::screen_size> shown{};
        for (size_t i = 0; i < shown.size(); ++i)
            shown[i] = issue::transform_screen_byte(issue::state.exit_screen[i]);
        platform::console_write_raw(
            exit_screen_text(shown, platform::console_is_terminal(), platform::console_utf8()));
    }
    platform::end_program(platform::exit_done);
}

} // namespace pelda::shell
