/*
 * Resolves a media reference to a file name and byte offset, opens that file for binary reading,
 * and seeks to the offset.
 */
#include "viewers/viewer_files.h"

#include "issue/issue.h"

#include <sys/types.h>

namespace pelda::viewers {

platform::FileHandle open_media(const char* reference)
{
    const issue::MediaLocation where = issue::resolve_media_reference(reference);
    platform::FileHandle file = platform::open_file(where.file_name, "rb");
    // A negative offset and a failed seek both empty the handle, so callers see a failure only as
    // an empty handle.
    if (file && (where.offset < 0 || fseeko(file.get(), static_cast<off_t>(where.offset), SEEK_SET) != 0))
        file.reset();
    return file;
}

} // namespace pelda::viewers
