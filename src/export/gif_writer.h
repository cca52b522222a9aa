#pragma once
// The GIF writer: one single-image "GIF87a" file from a palette and a
// function that gives the colour index of any pixel, compressed with the
// variable-width LZW coding of the GIF format (the GIF89a standard,
// appendix F). The HTML converter stores its pictures of text rows with it.

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

namespace pelda::exporter {

// A borrowed callable (x, y) -> colour index. It only refers to the caller's
// callable, so nothing is allocated and the callable must outlive the call.
// The writer asks for a row at a time; the callable is still called once
// per pixel, inlined into the loop over the row.
class PixelSource {
public:
    template <typename F>
        requires(!std::same_as<std::remove_cvref_t<F>, PixelSource> && std::is_invocable_r_v<int, F&, int, int>)
    PixelSource(F&& f) // NOLINT: implicit on purpose, lambdas are passed directly
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          // The row is restrict: nothing the callable reads lies in it, and
          // otherwise every byte stored would make the callable read its
          // captures again.
          fill_row_([](void* object, int y, int width, int mask, uint8_t* __restrict row) {
              auto& source = *static_cast<std::remove_reference_t<F>*>(object);
              for (int x = 0; x < width; ++x)
                  row[x] = static_cast<uint8_t>(static_cast<int>(source(x, y)) & mask);
          })
    {
    }

    // The pixels (0, y) to (width - 1, y) in that order, each colour index
    // taken modulo mask + 1.
    void fill_row(int y, int width, int mask, uint8_t* row) const { fill_row_(object_, y, width, mask, row); }

private:
    void* object_;
    void (*fill_row_)(void*, int, int, int, uint8_t*);
};

// One palette entry: red, green, blue as 6-bit DAC values (0..63).
using PaletteEntry = std::array<uint8_t, 3>;

struct GifPicture {
    int width = 0;          // 0..65535
    int height = 0;         // 0..65535
    bool interlaced = false;
    int background = 0;     // colour index of the screen background
    int bits_per_pixel = 8; // 1..8; the colour table has 2^bits entries
    std::span<const PaletteEntry> palette; // entries past its end are written black
};

// Writes the picture to `file_name`, asking `source` for every pixel exactly
// once, x fastest, rows in the order the file stores them (top to bottom,
// or the four interlace passes). Colour indexes are taken modulo the table
// size. A picture without pixels (width or height 0) is written as a valid
// file whose image data holds only the clear and end codes.
//
// When the file cannot be created, or shows a write error once the image
// data is out, a message goes to standard output, the partial file is
// removed and the program ends with exit status 1.
void write_gif(const std::string& file_name, const GifPicture& picture, PixelSource source);

} // namespace pelda::exporter
