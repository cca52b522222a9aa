// Pictures checked and prepared for the browser, and bytes read out of the
// issue file.

#include "site/media.h"

#include "platform/files.h"
#include "viewers/gif_decoder.h"

#include <cstdio>
#include <cstring>

namespace pelda::site {

namespace {

constexpr size_t macbinary_header_size = 128;
constexpr char png_signature[] = "\x89PNG\r\n\x1A\n";
constexpr size_t png_signature_size = 8;

int u16_le(const std::string& b, size_t at)
{
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}

int u16_be(const std::string& b, size_t at)
{
    return static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]);
}

int64_t u32_be(const std::string& b, size_t at)
{
    return static_cast<int64_t>(u16_be(b, at)) << 16 | u16_be(b, at + 2);
}

// Where the PNG signature stands: 0, or after a MacBinary header.
std::optional<size_t> png_start(const std::string& bytes)
{
    for (size_t at : {size_t{0}, macbinary_header_size})
        if (bytes.size() >= at + png_signature_size && std::memcmp(bytes.data() + at, png_signature, png_signature_size) == 0)
            return at;
    return std::nullopt;
}

// The whole first image is decoded, as the reader's viewer decodes it: a
// picture it would refuse gets no page showing a broken image.
std::optional<PictureSize> gif_size(const std::string& bytes)
{
    if (bytes.size() < 10 || bytes.compare(0, 3, "GIF") != 0)
        return std::nullopt;
    viewers::RgbPalette palette{};
    const viewers::GifSink sink;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (viewers::decode_gif_memory(data, bytes.size(), sink, palette) != viewers::GifResult::Done)
        return std::nullopt;
    return PictureSize{u16_le(bytes, 6), u16_le(bytes, 8)};
}

std::optional<PictureSize> png_size(const std::string& bytes)
{
    const std::optional<size_t> start = png_start(bytes);
    // The first chunk is IHDR: length, type, then width and height.
    if (!start || bytes.size() < *start + 24 || bytes.compare(*start + 12, 4, "IHDR") != 0)
        return std::nullopt;
    return PictureSize{static_cast<int>(u32_be(bytes, *start + 16)), static_cast<int>(u32_be(bytes, *start + 20))};
}

bool is_frame_header(uint8_t marker)
{
    // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the markers up to the frame header, which holds the size.
std::optional<PictureSize> jpeg_size(const std::string& bytes)
{
    if (bytes.size() < 4 || static_cast<uint8_t>(bytes[0]) != 0xFF || static_cast<uint8_t>(bytes[1]) != 0xD8)
        return std::nullopt;
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (static_cast<uint8_t>(bytes[at]) != 0xFF)
            return std::nullopt;
        const auto marker = static_cast<uint8_t>(bytes[at + 1]);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        const size_t length = static_cast<size_t>(u16_be(bytes, at + 2));
        if (is_frame_header(marker)) {
            if (at + 9 > bytes.size())
                return std::nullopt;
            return PictureSize{u16_be(bytes, at + 7), u16_be(bytes, at + 5)};
        }
        if (length < 2)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

std::optional<PictureSize> picture_size(PictureType type, const std::string& bytes)
{
    std::optional<PictureSize> size;
    switch (type) {
    case PictureType::Gif: size = gif_size(bytes); break;
    case PictureType::Png: size = png_size(bytes); break;
    case PictureType::Jpeg: size = jpeg_size(bytes); break;
    }
    if (size && (size->width <= 0 || size->height <= 0))
        return std::nullopt;
    return size;
}

std::string web_picture_bytes(PictureType type, std::string bytes)
{
    if (type == PictureType::Gif && bytes.size() >= 6)
        bytes.replace(0, 6, "GIF87a");
    if (type == PictureType::Png) {
        const std::optional<size_t> start = png_start(bytes);
        if (start && *start > 0)
            bytes.erase(0, *start);
    }
    return bytes;
}

std::optional<std::string> read_file_range(const std::string& path, int64_t offset, int64_t size)
{
    if (offset < 0 || size < 0)
        return std::nullopt;
    platform::FileHandle f = platform::open_file(path, "rb");
    if (!f)
        return std::nullopt;
    std::string bytes;
    // The count comes from the issue: it is checked against the file before
    // anything is allocated.
    bool ok = fseeko(f.get(), 0, SEEK_END) == 0;
    const off_t length = ok ? ftello(f.get()) : -1;
    ok = length >= 0 && offset <= length && size <= length - offset &&
         fseeko(f.get(), static_cast<off_t>(offset), SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    }
    if (!ok)
        return std::nullopt;
    return bytes;
}

} // namespace pelda::site
