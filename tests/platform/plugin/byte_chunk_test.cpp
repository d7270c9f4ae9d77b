/*
 * Writes values into a ByteChunk and reads them back by position. Each successful read returns the
 * position after it, which the next read takes; a read that does not fit returns -1 and leaves its
 * target unchanged.
 */
#include "platform/plugin/byte_chunk.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

using platform::ByteChunk;

TEST(ByteChunk, ValuesAndTextsReadBackWhereTheyWereWritten)
{
    ByteChunk chunk;
    chunk.put(double(-12.5));
    ASSERT_TRUE(chunk.putString("KESTO MAR"));
    chunk.put(std::int32_t(3));
    double volume = 0.0;
    std::int32_t length = 0;
    // The values lie without padding: the double at 0, the text's length at 8, its 9 bytes at 12
    // and the last integer at 21, ending at 25.
    int pos = chunk.get(volume, 0);
    EXPECT_EQ(volume, -12.5);
    pos = chunk.get(length, pos);
    ASSERT_EQ(length, 9);
    std::string text(std::size_t(length), '\0');
    pos = chunk.getBytes(text.data(), text.size(), pos);
    EXPECT_EQ(text, "KESTO MAR");
    std::int32_t mode = 0;
    EXPECT_EQ(chunk.get(mode, pos), int(chunk.size()));
    EXPECT_EQ(mode, 3);
}

TEST(ByteChunk, ReadsOutsideTheBytesFailAndLeaveTheTargetAlone)
{
    ByteChunk chunk;
    chunk.put(std::int32_t(7));
    std::int64_t wide = 42;
    std::int32_t narrow = 42;
    struct Row {
        int position;
        std::size_t size;
    };
    // The chunk holds 4 bytes. Position 1 with size 4 would end at 5, and position 5 fails even
    // for zero bytes because it lies past the end.
    for (const Row& row : {Row{0, 8}, Row{1, 4}, Row{4, 1}, Row{-1, 1}, Row{5, 0}}) {
        EXPECT_EQ(chunk.getBytes(&wide, row.size, row.position), -1) << row.position << "+" << row.size;
        EXPECT_EQ(wide, 42);
    }
    EXPECT_EQ(chunk.getBytes(&narrow, 0, 4), 4) << "nothing at the end is still a read";
    EXPECT_EQ(ByteChunk().getBytes(&narrow, 1, 0), -1);
}

}  // namespace
