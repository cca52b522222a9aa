/*
 * Resets the platform layer first, then the options back to their defaults.
 */
#include "program/program.h"

#include "platform/platform.h"
#include "program/options.h"

namespace pelda::program {

void reset()
{
    platform::reset();
    reset_options();
}

} // namespace pelda::program
