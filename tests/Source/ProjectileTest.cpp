/*
 * Drives single projectiles, rockets, mines and drill bombs through a fake combat game and checks
 * what they do to themselves and to that game. A test builds a projectile with Make, calls
 * RunProcess once per tick, then reads the projectile's fields or what the game recorded: sounds,
 * explosions, chain timers, added objects and draw calls. Those records grow for as long as the
 * test runs, so a test with several cases has to clear what it counts between them. World y points
 * up with the ground at 0. The save tests write a projectile's record, read it into a fresh one
 * and compare the two.
 */
#include "Projectile.h"

#include "CombatTestGame.h"
#include "DrillBomb.h"
#include "LaserBeam.h"
#include "LogCapture.h"
#include "Mine.h"
#include "ObjectCreator.h"
#include "Parachute.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "Rocket.h"

#include <gtest/gtest.h>

#include <memory>

using namespace world_test;

namespace
{

// GoogleTest builds a new fixture for each TEST_F, so records, gravity and stage settings changed
// by one test do not reach the next.
class ProjectileTest : public ::testing::Test
{
protected:
    // Made as a weapon makes it: through the creator, then loaded and
    // initialised, then launched.
    template <class T>
    std::unique_ptr<T> Make(int kind, TVector2D_16 at = TVector2D_16(),
                            TVector2D_16 velocity = TVector2D_16())
    {
        // The creator is needed just for this call; the projectile outlives it and refers to the
        // game instead.
        const CObjectCreator creator(&game);
        // The cast gives null when the class made for this kind is not T, so asking for a CMine
        // with a rocket kind fails here.
        T* made = dynamic_cast<T*>(creator.CreateProjectile(kind));
        EXPECT_NE(made, nullptr) << kind;
        // EXPECT_NE lets the function run on, and the ASSERT macros need a void function, so the
        // null case has to leave by hand.
        if (!made)
            return nullptr;
        EXPECT_EQ(made->LoadSprites(), 1);
        EXPECT_EQ(made->Init(), 1);
        made->position = at;
        // The velocity is stored as a length and a unit direction: (0, -300) becomes speed 300 and
        // direction (0, -1).
        made->speed = velocity.Length();
        TVector2D_16 direction = velocity;
        direction.Normalize();
        made->movementDirection = direction;
        // With no velocity the direction stays (0, 0), which is no usable heading, so the
        // projectile points straight up instead.
        made->rotation = direction == TVector2D_16() ? V(0, 1) : direction;
        // Later checks on explosions count on this copy: a shell's 80 in the chain timer is its
        // base damage.
        made->damage = made->baseDamage;
        // Sent last, so that the handler sees the final position, direction and damage.
        made->NotifyObjectEvent(nullptr, PROJECTILE_EVENT_FIRED);
        // The caller owns the projectile. It dies at the end of the test body at the latest,
        // before the fixture's game that it points to.
        return std::unique_ptr<T>(made);
    }

    // Outlives the projectiles of a test, since it belongs to the fixture and they are locals of
    // the test body.
    CCombatTestGame game;
};

// Makes each kind through the base class pointer, so a single loop covers plain projectiles,
// rockets, mines, the drill bomb and the laser beam.
TEST_F(ProjectileTest, EveryKindTakesItsRowOfTheTable)
{
    struct Case
    {
        int kind;
        EObjectKindClass kindClass;
        double radius; // 0: no shape
        double damage;
        double scale;
        bool additive, explodes, trace;
    };
    // The kind numbers skip 1 and 9; the next test checks that these gaps are refused.
    const Case cases[] = {
        {2, KIND_CLASS_PROJECTILE, 2, 10, 1.0, true, false, false},
        {3, KIND_CLASS_PROJECTILE, 4, 80, 1.0, false, true, true},
        {4, KIND_CLASS_ROCKET, 4, 80, 1.0, false, true, true},
        {5, KIND_CLASS_ROCKET, 4, 80, 1.0, false, true, true},
        {6, KIND_CLASS_MINE, 7, 60, 1.0, false, true, false},
        // Half the width of its first frame (10 pixels).
        {7, KIND_CLASS_DRILL_BOMB, 5, 300, 1.0, false, true, false},
        {8, KIND_CLASS_LASER_BEAM, 0, 10, 1.0, false, false, false},
        {10, KIND_CLASS_PROJECTILE, 2, 40, 0.8, true, false, false},
        {11, KIND_CLASS_PROJECTILE, 4, 50, 0.7, false, true, true},
        {12, KIND_CLASS_PROJECTILE, 2, 80, 0.8, true, false, false},
        {13, KIND_CLASS_PROJECTILE, 2, 200, 1.0, true, false, true},
    };
    for (const Case& c : cases)
    {
        // This lookup needs no object, and must agree with the class the creator then really
        // makes.
        EXPECT_EQ(CObjectCreator::GetClassOfKind(OBJECT_TYPE_PROJECTILE, c.kind), c.kindClass) << c.kind;
        std::unique_ptr<CProjectile> p = Make<CProjectile>(c.kind);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->variant, c.kind);
        EXPECT_EQ(p->type, OBJECT_TYPE_PROJECTILE);
        EXPECT_TRUE(p->flags & OBJECT_FLAG_PROJECTILE);
        EXPECT_EQ(p->drawingLevel, 201);
        // The bounds are as wide as the diameter: radius 4 gives 8, and the beam without a shape
        // gives 0.
        EXPECT_NEAR(p->GetShapeBounds().width.ToDouble(), 2 * c.radius, 0.1) << c.kind;
        EXPECT_EQ(p->baseDamage, F(c.damage)) << c.kind;
        // Compared with a tolerance because 0.8 has no exact 16.16 value: 0.8 * 65536 is 52428.8.
        // The damages are whole numbers and can be compared exactly.
        EXPECT_NEAR(p->scale.ToDouble(), c.scale, 0.0001) << c.kind;
        EXPECT_EQ(p->additivePass, c.additive) << c.kind;
        EXPECT_EQ(p->explodes, c.explodes) << c.kind;
        EXPECT_EQ(p->trace, c.trace) << c.kind;
        // Asked of kinds that do not explode as well: a bullet also answers 80. Just the drill
        // bomb, kind 7, has the wider 128.
        EXPECT_EQ(p->GetExplosionRadius(), F(c.kind == 7 ? 128 : 80));
    }
}

