#include "export/gif_writer.h"
#include "export/gif_internal.h"

#include "platform/bytes.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/lifecycle.h"
#include "program/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace pelda::exporter {

namespace {

// Open addressing over a prime number of slots, with the secondary step
// hash_size - i: the string table of compress(1). The codes written depend
// on where its strings land (see search), so it is kept even where the
// strings are looked up another way.
constexpr int hash_size = 5003;
constexpr int hash_shift = 4; // pixel << 4 spreads 8-bit pixels over the 12-bit prefixes
constexpr int max_code_width = 12;
constexpr int code_limit = 1 << max_code_width; // 4096: no code may reach it
constexpr int packet_capacity = 254;            // data bytes in a full sub-block
constexpr int packet_slack = 4;                 // room for the last four bytes put into a full packet
constexpr int max_dimension = 0xFFFF;           // width and height are 16-bit fields
// Pictures of up to this many bits a pixel look their strings up in a
// table of each code's extensions by one pixel (4096 x 16 codes, 128 KB);
// deeper ones would need 2 MB for it and search the hash table instead.
constexpr int child_bits = 4;

// The interlaced row order of the GIF format: four passes of (start, step).
constexpr int pass_count = 4;
constexpr int pass_start[pass_count] = {0, 4, 2, 1};
constexpr int pass_step[pass_count] = {8, 8, 4, 2};

// The state of one picture being written, owned by the call, so that two
// pictures can be written at once.
struct GifWriter {
    std::FILE* file = nullptr;  // the stream the picture goes to
    platform::FileHandle owned; // write_gif's own file, removed again on a failure
    std::string file_name;

    int initial_bits = 0;
    int code_width = 0;
    int largest_code = 0;
    int clear_code = 0;
    int end_code = 0;
    int next_free_code = 0;
    bool clear_pending = false;

    // The tables are not cleared when the writer is made: every entry is
    // written before it is read.
    std::array<int32_t, hash_size> keys; // (pixel << 12) + prefix, -1 = empty
    std::array<uint16_t, hash_size> codes;

    // For each string extended by one pixel, at (code << child_bits) + pixel,
    // that string's code << child_bits (4095 << 4 fits in 16 bits), or 0 when
    // it has no code yet (no string has code 0). A code's own entries are
    // cleared when it is assigned.
    std::array<uint16_t, code_limit << child_bits> children;
    bool extensions = false; // strings are looked up in `children`
    bool placing = true;     // new strings still go into the hash table (see add_extension)

    uint64_t accumulator = 0; // code bits not yet emitted, least significant first
    int bit_count = 0;        // below 32 between codes

    // The length byte, then the data; bytes past a full packet wait in the
    // slack for the next one.
    std::array<uint8_t, 1 + packet_capacity + packet_slack> packet{};
    int packet_count = 0;

