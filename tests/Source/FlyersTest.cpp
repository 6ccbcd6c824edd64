/*
 * Checks the helicopters, saucers, planes and the boss from creation through flight, attack,
 * damage, crash, drawing and saving. Most tests make an aircraft with Make, which goes through the
 * object creator and Init, and then drive it with Tick or call one activity directly. What it does
 * is read back from its own fields and from what the test game records: added projectiles, scores,
 * sounds and draw calls. The random table's index is global, so tests that depend on a draw set or
 * read it first. The last test swaps the made-up sprite sizes for the sets of the demo pack.
 */
#include "Airplane.h"
#include "CombatTestGame.h"
#include "DemoLayoutGame.h"
#include "Helicopter.h"
#include "ObjectCreator.h"
#include "RandomTables.h"
#include "UFO.h"
#include "Worm.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace world_test;

namespace
{

// The window of these tests also keeps the boss-destroyed flag.
class CFlyerWindow : public CCombatWindow
{
public:
    bool IsBossDestroyed() const override { return bossDestroyed; }
    void SetBossDestroyed() override { bossDestroyed = true; }
    bool bossDestroyed = false;
};

class CFlyerTestGame : public CCombatTestGame
{
public:
    CFlyerTestGame()
    {
        struct Set
        {
            const char* name;
            int frames, width, height;
        };
        // The sizes matter, since the bodies are derived from them: a helicopter's 62 x 17 frame
        // gives 62 x 0.8 = 49.6 by 17 - 2 = 15. The two-frame sets are the rotors, propellers and
        // the life bar.
        const Set sets[] = {{"HelicopterAssault", 1, 62, 17},
                            {"HelicopterAssaultProp", 2, 56, 8},
                            {"HelicopterPolice", 1, 62, 17},
                            {"HelicopterPoliceProp", 2, 56, 8},
                            {"HelicopterCargo", 1, 72, 21},
                            {"HelicopterCargoProp", 2, 68, 8},
                            {"HelicopterCargoLights", 1, 10, 10},
                            {"HelicopterAssaultPolar", 1, 64, 18},
                            {"HelicopterAssaultPolarProp", 2, 58, 8},
                            {"ufo_body", 1, 110, 35},
                            {"ufo_lights", 4, 110, 35},
                            {"ufo_ray", 1, 60, 90},
                            {"UFO_polar2", 4, 110, 34},
                            {"UFO_polar1", 4, 120, 40},
                            {"UFO_octopus", 4, 30, 24},
                            {"AirplaneCargo", 1, 120, 40},
                            {"AirplaneCargoVint", 2, 10, 28},
                            {"AirplaneSmall", 1, 62, 27},
                            {"AirplaneSmallVint", 2, 10, 24},
                            {"Plane_polar", 1, 64, 27},
                            {"Plane_polar_Vint", 2, 10, 24},
                            {"UFO_polar3", 4, 140, 132},
                            {"life_rect", 2, 88, 14}};
        for (const Set& set : sets)
            AddLoadedSet(set.name, set.frames, set.width, set.height);
        // One set serves as all three explosion sprites, which is enough because no test here
        // tells them apart.
        flyerWindow.explosionSprites[0] = explosions;
        flyerWindow.explosionSprites[1] = explosions;
        flyerWindow.explosionSprites[2] = explosions;
        // With the surface at 0, a height above the ground is the same number as y, so the
        // altitude bands can be compared with positions directly.
        combatWorld.surfaceY = F(0);
    }
    IPlayWindow* GetPlayWindow() override { return hasWindow ? &flyerWindow : nullptr; }

    CFlyerWindow flyerWindow;
};

class FlyersTest : public ::testing::Test
{
protected:
    FlyersTest() { ShapeAsTestWorm(worm, 0, 5); }

    // Returns null after a failed expectation when the object is missing or of another class.
    // Being a template on the class, it also tests which class the creator chose for a kind.
    template <class T> std::unique_ptr<T> Make(int type, int kind)
    {
        CObjectCreator creator(&game);
        std::unique_ptr<CBaseObject> made(creator.CreateObject(type, kind));
        T* object = dynamic_cast<T*>(made.get());
        EXPECT_NE(object, nullptr) << type << ", " << kind;
        if (!object)
            return nullptr;
        // Ownership is let go only after the cast has succeeded, so an object of the wrong class
        // is still freed by the first pointer.
        made.release();
        EXPECT_EQ(object->Init(), 1);
        return std::unique_ptr<T>(object);
    }

    // One tick as the level runs an AI actor analysed every tick.
    static void Tick(CActorWithAI& actor, bool analyse = true)
    {
        // The order counts: the analysis chooses the activity, PerformActivity carries it out and
        // RunProcess moves the aircraft. Without the analysis the activity chosen last goes on.
        if (analyse)
            actor.AnalizeSituation();
        actor.PerformActivity();
        actor.RunProcess();
    }

    // Counts what the level holds so far, not what one tick fired, so callers take the difference
    // between before and after.
    int ProjectilesOfKind(int kind) const
    {
        int n = 0;
        for (CBaseObject* object : game.AddedOfType(OBJECT_TYPE_PROJECTILE))
            n += object->variant == kind ? 1 : 0;
        return n;
    }

