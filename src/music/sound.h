#pragma once
// The sound system: tracker modules played by libopenmpt into an SDL2 audio
// device, the sound set-up and its settings block, the retrace timer and the
// refresh measurement. Each operation returns nonzero on success unless said
// otherwise; a failure leaves an error code for sound_error.
//
// Threads: libopenmpt modules are not thread-safe, so a module is rendered
// only by the audio callback. The main thread hands modules over under the
// device lock and reads the song position from atomics the callback writes.

#include "platform/retrace_timer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pelda::music {

// The audio layer's choices, kept in the settings block at the start of pelda.cfg.
struct SoundSettings {
    int32_t device = 0;             // 0 the desktop's default output, k > 0 its k-th output, -1 no sound
    int32_t mixing_rate_hz = 44100;
    int32_t channels = 2;           // 1 mono, 2 stereo
    int32_t interpolation_taps = 8; // libopenmpt's filter length: 1 none, 2 linear, 4 cubic, 8 windowed sinc
    int32_t buffer_frames = 4096;   // frames the device asks for at a time: the music thread wakes
                                    // from cold caches, so few long buffers cost the least
    bool operator==(const SoundSettings&) const = default;
};

constexpr int no_sound_device = -1;

// The settings block on disk: seven little-endian 32-bit words, a magic, a
// version and the five settings in the order above.
constexpr size_t settings_block_bytes = 28;
constexpr uint32_t settings_magic = 0x444E5350;   // "PSND" as little-endian bytes
constexpr uint32_t settings_version = 1;

enum class SoundError : int {
    None = 0,
    NotStarted,
    NoAudioDevice,
    NotInitialised,
    ModuleUnreadable,
    ModuleTooLarge,
    NotAModule,
    NoModule,
    SettingsNotWritten,
};

// A loaded module. Freeing one that still plays stops it first.
struct SoundModule;
struct SoundModuleDeleter {
    void operator()(SoundModule* module) const;
};
using ModuleHandle = std::unique_ptr<SoundModule, SoundModuleDeleter>;

struct SoundPlayStatus {
    uint32_t position_ms = 0;   // time since the current pass of the song began
    uint32_t pass = 0;          // passes completed since the module started playing
};

// Called first: forgets any earlier state and takes the default settings.
int sound_startup();

// Reads the settings block from the start of the file. Returns 0, and keeps
// the defaults, when the file has no valid block.
int sound_load_settings(const std::string& path);

// Writes a new file: the settings block followed by `appended` (the
// program's own data), atomically, so an interrupted write leaves the old
// file in place.
int sound_save_settings(const std::string& path, const std::string& appended);

// The interactive choice of the settings, drawn in text mode in the window.
// 1 when the user accepted, 0 when he left with Esc (settings unchanged).
int sound_setup_dialog();

// Opens the audio device from the settings. When no device can be opened it
// falls back to a silent one, so modules still "play"; 0 only when even
// that fails.
int sound_init();

// Stops playback, closes the device and removes the retrace timer.
int sound_close();

SoundError sound_error();
// The text of an error code, from the one table of them.
const char* sound_error_message(SoundError code);
// The text of the last error with the audio layer's detail, for the error path.
std::string sound_error_text();

// The error path of every sound-system failure: "MIDAS error: %s\n" with the
// last error's text, the sound system closed, exit code 1.
[[noreturn]] void sound_fail();

// Refresh rates outside this range are no display's: a measurement giving
// one has failed, and a file holding one is damaged.
constexpr int32_t lowest_refresh_mhz = 10000;     // 10 Hz
constexpr int32_t highest_refresh_mhz = 1000000;  // 1000 Hz
bool refresh_plausible(int32_t rate_mhz);

// The refresh rate of the current display mode in thousandths of a hertz,
// timed over presented frames; 0 when it cannot be measured.
int32_t measure_refresh();

// Installs the two retrace callbacks at `rate_mhz` (thousandths of a hertz),
// replacing any installed before; they run once per displayed frame.
int sound_set_timer(int32_t rate_mhz, platform::RetraceCallback pre_retrace, platform::RetraceCallback in_retrace);
int sound_remove_timer();

ModuleHandle sound_load_module(const char* file_name);
// Starts the module from its beginning (the reader always passes 0 as the
// first order).
int sound_play_module(SoundModule* module, int first_order);
int sound_stop_module(SoundModule* module);
void sound_free_module(ModuleHandle& module);
int sound_play_status(SoundPlayStatus* status);

// The settings now in force (the dialog and the tests read and set them).
SoundSettings& sound_settings();

// The settings block for these settings, and back; false (and `out`
// untouched) when the bytes are not a block this version wrote.
std::string encode_settings(const SoundSettings& settings);
bool decode_settings(const uint8_t* bytes, size_t length, SoundSettings& out);

// Renders `frames` frames of 16-bit samples (interleaved when `channels`
// is 2) as the audio callback does: at the end of a pass the module starts
// again from the beginning and its pass position drops to 0. Exposed for
// the benchmark and the tests; the main thread must not call it on a module
// that plays.
void render_module(SoundModule& module, int16_t* out, size_t frames, int channels, int32_t rate_hz);
SoundPlayStatus module_status(const SoundModule& module, int32_t rate_hz);

// Closes everything and forgets all state (tests).
void sound_reset();

} // namespace pelda::music
