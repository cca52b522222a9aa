#pragma once
// Building issue files of the old format: the banner with the old magic and
// one issue digit, the media base, the two stored screens, the LZHUF body and
// the media area. The reader rewrites such a file in the current format the
// first time it opens it.

#include "common/issue_writer.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pelda::tools {

struct OldIssueImage {
    std::string text;       // article text, Kamenicky
    char issue_digit = '1'; // the old banner holds one character
    Screen title_screen{};  // as shown, not in stored form
    Screen exit_screen{};
    std::string media;      // the media area
    bool reduced = false;   // media base 0: the issue carries no media
    std::optional<int32_t> media_base; // written instead of the real base (damaged headers)
};

// The 242-byte banner block: the magic "\xFE Pelda #" at offset 114 and the
// digit at 123, inside a box like the current banner's.
std::string lzhuf_banner(char issue_digit);

// The whole file; the media area follows the LZHUF stream directly.
std::string build_lzhuf_issue(const OldIssueImage& image);

} // namespace pelda::tools
