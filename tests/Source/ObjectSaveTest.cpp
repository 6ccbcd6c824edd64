// The saved-game records of the moving objects and their kinds: a world
// saved, read into a fresh world and saved again gives the same bytes, and
// runs on as the original does; references come back only to objects of
// the right class that saved the other side of the link; damaged and
// truncated records fail cleanly.
#include "Animal.h"
#include "Bird.h"
#include "Car.h"
#include "DrillBomb.h"
#include "FireHydrant.h"
#include "Human.h"
#include "Item.h"
#include "JetpackRider.h"
#include "LaserBeam.h"
#include "LogCapture.h"
#include "Mine.h"
#include "ObjectSaveScene.h"
#include "PoliceCar.h"
#include "Rocket.h"
#include "Tank.h"
#include "UndergroundAnimal.h"
#include "UndergroundVehicle.h"
#include "WaterStream.h"
#include "Weapon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace world_test;

namespace
{

// The human variant used where a scene needs a weapon from the start: adding a rifle to it gives
// two mounts, and the reloading scene takes mount 0 straight away.
const int SOLDIER = 7;

// A creature test game with the extra sprite sets for cars, hydrants, vehicles and items. Both the
// saving and the loading side use this class, so a kind that one game can make can be made again
// by the other while a save is read.
class CSaveTestGame : public CCreatureTestGame
{
public:
    CSaveTestGame()
    {
        const char* cars[] = {"Car1", "Car1Wheel", "CarMilitaryTruck", "CarMilitaryTruckWheel"};
        for (const char* name : cars)
            AddLoadedSet(name, 4, 40, 15);
        AddLoadedSet("fire_hydrant", 1, 6, 12);
        const char* vehicles[] = {"CarPolice",      "CarPoliceWheel", "CarPoliceLights", "Tank",
                                  "TankTrackRight", "buldozer_body",  "buldozer_blink",  "Stone",
                                  "Crate",          "BasketBall",     "Basket"};
        for (const char* name : vehicles)
            AddLoadedSet(name, 2, 40, 20);
        // The lowest object in the scenes is the worm at y = -300, so the depth is chosen larger
        // than that.
        combatWorld.earthDepth = F(400);
    }
};

// Gives an object a 10 by 10 square centred on its own position, for the plain objects that are
// built here directly and not through an object kind.
void GiveSquare(CObjectWithShape& object)
{
    const TVector2D_16 corners[4] = {V(-5, 5), V(5, 5), V(5, -5), V(-5, -5)};
    object.SetShape(corners, 4);
}

// Fills many fields with distinct values other than zero, so that a field lost on the way through
// the record shows up as a byte difference. The world owns the crate once it is added; the
// returned pointer is only for further setup.
CDynamicObject* Crate(TSavedScene& scene, double x, double y)
{
    CDynamicObject* crate = new CDynamicObject(&scene.game);
    crate->variant = PLAIN_DYNAMIC;
    GiveSquare(*crate);
    crate->position = V(x, y);
    crate->speed = F(12.5);
    crate->movementDirection = V(1, 0);
    crate->angularSpeed = F(0.5);
    crate->airDrag = F(1);
    crate->maxHealth = F(40);
    crate->noticeableKinds = 0x4;
    scene.Add(crate);
    return crate;
}

// The worm is what the AI actors of the scenes notice. Add it before its watchers where a test
// relies on it being object 0, as the reference tests do.
CTestWorm* Worm(TSavedScene& scene, double x, double y)
{
    CTestWorm* worm = new CTestWorm(&scene.game, V(x, y));
    worm->health = F(100);
    scene.Add(worm);
    return worm;
}

// Makes an object through the game, places it and hands it to the scene. Returns null, with
// nothing added, when the kind cannot be made. T has to fit the type and variant, because one type
// code can cover several classes.
template <class T> T* Kind(TSavedScene& scene, int type, int variant, double x, double y)
{
    std::unique_ptr<T> made = scene.game.Make<T>(type, variant);
    if (!made)
        return nullptr;
    made->position = V(x, y);
    // Done after the position is set, so that the line of sight is set up for the place where the
    // object will stand.
    made->SetupLineOfSight();
    // Ownership passes from the unique_ptr to the world here; keeping both would delete the object
    // twice.
    T* kept = made.release();
    scene.Add(kept);
    return kept;
}

// A shot as a weapon fires it.
template <class T> T* Shot(TSavedScene& scene, int kind, TVector2D_16 at, TVector2D_16 velocity)
{
    CBaseObject* made = MakeSavedKind(scene.game, OBJECT_TYPE_PROJECTILE, kind);
    // The cast gives null both when nothing was made and when the kind is another class. The
    // delete below covers both, since deleting null does nothing.
    T* shot = dynamic_cast<T*>(made);
    if (!shot)
    {
        delete made;
        return nullptr;
    }
    shot->position = at;
    // Speed and direction are kept apart, so the velocity is split: (100, 50) becomes a speed of
    // about 111.8 and a direction of about (0.89, 0.45).
    shot->speed = velocity.Length();
    TVector2D_16 direction = velocity;
    direction.Normalize();
    shot->movementDirection = direction;
    // A shot dropped with no velocity has no direction to point in, so it gets (0, 1) instead of a
    // zero rotation. The drilling bomb takes this path.
    shot->rotation = direction == TVector2D_16() ? V(0, 1) : direction;
    shot->damage = shot->baseDamage;
    // Sent once position, motion and damage are in place, so that the handler of the event sees a
    // complete shot. The object joins the scene only afterwards.
    shot->NotifyObjectEvent(nullptr, PROJECTILE_EVENT_FIRED);
    scene.Add(shot);
    return shot;
}

// Each scene: objects with every kind of state the class holds, and the
// links that a level builds between them.
struct SceneCase
{
    const char* name;
    // Fills an empty scene and may tick it. Ticks can draw from the global random tables, so
    // callers reset those first to get the same scene each time.
    std::function<void(TSavedScene&)> build;
    // Runs on like the original; false where the kind keeps state that its
    // record leaves out by design.
    bool runsOnIdentically;
};

// The table that the round trip, run-on and truncation tests all walk, so a new entry is covered
// by the three of them. Many builders end with their own EXPECT lines: these prove that the wanted
// state, such as a lock or an open parachute, was really reached before the save. Without them a
// scene could silently stop testing what its name says.
const SceneCase SCENES[] = {
    {"a dynamic object in motion", [](TSavedScene& s) { Crate(s, 10, 50); }, true},
    {"a crate under its parachute",
     [](TSavedScene& s)
     {
         // The parachute reaches the world without passing through Add. AdoptAdded then puts it in
         // the save order; otherwise it would get no number and no record, and the crate's
         // reference could not be restored.
         Crate(s, 10, 150)->UseParachute(F(0), F(20));
         s.AdoptAdded();
     },
     true},
    {"an actor that remembers a collision",
     [](TSavedScene& s)
     {
         // Added ahead of the actor, so the actor's remembered collision refers to an object whose
         // record comes earlier in the stream.
         CDynamicObject* crate = Crate(s, 30, 5);
         CActor* actor = new CActor(&s.game);
         actor->variant = PLAIN_ACTOR;
         GiveSquare(*actor);
         actor->health = F(30);
         actor->lineOfSightWidth = F(100);
         actor->lineOfSightHeight = F(40);
         // Uses the width and height given just above, so it has to follow them.
         actor->SetupLineOfSight();
         actor->TakeDamage(F(5), true, 3);
         s.Add(actor);
         actor->CollisionOccured(crate);
     },
     true},
    {"a soldier with two weapons watching the worm",
     [](TSavedScene& s)
     {
         Worm(s, 60, 10);
         CHuman* soldier = Kind<CHuman>(s, OBJECT_TYPE_HUMAN, SOLDIER, 0, 10);
         // The second mount makes the mount list longer than one entry, which a record with a
         // single weapon would not test.
         soldier->AddWeapon(
             dynamic_cast<CDynamicObject*>(CObjectCreator(&s.game).CreateWeapon(WEAPON_KIND_RIFLE)), V(3, 4));
         // Three ticks give the soldier time to notice the worm, so the save holds a link with two
         // sides: the noticed list here and the worm's observer list.
         for (int i = 0; i < 3; i++)
             s.Tick();
         EXPECT_EQ(soldier->weaponMounts.GetCount(), 2);
         EXPECT_EQ(soldier->noticedObjects.GetCount(), 1);
     },
     true},
    {"a tiger and a penguin near the worm",
     [](TSavedScene& s)
     {
         Worm(s, 150, 10);
         Kind<CAnimal>(s, OBJECT_TYPE_ANIMAL, ANIMAL_TIGER, 0, 10);
         Kind<CAnimal>(s, OBJECT_TYPE_ANIMAL, ANIMAL_PENGUIN, 40, 10);
         for (int i = 0; i < 3; i++)
             s.Tick();
     },
     true},
    {"a bird over the worm",
     [](TSavedScene& s)
     {
         Worm(s, 20, 10);
         Kind<CBird>(s, OBJECT_TYPE_BIRD, 1, 0, 90);
         for (int i = 0; i < 3; i++)
             s.Tick();
     },
     true},
    {"a lizard under the ground",
     [](TSavedScene& s)
     {
         // No worm in this scene: the lizard is saved with nothing placed for it to notice.
         Kind<CUndergroundAnimal>(s, OBJECT_TYPE_UNDERGROUND_ANIMAL, UNDERGROUND_LIZARD, 0, -100);
         for (int i = 0; i < 3; i++)
             s.Tick();
     },
     true},
    // The rider's burst timers are not part of its record.
    {"a jetpack rider",
     [](TSavedScene& s)
     {
         Worm(s, 80, 10);
         // The rider shares its type code with the soldiers; variant 12 is what selects the other
         // class, both here and when the record is read.
         Kind<CJetpackRider>(s, OBJECT_TYPE_HUMAN, 12, 0, 10);
         for (int i = 0; i < 3; i++)
             s.Tick();
     },
     false},
    {"a soldier whose weapon is reloading",
     [](TSavedScene& s)
     {
         CHuman* soldier = Kind<CHuman>(s, OBJECT_TYPE_HUMAN, SOLDIER, 0, 10);
         CWeapon* gun = MountedWeapon(soldier->weaponMounts[0]);
         // Emptied first so that Reload has a clip to fill. One tick later the countdown must
         // still be running, which puts a half-finished reload in the record.
         gun->roundsInClip = 0;
         gun->Reload();
         s.Tick();
         EXPECT_GT(gun->reloadTicks, 0);
     },
     true},
    {"a locked rocket",
     [](TSavedScene& s)
     {
         CRocket* rocket = Shot<CRocket>(s, PROJECTILE_KIND_ROCKET, V(10, 100), V(100, 50));
         rocket->targetPoint = V(300, 0);
         // Long enough for the rocket to lock; the check below fails if a change to its timing
         // leaves it unlocked at the save.
         for (int i = 0; i < 20; i++)
             s.Tick();
         EXPECT_TRUE(rocket->locked);
     },
     true},
    {"a drilling bomb",
     [](TSavedScene& s)
     {
         CDrillBomb* bomb = Shot<CDrillBomb>(s, PROJECTILE_KIND_DRILL_BOMB, V(0, 12), TVector2D_16());
         // From y = 12 with no velocity the bomb has six ticks to reach the ground and begin
         // drilling.
         for (int i = 0; i < 6; i++)
             s.Tick();
         EXPECT_TRUE(bomb->drilling);
     },
     true},
    {"a mine hanging under its parachute",
     [](TSavedScene& s)
     {
         CMine* mine = Shot<CMine>(s, PROJECTILE_KIND_MINE, V(0, 200), V(20, 10));
         // Stops at the tick that opens the parachute, after 30 at the latest. The parachute is
         // then adopted, and one more tick runs it together with the mine, since Tick only reaches
         // objects in the scene's own list.
         for (int i = 0; i < 30 && !mine->parachute; i++)
             s.Tick();
         s.AdoptAdded();
         s.Tick();
         EXPECT_NE(mine->parachute, nullptr);
     },
     true},
    {"a machine-gun truck near the worm",
     [](TSavedScene& s)
     {
         Worm(s, 100, 10);
         Kind<CCar>(s, OBJECT_TYPE_CAR, CAR_KIND_TRUCK_MACHINEGUN, 0, 15);
         for (int i = 0; i < 3; i++)
             s.Tick();
     },
     true},
    {"a police car chasing a digging worm",
     [](TSavedScene& s)
     {
         // The worm is underground at x = 60, between the two cars at -40 and 120, so they stand
         // on opposite sides of it.
         Worm(s, 60, -150);
         EXPECT_NE(Kind<CPoliceCar>(s, OBJECT_TYPE_CAR, CAR_KIND_POLICE, -40, 6.4), nullptr);
         EXPECT_NE(Kind<CPoliceCar>(s, OBJECT_TYPE_CAR, CAR_KIND_POLICE, 120, 6.4), nullptr);
         for (int i = 0; i < 5; i++)
             s.Tick();
     },
     true},
    {"a tank firing at a surfaced worm",
     [](TSavedScene& s)
     {
         Worm(s, 150, 30);
         EXPECT_NE(Kind<CTank>(s, OBJECT_TYPE_TANK, TANK_KIND_TANK, 0, 14), nullptr);
         for (int i = 0; i < 4; i++)
             s.Tick();
     },
     true},
    {"a recoiling bulldozer",
     [](TSavedScene& s)
     {
         Worm(s, 0, -300);
         CUndergroundVehicle* dozer =
             Kind<CUndergroundVehicle>(s, OBJECT_TYPE_UNDERGROUND_VEHICLE, 1, 30, -60);
         dozer->StartMoving();
         // The recoil starts after the movement, so the record is taken from a vehicle that has
         // been given both.
         dozer->StartRecoil(120, V(0, -10));
         for (int i = 0; i < 4; i++)
             s.Tick();
     },
     true},
    {"a crate under its parachute, a rolling stone and a basket",
     [](TSavedScene& s)
     {
         CItem* crate = Kind<CItem>(s, OBJECT_TYPE_ITEM, ITEM_KIND_CRATE, 0, 200);
         // These three fields make the crate one that drops from above, moving straight down. It
         // must open its parachute in the first tick, because AdoptAdded runs right after that
         // tick and not again.
         crate->fallingFromTheSky = true;
         crate->speed = F(20);
         crate->movementDirection = V(0, -1);
         CItem* stone = Kind<CItem>(s, OBJECT_TYPE_ITEM, ITEM_KIND_STONE, 80, 5);
         stone->speed = F(30);
         stone->movementDirection = V(1, 0);
         stone->angularSpeed = F(2);
         EXPECT_NE(Kind<CBallBasket>(s, OBJECT_TYPE_BASKET, 1, -100, 0), nullptr);
         s.Tick();
         s.AdoptAdded();
         for (int i = 0; i < 3; i++)
             s.Tick();
         EXPECT_NE(crate->parachute, nullptr);
     },
     true},
};

// The first byte at which two saves differ, -1 when they are the same.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Only the common part is compared byte by byte. If that agrees, the lengths decide: {1, 2, 3}
    // against {1, 2} gives 2, the end of the shorter one.
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i])
            return long(i);
    return a.size() == b.size() ? -1 : long(n);
}

