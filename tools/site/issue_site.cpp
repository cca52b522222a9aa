// One issue published into its folder: a page for every article (drawn
// articles as text, pictures and animations shown, attachments to
// download), the title screen as a picture and as a page, and the record
// of what was written. Runs in a process of its own.

#include "site/media.h"
#include "site/site.h"

#include "article/article.h"
#include "display/font.h"
#include "export/animation_gif.h"
#include "export/media_export.h"
#include "export/web_page.h"
#include "issue/issue.h"
#include "issue/lzhuf.h"
#include "platform/files.h"
#include "platform/kamenicky.h"
#include "platform/png_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace pelda::site {

namespace {

// Marks "no article" in index fields such as entry_ and Article::parent; size_t(-1) can never be a
// valid index into articles_.
constexpr size_t none = static_cast<size_t>(-1);
// Every cell vector, whether rendered or built by Rows, is laid out row after row with this many
// cells per row.
constexpr int columns = article::row_cells;
constexpr int title_rows = 25;
constexpr uint8_t plain_attribute = article::default_attribute;
// Every button that Rows draws is painted in this attribute.
constexpr uint8_t button_attribute = article::make_attribute(7, article::link_background);
// Used for notices and for the attachment label and name.
constexpr uint8_t notice_attribute = 15;
constexpr int small_picture_width = 320; // pictures of the 320x200 modes fill the screen twice over
constexpr int small_picture_height = 240;

// Texts of the pages, in the code page of the issue.
constexpr const char* back_label = "Zp\x88t";                // Zpět
constexpr const char* contents_label = "Obsah \x87\xA1sla";  // Obsah čísla
constexpr const char* archive_label = "Archiv";
constexpr const char* download_label = "St\xA0hnout";        // Stáhnout
constexpr const char* attachment_label = "P\xA9\xA1loha: ";  // Příloha:
// Shown in place of a medium or binary attachment when the media base is 0.
constexpr const char* reduced_issue_notice =
    "\xFE Obr\xA0zky, animace a data na export jsou jen v pln\x82 verzi \xFE";
// Shown when the bytes of a medium or attachment cannot be read or converted.
constexpr const char* unreadable_notice = "\xFE Tento soubor se z \x87\xA1sla nepoda\xA9ilo p\xA9\x82\xA1st \xFE";

// Drawn articles are rendered to cells, and the four picture kinds and two attachment kinds come
// from the article's first line. Broken marks an article with no reference line or one that fails
// to render; it gets no page.
enum class ArticleKind { Drawn, Gif, Png, Jpeg, Fli, TextAttachment, BinaryAttachment, Broken };

// One entry per distinct article name, in index order. Its position in articles_ is the index that
// by_name_, parent and entry_ use.
struct Article {
    std::string name; // '$' included, Kamenicky
    ArticleKind kind = ArticleKind::Drawn;
    std::string page; // its page in the folder; empty when it has none
    std::string title; // Kamenicky, from its "#" line
    // Set only for drawn articles; cells then holds rows * columns cells.
    int rows = 0;
    std::vector<article::Cell> cells;
    // The rendered button records; web_links turns them into web links.
    std::vector<article::LinkRecord> links;
    std::string reference; // a medium's reference, an attachment's name line
    std::string file;      // the medium or attachment in the folder
    std::string caption;   // UTF-8: the text of the first button that leads here
    size_t parent = none;  // the first article with a button that leads here
};

// Strips a single leading '$'; a name without one is returned unchanged.
std::string without_dollar(const std::string& name)
{
    return name.starts_with('$') ? name.substr(1) : name;
}

// Only A to Z are lowered, so Kamenicky bytes above 127 stay as they are.
std::string lower_ascii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Reads from the issue text's current position, so it depends on an earlier issue::seek_text or
// seek_article; nullopt when read_text_line yields no line.
std::optional<std::string> next_line()
{
    char line[issue::line_capacity];
    if (!issue::read_text_line(line, sizeof line))
        return std::nullopt;
    return std::string(line);
}

// Matches the whole first line exactly and with case: "$PIC" gives Gif, but "$pic" or "$PIC " with
// a trailing space leave the article Drawn.
ArticleKind kind_of(const std::string& first_line)
{
    static const std::pair<const char*, ArticleKind> keywords[] = {
        {"$PIC", ArticleKind::Gif},     {"$PNG", ArticleKind::Png},
        {"$JPG", ArticleKind::Jpeg},    {"$FLI", ArticleKind::Fli},
        {"$EXPORT", ArticleKind::TextAttachment}, {"$EXPBIN", ArticleKind::BinaryAttachment}};
    for (const auto& [keyword, kind] : keywords)
        if (first_line == keyword)
            return kind;
    return ArticleKind::Drawn;
}

bool is_picture(ArticleKind kind)
{
    return kind == ArticleKind::Gif || kind == ArticleKind::Png || kind == ArticleKind::Jpeg || kind == ArticleKind::Fli;
}

bool is_attachment(ArticleKind kind)
{
    return kind == ArticleKind::TextAttachment || kind == ArticleKind::BinaryAttachment;
}

// --- Rows of cells made by the tool itself ------------------------------------

struct Rows {
    // Always holds a whole number of rows; the last row is the one being written.
    std::vector<article::Cell> cells;
    std::vector<exporter::WebLink> links;
    // The next column in the last row. It keeps counting past the edge, so text beyond the row is
    // dropped while column still advances.
    int column = 0;

