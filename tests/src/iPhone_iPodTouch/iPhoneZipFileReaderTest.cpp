/*
 * Checks a zip pack reader against archives from two sources: packs built in memory by BuildPack
 * and written to a scratch folder for each test, and zips made once per suite by MakePythonZips.
 * The helper Read folds each outcome, contents or failure, into one byte string, so a single
 * comparison covers both. Damaged archives come from overwriting header fields at fixed offsets in
 * a good pack. The last tests put packs behind the game object and load entries through
 * CMemoryFile, which shows how a full path becomes an entry name.
 */
#include "iPhoneZipFileReader.h"

#include "FixedPoint.h"
#include "MemFile.h"
#include "src/FileTestGame.h"
#include "src/PackTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{

class PackReader : public ::testing::Test
{
protected:
    // GoogleTest runs this once per suite, and PackLookup inherits it, so the folder is made and
    // deleted again for that suite. Teardown clears the pointer for that reason.
    static void SetUpTestSuite()
    {
        s_pPythonZips = new ScratchFolder();
        // The result is kept rather than asserted here, so tests that need no Python zip still
        // run. A test that opens one has to assert the flag first.
        s_bPythonZipsMade = MakePythonZips(s_pPythonZips->Path());
    }
    static void TearDownTestSuite()
    {
        delete s_pPythonZips;
        s_pPythonZips = nullptr;
    }
    // Valid only between the suite's setup and teardown, since it dereferences the shared folder.
    static std::string PythonZip(const char* name) { return *s_pPythonZips / name; }

    // Writes bytes as a pack and opens it in a fresh reader.
    int Open(const Bytes& pack)
    {
        // Loops call this repeatedly: the same path is written again and the same reader is
        // initialised again with no Close between, so Init must also cope with a reader that has
        // already been used.
        WriteBytes(m_Folder / "test.pak", pack);
        return m_Reader.Init((m_Folder / "test.pak").c_str());
    }
    // Failures come back as marker text: "<missing>" when the name or length lookup does not
    // return 1, "<overrun>" when guard bytes changed, "<read N>" for another result of ReadFile.
    // None of the test entries may hold such text as its real contents.
    Bytes Read(const char* name)
    {
        int index = -1;
        long length = -1;
        if (m_Reader.IndexFromName(name, &index) != 1 || m_Reader.get_FileLength(index, &length) != 1)
            return BytesOf("<missing>");
        // Room beyond the entry shows any write past its end.
        Bytes out((size_t)length + 16, 0xEE);
        // ReadFile is given no buffer size, so it relies on the caller having asked get_FileLength
        // first.
        const int result = m_Reader.ReadFile(index, out.data());
        // Checked before the result, so that a read that fails must also keep within the entry's
        // length.
        for (size_t i = (size_t)length; i < out.size(); i++)
            if (out[i] != 0xEE)
                return BytesOf("<overrun>");
        if (result != 1)
            return BytesOf("<read " + std::to_string(result) + ">");
        out.resize((size_t)length);
        return out;
    }

    static ScratchFolder* s_pPythonZips;
    static bool s_bPythonZipsMade;
    ScratchFolder m_Folder;
    CFileTestGame m_Game;
    // Declared after m_Game, so it is constructed when the game already exists and destroyed
    // before it.
    CiPhoneZipFileReader m_Reader{&m_Game};
};

ScratchFolder* PackReader::s_pPythonZips = nullptr;
bool PackReader::s_bPythonZipsMade = false;

// 203 bytes: a long run that deflates well, and a different tail, so that losing the last bytes
// changes the comparison.
const Bytes kText = BytesOf(std::string(200, 't') + "end");

// Order and names matter to the tests below: they expect five entries, "a/b.txt" at index 0 with
// its 7-character name, and "stored.bin" at index 1. The flag asks for storing without
// compression. Adding or moving an entry means adjusting the offsets and counts in those tests.
std::vector<PackEntry> BuilderEntries()
{
    return {{"a/b.txt", kText, false},
            {"stored.bin", CountingBytes(1000), true},
            {"ab", BytesOf("first of the pair"), true},
            {"bR", BytesOf("second of the pair"), false},
            {"empty.txt", Bytes(), false}};
}

