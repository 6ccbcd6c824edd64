// The level world's saved record: written, restored into a fresh world of
// the same level and written again byte for byte; the world's own worm and
// tunnel accepted once and only among the live objects; damaged, cut and
// inflated records refused without a hang, a leak or a crash; a buffer too
// small for the world never reported as saved.
#include "ActorWithAI.h"
#include "BackgroundObject.h"
#include "LevelManager.h"
#include "LevelTestGame.h"
#include "LogCapture.h"
#include "Parachute.h"
#include "serializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using level_test::AddProperty;
using level_test::BasicLayout;
using level_test::Box;
using level_test::CFakeWorm;
using level_test::CLevelTestGame;
using level_test::F;
using level_test::V;
using world_test::ReadableFile;
using world_test::WritableFile;
using world_test::WrittenBytes;

namespace
{

typedef CGameDataStorage::TLevelData TLevelData;
typedef CGameDataStorage::TLevelObjectData TLevelObjectData;

std::vector<std::string>* g_pLog = nullptr;

// A saved actor with a field of its own; its class is given by the kind it
// was made for.
class CSaveProbe : public CActorWithAI
{
public:
    CSaveProbe(CGameBase* game, int kindType) : CActorWithAI(game)
    {
        type = kindType;
        // As every actor of the game is once it runs (a saved "none" reads
        // back as calm).
        currentActivity = &CActorWithAI::ActivityCalm;
    }
    ~CSaveProbe() override
    {
        if (g_pLog)
            g_pLog->push_back("delete " + std::to_string(payload));
    }
    int SelectVariant(int kind) override
    {
        variant = kind;
        return 1;
    }
    int LoadSprites() override { return 1; }
    int Init() override { return 1; }
    bool CanNoticeObject(const CDynamicObject*) const override { return false; }
    void AnalizeSituation() override {}
    int Serialize(IFile* file, bool writing) override
    {
        if (CActorWithAI::Serialize(file, writing) != 1)
            return 0;
        SerializeHelper2 helper(file, writing);
        helper.Serialize(payload);
        unsigned int target = writing ? PointerIdOf(targetPointer) : 0;
        helper.Serialize(target);
        if (!writing)
        {
            targetPointer = nullptr;
            savedTarget = target;
        }
        if (!writing && payload == FAILING_PAYLOAD)
            return 0;
        return helper.IsComplete() ? 1 : 0;
    }
    void RestoreMissingPointers() override
    {
        CActorWithAI::RestoreMissingPointers();
        targetPointer = GetWorldServices(game)->FindObjectWithPointerId(savedTarget);
    }

    static const int FAILING_PAYLOAD = -77;
    int payload = 0;
    // Written as the saved id of the object it points at.
    CBaseObject* targetPointer = nullptr;
    unsigned int savedTarget = 0;
};

CBaseObject* MakeProbe(EObjectKindClass kindClass, CGameBase* game)
{
    switch (kindClass)
    {
    case KIND_CLASS_HUMAN:
        return new CSaveProbe(game, OBJECT_TYPE_HUMAN);
    case KIND_CLASS_TANK:
        return new CSaveProbe(game, OBJECT_TYPE_TANK);
    case KIND_CLASS_UFO:
        return new CSaveProbe(game, OBJECT_TYPE_FLYING_SAUCER);
    default:
        return nullptr;
    }
}

// Where two records first differ; -1 when they are the same.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; i++)
        if (a[i] != b[i])
            return long(i);
    return a.size() == b.size() ? -1 : long(common);
}

// Offsets in the record of a world with no objects.
enum
{
    OFFSET_LIVE_COUNT = 0,
    OFFSET_DESTROYED_COUNT = 4,
    OFFSET_ACTIVE_LEFT = 8,
    OFFSET_LAYOUT_WIDTH = 8 + 8 + 4 + 8,
    OFFSET_SPEED_COUNT = 82,
};

