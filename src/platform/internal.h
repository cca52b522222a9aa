#pragma once
// Inside the platform layer: the parts that platform::reset() puts back.

namespace pelda::platform {

// Forgets retraces, the frame shown and the closed window, and asks the
// backend in use to forget its session; keeps the backend and its window.
void reset_retrace_pump();

} // namespace pelda::platform
