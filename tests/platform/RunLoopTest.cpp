#include "platform/RunLoop.h"

#include <gtest/gtest.h>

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
        loop.RunFor(1.0);
        EXPECT_EQ(calls, 2 * c.callsPerSecond) << "interval " << c.interval;
    }
}

TEST_F(RunLoopTest, InvalidatedLinkAndTimerStopFiring)
{
    int linkCalls = 0, timerCalls = 0;
    PlatformDisplayLink link([&] { ++linkCalls; });
    link.addToRunLoop();
    PlatformTimer timer(0.2, [&] { ++timerCalls; });
    loop.RunFor(1.0);
    EXPECT_EQ(linkCalls, 60);
    EXPECT_EQ(timerCalls, 5);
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
    EXPECT_EQ(calls, 30);
}

TEST_F(RunLoopTest, FrameLimitStopsAfterThatManyCallbacks)
{
    int calls = 0;
    PlatformDisplayLink link([&] { ++calls; });
    link.setFrameInterval(2);
    link.addToRunLoop();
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
    std::string log;

private:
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
    loop.InjectLandscapeTouch(1, kTouchBegan, 10, 10);
    loop.InjectLandscapeTouch(2, kTouchBegan, 20, 20);
    loop.InjectLandscapeTouch(2, kTouchEnded, 20, 20);
    loop.InjectLandscapeTouch(1, kTouchCancelled, 10, 10);
    EXPECT_EQ(view.log, "b1@309,10 c1@309,10 ");

    view.log.clear();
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
    view.reset();
    // Must not reach the deleted view.
    loop.InjectLandscapeTouch(1, kTouchEnded, 10, 10);
    EXPECT_TRUE(window.m_Subviews.empty());
}

} // namespace
