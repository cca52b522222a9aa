// pelda.cfg of any bytes: the settings block and the rates are read without
// reading out of bounds, and a file is taken only when its rates are ones a
// display can have.

#include "config/config.h"
#include "display/display.h"
#include "music/sound.h"
#include "fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pelda;
    const std::string& path = fuzz::input_file_with(data, size);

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
