#pragma once
// A music test runs in a scratch directory with SDL's disk audio driver, so
// it needs no sound card: what the device plays lands in audio.raw.

#include "display/display.h"
#include "music/music.h"
#include "music/sound.h"
#include "platform/console.h"
#include "platform/retrace_timer.h"
#include "program/options.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace pelda::test {

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture_path().c_str(), 1);
        platform::console_capture(&console);
        platform::console_use_utf8(false);
        music::reset();
        music::sound_startup();
    }

    void TearDown() override
    {
        music::reset();
        platform::console_capture(nullptr);
    }

    std::string capture_path() const { return (dir.path() / "audio.raw").string(); }

    // Copies a module of tests/music/inputs into the scratch directory.
    static void copy_input(const std::string& input, const std::string& as)
    {
        std::filesystem::copy_file(input_path(input), as, std::filesystem::copy_options::overwrite_existing);
    }

    // Polls every two milliseconds of real time: the audio thread runs at
    // the pace of the sound it renders.
    template <typename Condition>
    static bool wait_until(Condition condition, int timeout_ms)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return condition();
    }

    static music::SoundPlayStatus status()
    {
        music::SoundPlayStatus s;
        music::sound_play_status(&s);
        return s;
    }

    ScratchDir dir;
    std::string console;
};

} // namespace pelda::test