// Both positions are globals shared by every game in the process. Starting from zero makes a scene
// independent of the scenes and tests that ran before it.
void ResetRandoms()
{
    g_GameRandomTableIndex = 0;
    g_RandomTableIndex = 0;
}

// A world to save and a fresh one to read it into.
struct TWorlds
{
    TWorlds() : original(source), restored(target) {}

    // The original, saved, read back into the other game and restored.
    std::vector<uint8_t> Build(const SceneCase& c, bool backwards = false)
    {
        // Comes before the build, because the builders tick their objects.
        ResetRandoms();
        c.build(original);
        std::vector<uint8_t> saved = SaveScene(original);
        EXPECT_TRUE(LoadScene(restored, saved));
        // This is the one moment to check: the records are read, but RestoreMissingPointers has
        // not yet turned ids into pointers.
        for (CBaseObject* object : restored.objects)
            ExpectNothingLinked(object);
        // Either end of a link may be restored first, so callers try both orders and expect the
        // same result.
        RestoreScene(restored, backwards);
        return saved;
    }

    // Before the fix-up every reference is still an id: a load that stops
    // here can delete its objects without following anything.
    static void ExpectNothingLinked(CBaseObject* object)
    {
        // The tests are not exclusive: a soldier passes through the dynamic, actor and AI branches
        // in turn, so the links of each base class are checked too.
        if (CDynamicObject* dynamic = dynamic_cast<CDynamicObject*>(object))
        {
            EXPECT_EQ(dynamic->observers.GetCount(), 0);
            EXPECT_EQ(dynamic->parachute, nullptr);
        }
        if (CActor* actor = dynamic_cast<CActor*>(object))
        {
            EXPECT_EQ(actor->recentCollisions.GetCount(), 0);
        }
        if (CActorWithAI* actor = dynamic_cast<CActorWithAI*>(object))
        {
            EXPECT_EQ(actor->noticedObjects.GetCount(), 0);
            EXPECT_EQ(actor->target, nullptr);
        }
        if (CAnimal* animal = dynamic_cast<CAnimal*>(object))
        {
            EXPECT_EQ(animal->prey, nullptr);
        }
        if (CParachute* parachute = dynamic_cast<CParachute*>(object))
        {
            EXPECT_EQ(parachute->owner, nullptr);
        }
    }