    CFlyerTestGame game;
    // A plain dynamic object shaped like the worm is enough as a target. The nitro test needs a
    // real CWorm, because the ability belongs to that class.
    CDynamicObject worm{&game};
};

TEST_F(FlyersTest, EveryKindTakesItsRow)
{
    struct Case
    {
        int type, kind;
        double width, height, health, minAltitude, maxAltitude;
        int weapon, ammunition;
    };
    // Each row gives type and kind, body size, health, altitude band, then weapon and ammunition;
    // a weapon of 0 stands for an unarmed kind. The saucers use 0.8 of the frame, 110 x 0.8 = 88,
    // but the octopus is larger than its frame: 30 x 1.25 = 37.5.
    const Case cases[] = {
        {OBJECT_TYPE_HELICOPTER, 1, 49.6, 15, 80, 60, 140, WEAPON_KIND_MACHINE_GUN, 250},
        {OBJECT_TYPE_HELICOPTER, 2, 49.6, 15, 50, 70, 150, WEAPON_KIND_RIFLE, 250},
        {OBJECT_TYPE_HELICOPTER, 3, 57.6, 19, 80, 60, 140, 0, 0},
        {OBJECT_TYPE_HELICOPTER, 4, 49.6, 15, 80, 60, 140, WEAPON_KIND_ROCKETS, 18},
        {OBJECT_TYPE_HELICOPTER, 5, 57.6, 19, 80, 60, 140, WEAPON_KIND_MINES, 10},
        {OBJECT_TYPE_HELICOPTER, 6, 57.6, 19, 80, 60, 140, WEAPON_KIND_DRILL_BOMBS, 10},
        {OBJECT_TYPE_HELICOPTER, 7, 51.2, 16, 100, 60, 140, WEAPON_KIND_MACHINE_GUN, 250},
        {OBJECT_TYPE_HELICOPTER, 8, 51.2, 16, 100, 60, 140, WEAPON_KIND_ROCKETS, 18},
        {OBJECT_TYPE_FLYING_SAUCER, 1, 88, 28, 500, 140, 160, WEAPON_KIND_UFO_GUN, 500},
        // "ufo_polar1" shows the second polar set and "ufo_polar2" the first.
        {OBJECT_TYPE_FLYING_SAUCER, 2, 88, 27.2, 500, 140, 160, WEAPON_KIND_UFO_GUN, 500},
        {OBJECT_TYPE_FLYING_SAUCER, 3, 88, 28, 700, 50, 200, WEAPON_KIND_UFO_GUN_2, 500},
        {OBJECT_TYPE_FLYING_SAUCER, 4, 37.5, 30, 200, 140, 160, WEAPON_KIND_OCTOPUS_GUN, 500},
        {OBJECT_TYPE_PLANE, 1, 96, 30.4, 120, 350, 450, 0, 0},
        {OBJECT_TYPE_PLANE, 2, 49.6, 20, 50, 140, 240, 0, 0},
        {OBJECT_TYPE_PLANE, 3, 51.2, 20, 50, 140, 240, 0, 0},
        {OBJECT_TYPE_PLANE, 4, 106, 106, 10000, 100, 120, WEAPON_KIND_UFO_BOSS_GUN, 10000},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CVehicle> made = Make<CVehicle>(c.type, c.kind);
        ASSERT_NE(made, nullptr);
        // Compared with a tolerance, since a value such as 49.6 has no exact binary fixed-point
        // form.
        EXPECT_NEAR(made->bodyWidth.ToDouble(), c.width, 0.01) << c.type << "/" << c.kind;
        EXPECT_NEAR(made->bodyHeight.ToDouble(), c.height, 0.01) << c.type << "/" << c.kind;
        EXPECT_EQ(made->health, F(c.health));
        EXPECT_EQ(made->variant, c.kind);
        EXPECT_TRUE(made->flags & OBJECT_FLAG_FLYING);
        FIXED_FLOAT_16 low, high;
        // Helicopters and saucers share one base that holds the band, while planes keep their own
        // pair of fields, so both classes have to be tried.
        if (CHullFlyer* flyer = dynamic_cast<CHullFlyer*>(made.get()))
            low = flyer->minAltitude, high = flyer->maxAltitude;
        else if (CAirplane* plane = dynamic_cast<CAirplane*>(made.get()))
            low = plane->minAltitude, high = plane->maxAltitude;
        EXPECT_EQ(low, F(c.minAltitude)) << c.type << "/" << c.kind;
        EXPECT_EQ(high, F(c.maxAltitude));
        // The spawn height is not one fixed number per kind, so it is only required to lie inside
        // the band.
        EXPECT_GE(made->spawnHeight, low);
        EXPECT_LE(made->spawnHeight, high);
        if (c.weapon)
        {
            ASSERT_GE(made->weaponMounts.GetCount(), 1);
            EXPECT_EQ(MountedWeapon(made->weaponMounts[0])->variant, c.weapon) << c.type << "/" << c.kind;
            EXPECT_EQ(MountedWeapon(made->weaponMounts[0])->ammunition, c.ammunition);
        }
        else
            EXPECT_EQ(made->weaponMounts.GetCount(), 0);
    }
    // The cast in Make does the checking here: kind 2 must be the police class, and kind 4 of the
    // planes must be the boss class.
    EXPECT_NE(Make<CPoliceHelicopter>(OBJECT_TYPE_HELICOPTER, 2), nullptr);
    EXPECT_NE(Make<CUFOBoss>(OBJECT_TYPE_PLANE, 4), nullptr);
    std::unique_ptr<CHelicopter> polar = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 8);
    EXPECT_EQ(MountedWeapon(polar->weaponMounts[0])->muzzleSpeed, F(300)) << "faster, flatter rockets";
    EXPECT_EQ(MountedWeapon(polar->weaponMounts[0])->lobOffset, V(1, 0));
    EXPECT_EQ(Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 1)->noticeableKinds, 0x2u) << "birds notice it";
    EXPECT_EQ(Make<CUFO>(OBJECT_TYPE_FLYING_SAUCER, 1)->noticeableKinds, 0u) << "birds ignore saucers";
    std::unique_ptr<CUFOBoss> boss = Make<CUFOBoss>(OBJECT_TYPE_PLANE, 4);
    EXPECT_EQ(MountedWeapon(boss->weaponMounts[1])->reloadTicks, 99);
    // mass (w^2 + h^2) x 21 / 256, about a box's m (w^2 + h^2) / 12; the
    // boss's product would wrap in 32 bits.
    EXPECT_NEAR(boss->collisionInertia.ToDouble(), 1000.0 * (106 * 106 * 2) * 21 / 256, 0.05);
    EXPECT_EQ(MountedWeapon(boss->weaponMounts[1])->roundsInClip, 13) << "its clip starts full";

    // Kinds their classes do not know are refused, so the creator makes
    // nothing of them.
    struct Refused
    {
        int type, kind;
    };
    // One below and one above the known kinds of each type: helicopters run from 1 to 8, saucers
    // and planes from 1 to 4.
    const Refused refused[] = {{OBJECT_TYPE_HELICOPTER, 0},    {OBJECT_TYPE_HELICOPTER, 9},
                               {OBJECT_TYPE_FLYING_SAUCER, 0}, {OBJECT_TYPE_FLYING_SAUCER, 5},
                               {OBJECT_TYPE_PLANE, 0},         {OBJECT_TYPE_PLANE, 5}};
    CObjectCreator creator(&game);
    for (const Refused& r : refused)
        EXPECT_EQ(std::unique_ptr<CBaseObject>(creator.CreateObject(r.type, r.kind)), nullptr)
            << r.type << "/" << r.kind;
    // This game has none of the flyer sets, so SelectVariant must return 0 even for kinds the
    // classes do know.
    CCombatTestGame bare;
    const int kinds[] = {1, 2, 3, 7};
    for (int kind : kinds)
        EXPECT_EQ(CHelicopter(&bare).SelectVariant(kind), 0) << "no sets";
    EXPECT_EQ(CUFO(&bare).SelectVariant(1), 0);
    EXPECT_EQ(CAirplane(&bare).SelectVariant(1), 0);
    EXPECT_EQ(CUFOBoss(&bare).SelectVariant(4), 0);
}

TEST_F(FlyersTest, ModesMoveTheBandsOfSomeKinds)
{
    struct Case
    {
        int mode, type, kind;
        double low, high;
    };
    // Mode 3 lifts helicopters 1 and 6 to 130..160 but leaves kind 7 at 60..140. Mode 5 leaves
    // helicopter 1 alone and still moves saucer 1, while saucers 3 and 4 keep their own bands.
    const Case cases[] = {
        {3, OBJECT_TYPE_HELICOPTER, 1, 130, 160},    {3, OBJECT_TYPE_HELICOPTER, 6, 130, 160},
        {3, OBJECT_TYPE_HELICOPTER, 7, 60, 140},     {5, OBJECT_TYPE_HELICOPTER, 1, 60, 140},
        {3, OBJECT_TYPE_FLYING_SAUCER, 1, 130, 160}, {5, OBJECT_TYPE_FLYING_SAUCER, 1, 130, 160},
        {5, OBJECT_TYPE_FLYING_SAUCER, 4, 140, 160}, {5, OBJECT_TYPE_FLYING_SAUCER, 3, 50, 200},
    };
    for (const Case& c : cases)
    {
        // The mode has to be in place before Make, because the band and the spawn height inside it
        // are chosen while the flyer is set up.
        game.flyerWindow.gameMode = c.mode;
        std::unique_ptr<CHullFlyer> flyer = Make<CHullFlyer>(c.type, c.kind);
        EXPECT_EQ(flyer->minAltitude, F(c.low)) << c.mode << ": " << c.type << "/" << c.kind;
        EXPECT_EQ(flyer->maxAltitude, F(c.high));
        EXPECT_GE(flyer->spawnHeight, F(c.low));
        EXPECT_LE(flyer->spawnHeight, F(c.high));
    }
}

TEST_F(FlyersTest, HullStepsKeepTheirLimits)
{
    std::unique_ptr<CHelicopter> heli = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 1);
    // The tilt is the hull direction's x over its y, so 0 is upright and 1.0 leans 45 degrees; 0.3
    // is about 17 degrees.
    EXPECT_NEAR(heli->hullTilt.ToDouble(), 0.3, 0.005) << "spawn tilt";
    EXPECT_GT(heli->rotation.x, F(0)) << "leans the way it faces";
    // Only the first hull step of a tick acts.
    heli->TurnHullDown(F(0), F(1));
    // The first step sets hullTurned and the second finds it set, so the tilt after the first must
    // stand. The steps below clear the flag by hand, as if a new tick had begun.
    const FIXED_FLOAT_16 once = heli->hullTilt;
    heli->TurnHullDown(F(0), F(1));
    EXPECT_EQ(heli->hullTilt, once);
    EXPECT_GT(once, F(0.3));
    // Stepped down past the maximum, the hull comes back to a tilt of 1.0.
    heli->hullTurned = false;
    // So close to the maximum that a single step passes it, which is the case that brings the hull
    // back to 1.0.
    heli->SetHullDirection(F(1.99));
    heli->TurnHullDown(F(0), F(1));
    EXPECT_NEAR(heli->hullTilt.ToDouble(), 1.0, 0.01);
    // Up to the minimum and no further.
    for (int i = 0; i < 200; i++)
    {
        // Without this reset just the first of the 200 steps would act and the minimum would not
        // be reached.
        heli->hullTurned = false;
        heli->TurnHullUp(F(0), F(1));
    }
    EXPECT_NEAR(heli->hullTilt.ToDouble(), 0.05, 0.001);
    // Turning leans the other way at once.
    heli->SetHullDirection(F(0.3));
    // Orientation 1 faces left: the sign of rotation.x changes while the size of the tilt stays at
    // 0.3.
    heli->ChangeOrientation(1);
    EXPECT_LT(heli->rotation.x, F(0));
    EXPECT_NEAR(heli->hullTilt.ToDouble(), 0.3, 0.005);
    std::unique_ptr<CUFO> saucer = Make<CUFO>(OBJECT_TYPE_FLYING_SAUCER, 1);
    EXPECT_NEAR(saucer->hullTilt.ToDouble(), 0.425, 0.005) << "the middle of 0.05..0.8";
    // A hull that level data laid almost flat comes back to a tilt of 1.0
    // when the object is initialised; an upright one to the minimum.
    struct Case
    {
        TVector2D_16 hull;
        double tilt;
    };
    // Traced as x over y: 0.995 / 0.0998 is nearly 10, far too flat, so it becomes 1.0; 0 / 1 is
    // below the minimum and becomes 0.05; 0.5 / 0.866 = 0.577 is within the limits and is kept.
    const Case placed[] = {{V(0.995, 0.0998), 1.0}, {V(0, 1), 0.05}, {V(0.5, 0.866), 0.577}};
    for (const Case& c : placed)
    {
        std::unique_ptr<CHelicopter> h = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 1);
        // Make has already run Init once, so the direction is overwritten here and Init called
        // again to let it correct the hull.
        h->rotation = c.hull;
        ASSERT_EQ(h->Init(), 1);
        EXPECT_NEAR(h->hullTilt.ToDouble(), c.tilt, 0.01) << c.hull.x.ToDouble();
    }
}

