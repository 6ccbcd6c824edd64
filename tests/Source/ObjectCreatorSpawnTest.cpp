/*
 * Runs the level's object creator tick by tick and checks when timed spawn rules fire, where the
 * objects land and what holds them back. The fixture swaps in plain actors through a global
 * constructor hook, builds a small level and fills the shared random table with its own indices,
 * so waits can be worked out by hand. Tests add rules, sometimes place live objects, call
 * RunProcess and then read the rule timers and the level's counts. Timers count ticks, 33 to the
 * second, and a rule whose timer is 0 is due.
 */
#include "Actor.h"
#include "LevelTestGame.h"
#include "ObjectCreator.h"
#include "RandomTables.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using level_test::CFakeWorm;
using level_test::CLevelTestGame;
using level_test::F;
using level_test::V;

namespace
{

// The type each class of the kinds spawned here stands for, and its class
// flags beyond an actor's.
struct TKindOfClass
{
    EObjectKindClass kindClass;
    int type;
    uint32_t flags;
};
// Airplane and UFO boss share a type and extra flags, so only the variant tells them apart in the
// level's counts. To have a plain actor made for another class, add its row here.
const TKindOfClass KINDS[] = {
    {KIND_CLASS_HUMAN, OBJECT_TYPE_HUMAN, 0},
    {KIND_CLASS_ITEM, OBJECT_TYPE_ITEM, 0},
    {KIND_CLASS_CAR, OBJECT_TYPE_CAR, 0x40},
    {KIND_CLASS_UNDERGROUND_ANIMAL, OBJECT_TYPE_UNDERGROUND_ANIMAL, 0x200},
    {KIND_CLASS_AIRPLANE, OBJECT_TYPE_PLANE, 0x40},
    {KIND_CLASS_UFO_BOSS, OBJECT_TYPE_PLANE, 0x40},
};

// Global because the hook that raises it is a lambda without captures, which cannot reach the
// fixture. The fixture's constructor sets it back to 0, so a count never carries over from an
// earlier test.
int g_nFallingItems = 0;

class CSpawnedActor : public CActor
{
public:
    CSpawnedActor(CGameBase* game, int kindType, uint32_t extraFlags) : CActor(game)
    {
        type = kindType;
        flags |= extraFlags;
    }
    // Takes any variant as it comes and reports success, so creation never fails over an unknown
    // variant or missing art. The tests count objects by type and variant, which makes this stored
    // value matter.
    int SelectVariant(int kind) override
    {
        variant = kind;
        return 1;
    }
};

// Returns null for a class without a row in KINDS. The mine in the mine test therefore does not
// come from here, as no row has the projectile type.
CBaseObject* MakeKind(EObjectKindClass kindClass, CGameBase* game)
{
    for (const TKindOfClass& kind : KINDS)
        if (kind.kindClass == kindClass)
            return new CSpawnedActor(game, kind.type, kind.flags);
    return nullptr;
}

class Spawning : public ::testing::Test
{
protected:
    Spawning()
    {
        KindConstructor() = MakeKind;
        SpawnKindHooks().setFallingFromTheSky = [](CBaseObject*) { g_nFallingItems++; };
        g_nFallingItems = 0;
        // The mine-laying weapon's flash and the mine's own frames.
        game.AddLoadedSet("HelicopterPoliceLights", 2);
        game.AddLoadedSet("mine", 1);
        game.AddLoadedSet("mine_signal", 1);
        game.level = &level;
        level.activeLeft = -400;
        level.activeRight = 400;
        level.layoutRect = {F(-500), F(300), F(1000), F(-800)};
        level.maxObjects = 10;
        // The null argument leaves the level without underground spawn points; tests that need one
        // add it themselves.
        level.InitSpawnPoints(nullptr);
        // Table entry i is i, so every draw is predictable.
        for (int i = 0; i < 1024; i++)
            g_GameRandomTable[i] = i;
        // Starts each test at draw 0. The exact waits worked out in the first test hold only from
        // this position.
        g_GameRandomTableIndex = 0;
        creator().SetObjectGenerationRules(&rules);
    }
    ~Spawning() override
    {
        // The creator holds a pointer to the fixture's own rule list, and that list is destroyed
        // before the level that contains the creator. The pointer is dropped here, while both
        // still exist.
        creator().SetObjectGenerationRules(nullptr);
        // The hooks are global and outlive the fixture, so they are put back to null for whatever
        // runs next.
        KindConstructor() = nullptr;
        SpawnKindHooks() = TSpawnKindHooks{nullptr};
    }

