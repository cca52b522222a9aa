#pragma once
// A clean emulated PC for each display test: text mode 3, no timer, no
// mouse moved, the display state as at start-up, the headless backend.

#include "backends/headless.h"
#include "display/display.h"
#include "display/font.h"
#include "display/mouse_cell.h"
#include "platform/mouse.h"
#include "platform/retrace_timer.h"
#include "platform/vga.h"
#include "program/options.h"

#include <gtest/gtest.h>

namespace pelda::display {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }

    static void reset_all()
    {
        display::reset();
        options.no_midas = true;
    }

    // The sound system's timer, as the music start-up installs it.
    static void use_sound_system_timer()
    {
        options.no_midas = false;
        install_retrace_callbacks(display_state.rate480);
    }

    // Text memory row r holds the letter 'A' + r % 26 in every cell, on attribute 0x07.
    static void fill_rows_with_letters()
    {
        for (int row = 0; row < platform::text_memory_rows; ++row)
            for (int column = 0; column < platform::text_columns; ++column) {
                uint8_t* cell = platform::text_memory() + row * platform::text_row_bytes + column * 2;
                cell[0] = static_cast<uint8_t>('A' + row % 26);
                cell[1] = 0x07;
            }
    }
};

} // namespace pelda::display
