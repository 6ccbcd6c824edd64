// The windows of the mini-games and of survival on the built demo pack: the
// dash's metres, rocks, stages and its restart in place, the countdown's
// timer, catches, hints and arrow, and survival's upgrade thresholds.
#include "GameplayModes.h"

#include "ApplicationData.h"
#include "DashRock.h"
#include "DemoPackTestGame.h"
#include "FrontEndScreens.h"
#include "Game.h"
#include "GameplayCountdown.h"
#include "GameplayCrates.h"
#include "GameplayDash.h"
#include "GameplaySurvival.h"
#include "GameplayTaskStrings.h"
#include "JumpString.h"
#include "LevelManager.h"
#include "LogCapture.h"
#include "MemFile.h"
#include "RandomTables.h"
#include "Scenario.h"
#include "SpriteSet.h"
#include "UpgradeManager.h"
#include "Worm.h"
#include "XWidget.h"
#include "iPhoneSoundSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Overrides the loading and playing calls so that none of them reaches the base class. They answer
// with fixed values, so a level loads and plays the same way whether or not the machine has a
// sound device.
class CSilentSoundSystem : public CiPhoneSoundSystem
{
public:
    explicit CSilentSoundSystem(CGameBase* game) : CiPhoneSoundSystem(game) {}
    int Initialize() override { return 1; }
    // The comma operator stores the id first and then makes 0 the return value.
    int PlaySFX(int id, bool) override { return played.push_back(id), 0; }
    int LoadWAV(char*) override { return 1; }
    // Each stream gets a handle of its own, counting from 1, so two streams are never confused and
    // no handle is 0.
    int LoadStream(char*) override { return ++streams; }
    int PlayStream(int, bool, bool) override { return 0; }
    int PlayStreamWithFadeIn(int, bool, bool, FIXED_FLOAT) override { return 0; }

    std::vector<int> played;
    int streams = 0;
};

// Keeps what the texts of play would draw.
class CTextRecorder : public IPlayTextDrawer
{
public:
    // One drawn text in a form that both drawing calls fill. Places are kept as doubles so that
    // tests can compare fixed-point results within a tolerance.
    struct TText
    {
        std::string text;
        double x, y, scale;
        int r, g, b, alpha;
    };
    // This call has no scale argument, so the text is recorded at 1.0.
    void TextOut(CBitmapFontText*, IDibBitmap*, int x, int y, const char* text, unsigned char r,
                 unsigned char g, unsigned char b, int, unsigned char alpha) override
    {
        texts.push_back({text, double(x), double(y), 1.0, r, g, b, alpha});
    }
    // Only the horizontal scale is kept; a test that needs the vertical one has to add a field to
    // TText.
    void TextOutF(CBitmapFontText*, IDibBitmap*, const char* text, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y,
                  FIXED_FLOAT_16 scaleX, FIXED_FLOAT_16, unsigned char r, unsigned char g, unsigned char b,
                  int, unsigned char alpha) override
    {
        texts.push_back({text, x.ToDouble(), y.ToDouble(), scaleX.ToDouble(), r, g, b, alpha});
    }
    std::vector<TText> texts;
};

// The demo pack's game with two parts exchanged: the sound system is silent, and the texts of play
// can be diverted to a recorder.
class CModesGame : public CDemoPackTestGame
{
public:
    // With no recorder set, the game draws its texts as usual. The pointer is borrowed from a
    // local of the test, so the test must set it back to null before that local ends.
    IPlayTextDrawer* GetPlayTextDrawer() override { return recorder ? recorder : CGame::GetPlayTextDrawer(); }
    CTextRecorder* recorder = nullptr;

    explicit CModesGame(const std::string& saveDir) : CDemoPackTestGame(saveDir, false) {}

protected:
    ISoundSystem* CreateSoundSystem() override { return new CSilentSoundSystem(this); }
};

// Every test gets its own save folder, game and user profile. Tests then work at one of two
// depths: MakeWindow only constructs a mode's window and its fields are set by hand, while
// StartLevel sends the game's own messages and waits for the loaded level.
class GameplayModes : public ::testing::Test
{
protected:
    // The profile is created only after Init has succeeded, and it must be made current, because
    // RunScore and many tests read their numbers through CurrentProfile().
    void SetUp() override
    {
        saveDir = MakeScratchFolder("modes");
        ASSERT_FALSE(saveDir.empty());
        game.reset(new CModesGame(saveDir));
        ASSERT_TRUE(game->Init(480, 320));
        CApplicationData* data = game->AppData();
        data->m_nCurrentUserProfile = game->CreateNewUserProfile();
        ASSERT_NE(game->CurrentProfile(), nullptr);
    }
    // The game goes first, while its save folder still exists. The table of screen makers is
    // global and outlives the game, so every slot is emptied, or the next test would start with
    // the makers this one registered.
    void TearDown() override
    {
        game.reset();
        for (int i = 0; i < GAME_SCREEN_COUNT; i++)
            RegisterGameScreen(i, nullptr);
        RemoveScratchFolder(saveDir);
    }
    // The window becomes the game's gameplay screen, which the game deletes.
    template <class T> T* MakeWindow()
    {
        // An earlier window is deleted before the new one is constructed, so a pointer from a
        // previous MakeWindow call must not be used afterwards.
        game->SafeDeleteChildren();
        T* window = new T(game.get());
        // The window is constructed but not started: it has no level, no text managers and no
        // scenario until the test supplies them.
        game->gameplayWindow = window;
        return window;
    }
    // The managers a window makes for itself when it starts, for windows
    // that are only constructed.
    void GiveTexts(CXGameplayWindow* window)
    {
        // An ASSERT inside a helper leaves only the helper. After a failure here the calling test
        // goes on, possibly with one manager missing.
        window->m_pJumpStrings = new CJumpStringManager(game.get());
        ASSERT_EQ(window->m_pJumpStrings->PostConstruct(), 1);
        window->m_pTaskStrings = new CScenarioTaskStringManager(game.get(), window);
        ASSERT_EQ(window->m_pTaskStrings->Init(), 1);
    }
    // Deletes in the reverse order of GiveTexts and clears both pointers, so that the window keeps
    // no pointer to a deleted manager when it is deleted itself at the end of the test.
    void ReleaseTexts(CXGameplayWindow* window)
    {
        delete window->m_pTaskStrings;
        window->m_pTaskStrings = nullptr;
        delete window->m_pJumpStrings;
        window->m_pJumpStrings = nullptr;
    }
    // The task lines fade in and slide to their places; a line that waits
    // for its announcement to fly in is shown as the arrival would.
    static void SettleLines(CXGameplayWindow* window)
    {
        for (int i = 0; i < 200; i++)
            window->m_pTaskStrings->RunProcess();
        for (int i = 0; i < window->m_pTaskStrings->GetNumStrings(); i++)
            window->m_pTaskStrings->GetStringAt(i)->Show();
    }
    // Slot 0 of the session's parameters is the score of the run. Slots 1 to 5 hold the levels of
    // the five upgrade kinds, which the survival test sets directly.
    int RunScore() const { return game->CurrentProfile()->m_SessionParams.m_nParams[0]; }
    // Starts a level the way the selector does and runs the game until the
    // level is loaded and faded in; null when it does not get there.
    CXGameplayWindow* StartLevel(int code, const char* levelId)
    {
        // Both registrations come before the first message, since the game finds its screens
        // through the global table that TearDown empties.
        RegisterGameplayWindow();
        RegisterGameplayModeWindows();
        if (!game->startMenu)
        {
            // The loader loads the sprites, sounds and fonts of play.
            RegisterFrontEndScreens();
            game->OnMessage(nullptr, GMSG_SHOW_LOADER, 0, 0);
            // The start menu appearing is the sign that loading is over. The limit of 3000 ticks
            // turns a loader that never finishes into a null result instead of a test that hangs.
            // A second StartLevel in the same test skips this, as the menu already exists.
            for (int tick = 0; tick < 3000 && !game->startMenu && !game->IsFinished(); tick++)
                game->RunProcess();
            if (!game->startMenu)
                return nullptr;
        }
        // The level's id travels as a pointer inside an integer argument, so the text must stay
        // alive while the game may read it. The tests pass string literals, which always do.
        game->OnMessage(nullptr, code, reinterpret_cast<intptr_t>(levelId), 0);
        for (int tick = 0; tick < 600 && !game->IsFinished(); tick++)
        {
            // The window is fetched from the game again on every tick rather than remembered. The
            // check stands before RunProcess, so the caller gets the window as soon as it is found
            // ready, with no further tick run; the tests that count exact ticks rely on this.
            CXGameplayWindow* window = dynamic_cast<CXGameplayWindow*>(game->gameplayWindow);
            if (window && !window->m_bLoading && !window->IsEffectRunning())
                return window;
            game->RunProcess();
        }
        return nullptr;
    }

    std::string saveDir;
    std::unique_ptr<CModesGame> game;
};

// --------------------------------------------------------------------------
// Registration and the demo levels

