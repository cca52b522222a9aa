// The key state table by PC scan codes, the BIOS shift word the handler
// takes over and hands back, and the keys the window keeps for itself.

#include "headless_fixture.h"

#include "platform/backend_record.h"
#include "support/test_support.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace pelda::platform {
namespace {

using KeyboardTest = HeadlessTest;

TEST_F(KeyboardTest, DesktopKeysMapToTheScanCodesTheReaderReads)
{
    struct Case {
        SDL_Scancode key;
        int scan_code;
    };
    // Keypad digits share scan codes with the navigation keys they double as, for instance KP_8
    // and Up at 72; left and right Ctrl share 29 and both Alts share 56, while the Shifts stay
    // apart at 42 and 54. A 0 means the key has no scan code.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},    {SDL_SCANCODE_TAB, 15},      {SDL_SCANCODE_W, 17},
        {SDL_SCANCODE_S, 31},        {SDL_SCANCODE_J, 36},        {SDL_SCANCODE_K, 37},
        {SDL_SCANCODE_UP, 72},       {SDL_SCANCODE_KP_8, 72},     {SDL_SCANCODE_DOWN, 80},
        {SDL_SCANCODE_KP_2, 80},     {SDL_SCANCODE_PAGEUP, 73},   {SDL_SCANCODE_KP_9, 73},
        {SDL_SCANCODE_PAGEDOWN, 81}, {SDL_SCANCODE_KP_3, 81},     {SDL_SCANCODE_HOME, 71},
        {SDL_SCANCODE_KP_7, 71},     {SDL_SCANCODE_END, 79},      {SDL_SCANCODE_KP_1, 79},
        {SDL_SCANCODE_LEFT, 75},     {SDL_SCANCODE_KP_4, 75},     {SDL_SCANCODE_H, 35},
        {SDL_SCANCODE_A, 30},        {SDL_SCANCODE_RIGHT, 77},    {SDL_SCANCODE_KP_6, 77},
        {SDL_SCANCODE_L, 38},        {SDL_SCANCODE_D, 32},        {SDL_SCANCODE_LCTRL, 29},
        {SDL_SCANCODE_RCTRL, 29},    {SDL_SCANCODE_LALT, 56},     {SDL_SCANCODE_RALT, 56},
        {SDL_SCANCODE_E, 18},        {SDL_SCANCODE_R, 19},        {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_F1, 59},       {SDL_SCANCODE_F5, 63},       {SDL_SCANCODE_F10, 68},
        {SDL_SCANCODE_F11, 87},      {SDL_SCANCODE_F12, 88},      {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_RSHIFT, 54},   {SDL_SCANCODE_RETURN, 28},   {SDL_SCANCODE_KP_ENTER, 28},
        {SDL_SCANCODE_Q, 16},        {SDL_SCANCODE_Z, 44},        {SDL_SCANCODE_M, 50},
        {SDL_SCANCODE_INSERT, 82},   {SDL_SCANCODE_KP_0, 82},     {SDL_SCANCODE_DELETE, 83},
        {SDL_SCANCODE_1, 2},         {SDL_SCANCODE_0, 11},        {SDL_SCANCODE_VOLUMEUP, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scan_code_for(c.key), c.scan_code) << SDL_GetScancodeName(c.key);
        if (c.scan_code == 0)
            continue;
        // The table follows the events even though no handler is installed yet.
        keyboard_key_event(c.key, true);
        EXPECT_EQ(key_state[static_cast<size_t>(c.scan_code)], 1) << SDL_GetScancodeName(c.key);
        keyboard_key_event(c.key, false);
        EXPECT_EQ(key_state[static_cast<size_t>(c.scan_code)], 0) << SDL_GetScancodeName(c.key);
    }
    // F1 to F10 run consecutively from 59, while F11 and F12 jump to 87 and 88.
    for (int f = 0; f < 10; ++f)
        EXPECT_EQ(scan_code_for(SDL_SCANCODE_F1 + f), 59 + f);
    // Negative and out-of-range keys give 0 instead of indexing past a table.
    EXPECT_EQ(scan_code_for(-1), 0);
    EXPECT_EQ(scan_code_for(100000), 0);
}

