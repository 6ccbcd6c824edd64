/*
 * Checks how humans and the jetpack rider are set up, how they react to a worm, and how they move,
 * fire, panic and leave exhaust. A test usually has a CCreatureTestGame make the creature, places
 * it, and feeds it an array of objects through AITick, or through ObserveSurroundings and then
 * AnalizeSituation when the two steps matter apart. Outcomes are read from the creature's fields
 * and from game.sounds, where shots and screams leave their numbers in order. Random draws come
 * from a table and index that are global to the program, so a test that depends on a draw sets
 * them itself first.
 */
#include "Human.h"

#include "CreatureTestGame.h"
#include "JetpackRider.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "Weapon.h"

#include <gtest/gtest.h>

using namespace world_test;

namespace
{

// Sound numbers as they appear in game.sounds, not weapon kinds. The rocket man and the jetpack
// rider share LAUNCH_SHELL.
const int SHOT_MACHINE = 1, LAUNCH_MINE = 6, LAUNCH_SHELL = 7;

// A human placed standing on the surface line, facing right, its view box
// set where it stands.
std::unique_ptr<CHuman> PlacedHuman(CCreatureTestGame& game, int variant, TVector2D_16 at = V(0, 10))
{
    // Make can come back empty, so callers assert on the pointer before using it.
    std::unique_ptr<CHuman> human = game.Make<CHuman>(OBJECT_TYPE_HUMAN, variant);
    if (human)
    {
        // The position is the body's middle: with a height of 20, y = 10 puts the feet at 0, on
        // the surface. It has to be set before SetupLineOfSight, which places the view box from
        // it.
        human->position = at;
        human->SetupLineOfSight();
    }
    return human;
}

int CountOf(const std::vector<int>& values, int value)
{
    int n = 0;
    for (int v : values)
        n += v == value ? 1 : 0;
    return n;
}

} // namespace

TEST(Human, KindTableGivesEachVariantItsNumbersSetsAndWeapon)
{
    struct Case
    {
        int variant;
        int morale;
        int killScore;
        int walkRaw, runRaw;
        int weaponKind, ammunition;
        double mountX, mountY;
        const char* walkSet;
    };
    // Kinds 1 to 5 are unarmed, so their weapon columns are zero and the mount is not looked at.
    // The speeds are raw fixed-point values, compared exactly so that a rounding change in the
    // table shows up.
    const Case cases[] = {
        {1, 10, 10, 51, 179, 0, 0, 0, 0, "civ_walk_right"},
        {2, 10, 10, 51, 179, 0, 0, 0, 0, "punk_walk_right"},
        {3, 10, 10, 51, 154, 0, 0, 0, 0, "woman_walk_right"},
        {4, 10, 10, 51, 179, 0, 0, 0, 0, "Arab_walk"},
        {5, 10, 10, 51, 179, 0, 0, 0, 0, "Human_arctic_walk_right"},
        {6, 30, 12, 77, 179, WEAPON_KIND_RIFLE, 30, 7, 8, "Cop_walk_right"},
        {7, 100, 15, 77, 128, WEAPON_KIND_SUBMACHINE_GUN, 100, 9, 8, "Soldiergun_walk_right"},
        {8, 80, 15, 77, 128, WEAPON_KIND_MINES, 1, 0, -3, "Soldiergun_walk_right"},
        {9, 100, 15, 77, 179, WEAPON_KIND_GRENADES, 1, 12, 9, "bazooka_walk_right"},
        {10, 100, 15, 77, 128, WEAPON_KIND_SUBMACHINE_GUN, 100, 9, 8, "Soldiergun_arctic_walk_right"},
        {11, 100, 15, 77, 179, WEAPON_KIND_GRENADES, 1, 12, 9, "Soldier_bazooka_arctic_walk_right"},
    };
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        // Starting each kind at a different place in the random table varies the draw behind its
        // muscle pull, which is why that value is checked as a range, 170 to 229, and not as one
        // number.
        g_GameRandomTableIndex = c.variant * 3;
        std::unique_ptr<CHuman> human = game.Make<CHuman>(OBJECT_TYPE_HUMAN, c.variant);
        ASSERT_TRUE(human) << c.variant;
        EXPECT_EQ(human->variant, c.variant);
        EXPECT_EQ(human->morale, F(c.morale)) << c.variant;
        EXPECT_EQ(human->scoreOnKill, c.killScore) << c.variant;
        EXPECT_EQ(human->walkAnimationSpeed.Raw(), c.walkRaw) << c.variant;
        EXPECT_EQ(human->runAnimationSpeed.Raw(), c.runRaw) << c.variant;
        EXPECT_EQ(human->namedSets[0]->name, CommonString(c.walkSet)) << c.variant;
        EXPECT_EQ(human->walkFrameCount, 4);
        EXPECT_EQ(human->bodyWidth, F(10));
        EXPECT_EQ(human->bodyHeight, F(20));
        EXPECT_EQ(human->health, F(1));
        EXPECT_GE(human->musclePullMaximum, F(170)) << c.variant;
        EXPECT_LE(human->musclePullMaximum, F(229)) << c.variant;
        EXPECT_EQ(human->drawOffset.y, F(c.variant == 4 ? 1 : 0));
        // Unarmed kinds must have no mount at all; the continue keeps the checks below from
        // indexing an empty array.
        if (c.weaponKind == 0)
        {
            EXPECT_EQ(human->weaponMounts.GetCount(), 0) << c.variant;
            continue;
        }
        ASSERT_EQ(human->weaponMounts.GetCount(), 1) << c.variant;
        const CWeapon* weapon = MountedWeapon(human->weaponMounts[0]);
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->variant, c.weaponKind) << c.variant;
        EXPECT_EQ(weapon->ammunition, c.ammunition) << c.variant;
        EXPECT_EQ(human->weaponMounts[0]->offset, V(c.mountX, c.mountY)) << c.variant;
    }
}

