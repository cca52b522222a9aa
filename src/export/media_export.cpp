#include "export/media_export.h"

#include "issue/issue.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace pelda::exporter {

MediaTable media_table;

namespace {

struct MediaKeyword {
    const char* line;
    const char* extension;
};

constexpr MediaKeyword media_keywords[] = {
    {"$PIC", ".gif"}, {"$PNG", ".png"}, {"$JPG", ".jpg"}, {"$FLI", ".fli"}};

std::string lower_case(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        out += c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    }
    return out;
}

bool already_listed(const std::string& name)
{
    for (const MediaEntry& e : media_table.entries)
        if (e.name == name)
            return true;
    return false;
}

const char* media_extension(const char* line)
{
    for (const MediaKeyword& k : media_keywords)
        if (std::strcmp(line, k.line) == 0)
            return k.extension;
    return nullptr;
}

// Reads the offset line of a declaration and counts the entry; false when
// the text ends first.
bool add_entry(std::string name, char* line)
{
    if (!issue::read_text_line(line, issue::line_capacity))
        return false;
    int64_t offset = static_cast<int64_t>(issue::state.media_base) + issue::parse_decimal(line);
    media_table.entries.push_back({std::move(name), offset, 0});
    return true;
}

void sort_by_offset()
{
    // Passes of adjacent swaps until none happens: equal offsets keep their order.
    auto& e = media_table.entries;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (size_t i = 0; i + 1 < e.size(); ++i) {
            if (e[i].offset > e[i + 1].offset) {
                std::swap(e[i], e[i + 1]);
                swapped = true;
            }
        }
    }
}

// The items lie back to back in offset order, the last one running to the
// end of the file. pelda-pack stores a file that several articles use once,
// so names that share an offset all stand for the item found there: each
// takes the distance to the next larger offset.
void derive_sizes()
{
    auto& e = media_table.entries;
    const int64_t file_length = issue::issue_file_length();
    size_t next = 0; // the first entry at a larger offset than entry i
    for (size_t i = 0; i < e.size(); ++i) {
        next = std::max(next, i + 1);
        while (next < e.size() && e[next].offset == e[i].offset)
            ++next;
        e[i].size = (next < e.size() ? e[next].offset : file_length) - e[i].offset;
    }
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

void media_scan()
{
    media_table.entries.clear();
    if (issue::state.media_base == 0)
        return;
    issue::seek_text(0);
    char line[issue::line_capacity];
    std::string previous;
    bool have_previous = false;
    while (issue::read_text_line(line, issue::line_capacity)) {
        if (const char* extension = media_extension(line)) {
            // The article's name line stands right before its keyword; on the
            // text's first line there is none, and nothing is declared.
            if (have_previous) {
                std::string name = lower_case(previous.c_str());
                name.erase(0, 1);
                if (name.find(extension) == std::string::npos)
                    name += extension;
                if (!already_listed(name) && !add_entry(std::move(name), line))
                    break;
            }
        } else if (std::strcmp(line, "$EXPBIN") == 0) {
            if (!issue::read_text_line(line, issue::line_capacity))
                break;
            std::string name = lower_case(line);
            if (!already_listed(name) && !add_entry(std::move(name), line))
                break;
        }
        previous = line;
        have_previous = true;
    }
    sort_by_offset();
    derive_sizes();
}

MediaBytes media_item_bytes(const MediaEntry& entry)
{
    MediaBytes item;
    int64_t length = issue::issue_file_length();
    // An entry outside the file, or with a negative size, is written empty:
    // nothing is read past the file or allocated from a bogus size.
    bool valid = entry.offset >= 0 && entry.offset <= length && entry.size >= 0;
    bool read_ok = true;
    if (valid && entry.size > 0) {
        int64_t size = std::min(entry.size, length - entry.offset);
        platform::FileHandle f = platform::open_file(issue::state.file_name, "rb");
        read_ok = f && std::fseek(f.get(), static_cast<long>(entry.offset), SEEK_SET) == 0;
        if (read_ok) {
            item.bytes.resize(static_cast<size_t>(size));
            item.bytes.resize(std::fread(item.bytes.data(), 1, item.bytes.size(), f.get()));
        }
    }
    item.complete = valid && read_ok;
    return item;
}

MediaCopy copy_media_item(const MediaEntry& entry, const std::string& wanted)
{
    MediaBytes item = media_item_bytes(entry);
    std::string& bytes = item.bytes;
    // The GIF viewer never looked at the signature; exported files get a proper one.
    if (wanted.find(".gif") != std::string::npos)
        for (size_t i = 0; i < std::min<size_t>(6, bytes.size()); ++i)
            bytes[i] = "GIF87a"[i];
    MediaCopy copy;
    copy.output = platform::write_output({platform::free_name_candidates(wanted), "media:" + entry.name}, bytes);
    copy.complete = item.complete;
    if (!copy.complete)
        platform::mark_outputs_incomplete();
    return copy;
}

void export_issue()
{
    platform::console_print(" \x10 Exportuju:\n");
    std::string text_name = "pelda.0" + issue::state.issue_number;
    // Writing the text under the issue file's own name would destroy the issue
    // before its media are read; the text then goes beside it.
    if (same_file(text_name, issue::state.file_name))
        text_name += ".txt";
    platform::console_print(" %s -> %ld\n", text_name.c_str(), static_cast<long>(issue::state.text.bytes.size()));
    const platform::OutputResult text =
        platform::write_output({platform::free_name_candidates(text_name), "text"}, issue::state.text.bytes);
    platform::report_output(text_name, text);
    if (text.status == platform::OutputStatus::Failed)
        platform::console_print(" \x10 Nelze zapsat soubor %s\n", text_name.c_str());

    for (const MediaEntry& e : media_table.entries) {
        platform::console_print(" %s -> %d (%d)\n", e.name.c_str(), static_cast<int>(e.offset), static_cast<int>(e.size));
        if (issue::state.media_base == 0)
            continue;
        const std::string target = platform::safe_file_name(e.name);
        if (target.empty()) {
            platform::console_print(" \x10 Nelze exportovat %s\n", e.name.c_str());
            platform::mark_outputs_incomplete();
            continue;
        }
        const MediaCopy copy = copy_media_item(e, target);
        platform::report_output(target, copy.output);
        if (!copy.complete || copy.output.status == platform::OutputStatus::Failed)
            platform::console_print(" \x10 Nelze exportovat %s\n", e.name.c_str());
    }
    platform::sync_current_directory();
}

} // namespace pelda::exporter
