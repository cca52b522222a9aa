#pragma once
// The reader options: the command-line switches, set once by start-up and
// then only read. They live at the bottom of the tree because nearly every
// subsystem reads one of them.

#include <string>

namespace pelda {

struct ReaderOptions {
    bool config = false;      // -config: sound set-up and refresh measurement again
    bool black_white = false; // -b&w: green buttons for monochrome monitors
    bool auto_switch = false; // -auto: next module of the playlist when one ends
    bool hide_mouse = false;  // -hidemouse
    bool no_mouse = false;    // -nomouse, or no mouse found
    bool std_vga = false;     // -stdvga: 80x25 instead of 80x30
    bool no_midas = false;    // -nomidas: no sound system and no retrace timer
    bool std_mode = false;    // -stdmode: copy driver, implies -nomidas
    bool export_mode = false; // -export
    bool html = false;        // -html
    bool html_all = false;    // -htmlall: convert every article and end
    std::string path_prefix;  // -path: prefix of picture links in HTML pages
    bool fullscreen = false;  // -fullscreen: the window starts in full screen
    int window_scale = 0;     // -scale:N: the window N times 640x480; 0 for the largest that fits
    bool aspect_4_3 = false;  // -aspect: 320x200 and 640x400 shown at 4:3
};

extern ReaderOptions options;

void reset_options();

} // namespace pelda
