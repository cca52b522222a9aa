// The GIF writer into our GIF decoder: a picture of up to 255 x 255 and
// 16,384 pixels (or none), any colour depth, interlaced or not, with pixels and palette
// from the input, must come back exactly: the same size, every row once,
// the same colour indexes, the same palette.
//
// Input: width, height, flags (bit 0 interlaced, bits 1-3 bits per pixel
// minus one), the background index, 48 palette bytes (16 colours, repeated
// over the table), then the pixels, repeated when the picture is larger.

#include "export/gif_writer.h"
#include "viewers/gif_decoder.h"
#include "fuzz_support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace pelda;

constexpr size_t header_bytes = 4;
constexpr size_t palette_colours = 16;
constexpr size_t palette_bytes = 3 * palette_colours;
// Enough for the code table to fill up several times, few enough for
// thousands of pictures a second.
constexpr int max_pixels = 16384;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "round trip: %s\n", what);
        std::abort();
    }
}

struct Picture {
    exporter::GifPicture gif;
    std::vector<exporter::PaletteEntry> palette;
    const uint8_t* pixels = nullptr;
    size_t pixel_count = 0;

    int at(int x, int y) const
    {
        if (pixel_count == 0)
            return x ^ y;
        return pixels[(static_cast<size_t>(y) * static_cast<size_t>(gif.width) + static_cast<size_t>(x)) %
                      pixel_count];
    }
};

struct Decoded {
    const Picture* picture = nullptr;
    int screen_width = -1, screen_height = -1;
    viewers::GifImageInfo info;
    std::vector<int> row_seen;
};

const viewers::GifSink sink = {
    nullptr,
    [](void* user, int width, int height) {
        auto* d = static_cast<Decoded*>(user);
        d->screen_width = width;
        d->screen_height = height;
        return true;
    },
    [](void* user, const viewers::GifImageInfo& info, const viewers::RgbPalette&) {
        auto* d = static_cast<Decoded*>(user);
        d->info = info;
        d->row_seen.assign(static_cast<size_t>(info.height), 0);
        return true;
    },
    [](void* user, int row, const uint8_t* indices, int width) {
        auto* d = static_cast<Decoded*>(user);
        const Picture& p = *d->picture;
        check(width == p.gif.width && row >= 0 && row < p.gif.height, "a row outside the picture");
        ++d->row_seen[static_cast<size_t>(row)];
        const int mask = (1 << p.gif.bits_per_pixel) - 1;
        for (int x = 0; x < width; ++x)
            check(indices[x] == (p.at(x, row) & mask), "a pixel differs");
    },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < header_bytes + palette_bytes)
        return 0;
    Picture p;
    p.gif.width = data[0];
    p.gif.height = std::min<int>(data[1], max_pixels / std::max(1, p.gif.width));
    p.gif.interlaced = (data[2] & 1) != 0;
    p.gif.bits_per_pixel = (data[2] >> 1 & 7) + 1;
    p.gif.background = data[3];
    const size_t entries = size_t{1} << p.gif.bits_per_pixel;
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* c = data + header_bytes + 3 * (i % palette_colours);
        p.palette.push_back({static_cast<uint8_t>(c[0] & 0x3F), static_cast<uint8_t>(c[1] & 0x3F),
                             static_cast<uint8_t>(c[2] & 0x3F)});
    }
    p.gif.palette = p.palette;
    p.pixels = data + header_bytes + palette_bytes;
    p.pixel_count = size - header_bytes - palette_bytes;

    const std::string& file = fuzz::memory_file().name;
    exporter::write_gif(file, p.gif, [&](int x, int y) { return p.at(x, y); });
    const std::vector<uint8_t> bytes = fuzz::memory_file_contents();

    Decoded d;
    d.picture = &p;
    viewers::GifSink s = sink;
    s.user = &d;
    viewers::RgbPalette palette{};
    const viewers::GifResult result = viewers::decode_gif_memory(bytes.data(), bytes.size(), s, palette);
    check(d.screen_width == p.gif.width && d.screen_height == p.gif.height, "the screen size differs");
    check(d.info.width == p.gif.width && d.info.height == p.gif.height, "the image size differs");
    check(d.info.interlaced == p.gif.interlaced && d.info.has_colour_table, "the image flags differ");
    for (size_t i = 0; i < entries; ++i)
        for (size_t c = 0; c < 3; ++c)
            check(palette[3 * i + c] >> 2 == p.palette[i][c], "a palette entry differs");
    // A picture without pixels holds only the clear and end codes.
    check(result == viewers::GifResult::Done, viewers::gif_result_text(result));
    // Rows of no pixels are not handed out.
    const int times = p.gif.width > 0 ? 1 : 0;
    for (int seen : d.row_seen)
        check(seen == times, "a row missing or given twice");
    return 0;
}
