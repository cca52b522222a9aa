#pragma once
// For the fuzz targets whose code reads or writes files by name: one file
// for the whole run, rewritten with every input. It lives in memory and is
// reached by its /proc name, so no run leaves a file behind, not even one
// that crashes.

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace pelda::fuzz {

struct MemoryFile {
    int fd = -1;
    std::string name;
};

inline const MemoryFile& memory_file()
{
    static const MemoryFile file = [] {
        int fd = memfd_create("pelda-fuzz", 0);
        if (fd < 0)
            std::abort();
        return MemoryFile{fd, "/proc/self/fd/" + std::to_string(fd)};
    }();
    return file;
}

// The file's name, after its contents were replaced by the input.
inline const std::string& input_file_with(const uint8_t* data, size_t size)
{
    const MemoryFile& file = memory_file();
    if (ftruncate(file.fd, 0) != 0)
        std::abort();
    size_t written = 0;
    while (written < size) {
        ssize_t n = pwrite(file.fd, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0)
            std::abort();
        written += static_cast<size_t>(n);
    }
    return file.name;
}

// What the code under test wrote to the file.
inline std::vector<uint8_t> memory_file_contents()
{
    const MemoryFile& file = memory_file();
    struct stat info {};
    if (fstat(file.fd, &info) != 0)
        std::abort();
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = pread(file.fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n <= 0)
            std::abort();
        got += static_cast<size_t>(n);
    }
    return bytes;
}

} // namespace pelda::fuzz
