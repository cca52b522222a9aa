// The headless backend: frames stay in memory, time is a virtual clock that
// jumps to whatever the program waits for, and input comes from a script
// (PELDA_SCRIPT, or fed by tests), one command a line, run between frames.

#include "backends/headless.h"

#include "backends/backends.h"
#include "platform/backend.h"
#include "platform/backend_record.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/lifecycle.h"
#include "platform/mouse.h"
#include "platform/png_writer.h"
#include "platform/vga.h"

#include <SDL_scancode.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace pelda::backends {

using namespace platform;

namespace {

// One operation for each script verb. Quit is also the default for a fresh Command.
enum class Op { Frames, Press, Down, Up, Mouse, Click, Hold, Release, Shot, Cells, Quit };

// One parsed script line. The op decides which fields are read: first holds the frame count, the
// SDL scancode, the button index (0 left, 1 right, 2 middle) or the column; second is only the row
// of a mouse command; file is only used by shot and cells.
struct Command {
    Op op = Op::Quit;
    int first = 0;      // frames, key (SDL scancode), button or column
    int second = 0;     // row
    std::string file;
};

// An up event owed for a press or click. It is sent at the start of the next script step, so the
// key or button is down for exactly one frame.
struct PendingRelease {
    bool key;           // a key, else a mouse button
    int which;
};

// Exit status used when PELDA_SCRIPT cannot be read or does not parse.
constexpr int script_error_exit_code = 4; // apart from the program's own statuses
// Exit status used when a program started from PELDA_SCRIPT is still running
// frames_allowed_after_end steps after its script closed the window.
constexpr int runaway_exit_code = 5;
// A program still running this long after its script ended would never end.
constexpr uint64_t frames_allowed_after_end = 100000;
// Largest value parse_count accepts, both for frame counts and for mouse columns and rows.
constexpr int largest_frame_count = 10'000'000;

// All headless state lives in one value, so forget_session can reset it by assigning a default.
// The clock only moves forward, next indexes the command to run, and frames_to_wait counts script
// steps still to let pass.
struct HeadlessState {
    uint64_t clock_ns = 0;
    bool environment_read = false;
    // Until a script is fed, script_step does nothing: there is no input, and the window never
    // closes.
    bool script_given = false;
    std::vector<Command> commands;
    size_t next = 0;
    int frames_to_wait = 0;
    std::vector<PendingRelease> releases;
    // Set once the script has run out and the window has been closed.
    bool ended = false;
    uint64_t frames_since_end = 0;
    // Only this flag lets end_of_script end the program; scripts fed by tests never trigger the
    // runaway exit.
    bool program_run = false;   // the script came from the environment, not from a test
};

HeadlessState headless_state;

struct KeyName {
    const char* name;
    SDL_Scancode scancode;
};

// Names accepted by press, down and up, besides the single capitals A to Z. Ctrl, Alt and Shift
// map to the left-hand keys.
constexpr KeyName key_names[] = {
    {"Esc", SDL_SCANCODE_ESCAPE}, {"Tab", SDL_SCANCODE_TAB}, {"Enter", SDL_SCANCODE_RETURN},
    {"Space", SDL_SCANCODE_SPACE}, {"Up", SDL_SCANCODE_UP}, {"Down", SDL_SCANCODE_DOWN},
    {"Left", SDL_SCANCODE_LEFT}, {"Right", SDL_SCANCODE_RIGHT}, {"PgUp", SDL_SCANCODE_PAGEUP},
    {"PgDn", SDL_SCANCODE_PAGEDOWN}, {"Home", SDL_SCANCODE_HOME}, {"End", SDL_SCANCODE_END},
    {"Ctrl", SDL_SCANCODE_LCTRL}, {"Alt", SDL_SCANCODE_LALT}, {"Shift", SDL_SCANCODE_LSHIFT},
    {"PrtSc", SDL_SCANCODE_PRINTSCREEN},
    {"F1", SDL_SCANCODE_F1}, {"F2", SDL_SCANCODE_F2}, {"F3", SDL_SCANCODE_F3}, {"F4", SDL_SCANCODE_F4},
    {"F5", SDL_SCANCODE_F5}, {"F6", SDL_SCANCODE_F6}, {"F7", SDL_SCANCODE_F7}, {"F8", SDL_SCANCODE_F8},
    {"F9", SDL_SCANCODE_F9}, {"F10", SDL_SCANCODE_F10}, {"F11", SDL_SCANCODE_F11}, {"F12", SDL_SCANCODE_F12},
};

constexpr const char* button_names[] = {"left", "right", "middle"};

// A single capital is mapped by its offset from SDL_SCANCODE_A, so "C" gives SDL_SCANCODE_A + 2.
// Other names must match exactly, so "a" and "esc" are unknown. Returns -1 when nothing matches,
// which parse_line reports as an unknown key.
int key_by_name(const std::string& name)
{
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return SDL_SCANCODE_A + (name[0] - 'A');
    for (const KeyName& key : key_names)
        if (name == key.name)
            return key.scancode;
    return -1;
}

// The index into button_names (0 left, 1 right, 2 middle), or -1 when nothing matches.
int button_by_name(const std::string& name)
{
    for (int i = 0; i < 3; ++i)
        if (name == button_names[i])
            return i;
    return -1;
}

// The whole word must be decimal digits in the range 0..largest_frame_count. "12" passes; "12x",
// "-1", "" and numbers too large for int all fail.
bool parse_count(const std::string& word, int& value)
{
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc{} && end == word.data() + word.size() && value >= 0 && value <= largest_frame_count;
}

// Splits on spaces, tabs and carriage returns and drops empty words, so a CRLF line loses its
// '\r'. For example, "  press  Esc\r" gives {"press", "Esc"}.
std::vector<std::string> split_words(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string::npos)
            return words;
        size_t end = line.find_first_of(" \t\r", at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        // When the last word runs to the end of the line, end is npos. The next search from npos
        // also returns npos, which ends the loop.
        at = end;
    }
}

