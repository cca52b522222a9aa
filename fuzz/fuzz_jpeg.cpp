// Random data through the byte source, and from memory, into libjpeg with
// our error and source managers: a failure must come back as 0 with no
// picture, a success with exactly width x height pixels. The input goes to
// a temporary file once per input, because the byte source reads files by
// name.

#include "viewers/byte_source.h"
#include "viewers/jpeg_decoder.h"
#include "fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pelda::viewers;
    const std::string& input_file = pelda::fuzz::input_file_with(data, size);
    reset_byte_sources(); // a slot keyed by the same name would otherwise hand out the last input
    set_byte_source_start(0);
    set_jpeg_memory_limit(size_t{256} << 20);
    JpegPicture picture;
    int ok = decode_jpeg(input_file.c_str(), picture);
    if (ok != 0 && picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
        std::abort();
    if (ok == 0 && !picture.pixels.empty())
        std::abort();
    // The same bytes from memory, as pictures inside the issue file are read.
    JpegPicture from_memory;
    int ok_from_memory = decode_jpeg_memory(data, size, from_memory);
    if (ok_from_memory != 0
        && from_memory.pixels.size() != static_cast<size_t>(from_memory.width) * static_cast<size_t>(from_memory.height))
        std::abort();
    if (ok_from_memory == 0 && !from_memory.pixels.empty())
        std::abort();
    return 0;
}
