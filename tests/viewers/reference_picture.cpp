/*
 * Reads a binary netpbm picture (PGM, PPM or PAM) into a ReferencePicture as one sample per value,
 * in file order, for the viewer tests to compare with. read_reference picks the header form from
 * the magic token, finds the raster just after the header and reads one- or two-byte samples.
 * Anything else, or a raster shorter than the header promises, throws std::runtime_error.
 */
#include "reference_picture.h"

#include "support/test_support.h"

#include <sstream>
#include <stdexcept>

namespace pelda::test {

namespace {

// Reads the P7 header lines up to ENDHDR.
void read_pam_header(std::istringstream& in, ReferencePicture& p)
{
    std::string key;
    while (in >> key && key != "ENDHDR") {
        if (key == "WIDTH")
            in >> p.width;
        else if (key == "HEIGHT")
            in >> p.height;
        else if (key == "DEPTH")
            in >> p.depth;
        else if (key == "MAXVAL")
            in >> p.maxval;
        else
            std::getline(in, key); // TUPLTYPE and comments
    }
}

} // namespace

uint32_t ReferencePicture::rgb(int x, int y) const
{
    // A picture with fewer than three samples per pixel is grey, so its one sample fills all three
    // bytes.
    if (depth < 3) {
        uint32_t g = sample(x, y, 0);
        return g << 16 | g << 8 | g;
    }
    return static_cast<uint32_t>(sample(x, y, 0)) << 16 | static_cast<uint32_t>(sample(x, y, 1)) << 8 |
           sample(x, y, 2);
}

ReferencePicture read_reference(const std::filesystem::path& path)
{
    std::string bytes = read_file(path);
    std::istringstream in(bytes);
    std::string magic;
    in >> magic;
    ReferencePicture p;
    if (magic == "P7") {
        read_pam_header(in, p);
    } else if (magic == "P5" || magic == "P6") {
        in >> p.width >> p.height >> p.maxval;
        p.depth = magic == "P5" ? 1 : 3;
    } else {
        throw std::runtime_error("not a netpbm picture: " + path.string());
    }
    // The header ends with one white-space byte after the last number or ENDHDR; skipping it puts
    // tellg at the first raster byte.
    in.get(); // the single white-space character before the raster
    size_t count = static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * static_cast<size_t>(p.depth);
    size_t at = static_cast<size_t>(in.tellg());
    // Samples take two bytes, high byte first, once maxval goes past 255.
    int bytes_per_sample = p.maxval > 255 ? 2 : 1;
    if (bytes.size() < at + count * static_cast<size_t>(bytes_per_sample))
        throw std::runtime_error("short raster: " + path.string());
    p.samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[at + k]); };
        p.samples[i] = bytes_per_sample == 2 ? static_cast<uint16_t>(byte(2 * i) << 8 | byte(2 * i + 1)) : byte(i);
    }
    return p;
}

} // namespace pelda::test
