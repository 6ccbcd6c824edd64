/*
 * Checks that SerializeHelper2 writes values to a memory file and reads the same values back, and
 * how it reports data that is too long or cut short. The flag given to its constructor picks the
 * direction, true for writing and false for reading, and the same Serialize calls serve both. The
 * two directions share the file's position, so the tests seek back to the start before reading
 * what was written. The stream holds no type marks, so values must be read in the order they were
 * written.
 */
#include "serializer.h"

#include "MemFile.h"
#include "src/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Takes the bytes from the start up to the current position, so it must be called before the file
// is rewound.
Bytes Written(CMemoryFile& file)
{
    const unsigned char* start = file.GetBuffer();
    return Bytes(start, start + file.GetCurPos());
}

TEST(Serializer, StringsAreALengthThenTheBytes)
{
    CMemoryFile file;
    ASSERT_TRUE(file.Create(64));
    SerializeHelper2 out(&file, true);
    CommonString abc("abc"), empty;
    out.Serialize(abc);
    out.Serialize(empty);
    EXPECT_TRUE(out.IsComplete());
    // The length is four bytes, lowest first, and no terminator follows the text. An empty string
    // is just a zero length, which makes 4 + 3 + 4 = 11 bytes.
    EXPECT_EQ((Bytes{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0}), Written(file));

    file.Seek(0, FILE_SEEK_START);
    SerializeHelper2 in(&file, false);
    // The old text must be gone after the read, even though the stored string is empty.
    CommonString first, second("stale");
    in.Serialize(first);
    in.Serialize(second);
    EXPECT_TRUE(in.IsComplete());
    EXPECT_TRUE(first.IsEqual("abc"));
    EXPECT_EQ(0, second.Length());
}

TEST(Serializer, StringLengthLimitIs32768)
{
    for (int length : {32768, 32769})
    {
        CMemoryFile file;
        // There is room for the text at both lengths, so 32769 is refused for its length and not
        // because data runs out.
        ASSERT_TRUE(file.Create(4 + 32769));
        file.WriteInt(length);
        Bytes text((size_t)32769, 'z');
        file.WriteData(text.data(), (int)text.size());
        file.Seek(0, FILE_SEEK_START);
        SerializeHelper2 in(&file, false);
        CommonString value("stale");
        in.Serialize(value);
        EXPECT_EQ(length == 32768, in.m_bOk) << length;
        EXPECT_EQ(length == 32768 ? 32768 : 0, value.Length()) << length;
        // A refused length does not read the text.
        EXPECT_EQ(length == 32768 ? 4 + 32768 : 4, file.GetCurPos()) << length;
    }
}

// What is written must read back: a string the reader refuses fails the
// write too, and leaves nothing behind it in the file.
TEST(Serializer, StringsOverTheLimitAreNotWritten)
{
    for (int length : {32768, 32769, 100000})
    {
        CMemoryFile file;
        // The file could hold even the longest text, so a failed write comes from the length
        // limit. The position then stays at 0, which means the length was not written either.
        ASSERT_TRUE(file.Create(4 + 100000));
        SerializeHelper2 out(&file, true);
        CommonString value(std::string((size_t)length, 'z').c_str());
        ASSERT_EQ(length, value.Length());
        out.Serialize(value);
        const bool fits = length <= 32768;
        EXPECT_EQ(fits, out.IsComplete()) << length;
        EXPECT_EQ(fits ? 4 + length : 0, file.GetCurPos()) << length;

        file.Seek(0, FILE_SEEK_START);
        SerializeHelper2 in(&file, false);
        CommonString back;
        in.Serialize(back);
        EXPECT_EQ(fits, in.IsComplete() && back.Length() == length) << length;
    }
}

TEST(Serializer, ShortStringReadClearsOk)
{
    CMemoryFile file;
    ASSERT_TRUE(file.Create(6));
    // Promises five bytes of text where only two follow. The read must leave the string empty,
    // holding neither the old text nor the partial "ab".
    file.WriteInt(5);
    file.WriteData("ab", 2);
    file.Seek(0, FILE_SEEK_START);
    SerializeHelper2 in(&file, false);
    CommonString value("stale");
    in.Serialize(value);
    EXPECT_FALSE(in.m_bOk);
    EXPECT_EQ(0, value.Length());
    EXPECT_EQ(0, in.m_nMissingBytes); // strings never count missing bytes
}

