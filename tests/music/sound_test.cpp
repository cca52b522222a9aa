// The sound layer: rendering a module pass after pass, the audio device
// (SDL's disk driver, or the silent fallback), the error path and the
// settings block.

#include "music_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pelda {
namespace {

using test::MusicTest;

// Every render and status call in these tests uses this rate, so a chunk of 441 frames is exactly
// 10 ms and statuses taken after each chunk are 10 ms apart.
constexpr int32_t rate_hz = 44100;
constexpr size_t chunk_frames = 441;   // 10 ms

// What render_for records: one status per chunk, in render order, and whether any sample of any
// chunk was non-zero.
struct RenderTrace {
    std::vector<music::SoundPlayStatus> statuses;   // after each 10 ms chunk
    bool audible = false;
};

// Renders the module directly, with no audio device, so a test sees whole passes in a few
// milliseconds of real time; 200 chunks stand for 2 s of song.
RenderTrace render_for(music::SoundModule& module, int chunks)
{
    RenderTrace trace;
    // Twice the frames, because the render call is asked for 2 channels: 441 frames fill 882
    // interleaved samples, and the buffer is reused by each chunk.
    std::vector<int16_t> buffer(chunk_frames * 2);
    for (int i = 0; i < chunks; ++i) {
        music::render_module(module, buffer.data(), chunk_frames, 2, rate_hz);
        // OR-ed across chunks, so one non-zero sample anywhere makes the trace audible.
        trace.audible |= std::any_of(buffer.begin(), buffer.end(), [](int16_t s) { return s != 0; });
        trace.statuses.push_back(music::module_status(module, rate_hz));
    }
    return trace;
}

// The largest position seen, and a check that the position dropped exactly
// where a new pass began.
uint32_t longest_pass_ms(const RenderTrace& trace)
{
    uint32_t longest = 0;
    // Starts at 1 to compare neighbours; a trace of fewer than two statuses returns 0 and checks
    // nothing.
    for (size_t i = 1; i < trace.statuses.size(); ++i) {
        const music::SoundPlayStatus& before = trace.statuses[i - 1];
        const music::SoundPlayStatus& now = trace.statuses[i];
        bool dropped = now.position_ms < before.position_ms;
        bool new_pass = now.pass != before.pass;
        // A pattern loop that jumps back would drop the position without a new pass and fail here,
        // as would a new pass whose position kept climbing.
        EXPECT_EQ(dropped, new_pass) << "at chunk " << i << ": " << before.position_ms << " -> " << now.position_ms;
        // The position just before a drop is the pass length as sampled, up to one 10 ms chunk
        // short of it.
        longest = std::max(longest, before.position_ms);
    }
    return longest;
}

TEST_F(MusicTest, AShortSongStartsOverAndItsPositionDropsOnlyThere)
{
    music::ModuleHandle module = music::sound_load_module(test::input_path("short.mod").c_str());
    ASSERT_TRUE(module);
    RenderTrace trace = render_for(*module, 200);   // 2 s of a song of 16 rows, about 10 ms each
    EXPECT_TRUE(trace.audible);
    // At about 160 ms a pass, 2 s hold about twelve passes, so at least 10 must have begun.
    EXPECT_GE(trace.statuses.back().pass, 10u);
    uint32_t longest = longest_pass_ms(trace);
    // 16 rows of about 10 ms give about 160 ms; sampling every 10 ms reads a little less, hence
    // the range 130 to 180.
    EXPECT_GT(longest, 130u);
    EXPECT_LT(longest, 180u);
}

TEST_F(MusicTest, APatternLoopInsideTheSongIsNoRestart)
{
    music::ModuleHandle module = music::sound_load_module(test::input_path("loop.mod").c_str());
    ASSERT_TRUE(module);
    RenderTrace trace = render_for(*module, 200);
    // Rows 0..7 three times and 8..15 once: 32 rows a pass, twice the plain song.
    uint32_t longest = longest_pass_ms(trace);
    // 32 rows are about 320 ms, so 2 s hold about six passes, and at least five must have begun.
    EXPECT_GT(longest, 280u);
    EXPECT_LT(longest, 340u);
    EXPECT_GE(trace.statuses.back().pass, 5u);
}

TEST_F(MusicTest, AGeneratedModulePlaysIntoTheAudioDevice)
{
    // SetUp chose the disk driver, so the device writes what it plays into capture_path().
    ASSERT_EQ(music::sound_init(), 1) << music::sound_error_text();
    music::ModuleHandle module = music::sound_load_module(test::input_path("short.mod").c_str());
    ASSERT_TRUE(module);
    ASSERT_EQ(music::sound_play_module(module.get(), 0), 1);
    // A first new pass means the whole song went through the device in real time; 3 s leave ample
    // room for a pass of about 160 ms.
    EXPECT_TRUE(wait_until([] { return status().pass >= 1; }, 3000)) << "the song never started over";
    music::sound_free_module(module);
    music::sound_close();

    std::string captured = test::read_file(capture_path());
    // More than 1000 bytes and over a quarter of them non-zero tell real sound from a file of
    // silence.
    ASSERT_GT(captured.size(), 1000u);
    size_t nonzero = static_cast<size_t>(std::count_if(captured.begin(), captured.end(), [](char c) { return c != 0; }));
    EXPECT_GT(nonzero, captured.size() / 4) << "the captured output is silent";
}

TEST_F(MusicTest, WithoutAnyAudioDeviceModulesPlaySilently)
{
    // A driver name SDL cannot open; sound_init must still succeed by falling back to the silent
    // device.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_EQ(music::sound_init(), 1) << music::sound_error_text();
    music::ModuleHandle module = music::sound_load_module(test::input_path("short.mod").c_str());
    ASSERT_TRUE(module);
    ASSERT_EQ(music::sound_play_module(module.get(), 0), 1);
    // The position moving shows the silent device still renders the song at its pace.
    EXPECT_TRUE(wait_until([] { return status().position_ms > 0; }, 3000)) << "the silent device renders nothing";
}

// ALSA with a configuration that names no card fails the way a machine
// without a sound card does, and says so on standard error, line after line.
TEST_F(MusicTest, AFailingAudioDriverIsToldOnceInOurWordsAndTheLibrariesStayQuiet)
{
    // An empty ALSA configuration, as the comment above describes, names no card.
    test::write_file("asound.conf", "");
    setenv("ALSA_CONFIG_PATH", (dir.path() / "asound.conf").c_str(), 1);
    struct Case {
        const char* driver;
        const char* reason;   // a piece of what SDL says
    };
    // One case fails inside a real driver, one with a driver that does not exist; reason is a
    // lower-case piece the message must quote.
    for (const Case& c : {Case{"alsa", "alsa"}, Case{"no-such-driver", "no-such-driver"}}) {
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        // Each case starts from a cleared console and a restarted sound layer, so the once-only
        // check counts just this case's messages.
        console.clear();
        music::sound_reset();
        music::sound_startup();
        // Flushed first, so output buffered before the redirection cannot land in the file.
        std::fflush(stderr);
        // The saved descriptor restores the real standard error afterwards; dup2 sends descriptor
        // 2 to the file, which catches writes that bypass the console.
        int saved = dup(STDERR_FILENO);
        const std::string errors_path = (dir.path() / "stderr.txt").string();
        std::FILE* errors = std::fopen(errors_path.c_str(), "w+");
        ASSERT_NE(errors, nullptr);
        dup2(fileno(errors), STDERR_FILENO);
        // Two inits per case, so a message repeated on every init would show twice.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(music::sound_init(), 1) << music::sound_error_text();
            music::sound_close();
        }
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        std::fclose(errors);

        // Nothing may reach standard error from SDL or ALSA.
        EXPECT_EQ(test::read_file(errors_path), "") << c.driver;
        const std::string told = " \x10 Zvuk nefunguje (";
        size_t at = console.find(told);
        ASSERT_NE(at, std::string::npos) << console;
        // Searching again from just past the first match finds a second copy if there is one.
        EXPECT_EQ(console.find(told, at + 1), std::string::npos) << "told twice: " << console;
        // Up to the newline; with none, find gives npos and substr keeps the rest of the console.
        std::string line = console.substr(at, console.find('\n', at) - at);
        std::string lower = line;
        // Lower-cased so the check does not depend on how SDL capitalises the driver name.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        EXPECT_NE(lower.find(c.reason), std::string::npos) << line;
        EXPECT_NE(line.find("), hraju potichu"), std::string::npos) << line;
    }
    // The environment is process-wide, so the variable is removed before later tests run.
    unsetenv("ALSA_CONFIG_PATH");
}

