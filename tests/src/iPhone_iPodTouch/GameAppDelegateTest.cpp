/*
 * Checks how the app delegate carries a game through launch, pausing, background, quitting and
 * termination, and what the free functions around it do with windows, the accelerometer, folders,
 * addresses and keys. A test shapes the coming game through NextGame(), calls Launch(), drives the
 * delegate or the main run loop, and compares the calls the game recorded in its log. NextGame()
 * has to be filled in before the launch, because the game is made there. Whole runs go through
 * RunHeadless instead, where the game is gone on return and only the static LastLog() and
 * LastCycles() can still be asked.
 */
#include "LogCapture.h"
#include "ShellTestGame.h"
#include "platform/Application.h"
#include "platform/Folders.h"
#include "platform/OpenUrl.h"
#include "platform/Options.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace
{

using GameAppDelegateTest = ShellTest;

// A scratch folder, removed with what it holds.
struct ScratchFolder
{
    ScratchFolder()
    {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal. On failure path stays empty, which the
        // destructor takes as nothing to remove.
        char pattern[] = "/tmp/shell_run_XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~ScratchFolder()
    {
        if (path.empty())
            return;
        // Write permission comes back first, because rm cannot empty a folder that is read-only
        // for its owner, and one test makes such a folder.
        std::string command = "chmod -R u+w '" + path + "' && rm -rf '" + path + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << path;
    }
    void Write(const std::string& name, const std::string& text) const
    {
        // The stream closes when the method returns, so the text is on disk before a run opens the
        // file. An existing file of that name is replaced.
        std::ofstream out(path + "/" + name);
        out << text;
    }
    std::string path;
};

// A whole headless run of the shell as the program makes it.
int RunHeadless(const std::string& saveDir, const std::string& inputFile, int frames)
{
    PlatformOptions options;
    options.headless = true;
    options.frames = frames;
    options.saveDir = saveDir;
    options.inputFile = inputFile;
    int code = 0;
    {
        // The delegate lives in its own block so that it is destroyed before
        // PlatformApplicationEnd runs, while the exit code outlives it.
        GameAppDelegate delegate;
        code = PlatformApplicationMain(options, &delegate);
    }
    PlatformApplicationEnd();
    PlatformFolders_SetSaveDirectory("");
    return code;
}

TEST_F(GameAppDelegateTest, HeadlessRunSavesOnEveryKindOfQuit)
{
    struct Case
    {
        const char* name;
        const char* script;
        int signal;
    };
    // The signal cases have an empty script and let the game raise the signal itself. The last
    // case goes through a full trip to the background and back first, so its log already holds
    // pauses and saves before the quit adds its own.
    const Case cases[] = {
        {"script quit", "5 quit\n", 0},
        {"SIGTERM", "", SIGTERM},
        {"SIGINT", "", SIGINT},
        {"quit after a return", "2 resign\n3 background\n4 foreground\n5 active\n7 quit\n", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The framework has already set the fixture up once and will tear it down once after the
        // test. Tearing down first and then setting up keeps the two in pairs and gives this row a
        // fresh shell.
        TearDown();
        SetUp();
        ScratchFolder dir;
        dir.Write("input.txt", c.script);
        if (c.signal != 0)
        {
            // Raised during the run at cycle 4, so the signal meets a game that is already drawing
            // frames.
            NextGame().raiseSignal = c.signal;
            NextGame().raiseAtCycle = 4;
        }
        // The log is static and outlives its game, so without clearing it the previous row's saves
        // could stand in for saves this row never made.
        CShellTestGame::LastLog().clear();
        EXPECT_EQ(RunHeadless(dir.path + "/save", dir.path + "/input.txt", 600), 0);
        // Resigned (sound paused, game paused), then saved as the
        // background asks, and only then deleted.
        const std::string log = CShellTestGame::LastLog();
        const std::string tail = "SetPaused 1 Pause SaveAppData SaveResume ";
        // The sizes are unsigned: with a log shorter than the tail the subtraction below would
        // wrap round and substr would throw instead of giving a readable failure.
        ASSERT_GE(log.size(), tail.size()) << log;
        EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
        // The scripts quit at 5 or 7 and the signals come at cycle 4, so 20 leaves some slack
        // while staying far below the limit of 600.
        EXPECT_LT(CShellTestGame::LastCycles(), 20) << "the quit waited for the frame limit";
    }
}

TEST_F(GameAppDelegateTest, UnusableSaveFolderStopsTheStartWithTheReason)
{
    ScratchFolder dir;
    dir.Write("file", "not a folder");
    // Mode 0555 lets the folder be listed and entered but not written to, so a save folder inside
    // it cannot be made, nor a file in the folder itself.
    ASSERT_EQ(mkdir((dir.path + "/locked").c_str(), 0555), 0);
    struct Case
    {
        std::string saveDir;
        const char* reason;
        bool needsNonRoot; // root writes into read-only folders
    };
    // Both obstacles are tried as the save folder itself and as its parent, since creating the
    // folder and using an existing one can fail at different steps.
    const Case cases[] = {
        {dir.path + "/file", "Not a directory", false},
        {dir.path + "/file/below", "Not a directory", false},
        {dir.path + "/locked", "Permission denied", true},
        {dir.path + "/locked/below", "Permission denied", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.saveDir);
        if (c.needsNonRoot && geteuid() == 0)
            continue;
        TearDown();
        SetUp();
        // Made anew for each row, after the fixture is up, so the single expected line can only
        // come from this run.
        ScopedLogCapture log;
        // A marker instead of an empty log: it would survive a game that was made but recorded
        // nothing only if that game never stored its log, so the check below speaks for the start
        // having stopped early.
        CShellTestGame::LastLog() = "none";
        EXPECT_EQ(RunHeadless(c.saveDir, "", 10), 1);
        EXPECT_EQ(CShellTestGame::LastLog(), "none") << "a game was made";
        ASSERT_EQ(log.Lines().size(), 1u) << log.All();
        // The message names the folder with its slash added, then the system's reason, as in
        // "/locked/: Permission denied" at the end of the path.
        EXPECT_NE(log.All().find(c.saveDir + "/: " + c.reason), std::string::npos) << log.All();
    }
}

// Three trips to the background make six failing save calls, yet one line is logged. The game's
// log shows that the later saves are still attempted; only the message is held back.
TEST_F(GameAppDelegateTest, FailedSaveIsSaidOnce)
{
    NextGame().savesFail = true;
    ASSERT_TRUE(Launch());
    // Capturing starts after the launch so that lines written while starting do not count towards
    // the one expected here.
    ScopedLogCapture log;
    for (int i = 0; i < 3; ++i)
    {
        app->didEnterBackground();
        app->willEnterForeground();
    }
    EXPECT_EQ(Game()->Log(),
              "Init(480,320) SaveAppData SaveResume SaveAppData SaveResume SaveAppData SaveResume ");
    ASSERT_EQ(log.Lines().size(), 1u) << log.All();
    EXPECT_NE(log.All().find("Shell: "), std::string::npos) << log.All();
    EXPECT_NE(log.All().find("could not be saved"), std::string::npos) << log.All();
}

TEST_F(GameAppDelegateTest, ResignAndBecomeActive)
{
    ASSERT_TRUE(Launch());
    app->willResignActive();
    EXPECT_EQ(Game()->Log(), "Init(480,320) SetPaused 1 Pause ");
    // The inactive interval of 0.2 seconds would be 12 refreshes of the 60 Hz display, but the
    // view uses a step of 3, which gives the 20 cycles counted over the next second.
    EXPECT_DOUBLE_EQ(View()->animationInterval, 0.2);
    EXPECT_EQ(View()->animationFrameInterval, 3);
    int before = Game()->cycles;
    PlatformRunLoop::Main().RunFor(1.0);
    EXPECT_EQ(Game()->cycles - before, 20);

    Game()->calls.clear();
    // Shown on purpose, so that finding it hidden afterwards proves that becoming active hides it
    // again.
    PlatformMainStatusBar().hidden = false;
    app->didBecomeActive();
    // The sound is switched on, off and on again in this exact order, so the last call leaves it
    // running. The step of 2 refreshes then brings back 30 cycles a second.
    EXPECT_EQ(Game()->Log(), "SetPaused 0 SetPaused 1 SetPaused 0 ");
    EXPECT_EQ(View()->animationFrameInterval, 2);
    EXPECT_TRUE(PlatformMainStatusBar().hidden);
    before = Game()->cycles;
    PlatformRunLoop::Main().RunFor(1.0);
    EXPECT_EQ(Game()->cycles - before, 30);
}

// With no sound system the SetPaused calls fall away, but Pause still reaches the game on
// resigning. Becoming active then leaves nothing in the log.
TEST_F(GameAppDelegateTest, LifecycleWithoutASoundSystemSkipsIt)
{
    NextGame().withSound = false;
    ASSERT_TRUE(Launch());
    app->willResignActive();
    app->didBecomeActive();
    EXPECT_EQ(Game()->Log(), "Init(480,320) Pause ");
}

TEST_F(GameAppDelegateTest, BackgroundSavesAndForbidsDrawingUntilTheLastReturn)
{
    ASSERT_TRUE(Launch());
    Game()->calls.clear();
    app->didEnterBackground();
    EXPECT_EQ(Game()->Log(), "SaveAppData SaveResume ");
    // A second entry without a return in between. The variable is a count in spite of its name, so
    // one return brings it from 2 to 1 and drawing stays forbidden until the second return.
    app->didEnterBackground();
    EXPECT_EQ(g_bEnteredBackground, 2);
    app->willEnterForeground();
    EXPECT_TRUE(g_bOpenGLForbidden);
    // The presented frames are counted across games, so the value is remembered here and compared,
    // while the cycles belong to this new game and can be compared with 0.
    int64_t presented = PlatformGL_PresentedFrames();
    PlatformRunLoop::Main().RunFor(1.0);
    EXPECT_EQ(Game()->cycles, 0);
    EXPECT_EQ(PlatformGL_PresentedFrames(), presented);
    app->willEnterForeground();
    EXPECT_FALSE(g_bOpenGLForbidden);
    PlatformRunLoop::Main().RunFor(1.0);
    EXPECT_EQ(Game()->cycles, 30);
}

TEST_F(GameAppDelegateTest, TerminateDeletesTheGame)
{
    ASSERT_TRUE(Launch());
    app->willTerminate();
    EXPECT_EQ(g_pGameObject, nullptr);
    EXPECT_FALSE(g_bGameInitialized);
}

TEST_F(GameAppDelegateTest, NoGameObjectEndsLaunchBeforeAnyWindow)
{
    // Replaces the factory with one that makes no game. Launch has to give up before building a
    // window or a view, which the two null pointers show.
    SetCreateGameObject([]() -> CGameBase* { return nullptr; });
    EXPECT_FALSE(Launch());
    EXPECT_EQ(app->window, nullptr);
    EXPECT_EQ(g_pMainView, nullptr);
}

TEST_F(GameAppDelegateTest, WindowModesBeforeLaunchDoNothing)
{
    // After a launch the normal mode clears this flag, so it is set here to make a call that
    // wrongly goes ahead visible. In the same way full-screen mode 2 would turn the status bar to
    // 4, and it has to stay at 1.
    g_bMainViewOnly = true;
    iPhone_SetNormalWindowMode(true, true);
    EXPECT_TRUE(g_bMainViewOnly);
    iPhone_SetFullScreenWindowMode(2, true);
    EXPECT_EQ(PlatformMainStatusBar().orientation, 1);
    iPhone_RestoreFullScreenWindowMode();
    iPhone_StartAccelerometerData();
    EXPECT_FALSE(iPhone_AccelerometerStarted());
    DoRestartAccelerometer();
    iPhone_IdleTimerEnable();
}

TEST_F(GameAppDelegateTest, NormalModeResetsFramesOnlyOnA320PointScreen)
{
    struct Case
    {
        const char* profile;
        bool reset;
    };
    const Case cases[] = {{"iphone", true}, {"ipad", false}};
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        ASSERT_TRUE(PlatformSelectScreenProfile(c.profile));
        ASSERT_TRUE(Launch());
        // A frame no screen has, so a reset shows at once: on the iphone profile the width goes
        // from 7 to 320 and the height from 8 to 480, while on the ipad profile both stay as they
        // are.
        const PlatformRect odd{5, 6, 7, 8};
        app->window->m_Frame = odd;
        View()->m_Frame = odd;
        iPhone_SetNormalWindowMode(false, false);
        EXPECT_FALSE(g_bMainViewOnly);
        EXPECT_TRUE(PlatformMainStatusBar().hidden) << c.profile;
        EXPECT_EQ(View()->m_Frame.width, c.reset ? 320 : 7) << c.profile;
        EXPECT_EQ(app->window->m_Frame.height, c.reset ? 480 : 8) << c.profile;
    }
    // With the status bar: shown, turned for the game.
    iPhone_SetNormalWindowMode(true, false);
    // Still the launch of the table's last row, the ipad profile, so the status bar follows the
    // mode there too.
    EXPECT_FALSE(PlatformMainStatusBar().hidden);
    EXPECT_EQ(PlatformMainStatusBar().orientation, 3);
}

TEST_F(GameAppDelegateTest, FullScreenModeTurnsTheStatusBarWithTheGame)
{
    ASSERT_TRUE(Launch());
    struct Case
    {
        int orientation;
        int bar;
    };
    // Orientations 1 and 2 turn the bar to 3 and 4. Anything else, here 0 and the unknown 7, ends
    // at 1.
    const Case cases[] = {{1, 3}, {2, 4}, {0, 1}, {7, 1}};
    for (const Case& c : cases)
    {
        iPhone_SetFullScreenWindowMode(c.orientation, false);
        EXPECT_EQ(PlatformMainStatusBar().orientation, c.bar) << c.orientation;
        EXPECT_TRUE(g_bMainViewOnly);
        // The GL view stays the window's topmost view.
        EXPECT_EQ(app->window->m_Subviews.back(), View());
    }
}

TEST_F(GameAppDelegateTest, WindowHitTestGoesToTheGameInFullScreenMode)
{
    ASSERT_TRUE(Launch());
    PlatformView overlay(PlatformRect{0, 0, 100, 100});
    // Called on the base class because the window's own addSubview clears g_bMainViewOnly, and the
    // first hit test needs an overlay on top while the flag is still set.
    app->window->PlatformView::addSubview(&overlay);
    EXPECT_EQ(app->window->hitTest(10, 10), View());
    EXPECT_EQ(app->window->hitTest(320, 10), nullptr); // right edge is outside
    // Without the flag the ordinary search applies and finds the topmost view at the point, which
    // is the overlay.
    g_bMainViewOnly = false;
    EXPECT_EQ(app->window->hitTest(10, 10), &overlay);
    // The overlay is a local while the window belongs to the fixture and lives longer, so it
    // leaves the window's list before it goes out of scope.
    overlay.removeFromSuperview();
}

TEST_F(GameAppDelegateTest, AccelerometerStartsOnceWithItsInterval)
{
    ASSERT_TRUE(Launch());
    PlatformAccelerometer& accelerometer = PlatformSharedAccelerometer();
    iPhone_StartAccelerometerData();
    EXPECT_TRUE(iPhone_AccelerometerStarted());
    EXPECT_DOUBLE_EQ(accelerometer.updateInterval, 0.02);
    // A value the shell would not choose, used as a marker: if a later call wrote the interval
    // again, it would no longer read 1.0.
    accelerometer.updateInterval = 1.0;
    iPhone_StartAccelerometerData(); // already started: nothing
    EXPECT_DOUBLE_EQ(accelerometer.updateInterval, 1.0);
    // Once the accelerometer runs, a new frequency does not touch its interval; 10 a second would
    // have made it 0.1. The restart below leaves the marker alone as well.
    iPhone_SetAccelerometerDataFrequency(10);
    EXPECT_DOUBLE_EQ(accelerometer.updateInterval, 1.0);
    DoRestartAccelerometer();
    EXPECT_DOUBLE_EQ(accelerometer.updateInterval, 1.0);
    EXPECT_EQ(accelerometer.delegate, app.get());
}

TEST_F(GameAppDelegateTest, AccelerometerFrequencySetBeforeTheStartCounts)
{
    ASSERT_TRUE(Launch());
    // The frequency is kept until the start and becomes the interval there: 1 / 25 = 0.04 seconds
    // instead of the usual 0.02.
    iPhone_SetAccelerometerDataFrequency(25);
    iPhone_StartAccelerometerData();
    EXPECT_DOUBLE_EQ(PlatformSharedAccelerometer().updateInterval, 0.04);
}

TEST_F(GameAppDelegateTest, FinishedGameEndsTheRun)
{
    struct Case
    {
        int code;
        int exitCode;
        const char* log;
    };
    // Code 2 is the ordinary end: the game is saved and the exit code is 0. Codes 0 and 1 both end
    // as 1 without a save, and a larger one such as 5 is passed on unchanged.
    const Case cases[] = {{2, 0, "SaveAppData "}, {0, 1, ""}, {1, 1, ""}, {5, 5, ""}};
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        ASSERT_TRUE(Launch());
        Game()->calls.clear();
        // Half a second at 30 frames a second is 15 cycles. The next one notices the finish and
        // stops the loop, which makes the 16 checked below.
        PlatformRunLoop::Main().RunFor(0.5);
        EXPECT_FALSE(PlatformRunLoop::Main().IsStopping());
        Game()->SetFinished(c.code);
        PlatformRunLoop::Main().RunFor(0.5);
        EXPECT_TRUE(PlatformRunLoop::Main().IsStopping()) << c.code;
        EXPECT_EQ(PlatformRunLoop::Main().ExitCode(), c.exitCode) << c.code;
        EXPECT_EQ(Game()->Log(), c.log) << c.code;
        // No frame runs after the one that finished.
        EXPECT_EQ(Game()->cycles, 16) << c.code;
    }
}

TEST_F(GameAppDelegateTest, FoldersAreComputedOnceWithATrailingSlash)
{
    char pattern[] = "/tmp/shell_folders_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string root = pattern;
    // Both variables have to be set before the first request, since that request fixes the answer.
    // The folders themselves need not exist.
    setenv("TUNNELREX_SAVE_DIR", (root + "/save").c_str(), 1);
    setenv("TUNNELREX_DATA", (root + "/data").c_str(), 1);
    CommonString save, module;
    iPhone_GetSaveDirectory(&save);
    iPhone_GetModuleDirectory(&module);
    EXPECT_EQ(std::string(save.GetData()), root + "/save/");
    EXPECT_EQ(std::string(module.GetData()), root + "/data/");
    // Cached: a later change of the environment does not move them.
    setenv("TUNNELREX_SAVE_DIR", (root + "/other").c_str(), 1);
    CommonString again;
    // Asked through the reference form this time, the pointer form being used above, so both are
    // seen to give the same cached folder.
    iPhone_GetSaveDirectory(again);
    EXPECT_EQ(std::string(again.GetData()), root + "/save/");
    // The environment belongs to the whole process, so the variables are taken out again before
    // other tests run.
    unsetenv("TUNNELREX_SAVE_DIR");
    unsetenv("TUNNELREX_DATA");
    std::string command = "rm -rf '" + root + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST_F(GameAppDelegateTest, OpenUrlHandsOnlyWebAddressesOn)
{
    // With launching off, an accepted address is only added to the list of opened ones, which the
    // test clears before and after because it is shared.
    PlatformOpenUrl_SetLaunching(false);
    PlatformClearOpenedUrls();
    char web[] = "http://example.com/iphone/index.php?from_app=tunnel_rex";
    char other[] = "sh -c reboot";
    iPhone_OpenURL(web);
    iPhone_OpenURL(other);
    ASSERT_EQ(PlatformOpenedUrls().size(), 1u);
    EXPECT_EQ(PlatformOpenedUrls()[0], web);
    PlatformClearOpenedUrls();
}

TEST_F(GameAppDelegateTest, FixedSeedReplacesTheTimeSeed)
{
    PlatformSetFixedSeed(true, 1234);
    ASSERT_TRUE(Launch());
    EXPECT_TRUE(Game()->m_bRandomsSeeded);
    // Drawn before anything else can use the generator. It equals the first number after
    // srand(1234) only if the launch seeded with that value and drew nothing afterwards.
    int first = std::rand();
    std::srand(1234);
    EXPECT_EQ(first, std::rand());
    PlatformSetFixedSeed(false, 0);
}

TEST_F(GameAppDelegateTest, AbsentFeaturesSayNo)
{
    // The advertising calls return nothing to check; it is enough that they come back. The four
    // questions below have to answer no.
    RequestAdmobAd();
    RequestAdmobAd(1);
    RequestFreshAdmbobAd();
    SetAdmobAdPosition(1, 2, 1.0f);
    SetAdmobAdVisible(true);
    EXPECT_FALSE(iPhone_IsMediaPickerAvailable());
    EXPECT_FALSE(iPhone_IsMailComposerAvailable());
    EXPECT_FALSE(iPhone_PickLibraryMusicToListen());
    EXPECT_FALSE(iPhone_SendTellAFriendMail());
}

TEST_F(GameAppDelegateTest, ScriptedKeysReachTheGamesKeyDispatch)
{
    struct Case
    {
        PlatformKey key;
        int code;
    };
    // The back key has no key code and shares -1 with no key at all, because it reaches the game
    // as a character.
    const Case table[] = {{kPlatformKeyLeft, 1}, {kPlatformKeyRight, 2},  {kPlatformKeyUp, 3},
                          {kPlatformKeyDown, 4}, {kPlatformKeySelect, 5}, {kPlatformKeyBack, -1},
                          {kPlatformKeyNone, -1}};
    for (const Case& c : table)
        EXPECT_EQ(GameKeyCodeFor(c.key), c.code) << int(c.key);

    ASSERT_TRUE(Launch());
    std::vector<PlatformScriptEvent> events;
    ASSERT_TRUE(PlatformParseInputScript("2 key a down\n3 key a up\n4 key enter down\n5 key enter up\n"
                                         "6 key escape down\n7 key escape up\n8 key s down\n",
                                         &events, nullptr));
    PlatformRunLoop::Main().SetScript(events);
    PlatformRunLoop::Main().RunFor(1.0);
    std::string got;
    // In the joined text K is a key code with 1 for down and 0 for up, and C is a character. So
    // "a" gives K1:1 and K1:0 as the left key, enter gives code 5, and "s" gives code 4, the down
    // key.
    for (const std::string& e : Game()->events)
        got += e + " ";
    // The back key goes down once as the back character; its release is nothing.
    EXPECT_EQ(got, "K1:1 K1:0 K5:1 K5:0 C8 K4:1 ");
}

} // namespace
