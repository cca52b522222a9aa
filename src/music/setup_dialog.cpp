// The sound set-up dialog: a text-mode form in the window. Up and Down move
// between the settings, Left and Right change the one marked, Enter accepts
// all of them and Esc leaves without a change. Every setting starts at its
// value in force (the defaults on a first start), so Enter alone configures.

#include "music/sound_internal.h"

#include "display/font.h"
#include "platform/backend.h"
#include "platform/captured_stderr.h"
#include "platform/kamenicky.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace pelda::music {

namespace {

// One row of the form. `choices` are the texts shown and `values` the numbers at the same index.
// `selected` indexes both lists, and `setting` names the SoundSettings member that Enter writes.
struct DialogField {
    const char* label;
    std::vector<std::string> choices;   // Kamenicky
    std::vector<int32_t> values;
    int32_t SoundSettings::*setting;
    size_t selected = 0;
};

constexpr int box_top = 4, box_bottom = 19;
constexpr int box_left = 8, box_right = 71;
constexpr int label_column = 11;
constexpr int value_column = 32;
// 71 - 32 - 2 = 37 cells. draw_fields pads or cuts every value to this width, so a shorter choice
// erases a longer one drawn before it.
constexpr int value_width = box_right - value_column - 2;
// The five fields land on rows 7, 9, 11, 13 and 15, above the help line on row 17 (box_bottom -
// 2).
constexpr int first_field_row = 7;
constexpr int field_spacing = 2;
// VGA text attributes: background colour in the high nibble, foreground in the low one.
constexpr uint8_t attr_box = 0x1F;        // bright white on blue
constexpr uint8_t attr_value = 0x1E;      // yellow on blue
constexpr uint8_t attr_marked = 0x70;     // black on grey
constexpr uint8_t attr_help = 0x17;       // grey on blue
constexpr uint8_t attr_backdrop = 0x08;   // dark grey on black

// Double-line frame characters of the code page.
constexpr uint8_t frame_top_left = 0xC9, frame_top_right = 0xBB, frame_bottom_left = 0xC8,
                  frame_bottom_right = 0xBC, frame_horizontal = 0xCD, frame_vertical = 0xBA;
constexpr uint8_t shade = 0xB0;

// A cell is two bytes in text memory, the character then its attribute.
void put_cell(int row, int column, uint8_t character, uint8_t attribute)
{
    // Cells off the screen are dropped, so a frame or text may run past an edge without writing
    // outside text memory.
    if (row < 0 || row >= platform::vga_text_rows() || column < 0 || column >= platform::text_columns)
        return;
    uint8_t* cell = platform::text_memory() + row * platform::text_row_bytes + column * 2;
    cell[0] = character;
    cell[1] = attribute;
}

// Bytes go to the screen unchanged, so the text must already be in the code page.
void put_text(int row, int column, const std::string& text, uint8_t attribute)
{
    for (size_t i = 0; i < text.size(); ++i)
        put_cell(row, column + static_cast<int>(i), static_cast<uint8_t>(text[i]), attribute);
}

// Both ends are inclusive.
void fill_row(int row, int from, int to, uint8_t character, uint8_t attribute)
{
    for (int column = from; column <= to; ++column)
        put_cell(row, column, character, attribute);
}

// SDL names devices in UTF-8; the screen shows Kamenicky.
std::string to_kamenicky(const char* utf8)
{
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    // The lead byte gives the number of continuation bytes: three from F0, two from E0, one from
    // C0, none below.
    for (size_t i = 0; bytes[i] != 0;) {
        char32_t code = bytes[i];
        int extra = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07. For C3 A9, code becomes
        // 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
        code &= extra == 0 ? 0x7F : static_cast<char32_t>(0x3F >> extra);
        ++i;
        // A byte that is not a continuation ends the sequence early and is read as the next lead
        // byte. The terminating zero fails the test too.
        for (int k = 0; k < extra && (bytes[i] & 0xC0) == 0x80; ++k, ++i)
            code = (code << 6) | (bytes[i] & 0x3F);
        int byte = platform::unicode_to_kamenicky(code);
        // A result of zero or below means the code page lacks the character.
        out += byte > 0 ? static_cast<char>(byte) : '?';
    }
    return out;
}

// The audio subsystem is opened only for the listing and closed again. An empty list when it
// cannot open leaves just the default and the no-sound choices.
std::vector<std::string> output_device_names()
{
    std::vector<std::string> names;
    platform::CapturedStandardError quiet; // what a missing sound card makes ALSA say
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return names;
    // 0 asks for output devices, not capture devices.
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        names.push_back(name != nullptr ? to_kamenicky(name) : "?");
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

std::vector<DialogField> make_fields()
{
    // The value 0 is the system default. SDL device i gets i + 1, and no_sound_device comes last.
    DialogField device{"Zvukove zarizeni", {"Vychozi vystup systemu"}, {0}, &SoundSettings::device};
    std::vector<std::string> names = output_device_names();
    for (size_t i = 0; i < names.size(); ++i) {
        device.choices.push_back(names[i]);
        device.values.push_back(static_cast<int32_t>(i + 1));
    }
    device.choices.push_back("Bez zvuku");
    device.values.push_back(no_sound_device);
    return {
        device,
        {"Mixovaci frekvence", {"22050 Hz", "44100 Hz", "48000 Hz"}, {22050, 44100, 48000}, &SoundSettings::mixing_rate_hz},
        {"Kanaly", {"Mono", "Stereo"}, {1, 2}, &SoundSettings::channels},
        {"Interpolace", {"Zadna", "Linearni", "Kubicka", "Sinc (8 bodu)"}, {1, 2, 4, 8},
         &SoundSettings::interpolation_taps},
        {"Buffer", {"512 vzorku", "1024 vzorku", "2048 vzorku", "4096 vzorku"}, {512, 1024, 2048, 4096},
         &SoundSettings::buffer_frames},
    };
}

// Marks the value in force; one the list lacks leaves the first choice marked.
void preselect(std::vector<DialogField>& fields, const SoundSettings& settings)
{
    for (DialogField& field : fields) {
        auto found = std::find(field.values.begin(), field.values.end(), settings.*field.setting);
        // Enter writes every field. So a setting whose value is not in the list becomes the
        // field's first choice.
        field.selected = found == field.values.end() ? 0 : static_cast<size_t>(found - field.values.begin());
    }
}

void draw_frame()
{
    for (int row = 0; row < platform::vga_text_rows(); ++row)
        fill_row(row, 0, platform::text_columns - 1, shade, attr_backdrop);
    for (int row = box_top; row <= box_bottom; ++row) {
        fill_row(row, box_left, box_right, ' ', attr_box);
        put_cell(row, box_left, frame_vertical, attr_box);
        put_cell(row, box_right, frame_vertical, attr_box);
    }
    // Top and bottom rows are drawn over the vertical edges, then the corners go over both.
    fill_row(box_top, box_left, box_right, frame_horizontal, attr_box);
    fill_row(box_bottom, box_left, box_right, frame_horizontal, attr_box);
    put_cell(box_top, box_left, frame_top_left, attr_box);
    put_cell(box_top, box_right, frame_top_right, attr_box);
    put_cell(box_bottom, box_left, frame_bottom_left, attr_box);
    put_cell(box_bottom, box_right, frame_bottom_right, attr_box);
    const std::string title = " Nastaveni zvuku ";
    // Centres the title: (8 + 71 + 1 - 17) / 2 = 31, so it fills columns 31 to 47.
    put_text(box_top, (box_left + box_right + 1 - static_cast<int>(title.size())) / 2, title, attr_box);
    put_text(box_bottom - 2, label_column,
             "\x18\x19 vyber   \x1B\x1A zmena   Enter potvrdi   Esc zrusi", attr_help);
}

// All rows are redrawn each pass; only the marked field uses attr_marked.
void draw_fields(const std::vector<DialogField>& fields, size_t marked)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        int row = first_field_row + field_spacing * static_cast<int>(i);
        const DialogField& field = fields[i];
        put_text(row, label_column, field.label, attr_box);
        std::string value = "\x11 " + field.choices[field.selected] + " \x10";
        value.resize(static_cast<size_t>(value_width), ' ');
        put_text(row, value_column, value, i == marked ? attr_marked : attr_value);
    }
}

