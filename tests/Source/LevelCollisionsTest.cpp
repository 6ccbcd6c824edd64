/*
 * Checks how a level resolves the contacts of moving objects, from a single edge test up to a
 * whole tick of the worm. A test builds scenery from boxes and rings, places circles with a start
 * and an end for the tick, calls one step of the level and compares positions, speeds, health and
 * flags in 16.16 fixed point. World y grows upwards, with the surface line at y = 0 and the main
 * body of earth below it. The level takes over what is added to it, so tests that rebuild the
 * scene for each case call ClearLevel first and fetch the worm again. The random table and its
 * index are global, and the fixture resets both.
 */
#include "Actor.h"
#include "Animal.h"
#include "BackgroundObject.h"
#include "BonusToken.h"
#include "DashRock.h"
#include "FireBall.h"
#include "FireHydrant.h"
#include "LevelManager.h"
#include "Projectile.h"
#include "RandomTables.h"
#include "WaterStream.h"
#include "WorldTestGame.h"
#include "Worm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace world_test;

namespace
{

// The smallest step of a 16.16 number, used as the unit for tolerances and for sub-steps given as
// raw values.
const double RAW = 1.0 / 65536.0;

double D(FIXED_FLOAT_16 v)
{
    return v.ToDouble();
}

// The level world's game: the world test game whose world is a real level
// with the game's own worm.
class CCollisionTestGame : public CWorldTestGame
{
public:
    IWorldServices* GetWorldServices() override { return level; }
    // Set by the fixture once the level exists, since the level needs the game for its own
    // construction. Until then GetWorldServices returns null.
    CLevelManager* level = nullptr;
};

// An actor that keeps the hits it takes.
class CHitRecordingActor : public CActor
{
public:
    explicit CHitRecordingActor(CGameBase* game) : CActor(game) {}
    void TakeHit(const TVector2D_16& direction, FIXED_FLOAT_16 strength) override
    {
        hitDirections.push_back(direction);
        hitStrengths.push_back(strength);
        // The hit is recorded first and then passed on, so the actor still reacts as a plain
        // CActor does.
        CActor::TakeHit(direction, strength);
    }
    std::vector<TVector2D_16> hitDirections;
    std::vector<FIXED_FLOAT_16> hitStrengths;
};

class LevelCollisionsTest : public ::testing::Test
{
protected:
    // The level is built with a pointer to the game, which is why the game is declared before it.
    // Only afterwards can the game be told about the level.
    LevelCollisionsTest() : level(new CLevelManager(&game))
    {
        game.level = level.get();
        g_GameRandomTableIndex = 0;
        // A fixed table in place of real random numbers, so draws repeat from run to run. The
        // values stay within 0 to 32767.
        for (int i = 0; i < 1024; i++)
            g_GameRandomTable[i] = (i * 7919) % 32768;
        // Left, top, width and height. The height is negative because y grows upwards, so the
        // layout spans y from 500 down to -500.
        level->layoutRect = {F(-1000), F(500), F(2000), F(-1000)};
        level->activeLeft = -1000;
        level->activeRight = 1000;
    }
    ~LevelCollisionsTest() override
    {
        // The pointer is cleared before the level goes, so that nothing asking the game for its
        // world during the teardown reaches a half-destroyed level.
        game.level = nullptr;
        level.reset();
    }

    // A polygon of the scenery, owned by the level.
    CBackgroundObject* AddPolygon(int variant, const char* identifier, std::vector<TVector2D_16> points)
    {
        CBackgroundObject* polygon = new CBackgroundObject(&game);
        polygon->SelectVariant(variant);
        polygon->identifier = identifier;
        polygon->SetShape(points.data(), int(points.size()));
        level->AddObject(polygon);
        return polygon;
    }
    // The corners go round from the top left over the top right. Callers pass the top before the
    // bottom, so the top is the larger y.
    CBackgroundObject* AddBox(int variant, const char* identifier, double left, double top, double right,
                              double bottom)
    {
        return AddPolygon(variant, identifier,
                          {V(left, top), V(right, top), V(right, bottom), V(left, bottom)});
    }
    // A circle of `radius` that moved from `from` to `to` this tick.
    static void Place(CDynamicObject* object, double radius, TVector2D_16 from, TVector2D_16 to)
    {
        object->SetShape(F(radius));
        object->previousPosition = from;
        object->position = to;
        // Position and sampling positions are set together, because the collision code works along
        // the sampled move and not from the position alone. Leaving out this call would test the
        // path of an earlier placement.
        object->SetSamplingPositions(from, to);
    }
    // A dynamic object the level owns.
    CDynamicObject* AddMover(double radius, TVector2D_16 from, TVector2D_16 to, int type = 0)
    {
        CDynamicObject* object = new CDynamicObject(&game);
        object->type = type;
        Place(object, radius, from, to);
        level->AddObject(object);
        return object;
    }
    CActor* AddActor(CActor* actor, double radius, TVector2D_16 at, TVector2D_16 velocity, double mass,
                     double factor, double health = 100)
    {
        // Start and end are the same point, so the actor does not move within the tick and the
        // outcome depends on its velocity alone.
        Place(actor, radius, at, at);
        actor->collisionMass = F(mass);
        actor->collisionRestitution = F(factor);
        // Health and maximum are set to the same value, so damage can be read as the difference
        // from the starting health.
        actor->health = actor->maxHealth = F(health);
        SetVelocity(actor, velocity);
        level->AddObject(actor);
        return actor;
    }
    static void SetVelocity(CDynamicObject* object, TVector2D_16 velocity)
    {
        // The length has to be taken before Normalize, which changes the vector in place. V(50, 0)
        // becomes speed 50 and direction (1, 0).
        object->speed = velocity.Length();
        velocity.Normalize();
        object->movementDirection = velocity;
    }
    CWorm* Worm() { return level->GetGameWorm(); }
    // The worm of half size 15 moving from `from` to `to` through `medium`.
    CWorm* PlaceWorm(CBackgroundObject* medium, TVector2D_16 from, TVector2D_16 to, TVector2D_16 heading)
    {
        CWorm* worm = Worm();
        Place(worm, 15, from, to);
        // The medium and the heading are given by hand because both steer the result: the same
        // move can end in a different medium depending on where the worm was and where it is
        // heading.
        worm->ChangeMoveThroughObject(medium);
        worm->movementDirection = heading;
        return worm;
    }
    // Every whole unit of the layout has this depth of earth.
    void SetEarthDepth(double depth)
    {
        // One entry for each whole unit of the width and two to spare, 2002 for the usual layout.
        // The size depends on layoutRect, so a test that changes the layout has to do so before
        // calling this.
        const int size = (level->layoutRect.width.Raw() >> 16) + 2;
        // The table is a malloc block held by the level, so the old one is given back with free
        // before it is replaced. The entries are raw 16.16 values.
        std::free(level->earthDepthTable);
        level->earthDepthTable = static_cast<int*>(std::malloc(sizeof(int) * size_t(size)));
        for (int i = 0; i < size; i++)
            level->earthDepthTable[i] = F(depth).Raw();
        level->earthDepthTableSize = size;
    }

