#pragma once
// The article engine: an article of the issue text rendered into the cell
// buffer the screen drivers show, and the table of the buttons (links) it
// holds.
//
// Markup, read line by line after the article's name line up to "$END":
//   first line     never drawn; "#Title" gives the title, and its colour
//                  codes stay in force. "$PIC", "$PNG", "$JPG", "$FLI",
//                  "$EXPORT" or "$EXPBIN" make it a medium or an attachment.
//   "~~"           a literal tilde
//   "~text~[tgt]"  a button drawn on background 5, leading to "$tgt"
//                  ("|N" goes back N entries in the history)
//   "|DC"          foreground 10 x D + (C - '0'), mod 256 (articles use 00..15)
//   "||D"          background D
//   a final '$'    the next line continues the same row

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelda::article {

// One cell of the text screen: a Kamenicky character and a VGA attribute
// (foreground in the low nibble, background in the high nibble).
struct Cell {
    uint8_t character;
    uint8_t attribute;
};
static_assert(sizeof(Cell) == 2, "a row must be 160 bytes, as text memory is");

constexpr int row_cells = 80;
constexpr int row_bytes = row_cells * static_cast<int>(sizeof(Cell));
constexpr int initial_rows = 2000;
constexpr int growth_rows = 200;
constexpr int max_article_rows = 60000;

constexpr uint8_t default_attribute = 0x07; // light grey on black
constexpr uint8_t link_background = 5;      // the pulsing button colour
constexpr uint8_t selected_background = 3;

constexpr uint8_t make_attribute(uint8_t foreground, uint8_t background)
{
    return static_cast<uint8_t>(foreground + 16 * background);
}

// Rows of 80 cells, row 0 first; grown by 200 zero rows while rendering and
// never shrunk. Rows after an article's last row hold zero cells.
struct CellBuffer {
    std::vector<Cell> cells;

    int capacity_rows() const { return static_cast<int>(cells.size() / row_cells); }
    Cell* row(int r) { return cells.data() + static_cast<size_t>(r) * row_cells; }
    const Cell* row(int r) const { return cells.data() + static_cast<size_t>(r) * row_cells; }
    // The buffer as text memory lays it out: 160 bytes a row.
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(cells.data()); }
};

// What a media article names. Each name is cut to 127 characters, the room
// the 128-byte names of the file format leave.
constexpr size_t name_length_max = 127;
struct MediaRequest {
    std::string gif, png, jpeg, fli; // references (a disk file or an offset from the media base)
    std::string attachment;          // the attachment name as the article wrote it
};

constexpr size_t target_size = 80; // NUL included

struct LinkRecord {
    int32_t row;
    int32_t first_column;
    int32_t last_column; // first_column - 1 for a button without text
    char target[target_size];
};

struct LinkTable {
    std::vector<LinkRecord> records; // in the order the buttons appear; grows past 40
    int last_index = -1;             // -1: the article has no buttons
};

using RedrawHook = void (*)();

struct ArticleState {
    CellBuffer cell_buffer;
    MediaRequest media_request;
    std::string article_title; // at most 127 characters
    bool media_missing = false; // a medium was asked of an issue without media
    int bad_button_row = 0;     // the row reported with result -4
    LinkTable link_table;
    int selected_link = -1;
    RedrawHook redraw = nullptr; // installed by the screen driver
};

extern ArticleState state;

// The folder's reset, for tests: issue::reset(), then no cell buffer, links
// or hooks.
void reset();

// The 2000 rows taken at start-up. False when the memory is not there.
bool allocate_cell_buffer();

// The results of render_article besides a row count n > 0.
enum RenderResult : int {
    render_medium = 0,           // MediaRequest names it, an attachment was handled, or media_missing
    render_not_found = -2,       // Chyba #02
    render_without_end = -3,     // Chyba #03 (also: more than 60000 rows)
    render_bad_button = -4,      // Chyba #04 with bad_button_row
    render_export_failed = -5,   // Chyba #05 with the attachment name
    render_expbin_failed = -6,   // Chyba #06 with the attachment name
};

// Renders the article of that name ('$' included) into the cell buffer and
// the link table; see RenderResult. An article with no rows comes out as one
// empty row, so a drawn article never returns 0.
int render_article(std::string_view name);

// --- The link table --------------------------------------------------------

// The screen driver redraws the view after buttons change colour.
void set_redraw_hook(RedrawHook hook);

// Colours the buttons so that link n (or none, for -1) is the selected one,
// redraws and selects it. With no buttons nothing at all changes.
void highlight_link(int n);

// The lowest link covering that cell, or -1.
int link_at(int row, int column);

// Selects the first (direction > 0) or last button strictly inside the view
// top < row < bottom, or none.
void pick_link_in_view(int top, int bottom, int direction);

// Keeps the selection while its row is within top..bottom (both included),
// otherwise picks one in the view.
void keep_selection_in_view(int top, int bottom, int direction);

// The selection the keys for the previous and the next button produce; the
// caller highlights it and scrolls to it.
int previous_link(int top);
int next_link(int bottom);

bool is_back_target(const char* target);
// N of a back target "|N", as 0..255.
int back_count(const char* target);
// The article a target leads to: "$" and the target.
std::string target_article(const char* target);

} // namespace pelda::article
