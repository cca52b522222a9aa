// The byte-order helpers every file format goes through, and the file
// handle that reports a write that never reached the disk.

#include "platform/bytes.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace pelda::platform {
namespace {

const uint8_t bytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

TEST(Bytes, FieldsLoadInTheirFilesByteOrder)
{
    EXPECT_EQ(load_le16(bytes), 0x2301u);
    EXPECT_EQ(load_le32(bytes), 0x67452301u);
    EXPECT_EQ(load_le64(bytes), 0xEFCDAB8967452301u);
    EXPECT_EQ(load_le16(bytes + 5), 0xCDABu) << "fields need no alignment";
    EXPECT_EQ(load_be16(bytes), 0x0123u);
    EXPECT_EQ(load_be32(bytes + 4), 0x89ABCDEFu);
}

TEST(Bytes, AppendedFieldsAreCutToTheirWidthAndLoadBack)
{
    std::string out;
    append_le16(out, 0x12345678);
    append_le32(out, 0x89ABCDEF);
    append_be32(out, 0x89ABCDEF);
    EXPECT_EQ(out, std::string("\x78\x56\xEF\xCD\xAB\x89\x89\xAB\xCD\xEF", 10));
    const auto* p = reinterpret_cast<const uint8_t*>(out.data());
    EXPECT_EQ(load_le32(p + 2), 0x89ABCDEFu);
    EXPECT_EQ(load_be32(p + 6), 0x89ABCDEFu);
    EXPECT_EQ(le16_bytes(0xFFFF0102), std::string("\x02\x01", 2));
    EXPECT_EQ(le32_bytes(7), std::string("\x07\x00\x00\x00", 4));
    EXPECT_EQ(be32_bytes(7), std::string("\x00\x00\x00\x07", 4));
}

TEST(Files, AWriteThatNeverReachesTheDiskIsReported)
{
    // /dev/full takes the buffered bytes and refuses them when they are flushed at the close.
    FileHandle full = open_file("/dev/full", "wb");
    ASSERT_TRUE(full);
    EXPECT_TRUE(write_all(full.get(), "bytes"));
    EXPECT_FALSE(close_file(full));
    EXPECT_FALSE(full) << "the handle is empty after closing";
    EXPECT_FALSE(write_whole_file("/dev/full", "bytes"));
    EXPECT_FALSE(open_file("no/such/directory/file", "rb"));

    test::ScratchDir dir;
    ASSERT_TRUE(write_whole_file("written", std::string("a\0b", 3)));
    EXPECT_EQ(test::read_file("written"), std::string("a\0b", 3));
}

} // namespace
} // namespace pelda::platform
