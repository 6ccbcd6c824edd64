// The gameplay window over the built demo pack: loading a level one image a
// tick, the play tick with a dialog open, scores, tooltips, the two end
// sequences and the resume record.
#include "GameplayWindow.h"

#include "ActorWithAI.h"
#include "ApplicationData.h"
#include "BonusToken.h"
#include "DemoPackTestGame.h"
#include "FireBall.h"
#include "FireHydrant.h"
#include "FrontEndScreens.h"
#include "GameTestSupport.h"
#include "GameplayModes.h"
#include "GameplayTaskStrings.h"
#include "InputController.h"
#include "JumpString.h"
#include "LevelManager.h"
#include "LogCapture.h"
#include "MemFile.h"
#include "Mine.h"
#include "ObjectCreator.h"
#include "Projectile.h"
#include "RandomTables.h"
#include "Scenario.h"
#include "UpgradeManager.h"
#include "WaterStream.h"
#include "Weapon.h"
#include "Worm.h"
#include "XMoreWidgets.h"
#include "src/GLLayerState.h"
#include "src/MesaFrameSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The game of these tests: it runs on the demo pack, keeps its saves in the folder it is given and
// has a counting sound system in place of the real one.
class CPlayDemoGame : public CDemoPackTestGame
{
public:
    explicit CPlayDemoGame(const std::string& saveDir) : CDemoPackTestGame(saveDir, true) {}

protected:
    ISoundSystem* CreateSoundSystem() override { return new CCountingSoundSystem(this); }
};

// What the game object asks the checkpoint store, in order.
class CRecordingStore : public ICheckpointStore
{
public:
    // The store writes nothing and answers 1, so the caller goes on as after a good save. Each
    // call leaves one line of text, which lets a test compare both the calls and their order.
    int SaveResume(CGame*, int kind) override
    {
        calls.push_back("save " + std::to_string(kind));
        return 1;
    }
    void FlushSavedCheckPointToDisk(CGame*) override { calls.push_back("flush"); }
    void DeleteResume(CGame*, int, const CommonString& levelId, int kind) override
    {
        // The level id comes first and then the kind, so deleting the kind 0 record of level1
        // reads as "delete level1 0".
        calls.push_back("delete " + std::string(levelId.GetDataConst()) + " " + std::to_string(kind));
    }
    std::vector<std::string> calls;
};

// The steering pad and the slider, as the play tick calls them.
std::vector<std::string>& TickLog()
{
    // The spies are made in different places and share no owner, so they write to one static list.
    // It lives as long as the process, which is why SetUp clears it and a test clears it again
    // just before the tick it measures.
    static std::vector<std::string> log;
    return log;
}

// A pad that takes no input and draws nothing; its tick only leaves a mark in the log. With it in
// place the worm gets no steering from the test.
class CSpyPad : public IInputController
{
public:
    bool PostConstruct() override { return true; }
    bool NotifyKeyEvent(int, int) override { return false; }
    bool NotifyPointerEvent(int, int, int) override { return false; }
    bool NotifyMultiTouchPointerEvent(int, int, int, int) override { return false; }
    void RunProcess() override { TickLog().push_back("pad"); }
    void Draw() override {}
    void CancelFocus() override {}
};

// The tick is replaced, not extended: the real slider's RunProcess is not called, so only the mark
// in the log tells that the play tick reached it.
class CSpySlider : public CScaleInputController
{
public:
    explicit CSpySlider(CGameBase* game) : CScaleInputController(game) {}
    void RunProcess() override { TickLog().push_back("slider"); }
};

class CXSpyWindow : public CXGameplayWindow
{
public:
    explicit CXSpyWindow(CXElement* parent) : CXGameplayWindow(parent) {}
    // Writes down which form of the step was asked for and then runs the real one, so a window of
    // this class still loads and plays its level. A log without either word means that UpdateLevel
    // was not called at all.
    void UpdateLevel(bool runLevel) override
    {
        TickLog().push_back(runLevel ? "level" : "camera");
        CXGameplayWindow::UpdateLevel(runLevel);
    }
};

// Has the form that RegisterGameScreen expects, so it can take the place of the normal gameplay
// window. The second argument is not needed here.
XGameRoot* MakeSpyWindow(CGame* game, int)
{
    return new CXSpyWindow(game);
}

// Shared ground for the window tests: a scratch save folder, an open GL context and a game that
// the helpers bring from the loader to a running level. The steps build on each other:
// ReachStartMenu makes the game and names a player, StartLevel makes the window, LoadLevel waits
// for play, and PlayLevel does all three.
class GameplayWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saveDir = MakeScratchFolder("gameplay");
        ASSERT_FALSE(saveDir.empty());
        // The screens are registered before a game exists, because the game makes its windows
        // through this table. A test that wants another gameplay window registers it after this
        // and before StartLevel.
        RegisterFrontEndScreens();
        RegisterGameplayWindow();
        TickLog().clear();
        ResetGLLayerCaches();
        ASSERT_EQ(1, context.Open(kMesaFrameH, kMesaFrameW));
    }
    void TearDown() override
    {
        // The order matters: the game goes while its GL context is still open, and the layer
        // caches are emptied once the context is closed, so the next test starts without
        // leftovers.
        game.reset();
        context.Close();
        ResetGLLayerCaches();
        // Registrations outlive the fixture. The store is a member that is about to go, so a
        // pointer to it must not stay registered, and the screen table is emptied for the same
        // reason: the next test begins from nothing.
        RegisterCheckpointStore(nullptr);
        for (int i = 0; i < GAME_SCREEN_COUNT; i++)
            RegisterGameScreen(i, nullptr);
        RemoveScratchFolder(saveDir);
    }
    // Through the loader to the start menu, with a named player.
    void ReachStartMenu()
    {
        game.reset(new CPlayDemoGame(saveDir));
        ASSERT_TRUE(game->Init(480, 320));
        // Waits until the menu exists and its opening effect is over. The limit of 2000 ticks
        // turns a loader that gets stuck into a failed assertion instead of an endless test.
        for (int i = 0; i < 2000 && !(game->startMenu && !game->startMenu->IsEffectRunning()); i++)
            game->RunProcess();
        ASSERT_NE(game->startMenu, nullptr);
        CApplicationData* data = game->AppData();
        // A profile is made only when none is current. The name goes in afterwards, by the
        // profile's index, since the later steps read scores and tooltip flags from a current
        // profile.
        if (!game->CurrentProfile())
            data->m_nCurrentUserProfile = game->CreateNewUserProfile();
        data->SetUserName(data->m_nCurrentUserProfile, CommonString("REX"));
        ASSERT_NE(game->CurrentProfile(), nullptr);
    }
    // Looked up anew at each call, because starting a level or running the screen again replaces
    // the window. The result is null when there is no window or it is of another class.
    CXGameplayWindow* Window() const { return dynamic_cast<CXGameplayWindow*>(game->gameplayWindow); }
    // A new run of the level in a fresh window, not yet loaded.
    void StartLevel(const char* levelId = "level1")
    {
        ASSERT_EQ(game->StartNewGame(CommonString(levelId)), 1);
        ASSERT_NE(Window(), nullptr);
    }
    // Until the play layout is up and its fade-in has run out.
    void LoadLevel()
    {
        // Both conditions count: loading may be over while the play layout is still fading in, and
        // a test that ticks during the fade would not measure plain play. The limit of 400 ticks
        // keeps a failed load from hanging.
        for (int i = 0; i < 400 && (Window()->m_bLoading || Window()->IsEffectRunning()); i++)
            game->RunProcess();
        ASSERT_FALSE(Window()->m_bLoading);
        ASSERT_FALSE(game->IsFinished());
    }
    void PlayLevel(const char* levelId = "level1")
    {
        ReachStartMenu();
        StartLevel(levelId);
        LoadLevel();
    }
    // The running score is the first session parameter of the current profile and not a field of
    // the window, so a test can set it there before it ends a level.
    int RunScore() const { return game->CurrentProfile()->m_SessionParams.m_nParams[0]; }
    std::string Caption(const char* id) const
    {
        XText* text = dynamic_cast<XText*>(Window()->FindChildWithWidgetId(id));
        return text ? text->caption.GetDataConst() : "<none>";
    }

    CEglContext context;
    CRecordingStore store;
    std::string saveDir;
    std::unique_ptr<CPlayDemoGame> game;
};

// ---------------------------------------------------------------------------
// Loading

