#include "issue/issue.h"

#include "platform/bytes.h"
#include "platform/console.h"
#include "platform/files.h"
#include "program/messages.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <utility>
#include <zlib.h>

namespace pelda::issue {

IssueState state;

namespace {

using platform::Chyba;

constexpr const char* deflated_magic = "[ Pelda #";
constexpr int deflated_magic_offset = 113;
constexpr const char* lzhuf_magic = "\xFE Pelda #";
constexpr int lzhuf_magic_offset = 114;
constexpr int gzip_buffer_bytes = 128 * 1024;

// Reads up to `size` bytes; a short file leaves the rest as it was (zero).
void read_block(std::FILE* f, uint8_t* into, size_t size)
{
    size_t got = std::fread(into, 1, size, f);
    (void)got;
}

// Position of the first occurrence of `magic` in the banner read as text
// (up to its first NUL), or -1.
int find_in_banner(const std::array<uint8_t, banner_size + 1>& banner, const char* magic)
{
    const char* text = reinterpret_cast<const char*>(banner.data());
    const char* hit = std::strstr(text, magic);
    return hit == nullptr ? -1 : static_cast<int>(hit - text);
}

bool read_int32_at(std::FILE* f, long offset, int32_t& value)
{
    uint8_t bytes[4];
    if (std::fseek(f, offset, SEEK_SET) != 0 || std::fread(bytes, 1, 4, f) != 4)
        return false;
    value = static_cast<int32_t>(platform::load_le32(bytes));
    return true;
}

} // namespace

std::string current_banner(const std::string& issue_number)
{
    std::string top = "\xDA" + std::string(76, '\xC4') + "\xBF";
    std::string middle = "\xB3" + std::string(30, ' ') + "-=[ Pelda #00 ]=-" + std::string(29, ' ') + "\xB3";
    std::string bottom = "\xC0" + std::string(76, '\xC4') + "\xD9";
    std::string banner = top + "\r\n" + middle + "\r\n" + bottom + "\r\n\r\n";
    for (size_t i = 0; i < 2 && i < issue_number.size(); ++i)
        banner[issue_number_offset + i] = issue_number[i];
    return banner;
}

IssueKind detect_issue(const char* file_name)
{
    platform::FileHandle file = platform::open_file(file_name, "rb");
    if (!file)
        platform::fail(Chyba::FileNotFound, file_name);

    std::array<uint8_t, banner_size + 1> banner{}; // one more for the NUL of the text search
    uint8_t media_base[4] = {};
    read_block(file.get(), banner.data(), banner_size);
    read_block(file.get(), media_base, sizeof media_base);
    state.title_screen.fill(0);
    state.exit_screen.fill(0);
    read_block(file.get(), state.title_screen.data(), screen_size);
    read_block(file.get(), state.exit_screen.data(), screen_size);
    file.reset();

    state.file_name = file_name;
    if (find_in_banner(banner, deflated_magic) == deflated_magic_offset) {
        state.issue_number.assign({static_cast<char>(banner[issue_number_offset]),
                                   static_cast<char>(banner[issue_number_offset + 1])});
        state.kind = IssueKind::Deflated;
    } else if (find_in_banner(banner, lzhuf_magic) == lzhuf_magic_offset) {
        state.issue_number.assign(1, static_cast<char>(banner[old_issue_digit_offset]));
        state.kind = IssueKind::Lzhuf;
    } else {
        state.kind = IssueKind::PlainText;
    }
    return state.kind;
}

void measure_title_screen()
{
    for (uint8_t& b : state.title_screen)
        b = transform_screen_byte(b);

    TitleBox box{25, -1, 80, -1};
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            if (state.title_screen[static_cast<size_t>((row * 80 + column) * 2)] == 0)
                continue;
            box.first_row = std::min(box.first_row, row);
            box.last_row = std::max(box.last_row, row);
            box.first_column = std::min(box.first_column, column);
            box.last_column = std::max(box.last_column, column);
        }
    }
    state.title_box = box.last_row < 0 ? TitleBox{} : box;
}

