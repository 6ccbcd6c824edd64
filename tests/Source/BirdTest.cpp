/*
 * Checks how birds are made, how they fly and how they react to danger. Each bird is built by a
 * creature test game and then stepped by hand: RunProcess moves it, ObserveSurroundings and
 * AnalizeSituation let it notice nearby objects, and PerformActivity acts on its current state.
 * The tests read altitude, morale, muscle pull and the destroyed and removed flags between steps.
 * A calm bird stays near its altitude band, while repeated scares wear its morale down until it
 * flees.
 */
#include "Bird.h"

#include "CreatureTestGame.h"

#include <gtest/gtest.h>

using namespace world_test;

namespace
{

// An aircraft as birds see it: a helicopter's type and kind bit.
class CTestAircraft : public CActor
{
public:
    CTestAircraft(CGameBase* game, TVector2D_16 at) : CActor(game)
    {
        type = OBJECT_TYPE_HELICOPTER;
        flags |= OBJECT_FLAG_VEHICLE | OBJECT_FLAG_FLYING;
        noticeableKinds = 0x2;
        SetCentredBox(*this, F(40), F(15));
        position = at;
        movementDirection = V(1, 0);
    }
};

// Returns null when the game makes no bird, so callers check the result before using it. The
// position is set before the line of sight is built.
std::unique_ptr<CBird> PlacedBird(CCreatureTestGame& game, int variant, TVector2D_16 at)
{
    std::unique_ptr<CBird> bird = game.Make<CBird>(OBJECT_TYPE_BIRD, variant);
    if (bird)
    {
        bird->position = at;
        bird->SetupLineOfSight();
    }
    return bird;
}

} // namespace

TEST(Bird, EveryKindNumberMakesABirdInTheModesBand)
{
    struct Case
    {
        int variant;
        int mode;
        const char* set;
        double width;
        double low, high;
    };
    // Kinds 0 and 9 give the same bird as kind 1, so an unknown number still yields a bird. Mode 3
    // moves the crow's band from 60-110 up to 120-140 without changing its set or width.
    const Case cases[] = {
        {1, 0, "bird_right", 14, 60, 110}, {0, 0, "bird_right", 14, 60, 110},
        {9, 0, "bird_right", 14, 60, 110}, {2, 0, "crow_right", 12, 60, 110},
        {3, 0, "bird_polar", 12, 60, 110}, {2, 3, "crow_right", 12, 120, 140},
    };
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        game.creatureWindow.gameMode = c.mode;
        std::unique_ptr<CBird> bird = game.Make<CBird>(OBJECT_TYPE_BIRD, c.variant);
        ASSERT_TRUE(bird) << c.variant;
        EXPECT_EQ(bird->namedSets[0]->name, CommonString(c.set)) << c.variant;
        EXPECT_EQ(bird->bodyWidth, F(c.width));
        EXPECT_EQ(bird->lowestAltitude, F(c.low));
        EXPECT_EQ(bird->highestAltitude, F(c.high));
        EXPECT_GE(bird->spawnHeight, F(c.low)) << c.variant;
        EXPECT_LE(bird->spawnHeight, F(c.high)) << c.variant;
        EXPECT_GE(bird->musclePullMaximum, F(100));
        EXPECT_LE(bird->musclePullMaximum, F(159));
        // A bird starts at half the average of its two limits, hence the division by 4.
        EXPECT_EQ(bird->currentMusclePull, (bird->musclePullMinimum + bird->musclePullMaximum) / 4);
        EXPECT_EQ(bird->flags & OBJECT_FLAG_FLYING, uint32_t(OBJECT_FLAG_FLYING));
    }
}

