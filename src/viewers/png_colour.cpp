// PNG samples as true-colour pixels, for pictures the palette cannot show.

#include "viewers/png_reader.h"

namespace pelda::viewers {

namespace {

uint32_t pack(uint32_t red, uint32_t green, uint32_t blue)
{
    return red << 16 | green << 8 | blue;
}

// Over black: each component times alpha / 255, rounded.
uint32_t over_black(uint32_t component, uint32_t alpha)
{
    return (component * alpha + 127) / 255;
}

uint32_t convert_pixel(const PngRecord& rec, const uint8_t* p)
{
    // 16-bit samples count by their high byte, which comes first.
    const int step = rec.bit_depth == 16 ? 2 : 1;
    if (rec.palette_flag) {
        const uint8_t* entry = rec.palette.data() + 3 * p[0];
        return pack(entry[0], entry[1], entry[2]);
    }
    uint32_t red = p[0], green = p[0], blue = p[0];
    int colour_samples = 1;
    if (rec.colour) {
        green = p[step];
        blue = p[2 * step];
        colour_samples = 3;
    }
    if (rec.alpha) {
        uint32_t alpha = p[colour_samples * step];
        red = over_black(red, alpha);
        green = over_black(green, alpha);
        blue = over_black(blue, alpha);
    }
    return pack(red, green, blue);
}

} // namespace

std::vector<uint32_t> png_to_rgb32(const PngRecord& rec)
{
    size_t count = static_cast<size_t>(rec.width) * rec.height;
    size_t bytes = static_cast<size_t>(rec.pixel_bytes());
    if (count == 0 || rec.pixels.size() < count * bytes)
        return {};
    std::vector<uint32_t> out(count);
    const uint8_t* p = rec.pixels.data();
    for (size_t i = 0; i < count; ++i, p += bytes)
        out[i] = convert_pixel(rec, p);
    return out;
}

} // namespace pelda::viewers