TEST_F(PackReader, BuilderPackEntriesComeBackByteExact)
{
    ASSERT_EQ(1, Open(BuildPack(BuilderEntries())));
    for (const PackEntry& e : BuilderEntries())
    {
        std::string name = e.name;
        // The pack is built with forward slashes, but the reader knows its entries by backslashes
        // only.
        std::replace(name.begin(), name.end(), '/', '\\');
        EXPECT_EQ(e.data, Read(name.c_str())) << name;
    }
    long count = 0;
    EXPECT_EQ(1, m_Reader.get_FilesCount(&count));
    EXPECT_EQ(5, count);
}

TEST_F(PackReader, PythonZipEntriesComeBackByteExact)
{
    ASSERT_TRUE(s_bPythonZipsMade);
    ASSERT_EQ(1, m_Reader.Init(PythonZip("plain.zip").c_str()));
    std::string hello;
    for (int i = 0; i < 50; i++)
        hello += "hello pack ";
    EXPECT_EQ(BytesOf(hello), Read("a\\b.txt"));
    EXPECT_EQ(CountingBytes(1000), Read("stored.bin"));
    EXPECT_EQ(Bytes(), Read("empty.txt"));
    // The same name twice: the first in directory order wins.
    EXPECT_EQ(BytesOf("first"), Read("dup.txt"));
}

TEST_F(PackReader, NamesAreFoundOnlyWithBackslashes)
{
    ASSERT_EQ(1, Open(BuildPack(BuilderEntries())));
    int index = -1;
    EXPECT_EQ(1, m_Reader.IndexFromName("a\\b.txt", &index));
    EXPECT_EQ(0, index);
    // An unknown name gives 0, not a negative code; the negative codes are for misuse and
    // failures.
    EXPECT_EQ(0, m_Reader.IndexFromName("a/b.txt", &index));
    char name[256];
    // The name is handed out with the backslash although the pack was built with "a/b.txt". No
    // buffer size is passed, so the caller must provide enough room.
    EXPECT_EQ(1, m_Reader.get_FileName(0, name));
    EXPECT_STREQ("a\\b.txt", name);
}

TEST_F(PackReader, EqualHashesAreToldApartByTheName)
{
    // A precondition of the test: if GetHashCode changed so that these two names no longer
    // collide, the reads below would prove nothing about collisions.
    ASSERT_EQ(GetHashCode("ab"), GetHashCode("bR"));
    ASSERT_TRUE(s_bPythonZipsMade);
    ASSERT_EQ(1, m_Reader.Init(PythonZip("plain.zip").c_str()));
    EXPECT_EQ(BytesOf("first of the pair"), Read("ab"));
    EXPECT_EQ(BytesOf("second of the pair"), Read("bR"));
}

// With a data descriptor the sizes follow the entry's data and the local header need not hold
// them, so the central directory is the place to learn them before reading.
TEST_F(PackReader, DataDescriptorEntriesTakeTheCentralSizes)
{
    ASSERT_TRUE(s_bPythonZipsMade);
    ASSERT_EQ(1, m_Reader.Init(PythonZip("descriptor.zip").c_str()));
    std::string streamed;
    for (int i = 0; i < 100; i++)
        streamed += "streamed ";
    EXPECT_EQ(BytesOf(streamed), Read("d\\deflated.txt"));
    EXPECT_EQ(CountingBytes(300), Read("d\\stored.bin"));
}

