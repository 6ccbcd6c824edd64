/*
 * Builds worlds from layouts written in memory and checks the level manager's lists, geometry,
 * depth table, spawn points, worm placement, image steps and start-up. The fixture ties a fake
 * game, one level and one record together: a test edits the record or layout, calls Build, then
 * reads the level's fields directly. Loading the image steps and RunLevel come after a build, in
 * that order. Probe objects write the calls they receive into a log, which shows what the world
 * did and in which order.
 */
#include "LevelManager.h"

#include "ActorWithAI.h"
#include "BackgroundObject.h"
#include "LevelTestGame.h"
#include "LogCapture.h"
#include "RandomTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using level_test::AddProperty;
using level_test::BasicLayout;
using level_test::Box;
using level_test::CFakeWorm;
using level_test::CLevelTestGame;
using level_test::F;
using level_test::Polygon;
using level_test::V;

namespace
{

typedef CGameDataStorage::TLevelData TLevelData;
typedef CGameDataStorage::TLevelObjectData TLevelObjectData;

// The record's layout_file "test" is turned into this path by the level, so the fake game's file
// must be stored under exactly this key.
const char* const LAYOUT_PATH = "levels_layouts\\test.trl";

// The odd values test the parsing: direction "3, 4" has length 5 and should arrive as 0.6, 0.8,
// and "12.7" segments should become 12. The record takes the new object, and no test deletes it.
void AddWorm(TLevelData& record, const char* position)
{
    TLevelObjectData* worm = new TLevelObjectData;
    worm->name = "player";
    worm->type = "worm";
    AddProperty(*worm, "position", position);
    AddProperty(*worm, "direction", "3, 4");
    AddProperty(*worm, "segments_number", "12.7");
    record.objects.Add(worm);
}

// Members are built in the order game, level, record, because the level takes the game's address.
// Destruction runs the other way, so the game outlives the level. The record starts with one worm,
// and a test that wants another must empty record.objects first.
class LevelWorld : public ::testing::Test
{
protected:
    LevelWorld()
    {
        game.level = &level;
        record.name = "test";
        record.layout_file = "test";
        record.active_area[0] = -400;
        record.active_area[1] = 400;
        record.max_objects = 20;
        AddWorm(record, "10, -100");
    }

    void SetLayout(const TrlLayout& layout) { game.files[LAYOUT_PATH] = WriteTrlLayout(layout); }
    // The worm is reachable before any level is built and stays the same across builds, so tests
    // reset its fields before a build to avoid reading an old result.
    CFakeWorm& Worm() { return *static_cast<CFakeWorm*>(level.GetWorm()); }
    // Returns CreateLevel's result, 1 for success and 0 for refusal. It may be called again on the
    // same level without clearing it first, and changes made to the record carry over into the
    // next build.
    int Build(const TrlLayout& layout)
    {
        SetLayout(layout);
        return level.CreateLevel(record);
    }

    CLevelTestGame game;
    CLevelManager level{&game};
    TLevelData record;
};

// An object that records what the world asks of it.
class CProbe : public CActorWithAI
{
public:
    CProbe(CGameBase* game, std::vector<std::string>* log, const char* name)
        : CActorWithAI(game), m_pLog(log), m_szName(name)
    {
    }
    int LoadSprites() override
    {
        m_pLog->push_back(std::string("load ") + m_szName);
        return loadResult;
    }
    int Init() override
    {
        m_pLog->push_back(std::string("init ") + m_szName);
        return 1;
    }
    void PreDraw(IDibBitmap*) override {}
    void Draw(IDibBitmap*) override { m_pLog->push_back(std::string("draw ") + m_szName); }
    void DrawDamaged(IDibBitmap*) override { m_pLog->push_back(std::string("damaged ") + m_szName); }
    void DrawAdditive(IDibBitmap*) override { m_pLog->push_back(std::string("additive ") + m_szName); }
    void DrawLifeRect(IDibBitmap*) override { m_pLog->push_back(std::string("life ") + m_szName); }
    bool CanNoticeObject(const CDynamicObject*) const override { return false; }
    void AnalizeSituation() override {}

    // Set to 0 to make the probe's sprite loading fail, which should make RunLevel fail too.
    int loadResult = 1;

private:
    // Neither pointer is owned: the log must outlive the probe's last recorded call, and the name
    // is expected to be a string literal.
    std::vector<std::string>* m_pLog;
    const char* m_szName;
};

} // namespace

