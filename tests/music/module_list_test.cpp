// The module list: playlists, starting and switching the music, -auto, and
// the way out.

#include "music_fixture.h"

#include <vector>

namespace pelda {
namespace {

using music::module_list;
using test::MusicTest;
using test::write_file;

class ModuleListTest : public MusicTest {
protected:
    // Three copies of the short song, listed in a playlist.
    void make_three_module_list()
    {
        // Three identical songs, so switching can be observed only through the entry index.
        for (const char* name : {"a.mod", "b.mod", "c.mod"})
            copy_input("short.mod", name);
        write_file("three.lst", "a.mod\nb.mod\nc.mod\n");
    }
};

TEST_F(ModuleListTest, APlaylistOfTwelveModulesGivesTenEntriesAndReadsNoFurther)
{
    std::string playlist;
    for (int i = 1; i <= 12; ++i) {
        std::string name = "m" + std::to_string(i) + ".mod";
        copy_input("short.mod", name);
        playlist += name + "\n";
    }
    // The thirteenth line names a missing file. An error for it in the console would show that
    // reading went past the tenth entry.
    playlist += "missing.mod\n";
    write_file("list.lst", playlist);

    music::start_music("list.lst");
    ASSERT_EQ(module_list.entries.size(), 10u);
    EXPECT_EQ(module_list.entries[9], "m10.mod");
    EXPECT_EQ(console.find("missing.mod"), std::string::npos) << "the thirteenth line was read";
    // Each kept entry is listed with its function key, F1 to F10, before MIDAS is initialised and
    // the first entry is loaded.
    EXPECT_NE(console.find(" \x10 Seznam modulu:\n F1 -> m1.mod\n F2 -> m2.mod\n"), std::string::npos) << console;
    EXPECT_NE(console.find(" F10 -> m10.mod\n \x10 Inicializuji MIDAS Sound System \x10 Nahravam modul: m1.mod\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(module_list.current, 0);
    EXPECT_TRUE(module_list.loaded);
}

TEST_F(ModuleListTest, PlaylistLinesAreCheckedByExistenceAndLowerCaseExtension)
{
    for (const char* name : {"SONG.XM", "song.xmz", "tune.mod.txt", "dos.s3m", "a.mod"})
        copy_input("short.mod", name);
    std::filesystem::create_directory("folder.mod");
    // Names are checked both for existence and for a lower-case extension. An existing file with a
    // rejected extension, such as SONG.XM or tune.mod.txt, gets #09. A missing name, an empty line
    // or a directory gets #10. The CR of a CR LF line is not part of the name, and the last line
    // needs no LF.
    write_file("list.lst", "SONG.XM\r\nsong.xmz\r\nnothere.mod\ntune.mod.txt\n\nfolder.mod\ndos.s3m\na.mod");

    ASSERT_TRUE(music::read_playlist("list.lst"));
    EXPECT_EQ(module_list.entries, (std::vector<std::string>{"song.xmz", "dos.s3m", "a.mod"}));
    EXPECT_EQ(console, " \x10 Chyba #09: Soubor SONG.XM neni podporvany modul !\n"
                       " \x10 Chyba #10: Modul nothere.mod nenalezen !\n"
                       " \x10 Chyba #09: Soubor tune.mod.txt neni podporvany modul !\n"
                       " \x10 Chyba #10: Modul  nenalezen !\n"
                       " \x10 Chyba #10: Modul folder.mod nenalezen !\n");
}

TEST_F(ModuleListTest, ALineLongerThanAPieceIsReadAsSeveralNames)
{
    std::string name(300, 'x');
    write_file("list.lst", name + "\n");
    ASSERT_TRUE(music::read_playlist("list.lst"));
    // A 300-byte line is read as a 259-byte name and then a 41-byte one. Each is reported as a
    // missing module.
    EXPECT_EQ(console, " \x10 Chyba #10: Modul " + name.substr(0, 259) + " nenalezen !\n \x10 Chyba #10: Modul " +
                           name.substr(259) + " nenalezen !\n");
}

TEST_F(ModuleListTest, StartingProblemsEndTheProgramWithTheirMessage)
{
    // The threadsafe style re-runs the test binary for each death-test child instead of forking
    // the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write_file("empty.lst", "");
    write_file("useless.lst", "missing.mod\nREADME\n");
    write_file("README", "x");
    std::filesystem::create_directory("folder.lst");
    struct Case {
        const char* argument;
        const char* message;
    };
    // A .lst argument is read as a playlist: a missing one or a directory gives #08, and a list
    // with no usable entry gives #11. A .mod argument is a single module, and a missing one gives
    // #10. Every case exits with code 2.
    for (const Case& c : {Case{"nothere.lst", "\n \x10 Chyba #08: Seznam modulu nothere.lst nenalezen !\n"},
                          Case{"folder.lst", "\n \x10 Chyba #08: Seznam modulu folder.lst nenalezen !\n"},
                          Case{"empty.lst", "\n \x10 Chyba #11: Seznam empty.lst neobsahuje zadny modul !\n"},
                          Case{"useless.lst", "\n \x10 Chyba #11: Seznam useless.lst neobsahuje zadny modul !\n"},
                          Case{"nothere.mod", " \x10 Chyba #10: Modul nothere.mod nenalezen !\n"}}) {
        EXPECT_EXIT(
            {
                test::console_to_stderr();
                music::start_music(c.argument);
            },
            ::testing::ExitedWithCode(2), c.message)
            << c.argument;
    }
}

TEST_F(ModuleListTest, AModuleThatCannotPlayTakesTheErrorPath)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write_file("broken.mod", "not a module");
    // Here the exit code is 1, and the MIDAS error follows the loading line.
    EXPECT_EXIT(
        {
            test::console_to_stderr();
            music::start_music("broken.mod");
        },
        ::testing::ExitedWithCode(1), "Nahravam modul: broken.mod\nMIDAS error: Not a module that can be played");
}

TEST_F(ModuleListTest, ASingleModulePlaysWithTheTimerAtTheTextModeRate)
{
    copy_input("short.mod", "song.mod");
    // Without std_vga, the timer runs at rate480 from the display state.
    display::display_state.rate480 = 61234;
    music::start_music("song.mod");
    EXPECT_EQ(module_list.entries, std::vector<std::string>{"song.mod"});
    EXPECT_EQ(console, " \x10 Inicializuji MIDAS Sound System \x10 Nahravam modul: song.mod\n");
    EXPECT_TRUE(platform::timer_installed());
    EXPECT_EQ(platform::timer_rate_mhz(), 61234);
    EXPECT_EQ(platform::retrace_timer.pre_retrace, &display::pre_retrace);
    EXPECT_EQ(platform::retrace_timer.in_retrace, &display::in_retrace);
    // Playback must actually advance within three seconds.
    EXPECT_TRUE(wait_until([] { return status().position_ms > 0; }, 3000));
}

TEST_F(ModuleListTest, WithoutAModuleArgumentOnlyTheTimerRuns)
{
    // With std_vga set, the timer takes rate400 instead.
    options.std_vga = true;
    display::display_state.rate400 = 70100;
    music::start_music("");
    EXPECT_TRUE(module_list.entries.empty());
    EXPECT_EQ(module_list.current, music::no_module);
    EXPECT_EQ(platform::timer_rate_mhz(), 70100);
    // Only the initialisation text is printed, with no newline, because no module is loaded.
    EXPECT_EQ(console, " \x10 Inicializuji MIDAS Sound System");
}

TEST_F(ModuleListTest, NoMidasRunsNothing)
{
    copy_input("short.mod", "song.mod");
    options.no_midas = true;
    music::start_music("song.mod");
    // Under no_midas, even a switch to a valid entry changes nothing, and nothing is printed.
    music::switch_module(0);
    EXPECT_FALSE(module_list.in_use);
    EXPECT_FALSE(module_list.loaded);
    EXPECT_FALSE(platform::timer_installed());
    EXPECT_EQ(console, "");
}

TEST_F(ModuleListTest, ModuleEndedReportsARestartOnce)
{
    copy_input("short.mod", "song.mod");
    music::start_music("song.mod");
    // The first restart of the playing module is reported by module_ended returning 1.
    ASSERT_TRUE(wait_until([] { return music::module_ended() == 1; }, 3000)) << "no restart seen";
    // A pass lasts about 160 ms; within 60 ms no second restart can come.
    EXPECT_FALSE(wait_until([] { return music::module_ended() == 1; }, 60)) << "the same restart reported again";
}

TEST_F(ModuleListTest, AutoPlaysTheListInTurnAndComesBackToTheFirst)
{
    make_three_module_list();
    options.auto_switch = true;
    music::start_music("three.lst");
    std::vector<int> played = {module_list.current};
    // auto_switch_step is called repeatedly until three switches have been seen. The order must
    // wrap from the last entry back to the first.
    wait_until(
        [&] {
            music::auto_switch_step();
            if (module_list.current != played.back())
                played.push_back(module_list.current);
            return played.size() == 4;
        },
        5000);
    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(ModuleListTest, AutoFollowsItsOwnOrderNotTheModulesChosenByHand)
{
    make_three_module_list();
    options.auto_switch = true;
    music::start_music("three.lst");
    // A hand switch changes current, but not where -auto goes next.
    music::switch_module(2);
    ASSERT_EQ(module_list.current, 2);
    ASSERT_TRUE(wait_until(
        [&] {
            music::auto_switch_step();
            return module_list.current != 2;
        },
        3000));
    EXPECT_EQ(module_list.current, 1) << "after 0, -auto goes on with 1";
}

TEST_F(ModuleListTest, AutoNeedsTwoEntries)
{
    copy_input("short.mod", "song.mod");
    options.auto_switch = true;
    music::start_music("song.mod");
    // With one entry, the loaded module object must be the same after 400 ms of steps.
    music::SoundModule* first = module_list.loaded.get();
    wait_until(
        [] {
            music::auto_switch_step();
            return false;
        },
        400);
    EXPECT_EQ(module_list.loaded.get(), first) << "a single module simply repeats";
}

TEST_F(ModuleListTest, SwitchingBeyondTheListDoesNothing)
{
    make_three_module_list();
    music::start_music("three.lst");
    music::SoundModule* playing = module_list.loaded.get();
    // With three entries, any number from 3 upward leaves both the current entry and the playing
    // module as they were.
    for (int n : {3, 4, 9, 11, 255}) {
        music::switch_module(n);
        EXPECT_EQ(module_list.current, 0) << n;
        EXPECT_EQ(module_list.loaded.get(), playing) << n;
    }
}

TEST_F(ModuleListTest, SwitchingToAnEntryPlaysItFromItsStart)
{
    make_three_module_list();
    music::start_music("three.lst");
    music::switch_module(1);
    EXPECT_EQ(module_list.current, 1);
    ASSERT_TRUE(module_list.loaded);
    EXPECT_TRUE(platform::timer_installed());
    EXPECT_TRUE(wait_until([] { return status().position_ms > 0; }, 3000));
}

TEST_F(ModuleListTest, MusicOffLeavesNoModulePlayingButTheTimerRunning)
{
    make_three_module_list();
    music::start_music("three.lst");
    // music_off releases the module and sets current to no_module but keeps the timer. Afterwards
    // the position stays at 0, no restart is reported, and a later switch loads normally.
    music::switch_module(music::music_off);
    EXPECT_EQ(module_list.current, music::no_module);
    EXPECT_FALSE(module_list.loaded);
    EXPECT_TRUE(platform::timer_installed());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(status().position_ms, 0u);
    EXPECT_EQ(music::module_ended(), 0);

    music::switch_module(2);
    EXPECT_EQ(module_list.current, 2);
    EXPECT_TRUE(module_list.loaded);
}

TEST_F(ModuleListTest, MusicOffWithoutModulesReinitialisesQuietly)
{
    music::start_music("");
    // music_off with an empty list still leaves the timer installed.
    music::switch_module(music::music_off);
    EXPECT_EQ(module_list.current, music::no_module);
    EXPECT_TRUE(platform::timer_installed());
}

TEST_F(ModuleListTest, StopMusicClosesEverything)
{
    copy_input("short.mod", "song.mod");
    music::start_music("song.mod");
    // stop_music releases the module, clears in_use and removes the timer. Any switch afterwards
    // has no effect.
    music::stop_music();
    EXPECT_FALSE(module_list.loaded);
    EXPECT_FALSE(module_list.in_use);
    EXPECT_FALSE(platform::timer_installed());
    music::switch_module(0);
    EXPECT_FALSE(module_list.loaded) << "after stop_music switches do nothing";
}

} // namespace
} // namespace pelda