// SelectVariant reports a refusal by returning 0, both for an unknown kind and for a known kind
// whose surroundings are lacking.
TEST_F(ProjectileTest, KindsThatAreNoneAndPlayWithoutAWindowAreRefused)
{
    for (int kind : {0, 1, 9, 14})
    {
        // A new object for each number, so that no earlier attempt can influence the answer.
        CProjectile p(&game);
        EXPECT_EQ(p.SelectVariant(kind), 0) << kind;
    }
    // The bullet is a valid kind, so the refusal below comes from the missing window alone.
    game.hasWindow = false;
    CProjectile p(&game);
    EXPECT_EQ(p.SelectVariant(PROJECTILE_KIND_BULLET), 0);
    CWorldTestGame bare;
    CMine mine(&bare);
    bare.AddLoadedSet("mine", 2);
    // No signal set.
    EXPECT_EQ(mine.SelectVariant(PROJECTILE_KIND_MINE), 0);
}

// Leaving sideways sets removed without destroyed. That difference is what keeps the sound, the
// explosion and the chain timer away.
TEST_F(ProjectileTest, ABulletLeavingTheLayoutSidewaysIsRemovedSilently)
{
    // The layout spans x -1000 .. 1000.
    std::unique_ptr<CProjectile> bullet = Make<CProjectile>(PROJECTILE_KIND_BULLET, V(990, 100), V(350, 0));
    int ticks = 0;
    // The limit of ten ticks turns a bullet that never leaves into a failed check instead of an
    // endless loop.
    while (!bullet->removed && ticks < 10)
    {
        bullet->RunProcess();
        ticks++;
    }
    EXPECT_TRUE(bullet->removed);
    EXPECT_FALSE(bullet->destroyed);
    // The bullet starts 10 units inside the right edge and must not vanish on its very first tick.
    EXPECT_GE(ticks, 2);
    EXPECT_TRUE(game.sounds.empty());
    EXPECT_TRUE(game.combatWorld.explosions.empty());
    EXPECT_TRUE(game.combatWorld.chainTimers.empty());
}

// One shell, two outcomes: destroyed with its centre in the ground band it leaves a chain timer,
// destroyed elsewhere it explodes at once. The two lists must never both be filled.
TEST_F(ProjectileTest, ASinkingShellExplodesAsAChainTimerOrAtOnce)
{
    struct Case
    {
        TVector2D_16 from, velocity;
        bool chainTimer;
    };
    const Case cases[] = {
        // Below the surface line while its centre is still within 0..20.
        {V(0, 10), V(0, -300), true},
        // A ground that is not the surface line: the shell sinks below it
        // far from the ground band.
        {V(0, 60), V(300, 0), false},
    };
    for (const Case& c : cases)
    {
        // The records are cleared because the checks below expect exactly one sound and one entry
        // per case.
        game.sounds.clear();
        game.combatWorld.chainTimers.clear();
        game.combatWorld.explosions.clear();
        // The surface is at 0 in the first case. In the second it is at 80, so a shell starting at
        // y 60 is already below it and yet well above the 0..20 band.
        game.combatWorld.surfaceY = c.chainTimer ? F(0) : F(80);
        std::unique_ptr<CProjectile> shell = Make<CProjectile>(PROJECTILE_KIND_SHELL, c.from, c.velocity);
        for (int i = 0; i < 5 && !shell->destroyed; i++)
            shell->RunProcess();
        ASSERT_TRUE(shell->destroyed);
        // The shell destroyed itself on the ground, so the worm gets no credit.
        EXPECT_FALSE(shell->destroyedByWorm);
        EXPECT_EQ(game.sounds, std::vector<int>{8});
        if (c.chainTimer)
        {
            ASSERT_EQ(game.combatWorld.chainTimers.size(), 1u);
            // The timer is read right after the tick that made it, before anything counts it down.
            EXPECT_EQ(game.combatWorld.chainTimers[0].ticksLeft, 11);
            EXPECT_EQ(game.combatWorld.chainTimers[0].damage, F(80));
            EXPECT_EQ(game.combatWorld.chainTimers[0].radius, F(80));
            EXPECT_TRUE(game.combatWorld.explosions.empty());
        }
        else
        {
            ASSERT_EQ(game.combatWorld.explosions.size(), 1u);
            EXPECT_EQ(game.combatWorld.explosions[0].damage, F(80));
            EXPECT_EQ(game.combatWorld.explosions[0].radius, F(80));
        }
        // It shows its explosion, then leaves.
        EXPECT_GT(shell->destructionCounter, 0);
        // destroyed and removed are separate stages: the shell keeps running while its explosion
        // shows, and must be gone within 20 more ticks.
        for (int i = 0; i < 20 && !shell->removed; i++)
            shell->RunProcess();
        EXPECT_TRUE(shell->removed);
    }
}

