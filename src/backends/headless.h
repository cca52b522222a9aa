#pragma once
// The headless backend as tests see it: put in use in-process, with script
// input fed directly. What it shows is read through platform/backend.h.

#include <string>
#include <string_view>

namespace pelda::backends {

// Puts the headless backend in use and forgets everything headless: no
// script (no input, never closed), virtual clock at 0, nothing shown, the
// retrace count back at 0. In-process tests call it first: it also drops
// PELDA_SCRIPT, whose absence otherwise reads as an empty script that
// closes the window at once.
void use_headless();

// Replaces the input script with this text (the commands of PELDA_SCRIPT).
// On a wrong line returns false and names the line in *error.
bool headless_feed_script(std::string_view text, std::string* error);

// True when every command of the script has run.
bool headless_script_done();

} // namespace pelda::backends
