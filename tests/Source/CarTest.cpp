/*
 * Checks how ground vehicles are set up, drive, react to worms and losses, save, draw and drop
 * their loads, against a test game with made-up sprite sets. A test builds a car, writes its
 * fields directly to reach a situation, runs one step of it or a whole tick, and reads the result
 * from the car, from the objects added to the combat world or from the recorded draw calls. The
 * added objects and the draw calls outlast a single car, so tests that loop over cases clear them
 * between rounds. Worms are handed over as raw pointers and are taken out of the car's list again
 * before they are destroyed.
 */
#include "Car.h"

#include "CombatTestGame.h"
#include "ObjectCreator.h"
#include "RandomTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace world_test;

namespace
{

// The framework builds a new fixture for each test, so sets, world and draw calls start afresh.
// The global random table does not, and a test that depends on a draw sets its own entry.
class CarTest : public ::testing::Test
{
protected:
    CarTest()
    {
        const char* sets[] = {"Car1",
                              "Car1Wheel",
                              "Car2",
                              "Car2Wheel",
                              "CarMedicLights",
                              "CarPolice",
                              "CarPoliceWheel",
                              "CarPoliceLights",
                              "CarMilitaryTruckWheel",
                              "CarCivilianTruck",
                              "CarCivilianTruckWheel",
                              "Soldiergun_walk_right",
                              "bazooka_walk_right",
                              "Crate",
                              "Stone",
                              "Antarctic_transport",
                              "Antarctic_transport_track",
                              "Polar_rocket_launcher",
                              "Polar_rocket_launcher_wheel",
                              "Polar_btr",
                              "Polar_btr_wheel"};
        // Four frames of 40 x 15 for each of these sets. The body sizes expected below follow from
        // the frame sizes: a width of 40 gives 32, the bike's 30 gives 24 and the truck's 80 gives
        // 64.
        for (const char* name : sets)
            game.AddLoadedSet(name, 4, 40, 15);
        game.AddLoadedSet("Bike_right", 4, 30, 20);
        game.AddLoadedSet("CarMilitaryTruck", 1, 80, 30);
    }

    // The kind is selected before Init. The checks are EXPECT because ASSERT needs a function that
    // returns void, so a car is handed back even when a step failed and the test goes on with it.
    // The caller owns it.
    std::unique_ptr<CCar> Make(int kind)
    {
        std::unique_ptr<CCar> car(new CCar(&game));
        EXPECT_EQ(car->SelectVariant(kind), 1) << kind;
        EXPECT_EQ(car->Init(), 1) << kind;
        return car;
    }

    // A worm of 20 x 20 centred at (x, y).
    std::unique_ptr<CDynamicObject> Worm(double x, double y)
    {
        // The caller owns the worm, while a car's noticedObjects gets just the raw pointer. It
        // must therefore be removed from that list before this object goes out of scope.
        std::unique_ptr<CDynamicObject> worm(new CDynamicObject(&game));
        ShapeAsTestWorm(*worm, x, y);
        return worm;
    }

    // The decision comes first and the movement after it. Tests of the light and track phases call
    // RunProcess alone, because those phases advance there without any decision.
    static void Tick(CCar& car)
    {
        car.PerformActivity();
        car.RunProcess();
    }

