#pragma once
// A composed frame as a PNG file (ISO/IEC 15948): 8-bit RGB, no interlace,
// one IDAT chunk compressed with zlib.

#include "platform/compose.h"

#include <string>

namespace pelda::platform {

std::string png_bytes(const Frame& frame);

} // namespace pelda::platform
