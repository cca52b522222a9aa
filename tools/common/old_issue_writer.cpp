/*
 * Lays out an old-format issue file in a fixed order: the 242-byte banner, the media base as a
 * little-endian 32-bit value, the title and exit screens in stored form, the LZHUF-coded text and,
 * unless the image is reduced, the media bytes appended as they are.
 */
#include "common/old_issue_writer.h"

#include "common/lzhuf_encoder.h"
#include "issue/issue.h"
#include "platform/bytes.h"

namespace pelda::tools {

std::string lzhuf_banner(char issue_digit)
{
    // Line 2 starts at offset 80: the box side, 33 spaces, the magic at 114,
    // the digit at 123 (issue::old_issue_digit_offset).
    std::string top = "\xDA" + std::string(76, '\xC4') + "\xBF";
    std::string middle = "\xB3" + std::string(33, ' ') + "\xFE Pelda #" + std::string(1, issue_digit) + " \xFE" +
                         std::string(31, ' ') + "\xB3";
    std::string bottom = "\xC0" + std::string(76, '\xC4') + "\xD9";
    // Three lines of 78 bytes plus CR LF each, and one more CR LF, give 80 + 80 + 82 = 242 bytes.
    return top + "\r\n" + middle + "\r\n" + bottom + "\r\n\r\n";
}

std::string build_lzhuf_issue(const OldIssueImage& image)
{
    std::string stream = lzhuf_encode(image.text);
    std::string file = lzhuf_banner(image.issue_digit);
    // The real base is issue::body_offset plus the compressed length; an explicit media_base
    // replaces it even for a reduced issue.
    int32_t media_base = image.reduced ? 0 : static_cast<int32_t>(issue::body_offset + stream.size());
    platform::append_le32(file, static_cast<uint32_t>(image.media_base.value_or(media_base)));
    append_stored_screen(file, image.title_screen);
    append_stored_screen(file, image.exit_screen);
    file += stream;
    if (!image.reduced)
        file += image.media;
    return file;
}

} // namespace pelda::tools
