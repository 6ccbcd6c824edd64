/*
 * Follows a game object through its whole life: start-up with its error codes, frame timing and
 * drawing, the turn between the two landscapes, and destruction. TestGame stands in for a real
 * game; it logs the contract calls Init makes, counts steps and draws, and replaces the clock and
 * the sleep, so timing is exact. Recording bitmaps and sound systems write device calls to a
 * second log in which order can be checked. Some tests open a headless GL context and are skipped
 * where there is none. Several globals, such as the accelerometer values, are shared by the tests
 * and put back by those that change them.
 */
#include "GameBase.h"

#include "BWidget.h"
#include "BitmapFont.h"
#include "GameAppDelegate.h"
#include "GameBaseTestGame.h"
#include "LocManager2.h"
#include "LogCapture.h"
#include "OGLES_DibBitmap.h"
#include "OGLES_globals.h"
#include "platform/EglContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using gamebase_test::RecordingBitmap;
using gamebase_test::RecordingSoundSystem;
using gamebase_test::RecordingTemplateEntry;
using gamebase_test::TestGame;
using gamebase_test::WriteStoredZip;

namespace
{

// The contract calls of a complete start-up, in order.
const std::vector<std::string> kFullChain = {
    "CreateApplicationData", "GetVerticalBorderWidth",  "GetHorizontalBorderHeight", "LoadGlobalConstants",
    "CreateZipReader",       "CreateSoundSystem",       "InitLocalizationManger",    "InitUILayout",
    "ReLoadFonts",           "LoadWinMobileQuitButton",
};

// Gives the start of the full chain up to and including the named call; a name that is not in the
// chain would give the whole of it.
std::vector<std::string> ChainUpTo(const std::string& last)
{
    std::vector<std::string> chain;
    for (const std::string& call : kFullChain)
    {
        chain.push_back(call);
        if (call == last)
            break;
    }
    return chain;
}

// Writes a small valid archive with one stored entry into the game's module directory, enough for
// the pack to open.
void WritePack(const TestGame& game, const char* name)
{
    ASSERT_TRUE(WriteStoredZip(game.moduleDir + name, {{"ui\\styles.txt", "font: a\n"}}));
}

TEST(GameBaseStartUp, EachFailingStepStopsTheChainWithItsCode)
{
    struct Case
    {
        const char* name;
        // Applied to a fresh game before Init, to break exactly one step of an otherwise working
        // start-up.
        std::function<void(TestGame&)> setUp;
        int code;
        // The last contract call that may happen.
        const char* lastCall;
    };
    const Case cases[] = {
        {"app data cannot be made", [](TestGame& g) { g.appDataCanBeMade = false; }, 2,
         "CreateApplicationData"},
        {"constants not overridden", [](TestGame& g) { g.useBaseLoadGlobalConstants = true; }, 1,
         "LoadGlobalConstants"},
        {"screen bitmap not created",
         [](TestGame& g) { g.m_pScreenBitmap = new RecordingBitmap(&g, &g.deviceLog, true); }, 3,
         "LoadGlobalConstants"},
        {"single pack reader not made",
         [](TestGame& g)
         {
             // Two different failures are kept apart: here the reader object itself cannot be
             // made, code 7, while in the next case the reader exists but no pack file was
             // written, code 8.
             g.m_bUseResourcePacks = true;
             g.readerCanBeMade[0] = false;
         },
         7, "CreateZipReader"},
        {"single pack missing", [](TestGame& g) { g.m_bUseResourcePacks = true; }, 8, "CreateZipReader"},
        {"common pack reader not made",
         [](TestGame& g)
         {
             // With the single-pack flag off, start-up opens two packs in turn. Index 0 is the
             // first reader and index 1 the second.
             g.m_bUseResourcePacks = true;
             g.m_bSingleResourcePack = false;
             g.readerCanBeMade[0] = false;
         },
         9, "CreateZipReader"},
        {"common pack missing",
         [](TestGame& g)
         {
             g.m_bUseResourcePacks = true;
             g.m_bSingleResourcePack = false;
         },
         10, "CreateZipReader"},
        {"resolution pack reader not made",
         [](TestGame& g)
         {
             g.m_bUseResourcePacks = true;
             g.m_bSingleResourcePack = false;
             g.readerCanBeMade[1] = false;
             // The first pack has to open, or start-up would stop with code 10 before it asked for
             // the second reader.
             WritePack(g, "_game_iphone.pak");
         },
         11, "CreateZipReader"},
        {"resolution pack missing",
         [](TestGame& g)
         {
             g.m_bUseResourcePacks = true;
             g.m_bSingleResourcePack = false;
             WritePack(g, "_game_iphone.pak");
         },
         12, "CreateZipReader"},
        {"localisation", [](TestGame& g) { g.locManagerResult = false; }, 13, "InitLocalizationManger"},
        {"style file", [](TestGame& g) { g.uiLayoutResult = false; }, 14, "InitUILayout"},
        {"fonts", [](TestGame& g) { g.fontsResult = false; }, 15, "ReLoadFonts"},
        {"quit button", [](TestGame& g) { g.quitButtonResult = false; }, 16, "LoadWinMobileQuitButton"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestGame game;
        c.setUp(game);
        // No case expects -1, so the code that is read afterwards must have been written by Init.
        game.m_nInitError = -1;
        EXPECT_FALSE(game.Init(480, 320));
        EXPECT_EQ(c.code, game.m_nInitError);

        std::vector<std::string> expected = ChainUpTo(c.lastCall);
        // A chain without packs has no reader calls; one with two packs asks
        // for two readers when the first opened.
        if (!game.m_bUseResourcePacks)
            expected.erase(std::remove(expected.begin(), expected.end(), "CreateZipReader"), expected.end());
        // The list ends in one CreateZipReader at this point. Codes 11 and 12 concern the second
        // pack, so a second request follows the first; codes 9 and 10 stop after one.
        if (c.code == 11 || c.code == 12)
            expected.push_back("CreateZipReader");
        EXPECT_EQ(expected, game.calls);

        // A failed start-up never runs a frame or takes a touch.
        EXPECT_EQ(0, game.RunGameCycle());
        EXPECT_EQ(0, game.processSteps);
        EXPECT_FALSE(game.NotifyPointerEvent(10, 10, 1));
    }
}

TEST(GameBaseStartUp, FailuresLeaveWhatTheyDidNotMake)
{
    TestGame constants;
    // The base version of the constants step reports failure, code 1. It comes before the screen
    // bitmap is made, so that pointer is still null.
    constants.useBaseLoadGlobalConstants = true;
    EXPECT_FALSE(constants.Init(480, 320));
    EXPECT_EQ(nullptr, constants.m_pScreenBitmap);

    TestGame single;
    single.m_bUseResourcePacks = true;
    EXPECT_FALSE(single.Init(480, 320));
    EXPECT_EQ(8, single.m_nInitError);
    // The reader was made but its pack did not open, so it is not kept. The screen bitmap from the
    // earlier step stays for the destructor.
    EXPECT_EQ(nullptr, single.m_pZipReader);
    EXPECT_NE(nullptr, single.m_pScreenBitmap);

    TestGame second;
    second.m_bUseResourcePacks = true;
    second.m_bSingleResourcePack = false;
    WritePack(second, "_game_iphone.pak");
    EXPECT_FALSE(second.Init(480, 320));
    EXPECT_EQ(12, second.m_nInitError);
    // The first pack opened and its reader stays, though start-up failed on the second.
    EXPECT_NE(nullptr, second.m_pZipReader);
    EXPECT_EQ(nullptr, second.m_pZipReader2);
}

// Checks the log text for a pack that cannot be opened. The damaged end record is built with an
// explicit length of 22 because it contains zero bytes, at the first of which a plain string
// constructor would stop.
TEST(GameBaseStartUp, APackThatDoesNotOpenIsNamedOnceWithItsReason)
{
    // An end record that claims a directory of 65535 bytes in a 22-byte file.
    const std::string directoryTooLarge("PK\x05\x06\0\0\0\0\x01\0\x01\0\xff\xff\0\0\0\0\0\0\0\0", 22);
    struct Case
    {
        const char* name;
        bool exists;
        std::string content;
        bool singlePack;
        const char* pack;
        const char* reason;
    };
    // The contents fail at different depths. Two bytes are too short to look at; the text is
    // longer than 22 bytes and so gets as far as the search for the end record; the third has the
    // record, but its directory size exceeds the file.
    const Case cases[] = {
        {"missing", false, "", true, "_game_iphone.pak", "No such file or directory"},
        {"too short", true, "PK", true, "_game_iphone.pak", "too short for a zip archive"},
        {"not a zip archive", true, "a text file, long enough to hold an end record\n", true,
         "_game_iphone.pak",
         "no zip end record in its last 22 bytes (not a zip archive, or one with a comment)"},
        {"directory larger than the file", true, directoryTooLarge, true, "_game_iphone.pak",
         "the zip directory is larger than the file"},
        {"resolution pack missing", false, "", false, "empty.pak", "No such file or directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestGame game;
        game.m_bUseResourcePacks = true;
        game.m_bSingleResourcePack = c.singlePack;
        if (!c.singlePack)
            WritePack(game, "_game_iphone.pak");
        // The message names the full path, so it is built from the game's own directory.
        const std::string path = game.moduleDir + c.pack;
        // In the missing cases no file is written at all, which is why the reason there is the
        // system's own text. Binary mode keeps the bytes unchanged.
        if (c.exists)
            std::ofstream(path, std::ios::binary) << c.content;
        // Capturing starts just before Init. Comparing the whole log, not searching in it, proves
        // that one line and no more is written.
        ScopedLogCapture log;
        EXPECT_FALSE(game.Init(480, 320));
        EXPECT_EQ(log.All(), "GameBase: cannot open the resource pack " + path + ": " + c.reason + "\n");
    }
}

TEST(GameBaseStartUp, SucceedsWithBothPacksAndClearsTheCode)
{
    struct Case
    {
        bool singlePack;
    };
    const Case cases[] = {{true}, {false}};
    for (const Case& c : cases)
    {
        TestGame game;
        game.m_bUseResourcePacks = true;
        game.m_bSingleResourcePack = c.singlePack;
        WritePack(game, "_game_iphone.pak");
        // Both packs exist in both cases. In the single-pack case the second reader must still be
        // null, so the presence of the file does not cause it to be opened.
        WritePack(game, "empty.pak");
        // A leftover code from before; a successful start-up has to set it to 0.
        game.m_nInitError = 99;
        ASSERT_TRUE(game.Init(480, 320));
        EXPECT_EQ(0, game.m_nInitError);
        EXPECT_NE(nullptr, game.m_pZipReader);
        EXPECT_EQ(c.singlePack, game.m_pZipReader2 == nullptr);
        EXPECT_EQ(480, game.m_nScreenWidth);
        EXPECT_EQ(320, game.m_nScreenHeight);
        EXPECT_FALSE(game.IsFinished());
    }
}

TEST(GameBaseStartUp, ScreenBitmapIsMadeSizedAndClearedInSoftware)
{
    TestGame game;
    // Init uses a bitmap that is already set instead of making its own, which lets the test record
    // what is done to it.
    game.m_pScreenBitmap = new RecordingBitmap(&game, &game.deviceLog);
    ASSERT_TRUE(game.Init(480, 320));
    EXPECT_EQ(game.m_pScreenBitmap, game.m_pScreenTarget);
    EXPECT_EQ(kRendererSoftware, game.m_nRendererType);
    EXPECT_EQ(nullptr, game.m_pBlendBuffer);
    // The alpha plane goes after Create, which is why it is null at the end, and clearing comes
    // last. In software there is no blend buffer.
    const std::vector<std::string> expected = {"Create 480x320", "DestroyAlpha", "ClearBitmap"};
    EXPECT_EQ(expected, game.deviceLog);
    EXPECT_EQ(nullptr, game.m_pScreenBitmap->GetAlphaBits());
}

TEST(GameBaseStartUp, GLScreenDropsItsRamPlanesAndGetsABlendBuffer)
{
    TestGame game;
    // As the GL layer leaves it after making the render target.
    game.m_nRendererType = kRendererGLES;
    // Only the renderer type says GL here; the bitmap just records calls, so no context is needed.
    game.m_pScreenBitmap = new RecordingBitmap(&game, &game.deviceLog);
    ASSERT_TRUE(game.Init(480, 320));
    // In place of ClearBitmap the GL screen gives up its pixels in RAM. The blend buffer is then a
    // separate 480 x 320 bitmap that keeps its colour plane.
    const std::vector<std::string> expected = {"Create 480x320", "DestroyAlpha", "HWReleasePixelDataInRAM"};
    EXPECT_EQ(expected, game.deviceLog);
    ASSERT_NE(nullptr, game.m_pBlendBuffer);
    // The size is a field of CWinDibBitmap and not reachable through the interface pointer, hence
    // the cast.
    auto* blend = static_cast<CWinDibBitmap*>(game.m_pBlendBuffer);
    EXPECT_EQ(480, blend->width);
    EXPECT_EQ(320, blend->height);
    EXPECT_EQ(nullptr, blend->GetAlphaBits());
    EXPECT_NE(nullptr, blend->GetBits());
}

TEST(GameBaseStartUp, HardwareRenderTargetMakesTheGLScreen)
{
    CEglContext context;
    // The window is portrait, 320 x 480, although the game asks for 480 x 320.
    if (!context.Open(320, 480))
        GTEST_SKIP() << "no headless GL context";
    TestGame game;
    game.m_bUseHardwareRenderTarget = true;
    ASSERT_TRUE(game.Init(480, 320));
    EXPECT_EQ(kRendererGLES, game.m_nRendererType);
    ASSERT_NE(nullptr, game.m_pScreenBitmap);
    const IDibBitmap& screen = *game.m_pScreenBitmap;
    EXPECT_EQ(typeid(CWinDibBitmapOGLES), typeid(screen));
    EXPECT_EQ(game.m_pScreenBitmap, game.m_pScreenTarget);
    ASSERT_NE(nullptr, game.m_pBlendBuffer);
    // The blend buffer must be the software class even beside a GL screen, which the type check on
    // a reference shows.
    const IDibBitmap& blend = *game.m_pBlendBuffer;
    EXPECT_EQ(typeid(CWinDibBitmap), typeid(blend));
    EXPECT_EQ(480, static_cast<CWinDibBitmap*>(game.m_pBlendBuffer)->width);
    EXPECT_EQ(320, static_cast<CWinDibBitmap*>(game.m_pBlendBuffer)->height);
    EXPECT_EQ(1, game.RunGameCycle());
}

TEST(GameBaseStartUp, BordersShrinkTheScreenAndGetTheirOwnBitmaps)
{
    TestGame game;
    // Asks for the hardware target and sets borders together; the borders win, so the flag is
    // switched off again and the renderer is software.
    game.m_bUseHardwareRenderTarget = true;
    game.verticalBorder = 10;
    game.horizontalBorder = 5;
    ASSERT_TRUE(game.Init(480, 320));
    // With borders the screen is never the GL render target.
    EXPECT_FALSE(game.m_bUseHardwareRenderTarget);
    EXPECT_EQ(kRendererSoftware, game.m_nRendererType);
    auto* screen = static_cast<CWinDibBitmap*>(game.m_pScreenBitmap);
    // A border is taken off both sides: 480 - 2 x 10 = 460 and 320 - 2 x 5 = 310.
    EXPECT_EQ(460, screen->width);
    EXPECT_EQ(310, screen->height);
    for (IDibBitmap* border : game.m_pBorderBitmaps)
    {
        // The border bitmaps measure 10 x 5, the two border sizes, and have no alpha plane.
        ASSERT_NE(nullptr, border);
        EXPECT_EQ(10, static_cast<CWinDibBitmap*>(border)->width);
        EXPECT_EQ(5, static_cast<CWinDibBitmap*>(border)->height);
        EXPECT_EQ(nullptr, border->GetAlphaBits());
    }
}

TEST(GameBaseStartUp, SoundSystemThatCannotOpenIsDroppedAndTheGameRunsSilent)
{
    TestGame game;
    game.soundKind = TestGame::FailingSound;
    // Start-up succeeds although opening the sound failed. The object is deleted once and its
    // pointer cleared, and after "Initialize" it receives no settings.
    ASSERT_TRUE(game.Init(480, 320));
    EXPECT_EQ(nullptr, game.m_pSoundSystem);
    EXPECT_EQ(1, game.soundDeletions);
    const std::vector<std::string> expected = {"Initialize"};
    EXPECT_EQ(expected, game.deviceLog);
}

// Overrides the stored settings right before the sound system opens, so
// that every value sent is recognisable.
class SettingsGame : public TestGame
{
public:
    // Changes the values and then carries on with the inherited step. The application data exists
    // by then, because it is made at the beginning of the chain.
    bool InitDeviceSoundSettigns() override
    {
        m_pAppData->m_bMusicOn = false;
        m_pAppData->m_nVolume = 37;
        m_pAppData->m_nMusicVolume = 12;
        return TestGame::InitDeviceSoundSettigns();
    }
};

TEST(GameBaseStartUp, WorkingSoundSystemGetsTheSavedSettingsInOrder)
{
    SettingsGame game;
    game.soundKind = TestGame::WorkingSound;
    ASSERT_TRUE(game.Init(480, 320));
    ASSERT_NE(nullptr, game.m_pSoundSystem);
    // The settings follow only after a successful "Initialize". Sound keeps its default, 1, while
    // music 0 and the volumes 37 and 12 are the values set by the override.
    const std::vector<std::string> expected = {"Initialize", "SoundON 1", "MusicON 0", "SetVolume 37",
                                               "SetMusicVolume 12"};
    EXPECT_EQ(expected, game.deviceLog);
}

TEST(GameBaseStartUp, ExistingSoundSystemIsKept)
{
    TestGame game;
    auto* sound = new RecordingSoundSystem(&game.deviceLog, true, &game.soundDeletions);
    game.m_pSoundSystem = sound;
    ASSERT_TRUE(game.Init(480, 320));
    EXPECT_EQ(sound, game.m_pSoundSystem);
    // A sound system that was already there is neither opened again nor sent the settings.
    EXPECT_TRUE(game.deviceLog.empty());
    EXPECT_EQ(std::find(game.calls.begin(), game.calls.end(), "CreateSoundSystem"), game.calls.end());
}

// ---------------------------------------------------------------------------
// Frame rate and the frame cycle

TEST(GameBaseFrame, SetFpsControlChoosesTheStep)
{
    struct Case
    {
        int fps;
        int stepMs;
    };
    // Mostly the step is 1000 / fps without the fraction: 35 gives 28, 59 gives 16 and 20 gives
    // 50. The rates 30, 33 and 34 all give 30, though 1000 / 30 is 33, and 60 and 64 give 15 where
    // the division would yield 16 for 60.
    const Case cases[] = {{30, 30}, {33, 30}, {34, 30}, {35, 28}, {59, 16},
                          {60, 15}, {64, 15}, {65, 15}, {20, 50}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fps);
        TestGame game;
        // Cleared so that the last expectation shows SetFpsControl itself putting this game into
        // the global pointer.
        g_pGameObject = nullptr;
        game.nowMs = 4321;
        game.SetFpsControl(c.fps, false, true);
        EXPECT_EQ(c.stepMs, game.m_nStepMs);
        EXPECT_EQ(c.fps, game.m_nWantedFps);
        EXPECT_TRUE(game.m_bFixedStep);
        // The step clock starts at the current time, so time spent before the call is not counted
        // as lag.
        EXPECT_EQ(4321u, game.m_nLastStepTime);
        EXPECT_EQ(&game, g_pGameObject);
    }
    g_pGameObject = nullptr;
}

TEST(GameBaseFrame, ADeletedGameIsNoLongerTheGlobalGame)
{
    TestGame* other = new TestGame;
    TestGame* kept = new TestGame;
    // This call makes kept the global game. Deleting other must then leave the pointer alone, as
    // the destructor clears it only when it points to the game being deleted.
    kept->SetFpsControl(30, false, false);
    ASSERT_EQ(kept, g_pGameObject);
    delete other; // not the global one: it stays
    EXPECT_EQ(kept, g_pGameObject);
    delete kept;
    EXPECT_EQ(nullptr, g_pGameObject);
}

TEST(GameBaseFrame, ConstructorDefaults)
{
    TestGame game;
    // The real game's constructor asks for 30 frames a second, no fixed step.
    EXPECT_EQ(30, game.m_nWantedFps);
    EXPECT_EQ(30, game.m_nStepMs);
    EXPECT_FALSE(game.m_bFixedStep);
    EXPECT_EQ(1, game.m_nOrientation);
    // The raw angle -23040 is the rest position of orientation 1, so a new game is not turning.
    EXPECT_EQ(-23040, game.m_nRotationAngle.Raw());
    EXPECT_EQ(2048, game.m_nRotationSpeed.Raw());
    EXPECT_EQ(0, game.m_nRotationSettle);
    EXPECT_TRUE(game.m_bFourKeyRepeat);
    EXPECT_TRUE(game.m_bBordersDirty);
    EXPECT_TRUE(game.m_bUseResourcePacks == false); // the test game's choice
    EXPECT_EQ(128, game.m_TransparentColor[0]);
    EXPECT_EQ(255, game.m_TransparentColor[1]);
    EXPECT_EQ(0, game.m_TransparentColor[2]);
    EXPECT_EQ(255, game.m_TransparentColor[3]);
    EXPECT_EQ(256, game.m_BitmapList.GetGrowthStep());
    EXPECT_EQ(&game, game.GetGame());
    EXPECT_FALSE(game.IsFinished());
}

TEST(GameBaseFrame, PlainModeRunsOneStepAndOneDrawPerCycle)
{
    TestGame game;
    ASSERT_TRUE(game.StartSoftware());
    for (int i = 1; i <= 5; i++)
    {
        // A second passes per cycle, far more than a step, yet there is no catching up and no
        // sleep.
        game.nowMs += 1000; // the clock does not matter in this mode
        EXPECT_EQ(1, game.RunGameCycle());
        EXPECT_EQ(i, game.processSteps);
        EXPECT_EQ(i, game.drawCalls);
    }
    EXPECT_TRUE(game.sleeps.empty());
    EXPECT_FALSE(game.IsFinished());
}

TEST(GameBaseFrame, FixedStepCatchesUpAtMostSixSteps)
{
    struct Case
    {
        const char* name;
        int elapsed; // since the last step time, when the cycle measures
        int processSteps;
        std::vector<unsigned int> sleeps;
        int lastStepAdvance; // how far the step time moved
    };
    // With a step of 30, one step is run and up to six more are made up. After 250 ms eight whole
    // steps are due: seven run, one is dropped, and the step time still moves 8 x 30 = 240. After
    // 1000 ms, 33 are due, seven run and the time moves 990. The remainder, 10 ms in both, is left
    // for the next cycle.
    const Case cases[] = {
        {"on time", 30, 1, {}, 30},         {"early: sleeps the rest", 12, 1, {18}, 30},
        {"one step behind", 70, 2, {}, 60}, {"a long stall drops the oldest", 250, 7, {}, 240},
        {"far behind", 1000, 7, {}, 990},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestGame game;
        ASSERT_TRUE(game.StartSoftware());
        game.SetFpsControl(30, true, true);
        // Read after SetFpsControl, which sets it to the current time.
        unsigned int start = game.m_nLastStepTime;
        game.nowMs = start + static_cast<unsigned int>(c.elapsed);
        EXPECT_EQ(1, game.RunGameCycle());
        EXPECT_EQ(c.processSteps, game.processSteps);
        // However many steps are made up, the picture is drawn once.
        EXPECT_EQ(1, game.drawCalls);
        EXPECT_EQ(c.sleeps, game.sleeps);
        EXPECT_EQ(start + static_cast<unsigned int>(c.lastStepAdvance), game.m_nLastStepTime);
    }
}

TEST(GameBaseFrame, ClockGoingBackResetsTheStepTime)
{
    TestGame game;
    ASSERT_TRUE(game.StartSoftware());
    game.SetFpsControl(30, true, true);
    unsigned int start = game.m_nLastStepTime;
    // The clock now lies 500 ms before the last step. Waiting for it to catch up would take over
    // half a second, so the step time is set to the new clock first.
    game.nowMs = start - 500;
    EXPECT_EQ(1, game.RunGameCycle());
    // From the new base it is a whole step early: it sleeps it, then the
    // step is exactly on time.
    const std::vector<unsigned int> sleeps = {30};
    EXPECT_EQ(sleeps, game.sleeps);
    // The new base is start - 500, and the one step taken adds 30.
    EXPECT_EQ(start - 470, game.m_nLastStepTime);
    EXPECT_EQ(1, game.processSteps);
}

TEST(GameBaseFrame, RateTextIsFormattedEveryHundredSteps)
{
    TestGame game;
    ASSERT_TRUE(game.StartSoftware());
    game.SetFpsControl(30, true, true);
    game.m_bShowFrameRate = true;
    for (int i = 0; i < 100; i++)
    {
        game.nowMs += 30;
        game.RunGameCycle();
    }
    // 100 steps and 99 draws in the 2970 ms since the first cycle.
    ASSERT_NE(nullptr, game.m_strRateText.GetData());
    // The first cycle starts the measurement, so 99 intervals of 30 ms make 2970 ms. 100 / 2.97 is
    // 33.67 and 99 / 2.97 is 33.33. The text is made in the hundredth step, before that cycle
    // draws, hence one draw fewer.
    EXPECT_STREQ("Run-33.67/Draw-33.33", game.m_strRateText.GetData());
    EXPECT_EQ(0, game.m_nRunCount);
    // The counters are reset while formatting, and the draw of the same cycle comes after, so it
    // is already counted for the next text.
    EXPECT_EQ(1, game.m_nDrawCount);
}

// A game with the demo's dialog font as its debug font.
class DebugFontGame : public TestGame
{
public:
    DebugFontGame() : font(this) {}
    // Gives null until the font has loaded, which is also the base game's answer.
    CBitmapFontText* GetDebugFont() override { return loaded ? &font : nullptr; }
    bool LoadDemoFont()
    {
        std::string path = std::string(TEST_BUILD_DIR) + "/generated/fonts/i_iphone/fonts/font_dialog.png";
        // LoadFont reports success with 1. The picture comes from the build directory, so it may
        // be absent and the test is then skipped.
        loaded = font.LoadFont(path.c_str()) == 1;
        return loaded;
    }
    CBitmapFontText font;
    bool loaded = false;
};

// Lit pixels of the screen in the rows where the rate text goes.
int LitPixelsNearRateText(IDibBitmap* screen)
{
    // The pixels are read as 16-bit values in rows of 480, so this fits only a screen of that
    // width. A pixel counts as lit when it is not 0, so the screen has to be cleared to black
    // beforehand.
    const unsigned short* bits = screen->GetBits();
    int lit = 0;
    for (int y = 30; y < 70; y++)
        for (int x = 0; x < 240; x++)
            lit += bits[y * 480 + x] != 0;
    return lit;
}

TEST(GameBaseFrame, RateTextIsDrawnInTheDebugFontInFixedStepMode)
{
    DebugFontGame game;
    if (!game.LoadDemoFont())
        GTEST_SKIP() << "demo font not generated";
    ASSERT_TRUE(game.StartSoftware());
    game.SetFpsControl(30, true, true);
    game.m_bShowFrameRate = true;
    // Set by hand, because DoDrawCycle is called alone here and no hundred steps have run to
    // produce a text.
    game.m_strRateText = "Run-33.67/Draw-33.33";
    game.m_pScreenBitmap->ClearBitmap(0, 0, 0);
    game.DoDrawCycle();
    EXPECT_GT(LitPixelsNearRateText(game.m_pScreenBitmap), 0);

    // Without the fixed step the rate is not the engine's to show.
    game.SetFpsControl(30, true, false);
    game.m_pScreenBitmap->ClearBitmap(0, 0, 0);
    game.DoDrawCycle();
    EXPECT_EQ(0, LitPixelsNearRateText(game.m_pScreenBitmap));
}

TEST(GameBaseFrame, DrawCycleOrder)
{
    TestGame game;
    game.m_pScreenBitmap = new RecordingBitmap(&game, &game.deviceLog);
    ASSERT_TRUE(game.StartSoftware());
    // Drops the entries from start-up, so that what follows is the draw alone.
    game.deviceLog.clear();
    game.DoDrawCycle();
    // The software screen begins no scene; borders are dirty, so the quit
    // button (none here) is drawn again after the frame.
    const std::vector<std::string> software = {"DrawToDeviceScreen"};
    EXPECT_EQ(software, game.deviceLog);
    EXPECT_EQ(1, game.drawCalls);

    // Switching the type is enough to get the scene call, as the recording bitmap needs no GL.
    // Auto-rotation is off, so no borders are drawn. The type is put back at the end, before the
    // game goes.
    game.m_nRendererType = kRendererGLES;
    game.m_bAutoRotate = false;
    game.deviceLog.clear();
    game.DoDrawCycle();
    const std::vector<std::string> gl = {"HWBeginScene", "DrawToDeviceScreen"};
    EXPECT_EQ(gl, game.deviceLog);
    game.m_nRendererType = kRendererSoftware;
}

TEST(GameBaseFrame, SetFinishedIsObservable)
{
    TestGame game;
    ASSERT_TRUE(game.StartSoftware());
    game.RunGameCycle();
    EXPECT_FALSE(game.IsFinished());
    // Exit code 0 still finishes the game, so the finished state cannot be told from the code. A
    // later call replaces the code.
    game.SetFinished(0);
    EXPECT_TRUE(game.IsFinished());
    EXPECT_TRUE(game.m_bFinished);
    EXPECT_EQ(0, game.GetExitCode());
    game.SetFinished(2);
    EXPECT_EQ(2, game.GetExitCode());
}

// ---------------------------------------------------------------------------
// The screen turn

TEST(GameBaseTurn, SwitchingToTheOtherLandscapeTakesTwentyThreeSteps)
{
    TestGame game;
    EXPECT_FALSE(game.IsIPhoneRotationInProcess());
    // Changing the orientation only sets the goal; the angle stays where it was, and the
    // difference is what counts as a turn in process.
    game.m_nOrientation = 2;
    EXPECT_TRUE(game.IsIPhoneRotationInProcess());
    // The way is 46080 and a step 2048, so it takes 22.5 steps. After 22 the angle is 22016; one
    // more would give 24064, so the last step stops at 23040 and starts the settle count of 3.
    for (int step = 1; step <= 22; step++)
    {
        game.ProcessIPhoneRotation();
        EXPECT_EQ(-23040 + step * 2048, game.m_nRotationAngle.Raw());
        EXPECT_EQ(0, game.m_nRotationSettle);
    }
    game.ProcessIPhoneRotation();
    EXPECT_EQ(23040, game.m_nRotationAngle.Raw());
    EXPECT_EQ(3, game.m_nRotationSettle);

    // The GL screen counts the settle down as it sets up each frame.
    for (int settle = 0; settle < 3; settle++)
    {
        // The turn still counts as in process while the settle count is 3, 2 or 1, although the
        // angle has arrived.
        EXPECT_TRUE(game.IsIPhoneRotationInProcess());
        game.m_nRotationSettle--;
    }
    EXPECT_FALSE(game.IsIPhoneRotationInProcess());

    // At rest further steps change nothing.
    game.ProcessIPhoneRotation();
    EXPECT_EQ(23040, game.m_nRotationAngle.Raw());
    EXPECT_EQ(0, game.m_nRotationSettle);

    // And back again.
    game.m_nOrientation = 1;
    for (int step = 0; step < 23; step++)
        game.ProcessIPhoneRotation();
    EXPECT_EQ(-23040, game.m_nRotationAngle.Raw());
    EXPECT_EQ(3, game.m_nRotationSettle);
}

TEST(GameBaseTurn, InProcessByOrientation)
{
    struct Case
    {
        int orientation;
        int angle;
        bool inProcess;
    };
    // The rest angle is 0 for orientation 0, -23040 for 1 and 23040 for 2. The values 5 and -1 are
    // in process even at angle 0, where orientation 0 would rest.
    const Case cases[] = {
        {0, 0, false},     {0, -23040, true}, {1, -23040, false}, {1, 0, true},
        {2, 23040, false}, {2, -23040, true}, {5, 0, true},       {-1, 0, true},
    };
    for (const Case& c : cases)
    {
        TestGame game;
        game.m_nOrientation = c.orientation;
        game.m_nRotationAngle = FIXED_FLOAT::FromRaw(c.angle);
        EXPECT_EQ(c.inProcess, game.IsIPhoneRotationInProcess()) << c.orientation << " " << c.angle;
        // Only the two landscapes turn.
        if (c.orientation != 1 && c.orientation != 2)
        {
            // Outside the two landscapes a step must not move the angle, even where the query says
            // a turn is in process.
            game.ProcessIPhoneRotation();
            EXPECT_EQ(c.angle, game.m_nRotationAngle.Raw());
        }
    }
}

TEST(GameBaseTurn, TiltAngle)
{
    struct Case
    {
        double x, z, angle;
    };
    // The results fit atan2(-x, -z) in degrees: (-1, 1) gives atan2(1, -1) = 135. With x and z
    // both 0 there is no direction, and 90 is returned. For (0, 1) the answer is pinned to 180,
    // not -180.
    const Case cases[] = {
        {-1, -1, 45}, {-1, 0, 90},  {0, 0, 90}, {-1, 1, 135}, {1, -1, -45},
        {1, 0, -90},  {1, 1, -135}, {0, -1, 0}, {0, 1, 180},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.angle, CGameBase::GetTiltAngle(c.x, c.z), 1e-6) << c.x << " " << c.z;
}

TEST(GameBaseTurn, TiltSwitchesTheOrientationOnlyAtRest)
{
    struct Case
    {
        int orientation;
        double angle;
        int expected;
    };
    // From orientation 2 the switch needs an angle between 30 and 150, from orientation 1 one
    // between -150 and -30. The limits themselves do not switch, as 30.0 against 30.001 shows. The
    // gap between the two ranges keeps a device held near 0 from flipping back and forth.
    const Case cases[] = {
        {2, 30.0, 2},  {2, 150.0, 2},  {2, 90.0, 1},  {2, 30.001, 1}, {1, 90.0, 1},
        {1, -30.0, 1}, {1, -150.0, 1}, {1, -90.0, 2}, {1, 0.0, 1},    {1, 170.0, 1},
    };
    for (const Case& c : cases)
    {
        TestGame game;
        game.m_nOrientation = c.orientation;
        // Set to the rest angle of the orientation, since a game in the middle of a turn ignores
        // the tilt.
        game.m_nRotationAngle = FIXED_FLOAT::FromRaw(c.orientation == 1 ? -23040 : 23040);
        game.UpdateOrientationFromTilt(c.angle);
        EXPECT_EQ(c.expected, game.m_nOrientation) << c.orientation << " " << c.angle;
    }

    TestGame settling;
    // The angle is at rest, but one settle frame is left, and that alone blocks the switch. The
    // second game is blocked by its angle, 0, instead.
    settling.m_nRotationSettle = 1;
    settling.UpdateOrientationFromTilt(-90.0);
    EXPECT_EQ(1, settling.m_nOrientation);

    TestGame turning;
    turning.m_nRotationAngle = FIXED_FLOAT::FromRaw(0);
    turning.UpdateOrientationFromTilt(-90.0);
    EXPECT_EQ(1, turning.m_nOrientation);
}

TEST(GameBaseTurn, BordersHideWhatTheTurnedPictureLeavesUncovered)
{
    CEglContext context;
    if (!context.Open(320, 480))
        GTEST_SKIP() << "no headless GL context";
    TestGame game;
    ASSERT_TRUE(game.StartSoftware(480, 320));
    // The batch counters are global, so they are zeroed for the counts below to cover this test's
    // quads alone.
    g_GLES_NumVertexUsed = 0;
    g_GLES_NumIndexesUsed = 0;

    // At rest nothing is drawn, and without auto-rotation neither.
    game.DrawAutoRotateBorders();
    EXPECT_EQ(0, g_GLES_NumVertexUsed);
    // The angle still belongs to orientation 1, so the game now counts as turning; what keeps the
    // borders away in this part is the auto-rotation flag.
    game.m_nOrientation = 2;
    game.m_bAutoRotate = false;
    game.DrawAutoRotateBorders();
    EXPECT_EQ(0, g_GLES_NumVertexUsed);

    game.m_bAutoRotate = true;
    game.DrawAutoRotateBorders();
    // Four rectangles of four vertices each, and six indexes each for two triangles.
    ASSERT_EQ(16, g_GLES_NumVertexUsed);
    EXPECT_EQ(24, g_GLES_NumIndexesUsed);
    // Corners in 1/256 pixel: above, below, left and right of 480x320.
    const int corners[4][4] = {
        {0, -81920, 122880, 0},
        {0, 81920, 122880, 163840},
        {-61440, 0, 0, 81920},
        {122880, 0, 184320, 81920},
    };
    // Each row holds left, top, right and bottom. In pixels the one above is 0, -320 to 480, 0 and
    // the one on the left -240, 0 to 0, 320. The vertices run left top, right top, right bottom,
    // left bottom.
    for (int q = 0; q < 4; q++)
    {
        const int* r = corners[q];
        const int expected[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
        for (int v = 0; v < 4; v++)
        {
            // A vertex has three coordinates and four colour bytes, hence the factors 3 and 4 in
            // the indexes.
            const int vertex = q * 4 + v;
            EXPECT_EQ(expected[v][0], g_GLES_Coords[vertex * 3]) << q << " " << v;
            EXPECT_EQ(expected[v][1], g_GLES_Coords[vertex * 3 + 1]) << q << " " << v;
            const unsigned char black[4] = {0, 0, 0, 255};
            for (int c = 0; c < 4; c++)
                EXPECT_EQ(black[c], g_GLES_Colors[vertex * 4 + c]);
        }
    }
    // The borders are plain black, so no texture may be bound to the batch.
    EXPECT_EQ(0u, g_Current_texName);
    EXPECT_EQ(1, g_GLES_BlendModeEnabled);
    // Sends the waiting quads off while the context is still open, so that they do not stay in the
    // global batch.
    GLES_FlushBuffer();
}

TEST(GameBaseTurn, TheCycleReadsTheTiltOnlyWithAutoRotation)
{
    struct Case
    {
        bool autoRotate;
        bool started;
        int orientation;
    };
    // Both conditions are needed: the flag of the game and a started accelerometer. With either
    // missing, the orientation stays 1.
    const Case cases[] = {{true, true, 2}, {false, true, 1}, {true, false, 1}};
    for (const Case& c : cases)
    {
        TestGame game;
        ASSERT_TRUE(game.StartSoftware());
        game.m_bAutoRotate = c.autoRotate;
        g_bAccelerometerStarted = c.started;
        // x = 1 with z = 0 gives -90, in the middle of the range that switches orientation 1 to 2.
        g_AccelerometerX = 1.0; // tilted to -90 degrees
        g_AccelerometerY = 0.0;
        g_AccelerometerZ = 0.0;
        game.RunGameCycle();
        EXPECT_EQ(c.orientation, game.m_nOrientation) << c.autoRotate << c.started;
        if (c.orientation == 2)
        {
            // The switch only sets the orientation; the process step has
            // already taken the first turn step.
            EXPECT_EQ(-23040 + 2048, game.m_nRotationAngle.Raw());
        }
    }
    // The readings are globals and would otherwise tilt the games of later tests.
    g_bAccelerometerStarted = false;
    g_AccelerometerX = 0.0;
}

// ---------------------------------------------------------------------------
// Destruction

TEST(GameBaseDestruction, DeletesWhatItOwnsOnceAndTheTemplatesLastToFirst)
{
    // The counters live outside the inner block, so they can be read once the game is gone.
    int soundDeletions = 0;
    int appDataDeletions = 0;
    int screenDeletions = 0;
    std::vector<int> templates;
    // A second game that outlives the first; the borrowed bitmap belongs to this test and is made
    // with it.
    TestGame owner;
    CWinDibBitmap borrowed(&owner);
    {
        auto game = std::make_unique<TestGame>();
        game->soundDeletionCounter = &soundDeletions;
        game->appDataDeletionCounter = &appDataDeletions;
        game->soundKind = TestGame::WorkingSound;
        game->m_bUseResourcePacks = true;
        game->m_bSingleResourcePack = false;
        WritePack(*game, "_game_iphone.pak");
        WritePack(*game, "empty.pak");
        // The last argument is the deletion counter. As the same bitmap also served as screen
        // target during Init, a count of 1 rules out a double delete.
        game->m_pScreenBitmap = new RecordingBitmap(game.get(), nullptr, false, &screenDeletions);
        ASSERT_TRUE(game->Init(480, 320));
        for (int id = 0; id < 3; id++)
            game->m_LayoutCache.Add(new RecordingTemplateEntry(id, &templates));
        // A real parsed template with a descriptor goes with its entry (a
        // leak here fails the sanitizer run).
        auto* parsed = new CachedTemplate;
        parsed->m_strFileName = "ui_main.txt";
        parsed->m_pTemplate = new TTemplate;
        ASSERT_EQ(1, parsed->m_pTemplate->AddWidget(0));
        // Put in front of the three recording entries, so it is the last to go and does not
        // disturb the order being checked.
        game->m_LayoutCache.InsertAt(0, parsed);
        // The quit images, the text manager and the resolution entry have no counters. For them
        // the test relies on a leak or double delete being caught by the sanitizer.
        game->m_pQuitButtonBitmap = new CWinDibBitmap(game.get());
        game->m_pQuitButtonPressedBitmap = new CWinDibBitmap(game.get());
        game->m_pLocManager = new CLocManager2;
        game->m_SupportedResolutions.Add(new TResolutionProps{480, 320});
        // The target may be a bitmap the game does not own: it is only let go.
        game->m_pScreenTarget = &borrowed;
    }
    // A count of 0 would mean that the object was left behind, 2 that it was deleted twice.
    EXPECT_EQ(1, soundDeletions);
    EXPECT_EQ(1, appDataDeletions);
    EXPECT_EQ(1, screenDeletions);
    const std::vector<int> order = {2, 1, 0};
    EXPECT_EQ(order, templates);
}

TEST(GameBaseDestruction, AnElementHoldingTheCaptureReleasesItWhenDeleted)
{
    TestGame game;
    std::vector<std::string> log;
    auto* button = new gamebase_test::RecordingElement(&game, &log, "button");
    game.XSetCapture(button);
    EXPECT_EQ(button, game.XGetCapture());
    game.RemoveChild(button);
    delete button;
    // The game must not keep a pointer to the deleted button, as the next pointer event would be
    // sent through it.
    EXPECT_EQ(nullptr, game.XGetCapture());

    // Deleting another element leaves the capture alone.
    auto* holder = new gamebase_test::RecordingElement(&game, &log, "holder");
    auto* other = new gamebase_test::RecordingElement(&game, &log, "other");
    game.XSetCapture(holder);
    game.RemoveChild(other);
    delete other;
    // Only the holder's own end may release the capture. It is then released by hand, and the
    // holder can be deleted without holding it.
    EXPECT_EQ(holder, game.XGetCapture());
    game.XReleaseCapture();
    EXPECT_EQ(nullptr, game.XGetCapture());
    game.RemoveChild(holder);
    delete holder;
}

} // namespace
