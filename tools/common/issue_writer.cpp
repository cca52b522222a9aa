/*
 * Lays out an issue file in the order the reader opens it: the 242-byte banner, a little-endian
 * 32-bit media base, the title and exit screens in stored form, the uncompressed text length, the
 * gzip body and, unless the issue is reduced, the media area. build_deflated_issue drives the
 * other helpers, and text_screen turns plain text into a screen for those slots.
 */
#include "common/issue_writer.h"

#include "issue/issue.h"
#include "platform/bytes.h"

#include <cstring>
#include <stdexcept>
#include <zlib.h>

namespace pelda::tools {

// Each of the 4000 bytes goes through issue::transform_screen_byte on its own, so the stored
// screen is exactly as long as the shown one.
void append_stored_screen(std::string& out, const Screen& screen)
{
    for (uint8_t b : screen)
        out += static_cast<char>(issue::transform_screen_byte(b));
}

std::string deflated_banner(const std::string& issue_number)
{
    std::string top = "\xDA" + std::string(76, '\xC4') + "\xBF";
    // Each line is 78 characters plus CRLF; three lines and a blank CRLF give 3*80 + 2 = 242
    // bytes.
    std::string middle = "\xB3" + std::string(30, ' ') + "-=[ Pelda #00 ]=-" + std::string(29, ' ') + "\xB3";
    std::string bottom = "\xC0" + std::string(76, '\xC4') + "\xD9";
    std::string banner = top + "\r\n" + middle + "\r\n" + bottom + "\r\n\r\n";
    // Only the first two characters are used; a missing one becomes '0'.
    banner[issue::issue_number_offset] = issue_number.size() > 0 ? issue_number[0] : '0';
    banner[issue::issue_number_offset + 1] = issue_number.size() > 1 ? issue_number[1] : '0';
    return banner;
}

std::string gzip_bytes(const std::string& text, int level)
{
    z_stream z{};
    // windowBits 15 + 16 asks zlib for the gzip wrapper.
    if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // The buffer is sized so that one Z_FINISH call can hold the whole stream; it is cut back to
    // total_out afterwards.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // deflateEnd runs before the result is checked, so a failed deflate still frees zlib's state
    // before throwing.
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

std::string build_deflated_issue(const IssueImage& image)
{
    std::string gz = gzip_bytes(image.text);
    std::string file = deflated_banner(image.issue_number);
    // The media area starts right after the screens, the length field and the gzip stream; a
    // reduced issue stores 0 here and carries no media.
    size_t media_base = image.reduced ? 0 : issue::body_offset + issue::text_length_bytes + gz.size();
    platform::append_le32(file, static_cast<uint32_t>(media_base));
    append_stored_screen(file, image.title_screen);
    append_stored_screen(file, image.exit_screen);
    // The length stored here is the uncompressed text size, not the size of the gzip stream.
    platform::append_le32(file, static_cast<uint32_t>(image.text.size()));
    file += gz;
    if (!image.reduced)
        file += image.media;
    return file;
}

Screen text_screen(const std::string& text)
{
    Screen screen{};
    int row = 0;
    int column = 0;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            ++row;
            column = 0;
            continue;
        }
        if (row < 25 && column < 80) {
            // Two bytes per cell, row-major: row 2, column 5 is cell (2*80 + 5)*2 = 330.
            size_t cell = static_cast<size_t>((row * 80 + column) * 2);
            screen[cell] = static_cast<uint8_t>(c);
            screen[cell + 1] = 0x07;
        }
        // The column still counts past 80, so the rest of a long line is dropped rather than
        // wrapped.
        ++column;
    }
    return screen;
}

} // namespace pelda::tools
