/*
 * Exercises the links between AI actors and the objects around them, and what a creature does when
 * it is hit and dies. An actor's noticed list and an object's observer list must mirror each
 * other, so the tests read both sides after observing, leaving sight and deletion. For creatures,
 * CollisionOccured records who hit them, Destroy turns that record into a blood direction and
 * speeds, and RunProcess then plays the animation tick by tick; the tests call these steps by hand
 * in that order. The creature tests share a particle manager whose effects 0 and 1 are wired into
 * the game object.
 */
#include "ActorWithAI.h"

#include "Creature.h"
#include "Parachute.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "RandomTables.h"
#include "WorldTestGame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace world_test;

namespace
{

// Notices what it is told to and records what it was asked about and
// which activities ran.
class CWatcher : public CActorWithAI
{
public:
    explicit CWatcher(CGameBase* game) : CActorWithAI(game) {}

    // The override is const, so the record it writes has to be mutable. Refusing one chosen object
    // lets a test take it out of sight while it is still in the list passed in.
    bool CanNoticeObject(const CDynamicObject* object) const override
    {
        asked.push_back(object);
        return refused != object;
    }
    void AnalizeSituation() override {}
    void ActivityBasic() override { ran.push_back("basic"); }
    void ActivityCalm() override { ran.push_back("calm"); }
    void ActivityRunning() override { ran.push_back("running"); }

    mutable std::vector<const CDynamicObject*> asked;
    const CDynamicObject* refused = nullptr;
    std::vector<std::string> ran;
};

class CTestCreature : public CCreature
{
public:
    // One point of health, so that Destroy destroys it.
    explicit CTestCreature(CGameBase* game) : CCreature(game)
    {
        maxHealth = FIXED_FLOAT_16::FromInt(1);
        health = maxHealth;
    }

