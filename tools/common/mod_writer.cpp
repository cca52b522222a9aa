/*
 * Writes a four-channel 31-sample module in the "M.K." layout: a fixed 1084-byte header, then one
 * 1024-byte pattern per pattern number up to the highest order, then each sample's data. ModCell
 * notes 1..36 become Amiga periods from the table. Two song makers fill a ModSong for build_mod:
 * demo_song builds a repeatable tune from a variant number through a seeded generator, and
 * short_song builds a single fast pattern with an optional pattern loop.
 */
#include "common/mod_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelda::tools {

namespace {

// The layout of the file's fixed part: a title, 31 sample headers, the order
// table and the "M.K." tag, then 1024-byte patterns and the sample data.
constexpr size_t title_bytes = 20;
constexpr size_t sample_name_bytes = 22;
constexpr size_t sample_header_bytes = 30;
// The 2 bytes after the sample headers are the order count and the restart byte.
constexpr size_t header_bytes = title_bytes + mod_max_samples * sample_header_bytes + 2 + mod_max_orders + 4;
static_assert(header_bytes == 1084, "a 31-sample module's header is 1084 bytes");
constexpr uint8_t no_restart = 127;
// 131070 bytes, the most a 16-bit word count can describe.
constexpr size_t max_sample_bytes = 2 * 0xFFFF;   // lengths are stored in 16-bit words

// Amiga periods of C-1..B-3, ProTracker's own table without finetune.
constexpr std::array<int, 36> periods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

void put_text(std::string& out, const std::string& text, size_t width)
{
    // Longer text is cut to the width, and shorter text is padded with zero bytes.
    std::string field = text.substr(0, width);
    field.resize(width, '\0');
    out += field;
}

void put_byte(std::string& out, int value)
{
    out += static_cast<char>(value & 0xFF);
}

// High byte first, as the format stores its 16-bit fields.
void put_be16(std::string& out, size_t value)
{
    put_byte(out, static_cast<int>(value >> 8));
    put_byte(out, static_cast<int>(value));
}

size_t stored_length(const ModSample& sample)
{
    // Rounded up to a whole word and capped: 33 bytes store as 34, and anything past 131070 is
    // cut.
    return std::min((sample.data.size() + 1) & ~size_t{1}, max_sample_bytes);
}

void put_sample_header(std::string& out, const ModSample* sample)
{
    if (sample == nullptr) {
        out.append(sample_header_bytes - 2, '\0');
        put_be16(out, 1);   // an unused sample still says "no loop" with a loop of one word
        return;
    }
    // The header holds the name, the length in words, finetune, the volume clamped to 0..64, the
    // loop start and the loop length.
    size_t words = stored_length(*sample) / 2;
    put_text(out, sample->name, sample_name_bytes);
    put_be16(out, words);
    put_byte(out, 0);   // finetune
    put_byte(out, std::clamp(sample->volume, 0, 64));
    put_be16(out, 0);
    // A looping sample loops over all of itself; a loop length of one word means no loop.
    put_be16(out, sample->loop ? words : 1);
}

void put_cell(std::string& out, const ModCell& cell)
{
    // Notes outside 1..36 give period 0, an empty note. For example, note 1 gives 856, which is
    // 0x358.
    int period = cell.note >= 1 && cell.note <= 36 ? periods[static_cast<size_t>(cell.note - 1)] : 0;
    int sample = std::clamp(cell.sample, 0, mod_max_samples);
    // The sample number is split across bytes 0 and 2: its high nibble sits with the period's top
    // four bits, and its low nibble sits with the effect.
    put_byte(out, (sample & 0xF0) | ((period >> 8) & 0x0F));
    put_byte(out, period);
    put_byte(out, ((sample & 0x0F) << 4) | (cell.effect & 0x0F));
    put_byte(out, cell.parameter);
}

int pattern_count(const ModSong& song)
{
    int highest = 0;
    for (int order : song.orders)
        highest = std::max(highest, order);
    // Patterns are written up to the highest number the order table names, even if some are never
    // played; with no orders this is 1.
    return highest + 1;
}

// A small deterministic generator, so a variant always makes the same tune.
struct Lcg {
    uint32_t state;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        // Returns the upper 24 bits of the state; the low bits of a plain LCG repeat quickly.
        return state >> 8;
    }
};

} // namespace

