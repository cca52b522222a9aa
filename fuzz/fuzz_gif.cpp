// Random streams into the GIF decoder: none may crash it, read outside the
// input or hand out a row that is not inside the image, and reading the
// stream from a file must give what reading it from memory gives.

#include "viewers/gif_decoder.h"

#include <cstdint>
#include <cstdio>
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
    using namespace pelda::viewers;
    Bounds bounds;
    GifSink s = sink;
    s.user = &bounds;
    RgbPalette palette{};
    const GifResult result = decode_gif_memory(data, size, s, palette);

    // The viewer reads from a file; that road must see the same picture.
    if (size == 0)
        return 0;
    std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (f == nullptr)
        return 0;
    Bounds from_file;
    s.user = &from_file;
    RgbPalette file_palette{};
    const GifResult file_result = decode_gif_file(f, s, file_palette);
    std::fclose(f);
    if (file_result != result || from_file.width != bounds.width || from_file.height != bounds.height ||
        from_file.checksum != bounds.checksum || file_palette != palette)
        std::abort();
    return 0;
}
