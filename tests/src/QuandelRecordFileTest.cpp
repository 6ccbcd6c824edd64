/*
 * Checks a file store of keyed records by writing, reading and deleting through it and then
 * comparing the bytes on disk. The fixture gives each test a scratch folder and a storage object,
 * and its Write and Read helpers carry data in and out through memory files. Damaged input is made
 * by altering copies of kGolden or by laying out a table and blocks with RecordFileOf; the store
 * must then refuse to work and leave the file as it is until it is set aside. The last tests use
 * the file check value and the record set directly, without the fixture.
 */
#include "QuandelRecordFile.h"

#include "IFile.h"
#include "LogCapture.h"
#include "MemFile.h"
#include "src/FileTestGame.h"
#include "src/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace
{

class RecordStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Game.m_Folder = m_Folder.Path();
        // A null second argument means that no check value is kept; the test of the check value
        // sets the path again with one.
        m_Storage.SetPathAndCRC(Path().c_str(), nullptr);
    }
    std::string Path() { return m_Folder / "saveresume.dat"; }

    // Writes text as the data of a record, the way the game hands it over:
    // a memory file whose cursor stands after the data.
    int Write(int key, const std::string& text, const char* tag = "Level Save")
    {
        CMemoryFile data;
        // The buffer is 16 bytes larger than the text, so the store has to take the record's
        // length from the cursor and not from the buffer size.
        data.Create((unsigned int)text.size() + 16);
        data.WriteData(text.data(), (int)text.size());
        return m_Storage.WriteRecord(key, &data, CommonString(tag));
    }
    std::string Read(int key)
    {
        // The caller owns the returned file and must delete it; null means that no record could be
        // read.
        std::unique_ptr<CMemoryFile> file(m_Storage.ReadRecord(key));
        if (!file)
            return "<none>";
        // Unlike the file handed to WriteRecord, the returned one has its cursor at the start,
        // ready for reading.
        EXPECT_EQ(0, file->GetCurPos());
        return std::string((const char*)file->GetBuffer(), (size_t)file->GetSize());
    }

    ScratchFolder m_Folder;
    CFileTestGame m_Game;
    CQuandelStorage m_Storage{&m_Game};
};

// Integers are four bytes, low byte first: count 1, then the table entry with data size 4 and
// block offset 12, since the table ends at 4 + 8. The block holds key 5, tag length 10, the tag
// and the data. The data starts at 12 + 8 + 10 = 30 and the file is 34 bytes long.
const Bytes kGolden = {0x01, 0, 0, 0,   0x04, 0,   0,   0,   0x0C, 0,   0,   0,   0x05, 0,   0,   0,   0x0A,
                       0,    0, 0, 'L', 'e',  'v', 'e', 'l', ' ',  'S', 'a', 'v', 'e',  'A', 'B', 'C', 'D'};

TEST_F(RecordStore, OneRecordInAMissingFileGivesTheGoldenBytes)
{
    ASSERT_EQ(1, Write(5, "ABCD"));
    EXPECT_EQ(kGolden, ReadBytes(Path()));
    EXPECT_EQ("ABCD", Read(5));
    // A rewrite goes through a second file with "2" added to the path, which must be gone
    // afterwards.
    EXPECT_FALSE(FileExists(Path() + "2"));
}

TEST_F(RecordStore, WritingAKeyAgainReplacesItsRecord)
{
    ASSERT_EQ(1, Write(5, "ABCD"));
    // An empty tag is allowed.
    ASSERT_EQ(1, Write(31, "checkpoint", ""));
    ASSERT_EQ(1, Write(5, "second data"));
    EXPECT_EQ("second data", Read(5));
    EXPECT_EQ("checkpoint", Read(31));
    // The first byte is the low byte of the count: key 5 was replaced, not added a second time.
    EXPECT_EQ(2, ReadBytes(Path())[0]);
}

TEST_F(RecordStore, ReadingAnAbsentKeyLeavesTheFileAlone)
{
    ASSERT_EQ(1, Write(5, "ABCD"));
    struct stat before;
    ASSERT_EQ(0, stat(Path().c_str(), &before));
    EXPECT_EQ("<none>", Read(6));
    m_Storage.DeleteRecord(6);
    struct stat after;
    ASSERT_EQ(0, stat(Path().c_str(), &after));
    // The same inode and time stamp show that the file was not even rewritten with equal contents.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(kGolden, ReadBytes(Path()));
}

