#pragma once
// What pelda-pack does to an article text before it becomes an issue: the
// UTF-8 source is carried into Kamenicky, and every media reference that
// names an existing file is replaced by the file's offset in the media area.

#include <string>
#include <vector>

namespace pelda::tools {

// UTF-8 to Kamenicky. False, with a message naming the line and column
// (both from 1), when the input is not UTF-8 or holds a character the code
// page lacks.
bool utf8_to_kamenicky(const std::string& utf8, std::string& out, std::string& error);

// Rewrites the references of an article text (Kamenicky) and collects the
// files they name into `media`:
// - a "$PIC", "$PNG", "$JPG" or "$FLI" line right after an article name line:
//   the next line, when it names a file under `base_dir`, becomes the
//   file's offset in the media area;
// - "$EXPBIN" right after a name line: when its name line names a file, the
//   offset and size lines are inserted after it (the name itself stays).
// A file named twice is stored once. Lines that name no file pass unchanged,
// and those that are not offsets either (a decimal number for a picture; an
// offset line and a size line after an attachment's name) are returned, so
// that a misspelt name is not found out only by a reader.
struct MissingMedia {
    size_t line;          // of the reference, from 1
    std::string keyword;  // "$PIC" ... "$EXPBIN"
    std::string name;
};
std::vector<MissingMedia> pack_references(const std::string& text, const std::string& base_dir,
                                          std::string& packed_text, std::string& media);

} // namespace pelda::tools
