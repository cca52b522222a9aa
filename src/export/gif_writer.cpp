#include "export/gif_writer.h"
#include "export/gif_internal.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/lifecycle.h"

#include <algorithm>
#include <cstdio>

namespace pelda::exporter {

namespace {

// Open addressing over a prime number of slots, with the secondary step
// hash_size - i: the string table lookup of compress(1).
constexpr int hash_size = 5003;
constexpr int hash_shift = 4; // pixel << 4 spreads 8-bit pixels over the 12-bit prefixes
constexpr int max_code_width = 12;
constexpr int code_limit = 1 << max_code_width; // 4096: no code may reach it
constexpr int packet_capacity = 254;            // data bytes in a full sub-block
constexpr int max_dimension = 0xFFFF;           // width and height are 16-bit fields

// The interlaced row order of the GIF format: four passes of (start, step).
constexpr int pass_count = 4;
constexpr int pass_start[pass_count] = {0, 4, 2, 1};
constexpr int pass_step[pass_count] = {8, 8, 4, 2};

// The writer's state; every call sets it up anew. The tables are static so
// that writing a picture allocates nothing.
struct GifWriter {
    std::FILE* file = nullptr;

    int initial_bits = 0;
    int code_width = 0;
    int largest_code = 0;
    int clear_code = 0;
    int end_code = 0;
    int next_free_code = 0;
    bool clear_pending = false;

    std::array<int32_t, hash_size> keys{}; // (pixel << 12) + prefix, -1 = empty
    std::array<uint16_t, hash_size> codes{};

    uint32_t accumulator = 0; // code bits not yet emitted, least significant first
    int bit_count = 0;

    std::array<uint8_t, 1 + packet_capacity> packet{}; // length byte, then the data
    int packet_count = 0;