    // The scenes hold references to the games, so the games are declared first: they are built
    // before the scenes and destroyed after them.
    CSaveTestGame source;
    CSaveTestGame target;
    TSavedScene original;
    TSavedScene restored;
};

// Saves the restored world with no tick in between. Loading keeps the save order, so each object
// gets its old number again, and a reference that was lost or attached to the wrong object changes
// the bytes.
TEST(ObjectSaveTest, WriteReadWriteGivesTheSameBytes)
{
    for (const SceneCase& c : SCENES)
        for (bool backwards : {false, true})
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(backwards ? "restored backwards" : "restored in order");
            TWorlds w;
            const std::vector<uint8_t> saved = w.Build(c, backwards);
            // Stops the test before the byte comparison when an object is missing, as a difference
            // in count is easier to understand than an offset.
            ASSERT_EQ(w.restored.objects.size(), w.original.objects.size());
            EXPECT_EQ(FirstDifference(SaveScene(w.restored), saved), -1);
        }
}

// Catches state that the round trip cannot: a field missing from the record is missing from both
// saves, but it can make the two worlds drift apart once they run. Objects that the world gains
// during the ten ticks are not adopted, so they are neither ticked by the scene nor compared.
TEST(ObjectSaveTest, ARestoredWorldRunsOnAsTheOriginalDoes)
{
    for (const SceneCase& c : SCENES)
    {
        if (!c.runsOnIdentically)
            continue;
        SCOPED_TRACE(c.name);
        TWorlds w;
        w.Build(c);
        // Taken after the build, load and restore, so that both runs start at the same place in
        // the tables.
        const int randomAt = g_GameRandomTableIndex, particlesAt = g_RandomTableIndex;
        for (int i = 0; i < 10; i++)
            w.original.Tick();
        // The original's ticks may have moved the shared positions. Without putting them back, the
        // restored world would draw other numbers and differ for no fault of the record.
        g_GameRandomTableIndex = randomAt;
        g_RandomTableIndex = particlesAt;
        for (int i = 0; i < 10; i++)
            w.restored.Tick();
        EXPECT_EQ(FirstDifference(SaveScene(w.restored), SaveScene(w.original)), -1);
    }
}