class LevelSave : public ::testing::Test
{
protected:
    LevelSave()
    {
        g_pLog = &log;
        m_pSavedKindConstructor = KindConstructor();
        KindConstructor() = MakeProbe;
        game.files["levels_layouts\\test.trl"] = WriteTrlLayout(BasicLayout());
        record.name = "test";
        record.layout_file = "test";
        record.active_area[0] = -400;
        record.active_area[1] = 400;
        record.max_objects = 20;
        TLevelObjectData* worm = new TLevelObjectData;
        worm->name = "player";
        worm->type = "worm";
        AddProperty(*worm, "position", "10, -100");
        AddProperty(*worm, "direction", "1, 0");
        AddProperty(*worm, "segments_number", "12");
        record.objects.Add(worm);
    }
    ~LevelSave() override
    {
        worlds.clear();
        KindConstructor() = m_pSavedKindConstructor;
        g_pLog = nullptr;
    }

    // A new world of the test level, as a resume builds one before the
    // saved state is read into it; the game's world from now on.
    CLevelManager& FreshWorld()
    {
        worlds.emplace_back(new CLevelManager(&game));
        CLevelManager& world = *worlds.back();
        game.level = &world;
        EXPECT_EQ(world.CreateLevel(record), 1);
        return world;
    }

    CSaveProbe* AddProbe(CLevelManager& world, int type, int variant, int payload, double x)
    {
        CSaveProbe* probe = static_cast<CSaveProbe*>(world.objectCreator.CreateObject(type, variant));
        probe->payload = payload;
        probe->position = V(x, 0);
        world.AddObject(probe);
        return probe;
    }

    // A level in play: actors, one destroyed, a reference between two, a
    // chain explosion pending, a full speed history.
    CLevelManager& PlayedWorld()
    {
        CLevelManager& world = FreshWorld();
        CSaveProbe* a = AddProbe(world, OBJECT_TYPE_HUMAN, 3, 11, 20);
        AddProbe(world, OBJECT_TYPE_TANK, 2, 12, -30);
        CSaveProbe* dead = static_cast<CSaveProbe*>(world.objectCreator.CreateObject(OBJECT_TYPE_HUMAN, 1));
        dead->payload = 13;
        dead->destroyed = true;
        world.destroyedObjects.Add(dead);
        a->targetPointer = dead;
        world.maxCrates = 3;
        world.maxRocks = 4;
        world.maxUndergroundAnimals = 5;
        world.cameraScale = F(0.75);
        world.lastSectionHit = V(0.5, -0.25);
        for (int i = 0; i < 12; i++)
            world.wormSpeedHistory.Add(F(100 + i));
        ChainExplosionTimer timer;
        timer.ticksLeft = 3;
        timer.x = F(20);
        timer.damage = F(40);
        timer.radius = F(60);
        timer.chainDepth = 1;
        timer.sourceType = OBJECT_TYPE_CAR;
        timer.sourceVariant = 2;
        timer.sourceFlags = OBJECT_FLAG_VEHICLE | OBJECT_FLAG_ACTOR;
        timer.byWorm = true;
        world.AddPendingChainExplosion(timer);
        world.objectCreator.cargoPlaneCountdown = 42;
        return world;
    }

    std::vector<uint8_t> Save(CLevelManager& world)
    {
        game.level = &world;
        std::unique_ptr<CMemoryFile> file = WritableFile(1 << 20);
        EXPECT_EQ(world.Serialize(file.get(), true), 1);
        return WrittenBytes(*file);
    }

    int Restore(CLevelManager& world, const std::vector<uint8_t>& bytes)
    {
        game.level = &world;
        std::unique_ptr<CMemoryFile> file = ReadableFile(bytes);
        return world.Serialize(file.get(), false);
    }

    std::vector<std::string> log;
    CLevelTestGame game;
    TLevelData record;
    std::vector<std::unique_ptr<CLevelManager>> worlds;

private:
    TKindConstructor m_pSavedKindConstructor;
};

