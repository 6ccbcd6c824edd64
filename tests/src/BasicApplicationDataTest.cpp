/*
 * Saves and loads the game's settings through CFileTestGame and checks both the values and the
 * exact bytes of global.opt. Two formats are covered: the field-by-field one, chosen by
 * CMethodOneData, and the raw block that a plain game uses. Loading succeeds even with a missing
 * or damaged file, so m_bAppDataCreated is what tells defaults from values read. Saving must
 * either replace the whole file or leave the old one as it was, which the size limit and child
 * process tests check.
 */
#include "BasicApplicationData.h"

#include "LogCapture.h"
#include "MemFile.h"
#include "serializer.h"
#include "src/FileTestGame.h"
#include "src/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The game's way of storing its settings: field by field, with its own
// default volumes and, optionally, more data after the engine block.
class CMethodOneData : public CBasicApplicationData
{
public:
    int GetSerializeMethod() override { return 1; }
    void SetDefaultApplicationData() override
    {
        // The base defaults come first because they set both volumes to 50; called last, they
        // would undo the 60 and 40.
        CBasicApplicationData::SetDefaultApplicationData();
        m_nVolume = 60;
        m_nMusicVolume = 40;
    }
    bool Serialize(IFile* file, bool writing) override
    {
        // The engine block has to go first, so the extra bytes land after its end text and its
        // offsets stay the same.
        if (!CBasicApplicationData::Serialize(file, writing))
            return false;
        SerializeHelper2 helper(file, writing);
        if (m_nExtraBytes > 0)
        {
            // The buffer is local, so the extra bytes only add length to a saved file; on reading
            // they are dropped.
            Bytes extra((size_t)m_nExtraBytes, 'e');
            helper.Serialize(extra.data(), m_nExtraBytes);
        }
        return helper.IsComplete();
    }
    // Set by a test to grow the file. At 0 the file is just the 195-byte engine block.
    int m_nExtraBytes = 0;
};

Bytes GoldenEngineBlock()
{
    // Little-endian fields without padding: the version at offset 0, the volume 0x3C = 60 at 5 and
    // the music volume 0x28 = 40 at 10. These fields take 19 bytes.
    Bytes b = {0x01, 0, 0, 0, 0x01, 0x3C, 0, 0, 0, 0x01, 0x28, 0, 0, 0, 0x00, 0, 0, 0, 0};
    // 160 bytes is the room for 32 key codes of four bytes and 32 flags of one byte, all zero by
    // default.
    b.insert(b.end(), 160, 0);
    // The end text is stored with its length in front: 12 at offset 179, then the characters at
    // 183 to 194. That gives 19 + 160 + 16 = 195 bytes.
    const Bytes tail = {0x0C, 0, 0, 0, 'B', 'a', 's', 'i', 'c', 'D', 'a', 't', 'a', 'E', 'n', 'd'};
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

class SettingsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Game.m_Folder = m_Folder.Path();
        m_Game.m_MakeAppData = [] { return new CMethodOneData(); };
    }
    std::string SettingsPath() { return m_Folder / "global.opt"; }
    // The cast holds only after a load has filled m_pAppData through the maker set in SetUp.
    CMethodOneData* Data() { return static_cast<CMethodOneData*>(m_Game.m_pAppData); }

    ScratchFolder m_Folder;
    CFileTestGame m_Game;
};

TEST_F(SettingsFile, DefaultsAreWrittenAsTheGolden195Bytes)
{
    ASSERT_TRUE(m_Game.LoadOrCreateDefaultAppData());
    EXPECT_TRUE(m_Game.m_bAppDataCreated);
    ASSERT_TRUE(m_Game.SaveAppData());
    const Bytes written = ReadBytes(SettingsPath());
    EXPECT_EQ(195u, written.size());
    EXPECT_EQ(GoldenEngineBlock(), written);
    EXPECT_FALSE(FileExists(SettingsPath() + ".tmp"));
}