// The level's gravity is 500. A bullet takes a twentieth of it, 25, and a blue shard a fortieth,
// 12.5.
TEST_F(ProjectileTest, ShotsFallWithAFractionOfTheLevelsGravity)
{
    struct Case
    {
        int kind;
        double acceleration;
    };
    const Case cases[] = {{PROJECTILE_KIND_BULLET, 25.0}, {PROJECTILE_KIND_BLUE_SHARD, 12.5}};
    for (const Case& c : cases)
    {
        // Made without velocity, so drag adds nothing and the acceleration is gravity's share
        // alone.
        std::unique_ptr<CProjectile> p = Make<CProjectile>(c.kind, V(0, 100));
        p->RunProcess();
        EXPECT_NEAR(p->acceleration.ToDouble(), c.acceleration, 0.01) << c.kind;
        EXPECT_NEAR(p->accelerationDirection.y.ToDouble(), -1.0, 0.001);
        // After a tick the sprite points along the flight, replacing the upward rotation that Make
        // gave a resting shot.
        EXPECT_EQ(p->rotation, p->movementDirection);
    }
    // Drag: 0.02 of the velocity.
    game.combatWorld.gravity = TVector2D_16();
    // Gravity is zero now, so drag stands alone: 0.02 * 500 = 10.
    std::unique_ptr<CProjectile> p = Make<CProjectile>(PROJECTILE_KIND_BULLET, V(0, 100), V(500, 0));
    p->RunProcess();
    EXPECT_NEAR(p->acceleration.ToDouble(), 10.0, 0.01);
}

TEST_F(ProjectileTest, PolarBulletsUseTheirOwnSpriteAndDrawPlainAtSixTenths)
{
    // Set before the bullet is made; the plain case below likewise makes a new bullet after
    // clearing the flag instead of reusing this one.
    game.combatWindow.polarStage = true;
    std::unique_ptr<CProjectile> bullet = Make<CProjectile>(PROJECTILE_KIND_BULLET, V(0, 50));
    EXPECT_EQ(bullet->GetSprite(0, 0), game.sprites.GetSpriteSetNamed("bullet2")->frames[0]);
    // The visibility check and PreDraw come first, as in the other drawing tests here.
    bullet->IsVisibleOnScreenToDraw(&game.screen);
    bullet->PreDraw(&game.screen);
    bullet->DrawAdditive(&game.screen);
    // One call for both passes together: the polar bullet must not be drawn a second time by the
    // additive pass.
    ASSERT_EQ(game.drawer.calls.size(), 1u);
    EXPECT_EQ(game.drawer.calls[0].operation, CRecordingObjectDrawer::Op_RotatedBitmap);
    // 0.6 in 16.16 is 0.6 * 65536 = 39321.6, rounded to 39322.
    EXPECT_EQ(game.drawer.calls[0].scale, FIXED_FLOAT_16::FromRaw(39322));

    game.combatWindow.polarStage = false;
    // Without this the polar bullet's call would still be in the list and the count below would be
    // 2.
    game.drawer.Clear();
    std::unique_ptr<CProjectile> plain = Make<CProjectile>(PROJECTILE_KIND_BULLET, V(0, 50));
    EXPECT_EQ(plain->GetSprite(0, 0), game.sprites.GetSpriteSetNamed("bullet")->frames[0]);
    plain->IsVisibleOnScreenToDraw(&game.screen);
    plain->PreDraw(&game.screen);
    plain->DrawAdditive(&game.screen);
    ASSERT_EQ(game.drawer.calls.size(), 1u);
    EXPECT_EQ(game.drawer.calls[0].operation, CRecordingObjectDrawer::Op_RotatedBitmapAdditive);
}

