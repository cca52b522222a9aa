#pragma once
// The background music: the module list from the command line (one module
// or a playlist of up to ten), switching between its entries, -auto's
// advance when a module starts over, and the way out. Nothing here runs with
// -nomidas or -stdmode.

#include "display/status_bar.h"
#include "music/sound.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelda::music {

constexpr size_t max_modules = 10;
constexpr size_t playlist_piece_chars = 259;   // a playlist line is read in pieces of this length
using display::music_off;                      // switch_module's "no music" (F11, "Ticho")
constexpr int no_module = -1;

struct ModuleList {
    std::vector<std::string> entries;   // file names as written, relative to the current directory
    int current = no_module;            // index into entries, or no_module
    ModuleHandle loaded;
    uint32_t last_position_ms = 0;
    uint32_t last_pass = 0;
    size_t auto_index = 0;              // the entry -auto played last
    bool in_use = false;                // start_music ran: the sound system is the reader's

    void reset();
};

extern ModuleList module_list;

// The folder's reset, for tests: display::reset(), then no module list and
// the sound system closed and unconfigured.
void reset();

// Reads a playlist into module_list.entries: missing files (#10) and files
// without a module extension (#09) are reported and skipped; reading stops
// after the tenth module. False when the playlist cannot be opened.
bool read_playlist(const std::string& playlist);

// Called once by start-up after configure_or_load, unless -nomidas or
// -stdmode. A missing playlist (#08), an empty one (#11) or a missing single
// module (#10) ends the program with exit code 0; a module that cannot play
// takes the sound system's error path.
void start_music(const std::string& module_argument);

// n < 10 plays list entry n, 10 switches the music off; indexes beyond the
// list do nothing. Re-initialises the whole sound system.
void switch_module(int n);

// 1 once when the playing module has started over since the last call.
int module_ended();

// -auto's step for one pass of the main loop (after the loop has drawn the
// panel): when the playing module started over, the next entry after the
// one -auto played last begins. Needs -auto and at least two entries.
void auto_switch_step();

// On the way out of the reader.
void stop_music();

} // namespace pelda::music