    std::array<uint8_t, max_dimension> row; // the pixels of the row being coded
};

int largest_code_for(int width)
{
    return width == max_code_width ? code_limit : (1 << width) - 1;
}

void write_packet(GifWriter& w, int count)
{
    w.packet[0] = static_cast<uint8_t>(count);
    std::fwrite(w.packet.data(), 1, static_cast<size_t>(count) + 1, w.file);
}

// Puts the low `count` bytes (1 to 4) of `bytes` into the packet, least
// significant first. A full packet goes out as a sub-block; the bytes past
// it start the next one.
void put_bytes(GifWriter& w, uint32_t bytes, int count)
{
    platform::store_le32(w.packet.data() + 1 + w.packet_count, bytes);
    w.packet_count += count;
    if (w.packet_count >= packet_capacity) {
        write_packet(w, packet_capacity);
        w.packet_count -= packet_capacity;
        std::memcpy(w.packet.data() + 1, w.packet.data() + 1 + packet_capacity, static_cast<size_t>(w.packet_count));
    }
}

void write_code(GifWriter& w, int code)
{
    w.accumulator |= static_cast<uint64_t>(code) << w.bit_count;
    w.bit_count += w.code_width;
    if (w.bit_count >= 32) {
        put_bytes(w, static_cast<uint32_t>(w.accumulator), 4);
        w.accumulator >>= 32;
        w.bit_count -= 32;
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

// The bits left over after the end code, the last byte padded with zero
// bits, and the last sub-block (none when it would be empty).
void finish_data(GifWriter& w)
{
    if (w.bit_count > 0)
        put_bytes(w, static_cast<uint32_t>(w.accumulator), (w.bit_count + 7) / 8);
    if (w.packet_count > 0)
        write_packet(w, w.packet_count);
    w.packet_count = 0;
    w.accumulator = 0;
    w.bit_count = 0;
}

// Empties the string table: the hash slots, and the extensions of the
// single pixels (those of the other codes are cleared as they are assigned).
void clear_table(GifWriter& w)
{
    w.keys.fill(-1);
    if (w.extensions)
        std::fill_n(w.children.data(), static_cast<size_t>(w.clear_code) << child_bits, uint16_t{0});
    w.placing = true;
}

void start_coding(GifWriter& w, int initial_bits)
{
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

// Where the search for `key` ends in the hash table: its slot when the
// table holds it, otherwise the slot a new string takes. A slot whose key
// is 0 ends a search as an empty one does, except where the search starts;
// the string of two pixels 0 has the key 0, so a string that lands on its
// slot takes it over and it must be added again. The codes written depend
// on that, so it is kept.
int search(const int32_t* keys, int32_t key, int pixel, int prefix)
{
    int i = (pixel << hash_shift) ^ prefix;
    if (keys[i] == key || keys[i] < 0)
        return i;
    const int step = i == 0 ? 1 : hash_size - i;
    do {
        i -= step;
        if (i < 0)
            i += hash_size;
    } while (keys[i] != key && keys[i] > 0);
    return i;
}

// The string `prefix` followed by one more pixel is not in the table:
// `prefix` goes out and the new string gets the next free code, which is
// returned; 0 when the table was full and starts over.
[[gnu::noinline]] int emit_string(GifWriter& w, int prefix)
{
    write_code(w, prefix);
    if (w.next_free_code < code_limit)
        return w.next_free_code++;
    // A full table starts over: the clear code goes out at the current
    // width, and the codes after it at the initial width again.
    clear_table(w);
    w.next_free_code = w.clear_code + 2;
    w.clear_pending = true;
    write_code(w, w.clear_code);
    return 0;
}

// Extends the current string by each pixel of a row, or emits it, looking
// strings up in the hash table. A new string takes the slot its search
// ended at.
void compress_row_hashed(GifWriter& w, const uint8_t* row, int count, int& prefix_io)
{
    int32_t* keys = w.keys.data();
    uint16_t* codes = w.codes.data();
    int prefix = prefix_io;
    for (int x = 0; x < count; ++x) {
        const int pixel = row[x];
        const int32_t key = (pixel << max_code_width) + prefix;
        const int i = search(keys, key, pixel, prefix);
        if (keys[i] == key) {
            prefix = codes[i];
            continue;
        }
        const int code = emit_string(w, prefix);
        if (code != 0) {
            keys[i] = key;
            codes[i] = static_cast<uint16_t>(code);
        }
        prefix = pixel;
    }
    prefix_io = prefix;
}

// A string the extension table does not hold. The extension table must
// lose the string of two pixels 0 whenever the hash table would, so new
// strings are placed in the hash table as they would be without the
// extension table, until that string lands in slot 0: a search starts
// there or never comes there (it steps through the multiples of its first
// slot, modulo a prime), so a string in slot 0 is never taken over, and
// until the table starts over nothing else depends on the hash table.
[[gnu::noinline]] void add_extension(GifWriter& w, unsigned prefix, unsigned pixel)
{
    const auto key = static_cast<int32_t>(pixel << max_code_width | prefix);
    const int slot = w.placing ? search(w.keys.data(), key, static_cast<int>(pixel), static_cast<int>(prefix)) : -1;
    const int code = emit_string(w, static_cast<int>(prefix));
    if (code == 0)
        return;
    uint16_t* children = w.children.data();
    if (slot >= 0) {
        int32_t& slot_key = w.keys[static_cast<size_t>(slot)];
        if (slot_key == 0)
            children[0] = 0; // the string of two pixels 0 is taken over
        slot_key = key;
        w.placing = slot != 0 || key != 0;
    }
    const auto first_child = static_cast<unsigned>(code) << child_bits;
    children[prefix << child_bits | pixel] = static_cast<uint16_t>(first_child);
    std::fill_n(children + first_child, size_t{1} << child_bits, uint16_t{0});
}

// The same for pixels of at most child_bits bits: a string found costs one
// load, where a hash search costs dependent loads and a probe whose end
// the processor cannot foresee. The table holds each extension's code
// already shifted to where its own extensions start, which takes a shift
// off the chain of loads that runs through the pixels.
void compress_row_extended(GifWriter& w, const uint8_t* row, int count, int& prefix_io)
{
    const uint16_t* children = w.children.data();
    unsigned first_child = static_cast<unsigned>(prefix_io) << child_bits;
    for (int x = 0; x < count; ++x) {
        const unsigned pixel = row[x];
        const unsigned found = children[first_child | pixel];
        if (found != 0) {
            first_child = found;
            continue;
        }
        add_extension(w, first_child >> child_bits, pixel);
        first_child = pixel << child_bits;
    }
    prefix_io = static_cast<int>(first_child >> child_bits);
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

void compress_pixels(GifWriter& w, const GifPicture& picture, PixelSource source, int initial_bits)
{
    start_coding(w, initial_bits);
    const int mask = (1 << picture.bits_per_pixel) - 1;
    bool first = true;
    int prefix = 0;
    int pass = 0;
    uint8_t* row = w.row.data();
    w.extensions = picture.bits_per_pixel <= child_bits;
    const auto compress_row = w.extensions ? compress_row_extended : compress_row_hashed;
    for (int y = 0; y < picture.height; y = next_row(y, pass, picture.interlaced, picture.height)) {
        source.fill_row(y, picture.width, mask, row);
        int x = 0;
        if (first && picture.width > 0) {
            prefix = row[0];
            first = false;
            x = 1;
            clear_table(w);
            write_code(w, w.clear_code);
        }
        compress_row(w, row + x, picture.width - x, prefix);
    }
    if (first) {
        // No pixels: the image data is a clear code and the end code.
        clear_table(w);
        write_code(w, w.clear_code);
    } else {
        write_code(w, prefix);
    }
    write_code(w, w.end_code);
    finish_data(w);
}

// The signature, the logical screen with its colour table and the image
// descriptor, up to the minimum code size.
std::string header_bytes(const GifPicture& picture, int minimum_code_size)
{
    const int bits = picture.bits_per_pixel;
    std::string out = "GIF87a";
    platform::append_le16(out, static_cast<uint32_t>(picture.width));
    platform::append_le16(out, static_cast<uint32_t>(picture.height));
    out += static_cast<char>(0x80 | (bits - 1) << 5 | (bits - 1));
    out += static_cast<char>(picture.background & 0xFF);
    out += '\0'; // pixel aspect ratio: none given
    const size_t entries = size_t{1} << bits;
    for (size_t i = 0; i < entries; ++i) {
        const PaletteEntry colour = i < picture.palette.size() ? picture.palette[i] : PaletteEntry{};
        for (uint8_t value : colour)
            out += static_cast<char>((value & 0x3F) * 4); // 6-bit DAC value to 8 bits
    }
    out += '\x2C';
    platform::append_le16(out, 0);
    platform::append_le16(out, 0);
    platform::append_le16(out, static_cast<uint32_t>(picture.width));
    platform::append_le16(out, static_cast<uint32_t>(picture.height));
    out += static_cast<char>(picture.interlaced ? 0x40 : 0);
    out += static_cast<char>(minimum_code_size);
    return out;
}

// A cut-off picture is of no use to anyone; a device or other special file
// the caller named is left alone.
void remove_partial_file(const std::string& file_name)
{
    if (platform::regular_file_exists(file_name.c_str()))
        std::remove(file_name.c_str());
}

[[noreturn]] void fail(GifWriter& w, const char* message)
{
    if (w.owned) {
        w.owned.reset();
        remove_partial_file(w.file_name);
    }
    platform::console_print("%s", message);
    platform::end_program(1);
}

// The writer is too large for the stack (a row of up to 65535 pixels and
// the string table). Its tables are filled before use, so they are left
// uninitialised (plain new: the web build's library lacks
// make_unique_for_overwrite).
std::unique_ptr<GifWriter> new_writer(const std::string& file_name)
{
    std::unique_ptr<GifWriter> w;
    try {
        w.reset(new GifWriter);
        w->file_name = file_name;
    } catch (const std::bad_alloc&) {
        platform::fail(platform::Chyba::OutOfMemory);
    }
    return w;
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
    std::unique_ptr<GifWriter> writer = new_writer({});
    writer->file = file;
    std::fputc(minimum_code_size, file);
    compress_pixels(*writer, picture, source, minimum_code_size + 1);
    std::fputc(0x00, file); // block terminator
}

void write_gif(const std::string& file_name, const GifPicture& requested, PixelSource source)
{
    const GifPicture picture = clamped(requested);
    const int minimum_code_size = std::max(2, picture.bits_per_pixel);

    std::unique_ptr<GifWriter> writer = new_writer(file_name);
    GifWriter& w = *writer;
    w.owned = platform::open_file(file_name, "wb");
    w.file = w.owned.get();
    if (!w.owned)
        fail(w, "error: could not open output file\n");
    platform::write_all(w.file, header_bytes(picture, minimum_code_size));
    compress_pixels(w, picture, source, minimum_code_size + 1);
    // Single writes are not checked one by one: the stream keeps its error.
    if (std::fflush(w.file) != 0 || std::ferror(w.file))
        fail(w, "error writing output file\n");
    constexpr char block_terminator_and_trailer[] = {0x00, 0x3B};
    std::fwrite(block_terminator_and_trailer, 1, sizeof block_terminator_and_trailer, w.file);
    if (!platform::close_file(w.owned)) {
        remove_partial_file(file_name);
        fail(w, "error writing output file\n");
    }
}

} // namespace pelda::exporter
