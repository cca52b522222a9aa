/*
 * Keeps the single VgaState that the program's video calls write, beside a BIOS font that survives
 * resets. vga_set_mode restores mode 3 with the BIOS palette, blank text and, if given, the BIOS
 * font; vga_set_graphics_mode switches to a zeroed framebuffer. Every change to the framebuffer's
 * pixels or size bumps framebuffer_generation, which the composer reads at the next retrace.
 */
#include "platform/vga.h"

#include <algorithm>
#include <cstring>

namespace pelda::platform {

namespace {

constexpr int lines_400 = 400;
constexpr int lines_480 = 480;
constexpr int no_split = 0x3FF;   // the largest line-compare value: the split never comes
constexpr int dac_max = 63;

struct BiosState {
    bool has_font = false;
    std::array<uint8_t, font_bytes> font{};
};

// Kept apart from vga so that vga_reset, which replaces vga whole, leaves a given font in place.
BiosState bios;

// The 64 colours the BIOS loads for the 16-colour modes: bits 0-2 are the
// two-thirds intensity of blue, green and red, bits 3-5 the one-third.
std::array<uint8_t, dac_bytes> make_bios_text_palette()
{
    std::array<uint8_t, dac_bytes> table{};
    for (int i = 0; i < 64; ++i) {
        auto component = [i](int strong_bit, int weak_bit) {
            // Both bits of a component set give 42 + 21 = 63; entry 20 (bits 2 and 4) gives red
            // 42, green 21, blue 0. Only the first 64 entries are set, the rest stay zero.
            return static_cast<uint8_t>(((i >> strong_bit) & 1) * 42 + ((i >> weak_bit) & 1) * 21);
        };
        table[static_cast<size_t>(i * 3)] = component(2, 5);
        table[static_cast<size_t>(i * 3 + 1)] = component(1, 4);
        table[static_cast<size_t>(i * 3 + 2)] = component(0, 3);
    }
    return table;
}

// A mode set clears the screen to blanks in light grey on black.
void clear_text_memory(VgaState& state)
{
    // Steps a cell at a time (character, then attribute) over all 32768 bytes, rows never shown
    // included.
    for (size_t at = 0; at < state.text_memory.size(); at += 2) {
        state.text_memory[at] = ' ';
        state.text_memory[at + 1] = 0x07;
    }
}

uint8_t clamp_component(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, dac_max));
}

} // namespace

// The machine starts in text mode 3, as DOS leaves it.
VgaState power_on_state()
{
    VgaState state;
    // bios_text_palette keeps its table as a function-local static built on first call, so it is
    // available even while vga itself is being initialised.
    state.dac = bios_text_palette();
    clear_text_memory(state);
    return state;
}

VgaState vga = power_on_state();

const std::array<uint8_t, dac_bytes>& bios_text_palette()
{
    static const std::array<uint8_t, dac_bytes> table = make_bios_text_palette();
    return table;
}

int text_color_dac_index(int color)
{
    // Entries index the 64-colour table above: colour 6 goes to 20, and colour 8 to 56, whose bits
    // 3 to 5 give 21, 21, 21.
    static constexpr std::array<uint8_t, 16> map = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    return map[static_cast<size_t>(color & 15)];
}

void vga_set_bios_font(const uint8_t* glyphs4096)
{
    std::memcpy(bios.font.data(), glyphs4096, font_bytes);
    bios.has_font = true;
}

void vga_reset()
{
    // VgaState{} zeroes the font as well, so with no BIOS font given the font is all zeros after a
    // reset.
    vga = VgaState{};
    vga_set_mode(text_mode);
}

void vga_set_mode(int mode)
{
    if (mode != text_mode)
        return;
    vga.graphics = false;
    vga.gfx_width = vga.gfx_height = vga.gfx_depth = 0;
    vga.gfx_pitch = 0;
    vga.framebuffer.clear();
    vga.framebuffer.shrink_to_fit();
    // Bumped so the composer notices that the framebuffer is gone.
    ++vga.framebuffer_generation;
    vga.scan_lines = lines_400;
    vga.start_row = 0;
    vga.row_scan = 0;
    vga.split_line = no_split;
    vga.pixel_panning = false;
    vga.cursor_hidden = false;
    vga.cursor_row = vga.cursor_column = 0;
    vga.dac = bios_text_palette();
    // Without a BIOS font the font loaded last stays.
    if (bios.has_font)
        vga.font = bios.font;
    clear_text_memory(vga);
}