TEST(Serializer, BoolsAreOneBitWrittenAndAnyNonZeroRead)
{
    CMemoryFile file;
    ASSERT_TRUE(file.Create(2));
    bool two;
    const unsigned char storage = 2;
    // Assigning 2 to a bool would store 1, so the byte is copied in directly.
    memcpy(&two, &storage, 1);
    SerializeHelper2 out(&file, true);
    out.Serialize(two);
    // Only the lowest bit is written, and 2 has that bit clear. Reading follows another rule: the
    // byte 2 placed at offset 1 below comes back as true.
    EXPECT_EQ(0, file.GetBuffer()[0]);
    file.GetBuffer()[1] = 2;
    file.Seek(1, FILE_SEEK_START);
    SerializeHelper2 in(&file, false);
    bool value = false;
    in.Serialize(value);
    EXPECT_TRUE(value);
}

TEST(Serializer, ShortTransfersCountMissingBytes)
{
    CMemoryFile file;
    ASSERT_TRUE(file.Create(3));
    SerializeHelper2 out(&file, true);
    int value = 7;
    out.Serialize(value);
    // None of the int is written although three bytes would fit, so all 4 count as missing, plus
    // one. The read below counts only the shortfall: 4 wanted, 2 present, 2 missing.
    EXPECT_EQ(5, out.m_nMissingBytes); // a refused write counts one more
    EXPECT_FALSE(out.IsComplete());

    CMemoryFile small;
    ASSERT_TRUE(small.Create(2));
    SerializeHelper2 in(&small, false);
    in.Serialize(value);
    EXPECT_EQ(2, in.m_nMissingBytes);
}

TEST(Serializer, EveryOverloadRoundTrips)
{
    CMemoryFile file;
    ASSERT_TRUE(file.Create(200));
    int i = -123456;
    unsigned int u = 0xDEADBEEF;
    // The top bit of 32 is set, so a read that extended the sign into a wider long would give
    // another value.
    unsigned long ul = 0x89ABCDEFul;
    short s = -1234;
    char c = 'q';
    unsigned char uc = 250;
    bool b = true;
    FIXED_FLOAT f = FIXED_FLOAT::FromRaw(-777);
    // 98304 needs more than 16 bits, so a raw value cut to 16 bits would not compare equal.
    FIXED_FLOAT_16 f16 = FIXED_FLOAT_16::FromRaw(98304);
    TVector2D_16 v(FIXED_FLOAT_16::FromRaw(1), FIXED_FLOAT_16::FromRaw(-2));
    char block[5] = {'b', 'l', 'o', 'c', 'k'};
    CommonString text("text");
    SerializeHelper2 out(&file, true);
    out.Serialize(i);
    out.Serialize(u);
    out.Serialize(ul);
    out.Serialize(s);
    out.Serialize(c);
    out.Serialize(uc);
    out.Serialize(b);
    out.Serialize(f);
    out.Serialize(f16);
    out.Serialize(v);
    out.Serialize(block, 5);
    out.Serialize(text);
    ASSERT_TRUE(out.IsComplete());
    // An unsigned long takes four bytes in the file, whatever its size in memory. The vector is
    // two 4-byte parts, the block is stored without a length, and the text is 4 + 4, for 46 bytes
    // in all.
    EXPECT_EQ(4 + 4 + 4 + 2 + 1 + 1 + 1 + 4 + 4 + 8 + 5 + 8, file.GetCurPos());

    file.Seek(0, FILE_SEEK_START);
    // The targets start out different from the written values, so a read that does nothing fails
    // the comparisons.
    int i2 = 0;
    unsigned int u2 = 0;
    unsigned long ul2 = 0;
    short s2 = 0;
    char c2 = 0;
    unsigned char uc2 = 0;
    bool b2 = false;
    FIXED_FLOAT f2;
    FIXED_FLOAT_16 f162;
    TVector2D_16 v2;
    char block2[5] = {};
    CommonString text2;
    SerializeHelper2 in(&file, false);
    in.Serialize(i2);
    in.Serialize(u2);
    in.Serialize(ul2);
    in.Serialize(s2);
    in.Serialize(c2);
    in.Serialize(uc2);
    in.Serialize(b2);
    in.Serialize(f2);
    in.Serialize(f162);
    in.Serialize(v2);
    in.Serialize(block2, 5);
    in.Serialize(text2);
    EXPECT_TRUE(in.IsComplete());
    EXPECT_EQ(i, i2);
    EXPECT_EQ(u, u2);
    EXPECT_EQ(ul, ul2);
    EXPECT_EQ(s, s2);
    EXPECT_EQ(c, c2);
    EXPECT_EQ(uc, uc2);
    EXPECT_EQ(b, b2);
    EXPECT_EQ(f, f2);
    EXPECT_EQ(f16, f162);
    EXPECT_EQ(v, v2);
    EXPECT_EQ(0, memcmp(block, block2, 5));
    EXPECT_TRUE(text2.IsEqual("text"));
}

} // namespace
