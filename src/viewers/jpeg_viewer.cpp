// The JPEG viewer: the picture is decoded whole, then shown in the deepest
// colour depth the adapter gives.

#include "viewers/jpeg_decoder.h"
#include "viewers/picture_frame.h"
#include "viewers/true_colour_view.h"
#include "viewers/viewers.h"

#include "issue/issue.h"

namespace pelda::viewers {

int show_jpeg_picture(const char* reference)
{
    int result = -1;
    JpegPicture picture;
    if (decode_jpeg_at(issue::resolve_media_reference(reference), picture) == 1) {
        picture_frame.mode_width = picture.mode_width;
        picture_frame.mode_height = picture.mode_height;
        if (show_true_colour_picture(picture.pixels, picture.width, picture.height))
            result = 0;
    }
    leave_true_colour_mode();
    // The right button dismisses the picture, and held on it would also send
    // the reader back from the article shown next.
    wait_for_right_button_release();
    return result;
}

} // namespace pelda::viewers
