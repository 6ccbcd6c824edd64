/*
 * Checks the player data end to end: user profiles, high-score tables and the settings file that
 * holds both. The small helpers at the top flatten live objects into plain strings and ids, so
 * that whole states can be compared in one expectation. Tests on the PlayerData fixture work on
 * one data object, which they change directly, write through a memory file or read from hand-built
 * byte images; HighScores adds a fake Game Center and a first profile named John. The later tests
 * go through a game object and a real global.opt in a scratch folder, because refusing a file,
 * falling back to defaults and replacing the old file happen at that level.
 */
#include "ApplicationData.h"

#include "LogCapture.h"
#include "MemFile.h"
#include "PlayerDataFixtures.h"
#include "platform/Device.h"
#include "platform/GameKit.h"
#include "src/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

typedef CPlayerFileWriter::TProfile TProfile;

// Walks the used slots only, in slot order, so a comparison checks both which ids are in use and
// how the profiles moved up after a removal.
std::vector<int> Ids(const CApplicationData& data)
{
    std::vector<int> ids;
    for (int i = 0; i < data.m_nNumUserProfiles; i++)
        ids.push_back(data.m_UserProfiles[i].m_nId);
    return ids;
}

std::vector<std::string> TableIds(const CApplicationData& data)
{
    std::vector<std::string> ids;
    for (int i = 0; i < data.m_HighScoreTables.GetCount(); i++)
        ids.push_back(data.m_HighScoreTables[i]->m_strLevelId.GetDataConst());
    return ids;
}

std::vector<std::string> Unlocked(const TUserProfile& profile)
{
    std::vector<std::string> ids;
    for (int i = 0; i < profile.m_UnlockedLevels.GetCount(); i++)
        ids.push_back(profile.m_UnlockedLevels[i]->GetDataConst());
    return ids;
}

// Gives one table row as text, such as "Tony 20" for a built-in entry and "John 45000 *" for one a
// player made. The star stands for a cleared default flag, so expectations can tell a built-in
// John from the player of that name.
std::string Row(const TLevelHighScoreInfo* table, int i)
{
    return std::string(table->m_Names[i]->GetDataConst()) + " " + std::to_string(table->m_Scores[i]) +
           (table->m_DefaultFlags[i] ? "" : " *");
}

class PlayerData : public ::testing::Test
{
protected:
    // The game gets its folder and the data gets its game before the defaults are set, so each
    // test starts from the state that a first start would have.
    void SetUp() override
    {
        m_Game.m_Folder = m_Folder.Path();
        m_Data.SetGamePtr(&m_Game);
        m_Data.SetDefaultApplicationData();
    }

    // Must stay a void function, since ASSERT_GE returns from it without a value. A failed add
    // ends only this helper; the calling test runs on.
    void AddNamed(const char* name)
    {
        const int slot = m_Data.AddUserProfile();
        ASSERT_GE(slot, 0);
        m_Data.SetUserName(slot, name);
    }

    // The whole file the data writes, through a memory file of the engine's
    // size.
    Bytes Written()
    {
        CMemoryFile file;
        // EXPECT is used here because the ASSERT macros cannot be used in a function that returns
        // a value. The result ends at the current position, so it holds the bytes written and not
        // the whole 15000-byte buffer.
        EXPECT_EQ(1, file.Create(15000));
        EXPECT_TRUE(m_Data.Serialize(&file, true));
        return Bytes(file.GetBuffer(), file.GetBuffer() + file.GetCurPos());
    }