// Gives the game four particle systems, one per effect, and tells from a system's position whether
// its effect was started. A position still at (0, 0) means it was not.
TEST_F(ProjectileTest, TracesAndBlueHitsBurstWhereTheShotIs)
{
    CQuandelParticleSystemManager2 particles(&game, &game.rotator, 4);
    // The two arrays run in parallel: effect i uses file i, and the loop below files it under
    // index i, so at(i) reads the system of effects[i].
    const EGameEffect effects[] = {GAME_EFFECT_ROCKET_TRACE, GAME_EFFECT_BLUE_TRACE,
                                   GAME_EFFECT_BLUE_HIT_GROUND, GAME_EFFECT_SPHERE_HIT};
    const char* files[] = {"Effects\\animation_rocket.pfd", "Effects\\eff_blue_trace.pfd",
                           "Effects\\eff_blue_hitground.pfd", "Effects\\eff_sphere_hit2.pfd"};
    for (int i = 0; i < 4; i++)
    {
        particles.AddParticleSystemDefenition(files[i], files[i]);
        game.effectIndex[effects[i]] = i;
    }
    game.particles = &particles;
    const auto at = [&](int i) { return particles.GetParticleSystemAt(i)->position; };

    std::unique_ptr<CProjectile> bullet = Make<CProjectile>(PROJECTILE_KIND_BULLET, V(5, 100), V(300, 0));
    bullet->RunProcess();
    // A bullet has no trace, so the rocket trace has not moved although the bullet flew a tick.
    EXPECT_EQ(at(0), TVector2D_16());
    std::unique_ptr<CProjectile> shell = Make<CProjectile>(PROJECTILE_KIND_SHELL, V(0, 100), V(300, 0));
    shell->RunProcess();
    // Particles use a y that points down, hence the sign change: a shell at height 100 has its
    // trace at about -100.
    EXPECT_EQ(at(0), TVector2D_16(shell->position.x, -shell->position.y));
    std::unique_ptr<CProjectile> shard = Make<CProjectile>(PROJECTILE_KIND_BLUE_SHARD, V(0, 50), V(0, 100));
    shard->RunProcess();
    EXPECT_EQ(at(1), TVector2D_16(shard->position.x, -shard->position.y));
    // The shard has only left its trace so far; the two hit effects wait for Destroy.
    EXPECT_EQ(at(2), TVector2D_16());
    shard->Destroy(false);
    EXPECT_EQ(at(2), TVector2D_16(shard->position.x, -shard->position.y));
    EXPECT_EQ(at(3), TVector2D_16(shard->position.x, -shard->position.y));
    // The manager is a local of this test while the game belongs to the fixture, so the game must
    // let go of it before it is destroyed.
    game.particles = nullptr;
}

// A rocket first brakes for its delay and then locks, which replaces the given target with a point
// on the ground and switches the engine to homing. The later rockets shorten the delay to test
// just the choice of that point.
TEST_F(ProjectileTest, ARocketBrakesForSixteenTicksThenHomesOnTheGroundBelowItsTarget)
{
    std::unique_ptr<CRocket> rocket = Make<CRocket>(PROJECTILE_KIND_ROCKET, V(0, 100), V(0, 200));
    rocket->targetPoint = V(300, 50);
    EXPECT_EQ(rocket->thrust, F(1000));
    EXPECT_EQ(rocket->delayTicks, 16);
    // Braking: about 13.6 times the climb in the first tick.
    const TVector2D_16 brake = rocket->GetEngineThrustVector();
    // This comes to about -2909: downwards, against the upward flight.
    EXPECT_NEAR(brake.y.ToDouble(), -200.0 * 15 * 16 / 16.5, 0.5);
    // Runs ticks 1 to 15, all still braking. The sixteenth tick below is the one that locks.
    for (int tick = 1; tick < 16; tick++)
    {
        rocket->RunProcess();
        ASSERT_FALSE(rocket->locked) << tick;
    }
    const TVector2D_16 before = rocket->position;
    rocket->RunProcess();
    ASSERT_TRUE(rocket->locked);
    EXPECT_TRUE(rocket->animating);
    // The x of (300, 50) is kept and its height dropped to the ground.
    EXPECT_EQ(rocket->targetPoint, TVector2D_16(F(300), F(0)));
    EXPECT_NE(rocket->position, before);
    // Homing: towards (300, 0) with gravity more than cancelled.
    TVector2D_16 d = rocket->targetPoint - rocket->position;
    // The direction is taken from the position after the tick, since the thrust is asked for at
    // that same position.
    d.Normalize();
    const TVector2D_16 thrust = rocket->GetEngineThrustVector();
    // The expected value repeats the fixed-point product, so the comparison can be exact.
    EXPECT_EQ(thrust.x, d.x * F(1000));
    // 91750 / 65536 is about 1.4, so the engine lifts with about 700 against a gravity of 500.
    EXPECT_EQ(thrust.y, d.y * F(1000) + FIXED_FLOAT_16::FromRaw(91750) * F(500));

    // A target above: the line through it meets the ground behind.
    std::unique_ptr<CRocket> upward = Make<CRocket>(PROJECTILE_KIND_ROCKET, V(0, 100));
    upward->targetPoint = V(100, 200);
    // Makes the very next tick the locking one.
    upward->delayTicks = 1;
    upward->RunProcess();
    ASSERT_TRUE(upward->locked);
    // From (0, 100) to (100, 200) the line rises by 1 per unit. Followed back down to height 0 it
    // arrives at x = -100.
    EXPECT_NEAR(upward->targetPoint.x.ToDouble(), -100.0, 0.1);
    EXPECT_EQ(upward->targetPoint.y, F(0));

    // Far above its line the homing point stays inside the 16.16 range.
    std::unique_ptr<CRocket> flat = Make<CRocket>(PROJECTILE_KIND_ROCKET, V(0, 30000));
    flat->targetPoint = V(20000, 30100);
    flat->delayTicks = 1;
    flat->RunProcess();
    // The line rises 100 over 20000, so from height 30000 it would meet the ground at x =
    // -6000000. A 16.16 number ends near 32768, and the point is held at -30000.
    EXPECT_EQ(flat->targetPoint.x, F(-30000));
}

