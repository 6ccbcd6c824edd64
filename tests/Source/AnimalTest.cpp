/*
 * Checks the animals' variant table and their behaviour as hunters or grazers. An animal is made
 * by the test game, placed, and given a list of objects to observe; AnalizeSituation then picks
 * prey or a state, and the activities act on it. Tests either call these steps singly, to fix the
 * random draws or the state between them, or run them through AITick. The random table and its
 * index are global, so a test that depends on a draw sets both just before the decision.
 */
#include "Animal.h"

#include "CreatureTestGame.h"
#include "Human.h"

#include <gtest/gtest.h>

using namespace world_test;

namespace
{

std::unique_ptr<CAnimal> PlacedAnimal(CCreatureTestGame& game, int variant, TVector2D_16 at = V(0, 0))
{
    // Make can return null, so the result is tested before use and passed on as it is; callers
    // assert on it before going further.
    std::unique_ptr<CAnimal> animal = game.Make<CAnimal>(OBJECT_TYPE_ANIMAL, variant);
    if (animal)
    {
        animal->position = at;
        animal->SetupLineOfSight();
    }
    return animal;
}

std::unique_ptr<CHuman> PlacedCivilian(CCreatureTestGame& game, TVector2D_16 at)
{
    std::unique_ptr<CHuman> human = game.Make<CHuman>(OBJECT_TYPE_HUMAN, HUMAN_CIVILIAN);
    if (human)
        human->position = at;
    return human;
}

} // namespace

TEST(Animal, KindTableGivesEachVariantItsNumbers)
{
    struct Case
    {
        int variant;
        bool hunter;
        double width, height;
        int morale, killScore;
        int walkRaw, runRaw;
        bool oneSet;
        int pullLow, pullHigh;
    };
    // The pull is random, so only its limits are listed. They match a base and a spread: 300 with
    // 90 gives 300 - 45 = 255 up to 255 + 89 = 344. The animation speeds are in 256ths of a frame
    // per tick.
    const Case cases[] = {
        {1, true, 36, 18, 50, 50, 38, 46, false, 255, 344},
        {2, true, 36, 18, 50, 50, 38, 46, false, 255, 344},
        {3, false, 28, 28, 10, 50, 38, 77, false, 210, 269},
        {4, false, 52, 40, 10, 80, 38, 77, true, 210, 269},
        {5, false, 15, 28, 10, 50, 56, 113, true, 180, 239},
        {6, true, 48, 22, 50, 50, 56, 154, true, 255, 344},
        {7, false, 15, 13, 10, 10, 56, 113, true, 125, 154},
    };
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        std::unique_ptr<CAnimal> animal = game.Make<CAnimal>(OBJECT_TYPE_ANIMAL, c.variant);
        ASSERT_TRUE(animal) << c.variant;
        EXPECT_EQ(animal->hunter, c.hunter) << c.variant;
        EXPECT_EQ(animal->jumpDistance, F(c.hunter ? 100 : 0));
        // Hunters look for kind 0x4 and grazers carry it, while hunters carry no kind at all. That
        // is what lets a hunter notice a grazer but not another hunter.
        EXPECT_EQ((animal->noticeMask & 0x4) != 0, c.hunter) << c.variant;
        EXPECT_EQ(animal->noticeableKinds, c.hunter ? 0u : 0x4u) << c.variant;
        EXPECT_EQ(animal->bodyWidth, F(c.width));
        EXPECT_EQ(animal->bodyHeight, F(c.height));
        EXPECT_EQ(animal->morale, F(c.morale));
        EXPECT_EQ(animal->scoreOnKill, c.killScore);
        EXPECT_EQ(animal->walkAnimationSpeed.Raw(), c.walkRaw);
        EXPECT_EQ(animal->runAnimationSpeed.Raw(), c.runRaw);
        EXPECT_EQ(animal->namedSets.GetCount(), c.oneSet ? 1 : 2) << c.variant;
        EXPECT_GE(animal->musclePullMaximum, F(c.pullLow)) << c.variant;
        EXPECT_LE(animal->musclePullMaximum, F(c.pullHigh)) << c.variant;
        EXPECT_EQ(animal->health, F(1));
    }
    // The values next to the valid range 1 to 7, and a negative one, must be refused with 0. The
    // animal is constructed directly here, without going through Make.
    for (int kind : {0, 8, -2})
    {
        CCreatureTestGame game;
        CAnimal animal(&game);
        EXPECT_EQ(animal.SelectVariant(kind), 0) << kind;
    }
}