// ---------------------------------------------------------------- lists

TEST_F(LevelWorld, ObjectsAreFiledByTheirClassFlagsAndRemovedFromEveryList)
{
    std::vector<std::string> log;
    CProbe* probe = new CProbe(&game, &log, "a");
    // 0x16 is 0x10 + 0x04 + 0x02, three separate bits. All must be set for the probe to reach the
    // dynamic, actor and AI lists below, so a missing one stops the test here with a clear cause.
    ASSERT_EQ(probe->flags & 0x16u, 0x16u);
    level.AddObject(probe);
    EXPECT_EQ(level.dynamicObjects.IndexOf(probe), 0);
    EXPECT_EQ(level.actors.GetCount(), 1);
    EXPECT_EQ(level.aiActors.GetCount(), 1);
    EXPECT_EQ(level.allObjects.GetCount(), 1);
    EXPECT_EQ(level.backgroundObjects.GetCount(), 0);

    level.RemoveObject(probe, false);
    // Counts cannot be negative, so a sum of 0 proves that all four lists are empty.
    EXPECT_EQ(level.dynamicObjects.GetCount() + level.actors.GetCount() + level.aiActors.GetCount() +
                  level.allObjects.GetCount(),
              0);
    probe->position = V(1, 2); // still alive
    // With false, RemoveObject only takes the object out of the lists, so the test still owns it
    // and has to delete it.
    delete probe;
}

TEST_F(LevelWorld, CountsMatchTheExactPairAndIdsFindDestroyedObjects)
{
    std::vector<std::string> log;
    // Type 18 appears once with variant 0 and twice with variant 1. Type 16 exists only with
    // variant 0, so asking for 16 with variant 1 must give 0, not 1.
    const int pairs[][2] = {{18, 0}, {18, 1}, {18, 1}, {16, 0}};
    for (const auto& pair : pairs)
    {
        CProbe* probe = new CProbe(&game, &log, "p");
        probe->type = pair[0];
        probe->variant = pair[1];
        level.AddObject(probe);
    }
    EXPECT_EQ(level.GetNumObjectsOfType(18, 0), 1);
    EXPECT_EQ(level.GetNumObjectsOfType(18, 1), 2);
    EXPECT_EQ(level.GetNumObjectsOfType(16, 1), 0);

    CProbe* gone = new CProbe(&game, &log, "gone");
    gone->SetPointerId(77);
    // The object is put only among the destroyed ones, so finding id 77 proves that the search
    // covers that list as well as the live objects.
    level.destroyedObjects.Add(gone);
    level.allObjects[0]->SetPointerId(5);
    EXPECT_EQ(level.FindObjectWithPointerId(77), gone);
    EXPECT_EQ(level.FindObjectWithPointerId(5), level.allObjects[0]);
    // An id of 0 means no object, so it must find nothing even though most probes here were never
    // given an id.
    EXPECT_EQ(level.FindObjectWithPointerId(0), nullptr);
    EXPECT_EQ(level.FindObjectWithPointerId(9), nullptr);
}

TEST_F(LevelWorld, UndergroundBoundsAndGravityFollowTheGeometry)
{
    // The y axis points up and heights are negative. The top is 300 and the bottom 300 - 800 =
    // -500, so the part below the surface line starts at y 0 with height -500; x and width stay as
    // they were.
    level.layoutRect = {F(-100), F(300), F(600), F(-800)};
    const TRect2D_16 bounds = level.GetUndergroundBounds();
    EXPECT_EQ(bounds.x, F(-100));
    EXPECT_EQ(bounds.y, F(0));
    EXPECT_EQ(bounds.width, F(600));
    EXPECT_EQ(bounds.height, F(-500));
    level.gravityStrength = F(500);
    level.gravityDirection = V(0, -1);
    // The vector is direction times strength: -1 * 500 = -500, which is downwards.
    EXPECT_EQ(level.GetGravityVector().y, F(-500));
}

