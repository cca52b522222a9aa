#pragma once
// The graphics library of the viewers and the animation player: graphics
// modes, memory bitmaps and blits across colour depths over the emulated
// adapter. The names are the library's own, so the viewers read as they
// were written.
//
// Pixel layouts, the same in memory bitmaps and on the screen:
//  8: an index into the palette;  15: 0RRRRRGGGGGBBBBB;  16: RRRRRGGGGGGBBBBB;
// 24: three bytes blue, green, red;  32: 0x00RRGGBB in one native 32-bit word.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelda::platform {

// One palette entry; each component is a 6-bit DAC value, 0..63.
struct RGB {
    uint8_t r, g, b;
};
using PALETTE = std::array<RGB, 256>;
static_assert(sizeof(PALETTE) == 768, "a palette is the DAC's 768 bytes");

struct BITMAP {
    int w = 0, h = 0;
    int depth = 8;                // 8, 15, 16, 24 or 32 bits a pixel
    std::vector<uint8_t*> line;   // start of each row; callers may point a row elsewhere
    std::vector<uint8_t> pixels;  // the rows' own storage (empty for the screen)
};

// Destroys a bitmap made by create_bitmap when the holder goes.
struct BitmapDeleter {
    void operator()(BITMAP* bitmap) const;
};
using BitmapPtr = std::unique_ptr<BITMAP, BitmapDeleter>;

// The emulated adapter's framebuffer as a bitmap. Valid from a successful
// set_gfx_mode to the next mode change; null in text mode.
extern BITMAP* screen;

// A 32x32x32 table from 5-bit red, green, blue to the nearest palette entry;
// true-colour pixels reach an 8-bit bitmap through it.
struct RGB_MAP {
    uint8_t data[32][32][32];
};
static_assert(sizeof(RGB_MAP) == 32768, "the lookup table is 32 KB");

// The table blits into 8-bit bitmaps use; null means "nearest entry of the
// palette set last", computed when needed.
extern RGB_MAP* rgb_map;

constexpr int GFX_TEXT = -1;       // back to text mode 3
constexpr int GFX_AUTODETECT = 0;  // any graphics mode of the asked size

int allegro_init();
// Returns to text mode if a graphics mode is set.
void allegro_exit();

// Depth of the next graphics mode and of new bitmaps: 8, 15, 16, 24 or 32.
void set_color_depth(int depth);
int get_color_depth();

// Sets a graphics mode of width x height in the current colour depth (or
// text mode with GFX_TEXT). Returns 0, or -1 when the mode cannot be had:
// a side outside 1..4096, a virtual size larger than 4096, or a depth
// the adapter lacks. The virtual size is otherwise ignored: the screen is
// exactly the mode's size.
int set_gfx_mode(int card, int width, int height, int virtual_width, int virtual_height);

// A memory bitmap in the current colour depth, or in `depth`; filled with 0.
// Null when a side is not positive or the memory cannot be had.
BITMAP* create_bitmap(int width, int height);
BITMAP* create_bitmap_ex(int depth, int width, int height);
void destroy_bitmap(BITMAP* bitmap);

// False for null, and for the screen once a text mode set through the
// adapter has taken its framebuffer away; clear and blit then do nothing.
bool bitmap_usable(const BITMAP* bitmap);

// Fills the bitmap with colour 0.
void clear(BITMAP* bitmap);

// Copies width x height pixels from (source_x, source_y) to (dest_x, dest_y),
// clipped against both bitmaps, converting between any two depths: 8-bit
// pixels take their colour from the palette set last, true colour reaches
// 8 bits through rgb_map. Source and destination may be the same bitmap.
void blit(const BITMAP* source, BITMAP* dest, int source_x, int source_y, int dest_x, int dest_y,
          int width, int height);

// Loads the adapter's DAC and remembers the palette for 8-bit conversions.
void set_palette(const PALETTE& palette);
const PALETTE& get_palette();

// Fills `table` with the nearest entry of `palette` for every 5-bit cell.
// The cell's colour is its component scaled to 6 bits ((c << 1) | (c >> 4),
// so 0 -> 0 and 31 -> 63); the distance is the squared Euclidean distance
// in 6-bit red, green, blue; a tie goes to the lower entry. `progress`, when
// given, is called 256 times with 0..255.
void create_rgb_table(RGB_MAP* table, const PALETTE& palette, void (*progress)(int));

// Nonzero when an ordinary file of that name exists.
int exists(const char* file_name);

// Back to the state before allegro_init: depth 8, black palette, no screen,
// no lookup table. For tests.
void graphics_reset();

} // namespace pelda::platform
