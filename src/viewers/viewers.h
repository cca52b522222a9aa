#pragma once
// The viewers the reader hands a media article to: pictures (GIF, PNG,
// JPEG) shown full screen until the reader dismisses them with Esc,
// Ctrl+Left or the right mouse button, and FLI animations played in a loop
// until the same. Each takes the reference that follows the article's
// keyword: a disk file of that name when one opens, otherwise an offset
// into the media area. Each leaves a graphics mode behind; the
// caller sets its text mode again.

#include "article/article.h"
#include "program/messages.h"

#include <string>

namespace pelda::viewers {

// The folder's reset, for tests: display::reset(), then no picture frame, no
// byte source open, the decoders' limits at their defaults.
void reset();

// 0 once shown and dismissed (also for a stream without any image), -1 on
// any failure: the file does not open, the mode is refused, the data is
// damaged.
int show_gif_picture(const char* reference);

// 0 once shown; a negative PngCode on failure (png_cannot_open,
// png_mode_refused, or what read_png returned); a positive code when the
// deflate data is corrupt, in which case nothing was shown and the reader
// goes on.
int show_png_picture(const char* reference);

// 0 once shown, -1 on failure (source, data, or no mode in any depth).
int show_jpeg_picture(const char* reference);

// 0 after playing, -1 on failure (file, memory, mode, or damaged data).
int play_animation(const char* reference);

// What became of an article's media.
struct MediaOutcome {
    bool failed = false;
    platform::Chyba message = platform::Chyba::GifFailed; // when failed: the message to print
    std::string reference;                                // when failed: its argument
};

// Hands the GIF, PNG, JPEG and FLI references of the request, in that
// order, each one that is set, to its viewer; stops at the first failure.
MediaOutcome show_media(const article::MediaRequest& request);

} // namespace pelda::viewers
