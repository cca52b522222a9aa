/*
 * Turns desktop key events into the key state table of PC set-1 scan codes and the emulated BIOS
 * shift-status word. keyboard_key_event maps an SDL scancode through scan_code_table, marks the
 * key held or released, and, only while the handler is not installed, toggles lock bits and
 * rewrites the modifier bits the way the BIOS would. kbd_install seeds the table from the BIOS
 * word and saves its lock bits. kbd_remove rebuilds the word from the held modifier keys plus
 * those saved lock bits. key_state and the file-local `keyboard` record are the state all of these
 * share.
 */
#include "platform/keyboard.h"

#include <SDL_scancode.h>

#include <algorithm>
#include <utility>

namespace pelda::platform {

// Indexed by set-1 make code. Every code in scan_code_pairs is at most 93, so each fits below
// key_count.
std::array<uint8_t, key_count> key_state{};

namespace {

// The keyboard module's own record, beside the key state table.
struct KeyboardState {
    // Decides who owns bios_status. While true, key events leave the BIOS word alone.
    bool installed = false;
    // Bits 0..3 are the modifiers and bits 4..6 the locks, as in the bios_* constants.
    uint16_t bios_status = 0;   // the emulated word at 0x417
    // Only bits of lock_mask are kept here. kbd_remove puts them back.
    uint16_t lock_bits = 0;     // Scroll, Num and Caps Lock as found at installation
};

KeyboardState keyboard;

// Together these are 0x70, the three lock bits.
constexpr uint16_t lock_mask = bios_scroll_lock | bios_num_lock | bios_caps_lock;

// Desktop keys to set-1 make codes. Grey keys take the code of their keypad
// twin, as the 0xE0-prefixed codes share those entries.
constexpr std::pair<SDL_Scancode, uint8_t> scan_code_pairs[] = {
    {SDL_SCANCODE_ESCAPE, key_esc},
    {SDL_SCANCODE_1, key_1}, {SDL_SCANCODE_2, key_2}, {SDL_SCANCODE_3, key_3}, {SDL_SCANCODE_4, key_4},
    {SDL_SCANCODE_5, key_5}, {SDL_SCANCODE_6, key_6}, {SDL_SCANCODE_7, key_7}, {SDL_SCANCODE_8, key_8},
    {SDL_SCANCODE_9, key_9}, {SDL_SCANCODE_0, key_0},
    {SDL_SCANCODE_MINUS, key_minus}, {SDL_SCANCODE_EQUALS, key_equals}, {SDL_SCANCODE_BACKSPACE, key_backspace},
    {SDL_SCANCODE_TAB, key_tab},
    {SDL_SCANCODE_Q, key_q}, {SDL_SCANCODE_W, key_w}, {SDL_SCANCODE_E, key_e}, {SDL_SCANCODE_R, key_r},
    {SDL_SCANCODE_T, key_t}, {SDL_SCANCODE_Y, key_y}, {SDL_SCANCODE_U, key_u}, {SDL_SCANCODE_I, key_i},
    {SDL_SCANCODE_O, key_o}, {SDL_SCANCODE_P, key_p},
    {SDL_SCANCODE_LEFTBRACKET, key_open_bracket}, {SDL_SCANCODE_RIGHTBRACKET, key_close_bracket},
    {SDL_SCANCODE_RETURN, key_enter}, {SDL_SCANCODE_KP_ENTER, key_enter},
    {SDL_SCANCODE_LCTRL, key_ctrl}, {SDL_SCANCODE_RCTRL, key_ctrl},
    {SDL_SCANCODE_A, key_a}, {SDL_SCANCODE_S, key_s}, {SDL_SCANCODE_D, key_d}, {SDL_SCANCODE_F, key_f},
    {SDL_SCANCODE_G, key_g}, {SDL_SCANCODE_H, key_h}, {SDL_SCANCODE_J, key_j}, {SDL_SCANCODE_K, key_k},
    {SDL_SCANCODE_L, key_l},
    {SDL_SCANCODE_SEMICOLON, key_semicolon}, {SDL_SCANCODE_APOSTROPHE, key_quote}, {SDL_SCANCODE_GRAVE, key_backquote},
    {SDL_SCANCODE_LSHIFT, key_left_shift}, {SDL_SCANCODE_BACKSLASH, key_backslash},
    {SDL_SCANCODE_Z, key_z}, {SDL_SCANCODE_X, key_x}, {SDL_SCANCODE_C, key_c}, {SDL_SCANCODE_V, key_v},
    {SDL_SCANCODE_B, key_b}, {SDL_SCANCODE_N, key_n}, {SDL_SCANCODE_M, key_m},
    {SDL_SCANCODE_COMMA, key_comma}, {SDL_SCANCODE_PERIOD, key_period},
    {SDL_SCANCODE_SLASH, key_slash}, {SDL_SCANCODE_KP_DIVIDE, key_slash},
    {SDL_SCANCODE_RSHIFT, key_right_shift},
    {SDL_SCANCODE_KP_MULTIPLY, key_keypad_star}, {SDL_SCANCODE_PRINTSCREEN, key_keypad_star},
    {SDL_SCANCODE_LALT, key_alt}, {SDL_SCANCODE_RALT, key_alt},
    {SDL_SCANCODE_SPACE, key_space}, {SDL_SCANCODE_CAPSLOCK, key_caps_lock},
    {SDL_SCANCODE_F1, key_f1}, {SDL_SCANCODE_F2, key_f2}, {SDL_SCANCODE_F3, key_f3}, {SDL_SCANCODE_F4, key_f4},
    {SDL_SCANCODE_F5, key_f5}, {SDL_SCANCODE_F6, key_f6}, {SDL_SCANCODE_F7, key_f7}, {SDL_SCANCODE_F8, key_f8},
    {SDL_SCANCODE_F9, key_f9}, {SDL_SCANCODE_F10, key_f10},
    {SDL_SCANCODE_NUMLOCKCLEAR, key_num_lock}, {SDL_SCANCODE_SCROLLLOCK, key_scroll_lock},
    {SDL_SCANCODE_KP_7, key_home}, {SDL_SCANCODE_HOME, key_home},
    {SDL_SCANCODE_KP_8, key_up}, {SDL_SCANCODE_UP, key_up},
    {SDL_SCANCODE_KP_9, key_page_up}, {SDL_SCANCODE_PAGEUP, key_page_up},
    {SDL_SCANCODE_KP_MINUS, key_keypad_minus},
    {SDL_SCANCODE_KP_4, key_left}, {SDL_SCANCODE_LEFT, key_left},
    {SDL_SCANCODE_KP_5, key_keypad_5},
    {SDL_SCANCODE_KP_6, key_right}, {SDL_SCANCODE_RIGHT, key_right},
    {SDL_SCANCODE_KP_PLUS, key_keypad_plus},
    {SDL_SCANCODE_KP_1, key_end}, {SDL_SCANCODE_END, key_end},
    {SDL_SCANCODE_KP_2, key_down}, {SDL_SCANCODE_DOWN, key_down},
    {SDL_SCANCODE_KP_3, key_page_down}, {SDL_SCANCODE_PAGEDOWN, key_page_down},
    {SDL_SCANCODE_KP_0, key_insert}, {SDL_SCANCODE_INSERT, key_insert},
    {SDL_SCANCODE_KP_PERIOD, key_delete}, {SDL_SCANCODE_DELETE, key_delete},
    {SDL_SCANCODE_NONUSBACKSLASH, key_less_greater},
    {SDL_SCANCODE_F11, key_f11}, {SDL_SCANCODE_F12, key_f12},
    {SDL_SCANCODE_LGUI, key_left_gui}, {SDL_SCANCODE_RGUI, key_right_gui},
    {SDL_SCANCODE_APPLICATION, key_menu},
};

using ScanCodeTable = std::array<uint8_t, SDL_NUM_SCANCODES>;

// SDL scancodes that appear in no pair stay 0, which scan_code_for reports as a key the PC
// keyboard lacks. Several SDL codes share one PC code: Return and keypad Enter both give 28.
ScanCodeTable make_scan_code_table()
{
    ScanCodeTable table{};
    for (const auto& [sdl, pc] : scan_code_pairs)
        table[static_cast<size_t>(sdl)] = pc;
    return table;
}

// Built once, during static initialisation.
const ScanCodeTable scan_code_table = make_scan_code_table();

// The modifier bits of the BIOS word as the held keys give them.
uint16_t modifier_bits_from_keys()
{
    // Yields only bits 0..3. With left Shift and Ctrl held this gives 0x02 | 0x04 = 0x06.
    uint16_t bits = 0;
    if (key_state[key_right_shift] != 0)
        bits |= bios_right_shift;
    if (key_state[key_left_shift] != 0)
        bits |= bios_left_shift;
    if (key_state[key_ctrl] != 0)
        bits |= bios_ctrl;
    if (key_state[key_alt] != 0)
        bits |= bios_alt;
    return bits;
}

// The BIOS toggles the lock bits when their keys go down.
void bios_toggle_lock(uint8_t scan_code)
{
    // Called only for key-down events, so a press and release flips a lock once. Keys other than
    // the three locks change nothing.
    if (scan_code == key_scroll_lock)
        keyboard.bios_status ^= bios_scroll_lock;
    else if (scan_code == key_num_lock)
        keyboard.bios_status ^= bios_num_lock;
    else if (scan_code == key_caps_lock)
        keyboard.bios_status ^= bios_caps_lock;
}

} // namespace

// A reference, so callers can read or overwrite the word in place.
uint16_t& bios_shift_status()
{
    return keyboard.bios_status;
}

int kbd_install()
{
    // A second install without a kbd_remove in between is refused and leaves the state alone.
    if (keyboard.installed)
        return -1;
    // Held keys not present in the BIOS word are dropped. A status of 0x0A starts with left Shift
    // and Alt held.
    key_state.fill(0);
    uint16_t status = keyboard.bios_status;
    key_state[key_right_shift] = (status & bios_right_shift) != 0;
    key_state[key_left_shift] = (status & bios_left_shift) != 0;
    key_state[key_ctrl] = (status & bios_ctrl) != 0;
    key_state[key_alt] = (status & bios_alt) != 0;
    // A status of 0x6A saves 0x60: Num and Caps Lock.
    keyboard.lock_bits = status & lock_mask;
    keyboard.installed = true;
    return 0;
}

void kbd_remove()
{
    // Removing without an install does nothing. With right Shift held and 0x20 saved, the word
    // becomes 0x21.
    if (!keyboard.installed)
        return;
    // The handler never changes the lock bits, so those found at installation go back.
    keyboard.bios_status = static_cast<uint16_t>(modifier_bits_from_keys() | keyboard.lock_bits);
    keyboard.installed = false;
}

bool kbd_installed()
{
    return keyboard.installed;
}

// Clears `installed` directly, without the hand-back that kbd_remove does.
void keyboard_reset()
{
    key_state.fill(0);
    keyboard = KeyboardState{};
}

uint8_t scan_code_for(int sdl_scancode)
{
    // Negative or too large values give 0, like an unmapped key.
    if (sdl_scancode < 0 || sdl_scancode >= SDL_NUM_SCANCODES)
        return 0;
    return scan_code_table[static_cast<size_t>(sdl_scancode)];
}

void keyboard_key_event(int sdl_scancode, bool down)
{
    uint8_t scan_code = scan_code_for(sdl_scancode);
    // An unmapped key changes neither the table nor the BIOS word.
    if (scan_code == 0)
        return;
    // The table follows the keys whether or not the handler is installed.
    key_state[scan_code] = down ? 1 : 0;
    // While installed, the BIOS word stays frozen until kbd_remove.
    if (keyboard.installed)
        return;
    if (down)
        bios_toggle_lock(scan_code);
    // Keeps every bit above 0x0F and replaces the low four. Take a word of 0x41 where right Shift
    // was released and Ctrl is held: it becomes 0x40 | 0x04 = 0x44.
    keyboard.bios_status = static_cast<uint16_t>((keyboard.bios_status & ~0x0F) | modifier_bits_from_keys());
}

void keyboard_release_all()
{
    key_state.fill(0);
    // Only the modifier bits are cleared, and only while the handler is out. The lock bits stay as
    // they are.
    if (!keyboard.installed)
        keyboard.bios_status = static_cast<uint16_t>(keyboard.bios_status & ~0x0F);
}

} // namespace pelda::platform