    std::array<uint8_t, max_dimension> row{}; // the pixels of the row being coded
};

GifWriter writer;

int largest_code_for(int width)
{
    return width == max_code_width ? code_limit : (1 << width) - 1;
}

void put_u16(std::FILE* f, int value)
{
    std::fputc(value & 0xFF, f);
    std::fputc((value >> 8) & 0xFF, f);
}

void flush_packet()
{
    if (writer.packet_count == 0)
        return;
    writer.packet[0] = static_cast<uint8_t>(writer.packet_count);
    std::fwrite(writer.packet.data(), 1, static_cast<size_t>(writer.packet_count) + 1, writer.file);
    writer.packet_count = 0;
}

void put_byte(uint32_t byte)
{
    writer.packet[static_cast<size_t>(++writer.packet_count)] = static_cast<uint8_t>(byte);
    if (writer.packet_count == packet_capacity)
        flush_packet();
}

void write_code(int code)
{
    GifWriter& w = writer;
    w.accumulator &= (1u << w.bit_count) - 1;
    w.accumulator |= static_cast<uint32_t>(code) << w.bit_count;
    w.bit_count += w.code_width;
    while (w.bit_count >= 8) {
        put_byte(w.accumulator & 0xFF);
        w.accumulator >>= 8;
        w.bit_count -= 8;
    }
    // The width grows only after the code that made the table outgrow it:
    // decoders widen at the same moment.
    if (w.next_free_code > w.largest_code || w.clear_pending) {
        if (w.clear_pending) {
            w.code_width = w.initial_bits;
            w.clear_pending = false;
        } else {
            ++w.code_width;
        }
        w.largest_code = largest_code_for(w.code_width);
    }
}

void clear_hash()
{
    writer.keys.fill(-1);
}

void start_coding(int initial_bits)
{
    GifWriter& w = writer;
    w.initial_bits = initial_bits;
    w.code_width = initial_bits;
    w.largest_code = largest_code_for(initial_bits);
    w.clear_code = 1 << (initial_bits - 1);
    w.end_code = w.clear_code + 1;
    w.next_free_code = w.clear_code + 2;
    w.clear_pending = false;
    w.accumulator = 0;
    w.bit_count = 0;
    w.packet_count = 0;
}

// The string `prefix` followed by `pixel` is not in the table: `prefix`
// goes out, and the new string takes the slot the search ended at.
[[gnu::noinline]] void emit_string(int prefix, int slot, int32_t key)
{
    GifWriter& w = writer;
    write_code(prefix);
    if (w.next_free_code < code_limit) {
        w.codes[static_cast<size_t>(slot)] = static_cast<uint16_t>(w.next_free_code++);
        w.keys[static_cast<size_t>(slot)] = key;
    } else {
        // A full table starts over: the clear code goes out at the current
        // width, and the codes after it at the initial width again.
        clear_hash();
        w.next_free_code = w.clear_code + 2;
        w.clear_pending = true;
        write_code(w.clear_code);
    }
}

// Extends the current string by each pixel of a row, or emits it. A slot
// whose key is 0 ends a search just as an empty one does (the string of
// two pixels 0 has the key 0); the output depends on that, so it is kept.
void compress_row(const uint8_t* row, int count, int& prefix_io)
{
    const int32_t* keys = writer.keys.data();
    const uint16_t* codes = writer.codes.data();
    int prefix = prefix_io;
    for (int x = 0; x < count; ++x) {
        const int pixel = row[x];
        const int32_t key = (pixel << max_code_width) + prefix;
        int i = (pixel << hash_shift) ^ prefix;
        if (keys[i] == key) {
            prefix = codes[i];
            continue;
        }
        bool found = false;
        if (keys[i] >= 0) {
            const int step = i == 0 ? 1 : hash_size - i;
            do {
                i -= step;
                if (i < 0)
                    i += hash_size;
                found = keys[i] == key;
            } while (!found && keys[i] > 0);
        }
        if (found) {
            prefix = codes[i];
            continue;
        }
        emit_string(prefix, i, key);
        prefix = pixel;
    }
    prefix_io = prefix;
}

// The row after y in the file's order; a pass with no row inside the
// picture is skipped. Returns height when the picture is done.
int next_row(int y, int& pass, bool interlaced, int height)
{
    if (!interlaced)
        return y + 1;
    y += pass_step[pass];
    while (y >= height && pass + 1 < pass_count) {
        ++pass;
        y = pass_start[pass];
    }
    return y < height ? y : height;
}

void compress_pixels(const GifPicture& picture, PixelSource source, int initial_bits)
{
    start_coding(initial_bits);
    const int mask = (1 << picture.bits_per_pixel) - 1;
    bool first = true;
    int prefix = 0;
    int pass = 0;
    uint8_t* row = writer.row.data();
    for (int y = 0; y < picture.height; y = next_row(y, pass, picture.interlaced, picture.height)) {
        source.fill_row(y, picture.width, mask, row);
        int x = 0;
        if (first && picture.width > 0) {
            prefix = row[0];
            first = false;
            x = 1;
            clear_hash();
            write_code(writer.clear_code);
        }
        compress_row(row + x, picture.width - x, prefix);
    }
    if (first) {
        // No pixels: the image data is a clear code and the end code.
        clear_hash();
        write_code(writer.clear_code);
    } else {
        write_code(prefix);
    }
    write_code(writer.end_code);
    while (writer.bit_count > 0) {
        put_byte(writer.accumulator & 0xFF);
        writer.accumulator >>= 8;
        writer.bit_count = std::max(0, writer.bit_count - 8);
    }
    flush_packet();
}

void write_header(const GifPicture& picture, int minimum_code_size)
{
    std::FILE* f = writer.file;
    const int bits = picture.bits_per_pixel;
    std::fwrite("GIF87a", 1, 6, f);
    put_u16(f, picture.width);
    put_u16(f, picture.height);
    std::fputc(0x80 | (bits - 1) << 5 | (bits - 1), f);
    std::fputc(picture.background & 0xFF, f);
    std::fputc(0, f); // pixel aspect ratio: none given
    const size_t entries = size_t{1} << bits;
    for (size_t i = 0; i < entries; ++i) {
        const PaletteEntry colour = i < picture.palette.size() ? picture.palette[i] : PaletteEntry{};
        for (uint8_t value : colour)
            std::fputc((value & 0x3F) * 4, f); // 6-bit DAC value to 8 bits
    }
    std::fputc(0x2C, f);
    put_u16(f, 0);
    put_u16(f, 0);
    put_u16(f, picture.width);
    put_u16(f, picture.height);
    std::fputc(picture.interlaced ? 0x40 : 0, f);
    std::fputc(minimum_code_size, f);
}

// A cut-off picture is of no use to anyone; a device or other special file
// the caller named is left alone.
void remove_partial_file(const std::string& file_name)
{
    if (platform::regular_file_exists(file_name.c_str()))
        std::remove(file_name.c_str());
}

[[noreturn]] void fail(const char* message, const std::string& file_name)
{
    if (writer.file != nullptr) {
        std::fclose(writer.file);
        writer.file = nullptr;
        remove_partial_file(file_name);
    }
    platform::console_print("%s", message);
    platform::end_program(1);
}

} // namespace

namespace {

GifPicture clamped(const GifPicture& requested)
{
    GifPicture picture = requested;
    picture.width = std::clamp(picture.width, 0, max_dimension);
    picture.height = std::clamp(picture.height, 0, max_dimension);
    picture.bits_per_pixel = std::clamp(picture.bits_per_pixel, 1, 8);
    return picture;
}

} // namespace

void write_image_data(std::FILE* file, const GifPicture& requested, PixelSource source)
{
    const GifPicture picture = clamped(requested);
    const int minimum_code_size = std::max(2, picture.bits_per_pixel);
    writer.file = file;
    std::fputc(minimum_code_size, file);
    compress_pixels(picture, source, minimum_code_size + 1);
    std::fputc(0x00, file); // block terminator
    writer.file = nullptr;
}

void write_gif(const std::string& file_name, const GifPicture& requested, PixelSource source)
{
    const GifPicture picture = clamped(requested);
    const int minimum_code_size = std::max(2, picture.bits_per_pixel);

    writer.file = std::fopen(file_name.c_str(), "wb");
    if (writer.file == nullptr)
        fail("error: could not open output file\n", file_name);
    write_header(picture, minimum_code_size);
    compress_pixels(picture, source, minimum_code_size + 1);
    // Single writes are not checked one by one: the stream keeps its error.
    if (std::fflush(writer.file) != 0 || std::ferror(writer.file))
        fail("error writing output file\n", file_name);
    std::fputc(0x00, writer.file); // block terminator
    std::fputc(0x3B, writer.file); // trailer
    const bool closed = std::fclose(writer.file) == 0;
    writer.file = nullptr;
    if (!closed) {
        remove_partial_file(file_name);
        fail("error writing output file\n", file_name);
    }
}

} // namespace pelda::exporter
