// Playlists of any bytes: every line is checked and reported or taken, and
// the list never holds more than ten names of at most 259 characters.

#include "music/music.h"
#include "platform/console.h"
#include "fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pelda;
    static std::string console;
    platform::console_capture(&console);
    console.clear();
    const std::string& path = fuzz::input_file_with(data, size);

    music::module_list.reset();
    if (!music::read_playlist(path))
        std::abort();
    if (music::module_list.entries.size() > music::max_modules)
        std::abort();
    for (const std::string& entry : music::module_list.entries)
        if (entry.size() > music::playlist_piece_chars)
            std::abort();
    return 0;
}
