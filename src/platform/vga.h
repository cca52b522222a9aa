#pragma once
// The emulated VGA adapter: the state the program's video code writes and
// the frame composer reads at every vertical retrace. Nothing else reaches
// the screen, so these operations are the whole video hardware.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelda::platform {

constexpr int text_mode = 3;                       // BIOS mode 3: 80x25 colour text
constexpr int text_columns = 80;
constexpr int text_memory_rows = 204;
constexpr int text_row_bytes = text_columns * 2;   // a character byte, then an attribute byte
constexpr int glyph_width = 8;                     // pixels of a character cell
constexpr int glyph_height = 16;                   // scan lines of a character cell
constexpr int font_bytes = 256 * glyph_height;
constexpr int dac_bytes = 256 * 3;
constexpr int max_mode_side = 4096;

// Graphics framebuffer pixel layouts (little-endian, row after row, gfx_pitch bytes a row):
//  8: an index into the DAC;  15: 0RRRRRGGGGGBBBBB;  16: RRRRRGGGGGGBBBBB;
// 24: three bytes blue, green, red;  32: 0x00RRGGBB in one 32-bit word.
struct VgaState {
    std::array<uint8_t, 32768> text_memory{};
    int start_row = 0;     // text-memory row shown at the top of the screen
    int row_scan = 0;      // first scan line shown of the top row, 0..15
    int split_line = 0x3FF; // scan lines from here down show text memory from row 0
    bool pixel_panning = false; // set with the split line: the lower part ignores the row scan
    int scan_lines = 400;  // 400 or 480 in text mode
    bool cursor_hidden = false;
    int cursor_row = 0, cursor_column = 0;
    std::array<uint8_t, dac_bytes> dac{};  // 6-bit components
    std::array<uint8_t, font_bytes> font{};
    bool graphics = false;
    int gfx_width = 0, gfx_height = 0, gfx_depth = 0;  // depth 8, 15, 16, 24 or 32
    size_t gfx_pitch = 0;                               // bytes a framebuffer row
    std::vector<uint8_t> framebuffer;
    // Bumped by everyone who writes the framebuffer, so the composer can tell
    // a changed picture without comparing megabytes every frame.
    uint64_t framebuffer_generation = 0;
};

extern VgaState vga;

// Power-on state: mode 3 with 400 lines, BIOS palette, the BIOS font if one was given.
void vga_reset();

// The glyphs that BIOS mode 3 loads. Until one is given, a mode set keeps
// whatever font was loaded last.
void vga_set_bios_font(const uint8_t* glyphs4096);

// The BIOS mode-3 DAC: the 64 colours of the attribute controller's range, the rest black.
const std::array<uint8_t, dac_bytes>& bios_text_palette();

// Text colour (0..15) to DAC entry, as the mode-3 attribute controller maps it.
int text_color_dac_index(int color);

// Video service 0. Only mode 3 (80x25 colour text, 400 scan lines) is known;
// other numbers are ignored.
void vga_set_mode(int mode);
void vga_hide_cursor();
void vga_set_480_lines();          // mode 3 becomes 80x30
void vga_set_start_row(int row);   // shown from the next retrace on
void vga_set_row_scan(int n);      // 0..15
void vga_set_split_line(int n);    // scan lines at and below n show text row 0 onward
bool vga_in_retrace();             // true only while the retrace callbacks run
void vga_set_color(int index, int r, int g, int b);
void vga_set_palette(const uint8_t* table768);
void vga_get_palette(uint8_t* table768);
void vga_load_font(const uint8_t* glyphs4096);

// 204 rows x 160 bytes; the rest of the 32 KB is never shown.
uint8_t* text_memory();

// Screen rows of the current text mode: 25 or 30.
int vga_text_rows();

// A graphics mode of any size up to 4096x4096 in 8, 15, 16, 24 or 32 bits,
// with a zeroed framebuffer. False (and nothing changed) when refused.
bool vga_set_graphics_mode(int width, int height, int depth);

// The framebuffer, for writing: the composer shows it again at the next retrace.
uint8_t* gfx_framebuffer();
void vga_framebuffer_changed();

// Width and height of the frame the current mode composes.
int vga_frame_width();
int vga_frame_height();

} // namespace pelda::platform
