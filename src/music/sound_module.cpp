// Modules: loading through libopenmpt, handing them to the audio callback,
// and rendering with the song position the reader's -auto watches.
//
// The position is the time since the current pass of the song began,
// counted in rendered frames. It is not taken from the order and row, which
// also go back inside a pattern loop; only the end of the song, where
// libopenmpt (repeat count 0, "continue" at the end) reads zero frames, starts
// a new pass.

#include "music/sound_internal.h"

#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace pelda::music {

namespace {

// Larger files are not modules anyone plays; refusing them keeps a wrong
// name from reading gigabytes into memory.
constexpr int64_t max_module_bytes = 256 * 1024 * 1024;

constexpr openmpt_module_initial_ctl module_ctls[] = {
    {"play.at_end", "continue"},
    {nullptr, nullptr},
};

void free_openmpt_string(const char* text)
{
    if (text != nullptr)
        openmpt_free_string(text);
}

openmpt_module* create_module(const std::string& bytes, std::string& message)
{
    int error = 0;
    const char* error_message = nullptr;
    openmpt_module* module =
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, nullptr,
                                           nullptr, &error, &error_message, module_ctls);
    if (module == nullptr && error_message != nullptr)
        message = error_message;
    free_openmpt_string(error_message);
    return module;
}

size_t read_frames(openmpt_module* module, int16_t* out, size_t frames, int channels, int32_t rate_hz)
{
    if (channels == 1)
        return openmpt_module_read_mono(module, rate_hz, frames, out);
    return openmpt_module_read_interleaved_stereo(module, rate_hz, frames, out);
}

} // namespace

void SoundModuleDeleter::operator()(SoundModule* module) const
{
    sound_stop_module(module);
    delete module;
}

ModuleHandle sound_load_module(const char* file_name)
{
    int64_t length = platform::file_length(file_name);
    if (length < 0 || !platform::regular_file_exists(file_name)) {
        set_error(SoundError::ModuleUnreadable, file_name);
        return nullptr;
    }
    if (length > max_module_bytes) {
        set_error(SoundError::ModuleTooLarge, file_name);
        return nullptr;
    }
    std::string bytes;
    if (!platform::read_whole_file(file_name, bytes)) {
        set_error(SoundError::ModuleUnreadable, file_name);
        return nullptr;
    }
    std::string message;
    openmpt_module* created = create_module(bytes, message);
    if (created == nullptr) {
        set_error(SoundError::NotAModule, message.empty() ? std::string(file_name) : std::string(file_name) + ": " + message);
        return nullptr;
    }
    ModuleHandle handle(new SoundModule);
    handle->module.reset(created);
    openmpt_module_set_repeat_count(created, 0);
    openmpt_module_set_render_param(created, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                    sound.settings.interpolation_taps);
    return handle;
}

int sound_play_module(SoundModule* module, [[maybe_unused]] int first_order)
{
    if (module == nullptr) {
        set_error(SoundError::NoModule);
        return 0;
    }
    if (sound.device == 0) {
        set_error(SoundError::NotInitialised);
        return 0;
    }
    // The callback is held off, so for this moment the module is ours alone.
    AudioLock lock;
    openmpt_module_set_position_seconds(module->module.get(), 0.0);
    module->frames_in_pass = 0;
    module->passes = 0;
    sound.status.store(0);
    sound.playing = module;
    return 1;
}

int sound_stop_module(SoundModule* module)
{
    AudioLock lock;
    if (module != nullptr && sound.playing == module) {
        sound.playing = nullptr;
        sound.status.store(0);
    }
    return 1;
}

void sound_free_module(ModuleHandle& module)
{
    module.reset();
}

int sound_play_status(SoundPlayStatus* status)
{
    uint64_t packed = sound.status.load(std::memory_order_relaxed);
    status->position_ms = static_cast<uint32_t>(packed);
    status->pass = static_cast<uint32_t>(packed >> 32);
    return 1;
}

void render_module(SoundModule& module, int16_t* out, size_t frames, int channels, int32_t rate_hz)
{
    // A song that reads nothing even from its beginning would restart for
    // ever; the rest of the buffer is then silence.
    bool restarted_empty = false;
    while (frames > 0) {
        size_t got = read_frames(module.module.get(), out, frames, channels, rate_hz);
        if (got == 0) {
            if (restarted_empty)
                break;
            openmpt_module_set_position_seconds(module.module.get(), 0.0);
            module.frames_in_pass = 0;
            ++module.passes;
            restarted_empty = true;
            continue;
        }
        restarted_empty = false;
        module.frames_in_pass += got;
        out += got * static_cast<size_t>(channels);
        frames -= got;
    }
    std::memset(out, 0, frames * static_cast<size_t>(channels) * sizeof(int16_t));
}

uint64_t pack_status(const SoundPlayStatus& status)
{
    return static_cast<uint64_t>(status.pass) << 32 | status.position_ms;
}

SoundPlayStatus module_status(const SoundModule& module, int32_t rate_hz)
{
    SoundPlayStatus status;
    if (rate_hz > 0) {
        uint64_t ms = module.frames_in_pass * 1000 / static_cast<uint64_t>(rate_hz);
        status.position_ms = static_cast<uint32_t>(std::min<uint64_t>(ms, std::numeric_limits<uint32_t>::max()));
    }
    status.pass = module.passes;
    return status;
}

} // namespace pelda::music
