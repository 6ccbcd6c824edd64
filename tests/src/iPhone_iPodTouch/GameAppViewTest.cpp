/*
 * Checks the view that runs the game: the size it starts the game with, the pace of its frames,
 * how touches become game coordinates, and the housekeeping done along with a frame. Tests set the
 * screen profile, system version and NextGame() first, since Launch() builds the view and
 * initialises the game from them. After that, time passes either through RunFor, which follows the
 * 60 Hz display, or through direct drawView calls, which count single frames. Results are read
 * from the game's log, its cycle count and its list of touch events.
 */
#include "LogCapture.h"
#include "ShellTestGame.h"

namespace
{

using GameAppViewTest = ShellTest;

// The id stands for the finger. It must not be 0, because 0 marks an empty slot in the multi-touch
// tables.
PlatformTouch Touch(intptr_t id, float x, float y)
{
    PlatformTouch t;
    t.id = id;
    t.x = x;
    t.y = y;
    return t;
}

// The frame buffer keeps the portrait size of 320 by 480 while the game is told 480 by 320: the
// turn to landscape happens in the game's coordinates and not in the view.
TEST_F(GameAppViewTest, LaunchStartsTheGameInLandscapeFromThePortraitFrame)
{
    ASSERT_TRUE(Launch());
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(Game()->Log(), "Init(480,320) ");
    EXPECT_TRUE(g_bGameInitialized);
    EXPECT_TRUE(g_bFrameBuffersCreated);
    EXPECT_EQ(View()->backingWidth, 320);
    EXPECT_EQ(View()->backingHeight, 480);
    EXPECT_TRUE(View()->isAnimating());
    EXPECT_EQ(View()->animationFrameInterval, 2);
    EXPECT_EQ(PlatformMainStatusBar().orientation, 3);
    EXPECT_TRUE(PlatformMainStatusBar().hidden);
    EXPECT_TRUE(g_bMainViewOnly);
    EXPECT_FALSE(PlatformRunLoop::Main().IsStopping());
}

TEST_F(GameAppViewTest, DeviceProfilesGiveTheirFramebufferAndLogicalSize)
{
    struct Case
    {
        const char* profile;
        int orientation;
        const char* init;
        int backingW, backingH;
        bool devicePixels;
        int deviceW, deviceH;
    };
    // The game's size is logical and the long side stays 480 whatever the screen. On the ipad
    // profile the short side follows from the proportions, 768 * 480 / 1024 = 360, while the
    // retina profile keeps 320 and only its frame buffer doubles.
    const Case cases[] = {
        {"iphone", 1, "Init(480,320) ", 320, 480, false, 0, 0},
        {"iphone", 0, "Init(320,480) ", 320, 480, false, 0, 0},
        {"retina", 1, "Init(480,320) ", 640, 960, true, 640, 960},
        {"ipad", 1, "Init(480,360) ", 768, 1024, true, 768, 1024},
    };
    for (const Case& c : cases)
    {
        // The fixture is already up when the test begins, so each row first takes the old shell
        // down; the framework's own teardown then matches the last setup.
        TearDown();
        SetUp();
        ASSERT_TRUE(PlatformSelectScreenProfile(c.profile));
        NextGame().orientation = c.orientation;
        ASSERT_TRUE(Launch());
        EXPECT_EQ(Game()->Log(), c.init) << c.profile;
        EXPECT_EQ(View()->backingWidth, c.backingW) << c.profile;
        EXPECT_EQ(View()->backingHeight, c.backingH) << c.profile;
        EXPECT_EQ(Game()->m_bDevicePixelSize, c.devicePixels) << c.profile;
        // Rows without device pixels carry zeros for the sizes as fillers, which are not compared.
        if (c.devicePixels)
        {
            EXPECT_EQ(Game()->m_nDevicePixelWidth, c.deviceW) << c.profile;
            EXPECT_EQ(Game()->m_nDevicePixelHeight, c.deviceH) << c.profile;
        }
    }
}

TEST_F(GameAppViewTest, UnscaledGameOnA2xScreenGetsTheDoubledSizeAndDoubledTouches)
{
    ASSERT_TRUE(PlatformSelectScreenProfile("retina"));
    // Both settings are needed for the doubled size: the game does not scale its own rendering,
    // and it lists 960 by 640 as a resolution it knows. The second half of the test drops the list
    // entry and falls back to 320 by 480.
    NextGame().scaledRendering = false;
    NextGame().lists960x640 = true;
    ASSERT_TRUE(Launch());
    EXPECT_TRUE(m_bRetinaDisplay);
    EXPECT_EQ(Game()->Log(), "Init(960,640) ");
    EXPECT_EQ(View()->backingWidth, 640);
    EXPECT_EQ(View()->backingHeight, 960);
    EXPECT_FALSE(Game()->m_bDevicePixelSize);
    PlatformTouch t = Touch(1, 100, 200);
    View()->touchesBegan(&t, 1);
    // The touch is doubled and turned: x comes from the touch's y, 200 * 2 = 400, and y is counted
    // back from the far edge, 639 - 100 * 2 = 439.
    EXPECT_EQ(Game()->events, std::vector<std::string>{"P1(400,439)"});

    // Without the resolution in its list the game keeps the plain size.
    TearDown();
    SetUp();
    ASSERT_TRUE(PlatformSelectScreenProfile("retina"));
    NextGame().scaledRendering = false;
    ASSERT_TRUE(Launch());
    EXPECT_FALSE(m_bRetinaDisplay);
    EXPECT_EQ(Game()->Log(), "Init(480,320) ");
    EXPECT_EQ(View()->backingWidth, 320);
}

TEST_F(GameAppViewTest, FrameLimitRunsExactlyThatManyCyclesAndPresentsThenTerminates)
{
    PlatformRunLoop& loop = PlatformRunLoop::Main();
    // Set on the shared loop before it runs. Run launches the delegate itself, so this test does
    // without Launch().
    loop.SetFrameLimit(25);
    GameAppDelegate delegate;
    // The counter of presented frames is not restarted for a new game, so only the difference
    // counts.
    int64_t presentedBefore = PlatformGL_PresentedFrames();
    EXPECT_EQ(loop.Run(&delegate), 0);
    EXPECT_EQ(g_pGameObject, nullptr);
    // The game was deleted at the end of the run, so its cycle count comes from the static copy.
    EXPECT_EQ(CShellTestGame::LastCycles(), 25);
    EXPECT_EQ(PlatformGL_PresentedFrames() - presentedBefore, 25);
    // At 30 frames a second on the 60 Hz display: 50 refreshes.
    EXPECT_EQ(loop.NowMicroseconds(), 50 * 1000000 / 60);
}

TEST_F(GameAppViewTest, FrameIntervalFollowsTheAnimationInterval)
{
    struct Case
    {
        double seconds;
        int interval;
        int callsPerSecond;
    };
    // The interval is turned into whole refreshes between 1 and 3, and 60 divided by that step
    // gives the calls a second. 1/45 s is 1.33 refreshes and 0.04 s is 2.4, and both get a step of
    // 2; 0.2 s would be 12 and gets 3.
    const Case cases[] = {
        {1.0 / 60, 1, 60}, {1.0 / 45, 2, 30}, {1.0 / 30, 2, 30}, {0.2, 3, 20}, {0.04, 2, 30},
    };
    ASSERT_TRUE(Launch());
    for (const Case& c : cases)
    {
        View()->setAnimationInterval(c.seconds);
        EXPECT_EQ(View()->animationFrameInterval, c.interval) << c.seconds;
        // The game and its count carry on from row to row, so each row measures its own second.
        int before = Game()->cycles;
        PlatformRunLoop::Main().RunFor(1.0);
        EXPECT_EQ(Game()->cycles - before, c.callsPerSecond) << c.seconds;
    }
}

TEST_F(GameAppViewTest, OldSystemFallsBackToARepeatingTimer)
{
    // Has to come before the launch, where the view finds out whether it can use the display link.
    PlatformSetSystemVersion("3.0");
    ASSERT_TRUE(Launch());
    EXPECT_FALSE(View()->displayLinkSupported);
    PlatformRunLoop::Main().RunFor(1.0);
    EXPECT_EQ(Game()->cycles, 30);
    // The inactive interval on the timer is five calls a second.
    app->willResignActive();
    // The timer takes the 0.2 seconds as they are, giving 5 calls, whereas the display link's
    // largest step here still gives 20.
    int before = Game()->cycles;
    PlatformRunLoop::Main().RunFor(1.0);
    EXPECT_EQ(Game()->cycles - before, 5);
}

TEST_F(GameAppViewTest, FailedInitNeverCyclesIgnoresTouchesAndEndsWithItsCode)
{
    NextGame().initSucceeds = false;
    NextGame().initError = 7;
    // A failed game start does not fail the launch: the view and the game object exist, and the
    // failure shows in the loop, which is already stopping with the game's code.
    ASSERT_TRUE(Launch());
    EXPECT_FALSE(g_bGameInitialized);
    EXPECT_FALSE(g_bFrameBuffersCreated);
    EXPECT_TRUE(PlatformRunLoop::Main().IsStopping());
    EXPECT_EQ(PlatformRunLoop::Main().ExitCode(), 7);
    PlatformTouch t = Touch(1, 10, 10);
    View()->touchesBegan(&t, 1);
    // The second touch goes through the multi-touch path, so both ways of handling a touch are
    // seen to ignore it while the game is not initialised.
    iPhone_EnableMultiTouch(true);
    View()->touchesBegan(&t, 1);
    View()->drawView();
    EXPECT_EQ(Game()->cycles, 0);
    EXPECT_TRUE(Game()->events.empty());
    // Frames do not retry the start.
    EXPECT_EQ(Game()->Log(), "Init(480,320) ");
}

TEST_F(GameAppViewTest, FailedInitWithoutACodeStillEndsInFailure)
{
    NextGame().initSucceeds = false;
    // An exit code of 0 would tell the caller that all went well, so a failure without a code of
    // its own ends as 1.
    NextGame().initError = 0;
    ASSERT_TRUE(Launch());
    EXPECT_EQ(PlatformRunLoop::Main().ExitCode(), 1);
}

TEST_F(GameAppViewTest, AFailedStartSaysWhatItsCodeMeansOnce)
{
    struct Case
    {
        int code;
        const char* line;
        int exitCode;
    };
    // The exit code is the game's code except for 0, which becomes 1. A code without a text, here
    // 6, is still named by its number and passed on.
    const Case cases[] = {
        {8, "Shell: the game failed to start (error 8: cannot open the resource pack)", 8},
        {2, "Shell: the game failed to start (error 2: the settings could neither be read nor made)", 2},
        {14, "Shell: the game failed to start (error 14: the user-interface layouts did not load)", 14},
        {16, "Shell: the game failed to start (error 16: the quit button did not load)", 16},
        {0, "Shell: the game failed to start (error 0: the game's own start-up failed)", 1},
        {6, "Shell: the game failed to start (error 6: unknown start-up error)", 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        TearDown();
        SetUp();
        NextGame().initSucceeds = false;
        NextGame().initError = c.code;
        // In place before the launch, because the line is written during it. The exact comparison
        // with one line and its newline also fails if the message comes twice.
        ScopedLogCapture log;
        ASSERT_TRUE(Launch());
        EXPECT_EQ(log.All(), std::string(c.line) + "\n");
        EXPECT_EQ(PlatformRunLoop::Main().ExitCode(), c.exitCode);
    }
}

TEST_F(GameAppViewTest, TouchesMapToGameCoordinates)
{
    struct Case
    {
        const char* profile;
        int orientation;
        float tx, ty;
        int x, y;
        // The position in device pixels, before it is scaled to the game's size. On the iphone
        // profile it is the same as the game position.
        int recordX, recordY;
    };
    // Orientation 1 maps a touch to (ty, 319 - tx), so (100, 200) becomes (200, 219); orientation
    // 2 maps to (479 - ty, tx); orientation 0 changes nothing. On the ipad profile the turned
    // pixel position is scaled down afterwards: 1023 * 480 / 1024 = 479.5 gives 479, and 767 * 360
    // / 768 = 359.5 gives 359. Fractions are cut off, so the far corner stays inside the screen.
    const Case cases[] = {
        {"iphone", 1, 0, 0, 0, 319, 0, 319},         {"iphone", 2, 0, 0, 479, 0, 479, 0},
        {"iphone", 0, 17, 42, 17, 42, 17, 42},       {"iphone", 1, 319.9f, 479.9f, 479, 0, 479, 0},
        {"iphone", 1, 100, 200, 200, 219, 200, 219}, {"ipad", 1, 767, 1023, 479, 0, 1023, 0},
        {"ipad", 2, 0, 0, 479, 0, 1023, 0},          {"ipad", 1, 0, 0, 0, 359, 0, 767},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        ASSERT_TRUE(PlatformSelectScreenProfile(c.profile));
        NextGame().orientation = c.orientation;
        ASSERT_TRUE(Launch());
        PlatformTouch t = Touch(1, c.tx, c.ty);
        View()->touchesBegan(&t, 1);
        std::string expected = "P1(" + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
        ASSERT_EQ(Game()->events.size(), 1u) << c.profile << " o" << c.orientation;
        EXPECT_EQ(Game()->events[0], expected) << c.profile << " o" << c.orientation;
        EXPECT_EQ(Game()->m_TouchDevicePos[0][0], c.recordX) << c.profile << " o" << c.orientation;
        EXPECT_EQ(Game()->m_TouchDevicePos[0][1], c.recordY) << c.profile << " o" << c.orientation;
    }
}

TEST_F(GameAppViewTest, SingleTouchPassesEveryPhaseCancelledAsReleased)
{
    ASSERT_TRUE(Launch());
    PlatformTouch t = Touch(1, 100, 200);
    View()->touchesBegan(&t, 1);
    View()->touchesMoved(&t, 1);
    View()->touchesEnded(&t, 1);
    View()->touchesBegan(&t, 1);
    View()->touchesCancelled(&t, 1);
    // The digit after P is the phase: 1 pressed, 3 moved, 2 released. A cancelled touch arrives as
    // 2, so the game does not go on believing that the finger is down.
    const std::vector<std::string> expected = {"P1(200,219)", "P3(200,219)", "P2(200,219)", "P1(200,219)",
                                               "P2(200,219)"};
    EXPECT_EQ(Game()->events, expected);
}

TEST_F(GameAppViewTest, TouchDuringTheScreenTurnIsDroppedAndEmptiesTheSlots)
{
    ASSERT_TRUE(Launch());
    iPhone_EnableMultiTouch(true);
    PlatformTouch a = Touch(11, 10, 10), b = Touch(12, 20, 20);
    View()->touchesBegan(&a, 1);
    // The first finger sits in its slot under its own id, which gives the emptying below something
    // to remove.
    EXPECT_EQ(g_nFirstTouchPtr, 11);
    Game()->m_nRotationSettle = 3; // the screen is turning
    View()->touchesBegan(&b, 1);
    EXPECT_EQ(g_nFirstTouchPtr, 0);
    Game()->m_nRotationSettle = 0;
    // Neither finger holds a slot now, so what they do later is ignored.
    View()->touchesMoved(&a, 1);
    View()->touchesEnded(&b, 1);
    // Only the press made before the turn arrived. The later move and release carry ids that no
    // slot knows.
    EXPECT_EQ(Game()->events, std::vector<std::string>{"P1(10,309)"});
}

// Without multi-touch there are no slots to look a finger up in. The press during the turn is
// lost, but the move and the release after it still reach the game, which therefore has to cope
// with phases that had no press.
TEST_F(GameAppViewTest, SingleTouchAfterTheTurnPassesLaterPhases)
{
    ASSERT_TRUE(Launch());
    PlatformTouch t = Touch(1, 10, 10);
    Game()->m_nRotationSettle = 3;
    View()->touchesBegan(&t, 1);
    Game()->m_nRotationSettle = 0;
    View()->touchesMoved(&t, 1);
    View()->touchesEnded(&t, 1);
    EXPECT_EQ(Game()->events, (std::vector<std::string>{"P3(10,309)", "P2(10,309)"}));
}

TEST_F(GameAppViewTest, MultiTouchSlots)
{
    ASSERT_TRUE(Launch());
    iPhone_EnableMultiTouch(true);
    EXPECT_TRUE(iPhone_IsMultiTouchEnabled());
    auto down = [&](intptr_t id)
    {
        // The id doubles as the y coordinate, so after the turn to landscape the game's x names
        // the finger: finger 3 lands at (3, 319).
        PlatformTouch t = Touch(id, 0, float(id));
        View()->touchesBegan(&t, 1);
    };
    auto up = [&](intptr_t id)
    {
        PlatformTouch t = Touch(id, 0, float(id));
        View()->touchesEnded(&t, 1);
    };
    down(1);
    down(2);
    down(3);
    EXPECT_EQ(g_nFirstTouchPtr, 1);
    EXPECT_EQ(g_nMoreFirstTouches[0], 2);
    EXPECT_EQ(g_nMoreFirstTouches[1], 3);
    // Freeing the first slot does not move the others up. Fingers 2 and 3 stay where they are, and
    // the next new finger, 4, takes the empty first slot.
    up(1);
    EXPECT_EQ(g_nFirstTouchPtr, 0);
    down(4);
    EXPECT_EQ(g_nFirstTouchPtr, 4);
    down(5);
    down(6);
    down(7);
    down(8); // the seventh finger: every slot is taken
    // There are six slots, the first one and five more. Fingers 4, 2, 3, 5, 6 and 7 hold them by
    // now, so finger 8 is turned away instead of replacing one.
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(g_nMoreFirstTouches[i], 8);
    // A move or end of a finger without a slot is ignored.
    PlatformTouch stray = Touch(8, 0, 8);
    View()->touchesMoved(&stray, 1);
    up(8);
    // Finger 2 now at x = 5, which moves the game's y from 319 to 314. It is still found by its id
    // in the slot it took at first.
    PlatformTouch two = Touch(2, 5, 2);
    View()->touchesMoved(&two, 1);
    View()->touchesCancelled(&two, 1);
    EXPECT_EQ(g_nMoreFirstTouches[0], 0);

    // P is the finger in the first slot and M with a number one of the further slots, followed by
    // the phase. Nothing of finger 8 appears, and the cancelled finger 2 ends with phase 2 as a
    // release.
    const std::vector<std::string> expected = {
        "P1(1,319)",   "M1:1(2,319)", "M2:1(3,319)", "P2(1,319)",   "P1(4,319)",
        "M3:1(5,319)", "M4:1(6,319)", "M5:1(7,319)", "M1:3(2,314)", "M1:2(2,314)",
    };
    EXPECT_EQ(Game()->events, expected);
    // Full-screen mode starts the slots afresh.
    iPhone_SetFullScreenWindowMode(1, false);
    // Fingers 4 and 3 were still down and held these two slots until the mode changed.
    EXPECT_EQ(g_nFirstTouchPtr, 0);
    EXPECT_EQ(g_nMoreFirstTouches[1], 0);
}

TEST_F(GameAppViewTest, AccelerometerWatchdogRestartsAfter91FramesWithoutASample)
{
    ASSERT_TRUE(Launch());
    iPhone_StartAccelerometerData();
    PlatformAccelerometer& accelerometer = PlatformSharedAccelerometer();
    // Ninety frames without a sample are still tolerated; the next one sets off the restart.
    for (int i = 0; i < 90; ++i)
        View()->drawView();
    EXPECT_EQ(accelerometer.orientationNotificationBegins, 0);
    View()->drawView();
    // One restart begins and ends the orientation notifications twice. The two counts have to
    // match, and the counter starts again from 0 with the app still as the delegate.
    EXPECT_EQ(accelerometer.orientationNotificationBegins, 2);
    EXPECT_EQ(accelerometer.orientationNotificationEnds, 2);
    EXPECT_EQ(g_AccelerometerDataCounter, 0);
    EXPECT_EQ(accelerometer.delegate, app.get());
    // A sample resets the count.
    for (int i = 0; i < 50; ++i)
        View()->drawView();
    // Comes after 50 silent frames. If it did not reset the count, the 90 frames that follow would
    // pass the limit at 140 and cause a second restart.
    PlatformAccelerometer_Deliver(0.5, -0.25, 0.75);
    for (int i = 0; i < 90; ++i)
        View()->drawView();
    EXPECT_EQ(accelerometer.orientationNotificationBegins, 2);
    double x = 0, y = 0, z = 0;
    iPhone_GetAccelerometerValues(x, y, z);
    // Exact comparison works here because 0.5, -0.25 and 0.75 have exact binary forms.
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, -0.25);
    EXPECT_EQ(z, 0.75);
}

TEST_F(GameAppViewTest, IdleTimerCountdownSwitchesItBackOn)
{
    ASSERT_TRUE(Launch());
    app->IdleTimerDisable();
    EXPECT_TRUE(PlatformIsIdleTimerDisabled());
    // The countdown is in frames and not in seconds: 900 of them are half a minute at 30 frames a
    // second. It is still off after 899, and the 900th frame switches it back on and leaves the
    // count at 0.
    EXPECT_EQ(View()->inactivityTimer, 900);
    for (int i = 0; i < 899; ++i)
        View()->drawView();
    EXPECT_TRUE(PlatformIsIdleTimerDisabled());
    View()->drawView();
    EXPECT_FALSE(PlatformIsIdleTimerDisabled());
    EXPECT_EQ(View()->inactivityTimer, 0);
}

TEST_F(GameAppViewTest, FrameRateIsMeasuredOverEvery120FramesOnlyWhenShown)
{
    ASSERT_TRUE(Launch());
    // More than the 120 frames of one measurement, so a count running while the rate is not shown
    // would have produced a text by now.
    for (int i = 0; i < 200; ++i)
        View()->drawView();
    EXPECT_EQ(g_NumFps, 0);
    EXPECT_EQ(g_FPSstr.GetData(), nullptr);

    Game()->m_bShowFrameRate = true;
    Game()->m_bFixedStep = true; // the engine base shows its own rate then
    for (int i = 0; i < 200; ++i)
        View()->drawView();
    EXPECT_EQ(g_NumFps, 0);

    Game()->m_bFixedStep = false;
    // One frame short of a measurement: the count stands at 119 and there is no text yet. The next
    // frame completes it, writes the text and sets the count back to 0.
    for (int i = 0; i < 119; ++i)
        View()->drawView();
    EXPECT_EQ(g_NumFps, 119);
    EXPECT_EQ(g_FPSstr.GetData(), nullptr);
    View()->drawView();
    EXPECT_EQ(g_NumFps, 0);
    ASSERT_NE(g_FPSstr.GetData(), nullptr);
    std::string text = g_FPSstr.GetData();
    // Guards the subtraction below, which would wrap round on a shorter text. Only the ending is
    // compared, so the measured number is left open.
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 4), " fps");
}