int load_deflated_body(const char* file_name, int32_t body)
{
    int32_t media_base = 0;
    int32_t declared = 0;
    if (platform::FileHandle file = platform::open_file(file_name, "rb")) {
        // A file shorter than its header reads as media base 0 and an empty text.
        if (!read_int32_at(file.get(), media_base_offset, media_base))
            media_base = 0;
        if (!read_int32_at(file.get(), body, declared))
            declared = 0;
    } else {
        platform::fail(Chyba::FileNotFound, file_name);
    }
    state.media_base = media_base;

    platform::console_print(" \x10 Nahravam [%ldkB]\n", static_cast<long>(declared) / 1024);
    if (declared < 0)
        platform::fail(Chyba::OutOfMemory);

    // zlib reads through a descriptor of its own, positioned where the
    // stream begins (after the text length field).
    platform::Descriptor fd(open(file_name, O_RDONLY | O_CLOEXEC));
    if (!fd)
        platform::fail(Chyba::FileNotFound, file_name);
    std::string& text = state.text.bytes;
    text.clear();
    if (lseek(fd.get(), static_cast<off_t>(body) + text_length_bytes, SEEK_SET) < 0)
        return 0;
    gzFile gz = gzdopen(fd.get(), "rb");
    if (gz == nullptr)
        return 0;
    fd.release(); // gzclose closes it
    gzbuffer(gz, gzip_buffer_bytes);
    // The text grows with what the stream really holds, so a header that
    // promises more than the stream gives leaves no undefined bytes behind.
    auto wanted = static_cast<size_t>(declared);
    try {
        text.reserve(std::min<size_t>(wanted, size_t{64} << 20));
        constexpr size_t chunk = 1 << 20;
        while (text.size() < wanted) {
            size_t old = text.size();
            size_t step = std::min(chunk, wanted - old);
            text.resize(old + step);
            int got = gzread(gz, text.data() + old, static_cast<unsigned>(step));
            if (got <= 0) {
                text.resize(old);
                break;
            }
            text.resize(old + static_cast<size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        gzclose(gz);
        platform::fail(Chyba::OutOfMemory);
    }
    gzclose(gz);
    seek_text(0);
    return 0;
}

void load_plain_file(const char* file_name)
{
    platform::FileHandle file = platform::open_file(file_name, "rb");
    if (!file)
        platform::fail(Chyba::FileNotFound, file_name);
    int64_t size = platform::file_length(file_name);
    std::string& text = state.text.bytes;
    try {
        text.assign(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    } catch (const std::bad_alloc&) {
        file.reset();
        platform::fail(Chyba::OutOfMemory);
    }
    platform::console_print(" \x10 Nahravam [%dkB]\n", static_cast<int>(size / 1024));
    size_t got = std::fread(text.data(), 1, text.size(), file.get());
    text.resize(got);
    file.reset();
    state.media_base = 0;
    seek_text(0);
}

namespace {

// The bytes a read of `capacity` can take from the cursor on, and the LF
// among them that ends the line (null when the line goes on past them).
struct LineReach {
    const char* start;
    size_t window;
    const char* lf;
};

LineReach line_reach(const IssueText& t, int capacity)
{
    const char* start = t.bytes.data() + t.cursor;
    const size_t window = std::min(t.bytes.size() - t.cursor, static_cast<size_t>(std::max(capacity - 1, 0)));
    return {start, window, static_cast<const char*>(std::memchr(start, '\n', window))};
}

} // namespace

bool read_text_line(char* buffer, int capacity)
{
    IssueText& t = state.text;
    const char* bytes = t.bytes.data();
    const size_t length = t.bytes.size();

    // Most lines hold no CR and no NUL: find the line end and copy in one go.
    if (t.cursor < length && capacity > 1) {
        const auto [start, window, lf] = line_reach(t, capacity);
        size_t span = lf != nullptr ? static_cast<size_t>(lf - start) : window;
        if (std::memchr(start, '\r', span) == nullptr && std::memchr(start, '\0', span) == nullptr) {
            std::memcpy(buffer, start, span);
            buffer[span] = '\0';
            t.cursor += span + (lf != nullptr ? 1 : 0);
            // A last line without LF that fits the buffer ran into the end of the text.
            t.at_end = lf == nullptr && window < static_cast<size_t>(capacity - 1);
            return true;
        }
    }

    int stored = 0;
    while (stored < capacity - 1) {
        if (t.cursor >= length) {
            t.at_end = true;
            break;
        }
        t.at_end = false;
        char c = bytes[t.cursor++];
        if (c == '\r') {
            // The byte after a CR is taken whatever it is; a CR at the very end ends the text.
            if (t.cursor >= length) {
                t.at_end = true;
                break;
            }
            c = bytes[t.cursor++];
        }
        if (c == '\n')
            break;
        buffer[stored++] = c == '\0' ? ' ' : c;
    }
    buffer[stored] = '\0';
    return !(t.at_end && stored == 0);
}

void build_article_index()
{
    static constexpr const char* keywords[] = {"$END", "$PIC", "$PNG", "$JPG", "$FLI", "$EXPORT", "$EXPBIN"};
    ArticleIndex& index = state.index;
    index.entries.clear();
    seek_text(0);
    char line[line_capacity];
    const IssueText& text = state.text;
    try {
        while (true) {
            // A line that ends within the buffer's reach ends at its LF
            // whatever CR or NUL it holds; unless it starts with '$' (or a
            // CR, which passes on the byte after it) it names no article,
            // and is stepped over without being copied.
            const auto [start, window, lf] = line_reach(text, line_capacity);
            if (lf != nullptr && start[0] != '$' && start[0] != '\r') {
                seek_text(text.cursor + static_cast<size_t>(lf - start) + 1);
                continue;
            }
            if (!read_text_line(line, line_capacity))
                break;
            if (line[0] != '$')
                continue;
            bool keyword = false;
            for (const char* k : keywords)
                keyword = keyword || std::strcmp(line, k) == 0;
            if (!keyword)
                index.entries.push_back({line, state.text.cursor});
        }
    } catch (const std::bad_alloc&) {
        platform::fail(Chyba::OutOfMemory);
    }
}

std::optional<size_t> find_article(std::string_view name)
{
    for (const ArticleEntry& e : state.index.entries)
        if (e.name == name)
            return e.position;
    return std::nullopt;
}

void adopt_current_format()
{
    state.kind = IssueKind::Deflated;
}

void seek_text(size_t position)
{
    state.text.cursor = position;
    state.text.at_end = false;
}

bool seek_article(std::string_view name)
{
    const auto position = find_article(name);
    if (!position)
        return false;
    seek_text(*position);
    return true;
}

bool issue_file_exists(const char* name)
{
    return platform::regular_file_exists(name);
}

MediaLocation resolve_media_reference(const char* reference)
{
    // A reference that opens as a file is that file; any other is a number.
    if (platform::open_file(reference, "rb"))
        return {reference, 0};
    return {state.file_name, static_cast<int64_t>(state.media_base) + parse_decimal(reference), true};
}

int32_t parse_decimal(const char* text)
{
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        value = value * 10 + (*p++ - '0');
        if (value > int64_t{INT32_MAX} + 1)
            value = int64_t{INT32_MAX} + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int64_t issue_file_length()
{
    return platform::file_length(state.file_name.c_str());
}

void load_text(std::string text)
{
    state = IssueState{};
    state.text.bytes = std::move(text);
    build_article_index();
}

} // namespace pelda::issue
