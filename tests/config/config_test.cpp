// The configuration mode and pelda.cfg, on the headless backend: the
// dialog's keys come from a script and the refresh measurement runs on the
// virtual clock (70 Hz for the 400-line mode, 60 Hz for the others).

#include "backends/headless.h"
#include "config/config.h"
#include "display/display.h"
#include "music/sound.h"
#include "platform/bytes.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/retrace_timer.h"
#include "platform/vga.h"
#include "program/options.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace pelda {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Console text a configuration run prints first, the dialog's heading and then the measurement's;
// tests compare it to the whole output or as its prefix.
const char* const dialog_then_measurement = " \x10 Konfigurace MiDASe\n \x10 Synchronizace s paprskem";
// The line printed once pelda.cfg is written, so on a first start it closes the output.
const char* const saving = " \x10 Ukladam stavajici konfiguraci do souboru pelda.cfg\n";

using platform::le32_bytes;

// Builds the twelve bytes expected at the end of pelda.cfg: three little-endian 32-bit rates in
// the order 400, 480 and 600 lines, in thousandths of a hertz (70000 for 70 Hz).
std::string rates_bytes(int32_t r400, int32_t r480, int32_t r600)
{
    return le32_bytes(r400) + le32_bytes(r480) + le32_bytes(r600);
}

class ConfigTest : public ::testing::Test {
protected:
    // Headless video, dummy audio, and an XDG_CONFIG_HOME inside the scratch directory keep the
    // user-directory file inside the test; capture puts all console output into `console`, and
    // UTF-8 is off so the expected bytes compare as written.
    void SetUp() override
    {
        setenv("PELDA_VIDEO", "headless", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_CONFIG_HOME", (dir.path() / "xdg").c_str(), 1);
        platform::console_capture(&console);
        platform::console_use_utf8(false);
        config::reset();
    }

    // Capture is switched off so nothing is written into this fixture's string after it is gone.
    void TearDown() override
    {
        config::reset();
        platform::console_capture(nullptr);
    }

    // The headless backend plays the script's frames and key presses to the dialog; a script it
    // cannot read fails the test with the parser's message.
    void script(const char* text)
    {
        std::string error;
        ASSERT_TRUE(backends::headless_feed_script(text, &error)) << error;
    }

    // The program lives in the scratch directory, so beside() is where the configuration looks
    // first and in_xdg() is the fallback under the XDG root set in SetUp.
    std::string program() const { return (dir.path() / "pelda").string(); }
    fs::path beside() const { return dir.path() / "pelda.cfg"; }
    fs::path in_xdg() const { return dir.path() / "xdg" / "pelda" / "pelda.cfg"; }

    // Checks the rates the configuration left in the display state, not those in the file.
    void expect_rates(int32_t r400, int32_t r480, int32_t r600)
    {
        EXPECT_EQ(display::display_state.rate400, r400);
        EXPECT_EQ(display::display_state.rate480, r480);
        EXPECT_EQ(display::display_state.rate600, r600);
    }

    test::ScratchDir dir;
    std::string console;
};

// With no file the dialog runs and Enter keeps the default sound settings; the virtual clock then
// gives 70 Hz for 400 lines and 60 Hz for the rest.
TEST_F(ConfigTest, AFirstStartConfiguresAndWritesTheRatesInTheLastTwelveBytes)
{
    script("frames 2\npress Enter\n");
    config::configure_or_load(false, program());

    EXPECT_EQ(console, std::string(dialog_then_measurement) + " \x10 400:70000, 480:60000, 600:60000\n" + saving);
    expect_rates(70000, 60000, 60000);
    std::string file = read_file(beside());
    ASSERT_EQ(file.size(), music::settings_block_bytes + config::rates_bytes);
    EXPECT_EQ(file.substr(0, music::settings_block_bytes), music::encode_settings(music::SoundSettings{}))
        << "Enter alone keeps the defaults";
    EXPECT_EQ(file.substr(file.size() - 12), rates_bytes(70000, 60000, 60000));
    EXPECT_TRUE(config::config_file.configured);
    // The measurement switches video modes, so the test checks that it returns to text mode.
    EXPECT_EQ(platform::vga.graphics, false) << "the measurement ends in text mode";
}

// A valid file gives both the sound settings and the rates silently, and `configured` stays false
// because the dialog did not run.
TEST_F(ConfigTest, ASecondStartReadsTheFileWithoutOutput)
{
    music::SoundSettings stored{2, 48000, 1, 4, 2048};
    write_file(beside(), music::encode_settings(stored) + rates_bytes(71000, 61000, 51000));
    config::configure_or_load(false, program());
    EXPECT_EQ(console, "");
    expect_rates(71000, 61000, 51000);
    EXPECT_EQ(music::sound_settings(), stored);
    EXPECT_FALSE(config::config_file.configured);
}

// Only the last twelve bytes give the rates; a leading block that is not an encoded settings block
// leaves the sound defaults.
TEST_F(ConfigTest, TheProgramTakesItsRatesFromTheEndWhateverComesBefore)
{
    write_file(beside(), std::string("some other sound layer's block") + rates_bytes(72000, 62000, 52000));
    config::configure_or_load(false, program());
    EXPECT_EQ(console, "");
    expect_rates(72000, 62000, 52000);
    EXPECT_EQ(music::sound_settings(), music::SoundSettings{}) << "a foreign block leaves the defaults";
}

TEST_F(ConfigTest, AFileThatCannotGiveRatesCountsAsMissing)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool directory = false;   // a directory named pelda.cfg, which no one can read as a file
    };
    // Each case must fall back to a full configuration: too short for twelve bytes, empty, a rate
    // of zero, a negative rate, a rate too low for any display, or a path that cannot be read.
    const std::vector<Case> cases = {
        {"eleven bytes", std::string(11, '\x01')},
        {"empty", ""},
        {"a zero rate", music::encode_settings({}) + rates_bytes(70000, 0, 50000)},
        {"a negative rate", rates_bytes(70000, 60000, -50000)},
        {"a rate no display has", rates_bytes(70000, 60000, 5)},
        {"unreadable", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calling SetUp again resets the configuration between cases, and removing both file
        // locations leaves only this case's pelda.cfg.
        SetUp();
        fs::remove_all(beside());
        fs::remove_all(dir.path() / "xdg");
        if (c.directory)
            fs::create_directory(beside());
        else
            write_file(beside(), c.bytes);
        script("frames 1\npress Enter\n");
        config::configure_or_load(false, program());
        // rfind at position 0 tests whether the output starts with the dialog's heading, that is,
        // whether configuration ran.
        EXPECT_EQ(console.rfind(dialog_then_measurement, 0), 0u) << console;
        expect_rates(70000, 60000, 60000);
        // A directory named pelda.cfg cannot be replaced by a file, so the new file goes to the
        // user directory.
        fs::path written = fs::is_directory(beside()) ? in_xdg() : beside();
        std::string file = read_file(written);
        EXPECT_EQ(file.substr(file.size() - 12), rates_bytes(70000, 60000, 60000));
    }
}