TEST_F(MusicTest, TheNoSoundDeviceChoiceStillPlays)
{
    // Set before sound_init, which reads the device from the settings.
    music::sound_settings().device = music::no_sound_device;
    ASSERT_EQ(music::sound_init(), 1);
    music::ModuleHandle module = music::sound_load_module(test::input_path("short.mod").c_str());
    ASSERT_EQ(music::sound_play_module(module.get(), 0), 1);
    EXPECT_TRUE(wait_until([] { return status().position_ms > 0; }, 3000));
}

TEST_F(MusicTest, FilesThatAreNoModulesAreRefusedWithTheirReason)
{
    test::write_file("text.mod", "this is not a module at all");
    struct Case {
        const char* name;
        music::SoundError error;
    };
    // A text file is a module of the wrong kind; a missing file and a directory cannot be read at
    // all; each message must name the file.
    for (const Case& c : {Case{"text.mod", music::SoundError::NotAModule},
                          Case{"missing.mod", music::SoundError::ModuleUnreadable},
                          Case{".", music::SoundError::ModuleUnreadable}}) {
        EXPECT_FALSE(music::sound_load_module(c.name)) << c.name;
        EXPECT_EQ(music::sound_error(), c.error) << c.name;
        EXPECT_NE(music::sound_error_text().find(c.name), std::string::npos) << music::sound_error_text();
    }
}