    // Cars and worms are given this object's address. They are locals of the tests and so are gone
    // before the fixture destroys it.
    CCombatTestGame game;
};

// Kinds 2, 7, 10 and 11 have no row in this table. The medic jeep's frame and the crate truck's
// load offset are checked after the loop.
TEST_F(CarTest, EveryKindTakesItsRow)
{
    struct Case
    {
        int kind;
        double width, height, health, mass;
        int weapon, ammunition;
        bool snow;
    };
    const Case cases[] = {
        {1, 32, 10.4, 30, 2, 0, 0, false},
        {3, 32, 10.4, 30, 2, 0, 0, false},
        {4, 32, 10.4, 40, 2.8, WEAPON_KIND_RIFLE, 100, false},
        {5, 24, 14.4, 15, 1, 0, 0, false},
        {6, 64, 27.4, 60, 30, 0, 0, false},
        {8, 64, 27.4, 60, 30, WEAPON_KIND_SUBMACHINE_GUN, 100, false},
        {9, 64, 27.4, 60, 30, WEAPON_KIND_GRENADES, 5, false},
        {12, 32, 10.4, 100, 45, 0, 0, true},
        {13, 32, 10.4, 65, 45, WEAPON_KIND_ROCKETS_2, 24, true},
        {14, 32, 28, 60, 45, WEAPON_KIND_MACHINE_GUN, 250, true},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CCar> car = Make(c.kind);
        EXPECT_NEAR(car->bodyWidth.ToDouble(), c.width, 0.001) << c.kind;
        EXPECT_NEAR(car->bodyHeight.ToDouble(), c.height, 0.001) << c.kind;
        EXPECT_EQ(car->health, F(c.health)) << c.kind;
        // A mass such as 2.8 has no exact binary fraction and needs a tolerance, while the
        // whole-number health values can be compared exactly.
        EXPECT_NEAR(car->collisionMass.ToDouble(), c.mass, 0.0001) << c.kind;
        EXPECT_EQ(car->variant, c.kind);
        EXPECT_EQ((car->flags & VEHICLE_FLAG_SNOW_WHEELS) != 0, c.snow) << c.kind;
        EXPECT_EQ(car->engineThrust, F(0));
        EXPECT_EQ(car->smokeOffset, V(-11, 0));
        // A weapon of 0 in the table means that no mount at all is expected, not a mount without a
        // weapon.
        if (c.weapon)
        {
            // This must end the test on failure, because the first mount is indexed on the next
            // line.
            ASSERT_EQ(car->weaponMounts.GetCount(), 1) << c.kind;
            CWeapon* weapon = MountedWeapon(car->weaponMounts[0]);
            ASSERT_NE(weapon, nullptr);
            EXPECT_EQ(weapon->variant, c.weapon) << c.kind;
            EXPECT_EQ(weapon->ammunition, c.ammunition) << c.kind;
        }
        else
            EXPECT_EQ(car->weaponMounts.GetCount(), 0) << c.kind;
    }
    EXPECT_EQ(Make(CAR_KIND_JEEP_MEDIC)->bodyFrame, 1);
    // Relative to the truck's centre when it faces right: 20 behind and 6 above. The load test
    // further down finds the crate at exactly this place.
    EXPECT_EQ(Make(CAR_KIND_TRUCK_CRATE)->loadOffset, V(-20, 6));
}

TEST_F(CarTest, UnknownKindsAndMissingSetsAreRefused)
{
    // 0 and 15 lie just outside the valid range of 1 to 14, and -1 covers negative numbers.
    const int kinds[] = {0, 15, -1};
    for (int kind : kinds)
    {
        CCar car(&game);
        EXPECT_EQ(car.SelectVariant(kind), 0) << kind;
        // A refused kind must not leave a half-filled list of sets behind.
        EXPECT_EQ(car.namedSets.GetCount(), 0);
    }
    // A valid kind is refused as well when the game has none of its sprite sets, so a result of 0
    // does not tell which of the two went wrong.
    CCombatTestGame bare;
    CCar car(&bare);
    EXPECT_EQ(car.SelectVariant(CAR_KIND_CAR), 0);
    CObjectCreator creator(&game);
    std::unique_ptr<CBaseObject> made(creator.CreateObject(OBJECT_TYPE_CAR, CAR_KIND_TRUCK_WAR));
    EXPECT_NE(dynamic_cast<CCar*>(made.get()), nullptr);
}

TEST_F(CarTest, ACalmCarCruisesAtMiddleThrustAndTurnsPastTheActiveEdge)
{
    std::unique_ptr<CCar> car = Make(CAR_KIND_CAR);
    // 5.2 is half the body height of 10.4, which puts the bottom edge on y 0. Starting at 400
    // leaves 132 to drive before the turning point at 532.
    car->position = V(400, 5.2);
    const FIXED_FLOAT_16 middle = F(car->maxEngineThrust.ToDouble() / 2);
    // The thrust starts at 0, so it needs a number of ticks to settle at the middle value.
    for (int i = 0; i < 90; i++)
        Tick(*car);
    EXPECT_NEAR(car->engineThrust.ToDouble(), middle.ToDouble(), 0.0001);
    EXPECT_GT(car->movementDirection.x, F(0)) << "facing 0 drives towards +x";
    EXPECT_NEAR(car->position.y.ToDouble(), 5.2, 0.01) << "stays on the surface line";

    // Past 500 + 32 facing right it turns, then not again for 9 ticks.
    std::unique_ptr<CCar> edge = Make(CAR_KIND_CAR);
    edge->position = V(531.9, 5.2);
    // Called on its own, without RunProcess, so that the car is judged at exactly the position
    // just set: 531.9 is still inside the limit and 532.01 is past it.
    edge->ActivityBasic();
    EXPECT_EQ(edge->drawFlags, 0);
    edge->position = V(532.01, 5.2);
    edge->ActivityBasic();
    // 1 is the orientation facing left, 0 the one facing right.
    EXPECT_EQ(edge->drawFlags, 1);
    EXPECT_EQ(edge->turnCooldown, 9);
}

TEST_F(CarTest, WithoutMoraleACarRunsAtFullThrustAndLeavesTheLayout)
{
    std::unique_ptr<CCar> car = Make(CAR_KIND_JEEP);
    car->position = V(0, 5.2);
    // With no morale left a single analysis switches this jeep to running. The ticks afterwards
    // only have to carry it out of the layout.
    car->morale = F(0);
    car->AnalizeSituation();
    EXPECT_EQ(car->aiState, CAR_STATE_RUNNING);
    int ticks = 0;
    // The limit keeps the test from hanging if the car never leaves, and the check of removed
    // below then fails. Removal is only a flag here: the unique_ptr still owns the car, so it can
    // be read afterwards.
    while (!car->removed && ticks < 3000)
    {
        Tick(*car);
        ticks++;
    }
    EXPECT_TRUE(car->removed);
    EXPECT_EQ(car->engineThrust, car->maxEngineThrust);
    // Compares the bounding rectangle's x with the layout edge, not the centre's.
    EXPECT_GE(car->GetBoundingRect().x, F(1000));
}

TEST_F(CarTest, LightsStepThroughTheirCycle)
{
    std::unique_ptr<CCar> car = Make(CAR_KIND_JEEP_MEDIC);
    car->position = V(0, 5.2);
    std::vector<int> phases;
    // Each tick adds 32 and the phase wraps at 512. Entry i is taken after i + 1 ticks, so entry
    // 14 is 15 x 32 = 480, entry 15 would be 512 and becomes 0, and entry 16 is 32 again.
    for (int i = 0; i < 17; i++)
    {
        car->RunProcess();
        phases.push_back(car->lightPhase);
    }
    EXPECT_EQ(phases.front(), 32);
    EXPECT_EQ(phases[14], 480);
    EXPECT_EQ(phases[15], 0);
    EXPECT_EQ(phases[16], 32);
}

TEST_F(CarTest, ArmedTrucksShootOnlyAtAWormBehindThem)
{
    struct Case
    {
        int kind;
        double wormX;
        bool fires;
    };
    // Trucks at x 0 facing 0 (towards +x).
    const Case cases[] = {
        {CAR_KIND_TRUCK_MACHINEGUN, 60, false},   {CAR_KIND_TRUCK_MACHINEGUN, 1.0 / 256, false},
        {CAR_KIND_TRUCK_MACHINEGUN, 0.001, true}, {CAR_KIND_TRUCK_MACHINEGUN, 0, true},
        {CAR_KIND_TRUCK_MACHINEGUN, -60, true},   {CAR_KIND_TRUCK_BAZOOKA, -34, false},
        {CAR_KIND_TRUCK_BAZOOKA, -35, true},      {CAR_KIND_TRUCK_BAZOOKA, 60, false},
    };
    for (const Case& c : cases)
    {
        // A projectile left from the round before would make a truck that holds its fire look as
        // if it had shot.
        game.combatWorld.DeleteAllAdded();
        std::unique_ptr<CCar> truck = Make(c.kind);
        truck->position = V(0, 14);
        std::unique_ptr<CDynamicObject> worm = Worm(c.wormX, 30);
        truck->noticedObjects.Add(worm.get());
        truck->AnalizeSituation();
        // The attacking state is reached in the rows without a shot too. Where the worm stands is
        // judged only in ActivityAttacking, so that step decides whether anything is fired.
        ASSERT_EQ(truck->aiState, CAR_STATE_ATTACKING) << c.kind;
        truck->ActivityAttacking();
        EXPECT_EQ(!game.AddedOfType(OBJECT_TYPE_PROJECTILE).empty(), c.fires) << c.kind << " at " << c.wormX;
        // The worm is declared after the truck and dies first, which would leave the truck's list
        // with a dangling pointer.
        truck->RemoveNoticedObject(worm.get());
    }

    // A plain truck keeps cruising while the worm is out.
    std::unique_ptr<CCar> plain = Make(CAR_KIND_TRUCK_WAR);
    // The same spot at which the machine gun truck fires.
    std::unique_ptr<CDynamicObject> worm = Worm(-60, 30);
    plain->noticedObjects.Add(worm.get());
    plain->AnalizeSituation();
    EXPECT_EQ(plain->aiState, CAR_STATE_CALM);
    plain->RemoveNoticedObject(worm.get());
}

TEST_F(CarTest, AnApproachCostsMoraleOnce)
{
    std::unique_ptr<CCar> car = Make(CAR_KIND_CAR);
    car->position = V(0, 5.2);
    std::unique_ptr<CDynamicObject> worm = Worm(35, -5);
    car->noticedObjects.Add(worm.get());
    car->AnalizeSituation();
    // The worm has not moved since the first analysis, so this second one must cost nothing and
    // morale stays at 20.
    car->AnalizeSituation();
    EXPECT_EQ(car->morale, F(20));
    worm->position = V(100, -5);
    // The car has to see the worm far away once. Without this analysis the return to 35 would look
    // like the same approach, and morale would not drop from 20 to 10.
    car->AnalizeSituation();
    worm->position = V(35, -5);
    car->AnalizeSituation();
    EXPECT_EQ(car->morale, F(10));
    car->RemoveNoticedObject(worm.get());
}

TEST_F(CarTest, ASavedCarKeepsItsColourAndWheels)
{
    std::unique_ptr<CCar> car = Make(CAR_KIND_CAR);
    car->bodyFrame = 3;
    // The two angles differ, so fields read back in the wrong order would show. 96 is three light
    // steps of 32.
    car->frontWheelAngle = F(45);
    car->rearWheelAngle = F(300);
    car->lightPhase = 96;
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(car->Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);
    // The copy is first made complete as the same kind, and reading then overwrites its state. The
    // second argument of Serialize is true for writing and false for reading.
    std::unique_ptr<CCar> copy = Make(CAR_KIND_CAR);
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(copy->Serialize(in.get(), false), 1);
    // Reading must end exactly at the last byte. A field that is written but not read, or the
    // reverse, shows here even if the values below happen to match.
    EXPECT_EQ(in->GetCurPos(), int(bytes.size()));
    EXPECT_EQ(copy->bodyFrame, 3);
    EXPECT_EQ(copy->frontWheelAngle, F(45));
    EXPECT_EQ(copy->rearWheelAngle, F(300));
    EXPECT_EQ(copy->lightPhase, 96);
}

TEST_F(CarTest, SeeingANeighbourDestroyedCostsMoraleByItsKind)
{
    struct Case
    {
        int type, variant;
        double loss;
    };
    // Losses are not stopped at zero: morale starts at 30, so a tank's 40 leaves -10 and a
    // helicopter's 50 leaves -20. The truck of kind 6 and the bird cost nothing.
    const Case cases[] = {
        {OBJECT_TYPE_HUMAN, 3, 10},      {OBJECT_TYPE_CAR, 1, 15},        {OBJECT_TYPE_CAR, 5, 15},
        {OBJECT_TYPE_CAR, 4, 30},        {OBJECT_TYPE_CAR, 6, 0},         {OBJECT_TYPE_TANK, 1, 40},
        {OBJECT_TYPE_HELICOPTER, 1, 50}, {OBJECT_TYPE_HELICOPTER, 2, 35}, {OBJECT_TYPE_HELICOPTER, 3, 20},
        {OBJECT_TYPE_HELICOPTER, 8, 50}, {OBJECT_TYPE_PLANE, 2, 10},      {OBJECT_TYPE_PLANE, 1, 20},
        {OBJECT_TYPE_BIRD, 1, 0},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CCar> car = Make(CAR_KIND_JEEP);
        std::unique_ptr<CDynamicObject> other(new CDynamicObject(&game));
        // A plain dynamic object with its type and variant overwritten is enough here, as the loss
        // is looked up by those two.
        other->type = c.type;
        other->variant = c.variant;
        // The same event is sent twice. Before the object is in the noticed list it has no effect;
        // after it is added the loss applies.
        car->NotifyObjectEvent(other.get(), OBJECT_EVENT_DESTROYED);
        EXPECT_EQ(car->morale, F(30)) << "not noticed";
        car->noticedObjects.Add(other.get());
        car->NotifyObjectEvent(other.get(), OBJECT_EVENT_DESTROYED);
        EXPECT_EQ(car->morale, F(30 - c.loss)) << c.type << "/" << c.variant;
        car->RemoveNoticedObject(other.get());
    }
}

TEST_F(CarTest, ArmouredPolarKindsAttackAWormThatIsOutAndMayAttackWhenBroken)
{
    struct Case
    {
        int draw;
        int state;
        int behaviour;
    };
    // Percentage draws: up to 10 attack, 11 to 25 escape, else run for
    // good. With the worm below ground the analysis goes on and calms the
    // first two down again; only a run ends it.
    const Case cases[] = {{10, CAR_STATE_CALM_AFTER_ATTACK, 4},
                          {11, CAR_STATE_CALM, 0},
                          {25, CAR_STATE_CALM, 0},
                          {26, CAR_STATE_RUNNING, 0}};
    for (const Case& c : cases)
    {
        std::unique_ptr<CCar> car = Make(CAR_KIND_POLAR_BTR);
        car->morale = F(0);
        g_GameRandomTableIndex = 500;
        // The draw is the table value modulo 101. For the first row 303 + 10 = 313, and 313 modulo
        // 101 is 10. The multiple of 101 in front leaves the result unchanged.
        g_GameRandomTable[500] = 101 * 3 + c.draw;
        std::unique_ptr<CDynamicObject> worm = Worm(300, -50);
        car->noticedObjects.Add(worm.get());
        car->AnalizeSituation();
        EXPECT_EQ(car->aiState, c.state) << c.draw;
        EXPECT_EQ(car->defaultAIState, c.behaviour) << c.draw;
        // The index moved by exactly one, so one analysis takes a single random number. A second
        // draw would read an entry this test has not set.
        EXPECT_EQ(g_GameRandomTableIndex, 501);
        car->RemoveNoticedObject(worm.get());
    }

    // Starts the launcher's part with no added objects, so a projectile found below is its own.
    game.combatWorld.DeleteAllAdded();
    std::unique_ptr<CCar> launcher = Make(CAR_KIND_POLAR_ROCKET_LAUNCHER);
    launcher->position = V(0, 14);
    std::unique_ptr<CDynamicObject> worm = Worm(100, 30);
    launcher->noticedObjects.Add(worm.get());
    launcher->AnalizeSituation();
    ASSERT_EQ(launcher->aiState, CAR_STATE_ATTACKING) << "even ahead of it";
    launcher->ActivityAttacking();
    EXPECT_FALSE(game.AddedOfType(OBJECT_TYPE_PROJECTILE).empty());
    // Moving the worm below ground ends the attack at the next analysis, and the launcher goes to
    // the calm state that follows an attack, not to the ordinary one.
    worm->position = V(100, -50);
    launcher->AnalizeSituation();
    EXPECT_EQ(launcher->aiState, CAR_STATE_CALM_AFTER_ATTACK);
    launcher->RemoveNoticedObject(worm.get());
}

TEST_F(CarTest, ThePolarTransportRunsItsTrackAndSpraysSnow)
{
    CObjectCreator creator(&game);
    std::unique_ptr<CBaseObject> made(creator.CreateObject(OBJECT_TYPE_CAR, CAR_KIND_ANTARCTIC_TRANSPORT));
    // The creator must make the derived class for this kind. A plain CCar would give null here.
    CAntarcticTransport* transport = dynamic_cast<CAntarcticTransport*>(made.get());
    ASSERT_NE(transport, nullptr);
    ASSERT_EQ(transport->Init(), 1);
    EXPECT_EQ(transport->trackFrameCount, 4);
    EXPECT_TRUE(transport->flags & VEHICLE_FLAG_SNOW_WHEELS);
    transport->position = V(0, 5.2);
    std::vector<int> frames;
    // ToInt drops the fraction, so the small shortfall shows: the fifth tick gives just under 2.0
    // and still reads 1, the tenth just under 4.0 and still reads 3. The eleventh passes 4 and
    // wraps to about 0.4, which reads 0.
    for (int i = 0; i < 12; i++)
    {
        transport->RunProcess();
        frames.push_back(transport->trackPhase.ToInt());
    }
    // 0.4 a tick (a little less in 16.16), wrapping at the four frames.
    EXPECT_EQ(frames, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 0, 0}));
    EXPECT_EQ(transport->lightPhase, 0) << "no lights to run";
}

} // namespace

