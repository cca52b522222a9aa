#pragma once
// The cached byte source: the input the JPEG decoder reads through. A slot
// reads a disk file from a start offset (how a picture inside the issue
// file is read), the output of the decompressor for names ending in ".Z",
// or standard input for the name "stdin"; uuencoded data is recognised when
// the slot opens and decoded on the fly.
//
// While caching, everything read is kept, so a reader can test the first
// bytes and read again from the start; in direct mode new data is no
// longer kept.

#include <cstddef>
#include <cstdint>

namespace pelda::viewers {

constexpr int byte_source_slots = 32;
constexpr size_t cache_block_size = 16384;

// The start offset applied to the next disk file opened.
void set_byte_source_start(int64_t offset);

// A slot number, or -1 when the source cannot be opened. A full slot table
// ends the program with exit code 1.
int open_byte_source(const char* name);

// Up to `count` bytes; fewer only at the end of the data.
size_t read_byte_source(int slot, uint8_t* into, size_t count);

// The next byte, or -1 at the end of the data.
int read_source_byte(int slot);

// The next read starts again at the first byte kept in the cache.
void rewind_byte_source(int slot);

// Stops keeping what is read from now on.
void set_direct_mode(int slot);

// The bytes are read again before anything else.
void push_back_bytes(int slot, const uint8_t* bytes, size_t count);

void close_byte_source(int slot);

// Closes every slot (tests, and the end of the program).
void reset_byte_sources();

} // namespace pelda::viewers