TEST_F(MusicTest, FreeingAPlayingModuleStopsIt)
{
    ASSERT_EQ(music::sound_init(), 1);
    music::ModuleHandle module = music::sound_load_module(test::input_path("short.mod").c_str());
    ASSERT_EQ(music::sound_play_module(module.get(), 0), 1);
    ASSERT_TRUE(wait_until([] { return status().position_ms > 0; }, 3000));
    music::sound_free_module(module);
    EXPECT_FALSE(module);
    // After 60 ms a song still playing would have moved its position past 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(status().position_ms, 0u);
}

TEST_F(MusicTest, TheErrorPathPrintsTheMessageAndEndsWithExitCodeOne)
{
    // The threadsafe style starts the child from a fresh run of the test binary rather than
    // forking a process that may already run audio threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EXPECT_EXIT matches its pattern against standard error, so the console goes there.
    test::console_to_stderr();
    EXPECT_EXIT(
        {
            music::sound_load_module("missing.mod");
            music::sound_fail();
        },
        ::testing::ExitedWithCode(1), "MIDAS error: Cannot read module file \\(missing.mod\\)\n");
}

TEST_F(MusicTest, SoundInitBeforeStartupFails)
{
    // Undoes SetUp's sound_startup, so init finds the layer not started and returns 0.
    music::sound_reset();
    EXPECT_EQ(music::sound_init(), 0);
    EXPECT_EQ(music::sound_error(), music::SoundError::NotStarted);
}

TEST(SettingsBlock, RoundTripsAndIsSevenLittleEndianWords)
{
    // Device, mixing rate, channels, interpolation and buffer size, in the order of words 2 to 6
    // of the block.
    music::SoundSettings settings{3, 48000, 1, 2, 2048};
    std::string block = music::encode_settings(settings);
    ASSERT_EQ(block.size(), music::settings_block_bytes);
    // Word 0 is the magic and word 1 the version, each little-endian.
    EXPECT_EQ(block.substr(0, 8), std::string("PSND\x01\0\0\0", 8));
    // Word 3 at byte 12 is the rate: 48000 is 0xBB80, so its bytes are 80 BB 00 00.
    EXPECT_EQ(block.substr(12, 4), std::string("\x80\xBB\0\0", 4)) << "48000 little-endian";
    music::SoundSettings read;
    ASSERT_TRUE(music::decode_settings(reinterpret_cast<const uint8_t*>(block.data()), block.size(), read));
    EXPECT_EQ(read, settings);
}

TEST(SettingsBlock, BlocksThisVersionWouldNotWriteAreIgnored)
{
    struct Case {
        const char* what;
        size_t word;       // which 32-bit word to change
        uint32_t value;
    };
    // Each case changes one word of a valid block to a value encode_settings would not write;
    // decode must refuse it.
    const Case cases[] = {
        {"magic", 0, 0x12345678}, {"version", 1, 2},     {"device below no sound", 2, 0xFFFFFFFE},
        {"mixing rate", 3, 1000}, {"channels", 4, 6},    {"interpolation", 5, 3},
        {"buffer not a power of two", 6, 1000},          {"buffer too large", 6, 1u << 20},
    };
    std::string good = music::encode_settings(music::SoundSettings{});
    for (const Case& c : cases) {
        std::string block = good;
        // Writes the value little-endian: byte i of the word takes bits 8i to 8i+7.
        for (size_t i = 0; i < 4; ++i)
            block[c.word * 4 + i] = static_cast<char>((c.value >> (8 * i)) & 0xFF);
        // Preset to values unlike the defaults, so a refused block that still wrote its fields
        // would be caught.
        music::SoundSettings out{5, 22050, 1, 1, 512};
        music::SoundSettings before = out;
        EXPECT_FALSE(music::decode_settings(reinterpret_cast<const uint8_t*>(block.data()), block.size(), out)) << c.what;
        EXPECT_EQ(out, before) << c.what;
    }
    music::SoundSettings out;
    // A block one byte short is refused too.
    EXPECT_FALSE(music::decode_settings(reinterpret_cast<const uint8_t*>(good.data()), good.size() - 1, out))
        << "a short block";
}

} // namespace
} // namespace pelda
