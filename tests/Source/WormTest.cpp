/*
 * Checks the worm's placement, steering, movement through earth, rock and air, its trailing body
 * and its collision and combo rules. The fixture holds a game with the sprite sets, one background
 * object per medium, a worm and its tunnel. PlaceInEarth connects the tunnel, places the worm,
 * stores a thrust and then enters the earth, and Tick runs the worm, commits its movement and
 * advances the tunnel in that order. Other tests set a worm's fields by hand and call a single
 * step. The test code itself tells the worm which medium it is in, because Tick does not change
 * it.
 */
#include "Worm.h"

#include "BackgroundObject.h"
#include "LogCapture.h"
#include "WorldTestGame.h"
#include "WormPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace world_test;

namespace
{

// One step of the simulation in seconds, as the 16.16 value the game uses: 65536 / 33 cut to 1985,
// about 0.0303. Expected values use it instead of 1/33 so that they do not drift away from the
// game's over many ticks.
const double TICK = 1985 / 65536.0;

double Distance(const TVector2D_16& a, const TVector2D_16& b)
{
    return std::hypot(a.x.ToDouble() - b.x.ToDouble(), a.y.ToDouble() - b.y.ToDouble());
}

class WormTest : public ::testing::Test
{
protected:
    WormTest()
    {
        game.AddLoadedSet("WormHead", 4, 104, 120);
        game.AddLoadedSet("WormBody", 3, 40, 32);
        game.AddLoadedSet("WormTail", 1, 40, 32);
        game.AddLoadedSet("WormPath", 1, 64, 64);
        earth = MakeMedium(BACKGROUND_EARTH);
        air = MakeMedium(BACKGROUND_SKY);
        rock = MakeMedium(BACKGROUND_ROCK);
        worm.reset(new CWorm(&game));
        tunnel.reset(new CWormPath(&game));
        // The game reaches the worm through this pointer as the object being steered, so it is set
        // once the worm exists.
        game.world.movementController = worm.get();
    }

    // The caller owns the medium. The worm is given a bare pointer to it, so the medium has to
    // stay alive as long as the worm is in it.
    std::unique_ptr<CBackgroundObject> MakeMedium(int variant)
    {
        std::unique_ptr<CBackgroundObject> object(new CBackgroundObject(&game));
        object->SelectVariant(variant);
        return object;
    }

    // Placed in earth at (x, y) heading (dx, dy), thrust at `thrust` of the
    // earth range from the first tick.
    void PlaceInEarth(double x, double y, double dx, double dy, double thrust, int segments = 10)
    {
        // The tunnel must be connected before placement, because InitInPosition feeds the body
        // points to it.
        worm->path = tunnel.get();
        TVector2D_16 at = V(x, y), heading = V(dx, dy);
        // A failed ASSERT here leaves only this helper, and the calling test would carry on with
        // an unplaced worm.
        ASSERT_TRUE(worm->InitInPosition(at, heading, segments));
        // The input is stored while there is no medium yet. Entering the earth then turns it into
        // a thrust at once, even though steering is locked: an input of 0 gives 35, an input of 1
        // gives 450.
        worm->SetBurrowAcceleration(F(thrust));
        worm->ChangeMoveThroughObject(earth.get());
        tunnel->AdvancePath();
    }

    // One tick as the level world runs it.
    void Tick()
    {
        // The head moves first, the body is then drawn after its new position, and the tunnel digs
        // up to it last.
        worm->RunProcess();
        worm->CommitMovement(false);
        tunnel->AdvancePath();
    }