    CCollisionTestGame game;
    std::unique_ptr<CLevelManager> level;
};

// ---------------------------------------------------------------------------
// Earth collisions

// A 24-gon of `radius` about the centre whose edge midpoints lie on the
// axes and diagonals.
std::vector<TVector2D_16> Ring(double cx, double cy, double radius)
{
    std::vector<TVector2D_16> points;
    for (int i = 0; i < 24; i++)
    {
        // Corners at 7.5, 22.5, 37.5 degrees and so on put the middle of an edge at 0, 15, 30 and
        // 45 degrees. The midpoints of a ring of radius 25 lie 25 x cos 7.5 = 24.79 from the
        // centre, so a circle of radius 10 at the centre clears them.
        const double angle = (7.5 + 15.0 * i) * M_PI / 180.0;
        points.push_back(V(cx + radius * std::cos(angle), cy + radius * std::sin(angle)));
    }
    return points;
}

TEST_F(LevelCollisionsTest, CollisionWithEarthCases)
{
    struct Case
    {
        const char* name;
        const char* rockName; // the rock box's identifier, or none
        bool hill;
        bool ring;
        int type;
        double radius;
        TVector2D_16 from, to;
        double t;
        int result;
        TVector2D_16 expected;
    };
    // Depth is the radius minus the distance to the edge, and the push adds 0.01 to it. For the
    // hill, a circle of radius 10 at y = 35 over a top at 30 is 5 deep and ends at 40.01. The edge
    // shared by earth and sky at y = 0 stops nothing. Of the three rock names, only the exact
    // ID_ROCK2 acts as an obstacle.
    const Case cases[] = {
        // Left where it was before the call, not at its sample position.
        {"no contact", nullptr, false, false, 0, 10, V(0, -100), V(0, -90), 0.5, 0, V(0, -90)},
        // 5.0 deep into the left edge of the earth: pushed out by 5.01.
        {"overlap", nullptr, false, false, 0, 10, V(-95, -100), V(-95, -100), 1.0, 1, V(-89.99, -100)},
        {"surface crossing", nullptr, false, false, 0, 10, V(0, -5), V(0, 5), 1.0, 0, V(0, 5)},
        {"hill edge", nullptr, true, false, 0, 10, V(300, 50), V(300, 35), 1.0, 1, V(300, 40.01)},
        {"ID_ROCK2 stops", "ID_ROCK2", false, false, 0, 10, V(0, -45), V(0, -45), 1.0, 1, V(0, -39.99)},
        {"ID_ROCK does not", "ID_ROCK", false, false, 0, 10, V(0, -45), V(0, -45), 1.0, 0, V(0, -45)},
        {"ID_ROCK22 does not", "ID_ROCK22", false, false, 0, 10, V(0, -45), V(0, -45), 1.0, 0, V(0, -45)},
        // Twenty-four edges near by, all missed: the budget of 5 freezes it
        // at the start of its move, and it counts as touched.
        {"budget of an object", nullptr, false, true, 0, 10, V(-15, -100), V(0, -100), 1.0, 1, V(-15, -100)},
        // The worm's budget of 50 covers them.
        {"budget of the worm", nullptr, false, true, OBJECT_TYPE_WORM, 10, V(-15, -100), V(0, -100), 1.0, 0,
         V(0, -100)},
        // Pushed to -89.99, within 0.05 of its start: snapped to the start.
        {"snap to start", nullptr, false, false, 0, 10, V(-90.03, -100), V(-90.5, -100), 1.0, 1,
         V(-90.03, -100)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Also drops the mover and the scenery of the case before. The layout is set again
        // afterwards, so each case starts from the same bounds.
        level->ClearLevel();
        level->layoutRect = {F(-1000), F(500), F(2000), F(-1000)};
        AddBox(BACKGROUND_EARTH, "ID_EARTH", -100, 0, 100, -200);
        AddBox(BACKGROUND_SKY, "ID_SKY", -100, 300, 100, 0);
        if (c.hill)
            AddBox(BACKGROUND_EARTH, "ID_EARTH", 150, 30, 450, 0);
        if (c.rockName)
            AddBox(BACKGROUND_ROCK, c.rockName, -50, -50, 50, -150);
        if (c.ring)
            AddPolygon(BACKGROUND_EARTH, "ID_EARTH", Ring(0, -100, 25));
        CDynamicObject* object = AddMover(c.radius, c.from, c.to, c.type);
        const int result = level->CollisionWithEarth(object, F(c.t), nullptr);
        EXPECT_EQ(result, c.result);
        // The tolerance of two raw steps leaves room for rounding in the push. The exact snap to
        // the start has a test of its own.
        EXPECT_NEAR(D(object->position.x), D(c.expected.x), 2 * RAW);
        EXPECT_NEAR(D(object->position.y), D(c.expected.y), 2 * RAW);
        if (c.result == 0)
        {
            EXPECT_EQ(object->sampleStart, c.from) << "a miss keeps the sampling positions";
        }
    }
}

TEST_F(LevelCollisionsTest, CollisionWithEarthSnapsExactlyToTheStart)
{
    AddBox(BACKGROUND_EARTH, "ID_EARTH", -100, 0, 100, -200);
    CDynamicObject* object = AddMover(10, V(-90.03, -100), V(-90.5, -100));
    // The circle is 9.5 from the edge, so the push of 0.51 takes it from -90.5 to -89.99. That is
    // 0.04 from its start at -90.03, and the start wins.
    ASSERT_EQ(level->CollisionWithEarth(object, F(1), nullptr), 1);
    EXPECT_EQ(object->position, V(-90.03, -100));
    // The sampling positions must collapse to the start as well, or a later step would go on from
    // the move that was just undone.
    EXPECT_EQ(object->sampleStart, V(-90.03, -100));
    EXPECT_EQ(object->sampleEnd, V(-90.03, -100));
}

TEST_F(LevelCollisionsTest, TheStackReceivesTheOwnerOfTheLastEdgeTested)
{
    // The ring's edges are nearer the start of the move than the little
    // box's, so the box is tested last, although nothing touched it.
    AddPolygon(BACKGROUND_EARTH, "ID_EARTH", Ring(0, -100, 25));
    CBackgroundObject* box = AddBox(BACKGROUND_EARTH, "ID_EARTH", 22, -76, 26, -78);
    CDynamicObject* object = AddMover(10, V(-15, -100), V(0, -100));
    // The result has to be checked before the stack is read: a touch adds one entry, a miss adds
    // none, and an entry from an earlier call stays on top.
    CQuandelStack<CBackgroundObject*> stack(5);
    ASSERT_EQ(level->CollisionWithEarth(object, F(1), &stack), 1);
    ASSERT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack.Top(), box);

    // A miss pushes nothing.
    CDynamicObject* far = AddMover(10, V(0, -150), V(0, -150));
    EXPECT_EQ(level->CollisionWithEarth(far, F(1), &stack), 0);
    EXPECT_EQ(stack.GetCount(), 1);
}

TEST_F(LevelCollisionsTest, SortEdgesByDistanceSortsBothListsAndDrawsOncePerPartition)
{
    CQuandelArray<ObjEdge> edges(10);
    CQuandelArray<FIXED_FLOAT_16> keys(10);
    // The value 10 appears twice, so equal keys are covered too. Each edge number is the index of
    // its starting key, which lets the check below find the key that belongs to it after sorting.
    const int values[] = {50, 10, 40, 10, 30, 20, 60, 0};
    for (int i = 0; i < 8; i++)
    {
        edges.Add(ObjEdge{i, i, false});
        keys.Add(F(values[i]));
    }
    level->SortEdgesByDistance(edges, keys, 0, 7);
    for (int i = 0; i < 8; i++)
    {
        EXPECT_EQ(keys[i], F(values[edges[i].edge])) << "entries move together";
        if (i > 0)
        {
            EXPECT_LE(keys[i - 1], keys[i]);
        }
    }
    // Sorting draws from the shared random table, so the number of sorts affects later random
    // results in the game. Removing or adding a sort changes them.
    EXPECT_GE(g_GameRandomTableIndex, 1);

    // A single entry still draws; lists of different lengths stay as they are.
    const int before = g_GameRandomTableIndex;
    // Now there are nine keys for eight edges. The call has to return before it draws or moves
    // anything, since an index valid for one list would be out of range in the other.
    keys.Add(F(1));
    level->SortEdgesByDistance(edges, keys, 0, 8);
    EXPECT_EQ(g_GameRandomTableIndex, before);
    EXPECT_EQ(keys[8], F(1));
}

TEST_F(LevelCollisionsTest, ObjectIntersectsSectionDistances)
{
    // The section from (0, 0) to (100, 0); a circle of radius 10.5 meets it
    // within 10 whole units (each distance rounded down).
    struct Case
    {
        TVector2D_16 at;
        int meets;
        TVector2D_16 direction;
        double depth;
    };
    const double r = std::sqrt(0.5);
    // Beside the section the whole units of one distance decide: 10.9 counts as 10 and meets, 11.0
    // does not. Past an end the squares of both are added: (-7, 7) gives 98, within 10 x 10 = 100,
    // and (-8, 7) gives 113, outside. The depth comes from the true distance, so it can be
    // negative on a hit: 10.5 - 10.9 = -0.4.
    const Case cases[] = {
        {V(50, 10.9), 1, V(0, 1), 10.5 - 10.9},
        {V(50, 11.0), 0, V(0, 0), 0},
        // Rounding down takes -10.9 to -11.
        {V(50, -10.9), 0, V(0, 0), 0},
        {V(50, -9.5), 1, V(0, -1), 1.0},
        {V(-7, 7), 1, V(-r, r), 10.5 - std::sqrt(98.0)},
        {V(-8, 7), 0, V(0, 0), 0},
        {V(107, 7), 1, V(r, r), 10.5 - std::sqrt(98.0)},
        {V(108, 7), 0, V(0, 0), 0},
    };
    CDynamicObject* object = AddMover(10.5, V(0, 0), V(0, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << D(c.at.x) << ", " << D(c.at.y));
        object->position = c.at;
        // Values that no result can have, so an output written on a miss would show.
        TVector2D_16 direction = V(9, 9);
        FIXED_FLOAT_16 depth = F(99);
        level->lastSectionHit = TVector2D_16();
        // The section is given as its middle and half its extent: (50, 0) and (50, 0) describe the
        // line from (0, 0) to (100, 0).
        EXPECT_EQ(level->ObjectIntersectsSection(object, V(50, 0), V(50, 0), &direction, &depth), c.meets);
        if (!c.meets)
        {
            EXPECT_EQ(direction, V(9, 9)) << "outputs are written only on a hit";
            continue;
        }
        EXPECT_NEAR(D(direction.x), D(c.direction.x), 0.002);
        EXPECT_NEAR(D(direction.y), D(c.direction.y), 0.002);
        EXPECT_NEAR(D(depth), c.depth, 0.005);
        EXPECT_EQ(level->lastSectionHit, direction);
    }
}

TEST_F(LevelCollisionsTest, UndergroundAnimalTurnsBackAtTheEdgeOfItsEarth)
{
    AddBox(BACKGROUND_EARTH, "ID_EARTH", -100, 0, 100, -200);
    // Five units deep in the left edge and heading left, so the contact reverses its rotation and
    // stops it. The second animal, in the middle of the same earth, shows that a body without
    // contact keeps both values.
    CDynamicObject* animal = AddMover(10, V(-95, -100), V(-95, -100), OBJECT_TYPE_UNDERGROUND_ANIMAL);
    animal->rotation = V(-1, 0);
    animal->speed = F(30);
    CDynamicObject* free = AddMover(10, V(0, -100), V(0, -100), OBJECT_TYPE_UNDERGROUND_ANIMAL);
    free->rotation = V(-1, 0);
    free->speed = F(30);
    level->ResolveUndergroundObjectsCollisionsWithEarth(F(1));
    EXPECT_EQ(animal->rotation, V(1, 0));
    EXPECT_EQ(animal->speed, F(0));
    EXPECT_EQ(free->rotation, V(-1, 0));
    EXPECT_EQ(free->speed, F(30));
}

namespace recoil
{
int ticks = 0;
int started = 0;
TVector2D_16 push;
int Ticks(const CDynamicObject*)
{
    return ticks;
}
void Start(CDynamicObject*, int count, const TVector2D_16& with)
{
    ticks = count;
    push = with;
    started++;
}
} // namespace recoil

TEST_F(LevelCollisionsTest, ABulldozerPushedBackStartsOneRecoil)
{
    // The hooks are shared by the whole program, so they are saved and put back at the end. The
    // checks in between are EXPECTs, since a failed ASSERT would return early and leave these
    // functions installed for the tests that follow.
    TLevelCollisionHooks saved = LevelCollisionHooks();
    LevelCollisionHooks().recoilTicks = recoil::Ticks;
    LevelCollisionHooks().startRecoil = recoil::Start;
    recoil::ticks = recoil::started = 0;
    AddBox(BACKGROUND_EARTH, "ID_EARTH", -100, 0, 100, -200);
    // Heading left into the left edge, which pushes it right.
    CDynamicObject* dozer = AddMover(10, V(-95, -100), V(-95, -100), OBJECT_TYPE_UNDERGROUND_VEHICLE);
    dozer->rotation = V(-1, 0);
    level->ResolveUndergroundObjectsCollisionsWithEarth(F(1));
    EXPECT_EQ(recoil::started, 1);
    EXPECT_EQ(recoil::ticks, 120);
    // The edge pushes along +x, so the recoil gets a push of about 10 to the right, against the
    // heading.
    EXPECT_NEAR(D(recoil::push.x), 10, 0.01);
    EXPECT_EQ(dozer->speed, F(1));
    // Pushed again while the recoil runs: nothing new.
    dozer->position = V(-95, -100);
    dozer->SetSamplingPositions(dozer->position, dozer->position);
    level->ResolveUndergroundObjectsCollisionsWithEarth(F(1));
    EXPECT_EQ(recoil::started, 1);
    LevelCollisionHooks() = saved;
}

TEST_F(LevelCollisionsTest, ADrillBombMeetsTheEarthOnlyBelowTheSurfaceLine)
{
    AddBox(BACKGROUND_EARTH, "ID_EARTH", -100, 0, 100, -200);
    AddBox(BACKGROUND_EARTH, "ID_EARTH", 150, 30, 450, 0);
    CProjectile* below = new CProjectile(&game);
    below->variant = PROJECTILE_KIND_DRILL_BOMB;
    Place(below, 10, V(-95, -100), V(-95, -100));
    level->AddObject(below);
    // Touching a hill above the line.
    CProjectile* above = new CProjectile(&game);
    above->variant = PROJECTILE_KIND_DRILL_BOMB;
    Place(above, 10, V(300, 35), V(300, 35));
    level->AddObject(above);
    level->ResolveUndergroundObjectsCollisionsWithEarth(F(1));
    EXPECT_TRUE(below->destroyed);
    EXPECT_FALSE(above->destroyed);
    EXPECT_EQ(above->position, V(300, 35));
}

// ---------------------------------------------------------------------------
// The worm's sub-steps

TEST(LevelCollisionsSubSteps, SubStepTable)
{
    struct Case
    {
        double halfSize, distance;
        std::vector<double> first; // the first sub-steps
        int count;
        double last;
    };
    // A step is the half size divided by three times the distance: 15 / 30 gives 0.5 and two
    // sub-steps. For 45 it is about 1/9, and rounding in fixed point makes it 7280 raw, so nine
    // steps end at 65520, a little short of 1. The floor is 1024 raw, or 1/64, which gives 64
    // steps for long moves. A distance of 0 must not divide and gives a single full step.
    const Case cases[] = {
        {15, 10, {0.5, 1.0}, 2, 1.0},
        {15, 45, {7280 * RAW, 14560 * RAW}, 9, 65520 * RAW},
        {15, 0, {1.0}, 1, 1.0},
        // A jump of a teleport's length: 3 x d no longer wraps negative, the
        // floor bounds the count, and a step that rounds to nothing is one
        // sub-step.
        {15, 20000, {1024 * RAW}, 64, 1.0},
        {1, 32000, {1.0}, 1, 1.0},
        {15, 2000, {1024 * RAW}, 64, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "a " << c.halfSize << " d " << c.distance);
        // The caller supplies the array, so it must have room for the largest count. The entries
        // are running positions along the move, from 0 to 1, and not step lengths.
        FIXED_FLOAT_16 steps[CLevelManager::MAX_WORM_SUB_STEPS];
        const int count = CLevelManager::GetWormSubSteps(F(c.halfSize), F(c.distance), steps);
        ASSERT_EQ(count, c.count);
        for (size_t i = 0; i < c.first.size(); i++)
            EXPECT_NEAR(D(steps[i]), c.first[i], RAW / 2);
        EXPECT_NEAR(D(steps[count - 1]), c.last, RAW / 2);
    }
}

TEST(LevelCollisionsSubSteps, AStepOfThreeTenthsEndsShortOfOne)
{
    // a / 3d = 0.3 exactly: d = 15 / 0.9.
    FIXED_FLOAT_16 steps[CLevelManager::MAX_WORM_SUB_STEPS];
    // The steps are 0.3, 0.6 and 0.9. A fourth would be at 1.2, beyond the move, so the list ends
    // at 0.9 and no entry is added for the end itself.
    const int count = CLevelManager::GetWormSubSteps(F(15), F(15 / 0.9), steps);
    ASSERT_EQ(count, 3);
    EXPECT_NEAR(D(steps[2]), 0.9, 0.001);
}

TEST_F(LevelCollisionsTest, ATeleportOfTheWormFinishesTheTick)
{
    CBackgroundObject* earth = AddBox(BACKGROUND_EARTH, "ID_EARTH", -1000, 0, 1000, -500);
    AddBox(BACKGROUND_SKY, "ID_SKY", -1000, 500, 1000, 0);
    // Widened to x from -30000 to 30000, because the jump starts at -20000, far outside the usual
    // layout.
    level->layoutRect = {F(-30000), F(500), F(60000), F(-1000)};
    CWorm* worm = PlaceWorm(earth, V(-20000, -100), V(0, -100), V(1, 0));
    // The move is 20000 long, and three times that does not fit into 16.16. One speed entry shows
    // that the tick ran through to its end, once.
    level->ProcessCollisions();
    EXPECT_EQ(worm->moveThroughObject, earth);
    EXPECT_EQ(level->wormSpeedHistory.GetCount(), 1);
}

// ---------------------------------------------------------------------------
// Media

TEST_F(LevelCollisionsTest, MediumTransitions)
{
    // The values index the media array below, so their order must match the four assignments
    // there.
    enum
    {
        EARTH,
        SKY,
        HILL,
        ROCK
    };
    struct Case
    {
        const char* name;
        int medium;
        TVector2D_16 from, to, heading;
        double earthDepth;
        int expectedMedium;
        TVector2D_16 expected;
    };
    // The worm has half size 15, so resting on the line means y = 15. Dropping to 60 over the
    // hill's top at 50 is 5 deep and ends at 65.01. In rock, the rise from -100 to -90 is undone
    // while the sideways move to 5 stays. At 15.5 the worm is half a unit above the line and still
    // rides the rock, and at 20 it is clear of it and in the air.
    const Case cases[] = {
        {"earth to air well above the line", EARTH, V(0, -50), V(0, 30), V(0, 1), 300, SKY, V(0, 30)},
        {"earth below the line", EARTH, V(0, -50), V(0, -5), V(0, 1), 300, EARTH, V(0, -5)},
        {"air down into earth", SKY, V(0, 20), V(0, -10), V(0, -1), 300, EARTH, V(0, -10)},
        {"air heading up at the line", SKY, V(0, 5), V(0, -2), V(0, 1), 300, SKY, V(0, -2)},
        // Touching the hill: the last object touched is the new medium.
        {"air onto a hill", SKY, V(300, 100), V(300, 60), V(0, -1), 300, HILL, V(300, 65.01)},
        // Rising in rock is undone; below the line it goes on in earth.
        {"rock cannot rise", ROCK, V(0, -100), V(5, -90), V(0, 1), 300, EARTH, V(5, -100)},
        // Within 1.0 of the line over the rock's ground edge.
        {"rock rides its top", ROCK, V(0, 15.5), V(0, 15.5), V(1, 0), 300, ROCK, V(0, 15.5)},
        // Off the rock's edges with no earth under the probe: on the line.
        {"rock beside the earth", ROCK, V(800, -5), V(800, -5), V(1, 0), 0, ROCK, V(800, 15)},
        {"rock to air", ROCK, V(0, 20), V(0, 20), V(1, 0), 300, SKY, V(0, 20)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        level->ClearLevel();
        level->layoutRect = {F(-1000), F(500), F(2000), F(-1000)};
        // Needs the layout from the line above, which gives the table its size. A depth of 0
        // stands for ground without earth, which puts the worm at x = 800 on the line.
        SetEarthDepth(c.earthDepth);
        CBackgroundObject* media[4];
        media[EARTH] = AddBox(BACKGROUND_EARTH, "ID_EARTH", -500, 0, 500, -300);
        media[SKY] = AddBox(BACKGROUND_SKY, "ID_SKY", -500, 300, 500, 0);
        media[HILL] = AddBox(BACKGROUND_EARTH, "ID_EARTH", 100, 50, 700, 0);
        media[ROCK] = AddBox(BACKGROUND_ROCK, "ID_ROCK", -100, 0, 100, -250);
        // The rock's top is entered as a ground edge. The case that rides the top depends on it.
        media[ROCK]->groundEdges.Add(TEdge{F(-100), F(0), F(100), F(0)});
        CWorm* worm = PlaceWorm(media[c.medium], c.from, c.to, c.heading);
        level->ProcessCollisions();
        EXPECT_EQ(worm->moveThroughObject, media[c.expectedMedium]);
        EXPECT_NEAR(D(worm->position.x), D(c.expected.x), 2 * RAW);
        EXPECT_NEAR(D(worm->position.y), D(c.expected.y), 2 * RAW);
    }
}

TEST_F(LevelCollisionsTest, EachEarthTickRecordsTheSignedSpeed)
{
    CBackgroundObject* earth = AddBox(BACKGROUND_EARTH, "ID_EARTH", -500, 0, 500, -300);
    // The move (6, -8) has length 10 and its x part goes along the heading, so the entry is
    // positive. The move (-6, -8) has the same length but goes against the heading and is stored
    // as -10.
    CWorm* worm = PlaceWorm(earth, V(0, -100), V(6, -108), V(1, 0));
    level->ProcessCollisions();
    ASSERT_EQ(level->wormSpeedHistory.GetCount(), 1);
    EXPECT_NEAR(D(level->wormSpeedHistory[0]), 10, 0.01);
    // Backwards against its heading.
    Place(worm, 15, V(0, -100), V(-6, -108));
    worm->movementDirection = V(1, 0);
    level->ProcessCollisions();
    ASSERT_EQ(level->wormSpeedHistory.GetCount(), 2);
    EXPECT_NEAR(D(level->wormSpeedHistory[1]), -10, 0.01);
}

TEST_F(LevelCollisionsTest, InRockACollisionTurnsTheWormAwayByThirtyDegrees)
{
    CBackgroundObject* rock = AddBox(BACKGROUND_ROCK, "ID_ROCK", -100, 0, 100, -250);
    CBackgroundObject* earth = AddBox(BACKGROUND_EARTH, "ID_EARTH", -500, 0, 500, -300);
    struct Case
    {
        CBackgroundObject* medium;
        double proposed; // degrees clockwise from +x
        double expected;
    };
    // Up to 30 degrees from the heading, a proposed direction passes unchanged, as 29 shows.
    // Beyond that the worm turns 30 degrees to the other side, however far the proposal was: 40
    // and 170 both become -30. Earth applies no such limit.
    const Case cases[] = {
        // 40 clockwise becomes 30 anticlockwise.
        {rock, 40, -30}, {rock, -40, 30}, {rock, 29, 29}, {rock, 170, -30}, {earth, 40, 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proposed);
        PlaceWorm(c.medium, V(0, -100), V(0, -100), V(1, 0));
        const double radians = c.proposed * M_PI / 180.0;
        // Angles run clockwise while y grows upwards, hence the minus sign. The same conversion is
        // applied to the expected angle below.
        TVector2D_16 direction = V(std::cos(radians), -std::sin(radians));
        // Reads the worm's medium and heading, so PlaceWorm has to run first, and replaces the
        // direction in place.
        level->CorrectWormCollisionDirection(direction);
        const double expected = c.expected * M_PI / 180.0;
        EXPECT_NEAR(D(direction.x), std::cos(expected), 0.001);
        EXPECT_NEAR(D(direction.y), -std::sin(expected), 0.001);
    }
}

// ---------------------------------------------------------------------------
// Actors

TEST_F(LevelCollisionsTest, CollideActorsFImpulse)
{
    // Head on along x: A at -10 with +50, B at +10 with -50, mass 1 each.
    struct Case
    {
        double factorA, factorB;
        double velocityA, velocityB, damage;
    };
    // The impulse is (1 + e) x closing speed / (1/mA + 1/mB). With e = 0.5 that is 1.5 x 100 / 2 =
    // 75, which takes A from 50 to -25 and B from -50 to 25. With e = 1 it is 100, and the
    // velocities change sides.
    const Case cases[] = {
        // Elastic: the two exchange their velocities and take no damage.
        {100, 100, -50, 50, 0},
        // e = 0.5: j = 75; the energy taken, 1.5, splits by mass and is
        // divided by each one's factor (here the factor 50).
        {50, 100, -25, 25, 10 * 1.5 * 0.5 / 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.factorA);
        level->ClearLevel();
        CActor* a = AddActor(new CActor(&game), 10, V(-10, 0), V(50, 0), 1, c.factorA);
        CActor* b = AddActor(new CActor(&game), 10, V(10, 0), V(-50, 0), 1, c.factorB);
        level->CollideActorsF(a, b, F(1));
        EXPECT_NEAR(D(a->GetSpeedVector().x), c.velocityA, 0.001);
        EXPECT_NEAR(D(b->GetSpeedVector().x), c.velocityB, 0.001);
        EXPECT_NEAR(D(a->GetSpeedVector().y), 0, 0.001);
        EXPECT_NEAR(100 - D(a->health), c.damage, 0.0001);
        // Both sides remember the contact, each in its own list.
        EXPECT_EQ(a->recentCollisions.GetCount(), 1);
        EXPECT_EQ(b->recentCollisions.GetCount(), 1);
    }
}

TEST_F(LevelCollisionsTest, CollideActorsFBelowOneUnitASecondDoesNothing)
{
    // A closes on B at 0.9, under the limit of 1. The pair must not be remembered either, so that
    // it can still collide as soon as it is faster.
    CActor* a = AddActor(new CActor(&game), 10, V(-10, 0), V(0.9, 0), 1, 100);
    CActor* b = AddActor(new CActor(&game), 10, V(10, 0), V(0, 0), 1, 100);
    level->CollideActorsF(a, b, F(1));
    EXPECT_EQ(a->recentCollisions.GetCount(), 0);
    EXPECT_EQ(b->recentCollisions.GetCount(), 0);
    // Compared with the length computed in the same way, because 0.9 has no exact 16.16 value.
    EXPECT_EQ(a->speed, V(0.9, 0).Length());
}

TEST_F(LevelCollisionsTest, CollideActorsFKillsAndCredit)
{
    // The worm at (0, 0) heading +x at 100; the other actor 25 to its right.
    struct Case
    {
        const char* name;
        bool byCar;
        int type, variant;
        bool creature, flying;
        int mode;
        bool destroyed, credited;
        int combo;
        double damage;
    };
    // A creature dies outright whatever the impact energy, and only a kill by the worm is credited
    // and raises the combo. Machines lose health by the energy rule instead. In mode 3 a flying
    // creature is passed over completely: no damage and no remembered contact.
    const Case cases[] = {
        {"a creature is eaten", false, OBJECT_TYPE_HUMAN, 1, true, false, 0, true, true, 1, 100},
        {"a human hit by a car", true, OBJECT_TYPE_HUMAN, 1, true, false, 0, true, false, 0, 100},
        // e = 0.5 takes 1.5 of energy: 10 x 1.5 x 1/2 / 50 = 0.15, and
        // eight times as much for the boss.
        {"a saucer", false, OBJECT_TYPE_PLANE, 1, false, false, 0, false, false, 0, 0.15},
        {"the boss", false, OBJECT_TYPE_PLANE, 4, false, false, 0, false, false, 0, 1.2},
        {"crates mode: a flyer is passed", false, OBJECT_TYPE_BIRD, 1, true, true, 3, false, false, 0, 0},
        {"campaign: a flyer is eaten", false, OBJECT_TYPE_BIRD, 1, true, true, 0, true, true, 1, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        level->ClearLevel();
        game.window.gameMode = c.mode;
        CWorm* worm = Worm();
        CActor* hitter = worm;
        // A car takes the worm's place as the hitter, with the same velocity, mass and factor, so
        // the credit is what differs between the first two cases.
        if (c.byCar)
        {
            hitter = AddActor(new CActor(&game), 10, V(0, 0), V(100, 0), 1, 50, 100000);
            hitter->type = OBJECT_TYPE_CAR;
            hitter->flags |= OBJECT_FLAG_VEHICLE;
        }
        else
        {
            Place(worm, 15, V(0, 0), V(0, 0));
            worm->collisionMass = F(1);
            worm->collisionRestitution = F(50);
            worm->health = worm->maxHealth = F(100);
            // Without this flag the worm takes no part in the impact, as the underground vehicle
            // test shows when it switches it off.
            worm->actorCollision = true;
            SetVelocity(worm, V(100, 0));
        }
        // The counter is compared with its value before the hit, so a combo from an earlier case
        // does not add to the result.
        const int comboBefore = worm->comboCounter;
        CActor* other = AddActor(new CActor(&game), 10, V(25, 0), V(0, 0), 1, 50, 100000);
        other->type = c.type;
        other->variant = c.variant;
        if (c.creature)
        {
            other->flags |= OBJECT_FLAG_CREATURE;
            // A creature gets the ordinary health of 100, the others a reserve far above the
            // damage of the hit, so that they outlive it.
            other->health = other->maxHealth = F(100);
        }
        if (c.flying)
            other->flags |= OBJECT_FLAG_FLYING;
        const FIXED_FLOAT_16 healthBefore = other->health;
        level->CollideActorsF(hitter, other, F(1));
        EXPECT_EQ(other->destroyed, c.destroyed);
        EXPECT_EQ(other->destroyedByWorm, c.credited);
        EXPECT_EQ(worm->comboCounter - comboBefore, c.combo);
        EXPECT_EQ(worm->health, F(100)) << "the worm is never hurt by actors";
        if (!c.creature)
        {
            EXPECT_NEAR(D(healthBefore - other->health), c.damage, 0.0001);
        }
        if (c.mode == 3 && c.flying)
        {
            EXPECT_EQ(other->recentCollisions.GetCount(), 0);
        }
    }
    game.window.gameMode = 0;
}

TEST_F(LevelCollisionsTest, CollideActorsFBasketballTakesTheWormsMovementAsNormal)
{
    struct Case
    {
        int variant;
        double expectedX, expectedY;
    };
    // Worm mass 1, item mass 1 counting one eighth, both factor 100: j =
    // -2 x 100 / 9; the ball gets 1.1 x 22.2 x 8 along the worm's move.
    const double ball = 1.1 * (200.0 / 9.0) * 8.0;
    const Case cases[] = {
        {3, ball, 0},
        // A crate's normal is the centre line leaning one unit towards the
        // move: normalise((0, 20) + (1, 0)).
        {2, 0.4434, 8.867},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.variant);
        level->ClearLevel();
        CWorm* worm = Worm();
        // The worm needs a real move here, from -10 to 0, because both normals are built from its
        // movement during the tick and not from its velocity.
        Place(worm, 15, V(-10, 0), V(0, 0));
        worm->collisionMass = F(1);
        worm->collisionRestitution = F(100);
        worm->actorCollision = true;
        SetVelocity(worm, V(100, 0));
        // Below the worm: the centre line is vertical.
        CActor* item = AddActor(new CActor(&game), 10, V(0, -20), V(0, 0), 1, 100);
        item->type = OBJECT_TYPE_ITEM;
        item->variant = c.variant;
        item->flags |= 0x100;
        level->CollideActorsF(worm, item, F(1));
        const TVector2D_16 v = item->GetSpeedVector();
        EXPECT_NEAR(D(v.x), c.expectedX, 0.01);
        EXPECT_NEAR(D(v.y), c.expectedY, 0.01);
    }
}

TEST_F(LevelCollisionsTest, CollideActorsFCutsSideBsHitToSixteenBits)
{
    // A box of mass 100 above a circle of mass 1, sliding past it at 5000
    // while closing at 10: each hit is slide / 50 x radius x mass ratio.
    CHitRecordingActor* a = new CHitRecordingActor(&game);
    AddActor(a, 10, V(0, 20), V(5000, 0), 100, 100, 30000);
    const TVector2D_16 box[4] = {V(-5, 5), V(5, 5), V(5, -5), V(-5, -5)};
    // Set after AddActor, which gives every actor a circle. In the other order the box would be
    // replaced.
    a->SetShape(box, 4);
    CHitRecordingActor* b = new CHitRecordingActor(&game);
    AddActor(b, 10, V(0, 0), V(0, 10), 1, 100, 30000);
    // The slide of 5000 makes 5000 / 50 = 100, times the radius 10 gives 1000. The mass ratio then
    // turns this into 10 for the heavy box and 100000 for the light circle.
    level->CollideActorsF(a, b, F(1));
    ASSERT_EQ(a->hitStrengths.size(), 1u);
    ASSERT_EQ(b->hitStrengths.size(), 1u);
    // A: 100 x 10 x 1/100, whole.
    EXPECT_NEAR(D(a->hitStrengths[0]), 10, 0.001);
    EXPECT_EQ(a->hitDirections[0], V(0, -1));
    // B: 100 x 10 x 100 = 100000, whose low 16 bits are -31072.
    EXPECT_EQ(b->hitStrengths[0], F(-31072));
    // The sign changes through the cut of the strength, not through the direction, which stays
    // opposite to that of A.
    EXPECT_EQ(b->hitDirections[0], V(0, 1));
}

TEST_F(LevelCollisionsTest, AnUndergroundVehicleHurtsTheWormAndIsWreckedOnce)
{
    struct Case
    {
        const char* name;
        int mode;
        double damage;
        // Already wrecked by the worm's impact before its own rule runs.
        bool wreckedByImpact;
    };
    // In the campaign the contact costs a fixed 200. In mode 5 it is a quarter of the maximum
    // health plus one, 251 of 1000.
    const Case cases[] = {
        {"campaign", 0, 200, false},
        {"countdown", 5, 1000 / 4 + 1, false},
        {"wrecked by the impact", 0, 200, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        level->ClearLevel();
        // Emptied for each case, because the number of entries is what shows how often the vehicle
        // was wrecked.
        level->chainTimers.RemoveAll();
        game.window.gameMode = c.mode;
        CWorm* worm = Worm();
        Place(worm, 15, V(0, 10), V(0, 10));
        worm->health = worm->maxHealth = F(1000);
        worm->collisionMass = F(1);
        worm->collisionRestitution = F(50);
        // Decides which rule gets the vehicle first. When set, the worm's impact wrecks it and
        // earns the credit. When not, the vehicle's own rule destroys it without credit.
        worm->actorCollision = c.wreckedByImpact;
        SetVelocity(worm, c.wreckedByImpact ? V(100, 0) : V(0, 0));
        // At ground level, where a vehicle's wreck queues one chain blast.
        CActor* dozer = AddActor(new CActor(&game), 10, V(20, 10), V(0, 0), 1, 50, 50);
        dozer->type = OBJECT_TYPE_UNDERGROUND_VEHICLE;
        dozer->flags |= OBJECT_FLAG_VEHICLE;
        if (c.wreckedByImpact)
            dozer->health = F(0.1);
        level->ResolveWormWithDynamicObjectsCollisions(worm, F(1));
        EXPECT_NEAR(D(worm->health), 1000 - c.damage, 0.001);
        EXPECT_TRUE(dozer->destroyed);
        EXPECT_EQ(dozer->destroyedByWorm, c.wreckedByImpact);
        EXPECT_EQ(level->chainTimers.GetCount(), 1) << "one wreck, one blast";
    }
    game.window.gameMode = 0;
}

// ---------------------------------------------------------------------------
// Contacts by type

TEST_F(LevelCollisionsTest, TheWormAgainstObjectsByType)
{
    enum
    {
        BULLET,
        ROCKET,
        MINE,
        ARMED_ROCK,
        SPENT_ROCK,
        TOKEN,
        WAITING_TOKEN,
        HYDRANT
    };
    struct Case
    {
        const char* name;
        int kind;
        double wormDamage;
        bool destroyed;
        std::vector<int> sounds;
    };
    // The worm of half size 15 and an object of radius 5 are 10 apart, so every case is a contact,
    // and the differences come from the kind of object. Damage is what the contact itself takes
    // from the worm's 1000.
    const Case cases[] = {
        {"a bullet hurts", BULLET, 30, true, {}},
        // An exploding shot hurts only through its explosion...
        {"a rocket", ROCKET, 0, true, {}},
        // ...but a mine both ways.
        {"a mine", MINE, 30, true, {}},
        {"an armed dash rock", ARMED_ROCK, 500, false, {27}},
        {"a spent dash rock", SPENT_ROCK, 0, false, {}},
        {"a bonus token", TOKEN, 0, false, {24}}, // the worm's own collecting sound
        {"a waiting bonus token", WAITING_TOKEN, 0, false, {}},
        {"a hydrant", HYDRANT, 0, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        level->ClearLevel();
        // The game keeps the sounds of the case before, and the comparison below expects the
        // complete list.
        game.sounds.clear();
        CWorm* worm = Worm();
        Place(worm, 15, V(0, -100), V(0, -100));
        worm->health = worm->maxHealth = F(1000);
        // Taken before the contact, so that tokens collected in an earlier case do not count.
        const int tokensBefore = worm->abilityTokens[0];
        CDynamicObject* object = nullptr;
        switch (c.kind)
        {
        case BULLET:
        case ROCKET:
        case MINE:
        {
            CProjectile* shot = new CProjectile(&game);
            shot->variant = c.kind == BULLET
                                ? PROJECTILE_KIND_BULLET
                                : (c.kind == ROCKET ? PROJECTILE_KIND_ROCKET : PROJECTILE_KIND_MINE);
            // Set by hand apart from the variant: both the rocket and the mine explode, yet only
            // the mine also hurts by contact.
            shot->explodes = c.kind != BULLET;
            shot->damage = F(30);
            object = shot;
            break;
        }
        case ARMED_ROCK:
        case SPENT_ROCK:
        {
            CDashRock* rock = new CDashRock(&game);
            rock->armed = c.kind == ARMED_ROCK;
            object = rock;
            break;
        }
        case TOKEN:
        case WAITING_TOKEN:
        {
            CBonusToken* token = new CBonusToken(&game);
            // Token variants count from 1 and the worm's counters from 0, so variant 1 shows up in
            // abilityTokens[0].
            token->variant = 1;
            token->waiting = c.kind == WAITING_TOKEN;
            token->taken = false;
            object = token;
            break;
        }
        case HYDRANT:
            object = new CFireHydrant(&game);
            break;
        }
        Place(object, 5, V(10, -100), V(10, -100));
        level->AddObject(object);
        level->ResolveWormWithDynamicObjectsCollisions(worm, F(1));
        EXPECT_NEAR(1000 - D(worm->health), c.wormDamage, 0.001);
        EXPECT_EQ(object->destroyed, c.destroyed);
        EXPECT_EQ(game.sounds, c.sounds);
        if (c.kind == ARMED_ROCK)
        {
            // The rock is disarmed by the contact but stays in the level, so touching it again
            // costs nothing, as the spent rock shows.
            EXPECT_FALSE(static_cast<CDashRock*>(object)->armed);
        }
        if (c.kind == TOKEN || c.kind == WAITING_TOKEN)
        {
            EXPECT_EQ(static_cast<CBonusToken*>(object)->taken, c.kind == TOKEN);
            EXPECT_EQ(worm->abilityTokens[0] - tokensBefore, c.kind == TOKEN ? 1 : 0);
        }
        if (c.kind == HYDRANT)
        {
            EXPECT_TRUE(static_cast<CFireHydrant*>(object)->broken);
        }
    }
}

TEST_F(LevelCollisionsTest, OnlyAMovingItemBreaksHydrantsAndSetsOffMines)
{
    struct Case
    {
        const char* name;
        int variant;
        double speed, x;
        bool acts;
    };
    // The last case repeats the rolling crate at x = 900, beyond the right limit of 500. Only the
    // place differs, so a failure there points to the check of the active area.
    const Case cases[] = {
        {"a rolling crate", 2, 50, 0, true},
        {"a rolling stone", 1, 50, 0, true},
        {"a crate lying still", 2, 0, 0, false},
        {"a rolling basketball", 3, 50, 0, false},
        // Items outside the active area meet nothing.
        {"a crate beyond the active area", 2, 50, 900, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        level->ClearLevel();
        level->activeLeft = -500;
        level->activeRight = 500;
        CActor* item = AddActor(new CActor(&game), 10, V(c.x, 0), V(c.speed, 0), 1, 100);
        item->type = OBJECT_TYPE_ITEM;
        item->variant = c.variant;
        item->flags |= 0x100;
        CProjectile* mine = new CProjectile(&game);
        mine->variant = PROJECTILE_KIND_MINE;
        // The item has radius 10 and its neighbours 5, so at a distance of 12 both overlap it by
        // 3. They lie on opposite sides, and the one behind the rolling item must react too.
        Place(mine, 5, V(c.x + 12, 0), V(c.x + 12, 0));
        level->AddObject(mine);
        CFireHydrant* hydrant = new CFireHydrant(&game);
        Place(hydrant, 5, V(c.x - 12, 0), V(c.x - 12, 0));
        level->AddObject(hydrant);
        level->ResolveDynamicObjectsCollisionsForItems(Worm(), F(1));
        EXPECT_EQ(mine->destroyed, c.acts);
        EXPECT_EQ(hydrant->broken, c.acts);
    }
    level->activeLeft = -1000;
    level->activeRight = 1000;
}

TEST_F(LevelCollisionsTest, FireBallAgainstActors)
{
    struct Case
    {
        const char* name;
        int type, variant;
        bool creature;
        int upgradeLevel;
        bool ballStops;
    };
    const Case cases[] = {
        {"a human never stops it", OBJECT_TYPE_HUMAN, 1, true, 0, false},
        {"a car stops the first levels", OBJECT_TYPE_CAR, 1, false, 1, true},
        {"from level 2 a car does not", OBJECT_TYPE_CAR, 1, false, 2, false},
        {"the boss always does", OBJECT_TYPE_PLANE, 4, false, 3, true},
    };
    // Levels 0 to 3 share the value 1, so the cases differ only in the level that decides whether
    // the ball goes on.
    game.upgradeValues[4] = {F(1), F(1), F(1), F(1)};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        level->ClearLevel();
        game.upgradeLevels[4] = c.upgradeLevel;
        // Health of 1000 lets the target outlive the hit of 40, which keeps the damage measurable
        // for the human as well.
        CActor* target = AddActor(new CActor(&game), 10, V(0, 100), V(0, 0), 1, 100, 1000);
        target->type = c.type;
        target->variant = c.variant;
        if (c.creature)
            target->flags |= OBJECT_FLAG_CREATURE;
        CFireBall* ball = new CFireBall(&game);
        ball->strength = 40;
        Place(ball, 8, V(10, 100), V(10, 100));
        level->AddObject(ball);
        level->ResolveDynamicObjectsCollisionsExceptWorm(Worm(), F(1));
        // The damage is the same whether the ball stops or flies on, so being stopped costs the
        // target nothing extra.
        EXPECT_NEAR(1000 - D(target->health), 40, 0.001);
        EXPECT_EQ(ball->destroyed, c.ballStops);
    }
    game.upgradeValues[4].clear();
    game.upgradeLevels[4] = 0;
}

TEST_F(LevelCollisionsTest, AHunterKillsItsPreyWithoutCredit)
{
    CAnimal* hunter = new CAnimal(&game);
    AddActor(hunter, 10, V(0, 0), V(0, 0), 1, 100);
    hunter->type = OBJECT_TYPE_ANIMAL;
    hunter->hunter = true;
    // Prey and bystander are alike and both 15 from the hunter, where the radii add up to 20. Only
    // the prey pointer tells them apart, so a plain contact with a hunter must not kill.
    CActor* prey = AddActor(new CActor(&game), 10, V(15, 0), V(0, 0), 1, 100);
    prey->type = OBJECT_TYPE_HUMAN;
    prey->flags |= OBJECT_FLAG_CREATURE;
    CActor* bystander = AddActor(new CActor(&game), 10, V(-15, 0), V(0, 0), 1, 100);
    bystander->type = OBJECT_TYPE_HUMAN;
    bystander->flags |= OBJECT_FLAG_CREATURE;
    hunter->prey = prey;
    level->ResolveDynamicObjectsCollisionsExceptWorm(Worm(), F(1));
    EXPECT_TRUE(prey->destroyed);
    // The kill leads to no credit, since the worm had no part in it.
    EXPECT_FALSE(prey->destroyedByWorm);
    EXPECT_FALSE(bystander->destroyed);
    EXPECT_FALSE(hunter->destroyed);
}

TEST_F(LevelCollisionsTest, AWaterJetPushesAndHurtsWhatFliesThroughIt)
{
    struct Case
    {
        const char* name;
        bool flying;
        double x;
    };
    const Case cases[] = {
        {"a bird right of the jet", true, 5},
        {"a bird left of the jet", true, -5},
        {"a human walks through", false, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        level->ClearLevel();
        CWaterStream* stream = new CWaterStream(&game);
        const TVector2D_16 jet[4] = {V(-10, 0), V(10, 0), V(10, 100), V(-10, 100)};
        stream->SetShape(jet, 4);
        stream->SetPower(F(200));
        stream->age = 1000; // fully risen
        level->AddObject(stream);
        CHitRecordingActor* bird = new CHitRecordingActor(&game);
        AddActor(bird, 5, V(c.x, 50), V(0, 0), 2, 50);
        bird->type = OBJECT_TYPE_BIRD;
        bird->flags |= OBJECT_FLAG_CREATURE | (c.flying ? OBJECT_FLAG_FLYING : 0);
        // The expected values come from the stream's own push at the bird's place, read before the
        // bird is hit, so the test does not depend on the shape of the push inside the jet.
        const TVector2D_16 push = stream->GetStreamPushAt(bird->position);
        const double length = D(push.Length());
        // Without a real push the checks below would compare zeros and pass for no reason.
        ASSERT_GT(length, 1);
        level->ResolveDynamicObjectsCollisionsExceptWorm(Worm(), F(1));
        if (!c.flying)
        {
            EXPECT_EQ(bird->speed, F(0));
            EXPECT_TRUE(bird->hitStrengths.empty());
            continue;
        }
        // 10 x L / mass along the push, L / factor of damage.
        EXPECT_NEAR(D(bird->GetSpeedVector().y), 10 * length / 2, 0.05);
        EXPECT_NEAR(100 - D(bird->health), length / 50, 0.01);
        ASSERT_EQ(bird->hitStrengths.size(), 1u);
        // The hit's strength has the size of the speed gained, and its sign depends on the side:
        // positive on the left of the jet and in its middle, negative on the right.
        EXPECT_NEAR(D(bird->hitStrengths[0]), (c.x <= 0 ? 1 : -1) * 10 * length / 2, 0.05);
        // It ignores the jet for the next ticks.
        level->ResolveDynamicObjectsCollisionsExceptWorm(Worm(), F(1));
        EXPECT_EQ(bird->hitStrengths.size(), 1u);
    }
}

} // namespace
