#pragma once
// The issue container: one issue file of the magazine, its header, its two
// stored text screens, the unpacked article text, the article index and the
// rule by which articles find their media.
//
// File layout (integers 32-bit little-endian, signed):
//   0     242   banner block (text)
//   242   4     media base: file offset of the media area, 0 = no media
//   246   4000  title screen, stored form
//   4246  4000  exit screen, stored form
//   8246  4     text length (current format)
//   8250  ...   the article text as one gzip stream (current format),
//               or from 8246 the packed stream of the old format
//   media base .. end: the media area

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelda::issue {

constexpr int banner_size = 242;
constexpr int media_base_offset = 242;
constexpr int screen_size = 4000;
constexpr int title_screen_offset = 246;
constexpr int exit_screen_offset = 4246;
constexpr int32_t body_offset = 8246;
constexpr int text_length_bytes = 4;           // the current format's field at body_offset
// "Pelda #NN" in the banner: the current format's two digits stand at 122
// and 123, the old format's one digit at 123.
constexpr size_t issue_number_offset = 122;
constexpr size_t old_issue_digit_offset = 123;
constexpr int line_capacity = 256;

// The two screens are stored as (screen_key - byte) mod 256; the map is its
// own inverse, so storing and restoring are the same operation.
constexpr uint8_t screen_key = 0xB5;
constexpr uint8_t transform_screen_byte(uint8_t b)
{
    return static_cast<uint8_t>(screen_key - b);
}

enum class IssueKind : uint8_t { PlainText = 0, Deflated = 1, Lzhuf = 2 };

struct IssueText {
    std::string bytes;   // Kamenicky; lines end in LF, a CR before it is dropped
    size_t cursor = 0;   // read position
    bool at_end = false; // set by the last read that found the cursor at the end
};

struct TitleBox {
    int first_row = 0, last_row = 24;
    int first_column = 0, last_column = 79;
};

struct ArticleEntry {
    std::string name; // the whole name line, leading '$' included
    size_t position;  // text position of the line after it
};

struct ArticleIndex {
    std::vector<ArticleEntry> entries;
};

struct IssueState {
    std::string file_name;
    IssueKind kind = IssueKind::PlainText;
    int32_t media_base = 0;
    std::string issue_number; // two digits (current format) or one (old format)
    std::array<uint8_t, screen_size> title_screen{}; // restored by measure_title_screen
    TitleBox title_box;
    std::array<uint8_t, screen_size> exit_screen{}; // kept in its stored form
    IssueText text;
    ArticleIndex index;
};

extern IssueState state;

// The folder's reset, for tests: program::reset(), then no issue loaded.
void reset();

// The current format's banner block carrying this issue number (two
// characters; missing ones are '0').
std::string current_banner(const std::string& issue_number);

// Reads the header blocks and tells the format by its magic. A file that
// cannot be opened ends the program with message #01.
IssueKind detect_issue(const char* file_name);

// Restores the title screen from its stored form and finds the box of its
// non-empty cells.
void measure_title_screen();

// Loads the gzip body of a current-format file and its media base.
int load_deflated_body(const char* file_name, int32_t body_offset);

// After an old-format body was unpacked (and the file rewritten, or not):
// from now on the issue counts as one of the current format.
void adopt_current_format();

// Takes a file without the banner whole as article text (media base 0).
void load_plain_file(const char* file_name);

// An issue whose text is already in memory: no file, plain text (media base
// 0), the text given, its article index built.
void load_text(std::string text);

// Reads the next line of the text at the cursor into `buffer` (capacity
// bytes, NUL included). False when the cursor was already at the end.
bool read_text_line(char* buffer, int capacity);

void build_article_index();

// Moves the read position of the text: the next read_text_line starts there.
void seek_text(size_t position);

// Moves the read position to the first line after the first index entry
// named exactly `name`; false (nothing moved) when there is none.
bool seek_article(std::string_view name);

// The text position after the first index entry named exactly `name`.
std::optional<size_t> find_article(std::string_view name);

bool issue_file_exists(const char* name);

// Where a picture or animation reference points: a disk file of that name
// when one opens, otherwise the issue file at media base + the number.
struct MediaLocation {
    std::string file_name;
    int64_t offset = 0;
    bool in_issue_file = false;
};
MediaLocation resolve_media_reference(const char* reference);

// Reads a decimal number as the C run-time's atol does: leading blanks, a
// sign, digits up to the first non-digit; no digits read as 0. Values beyond
// 32 bits are clamped rather than overflowing.
int32_t parse_decimal(const char* text);

// The byte length of the issue file, or -1.
int64_t issue_file_length();

} // namespace pelda::issue