TEST_F(FlyersTest, EveryHitRocksAHelicopterAndItsHullStraightensUnderTheRocking)
{
    std::unique_ptr<CHelicopter> heli = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 1);
    heli->position = V(0, 100);
    // Without gravity the helicopter does not sink to the surface while it rocks with no activity
    // steering it.
    game.combatWorld.gravity = V(0, 0);
    const FIXED_FLOAT_16 lean = heli->rotation.x;
    heli->TakeHit(V(1, 0), F(1));
    EXPECT_EQ(heli->lastHitStrength, F(20)) << "raised to 20.0";
    // The hit of 1 counts as 20, and 20 / 100 x 30 degrees = 6 degrees of rocking.
    EXPECT_NEAR(heli->rockAmplitude.ToDouble(), 6.0, 0.01) << "20 of 100 of 30 degrees";
    heli->TakeHit(V(1, 0), F(-3));
    EXPECT_EQ(heli->lastHitStrength, F(-20)) << "keeping its sign";
    int ticks = 0;
    // The limit of 200 keeps the loop finite if the rocking does not end; the assertion after it
    // then reports that.
    for (; ticks < 200 && heli->takeHitAnimationRunning; ticks++)
        heli->RunProcess();
    ASSERT_FALSE(heli->takeHitAnimationRunning);
    // Compared with the lean before the hits: the hull must have come upright by more than 0.05,
    // not merely returned to where it was.
    EXPECT_LT(heli->rotation.x.ToDouble(), lean.ToDouble() - 0.05)
        << "the rocking ended on a straighter hull, after " << ticks << " ticks";
    EXPECT_GT(heli->rotation.x, F(0)) << "still leaning forward";
}

TEST_F(FlyersTest, WithNoWormAHelicopterCruisesItsBandAndTurnsAtTheEdges)
{
    std::unique_ptr<CHelicopter> heli = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 1);
    heli->position = V(0, 100);
    double lowest = 1e9, highest = -1e9, minX = 1e9, maxX = -1e9;
    int turns = 0;
    int facing = heli->drawFlags;
    for (int i = 0; i < 3000; i++)
    {
        Tick(*heli);
        // The first 300 ticks are left out, so that the start from the spawn tilt does not count
        // against the limits.
        if (i < 300)
            continue;
        lowest = std::min(lowest, heli->position.y.ToDouble());
        highest = std::max(highest, heli->position.y.ToDouble());
        minX = std::min(minX, heli->position.x.ToDouble());
        maxX = std::max(maxX, heli->position.x.ToDouble());
        // A change of drawFlags from one tick to the next is a turn, so two turns mean it has
        // flown to one side and come back.
        turns += heli->drawFlags != facing ? 1 : 0;
        facing = heli->drawFlags;
        // The cruise tilt is checked just in the middle of the level, because turning at the edges
        // swings the hull through other angles.
        if (heli->position.x.ToDouble() > -400 && heli->position.x.ToDouble() < 400)
        {
            EXPECT_GE(heli->hullTilt, F(0.75)) << i;
            EXPECT_LE(heli->hullTilt, F(1.25)) << i;
        }
    }
    EXPECT_FALSE(heli->destroyed);
    EXPECT_GE(lowest, 60.0);
    EXPECT_LE(highest, 140.0);
    EXPECT_GE(turns, 2) << "back and forth";
    EXPECT_GT(maxX, 500.0);
    // The edge at 500 plus the body width of 49.6 is where the turn begins; the other 80 leave
    // room to lose speed, so 629.6 is the bound.
    EXPECT_LT(maxX, 500.0 + 49.6 + 80.0) << "turns at the edge plus its width";
    EXPECT_LT(minX, -500.0);
    EXPECT_GT(minX, -500.0 - 49.6 - 80.0);
}

TEST_F(FlyersTest, BelowItsBandASinkingHelicopterStraightensAndAddsThrust)
{
    std::unique_ptr<CHelicopter> heli = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 1);
    // Half the lower limit of its band, 60, and the next lines make it sink, so both conditions
    // for the correction hold.
    heli->position = V(0, 30);
    heli->movementDirection = V(0, -1);
    heli->speed = F(20);
    const FIXED_FLOAT_16 thrust = heli->engineThrust, tilt = heli->hullTilt;
    // The activity is called by itself, without a move or an analysis, so the thrust and the tilt
    // show exactly one correction.
    heli->ActivityBasic();
    EXPECT_EQ(heli->engineThrust, thrust + F(5));
    EXPECT_LT(heli->hullTilt, tilt) << "towards 0.25";
    EXPECT_GE(heli->hullTilt, F(0.25));
}

TEST_F(FlyersTest, AMachineGunHelicopterEmptiesItsGunAtAWormThatIsOutThenLeaves)
{
    std::unique_ptr<CHelicopter> heli = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 1);
    heli->position = V(0, 100);
    // The worm is put on the noticed list by hand; the analysis in Tick picks its target from
    // there.
    heli->noticedObjects.Add(&worm);
    std::vector<int> shotTicks;
    int tick = 0;
    for (; tick < 2000 && heli->aiState != FLYER_STATE_RUNNING; tick++)
    {
        const int before = ProjectilesOfKind(2);
        Tick(*heli);
        // Stores one entry per new bullet, so two bullets in one tick would show up as a gap of 0
        // and fail the check below.
        for (int n = ProjectilesOfKind(2) - before; n > 0; n--)
            shotTicks.push_back(tick);
    }
    // Exactly the ammunition of this kind: it fires the gun empty, and the empty gun is what sends
    // it into the running state.
    ASSERT_EQ(shotTicks.size(), 250u);
    EXPECT_EQ(heli->aiState, FLYER_STATE_RUNNING);
    for (size_t i = 1; i < shotTicks.size(); i++)
    {
        const int gap = shotTicks[i] - shotTicks[i - 1];
        // With a clip of 60, the shots with index 60, 120, 180 and 240 are each the first after a
        // reload. The others follow one another at 4 ticks.
        if (i % 60 == 0)
            EXPECT_GE(gap, 82) << "a reload after every 60 rounds, shot " << i;
        else
            EXPECT_EQ(gap, 4) << "shot " << i;
    }
    // Running: it climbs out and is removed once above the layout.
    for (int i = 0; i < 3000 && !heli->removed; i++)
        Tick(*heli);
    EXPECT_TRUE(heli->removed) << "flown out of the layout";
    EXPECT_FALSE(heli->destroyed);
}