    CObjectCreator& creator() { return level.objectCreator; }
    // The default timer of 1 makes a rule due on the first RunProcess, so most tests need just one
    // tick. The returned pointer lets a test read the timer later, while the rule is still in the
    // list.
    SpawnObjectData* AddRule(int type, int variant, int max, int minS, int rangeS, int timer = 1)
    {
        SpawnObjectData* rule = new SpawnObjectData{type, variant, max, minS, rangeS, timer};
        rules.Add(rule);
        return rule;
    }
    // Puts objects straight into the level without going through a rule, so no wait or cap
    // applies. A failed assertion leaves only this helper; the calling test carries on.
    void AddLive(int type, int variant, int count)
    {
        for (int i = 0; i < count; i++)
        {
            CBaseObject* object = level.objectCreator.CreateObject(type, variant);
            ASSERT_NE(object, nullptr);
            level.AddObject(object);
        }
    }

    CLevelTestGame game;
    CLevelManager level{&game};
    TSpawnRules rules;
};

} // namespace

TEST_F(Spawning, RulesSpawnOnTheTicksTheirSeededWaitsGive)
{
    SpawnObjectData* rule = AddRule(OBJECT_TYPE_HUMAN, 1, 5, 1, 4);
    creator().InitObjectGenerationTimers();
    // Draw 0: (1 + 0 mod 4) seconds.
    ASSERT_EQ(rule->timer, 33);
    // Ticks count from 1, so the first wait of 33 ends on tick 33. The later waits of 132, 99, 66
    // and 33 ticks add up to 165, 264, 330 and 363.
    std::vector<int> spawnTicks;
    for (int tick = 1; tick <= 400; tick++)
    {
        const int before = level.GetNumObjectsOfType(OBJECT_TYPE_HUMAN, 1);
        creator().RunProcess();
        if (level.GetNumObjectsOfType(OBJECT_TYPE_HUMAN, 1) > before)
            spawnTicks.push_back(tick);
    }
    // Each spawn draws the pick (position 0 of one rule), the spawn point and
    // the next wait: draws 1, 2, 3 give (1 + 3 mod 4) = 4 s, draws 4, 5, 6
    // give 3 s, 7, 8, 9 give 2 s and 10, 11, 12 give 1 s; the fifth fills
    // the rule's max.
    EXPECT_EQ(spawnTicks, (std::vector<int>{33, 165, 264, 330, 363}));
    EXPECT_EQ(level.actors.GetCount(), 5);
}

// A "spawn" line with fewer than four values leaves the random range 0: it
// divided by zero; the wait is now min_s exactly.
TEST_F(Spawning, ARangeBelowOneGivesAFixedWait)
{
    const int ranges[] = {0, -4, 1};
    for (int range : ranges)
    {
        SpawnObjectData* rule = AddRule(OBJECT_TYPE_HUMAN, 1, 5, 2, range);
        // Draw 5 is deliberately not 0: were it added to the wait in any form, the timer would
        // differ from 2 * 33 = 66. With range 1 the remainder of any draw is 0, so that case gives
        // the same wait.
        g_GameRandomTableIndex = 5;
        creator().InitObjectGenerationTimers();
        EXPECT_EQ(rule->timer, 66) << range;
        rules.RemoveAll();
    }
}

