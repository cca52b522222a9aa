#pragma once
// The reader's 8x16 font as a web font, made at build time by
// tools/make-web-font.py.

#include <span>

namespace pelda::site {

std::span<const unsigned char> web_font_ttf();
std::span<const unsigned char> web_font_woff2();

} // namespace pelda::site
