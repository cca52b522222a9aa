// The PNG viewer: the reader decodes the whole picture first; an indexed
// picture is then blitted row by row straight out of its pixel array under
// a black palette, any other is shown in true colour.

#include "viewers/picture_frame.h"
#include "viewers/png_reader.h"
#include "viewers/true_colour_view.h"
#include "viewers/viewer_files.h"
#include "viewers/viewers.h"

#include "platform/graphics.h"

#include <memory>
#include <new>

namespace pelda::viewers {

namespace {

DacPalette to_dac(const std::array<uint8_t, 768>& palette)
{
    DacPalette dac{};
    for (size_t i = 0; i < dac.size(); ++i)
        dac[i] = static_cast<uint8_t>(palette[i] >> 2);
    return dac;
}

// One byte a pixel: the line bitmap's row is pointed at each row of the
// pixel array in turn, so nothing is copied.
void draw_indexed_rows(PngRecord& record, platform::BITMAP& line)
{
    const int width = static_cast<int>(record.width);
    const int height = static_cast<int>(record.height);
    const int x = centre_offset(picture_frame.mode_width, width);
    const int y = centre_offset(picture_frame.mode_height, height);
    uint8_t* const own_row = line.line[0];
    for (int j = 0; j < height; ++j) {
        line.line[0] = record.pixels.data() + static_cast<size_t>(j) * record.width;
        platform::blit(&line, platform::screen, 0, 0, x, j + y, width, 1);
    }
    line.line[0] = own_row;
}

int show_indexed(PngRecord& record)
{
    if (record.pixels.size() < static_cast<size_t>(record.width) * record.height)
        return png_final_check_failed;
    platform::BitmapPtr line(platform::create_bitmap_ex(8, static_cast<int>(record.width), 1));
    if (!line)
        return png_out_of_memory;
    const DacPalette target = to_dac(record.palette);
    choose_picture_mode(static_cast<int>(record.width), static_cast<int>(record.height));
    if (!enter_picture_mode())
        return png_mode_refused;
    draw_indexed_rows(record, *line);
    fade_in_picture(target);
    wait_for_dismissal();
    fade_out_picture(target);
    leave_picture_mode();
    return png_ok;
}

int show_true_colour(const PngRecord& record)
{
    std::vector<uint32_t> pixels = png_to_rgb32(record);
    if (pixels.empty())
        return png_final_check_failed;
    const int width = static_cast<int>(record.width);
    const int height = static_cast<int>(record.height);
    choose_picture_mode(width, height);
    const bool shown = show_true_colour_picture(pixels, width, height);
    leave_true_colour_mode();
    return shown ? png_ok : png_mode_refused;
}

} // namespace

int show_png_picture(const char* reference)
{
    std::unique_ptr<PngRecord> record(new (std::nothrow) PngRecord);
    if (!record)
        return png_record_not_allocated;
    platform::FileHandle file = open_media(reference);
    if (!file)
        return png_cannot_open;
    const int result = read_png(file.get(), *record);
    file.reset();
    if (result != png_ok)
        return result;
    return record->palette_flag != 0 ? show_indexed(*record) : show_true_colour(*record);
}

} // namespace pelda::viewers
