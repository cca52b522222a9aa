#pragma once
// The one-time rewrite of an old-format issue file in the current format,
// right after its body has been unpacked into the issue text.
//
// The new file: the current banner carrying "0" and the old issue digit, the
// new media base, the two screens copied as stored, the text length, the
// text as one gzip stream (level 9), and the old media area copied whole, so
// that references relative to the media base stay valid.

#include <cstdint>

namespace pelda::issue {

// Every way the rewrite can fail; convert_error_text gives the reason shown.
enum class ConvertError : uint8_t {
    None,
    OutOfMemory,
    Compress,   // zlib refused the text
    ReadOld,    // the old file cannot be opened or read
    TooLarge,   // the new media base would not fit in 32 bits
    CreateTemp, // no new file can be made beside the old one
    WriteTemp,  // writing or flushing the new file failed (disk full, quota)
    Replace,    // the new file cannot take the old one's place
};
const char* convert_error_text(ConvertError error);

// Writes the new file beside the old one and renames it into place only when
// all of it has reached the disk. On success the in-memory media base becomes
// the new one and the result is 0. On failure the old file stays exactly as
// it was, nothing is left behind, a message says why, and the result is -1;
// the media base then keeps its old value, which still fits the old file.
int convert_to_deflated(const char* file_name, int32_t body_offset);

} // namespace pelda::issue