// Why a line is wrong, or empty when it is a command (appended to `out`).
std::string parse_line(const std::vector<std::string>& words, std::vector<Command>& out)
{
    // words is never empty here, because parse_script skips blank lines before calling.
    const std::string& verb = words[0];
    size_t argument_count = words.size() - 1;
    Command command;
    // Returns the error text unless exactly `count` arguments were given.
    auto expect = [&](size_t count) { return argument_count == count ? std::string{} : "wrong number of arguments"; };
    if (verb == "frames" || verb == "mouse") {
        std::string problem = expect(verb == "frames" ? 1 : 2);
        if (!problem.empty())
            return problem;
        command.op = verb == "frames" ? Op::Frames : Op::Mouse;
        // The row is parsed only for mouse (argument_count 2), so frames never reads words[2]. A
        // count or coordinate that is out of range counts as "not a number".
        if (!parse_count(words[1], command.first) || (argument_count == 2 && !parse_count(words[2], command.second)))
            return "not a number";
    } else if (verb == "press" || verb == "down" || verb == "up") {
        if (argument_count != 1)
            return "wrong number of arguments";
        command.op = verb == "press" ? Op::Press : verb == "down" ? Op::Down : Op::Up;
        command.first = key_by_name(words[1]);
        if (command.first < 0)
            return "unknown key \"" + words[1] + "\"";
    } else if (verb == "click" || verb == "hold" || verb == "release") {
        if (argument_count != 1)
            return "wrong number of arguments";
        command.op = verb == "click" ? Op::Click : verb == "hold" ? Op::Hold : Op::Release;
        command.first = button_by_name(words[1]);
        if (command.first < 0)
            return "unknown button \"" + words[1] + "\"";
    } else if (verb == "shot" || verb == "cells") {
        if (argument_count != 1)
            return "wrong number of arguments";
        command.op = verb == "shot" ? Op::Shot : Op::Cells;
        command.file = words[1];
    } else if (verb == "quit") {
        if (argument_count != 0)
            return "wrong number of arguments";
        command.op = Op::Quit;
    } else {
        return "unknown command";
    }
    // Only a valid line gets here, so each call appends either one command or none.
    out.push_back(std::move(command));
    return {};
}

