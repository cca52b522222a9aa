// "$EXPORT" and "$EXPBIN": attachments that reading an article writes into
// the current directory. A name taken from the issue is reduced to its last
// component, an existing file is never replaced, and a file appears only
// once every byte of it is on disk.

#include "article/article.h"
#include "article/internal.h"

#include "issue/issue.h"
#include "platform/files.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace pelda::article {

namespace {

enum class Written { Done, AlreadyThere, Failed };

// The name line of an attachment. The name as written is kept for the error
// message; the one returned is safe to create (empty when refused).
std::string read_attachment_name()
{
    char line[issue::line_capacity];
    issue::read_text_line(line, sizeof line);
    assign_cut(state.media_request.attachment, line);
    return platform::safe_file_name(state.media_request.attachment);
}

// Exclusive creation through link(), so a file that appeared after the
// existence check is still left alone.
Written write_new_file(const std::string& name, const std::string& bytes)
{
    if (platform::write_file_atomically(name, bytes, true))
        return Written::Done;
    return platform::regular_file_exists(name.c_str()) ? Written::AlreadyThere : Written::Failed;
}

// The lines up to "$END", each ending in CR LF as DOS text files do. False
// when the text ends first.
bool collect_text_block(std::string& content)
{
    char line[issue::line_capacity];
    while (issue::read_text_line(line, sizeof line)) {
        if (std::strcmp(line, "$END") == 0)
            return true;
        content += line;
        content += "\r\n";
    }
    return false;
}

// Reads `size` bytes of the issue file from `start`; false when any of them
// lies outside the file or cannot be read.
bool read_issue_bytes(int64_t start, int64_t size, std::string& bytes)
{
    const int64_t length = issue::issue_file_length();
    if (start < 0 || size < 0 || length < 0 || start > length || size > length - start)
        return false;
    platform::FileHandle f = platform::open_file(issue::state.file_name, "rb");
    if (!f)
        return false;
    bool ok = fseeko(f.get(), static_cast<off_t>(start), SEEK_SET) == 0;
    try {
        if (ok) {
            bytes.resize(static_cast<size_t>(size));
            ok = std::fread(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    return ok;
}

} // namespace

int export_text_attachment()
{
    const std::string name = read_attachment_name();
    if (name.empty())
        return render_export_failed;
    if (issue::issue_file_exists(name.c_str()))
        return render_medium;
    std::string content;
    const bool ended = collect_text_block(content);
    // A block without "$END" still gets what it held, then counts as an
    // article without an end.
    if (write_new_file(name, content) == Written::Failed)
        return render_export_failed;
    return ended ? render_medium : render_without_end;
}

int export_binary_attachment()
{
    const std::string name = read_attachment_name();
    if (issue::state.media_base == 0) {
        state.media_missing = true;
        return render_medium;
    }
    if (name.empty())
        return render_expbin_failed;
    if (issue::issue_file_exists(name.c_str()))
        return render_medium;
    char line[issue::line_capacity];
    issue::read_text_line(line, sizeof line);
    const int64_t offset = issue::parse_decimal(line);
    issue::read_text_line(line, sizeof line);
    const int64_t size = issue::parse_decimal(line);
    std::string bytes;
    if (!read_issue_bytes(int64_t{issue::state.media_base} + offset, size, bytes))
        return render_expbin_failed;
    return write_new_file(name, bytes) == Written::Failed ? render_expbin_failed : render_medium;
}

} // namespace pelda::article