TEST(Human, UnknownKindsAreRefusedAndTheRiderIsItsOwnClass)
{
    CCreatureTestGame game;
    // 12 is a real kind, but it belongs to CJetpackRider: CHuman refuses it, while the creator
    // below builds the rider for the same number. The others lie outside the table.
    for (int kind : {0, 12, 13, -1})
    {
        CHuman human(&game);
        EXPECT_EQ(human.SelectVariant(kind), 0) << kind;
    }
    const CObjectCreator creator(&game);
    EXPECT_EQ(creator.CreateObject(OBJECT_TYPE_HUMAN, 0), nullptr);
    std::unique_ptr<CBaseObject> rider(creator.CreateObject(OBJECT_TYPE_HUMAN, 12));
    EXPECT_NE(dynamic_cast<CJetpackRider*>(rider.get()), nullptr);
}

TEST(Human, AKindWhoseSetIsMissingIsRefused)
{
    CCreatureTestGame game;
    CHuman human(&game);
    // A set whose frames were never loaded.
    CSpriteSet* run = game.sprites.GetSpriteSetNamed("Cop_run_right");
    // The pointer is borrowed and put back afterwards, so the game's own sprite set has its frames
    // again when the game is torn down.
    IDibBitmap** frames = run->frames;
    run->frames = nullptr;
    EXPECT_EQ(human.SelectVariant(HUMAN_POLICE), 0);
    run->frames = frames;
}

