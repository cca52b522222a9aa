#pragma once
// How the program wants its window shown: the desktop options of the
// command line, handed down by start-up to whichever backend shows the
// screen, and read by it when the window opens and at every frame.

namespace pelda::platform {

struct WindowSettings {
    bool fullscreen = false;  // the window starts in full screen (Alt+Enter still toggles)
    int scale = 0;            // the window as this multiple of 640x480; 0: the largest that fits
    // 320x200 and 640x400 frames drawn 6/5 taller, at 4:3, as the monitors
    // of their day showed those modes; otherwise every pixel is square.
    bool aspect_4_3 = false;

    void reset() { *this = WindowSettings{}; }
};

extern WindowSettings window_settings;

// The height a frame is shown at, relative to its width, in the same
// pixels: its own height, or 6/5 of it for the 4:3 modes with `aspect_4_3`.
int shown_frame_height(int frame_width, int frame_height);

} // namespace pelda::platform
