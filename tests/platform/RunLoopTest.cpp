/*
 * Drives the main run loop without a visible display and checks frame timing, input scripts, touch
 * and key delivery, and the order of the application's lifecycle calls. Input comes in by direct
 * injection, as parsed script lines or as SDL events pushed into the queue; the loop hands it on
 * to a view or an application double, which write what they receive into text logs. The loop is
 * one object shared by the process, so it is reset first, and the clock, frame limit and script
 * are set after that and before Run.
 */
#include "platform/RunLoop.h"

#include "platform/Device.h"
#include "platform/Picture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace
{

class RunLoopTest : public ::testing::Test
{
protected:
    void SetUp() override { PlatformRunLoop::Main().Reset(); }
    void TearDown() override { PlatformRunLoop::Main().Reset(); }
    PlatformRunLoop& loop = PlatformRunLoop::Main();
};

TEST_F(RunLoopTest, DisplayLinkFiresEveryIntervalRefreshesOfASixtyHertzDisplay)
{
    struct Case
    {
        int interval;
        int callsPerSecond;
    };
    // Calls per second are 60 divided by the interval, so 3 gives 20. An interval of 0 behaves
    // like 1.
    const Case cases[] = {{1, 60}, {2, 30}, {3, 20}, {0, 60}};
    for (const Case& c : cases)
    {
        loop.Reset();
        int calls = 0;
        PlatformDisplayLink link([&] { ++calls; });
        link.setFrameInterval(c.interval);
        link.addToRunLoop();
        loop.RunFor(1.0);
        EXPECT_EQ(calls, c.callsPerSecond) << "interval " << c.interval;
        // A second stretch shows that no call is lost or doubled where one RunFor ends and the
        // next begins.
        loop.RunFor(1.0);
        EXPECT_EQ(calls, 2 * c.callsPerSecond) << "interval " << c.interval;
    }
}

TEST_F(RunLoopTest, InvalidatedLinkAndTimerStopFiring)
{
    int linkCalls = 0, timerCalls = 0;
    PlatformDisplayLink link([&] { ++linkCalls; });
    link.addToRunLoop();
    // A timer runs from its construction, while the link above needs addToRunLoop. One second at
    // 0.2 gives 5 calls.
    PlatformTimer timer(0.2, [&] { ++timerCalls; });
    loop.RunFor(1.0);
    EXPECT_EQ(linkCalls, 60);
    EXPECT_EQ(timerCalls, 5);
    // Both objects stay alive to the end of the test, so it is invalidate, not destruction, that
    // stops the calls.
    link.invalidate();
    timer.invalidate();
    loop.RunFor(1.0);
    EXPECT_EQ(linkCalls, 60);
    EXPECT_EQ(timerCalls, 5);
}

TEST_F(RunLoopTest, LinkMayReplaceItselfFromItsOwnCallback)
{
    // A frame that changes the frame rate stops and restarts the timer from
    // inside the display link's own callback.
    std::unique_ptr<PlatformDisplayLink> link;
    int calls = 0;
    // The assignment to link destroys the very link whose callback is running. The loop therefore
    // must not use the old link once the callback returns, nor let the running function go before
    // then.
    std::function<void()> target = [&]
    {
        ++calls;
        link = std::make_unique<PlatformDisplayLink>(target);
        link->setFrameInterval(2);
        link->addToRunLoop();
    };
    link = std::make_unique<PlatformDisplayLink>(target);
    link->setFrameInterval(2);
    link->addToRunLoop();
    loop.RunFor(1.0);
    // Interval 2 gives 30 calls a second, so the constant replacing neither skips a turn nor adds
    // one.
    EXPECT_EQ(calls, 30);
}

TEST_F(RunLoopTest, FrameLimitStopsAfterThatManyCallbacks)
{
    int calls = 0;
    PlatformDisplayLink link([&] { ++calls; });
    link.setFrameInterval(2);
    link.addToRunLoop();
    // Ten seconds at interval 2 would give 300 calls, so stopping at 7 is the limit's doing. It
    // counts callbacks, not display refreshes.
    loop.SetFrameLimit(7);
    loop.RunFor(10.0);
    EXPECT_EQ(calls, 7);
    EXPECT_TRUE(loop.IsStopping());
    EXPECT_EQ(loop.FrameCallbacks(), 7);
}

TEST(InputScriptTest, ParsesEventsInFrameOrder)
{
    std::vector<PlatformScriptEvent> events;
    std::string error;
    // Comments, blank lines and leading spaces are allowed. The line for frame 3 moves to the
    // front, while the two for frame 5 keep their written order, so that a finger goes down before
    // it comes up.
    ASSERT_TRUE(
        PlatformParseInputScript("# a tap\n\n 5 down 10 20\n3 resign\n5 up 11 21\n9 quit\n", &events, &error))
        << error;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].frame, 3);
    EXPECT_EQ(events[0].action, "resign");
    EXPECT_EQ(events[1].action, "down");
    EXPECT_EQ(events[1].x, 10);
    EXPECT_EQ(events[1].y, 20);
    EXPECT_EQ(events[2].action, "up");
    EXPECT_EQ(events[3].action, "quit");
}