    // Reads an image as a start would, on top of freshly set defaults. The eight built-in tables
    // are thus already there when reading begins, and the table lists expected by the callers show
    // that the file's tables replace them. The bytes are copied because Attach needs a writable
    // buffer, and the extra byte keeps the allocation from being of size zero.
    bool ReadInto(CApplicationData& data, const Bytes& bytes)
    {
        CMemoryFile file;
        unsigned char* copy = (unsigned char*)malloc(bytes.size() + 1);
        memcpy(copy, bytes.data(), bytes.size());
        file.Attach(copy, (int)bytes.size());
        data.SetGamePtr(&m_Game);
        data.SetDefaultApplicationData();
        return data.Serialize(&file, false);
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // data goes before the game it points to.
    ScratchFolder m_Folder;
    CPlayerDataTestGame m_Game;
    CApplicationData m_Data;
};

TEST_F(PlayerData, FreshDataHasNoProfilesTheBuiltInTablesAndTheGamesVolumes)
{
    EXPECT_EQ(0, m_Data.m_nNumUserProfiles);
    EXPECT_EQ(-1, m_Data.m_nCurrentUserProfile);
    // The order counts too: tables are kept and written in this sequence, and the golden file
    // below begins its tables with survival1.
    EXPECT_EQ((std::vector<std::string>{"survival1", "level1", "level2", "level3", "dash_game", "crates_game",
                                        "level4", "countdown_game"}),
              TableIds(m_Data));
    EXPECT_EQ(60, m_Data.m_nVolume);
    EXPECT_EQ(40, m_Data.m_nMusicVolume);
    EXPECT_EQ(1, m_Data.GetSerializeMethod());
    const TLevelHighScoreInfo* crates = m_Data.GetHighScoreTable("crates_game");
    ASSERT_NE(nullptr, crates);
    EXPECT_EQ("Tony 20", Row(crates, 0));
    EXPECT_EQ("Julie 1", Row(crates, 7));
}

// Operations: 'a' adds, 'r' removes the slot of the next digit, 'c' makes
// the next digit's slot current.
TEST_F(PlayerData, ProfileOperationsKeepCountCurrentAndIds)
{
    // lastAdd is the slot returned by the last add, or -1 when all six are taken. The ids are
    // listed in slot order after the last operation.
    struct Case
    {
        const char* ops;
        int lastAdd;
        int count;
        int current;
        std::vector<int> ids;
    };
    // Three rules are at work. Later profiles move down a slot on removal, the current index
    // follows its profile, and a new profile takes the lowest free id. In "aaac2r0" the current
    // profile 2 moves to slot 1 and stays current. In "aaac2r2" the current one itself goes, and
    // the index drops to the last slot, 1. In "aaaaaar3r1aa" the ids 0 2 4 5 remain, and the two
    // adds take 1 and then 3.
    const Case cases[] = {
        {"a", 0, 1, 0, {0}},
        {"aaaaaaa", -1, 6, 0, {0, 1, 2, 3, 4, 5}},
        {"aaar0a", 2, 3, 0, {1, 2, 0}},
        {"aaac1r1", 2, 2, 1, {0, 2}},
        {"aaac2r2", 2, 2, 1, {0, 1}},
        {"aaac2r0", 2, 2, 1, {1, 2}},
        {"ar0", 0, 0, -1, {}},
        {"aac1r0r0", 1, 0, -1, {}},
        {"aar5r-", 1, 2, 0, {0, 1}},
        {"aaaaaar3r1aa", 5, 6, 0, {0, 2, 4, 5, 1, 3}},
    };
    for (const Case& c : cases)
    {
        CApplicationData data;
        data.SetDefaultApplicationData();
        // No case expects this value, so an add that never ran would show up.
        int lastAdd = -9;
        for (const char* op = c.ops; *op; op++)
        {
            // The operand of 'r' and 'c' is read from the next character and skipped by the extra
            // step. Each of them therefore needs an operand in the table, or the loop would step
            // over the end of the string. "r-" stands for slot -1.
            if (*op == 'a')
                lastAdd = data.AddUserProfile();
            else if (*op == 'r')
                data.RemoveUserProfile(op[1] == '-' ? -1 : op[1] - '0'), op++;
            else if (*op == 'c')
                data.m_nCurrentUserProfile = op[1] - '0', op++;
        }
        EXPECT_EQ(c.lastAdd, lastAdd) << c.ops;
        EXPECT_EQ(c.count, data.m_nNumUserProfiles) << c.ops;
        EXPECT_EQ(c.current, data.m_nCurrentUserProfile) << c.ops;
        EXPECT_EQ(c.ids, Ids(data)) << c.ops;
    }
}

TEST_F(PlayerData, RemovedProfileHandsItsSlotsOnIntactAndTheFreedSlotIsResetOnReuse)
{
    // Each profile gets one level id shared with the others and one of its own, besides its own
    // run level and progress value. A list left behind, mixed up or shared between slots after the
    // move would then show.
    const char* names[] = {"Ann", "Bob", "Cy"};
    for (int i = 0; i < 3; i++)
    {
        AddNamed(names[i]);
        bool added;
        m_Data.m_UserProfiles[i].AddUnlockedLevelId("level1", added);
        m_Data.m_UserProfiles[i].AddUnlockedLevelId(names[i], added);
        m_Data.m_UserProfiles[i].m_SessionParams.m_strLevelId = names[i];
        m_Data.m_UserProfiles[i].m_nAchievementProgress[3] = 10 + i;
    }
    m_Data.RemoveUserProfile(0);
    ASSERT_EQ(2, m_Data.m_nNumUserProfiles);
    for (int i = 0; i < 2; i++)
    {
        // Slot i now holds what was in slot i + 1, so the progress reads 11 for Bob in slot 0 and
        // 12 for Cy in slot 1.
        const TUserProfile& p = m_Data.m_UserProfiles[i];
        EXPECT_EQ(names[i + 1], std::string(m_Data.GetUserName(i).GetDataConst()));
        EXPECT_EQ((std::vector<std::string>{"level1", names[i + 1]}), Unlocked(p));
        EXPECT_TRUE(p.m_SessionParams.m_strLevelId.IsEqual(names[i + 1]));
        EXPECT_EQ(11 + i, p.m_nAchievementProgress[3]);
    }
    // The slot freed at the end must be emptied at once and not only on reuse, because the save
    // writes free slots as well.
    EXPECT_EQ(0, m_Data.m_UserProfiles[2].m_UnlockedLevels.GetCount());

    // The new profile lands in slot 2 but gets id 0, the one Ann gave back. Slot and id are
    // separate numbers from here on.
    EXPECT_EQ(2, m_Data.AddUserProfile());
    const TUserProfile& fresh = m_Data.m_UserProfiles[2];
    EXPECT_EQ(0, fresh.m_nId);
    EXPECT_EQ(0, fresh.m_UnlockedLevels.GetCount());
    EXPECT_EQ(0, fresh.m_nAchievementProgress[3]);
    EXPECT_EQ(0, m_Data.GetUserName(2).Length());
}

// Keeps the slot and id of every call in order, so a test can check the sequence as well as the
// values.
class CRemovalRecorder : public IUserProfileRemovalListener
{
public:
    void OnUserProfileRemoved(int slot, int profileId) override { removed.push_back({slot, profileId}); }
    std::vector<std::pair<int, int>> removed;
};

// The new profile reuses the id, so what is filed under it must go first.
TEST_F(PlayerData, RemovalTellsTheListenerTheSlotAndTheIdBeforeTheIdIsFree)
{
    CRemovalRecorder recorder;
    m_Data.SetUserProfileRemovalListener(&recorder);
    for (int i = 0; i < 3; i++)
        m_Data.AddUserProfile();
    // After the first removal the ids are 1 and 2, so slot 1 then holds id 2 and the second call
    // must report slot 1 with id 2. Slot 4 is empty by then, and removing it must not reach the
    // listener.
    m_Data.RemoveUserProfile(0);
    m_Data.RemoveUserProfile(1);
    m_Data.RemoveUserProfile(4);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {1, 2}}), recorder.removed);
}

TEST_F(PlayerData, NamesKeepAtMostElevenCharacters)
{
    struct Case
    {
        const char* name;
        const char* stored;
    };
    const Case cases[] = {
        {"", ""},
        {"Rex", "Rex"},
        {"ABCDEFGHIJ", "ABCDEFGHIJ"},
        {"ABCDEFGHIJK", "ABCDEFGHIJK"},
        {"ABCDEFGHIJKL", "ABCDEFGHIJK"},
    };
    // Starting from a name that had to be cut makes leftovers visible: a shorter name stored over
    // it must not show the old tail.
    AddNamed("Previously long");
    for (const Case& c : cases)
    {
        m_Data.SetUserName(0, c.name);
        EXPECT_STREQ(c.stored, m_Data.GetUserName(0).Length() ? m_Data.GetUserName(0).GetDataConst() : "")
            << c.name;
        // A name of eleven characters fills its field completely, so the zero in the byte behind
        // it is what ends the text.
        EXPECT_EQ(0, m_Data.m_UserProfiles[0].m_cReserved1);
    }
    // An empty name must clear all eleven bytes and not just the first, since the field goes into
    // the file as it stands.
    m_Data.SetUserName(0, "");
    EXPECT_EQ(0, memcmp(m_Data.m_UserProfiles[0].m_szName, "\0\0\0\0\0\0\0\0\0\0\0", 11));
    // Slot 1 has no profile, so the name is dropped. Asking for the name of an unused or negative
    // slot gives an empty text.
    m_Data.SetUserName(1, "Nobody");
    EXPECT_EQ(0, m_Data.GetUserName(1).Length());
    EXPECT_EQ(0, m_Data.GetUserName(-1).Length());
}

