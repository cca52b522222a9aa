#pragma once
// An FLI or FLC animation carried to the web: a looping animated GIF that
// plays at the speed the reader plays the animation.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pelda::exporter {

// The reader shows a new image every max(1, speed / 2) frames of the 70 Hz
// display. Browsers stretch frame delays under 2/100 s, so where images come
// faster than that, an image that would follow the last one sooner is left
// out and the animation keeps its pace. nullopt when the data is not an animation
// or a frame of it is damaged (the reader would not play it either).
std::optional<std::string> animation_as_gif(std::span<const uint8_t> fli);

} // namespace pelda::exporter
