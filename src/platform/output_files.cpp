#include "platform/output_files.h"

#include "platform/console.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace pelda::platform {

namespace {

constexpr size_t rename_rule_min_length = 6;
constexpr int numbered_names = 99;
constexpr size_t compare_chunk_bytes = 1 << 16;

// A file this run put under a name, known by its inode, so that a file the
// user puts there meanwhile is not taken for it.
// Its size and modification time tell a file the user has since rewritten
// in place.
struct WrittenFile {
    std::string purpose;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
};

struct OutputFiles {
    std::map<std::string, WrittenFile> written;
    bool incomplete = false;
};

OutputFiles outputs;

// True when the file `name` (a regular file, not followed through a link)
// holds the same bytes as the temporary.
bool same_content(int temporary, const struct stat& written, const std::string& name)
{
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != written.st_size)
        return false;
    Descriptor other(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (other.get() < 0)
        return false;
    std::string block_a(compare_chunk_bytes, '\0'), block_b(compare_chunk_bytes, '\0');
    for (off_t at = 0; at < st.st_size;) {
        const size_t step =
            static_cast<size_t>(std::min<off_t>(st.st_size - at, static_cast<off_t>(compare_chunk_bytes)));
        if (!read_exactly(temporary, block_a.data(), step, at) || !read_exactly(other.get(), block_b.data(), step, at) ||
            block_a.compare(0, step, block_b, 0, step) != 0)
            return false;
        at += static_cast<off_t>(step);
    }
    return true;
}

bool written_by_this_run(const std::string& name, const std::string& purpose, const struct stat& st)
{
    const auto it = outputs.written.find(name);
    if (it == outputs.written.end() || !S_ISREG(st.st_mode))
        return false;
    const WrittenFile& w = it->second;
    return w.purpose == purpose && w.device == st.st_dev && w.inode == st.st_ino && w.size == st.st_size &&
           w.modified.tv_sec == st.st_mtim.tv_sec && w.modified.tv_nsec == st.st_mtim.tv_nsec;
}

void remember(const std::string& name, const std::string& purpose, const struct stat& st)
{
    outputs.written[name] = WrittenFile{purpose, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// An unnamed file is reached by name through /proc, where there is one.
bool unnamed_files_usable()
{
    static const bool usable = access("/proc/self/fd", X_OK) == 0;
    return usable;
}

int link_temporary(const OutputTemporary& temporary, const std::string& name)
{
    if (temporary.unnamed)
        return linkat(AT_FDCWD, temporary.path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    return link(temporary.path.c_str(), name.c_str());
}

// Six characters of the kind mkstemp puts in a name, different each call.
std::string next_random_characters()
{
    static uint64_t counter = (static_cast<uint64_t>(getpid()) << 20) ^ static_cast<uint64_t>(time(nullptr));
    constexpr const char* digits = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t n = ++counter * 0x9E3779B97F4A7C15ull;
    std::string out;
    for (int i = 0; i < 6; ++i, n /= 36)
        out += digits[n % 36];
    return out;
}

// Replaces `name` by the temporary in one step. An unnamed file first gets
// a temporary name of its own beside it, which rename() then moves.
bool rename_temporary(const OutputTemporary& temporary, const std::string& name)
{
    if (!temporary.unnamed)
        return rename(temporary.path.c_str(), name.c_str()) == 0;
    const std::string prefix = name + temporary_suffix + "-" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string staged = prefix + next_random_characters();
        if (linkat(AT_FDCWD, temporary.path.c_str(), AT_FDCWD, staged.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (rename(staged.c_str(), name.c_str()) == 0)
            return true;
        const int error = errno;
        unlink(staged.c_str());
        errno = error;
        return false;
    }
    errno = EEXIST;
    return false;
}

enum class Placed { Done, Same, Next, Error };

// Makes `name` exist exclusively where link() cannot (FAT, some network file
// systems), so that the rename after it replaces only our own empty file.
Placed place_without_link(const OutputTemporary& temporary, const std::string& name)
{
    Descriptor placeholder(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (placeholder.get() < 0)
        return errno == EEXIST ? Placed::Next : Placed::Error;
    return rename_temporary(temporary, name) ? Placed::Done : Placed::Error;
}

// Puts the temporary under `name` when that is free or this run's own for
// the same purpose; Same when the name already holds the same bytes.
Placed place_under(const OutputTemporary& temporary, const struct stat& written, const std::string& name,
                   const std::string& purpose)
{
    if (link_temporary(temporary, name) == 0)
        return Placed::Done;
    if (errno != EEXIST) {
        const int error = errno;
        // The web edition's file system answers EMLINK: no file there takes a second name.
        if (!temporary.unnamed && (error == EPERM || error == ENOTSUP || error == ENOSYS || error == EMLINK))
            return place_without_link(temporary, name);
        errno = error;
        return Placed::Error;
    }
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0)
        return Placed::Next; // it went away meanwhile; a later name is as good
    if (written_by_this_run(name, purpose, st))
        return rename_temporary(temporary, name) ? Placed::Done : Placed::Error;
    return same_content(temporary.fd, written, name) ? Placed::Same : Placed::Next;
}

// The temporary is gone afterwards: an unnamed file with its descriptor, a
// named one by its name (after link() the output's name holds the file,
// after rename() nothing is left here).
OutputResult finish(OutputResult result, OutputTemporary& temporary)
{
    if (temporary.fd >= 0)
        close(temporary.fd);
    if (!temporary.unnamed && !temporary.path.empty())
        unlink(temporary.path.c_str());
    temporary = OutputTemporary{};
    if (!result.ok())
        outputs.incomplete = true;
    return result;
}

OutputResult failed_with(int error)
{
    OutputResult failed;
    failed.system_error = error;
    return failed;
}

} // namespace

std::vector<std::string> free_name_candidates(const std::string& wanted)
{
    std::vector<std::string> names{wanted};
    if (wanted.size() >= rename_rule_min_length) {
        std::string renamed = wanted;
        renamed[renamed.size() - rename_rule_min_length] = '0';
        if (renamed != wanted)
            names.push_back(renamed);
    }
    const std::string extension = file_extension(wanted);
    const std::string stem = wanted.substr(0, wanted.size() - extension.size());
    for (int n = 1; n <= numbered_names; ++n)
        names.push_back(stem + "-" + std::to_string(n) + extension);
    return names;
}

OutputTemporary create_output_temporary(const OutputRequest& request)
{
    OutputTemporary temporary;
    if (request.names.empty())
        return temporary;
    const std::string& first = request.names.front();
    if (unnamed_files_usable()) {
        // The kernel applies the umask to the mode, as for any new file.
        temporary.fd = open(directory_of(first).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (temporary.fd >= 0) {
            temporary.unnamed = true;
            temporary.path = "/proc/self/fd/" + std::to_string(temporary.fd);
            return temporary;
        }
    }
    const Temporary named = create_temporary(first + temporary_suffix);
    temporary.fd = named.fd;
    if (named.fd >= 0)
        temporary.path = named.name;
    return temporary;
}

OutputResult place_output(const OutputRequest& request, OutputTemporary& temporary)
{
    struct stat written {};
    if (temporary.fd < 0 || fstat(temporary.fd, &written) != 0)
        return finish(failed_with(temporary.fd < 0 ? EBADF : errno), temporary);
    OutputResult result;
    result.status = OutputStatus::Taken;
    for (const std::string& name : request.names) {
        const Placed placed = place_under(temporary, written, name, request.purpose);
        if (placed == Placed::Next)
            continue;
        if (placed == Placed::Error)
            return finish(failed_with(errno), temporary);
        result.name = name;
        result.status = placed == Placed::Done ? OutputStatus::Written : OutputStatus::Unchanged;
        if (placed == Placed::Done)
            remember(name, request.purpose, written);
        break;
    }
    return finish(result, temporary);
}

OutputResult write_output(const OutputRequest& request, std::string_view bytes)
{
    OutputTemporary temporary = create_output_temporary(request);
    if (temporary.fd < 0)
        return finish(failed_with(request.names.empty() ? EINVAL : errno), temporary);
    if (!write_all(temporary.fd, bytes.data(), bytes.size()))
        return finish(failed_with(errno), temporary);
    return place_output(request, temporary);
}

void report_output(const std::string& wanted, const OutputResult& result)
{
    if (result.status == OutputStatus::Taken)
        console_print(" \x10 Soubor %s uz existuje, nezapisuji ho\n", wanted.c_str());
    else if (result.ok() && result.name != wanted)
        console_print(" \x10 Soubor %s uz existuje, zapisuji do %s\n", wanted.c_str(), result.name.c_str());
}

bool outputs_incomplete()
{
    return outputs.incomplete;
}

void mark_outputs_incomplete()
{
    outputs.incomplete = true;
}

void sync_current_directory()
{
    Descriptor dir(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        fsync(dir.get());
}

void reset_outputs()
{
    outputs = OutputFiles{};
}

} // namespace pelda::platform