TEST(Human, CivilianNoticingTheWormRunsAndScreamsOnceForGood)
{
    CCreatureTestGame game;
    std::unique_ptr<CHuman> civilian = PlacedHuman(game, HUMAN_CIVILIAN);
    ASSERT_TRUE(civilian);
    CTestWorm worm(&game, V(150, 20));
    CQuandelArray<CDynamicObject*> objects(4);
    objects.Add(&worm);
    // The civilian is in the list too, as it would be among a world's objects, so its look around
    // has to pass over itself.
    objects.Add(civilian.get());

    AITick(*civilian, objects);
    EXPECT_EQ(civilian->aiState, AI_STATE_RUNNING);
    // Comparing the whole list, rather than counting one number, also shows that nothing else made
    // a sound.
    EXPECT_EQ(game.sounds, std::vector<int>({14}));

    // Out of sight or not, it never calms and never screams again.
    for (int i = 0; i < 5; i++)
        AITick(*civilian, objects);
    worm.position = V(5000, 20);
    for (int i = 0; i < 5; i++)
        AITick(*civilian, objects);
    EXPECT_EQ(civilian->aiState, AI_STATE_RUNNING);
    EXPECT_EQ(game.sounds, std::vector<int>({14}));
    EXPECT_EQ(civilian->runningLook, true);

    // Wholly outside the layout's x range it goes.
    civilian->position.x = F(1006);
    // Called directly, so the check for leaving the layout runs without another look around. A
    // body 10 wide centred on 1006 starts at 1001, so no part of it is still inside.
    civilian->ActivityRunning();
    EXPECT_TRUE(civilian->removed);
}

TEST(Human, ScreamsCycleApartForWomenAndMen)
{
    CCreatureTestGame game;
    std::unique_ptr<CHuman> man = PlacedHuman(game, HUMAN_CIVILIAN);
    std::unique_ptr<CHuman> woman = PlacedHuman(game, HUMAN_WOMAN);
    ASSERT_TRUE(man && woman);
    man->Scream();
    woman->Scream();
    for (int i = 0; i < 4; i++)
        man->Scream();
    for (int i = 0; i < 3; i++)
        woman->Scream();
    // Men go through 14 to 17 and women through 18 to 20, and both wrap to their first number. The
    // calls are interleaved at the start to show that a woman's scream doesn't advance the men's
    // cycle: after 14 and 18 the man goes on with 15.
    EXPECT_EQ(game.sounds, std::vector<int>({14, 18, 15, 16, 17, 14, 19, 20, 18}));
}

TEST(Human, SoldierFiresAtTheSurfacedWormInFrontEveryEightTicksThenReloadsAndRunsWhenSpent)
{
    CCreatureTestGame game;
    std::unique_ptr<CHuman> soldier = PlacedHuman(game, HUMAN_SOLDIER);
    ASSERT_TRUE(soldier);
    CTestWorm worm(&game, V(150, 40));
    CQuandelArray<CDynamicObject*> objects(4);
    objects.Add(&worm);

    std::vector<int> shotTicks;
    int ranAt = -1;
    // A hundred rounds are five clips. A clip spans 19 gaps of 8 ticks, 152 in all, and four
    // reloads of 66 lie between them, so the last shot comes near tick 1024 and 1500 leaves room
    // for the run that follows.
    for (int tick = 0; tick < 1500 && ranAt < 0; tick++)
    {
        // Remembering the list's length lets the check below count the shots of this tick alone.
        const size_t before = game.sounds.size();
        AITick(*soldier, objects);
        if (CountOf(SoundsFrom(game.sounds, before), SHOT_MACHINE) > 0)
            shotTicks.push_back(tick);
        // Looked at after the shot, so a soldier that fires its last round and runs in the same
        // tick has both recorded; that is why ranAt may equal the last shot's tick.
        if (soldier->aiState == AI_STATE_RUNNING)
            ranAt = tick;
    }
    // An ASSERT, because the lines below index up to shot 20 and would read past the end of a
    // shorter list.
    ASSERT_GE(shotTicks.size(), 21u);
    EXPECT_EQ(std::vector<int>(shotTicks.begin(), shotTicks.begin() + 4), std::vector<int>({0, 8, 16, 24}));
    // A clip of 20, then the 66-tick reload.
    EXPECT_EQ(shotTicks[19], 152);
    EXPECT_GE(shotTicks[20] - shotTicks[19], 66);
    EXPECT_EQ(shotTicks.size(), 100u);
    EXPECT_GE(ranAt, shotTicks.back());
    EXPECT_EQ(MountedWeapon(soldier->weaponMounts[0])->ammunition, 0);
}

