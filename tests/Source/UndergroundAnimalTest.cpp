/*
 * Checks the burrowing animals: what each kind is given, how a death is counted, and how they
 * spawn, stay below ground, leave the layout and hunt. Most cases build a fresh game, place an
 * animal in it and drive it directly through calls such as Move, RunProcess or AnalizeSituation.
 * Results are read from the animal itself and from the game's creature window, which counts deaths
 * and records scores and tooltips. Depths are negative, with the surface at y = 0.
 */
#include "UndergroundAnimal.h"

#include "CreatureTestGame.h"

#include <gtest/gtest.h>

using namespace world_test;

namespace
{

const int MODE_CAMPAIGN = 0, MODE_COUNTDOWN = 5;

// Returns null when the kind could not be made, so callers assert on the result before using it.
// The position is set before the line of sight is set up, so that the sight starts from the final
// place.
std::unique_ptr<CUndergroundAnimal> PlacedUnderground(CCreatureTestGame& game, int variant, TVector2D_16 at)
{
    std::unique_ptr<CUndergroundAnimal> animal =
        game.Make<CUndergroundAnimal>(OBJECT_TYPE_UNDERGROUND_ANIMAL, variant);
    if (animal)
    {
        animal->position = at;
        animal->SetupLineOfSight();
    }
    return animal;
}

} // namespace

TEST(UndergroundAnimal, KindTableAndRefusals)
{
    struct Case
    {
        int variant;
        const char* set;
        bool hunter;
        double pull;
        double jump;
        int32_t widthRaw;
    };
    // The widths are raw values with 65536 to the unit: 17 * 65536 + 32768 is 17.5, and 1258291 is
    // 19.2 rounded down.
    const Case cases[] = {
        {1, "Lizard", false, 300, 100, 1258291},
        {2, "Mole", true, 200, 0, 17 * 65536 + 32768},
        {3, "WhiteMole", true, 200, 0, 17 * 65536 + 32768},
    };
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        std::unique_ptr<CUndergroundAnimal> animal =
            game.Make<CUndergroundAnimal>(OBJECT_TYPE_UNDERGROUND_ANIMAL, c.variant);
        ASSERT_TRUE(animal) << c.variant;
        EXPECT_EQ(animal->namedSets[0]->name, CommonString(c.set));
        EXPECT_EQ(animal->hunter, c.hunter);
        EXPECT_EQ(animal->musclePullMaximum, F(c.pull));
        EXPECT_EQ(animal->jumpDistance, F(c.jump));
        EXPECT_EQ(animal->bodyWidth.Raw(), c.widthRaw);
        EXPECT_EQ(animal->morale, F(20));
        EXPECT_EQ(animal->flags & OBJECT_FLAG_UNDERGROUND, uint32_t(OBJECT_FLAG_UNDERGROUND));
    }
    CCreatureTestGame game;
    // The nearest values on either side of the valid kinds 1 to 3.
    for (int kind : {0, 4})
    {
        CUndergroundAnimal animal(&game);
        EXPECT_EQ(animal.SelectVariant(kind), 0) << kind;
    }
}

TEST(UndergroundAnimal, EveryDeathButTheWormsIsReportedInCountdownPlay)
{
    enum Death
    {
        EXPLOSION,
        DEFERRED_BLAST,
        DESTROYED_BY_OTHER,
        EATEN
    };
    struct Case
    {
        Death death;
        int mode;
        int perished, eaten;
    };
    // The perished count moves only in countdown play and only when the worm was not the cause.
    // Being eaten is counted in both modes and never as perished as well.
    const Case cases[] = {
        {EXPLOSION, MODE_COUNTDOWN, 1, 0},          {DEFERRED_BLAST, MODE_COUNTDOWN, 1, 0},
        {DESTROYED_BY_OTHER, MODE_COUNTDOWN, 1, 0}, {EATEN, MODE_COUNTDOWN, 0, 1},
        {EXPLOSION, MODE_CAMPAIGN, 0, 0},           {EATEN, MODE_CAMPAIGN, 0, 1},
    };
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        game.creatureWindow.gameMode = c.mode;
        std::unique_ptr<CUndergroundAnimal> lizard = PlacedUnderground(game, UNDERGROUND_LIZARD, V(0, -50));
        ASSERT_TRUE(lizard);
        switch (c.death)
        {
        case EXPLOSION:
            lizard->TakeDamage(F(5), false, 0);
            break;
        case DEFERRED_BLAST:
            // The last argument delays the damage, so nothing is checked until three ticks have
            // run, enough for a delay of 2.
            lizard->TakeDamage(F(5), false, 2);
            for (int i = 0; i < 3; i++)
                lizard->RunProcess();
            break;
        case DESTROYED_BY_OTHER:
            lizard->Destroy(false);
            break;
        case EATEN:
            lizard->Destroy(true);
            break;
        }
        EXPECT_TRUE(lizard->destroyed) << c.death;
        // A second blow on the body changes nothing.
        lizard->Destroy(c.death == EATEN);
        // With the repeated Destroy above, this makes sure that a body already destroyed is not
        // counted twice: the expected totals stay at 0 or 1.
        lizard->TakeDamage(F(5), false, 0);
        EXPECT_EQ(game.creatureWindow.perished, c.perished) << c.death << " mode " << c.mode;
        EXPECT_EQ(game.creatureWindow.eaten, c.eaten) << c.death << " mode " << c.mode;
        // The underground flag keeps the worm from scoring.
        EXPECT_TRUE(game.creatureWindow.scores.empty());
    }
}