TEST_F(GameAppViewTest, OverlayPausesDrawingUntilTheGameIsOnTopAgain)
{
    ASSERT_TRUE(Launch());
    PlatformView overlay(PlatformRect{0, 0, 320, 480});
    // The window's own addSubview notices the covering view at once, so drawing is paused before
    // the next frame.
    app->window->addSubview(&overlay);
    EXPECT_FALSE(g_bMainViewOnly);
    EXPECT_TRUE(g_bOpenGLPaused);
    View()->drawView();
    EXPECT_EQ(Game()->cycles, 0);
    overlay.removeFromSuperview();
    // Nothing resumes at the moment the overlay goes. The frame step itself finds the game on top
    // again, lifts the pause and draws in the same call, hence one cycle.
    View()->drawView();
    EXPECT_TRUE(g_bMainViewOnly);
    EXPECT_FALSE(g_bOpenGLPaused);
    EXPECT_EQ(Game()->cycles, 1);

    // A view covering the game found by the frame step (not added through
    // the window) pauses too.
    g_bMainViewOnly = true;
    app->window->PlatformView::addSubview(&overlay);
    // The flag still claims that the game is alone, so this frame has to look at the window's
    // views, and it pauses without running a cycle.
    View()->drawView();
    EXPECT_FALSE(g_bMainViewOnly);
    EXPECT_TRUE(g_bOpenGLPaused);
    EXPECT_EQ(Game()->cycles, 1);
    // The overlay is a local and the window outlives it, so it is taken out of the window before
    // the test returns.
    overlay.removeFromSuperview();
}