TEST(InputScriptTest, RefusesMalformedLines)
{
    // In order: a frame that is no number, a missing coordinate, an unknown action, an argument
    // too many, a negative frame and a third coordinate.
    const char* const bad[] = {"x down 1 2", "1 down 1", "1 jump", "1 quit 5", "-1 quit", "1 down 1 2 3"};
    for (const char* line : bad)
    {
        std::vector<PlatformScriptEvent> events;
        std::string error;
        EXPECT_FALSE(PlatformParseInputScript(std::string("0 quit\n") + line, &events, &error)) << line;
        EXPECT_EQ(error.rfind("line 2", 0), 0u) << error;
    }
}

// A view that records what the run loop hands it.
class RecordingView : public PlatformView
{
public:
    using PlatformView::PlatformView;
    void touchesBegan(const PlatformTouch* t, int n) override { Record('b', t, n); }
    void touchesMoved(const PlatformTouch* t, int n) override { Record('m', t, n); }
    void touchesEnded(const PlatformTouch* t, int n) override { Record('e', t, n); }
    void touchesCancelled(const PlatformTouch* t, int n) override { Record('c', t, n); }
    void keyEvent(PlatformKey key, bool down) override
    {
        // Keys are logged by their enum number, such as "k2d " for key 2 going down, so
        // renumbering PlatformKey changes the strings that tests expect.
        log += "k" + std::to_string(int(key)) + (down ? "d " : "u ");
    }
    std::string log;

private:
    // Writes one touch as phase, id and position cut to whole numbers, such as "b1@319,0 ". The
    // return type has to stay void because ASSERT_EQ leaves the function with a plain return; a
    // call with another count fails the test and logs nothing.
    void Record(char phase, const PlatformTouch* t, int n)
    {
        ASSERT_EQ(n, 1);
        log += phase;
        log +=
            std::to_string(t->id) + "@" + std::to_string(int(t->x)) + "," + std::to_string(int(t->y)) + " ";
    }
};

TEST_F(RunLoopTest, TouchesGoToTheViewUnderTheFingerInPortraitPoints)
{
    PlatformWindow window(PlatformRect{0, 0, 320, 480});
    RecordingView view(PlatformRect{0, 0, 320, 480});
    window.addSubview(&view);
    window.makeKeyAndVisible();
    // Picture point (0, 0), top left of the landscape picture, is the
    // portrait screen's top right corner in orientation 1.
    loop.InjectLandscapeTouch(1, kTouchBegan, 0, 0);
    // With a portrait width of 320, (479, 319) turns into (319 - 319, 479) = (0, 479).
    loop.InjectLandscapeTouch(1, kTouchMoved, 479, 319);
    loop.InjectLandscapeTouch(1, kTouchEnded, 479, 319);
    // After the end the finger holds nothing: its moves are not delivered.
    loop.InjectLandscapeTouch(1, kTouchMoved, 5, 5);
    EXPECT_EQ(view.log, "b1@319,0 m1@0,479 e1@0,479 ");
}

