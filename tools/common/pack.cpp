/*
 * Prepares article text for an issue. UTF-8 is converted to Kamenicky one code point at a time,
 * and media references are rewritten against a media string the caller owns. pack_references
 * splits the text on LF and looks only at keyword lines that directly follow a name line. It asks
 * MediaCollector to append the file each reference names and joins the lines back, ending with a
 * newline only if the input did. MediaCollector remembers each path's offset and size, so a file
 * named twice is read and stored once.
 */
#include "common/pack.h"

#include "platform/files.h"
#include "platform/kamenicky.h"

#include <cstdio>
#include <map>
#include <vector>

namespace pelda::tools {

namespace {

// Decodes one UTF-8 sequence at `i`; returns false on a malformed one.
bool next_code_point(const std::string& s, size_t& i, char32_t& cp)
{
    auto b0 = static_cast<uint8_t>(s[i]);
    // The lead byte's high bits give the count of continuation bytes: 0xxxxxxx none, 110xxxxx one,
    // 1110xxxx two, 11110xxx three; a stray continuation byte or 0xF8 and above gives -1.
    int extra = b0 < 0x80 ? 0 : (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
    // The last continuation byte sits at i + extra, so it must be below size.
    if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= s.size()))
        return false;
    cp = extra == 0 ? b0 : extra == 1 ? (b0 & 0x1Fu) : extra == 2 ? (b0 & 0x0Fu) : (b0 & 0x07u);
    for (int k = 1; k <= extra; ++k) {
        auto b = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80)
            return false;
        // Example: C3 A1 keeps 0x03 from the lead byte, then (0x03 << 6) | 0x21 = 0xE1.
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // i advances past the whole sequence only on success.
    i += static_cast<size_t>(extra) + 1;
    return true;
}

// Splits on LF alone, so any CR stays at the end of its line. Empty text gives no lines and
// final_newline true.
std::vector<std::string> split_lines(const std::string& text, bool& final_newline)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            final_newline = false;
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    final_newline = true;
    return lines;
}

std::string without_cr(const std::string& line)
{
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

bool is_keyword(const std::string& line)
{
    for (const char* k : {"$END", "$PIC", "$PNG", "$JPG", "$FLI", "$EXPORT", "$EXPBIN"})
        if (line == k)
            return true;
    return false;
}

// A reference the reader takes as an offset: optional blanks and sign, then
// digits and nothing else.
bool is_offset(const std::string& line)
{
    // Example: "  -12" passes; "+", "12a", "" and a line of blanks do not, and neither does a
    // trailing blank.
    size_t i = line.find_first_not_of(' ');
    if (i != std::string::npos && (line[i] == '+' || line[i] == '-'))
        ++i;
    if (i == std::string::npos || i >= line.size())
        return false;
    return line.find_first_not_of("0123456789", i) == std::string::npos;
}

// Holds references to the caller's base directory and media string, so files are appended straight
// into the caller's media.
struct MediaCollector {
    const std::string& base_dir;
    std::string& media;
    std::map<std::string, std::pair<size_t, size_t>> stored; // path -> offset, size

    // Appends the file once; false when there is no such file.
    bool add(const std::string& name, size_t& offset, size_t& size)
    {
        // Relative names are joined to base_dir; names starting with '/' are used as given.
        std::string path = name.empty() || name[0] == '/' ? name : base_dir + "/" + name;
        if (name.empty() || !platform::regular_file_exists(path.c_str()))
            return false;
        // A path seen before returns its first offset and size without reading the file again.
        if (auto it = stored.find(path); it != stored.end()) {
            offset = it->second.first;
            size = it->second.second;
            return true;
        }
        std::string bytes;
        if (!platform::read_whole_file(path.c_str(), bytes))
            return false;
        // Offsets count from whatever media already held on entry; into an empty media string the
        // first file lands at 0.
        offset = media.size();
        size = bytes.size();
        media += bytes;
        stored[path] = {offset, size};
        return true;
    }
};

} // namespace

// out is cleared first and holds the part converted so far on failure. The column counts code
// points rather than bytes and resets only at LF.
bool utf8_to_kamenicky(const std::string& utf8, std::string& out, std::string& error)
{
    out.clear();
    int line = 1;
    int column = 1;
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        if (!next_code_point(utf8, i, cp)) {
            error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": not UTF-8";
            return false;
        }
        // CR and LF are copied as they are, without a code-page lookup.
        if (cp == U'\n' || cp == U'\r') {
            out += static_cast<char>(cp);
            if (cp == U'\n') {
                ++line;
                column = 1;
            }
            continue;
        }
        int b = platform::unicode_to_kamenicky(cp);
        if (b < 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
            error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": character " +
                    hex + " has no Kamenicky code";
            return false;
        }
        out += static_cast<char>(b);
        ++column;
    }
    return true;
}

std::vector<MissingMedia> pack_references(const std::string& text, const std::string& base_dir,
                                          std::string& packed_text, std::string& media)
{
    std::vector<MissingMedia> missing;
    bool final_newline = true;
    std::vector<std::string> lines = split_lines(text, final_newline);
    MediaCollector collector{base_dir, media, {}};
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = without_cr(lines[i]);
        // The line is copied with its CR; only the comparisons use the CR-less form.
        out.push_back(lines[i]);
        // A name line is any line starting with '$' that is not one of the keywords, so a keyword
        // counts only directly under one.
        bool after_name = i > 0 && !without_cr(lines[i - 1]).empty() && without_cr(lines[i - 1])[0] == '$' &&
                          !is_keyword(without_cr(lines[i - 1]));
        // A keyword on the last line has no reference after it and passes unchanged.
        if (!after_name || i + 1 >= lines.size())
            continue;
        size_t offset = 0;
        size_t size = 0;
        const std::string reference = without_cr(lines[i + 1]);
        // For a picture keyword, the reference line is replaced by the offset, and ++i keeps the
        // name from also being copied.
        if (line == "$PIC" || line == "$PNG" || line == "$JPG" || line == "$FLI") {
            if (collector.add(reference, offset, size)) {
                out.push_back(std::to_string(offset));
                ++i;
            } else if (!is_offset(reference)) {
                // The reference sits at index i + 1, which is line i + 2 counting from 1. A
                // reference that already reads as an offset is not reported.
                missing.push_back({i + 2, line, reference});
            }
        } else if (line == "$EXPBIN") {
            if (collector.add(reference, offset, size)) {
                out.push_back(lines[i + 1]);
                out.push_back(std::to_string(offset));
                out.push_back(std::to_string(size));
                ++i;
            } else if (i + 3 >= lines.size() || !is_offset(without_cr(lines[i + 2]))
                       || !is_offset(without_cr(lines[i + 3]))) {
                missing.push_back({i + 2, line, reference});
            }
        }
    }
    // Inserted number lines carry no CR, while copied lines keep theirs.
    packed_text.clear();
    for (size_t i = 0; i < out.size(); ++i) {
        packed_text += out[i];
        if (i + 1 < out.size() || final_newline)
            packed_text += '\n';
    }
    return missing;
}

} // namespace pelda::tools