TEST(UndergroundAnimal, TopNeverStaysAboveTheLineTenUnderTheSurface)
{
    CCreatureTestGame game;
    // Starts at -5, already above the limit of -10, and heads straight up, so the first move has
    // to correct it.
    std::unique_ptr<CUndergroundAnimal> lizard = PlacedUnderground(game, UNDERGROUND_LIZARD, V(0, -5));
    ASSERT_TRUE(lizard);
    lizard->rotation = V(0, 1);
    lizard->moving = true;
    lizard->SetMusclePull(F(1));
    lizard->speed = F(50);
    lizard->movementDirection = V(0, 1);
    lizard->Move();
    // The correction turns the animal to face down and takes away all its speed, so it cannot
    // coast further up.
    EXPECT_LT(lizard->rotation.y, F(0));
    EXPECT_EQ(lizard->speed, F(0));
    // Turned down, its box settles below the line by the next tick.
    for (int i = 0; i < 5; i++)
    {
        lizard->Move();
        EXPECT_LE(BoundingTop(*lizard), F(-10)) << i;
    }
}

TEST(UndergroundAnimal, SpawnsOnlyAtMiddlePointsAndShowsItsTooltipOnce)
{
    struct Case
    {
        int side;
        int learned;
        int result;
        size_t tooltips;
    };
    // Side 0 is accepted, while the right side and side 1 are refused. The tooltip has number 5,
    // so a game that has already learned 5 spawns the animal without showing it again.
    const Case cases[] = {{0, -1, 1, 1}, {0, 5, 1, 0}, {SPAWN_SIDE_RIGHT, -1, 0, 0}, {1, -1, 0, 0}};
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        game.learnedTooltip = c.learned;
        std::unique_ptr<CUndergroundAnimal> lizard = PlacedUnderground(game, UNDERGROUND_LIZARD, V(0, 0));
        ASSERT_TRUE(lizard);
        SpawnPoint point = {F(120), F(-80), c.side};
        EXPECT_EQ(lizard->SpawnAt(&point), c.result) << c.side;
        EXPECT_EQ(game.creatureWindow.shownTooltips.size(), c.tooltips) << c.side << " " << c.learned;
        // Position and movement are checked just for accepted points.
        if (c.result == 1)
        {
            EXPECT_EQ(lizard->position, V(120, -80));
            EXPECT_TRUE(lizard->moving);
        }
        if (c.tooltips > 0)
        {
            EXPECT_EQ(game.creatureWindow.shownTooltips[0], 5);
        }
    }
}

TEST(UndergroundAnimal, FarLeftOfTheLayoutItIsRemoved)
{
    struct Case
    {
        double x;
        bool removed;
    };
    // The edge belongs to the removed side: at -1100 the animal goes, one unit nearer it stays.
    const Case cases[] = {{-1100, true}, {-1099, false}, {0, false}};
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        std::unique_ptr<CUndergroundAnimal> lizard = PlacedUnderground(game, UNDERGROUND_LIZARD, V(c.x, -50));
        ASSERT_TRUE(lizard);
        lizard->RunProcess();
        EXPECT_EQ(lizard->removed, c.removed) << c.x;
    }
}

TEST(UndergroundAnimal, MoleHuntsALizardOnlyInTheEarthAndLeapsOnlyWhenOnIt)
{
    struct Case
    {
        double lizardY;
        int state;
    };
    // The mole lies at y = -60. A lizard at the same depth is attacked, while one at y = 20 is
    // above the surface. That one is still picked as prey, but the mole stays calm.
    const Case cases[] = {{-60, AI_STATE_ATTACKING}, {20, AI_STATE_CALM}};
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        std::unique_ptr<CUndergroundAnimal> mole = PlacedUnderground(game, 2, V(0, -60));
        std::unique_ptr<CUndergroundAnimal> lizard =
            PlacedUnderground(game, UNDERGROUND_LIZARD, V(40, c.lizardY));
        ASSERT_TRUE(mole && lizard);
        CQuandelArray<CDynamicObject*> objects(4);
        objects.Add(lizard.get());
        mole->ObserveSurroundings(objects);
        ASSERT_EQ(mole->noticedObjects.GetCount(), 1);
        // Fixes the start of the shared random table, so that choices drawn from it come out the
        // same on each run.
        g_GameRandomTableIndex = 0;
        g_GameRandomTable[0] = 10;
        g_GameRandomTable[1] = 35;
        mole->AnalizeSituation();
        EXPECT_EQ(mole->prey, lizard.get()) << c.lizardY;
        EXPECT_EQ(mole->aiState, c.state) << c.lizardY;
        if (c.state != AI_STATE_ATTACKING)
            continue;
        mole->ActivityAttacking();
        // With the lizard still 40 away the mole pulls at full strength and does not leap.
        EXPECT_EQ(mole->currentMusclePull, mole->musclePullMaximum);
        EXPECT_FALSE(mole->jumping);
        // Puts the lizard right on the mole, the distance at which the next attack step must turn
        // into a leap.
        lizard->position = mole->position;
        mole->ActivityAttacking();
        EXPECT_TRUE(mole->jumping);
        // Destroying the prey has to clear the mole's pointer to it. The attack step that follows
        // then runs with no prey and must simply get through.
        lizard.reset();
        EXPECT_EQ(mole->prey, nullptr);
        mole->ActivityAttacking();
    }
}
