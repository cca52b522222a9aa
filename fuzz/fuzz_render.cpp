// Renders every article of an issue text made from the input, and works the
// button table of each drawn one. The first byte chooses the issue's shape:
// bit 0 gives it a media area (the input itself, so "$EXPBIN" reads real
// bytes), bit 1 makes it an issue file rather than plain text. Attachments
// land in a scratch directory that is emptied after every input.

#include "article/article.h"
#include "issue/issue.h"
#include "platform/files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace pelda;

constexpr const char* issue_name = "issue.bin";

std::string scratch_path; // in TMPDIR; removed at exit, left only by a crash
int home_directory = -1;  // where the runner reads its inputs, relative paths and all

void remove_scratch_directory()
{
    std::error_code ec;
    std::filesystem::remove_all(scratch_path, ec);
}

// Attachments go to the current directory, so each input runs inside the
// scratch directory and the runner gets its own directory back afterwards.
void enter_scratch_directory()
{
    static const bool made = [] {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "pelda-fuzz-render-XXXXXX").string();
        home_directory = open(".", O_RDONLY | O_DIRECTORY);
        if (ec || home_directory < 0 || mkdtemp(pattern.data()) == nullptr)
            std::abort();
        scratch_path = pattern;
        std::atexit(remove_scratch_directory);
        return article::allocate_cell_buffer();
    }();
    if (!made || chdir(scratch_path.c_str()) != 0)
        std::abort();
}

void leave_scratch_directory()
{
    if (fchdir(home_directory) != 0)
        std::abort();
}

void empty_scratch_directory()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(".", ec))
        std::filesystem::remove_all(entry.path(), ec);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// What a drawn article promises the screen drivers and the main loop.
void check_drawn_article(int rows)
{
    const article::LinkTable& links = article::state.link_table;
    check(rows <= article::max_article_rows);
    check(rows < article::state.cell_buffer.capacity_rows());
    check(links.last_index == static_cast<int>(links.records.size()) - 1);
    for (const article::LinkRecord& link : links.records) {
        check(link.row >= 0 && link.row < rows);
        check(std::memchr(link.target, '\0', sizeof link.target) != nullptr);
    }
}

void work_buttons(int rows)
{
    article::highlight_link(article::state.link_table.last_index);
    article::keep_selection_in_view(0, 29, 1);
    article::pick_link_in_view(rows / 2, rows, -1);
    check(article::state.selected_link <= article::state.link_table.last_index);
    article::highlight_link(article::previous_link(rows / 2));
    article::highlight_link(article::next_link(rows / 2));
    (void)article::link_at(0, 5);
    for (const article::LinkRecord& link : article::state.link_table.records)
        (void)article::back_count(link.target);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    enter_scratch_directory();
    const uint8_t shape = size > 0 ? data[0] : 0;
    issue::reset();
    if (size > 0)
        issue::state.text.bytes.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (shape & 1) {
        // A file that cannot be written leaves the media unreadable, which the
        // renderer must survive as well.
        (void)platform::write_whole_file(issue_name, std::string(reinterpret_cast<const char*>(data), size));
        issue::state.file_name = issue_name;
        issue::state.media_base = 1;
    }
    issue::state.kind = (shape & 2) ? issue::IssueKind::Deflated : issue::IssueKind::PlainText;
    issue::build_article_index();

    // find_article gives the first entry of a name, so each name is enough once.
    std::set<std::string> names;
    for (const issue::ArticleEntry& entry : issue::state.index.entries)
        names.insert(entry.name);
    for (const std::string& name : names) {
        article::state.selected_link = -1;
        const int result = article::render_article(name);
        check(result >= article::render_expbin_failed && result != -1);
        if (result > 0) {
            check_drawn_article(result);
            work_buttons(result);
        }
    }
    empty_scratch_directory();
    leave_scratch_directory();
    return 0;
}