TEST_F(PlayerData, UnlockedLevelsHoldEachIdOnce)
{
    TUserProfile& p = m_Data.m_UserProfiles[0];
    // Starts as true so that the null call has to clear it. A null id and a repeated one both
    // leave the list alone and report false; for the repeat the returned number stays 1.
    bool added = true;
    EXPECT_EQ(0, p.AddUnlockedLevelId(nullptr, added));
    EXPECT_FALSE(added);
    EXPECT_EQ(1, p.AddUnlockedLevelId("level1", added));
    EXPECT_TRUE(added);
    EXPECT_EQ(1, p.AddUnlockedLevelId("level1", added));
    EXPECT_FALSE(added);
    EXPECT_EQ(1, p.m_UnlockedLevels.GetCount());
}

// Game Center as a signed-in player sees it, unless told otherwise.
class HighScores : public PlayerData
{
protected:
    // The base part runs first because the profile added at the end needs data with defaults. John
    // becomes profile 0 and, as the first one added, the current player.
    void SetUp() override
    {
        PlayerData::SetUp();
        m_pGameKit = PlatformGameKit_InstallFake();
        m_pGameKit->authenticated = true;
        PlatformSetSystemVersion("4.3");
        AddNamed("John");
    }
    // The fake is installed for the whole process, so it must not outlive the test. One test
    // removes it itself, which means that removing it twice has to work.
    void TearDown() override { PlatformGameKit_RemoveFake(); }

    void Enter(const char* level, const char* name, int score)
    {
        CommonString n(name);
        m_Data.SetLevelHighScoreInfo(level, n, score);
    }
    // A level without a table gives an empty list, so a missing table fails the comparison instead
    // of crashing the test.
    std::vector<std::string> Rows(const char* level)
    {
        std::vector<std::string> rows;
        const TLevelHighScoreInfo* table = m_Data.GetHighScoreTable(level);
        for (int i = 0; table && i < table->GetCount(); i++)
            rows.push_back(Row(table, i));
        return rows;
    }

    PlatformGameKitFake* m_pGameKit = nullptr;
};

TEST_F(HighScores, ScoreGoesBeforeTheFirstLowerOneAndTheLastFallsOut)
{
    // 45000 goes between Howard's 50000 and Daniel's 40000, and the table stays at eight rows.
    Enter("level1", "John", 45000);
    EXPECT_EQ((std::vector<std::string>{"John 75000", "Howard 50000", "John 45000 *", "Daniel 40000",
                                        "Bruce 30000", "Jess 20000", "Bill 10000", "Steve 5000"}),
              Rows("level1"));
    EXPECT_EQ((std::vector<std::string>{"LOC_1=45000"}), m_pGameKit->scores);
    // The table also has a built-in John with 75000. The answer is 45000 because only entries made
    // by a player count, not built-in ones that share the name.
    EXPECT_EQ(45000, m_Data.GetCurrentUserHighScoreOnLevel("level1"));
}

TEST_F(HighScores, APlayerKeepsOnlyTheirBestEntry)
{
    // The first score lands behind the built-in Paul with the same 30000, in row 4. The 20000 is
    // worse than John's own entry, so it changes neither the table nor the number of reports.
    Enter("level2", "John", 30000);
    Enter("level2", "John", 20000);
    EXPECT_EQ(1u, m_pGameKit->scores.size());
    EXPECT_EQ("John 30000 *", Rows("level2")[4]);
    // The better score removes John's old row before it goes in at row 1. That pushes Paul from
    // row 3 to row 4 and leaves eight rows.
    Enter("level2", "John", 60000);
    const std::vector<std::string> rows = Rows("level2");
    EXPECT_EQ("John 60000 *", rows[1]);
    EXPECT_EQ("Paul 30000", rows[4]);
    EXPECT_EQ(8u, rows.size());
    EXPECT_EQ((std::vector<std::string>{"LOC_2=30000", "LOC_2=60000"}), m_pGameKit->scores);
}

// Only a strictly lower score gives way. The built-in John with 40000 keeps row 2, and Ann goes in
// below him.
TEST_F(HighScores, EqualScoreGoesAfterTheOlderEntry)
{
    Enter("level3", "Ann", 40000);
    EXPECT_EQ("John 40000", Rows("level3")[2]);
    EXPECT_EQ("Ann 40000 *", Rows("level3")[3]);
}

TEST_F(HighScores, ZeroNeverEntersAFullTableButIsStillReported)
{
    // The lowest row holds 50000, so the table stays as it is. John has no better entry of his own
    // here, and so the score is still sent, unlike a score below the player's own best.
    Enter("dash_game", "John", 0);
    EXPECT_EQ("Julie 50000", Rows("dash_game")[7]);
    EXPECT_EQ(8u, Rows("dash_game").size());
    EXPECT_EQ((std::vector<std::string>{"MINI_1=0"}), m_pGameKit->scores);
}

TEST_F(HighScores, ShortTableTakesAScoreAtItsEnd)
{
    // With one row in the table there is room, so even a 0 is added behind the 10. Being higher
    // than some row matters only once the table is full.
    TLevelHighScoreInfo* table = m_Data.GetHighScoreTable("level1");
    ClearHighScoreEntries(table);
    AddHighScoreEntry(table, "Max", 10);
    Enter("level1", "John", 0);
    EXPECT_EQ((std::vector<std::string>{"Max 10", "John 0 *"}), Rows("level1"));
}

TEST_F(HighScores, SignedOutPlayerGetsThePendingFlagAndNoReport)
{
    // Signed out is a passing state: the score is not sent, but the profile remembers that a
    // report is due.
    m_pGameKit->authenticated = false;
    Enter("level1", "John", 100);
    EXPECT_TRUE(m_pGameKit->scores.empty());
    EXPECT_TRUE(m_Data.m_UserProfiles[0].m_bScoreReportPending);
}

TEST_F(HighScores, WithoutGameCenterNothingIsReportedOrPending)
{
    // No Game Center at all differs from being signed out, since there is nothing to report to
    // later and the flag stays clear. The local table takes the score all the same.
    PlatformGameKit_RemoveFake();
    Enter("level1", "John", 3000);
    EXPECT_FALSE(m_Data.m_UserProfiles[0].m_bScoreReportPending);
    EXPECT_EQ("John 3000 *", Rows("level1")[7]);
}