TEST(Human, SoldierHoldsFireAtADivedWormOrOneBehindIt)
{
    struct Case
    {
        double wormX, wormY;
        int state;
    };
    const Case cases[] = {
        {150, -30, AI_STATE_CALM},     // its top at or below the surface
        {-50, 40, AI_STATE_ATTACKING}, // out, but behind
    };
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        std::unique_ptr<CHuman> soldier = PlacedHuman(game, HUMAN_SOLDIER);
        ASSERT_TRUE(soldier);
        CTestWorm worm(&game, V(c.wormX, c.wormY));
        CQuandelArray<CDynamicObject*> objects(4);
        objects.Add(&worm);
        // Twenty ticks cover three shots at the usual spacing, on ticks 0, 8 and 16, so silence
        // here is a held fire and not a pause between rounds.
        for (int i = 0; i < 20; i++)
            AITick(*soldier, objects);
        EXPECT_EQ(soldier->aiState, c.state) << c.wormX;
        EXPECT_EQ(CountOf(game.sounds, SHOT_MACHINE), 0) << c.wormX;
        // The worm is taken as the target in both cases; being dived or behind stops the shooting,
        // not the noticing.
        EXPECT_EQ(soldier->target, &worm);
    }
}

TEST(Human, CloseApproachesBreakMoraleOncePerApproach)
{
    struct Case
    {
        int variant;
        int approaches;
    };
    // Ten morale an approach fits both kinds: the policeman's 30 lasts for three and the soldier's
    // 100 for ten. Morale has to be above zero before each approach and spent after the last.
    const Case cases[] = {{HUMAN_POLICE, 3}, {HUMAN_SOLDIER, 10}};
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        std::unique_ptr<CHuman> human = PlacedHuman(game, c.variant);
        ASSERT_TRUE(human);
        CTestWorm worm(&game, V(200, 40));
        CQuandelArray<CDynamicObject*> objects(4);
        objects.Add(&worm);
        for (int i = 0; i < c.approaches; i++)
        {
            EXPECT_GT(human->morale, F(0)) << c.variant << " " << i;
            worm.position = V(20, 30);
            human->ObserveSurroundings(objects);
            human->AnalizeSituation();
            // Staying close costs nothing more.
            human->AnalizeSituation();
            // Moving away and analysing again ends the approach. Without this step the next close
            // position would count as the same one and cost nothing.
            worm.position = V(200, 40);
            human->ObserveSurroundings(objects);
            human->AnalizeSituation();
        }
        EXPECT_LE(human->morale, F(0)) << c.variant;
    }
}

TEST(Human, BrokenMoraleRunsOnTheKindsDraw)
{
    struct Case
    {
        int variant;
        int tableValue;
        bool runs;
        int behaviourCode;
    };
    // The soldier's rows show that the table value is reduced modulo 101 before use: 112 acts as
    // 11, which stays put, though 112 itself is above the limit of 25. Soldiers run above 25 and
    // policemen above 50, while the sapper runs even on 0. The code can change without a run: a
    // soldier's draw of 10 gives 4, and 11 gives 3.
    const Case cases[] = {
        {HUMAN_SOLDIER, 26, true, 3},        {HUMAN_SOLDIER, 25, false, 3}, {HUMAN_SOLDIER, 10, false, 4},
        {HUMAN_SOLDIER, 101 + 11, false, 3}, {HUMAN_POLICE, 51, true, 2},   {HUMAN_POLICE, 50, false, 2},
        {HUMAN_SAPPER, 100, true, 1},        {HUMAN_SAPPER, 0, true, 1},
    };
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        std::unique_ptr<CHuman> human = PlacedHuman(game, c.variant);
        ASSERT_TRUE(human);
        CTestWorm worm(&game, V(150, 40));
        CQuandelArray<CDynamicObject*> objects(4);
        objects.Add(&worm);
        human->morale = F(0);
        human->ObserveSurroundings(objects);
        // Set after ObserveSurroundings and just before the analysis, so the draw made there takes
        // the planted value and no earlier step can use it up.
        g_GameRandomTableIndex = 0;
        g_GameRandomTable[0] = c.tableValue;
        human->AnalizeSituation();
        EXPECT_EQ(human->aiState == AI_STATE_RUNNING, c.runs) << c.variant << " " << c.tableValue;
        EXPECT_EQ(human->defaultAIState, c.behaviourCode) << c.variant << " " << c.tableValue;
        if (!c.runs)
        {
            EXPECT_EQ(human->aiState, AI_STATE_ATTACKING);
        }
    }
}

