// FLI animations as animated GIFs: read back by ImageMagick, frame by frame
// and delay by delay.

#include "export/animation_gif.h"
#include "support/test_support.h"
#include "viewers/fli_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace pelda::exporter {
namespace {

using namespace viewers::fli_writer;
using test::run_command;
using test::ScratchDir;
using test::write_file;

constexpr int width = 4, height = 2;

// A COLOR64 chunk setting the first three entries: black, red, blue (6-bit).
std::string palette_chunk(int red)
{
    return chunk(11, le16_bytes(1) + std::string("\x00\x03", 2) +
                         std::string{0, 0, 0, static_cast<char>(red), 0, 0, 0, 0, 63});
}

// A COPY chunk: the frame's pixels raw.
std::string copy_chunk(const std::vector<uint8_t>& pixels)
{
    return chunk(16, std::string(pixels.begin(), pixels.end()));
}

const std::vector<std::vector<uint8_t>> images = {
    {0, 1, 1, 0, 0, 0, 0, 0},
    {0, 0, 1, 1, 0, 0, 0, 0},
    {0, 0, 0, 1, 1, 2, 2, 2},
};

std::string three_images(int speed)
{
    return animation(0xAF11, width, height,
                     {frame({palette_chunk(63), copy_chunk(images[0])}), frame({copy_chunk(images[1])}),
                      frame({palette_chunk(32), copy_chunk(images[2])})},
                     speed);
}

std::optional<std::string> convert(const std::string& fli)
{
    return animation_as_gif(std::span(reinterpret_cast<const uint8_t*>(fli.data()), fli.size()));
}

struct Frames {
    std::vector<int> delays;
    std::vector<std::string> pixels; // each frame composed over the ones before, as "r,g,b;..."
    bool loops = false;
};

// What a viewer shows: ImageMagick composes each frame over the last.
Frames read_back(const std::string& gif)
{
    ScratchDir dir;
    write_file("a.gif", gif);
    Frames frames;
    std::string delays;
    EXPECT_EQ(run_command("identify -format '%T ' a.gif", &delays), 0);
    std::istringstream in(delays);
    for (int d; in >> d;)
        frames.delays.push_back(d);
    std::string loops;
    EXPECT_EQ(run_command("identify -verbose a.gif | grep -c 'Iterations: 0' || true", &loops), 0);
    frames.loops = std::stoi(loops) > 0;
    EXPECT_EQ(run_command("convert a.gif -coalesce +adjoin -depth 8 frame-%d.rgb"), 0);
    for (size_t n = 0; n < frames.delays.size(); ++n) {
        const std::string raw = test::read_file("frame-" + std::to_string(n) + ".rgb");
        std::string text;
        for (size_t i = 0; i + 2 < raw.size(); i += 3)
            text += std::to_string(static_cast<uint8_t>(raw[i])) + "," + std::to_string(static_cast<uint8_t>(raw[i + 1])) +
                    "," + std::to_string(static_cast<uint8_t>(raw[i + 2])) + ";";
        frames.pixels.push_back(text);
    }
    return frames;
}

std::string expected_pixels(const std::vector<uint8_t>& image, int red)
{
    const std::string colours[] = {"0,0,0", std::to_string(red) + ",0,0", "0,0,255"};
    std::string out;
    for (uint8_t index : image)
        out += colours[index] + ";";
    return out;
}

TEST(AnimationGif, ShowsEveryImageInItsColoursAndLoops)
{
    const std::optional<std::string> gif = convert(three_images(10));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->substr(0, 6), "GIF89a");
    const Frames frames = read_back(*gif);
    EXPECT_TRUE(frames.loops);
    ASSERT_EQ(frames.pixels.size(), 3u);
    EXPECT_EQ(frames.pixels[0], expected_pixels(images[0], 255));
    EXPECT_EQ(frames.pixels[1], expected_pixels(images[1], 255));
    EXPECT_EQ(frames.pixels[2], expected_pixels(images[2], 130)); // red 32 of 63
}

TEST(AnimationGif, KeepsTheReadersPace)
{
    // The reader waits speed / 2 frames of the 70 Hz display between images
    // (at least one); the delays add up to that, in hundredths of a second.
    const struct {
        int speed;
        std::vector<int> delays;
    } cases[] = {
        {10, {7, 7, 7}},  // 5 frames: 7.14 each, rounded on the running total
        {5, {3, 3, 3}},   // 2 frames: 2.86
        // 1 frame: 1.43 is shorter than browsers show, so the second image
        // gives way to the third and the loop keeps its 4.3.
        {1, {3, 2}},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> gif = convert(three_images(c.speed));
        ASSERT_TRUE(gif) << c.speed;
        EXPECT_EQ(read_back(*gif).delays, c.delays) << "speed " << c.speed;
    }
}

TEST(AnimationGif, RefusesWhatTheReaderWouldNotPlay)
{
    EXPECT_FALSE(convert("not an animation"));
    std::string cut = three_images(5);
    cut.resize(cut.size() - 3); // the last frame reaches past the end
    EXPECT_FALSE(convert(cut));
}

} // namespace
} // namespace pelda::exporter
