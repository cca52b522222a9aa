#pragma once
// The one way out of the program: every end, orderly or not, runs the
// clean-ups registered by the subsystems that took resources (window, audio,
// keyboard), newest first, and then exits with the given code.

#include <functional>

namespace pelda::platform {

// Returns a handle for unregister_cleanup.
int register_cleanup(std::function<void()> cleanup);
void unregister_cleanup(int handle);

// Runs the registered clean-ups once, newest first (also used by tests).
void run_cleanups();

[[noreturn]] void end_program(int exit_code);

// The program's exit statuses (the README lists them).
constexpr int exit_done = 0;       // what was asked is done (the help text included)
constexpr int exit_fault = 1;      // the old-format decoder, the sound system, the GIF writer or the window failed
constexpr int exit_error = 2;      // a numbered error ("Chyba #NN") ended the program
constexpr int exit_incomplete = 3; // -export or -htmlall ended with a file or article it could not write

} // namespace pelda::platform
