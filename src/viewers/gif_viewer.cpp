// The GIF viewer: the decoder draws the picture straight onto the screen,
// row by row through a bitmap one pixel high, while the palette is black.

#include "viewers/gif_decoder.h"
#include "viewers/picture_frame.h"
#include "viewers/viewer_files.h"
#include "viewers/viewers.h"

#include "platform/graphics.h"

#include <cstring>

namespace pelda::viewers {

namespace {

struct GifView {
    RgbPalette palette{};             // 8-bit components as the file gives them
    platform::BitmapPtr line;         // one row of colour indices
    int x = 0, y = 0;                 // where row 0 of the image goes on the screen
};

// A stream too short to hold its logical screen reads as a 0x0 screen; that
// is no picture at all, not one to show as an empty screen.
bool enter_mode_for_screen(void*, int width, int height)
{
    if (width == 0 || height == 0)
        return false;
    choose_picture_mode(width, height);
    return enter_picture_mode();
}

// Without any colour table the indices are shown as a grey ramp.
void give_grey_ramp(RgbPalette& palette)
{
    for (size_t i = 0; i < 256; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<uint8_t>(i);
}

bool make_line_bitmap(void* user, const GifImageInfo& info, const RgbPalette&)
{
    GifView& view = *static_cast<GifView*>(user);
    if (!info.has_colour_table)
        give_grey_ramp(view.palette);
    view.line.reset(platform::create_bitmap_ex(8, info.width, 1));
    view.x = centre_offset(picture_frame.mode_width, info.width);
    view.y = centre_offset(picture_frame.mode_height, info.height);
    return view.line != nullptr;
}

void draw_row(void* user, int row, const uint8_t* indices, int width)
{
    GifView& view = *static_cast<GifView*>(user);
    std::memcpy(view.line->line[0], indices, static_cast<size_t>(width));
    platform::blit(view.line.get(), platform::screen, 0, 0, view.x, view.y + row, width, 1);
}

DacPalette to_dac(const RgbPalette& palette)
{
    DacPalette dac{};
    for (size_t i = 0; i < dac.size(); ++i)
        dac[i] = static_cast<uint8_t>(palette[i] >> 2);
    return dac;
}

} // namespace

int show_gif_picture(const char* reference)
{
    platform::FileHandle file = open_media(reference);
    if (!file)
        return -1;
    GifView view;
    const GifSink sink{&view, enter_mode_for_screen, make_line_bitmap, draw_row};
    const GifResult result = decode_gif_file(file.get(), sink, view.palette);
    view.line.reset();
    file.reset();
    if (result != GifResult::Done && result != GifResult::NoImage)
        return -1;
    const DacPalette target = to_dac(view.palette);
    fade_in_picture(target);
    wait_for_dismissal();
    fade_out_picture(target);
    leave_picture_mode();
    return 0;
}

} // namespace pelda::viewers
