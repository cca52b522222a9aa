#pragma once
// A tiny writer of FLI files for the tests: chunks, frames and the header.

#include "platform/bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelda::viewers::fli_writer {

using platform::le16_bytes;
using platform::le32_bytes;

inline std::string chunk(int type, const std::string& data)
{
    return le32_bytes(static_cast<uint32_t>(6 + data.size())) + le16_bytes(type) + data;
}

inline std::string frame(const std::vector<std::string>& chunks)
{
    std::string body;
    for (const std::string& c : chunks)
        body += c;
    return le32_bytes(static_cast<uint32_t>(16 + body.size())) + le16_bytes(0xF1FA) + le16_bytes(static_cast<int>(chunks.size())) +
           std::string(8, '\0') + body;
}

// A whole file: the 128-byte header (size, magic, frame count, size, depth 8,
// flags 0, speed) and the frames.
inline std::string animation(int magic, int width, int height, const std::vector<std::string>& frames, int speed = 5)
{
    std::string body;
    for (const std::string& f : frames)
        body += f;
    std::string header = le32_bytes(static_cast<uint32_t>(128 + body.size())) + le16_bytes(magic) +
                         le16_bytes(static_cast<int>(frames.size())) + le16_bytes(width) + le16_bytes(height) + le16_bytes(8) + le16_bytes(0) +
                         le16_bytes(speed);
    header.resize(128, '\0');
    return header + body;
}

} // namespace pelda::viewers::fli_writer
