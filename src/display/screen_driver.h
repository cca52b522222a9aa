#pragma once
// The screen driver record: the reader reaches the screen only through the
// ten operations of the current driver. Two drivers fill it: the
// hardware-scroll driver (the default: a window of the article in text
// memory, scrolled by start row and row scan, the panel below the split
// line, fades) and the copy driver of -stdmode (the visible lines copied
// into plain 80x25 text, whole-line steps with short delays, wipes).

#include <cstdint>

namespace pelda::display {

// The kinds of `scroll`.
enum ScrollKind : int {
    scroll_line = 0,      // line keys, or the mouse resting on the top or bottom row
    scroll_link_step = 1, // bringing a selected link into view
    scroll_page = 2,      // Page Up, Page Down
    scroll_to_end = 3,    // Home, End
};

// The heights `set_panel` takes, in lines.
enum PanelHeight : int {
    panel_hidden = 0,
    panel_status = 1,  // the status line
    panel_notice = 2,  // the status line and a one-line notice
    panel_menu = 8,    // the status line and the seven lines of the menu
};

// The slot order of the operations and the fields is the record's own.
struct ScreenDriver {
    int (*open)();                             // text mode, font, palette, mouse range; 1
    void (*close)();                           // back to text mode 3
    void (*present)();                         // shows the rendered article from top_line, sets limit
    void (*draw_panel)();                      // puts the shown panel lines on the screen
    void (*reveal)();                          // makes the text visible after conceal
    void (*conceal)();                         // hides the text before the article changes
    void (*track_mouse)();                     // moves the mouse cell after the mouse
    void (*set_position)(int position);        // shows the article from that position
    void (*scroll)(int direction, int kind);   // direction -1 up, +1 down; a ScrollKind
    void (*set_panel)(int lines);              // a PanelHeight

    int32_t limit;         // largest position
    int32_t position;      // hardware-scroll: scan lines (16 a line); copy: lines
    int32_t panel_lines;   // lines of the bottom panel now shown
    int32_t screen_lines;  // 30, or 25 with -stdvga and with the copy driver
    int32_t top_line;      // cell-buffer line in the top screen row
};

extern ScreenDriver hardware_scroll_driver;
extern ScreenDriver copy_driver;

// What the drivers show and how: the current driver (chosen once at start),
// the rows of the article they may show and the panel's resting height.
// The last two belong to the reader's loop; they live here because the
// drivers, the status line and the menu read them.
struct ReaderView {
    ScreenDriver* current = &hardware_scroll_driver;
    int article_length = 0;     // the rendered rows plus one; 0 while a medium is handled
    int status_line_shown = 1;  // set_panel's height when no other panel is open (Tab)
};

extern ReaderView reader_view;

inline ScreenDriver& driver()
{
    return *reader_view.current;
}

// Makes the copy driver or the hardware-scroll driver current, and lets the
// link table redraw through it.
void select_screen_driver(bool copy);

// Both drivers, their private state and the view as before start-up.
void reset_screen_drivers();

} // namespace pelda::display
