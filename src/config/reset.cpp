/*
 * Resets configuration state for a fresh start: music first, then config_file.
 */
#include "config/config.h"

#include "music/music.h"

namespace pelda::config {

void reset()
{
    music::reset();
    config_file.reset();
}

} // namespace pelda::config
