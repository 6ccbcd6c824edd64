/*
 * Exercises the disk file class on real files in scratch folders: which modes open or create, what
 * is refused, and how closed files answer. It then checks the commit step that puts a finished
 * temporary file in place of an old one. A save is written in full to the temporary path first,
 * and the target changes only when that writing succeeded and the rename works.
 */
#include "iPhoneFile.h"

#include "LogCapture.h"
#include "src/FileTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
        // Each case starts from a known disk state, so their order does not matter.
        remove(path.c_str());
        if (c.exists)
            WriteBytes(path, BytesOf("abc"));
        CiPhoneFile file;
        EXPECT_EQ(c.expected, file.Open(nullptr, path.c_str(), c.mode)) << c.mode;
        // The open state must agree with the answer of Open, so a failed Open leaves nothing to
        // close.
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
    // Create alone keeps the content and writes behind it: "abc" and "de" give "abcde". Together
    // with the write flag, further down, the same file is emptied and its size is 0 straight after
    // opening.
    ASSERT_EQ(1, file.Open(nullptr, path.c_str(), FILE_MODE_CREATE));
    EXPECT_EQ(2, file.WriteData("de", 2));
    file.Close();
    EXPECT_EQ(BytesOf("abcde"), ReadBytes(path));
    ASSERT_EQ(1, file.Open(nullptr, path.c_str(), FILE_MODE_CREATE | FILE_MODE_WRITE));
    EXPECT_EQ(0, file.GetSize());
}

// Only regular files open: a directory or a FIFO has no bytes to load, and
// a FIFO would stall the reader until someone writes into it.
TEST(DiskFile, NonRegularFilesDoNotOpen)
{
    ScratchFolder folder;
    const std::string directory = folder / "folder";
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(0, mkdir(directory.c_str(), 0700));
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    struct Case
    {
        const char* name;
        std::string path;
        unsigned int mode;
    };
    // All three ways of opening are tried because they fail differently by themselves. On Linux,
    // for example, fopen accepts a directory for reading, so that case needs a check of the file
    // type.
    const Case cases[] = {
        {"directory, read", directory, FILE_MODE_READ},
        {"directory, append", directory, FILE_MODE_CREATE},
        {"directory, create", directory, FILE_MODE_CREATE | FILE_MODE_WRITE},
        {"fifo, read", fifo, FILE_MODE_READ},
        {"fifo, append", fifo, FILE_MODE_CREATE},
        {"fifo, create", fifo, FILE_MODE_CREATE | FILE_MODE_WRITE},
    };
    for (const Case& c : cases)
    {
        CiPhoneFile file;
        EXPECT_EQ(0, file.Open(nullptr, c.path.c_str(), c.mode)) << c.name;
        EXPECT_EQ(0, file.IsOpened()) << c.name;
        EXPECT_EQ(0, file.GetSize()) << c.name;
    }
    ScopedLogCapture log;
    CiPhoneFile file;
    EXPECT_EQ(0, file.Open(nullptr, fifo.c_str(), FILE_MODE_READ));
    // The text up to the first colon and the space after it is a prefix of the log line. What
    // remains must be the path and the reason.
    EXPECT_EQ(fifo + ": not a regular file\n", log.All().substr(log.All().find(':') + 2));
}

// Sizes and offsets are ints: a file past 2 GiB is refused rather than
// measured as a negative or wrapped size.
TEST(DiskFile, FilesPastTheIntRangeAreRefused)
{
    ScratchFolder folder;
    const std::string path = folder / "huge.bin";
    WriteBytes(path, BytesOf("abc"));
    // Opened while the file has 3 bytes and kept open while it grows, which shows that GetSize
    // measures the file at each call and does not remember the size from Open.
    CiPhoneFile grown;
    ASSERT_EQ(1, grown.Open(nullptr, path.c_str(), FILE_MODE_READ));
    EXPECT_EQ(3, grown.GetSize());
    // Sparse, so no disk space is used.
    ASSERT_EQ(0, truncate(path.c_str(), 3LL << 30));
    // 3 << 30 is 3221225472, above the largest int, 2147483647. Cut to 32 bits it would read as
    // -1073741824, so -1 is answered instead.
    EXPECT_EQ(-1, grown.GetSize());
    CiPhoneFile file;
    EXPECT_EQ(0, file.Open(nullptr, path.c_str(), FILE_MODE_READ));
    EXPECT_EQ(0, file.Open(nullptr, path.c_str(), FILE_MODE_CREATE));
    // The largest int is still accepted, so the limit lies exactly one byte above this size.
    ASSERT_EQ(0, truncate(path.c_str(), 0x7FFFFFFFLL));
    EXPECT_EQ(1, file.Open(nullptr, path.c_str(), FILE_MODE_READ));
    EXPECT_EQ(0x7FFFFFFF, file.GetSize());
}

TEST(DiskFile, TransfersOnAClosedFileAreErrors)
{
    CiPhoneFile file;
    int value = 0;
    // Reading and writing answer -1 here, but Seek and GetSize answer 0. A size of 0 therefore
    // does not tell a closed file from an empty one.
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
    // Success is 0 here, the reverse of Open, which answers 1. Deleting a file that is already
    // gone gives a nonzero answer.
    EXPECT_EQ(0, file.Delete((folder / "x").c_str()));
    EXPECT_FALSE(FileExists(folder / "x"));
    EXPECT_NE(0, file.Delete((folder / "x").c_str()));
}

TEST(CommitTemporaryFile, ReplacesTheTargetOnlyWhenTheWritesSucceeded)
{
    ScratchFolder folder;
    const std::string path = folder / "save.dat";
    const std::string temporaryPath = folder / "save.dat2";
    // The failed write comes first and must leave "old" in place. The second round writes "old"
    // again, so "new" can only come from the commit.
    for (bool written : {false, true})
    {
        WriteBytes(path, BytesOf("old"));
        CiPhoneFile temporary;
        ASSERT_EQ(1, temporary.Open(nullptr, temporaryPath.c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE));
        temporary.WriteData("new", 3);
        // The temporary file is still open when it is handed over. Its path is gone afterwards in
        // both rounds: removed after a failed write, renamed after a good one.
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
    // The writes succeeded, so the 0 comes from the rename alone. The temporary file is removed in
    // this case as well and does not pile up beside the save.
    EXPECT_EQ(0, CommitTemporaryFile(&temporary, true, temporaryPath.c_str(), (folder / "save.dat").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "save.dat"));
    EXPECT_FALSE(FileExists(temporaryPath));
}

} // namespace
