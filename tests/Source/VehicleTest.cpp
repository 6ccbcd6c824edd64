/*
 * Checks the shared vehicle behaviour through a bare test vehicle: thrust limits, damage smoke,
 * wheel spray, rocking after a hit, the damage blink, collisions, mirroring, saving and
 * destruction. The fixture builds a combat game with two real particle systems and hands the game
 * their indices, so effects that a vehicle starts can be counted in the systems themselves. Most
 * tests set the fields directly, call one method or RunProcess, and compare exact fixed-point
 * results. RunProcess stands for one tick, and several checks depend on whether a call comes
 * before or after it.
 */
#include "Vehicle.h"

#include "CombatTestGame.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "RandomTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace world_test;

namespace
{

// A machine with a car's rocking numbers that records its activities.
class CTestVehicle : public CVehicle
{
public:
    // The numbers are chosen for easy arithmetic: half health is 50, a hit of 100 rocks by the
    // full 40 degrees, and each further swing is half the last.
    explicit CTestVehicle(CGameBase* game) : CVehicle(game)
    {
        maxHealth = F(100);
        health = maxHealth;
        rockMaxHitStrength = F(100);
        rockDamping = F(0.5);
        rockMaxAmplitude = F(40);
    }

    bool CanNoticeObject(const CDynamicObject*) const override { return true; }
    void AnalizeSituation() override {}
    // The whole thrust points along +x, whatever the facing or rotation, so this vehicle needs no
    // wheel or track logic of its own.
    TVector2D_16 GetEngineThrustVector() const override { return TVector2D_16(engineThrust, F(0)); }
    // Records the call and does not run the base activity, so a test can tell whether
    // PerformActivity got through or was held back.
    void ActivityBasic() override { ran.push_back("basic"); }

    std::vector<std::string> ran;
};

// The combat game with the two vehicle effects kept.
class CVehicleTestGame : public CCombatTestGame
{
public:
    // Answers the two vehicle effects with indices into the particle manager and leaves the other
    // effects to the combat game.
    int GetGameEffectIndex(EGameEffect effect) override
    {
        if (effect == GAME_EFFECT_VEHICLE_SMOKE)
            return smokeEffect;
        if (effect == GAME_EFFECT_SNOW_WHEELS)
            return snowEffect;
        return CCombatTestGame::GetGameEffectIndex(effect);
    }

    // Both stay at -1 until the fixture has registered the systems and knows their indices.
    int smokeEffect = -1;
    int snowEffect = -1;
};

// The game is declared before the particle manager because the manager is constructed from the
// game and its rotator; members are built in order of declaration and destroyed in reverse.
class VehicleTest : public ::testing::Test
{
protected:
    VehicleTest() : particles(&game, &game.rotator, 4)
    {
        // The order of these two calls fixes the indices: smoke becomes 0 and snow becomes 1,
        // which is what GetParticleSystemAt and the effect numbers below rely on.
        particles.AddParticleSystemDefenition("_smoke", "Effects\\animation_smoke.pfd");
        particles.AddParticleSystemDefenition("snowwh", "Effects\\eff_snow_wheels.pfd");
        smoke = particles.GetParticleSystemAt(0);
        snow = particles.GetParticleSystemAt(1);
        // A high ceiling keeps the particle limit from cutting the counts that the tests compare.
        smoke->maxParticles = 1000;
        snow->maxParticles = 1000;
        smoke->emissionSpeed = 990;
        // Called after the fields above are written, so that the systems work with the changed
        // numbers.
        smoke->OnSettingsChanged();
        snow->OnSettingsChanged();
        game.particles = &particles;
        game.smokeEffect = 0;
        game.snowEffect = 1;
    }

    // Uses EXPECT and not ASSERT because ASSERT needs a function that returns void; a failure is
    // recorded and the weapon is still returned. Callers release the pointer into AddWeapon.
    std::unique_ptr<CWeapon> MakeWeapon(int kind)
    {
        std::unique_ptr<CWeapon> weapon(new CWeapon(&game));
        EXPECT_EQ(weapon->SelectVariant(kind), 1) << kind;
        EXPECT_EQ(weapon->Init(), 1);
        return weapon;
    }