ModCell& mod_cell(ModPattern& pattern, int row, int channel)
{
    // Cells are row-major, mod_channels to a row.
    return pattern[static_cast<size_t>(row * mod_channels + channel)];
}

std::string build_mod(const ModSong& song)
{
    std::string out;
    put_text(out, song.title, title_bytes);
    for (size_t i = 0; i < mod_max_samples; ++i)
        put_sample_header(out, i < song.samples.size() ? &song.samples[i] : nullptr);
    // An empty order list still writes a count of 1 and order entry 0, which matches the one
    // pattern that pattern_count gives.
    size_t order_count = std::clamp<size_t>(song.orders.size(), 1, mod_max_orders);
    put_byte(out, static_cast<int>(order_count));
    put_byte(out, no_restart);
    for (size_t i = 0; i < mod_max_orders; ++i)
        put_byte(out, i < order_count && i < song.orders.size() ? song.orders[i] : 0);
    out += "M.K.";

    static const ModPattern empty_pattern{};
    for (int p = 0; p < pattern_count(song); ++p) {
        // A pattern number with no pattern in the song is written as silence, which keeps the
        // file's pattern count consistent.
        const ModPattern& pattern = static_cast<size_t>(p) < song.patterns.size() ? song.patterns[static_cast<size_t>(p)]
                                                                                  : empty_pattern;
        for (const ModCell& cell : pattern)
            put_cell(out, cell);
    }
    // Samples past the thirty-first have no header and are left out.
    for (size_t i = 0; i < song.samples.size() && i < mod_max_samples; ++i) {
        const ModSample& sample = song.samples[i];
        size_t length = stored_length(sample);
        for (size_t k = 0; k < length; ++k)
            put_byte(out, k < sample.data.size() ? sample.data[k] : 0);
    }
    return out;
}

std::vector<int8_t> square_cycle(int length, int peak)
{
    std::vector<int8_t> data(static_cast<size_t>(length));
    // Half the cycle at +peak and half at -peak: a length of 32 gives 16 of each.
    for (int i = 0; i < length; ++i)
        data[static_cast<size_t>(i)] = static_cast<int8_t>(i < length / 2 ? peak : -peak);
    return data;
}