TEST_F(GameplayModes, EveryDemoLevelOfTheModesLoadsInItsWindow)
{
    // The four levels are started one after the other in the same game, so each start after the
    // first also replaces a window that is already playing.
    struct Case
    {
        int code;
        const char* levelId;
        int mode;
    };
    const Case cases[] = {
        {GMSG_START_DASH, "dash_game", GAME_MODE_DASH},
        {GMSG_START_CRATES, "crates_game", GAME_MODE_CRATES},
        {GMSG_START_COUNTDOWN, "countdown_game", GAME_MODE_COUNTDOWN},
        {GMSG_START_SURVIVAL, "survival1", GAME_MODE_SURVIVAL},
    };
    for (const Case& c : cases)
    {
        // The capture lives for one pass of the loop, so a failure message shows the log of its
        // own level only.
        ScopedLogCapture log;
        CXGameplayWindow* window = StartLevel(c.code, c.levelId);
        ASSERT_NE(window, nullptr) << c.levelId << ": " << log.All();
        EXPECT_EQ(window->m_nGameMode, c.mode);
        EXPECT_FALSE(game->IsFinished()) << log.All();
    }
    // The loading layouts of the modes show their percentage through the
    // caption's one conversion.
    game->OnMessage(nullptr, GMSG_START_DASH, reinterpret_cast<intptr_t>("dash_game"), 0);
    // The caption is read before each tick. The first one is therefore taken before any loading
    // step has run, which is why it must be 0%, and the loop ends as soon as the loading flag
    // falls, so the last one must already be 100%.
    std::vector<std::string> captions;
    for (int tick = 0; tick < 40; tick++)
    {
        CXGameplayWindow* window = dynamic_cast<CXGameplayWindow*>(game->gameplayWindow);
        ASSERT_NE(window, nullptr);
        if (!window->m_bLoading)
            break;
        // A caption without text may give a null pointer, and building a std::string from null is
        // undefined, so it is replaced by an empty text.
        if (XText* text = dynamic_cast<XText*>(window->FindChildWithWidgetId("txt_loading")))
            captions.push_back(text->caption.GetDataConst() ? text->caption.GetDataConst() : "");
        game->RunProcess();
    }
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.front(), "Loading 0%");
    EXPECT_EQ(captions.back(), "Loading 100%");
}

TEST_F(GameplayModes, EachModeOfTheSelectorHasItsWindowWithItsMode)
{
    RegisterGameplayModeWindows();
    struct Case
    {
        int screen;
        int mode;
    };
    const Case cases[] = {
        {GAME_SCREEN_GAMEPLAY_DASH, GAME_MODE_DASH},
        {GAME_SCREEN_GAMEPLAY_CRATES, GAME_MODE_CRATES},
        {GAME_SCREEN_GAMEPLAY_COUNTDOWN, GAME_MODE_COUNTDOWN},
        {GAME_SCREEN_GAMEPLAY_SURVIVAL, GAME_MODE_SURVIVAL},
    };
    for (const Case& c : cases)
    {
        TGameScreenMaker make = FindGameScreen(c.screen);
        ASSERT_NE(make, nullptr) << c.screen;
        // The maker is called directly, without the message that normally starts a level, so the
        // test owns the window through the unique_ptr.
        std::unique_ptr<XGameRoot> window(make(game.get(), 0));
        CXGameplayWindow* gameplay = dynamic_cast<CXGameplayWindow*>(window.get());
        ASSERT_NE(gameplay, nullptr) << c.screen;
        EXPECT_EQ(gameplay->m_nGameMode, c.mode) << c.screen;
        // The window is taken out of the game's children before the unique_ptr deletes it at the
        // end of the pass; otherwise the game would keep a pointer to a deleted child.
        game->RemoveChild(window.get());
    }
    for (int i = 0; i < GAME_SCREEN_COUNT; i++)
        RegisterGameScreen(i, nullptr);
}

// --------------------------------------------------------------------------
// Dash

TEST_F(GameplayModes, DashStartsWaitingWithItsCameraAndZoomRange)
{
    CXGameplayDash* dash = MakeWindow<CXGameplayDash>();
    EXPECT_TRUE(dash->m_bWaitingForStart);
    EXPECT_EQ(dash->m_vCameraTargetOffset.x, FIXED_FLOAT_16::FromInt(-100));
    EXPECT_EQ(dash->m_vCameraTargetOffset.y, FIXED_FLOAT_16::FromInt(50));
    // The slider is ignored in the dash, so the zoom stays within 0.5 .. 1.0.
    EXPECT_EQ(dash->m_nScaleFastMin.Raw(), 32768);
    EXPECT_EQ(dash->m_nScaleMediumMin.Raw(), 32768);
    EXPECT_EQ(dash->m_nScaleSlowMin.Raw(), 65536);
    EXPECT_EQ(dash->m_nRockGapMin, 25);
    EXPECT_EQ(dash->m_nRockGapMax, 75);
}

TEST_F(GameplayModes, DashMetresNeverGoBackAndTheFractionKeepsItsLow16Bits)
{
    // AccountDistance turns a horizontal step into metres and a 16-bit fraction of a metre. The
    // rows are run on one window, with both fields reset before each.
    CXGameplayDash* dash = MakeWindow<CXGameplayDash>();
    struct Case
    {
        int fractionBefore;
        int32_t dxRaw;
        int distanceAfter;
        int fractionAfter;
    };
    // Traced: in the second row 5 * 6554 = 32770, and with the 32768 already held that makes
    // 65538, one metre and 2. In the third 100 - 6554 is negative and wraps to 59082. In the
    // fourth -196620 wraps to 65524. Both steps to the left leave the metres at 0.
    const Case cases[] = {
        // 10.0 units are one metre: 655360 * 6554 >> 16 = 65540.
        {0, 10 << 16, 1, 4},
        // Half a metre and half a metre more.
        {32768, 5 << 16, 1, 2},
        // Left: the fraction wraps through its 16 bits, the metres stay.
        {100, -(1 << 16), 0, 65536 + 100 - 6554},
        {0, -(30 << 16), 0, (65536 * 3 - 196620) & 0xFFFF},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        dash->m_nDistance = 0;
        dash->m_nDistanceFraction = c.fractionBefore;
        dash->AccountDistance(FIXED_FLOAT_16::FromRaw(c.dxRaw));
        EXPECT_EQ(dash->m_nDistance, c.distanceAfter) << c.dxRaw;
        EXPECT_EQ(dash->m_nDistanceFraction, c.fractionAfter) << c.dxRaw;
    }
}

TEST_F(GameplayModes, DashAt250MetresShowsTheMarkers200And300AndHasScored25000)
{
    CXGameplayDash* dash = MakeWindow<CXGameplayDash>();
    // 2500 world units in steps of 10.0 units, a metre and a little each.
    int ticks = 0;
    // Each step adds 65540 of the 65536 that make a metre, so 4 are left over each time. After 250
    // steps only 1000 have gathered, far from an extra metre, and the loop ends at exactly 250.
    while (dash->m_nDistance < 250 && ticks < 1000)
    {
        dash->AccountDistance(FIXED_FLOAT_16::FromInt(10));
        ticks++;
    }
    ASSERT_EQ(dash->m_nDistance, 250);
    // A step of zero runs the same code without moving the distance off 250, so the texts below
    // belong to that distance: the hundred last passed and the one to come.
    dash->AccountDistance(FIXED_FLOAT_16());
    EXPECT_STREQ(dash->m_strMarker.GetDataConst(), "200 m");
    EXPECT_STREQ(dash->m_strNextMarker.GetDataConst(), "300 m");
    // Each metre scores 100 points, so 250 metres make 25000.
    EXPECT_EQ(RunScore(), 25000);
}

// Entry k of the list is the range after k + 1 wraps, and a narrowing step happens on every second
// wrap, so entry k has seen (k + 1) / 2 steps, rounded down. Each step takes 1 from the minimum
// and 2 from the maximum.
TEST_F(GameplayModes, DashRockGapNarrowsEverySecondWrapDownTo5To10Ticks)
{
    CXGameplayDash* dash = MakeWindow<CXGameplayDash>();
    std::vector<std::pair<int, int>> gaps;
    for (int wrap = 0; wrap < 80; wrap++)
    {
        dash->ProcessDifficulty();
        gaps.push_back({dash->m_nRockGapMin, dash->m_nRockGapMax});
    }
    EXPECT_EQ(gaps[0], std::make_pair(25, 75));
    EXPECT_EQ(gaps[1], std::make_pair(24, 73));
    EXPECT_EQ(gaps[2], std::make_pair(24, 73));
    EXPECT_EQ(gaps[3], std::make_pair(23, 71));
    // The minimum stops at 5 after 20 steps, the maximum goes on losing 2
    // until the range is down to 5.
    EXPECT_EQ(gaps[39], std::make_pair(5, 35));
    // After 64 wraps there have been 32 steps: 75 - 64 = 11. The next step would give 9, but the
    // range may not be smaller than 5, so the maximum is held at 5 + 5 = 10.
    EXPECT_EQ(gaps[63], std::make_pair(5, 11));
    EXPECT_EQ(gaps[65], std::make_pair(5, 10));
    EXPECT_EQ(gaps.back(), std::make_pair(5, 10));
    for (const auto& gap : gaps)
        EXPECT_GE(gap.second - gap.first, 5);
}

