/*
 * Pins down how CMemoryFile behaves as a file held in a heap buffer, with one cursor shared by
 * reads and writes. The tests fill it through Create, Attach, OpenOnDisk or Open, then check
 * return codes, size, contents and cursor. Writes stop at the size given to Create, and
 * FlushDataToFile saves only what lies before the cursor. The last tests switch the game between
 * resource packs and plain disk files to see where Open looks and what it logs.
 */
#include "MemFile.h"

#include "LogCapture.h"
#include "PackWriter.h"
#include "src/FileTestGame.h"
#include "src/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace
{

TEST(MemoryFile, CreatedBufferTakesExactlyItsSizeAndRefusesMoreWhole)
{
    CMemoryFile file;
    ASSERT_EQ(1, file.Create(15000));
    Bytes block(15000, 7);
    // Leaves one byte free, so the four-byte int below cannot fit while the single byte after it
    // fills the buffer exactly.
    EXPECT_EQ(14999, file.WriteData(block.data(), 14999));
    EXPECT_EQ(-1, file.WriteInt(1)); // refused whole, not cut short
    EXPECT_EQ(14999, file.GetCurPos());
    EXPECT_EQ(1, file.WriteByte(1));
    EXPECT_EQ(-1, file.WriteByte(1));
    EXPECT_EQ(15000, file.GetCurPos());
    EXPECT_EQ(15000, file.GetSize());
}

TEST(MemoryFile, DetachHandsOverTheBufferAndCloses)
{
    CMemoryFile file;
    void* buffer = malloc(8);
    memcpy(buffer, "abcdefgh", 8);
    ASSERT_EQ(1, file.Attach(buffer, 8));
    // Ownership comes back to the test here, which is why it frees the block itself; a file that
    // kept it would free it twice.
    EXPECT_EQ(buffer, file.Detach());
    EXPECT_EQ(0, file.IsOpened());
    EXPECT_EQ(0, file.GetSize());
    EXPECT_EQ(nullptr, file.GetBuffer());
    EXPECT_EQ(0, memcmp(buffer, "abcdefgh", 8));
    free(buffer);
}

TEST(MemoryFile, ReattachingItsOwnBufferKeepsIt)
{
    CMemoryFile file;
    ASSERT_EQ(1, file.Create(8));
    file.WriteData("abcd", 4);
    // The file already holds this pointer, so releasing the old buffer before taking the new one
    // would leave it dangling. The size drops from 8 to 4 and the cursor returns to 0.
    ASSERT_EQ(1, file.Attach(file.GetBuffer(), 4));
    EXPECT_EQ(0, file.GetCurPos());
    char text[4];
    EXPECT_EQ(4, file.ReadData(text, 4));
    EXPECT_EQ(0, memcmp(text, "abcd", 4));
}

TEST(MemoryFile, SeeksOutsideTheDataAreRefusedAndLeaveTheCursor)
{
    CMemoryFile file;
    ASSERT_EQ(1, file.Create(100));
    ASSERT_EQ(1, file.Seek(40, FILE_SEEK_START));
    struct Case
    {
        long offset;
        int origin;
        int expected;
        int position;
    };
    // One file runs through all rows, so each starts where the previous one left the cursor. From
    // 100, a move of -101 would reach -1 and is refused, while -100 reaches 0. End offsets are
    // added to the size, so 1 would reach 101. In the last row origin 0 reports success but does
    // not move the cursor to 7.
    const Case cases[] = {
        {-1, FILE_SEEK_START, 0, 40},      {101, FILE_SEEK_START, 0, 40},   {100, FILE_SEEK_START, 1, 100},
        {-101, FILE_SEEK_CURRENT, 0, 100}, {-100, FILE_SEEK_CURRENT, 1, 0}, {1, FILE_SEEK_END, 0, 0},
        {-101, FILE_SEEK_END, 0, 0},       {0, FILE_SEEK_END, 1, 100},      {7, 0, 1, 100},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, file.Seek(c.offset, c.origin)) << c.offset << " from " << c.origin;
        EXPECT_EQ(c.position, file.GetCurPos()) << c.offset << " from " << c.origin;
    }
    // The cursor stands at 100, the end of the data, so both reads must return 0.
    unsigned char buffer[8];
    EXPECT_EQ(0, file.ReadData(buffer, 8));
    int value = 0;
    EXPECT_EQ(0, file.ReadInt(&value));
}

TEST(MemoryFile, FlushWithNothingWrittenLeavesAnExistingFileAlone)
{
    ScratchFolder folder;
    WriteBytes(folder / "global.opt", BytesOf("old settings"));
    CMemoryFile file;
    ASSERT_EQ(1, file.Create(100));
    // The cursor is still 0, so there is nothing to save even though 100 bytes are allocated.
    EXPECT_EQ(0, file.FlushDataToFile(nullptr, (folder / "global.opt").c_str()));
    EXPECT_EQ(BytesOf("old settings"), ReadBytes(folder / "global.opt"));
}

TEST(MemoryFile, FlushWritesTheBytesBeforeTheCursorAndNoTemporaryStays)
{
    ScratchFolder folder;
    // The old content is longer than the new, so a write that did not truncate would leave a
    // visible tail.
    WriteBytes(folder / "global.opt", BytesOf("a much longer old file"));
    CMemoryFile file;
    ASSERT_EQ(1, file.Create(100));
    file.WriteData("new", 3);
    EXPECT_EQ(1, file.FlushDataToFile(nullptr, (folder / "global.opt").c_str()));
    EXPECT_EQ(BytesOf("new"), ReadBytes(folder / "global.opt"));
    EXPECT_FALSE(FileExists(folder / "global.opt.tmp"));
    EXPECT_EQ(3, file.GetCurPos()); // the memory file itself is unchanged
}