TEST_F(RunLoopTest, OneTouchViewGetsOnlyTheFirstFingerMultiTouchViewGetsAll)
{
    PlatformWindow window(PlatformRect{0, 0, 320, 480});
    RecordingView view(PlatformRect{0, 0, 320, 480});
    window.addSubview(&view);
    window.makeKeyAndVisible();
    // Landscape (10, 10) is portrait (319 - 10, 10) = (309, 10), and (20, 20) is (299, 20).
    loop.InjectLandscapeTouch(1, kTouchBegan, 10, 10);
    loop.InjectLandscapeTouch(2, kTouchBegan, 20, 20);
    loop.InjectLandscapeTouch(2, kTouchEnded, 20, 20);
    loop.InjectLandscapeTouch(1, kTouchCancelled, 10, 10);
    // The second finger leaves no trace at all: as its start was not delivered, its end must not
    // be either.
    EXPECT_EQ(view.log, "b1@309,10 c1@309,10 ");

    view.log.clear();
    // Both fingers have been lifted or cancelled by now, so the setting changes between touches
    // and not during one.
    view.m_bMultipleTouchEnabled = true;
    loop.InjectLandscapeTouch(1, kTouchBegan, 10, 10);
    loop.InjectLandscapeTouch(2, kTouchBegan, 20, 20);
    loop.InjectLandscapeTouch(2, kTouchEnded, 20, 20);
    loop.InjectLandscapeTouch(1, kTouchEnded, 10, 10);
    EXPECT_EQ(view.log, "b1@309,10 b2@299,20 e2@299,20 e1@309,10 ");
}

TEST_F(RunLoopTest, ViewGoingAwayDropsItsFingers)
{
    PlatformWindow window(PlatformRect{0, 0, 320, 480});
    auto view = std::make_unique<RecordingView>(PlatformRect{0, 0, 320, 480});
    window.addSubview(view.get());
    window.makeKeyAndVisible();
    loop.InjectLandscapeTouch(1, kTouchBegan, 10, 10);
    // Finger 1 is still down and the window still lists the view. Destroying the view has to undo
    // both, since the window was given a plain pointer.
    view.reset();
    // Must not reach the deleted view.
    loop.InjectLandscapeTouch(1, kTouchEnded, 10, 10);
    EXPECT_TRUE(window.m_Subviews.empty());
}

// An application double that records the lifecycle calls it gets, and runs
// one frame action per frame callback of its display link.
class RecordingApp : public IPlatformApplicationDelegate
{
public:
    // Creates the link at launch, so frames are counted within the run. onFrame receives the count
    // before it is raised, which makes the first frame 0; tests that need no action leave onFrame
    // empty.
    bool didFinishLaunching() override
    {
        link = std::make_unique<PlatformDisplayLink>(
            [this]
            {
                if (onFrame)
                    onFrame(frames);
                ++frames;
            });
        link->addToRunLoop();
        return true;
    }
    void willResignActive() override { log += "resign "; }
    void didBecomeActive() override { log += "active "; }
    void didEnterBackground() override { log += "background "; }
    void willEnterForeground() override { log += "foreground "; }
    void willTerminate() override
    {
        log += "terminate ";
        // The callback captures this, while the loop outlives the double, so the link goes when
        // the run that used it ends.
        link.reset();
    }

    std::string log;
    int frames = 0;
    std::function<void(int)> onFrame;
    std::unique_ptr<PlatformDisplayLink> link;
};

// Runs of the loop that read real SDL events (pushed by the test) on the
// offscreen video driver: no display is needed.
class RunLoopSdlTest : public RunLoopTest
{
protected:
    void SetUp() override
    {
        RunLoopTest::SetUp();
        // SDL reads these hints as its subsystems start, so they must be set before
        // SDL_InitSubSystem. The second keeps SDL from installing its own SIGINT and SIGTERM
        // handlers, which would get mixed up with those the quit test checks.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Empties the queue of anything left from start-up, so that a run sees only the events its
        // test pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        loop.SetVirtualClock(true);
        loop.SetFrameLimit(200); // a run that never quits still ends
    }
    void TearDown() override
    {
        // The window has to go while the video subsystem is still up. Orientation 1 is put back
        // afterwards because the touch tests rely on it without setting it.
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        PlatformSetPictureOrientation(1);
        PlatformResetDevice();
        RunLoopTest::TearDown();
    }