// Expects -4 when no end record is found at the end of the file and -5 when the end record is
// there but the directory does not hold together. After either failure the reader must behave as
// if nothing were open.
TEST_F(PackReader, ArchivesThatCannotBeIndexed)
{
    const Bytes good = BuildPack(BuilderEntries());
    // A zip end record without a comment is 22 bytes long and closes the file.
    const size_t end = good.size() - 22;
    const size_t central = CentralDirectoryStart(good);
    struct Case
    {
        const char* name;
        Bytes pack;
        int expected;
    };
    std::vector<Case> cases;
    // The last 21 bytes, one fewer than an end record needs.
    cases.push_back({"shorter than an end record", Bytes(good.end() - 21, good.end()), -4});
    cases.push_back({"empty file", Bytes(), -4});
    Bytes badEnd = good;
    badEnd[end] ^= 1;
    cases.push_back({"wrong end signature", badEnd, -4});
    Bytes badCentral = good;
    badCentral[central] ^= 1;
    cases.push_back({"wrong central signature", badCentral, -5});
    Bytes longName = good;
    // Offset 28 of a central record is the name length. 65535 reaches far past this small
    // directory.
    WriteLE16(&longName[central + 28], 0xFFFF);
    cases.push_back({"a name running past the directory", longName, -5});
    Bytes longExtra = good;
    // Offset 30 is the length of the extra field, which follows the name; here it claims 16384
    // bytes.
    WriteLE16(&longExtra[central + 30], 0x4000);
    cases.push_back({"an extra field running past the directory", longExtra, -5});
    Bytes moreEntries = good;
    // Offset 8 of the end record is the number of entries on this disk. It claims 60 where five
    // records exist, and the total at offset 10 is left alone.
    WriteLE16(&moreEntries[end + 8], 60);
    cases.push_back({"more entries than records", moreEntries, -5});
    Bytes hugeDirectory = good;
    // Offset 12 is the directory size. The value lies just below the largest signed 32-bit number,
    // so adding an offset to it in an int could overflow.
    WriteLE32(&hugeDirectory[end + 12], 0x7FFFFFF0);
    cases.push_back({"a directory larger than the archive", hugeDirectory, -5});
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, Open(c.pack)) << c.name;
        long count = 7;
        EXPECT_EQ(-3, m_Reader.get_FilesCount(&count)) << c.name;
        int index = 0;
        EXPECT_EQ(-6, m_Reader.IndexFromName("ab", &index)) << c.name;
    }
    ASSERT_TRUE(s_bPythonZipsMade);
    // An archive comment follows the end record and moves it away from the last 22 bytes; such a
    // file is refused, not searched.
    EXPECT_EQ(-4, m_Reader.Init(PythonZip("comment.zip").c_str()));
    EXPECT_EQ(-4, m_Reader.Init((m_Folder / "missing.pak").c_str()));
}