TEST_F(FlyersTest, MinesDropInTheirWindowOnly)
{
    struct Case
    {
        double ownVx, wormX;
        bool drops;
    };
    // The window depends on the closing speed: at 30 the mine falls near or over the worm, at 100
    // it needs a lead of 100 to 200, because a mine keeps moving forward as it falls. The last row
    // mirrors this to the left.
    const Case cases[] = {
        {30, 50, true},                       // closing slowly, over the worm
        {30, 0, true},                        // right above
        {30, 150, false},                     // slow and still far
        {30, -50, false},                     // moving away
        {100, 150, true},                     // closing fast, 100..200 ahead
        {100, 100, true},                     // both ends count
        {100, 200, true},   {100, 50, false}, // fast and already over it
        {100, 250, false},                    // fast and too far
        {-100, -150, true},
    };
    for (const Case& c : cases)
    {
        // A new helicopter for each case has a loaded weapon, so the reload after an earlier drop
        // cannot hide a result.
        std::unique_ptr<CHelicopter> heli = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 5);
        heli->position = V(0, 100);
        // The speed is a size without a sign and the direction carries it: -100 becomes speed 100
        // along (-1, 0).
        heli->speed = F(c.ownVx < 0 ? -c.ownVx : c.ownVx);
        heli->movementDirection = V(c.ownVx < 0 ? -1 : 1, 0);
        worm.position = V(c.wormX, 5);
        EXPECT_EQ(IsInDropWindow(*heli, worm, heli->weaponMounts[0]), c.drops) << c.ownVx << " " << c.wormX;
        heli->target = &worm;
        const int before = ProjectilesOfKind(6);
        // First the window test was asked directly, now the activity that relies on it is run. The
        // target is set by hand, so no analysis can choose something else in between.
        heli->ActivityAttacking();
        EXPECT_EQ(ProjectilesOfKind(6) - before, c.drops ? 1 : 0) << c.ownVx << " " << c.wormX;
        heli->target = nullptr;
    }
}

TEST_F(FlyersTest, EachKindAttacksTheWormWhereItCanReachIt)
{
    struct Case
    {
        int kind;
        double wormY;
        bool attacks;
    };
    // The gun of kind 1 needs the worm out of the earth, the drill bombs of kind 6 need it inside,
    // and the mines of kind 5 go for it in both places. At y -10 the worm's top is at 0, level
    // with the surface.
    const Case cases[] = {
        {1, 5, true},  {1, -50, false}, {5, 5, true},    {5, -50, true},
        {6, 5, false}, {6, -50, true},  {6, -10, false}, // top exactly on the line is not in the earth
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CHelicopter> heli = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, c.kind);
        heli->position = V(0, 100);
        worm.position = V(0, c.wormY);
        heli->noticedObjects.Add(&worm);
        heli->AnalizeSituation();
        EXPECT_EQ(heli->aiState == FLYER_STATE_ATTACKING, c.attacks) << c.kind << " at " << c.wormY;
    }
}

TEST_F(FlyersTest, ABrokenHelicopterDrawsWhetherToFightOnAndOnceRunningNeverReturns)
{
    std::unique_ptr<CHelicopter> heli = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 1);
    heli->noticedObjects.Add(&worm);
    // Morale of 0 counts as broken, which makes the analysis draw a number; the worm stays
    // noticed, so there is something to fight.
    heli->morale = F(0);
    int kept = 0, analyses = 0;
    for (int seed = 0; seed < 400; seed++)
    {
        g_GameRandomTableIndex = seed;
        // The same entry the analysis is about to use, since the index was just set to it. A
        // result of 0 to 25 keeps it fighting, which is 26 of 101 values, about 0.26.
        const int r = g_GameRandomTable[seed] % 101;
        // The state is reset for each seed because running is final: one unlucky draw would
        // otherwise decide the rest of the loop.
        heli->aiState = FLYER_STATE_CALM;
        heli->AnalizeSituation();
        analyses++;
        const bool running = heli->aiState == FLYER_STATE_RUNNING;
        EXPECT_EQ(running, r > 25) << r;
        kept += running ? 0 : 1;
        if (!running)
        {
            EXPECT_EQ(heli->aiState, FLYER_STATE_ATTACKING) << "escaping never survives the analysis";
        }
    }
    EXPECT_NEAR(double(kept) / analyses, 26.0 / 101.0, 0.08);
    heli->aiState = FLYER_STATE_RUNNING;
    // Full morale and a noticed worm would normally mean an attack, so staying in the running
    // state shows that nothing calls the helicopter back.
    heli->morale = F(100);
    heli->AnalizeSituation();
    EXPECT_EQ(heli->aiState, FLYER_STATE_RUNNING);
}

// Records the thrust each move is given.
class CThrustRecordingHelicopter : public CHelicopter
{
public:
    using CHelicopter::CHelicopter;
    // Notes the current engine thrust and then hands over to the base, so the flight itself is not
    // changed. The list is mutable because this method is const.
    TVector2D_16 GetEngineThrustVector() const override
    {
        thrusts.push_back(engineThrust);
        return CHelicopter::GetEngineThrustVector();
    }
    mutable std::vector<FIXED_FLOAT_16> thrusts;
};

TEST_F(FlyersTest, DamageSpinsTheHelicopterWithEngineCutOutsByItsStrength)
{
    struct Case
    {
        double damage, strength;
    };
    // Against a health of 80 the strength rises evenly from 0.2 at no damage to 0.5 at half, 40.
    // So 20 gives 0.2 + 0.15 = 0.35, and 79 stays at the top value of 0.5.
    const Case cases[] = {{40, 0.5}, {79, 0.5}, {0, 0.2}, {20, 0.35}};
    // Weightless, so that the stuttering engine cannot bring it down.
    game.combatWorld.gravity = V(0, 0);
    for (const Case& c : cases)
    {
        // Built by hand, since the creator would make a plain helicopter without the recording;
        // SelectVariant and Init therefore have to be called here.
        CThrustRecordingHelicopter heli(&game);
        ASSERT_EQ(heli.SelectVariant(1), 1);
        ASSERT_EQ(heli.Init(), 1);
        heli.position = V(0, 100);
        heli.TakeDamage(F(c.damage), false, 0);
        EXPECT_NEAR(heli.spinStrength.ToDouble(), c.strength, 0.001) << c.damage;
        EXPECT_TRUE(heli.spinning);
        EXPECT_EQ(heli.spinTicks, 99);
        // The cut-outs follow the seeded table: a per-mille draw a tick.
        const int start = g_GameRandomTableIndex;
        int expectedCuts = 0;
        // Predicts the draws without using them up. A draw of 0 to 1000 is scaled to 0..1 and cuts
        // the engine if it is not above the strength, so 0.5 cuts on 0 to 500. The mask of 1023
        // wraps the index at the table's end.
        for (int i = 0; i < 98; i++)
            expectedCuts += FIXED_FLOAT_16::FromInt(g_GameRandomTable[(start + i) & 1023] % 1001) / 1000 <=
                                    heli.spinStrength
                                ? 1
                                : 0;
        // Drops what was recorded before the spin's ticks, so the list covers the same stretch as
        // the prediction.
        heli.thrusts.clear();
        // The spin lasts 99 ticks but makes 98 draws: the last tick ends it instead of drawing
        // again.
        for (int i = 0; i < 99; i++)
            heli.RunProcess();
        EXPECT_FALSE(heli.spinning);
        int cuts = 0;
        for (FIXED_FLOAT_16 t : heli.thrusts)
            cuts += t == F(0) ? 1 : 0;
        EXPECT_EQ(cuts, expectedCuts) << c.damage;
        if (c.strength == 0.5)
        {
            EXPECT_NEAR(cuts / 98.0, 0.5, 0.15) << "about half the spin";
        }
        // A cut-out sets the thrust to 0 just for its tick; if the old value were not put back,
        // the helicopter would be left without an engine.
        EXPECT_NE(heli.engineThrust, F(0)) << "the thrust comes back";
    }
}

TEST_F(FlyersTest, ACrashAtTheSurfaceCountsForTheWormOnlyWhenItHadDamagedIt)
{
    for (bool byWorm : {false, true})
    {
        game.flyerWindow.scores.clear();
        std::unique_ptr<CHelicopter> heli = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 1);
        // The body is 15 high, so at y 8 its underside is half a unit above the surface and one
        // fast tick downwards must touch it.
        heli->position = V(0, 8);
        heli->TakeDamage(F(10), byWorm, 0);
        // Damage by the worm already scores by itself, so those points are cleared and whatever is
        // found later comes from the crash.
        game.flyerWindow.scores.clear();
        heli->movementDirection = V(0, -1);
        heli->speed = F(200);
        heli->RunProcess();
        EXPECT_TRUE(heli->destroyed);
        EXPECT_EQ(heli->position.y, F(19));
        // The crash has no attacker of its own; the credit comes from the earlier damage, which is
        // the one thing that differs between the two rounds.
        EXPECT_EQ(heli->destroyedByWorm, byWorm);
        EXPECT_EQ(!game.flyerWindow.scores.empty(), byWorm);
    }
    // A saucer dipping strictly below the line is set on it.
    std::unique_ptr<CUFO> saucer = Make<CUFO>(OBJECT_TYPE_FLYING_SAUCER, 1);
    // The saucer is 28 high, which puts its underside at 14.5 - 14 = 0.5, and the move carries it
    // below the line.
    saucer->position = V(0, 14.5);
    saucer->movementDirection = V(0, -1);
    saucer->speed = F(100);
    saucer->Move();
    EXPECT_TRUE(saucer->destroyed);
    // The rectangle's y is its top and its height is negative, so the sum is the lower edge, which
    // must now lie on the surface at 0.
    EXPECT_NEAR((saucer->GetBoundingRect().y + saucer->GetBoundingRect().height).ToDouble(), 0, 0.01);
}

