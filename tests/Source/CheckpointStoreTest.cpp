// Checkpoints in the record store: record ids, when a record is written,
// both kinds side by side, what counts as a record, the run state taken
// over only from a whole head, removal with a profile, and a damaged store
// set aside at start-up. The gameplay window is a double that writes and
// reads a body of its own.
#include "CheckpointStore.h"

#include "GameDataStorage.h"
#include "GameTestSupport.h"
#include "IFile.h"
#include "LogCapture.h"
#include "MemFile.h"
#include "QuandelRecordFile.h"
#include "serializer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

// What the next window made will answer, and what windows saw.
struct TWindowScript
{
    int mode = 0;
    bool loadingOrEnding = false;
    bool saveOk = true;
    int body = 0x5EED;
    // Bytes written after the body, to make it as big as a test wants.
    int padding = 0;
    int loadedBody = 0;
    int loadedKind = -1;
    std::vector<std::string> events;
};
TWindowScript& Script()
{
    static TWindowScript script;
    return script;
}

class CXResumeTestWindow : public XGameRoot, public IGameplayWindow, public IResumableWindow
{
public:
    CXResumeTestWindow(CGame* game, int mode) : XGameRoot(game), m_nMode(mode)
    {
        SetPosition(0, 0, 480, 320);
    }
    bool OnInitElement() override { return true; }
    int RunLevel(const CommonString& levelId) override
    {
        Script().events.push_back("run " + std::string(levelId.GetDataConst()) + " mode " +
                                  std::to_string(m_nMode));
        return 1;
    }
    void Pause() override {}
    void OnUpgradeDialogCancelled() override {}
    int GetResumeGameMode() const override { return m_nMode; }
    bool IsLoadingOrEnding() const override { return Script().loadingOrEnding; }
    bool SaveResume(IFile* file, int version) override
    {
        EXPECT_EQ(CHECKPOINT_RECORD_VERSION, version);
        SerializeHelper2 helper(file, true);
        helper.Serialize(Script().body);
        std::vector<unsigned char> padding(size_t(Script().padding), 0xAB);
        if (!padding.empty())
            helper.Serialize(padding.data(), int(padding.size()));
        return Script().saveOk && helper.IsComplete();
    }
    int LoadResume(IFile* record, int kind, int) override
    {
        SerializeHelper2 helper(record, false);
        helper.Serialize(Script().loadedBody);
        Script().loadedKind = kind;
        return helper.IsComplete() ? 1 : 0;
    }
    int m_nMode;
};

template <int Mode> XGameRoot* MakeResumeWindow(CGame* game, int)
{
    return new CXResumeTestWindow(game, Mode);
}
XGameRoot* MakeScriptedWindow(CGame* game, int)
{
    return new CXResumeTestWindow(game, Script().mode);
}

class Checkpoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Script() = TWindowScript();
        RegisterGameScreen(GAME_SCREEN_GAMEPLAY, MakeResumeWindow<0>);
        RegisterGameScreen(GAME_SCREEN_GAMEPLAY_SURVIVAL, MakeResumeWindow<4>);
        pack.files["Data\\Levels\\levels.txt"] = "Level: level1, level1\nLevel: level2, level2\n"
                                                 "Level: level3, level3\n";
        pack.files["Data\\Levels\\survival_levels.txt"] = "Level: survival1, survival1\n";
        pack.files["Data\\Levels\\minigames.txt"] = "Level: dash_game, dash_game\n";
        for (const char* level : {"level3", "survival1", "dash_game"})
            pack.files[std::string("Data\\Levels\\") + level + ".txt"] =
                std::string("Level: ") + level +
                "\n  Object: player\n    type: worm\n  ObjectEnd\nLevelEnd\n";
    }
    void TearDown() override
    {
        game.reset();
        for (int i = 0; i < GAME_SCREEN_COUNT; i++)
            RegisterGameScreen(i, nullptr);
    }
    void StartUp()
    {
        WriteFakePack(folder, pack);
        game.reset(new CGameTestGame(folder));
        ASSERT_TRUE(game->Init(480, 320));
        ASSERT_NE(game->Checkpoints(), nullptr);
    }
    // Profiles until the current one has the id asked for.
    TUserProfile* UseProfileWithId(int id)
    {
        CApplicationData* data = game->AppData();
        for (;;)
        {
            const int slot = data->AddUserProfile();
            EXPECT_GE(slot, 0);
            if (slot < 0)
                return nullptr;
            if (data->m_UserProfiles[slot].m_nId == id)
            {
                data->m_nCurrentUserProfile = slot;
                return game->CurrentProfile();
            }
        }
    }
    // A window of the given mode on screen, with a run of level in the
    // current profile.
    void ShowWindow(int mode, const char* level, int score = 1234)
    {
        Script().mode = mode;
        RegisterGameScreen(GAME_SCREEN_GAMEPLAY_DASH, MakeScriptedWindow);
        ASSERT_TRUE(game->RunXWidget(GAME_SCREEN_GAMEPLAY_DASH, game->gameplayWindow));
        TUserProfile* profile = game->CurrentProfile();
        ASSERT_NE(profile, nullptr);
        profile->m_SessionParams.m_strLevelId = CommonString(level);
        profile->m_SessionParams.m_nParams[0] = score;
        profile->m_SessionParams.m_nParams[3] = 2;
    }
    std::string StorePath() const { return folder.m_Folder + "saveresume.dat"; }
    // A record of our own making: mode, then whatever follows.
    void PutRecord(int id, const std::vector<int>& ints, const char* levelId = nullptr)
    {
        std::unique_ptr<IMemFile> file(game->CreateMemoryFileObject());
        ASSERT_TRUE(file->Create(1000));
        SerializeHelper2 helper(file.get(), true);
        for (int value : ints)
            helper.Serialize(value);
        if (levelId)
        {
            CommonString id(levelId);
            helper.Serialize(id);
        }
        ASSERT_EQ(1, game->checkpointStorage->WriteRecord(id, file.get(), CommonString("Level Save")));
    }
    bool HasRecord(int id)
    {
        std::unique_ptr<CMemoryFile> record(game->checkpointStorage->ReadRecord(id));
        return record != nullptr;
    }

    TFakePack pack;
    CImageTestGame folder;
    std::unique_ptr<CGameTestGame> game;
};

TEST_F(Checkpoints, RecordIdsFollowLevelIndexProfileIdAndKind)
{
    StartUp();
    struct Case
    {
        int profileId;
        const char* level;
        int kind;
        int id;
    };
    const Case cases[] = {
        {3, "level3", 1, 31},    {0, "survival1", 0, 1200}, {3, "survival1", 0, 1206}, {5, "level1", 1, 11},
        {0, "dash_game", 0, -1}, {0, "nowhere", 0, -1},     {0, "level1", 2, -1},      {0, "level1", -1, -1},
    };
    for (const Case& c : cases)
    {
        game.reset();
        StartUp();
        UseProfileWithId(c.profileId);
        EXPECT_EQ(c.id, game->SR_GetRecordId(CommonString(c.level), c.kind)) << c.level << " " << c.kind;
    }
    game->AppData()->m_nCurrentUserProfile = -1;
    EXPECT_EQ(-1, game->SR_GetRecordId(CommonString("level1"), 0)) << "no current profile";
}

TEST_F(Checkpoints, NothingIsWrittenWithoutAWindowInAMiniGameOrWhileLoadingOrEnding)
{
    StartUp();
    UseProfileWithId(0);
    EXPECT_EQ(1, game->SR_SaveResume(0)) << "no window";
    for (int mode : {2, 3, 5})
    {
        ShowWindow(mode, "level1");
        EXPECT_EQ(1, game->SR_SaveResume(0)) << mode;
    }
    ShowWindow(0, "level1");
    Script().loadingOrEnding = true;
    EXPECT_EQ(1, game->SR_SaveResume(1));
    std::ifstream store(StorePath());
    EXPECT_FALSE(store.good()) << "no record, so no file";
}

