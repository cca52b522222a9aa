// Opens the reader's window on a known text screen and holds it until Esc
// (or the window is closed), for the end-to-end check of the real window.
//
//   pelda-window-check                   show the pattern until Esc
//   pelda-window-check --idle-seconds N  idle N seconds, then print the CPU time used
//   pelda-window-check --pulse           change DAC entry 5 every frame, as the reader's
//                                        pulsing button colour does
//   pelda-window-check --scroll          once Space is pressed, scroll down 600 scan
//                                        lines, 8 a frame, then up 40, 4 a frame, and
//                                        print "scrolled"
//
// The screen: 80x30 cells, every cell a full block in text colour
// (row * 3 + column) % 16 on black, where row is the row of text memory
// (all of it is filled). With --scroll the last screen row is below a split
// and shows text row 0, as the reader's status line does; scrolled, the
// screen shows text rows 35 to 63 above it. "ready" is printed once the
// screen is shown.

#include "backends/backends.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/lifecycle.h"
#include "platform/vga.h"

#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace pelda::platform;

constexpr uint8_t full_block = 0xDB;
constexpr int pulse_color = 5;

struct Settings {
    double idle_seconds = 0;   // 0: until Esc
    bool pulse = false;
    bool scroll = false;
};

bool parse_arguments(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pulse") == 0) {
            settings.pulse = true;
        } else if (std::strcmp(argv[i], "--scroll") == 0) {
            settings.scroll = true;
        } else if (std::strcmp(argv[i], "--idle-seconds") == 0 && i + 1 < argc) {
            settings.idle_seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: pelda-window-check [--idle-seconds N] [--pulse] [--scroll]\n");
            return false;
        }
    }
    return true;
}

void draw_known_screen()
{
    vga_set_mode(3);
    vga_set_480_lines();
    std::array<uint8_t, font_bytes> font{};
    for (int line = 0; line < glyph_height; ++line)
        font[static_cast<size_t>(full_block * glyph_height + line)] = 0xFF;
    vga_load_font(font.data());
    vga_hide_cursor();
    for (int row = 0; row < text_memory_rows; ++row) {
        for (int column = 0; column < text_columns; ++column) {
            uint8_t* cell = text_memory() + row * text_row_bytes + column * 2;
            cell[0] = full_block;
            cell[1] = static_cast<uint8_t>((row * 3 + column) % 16);
        }
    }
}

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void pulse_step(int& level, int& direction)
{
    if (level == 160)
        direction = -1;
    if (level == 80)
        direction = 1;
    level += direction;
    vga_set_color(pulse_color, level / 4, 0, 0);
}

void scroll_to(int offset)
{
    vga_set_start_row(offset / glyph_height);
    vga_set_row_scan(offset % glyph_height);
    wait_retrace();
}

void scroll_when_asked()
{
    vga_set_split_line((vga_text_rows() - 1) * glyph_height);
    while (key_state[key_space] == 0 && key_state[key_esc] == 0)
        wait_retrace();
    int offset = 0;
    for (; offset < 600; offset += 8)
        scroll_to(offset + 8);
    for (; offset > 560; offset -= 4)
        scroll_to(offset - 4);
    std::printf("scrolled\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!parse_arguments(argc, argv, settings))
        return 2;
    pelda::backends::choose_backend();
    draw_known_screen();
    kbd_install();
    wait_retrace();
    std::printf("ready\n");
    std::fflush(stdout);
    if (settings.scroll)
        scroll_when_asked();

    double cpu_at_start = cpu_seconds();
    uint64_t start_us = backend_time_us();
    uint64_t idle_us = static_cast<uint64_t>(settings.idle_seconds * 1e6);
    int level = 80, direction = 1;
    while (key_state[key_esc] == 0) {
        if (idle_us != 0 && backend_time_us() - start_us >= idle_us)
            break;
        if (settings.pulse)
            pulse_step(level, direction);
        wait_retrace();
    }
    if (idle_us != 0) {
        double wall = static_cast<double>(backend_time_us() - start_us) / 1e6;
        double cpu = cpu_seconds() - cpu_at_start;
        std::printf("idle %.2f s, cpu %.3f s (%.2f%% of one core), %llu retraces\n", wall, cpu,
                    100.0 * cpu / wall, static_cast<unsigned long long>(retrace_count()));
    }
    kbd_remove();
    std::printf("closed orderly after %llu retraces\n", static_cast<unsigned long long>(retrace_count()));
    end_program(0);
}
