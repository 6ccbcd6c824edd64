/*
 * Reads single entries of a resource pack as if they were files of their own. The fixture builds a
 * pack, registers it with a test game, and each test opens an entry through that game and reads,
 * seeks or checks it. Positions and sizes count from the start of the entry, not of the pack. Only
 * entries stored without compression open for reading.
 */
#include "ZipElementFile.h"

#include "src/FileTestGame.h"
#include "src/PackTestSupport.h"

#include <gtest/gtest.h>

namespace
{

class ElementFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Game.m_Folder = m_Folder.Path();
        // The music lies between two entries filled with 0xBB and 0xAA, so a read that strays over
        // either edge brings in foreign bytes. The flag false marks the one compressed entry.
        WriteBytes(m_Folder / "_game_iphone.pak", BuildPack({{"Sound/before.bin", Bytes(50, 0xBB), true},
                                                             {"Sound/music.ogg", CountingBytes(1000), true},
                                                             {"Sound/after.bin", Bytes(50, 0xAA), true},
                                                             {"Sound/deflated.txt", Bytes(500, 'd'), false},
                                                             {"digits", BytesOf("123456789"), true}}));
        ASSERT_EQ(1, m_Game.UsePack(m_Folder / "_game_iphone.pak"));
    }
    std::string Path(const char* name) { return m_Folder / name; }

    ScratchFolder m_Folder;
    CFileTestGame m_Game;
    CZipElementFile m_File;
};

TEST_F(ElementFile, ReadsNeverPassTheEntry)
{
    // The pack names its entries with a slash and the game asks with a backslash. Both must lead
    // to the same entry.
    ASSERT_EQ(1, m_File.Open(&m_Game, Path("Sound\\music.ogg").c_str(), FILE_MODE_READ));
    EXPECT_EQ(1000, m_File.GetSize());
    Bytes buffer(2000, 0);
    // Asking for 2000 gives the 1000 that exist. At the end a further read gives 0 and the
    // position stays at 1000.
    EXPECT_EQ(1000, m_File.ReadData(buffer.data(), 2000));
    buffer.resize(1000);
    EXPECT_EQ(CountingBytes(1000), buffer);
    EXPECT_EQ(0, m_File.ReadData(buffer.data(), 10));
    EXPECT_EQ(1000, m_File.GetCurPos());
}

TEST_F(ElementFile, SeekFromTheEndLandsInsideTheEntry)
{
    ASSERT_EQ(1, m_File.Open(&m_Game, Path("Sound\\music.ogg").c_str(), FILE_MODE_READ));
    // 1000 - 22 = 978, which leaves 22 bytes for the read of 100 below.
    EXPECT_EQ(1, m_File.Seek(-22, FILE_SEEK_END));
    EXPECT_EQ(978, m_File.GetCurPos());
    Bytes buffer(100, 0);
    EXPECT_EQ(22, m_File.ReadData(buffer.data(), 100));
    const Bytes all = CountingBytes(1000);
    EXPECT_TRUE(std::equal(all.begin() + 978, all.end(), buffer.begin()));
}

TEST_F(ElementFile, SeeksOutsideTheEntryAreRefused)
{
    ASSERT_EQ(1, m_File.Open(&m_Game, Path("Sound\\music.ogg").c_str(), FILE_MODE_READ));
    ASSERT_EQ(1, m_File.Seek(10, FILE_SEEK_START));
    // From position 10, -11 would land on -1 and 991 on 1001, both outside. These cases need the
    // refused seeks before them to leave the position at 10. The end itself, 1000, is a valid
    // position. The last case goes back to 0, which is why the next byte read is the entry's
    // first.
    const struct
    {
        long offset;
        int origin;
        int expected;
    } cases[] = {{-1, FILE_SEEK_START, 0},    {1001, FILE_SEEK_START, 0}, {-11, FILE_SEEK_CURRENT, 0},
                 {991, FILE_SEEK_CURRENT, 0}, {1, FILE_SEEK_END, 0},      {-1001, FILE_SEEK_END, 0},
                 {1000, FILE_SEEK_START, 1},  {-1000, FILE_SEEK_END, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, m_File.Seek(c.offset, c.origin)) << c.offset << " from " << c.origin;
    unsigned char byte = 0;
    EXPECT_EQ(1, m_File.ReadByte(&byte));
    EXPECT_EQ(0, byte);
}

TEST_F(ElementFile, DeflatedEntriesDoNotOpen)
{
    EXPECT_EQ(0, m_File.Open(&m_Game, Path("Sound\\deflated.txt").c_str(), FILE_MODE_READ));
    EXPECT_EQ(0, m_File.IsOpened());
    // An existence test does not read the entry, so it answers for it.
    EXPECT_EQ(1,
              m_File.Open(&m_Game, Path("Sound\\deflated.txt").c_str(), FILE_MODE_READ | FILE_MODE_EXISTS));
    // A positive answer to an existence test leaves nothing open, so no read may follow it.
    EXPECT_EQ(0, m_File.IsOpened());
    EXPECT_EQ(0, m_File.Open(&m_Game, Path("Sound\\missing.ogg").c_str(), FILE_MODE_READ));
}

TEST_F(ElementFile, IsReadOnlyAndChecksItsCrc)
{
    ASSERT_EQ(1, m_File.Open(&m_Game, Path("digits").c_str(), FILE_MODE_READ));
    EXPECT_EQ(0, m_File.WriteInt(5));
    EXPECT_EQ(0, m_File.WriteData("x", 1));
    EXPECT_EQ(1, m_File.CheckCRC(0x6E90));
    // Checking the sum does not use up the data: reading can still begin at the first byte.
    EXPECT_EQ(0, m_File.GetCurPos());
    m_File.Close();
    EXPECT_EQ(0, m_File.GetSize());
    int value = 0;
    // A closed file answers -1 to a transfer, while a write refused on an open entry answers 0.
    EXPECT_EQ(-1, m_File.ReadInt(&value));
    EXPECT_EQ(0, m_File.Seek(0, FILE_SEEK_START));
}

} // namespace
