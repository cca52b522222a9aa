#pragma once
// The emulated PC as a whole.

namespace pelda::platform {

// A PC just switched on, for tests: the adapter in text mode 3, the graphics
// library closed, nothing held, the mouse at rest, no timer, no retraces
// yet, and the backend in use (if one was chosen) with a fresh session.
// Every folder's reset ends here. Two things stay: the registered clean-ups,
// which belong to devices still open, and where the console's output goes,
// which a test sets once around many resets (console_reset() is its own).
void reset();

} // namespace pelda::platform