TEST_F(GameplayModes, DashRockTakesThreeTableValuesGapKindAndDepthInThatOrder)
{
    CXGameplayDash* dash = MakeWindow<CXGameplayDash>();
    CSpriteSet* rocks = game->GetSpriteSetManager()->GetSpriteSetNamed("DashRocks");
    ASSERT_NE(rocks, nullptr);
    // The window was not started, so its sprite set is put in by hand, and the reference that goes
    // with the pointer is taken by hand too. The result of 1 shows that nobody else held the set.
    ASSERT_EQ(rocks->AddReference(), 1);
    dash->m_pDashRocks = rocks;
    dash->m_pLevelManager = new CLevelManager(game.get());
    // The random table is global and shared by all tests in the process. The entries overwritten
    // here are kept so that they can be put back at the end.
    const int saved[4] = {g_GameRandomTable[40], g_GameRandomTable[41], g_GameRandomTable[42],
                          g_GameRandomTable[43]};
    g_GameRandomTable[40] = 1000 + 37; // gap: 25 + 1037 mod 50 = 62
    g_GameRandomTable[41] = 13;        // kind 3
    g_GameRandomTable[42] = 425;       // depth 5
    g_GameRandomTable[43] = 7;
    // A draw reads the entry at the index and then moves the index on, so starting at 40 the three
    // values used are entries 40, 41 and 42.
    g_GameRandomTableIndex = 40;
    dash->m_nRockTicks = 1;
    dash->SpawnRock(FIXED_FLOAT_16::FromInt(100));
    // The index standing at 43 proves that exactly three values were drawn. A draw added, dropped
    // or moved would shift every later random choice in a game that is played back from its
    // touches.
    EXPECT_EQ(g_GameRandomTableIndex, 43);
    // The span is 75 - 25 = 50, and 1037 mod 50 = 37, so the next rock is due in 62 ticks.
    EXPECT_EQ(dash->m_nRockTicks, 25 + 1037 % 50);
    ASSERT_EQ(dash->m_pLevelManager->GetNumObjectsOfType(OBJECT_TYPE_DASH_ROCK, 3), 1);
    CBaseObject* rock = nullptr;
    for (int i = 0; i < dash->m_pLevelManager->GetDynamicObjectCount(); i++)
        if (dash->m_pLevelManager->GetDynamicObjectAt(i)->type == OBJECT_TYPE_DASH_ROCK)
            rock = dash->m_pLevelManager->GetDynamicObjectAt(i);
    ASSERT_NE(rock, nullptr);
    // The rock stands 1500 units ahead of the x given to SpawnRock: 100 + 1500 = 1600. Heights
    // grow upwards, so a depth of 5 is a y of -5.
    EXPECT_EQ(rock->position.x, FIXED_FLOAT_16::FromInt(1600));
    EXPECT_EQ(rock->position.y, FIXED_FLOAT_16::FromInt(-5));
    for (int i = 0; i < 4; i++)
        g_GameRandomTable[40 + i] = saved[i];
}

// The dash's scenario: five stages, advanced by the window every fifth wrap.
class CDashStages
{
public:
    // Three checkpoints give the stages 0, 1 and 2, enough for two advances and for a last stage
    // that must stay.
    explicit CDashStages(CGame* game) : scenario(game)
    {
        for (int i = 0; i < 3; i++)
            scenario.m_Checkpoints.Add(scenario.CreateCheckpoint(CHECKPOINT_KILL_NUMBER));
    }
    CScenario scenario;
};

TEST_F(GameplayModes, DashAdvancesItsStageEveryFifthWrapOnlyWhileEveryTaskLineIsFullyShown)
{
    // The window and the scenario are joined by hand in both directions, since no level is loaded.
    // ProcessDifficulty is called once for each wrap.
    CXGameplayDash* dash = MakeWindow<CXGameplayDash>();
    GiveTexts(dash);
    CDashStages stages(game.get());
    stages.scenario.m_pWindow = dash;
    dash->m_pScenario = &stages.scenario;
    stages.scenario.m_nIndex = 0;
    // A line still fading in holds the stage back at the fifth wrap.
    CScenarioTaskString* line = dash->m_pTaskStrings->AddString(CommonString("Dash!"), true);
    ASSERT_NE(line, nullptr);
    for (int wrap = 1; wrap <= 5; wrap++)
        dash->ProcessDifficulty();
    EXPECT_EQ(stages.scenario.m_nIndex, 0);
    SettleLines(dash);
    ASSERT_TRUE(dash->m_pTaskStrings->AreAllStringsFullyShown());
    // By now every line is fully shown, yet wraps 6 to 9 change nothing: an advance held back at
    // wrap 5 is not made up at once but waits for wrap 10.
    for (int wrap = 6; wrap <= 9; wrap++)
        dash->ProcessDifficulty();
    EXPECT_EQ(stages.scenario.m_nIndex, 0) << "only every fifth wrap counts";
    dash->ProcessDifficulty();
    EXPECT_EQ(stages.scenario.m_nIndex, 1);
    // The lines are settled again before the next five wraps, because a line added by the advance
    // would still be fading and hold the stage back.
    SettleLines(dash);
    for (int wrap = 0; wrap < 5; wrap++)
        dash->ProcessDifficulty();
    EXPECT_EQ(stages.scenario.m_nIndex, 2);
    // The last stage stays.
    for (int wrap = 0; wrap < 20; wrap++)
    {
        SettleLines(dash);
        dash->ProcessDifficulty();
    }
    EXPECT_EQ(stages.scenario.m_nIndex, 2);
    // The scenario is a local of this test and ends before the window does, so the window must let
    // go of it first.
    dash->m_pScenario = nullptr;
    ReleaseTexts(dash);
}

TEST_F(GameplayModes, DashFailedTickWipesTextsAndLinesAndLeavesNoPointerToThem)
{
    // Sets up three different owners of a pointer to one task line, then runs the failed state,
    // which deletes the lines, and checks that none of the three is left pointing at a deleted
    // one.
    CXGameplayDash* dash = MakeWindow<CXGameplayDash>();
    GiveTexts(dash);
    CDashStages stages(game.get());
    stages.scenario.m_pWindow = dash;
    dash->m_pScenario = &stages.scenario;
    CScenarioTaskString* line = dash->m_pTaskStrings->AddString(CommonString("Kill 3"), true);
    ASSERT_NE(line, nullptr);
    // A tooltip, a checkpoint and a flying text all point at the line.
    dash->m_pTooltipLines[2] = line;
    stages.scenario.m_Checkpoints[0]->m_pTaskString = line;
    // The last argument ties the flying text to the line, which makes it the third owner of the
    // pointer.
    ASSERT_EQ(dash->m_pJumpStrings->ShowJumpString(CommonString("Kill 3"), CommonString("cp"), 0,
                                                   FIXED_FLOAT_16::FromInt(240), FIXED_FLOAT_16::FromInt(100),
                                                   0, line),
              1);
    // The failed state is entered by setting the flags directly, so no worm or level is needed.
    // The loading flag is cleared so that the tick runs the play part of RunProcess.
    dash->m_bLevelFailed = true;
    dash->m_bLoading = false;
    for (int tick = 0; tick < 3; tick++)
    {
        dash->RunProcess();
        // The scenario starts again each tick and may make a line where the
        // old one was; every pointer left must be to a line that exists.
        auto live = [&](const CScenarioTaskString* pointer)
        {
            if (!pointer)
                return true;
            for (int i = 0; i < dash->m_pTaskStrings->GetNumStrings(); i++)
                if (dash->m_pTaskStrings->GetStringAt(i) == pointer)
                    return true;
            return false;
        };
        for (const CScenarioTaskString* tooltip : dash->m_pTooltipLines)
            EXPECT_TRUE(live(tooltip));
        for (int i = 0; i < stages.scenario.GetNumCheckpoints(); i++)
            EXPECT_TRUE(live(stages.scenario.GetCheckpointAt(i)->m_pTaskString));
        for (int i = 0; i < dash->m_pJumpStrings->GetNumJumpStrings(); i++)
            EXPECT_TRUE(live(dash->m_pJumpStrings->GetJumpStringAt(i)->m_pTaskString));
    }
    // For this tooltip being live is not enough: nothing shows it again, so its slot must be null.
    EXPECT_EQ(dash->m_pTooltipLines[2], nullptr);
    dash->m_pScenario = nullptr;
    ReleaseTexts(dash);
}

// --------------------------------------------------------------------------
// Countdown

