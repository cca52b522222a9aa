// The pages -htmlall writes for the articles that are not text: a picture
// or animation shown on its page (an animation as an animated GIF), an
// attachment written beside the pages with a link to download it. The
// pages keep the converter's page format.

#include "export/animation_gif.h"
#include "export/html.h"
#include "export/html_internal.h"
#include "export/media_export.h"
#include "issue/issue.h"
#include "platform/files.h"
#include "platform/output_files.h"
#include "program/options.h"

#include <cstring>
#include <optional>

namespace pelda::exporter {

namespace {

constexpr const char* back_label = "Zp\x88t"; // Zpět
constexpr const char* attachment_label = "P\xA9\xA1loha: ";
// The labels and notices are Kamenicky text; notice and write_simple_page translate them to the
// page's characters before any escaping.
constexpr const char* reduced_issue_notice =
    "\xFE Obr\xA0zky, animace a data na export jsou jen v pln\x82 verzi \xFE";
constexpr const char* unreadable_notice = "\xFE Tento soubor se z \x87\xA1sla nepoda\xA9ilo p\xA9\x82\xA1st \xFE";

// Strips one leading '$', so "$ABC" gives "ABC"; any other name comes back unchanged.
std::string without_dollar(const std::string& name)
{
    return name.starts_with('$') ? name.substr(1) : name;
}

// Reads one text line of the issue into a stack buffer of line_capacity bytes. It returns nullopt
// once read_text_line fails, so callers can tell the end of the text from an empty line.
std::optional<std::string> next_line()
{
    char line[issue::line_capacity];
    if (!issue::read_text_line(line, sizeof line))
        return std::nullopt;
    return std::string(line);
}

// Any issue kind but plain text counts here, so long as a media base is set. The page writer's own
// check accepts only deflated issues.
bool issue_has_media()
{
    return issue::state.kind != issue::IssueKind::PlainText && issue::state.media_base != 0;
}

// The media table's entry of an article: the name the media scan gives it.
const MediaEntry* entry_of(const std::string& article_name, const std::string& extension)
{
    // The extension is appended only when it appears nowhere in the name. With ".gif", "$Foto"
    // gives "foto.gif", and "$FOTO.GIF" also gives "foto.gif".
    std::string name = ascii_lower(without_dollar(article_name));
    if (name.find(extension) == std::string::npos)
        name += extension;
    // The first entry with that exact name wins; nullptr when there is none.
    for (const MediaEntry& e : media_table.entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

std::string notice(const char* text)
{
    // The text is translated, then escaped, then centred in white.
    return "<FONT COLOR=\"#FFFFFF\"><CENTER>" + escaped_text(translated(text)) + "</CENTER></FONT>\n";
}

platform::OutputResult write_simple_page(const std::string& page_name, const std::string& article_name,
                                         const std::string& body)
{
    // The back link steps one entry back in the browser history.
    const std::string back = "<A HREF=\"javascript:history.go(-1)\">" + translated(back_label) + "</A>\n";
    const std::string page = page_start(without_dollar(article_name)) + body + "\n" + back + page_end;
    // The page goes under page_name alone, with no free-name candidates, and its line feeds become
    // CR LF.
    return platform::write_output({{page_name}, "page:" + article_name}, dos_lines(page));
}

// The picture under the export's name (a free one when that is taken); an
// animation becomes an animated GIF. Empty when nothing could be written.
std::string write_picture(const MediaEntry& entry, bool animation)
{
    // A still picture is copied as it is. It counts only when the copy is complete and the output
    // was placed.
    if (!animation) {
        const MediaCopy copy = copy_media_item(entry, platform::safe_file_name(entry.name));
        platform::report_output(entry.name, copy.output);
        return copy.complete && copy.output.ok() ? copy.output.name : std::string();
    }
    // An animation is read whole and converted. An incomplete read or a failed conversion returns
    // "" and writes nothing.
    const MediaBytes item = media_item_bytes(entry);
    const auto* data = reinterpret_cast<const uint8_t*>(item.bytes.data());
    const std::optional<std::string> gif =
        item.complete ? animation_as_gif(std::span<const uint8_t>(data, item.bytes.size())) : std::nullopt;
    if (!gif)
        return {};
    // A trailing ".fli" is swapped, so "intro.fli" becomes "intro.gif"; any other name gets ".gif"
    // appended.
    std::string name = platform::safe_file_name(entry.name);
    if (name.ends_with(".fli"))
        name.resize(name.size() - 4);
    name += ".gif";
    // The GIF may go under a free name when the wanted one is taken. The returned name is the one
    // actually used.
    const platform::OutputResult output =
        platform::write_output({platform::free_name_candidates(name), "media:" + entry.name}, *gif);
    platform::report_output(name, output);
    return output.ok() ? output.name : std::string();
}

} // namespace

platform::OutputResult write_medium_page(const std::string& page_name, const std::string& article_name,
                                         const std::string& keyword)
{
    // Maps the keyword to the extension of the media entry; an unknown keyword keeps ".gif".
    static const std::pair<const char*, const char*> extensions[] = {
        {"$PIC", ".gif"}, {"$PNG", ".png"}, {"$JPG", ".jpg"}, {"$FLI", ".fli"}};
    const char* extension = ".gif";
    for (const auto& [word, ext] : extensions)
        if (keyword == word)
            extension = ext;
    // Without media the page is still written, with the notice in place of the picture.
    if (!issue_has_media())
        return write_simple_page(page_name, article_name, notice(reduced_issue_notice));
    const MediaEntry* entry = entry_of(article_name, extension);
    const std::string picture = entry != nullptr ? write_picture(*entry, keyword == "$FLI") : std::string();
    // A missing entry and a failed write both end here: the outputs are marked incomplete, and the
    // page still gets written with the unreadable notice.
    if (picture.empty()) {
        platform::mark_outputs_incomplete();
        return write_simple_page(page_name, article_name, notice(unreadable_notice));
    }
    // The image source is the path prefix plus the name actually written, escaped for the
    // attribute.
    return write_simple_page(page_name, article_name,
                             "<CENTER><IMG SRC=\"" + escaped_attribute(options.path_prefix + picture) +
                                 "\" ALT=\"Obr\xE1zek\"></CENTER>\n");
}

platform::OutputResult write_attachment_page(const std::string& page_name, const std::string& article_name,
                                             const std::string& keyword)
{
    // An article that cannot be found gives an empty result, and no page is written.
    if (!issue::seek_article(article_name))
        return {};
    // After the keyword line come the name line and then either text lines up to "$END" ($EXPORT)
    // or an offset line and a count line.
    next_line(); // the keyword
    const std::string name_line = next_line().value_or("");
    std::string bytes;
    bool readable = true;
    if (keyword == "$EXPORT") {
        // The lines up to "$END", each ending in CR LF, as the reader writes them.
        while (const std::optional<std::string> line = next_line()) {
            if (*line == "$END")
                break;
            bytes += *line + "\r\n";
        }
    } else {
        // Without a media base the page carries the notice, and here the outputs are not marked
        // incomplete.
        if (issue::state.media_base == 0)
            return write_simple_page(page_name, article_name, notice(reduced_issue_notice));
        const std::optional<std::string> offset = next_line();
        const std::optional<std::string> count = next_line();
        readable = offset && count;
        if (readable) {
            // The offset is relative to the media base and is widened to int64_t before the sum. A
            // short read, or a size other than the count, makes the attachment unreadable.
            const MediaEntry entry{name_line, int64_t{issue::state.media_base} + issue::parse_decimal(offset->c_str()),
                                   issue::parse_decimal(count->c_str())};
            const MediaBytes item = media_item_bytes(entry);
            readable = item.complete && static_cast<int64_t>(item.bytes.size()) == entry.size;
            bytes = item.bytes;
        }
    }
    // Written into the pages' folder only, never over another file.
    const std::string wanted = platform::safe_file_name(name_line);
    platform::OutputResult output;
    // Nothing is written when the bytes are unreadable or the name sanitises to nothing.
    if (readable && !wanted.empty()) {
        output = platform::write_output({platform::free_name_candidates(wanted), "attachment:" + article_name}, bytes);
        platform::report_output(wanted, output);
    }
    if (!output.ok()) {
        platform::mark_outputs_incomplete();
        return write_simple_page(page_name, article_name, notice(unreadable_notice));
    }
    // The link points at output.name, the name the file went under, while its text shows the
    // wanted name. The size counts the bytes written, so an $EXPORT text includes its added CR LF.
    const std::string body = "<CENTER>" + translated(attachment_label) + "<A HREF=\"" + escaped_attribute(output.name) + "\">" +
                             escaped_text(translated(wanted)) + "</A> (" + std::to_string(bytes.size()) +
                             " B)</CENTER>\n";
    return write_simple_page(page_name, article_name, body);
}

} // namespace pelda::exporter
