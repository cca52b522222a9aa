// The text save: the article on screen as NAME.txt in the code page of the
// issue, CR LF line ends, never replacing a file that is there.

#include "article/article.h"
#include "export/media_export.h"
#include "export/text_save.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pelda {
namespace {

using test::read_file;
using test::ScratchDir;
using test::write_file;

class TextSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        exporter::reset();
        ASSERT_TRUE(article::allocate_cell_buffer());
    }
    void TearDown() override { exporter::reset(); }

    static void put(int row, const std::string& text, uint8_t attribute = 0x07)
    {
        for (size_t i = 0; i < text.size(); ++i)
            article::state.cell_buffer.row(row)[i] = {static_cast<uint8_t>(text[i]), attribute};
    }
};

TEST_F(TextSaveTest, BeginIsWrittenOnceAsEightyColumnLinesWithCrLf)
{
    ScratchDir dir;
    put(0, "Ahoj \x87" "ten\xA0\xA9i");  // Kamenicky bytes stay as they are
    put(1, std::string(80, 'x'));
    // Row 2 is the blank row after the article: character 0 is written as a space.
    ASSERT_TRUE(exporter::text_save("$BEGIN", 3));

    const std::string expected = "Ahoj \x87" "ten\xA0\xA9i" + std::string(68, ' ') + "\r\n" + std::string(80, 'x') +
                                 "\r\n" + std::string(80, ' ') + "\r\n";
    EXPECT_EQ(read_file("BEGIN.txt"), expected);

    put(0, "changed");
    EXPECT_FALSE(exporter::text_save("$BEGIN", 3)) << "an existing file is left alone";
    EXPECT_EQ(read_file("BEGIN.txt"), expected);
}

TEST_F(TextSaveTest, AFileAlreadyThereIsNeverReplaced)
{
    ScratchDir dir;
    write_file("NAVOD.txt", "mine");
    EXPECT_FALSE(exporter::text_save("$NAVOD", 2));
    EXPECT_EQ(read_file("NAVOD.txt"), "mine");
}

TEST_F(TextSaveTest, TheNameIsTheFirstEightCharactersAndStaysInTheCurrentDirectory)
{
    struct Case {
        const char* article;
        const char* file;
    };
    const Case cases[] = {
        {"$BEGIN", "BEGIN.txt"},
        {"$DLOUHYCLANEK", "DLOUHYCL.txt"},
        {"$A", "A.txt"},
        {"$a/b", "b.txt"},
        {"$../../etc/passwd", "et.txt"},
        {"$C:x", "x.txt"},
        {"$..", ""},
        {"$", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exporter::text_save_name(c.article), c.file) << c.article;

    ScratchDir dir;
    EXPECT_FALSE(exporter::text_save("$..", 1));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
} // namespace pelda
