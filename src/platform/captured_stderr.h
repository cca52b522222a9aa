#pragma once
// The libraries under the window and the sound (ALSA through SDL's audio,
// the display libraries) print their own diagnostics on standard error:
// lines such as "ALSA lib ... cannot find card '0'" that mean nothing to a
// reader and break up the start-up report. While one of these lives,
// standard error goes to a scratch file; what the libraries wrote is kept,
// so that our own message can carry their reason when a call fails.

#include <string>

namespace pelda::platform {

class CapturedStandardError {
public:
    CapturedStandardError();
    ~CapturedStandardError();   // standard error is the terminal's again
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    // The last line written so far that says something (the libraries end
    // their stories with the reason), or "".
    std::string last_line() const;

private:
    int saved_ = -1;     // the real standard error
    int scratch_ = -1;   // an unnamed file that takes the output meanwhile
};

} // namespace pelda::platform