// True only on the pass a key goes down, so holding a key moves or changes once.
bool newly_pressed(const std::array<uint8_t, platform::key_count>& before, int key)
{
    return platform::key_state[static_cast<size_t>(key)] != 0 && before[static_cast<size_t>(key)] == 0;
}

void step_choice(DialogField& field, int step)
{
    int count = static_cast<int>(field.choices.size());
    // Adding count keeps the sum non-negative: selected 0, step -1, count 3 gives (0 - 1 + 3) % 3
    // = 2, the last choice.
    field.selected = static_cast<size_t>((static_cast<int>(field.selected) + step + count) % count);
}

} // namespace

// Returns 1 after Enter, with sound.settings rewritten. Returns 0 on Esc, when the backend closes,
// or before sound has started, leaving the settings as they were.
int sound_setup_dialog()
{
    if (!sound.started) {
        set_error(SoundError::NotStarted);
        return 0;
    }
    std::vector<DialogField> fields = make_fields();
    preselect(fields, sound.settings);
    platform::vga_set_mode(platform::text_mode);
    platform::vga_load_font(display::font_table().data());
    platform::vga_hide_cursor();
    // The frame is drawn once; the loop redraws only the field rows.
    draw_frame();

    size_t marked = 0;
    // Starting from the keys already held means a key still down when the dialog opens counts only
    // after it is released and pressed again.
    std::array<uint8_t, platform::key_count> before = platform::key_state;
    while (true) {
        draw_fields(fields, marked);
        platform::wait_retrace();
        // Esc is tested before Enter, so pressing both on one pass cancels.
        if (platform::backend_closed() || newly_pressed(before, platform::key_esc))
            return 0;
        if (newly_pressed(before, platform::key_enter))
            break;
        if (newly_pressed(before, platform::key_up))
            marked = (marked + fields.size() - 1) % fields.size();
        if (newly_pressed(before, platform::key_down))
            marked = (marked + 1) % fields.size();
        if (newly_pressed(before, platform::key_left))
            step_choice(fields[marked], -1);
        if (newly_pressed(before, platform::key_right))
            step_choice(fields[marked], 1);
        // The snapshot is taken after all tests, so every key is compared against the same
        // previous pass.
        before = platform::key_state;
    }
    for (const DialogField& field : fields)
        sound.settings.*field.setting = field.values[field.selected];
    return 1;
}

} // namespace pelda::music