TEST_F(LevelWorld, SortDrawsOneRandomValuePerPartitionAndOrdersByLevel)
{
    CQuandelArray<CBaseObject*> empty;
    // The index is global state shared with the game's random numbers, so the sort must use a
    // fixed number of values. An empty range (0 to -1) takes none, while a range of one object
    // still takes one, moving the index from 10 to 11.
    g_GameRandomTableIndex = 10;
    CLevelManager::SortObjectsByLevel(empty, 0, -1);
    EXPECT_EQ(g_GameRandomTableIndex, 10);

    std::vector<std::string> log;
    CQuandelArray<CBaseObject*> list;
    CProbe one(&game, &log, "one");
    list.Add(&one);
    CLevelManager::SortObjectsByLevel(list, 0, 0);
    EXPECT_EQ(g_GameRandomTableIndex, 11);

    // The probes are owned here and the list only borrows them, so it can be emptied and refilled
    // for each round.
    std::vector<std::unique_ptr<CProbe>> probes;
    // The values include a negative one and 5 twice. Equal levels may end in either order, which
    // is why the check below is less-or-equal.
    const int levels[] = {5, -3, 100, 0, 5, 42, 7, 1};
    for (int drawingLevel : levels)
    {
        probes.emplace_back(new CProbe(&game, &log, "x"));
        probes.back()->drawingLevel = drawingLevel;
    }
    for (int i = 0; i < 10; i++)
    {
        list.Empty();
        for (auto& probe : probes)
            list.Add(probe.get());
        // Starting at 0, 7, 14 and so on up to 63 gives the sort different random values in each
        // round, so correct order does not depend on one lucky choice.
        g_GameRandomTableIndex = i * 7;
        CLevelManager::SortObjectsByLevel(list, 0, list.GetCount() - 1);
        for (int k = 1; k < list.GetCount(); k++)
            EXPECT_LE(list[k - 1]->drawingLevel, list[k]->drawingLevel);
    }
}

TEST_F(LevelWorld, ClearingAndDestroyingLeaveTheWormAndItsTunnelIntact)
{
    ASSERT_EQ(Build(BasicLayout()), 1);
    ASSERT_GE(level.allObjects.IndexOf(Worm().GetObject()), 0);
    // The tunnel is a member of the level and the worm outlives the clearing, yet both stand in
    // allObjects beside ordinary objects. Clearing must drop these two from the list without
    // deleting them.
    ASSERT_GE(level.allObjects.IndexOf(&level.wormPath), 0);
    const int resets = Worm().resets;
    level.ClearLevel();
    EXPECT_EQ(level.allObjects.GetCount(), 0);
    EXPECT_EQ(level.backgroundObjects.GetCount(), 0);
    EXPECT_EQ(Worm().resets, resets + 1);
    // Reading the worm after the clearing checks that its object is still there and that the reset
    // left its type alone.
    EXPECT_EQ(Worm().GetObject()->type, OBJECT_TYPE_WORM);

    // And a world deleted while the level still runs.
    CLevelTestGame other;
    CLevelManager* world = new CLevelManager(&other);
    other.level = world;
    other.files[LAYOUT_PATH] = WriteTrlLayout(BasicLayout());
    ASSERT_EQ(world->CreateLevel(record), 1);
    delete world; // the sanitizer build sees a member deleted here
}

// ---------------------------------------------------------------- building

TEST_F(LevelWorld, CreateLevelReadsTheLayoutAndChoosesVariantsByPrefix)
{
    // The three added names test the prefix rule. "ID_EARTHEN_mound" and "ID_ROCK2" count because
    // they begin with a known prefix, while "X_ID_EARTH" has it further in and gets variant 0.
    TrlLayout layout = BasicLayout();
    layout.polygons.push_back(Box("ID_EARTHEN_mound", 200, -100, 250, -150));
    layout.polygons.push_back(Box("X_ID_EARTH", 300, -100, 350, -150));
    layout.polygons.push_back(Box("ID_ROCK2", 0, -200, 20, -220));
    ASSERT_EQ(Build(layout), 1);
    EXPECT_EQ(std::string(level.layoutName.GetDataConst()), "basic");
    EXPECT_EQ(level.layoutRect.x, F(-500));
    EXPECT_EQ(level.layoutRect.y, F(300));
    EXPECT_EQ(level.layoutRect.width, F(1000));
    EXPECT_EQ(level.layoutRect.height, F(-800));

    struct Case
    {
        const char* identifier;
        int variant;
    };
    const Case cases[] = {{"ID_EARTH_main", 1},    {"ID_ROCK", 3},    {"ID_SKY", 2},
                          {"ID_EARTHEN_mound", 1}, {"X_ID_EARTH", 0}, {"ID_ROCK2", 3}};
    ASSERT_EQ(level.backgroundObjects.GetCount(), 6);
    for (int i = 0; i < 6; i++)
    {
        EXPECT_EQ(std::string(level.backgroundObjects[i]->identifier.GetDataConst()), cases[i].identifier);
        EXPECT_EQ(level.backgroundObjects[i]->variant, cases[i].variant) << cases[i].identifier;
    }
    // The earth's top lies on the surface line; the rock's ground edge is
    // covered by the earth's and taken away.
    EXPECT_GT(level.backgroundObjects[0]->groundEdges.GetCount(), 0);
    EXPECT_EQ(level.backgroundObjects[1]->groundEdges.GetCount(), 0);

    // Objects, the worm, then the tunnel.
    EXPECT_EQ(level.allObjects.GetCount(), 8);
    EXPECT_EQ(level.allObjects[6], Worm().GetObject());
    EXPECT_EQ(level.allObjects[7], &level.wormPath);
    EXPECT_EQ(level.initialObjectCount, 8);
    EXPECT_EQ(level.gravityStrength, F(500));
    EXPECT_EQ(level.maxObjects, 20);
}

