// Where pelda.cfg lives and how it is read.

#include "config/config.h"

#include "display/display.h"
#include "music/sound.h"
#include "platform/bytes.h"
#include "platform/files.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace pelda::config {

ConfigFile config_file;

void ConfigFile::reset()
{
    *this = ConfigFile{};
}

namespace {

namespace fs = std::filesystem;


// The directory of the program with its trailing slash. A path without one
// came through PATH, and then the running executable tells where it is.
std::string program_directory(const std::string& program_path)
{
    size_t slash = program_path.find_last_of('/');
    if (slash != std::string::npos)
        return program_path.substr(0, slash + 1);
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || executable.parent_path().empty())
        return {};
    return executable.parent_path().string() + "/";
}

// The XDG base directory rules ignore a relative $XDG_CONFIG_HOME.
std::string user_config_directory()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.config";
    return {};
}

bool read_rates(const std::string& path, std::array<int32_t, 3>& rates)
{
    platform::FileHandle file = platform::open_file(path, "rb");
    if (!file || std::fseek(file.get(), -static_cast<long>(rates_bytes), SEEK_END) != 0)
        return false;
    std::array<uint8_t, rates_bytes> bytes{};
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return false;
    for (size_t i = 0; i < rates.size(); ++i)
        rates[i] = static_cast<int32_t>(platform::load_le32(bytes.data() + 4 * i));
    return true;
}

} // namespace

std::string config_path_beside_program(const std::string& program_path)
{
    // An installed program shares its directory with the whole system; its
    // package manager owns it, even where the user (root) could write there.
    std::string directory = program_directory(program_path);
    for (const char* system : {"/usr/bin/", "/usr/local/bin/", "/bin/", "/usr/games/", "/usr/local/games/"})
        if (directory == system)
            return {};
    return directory + config_file_name;
}

std::string config_path_in_user_directory()
{
    std::string directory = user_config_directory();
    if (directory.empty())
        return {};
    return directory + "/pelda/" + config_file_name;
}

bool load_config(const std::string& path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
    std::array<int32_t, 3> rates{};
    if (!read_rates(path, rates))
        return false;
    for (int32_t rate : rates)
        if (!music::refresh_plausible(rate))
            return false;
    music::sound_load_settings(path);
    display::set_refresh_rates(rates[0], rates[1], rates[2]);
    return true;
}

} // namespace pelda::config
