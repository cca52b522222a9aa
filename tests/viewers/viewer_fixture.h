#pragma once
// The viewers' tests run on a PC just switched on, headless: text mode, no
// sound system, nothing held. Input comes from a headless script; what the
// screen shows is read back from the script's `shot`s or watched at every
// retrace through a timer callback of the test's own.

#include "viewers/byte_source.h"
#include "viewers/picture_frame.h"
#include "viewers/png_reader.h"
#include "viewers/viewers.h"

#include "backends/headless.h"
#include "display/display.h"
#include "issue/issue.h"
#include "platform/compose.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/retrace_timer.h"
#include "platform/vga.h"
#include "program/options.h"
#include "reference_picture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace pelda::viewers {

// Runs at every retrace while installed by ViewerTest::watch_retraces.
inline std::function<void()> retrace_hook;

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override
    {
        reset_all();
        retrace_hook = nullptr;
    }

public:

    static void reset_all()
    {
        viewers::reset();
        options.no_midas = true;
    }

    // The script's first commands run at once, before the first retrace.
    static void script(const std::string& text)
    {
        std::string error;
        ASSERT_TRUE(backends::headless_feed_script(text, &error)) << error;
    }

    // The test's own timer: without the sound system the viewers leave it
    // alone, and it runs `hook` just before every retrace is shown.
    static void watch_retraces(std::function<void()> hook)
    {
        retrace_hook = std::move(hook);
        platform::timer_install(0, [] { retrace_hook(); }, nullptr);
    }

    // The sound system's timer, as the music start-up installs it.
    static void use_sound_system_timer()
    {
        options.no_midas = false;
        display::install_retrace_callbacks(display::display_state.rate480);
    }

    static std::string fixture(const std::string& name) { return test::input_path(name).string(); }
};

// A picture as 0x00RRGGBB pixels.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// A `shot` of the headless backend, or a reference kept as a PNG.
inline Picture read_png_picture(const std::string& path)
{
    Picture picture;
    PngRecord record;
    platform::FileHandle file = platform::open_file(path, "rb");
    if (!file)
        return picture;
    const int result = read_png(file.get(), record);
    if (result != png_ok)
        return picture;
    picture.width = static_cast<int>(record.width);
    picture.height = static_cast<int>(record.height);
    picture.pixels = png_to_rgb32(record);
    return picture;
}

// Samples scaled to 8 bits as a screen shows them: small maxvals spread
// over 0..255, 16-bit samples by their high byte.
inline Picture from_reference(const test::ReferencePicture& reference)
{
    auto eight_bits = [&](uint32_t sample) {
        return reference.maxval > 255 ? sample >> 8 : sample * 255 / static_cast<uint32_t>(reference.maxval);
    };
    Picture picture{reference.width, reference.height, {}};
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            uint32_t rgb = 0;
            for (int channel = 0; channel < 3; ++channel)
                rgb = rgb << 8 | eight_bits(reference.sample(x, y, reference.depth < 3 ? 0 : channel));
            picture.pixels.push_back(rgb);
        }
    return picture;
}

// An 8-bit colour of a palette picture as the adapter shows it: cut to the
// DAC's 6 bits and widened again.
inline uint32_t through_dac(uint32_t rgb)
{
    auto component = [&](int shift) {
        return platform::dac_to_8bit(static_cast<uint8_t>(((rgb >> shift) & 0xFF) >> 2)) << shift;
    };
    return component(16) | component(8) | component(0);
}

// Fails at the first pixel where `shown`, from (x, y) on, differs from the
// picture `expected` maps `reference` to.
inline ::testing::AssertionResult shows_picture(const Picture& shown, int x, int y, const Picture& reference,
                                                const std::function<uint32_t(uint32_t)>& expected)
{
    for (int row = 0; row < reference.height; ++row) {
        for (int column = 0; column < reference.width; ++column) {
            const int sx = x + column, sy = y + row;
            if (sx < 0 || sy < 0 || sx >= shown.width || sy >= shown.height)
                continue;
            const uint32_t want = expected(reference.at(column, row));
            if (shown.at(sx, sy) != want)
                return ::testing::AssertionFailure() << "pixel " << column << "," << row << " shown at " << sx << ","
                                                     << sy << " is " << std::hex << shown.at(sx, sy) << ", wanted "
                                                     << want;
        }
    }
    return ::testing::AssertionSuccess();
}

// True when every pixel of the rectangle is black.
inline bool black_rectangle(const Picture& shown, int x, int y, int width, int height)
{
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column)
            if (shown.at(column, row) != 0)
                return false;
    return true;
}

} // namespace pelda::viewers
