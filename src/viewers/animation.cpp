// The animation player: an FLI animation loaded whole into memory and
// played in a loop in the 320x200 mode until the reader leaves it.

#include "viewers/fli_player.h"
#include "viewers/picture_frame.h"
#include "viewers/viewer_files.h"
#include "viewers/viewers.h"

#include "display/display.h"
#include "platform/bytes.h"
#include "platform/graphics.h"
#include "platform/mouse.h"
#include "program/options.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace pelda::viewers {

namespace {

constexpr int animation_mode_width = 320;
constexpr int animation_mode_height = 200;
constexpr size_t size_field = 0;   // 32-bit little-endian: the whole animation, header included
constexpr size_t speed_field = 16; // 16-bit little-endian: frames of the 70 Hz clock between images
constexpr size_t header_fields_end = 18;

// Bytes of the file from the current position to its end, or -1.
int64_t bytes_left(std::FILE* file)
{
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t end = ftello(file);
    if (end < 0 || fseeko(file, here, SEEK_SET) != 0)
        return -1;
    return end - here;
}

// The whole animation the reference names, as long as its size field says.
// The size comes from the file, so it is checked against what the file
// holds before anything is allocated.
bool load_animation(const char* reference, std::vector<uint8_t>& data, int& speed)
{
    platform::FileHandle file = open_media(reference);
    if (!file)
        return false;
    const int64_t available = bytes_left(file.get());
    uint8_t header[header_fields_end];
    if (available < static_cast<int64_t>(sizeof header) || std::fread(header, 1, sizeof header, file.get()) != sizeof header)
        return false;
    const uint32_t size = platform::load_le32(header + size_field);
    speed = platform::load_le16(header + speed_field);
    if (size < sizeof header || size > available)
        return false;
    try {
        data.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memcpy(data.data(), header, sizeof header);
    const size_t rest = size - sizeof header;
    return std::fread(data.data() + sizeof header, 1, rest, file.get()) == rest;
}

void retime_for(int32_t rate_mhz)
{
    if (display::sound_system_in_use())
        display::install_retrace_callbacks(rate_mhz);
}

platform::PALETTE library_palette(const FliPalette& dac)
{
    platform::PALETTE palette{};
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = {dac[i * 3], dac[i * 3 + 1], dac[i * 3 + 2]};
    return palette;
}

// A frame reaches the screen only at a retrace, so every image waits for at
// least one: with no wait at all (speeds 0 and 1) no image would ever be
// seen and the loop would spin without letting input in. The input is
// looked at after every frame, so a tap shorter than the pause between two
// images still ends the animation. True when it did.
bool wait_between_images(int speed)
{
    const int frames = std::max(1, speed / 2);
    for (int i = 0; i < frames; ++i) {
        display::wait_frame();
        if (!options.no_mouse)
            platform::poll_mouse();
        if (dismissal_requested())
            return true;
    }
    return false;
}

void show_image(const FliAnimation& animation, platform::BITMAP& image)
{
    const FliBitmap& decoded = fli_bitmap(animation);
    std::memcpy(image.line[0], decoded.pixels.data(), decoded.pixels.size());
    platform::set_palette(library_palette(fli_palette(animation)));
    platform::blit(&image, platform::screen, 0, 0, 0, 0, image.w, image.h);
}

// 0 when the reader ended it, -1 when a frame turned out damaged.
int play_until_dismissed(FliAnimation& animation, int speed)
{
    const FliBitmap& decoded = fli_bitmap(animation);
    platform::BitmapPtr image(platform::create_bitmap_ex(8, decoded.width, decoded.height));
    if (!image)
        return -1;
    while (!dismissal_requested()) {
        if (wait_between_images(speed))
            break;
        if (next_fli_frame(animation, true) != fli_ok)
            return -1;
        show_image(animation, *image);
    }
    return 0;
}

} // namespace

int play_animation(const char* reference)
{
    std::vector<uint8_t> data;
    int speed = 0;
    if (!load_animation(reference, data, speed))
        return -1;
    retime_for(display::display_state.rate400);
    platform::set_color_depth(8);
    if (platform::set_gfx_mode(platform::GFX_AUTODETECT, animation_mode_width, animation_mode_height, 0, 0) != 0)
        return -1;
    platform::clear(platform::screen);
    FliAnimation animation;
    if (open_memory_fli(animation, data.data(), data.size()) != fli_ok)
        return -1;
    const int result = play_until_dismissed(animation, speed);
    close_fli(animation);
    platform::clear(platform::screen);
    retime_for(options.std_vga ? display::display_state.rate400 : display::display_state.rate480);
    return result;
}

} // namespace pelda::viewers
