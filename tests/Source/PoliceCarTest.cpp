/*
 * Drives police cars against a worm in a test world and checks where they place themselves, how
 * they steer and brake, when they flee and shoot, and how they lose morale. Make builds a car that
 * has noticed the worm and lets it analyse the situation once, which picks its activity. The tests
 * then set speed, facing and thrust by hand and call a single activity step, reading the decision
 * from what changed. Only the last test lets a car run on until it is removed.
 */
#include "PoliceCar.h"

#include "CombatTestGame.h"
#include "ObjectCreator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace world_test;

namespace
{

class PoliceCarTest : public ::testing::Test
{
protected:
    PoliceCarTest()
    {
        // The sets are added before any car is made, so that they are there when the creator and
        // Init run.
        const char* sets[] = {"CarPolice", "CarPoliceWheel", "CarPoliceLights", "Car1", "Car1Wheel"};
        for (const char* name : sets)
            game.AddLoadedSet(name, 4, 40, 15);
        worm.reset(new CDynamicObject(&game));
        // At y -200 the worm is too far off in height to make a car escape, so tests that leave it
        // there see the calm chase.
        ShapeAsTestWorm(*worm, 0, -200);
    }
    // The world's list holds plain pointers to cars that the fixture owns, so it is emptied before
    // the members go.
    ~PoliceCarTest() override { game.combatWorld.dynamicObjects.clear(); }

    // A police car on the surface line at x that has noticed the worm; it
    // is one of the level's dynamic objects.
    CPoliceCar* Make(double x)
    {
        CObjectCreator creator(&game);
        CBaseObject* made = creator.CreateObject(OBJECT_TYPE_CAR, CAR_KIND_POLICE);
        CPoliceCar* car = dynamic_cast<CPoliceCar*>(made);
        EXPECT_NE(car, nullptr);
        if (!car)
        {
            delete made;
            return nullptr;
        }
        EXPECT_EQ(car->Init(), 1);
        car->position = V(x, 5.2);
        car->noticedObjects.Add(worm.get());
        // The position and the noticed worm must be set first, as the analysis chooses the
        // activity from them.
        car->AnalizeSituation();
        // From here the fixture owns the car; the world's list only refers to it.
        cars.emplace_back(car);
        game.combatWorld.dynamicObjects.push_back(car);
        return car;
    }

    CCombatTestGame game;
    std::unique_ptr<CDynamicObject> worm;
    // Declared last and so destroyed first, while the worm and the game that the cars refer to
    // still exist.
    std::vector<std::unique_ptr<CPoliceCar>> cars;
};

TEST_F(PoliceCarTest, CarsSpreadOverTheWormAtStationsOfTheirOwn)
{
    struct Case
    {
        const char* name;
        double carX;
        std::vector<double> others;
        double station;
    };
    // The worm is at x 0. A station is taken while another police car is
    // less than 60 from it.
    const Case cases[] = {
        {"alone", 120, {}, 0},
        {"beside one to the left", 100, {-30}, 40},
        {"beside one to the right", -100, {30}, -40},
        {"its own nearness does not count", 20, {}, 0},
        {"a crowd pushes it out, side by side", 100, {-30, 55}, 120},
        {"just 60 away is free", 100, {60}, 0},
    };
    for (const Case& c : cases)
    {
        cars.clear();
        game.combatWorld.dynamicObjects.clear();
        // The car under test is made first and stays in the list itself, so FindStation has to
        // pass over it.
        CPoliceCar* car = Make(c.carX);
        for (double x : c.others)
            Make(x);
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->FindStation(), F(c.station)) << c.name;
    }

