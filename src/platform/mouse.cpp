#include "platform/mouse.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>

namespace pelda::platform {

int detect_mouse()
{
    const char* video = std::getenv("PELDA_VIDEO");
    if (video != nullptr && std::strcmp(video, "headless") == 0)
        return 1;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 1;
}

} // namespace pelda::platform
