#pragma once
// The mouse driver of the DOS PC, emulated over the window's pointer.

namespace pelda::platform {

// Nonzero when a pointer can be had: the headless backend always has one,
// the window has one whenever a display can be opened.
int detect_mouse();

} // namespace pelda::platform