TEST_F(GameplayModes, CountdownRefillsShrinkBy66HundredthsOfASecondTo165)
{
    // The refills are made by deaths without a catch, so neither text manager is needed and the
    // score stays at 0.
    CXGameplayCountdown* countdown = MakeWindow<CXGameplayCountdown>();
    std::vector<int> refills;
    for (int i = 0; i < 30; i++)
    {
        countdown->UndergroundAnimalPerished();
        refills.push_back(countdown->m_nTimerTicks);
    }
    // A second is 33 ticks, so the first refill of 330 is ten seconds, and each later one is 0.2
    // seconds or 6.6 ticks shorter. Exact arithmetic would give 297 at the sixth refill; the
    // expected 296 pins down how the code rounds.
    const std::vector<int> first = {330, 323, 316, 310, 303, 296, 290};
    EXPECT_EQ(std::vector<int>(refills.begin(), refills.begin() + 7), first);
    // From 330 down to the floor of 165 are 165 ticks, which is 25 steps of 6.6. Entry 24 has
    // taken 24 steps and is still above the floor; entry 25 is the first to reach it.
    EXPECT_GT(refills[24], 165);
    for (int i = 25; i < 30; i++)
        EXPECT_EQ(refills[i], 165) << "refill " << i + 1;
    // A death that is no catch scores nothing and counts no catch.
    EXPECT_EQ(countdown->m_nVictimsEaten, 0);
    EXPECT_EQ(RunScore(), 0);
    EXPECT_EQ(countdown->m_nTimerBlinks, 2);
}

TEST_F(GameplayModes, CountdownTimerShows10AfterTheFirstCatchAnd01InItsLastSecondThen00)
{
    CXGameplayCountdown* countdown = MakeWindow<CXGameplayCountdown>();
    GiveTexts(countdown);
    countdown->m_bLoading = false;
    // The first catch is what starts the timer, and it fills it with the full 330 ticks.
    countdown->IncrementNumEatenUndergroundAnimalsInLevel(TVector2D_16());
    ASSERT_TRUE(countdown->m_bTimerRunning);
    ASSERT_EQ(countdown->m_nTimerTicks, 330);
    countdown->RunProcess();
    // The tick leaves 329, and seconds are rounded up: 329 / 33 is a little under 10 and shows as
    // "10".
    EXPECT_STREQ(countdown->m_strTimer.GetDataConst(), "10");
    // The loop stops with 33 ticks left. The 32 ticks after it leave 32 down to 1, all shown as
    // "01" because of the rounding up, and only the one after that reaches 0 and "00".
    while (countdown->m_nTimerTicks > 33)
        countdown->RunProcess();
    for (int tick = 0; tick < 32; tick++)
    {
        countdown->RunProcess();
        EXPECT_STREQ(countdown->m_strTimer.GetDataConst(), "01") << countdown->m_nTimerTicks;
    }
    countdown->RunProcess();
    EXPECT_STREQ(countdown->m_strTimer.GetDataConst(), "00");
    ReleaseTexts(countdown);
}

TEST_F(GameplayModes, CountdownTimerTextFadesInTheLast11TicksOfEachSecond)
{
    CXGameplayCountdown* countdown = MakeWindow<CXGameplayCountdown>();
    countdown->m_bLoading = false;
    // The running timer is set by hand instead of through a catch, so this test needs no text
    // managers.
    countdown->m_bTimerRunning = true;
    countdown->m_nTimerTicks = 67; // the next tick leaves 66, two seconds
    countdown->m_nTimerBlinks = 2;
    std::vector<int> alphas;
    for (int tick = 0; tick < 22; tick++)
    {
        // Entry i of the list is taken with 66 - i ticks left: entry 0 at 66, entry 10 at 56 and
        // entry 21 at 45.
        countdown->RunProcess();
        alphas.push_back(countdown->m_nTimerAlpha);
    }
    // Ticks left 66 .. 56: the text fades out, from 56 mod 33 = 23 it is
    // back in.
    EXPECT_EQ(alphas[0], 0);
    EXPECT_EQ(alphas[10], 86 * 3 > 255 ? 255 : 86 * 3);
    EXPECT_EQ(alphas[21], 255);
    // The blink count is used up by the timer's own ticks, without another catch.
    EXPECT_LT(countdown->m_nTimerBlinks, 2);
}

TEST_F(GameplayModes, CountdownHintsComeAndGoWithTheCatchesAndDrillsComeFromTheThird)
{
    CXGameplayCountdown* countdown = MakeWindow<CXGameplayCountdown>();
    GiveTexts(countdown);
    countdown->m_bLoading = false;
    // One tick remains of the delay at the start, so a single RunProcess ends it, which enables
    // the victims and shows the first hint.
    countdown->m_nStartTicks = 1;
    countdown->RunProcess();
    EXPECT_TRUE(countdown->m_bVictimsEnabled);
    ASSERT_NE(countdown->m_pCountdownHintLines[0], nullptr);
    EXPECT_STREQ(countdown->m_pCountdownHintLines[0]->m_strText.GetDataConst(),
                 "Catch and eat lizards to earn score");
    struct Case
    {
        bool shown[3];
        bool drills;
    };
    // Each row is the state after one more catch. The first catch swaps hint 0 for hint 1, the
    // third swaps hint 1 for hint 2 and lets the drills in, and the fifth takes the last hint
    // away. The drills stay enabled from then on.
    const Case afterCatch[] = {
        {{false, true, false}, false}, {{false, true, false}, false}, {{false, false, true}, true},
        {{false, false, true}, true},  {{false, false, false}, true}, {{false, false, false}, true},
    };
    for (int catchNo = 0; catchNo < 6; catchNo++)
    {
        countdown->IncrementNumEatenUndergroundAnimalsInLevel(TVector2D_16());
        for (int hint = 0; hint < 3; hint++)
            EXPECT_EQ(countdown->m_pCountdownHintLines[hint] != nullptr, afterCatch[catchNo].shown[hint])
                << "catch " << catchNo + 1 << " hint " << hint;
        EXPECT_EQ(countdown->m_bDrillsEnabled, afterCatch[catchNo].drills) << catchNo + 1;
        if (countdown->m_bDrillsEnabled)
        {
            // The first catch scores 10 and a later one at most 10 + 10, as no refill is longer
            // than ten seconds. Six catches therefore make 110 at most, well below 500.
            EXPECT_EQ(countdown->m_nMaxDrills, 1) << "a catch never scores 500";
        }
    }
    // The flags record that a hint has been shown and stay set after its line has gone.
    for (bool shown : countdown->m_bCountdownHintShown)
        EXPECT_TRUE(shown);
    // A hint line the manager deletes leaves no hint pointing at it.
    countdown->ShowCountdownTooltip(1);
    ASSERT_NE(countdown->m_pCountdownHintLines[1], nullptr);
    // The manager deletes the lines here without being asked by the window, so it has to clear the
    // window's pointers to them as well.
    countdown->m_pTaskStrings->RemoveAllStrings();
    EXPECT_EQ(countdown->m_pCountdownHintLines[1], nullptr);
    ReleaseTexts(countdown);
}

TEST_F(GameplayModes, CountdownCatchScoresTheWholeSecondsLeftPlusTen)
{
    CXGameplayCountdown* countdown = MakeWindow<CXGameplayCountdown>();
    GiveTexts(countdown);
    // The first catch finds no seconds on the timer and scores the bare 10.
    countdown->IncrementNumEatenUndergroundAnimalsInLevel(TVector2D_16());
    EXPECT_EQ(RunScore(), 10) << "the timer had not started";
    countdown->m_nTimerTicks = 100;
    countdown->IncrementNumEatenUndergroundAnimalsInLevel(TVector2D_16());
    // 100 ticks are 3 whole seconds of 33 ticks, so this catch scores 3 + 10 = 13, and 10 + 13 =
    // 23. The seconds are counted before the catch refills the timer.
    EXPECT_EQ(RunScore(), 23);
    ReleaseTexts(countdown);
}

TEST_F(GameplayModes, CountdownArrowAimsClockwiseFromUp)
{
    struct Case
    {
        int dx, dy;
        double degrees;
    };
    // Offsets are right and up from the arrow: straight up is 0, right is 90, down is 180 and left
    // is 270.
    const Case cases[] = {
        {0, 100, 0},    {100, 100, 45}, {100, 0, 90},   {100, -100, 135},
        {0, -100, 180}, {-100, 0, 270}, {-50, 50, 315},
    };
    for (const Case& c : cases)
    {
        // The arrow stands at (10, -20) rather than at the origin, so an angle taken from the
        // target's own place instead of the difference would be found out.
        const FIXED_FLOAT angle = CXGameplayCountdown::AimAngle(
            TVector2D_16(FIXED_FLOAT_16::FromInt(10), FIXED_FLOAT_16::FromInt(-20)),
            TVector2D_16(FIXED_FLOAT_16::FromInt(10 + c.dx), FIXED_FLOAT_16::FromInt(-20 + c.dy)));
        EXPECT_NEAR(angle.ToDouble(), c.degrees, 0.01) << c.dx << "," << c.dy;
        // The range is half open: straight up must come out as 0 and not as 360, and an angle to
        // the left must not come out negative.
        EXPECT_GE(angle.Raw(), 0);
        EXPECT_LT(angle.Raw(), FIXED_FLOAT::FromInt(360).Raw());
    }
}

