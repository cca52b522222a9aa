// The issue loader on arbitrary files: header, stored screens, gzip body,
// old LZHUF body or plain text, and the article index must never crash or
// read out of bounds.

#include "issue/issue.h"
#include "issue/lzhuf.h"
#include "platform/console.h"
#include "fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t body_end = pelda::issue::body_offset + 4; // past the text length of either format
constexpr int32_t max_lzhuf_text = 1 << 16;

int32_t declared_length(const uint8_t* data, size_t size)
{
    if (size < body_end)
        return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | data[pelda::issue::body_offset + i];
    return static_cast<int32_t>(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pelda;
    static std::string console;
    platform::console_capture(&console);
    console.clear();
    const std::string& path = fuzz::input_file_with(data, size);

    issue::reset();
    issue::IssueKind kind = issue::detect_issue(path.c_str());
    if (kind != issue::IssueKind::PlainText)
        issue::measure_title_screen();
    if (kind == issue::IssueKind::Deflated) {
        // A negative length ends the program by design; that is not a crash.
        if (declared_length(data, size) < 0)
            return 0;
        issue::load_deflated_body(path.c_str(), issue::body_offset);
    } else if (kind == issue::IssueKind::Lzhuf) {
        // A missing or negative length ends the program by design; a huge
        // one is only slow to decode out of the zero bits after the input.
        const int32_t length = declared_length(data, size);
        if (size < body_end || length < 0 || length > max_lzhuf_text)
            return 0;
        issue::load_lzhuf_body(path.c_str(), issue::body_offset);
    } else if (kind == issue::IssueKind::PlainText) {
        issue::load_plain_file(path.c_str());
    } else {
        return 0;
    }
    issue::build_article_index();
    // A name finds its first entry. A few names are enough: looking up every
    // one of a thousand entries would make each input cost a million compares.
    const std::vector<issue::ArticleEntry>& entries = issue::state.index.entries;
    for (size_t i : {size_t{0}, entries.size() / 2, entries.size() - 1}) {
        if (i >= entries.size())
            continue;
        size_t first = 0;
        while (entries[first].name != entries[i].name)
            ++first;
        if (issue::find_article(entries[i].name) != entries[first].position)
            std::abort();
    }
    return 0;
}