// A grenade uses the rocket's class with no thrust and no braking delay: one tick locks it, and
// even then the engine gives a zero vector.
TEST_F(ProjectileTest, AGrenadeLocksAtOnceAndFliesWithoutThrust)
{
    std::unique_ptr<CRocket> grenade = Make<CRocket>(PROJECTILE_KIND_GRENADE, V(0, 100), V(300, 150));
    grenade->targetPoint = V(200, 100);
    EXPECT_EQ(grenade->thrust, F(0));
    grenade->RunProcess();
    EXPECT_TRUE(grenade->locked);
    EXPECT_EQ(grenade->GetEngineThrustVector(), TVector2D_16());
    // The level's whole gravity, not a twentieth.
    std::unique_ptr<CRocket> still = Make<CRocket>(PROJECTILE_KIND_GRENADE, V(0, 100));
    still->RunProcess();
    // It starts at rest, so there is no drag and the acceleration is the full 500.
    EXPECT_NEAR(still->acceleration.ToDouble(), 500.0, 0.1);
}

// Follows one mine from a rising throw through opening, hanging and landing to its first signal on
// the ground.
TEST_F(ProjectileTest, AMineOpensItsParachuteFallingAboveFifteenAndLands)
{
    std::unique_ptr<CMine> mine = Make<CMine>(PROJECTILE_KIND_MINE, V(0, 200), V(20, 10));
    // Make had turned it along its velocity; the mine sets itself upright again when launched.
    EXPECT_EQ(mine->rotation, V(0, 1));
    // Still rising: no parachute yet.
    mine->RunProcess();
    EXPECT_EQ(mine->parachute, nullptr);
    int ticks = 0;
    while (!mine->parachute && ticks < 30)
    {
        mine->RunProcess();
        ticks++;
    }
    ASSERT_NE(mine->parachute, nullptr);
    // Kept apart because the mine clears its own link on landing, while the parachute is still to
    // be checked afterwards.
    CParachute* parachute = mine->parachute;
    EXPECT_EQ(game.AddedOfType(OBJECT_TYPE_PARACHUTE).size(), 1u);
    // Hanging: the signal stands still and is not drawn.
    const FIXED_FLOAT_16 phase = mine->signalPhase;
    for (int i = 0; i < 10; i++)
        mine->RunProcess();
    EXPECT_EQ(mine->signalPhase, phase);
    mine->IsVisibleOnScreenToDraw(&game.screen);
    mine->PreDraw(&game.screen);
    mine->Draw(&game.screen);
    // The signal circles are drawn with this operation, so none of the calls may use it while the
    // mine hangs.
    for (const CRecordingObjectDrawer::TCall& call : game.drawer.calls)
        EXPECT_NE(call.operation, CRecordingObjectDrawer::Op_RotatedBitmapTransparent);
    EXPECT_EQ(mine->drawOffset, V(0, -1) + mine->GetSwingUnderParachuteOffset());
    // The tick count carries on from the opening; the limit only stops a mine that never lands.
    while (mine->parachute && ticks < 2000)
    {
        mine->RunProcess();
        ticks++;
    }
    // Landing destroys the parachute but not the mine, and the world still holds the parachute
    // object, so it can be read here.
    EXPECT_TRUE(parachute->destroyed);
    EXPECT_FALSE(mine->destroyed);
    const TRect2D_16 bounds = mine->GetBoundingRect();
    // The rectangle ends exactly at ground level: the mine neither floats nor sinks in.
    EXPECT_EQ(bounds.y + bounds.height, F(0));
    // Lying: the signal cycle runs.
    mine->RunProcess();
    EXPECT_GT(mine->circleOpacity[0], 0);
}

// The mine starts 5 units clear of the ground (centre at 12, radius 7) and falls at 100, twice the
// limit, so it strikes before a parachute opens.
TEST_F(ProjectileTest, AMineLandingFasterThanFiftyIsDestroyed)
{
    std::unique_ptr<CMine> mine = Make<CMine>(PROJECTILE_KIND_MINE, V(0, 12), V(0, -100));
    for (int i = 0; i < 5 && !mine->destroyed; i++)
        mine->RunProcess();
    EXPECT_EQ(mine->parachute, nullptr);
    EXPECT_TRUE(mine->destroyed);
    // Its centre is near the ground when it goes off, so the blast is a chain timer with the
    // mine's base damage of 60.
    ASSERT_EQ(game.combatWorld.chainTimers.size(), 1u);
    EXPECT_EQ(game.combatWorld.chainTimers[0].damage, F(60));
}

