// Random animations into the FLI decoder: frames are decoded with looping
// on, several rounds, and none may crash it or write outside its frame.

#include "viewers/fli_player.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pelda::viewers;
    FliAnimation animation;
    if (open_memory_fli(animation, data, size) != fli_ok)
        return 0;
    const FliBitmap& bitmap = fli_bitmap(animation);
    if (bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height))
        std::abort();
    int rounds = 2 * fli_header(animation).frames + 2;
    for (int i = 0; i < rounds && i < 200; ++i)
        if (next_fli_frame(animation, true) != fli_ok)
            break;
    close_fli(animation);
    return 0;
}