namespace
{

TEST_F(CarTest, ADestroyedCrateOrRockTruckLeavesItsLoadWhereItLay)
{
    struct Case
    {
        int kind;
        int facing;
        // The variant of the dropped item, or 0 where nothing may be dropped.
        int item;
        double x;
    };
    // Trucks at (100, 20); the load lies 20 behind and 6 above.
    const Case cases[] = {
        {CAR_KIND_TRUCK_CRATE, 0, 2, 80}, {CAR_KIND_TRUCK_CRATE, 1, 2, 120},
        {CAR_KIND_TRUCK_ROCK, 0, 1, 80},  {CAR_KIND_TRUCK_ROCK, 1, 1, 120},
        {CAR_KIND_TRUCK_WAR, 0, 0, 0},    {CAR_KIND_TRUCK_MACHINEGUN, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        game.combatWorld.DeleteAllAdded();
        std::unique_ptr<CCar> truck = Make(c.kind);
        // The orientation must be set before the truck is destroyed, because it decides the side
        // the load falls on: facing right 100 - 20 = 80, facing left 100 + 20 = 120. The height is
        // 20 + 6 = 26 both ways.
        truck->ChangeOrientation(c.facing);
        truck->position = V(100, 20);
        truck->Destroy(true);
        ASSERT_TRUE(truck->destroyed);
        const std::vector<CBaseObject*> items = game.AddedOfType(OBJECT_TYPE_ITEM);
        if (!c.item)
        {
            EXPECT_TRUE(items.empty()) << c.kind;
            continue;
        }
        // Ends the test unless there is exactly one item, as the first one is indexed below.
        ASSERT_EQ(items.size(), 1u) << c.kind << " facing " << c.facing;
        EXPECT_EQ(items[0]->variant, c.item);
        EXPECT_EQ(items[0]->position, V(c.x, 26)) << c.kind << " facing " << c.facing;
    }
    game.combatWorld.DeleteAllAdded();
}

TEST_F(CarTest, ACarDrawsItsLoadBodyWheelsAndLights)
{
    struct Call
    {
        CRecordingObjectDrawer::TOperation operation;
        double x, y;
        int flags;
    };
    // World (0, 0) is the screen's centre (240, 160), y down on the
    // screen. A crate truck facing right at (0, 20): the load (mirrored, 20
    // behind, raised by half its 15-pixel height), the body 3 up, then the
    // wheels 7.2 below: front 27 ahead, rear 27 and middle 13 behind.
    std::unique_ptr<CCar> truck = Make(CAR_KIND_TRUCK_CRATE);
    truck->position = V(0, 20);
    // Calls are recorded one after another, so the list is emptied before each drawing and the
    // indexes below count from its first call.
    game.drawer.calls.clear();
    truck->IsVisibleOnScreenToDraw(&game.screen);
    truck->PreDraw(&game.screen);
    truck->Draw(&game.screen);
    // Screen y is 160 minus world y. The wheels are at 20 - 7.2 = 12.8 in the world and so at
    // 147.2 on the screen.
    const double wheelY = 160 - (20 - 7.2);
    const Call expected[] = {
        {CRecordingObjectDrawer::Op_RotatedBitmapTransparent, 220, 160 - 33.5, 1},
        {CRecordingObjectDrawer::Op_RotatedBitmap, 240, 160 - 23, 0},
        {CRecordingObjectDrawer::Op_RotatedBitmapTransparent, 267, wheelY, 0},
        {CRecordingObjectDrawer::Op_RotatedBitmapTransparent, 213, wheelY, 0},
        {CRecordingObjectDrawer::Op_RotatedBitmapTransparent, 227, wheelY, 0},
    };
    // A different number of calls must stop the test here, or the loop could index past the end of
    // expected.
    ASSERT_EQ(game.drawer.calls.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < game.drawer.calls.size(); i++)
    {
        const CRecordingObjectDrawer::TCall& call = game.drawer.calls[i];
        EXPECT_EQ(call.operation, expected[i].operation) << i;
        EXPECT_NEAR(call.x.ToDouble(), expected[i].x, 0.01) << i;
        EXPECT_NEAR(call.y.ToDouble(), expected[i].y, 0.01) << i;
        EXPECT_EQ(call.flags, expected[i].flags) << i;
    }
    // The angle reaches the drawer with eight fraction bits fewer, so the wheel's raw value is
    // shifted the same way to compare them exactly.
    EXPECT_EQ(game.drawer.calls[2].angle, FIXED_FLOAT::FromRaw(truck->frontWheelAngle.Raw() >> 8));

    // Facing left the wheels and the load change sides; in the white blink
    // of the damage flash every wheel is drawn again as a white shape.
    truck->ChangeOrientation(1);
    truck->opacity = F(0);
    game.drawer.calls.clear();
    truck->PreDraw(&game.screen);
    truck->Draw(&game.screen);
    // The five calls of the normal drawing plus one white shape for each of the three wheels. A
    // white shape directly follows its wheel, so call 2 is the front wheel and call 3 its white
    // copy.
    ASSERT_EQ(game.drawer.calls.size(), 8u);
    EXPECT_NEAR(game.drawer.calls[0].x.ToDouble(), 260, 0.01);
    EXPECT_EQ(game.drawer.calls[0].flags, 0);
    EXPECT_NEAR(game.drawer.calls[2].x.ToDouble(), 213, 0.01) << "front wheel ahead, to the left";
    EXPECT_EQ(game.drawer.calls[3].operation, CRecordingObjectDrawer::Op_RotatedBitmapAlphaChannel);
    EXPECT_EQ(game.drawer.calls[3].alpha, -128);

    // The medic jeep's lights alternate: red over the position, grey 5
    // towards the rear, 12 up.
    struct Light
    {
        int phase;
        int redFade, greyFade;
    };
    // The light cycle has 512 steps. 224 is reached after 7 ticks and 480 after 15, the last phase
    // before the wrap, where the lights are back near their state at 0. The single alphas are
    // therefore checked with a tolerance of 10, but their sum exactly.
    const Light lights[] = {{0, -255, 0}, {224, 0, -255}, {480, -255, 0}};
    std::unique_ptr<CCar> medic = Make(CAR_KIND_JEEP_MEDIC);
    medic->position = V(0, 7);
    for (const Light& l : lights)
    {
        medic->lightPhase = l.phase;
        game.drawer.calls.clear();
        medic->PreDraw(&game.screen);
        medic->Draw(&game.screen);
        ASSERT_EQ(game.drawer.calls.size(), 5u);
        // Three calls come before the lights, then red and grey in this order.
        const CRecordingObjectDrawer::TCall& red = game.drawer.calls[3];
        const CRecordingObjectDrawer::TCall& grey = game.drawer.calls[4];
        EXPECT_EQ(red.operation, CRecordingObjectDrawer::Op_RotatedBitmapAdditive);
        EXPECT_EQ(red.r, 255);
        EXPECT_EQ(red.g, 0);
        EXPECT_NEAR(red.x.ToDouble(), 240, 0.01);
        // The jeep's y of 7 plus the 12 above it gives 19 over the screen's centre line.
        EXPECT_NEAR(red.y.ToDouble(), 160 - 19, 0.01);
        EXPECT_EQ(grey.r, 64);
        EXPECT_NEAR(grey.x.ToDouble(), 235, 0.01);
        EXPECT_NEAR(red.alpha, l.redFade, 10) << l.phase;
        EXPECT_NEAR(grey.alpha, l.greyFade, 10) << l.phase;
        EXPECT_EQ(red.alpha + grey.alpha, -255) << "the two alternate";
    }

    // The motorbike leans into speed with frames 2 and 3.
    std::unique_ptr<CCar> bike = Make(CAR_KIND_BIKE);
    bike->bikePhase = F(1.2);
    bike->speed = F(120);
    // PreDraw alone picks the picture, so Draw is not needed. The phase of 1.2 has the whole part
    // 1, which matches the second of the two leaning frames, 2 + 1 = 3.
    bike->PreDraw(&game.screen);
    EXPECT_EQ(bike->currentBitmap, bike->GetSprite(0, 3));
}

TEST_F(CarTest, TheLifeBarHangsFromTheTopEdgeWhileTheVehicleLives)
{
    std::unique_ptr<CCar> car = Make(CAR_KIND_CAR);
    car->position = V(0, 5.2);
    game.drawer.calls.clear();
    car->DrawLifeRect(&game.screen);
    ASSERT_EQ(game.drawer.calls.size(), 1u);
    EXPECT_EQ(game.drawer.calls[0].operation, CRecordingObjectDrawer::Op_RotatedBitmap);
    EXPECT_EQ(game.drawer.calls[0].source, car->GetSprite(1, 0));
    // The 15-pixel frame's top at the body's top edge, 10.4 high.
    EXPECT_NEAR(game.drawer.calls[0].y.ToDouble(), 160 - 10.4 + 7.5, 0.01);
    EXPECT_NEAR(game.drawer.calls[0].x.ToDouble(), 240, 0.01);
    EXPECT_EQ(game.drawer.calls[0].scale, F(1));

    // The object itself still exists after this and can be asked to draw, but a destroyed car must
    // record no call for its life bar.
    car->Destroy(false);
    game.drawer.calls.clear();
    car->DrawLifeRect(&game.screen);
    EXPECT_TRUE(game.drawer.calls.empty());
    game.combatWorld.DeleteAllAdded();
}

} // namespace
