/*
 * Gives the program its file services on POSIX: owning wrappers for C streams and descriptors,
 * whole-file reads and writes, name helpers, a free-memory figure and read-only mappings. Output
 * files go through create_temporary, which names a file after its target, the process id and six
 * random characters. write_file_atomically fills and syncs that file, then renames or links it
 * into place. remove_stale_temporaries recognises the same names to clear what a killed run left
 * behind. FileHandle and Descriptor own what they hold, so an early return still closes the file.
 */
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string_view>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelda::platform {

FileHandle open_file(const char* name, const char* mode)
{
    return FileHandle(std::fopen(name, mode));
}

bool close_file(FileHandle& file)
{
    // Released before fclose, so the handle is empty afterwards whether the close succeeds or not,
    // and the deleter cannot close the stream a second time.
    std::FILE* stream = file.release();
    return stream != nullptr && std::fclose(stream) == 0;
}

bool write_all(std::FILE* file, const std::string& bytes)
{
    // Any short count from fwrite makes this false; bytes still buffered can fail later, which
    // close_file reports.
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool regular_file_exists(const char* name)
{
    struct stat st {};
    // A directory or device that exists still gives false; stat follows symbolic links, so a link
    // to a regular file counts.
    return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> list_regular_files(const char* directory)
{
    std::vector<std::string> names;
    DIR* dir = opendir(directory);
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir)) {
        // readdir gives bare names, so each is joined to the directory before the test; "." and
        // ".." are directories and drop out here.
        std::string path = std::string(directory) + "/" + entry->d_name;
        if (regular_file_exists(path.c_str()))
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

int64_t file_length(const char* name)
{
    struct stat st {};
    if (stat(name, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t available_memory_bytes()
{
    // MemAvailable is what the kernel could give without swapping; older
    // kernels lack it, and then the free pages are the nearest figure.
    if (FileHandle f = open_file("/proc/meminfo", "r")) {
        char line[256];
        // Stays -1 when no MemAvailable line matched, which sends the code on to the sysconf
        // figure.
        long long kb = -1;
        while (std::fgets(line, sizeof line, f.get()) != nullptr) {
            if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1)
                break;
        }
        if (kb >= 0)
            return static_cast<int64_t>(kb) * 1024;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 when it cannot tell; 0 is then reported instead of a negative product.
    if (pages < 0 || page_size < 0)
        return 0;
    return static_cast<int64_t>(pages) * page_size;
}

bool read_whole_file(const char* name, std::string& out)
{
    FileHandle f = open_file(name, "rb");
    if (!f)
        return false;
    out.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        out.append(buffer, n);
    // The read loop stops both at end of file and on an error; ferror tells the two apart.
    return std::ferror(f.get()) == 0;
}

void Descriptor::reset(int fd)
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = fd;
}

bool close_descriptor(Descriptor& descriptor)
{
    const int fd = descriptor.release();
    return fd >= 0 && close(fd) == 0;
}

bool read_exactly(int fd, char* into, size_t size, off_t at)
{
    size_t done = 0;
    while (done < size) {
        // pread leaves the file offset alone; each retry asks for the remainder at the advanced
        // offset.
        const ssize_t n = pread(fd, into + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the file ended before `size` bytes came, which fails just as an error does.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes would loop for ever; it is reported as EIO so the caller
            // always finds errno set.
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool write_whole_file(const std::string& name, const std::string& bytes)
{
    FileHandle file = open_file(name, "wb");
    if (!file)
        return false;
    const bool written = write_all(file.get(), bytes);
    // The stream is closed even after a failed write; its result counts too, since buffered bytes
    // can still fail to land.
    return close_file(file) && written;
}

std::string safe_file_name(const std::string& name)
{
    // Example: C:\DATA\x.txt cuts at the last backslash and gives "x.txt"; "a/b:c" gives "c".
    size_t cut = name.find_last_of("/\\:");
    std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
    if (last == "." || last == "..")
        return {};
    return last;
}

std::string file_extension(const std::string& name)
{
    size_t slash = name.find_last_of("/\\");
    size_t dot = name.find_last_of('.');
    // Example: "dir.v2/file" has its last dot before the last slash, so the result is empty;
    // "a/b.tar.gz" gives ".gz".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return name.substr(dot);
}

std::string directory_of(const std::string& name)
{
    const size_t slash = name.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // "/etc" gives "/", since cutting at the slash would leave an empty name; "a/b/c" gives "a/b".
    return slash == 0 ? "/" : name.substr(0, slash);
}

namespace {

constexpr size_t random_characters = 6; // the XXXXXX of mkstemp
constexpr time_t stale_after_seconds = 24 * 60 * 60;


bool all_of(std::string_view text, int (*test)(int))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [test](char c) {
        return test(static_cast<unsigned char>(c)) != 0;
    });
}

// The process id in a name made by create_temporary, or -1 when the name is
// not one of ours.
long temporary_owner(std::string_view name)
{
    // Example: "out.dat.tmp-1234-aB3xYz" has '-' seven from the end and six alphanumerics after
    // it; the steps below strip "-aB3xYz", find "1234" after the last '-', accept the prefix
    // "out.dat.tmp" and return 1234.
    if (name.size() < random_characters + 1 || name[name.size() - random_characters - 1] != '-')
        return -1;
    if (!all_of(name.substr(name.size() - random_characters), std::isalnum))
        return -1;
    name.remove_suffix(random_characters + 1);
    const size_t dash = name.rfind('-');
    // name.size() - dash counts the dash itself, so at most nine digits pass.
    if (dash == std::string_view::npos || !all_of(name.substr(dash + 1), std::isdigit) || name.size() - dash > 10)
        return -1;
    const std::string_view prefix = name.substr(0, dash);
    // A prefix of only ".tmp" is refused, as it would belong to an empty target name.
    if (prefix != conversion_temporary && !(prefix.ends_with(temporary_suffix) && prefix.size() > 4))
        return -1;
    return std::strtol(std::string(name.substr(dash + 1)).c_str(), nullptr, 10);
}

bool process_gone(long pid)
{
    // Signal 0 only probes the process; ESRCH means it is gone, while any other error, such as
    // EPERM for another user's process, keeps the file.
    return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

unsigned new_file_mode()
{
    // umask() can only be read by setting it; it is read once, before any
    // file is made.
    static const unsigned mode = [] {
        // Setting 0 returns the old mask, which is put back at once; this runs on the first call
        // only.
        const mode_t mask = umask(0);
        umask(mask);
        return 0666u & ~static_cast<unsigned>(mask);
    }();
    return mode;
}

Temporary create_temporary(const std::string& prefix)
{
    Temporary t;
    t.name = prefix + "-" + std::to_string(getpid()) + "-" + std::string(random_characters, 'X');
    // mkostemp replaces the trailing X's in place, hence the writable string; O_CLOEXEC keeps the
    // descriptor from passing into child programs.
    t.fd = mkostemp(t.name.data(), O_CLOEXEC);
    if (t.fd < 0)
        return t;
    // On failure the file is removed and errno keeps fchmod's error rather than that of close or
    // unlink.
    if (fchmod(t.fd, static_cast<mode_t>(new_file_mode())) != 0) {
        const int error = errno;
        close(t.fd);
        unlink(t.name.c_str());
        t.fd = -1;
        errno = error;
    }
    return t;
}

void remove_stale_temporaries(const std::string& directory)
{
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
        return;
    const time_t now = time(nullptr);
    while (dirent* entry = readdir(dir)) {
        const long owner = temporary_owner(entry->d_name);
        if (owner < 0 || owner == static_cast<long>(getpid()))
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW stops a symbolic link with a matching name from being followed; only
        // this user's regular files are removed.
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        if (process_gone(owner) || now - st.st_mtime > stale_after_seconds)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

void fail_writes_past_file_size_limit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

bool link_or_claim(const std::string& from, const std::string& to)
{
    if (link(from.c_str(), to.c_str()) == 0)
        return true;
    // The web edition's file system answers EMLINK: no file there takes a second name.
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS && errno != EMLINK)
        return false;
    // O_EXCL fails with EEXIST when `to` exists, as link() would; the rename then replaces only
    // the placeholder made here.
    int placeholder = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (placeholder < 0)
        return false;
    close(placeholder);
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    const int error = errno;
    unlink(to.c_str());
    errno = error;
    return false;
}

bool write_file_atomically(const std::string& final_name, const std::string& bytes, bool exclusive)
{
    // An early refusal only; the race-free check is the link below.
    if (exclusive && access(final_name.c_str(), F_OK) == 0)
        return false;
    Temporary temp = create_temporary(final_name + temporary_suffix);
    if (temp.fd < 0)
        return false;
    // fsync before the rename, so the final name never points at data not yet on disk.
    bool ok = write_all(temp.fd, bytes.data(), bytes.size()) && fsync(temp.fd) == 0;
    ok = close(temp.fd) == 0 && ok;
    if (ok) {
        // link() refuses an existing target, which keeps `exclusive` race-free.
        if (exclusive)
            ok = link_or_claim(temp.name, final_name);
        else
            ok = rename(temp.name.c_str(), final_name.c_str()) == 0;
    }
    // After a rename the temporary name is gone and this finds nothing; after
    // a link or a failure it removes the temporary file.
    unlink(temp.name.c_str());
    return ok;
}

MappedFile::MappedFile(const char* name)
{
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    // mmap of length 0 fails, so empty and non-regular files stay unmapped with size 0.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* mapped = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            data_ = static_cast<const uint8_t*>(mapped);
            size_ = static_cast<size_t>(st.st_size);
        }
    }
    // A mapping outlives its descriptor, so the descriptor is not kept.
    close(fd);
}

MappedFile::~MappedFile()
{
    if (data_ != nullptr)
        munmap(const_cast<uint8_t*>(data_), size_);
}

} // namespace pelda::platform
