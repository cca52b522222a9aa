/*
 * Holds the single global set of reader options and restores its defaults.
 */
#include "program/options.h"

namespace pelda {

ReaderOptions options;

void reset_options()
{
    options = ReaderOptions{};
}

} // namespace pelda