// Here the archive itself opens and only one entry is bad. "<missing>" means the lookup already
// refused it, "<read -5>" that the length was given out and ReadFile then failed.
TEST_F(PackReader, EntriesThatCannotBeRead)
{
    ASSERT_TRUE(s_bPythonZipsMade);
    // A compression method the reader does not support has its own code, -7, apart from the -5 for
    // damaged data.
    ASSERT_EQ(1, m_Reader.Init(PythonZip("bzip2.zip").c_str()));
    EXPECT_EQ(BytesOf("<read -7>"), Read("b.txt"));

    const Bytes good = BuildPack(BuilderEntries());
    const size_t central = CentralDirectoryStart(good);
    // Entry 0 is "a/b.txt" (deflated, at offset 0), entry 1 "stored.bin".
    const size_t storedLocal = ReadLE32(&good[central + 46 + 7 + 42]);
    // A central record has 46 fixed bytes, then the name. Entry 0's name has 7 characters, so
    // entry 1's record starts 53 bytes into the directory.
    const size_t storedCentral = central + 46 + 7;
    struct Case
    {
        const char* name;
        Bytes pack;
        const char* entry;
        Bytes expected;
    };
    std::vector<Case> cases;
    Bytes badLocal = good;
    badLocal[0] ^= 1;
    cases.push_back({"wrong local signature", badLocal, "a\\b.txt", BytesOf("<read -5>")});
    Bytes truncated = good;
    const unsigned int packed = ReadLE32(&good[18]);
    // Offset 18 of the local header and offset 20 of the central record both hold the packed size.
    // Halving both keeps them in agreement, so only inflating can reveal the damage.
    WriteLE32(&truncated[18], packed / 2);
    WriteLE32(&truncated[central + 20], packed / 2);
    cases.push_back({"a deflate stream cut short", truncated, "a\\b.txt", BytesOf("<read -5>")});
    Bytes overlong = good;
    // Only the local packed size changes; the central record still says 1000.
    WriteLE32(&overlong[storedLocal + 18], 5000);
    cases.push_back(
        {"a stored entry whose local size is larger", overlong, "stored.bin", BytesOf("<read -5>")});
    Bytes sizesDisagree = good;
    // A stored entry must have equal packed and unpacked sizes. 900 against 1000 is refused before
    // any buffer is sized.
    WriteLE32(&sizesDisagree[storedCentral + 24], 900);
    cases.push_back(
        {"a stored entry whose sizes disagree", sizesDisagree, "stored.bin", BytesOf("<missing>")});
    Bytes beyond = good;
    WriteLE32(&beyond[storedCentral + 42], 0x7FFFFF00);
    cases.push_back({"a local header outside the archive", beyond, "stored.bin", BytesOf("<missing>")});
    Bytes inflated = good;
    // Read would allocate this length plus 16 bytes, so the lookup has to refuse it.
    WriteLE32(&inflated[central + 24], 0x7FFFFFFF);
    cases.push_back({"an impossible uncompressed size", inflated, "a\\b.txt", BytesOf("<missing>")});
    Bytes shortStream = good;
    // Claims 213 bytes while the stream yields 203, which shows only once inflating ends.
    WriteLE32(&shortStream[central + 24], (unsigned int)kText.size() + 10);
    cases.push_back(
        {"an entry that inflates to less than it claims", shortStream, "a\\b.txt", BytesOf("<read -5>")});
    for (const Case& c : cases)
    {
        ASSERT_EQ(1, Open(c.pack)) << c.name;
        EXPECT_EQ(c.expected, Read(c.entry)) << c.name;
    }
}

TEST_F(PackReader, ArgumentChecks)
{
    int index = 0;
    long value = 0;
    unsigned char byte = 0;
    // Nothing is open yet: lookup and reading give -6, closing gives -5.
    EXPECT_EQ(-6, m_Reader.IndexFromName("x", &index));
    EXPECT_EQ(-6, m_Reader.ReadFile(0, &byte));
    EXPECT_EQ(-5, m_Reader.Close());
    ASSERT_EQ(1, Open(BuildPack(BuilderEntries())));
    EXPECT_EQ(-101, m_Reader.IndexFromName(nullptr, &index));
    EXPECT_EQ(-101, m_Reader.IndexFromName("x", nullptr));
    EXPECT_EQ(-101, m_Reader.ReadFile(0, nullptr));
    // Indexes run from 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(-102, m_Reader.ReadFile(5, &byte));
    EXPECT_EQ(-102, m_Reader.ReadFile(-1, &byte));
    EXPECT_EQ(-102, m_Reader.get_FileLength(5, &value));
    EXPECT_EQ(1, m_Reader.ReadFileOffset(1, &value));
    const Bytes pack = BuildPack(BuilderEntries());
    // The offset is that of the data, not of the header: 30 fixed bytes of local header plus the
    // 10 characters of "stored.bin".
    EXPECT_EQ(30 + 10, value - (long)ReadLE32(&pack[CentralDirectoryStart(pack) + 46 + 7 + 42]));
    EXPECT_STREQ((m_Folder.Path()).c_str(), m_Reader.GetZipDirectory().GetDataConst());
    EXPECT_EQ(1, m_Reader.Close());
    EXPECT_EQ(-5, m_Reader.Close());
}

