#pragma once
// A photo-like picture made here, so that the decoders' benchmarks need no
// picture from elsewhere: soft gradients, a few shapes with hard edges,
// fractal texture and a little sensor noise, 8-bit RGB. And the same picture
// reduced to a few colour levels with Floyd-Steinberg error diffusion, as a
// photo saved as a 256- or 16-colour GIF is.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // 3 bytes a pixel, rows top first
};

struct IndexedPicture {
    int width = 0, height = 0;
    int colours = 0;
    std::vector<uint8_t> indices;
    std::vector<std::array<uint8_t, 3>> palette;
};

namespace detail {

inline uint32_t hash(uint32_t x, uint32_t y, uint32_t salt)
{
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ salt * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Smooth noise in -1..1 on a lattice of `cell` pixels.
inline double value_noise(int x, int y, int cell, uint32_t salt)
{
    const int gx = x / cell, gy = y / cell;
    const double fx = static_cast<double>(x % cell) / cell, fy = static_cast<double>(y % cell) / cell;
    auto at = [&](int dx, int dy) {
        return static_cast<double>(hash(static_cast<uint32_t>(gx + dx), static_cast<uint32_t>(gy + dy), salt) & 0xFFFF)
                   / 32767.5
               - 1.0;
    };
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
    const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

inline double fractal(int x, int y, uint32_t salt, int finest_cell, double persistence)
{
    double sum = 0, amplitude = 1;
    for (int cell = 96; cell >= finest_cell; cell /= 2, amplitude *= persistence)
        sum += amplitude * value_noise(x, y, cell, salt + static_cast<uint32_t>(cell));
    return sum;
}

} // namespace detail

// How much fine detail a photo has: a portrait or a sky, or foliage and gravel.
enum class Detail { moderate, fine };

inline RgbPicture make_photo(int width, int height, uint32_t seed, Detail detail = Detail::moderate)
{
    const bool fine = detail == Detail::fine;
    const int finest_cell = fine ? 2 : 3;
    const double persistence = fine ? 0.8 : 0.55, texture_amplitude = fine ? 40 : 38;
    const uint32_t grain_levels = fine ? 49 : 9;
    RgbPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 3)};
    struct Shape {
        double cx, cy, rx, ry;
        std::array<double, 3> colour;
    };
    const Shape shapes[] = {{0.3, 0.4, 0.18, 0.25, {200, 80, 40}},
                            {0.7, 0.6, 0.22, 0.15, {40, 120, 190}},
                            {0.5, 0.8, 0.35, 0.08, {60, 160, 60}},
                            {0.85, 0.2, 0.08, 0.12, {230, 220, 120}}};
    uint32_t noise = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            // Sky to ground, lit from the left.
            std::array<double, 3> c{90 + 120 * (1 - v) - 30 * u, 110 + 90 * (1 - v), 150 + 80 * (1 - v) - 60 * v};
            for (const Shape& s : shapes) {
                const double dx = (u - s.cx) / s.rx, dy = (v - s.cy) / s.ry;
                if (dx * dx + dy * dy < 1)
                    for (int k = 0; k < 3; ++k)
                        c[static_cast<size_t>(k)] = s.colour[static_cast<size_t>(k)] * (1.1 - 0.4 * (dx + dy) / 2);
            }
            const double texture = detail::fractal(x, y, seed, finest_cell, persistence);
            const double tint = detail::value_noise(x, y, 48, seed + 99);
            uint8_t* out = picture.rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
            for (int k = 0; k < 3; ++k) {
                noise = noise * 1103515245u + 12345u;
                const double grain = static_cast<int>((noise >> 16) % grain_levels) - static_cast<int>(grain_levels / 2);
                const double value = c[static_cast<size_t>(k)] + texture_amplitude * texture + 14 * tint * (k - 1) + grain;
                out[k] = static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
            }
        }
    }
    return picture;
}

// Levels per channel (red, green, blue) whose product is the colour count;
// entry index = (r * green_levels + g) * blue_levels + b.
inline IndexedPicture reduce_colours(const RgbPicture& photo, std::array<int, 3> levels, bool diffuse)
{
    IndexedPicture out{photo.width, photo.height, levels[0] * levels[1] * levels[2], {}, {}};
    out.indices.resize(static_cast<size_t>(photo.width) * static_cast<size_t>(photo.height));
    for (int r = 0; r < levels[0]; ++r)
        for (int g = 0; g < levels[1]; ++g)
            for (int b = 0; b < levels[2]; ++b)
                out.palette.push_back({static_cast<uint8_t>(r * 255 / (levels[0] - 1)),
                                       static_cast<uint8_t>(g * 255 / (levels[1] - 1)),
                                       static_cast<uint8_t>(b * 255 / (levels[2] - 1))});
    const size_t w = static_cast<size_t>(photo.width);
    std::vector<std::array<double, 3>> error_row(w + 2), next_row(w + 2);
    for (int y = 0; y < photo.height; ++y) {
        std::fill(next_row.begin(), next_row.end(), std::array<double, 3>{});
        for (size_t x = 0; x < w; ++x) {
            const uint8_t* p = photo.rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
            int index = 0;
            for (int k = 0; k < 3; ++k) {
                const size_t kk = static_cast<size_t>(k);
                const double want = std::clamp(p[k] + (diffuse ? error_row[x + 1][kk] : 0.0), 0.0, 255.0);
                const int step = static_cast<int>(std::lround(want * (levels[kk] - 1) / 255.0));
                const double got = step * 255.0 / (levels[kk] - 1);
                index = index * levels[kk] + step;
                if (diffuse) {
                    const double e = want - got;
                    error_row[x + 2][kk] += e * 7 / 16;
                    next_row[x][kk] += e * 3 / 16;
                    next_row[x + 1][kk] += e * 5 / 16;
                    next_row[x + 2][kk] += e * 1 / 16;
                }
            }
            out.indices[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(index);
        }
        std::swap(error_row, next_row);
    }
    return out;
}

} // namespace bench