// A score needs a table, and a table can only come from the built-in set. For any other level
// nothing is created or sent, and the query returns false.
TEST_F(HighScores, LevelWithoutABuiltInTableGetsNoScores)
{
    Enter("level9", "John", 100);
    EXPECT_EQ(nullptr, m_Data.GetHighScoreTable("level9"));
    EXPECT_TRUE(m_pGameKit->scores.empty());
    CommonString name;
    int score = -1;
    EXPECT_FALSE(m_Data.GetLevelHighScoreInfo("level9", name, score));
}

TEST_F(HighScores, DeletedTableComesBackFromTheBuiltInOnes)
{
    // Entering a score brings back the table of that level only, with its built-in rows. 17 then
    // goes in below Tony's 20; the other seven tables stay gone.
    m_Data.m_HighScoreTables.RemoveAll();
    Enter("crates_game", "John", 17);
    EXPECT_EQ((std::vector<std::string>{"crates_game"}), TableIds(m_Data));
    EXPECT_EQ("John 17 *", Rows("crates_game")[1]);
    EXPECT_EQ((std::vector<std::string>{"MINI_2=17"}), m_pGameKit->scores);
}

TEST_F(HighScores, TopEntryOfAnEmptyTableReadsEmpty)
{
    CommonString name;
    int score = 0;
    ASSERT_TRUE(m_Data.GetLevelHighScoreInfo("level4", name, score));
    EXPECT_STREQ("Steve", name.GetDataConst());
    EXPECT_EQ(75000, score);
    // A name put into the first row after the reset must not surface. The query still succeeds,
    // but answers with the placeholder name and a score of 0.
    m_Data.GetHighScoreTable("level4")->Reset();
    *m_Data.GetHighScoreTable("level4")->m_Names[0] = "Ghost";
    ASSERT_TRUE(m_Data.GetLevelHighScoreInfo("level4", name, score));
    EXPECT_STREQ("-empty-", name.GetDataConst());
    EXPECT_EQ(0, score);
}

// Asking for the best score never changes who is playing.
TEST_F(HighScores, BestScoreQueryStoresNothing)
{
    // Profile 0 has a real score on this level, so a query that quietly fell back to the first
    // profile would give 45000 instead of 0.
    Enter("level1", "John", 45000);
    struct Case
    {
        int count;
        int current;
    };
    // In each pair the current index names no used slot. The query must answer 0 and leave the
    // index as it found it.
    const Case cases[] = {{1, -1}, {1, 1}, {1, 5}, {0, 0}, {1, 7}};
    for (const Case& c : cases)
    {
        m_Data.m_nNumUserProfiles = c.count;
        m_Data.m_nCurrentUserProfile = c.current;
        EXPECT_EQ(0, m_Data.GetCurrentUserHighScoreOnLevel("level1")) << c.current;
        EXPECT_EQ(c.current, m_Data.m_nCurrentUserProfile);
    }
    // With a valid current player again, a level on which that player has made no entry also gives
    // 0.
    m_Data.m_nNumUserProfiles = 1;
    m_Data.m_nCurrentUserProfile = 0;
    EXPECT_EQ(0, m_Data.GetCurrentUserHighScoreOnLevel("level2"));
}

// Needs no fixture, since the mapping depends on the name alone. These board names are the ones
// that appear in the reports the fake records. A level without a board gives an empty text.
TEST(Leaderboards, EveryLevelMapsToItsBoardAndOthersToNone)
{
    struct Case
    {
        const char* level;
        const char* board;
    };
    const Case cases[] = {
        {"level1", "LOC_1"},
        {"level2", "LOC_2"},
        {"level3", "LOC_3"},
        {"level4", "LOC_4"},
        {"dash_game", "MINI_1"},
        {"crates_game", "MINI_2"},
        {"countdown_game", "MINI_3"},
        {"survival1", "SURVIVAL_1"},
        {"level5", ""},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        const CommonString board = LevelNameToGC_LevelID(CommonString(c.level));
        EXPECT_STREQ(c.board, board.Length() ? board.GetDataConst() : "") << c.level;
    }
}

// ---------------------------------------------------------------------------
// The file

TEST_F(PlayerData, FreshDataWritesTheGoldenLayout)
{
    const Bytes bytes = Written();
    // Engine block, three ints, six free profiles, "hscr", the count, the
    // eight built-in tables, the reserved byte.
    size_t tables = 0;
    // Texts are stored as a four-byte length and their characters. A table is thus its id followed
    // by eight rows, each of a four-byte score, the name and one flag byte.
    for (int i = 0; i < m_Data.m_HighScoreTables.GetCount(); i++)
    {
        const TLevelHighScoreInfo* t = m_Data.m_HighScoreTables[i];
        tables += 4 + t->m_strLevelId.Length();
        for (int r = 0; r < 8; r++)
            tables += 4 + 4 + t->m_Names[r]->Length() + 1;
    }
    EXPECT_EQ(980u, tables);
    ASSERT_EQ(2094u, bytes.size());
    // A free profile takes 149 bytes: marker 8, name field 13, id 4, empty level text 4,
    // resolution 2, parameters 24, unlocked count 4, achievements 4 + 12 * 5, tooltips 4 + 7, and
    // 15 for the rest. The total stays exact only while each of these fields keeps its width.
    ASSERT_EQ(195u + 12 + 6 * 149 + 8 + 4 + 980 + 1, bytes.size());

    CPlayerFileWriter expected;
    // The ints are the format version, the number of profiles and the current one. All six slots
    // follow even though none is in use, so the number of profiles does not change how many
    // records are written.
    expected.EngineBlock(60, 40).Int(3).Int(0).Int(-1);
    for (int i = 0; i < 6; i++)
    {
        expected.Text("prfl").Raw("", 13).Int(-1).Text("").Short(18);
        for (int k = 0; k < 6; k++)
            expected.Int(0);
        expected.Int(0).Int(12);
        for (int k = 0; k < 12; k++)
            expected.Byte(0).Int(0);
        expected.Int(7).Raw("", 7).Raw("", 3).Int(0).Int(0).Int(0);
    }
    expected.Text("hscr").Int(8).Text("survival1").Int(15000).Text("Bruce").Byte(1);
    // Compares the bytes up to and including the first row of the first table. The rest of the
    // tables is covered by the size check above.
    ASSERT_EQ(Bytes(expected.bytes.begin(), expected.bytes.end()),
              Bytes(bytes.begin(), bytes.begin() + expected.bytes.size()));
    EXPECT_EQ(0, bytes.back());
}

