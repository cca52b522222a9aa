#pragma once
// The console: where the DOS program printed its start-up report and its
// messages. Text handed in is Kamenicky; on a UTF-8 locale it is translated,
// otherwise the bytes go out unchanged.

#include <cstdio>
#include <string>
#include <string_view>

namespace pelda::platform {

struct ConsoleState {
    int utf8 = -1;                 // -1 until decided from the locale, then 0 or 1
    std::FILE* out = nullptr;      // nullptr: standard output
    std::string* capture = nullptr; // tests: collect the raw bytes here instead
};

void console_reset();

// Forces the translation on or off (tests); otherwise the locale decides.
void console_use_utf8(bool on);
bool console_utf8();

// Sends console output into a string (tests); nullptr returns it to stdout.
void console_capture(std::string* sink);

// Sends console output to another stream (tests); nullptr is standard output.
void console_set_stream(std::FILE* stream);

void console_write(std::string_view kamenicky);
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_flush();

bool console_is_terminal();

// Moves the cursor to a column of the current line (1 = first). Only a
// terminal understands cursor movement, so elsewhere nothing is written.
void console_move_to_column(int column);

// Writes bytes that are already in the terminal's encoding (escape
// sequences, pre-translated screens) without any translation.
void console_write_raw(std::string_view bytes);

// One whitespace-delimited word from standard input; empty at its end.
std::string console_read_word(size_t max_length);

} // namespace pelda::platform