TEST_F(GameplayModes, CountdownArrowMakesTwoFadeCyclesThenHides)
{
    // Runs only the arrow's own step, from an invisible start. Two passes are two full cycles, so
    // the list must hold four phases: in, out, in, out.
    CXGameplayCountdown* countdown = MakeWindow<CXGameplayCountdown>();
    countdown->m_bArrowShown = true;
    countdown->m_nArrowPasses = 2;
    countdown->m_nArrowFade = 0;
    countdown->m_nArrowFadeStep = 32;
    std::vector<int> phases; // ticks spent going one way, in turn
    int run = 0;
    int step = 32;
    int ticks = 0;
    while (countdown->m_bArrowShown && ticks < 200)
    {
        countdown->ProcessArrowToVictim();
        ticks++;
        run++;
        // A phase ends when the step changes. The last one may end by the arrow being hidden
        // instead, so that is checked too, or its ticks would be lost.
        if (countdown->m_nArrowFadeStep != step || !countdown->m_bArrowShown)
        {
            phases.push_back(run);
            run = 0;
            step = countdown->m_nArrowFadeStep;
        }
    }
    // The phases add up to 15 + 3 * 16 = 63 ticks, so the limit of 200 is reached only if the
    // arrow fails to hide.
    EXPECT_EQ(phases, (std::vector<int>{15, 16, 16, 16}));
    EXPECT_FALSE(countdown->m_bArrowShown);
}

// --------------------------------------------------------------------------
// Crates and survival

TEST_F(GameplayModes, SurvivalThresholdsGrowByATenthRoundedUpToHundreds)
{
    CXGameplaySurvival* survival = MakeWindow<CXGameplaySurvival>();
    survival->m_nUpgradeStep = 750;
    survival->m_nNextUpgradeScore = 750;
    std::vector<int> thresholds = {survival->m_nNextUpgradeScore};
    std::vector<int> steps;
    for (int i = 0; i < 4; i++)
    {
        // A score equal to the threshold already counts as reaching it. The threshold also moves
        // here with no texts and no upgrade manager given to the window.
        survival->ProcessSurvivalUpdates(0, survival->m_nNextUpgradeScore);
        thresholds.push_back(survival->m_nNextUpgradeScore);
        steps.push_back(survival->m_nUpgradeStep);
    }
    // The step grows first and the sum is rounded up: the step becomes 825, 750 + 825 = 1575, and
    // that gives 1600. Then 907.5 is cut to 907, 1600 + 907 = 2507, giving 2600. Only the
    // threshold is rounded to hundreds; the step keeps its own value.
    EXPECT_EQ(thresholds, (std::vector<int>{750, 1600, 2600, 3600, 4700}));
    EXPECT_EQ(steps, (std::vector<int>{825, 907, 997, 1096}));
    // Below the threshold nothing moves.
    survival->ProcessSurvivalUpdates(0, 4699);
    EXPECT_EQ(survival->m_nNextUpgradeScore, 4700);
}

TEST_F(GameplayModes, SurvivalOffersOneUpgradeAScoreChangeAndNoTextAtTheTopLevel)
{
    CXGameplaySurvival* survival = MakeWindow<CXGameplaySurvival>();
    GiveTexts(survival);
    survival->m_pUpgrades = new CUpgradeManager(game.get());
    const CommonString table = game->GetModuleDirectory() + "Data\\worm_upgrades.txt";
    ASSERT_EQ(survival->m_pUpgrades->Init(table.GetDataConst()), 1);
    survival->m_nUpgradeStep = 750;
    survival->m_nNextUpgradeScore = 750;
    // A score of 2000 has passed 750 and also the next threshold of 1600, but one call moves the
    // threshold once and offers one upgrade. The second comes with the next change of the score,
    // to 2010.
    survival->ProcessSurvivalUpdates(0, 2000);
    EXPECT_EQ(survival->m_nNextUpgradeScore, 1600);
    EXPECT_EQ(survival->m_pUpgrades->GetNumPendingUpgrades(), 1);
    ASSERT_EQ(survival->m_pJumpStrings->GetNumJumpStrings(), 1);
    EXPECT_STREQ(survival->m_pJumpStrings->GetJumpStringAt(0)->m_strText.GetDataConst(), "Upgrade Ready!");
    survival->ProcessSurvivalUpdates(2000, 2010);
    EXPECT_EQ(survival->m_nNextUpgradeScore, 2600);
    EXPECT_EQ(survival->m_pUpgrades->GetNumPendingUpgrades(), 2);

    // Every kind at its top level: the threshold moves, nothing is offered.
    survival->m_pUpgrades->m_PendingOffers.RemoveAll();
    for (int kind = 0; kind < 5; kind++)
        game->CurrentProfile()->m_SessionParams.m_nParams[1 + kind] = 100;
    const int textsBefore = survival->m_pJumpStrings->GetNumJumpStrings();
    // The old and the new score are equal here, and the threshold still moves: what counts is the
    // new score against the threshold, not the difference between the two.
    survival->ProcessSurvivalUpdates(2600, 2600);
    EXPECT_EQ(survival->m_nNextUpgradeScore, 3600);
    EXPECT_EQ(survival->m_pUpgrades->GetNumPendingUpgrades(), 0);
    EXPECT_EQ(survival->m_pJumpStrings->GetNumJumpStrings(), textsBefore);
    // The upgrade manager was made by the test, so the test deletes it and clears the pointer
    // while the window is still alive.
    delete survival->m_pUpgrades;
    survival->m_pUpgrades = nullptr;
    ReleaseTexts(survival);
}

} // namespace

