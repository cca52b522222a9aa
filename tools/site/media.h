#pragma once
// The pictures, animations and attachments of an issue as files for the web.

#include <cstdint>
#include <optional>
#include <string>

namespace pelda::site {

enum class PictureType { Gif, Png, Jpeg };

struct PictureSize {
    int width = 0;
    int height = 0;
};

// Checks the signature of a picture and reads its size from its header.
// nullopt when the bytes are not a picture of that type.
std::optional<PictureSize> picture_size(PictureType type, const std::string& bytes);

// A picture as the browser gets it: a GIF with the signature "GIF87a", as
// the export writes it; a PNG without the MacBinary header the reader
// allows before it (no browser would show the file with it).
std::string web_picture_bytes(PictureType type, std::string bytes);

// Reads `size` bytes of a file from `offset`; nullopt when they are not all there.
std::optional<std::string> read_file_range(const std::string& path, int64_t offset, int64_t size);

} // namespace pelda::site
