#pragma once
// A tiny writer of FLI files for the tests: chunks, frames and the header.

#include <cstdint>
#include <string>
#include <vector>

namespace pelda::viewers::fli_writer {

inline std::string le16(int v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

inline std::string le32(uint32_t v)
{
    return le16(static_cast<int>(v & 0xFFFF)) + le16(static_cast<int>(v >> 16));
}

inline std::string chunk(int type, const std::string& data)
{
    return le32(static_cast<uint32_t>(6 + data.size())) + le16(type) + data;
}

inline std::string frame(const std::vector<std::string>& chunks)
{
    std::string body;
    for (const std::string& c : chunks)
        body += c;
    return le32(static_cast<uint32_t>(16 + body.size())) + le16(0xF1FA) + le16(static_cast<int>(chunks.size())) +
           std::string(8, '\0') + body;
}

// A whole file: the 128-byte header (size, magic, frame count, size, depth 8,
// flags 0, speed) and the frames.
inline std::string animation(int magic, int width, int height, const std::vector<std::string>& frames, int speed = 5)
{
    std::string body;
    for (const std::string& f : frames)
        body += f;
    std::string header = le32(static_cast<uint32_t>(128 + body.size())) + le16(magic) +
                         le16(static_cast<int>(frames.size())) + le16(width) + le16(height) + le16(8) + le16(0) +
                         le16(speed);
    header.resize(128, '\0');
    return header + body;
}

} // namespace pelda::viewers::fli_writer