    // Destroys the previous window first, so a test that loops over cases holds one at a time and
    // TearDown frees the last. On failure it returns 0, which is no valid window id. EXPECT_NE is
    // used because the ASSERT macros can't be used in a function that returns a value.
    Uint32 OpenWindow(int width, int height)
    {
        if (window)
            SDL_DestroyWindow(window);
        window = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_HIDDEN);
        EXPECT_NE(window, nullptr) << SDL_GetError();
        return window ? SDL_GetWindowID(window) : 0;
    }
    // The event is zeroed first, so it carries window id 0 and has to be handled without matching
    // a real window.
    static void PushWindowEvent(Uint8 event)
    {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        SDL_PushEvent(&e);
    }
    static void PushMouseButton(Uint32 type, Uint32 windowId, int x, int y)
    {
        SDL_Event e = {};
        e.type = type;
        e.button.windowID = windowId;
        // 0 stands for an ordinary mouse; SDL marks clicks it makes up from touches with a special
        // id of its own.
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // SDL gives finger positions as fractions of the window, not pixels: 0.5 is the middle, and
    // values below 0 or above 1 lie outside.
    static void PushFinger(Uint32 type, Uint32 windowId, float x, float y)
    {
        SDL_Event e = {};
        e.type = type;
        e.tfinger.windowID = windowId;
        e.tfinger.fingerId = 3;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    }

    SDL_Window* window = nullptr;
};

TEST_F(RunLoopSdlTest, EveryQuitResignsAndGoesToTheBackgroundBeforeItTerminates)
{
    // How the player quits, and in what state the application is then.
    enum Trigger
    {
        kWindowClosed,
        kTerm,
        kInterrupt,
        kScriptQuit
    };
    struct Case
    {
        const char* name;
        Trigger trigger;
        const char* before; // script lines run before the quit
        const char* log;
    };
    // A quit adds just the steps still missing: background and terminate when already resigned,
    // terminate alone when in the background. After a return to the active state the full sequence
    // is due again.
    const Case cases[] = {
        {"window closed", kWindowClosed, "", "resign background terminate "},
        {"SIGTERM", kTerm, "", "resign background terminate "},
        {"SIGINT", kInterrupt, "", "resign background terminate "},
        {"script quit", kScriptQuit, "", "resign background terminate "},
        {"quit while resigned", kScriptQuit, "1 resign\n", "resign background terminate "},
        {"quit in the background", kTerm, "1 resign\n2 background\n", "resign background terminate "},
        {"quit after a return", kWindowClosed, "1 resign\n2 background\n3 foreground\n4 active\n",
         "resign background foreground active resign background terminate "},
    };
    // Passing a null new action only reads the current handler, for the comparison after all the
    // runs.
    struct sigaction before = {};
    sigaction(SIGTERM, nullptr, &before);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        loop.Reset();
        loop.SetVirtualClock(true);
        loop.SetFrameLimit(200);
        // The script lines of the table end at frame 4 at the latest, so a quit at frame 6 finds
        // the application in the state they left.
        std::string script = c.before;
        if (c.trigger == kScriptQuit)
            script += "6 quit\n";
        std::vector<PlatformScriptEvent> events;
        ASSERT_TRUE(PlatformParseInputScript(script, &events, nullptr));
        loop.SetScript(events);
        RecordingApp app;
        app.onFrame = [&](int frame)
        {
            // The other triggers act on the same frame as the scripted quit. raise delivers its
            // signal before it returns, so the loop's own handlers must be in place by now, or the
            // signal would end the test process.
            if (frame != 6)
                return;
            if (c.trigger == kWindowClosed)
            {
                SDL_Event e = {};
                e.type = SDL_QUIT;
                SDL_PushEvent(&e);
            }
            else if (c.trigger == kTerm)
                std::raise(SIGTERM);
            else if (c.trigger == kInterrupt)
                std::raise(SIGINT);
        };
        EXPECT_EQ(loop.Run(&app), 0);
        EXPECT_EQ(app.log, c.log);
        // Frame 6 is the seventh callback, so 8 leaves room for one more before the loop stops.
        EXPECT_LE(app.frames, 8); // the quit came at once, not at the frame limit
    }
    // The handlers are the run's only: afterwards the old ones are back.
    struct sigaction now = {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before.sa_handler);
}

