#pragma once
// A 256-colour palette for a true-colour picture that must be shown on an
// 8-bit screen. Colours are compared at 4 bits per channel: the most
// frequent colours first (popularity), then colours as far as possible
// from everything chosen (farthest point), so that small bright details
// still find a colour of their own.

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelda::viewers {

// 256 entries of red, green, blue as the DAC takes them, 6 bits (0..63) each.
using DacPalette = std::array<uint8_t, 768>;

// Entries whose flag is not 0 are reserved: kept as they are, and their
// colours count as chosen.
using ReservedFlags = std::array<uint8_t, 256>;

// `pixels` are 0x00RRGGBB, in memory order. Every entry not reserved gets a
// chosen colour (components 0, 4, ..., 60), or black when the picture has
// fewer colours than there are free entries. Returns 0.
int generate_palette(const uint32_t* pixels, size_t count, DacPalette& palette, const ReservedFlags& reserved);

} // namespace pelda::viewers