TEST_F(SettingsFile, FreshInstallDefaults)
{
    ASSERT_TRUE(m_Game.LoadOrCreateDefaultAppData());
    EXPECT_EQ(60, Data()->m_nVolume);
    EXPECT_EQ(40, Data()->m_nMusicVolume);

    // Without a maker this game gets the base class data, so the engine's own volumes of 50 show.
    CFileTestGame plain(m_Folder.Path());
    ASSERT_TRUE(plain.LoadOrCreateDefaultAppData());
    EXPECT_TRUE(plain.m_bAppDataCreated);
    EXPECT_TRUE(plain.m_pAppData->m_bSoundOn);
    EXPECT_TRUE(plain.m_pAppData->m_bMusicOn);
    EXPECT_EQ(50, plain.m_pAppData->m_nVolume);
    EXPECT_EQ(50, plain.m_pAppData->m_nMusicVolume);
    EXPECT_FALSE(plain.m_pAppData->m_bMuteAll);
    EXPECT_EQ(0, plain.m_pAppData->m_nLandscapePreference);
}

TEST_F(SettingsFile, ASavedFileReadsBack)
{
    ASSERT_TRUE(m_Game.LoadOrCreateDefaultAppData());
    Data()->m_nVolume = 77;
    Data()->m_bMusicOn = false;
    // Slot 31 is the last of the 32, so a loop that stops early would lose it.
    Data()->m_nKeyCodes[31] = 1234;
    Data()->m_bKeyFlags[31] = true;
    Data()->m_nLandscapePreference = 3;
    ASSERT_TRUE(m_Game.SaveAppData());

    CFileTestGame again(m_Folder.Path());
    // The second game needs the same maker, or it would read the file as a raw block.
    again.m_MakeAppData = m_Game.m_MakeAppData;
    ASSERT_TRUE(again.LoadOrCreateDefaultAppData());
    EXPECT_FALSE(again.m_bAppDataCreated);
    EXPECT_EQ(77, again.m_pAppData->m_nVolume);
    EXPECT_FALSE(again.m_pAppData->m_bMusicOn);
    EXPECT_EQ(1234, again.m_pAppData->m_nKeyCodes[31]);
    EXPECT_TRUE(again.m_pAppData->m_bKeyFlags[31]);
    EXPECT_EQ(3, again.m_pAppData->m_nLandscapePreference);
}

TEST_F(SettingsFile, DamagedFilesBringBackTheDefaults)
{
    Bytes changed = GoldenEngineBlock();
    // 77 differs from the default 60. A file cut at 100 still holds this volume, so reading 60
    // afterwards shows that values taken in before the damage was found are discarded too.
    changed[5] = 77; // volume
    struct Case
    {
        std::string name;
        Bytes file;
    };
    std::vector<Case> cases;
    // Covers each length from 0, an empty file, to 194, where just the last character of the end
    // text is missing.
    for (size_t length = 0; length < 195; length++)
        cases.push_back(
            {"cut at " + std::to_string(length), Bytes(changed.begin(), changed.begin() + (long)length)});
    Bytes wrongText = changed;
    wrongText[194] = 'D';
    cases.push_back({"BasicDataEnD", wrongText});
    Bytes wrongLength = changed;
    // Offset 179 is the low byte of the end text's length, 12 in an intact file.
    wrongLength[179] = 11;
    cases.push_back({"end text length 11", wrongLength});
    for (const Case& c : cases)
    {
        WriteBytes(SettingsPath(), c.file);
        delete m_Game.m_pAppData;
        // The test frees the data itself, so the pointer must not be left dangling for the next
        // load.
        m_Game.m_pAppData = nullptr;
        ASSERT_TRUE(m_Game.LoadOrCreateDefaultAppData()) << c.name;
        EXPECT_TRUE(m_Game.m_bAppDataCreated) << c.name;
        EXPECT_EQ(60, Data()->m_nVolume) << c.name;
    }
}

