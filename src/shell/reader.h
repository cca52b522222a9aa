#pragma once
// The reader's main loop: the outer part shows the article at the top of
// the history (or the medium it stands for, returning to the article
// before), the inner part runs one pass a frame over the keys and the mouse.
// Following a button pushes a history entry; going back pops.

#include <array>
#include <cstdint>
#include <string>

namespace pelda::shell {

struct ReaderState {
    std::string current_article = "$BEGIN";  // with its leading '$'
    bool leave_article = false;  // the article changes at the end of this pass
    int scroll_direction = 1;    // sign of the last scroll; decides which link the keys pick
    int scroll_kind = -1;        // the scroll asked for in this pass, or -1
    bool quit = false;           // the user left: the loop unwinds and exit_reader follows
};

extern ReaderState reader;
void reset_reader();

// Start-up's last steps before the loop: the history with "$BEGIN", the
// cell buffer, the driver chosen by -stdmode and opened, and the panel's
// hooks into the music and the text save.
void prepare_reader();

// Runs the reader until the user leaves (then exit_reader ends the
// program). A failure to render ends the program with its message.
void reader_loop();

// The outer part: renders the article of the history's top, or handles the
// medium it names and returns to the article before; restores its view.
void show_top_article();

// One pass of the inner part.
void run_pass();

// Leaves the current article for the target of link i (not a back target).
void follow_link(int i);

// Leaves the current article for the entry n below it; below the first
// article the reader ends.
void go_back(int n);

// Keyboard out, window closed, music stopped.
void close_reader();

// The orderly end: the reader closed, the exit screen printed on
// the terminal, exit code 0.
[[noreturn]] void exit_reader();

// The exit screen (80x25 cells as shown) as terminal text: with `colour`,
// ANSI colours from the cell attributes; characters as UTF-8 or as
// Kamenicky bytes. Blank rows at the bottom are left out.
std::string exit_screen_text(const std::array<uint8_t, 4000>& cells, bool colour, bool utf8);

} // namespace pelda::shell
