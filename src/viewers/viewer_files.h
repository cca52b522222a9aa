#pragma once
// Opening a medium by its reference, for the viewers.

#include <cstdio>
#include <memory>

namespace pelda::viewers {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using MediaFile = std::unique_ptr<std::FILE, FileCloser>;

// The medium a reference names (a disk file of that name from its start,
// otherwise the issue file at the media base plus the number), opened for
// reading and positioned at its first byte; null when it cannot be.
MediaFile open_media(const char* reference);

} // namespace pelda::viewers
