/*
 * Drives a single digging vehicle by hand and checks its tuning values, steering, surface recoil,
 * spawning, save record and the hooks the earth collision calls. Each test takes a vehicle from
 * the fixture's factory, overwrites public fields to stage a situation, then calls one step at a
 * time and compares the results. The y axis points up with the surface at 0, so underground
 * positions are negative, and headings are degrees with 90 straight up. The fixture's game holds
 * the sprite sets the vehicle needs and outlives the vehicles made in a test.
 */
#include "UndergroundVehicle.h"

#include "CombatTestGame.h"
#include "LevelManager.h"
#include "ObjectCreator.h"
#include "RandomTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace world_test;

namespace
{

class BulldozerTest : public ::testing::Test
{
protected:
    BulldozerTest()
    {
        // SelectVariant(1) returns 0 in a game without these sets, so they must be loaded before
        // Make() runs.
        game.AddLoadedSet("buldozer_body", 2, 38, 62);
        game.AddLoadedSet("buldozer_blink", 1, 16, 16);
    }

    std::unique_ptr<CUndergroundVehicle> Make()
    {
        std::unique_ptr<CBaseObject> made(
            CObjectCreator(&game).CreateObject(OBJECT_TYPE_UNDERGROUND_VEHICLE, 1));
        std::unique_ptr<CUndergroundVehicle> dozer(dynamic_cast<CUndergroundVehicle*>(made.get()));
        EXPECT_NE(dozer, nullptr);
        if (dozer)
        {
            // Ownership moves to dozer here; without the release both pointers would delete the
            // same object. If the cast fails, made keeps the object and frees it.
            made.release();
            EXPECT_EQ(dozer->Init(), 1);
            dozer->position = V(0, -200);
        }
        return dozer;
    }

    // A direction the game's arctangent reads as these whole degrees.
    static TVector2D_16 Towards(int degrees)
    {
        // Scans from one degree below the target to just under one above in hundredths, so 15
        // tries 14.00 to 15.99, and returns the first vector of length about 1000 that reads back
        // as the wanted degree.
        for (int hundredths = degrees * 100 - 100; hundredths < degrees * 100 + 100; hundredths++)
        {
            const double r = hundredths / 100.0 * 3.14159265358979323846 / 180;
            const int x = int(std::lround(1000 * std::cos(r))), y = int(std::lround(1000 * std::sin(r)));
            // The remainder makes a reading of 360 count as 0.
            const int read = fast_atan2(x, y) % 360;
            if (read == degrees % 360)
                return V(x, y);
        }
        ADD_FAILURE() << degrees;
        return V(0, 0);
    }

