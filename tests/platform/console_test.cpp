// The console carries Kamenicky text to the terminal: translated on a UTF-8
// locale, untouched otherwise, and nothing else differs between the two.

#include "platform/console.h"
#include "platform/kamenicky.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pelda {
namespace {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { platform::console_reset(); }
    void TearDown() override { platform::console_reset(); }

    // Resets first so state from earlier calls in the same test cannot leak in, and captures
    // before switching the mode and printing so the text goes into `out` and not to the terminal.
    // The format appends "|42\n", so every expected string ends with those four bytes.
    std::string printed(bool utf8, const std::string& kamenicky)
    {
        std::string out;
        platform::console_reset();
        platform::console_capture(&out);
        platform::console_use_utf8(utf8);
        platform::console_print("%s|%d\n", kamenicky.c_str(), 42);
        return out;
    }
};

TEST_F(ConsoleTest, RawLocaleGetsTheBytesUnchanged)
{
    // Mixes a control byte, high bytes and a trailing carriage return; with UTF-8 off each of them
    // must arrive byte for byte.
    const std::string message = " \x10 P\xA9\x8A\xA0 \x87\xE1\xFE\xF9\r";
    EXPECT_EQ(printed(false, message), message + "|42\n");
}

TEST_F(ConsoleTest, Utf8LocaleGetsTheSameTextTranslated)
{
    const std::string message = " \x10 Nahravam \xA0\x87\x82 \xC4\xB3\xFE";
    // The expected text gives the translation byte by byte: 0x10 becomes U+25BA, 0xA0, 0x87 and
    // 0x82 become á, č and é, and 0xC4, 0xB3 and 0xFE become box and block glyphs.
    EXPECT_EQ(printed(true, message), " \u25BA Nahravam \u00E1\u010D\u00E9 \u2500\u2502\u25A0|42\n");
    // Translating the raw output afterwards must give the same bytes, so the "|42\n" from the
    // format passes through and translation is the only difference between the modes.
    EXPECT_EQ(printed(true, message), platform::kamenicky_to_utf8(printed(false, message)));
}

TEST_F(ConsoleTest, EveryByteHasAGlyphAndLineEndsStay)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    std::string utf8 = platform::kamenicky_to_utf8(all);
    // Line ends must survive as themselves rather than turning into glyphs.
    EXPECT_NE(utf8.find('\n'), std::string::npos);
    EXPECT_NE(utf8.find('\r'), std::string::npos);
    for (int b = 1; b < 256; ++b) {
        char32_t cp = platform::kamenicky_to_unicode(static_cast<uint8_t>(b));
        int back = platform::unicode_to_kamenicky(cp);
        // Every code point must map back to a byte that maps to it again; only from 0x20 up must
        // that byte be the one started from.
        EXPECT_EQ(platform::kamenicky_to_unicode(static_cast<uint8_t>(back)), cp) << b;
        if (b >= 0x20) {
            EXPECT_EQ(back, b) << b;
        }
    }
}

TEST_F(ConsoleTest, LocaleDecidesWhenNothingIsForced)
{
    struct Case {
        const char* lc_all;
        const char* lang;
        bool utf8;
    };
    // An empty LC_ALL leaves LANG to decide, and both "UTF-8" and lowercase "utf8" count; LC_ALL
    // set to "C" overrides a UTF-8 LANG. LC_CTYPE is emptied each time so it cannot decide.
    const Case cases[] = {{"", "C.UTF-8", true}, {"", "cs_CZ.utf8", true}, {"", "C", false}, {"C", "cs_CZ.UTF-8", false}};
    const char* saved_all = std::getenv("LC_ALL");
    const char* saved_lang = std::getenv("LANG");
    // Copied at once, since the pointers getenv returned may not stay valid after setenv.
    std::string old_all = saved_all ? saved_all : "";
    std::string old_lang = saved_lang ? saved_lang : "";
    for (const Case& c : cases) {
        setenv("LC_ALL", c.lc_all, 1);
        setenv("LC_CTYPE", "", 1);
        setenv("LANG", c.lang, 1);
        // Reset before each query so the answer is worked out again from the new environment.
        platform::console_reset();
        EXPECT_EQ(platform::console_utf8(), c.utf8) << c.lc_all << " " << c.lang;
    }
    setenv("LC_ALL", old_all.c_str(), 1);
    setenv("LANG", old_lang.c_str(), 1);
}

TEST_F(ConsoleTest, CursorMovesOnlyOnATerminal)
{
    std::string out;
    platform::console_capture(&out);
    // Captured output is not a terminal, so moving the cursor must write nothing.
    platform::console_move_to_column(14);
    EXPECT_EQ(out, "");
}

} // namespace
} // namespace pelda
