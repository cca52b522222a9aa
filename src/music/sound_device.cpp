// The audio device: opening it from the settings (or a silent one when the
// machine has none), the callback that renders the playing module, closing,
// and the error codes with their one table of texts.

#include "music/sound_internal.h"

#include "platform/captured_stderr.h"
#include "platform/console.h"
#include "platform/lifecycle.h"
#include "platform/retrace_timer.h"

#include <SDL.h>

#include <cstring>

namespace pelda::music {

SoundSystem sound;

namespace {

// SDL never picks its silent driver by itself; we ask for it by name when
// no real device opens, so the reader still runs (and "plays") without sound.
constexpr const char* silent_driver = "dummy";

void SDLCALL fill_audio(void*, Uint8* stream, int length)
{
    SoundModule* module = sound.playing;
    size_t frame_bytes = sizeof(int16_t) * static_cast<size_t>(sound.channels);
    if (module == nullptr || frame_bytes == 0) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    size_t frames = static_cast<size_t>(length) / frame_bytes;
    render_module(*module, reinterpret_cast<int16_t*>(stream), frames, sound.channels, sound.rate_hz);
    sound.status.store(pack_status(module_status(*module, sound.rate_hz)), std::memory_order_relaxed);
}

// The name of the chosen output, or null for the desktop's default (also
// when the chosen one is gone since the set-up).
const char* chosen_device_name()
{
    int index = sound.settings.device - 1;
    if (index < 0 || index >= SDL_GetNumAudioDevices(0))
        return nullptr;
    return SDL_GetAudioDeviceName(index, 0);
}

void quit_audio_subsystem()
{
    if (sound.audio_subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sound.audio_subsystem = false;
}

// The audio libraries' complaints stay off the terminal; when no device
// opens, `reason` gets SDL's account of it, or else the libraries' last word.
bool open_device(bool silent, std::string& reason)
{
    platform::CapturedStandardError quiet;
    auto failed = [&] {
        const char* error = SDL_GetError();
        reason = error != nullptr && error[0] != '\0' ? std::string(error) : quiet.last_line();
        return false;
    };
    if (!sound.audio_subsystem) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return failed();
        sound.audio_subsystem = true;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = sound.settings.mixing_rate_hz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(sound.settings.channels);
    wanted.samples = static_cast<Uint16>(sound.settings.buffer_frames);
    wanted.callback = fill_audio;
    SDL_AudioSpec obtained{};
    const char* name = silent ? nullptr : chosen_device_name();
    sound.device = SDL_OpenAudioDevice(name, 0, &wanted, &obtained,
                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (sound.device == 0) {
        failed();
        quit_audio_subsystem();
        return false;
    }
    sound.rate_hz = obtained.freq;
    sound.channels = obtained.channels;
    return true;
}

bool open_silent_device(std::string& reason)
{
    quit_audio_subsystem();
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, silent_driver, SDL_HINT_OVERRIDE);
    bool opened = open_device(true, reason);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return opened;
}

void forget_playback()
{
    sound.playing = nullptr;
    sound.status.store(0);
}

} // namespace

void set_error(SoundError code, std::string detail)
{
    sound.error = code;
    sound.error_detail = std::move(detail);
}

AudioLock::AudioLock()
{
    if (sound.device != 0)
        SDL_LockAudioDevice(sound.device);
}

AudioLock::~AudioLock()
{
    if (sound.device != 0)
        SDL_UnlockAudioDevice(sound.device);
}

int sound_startup()
{
    sound_close();
    sound.settings = SoundSettings{};
    set_error(SoundError::None);
    sound.started = true;
    return 1;
}

int sound_init()
{
    if (!sound.started) {
        set_error(SoundError::NotStarted);
        return 0;
    }
    if (sound.device != 0)
        return 1;
    forget_playback();
    const bool wanted = sound.settings.device != no_sound_device;
    std::string failure;
    bool opened = wanted && open_device(false, failure);
    std::string silent_failure;
    if (!opened && !open_silent_device(silent_failure)) {
        set_error(SoundError::NoAudioDevice, failure.empty() ? silent_failure : failure);
        return 0;
    }
    // The reader goes on without sound; the start-up report says why, once.
    if (wanted && !opened && !sound.silence_reported) {
        if (failure.empty())
            platform::console_print(" \x10 Zvuk nefunguje, hraju potichu\n");
        else
            platform::console_print(" \x10 Zvuk nefunguje (%s), hraju potichu\n", failure.c_str());
        sound.silence_reported = true;
    }
    if (sound.cleanup_handle == 0)
        sound.cleanup_handle = platform::register_cleanup([] { sound_close(); });
    SDL_PauseAudioDevice(sound.device, 0);
    return 1;
}

int sound_close()
{
    if (sound.device != 0)
        SDL_CloseAudioDevice(sound.device);
    sound.device = 0;
    forget_playback();
    quit_audio_subsystem();
    platform::timer_remove();
    if (sound.cleanup_handle != 0)
        platform::unregister_cleanup(sound.cleanup_handle);
    sound.cleanup_handle = 0;
    return 1;
}

SoundError sound_error()
{
    return sound.error;
}

const char* sound_error_message(SoundError code)
{
    switch (code) {
    case SoundError::None: return "No error";
    case SoundError::NotStarted: return "Sound system not started";
    case SoundError::NoAudioDevice: return "No audio device can be opened";
    case SoundError::NotInitialised: return "Audio device not open";
    case SoundError::ModuleUnreadable: return "Cannot read module file";
    case SoundError::ModuleTooLarge: return "Module file too large";
    case SoundError::NotAModule: return "Not a module that can be played";
    case SoundError::NoModule: return "No module given";
    case SoundError::SettingsNotWritten: return "Cannot write configuration file";
    }
    return "Unknown error";
}

std::string sound_error_text()
{
    std::string text = sound_error_message(sound.error);
    if (!sound.error_detail.empty())
        text += " (" + sound.error_detail + ")";
    return text;
}

void sound_fail()
{
    platform::console_print("MIDAS error: %s\n", sound_error_text().c_str());
    sound_close();
    platform::end_program(1);
}

SoundSettings& sound_settings()
{
    return sound.settings;
}

void sound_reset()
{
    sound_close();
    sound.started = false;
    sound.settings = SoundSettings{};
    set_error(SoundError::None);
    sound.rate_hz = 0;
    sound.channels = 0;
    sound.silence_reported = false;
}

} // namespace pelda::music
