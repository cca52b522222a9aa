#pragma once
// Fields of files as bytes. The magazine's own formats, FLI, GIF and
// pelda.cfg store their integers little-endian; PNG stores them big-endian.

#include <bit>
#include <concepts>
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

// Stores the value's four bytes, least significant first.
inline void store_le32(uint8_t* p, uint32_t value)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &value, sizeof value);
    } else {
        for (size_t i = 0; i < sizeof value; ++i, value >>= 8)
            p[i] = static_cast<uint8_t>(value);
    }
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

// Values to store may be of any integer type; the field takes their low bits.
template <std::integral T>
void append_le16(std::string& out, T value)
{
    const auto v = static_cast<uint32_t>(value);
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

template <std::integral T>
void append_le32(std::string& out, T value)
{
    const auto v = static_cast<uint32_t>(value);
    append_le16(out, v & 0xFFFF);
    append_le16(out, v >> 16);
}

template <std::integral T>
void append_be32(std::string& out, T value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// A field on its own, for building files piece by piece.
template <std::integral T>
std::string le16_bytes(T value)
{
    std::string out;
    append_le16(out, value);
    return out;
}

template <std::integral T>
std::string le32_bytes(T value)
{
    std::string out;
    append_le32(out, value);
    return out;
}

template <std::integral T>
std::string be32_bytes(T value)
{
    std::string out;
    append_be32(out, value);
    return out;
}

} // namespace pelda::platform