TEST_F(RunLoopSdlTest, LifecycleKeepsThePhonesOrderWhateverOrderTheWindowReports)
{
    struct Case
    {
        const char* name;
        std::vector<Uint8> events;
        const char* log;
    };
    // Whichever event comes first, resign must come before background and foreground before
    // active. Minimising alone is enough for both resign and background, as the rows without a
    // focus loss show, and a state already reached is not reported twice.
    const Case cases[] = {
        {"focus lost, then minimised",
         {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED},
         "resign background "},
        {"minimised, then focus lost",
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_LOST},
         "resign background "},
        {"restored, then focus gained",
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED},
         "resign background foreground active "},
        {"focus gained, then restored",
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_RESTORED},
         "resign background foreground active "},
        {"focus only", {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}, "resign active "},
        {"repeated focus loss", {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_LOST}, "resign "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        loop.Reset();
        loop.SetVirtualClock(true);
        // No quit is pushed here, so the limit ends the run. That leads straight to terminate,
        // without the resign and background that a quit would add: the "focus only" row ends in
        // "active terminate".
        loop.SetFrameLimit(3);
        for (Uint8 event : c.events)
            PushWindowEvent(event);
        RecordingApp app;
        EXPECT_EQ(loop.Run(&app), 0);
        EXPECT_EQ(app.log, std::string(c.log) + "terminate ");
    }
}

TEST_F(RunLoopSdlTest, ReleaseOutsideThePictureEndsAtTheNearestPicturePoint)
{
    // Picture points; the view gets them turned to the portrait screen.
    struct Case
    {
        int orientation;
        int windowWidth, windowHeight; // the picture is 480x320 (320x480 in portrait)
        int releaseX, releaseY;        // window position
        int x, y;                      // picture point
    };
    // Each coordinate is limited on its own. In a 960x960 window a release at (300, 950) gives x =
    // 300 / 2 = 150, while y = (950 - 160) / 2 = 395 lies past the last row and becomes 319.
    const Case cases[] = {
        // The picture fills the window: beyond each edge and corner.
        {1, 480, 320, -50, 100, 0, 100},
        {1, 480, 320, 600, 400, 479, 319},
        {1, 480, 320, 200, -10, 200, 0},
        {2, 480, 320, 100, 900, 100, 319},
        {2, 480, 320, -3, -3, 0, 0},
        // Letterbox bars left and right (scale 1, picture at x 240..719).
        {1, 960, 320, 100, 100, 0, 100},
        {1, 960, 320, 900, 50, 479, 50},
        // Bars above and below, doubled (scale 2, picture at y 160..799).
        {2, 960, 960, 300, 40, 150, 0},
        {2, 960, 960, 300, 950, 150, 319},
        // Portrait picture in a landscape window (bars left and right).
        {0, 640, 480, 20, 200, 0, 200},
        {0, 640, 480, 700, 500, 319, 479},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "o" << c.orientation << " " << c.windowWidth << "x"
                                        << c.windowHeight << " at " << c.releaseX << "," << c.releaseY);
        loop.Reset();
        loop.SetVirtualClock(true);
        loop.SetFrameLimit(2);
        PlatformSetPictureOrientation(c.orientation);
        // This window and its view receive the touches. The SDL window opened below supplies the
        // id the events carry and the size that decides the letterbox.
        PlatformWindow platformWindow(PlatformRect{0, 0, 320, 480});
        RecordingView view(PlatformRect{0, 0, 320, 480});
        platformWindow.addSubview(&view);
        platformWindow.makeKeyAndVisible();
        Uint32 id = OpenWindow(c.windowWidth, c.windowHeight);
        // Pressed at the window's centre, which is always in the picture.
        PushMouseButton(SDL_MOUSEBUTTONDOWN, id, c.windowWidth / 2, c.windowHeight / 2);
        PushMouseButton(SDL_MOUSEBUTTONUP, id, c.releaseX, c.releaseY);
        PushFinger(SDL_FINGERDOWN, id, 0.5f, 0.5f);
        // The same release point as a fraction of the window: -50 in a width of 480 is about
        // -0.104. Mouse and finger must therefore end at the same place.
        PushFinger(SDL_FINGERUP, id, float(c.releaseX) / float(c.windowWidth),
                   float(c.releaseY) / float(c.windowHeight));
        RecordingApp app;
        loop.Run(&app);
        // The expected point is turned by the function that the picture tests check on its own, so
        // a mismatch here points at the limiting or the letterbox.
        int px = 0, py = 0;
        PlatformPictureToPortrait(c.orientation, c.x, c.y, &px, &py);
        const std::string end = std::to_string(px) + "," + std::to_string(py) + " ";
        // The mouse is touch 1, the finger touch 0x100 + 3.
        const std::string log = view.log;
        // Searched for and not compared whole, because the log also holds the presses at the
        // centre.
        EXPECT_NE(log.find("e1@" + end), std::string::npos) << log;
        EXPECT_NE(log.find("e" + std::to_string(0x103) + "@" + end), std::string::npos) << log;
        view.removeFromSuperview();
    }
}

