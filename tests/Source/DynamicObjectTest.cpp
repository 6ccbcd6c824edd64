/*
 * Tests the life of a dynamic object: moving, falling, being destroyed, exploding and hanging from
 * a parachute. A test sets public fields on an object, runs ticks or calls one step directly, then
 * compares raw fixed point results with the tick arithmetic. Side effects are read from the
 * fixture's game, whose world, window, sound list and drawer record what the object asked of them.
 * The parachute tests add a second object linked both ways to the first, so they also check that
 * neither side keeps a pointer to the other once it is gone.
 */
#include "DynamicObject.h"

#include "Parachute.h"
#include "WorldTestGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace world_test;

namespace
{

// The length of a tick in 16.16 fixed point: 65536 / 33 is 1985.9, cut to 1985. The lost fraction
// is why 33 ticks fall slightly short of a full second.
const int32_t DT = 1985;

// Hears events and keeps them, with the order of everyone who heard.
class CListeningObject : public CBaseObject
{
public:
    // The list is shared between listeners and not owned, so it has to outlive them.
    CListeningObject(CGameBase* game, int name, std::vector<int>* heard)
        : CBaseObject(game), m_nName(name), m_pHeard(heard)
    {
    }
    void NotifyObjectEvent(CBaseObject* /*sender*/, int event) override
    {
        // Name and event share one number: listener 2 hearing event 0 adds 20. This stays readable
        // while events are below 10.
        m_pHeard->push_back(m_nName * 10 + event);
    }

private:
    int m_nName;
    std::vector<int>* m_pHeard;
};

// A 10 x 10 square about the position.
void GiveSquareShape(CObjectWithShape& object)
{
    // Half the height is 5, so an object with this shape rests on ground at y 0 when its own y is
    // 5.
    const TVector2D_16 corners[4] = {V(-5, 5), V(5, 5), V(5, -5), V(-5, -5)};
    object.SetShape(corners, 4);
}

class DynamicObjectTest : public ::testing::Test
{
protected:
    CWorldTestGame game;
};

TEST_F(DynamicObjectTest, MotionFollowsTheTickArithmetic)
{
    struct Case
    {
        const char* name;
        FIXED_FLOAT_16 speed;
        FIXED_FLOAT_16 acceleration;
        int ticks;
        int32_t expectedSpeed;
        int32_t expectedAcceleration;
        int32_t expectedX; // INT32_MIN: not checked
    };
    // Distance is speed x 1985 in raw units: 6488 x 1985 / 65536 is 196.5, cut to 196. In the
    // stopping case 0.05 + 0.5 x 0.0303 is about 0.065, which is too slow and becomes 0. In the
    // capped case 999 + 30.3 would pass 1000.
    const Case cases[] = {
        // 33 x 1985 a tick, so a second of 33.0 a second is 32.984.
        {"33 ticks at 33.0", F(33), F(0), 33, 33 << 16, 0, 2161665},
        // The floor holds only while accelerating.
        {"0.099 coasts", FIXED_FLOAT_16::FromRaw(6488), F(0), 1, 6488, 0, 196},
        {"slow and accelerating stops", F(0.05), F(0.5), 1, 0, F(0.5).Raw(), 0},
        {"negative acceleration is stored as 0", F(10), F(-5), 1, 10 << 16, 0, INT32_MIN},
        {"2000 is cut to 1000", F(2000), F(0), 1, 1000 << 16, 0, 1985000},
        {"accelerated speed is capped", F(999), F(1000), 1, 1000 << 16, 1000 << 16, INT32_MIN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDynamicObject object(&game);
        object.speed = c.speed;
        object.movementDirection = V(1, 0);
        object.acceleration = c.acceleration;
        object.accelerationDirection = V(1, 0);
        for (int i = 0; i < c.ticks; i++)
            object.RunProcess();
        EXPECT_EQ(object.speed.Raw(), c.expectedSpeed);
        EXPECT_EQ(object.acceleration.Raw(), c.expectedAcceleration);
        // The sentinel marks cases that are about the stored speed or acceleration and not the
        // distance.
        if (c.expectedX != INT32_MIN)
        {
            EXPECT_EQ(object.position.x.Raw(), c.expectedX);
        }
        EXPECT_FALSE(object.removed);
    }
}

TEST_F(DynamicObjectTest, OneTickAtSpeed33AdvancesBy65505AndRecordsTheSegment)
{
    CDynamicObject object(&game);
    object.position = V(1, 2);
    object.speed = F(33);
    object.movementDirection = V(1, 0);
    object.RunProcess();
    // 33 x 1985 is 65505, just under one whole unit.
    EXPECT_EQ(object.position.x.Raw(), (1 << 16) + 33 * DT);
    EXPECT_EQ(object.previousPosition, V(1, 2));
    EXPECT_EQ(object.sampleStart, V(1, 2));
    EXPECT_EQ(object.sampleEnd, object.position);
    // The velocity is the tick's step times 33, so it gives 2161665 and not the 2162688 that the
    // speed field holds.
    EXPECT_EQ(object.GetMovementSpeedVector().x.Raw(), 33 * DT * 33);
}

TEST_F(DynamicObjectTest, ObjectsFarOutsideTheLevelAreRemoved)
{
    // The level: x from -1000 to 1000, y from 300 down to -500.
    struct Case
    {
        TVector2D_16 position;
        bool removed;
    };
    // Removal starts 1000 units beyond an edge and includes that distance: 300 + 1000 = 1300 at
    // the top and -500 - 1000 = -1500 at the bottom. The value one unit nearer is kept.
    const Case cases[] = {
        {V(-1999, 0), false}, {V(-2000, 0), true}, {V(1999, 0), false},  {V(2000, 0), true},
        {V(0, 1299), false},  {V(0, 1300), true},  {V(0, -1499), false}, {V(0, -1500), true},
    };
    for (const Case& c : cases)
    {
        CDynamicObject object(&game);
        object.position = c.position;
        object.RunProcess();
        EXPECT_EQ(object.removed, c.removed) << c.position.x.ToDouble() << ", " << c.position.y.ToDouble();
    }
}

TEST_F(DynamicObjectTest, RotationFloorsAndTurnsAnticlockwise)
{
    CDynamicObject slow(&game);
    GiveSquareShape(slow);
    slow.angularSpeed = F(0.005);
    slow.angularAcceleration = F(0.1);
    slow.RunProcess();
    // 0.005 + 0.1 x dt stays under 0.01.
    EXPECT_EQ(slow.angularSpeed.Raw(), 0);
    // The rotation is kept as a direction vector, and (0, 1) means not turned.
    EXPECT_EQ(slow.rotation, V(0, 1));

    CDynamicObject turning(&game);
    // The first vertex starts at y 0, so after the turn the sign of its y alone tells the
    // direction.
    const TVector2D_16 spoke[3] = {V(10, 0), V(0, 1), V(0, -1)};
    turning.SetShape(spoke, 3);
    turning.angularSpeed = F(1);
    turning.RunProcess();
    EXPECT_GT(turning.GetVertex(0).y.Raw(), 0);
    EXPECT_EQ(turning.rotationAtTickStart, V(0, 1));
    EXPECT_EQ(turning.rotationAtTickEnd, turning.rotation);

    CDynamicObject clamped(&game);
    clamped.angularAcceleration = F(2000);
    clamped.RunProcess();
    // The acceleration is cut to 1000 in the field itself, just as the linear one is.
    EXPECT_EQ(clamped.angularAcceleration.Raw(), 1000 << 16);
}

TEST_F(DynamicObjectTest, SamplePositionClampsAndWritesBack)
{
    CDynamicObject object(&game);
    object.SetSamplingPositions(V(0, 0), V(10, 20));
    // The time is passed by reference and comes back limited to 0..1, so the caller learns which
    // moment was really used.
    FIXED_FLOAT_16 t = F(1.5);
    EXPECT_EQ(object.GetSamplePosition(t), V(10, 20));
    EXPECT_EQ(t, F(1));
    t = F(-0.5);
    EXPECT_EQ(object.GetSamplePosition(t), V(0, 0));
    EXPECT_EQ(t, F(0));
    t = F(0.5);
    EXPECT_EQ(object.GetSamplePosition(t), V(5, 10));
}

TEST_F(DynamicObjectTest, FallingObjectsLandOrBreak)
{
    // Without gravity the speed at impact is exactly the one the case sets.
    game.world.gravity = TVector2D_16();
    struct Case
    {
        const char* name;
        FIXED_FLOAT_16 speed;
        TVector2D_16 direction;
        bool destroyed;
    };
    // Only the downward part is held against the limit of 8: 8.75 x 0.8 is 7.0, so the object
    // lands although its full speed is above the limit.
    const Case cases[] = {
        {"down at 9.0 breaks", F(9), V(0, -1), true},
        {"down at 7.0 lands", F(8.75), V(-0.6, -0.8), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDynamicObject object(&game);
        GiveSquareShape(object);
        // Both cases cross the gap within one tick: even the slower falls 7.0 x 0.0303, about
        // 0.21.
        object.position = V(0, 5.1); // bottom 0.1 above the surface
        object.landingSpeedLimit = F(8);
        object.speed = c.speed;
        object.movementDirection = c.direction;
        const FIXED_FLOAT_16 vx = c.speed * c.direction.x;
        object.MoveFreeFallingOrWithParachute();
        EXPECT_EQ(object.destroyed, c.destroyed);
        if (c.destroyed)
            continue;
        EXPECT_EQ(object.position.y, F(5));
        // Landing drops the vertical part and keeps the sideways one. Speed is a magnitude, so
        // -5.25 along x becomes 5.25 with the direction (-1, 0).
        EXPECT_EQ(object.speed, -vx);
        EXPECT_EQ(object.movementDirection, V(-1, 0));
    }
}

TEST_F(DynamicObjectTest, FreeFallForcesComeFromDragFrictionAndParachute)
{
    game.world.gravity = TVector2D_16();
    CDynamicObject inAir(&game);
    GiveSquareShape(inAir);
    inAir.position = V(0, 100);
    inAir.speed = F(10);
    inAir.movementDirection = V(0, -1);
    inAir.airDrag = F(2);
    inAir.MoveFreeFallingOrWithParachute();
    // Drag grows with speed: 2 x 10 = 20.
    EXPECT_EQ(inAir.acceleration, F(20));

    ASSERT_EQ(inAir.destroyed, false);
    inAir.UseParachute(F(0), F(20));
    ASSERT_NE(inAir.parachute, nullptr);
    // Speed and direction are set again so that both measurements start from the same fall, and
    // the rise from 20 to 150 is due to the parachute.
    inAir.speed = F(10);
    inAir.movementDirection = V(0, -1);
    inAir.MoveFreeFallingOrWithParachute();
    EXPECT_EQ(inAir.acceleration, F(150));

    // On the ground gravity's y is dropped and friction works on x.
    CDynamicObject grounded(&game);
    GiveSquareShape(grounded);
    grounded.position = V(0, 5);
    grounded.speed = F(10);
    grounded.movementDirection = V(1, 0);
    grounded.groundFriction = F(3);
    // A pull this strong would swamp the friction of 3 x 10 = 30 if its y part still counted on
    // the ground.
    game.world.gravity = V(0, -500);
    grounded.MoveFreeFallingOrWithParachute();
    EXPECT_EQ(grounded.acceleration, F(30));
    EXPECT_EQ(grounded.position.y, F(5));
}

TEST_F(DynamicObjectTest, DestroyTellsObserversInListOrderEveryTime)
{
    std::vector<int> heard;
    CListeningObject first(&game, 1, &heard), second(&game, 2, &heard);
    CDynamicObject object(&game);
    object.AddObserver(&first);
    object.AddObserver(&second);
    // Adding an observer twice has no effect, as the notifications below show: listener 1 is heard
    // once per Destroy.
    object.AddObserver(&first);
    object.Destroy(true);
    EXPECT_TRUE(object.destroyed);
    EXPECT_TRUE(object.destroyedByWorm);
    EXPECT_TRUE(object.destructionAnimationRunning);
    // A second Destroy is not ignored. It notifies the observers again, so they must cope with
    // hearing the event twice.
    object.Destroy(false);
    EXPECT_EQ(heard, (std::vector<int>{10, 20, 10, 20}));
    object.RemoveObserver(&first);
    ASSERT_EQ(object.observers.GetCount(), 1);
    EXPECT_EQ(object.observers[0], &second);
}

TEST_F(DynamicObjectTest, DestroyedObjectStopsTickingAndIsRemovedWhenItsAnimationEnds)
{
    CDynamicObject object(&game);
    object.speed = F(33);
    object.movementDirection = V(1, 0);
    object.Destroy(false);
    // Set after Destroy to replace the length it chose, so that the animation ends on the second
    // tick.
    object.destructionCounter = 2;
    object.RunProcess();
    EXPECT_EQ(object.position.x.Raw(), 0);
    EXPECT_FALSE(object.removed);
    object.RunProcess();
    EXPECT_TRUE(object.removed);
    EXPECT_FALSE(object.destructionAnimationRunning);

    // 0x1000 keeps the tick running.
    CDynamicObject runner(&game);
    runner.flags |= OBJECT_FLAG_RUNS_WHEN_DESTROYED;
    runner.speed = F(33);
    runner.movementDirection = V(1, 0);
    runner.Destroy(false);
    // Long enough that the single tick below cannot end the animation and hide the movement.
    runner.destructionCounter = 5;
    runner.RunProcess();
    EXPECT_EQ(runner.position.x.Raw(), 33 * DT);
}

TEST_F(DynamicObjectTest, DestroyedVehiclesQueueOrSetOffChainExplosions)
{
    struct Case
    {
        double y;
        bool queued;
    };
    // Heights from 0 to 20, both ends included, go into the queue; anything above or below
    // explodes at once. In fixed point 20.0001 is still 6 raw steps above 20, so it tests the edge
    // closely.
    const Case cases[] = {{10, true}, {0, true}, {20, true}, {20.0001, false}, {25, false}, {-1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.y);
        // The cases share one world, so the records of the previous case have to go first.
        game.world.chainTimers.clear();
        game.world.explosions.clear();
        CDynamicObject vehicle(&game);
        vehicle.flags |= OBJECT_FLAG_VEHICLE;
        vehicle.type = OBJECT_TYPE_TANK;
        vehicle.variant = 3;
        vehicle.chainDepth = 2;
        vehicle.maxHealth = F(40);
        vehicle.position = V(123, c.y);
        vehicle.Destroy(true);
        if (c.queued)
        {
            ASSERT_EQ(game.world.chainTimers.size(), 1u);
            EXPECT_TRUE(game.world.explosions.empty());
            const ChainExplosionTimer& timer = game.world.chainTimers[0];
            // The timer carries a full copy of what the later blast needs: the damage comes from
            // maxHealth, and the chain depth is passed on as it was, still 2.
            EXPECT_EQ(timer.ticksLeft, 11);
            EXPECT_EQ(timer.x, F(123));
            EXPECT_EQ(timer.damage, F(40));
            EXPECT_EQ(timer.radius, F(60));
            EXPECT_EQ(timer.chainDepth, 2);
            EXPECT_EQ(timer.sourceType, OBJECT_TYPE_TANK);
            EXPECT_EQ(timer.sourceVariant, 3);
            EXPECT_EQ(timer.sourceFlags, vehicle.flags);
            EXPECT_TRUE(timer.byWorm);
        }
        else
        {
            ASSERT_EQ(game.world.explosions.size(), 1u);
            EXPECT_TRUE(game.world.chainTimers.empty());
            EXPECT_EQ(game.world.explosions[0].position, vehicle.position);
            EXPECT_EQ(game.world.explosions[0].radius, F(60));
            EXPECT_EQ(game.world.explosions[0].damage, F(40));
            EXPECT_TRUE(game.world.explosions[0].byWorm);
        }
    }
}

// Restores the kind hooks a test changed.
class ScopedKindHooks
{
public:
    // The hooks are shared by the whole process. Restoring them in the destructor also covers a
    // test that leaves early through a failed ASSERT.
    ScopedKindHooks() : m_Saved(ObjectKindHooks()) {}
    ~ScopedKindHooks() { ObjectKindHooks() = m_Saved; }

private:
    TObjectKindHooks m_Saved;
};

// A global because the hook below is a lambda without captures and can reach no local list.
std::vector<CDynamicObject*> g_CarsThatDroppedLoads;

TEST_F(DynamicObjectTest, DestroyedCarDropsItsLoad)
{
    ScopedKindHooks hooks;
    g_CarsThatDroppedLoads.clear();
    ObjectKindHooks().spawnCarriedItem = [](CDynamicObject* car) { g_CarsThatDroppedLoads.push_back(car); };
    CDynamicObject car(&game), tank(&game);
    car.flags |= OBJECT_FLAG_VEHICLE;
    car.type = OBJECT_TYPE_CAR;
    tank.flags |= OBJECT_FLAG_VEHICLE;
    tank.type = OBJECT_TYPE_TANK;
    car.Destroy(false);
    tank.Destroy(false);
    // Both are vehicles, so it is the car type and not the vehicle flag that decides.
    EXPECT_EQ(g_CarsThatDroppedLoads, (std::vector<CDynamicObject*>{&car}));
}

TEST_F(DynamicObjectTest, ExplosionLengthAndFadeFollowTheFrameCount)
{
    struct Case
    {
        int frames;
        int counter;
        int fadeStep;
    };
    // More frames mean a longer explosion and a gentler fade: 4 frames last 10 ticks and fade by
    // 48 a tick, 20 frames last 53 and fade by 9.
    const Case cases[] = {{1, 2, 194}, {4, 10, 48}, {10, 26, 19}, {20, 53, 9}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        // The frame count is part of the name, so a later case cannot pick up the set of an
        // earlier one.
        CSpriteSet* set = game.AddLoadedSet(("explosion" + std::to_string(c.frames)).c_str(), c.frames);
        game.window.explosionSprites[EXPLOSION_SPRITES_FRAMES] = set;
        CDynamicObject object(&game);
        object.StartDestroyedExplosion();
        EXPECT_EQ(object.destructionCounter, c.counter);
        EXPECT_EQ(object.explosionFadeStep, F(c.fadeStep));
        // Frame positions count 256 to a frame, unlike the alpha and scale values, which are
        // 16.16. A step of 102 is about 0.4 frames a tick.
        EXPECT_EQ(object.explosionFrameCount.Raw(), c.frames * 256);
        EXPECT_EQ(object.explosionFrameStep.Raw(), 102);
        EXPECT_EQ(object.explosionAlpha, F(255));
        EXPECT_EQ(object.flashScale.Raw(), 1311);
    }
}

TEST_F(DynamicObjectTest, ExplosionAlphaFallsOncePastHalfItsFrames)
{
    game.window.explosionSprites[EXPLOSION_SPRITES_FRAMES] = game.AddLoadedSet("explosion", 4);
    CDynamicObject object(&game);
    object.StartDestroyedExplosion();
    for (int tick = 1; tick <= 5; tick++)
        object.ProcessDestroyedExplosion();
    // Frame 510/256, just under 2.0.
    EXPECT_EQ(object.explosionFrame.Raw(), 510);
    EXPECT_EQ(object.explosionAlpha, F(255));
    // The flash does not wait for the halfway point: it loses 20 a tick from the start, 100 after
    // five.
    EXPECT_EQ(object.flashAlpha, F(255 - 100));
    EXPECT_EQ(object.flashScale.Raw(), 1311 + 5 * 6554);
    object.ProcessDestroyedExplosion();
    EXPECT_EQ(object.explosionAlpha, F(255 - 48));
}

TEST_F(DynamicObjectTest, VehicleExplosionsTakeTurnsWithThreeSounds)
{
    game.window.explosionSprites[EXPLOSION_SPRITES_FRAMES] = game.AddLoadedSet("explosion", 4);
    game.window.explosionSoundCounter = 0;
    for (int i = 0; i < 4; i++)
    {
        CDynamicObject vehicle(&game);
        vehicle.flags |= OBJECT_FLAG_VEHICLE;
        vehicle.StartDestroyedExplosion();
        if (i == 0)
        {
            // The counter names the sound to play next. From 0 the first vehicle plays 9 and
            // leaves 10, and after 11 it goes back to 9.
            EXPECT_EQ(game.window.explosionSoundCounter, 10);
        }
    }
    CDynamicObject projectile(&game);
    projectile.type = OBJECT_TYPE_PROJECTILE;
    projectile.StartDestroyedExplosion();
    // The projectile's own sound, 8, comes last and takes no turn in the cycle.
    EXPECT_EQ(game.sounds, (std::vector<int>{9, 10, 11, 9, 8}));
    EXPECT_EQ(game.window.shakes, 5);

    // A running destruction animation does not shake the earth again.
    projectile.PlayDestructionAnimation();
    projectile.StartDestroyedExplosion();
    EXPECT_EQ(game.window.shakes, 5);
}

TEST_F(DynamicObjectTest, ExplosionDrawsOnlyNearTheActiveArea)
{
    CSpriteSet* frames = game.AddLoadedSet("explosion", 4);
    CSpriteSet* flash = game.AddLoadedSet("flash", 1);
    CSpriteSet* otherFlash = game.AddLoadedSet("flash2", 1);
    game.window.explosionSprites[EXPLOSION_SPRITES_FRAMES] = frames;
    game.window.explosionSprites[EXPLOSION_SPRITES_FLASH] = flash;
    game.window.explosionSprites[EXPLOSION_SPRITES_ALTERNATIVE_FLASH] = otherFlash;
    struct Case
    {
        FIXED_FLOAT_16 x;
        bool drawn;
    };
    // The active area ends at 500.
    const Case cases[] = {{F(550), false},
                          {FIXED_FLOAT_16::FromRaw((550 << 16) - 655), true},
                          {F(-550), false},
                          {FIXED_FLOAT_16::FromRaw(-(550 << 16) + 655), true}};
    for (const Case& c : cases)
    {
        game.drawer.Clear();
        CDynamicObject object(&game);
        object.position = TVector2D_16(c.x, F(0));
        object.StartDestroyedExplosion();
        // Looking straight at it, so only the active area decides.
        game.window.camera.m_vCamera = TVector2D_16(F(240) - c.x, F(160));
        game.window.camera.m_vZoomCentre = TVector2D_16(c.x, F(0));
        object.DrawDestroyedExplosion(&game.screen);
        // A visible explosion makes two calls, the burst and then the flash over it.
        EXPECT_EQ(game.drawer.calls.size(), c.drawn ? 2u : 0u) << c.x.ToDouble();
    }

    game.drawer.Clear();
    game.window.camera.m_vCamera = V(240, 160);
    game.window.camera.m_vZoomCentre = V(0, 0);
    CDynamicObject object(&game);
    object.StartDestroyedExplosion();
    object.DrawDestroyedExplosion(&game.screen);
    ASSERT_EQ(game.drawer.calls.size(), 2u);
    const CRecordingObjectDrawer::TCall& burst = game.drawer.calls[0];
    EXPECT_EQ(burst.operation, CRecordingObjectDrawer::Op_RotatedBitmapAdditive);
    EXPECT_EQ(burst.source, frames->frames[0]);
    EXPECT_EQ(burst.x.Raw(), 240 * 256);
    // Screen y grows downwards, so 160 + 10 is lower on the screen.
    EXPECT_EQ(burst.y.Raw(), 170 * 256); // 10.0 below the object
    EXPECT_EQ(burst.scale, F(1.5));
    EXPECT_EQ(burst.r, 255);
    EXPECT_EQ(burst.g, 224);
    EXPECT_EQ(burst.b, 208);
    // The drawer takes alpha as a distance from full strength: explosionAlpha 255 arrives as 0.
    EXPECT_EQ(burst.alpha, 0);
    const CRecordingObjectDrawer::TCall& glow = game.drawer.calls[1];
    EXPECT_EQ(glow.source, flash->frames[0]);
    EXPECT_EQ(glow.scale.Raw(), 1311);
    EXPECT_EQ(glow.g, 192);
    EXPECT_EQ(glow.b, 128);

    game.drawer.Clear();
    object.flags |= OBJECT_FLAG_UNDERGROUND;
    object.DrawDestroyedExplosion(&game.screen);
    ASSERT_EQ(game.drawer.calls.size(), 2u);
    EXPECT_EQ(game.drawer.calls[1].source, otherFlash->frames[0]);

    game.drawer.Clear();
    // The sprites belong to the window, so without one there is nothing to draw, and the call must
    // simply return.
    game.hasWindow = false;
    object.DrawDestroyedExplosion(&game.screen);
    EXPECT_TRUE(game.drawer.calls.empty());
}

TEST_F(DynamicObjectTest, DrawingTurnsWithTheShapeAndStopsWhenDestroyed)
{
    game.AddLoadedSet("crate", 1);
    CDynamicObject object(&game);
    ASSERT_EQ(object.AddSpriteSet("crate"), 1);
    GiveSquareShape(object);
    object.angle = F(5);
    object.PreDraw(&game.screen);
    EXPECT_EQ(object.drawAngle, F(5));
    object.RotateShape(F(30));
    object.PreDraw(&game.screen);
    // The drawn angle is the object's own 5 plus the 30 the shape has turned. The tolerance allows
    // for reading the turn back from the fixed point shape.
    EXPECT_NEAR(object.drawAngle.ToDouble(), 35, 1.0);
    EXPECT_EQ(object.angle, F(5));
    EXPECT_TRUE(object.IsVisibleOnScreenToDraw(&game.screen));
    object.Draw(&game.screen);
    object.DrawAdditive(&game.screen);
    // One call from Draw and one from DrawAdditive.
    EXPECT_EQ(game.drawer.calls.size(), 2u);

    game.drawer.Clear();
    object.Destroy(false);
    object.Draw(&game.screen);
    object.DrawDamaged(&game.screen);
    object.DrawAdditive(&game.screen);
    EXPECT_TRUE(game.drawer.calls.empty());
}

TEST_F(DynamicObjectTest, PointVelocityAddsTheTurn)
{
    CDynamicObject object(&game);
    object.speed = F(2);
    object.movementDirection = V(1, 0);
    object.angularSpeed = F(0.5);
    // The turn adds (-0.5 x 6, 0.5 x 4) = (-3, 2) to the object's own (2, 0), which makes (-1, 2).
    EXPECT_EQ(object.GetSpeedVectorAt(V(4, 6)), V(2 - 3, 2));
    // The earlier positions move along with the current one, so the shift does not look like
    // travel during the tick.
    object.OffsetPosition(V(1, 1));
    EXPECT_EQ(object.position, V(1, 1));
    EXPECT_EQ(object.previousPosition, V(1, 1));
    EXPECT_EQ(object.sampleEnd, V(1, 1));
}

class ParachuteTest : public DynamicObjectTest
{
protected:
    // A crate that opened a parachute 20 units above its position.
    CDynamicObject* OpenCrate()
    {
        CDynamicObject* crate = new CDynamicObject(&game);
        GiveSquareShape(*crate);
        crate->position = V(10, 100);
        // The world takes the crate before the parachute opens, which makes the parachute the
        // second object added. Tests free either of them through the world.
        game.world.AddObject(crate);
        crate->UseParachute(F(0), F(20));
        return crate;
    }
};

TEST_F(ParachuteTest, OpeningAddsAWatchedParachuteToTheWorld)
{
    CDynamicObject* crate = OpenCrate();
    CParachute* parachute = crate->parachute;
    ASSERT_NE(parachute, nullptr);
    ASSERT_EQ(game.world.added.size(), 2u);
    EXPECT_EQ(game.world.added[1], parachute);
    EXPECT_EQ(parachute->type, OBJECT_TYPE_PARACHUTE);
    EXPECT_EQ(parachute->owner, crate);
    EXPECT_EQ(parachute->position, V(10, 120));
    ASSERT_EQ(parachute->observers.GetCount(), 1);
    // The crate watches its parachute, which is how it learns of the parachute's destruction.
    EXPECT_EQ(parachute->observers[0], crate);
    EXPECT_TRUE(crate->parachuteInUse);
}

TEST_F(ParachuteTest, TheCanopySwingsBetweenItsLimits)
{
    CDynamicObject* crate = OpenCrate();
    std::vector<int32_t> swing, displayed;
    for (int tick = 0; tick < 18; tick++)
    {
        crate->RunProcess();
        swing.push_back(crate->swingAngle.Raw());
        displayed.push_back(crate->displayedSwingAngle.Raw());
    }
    for (int tick = 0; tick < 16; tick++)
        EXPECT_EQ(swing[size_t(tick)], (tick + 1) * 19661) << tick;
    EXPECT_EQ(swing[16], 5 << 16);
    EXPECT_EQ(swing[17], (5 << 16) - 19661);
    // Eased: slow at the ends, the full swing at the limit.
    EXPECT_NEAR(displayed[16], 5 << 16, 700);
    EXPECT_LT(displayed[15] - displayed[14], displayed[1] - displayed[0]);
    // The test ticks just the crate, so it is the crate that carries the parachute along.
    EXPECT_EQ(crate->parachute->position, crate->position + V(0, 20));
}

TEST_F(ParachuteTest, TheCanopyFadesOnlyWhileItsObjectLives)
{
    CDynamicObject* crate = OpenCrate();
    crate->parachute->Destroy(false);
    EXPECT_EQ(crate->parachute, nullptr);
    EXPECT_TRUE(crate->canopyFading);
    for (int tick = 1; tick <= 15; tick++)
        crate->RunProcess();
    // The fade takes 16 a tick: 15 ticks make -240. The next would make -256, so it stops at -255
    // and ends the fade.
    EXPECT_EQ(crate->canopyAlpha, -240);
    EXPECT_TRUE(crate->canopyFading);
    crate->RunProcess();
    EXPECT_EQ(crate->canopyAlpha, -255);
    EXPECT_FALSE(crate->canopyFading);
    // The canopy shrinks by 2621, about 0.04, a tick and is down to roughly 0.36 when the fade
    // ends.
    EXPECT_EQ(crate->canopyScale.Raw(), 65536 - 16 * 2621);

    CDynamicObject* other = OpenCrate();
    CParachute* parachute = other->parachute;
    // Destroying the object takes the parachute with it. The link is cleared as before, but no
    // fade starts, because the canopy has nobody left to hang from.
    other->Destroy(false);
    EXPECT_TRUE(parachute->destroyed);
    EXPECT_EQ(other->parachute, nullptr);
    EXPECT_FALSE(other->canopyFading);
}

TEST_F(ParachuteTest, LandingDestroysTheParachute)
{
    game.world.gravity = TVector2D_16();
    CDynamicObject* crate = OpenCrate();
    CParachute* parachute = crate->parachute;
    // The bottom is 0.01 above the ground and a tick at speed 1 falls about 0.03, so the crate
    // touches down in this one move.
    crate->position = V(10, 5.01);
    crate->speed = F(1);
    crate->movementDirection = V(0, -1);
    crate->MoveFreeFallingOrWithParachute();
    EXPECT_TRUE(parachute->destroyed);
    EXPECT_EQ(crate->parachute, nullptr);
    EXPECT_TRUE(crate->canopyFading);
}

class CRefusingParachute : public CParachute
{
public:
    explicit CRefusingParachute(CGameBase* game) : CParachute(game) {}
    // Returning 0 refuses the variant, which makes the setting up of the parachute fail.
    int SelectVariant(int) override { return 0; }
};

TEST_F(ParachuteTest, AParachuteThatCannotBeMadeEndsTheGame)
{
    ScopedKindHooks hooks;
    ObjectKindHooks().createParachute = [](CGameBase* g) -> CParachute* { return new CRefusingParachute(g); };
    CDynamicObject crate(&game);
    crate.UseParachute(F(0), F(20));
    // The failure is fatal to the game, yet the crate is left as if no parachute had been asked
    // for, and the world receives nothing.
    EXPECT_TRUE(game.IsFinished());
    EXPECT_EQ(crate.parachute, nullptr);
    EXPECT_FALSE(crate.parachuteInUse);
    EXPECT_TRUE(game.world.added.empty());
}

TEST_F(ParachuteTest, SwingOffsetHangsTheObjectUnderTheCanopy)
{
    CDynamicObject plain(&game);
    EXPECT_EQ(plain.GetSwingUnderParachuteOffset(), TVector2D_16());
    CDynamicObject* crate = OpenCrate();
    // Unswung: straight below, the offset plus the object's height.
    const TVector2D_16 offset = crate->GetSwingUnderParachuteOffset();
    EXPECT_EQ(offset.x.Raw(), 0);
    // The offset is measured from the resting place under the canopy, so without a swing it is
    // zero.
    EXPECT_EQ(offset.y.Raw(), 0);
    crate->displayedSwingAngle = F(5);
    const TVector2D_16 swung = crate->GetSwingUnderParachuteOffset();
    // The arm is 30 long, the parachute offset of 20 plus the object's height of 10, so 5 degrees
    // move it about 2.6 sideways.
    EXPECT_NEAR(swung.x.ToDouble(), 30 * std::sin(5 * 3.14159265 / 180), 0.01);
}

TEST_F(ParachuteTest, CanopyDrawsAboveTheObjectAndThenFades)
{
    CWinDibBitmap canopy(&game);
    canopy.Create(40, 30);
    game.window.parachuteBitmap = &canopy;
    CDynamicObject* crate = OpenCrate();
    crate->displayedSwingAngle = F(-2);
    crate->DrawUsedParachute(&game.screen);
    ASSERT_EQ(game.drawer.calls.size(), 1u);
    const CRecordingObjectDrawer::TCall& open = game.drawer.calls[0];
    EXPECT_EQ(open.operation, CRecordingObjectDrawer::Op_RotatedBitmapWithSourceOrigin);
    EXPECT_EQ(open.x.Raw(), (240 + 10) * 256);
    // World y points up and screen y down: 100 + 20 + 10 = 130 above the origin is drawn at 160 -
    // 130 = 30.
    EXPECT_EQ(open.y.Raw(), (160 - 130) * 256); // object y + offset + height
    // A negative swing is brought into 0..360, so -2 is drawn as 358.
    EXPECT_EQ(open.angle.Raw(), 358 * 256);
    EXPECT_EQ(open.originX.Raw(), 20 * 256);
    // The open canopy turns about the middle of its width and one pixel from its edge in y. Once
    // it fades the pivot moves to 29, one pixel short of the 30 pixel height.
    EXPECT_EQ(open.originY.Raw(), 256);
    EXPECT_EQ(open.alpha, 0);
    EXPECT_EQ(open.scale, F(1));

    crate->parachute->Destroy(false);
    crate->RunProcess();
    game.drawer.Clear();
    crate->DrawUsedParachute(&game.screen);
    ASSERT_EQ(game.drawer.calls.size(), 1u);
    EXPECT_EQ(game.drawer.calls[0].originY.Raw(), 29 * 256);
    EXPECT_EQ(game.drawer.calls[0].alpha, -16);
    // The loose canopy is drawn upright, although it was swinging when the parachute went.
    EXPECT_EQ(game.drawer.calls[0].angle.Raw(), 0);
}

TEST_F(ParachuteTest, DeletingEitherSideLeavesNoLink)
{
    // The world deletes the parachute first: the crate forgets it.
    CDynamicObject* crate = OpenCrate();
    game.world.DeleteAdded(crate->parachute);
    EXPECT_EQ(crate->parachute, nullptr);
    // Both calls would reach into the freed parachute if the crate still held its pointer.
    crate->RunProcess();
    crate->Destroy(false);

    // The world deletes the crate first: the parachute forgets its owner
    // and stops telling it anything.
    CDynamicObject* other = OpenCrate();
    CParachute* parachute = other->parachute;
    game.world.DeleteAdded(other);
    EXPECT_EQ(parachute->owner, nullptr);
    EXPECT_EQ(parachute->observers.GetCount(), 0);
    // With the crate gone from the observers, this destruction notifies nobody instead of a
    // deleted object.
    parachute->Destroy(false);

    // A second parachute replaces the first, which no longer names the
    // crate once it is gone.
    CDynamicObject* twice = OpenCrate();
    CParachute* first = twice->parachute;
    twice->UseParachute(F(0), F(30));
    // The first parachute is still alive in the world here, so the two addresses are bound to
    // differ.
    EXPECT_NE(twice->parachute, first);
    EXPECT_EQ(first->owner, nullptr);
    EXPECT_EQ(first->observers.GetCount(), 0);
    game.world.DeleteAdded(twice);
    // The replaced parachute still belongs to the world and is freed after the crate, when its
    // cleared owner link keeps it from touching the dead crate.
    game.world.DeleteAdded(first);
}

} // namespace
