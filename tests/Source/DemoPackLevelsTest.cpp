// Every level of the demo pack's three catalogues, started the way the
// level selector starts it, loaded to its end and played for 300 ticks on
// the GL renderer (Mesa, headless). Any error line of the engine's log
// fails the level: a sprite set, image, sound, effect, layout or text that
// the game reads and the pack lacks shows there. The 300th tick of each
// level, its first frame of play and a frame at its right end are saved to
// the build folder for looking; none of them may show black where no
// picture reaches.
#include "Actor.h"
#include "Airplane.h"
#include "ApplicationData.h"
#include "DemoPackTestGame.h"
#include "FrontEndScreens.h"
#include "Game.h"
#include "GameDataStorage.h"
#include "GameplayModes.h"
#include "GameplayWindow.h"
#include "LevelManager.h"
#include "LogCapture.h"
#include "Scenario.h"
#include "Worm.h"
#include "iPhoneSoundSystem.h"
#include "src/GLLayerState.h"
#include "src/MesaFrameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

// Sounds are read from the pack but never played.
class CQuietSoundSystem : public CiPhoneSoundSystem
{
public:
    explicit CQuietSoundSystem(CGameBase* game) : CiPhoneSoundSystem(game) {}
    int PlaySFX(int, bool) override { return 0; }
    int PlayStream(int, bool, bool) override { return 0; }
    int PlayStreamWithFadeIn(int, bool, bool, FIXED_FLOAT) override { return 0; }
};

class CPackGame : public CDemoPackTestGame
{
public:
    explicit CPackGame(const std::string& saveDir) : CDemoPackTestGame(saveDir, true) {}

protected:
    ISoundSystem* CreateSoundSystem() override { return new CQuietSoundSystem(this); }
};

// The lines of the log that are not warnings (a warning names what the
// game can do without).
std::string Errors(const ScopedLogCapture& log)
{
    std::string errors;
    for (const std::string& line : log.Lines())
        if (line.find("(warning)") == std::string::npos)
            errors += line + "\n";
    return errors;
}

struct TLevelEntry
{
    std::string id;
    int startMessage;
};

class DemoPackLevels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLLayerCaches();
        ASSERT_EQ(1, context.Open(kMesaFrameH, kMesaFrameW));
    }
    void TearDown() override
    {
        StopGame();
        context.Close();
        ResetGLLayerCaches();
    }

    // A fresh game with a fresh save folder and a profile, run through the
    // loader (which loads the sprites, sounds and fonts of play) to the
    // start menu.
    void StartGame(ScopedLogCapture& log)
    {
        StopGame();
        saveDir = MakeScratchFolder("levels");
        ASSERT_FALSE(saveDir.empty());
        game.reset(new CPackGame(saveDir));
        ASSERT_TRUE(game->Init(kMesaFrameW, kMesaFrameH)) << Errors(log);
        CApplicationData* data = game->AppData();
        data->m_nCurrentUserProfile = game->CreateNewUserProfile();
        ASSERT_NE(game->CurrentProfile(), nullptr);
        RegisterGameplayWindow();
        RegisterGameplayModeWindows();
        RegisterFrontEndScreens();
        game->OnMessage(nullptr, GMSG_SHOW_LOADER, 0, 0);
        for (int tick = 0; tick < 3000 && !game->startMenu && !game->IsFinished(); tick++)
            game->RunProcess();
        ASSERT_NE(game->startMenu, nullptr) << Errors(log);
    }
    void StopGame()
    {
        game.reset();
        for (int i = 0; i < GAME_SCREEN_COUNT; i++)
            RegisterGameScreen(i, nullptr);
        RemoveScratchFolder(saveDir);
        saveDir.clear();
    }
    // Starts the level the way the selector does and runs until its window
    // has loaded and faded in (600 ticks at the most); null if it never does.
    CXGameplayWindow* StartLevel(int startMessage, const char* levelId)
    {
        game->OnMessage(nullptr, startMessage, reinterpret_cast<intptr_t>(levelId), 0);
        for (int tick = 0; tick < 600 && !game->IsFinished(); tick++)
        {
            CXGameplayWindow* current = dynamic_cast<CXGameplayWindow*>(game->gameplayWindow);
            if (current && !current->m_bLoading && !current->IsEffectRunning())
                return current;
            game->RunProcess();
        }
        return nullptr;
    }
    CWinDibBitmapOGLES* DrawnScreen()
    {
        game->DoDrawCycle();
        return dynamic_cast<CWinDibBitmapOGLES*>(game->m_pScreenBitmap);
    }

    CEglContext context;
    std::string saveDir;
    std::unique_ptr<CPackGame> game;
};

// Nothing of the level draws pure black: a black patch is a place where
// no picture reaches.
double BlackShare(const std::vector<uint16_t>& frame)
{
    size_t black = 0;
    for (uint16_t pixel : frame)
        black += pixel == 0;
    return frame.empty() ? 1.0 : double(black) / double(frame.size());
}

