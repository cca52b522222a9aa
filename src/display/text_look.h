#pragma once
// The look of the text screen: font, cursor and palette at set-up, the
// pulsing highlight colour and the fades between a dark screen and the text.

namespace pelda::display {

// Text colour 5, the background of links and buttons; it pulses.
constexpr int highlight_color = 5;

// Loads the font in use, hides the cursor, makes colour 5 dark red (40, 0, 0)
// and reads the resulting palette back as the screen palette.
void set_text_look();

// Zeroes the working palette and loads it: the text stays black until
// fade_in_text.
void load_black_palette();

// One step of the highlight pulse: the level runs 80..160..80, and while the
// pulse is enabled colour 5 is red level / 4 (green with -b&w).
void pulse_highlight();

// Fade the text to black, or from black back to the screen palette, in 33
// steps of one frame, sliding the bottom panel of `panel_lines` lines out or
// in with the split line. A fade to the state the screen is already in does
// nothing (fade_in_text then waits one frame).
void fade_out_text(int panel_lines);
void fade_in_text(int panel_lines);

} // namespace pelda::display
