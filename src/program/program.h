#pragma once
// Program-wide data: the reader options (program/options.h) and the
// numbered messages (program/messages.h).

namespace pelda::program {

// The folder's reset, for tests: platform::reset(), then the options back
// to their defaults. Each folder's reset first calls the one below it.
void reset();

} // namespace pelda::program
