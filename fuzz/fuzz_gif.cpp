// Random streams into the GIF decoder: none may crash it, read outside the
// input or hand out a row that is not inside the image.

#include "viewers/gif_decoder.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Bounds {
    int width = 0, height = 0;
    unsigned checksum = 0;
};

const pelda::viewers::GifSink sink = {
    nullptr,
    [](void*, int, int) { return true; },
    [](void* user, const pelda::viewers::GifImageInfo& info, const pelda::viewers::RgbPalette&) {
        auto* b = static_cast<Bounds*>(user);
        b->width = info.width;
        b->height = info.height;
        return true;
    },
    [](void* user, int row, const uint8_t* indices, int width) {
        auto* b = static_cast<Bounds*>(user);
        if (row < 0 || row >= b->height || width != b->width)
            std::abort();
        for (int x = 0; x < width; ++x) // every pixel of the row must be readable
            b->checksum += indices[x];
    },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bounds bounds;
    pelda::viewers::GifSink s = sink;
    s.user = &bounds;
    pelda::viewers::RgbPalette palette{};
    pelda::viewers::decode_gif_memory(data, size, s, palette);
    return 0;
}
