// The issue loader on arbitrary files: header, stored screens, gzip body or
// plain text, and the article index must never crash or read out of bounds.

#include "issue/issue.h"
#include "platform/console.h"
#include "fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

int32_t declared_length(const uint8_t* data, size_t size)
{
    if (size < 8250)
        return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | data[8246 + i];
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
    } else if (kind == issue::IssueKind::PlainText) {
        issue::load_plain_file(path.c_str());
    } else {
        return 0;
    }
    issue::build_article_index();
    for (const issue::ArticleEntry& e : issue::state.index.entries)
        (void)issue::find_article(e.name);
    return 0;
}