TEST_F(LevelWorld, ForcedBoundsReplaceTheFilesUnlessAZeroSideKeepsThem)
{
    // A width of 0 rejects the whole forced rectangle, not just that side, so the file's width of
    // 1000 stays.
    record.force_layout_bounds = {F(-450), F(250), F(0), F(-600)};
    ASSERT_EQ(Build(BasicLayout()), 1);
    EXPECT_EQ(level.layoutRect.width, F(1000));

    record.force_layout_bounds = {F(-450), F(250), F(900), F(-600)};
    ASSERT_EQ(Build(BasicLayout()), 1);
    EXPECT_EQ(level.layoutRect.x, F(-450));
    EXPECT_EQ(level.layoutRect.width, F(900));
    // The table has one entry per unit with both ends included, 901 for a width of 900, plus one
    // extra for interpolation at the right edge: 902.
    EXPECT_EQ(level.earthDepthTableSize, 902);
}

// A layout with no area, from the file or from swapped forced corners,
// would give a table of no entries and a level with nothing inside it.
TEST_F(LevelWorld, LayoutsWithoutAnAreaAreRefused)
{
    struct Case
    {
        double width, height;
        TRect2D_16 force;
    };
    // A valid area has a positive width and a negative height. The first three cases break this in
    // the file itself, with the forced bounds all zero and so ignored. The last two have a good
    // file but a forced rectangle whose left and right, or top and bottom, are swapped.
    const Case cases[] = {
        {-1000, -800, {F(0), F(0), F(0), F(0)}},
        {0, -800, {F(0), F(0), F(0), F(0)}},
        {1000, 800, {F(0), F(0), F(0), F(0)}},
        {1000, -800, {F(450), F(250), F(-900), F(-600)}},
        {1000, -800, {F(-450), F(-250), F(900), F(600)}},
    };
    for (const Case& c : cases)
    {
        TrlLayout layout = BasicLayout();
        layout.width = c.width;
        layout.height = c.height;
        record.force_layout_bounds = c.force;
        ScopedLogCapture log;
        EXPECT_EQ(Build(layout), 0) << c.width << " " << c.height;
        // The message has to contain the name "test", so that someone reading the log can tell
        // which level was refused.
        EXPECT_NE(log.All().find("test"), std::string::npos);
    }
}