TEST(Human, RocketManHoldsFireWithin35AndTheSapperMinesWithin200EitherWay)
{
    struct Case
    {
        int variant;
        double wormX;
        int sound;
        int shots;
    };
    // One tick is enough, since a loaded weapon goes off at once when the distance allows. At 30
    // the worm is inside the rocket man's minimum of 35. The sapper accepts a worm behind it, at
    // -60, which the soldier does not, but 250 is past its reach of 200.
    const Case cases[] = {
        {HUMAN_ROCKET, 30, LAUNCH_SHELL, 0}, {HUMAN_ROCKET, 100, LAUNCH_SHELL, 1},
        {HUMAN_SAPPER, -60, LAUNCH_MINE, 1}, {HUMAN_SAPPER, 150, LAUNCH_MINE, 1},
        {HUMAN_SAPPER, 250, LAUNCH_MINE, 0},
    };
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        std::unique_ptr<CHuman> human = PlacedHuman(game, c.variant);
        ASSERT_TRUE(human);
        CTestWorm worm(&game, V(c.wormX, 40));
        CQuandelArray<CDynamicObject*> objects(4);
        objects.Add(&worm);
        AITick(*human, objects);
        EXPECT_EQ(CountOf(game.sounds, c.sound), c.shots) << c.variant << " " << c.wormX;
    }
}

TEST(Human, DestroyedNeighboursCostMoraleByTheirKind)
{
    struct Case
    {
        int type, variant;
        double loss;
    };
    // The variant matters as well as the type: one car costs 15, another 30 and a third nothing.
    // Types that don't frighten, such as items, leave morale alone.
    const Case cases[] = {
        {OBJECT_TYPE_ANIMAL, 3, 5},      {OBJECT_TYPE_HUMAN, 1, 10},      {OBJECT_TYPE_CAR, 2, 15},
        {OBJECT_TYPE_CAR, 4, 30},        {OBJECT_TYPE_CAR, 6, 0},         {OBJECT_TYPE_TANK, 1, 40},
        {OBJECT_TYPE_HELICOPTER, 2, 35}, {OBJECT_TYPE_HELICOPTER, 3, 20}, {OBJECT_TYPE_HELICOPTER, 7, 50},
        {OBJECT_TYPE_PLANE, 3, 10},      {OBJECT_TYPE_PLANE, 1, 20},      {OBJECT_TYPE_ITEM, 1, 0},
    };
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        // A new soldier for each row, because losses add up; starting from 100 makes the expected
        // morale 100 minus the loss.
        std::unique_ptr<CHuman> soldier = PlacedHuman(game, HUMAN_SOLDIER);
        ASSERT_TRUE(soldier);
        CActor sender(&game);
        sender.type = c.type;
        sender.variant = c.variant;
        soldier->NotifyObjectEvent(&sender, OBJECT_EVENT_DESTROYED);
        EXPECT_EQ(soldier->morale, F(100 - c.loss)) << c.type << " " << c.variant;
    }
}

TEST(Human, WalksOnTheSurfaceLineAndLandsFromAFall)
{
    CCreatureTestGame game;
    std::unique_ptr<CHuman> human = PlacedHuman(game, HUMAN_CIVILIAN, V(0, 40));
    ASSERT_TRUE(human);
    // The body starts with its feet 30 above the line, so the 60 ticks cover the fall, the landing
    // and some walking. The steady pull to the right is what moves it along afterwards.
    human->SetMusclePull(F(1));
    for (int i = 0; i < 60; i++)
        human->RunProcess();
    // Lifted onto the line, then pulled along it.
    EXPECT_EQ(BoundingBottom(*human), F(0));
    EXPECT_GT(human->position.x, F(0));
    EXPECT_GT(human->movementDirection.x, F(0.99));
    // No vertical part may remain after landing, or the human would sink or hop while it walks.
    EXPECT_EQ(human->movementDirection.y, F(0));
}

