#pragma once
// The display backends the program can run on. Each is one BackendRecord
// (platform/backend_record.h); start-up chooses one, and a new backend is a
// new record here.

#include "platform/backend_record.h"

namespace pelda::backends {

extern const platform::BackendRecord sdl_backend;       // a window on the desktop
extern const platform::BackendRecord headless_backend;  // frames in memory, scripted input
#ifdef __EMSCRIPTEN__
extern const platform::BackendRecord web_backend;       // a canvas on a web page
#endif

// Puts the backend PELDA_VIDEO names in use: "headless", or else the window
// (the page's canvas in the web edition).
void choose_backend();

} // namespace pelda::backends