TEST_F(GameplayWindowTest, LoadingShowsTheLayoutFirstThenLoadsOneImageATickAndRunsTheLevelOneTickAfter100)
{
    ReachStartMenu();
    StartLevel();
    CXGameplayWindow* window = Window();
    CLevelManager* level = window->GetLevelManager();
    ASSERT_NE(level, nullptr);
    EXPECT_NE(window->FindChildWithWidgetId("pb_Loading"), nullptr) << "the stage's loading layout";
    EXPECT_EQ(Caption("txt_loading"), "Loading 0%");
    // The percentages below divide by this number, and the loop over the images needs a few steps
    // to tell the first from the last.
    const int n = level->GetNumLocationsBitmaps();
    ASSERT_GE(n, 5);
    // Counts the pictures really held, in the background slots and in the layers, so the test does
    // not depend on the window's own step counter.
    auto loadedImages = [level]()
    {
        int count = 0;
        for (IDibBitmap* image : level->backgroundImages)
            count += image != nullptr;
        for (int i = 0; i < level->layerCount; i++)
            count += level->layerImages[i] != nullptr;
        return count;
    };
    // The loading layout's fade-in first; then the play tick is called
    // directly, a tick at a time.
    for (int i = 0; i < 100 && window->RunEffectProgress(); i++)
        ;
    // With the fade-in out of the way, each call of the window's RunProcess below is exactly one
    // loading step. A running effect would shift the count of ticks.
    ASSERT_FALSE(window->IsEffectRunning());
    window->RunProcess();
    EXPECT_EQ(window->m_nLoadingStep, 0);
    EXPECT_EQ(loadedImages(), 0) << "the first tick only shows the layout";
    // The second tick already moves the caption to 100 / n, yet loads no picture. With eight
    // steps, for example, it would read 12%, since the division drops the rest.
    window->RunProcess();
    EXPECT_EQ(loadedImages(), 0);
    EXPECT_EQ(Caption("txt_loading"), "Loading " + std::to_string(100 / n) + "%");
    for (int image = 0; image <= n - 2; image++)
    {
        window->RunProcess();
        EXPECT_FALSE(level->imagesLoaded && image < n - 2) << image;
        // The caption runs two steps ahead of the image index. With n = 8, image 0 gives 2 * 100 /
        // 8 = 25 and the last one, image 6, gives 8 * 100 / 8 = 100, so the bar is full exactly
        // when the last picture is in.
        const int percent = (image + 2) * 100 / n;
        EXPECT_EQ(Caption("txt_loading"), "Loading " + std::to_string(percent) + "%") << image;
    }
    EXPECT_TRUE(level->imagesLoaded) << "image n - 2 was the last";
    EXPECT_EQ(Caption("txt_loading"), "Loading 100%");
    EXPECT_FALSE(window->IsEffectRunning());
    // Reaching 100% does not change the layout by itself. This further tick starts the fade-out,
    // and the window still counts as loading until the fade is over.
    window->RunProcess();
    EXPECT_TRUE(window->fadingOut) << "the level runs and the layout fades out before 1018";
    EXPECT_TRUE(window->m_bLoading);
    int ticks = 0;
    // From here the whole game is ticked, not the window alone. The flag must fall only after more
    // than one tick, and the fade-out has to hold for as long as it is up.
    while (window->m_bLoading && ticks < 200)
    {
        EXPECT_TRUE(window->fadingOut);
        game->RunProcess();
        ticks++;
    }
    EXPECT_FALSE(window->m_bLoading);
    EXPECT_GT(ticks, 1) << "1018 waited for the fade-out";
    EXPECT_NE(window->FindChildWithWidgetId("btn_GameplayMenu"), nullptr) << "the play layout";
    EXPECT_EQ(window->FindChildWithWidgetId("pb_Loading"), nullptr);
    // The window keeps a pointer to the upgrade button. It has to point into the play layout that
    // has just replaced the loading one.
    EXPECT_EQ(window->m_pUpgradeButton, window->FindChildWithWidgetId("btn_upgrade_avail"));
    EXPECT_EQ(window->GetTooltipTimer(2), 165);
    EXPECT_EQ(window->GetTooltipTimer(4), 165);
    EXPECT_EQ(window->GetScenario()->m_nIndex, 0) << "the scenario started";
    EXPECT_FALSE(game->IsFinished());
}

TEST_F(GameplayWindowTest, ALoadingCaptionThatIsNoOneIntegerFormatIsShownAsItStands)
{
    ReachStartMenu();
    StartLevel();
    CXGameplayWindow* window = Window();
    struct Case
    {
        const char* caption;
        const char* shown;
    };
    // The caption is text from the level data, used as a format only when it holds a single
    // integer conversion. Two conversions, a string or a count conversion leave it untouched, and
    // then even "%%" stays as two signs.
    const int steps = window->GetLevelManager()->GetNumLocationsBitmaps();
    char padded[32];
    // The expected text comes from the same width and the same division. With eight steps the
    // number 12 is padded to three places, giving two spaces before it.
    std::snprintf(padded, sizeof padded, "Loading %3d%%", 100 / steps);
    const Case cases[] = {{"Loading %s", "Loading %s"},
                          {"%d%% and %d%%", "%d%% and %d%%"},
                          {"Loading %n", "Loading %n"},
                          {"Loading %3d%%", padded}};
    for (const Case& c : cases)
    {
        window->m_strLoadingCaption = CommonString(c.caption);
        // Going back to step 0 makes every case show the first percentage, 100 / steps, and keeps
        // the earlier cases from moving the count on.
        window->m_nLoadingStep = 0;
        ASSERT_EQ(window->ProcessLevelLoadingNextStep(), 1);
        EXPECT_EQ(Caption("txt_loading"), c.shown) << c.caption;
    }
}

TEST_F(GameplayWindowTest, ALevelWithoutScenarioGetsOnePlainCheckpointWithTheLevelsSpawnRules)
{
    ReachStartMenu();
    CGameDataStorage::TLevelData* info = game->levelData->GetLevelInfo(CommonString("level1"));
    ASSERT_NE(info, nullptr);
    // The scenario name is emptied before StartLevel, because starting the level is what reads it.
    // The change is made in this game's own level data and goes when the game does.
    info->scenario_file = CommonString();
    ASSERT_GE(info->object_generation.GetCount(), 2);
    StartLevel();
    CScenario* scenario = Window()->GetScenario();
    ASSERT_EQ(scenario->GetNumCheckpoints(), 1);
    CScenarioCheckpoint* checkpoint = scenario->GetCheckpointAt(0);
    EXPECT_EQ(checkpoint->m_nKind, CHECKPOINT_BASE);
    ASSERT_EQ(checkpoint->m_SpawnRules.GetCount(), info->object_generation.GetCount());
    for (int i = 0; i < info->object_generation.GetCount(); i++)
    {
        const CGameDataStorage::TObjectGenerationData* entry = info->object_generation[i];
        const SpawnObjectData* rule = checkpoint->m_SpawnRules[i];
        int type = 0, variant = 0;
        // The same lookup that turns a keyword of the level data into a type and variant gives the
        // expected values, so rule and entry are compared in order, one to one.
        CObjectCreator::GetTypeFromString(entry->name, type, variant);
        EXPECT_NE(type, 0) << entry->name.GetDataConst();
        EXPECT_EQ(rule->type, type);
        EXPECT_EQ(rule->variant, variant);
        EXPECT_EQ(rule->max, entry->max_count);
        EXPECT_EQ(rule->min_s, entry->min_seconds.ToInt());
        // The rule holds a start and a width, not two ends: an entry from 5 to 12 seconds would
        // give min_s 5 and range_s 7.
        EXPECT_EQ(rule->range_s, entry->max_seconds.ToInt() - entry->min_seconds.ToInt());
    }

    // A name that is no object kind fails the start.
    CGameDataStorage::TObjectGenerationData* unknown = new CGameDataStorage::TObjectGenerationData();
    unknown->name = CommonString("no_such_creature");
    info->object_generation.Add(unknown);
    // The level is started in a new window, so the failure comes from the added entry and not from
    // starting the same window twice.
    ASSERT_TRUE(game->RunXWidget(GAME_SCREEN_GAMEPLAY, game->gameplayWindow));
    ScopedLogCapture log;
    EXPECT_EQ(Window()->RunLevel(CommonString("level1")), 0);
    EXPECT_NE(log.All().find("no_such_creature"), std::string::npos);
}

