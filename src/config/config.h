#pragma once
// The configuration mode and pelda.cfg: the sound settings and the refresh
// rates of the three display modes, kept from one start to the next.
//
// pelda.cfg is the sound system's settings block followed by rate400,
// rate480 and rate600 (signed 32-bit little-endian, thousandths of a hertz);
// the rates are always the last 12 bytes. It lives beside the program, or
// under $XDG_CONFIG_HOME/pelda/ (~/.config/pelda/) when the program's
// directory cannot be written.

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelda::config {

constexpr const char* config_file_name = "pelda.cfg";
constexpr size_t rates_bytes = 12;

struct ConfigFile {
    std::string path;           // where pelda.cfg was read or written; empty when nowhere
    bool configured = false;    // the configuration mode ran in this start
    // The refresh measurement of the current display mode; tests put in their own.
    int32_t (*measure)() = nullptr;

    void reset();
};

extern ConfigFile config_file;

// The folder's reset, for tests: music::reset(), then no configuration read.
void reset();

// pelda.cfg in the directory of the program's path (the first command-line
// word); a bare name is looked up as the running executable. Empty for a
// program installed in the system's own directories (/usr/bin and the like).
std::string config_path_beside_program(const std::string& program_path);

// pelda.cfg under $XDG_CONFIG_HOME/pelda/, or ~/.config/pelda/; empty when
// neither variable names a directory.
std::string config_path_in_user_directory();

// Takes the rates from the file's last 12 bytes and the sound settings from
// its start. False, with nothing changed, when the file cannot be read, is
// shorter than 12 bytes or holds a rate no display has: such a file counts
// as missing.
bool load_config(const std::string& path);

// Called by start-up before start_music, unless -nomidas or -stdmode: starts
// the sound system, then reads pelda.cfg, or runs the configuration mode
// (sound set-up dialog, refresh measurement, new pelda.cfg) when `configure`
// is set (-config) or no usable file is found.
void configure_or_load(bool configure, const std::string& program_path);

} // namespace pelda::config