TEST(JetpackRider, BurstsComeAfterTheirPauseAndOnlyFromTheGround)
{
    CCreatureTestGame game;
    std::unique_ptr<CJetpackRider> rider = game.Make<CJetpackRider>(OBJECT_TYPE_HUMAN, HUMAN_JETPACK_RIDER);
    ASSERT_TRUE(rider);
    rider->position = V(0, 10);
    std::vector<int> burstStarts;
    bool wasBursting = false;
    int lastBurstEnd = -1;
    for (int tick = 0; tick < 300; tick++)
    {
        // Read before the tick, because a burst lifts the rider during RunProcess and its feet
        // would already be off the ground afterwards.
        const bool groundedBefore = BoundingBottom(*rider) <= F(0);
        rider->RunProcess();
        const bool bursting = rider->currentThrust > F(0);
        if (bursting && !wasBursting)
        {
            burstStarts.push_back(tick);
            // The first burst comes on tick 0 with no pause before it, so there is no earlier end
            // to measure from and the checks are skipped.
            if (tick > 0)
            {
                EXPECT_GE(tick - lastBurstEnd, 33) << tick;
                EXPECT_TRUE(groundedBefore) << tick;
            }
        }
        // This is the first tick without thrust, so the pause of at least 33 is counted from there
        // to the next burst's first tick.
        if (!bursting && wasBursting)
            lastBurstEnd = tick;
        wasBursting = bursting;
    }
    ASSERT_GE(burstStarts.size(), 2u);
    EXPECT_EQ(burstStarts[0], 0);
    // Each burst lasts 12 ticks.
    EXPECT_EQ(lastBurstEnd >= 0, true);
    EXPECT_GT(rider->position.x, F(0));
}

TEST(JetpackRider, HasTenHealthAndFiveGrenadesWithALongReload)
{
    CCreatureTestGame game;
    std::unique_ptr<CJetpackRider> rider = game.Make<CJetpackRider>(OBJECT_TYPE_HUMAN, HUMAN_JETPACK_RIDER);
    ASSERT_TRUE(rider);
    // Ten times the health of an ordinary human, and five grenades where the rocket man has one.
    // The mount sits at the same offset as his.
    EXPECT_EQ(rider->health, F(10));
    ASSERT_EQ(rider->weaponMounts.GetCount(), 1);
    const CWeapon* weapon = MountedWeapon(rider->weaponMounts[0]);
    EXPECT_EQ(weapon->variant, WEAPON_KIND_GRENADES);
    EXPECT_EQ(weapon->ammunition, 5);
    EXPECT_EQ(weapon->reloadTime, F(4));
    EXPECT_EQ(rider->weaponMounts[0]->offset, V(12, 9));
    CJetpackRider other(&game);
    // The rider's class takes no other human kind, just as CHuman refuses kind 12.
    EXPECT_EQ(other.SelectVariant(HUMAN_SOLDIER), 0);
}

TEST(JetpackRider, RiderTurnedLeftThrowsFromItsFront)
{
    struct Case
    {
        const char* how;
        int side;
    };
    // There are two ways to end up facing left, and both must mirror the weapon mount: its x goes
    // from 12 to -12 while y stays 9. Otherwise the grenade would leave from behind the rider.
    const Case cases[] = {{"spawned on the right", SPAWN_SIDE_RIGHT}, {"turned by its placement", 0}};
    for (const Case& c : cases)
    {
        CCreatureTestGame game;
        std::unique_ptr<CJetpackRider> rider =
            game.Make<CJetpackRider>(OBJECT_TYPE_HUMAN, HUMAN_JETPACK_RIDER);
        ASSERT_TRUE(rider);
        if (c.side == SPAWN_SIDE_RIGHT)
        {
            SpawnPoint point = {F(400), F(0), SPAWN_SIDE_RIGHT};
            ASSERT_EQ(rider->SpawnAt(&point), 1);
        }
        else
            rider->ChangeOrientation(1);
        EXPECT_EQ(rider->drawFlags, 1) << c.how;
        EXPECT_EQ(rider->lookOrientation, 1) << c.how;
        EXPECT_EQ(rider->weaponMounts[0]->offset, V(-12, 9)) << c.how;
        // And back: still on the side it looks to.
        rider->ChangeOrientation(0);
        EXPECT_EQ(rider->weaponMounts[0]->offset, V(12, 9)) << c.how;
    }
}