TEST_F(ProjectileTest, ALyingMineSignalsEveryThirtyThreeTicksAndBlinks)
{
    // A centre at 7 with a radius of 7 puts the mine on the ground, so the signal runs from the
    // first tick.
    std::unique_ptr<CMine> mine = Make<CMine>(PROJECTILE_KIND_MINE, V(0, 7));
    int lit[3] = {0, 0, 0};
    std::vector<int> frames;
    // Five whole cycles of 33 ticks, 165 in all, so the counts below are multiples of five.
    for (int tick = 0; tick < 33 * 5; tick++)
    {
        mine->RunProcess();
        // Adds 1 for each tick on which the circle has its full signal opacity of 160.
        for (int i = 0; i < 3; i++)
            lit[i] += mine->circleOpacity[i] == 160;
        frames.push_back(mine->currentFrame);
    }
    EXPECT_EQ(mine->signalPhase, F(0) + FIXED_FLOAT_16()) << "whole cycles end at 0";
    EXPECT_EQ(lit[0], 5 * 6);
    EXPECT_EQ(lit[1], 5 * 5);
    EXPECT_EQ(lit[2], 5 * 5);
    // Frame 0 for 66 ticks, frame 1 for 17.
    int first = 0;
    while (frames[size_t(first)] == 0)
        first++;
    // Entry 0 is taken after the first tick, so 65 recorded zeros mean that the 66th tick already
    // shows frame 1.
    EXPECT_EQ(first, 65);
    int second = first;
    while (frames[size_t(second)] == 1)
        second++;
    // Frame 1 fills entries 65 to 81. Both changes lie well inside the 165 recorded ticks, which
    // the two loops rely on to stop.
    EXPECT_EQ(second - first, 17);
}

// Both are destroyed with the same argument, true. The mine drops the credit to the worm, and the
// drill bomb passes it on into byWorm.
TEST_F(ProjectileTest, AMinesExplosionIsNeverCreditedToTheWorm)
{
    std::unique_ptr<CMine> mine = Make<CMine>(PROJECTILE_KIND_MINE, V(0, 7));
    mine->Destroy(true);
    ASSERT_EQ(game.combatWorld.chainTimers.size(), 1u);
    EXPECT_FALSE(game.combatWorld.chainTimers[0].byWorm);
    std::unique_ptr<CDrillBomb> bomb = Make<CDrillBomb>(PROJECTILE_KIND_DRILL_BOMB, V(0, 7));
    bomb->Destroy(true);
    // The list is not cleared in between, so the bomb's timer is the second entry.
    ASSERT_EQ(game.combatWorld.chainTimers.size(), 2u);
    EXPECT_TRUE(game.combatWorld.chainTimers[1].byWorm);
}

// The bomb picks its target depth when it meets the earth and drills until its bottom passes that
// depth or the end of the earth, whichever comes first. Far outside the level it is dropped
// without a blast.
TEST_F(ProjectileTest, ADrillBombExplodesAtItsDepthOrIsDroppedOutsideTheLevel)
{
    struct Case
    {
        double earth;
        double x;
        bool removedSilently;
    };
    const Case cases[] = {
        {300.0, 0, false},  // 128 + r deep, r below 172
        {100.0, 0, false},  // shallower than 128: at the earth depth
        {0.0, 0, false},    // no earth: at once
        {300.0, 520, true}, // beyond the active area and its half height
    };
    for (const Case& c : cases)
    {
        game.combatWorld.explosions.clear();
        game.combatWorld.earthDepth = F(c.earth);
        // Fixes the next random draw at 1000. 1000 % 172 is 140, so the depth is 128 + 140 = 268,
        // and a draw can never reach the 300 of the deep cases.
        g_GameRandomTable[g_GameRandomTableIndex] = 1000;
        std::unique_ptr<CDrillBomb> bomb = Make<CDrillBomb>(PROJECTILE_KIND_DRILL_BOMB, V(c.x, 40));
        int ticks = 0;
        // Either outcome ends the run; which one it was is checked below.
        while (!bomb->destroyed && !bomb->removed && ticks < 500)
        {
            bomb->RunProcess();
            ticks++;
        }
        const double expectedDepth = c.earth >= 300 ? 128 + 1000 % 172 : c.earth;
        // The target may lie deeper than the earth: with 100 of earth it is 128, yet the blast
        // comes at 100. Without earth it is -1.
        if (c.earth >= 1.0)
            EXPECT_EQ(bomb->targetDepth, c.earth >= 300 ? F(128 + 1000 % 172) : F(128));
        else
            EXPECT_EQ(bomb->targetDepth, F(-1));
        EXPECT_TRUE(bomb->drilling);
        EXPECT_EQ(bomb->rotation.x, F(0));
        // Drilling turns the bomb straight down.
        EXPECT_LT(bomb->rotation.y, F(0));
        if (c.removedSilently)
        {
            EXPECT_TRUE(bomb->removed) << c.x;
            EXPECT_FALSE(bomb->destroyed);
            EXPECT_TRUE(game.combatWorld.explosions.empty());
            // Nothing exploded here, so the checks on the blast do not apply.
            continue;
        }
        ASSERT_TRUE(bomb->destroyed) << c.earth;
        // Without earth it goes off on the surface, at ground level.
        const bool atGround = c.earth < 1.0;
        // The same band as for the shell decides: on the surface a chain timer, deep in the earth
        // an immediate explosion.
        ASSERT_EQ(game.combatWorld.explosions.size(), atGround ? 0u : 1u);
        ASSERT_EQ(game.combatWorld.chainTimers.size(), atGround ? 1u : 0u);
        EXPECT_EQ(atGround ? game.combatWorld.chainTimers[0].radius : game.combatWorld.explosions[0].radius,
                  F(128));
        EXPECT_EQ(atGround ? game.combatWorld.chainTimers[0].damage : game.combatWorld.explosions[0].damage,
                  F(300));
        // The explosions are cleared at the top of the loop, the timers here once they have been
        // read.
        game.combatWorld.chainTimers.clear();
        // The bottom (10 below the centre) passed the depth in the last
        // tick's move.
        const double bottom = bomb->position.y.ToDouble() - 10;
        // For a depth of 268 the bottom must end between -278 and -268, past the goal by less than
        // 10, the most one tick may overshoot.
        EXPECT_LE(bottom, -expectedDepth + 0.01) << c.earth;
        EXPECT_GT(bottom, -expectedDepth - 10.0) << c.earth;
    }
}

