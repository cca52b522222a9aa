/*
 * Resets display, then module list, then sound system, in order.
 */
#include "music/music.h"

#include "display/display.h"
#include "music/sound.h"

namespace pelda::music {

void reset()
{
    display::reset();
    module_list.reset();
    sound_reset();
}

} // namespace pelda::music