TEST_F(GameAppViewTest, WantedFrameRateUpdatesOnlyARunningView)
{
    UpdateWantedFps(); // before any view: nothing to do
    EXPECT_EQ(GetWantedFps(), 33.0f);
    ASSERT_TRUE(Launch());
    // Changing the wish alone does nothing; UpdateWantedFps carries it to the view. At 60 a second
    // the step becomes 1 refresh, and the animation has to be running still after the change.
    Game()->m_nWantedFps = 60;
    UpdateWantedFps();
    EXPECT_EQ(View()->animationFrameInterval, 1);
    EXPECT_TRUE(View()->isAnimating());
    PlatformRunLoop::Main().RunFor(1.0);
    EXPECT_EQ(Game()->cycles, 60);
}

// The view outlives its game: after termination its frame buffer id is 0 and its frame is 320 by
// 480, and it can still be asked to draw.
TEST_F(GameAppViewTest, DestroyGameDeletesTheGameAndTheFramebuffers)
{
    ASSERT_TRUE(Launch());
    app->willTerminate();
    EXPECT_EQ(g_pGameObject, nullptr);
    EXPECT_FALSE(g_bFrameBuffersCreated);
    EXPECT_EQ(View()->viewFramebuffer, 0u);
    EXPECT_EQ(View()->m_Frame.width, 320);
    EXPECT_EQ(View()->m_Frame.height, 480);
    // Frames go on without a game and do nothing.
    View()->drawView();
}

} // namespace
