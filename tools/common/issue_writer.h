#pragma once
// Building issue files: the banner, the stored screens, the gzip body and the
// media area, in the layout the reader opens. Used by pelda-pack and by the
// tests that make their fixtures with it.

#include <array>
#include <cstdint>
#include <string>

namespace pelda::tools {

using Screen = std::array<uint8_t, 4000>; // 80x25 cells, character then attribute

struct IssueImage {
    std::string text;                 // article text, Kamenicky
    std::string issue_number = "01";  // two characters
    Screen title_screen{};            // as shown, not in stored form
    Screen exit_screen{};
    std::string media;                // the media area
    bool reduced = false;             // media base 0: the issue carries no media
};

// A screen in its stored form.
void append_stored_screen(std::string& out, const Screen& screen);

// The 242-byte banner block of a current-format file.
std::string deflated_banner(const std::string& issue_number);

// The text as one gzip stream at the given level.
std::string gzip_bytes(const std::string& text, int level = 9);

// The whole issue file. The media area follows the gzip stream directly.
std::string build_deflated_issue(const IssueImage& image);

// A screen from text lines drawn in grey on black; cells past a line's end
// stay empty (character 0).
Screen text_screen(const std::string& kamenicky_text);

} // namespace pelda::tools