TEST_F(LevelWorld, EarthDepthIsTheDistanceDownToTheFirstEdgeWhereTheEarthMeetsTheSurface)
{
    TrlLayout layout = BasicLayout();
    layout.polygons.clear();
    // A rectangle 200 deep from x -500 to -300, and a slope whose floor falls
    // from 100 deep at x 0 to 300 deep at x 400; a sunken block whose top is
    // below the surface line; and a strip running past the right edge.
    layout.polygons.push_back(Box("ID_EARTH_rect", -500, 0, -300, -200));
    layout.polygons.push_back(Polygon("ID_EARTH_slope", 0, 0, {{0, 0}, {400, 0}, {400, -300}, {0, -100}}));
    layout.polygons.push_back(Box("ID_EARTH_sunken", -200, -50, -100, -400));
    layout.polygons.push_back(Box("ID_EARTH_past", 450, 0, 800, -40));
    ASSERT_EQ(Build(layout), 1);
    ASSERT_EQ(level.earthDepthTableSize, 1002);

    struct Case
    {
        double x;
        double depth;
    };
    // Depths are stored at whole units and interpolated between them. The slope gives 100 + x / 2,
    // so at 100.5 the result lies midway between 150 and 150.5. A right edge is exclusive: -301
    // holds 200 and -300 holds 0, so -300.5 gives 100. The sunken block counts as 0 because its
    // top is not on the surface line, and x outside -500 to below 501 gives 0.
    const Case cases[] = {
        {-500, 200}, {-400, 200}, {-300.5, 100}, {-150, 0},       {-300, 0},
        {0, 100},    {200, 200},  {100, 150},    {100.5, 150.25}, {399, 299.5},
        {-500.5, 0}, {460, 40},   {500, 40},     {500.5, 40},     {501, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(level.GetEarthDepth(F(c.x)).ToDouble(), c.depth, 0.01) << c.x;
    // The extra last entry serves interpolation at the right edge and no
    // entry lies beyond it.
    EXPECT_EQ(level.earthDepthTable[1001], F(40).Raw());
}

// An edge that runs less than one unit rightwards made the slope's divisor
// 0 (a crash on loading), one running a little leftwards gave -1, and one
// more than 2048 units high overflowed. Each outline below has a steep
// edge as the highest floor under the surface line at x.
TEST_F(LevelWorld, SteepAndTallEdgesGiveTheInterpolatedDepth)
{
    struct Case
    {
        std::vector<TrlPoint> outline;
        double x;
        double depth;
    };
    // Each x is halfway along its steep edge, so the depth is the mean of the two ends: (100 +
    // 400) / 2 = 250, and (100 + 3000) / 2 = 1550. The second outline is wound the other way from
    // the rest, so its floor runs rightwards and its steep edge has a tiny positive width, while
    // the third has a tiny edge running leftwards when followed to its lower end.
    const Case cases[] = {
        {{{0, 0}, {200, 0}, {200, -400}, {100.5, -400}, {100, -100}, {0, -100}}, 100.25, 250},
        {{{0, -100}, {100, -100}, {100.002, -400}, {200, -400}, {200, 0}, {0, 0}}, 100.001, 250},
        {{{0, 0}, {200, 0}, {200, -100}, {100, -100}, {99.998, -400}, {0, -400}}, 99.999, 250},
        {{{0, 0}, {200, 0}, {200, -3000}, {110, -3000}, {100, -100}, {0, -100}}, 105, 1550},
    };
    for (const Case& c : cases)
    {
        CBackgroundObject polygon(&game);
        std::vector<TVector2D_16> points;
        for (const TrlPoint& p : c.outline)
            points.push_back(V(p.x, p.y));
        polygon.SetShape(points.data(), int(points.size()));
        // CalculateEarthDepth is called directly on a polygon at the origin, with no level built.
        // The depth table works in whole units and would blur edges as narrow as 0.002.
        polygon.position = V(0, 0);
        // Raw rounding of the narrow edges shifts the point along them a little.
        EXPECT_NEAR(level.CalculateEarthDepth(&polygon, F(c.x)).ToDouble(), c.depth, 2.0) << c.x;
    }
}

TEST_F(LevelWorld, SpawnPointsAreTheTwoEdgesThenTheLevelsFromLastToFirst)
{
    // Taken from last to first, (40, -1) goes underground, (30, 40) and (20, 0) to the surface,
    // and (10, -50) underground. A height of exactly 0 counts as surface.
    const double points[][2] = {{10, -50}, {20, 0}, {30, 40}, {40, -1}};
    for (const auto& p : points)
        record.spawn_points.Add(new TVector2D_16(V(p[0], p[1])));
    ASSERT_EQ(Build(BasicLayout()), 1);
    const CQuandelObjPtrArray<SpawnPoint*>& surface = level.objectCreator.surfaceSpawnPoints;
    const CQuandelObjPtrArray<SpawnPoint*>& underground = level.objectCreator.undergroundSpawnPoints;
    ASSERT_EQ(surface.GetCount(), 4);
    // The two edge points stand 25 units outside the active area of -400 to 400 and come before
    // the record's own points. Side 1 is the left one and side 2 the right.
    EXPECT_EQ(surface[0]->x, F(-425));
    EXPECT_EQ(surface[0]->side, 1);
    EXPECT_EQ(surface[1]->x, F(425));
    EXPECT_EQ(surface[1]->side, 2);
    EXPECT_EQ(surface[2]->x, F(30));
    EXPECT_EQ(surface[3]->x, F(20));
    ASSERT_EQ(underground.GetCount(), 2);
    EXPECT_EQ(underground[0]->x, F(40));
    EXPECT_EQ(underground[1]->x, F(10));
    EXPECT_EQ(underground[1]->side, 0);
}

TEST_F(LevelWorld, AnActiveAreaWithoutWidthIsRefused)
{
    // The right end must be greater than the left: the first pair has no width and the second is
    // reversed.
    const int areas[][2] = {{0, 0}, {300, -300}};
    for (const auto& area : areas)
    {
        record.active_area[0] = area[0];
        record.active_area[1] = area[1];
        ScopedLogCapture log;
        EXPECT_EQ(Build(BasicLayout()), 0);
        EXPECT_NE(log.All().find("active area"), std::string::npos);
    }
}

TEST_F(LevelWorld, TheWormIsPlacedInTheMediumItStartsIn)
{
    struct Case
    {
        const char* position;
        int variant;
    };
    // The last position lies outside the layout, which ends at x 500. The level is still built,
    // but the worm has no medium.
    const Case cases[] = {{"10, -100", BACKGROUND_EARTH}, {"10, 100", BACKGROUND_SKY}, {"900, -100", -1}};
    for (const Case& c : cases)
    {
        record.objects.RemoveAll();
        AddWorm(record, c.position);
        // The worm survives from one case to the next, so an old medium would hide a build that
        // failed to set it.
        Worm().medium = nullptr;
        ASSERT_EQ(Build(BasicLayout()), 1);
        if (c.variant < 0)
            EXPECT_EQ(Worm().medium, nullptr);
        else
        {
            ASSERT_NE(Worm().medium, nullptr) << c.position;
            EXPECT_EQ(Worm().medium->variant, c.variant);
        }
        // These checks show how the record's text is read: "12.7" is cut to 12, not rounded, and
        // the direction's x is 3 / 5 = 0.6.
        EXPECT_EQ(Worm().segments, 12);
        EXPECT_NEAR(Worm().startDirection.x.ToDouble(), 0.6, 0.001);
        EXPECT_EQ(Worm().surfaceLine, 0);
        EXPECT_EQ(Worm().burrowAcceleration, F(0));
        EXPECT_EQ(std::string(Worm().GetObject()->identifier.GetDataConst()), "player");
    }
    EXPECT_EQ(Worm().path, &level.wormPath);
}

TEST_F(LevelWorld, NitroIsReadyOnlyForTheExactWordTrue)
{
    const char* values[] = {"true", "True", "yes"};
    for (const char* value : values)
    {
        record.objects.RemoveAll();
        AddWorm(record, "10, -100");
        // The object list was just emptied and refilled, so index 0 is the new worm.
        AddProperty(*record.objects[0], "nitro_ready", value);
        Worm().nitroEnabled = false;
        ASSERT_EQ(Build(BasicLayout()), 1);
        // The comparison is case-sensitive, so "True" and "yes" both leave the flag off.
        EXPECT_EQ(Worm().nitroEnabled, std::string(value) == "true") << value;
    }
}

TEST_F(LevelWorld, ASecondWormOrOneThatCannotBePlacedFailsTheLevel)
{
    // The fixture already added one worm, so this makes two.
    AddWorm(record, "20, -100");
    {
        ScopedLogCapture log;
        EXPECT_EQ(Build(BasicLayout()), 0);
        EXPECT_NE(log.All().find("one worm"), std::string::npos);
    }
    record.objects.RemoveAll();
    AddWorm(record, "20, -100");
    Worm().placeable = false;
    EXPECT_EQ(Build(BasicLayout()), 0);
    // Clearing after a failed build must work too, since the level stopped partway through with
    // some of its objects already made.
    level.ClearLevel();
}

// The layout cut at every interesting place, and with counts larger than
// the file: each read fails cleanly (the sanitizer build checks that the
// file and the half-read polygon are freed).
TEST_F(LevelWorld, DamagedLayoutsFailWithoutCrashOrLeak)
{
    const std::vector<uint8_t> whole = WriteTrlLayout(BasicLayout());
    // The head: name length, name "basic", four values, the count.
    const size_t head = 4 + 5 + 16 + 4;
    // The head is 4 + 5 + 16 + 4 = 29 bytes. The cuts fall in the name length (0 and 3), in the
    // name (6), in the polygon count (27), right after the head, at several places inside the
    // polygon data, and one byte before the end.
    const size_t cuts[] = {0,        3,         6,         head - 2,  head,
                           head + 1, head + 10, head + 40, head + 70, whole.size() - 1};
    for (size_t cut : cuts)
    {
        game.files[LAYOUT_PATH] = std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut));
        ScopedLogCapture log;
        EXPECT_EQ(level.CreateLevel(record), 0) << cut;
        EXPECT_NE(log.All().find("test.trl"), std::string::npos) << cut;
    }
    // Inflated counts: the polygon records, and the first polygon's points.
    struct Inflation
    {
        size_t offset;
        int32_t value;
    };
    const size_t firstRecord = head + 1;
    // Adds up the fields before the first polygon's point count. The 4 + 13 is the length and text
    // of "ID_EARTH_main", and the total is 30 + 50 = 80. Changing the file format or that name in
    // the basic layout moves this offset.
    const size_t points = firstRecord + 4 + 13 + 4 + 4 + 1 + 8 + 4 + 4 + 8;
    // The polygon count is the last field of the head, hence head - 4. Huge values claim more data
    // than the file has and negative ones make no sense as a count, while 2 points are readable
    // but too few for a polygon.
    const Inflation inflations[] = {
        {head - 4, 1000000}, {head - 4, -1}, {points, 100000000}, {points, -5}, {points, 2}};
    for (const Inflation& inflation : inflations)
    {
        std::vector<uint8_t> bytes = whole;
        std::memcpy(&bytes[inflation.offset], &inflation.value, 4);
        game.files[LAYOUT_PATH] = bytes;
        ScopedLogCapture log;
        EXPECT_EQ(level.CreateLevel(record), 0) << inflation.offset << " " << inflation.value;
    }
    // With no file stored at all, the level must fail in the same way as with a damaged one.
    game.files.erase(LAYOUT_PATH);
    EXPECT_EQ(level.CreateLevel(record), 0);
}