// Passing true asks for configuration even though the file beside the program is good, so its
// rates are rewritten from the measurement.
TEST_F(ConfigTest, ConfigReplacesAGoodFile)
{
    write_file(beside(), music::encode_settings({}) + rates_bytes(71000, 61000, 51000));
    script("frames 1\npress Enter\n");
    config::configure_or_load(true, program());
    EXPECT_NE(console.find("Konfigurace"), std::string::npos);
    EXPECT_EQ(read_file(beside()).substr(music::settings_block_bytes), rates_bytes(70000, 60000, 60000));
}

TEST_F(ConfigTest, NoMidasWithConfigTouchesNothing)
{
    // With no_midas set, a configuration request prints nothing, writes no file in either place,
    // and leaves the built-in default rates.
    options.no_midas = true;
    config::configure_or_load(true, program());
    EXPECT_EQ(console, "");
    EXPECT_FALSE(fs::exists(beside()));
    EXPECT_FALSE(fs::exists(in_xdg()));
    expect_rates(display::default_rate400_mhz, display::default_rate480_mhz, display::default_rate600_mhz);
}

TEST_F(ConfigTest, AProgramDirectoryThatCannotBeWrittenSendsTheFileToTheUserDirectory)
{
    // The program's directory does not exist, so writing beside the program fails and the user
    // directory is used.
    std::string unwritable = (dir.path() / "no-such-directory" / "pelda").string();
    script("frames 1\npress Enter\n");
    config::configure_or_load(false, unwritable);
    ASSERT_TRUE(fs::exists(in_xdg()));
    EXPECT_EQ(config::config_file.path, in_xdg().string());

    // Clearing the output and the rates shows that the second start takes its values from the
    // user-directory file.
    console.clear();
    display::display_state.reset();
    config::configure_or_load(false, unwritable);
    EXPECT_EQ(console, "") << "the next start reads it from there";
    expect_rates(70000, 60000, 60000);
}

// Both files hold valid rates; the rates from the file beside the program win.
TEST_F(ConfigTest, TheFileBesideTheProgramComesFirst)
{
    write_file(beside(), rates_bytes(71000, 61000, 51000));
    fs::create_directories(in_xdg().parent_path());
    write_file(in_xdg(), rates_bytes(72000, 62000, 52000));
    config::configure_or_load(false, program());
    expect_rates(71000, 61000, 51000);
}