    int count() const { return static_cast<int>(cells.size()) / columns; }

    // Appends a blank row of spaces in the plain attribute and moves to its start; earlier rows
    // are kept.
    void new_row()
    {
        cells.resize(cells.size() + columns, article::Cell{' ', plain_attribute});
        column = 0;
    }

    // Writes into the last row, starting a first row when there is none. Characters past the last
    // column are dropped, but column still advances once per character.
    void text(const std::string& kamenicky, uint8_t attribute = plain_attribute)
    {
        if (cells.empty())
            new_row();
        for (char c : kamenicky) {
            if (column < columns)
                cells[cells.size() - columns + static_cast<size_t>(column)] = {static_cast<uint8_t>(c), attribute};
            ++column;
        }
    }

    // Records a link over the cells just written: with column 2 and a 4-character label,
    // first_column is 2 and last_column 5. back is stored as given; back buttons pass 1.
    void button(const std::string& kamenicky, const std::string& href, int back = 0)
    {
        if (cells.empty())
            new_row();
        exporter::WebLink link;
        link.row = count() - 1;
        link.first_column = column;
        text(kamenicky, button_attribute);
        link.last_column = column - 1;
        link.href = href;
        link.back = back;
        links.push_back(std::move(link));
    }
};

// --- The issue --------------------------------------------------------------

class IssueSite {
public:
    // Keeps references to the job and the ownership record, so both must outlive the object;
    // names_ plans names against the same record.
    IssueSite(const IssueJob& job, Ownership& files) : job_(job), files_(files), names_(&files) {}

    // publish_issue calls load, collect_articles, render_articles, plan_names and write_all in
    // this order, and each step uses what the one before it stored.
    void load();
    void collect_articles();
    void render_articles();
    void plan_names();
    void write_all();
    // Meaningful after write_all, since it reports the files written and the problems found.
    Manifest manifest() const;
    const std::vector<std::string>& problems() const { return problems_; }

private:
    std::string folder_path() const { return job_.site + "/" + job_.folder_name; }
    // Pages sit one folder below the site's root, so the site's shared files are reached through
    // "../".
    std::string root(const std::string& name) const { return "../" + name; }
    std::string issue_label() const;
    void warn(const std::string& text) const;

    std::string document(const std::string& title_utf8, const std::string& main_html) const;
    std::string screen(const Rows& rows) const;
    std::string href_of(size_t article) const;
    std::string back_href(size_t from, int steps) const;
    std::vector<exporter::WebLink> web_links(const Article& a) const;
    void write_page(const std::string& name, const std::string& html);
    void write_file(const std::string& name, const std::string& bytes);

    void write_drawn(const Article& a);
    void write_picture(const Article& a, size_t index);
    void write_attachment(const Article& a, size_t index);
    void write_notice_page(const Article& a, size_t index, const char* notice);
    void write_title_screen();
    void check_links();

    std::optional<std::string> medium_bytes(const Article& a) const;
    std::optional<std::string> attachment_bytes(const Article& a) const;
    std::string article_title_utf8(const Article& a) const;
    void add_back_button(Rows& rows, size_t index) const;