TEST_F(PlayerData, ShortTableIsWrittenWithEightRowsAndKeepsThemInMemory)
{
    TLevelHighScoreInfo* table = m_Data.GetHighScoreTable("level1");
    for (int i = 0; i < 3; i++)
        table->RemoveEntry(table->GetCount() - 1);
    ASSERT_EQ(5, table->GetCount());
    // Called for its side effect: writing fills a short table up to eight rows in the live object
    // too. The placeholders go behind the real rows, so Jess keeps row 4.
    Written();
    ASSERT_EQ(8, table->GetCount());
    EXPECT_EQ("-empty- 0", Row(table, 7));
    EXPECT_EQ("Jess 20000", Row(table, 4));
}

TEST_F(PlayerData, FilledDataSurvivesAWriteAndAReadUnchanged)
{
    // The values below are chosen to differ from the defaults and to sit at the edges: a name of
    // full length, and the last achievement and tooltip slots. A field that is skipped or shifted
    // would then show in the bytes.
    AddNamed("ABCDEFGHIJK");
    AddNamed("Bo");
    m_Data.m_nCurrentUserProfile = 1;
    TUserProfile& p = m_Data.m_UserProfiles[0];
    bool added;
    p.AddUnlockedLevelId("level1", added);
    p.AddUnlockedLevelId("dash_game", added);
    p.m_SessionParams.m_strLevelId = "level1";
    p.m_SessionParams.m_nParams[0] = 12345;
    p.m_SessionParams.m_nParams[5] = 3;
    p.m_bAchievementUnlocked[11] = 1;
    p.m_nAchievementProgress[11] = 4000;
    p.m_bTooltipShown[6] = true;
    p.m_bRightHanded = true;
    p.m_bAchievementReportPending = true;
    p.m_nZoom = FIXED_FLOAT::FromInt(50);
    p.m_nCampaignPage = 2;
    p.m_nMiniGamePage = 1;
    CommonString name("ABCDEFGHIJK");
    int score = 99999;
    m_Data.SetLevelHighScoreInfo("level2", name, score);
    m_Data.m_bMuteAll = true;
    m_Data.m_nVolume = 7;

    const Bytes first = Written();
    CApplicationData again;
    ASSERT_TRUE(ReadInto(again, first));
    // The mute setting is the one value that does not come back from the file, while the volume
    // does.
    EXPECT_FALSE(again.m_bMuteAll);
    EXPECT_EQ(7, again.m_nVolume);
    EXPECT_STREQ("ABCDEFGHIJK", again.GetUserName(0).GetDataConst());
    EXPECT_EQ(1, again.m_nCurrentUserProfile);
    EXPECT_EQ((std::vector<std::string>{"level1", "dash_game"}), Unlocked(again.m_UserProfiles[0]));
    EXPECT_EQ(12345, again.m_UserProfiles[0].m_SessionParams.m_nParams[0]);
    EXPECT_EQ(18, again.m_UserProfiles[0].m_SessionParams.m_nResolutionId);
    EXPECT_EQ("ABCDEFGHIJK 99999 *", Row(again.GetHighScoreTable("level2"), 0));

    // Written() always saves the fixture's own data, so the object that was read back needs its
    // own memory file here.
    CMemoryFile file;
    ASSERT_EQ(1, file.Create(15000));
    ASSERT_TRUE(again.Serialize(&file, true));
    const Bytes second(file.GetBuffer(), file.GetBuffer() + file.GetCurPos());
    // Both writes must agree in every byte except the mute byte, which is zero the second time
    // because reading dropped the setting.
    Bytes expected = first;
    expected[14] = 0; // the mute byte
    EXPECT_EQ(expected, second);
}

TEST_F(PlayerData, VersionTwoFileGainsTheFourthStageAndTheNewTables)
{
    TProfile ann;
    ann.name = "Ann";
    ann.id = 0;
    ann.unlocked = {"level1", "level2", "level3"};
    ann.zoom = 12800;
    CApplicationData data;
    ASSERT_TRUE(ReadInto(data, CPlayerFileWriter::File(2, 1, 0, {ann}, {"level1", "level3"})));
    // A profile with the first three levels gets level4 at the end of its list. The tables of
    // level4 and countdown_game go behind those in the file, whose order is kept. No other
    // built-in table is added, so level2 stays absent.
    EXPECT_EQ((std::vector<std::string>{"level1", "level2", "level3", "level4"}),
              Unlocked(data.m_UserProfiles[0]));
    EXPECT_EQ((std::vector<std::string>{"level1", "level3", "level4", "countdown_game"}), TableIds(data));
    EXPECT_EQ(12800, data.m_UserProfiles[0].m_nZoom.Raw());
    EXPECT_EQ(0, data.m_UserProfiles[0].m_nCampaignPage);
    EXPECT_EQ("Zed 800 *", Row(data.GetHighScoreTable("level3"), 0));
    EXPECT_EQ(10, data.m_nVolume);
    EXPECT_EQ(20, data.m_nMusicVolume);

    // When the file already has both tables, nothing is added or moved.
    CApplicationData present;
    ASSERT_TRUE(ReadInto(present, CPlayerFileWriter::File(2, 0, -1, {}, {"countdown_game", "level4"})));
    EXPECT_EQ((std::vector<std::string>{"countdown_game", "level4"}), TableIds(present));
}

TEST_F(PlayerData, VersionOneFileGainsSurvivalInFrontAndCratesBehind)
{
    TProfile ann;
    ann.name = "Ann";
    ann.id = 3;
    ann.unlocked = {"level3", "level4"};
    CApplicationData data;
    ASSERT_TRUE(ReadInto(data, CPlayerFileWriter::File(1, 1, 0, {ann}, {"level1"})));
    // An old file passes through every later step as well: survival1 goes in front and crates_game
    // behind, and then the version 2 step adds its two tables. The profile already has level4 and
    // must not get it a second time.
    EXPECT_EQ((std::vector<std::string>{"survival1", "level1", "crates_game", "level4", "countdown_game"}),
              TableIds(data));
    EXPECT_EQ((std::vector<std::string>{"level3", "level4"}), Unlocked(data.m_UserProfiles[0]));
    EXPECT_EQ(0, data.m_UserProfiles[0].m_nZoom.Raw());
    EXPECT_EQ(3, data.m_UserProfiles[0].m_nId);
    EXPECT_EQ(1000, data.m_UserProfiles[0].m_SessionParams.m_nParams[0]);
}

// The value -1 is right only when there are no profiles. With profiles present it is mended to 0
// instead of being treated as damage, unlike values below -1.
TEST_F(PlayerData, CurrentOfMinusOneWithProfilesBecomesTheFirst)
{
    TProfile ann;
    ann.id = 0;
    CApplicationData data;
    ASSERT_TRUE(ReadInto(data, CPlayerFileWriter::File(3, 1, -1, {ann}, {"level1"})));
    EXPECT_EQ(0, data.m_nCurrentUserProfile);
}

