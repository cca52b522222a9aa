#include "platform/icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pelda::platform {

namespace {

// Every pixel is the average of samples x samples points, so edges are
// smooth at every size without a vector renderer.
constexpr int samples = 4;

// A rectangle with rounded corners in the unit square (0,0 top left).
struct Shape {
    double left, top, right, bottom, radius;
    uint32_t rgb;
};

constexpr uint32_t outer_rim = 0x1D2027;
constexpr uint32_t bezel = 0x4A5262;
constexpr uint32_t screen_black = 0x04060C;
constexpr uint32_t text_yellow = 0xFFFF55;     // text colour 14
constexpr uint32_t text_grey = 0xAAAAAA;       // text colour 7
constexpr uint32_t text_white = 0xFFFFFF;      // text colour 15
constexpr uint32_t button_red = 0xA20000;      // the buttons' dark red

// Back to front, in the unit square.
std::vector<Shape> large_icon_shapes()
{
    return {
        {0.02, 0.05, 0.98, 0.95, 0.14, outer_rim},
        {0.05, 0.08, 0.95, 0.92, 0.11, bezel},
        {0.11, 0.15, 0.89, 0.85, 0.05, screen_black},
        // The initial, a blocky P as the screen font draws it.
        {0.18, 0.22, 0.25, 0.47, 0.0, text_yellow},
        {0.18, 0.22, 0.37, 0.28, 0.0, text_yellow},
        {0.32, 0.25, 0.39, 0.36, 0.0, text_yellow},
        {0.18, 0.33, 0.37, 0.39, 0.0, text_yellow},
        // Lines of text.
        {0.45, 0.23, 0.82, 0.27, 0.0, text_grey},
        {0.45, 0.32, 0.76, 0.36, 0.0, text_grey},
        {0.45, 0.41, 0.80, 0.45, 0.0, text_grey},
        {0.18, 0.51, 0.70, 0.55, 0.0, text_grey},
        {0.18, 0.78, 0.74, 0.82, 0.0, text_grey},
        // A button on the dark red, with its text.
        {0.18, 0.61, 0.62, 0.73, 0.0, button_red},
        {0.23, 0.65, 0.57, 0.69, 0.0, text_white},
    };
}

// Below 32 pixels thin lines of text only smear into grey: a thinner frame,
// a larger P and the button, laid out on a 16-pixel grid.
std::vector<Shape> small_icon_shapes()
{
    constexpr double u = 1.0 / 16;
    return {
        {0 * u, 1 * u, 16 * u, 15 * u, 3 * u, outer_rim},
        {1 * u, 2 * u, 15 * u, 14 * u, 2 * u, bezel},
        {2 * u, 3 * u, 14 * u, 13 * u, 0.5 * u, screen_black},
        {4 * u, 4 * u, 6 * u, 9 * u, 0.0, text_yellow},
        {4 * u, 4 * u, 9 * u, 5 * u, 0.0, text_yellow},
        {9 * u, 5 * u, 10 * u, 6 * u, 0.0, text_yellow},
        {4 * u, 6 * u, 9 * u, 7 * u, 0.0, text_yellow},
        {4 * u, 10 * u, 12 * u, 12 * u, 0.0, button_red},
    };
}

bool covers(const Shape& s, double x, double y)
{
    if (x < s.left || x >= s.right || y < s.top || y >= s.bottom)
        return false;
    double r = s.radius;
    if (r <= 0)
        return true;
    // Outside the rectangle shrunk by the radius, the point must lie within
    // the radius of that rectangle.
    double dx = std::max({s.left + r - x, 0.0, x - (s.right - r)});
    double dy = std::max({s.top + r - y, 0.0, y - (s.bottom - r)});
    return dx * dx + dy * dy <= r * r;
}

} // namespace

Frame draw_icon(int size)
{
    Frame icon;
    if (size <= 0)
        return icon;
    icon.width = size;
    icon.height = size;
    icon.pixels.assign(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
    const std::vector<Shape> shapes = size < 32 ? small_icon_shapes() : large_icon_shapes();
    const double step = 1.0 / (size * samples);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            uint32_t red = 0, green = 0, blue = 0, covered = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    double x = ((px * samples + sx) + 0.5) * step;
                    double y = ((py * samples + sy) + 0.5) * step;
                    auto top = std::find_if(shapes.rbegin(), shapes.rend(),
                                            [&](const Shape& s) { return covers(s, x, y); });
                    if (top == shapes.rend())
                        continue;
                    red += (top->rgb >> 16) & 0xFF;
                    green += (top->rgb >> 8) & 0xFF;
                    blue += top->rgb & 0xFF;
                    ++covered;
                }
            }
            if (covered == 0)
                continue;
            // Colour from the covered samples only, so edges do not darken.
            uint32_t alpha = covered * 255 / (samples * samples);
            uint32_t rgb = (red / covered) << 16 | (green / covered) << 8 | blue / covered;
            icon.pixels[static_cast<size_t>(py) * static_cast<size_t>(size) + static_cast<size_t>(px)] =
                alpha << 24 | rgb;
        }
    }
    return icon;
}

} // namespace pelda::platform
