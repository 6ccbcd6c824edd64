/*
 * Feeds made-up pointer and key events to the touch pad, the keys controller and the zoom slider,
 * then checks what they asked of the worm and the window. The game fixture installs a recording
 * worm as the world's movement controller, so steering shows up as an ordered log instead of
 * motion. Screen size, side, resolution and images are set before a controller is built, because
 * its layout depends on them. Pointer events carry 1 for a press, 3 for a move and 2 for a
 * release, while keys carry 1 for down and 0 for up.
 */
#include "InputController.h"

#include "ImageFiles.h"
#include "MovementController.h"
#include "WorldTestGame.h"
#include "XWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace world_test;
using Recorder = CRecordingObjectDrawer;

namespace
{

// What the controllers asked of the worm, in order.
class CRecordingWorm : public IMovementController
{
public:
    enum TKind
    {
        Thrust,
        TurnSpeed,
        TurnTo,
        ClearDirection
    };
    // One record shape serves all four kinds. The value is the thrust or speed passed in, the
    // direction is filled for TurnTo alone, and ClearDirection leaves both at their defaults.
    struct TCall
    {
        TKind kind;
        FIXED_FLOAT_16 value;
        TVector2D_16 direction;
    };

    void SetBurrowAcceleration(FIXED_FLOAT_16 a) override { calls.push_back({Thrust, a, TVector2D_16()}); }
    void SetTurnSpeed(FIXED_FLOAT_16 s) override { calls.push_back({TurnSpeed, s, TVector2D_16()}); }
    void TurnToDirection(const TVector2D_16& d, FIXED_FLOAT_16 s) override
    {
        calls.push_back({TurnTo, s, d});
    }
    // The heading stays where the test put it, whatever turns are recorded, so a controller sees
    // the same heading on later events.
    TVector2D_16 GetDirection() const override { return direction; }
    void Draw(IDibBitmap*) override {}
    void ClearInputDirection() override
    {
        calls.push_back({ClearDirection, FIXED_FLOAT_16(), TVector2D_16()});
    }

    // Searches from the newest call back and returns null if that kind was never asked for. The
    // pointer goes into the vector, so it is good only until calls is cleared or grows.
    const TCall* Last(TKind kind) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }

    std::vector<TCall> calls;
    TVector2D_16 direction = V(1, 0);
};

// The test game with a screen of the chosen size, the worm above, and the
// controller images in a scratch folder.
class CControllerTestGame : public CWorldTestGame
{
public:
    // The scratch folder starts without images, so tests that need them write them first. The worm
    // is a member and already exists when its address is handed to the world.
    CControllerTestGame()
    {
        std::string pattern = std::string(TEST_BUILD_DIR) + "/controllers-XXXXXX";
        // mkdtemp overwrites the six X characters in place, so it needs a writable,
        // zero-terminated copy of the pattern. If it fails the folder is left empty, which the
        // destructor checks before deleting.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        folder = mkdtemp(name.data()) ? std::string(name.data()) + "/" : std::string();
        m_bUseResourcePacks = false;
        world.movementController = &worm;
        SetScreen(480, 320);
    }
    ~CControllerTestGame() override
    {
        // The overload with an error code reports failure without throwing, since an exception
        // leaving a destructor would end the test program.
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    CommonString GetImagesDirectory() override { return CommonString((folder + "i_iphone\\").c_str()); }

    // Replaces the screen bitmap and frees the old one. Call it before building a controller,
    // whose layout is taken from the screen size.
    void SetScreen(int w, int h)
    {
        delete m_pScreenBitmap;
        CWinDibBitmap* bitmap = new CWinDibBitmap(this);
        bitmap->Create(w, h);
        m_pScreenBitmap = bitmap;
    }
    void WriteImage(const char* name, int w, int h)
    {
        imagefiles::RgbaImage image;
        image.width = w;
        image.height = h;
        // Four bytes a pixel, all 200. The tests depend on the image sizes and not on the picture.
        // Casting w first keeps the product in size_t.
        image.pixels.assign(size_t(w) * h * 4, 200);
        imagefiles::WritePng(folder + "i_iphone\\" + name + ".png", image, imagefiles::PngOptions());
    }
    // The sizes feed the expected numbers: a 140 pixel pad is twice the radius of 70 and so draws
    // at scale 1, and the track is 100 high, the slider's full height at scale 1.
    void WriteControllerImages()
    {
        WriteImage("ui\\wasd_pad_1", 140, 140);
        WriteImage("ui\\wasd_pad_2", 60, 60);
        WriteImage("ui\\controls\\scaler", 30, 100);
        WriteImage("ui\\controls\\scaler_drag", 40, 20);
    }

    std::string folder;
    CRecordingWorm worm;
};

// A new fixture is made for each test, so changes to the game, the screen or the worm do not leak
// from one test to the next. Within a test the cases share them.
class PointerControllerTest : public ::testing::Test
{
protected:
    // A press at (dx, dy) pixels from the pad centre.
    bool PressAt(CPointerInputController& pad, double dx, double dy)
    {
        // The casts drop fractions, which costs nothing here because the centres and offsets are
        // whole. The event goes through the single-touch path.
        return pad.NotifyPointerEvent(int(pad.padCentreX.ToDouble() + dx),
                                      int(pad.padCentreY.ToDouble() + dy), 1);
    }

