#pragma once
// The picture frame every viewer runs its picture through: a graphics mode
// sized to the picture, the picture drawn while the palette is black, a
// fade in, the wait until the reader dismisses it, a fade out, and the
// retrace timer timed for the text mode again. The caller sets the text
// mode itself (the reader re-opens its screen driver).

#include "viewers/palette_generation.h"

#include <cstdint>

namespace pelda::viewers {

// Frames each fade takes.
constexpr int fade_steps = 32;
// The most a component moves towards its target in one fade step.
constexpr int fade_step_size = 2;

struct PictureFrame {
    // The graphics mode of the current picture; kept between pictures.
    int32_t mode_width = 0;
    int32_t mode_height = 0;
    // What the fades load into the DAC step by step (6-bit components).
    DacPalette fade_palette{};
    // False makes the viewers treat the adapter as one without true-colour
    // modes, so a photograph goes through the 8-bit palette path.
    bool true_colour_modes = true;

    void reset() { *this = PictureFrame{}; }
};

extern PictureFrame picture_frame;

// The picture mode rule: 640x400 becomes 640x480, anything up to 320x200
// becomes 320x200, every other size is asked for as it is. Sets the mode
// width and height.
void choose_picture_mode(int width, int height);

// Re-times the retrace timer for the mode, sets the mode in 8 bits, clears
// it and blackens the DAC. False when the mode cannot be had.
bool enter_picture_mode();

// Where an image side starts so that it is centred in a mode side; negative
// when the image is larger (the blit clips it).
constexpr int centre_offset(int mode_side, int image_side)
{
    return (mode_side - image_side) / 2;
}

// From black to `target` in fade_steps frames, then `target` itself.
void fade_in_picture(const DacPalette& target);
// From `source` to black in fade_steps frames.
void fade_out_picture(const DacPalette& source);

// Esc, Ctrl with Left, or the right mouse button, as the key state table
// and the last mouse poll have them.
bool dismissal_requested();

// Sleeps frame by frame, polling the mouse, until dismissal_requested().
// The key or button is not waited for to come up.
void wait_for_dismissal();

// Clears the screen and times the retrace timer for the text mode to come.
void leave_picture_mode();

// Scan lines of the reader's text mode: 400 with -stdvga, otherwise 480.
int text_mode_lines();

// Sleeps until the right mouse button is up, so that the click that
// dismissed a picture does not also act on the article shown next.
void wait_for_right_button_release();

} // namespace pelda::viewers
