// Blits between bitmaps of any two colour depths, and the nearest-colour
// table that brings true colour down to a palette.

#include "platform/graphics.h"

#include "platform/vga.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace pelda::platform {

namespace {

// A clipped blit: everything inside both bitmaps.
struct BlitArea {
    // Stored as int; clip computes in int64_t first, so adding a cut to a large position cannot
    // overflow.
    int source_x, source_y, dest_x, dest_y, width, height;
};

// The nearest-colour table used when no rgb_map is set, and the palette it
// was built from.
struct FallbackMap {
    // Rebuilt by map_for_8_bits whenever the current palette differs from built_from.
    RGB_MAP table{};
    PALETTE built_from{};
    // False until the first build, so even a black palette gets a table the first time it is
    // needed.
    bool valid = false;
};

FallbackMap fallback;

size_t bytes_per_pixel(int depth)
{
    return static_cast<size_t>((depth + 7) / 8);
}

// Clips one side of the area: `from` and `to` are the positions in the two
// bitmaps along that side, `length` the run, `from_size`, `to_size` the sizes.
void clip_side(int64_t& from, int64_t& to, int64_t& length, int from_size, int to_size)
{
    // Example: from = -3, to = 5, length 10 moves both by 3 to 0 and 8, leaving 7; with from_size
    // 4 and to_size 100 the min below gives 4.
    for (int64_t* position : {&from, &to}) {
        if (*position < 0) {
            int64_t cut = -*position;
            length -= cut;
            from += cut;
            to += cut;
        }
    }
    // Zero or less means the area misses a bitmap; clip checks for that.
    length = std::min({length, from_size - from, to_size - to});
}

bool clip(const BITMAP& source, const BITMAP& dest, BlitArea& area)
{
    int64_t sx = area.source_x, sy = area.source_y, dx = area.dest_x, dy = area.dest_y;
    int64_t width = area.width, height = area.height;
    clip_side(sx, dx, width, source.w, dest.w);
    clip_side(sy, dy, height, source.h, dest.h);
    if (width <= 0 || height <= 0)
        return false;
    area = {static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(dx),
            static_cast<int>(dy), static_cast<int>(width), static_cast<int>(height)};
    return true;
}

// 5 or 6 bits widened to 8, so that the brightest value stays the brightest.
uint32_t widen5(uint32_t v) { return (v << 3) | (v >> 2); }
// Example: 63 gives 252 | 3 = 255 and 0 gives 0, so full and empty stay full and empty.
uint32_t widen6(uint32_t v) { return (v << 2) | (v >> 4); }

uint32_t pack(uint32_t r, uint32_t g, uint32_t b)
{
    return (r << 16) | (g << 8) | b;
}

// The current palette as 0x00RRGGBB.
std::array<uint32_t, 256> palette_colors()
{
    std::array<uint32_t, 256> colors{};
    const PALETTE& palette = get_palette();
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = pack(widen6(palette[i].r), widen6(palette[i].g), widen6(palette[i].b));
    return colors;
}

// One row of any depth into 0x00RRGGBB values.
void decode_row(const uint8_t* from, int depth, int count, uint32_t* out,
                const std::array<uint32_t, 256>& colors)
{
    for (int x = 0; x < count; ++x) {
        uint16_t v16 = 0;
        switch (depth) {
        // The colour is looked up in the table palette_colors built, so each 8-bit pixel costs one
        // index.
        case 8: out[x] = colors[from[x]]; break;
        case 15:
            // memcpy reads the 16-bit value in native byte order without needing an aligned row.
            std::memcpy(&v16, from + 2 * x, 2);
            out[x] = pack(widen5((v16 >> 10) & 31u), widen5((v16 >> 5) & 31u), widen5(v16 & 31u));
            break;
        case 16:
            std::memcpy(&v16, from + 2 * x, 2);
            out[x] = pack(widen5(v16 >> 11), widen6((v16 >> 5) & 63u), widen5(v16 & 31u));
            break;
        // Bytes are blue, green, red, so red is the third byte.
        case 24: out[x] = pack(from[3 * x + 2], from[3 * x + 1], from[3 * x]); break;
        // 32-bit pixels: the top byte is masked off so it cannot reach the other depths.
        default: std::memcpy(&out[x], from + 4 * x, 4); out[x] &= 0xFFFFFFu; break;
        }
    }
}

// 0x00RRGGBB values into one row of any depth.
// `map` is needed only for 8 bits.
void encode_row(const uint32_t* in, int count, int depth, uint8_t* to, const RGB_MAP* map)
{
    for (int x = 0; x < count; ++x) {
        uint32_t r = (in[x] >> 16) & 255u, g = (in[x] >> 8) & 255u, b = in[x] & 255u;
        uint16_t v16 = 0;
        switch (depth) {
        // The top five bits of each component index the 32x32x32 table.
        case 8: to[x] = map->data[r >> 3][g >> 3][b >> 3]; break;
        case 15:
            // Low bits are dropped: red 255 gives 31 in bits 10 to 14.
            v16 = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            std::memcpy(to + 2 * x, &v16, 2);
            break;
        case 16:
            v16 = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            std::memcpy(to + 2 * x, &v16, 2);
            break;
        case 24:
            to[3 * x] = static_cast<uint8_t>(b);
            to[3 * x + 1] = static_cast<uint8_t>(g);
            to[3 * x + 2] = static_cast<uint8_t>(r);
            break;
        // 32-bit output stores the value as it is; its top byte is already zero from decode_row.
        default: std::memcpy(to + 4 * x, &in[x], 4); break;
        }
    }
}

const RGB_MAP& map_for_8_bits()
{
    if (rgb_map != nullptr)
        return *rgb_map;
    const PALETTE& palette = get_palette();
    // A rebuild costs 32768 palette searches, so it happens only when the palette changed since
    // the last one.
    if (!fallback.valid ||
        std::memcmp(fallback.built_from.data(), palette.data(), sizeof(PALETTE)) != 0) {
        create_rgb_table(&fallback.table, palette, nullptr);
        fallback.built_from = palette;
        fallback.valid = true;
    }
    return fallback.table;
}

// Same depth: whole rows of bytes; an overlapping blit inside one bitmap
// walks its rows in the direction that reads each row before it is written.
void copy_rows(const BITMAP& source, BITMAP& dest, const BlitArea& a)
{
    size_t bpp = bytes_per_pixel(source.depth);
    size_t bytes = static_cast<size_t>(a.width) * bpp;
    // Example: moving rows 0..9 down to 5..14 of one bitmap, a top-down copy would overwrite rows
    // 5..9 before reading them, so the walk goes bottom-up; memmove covers overlap within a row.
    bool upward = &source == &dest && a.dest_y > a.source_y;
    for (int i = 0; i < a.height; ++i) {
        int row = upward ? a.height - 1 - i : i;
        const uint8_t* from = source.line[static_cast<size_t>(a.source_y + row)] +
                              static_cast<size_t>(a.source_x) * bpp;
        uint8_t* to = dest.line[static_cast<size_t>(a.dest_y + row)] +
                      static_cast<size_t>(a.dest_x) * bpp;
        std::memmove(to, from, bytes);
    }
}

void convert_rows(const BITMAP& source, BITMAP& dest, const BlitArea& a)
{
    std::array<uint32_t, 256> colors{};
    // Only 8-bit sources need the palette colours; otherwise the array stays zero and unused.
    if (source.depth == 8)
        colors = palette_colors();
    const RGB_MAP* map = dest.depth == 8 ? &map_for_8_bits() : nullptr;
    // One row of 0x00RRGGBB between decoding and encoding, so the extra memory is width times 4
    // bytes whatever the height.
    std::vector<uint32_t> row_colors(static_cast<size_t>(a.width));
    size_t source_bpp = bytes_per_pixel(source.depth), dest_bpp = bytes_per_pixel(dest.depth);
    for (int row = 0; row < a.height; ++row) {
        const uint8_t* from = source.line[static_cast<size_t>(a.source_y + row)] +
                              static_cast<size_t>(a.source_x) * source_bpp;
        uint8_t* to = dest.line[static_cast<size_t>(a.dest_y + row)] +
                      static_cast<size_t>(a.dest_x) * dest_bpp;
        decode_row(from, source.depth, a.width, row_colors.data(), colors);
        encode_row(row_colors.data(), a.width, dest.depth, to, map);
    }
}

} // namespace

