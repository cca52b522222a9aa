#include "viewers/palette_generation.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelda::viewers {
namespace {

// Palette entry `i` as a reduced colour (4 bits a channel).
uint32_t entry(const DacPalette& p, int i)
{
    auto c = [&](int k) { return static_cast<uint32_t>(p[static_cast<size_t>(3 * i + k)] / 4); };
    return c(0) << 16 | c(1) << 8 | c(2);
}

// A picture made of (colour, count) runs, 8 bits a channel.
std::vector<uint32_t> picture(const std::vector<std::pair<uint32_t, int>>& runs)
{
    std::vector<uint32_t> pixels;
    for (auto [colour, count] : runs)
        pixels.insert(pixels.end(), static_cast<size_t>(count), colour);
    return pixels;
}

// The viewer's call: entry 0 reserved and black.
DacPalette generate(const std::vector<uint32_t>& pixels)
{
    DacPalette palette;
    palette.fill(63);
    palette[0] = palette[1] = palette[2] = 0;
    ReservedFlags reserved{};
    reserved[0] = 1;
    EXPECT_EQ(generate_palette(pixels.data(), pixels.size(), palette, reserved), 0);
    return palette;
}

TEST(PaletteGeneration, FlatPictureGivesOneColourAndBlackElsewhere)
{
    DacPalette p = generate(picture({{0x00F0A050, 1000}}));
    EXPECT_EQ(entry(p, 0), 0u);
    EXPECT_EQ(entry(p, 1), 0x0F0A05u);
    for (int i = 2; i < 256; ++i)
        ASSERT_EQ(entry(p, i), 0u) << i;
}

TEST(PaletteGeneration, ColoursReducingToBlackAreDroppedAsDuplicatesOfEntryZero)
{
    DacPalette p = generate(picture({{0x000A0B0C, 500}, {0x00203040, 100}}));
    EXPECT_EQ(entry(p, 1), 0x020304u) << "the near-black colour duplicates entry 0";
    EXPECT_EQ(entry(p, 2), 0u);
}

TEST(PaletteGeneration, EqualCountsGoByBucketThenFirstAppearance)
{
    // Reduced 0x000001 and 0x000408 share bucket 1 (0x408 = 1032 = 1031 + 1);
    // 0x000002 is bucket 2. All appear 10 times; 0x000408 is seen before 0x000001.
    DacPalette p = generate(picture({{0x00000020, 10}, {0x00004080, 10}, {0x00000010, 10}}));
    EXPECT_EQ(entry(p, 1), 0x000408u);
    EXPECT_EQ(entry(p, 2), 0x000001u);
    EXPECT_EQ(entry(p, 3), 0x000002u);
}

TEST(PaletteGeneration, PopularColoursFirstThenFarthestPoints)
{
    // 300 dark colours, more frequent the earlier they come, and one bright
    // colour seen once: popularity alone would never give it an entry.
    std::vector<std::pair<uint32_t, int>> runs;
    std::vector<uint32_t> dark;
    for (uint32_t r = 0; r < 8 && dark.size() < 300; ++r)
        for (uint32_t g = 0; g < 16 && dark.size() < 300; ++g)
            for (uint32_t b = 0; b < 8 && dark.size() < 300; ++b)
                if (r + g + b > 0)
                    dark.push_back(r << 16 | g << 8 | b);
    for (size_t i = 0; i < dark.size(); ++i)
        runs.emplace_back(dark[i] << 4, static_cast<int>(2000 - i));
    runs.emplace_back(0x00F0F0F0, 1);
    DacPalette p = generate(picture(runs));
    for (int i = 1; i <= 230; ++i)
        ASSERT_EQ(entry(p, i), dark[static_cast<size_t>(i - 1)]) << "entry " << i << " by popularity";
    EXPECT_EQ(entry(p, 231), 0x0F0F0Fu) << "the farthest colour is the first pick";
    for (int i = 232; i < 256; ++i)
        EXPECT_NE(entry(p, i), 0x0F0F0Fu) << "picked once";
    for (uint8_t v : p)
        ASSERT_TRUE(v % 4 == 0 && v <= 60);
}

TEST(PaletteGeneration, ReservedEntriesKeepTheirColours)
{
    DacPalette palette{};
    ReservedFlags reserved{};
    reserved[0] = reserved[5] = 1;
    palette[17] = 63; // entry 5: a blue that is kept whole, 63 and all
    palette[16] = 1;
    std::vector<uint32_t> pixels = picture({{0x00FF0000, 30}, {0x0000FF00, 20}, {0x000000F0, 10}});
    generate_palette(pixels.data(), pixels.size(), palette, reserved);
    EXPECT_EQ(palette[17], 63);
    EXPECT_EQ(palette[16], 1);
    EXPECT_EQ(entry(palette, 1), 0x0F0000u);
    EXPECT_EQ(entry(palette, 2), 0x000F00u);
    EXPECT_EQ(entry(palette, 3), 0u) << "the blue duplicates reserved entry 5 (0, 0, 63 >> 2 = 15)";
}

} // namespace
} // namespace pelda::viewers
