#include "iPhoneFile.h"

#include "src/FileTestSupport.h"

#include <gtest/gtest.h>

namespace
{

TEST(DiskFile, OpenModes)
{
    ScratchFolder folder;
    const std::string path = folder / "f.bin";
    struct Case
    {
        unsigned int mode;
        bool exists;
        int expected;
        bool existsAfter;
    };
    const Case cases[] = {
        {0, false, 0, false},                       // no access asked: nothing happens on disk
        {8, false, 0, false}, {2, false, 0, false}, // reading a missing file
        {5, false, 1, true},                        // create for writing
        {2, true, 1, true},   {5, true, 1, true},
    };
    for (const Case& c : cases)
    {
        remove(path.c_str());
        if (c.exists)
            WriteBytes(path, BytesOf("abc"));
        CiPhoneFile file;
        EXPECT_EQ(c.expected, file.Open(nullptr, path.c_str(), c.mode)) << c.mode;
        EXPECT_EQ(c.expected, file.IsOpened()) << c.mode;
        file.Close();
        EXPECT_EQ(c.existsAfter, FileExists(path)) << c.mode;
    }
}

TEST(DiskFile, CreateTruncatesAndCreateWithoutWriteAppends)
{
    ScratchFolder folder;
    const std::string path = folder / "f.bin";
    WriteBytes(path, BytesOf("abc"));
    CiPhoneFile file;
    ASSERT_EQ(1, file.Open(nullptr, path.c_str(), FILE_MODE_CREATE));
    EXPECT_EQ(2, file.WriteData("de", 2));
    file.Close();
    EXPECT_EQ(BytesOf("abcde"), ReadBytes(path));
    ASSERT_EQ(1, file.Open(nullptr, path.c_str(), FILE_MODE_CREATE | FILE_MODE_WRITE));
    EXPECT_EQ(0, file.GetSize());
}

TEST(DiskFile, TransfersOnAClosedFileAreErrors)
{
    CiPhoneFile file;
    int value = 0;
    EXPECT_EQ(-1, file.ReadInt(&value));
    EXPECT_EQ(-1, file.WriteInt(1));
    EXPECT_EQ(0, file.Seek(0, FILE_SEEK_START));
    EXPECT_EQ(0, file.GetSize());
}

TEST(DiskFile, DeleteRemovesTheNamedFile)
{
    ScratchFolder folder;
    WriteBytes(folder / "x", BytesOf("1"));
    CiPhoneFile file;
    EXPECT_EQ(0, file.Delete((folder / "x").c_str()));
    EXPECT_FALSE(FileExists(folder / "x"));
    EXPECT_NE(0, file.Delete((folder / "x").c_str()));
}

TEST(CommitTemporaryFile, ReplacesTheTargetOnlyWhenTheWritesSucceeded)
{
    ScratchFolder folder;
    const std::string path = folder / "save.dat";
    const std::string temporaryPath = folder / "save.dat2";
    for (bool written : {false, true})
    {
        WriteBytes(path, BytesOf("old"));
        CiPhoneFile temporary;
        ASSERT_EQ(1, temporary.Open(nullptr, temporaryPath.c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE));
        temporary.WriteData("new", 3);
        EXPECT_EQ(written ? 1 : 0,
                  CommitTemporaryFile(&temporary, written, temporaryPath.c_str(), path.c_str()));
        EXPECT_EQ(BytesOf(written ? "new" : "old"), ReadBytes(path));
        EXPECT_FALSE(FileExists(temporaryPath));
    }
}

TEST(CommitTemporaryFile, AFailedRenameKeepsTheOldFile)
{
    ScratchFolder folder;
    // A folder in the way cannot be replaced by a file.
    std::filesystem::create_directories(folder / "save.dat/inside");
    const std::string temporaryPath = folder / "save.tmp";
    CiPhoneFile temporary;
    ASSERT_EQ(1, temporary.Open(nullptr, temporaryPath.c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE));
    temporary.WriteData("new", 3);
    EXPECT_EQ(0, CommitTemporaryFile(&temporary, true, temporaryPath.c_str(), (folder / "save.dat").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "save.dat"));
    EXPECT_FALSE(FileExists(temporaryPath));
}

} // namespace