    bool CanNoticeObject(const CDynamicObject*) const override { return true; }
    void AnalizeSituation() override {}
    TVector2D_16 GetMusclePullVector() const override { return TVector2D_16(); }
};

// A dynamic object of the noticeable kind 0x1.
std::unique_ptr<CDynamicObject> Noticeable(CGameBase* game, uint32_t kinds = 0x1)
{
    // The caller owns the object. It is not added to the game's world, so it lives until the test
    // resets the pointer or leaves the scope.
    std::unique_ptr<CDynamicObject> object(new CDynamicObject(game));
    object->noticeableKinds = kinds;
    return object;
}

// Reads the link from the object's side, where Noticed reads it from the actor's side. The
// const_cast only matches the element type IndexOf takes; nothing is written through the pointer
// here.
bool Watches(const CDynamicObject& object, const CBaseObject* observer)
{
    return object.observers.IndexOf(const_cast<CBaseObject*>(observer)) >= 0;
}

// Copies the noticed list in order, so one comparison with a vector checks content, order and
// length together.
std::vector<CDynamicObject*> Noticed(const CActorWithAI& actor)
{
    return std::vector<CDynamicObject*>(actor.noticedObjects.GetData(),
                                        actor.noticedObjects.GetData() + actor.noticedObjects.GetCount());
}

class ActorWithAITest : public ::testing::Test
{
protected:
    CWorldTestGame game;
};

TEST_F(ActorWithAITest, ConstructionSetsTheAIBitsAndNoticesTheWormKind)
{
    CWatcher watcher(&game);
    // The mask keeps the six lowest bits, so the comparison also demands that the low bits not
    // named here are clear.
    EXPECT_EQ(watcher.flags & 0x3F,
              uint32_t(OBJECT_FLAG_SHAPE | OBJECT_FLAG_DYNAMIC | OBJECT_FLAG_ACTOR | OBJECT_FLAG_AI));
    EXPECT_EQ(watcher.noticeMask, 0x1u);
    CTestCreature creature(&game);
    // 0x3E is the same six bits with only the lowest one clear.
    EXPECT_EQ(creature.flags & 0x3F, 0x3Eu);
    EXPECT_TRUE(creature.bitmapChosenByObject);
    EXPECT_TRUE(creature.cullTest);
}

TEST_F(ActorWithAITest, ObservingKeepsOrderAndBothLinks)
{
    CWatcher watcher(&game);
    std::unique_ptr<CDynamicObject> a = Noticeable(&game), b = Noticeable(&game), c = Noticeable(&game);
    // Kind 0x4 shares no bit with the watcher's mask of 0x1, so this object must be passed over.
    std::unique_ptr<CDynamicObject> hidden = Noticeable(&game, 0x4);
    std::unique_ptr<CDynamicObject> gone = Noticeable(&game);
    // This object has the right kind, so only its removed mark can keep it out of the list.
    gone->removed = true;
    CQuandelArray<CDynamicObject*> objects;
    objects.Add(a.get());
    objects.Add(nullptr);
    objects.Add(hidden.get());
    objects.Add(b.get());
    objects.Add(gone.get());
    watcher.ObserveSurroundings(objects);
    // The null entry, the wrong kind and the removed object are skipped, and the two that are left
    // keep the order of the input.
    EXPECT_EQ(Noticed(watcher), (std::vector<CDynamicObject*>{a.get(), b.get()}));
    // Only objects of the noticed kinds are asked about.
    EXPECT_EQ(watcher.asked, (std::vector<const CDynamicObject*>{a.get(), b.get()}));
    EXPECT_TRUE(Watches(*a, &watcher));
    EXPECT_TRUE(Watches(*b, &watcher));
    EXPECT_FALSE(Watches(*hidden, &watcher));

    // a goes out of sight, c comes in, b stays where it was; an object
    // listed twice is noticed once.
    watcher.refused = a.get();
    objects.Empty();
    objects.Add(c.get());
    objects.Add(a.get());
    objects.Add(b.get());
    objects.Add(c.get());
    watcher.ObserveSurroundings(objects);
    // An object that stays noticed keeps its place and newcomers are appended: the input runs c,
    // a, b, c, yet b comes first because it was noticed in the first pass.
    EXPECT_EQ(Noticed(watcher), (std::vector<CDynamicObject*>{b.get(), c.get()}));
    EXPECT_FALSE(Watches(*a, &watcher));
    EXPECT_TRUE(Watches(*b, &watcher));
    EXPECT_TRUE(Watches(*c, &watcher));
    // The second mention of c must not add a second observer link, or dropping c once would leave
    // a stale one behind.
    EXPECT_EQ(c->observers.GetCount(), 1);
}

TEST_F(ActorWithAITest, DestroyedNoticedObjectsTellTheirWatchers)
{
    CWatcher watcher(&game);
    std::unique_ptr<CDynamicObject> a = Noticeable(&game);
    CQuandelArray<CDynamicObject*> objects;
    objects.Add(a.get());
    watcher.ObserveSurroundings(objects);
    std::vector<int> events;
    // The listener overrides the notification to log it, while the plain watcher runs the
    // inherited handler on the same object. The events vector is declared before the listener and
    // so outlives it, which keeps the raw pointer valid.
    struct CListener : public CWatcher
    {
        CListener(CGameBase* g, std::vector<int>* e) : CWatcher(g), heard(e) {}
        void NotifyObjectEvent(CBaseObject*, int event) override { heard->push_back(event); }
        std::vector<int>* heard;
    } listener(&game, &events);
    listener.ObserveSurroundings(objects);
    a->Destroy(false);
    // Exactly one event is expected, so a second notification for the same destruction would fail
    // too.
    EXPECT_EQ(events, (std::vector<int>{OBJECT_EVENT_DESTROYED}));
}

TEST_F(ActorWithAITest, DeletingANoticedObjectOrItsWatcherLeavesNoLink)
{
    std::unique_ptr<CWatcher> watcher(new CWatcher(&game));
    std::unique_ptr<CWatcher> other(new CWatcher(&game));
    std::unique_ptr<CDynamicObject> a = Noticeable(&game), b = Noticeable(&game);
    CQuandelArray<CDynamicObject*> objects;
    objects.Add(a.get());
    objects.Add(b.get());
    watcher->ObserveSurroundings(objects);
    other->ObserveSurroundings(objects);
    // The target is a plain pointer set by hand, so deleting the object has to clear it separately
    // from the noticed list.
    watcher->target = a.get();

    // The noticed object goes: out of both lists, and no longer the target.
    a.reset();
    // The array still holds the address of the deleted object. It must be refilled before the next
    // ObserveSurroundings, which would otherwise read freed memory.
    objects.Empty();
    objects.Add(b.get());
    EXPECT_EQ(Noticed(*watcher), (std::vector<CDynamicObject*>{b.get()}));
    EXPECT_EQ(Noticed(*other), (std::vector<CDynamicObject*>{b.get()}));
    EXPECT_EQ(watcher->target, nullptr);
    watcher->ObserveSurroundings(objects);

    // A watcher goes: b names only the other one.
    other.reset();
    // Two watchers observed b and one was deleted. The second pass of the remaining watcher must
    // not have added its link again, so the count is 1.
    ASSERT_EQ(b->observers.GetCount(), 1);
    EXPECT_TRUE(Watches(*b, watcher.get()));
    b->Destroy(false);
    b.reset();
    EXPECT_TRUE(Noticed(*watcher).empty());
}

TEST_F(ActorWithAITest, AnObjectLeavingSightStopsBeingTheTarget)
{
    CWatcher watcher(&game);
    std::unique_ptr<CDynamicObject> a = Noticeable(&game);
    CQuandelArray<CDynamicObject*> objects;
    objects.Add(a.get());
    watcher.ObserveSurroundings(objects);
    watcher.target = a.get();
    // Observing an empty list drops what was noticed before, and the target has to be cleared in
    // the same pass.
    objects.Empty();
    watcher.ObserveSurroundings(objects);
    EXPECT_EQ(watcher.target, nullptr);
    // It no longer tells the watcher it goes, so nothing may point at it.
    a.reset();
}

TEST_F(ActorWithAITest, ActivitiesRunBasicFirst)
{
    CWatcher watcher(&game);
    watcher.PerformActivity();
    // A fresh actor has no further activity chosen, so only the basic one runs.
    EXPECT_EQ(watcher.ran, (std::vector<std::string>{"basic"}));
    // This sets the state and also selects the running activity, which the next PerformActivity
    // runs after the basic one.
    watcher.SetRunningState();
    EXPECT_EQ(watcher.aiState, AI_STATE_RUNNING);
    watcher.ran.clear();
    watcher.PerformActivity();
    EXPECT_EQ(watcher.ran, (std::vector<std::string>{"basic", "running"}));
    // A pointer to a virtual member function still dispatches virtually, so naming the base class
    // method calls the watcher's override. It is logged twice: once as the fixed first step, once
    // as the chosen activity.
    watcher.currentActivity = &CActorWithAI::ActivityBasic;
    watcher.ran.clear();
    watcher.PerformActivity();
    EXPECT_EQ(watcher.ran, (std::vector<std::string>{"basic", "basic"}));
}

class CreatureTest : public ::testing::Test
{
protected:
    // The manager receives addresses inside the game object, so game must stay declared before
    // particles: members are built in declaration order and destroyed in reverse.
    CreatureTest() : particles(&game, &game.rotator, 4)
    {
        // The order of these two calls gives the effects their indexes, 0 for the blood and 1 for
        // its centre, and the game fields set below rely on it.
        particles.AddParticleSystemDefenition("death_blood", "Effects\\animation_blood.pfd");
        particles.AddParticleSystemDefenition("_blood_center", "Effects\\animation_blood_center.pfd");
        blood = particles.GetParticleSystemAt(0);
        // The expected speeds in the tests below are worked out from this minimum of 40 and
        // maximum of 120.
        blood->systemLifetime = F(0.5);
        blood->speedMin = F(40);
        blood->speedMax = F(120);
        blood->emissionSpeed = 150;
        game.particles = &particles;
        game.bloodEffect = 0;
        game.bloodCentreEffect = 1;
    }

