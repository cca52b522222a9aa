#pragma once
// The DOS services the program used for files and memory, on POSIX.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace pelda::platform {

// An open C stream that closes itself when its holder goes.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// std::fopen, held: empty when the file cannot be opened.
FileHandle open_file(const char* name, const char* mode);
inline FileHandle open_file(const std::string& name, const char* mode)
{
    return open_file(name.c_str(), mode);
}

// Closes the stream now; false when that failed (for a written file: not
// every byte reached it). The handle is empty afterwards either way.
bool close_file(FileHandle& file);

// Writes all of `bytes`; false when any could not be written.
bool write_all(std::FILE* file, const std::string& bytes);

// An open descriptor that closes itself when its holder goes, for the
// places that need the system's own calls (zlib, fsync, link).
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (its result matters only to close_descriptor) and holds `fd`.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Closes now; false (errno set) when the close reported an error, which for
// a written file means its bytes may not have reached the disk.
bool close_descriptor(Descriptor& descriptor);

// Writes all `size` bytes, taking up a write that a signal cut short; false
// (errno set) when the system refuses or writes nothing.
bool write_all(int fd, const char* data, size_t size);

// Reads exactly `size` bytes from offset `at`, taking up a read that a
// signal cut short; false at the end of the file or on an error.
bool read_exactly(int fd, char* into, size_t size, off_t at);

// True when the name is an ordinary file (a directory search for ordinary
// and read-only files would find it).
bool regular_file_exists(const char* name);

// Names of the ordinary files in a directory, in the order the system gives them.
std::vector<std::string> list_regular_files(const char* directory);

// Length of a file in bytes, or -1.
int64_t file_length(const char* name);

// Memory the system could hand to the program now, in bytes.
int64_t available_memory_bytes();

// Reads a whole file; false when it cannot be opened or read.
bool read_whole_file(const char* name, std::string& out);

// Writes a whole file in place (tools and tests; the program's own files go
// through write_file_atomically); false when any byte did not reach it.
bool write_whole_file(const std::string& name, const std::string& bytes);

// The last component of a name taken from an issue (after the last '/', '\'
// or ':'), so that nothing from a file can point outside the current
// directory. Returns an empty string for "", "." and "..".
std::string safe_file_name(const std::string& name);

// The extension of a file name: from the last dot of its last component,
// the dot included; empty when there is none.
std::string file_extension(const std::string& name);

// The directory part of a file name ("." when it has none).
std::string directory_of(const std::string& name);

// Writes a new file beside `final_name` and renames it into place only when
// every byte reached the disk. With `exclusive`, an existing file is left
// alone and the call fails.
bool write_file_atomically(const std::string& final_name, const std::string& bytes, bool exclusive);

// Gives the file `from` the name `to` as link() does (false, errno EEXIST,
// when the name is taken), also where the file system makes no hard links
// (FAT, some network file systems, the web edition's memory): there the
// name is first claimed by an empty file of our own, which a rename then
// replaces. `from` keeps its name only where link() worked.
bool link_or_claim(const std::string& from, const std::string& to);

// A new empty file named `prefix`, "-", the process id, "-" and six random
// characters, opened for writing; its descriptor is -1 on failure (errno
// says why). Made beside the file it will become, so that the final rename
// stays within one file system.
struct Temporary {
    int fd = -1;
    std::string name;
};
Temporary create_temporary(const std::string& prefix);

// The prefixes of the program's temporaries: an output's own name with
// ".tmp" after it, and the old-issue conversion's new file.
constexpr const char* temporary_suffix = ".tmp";
constexpr const char* conversion_temporary = "temp_0.$$$";

// Removes the temporaries a killed run of the program left in a directory:
// only regular files of this user named as create_temporary names them, and
// only when the process in the name is gone or the file is a day old.
void remove_stale_temporaries(const std::string& directory);

// The mode a newly created file gets (0666 less the umask).
unsigned new_file_mode();

// Writes that would pass the file-size limit (ulimit -f) fail with EFBIG
// instead of ending the program by a signal.
void fail_writes_past_file_size_limit();

// A whole file mapped read-only into memory, so a part of it can be read
// without copying it; pages are read from the file only when touched.
// Empty (size 0) when the file cannot be opened or mapped, or is empty.
class MappedFile {
public:
    explicit MappedFile(const char* name);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace pelda::platform