TEST_F(Spawning, CapsHoldBackTheirKinds)
{
    struct Case
    {
        const char* what;
        int type, variant;
        int maxCrates, maxRocks, maxUnderground;
        int eaten;
        bool bossDestroyed;
        std::vector<std::array<int, 3>> live; // type, variant, count
        bool spawns;
    };
    // Crates share a cap with crate trucks, and rocks with rock trucks. One crate and one truck
    // make 2, which is below a cap of 3 but fills a cap of 2. Underground animals count whatever
    // their variant, together with those already eaten: 2 eaten plus 1 live fills a cap of 3. A
    // cap of 0 means none may spawn, not that there is no limit.
    const Case cases[] = {
        {"crate below its cap", 11, 2, 3, 0, 0, 0, false, {{11, 2, 1}, {18, 10, 1}}, true},
        {"crates and crate trucks at the cap", 11, 2, 2, 0, 0, 0, false, {{11, 2, 1}, {18, 10, 1}}, false},
        {"crate truck at the crate cap", 18, 10, 2, 0, 0, 0, false, {{11, 2, 2}}, false},
        {"no crate cap set", 11, 2, 0, 0, 0, 0, false, {}, false},
        {"rock truck below", 18, 11, 0, 2, 0, 0, false, {{11, 1, 1}}, true},
        {"rocks at the cap", 18, 11, 0, 2, 0, 0, false, {{11, 1, 1}, {18, 11, 1}}, false},
        {"no rock cap set", 18, 11, 0, 0, 0, 0, false, {}, false},
        {"eaten plus live at the cap", 15, 2, 0, 0, 3, 2, false, {{15, 1, 1}}, false},
        {"eaten plus live below", 15, 2, 0, 0, 3, 1, false, {{15, 3, 1}}, true},
        {"no underground cap set", 15, 1, 0, 0, 0, 0, false, {}, false},
        {"boss alive", 21, 4, 0, 0, 0, 0, false, {}, true},
        {"boss destroyed", 21, 4, 0, 0, 0, 0, true, {}, false},
        {"own max reached", 16, 1, 0, 0, 0, 0, false, {{16, 1, 5}}, false},
    };
    for (const Case& c : cases)
    {
        level.ClearLevel();
        // Everything the creator relies on is set again after ClearLevel, so no case depends on
        // what the clearing leaves behind.
        level.activeLeft = -400;
        level.activeRight = 400;
        level.maxObjects = 50;
        level.InitSpawnPoints(nullptr);
        // Gives the underground cases a place to spawn, so a missing spawn can only come from the
        // cap.
        level.objectCreator.AddUndergroundSpawnPoint(SpawnPoint{F(0), F(-100), 0});
        creator().SetObjectGenerationRules(&rules);
        level.maxCrates = c.maxCrates;
        level.maxRocks = c.maxRocks;
        level.maxUndergroundAnimals = c.maxUnderground;
        game.levelWindow.eatenUndergroundAnimals = c.eaten;
        game.levelWindow.bossDestroyed = c.bossDestroyed;
        for (const auto& live : c.live)
            AddLive(live[0], live[1], live[2]);
        rules.RemoveAll();
        SpawnObjectData* rule = AddRule(c.type, c.variant, 5, 1, 1);
        const int before = level.GetNumObjectsOfType(c.type, c.variant);
        creator().RunProcess();
        EXPECT_EQ(level.GetNumObjectsOfType(c.type, c.variant) > before, c.spawns) << c.what;
        // A rule held back stays due.
        EXPECT_EQ(rule->timer == 0, !c.spawns) << c.what;
    }
}

TEST_F(Spawning, MinesFireFirstAndWithoutFreeSlotsActorsWait)
{
    // The single slot is taken by a human of variant 2, which does not count towards the waiting
    // rule for variant 1. Only the level's total can hold that rule back.
    level.maxObjects = 1;
    AddLive(OBJECT_TYPE_HUMAN, 2, 1);
    AddRule(OBJECT_TYPE_PROJECTILE, 6, 5, 1, 1);
    SpawnObjectData* human = AddRule(OBJECT_TYPE_HUMAN, 1, 5, 1, 1);
    creator().RunProcess();
    // The mine falls from the top of the level onto a point of the active
    // area, and counts against no cap.
    ASSERT_EQ(level.GetNumObjectsOfType(OBJECT_TYPE_PROJECTILE, 6), 1);
    const CBaseObject* mine = level.allObjects[level.allObjects.GetCount() - 1];
    EXPECT_EQ(mine->position.y, F(300));
    EXPECT_GE(mine->position.x, F(-400));
    EXPECT_LT(mine->position.x, F(400));
    EXPECT_EQ(human->timer, 0);
    EXPECT_EQ(level.GetNumObjectsOfType(OBJECT_TYPE_HUMAN, 1), 0);

    // An actor leaves: the waiting rule spawns on the next tick.
    level.RemoveObject(level.actors[0], true);
    creator().RunProcess();
    EXPECT_EQ(level.GetNumObjectsOfType(OBJECT_TYPE_HUMAN, 1), 1);
}

TEST_F(Spawning, OneFreeSlotSpawnsOneOfThreeDueRulesAndTheOthersFollow)
{
    // A wait of 9 seconds is 297 ticks, so the rule that spawns first cannot be due again in the
    // second call. The two objects added there must come from the waiting rules, both in the same
    // tick.
    level.maxObjects = 1;
    AddRule(OBJECT_TYPE_HUMAN, 1, 5, 9, 1);
    AddRule(OBJECT_TYPE_HUMAN, 2, 5, 9, 1);
    AddRule(OBJECT_TYPE_HUMAN, 3, 5, 9, 1);
    creator().RunProcess();
    EXPECT_EQ(level.actors.GetCount(), 1);
    int waiting = 0;
    for (int i = 0; i < rules.GetCount(); i++)
        waiting += rules[i]->timer == 0 ? 1 : 0;
    EXPECT_EQ(waiting, 2);
    level.maxObjects = 3;
    creator().RunProcess();
    EXPECT_EQ(level.actors.GetCount(), 3);
}

