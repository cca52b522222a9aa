// The settings block at the start of pelda.cfg: seven little-endian 32-bit
// words (magic, version, device, mixing rate, channels, interpolation,
// buffer). A block with any value this version would not write is ignored
// as a whole and the defaults stay, so a damaged file can never ask the
// device for something strange.

#include "music/sound_internal.h"

#include "platform/bytes.h"
#include "platform/files.h"

#include <array>
#include <cstdio>

namespace pelda::music {

namespace {

// The block is read and written as whole 32-bit words, so the word count is the block size divided
// by four: 28 / 4 = 7.
constexpr size_t word_bytes = 4;
constexpr size_t settings_words = settings_block_bytes / word_bytes;
static_assert(settings_words == 7, "magic, version and five settings");

// Bounds for settings_valid; a decoded value outside any of them makes the whole block rejected.
constexpr int32_t lowest_rate_hz = 8000;
constexpr int32_t highest_rate_hz = 192000;
constexpr int32_t highest_device = 255;
constexpr int32_t fewest_buffer_frames = 128;
constexpr int32_t most_buffer_frames = 16384;

// Subtracting one flips the lowest set bit and everything below it, so the AND is zero only for
// one set bit: 4096 & 4095 is 0, but 4095 & 4094 is not; the sign test rejects 0 and negative
// values.
bool is_power_of_two(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

bool settings_valid(const SoundSettings& s)
{
    bool taps_valid = s.interpolation_taps == 1 || s.interpolation_taps == 2 || s.interpolation_taps == 4 ||
                      s.interpolation_taps == 8;
    return s.device >= no_sound_device && s.device <= highest_device && s.mixing_rate_hz >= lowest_rate_hz &&
           s.mixing_rate_hz <= highest_rate_hz && (s.channels == 1 || s.channels == 2) && taps_valid &&
           is_power_of_two(s.buffer_frames) && s.buffer_frames >= fewest_buffer_frames &&
           s.buffer_frames <= most_buffer_frames;
}

} // namespace

std::string encode_settings(const SoundSettings& settings)
{
    std::string out;
    platform::append_le32(out, settings_magic);
    platform::append_le32(out, settings_version);
    // Each signed setting is stored as its two's-complement bits, so device -1 becomes 0xFFFFFFFF;
    // decode_settings casts it back to -1.
    for (int32_t value : {settings.device, settings.mixing_rate_hz, settings.channels, settings.interpolation_taps,
                          settings.buffer_frames})
        platform::append_le32(out, static_cast<uint32_t>(value));
    return out;
}

bool decode_settings(const uint8_t* bytes, size_t length, SoundSettings& out)
{
    // A short file, or a read that stopped early, gives fewer bytes than a block and is refused
    // before any word is loaded.
    if (length < settings_block_bytes)
        return false;
    std::array<uint32_t, settings_words> words{};
    for (size_t i = 0; i < settings_words; ++i)
        words[i] = platform::load_le32(bytes + i * word_bytes);
    if (words[0] != settings_magic || words[1] != settings_version)
        return false;
    // Values are decoded into a local and copied to `out` only after they all pass, so a rejected
    // block leaves the caller's settings as they were.
    SoundSettings read;
    read.device = static_cast<int32_t>(words[2]);
    read.mixing_rate_hz = static_cast<int32_t>(words[3]);
    read.channels = static_cast<int32_t>(words[4]);
    read.interpolation_taps = static_cast<int32_t>(words[5]);
    read.buffer_frames = static_cast<int32_t>(words[6]);
    if (!settings_valid(read))
        return false;
    out = read;
    return true;
}

int sound_load_settings(const std::string& path)
{
    std::array<uint8_t, settings_block_bytes> block{};
    platform::FileHandle file = platform::open_file(path, "rb");
    if (!file)
        return 0;
    // fread may return fewer than 28 bytes; passing `got` as the length lets decode_settings
    // refuse a truncated block.
    size_t got = std::fread(block.data(), 1, block.size(), file.get());
    return decode_settings(block.data(), got, sound.settings) ? 1 : 0;
}

int sound_save_settings(const std::string& path, const std::string& appended)
{
    // The freshly encoded block always comes first and the caller's data follows it unchanged, so
    // the next load finds the block at offset 0.
    if (!platform::write_file_atomically(path, encode_settings(sound.settings) + appended, false)) {
        set_error(SoundError::SettingsNotWritten, path);
        return 0;
    }
    return 1;
}

} // namespace pelda::music