// Clears `commands`, then parses line by line and stops at the first bad line. Lines are numbered
// from 1 and include blank and comment lines, so the reported number matches the file. A last line
// without a newline is still parsed.
bool parse_script(std::string_view text, std::vector<Command>& commands, std::string* error)
{
    commands.clear();
    int line_number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end == std::string_view::npos ? text.size() : end + 1;
        ++line_number;
        std::vector<std::string> words = split_words(line);
        // Only the first word is checked for '#', so a '#' later on a line is an ordinary
        // argument. words[0] is never empty because split_words drops empty words.
        if (words.empty() || words[0][0] == '#')
            continue;
        std::string problem = parse_line(words, commands);
        if (!problem.empty()) {
            // The line is quoted in the message without the '\r' that CRLF text leaves on it.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            *error = "line " + std::to_string(line_number) + " \"" + line + "\": " + problem;
            return false;
        }
    }
    return true;
}

// A failed write only prints a message; the script goes on.
void write_text_file(const std::string& name, const std::string& bytes)
{
    if (!write_file_atomically(name, bytes, false))
        std::fprintf(stderr, "Pelda: cannot write %s\n", name.c_str());
}

// Text cells in graphics modes are none: the pointer goes to pixels.
void move_pointer_to_cell(int column, int row)
{
    // In text modes a cell is 8 pixels wide and glyph_height pixels tall. With 16-pixel glyphs,
    // column 10, row 3 goes to pixel (80, 48).
    int cell_height = vga.graphics ? 8 : glyph_height;
    mouse_moved_to_pixel(column * 8, row * cell_height);
}

// Runs one command against the platform's input and output. Press and click send the down event
// now, queue the up event, and set a one-frame wait, so at least one frame sees the key or button
// held.
void run_command(const Command& command)
{
    HeadlessState& h = headless_state;
    switch (command.op) {
    case Op::Frames: h.frames_to_wait = command.first; break;
    case Op::Press:
        backend_key_event(command.first, true);
        h.releases.push_back({true, command.first});
        h.frames_to_wait = 1;
        break;
    case Op::Down: backend_key_event(command.first, true); break;
    case Op::Up: backend_key_event(command.first, false); break;
    case Op::Mouse: move_pointer_to_cell(command.first, command.second); break;
    case Op::Click:
        backend_button_event(command.first, true);
        h.releases.push_back({false, command.first});
        h.frames_to_wait = 1;
        break;
    case Op::Hold: backend_button_event(command.first, true); break;
    case Op::Release: backend_button_event(command.first, false); break;
    // shot stores the frame currently shown as a PNG; cells stores the text of the shown cells.
    case Op::Shot: write_text_file(command.file, png_bytes(shown_frame().frame)); break;
    case Op::Cells: write_text_file(command.file, shown_cells_text()); break;
    // Quit closes the window as a user would. The commands after it still run in the same step,
    // unless one of them lets frames pass.
    case Op::Quit: backend_window_closed(); break;
    }
}

void apply_releases()
{
    // Moving out and then clearing leaves `releases` in a known empty state before any event is
    // delivered.
    std::vector<PendingRelease> due = std::move(headless_state.releases);
    headless_state.releases.clear();
    for (const PendingRelease& release : due) {
        if (release.key)
            backend_key_event(release.which, false);
        else
            backend_button_event(release.which, false);
    }
}

// The first call closes the window. Each later call counts one step, and only for a script from
// PELDA_SCRIPT does it end the program once more than frames_allowed_after_end steps have passed.
void end_of_script()
{
    HeadlessState& h = headless_state;
    if (!h.ended) {
        h.ended = true;
        backend_window_closed();
        return;
    }
    if (h.program_run && ++h.frames_since_end > frames_allowed_after_end) {
        std::fprintf(stderr, "PELDA_SCRIPT: the program did not end after its script\n");
        end_program(runaway_exit_code);
    }
}

// One step between two frames: what the previous step let go comes up,
// then commands run until one lets frames pass.
void script_step()
{
    HeadlessState& h = headless_state;
    // Without a script there is no input, and the window is never closed.
    if (!h.script_given)
        return;
    // Releases come first, so something pressed in the previous step stays held for exactly one
    // frame.
    apply_releases();
    // For example, frames 3 set in one step makes the next two steps return here. The third step
    // after it decrements the count to 0 and runs the following commands. frames 0 waits for
    // nothing.
    if (h.frames_to_wait > 0 && --h.frames_to_wait > 0)
        return;
    // Commands run back to back until one of them sets a wait.
    while (h.frames_to_wait == 0 && h.next < h.commands.size())
        run_command(h.commands[h.next++]);
    // The end is reached only when every command has run, no wait is left and nothing is owed a
    // release. A trailing press is therefore let up before the window closes.
    if (h.frames_to_wait == 0 && h.next >= h.commands.size() && h.releases.empty())
        end_of_script();
}

