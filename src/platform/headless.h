#pragma once
// The headless backend as tests see it: script input fed in-process, and
// the frame and text cells now shown.

#include "platform/compose.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelda::platform {

// Forgets everything headless: no script (no input, never closed), virtual
// clock at 0, nothing shown. Also resets the retrace count. In-process tests
// call it first: it also drops PELDA_SCRIPT, whose absence otherwise reads as
// an empty script that closes the window at once.
void headless_reset();

// Replaces the input script with this text (the commands of PELDA_SCRIPT).
// On a wrong line returns false and names the line in *error.
bool headless_feed_script(std::string_view text, std::string* error);

// The frame now shown (empty before the first retrace).
const Frame& headless_frame();

// The text cells now shown: one string of 80 character bytes per screen row
// (Kamenicky); empty in graphics modes.
std::vector<std::string> headless_text_rows();

// The attribute bytes now shown, the same way.
std::vector<std::string> headless_attribute_rows();

// The shown text rows as UTF-8, one line each, as the `cells` command writes them.
std::string headless_cells_text();

// Frames composed since the last reset: an unchanged screen composes none.
uint64_t composed_frame_count();

// True when every command of the script has run.
bool headless_script_done();

} // namespace pelda::platform
