// Behaviour every readable file kind shares: disk files and memory files
// answer the same way to the same reads and seeks.
#include "IFile.h"

#include "MemFile.h"
#include "ZipElementFile.h"
#include "iPhoneFile.h"
#include "src/FileTestGame.h"
#include "src/PackTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace
{

// One kind of file under test: the name becomes the suffix of the test's name, and open puts the
// given bytes behind a new IFile that the caller must delete.
struct FileKind
{
    const char* name;
    std::function<IFile*(const ScratchFolder&, const Bytes&)> open;
};

IFile* OpenDiskFile(const ScratchFolder& folder, const Bytes& bytes)
{
    WriteBytes(folder / "file.bin", bytes);
    CiPhoneFile* file = new CiPhoneFile();
    file->Open(nullptr, (folder / "file.bin").c_str(), FILE_MODE_READ);
    return file;
}

IFile* OpenMemoryFile(const ScratchFolder&, const Bytes& bytes)
{
    // The extra byte keeps the request above zero when the contents are empty; Attach is still
    // given the true size.
    void* copy = malloc(bytes.size() + 1);
    memcpy(copy, bytes.data(), bytes.size());
    CMemoryFile* file = new CMemoryFile();
    file->Attach(copy, (int)bytes.size());
    return file;
}

// The bytes as the only stored entry of a pack, between two others, so a
// read past the entry would show.
template <class File> IFile* OpenFromPack(const ScratchFolder& folder, const Bytes& bytes, bool stored)
{
    // The neighbours are 40 bytes of 0xEE each, so a 16-byte read of a 10-byte entry that ran on
    // would return 0xEE bytes or a count above 10.
    WriteBytes(folder / "_game_iphone.pak", BuildPack({{"before", Bytes(40, 0xEE), true},
                                                       {"f.bin", bytes, stored},
                                                       {"after", Bytes(40, 0xEE), true}}));
    // The game is gone when this function returns, while the file lives on in the test. Reads and
    // seeks after Open therefore have to work without it.
    CFileTestGame game(folder.Path());
    game.UsePack(folder / "_game_iphone.pak");
    File* file = new File();
    file->Open(&game, (folder / "f.bin").c_str(), FILE_MODE_READ);
    return file;
}

const FileKind kinds[] = {
    {"Disk", OpenDiskFile},
    {"Memory", OpenMemoryFile},
    {"DeflatedPackEntry", [](const ScratchFolder& folder, const Bytes& bytes)
     { return OpenFromPack<CMemoryFile>(folder, bytes, false); }},
    {"StoredPackElement", [](const ScratchFolder& folder, const Bytes& bytes)
     { return OpenFromPack<CZipElementFile>(folder, bytes, true); }},
};

// Byte i holds the value i, so a byte that was read tells the position it came from; values repeat
// from 256 bytes on.
Bytes Counting(int n)
{
    Bytes bytes((size_t)n);
    for (int i = 0; i < n; i++)
        bytes[(size_t)i] = (unsigned char)i;
    return bytes;
}

class EveryFileKind : public ::testing::TestWithParam<FileKind>
{
protected:
    std::unique_ptr<IFile> Open(const Bytes& bytes)
    {
        return std::unique_ptr<IFile>(GetParam().open(m_Folder, bytes));
    }
    ScratchFolder m_Folder;
};

TEST_P(EveryFileKind, SeekFromTheEndAddsTheNegativeOffsetToTheSize)
{
    auto file = Open(Counting(100));
    ASSERT_TRUE(file->IsOpened());
    EXPECT_EQ(100, file->GetSize());
    // Seek answers 1 for success, not the new position. That is asked for separately: 100 - 22 =
    // 78, and byte 78 holds 78.
    EXPECT_EQ(1, file->Seek(-22, FILE_SEEK_END));
    EXPECT_EQ(78, file->GetCurPos());
    unsigned char byte = 0;
    EXPECT_EQ(1, file->ReadByte(&byte));
    EXPECT_EQ(78, byte);
}

TEST_P(EveryFileKind, SeekOriginBitsTakeStartOverCurrentOverEnd)
{
    auto file = Open(Counting(100));
    ASSERT_EQ(1, file->Seek(10, FILE_SEEK_START));
    // Starting at 10, an offset of 5 tells the origins apart: 5 from the start, 15 from the
    // current position, 105 from the end. Without the start bit the next seek goes 5 + 5 = 10.
    EXPECT_EQ(1, file->Seek(5, FILE_SEEK_START | FILE_SEEK_CURRENT | FILE_SEEK_END));
    EXPECT_EQ(5, file->GetCurPos());
    EXPECT_EQ(1, file->Seek(5, FILE_SEEK_CURRENT | FILE_SEEK_END));
    EXPECT_EQ(10, file->GetCurPos());
}

TEST_P(EveryFileKind, ReadsStopAtTheEndOfTheData)
{
    auto file = Open(Counting(10));
    unsigned char buffer[16];
    // A request for 16 bytes yields the 10 there are, and a further one yields 0 rather than an
    // error value.
    EXPECT_EQ(10, file->ReadData(buffer, 16));
    EXPECT_EQ(0, memcmp(buffer, Counting(10).data(), 10));
    EXPECT_EQ(0, file->ReadData(buffer, 16));
}

TEST_P(EveryFileKind, ShortValueReadChangesOnlyTheBytesThatArrived)
{
    auto file = Open(Bytes{0x11, 0x22, 0x33, 0x44, 0x55});
    ASSERT_EQ(1, file->Seek(2, FILE_SEEK_START));
    // Three bytes are left after the seek, 0x33, 0x44 and 0x55. They fill the low end of the
    // integer, and its top byte 0xAA must stay.
    int value = (int)0xAABBCCDD;
    EXPECT_EQ(3, file->ReadInt(&value));
    EXPECT_EQ((int)0xAA554433, value);
}

TEST_P(EveryFileKind, ValuesAreLittleEndian)
{
    auto file = Open(Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07});
    int i = 0;
    unsigned short w = 0;
    unsigned char b = 0;
    EXPECT_EQ(4, file->ReadInt(&i));
    EXPECT_EQ(2, file->ReadWord(&w));
    EXPECT_EQ(1, file->ReadByte(&b));
    EXPECT_EQ(0x04030201, i);
    EXPECT_EQ(0x0605, w);
    EXPECT_EQ(0x07, b);
}

