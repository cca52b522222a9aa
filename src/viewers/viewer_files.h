#pragma once
// Opening a medium by its reference, for the viewers.

#include "platform/files.h"

namespace pelda::viewers {

// The medium a reference names (a disk file of that name from its start,
// otherwise the issue file at the media base plus the number), opened for
// reading and positioned at its first byte; empty when it cannot be.
platform::FileHandle open_media(const char* reference);

} // namespace pelda::viewers