TEST_F(Checkpoints, BothKindsCoexistAndASecondSaveReplacesItsOwnKindOnly)
{
    StartUp();
    UseProfileWithId(1);
    ShowWindow(0, "level2", 100);
    ASSERT_EQ(1, game->SR_SaveResume(1));
    ASSERT_EQ(1, game->SR_SaveResume(0));
    Script().body = 0x77;
    ShowWindow(0, "level2", 200);
    ASSERT_EQ(1, game->SR_SaveResume(1));
    EXPECT_TRUE(game->SR_IsResumeAvailable(CommonString("level2"), 0));
    EXPECT_TRUE(game->SR_IsResumeAvailable(CommonString("level2"), 1));
    EXPECT_FALSE(game->SR_IsResumeAvailable(CommonString("level1")));

    // Kind 1 holds the second run, kind 0 the first.
    game->CurrentProfile()->m_SessionParams.Reset();
    ASSERT_EQ(1, game->SR_LoadResume(CommonString("level2"), 1));
    EXPECT_EQ(200, game->CurrentProfile()->m_SessionParams.m_nParams[0]);
    EXPECT_EQ(2, game->CurrentProfile()->m_SessionParams.m_nParams[3]);
    EXPECT_EQ(0x77, Script().loadedBody);
    EXPECT_EQ(1, Script().loadedKind);
    ASSERT_EQ(1, game->SR_LoadResume(CommonString("level2"), 0));
    EXPECT_EQ(100, game->CurrentProfile()->m_SessionParams.m_nParams[0]);
    EXPECT_EQ(0x5EED, Script().loadedBody);
    EXPECT_EQ((std::vector<std::string>{"run level2 mode 0", "run level2 mode 0"}), Script().events);
    EXPECT_TRUE(HasRecord(1 * 12 + 1 * 2 + 0)) << "a resumed record stays until the level ends";
}

TEST_F(Checkpoints, ASurvivalRecordResumesInTheSurvivalWindow)
{
    StartUp();
    UseProfileWithId(0);
    ShowWindow(4, "survival1", 900);
    ASSERT_EQ(1, game->SR_SaveResume(0));
    EXPECT_TRUE(HasRecord(1200));
    ASSERT_EQ(1, game->SR_LoadResume(CommonString("survival1"), 0));
    EXPECT_EQ((std::vector<std::string>{"run survival1 mode 4"}), Script().events);
    EXPECT_EQ(900, game->CurrentProfile()->m_SessionParams.m_nParams[0]);
}

// A failed write of the store or of the window's body is no save: leaving
// the level must not go on as if it were saved.
TEST_F(Checkpoints, AFailedWriteIsReportedAsAFailure)
{
    StartUp();
    UseProfileWithId(0);
    ShowWindow(0, "level1");
    Script().saveOk = false;
    EXPECT_EQ(0, game->SR_SaveResume(0)) << "window body";
    Script().saveOk = true;
    // A damaged store refuses every write.
    {
        std::ofstream damaged(StorePath(), std::ios::binary);
        const char bytes[20] = {101};
        damaged.write(bytes, sizeof bytes);
    }
    ASSERT_EQ(1, game->checkpointStorage->IsDamaged());
    EXPECT_EQ(0, game->SR_SaveResume(0)) << "store";
    game->CurrentProfile()->m_SessionParams.m_strLevelId = CommonString("dash_game");
    EXPECT_EQ(0, game->SR_SaveResume(0)) << "a level without an id";
}

// Only campaign and survival records count: an unknown mode is no record,
// neither offered nor loaded, and the run state stays.
TEST_F(Checkpoints, RecordsOfOtherModesCountAsAbsent)
{
    StartUp();
    TUserProfile* profile = UseProfileWithId(0);
    for (int mode : {0, 3, -1, 1000})
    {
        PutRecord(0, {mode, 3}, "level1");
        profile->m_SessionParams.m_nParams[0] = 42;
        EXPECT_FALSE(game->SR_IsResumeAvailable(CommonString("level1"), 0)) << mode;
        EXPECT_EQ(0, game->SR_LoadResume(CommonString("level1"), 0)) << mode;
        EXPECT_EQ(42, profile->m_SessionParams.m_nParams[0]);
    }
    EXPECT_TRUE(Script().events.empty()) << "no window was made";
    PutRecord(0, {}, nullptr);
    EXPECT_FALSE(game->SR_IsResumeAvailable(CommonString("level1"), 0)) << "shorter than 4 bytes";
}