TEST_F(PlayerData, StoredReservedByteCannotUnterminateAName)
{
    TProfile ann;
    ann.id = 0;
    ann.name = "ABCDEFGHIJK";
    // The byte follows a name that fills its field. If the reader kept the X, the name would have
    // no end after its eleven characters.
    ann.reserved1 = 'X';
    CApplicationData data;
    ASSERT_TRUE(ReadInto(data, CPlayerFileWriter::File(3, 1, 0, {ann}, {})));
    EXPECT_EQ(0, data.m_UserProfiles[0].m_cReserved1);
    EXPECT_STREQ("ABCDEFGHIJK", data.GetUserName(0).GetDataConst());
}

TEST_F(PlayerData, RepeatedUnlockedIdsInAFileAreReadOnce)
{
    // The list read keeps the first of equal ids and the order of the file, just as adding them
    // one at a time would.
    TProfile ann;
    ann.id = 0;
    ann.unlocked = {"level1", "level1", "level2"};
    CApplicationData data;
    ASSERT_TRUE(ReadInto(data, CPlayerFileWriter::File(3, 1, 0, {ann}, {})));
    EXPECT_EQ((std::vector<std::string>{"level1", "level2"}), Unlocked(data.m_UserProfiles[0]));
}

// Empty ids unlock nothing and are not kept, however the file spells them,
// so that what is read is what the next save writes and the next start reads.
TEST_F(PlayerData, EmptyUnlockedIdsAreNotKept)
{
    TProfile ann;
    ann.id = 0;
    // The third id is two bytes long but starts with a zero byte, so it has a length in the file
    // and yet reads as an empty text. A check on the stored length alone would let it through.
    ann.unlocked = {"level1", "", std::string("\0x", 2), "level2"};
    CApplicationData data;
    ASSERT_TRUE(ReadInto(data, CPlayerFileWriter::File(3, 1, 0, {ann}, {})));
    EXPECT_EQ((std::vector<std::string>{"level1", "level2"}), Unlocked(data.m_UserProfiles[0]));
    // Saves the result and reads it again, so that the number of ids written has to match the ids
    // that were kept.
    CMemoryFile file;
    ASSERT_EQ(1, file.Create(15000));
    ASSERT_TRUE(data.Serialize(&file, true));
    const Bytes written(file.GetBuffer(), file.GetBuffer() + file.GetCurPos());
    CApplicationData again;
    ASSERT_TRUE(ReadInto(again, written));
    EXPECT_EQ((std::vector<std::string>{"level1", "level2"}), Unlocked(again.m_UserProfiles[0]));
}

// Each damaged file is refused whole: the game starts on defaults (volumes
// 60 and 40, not the file's 10 and 20) and the file stays as it was.
TEST_F(PlayerData, DamagedFilesFallBackToDefaultsAndStayUntouched)
{
    TProfile ann;
    ann.name = "Ann";
    ann.id = 0;
    ann.unlocked = {"level1"};
    struct Case
    {
        const char* what;
        Bytes file;
    };
    // Every case starts from a fresh copy of the valid profile, so it carries exactly one kind of
    // damage. The changes must capture nothing, because they are passed as plain function
    // pointers.
    auto with = [&](void (*change)(TProfile&))
    {
        TProfile p = ann;
        change(p);
        return CPlayerFileWriter::File(3, 1, 0, {p}, {"level1", "level2"});
    };
    Bytes truncated = CPlayerFileWriter::File(3, 1, 0, {ann}, {"level1", "level2"});
    // The last table takes 4 + 6 + 8 * 12 = 106 bytes and one reserved byte follows it, so taking
    // off 60 ends the file in the middle of that table.
    truncated.resize(truncated.size() - 60);
    TProfile bob = ann;
    bob.id = 1;
    TProfile twin = ann;
    // Most counts sit one step outside their range: at most six profiles, twelve achievements and
    // seven tooltips, with ids from 0 to 5. Leaving out the tables is not damage in itself, as
    // other tests load such files.
    const std::vector<Case> cases = {
        {"profile marker one letter off", with([](TProfile& p) { p.marker = "prfk"; })},
        {"profile marker of three letters", with([](TProfile& p) { p.marker = "prf"; })},
        {"tables marker one letter off", CPlayerFileWriter::File(3, 1, 0, {ann}, {"level1"}, "hscx")},
        {"cut inside the tables", truncated},
        {"seven profiles", CPlayerFileWriter::File(3, 7, 0, {ann}, {})},
        {"negative profile count", CPlayerFileWriter::File(3, -1, -1, {}, {})},
        {"current past the profiles", CPlayerFileWriter::File(3, 1, 1, {ann}, {})},
        {"current below -1", CPlayerFileWriter::File(3, 1, -2, {ann}, {})},
        {"thirteen achievements", with([](TProfile& p) { p.achievementCount = 13; })},
        {"negative achievement count", with([](TProfile& p) { p.achievementCount = -1; })},
        {"eight tooltips", with([](TProfile& p) { p.tooltipCount = 8; })},
        {"negative tooltip count", with([](TProfile& p) { p.tooltipCount = -3; })},
        {"two billion unlocked ids", with([](TProfile& p) { p.unlockedCount = 0x7fffffff; })},
        {"negative unlocked count", with([](TProfile& p) { p.unlockedCount = -5; })},
        {"profile id out of range", with([](TProfile& p) { p.id = 6; })},
        {"two profiles with one id", CPlayerFileWriter::File(3, 2, 0, {ann, twin}, {})},
        {"huge table count",
         [&]
         {
             Bytes b = CPlayerFileWriter::File(3, 2, 0, {ann, bob}, {"level1"});
             // The table count follows "hscr" near the end.
             const size_t at = b.size() - 1 - (4 + 6 + 8 * (4 + 4 + 3 + 1)) - 4;
             // The count is stored with its low byte first, so changing the fourth byte turns 1
             // into 0x7f000001, over two billion tables.
             b[at + 3] = 0x7f;
             return b;
         }()},
        {"no engine block end",
         [&]
         {
             Bytes b = CPlayerFileWriter::File(3, 1, 0, {ann}, {});
             // This offset lies within the 195 bytes of the engine block, ahead of all the player
             // data.
             b[183] = 'b';
             return b;
         }()},
    };
    for (const Case& c : cases)
    {
        const std::string path = m_Folder.Path() + "global.opt";
        WriteBytes(path, c.file);
        CPlayerDataTestGame game(m_Folder.Path());
        // Loading still succeeds when the file is refused, since the defaults are a valid state to
        // start from. Only the values show which way it went.
        ASSERT_TRUE(game.LoadOrCreateDefaultAppData()) << c.what;
        CApplicationData* data = game.Data();
        EXPECT_EQ(0, data->m_nNumUserProfiles) << c.what;
        EXPECT_EQ(-1, data->m_nCurrentUserProfile) << c.what;
        EXPECT_EQ(60, data->m_nVolume) << c.what;
        EXPECT_EQ(40, data->m_nMusicVolume) << c.what;
        EXPECT_EQ(8, data->m_HighScoreTables.GetCount()) << c.what;
        EXPECT_EQ(c.file, ReadBytes(path)) << c.what;
    }
    // The counterpart to the cases: an undamaged file made by the same writer is accepted, with
    // the file's volume of 10. Without it, a reader that refused everything would pass.
    WriteBytes(m_Folder.Path() + "global.opt", CPlayerFileWriter::File(3, 2, 1, {ann, bob}, {"level1"}));
    CPlayerDataTestGame game(m_Folder.Path());
    ASSERT_TRUE(game.LoadOrCreateDefaultAppData());
    EXPECT_EQ(2, game.Data()->m_nNumUserProfiles);
    EXPECT_EQ(10, game.Data()->m_nVolume);
}

