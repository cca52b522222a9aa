#pragma once
// The Kamenicky code page: every text, screen and message of the program is
// in it. These helpers carry it to and from Unicode at the program's edges.

#include <cstdint>
#include <string>
#include <string_view>

namespace pelda::platform {

// The Unicode code point shown for a Kamenicky byte (0x00 shows as a blank).
char32_t kamenicky_to_unicode(uint8_t byte);

// The Kamenicky byte for a code point, or -1 when the code page lacks it.
// A blank maps to 0x20, never to 0x00.
int unicode_to_kamenicky(char32_t code_point);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t code_point);

// Kamenicky bytes as UTF-8; line feed and carriage return stay as they are.
std::string kamenicky_to_utf8(std::string_view bytes);

} // namespace pelda::platform