// A program run headless takes its input from PELDA_SCRIPT; without one the
// script is empty, so the program finds its window closed at once and ends
// the orderly way instead of waiting forever on a clock that costs nothing.
void read_environment_script()
{
    // Runs at most once per session; forget_session marks it as already done.
    HeadlessState& h = headless_state;
    if (h.environment_read)
        return;
    h.environment_read = true;
    const char* name = std::getenv("PELDA_SCRIPT");
    std::string text;
    // An unset variable leaves text empty. An empty text parses to an empty script, which closes
    // the window at the first step.
    if (name != nullptr && !read_whole_file(name, text)) {
        std::fprintf(stderr, "PELDA_SCRIPT: cannot read %s\n", name);
        end_program(script_error_exit_code);
    }
    std::string error;
    if (!headless_feed_script(text, &error)) {
        std::fprintf(stderr, "PELDA_SCRIPT %s: %s\n", name != nullptr ? name : "", error.c_str());
        end_program(script_error_exit_code);
    }
    // Set only after a successful feed. It marks the run as driven by the program, so
    // end_of_script may apply the runaway limit.
    h.program_run = true;
}

// Tests feed their scripts in-process, so PELDA_SCRIPT is not read.
void forget_session()
{
    // Resets everything, then marks the environment as read, so a later open does not load
    // PELDA_SCRIPT.
    headless_state = HeadlessState{};
    headless_state.environment_read = true;
}

bool headless_open()
{
    // Reading the script at open lets its first commands run before the program's first frame.
    read_environment_script();
    return true;
}

void headless_close() {}

uint64_t headless_now_ns()
{
    return headless_state.clock_ns;
}

// Waiting costs no real time: the clock jumps to the deadline and never goes backwards.
void headless_wait_until(uint64_t deadline_ns)
{
    headless_state.clock_ns = std::max(headless_state.clock_ns, deadline_ns);
}

// Input arrives only through script_step, so there are no events to pump. Presenting, fullscreen
// and pointer warps do nothing here.
void headless_pump_events() {}
void headless_present(const Frame&) {}
void headless_toggle_fullscreen() {}
void headless_warp_pointer(int, int) {}

bool headless_pointer_available()
{
    return true;
}

} // namespace

// script_step is hooked as after_retrace, so the script advances one step per retrace. Time passes
// only through wait_until.
const BackendRecord headless_backend = {
    .name = "headless",
    .open = headless_open,
    .close = headless_close,
    .now_ns = headless_now_ns,
    .wait_until = headless_wait_until,
    .pump_events = headless_pump_events,
    .present = headless_present,
    .after_retrace = script_step,
    .toggle_fullscreen = headless_toggle_fullscreen,
    .warp_pointer = headless_warp_pointer,
    .pointer_available = headless_pointer_available,
    .forget_session = forget_session,
};

// Puts the record in use first, then resets, so the environment is marked read before any later
// open.
void use_headless()
{
    use_backend(headless_backend);
    forget_session();
}

// The text is parsed into a local list first, so a bad script leaves the current one untouched.
// error may be null.
bool headless_feed_script(std::string_view text, std::string* error)
{
    std::vector<Command> commands;
    std::string problem;
    if (!parse_script(text, commands, &problem)) {
        if (error != nullptr)
            *error = problem;
        return false;
    }
    HeadlessState& h = headless_state;
    h.commands = std::move(commands);
    h.next = 0;
    // A new script starts clean: no wait, no pending releases, not ended, and the runaway count
    // back at 0.
    h.frames_to_wait = 0;
    h.script_given = true;
    h.ended = false;
    h.frames_since_end = 0;
    h.releases.clear();
    // The script starts at once, so its first commands come before the first frame.
    script_step();
    return true;
}

// A final wait still counts as unfinished. After a trailing frames 5, this stays false until the
// fifth step after it.
bool headless_script_done()
{
    const HeadlessState& h = headless_state;
    return h.next >= h.commands.size() && h.frames_to_wait == 0;
}

} // namespace pelda::backends
