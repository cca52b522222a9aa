#include "platform/output_files.h"

#include "platform/console.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

bool read_block(int fd, char* into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, into + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// True when two regular files hold the same bytes.
bool same_content(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (lstat(a.c_str(), &sa) != 0 || lstat(b.c_str(), &sb) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) ||
        sa.st_size != sb.st_size)
        return false;
    Descriptor fa(open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    Descriptor fb(open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fa.get() < 0 || fb.get() < 0)
        return false;
    std::string block_a(compare_chunk_bytes, '\0'), block_b(compare_chunk_bytes, '\0');
    for (off_t left = sa.st_size; left > 0;) {
        const size_t step = static_cast<size_t>(std::min<off_t>(left, static_cast<off_t>(compare_chunk_bytes)));
        if (!read_block(fa.get(), block_a.data(), step) || !read_block(fb.get(), block_b.data(), step) ||
            block_a.compare(0, step, block_b, 0, step) != 0)
            return false;
        left -= static_cast<off_t>(step);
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

enum class Placed { Done, Same, Next, Error };

// Makes `name` exist exclusively where link() cannot (FAT, some network file
// systems), so that the rename after it replaces only our own empty file.
Placed place_without_link(const std::string& temporary, const std::string& name)
{
    Descriptor placeholder(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (placeholder.get() < 0)
        return errno == EEXIST ? Placed::Next : Placed::Error;
    return rename(temporary.c_str(), name.c_str()) == 0 ? Placed::Done : Placed::Error;
}

// Puts the temporary under `name` when that is free or this run's own for
// the same purpose; Same when the name already holds the same bytes.
Placed place_under(const std::string& temporary, const std::string& name, const std::string& purpose)
{
    if (link(temporary.c_str(), name.c_str()) == 0)
        return Placed::Done;
    if (errno != EEXIST) {
        const int error = errno;
        if (error == EPERM || error == ENOTSUP || error == ENOSYS)
            return place_without_link(temporary, name);
        errno = error;
        return Placed::Error;
    }
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0)
        return Placed::Next; // it went away meanwhile; a later name is as good
    if (written_by_this_run(name, purpose, st))
        return rename(temporary.c_str(), name.c_str()) == 0 ? Placed::Done : Placed::Error;
    return same_content(temporary, name) ? Placed::Same : Placed::Next;
}

OutputResult finish(OutputResult result, const std::string& temporary)
{
    unlink(temporary.c_str()); // after link() the name holds the file; after rename() nothing is left here
    if (!result.ok())
        outputs.incomplete = true;
    return result;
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

std::string create_output_temporary(const OutputRequest& request)
{
    if (request.names.empty())
        return {};
    Temporary temp = create_temporary(request.names.front() + temporary_suffix);
    if (temp.fd < 0)
        return {};
    close(temp.fd);
    return temp.name;
}

OutputResult place_output(const OutputRequest& request, const std::string& temporary)
{
    OutputResult result;
    struct stat st {};
    if (lstat(temporary.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.system_error = errno;
        return finish(result, temporary);
    }
    if (request.durable) {
        Descriptor file(open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0 || fsync(file.get()) != 0) {
            result.system_error = errno;
            return finish(result, temporary);
        }
    }
    result.status = OutputStatus::Taken;
    for (const std::string& name : request.names) {
        const Placed placed = place_under(temporary, name, request.purpose);
        if (placed == Placed::Next)
            continue;
        result.name = name;
        if (placed == Placed::Done) {
            remember(name, request.purpose, st);
            result.status = OutputStatus::Written;
        } else if (placed == Placed::Same) {
            result.status = OutputStatus::Unchanged;
        } else {
            result.status = OutputStatus::Failed;
            result.system_error = errno;
            result.name.clear();
        }
        break;
    }
    return finish(result, temporary);
}

OutputResult write_output(const OutputRequest& request, std::string_view bytes)
{
    if (request.names.empty())
        return finish(OutputResult{}, "");
    Temporary temp = create_temporary(request.names.front() + temporary_suffix);
    if (temp.fd < 0) {
        OutputResult failed;
        failed.system_error = errno;
        outputs.incomplete = true;
        return failed;
    }
    size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(temp.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (close(temp.fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        OutputResult failed;
        failed.system_error = error;
        return finish(failed, temp.name);
    }
    return place_output(request, temp.name);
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
