// The record of the files pelda-site wrote into a folder, and the rule it
// keeps by it: a file is replaced only when the record names it and it is
// still exactly as the tool left it (size and modification time).

#include "site/site.h"

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace pelda::site {

namespace {

// The first line of every manifest; read_manifest rejects a file that starts otherwise.
constexpr const char* manifest_magic = "pelda-site-manifest";

std::string path_in(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

std::string stamp_text(const FileStamp& stamp)
{
    return std::to_string(stamp.size) + " " + std::to_string(stamp.mtime_ns);
}

// "file SIZE MTIME NAME": the last record of a name counts.
void add_file_line(std::map<std::string, FileStamp>& files, std::istringstream& line)
{
    FileStamp stamp;
    std::string name;
    // If the numbers fail to parse, the stream fails, getline leaves name empty, and the line is
    // ignored. get() skips the one separator so that names may hold spaces.
    line >> stamp.size >> stamp.mtime_ns;
    line.get();
    std::getline(line, name);
    if (!name.empty())
        files[name] = stamp;
}

// Skips the single separator and keeps the remainder verbatim, spaces included.
std::string rest_of(std::istringstream& line)
{
    std::string rest;
    line.get();
    std::getline(line, rest);
    return rest;
}

// A new name must not land on a file that appeared since the plan was made.
bool rename_without_replacing(const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    // With RENAME_NOREPLACE the rename fails with EEXIST if the target exists. EINVAL or ENOSYS
    // means the flag is unsupported, so the code falls back to link().
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // File systems without the flag: link() refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

// stat follows symlinks, and anything that is not a regular file gives nullopt. The time is in
// nanoseconds: 2 s and 5 ns give 2000000005.
std::optional<FileStamp> stamp_of(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{static_cast<int64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<Manifest> read_manifest(const std::string& folder)
{
    std::ifstream in(path_in(folder, manifest_name));
    std::string text;
    // A missing file, an empty file or a wrong first line all give nullopt. Unknown keys further
    // on are ignored.
    if (!in || !std::getline(in, text) || text != manifest_magic)
        return std::nullopt;
    Manifest m;
    std::map<std::string, FileStamp> files;
    while (std::getline(in, text)) {
        std::istringstream line(text);
        std::string key;
        line >> key;
        if (key == "format")
            line >> m.format;
        else if (key == "source") {
            line >> m.source.size >> m.source.mtime_ns;
            m.source_path = rest_of(line);
        } else if (key == "status")
            m.ok = rest_of(line) == "ok";
        else if (key == "number")
            m.number = rest_of(line);
        else if (key == "title")
            m.title = rest_of(line);
        else if (key == "entry")
            m.entry = rest_of(line);
        else if (key == "picture")
            m.picture = rest_of(line);
        else if (key == "picture-size")
            line >> m.picture_size.first >> m.picture_size.second;
        else if (key == "root")
            m.root_targets.push_back(rest_of(line));
        else if (key == "problem")
            m.problems.push_back(rest_of(line));
        else if (key == "file")
            add_file_line(files, line);
    }
    // Through the map, duplicate names keep their last record, and m.files ends up sorted by name.
    m.files.assign(files.begin(), files.end());
    return m;
}

// The text is written to a temporary file, and rename() then replaces the old manifest in one
// step. On any failure the old manifest stays and false is returned.
bool write_manifest(const std::string& folder, const Manifest& m)
{
    std::string text = std::string(manifest_magic) + "\n";
    text += "format " + std::to_string(m.format) + "\n";
    if (!m.source_path.empty())
        text += "source " + stamp_text(m.source) + " " + m.source_path + "\n";
    text += std::string("status ") + (m.ok ? "ok" : "failed") + "\n";
    // Empty values are dropped, including empty root or problem entries, so they do not come back
    // from read_manifest.
    auto field = [&text](const char* key, const std::string& value) {
        if (!value.empty())
            text += std::string(key) + " " + value + "\n";
    };
    field("number", m.number);
    field("title", m.title);
    field("entry", m.entry);
    field("picture", m.picture);
    if (!m.picture.empty())
        field("picture-size", std::to_string(m.picture_size.first) + " " + std::to_string(m.picture_size.second));
    for (const std::string& target : m.root_targets)
        field("root", target);
    for (const std::string& problem : m.problems)
        field("problem", problem);
    for (const auto& [name, stamp] : m.files)
        text += "file " + stamp_text(stamp) + " " + name + "\n";
    const std::string final_path = path_in(folder, manifest_name);
    const std::string temp_path = final_path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = platform::write_all(fd, text.data(), text.size());
    // close is checked even after a failed write, and the temporary file is removed on every
    // failure path.
    if (::close(fd) != 0 || !written || ::rename(temp_path.c_str(), final_path.c_str()) != 0) {
        ::unlink(temp_path.c_str());
        return false;
    }
    return true;
}

// A file line is appended as soon as each file is written, so a run that stops midway still leaves
// a record of its files. A manifest created here starts as "status failed" until write_manifest
// replaces it. Errors are ignored.
void note_written_file(const std::string& folder, const std::string& name, const FileStamp& stamp)
{
    const std::string path = path_in(folder, manifest_name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    struct stat st {};
    std::string line;
    if (::fstat(fd, &st) == 0 && st.st_size == 0)
        line = std::string(manifest_magic) + "\nstatus failed\n";
    line += "file " + stamp_text(stamp) + " " + name + "\n";
    platform::write_all(fd, line.data(), line.size());
    ::close(fd);
}

Ownership::Ownership(std::string folder, const Manifest* previous) : folder_(std::move(folder))
{
    if (previous != nullptr)
        previous_.insert(previous->files.begin(), previous->files.end());
}

// Names come in the order they were first recorded, each with its latest stamp.
std::vector<std::pair<std::string, FileStamp>> Ownership::written() const
{
    std::vector<std::pair<std::string, FileStamp>> files;
    for (const std::string& name : written_order_)
        files.emplace_back(name, written_.at(name));
    return files;
}

// A missing path may be written. Any other lstat error refuses. Symlinks and other non-regular
// files are refused, because lstat does not follow links. An existing file is writable only if its
// current stamp equals the one recorded for it by the previous run or by this one.
bool Ownership::may_write(const std::string& name) const
{
    const std::string path = path_in(folder_, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    const std::optional<FileStamp> now = S_ISREG(st.st_mode) ? stamp_of(path) : std::nullopt;
    if (!now)
        return false;
    auto recorded = [&](const std::unordered_map<std::string, FileStamp>& files) {
        const auto found = files.find(name);
        return found != files.end() && found->second == *now;
    };
    return recorded(previous_) || recorded(written_);
}

namespace {

// Our file is already exactly this: it is left as it is, so that whatever
// copies the site somewhere sees no change.
bool already_there(const std::string& path, const std::string& bytes)
{
    // Sizes are compared first, so only files of the same length are read and compared byte by
    // byte.
    const std::optional<FileStamp> stamp = stamp_of(path);
    if (!stamp || stamp->size != static_cast<int64_t>(bytes.size()))
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string content(bytes.size(), '\0');
    return in.read(content.data(), static_cast<std::streamsize>(content.size())) && content == bytes;
}

} // namespace

void Ownership::record(const std::string& name, const FileStamp& stamp)
{
    // insert_or_assign reports true only for a new name, so a rewrite updates the stamp but keeps
    // the name's first place in written_order_.
    if (written_.insert_or_assign(name, stamp).second)
        written_order_.push_back(name);
    note_written_file(folder_, name, stamp);
}

bool Ownership::write(const std::string& name, const std::string& bytes)
{
    const std::string final_path = path_in(folder_, name);
    // Unchanged content is not rewritten, but it is recorded with its current stamp so that
    // remove_stale keeps it.
    if (may_write(name) && already_there(final_path, bytes)) {
        record(name, *stamp_of(final_path));
        return true;
    }
    const std::string temp_path = path_in(folder_, "." + name + ".tmp-" + std::to_string(::getpid()));
    // O_EXCL makes the write fail, rather than reuse the file, if a temporary with this name
    // already exists.
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = platform::write_all(fd, bytes.data(), bytes.size());
    bool ok = ::close(fd) == 0 && written;
    if (ok) {
        struct stat st {};
        const bool exists = ::lstat(final_path.c_str(), &st) == 0;
        // Ownership is checked again just before the rename, since the file may have changed since
        // the first check.
        if (exists)
            ok = may_write(name) && ::rename(temp_path.c_str(), final_path.c_str()) == 0;
        else
            ok = rename_without_replacing(temp_path, final_path);
    }
    if (!ok) {
        ::unlink(temp_path.c_str());
        return false;
    }
    // The stamp after the rename is what later may_write and remove_stale calls compare against.
    const std::optional<FileStamp> stamp = stamp_of(final_path);
    if (!stamp)
        return false;
    record(name, *stamp);
    return true;
}

// Deletes files from the previous run that this run did not write, except the manifest, and only
// while they are still exactly as recorded.
void Ownership::remove_stale() const
{
    for (const auto& [name, stamp] : previous_) {
        if (written_.contains(name) || name == manifest_name)
            continue;
        const std::string path = path_in(folder_, name);
        if (stamp_of(path) == stamp)
            ::unlink(path.c_str());
    }
}

} // namespace pelda::site
