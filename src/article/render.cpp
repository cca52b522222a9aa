// render_article: one article of the issue text into the cell buffer and the
// link table, or the medium its first line names.

#include "article/article.h"
#include "article/internal.h"

#include "issue/issue.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelda::article {

namespace {

constexpr uint8_t default_foreground = 7;
// A column past the row's end only counts characters that are not drawn;
// holding it here keeps an endless chain of continued lines from overflowing.
constexpr int column_limit = 1 << 30;
constexpr int drawn_article = 1;

// Rendering runs on every article shown, so plain text moves in blocks of
// this many bytes. The line buffer has this much room past its last byte
// for the blocks read beyond a line's end.
constexpr size_t block = 16;
constexpr size_t line_buffer_size = issue::line_capacity + block;

struct Renderer {
    int line = 0;   // 0 is the undrawn first line; line j is drawn on row j - 1
    int column = 0; // the next cell of the row; may run past 79, where nothing is drawn
    uint8_t foreground = default_foreground;
    uint8_t background = 0;
    uint8_t attribute = default_attribute;
    uint8_t saved_background = 0; // the background outside the button being read
    bool in_link = false;
    bool row_open = false; // the last line ended in '$', so its row goes on
    LinkRecord link{};     // the button being read
    int capacity_rows = state.cell_buffer.capacity_rows(); // kept here: asked once per row
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_end_line(const char* line)
{
    return line[0] == '$' && std::memcmp(line, "$END", 5) == 0;
}

bool starts_medium(const char* line, const char* keyword)
{
    return std::strcmp(line, keyword) == 0;
}

// Plain text moves in blocks of 16 bytes: found with one comparison per
// block and written as 16 cells at once.
#if defined(__SSE2__)
// Length of the plain text at `p`: up to the first '~', '|' or the line's NUL.
size_t plain_length(const char* p)
{
    const __m128i tilde = _mm_set1_epi8('~');
    const __m128i pipe = _mm_set1_epi8('|');
    const __m128i zero = _mm_setzero_si128();
    for (size_t i = 0;; i += block) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i codes = _mm_or_si128(_mm_cmpeq_epi8(bytes, tilde), _mm_cmpeq_epi8(bytes, pipe));
        const int found = _mm_movemask_epi8(_mm_or_si128(codes, _mm_cmpeq_epi8(bytes, zero)));
        if (found != 0)
            return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(found)));
    }
}

