// The page writer: an article's markup read again line by line and written
// as preformatted HTML text, with an image in place of each run of picture
// rows.

#include "export/html.h"
#include "export/html_internal.h"
#include "export/media_export.h"
#include "issue/issue.h"
#include "platform/files.h"
#include "platform/output_files.h"
#include "program/options.h"

#include <algorithm>
#include <cstring>

namespace pelda::exporter {

namespace {

constexpr size_t web_address_max = 255;

struct PageWriter {
    std::string out; // the page, lines ending in CR LF
    std::string article_stem; // the article name without '$'
    const ArticleRows* rows = nullptr;
    std::span<const std::string> run_pictures; // the names the run pictures went under
    int row_index = 0;        // i: line 0 is the title line
    bool header_written = false;
    bool in_run = false;
    int page_runs = 0;
    bool colour_open = false;
};

// A text file of the DOS world: every line ends in CR LF.
void put(PageWriter& w, std::string_view text)
{
    w.out += dos_lines(text);
}

bool row_marked(const PageWriter& w, int row)
{
    const ArticleRows& r = *w.rows;
    return row >= 0 && row < r.article_length && static_cast<size_t>(row) < r.marked_rows.size() &&
           r.marked_rows[static_cast<size_t>(row)] != 0;
}

void write_header(PageWriter& w, const char* title_line)
{
    // The title as the status line shows it: the rest of a "#" line, cut as
    // the renderer cuts it.
    std::string title;
    if (title_line[0] == '#')
        title.assign(title_line + 1, strnlen(title_line + 1, article::name_length_max));
    put(w, page_start(title));
    w.header_written = true;
}

// The first line of a run of picture rows: the run's picture in its place.
void start_run(PageWriter& w)
{
    w.in_run = true;
    const size_t run = static_cast<size_t>(w.page_runs++);
    const std::string picture =
        run < w.run_pictures.size() ? w.run_pictures[run] : run_picture_name(w.article_stem, static_cast<int>(run));
    if (picture.empty())
        return;
    const std::string source = escaped_attribute(options.path_prefix + picture);
    put(w, "<CENTER><IMG SRC=\"" + source + "\" ALT=\"Obr\xE1zek\"></CENTER>\n");
}

void font_colour(PageWriter& w, int colour)
{
    put(w, std::string("<FONT COLOR=\"#") + html_colour(colour) + "\">");
}

// "|" and a digit and any character: a foreground colour. Colour 7 is the
// page's own text colour and needs no FONT element.
void apply_foreground(PageWriter& w, int code)
{
    const int colour = code & (text_colour_count - 1); // the colour the screen shows
    if (w.colour_open)
        put(w, "</FONT>");
    w.colour_open = colour != 7;
    if (w.colour_open)
        font_colour(w, colour);
}

const MediaEntry* media_entry_named(const std::string& name)
{
    for (const MediaEntry& e : media_table.entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

bool issue_has_media()
{
    return issue::state.kind == issue::IssueKind::Deflated && issue::state.media_base != 0;
}

// The picture is copied out of the issue beside the page; when its name
// holds another file (the user's own, or another picture), the copy goes
// under a free name and the page refers to that. Without a copy the link
// keeps the name of the file that is there.
void write_picture_link(PageWriter& w, const std::string& text, const std::string& target)
{
    std::string picture = platform::safe_file_name(target);
    const MediaEntry* entry = media_entry_named(target);
    if (entry != nullptr && issue_has_media() && !picture.empty()) {
        const MediaCopy copy = copy_media_item(*entry, picture);
        platform::report_output(picture, copy.output);
        if (copy.output.ok())
            picture = copy.output.name;
    }
    if (!picture.empty())
        put(w, "<CENTER><IMG SRC=\"" + escaped_attribute(options.path_prefix + picture) + "\" ALT=\"Obr\xE1zek: " +
                   escaped_attribute(text) + "\"></CENTER>\n");
    put(w, "<FONT COLOR=\"#FFFFFF\"><CENTER>" + escaped_text(text) + "</CENTER></FONT>\n");
    if (entry != nullptr)
        show_file_on_panel(picture);
}

// A back button ("|N") steps back through the browser's history, as the
// reader's history does. A page link leads to the page of its article; in
// a run that converts the whole issue, an article that gets no page (there
// is none of that name, or it cannot be shown) leaves only the text.
void write_link(PageWriter& w, const std::string& raw_text, const std::string& raw_target)
{
    const std::string text = translated(raw_text);
    const std::string target = ascii_lower(raw_target);
    for (const char* extension : {".gif", ".jpg", ".png"}) {
        if (target.find(extension) != std::string::npos) {
            write_picture_link(w, text, target);
            return;
        }
    }
    if (article::is_back_target(target.c_str())) {
        const std::string back = "javascript:history.go(-" + std::to_string(article::back_count(target.c_str())) + ")";
        put(w, "<A HREF=\"" + back + "\">" + escaped_text(text) + "</A>");
        return;
    }
    const bool has_page =
        !html_state.pages_known || html_state.pages.contains(article::target_article(raw_target.c_str()));
    const std::string page = has_page ? page_file_name(target) : std::string();
    if (page.empty())
        put(w, escaped_text(text));
    else
        put(w, "<A HREF=\"" + escaped_attribute(page) + "\">" + escaped_text(text) + "</A>");
}

// "~text~[target]" at line[k]. Returns the index after the ']'.
size_t handle_link(PageWriter& w, std::string_view line, size_t k)
{
    size_t j = k + 1;
    const size_t text_end = std::min(line.find('~', j), line.size());
    const std::string text(line.substr(j, text_end - j));
    j = std::min(text_end + 1, line.size());
    if (j < line.size() && line[j] == '[')
        ++j;
    const size_t target_end = std::min(line.find(']', j), line.size());
    write_link(w, text, std::string(line.substr(j, target_end - j)));
    return std::min(target_end + 1, line.size());
}

// The length of the scheme and "://" of a web address at line[k], or 0.
size_t web_prefix_length(std::string_view line, size_t k)
{
    for (std::string_view prefix : {std::string_view("http://"), std::string_view("ftp://")})
        if (line.substr(k).starts_with(prefix))
            return prefix.size();
    return 0;
}

// A web address runs to a space or the end of the line; "|" and the two
// bytes after it (a colour code) are left out of it. A final '$' is the
// line's continuation mark, not part of the address.
size_t handle_web_link(PageWriter& w, std::string_view line, size_t k, size_t prefix_length)
{
    const std::string scheme(line.substr(k, prefix_length - 3));
    k += prefix_length;
    std::string address;
    while (k < line.size() && line[k] != ' ' && address.size() < web_address_max) {
        if (line[k] == '$' && k + 1 == line.size())
            break;
        if (line[k] == '|') {
            k += 3;
            continue;
        }
        address += line[k++];
    }
    const std::string url = scheme + "://" + address;
    put(w, "<A HREF=\"" + escaped_attribute(url) + "\">" + escaped_text(url) + "</A>");
    return std::min(k, line.size());
}

// A colour code at line[k] ('|'): returns the index after it, or 0 when
// the '|' is an ordinary character.
size_t handle_colour_code(PageWriter& w, std::string_view line, size_t k)
{
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    // A code right before a button colours only the button on screen.
    if (k + 3 < line.size() && line[k + 3] == '~')
        return k + 3;
    if (k + 2 >= line.size())
        return 0;
    if (line[k + 1] == '|' && is_digit(line[k + 2]))
        return k + 3; // backgrounds have no place on the page
    if (!is_digit(line[k + 1]))
        return 0;
    apply_foreground(w, 10 * (line[k + 1] - '0') + (line[k + 2] - '0'));
    return k + 3;
}

void put_character(PageWriter& w, std::string_view line, size_t k)
{
    const bool title = w.row_index == 0;
    const bool continuation_mark = line[k] == '$' && k + 1 == line.size();
    if (title || continuation_mark)
        return;
    put(w, escaped_text(std::string(1, static_cast<char>(html_character(static_cast<uint8_t>(line[k]))))));
}

// A colour code or an ordinary character at line[k]; the index after it.
size_t handle_code_or_character(PageWriter& w, std::string_view line, size_t k)
{
    if (line[k] == '|') {
        if (size_t after = handle_colour_code(w, line, k); after != 0)
            return after;
    }
    put_character(w, line, k);
    return k + 1;
}

void handle_characters(PageWriter& w, std::string_view line)
{
    size_t k = 0;
    while (k < line.size()) {
        if (line[k] == '~' && k + 1 < line.size() && line[k + 1] == '~') {
            put_character(w, line, k + 1); // "~~" is one tilde
            k += 2;
        } else if (line[k] == '~') {
            k = handle_link(w, line, k);
        } else if (size_t prefix = web_prefix_length(line, k); prefix != 0) {
            k = handle_web_link(w, line, k, prefix);
            if (k < line.size())
                k = handle_code_or_character(w, line, k);
        } else {
            k = handle_code_or_character(w, line, k);
        }
    }
}

// One line of the article's markup; false at "$END".
bool handle_line(PageWriter& w, const char* text)
{
    const std::string_view line(text);
    const bool title = w.row_index == 0;
    const bool marked = !title && row_marked(w, w.row_index - 1);
    if (title)
        write_header(w, text);
    else if (marked && !w.in_run)
        start_run(w);
    else if (!marked)
        w.in_run = false;
    if (line == "$END")
        return false;
    if (!marked)
        handle_characters(w, line);
    // A final '$' joins the next line to this row. The title line never
    // continues: it is not a row, and its header is written once.
    if (!title && line.ends_with('$'))
        return true;
    if (!marked)
        put(w, "\n");
    ++w.row_index;
    return true;
}

} // namespace

std::string dos_lines(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string escaped_text(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string escaped_attribute(std::string_view text)
{
    std::string out;
    for (char c : escaped_text(text)) {
        if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

std::string translated(std::string_view kamenicky)
{
    std::string out;
    for (char c : kamenicky)
        out += static_cast<char>(html_character(static_cast<uint8_t>(c)));
    return out;
}

std::string page_start(std::string_view title_kamenicky)
{
    return "<HTML>\n<HEAD>\n  <META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-2\">\n"
           "  <TITLE>Pelda - " + escaped_text(translated(title_kamenicky)) + "</TITLE>\n</HEAD>\n"
           "<BODY TEXT=\"#A8A8A8\" BGCOLOR=\"#000000\" LINK=\"#FFFFFF\" VLINK=\"#DDDDDD\" ALINK=\"#CCCCCC\">\n"
           "<CENTER><TABLE><TR><TD><PRE>\n";
}

platform::OutputResult write_page(const std::string& page_name, const std::string& article_name,
                                  const ArticleRows& rows, std::span<const std::string> run_pictures)
{
    if (page_name.empty() || !issue::seek_article(article_name)) {
        platform::mark_outputs_incomplete();
        return {};
    }

    PageWriter w;
    w.article_stem = article_name.starts_with('$') ? article_name.substr(1) : article_name;
    w.rows = &rows;
    w.run_pictures = run_pictures;
    char line[issue::line_capacity];
    while (issue::read_text_line(line, issue::line_capacity) && handle_line(w, line)) {
    }
    if (!w.header_written)
        write_header(w, "");
    if (w.colour_open)
        put(w, "</FONT>\n");
    put(w, page_end);
    // Other pages link to this one by its name, so a page never goes under
    // another name: when the name holds another file the page is not written.
    return platform::write_output({{page_name}, "page:" + article_name}, w.out);
}

} // namespace pelda::exporter
