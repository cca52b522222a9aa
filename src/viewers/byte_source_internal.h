#pragma once
// The byte source's slot record, shared by its two files: the slots
// (byte_source.cpp) and the uudecoding line reader (uudecode.cpp).

#include "platform/files.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pelda::viewers::bytes {

enum class SourceKind { DiskFile = 0, Command = 1, StandardInput = 2 };

// Decoding state of uuencoded input.
enum class LineState { InData = 1, Searching = 2, Ended = 3 };

constexpr size_t line_capacity = 128; // a line reader call returns at most 127 bytes
constexpr size_t full_line_bytes = 45;

struct CacheBlock {
    std::vector<uint8_t> data; // 16384 bytes for blocks read while caching, one line for test lines
    bool last = false;         // the source ended inside this block
};

struct ByteSlot {
    bool in_use = false;
    SourceKind kind = SourceKind::DiskFile;
    std::string name;
    int64_t start_offset = 0;
    std::FILE* file = nullptr;   // `owned`, or standard input
    platform::FileHandle owned;  // the stream this slot opened
    pid_t child = -1; // the decompressor of a ".Z" source

    std::vector<std::unique_ptr<CacheBlock>> blocks;
    size_t next_block = 0; // the block a read moves to when the current bytes are used up

    // The bytes being delivered: inside a cache block, the direct-read
    // buffer or the push-back buffer.
    const uint8_t* read = nullptr;
    const uint8_t* end = nullptr;

    std::vector<uint8_t> push_back;
    bool push_back_active = false;
    const uint8_t* saved_read = nullptr;
    const uint8_t* saved_end = nullptr;

    bool ended = false;
    bool direct = false;
    std::vector<uint8_t> direct_buffer;

    bool uudecode = false;
    LineState line_state = LineState::InData;
    std::array<uint8_t, line_capacity> line{}; // decoded bytes of the current line
    size_t line_read = 0, line_end = 0;
};

// One call of the line reader: up to 127 bytes, stopping after a line feed.
// Returns the count read, 0 at the end of the input.
size_t read_line(std::FILE* file, uint8_t* into);

// Decoded bytes of uuencoded input, the way the underlying input gives raw
// bytes: up to `count`, fewer only at the end of the data.
size_t read_uudecoded(ByteSlot& slot, uint8_t* into, size_t count);

// True when the line opens uuencoded data ("begin", mode, spaces, name).
bool is_begin_line(const uint8_t* line, size_t length);

} // namespace pelda::viewers::bytes