void vga_hide_cursor()
{
    vga.cursor_hidden = true;
}

void vga_set_480_lines()
{
    if (!vga.graphics)
        vga.scan_lines = lines_480;
}

// The clamp keeps row x 80 within 16 bits: rows above 0xFFFF / 80 = 819 become 819, negative rows
// 0.
void vga_set_start_row(int row)
{
    // The start address register holds row x 80 in 16 bits.
    vga.start_row = std::clamp(row, 0, 0xFFFF / text_columns);
}

void vga_set_row_scan(int n)
{
    // Only the low four bits count, so 17 becomes 1.
    vga.row_scan = n & 15;
}

void vga_set_split_line(int n)
{
    vga.split_line = std::clamp(n, 0, no_split);
    // pixel_panning stays set until the next mode set clears it.
    vga.pixel_panning = true;
}

void vga_set_color(int index, int r, int g, int b)
{
    // The index wraps at 256 and each component is clamped to 0..63, so 70 becomes 63 and -5
    // becomes 0.
    size_t at = static_cast<size_t>(index & 255) * 3;
    vga.dac[at] = clamp_component(r);
    vga.dac[at + 1] = clamp_component(g);
    vga.dac[at + 2] = clamp_component(b);
}

void vga_set_palette(const uint8_t* table768)
{
    // Here each byte is masked to its low six bits rather than clamped, so 70 becomes 6.
    for (size_t i = 0; i < dac_bytes; ++i)
        vga.dac[i] = static_cast<uint8_t>(table768[i] & dac_max);
}

void vga_get_palette(uint8_t* table768)
{
    std::memcpy(table768, vga.dac.data(), dac_bytes);
}

void vga_load_font(const uint8_t* glyphs4096)
{
    std::memcpy(vga.font.data(), glyphs4096, font_bytes);
}

uint8_t* text_memory()
{
    return vga.text_memory.data();
}

int vga_text_rows()
{
    // 400 / 16 = 25 rows, 480 / 16 = 30.
    return vga.scan_lines / glyph_height;
}

bool vga_set_graphics_mode(int width, int height, int depth)
{
    bool depth_known = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    // All checks come before any change, so a refused mode leaves the adapter as it was.
    if (!depth_known || width < 1 || height < 1 || width > max_mode_side || height > max_mode_side)
        return false;
    // Whole bytes a pixel: 15 and 16 bits take 2, 24 take 3, 32 take 4; 640x480 at 16 bits gives a
    // pitch of 1280 and 614400 bytes.
    size_t pixel_bytes = static_cast<size_t>((depth + 7) / 8);
    vga.graphics = true;
    vga.gfx_width = width;
    vga.gfx_height = height;
    vga.gfx_depth = depth;
    vga.gfx_pitch = pixel_bytes * static_cast<size_t>(width);
    vga.framebuffer.assign(vga.gfx_pitch * static_cast<size_t>(height), 0);
    ++vga.framebuffer_generation;
    return true;
}

uint8_t* gfx_framebuffer()
{
    // Bumped on every call, since the caller may write through the pointer at any time after.
    ++vga.framebuffer_generation;
    return vga.framebuffer.data();
}

void vga_framebuffer_changed()
{
    ++vga.framebuffer_generation;
}

int vga_frame_width()
{
    // A text frame is 80 cells of 8 pixels, 640 wide, and as tall as its scan lines, 400 or 480.
    return vga.graphics ? vga.gfx_width : text_columns * glyph_width;
}

int vga_frame_height()
{
    return vga.graphics ? vga.gfx_height : vga.scan_lines;
}

} // namespace pelda::platform
