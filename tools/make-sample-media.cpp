// make-sample-media: draws the sample issue's other media and writes them
// into a directory: an indexed PNG (noc.png, a night over a lake, 320x200),
// a true-colour JPEG (vychod.jpg, a sunrise over the sea, 640x480) and an
// FLI animation (micek.fli, a bouncing ball, 320x200, 32 images).
//
// Each writer is the plainest the format allows: the PNG has one IDAT chunk
// of unfiltered rows, the FLI sends every image as byte runs.

#include "platform/bytes.h"
#include "platform/files.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <zlib.h>

namespace {

constexpr double pi = 3.14159265358979323846;

using pelda::platform::append_be32;
using pelda::platform::append_le16;
using pelda::platform::append_le32;
using pelda::platform::write_whole_file;

uint8_t clamp_byte(double v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// ---- PNG: a night over a lake, indexed colour --------------------------------

constexpr int night_width = 320, night_height = 200;
constexpr int horizon = 120;

// Entries 0..63 the sky from black to deep violet, 64..127 the water,
// 128..191 the moon's glow, 255 the stars and the moon.
std::string night_palette()
{
    std::string p;
    for (int i = 0; i < 256; ++i) {
        double r = 0, g = 0, b = 0;
        if (i < 64) {
            r = i * 1.2, g = i * 0.5, b = 20 + i * 2.2;
        } else if (i < 128) {
            const int k = i - 64;
            r = k * 0.4, g = 10 + k * 0.9, b = 40 + k * 1.6;
        } else if (i < 192) {
            const int k = i - 128;
            r = 60 + k * 2.5, g = 60 + k * 2.4, b = 120 + k * 1.5;
        } else {
            r = g = b = 255;
            b = i == 255 ? 230 : 255;
        }
        p += static_cast<char>(clamp_byte(r));
        p += static_cast<char>(clamp_byte(g));
        p += static_cast<char>(clamp_byte(b));
    }
    p[0] = p[1] = p[2] = 0;
    return p;
}

// Stars scattered by a hash of the position, so that they fall in no pattern.
bool star_at(int x, int y)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (h ^ (h >> 16)) % 180 == 0;
}

uint8_t night_pixel(int x, int y)
{
    const double moon = std::hypot(x - 230.0, y - 45.0);
    if (y < horizon) {
        if (moon < 16)
            return 255;
        if (moon < 40)
            return static_cast<uint8_t>(128 + (40 - moon) * 63 / 24);
        if (star_at(x, y))
            return 255;
        return static_cast<uint8_t>(1 + y * 62 / horizon);
    }
    // The moon's path on the water, broken by ripples.
    const int depth = y - horizon;
    const double ripple = std::sin(x / 5.0 + depth * 1.7) * (4 + depth / 6.0);
    if (std::abs(x - 230 + ripple) < 6 + depth / 5.0 && (depth / 3) % 2 == 0)
        return static_cast<uint8_t>(150 + depth / 3);
    return static_cast<uint8_t>(64 + std::max(0, 63 - depth * 63 / 80));
}

void put_png_chunk(std::string& out, const char* type, const std::string& data)
{
    append_be32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    append_be32(out, static_cast<uint32_t>(crc));
}

bool write_png(const std::string& name)
{
    std::string rows;
    for (int y = 0; y < night_height; ++y) {
        rows += '\0'; // filter type None
        for (int x = 0; x < night_width; ++x)
            rows += static_cast<char>(night_pixel(x, y));
    }
    std::string packed(compressBound(static_cast<uLong>(rows.size())), '\0');
    uLongf packed_size = static_cast<uLongf>(packed.size());
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
                  static_cast<uLong>(rows.size()), 9) != Z_OK)
        return false;
    packed.resize(packed_size);

    std::string header;
    append_be32(header, night_width);
    append_be32(header, night_height);
    header += std::string{8, 3, 0, 0, 0}; // 8 bits, indexed colour, deflate, filters, no interlace
    std::string png = "\x89PNG\r\n\x1A\n";
    put_png_chunk(png, "IHDR", header);
    put_png_chunk(png, "PLTE", night_palette());
    put_png_chunk(png, "IDAT", packed);
    put_png_chunk(png, "IEND", "");
    return write_whole_file(name, png);
}

// ---- JPEG: a sunrise over the sea, true colour ------------------------------

constexpr int sunrise_width = 640, sunrise_height = 480;
constexpr int sea_level = 300;

void sunrise_pixel(int x, int y, uint8_t* rgb)
{
    const double sun = std::hypot(x - 400.0, y - 270.0);
    double r, g, b;
    if (y < sea_level) {
        const double t = static_cast<double>(y) / sea_level;
        r = 40 + 215 * t, g = 60 + 110 * t * t, b = 150 - 90 * t;
        if (sun < 45) {
            r = 255, g = 235, b = 170;
        } else if (sun < 140) {
            const double glow = (140 - sun) / 95;
            r += (255 - r) * glow, g += (200 - g) * glow * 0.8, b += (120 - b) * glow * 0.5;
        }
    } else {
        const double t = static_cast<double>(y - sea_level) / (sunrise_height - sea_level);
        r = 30 + 40 * (1 - t), g = 70 + 30 * (1 - t), b = 110 + 40 * t;
        const double wave = std::sin(x / 9.0 + y * 0.9) * std::sin(y / 3.0);
        if (std::abs(x - 400 + wave * 25) < 20 + (y - sea_level) / 3.0)
            r += 150 * (1 - t), g += 110 * (1 - t), b += 40 * (1 - t);
        r += wave * 12, g += wave * 12, b += wave * 14;
    }
    rgb[0] = clamp_byte(r);
    rgb[1] = clamp_byte(g);
    rgb[2] = clamp_byte(b);
}

