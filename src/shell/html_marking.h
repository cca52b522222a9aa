#pragma once
// The reader as the HTML converter (-html): picture rows marked by hand or
// automatically, and the article on screen converted to a page.

#include "article/article.h"

#include <cstdint>
#include <vector>

namespace pelda::shell {

struct HtmlMarks {
    std::vector<uint8_t> marked_rows;             // one per line of the article; 1 = picture row
    std::vector<article::Cell> pristine_cells;    // the lines as rendered, before marking
};

extern HtmlMarks html_marks;
void reset_html_marks();

// Made afresh for every drawn article: nothing marked, the cells as rendered.
void take_pristine_article(int article_length);

// The converter's progress shown in the reader's bottom panel.
void connect_html_progress();

// Pass steps (only with -html).
void unmark_on_request();   // middle button, or Ctrl with the left button
void mark_clicked_line();   // the left button where no button was followed
void convert_or_mark_all(); // Space converts the article, Alt marks it automatically

} // namespace pelda::shell
