// The gameplay window's camera: following the worm and shown objects, the
// zoom's target by speed and slider, its acceleration and braking, the
// zoom-in locks, the shake, the clamp to the level's bounds, the particle
// cameras and the polar eye.
#include "GameplayPlayTestGame.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "RandomTables.h"
#include "WinDibBitmap.h"

#include <algorithm>
#include <cmath>

namespace
{

using gameplay_test::F;

// Tests here put the worm, the slider and the window's own fields into a known state by hand, run
// a chosen number of camera ticks through Settle and read the window's members back. Since the
// worm's position is assigned and not simulated, expected screen positions can be written as exact
// numbers.
class GameplayCamera : public gameplay_test::GameplayPlayTest
{
protected:
    // Camera ticks without the level world's own tick.
    void Settle(int ticks)
    {
        for (int i = 0; i < ticks; i++)
            window->UpdateLevel(false);
    }
};

// Runs the zoom until it rests and checks the resting state. The first four rows are the corners
// of the table (slider 0 or 100, at rest or fast); the last two show that 3 per tick, about 99 per
// second, still counts as rest and that 30 per tick widens the view no further than 22 does.
TEST_F(GameplayCamera, TheZoomSettlesOnTheSliderEndsAtRestAndAtSpeed)
{
    struct Case
    {
        int slider; // percent
        double perTick;
        double scale;
    };
    // At rest the closest view, from 700 per second on the widest.
    const Case cases[] = {{0, 0.0, 1.4},    {100, 0.0, 2.0}, {0, 22.0, 0.5},
                          {100, 22.0, 1.0}, {0, 3.0, 1.4},   {100, 30.0, 1.0}};
    for (const Case& c : cases)
    {
        // A new window for each row, so that the zoom starts from the same scale and not from
        // where the previous row left it.
        MakeWindow();
        profile->m_nZoom = FIXED_FLOAT::FromInt(c.slider);
        SetWormSpeedPerTick(F(c.perTick));
        // 400 ticks of 1985/65536 s are about 12 seconds, long enough for the zoom to reach its
        // target and lose its speed.
        Settle(400);
        EXPECT_EQ(window->m_Camera.m_nScale, F(c.scale)) << c.slider << "% at " << c.perTick;
        EXPECT_EQ(window->m_nScaleTarget, F(c.scale));
        EXPECT_EQ(window->m_nScalingSpeed, FIXED_FLOAT_16()) << "stopped on the target";
        // The expected inverse is taken from the scale after its rounding to fixed point, because
        // 1.4 has no exact value there and 1.0 / 1.4 could differ in the last bits.
        EXPECT_EQ(window->m_Camera.m_nScaleInverse, F(1.0 / F(c.scale).ToDouble()));
    }
}

TEST_F(GameplayCamera, BetweenTheSpeedsTheTargetLiesBetweenItsNeighbours)
{
    profile->m_nZoom = FIXED_FLOAT::FromInt(0);
    struct Case
    {
        // The two bounds are named for the side the target must lie on: it has to be above the
        // first and below the second. With the slider at 0 they are the targets of the
        // neighbouring speeds.
        double perTick;
        double above;
        double below;
    };
    // 6 per tick is 198 per second (slow to medium), 15 is 495 (medium to fast).
    const Case cases[] = {{6.0, 0.85, 1.4}, {15.0, 0.5, 0.85}};
    for (const Case& c : cases)
    {
        SetWormSpeedPerTick(F(c.perTick));
        // One tick is enough, because the target is set from the current speed at once; it is the
        // scale that takes time to follow.
        Settle(1);
        EXPECT_GT(window->m_nScaleTarget, F(c.above)) << c.perTick;
        EXPECT_LT(window->m_nScaleTarget, F(c.below)) << c.perTick;
    }
}

// Records the zoom's speed tick by tick on the way from 1.0 to 2.0, then checks the shape of the
// curve: a steady start, a peak, a slow end and a stop exactly on the target.
TEST_F(GameplayCamera, TheZoomSpeedsUpThenBrakesAndNeverPassesItsTarget)
{
    profile->m_nZoom = FIXED_FLOAT::FromInt(100); // from 1.0 toward 2.0
    SetWormSpeedPerTick(FIXED_FLOAT_16());
    std::vector<int32_t> speeds;
    FIXED_FLOAT_16 previous = window->m_Camera.m_nScale;
    // The loop ends as soon as the scale equals 2.0 exactly, so the last recorded speed belongs to
    // the tick of arrival. The limit of 400 only stops a zoom that misses the target, which the
    // assertion after the loop then reports.
    for (int i = 0; i < 400 && window->m_Camera.m_nScale != F(2.0); i++)
    {
        Settle(1);
        speeds.push_back(window->m_nScalingSpeed.Raw());
        EXPECT_GE(window->m_Camera.m_nScale, previous);
        EXPECT_LE(window->m_Camera.m_nScale, F(2.0));
        EXPECT_LE(window->m_nScalingSpeed, FIXED_FLOAT_16::FromInt(10));
        previous = window->m_Camera.m_nScale;
    }
    ASSERT_EQ(window->m_Camera.m_nScale, F(2.0));
    // 0.5 a second squared over one tick of 1985/65536 s, then 30 raw of
    // scale moved in that tick.
    ASSERT_GE(speeds.size(), 3u);
    // Half of 1985 is 992.5, cut to 992 raw; the second tick adds the same again and gives 1984.
    EXPECT_EQ(speeds[0], 992);
    EXPECT_EQ(speeds[1], 1984);
    // Braking starts once the distance left is what stopping needs; it
    // slows the zoom well before the target.
    const auto fastest = std::max_element(speeds.begin(), speeds.end());
    // Even without braking, 0.5 a second squared over a distance of 1.0 reaches just the root of 2
    // * 0.5 * 1.0, which is 1.0 per second, far below the limit of 10.
    EXPECT_LT(*fastest, FIXED_FLOAT_16::FromInt(10).Raw()) << "one step of 1.0 never needs full speed";
    // With at least three entries from the peak to the end, the last but one comes after the peak,
    // so the comparison below looks at a braking tick. The last entry itself is no use for that,
    // being 0.
    ASSERT_GE(speeds.end() - fastest, 3);
    EXPECT_LT(*(speeds.end() - 2), *fastest / 2) << "slow just before the target";
    EXPECT_EQ(speeds.back(), 0) << "on the target the speed is 0";
}

TEST_F(GameplayCamera, InTheAirTheZoomOnlyWidensUntilThirtyTicksHaveCountedDown)
{
    profile->m_nZoom = FIXED_FLOAT::FromInt(0); // target 1.4 from 1.0: inward
    SetWormSpeedPerTick(FIXED_FLOAT_16());
    worm->moveThroughObject = sky.get();
    // The count is set anew while the worm is in the air, so ten air ticks leave the same lock
    // behind as one would.
    Settle(10);
    EXPECT_EQ(window->m_Camera.m_nScale, F(1.0)) << "no zooming in while in the air";
    worm->moveThroughObject = earth.get();
    // The air tick set 30 and counted one itself: 29 more locked ticks.
    Settle(29);
    EXPECT_EQ(window->m_Camera.m_nScale, F(1.0));
    Settle(1);
    EXPECT_GT(window->m_Camera.m_nScale, F(1.0));

    // Outward is always allowed.
    window->m_Camera.m_nScale = F(3.0);
    worm->moveThroughObject = sky.get();
    Settle(5);
    EXPECT_LT(window->m_Camera.m_nScale, F(3.0));
}

// The slider and the failed level are two separate ways past the air lock. The worm stays in the
// sky throughout, so any inward movement here comes from one of them.
TEST_F(GameplayCamera, MovingTheSliderOrFailingTheLevelLetsTheZoomMoveInWhileInTheAir)
{
    SetWormSpeedPerTick(FIXED_FLOAT_16());
    worm->moveThroughObject = sky.get();
    window->SetScaleMultiplier(FIXED_FLOAT::FromInt(0));
    EXPECT_EQ(window->m_nZoomOverrideTicks, 60);
    Settle(3);
    EXPECT_GT(window->m_Camera.m_nScale, F(1.0)) << "the slider opens 60 ticks";
    // With the 3 ticks above this uses up the 60. The last check relies on the zoom still being
    // short of its target of 1.4 at this point; had it arrived, the failed level would have
    // nothing left to zoom.
    Settle(57);
    const FIXED_FLOAT_16 held = window->m_Camera.m_nScale;
    Settle(3);
    EXPECT_EQ(window->m_Camera.m_nScale, held) << "locked again after them";

    window->m_bLevelFailed = true;
    Settle(3);
    EXPECT_GT(window->m_Camera.m_nScale, held) << "the failed level may zoom in";
}

TEST_F(GameplayCamera, TheSliderSettingIsClampedToItsRange)
{
    struct Case
    {
        int given;
        int stored;
    };
    const Case cases[] = {{-5, 0}, {0, 0}, {37, 37}, {100, 100}, {250, 100}};
    for (const Case& c : cases)
    {
        window->SetScaleMultiplier(FIXED_FLOAT::FromInt(c.given));
        EXPECT_EQ(profile->m_nZoom, FIXED_FLOAT::FromInt(c.stored)) << c.given;
    }
    // The dash ignores the setting: its view is the slider's 0.
    window->m_nGameMode = GAME_MODE_DASH;
    SetWormSpeedPerTick(FIXED_FLOAT_16());
    Settle(1);
    // The loop above left the stored setting at 100, so a dash that followed it would aim at the
    // closer view for 100, not at the one for 0.
    EXPECT_EQ(window->m_nScaleTarget, window->m_nScaleSlowMin);
}

TEST_F(GameplayCamera, TheFollowedPointLandsBelowTheViewCentre)
{
    // The position is far from the origin and has a negative y, so a mistake in the offset or in
    // the sign of y would show in the screen coordinates.
    worm->position = TVector2D_16(F(1000), F(-300));
    Settle(1);
    EXPECT_EQ(window->m_vFollowPoint, worm->position);
    EXPECT_EQ(window->m_Camera.m_vZoomCentre, worm->position);
    // On the 480 x 320 view the worm is centred across at 240 and sits 60 below the middle line at
    // 160, which leaves more of the view above it than below.
    EXPECT_EQ(CameraScreenX(window->m_Camera, worm->position.x), F(240));
    EXPECT_EQ(CameraScreenY(window->m_Camera, worm->position.y), F(160 + 60));
}

// ProcessShowPosition is called directly, one step per call. The object is 40 away, so the point
// goes to 16 and 32, covers the remaining 8 in the third step without overshooting, and stays at
// 40 in the fourth.
TEST_F(GameplayCamera, AShownObjectPullsTheCameraSixteenATickAndTheWormTakesItBackAtOnce)
{
    worm->position = TVector2D_16(F(0), F(0));
    window->m_vFollowPoint = worm->position;
    CBaseObject shown(game.get());
    shown.position = TVector2D_16(F(40), F(0));
    level->destroyedFocusObjects.Add(&shown);
    const double expected[] = {16, 32, 40, 40};
    for (double x : expected)
    {
        window->ProcessShowPosition();
        EXPECT_EQ(window->m_vFollowPoint, TVector2D_16(F(x), F(0)));
    }
    // The list was given the address of a local object, so it has to be emptied before the test
    // ends. Here that also hands the camera back to the worm, in one jump of 40 instead of steps
    // of 16.
    level->destroyedFocusObjects.Empty();
    window->ProcessShowPosition();
    EXPECT_EQ(window->m_vFollowPoint, worm->position);
}

TEST_F(GameplayCamera, AShakeOfFifteenTicksMovesTheViewByWholeUnitsFromMinusFourToThree)
{
    // Known table values make the shake predictable. Entry 1020 leaves 1 when divided by 8 and
    // entry 1021 leaves 0, so the first shaken tick moves the view by (-3, -4).
    for (int i = 0; i < 1024; i++)
        g_GameRandomTable[i] = (i * 7919 + 13) % 32768;
    g_GameRandomTableIndex = 1020; // the pairs wrap
    worm->position = TVector2D_16(F(10), F(20));
    Settle(1);
    // The worm does not move from here on, so any later difference from this origin is the shake
    // alone.
    const TVector2D_16 still = window->m_Camera.m_vCamera;
    window->ShakeEarth();
    std::vector<int> seen;
    for (int tick = 0; tick < 15; tick++)
    {
        // Read before the tick, because the tick itself moves the index on by two.
        const int index = g_GameRandomTableIndex;
        Settle(1);
        const TVector2D_16 offset = window->m_Camera.m_vCamera - still;
        EXPECT_EQ(offset.x, FIXED_FLOAT_16::FromInt(g_GameRandomTable[index] % 8 - 4)) << tick;
        EXPECT_EQ(offset.y, FIXED_FLOAT_16::FromInt(g_GameRandomTable[(index + 1) & 1023] % 8 - 4)) << tick;
        EXPECT_GE(offset.x, F(-4));
        EXPECT_LE(offset.x, F(3));
        EXPECT_EQ(g_GameRandomTableIndex, (index + 2) & 1023);
    }
    EXPECT_EQ(window->m_nShakeTicks, 0);
    const int index = g_GameRandomTableIndex;
    Settle(1);
    EXPECT_EQ(window->m_Camera.m_vCamera, still);
    EXPECT_EQ(g_GameRandomTableIndex, index) << "no draws without a shake";
}

// At scale 1.0 an unclamped worm stands at (240, 220) on screen and a level unit is one pixel, so
// the expected edges follow by plain addition. In the row "left" the edge at -100 would land on
// 220; the clamp shifts it to 0, and the far edge, 2000 further, to 2000.
TEST_F(GameplayCamera, TheClampKeepsTheLevelOverTheViewAndCorrectsBothSidesOfOneTooNarrow)
{
    struct Case
    {
        const char* name;
        // The rectangle starts at the top left corner. Level y grows upward, so the height is
        // negative: y 1000 with height -2000 reaches down to -1000.
        TRect2D_16 bounds;
        TVector2D_16 worm;
        // Screen edges of the level after the clamp.
        double left, right, top, bottom;
    };
    const Case cases[] = {
        // The worm near the left edge: the edge goes to the view's left.
        {"left", {F(-100), F(1000), F(2000), F(-2000)}, {F(-80), F(0)}, 0, 2000, -780, 1220},
        {"right", {F(-100), F(1000), F(2000), F(-2000)}, {F(1890), F(0)}, -1520, 480, -780, 1220},
        {"top", {F(-1000), F(100), F(2000), F(-2000)}, {F(0), F(90)}, -760, 1240, 0, 2000},
        {"bottom", {F(-1000), F(1000), F(2000), F(-1100)}, {F(0), F(-90)}, -760, 1240, -780, 320},
        // Narrower than the view: both corrections add up.
        {"narrow", {F(-50), F(1000), F(200), F(-2000)}, {F(0), F(0)}, 90, 290, -780, 1220},
    };
    for (const Case& c : cases)
    {
        MakeWindow();
        // A worm at rest with the slider at 0 keeps the zoom at 1.0.
        profile->m_nZoom = FIXED_FLOAT();
        // Has to follow MakeWindow, which replaces the window. It makes the resting target equal
        // to the starting scale, so the tick below does not zoom.
        window->m_nScaleSlowMin = F(1.0);
        level->layoutRect = c.bounds;
        worm->position = c.worm;
        Settle(1);
        const TPlayCamera& camera = window->m_Camera;
        ASSERT_EQ(camera.m_nScale, F(1.0));
        EXPECT_EQ(CameraScreenX(camera, c.bounds.x), F(c.left)) << c.name;
        EXPECT_EQ(CameraScreenX(camera, c.bounds.x + c.bounds.width), F(c.right)) << c.name;
        EXPECT_EQ(CameraScreenY(camera, c.bounds.y), F(c.top)) << c.name;
        EXPECT_EQ(CameraScreenY(camera, c.bounds.y + c.bounds.height), F(c.bottom)) << c.name;
    }
}

TEST_F(GameplayCamera, EveryParticleSystemOfTheLevelRangeGetsTheCamera)
{
    // Pins the number on which the loop to 17 and the system at 18 depend; if effects are added to
    // the level's range, all three need to change together.
    ASSERT_EQ(game->lastGameplayEffect, 17);
    CQuandelParticleSystem2* beyond = game->particleSystems->GetParticleSystemAt(18);
    ASSERT_NE(beyond, nullptr);
    // A zoom that the camera does not produce here, so that a write to this system would be
    // noticed.
    beyond->zoom = F(7);
    worm->position = TVector2D_16(F(100), F(-200));
    window->m_nGameMode = GAME_MODE_COUNTDOWN; // a fixed zoom of 0.75
    Settle(1);
    for (int i = 0; i <= 17; i++)
    {
        CQuandelParticleSystem2* system = game->particleSystems->GetParticleSystemAt(i);
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->zoomCentre, TVector2D_16(F(100), F(200))) << "y down, system " << i;
        EXPECT_EQ(system->zoom, F(0.75));
        EXPECT_EQ(system->inverseZoom, F(1.0 / 0.75));
        EXPECT_EQ(system->cameraOrigin, window->m_Camera.m_vCamera);
    }
    // 65536 / 0.75 is 87381.33, cut to 87381 raw.
    EXPECT_EQ(window->m_Camera.m_nScaleInverse, FIXED_FLOAT_16::FromRaw(87381));
    EXPECT_EQ(beyond->zoom, F(7)) << "the heads-up display's own effect";
}