TEST(ObjectSaveTest, EveryTruncationFailsCleanly)
{
    // Holds the log output of the many reads that are meant to fail.
    ScopedLogCapture log;
    for (const SceneCase& c : SCENES)
    {
        SCOPED_TRACE(c.name);
        TWorlds w;
        ResetRandoms();
        c.build(w.original);
        std::vector<size_t> starts;
        const std::vector<uint8_t> saved = SaveScene(w.original, &starts);
        // Each object's record cut at every length.
        for (size_t k = 0; k < starts.size(); k++)
        {
            // Each start lies just behind an object's type pair, two ints of 4 bytes. Stepping
            // back 8 from the next start therefore gives the end of this record; the last one ends
            // with the stream.
            const size_t end = k + 1 < starts.size() ? starts[k + 1] - 8 : saved.size();
            const CBaseObject* object = w.original.objects[k];
            // length is a position in the whole stream, not in the record. Steps of 3 give cuts of
            // 0, 3, 6, 9 and so on, which fall at each of the four places within a 4-byte field.
            // The full record is never reached, so each read must fail.
            for (size_t length = starts[k]; length < end; length += 3)
            {
                // Holds the record alone. The type pair is left out because the object is made
                // directly from the saved object's type and variant.
                std::vector<uint8_t> cut(saved.begin() + long(starts[k]), saved.begin() + long(length));
                std::unique_ptr<CBaseObject> loaded(MakeSavedKind(w.target, object->type, object->variant));
                ASSERT_NE(loaded, nullptr);
                std::unique_ptr<CMemoryFile> file = ReadableFile(cut);
                EXPECT_EQ(loaded->Serialize(file.get(), false), 0) << "record " << k << " at " << length;
                // The half-read object is deleted at the end of this round, so it must not hold
                // pointers that its destructor could follow.
                TWorlds::ExpectNothingLinked(loaded.get());
            }
        }
    }
}

// Overwrites four bytes in the machine's own byte order, at any alignment. The ASSERT leaves only
// this helper: the calling test goes on, marked as failed.
void Put(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    ASSERT_LE(offset + 4, bytes.size());
    std::memcpy(&bytes[offset], &value, 4);
}

uint32_t Get(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    // An offset beyond the end gives 0 and reads nothing. A fatal ASSERT is not possible in a
    // function that returns a value.
    if (offset + 4 <= bytes.size())
        std::memcpy(&value, &bytes[offset], 4);
    return value;
}

// The first soldier scene, with the offsets of its counted lists.
class DamagedRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRandoms();
        Worm(w.original, 60, 10);
        soldier = Kind<CHuman>(w.original, OBJECT_TYPE_HUMAN, SOLDIER, 0, 10);
        // Object 0 is the worm. This gives the collision list exactly one entry, which the offset
        // computed in the count test depends on.
        soldier->CollisionOccured(static_cast<CDynamicObject*>(w.original.objects[0]));
        for (int i = 0; i < 3; i++)
            w.original.Tick();
        ASSERT_EQ(soldier->noticedObjects.GetCount(), 1);
        // Write saves a single object without SaveScene, so the numbers must be handed out here:
        // the worm gets 1 and the soldier 2.
        CPointerIdAssigner ids;
        ids.Assign(w.original.objects[0]);
        ids.Assign(soldier);
        good = Write(*soldier);
    }

    // Measures how many bytes one level of the class writes. Each derived record begins with that
    // of its base, so the length of a base part is also the offset at which the next class's
    // fields start. Part has to be named by the caller, as it cannot be deduced from a lambda.
    template <class Part> size_t LengthOf(std::function<int(Part&, IFile*)> write)
    {
        std::unique_ptr<CMemoryFile> file = WritableFile();
        write(*soldier, file.get());
        return size_t(file->GetCurPos());
    }
    static std::vector<uint8_t> Write(CBaseObject& object)
    {
        std::unique_ptr<CMemoryFile> file = WritableFile();
        object.Serialize(file.get(), true);
        return WrittenBytes(*file);
    }
    // Passes on the result of Serialize: 1 for a record that was read, 0 for one that was refused.
    int Read(CBaseObject& object, const std::vector<uint8_t>& bytes)
    {
        std::unique_ptr<CMemoryFile> file = ReadableFile(bytes);
        return object.Serialize(file.get(), false);
    }
    // Made in the target game, apart from the soldier's world, and owned by the test, so a refused
    // record just ends with its deletion.
    std::unique_ptr<CHuman> Fresh() { return w.target.Make<CHuman>(OBJECT_TYPE_HUMAN, SOLDIER); }
    size_t ShapeEnd()
    {
        // The qualified call turns off virtual dispatch. A plain h.Serialize would write the whole
        // human and return the full length; the three helpers below rely on the same thing.
        return LengthOf<CHuman>([](CHuman& h, IFile* f) { return h.CObjectWithShape::Serialize(f, true); });
    }
    size_t ActorEnd()
    {
        return LengthOf<CHuman>([](CHuman& h, IFile* f) { return h.CActor::Serialize(f, true); });
    }
    size_t CreatureEnd()
    {
        return LengthOf<CHuman>([](CHuman& h, IFile* f) { return h.CCreature::Serialize(f, true); });
    }
    size_t AIEnd()
    {
        return LengthOf<CHuman>([](CHuman& h, IFile* f) { return h.CActorWithAI::Serialize(f, true); });
    }
    TWorlds w;
    CHuman* soldier = nullptr;
    // The undamaged record. Tests work on copies, so each case carries one kind of damage only.
    std::vector<uint8_t> good;
};

