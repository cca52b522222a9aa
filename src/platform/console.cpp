/*
 * Sends console text to a capture string when one is set, otherwise to the chosen stream or
 * standard output, and converts Kamenicky bytes to UTF-8 when the setting or locale asks for it.
 * All settings live in one file-local ConsoleState that console_reset returns to its defaults.
 */
#include "platform/console.h"

#include "platform/kamenicky.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace pelda::platform {

namespace {

ConsoleState console;

bool locale_is_utf8()
{
    // Only the first of these that is set and non-empty decides: LC_ALL=C with LANG=en_US.UTF-8
    // gives false.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            continue;
        std::string lower;
        for (const char* p = value; *p; ++p)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
    }
    return false;
}

std::FILE* stream()
{
    return console.out != nullptr ? console.out : stdout;
}

} // namespace

void console_reset()
{
    console = ConsoleState{};
}

void console_use_utf8(bool on)
{
    console.utf8 = on ? 1 : 0;
}

bool console_utf8()
{
    // A negative value means undecided, so the locale is read once and kept until console_use_utf8
    // or console_reset.
    if (console.utf8 < 0)
        console.utf8 = locale_is_utf8() ? 1 : 0;
    return console.utf8 == 1;
}

void console_capture(std::string* sink)
{
    console.capture = sink;
}

void console_set_stream(std::FILE* stream)
{
    console.out = stream;
}

void console_write_raw(std::string_view bytes)
{
    // A capture sink takes all output, so neither the stream nor flushing is touched then.
    if (console.capture != nullptr) {
        console.capture->append(bytes);
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stream());
}

void console_write(std::string_view kamenicky)
{
    if (console_utf8())
        console_write_raw(kamenicky_to_utf8(kamenicky));
    else
        console_write_raw(kamenicky);
}

void console_print(const char* format, ...)
{
    char small[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small) {
        console_write(std::string_view(small, static_cast<size_t>(n)));
        return;
    }
    // vsnprintf reported the full length, so 1500 characters need a 1501-byte buffer for the
    // terminator; va_start again because the first pass used up the arguments.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    big.resize(static_cast<size_t>(n));
    console_write(big);
}

void console_flush()
{
    if (console.capture == nullptr)
        std::fflush(stream());
}

bool console_is_terminal()
{
    // Captured output never counts as a terminal, so console_move_to_column writes nothing then.
    return console.capture == nullptr && isatty(fileno(stream())) == 1;
}

void console_move_to_column(int column)
{
    if (!console_is_terminal())
        return;
    char seq[32];
    int n = std::snprintf(seq, sizeof seq, "\x1b[%dG", column);
    console_write_raw(std::string_view(seq, static_cast<size_t>(n)));
}

std::string console_read_word(size_t max_length)
{
    std::fflush(stdout);
    std::string word;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && std::isspace(c))
        ;
    // Characters past max_length are still read and dropped, and so is the whitespace character
    // that ends the word.
    while (c != EOF && !std::isspace(c)) {
        if (word.size() < max_length)
            word += static_cast<char>(c);
        c = std::fgetc(stdin);
    }
    return word;
}

} // namespace pelda::platform
