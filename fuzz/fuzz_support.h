#pragma once
// For the fuzz targets whose parsers read files by name: one file for the
// whole run, rewritten with every input. It lives in memory and is reached
// by its /proc name, so no run leaves a file behind, not even one that
// crashes.

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace pelda::fuzz {

inline const std::string& input_file_with(const uint8_t* data, size_t size)
{
    static const int fd = memfd_create("pelda-fuzz-input", 0);
    static const std::string name = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0)
        std::abort();
    size_t written = 0;
    while (written < size) {
        ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0)
            std::abort();
        written += static_cast<size_t>(n);
    }
    return name;
}

} // namespace pelda::fuzz