// A program directly in /usr/bin, /usr/local/bin or /usr/games gets an empty path, meaning no file
// beside it; a subdirectory of these, or any other place, keeps pelda.cfg next to the program.
TEST(ConfigPath, AProgramInTheSystemsDirectoriesKeepsItsFileInTheUserDirectory)
{
    struct Case {
        const char* program;
        const char* beside;
    };
    const Case cases[] = {
        {"/usr/bin/pelda", ""},
        {"/usr/local/bin/pelda", ""},
        {"/usr/games/pelda", ""},
        {"/usr/bin/x/pelda", "/usr/bin/x/pelda.cfg"},
        {"/opt/pelda/bin/pelda", "/opt/pelda/bin/pelda.cfg"},
        {"build/pelda", "build/pelda.cfg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(config::config_path_beside_program(c.program), c.beside) << c.program;
}

TEST_F(ConfigTest, TheDialogChangesSettingsWithTheArrowKeys)
{
    // Down to the mixing rate, Right to 48000; Down to the channels, Left to mono.
    script("frames 1\npress Down\npress Right\npress Down\npress Left\npress Enter\n");
    config::configure_or_load(false, program());
    music::SoundSettings expected;
    expected.mixing_rate_hz = 48000;
    expected.channels = 1;
    EXPECT_EQ(music::sound_settings(), expected);
    EXPECT_EQ(read_file(beside()).substr(0, music::settings_block_bytes), music::encode_settings(expected));
}

TEST_F(ConfigTest, TheDialogIsDrawnInTheWindowWithTheDefaultsMarked)
{
    // Left with Esc after a look: the settings stay, the configuration goes on.
    script("frames 2\ncells dialog.txt\npress Right\npress Esc\n");
    config::configure_or_load(false, program());
    std::string cells = read_file("dialog.txt");
    EXPECT_NE(cells.find("Nastaveni zvuku"), std::string::npos) << cells;
    EXPECT_NE(cells.find("Vychozi vystup systemu"), std::string::npos) << cells;
    EXPECT_NE(cells.find("44100 Hz"), std::string::npos) << cells;
    EXPECT_NE(cells.find("Stereo"), std::string::npos) << cells;
    EXPECT_EQ(music::sound_settings(), music::SoundSettings{}) << "Esc changes nothing";
    EXPECT_TRUE(fs::exists(beside())) << "the measurement and the file follow";
}

// The headless clock knows the rates; a failing measurement is put in its place.
int32_t measurement_calls = 0;
// The third call, which measures the 600-line mode, returns 0 as a failed measurement; the other
// calls return 75000, yet the expected rates below are the defaults, not 75000.
int32_t fails_at_800x600()
{
    return ++measurement_calls == 3 ? 0 : 75000;
}

TEST_F(ConfigTest, AFailedMeasurementOfOneModeGivesTheDefaultsAfterAKey)
{
    // The counter is global, so it must start from zero in each test that uses it.
    measurement_calls = 0;
    config::config_file.measure = fails_at_800x600;
    // Enter leaves the dialog; the extra frames let the error message wait before Space answers
    // it.
    script("frames 1\npress Enter\nframes 5\npress Space\n");
    config::configure_or_load(false, program());
    EXPECT_NE(console.find(" \x10 Synchronizace s paprskem \x10 Chyba: Nemuzu  zjistit obnovovaci frekvenci "
                           "videokarty!\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("problemy pri nastavovani palety. Jinak <ESC>.\n \x10 400:70000, 480:60000, 600:50000\n"),
              std::string::npos)
        << console;
    expect_rates(70000, 60000, 50000);
    EXPECT_EQ(read_file(beside()).substr(music::settings_block_bytes), rates_bytes(70000, 60000, 50000));
    // The answering key must be consumed, not left held for the program.
    EXPECT_EQ(platform::key_state[platform::key_space], 0) << "the key is taken, as the BIOS took it";
}

TEST_F(ConfigTest, EscAfterAFailedMeasurementEndsTheProgram)
{
    // The threadsafe style runs the death test in a freshly started copy of the test binary rather
    // than in a fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    measurement_calls = 0;
    config::config_file.measure = fails_at_800x600;
    EXPECT_EXIT(
        {
            test::console_to_stderr();
            script("frames 1\npress Enter\nframes 5\npress Esc\n");
            config::configure_or_load(false, program());
        },
        ::testing::ExitedWithCode(0), "Jinak <ESC>");
}

TEST_F(ConfigTest, RefreshIsMeasuredFromTheFramesOfEachMode)
{
    // Mode 3 is the 400-line text mode, measured at 70 Hz on the virtual clock; switching to 480
    // lines gives 60 Hz.
    platform::vga_set_mode(3);
    EXPECT_EQ(music::measure_refresh(), 70000);
    platform::vga_set_480_lines();
    EXPECT_EQ(music::measure_refresh(), 60000);
}

TEST_F(ConfigTest, MeasuringLeavesAnInstalledTimerInPlace)
{
    // The installed 50000 timer must keep running at its own rate after measuring, and the
    // measurement reports the display's rate instead.
    platform::timer_install(50000, display::pre_retrace, display::in_retrace);
    EXPECT_EQ(music::measure_refresh(), 70000) << "the timer's own rate is not the display's";
    EXPECT_TRUE(platform::timer_installed());
    EXPECT_EQ(platform::timer_rate_mhz(), 50000);
}

} // namespace
} // namespace pelda
