/*
 * Puts the viewers' shared state back: the display, the picture frame, the byte sources, and the
 * JPEG memory limit at its default.
 */
#include "viewers/viewers.h"

#include "display/display.h"
#include "viewers/byte_source.h"
#include "viewers/jpeg_decoder.h"
#include "viewers/picture_frame.h"

namespace pelda::viewers {

void reset()
{
    display::reset();
    picture_frame.reset();
    reset_byte_sources();
    set_jpeg_memory_limit(default_jpeg_memory_limit_bytes);
}

} // namespace pelda::viewers
