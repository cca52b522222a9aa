#pragma once
// Writing ProTracker modules (4 channels, "M.K."): the music the tests, the
// benchmark and the sample issue play. Samples are synthesised here, so
// every module in the repository is our own.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pelda::tools {

constexpr int mod_channels = 4;
constexpr int mod_rows = 64;
constexpr int mod_max_samples = 31;
constexpr int mod_max_orders = 128;

// Notes are numbered 1..36 from C-1 to B-3, ProTracker's three octaves; 0 is no note.
constexpr int note_c1 = 1;
constexpr int note_c2 = 13;
constexpr int note_c3 = 25;

// Effect numbers of the format (the high nibble of the cell's third byte).
enum ModEffect : int {
    effect_none = 0x0,
    effect_volume_slide = 0xA,
    effect_pattern_break = 0xD,
    effect_extended = 0xE,      // E6x is the pattern loop: E60 sets its start, E6x repeats x times
    effect_set_speed = 0xF,     // below 0x20 ticks a row, from 0x20 beats a minute
};

struct ModCell {
    int note = 0;
    int sample = 0;     // 1..31, 0 keeps the channel's sample
    int effect = 0;
    int parameter = 0;
};

using ModPattern = std::array<ModCell, mod_rows * mod_channels>;

struct ModSample {
    std::string name;
    std::vector<int8_t> data;   // signed 8-bit PCM; an odd length is padded
    int volume = 64;            // 0..64
    bool loop = false;          // loops over the whole sample
};

struct ModSong {
    std::string title;
    std::vector<ModSample> samples;   // sample 1 is samples[0]
    std::vector<ModPattern> patterns;
    std::vector<int> orders;          // pattern numbers, 1..128 of them
};

ModCell& mod_cell(ModPattern& pattern, int row, int channel);

// The file's bytes. Fields that do not fit are clipped to their width.
std::string build_mod(const ModSong& song);

// One cycle of each waveform, `length` samples long, at the given peak (1..127).
std::vector<int8_t> square_cycle(int length, int peak);
std::vector<int8_t> sine_cycle(int length, int peak);
std::vector<int8_t> saw_cycle(int length, int peak);
// A decaying noise burst (a drum), the same for the same seed.
std::vector<int8_t> noise_burst(int length, int peak, uint32_t seed);

// A tune of a few patterns with a bass, a lead, chords and drums; `variant`
// changes key, tempo and melody so two variants sound different. Plays for
// about `patterns` x 7 seconds.
ModSong demo_song(int variant, int patterns);

// A very short song for tests of the restart: `rows` rows (1..64) at one
// tick a row and 255 beats a minute (about 10 ms a row), a looped square
// note on channel 0 and a break at the last row. With `pattern_loop`, rows
// 0..rows/2-1 are played three times through E60/E62 before the rest.
ModSong short_song(int rows, bool pattern_loop);

} // namespace pelda::tools