TEST_F(RecordStore, DeletingTheOnlyRecordLeavesACountOfZero)
{
    ASSERT_EQ(1, Write(5, "ABCD"));
    m_Storage.DeleteRecord(5);
    // The file stays, holding just its four-byte count, and is a valid store for the next write.
    EXPECT_EQ((Bytes{0, 0, 0, 0}), ReadBytes(Path()));
    EXPECT_EQ("<none>", Read(5));
    ASSERT_EQ(1, Write(5, "again"));
    EXPECT_EQ("again", Read(5));
}

TEST_F(RecordStore, TagsOver98BytesAreRefused)
{
    ASSERT_EQ(1, Write(5, "ABCD"));
    // The limit is exact: 99 characters are refused before the file is touched, 98 are accepted.
    EXPECT_EQ(0, Write(6, "x", std::string(99, 't').c_str()));
    EXPECT_EQ(kGolden, ReadBytes(Path()));
    EXPECT_EQ(1, Write(6, "x", std::string(98, 't').c_str()));
    EXPECT_EQ("x", Read(6));
}

TEST_F(RecordStore, TheHundredthRecordIsRefused)
{
    // Keys 0 to 98 make 99 records, the most a store may hold.
    for (int key = 0; key < 99; key++)
        ASSERT_EQ(1, Write(key, "r" + std::to_string(key))) << key;
    EXPECT_EQ(0, Write(99, "one too many"));
    // A full store still accepts a key it already has, because the count does not grow.
    EXPECT_EQ(1, Write(42, "replaced"));
    EXPECT_EQ("replaced", Read(42));
    EXPECT_EQ("r98", Read(98));
    EXPECT_EQ("<none>", Read(99));
}