// A damaged settings file is named once when it is read; a first start,
// with no file yet, says nothing.
TEST_F(SettingsFile, ADamagedFileIsNamedAFirstStartIsQuiet)
{
    {
        // The inner scope ends this capture before the second one starts, so each sees only its
        // own load.
        ScopedLogCapture log;
        ASSERT_TRUE(m_Game.LoadOrCreateDefaultAppData());
        EXPECT_EQ(log.All(), "");
    }
    Bytes cut = GoldenEngineBlock();
    cut.resize(100);
    WriteBytes(SettingsPath(), cut);
    delete m_Game.m_pAppData;
    m_Game.m_pAppData = nullptr;
    ScopedLogCapture log;
    ASSERT_TRUE(m_Game.LoadOrCreateDefaultAppData());
    // Comparing the whole log also catches a message that is written twice.
    EXPECT_EQ(log.All(), "Settings: " + SettingsPath() + ": damaged or cut short; the defaults stay\n");
}

// Version 7 loads like version 1 and is kept in m_nVersion; the engine block leaves judging it to
// others.
TEST_F(SettingsFile, TheEngineBlockDoesNotJudgeTheVersion)
{
    Bytes file = GoldenEngineBlock();
    file[0] = 7;
    file[5] = 77;
    WriteBytes(SettingsPath(), file);
    ASSERT_TRUE(m_Game.LoadOrCreateDefaultAppData());
    EXPECT_FALSE(m_Game.m_bAppDataCreated);
    EXPECT_EQ(7, Data()->m_nVersion);
    EXPECT_EQ(77, Data()->m_nVolume);
}

TEST_F(SettingsFile, DataThatDoesNotFitLeavesTheOldFile)
{
    ASSERT_TRUE(m_Game.LoadOrCreateDefaultAppData());
    WriteBytes(SettingsPath(), BytesOf("the old file"));
    // 14806 extra bytes make 15001, one over the limit of 15000; the 14805 used below fill it
    // exactly.
    Data()->m_nExtraBytes = 15000 - 195 + 1;
    EXPECT_FALSE(m_Game.SaveAppData());
    EXPECT_EQ(BytesOf("the old file"), ReadBytes(SettingsPath()));
    Data()->m_nExtraBytes = 15000 - 195;
    EXPECT_TRUE(m_Game.SaveAppData());
    EXPECT_EQ(15000u, ReadBytes(SettingsPath()).size());
}

TEST_F(SettingsFile, AnUnwritableFolderIsReportedAsAFailure)
{
    m_Game.m_Folder = m_Folder / "missing/folder/";
    ASSERT_TRUE(m_Game.LoadOrCreateDefaultAppData());
    EXPECT_FALSE(m_Game.SaveAppData());
    // This folder can be written to, but nothing was loaded, so there is no data to save.
    CFileTestGame noData(m_Folder.Path());
    EXPECT_FALSE(noData.SaveAppData());
}