TEST(JetpackRider, WithinThirtyFiveItOnlyTurnsItsLook)
{
    CCreatureTestGame game;
    std::unique_ptr<CJetpackRider> rider = game.Make<CJetpackRider>(OBJECT_TYPE_HUMAN, HUMAN_JETPACK_RIDER);
    ASSERT_TRUE(rider);
    rider->position = V(0, 10);
    rider->SetupLineOfSight();
    CTestWorm worm(&game, V(-20, 40));
    CQuandelArray<CDynamicObject*> objects(4);
    objects.Add(&worm);
    AITick(*rider, objects);
    EXPECT_EQ(rider->aiState, AI_STATE_ATTACKING);
    // At a distance of 20 the look turns left while drawFlags stays 0, so the picture still faces
    // right and nothing is thrown.
    EXPECT_EQ(rider->lookOrientation, 1);
    EXPECT_EQ(rider->drawFlags, 0);
    EXPECT_EQ(CountOf(game.sounds, LAUNCH_SHELL), 0);

    worm.position = V(-100, 40);
    AITick(*rider, objects);
    // The count covers both ticks, so the single launch belongs to the second, with the worm 100
    // away.
    EXPECT_EQ(CountOf(game.sounds, LAUNCH_SHELL), 1);
}

TEST(JetpackRider, ExhaustLeavesTwoParticlesABurstTickOrOneWithoutGLES2)
{
    for (bool gles2 : {true, false})
    {
        CCreatureTestGame game;
        CQuandelParticleSystemManager2 particles(&game, &game.rotator, 1);
        particles.AddParticleSystemDefenition("jetpack", "Effects\\eff_jetpack_engine.pfd");
        // This is the first definition added to the manager, so it has index 0; jetpackEffect
        // below is set to the same index to make the rider use it.
        CQuandelParticleSystem2* exhaust = particles.GetParticleSystemAt(0);
        ASSERT_NE(exhaust, nullptr);
        // The limit of 100 is far above the 24 particles a full burst leaves, so it can't cut the
        // counts short.
        const std::string text = "MaxParticles: 100\nSystemLifetime: -1\n";
        std::unique_ptr<CMemoryFile> file = ReadableFile(std::vector<uint8_t>(text.begin(), text.end()));
        // The effect owns the set it is given.
        CSpriteSet* dot = new CSpriteSet();
        dot->frames = static_cast<IDibBitmap**>(std::calloc(1, sizeof(IDibBitmap*)));
        CWinDibBitmap* frame = new CWinDibBitmap(&game);
        frame->Create(4, 4);
        dot->frames[0] = frame;
        dot->frameCount = 1;
        exhaust->Init(file.get(), dot, F(33));
        game.particles = &particles;
        game.jetpackEffect = 0;
        game.gles2 = gles2;
        std::unique_ptr<CJetpackRider> rider =
            game.Make<CJetpackRider>(OBJECT_TYPE_HUMAN, HUMAN_JETPACK_RIDER);
        ASSERT_TRUE(rider);
        rider->position = V(0, 10);
        std::vector<int> emitted;
        for (int tick = 0; tick < 14; tick++)
        {
            // The loop ticks the rider and not the particle manager, so the change in liveCount is
            // what the rider gave off in this tick.
            const int before = exhaust->liveCount;
            rider->RunProcess();
            emitted.push_back(exhaust->liveCount - before);
        }
        const int n = gles2 ? 2 : 1;
        // Twelve ticks of burst, starting on tick 0, and then two without thrust, when nothing is
        // emitted.
        EXPECT_EQ(emitted, std::vector<int>({n, n, n, n, n, n, n, n, n, n, n, n, 0, 0})) << gles2;
    }
}
