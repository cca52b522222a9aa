#pragma once
// Showing a true-colour picture (a JPEG, or a PNG that is not indexed):
// in the deepest colour depth the adapter gives, else in 8 bits through a
// palette made from the picture itself.

#include <cstdint>
#include <span>

namespace pelda::viewers {

// Shows `pixels` (0x00RRGGBB, width x height, top row first) centred in the
// mode of picture_frame, waits for the dismissal and fades out where the
// mode has a palette. Leaves the mode set; the caller clears up with
// leave_true_colour_mode. False when no mode of that size could be set.
bool show_true_colour_picture(std::span<uint32_t> pixels, int width, int height);

// Clears the screen, goes back to 8-bit bitmaps and times the retrace timer
// for the text mode.
void leave_true_colour_mode();

} // namespace pelda::viewers