// ---------------------------------------------------------------- images

TEST_F(LevelWorld, ImageStepsNameEverySlotAndEndWithTheLastLayer)
{
    record.layout_bg = "bg";
    record.layout_bg_far = "far";
    record.layer_count = 2;
    record.layer_image[0] = "sky";
    record.layer_z[0] = 30;
    record.layer_image[1] = "front";
    record.layer_z[1] = -1;
    ASSERT_EQ(Build(BasicLayout()), 1);
    EXPECT_EQ(std::string(level.backgroundImageNames[0].GetDataConst()), "i_iphone\\bg");
    EXPECT_EQ(level.backgroundImageNames[1].Length(), 0);
    EXPECT_EQ(std::string(level.layerNames[1].GetDataConst()), "i_iphone\\front");
    EXPECT_EQ(level.layerDepths[1], -1);
    // Four background slots, two layers and one more make 7. Steps 0 to 3 are the slots, and steps
    // 4 and 5 are the layers.
    EXPECT_EQ(level.GetNumLocationsBitmaps(), 7);

    // No image files: a named slot fails its step, an empty one passes.
    ScopedLogCapture log;
    EXPECT_EQ(level.LoadLocationBitmapByStep(0), 0);
    EXPECT_EQ(level.LoadLocationBitmapByStep(1), 1);
    EXPECT_EQ(level.RunLevel(false), 0);
    // With the names emptied, the remaining steps can pass without image files, so the test can
    // watch when imagesLoaded changes: not at step 3 while layers remain, not at the first layer,
    // but at the last one.
    level.layerNames[0] = CommonString();
    level.layerNames[1] = CommonString();
    level.backgroundImageNames[3] = CommonString();
    EXPECT_EQ(level.LoadLocationBitmapByStep(3), 1);
    EXPECT_FALSE(level.imagesLoaded);
    EXPECT_EQ(level.LoadLocationBitmapByStep(4), 1);
    EXPECT_FALSE(level.imagesLoaded);
    EXPECT_EQ(level.LoadLocationBitmapByStep(5), 1);
    EXPECT_TRUE(level.imagesLoaded);
    // Steps outside the range, past the end or negative, load nothing and still report success.
    EXPECT_EQ(level.LoadLocationBitmapByStep(6), 1);
    EXPECT_EQ(level.LoadLocationBitmapByStep(-1), 1);
}

