#include "common/old_issue_writer.h"

#include "common/lzhuf_encoder.h"
#include "issue/issue.h"

namespace pelda::tools {

namespace {

void put_int32(std::string& out, int32_t value)
{
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put_stored_screen(std::string& out, const Screen& screen)
{
    for (uint8_t b : screen)
        out += static_cast<char>(issue::transform_screen_byte(b));
}

} // namespace

std::string lzhuf_banner(char issue_digit)
{
    // Line 2 starts at offset 80: the box side, 33 spaces, the magic at 114,
    // the digit at 123.
    std::string top = "\xDA" + std::string(76, '\xC4') + "\xBF";
    std::string middle = "\xB3" + std::string(33, ' ') + "\xFE Pelda #" + std::string(1, issue_digit) + " \xFE" +
                         std::string(31, ' ') + "\xB3";
    std::string bottom = "\xC0" + std::string(76, '\xC4') + "\xD9";
    return top + "\r\n" + middle + "\r\n" + bottom + "\r\n\r\n";
}

std::string build_lzhuf_issue(const OldIssueImage& image)
{
    std::string stream = lzhuf_encode(image.text);
    std::string file = lzhuf_banner(image.issue_digit);
    int32_t media_base = image.reduced ? 0 : static_cast<int32_t>(issue::body_offset + stream.size());
    put_int32(file, image.media_base.value_or(media_base));
    put_stored_screen(file, image.title_screen);
    put_stored_screen(file, image.exit_screen);
    file += stream;
    if (!image.reduced)
        file += image.media;
    return file;
}

} // namespace pelda::tools