// Fields ahead of the observer list in the dynamic object's record.
const size_t DYNAMIC_BYTES_BEFORE_OBSERVERS = 163;
// Counted from the end of the shape part, like the constant above; the effect index thus lies 163
// - 119 = 44 bytes ahead of the observer count. A field added to the record in front of either one
// shifts these numbers.
const size_t DYNAMIC_BYTES_BEFORE_EFFECT = 119;
// The AI fields ahead of the noticed list, and the creature's ahead of the
// weapon mounts.
const size_t AI_BYTES_BEFORE_NOTICED = 17;
// Counted from the end of the AI part, since the creature's own fields follow it.
const size_t CREATURE_BYTES_BEFORE_MOUNTS = 36;

TEST_F(DamagedRecordTest, DamagedCountsFailTheRecord)
{
    const size_t observers = ShapeEnd() + DYNAMIC_BYTES_BEFORE_OBSERVERS;
    // The actor part ends with this list: a count of 4 bytes and then 8 bytes for each entry. With
    // the single entry from SetUp, the count lies 12 bytes before the end.
    const size_t collisions = ActorEnd() - 4 - 8;
    const size_t noticed = ActorEnd() + AI_BYTES_BEFORE_NOTICED;
    const size_t mounts = AIEnd() + CREATURE_BYTES_BEFORE_MOUNTS;
    // The offsets are right: the unchanged counts read back.
    EXPECT_EQ(Get(good, observers), 0u);
    // Lists of one entry make these checks meaningful, as a wrong offset could easily land on a
    // zero.
    EXPECT_EQ(Get(good, collisions), 1u);
    EXPECT_EQ(Get(good, noticed), 1u);
    EXPECT_EQ(Get(good, mounts), 1u);
    struct Case
    {
        const char* name;
        size_t offset;
        uint32_t value;
        // Text that the log must contain. It ties the failure to the damaged list, so a read that
        // fails later for another reason does not pass.
        const char* said;
    };
    // Each list gets a count that is negative when read as an int, such as 0xFFFFFFFF for -1, and
    // one larger than the remaining bytes can hold. Both must be refused.
    const Case cases[] = {
        {"negative observers", observers, 0xFFFFFFFFu, "observers"},
        {"more observers than bytes", observers, 1u << 28, "observers"},
        {"negative collisions", collisions, 0x80000000u, "recent collisions"},
        {"more collisions than bytes", collisions, 100000, "recent collisions"},
        {"negative noticed objects", noticed, 0xFFFFFFFEu, "noticed objects"},
        {"more noticed objects than bytes", noticed, 1u << 30, "noticed objects"},
        {"negative mounts", mounts, 0xFFFFFFFFu, "weapon mounts"},
        {"more mounts than bytes", mounts, 5000, "weapon mounts"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        Put(bytes, c.offset, c.value);
        // A new capture for each case, so that a message from an earlier case cannot satisfy this
        // one.
        ScopedLogCapture log;
        std::unique_ptr<CHuman> loaded = Fresh();
        EXPECT_EQ(Read(*loaded, bytes), 0);
        EXPECT_NE(log.All().find(c.said), std::string::npos) << log.All();
    }
}

TEST_F(DamagedRecordTest, ActivityCodesReadBackAndAnyOtherCalms)
{
    // The activity code is the last 4-byte field of the AI part.
    const size_t at = AIEnd() - 4;
    struct Case
    {
        uint32_t code;
        CActorWithAI::TActivity activity;
        // True where the code is unknown and the reader falls back, which also resets the AI
        // state. Code 2 is a real code for the calm activity, so it keeps the saved state; 0, 7
        // and 0xFFFFFFFF give the same activity but lose the state.
        bool calmed;
    };
    const Case cases[] = {
        {0, &CActorWithAI::ActivityCalm, true},           {1, &CActorWithAI::ActivityBasic, false},
        {2, &CActorWithAI::ActivityCalm, false},          {3, &CActorWithAI::ActivityWorried, false},
        {4, &CActorWithAI::ActivityRunning, false},       {5, &CActorWithAI::ActivityEscaping, false},
        {6, &CActorWithAI::ActivityAttacking, false},     {7, &CActorWithAI::ActivityCalm, true},
        {0xFFFFFFFFu, &CActorWithAI::ActivityCalm, true},
    };
    // Any state other than calm would do: it makes a reset visible. It is set after SetUp wrote
    // the good record, which is why the loop writes the soldier again.
    soldier->aiState = AI_STATE_ATTACKING;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        std::vector<uint8_t> bytes = Write(*soldier);
        Put(bytes, at, c.code);
        std::unique_ptr<CHuman> loaded = Fresh();
        ASSERT_EQ(Read(*loaded, bytes), 1);
        EXPECT_TRUE(loaded->currentActivity == c.activity);
        EXPECT_EQ(loaded->aiState, c.calmed ? AI_STATE_CALM : AI_STATE_ATTACKING);
    }
}