TEST(MemoryFile, FlushIntoAMissingFolderFails)
{
    ScratchFolder folder;
    CMemoryFile file;
    ASSERT_EQ(1, file.Create(10));
    file.WriteData("x", 1);
    EXPECT_EQ(0, file.FlushDataToFile(nullptr, (folder / "no/such/folder/global.opt").c_str()));
}

TEST(MemoryFile, OpenOnDiskLoadsTheWholeFile)
{
    ScratchFolder folder;
    CFileTestGame game(folder.Path());
    WriteBytes(folder / "data.bin", BytesOf("0123456789"));
    CMemoryFile file;
    ASSERT_EQ(1, file.OpenOnDisk(&game, (folder / "data.bin").c_str(), FILE_MODE_READ));
    EXPECT_EQ(10, file.GetSize());
    EXPECT_EQ(0, memcmp(file.GetBuffer(), "0123456789", 10));
    // A failed open also drops the ten bytes loaded before; the object does not keep its earlier
    // contents.
    EXPECT_EQ(0, file.OpenOnDisk(&game, (folder / "missing.bin").c_str(), FILE_MODE_READ));
    EXPECT_EQ(0, file.IsOpened());
}

TEST(MemoryFile, OpenOnDiskRefusesADirectory)
{
    ScratchFolder folder;
    CFileTestGame game(folder.Path());
    const std::string directory = folder / "folder";
    ASSERT_EQ(0, mkdir(directory.c_str(), 0700));
    CMemoryFile file;
    // On POSIX systems a directory can be opened for reading, so a successful open alone does not
    // prove there is a file.
    EXPECT_EQ(0, file.OpenOnDisk(&game, directory.c_str(), FILE_MODE_READ));
    EXPECT_EQ(0, file.IsOpened());
}

TEST(MemoryFile, ExistenceTestOnDiskLoadsNothing)
{
    ScratchFolder folder;
    CFileTestGame game(folder.Path());
    WriteBytes(folder / "data.bin", BytesOf("0123456789"));
    CMemoryFile file;
    EXPECT_EQ(1, file.OpenOnDisk(&game, (folder / "data.bin").c_str(), FILE_MODE_READ | FILE_MODE_EXISTS));
    EXPECT_EQ(0, file.IsOpened());
    // Delete reports success as 0, unlike the calls above that return 1.
    EXPECT_EQ(0, file.Delete((folder / "data.bin").c_str()));
    EXPECT_FALSE(FileExists(folder / "data.bin"));
}

TEST(MemoryFile, WithPacksOnAFileOnlyOnDiskIsNotFound)
{
    ScratchFolder folder;
    CFileTestGame game(folder.Path());
    WriteBytes(folder / "data.bin", BytesOf("0123456789"));
    game.m_bUseResourcePacks = true;
    CMemoryFile file;
    // With packs on there is no fallback to the disk, although the file is there.
    EXPECT_EQ(0, file.Open(&game, (folder / "data.bin").c_str(), FILE_MODE_READ));
    game.m_bUseResourcePacks = false;
    EXPECT_EQ(1, file.Open(&game, (folder / "data.bin").c_str(), FILE_MODE_READ));
    EXPECT_EQ(10, file.GetSize());
}

// An entry the pack lists but cannot give back names itself; an absent one
// is the caller's to report.
TEST(MemoryFile, ADamagedPackEntryIsNamed)
{
    ScratchFolder folder;
    CFileTestGame game(folder.Path());
    CPackWriter writer;
    ASSERT_TRUE(writer.AddEntry("ui\\a.txt", std::vector<unsigned char>(1000, 'a'), false, nullptr));
    std::vector<unsigned char> pack = writer.Build();
    // A zip local header has 30 fixed bytes, then the name and the extra field, whose lengths sit
    // at 26 and 28. The name ui\a.txt has 8 bytes, so without an extra field the data starts at
    // 38.
    const size_t data = 30 + (pack[26] | pack[27] << 8) + (pack[28] | pack[29] << 8);
    // Method 8 is deflate, which the damage below relies on: five zero bytes read as a stored
    // block with LEN 0 and NLEN 0, where NLEN should be the complement, 0xFFFF.
    ASSERT_EQ(pack[8], 8) << "the entry must be deflated";
    // A stored block whose length check fails.
    std::memset(&pack[data], 0, 5);
    WriteBytes(folder / "_game_iphone.pak", pack);
    ASSERT_EQ(game.UsePack(folder / "_game_iphone.pak"), 1);
    game.m_bUseResourcePacks = true;
    CMemoryFile file;
    ScopedLogCapture log;
    EXPECT_EQ(0, file.Open(&game, (folder / "ui\\absent.txt").c_str(), FILE_MODE_READ));
    EXPECT_EQ(log.All(), "");
    const std::string entry = folder / "ui\\a.txt";
    EXPECT_EQ(0, file.Open(&game, entry.c_str(), FILE_MODE_READ));
    EXPECT_EQ(log.All(),
              "Pack: " + entry +
                  ": the entry is damaged (it does not read or inflate to its size); it reads as absent\n");
}

} // namespace