// A head that breaks off inside the run state leaves the player's run as
// it was.
TEST_F(Checkpoints, AFailedHeadLeavesTheRunStateUntouched)
{
    StartUp();
    TUserProfile* profile = UseProfileWithId(0);
    profile->m_SessionParams.m_strLevelId = CommonString("level2");
    profile->m_SessionParams.m_nParams[0] = 42;
    // Mode, version, the level id, then nothing more of the run state.
    PutRecord(0, {1, 3}, "level1");
    ASSERT_TRUE(game->SR_IsResumeAvailable(CommonString("level1"), 0));
    EXPECT_EQ(0, game->SR_LoadResume(CommonString("level1"), 0));
    EXPECT_STREQ("level2", profile->m_SessionParams.m_strLevelId.GetDataConst());
    EXPECT_EQ(42, profile->m_SessionParams.m_nParams[0]);
    EXPECT_TRUE(Script().events.empty());
}

// A removed profile takes every record of its id along, survival included:
// the next profile gets the same id.
TEST_F(Checkpoints, RemovingAProfileDeletesItsCampaignAndSurvivalRecords)
{
    StartUp();
    UseProfileWithId(1);
    const int ids[] = {0 * 12 + 2, 0 * 12 + 3, 2 * 12 + 3, 1200 + 2, 1200 + 3};
    for (int id : ids)
        PutRecord(id, {1, 3});
    PutRecord(0, {1, 3}); // profile 0's
    game->AppData()->RemoveUserProfile(1);
    for (int id : ids)
        EXPECT_FALSE(HasRecord(id)) << id;
    EXPECT_TRUE(HasRecord(0));

    // The slot form does the same for the profile in that slot.
    PutRecord(1200, {2, 3});
    game->SR_DeleteResume(0);
    EXPECT_FALSE(HasRecord(0));
    EXPECT_FALSE(HasRecord(1200));
}

TEST_F(Checkpoints, DeletingOneRecordUsesTheSlotsProfileId)
{
    StartUp();
    UseProfileWithId(2); // slots 0, 1, 2 with ids 0, 1, 2
    PutRecord(1 * 12 + 2 + 0, {1, 3});
    PutRecord(1 * 12 + 2 + 1, {1, 3});
    game->SR_DeleteResume(1, CommonString("level2"), 0);
    EXPECT_FALSE(HasRecord(14));
    EXPECT_TRUE(HasRecord(15));
    game->SR_DeleteResume(1, CommonString("dash_game"), 1);
    game->SR_DeleteResume(7, CommonString("level2"), 1);
    EXPECT_TRUE(HasRecord(15));
}

// A damaged store is moved aside once at start-up (kept for a look, never
// deleted), said so in the log, and checkpoints work again.
TEST_F(Checkpoints, ADamagedStoreIsSetAsideAtStartUp)
{
    WriteFakePack(folder, pack);
    const char bytes[20] = {101};
    {
        std::ofstream damaged(StorePath(), std::ios::binary);
        damaged.write(bytes, sizeof bytes);
    }
    ScopedLogCapture log;
    StartUp();
    EXPECT_NE(log.All().find("saveresume.dat: damaged, set aside"), std::string::npos) << log.All();
    std::ifstream aside(StorePath() + ".damaged", std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string(bytes, sizeof bytes), kept);
    UseProfileWithId(0);
    ShowWindow(0, "level1");
    EXPECT_EQ(1, game->SR_SaveResume(1));
    EXPECT_TRUE(game->SR_IsResumeAvailable(CommonString("level1"), 1));
}

// The record is measured before it is written: a window body bigger than
// the usual buffer is saved whole, never cut short or refused.
TEST_F(Checkpoints, ABodyBeyondTheUsualBufferIsSavedWhole)
{
    StartUp();
    UseProfileWithId(0);
    ShowWindow(0, "level1");
    Script().body = 0x1234;
    Script().padding = CHECKPOINT_BUFFER_SIZE + 50000;
    const int saved = game->SR_SaveResume(0);
    Script().padding = 0;
    ASSERT_EQ(1, saved);
    ASSERT_EQ(1, game->SR_LoadResume(CommonString("level1"), 0));
    EXPECT_EQ(0x1234, Script().loadedBody);
}

} // namespace