TEST_F(PackReader, ZipDirectoryIsThePathCutAfterItsLastSeparator)
{
    const struct
    {
        const char* path;
        const char* directory;
    } cases[] = {{"/data/game/x.pak", "/data/game/"}, {"c:\\game\\x.pak", "c:\\game\\"}, {"x.pak", "x"}};
    for (const auto& c : cases)
    {
        CiPhoneZipFileReader reader(&m_Game);
        // The result is ignored because the directory is taken from the path whether or not a file
        // opens. In "/data/game/x.pak" the last separator is at index 10, so 11 characters stay.
        reader.Init(c.path);
        EXPECT_STREQ(c.directory, reader.GetZipDirectory().GetDataConst()) << c.path;
    }
}

// Writes two packs but opens neither; each test chooses what the game uses through UsePack.
class PackLookup : public PackReader
{
protected:
    void SetUp() override
    {
        m_Game.m_Folder = m_Folder.Path();
        WriteBytes(
            m_Folder / "_game_iphone.pak",
            BuildPack({{"ui/styles.txt", kText, false}, {"no_file_found", BytesOf("the fallback"), true}}));
        // Despite the file's name this pack has one entry, which the first pack lacks, so a hit on
        // it shows which pack answered.
        WriteBytes(m_Folder / "empty.pak", BuildPack({{"ui/only_here.txt", BytesOf("second pack"), true}}));
    }
    Bytes OpenThroughGame(const std::string& path, unsigned int mode = FILE_MODE_READ)
    {
        CMemoryFile file;
        if (!file.Open(&m_Game, path.c_str(), mode))
            return BytesOf("<not found>");
        // In exists mode Open succeeds without leaving a file open, so success and being opened
        // are checked separately.
        if (!file.IsOpened())
            return BytesOf("<exists>");
        // Copies the contents, since the buffer belongs to a local file object.
        return Bytes(file.GetBuffer(), file.GetBuffer() + file.GetSize());
    }
};

TEST_F(PackLookup, MemoryFilesComeFromTheCommonPackByAbsolutePath)
{
    ASSERT_EQ(1, m_Game.UsePack(m_Folder / "_game_iphone.pak"));
    EXPECT_EQ(kText, OpenThroughGame(m_Folder / "ui\\styles.txt"));
    EXPECT_EQ(BytesOf("<exists>"),
              OpenThroughGame(m_Folder / "ui\\styles.txt", FILE_MODE_READ | FILE_MODE_EXISTS));
    EXPECT_EQ(BytesOf("<not found>"), OpenThroughGame(m_Folder / "ui/styles.txt"));
    // The pack's folder is skipped by length, not compared.
    EXPECT_EQ(kText, OpenThroughGame(std::string(m_Folder.Path().size(), '#') + "ui\\styles.txt"));
    // A path no longer than the folder is looked up as "no_file_found".
    EXPECT_EQ(BytesOf("the fallback"), OpenThroughGame(m_Folder.Path()));
    // Single-pack mode never asks the second pack.
    EXPECT_EQ(BytesOf("<not found>"), OpenThroughGame(m_Folder / "ui\\only_here.txt"));
}

TEST_F(PackLookup, OutsideSinglePackModeTheResolutionPackIsAskedSecond)
{
    // A second path makes UsePack leave single-pack mode.
    ASSERT_EQ(1, m_Game.UsePack(m_Folder / "_game_iphone.pak", m_Folder / "empty.pak"));
    EXPECT_EQ(BytesOf("second pack"), OpenThroughGame(m_Folder / "ui\\only_here.txt"));
    EXPECT_EQ(kText, OpenThroughGame(m_Folder / "ui\\styles.txt"));
}

// SetUp has written both packs to disk, but without UsePack they are not searched.
TEST_F(PackLookup, WithoutACommonPackNothingIsFound)
{
    EXPECT_EQ(BytesOf("<not found>"), OpenThroughGame(m_Folder / "ui\\styles.txt"));
}

} // namespace
