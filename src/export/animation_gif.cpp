#include "export/animation_gif.h"

#include "export/gif_animation.h"
#include "viewers/fli_player.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace pelda::exporter {

namespace {

constexpr int display_hz = 70;     // the 320x200 mode the reader plays animations in
constexpr int shortest_delay_cs = 2; // browsers show shorter delays as 1/10 s

// 6-bit palette of the decoder as the writer's entries.
std::array<PaletteEntry, 256> palette_entries(const viewers::FliPalette& dac)
{
    std::array<PaletteEntry, 256> entries{};
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = {dac[i * 3], dac[i * 3 + 1], dac[i * 3 + 2]};
    return entries;
}

struct Image {
    std::vector<uint8_t> pixels;
    std::array<PaletteEntry, 256> palette{};
    int start_cs = 0;
};

// The smallest rectangle holding every pixel that differs; none when the
// two images are the same.
struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
};

std::optional<Rectangle> changed_area(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int width,
                                      int height)
{
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* a = before.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        const uint8_t* b = after.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        if (std::memcmp(a, b, static_cast<size_t>(width)) == 0)
            continue;
        top = std::min(top, y);
        bottom = y;
        for (int x = 0; x < width; ++x) {
            if (a[x] != b[x]) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (right < 0)
        return std::nullopt;
    return Rectangle{left, top, right - left + 1, bottom - top + 1};
}

class Converter {
public:
    Converter(int width, int height) : width_(width), height_(height) {}

    // An image that starts at `start_cs` hundredths of a second into the loop.
    void add(const std::vector<uint8_t>& pixels, const std::array<PaletteEntry, 256>& palette, int start_cs)
    {
        // An image that would follow the last one sooner than a browser can
        // show is left out; the last one stays until the next that can be.
        if (pending_ && start_cs - pending_->start_cs < shortest_delay_cs)
            return;
        if (pending_)
            flush(start_cs);
        pending_ = Image{pixels, palette, start_cs};
    }

    std::string finish(int loop_cs)
    {
        if (pending_)
            flush(std::max(loop_cs, pending_->start_cs + shortest_delay_cs));
        return finish_animation(animation_);
    }

private:
    void flush(int end_cs)
    {
        const Image& image = *pending_;
        if (!started_) {
            animation_ = start_animation(width_, height_, image.palette);
            global_ = image.palette;
            started_ = true;
        }
        GifFrame frame{0, 0, width_, height_, end_cs - image.start_cs, {}};
        if (image.palette != global_)
            frame.local_palette = image.palette;
        // Where the colours stay, only the pixels that changed are drawn.
        if (shown_ && shown_->palette == image.palette) {
            const std::optional<Rectangle> area = changed_area(shown_->pixels, image.pixels, width_, height_);
            const Rectangle r = area.value_or(Rectangle{0, 0, 1, 1});
            frame.left = r.left;
            frame.top = r.top;
            frame.width = r.width;
            frame.height = r.height;
        }
        const uint8_t* pixels = image.pixels.data();
        const int stride = width_;
        add_animation_frame(animation_, frame, [&](int x, int y) {
            return pixels[static_cast<size_t>(y + frame.top) * static_cast<size_t>(stride) + static_cast<size_t>(x + frame.left)];
        });
        shown_ = image;
    }

    int width_;
    int height_;
    bool started_ = false;
    GifAnimation animation_;
    std::array<PaletteEntry, 256> global_{};
    std::optional<Image> pending_;
    std::optional<Image> shown_;
};

// Hundredths of a second from the start of the loop to image `index`.
int start_of(long index, int frames_per_image)
{
    return static_cast<int>((index * frames_per_image * 100 + display_hz / 2) / display_hz);
}

} // namespace

std::optional<std::string> animation_as_gif(std::span<const uint8_t> fli)
{
    viewers::FliAnimation animation;
    if (viewers::open_memory_fli(animation, fli.data(), fli.size()) != viewers::fli_ok)
        return std::nullopt;
    const viewers::FliHeader header = viewers::fli_header(animation);
    const int frames_per_image = std::max(1, header.speed / 2);
    Converter converter(header.width, header.height);
    long images = 0;
    for (; images < header.frames; ++images) {
        if (viewers::next_fli_frame(animation, false) != viewers::fli_ok)
            return std::nullopt;
        converter.add(viewers::fli_bitmap(animation).pixels, palette_entries(viewers::fli_palette(animation)),
                      start_of(images, frames_per_image));
    }
    viewers::close_fli(animation);
    return converter.finish(start_of(images, frames_per_image));
}

} // namespace pelda::exporter
