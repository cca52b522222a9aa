// make-sample-gif: draws the sample issue's picture and writes it as a GIF.
// The LZW coder here is the simplest one the format allows: every pixel is
// sent as a literal code and the table is cleared before it ever grows past
// 9-bit codes, so the file is valid but barely compressed.

#include "platform/files.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int width = 320;
constexpr int height = 200;

struct BitWriter {
    std::string bytes;
    uint32_t accumulator = 0;
    int count = 0;
    void put(int code, int bits)
    {
        accumulator |= static_cast<uint32_t>(code) << count;
        count += bits;
        while (count >= 8) {
            bytes += static_cast<char>(accumulator & 0xFF);
            accumulator >>= 8;
            count -= 8;
        }
    }
    void flush()
    {
        if (count > 0)
            bytes += static_cast<char>(accumulator & 0xFF);
        accumulator = 0;
        count = 0;
    }
};

void put16(std::string& out, int v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// A dark-blue-to-gold sky over rolling hills, with the palette built to match.
uint8_t pixel(int x, int y)
{
    double hill = 140 + 18 * std::sin(x / 23.0) + 9 * std::sin(x / 7.0 + 1.3);
    if (y > hill)
        return static_cast<uint8_t>(128 + std::min(126, (y - static_cast<int>(hill)) * 2 + ((x / 8 + y / 8) % 2) * 6));
    double sun = std::hypot(x - 230.0, y - 70.0);
    if (sun < 26)
        return 255;
    return static_cast<uint8_t>(std::min(127, y * 127 / 160));
}

std::string palette()
{
    std::string out;
    for (int i = 0; i < 256; ++i) {
        int r, g, b;
        if (i < 128) { // sky: deep blue to orange
            r = 10 + i * 230 / 127;
            g = 20 + i * 120 / 127;
            b = 120 - i * 80 / 127;
        } else if (i < 255) { // hills: greens
            int k = i - 128;
            r = 20 + k / 4;
            g = 150 - k / 2;
            b = 40 + k / 6;
        } else { // sun
            r = 255;
            g = 230;
            b = 120;
        }
        out += static_cast<char>(r);
        out += static_cast<char>(g);
        out += static_cast<char>(b);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make-sample-gif OUTPUT.gif\n", stderr);
        return 2;
    }
    std::string gif = "GIF89a";
    put16(gif, width);
    put16(gif, height);
    gif += static_cast<char>(0xF7); // global table of 256 entries
    gif += '\0';
    gif += '\0';
    gif += palette();
    gif += ',';
    put16(gif, 0);
    put16(gif, 0);
    put16(gif, width);
    put16(gif, height);
    gif += '\0';
    gif += static_cast<char>(8); // minimum code size

    constexpr int clear = 256;
    constexpr int end = 257;
    BitWriter bits;
    int since_clear = 0;
    bits.put(clear, 9);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // 254 literals after a clear bring the next free code to 511: clear before 512.
            if (since_clear == 254) {
                bits.put(clear, 9);
                since_clear = 0;
            }
            bits.put(pixel(x, y), 9);
            ++since_clear;
        }
    }
    bits.put(end, 9);
    bits.flush();
    for (size_t i = 0; i < bits.bytes.size(); i += 255) {
        size_t n = std::min<size_t>(255, bits.bytes.size() - i);
        gif += static_cast<char>(n);
        gif.append(bits.bytes, i, n);
    }
    gif += '\0';
    gif += ';';

    if (!pelda::platform::write_whole_file(argv[1], gif)) {
        std::fprintf(stderr, "make-sample-gif: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