namespace
{

// --------------------------------------------------------------------------
// The modes on their loaded demo levels

TEST_F(GameplayModes, DashDoesNothingBeforeTheFirstPressWhichTurnsTheWormUp)
{
    CXGameplayDash* dash = dynamic_cast<CXGameplayDash*>(StartLevel(GMSG_START_DASH, "dash_game"));
    ASSERT_NE(dash, nullptr);
    CWorm* worm = dash->GetWorm();
    ASSERT_NE(worm, nullptr);
    // Sixty ticks without a touch must leave the distance, the marker and the rocks as they were
    // at the start.
    for (int tick = 0; tick < 60; tick++)
        game->RunProcess();
    EXPECT_TRUE(dash->m_bWaitingForStart);
    EXPECT_EQ(dash->m_nDistance, 0);
    EXPECT_EQ(dash->m_strMarker.Length(), 0);
    EXPECT_EQ(dash->m_pLevelManager->GetNumObjectsOfType(OBJECT_TYPE_DASH_ROCK, 0) +
                  dash->m_pLevelManager->GetNumObjectsOfType(OBJECT_TYPE_DASH_ROCK, 1) +
                  dash->m_pLevelManager->GetNumObjectsOfType(OBJECT_TYPE_DASH_ROCK, 2) +
                  dash->m_pLevelManager->GetNumObjectsOfType(OBJECT_TYPE_DASH_ROCK, 3) +
                  dash->m_pLevelManager->GetNumObjectsOfType(OBJECT_TYPE_DASH_ROCK, 4),
              0);
    // Raw 60000 is about 0.92 of a unit vector, so the direction is almost fully horizontal.
    EXPECT_GT(worm->turnTargetDirection.x.Raw(), 60000) << "straight ahead";

    // Event 1 is a press and 2 a release. The press takes effect in the next tick, while the
    // release clears m_bPressed at once, before a tick has run.
    game->NotifyPointerEvent(300, 200, 1);
    game->RunProcess();
    EXPECT_FALSE(dash->m_bWaitingForStart);
    // (0.4475, 0.895): up and ahead, twice as steep as it is long.
    EXPECT_NEAR(worm->turnTargetDirection.y.ToDouble() / worm->turnTargetDirection.x.ToDouble(), 2.0, 0.01);
    game->NotifyPointerEvent(300, 200, 2);
    EXPECT_FALSE(dash->m_bPressed);
}

TEST_F(GameplayModes, DashBoostsOnceAJumpAfterTheTouchWasLetGoInTheAir)
{
    CXGameplayDash* dash = dynamic_cast<CXGameplayDash*>(StartLevel(GMSG_START_DASH, "dash_game"));
    ASSERT_NE(dash, nullptr);
    CWorm* worm = dash->GetWorm();
    ASSERT_NE(worm, nullptr);
    // The wait for the first press is skipped by hand, so that a press below is not taken for the
    // one that starts the run.
    dash->m_bWaitingForStart = false;
    // High in the air, the touch let go.
    worm->position.y = FIXED_FLOAT_16::FromInt(300);
    dash->m_bPressed = false;
    game->RunProcess();
    ASSERT_GT(worm->position.y, FIXED_FLOAT_16());
    // A boost needs two things in order: a tick in the air without a touch, which sets this flag,
    // and then a press. A touch held since the ground cannot boost.
    EXPECT_TRUE(dash->m_bReleasedInAir);
    EXPECT_FALSE(dash->m_bBoostUsed);
    dash->m_bPressed = true;
    game->RunProcess();
    EXPECT_TRUE(dash->m_bBoostUsed);
    // The boost sets the speed to 500 and the direction to 45 degrees, forward and up: both parts
    // are 0.7071.
    EXPECT_EQ(worm->speed, FIXED_FLOAT_16::FromInt(500));
    EXPECT_NEAR(worm->movementDirection.x.ToDouble(), 0.7071, 0.001);
    EXPECT_NEAR(worm->movementDirection.y.ToDouble(), 0.7071, 0.001);
    // A second press in the same jump does nothing.
    dash->m_bPressed = false;
    game->RunProcess();
    // The speed is lowered to 100 so that a second boost, which would set it to 500 again, could
    // not go unnoticed.
    worm->speed = FIXED_FLOAT_16::FromInt(100);
    dash->m_bPressed = true;
    game->RunProcess();
    EXPECT_LT(worm->speed, FIXED_FLOAT_16::FromInt(500));
    // Back at or below the surface the next jump may boost again.
    worm->position.y = FIXED_FLOAT_16::FromInt(-50);
    game->RunProcess();
    EXPECT_FALSE(dash->m_bBoostUsed);
    EXPECT_FALSE(dash->m_bReleasedInAir);
}

TEST_F(GameplayModes, DashDeepDownTheEarthBitesForFiveHundredAndTurnsTheWormUp)
{
    CXGameplayDash* dash = dynamic_cast<CXGameplayDash*>(StartLevel(GMSG_START_DASH, "dash_game"));
    ASSERT_NE(dash, nullptr);
    CWorm* worm = dash->GetWorm();
    ASSERT_NE(worm, nullptr);
    // With 2000 health one bite of 500 leaves the worm alive, so the turn upwards can be seen as
    // well as the damage.
    worm->health = worm->maxHealth = FIXED_FLOAT_16::FromInt(2000);
    const TRect2D_16 bounds = dash->m_pLevelManager->layoutRect;
    // Just above the line: nothing.
    worm->position.y = bounds.y + bounds.height + FIXED_FLOAT_16::FromInt(200);
    game->RunProcess();
    EXPECT_EQ(worm->health, FIXED_FLOAT_16::FromInt(2000));
    worm->position.y = bounds.y + bounds.height + FIXED_FLOAT_16::FromInt(10);
    // The worm is sent down at 45 degrees, as 46336 / 65536 is about 0.707, so that an upward
    // direction after the tick can only come from the bite.
    worm->movementDirection = TVector2D_16(FIXED_FLOAT_16::FromRaw(46336), FIXED_FLOAT_16::FromRaw(-46336));
    dash->m_bPressed = true;
    game->RunProcess();
    EXPECT_EQ(worm->health, FIXED_FLOAT_16::FromInt(1500));
    EXPECT_GT(worm->movementDirection.y, FIXED_FLOAT_16());
}

TEST_F(GameplayModes, DashZoomStaysBetweenHalfAndOneWhateverTheZoomSetting)
{
    for (int setting : {0, 100})
    {
        // The zoom is set before the level starts, so the new window is made with it. The two
        // values are the ends of the slider.
        game->CurrentProfile()->m_nZoom = FIXED_FLOAT::FromInt(setting);
        CXGameplayDash* dash = dynamic_cast<CXGameplayDash*>(StartLevel(GMSG_START_DASH, "dash_game"));
        ASSERT_NE(dash, nullptr);
        for (int tick = 0; tick < 400; tick++)
        {
            // Presses fall on ticks 0, 80, 160 and so on, releases on 40, 120 and so on: 40 ticks
            // held and 40 let go, which makes the worm climb and dive and the zoom move.
            if (tick % 40 == 0)
                game->NotifyPointerEvent(300, 200, tick % 80 == 0 ? 1 : 2);
            game->RunProcess();
            ASSERT_GE(dash->m_Camera.m_nScale.Raw(), 32768) << setting << " at " << tick;
            ASSERT_LE(dash->m_Camera.m_nScale.Raw(), 65536) << setting << " at " << tick;
            if (dash->m_bLevelFailed)
                break;
        }
    }
}

TEST_F(GameplayModes, DashWrapMovesTheWormAndItsRocksBackByOneStrip)
{
    CXGameplayDash* dash = dynamic_cast<CXGameplayDash*>(StartLevel(GMSG_START_DASH, "dash_game"));
    ASSERT_NE(dash, nullptr);
    CWorm* worm = dash->GetWorm();
    ASSERT_NE(worm, nullptr);
    dash->m_bWaitingForStart = false;
    dash->SpawnRock(worm->position.x);
    CBaseObject* rock = nullptr;
    for (int i = 0; i < dash->m_pLevelManager->GetDynamicObjectCount(); i++)
        if (dash->m_pLevelManager->GetDynamicObjectAt(i)->type == OBJECT_TYPE_DASH_ROCK)
            rock = dash->m_pLevelManager->GetDynamicObjectAt(i);
    ASSERT_NE(rock, nullptr);
    const TRect2D_16 bounds = dash->m_pLevelManager->layoutRect;
    // The wrap happens two screen widths, 2 * 480 units, before the right end of the level.
    const FIXED_FLOAT_16 edge = bounds.x + bounds.width - FIXED_FLOAT_16::FromInt(2 * 480);
    worm->position.x = edge + FIXED_FLOAT_16::FromInt(1);
    // The previous place is moved along with the worm, so that the tick does not see the jump made
    // by the test as movement.
    worm->previousPosition = worm->position;
    const FIXED_FLOAT_16 rockX = rock->position.x;
    const int stepsBefore = dash->m_nCheckpointStepCounter;
    // The next rock is put off by 100 ticks, so no new one appears in the tick under test.
    dash->m_nRockTicks = 100;
    game->RunProcess();
    // The 900 is a lower bound for the length of the strip with the tick's own swimming taken into
    // account. The rock must move back by as much as the worm, or it would jump on the screen.
    EXPECT_LT(worm->position.x, edge - FIXED_FLOAT_16::FromInt(900));
    EXPECT_LT(rock->position.x, rockX - FIXED_FLOAT_16::FromInt(900));
    EXPECT_EQ(dash->m_nCheckpointStepCounter, stepsBefore + 1);
}

TEST_F(GameplayModes, SurvivalRecordEndsWithTheThresholdAndItsStepAndReadsBack)
{
    CXGameplaySurvival* survival =
        dynamic_cast<CXGameplaySurvival*>(StartLevel(GMSG_START_SURVIVAL, "survival1"));
    ASSERT_NE(survival, nullptr);
    EXPECT_EQ(survival->m_nNextUpgradeScore, 750);
    EXPECT_EQ(survival->m_nUpgradeStep, 750);
    EXPECT_EQ(survival->GetNextSurvivalUpgradeScore(), 750);
    // Neither value is the starting 750, and they differ from each other, so fields that were
    // swapped or not read would show.
    survival->m_nNextUpgradeScore = 3600;
    survival->m_nUpgradeStep = 997;
    CMemoryFile base;
    ASSERT_TRUE(base.Create(200000));
    // The call with the class name bypasses the override and writes the base part alone. Its
    // length is where survival's own two fields must begin in the full record.
    ASSERT_EQ(survival->CXGameplayWindow::Serialize(&base, true, 3), 1);
    CMemoryFile file;
    ASSERT_TRUE(file.Create(200000));
    ASSERT_EQ(survival->Serialize(&file, true, 3), 1);
    const int baseBytes = base.GetCurPos();
    // Two ints of 4 bytes each are added at the end. Saved games depend on this order and size.
    ASSERT_EQ(file.GetCurPos(), baseBytes + 8);
    int tail[2] = {0, 0};
    std::memcpy(tail, file.GetBuffer() + baseBytes, sizeof(tail));
    EXPECT_EQ(tail[0], 3600) << "the threshold first";
    EXPECT_EQ(tail[1], 997);

    // As the game object resumes: a new window, its level made, not loaded.
    game->OnMessage(nullptr, GMSG_START_SURVIVAL, reinterpret_cast<intptr_t>("survival1"), 0);
    CXGameplaySurvival* again = dynamic_cast<CXGameplaySurvival*>(game->gameplayWindow);
    ASSERT_NE(again, nullptr);
    // Writing left the position at the end of the record, so it is taken back to the start before
    // the record is read.
    ASSERT_TRUE(file.Seek(0, 1));
    ASSERT_EQ(again->LoadResume(&file, 0, 3), 1);
    EXPECT_EQ(again->m_nNextUpgradeScore, 3600);
    EXPECT_EQ(again->m_nUpgradeStep, 997);
    // A record cut inside the two fields is refused.
    CMemoryFile cut;
    // Six bytes after the base part hold the whole first field and only half of the second, so the
    // read fails in the middle of survival's own data.
    ASSERT_TRUE(cut.Create(baseBytes + 6));
    std::memcpy(cut.GetBuffer(), file.GetBuffer(), baseBytes + 6);
    game->OnMessage(nullptr, GMSG_START_SURVIVAL, reinterpret_cast<intptr_t>("survival1"), 0);
    // Starting the level again replaces the window, so the pointer from the resume above is no
    // longer used from here on.
    CXGameplaySurvival* third = dynamic_cast<CXGameplaySurvival*>(game->gameplayWindow);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->Serialize(&cut, false, 3), 0);
}

