// Random streams into the PNG reader, read from memory as a file: no stream
// may crash it, and a decoded picture must hold exactly the pixels its
// record announces. The extra-chunk file it may write is removed after
// each input so it never grows.

#include "viewers/png_reader.h"

#include "platform/files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pelda::viewers;
    if (size == 0)
        return 0;
    pelda::platform::FileHandle f(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
    if (!f)
        return 0;
    PngRecord record;
    int code = read_png(f.get(), record);
    f.reset();
    unlink(png_extra_file_name);
    if (code != png_ok)
        return 0;
    size_t expected = static_cast<size_t>(record.width) * record.height * static_cast<size_t>(record.pixel_bytes());
    if (record.pixels.size() != expected || record.width > png_max_side || record.height > png_max_side)
        std::abort();
    if (png_to_rgb32(record).size() != static_cast<size_t>(record.width) * record.height)
        std::abort();
    return 0;
}