std::vector<int8_t> sine_cycle(int length, int peak)
{
    std::vector<int8_t> data(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        data[static_cast<size_t>(i)] =
            static_cast<int8_t>(std::lround(peak * std::sin(2 * std::numbers::pi * i / length)));
    return data;
}

std::vector<int8_t> saw_cycle(int length, int peak)
{
    std::vector<int8_t> data(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        data[static_cast<size_t>(i)] = static_cast<int8_t>(-peak + 2 * peak * i / length);
    // The wave rises from -peak to just below peak: with length 64 and peak 90, sample 63 is -90 +
    // 11340/64 = 87.
    return data;
}

std::vector<int8_t> noise_burst(int length, int peak, uint32_t seed)
{
    Lcg random{seed};
    std::vector<int8_t> data(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        // The envelope falls linearly from peak toward 0, and each random byte in -128..127 is
        // scaled by envelope/128.
        int envelope = peak * (length - i) / length;
        int value = static_cast<int>(random.next() % 256) - 128;
        data[static_cast<size_t>(i)] = static_cast<int8_t>(value * envelope / 128);
    }
    return data;
}

ModSong demo_song(int variant, int patterns)
{
    enum Instrument { lead = 1, bass, pad, drum };
    ModSong song;
    song.title = "pelda tune " + std::to_string(variant);
    song.samples = {
        {"lead", square_cycle(32, 60), 40, true},
        {"bass", saw_cycle(64, 90), 56, true},
        {"pad", sine_cycle(32, 100), 32, true},
        {"drum", noise_burst(3000, 110, 7u + static_cast<uint32_t>(variant)), 64, false},
    };
    // A major pentatonic scale and the chords I, V, vi, IV, in semitones.
    constexpr std::array<int, 5> scale = {0, 2, 4, 7, 9};
    constexpr std::array<int, 4> chord_roots = {0, 7, 9, 5};
    // The key and tempo both come from the variant: variant 3 gives key 3 and tempo 112 + 3*12 =
    // 148.
    int key = (variant * 5) % 12;
    int tempo = 112 + (variant % 4) * 12;
    // The generator is seeded by the variant, and its calls come in a fixed order per row, so
    // reordering the calls below changes every tune.
    Lcg random{0x5EED0000u + static_cast<uint32_t>(variant)};

    for (int p = 0; p < std::max(patterns, 1); ++p) {
        ModPattern pattern{};
        for (int row = 0; row < mod_rows; ++row) {
            // The chord root changes every 16 rows, going through I, V, vi and IV in turn.
            int root = key + chord_roots[static_cast<size_t>((row / 16) % 4)];
            if (row % 8 == 0)
                mod_cell(pattern, row, 1) = {note_c1 + root % 12, bass, 0, 0};
            if (row % 16 == 0)
                mod_cell(pattern, row, 2) = {note_c2 + (root + 4) % 12, pad, 0, 0};
            // The lead plays on every fourth row and on about one other row in five, picking a
            // random pentatonic degree in one of two octaves.
            if (row % 4 == 0 || random.next() % 5 == 0) {
                int degree = scale[random.next() % scale.size()];
                mod_cell(pattern, row, 0) = {note_c2 + (key + degree) % 12 + 12 * static_cast<int>(random.next() % 2), lead,
                                             0, 0};
            }
            if (row % 8 == 0)
                mod_cell(pattern, row, 3) = {note_c1, drum, 0, 0};
            else if (row % 8 == 4)
                mod_cell(pattern, row, 3) = {note_c3, drum, 0, 0};
        }
        if (p == 0) {
            // Only the first pattern sets speed and tempo: by the format's convention, set-speed
            // parameter 6 is ticks per row, and values from 32 up, such as this tempo, are beats
            // per minute.
            mod_cell(pattern, 0, 0).effect = effect_set_speed;
            mod_cell(pattern, 0, 0).parameter = 6;
            mod_cell(pattern, 0, 2).effect = effect_set_speed;
            mod_cell(pattern, 0, 2).parameter = tempo;
        }
        song.patterns.push_back(pattern);
        // The patterns play once each, in order.
        song.orders.push_back(p);
    }
    return song;
}

ModSong short_song(int rows, bool pattern_loop)
{
    // A loop needs at least 4 rows so that its end row, rows/2 - 1, comes after row 0.
    rows = std::clamp(rows, pattern_loop ? 4 : 1, mod_rows);
    ModSong song;
    song.title = pattern_loop ? "short loop" : "short";
    song.samples = {{"square", square_cycle(32, 100), 64, true}};
    ModPattern pattern{};
    mod_cell(pattern, 0, 0) = {note_c2, 1, 0, 0};
    // Speed 1 and tempo 255 make the pattern play as fast as the format allows.
    mod_cell(pattern, 0, 1) = {0, 0, effect_set_speed, 1};
    mod_cell(pattern, 0, 2) = {0, 0, effect_set_speed, 255};
    if (pattern_loop) {
        // E60 marks row 0 as the loop start, and E62 repeats from it twice; with 8 rows the E62
        // sits on row 3.
        mod_cell(pattern, 0, 3) = {0, 0, effect_extended, 0x60};
        mod_cell(pattern, rows / 2 - 1, 3) = {0, 0, effect_extended, 0x62};
    }
    // A pattern break on the last row ends the pattern after `rows` rows: with 10 rows, the break
    // is on row 9.
    mod_cell(pattern, rows - 1, 3) = {0, 0, effect_pattern_break, 0};
    song.patterns.push_back(pattern);
    song.orders.push_back(0);
    return song;
}

} // namespace pelda::tools
