#pragma once
// What the animation writer shares with the GIF writer: the image data of
// one picture (minimum code size, LZW sub-blocks, block terminator).

#include "export/gif_writer.h"

#include <cstdio>

namespace pelda::exporter {

void write_image_data(std::FILE* file, const GifPicture& picture, PixelSource source);

} // namespace pelda::exporter