bool write_jpeg(const std::string& name)
{
    pelda::platform::FileHandle file = pelda::platform::open_file(name, "wb");
    if (!file)
        return false;
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    compressor.err = jpeg_std_error(&errors); // errors end the tool, as libjpeg's default does
    jpeg_create_compress(&compressor);
    jpeg_stdio_dest(&compressor, file.get());
    compressor.image_width = sunrise_width;
    compressor.image_height = sunrise_height;
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, 85, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    std::vector<uint8_t> row(sunrise_width * 3);
    while (compressor.next_scanline < compressor.image_height) {
        for (int x = 0; x < sunrise_width; ++x)
            sunrise_pixel(x, static_cast<int>(compressor.next_scanline), row.data() + x * 3);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&compressor, rows, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    return pelda::platform::close_file(file);
}

// ---- FLI: a bouncing ball ---------------------------------------------------

constexpr int ball_width = 320, ball_height = 200;
constexpr int ball_images = 32;
constexpr int ball_speed = 5; // frames of the 70 Hz clock between images
constexpr int fli_header_size = 128;
constexpr int chunk_colour_64 = 11, chunk_byte_run = 15;
constexpr int frame_magic = 0xF1FA, fli_magic = 0xAF11;
constexpr int ball_radius = 22;

// Entries 1..50 the background's bands, 64..127 the ball shaded from its
// rim to its highlight, 128 the ball's shadow; 6-bit components.
std::string ball_palette()
{
    std::string p;
    for (int i = 0; i < 256; ++i) {
        int r = 0, g = 0, b = 0;
        if (i >= 1 && i <= 50) {
            r = 8 + i / 4, g = 12 + i / 3, b = 20 + i / 2;
        } else if (i >= 64 && i < 128) {
            const int k = i - 64;
            r = 30 + k / 2, g = 5 + k / 3, b = 5 + k / 4;
        } else if (i == 128) {
            r = 4, g = 6, b = 10;
        }
        p += static_cast<char>(r);
        p += static_cast<char>(g);
        p += static_cast<char>(b);
    }
    return p;
}

uint8_t ball_pixel(int x, int y, double cx, double cy)
{
    const double d = std::hypot(x - cx, y - cy);
    if (d < ball_radius) {
        const double light = 1 - std::hypot(x - cx + 8, y - cy + 8) / (ball_radius * 1.6);
        return static_cast<uint8_t>(64 + std::clamp(light, 0.0, 1.0) * 63);
    }
    // The shadow on the floor under the ball.
    if (y > 178 && y < 186 && std::abs(x - cx) < ball_radius * (0.6 + (cy - 40) / 280))
        return 128;
    return static_cast<uint8_t>(1 + y / 4);
}

// One line of BRUN packets: runs of one colour, at most 127 pixels each.
void encode_line(std::string& out, const uint8_t* line)
{
    std::string packets;
    int count = 0;
    for (int x = 0; x < ball_width;) {
        int run = 1;
        while (x + run < ball_width && run < 127 && line[x + run] == line[x])
            ++run;
        packets += static_cast<char>(run);
        packets += static_cast<char>(line[x]);
        ++count;
        x += run;
    }
    out += static_cast<char>(std::min(count, 255));
    out += packets;
}

std::string fli_chunk(uint16_t type, const std::string& data)
{
    std::string out;
    append_le32(out, static_cast<uint32_t>(6 + data.size()));
    append_le16(out, type);
    return out + data;
}

std::string ball_frame(int image)
{
    // One bounce a loop: the ball crosses and comes back in 32 images.
    const double phase = 2 * pi * image / ball_images;
    const double cx = 160 + 110 * std::sin(phase);
    const double cy = 180 - ball_radius - 120 * std::abs(std::sin(phase));
    std::vector<uint8_t> line(ball_width);
    std::string runs;
    for (int y = 0; y < ball_height; ++y) {
        for (int x = 0; x < ball_width; ++x)
            line[static_cast<size_t>(x)] = ball_pixel(x, y, cx, cy);
        encode_line(runs, line.data());
    }
    std::string chunks;
    uint16_t chunk_count = 1;
    if (image == 0) {
        std::string colours;
        append_le16(colours, 1);             // one packet:
        colours += std::string(2, '\0');  // skip none, 256 entries
        chunks += fli_chunk(chunk_colour_64, colours + ball_palette());
        ++chunk_count;
    }
    chunks += fli_chunk(chunk_byte_run, runs);
    std::string frame;
    append_le32(frame, static_cast<uint32_t>(16 + chunks.size()));
    append_le16(frame, frame_magic);
    append_le16(frame, chunk_count);
    frame += std::string(8, '\0');
    return frame + chunks;
}

bool write_fli(const std::string& name)
{
    std::string body;
    for (int image = 0; image < ball_images; ++image)
        body += ball_frame(image);
    std::string header;
    append_le32(header, static_cast<uint32_t>(fli_header_size + body.size()));
    append_le16(header, fli_magic);
    append_le16(header, ball_images);
    append_le16(header, ball_width);
    append_le16(header, ball_height);
    append_le16(header, 8); // bits a pixel
    append_le16(header, 0); // flags
    append_le16(header, ball_speed);
    header.resize(fli_header_size, '\0');
    return write_whole_file(name, header + body);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample-media DIRECTORY\n"
                             "writes noc.png, vychod.jpg and micek.fli into DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    const struct {
        const char* name;
        bool (*write)(const std::string&);
    } media[] = {{"noc.png", write_png}, {"vychod.jpg", write_jpeg}, {"micek.fli", write_fli}};
    for (const auto& medium : media) {
        const std::string path = directory + "/" + medium.name;
        if (!medium.write(path)) {
            std::fprintf(stderr, "make-sample-media: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