TEST_F(FlyersTest, PoliceHelicoptersTakeSpacedStationsOverTheWorm)
{
    std::vector<std::unique_ptr<CPoliceHelicopter>> police;
    const double xs[] = {0, -20, 10};
    for (double x : xs)
    {
        police.push_back(Make<CPoliceHelicopter>(OBJECT_TYPE_HELICOPTER, 2));
        police.back()->position = V(x, 120);
        police.back()->target = &worm;
    }
    worm.position = V(0, -100);
    // FindStation looks for neighbours in this list, so each step below fills it with exactly the
    // helicopters that should count.
    game.combatWorld.dynamicObjects = {police[0].get()};
    EXPECT_EQ(police[0]->FindStation(), F(0)) << "the first takes the worm's x";
    // A neighbour nearer than 90.0 holds a station, so the next ones go out
    // in steps of 60.0, their own side first, until one is free.
    game.combatWorld.dynamicObjects = {police[0].get(), police[1].get()};
    // It stands at -20, so left is its own side. Station 0 is held by the first, -60 and 60 are
    // both just 60 from it, and -120 is the first one at least 90 away.
    EXPECT_EQ(police[1]->FindStation(), F(-120)) << "-60 and +60 lie within 90 of the first";
    // Moved onto its station so that it holds the place for the third helicopter.
    police[1]->position.x = F(-120);
    game.combatWorld.dynamicObjects = {police[0].get(), police[1].get(), police[2].get()};
    // From x 10 the right side comes first: 60 is too near to the first, -60 is too near to both,
    // and 120 is 120 from the first and 240 from the second.
    EXPECT_EQ(police[2]->FindStation(), F(120)) << "its own side is right";
    // Other helicopters hold no station.
    std::unique_ptr<CHelicopter> gunship = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 1);
    gunship->position = V(0, 100);
    game.combatWorld.dynamicObjects = {gunship.get(), police[1].get()};
    EXPECT_EQ(police[1]->FindStation(), F(0));
    // The list holds plain pointers to helicopters owned by this test, so it is emptied before
    // they are freed.
    game.combatWorld.dynamicObjects.clear();
}

TEST_F(FlyersTest, APoliceHelicopterStandsOffAndShootsWhileTheWormIsOut)
{
    std::unique_ptr<CPoliceHelicopter> heli = Make<CPoliceHelicopter>(OBJECT_TYPE_HELICOPTER, 2);
    heli->position = V(100, 120);
    // Faces left, towards the worm at 0, so that backing off needs a turn. The cooldown is cleared
    // on the next line because it could hold that turn back.
    heli->ChangeOrientation(1);
    heli->turnCooldown = 0;
    heli->noticedObjects.Add(&worm);
    worm.position = V(0, 5);
    heli->AnalizeSituation();
    // Escaping is chosen here to keep a distance, not to leave the level: the shots counted below
    // are fired while it goes on.
    EXPECT_TRUE(heli->currentActivity == &CActorWithAI::ActivityEscaping);
    heli->PerformActivity();
    EXPECT_EQ(heli->drawFlags, 0) << "turned away from the worm";
    int shots = 0;
    for (int i = 0; i < 400; i++)
    {
        const int before = ProjectilesOfKind(2);
        Tick(*heli);
        shots += ProjectilesOfKind(2) - before;
    }
    EXPECT_GE(shots, 8);
    // It started 100 from the worm and must have opened the gap to at least 150 while shooting.
    EXPECT_GE((heli->position.x - worm.position.x).ToDouble(), 150.0);
    EXPECT_NEAR(heli->GetSpeedVector().x.ToDouble(), 35.0, 15.0) << "settles to about 35";
    // A deep worm is shadowed, not shot at.
    worm.position = V(0, -100);
    heli->AnalizeSituation();
    EXPECT_TRUE(heli->currentActivity == &CActorWithAI::ActivityCalm);
    // Broken morale: it flees without a draw.
    heli->morale = F(0);
    // An unchanged index proves that no number was drawn, unlike the gunship above, which draws
    // whether to fight on.
    const int index = g_GameRandomTableIndex;
    heli->AnalizeSituation();
    EXPECT_EQ(heli->aiState, FLYER_STATE_RUNNING);
    EXPECT_EQ(g_GameRandomTableIndex, index);
}

TEST_F(FlyersTest, TheClassicSaucerCruisesAtItsTiltAndPulsesItsRay)
{
    std::unique_ptr<CUFO> saucer = Make<CUFO>(OBJECT_TYPE_FLYING_SAUCER, 1);
    // In the middle of its band of 140..160, so the first ticks need no climb.
    saucer->position = V(0, 150);
    std::vector<int> ray;
    int inBand = 0, checked = 0;
    for (int i = 0; i < 2000; i++)
    {
        Tick(*saucer);
        ray.push_back(saucer->rayIntensity);
        const double y = saucer->position.y.ToDouble(), x = saucer->position.x.ToDouble();
        // Below the band it straightens to climb; back in it, the cruise
        // tilt returns within a few hull steps.
        inBand = y >= 140 && y <= 160 ? inBand + 1 : 0;
        if (i > 100 && inBand > 3 && x > -400 && x < 400)
        {
            checked++;
            EXPECT_GE(saucer->hullTilt, F(0.75)) << i;
            EXPECT_LE(saucer->hullTilt, F(0.8)) << i;
        }
    }
    // Makes sure that the conditions above let enough ticks through; otherwise the tilt checks
    // could pass without being run.
    EXPECT_GT(checked, 100);
    EXPECT_EQ(ray[0], 255);
    for (size_t i = 1; i < ray.size(); i++)
    {
        const int step = ray[i] - ray[i - 1];
        // The ray moves by 5 a tick and is held at the ends. From 255 down to 64 is 191, so after
        // 38 steps it stands at 65 and the last step is just 1; hence the exception for both ends.
        EXPECT_TRUE(step == 5 || step == -5 || ray[i] == 64 || ray[i] == 255) << i;
        EXPECT_GE(ray[i], 64);
        EXPECT_LE(ray[i], 255);
    }
    // Proves that the ray really goes down to its lower end; the range checks alone would also
    // accept one that stays bright.
    EXPECT_NE(std::find(ray.begin(), ray.end(), 64), ray.end());
}

TEST_F(FlyersTest, ASaucerNeverFiresALaserButShootsItsGun)
{
    std::unique_ptr<CUFO> saucer = Make<CUFO>(OBJECT_TYPE_FLYING_SAUCER, 1);
    CObjectCreator creator(&game);
    CWeapon* laser = static_cast<CWeapon*>(creator.CreateWeapon(WEAPON_KIND_LASER));
    ASSERT_NE(laser, nullptr);
    laser->Init();
    // The laser is added beside the saucer's own gun, so both are there to be fired when it
    // attacks.
    saucer->AddWeapon(laser, V(0, -10));
    saucer->position = V(0, 150);
    saucer->noticedObjects.Add(&worm);
    for (int i = 0; i < 100; i++)
        Tick(*saucer);
    EXPECT_EQ(ProjectilesOfKind(8), 0) << "no beam";
    EXPECT_GT(ProjectilesOfKind(10), 0) << "the saucer gun fires";
}

TEST_F(FlyersTest, AnUntouchedPlaneKeepsItsHeightAndADamagedOneSinksAndCrashes)
{
    std::unique_ptr<CAirplane> plane = Make<CAirplane>(OBJECT_TYPE_PLANE, 2);
    // Starts at its own spawn height, which lies inside its band, so nothing asks for a climb or a
    // descent.
    plane->position = V(0, plane->spawnHeight.ToDouble());
    const FIXED_FLOAT_16 height = plane->position.y;
    for (int i = 0; i < 300; i++)
        Tick(*plane);
    // Compared for equality: even a tiny drift per tick would add up over 300 ticks and show here.
    EXPECT_EQ(plane->position.y, height) << "exactly";
    // Down to just above half: still level.
    plane->TakeDamage(F(24), true, 0);
    // Ends the reaction to the hit, so that the 60 ticks show plain level flight of a damaged
    // plane.
    plane->StopTakeDamageAnimation();
    for (int i = 0; i < 60; i++)
        Tick(*plane, false);
    EXPECT_EQ(plane->position.y, height);
    plane->TakeDamage(F(2), false, 0);
    int ticks = 0;
    for (; ticks < 1000 && !plane->destroyed; ticks++)
        Tick(*plane, false);
    EXPECT_TRUE(plane->destroyed) << "sinks and crashes";
    EXPECT_EQ(plane->position.y, F(19));
    // The last hit was not the worm's; its first hit of 24 is remembered and gives it the credit.
    EXPECT_TRUE(plane->destroyedByWorm) << "the worm caused some of its damage";
}

