#pragma once
// Fields of files as bytes. The magazine's own formats, FLI, GIF and
// pelda.cfg store their integers little-endian; PNG stores them big-endian.
// Values to store are given wide and cut to the field's width.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace pelda::platform {

// Loads through memcpy, which compilers turn into one unaligned load.
inline uint16_t load_le16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap16(v);
    return v;
}

inline uint32_t load_le32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

inline uint64_t load_le64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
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

} // namespace pelda::platform