    CControllerTestGame game;
};

// Checked straight after construction, without PostConstruct: the pad's layout needs no images.
// The right-hand pad mirrors the left one, 480 - 80 = 400 and 480 - 60 = 420.
TEST_F(PointerControllerTest, LayoutFollowsScreenSideAndResolution)
{
    struct Case
    {
        int width, height;
        int resolution;
        bool right;
        double centreX, centreY, radius, capture, travel;
    };
    // Screen y grows downwards, so 240 on a 320 high screen is 80 above the bottom edge. The
    // second layout has 0.7 of the first one's sizes: 70 becomes 49, 120 becomes 84 and 40 becomes
    // 28.
    const Case cases[] = {
        {480, 320, 18, false, 80, 240, 70, 120, 40},
        {480, 320, 18, true, 400, 240, 70, 120, 40},
        {480, 360, 22, false, 60, 260, 49, 84, 28},
        {480, 360, 22, true, 420, 260, 49, 84, 28},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.right ? " right" : " left"));
        game.SetScreen(c.width, c.height);
        game.m_nResolutionId = c.resolution;
        game.controlsOnTheRight = c.right;
        CPointerInputController pad(&game);
        EXPECT_EQ(pad.padCentreX, F(c.centreX));
        EXPECT_EQ(pad.padCentreY, F(c.centreY));
        // The radii are compared with a tolerance because a factor like 0.7 has no exact binary
        // fixed-point form.
        EXPECT_NEAR(pad.padRadius.ToDouble(), c.radius, 0.001);
        EXPECT_NEAR(pad.captureRadius.ToDouble(), c.capture, 0.001);
        EXPECT_NEAR(pad.knobTravel.ToDouble(), c.travel, 0.001);
        EXPECT_FALSE(pad.padPressed);
        EXPECT_EQ(pad.capturedTouch, -1);
    }
}

TEST_F(PointerControllerTest, PostConstructLoadsBothImagesAndScalesThePad)
{
    {
        // No image has been written yet, so loading must fail. The block ends this pad before the
        // real one is built.
        CPointerInputController pad(&game);
        EXPECT_FALSE(pad.PostConstruct());
    }
    game.WriteControllerImages();
    CPointerInputController pad(&game);
    ASSERT_TRUE(pad.PostConstruct());
    // 70 / (140 / 2).
    EXPECT_EQ(pad.padImageScale, F(1));
    pad.Draw();
    ASSERT_EQ(game.drawer.calls.size(), 2u);
    EXPECT_EQ(game.drawer.calls[0].source, pad.padImage);
    EXPECT_EQ(game.drawer.calls[0].x, F(80).ToFixed());
    EXPECT_EQ(game.drawer.calls[1].source, pad.knobImage);
    // The knob follows the finger, at most 40 pixels.
    game.drawer.Clear();
    // The finger is 99 above the centre, inside the capture radius of 120 but past the knob travel
    // of 40. The knob therefore stops at y = 240 - 40 = 200 and keeps x = 80.
    PressAt(pad, 0, -100 + 1);
    pad.Draw();
    ASSERT_EQ(game.drawer.calls.size(), 2u);
    EXPECT_EQ(game.drawer.calls[1].x, F(80).ToFixed());
    EXPECT_EQ(game.drawer.calls[1].y, F(200).ToFixed());
}