TEST_F(FlyersTest, ACargoPlaneLeavesAtTheEdgeUnlessTheNitroRuns)
{
    CWorm* realWorm = new CWorm(&game);
    std::unique_ptr<CWorm> owned(realWorm);
    // The plane finds the worm, and with it the state of the nitro, among the level's dynamic
    // objects.
    game.combatWorld.dynamicObjects = {realWorm};
    for (bool nitro : {false, true})
    {
        realWorm->abilityRunning[WORM_ABILITY_NITRO] = nitro;
        std::unique_ptr<CAirplane> plane = Make<CAirplane>(OBJECT_TYPE_PLANE, 1);
        // One unit past the edge at 500 plus the plane's width of 96, which is where it either
        // leaves or turns.
        plane->position = V(500 + 96 + 1, 400);
        plane->ActivityBasic();
        EXPECT_EQ(plane->removed, !nitro);
        // With the nitro running it is turned back and faces left; otherwise it is removed and
        // keeps its direction.
        EXPECT_EQ(plane->drawFlags, nitro ? 1 : 0);
    }
    // The worm is still alive here; its pointer must be gone from the list before the owner frees
    // it.
    game.combatWorld.dynamicObjects.clear();
    // A running plane flies straight on out.
    std::unique_ptr<CAirplane> plane = Make<CAirplane>(OBJECT_TYPE_PLANE, 2);
    plane->position = V(400, 200);
    plane->SetRunningState();
    for (int i = 0; i < 600 && !plane->removed; i++)
        Tick(*plane);
    EXPECT_EQ(plane->drawFlags, 0) << "never turned";
    // A plane that still turned would do so around 500 + 49.6, so getting past 600 shows that
    // running skips the turn.
    EXPECT_GT(plane->position.x, F(600));
}

TEST_F(FlyersTest, AnArmedSmallPlaneBombsInTheHelicoptersWindow)
{
    CObjectCreator creator(&game);
    std::unique_ptr<CAirplane> plane = Make<CAirplane>(OBJECT_TYPE_PLANE, 2);
    // This kind carries no weapon of its own, so mines are mounted by hand to reach its attack.
    CWeapon* mines = static_cast<CWeapon*>(creator.CreateWeapon(WEAPON_KIND_MINES));
    mines->Init();
    mines->SetAmmoQuantity(5);
    plane->AddWeapon(mines, V(0, -5));
    plane->position = V(-60, 150);
    plane->speed = F(30);
    plane->movementDirection = V(1, 0);
    plane->target = &worm;
    // From -60 to 100 is 160 ahead, too far for a plane closing at 30. Moving the worm to 0 makes
    // it 60, inside the window for slow closing.
    worm.position = V(100, 5);
    plane->ActivityAttacking();
    EXPECT_EQ(ProjectilesOfKind(6), 0) << "160 ahead closing slowly";
    worm.position = V(0, 5);
    plane->ActivityAttacking();
    EXPECT_EQ(ProjectilesOfKind(6), 1) << "60 ahead";
}

TEST_F(FlyersTest, TheBossFloatsSweepsAndFiresBothGuns)
{
    std::unique_ptr<CUFOBoss> boss = Make<CUFOBoss>(OBJECT_TYPE_PLANE, 4);
    // Well above the band of 100..120, so the spring has to pull it down before it can settle at
    // 110.
    boss->position = V(0, 200);
    boss->noticedObjects.Add(&worm);
    int turns = 0, facing = 0;
    for (int i = 0; i < 4000; i++)
    {
        Tick(*boss);
        turns += boss->drawFlags != facing ? 1 : 0;
        facing = boss->drawFlags;
        // The boss turns before the edge, at 500 - 106 = 394, so unlike the helicopters it must
        // stay inside the level throughout.
        EXPECT_GT(boss->position.x, F(-500)) << i;
        EXPECT_LT(boss->position.x, F(500)) << i;
    }
    EXPECT_NEAR(boss->position.y.ToDouble(), 110.0, 1.0) << "the spring holds it at the band's middle";
    EXPECT_GE(turns, 2) << "sweeps between the edges";
    // Kinds 12 and 13 are the shots of its two mounts, so both guns must have fired.
    EXPECT_GT(ProjectilesOfKind(12), 0);
    EXPECT_GT(ProjectilesOfKind(13), 0);
    // Unseen, it turns at the edge less its width all the same.
    std::unique_ptr<CUFOBoss> alone = Make<CUFOBoss>(OBJECT_TYPE_PLANE, 4);
    // Exactly at the turning point of 394 and with no worm noticed; the cooldown is cleared so
    // that the turn can happen in this very call.
    alone->position = V(500 - 106, 110);
    alone->turnCooldown = 0;
    alone->ActivityBasic();
    EXPECT_EQ(alone->drawFlags, 1);
    // Morale losses leave it unmoved.
    alone->morale = F(-100);
    alone->noticedObjects.Add(&worm);
    alone->AnalizeSituation();
    EXPECT_EQ(alone->aiState, FLYER_STATE_ATTACKING);
}

TEST_F(FlyersTest, TheBossDiesInStages)
{
    std::unique_ptr<CUFOBoss> boss = Make<CUFOBoss>(OBJECT_TYPE_PLANE, 4);
    boss->position = V(0, 110);
    // The window's kill counter is set to look for planes of kind 4, so the boss's death has to
    // raise it to 1.
    game.flyerWindow.killFilterType = OBJECT_TYPE_PLANE;
    game.flyerWindow.killFilterVariant = 4;
    game.sounds.clear();
    // The boss's whole health in one hit, so the later stages start from this moment.
    boss->TakeDamage(F(10000), true, 0);
    ASSERT_TRUE(boss->destroyed);
    EXPECT_EQ(game.flyerWindow.shakes, 1);
    EXPECT_EQ(game.sounds, std::vector<int>({9})) << "one explosion sound";
    EXPECT_TRUE(game.flyerWindow.bossDestroyed);
    EXPECT_EQ(game.flyerWindow.killCounter, 1);
    int points = 0;
    for (const CFakePlayWindow::TScore& score : game.flyerWindow.scores)
        points += score.points;
    EXPECT_EQ(points, 20050) << "hit and kill score";

    std::vector<int> explosionTicks;
    std::vector<int> sounds;
    for (int tick = 1; tick <= 230; tick++)
    {
        const size_t heard = game.sounds.size();
        // The counts before the tick are kept so that new explosions and sounds can be told from
        // earlier ones.
        const int started = boss->explosionFrames.GetCount();
        boss->RunProcess();
        ASSERT_FALSE(boss->removed) << tick;
        if (boss->explosionFrames.GetCount() > started)
            explosionTicks.push_back(tick);
        for (size_t i = heard; i < game.sounds.size(); i++)
            sounds.push_back(game.sounds[i]);
        // The fade must last as long as the further explosions: the twelfth and last comes at tick
        // 12 x 11 = 132, when the wreck is gone from sight.
        if (tick < 132)
        {
            EXPECT_GT(boss->fade, 0.0) << tick;
        }
        if (tick == 132)
        {
            EXPECT_LT(boss->fade, 1e-6) << "faded out by tick 132";
        }
    }
    std::vector<int> expected;
    for (int i = 1; i <= 12; i++)
        expected.push_back(11 * i);
    EXPECT_EQ(explosionTicks, expected);
    // One sound for each of the twelve explosions, going round in threes. The round starts with 10
    // because 9 was already heard at the death.
    EXPECT_EQ(sounds, std::vector<int>({10, 11, 9, 10, 11, 9, 10, 11, 9, 10, 11, 9}));
    EXPECT_EQ(game.flyerWindow.shakes, 1) << "the further explosions do not shake the earth";
    EXPECT_NEAR((boss->GetBoundingRect().y + boss->GetBoundingRect().height).ToDouble(), 0.0, 0.01)
        << "the wreck has sunk to the surface";
    // Tick 231 removes the wreck; in the 230 before it the loop required it to stay.
    boss->RunProcess();
    EXPECT_TRUE(boss->removed) << "gone after 230 ticks";
    // Nothing more is drawn.
    boss->PreDraw(&game.screen);
    game.drawer.calls.clear();
    boss->Draw(&game.screen);
    EXPECT_TRUE(game.drawer.calls.empty());
}

