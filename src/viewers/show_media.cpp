#include "viewers/viewers.h"

namespace pelda::viewers {

namespace {

struct Viewer {
    std::string article::MediaRequest::*reference;
    int (*show)(const char* reference);
    platform::Chyba message;
};

// The order in which an article's media are shown.
constexpr Viewer media_viewers[] = {
    {&article::MediaRequest::gif, show_gif_picture, platform::Chyba::GifFailed},
    {&article::MediaRequest::png, show_png_picture, platform::Chyba::PngFailed},
    {&article::MediaRequest::jpeg, show_jpeg_picture, platform::Chyba::JpegFailed},
    {&article::MediaRequest::fli, play_animation, platform::Chyba::AnimationFailed},
};

} // namespace

MediaOutcome show_media(const article::MediaRequest& request)
{
    for (const Viewer& viewer : media_viewers) {
        const std::string& reference = request.*viewer.reference;
        if (reference.empty())
            continue;
        // A positive result (a PNG with corrupt deflate data) showed nothing
        // and is no failure.
        if (viewer.show(reference.c_str()) < 0)
            return {true, viewer.message, reference};
    }
    return {};
}

} // namespace pelda::viewers
