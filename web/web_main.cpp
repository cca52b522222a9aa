// The web edition's entry: the reader as on the desktop. In a page there is
// no sound set-up dialog to answer and no display whose refresh could be
// measured, so a first start writes pelda.cfg with values chosen for the
// browser instead of running the configuration mode. The node runner
// (PELDA_VIDEO=headless) starts exactly as the desktop program does.

#include "config/config.h"
#include "display/display.h"
#include "music/sound.h"
#include "platform/files.h"
#include "platform/lifecycle.h"
#include "shell/startup.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

using namespace pelda;

// Web Audio mixes at the page's own rate whatever is asked; the buffer is
// long because the page's one thread also draws.
constexpr music::SoundSettings browser_sound{
    .device = 0,
    .mixing_rate_hz = 48000,
    .channels = 2,
    .interpolation_taps = 4,
    .buffer_frames = 4096,
};

std::string rates_block()
{
    std::string out;
    for (int32_t rate : {display::default_rate400_mhz, display::default_rate480_mhz, display::default_rate600_mhz})
        for (int shift = 0; shift < 32; shift += 8)
            out += static_cast<char>((static_cast<uint32_t>(rate) >> shift) & 0xFF);
    return out;
}

void write_browser_config(const std::string& program_path)
{
    std::string path = config::config_path_beside_program(program_path);
    if (path.empty() || platform::regular_file_exists(path.c_str()))
        return;
    music::sound_startup();
    music::sound_settings() = browser_sound;
    music::sound_save_settings(path, rates_block());
}

bool on_page()
{
    const char* video = std::getenv("PELDA_VIDEO");
    return video == nullptr || std::strcmp(video, "headless") != 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The runtime's file system starts with a mask that leaves the files
    // the program creates unreadable, even to itself.
    umask(022);
    if (argc > 0 && on_page())
        write_browser_config(argv[0]);
    platform::end_program(shell::run(argc, argv));
}