TEST_F(Spawning, ItemsFallFromTheTopAndUndergroundKindsNeedUndergroundPoints)
{
    AddRule(OBJECT_TYPE_ITEM, 2, 5, 1, 1);
    level.maxCrates = 5;
    creator().RunProcess();
    ASSERT_EQ(level.actors.GetCount(), 1);
    EXPECT_EQ(level.actors[0]->position.y, F(300));
    EXPECT_EQ(g_nFallingItems, 1);

    rules.RemoveAll();
    SpawnObjectData* mole = AddRule(OBJECT_TYPE_UNDERGROUND_ANIMAL, 2, 5, 1, 1);
    level.maxUndergroundAnimals = 5;
    creator().RunProcess();
    // Still only the crate from the first half: the underground rule was due but found no point to
    // use.
    EXPECT_EQ(level.actors.GetCount(), 1);
    // The spawn is lost, the rule waits a full interval again.
    EXPECT_EQ(mole->timer, 33);
}

TEST_F(Spawning, CargoPlanesComeOnlyWithTheNitroOutsideBossCheckpoints)
{
    CFakeWorm& worm = *static_cast<CFakeWorm*>(level.GetWorm());
    struct Case
    {
        bool nitro;
        int checkpoint;
        int planes; // in 600 ticks
    };
    const Case cases[] = {
        {false, 1, 0}, {true, CHECKPOINT_KIND_KILL_BOSS, 0}, {true, CHECKPOINT_KIND_NONE, 0}, {true, 1, 3}};
    for (const Case& c : cases)
    {
        // The rule list is empty here, so the planes come from the creator's own countdown and not
        // from a rule.
        worm.nitroRunning = c.nitro;
        game.levelWindow.checkpointKind = c.checkpoint;
        creator().cargoPlaneCountdown = 0;
        std::vector<int> arrivals;
        for (int tick = 0; tick < 600; tick++)
        {
            const int before = level.GetNumObjectsOfType(OBJECT_TYPE_PLANE, 1);
            creator().RunProcess();
            if (level.GetNumObjectsOfType(OBJECT_TYPE_PLANE, 1) > before)
                arrivals.push_back(tick);
        }
        // At most two alive when the next one comes: the third is the last.
        EXPECT_EQ(int(arrivals.size()), c.planes) << c.nitro << " " << c.checkpoint;
        for (size_t i = 1; i < arrivals.size(); i++)
        {
            // The gap is at least 3 seconds, 99 ticks, and stays under 6 seconds, 198 ticks. A
            // range is checked because the draw position runs on from case to case.
            EXPECT_GE(arrivals[i] - arrivals[i - 1], 99);
            EXPECT_LE(arrivals[i] - arrivals[i - 1], 197);
        }
        // Empties the level, so planes of one case cannot use up the limit of the next.
        while (level.actors.GetCount() > 0)
            level.RemoveObject(level.actors[0], true);
    }
}

TEST_F(Spawning, RectangleSpawnsStayInsideAndRefuseEmptyRectangles)
{
    SpawnObjectData lizard = {OBJECT_TYPE_UNDERGROUND_ANIMAL, 1, 5, 1, 1, 0};
    TRect2D_16 area = {F(-868), F(-782), F(1708), F(774)};
    // All twenty calls succeed although the rule's max is 5 and the level's is 10: neither limit
    // applies to this direct call.
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(creator().SpawnNewObjectInRect(&lizard, area), 1);
    for (int i = 0; i < level.actors.GetCount(); i++)
    {
        const TVector2D_16 at = level.actors[i]->position;
        EXPECT_GE(at.x.ToDouble(), -868 - 100);
        // The right edge is -868 + 1708 = 840. Positions may lie up to 100 outside either side;
        // the height is not checked.
        EXPECT_LE(at.x.ToDouble(), 840 + 100);
    }
    // A height of 0.5 is already too little, and negative sizes are refused as well; the call then
    // returns 0.
    TRect2D_16 flat = {F(0), F(0), F(100), F(0.5)};
    TRect2D_16 narrow = {F(0), F(0), F(-10), F(-100)};
    EXPECT_EQ(creator().SpawnNewObjectInRect(&lizard, flat), 0);
    EXPECT_EQ(creator().SpawnNewObjectInRect(&lizard, narrow), 0);
}