TEST_F(KeyboardTest, ShiftHeldAtInstallationIsInTheTableAndGoesBackAtRemoval)
{
    // Left Shift and Alt held, Num Lock on, as the BIOS saw them.
    keyboard_key_event(SDL_SCANCODE_LSHIFT, true);
    // Before installation the events go to the BIOS word, and Num Lock toggles on its press, so
    // press and release leave it on.
    keyboard_key_event(SDL_SCANCODE_LALT, true);
    keyboard_key_event(SDL_SCANCODE_NUMLOCKCLEAR, true);
    keyboard_key_event(SDL_SCANCODE_NUMLOCKCLEAR, false);
    EXPECT_EQ(bios_shift_status(), bios_left_shift | bios_alt | bios_num_lock);
    keyboard_key_event(SDL_SCANCODE_A, true);

    // A second installation while one is active returns -1.
    ASSERT_EQ(kbd_install(), 0);
    EXPECT_EQ(kbd_install(), -1);
    EXPECT_EQ(key_state[key_left_shift], 1);
    EXPECT_EQ(key_state[key_alt], 1);
    EXPECT_EQ(key_state[key_right_shift], 0);
    EXPECT_EQ(key_state[key_a], 0);   // the table starts from the BIOS word only

    // While installed the BIOS sees nothing: releasing Alt and pressing
    // right Shift and Caps Lock leave the word alone ...
    keyboard_key_event(SDL_SCANCODE_LALT, false);
    keyboard_key_event(SDL_SCANCODE_RSHIFT, true);
    // Caps Lock pressed while installed does not toggle the word's lock bit either.
    keyboard_key_event(SDL_SCANCODE_CAPSLOCK, true);
    EXPECT_EQ(bios_shift_status(), bios_left_shift | bios_alt | bios_num_lock);

    // ... until removal hands the held modifiers back with the old lock bits.
    kbd_remove();
    EXPECT_FALSE(kbd_installed());
    // Alt, released while installed, is gone, right Shift is added, and the Caps Lock press is
    // lost, while Num Lock from before installation stays on.
    EXPECT_EQ(bios_shift_status(), bios_left_shift | bios_right_shift | bios_num_lock);
    // Removing again while not installed changes nothing.
    kbd_remove();
    EXPECT_EQ(bios_shift_status(), bios_left_shift | bios_right_shift | bios_num_lock);
}

TEST_F(KeyboardTest, ControlHeldAtInstallationComesFromTheBiosWord)
{
    // bios_shift_status returns a reference, so the test can write the word directly.
    bios_shift_status() = bios_ctrl | bios_right_shift | bios_caps_lock;
    ASSERT_EQ(kbd_install(), 0);
    EXPECT_EQ(key_state[key_ctrl], 1);
    EXPECT_EQ(key_state[key_right_shift], 1);
    EXPECT_EQ(key_state[key_left_shift], 0);
    keyboard_key_event(SDL_SCANCODE_RCTRL, false);
    kbd_remove();
    // Releasing the right Ctrl drops the Ctrl bit, while Caps Lock from before installation comes
    // back unchanged.
    EXPECT_EQ(bios_shift_status(), bios_right_shift | bios_caps_lock);
}

TEST_F(KeyboardTest, LosingTheFocusReleasesEveryKeyAndButton)
{
    ASSERT_EQ(kbd_install(), 0);
    keyboard_key_event(SDL_SCANCODE_UP, true);
    keyboard_key_event(SDL_SCANCODE_LCTRL, true);
    mouse_button_event(0, true);
    // Keys are cleared at once; the mouse button shows as released from the next poll_mouse.
    backend_focus_lost();
    for (int code = 0; code < key_count; ++code)
        EXPECT_EQ(key_state[static_cast<size_t>(code)], 0) << code;
    poll_mouse();
    EXPECT_EQ(mouse.left, 0);
}