TEST_F(GameplayWindowTest, AFailedLevelLoadRaisesTheFinishedFlagInsteadOfStayingOnTheLoadingScreen)
{
    ReachStartMenu();
    StartLevel();
    CLevelManager* level = Window()->GetLevelManager();
    // The name is spoilt after the level has started and before any picture is read, so the start
    // itself succeeds and the fault appears in a later loading step.
    level->backgroundImageNames[LEVEL_IMAGE_ROAD] = CommonString("levels\\no_such_picture");
    ScopedLogCapture log;
    // Twenty ticks are the most the test allows. Without the finished flag the loop would end here
    // and the check below would fail, where a real game would sit on the loading screen.
    for (int i = 0; i < 20 && !game->IsFinished(); i++)
        Window()->RunProcess();
    EXPECT_TRUE(game->IsFinished());
    EXPECT_EQ(game->GetExitCode(), 0) << "a fault, not a quit";
    EXPECT_NE(log.All().find("no_such_picture"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The play tick

TEST_F(GameplayWindowTest, WhileADialogIsOpenTheWidgetsRunButTheLevelControllersAndCameraDoNot)
{
    ReachStartMenu();
    // The factory has to be swapped before StartLevel, which makes the window, and after the start
    // menu is reached, so that only this level gets the spy.
    RegisterGameScreen(GAME_SCREEN_GAMEPLAY, MakeSpyWindow);
    StartLevel();
    LoadLevel();
    CXGameplayWindow* window = Window();
    // The pointers are raw, so the real controllers are deleted by hand before the spies go in.
    // This waits until the level has loaded, so that the tick below runs on the spies and not on
    // controllers set up later.
    delete window->m_pInputController;
    window->m_pInputController = new CSpyPad();
    delete window->m_pScaleController;
    window->m_pScaleController = new CSpySlider(game.get());

    TickLog().clear();
    window->RunProcess();
    // A play tick steers first, then scales, and only then moves the level, so the input of a tick
    // takes effect in that same tick.
    EXPECT_EQ(TickLog(), (std::vector<std::string>{"pad", "slider", "level"}));

    ASSERT_EQ(window->DoAction(CommonString("ui_gameplay.txt"), CommonString("acn_OnGameplayMenu")), 1);
    XWidget* menu = window->FindChildWithWidgetId("dlg_GameplayMenu");
    ASSERT_NE(menu, nullptr);
    // The widget's own tick counter is read before the ten ticks. It tells a menu that is alive
    // from a window that has stopped altogether.
    const int menuTicks = menu->ticks;
    const int score = RunScore();
    TickLog().clear();
    for (int i = 0; i < 10; i++)
        window->RunProcess();
    // An empty log rules out "camera" as well as "level": with a dialog open UpdateLevel is not
    // called in either form.
    EXPECT_TRUE(TickLog().empty()) << "no level, controller or camera step";
    EXPECT_GT(menu->ticks, menuTicks) << "the menu's own widgets still run";
    EXPECT_EQ(RunScore(), score);
}

// ---------------------------------------------------------------------------
// Scores

TEST_F(GameplayWindowTest, ScoresFollowTheComboTheModeAndTheEndSequences)
{
    PlayLevel();
    CXGameplayWindow* window = Window();
    CWorm* worm = window->GetWorm();
    ASSERT_NE(worm, nullptr);
    CJumpStringManager* texts = window->GetJumpStringManager();
    struct Case
    {
        const char* label;
        int mode;
        int points;
        int combo;
        bool useCombo;
        bool other;
        int delta;
        std::vector<std::string> shown; // text / style, in order
    };
    // A combo multiplies the points when it is asked for: 10 points at combo 3 give 30 and two
    // texts. Dash mode counts a hundredfold, so 5 becomes 500. Crates mode adds the points but
    // shows a text only for AddScoreOther. AddScoreOther ignores the combo: 3 points in dash mode
    // at combo 4 give 300.
    const Case cases[] = {
        {"plain kill", GAME_MODE_CAMPAIGN, 10, 0, true, false, 10, {"10/score"}},
        {"combo of 3", GAME_MODE_CAMPAIGN, 10, 3, true, false, 30, {"COMBO x3!/combo", "30/combo"}},
        {"combo of 6", GAME_MODE_CAMPAIGN, 10, 6, true, false, 60, {"COMBO x6!/combo", "60/combo"}},
        {"combo not asked for", GAME_MODE_CAMPAIGN, 10, 3, false, false, 10, {"10/score"}},
        {"dash hit", GAME_MODE_DASH, 5, 0, false, false, 500, {"500/score"}},
        {"crates show nothing", GAME_MODE_CRATES, 7, 0, false, false, 7, {}},
        {"crates chain explosion", GAME_MODE_CRATES, 7, 0, false, true, 7, {"7/score"}},
        {"dash chain explosion", GAME_MODE_DASH, 3, 4, false, true, 300, {"300/score"}},
        {"nothing below 1", GAME_MODE_CAMPAIGN, 0, 0, true, false, 0, {}},
    };
    const FIXED_FLOAT_16 x = FIXED_FLOAT_16::FromInt(100);
    const FIXED_FLOAT_16 y = FIXED_FLOAT_16::FromInt(-20);
    for (const Case& c : cases)
    {
        // The texts of the case before are dropped, so the list holds only what this one call has
        // put up.
        texts->m_Strings.RemoveAll();
        window->m_nGameMode = c.mode;
        worm->comboCounter = c.combo;
        // The score keeps growing from case to case, so each case is judged by the difference and
        // not by the total.
        const int before = RunScore();
        if (c.other)
            window->AddScoreOther(c.points, x, y);
        else
            window->AddScore(c.points, x, y, c.useCombo);
        EXPECT_EQ(RunScore() - before, c.delta) << c.label;
        std::vector<std::string> shown;
        for (int i = 0; i < texts->m_Strings.GetCount(); i++)
            shown.push_back(std::string(texts->m_Strings[i]->m_strText.GetDataConst()) + "/" +
                            texts->m_Strings[i]->m_pParams->style.GetDataConst());
        EXPECT_EQ(shown, c.shown) << c.label;
        // Reached only when both texts are there, which keeps the index valid. The combo text
        // comes first in the list, with its anchor at -20 + 90 = 70.
        if (c.combo >= 2 && c.useCombo && !c.other && shown.size() == 2)
        {
            EXPECT_EQ(texts->m_Strings[0]->m_pParams->anchor.x, x) << c.label;
            EXPECT_EQ(texts->m_Strings[0]->m_pParams->anchor.y, y + FIXED_FLOAT_16::FromInt(90))
                << c.label << ": the combo text stands 90 above the point";
        }
        if (c.other && !shown.empty())
        {
            EXPECT_EQ(texts->m_Strings[0]->m_pParams->anchor.y, y) << c.label << ": exactly at the point";
        }
    }

    window->m_nGameMode = GAME_MODE_CAMPAIGN;
    worm->comboCounter = 0;
    const int before = RunScore();
    // The two bars to scoring are tried one at a time: first a destroyed worm with no sequence
    // running, then a sequence with the worm alive again. All four calls must leave the score as
    // it was.
    worm->destroyed = true;
    window->AddScore(10, x, y, true);
    window->AddScoreOther(10, x, y);
    worm->destroyed = false;
    window->BeginLevelComplete();
    window->AddScore(10, x, y, true);
    window->AddScoreOther(10, x, y);
    EXPECT_EQ(RunScore(), before) << "dropped while the worm is destroyed or a sequence runs";
}

// ---------------------------------------------------------------------------
// Tooltips

TEST_F(GameplayWindowTest, TooltipsShowInCampaignAndSurvivalOnlyAndAreMarkedSeenWhenRetired)
{
    PlayLevel();
    CXGameplayWindow* window = Window();
    TUserProfile* profile = game->CurrentProfile();
    struct Case
    {
        int mode;
        int index;
        bool shown;
    };
    // Campaign has the indexes 0 to 6, survival goes up to 4 here but not 5, and the three other
    // modes show none. The values 7 and -1 lie outside the list on either side and must be turned
    // away without a look into the array.
    const Case cases[] = {
        {GAME_MODE_CAMPAIGN, 0, true},   {GAME_MODE_CAMPAIGN, 5, true},   {GAME_MODE_CAMPAIGN, 6, true},
        {GAME_MODE_SURVIVAL, 4, true},   {GAME_MODE_SURVIVAL, 5, false},  {GAME_MODE_DASH, 3, false},
        {GAME_MODE_CRATES, 1, false},    {GAME_MODE_COUNTDOWN, 2, false}, {GAME_MODE_CAMPAIGN, 7, false},
        {GAME_MODE_CAMPAIGN, -1, false},
    };
    for (const Case& c : cases)
    {
        // Takes down whatever an earlier case has left up. Hiding may mark a tooltip as seen, but
        // that does not matter here: ShowTooltipString shows a line when called directly, whether
        // or not it was seen.
        for (int i = 0; i < GAMEPLAY_TOOLTIP_COUNT; i++)
            window->HideAndMarkShownTooltip(i);
        window->m_nGameMode = c.mode;
        window->ShowTooltipString(c.index);
        EXPECT_EQ(window->IsShowingTooltip(c.index), c.shown) << c.mode << "/" << c.index;
        if (!c.shown)
            continue;
        CScenarioTaskString* line = window->m_pTooltipLines[c.index];
        window->ShowTooltipString(c.index);
        EXPECT_EQ(window->m_pTooltipLines[c.index], line) << "shown once";
        // The flag is cleared first, so that finding it set afterwards proves that hiding the
        // tooltip did it.
        profile->m_bTooltipShown[c.index] = false;
        window->HideAndMarkShownTooltip(c.index);
        EXPECT_FALSE(window->IsShowingTooltip(c.index));
        EXPECT_TRUE(profile->m_bTooltipShown[c.index]);
    }

    // EnableInterface shows the button's tooltip unless it was learned.
    window->m_nGameMode = GAME_MODE_CAMPAIGN;
    // The button's tooltip is tied to the seen flag, so the flag must be off for EnableInterface
    // to show it. Index 3 is no part of the interface: the call answers 0 and turns nothing on.
    profile->m_bTooltipShown[1] = false;
    EXPECT_EQ(window->EnableInterface(1, true), 1);
    EXPECT_TRUE(window->IsInterfaceEnabled(1));
    EXPECT_TRUE(window->IsShowingTooltip(1));
    EXPECT_EQ(window->EnableInterface(3, true), 0);
    EXPECT_FALSE(window->IsInterfaceEnabled(3));
}

TEST_F(GameplayWindowTest, TheSteeringTooltipComesAfter165TicksAndTheEatingOneAfterIt)
{
    PlayLevel();
    CXGameplayWindow* window = Window();
    TUserProfile* profile = game->CurrentProfile();
    for (int i = 0; i < GAMEPLAY_TOOLTIP_COUNT; i++)
    {
        // Hiding comes before clearing the flag, since hiding marks the tooltip as seen, and a
        // seen one would not come up by its timer.
        window->HideAndMarkShownTooltip(i);
        profile->m_bTooltipShown[i] = false;
    }
    // Both tooltips get the same wait, so only their order can decide which one comes first.
    window->m_nTooltipRepeatTicks[2] = window->m_nTooltipRepeatTicks[3] = 165;
    for (int t = 0; t < 165; t++)
        window->ProcessTooltipTimers();
    EXPECT_FALSE(window->IsShowingTooltip(2));
    window->ProcessTooltipTimers();
    EXPECT_TRUE(window->IsShowingTooltip(2)) << "on the 166th tick";
    EXPECT_FALSE(window->IsShowingTooltip(3)) << "one at a time";
    window->HideAndMarkShownTooltip(2);
    // The eating tooltip needs a full wait of its own once the steering one is retired. Had its
    // time run alongside, it would be due at once, and this check would fail.
    for (int t = 0; t < 165; t++)
        window->ProcessTooltipTimers();
    EXPECT_FALSE(window->IsShowingTooltip(3));
    window->ProcessTooltipTimers();
    EXPECT_TRUE(window->IsShowingTooltip(3));
}

TEST_F(GameplayWindowTest, EveryThirdUndergroundAnimalDropsABonusAndRetiresItsTooltip)
{
    PlayLevel();
    CXGameplayWindow* window = Window();
    CLevelManager* level = window->GetLevelManager();
    game->CurrentProfile()->m_bTooltipShown[5] = false;
    // The tooltip is put up by hand so that the third animal has something to retire; its seen
    // flag was cleared just before.
    window->ShowTooltipString(5);
    const TVector2D_16 where(FIXED_FLOAT_16::FromInt(50), FIXED_FLOAT_16::FromInt(-200));
    const int before = level->allObjects.GetCount();
    // The first two animals only raise the count: no object is added and the tooltip stays up. The
    // third adds at least one object to the world, retires the tooltip and marks it as seen.
    window->IncrementNumEatenUndergroundAnimalsInLevel(where);
    window->IncrementNumEatenUndergroundAnimalsInLevel(where);
    EXPECT_EQ(level->allObjects.GetCount(), before);
    EXPECT_TRUE(window->IsShowingTooltip(5));
    window->IncrementNumEatenUndergroundAnimalsInLevel(where);
    EXPECT_GT(level->allObjects.GetCount(), before);
    EXPECT_FALSE(window->IsShowingTooltip(5));
    EXPECT_TRUE(game->CurrentProfile()->m_bTooltipShown[5]);
    window->ResetForNextCheckpoint();
    EXPECT_EQ(window->GetNumEatenUndergroundAnimals(), 0) << "the count restarts at each checkpoint";
}

// ---------------------------------------------------------------------------
// The end of a level

TEST_F(GameplayWindowTest, TheFailedDialogComesOnTick132AndOnlyTheLeavingResumeIsDeleted)
{
    PlayLevel();
    // The store is registered only after the level is in play, so calls made while starting it do
    // not appear, and the list begins with the end sequence.
    RegisterCheckpointStore(&store);
    CXGameplayWindow* window = Window();
    game->CurrentProfile()->m_SessionParams.m_nParams[0] = 1234;
    window->BeginLevelFailed();
    // Failing deletes only the record of kind 0. The record of kind 1, from the last checkpoint,
    // is not touched, whereas completing the level deletes both.
    EXPECT_EQ(store.calls, (std::vector<std::string>{"delete level1 0"}));
    window->BeginLevelFailed();
    window->BeginLevelComplete();
    EXPECT_FALSE(window->m_bLevelComplete) << "a second sequence changes nothing";
    EXPECT_EQ(window->m_nLevelFailedTicks, 132);
    EXPECT_EQ(store.calls.size(), 1u);
    CommonString name;
    int best = 0;
    // The score goes into the high score table as the sequence begins, not when the dialog opens.
    // The table may already hold a better one, so the check is for at least 1234.
    ASSERT_TRUE(game->AppData()->GetLevelHighScoreInfo(CommonString("level1"), name, best));
    EXPECT_GE(best, 1234);
    // The counter starts at 132: the first 131 calls answer 0 with no dialog, and the 132nd
    // answers 1 and opens it. The two extra Begin calls above must not have restarted it.
    for (int tick = 1; tick < 132; tick++)
        ASSERT_EQ(window->ProcessLevelFailed(), 0) << tick;
    EXPECT_EQ(window->FindChildWithWidgetId("dlg_failed"), nullptr);
    EXPECT_EQ(window->ProcessLevelFailed(), 1);
    EXPECT_NE(window->FindChildWithWidgetId("dlg_failed"), nullptr);
}

TEST_F(GameplayWindowTest, TheCompleteDialogComesOnTick166OrWhenTheBannerIsGoneAndBothResumesAreDeleted)
{
    PlayLevel();
    RegisterCheckpointStore(&store);
    CXGameplayWindow* window = Window();
    TUserProfile* profile = game->CurrentProfile();
    // Read before the sequence starts, because the profile's progress need not be zero at this
    // point.
    const int progress = profile->m_nAchievementProgress[0];
    window->BeginLevelComplete();
    window->BeginLevelFailed();
    EXPECT_FALSE(window->m_bLevelFailed);
    EXPECT_EQ(store.calls, (std::vector<std::string>{"delete level1 0", "delete level1 1"}));
    for (int tick = 1; tick <= 165; tick++)
    {
        ASSERT_EQ(window->ProcessLevelComplete(), 0) << tick;
        // The progress goes up by one on tick 164, shortly before the dialog is due, and must not
        // go up again on tick 165.
        EXPECT_EQ(profile->m_nAchievementProgress[0], progress + (tick >= 164 ? 1 : 0)) << tick;
    }
    // Tick 166 would open the dialog, but an active banner holds it back. The time is already up,
    // so the first call after the banner has gone opens it without a new wait.
    game->bannerActive = true;
    EXPECT_EQ(window->ProcessLevelComplete(), 0) << "waits for the banner";
    EXPECT_EQ(window->FindChildWithWidgetId("dlg_complete"), nullptr);
    game->bannerActive = false;
    EXPECT_EQ(window->ProcessLevelComplete(), 1);
    EXPECT_NE(window->FindChildWithWidgetId("dlg_complete"), nullptr);
}

TEST_F(GameplayWindowTest, TheTintsFollowTheDeathTimerAndTheCompleteSequence)
{
    struct Case
    {
        int t, total, alpha;
    };
    // The tint grows from 0 to 64 as the timer runs down, as 64 * (total - t) / total with the
    // rest dropped: at 30 of 40 it is 64 * 10 / 40 = 16, at 1 of 40 it is 62. Below zero it stays
    // at 64 and above the total at 0. A total of 0 must not be divided by and gives no tint.
    const Case death[] = {{0, 40, 64},  {-3, 40, 64}, {40, 40, 0}, {50, 40, 0},
                          {30, 40, 16}, {1, 40, 62},  {1, 0, 0}};
    for (const Case& c : death)
        EXPECT_EQ(CXGameplayWindow::DeathTintAlpha(c.t, c.total), c.alpha) << c.t << "/" << c.total;
    // The same slope over 165 ticks: at 82 it is 64 * 83 / 165, which gives 32. A total of 0
    // differs from the death tint: here it means the full 64.
    const Case complete[] = {{165, 165, 0}, {0, 165, 64}, {82, 165, 32}, {5, 0, 64}};
    for (const Case& c : complete)
        EXPECT_EQ(CXGameplayWindow::CompleteTintAlpha(c.t, c.total), c.alpha) << c.t << "/" << c.total;
}

// ---------------------------------------------------------------------------
// The resume record

std::vector<unsigned char> Save(CXGameplayWindow* window, int version = CHECKPOINT_RECORD_VERSION)
{
    // The buffer has the full size of a checkpoint buffer, but only the bytes up to the write
    // position are the record. They are copied out, since the memory file goes at the end of the
    // function.
    CMemoryFile file;
    EXPECT_EQ(file.Create(CHECKPOINT_BUFFER_SIZE), 1);
    EXPECT_TRUE(window->SaveResume(&file, version));
    const int size = file.GetCurPos();
    return std::vector<unsigned char>(file.GetBuffer(), file.GetBuffer() + size);
}

int Load(CXGameplayWindow* window, const std::vector<unsigned char>& bytes, int kind, int version)
{
    CMemoryFile file;
    // The file is made exactly as long as the bytes, so a cut record really ends where it was cut.
    // Failing to make it gives -1, which no test can mistake for the 0 of a refused record.
    if (file.Create(int(bytes.size())) != 1)
        return -1;
    file.WriteData(bytes.data(), int(bytes.size()));
    // Writing leaves the position at the end, so the file is wound back before the window reads
    // it.
    file.Seek(0, FILE_SEEK_START);
    return window->LoadResume(&file, kind, version);
}

// Offsets in the body: the tooltip count, and its seven pairs of 8 bytes.
const int kTooltipCountOffset = 152;
// This count takes four bytes, from 146 to 149, which leaves two bytes before the tooltip count at
// 152.
const int kInterfaceCountOffset = 146;
// The tooltip pairs are the last of the window's own items: 152 + 4 for the count + 7 * 8 for the
// pairs = 212. The world and the managers follow.
const size_t kOwnItemsEnd = 212;

class GameplayResumeTest : public GameplayWindowTest
{
protected:
    // A level in play with state in every item of the window's own.
    void PlayWithState()
    {
        PlayLevel();
        CXGameplayWindow* window = Window();
        // The values differ from each other and are not zero, so a field that is left out or read
        // in the wrong place shows up. A new item in the record needs a value here, and it also
        // moves the offsets above.
        window->m_nShakeTicks = 7;
        window->m_nCheckpointKills = 3;
        window->m_nCheckpointKillType = 15;
        window->m_nCheckpointKillVariant = 2;
        window->m_bWormDamagedInCheckpoint = true;
        window->m_nEatenUndergroundAnimals = 2;
        window->m_nAirTicks = 11;
        window->m_nSoundSampleCooldown = 5;
        window->m_CheckpointSnapshot.score = 777;
        window->m_CheckpointSnapshot.abilityTokens[1] = 4;
        window->m_CheckpointSnapshot.abilityAvailable[0] = true;
        window->m_CheckpointSnapshot.abilityCharges[1] = 2;
        window->m_bInterfaceEnabled[0] = true;
        for (int i = 0; i < GAMEPLAY_TOOLTIP_COUNT; i++)
        {
            // The flags are off so that no tooltip counts as learned. The timers run from 100 to
            // 106, so each pair in the record can be told from its neighbours.
            game->CurrentProfile()->m_bTooltipShown[i] = false;
            window->m_nTooltipRepeatTicks[i] = 100 + i;
        }
        // Two lines are put up, so the record must find each one again by its own id and not
        // simply take the first.
        window->ShowTooltipString(2);
        window->ShowTooltipString(4);
        ASSERT_TRUE(window->IsShowingTooltip(2));
    }
    // A fresh window that has run the level, as the game object makes one
    // before it reads a record.
    CXGameplayWindow* FreshWindow()
    {
        // Takes the place of the window in use, so a caller must go on with the pointer returned
        // here. The checks are EXPECT and not ASSERT because the function returns a value, and a
        // fatal assertion needs a void one.
        EXPECT_TRUE(game->RunXWidget(GAME_SCREEN_GAMEPLAY, game->gameplayWindow));
        EXPECT_EQ(Window()->RunLevel(CommonString("level1")), 1);
        return Window();
    }
};

TEST_F(GameplayResumeTest, ARecordReadsBackToTheSameBytesAndTheTooltipLinesAreFoundAgain)
{
    PlayWithState();
    const std::vector<unsigned char> first = Save(Window());
    ASSERT_GT(first.size(), 212u);
    int count = 0;
    // The number is copied out bytewise, which works at any offset, whatever alignment an int
    // needs.
    std::memcpy(&count, &first[kTooltipCountOffset], 4);
    EXPECT_EQ(count, 7);
    unsigned int ids[GAMEPLAY_TOOLTIP_COUNT];
    // Each pair is an id followed by a timer, four bytes each. The id of tooltip 2 is therefore at
    // 152 + 4 + 16 = 172.
    for (int i = 0; i < GAMEPLAY_TOOLTIP_COUNT; i++)
        std::memcpy(&ids[i], &first[kTooltipCountOffset + 4 + 8 * i], 4);
    EXPECT_EQ(ids[0], 0u);
    const int lines = Window()->GetTaskStringManager()->GetNumStrings();
    EXPECT_GE(ids[2], 1u) << "a line's place, not its address";
    EXPECT_LE(ids[2], unsigned(lines));
    EXPECT_LE(ids[4], unsigned(lines));
    EXPECT_NE(ids[2], ids[4]);

    CXGameplayWindow* window = FreshWindow();
    ASSERT_EQ(Load(window, first, 0, 3), 1);
    EXPECT_TRUE(window->m_bResumed);
    EXPECT_TRUE(window->m_bLoading);
    // A resumed window starts loading from before the first step, because the record holds the
    // state of the level and not its pictures.
    EXPECT_EQ(window->m_nLoadingStep, -1);
    EXPECT_EQ(window->m_nCheckpointKillType, 15);
    EXPECT_EQ(window->m_CheckpointSnapshot.score, 777);
    EXPECT_EQ(window->m_nTooltipRepeatTicks[6], 106);
    // The tooltip pointers cannot be saved as they are. They are set from the ids after the lines
    // themselves have been read, so the texts below prove that each id led to the right line.
    ASSERT_TRUE(window->IsShowingTooltip(2));
    EXPECT_STREQ(window->m_pTooltipLines[2]->m_strText.GetDataConst(),
                 "Use D-Pad to control the worm and jump above the ground");
    ASSERT_TRUE(window->IsShowingTooltip(4));
    EXPECT_STREQ(window->m_pTooltipLines[4]->m_strText.GetDataConst(), "Collect bonuses to enable powerups");
    EXPECT_FALSE(window->IsShowingTooltip(0));
    // The window's own items read back to the same bytes; the parts after
    // them belong to the level world and the managers.
    const std::vector<unsigned char> second = Save(window);
    ASSERT_GE(second.size(), kOwnItemsEnd);
    EXPECT_EQ(std::vector<unsigned char>(second.begin(), second.begin() + kOwnItemsEnd),
              std::vector<unsigned char>(first.begin(), first.begin() + kOwnItemsEnd));
}

TEST_F(GameplayResumeTest, AVersion2RecordCarriesSixPairsWithoutACount)
{
    PlayWithState();
    std::vector<unsigned char> v3 = Save(Window());
    std::vector<unsigned char> v2(v3.begin(), v3.begin() + kTooltipCountOffset);
    // Turns the new layout into the old one: bytes 0 to 151 stay, the count at 152 is skipped, six
    // pairs from 156 to 203 follow, the seventh pair is left out, and the rest goes on from 212.
    v2.insert(v2.end(), v3.begin() + kTooltipCountOffset + 4, v3.begin() + kTooltipCountOffset + 4 + 6 * 8);
    v2.insert(v2.end(), v3.begin() + kTooltipCountOffset + 4 + 7 * 8, v3.end());
    CXGameplayWindow* window = FreshWindow();
    // A value that the record does not hold: if it survives, the seventh timer was left alone and
    // not filled from the bytes that follow.
    window->m_nTooltipRepeatTicks[6] = 55;
    ASSERT_EQ(Load(window, v2, 0, 2), 1);
    EXPECT_EQ(window->m_nTooltipRepeatTicks[5], 105);
    EXPECT_EQ(window->m_nTooltipRepeatTicks[6], 55) << "the seventh is not in the record";
    EXPECT_TRUE(window->IsShowingTooltip(2));
    // The same bytes read as version 3 take the first id for a count.
    CXGameplayWindow* again = FreshWindow();
    // The version is passed in by the caller and cannot be told from the body. With the wrong one,
    // everything after the pairs is out of place, and the load must fail instead of going on with
    // shifted values.
    EXPECT_EQ(Load(again, v2, 0, 3), 0);
}

TEST_F(GameplayResumeTest, OversizedCountsAndCutRecordsAreRefused)
{
    PlayWithState();
    const std::vector<unsigned char> good = Save(Window());
    struct Case
    {
        const char* label;
        int offset;
        int value;
    };
    // The counts are one above the limit, for the interface and for the tooltips, and then very
    // large. The rest of the record stays good, so only the count can be the reason for the
    // refusal.
    const Case cases[] = {{"three interface parts", kInterfaceCountOffset, 3},
                          {"eight tooltips", kTooltipCountOffset, 8},
                          {"a huge tooltip count", kTooltipCountOffset, 0x7fffffff}};
    for (const Case& c : cases)
    {
        std::vector<unsigned char> bad = good;
        std::memcpy(&bad[c.offset], &c.value, 4);
        // Each case gets a window of its own, since a load that fails part of the way may already
        // have filled some fields.
        CXGameplayWindow* window = FreshWindow();
        EXPECT_EQ(Load(window, bad, 0, 3), 0) << c.label;
        EXPECT_FALSE(window->m_bResumed) << c.label;
    }
    // The cuts fall in different places: in the first item, among the early fields, inside the
    // tooltip count at 154, inside the pairs at 200, in the later parts and one byte before the
    // end.
    const size_t cuts[] = {1, 40, size_t(kTooltipCountOffset) + 2, 200, good.size() / 2, good.size() - 1};
    for (size_t cut : cuts)
    {
        CXGameplayWindow* window = FreshWindow();
        EXPECT_EQ(Load(window, std::vector<unsigned char>(good.begin(), good.begin() + cut), 0, 3), 0) << cut;
    }
}

TEST_F(GameplayResumeTest, ACheckpointResumeRestoresFullHealthAndHidesTheCheckpointTexts)
{
    PlayWithState();
    CXGameplayWindow* window = Window();
    // A text of the "cp" style has to be in the record, since the difference between the two kinds
    // is what happens to it on loading.
    window->ShowJumpString("Checkpoint!", "cp", 0, FIXED_FLOAT_16::FromInt(240),
                           FIXED_FLOAT_16::FromInt(100));
    const std::vector<unsigned char> record = Save(window);
    for (int kind : {0, 1})
    {
        CXGameplayWindow* resumed = FreshWindow();
        CWorm* worm = resumed->GetWorm();
        ASSERT_NE(worm, nullptr);
        // The health is lowered before the load, so full health afterwards cannot be left over
        // from the fresh level.
        worm->health = worm->maxHealth / 4;
        ASSERT_EQ(Load(resumed, record, kind, 3), 1) << kind;
        // Asked for again after the load and not reused, because reading the record sets up the
        // world anew.
        worm = resumed->GetWorm();
        ASSERT_NE(worm, nullptr);
        if (kind == 1)
        {
            EXPECT_EQ(worm->health, worm->maxHealth);
        }
        CJumpStringManager* texts = resumed->GetJumpStringManager();
        int checkpointTexts = 0;
        for (int i = 0; i < texts->m_Strings.GetCount(); i++)
            if (texts->m_Strings[i]->m_pParams->style.IsEqual("cp"))
            {
                checkpointTexts++;
                // The text is there after both kinds of load. Only a checkpoint resume, kind 1,
                // sends it into its leaving phase; a resume of kind 0 lets it go on as it was.
                EXPECT_EQ(texts->m_Strings[i]->m_nPhase == JUMP_STRING_LEAVE, kind == 1) << kind;
            }
        EXPECT_EQ(checkpointTexts, 1) << kind;
    }
}

TEST_F(GameplayResumeTest, AResumedLevelGoesOnWithItsCheckpointInsteadOfRestartingTheScenario)
{
    PlayWithState();
    CScenario* scenario = Window()->GetScenario();
    ASSERT_GE(scenario->GetNumCheckpoints(), 2);
    // The order is that of a real change of checkpoint: the old one is closed while the index
    // still points at it, then the index moves, and only then is the new one set up.
    scenario->OnReachedCheckpoint();
    scenario->m_nIndex = 1;
    scenario->OnNewCheckpoint();
    const std::vector<unsigned char> record = Save(Window());
    CXGameplayWindow* resumed = FreshWindow();
    ASSERT_EQ(Load(resumed, record, 0, 3), 1);
    EXPECT_EQ(resumed->GetScenario()->m_nIndex, 1);
    // Loading ends as for a new level, without Start.
    resumed->m_bLoading = false;
    ASSERT_EQ(resumed->OnLevelLoadingFinished(), 1);
    EXPECT_EQ(resumed->GetScenario()->m_nIndex, 1);
    EXPECT_EQ(resumed->GetTooltipTimer(3), 165);
}

} // namespace

// ---------------------------------------------------------------------------
// What the level's objects make through the game: shots of every weapon,
// the worm's fire ball, hydrants and mines, from the built pack

namespace
{

// Where the collision pass will find it: the move of its tick starts and
// ends there.
void Put(CDynamicObject* object, const TVector2D_16& at)
{
    // All four points are set because the collision pass looks along the path of the tick. If one
    // kept its old value, the object could touch things on the way to a place where it was only
    // put.
    object->position = object->previousPosition = object->sampleStart = object->sampleEnd = at;
}

// Relies on the level adding new objects at the end of its list, so it must be called before
// anything else is added. An empty level gives null.
const CBaseObject* Newest(const CLevelManager* level)
{
    return level->allObjects.GetCount() > 0 ? level->allObjects[level->allObjects.GetCount() - 1] : nullptr;
}

TEST_F(GameplayWindowTest, EveryWeaponKindFiresAShotTheGameCanDraw)
{
    PlayLevel();
    CLevelManager* level = Window()->GetLevelManager();
    ScopedLogCapture log;
    const int kinds[] = {WEAPON_KIND_RIFLE,        WEAPON_KIND_SUBMACHINE_GUN,
                         WEAPON_KIND_CANNON,       WEAPON_KIND_MACHINE_GUN,
                         WEAPON_KIND_ROCKETS,      WEAPON_KIND_GRENADES,
                         WEAPON_KIND_MINES,        WEAPON_KIND_DRILL_BOMBS,
                         WEAPON_KIND_LASER,        WEAPON_KIND_UFO_GUN,
                         WEAPON_KIND_LITE_CANNON,  WEAPON_KIND_ROCKETS_2,
                         WEAPON_KIND_UFO_GUN_2,    WEAPON_KIND_OCTOPUS_GUN,
                         WEAPON_KIND_UFO_BOSS_GUN, WEAPON_KIND_UFO_BOSS_GUN_BLUE};
    for (int kind : kinds)
    {
        // The weapon belongs to this pointer and is not added to the level; only its shots go
        // there. The cast pointer below is just a view of the same object.
        std::unique_ptr<CBaseObject> made(level->objectCreator.CreateObject(OBJECT_TYPE_WEAPON, kind));
        CWeapon* weapon = dynamic_cast<CWeapon*>(made.get());
        ASSERT_NE(weapon, nullptr) << kind;
        ASSERT_EQ(weapon->Init(), 1) << kind;
        // The muzzle is 60 above the ground and the target lies 100 to the right at ground height.
        // Every kind gets the same aim, so a failure depends on the weapon alone.
        TTargetingInfo aim;
        aim.muzzlePosition = TVector2D_16(FIXED_FLOAT_16::FromInt(0), FIXED_FLOAT_16::FromInt(60));
        aim.targetPoint = TVector2D_16(FIXED_FLOAT_16::FromInt(100), FIXED_FLOAT_16::FromInt(0));
        aim.aimDirection = TVector2D_16(FIXED_FLOAT_16::FromInt(1), FIXED_FLOAT_16());
        weapon->Aim(aim);
        const int before = level->allObjects.GetCount();
        ASSERT_EQ(weapon->Fire(), WEAPON_FIRED) << kind << ": " << log.All();
        // A kind may add more than one object in one go, so the test asks only for growth and then
        // looks at the last one.
        ASSERT_GT(level->allObjects.GetCount(), before) << kind;
        const CProjectile* shot = dynamic_cast<const CProjectile*>(Newest(level));
        ASSERT_NE(shot, nullptr) << kind;
        // The beam draws the window's own texture.
        if (kind != WEAPON_KIND_LASER)
        {
            EXPECT_NE(shot->GetSprite(0, 0), nullptr) << kind << " has a picture";
        }
        // The weapon goes while its shot stays in the level. The ticks at the end of the test run
        // these shots after their weapons are gone, so a shot must not need its weapon.
        made.reset();
        ASSERT_FALSE(game->IsFinished()) << kind << ": " << log.All();
    }
    // A mine made by the falling-mine spawner is a real mine with its ring.
    SpawnObjectData rule{OBJECT_TYPE_PROJECTILE, 6, 1, 1, 1, 0};
    ASSERT_EQ(level->objectCreator.SpawnNewProjectile(&rule), 1);
    const CMine* mine = dynamic_cast<const CMine*>(Newest(level));
    ASSERT_NE(mine, nullptr);
    // No tick has run since the first shot, so these 200 ticks move all the shots and the mine
    // together.
    for (int tick = 0; tick < 200; tick++)
        game->RunProcess();
    EXPECT_FALSE(game->IsFinished()) << log.All();
}

TEST_F(GameplayWindowTest, TheWormsFireBallIsMadeByTheGameAndFliesFromItsHead)
{
    PlayLevel();
    CXGameplayWindow* window = Window();
    CLevelManager* level = window->GetLevelManager();
    CWorm* worm = dynamic_cast<CWorm*>(level->GetWormObject());
    ASSERT_NE(worm, nullptr);
    // Enabling the ability fills its charges and turns its button on, both of which the next
    // checks need.
    worm->EnableSpecialAbility(WORM_ABILITY_FIRE_BALL, true);
    const int charges = worm->abilityCharges[WORM_ABILITY_FIRE_BALL];
    ASSERT_GT(charges, 0);
    EXPECT_TRUE(window->IsInterfaceEnabled(WORM_ABILITY_FIRE_BALL)) << "its button is on";
    window->UseWormSpecialAbility(WORM_ABILITY_FIRE_BALL);
    EXPECT_EQ(worm->abilityCharges[WORM_ABILITY_FIRE_BALL], charges - 1);
    CFireBall* ball = dynamic_cast<CFireBall*>(const_cast<CBaseObject*>(Newest(level)));
    // The shot has to be of the game's own fire ball class: the worm asks the game to make it, so
    // a wrong object or none at all would show here.
    ASSERT_NE(ball, nullptr) << "the game made the shot";
    EXPECT_NE(ball->spriteSet, nullptr);
    EXPECT_EQ(ball->position, worm->bodyPoints[0]) << "from the head";
    // The ball is 400 faster than the worm at the moment of the shot, so a worm at full speed
    // cannot catch up with it.
    EXPECT_EQ(ball->speed, worm->speed + FIXED_FLOAT_16::FromInt(400));
    // The strength is the fire-ball upgrade's value at the run's level.
    const CUpgradeManager* upgrades = window->GetUpgradeManager();
    ASSERT_NE(upgrades, nullptr);
    ASSERT_GT(upgrades->GetNumTableEntries(), 4);
    const CUpgradeInfo* row = upgrades->m_Table[4];
    // Row 4 of the upgrade table is the fire ball's. Its value is picked by the level reached in
    // this run, so the check holds for any level of the upgrade.
    EXPECT_EQ(ball->strength, row->m_Values[upgrades->GetLevel(4)].ToInt());
    const TVector2D_16 start = ball->position;
    game->RunProcess();
    game->RunProcess();
    bool alive = false;
    // The list is searched by address first. The ball's own fields are read only if it was found,
    // because a ball that has left the level may be gone from memory.
    for (int i = 0; i < level->allObjects.GetCount(); i++)
        alive = alive || level->allObjects[i] == ball;
    ASSERT_TRUE(alive && !ball->destroyed) << "two ticks on it is still flying";
    const TVector2D_16 moved = ball->position - start;
    // The sum of the products is positive when the move points the same way as the ball's
    // direction. This leaves the exact distance open and still catches a ball that stands still or
    // flies backwards.
    EXPECT_GT(moved.x * ball->movementDirection.x + moved.y * ball->movementDirection.y, FIXED_FLOAT_16())
        << "it flies along the worm's heading";
    // The other charges, a tick apart; the last one turns the button off.
    for (int shot = 1; shot < charges; shot++)
    {
        EXPECT_TRUE(window->IsInterfaceEnabled(WORM_ABILITY_FIRE_BALL)) << shot;
        window->UseWormSpecialAbility(WORM_ABILITY_FIRE_BALL);
        game->RunProcess();
    }
    EXPECT_EQ(worm->abilityCharges[WORM_ABILITY_FIRE_BALL], 0);
    EXPECT_FALSE(window->IsInterfaceEnabled(WORM_ABILITY_FIRE_BALL));
    EXPECT_FALSE(game->IsFinished());
}

TEST_F(GameplayWindowTest, AHydrantIsMadeFromThePacksSet)
{
    PlayLevel();
    CLevelManager* level = Window()->GetLevelManager();
    std::unique_ptr<CBaseObject> hydrant(level->objectCreator.CreateObject(OBJECT_TYPE_FIRE_HYDRANT, 0));
    ASSERT_NE(hydrant, nullptr);
    // The sprites are loaded before Init, the order used for every object made by hand in these
    // tests. The hydrant is not added to the level, so the pointer above deletes it.
    EXPECT_TRUE(hydrant->LoadSprites());
    EXPECT_EQ(hydrant->Init(), 1);
    EXPECT_NE(hydrant->GetSprite(0, 0), nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// Long runs of the demo levels through the window

namespace
{

// The story of all the objects of one kind. An object is entered once, when it leaves the world or
// when the run ends, so acted, destroyed and ended cannot be more than seen.
struct TKindRecord
{
    int seen = 0;
    int acted = 0;
    int destroyed = 0; // seen destroyed in some tick
    int ended = 0;     // gone from the world before the run ended
};

// What a long run has brought, filled by Play. The pairs are type and variant, so two variants of
// one type are counted apart.
struct TRunTally
{
    std::map<std::pair<int, int>, TKindRecord> kinds; // actors by type and kind
    std::map<std::pair<int, int>, int> made;          // shots, fire balls, tokens, parachutes
    int targeted = 0;                                 // ticks an AI actor had the worm for its target
    int destroyed = 0;
    int fired = 0;
    std::string table;

    // The map is ordered by the pair, so any variant of the type will do. The kinds are entered as
    // objects leave or the run ends, so this answers rightly only after Play.
    bool HasType(int type) const
    {
        for (const auto& k : kinds)
            if (k.first.first == type)
                return true;
        return false;
    }
};

// A level played 3,000 ticks through the window with the pad dragged by a
// script and a fire ball now and then; an invulnerable worm keeps the run
// going. Every kind that was placed or spawned must act, and nothing may
// end the game or break the world's lists (the sanitizer build runs these
// too).
class GameplayLongRun : public GameplayWindowTest
{
protected:
    // The same run whatever ran before it in this process: the random
    // tables are filled from rand() while the game loads, and the read
    // positions and the AI round robin are kept across levels.
    void SeedRuns()
    {
        // Must be called before the game is made: seeding after the loading would come too late
        // for the tables filled from rand().
        std::srand(7);
        g_GameRandomTableIndex = 0;
        g_RandomTableIndex = 0;
        g_nLastObjectedCheckedAI = 0;
    }

    // With `advance`, the scenario moves on now and then, as its tasks
    // would, so that the later checkpoints' kinds come too.
    void Play(CXGameplayWindow* window, bool advance, TRunTally& tally)
    {
        CLevelManager* level = window->GetLevelManager();
        CWorm* worm = dynamic_cast<CWorm*>(level->GetWormObject());
        ASSERT_NE(worm, nullptr);
        // Set before the first tick and kept for the whole run, because the worm pointer is used
        // throughout and the level must not end by the worm's death.
        worm->invulnerable = true;
        CPointerInputController* pad = dynamic_cast<CPointerInputController*>(window->m_pInputController);
        ASSERT_NE(pad, nullptr);
        // The place and reach of the pad are taken from the pad itself, so the script still fits
        // if the layout moves it.
        const int cx = pad->padCentreX.ToInt(), cy = pad->padCentreY.ToInt();
        const int reach = pad->knobTravel.ToInt();
        ScopedLogCapture log;

        struct TSeen
        {
            int type, variant;
            TVector2D_16 first;
            FIXED_FLOAT_16 health;
            bool acted, died;
        };
        // Holds the actors of the tick before, by address, with what was seen of them so far.
        // Comparing it with the present tick tells which ones have gone.
        std::map<const CBaseObject*, TSeen> live;
        std::set<const CBaseObject*> madeBefore;
        // Enters one actor into the totals of its kind. The flags add 0 or 1, and ended tells an
        // actor that left from one still there at the end.
        auto settle = [&tally](const TSeen& s, bool ended)
        {
            TKindRecord& k = tally.kinds[{s.type, s.variant}];
            k.seen++;
            k.acted += s.acted;
            k.destroyed += s.died;
            k.ended += ended;
        };
        // Screen directions (y down): mostly upward, so the worm bursts out
        // again and again.
        static const int headings[][2] = {{10, -10}, {0, -10}, {10, 5},  {-10, -10},
                                          {0, -10},  {-10, 5}, {10, -3}, {-10, -3}};
        EXPECT_TRUE(window->NotifyPointerEvent(cx, cy, 1)) << "the pad takes the press";
        for (int tick = 0; tick < 3000; tick++)
        {
            if (tick % 60 == 0)
            {
                // A new heading comes every 60 ticks, and after eight of them, 480 ticks, the
                // round begins again. The entries are tenths of the reach: with a reach of 40,
                // {10, -3} drags the finger 40 to the right and 12 up.
                const int* h = headings[(tick / 60) % 8];
                window->NotifyPointerEvent(cx + h[0] * reach / 10, cy + h[1] * reach / 10, 3);
            }
            CScenario* scenario = window->GetScenario();
            // Due at ticks 700, 1450, 2200 and 2950. The index must still be below 1, 2, 3 and 4
            // at those ticks, so a checkpoint that the worm has reached by itself is not skipped,
            // and there must be a next one to move to.
            if (advance && tick % 750 == 700 && scenario->m_nIndex < tick / 750 + 1 &&
                scenario->m_nIndex + 1 < scenario->GetNumCheckpoints())
            {
                scenario->OnReachedCheckpoint();
                scenario->m_nIndex++;
                scenario->OnNewCheckpoint();
            }
            // Every 150 ticks, starting at 75, the charges are filled again and one is used. That
            // makes 20 shots in the run, of which the check at the end asks for more than ten.
            if (tick % 150 == 75)
            {
                worm->EnableSpecialAbility(WORM_ABILITY_FIRE_BALL, true);
                window->UseWormSpecialAbility(WORM_ABILITY_FIRE_BALL);
            }
            game->RunProcess();
            ASSERT_FALSE(game->IsFinished()) << "tick " << tick << ": " << log.All();
            // The pointer taken at the start is used in every tick, so the run stops as soon as
            // the level has another worm.
            ASSERT_EQ(level->GetWormObject(), worm);
            std::map<const CBaseObject*, TSeen> now;
            std::set<const CBaseObject*> madeNow;
            // A destroyed object moves to the list of the destroyed while
            // its end runs.
            for (const CQuandelObjPtrArray<CBaseObject*>* list :
                 {&level->allObjects, &level->destroyedObjects})
                for (int i = 0; i < list->GetCount(); i++)
                {
                    const CBaseObject* o = (*list)[i];
                    // What is neither the worm nor an actor but moves counts as made by something.
                    // It is counted in the tick it first appears, so a shot that flies for many
                    // ticks counts once.
                    if (o != worm && !(o->flags & OBJECT_FLAG_ACTOR) && (o->flags & OBJECT_FLAG_DYNAMIC))
                    {
                        if (!madeBefore.count(o))
                            tally.made[{o->type, o->variant}]++;
                        madeNow.insert(o);
                    }
                    if (o == worm || !(o->flags & OBJECT_FLAG_ACTOR))
                        continue;
                    const CActor* actor = static_cast<const CActor*>(o);
                    // An address alone does not tell who an actor is: memory freed by one may be
                    // used for the next. The old notes are kept only if type and variant match;
                    // otherwise the actor starts with new ones.
                    auto old = live.find(o);
                    TSeen s =
                        old != live.end() && old->second.type == o->type && old->second.variant == o->variant
                            ? old->second
                            : TSeen{o->type, o->variant, o->position, actor->health, false, false};
                    // Acting means that the actor has at some time been away from where it was
                    // first seen, or had another health than at first. Once set, the mark stays,
                    // even if the actor walks back.
                    s.acted = s.acted || s.first != o->position || s.health != actor->health;
                    s.died = s.died || actor->destroyed;
                    // The flag makes the cast below valid. Each AI actor that aims at the worm
                    // adds one in each tick, so two of them in one tick add two.
                    if (o->flags & OBJECT_FLAG_AI)
                        tally.targeted += static_cast<const CActorWithAI*>(o)->target == worm;
                    now[o] = s;
                }
            // An actor has left when its address is missing from this tick or now holds another
            // type. Only addresses are compared, since the object itself may no longer exist.
            for (const auto& gone : live)
                if (now.find(gone.first) == now.end() || now[gone.first].type != gone.second.type)
                    settle(gone.second, true);
            live.swap(now);
            madeBefore.swap(madeNow);
        }
        // Actors still there after the last tick have not been entered yet; without this step the
        // long-lived ones would be missing from the table.
        for (const auto& left : live)
            settle(left.second, false);
        EXPECT_EQ(window->GetLevelManager(), level);
        // The lists agree with the flags of what they hold.
        for (int i = 0; i < level->allObjects.GetCount(); i++)
        {
            const CBaseObject* object = level->allObjects[i];
            bool filed = false;
            // The list of moving objects is a second view of the level's objects. An object with
            // the flag has to be in it and one without must not be, or it would miss its ticks or
            // get them wrongly.
            for (int k = 0; k < level->dynamicObjects.GetCount(); k++)
                filed = filed || static_cast<const CBaseObject*>(level->dynamicObjects[k]) == object;
            EXPECT_EQ(filed, (object->flags & OBJECT_FLAG_DYNAMIC) != 0);
        }
        std::ostringstream table;
        for (const auto& k : tally.kinds)
        {
            table << k.first.first << '/' << k.first.second << ": seen " << k.second.seen << ", acted "
                  << k.second.acted << ", destroyed " << k.second.destroyed << ", ended " << k.second.ended
                  << '\n';
            // A kind passes if at least one of its objects has moved or changed its health; a kind
            // that only stands there points to an AI or a sprite set that does not work.
            EXPECT_GT(k.second.acted, 0)
                << "kind " << k.first.first << '/' << k.first.second << " never acted";
            tally.destroyed += k.second.destroyed;
        }
        for (const auto& k : tally.made)
        {
            table << k.first.first << '/' << k.first.second << ": " << k.second << " made\n";
            tally.fired += k.first.first == OBJECT_TYPE_PROJECTILE ? k.second : 0;
        }
        tally.table = table.str();
        std::printf("%s", tally.table.c_str());
        // The inner brackets keep the macro from splitting its argument at the comma in the key. A
        // missing key gives 0, so the check fails in the normal way.
        EXPECT_GT((tally.made[{OBJECT_TYPE_FIREBALL, 0}]), 10) << "the worm's fire balls";
        EXPECT_GT(tally.fired, 0) << "the armed men and vehicles saw the worm and shot at it";
        EXPECT_GT(tally.targeted, 0) << "someone took the worm for its target";
    }
};

// The campaign's desert: its scenario is moved on three times, so the run
// ends in the level's complete sequence.
TEST_F(GameplayLongRun, TheDemoCampaignLevelPlaysThreeThousandTicksWithEveryKindActing)
{
    // Comes before PlayLevel, which loads the game and uses up the seeded random numbers.
    SeedRuns();
    PlayLevel();
    TRunTally tally;
    // A fatal assertion inside Play ends only Play, so the checks below still run, on what had
    // been counted by then.
    Play(Window(), true, tally);
    // The placed vehicles (tank, jeep, four trucks, the bulldozer) and the
    // spawned people and animals.
    for (int type : {OBJECT_TYPE_TANK, OBJECT_TYPE_CAR, OBJECT_TYPE_UNDERGROUND_VEHICLE, OBJECT_TYPE_HUMAN,
                     OBJECT_TYPE_ANIMAL})
        EXPECT_TRUE(tally.HasType(type)) << "type " << type;
    EXPECT_GT(tally.destroyed, 3) << tally.table;
    EXPECT_GE(Window()->GetScenario()->m_nIndex, 2) << "the later checkpoints spawned";
}

// The survival town: police cars, traffic, soldiers and a helicopter.
TEST_F(GameplayLongRun, TheDemoSurvivalLevelPlaysThreeThousandTicksWithEveryKindActing)
{
    SeedRuns();
    ReachStartMenu();
    // The survival window has to be registered before the message that starts it. The fixture
    // registers only the front end and the campaign's window.
    RegisterGameplayModeWindows();
    // The level id travels as a plain address in the message's number. A string literal lives as
    // long as the program, so it is still valid whenever the message is read.
    game->OnMessage(nullptr, GMSG_START_SURVIVAL, reinterpret_cast<intptr_t>("survival1"), 0);
    // The window may not exist yet in the first ticks, so its pointer is tested before the rest.
    // The loop ends when the level is loaded and the fade is over, or after 600 ticks.
    for (int i = 0; i < 600 && !(Window() && !Window()->m_bLoading && !Window()->IsEffectRunning()); i++)
        game->RunProcess();
    ASSERT_NE(Window(), nullptr);
    ASSERT_FALSE(Window()->m_bLoading);
    ASSERT_EQ(Window()->m_nGameMode, GAME_MODE_SURVIVAL);
    TRunTally tally;
    // The scenario is left to itself here; only what the level places and spawns by its own rules
    // is counted.
    Play(Window(), false, tally);
    for (int type : {OBJECT_TYPE_CAR, OBJECT_TYPE_HUMAN})
        EXPECT_TRUE(tally.HasType(type)) << "type " << type;
    EXPECT_GT(tally.destroyed, 0) << tally.table;
}

} // namespace

namespace
{

// A mine lying on the ground, the worm bursting into it and a man beside
// it: the touch hurts the worm and sets the mine off, and the mine's blast
// then hurts the man but never the worm.
TEST_F(GameplayWindowTest, AMineTheWormTouchesHurtsItOnceAndItsBlastSparesOnlyTheWorm)
{
    PlayLevel();
    CLevelManager* level = Window()->GetLevelManager();
    CWorm* worm = dynamic_cast<CWorm*>(level->GetWormObject());
    ASSERT_NE(worm, nullptr);
    // Made by the level's creator and then given to the level, so the test does not delete it. The
    // man below is handled in the same way.
    CMine* mine = dynamic_cast<CMine*>(level->objectCreator.CreateProjectile(6));
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(mine->LoadSprites());
    ASSERT_EQ(mine->Init(), 1);
    const TVector2D_16 spot(FIXED_FLOAT_16::FromInt(-60), FIXED_FLOAT_16::FromInt(4));
    Put(mine, spot);
    // No weapon has fired this mine, so its damage is set here from its base value.
    mine->damage = mine->baseDamage;
    level->AddObject(mine);
    CActor* man = dynamic_cast<CActor*>(level->objectCreator.CreateObject(OBJECT_TYPE_HUMAN, 1));
    ASSERT_NE(man, nullptr);
    ASSERT_TRUE(man->LoadSprites());
    ASSERT_EQ(man->Init(), 1);
    // The man stands 30 to the right of the mine, close enough for the blast, while the worm is
    // put exactly on the mine for the touch.
    man->position = man->previousPosition =
        spot + TVector2D_16(FIXED_FLOAT_16::FromInt(30), FIXED_FLOAT_16());
    level->AddObject(man);
    const FIXED_FLOAT_16 manHealth = man->health;

    Put(worm, spot);
    worm->health = worm->maxHealth;
    // Only the collision pass is run and not a whole tick, so the worm stays where it was put and
    // nothing else can hurt it before the health is read.
    level->ResolveWormWithDynamicObjectsCollisions(worm, FIXED_FLOAT_16::FromInt(1));
    EXPECT_TRUE(mine->destroyed);
    EXPECT_FALSE(mine->destroyedByWorm) << "a mine's blast is never the worm's";
    // Kept as the mark for the blast: the touch may lower the health, but from here on it must not
    // change.
    const FIXED_FLOAT_16 touched = worm->health;
    EXPECT_LT(touched, worm->maxHealth) << "the touch hurts";
    ASSERT_GT(level->chainTimers.GetCount(), 0) << "the mine went up";
    // The touch only sets the timer of the explosion; the blast comes when the timer runs out in
    // one of these passes. The limit of 100 keeps a timer that never ends from hanging the test.
    for (int i = 0; i < 100 && level->chainTimers.GetCount() > 0; i++)
        level->ProcessGroundLevelChainExplosions();
    EXPECT_EQ(level->chainTimers.GetCount(), 0);
    EXPECT_EQ(worm->health, touched) << "the blast spares the worm standing on it";
    // The blast may kill the man outright or only wound him, and both count as being hit.
    EXPECT_TRUE(man->destroyed || man->health < manHealth) << "but not the man beside it";
    EXPECT_FALSE(game->IsFinished());
}

} // namespace

namespace
{

// Every kind keyword of the level data, made from the built pack in the
// running window: only the kinds the game refuses on purpose fail.
TEST_F(GameplayWindowTest, EveryKindKeywordIsMadeFromThePack)
{
    PlayLevel();
    CLevelManager* level = Window()->GetLevelManager();
    ScopedLogCapture log;
    std::vector<std::string> refused;
    for (int i = 0; i < CObjectCreator::GetNumKeywords(); i++)
    {
        const char* keyword = CObjectCreator::GetKeywordAt(i);
        int type = 0, variant = 0;
        CObjectCreator::GetTypeFromString(CommonString(keyword), type, variant);
        // Each object is deleted at the end of its round and never joins the level, so the
        // keywords do not affect each other.
        std::unique_ptr<CBaseObject> made(level->objectCreator.CreateObject(type, variant));
        // The three steps run in this order, and the first failure ends the line, so nothing is
        // called on an object that was not made.
        if (!made || !made->LoadSprites() || made->Init() != 1)
            refused.push_back(keyword);
    }
    // The generic names of the families, which no class makes.
    const std::vector<std::string> generic = {"weapon", "chemical_darts", "projectile",
                                              "item",   "animal",         "under_animal",
                                              "human",  "any_car",        "plane"};
    // The keywords are collected in the order of the table, so the list must match in order as
    // well. A new keyword that cannot be made shows up here by name.
    EXPECT_EQ(refused, generic);
    EXPECT_FALSE(game->IsFinished()) << log.All();
}

} // namespace

namespace
{

// Compares addresses only and does not look into the object, so it may be asked about one that the
// level has already deleted.
bool InWorld(const CLevelManager* level, const CBaseObject* object)
{
    for (int i = 0; i < level->allObjects.GetCount(); i++)
        if (level->allObjects[i] == object)
            return true;
    return false;
}

// A hydrant and the four bonus tokens of the built pack in the running
// window, touched by the worm: the hydrant sprays its jet and stops, each
// token is taken and drawn from the window's own set.
TEST_F(GameplayWindowTest, TheWormBreaksAHydrantAndTakesEachKindOfToken)
{
    PlayLevel();
    CXGameplayWindow* window = Window();
    CLevelManager* level = window->GetLevelManager();
    CWorm* worm = dynamic_cast<CWorm*>(level->GetWormObject());
    ASSERT_NE(worm, nullptr);
    // The worm goes through many ticks in this test, and damage from the running level must not
    // end it early.
    worm->invulnerable = true;
    ScopedLogCapture log;
    // The worm's tick moves it; it is put back where the test needs it.
    const TVector2D_16 spot(FIXED_FLOAT_16::FromInt(-60), FIXED_FLOAT_16::FromInt(6));
    // Far below the ground, so that the worm does not touch the hydrant or a token again while the
    // ticks run.
    const TVector2D_16 away(FIXED_FLOAT_16::FromInt(-60), FIXED_FLOAT_16::FromInt(-300));

    CFireHydrant* hydrant =
        dynamic_cast<CFireHydrant*>(level->objectCreator.CreateObject(OBJECT_TYPE_FIRE_HYDRANT, 0));
    ASSERT_NE(hydrant, nullptr);
    ASSERT_TRUE(hydrant->LoadSprites());
    ASSERT_EQ(hydrant->Init(), 1);
    // Placed before it is added, so the level never holds it at its starting position.
    Put(hydrant, spot);
    level->AddObject(hydrant);
    Put(worm, spot);
    level->ResolveWormWithDynamicObjectsCollisions(worm, FIXED_FLOAT_16::FromInt(1));
    ASSERT_TRUE(hydrant->broken);
    // The jet is an object of its own in the level, and the hydrant keeps a pointer to it. When
    // the jet ends the pointer has to be cleared, or the hydrant would point to a deleted object.
    ASSERT_NE(hydrant->waterStream, nullptr) << log.All();
    EXPECT_TRUE(InWorld(level, hydrant->waterStream));
    Put(worm, away);
    int sprayed = 0;
    // The loop stops at the tick on which the hydrant is no longer broken, which has to be the
    // 165th. The limit of 200 leaves room to see a jet that runs too long.
    for (; sprayed < 200 && hydrant->broken; sprayed++)
        game->RunProcess();
    EXPECT_EQ(sprayed, 165) << "the jet runs out";
    EXPECT_EQ(hydrant->waterStream, nullptr);
    EXPECT_TRUE(InWorld(level, hydrant));

    for (int kind = 1; kind <= 4; kind++)
    {
        SCOPED_TRACE(kind);
        // The four kinds are numbered from 1. The picture set comes from the window, so it must be
        // there before the token loads its sprites.
        CSpriteSet* set = window->GetBonusSprites(kind);
        ASSERT_NE(set, nullptr);
        EXPECT_GE(set->frameCount, 1);
        CBonusToken* token = dynamic_cast<CBonusToken*>(level->objectCreator.CreateBonusToken(kind));
        ASSERT_NE(token, nullptr);
        ASSERT_TRUE(token->LoadSprites());
        ASSERT_EQ(token->Init(), 1);
        Put(token, spot);
        level->AddObject(token);
        // A token that cannot be taken yet would ignore the touch below, so this is checked first
        // to tell the two failures apart.
        ASSERT_TRUE(token->CanBeTaken());
        Put(worm, spot);
        level->ResolveWormWithDynamicObjectsCollisions(worm, FIXED_FLOAT_16::FromInt(1));
        EXPECT_TRUE(token->taken);
        Put(worm, away);
        // The taken token stays in the level while it flies off. The loop asks by address whether
        // it is still there, because the level deletes it at the end of its flight.
        for (int tick = 0; tick < 100 && InWorld(level, token); tick++)
            game->RunProcess();
        EXPECT_FALSE(InWorld(level, token)) << "a taken token flies off and leaves";
    }
    EXPECT_FALSE(game->IsFinished()) << log.All();
}

} // namespace