TEST(Bird, KeepsToItsBandWhileCalm)
{
    CCreatureTestGame game;
    // Height 85 is the middle of the 60 to 110 band, and the empty object list leaves nothing to
    // be scared of.
    std::unique_ptr<CBird> bird = PlacedBird(game, 1, V(0, 85));
    ASSERT_TRUE(bird);
    CQuandelArray<CDynamicObject*> objects(4);
    // Both start beyond any expected height, so the first measured tick replaces them. The first
    // 100 ticks are left out while the flight settles.
    FIXED_FLOAT_16 lowest = F(1000), highest = F(-1000);
    for (int tick = 0; tick < 2000; tick++)
    {
        AITick(*bird, objects);
        if (tick > 100)
        {
            lowest = bird->position.y < lowest ? bird->position.y : lowest;
            highest = bird->position.y > highest ? bird->position.y : highest;
        }
    }
    EXPECT_FALSE(bird->destroyed);
    // It turns back at the band's edges; overshooting them a little.
    EXPECT_GT(lowest, F(40));
    EXPECT_LT(highest, F(130));
}

TEST(Bird, DiesOnTouchingTheSurfaceWithNoScore)
{
    CCreatureTestGame game;
    std::unique_ptr<CBird> bird = PlacedBird(game, 1, V(0, 8));
    ASSERT_TRUE(bird);
    bird->speed = F(200);
    bird->movementDirection = V(0, -1);
    // With no muscle pull nothing counters the dive, and a single tick at speed 200 is enough to
    // reach the ground from height 8.
    bird->currentMusclePull = F(0);
    bird->RunProcess();
    EXPECT_TRUE(bird->destroyed);
    EXPECT_FALSE(bird->destroyedByWorm);
    // The body is left resting on the surface at 0, not sunk into it.
    EXPECT_EQ(BoundingBottom(*bird), F(0));
    EXPECT_TRUE(game.creatureWindow.scores.empty());
}

TEST(Bird, ScattersFromAnAircraftAtMostOncePerPauseAndFleesAfterFive)
{
    CCreatureTestGame game;
    std::unique_ptr<CBird> bird = PlacedBird(game, 1, V(0, 80));
    ASSERT_TRUE(bird);
    // Placed 100 to the side and 20 above the bird.
    CTestAircraft aircraft(&game, V(100, 100));
    CQuandelArray<CDynamicObject*> objects(4);
    objects.Add(&aircraft);
    // Every draw a scatter, so only the pause holds it back.
    for (int i = 0; i < 1024; i++)
        g_GameRandomTable[i] = 101 * (i % 7);
    int scatters = 0;
    // Far enough back that the first scatter passes the pause check.
    int lastScatter = -1000;
    for (int tick = 0; tick < 700 && bird->aiState != AI_STATE_RUNNING; tick++)
    {
        const FIXED_FLOAT_16 before = bird->morale;
        bird->RunProcess();
        // Putting the bird back before it looks around keeps the aircraft equally near on each
        // tick, however far the bird has just flown.
        bird->position = V(0, 80);
        bird->ObserveSurroundings(objects);
        bird->AnalizeSituation();
        // A drop in morale is the sign of a scatter. Each one must also set the pull to its
        // maximum, and the fifth ends in the running state.
        if (bird->morale < before)
        {
            scatters++;
            EXPECT_GE(tick - lastScatter, 99) << tick;
            lastScatter = tick;
            EXPECT_EQ(bird->currentMusclePull, bird->musclePullMaximum);
        }
    }
    EXPECT_EQ(scatters, 5);
    EXPECT_EQ(bird->aiState, AI_STATE_RUNNING);
}

TEST(Bird, FleeingBirdIsRemovedOutsideTheLayoutOrAboveItsTop)
{
    struct Case
    {
        double x, y;
        bool removed;
    };
    // The bird stays at the centre and goes at 1010 to either side or at height 310, so the
    // layout's sides and its top are each crossed on their own.
    const Case cases[] = {{0, 80, false}, {1010, 80, true}, {-1010, 80, true}, {0, 310, true}};
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        std::unique_ptr<CBird> bird = PlacedBird(game, 1, V(c.x, c.y));
        ASSERT_TRUE(bird);
        bird->SetRunningState();
        bird->PerformActivity();
        EXPECT_EQ(bird->removed, c.removed) << c.x << " " << c.y;
    }
}