TEST(Animal, HunterTakesPreyOnlyWhenBothDrawsComeOutLow)
{
    struct Case
    {
        int first, second;
        bool takesHuman, takesGrazer;
    };
    // Both draws must be within the limit, 25 for a human and 35 for a grazer, each inclusive. So
    // 26 in either place spares the human but not the camel, and 36 spares both. Large draws are
    // reduced first: 1001 + 20 counts as 20.
    const Case cases[] = {
        {25, 25, true, true},  {26, 0, false, true},  {0, 26, false, true},
        {35, 35, false, true}, {36, 0, false, false}, {1001 + 20, 1001 + 3, true, true},
    };
    for (const Case& c : cases)
    {
        for (bool grazer : {false, true})
        {
            CCreatureTestGame game;
            std::unique_ptr<CAnimal> tiger = PlacedAnimal(game, ANIMAL_TIGER);
            std::unique_ptr<CDynamicObject> prey;
            if (grazer)
            {
                // Ownership moves to a base class pointer, so the animal is later deleted through
                // CDynamicObject, which needs a virtual destructor there.
                std::unique_ptr<CAnimal> camel = PlacedAnimal(game, 3, V(60, 14));
                prey.reset(camel.release());
            }
            else
                prey.reset(PlacedCivilian(game, V(60, 10)).release());
            ASSERT_TRUE(tiger && prey);
            CQuandelArray<CDynamicObject*> objects(4);
            objects.Add(prey.get());
            tiger->ObserveSurroundings(objects);
            ASSERT_EQ(tiger->noticedObjects.GetCount(), 1);
            g_GameRandomTableIndex = 0;
            g_GameRandomTable[0] = c.first;
            g_GameRandomTable[1] = c.second;
            tiger->AnalizeSituation();
            const bool taken = grazer ? c.takesGrazer : c.takesHuman;
            EXPECT_EQ(tiger->prey == prey.get(), taken) << c.first << " " << c.second << " " << grazer;
            EXPECT_EQ(tiger->aiState, taken ? AI_STATE_ATTACKING : AI_STATE_CALM);
            // Both draws are taken even when the first is already too high, so the index moves by
            // two whatever the outcome.
            EXPECT_EQ(g_GameRandomTableIndex, 2);
        }
    }
}

TEST(Animal, HunterLeapsOnlyWithinReachNeverInTheAirAndStopsDeadOnLanding)
{
    CCreatureTestGame game;
    std::unique_ptr<CAnimal> tiger = PlacedAnimal(game, ANIMAL_TIGER);
    std::unique_ptr<CHuman> human = PlacedCivilian(game, V(150, 10));
    ASSERT_TRUE(tiger && human);
    CQuandelArray<CDynamicObject*> objects(4);
    objects.Add(human.get());
    tiger->ObserveSurroundings(objects);
    tiger->prey = human.get();
    // Prey and state are set by hand, which keeps the random decision out of this test.
    tiger->aiState = AI_STATE_ATTACKING;

    // At 150 the human is beyond the jump distance of 100, so the tiger only runs at full pull. At
    // 90 it leaps.
    tiger->ActivityAttacking();
    EXPECT_FALSE(tiger->jumping);
    EXPECT_EQ(tiger->currentMusclePull, tiger->musclePullMaximum);

    human->position.x = F(90);
    tiger->ActivityAttacking();
    ASSERT_TRUE(tiger->jumping);
    const TVector2D_16 leap = tiger->GetSpeedVector();
    EXPECT_GT(leap.y, F(0));
    // Attacking again in mid-air must leave the speed as it was, or the leap would be restarted on
    // each tick.
    tiger->ActivityAttacking();
    EXPECT_EQ(tiger->GetSpeedVector(), leap);

    // The limit of 200 makes a leap that never lands fail the check below instead of hanging the
    // test.
    int ticks = 0;
    while (tiger->jumping && ticks++ < 200)
        tiger->Move();
    EXPECT_FALSE(tiger->jumping);
    EXPECT_EQ(tiger->speed, F(0));
    EXPECT_EQ(BoundingBottom(*tiger), F(0));
}

