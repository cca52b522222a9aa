#pragma once
// Reference decodes made by other programs (netpbm, libjpeg's djpeg), read
// back for pixel-exact comparisons.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pelda::test {

// A PGM (P5), PPM (P6) or PAM (P7) picture: samples in file order.
struct ReferencePicture {
    int width = 0;
    int height = 0;
    int depth = 0; // samples per pixel
    int maxval = 0;
    std::vector<uint16_t> samples;

    uint16_t sample(int x, int y, int channel) const
    {
        return samples[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                           static_cast<size_t>(depth) +
                       static_cast<size_t>(channel)];
    }
    // 0x00RRGGBB of an 8-bit grey or colour picture.
    uint32_t rgb(int x, int y) const;
};

ReferencePicture read_reference(const std::filesystem::path& path);

} // namespace pelda::test