// The human's fields ahead of its walk frame count.
const size_t HUMAN_BYTES_BEFORE_FRAME_COUNT = 28;

TEST_F(DamagedRecordTest, ClassBitsFramesAndTheEffectTableComeFromThisGame)
{
    std::vector<uint8_t> bytes = good;
    const size_t walkFrames = CreatureEnd() + HUMAN_BYTES_BEFORE_FRAME_COUNT;
    // Confirms the offset before it is used: the bytes there must already hold the soldier's frame
    // count.
    ASSERT_EQ(Get(good, walkFrames), uint32_t(soldier->walkFrameCount));
    Put(bytes, walkFrames, 1000);
    // Flags: the background bit on, the AI and creature bits off, a kind bit.
    Put(bytes, 4, OBJECT_FLAG_BACKGROUND | OBJECT_FLAG_DYNAMIC | OBJECT_FLAG_FLYING);
    // Another value that the loaded object must not take over. The record is still accepted, as
    // the read below returns 1.
    Put(bytes, ShapeEnd() + DYNAMIC_BYTES_BEFORE_EFFECT, 77);
    std::unique_ptr<CHuman> loaded = Fresh();
    // Noted before the read, because the values of the freshly made object are the ones that have
    // to survive it.
    const uint32_t classBits = loaded->flags & OBJECT_CLASS_FLAGS;
    const int effect = loaded->particleEffectIndex;
    ASSERT_EQ(Read(*loaded, bytes), 1);
    EXPECT_EQ(loaded->flags & OBJECT_CLASS_FLAGS, classBits);
    // Flying is not a class bit, so it does come from the record. This shows that the flags were
    // read and not simply skipped.
    EXPECT_NE(loaded->flags & OBJECT_FLAG_FLYING, 0u);
    EXPECT_EQ(loaded->particleEffectIndex, effect);
    EXPECT_EQ(loaded->walkFrameCount, soldier->walkFrameCount);
}

// References: each case damages the original world before it is saved, so
// the saved sides of a link disagree or name the wrong class.
TEST(ReferenceTest, ADeletedObserverIsDroppedAndTheOrderKept)
{
    TWorlds w;
    CTestWorm* worm = Worm(w.original, 50, 10);
    CHuman* watchers[3];
    for (int i = 0; i < 3; i++)
        watchers[i] = Kind<CHuman>(w.original, OBJECT_TYPE_HUMAN, 1, 10.0 * i, 10);
    for (int i = 0; i < 3; i++)
        w.original.Tick();
    // All three watchers must be linked, or leaving out the middle one would prove nothing about
    // the order of the rest.
    ASSERT_EQ(worm->observers.GetCount(), 3);
    for (bool backwards : {false, true})
    {
        SCOPED_TRACE(backwards);
        // A new scene for each round, on the same target game. SaveScene numbers the left-out
        // watcher too, so the worm's list still names three ids, 2, 3 and 4, and id 3 has no
        // object in the stream.
        TSavedScene again(w.target);
        // The middle watcher is not in the saved world.
        ASSERT_TRUE(LoadScene(again, SaveScene(w.original, nullptr, watchers[1])));
        RestoreScene(again, backwards);
        // Load order gives the worm as 0, the first watcher as 1 and the third as 2.
        CDynamicObject* loadedWorm = dynamic_cast<CDynamicObject*>(again.objects[0]);
        ASSERT_EQ(loadedWorm->observers.GetCount(), 2);
        EXPECT_EQ(loadedWorm->observers[0], again.objects[1]);
        EXPECT_EQ(loadedWorm->observers[1], again.objects[2]);
        for (size_t i = 1; i < 3; i++)
        {
            CActorWithAI* watcher = dynamic_cast<CActorWithAI*>(again.objects[i]);
            ASSERT_EQ(watcher->noticedObjects.GetCount(), 1);
            EXPECT_EQ(watcher->noticedObjects[0], loadedWorm);
        }
        // Deleting a watcher unhooks it from the worm it noticed.
        w.target.combatWorld.DeleteAdded(again.objects[1]);
        EXPECT_EQ(loadedWorm->observers.GetCount(), 1);
        // Empties the shared target world for the second round. The objects list holds plain
        // pointers to what was just deleted, so it is cleared as well.
        w.target.combatWorld.DeleteAllAdded();
        w.target.combatWorld.objects.clear();
    }
}

// Null when the object at that index is not an AI actor. The cases use the result unchecked, so
// they must follow the fixed order in which the test adds its objects.
CActorWithAI* AI(TSavedScene& scene, int index)
{
    return dynamic_cast<CActorWithAI*>(scene.objects[size_t(index)]);
}

CDynamicObject* Dynamic(TSavedScene& scene, int index)
{
    return dynamic_cast<CDynamicObject*>(scene.objects[size_t(index)]);
}