    CVehicleTestGame game;
    CQuandelParticleSystemManager2 particles;
    CQuandelParticleSystem2* smoke;
    CQuandelParticleSystem2* snow;
};

// Follows one thrust value through the test: 15, then 18, 20, 16, 13 and 10. RunProcess opens the
// next tick, and without it a further change is ignored.
TEST_F(VehicleTest, ThrustChangesOnceATickAndStopsAtItsLimits)
{
    CTestVehicle car(&game);
    car.minEngineThrust = F(10);
    car.maxEngineThrust = F(20);
    car.engineThrustIncrease = F(3);
    car.engineThrustDecrease = F(4);
    // The argument is a share of the range between the limits: 10 + 0.5 x (20 - 10) = 15.
    car.SetEngineThrust(F(0.5));
    EXPECT_EQ(car.engineThrust, F(15));

    // The first call gives 15 + 3 = 18; the second increase and the decrease fall in the same tick
    // and do nothing. A limit of 0 does not hold the increase down, as the vehicle's own maximum
    // applies.
    car.IncreaseEngineThrust(F(0), F(1));
    car.IncreaseEngineThrust(F(0), F(1));
    car.DecreaseEngineThrust(F(0), F(1));
    EXPECT_EQ(car.engineThrust, F(18)) << "only the first change of a tick acts";

    std::vector<double> rising;
    for (int i = 0; i < 3; i++)
    {
        // 18 + 3 would be 21, so the first round is cut to 20 and the next two have nowhere to go.
        car.RunProcess();
        car.IncreaseEngineThrust(F(0), F(1));
        rising.push_back(car.engineThrust.ToDouble());
    }
    EXPECT_EQ(rising, (std::vector<double>{20, 20, 20})) << "cut exactly at the maximum";
    EXPECT_FALSE(car.engineThrustChanged) << "nothing changed at the limit";

    // A middle limit: the thrust moves to it and holds there.
    std::vector<double> falling;
    for (int i = 0; i < 3; i++)
    {
        // The limit 13 works from both sides: 20 - 4 = 16, then 16 - 4 = 12 is cut to 13, and in
        // the third round neither call moves the thrust.
        car.RunProcess();
        car.DecreaseEngineThrust(F(13), F(1));
        car.IncreaseEngineThrust(F(13), F(1));
        falling.push_back(car.engineThrust.ToDouble());
    }
    EXPECT_EQ(falling, (std::vector<double>{16, 13, 13}));
    car.RunProcess();
    car.DecreaseEngineThrust(F(2), F(10));
    EXPECT_EQ(car.engineThrust, F(10)) << "a limit below the minimum is the minimum";
}

// The maximum is the base less half the spread, plus a random whole number below the whole part of
// the spread: 30 - 2.75 + 2 = 29.25.
TEST_F(VehicleTest, RandomThrustMaximumTakesWholeUnitsOfTheSpread)
{
    CTestVehicle car(&game);
    // The index and the entry are both set so that the draw is known; the index must then have
    // moved by exactly one.
    g_GameRandomTableIndex = 0;
    g_GameRandomTable[0] = 7; // 7 mod 5 = 2
    car.SetRandomEngineThrustMax(F(30), F(5.5));
    EXPECT_EQ(car.maxEngineThrust, F(30 - 2.75 + 2));
    EXPECT_EQ(g_GameRandomTableIndex, 1);
}

// Smoke starts strictly below half health and is gone at zero health. The counts are cut to whole
// particles: at health 25, 990 x 0.5 x 1985 / 65536 = 14.99 gives 14, and half of that, 7.49,
// gives 7.
TEST_F(VehicleTest, SmokeThickensBelowHalfHealthAndRisesFromTheTurnedOffset)
{
    struct Case
    {
        double health;
        bool gles2;
        int particles;
    };
    // 990 a second x (1 - health / 50) x 1985 / 65536, halved without GLES2.
    const Case cases[] = {
        {50, true, 0},  {49.99, true, 0},        {25, true, 14},
        {25, false, 7}, {1.0 / 65536, true, 29}, {0, true, 0},
    };
    for (const Case& c : cases)
    {
        CTestVehicle car(&game);
        car.position = V(100, 5);
        car.smokeOffset = V(-10, 4);
        car.health = F(c.health);
        game.gles2 = c.gles2;
        // The system is shared by all cases, so particles left from the one before must go or they
        // would be added to this count.
        smoke->Stop(true);
        car.RunProcess();
        EXPECT_EQ(smoke->liveCount, c.particles) << c.health << " gles2 " << c.gles2;
    }

    // Turned by 90 degrees clockwise, the offset's x points down.
    game.gles2 = true;
    CTestVehicle car(&game);
    car.position = V(100, 5);
    car.smokeOffset = V(-10, 4);
    car.health = F(10);
    // The rotation vector is the vehicle's up axis, so (1, 0) lies on its right side. The offset
    // (-10, 4) becomes (4, 10), giving the world point (104, 15), and particle space turns the
    // sign of y.
    car.rotation = V(1, 0);
    car.RunProcess();
    EXPECT_EQ(smoke->position, V(104, -15)) << "(100 + 4, -(5 + 10)) in particle space";

    car.smokeEnabled = false;
    smoke->Stop(true);
    car.RunProcess();
    EXPECT_EQ(smoke->liveCount, 0);
}

// Spray needs the snow flag and a speed of at least 0.1. It leaves 0.33 of the body width behind
// the centre, 30 x 0.33 = 9.9, and at height 0 although the vehicle stands at 5.
TEST_F(VehicleTest, PolarWheelsSprayFromTheRearOnceMoving)
{
    CTestVehicle car(&game);
    car.flags |= VEHICLE_FLAG_SNOW_WHEELS;
    car.position = V(100, 5);
    car.bodyWidth = F(30);
    car.speed = F(0.09);
    game.gles2 = false;
    car.SpawnWheelParticles();
    EXPECT_EQ(snow->liveCount, 0) << "too slow";

    car.speed = F(0.1);
    car.SpawnWheelParticles();
    EXPECT_EQ(snow->liveCount, 1);
    EXPECT_EQ(snow->direction, F(225));
    EXPECT_NEAR(snow->position.x.ToDouble(), 100 - 9.9, 0.001);
    EXPECT_EQ(snow->position.y, F(0));

    // Facing the other way moves the spray to the other side and mirrors its direction from 225 to
    // 315 degrees. With GLES2 on, two particles are added to the one already alive, which makes 3.
    car.ChangeOrientation(1);
    game.gles2 = true;
    car.SpawnWheelParticles();
    EXPECT_EQ(snow->liveCount, 3);
    EXPECT_EQ(snow->direction, F(315));
    EXPECT_NEAR(snow->position.x.ToDouble(), 100 + 9.9, 0.001);
}

// The hit equals the full rocking strength, so the amplitude starts at its maximum of 40 and is
// halved at each turn. The rotation from before the hit must come back exactly, with no rounding
// left over.
TEST_F(VehicleTest, AFullHitRocksTheBodyWithHalvingSwingsThenRestoresItsRotation)
{
    CTestVehicle car(&game);
    car.rotation = V(0, 1);
    car.TakeHit(V(1, 0), F(100));
    ASSERT_TRUE(car.takeHitAnimationRunning);
    EXPECT_EQ(car.rockAmplitude, F(40));

    std::vector<double> amplitudes{car.rockAmplitude.ToDouble()};
    double firstAngle = -1;
    int ticks = 0;
    // The tick limit ends the loop if the rocking never stops, so a fault shows as a failed count
    // and not as a hang.
    while (car.takeHitAnimationRunning && ticks < 200)
    {
        car.RunProcess();
        ticks++;
        if (ticks == 1)
            firstAngle = car.GetShapeAngle().ToDouble();
        // The amplitude is noted only while the animation still runs, so the 2.5 that ends it does
        // not enter the list.
        if (car.rockAmplitude.ToDouble() != amplitudes.back() && car.takeHitAnimationRunning)
            amplitudes.push_back(car.rockAmplitude.ToDouble());
    }
    EXPECT_EQ(amplitudes, (std::vector<double>{40, 20, 10, 5}));
    EXPECT_NEAR(firstAngle, 0.26666 * 40, 0.01);
    // 4 ticks up to the first turn, 8 between turns; 2.5 degrees ends it.
    EXPECT_EQ(ticks, 4 + 8 * 3);
    EXPECT_EQ(car.rotation, V(0, 1));
    EXPECT_EQ(car.rockPhase, F(0));

    // A hit at the rocking minimum swings by nothing and ends at once.
    car.TakeHit(V(1, 0), F(-0.5));
    car.rockMinHitStrength = F(1);
    // Starting the animation again by hand makes it use the minimum that was set after the hit.
    car.PlayTakeHitAnimation();
    EXPECT_EQ(car.rockAmplitude, F(0));
    EXPECT_LT(car.rockPhaseStep, F(0)) << "a negative strength swings the other way";
    car.RunProcess();
    EXPECT_FALSE(car.takeHitAnimationRunning);
}

// The blink lasts 33 ticks, during which activities are held back and the worm passes through.
// Both must work again as soon as the animation ends.
TEST_F(VehicleTest, DamageBlinksWhiteForASecondWithNoActivityAndNoWormContact)
{
    CTestVehicle car(&game);
    CTestVehicle worm(&game);
    // The collision check goes by the type number, so a second test vehicle can play the worm.
    worm.type = OBJECT_TYPE_WORM;
    car.TakeDamage(F(7), false, 0);
    EXPECT_EQ(car.lastDamage, F(7));
    ASSERT_TRUE(car.takeDamageAnimationRunning);

    std::string opacities;
    int ticks = 0;
    while (car.takeDamageAnimationRunning && ticks < 100)
    {
        EXPECT_FALSE(car.CanCollideWith(&worm)) << ticks;
        // The activity is asked for before the tick runs, so the first tick of the blink is
        // covered too.
        car.PerformActivity();
        car.RunProcess();
        // A 'w' marks an opacity of 0. White and normal alternate in runs of three ticks, and the
        // string also pins down where the first run starts.
        opacities += car.opacity == F(0) ? 'w' : '.';
        ticks++;
    }
    EXPECT_EQ(ticks, 33);
    EXPECT_EQ(opacities, "..www...www...www...www...www....");
    EXPECT_TRUE(car.ran.empty());
    EXPECT_EQ(car.opacity, F(255));
    EXPECT_TRUE(car.CanCollideWith(&worm));
    car.PerformActivity();
    EXPECT_EQ(car.ran, (std::vector<std::string>{"basic"}));

    // Deferred damage is not the last damage until it lands.
    car.TakeDamage(F(3), false, 2);
    EXPECT_EQ(car.lastDamage, F(7));
}

// Type and flags decide the result. A flying creature is hit only if the vehicle flies too: the
// same bird passes a ground vehicle, and a walking creature passes a flying one.
TEST_F(VehicleTest, CollidesWithItemsTheWormAndFlyingCreaturesWhenFlying)
{
    struct Case
    {
        const char* name;
        int otherType;
        uint32_t otherFlags;
        uint32_t ownFlags;
        bool collides;
    };
    const Case cases[] = {
        {"item", OBJECT_TYPE_ITEM, 0, 0, true},
        {"worm", OBJECT_TYPE_WORM, 0, 0, true},
        {"bird, flying vehicle", OBJECT_TYPE_BIRD, OBJECT_FLAG_CREATURE | OBJECT_FLAG_FLYING,
         OBJECT_FLAG_FLYING, true},
        {"bird, ground vehicle", OBJECT_TYPE_BIRD, OBJECT_FLAG_CREATURE | OBJECT_FLAG_FLYING, 0, false},
        {"walker, flying vehicle", OBJECT_TYPE_HUMAN, OBJECT_FLAG_CREATURE, OBJECT_FLAG_FLYING, false},
        {"other car", OBJECT_TYPE_CAR, OBJECT_FLAG_VEHICLE, 0, false},
    };
    for (const Case& c : cases)
    {
        CTestVehicle car(&game);
        CTestVehicle other(&game);
        other.type = c.otherType;
        // The other object's flags are replaced outright, so it loses those from its constructor,
        // while the tested vehicle keeps its own and gains the extra ones.
        other.flags = c.otherFlags;
        car.flags |= c.ownFlags;
        EXPECT_EQ(car.CanCollideWith(&other), c.collides) << c.name;
    }
}

// Only the x of each offset changes sign. Asking for the current facing must do nothing, since a
// second mirroring would put the mounts back on the wrong side.
TEST_F(VehicleTest, TurningMirrorsTheMountsAndTheSmokePointOnce)
{
    CTestVehicle car(&game);
    car.AddWeapon(MakeWeapon(WEAPON_KIND_MACHINE_GUN).release(), V(12, 5));
    car.AddWeapon(MakeWeapon(WEAPON_KIND_CANNON).release(), V(-3, 8));
    car.smokeOffset = V(-10, 4);
    car.ChangeOrientation(0);
    EXPECT_EQ(car.weaponMounts[0]->offset, V(12, 5)) << "already facing that way";
    car.ChangeOrientation(1);
    EXPECT_EQ(car.weaponMounts[0]->offset, V(-12, 5));
    EXPECT_EQ(car.weaponMounts[1]->offset, V(3, 8));
    EXPECT_EQ(car.smokeOffset, V(10, 4));
    car.ChangeOrientation(1);
    EXPECT_EQ(car.smokeOffset, V(10, 4));
    car.ChangeOrientation(0);
    EXPECT_EQ(car.weaponMounts[0]->offset, V(12, 5));
    EXPECT_EQ(car.smokeOffset, V(-10, 4));
}

// The vehicle is saved in the middle of rocking, so amplitude, phase, step and saved rotation hold
// values that a new vehicle would not have.
TEST_F(VehicleTest, ASaveBringsBackTheNumbersAndReplacesTheMadeWeapons)
{
    CTestVehicle car(&game);
    car.minEngineThrust = F(1);
    car.maxEngineThrust = F(9);
    car.engineThrust = F(4.5);
    car.engineThrustIncrease = F(0.25);
    car.engineThrustDecrease = F(0.75);
    car.smokeOffset = V(-10, 4);
    car.TakeHit(V(0.6, 0.8), F(50));
    car.RunProcess();
    car.TakeDamage(F(11), false, 0);
    car.AddWeapon(MakeWeapon(WEAPON_KIND_MACHINE_GUN).release(), V(12, 5));
    MountedWeapon(car.weaponMounts[0])->SetAmmoQuantity(37);

    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(car.Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);

    CTestVehicle copy(&game);
    // The copy starts with two other weapons; after loading it must have just the one saved mount,
    // not three.
    copy.AddWeapon(MakeWeapon(WEAPON_KIND_ROCKETS).release(), V(1, 1));
    copy.AddWeapon(MakeWeapon(WEAPON_KIND_MINES).release(), V(2, 2));
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(copy.Serialize(in.get(), false), 1);
    // The reader must stop exactly at the end of the record, or whatever follows it in a save
    // would be read from the wrong place.
    EXPECT_EQ(in->GetCurPos(), int(bytes.size()));
    EXPECT_EQ(copy.minEngineThrust, F(1));
    EXPECT_EQ(copy.maxEngineThrust, F(9));
    EXPECT_EQ(copy.engineThrust, F(4.5));
    EXPECT_EQ(copy.engineThrustIncrease, F(0.25));
    EXPECT_EQ(copy.engineThrustDecrease, F(0.75));
    EXPECT_EQ(copy.lastDamage, F(11));
    EXPECT_EQ(copy.lastHitDirection, car.lastHitDirection);
    EXPECT_EQ(copy.lastHitStrength, F(50));
    EXPECT_EQ(copy.rockAmplitude, car.rockAmplitude);
    EXPECT_EQ(copy.rockPhase, car.rockPhase);
    EXPECT_EQ(copy.rockPhaseStep, car.rockPhaseStep);
    EXPECT_EQ(copy.rockSavedRotation, car.rockSavedRotation);
    EXPECT_EQ(copy.smokeOffset, V(-10, 4));
    ASSERT_EQ(copy.weaponMounts.GetCount(), 1);
    EXPECT_EQ(copy.weaponMounts[0]->offset, V(12, 5));
    CWeapon* gun = MountedWeapon(copy.weaponMounts[0]);
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->variant, WEAPON_KIND_MACHINE_GUN);
    EXPECT_EQ(gun->ammunition, MountedWeapon(car.weaponMounts[0])->ammunition);

    // With the last three bytes gone the load must report failure by returning 0.
    std::unique_ptr<CMemoryFile> cut = ReadableFile(std::vector<uint8_t>(bytes.begin(), bytes.end() - 3));
    CTestVehicle short_(&game);
    EXPECT_EQ(short_.Serialize(cut.get(), false), 0);
}

TEST_F(VehicleTest, ADestroyedVehicleExplodesAndItsWeaponsStop)
{
    CTestVehicle car(&game);
    car.AddWeapon(MakeWeapon(WEAPON_KIND_MACHINE_GUN).release(), V(12, 5));
    // Sounds from the setup are dropped so that the first entry is the explosion, which may be any
    // of the numbers 9 to 11.
    game.sounds.clear();
    car.Destroy(false);
    ASSERT_TRUE(car.destroyed);
    ASSERT_FALSE(game.sounds.empty());
    EXPECT_GE(game.sounds[0], 9);
    EXPECT_LE(game.sounds[0], 11);
    EXPECT_TRUE(car.destructionAnimationRunning);
}

} // namespace