TEST_F(GameplayModes, CountdownSpawnsItsVictimAfterTheStartDelayAndPointsTheArrowAtIt)
{
    CXGameplayCountdown* countdown =
        dynamic_cast<CXGameplayCountdown*>(StartLevel(GMSG_START_COUNTDOWN, "countdown_game"));
    ASSERT_NE(countdown, nullptr);
    ASSERT_NE(countdown->m_pArrowBitmap, nullptr);
    // The countdown has no zoom slider, but it keeps the pad for steering.
    EXPECT_EQ(countdown->m_pScaleController, nullptr);
    EXPECT_NE(countdown->m_pInputController, nullptr) << "the steering pad stays";
    CBaseObject* victim = nullptr;
    for (int tick = 0; tick < 60 && !victim; tick++)
    {
        game->RunProcess();
        // Objects of type 15 are the countdown's victims. They are looked for after every tick, so
        // the checks below see the state at the end of the very tick in which the victim came.
        for (int i = 0; i < countdown->m_pLevelManager->GetDynamicObjectCount(); i++)
            if (countdown->m_pLevelManager->GetDynamicObjectAt(i)->type == 15)
                victim = countdown->m_pLevelManager->GetDynamicObjectAt(i);
    }
    ASSERT_NE(victim, nullptr);
    EXPECT_TRUE(countdown->m_bVictimsEnabled);
    EXPECT_GE(victim->position.x, FIXED_FLOAT_16::FromInt(-868));
    EXPECT_LE(victim->position.x, FIXED_FLOAT_16::FromInt(840));
    EXPECT_TRUE(countdown->m_bArrowShown);
    // 132 when the victim came, one of them counted off in the same tick.
    EXPECT_EQ(countdown->m_nArrowAimTicks, 131);
    // The expected angle is taken from the victim's place after the tick, so the arrow must have
    // been aimed at where the victim is now.
    EXPECT_EQ(countdown->m_nArrowAngle,
              CXGameplayCountdown::AimAngle(countdown->m_vArrowOrigin, victim->position));
    EXPECT_FALSE(countdown->m_bTimerRunning) << "the first catch starts the timer";
}

TEST_F(GameplayModes, CountdownPlaysToItsEndWhenTheTimerRunsOutAfterTheFirstCatch)
{
    CXGameplayCountdown* countdown =
        dynamic_cast<CXGameplayCountdown*>(StartLevel(GMSG_START_COUNTDOWN, "countdown_game"));
    ASSERT_NE(countdown, nullptr);
    CWorm* worm = countdown->GetWorm();
    ASSERT_NE(worm, nullptr);
    // Steered straight at the victim, the way the arrow points, until the
    // worm eats it.
    int tick = 0;
    for (; tick < 1500 && countdown->m_nVictimsEaten == 0; tick++)
    {
        for (int i = countdown->m_pLevelManager->GetDynamicObjectCount() - 1; i >= 0; i--)
        {
            CBaseObject* victim = countdown->m_pLevelManager->GetDynamicObjectAt(i);
            if (victim->type != 15)
                continue;
            // The direction is worked out anew before each tick, since both the victim and the
            // worm move. It is brought to length 1 before it is handed to the worm as a direction.
            TVector2D_16 way(victim->position.x - worm->position.x, victim->position.y - worm->position.y);
            way.Normalize();
            worm->SetBurrowAcceleration(FIXED_FLOAT_16::FromInt(1));
            worm->TurnToDirection(way, FIXED_FLOAT_16::FromInt(200));
            break;
        }
        game->RunProcess();
    }
    ASSERT_EQ(countdown->m_nVictimsEaten, 1) << "no catch in " << tick << " ticks";
    // The timer was not running at this first catch, so no seconds are added to the 10.
    EXPECT_EQ(RunScore(), 10);
    EXPECT_TRUE(countdown->m_bTimerRunning);
    // Left alone, the worm waits out the 10 seconds; the failed dialog comes
    // 132 ticks after the timer ran out.
    int expiredAt = -1;
    for (tick = 0; tick < 700 && !countdown->FindChildWithWidgetId("dlg_failed"); tick++)
    {
        game->RunProcess();
        // Only the first tick with the failed flag is kept. Running out of time also destroys the
        // worm, in that same tick.
        if (expiredAt < 0 && countdown->m_bLevelFailed)
        {
            expiredAt = tick;
            EXPECT_STREQ(countdown->m_strTimer.GetDataConst(), "00");
            EXPECT_TRUE(worm->destroyed);
        }
    }
    ASSERT_GE(expiredAt, 0);
    // Ten seconds: 330 ticks, the first counted in the tick of the catch.
    EXPECT_EQ(expiredAt, 328);
    EXPECT_NE(countdown->FindChildWithWidgetId("dlg_failed"), nullptr);
    // The dialog appears 132 ticks after the timer ran out, and the loop counts once more before
    // its condition sees the dialog, hence 133.
    EXPECT_EQ(tick - expiredAt, 133);
    EXPECT_FALSE(game->IsFinished());
}

TEST_F(GameplayModes, EveryModeEndsInTheFailedDialogWhenItsWormDies)
{
    struct Case
    {
        int code;
        const char* levelId;
    };
    const Case cases[] = {
        {GMSG_START_DASH, "dash_game"},
        {GMSG_START_CRATES, "crates_game"},
        {GMSG_START_COUNTDOWN, "countdown_game"},
        {GMSG_START_SURVIVAL, "survival1"},
    };
    for (const Case& c : cases)
    {
        CXGameplayWindow* window = StartLevel(c.code, c.levelId);
        ASSERT_NE(window, nullptr) << c.levelId;
        // Half a minute's worth is not needed: thirty ticks are enough for the level to be in play
        // before the worm is killed.
        for (int tick = 0; tick < 30; tick++)
            game->RunProcess();
        CWorm* worm = window->GetWorm();
        ASSERT_NE(worm, nullptr) << c.levelId;
        // One more than the full health kills the worm whatever health it has left.
        worm->TakeDamage(worm->maxHealth + FIXED_FLOAT_16::FromInt(1), false, 0);
        int tick = 0;
        for (; tick < 400 && !window->FindChildWithWidgetId("dlg_failed"); tick++)
            game->RunProcess();
        EXPECT_TRUE(window->m_bLevelFailed) << c.levelId;
        EXPECT_NE(window->FindChildWithWidgetId("dlg_failed"), nullptr) << c.levelId << " after " << tick;
        EXPECT_FALSE(game->IsFinished()) << c.levelId;
    }
}