    // Declared first because the other objects are built with its address; members are destroyed
    // in reverse order, so the game goes last.
    CWorldTestGame game;
    std::unique_ptr<CBackgroundObject> earth, air, rock;
    std::unique_ptr<CWorm> worm;
    std::unique_ptr<CWormPath> tunnel;
};

TEST_F(WormTest, ConstructedAsTheGameDescribesIt)
{
    EXPECT_EQ(worm->type, OBJECT_TYPE_WORM);
    EXPECT_EQ(worm->drawingLevel, 300);
    EXPECT_EQ(worm->shapeKind, SHAPE_KIND_CIRCLE);
    EXPECT_EQ(worm->collisionMass, F(30));
    // The inertia is 102/256 x mass x radius squared: 102/256 x 30 x 100 = 1195.3125, which is
    // 306000 in raw form with eight fraction bits.
    EXPECT_EQ(worm->collisionInertia.Raw(), 306000);
    EXPECT_EQ(worm->maxHealth, F(2000));
    EXPECT_EQ(worm->health, F(2000));
    EXPECT_EQ(worm->maxSpeed, F(1000));
    EXPECT_EQ(worm->maxAcceleration, F(1000));
    EXPECT_EQ(worm->moveThroughObject, nullptr);
    EXPECT_EQ(worm->movementHistory.GetCapacity(), 7);
    EXPECT_EQ(worm->abilityChargesPerGrant[WORM_ABILITY_FIRE_BALL], 3);
    EXPECT_TRUE(worm->CanCollideWith(nullptr));
}

TEST_F(WormTest, PlacementByWormType)
{
    game.AddLoadedSet("Worm2Head", 4);
    game.AddLoadedSet("Worm2Body", 2);
    game.AddLoadedSet("Worm2Tail", 1);
    game.AddLoadedSet("Worm3Head", 4);
    game.AddLoadedSet("Worm3Body", 2);
    game.AddLoadedSet("Worm3Tail", 1);
    game.AddLoadedSet("Worm4Head", 4);
    game.AddLoadedSet("Worm4Body", 2);
    game.AddLoadedSet("Worm4Tail", 1);
    struct Case
    {
        const char* type;
        const char* head;
        double segmentLength;
        int bodyOriginY8;
        int headScaleRaw;
        int bodyFrames;
    };
    // An empty type and one that differs in case, "worm2", both fall back to the plain worm, so
    // the names are compared exactly.
    const Case cases[] = {
        {"Worm", "WormHead", 7.0, 0x1000, 0x6666, 3},  {"", "WormHead", 7.0, 0x1000, 0x6666, 3},
        {"Worm2", "Worm2Head", 5.6, 0x900, 0x53F8, 2}, {"Worm3", "Worm3Head", 8.96, 0x900, 0x53F8, 2},
        {"Worm4", "Worm4Head", 5.6, 0x900, 0x53F8, 2}, {"worm2", "WormHead", 7.0, 0x1000, 0x6666, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        game.world.wormType = c.type;
        CWorm placed(&game);
        TVector2D_16 at = V(0, -50), heading = V(1, 0);
        ASSERT_TRUE(placed.InitInPosition(at, heading, 10));
        EXPECT_NEAR(placed.segmentLength.ToDouble(), c.segmentLength, 0.001);
        EXPECT_EQ(placed.headSprites, game.sprites.GetSpriteSetNamed(c.head));
        EXPECT_EQ(placed.headOriginX.Raw(), 0x3400);
        EXPECT_EQ(placed.headOriginY.Raw(), 0x3C00);
        EXPECT_EQ(placed.bodyOriginX.Raw(), 0x1400);
        EXPECT_EQ(placed.bodyOriginY.Raw(), c.bodyOriginY8);
        EXPECT_EQ(placed.bodyScale.Raw(), 0x8000);
        EXPECT_EQ(placed.headScale.Raw(), c.headScaleRaw);
        EXPECT_EQ(placed.headFrameCount, 4);
        EXPECT_EQ(placed.bodyFrameCount, c.bodyFrames);
    }
}

// The heading (3, 4) is scaled to (0.6, 0.8). Ten segments of 7 make a body of 70 units, shared
// out over the 99 gaps between 100 points, about 0.707 each. The tail goes into the tunnel first
// so that the head is its newest point.
TEST_F(WormTest, TenSegmentsLieStraightBehindTheHeadAndFeedThePathTailFirst)
{
    worm->path = tunnel.get();
    TVector2D_16 at = V(0, -50), heading = V(3, 4);
    ASSERT_TRUE(worm->InitInPosition(at, heading, 10));
    EXPECT_EQ(worm->segmentLength, F(7));
    EXPECT_EQ(worm->bodyPointSpacing, FIXED_FLOAT_16::FromRaw(F(70).Raw() / 99));
    ASSERT_EQ(worm->bodyPoints.GetCount(), 100);
    ASSERT_EQ(worm->bodyPointVelocities.GetCount(), 100);
    EXPECT_EQ(worm->bodyPoints[0], V(0, -50));
    // Normalized with the same fixed-point arithmetic as the worm uses, which is why the
    // comparisons below can be exact.
    TVector2D_16 unit = V(3, 4);
    unit.Normalize();
    EXPECT_EQ(worm->movementDirection, unit);
    EXPECT_EQ(worm->rotation, unit);
    EXPECT_EQ(worm->speed, F(0));
    // The tail 70 units back along (-0.6, -0.8).
    EXPECT_NEAR(worm->bodyPoints[99].x.ToDouble(), -42, 0.03);
    EXPECT_NEAR(worm->bodyPoints[99].y.ToDouble(), -106, 0.03);
    for (int i = 1; i < 100; i++)
        EXPECT_NEAR(Distance(worm->bodyPoints[i], worm->bodyPoints[i - 1]), 70.0 / 99, 0.002) << i;
    ASSERT_EQ(tunnel->points.GetCount(), 100);
    EXPECT_EQ(tunnel->points[0], worm->bodyPoints[99]);
    EXPECT_EQ(tunnel->points[99], worm->bodyPoints[0]);
    // The full 70 units are still there because the tunnel has not yet advanced, which is when it
    // trims its points.
    EXPECT_NEAR(tunnel->totalLength.ToDouble(), 70, 0.05);
    // Size 1.0: radius 10, line of sight 15.
    EXPECT_EQ(worm->GetBoundingRect().width, F(20));
    EXPECT_EQ(worm->lineOfSight.GetBoundingRect().width, F(30));
}

TEST_F(WormTest, SizeUpgradeScalesTheBody)
{
    // The tables are filled after the worm was built but before it is placed, so the upgrades have
    // to be read during placement.
    game.upgradeValues[0] = {F(1), F(1.2)};
    game.upgradeLevels[0] = 5; // beyond the table: its last level
    game.upgradeValues[3] = {F(2)};
    game.upgradeValues[1] = {FIXED_FLOAT_16::FromRaw(0)}; // below one step: 1.0
    TVector2D_16 at = V(0, -50), heading = V(1, 0);
    ASSERT_TRUE(worm->InitInPosition(at, heading, 10));
    EXPECT_EQ(worm->sizeScale, F(1.2));
    EXPECT_EQ(worm->targetSizeScale, F(1.2));
    // The size of 1.2 multiplies length, mass and radius: 7 becomes 8.4, 30 becomes 36 and the
    // width of 20 becomes 24. The inertia takes the radius squared as well and so grows by 1.2
    // cubed.
    EXPECT_NEAR(worm->segmentLength.ToDouble(), 8.4, 0.001);
    EXPECT_NEAR(worm->collisionMass.ToDouble(), 36, 0.001);
    EXPECT_NEAR(worm->GetBoundingRect().width.ToDouble(), 24, 0.01);
    // 102/256 x 36 x 12^2.
    EXPECT_NEAR(worm->collisionInertia.ToDouble(), 102.0 / 256 * 36 * 144, 2);
    EXPECT_EQ(worm->speedUpgrade, F(1));
    EXPECT_EQ(worm->abilityDuration[WORM_ABILITY_NITRO], 990);
}

// A segment count outside 0 to 100, a missing window, level or level record, and a sprite set that
// is missing or empty each make placement return false. For bad counts and sets the log has to
// name the culprit.
TEST_F(WormTest, PlacementFailures)
{
    struct Case
    {
        const char* name;
        int segments;
        void (*setUp)(CWorldTestGame&);
        const char* logged; // null: nothing to say
    };
    const Case cases[] = {
        {"negative segments", -1, nullptr, "-1 body segments"},
        {"more segments than body points", 101, nullptr, "101 body segments"},
        {"a huge segment count", 100000, nullptr, "100000 body segments"},
        {"no gameplay window", 10, [](CWorldTestGame& g) { g.hasWindow = false; }, nullptr},
        {"no level record", 10, [](CWorldTestGame& g) { g.world.hasLevelRecord = false; }, nullptr},
        {"no level", 10, [](CWorldTestGame& g) { g.hasWorld = false; }, nullptr},
        {"a missing head set", 10, [](CWorldTestGame& g) { g.world.wormType = "Worm2"; }, "Worm2Head"},
        {"an empty body set", 10,
         [](CWorldTestGame& g)
         {
             g.world.wormType = "Worm3";
             g.AddLoadedSet("Worm3Head", 4);
             g.AddLoadedSet("Worm3Body", 0);
             g.AddLoadedSet("Worm3Tail", 1);
         },
         "Worm3Body"},
        {"a missing tail set", 10,
         [](CWorldTestGame& g)
         {
             g.world.wormType = "Worm4";
             g.AddLoadedSet("Worm4Head", 4);
             g.AddLoadedSet("Worm4Body", 2);
         },
         "Worm4Tail"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a game of its own, so a window or level switched off in one does not
        // carry over to the next.
        CWorldTestGame other;
        other.AddLoadedSet("WormHead", 4);
        other.AddLoadedSet("WormBody", 3);
        other.AddLoadedSet("WormTail", 1);
        if (c.setUp)
            c.setUp(other);
        CWorm placed(&other);
        TVector2D_16 at = V(0, -50), heading = V(1, 0);
        // Opened after construction, so the text searched below comes from the placement alone.
        ScopedLogCapture log;
        EXPECT_FALSE(placed.InitInPosition(at, heading, c.segments));
        if (c.logged)
        {
            EXPECT_NE(log.All().find(c.logged), std::string::npos) << log.All();
        }
    }
    // The whole range is accepted.
    for (int segments : {0, 100})
    {
        CWorm placed(&game);
        TVector2D_16 at = V(0, -50), heading = V(1, 0);
        EXPECT_TRUE(placed.InitInPosition(at, heading, segments)) << segments;
        // With 0 segments the last body point lies on the first; with 100 it lies 700 units
        // behind.
        EXPECT_NEAR(Distance(placed.bodyPoints[0], placed.bodyPoints[99]), 7.0 * segments, 0.05);
    }
}

TEST_F(WormTest, SteeringTable)
{
    struct Case
    {
        const char* name;
        int medium;
        bool nitro;
        int gameMode;
        double input;
        bool turn;
        double expected;
    };
    // Earth thrust runs from 35 to 450, so an input of 0.5 gives 35 + 0.5 x 415 = 242.5. Nitro
    // multiplies that by 2.5 to 606.25 and rock by 0.3 to 72.75, while air gives none. In game
    // mode 2 the range is 35 to 200, so 0.5 gives 117.5, and nitro does not lift the top. Inputs
    // beyond 1 are cut to 1, and a full turn is 270 degrees a second.
    const Case cases[] = {
        {"earth thrust", BACKGROUND_EARTH, false, 0, 0.5, false, 242.5},
        {"earth full thrust", BACKGROUND_EARTH, false, 0, 1, false, 450},
        {"earth no thrust", BACKGROUND_EARTH, false, 0, 0, false, 35},
        {"earth beyond full", BACKGROUND_EARTH, false, 0, 2, false, 450},
        {"nitro thrust", BACKGROUND_EARTH, true, 0, 0.5, false, 606.25},
        {"rock thrust", BACKGROUND_ROCK, false, 0, 0.5, false, 72.75},
        {"air thrust", BACKGROUND_SKY, false, 0, 1, false, 0},
        {"dash thrust", BACKGROUND_EARTH, false, 2, 0.5, false, 117.5},
        {"dash nitro", BACKGROUND_EARTH, true, 2, 1, false, 200},
        {"earth turn left", BACKGROUND_EARTH, false, 0, 2, true, 270},
        {"earth turn right", BACKGROUND_EARTH, false, 0, -2, true, -270},
        {"earth half turn", BACKGROUND_EARTH, false, 0, 0.5, true, 135},
        {"rock turn", BACKGROUND_ROCK, false, 0, -1, true, -270},
        {"air turn left", BACKGROUND_SKY, false, 0, 2, true, 0},
        {"air turn right", BACKGROUND_SKY, false, 0, -2, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CWorm w(&game);
        game.window.gameMode = c.gameMode;
        std::unique_ptr<CBackgroundObject> medium = MakeMedium(c.medium);
        w.ChangeMoveThroughObject(medium.get());
        // Entering a medium locks steering, so the lock is lifted by hand to see the turn speed at
        // once.
        w.inputLocked = false;
        w.abilityRunning[WORM_ABILITY_NITRO] = c.nitro;
        if (c.turn)
        {
            w.SetTurnSpeed(F(c.input));
            EXPECT_EQ(w.turnSpeed, F(c.expected));
            // The input is kept as given, 2 and not 1; only the turn speed made from it is
            // limited.
            EXPECT_EQ(w.inputTurnSpeed, F(c.input));
            EXPECT_FALSE(w.turningToTarget);
        }
        else
        {
            w.SetBurrowAcceleration(F(c.input));
            EXPECT_NEAR(w.burrowThrust.ToDouble(), c.expected, 0.01);
            EXPECT_EQ(w.inputBurrowAcceleration, F(c.input));
        }
    }
    game.window.gameMode = 0;
}

// A direction of zero length cannot be turned to, so the whole call is ignored, including its
// speed of -1, and the turn already running goes on.
TEST_F(WormTest, TurnToDirectionOfNothingStoresNothing)
{
    worm->ChangeMoveThroughObject(earth.get());
    worm->inputLocked = false;
    worm->TurnToDirection(V(0, 1), F(1));
    ASSERT_TRUE(worm->turningToTarget);
    worm->TurnToDirection(V(0, 0), F(-1));
    EXPECT_EQ(worm->inputDirection, V(0, 1));
    EXPECT_EQ(worm->turnTargetDirection, V(0, 1));
    EXPECT_EQ(worm->turnSpeed, F(270));
    EXPECT_EQ(worm->inputTurnSpeed, F(1));
    EXPECT_TRUE(worm->turningToTarget);
    // A speed of 0 keeps the previous target.
    worm->TurnToDirection(V(-1, 0), F(0));
    EXPECT_EQ(worm->inputDirection, V(0, 1));
    EXPECT_FALSE(worm->turningToTarget);
}

TEST_F(WormTest, TargetTenDegreesAwayIsReachedInTheSecondTick)
{
    // The six ticks are needed because a locked worm would not take the target.
    PlaceInEarth(0, -100, 1, 0, 0);
    for (int t = 0; t < 6; t++)
        Tick(); // the input lock of entering the earth
    ASSERT_FALSE(worm->inputLocked);
    const double a = 10 * M_PI / 180;
    const TVector2D_16 target = V(std::cos(a), std::sin(a));
    worm->TurnToDirection(target, F(1));
    // One tick turns by 270 x 0.0303, about 8.2 degrees, so 1.8 of the 10 remain. A second full
    // step would overshoot the target.
    Tick();
    EXPECT_TRUE(worm->turningToTarget);
    EXPECT_NEAR(std::atan2(worm->movementDirection.y.ToDouble(), worm->movementDirection.x.ToDouble()) * 180 /
                    M_PI,
                270 * TICK, 0.05);
    // The second tick's turn lands on the target itself and stops there.
    worm->Turn();
    EXPECT_FALSE(worm->turningToTarget);
    EXPECT_EQ(worm->movementDirection, worm->turnTargetDirection);
    EXPECT_EQ(worm->turnSpeed, F(0));
    // The direction must stay put once the target is reached, with no swinging back and forth
    // around it.
    for (int t = 0; t < 3; t++)
    {
        Tick();
        EXPECT_NEAR(std::atan2(worm->movementDirection.y.ToDouble(), worm->movementDirection.x.ToDouble()) *
                        180 / M_PI,
                    10, 0.1);
    }
}

TEST_F(WormTest, EnteringEarthLocksSteeringForSixTicksButNotTheThrust)
{
    PlaceInEarth(0, -100, 1, 0, 0);
    ASSERT_TRUE(worm->inputLocked);
    EXPECT_EQ(worm->inputLockTicks, 6);
    // Keys held meanwhile are stored; nothing moves yet.
    worm->SetBurrowAcceleration(F(1));
    worm->SetTurnSpeed(F(-1));
    // 35 is the thrust of the zero input from placement; the stored input of 1 does not replace it
    // while the lock holds.
    EXPECT_EQ(worm->burrowThrust, F(35));
    EXPECT_EQ(worm->turnSpeed, F(0));
    // A direction to turn to keeps the previous target while locked.
    worm->TurnToDirection(V(0, 1), F(1));
    EXPECT_EQ(worm->inputDirection, V(0, 0));
    // Moving into rock re-applies the thrust at once, still locked.
    worm->ChangeMoveThroughObject(rock.get());
    // A change of medium works the thrust out again from the stored input of 1: 0.3 x 450 = 135 in
    // rock, and 450 back in earth.
    EXPECT_EQ(worm->burrowThrust, F(135));
    EXPECT_TRUE(worm->inputLocked);
    worm->ChangeMoveThroughObject(earth.get());
    EXPECT_EQ(worm->burrowThrust, F(450));
    EXPECT_EQ(worm->inputLockTicks, 6);
    for (int t = 0; t < 5; t++)
    {
        Tick();
        EXPECT_TRUE(worm->inputLocked) << t;
        EXPECT_EQ(worm->turnSpeed, F(0)) << t;
    }
    Tick();
    EXPECT_FALSE(worm->inputLocked);
    // When the lock runs out, the turn input of -1 stored during it takes effect without being
    // given again.
    EXPECT_EQ(worm->turnSpeed, F(-270));
    EXPECT_EQ(worm->burrowThrust, F(450));
}

TEST_F(WormTest, MediumChangesBurstTheEarth)
{
    struct Case
    {
        const char* location;
        bool gles2;
        EGameEffect effect;
        int entry, exit;
    };
    const Case cases[] = {{"level1", true, GAME_EFFECT_EARTH_BURST, 50, 100},
                          {"level1", false, GAME_EFFECT_EARTH_BURST, 15, 30},
                          {"level4", true, GAME_EFFECT_EARTH_BURST_SNOW, 50, 100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.location << (c.gles2 ? "" : " without GLES2"));
        game.locationName = c.location;
        game.gles2 = c.gles2;
        game.bursts.clear();
        CWorm w(&game);
        w.position = V(30, -2);
        // A burst marks a crossing between earth and air. The first medium has nothing before it,
        // and earth to rock stays underground, so neither makes one.
        w.ChangeMoveThroughObject(earth.get()); // placement: no burst
        w.ChangeMoveThroughObject(rock.get());
        w.ChangeMoveThroughObject(earth.get());
        EXPECT_TRUE(game.bursts.empty());
        w.ChangeMoveThroughObject(air.get());
        w.position = V(40, 3);
        w.ChangeMoveThroughObject(earth.get());
        // The first burst is the way out, at (30, -2), and the second the way back in, at (40, 3).
        // Leaving throws up twice as much as entering, and without GLES2 both counts are smaller.
        ASSERT_EQ(game.bursts.size(), 2u);
        EXPECT_EQ(game.bursts[0].effect, c.effect);
        EXPECT_EQ(game.bursts[0].count, c.exit);
        EXPECT_EQ(game.bursts[0].point, V(30, -2));
        EXPECT_EQ(game.bursts[1].count, c.entry);
        EXPECT_EQ(game.bursts[1].point, V(40, 3));
    }
}

TEST_F(WormTest, AirZeroesTheBodyVelocities)
{
    PlaceInEarth(0, -100, 1, 0, 1);
    for (int i = 0; i < worm->bodyPointVelocities.GetCount(); i++)
        worm->bodyPointVelocities[i] = V(0, -5);
    worm->ChangeMoveThroughObject(air.get());
    for (int i = 0; i < worm->bodyPointVelocities.GetCount(); i++)
        ASSERT_EQ(worm->bodyPointVelocities[i], V(0, 0)) << i;
    EXPECT_EQ(worm->maxTurnSpeed, F(0));
    // 0x4CCD / 65536 is 0.3, the drag that the flight model further down works with.
    EXPECT_EQ(worm->mediumDrag.Raw(), 0x4CCD);
    EXPECT_EQ(worm->oscillationBlendTarget, F(0));
}

TEST_F(WormTest, RockEntrySpeedFollowsTheLastMove)
{
    struct Case
    {
        double dx, dy;
        bool slowed;
    };
    const Case cases[] = {
        {3, 0, false},    {3, 1, false},   {3, 3, false}, // up to 45 degrees right
        {2, 3, true},     {-3, 1, true},   {0, 2, true},  // steeper, or any climb to the left
        {3, 0.04, false}, {-3, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        CWorm w(&game);
        w.ChangeMoveThroughObject(earth.get());
        w.previousPosition = V(10, -40);
        w.position = V(10 + c.dx, -40 + c.dy);
        // Matches none of the expected results, so a speed left unchanged would show.
        w.speed = F(500);
        w.ChangeMoveThroughObject(rock.get());
        const double full = std::hypot(c.dx, c.dy) * 33;
        EXPECT_NEAR(w.speed.ToDouble(), c.slowed ? full / 3 : full, 0.01);
    }
    // Without a previous medium the speed stays.
    CWorm fresh(&game);
    fresh.speed = F(77);
    fresh.position = V(5, 5);
    fresh.ChangeMoveThroughObject(rock.get());
    EXPECT_EQ(fresh.speed, F(77));
}

TEST_F(WormTest, InRockAWormHeadingUpRightTurnsBackToTheHorizontal)
{
    PlaceInEarth(0, -200, 1, 1, 1);
    worm->ChangeMoveThroughObject(rock.get());
    worm->inputLocked = false;
    // Steering upward is replaced by the horizontal on its side.
    worm->TurnToDirection(V(1, 2), F(1));
    // The replacement happens in the tick, not in TurnToDirection: the target read afterwards is
    // (1, 0) instead of the (1, 2) asked for.
    Tick();
    EXPECT_EQ(worm->turnTargetDirection, V(1, 0));
    EXPECT_LT(worm->turnSpeed, F(0));
    double previousAngle = 45;
    // From 45 degrees at about 8.2 a tick the horizontal is reached within six ticks, so ten leave
    // room to spare.
    for (int t = 0; t < 10 && worm->turningToTarget; t++)
    {
        const double angle =
            std::atan2(worm->movementDirection.y.ToDouble(), worm->movementDirection.x.ToDouble()) * 180 /
            M_PI;
        EXPECT_LT(angle, previousAngle);
        previousAngle = angle;
        Tick();
    }
    EXPECT_FALSE(worm->turningToTarget);
    EXPECT_EQ(worm->movementDirection, V(1, 0));
    EXPECT_EQ(worm->turnSpeed, F(0));
}

TEST_F(WormTest, FullEarthThrustFromRestApproachesThreeHundred)
{
    PlaceInEarth(0, -200, 1, 0, 1, 10);
    // Widened so that the worm does not run into the right edge within the 120 ticks.
    game.world.layoutRect = {F(-1000), F(300), F(100000), F(-800)};
    Tick();
    EXPECT_NEAR(worm->speed.ToDouble(), 450 * TICK, 0.01);
    EXPECT_NEAR(worm->speed.ToDouble(), 13.63, 0.01);
    // The speed left to gain shrinks by (1 - 1.5 dt) a tick.
    double model = 450 * TICK;
    double previous = worm->speed.ToDouble();
    for (int t = 1; t < 120; t++)
    {
        Tick();
        // Thrust minus drag, with drag at 1.5 times the speed. The two balance at 450 / 1.5 = 300.
        model = model + (450 - 1.5 * model) * TICK;
        const double v = worm->speed.ToDouble();
        ASSERT_GT(v, previous) << t;
        ASSERT_NEAR(v, model, 0.01 * model) << t;
        previous = v;
        // By now 101 ticks have passed and the gap to 300 is about 300 x 0.9546^101, or 2.7, just
        // inside the allowance.
        if (t == 100)
        {
            EXPECT_NEAR(v, 300, 3);
        }
    }
}

// Demands exact zeros: moving along an axis must not pick up a sideways error from rounding,
// however long the worm keeps going. The x part of the direction may be slightly off 1.
TEST_F(WormTest, StraightAlongXKeepsYExactlyZero)
{
    game.world.layoutRect = {F(-1000), F(300), F(100000), F(-800)};
    PlaceInEarth(0, 0, 1, 0, 1);
    for (int t = 0; t < 200; t++)
    {
        Tick();
        ASSERT_EQ(worm->position.y, F(0)) << t;
        ASSERT_EQ(worm->movementDirection.y, F(0)) << t;
        ASSERT_NEAR(worm->movementDirection.x.ToDouble(), 1, 0.003) << t;
    }
    EXPECT_GT(worm->position.x, F(1000));
}

// Full thrust in rock is only 135, and it settles at 45 instead of the 300 reached in earth.
TEST_F(WormTest, RockSpeedHeadsTowardFortyFive)
{
    PlaceInEarth(0, -200, 1, 0, 1);
    worm->ChangeMoveThroughObject(rock.get());
    for (int t = 0; t < 200; t++)
        Tick();
    EXPECT_NEAR(worm->speed.ToDouble(), 45, 0.5);
}

TEST_F(WormTest, FlightIsBallisticWithDrag)
{
    PlaceInEarth(0, -5, 0.6, 0.8, 1);
    worm->speed = F(300);
    worm->ChangeMoveThroughObject(air.get());
    // An independent model of the flight: v += (g - 0.3 v) dt, x += v dt.
    double vx = 300 * 0.6, vy = 300 * 0.8, x = 0, y = -5;
    for (int t = 0; t < 40; t++)
    {
        Tick();
        const double ax = -0.3 * vx, ay = -500 - 0.3 * vy;
        // The velocity is updated before the position, in the order the worm's own steps are
        // compared against. Moving first would put the model half a step or more away.
        vx += ax * TICK;
        vy += ay * TICK;
        x += vx * TICK;
        y += vy * TICK;
        ASSERT_NEAR(worm->position.x.ToDouble(), x, 0.15 + 0.01 * std::fabs(x)) << t;
        ASSERT_NEAR(worm->position.y.ToDouble(), y, 0.15 + 0.01 * std::fabs(y)) << t;
    }
    // It came back down: the trail burst once a tick, five while rising.
    ASSERT_FALSE(game.bursts.empty());
    // Entry 0 is the burst of leaving the earth, so the trail starts at entry 1. Its count falls
    // from five while rising to one on the way down.
    EXPECT_EQ(game.bursts[1].effect, GAME_EFFECT_AIR_TRAIL);
    EXPECT_EQ(game.bursts[1].count, 5);
    EXPECT_EQ(game.bursts.back().count, 1);
}

TEST_F(WormTest, FallingBackHidesTheControlsTooltip)
{
    PlaceInEarth(0, -5, 0, 1, 0);
    worm->ChangeMoveThroughObject(air.get());
    game.window.shownTooltip = 2;
    worm->movementDirection = V(0, -1);
    worm->speed = F(100);
    worm->MoveInTheAir();
    EXPECT_EQ(game.window.hiddenTooltips, std::vector<int>{2});
    game.window.hiddenTooltips.clear();
    // Once tooltip 2 counts as learned, the same fall no longer asks the window to hide it.
    game.learnedTooltip = 2;
    worm->MoveInTheAir();
    EXPECT_TRUE(game.window.hiddenTooltips.empty());
}

// At 300 a second the worm would move about 9 units, from -98 to beyond -107, and is held at the
// edge of -100 instead. The samples run from the old position to the clamped one, not to where the
// move would have ended.
TEST_F(WormTest, LeftEdgeClampSetsBothFlagsAndTheSamples)
{
    game.world.layoutRect = {F(-100), F(300), F(2000), F(-800)};
    PlaceInEarth(-98, -50, -1, 0, 1);
    worm->speed = F(300);
    worm->RunProcess();
    EXPECT_EQ(worm->position.x, F(-100));
    EXPECT_TRUE(worm->boundsCollision);
    EXPECT_TRUE(worm->backgroundCollision);
    EXPECT_EQ(worm->sampleStart, V(-98, -50));
    EXPECT_EQ(worm->sampleEnd, V(-100, -50));
}

// After a bump the move of the tick is shortened and the speed rewritten to match it, as step
// times 33. Here a step of 5 is cut to 3, which gives 99, and the collision flag stays up so that
// the next tick is cut as well.
TEST_F(WormTest, CorrectSpeedAfterABump)
{
    CWorm w(&game);
    w.movementHistory.Add(F(4));
    w.movementHistory.Add(F(2.5));
    w.movementHistory.Add(F(2));
    w.previousPosition = V(0, 0);
    w.position = V(5, 0);
    w.speed = F(150);
    w.BackgroundCollisionOccured();
    w.CorrectSpeed(true);
    EXPECT_EQ(w.position, V(3, 0));
    EXPECT_EQ(w.speed, F(99));
    EXPECT_TRUE(w.backgroundCollision);
    EXPECT_EQ(w.movementHistory[w.movementHistory.GetCount() - 1], F(3));
    // Next tick, no longer at the edge: cut to the smallest recent step.
    w.boundsCollision = false;
    // A step of 4 is cut to the 2 in the history, giving 2 x 33 = 66, and this time the flag is
    // cleared. The history keeps the uncut 4, unlike the tick before, where it got the shortened
    // 3.
    w.previousPosition = V(3, 0);
    w.position = V(7, 0);
    w.CorrectSpeed(true);
    EXPECT_EQ(w.position, V(5, 0));
    EXPECT_EQ(w.speed, F(66));
    EXPECT_FALSE(w.backgroundCollision);
    // The step is recorded before the second cut.
    EXPECT_EQ(w.movementHistory[w.movementHistory.GetCount() - 1], F(4));
    // Without a bump nothing is cut.
    w.previousPosition = V(0, 0);
    w.position = V(9, 0);
    w.CorrectSpeed(true);
    EXPECT_EQ(w.position, V(9, 0));
    // Six steps fit into the seven places of the history, so none has dropped out. Their sum of
    // 24.5 is divided by 6 on the raw value, which cuts off the remainder as the game does.
    EXPECT_EQ(w.GetAvgMovement(),
              FIXED_FLOAT_16::FromRaw((F(4) + F(2.5) + F(2) + F(3) + F(4) + F(9)).Raw() / 6));
}

TEST_F(WormTest, BodySpacingHoldsThroughALeap)
{
    game.world.layoutRect = {F(-1000), F(1000), F(4000), F(-2000)};
    // Straight up at full thrust, out into the air and back down.
    PlaceInEarth(0, -200, 0, 1, 1, 20);
    const double spacing = worm->bodyPointSpacing.ToDouble();
    bool flew = false, hung = false;
    for (int t = 0; t < 150; t++)
    {
        // Stands in for the level: the medium is switched by hand whenever the head crosses y = 0.
        if (worm->position.y > F(0) && worm->GetMediumVariant() == BACKGROUND_EARTH)
            worm->ChangeMoveThroughObject(air.get());
        else if (worm->position.y <= F(0) && worm->GetMediumVariant() == BACKGROUND_SKY)
            worm->ChangeMoveThroughObject(earth.get());
        flew = flew || worm->GetMediumVariant() == BACKGROUND_SKY;
        Tick();
        ASSERT_EQ(worm->bodyPoints[0], worm->position) << t;
        for (int i = 1; i < worm->bodyPoints.GetCount(); i++)
        {
            // Within the rounding of a 16.16 unit vector.
            ASSERT_LE(Distance(worm->bodyPoints[i], worm->bodyPoints[i - 1]), spacing * 1.003)
                << t << " " << i;
            hung = hung || worm->bodyPointVelocities[i].y < F(0);
        }
    }
    EXPECT_TRUE(flew);
    // Back in the ground, the body still in the air fell after the head.
    EXPECT_TRUE(hung);
    EXPECT_EQ(worm->GetMediumVariant(), BACKGROUND_EARTH);
}

TEST_F(WormTest, HangingPointFallsWithTheFallAcceleration)
{
    PlaceInEarth(0, -20, 1, 0, 0);
    // These points are lifted out of the ground by hand, one high up and one just above its
    // resting height, and only the commit is run, so the head does not move.
    worm->bodyPoints[50] = V(-3.5, 40);
    worm->bodyPointVelocities[50] = V(0, -10);
    worm->bodyPoints[51] = V(-3.5, 10.2);
    worm->CommitMovement(false);
    // 10 + 500 dt, then moved by that for one tick.
    const double fall = 10 + 500 * TICK;
    // 500 x 0.0303 adds 15.1 to the 10, so the point falls at about 25.1 and drops 0.76 in the
    // tick, from 40 to 39.24.
    EXPECT_NEAR(worm->bodyPointVelocities[50].y.ToDouble(), -fall, 0.01);
    EXPECT_NEAR(worm->bodyPoints[50].y.ToDouble(), 40 - fall * TICK, 0.01);
    // Close to the ground it stops at surface + radius.
    EXPECT_EQ(worm->bodyPoints[51].y, F(10));
    // Points in the ground have no fall speed.
    EXPECT_EQ(worm->bodyPointVelocities[70], V(0, 0));
}

TEST_F(WormTest, ComboEndRules)
{
    struct Case
    {
        const char* name;
        double y, step, lastMoveY; // the step is this tick's move in y
        int floor;
        bool ends;
    };
    // The height after the move is what counts: with the floor at 0, a start at 1 and a step of -2
    // end at -1 and finish the combo, while -0.5 is still above a floor of -2. A fall that stops
    // or turns into a rise finishes it too. In the surface band the worm has to be at rest, both
    // in this tick and the last.
    const Case cases[] = {
        {"rising in the air", 25, 5, 5, 0, false},
        {"falling in the air", 35, -5, -5, 0, false},
        {"at the surface line", 1, -2, -2, 0, true},
        {"below the surface line", -1, -2, -2, 0, true},
        {"stopped falling", 30, 0, -5, 0, true},
        {"started rising again", 30, 1, -1, 0, true},
        {"resting in the surface band", -0.5, 0, 0, -1, true},
        {"still in the surface band but moving", -0.25, -0.25, 0, -1, false},
        {"falling above a lower floor", -0.25, -0.25, -0.25, -2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CWorm w(&game);
        w.comboCounter = 4;
        w.comboFloorY = c.floor;
        w.position = V(0, c.y);
        w.movementDirection = V(0, c.step < 0 ? -1 : 1);
        // Chosen so that one tick moves exactly the wanted step. The worm has no medium here, so
        // no thrust or gravity changes it on the way.
        w.speed = F(std::fabs(c.step) / TICK);
        w.lastMovement = V(0, c.lastMoveY);
        w.RunProcess();
        EXPECT_EQ(w.comboCounter == 0, c.ends);
        EXPECT_NEAR(w.lastMovement.y.ToDouble(), c.step, 0.001);
        // The recorded move has to equal the real change of position to the last bit, while the
        // step itself is only near because the speed was rounded.
        EXPECT_EQ(w.lastMovement.y, w.position.y - F(c.y));
    }
}

TEST_F(WormTest, OffsetMovesHeadAndBody)
{
    PlaceInEarth(0, -20, 1, 0, 0);
    const TVector2D_16 tail = worm->bodyPoints[99];
    worm->OffsetPosition(V(50, 7));
    EXPECT_EQ(worm->position, V(50, -13));
    EXPECT_EQ(worm->bodyPoints[99], tail + V(50, 7));
}

// The run's state goes back to its start: no medium, no speed, no lock, no ability and full
// health. The body points and sprites from the placement remain.
TEST_F(WormTest, ResetClearsTheRunButKeepsTheBody)
{
    PlaceInEarth(10, -20, 1, 0, 1);
    for (int t = 0; t < 10; t++)
        Tick();
    worm->health = F(5);
    worm->abilityRunning[WORM_ABILITY_NITRO] = true;
    worm->Reset();
    EXPECT_EQ(worm->position, V(0, 0));
    EXPECT_EQ(worm->speed, F(0));
    EXPECT_EQ(worm->moveThroughObject, nullptr);
    EXPECT_EQ(worm->burrowThrust, F(0));
    EXPECT_EQ(worm->movementHistory.GetCount(), 0);
    EXPECT_FALSE(worm->inputLocked);
    EXPECT_FALSE(worm->abilityRunning[WORM_ABILITY_NITRO]);
    EXPECT_EQ(worm->health, F(2000));
    EXPECT_EQ(worm->oscillationAmplitude, F(2));
    EXPECT_EQ(worm->bodyPoints.GetCount(), 100);
    EXPECT_NE(worm->headSprites, nullptr);
}

TEST_F(WormTest, NitroEndsAfterItsTicksAndTheThrustDropsBack)
{
    // The six ticks let the lock of entering the earth run out before nitro starts.
    PlaceInEarth(0, -100, 1, 0, 1);
    for (int t = 0; t < 6; t++)
        Tick();
    worm->abilityRunning[WORM_ABILITY_NITRO] = true;
    worm->abilityTimer[WORM_ABILITY_NITRO] = 3;
    // Setting the flag by hand does not touch the thrust, so the stored input is applied again:
    // 450 x 2.5 = 1125.
    worm->UpdateInput(true);
    EXPECT_EQ(worm->burrowThrust, F(1125));
    Tick();
    Tick();
    EXPECT_TRUE(worm->IsNitroRunning());
    // The timer started at 3, so the third tick ends the ability. The thrust returns to 450 by
    // itself, without new input, and the window is asked once to update the music.
    Tick();
    EXPECT_FALSE(worm->IsNitroRunning());
    EXPECT_EQ(worm->burrowThrust, F(450));
    EXPECT_EQ(game.window.musicUpdates, 1);
}

TEST_F(WormTest, ActualSpeedAndLineOfSight)
{
    PlaceInEarth(0, -100, 1, 0, 1);
    for (int t = 0; t < 20; t++)
        Tick();
    // The actual speed is measured from the last move, times 33 ticks a second. After a collision
    // with an actor that move no longer tells how fast the worm is going, so its own speed vector
    // is used instead.
    const TVector2D_16 measured = (worm->position - worm->previousPosition) * FIXED_FLOAT_16::FromInt(33);
    EXPECT_EQ(worm->GetActualSpeedVector(), measured);
    worm->actorCollision = true;
    EXPECT_EQ(worm->GetActualSpeedVector(), worm->GetSpeedVector());
    worm->actorCollision = false;
    // The circle of sight is moved ahead by a fifth of the actual speed: at 150 a second its
    // centre lies 30 units in front of the head.
    worm->ProcessLineOfSight();
    EXPECT_EQ(worm->lineOfSight.position,
              worm->position + worm->movementDirection * (worm->GetActualSpeed() / 5));
}

TEST_F(WormTest, ControllersSteerTheWormThroughItsInterface)
{
    PlaceInEarth(0, -100, 1, 0, 0);
    // The same worm, seen only through the interface, so the calls below have to reach its own
    // methods and give the usual 450 and -270.
    IMovementController* steering = worm.get();
    for (int t = 0; t < 6; t++)
        Tick();
    steering->SetBurrowAcceleration(F(1));
    steering->TurnToDirection(V(0, -1), F(-1));
    EXPECT_EQ(worm->burrowThrust, F(450));
    EXPECT_EQ(worm->turnSpeed, F(-270));
    EXPECT_EQ(steering->GetDirection(), worm->movementDirection);
    steering->ClearInputDirection();
    EXPECT_EQ(worm->inputDirection, V(0, 0));
}

} // namespace
