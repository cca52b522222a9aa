/*
 * Picks the display backend at start-up from PELDA_VIDEO. Only the exact value "headless" selects
 * the headless backend; an unset variable or any other value selects the desktop window, or the
 * page's canvas in the web build.
 */
#include "backends/backends.h"

#include <cstdlib>
#include <cstring>

namespace pelda::backends {

void choose_backend()
{
    const char* video = std::getenv("PELDA_VIDEO");
    bool headless = video != nullptr && std::strcmp(video, "headless") == 0;
#ifdef __EMSCRIPTEN__
    platform::use_backend(headless ? headless_backend : web_backend);
#else
    platform::use_backend(headless ? headless_backend : sdl_backend);
#endif
}

} // namespace pelda::backends