// The selector's message for a mini-game card, by its catalogue index.
int MiniGameMessage(int index)
{
    const int messages[] = {GMSG_START_DASH, GMSG_START_CRATES, GMSG_START_COUNTDOWN};
    return index >= 0 && index < 3 ? messages[index] : 0;
}

} // namespace

TEST_F(DemoPackLevels, EveryCatalogueLevelLoadsAndPlays300TicksWithoutAnErrorOfTheLog)
{
    // The catalogues as the game reads them at start-up.
    std::vector<TLevelEntry> levels;
    {
        ScopedLogCapture log;
        CPackGame probe(std::string(TEST_BUILD_DIR) + "/");
        ASSERT_TRUE(probe.Init(kMesaFrameW, kMesaFrameH)) << Errors(log);
        const CGameDataStorage* store = probe.GetLevelDataStorage();
        ASSERT_NE(store, nullptr);
        for (int i = 0; i < store->GetNumLevelsTotal(); i++)
            levels.push_back({store->GetLevelIdAt(i).GetDataConst(), GMSG_START_NEW_GAME});
        for (int i = 0; i < store->GetNumMiniGameLevelsTotal(); i++)
            levels.push_back({store->GetMiniGameLevelIdAt(i).GetDataConst(), MiniGameMessage(i)});
        for (int i = 0; i < store->GetNumSurvivalLevelsTotal(); i++)
            levels.push_back({store->GetSurvivalLevelIdAt(i).GetDataConst(), GMSG_START_SURVIVAL});
        // Four stages, three mini-games and survival at the least.
        EXPECT_GE(store->GetNumLevelsTotal(), 4);
        EXPECT_EQ(store->GetNumMiniGameLevelsTotal(), 3);
        EXPECT_GE(store->GetNumSurvivalLevelsTotal(), 1);
        EXPECT_EQ(Errors(log), "");
    }

    for (const TLevelEntry& entry : levels)
    {
        SCOPED_TRACE(entry.id);
        ASSERT_NE(entry.startMessage, 0);
        ScopedLogCapture log;
        StartGame(log);
        if (HasFatalFailure())
            return;
        CXGameplayWindow* window = StartLevel(entry.startMessage, entry.id.c_str());
        ASSERT_NE(window, nullptr) << Errors(log);
        ASSERT_NE(window->m_pLevelManager, nullptr);
        EXPECT_TRUE(window->m_pLevelManager->imagesLoaded);
        for (IDibBitmap* image : window->m_pLevelManager->backgroundImages)
            EXPECT_NE(image, nullptr) << "a location picture";
        CWinDibBitmapOGLES* screen = DrawnScreen();
        ASSERT_NE(screen, nullptr);
        const std::vector<uint16_t> start = LandscapeFrame(screen);
        SaveForLooking(start, ("level_start_" + entry.id + ".png").c_str());
        EXPECT_LT(BlackShare(start), 0.01) << "the first frame of play";

        for (int tick = 0; tick < 300 && !game->IsFinished(); tick++)
            game->RunProcess();
        EXPECT_FALSE(game->IsFinished());
        EXPECT_EQ(Errors(log), "");

        const std::vector<uint16_t> frame = LandscapeFrame(DrawnScreen());
        SaveForLooking(frame, ("level_tick300_" + entry.id + ".png").c_str());
        std::set<uint16_t> colours(frame.begin(), frame.end());
        EXPECT_GT(colours.size(), 20u) << "a drawn frame";
        EXPECT_LT(BlackShare(frame), 0.01) << "the earth around the worm";

        // The worm just under the surface at the level's right end: the camera
        // looks as far right as it can, where the backdrop must still reach.
        CWorm* worm = window->GetWorm();
        ASSERT_NE(worm, nullptr);
        const TRect2D_16 bounds = window->m_pLevelManager->layoutRect;
        worm->OffsetPosition(
            TVector2D_16(bounds.x + bounds.width - FIXED_FLOAT_16::FromInt(150) - worm->position.x,
                         FIXED_FLOAT_16::FromInt(-30) - worm->position.y));
        for (int tick = 0; tick < 30; tick++)
            game->RunProcess();
        const std::vector<uint16_t> edge = LandscapeFrame(DrawnScreen());
        SaveForLooking(edge, ("level_edge_" + entry.id + ".png").c_str());
        EXPECT_LT(BlackShare(edge), 0.01) << "the backdrop at the right end";
    }
}

// Each selector makes one card per level of its catalogue, with the
// level's icon and record: a stage without its icon set fails the screen.
TEST_F(DemoPackLevels, EachSelectorShowsEveryLevelOfItsCatalogue)
{
    ScopedLogCapture log;
    StartGame(log);
    if (HasFatalFailure())
        return;
    struct Case
    {
        int message;
        XGameRoot* CPackGame::*screen;
        const char* name;
    };
    const Case cases[] = {
        {GMSG_SHOW_CAMPAIGN_SELECTOR, &CPackGame::campaignSelector, "campaign"},
        {GMSG_SHOW_MINIGAME_SELECTOR, &CPackGame::miniGameSelector, "mini-games"},
        {GMSG_SHOW_SURVIVAL_SELECTOR, &CPackGame::survivalSelector, "survival"},
    };
    for (const Case& c : cases)
    {
        game->OnMessage(nullptr, c.message, 0, 0);
        for (int tick = 0; tick < 100 && !game->IsFinished(); tick++)
            game->RunProcess();
        EXPECT_NE((*game).*c.screen, nullptr) << c.name << ": " << Errors(log);
        EXPECT_FALSE(game->IsFinished()) << c.name;
    }
    EXPECT_EQ(Errors(log), "");
}