    // Other cars hold no stations.
    cars.clear();
    game.combatWorld.dynamicObjects.clear();
    CPoliceCar* car = Make(100);
    std::unique_ptr<CBaseObject> plain(CObjectCreator(&game).CreateObject(OBJECT_TYPE_CAR, CAR_KIND_CAR));
    // At 10 this car would block station 0 if it were a police car.
    plain->position = V(10, 5.2);
    game.combatWorld.dynamicObjects.push_back(plain.get());
    EXPECT_EQ(car->FindStation(), F(0));
    // The plain car is destroyed at the end of this test, before the fixture's destructor runs, so
    // its pointer has to leave the list here.
    game.combatWorld.dynamicObjects.clear();
}

TEST_F(PoliceCarTest, TheChaseBrakesOnStationAndClosesInFromAfar)
{
    enum
    {
        KEEPS,
        SPEEDS_UP,
        BRAKES,
        TURNS
    };
    struct Case
    {
        const char* name;
        double carX, vx;
        int facing;
        int decision;
    };
    // A still worm at x 0, a lone car: its station is the worm's x.
    const Case cases[] = {
        {"exactly 5 short, standing", -5, 0, 0, BRAKES},
        {"exactly 5 short, closing", -5, 8, 0, BRAKES},
        {"just over 5 short", -5.01, 0, 0, SPEEDS_UP},
        {"30 short, closing fast", -30, 20, 0, BRAKES},
        {"30 short, closing at 7", -30, 7, 0, KEEPS},
        {"30 short, closing slowly", -30, 4, 0, SPEEDS_UP},
        {"far, closing slowly", -100, 5, 0, SPEEDS_UP},
        {"far, closing at speed", -100, 20, 0, KEEPS},
        {"far, driving away the way it faces", 100, 20, 0, TURNS},
        {"far, pushed away against its facing", 100, 20, 1, SPEEDS_UP},
    };
    for (const Case& c : cases)
    {
        cars.clear();
        game.combatWorld.dynamicObjects.clear();
        CPoliceCar* car = Make(c.carX);
        ASSERT_NE(car, nullptr);
        ASSERT_EQ(car->currentActivity, &CActorWithAI::ActivityCalm) << c.name;
        car->ChangeOrientation(c.facing);
        car->turnCooldown = 0;
        // Speed is a magnitude and the direction carries the sign, so vx is split between the two.
        car->speed = F(c.vx < 0 ? -c.vx : c.vx);
        car->movementDirection = V(c.vx < 0 ? -1 : 1, 0);
        // A known starting thrust, so that a rise or fall after the step shows the decision.
        car->engineThrust = F(100);
        car->engineThrustChanged = false;
        car->ActivityCalm();
        // A turn is looked for first and outranks whatever happened to the thrust in the same
        // step.
        const int decision = car->drawFlags != c.facing   ? TURNS
                             : car->engineThrust > F(100) ? SPEEDS_UP
                             : car->engineThrust < F(100) ? BRAKES
                                                          : KEEPS;
        EXPECT_EQ(decision, c.decision) << c.name;
    }
}