// The hook is how other code asks whether an object is in the earth. It must answer no in the air
// and yes once the bomb drills.
TEST_F(ProjectileTest, ADrillingBombAnimatesAndUsesTheUndergroundFlash)
{
    game.combatWorld.earthDepth = F(400);
    std::unique_ptr<CDrillBomb> bomb = Make<CDrillBomb>(PROJECTILE_KIND_DRILL_BOMB, V(0, 12));
    EXPECT_FALSE(ObjectKindHooks().isStuckInEarth(bomb.get()));
    // The bomb's bottom starts 2 above the ground (centre 12, half height 10), so a few ticks
    // bring it into the earth.
    for (int i = 0; i < 20 && !bomb->drilling; i++)
        bomb->RunProcess();
    ASSERT_TRUE(bomb->drilling);
    EXPECT_TRUE(ObjectKindHooks().isStuckInEarth(bomb.get()));
    const int frame = bomb->currentFrame;
    for (int i = 0; i < 5; i++)
        bomb->RunProcess();
    EXPECT_NE(bomb->currentFrame, frame);
    // The frame must change within five ticks and stay below 4.
    EXPECT_LT(bomb->currentFrame, 4);
}

// Writes the object's record and reads it into a fresh one of its kind.
template <class T> std::unique_ptr<T> RoundTrip(CGameBase* game, T& original, int kind)
{
    // Serialize works in both directions, chosen by its second argument: true writes, false reads.
    std::unique_ptr<CMemoryFile> out = WritableFile();
    EXPECT_EQ(original.Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);
    const CObjectCreator creator(game);
    std::unique_ptr<T> copy(dynamic_cast<T*>(creator.CreateProjectile(kind)));
    EXPECT_NE(copy, nullptr);
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    EXPECT_EQ(copy->Serialize(in.get(), false), 1);
    // Reading must use exactly as many bytes as were written. A field added to one direction alone
    // shows up here.
    EXPECT_EQ(in->GetCurPos(), int(bytes.size()));
    // Short records are refused.
    ScopedLogCapture log;
    // A second fresh object, so that the failed read cannot disturb the copy that is returned.
    std::unique_ptr<T> cut(dynamic_cast<T*>(creator.CreateProjectile(kind)));
    std::unique_ptr<CMemoryFile> shortFile =
        ReadableFile(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    // One missing byte at the end is enough: the read returns 0 and logs the reason.
    EXPECT_EQ(cut->Serialize(shortFile.get(), false), 0);
    EXPECT_NE(log.All().find("record cut short"), std::string::npos);
    return copy;
}

TEST_F(ProjectileTest, ALockedRocketADrillingBombAndAHangingMineComeBackFromASave)
{
    std::unique_ptr<CRocket> rocket = Make<CRocket>(PROJECTILE_KIND_ROCKET, V(10, 100), V(100, 50));
    rocket->targetPoint = V(300, 0);
    // Differs from the base damage of 80, so a copy that merely took its kind's value would be
    // caught.
    rocket->damage = F(120);
    // Twenty ticks are past the sixteen of braking, so the rocket is saved while homing.
    for (int i = 0; i < 20; i++)
        rocket->RunProcess();
    ASSERT_TRUE(rocket->locked);
    std::unique_ptr<CRocket> rocketCopy = RoundTrip(&game, *rocket, PROJECTILE_KIND_ROCKET);
    EXPECT_TRUE(rocketCopy->locked);
    EXPECT_EQ(rocketCopy->delayTicks, rocket->delayTicks);
    EXPECT_EQ(rocketCopy->thrust, rocket->thrust);
    EXPECT_EQ(rocketCopy->targetPoint, rocket->targetPoint);
    EXPECT_EQ(rocketCopy->damage, F(120));
    EXPECT_EQ(rocketCopy->position, rocket->position);
    EXPECT_TRUE(rocketCopy->explodes);

    // Deep earth keeps the bomb drilling through the six ticks instead of exploding before it is
    // saved.
    game.combatWorld.earthDepth = F(400);
    std::unique_ptr<CDrillBomb> bomb = Make<CDrillBomb>(PROJECTILE_KIND_DRILL_BOMB, V(0, 12));
    for (int i = 0; i < 6; i++)
        bomb->RunProcess();
    ASSERT_TRUE(bomb->drilling);
    std::unique_ptr<CDrillBomb> bombCopy = RoundTrip(&game, *bomb, PROJECTILE_KIND_DRILL_BOMB);
    EXPECT_TRUE(bombCopy->drilling);
    EXPECT_EQ(bombCopy->earthDepth, bomb->earthDepth);
    EXPECT_EQ(bombCopy->targetDepth, bomb->targetDepth);
    EXPECT_EQ(bombCopy->animationPhase, bomb->animationPhase);
    EXPECT_EQ(bombCopy->halfHeight, bomb->halfHeight);
    EXPECT_EQ(bombCopy->position, bomb->position);

    // Saved lying on the ground, eight ticks into its signal cycle, so that phase and opacities
    // have values worth keeping.
    std::unique_ptr<CMine> mine = Make<CMine>(PROJECTILE_KIND_MINE, V(0, 7));
    for (int i = 0; i < 8; i++)
        mine->RunProcess();
    std::unique_ptr<CMine> mineCopy = RoundTrip(&game, *mine, PROJECTILE_KIND_MINE);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(mineCopy->circleOpacity[i], mine->circleOpacity[i]);
    EXPECT_EQ(mineCopy->signalPhase, mine->signalPhase);
    EXPECT_EQ(mineCopy->frame0Time, mine->frame0Time);
    // The signal carries on alike.
    for (int i = 0; i < 40; i++)
    {
        // Forty ticks take both mines past the end of a 33-tick cycle, so the wrap is compared
        // too.
        mine->RunProcess();
        mineCopy->RunProcess();
        ASSERT_EQ(mineCopy->circleOpacity[1], mine->circleOpacity[1]) << i;
    }
}

// After one tick on the ground a single circle is lit, so exactly one transparent call is expected
// among the mine's draw calls.
TEST_F(ProjectileTest, AMineDrawsItsSignalCirclesOnlyWhileLying)
{
    std::unique_ptr<CMine> mine = Make<CMine>(PROJECTILE_KIND_MINE, V(0, 7));
    mine->RunProcess();
    mine->IsVisibleOnScreenToDraw(&game.screen);
    mine->PreDraw(&game.screen);
    mine->Draw(&game.screen);
    int circles = 0;
    for (const CRecordingObjectDrawer::TCall& call : game.drawer.calls)
        if (call.operation == CRecordingObjectDrawer::Op_RotatedBitmapTransparent)
        {
            circles++;
            // The drawer takes alpha as a difference from full opacity: 160 - 255 = -95.
            EXPECT_EQ(call.alpha, 160 - 255);
            // 32768 / 65536 is half size.
            EXPECT_EQ(call.scale, FIXED_FLOAT_16::FromRaw(32768));
            EXPECT_EQ(call.x, FIXED_FLOAT::FromInt(240));
            EXPECT_EQ(call.y, FIXED_FLOAT::FromInt(154));
        }
    EXPECT_EQ(circles, 1);
}

TEST_F(ProjectileTest, AParachuteDeletedUnderAMineLeavesNoLink)
{
    // Already falling and high up, so the parachute opens within the first three ticks.
    std::unique_ptr<CMine> mine = Make<CMine>(PROJECTILE_KIND_MINE, V(0, 300), V(0, -10));
    for (int i = 0; i < 3 && !mine->parachute; i++)
        mine->RunProcess();
    ASSERT_NE(mine->parachute, nullptr);
    // The world deletes the parachute while the mine still hangs from it, and the mine's own
    // pointer must turn null with it.
    game.combatWorld.DeleteAdded(mine->parachute);
    EXPECT_EQ(mine->parachute, nullptr);
    // The further ticks and the drawing carry no checks of their own; they would read the deleted
    // parachute if a link were left.
    for (int i = 0; i < 50; i++)
        mine->RunProcess();
    mine->IsVisibleOnScreenToDraw(&game.screen);
    mine->PreDraw(&game.screen);
    mine->Draw(&game.screen);
}

} // namespace

