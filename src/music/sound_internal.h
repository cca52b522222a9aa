#pragma once
// Inside the sound system: its process-wide record, shared by the files of
// src/music that make up the sound layer. Nothing outside them includes this.

#include "music/sound.h"

#include <SDL_audio.h>
#include <libopenmpt/libopenmpt.h>

#include <atomic>
#include <string>

namespace pelda::music {

struct OpenmptDeleter {
    void operator()(openmpt_module* module) const { openmpt_module_destroy(module); }
};

struct SoundModule {
    std::unique_ptr<openmpt_module, OpenmptDeleter> module;
    uint64_t frames_in_pass = 0;   // frames rendered since the current pass began
    uint32_t passes = 0;           // passes completed
};

struct SoundSystem {
    bool started = false;
    SoundSettings settings;
    SoundError error = SoundError::None;
    std::string error_detail;      // the audio layer's own words about the last error

    bool audio_subsystem = false;  // SDL's audio subsystem initialised by us
    SDL_AudioDeviceID device = 0;
    int32_t rate_hz = 0;           // what the device gave, not what was asked
    int channels = 0;
    int cleanup_handle = 0;
    bool silence_reported = false; // the reason the device failed is told once a run

    // Written by the main thread only under the device lock (or while no
    // device is open); read by the audio callback.
    SoundModule* playing = nullptr;

    // Written by the audio callback, read by the main thread: the pass in
    // the high half, the position in the low half, so that a reader never
    // sees the position of one pass with the number of another.
    std::atomic<uint64_t> status{0};
};

uint64_t pack_status(const SoundPlayStatus& status);

extern SoundSystem sound;

void set_error(SoundError code, std::string detail = {});

// Holds the audio callback off for the life of the object.
class AudioLock {
public:
    AudioLock();
    ~AudioLock();
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

} // namespace pelda::music
