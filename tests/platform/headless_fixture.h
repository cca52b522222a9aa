#pragma once
// Every platform test starts from a machine just switched on: text mode 3,
// nothing held, no timer, a headless backend without a script.

#include "backends/headless.h"
#include "platform/backend.h"
#include "platform/compose.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "platform/retrace_timer.h"
#include "platform/vga.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace pelda::platform {

// A font whose every scan line differs from its neighbours and from the
// same line of other glyphs, so a wrong row or scan line shows.
inline std::array<uint8_t, font_bytes> test_font()
{
    std::array<uint8_t, font_bytes> font{};
    for (int glyph = 0; glyph < 256; ++glyph)
        for (int line = 0; line < glyph_height; ++line)
            font[static_cast<size_t>(glyph * glyph_height + line)] = static_cast<uint8_t>(glyph * 7 + line * 29 + 1);
    // A full block and an empty glyph for colour checks.
    for (int line = 0; line < glyph_height; ++line) {
        font[static_cast<size_t>(0xDB * glyph_height + line)] = 0xFF;
        font[static_cast<size_t>(0x20 * glyph_height + line)] = 0x00;
    }
    return font;
}

// 8-bit DAC components as the frame shows them.
inline uint32_t rgb6(int r, int g, int b)
{
    return dac_to_8bit(static_cast<uint8_t>(r)) << 16 | dac_to_8bit(static_cast<uint8_t>(g)) << 8
           | dac_to_8bit(static_cast<uint8_t>(b));
}

inline void put_cell(int row, int column, uint8_t character, uint8_t attribute)
{
    uint8_t* cell = text_memory() + row * text_row_bytes + column * 2;
    cell[0] = character;
    cell[1] = attribute;
}

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::reset();
        auto font = test_font();
        vga_load_font(font.data());
    }
    void TearDown() override { platform::reset(); }
};

} // namespace pelda::platform
