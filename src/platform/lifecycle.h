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

} // namespace pelda::platform