void blit(const BITMAP* source, BITMAP* dest, int source_x, int source_y, int dest_x, int dest_y,
          int width, int height)
{
    // A screen left behind by a text mode fails here, and the blit does nothing.
    if (!bitmap_usable(source) || !bitmap_usable(dest))
        return;
    BlitArea area{source_x, source_y, dest_x, dest_y, width, height};
    if (!clip(*source, *dest, area))
        return;
    if (source->depth == dest->depth)
        copy_rows(*source, *dest, area);
    else
        convert_rows(*source, *dest, area);
    // Called once after all rows are written, not once for each row.
    if (dest == screen)
        vga_framebuffer_changed();
}

void create_rgb_table(RGB_MAP* table, const PALETTE& palette, void (*progress)(int))
{
    if (table == nullptr)
        return;
    int cell = 0;
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 32; ++g)
            for (int b = 0; b < 32; ++b, ++cell) {
                // Example: 31 gives 62 | 1 = 63 and 16 gives 32 | 1 = 33.
                int r6 = (r << 1) | (r >> 4), g6 = (g << 1) | (g >> 4), b6 = (b << 1) | (b >> 4);
                int best = 0, best_distance = 1 << 30;
                // An exact match (distance 0) ends the search, as nothing can beat it; strict
                // less-than keeps the lower entry on a tie.
                for (int i = 0; i < 256 && best_distance > 0; ++i) {
                    const RGB& entry = palette[static_cast<size_t>(i)];
                    int dr = entry.r - r6, dg = entry.g - g6, db = entry.b - b6;
                    int distance = dr * dr + dg * dg + db * db;
                    if (distance < best_distance) {
                        best_distance = distance;
                        best = i;
                    }
                }
                table->data[r][g][b] = static_cast<uint8_t>(best);
                // Every 128 cells: the 32768 cells give 256 calls with 0..255, the last at cell
                // 32767.
                if (progress != nullptr && cell % 128 == 127)
                    progress(cell / 128);
            }
}

} // namespace pelda::platform
