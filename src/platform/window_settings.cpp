/*
 * Gives the height a frame is shown at, stretched only for 320x200 and 640x400 under the 4:3
 * option.
 */
#include "platform/window_settings.h"

namespace pelda::platform {

WindowSettings window_settings;

int shown_frame_height(int frame_width, int frame_height)
{
    bool four_by_three_mode = (frame_width == 320 && frame_height == 200) || (frame_width == 640 && frame_height == 400);
    if (window_settings.aspect_4_3 && four_by_three_mode)
        return frame_height * 6 / 5;
    return frame_height;
}

} // namespace pelda::platform