TEST(ReferenceTest, OneSidedOrMistypedLinksDoNotComeBack)
{
    struct Case
    {
        const char* name;
        // Damages the world to be saved: 0 worm, 1 watcher, 2 crate, 3 earth.
        void (*damage)(TSavedScene&);
        // Mends it again after the save, so that the world can be deleted.
        void (*mend)(TSavedScene&);
    };
    // Each damage sets only one side of a link, or names an object of the wrong class. The worm is
    // already entry 0 of the watcher's noticed list, so the crate added by the first case is entry
    // 1, the one its mend removes.
    const Case cases[] = {
        {"a watcher noticing an object that does not list it",
         [](TSavedScene& s) { AI(s, 1)->noticedObjects.Add(Dynamic(s, 2)); },
         [](TSavedScene& s) { AI(s, 1)->noticedObjects.RemoveAt(1); }},
        {"an object listing a watcher that does not notice it",
         [](TSavedScene& s) { Dynamic(s, 2)->AddObserver(s.objects[1]); },
         [](TSavedScene& s) { Dynamic(s, 2)->RemoveObserver(s.objects[1]); }},
        {"an object listing an observer that is not an AI actor",
         [](TSavedScene& s) { Dynamic(s, 2)->AddObserver(s.objects[0]); },
         [](TSavedScene& s) { Dynamic(s, 2)->RemoveObserver(s.objects[0]); }},
        {"an object listing the earth", [](TSavedScene& s) { Dynamic(s, 2)->AddObserver(s.objects[3]); },
         [](TSavedScene& s) { Dynamic(s, 2)->RemoveObserver(s.objects[3]); }},
        {"a target that is not noticed", [](TSavedScene& s) { AI(s, 1)->target = Dynamic(s, 2); },
         [](TSavedScene& s) { AI(s, 1)->target = nullptr; }},
    };
    for (const Case& c : cases)
        for (bool backwards : {false, true})
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(backwards);
            TWorlds w;
            Worm(w.original, 40, 10);
            Kind<CHuman>(w.original, OBJECT_TYPE_HUMAN, 1, 0, 10);
            // Placed far from the watcher, so that the tick below links the watcher with the worm
            // only.
            Crate(w.original, -300, 10);
            CBackgroundObject* earth = new CBackgroundObject(&w.source);
            earth->SelectVariant(BACKGROUND_EARTH);
            earth->drawShape.textureScale = F(1);
            w.original.Add(earth);
            w.original.Tick();
            ASSERT_EQ(AI(w.original, 1)->noticedObjects.GetCount(), 1);
            c.damage(w.original);
            // Saved while damaged and mended directly afterwards: the one-sided link should exist
            // in the bytes, not in the world that is torn down later.
            const std::vector<uint8_t> saved = SaveScene(w.original);
            if (c.mend)
                c.mend(w.original);
            ASSERT_TRUE(LoadScene(w.restored, saved));
            RestoreScene(w.restored, backwards);
            CActorWithAI* watcher = AI(w.restored, 1);
            // Only the worm is linked, both ways.
            ASSERT_EQ(watcher->noticedObjects.GetCount(), 1);
            EXPECT_EQ(watcher->noticedObjects[0], w.restored.objects[0]);
            EXPECT_EQ(Dynamic(w.restored, 0)->observers.GetCount(), 1);
            EXPECT_EQ(Dynamic(w.restored, 2)->observers.GetCount(), 0);
            // The watcher may have chosen the worm by itself during the tick, so either result is
            // right; only the crate must not come back as its target.
            EXPECT_TRUE(watcher->target == nullptr || watcher->target == w.restored.objects[0]);
            // Deleting in any order leaves nothing dangling (the sanitizers see it).
            w.target.combatWorld.DeleteAdded(w.restored.objects[2]);
            w.target.combatWorld.DeleteAdded(w.restored.objects[0]);
        }
}

// Changes single ids in a valid save and checks which links survive in both restore orders. The
// save order gives these ids: crates 1 and 2, actor 3, parachutes 4 and 5, earth 6.
TEST(ReferenceTest, ParachutesAndCollisionsResolveOnlyToTheirOwnClass)
{
    // 0 crate with parachute 3, 1 crate with parachute 4, 2 actor that hit
    // crate 0, 5 the earth; the saved ids are then pointed elsewhere.
    TWorlds w;
    CDynamicObject* first = Crate(w.original, 0, 150);
    CDynamicObject* second = Crate(w.original, 40, 150);
    CActor* actor = new CActor(&w.source);
    actor->variant = PLAIN_ACTOR;
    GiveSquare(*actor);
    w.original.Add(actor);
    actor->CollisionOccured(first);
    first->UseParachute(F(0), F(20));
    second->UseParachute(F(0), F(20));
    // Called after the actor is added and before the earth, which fixes the parachutes at places 3
    // and 4. The indexes used below depend on this order.
    w.original.AdoptAdded();
    CBackgroundObject* earth = new CBackgroundObject(&w.source);
    earth->SelectVariant(BACKGROUND_EARTH);
    earth->drawShape.textureScale = F(1);
    w.original.Add(earth);
    ASSERT_EQ(w.original.objects.size(), 6u);
    std::vector<size_t> starts;
    const std::vector<uint8_t> good = SaveScene(w.original, &starts);
    // Ids are the save order plus one; a crate's record ends with its
    // parachute's id, the actor's with the id of what it hit.
    const size_t firstParachuteId = starts[1] - 12, secondParachuteId = starts[2] - 12;
    // starts[3] lies behind the next object's type pair of 8 bytes, and the id is the last 4 bytes
    // of the actor's record, so it begins 12 bytes back. The crates' parachute ids are found in
    // the same way.
    const size_t collisionId = starts[3] - 12;
    ASSERT_EQ(Get(good, firstParachuteId), 4u);
    ASSERT_EQ(Get(good, secondParachuteId), 5u);
    ASSERT_EQ(Get(good, collisionId), 1u);
    struct Case
    {
        const char* name;
        // 0 means that nothing is changed.
        size_t offset;
        uint32_t id;
        // Which crate carries the first parachute afterwards (-1 none), and
        // whether the actor still remembers its collision.
        int ownerOfFirstParachute;
        bool collisionKept;
    };
    // When the second crate also claims id 4, the first one keeps the parachute in either order,
    // and the second parachute ends with no owner. Id 99 belongs to no object, so that collision
    // is dropped; the parachute links are not affected by it.
    const Case cases[] = {
        {"unchanged", 0, 0, 0, true},
        {"a parachute id naming a crate", firstParachuteId, 2, -1, true},
        {"a parachute id naming the crate itself", firstParachuteId, 1, -1, true},
        {"a parachute id naming the earth", firstParachuteId, 6, -1, true},
        {"two crates claiming one parachute", secondParachuteId, 4, 0, true},
        {"a collision naming the earth", collisionId, 6, 0, false},
        {"a collision naming nothing", collisionId, 99, 0, false},
    };
    for (const Case& c : cases)
        for (bool backwards : {false, true})
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(backwards);
            std::vector<uint8_t> bytes = good;
            if (c.offset)
                Put(bytes, c.offset, c.id);
            TSavedScene again(w.target);
            ASSERT_TRUE(LoadScene(again, bytes));
            RestoreScene(again, backwards);
            CDynamicObject* crates[2] = {Dynamic(again, 0), Dynamic(again, 1)};
            CParachute* parachutes[2] = {dynamic_cast<CParachute*>(again.objects[3]),
                                         dynamic_cast<CParachute*>(again.objects[4])};
            // Every link that exists is whole: the owner carries the
            // parachute and watches it, and nothing else does.
            for (CParachute* parachute : parachutes)
            {
                if (parachute->owner)
                {
                    EXPECT_EQ(parachute->owner->parachute, parachute);
                }
                // The owner is the only expected observer. A parachute whose link was refused must
                // have none, or an observer entry would remain for a link that does not exist.
                EXPECT_EQ(parachute->observers.GetCount(), parachute->owner ? 1 : 0);
            }
            for (CDynamicObject* crate : crates)
                if (crate->parachute)
                {
                    EXPECT_EQ(crate->parachute->owner, crate);
                }
            // Tells which crate won, which the checks above leave open: they only ask that the
            // existing links agree with each other.
            EXPECT_EQ(parachutes[0]->owner,
                      c.ownerOfFirstParachute < 0 ? nullptr : crates[c.ownerOfFirstParachute]);
            CActor* hitter = dynamic_cast<CActor*>(again.objects[2]);
            ASSERT_EQ(hitter->recentCollisions.GetCount(), c.collisionKept ? 1 : 0);
            if (c.collisionKept)
            {
                EXPECT_EQ(hitter->recentCollisions[0].object, crates[0]);
            }
            // The sanitizers see any link left dangling by these deletions.
            w.target.combatWorld.DeleteAdded(again.objects[0]);
            // The crate deleted first is the one the actor remembers and the first parachute may
            // hang on; this one takes a parachute away while its crate still exists. The rest goes
            // in whatever order the world uses.
            w.target.combatWorld.DeleteAdded(again.objects[4]);
            w.target.combatWorld.DeleteAllAdded();
            w.target.combatWorld.objects.clear();
        }
}