TEST_F(LevelWorld, WithoutLayersTheFarSlotEndsLoadingAndRunLevelSortsByLevel)
{
    ASSERT_EQ(Build(BasicLayout()), 1);
    EXPECT_EQ(level.GetNumLocationsBitmaps(), 5);
    EXPECT_EQ(level.RunLevel(false), 0);
    for (int step = 0; step < 4; step++)
        EXPECT_EQ(level.LoadLocationBitmapByStep(step), 1);
    EXPECT_TRUE(level.imagesLoaded);
    std::vector<std::string> log;
    CProbe* probe = new CProbe(&game, &log, "probe");
    probe->drawingLevel = 50;
    level.AddObject(probe);
    ASSERT_EQ(level.RunLevel(false), 1);
    // RunLevel loads an object's sprites before it initialises it, and this exact log also shows
    // that each happened once and nothing was drawn.
    EXPECT_EQ(log, (std::vector<std::string>{"load probe", "init probe"}));
    for (int k = 1; k < level.allObjects.GetCount(); k++)
        EXPECT_LE(level.allObjects[k - 1]->drawingLevel, level.allObjects[k]->drawingLevel);
    // The sky sorts behind the probe's level of 50, so its own level is at least that high.
    EXPECT_EQ(level.allObjects[level.allObjects.GetCount() - 1]->identifier.IsEqual("ID_SKY"), true);

    // Running the level again loads the sprites again, so a single object that fails now makes the
    // whole start fail.
    probe->loadResult = 0;
    EXPECT_EQ(level.RunLevel(false), 0);
}