TEST_F(PoliceCarTest, ANearingWormIsKeptAtADistanceAndShotWhenOut)
{
    struct Case
    {
        double wormY;
        bool escapes;
    };
    // The limit is y -80, that value included; -80.01 is already deep enough for the car to stay
    // calm.
    const Case cases[] = {{-80, true}, {-80.01, false}, {-200, false}, {30, true}};
    for (const Case& c : cases)
    {
        cars.clear();
        game.combatWorld.dynamicObjects.clear();
        // Moved before Make, whose analysis picks the activity from the worm's position.
        worm->position = V(0, c.wormY);
        CPoliceCar* car = Make(300);
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->currentActivity == &CActorWithAI::ActivityEscaping, c.escapes) << c.wormY;
        EXPECT_EQ(car->aiState, CAR_STATE_CALM);
    }

    // Within 150 it turns away and speeds off; it shoots the worm that is out.
    game.combatWorld.DeleteAllAdded();
    cars.clear();
    worm->position = V(0, 30);
    CPoliceCar* car = Make(100);
    ASSERT_NE(car, nullptr);
    // Facing 1 points from x 100 towards the worm at 0, so ending at 0 proves a turn.
    car->ChangeOrientation(1);
    car->turnCooldown = 0;
    car->ActivityEscaping();
    EXPECT_EQ(car->drawFlags, 0) << "turned away from the worm";
    EXPECT_FALSE(game.AddedOfType(OBJECT_TYPE_PROJECTILE).empty());
    EXPECT_EQ(game.sounds.back(), 2) << "the rifle";

    // Farther out it holds 35 a second.
    struct Speed
    {
        double vx;
        int change;
    };
    for (const Speed& s : {Speed{36, -1}, Speed{35, 0}, Speed{34, 1}})
    {
        // At 200 the car is past the 150 limit, so its thrust now follows its speed: 36 lowers it,
        // 35 leaves it and 34 raises it.
        car->position = V(200, 5.2);
        car->movementDirection = V(1, 0);
        car->speed = F(s.vx);
        car->engineThrust = F(100);
        car->engineThrustChanged = false;
        car->ActivityEscaping();
        EXPECT_EQ(car->engineThrust == F(100) ? 0 : (car->engineThrust > F(100) ? 1 : -1), s.change) << s.vx;
    }
}

TEST_F(PoliceCarTest, LostMoraleSendsItOffTheLevel)
{
    struct Case
    {
        int type, variant;
        double loss;
    };
    // A car starts with a morale of 150 and loses an amount set by the type and variant destroyed:
    // a human of variant 1 leaves 145, a tank of variant 3 leaves 140. A loss of 0 marks losses it
    // does not mind.
    const Case cases[] = {
        {OBJECT_TYPE_HUMAN, 1, 5},       {OBJECT_TYPE_CAR, 2, 5},         {OBJECT_TYPE_CAR, 4, 20},
        {OBJECT_TYPE_CAR, 8, 0},         {OBJECT_TYPE_TANK, 3, 10},       {OBJECT_TYPE_HELICOPTER, 1, 10},
        {OBJECT_TYPE_HELICOPTER, 2, 20}, {OBJECT_TYPE_HELICOPTER, 3, 20}, {OBJECT_TYPE_HELICOPTER, 7, 10},
        {OBJECT_TYPE_PLANE, 3, 10},      {OBJECT_TYPE_PLANE, 1, 20},      {OBJECT_TYPE_BIRD, 1, 0},
    };
    for (const Case& c : cases)
    {
        cars.clear();
        game.combatWorld.dynamicObjects.clear();
        CPoliceCar* car = Make(300);
        ASSERT_NE(car, nullptr);
        std::unique_ptr<CDynamicObject> other(new CDynamicObject(&game));
        other->type = c.type;
        other->variant = c.variant;
        car->noticedObjects.Add(other.get());
        car->NotifyObjectEvent(other.get(), OBJECT_EVENT_DESTROYED);
        EXPECT_EQ(car->morale, F(150 - c.loss)) << c.type << "/" << c.variant;
        // The other object is freed at the end of this pass while the car lives on until the next
        // one, so the car must forget it first.
        car->RemoveNoticedObject(other.get());
    }

    cars.clear();
    game.combatWorld.dynamicObjects.clear();
    CPoliceCar* car = Make(0);
    ASSERT_NE(car, nullptr);
    car->morale = F(10);
    worm->position = V(30, -5);
    car->AnalizeSituation();
    EXPECT_EQ(car->morale, F(0)) << "a close approach costs 10";
    // The analysis that takes morale to 0 is followed by a second one, after which the car is
    // expected to be running.
    car->AnalizeSituation();
    EXPECT_EQ(car->aiState, CAR_STATE_RUNNING);
    int ticks = 0;
    // The tick limit keeps a car that never leaves from hanging the test; the check after the loop
    // then fails instead.
    while (!car->removed && ticks++ < 3000)
    {
        car->PerformActivity();
        car->RunProcess();
    }
    EXPECT_TRUE(car->removed);
}

} // namespace