// Draws the object as the level does: the screen point, the prepared frame,
// the object's own drawing.
std::vector<CRecordingObjectDrawer::TCall> DrawnCalls(CFlyerTestGame& game, CBaseObject& object)
{
    game.drawer.Clear();
    // The answer is not used: the call is made for the screen point it works out, so it has to
    // come before the drawing.
    object.IsVisibleOnScreenToDraw(&game.screen);
    object.PreDraw(&game.screen);
    object.Draw(&game.screen);
    return game.drawer.calls;
}

TEST_F(FlyersTest, RotorsLightsRaysAndTheBossAreDrawnOverTheirBodies)
{
    typedef CRecordingObjectDrawer R;
    std::unique_ptr<CHelicopter> police = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 2);
    police->position = V(0, 50);
    std::vector<R::TCall> calls = DrawnCalls(game, *police);
    // The body, the rotor and two lights, in that order; the checks below rely on it.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].operation, R::Op_RotatedBitmap) << "the body";
    EXPECT_EQ(calls[1].operation, R::Op_RotatedBitmapTransparent) << "the rotor";
    EXPECT_EQ(calls[1].source, police->GetSprite(1, 0));
    EXPECT_EQ(calls[1].angle, FIXED_FLOAT::FromInt(HullDrawAngle(police->rotation))) << "leans with the hull";
    EXPECT_LT(calls[1].y, calls[0].y) << "above the body";
    // The police lights alternate red and blue; at light phase 0 the red is dark.
    EXPECT_EQ(calls[2].operation, R::Op_RotatedBitmapAdditive);
    EXPECT_EQ(calls[2].r, 255);
    // Alpha runs from -255, which shows nothing, to 0 for full strength, so red is off while blue
    // is fully lit.
    EXPECT_EQ(calls[2].alpha, -255);
    EXPECT_EQ(calls[3].b, 255);
    EXPECT_EQ(calls[3].alpha, 0);
    // Flashing white after damage, the rotor flashes too; facing left it is
    // mirrored.
    police->opacity = F(0);
    police->ChangeOrientation(1);
    calls = DrawnCalls(game, *police);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1].flags, 1);
    EXPECT_EQ(calls[2].operation, R::Op_RotatedBitmapAlphaChannel);
    EXPECT_EQ(calls[2].alpha, -128);
    // Gunships carry no lights; the polar ones load theirs but never show
    // them; the cargo helicopter's light is red alone.
    struct Case
    {
        int kind;
        size_t calls;
    };
    // Two calls mean body and rotor; a third is the single light of the cargo kinds 3, 5 and 6.
    const Case kinds[] = {{1, 2}, {4, 2}, {7, 2}, {8, 2}, {3, 3}, {5, 3}, {6, 3}};
    for (const Case& c : kinds)
    {
        std::unique_ptr<CHelicopter> heli = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, c.kind);
        EXPECT_EQ(DrawnCalls(game, *heli).size(), c.calls) << c.kind;
    }

    // The classic saucer's lights and its violet ray below it; neither
    // while the white flash shows.
    std::unique_ptr<CUFO> saucer = Make<CUFO>(OBJECT_TYPE_FLYING_SAUCER, 1);
    calls = DrawnCalls(game, *saucer);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].source, saucer->GetSprite(1, 0));
    EXPECT_EQ(calls[2].operation, R::Op_RotatedBitmapWithSourceOrigin);
    EXPECT_EQ(calls[2].blend, 1) << "additive";
    EXPECT_EQ(calls[2].r, 224);
    EXPECT_EQ(calls[2].g, 128);
    // Integer arithmetic: 255 x 255 / 256 is 254, less 255 makes -1, so a ray at its brightest is
    // drawn at almost full strength.
    EXPECT_EQ(calls[2].alpha, 255 * 255 / 256 - 255);
    EXPECT_EQ(calls[2].originY, FIXED_FLOAT::FromInt(-8));
    saucer->opacity = F(0);
    // Just the body is left, since its lights and ray are both skipped during the flash.
    EXPECT_EQ(DrawnCalls(game, *saucer).size(), 1u);

    // Planes turn their propeller ahead of the nose.
    std::unique_ptr<CAirplane> plane = Make<CAirplane>(OBJECT_TYPE_PLANE, 2);
    calls = DrawnCalls(game, *plane);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].source, plane->GetSprite(1, 0));
    // Facing right, the propeller is drawn 27 to the right of the body's centre.
    EXPECT_EQ(calls[1].x - calls[0].x, FIXED_FLOAT::FromInt(27));

    // The boss is never mirrored, and shows a life bar over itself.
    std::unique_ptr<CUFOBoss> boss = Make<CUFOBoss>(OBJECT_TYPE_PLANE, 4);
    // Turned left on purpose: other aircraft would now be drawn with flag 1, but the boss must
    // keep 0.
    boss->ChangeOrientation(1);
    calls = DrawnCalls(game, *boss);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].flags, 0);
    EXPECT_TRUE(boss->flags & 0x800);
    game.drawer.Clear();
    boss->DrawLifeRect(&game.screen);
    ASSERT_FALSE(game.drawer.calls.empty());
    EXPECT_EQ(game.drawer.calls[0].source, boss->GetSprite(1, 0)) << "the bar's frame";
    // The wreck fades with its further explosions drawn over it.
    boss->TakeDamage(F(10000), true, 0);
    // Thirty ticks take in the explosions of ticks 11 and 22, so the wreck and these two make the
    // three calls expected.
    for (int i = 0; i < 30; i++)
        boss->RunProcess();
    calls = DrawnCalls(game, *boss);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].operation, R::Op_RotatedBitmapTransparent);
    // The fade falls from the top towards 0, and less 255 it becomes the alpha: a fade of 200
    // gives -55.
    EXPECT_EQ(calls[0].alpha, static_cast<int>(boss->fade) - 255);
    EXPECT_EQ(calls[1].operation, R::Op_RotatedBitmapAdditive) << "a further explosion";
    game.drawer.Clear();
    boss->DrawLifeRect(&game.screen);
    EXPECT_TRUE(game.drawer.calls.empty()) << "no life bar on the wreck";
}

TEST_F(FlyersTest, SavedAircraftComeBackWithTheirState)
{
    std::unique_ptr<CHelicopter> heli = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 5);
    heli->TakeDamage(F(30), true, 0);
    // A few ticks move the spin, the rotor and the lights off their starting values; otherwise a
    // fresh helicopter would match without loading anything.
    for (int i = 0; i < 7; i++)
        heli->RunProcess();
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(heli->Serialize(out.get(), true), 1);
    std::unique_ptr<CHelicopter> back = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 5);
    std::unique_ptr<CMemoryFile> in = ReadableFile(WrittenBytes(*out));
    ASSERT_EQ(back->Serialize(in.get(), false), 1);
    EXPECT_EQ(back->spinTicks, heli->spinTicks);
    EXPECT_EQ(back->rotorFrame, heli->rotorFrame);
    EXPECT_EQ(back->hullTilt, heli->hullTilt);
    // The fresh copy was not hit, so this flag can only have come from the record.
    EXPECT_TRUE(back->damagedByWorm);
    EXPECT_EQ(back->lightPhase, heli->lightPhase);

    std::unique_ptr<CUFO> saucer = Make<CUFO>(OBJECT_TYPE_FLYING_SAUCER, 1);
    // Nine ticks change the ray and the light frame for the same reason as above.
    for (int i = 0; i < 9; i++)
        saucer->RunProcess();
    out = WritableFile();
    ASSERT_EQ(saucer->Serialize(out.get(), true), 1);
    std::unique_ptr<CUFO> saucerBack = Make<CUFO>(OBJECT_TYPE_FLYING_SAUCER, 1);
    in = ReadableFile(WrittenBytes(*out));
    ASSERT_EQ(saucerBack->Serialize(in.get(), false), 1);
    EXPECT_EQ(saucerBack->rayIntensity, saucer->rayIntensity);
    EXPECT_EQ(saucerBack->rayStep, saucer->rayStep);
    EXPECT_EQ(saucerBack->lightFrame, saucer->lightFrame);

    std::unique_ptr<CAirplane> plane = Make<CAirplane>(OBJECT_TYPE_PLANE, 3);
    plane->TakeDamage(F(5), false, 0);
    out = WritableFile();
    ASSERT_EQ(plane->Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);
    std::unique_ptr<CAirplane> planeBack = Make<CAirplane>(OBJECT_TYPE_PLANE, 3);
    in = ReadableFile(bytes);
    ASSERT_EQ(planeBack->Serialize(in.get(), false), 1);
    // Damage started the spin in the saved plane, and the copy took none, so the spin was loaded.
    EXPECT_TRUE(planeBack->spinning);
    // A short record is refused.
    std::unique_ptr<CAirplane> cut = Make<CAirplane>(OBJECT_TYPE_PLANE, 3);
    in = ReadableFile(std::vector<uint8_t>(bytes.begin(), bytes.end() - 3));
    // The last three bytes are missing, so the final field cannot be read in full and the load
    // returns 0.
    EXPECT_EQ(cut->Serialize(in.get(), false), 0);
}