// A refused file must leave nothing behind: the first save after the fall
// back writes exactly what a fresh start writes, free slots included.
TEST_F(PlayerData, ASaveAfterARefusedFileIsAFreshOne)
{
    // In all three files the damage comes after at least one complete profile. Names, ids and
    // unlocked levels may have been read by then and must be undone again.
    TProfile ann;
    ann.name = "Ann";
    ann.id = 3;
    ann.unlocked = {"level1", "level2"};
    TProfile bob = ann;
    bob.name = "Bob";
    bob.id = 3;
    Bytes cut = CPlayerFileWriter::File(3, 1, 0, {ann}, {"level1", "level2"});
    cut.resize(cut.size() - 60);
    struct Case
    {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"tables marker one letter off", CPlayerFileWriter::File(3, 1, 0, {ann}, {"level1"}, "hscx")},
        {"cut inside the tables", cut},
        {"two profiles with one id", CPlayerFileWriter::File(3, 2, 0, {ann, bob}, {})},
    };
    // Taken from data that never saw a file. Free slots are part of these bytes, so a name or
    // level id left in an unused slot makes the comparison fail.
    const Bytes fresh = Written();
    for (const Case& c : cases)
    {
        const std::string path = m_Folder.Path() + "global.opt";
        WriteBytes(path, c.file);
        CPlayerDataTestGame game(m_Folder.Path());
        ASSERT_TRUE(game.LoadOrCreateDefaultAppData()) << c.what;
        ASSERT_TRUE(game.SaveAppData()) << c.what;
        EXPECT_EQ(fresh, ReadBytes(path)) << c.what;
    }
}

// Texts longer than the game ever writes, and files larger than a save can
// hold, are damage: such a file would load and then fail every later save.
TEST_F(PlayerData, OversizeTextsAndFilesAreRefused)
{
    TProfile ann;
    ann.name = "Ann";
    ann.id = 0;
    ann.unlocked = {"level1"};
    // One character more than allowed, so the test pins the exact limit.
    const std::string longId(LONGEST_LEVEL_ID + 1, 'l');
    // Version 2 files gain bytes on reading; this one fits the buffer as it
    // is but not once it has been brought up to date.
    std::vector<std::string> many;
    Bytes growing;
    // Adds tables until fewer than 120 of the 15000 bytes are left. One table takes little more
    // than 100 bytes, so the loop cannot overshoot the buffer. Reading adds the tables of level4
    // and countdown_game, which need at least 82 and 90 bytes even without their names, and those
    // no longer fit.
    for (int i = 0; growing.size() <= 15000 - 120; i++)
    {
        many.push_back("t" + std::to_string(i));
        growing = CPlayerFileWriter::File(2, 1, 0, {ann}, many);
    }
    ASSERT_LE(growing.size(), 15000u);
    std::vector<std::string> tooMany = many;
    tooMany.push_back("t-last");
    struct Case
    {
        const char* what;
        Bytes file;
    };
    // The long id is handed over as an argument because a lambda that captured it could not be
    // passed as a function pointer.
    auto with = [&](void (*change)(TProfile&, const std::string&))
    {
        TProfile p = ann;
        change(p, longId);
        return CPlayerFileWriter::File(3, 1, 0, {p}, {"level1"});
    };
    const Case cases[] = {
        {"a 20000-byte high-score name",
         CPlayerFileWriter::File(3, 1, 0, {ann}, {"level1"}, "hscr", std::string(20000, 'n'))},
        {"a 1000-byte high-score name",
         CPlayerFileWriter::File(3, 1, 0, {ann}, {"level1"}, "hscr", std::string(1000, 'n'))},
        {"a 12-byte high-score name",
         CPlayerFileWriter::File(3, 1, 0, {ann}, {"level1"}, "hscr", "ABCDEFGHIJKL")},
        {"a long table level id", CPlayerFileWriter::File(3, 1, 0, {ann}, {longId})},
        {"a long unlocked level id",
         with([](TProfile& p, const std::string& id) { p.unlocked.push_back(id); })},
        {"a file past the buffer", CPlayerFileWriter::File(3, 1, 0, {ann}, tooMany)},
        {"a file that outgrows the buffer when read", growing},
    };
    for (const Case& c : cases)
    {
        const std::string path = m_Folder.Path() + "global.opt";
        WriteBytes(path, c.file);
        CPlayerDataTestGame game(m_Folder.Path());
        // The capture has to begin before the load, which is when the message is written. The
        // whole log is compared, so a second message fails as well.
        ScopedLogCapture log;
        ASSERT_TRUE(game.LoadOrCreateDefaultAppData()) << c.what;
        EXPECT_EQ(0, game.Data()->m_nNumUserProfiles) << c.what;
        // Named once, as every refused settings file is.
        EXPECT_EQ("Settings: " + path + ": damaged or cut short; the defaults stay\n", log.All()) << c.what;
        // The defaults must be saveable, so a refused oversize file cannot keep blocking later
        // saves.
        EXPECT_TRUE(game.SaveAppData()) << c.what;
    }
    // The longest texts the game stores load and save.
    TProfile longest = ann;
    // The other side of the limit: names of eleven characters and a level id of exactly the
    // longest length are accepted and can be written again.
    longest.name = "ABCDEFGHIJK";
    longest.unlocked.push_back(std::string(LONGEST_LEVEL_ID, 'l'));
    WriteBytes(m_Folder.Path() + "global.opt",
               CPlayerFileWriter::File(3, 1, 0, {longest}, {"level1"}, "hscr", "ABCDEFGHIJK"));
    CPlayerDataTestGame game(m_Folder.Path());
    ASSERT_TRUE(game.LoadOrCreateDefaultAppData());
    EXPECT_EQ(1, game.Data()->m_nNumUserProfiles);
    EXPECT_TRUE(game.SaveAppData());
}