TEST_F(LevelSave, ARestoredWorldSavesTheSameBytesAndKeepsItsState)
{
    CLevelManager& played = PlayedWorld();
    const std::vector<uint8_t> saved = Save(played);

    CLevelManager& restored = FreshWorld();
    ASSERT_EQ(Restore(restored, saved), 1);
    EXPECT_EQ(FirstDifference(Save(restored), saved), -1);

    // The world's own worm and tunnel come back in place.
    EXPECT_GE(restored.allObjects.IndexOf(restored.GetWormObject()), 0);
    EXPECT_GE(restored.allObjects.IndexOf(&restored.wormPath), 0);
    EXPECT_EQ(restored.allObjects.GetCount(), played.allObjects.GetCount());
    EXPECT_EQ(restored.backgroundObjects.GetCount(), 3);
    EXPECT_EQ(restored.aiActors.GetCount(), 2);
    ASSERT_EQ(restored.destroyedObjects.GetCount(), 1);
    EXPECT_EQ(static_cast<CSaveProbe*>(restored.destroyedObjects[0])->payload, 13);
    // A reference between objects finds the restored object.
    CSaveProbe* a = nullptr;
    for (int i = 0; i < restored.allObjects.GetCount(); i++)
        if (CSaveProbe* probe = dynamic_cast<CSaveProbe*>(restored.allObjects[i]))
            if (probe->payload == 11)
                a = probe;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->targetPointer, restored.destroyedObjects[0]);
    EXPECT_EQ(restored.maxCrates, 3);
    EXPECT_EQ(restored.maxRocks, 4);
    EXPECT_EQ(restored.maxUndergroundAnimals, 5);
    EXPECT_EQ(restored.cameraScale, F(0.75));
    EXPECT_EQ(restored.lastSectionHit, V(0.5, -0.25));
    EXPECT_EQ(restored.objectCreator.cargoPlaneCountdown, 42);
    // The newest nine speeds, oldest first.
    ASSERT_EQ(restored.wormSpeedHistory.GetCount(), 9);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(restored.wormSpeedHistory[i], F(103 + i)) << i;
    // The pictures are loaded again before play goes on.
    EXPECT_FALSE(restored.imagesLoaded);
    EXPECT_EQ(restored.RunLevel(true), 0);
}

TEST_F(LevelSave, APendingChainExplosionFiresWhenItWouldHave)
{
    CLevelManager& played = PlayedWorld();
    CSaveProbe* standing = AddProbe(played, OBJECT_TYPE_HUMAN, 1, 21, 25);
    (void)standing;
    const std::vector<uint8_t> saved = Save(played);
    CLevelManager& restored = FreshWorld();
    ASSERT_EQ(Restore(restored, saved), 1);
    ASSERT_EQ(restored.chainTimers.GetCount(), 1);
    const ChainExplosionTimer& timer = *restored.chainTimers[0];
    EXPECT_EQ(timer.ticksLeft, 3);
    EXPECT_EQ(timer.sourceType, OBJECT_TYPE_CAR);
    EXPECT_EQ(timer.sourceVariant, 2);
    EXPECT_EQ(timer.sourceFlags, uint32_t(OBJECT_FLAG_VEHICLE | OBJECT_FLAG_ACTOR));
    EXPECT_TRUE(timer.byWorm);
    CSaveProbe* victim = nullptr;
    for (int i = 0; i < restored.allObjects.GetCount(); i++)
        if (CSaveProbe* probe = dynamic_cast<CSaveProbe*>(restored.allObjects[i]))
            if (probe->payload == 21)
                victim = probe;
    ASSERT_NE(victim, nullptr);
    restored.ProcessGroundLevelChainExplosions();
    restored.ProcessGroundLevelChainExplosions();
    EXPECT_EQ(restored.chainTimers.GetCount(), 1);
    EXPECT_EQ(victim->chainDepth, 0);
    restored.ProcessGroundLevelChainExplosions();
    EXPECT_EQ(restored.chainTimers.GetCount(), 0);
    EXPECT_EQ(victim->chainDepth, 2) << "hit by a blast of depth 1";
}

