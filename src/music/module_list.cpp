#include "music/music.h"

#include "display/display.h"
#include "platform/console.h"
#include "platform/files.h"
#include "program/messages.h"
#include "program/options.h"

#include <cstdio>
#include <memory>

namespace pelda::music {

ModuleList module_list;

void ModuleList::reset()
{
    loaded.reset();
    *this = ModuleList{};
}

namespace {

using platform::console_print;

// The extension of a name: from the last dot of its last component.
// The test is on lower-case extensions, and by containment: "song.xmz" is
// taken, "SONG.XM" is not.
bool has_module_extension(const std::string& name)
{
    std::string extension = platform::file_extension(name);
    for (const char* accepted : {".xm", ".mod", ".s3m"})
        if (extension.find(accepted) != std::string::npos)
            return true;
    return false;
}

// A playlist written on DOS ends its lines with CR LF, which DOS's text
// mode read as one line end.
void strip_line_end(std::string& line)
{
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

void print_playlist()
{
    console_print(" \x10 Seznam modulu:\n");
    for (size_t i = 0; i < module_list.entries.size(); ++i)
        console_print(" F%d -> %s\n", static_cast<int>(i + 1), module_list.entries[i].c_str());
}

int32_t text_timer_rate_mhz()
{
    return options.std_vga ? display::display_state.rate400 : display::display_state.rate480;
}

// With no audio device at all the reader still runs, silent; that only
// fails the program when a module was asked for.
void open_sound(bool module_wanted)
{
    if (!sound_init() && module_wanted)
        sound_fail();
}

void load_entry(size_t index)
{
    module_list.loaded = sound_load_module(module_list.entries[index].c_str());
    if (!module_list.loaded)
        sound_fail();
}

void start_timer_and_play()
{
    sound_set_timer(text_timer_rate_mhz(), display::pre_retrace, display::in_retrace);
    module_list.last_position_ms = 0;
    module_list.last_pass = 0;
    if (module_list.loaded && !sound_play_module(module_list.loaded.get(), 0))
        sound_fail();
}

void free_loaded()
{
    if (!module_list.loaded)
        return;
    sound_stop_module(module_list.loaded.get());
    sound_free_module(module_list.loaded);
}

} // namespace

bool read_playlist(const std::string& playlist)
{
    // A directory opens for reading here, as it did not on DOS.
    if (!platform::regular_file_exists(playlist.c_str()))
        return false;
    platform::FileHandle file = platform::open_file(playlist, "r");
    if (!file)
        return false;
    char piece[playlist_piece_chars + 1];
    while (module_list.entries.size() < max_modules && std::fgets(piece, sizeof piece, file.get()) != nullptr) {
        std::string line(piece);
        strip_line_end(line);
        if (!platform::regular_file_exists(line.c_str()))
            platform::print_chyba(platform::Chyba::ModuleNotFound, line.c_str());
        else if (!has_module_extension(line))
            platform::print_chyba(platform::Chyba::NotAModule, line.c_str());
        else
            module_list.entries.push_back(line);
    }
    return true;
}

void start_music(const std::string& module_argument)
{
    if (options.no_midas)
        return;
    module_list.reset();
    if (platform::file_extension(module_argument) == ".lst") {
        if (!read_playlist(module_argument))
            platform::fail(platform::Chyba::PlaylistNotFound, module_argument.c_str());
        if (module_list.entries.empty())
            platform::fail(platform::Chyba::EmptyPlaylist, module_argument.c_str());
        print_playlist();
    } else if (!module_argument.empty()) {
        if (!platform::regular_file_exists(module_argument.c_str()))
            platform::fail(platform::Chyba::ModuleNotFound, module_argument.c_str());
        module_list.entries.push_back(module_argument);
    }

    console_print(" \x10 Inicializuji MIDAS Sound System");
    platform::console_flush();
    open_sound(!module_list.entries.empty());
    module_list.in_use = true;
    if (!module_list.entries.empty()) {
        console_print(" \x10 Nahravam modul: %s\n", module_list.entries.front().c_str());
        load_entry(0);
        module_list.current = 0;
    }
    start_timer_and_play();
}

void switch_module(int n)
{
    bool beyond_list = n < 0 || static_cast<size_t>(n) >= module_list.entries.size();
    if (!module_list.in_use || (beyond_list && n != music_off))
        return;
    bool music_wanted = n != music_off;
    module_list.current = music_wanted ? n : no_module;
    free_loaded();
    sound_remove_timer();
    sound_close();
    open_sound(music_wanted);
    if (music_wanted)
        load_entry(static_cast<size_t>(n));
    start_timer_and_play();
}

int module_ended()
{
    SoundPlayStatus status;
    sound_play_status(&status);
    // The position is remembered also when it dropped, so one restart is
    // reported once, as the callers expect ("since the last call").
    bool ended = status.position_ms < module_list.last_position_ms || status.pass != module_list.last_pass;
    module_list.last_position_ms = status.position_ms;
    module_list.last_pass = status.pass;
    return ended ? 1 : 0;
}

void auto_switch_step()
{
    if (!options.auto_switch || !module_list.in_use || module_list.entries.size() < 2)
        return;
    if (module_ended() == 0)
        return;
    module_list.auto_index = (module_list.auto_index + 1) % module_list.entries.size();
    switch_module(static_cast<int>(module_list.auto_index));
}

void stop_music()
{
    if (!module_list.in_use)
        return;
    free_loaded();
    sound_remove_timer();
    sound_close();
    module_list.in_use = false;
}

} // namespace pelda::music
