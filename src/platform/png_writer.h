#pragma once
// A composed frame as a PNG file (ISO/IEC 15948): 8-bit RGB, no interlace,
// one IDAT chunk compressed with zlib. Pictures with transparency (the
// program's icon) take the top byte of each pixel as alpha.

#include "platform/compose.h"

#include <string>

namespace pelda::platform {

std::string png_bytes(const Frame& frame);

// Pixels 0xAARRGGBB, alpha not premultiplied; 8-bit RGBA.
std::string png_bytes_with_alpha(const Frame& frame);

} // namespace pelda::platform
