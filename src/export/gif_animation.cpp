/*
 * Builds an animated GIF in memory as one growing byte string held in GifAnimation.
 * start_animation writes the header, a 256-entry global colour table and a loop extension. Each
 * add_animation_frame appends a graphic control extension, an image descriptor, an optional local
 * table and LZW image data from the shared GIF writer. finish_animation appends the trailer and
 * moves the bytes out. Calls go start, then frames, then finish, and each frame is clamped to the
 * screen size stored at the start.
 */
#include "export/gif_animation.h"

#include "export/gif_internal.h"
#include "platform/bytes.h"
#include "platform/compose.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace pelda::exporter {

namespace {

constexpr int colours = 256;
constexpr uint8_t table_flags = 0x80 | 7 << 4 | 7; // a table of 256 entries, 8-bit colour resolution
// Table present with size field 7, so 2^(7+1) = 256 entries, as in the global flags but without
// the colour resolution bits.
constexpr uint8_t local_table_flags = 0x80 | 7;
constexpr uint8_t extension_introducer = 0x21;
constexpr uint8_t graphic_control_label = 0xF9;
constexpr uint8_t application_label = 0xFF;
constexpr uint8_t image_separator = 0x2C;
constexpr uint8_t trailer = 0x3B;
constexpr uint8_t dispose_none = 1 << 2; // leave the frame in place for the next to draw over
constexpr int max_side = 0xFFFF;

void put_colour_table(std::string& out, std::span<const PaletteEntry> palette)
{
    for (int i = 0; i < colours; ++i) {
        // Indexes past the end of a shorter palette are written as a zero entry, so the table
        // always has 256 entries.
        const PaletteEntry colour = static_cast<size_t>(i) < palette.size() ? palette[static_cast<size_t>(i)] : PaletteEntry{};
        for (uint8_t value : colour)
            out += static_cast<char>(platform::dac_to_8bit(value & 0x3F));
    }
}

// The image data, coded by the GIF writer into a stream in memory.
std::string image_data(const GifPicture& picture, PixelSource source)
{
    char* buffer = nullptr;
    size_t size = 0;
    platform::FileHandle memory(::open_memstream(&buffer, &size));
    if (!memory)
        return {};
    write_image_data(memory.get(), picture, source);
    memory.reset(); // the buffer and its size are final only once the stream is closed
    std::string data(buffer, size);
    // open_memstream allocated the buffer with malloc, so it is released with free once it has
    // been copied.
    std::free(buffer);
    return data;
}

} // namespace

GifAnimation start_animation(int width, int height, std::span<const PaletteEntry> global_palette)
{
    GifAnimation a;
    a.width = std::clamp(width, 1, max_side);
    a.height = std::clamp(height, 1, max_side);
    a.bytes = "GIF89a";
    platform::append_le16(a.bytes, a.width);
    platform::append_le16(a.bytes, a.height);
    a.bytes += static_cast<char>(table_flags);
    a.bytes += '\0'; // background colour index
    a.bytes += '\0'; // pixel aspect ratio: none given
    put_colour_table(a.bytes, global_palette);
    // Loop count 0: for ever.
    a.bytes += static_cast<char>(extension_introducer);
    a.bytes += static_cast<char>(application_label);
    // Block size 11, the identifier, then a 3-byte sub-block with id 1, a little-endian loop count
    // of 0 and the terminator.
    a.bytes += '\x0B';
    a.bytes += "NETSCAPE2.0";
    a.bytes += '\x03';
    a.bytes += '\x01';
    platform::append_le16(a.bytes, 0);
    a.bytes += '\0';
    return a;
}

void add_animation_frame(GifAnimation& a, const GifFrame& frame, PixelSource source)
{
    // The frame is kept inside the screen: for a 100-wide screen, left 90 and width 20 give width
    // 10; left 200 gives left 99 and width 1.
    const int left = std::clamp(frame.left, 0, a.width - 1);
    const int top = std::clamp(frame.top, 0, a.height - 1);
    const int width = std::clamp(frame.width, 1, a.width - left);
    const int height = std::clamp(frame.height, 1, a.height - top);
    a.bytes += static_cast<char>(extension_introducer);
    a.bytes += static_cast<char>(graphic_control_label);
    a.bytes += '\x04';
    a.bytes += static_cast<char>(dispose_none);
    platform::append_le16(a.bytes, std::clamp(frame.delay_cs, 0, max_side));
    a.bytes += '\0'; // no transparent colour
    // Terminator of the graphic control extension.
    a.bytes += '\0';
    a.bytes += static_cast<char>(image_separator);
    platform::append_le16(a.bytes, left);
    platform::append_le16(a.bytes, top);
    platform::append_le16(a.bytes, width);
    platform::append_le16(a.bytes, height);
    if (frame.local_palette.empty()) {
        a.bytes += '\0';
    } else {
        a.bytes += static_cast<char>(local_table_flags);
        put_colour_table(a.bytes, frame.local_palette);
    }
    // Only the minimum code size and LZW data are written, so the palette and background fields go
    // unused here; 8 bits give minimum code size 8.
    const GifPicture picture{width, height, false, 0, 8, {}};
    a.bytes += image_data(picture, source);
}

std::string finish_animation(GifAnimation& a)
{
    a.bytes += static_cast<char>(trailer);
    return std::move(a.bytes);
}

} // namespace pelda::exporter
