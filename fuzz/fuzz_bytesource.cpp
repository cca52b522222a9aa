// Random files through the byte source, uudecoding included: reads in
// pieces of changing sizes, rewinds, push backs and a switch to direct mode
// must never crash, and after a rewind a caching slot must give back the
// very bytes it gave before.

#include "viewers/byte_source.h"
#include "fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> read_some(int slot, size_t count, size_t piece)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(piece);
    while (out.size() < count) {
        size_t got = pelda::viewers::read_byte_source(slot, buffer.data(), std::min(piece, count - out.size()));
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
        if (got == 0)
            break;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pelda::viewers;
    const std::string& input_file = pelda::fuzz::input_file_with(data, size);
    reset_byte_sources();
    int slot = open_byte_source(input_file.c_str());
    if (slot < 0)
        std::abort();
    size_t piece = size > 0 ? data[0] % 64 + 1 : 1;
    std::vector<uint8_t> first = read_some(slot, 70000, piece);
    rewind_byte_source(slot);
    if (read_some(slot, first.size() + 10, piece * 3 + 1) != first)
        std::abort();
    rewind_byte_source(slot);
    std::vector<uint8_t> head = read_some(slot, 10, 1);
    push_back_bytes(slot, head.data(), head.size());
    std::vector<uint8_t> again = read_some(slot, 10, 7);
    if (again != head)
        std::abort();
    set_direct_mode(slot);
    read_some(slot, 20000, piece == 1 ? 1 : 4096);
    reset_byte_sources();
    return 0;
}
