#pragma once
// For the fuzz targets whose parsers read files by name: one temporary file
// for the whole run, rewritten with every input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace pelda::fuzz {

inline const std::string& input_file_with(const uint8_t* data, size_t size)
{
    static const std::string name = [] {
        char pattern[] = "/tmp/pelda-fuzz-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(pattern);
    }();
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
    return name;
}

} // namespace pelda::fuzz