TEST_F(LevelSave, GenericTanksAndSaucersComeBackAsTheirFirstKindOnlyWhenLive)
{
    CLevelManager& played = FreshWorld();
    AddProbe(played, OBJECT_TYPE_TANK, 0, 1, 0);
    AddProbe(played, OBJECT_TYPE_FLYING_SAUCER, 0, 2, 0);
    for (int type : {OBJECT_TYPE_TANK, OBJECT_TYPE_FLYING_SAUCER})
    {
        CBaseObject* dead = played.objectCreator.CreateObject(type, 0);
        static_cast<CSaveProbe*>(dead)->destroyed = true;
        played.destroyedObjects.Add(dead);
    }
    const std::vector<uint8_t> saved = Save(played);
    CLevelManager& restored = FreshWorld();
    ASSERT_EQ(Restore(restored, saved), 1);
    int live = 0;
    for (int i = 0; i < restored.allObjects.GetCount(); i++)
        if (dynamic_cast<CSaveProbe*>(restored.allObjects[i]))
        {
            EXPECT_EQ(restored.allObjects[i]->variant, 1);
            live++;
        }
    EXPECT_EQ(live, 2);
    ASSERT_EQ(restored.destroyedObjects.GetCount(), 2);
    EXPECT_EQ(restored.destroyedObjects[0]->variant, 0);
    EXPECT_EQ(restored.destroyedObjects[1]->variant, 0);
}

// The factory makes no parachutes (this game's stand-in factory makes only
// people, tanks and saucers): a parachute comes back through its own
// constructor, and hangs its owner under it again.
TEST_F(LevelSave, AParachuteComesBackThroughItsOwnConstructor)
{
    CLevelManager& played = FreshWorld();
    CSaveProbe* owner = AddProbe(played, OBJECT_TYPE_HUMAN, 1, 31, 0);
    CParachute* canopy = new CParachute(&game);
    ASSERT_EQ(canopy->SelectVariant(0), 1);
    canopy->owner = owner;
    owner->parachute = canopy;
    owner->parachuteInUse = true;
    played.AddObject(canopy);
    const std::vector<uint8_t> saved = Save(played);
    CLevelManager& restored = FreshWorld();
    ASSERT_EQ(Restore(restored, saved), 1);
    CParachute* back = nullptr;
    CSaveProbe* hanging = nullptr;
    for (int i = 0; i < restored.allObjects.GetCount(); i++)
    {
        if (CParachute* p = dynamic_cast<CParachute*>(restored.allObjects[i]))
            back = p;
        if (CSaveProbe* probe = dynamic_cast<CSaveProbe*>(restored.allObjects[i]))
            hanging = probe;
    }
    ASSERT_NE(back, nullptr);
    ASSERT_NE(hanging, nullptr);
    EXPECT_EQ(back->owner, hanging);
    EXPECT_EQ(hanging->parachute, back);
    EXPECT_EQ(FirstDifference(Save(restored), saved), -1);
}