// The polar stage's last level: its boss saucer, killed by the worm, runs
// its staged death, and the kill completes the stage; no second boss comes
// while the death plays out.
TEST_F(DemoPackLevels, ThePolarBossKilledByTheWormCompletesTheStage)
{
    ScopedLogCapture log;
    StartGame(log);
    if (HasFatalFailure())
        return;
    CXGameplayWindow* window = StartLevel(GMSG_START_NEW_GAME, "level4");
    ASSERT_NE(window, nullptr) << Errors(log);
    CScenario* scenario = window->GetScenario();
    ASSERT_NE(scenario, nullptr);
    ASSERT_GE(scenario->GetNumCheckpoints(), 2);
    scenario->m_nIndex = scenario->GetNumCheckpoints() - 1;
    ASSERT_EQ(scenario->Current()->m_nKind, CHECKPOINT_KILL_BOSS);
    scenario->OnNewCheckpoint();

    CLevelManager* level = window->m_pLevelManager;
    auto bosses = [level]()
    {
        std::vector<CActor*> found;
        for (int i = 0; i < level->allObjects.GetCount(); i++)
        {
            CBaseObject* object = level->allObjects[i];
            if (object->type == OBJECT_TYPE_PLANE && object->variant == 4 && !object->removed)
                found.push_back(static_cast<CActor*>(object));
        }
        return found;
    };
    for (int tick = 0; tick < 200 && bosses().empty(); tick++)
        game->RunProcess();
    ASSERT_EQ(bosses().size(), 1u) << "the checkpoint spawns its boss";
    CActor* boss = bosses().front();
    boss->TakeDamage(boss->health + FIXED_FLOAT_16::FromInt(1000), true, 0);
    game->RunProcess();
    EXPECT_TRUE(boss->destroyed) << "its staged death begins";
    EXPECT_TRUE(window->IsBossDestroyed());
    // The boss's spawn rule falls due again while the wreck still fades:
    // it must not bring a second boss.
    TSpawnRules* rules = level->objectCreator.GetObjectGenerationRules();
    ASSERT_NE(rules, nullptr);
    bool bossRule = false;
    for (int i = 0; i < rules->GetCount(); i++)
        if ((*rules)[i]->type == OBJECT_TYPE_PLANE && (*rules)[i]->variant == 4)
        {
            (*rules)[i]->timer = 1;
            (*rules)[i]->max = 5;
            bossRule = true;
        }
    ASSERT_TRUE(bossRule) << "the boss checkpoint spawns its boss by a rule";

    // The staged death in the running level: the further explosions and the
    // fade, tick by tick, while the stage's complete sequence runs on.
    CUFOBoss* wreck = dynamic_cast<CUFOBoss*>(boss);
    ASSERT_NE(wreck, nullptr);
    std::vector<int> explosionTicks;
    int fadedAt = -1;
    int completedAt = -1, maxBosses = 0;
    for (int tick = 1; tick <= 400 && !game->IsFinished(); tick++)
    {
        const int left = wreck ? wreck->explosionsLeft : 0;
        game->RunProcess();
        maxBosses = std::max(maxBosses, int(bosses().size()));
        if (completedAt < 0 && window->IsLevelComplete())
            completedAt = tick;
        if (wreck && level->allObjects.IndexOf(wreck) < 0 && level->destroyedObjects.IndexOf(wreck) < 0)
            wreck = nullptr; // gone from the level
        if (wreck && wreck->explosionsLeft < left)
        {
            explosionTicks.push_back(tick);
            std::printf("boss: further explosion %zu on tick %d\n", explosionTicks.size(), tick);
        }
        if (wreck && fadedAt < 0 && wreck->fade <= 0.0)
        {
            fadedAt = tick;
            std::printf("boss: faded out on tick %d\n", tick);
        }
    }
    EXPECT_EQ(explosionTicks.size(), 12u) << "twelve further explosions";
    if (!explosionTicks.empty())
    {
        EXPECT_LE(explosionTicks.back(), 132) << "all within the fade";
    }
    EXPECT_GE(fadedAt, 1) << "the wreck fades out";
    EXPECT_LE(fadedAt, 133);
    EXPECT_GE(completedAt, 0) << "the stage completes";
    std::printf("the stage completed %d ticks after the boss was hit\n", completedAt);
    EXPECT_LE(maxBosses, 1) << "no second boss";
    EXPECT_FALSE(game->IsFinished());
    EXPECT_EQ(Errors(log), "");
    SaveForLooking(LandscapeFrame(DrawnScreen()), "level_boss_killed_level4.png");
}
