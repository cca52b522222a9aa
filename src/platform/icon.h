#pragma once
// The program's icon: a small text screen with a yellow initial, lines of
// text and one red button, drawn at any size. The installed icons and the
// window's icon both come from here.

#include "platform/compose.h"

namespace pelda::platform {

// A size x size picture, pixels 0xAARRGGBB (alpha not premultiplied),
// transparent outside the rounded frame.
Frame draw_icon(int size);

} // namespace pelda::platform
