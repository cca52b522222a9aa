/*
 * Builds a PNG file in memory from a Frame: the signature, an IHDR chunk with size and pixel
 * format, one IDAT chunk holding every row deflated by zlib, then an empty IEND. Each chunk goes
 * through put_chunk, which frames it with its length and CRC. The two public functions differ only
 * in whether a fourth, alpha byte is taken from each pixel.
 */
#include "platform/png_writer.h"

#include "platform/bytes.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace pelda::platform {

namespace {

constexpr std::array<uint8_t, 8> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t bit_depth_8 = 8;
constexpr uint8_t color_type_rgb = 2;
constexpr uint8_t color_type_rgba = 6;
constexpr uint8_t filter_none = 0;

// Length, type, data, then the CRC of type and data (PNG 5.3).
void put_chunk(std::string& out, const char type[4], std::string_view data)
{
    append_be32(out, static_cast<uint32_t>(data.size()));
    // The CRC covers type and data but not the length, so the position after the length is kept
    // and read back once both are appended.
    size_t type_at = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* crc_bytes = reinterpret_cast<const Bytef*>(out.data() + type_at);
    uLong crc = crc32(crc32(0L, Z_NULL, 0), crc_bytes, static_cast<uInt>(4 + data.size()));
    append_be32(out, static_cast<uint32_t>(crc));
}

std::string header_data(const Frame& frame, bool alpha)
{
    std::string data;
    append_be32(data, static_cast<uint32_t>(frame.width));
    append_be32(data, static_cast<uint32_t>(frame.height));
    data.push_back(static_cast<char>(bit_depth_8));
    data.push_back(static_cast<char>(alpha ? color_type_rgba : color_type_rgb));
    // With width, height, depth and colour type this makes the 13 bytes an IHDR always has.
    data.append(3, '\0');   // deflate, adaptive filtering, no interlace
    return data;
}

// Each row: filter byte 0, then red, green, blue (and alpha) of every pixel.
std::string raw_rows(const Frame& frame, bool alpha)
{
    std::string rows;
    size_t channels = alpha ? 4 : 3;
    // One filter byte a row plus three or four bytes a pixel: a 320x200 RGB frame takes 200 x 961
    // = 192200 bytes.
    rows.reserve(static_cast<size_t>(frame.height) * (1 + static_cast<size_t>(frame.width) * channels));
    for (int y = 0; y < frame.height; ++y) {
        rows.push_back(static_cast<char>(filter_none));
        for (int x = 0; x < frame.width; ++x) {
            uint32_t pixel = frame.at(x, y);
            rows.push_back(static_cast<char>((pixel >> 16) & 0xFF));
            rows.push_back(static_cast<char>((pixel >> 8) & 0xFF));
            rows.push_back(static_cast<char>(pixel & 0xFF));
            // Alpha goes last, after blue, as RGBA order puts it, although it is the top byte of
            // the pixel.
            if (alpha)
                rows.push_back(static_cast<char>((pixel >> 24) & 0xFF));
        }
    }
    return rows;
}

std::string deflated(const std::string& raw)
{
    // compressBound is the most zlib can produce, so one call at level 6 suffices; length then
    // shrinks to the real size.
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::string out(length, '\0');
    int result = compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6);
    // On a zlib failure the string is empty and the IDAT chunk goes out with no data.
    if (result != Z_OK)
        return {};
    out.resize(length);
    return out;
}

std::string png_file(const Frame& frame, bool alpha)
{
    std::string out(reinterpret_cast<const char*>(png_signature.data()), png_signature.size());
    put_chunk(out, "IHDR", header_data(frame, alpha));
    put_chunk(out, "IDAT", deflated(raw_rows(frame, alpha)));
    put_chunk(out, "IEND", {});
    return out;
}

} // namespace

std::string png_bytes(const Frame& frame)
{
    return png_file(frame, false);
}

std::string png_bytes_with_alpha(const Frame& frame)
{
    return png_file(frame, true);
}

} // namespace pelda::platform
