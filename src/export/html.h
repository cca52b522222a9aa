#pragma once
// The HTML converter: an article written as an HTML page (ISO-8859-2) in the
// current directory. Rows marked as picture rows become GIF pictures drawn
// with the text font and palette; the other rows become preformatted text
// with colours, links and web links; pictures the article links to are
// copied out of the issue beside the page.
//
// File names are written in lower case, exactly as the links that point to
// them, so that they resolve on case-sensitive file systems: the article
// $BEGIN gives begin.html and its picture rows begin0.gif, begin1.gif...

#include "article/article.h"
#include "export/gif_writer.h"
#include "platform/output_files.h"

#include <array>
#include <set>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelda::exporter {

// --- Tables -----------------------------------------------------------------

constexpr int text_colour_count = 16;

// The text colours as 6-bit DAC values, for the picture rows.
extern const std::array<PaletteEntry, text_colour_count> text_palette;

// The page's colour ("A80000") for a colour code; codes above 15 give the
// colour the screen shows for them (the low four bits).
const char* html_colour(int code);

// A Kamenicky byte as the page writes it in ISO-8859-2 (box drawing and
// blocks become plain ASCII look-alikes); bytes outside the table pass.
uint8_t html_character(uint8_t kamenicky);

// --- File names ---------------------------------------------------------------

// The page of an article or link target (without its '$'): the first eight
// characters in lower case and ".html", reduced to its last path component.
// Empty when nothing usable is left.
std::string page_file_name(std::string_view name);

// The picture of run `run` of an article's marked rows (name without '$'):
// the first six characters, the run number and ".gif", in lower case.
std::string run_picture_name(std::string_view name, int run);

// --- Conversion ---------------------------------------------------------------

// What the reader keeps of the article on screen: one mark per line (1 = a
// picture row), and the lines as rendered, 80 cells each, before marking
// changed their attributes. Lines past the end of either count as unmarked
// and blank.
struct ArticleRows {
    std::span<const uint8_t> marked_rows;
    std::span<const article::Cell> pristine_cells;
    int article_length = 0; // the rendered rows plus the blank row after them
};

// The moments at which the reader puts the panel on the screen.
enum class ConversionStep {
    started,    // line 1 of the panel buffer holds the notice: draw_panel, set_panel(2)
    file_named, // the file being written is shown on it: draw_panel
    finished,   // back to the panel the user chose
};
using ConversionHook = void (*)(ConversionStep);

struct HtmlState {
    ConversionHook progress = nullptr; // the batch mode leaves it empty
    // -htmlall knows every article that gets a page before it writes one
    // ('$' included); buttons to any other article are left without a link.
    bool pages_known = false;
    std::set<std::string> pages;
};

extern HtmlState html_state;
void reset_html();

// The reader shows the conversion's progress through this hook.
void set_conversion_hook(ConversionHook progress);

// The rows the automatic marking picks: every text row (not the blank last
// line) that holds a character below 0x20 or above 0xA9.
std::vector<uint8_t> automatic_marks(std::span<const article::Cell> cells, int article_length);

// Writes the picture-row GIFs and the page of an article ('$' included).
// The result names the page, or says why it was not written. A picture-row
// GIF whose name holds another file goes under a free name, and the page
// refers to that.
platform::OutputResult convert_article(const std::string& article_name, const ArticleRows& rows);

// Writes the page of an article ('$' included) to `page_name`, never over a
// file this run did not write for the same article. Run k of marked rows
// refers to run_pictures[k], or to run_picture_name when the list is
// shorter. Not written when the article is not in the index.
platform::OutputResult write_page(const std::string& page_name, const std::string& article_name,
                                  const ArticleRows& rows, std::span<const std::string> run_pictures = {});

// The page of a picture or animation article ('$' included; its keyword
// "$PIC", "$PNG", "$JPG" or "$FLI"): the picture copied out of the issue as
// the export copies it, an animation as a looping animated GIF.
platform::OutputResult write_medium_page(const std::string& page_name, const std::string& article_name,
                                         const std::string& keyword);

// The page of an attachment article ("$EXPORT" or "$EXPBIN"): the file
// written beside the page, never over another file, and a link to it.
platform::OutputResult write_attachment_page(const std::string& page_name, const std::string& article_name,
                                             const std::string& keyword);

// -htmlall: a page for every article of the index: text articles rendered,
// marked automatically and converted, pictures, animations and attachments
// on pages of their own; one line per page on the console. Buttons lead
// only to pages that are written. The media scan must have run.
void convert_all_articles();

} // namespace pelda::exporter
