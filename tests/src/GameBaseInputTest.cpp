/*
 * Feeds pointer and key events to a started game and reads what arrives from a shared text log
 * that two side-by-side recording elements write to. The pointer tests cover borders, clamping,
 * capture, focus and the quit button's corner; the key tests cover the down table, locks and the
 * repeat that the game step runs. The last part adds a fading root and a posting rule of its own,
 * to pin the step in which a posted message arrives. Log entries have the form "name pointer x,y
 * code" or "name key code down".
 */
#include "GameBase.h"
#include "GameBaseTestGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gamebase_test::RecordingElement;
using gamebase_test::TestGame;

namespace
{

// A started 480x320 game with two screens side by side.
class GameBaseInput : public ::testing::Test
{
protected:
    // The game has to be started first, because pointer events are refused before that. The two
    // elements meet at x = 240 and together cover the screen.
    void SetUp() override
    {
        ASSERT_TRUE(game.StartSoftware(480, 320));
        left = new RecordingElement(&game, &log, "left");
        left->SetPosition(0, 0, 240, 320);
        right = new RecordingElement(&game, &log, "right");
        right->SetPosition(240, 0, 240, 320);
    }
    // The elements leave the game's child list before they are deleted, so the game, destroyed
    // later with the fixture, holds no pointer to them.
    void TearDown() override
    {
        game.RemoveChild(left);
        game.RemoveChild(right);
        delete left;
        delete right;
    }

    // The two quit-button images, both of the given size; the game owns them.
    void InstallQuitButton(int width, int height)
    {
        // Loops over the addresses of the two members, so that the assignment at the end of the
        // body fills the game's own pointers. A slot is filled only once its image has been
        // created.
        for (IDibBitmap** slot : {&game.m_pQuitButtonBitmap, &game.m_pQuitButtonPressedBitmap})
        {
            auto* image = new CWinDibBitmap(&game);
            ASSERT_EQ(1, image->Create(width, height));
            *slot = image;
        }
    }

