#pragma once
// The reader's fixed controls in the panel buffer: the status line (module
// digits, the article's title, the position gauge) on panel line 0, and the
// menu (module buttons and five actions) on lines 1 to 7; and the title
// overlay that shows the title screen over the article.

#include <cstdint>
#include <string>

namespace pelda::display {

// Status line cells.
constexpr uint8_t status_attribute = 0x30;   // black on cyan
constexpr uint8_t bracket_attribute = 0x3B;  // light cyan on cyan
constexpr uint8_t gauge_full_attribute = 0x3F;
constexpr uint8_t gauge_full = 0xFE;         // filled square
constexpr uint8_t gauge_empty = 0xF9;        // small centred dot
constexpr int gauge_first_column = 68;
constexpr int gauge_cells = 10;
constexpr int music_off = 10; // switch_module's "no music" (F11, "Ticho")
constexpr int module_digit_column = 2;

// Menu cells.
constexpr uint8_t menu_frame_attribute = 0x3F;    // bright white on cyan
constexpr uint8_t module_field_attribute = 0x1F;  // bright white on blue
constexpr uint8_t current_module_attribute = 0x5F; // bright white on the pulsing colour
constexpr uint8_t action_field_attribute = 0x0F;  // bright white on black
constexpr uint8_t action_key_attribute = 0x07;    // grey: the first letter of a label
constexpr int field_first_column = 3;
constexpr int field_width = 14;
constexpr int field_pitch = 15;
constexpr int module_buttons_per_line = 5;

// The music and the text save lie above the display, so the shell lends the
// panel these. Null entries mean no music and no text save.
struct PanelHooks {
    int (*current_module)() = nullptr;                // index of the module playing, or -1
    int (*module_count)() = nullptr;
    std::string (*module_file_name)(int index) = nullptr;
    void (*switch_module)(int n) = nullptr;           // 0..9 a module, or music_off
    void (*text_save)() = nullptr;                    // saves the article on screen
};

extern PanelHooks panel_hooks;
void reset_panel_hooks();

// The shell lends its hooks once the music and the reader are ready.
void lend_panel_hooks(const PanelHooks& hooks);

// Panel line 0 for the article now shown: the digits, the brackets and the
// article's title centred. A title longer than the line is not shown.
void draw_status_line();

// The gauge from the driver's position and limit and the digit of the
// current module, then the panel on the screen.
void draw_gauge();

// Module i's field on menu line 2 (modules 0 to 4) or 4 (5 to 9).
void draw_module_button(int index);

// The menu, until Esc, the right button or an action ends it. 1 when the
// user chose "DOS" (the reader then quits), else 0.
int run_menu();

// The title screen over the article until the right button or Esc.
void show_credits();

} // namespace pelda::display