TEST(KeyBindingTest, DesktopKeysMapOntoTheGamesKeys)
{
    struct Case
    {
        const char* name;
        SDL_Scancode scancode;
        PlatformKey key;
    };
    const Case cases[] = {
        {"left", SDL_SCANCODE_LEFT, kPlatformKeyLeft},
        {"a", SDL_SCANCODE_A, kPlatformKeyLeft},
        {"right", SDL_SCANCODE_RIGHT, kPlatformKeyRight},
        {"d", SDL_SCANCODE_D, kPlatformKeyRight},
        {"up", SDL_SCANCODE_UP, kPlatformKeyUp},
        {"w", SDL_SCANCODE_W, kPlatformKeyUp},
        {"down", SDL_SCANCODE_DOWN, kPlatformKeyDown},
        {"s", SDL_SCANCODE_S, kPlatformKeyDown},
        {"enter", SDL_SCANCODE_RETURN, kPlatformKeySelect},
        {"keypad-enter", SDL_SCANCODE_KP_ENTER, kPlatformKeySelect},
        {"space", SDL_SCANCODE_SPACE, kPlatformKeySelect},
        {"escape", SDL_SCANCODE_ESCAPE, kPlatformKeyBack},
        {"backspace", SDL_SCANCODE_BACKSPACE, kPlatformKeyBack},
        // Keys the game does not answer to.
        {"q", SDL_SCANCODE_Q, kPlatformKeyNone},
        {"tab", SDL_SCANCODE_TAB, kPlatformKeyNone},
        {"", SDL_SCANCODE_UNKNOWN, kPlatformKeyNone},
    };
    // Both ways in are checked for each row, the name used in scripts and the scancode from the
    // keyboard, so that they can't drift apart.
    for (const Case& c : cases)
    {
        EXPECT_EQ(PlatformKeyNamed(c.name), c.key) << c.name;
        EXPECT_EQ(PlatformKeyForScancode(c.scancode), c.key) << c.name;
    }
    // Two keys for each of four directions, three for select and two for back make 8 + 3 + 2 = 13.
    // A binding added without a row above changes the count and fails here.
    int count = 0;
    PlatformKeyBindings(&count);
    EXPECT_EQ(count, 13); // every key of the table above that the game answers to
}

TEST(InputScriptTest, ReadsKeyLines)
{
    std::vector<PlatformScriptEvent> events;
    std::string error;
    // Key lines are sorted by frame like the others, so the escape line, written first, comes out
    // last.
    ASSERT_TRUE(PlatformParseInputScript("4 key escape down\n2 key w down\n3 key w up\n", &events, &error))
        << error;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].action, "key");
    EXPECT_EQ(events[0].keyName, "w");
    EXPECT_TRUE(events[0].keyDown);
    EXPECT_FALSE(events[1].keyDown);
    EXPECT_EQ(events[2].keyName, "escape");

    // In order: no direction, a direction other than up or down, a key without a binding, a word
    // too many and no key name.
    const char* const bad[] = {"1 key w", "1 key w pressed", "1 key q down", "1 key w down now", "1 key"};
    for (const char* line : bad)
    {
        EXPECT_FALSE(PlatformParseInputScript(std::string("0 quit\n") + line, &events, &error)) << line;
        EXPECT_EQ(error.rfind("line 2", 0), 0u) << error;
    }
}