TEST_F(LevelWorld, TheFarImageTakesItsFastFormOnlyOnOlderDevicesOutsideDashAndCountdown)
{
    struct Case
    {
        bool gles2;
        int mode;
        const char* name;
    };
    // Only the second case has both an older device and a mode other than 2 and 5, so only it gets
    // the "_fast" ending.
    const Case cases[] = {{true, 0, "i_iphone\\far"},
                          {false, 0, "i_iphone\\far_fast"},
                          {false, 2, "i_iphone\\far"},
                          {false, 5, "i_iphone\\far"}};
    record.layout_bg_far = "far";
    for (const Case& c : cases)
    {
        // Loading writes the chosen name back into slot 3, so each case needs a new build to start
        // again from the record's plain "far".
        ASSERT_EQ(Build(BasicLayout()), 1);
        game.gles2 = c.gles2;
        game.levelWindow.gameMode = c.mode;
        ScopedLogCapture log;
        EXPECT_EQ(level.LoadLocationBitmapByStep(3), 0);
        EXPECT_EQ(std::string(level.backgroundImageNames[3].GetDataConst()), c.name);
        // Loading again, as after a restore, looks for the same picture.
        EXPECT_EQ(level.LoadLocationBitmapByStep(3), 0);
        EXPECT_EQ(std::string(level.backgroundImageNames[3].GetDataConst()), c.name);
    }
}

// An outline of fewer than 3 points has no inside: the earth-depth walk
// would ask for a vertex that is not there.
TEST_F(LevelWorld, PolygonsOfFewerThanThreePointsAreRefused)
{
    TrlLayout layout = BasicLayout();
    // The line is added after the basic layout's valid polygons, which shows that one bad outline
    // refuses the whole level instead of being skipped.
    layout.polygons.push_back(level_test::Polygon("ID_EARTH_line", 0, 0, {{0, 0}, {100, -10}}));
    ScopedLogCapture log;
    EXPECT_EQ(Build(layout), 0);
    EXPECT_NE(log.All().find("fewer than 3 points"), std::string::npos);
}

TEST_F(LevelWorld, AbilityNoticesReachTheWindowAndARefusalEndsTheGame)
{
    EXPECT_EQ(level.WormNotificationSpecialAbilityAvailable(1, true), 1);
    EXPECT_EQ(game.levelWindow.interfaceCalls, (std::vector<int>{3}));
    // This has to be checked before the second notice, which ends the game. No level is built
    // here, so notices must reach the window even without one.
    EXPECT_FALSE(game.IsFinished());
    EXPECT_EQ(level.WormNotificationSpecialAbilityAvailable(3, false), 0);
    EXPECT_TRUE(game.IsFinished());
}