// A stream or a beam clears the link of one holder when it goes, so a save
// in which a second holder names it gives it to one of them only.
TEST(ReferenceTest, TwoHoldersNamingOneStreamOrBeamLeaveOneLink)
{
    struct Case
    {
        const char* name;
        // Type and kind for MakeSavedKind, first for the two holders and then for the thing they
        // hold.
        int holderType, holderKind, heldType, heldKind;
    };
    const Case cases[] = {
        {"two hydrants and a water stream", OBJECT_TYPE_FIRE_HYDRANT, 0, OBJECT_TYPE_WATER_STREAM, 0},
        {"two lasers and a beam", OBJECT_TYPE_WEAPON, WEAPON_KIND_LASER, OBJECT_TYPE_PROJECTILE,
         PROJECTILE_KIND_LASER_BEAM},
    };
    for (const Case& c : cases)
        for (bool backwards : {false, true})
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(backwards);
            TWorlds w;
            CBaseObject* holders[2] = {MakeSavedKind(w.source, c.holderType, c.holderKind),
                                       MakeSavedKind(w.source, c.holderType, c.holderKind)};
            CBaseObject* held = MakeSavedKind(w.source, c.heldType, c.heldKind);
            ASSERT_TRUE(holders[0] && holders[1] && held);
            w.original.Add(holders[0]);
            w.original.Add(holders[1]);
            w.original.Add(held);
            // Only the first holder is linked, on both sides, so the world being saved is
            // consistent. The second claim is written into the bytes afterwards.
            if (CFireHydrant* hydrant = dynamic_cast<CFireHydrant*>(holders[0]))
            {
                hydrant->waterStream = static_cast<CWaterStream*>(held);
                hydrant->waterStream->hydrant = hydrant;
            }
            else
            {
                CWeapon* laser = static_cast<CWeapon*>(holders[0]);
                laser->beam = static_cast<CLaserBeam*>(held);
                laser->beam->SetWeapon(laser);
            }
            std::vector<size_t> starts;
            std::vector<uint8_t> saved = SaveScene(w.original, &starts);
            // Each holder's record ends with the id of what it holds.
            ASSERT_EQ(Get(saved, starts[1] - 12), 3u);
            // The holders are 1 and 2 and the held object is 3. This replaces the last field of
            // the second holder's record, so that both holders now name id 3.
            Put(saved, starts[2] - 12, 3);
            ASSERT_TRUE(LoadScene(w.restored, saved));
            RestoreScene(w.restored, backwards);
            CBaseObject* links[2];
            CBaseObject* backLink = nullptr;
            for (int i = 0; i < 2; i++)
            {
                CFireHydrant* hydrant = dynamic_cast<CFireHydrant*>(w.restored.objects[size_t(i)]);
                CWeapon* laser = dynamic_cast<CWeapon*>(w.restored.objects[size_t(i)]);
                // The objects are either hydrants or lasers, so when the hydrant cast fails the
                // laser cast is the one that holds.
                links[i] = hydrant ? static_cast<CBaseObject*>(hydrant->waterStream) : laser->beam;
            }
            if (CWaterStream* stream = dynamic_cast<CWaterStream*>(w.restored.objects[2]))
                backLink = stream->hydrant;
            else
                backLink = dynamic_cast<CLaserBeam*>(w.restored.objects[2])->GetWeapon();
            // Exactly one holder, the one the held object names back.
            EXPECT_NE(links[0] == nullptr, links[1] == nullptr);
            // The test does not say which holder wins, as that may depend on the restore order. If
            // neither has a link this gives 1, and the next check fails on the null.
            const int holder = links[0] ? 0 : 1;
            EXPECT_EQ(links[holder], w.restored.objects[2]);
            EXPECT_EQ(backLink, w.restored.objects[size_t(holder)]);
            // Deleting the held object clears the only link (the sanitizers
            // see a second one).
            w.target.combatWorld.DeleteAdded(w.restored.objects[2]);
            // The holders go after the thing they held, so a link that was not cleared would be
            // followed here.
            w.target.combatWorld.DeleteAdded(w.restored.objects[0]);
            w.target.combatWorld.DeleteAdded(w.restored.objects[1]);
        }
}

} // namespace