TEST_F(GameplayCamera, ThePupilLooksAlongItsEllipseAndStaysCentredStraightAboveTheEye)
{
    CWinDibBitmap eyeBitmap(game.get());
    eyeBitmap.Create(8, 8);
    IDibBitmap* eye = &eyeBitmap;
    struct Case
    {
        double x, y;
        double pupilX, pupilY;
    };
    const double along = 9.0, across = 4.5;
    const double c15 = std::cos(15.0 * 3.14159265358979 / 180.0),
                 s15 = std::sin(15.0 * 3.14159265358979 / 180.0);
    // The ellipse's radius in the horizontal direction, 15 degrees off the long axis: b / sqrt(1 -
    // e2 * cos2), where e2 is 1 - (4.5 / 9) squared, or 0.75. It comes to about 8.21.
    const double right = 4.5 / std::sqrt(1.0 - 0.75 * c15 * c15);
    const Case cases[] = {
        {-230, 500, 0, 0},                                                 // straight above: centred
        {500, -734, 0, 0},                                                 // level with it: centred
        {-130, -734 + 1e-3, right, 0},                                     // to the right
        {-230 + 100 * c15, -734 + 100 * s15, along * c15, along * s15},    // along the long axis
        {-230 - 100 * s15, -734 + 100 * c15, -across * s15, across * c15}, // across it
    };
    window->m_pDinoEyeBitmap = eye;
    for (const Case& c : cases)
    {
        worm->position = TVector2D_16(F(c.x), F(c.y));
        window->ProcessDinoEye();
        EXPECT_NEAR(window->m_vDinoEyePupil.x.ToDouble(), c.pupilX, 0.01) << c.x << ", " << c.y;
        EXPECT_NEAR(window->m_vDinoEyePupil.y.ToDouble(), c.pupilY, 0.01) << c.x << ", " << c.y;
    }
    window->m_pDinoEyeBitmap = nullptr;
    window->m_vDinoEyePupil = TVector2D_16();
    // From here the worm is off the eye's centre on both axes, so a pupil that was still being
    // computed would not stay at zero.
    worm->position = TVector2D_16(F(0), F(0));
    window->ProcessDinoEye();
    EXPECT_EQ(window->m_vDinoEyePupil, TVector2D_16()) << "no eye, nothing computed";
}

} // namespace
