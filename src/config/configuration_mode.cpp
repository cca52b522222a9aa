// The configuration mode: the sound set-up dialog, the refresh measurement
// of the three display modes, and a new pelda.cfg. The console lines stay on
// the terminal meanwhile; the dialog and the measurement use the window.

#include "config/config.h"

#include "display/display.h"
#include "music/sound.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/lifecycle.h"
#include "platform/vga.h"
#include "program/options.h"

#include <array>
#include <filesystem>

namespace pelda::config {

namespace {

using platform::console_print;

constexpr int measured_width = 800;
constexpr int measured_height = 600;

// Shown when a mode's refresh rate cannot be measured; the same lines go to
// the console and, for a reader who started the program without one, into
// the window.
constexpr const char* measurement_failed_lines[] = {
    " \x10 Chyba: Nemuzu  zjistit obnovovaci frekvenci videokarty!\n",
    "          Asi poustis Pelda z Win95/NT nebo zrovna uklada\n",
    "          diskova cache velkej objem dat na disk. Stiskni\n",
    "          cokoli  pro  pokracovni  s tim, ze scrolling se\n",
    "          bude   zrejme   trhat  a  muzou  se  vyskytnout\n",
    "          problemy pri nastavovani palety. Jinak <ESC>.\n",
};
constexpr uint8_t message_attribute = 0x07;

struct Rates {
    int32_t rate400 = 0, rate480 = 0, rate600 = 0;
};

int32_t measure()
{
    return config_file.measure != nullptr ? config_file.measure() : music::measure_refresh();
}

Rates measure_rates()
{
    Rates rates;
    platform::vga_set_mode(platform::text_mode);
    rates.rate400 = measure();
    platform::vga_set_480_lines();
    rates.rate480 = measure();
    // The mode's result is ignored: a refused mode measures as the one before.
    platform::set_gfx_mode(platform::GFX_AUTODETECT, measured_width, measured_height, 0, 0);
    rates.rate600 = measure();
    platform::set_gfx_mode(platform::GFX_TEXT, 0, 0, 0, 0);
    return rates;
}

void show_message_in_window()
{
    int row = 0;
    for (const char* line : measurement_failed_lines) {
        uint8_t* cell = platform::text_memory() + row++ * platform::text_row_bytes;
        for (const char* c = line; *c != '\0' && *c != '\n'; ++c, cell += 2) {
            cell[0] = static_cast<uint8_t>(*c);
            cell[1] = message_attribute;
        }
    }
}

bool is_modifier(int key)
{
    return key == platform::key_ctrl || key == platform::key_alt || key == platform::key_left_shift ||
           key == platform::key_right_shift || key == platform::key_caps_lock || key == platform::key_num_lock ||
           key == platform::key_scroll_lock;
}

// The next key that goes down in the window, as the BIOS would give it: a
// modifier alone is no key. Waits for its release too, so the key does not
// reach the reader afterwards. A closed window answers Esc.
int wait_for_key()
{
    std::array<uint8_t, platform::key_count> before = platform::key_state;
    int pressed = 0;
    while (pressed == 0) {
        platform::wait_retrace();
        if (platform::backend_closed())
            return platform::key_esc;
        for (int key = 1; key < platform::key_count && pressed == 0; ++key)
            if (platform::key_state[static_cast<size_t>(key)] != 0 && before[static_cast<size_t>(key)] == 0 &&
                !is_modifier(key))
                pressed = key;
        before = platform::key_state;
    }
    while (platform::key_state[static_cast<size_t>(pressed)] != 0 && !platform::backend_closed())
        platform::wait_retrace();
    return pressed;
}

void handle_failed_measurement(Rates& rates)
{
    if (rates.rate400 != 0 && rates.rate480 != 0 && rates.rate600 != 0)
        return;
    for (const char* line : measurement_failed_lines)
        platform::console_write(line);
    platform::console_flush();
    show_message_in_window();
    if (wait_for_key() == platform::key_esc)
        platform::end_program(0);
    rates = Rates{display::default_rate400_mhz, display::default_rate480_mhz, display::default_rate600_mhz};
}

std::string rates_block(const Rates& rates)
{
    std::string out;
    for (int32_t rate : {rates.rate400, rates.rate480, rates.rate600})
        for (int shift = 0; shift < 32; shift += 8)
            out += static_cast<char>((static_cast<uint32_t>(rate) >> shift) & 0xFF);
    return out;
}

// Beside the program first; where that directory cannot be written, in the
// user's configuration directory. When neither takes it the reader goes on
// with the rates in memory and the next start configures again.
void save_config(const std::string& beside, const std::string& in_user_directory, const Rates& rates)
{
    std::string appended = rates_block(rates);
    if (music::sound_save_settings(beside, appended)) {
        config_file.path = beside;
        return;
    }
    if (!in_user_directory.empty()) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(in_user_directory).parent_path(), error);
        if (music::sound_save_settings(in_user_directory, appended)) {
            config_file.path = in_user_directory;
            return;
        }
    }
    console_print(" \x10 Chyba: Konfiguraci nelze ulozit, priste se spusti znovu\n");
}

void run_configuration(const std::string& beside, const std::string& in_user_directory)
{
    config_file.configured = true;
    console_print(" \x10 Konfigurace MiDASe\n");
    platform::console_flush();
    if (music::sound_setup_dialog() == 0 && music::sound_error() != music::SoundError::None)
        music::sound_fail();
    platform::vga_set_mode(platform::text_mode);
    console_print(" \x10 Synchronizace s paprskem");
    platform::console_flush();
    Rates rates = measure_rates();
    handle_failed_measurement(rates);
    console_print(" \x10 400:%d, 480:%d, 600:%d\n", rates.rate400, rates.rate480, rates.rate600);
    display::set_refresh_rates(rates.rate400, rates.rate480, rates.rate600);
    console_print(" \x10 Ukladam stavajici konfiguraci do souboru pelda.cfg\n");
    save_config(beside, in_user_directory, rates);
}

} // namespace

void configure_or_load(bool configure, const std::string& program_path)
{
    if (options.no_midas)
        return;
    music::sound_startup();
    std::string beside = config_path_beside_program(program_path);
    std::string in_user_directory = config_path_in_user_directory();
    if (!configure) {
        for (const std::string& path : {beside, in_user_directory}) {
            if (!path.empty() && load_config(path)) {
                config_file.path = path;
                return;
            }
        }
    }
    run_configuration(beside, in_user_directory);
}

} // namespace pelda::config
