#pragma once
// The 8x16 font in the Kamenicky order: 256 glyphs of 16 bytes, byte k of a
// glyph is scan line k, bit 7 the leftmost pixel.

#include <array>
#include <cstdint>

namespace pelda::display {

constexpr int font_size = 4096;
using FontTable = std::array<uint8_t, font_size>;

// The font in use; starts as the built-in font, -font: overwrites it.
FontTable& font_table();

// The built-in font, untouched by -font:.
const FontTable& builtin_font();

} // namespace pelda::display