INSTANTIATE_TEST_SUITE_P(Files, EveryFileKind, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<FileKind>& info)
                         { return std::string(info.param.name); });

TEST(Crc16, IsX25WithItsBytesSwapped)
{
    struct Case
    {
        const char* text;
        unsigned short expected;
    };
    const Case cases[] = {
        {"123456789", 0x6E90}, {"", 0}, {"A", 0xF5A3}, // X-25 of "A" is 0xA3F5
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, crc16((const unsigned char*)c.text, (int)strlen(c.text))) << c.text;
}

TEST(Crc16, CountsOnlyTheLengthModulo65536)
{
    // The same buffer gives the known value for length 9, so the 0 for length 65536 comes from the
    // length wrapping to no bytes, not from the data.
    Bytes bytes(65536 + 9, 'x');
    memcpy(bytes.data(), "123456789", 9);
    EXPECT_EQ(0x6E90, crc16(bytes.data(), 9));
    EXPECT_EQ(0, crc16(bytes.data(), 65536));
}

TEST(DiskFileCheckCrc, ComparesTheWholeFileAndRewinds)
{
    ScratchFolder folder;
    WriteBytes(folder / "digits", BytesOf("123456789"));
    CiPhoneFile file;
    ASSERT_TRUE(file.Open(nullptr, (folder / "digits").c_str(), FILE_MODE_READ));
    // The check reads the file and must leave it at position 0, or the second check would start at
    // the end. 0x906E is the same checksum with its bytes unswapped and is refused.
    EXPECT_EQ(1, file.CheckCRC(0x6E90));
    EXPECT_EQ(0, file.GetCurPos());
    EXPECT_EQ(0, file.CheckCRC(0x906E));
}

TEST(MemoryFileCheckCrc, AlwaysMatches)
{
    CMemoryFile file;
    ASSERT_TRUE(file.Create(4));
    EXPECT_EQ(1, file.CheckCRC(0x1234));
}

} // namespace