    const IssueJob& job_;
    Ownership& files_;
    NamePlan names_;
    std::vector<Article> articles_;
    // Maps an article name to its index in articles_; only the first index entry of a name is
    // kept.
    std::map<std::string, size_t> by_name_;
    std::vector<int64_t> media_offsets_; // sorted: where each item ends is where the next starts
    // The article the issue opens on: "$BEGIN" when it exists, otherwise the first drawn article,
    // or none when there is neither.
    size_t entry_ = none;
    // Empty for plain-text issues, which have no title screen; then no title page or picture is
    // written.
    std::string title_page_;
    std::string title_picture_;
    PictureSize title_size_;
    // Kept so that check_links can read every page back once all files are written.
    std::vector<std::pair<std::string, std::string>> pages_; // name, as written
    // Passed to dead_targets with every page and copied into the manifest.
    std::set<std::string> root_targets_;
    // Any entry makes the manifest's ok false.
    std::vector<std::string> problems_;
    // Mutable because web_links, a const method, records targets here; emplace keeps only the
    // first article per target.
    mutable std::map<std::string, std::string> missing_targets_; // target -> the first article leading there
};

// Sends each message to standard error as one write call of the whole line, bypassing stdio; the
// result is ignored, and warnings do not count as problems.
void IssueSite::warn(const std::string& text) const
{
    const std::string line = job_.folder_name + ": " + text + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

// Takes the number from the loaded issue, so it is meaningful only after load; with no number the
// label is the bare name.
std::string IssueSite::issue_label() const
{
    const std::string& number = issue::state.issue_number;
    return number.empty() ? "Pelda" : "Pelda " + number;
}

// Detects the issue's kind, measures the title screen, loads the body, then builds the article
// index and the media table, whose offsets it keeps sorted for medium_bytes.
void IssueSite::load()
{
    const char* name = job_.source.c_str();
    const issue::IssueKind kind = issue::detect_issue(name);
    // A plain-text issue has no title screen to measure.
    if (kind != issue::IssueKind::PlainText)
        issue::measure_title_screen();
    switch (kind) {
    case issue::IssueKind::Deflated: issue::load_deflated_body(name, issue::body_offset); break;
    // An old issue is unpacked in memory only: publishing never rewrites it.
    case issue::IssueKind::Lzhuf: issue::load_lzhuf_body(name, issue::body_offset); break;
    case issue::IssueKind::PlainText: issue::load_plain_file(name); break;
    }
    issue::build_article_index();
    exporter::media_scan();
    for (const exporter::MediaEntry& entry : exporter::media_table.entries)
        media_offsets_.push_back(entry.offset);
    // Sorted, the offsets serve as boundaries: a medium starting at 300 ends at the next larger
    // offset, say 520, or at the end of the file for the last one.
    std::sort(media_offsets_.begin(), media_offsets_.end());
}

// For each distinct index name, reads the first line to find the kind and, for media and
// attachments, the second line as the reference; a repeated name keeps its first entry.
void IssueSite::collect_articles()
{
    for (const issue::ArticleEntry& entry : issue::state.index.entries) {
        if (by_name_.contains(entry.name))
            continue;
        Article a;
        a.name = entry.name;
        issue::seek_text(entry.position);
        const std::optional<std::string> first = next_line();
        // An article whose first line cannot be read is treated as drawn, and rendering decides
        // its fate.
        a.kind = first ? kind_of(*first) : ArticleKind::Drawn;
        if (a.kind != ArticleKind::Drawn) {
            const std::optional<std::string> reference = next_line();
            if (reference)
                a.reference = *reference;
            else
                a.kind = ArticleKind::Broken;
        }
        by_name_[a.name] = articles_.size();
        articles_.push_back(std::move(a));
    }
}

// Renders each drawn article through the shared article state and copies out its cells, links and
// title, because the next render reuses that state. It then picks the entry article and gives
// every button target a parent and caption.
void IssueSite::render_articles()
{
    // Without the cell buffer nothing is rendered and entry_ stays none; the failure is recorded
    // as a problem of the issue.
    if (!article::allocate_cell_buffer()) {
        problems_.push_back("out of memory for the cell buffer");
        return;
    }
    for (Article& a : articles_) {
        if (a.kind != ArticleKind::Drawn)
            continue;
        const int rows = article::render_article(a.name);
        // A result of zero or less is a failure; render_bad_button puts the row in the message,
        // and any other failure is reported as a missing $END.
        if (rows <= 0) {
            warn(platform::kamenicky_to_utf8(a.name) + ": the article cannot be shown (" +
                 (rows == article::render_bad_button ? "a malformed button on row " +
                                                           std::to_string(article::state.bad_button_row)
                                                     : std::string("no $END")) +
                 "); it gets no page");
            a.kind = ArticleKind::Broken;
            continue;
        }
        a.rows = rows;
        const auto& cells = article::state.cell_buffer.cells;
        // Only the rendered rows are copied: 12 rows give 12 * columns cells.
        a.cells.assign(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(rows) * columns);
        const auto& records = article::state.link_table.records;
        // last_index is the last used record, clamped to the table; with last_index -1 no links
        // are copied.
        const int last = std::min(article::state.link_table.last_index, static_cast<int>(records.size()) - 1);
        a.links.assign(records.begin(), records.begin() + (last + 1));
        a.title = article::state.article_title;
    }
    // $BEGIN is chosen even when it is not drawn; the first drawn article is used only when it is
    // absent.
    if (by_name_.contains("$BEGIN"))
        entry_ = by_name_["$BEGIN"];
    for (size_t i = 0; i < articles_.size(); ++i) {
        const Article& a = articles_[i];
        if (entry_ == none && a.kind == ArticleKind::Drawn)
            entry_ = i;
        for (const article::LinkRecord& link : a.links) {
            // A back button leads to no fixed article, so it sets no parent.
            if (article::is_back_target(link.target))
                continue;
            const auto target = by_name_.find(article::target_article(link.target));
            // Unknown targets, links to itself and targets that already have a parent are skipped,
            // so the first article in index order and its first button win.
            if (target == by_name_.end() || target->second == i || articles_[target->second].parent != none)
                continue;
            Article& t = articles_[target->second];
            t.parent = i;
            std::string text;
            // The caption is the button's cells clipped to the row, with spaces trimmed at both
            // ends: a button reading "  Next  " gives "Next".
            for (int c = std::max(link.first_column, 0); c <= std::min(link.last_column, columns - 1); ++c)
                text += static_cast<char>(a.cells[static_cast<size_t>(link.row) * columns + static_cast<size_t>(c)].character);
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            t.caption = platform::kamenicky_to_utf8(text.substr(text.find_first_not_of(' ') == std::string::npos
                                                                     ? text.size()
                                                                     : text.find_first_not_of(' ')));
        }
    }
}

// Claims every file name of the folder before anything is written, so pages can link to pages and
// media that come later. The manifest's name is reserved first, and the title page, when there is
// one, takes "index". Broken articles get no page name, which is how href_of and back_href see
// them.
void IssueSite::plan_names()
{
    names_.reserve(manifest_name);
    if (issue::state.kind != issue::IssueKind::PlainText) {
        title_page_ = names_.claim("index", ".html");
        title_picture_ = names_.claim("title", ".png");
    }
    for (Article& a : articles_)
        if (a.kind != ArticleKind::Broken)
            a.page = names_.claim(file_stem(without_dollar(a.name), "clanek"), ".html");
    static const std::map<ArticleKind, const char*> extensions = {
        {ArticleKind::Gif, ".gif"}, {ArticleKind::Png, ".png"}, {ArticleKind::Jpeg, ".jpg"}, {ArticleKind::Fli, ".fli"}};
    for (Article& a : articles_) {
        if (is_picture(a.kind)) {
            // The name the export gives the medium; an animation becomes a GIF.
            const std::string extension = extensions.at(a.kind);
            std::string stem = lower_ascii(without_dollar(a.name));
            // "$LOGO.GIF" gives the stem "logo" with ".gif", not "logo.gif.gif"; the test runs
            // after lowering.
            if (stem.ends_with(extension))
                stem.resize(stem.size() - extension.size());
            // An FLI keeps its stem but is stored as a GIF, since write_picture converts it.
            a.file = names_.claim(file_stem(stem, "obrazek"), a.kind == ArticleKind::Fli ? ".gif" : extension);
        } else if (is_attachment(a.kind)) {
            // An attachment is named after its name line as made by safe_file_name; the extension
            // is cleaned by file_stem and dropped when nothing is left of it.
            const std::string name = platform::safe_file_name(a.reference);
            const std::string extension = platform::file_extension(name);
            const std::string plain_extension = file_stem(extension, "");
            a.file = names_.claim(file_stem(name.substr(0, name.size() - extension.size()), "priloha"),
                                  plain_extension.empty() ? "" : "." + plain_extension);
        }
    }
}

// Wraps a page body in the site frame: the head from web_page_start, a navigation bar with the
// archive, the issue, the contents and the page title, then the body under a heading. The bar and
// heading use the escaped title.
std::string IssueSite::document(const std::string& title_utf8, const std::string& main_html) const
{
    const std::string title = exporter::html_escape(title_utf8);
    std::string html = exporter::web_page_start(title_utf8 + " \xE2\x80\x93 " + issue_label(),
                                                root(job_.root.stylesheet), root(job_.root.script));
    // Like the reader's status line: where the reader is, and the way out.
    const std::string bar = " \xE2\x94\x82 ";
    auto bar_link = [](const std::string& href, const std::string& text) {
        return "<a href=\"" + exporter::html_escape(href) + "\">" + exporter::html_escape(text) + "</a>";
    };
    html += "<nav class=\"bar page\" aria-label=\"Navigace\"> " + bar_link(root(job_.root.index), archive_label) + bar;
    // Without a title page the issue label is shown as text, not as a link.
    html += title_page_.empty() ? exporter::html_escape(issue_label()) : bar_link(title_page_, issue_label());
    if (entry_ != none)
        html += bar + bar_link(articles_[entry_].page, "Obsah");
    html += bar + title + "</nav>\n";
    html += "<main class=\"page\">\n<h1 class=\"sr\">" + title + "</h1>\n" + main_html + "</main>\n</body>\n</html>\n";
    return html;
}

// Turns rows built by the tool into the same screen markup as a rendered article.
std::string IssueSite::screen(const Rows& rows) const
{
    std::string html = "<pre class=\"screen\">\n";
    exporter::append_screen_rows(html, rows.cells, rows.count(), rows.links);
    return html + "</pre>\n";
}

// Empty for none and for articles without a page; web_links then treats the target as missing.
std::string IssueSite::href_of(size_t article) const
{
    return article == none ? std::string() : articles_[article].page;
}

// Where a back button leads when the browser has no history to go back
// through: the article that first leads to this one, as many times over.
std::string IssueSite::back_href(size_t from, int steps) const
{
    // Walks up the parents as many times as steps says, stopping at an article with no parent or
    // whose parent has no page.
    size_t at = from;
    for (int i = 0; i < steps; ++i) {
        const size_t parent = articles_[at].parent;
        if (parent == none || articles_[parent].page.empty())
            break;
        at = parent;
    }
    // When the walk did not move, the entry article is used instead, unless this article is the
    // entry. Thus an orphan picture goes back to the entry, and steps 0 or the entry itself give
    // the article's own page.
    if (at == from && steps > 0 && entry_ != none && entry_ != from)
        at = entry_;
    return articles_[at].page;
}

// Converts rendered button records into web links. Back buttons get an href from back_href for
// their step count. Forward buttons whose target has no page are left out and remembered for the
// warning in write_all.
std::vector<exporter::WebLink> IssueSite::web_links(const Article& a) const
{
    // Cannot throw for an article of articles_, since collect_articles put every one of them into
    // by_name_.
    const size_t self = by_name_.at(a.name);
    std::vector<exporter::WebLink> links;
    for (const article::LinkRecord& record : a.links) {
        exporter::WebLink link;
        link.row = record.row;
        link.first_column = record.first_column;
        link.last_column = record.last_column;
        if (article::is_back_target(record.target)) {
            link.back = article::back_count(record.target);
            link.href = back_href(self, link.back);
        } else {
            const std::string target = article::target_article(record.target);
            const auto found = by_name_.find(target);
            if (found != by_name_.end())
                link.href = href_of(found->second);
            if (link.href.empty()) {
                missing_targets_.emplace(target, a.name);
                continue;
            }
        }
        links.push_back(std::move(link));
    }
    return links;
}

// A failed write becomes a problem of the issue rather than stopping the run, and the remaining
// files are still written.
void IssueSite::write_file(const std::string& name, const std::string& bytes)
{
    if (!files_.write(name, bytes))
        problems_.push_back(name + ": cannot be written");
}

// Keeps a copy of each page's HTML so check_links can scan it later; a page whose write failed is
// still checked.
void IssueSite::write_page(const std::string& name, const std::string& html)
{
    write_file(name, html);
    pages_.emplace_back(name, html);
}

// Prefers the article's own "#" title, then the caption of the first button leading to it, then
// its name without '$'.
std::string IssueSite::article_title_utf8(const Article& a) const
{
    if (!a.title.empty())
        return platform::kamenicky_to_utf8(a.title);
    if (!a.caption.empty())
        return a.caption;
    return platform::kamenicky_to_utf8(without_dollar(a.name));
}

// Links from buttons and links found in the text by web_address_links are merged into one list for
// append_screen_rows.
void IssueSite::write_drawn(const Article& a)
{
    std::vector<exporter::WebLink> links = web_links(a);
    const std::vector<exporter::WebLink> addresses = exporter::web_address_links(a.cells, a.rows);
    links.insert(links.end(), addresses.begin(), addresses.end());
    std::string html = "<pre class=\"screen\">\n";
    exporter::append_screen_rows(html, a.cells, a.rows, links);
    html += "</pre>\n";
    write_page(a.page, document(article_title_utf8(a), html));
}

// Leaves a blank row, then puts a back button, indented by two spaces, on a row of its own.
void IssueSite::add_back_button(Rows& rows, size_t index) const
{
    rows.new_row();
    rows.new_row();
    rows.text("  ");
    rows.button(back_label, back_href(index, 1), 1);
}

// A reference that names a file beside the issue is that file, as in the
// reader; a name that reaches elsewhere is not followed, so that publishing
// an issue cannot publish other files of the machine.
bool names_file_beside_issue(const std::string& reference)
{
    // The reference must be non-empty, unchanged by safe_file_name, and a regular file in the
    // current directory, which publish_issue set to the issue's folder.
    return !reference.empty() && platform::safe_file_name(reference) == reference &&
           platform::regular_file_exists(reference.c_str());
}

// A file beside the issue wins. Otherwise the reference is a decimal offset from the media base:
// with base 1000 and reference "200" the medium starts at 1200 and, if the next larger table
// offset is 1500, it is 300 bytes long.
std::optional<std::string> IssueSite::medium_bytes(const Article& a) const
{
    if (names_file_beside_issue(a.reference)) {
        std::string bytes;
        if (platform::read_whole_file(a.reference.c_str(), bytes))
            return bytes;
        // A file beside the issue that cannot be read gives no bytes; the issue's own media are
        // not tried then.
        return std::nullopt;
    }
    const int64_t start = int64_t{issue::state.media_base} + issue::parse_decimal(a.reference.c_str());
    const auto next = std::upper_bound(media_offsets_.begin(), media_offsets_.end(), start);
    const int64_t end = next == media_offsets_.end() ? issue::issue_file_length() : *next;
    return read_file_range(job_.source, start, end - start);
}

// Stands in for a page that cannot show its medium or attachment: the notice after one blank row,
// then a back button. The planned page thus still exists, and links to it are not dead.
void IssueSite::write_notice_page(const Article& a, size_t index, const char* notice)
{
    Rows rows;
    rows.new_row();
    rows.new_row();
    rows.text("  ");
    rows.text(notice, notice_attribute);
    add_back_button(rows, index);
    write_page(a.page, document(article_title_utf8(a), screen(rows)));
}

void IssueSite::write_picture(const Article& a, size_t index)
{
    // Media base 0 means the issue has no media area; only a file beside the issue can be shown
    // then.
    if (issue::state.media_base == 0 && !names_file_beside_issue(a.reference)) {
        write_notice_page(a, index, reduced_issue_notice);
        return;
    }
    std::optional<std::string> bytes = medium_bytes(a);
    std::optional<PictureSize> size;
    // An animation is converted to a GIF first and measured from that GIF; other pictures are
    // measured before web_picture_bytes may convert them.
    if (bytes && a.kind == ArticleKind::Fli) {
        const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
        bytes = exporter::animation_as_gif(std::span<const uint8_t>(data, bytes->size()));
        if (bytes)
            size = picture_size(PictureType::Gif, *bytes);
    } else if (bytes) {
        const PictureType type = a.kind == ArticleKind::Gif   ? PictureType::Gif
                                 : a.kind == ArticleKind::Png ? PictureType::Png
                                                              : PictureType::Jpeg;
        size = picture_size(type, *bytes);
        bytes = web_picture_bytes(type, std::move(*bytes));
    }
    // Any failure in reading, converting or measuring ends in the unreadable notice page, so the
    // planned page still exists.
    if (!bytes || !size) {
        warn(platform::kamenicky_to_utf8(a.name) + ": the picture cannot be read");
        write_notice_page(a, index, unreadable_notice);
        return;
    }
    write_file(a.file, *bytes);
    // Pictures within 320x240 are shown at twice their size: 320x200 is laid out as 640x400, while
    // 640x480 stays as it is.
    const int scale = size->width <= small_picture_width && size->height <= small_picture_height ? 2 : 1;
    const std::string alt = a.caption.empty() ? platform::kamenicky_to_utf8(without_dollar(a.name)) : a.caption;
    std::string html = "<div class=\"picture\"><img src=\"" + exporter::html_escape(a.file) + "\" width=\"" +
                       std::to_string(size->width * scale) + "\" height=\"" + std::to_string(size->height * scale) +
                       "\" alt=\"" + exporter::html_escape(alt) + "\"></div>\n";
    // Unlike add_back_button, this puts the back button directly under the picture, with no blank
    // row before it.
    Rows rows;
    rows.new_row();
    rows.text("  ");
    rows.button(back_label, back_href(index, 1), 1);
    html += screen(rows);
    write_page(a.page, document(article_title_utf8(a), html));
}

// Re-reads the attachment from the text, past its keyword and name lines. A text attachment is
// every line up to $END, or to the end of the text, each ended by CR LF. A binary one is two more
// lines, a decimal offset from the media base and a byte count, read from the issue file.
std::optional<std::string> IssueSite::attachment_bytes(const Article& a) const
{
    issue::seek_article(a.name); // every article listed is in the index
    next_line(); // the keyword
    next_line(); // the name
    if (a.kind == ArticleKind::TextAttachment) {
        // The lines up to "$END", each ending in CR LF, as the reader writes them.
        std::string content;
        while (const std::optional<std::string> line = next_line()) {
            if (*line == "$END")
                break;
            content += *line + "\r\n";
        }
        // An empty text attachment gives an empty string, not nullopt, and still gets a download.
        return content;
    }
    if (issue::state.media_base == 0)
        return std::nullopt;
    const std::optional<std::string> offset = next_line();
    const std::optional<std::string> count = next_line();
    if (!offset || !count)
        return std::nullopt;
    return read_file_range(job_.source, int64_t{issue::state.media_base} + issue::parse_decimal(offset->c_str()),
                           issue::parse_decimal(count->c_str()));
}

// Writes the attachment and a page with its name, its size in bytes, a download button and a back
// button. Without bytes the notice tells the two cases apart by the media base.
void IssueSite::write_attachment(const Article& a, size_t index)
{
    const std::optional<std::string> bytes = attachment_bytes(a);
    if (!bytes) {
        write_notice_page(a, index, issue::state.media_base == 0 ? reduced_issue_notice : unreadable_notice);
        return;
    }
    write_file(a.file, *bytes);
    const std::string shown_name = platform::safe_file_name(a.reference);
    Rows rows;
    rows.new_row();
    rows.new_row();
    rows.text("  ");
    rows.text(attachment_label, notice_attribute);
    rows.text(shown_name, notice_attribute);
    rows.text(" (" + std::to_string(bytes->size()) + " B)");
    rows.new_row();
    rows.new_row();
    rows.text("  ");
    rows.button(download_label, a.file);
    rows.text("   ");
    rows.button(back_label, back_href(index, 1), 1);
    std::string html = screen(rows);
    // The download keeps the name the issue gives the file.
    const std::string download = exporter::html_escape(platform::kamenicky_to_utf8(shown_name));
    const std::string anchor = "<a href=\"" + exporter::html_escape(a.file) + "\">";
    // The download attribute is inserted just before the closing '>' of the first anchor to the
    // file. If the markup holds no anchor in exactly this form, the page keeps a plain link.
    const size_t at = html.find(anchor);
    if (at != std::string::npos)
        html.insert(at + anchor.size() - 1, " download=\"" + download + "\"");
    write_page(a.page, document(article_title_utf8(a), html));
}

// Does nothing for plain-text issues. It draws only the box of non-empty cells as a PNG, recording
// its size for the manifest, and writes a page of the full title rows followed by a row of
// buttons.
void IssueSite::write_title_screen()
{
    if (title_page_.empty())
        return;
    std::vector<article::Cell> cells(static_cast<size_t>(title_rows) * columns);
    std::memcpy(cells.data(), issue::state.title_screen.data(), issue::state.title_screen.size());
    // The picture holds the box of the screen's non-empty cells, as the
    // reader lays the title over an article.
    const issue::TitleBox& box = issue::state.title_box;
    // The box bounds are inclusive: first_column 10 and last_column 69 give 60 columns.
    const int box_columns = box.last_column - box.first_column + 1;
    const int box_rows = box.last_row - box.first_row + 1;
    std::vector<article::Cell> boxed;
    for (int r = box.first_row; r <= box.last_row; ++r)
        for (int c = box.first_column; c <= box.last_column; ++c)
            boxed.push_back(cells[static_cast<size_t>(r) * columns + static_cast<size_t>(c)]);
    const platform::Frame picture = exporter::draw_cells(boxed, box_columns, box_rows, display::builtin_font());
    title_size_ = {picture.width, picture.height};
    write_file(title_picture_, platform::png_bytes(picture));
    Rows rows;
    // The page shows all title rows rather than the box, with the buttons on a new row after them.
    rows.cells = cells;
    rows.new_row();
    rows.text("  ");
    if (entry_ != none) {
        rows.button(contents_label, articles_[entry_].page);
        rows.text("   ");
    }
    rows.button(archive_label, root(job_.root.index));
    // The entry article's "#" title, when it has one, otherwise the issue label.
    const std::string title =
        entry_ != none && !articles_[entry_].title.empty() ? platform::kamenicky_to_utf8(articles_[entry_].title)
                                                           : issue_label();
    write_page(title_page_, document(title, screen(rows)));
}

// Writes the title screen and then each article by kind; Broken articles get nothing. Dead buttons
// are warned about only after every page, since web_links collects them page by page, and the
// links are checked last.
void IssueSite::write_all()
{
    write_title_screen();
    for (size_t i = 0; i < articles_.size(); ++i) {
        const Article& a = articles_[i];
        if (a.kind == ArticleKind::Drawn)
            write_drawn(a);
        else if (is_picture(a.kind))
            write_picture(a, i);
        else if (is_attachment(a.kind))
            write_attachment(a, i);
    }
    // missing_targets_ is a sorted map, so the warnings come in target order, one per target.
    for (const auto& [target, from] : missing_targets_)
        warn("buttons lead to " + platform::kamenicky_to_utf8(target) + " (the first in " +
             platform::kamenicky_to_utf8(from) + "), which has no page; they are shown without a link");
    check_links();
}

// Every link and picture of the pages, read back from the pages: a file of
// this folder that must be there now, or a file of the site's root, which
// the parent checks once it has written them.
void IssueSite::check_links()
{
    // dead_targets reads each page for targets that are not in the folder, with root_targets_
    // standing for the site's shared files; each dead target becomes a problem naming its page.
    for (const auto& [page, html] : pages_)
        for (const std::string& target : dead_targets(folder_path(), html, root_targets_))
            problems_.push_back(job_.folder_name + "/" + page + ": dead link " + target);
}

// ok is true only when no problem was recorded. Entry and title stay empty without an entry
// article, and the file list comes from the ownership record.
Manifest IssueSite::manifest() const
{
    Manifest m;
    m.format = site_format;
    m.source_path = job_.source;
    m.ok = problems_.empty();
    m.number = issue::state.issue_number;
    if (entry_ != none) {
        m.entry = articles_[entry_].page;
        m.title = platform::kamenicky_to_utf8(articles_[entry_].title);
    }
    m.picture = title_picture_;
    m.picture_size = {title_size_.width, title_size_.height};
    m.files = files_.written();
    m.root_targets.assign(root_targets_.begin(), root_targets_.end());
    m.problems = problems_;
    return m;
}

} // namespace

// Publishes one issue into its folder of the site. It moves into the issue's directory, gives the
// previous manifest, if any, to Ownership, runs the IssueSite steps in order, removes stale files
// and writes the new manifest. It returns 1 only when the directory cannot be entered or the
// manifest cannot be written; other problems go into the manifest.
int publish_issue(const IssueJob& job)
{
    const std::string folder = job.site + "/" + job.folder_name;
    // References to files are looked up beside the issue, where the reader
    // finds them when it is started in the issue's folder.
    const std::string directory = job.source.substr(0, job.source.rfind('/') + 1);
    // For a source such as "issues/05.pel" the process moves into "issues/"; when that fails the
    // job ends with 1 before anything is written.
    if (::chdir(directory.empty() ? "/" : directory.c_str()) != 0)
        return 1;
    const std::optional<Manifest> previous = read_manifest(folder);
    // The source is stamped before publishing begins; when no stamp can be taken, the manifest's
    // source is left unset.
    std::optional<FileStamp> source = stamp_of(job.source);
    Ownership files(folder, previous ? &*previous : nullptr);
    IssueSite issue(job, files);
    issue.load();
    issue.collect_articles();
    issue.render_articles();
    issue.plan_names();
    issue.write_all();
    // Stale files are removed only after every new file has been written.
    files.remove_stale();
    Manifest m = issue.manifest();
    if (source)
        m.source = *source;
    if (!write_manifest(folder, m))
        return 1;
    return 0;
}

} // namespace pelda::site