TEST_F(PointerControllerTest, PressCloserThanTheCaptureRadiusTakesThePad)
{
    struct Case
    {
        double dx, dy;
        bool taken;
    };
    // The limit itself is outside: 119 is taken and 120 is not. It is a circle, not a square,
    // since (-84, -84) lies about 118.8 away and (85, 85) about 120.2.
    const Case cases[] = {
        {119, 0, true}, {120, 0, false}, {0, -119, true}, {-84, -84, true}, {85, 85, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        CPointerInputController pad(&game);
        game.worm.calls.clear();
        EXPECT_EQ(PressAt(pad, c.dx, c.dy), c.taken);
        EXPECT_EQ(pad.padPressed, c.taken);
        // A press that is taken steers at once, without waiting for a move, and a refused one
        // leaves the worm alone.
        EXPECT_EQ(game.worm.calls.empty(), !c.taken);
    }
}

TEST_F(PointerControllerTest, ThrustIsOnFromHalfTheKnobTravel)
{
    struct Case
    {
        double dy;
        double thrust;
    };
    // Half of the 40 pixel travel is 20, and that value already counts as on. Thrust is a switch
    // and not a scale: 60 pixels give the same 1 as 20, and 19 give an explicit 0.
    const Case cases[] = {{-10, 0}, {-19, 0}, {-20, 1}, {-60, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dy);
        CPointerInputController pad(&game);
        game.worm.calls.clear();
        ASSERT_TRUE(PressAt(pad, 0, c.dy));
        const CRecordingWorm::TCall* thrust = game.worm.Last(CRecordingWorm::Thrust);
        ASSERT_NE(thrust, nullptr);
        EXPECT_EQ(thrust->value, F(c.thrust));
        // Even without thrust the worm turns toward the finger.
        EXPECT_NE(game.worm.Last(CRecordingWorm::TurnTo), nullptr);
    }
}

TEST_F(PointerControllerTest, FingerDirectionSteersTheShortWay)
{
    struct Case
    {
        const char* name;
        double dx, dy; // finger from the centre, screen axes
        double wx, wy; // the worm's direction
        bool turns;
        double ux, uy; // the world direction asked for
        double speed;
    };
    // Screen y points down and world y points up, so a finger at dy = -50 asks for (0, 1). A
    // positive speed turns anticlockwise, matching the sign of wx * uy - wy * ux: heading (1, 0)
    // with target (0, -1) gives -1. Straight behind that product is 0 and the turn goes the
    // positive way, while a finger dead ahead asks for no turn.
    const Case cases[] = {
        {"above the centre", 0, -50, 1, 0, true, 0, 1, 1},
        {"below the centre", 0, 50, 1, 0, true, 0, -1, -1},
        {"where the worm heads", 50, 0, 1, 0, false, 0, 0, 0},
        {"straight behind", -50, 0, 1, 0, true, -1, 0, 1},
        {"behind a worm heading up", 0, 50, 0, 1, true, 0, -1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPointerInputController pad(&game);
        game.worm.calls.clear();
        // The heading has to be set before the press, because the press itself picks the way to
        // turn.
        game.worm.direction = V(c.wx, c.wy);
        ASSERT_TRUE(PressAt(pad, c.dx, c.dy));
        const CRecordingWorm::TCall* turn = game.worm.Last(CRecordingWorm::TurnTo);
        ASSERT_EQ(turn != nullptr, c.turns);
        if (!turn)
            continue;
        EXPECT_EQ(turn->direction, V(c.ux, c.uy));
        EXPECT_EQ(turn->value, F(c.speed));
    }
}

// The arguments are x, y, touch slot and state. While a slot holds the pad, events from other
// slots are refused and must not reach the worm.
TEST_F(PointerControllerTest, OnlyTheCapturingTouchMovesThePad)
{
    CPointerInputController pad(&game);
    EXPECT_TRUE(pad.NotifyMultiTouchPointerEvent(80, 200, 2, 1));
    EXPECT_EQ(pad.capturedTouch, 2);
    const size_t calls = game.worm.calls.size();
    // A second finger elsewhere, and on the pad itself.
    EXPECT_FALSE(pad.NotifyMultiTouchPointerEvent(300, 100, 0, 1));
    // This finger is 20 pixels from the centre, so its position alone would qualify. It is turned
    // away because slot 2 holds the pad.
    EXPECT_FALSE(pad.NotifyMultiTouchPointerEvent(80, 260, 3, 3));
    EXPECT_EQ(game.worm.calls.size(), calls);
    EXPECT_TRUE(pad.NotifyMultiTouchPointerEvent(100, 240, 2, 3));
    // Finger (100, 240) minus centre (80, 240).
    EXPECT_EQ(pad.dragVector, V(20, 0));
    EXPECT_TRUE(pad.NotifyMultiTouchPointerEvent(100, 240, 2, 2));
    EXPECT_EQ(pad.capturedTouch, -1);
    EXPECT_FALSE(pad.padPressed);
    // A press through the single-touch path is held by slot 0.
    EXPECT_TRUE(pad.NotifyPointerEvent(80, 200, 1));
    EXPECT_FALSE(pad.NotifyMultiTouchPointerEvent(80, 200, 1, 3));
    EXPECT_TRUE(pad.NotifyMultiTouchPointerEvent(80, 210, 0, 3));
    EXPECT_EQ(pad.capturedTouch, 0);
}

// Both endings must leave the worm without thrust or turn. Otherwise it would keep acting on the
// last order after the finger is gone.
TEST_F(PointerControllerTest, ReleaseAndCancelFocusStopThrustAndTurn)
{
    for (bool cancel : {false, true})
    {
        SCOPED_TRACE(cancel ? "cancel" : "release");
        CPointerInputController pad(&game);
        ASSERT_TRUE(pad.NotifyMultiTouchPointerEvent(80, 200, 1, 1));
        // Drops the orders from the press, so the two calls counted below come from the ending
        // alone.
        game.worm.calls.clear();
        if (cancel)
            pad.CancelFocus();
        else
            EXPECT_TRUE(pad.NotifyMultiTouchPointerEvent(80, 200, 1, 2));
        ASSERT_EQ(game.worm.calls.size(), 2u);
        EXPECT_EQ(game.worm.calls[0].kind, CRecordingWorm::Thrust);
        EXPECT_EQ(game.worm.calls[0].value, F(0));
        // The turn is stopped with a plain speed of 0, not with a TurnTo, and after the thrust.
        EXPECT_EQ(game.worm.calls[1].kind, CRecordingWorm::TurnSpeed);
        EXPECT_EQ(game.worm.calls[1].value, F(0));
        EXPECT_FALSE(pad.padPressed);
        EXPECT_EQ(pad.capturedTouch, -1);
        // Nothing more once released.
        EXPECT_FALSE(pad.NotifyPointerEvent(80, 200, 2));
        EXPECT_FALSE(pad.NotifyPointerEvent(80, 200, 3));
    }
}

TEST_F(PointerControllerTest, SmallScreenReadsTheTouchSlotsDevicePosition)
{
    game.SetScreen(480, 360);
    game.m_nResolutionId = 22;
    CPointerInputController pad(&game);
    // Device (128, 555) is screen (60, 260), the pad centre.
    game.m_TouchDevicePos[4][0] = 128;
    game.m_TouchDevicePos[4][1] = 555;
    // The coordinates passed in are 340 pixels right of the pad and 240 above it, far outside the
    // capture radius of 84. The press is taken only because slot 4's device position is read
    // instead.
    EXPECT_TRUE(pad.NotifyMultiTouchPointerEvent(400, 20, 4, 1));
    EXPECT_EQ(pad.dragVector, V(0, 0));
}

TEST_F(PointerControllerTest, SmallScreenDirectEventUsesTheGivenPoint)
{
    game.SetScreen(480, 360);
    game.m_nResolutionId = 22;
    // Puts the slots far from the pad, so reading one of them by mistake would make the press
    // miss.
    for (auto& slot : game.m_TouchDevicePos)
        slot[0] = slot[1] = 2000;
    CPointerInputController pad(&game);
    // No touch holds the pad: the point given is the one to take.
    EXPECT_TRUE(pad.NotifyPointerEvent(60, 250, 1));
    // The drag vector stays in screen axes: 250 - 260 = -10 means above the centre.
    EXPECT_EQ(pad.dragVector, V(0, -10));
}

// Pad events are still consumed when the world has no movement controller. The recording worm
// still exists but is detached, so its log must stay empty.
TEST_F(PointerControllerTest, NothingIsSteeredWithoutAWorm)
{
    game.world.movementController = nullptr;
    CPointerInputController pad(&game);
    EXPECT_TRUE(PressAt(pad, 0, -30));
    EXPECT_TRUE(pad.NotifyPointerEvent(80, 240, 2));
    pad.CancelFocus();
    EXPECT_TRUE(game.worm.calls.empty());
    EXPECT_FALSE(pad.NotifyKeyEvent(GAME_KEY_THRUST, 1));
}

TEST(InputControllerTest, CreateControllerMakesThePad)
{
    CControllerTestGame game;
    // The caller owns the controller and deletes it while the game it was built with is still
    // alive.
    IInputController* controller = IInputController::CreateController(&game);
    EXPECT_NE(dynamic_cast<CPointerInputController*>(controller), nullptr);
    delete controller;
}

// Equal values let one key code serve both enums. The casts are there because the two sides are
// different types.
TEST(KeysControllerTest, ShellDirectionKeysAreTheSteeringKeys)
{
    // Left and right arrows (A, D) turn, the up arrow (W) thrusts.
    EXPECT_EQ(int(WKEY_LEFT), int(GAME_KEY_TURN_LEFT));
    EXPECT_EQ(int(WKEY_RIGHT), int(GAME_KEY_TURN_RIGHT));
    EXPECT_EQ(int(WKEY_UP), int(GAME_KEY_THRUST));
}

TEST(KeysControllerTest, KeysTable)
{
    using K = CRecordingWorm::TKind;
    struct Step
    {
        int key, state;
        bool used;
        std::vector<K> kinds;
        double value; // of the last call
    };
    // The steps run in order on one controller, so each depends on the keys held before it. A turn
    // key first clears the direction and then sets the speed, left as 1 and right as -1. Left
    // pressed while right is held is used but changes nothing, and releasing right then sends 0,
    // not a left turn. Ability, upgrade and zoom keys are left for others here.
    const Step steps[] = {
        {GAME_KEY_TURN_LEFT, 1, true, {K::ClearDirection, K::TurnSpeed}, 1},
        {GAME_KEY_TURN_LEFT, 1, true, {}, 0}, // held: no repeat
        {GAME_KEY_TURN_LEFT, 0, true, {K::ClearDirection, K::TurnSpeed}, 0},
        {GAME_KEY_TURN_RIGHT, 1, true, {K::ClearDirection, K::TurnSpeed}, -1},
        {GAME_KEY_TURN_LEFT, 1, true, {}, 0}, // already turning
        {GAME_KEY_TURN_RIGHT, 0, true, {K::ClearDirection, K::TurnSpeed}, 0},
        {GAME_KEY_THRUST, 1, true, {K::Thrust}, 1},
        {GAME_KEY_THRUST, 1, true, {}, 0},
        {GAME_KEY_THRUST, 0, true, {K::Thrust}, 0},
        {GAME_KEY_FIRE_BALL, 0, false, {}, 0},
        {GAME_KEY_UPGRADE, 0, false, {}, 0},
        {4, 1, false, {}, 0},
        {5, 1, false, {}, 0},
        {GAME_KEY_ZOOM_IN, 1, false, {}, 0},
    };
    CControllerTestGame game;
    CKeysInputController keys(&game);
    EXPECT_TRUE(keys.PostConstruct());
    for (const Step& s : steps)
    {
        SCOPED_TRACE(testing::Message() << "key " << s.key << " state " << s.state);
        // The log is cleared for each step, so kinds lists just what that one event caused.
        game.worm.calls.clear();
        EXPECT_EQ(keys.NotifyKeyEvent(s.key, s.state), s.used);
        ASSERT_EQ(game.worm.calls.size(), s.kinds.size());
        for (size_t i = 0; i < s.kinds.size(); i++)
            EXPECT_EQ(game.worm.calls[i].kind, s.kinds[i]);
        // Calling back() on an empty vector is undefined, and several steps expect no call.
        if (!s.kinds.empty())
        {
            EXPECT_EQ(game.worm.calls.back().value, F(s.value));
        }
    }
    EXPECT_FALSE(keys.NotifyPointerEvent(80, 240, 1));
    EXPECT_FALSE(keys.NotifyMultiTouchPointerEvent(80, 240, 0, 1));
}

// Nitro is ability 0 and the fire ball ability 1. The key counts as used even when its button is
// disabled or the window is absent, so the return value does not say that the ability fired.
TEST(KeysControllerTest, AbilityAndUpgradeKeysGoToTheWindow)
{
    CControllerTestGame game;
    CKeysInputController keys(&game);
    game.window.interfaceEnabled[0] = false; // nitro button off
    EXPECT_TRUE(keys.NotifyKeyEvent(GAME_KEY_NITRO, 1));
    EXPECT_TRUE(keys.NotifyKeyEvent(GAME_KEY_FIRE_BALL, 1));
    EXPECT_EQ(game.window.abilitiesUsed, std::vector<int>{1});
    game.window.interfaceEnabled[0] = true;
    EXPECT_TRUE(keys.NotifyKeyEvent(GAME_KEY_NITRO, 1));
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(game.window.abilitiesUsed, (std::vector<int>{1, 0}));

    EXPECT_TRUE(keys.NotifyKeyEvent(GAME_KEY_UPGRADE, 1));
    EXPECT_EQ(game.window.upgradeChoicesOpened, 1);
    EXPECT_TRUE(game.window.hiddenTooltips.empty());
    // With a tooltip showing, the upgrade key hides that one by its number. The press before it
    // had none to hide.
    game.window.shownTooltip = 6;
    EXPECT_TRUE(keys.NotifyKeyEvent(GAME_KEY_UPGRADE, 1));
    EXPECT_EQ(game.window.hiddenTooltips, std::vector<int>{6});
    // Without a window the keys are still used.
    game.hasWindow = false;
    EXPECT_TRUE(keys.NotifyKeyEvent(GAME_KEY_UPGRADE, 1));
    EXPECT_TRUE(keys.NotifyKeyEvent(GAME_KEY_NITRO, 1));
}

class ScaleControllerTest : public ::testing::Test
{
protected:
    // The slider takes its layout from the loaded images, so they are written before a test body
    // runs.
    ScaleControllerTest() { game.WriteControllerImages(); }

    CControllerTestGame game;
};

TEST_F(ScaleControllerTest, PostConstructPlacesTheSlider)
{
    struct Case
    {
        int width, height;
        bool right;
        double left, height16, scale;
    };
    // The slider sits on the side opposite the pad, and 480 - 405 - 50 = 25 gives its mirrored
    // place. On the 300 high screen the scale is about 0.6, but the height keeps 8 fractional
    // bits: 0.6 is cut to 153 / 256, and 100 times that is 15300 / 256, or 59.77.
    const Case cases[] = {
        {480, 320, false, 405, 100, 1},
        {480, 320, true, 25, 100, 1},
        {480, 300, false, 405, 15300 / 256.0, 0x999A / 65536.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.right ? " right" : ""));
        game.SetScreen(c.width, c.height);
        game.controlsOnTheRight = c.right;
        CScaleInputController slider(&game);
        // Unlike the pad, the slider has no size until PostConstruct has run.
        EXPECT_EQ(slider.width, FIXED_FLOAT());
        ASSERT_TRUE(slider.PostConstruct());
        EXPECT_EQ(slider.left, FIXED_FLOAT::FromDouble(c.left));
        EXPECT_EQ(slider.top, FIXED_FLOAT::FromInt(75));
        EXPECT_EQ(slider.width, FIXED_FLOAT::FromInt(50));
        EXPECT_EQ(slider.height, FIXED_FLOAT::FromDouble(c.height16));
        EXPECT_EQ(slider.drawScale, F(c.scale));
        EXPECT_EQ(slider.knobPosition, FIXED_FLOAT::FromInt(75));
    }
}

TEST_F(ScaleControllerTest, MissingImageFails)
{
    // The fixture wrote both slider images. Losing the knob alone is enough to fail.
    std::filesystem::remove(game.folder + "i_iphone\\ui\\controls\\scaler_drag.png");
    CScaleInputController slider(&game);
    EXPECT_FALSE(slider.PostConstruct());
}

TEST_F(ScaleControllerTest, DraggedToTheBottomIsNoneAndToTheTopAll)
{
    CScaleInputController slider(&game);
    ASSERT_TRUE(slider.PostConstruct());
    // The knob position counts down from the top over 75 pixels, so a setting of 40 puts it at 75
    // * (100 - 40) / 100 = 45.
    slider.SetScaleMultiplier(FIXED_FLOAT::FromInt(40)); // knob 45 down
    EXPECT_EQ(slider.knobPosition, FIXED_FLOAT::FromInt(45));
    // Grab the knob at y = 75 + 13 + 45 = 133.
    EXPECT_FALSE(slider.NotifyMultiTouchPointerEvent(300, 133, 1, 1));
    ASSERT_TRUE(slider.NotifyMultiTouchPointerEvent(430, 133, 1, 1));
    // The offset between finger and knob is kept during a drag so the knob does not jump. The
    // finger landed exactly on the knob, hence 0.
    EXPECT_EQ(slider.grabOffset, FIXED_FLOAT());
    EXPECT_FALSE(slider.NotifyMultiTouchPointerEvent(430, 400, 2, 3)); // another finger
    // The finger goes far below the track, but the knob stops at 75, which is a setting of 0. At
    // the other end it stops at 0, which is 100.
    EXPECT_TRUE(slider.NotifyMultiTouchPointerEvent(430, 400, 1, 3));
    EXPECT_EQ(slider.knobPosition, FIXED_FLOAT::FromInt(75));
    ASSERT_FALSE(game.window.scaleMultipliers.empty());
    EXPECT_EQ(game.window.scaleMultipliers.back(), FIXED_FLOAT());
    EXPECT_TRUE(slider.NotifyMultiTouchPointerEvent(430, 0, 1, 3));
    EXPECT_EQ(slider.knobPosition, FIXED_FLOAT());
    EXPECT_EQ(game.window.scaleMultipliers.back(), FIXED_FLOAT::FromInt(100));
    // Halfway.
    EXPECT_TRUE(slider.NotifyMultiTouchPointerEvent(430, 75 + 13 + 30, 1, 3));
    // The knob is 30 down its 75 pixels, so the setting is 100 - 30 * 100 / 75 = 60.
    EXPECT_EQ(game.window.scaleMultipliers.back(), FIXED_FLOAT::FromInt(60));
    EXPECT_TRUE(slider.NotifyMultiTouchPointerEvent(430, 0, 1, 2));
    EXPECT_EQ(slider.capturedTouch, -1);
    EXPECT_FALSE(slider.NotifyMultiTouchPointerEvent(430, 0, 1, 3));
}

TEST_F(ScaleControllerTest, TouchAreaHasATenPixelMargin)
{
    struct Case
    {
        int x, y;
        bool taken;
    };
    // The slider covers x 405 to 455 and y 75 to 175. Ten pixels more on each side give 395 to 465
    // and 65 to 185, with the edges included.
    const Case cases[] = {
        {395, 65, true}, {394, 65, false}, {465, 185, true}, {466, 185, false}, {430, 64, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        CScaleInputController slider(&game);
        ASSERT_TRUE(slider.PostConstruct());
        EXPECT_EQ(slider.NotifyPointerEvent(c.x, c.y, 1), c.taken);
    }
}

TEST_F(ScaleControllerTest, ZoomKeysChangeTheZoomTwoPercentATick)
{
    CScaleInputController slider(&game);
    ASSERT_TRUE(slider.PostConstruct());
    // Key events for the zoom keys are merely claimed, down or up. The zoom itself changes in
    // RunProcess, which looks at the keys being held.
    EXPECT_TRUE(slider.NotifyKeyEvent(GAME_KEY_ZOOM_IN, 1));
    EXPECT_TRUE(slider.NotifyKeyEvent(GAME_KEY_ZOOM_OUT, 0));
    EXPECT_FALSE(slider.NotifyKeyEvent(GAME_KEY_THRUST, 1));
    struct Case
    {
        bool in, out;
        double setting;
        double expected; // -1: nothing
    };
    // Results are held within 0 and 100, so 99 + 2 gives 100 and 1 - 2 gives 0. With both keys
    // held zooming in wins, and with neither the window is not told anything.
    const Case cases[] = {{true, false, 75, 77}, {false, true, 75, 73}, {true, false, 99, 100},
                          {false, true, 1, 0},   {true, true, 50, 52},  {false, false, 50, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.in << c.out << " " << c.setting);
        game.window.scaleMultipliers.clear();
        game.m_KeyDown[GAME_KEY_ZOOM_IN] = c.in;
        game.m_KeyDown[GAME_KEY_ZOOM_OUT] = c.out;
        // The step starts from the game's current setting, not from where the slider's knob
        // stands.
        game.zoomSetting = FIXED_FLOAT::FromDouble(c.setting);
        slider.RunProcess();
        if (c.expected < 0)
        {
            EXPECT_TRUE(game.window.scaleMultipliers.empty());
            continue;
        }
        ASSERT_EQ(game.window.scaleMultipliers.size(), 1u);
        EXPECT_EQ(game.window.scaleMultipliers[0], FIXED_FLOAT::FromDouble(c.expected));
        // The knob follows.
        EXPECT_EQ(slider.knobPosition, FIXED_FLOAT::FromInt(75) *
                                           (FIXED_FLOAT::FromInt(100) - FIXED_FLOAT::FromDouble(c.expected)) /
                                           100);
    }
}

TEST_F(ScaleControllerTest, DraggedSliderShowsAMagnifiedCopy)
{
    CScaleInputController slider(&game);
    ASSERT_TRUE(slider.PostConstruct());
    slider.Draw();
    ASSERT_EQ(game.drawer.calls.size(), 2u);
    EXPECT_EQ(game.drawer.calls[0].source, slider.trackImage);
    // Images are placed by their centre: 405 + 50 / 2 = 430 and 75 + 100 / 2 = 125.
    EXPECT_EQ(game.drawer.calls[0].x, FIXED_FLOAT::FromInt(430));
    EXPECT_EQ(game.drawer.calls[0].y, FIXED_FLOAT::FromInt(125));
    EXPECT_EQ(game.drawer.calls[0].alpha, -128);
    EXPECT_EQ(game.drawer.calls[1].source, slider.knobImage);
    EXPECT_EQ(game.drawer.calls[1].y, FIXED_FLOAT::FromInt(75 + 13 + 75));
    EXPECT_EQ(game.drawer.calls[1].alpha, 0);
    game.drawer.Clear();
    // Pressing on the resting knob, at 75 + 13 + 75 = 163, starts a drag without moving it.
    ASSERT_TRUE(slider.NotifyPointerEvent(430, 163, 1));
    slider.Draw();
    ASSERT_EQ(game.drawer.calls.size(), 4u);
    EXPECT_EQ(game.drawer.calls[0].alpha, -196);
    EXPECT_EQ(game.drawer.calls[1].alpha, -32);
    // 80 pixels toward the middle of the screen, at 1.3.
    EXPECT_EQ(game.drawer.calls[2].x, FIXED_FLOAT::FromInt(350));
    // Raw values count 65536ths, and 85197 / 65536 is 1.3.
    EXPECT_EQ(game.drawer.calls[2].scale, FIXED_FLOAT_16::FromRaw(85197));
    EXPECT_EQ(game.drawer.calls[3].source, slider.knobImage);
    // The knob lies 163 - 125 = 38 below the track's centre, and the copy stretches that distance
    // by 1.3 as well. The tolerance allows for fixed-point rounding.
    EXPECT_NEAR(game.drawer.calls[3].y.ToDouble(), 125 + 38 * 1.3, 0.2);
    slider.CancelFocus();
    EXPECT_EQ(slider.capturedTouch, -1);
}

} // namespace