    CCombatTestGame game;
};

TEST_F(BulldozerTest, ItsKindAndNoOther)
{
    std::unique_ptr<CUndergroundVehicle> dozer = Make();
    ASSERT_NE(dozer, nullptr);
    EXPECT_EQ(dozer->bodyWidth, F(30));
    EXPECT_EQ(dozer->bodyHeight, F(50));
    EXPECT_EQ(dozer->health, F(1));
    EXPECT_EQ(dozer->collisionMass, F(55));
    EXPECT_EQ(dozer->scoreOnKill, 0);
    EXPECT_EQ(dozer->scorePerHit, 0);
    EXPECT_TRUE(dozer->flags & OBJECT_FLAG_UNDERGROUND);
    EXPECT_GE(dozer->maxSpeed, F(180));
    EXPECT_LT(dozer->maxSpeed, F(220));
    EXPECT_EQ(dozer->turnRate, FIXED_FLOAT::FromInt(5));
    // The neighbours of the valid variant 1 must be refused even though the sprite sets are
    // loaded.
    for (int kind : {0, 2})
    {
        CUndergroundVehicle other(&game);
        EXPECT_EQ(other.SelectVariant(kind), 0) << kind;
    }
    CCombatTestGame bare;
    CUndergroundVehicle withoutArt(&bare);
    EXPECT_EQ(withoutArt.SelectVariant(1), 0);
}

TEST_F(BulldozerTest, SteeringTurnsFiveDegreesAStepTheShorterWay)
{
    // The list length sets how many steps are run. From 350 to 15 the way through 0 is 25 degrees,
    // so five steps arrive and the sixth must hold still. From 90 to 93 less than one step is
    // left, so the heading lands on the target without overshooting. At exactly 180 degrees apart
    // the heading counts upwards.
    struct Case
    {
        int from, to;
        std::vector<int> headings;
    };
    // The arctangent reads whole degrees off a table of 41 steps, so the
    // targets are ones it can read.
    const Case cases[] = {
        {350, 15, {355, 0, 5, 10, 15, 15}},
        {15, 345, {10, 5, 0, 355, 350, 345, 345}},
        {0, 180, {5, 10}},
        {90, 93, {93, 93}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CUndergroundVehicle> dozer = Make();
        dozer->heading = FIXED_FLOAT::FromInt(c.from);
        std::vector<int> headings;
        for (size_t i = 0; i < c.headings.size(); i++)
        {
            dozer->ChangeDirection(Towards(c.to));
            headings.push_back(dozer->heading.ToInt());
        }
        EXPECT_EQ(headings, c.headings) << c.from << " to " << c.to;
        EXPECT_EQ(dozer->movementDirection, dozer->rotation);
    }
    std::unique_ptr<CUndergroundVehicle> dozer = Make();
    dozer->heading = FIXED_FLOAT::FromInt(90);
    dozer->ChangeDirection(Towards(90));
    EXPECT_EQ(dozer->movementDirection, V(0, 1)) << "up, to 1/256";
}

TEST_F(BulldozerTest, AtTheSurfaceItRecoilsDownwardsSlowlyAtFirst)
{
    std::unique_ptr<CUndergroundVehicle> dozer = Make();
    dozer->heading = FIXED_FLOAT::FromInt(90);
    dozer->ChangeDirection(Towards(90));
    dozer->moving = true;
    dozer->speed = F(1);
    // The top just over 10 below the surface line.
    const double startY = -10 - (dozer->GetBoundingRect().y - dozer->position.y).ToDouble() + 0.1;
    dozer->position = V(0, startY);
    dozer->Move();
    EXPECT_EQ(dozer->recoilTicks, 120);
    EXPECT_EQ(dozer->speed, F(1));
    EXPECT_NEAR(dozer->position.y.ToDouble(), startY - 0.1, 0.001) << "pushed back down: the top at -10";
    EXPECT_EQ(dozer->heading.ToInt() % 5, 0) << "the first step of the turn is limited";
    EXPECT_LT(dozer->recoilPush.y, F(0));
    std::vector<double> gains;
    // The speed gains 1 per move for 59 moves, and 3 on the 60th, when the countdown goes from 61
    // to 60, half of its 120. The sum stays far below the maximum speed, so no cap disturbs the
    // gains.
    for (int i = 0; i < 62; i++)
    {
        const double before = dozer->speed.ToDouble();
        dozer->Move();
        gains.push_back(dozer->speed.ToDouble() - before);
        EXPECT_EQ(dozer->movementDirection.y < F(0), true) << "the recoil keeps its direction";
    }
    EXPECT_EQ(dozer->recoilTicks, 120 - 62);
    for (int i = 0; i < 59; i++)
        EXPECT_NEAR(gains[size_t(i)], 1, 0.0001) << i;
    EXPECT_NEAR(gains[59], 3, 0.0001);

    // Heading level at the line it is only pushed back.
    std::unique_ptr<CUndergroundVehicle> level = Make();
    level->heading = FIXED_FLOAT::FromInt(0);
    level->ChangeDirection(Towards(0));
    level->position = V(0, -10 - (level->GetBoundingRect().y - level->position.y).ToDouble() + 0.1);
    level->Move();
    EXPECT_EQ(level->recoilTicks, 0);
    EXPECT_NEAR(level->GetBoundingRect().y.ToDouble(), -10, 0.01);
}

TEST_F(BulldozerTest, ItHeadsForTheWormAndIgnoresItDuringARecoil)
{
    CDynamicObject worm(&game);
    worm.type = OBJECT_TYPE_WORM;
    worm.position = V(0, -100);
    game.combatWorld.dynamicObjects.push_back(&worm);
    std::unique_ptr<CUndergroundVehicle> dozer = Make();
    dozer->heading = FIXED_FLOAT::FromInt(80);
    dozer->speed = F(5);
    // The worm is directly above, at 90 degrees, so one step of five takes the heading from 80 to
    // 85.
    dozer->AnalizeSituation();
    EXPECT_EQ(dozer->heading.ToInt(), 85) << "straight at the worm above it, one step";
    dozer->recoilTicks = 10;
    dozer->AnalizeSituation();
    EXPECT_EQ(dozer->heading.ToInt(), 85);
    // The list holds a raw pointer to the local worm and lives longer than it, so it is emptied
    // before the worm goes out of scope.
    game.combatWorld.dynamicObjects.clear();
}

TEST_F(BulldozerTest, ItSpawnsOnlyAtTheLevelsOwnPoints)
{
    std::unique_ptr<CUndergroundVehicle> dozer = Make();
    // A point marked with a screen side is refused and leaves the vehicle at rest; the one with
    // side 0 is accepted.
    SpawnPoint edge = {F(600), F(0), SPAWN_SIDE_RIGHT};
    EXPECT_EQ(dozer->SpawnAt(&edge), 0);
    EXPECT_FALSE(dozer->moving);
    SpawnPoint underground = {F(100), F(-300), 0};
    EXPECT_EQ(dozer->SpawnAt(&underground), 1);
    EXPECT_EQ(dozer->position, V(100, -300));
    EXPECT_TRUE(dozer->moving);
    EXPECT_EQ(dozer->speed, F(1));
    EXPECT_EQ(dozer->lineOfSight.position, V(100, -300));
}

TEST_F(BulldozerTest, ASavedBulldozerComesBack)
{
    std::unique_ptr<CUndergroundVehicle> dozer = Make();
    dozer->heading = FIXED_FLOAT::FromInt(123);
    dozer->recoilTicks = 44;
    dozer->recoilPush = V(3, -19);
    // Five ticks before saving take the recoil from 44 to 39 and the tick count to 5, so the copy
    // is compared with a state that has moved on.
    for (int i = 0; i < 5; i++)
        dozer->RunProcess();
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(dozer->Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);
    std::unique_ptr<CUndergroundVehicle> copy = Make();
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(copy->Serialize(in.get(), false), 1);
    // Reading must use up exactly the bytes written, or whatever follows in a save would be read
    // from the wrong place.
    EXPECT_EQ(in->GetCurPos(), int(bytes.size()));
    copy->RestoreMissingPointers();
    EXPECT_EQ(copy->heading, dozer->heading);
    EXPECT_EQ(copy->recoilTicks, 44 - 5);
    EXPECT_EQ(copy->recoilPush, V(3, -19));
    EXPECT_EQ(copy->ticks, 5);
    EXPECT_EQ(copy->blinkPhase, dozer->blinkPhase);
    EXPECT_EQ(copy->approachAngle, dozer->approachAngle);
    EXPECT_EQ(copy->earth, nullptr);
}

} // namespace

namespace
{

TEST_F(BulldozerTest, TheEarthCollisionReadsAndStartsItsRecoil)
{
    std::unique_ptr<CUndergroundVehicle> dozer = Make();
    ASSERT_NE(LevelCollisionHooks().recoilTicks, nullptr);
    ASSERT_NE(LevelCollisionHooks().startRecoil, nullptr);
    ASSERT_NE(LevelCollisionHooks().ownEarth, nullptr);
    EXPECT_EQ(LevelCollisionHooks().recoilTicks(dozer.get()), 0);
    dozer->speed = F(150);
    LevelCollisionHooks().startRecoil(dozer.get(), 120, V(0, -10));
    EXPECT_EQ(LevelCollisionHooks().recoilTicks(dozer.get()), 120);
    EXPECT_EQ(dozer->speed, F(1));
    EXPECT_EQ(dozer->recoilPush, V(0, -10));
    EXPECT_EQ(LevelCollisionHooks().ownEarth(dozer.get()), nullptr) << "nothing sets its earth";
    // The hooks also receive objects of other types: for them the recoil reads as 0, and starting
    // one must simply return.
    CDynamicObject other(&game);
    EXPECT_EQ(LevelCollisionHooks().recoilTicks(&other), 0);
    LevelCollisionHooks().startRecoil(&other, 120, V(0, -10));
}

} // namespace