TEST_F(KeyboardTest, AltEnterAndTheScreenshotKeysNeverReachTheTable)
{
    test::ScratchDir scratch;
    wait_retrace();
    // The window keeps Alt+Enter for itself: Alt reaches the table but Enter does not.
    ASSERT_TRUE(backends::headless_feed_script("down Alt\ndown Enter\n", nullptr));
    EXPECT_EQ(key_state[key_alt], 1);
    EXPECT_EQ(key_state[key_enter], 0);
    wait_retrace();
    ASSERT_TRUE(backends::headless_feed_script("up Alt\nup Enter\ndown Enter\n", nullptr));
    EXPECT_EQ(key_state[key_enter], 1);   // plain Enter is a key like any other
    wait_retrace();
    // PrtSc and Ctrl+P are held back as well: neither the keypad-star code nor P is set, though
    // Ctrl is.
    ASSERT_TRUE(backends::headless_feed_script("up Enter\ndown PrtSc\nup PrtSc\ndown Ctrl\ndown P\n", nullptr));
    EXPECT_EQ(key_state[key_keypad_star], 0);
    EXPECT_EQ(key_state[key_p], 0);
    EXPECT_EQ(key_state[key_ctrl], 1);
    wait_retrace();
    ASSERT_TRUE(backends::headless_feed_script("up Ctrl\nup P\ndown P\n", nullptr));
    EXPECT_EQ(key_state[key_p], 1);
    // Screenshots are numbered from 0001 in the current directory: one comes from PrtSc and one
    // from Ctrl+P, while plain P and Alt+Enter make none.
    EXPECT_TRUE(std::filesystem::exists("pelda-0001.png"));
    EXPECT_TRUE(std::filesystem::exists("pelda-0002.png"));
    EXPECT_FALSE(std::filesystem::exists("pelda-0003.png"));
}

TEST_F(KeyboardTest, ATapShorterThanAFrameIsSeenForOneFrame)
{
    wait_retrace();
    // A press and a release in the same frame show the key down for the next frame, and the
    // release takes effect only at the frame after.
    backend_key_event(SDL_SCANCODE_SPACE, true);
    backend_key_event(SDL_SCANCODE_SPACE, false);
    backend_button_event(0, true);
    backend_button_event(0, false);
    wait_retrace();
    poll_mouse();
    EXPECT_EQ(key_state[key_space], 1);
    EXPECT_EQ(mouse.left, 1);
    wait_retrace();
    poll_mouse();
    EXPECT_EQ(key_state[key_space], 0);
    EXPECT_EQ(mouse.left, 0);

    // Pressed again before the held-over release: the key stays down.
    backend_key_event(SDL_SCANCODE_SPACE, true);
    backend_key_event(SDL_SCANCODE_SPACE, false);
    wait_retrace();
    // A new press cancels the release still waiting from the previous frame, so the key stays
    // down.
    backend_key_event(SDL_SCANCODE_SPACE, true);
    wait_retrace();
    wait_retrace();
    EXPECT_EQ(key_state[key_space], 1);
    backend_key_event(SDL_SCANCODE_SPACE, false);
    // A key that did not come and go within a frame is released at once, without waiting for a
    // frame.
    EXPECT_EQ(key_state[key_space], 0);

    // Alt held from an earlier frame, let go in the frame E comes and goes:
    // the program still sees the two together.
    backend_key_event(SDL_SCANCODE_LALT, true);
    wait_retrace();
    backend_key_event(SDL_SCANCODE_E, true);
    backend_key_event(SDL_SCANCODE_E, false);
    // Alt's release is held back because it arrives in the same frame as E's tap.
    backend_key_event(SDL_SCANCODE_LALT, false);
    wait_retrace();
    EXPECT_EQ(key_state[key_alt], 1);
    EXPECT_EQ(key_state[key_e], 1);
    wait_retrace();
    EXPECT_EQ(key_state[key_alt], 0);
    EXPECT_EQ(key_state[key_e], 0);
}

} // namespace
} // namespace pelda::platform
