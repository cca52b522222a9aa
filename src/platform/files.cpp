#include "platform/files.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelda::platform {

bool regular_file_exists(const char* name)
{
    struct stat st {};
    return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> list_regular_files(const char* directory)
{
    std::vector<std::string> names;
    DIR* dir = opendir(directory);
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir)) {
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
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        long long kb = -1;
        while (std::fgets(line, sizeof line, f) != nullptr) {
            if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1)
                break;
        }
        std::fclose(f);
        if (kb >= 0)
            return static_cast<int64_t>(kb) * 1024;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    if (pages < 0 || page_size < 0)
        return 0;
    return static_cast<int64_t>(pages) * page_size;
}

bool read_whole_file(const char* name, std::string& out)
{
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr)
        return false;
    out.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

std::string safe_file_name(const std::string& name)
{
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
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return name.substr(dot);
}

bool write_file_atomically(const std::string& final_name, const std::string& bytes, bool exclusive)
{
    if (exclusive && access(final_name.c_str(), F_OK) == 0)
        return false;
    std::string temp = final_name + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    fchmod(fd, 0644);
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) {
        // link() refuses an existing target, which keeps `exclusive` race-free.
        if (exclusive)
            ok = link(temp.c_str(), final_name.c_str()) == 0;
        else
            ok = rename(temp.c_str(), final_name.c_str()) == 0;
    }
    unlink(temp.c_str());
    return ok;
}

} // namespace pelda::platform