    CWorldTestGame game;
    CQuandelParticleSystemManager2 particles;
    CQuandelParticleSystem2* blood;
};

TEST_F(CreatureTest, MusclePullSpansItsRange)
{
    CTestCreature creature(&game);
    creature.musclePullMinimum = F(2);
    creature.musclePullMaximum = F(6);
    creature.SetMusclePull(F(0.5));
    // The pull is interpolated between the limits: 2 + 0.5 * (6 - 2) = 4.
    EXPECT_EQ(creature.currentMusclePull, F(4));

    // The random table and its index are global, so the test saves what it overwrites and puts it
    // back at the end. The checks in between are EXPECTs, which do not leave the function, so the
    // restore is reached even when one fails.
    const int savedIndex = g_GameRandomTableIndex;
    int savedEntries[4];
    g_GameRandomTableIndex = 100;
    for (int i = 0; i < 4; i++)
    {
        savedEntries[i] = g_GameRandomTable[100 + i];
        g_GameRandomTable[100 + i] = 4004 + i; // 0, 1, 2, 3 modulo 4
    }
    std::vector<int> maxima;
    for (int i = 0; i < 4; i++)
    {
        // The result is the base less half the spread plus a draw modulo the spread: 10 - 2 + 0 =
        // 8 up to 10 - 2 + 3 = 11, so 12 is not reached.
        creature.SetRandomMusclePullMax(F(10), F(4));
        maxima.push_back(creature.musclePullMaximum.ToInt());
        // No fraction bits may be set: the random maximum is a whole number.
        EXPECT_EQ(creature.musclePullMaximum.Raw() & 0xFFFF, 0);
    }
    EXPECT_EQ(maxima, (std::vector<int>{8, 9, 10, 11}));
    // Four calls moved the index from 100 to 104, one draw for each call.
    EXPECT_EQ(g_GameRandomTableIndex, 104);
    g_GameRandomTableIndex = savedIndex;
    for (int i = 0; i < 4; i++)
        g_GameRandomTable[100 + i] = savedEntries[i];
}

TEST_F(CreatureTest, CollidesWithTheWormItemsAndFlyingVehiclesWhenFlying)
{
    struct Case
    {
        const char* name;
        int otherType;
        uint32_t otherFlags;
        uint32_t ownFlags;
        bool collides;
    };
    // The worm and items collide whatever the flags. A vehicle needs the flying flag on both
    // sides: the helicopter fails against a walking animal, and the car fails against a bird.
    // Flying alone is not enough, as the last case shows.
    const Case cases[] = {
        {"worm", OBJECT_TYPE_WORM, 0, 0, true},
        {"item", OBJECT_TYPE_ITEM, 0, 0, true},
        {"helicopter and a bird", OBJECT_TYPE_HELICOPTER, OBJECT_FLAG_VEHICLE | OBJECT_FLAG_FLYING,
         OBJECT_FLAG_FLYING, true},
        {"helicopter and an animal", OBJECT_TYPE_HELICOPTER, OBJECT_FLAG_VEHICLE | OBJECT_FLAG_FLYING, 0,
         false},
        {"car and a bird", OBJECT_TYPE_CAR, OBJECT_FLAG_VEHICLE, OBJECT_FLAG_FLYING, false},
        {"another creature", OBJECT_TYPE_HUMAN, OBJECT_FLAG_FLYING, OBJECT_FLAG_FLYING, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestCreature creature(&game);
        creature.flags |= c.ownFlags;
        CDynamicObject other(&game);
        other.type = c.otherType;
        // The flags are added to those the constructor set, so the object keeps its dynamic object
        // bits.
        other.flags |= c.otherFlags;
        EXPECT_EQ(creature.CanCollideWith(&other), c.collides);
        creature.CollisionOccured(&other);
        // Once a collision is recorded, the same object is refused, including in the cases that
        // collided a moment before.
        EXPECT_FALSE(creature.CanCollideWith(&other));
    }
}

TEST_F(CreatureTest, BloodSpraysAwayFromWhatHitItLast)
{
    struct Case
    {
        const char* name;
        TVector2D_16 hitterAt;
        int direction;
    };
    // Directions are whole degrees in particle space. For the last case the vector away from the
    // hitter is (10, 10.2), or (10, -10.2) with y down, an angle of about -45.6, which wraps to
    // 314.4 and gives 314. Cutting -45.6 to -45 before the wrap would give 315.
    const Case cases[] = {
        {"from the left", V(-10, 0), 0},
        {"from the right", V(10, 0), 180},
        // Particle space has y down: a hit from above sprays down.
        {"from above", V(0, 10), 90},
        {"from below", V(0, -10), 270},
        {"from the lower left", V(-10, -10.2), 314},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestCreature creature(&game);
        CDynamicObject hitter(&game);
        hitter.position = c.hitterAt;
        // Equal positions make the hitter stand still, so the effect's own maximum of 120 is kept.
        hitter.previousPosition = c.hitterAt;
        creature.CollisionOccured(&hitter);
        creature.Destroy(true);
        EXPECT_EQ(creature.bloodDirection, F(c.direction));
        EXPECT_EQ(creature.destructionCounter, 16);
        EXPECT_TRUE(creature.destructionAnimationRunning);
        EXPECT_EQ(creature.bloodMaximumSpeed, F(120));
        // A third has no exact fixed point value, so the scaled minimum is not quite 40. The
        // expectation repeats the same divide and multiply to get the same rounding.
        EXPECT_EQ(creature.bloodMinimumSpeed, (F(40) / F(120)) * F(120));
    }

    CTestCreature untouched(&game);
    untouched.Destroy(false);
    // Without a recorded hit the blood sprays straight up, 270 with y down, and the speeds are the
    // effect's own, with no scaling and so no rounding.
    EXPECT_EQ(untouched.bloodDirection, F(270));
    EXPECT_EQ(untouched.bloodMinimumSpeed, F(40));
    EXPECT_EQ(untouched.bloodMaximumSpeed, F(120));
}

TEST_F(CreatureTest, AFastHitterRaisesTheBloodSpeeds)
{
    CTestCreature creature(&game);
    CDynamicObject hitter(&game);
    hitter.previousPosition = V(-16, 0);
    hitter.position = V(-10, 0); // 6 a tick: 198 a second
    creature.CollisionOccured(&hitter);
    creature.Destroy(true);
    // The hitter's 198 exceeds the effect's 120 and replaces it. The minimum keeps its proportion
    // to the maximum, a third of 198, or about 66.
    EXPECT_EQ(creature.bloodMaximumSpeed, F(198));
    EXPECT_EQ(creature.bloodMinimumSpeed, (F(40) / F(120)) * F(198));
}

TEST_F(CreatureTest, ABloodEffectWithoutAMaximumSpeedKeepsItsMinimum)
{
    // A maximum this small is not used as a divisor: 40 / (255/65536) is about 10280, and scaling
    // that by 198 would give some two million. The minimum therefore stays at 40 while the maximum
    // still follows the hitter.
    blood->speedMax = FIXED_FLOAT_16::FromRaw(255); // under 1/256
    CTestCreature creature(&game);
    CDynamicObject hitter(&game);
    hitter.previousPosition = V(-16, 0);
    hitter.position = V(-10, 0);
    creature.CollisionOccured(&hitter);
    creature.Destroy(true);
    EXPECT_EQ(creature.bloodMaximumSpeed, F(198));
    EXPECT_EQ(creature.bloodMinimumSpeed, F(40));
}

TEST_F(CreatureTest, WithoutABloodEffectNoAnimationStarts)
{
    // Set before the creature is constructed, because the creature's own effect index is checked
    // straight after construction.
    game.bloodEffect = -1;
    CTestCreature creature(&game);
    EXPECT_EQ(creature.particleEffectIndex, -1);
    creature.Destroy(false);
    EXPECT_TRUE(creature.destroyed);
    EXPECT_FALSE(creature.destructionAnimationRunning);
}

TEST_F(CreatureTest, EachTickOfTheAnimationBurstsWithTheCreaturesSpeeds)
{
    CTestCreature creature(&game);
    creature.position = V(30, 20);
    creature.Destroy(false);
    // These are set after Destroy, which assigns both speeds itself and would overwrite earlier
    // values.
    creature.bloodMinimumSpeed = F(70);
    creature.bloodMaximumSpeed = F(80);
    creature.RunProcess();
    // The creature's y changes sign on the way into particle space.
    EXPECT_EQ(blood->position, V(30, -20));
    EXPECT_EQ(blood->direction, F(270));
    // The effect keeps its own speeds between bursts.
    EXPECT_EQ(blood->speedMin, F(40));
    EXPECT_EQ(blood->speedMax, F(120));
    EXPECT_EQ(particles.GetParticleSystemAt(1)->position, V(30, -20));
    // Destroy starts the counter at 16 and each tick takes one off.
    EXPECT_EQ(creature.destructionCounter, 15);
}

TEST_F(CreatureTest, ADeletedHitterLeavesNothingForTheBlood)
{
    CTestCreature creature(&game);
    std::unique_ptr<CDynamicObject> helicopter(new CDynamicObject(&game));
    helicopter->position = V(-10, 0);
    creature.CollisionOccured(helicopter.get());
    // Deleting the hitter also has to clear the creature's record of it. A hit from this side
    // would give direction 0, so the default 270 shows that nothing of it was used.
    helicopter.reset();
    creature.Destroy(false);
    EXPECT_EQ(creature.bloodDirection, F(270));
}

TEST_F(CreatureTest, MountsMirrorWithTheFacingAndGoWithTheCreature)
{
    std::unique_ptr<CTestCreature> creature(new CTestCreature(&game));
    CDynamicObject* gun = new CDynamicObject(&game);
    gun->type = OBJECT_TYPE_WEAPON;
    gun->speed = F(33);
    gun->movementDirection = V(1, 0);
    // The creature takes over the gun: the test never deletes it, and the pointer must not be used
    // after the creature is reset.
    creature->AddWeapon(gun, V(5, 2));
    // A mount may hold no weapon. Its offset is still mirrored, and ticking and drawing have to
    // step over the null.
    creature->AddWeapon(nullptr, V(1, 1));
    creature->ChangeOrientation(1);
    // Orientation 1 negates x and 0 restores it, while 2 leaves the offset as it was. The offset
    // must not be negated again on each call.
    EXPECT_EQ(creature->weaponMounts[0]->offset, V(-5, 2));
    EXPECT_EQ(creature->weaponMounts[1]->offset, V(-1, 1));
    creature->ChangeOrientation(2);
    EXPECT_EQ(creature->weaponMounts[0]->offset, V(-5, 2));
    creature->ChangeOrientation(0);
    EXPECT_EQ(creature->weaponMounts[0]->offset, V(5, 2));

    // Weapons tick with a live creature only.
    creature->RunProcess();
    // One tick at speed 33 moves the gun by 33 * 1985 raw units. 1985 is 65536 / 33 cut to a whole
    // number, so the step is just under one unit.
    EXPECT_EQ(gun->position.x.Raw(), 33 * 1985);
    creature->DrawWeapons(&game.screen);
    // With no effect the creature dies without an animation. Its own index is changed as well,
    // since it was constructed while the effect was still set.
    game.bloodEffect = -1;
    creature->particleEffectIndex = -1;
    creature->Destroy(false);
    creature->RunProcess();
    EXPECT_EQ(gun->position.x.Raw(), 33 * 1985);
    creature.reset();
}

TEST_F(CreatureTest, TheLineOfSightFollowsOnlyInX)
{
    CTestCreature creature(&game);
    creature.position = V(10, 50);
    creature.lineOfSight.position = V(0, 7);
    creature.ProcessLineOfSight();
    // Only x is copied from the creature; y stays at 7 although the creature is at 50.
    EXPECT_EQ(creature.lineOfSight.position, V(10, 7));
}

// Every kind of link a level object holds to another, cut by deleting the
// other in the middle of a tick, as the level world does. Under the
// address sanitizer any pointer left behind shows.
TEST_F(CreatureTest, DeletingLinkedObjectsMidTickLeavesNothingDangling)
{
    std::unique_ptr<CTestCreature> bird(new CTestCreature(&game));
    std::unique_ptr<CTestCreature> dog(new CTestCreature(&game));
    std::unique_ptr<CDynamicObject> helicopter = Noticeable(&game);
    std::unique_ptr<CDynamicObject> worm = Noticeable(&game);
    CDynamicObject* crate = new CDynamicObject(&game);
    // The world takes the crate, so it and its parachute are deleted through DeleteAdded below and
    // not by a smart pointer.
    game.world.AddObject(crate);
    crate->position = V(0, 200);
    crate->UseParachute(F(0), F(10));
    CQuandelArray<CDynamicObject*> objects;
    objects.Add(helicopter.get());
    objects.Add(worm.get());
    objects.Add(dog.get());
    // The kind has to be set before observing, which filters by it, so that the dog is linked to
    // the bird as a noticed object as well as by collision.
    dog->noticeableKinds = 0x1;
    bird->ObserveSurroundings(objects);
    dog->ObserveSurroundings(objects);
    bird->target = helicopter.get();
    bird->CollisionOccured(helicopter.get());
    bird->CollisionOccured(dog.get());
    dog->CollisionOccured(bird.get());

    // The noticed, targeted and collided helicopter goes.
    bird->RunProcess();
    helicopter.reset();
    EXPECT_EQ(bird->target, nullptr);
    // The watcher and collision partner dog goes; the world's list then
    // holds only the worm.
    dog.reset();
    // Refilled because the array still names the deleted helicopter and dog.
    objects.Empty();
    objects.Add(worm.get());
    for (int i = 0; i < 3; i++)
    {
        bird->RunProcess();
        bird->PerformActivity();
        bird->ObserveSurroundings(objects);
    }
    EXPECT_EQ(bird->recentCollisions.GetCount(), 0);
    EXPECT_EQ(Noticed(*bird), (std::vector<CDynamicObject*>{worm.get()}));
    // The bird dies with nothing left to read; the parachute goes, then
    // its crate.
    bird->Destroy(false);
    bird->RunProcess();
    // The parachute goes first and the crate then runs a tick, which would touch the deleted
    // parachute if the crate still pointed at it.
    game.world.DeleteAdded(crate->parachute);
    crate->RunProcess();
    game.world.DeleteAdded(crate);
    // The watcher goes last: the worm no longer names it.
    bird.reset();
    // The bird and the dog both watched lists containing the worm, and deleting each of them had
    // to remove its own link.
    EXPECT_EQ(worm->observers.GetCount(), 0);
    worm->Destroy(false);
}

} // namespace