TEST_F(RunLoopSdlTest, KeyEventsReachTheKeyWindowsTopView)
{
    PlatformWindow platformWindow(PlatformRect{0, 0, 320, 480});
    RecordingView below(PlatformRect{0, 0, 320, 480});
    RecordingView top(PlatformRect{0, 0, 320, 480});
    platformWindow.addSubview(&below);
    platformWindow.addSubview(&top);
    platformWindow.makeKeyAndVisible();
    auto push = [](Uint32 type, SDL_Scancode scancode, Uint8 repeat)
    {
        SDL_Event e = {};
        e.type = type;
        e.key.keysym.scancode = scancode;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
    };
    push(SDL_KEYDOWN, SDL_SCANCODE_D, 0);
    push(SDL_KEYDOWN, SDL_SCANCODE_D, 1); // the desktop's repeat: the engine makes its own
    push(SDL_KEYUP, SDL_SCANCODE_D, 0);
    push(SDL_KEYDOWN, SDL_SCANCODE_Q, 0); // no game key
    push(SDL_KEYDOWN, SDL_SCANCODE_SPACE, 0);
    push(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, 0);
    std::vector<PlatformScriptEvent> events;
    // The script line is for frame 1, so its key follows the queued SDL events in the log.
    ASSERT_TRUE(PlatformParseInputScript("1 key up down\n", &events, nullptr));
    loop.SetScript(events);
    // Replaces the fixture's limit of 200, since nothing in this test quits the run.
    loop.SetFrameLimit(3);
    RecordingApp app;
    loop.Run(&app);
    // The numbers are the values of the right, select, back and up keys. D appears once down and
    // once up, so its repeat was dropped, and Q left nothing.
    EXPECT_EQ(top.log, "k2d k2u k5d k6d k3d ");
    // The view added last is on top and takes all keys; they are not passed down to the one
    // beneath.
    EXPECT_EQ(below.log, "");
}

} // namespace

TEST(InputScriptTest, ShotLinesWriteTheirFileBeforeTheirFrameAndAFailedOneFailsTheRun)
{
    std::vector<PlatformScriptEvent> events;
    std::string error;
    ASSERT_TRUE(PlatformParseInputScript("3 shot /tmp/b.png\n1 shot a.png\n", &events, &error)) << error;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].action, "shot");
    EXPECT_EQ(events[0].file, "a.png");
    EXPECT_EQ(events[1].file, "/tmp/b.png");
    for (const char* line : {"1 shot", "1 shot a.png b.png"})
    {
        EXPECT_FALSE(PlatformParseInputScript(std::string("0 quit\n") + line, &events, &error)) << line;
        EXPECT_EQ(error.rfind("line 2", 0), 0u) << error;
    }

    struct Case
    {
        bool writes;
        int exitCode;
    };
    // A failed write doesn't cut the run short: both shots are still asked for in either case, and
    // the failure shows in the exit code.
    const Case cases[] = {{true, 0}, {false, 1}};
    for (const Case& c : cases)
    {
        PlatformRunLoop& loop = PlatformRunLoop::Main();
        // This test has no fixture, so it resets the loop itself on both sides of each case. The
        // shot writer set below refers to locals of this loop body.
        loop.Reset();
        loop.SetVirtualClock(true);
        loop.SetFrameLimit(5);
        ASSERT_TRUE(PlatformParseInputScript("1 shot a.png\n3 shot b.png\n", &events, nullptr));
        loop.SetScript(events);
        RecordingApp app;
        std::vector<std::string> shots;
        loop.SetShotWriter(
            [&](const std::string& file)
            {
                // app.frames is the number of callbacks finished so far, so "a.png@1" means that
                // frame 0 has run and frame 1 has not: the shot comes before the frame its line
                // names.
                shots.push_back(file + "@" + std::to_string(app.frames));
                return c.writes;
            });
        EXPECT_EQ(loop.Run(&app), c.exitCode);
        EXPECT_EQ(shots, (std::vector<std::string>{"a.png@1", "b.png@3"}));
        loop.Reset();
    }
}
