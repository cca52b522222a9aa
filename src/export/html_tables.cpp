// The converter's tables: the text palette of the picture rows, the page
// colours of the colour codes, and the Kamenicky to ISO-8859-2 character map.

#include "export/html.h"

namespace pelda::exporter {

const std::array<PaletteEntry, text_colour_count> text_palette = {{
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
}};

namespace {

// Colour 8 is 808080 on the pages, not the screen's 545454: the pages have
// always had it so.
constexpr const char* page_colours[text_colour_count] = {
    "000000", "0000A8", "00A800", "00A8A8", "A80000", "A800A8", "A85400", "A8A8A8",
    "808080", "5454FF", "54FF54", "54FFFF", "FF5454", "FF54FF", "FFFF54", "FFFFFF",
};

struct CharacterPair {
    uint8_t kamenicky;
    uint8_t page;
};

// Letters to their ISO-8859-2 forms (a few have none and take the nearest),
// symbols, and the box-drawing, shade and block characters to ASCII shapes.
constexpr CharacterPair character_pairs[] = {
    // small letters
    {0x88, 0xEC}, {0xA8, 0xB9}, {0x87, 0xE8}, {0xA9, 0xF8}, {0x91, 0xBE}, {0x98, 0xFD}, {0xA0, 0xE1},
    {0xA1, 0xED}, {0x82, 0xE9}, {0xA3, 0xFA}, {0x96, 0xF9}, {0x9F, 0xBB}, {0xA4, 0xF2}, {0x83, 0xEF},
    {0xA2, 0xF3}, {0x8C, 0xE5}, {0x8D, 0xE5}, {0x81, 0xFC}, {0x84, 0xE4}, {0x94, 0xF6}, {0x93, 0xF4},
    {0xAA, 0xE0},
    // capital letters
    {0x89, 0xCC}, {0x9B, 0xA9}, {0x80, 0xC8}, {0x9E, 0xD8}, {0x92, 0xAE}, {0x9D, 0xDD}, {0x8F, 0xC1},
    {0x8B, 0xCD}, {0x90, 0xC9}, {0x97, 0xDA}, {0xA6, 0xDA}, {0x86, 0xAB}, {0xA5, 0xD2}, {0x85, 0xCF},
    {0x95, 0xD3}, {0x9C, 0xC5}, {0x8A, 0xC5}, {0x9A, 0xDC}, {0x8E, 0xC4}, {0x99, 0xD6}, {0xA7, 0xD4},
    {0xAB, 0x52},
    // symbols
    {0xE0, 0x61}, {0xE1, 0xDF}, {0xE2, 0x63}, {0xAD, 0xA7}, {0xF8, 0xB0}, {0xF6, 0xF7},
    // shades and blocks
    {0xB0, 0x3A}, {0xB1, 0x49}, {0xB2, 0x4F}, {0xDB, 0x38}, {0xDC, 0x36}, {0xDD, 0x6C}, {0xDE, 0x64},
    {0xDF, 0x39}, {0xFE, 0x23}, {0xF9, 0x2B}, {0xFA, 0x2D}, {0xF0, 0x3D},
};

// Box drawing (0xB3..0xDA): vertical lines to '|', horizontal to '-', every
// corner, tee and cross to '+'.
constexpr uint8_t box_first = 0xB3;
constexpr uint8_t box_last = 0xDA;

constexpr uint8_t box_character(uint8_t c)
{
    switch (c) {
    case 0xB3:
    case 0xBA: return '|';
    case 0xC4:
    case 0xCD: return '-';
    default: return '+';
    }
}

constexpr std::array<uint8_t, 256> make_character_map()
{
    std::array<uint8_t, 256> map{};
    for (int c = 0; c < 256; ++c)
        map[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
    for (int c = box_first; c <= box_last; ++c)
        map[static_cast<size_t>(c)] = box_character(static_cast<uint8_t>(c));
    for (CharacterPair p : character_pairs)
        map[p.kamenicky] = p.page;
    return map;
}

constexpr std::array<uint8_t, 256> character_map = make_character_map();

} // namespace

const char* html_colour(int code)
{
    return page_colours[code & (text_colour_count - 1)];
}

uint8_t html_character(uint8_t kamenicky)
{
    return character_map[kamenicky];
}

} // namespace pelda::exporter
