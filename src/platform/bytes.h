#pragma once
// Fields of files as bytes. The magazine's own formats, FLI, GIF and
// pelda.cfg store their integers little-endian; PNG stores them big-endian.
// Values to store are given wide and cut to the field's width.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace pelda::platform {

// On a little-endian machine a field is one unaligned load.
template <typename T>
T load_little_endian(const uint8_t* p)
{
    T value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p, sizeof value);
    } else {
        for (size_t i = sizeof value; i-- > 0;)
            value = static_cast<T>(value << 8 | p[i]);
    }
    return value;
}

inline uint16_t load_le16(const uint8_t* p)
{
    return load_little_endian<uint16_t>(p);
}

inline uint32_t load_le32(const uint8_t* p)
{
    return load_little_endian<uint32_t>(p);
}

inline uint64_t load_le64(const uint8_t* p)
{
    return load_little_endian<uint64_t>(p);
}

inline uint16_t load_be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint32_t load_be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

inline void append_le16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void append_le32(std::string& out, uint32_t value)
{
    append_le16(out, value & 0xFFFF);
    append_le16(out, value >> 16);
}

inline void append_be32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// A field on its own, for building files piece by piece.
inline std::string le16_bytes(uint32_t value)
{
    std::string out;
    append_le16(out, value);
    return out;
}

inline std::string le32_bytes(uint32_t value)
{
    std::string out;
    append_le32(out, value);
    return out;
}

inline std::string be32_bytes(uint32_t value)
{
    std::string out;
    append_be32(out, value);
    return out;
}

} // namespace pelda::platform