// Saves in a child process that may write at most limit bytes to a file,
// the way a full disk or a kill in mid-write would stop it. Answers the
// child's exit status.
int SaveWithFileSizeLimit(CFileTestGame& game, rlim_t limit, bool dieOnLimit)
{
    // The limits and the signal setting stay in the child, so the parent can go on writing files
    // normally.
    const pid_t child = fork();
    if (child == 0)
    {
        // SIGXFSZ dumps core by default; a zero limit keeps a core file from being left behind.
        struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // With the default action the write past the limit kills the child. Ignored, the signal
        // lets that write fail with an error, which SaveAppData has to notice and report.
        signal(SIGXFSZ, dieOnLimit ? SIG_DFL : SIG_IGN);
        struct rlimit size = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        // _exit skips the exit handlers and does not flush output buffers copied from the parent,
        // which would print their text twice.
        _exit(game.SaveAppData() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(SettingsFile, AnInterruptedSaveLeavesTheOldFileReadable)
{
    ASSERT_TRUE(m_Game.LoadOrCreateDefaultAppData());
    Data()->m_nVolume = 11;
    ASSERT_TRUE(m_Game.SaveAppData());
    const Bytes old = ReadBytes(SettingsPath());
    Data()->m_nVolume = 99;
    // The new file would take 195 + 4000 = 4195 bytes, so the limit of 1000 stops it partway,
    // while the old file of 195 bytes lies well below it.
    Data()->m_nExtraBytes = 4000;

    const int killed = SaveWithFileSizeLimit(m_Game, 1000, true);
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGXFSZ);
    EXPECT_EQ(old, ReadBytes(SettingsPath()));

    const int failed = SaveWithFileSizeLimit(m_Game, 1000, false);
    EXPECT_TRUE(WIFEXITED(failed) && WEXITSTATUS(failed) == 1);
    EXPECT_EQ(old, ReadBytes(SettingsPath()));
    // Checked only after the failed save, because a killed process gets no chance to remove its
    // temporary file.
    EXPECT_FALSE(FileExists(SettingsPath() + ".tmp"));

    CFileTestGame again(m_Folder.Path());
    again.m_MakeAppData = m_Game.m_MakeAppData;
    ASSERT_TRUE(again.LoadOrCreateDefaultAppData());
    EXPECT_FALSE(again.m_bAppDataCreated);
    EXPECT_EQ(11, again.m_pAppData->m_nVolume);
}

TEST_F(SettingsFile, RawBlockMethodRoundTrips)
{
    CFileTestGame plain(m_Folder.Path());
    ASSERT_TRUE(plain.LoadOrCreateDefaultAppData());
    plain.m_pAppData->m_nVolume = 33;
    plain.m_pAppData->m_nKeyCodes[2] = -5;
    plain.m_pAppData->m_bKeyFlags[7] = true;
    ASSERT_TRUE(plain.SaveAppData());
    const Bytes written = ReadBytes(SettingsPath());
    // The raw block has four-byte markers at both ends, at offsets 0 and 188, and keeps the volume
    // at offset 8 rather than 5.
    ASSERT_EQ(192u, written.size());
    EXPECT_EQ(BytesOf("APPS"), Bytes(written.begin(), written.begin() + 4));
    EXPECT_EQ(BytesOf("APPE"), Bytes(written.begin() + 188, written.end()));
    EXPECT_EQ(33, written[8]);

    CFileTestGame again(m_Folder.Path());
    ASSERT_TRUE(again.LoadOrCreateDefaultAppData());
    EXPECT_FALSE(again.m_bAppDataCreated);
    EXPECT_EQ(33, again.m_pAppData->m_nVolume);
    EXPECT_EQ(-5, again.m_pAppData->m_nKeyCodes[2]);
    EXPECT_TRUE(again.m_pAppData->m_bKeyFlags[7]);

    Bytes damaged = written;
    // Turns the end marker into "AXPE"; the load then falls back to defaults, which put the right
    // marker back in memory.
    damaged[189] = 'X';
    WriteBytes(SettingsPath(), damaged);
    CFileTestGame third(m_Folder.Path());
    ASSERT_TRUE(third.LoadOrCreateDefaultAppData());
    EXPECT_TRUE(third.m_bAppDataCreated);
    EXPECT_EQ(Convert4CharToInt("APPE"), third.m_pAppData->m_nEndMarker);
}

TEST(SettingsDefaults, ControlsDefaultsClearKeyFlagsOneToFive)
{
    CBasicApplicationData data;
    for (int i = 0; i < 32; i++)
    {
        // Flags start as true and each code gets its own number, so any slot the defaults touch
        // shows up. Only flags 1 to 5 may change.
        data.m_bKeyFlags[i] = true;
        data.m_nKeyCodes[i] = i;
    }
    data.SetDefaultApplicationData();
    for (int i = 0; i < 32; i++)
    {
        EXPECT_EQ(i < 1 || i > 5, data.m_bKeyFlags[i]) << i;
        EXPECT_EQ(i, data.m_nKeyCodes[i]) << i;
    }
    // In little-endian order the bytes are 41 50 50 53, which spell "APPS"; the end marker differs
    // only in its last letter, 0x45 for 'E'.
    EXPECT_EQ(0x53505041, data.m_nStartMarker);
    EXPECT_EQ(0x45505041, data.m_nEndMarker);
}

} // namespace