// The bytes of an object's own record part, after its vehicle part.
std::vector<uint8_t> OwnRecordPart(CVehicle& vehicle)
{
    std::unique_ptr<CMemoryFile> whole = WritableFile(), base = WritableFile();
    EXPECT_EQ(vehicle.Serialize(whole.get(), true), 1);
    // Naming CVehicle turns off the virtual call, so just the vehicle's part is written. Its
    // length is then cut from the front of the whole record, which works because the vehicle part
    // comes first.
    EXPECT_EQ(vehicle.CVehicle::Serialize(base.get(), true), 1);
    const std::vector<uint8_t> all = WrittenBytes(*whole);
    const size_t start = WrittenBytes(*base).size();
    return std::vector<uint8_t>(all.begin() + long(start), all.end());
}

int32_t IntAt(const std::vector<uint8_t>& bytes, size_t at)
{
    // Puts four bytes together with the lowest first, so 11 11 00 00 gives 0x1111. They are
    // widened to unsigned before shifting so that the top byte cannot overflow a signed int. The
    // caller must make sure that four bytes are there.
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                   uint32_t(bytes[at + 3]) << 24);
}

TEST_F(FlyersTest, EachKindWritesItsOwnFieldsInItsRecordOrder)
{
    std::unique_ptr<CHelicopter> heli = Make<CHelicopter>(OBJECT_TYPE_HELICOPTER, 1);
    // The odd values are easy to recognise, so finding one at a fixed offset shows which field is
    // stored there. Moving a field in the record would break existing saves and fails here.
    heli->minAltitude = FIXED_FLOAT_16::FromRaw(0x1111);
    heli->spinTicks = 0x2222;
    heli->lightPhase = 0x3333;
    heli->damagedByWorm = true;
    std::vector<uint8_t> part = OwnRecordPart(*heli);
    // An ASSERT, because the offsets read below would run past the end of a shorter part.
    ASSERT_EQ(part.size(), 75u);
    EXPECT_EQ(IntAt(part, 21), 0x1111) << "the band after the hull";
    EXPECT_EQ(IntAt(part, 58), 0x2222) << "the spin ticks after the reserved int";
    EXPECT_EQ(IntAt(part, 70), 0x3333);
    // The flag is the last of the 75 bytes, right after the int at 70..73.
    EXPECT_EQ(part[74], 1);

    std::unique_ptr<CUFO> saucer = Make<CUFO>(OBJECT_TYPE_FLYING_SAUCER, 1);
    saucer->turnFrame = 0x4444;
    saucer->rayStep = 0x5555;
    part = OwnRecordPart(*saucer);
    ASSERT_EQ(part.size(), 83u);
    // The band's two ints stand at 21 and 25, as in the helicopter, so the saucer's extra field
    // begins at 29.
    EXPECT_EQ(IntAt(part, 29), 0x4444) << "the turn frame between the band and the spin";
    EXPECT_EQ(IntAt(part, 78), 0x5555);

    std::unique_ptr<CAirplane> plane = Make<CAirplane>(OBJECT_TYPE_PLANE, 1);
    plane->maxAltitude = FIXED_FLOAT_16::FromRaw(0x6666);
    plane->propellerFrameCount = 0x7777;
    part = OwnRecordPart(*plane);
    ASSERT_EQ(part.size(), 58u);
    EXPECT_EQ(IntAt(part, 8), 0x6666);
    EXPECT_EQ(IntAt(part, 49), 0x7777);
    std::unique_ptr<CUFOBoss> boss = Make<CUFOBoss>(OBJECT_TYPE_PLANE, 4);
    // The same length as the plane's own part, so the boss adds no fields of its own to the
    // record.
    EXPECT_EQ(OwnRecordPart(*boss).size(), 58u) << "the boss keeps the plane's record";
}

TEST(FlyersDemoPack, EveryAircraftKindIsMadeFromThePacksSets)
{
    DemoLayoutGame game;
    ASSERT_TRUE(game.opened);
    // Registers the sets from the pack's own list, so names and frame sizes are the real ones and
    // not those of the test game.
    ASSERT_EQ(AddSpriteSetsFromFile(
                  &game, CommonString((DemoLayoutGame::Module() + "ui\\sprites_gameplay.txt").c_str())),
              1);
    const char* sets[] = {"HelicopterAssault",
                          "HelicopterAssaultProp",
                          "HelicopterPolice",
                          "HelicopterPoliceProp",
                          "HelicopterPoliceLights",
                          "HelicopterCargo",
                          "HelicopterCargoProp",
                          "HelicopterCargoLights",
                          "HelicopterAssaultPolar",
                          "HelicopterAssaultPolarProp",
                          "ufo_body",
                          "ufo_lights",
                          "ufo_ray",
                          "UFO_polar1",
                          "UFO_polar2",
                          "UFO_octopus",
                          "AirplaneCargo",
                          "AirplaneCargoVint",
                          "AirplaneSmall",
                          "AirplaneSmallVint",
                          "Plane_polar",
                          "Plane_polar_Vint",
                          "UFO_polar3",
                          "life_rect"};
    for (const char* name : sets)
    {
        CSpriteSet* set = game.sprites.GetSpriteSetNamed(name);
        ASSERT_NE(set, nullptr) << name;
        // Every set must be found and take a reference before its frames are counted and the
        // aircraft are made from it.
        ASSERT_EQ(set->AddReference(), 1) << name;
    }
    // Rotors and propellers need two frames to turn, and the life bar's set has two as well.
    const char* twoFrames[] = {
        "HelicopterAssaultProp", "HelicopterPoliceProp", "HelicopterCargoProp", "HelicopterAssaultPolarProp",
        "AirplaneCargoVint",     "AirplaneSmallVint",    "Plane_polar_Vint",    "life_rect"};
    for (const char* name : twoFrames)
        EXPECT_EQ(game.sprites.GetSpriteSetNamed(name)->frameCount, 2) << name;

    struct Kind
    {
        int type, kind;
    };
    // The sixteen known kinds by their plain type numbers: eight of type 20 and four each of 22
    // and 21. A change of these numbers would show here.
    const Kind kinds[] = {{20, 1}, {20, 2}, {20, 3}, {20, 4}, {20, 5}, {20, 6}, {20, 7}, {20, 8},
                          {22, 1}, {22, 2}, {22, 3}, {22, 4}, {21, 1}, {21, 2}, {21, 3}, {21, 4}};
    CObjectCreator creator(&game);
    for (const Kind& k : kinds)
    {
        std::unique_ptr<CBaseObject> made(creator.CreateObject(k.type, k.kind));
        ASSERT_NE(made, nullptr) << k.type << "/" << k.kind;
        EXPECT_EQ(made->Init(), 1) << k.type << "/" << k.kind;
    }
    // Init is not called on this one, so the body size must already be settled when the creator
    // selects the kind: 62 x 0.8 = 49.6 and 17 - 2 = 15.
    std::unique_ptr<CBaseObject> heli(creator.CreateObject(OBJECT_TYPE_HELICOPTER, 1));
    EXPECT_NEAR(static_cast<CHelicopter*>(heli.get())->bodyWidth.ToDouble(), 49.6, 0.01) << "a 62 x 17 frame";
    EXPECT_NEAR(static_cast<CHelicopter*>(heli.get())->bodyHeight.ToDouble(), 15, 0.01);
    std::unique_ptr<CBaseObject> saucer(creator.CreateObject(OBJECT_TYPE_FLYING_SAUCER, 1));
    EXPECT_NEAR(static_cast<CUFO*>(saucer.get())->bodyWidth.ToDouble(), 88, 0.01) << "a 110 x 35 frame";
}

} // namespace