// Damaged files are neither read nor overwritten by a later write.
TEST_F(RecordStore, DamagedFilesAreLeftAsTheyAre)
{
    Bytes negativeSize = kGolden;
    negativeSize[4] = 0xFC;
    negativeSize[5] = negativeSize[6] = negativeSize[7] = 0xFF; // size -4
    Bytes offsetInTable = kGolden;
    // The table of one entry ends at 12, so a block at 8 would overlap its own entry.
    offsetInTable[8] = 8;
    Bytes sizePastTheEnd = kGolden;
    // Data from 30 with size 5 would end at 35, one byte past the 34 in the file.
    sizePastTheEnd[4] = 5;
    Bytes longTag = kGolden;
    longTag[16] = 99;
    Bytes cut = kGolden;
    // 20 bytes end right after the tag length, so the tag and the data are gone.
    cut.resize(20);
    Bytes tooMany = kGolden;
    tooMany[0] = 101;
    // A count of 100 is one more than a store may hold, and 100 entries would not fit in 34 bytes
    // either.
    Bytes hundred = kGolden;
    hundred[0] = 100;
    struct Case
    {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"negative size", negativeSize},
        {"block offset inside the table", offsetInTable},
        {"data past the end", sizePastTheEnd},
        {"tag longer than 98", longTag},
        {"cut inside a block", cut},
        {"count 101", tooMany},
        {"count 100", hundred},
        {"three bytes", Bytes{1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        WriteBytes(Path(), c.file);
        EXPECT_EQ("<none>", Read(5)) << c.name;
        // The write uses a key that is not in the file, so the refusal is due to the damage alone.
        EXPECT_EQ(0, Write(7, "new")) << c.name;
        m_Storage.DeleteRecord(5);
        EXPECT_EQ(c.file, ReadBytes(Path())) << c.name;
    }
}

void AppendInt(Bytes* bytes, int value)
{
    // Low byte first whatever the machine's byte order: 20 becomes 14 00 00 00 in hex. The cast to
    // unsigned keeps the shift well defined for negative values.
    for (int i = 0; i < 4; i++)
        bytes->push_back((unsigned char)((unsigned)value >> (8 * i)));
}

struct TableEntry
{
    int size;
    int blockOffset;
};

// A record file made by hand: the table as given, then the blocks in order.
Bytes RecordFileOf(const std::vector<TableEntry>& table,
                   const std::vector<std::pair<int, std::string>>& blocks)
{
    // Sizes and offsets are not checked against the blocks, which is what lets a caller build a
    // table that contradicts them.
    Bytes file;
    AppendInt(&file, (int)table.size());
    for (const TableEntry& entry : table)
    {
        AppendInt(&file, entry.size);
        AppendInt(&file, entry.blockOffset);
    }
    for (const auto& block : blocks)
    {
        AppendInt(&file, block.first);
        // The length of "Level Save"; it must change together with that text.
        AppendInt(&file, 10);
        const std::string rest = "Level Save" + block.second;
        file.insert(file.end(), rest.begin(), rest.end());
    }
    return file;
}

// A table that names one key twice or lets blocks share bytes would keep a
// stale copy of a record alive through every later change: it is damage.
TEST_F(RecordStore, RepeatedKeysAndOverlappingBlocksAreDamage)
{
    // The entries look sound one by one and fail only when compared. In the third case offset 38
    // is the first block's data: "ABCD" reads as a key, the next block's key 6 as a tag length,
    // and the data still ends inside the file. In the fourth, size 5 makes the first block's data
    // run from 38 to 42, and byte 42 already belongs to the second block.
    struct Case
    {
        const char* name;
        Bytes file;
    };
    // Blocks of 4 data bytes take 22 bytes; a two-entry table ends at 20.
    const Case cases[] = {
        {"one block listed twice", RecordFileOf({{4, 20}, {4, 20}}, {{5, "ABCD"}})},
        {"one key in two blocks", RecordFileOf({{4, 20}, {4, 42}}, {{5, "ABCD"}, {5, "EFGH"}})},
        {"second block inside the first",
         RecordFileOf({{4, 20}, {4, 38}}, {{5, "ABCD"}, {6, "EFGHIJKLMNOPQRSTUVWXYZ"}})},
        {"first block's data runs into the second",
         RecordFileOf({{5, 20}, {4, 42}}, {{5, "ABCD"}, {6, "EFGH"}})},
    };
    for (const Case& c : cases)
    {
        WriteBytes(Path(), c.file);
        ScopedLogCapture log;
        EXPECT_EQ("<none>", Read(5)) << c.name;
        EXPECT_EQ("RecordFile: " + Path() +
                      ": damaged (two table entries share a key or a block); it is kept as it is\n",
                  log.All())
            << c.name;
        // Neither a delete nor a write of the repeated key may change the file, since either could
        // leave the other copy behind.
        m_Storage.DeleteRecord(5);
        EXPECT_EQ(0, Write(5, "NEWDATA!")) << c.name;
        EXPECT_EQ(c.file, ReadBytes(Path())) << c.name;
    }
    // The same shape with distinct keys and blocks side by side is sound.
    WriteBytes(Path(), RecordFileOf({{4, 20}, {4, 42}}, {{5, "ABCD"}, {6, "EFGH"}}));
    // The blocks fill 20 to 41 and 42 to 63, so touching without sharing a byte is allowed.
    EXPECT_EQ("ABCD", Read(5));
    EXPECT_EQ("EFGH", Read(6));
    ASSERT_EQ(1, Write(5, "NEWDATA!"));
    EXPECT_EQ("NEWDATA!", Read(5));
    m_Storage.DeleteRecord(5);
    EXPECT_EQ("<none>", Read(5));
    EXPECT_EQ("EFGH", Read(6));
}

// Damage can be told apart from a full disk, and the store can start afresh
// without losing the damaged file.
TEST_F(RecordStore, ADamagedFileIsSetAsideForAFreshStore)
{
    Bytes cut = kGolden;
    cut.resize(20);
    WriteBytes(Path(), cut);
    // An older file under this name must not block the move; it is replaced by the newer damaged
    // one.
    WriteBytes(Path() + ".damaged", BytesOf("an older damaged file"));
    EXPECT_EQ(1, m_Storage.IsDamaged());
    EXPECT_EQ(0, Write(5, "ABCD"));
    ASSERT_EQ(1, m_Storage.SetDamagedFileAside());
    EXPECT_EQ(cut, ReadBytes(Path() + ".damaged"));
    EXPECT_FALSE(FileExists(Path()));
    EXPECT_EQ(0, m_Storage.IsDamaged());
    ASSERT_EQ(1, Write(5, "ABCD"));
    EXPECT_EQ(kGolden, ReadBytes(Path()));
    // The fresh store and the file set aside are independent: writing to one leaves the other
    // unchanged.
    EXPECT_EQ(cut, ReadBytes(Path() + ".damaged"));
}

TEST_F(RecordStore, OnlyADamagedFileIsSetAside)
{
    // A missing file is not damage, so there is nothing to set aside.
    EXPECT_EQ(0, m_Storage.IsDamaged());
    EXPECT_EQ(0, m_Storage.SetDamagedFileAside());
    ASSERT_EQ(1, Write(5, "ABCD"));
    EXPECT_EQ(0, m_Storage.IsDamaged());
    EXPECT_EQ(0, m_Storage.SetDamagedFileAside());
    EXPECT_EQ(kGolden, ReadBytes(Path()));
    EXPECT_FALSE(FileExists(Path() + ".damaged"));
}

// Runs as the unprivileged user while it lives, so that folder permissions
// hold even when the tests run as root.
class ScopedUnprivileged
{
public:
    // Switches only when running as root. For an ordinary user the && stops at the first test and
    // the flag stays false, so the destructor does nothing.
    ScopedUnprivileged() : m_bSwitched(geteuid() == 0 && seteuid(65534) == 0) {}
    ~ScopedUnprivileged()
    {
        // Going on without root rights would make later tests run as the wrong user, so the whole
        // run ends instead.
        if (m_bSwitched && seteuid(0) != 0)
            abort();
    }

private:
    bool m_bSwitched;
};

TEST_F(RecordStore, SettingAsideInAReadOnlyFolderFailsAndKeepsTheFile)
{
    Bytes cut = kGolden;
    cut.resize(20);
    WriteBytes(Path(), cut);
    // Mode 0555 still lets the other user enter and list the folder but forbids renaming in it, so
    // the damage can be detected while the move fails.
    ASSERT_EQ(0, chmod(m_Folder.Path().c_str(), 0555));
    // Declared outside the block so that the results can be checked after the user and the folder
    // mode are restored.
    int setAside;
    int damaged;
    {
        ScopedUnprivileged user;
        ScopedLogCapture log;
        damaged = m_Storage.IsDamaged();
        setAside = m_Storage.SetDamagedFileAside();
        EXPECT_NE(std::string::npos, log.All().find("cannot set the damaged file aside")) << log.All();
    }
    // Nothing in the folder can be removed without write permission, so this comes before the
    // remaining checks.
    ASSERT_EQ(0, chmod(m_Folder.Path().c_str(), 0700));
    EXPECT_EQ(1, damaged);
    EXPECT_EQ(0, setAside);
    EXPECT_EQ(cut, ReadBytes(Path()));
    EXPECT_FALSE(FileExists(Path() + ".damaged"));
}

// A damaged store says so under its name when it is read; a store not yet
// written is no fault and says nothing.
TEST_F(RecordStore, ADamagedFileIsNamedWhenRead)
{
    {
        ScopedLogCapture log;
        EXPECT_EQ("<none>", Read(5));
        EXPECT_EQ(log.All(), "");
    }
    Bytes cut = kGolden;
    cut.resize(20);
    WriteBytes(Path(), cut);
    ScopedLogCapture log;
    EXPECT_EQ("<none>", Read(5));
    // The whole log is compared, so the message must appear exactly once for one read.
    EXPECT_EQ(log.All(), "RecordFile: " + Path() +
                             ": damaged (its record table does not fit the file); it is kept as it is\n");
}

TEST_F(RecordStore, EmptyFilesAreEmptyStores)
{
    // No bytes at all and a bare count of zero both mean an empty store, whereas a count cut to
    // three bytes is damage.
    for (const Bytes& empty : {Bytes(), Bytes{0, 0, 0, 0}})
    {
        WriteBytes(Path(), empty);
        EXPECT_EQ("<none>", Read(5));
        ASSERT_EQ(1, Write(5, "ABCD"));
        EXPECT_EQ(kGolden, ReadBytes(Path()));
    }
}

TEST_F(RecordStore, AFailedRewriteKeepsTheOldFile)
{
    ASSERT_EQ(1, Write(5, "ABCD"));
    // A folder in the place of the second file makes the rewrite fail before the old file is
    // replaced.
    std::filesystem::create_directories(Path() + "2");
    EXPECT_EQ(0, Write(6, "lost"));
    EXPECT_EQ(kGolden, ReadBytes(Path()));
    EXPECT_TRUE(std::filesystem::is_directory(Path() + "2")); // not ours to remove
    std::filesystem::remove(Path() + "2");
    EXPECT_EQ(1, Write(6, "kept"));
    EXPECT_EQ("kept", Read(6));
    EXPECT_EQ("ABCD", Read(5));
}

TEST_F(RecordStore, CheckValueFollowsTheFileAndAMismatchDiscardsIt)
{
    unsigned short crc = 0;
    // The store keeps the address and not the value: Write updates this variable, and a mismatch
    // sets it to zero.
    m_Storage.SetPathAndCRC(Path().c_str(), &crc);
    ASSERT_EQ(1, Write(5, "ABCD"));
    EXPECT_EQ(GetFileCRC(&m_Game, Path().c_str()), crc);
    EXPECT_NE(0, crc);
    EXPECT_EQ("ABCD", Read(5));

    Bytes changed = ReadBytes(Path());
    // Byte 33 is the last data byte, the D. The table and the block still fit the file, so just
    // the check value can reveal the change.
    changed[33] ^= 1;
    WriteBytes(Path(), changed);
    EXPECT_EQ("<none>", Read(5));
    // Unlike a file with a broken layout, one that fails its check value is deleted and not kept.
    EXPECT_FALSE(FileExists(Path()));
    EXPECT_EQ(0, crc);
}

TEST(RecordFileCrc, SumsCrc16OverPiecesOf4096Bytes)
{
    ScratchFolder folder;
    CFileTestGame game(folder.Path());
    EXPECT_EQ(0, GetFileCRC(&game, (folder / "missing").c_str()));
    WriteBytes(folder / "empty", Bytes());
    EXPECT_EQ(0, GetFileCRC(&game, (folder / "empty").c_str()));
    // Nine bytes fit in one piece, so nothing is added up here and the result is a single CRC.
    WriteBytes(folder / "digits", BytesOf("123456789"));
    EXPECT_EQ(0x6E90, GetFileCRC(&game, (folder / "digits").c_str()));
    Bytes big(5000);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (unsigned char)(i * 7);
    WriteBytes(folder / "big", big);
    // 5000 bytes make pieces of 4096 and 904. Their CRCs are added and the cast drops any carry
    // beyond 16 bits, so this is not the CRC of the whole file.
    const unsigned short expected =
        (unsigned short)(crc16(big.data(), 4096) + crc16(big.data() + 4096, 5000 - 4096));
    EXPECT_EQ(expected, GetFileCRC(&game, (folder / "big").c_str()));
}

TEST(RecordSet, DataComesFromMemoryOrFromTheFile)
{
    ScratchFolder folder;
    CFileTestGame game(folder.Path());
    WriteBytes(folder / "r.dat", kGolden);
    QuandelRecordSet set(&game);
    ASSERT_EQ(1, set.OpenFile((folder / "r.dat").c_str()));
    ASSERT_EQ(1, set.m_nCount);
    EXPECT_EQ(5, set.m_pRecords[0]->m_nKey);
    EXPECT_TRUE(set.m_pRecords[0]->m_Tag.IsEqual("Level Save"));
    // The offset counts from the start of the file: block at 12, 8 bytes of key and tag length, 10
    // bytes of tag.
    EXPECT_EQ(30, set.m_pRecords[0]->m_nDataOffset);
    // The buffer belongs to the caller, who releases it with free and not delete.
    unsigned char* data = set.ReadRecordData(0);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0, memcmp(data, "ABCD", 4));
    free(data);
    // With one record just index 0 is valid; the index after it and a negative one give null.
    EXPECT_EQ(nullptr, set.ReadRecordData(1));
    EXPECT_EQ(nullptr, set.ReadRecordData(-1));
}

} // namespace
