// -htmlall: the whole issue carried to the web in one run, every article
// marked automatically as the reader's Alt would mark it.

#include "export/html.h"
#include "issue/issue.h"
#include "platform/console.h"
#include "program/messages.h"
#include "platform/output_files.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace pelda::exporter {

namespace {

// The keyword line that makes an article a medium or an attachment, or
// empty for a text article. Rendering an attachment would write it to disk,
// so they are told apart before rendering.
std::string keyword_of(const std::string& name)
{
    static constexpr const char* keywords[] = {"$PIC", "$PNG", "$JPG", "$FLI", "$EXPORT", "$EXPBIN"};
    if (!issue::seek_article(name))
        return {};
    char line[issue::line_capacity];
    if (!issue::read_text_line(line, issue::line_capacity))
        return {};
    for (const char* keyword : keywords)
        if (std::strcmp(line, keyword) == 0)
            return keyword;
    return {};
}

bool is_attachment(const std::string& keyword)
{
    return keyword == "$EXPORT" || keyword == "$EXPBIN";
}

void report_page(const std::string& name, const platform::OutputResult& page)
{
    if (page.ok())
        platform::console_print(" %s -> %s\n", name.c_str(), page.name.c_str());
    else if (page.status == platform::OutputStatus::Failed)
        platform::console_print(" \x10 Nelze zapsat stranku clanku %s\n", name.c_str());
}

// The message the reader would end with, here printed and passed over so
// that the other articles are still converted.
void report_render_failure(const std::string& name, int result)
{
    using platform::Chyba;
    switch (result) {
    case article::render_not_found: platform::print_chyba(Chyba::ArticleNotFound, name.c_str()); break;
    case article::render_without_end: platform::print_chyba(Chyba::ArticleWithoutEnd, name.c_str()); break;
    case article::render_bad_button: platform::print_chyba(Chyba::BadButton, article::state.bad_button_row); break;
    default: break;
    }
}

void convert_one(const std::string& name)
{
    const int rendered = article::render_article(name);
    if (rendered <= 0) {
        report_render_failure(name, rendered);
        if (rendered < 0)
            platform::mark_outputs_incomplete();
        return;
    }
    const int article_length = rendered + 1;
    const auto& cells = article::state.cell_buffer.cells;
    const size_t cell_count = std::min(cells.size(), static_cast<size_t>(article_length) * article::row_cells);
    const std::vector<article::Cell> pristine(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(cell_count));
    const std::vector<uint8_t> marks = automatic_marks(pristine, article_length);
    report_page(name, convert_article(name, ArticleRows{marks, pristine, article_length}));
}

} // namespace

void convert_all_articles()
{
    if (article::state.cell_buffer.cells.empty() && !article::allocate_cell_buffer())
        platform::fail(platform::Chyba::OutOfMemory);
    platform::console_print(" \x10 Konvertuji do HTML:\n");
    // Which articles get a page is known before the first page is written:
    // every picture, animation and attachment, and every text article that
    // renders. Buttons lead to those only.
    std::vector<std::pair<std::string, std::string>> articles; // name, keyword
    std::set<std::string> seen;
    html_state.pages.clear();
    for (const issue::ArticleEntry& entry : issue::state.index.entries) {
        if (!seen.insert(entry.name).second)
            continue;
        const std::string keyword = keyword_of(entry.name);
        if (!keyword.empty() || article::render_article(entry.name) > 0)
            html_state.pages.insert(entry.name);
        articles.emplace_back(entry.name, keyword);
    }
    html_state.pages_known = true;
    for (const auto& [name, keyword] : articles) {
        if (keyword.empty())
            convert_one(name);
        else if (is_attachment(keyword))
            report_page(name, write_attachment_page(page_file_name(name.substr(1)), name, keyword));
        else
            report_page(name, write_medium_page(page_file_name(name.substr(1)), name, keyword));
    }
    html_state.pages_known = false;
    platform::sync_current_directory();
}

} // namespace pelda::exporter
