// File names for the pages and files of an issue folder.

#include "site/site.h"

#include <cstdint>
#include <string_view>

namespace pelda::site {

namespace {

// The longest stem file_stem builds; bytes past it are dropped before the trailing dots and
// underscores are trimmed, so a cut stem can come out shorter than this.
constexpr size_t stem_length_max = 64;

// The Czech and Slovak letters of the Kamenicky code page (0x80..0xAB)
// without their accents, in lower case.
constexpr std::string_view plain_letters = "cuedadtceelillaaezzooouuyouslyrtaiounnuosrrr";
constexpr uint8_t first_letter = 0x80;
constexpr uint8_t last_letter = 0xAB;
// The table must hold one letter for each byte of the range, 0x80 to 0xAB inclusive, which is 44
// bytes.
static_assert(plain_letters.size() == last_letter - first_letter + 1);

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += ascii_lower(c);
    return out;
}

// Bytes of the table range come from the table; any other byte is lowered if it is an ASCII
// capital and kept only as a letter, digit, '-', '_' or '.', so a space, '/' or any other high
// byte becomes '_'.
char plain_character(uint8_t byte)
{
    if (byte >= first_letter && byte <= last_letter)
        return plain_letters[byte - first_letter];
    if (byte == 0xE1) // sharp s
        return 's';
    const char c = ascii_lower(static_cast<char>(byte));
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')
        return c;
    return '_';
}

} // namespace

std::string file_stem(const std::string& kamenicky, const std::string& fallback)
{
    std::string stem;
    for (char c : kamenicky) {
        if (stem.size() == stem_length_max)
            break;
        const char plain = plain_character(static_cast<uint8_t>(c));
        // A leading dot is dropped rather than replaced, so ".abc" gives "abc"; dots later in the
        // name are kept.
        if (plain == '.' && stem.empty())
            continue;
        stem += plain;
    }
    // Trimming is why "Hra 1." gives "hra_1": the space became '_' and the final '.' is removed; a
    // name made only of such characters falls back.
    while (!stem.empty() && (stem.back() == '.' || stem.back() == '_'))
        stem.pop_back();
    return stem.empty() ? fallback : stem;
}

bool NamePlan::free(const std::string& name) const
{
    // Used names are compared in lower case, so "Index.html" is taken once "index.html" is; with
    // an Ownership, a name whose file is someone else's is never free.
    return !used_.contains(lower(name)) && (ownership_ == nullptr || ownership_->may_write(name));
}

void NamePlan::reserve(const std::string& name)
{
    used_.insert(lower(name));
}

std::string NamePlan::claim(const std::string& stem, const std::string& extension)
{
    std::string name = stem + extension;
    // Suffixes start at 2: with "pelda.css" taken, "pelda-2.css", then "pelda-3.css" are tried
    // until one is free.
    for (int n = 2; !free(name); ++n)
        name = stem + "-" + std::to_string(n) + extension;
    // Reserving the result makes every later claim in this plan skip it.
    reserve(name);
    return name;
}

} // namespace pelda::site