TEST_F(GameplayModes, DashRestartFromTheFailedDialogWaitsUntilItsButtonHasReturned)
{
    CXGameplayDash* dash = dynamic_cast<CXGameplayDash*>(StartLevel(GMSG_START_DASH, "dash_game"));
    ASSERT_NE(dash, nullptr);
    CWorm* worm = dash->GetWorm();
    ASSERT_NE(worm, nullptr);
    // The starting place is copied before anything moves, to be compared with the place after the
    // restart.
    const TVector2D_16 start = worm->position;
    game->NotifyPointerEvent(300, 200, 1);
    for (int tick = 0; tick < 40; tick++)
        game->RunProcess();
    game->NotifyPointerEvent(300, 200, 2);
    // A rock is added on purpose, so that the restart has at least one to clear away.
    dash->SpawnRock(worm->position.x);
    ASSERT_FALSE(dash->m_bWaitingForStart);
    ASSERT_GT(RunScore(), 0);
    worm->TakeDamage(worm->maxHealth + FIXED_FLOAT_16::FromInt(1), false, 0);
    for (int tick = 0; tick < 200 && !dash->FindChildWithWidgetId("dlg_failed"); tick++)
        game->RunProcess();
    XWidget* failed = dash->FindChildWithWidgetId("dlg_failed");
    ASSERT_NE(failed, nullptr);
    // The extra ticks give the dialog time to come to rest, because the place of its button is
    // read once and then touched.
    for (int tick = 0; tick < 30; tick++)
        game->RunProcess();
    XWidget* restart = failed->FindChildWithWidgetId("btn_failed_restart");
    ASSERT_NE(restart, nullptr);
    const TCoordRect2D button = restart->GetPosition();
    const int x = button.x + button.width / 2, y = button.y + button.height / 2;

    // The release on the button: its command climbs through the dialog to
    // the window while the button and the dialog are still on the stack.
    game->NotifyPointerEvent(x, y, 1);
    game->NotifyPointerEvent(x, y, 2);
    // Both events arrive without a tick between them, so this is the state right after the
    // command. Deleting the dialog inside its own button's call would leave that call running on a
    // deleted object; the restart is therefore only noted here and done in the next tick.
    EXPECT_EQ(dash->FindChildWithWidgetId("dlg_failed"), failed) << "the dialog outlives its own command";
    EXPECT_TRUE(dash->m_bLevelFailed);

    game->RunProcess();
    EXPECT_EQ(dash->FindChildWithWidgetId("dlg_failed"), nullptr);
    EXPECT_FALSE(dash->m_bLevelFailed);
    // The run restarts in place: the window and the worm are the same objects as before, so the
    // pointers taken at the start of the test remain valid.
    EXPECT_FALSE(worm->destroyed);
    // Placed again, then one tick of swimming.
    EXPECT_NEAR(worm->position.x.ToDouble(), start.x.ToDouble(), 5.0);
    EXPECT_TRUE(dash->m_bWaitingForStart);
    EXPECT_FALSE(dash->m_bPressed);
    EXPECT_EQ(dash->m_nDistance, 0);
    EXPECT_EQ(dash->m_nDistanceFraction, 0);
    EXPECT_EQ(dash->m_nRockGapMin, 25);
    EXPECT_EQ(dash->m_nRockGapMax, 75);
    EXPECT_EQ(dash->m_nGapStepCounter, 0);
    EXPECT_EQ(dash->m_nCheckpointStepCounter, 0);
    EXPECT_EQ(dash->m_strMarker.Length(), 0);
    EXPECT_EQ(RunScore(), 0);
    for (int i = 0; i < dash->m_pLevelManager->GetDynamicObjectCount(); i++)
    {
        CBaseObject* object = dash->m_pLevelManager->GetDynamicObjectAt(i);
        // A cleared rock may still be in the list for the moment, marked as removed, so the mark
        // is accepted as well as its absence.
        EXPECT_TRUE(object->type != OBJECT_TYPE_DASH_ROCK || object->removed);
    }
    // The run goes on from the start as the first time.
    for (int tick = 0; tick < 10; tick++)
        game->RunProcess();
    EXPECT_TRUE(dash->m_bWaitingForStart);
    EXPECT_FALSE(game->IsFinished());
}

TEST_F(GameplayModes, CratesScoresWithoutFloatingTextButChainExplosionsShowTheirs)
{
    CXGameplayCrates* crates = dynamic_cast<CXGameplayCrates*>(StartLevel(GMSG_START_CRATES, "crates_game"));
    ASSERT_NE(crates, nullptr);
    // The level may have put up texts of its own at the start, so they are cleared to let the
    // counts below begin at 0.
    crates->m_pJumpStrings->RemoveAllJumpStrings();
    const int before = RunScore();
    // Both ways of scoring add to the run's score, 10 and then 20, but only AddScoreOther leaves a
    // text to fly up.
    crates->AddScore(10, FIXED_FLOAT_16::FromInt(100), FIXED_FLOAT_16::FromInt(-50), false);
    EXPECT_EQ(RunScore(), before + 10);
    EXPECT_EQ(crates->m_pJumpStrings->GetNumJumpStrings(), 0);
    crates->AddScoreOther(20, FIXED_FLOAT_16::FromInt(100), FIXED_FLOAT_16::FromInt(-50));
    EXPECT_EQ(RunScore(), before + 30);
    ASSERT_EQ(crates->m_pJumpStrings->GetNumJumpStrings(), 1);
    EXPECT_STREQ(crates->m_pJumpStrings->GetJumpStringAt(0)->m_strText.GetDataConst(), "20");
}

TEST_F(GameplayModes, DashShakeTakesTwoTableValuesATick)
{
    CXGameplayDash* dash = dynamic_cast<CXGameplayDash*>(StartLevel(GMSG_START_DASH, "dash_game"));
    ASSERT_NE(dash, nullptr);
    dash->m_nShakeTicks = 2;
    struct Case
    {
        int shakeTicks;
        int draws;
    };
    // The shake lasts for two updates and then stops drawing. The count matters because every
    // value taken moves the shared index for all later random choices.
    const Case cases[] = {{2, 2}, {1, 2}, {0, 0}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(dash->m_nShakeTicks, c.shakeTicks);
        const int index = g_GameRandomTableIndex;
        dash->UpdateLevel(false);
        // The index goes round at the end of the table, so the difference is masked: a start just
        // before the end and a finish just after it still give 2.
        EXPECT_EQ((g_GameRandomTableIndex - index) & kGameRandomTableMask, c.draws) << c.shakeTicks;
    }
}

TEST_F(GameplayModes, DashMarkersStandWhereTheWormPassedOrWillPassTheirMetres)
{
    CXGameplayDash* dash = dynamic_cast<CXGameplayDash*>(StartLevel(GMSG_START_DASH, "dash_game"));
    ASSERT_NE(dash, nullptr);
    CWorm* worm = dash->GetWorm();
    ASSERT_NE(worm, nullptr);
    CTextRecorder recorder;
    game->recorder = &recorder;
    dash->DrawDashGameMiles();
    EXPECT_TRUE(recorder.texts.empty()) << "no markers before the start";
    dash->m_bWaitingForStart = false;
    dash->m_nDistance = 250;
    // 32768 is half a metre, so the worm stands at 250.5 metres. The marker for 200 is then 50.5
    // metres behind it and the one for 300 is 49.5 ahead.
    dash->m_nDistanceFraction = 32768;
    // The distance was set directly, so a step of zero is needed to have the marker texts made for
    // it.
    dash->AccountDistance(FIXED_FLOAT_16());
    dash->DrawDashGameMiles();
    ASSERT_EQ(recorder.texts.size(), 2u);
    const double wormX = CameraScreenX(dash->m_Camera, worm->position.x).ToDouble();
    const double scale = dash->m_Camera.m_nScale.ToDouble();
    struct Case
    {
        const char* text;
        double metresAhead;
    };
    const Case cases[] = {{"200 m", -50.5}, {"300 m", 49.5}};
    for (int i = 0; i < 2; i++)
    {
        EXPECT_EQ(recorder.texts[i].text, cases[i].text);
        // A metre is 10 world units, and the camera's scale turns units into pixels. The markers
        // stand on the surface, at height 0.
        EXPECT_NEAR(recorder.texts[i].x, wormX + 10 * cases[i].metresAhead * scale, 0.5);
        EXPECT_NEAR(recorder.texts[i].y, CameraScreenY(dash->m_Camera, FIXED_FLOAT_16()).ToDouble(), 0.01);
        EXPECT_DOUBLE_EQ(recorder.texts[i].scale, 1.5);
        EXPECT_EQ(recorder.texts[i].alpha, 150);
        // No part can exceed 255, so this sum is reached only by pure white.
        EXPECT_EQ(recorder.texts[i].r + recorder.texts[i].g + recorder.texts[i].b, 3 * 255);
    }
    game->recorder = nullptr;
}

TEST_F(GameplayModes, CountdownTimerIsGreenWhileItBlinksAfterARefill)
{
    CXGameplayCountdown* countdown =
        dynamic_cast<CXGameplayCountdown*>(StartLevel(GMSG_START_COUNTDOWN, "countdown_game"));
    ASSERT_NE(countdown, nullptr);
    CTextRecorder recorder;
    game->recorder = &recorder;
    countdown->m_strTimer = CommonString("07");
    countdown->m_nTimerAlpha = 200;
    countdown->m_nTimerBlinks = 1;
    countdown->DrawCountdownGameTimer();
    countdown->m_nTimerBlinks = 0;
    countdown->DrawCountdownGameTimer();
    countdown->m_nTimerAlpha = 0;
    countdown->DrawCountdownGameTimer();
    // Each visible call draws two texts, the colon and then the digits. Two calls make four, and
    // the third adds none.
    ASSERT_EQ(recorder.texts.size(), 4u) << "nothing at alpha 0";
    EXPECT_EQ(recorder.texts[0].text, ":");
    EXPECT_EQ(recorder.texts[1].text, "07");
    EXPECT_EQ(recorder.texts[1].x, recorder.texts[0].x + 15);
    EXPECT_EQ(recorder.texts[0].y, 21);
    EXPECT_EQ(recorder.texts[1].y, 24);
    EXPECT_EQ(recorder.texts[1].alpha, 200);
    // Entry 1 comes from the call with a blink left and is green. Entry 3 is the digits of the
    // second call, with no blinks left, and is white.
    EXPECT_EQ((std::vector<int>{recorder.texts[1].r, recorder.texts[1].g, recorder.texts[1].b}),
              (std::vector<int>{64, 255, 64}));
    EXPECT_EQ((std::vector<int>{recorder.texts[3].r, recorder.texts[3].g, recorder.texts[3].b}),
              (std::vector<int>{255, 255, 255}));
    game->recorder = nullptr;
}

} // namespace
