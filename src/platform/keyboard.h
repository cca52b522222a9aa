#pragma once
// The keyboard as the program's own interrupt handler saw it: a table of the
// keys held, by PC set-1 scan code, and the BIOS shift-status word that the
// handler takes over at installation and hands back at removal.

#include <array>
#include <cstdint>

namespace pelda::platform {

// Scan codes (make codes, bit 7 clear). Keys sent with an 0xE0 prefix share
// the entry of their plain twin: grey Up is keypad 8, right Ctrl is 29,
// right Alt 56.
enum : uint8_t {
    key_esc = 1,
    key_1 = 2, key_2, key_3, key_4, key_5, key_6, key_7, key_8, key_9, key_0,
    key_minus = 12, key_equals = 13, key_backspace = 14,
    key_tab = 15,
    key_q = 16, key_w = 17, key_e = 18, key_r = 19, key_t = 20, key_y = 21, key_u = 22, key_i = 23,
    key_o = 24, key_p = 25, key_open_bracket = 26, key_close_bracket = 27,
    key_enter = 28,
    key_ctrl = 29,
    key_a = 30, key_s = 31, key_d = 32, key_f = 33, key_g = 34, key_h = 35, key_j = 36, key_k = 37,
    key_l = 38, key_semicolon = 39, key_quote = 40, key_backquote = 41,
    key_left_shift = 42,
    key_backslash = 43,
    key_z = 44, key_x = 45, key_c = 46, key_v = 47, key_b = 48, key_n = 49, key_m = 50,
    key_comma = 51, key_period = 52, key_slash = 53,
    key_right_shift = 54,
    key_keypad_star = 55,
    key_alt = 56,
    key_space = 57,
    key_caps_lock = 58,
    key_f1 = 59, key_f2, key_f3, key_f4, key_f5, key_f6, key_f7, key_f8, key_f9, key_f10,
    key_num_lock = 69, key_scroll_lock = 70,
    key_home = 71, key_up = 72, key_page_up = 73, key_keypad_minus = 74,
    key_left = 75, key_keypad_5 = 76, key_right = 77, key_keypad_plus = 78,
    key_end = 79, key_down = 80, key_page_down = 81, key_insert = 82, key_delete = 83,
    key_less_greater = 86,
    key_f11 = 87, key_f12 = 88,
    key_left_gui = 91, key_right_gui = 92, key_menu = 93,
};

constexpr int key_count = 128;

// 1 while the key is held.
extern std::array<uint8_t, key_count> key_state;

// Bits of the BIOS keyboard status word (the word at 0x417).
constexpr uint16_t bios_right_shift = 0x01;
constexpr uint16_t bios_left_shift = 0x02;
constexpr uint16_t bios_ctrl = 0x04;
constexpr uint16_t bios_alt = 0x08;
constexpr uint16_t bios_scroll_lock = 0x10;
constexpr uint16_t bios_num_lock = 0x20;
constexpr uint16_t bios_caps_lock = 0x40;

// The emulated BIOS status word. The BIOS keeps it current from the keys
// while the program's handler is not installed.
uint16_t& bios_shift_status();

// Takes over the keyboard: the key state table starts from the BIOS
// status word. 0, or -1 when already installed.
int kbd_install();
// Hands the modifier state back to the BIOS status word.
void kbd_remove();
bool kbd_installed();

// Fresh state for tests: nothing held, not installed, BIOS word 0.
void keyboard_reset();

// Set-1 scan code for a key of the desktop's keyboard (an SDL_Scancode
// value), or 0 for keys the PC keyboard lacks.
uint8_t scan_code_for(int sdl_scancode);

// A key went down or up on the desktop. Moves it into the key state table
// (and the BIOS word while the handler is out).
void keyboard_key_event(int sdl_scancode, bool down);

// Every key released, as when the window loses the focus.
void keyboard_release_all();

} // namespace pelda::platform