TEST(Animal, PreyDeletedMidTickIsForgotten)
{
    CCreatureTestGame game;
    std::unique_ptr<CAnimal> tiger = PlacedAnimal(game, ANIMAL_TIGER);
    std::unique_ptr<CHuman> human = PlacedCivilian(game, V(60, 10));
    ASSERT_TRUE(tiger && human);
    CQuandelArray<CDynamicObject*> objects(4);
    objects.Add(human.get());
    tiger->ObserveSurroundings(objects);
    g_GameRandomTableIndex = 0;
    // Zero passes both limits, so the human is certain to be taken.
    g_GameRandomTable[0] = 0;
    g_GameRandomTable[1] = 0;
    tiger->AnalizeSituation();
    ASSERT_EQ(tiger->prey, human.get());

    human.reset();
    EXPECT_EQ(tiger->prey, nullptr);
    EXPECT_EQ(tiger->noticedObjects.GetCount(), 0);
    // The tiger is still in its attacking state here, so the activity has to cope with null prey
    // before the next analysis returns it to calm.
    tiger->PerformActivity();
    // The array still holds the deleted human's address, so it is emptied before it is observed
    // again.
    objects.Empty();
    AITick(*tiger, objects);
    EXPECT_EQ(tiger->aiState, AI_STATE_CALM);
}

TEST(Animal, GrazerRunsForGoodAfterOneCloseApproachAndHuntersAfterFive)
{
    struct Case
    {
        int variant;
        int approaches;
    };
    const Case cases[] = {{3, 1}, {ANIMAL_TIGER, 5}};
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        std::unique_ptr<CAnimal> animal = PlacedAnimal(game, c.variant, V(0, 14));
        ASSERT_TRUE(animal);
        CTestWorm worm(&game, V(200, 40));
        CQuandelArray<CDynamicObject*> objects(4);
        objects.Add(&worm);
        // One approach is a tick with the worm close and a tick with it far off, so staying near
        // would not count as several. The check at the top shows that the animal is not yet
        // running before its last approach.
        for (int i = 0; i < c.approaches; i++)
        {
            EXPECT_NE(animal->aiState, AI_STATE_RUNNING) << c.variant << " " << i;
            worm.position = V(30, 20);
            AITick(*animal, objects);
            worm.position = V(200, 40);
            AITick(*animal, objects);
        }
        EXPECT_EQ(animal->aiState, AI_STATE_RUNNING) << c.variant;
        // Distance no longer calms the animal: after ten ticks with the worm far away it still
        // runs.
        worm.position = V(5000, 40);
        for (int i = 0; i < 10; i++)
            AITick(*animal, objects);
        EXPECT_EQ(animal->aiState, AI_STATE_RUNNING) << c.variant;
    }
}

TEST(Animal, FramesStepByTheRunSpeedWhileRunningAndWrap)
{
    CCreatureTestGame game;
    std::unique_ptr<CAnimal> camel = PlacedAnimal(game, 3, V(0, 14));
    ASSERT_TRUE(camel);
    camel->SetRunningState();
    for (int i = 0; i < 20; i++)
        camel->RunProcess();
    EXPECT_TRUE(camel->runningLook);
    // 20 x 77/256 frames = 6.0, wrapped at 4.
    EXPECT_EQ(camel->framePosition.Raw(), 20 * 77 - 4 * 256);
}
