// Uuencoded input: each line starts with a length character and carries up
// to 45 bytes in groups of four characters of six bits each. The decoder
// takes full lines whenever it finds them, a shorter line only where the
// data may end, and searches past anything it does not understand (mail
// headers, signatures, split markers).

#include "viewers/byte_source_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace pelda::viewers::bytes {

namespace {

constexpr size_t full_line_characters = 60;
constexpr size_t least_full_line_characters = 54; // trailing spaces may have been stripped

enum class LineKind { EndOfInput, Full, Empty, Short, EndWord, Other };

struct Line {
    LineKind kind = LineKind::Other;
    std::array<uint8_t, full_line_bytes> bytes{};
    size_t count = 0;
};

uint8_t six_bits(uint8_t c)
{
    return static_cast<uint8_t>((c - 32) & 63);
}

bool valid_character(uint8_t c)
{
    return c >= 32 && c <= 96;
}

// Decodes `count` bytes from data characters; missing characters count as spaces.
void decode_groups(const uint8_t* chars, size_t present, size_t count, uint8_t* out)
{
    auto value = [&](size_t i) { return i < present ? six_bits(chars[i]) : uint8_t{0}; };
    for (size_t i = 0; i < count; ++i) {
        size_t g = (i / 3) * 4;
        switch (i % 3) {
        case 0: out[i] = static_cast<uint8_t>(value(g) << 2 | value(g + 1) >> 4); break;
        case 1: out[i] = static_cast<uint8_t>(value(g + 1) << 4 | value(g + 2) >> 2); break;
        default: out[i] = static_cast<uint8_t>(value(g + 2) << 6 | value(g + 3)); break;
        }
    }
}

bool all_valid(const uint8_t* chars, size_t count)
{
    return std::all_of(chars, chars + count, valid_character);
}

bool is_end_word(const uint8_t* text, size_t length)
{
    if (length < 3 || std::memcmp(text, "end", 3) != 0)
        return false;
    return std::all_of(text + 3, text + length, [](uint8_t c) { return std::isspace(c) != 0; });
}

Line classify(const uint8_t* text, size_t length)
{
    Line line;
    if (length > 0 && text[length - 1] == '\n')
        --length;
    if (is_end_word(text, length)) {
        line.kind = LineKind::EndWord;
        return line;
    }
    if (length == 0)
        return line;
    const uint8_t lead = text[0];
    const uint8_t* chars = text + 1;
    const size_t present = length - 1;
    if (lead == 'M') {
        size_t checked = std::min(present, full_line_characters);
        if (checked >= least_full_line_characters && all_valid(chars, checked)) {
            line.kind = LineKind::Full;
            line.count = full_line_bytes;
            decode_groups(chars, checked, full_line_bytes, line.bytes.data());
        }
        return line;
    }
    if ((lead == ' ' || lead == '`') && present <= 1) {
        line.kind = LineKind::Empty;
        return line;
    }
    if (lead >= '!' && lead <= 'L') {
        size_t n = six_bits(lead);
        size_t characters = (4 * n + 2) / 3;
        if (present >= characters && all_valid(chars, characters)) {
            line.kind = LineKind::Short;
            line.count = n;
            decode_groups(chars, characters, n, line.bytes.data());
        }
    }
    return line;
}

Line next_line(ByteSlot& slot)
{
    uint8_t text[line_capacity];
    size_t length = read_line(slot.file, text);
    if (length == 0) {
        Line end;
        end.kind = LineKind::EndOfInput;
        return end;
    }
    return classify(text, length);
}

void deliver(ByteSlot& slot, const Line& line)
{
    std::memcpy(slot.line.data(), line.bytes.data(), line.count);
    slot.line_read = 0;
    slot.line_end = line.count;
}

// After an empty line the next one decides. `pending` is a shorter line
// waiting for the end of the data. True when bytes were delivered.
bool after_empty_line(ByteSlot& slot, const Line* pending)
{
    Line line = next_line(slot);
    if (line.kind == LineKind::Full) {
        deliver(slot, line);
        return true;
    }
    if (line.kind == LineKind::EndOfInput || line.kind == LineKind::EndWord) {
        slot.line_state = LineState::Ended;
        if (pending == nullptr)
            return false;
        deliver(slot, *pending);
        return true;
    }
    slot.line_state = LineState::Searching;
    return false;
}

// A shorter line is kept only when the data ends after it.
bool after_short_line(ByteSlot& slot, const Line& pending)
{
    Line line = next_line(slot);
    switch (line.kind) {
    case LineKind::EndOfInput:
        slot.line_state = LineState::Ended;
        deliver(slot, pending);
        return true;
    case LineKind::Full: deliver(slot, line); return true;
    case LineKind::Empty: return after_empty_line(slot, &pending);
    default: slot.line_state = LineState::Searching; return false;
    }
}

// Decodes lines until one delivers bytes; false when the data has ended.
bool decode_next_line(ByteSlot& slot)
{
    while (slot.line_state != LineState::Ended) {
        Line line = next_line(slot);
        if (line.kind == LineKind::EndOfInput) {
            slot.line_state = LineState::Ended;
            return false;
        }
        if (slot.line_state == LineState::Searching) {
            if (line.kind == LineKind::Full) {
                slot.line_state = LineState::InData;
                deliver(slot, line);
                return true;
            }
            continue;
        }
        bool delivered = false;
        switch (line.kind) {
        case LineKind::Full: deliver(slot, line); return true;
        case LineKind::Empty: delivered = after_empty_line(slot, nullptr); break;
        case LineKind::Short: delivered = after_short_line(slot, line); break;
        default: slot.line_state = LineState::Searching; break;
        }
        if (delivered)
            return true;
    }
    return false;
}

} // namespace

size_t read_line(std::FILE* file, uint8_t* into)
{
    size_t n = 0;
    while (n < line_capacity - 1) {
        int c = std::getc(file);
        if (c == EOF)
            break;
        into[n++] = static_cast<uint8_t>(c);
        if (c == '\n')
            break;
    }
    return n;
}

size_t read_uudecoded(ByteSlot& slot, uint8_t* into, size_t count)
{
    size_t done = 0;
    while (done < count) {
        if (slot.line_read == slot.line_end && !decode_next_line(slot))
            break;
        size_t n = std::min(count - done, slot.line_end - slot.line_read);
        std::memcpy(into + done, slot.line.data() + slot.line_read, n);
        slot.line_read += n;
        done += n;
    }
    return done;
}

bool is_begin_line(const uint8_t* line, size_t length)
{
    constexpr size_t prefix = 6; // "begin "
    if (length < prefix + 3 || std::memcmp(line, "begin ", prefix) != 0)
        return false;
    for (size_t i = prefix; i < prefix + 3; ++i)
        if (!std::isdigit(line[i]))
            return false;
    // Mode (octal), the separating spaces and a name must all be there.
    char text[line_capacity] = {};
    std::memcpy(text, line, std::min(length, line_capacity - 1));
    unsigned mode = 0;
    char spaces[line_capacity], name[line_capacity];
    return std::sscanf(text, "begin %o%127[ ]%127s", &mode, spaces, name) == 3;
}

} // namespace pelda::viewers::bytes