// Sixteen cells of text in one attribute.
void put_block(Cell* out, const char* text, uint8_t attribute)
{
    const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    // Spread from a register: _mm_set1_epi8 of a variable goes through
    // memory in a way that stalls every block.
    const auto four = static_cast<int>(attribute * 0x01010101u);
    const __m128i attributes = _mm_shuffle_epi32(_mm_cvtsi32_si128(four), 0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(characters, attributes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(characters, attributes));
}
#else
size_t plain_length(const char* p)
{
    return std::strcspn(p, "~|");
}

void put_block(Cell* out, const char* text, uint8_t attribute)
{
    for (size_t i = 0; i < block; ++i)
        out[i] = Cell{static_cast<uint8_t>(text[i]), attribute};
}
#endif

// Draws a run of plain text. Whole blocks go out while they fit the row;
// cells a block writes past the run are written again by the next run or by
// the padding of the row, which always follow. Inlined: it runs a few times
// on every line of every article shown.
[[gnu::always_inline]] inline void put_run(Renderer& r, Cell* row, const char* text, size_t count)
{
    if (row != nullptr && r.column < row_cells) {
        const auto column = static_cast<size_t>(r.column);
        const size_t visible = std::min(count, row_cells - column);
        size_t i = 0;
        for (; i < visible && column + i + block <= row_cells; i += block)
            put_block(row + column + i, text + i, r.attribute);
        for (; i < visible; ++i)
            row[column + i] = Cell{static_cast<uint8_t>(text[i]), r.attribute};
    }
    const size_t column = static_cast<size_t>(r.column) + count;
    r.column = static_cast<int>(std::min(column, static_cast<size_t>(column_limit)));
}

// "|DC" sets the foreground, "||D" the background. False when the pipe at
// `p` starts neither (it is then a literal pipe). A code cut short by the end
// of the line is not a code: its characters are drawn.
bool apply_colour_code(Renderer& r, const char* p)
{
    if (p[1] == '|' && is_digit(p[2])) {
        r.background = static_cast<uint8_t>(p[2] - '0');
    } else if (is_digit(p[1]) && p[2] != '\0') {
        const int tens = p[1] - '0';
        const int units = static_cast<uint8_t>(p[2]) - '0';
        r.foreground = static_cast<uint8_t>(10 * tens + units); // modulo 256, whatever C is
    } else {
        return false;
    }
    r.attribute = make_attribute(r.foreground, r.background);
    return true;
}

void start_link(Renderer& r)
{
    r.saved_background = r.background;
    r.background = link_background;
    r.attribute = make_attribute(r.foreground, link_background);
    r.link.row = r.line - 1;
    r.link.first_column = r.column;
    r.in_link = true;
}

// The tilde at line[k] closes a button; "[target]" must follow. Returns the
// index after the ']', or 0 for a malformed button.
size_t end_link(Renderer& r, const char* line, size_t k)
{
    if (line[k + 1] != '[')
        return 0;
    const char* target = line + k + 2;
    const char* close = std::strchr(target, ']');
    if (close == nullptr)
        return 0;
    const size_t length = std::min(static_cast<size_t>(close - target), target_size - 1);
    std::memcpy(r.link.target, target, length);
    r.link.target[length] = '\0';
    r.link.last_column = r.column - 1;
    // The first line is never drawn, so a button there has nothing to click.
    if (r.line > 0)
        state.link_table.records.push_back(r.link);
    r.in_link = false;
    r.background = r.saved_background;
    r.attribute = make_attribute(r.foreground, r.background);
    return static_cast<size_t>(close - line) + 1;
}

// Reads the inline codes of one line and draws its characters on the row of
// the line (none for the first line).
int walk_line(Renderer& r, const char* line)
{
    Cell* row = r.line > 0 ? state.cell_buffer.row(r.line - 1) : nullptr;
    bool plain_at_end = false; // the line's last character was drawn as text
    size_t k = 0;
    for (;;) {
        const size_t plain = plain_length(line + k);
        if (plain > 0) {
            put_run(r, row, line + k, plain);
            k += plain;
            plain_at_end = true;
        }
        const char c = line[k];
        if (c == '\0')
            break;
        plain_at_end = false;
        if (c == '~' && line[k + 1] != '~') {
            if (!r.in_link) {
                start_link(r);
                ++k;
            } else if ((k = end_link(r, line, k)) == 0) {
                return render_bad_button;
            }
        } else if (c == '|' && apply_colour_code(r, line + k)) {
            k += 3;
        } else {
            put_run(r, row, line + k, 1);
            k += c == '~' ? 2 : 1; // "~~" draws one tilde
            plain_at_end = line[k] == '\0';
        }
    }
    // A final '$' joins the next line to this row and is not shown. Only
    // later lines continue: the first line is a title, not a row.
    const bool final_dollar = k > 0 && line[k - 1] == '$';
    r.row_open = row != nullptr && final_dollar;
    if (final_dollar && plain_at_end)
        --r.column;
    return 0;
}

// Pads the row with spaces in the attribute in force and moves to the next.
int finish_row(Renderer& r)
{
    if (r.line > 0 && r.column < row_cells) {
        static constexpr char spaces[block + 1] = "                ";
        Cell* row = state.cell_buffer.row(r.line - 1);
        auto column = static_cast<size_t>(r.column);
        for (; column + block <= row_cells; column += block)
            put_block(row + column, spaces, r.attribute);
        for (; column < row_cells; ++column)
            row[column] = Cell{' ', r.attribute};
    }
    ++r.line;
    r.column = 0;
    r.row_open = false;
    if (r.line - 1 >= r.capacity_rows) {
        grow_cell_buffer();
        r.capacity_rows = state.cell_buffer.capacity_rows();
    }
    return r.in_link ? render_bad_button : 0;
}

int read_media_reference(std::string& into)
{
    if (issue::state.kind != issue::IssueKind::PlainText && issue::state.media_base == 0) {
        state.media_missing = true;
        return render_medium;
    }
    char line[issue::line_capacity];
    issue::read_text_line(line, sizeof line);
    assign_cut(into, line);
    return render_medium;
}

// The first line decides what the article is: a medium, an attachment, or
// a drawn article whose title it may carry.
int read_first_line(const char* line)
{
    MediaRequest& m = state.media_request;
    if (starts_medium(line, "$PIC"))
        return read_media_reference(m.gif);
    if (starts_medium(line, "$PNG"))
        return read_media_reference(m.png);
    if (starts_medium(line, "$JPG"))
        return read_media_reference(m.jpeg);
    if (starts_medium(line, "$FLI"))
        return read_media_reference(m.fli);
    if (starts_medium(line, "$EXPORT"))
        return export_text_attachment();
    if (starts_medium(line, "$EXPBIN"))
        return export_binary_attachment();
    assign_cut(state.article_title, line[0] == '#' ? line + 1 : "");
    state.link_table.records.clear();
    state.link_table.last_index = -1;
    return drawn_article;
}

// "$END". A row left open by a final '$' is finished rather than lost, and
// an article without rows, even one whose first line is "$END", shows one
// empty row: 0 would read as a medium, and -1 means nothing at all.
int end_article(Renderer& r)
{
    if (r.line == 0)
        finish_row(r);
    if (r.row_open || r.line == 1) {
        if (int rc = finish_row(r); rc != 0)
            return rc;
    }
    const int rows = r.line - 1;
    if (rows > max_article_rows)
        return render_without_end;
    state.link_table.last_index = static_cast<int>(state.link_table.records.size()) - 1;
    return rows;
}

// The lines of the article from its first line on.
int render_lines(Renderer& r)
{
    char line[line_buffer_size] = {};
    for (;;) {
        // At the end of the text the line reads as empty and ends the article after it is drawn.
        const bool text_ended = !issue::read_text_line(line, issue::line_capacity);
        if (r.line == 0) {
            if (int kind = read_first_line(line); kind != drawn_article)
                return kind;
        }
        state.bad_button_row = r.line - 1;
        if (is_end_line(line))
            return end_article(r);
        if (int rc = walk_line(r, line); rc != 0)
            return rc;
        if (!r.row_open) {
            if (int rc = finish_row(r); rc != 0)
                return rc;
        }
        if (text_ended || r.line - 1 > max_article_rows)
            return render_without_end;
    }
}

void clear_media_request()
{
    MediaRequest& m = state.media_request;
    for (std::string* name : {&m.gif, &m.png, &m.jpeg, &m.fli, &m.attachment})
        name->clear();
}

} // namespace

void assign_cut(std::string& into, const char* line)
{
    into.assign(line, strnlen(line, name_length_max));
}

int render_article(std::string_view name)
{
    clear_media_request();
    if (!issue::seek_article(name))
        return render_not_found;
    state.media_missing = false;

    Renderer r;
    const int result = render_lines(r);
    // Every row before the article's end has been written whole, so only the
    // rows after it are cleared: the buffer then reads as if it had been
    // cleared first, at half the memory traffic.
    if (r.line > 0)
        clear_rows_from(std::max(r.line - 1, 0));
    return result;
}

} // namespace pelda::article