// A damaged or hostile record that names the world's own worm or tunnel
// where they cannot be: filing them twice or into the destroyed list would
// later delete a member of the world.
TEST_F(LevelSave, TheWormAndItsTunnelAreTakenOnceAndOnlyAmongTheLive)
{
    struct Case
    {
        const char* name;
        bool wormTwice, pathTwice, wormDestroyed, pathDestroyed;
    };
    const Case cases[] = {
        {"the worm twice", true, false, false, false},
        {"the tunnel twice", false, true, false, false},
        {"the worm among the destroyed", false, false, true, false},
        {"the tunnel among the destroyed", false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLevelManager& source = FreshWorld();
        CBaseObject* worm = source.GetWormObject();
        if (c.wormTwice)
            source.allObjects.Add(worm);
        if (c.pathTwice)
            source.allObjects.Add(&source.wormPath);
        if (c.wormDestroyed)
            source.destroyedObjects.Add(worm);
        if (c.pathDestroyed)
            source.destroyedObjects.Add(&source.wormPath);
        const std::vector<uint8_t> saved = Save(source);
        // The source world lets go of its members before its lists delete.
        if (c.pathDestroyed)
            source.destroyedObjects.RemoveAt(source.destroyedObjects.IndexOf(&source.wormPath));

        CLevelManager& restored = FreshWorld();
        ScopedLogCapture capture;
        EXPECT_EQ(Restore(restored, saved), 0);
        EXPECT_NE(capture.All().find("cannot be"), std::string::npos) << capture.All();
        EXPECT_LT(restored.destroyedObjects.IndexOf(restored.GetWormObject()), 0);
        EXPECT_LT(restored.destroyedObjects.IndexOf(&restored.wormPath), 0);
        int wormEntries = 0;
        for (int i = 0; i < restored.allObjects.GetCount(); i++)
            wormEntries += restored.allObjects[i] == restored.GetWormObject() ? 1 : 0;
        EXPECT_LE(wormEntries, 1);
    }
}

TEST_F(LevelSave, DamagedCountsFailAtOnce)
{
    CLevelManager& empty = FreshWorld();
    // A world without objects: the counts sit at fixed places.
    while (empty.allObjects.GetCount() > 0)
    {
        CBaseObject* object = empty.allObjects[0];
        empty.RemoveObject(object, object != empty.GetWormObject() && object != &empty.wormPath);
    }
    const std::vector<uint8_t> saved = Save(empty);
    ASSERT_GT(saved.size(), size_t(OFFSET_SPEED_COUNT + 4));
    struct Case
    {
        const char* name;
        int offset;
        int value;
    };
    const int timerCountOffset = OFFSET_SPEED_COUNT + 4;
    const Case cases[] = {
        {"a huge live count", OFFSET_LIVE_COUNT, 0x7fffffff},
        {"a negative live count", OFFSET_LIVE_COUNT, -1},
        {"one live object too many", OFFSET_LIVE_COUNT, 1},
        {"a huge destroyed count", OFFSET_DESTROYED_COUNT, 0x40000000},
        {"a negative destroyed count", OFFSET_DESTROYED_COUNT, -5},
        {"ten speeds", OFFSET_SPEED_COUNT, 10},
        {"a negative speed count", OFFSET_SPEED_COUNT, -1},
        {"a huge timer count", timerCountOffset, 0x7fffffff},
        {"a negative timer count", timerCountOffset, -2},
        {"one timer too many", timerCountOffset, 1},
        {"an active area without width", OFFSET_ACTIVE_LEFT, 400},
        {"a layout wider than the level's", OFFSET_LAYOUT_WIDTH, 5000 << 16},
        {"a layout without width", OFFSET_LAYOUT_WIDTH, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> damaged = saved;
        std::memcpy(damaged.data() + c.offset, &c.value, 4);
        CLevelManager& restored = FreshWorld();
        ScopedLogCapture capture;
        EXPECT_EQ(Restore(restored, damaged), 0);
        EXPECT_FALSE(capture.All().empty());
    }
    CLevelManager& restored = FreshWorld();
    EXPECT_EQ(Restore(restored, saved), 1);
}

TEST_F(LevelSave, EveryCutOfTheRecordFailsCleanly)
{
    CLevelManager& played = PlayedWorld();
    const std::vector<uint8_t> saved = Save(played);
    CLevelManager& restored = FreshWorld();
    ScopedLogCapture capture;
    for (size_t length = 0; length < saved.size(); length++)
    {
        const std::vector<uint8_t> cut(saved.begin(), saved.begin() + long(length));
        ASSERT_EQ(Restore(restored, cut), 0) << length;
    }
    // Bytes beyond the record are another record's.
    std::vector<uint8_t> longer = saved;
    longer.push_back(0x5a);
    EXPECT_EQ(Restore(restored, longer), 1);
    EXPECT_EQ(FirstDifference(Save(restored), saved), -1);
}

TEST_F(LevelSave, AnObjectWhoseRecordFailsIsDeletedAndTheRestoreFails)
{
    CLevelManager& played = FreshWorld();
    AddProbe(played, OBJECT_TYPE_HUMAN, 1, CSaveProbe::FAILING_PAYLOAD, 0);
    const std::vector<uint8_t> saved = Save(played);
    CLevelManager& restored = FreshWorld();
    log.clear();
    ScopedLogCapture capture;
    EXPECT_EQ(Restore(restored, saved), 0);
    EXPECT_EQ(log, std::vector<std::string>{"delete " + std::to_string(CSaveProbe::FAILING_PAYLOAD)});
    EXPECT_NE(capture.All().find("damaged"), std::string::npos);
}

TEST_F(LevelSave, AKindTheFactoryDoesNotKnowFailsTheRestore)
{
    CLevelManager& played = FreshWorld();
    CSaveProbe* stranger = AddProbe(played, OBJECT_TYPE_HUMAN, 1, 5, 0);
    stranger->type = 99;
    const std::vector<uint8_t> saved = Save(played);
    CLevelManager& restored = FreshWorld();
    ScopedLogCapture capture;
    EXPECT_EQ(Restore(restored, saved), 0);
    EXPECT_NE(capture.All().find("no object of kind (99, 1)"), std::string::npos) << capture.All();
}

// The worm moves through scenery by pointer: a saved polygon that asks to
// leave would be deleted by the next tick under the worm.
TEST_F(LevelSave, ScenerySavedAsLeavingFailsTheRestore)
{
    CLevelManager& played = FreshWorld();
    ASSERT_GT(played.backgroundObjects.GetCount(), 0);
    played.backgroundObjects[0]->removed = true;
    const std::vector<uint8_t> saved = Save(played);
    CLevelManager& restored = FreshWorld();
    ScopedLogCapture capture;
    EXPECT_EQ(Restore(restored, saved), 0);
    EXPECT_NE(capture.All().find("scenery object that asks to leave"), std::string::npos) << capture.All();
}

// The checkpoint buffer never grows: a world too big for it is a failed
// save, never a short one.
TEST_F(LevelSave, AWorldTooBigForItsBufferIsNotSaved)
{
    CLevelManager& played = PlayedWorld();
    const std::vector<uint8_t> saved = Save(played);
    for (size_t size : {size_t(0), size_t(10), saved.size() / 2, saved.size() - 1})
    {
        std::unique_ptr<CMemoryFile> file = WritableFile(int(size));
        EXPECT_EQ(played.Serialize(file.get(), true), 0) << size;
    }
    std::unique_ptr<CMemoryFile> exact = WritableFile(int(saved.size()));
    EXPECT_EQ(played.Serialize(exact.get(), true), 1);
}

} // namespace

// ------------------------------------------------------- the demo level

#include "LevelDemoGame.h"
#include "Worm.h"

namespace
{

using level_demo::CDemoLevelRun;
using level_demo::CLevelDemoGame;

std::vector<uint8_t> SaveWorld(CLevelManager& world, int capacity = 1 << 20)
{
    std::unique_ptr<CMemoryFile> file = WritableFile(capacity);
    EXPECT_EQ(world.Serialize(file.get(), true), 1);
    return WrittenBytes(*file);
}

// A seeded run of the campaign's demo level, saved; the record restored
// into a fresh world of the level and saved again at once gives the same
// bytes; two fresh worlds restored from it, readied and run on from the same
// random cursors end in the same state.
TEST(LevelDemoSave, ARestoredDemoLevelRunsOnAsItsTwin)
{
    CLevelDemoGame game;
    ASSERT_TRUE(game.loaded);
    level_demo::SeedRandomTables(5);
    g_nLastObjectedCheckedAI = 0;
    std::vector<uint8_t> saved;
    {
        CDemoLevelRun played(game, "level1", 0);
        ASSERT_TRUE(played.Build());
        played.StartSpawning();
        played.Run(400);
        ASSERT_GT(played.world.actors.GetCount(), 2);
        // The finger leaves the pad first: a restored worm waits for new
        // touches, so steering in the record would not come back.
        CWorm* worm = played.world.GetGameWorm();
        ASSERT_NE(worm, nullptr);
        worm->turnTargetDirection = TVector2D_16();
        worm->turningToTarget = false;
        worm->inputBurrowAcceleration = worm->inputTurnSpeed = FIXED_FLOAT_16();
        worm->inputDirection = TVector2D_16();
        worm->inputLockTicks = 0;
        worm->inputLocked = false;
        saved = SaveWorld(played.world);
    }
    ASSERT_GT(saved.size(), 100u);

    uint64_t hashes[2] = {0, 0};
    int objects[2] = {0, 0};
    for (int twin = 0; twin < 2; twin++)
    {
        SCOPED_TRACE(twin);
        // Building, restoring and readying draw random values too (the
        // drawing-order sort, kinds that pick numbers in Init): both twins
        // start them from the same place.
        level_demo::SeedRandomTables(9);
        CDemoLevelRun run(game, "level1", 0);
        ASSERT_EQ(run.world.CreateLevel(*run.record), 1);
        std::unique_ptr<CMemoryFile> in = ReadableFile(saved);
        ASSERT_EQ(run.world.Serialize(in.get(), false), 1);
        EXPECT_EQ(FirstDifference(SaveWorld(run.world), saved), -1);
        ASSERT_TRUE(run.Ready());
        run.StartSpawning();
        level_demo::SeedRandomTables(9);
        g_nLastObjectedCheckedAI = 0;
        // The window's own counters (scores, screams, explosion sounds)
        // are no part of the world's record: each twin starts from the same.
        game.window = world_test::CFakePlayWindow();
        run.Run(300, 400);
        hashes[twin] = run.StateHash();
        objects[twin] = run.world.allObjects.GetCount();
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(objects[0], objects[1]);
}

// The checkpoint buffer holds the world of the busiest demo level with room
// to spare; a world that outgrows it is refused, never saved short.
TEST(LevelDemoSave, TheBusiestDemoWorldFitsTheCheckpointBuffer)
{
    CLevelDemoGame game;
    ASSERT_TRUE(game.loaded);
    size_t largest = 0;
    std::string where;
    for (const CLevelDemoGame::TDemoLevel& demo : game.Levels())
    {
        level_demo::SeedRandomTables(3);
        CDemoLevelRun run(game, demo.id, demo.mode);
        ASSERT_TRUE(run.Build()) << demo.id;
        run.StartSpawning();
        run.world.maxObjects = 50;
        for (int i = 0; i < 6; i++)
        {
            run.Run(200, i * 200);
            const size_t size = SaveWorld(run.world).size();
            if (size > largest)
            {
                largest = size;
                where = demo.id + " at tick " + std::to_string((i + 1) * 200);
            }
        }
        std::unique_ptr<CMemoryFile> small = WritableFile(int(SaveWorld(run.world).size() - 1));
        EXPECT_EQ(run.world.Serialize(small.get(), true), 0) << demo.id;
    }
    RecordProperty("largest_world_record", int(largest));
    std::printf("largest world record: %zu bytes (%s)\n", largest, where.c_str());
    EXPECT_LT(largest, size_t(100000 / 2)) << where;
}

} // namespace

namespace
{

// A restore over a world in play: every object it held, live or
// destroyed, goes without touching another that went before it.
TEST(LevelDemoSave, ARestoreOverAPlayedWorldReplacesEverything)
{
    CLevelDemoGame game;
    ASSERT_TRUE(game.loaded);
    level_demo::SeedRandomTables(8);
    CDemoLevelRun run(game, "level1", 0);
    ASSERT_TRUE(run.Build());
    run.StartSpawning();
    run.Run(300);
    const std::vector<uint8_t> early = SaveWorld(run.world);
    // The worm's mega bonus among the actors: some die and linger in the
    // destroyed list.
    for (int i = 0; i < run.world.actors.GetCount(); i++)
        if (run.world.actors[i]->type != OBJECT_TYPE_WORM)
        {
            run.world.StartMegaExplosionAt(run.world.actors[i]->position);
            break;
        }
    int mostDestroyed = 0;
    for (int tick = 300; tick < 340 && mostDestroyed == 0; tick++)
    {
        run.Run(1, tick);
        mostDestroyed = run.world.destroyedObjects.GetCount();
    }
    std::unique_ptr<CMemoryFile> in = ReadableFile(early);
    EXPECT_GT(mostDestroyed, 0) << "something was destroyed to replace";
    ASSERT_EQ(run.world.Serialize(in.get(), false), 1);
    ASSERT_TRUE(run.Ready());
    run.Run(100, 400);
}

} // namespace