    TestGame game;
    // The elements keep a pointer to this log. It stays valid for their whole life, as TearDown
    // deletes them before the fixture's members go.
    std::vector<std::string> log;
    RecordingElement* left = nullptr;
    RecordingElement* right = nullptr;
};

TEST_F(GameBaseInput, PointerIsClampedIntoTheScreen)
{
    struct Case
    {
        int x, y, code;
        const char* delivered;
    };
    // The largest coordinates are 479 and 319, so (-5, 400) becomes (0, 319) and (1000, -1000)
    // becomes (479, 0). The element is chosen by the clamped point: x = 480 lies outside both
    // elements but still reaches the right one.
    const Case cases[] = {
        {-5, 400, 1, "left pointer 0,319 1"},     {479, 319, 3, "right pointer 479,319 3"},
        {480, 320, 3, "right pointer 479,319 3"}, {1000, -1000, 2, "right pointer 479,0 2"},
        {10, 10, 1, "left pointer 10,10 1"},
    };
    for (const Case& c : cases)
    {
        log.clear();
        EXPECT_TRUE(game.NotifyPointerEvent(c.x, c.y, c.code));
        ASSERT_EQ(1u, log.size());
        EXPECT_EQ(c.delivered, log[0]);
    }
}

TEST_F(GameBaseInput, PointerDownFollowsPressAndRelease)
{
    // Code 1 is a press, 3 a move and 2 a release. The move must leave the flag set.
    EXPECT_FALSE(game.m_bPointerDown);
    game.NotifyPointerEvent(10, 10, 1);
    EXPECT_TRUE(game.m_bPointerDown);
    game.NotifyPointerEvent(20, 10, 3);
    EXPECT_TRUE(game.m_bPointerDown);
    game.NotifyPointerEvent(20, 10, 2);
    EXPECT_FALSE(game.m_bPointerDown);
}

TEST_F(GameBaseInput, CodeFourIsAcceptedAndReachesNoElement)
{
    // The event counts as handled, yet it neither reaches the log nor sets the pointer-down flag
    // as a press would.
    EXPECT_TRUE(game.NotifyPointerEvent(10, 10, 4));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(game.m_bPointerDown);
}

TEST_F(GameBaseInput, CaptureHolderReceivesPressesAnywhere)
{
    // x = 400 lies over the right element, but the capture sends the press to the left one.
    // Clamping still applies to captured events: -50 arrives as 0.
    game.XSetCapture(left);
    game.NotifyPointerEvent(400, 100, 1);
    game.NotifyPointerEvent(-50, 100, 2);
    const std::vector<std::string> expected = {"left pointer 400,100 1", "left pointer 0,100 2"};
    EXPECT_EQ(expected, log);

    game.XReleaseCapture();
    log.clear();
    game.NotifyPointerEvent(400, 100, 1);
    const std::vector<std::string> walked = {"right pointer 400,100 1"};
    EXPECT_EQ(walked, log);
    // The walk also moves the focus to the element under the point.
    EXPECT_EQ(right, game.GetActiveObjectPtr());
}

TEST_F(GameBaseInput, BordersAreSubtractedBeforeTheClamp)
{
    game.m_nVerticalBorderWidth = 10;
    game.m_nHorizontalBorderHeight = 20;
    // The first point gives 15 - 10 = 5 and 25 - 20 = 5. The second gives -5 and -15, which the
    // clamp then lifts to 0; clamping before subtracting would let negative coordinates through.
    game.NotifyPointerEvent(15, 25, 1);
    game.NotifyPointerEvent(5, 5, 1);
    const std::vector<std::string> expected = {"left pointer 5,5 1", "left pointer 0,0 1"};
    EXPECT_EQ(expected, log);
}

TEST_F(GameBaseInput, SecondKeyDownWithoutUpIsSwallowed)
{
    game.SetFocus(left);
    // The repeated down is answered with true but is not logged. The counter is then set to 7 by
    // hand, to show that the key-up resets it along with the down mark.
    EXPECT_TRUE(game.NotifyKeyEvent(3, 1));
    EXPECT_TRUE(game.NotifyKeyEvent(3, 1));
    game.m_KeyRepeatCounter[3] = 7;
    EXPECT_TRUE(game.NotifyKeyEvent(3, 0));
    const std::vector<std::string> expected = {"left key 3 1", "left key 3 0"};
    EXPECT_EQ(expected, log);
    EXPECT_EQ(0, game.m_KeyRepeatCounter[3]);
    EXPECT_EQ(0, game.m_KeyDown[3]);
}

TEST_F(GameBaseInput, KeyCodesOutsideTheTableAreRefused)
{
    // The table holds codes 0 to 31, so 32 is the first one past it. The last value is the
    // smallest int, written as a subtraction because 2147483648 does not fit in an int.
    const int codes[] = {32, -1, 1000, -2147483647 - 1};
    for (int code : codes)
    {
        EXPECT_FALSE(game.NotifyKeyEvent(code, 1)) << code;
        EXPECT_FALSE(game.IsKeyLocked(code)) << code;
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(GameBaseInput, HeldKeysRepeatEveryDelayTicksInFourKeyMode)
{
    game.SetFocus(left);
    // The expected ticks below rest on this default, so a changed delay stops the test here.
    ASSERT_EQ(10, game.m_nKeyRepeatDelay);
    game.NotifyKeyEvent(2, 1);
    // Key 5 is held as well but lies outside the keys that repeat in this mode. An entry from it
    // would fail the text comparison in the loop.
    game.NotifyKeyEvent(5, 1);
    log.clear();
    std::vector<int> repeatTicks;
    for (int tick = 1; tick <= 35; tick++)
    {
        // One call stands for one tick. The log is emptied after each, so an entry belongs to the
        // tick that has just run; 35 ticks with a delay of 10 give repeats at 10, 20 and 30.
        game.ProcessPressedKeys();
        for (const std::string& entry : log)
        {
            EXPECT_EQ("left key 2 1", entry);
            repeatTicks.push_back(tick);
        }
        log.clear();
    }
    const std::vector<int> expected = {10, 20, 30};
    EXPECT_EQ(expected, repeatTicks);
    // The repeat does not count as a held-key down.
    EXPECT_EQ(1, game.m_KeyDown[2]);
}

TEST_F(GameBaseInput, AllKeysRepeatOutsideFourKeyModeExceptCodeZero)
{
    game.SetFocus(left);
    game.m_bFourKeyRepeat = false;
    game.m_nKeyRepeatDelay = 2;
    game.NotifyKeyEvent(0, 1);
    game.NotifyKeyEvent(5, 1);
    game.NotifyKeyEvent(31, 1);
    // The down mark is set directly, so that key 7 is held and locked at once without an event
    // having passed through.
    game.m_KeyDown[7] = 1;
    game.m_KeyLock[7] = 1; // a locked key never repeats
    log.clear();
    // With a delay of 2 the first call only counts and the second delivers. Keys 5 and 31 repeat
    // in code order, while 0 and the locked 7 stay silent.
    game.ProcessPressedKeys();
    EXPECT_TRUE(log.empty());
    game.ProcessPressedKeys();
    const std::vector<std::string> expected = {"left key 5 1", "left key 31 1"};
    EXPECT_EQ(expected, log);
}

TEST_F(GameBaseInput, TheGameStepRunsTheRepeat)
{
    game.SetFocus(left);
    game.NotifyKeyEvent(1, 1);
    log.clear();
    // Ten cycles equal the default delay, so exactly one repeat is due.
    for (int tick = 0; tick < 10; tick++)
        game.RunGameCycle();
    const std::vector<std::string> expected = {"left key 1 1"};
    EXPECT_EQ(expected, log);
}

TEST_F(GameBaseInput, ClearingKeyStates)
{
    game.NotifyKeyEvent(4, 1);
    game.m_KeyRepeatCounter[4] = 3;
    game.m_KeyLock[5] = 1;
    EXPECT_TRUE(game.IsKeyLocked(5));
    // Clears the down marks and the repeat counters but leaves locks alone: key 5 stays locked
    // until UnLockKeys. ClearKeyStates further down removes a lock as well.
    game.ClearKeyPressedStates();
    EXPECT_EQ(0, game.m_KeyDown[4]);
    EXPECT_EQ(0, game.m_KeyRepeatCounter[4]);
    EXPECT_TRUE(game.IsKeyLocked(5));
    game.UnLockKeys();
    EXPECT_FALSE(game.IsKeyLocked(5));
    game.m_KeyLock[6] = 1;
    game.ClearKeyStates();
    EXPECT_FALSE(game.IsKeyLocked(6));
    EXPECT_FALSE(game.LastKeyCodeIsSmartphoneYes());
    EXPECT_FALSE(game.LastKeyCodeIsSmartphoneNo());
    EXPECT_EQ(-1, game.MapKeyToGameCode(5));
}

TEST_F(GameBaseInput, QuitButtonZone)
{
    // 40x30 images: the zone is 440 <= x < 480 and 0 < y <= 30.
    InstallQuitButton(40, 30);

    // Cleared by hand, so that the press can be seen to set it again. The release at (470, 30) is
    // still in the zone and finishes the game with exit code 2.
    game.m_bBordersDirty = false;
    EXPECT_TRUE(game.NotifyPointerEvent(450, 10, 1));
    EXPECT_TRUE(game.m_bQuitButtonPressed);
    EXPECT_TRUE(game.m_bBordersDirty);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(game.NotifyPointerEvent(470, 30, 2));
    EXPECT_TRUE(game.IsFinished());
    EXPECT_EQ(2, game.GetExitCode());
    EXPECT_TRUE(log.empty());
}

TEST_F(GameBaseInput, QuitButtonPressReleasedOutsideIsSwallowed)
{
    InstallQuitButton(40, 30);

    struct Case
    {
        int x, y;
        bool inZone;
    };
    // The zone starts at 480 - 40 = 440. The point (480, 10) shows that the zone is tested on the
    // unclamped position: clamped to 479 it would be inside, yet the press goes to the screen
    // element instead.
    const Case edges[] = {
        {440, 1, true},   {479, 30, true},  {439, 10, false},
        {480, 10, false}, {450, 31, false}, {450, 0, false},
    };
    for (const Case& c : edges)
    {
        log.clear();
        // A press in the zone sets the button flag and is kept from the elements, so the log stays
        // empty. A press elsewhere does the reverse, which lets one flag serve both expectations.
        game.NotifyPointerEvent(c.x, c.y, 1);
        EXPECT_EQ(c.inZone, game.m_bQuitButtonPressed) << c.x << "," << c.y;
        EXPECT_EQ(c.inZone, log.empty()) << c.x << "," << c.y;
        // Released outside the zone: swallowed, and the button lets go.
        log.clear();
        // What follows a press is decided by where the press began. After a press in the zone the
        // move and the release at (100, 100) are swallowed too; after any other press they are
        // delivered.
        game.NotifyPointerEvent(100, 100, 3);
        EXPECT_EQ(c.inZone, log.empty());
        game.NotifyPointerEvent(100, 100, 2);
        EXPECT_EQ(c.inZone, log.empty());
        EXPECT_FALSE(game.m_bQuitButtonPressed);
    }
    // Three of the presses began in the zone, but as they were let go outside it, none of them
    // quit the game.
    EXPECT_FALSE(game.IsFinished());
}

TEST_F(GameBaseInput, QuitButtonIsDrawnInTheTopRightCorner)
{
    std::vector<std::string> drawn;
    game.m_pQuitButtonBitmap = new gamebase_test::RecordingBitmap(&game, &drawn);
    game.m_pQuitButtonPressedBitmap = new gamebase_test::RecordingBitmap(&game, &drawn);
    game.m_pQuitButtonBitmap->Create(40, 30);
    // Drops the entry that Create may have logged, so that only the draws are compared.
    drawn.clear();
    game.DrawQuitButton();
    game.m_bQuitButtonPressed = true;
    game.DrawQuitButton(); // the pressed image has no size yet
    const std::vector<std::string> expected = {"Draw at 440,0", "Draw at 480,0"};
    // The x position is the screen width less the width of the image being drawn: 480 - 40 = 440
    // for the normal image and 480 - 0 = 480 for the one without a size.
    EXPECT_EQ(expected, drawn);
}

TEST(GameBaseInputBeforeStart, PointerIsRefusedUntilTheGameHasStarted)
{
    TestGame game;
    std::vector<std::string> log;
    auto* element = new RecordingElement(&game, &log, "element");
    element->SetPosition(0, 0, 480, 320);
    // The element covers the whole screen, so the refusal comes from the game not having started
    // and not from a missed hit.
    EXPECT_FALSE(game.NotifyPointerEvent(10, 10, 1));
    EXPECT_TRUE(log.empty());
    game.RemoveChild(element);
    delete element;
}

// A screen root that fades out before delivering a posted message, as the
// game's roots do: +32 a step, delivered by the step that finds it at 255.
class FadingRoot : public CXElement
{
public:
    explicit FadingRoot(CXElement* parent) : CXElement(parent, nullptr) {}
    void StartEffectOut()
    {
        m_bFading = true;
        m_nProgress = 0;
    }
    bool IsFading() const { return m_bFading; }
    // Progress runs 32, 64 and so on to 224 in seven steps, and the eighth is capped at 255. The
    // ninth finds 255 and delivers. The fading flag is cleared before the message goes out, so a
    // handler that posts again finds the root at rest.
    void RunProcess() override
    {
        if (!m_bFading)
            return;
        if (m_nProgress >= 255)
        {
            m_bFading = false;
            SendSavedMessage();
            return;
        }
        m_nProgress = m_nProgress + 32 > 255 ? 255 : m_nProgress + 32;
    }

private:
    bool m_bFading = false;
    int m_nProgress = 0;
};

// The game's posting rule: a posted message waits in the topmost root until
// its fade-out ends; a message posted to a fading root is dropped.
class PostingGame : public TestGame
{
public:
    // Walks the children from the last, topmost one down and lets the first fading root found
    // decide. At rest it stores the message and starts its fade; already fading, it drops the
    // message. Both ways the caller gets 1, so the answer does not tell a drop from a success.
    int SendMessage(CXElement* target, int code, intptr_t wparam, intptr_t lparam, bool post) override
    {
        if (post)
        {
            for (int i = GetChildrenCount() - 1; i >= 0; i--)
            {
                auto* root = dynamic_cast<FadingRoot*>(GetChildPtrAt(i));
                if (!root)
                    continue;
                if (!root->IsFading())
                {
                    root->SetupSavedMessage(target, code, wparam, lparam, false);
                    root->StartEffectOut();
                }
                return 1;
            }
        }
        // Direct messages take this path, and so do posted ones when the game has no fading root.
        return CGameBase::SendMessage(target, code, wparam, lparam, post);
    }
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override
    {
        // Noting the process step count with the message is what lets the test below tell when it
        // arrived.
        received.push_back({processSteps, code, static_cast<int>(wparam)});
        return CGameBase::OnMessage(sender, code, wparam, lparam);
    }

    struct Received
    {
        int step;
        int code;
        int wparam;
    };
    std::vector<Received> received;
};

TEST(GameBasePostedMessage, ArrivesInTheNinthStepAndASecondPostIsDropped)
{
    PostingGame game;
    ASSERT_TRUE(game.StartSoftware());
    auto* root = new FadingRoot(&game);
    // Posted to the game object itself from rest.
    game.SendMessage(&game, 1003, 7, 0, true);
    game.RunGameCycle();
    // One cycle has passed, so the root is fading and this second message is dropped. The 20
    // further cycles leave ample room for a late arrival, yet only code 1003 is received, in step
    // 9.
    game.SendMessage(&game, 1004, 8, 0, true);
    for (int i = 0; i < 20; i++)
        game.RunGameCycle();
    ASSERT_EQ(1u, game.received.size());
    EXPECT_EQ(9, game.received[0].step);
    EXPECT_EQ(1003, game.received[0].code);
    EXPECT_EQ(7, game.received[0].wparam);
    // The game object answers 0 to what climbs to it.
    EXPECT_EQ(0, game.CGameBase::OnMessage(nullptr, 1, 0, 0));
    game.RemoveChild(root);
    delete root;
}

} // namespace