namespace
{

// Fault: the parachute a landed mine had let go still named the mine, and
// deleting the mine first left the parachute reading it.
TEST_F(ProjectileTest, AMineDeletedBeforeItsSpentParachuteLeavesNoLink)
{
    std::unique_ptr<CMine> mine = Make<CMine>(PROJECTILE_KIND_MINE, V(0, 40), V(0, -10));
    // A null parachute alone could also mean that none was opened yet. parachuteInUse stays set
    // after landing, so the pair means opened and let go.
    for (int i = 0; i < 200 && !(mine->parachuteInUse && !mine->parachute); i++)
        mine->RunProcess();
    ASSERT_TRUE(mine->parachuteInUse);
    ASSERT_EQ(mine->parachute, nullptr);
    const std::vector<CBaseObject*> parachutes = game.AddedOfType(OBJECT_TYPE_PARACHUTE);
    ASSERT_EQ(parachutes.size(), 1u);
    CParachute* parachute = static_cast<CParachute*>(parachutes[0]);
    EXPECT_TRUE(parachute->destroyed);
    // The link has to be cut on both sides: no owner and no observer left on the parachute.
    EXPECT_EQ(parachute->owner, nullptr);
    EXPECT_EQ(parachute->observers.GetCount(), 0);
    // This order is the point of the test: the mine goes first, and then the parachute that once
    // named it.
    mine.reset();
    game.combatWorld.DeleteAdded(parachute);
}

} // namespace