// The writer applies the reader's rules before it writes anything: a state
// the next start would refuse is settled (an out-of-range current profile)
// or not saved at all, so the old file and its profiles survive.
TEST_F(PlayerData, TheWriterNeverSavesWhatTheReaderRefuses)
{
    // The last two fields give the result of the save after the change and the current profile
    // that the next start finds. For a rejected save that is the 0 from the earlier good one.
    struct Case
    {
        const char* what;
        void (*change)(CApplicationData&);
        bool saved;
        int current;
    };
    // The changes are made to data with two profiles. A current index that is too high settles on
    // the last profile, 1, and one below -1 on the first. Bad counts, ids and texts have no such
    // obvious repair, so they stop the save.
    const Case cases[] = {
        {"current is the profile count", [](CApplicationData& d) { d.m_nCurrentUserProfile = 2; }, true, 1},
        {"current far past the profiles", [](CApplicationData& d) { d.m_nCurrentUserProfile = 99; }, true, 1},
        {"current below -1", [](CApplicationData& d) { d.m_nCurrentUserProfile = -5; }, true, 0},
        {"seven profiles", [](CApplicationData& d) { d.m_nNumUserProfiles = 7; }, false, 0},
        {"negative profile count", [](CApplicationData& d) { d.m_nNumUserProfiles = -1; }, false, 0},
        {"two profiles with one id", [](CApplicationData& d) { d.m_UserProfiles[1].m_nId = 0; }, false, 0},
        {"an id out of range", [](CApplicationData& d) { d.m_UserProfiles[1].m_nId = 6; }, false, 0},
        {"a long run level id",
         [](CApplicationData& d) {
             d.m_UserProfiles[0].m_SessionParams.m_strLevelId =
                 std::string(LONGEST_LEVEL_ID + 1, 'x').c_str();
         },
         false, 0},
        {"a long unlocked id in a free slot",
         [](CApplicationData& d)
         {
             // Slot 4 has no profile, but free slots are written too, so a text there that is too
             // long would make the whole file unreadable.
             bool added;
             d.m_UserProfiles[4].AddUnlockedLevelId(std::string(LONGEST_LEVEL_ID + 1, 'x').c_str(), added);
         },
         false, 0},
        {"a long high-score name",
         [](CApplicationData& d)
         {
             CommonString name("ABCDEFGHIJKL");
             // High enough to beat the table's top score of 75000, so the twelve-character name
             // really gets into the table and has to be caught by the save.
             int score = 1000000;
             d.SetLevelHighScoreInfo("level1", name, score);
         },
         false, 0},
    };
    const std::string path = m_Folder.Path() + "global.opt";
    for (const Case& c : cases)
    {
        // Without this a case would load the file left by the one before and add its two profiles
        // on top.
        remove(path.c_str());
        Bytes before;
        {
            CPlayerDataTestGame game(m_Folder.Path());
            ASSERT_TRUE(game.LoadOrCreateDefaultAppData());
            game.Data()->AddUserProfile();
            game.Data()->AddUserProfile();
            game.Data()->SetUserName(0, "Ann");
            game.Data()->SetUserName(1, "Bob");
            ASSERT_TRUE(game.SaveAppData()) << c.what;
            // Kept from a good save, so that a rejected one can be shown to leave every byte of
            // the old file in place.
            before = ReadBytes(path);
            c.change(*game.Data());
            EXPECT_EQ(c.saved, game.SaveAppData()) << c.what;
            if (!c.saved)
            {
                EXPECT_EQ(before, ReadBytes(path)) << c.what;
            }
        }
        // A second game object reads the file afresh, which shows what a real next start would
        // find and not what is still in memory. Both profiles must be there in every case.
        CPlayerDataTestGame next(m_Folder.Path());
        ASSERT_TRUE(next.LoadOrCreateDefaultAppData()) << c.what;
        EXPECT_EQ(2, next.Data()->m_nNumUserProfiles) << c.what;
        EXPECT_EQ(c.current, next.Data()->m_nCurrentUserProfile) << c.what;
        EXPECT_STREQ("Bob", next.Data()->GetUserName(1).GetDataConst()) << c.what;
    }
}

TEST_F(PlayerData, SaveGoesToTheSettingsFileAndAFailedOneKeepsTheOldFile)
{
    CPlayerDataTestGame game(m_Folder.Path());
    ASSERT_TRUE(game.LoadOrCreateDefaultAppData());
    game.Data()->AddUserProfile();
    game.Data()->SetUserName(0, "Rex");
    ASSERT_TRUE(game.SaveAppData());
    const std::string path = m_Folder.Path() + "global.opt";
    const Bytes saved = ReadBytes(path);
    // The size is the same as for fresh data: the name sits in a field of fixed width and free
    // profiles are written in full, so adding Rex changes bytes but not the length.
    EXPECT_EQ(2094u, saved.size());

    // More tables than the 15000-byte buffer holds.
    for (int i = 0; i < 200; i++)
    {
        // The eight built-in tables take 980 bytes together. Going through them 25 times adds
        // 24500 bytes, far more than the buffer can hold.
        TLevelHighScoreInfo* table = game.Data()->CreateDefaultHighScoreTable(i % 8);
        game.Data()->m_HighScoreTables.Add(table);
    }
    EXPECT_FALSE(game.SaveAppData());
    EXPECT_EQ(saved, ReadBytes(path));
    EXPECT_FALSE(FileExists(path + ".tmp"));

    // A save whose new file cannot be made leaves the old one too.
    game.Data()->m_HighScoreTables.RemoveAll();
    // Clearing the tables brings the data back under the size limit, so only the directory can
    // make this save fail. It occupies the name of the temporary file that a save writes first,
    // and the old file must not be touched before that has worked.
    ASSERT_EQ(0, mkdir((path + ".tmp").c_str(), 0700));
    EXPECT_FALSE(game.SaveAppData());
    EXPECT_EQ(saved, ReadBytes(path));
    rmdir((path + ".tmp").c_str());

    // After both failed saves, a new start still finds the profile from the good one.
    CPlayerDataTestGame next(m_Folder.Path());
    ASSERT_TRUE(next.LoadOrCreateDefaultAppData());
    EXPECT_STREQ("Rex", next.Data()->GetUserName(0).GetDataConst());
}

} // namespace
