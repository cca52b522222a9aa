// pelda.cfg of any bytes: the settings block and the rates are read without
// reading out of bounds, and a file is taken only when its rates are ones a
// display can have.

#include "config/config.h"
#include "display/display.h"
#include "music/sound.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string scratch_file()
{
    char name[] = "/tmp/pelda-fuzz-config-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pelda;
    static const std::string path = scratch_file();

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    music::SoundSettings settings;
    (void)music::decode_settings(data, size, settings);
    display::display_state.reset();
    if (config::load_config(path)) {
        const display::DisplayState& d = display::display_state;
        if (!music::refresh_plausible(d.rate400) || !music::refresh_plausible(d.rate480) ||
            !music::refresh_plausible(d.rate600))
            std::abort();
        if (size < config::rates_bytes)
            std::abort();
    }
    return 0;
}
