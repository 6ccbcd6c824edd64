// The saved-game records of the moving objects: dynamic objects, actors, AI
// actors and creatures. A saved game is outside input: counts are held to
// the bytes left, references stay ids until every object of the save is
// there to be found, a resolved reference must be of the class its field
// holds, and a link between two objects comes back only when both sides
// saved it, so no object can keep a pointer that the other side would not
// clear when it goes.
#include "Creature.h"
#include "EngineLog.h"
#include "IFile.h"
#include "Parachute.h"
#include "Weapon.h"
#include "serializer.h"

namespace
{

// Bytes one saved id takes, a uint32_t. SerializeIdList multiplies out to this when it holds a
// count to the bytes left, so 1000 ids ask for 4000 bytes.
const int ID_BYTES = 4;
const int COLLISION_RECORD_BYTES = 8; // ticks left, id

// Logs the refused count under the owner's identifier and returns 0, so a caller can hand the
// result straight back as its own failure.
int RefuseCount(const CBaseObject& object, const char* what, int count)
{
    EngineLog(LOG_ERROR, "Objects", "%s: %d %s in the saved record", object.identifier.GetDataConst(), count,
              what);
    return 0;
}

// A list of references: the count, then one id each. Read ids go to a list
// of their own; the pointers wait for RestoreMissingPointers.
template <class T>
int SerializeIdList(SerializeHelper2& helper, CQuandelArray<T*>& objects, CQuandelArray<uint32_t>& ids,
                    const CBaseObject& owner, const char* what)
{
    // When reading, the 0 is only a start value that the next call overwrites from the file.
    int count = helper.m_bWriting ? objects.GetCount() : 0;
    helper.Serialize(count);
    if (!helper.IsComplete())
        return 0;
    if (!helper.m_bWriting)
    {
        // The old ids go before the count is judged, so a refused record leaves no ids behind for
        // RestoreMissingPointers to resolve.
        ids.Empty();
        if (!IsReadableCount(helper, count, ID_BYTES))
            return RefuseCount(owner, what, count);
    }
    for (int i = 0; i < count && helper.IsComplete(); i++)
    {
        uint32_t id = helper.m_bWriting ? PointerIdOf(objects[i]) : 0;
        helper.Serialize(id);
        // An id is kept only when its read completed; one cut off by the end of the file is
        // dropped and the loop ends.
        if (!helper.m_bWriting && helper.IsComplete())
            ids.Add(id);
    }
    return helper.IsComplete() ? 1 : 0;
}

// Resolves each id and compares the result by address. The object passed in must not be null: an
// id that resolves to nothing also gives null, and the two would match.
bool AnyIdNames(CGameBase* game, const CQuandelArray<uint32_t>& ids, const CBaseObject* object)
{
    for (int i = 0; i < ids.GetCount(); i++)
        if (FindSavedObject(game, ids[i]) == object)
            return true;
    return false;
}

// The flag is tested first and dynamic_cast confirms it, so an id that names an object of another
// class gives null instead of a wrongly typed pointer. Null goes in and out unchanged.
CDynamicObject* AsDynamic(CBaseObject* object)
{
    return object && (object->flags & OBJECT_FLAG_DYNAMIC) ? dynamic_cast<CDynamicObject*>(object) : nullptr;
}

CActorWithAI* AsActorWithAI(CBaseObject* object)
{
    return object && (object->flags & OBJECT_FLAG_AI) ? dynamic_cast<CActorWithAI*>(object) : nullptr;
}

// Activity codes in their saved order; 0 is none.
const CActorWithAI::TActivity ACTIVITIES[] = {
    nullptr,
    &CActorWithAI::ActivityBasic,
    &CActorWithAI::ActivityCalm,
    &CActorWithAI::ActivityWorried,
    &CActorWithAI::ActivityRunning,
    &CActorWithAI::ActivityEscaping,
    &CActorWithAI::ActivityAttacking,
};
// Seven entries, so the codes that name an activity run from 1 to 6.
const uint32_t ACTIVITY_CODES = sizeof(ACTIVITIES) / sizeof(ACTIVITIES[0]);

// Searches the table from 1, so a null or unlisted activity ends as ACTIVITY_NONE. The code is the
// position in the table (ActivityWorried is saved as 3), which means that moving an entry changes
// what existing saves mean.
uint32_t ActivityCode(CActorWithAI::TActivity activity)
{
    for (uint32_t code = 1; code < ACTIVITY_CODES; code++)
        if (activity == ACTIVITIES[code])
            return code;
    return ACTIVITY_NONE;
}

} // namespace

// Id 0 stands for no object and gives null without asking the world. Null also comes back when the
// game has no world services, so every caller has to check the result.
CBaseObject* FindSavedObject(CGameBase* game, uint32_t id)
{
    const IWorldServices* world = id != 0 ? GetWorldServices(game) : nullptr;
    return world ? world->FindObjectWithPointerId(id) : nullptr;
}

// ---------------------------------------------------------------------------
// CDynamicObject

int CDynamicObject::Serialize(IFile* file, bool isWriting)
{
    if (CObjectWithShape::Serialize(file, isWriting) != 1)
        return 0;
    // A record can be read over an object that already has links. They are undone on both sides
    // here, before the saved ids take their place.
    if (!isWriting)
        CutLinks();
    // The same calls read and write, so their order is the layout of the record: adding, removing
    // or moving one makes existing saves unreadable.
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(noticeMask);
    helper.Serialize(noticeableKinds);
    helper.Serialize(previousPosition);
    helper.Serialize(accelerationDirection);
    helper.Serialize(movementDirection);
    helper.Serialize(acceleration);
    helper.Serialize(maxAcceleration);
    helper.Serialize(speed);
    helper.Serialize(maxSpeed);
    helper.Serialize(sampleStart);
    helper.Serialize(sampleEnd);
    helper.Serialize(rotationBeforeTurn);
    helper.Serialize(angularAcceleration);
    helper.Serialize(maxAngularAcceleration);
    helper.Serialize(angularSpeed);
    helper.Serialize(maxAngularSpeed);
    helper.Serialize(groundFriction);
    helper.Serialize(airDrag);
    helper.Serialize(rotationAtTickStart);
    helper.Serialize(rotationAtTickEnd);
    helper.Serialize(destroyed);
    helper.Serialize(destroyedByWorm);
    helper.Serialize(destructionAnimationRunning);
    helper.Serialize(destructionCounter);
    // An index into this game's loaded effects, which the constructor
    // looked up: another version's table would give another effect.
    int savedEffectIndex = particleEffectIndex;
    // On reading, the value lands in the local and is dropped; the call still has to stay so that
    // the fields after it line up.
    helper.Serialize(savedEffectIndex);
    helper.Serialize(maxHealth);
    helper.Serialize(explosionFrame);
    helper.Serialize(explosionFrameStep);
    helper.Serialize(explosionFrameCount);
    helper.Serialize(explosionAlpha);
    helper.Serialize(explosionFadeStep);
    helper.Serialize(flashScale);
    helper.Serialize(flashAlpha);
    helper.Serialize(flashFadeStep);
    helper.Serialize(chainDepth);
    if (!helper.IsComplete())
        return FinishRecord(helper, "dynamic object record");
    // A result of 0 has two causes. A refused count is already logged and leaves the helper
    // complete, so 0 goes back directly; a record cut short still has to pass through
    // FinishRecord.
    if (SerializeIdList(helper, observers, m_SavedObserverIds, *this, "observers") != 1)
        return helper.IsComplete() ? 0 : FinishRecord(helper, "dynamic object record");

    // The flag decides whether the parachute block follows, in both directions, so it has to come
    // before it.
    helper.Serialize(parachuteInUse);
    if (parachuteInUse)
    {
        helper.Serialize(parachuteOffset);
        helper.Serialize(canopyFading);
        helper.Serialize(canopyAlpha);
        helper.Serialize(canopyScale);
        helper.Serialize(swingAngle);
        helper.Serialize(swingMinimum);
        helper.Serialize(swingMaximum);
        helper.Serialize(swingStep);
        helper.Serialize(displayedSwingAngle);
        // On reading, CutLinks has already cleared the pointer. The id waits in
        // m_nSavedParachuteId, because the parachute itself may not be loaded yet.
        uint32_t parachuteId = PointerIdOf(parachute);
        helper.Serialize(parachuteId);
        if (!isWriting && helper.IsComplete())
            m_nSavedParachuteId = parachuteId;
    }
    return FinishRecord(helper, "dynamic object record");
}

// Takes this object out of each relation from the other side as well: its parachute, the AI actors
// that notice it, and the actors that hold a recent collision with it. Dropping only the local
// pointers would leave those objects pointing here. Ids left over from an earlier read go too.
void CDynamicObject::CutLinks()
{
    if (parachute)
    {
        parachute->RemoveObserver(this);
        parachute->owner = nullptr;
        parachute = nullptr;
    }
    // The class bits are the constructors' own, so the cast is safe.
    for (int i = 0; i < observers.GetCount(); i++)
        if (observers[i] && (observers[i]->flags & OBJECT_FLAG_AI))
            static_cast<CActorWithAI*>(observers[i])->RemoveNoticedObject(this);
    observers.Empty();
    // Each call removes the holder from the list.
    while (m_CollisionHolders.GetCount() > 0)
    {
        // The holder is taken off the end of the list before it is called, so the loop gets
        // shorter on each pass whatever the call does to the list.
        CActor* holder = m_CollisionHolders[m_CollisionHolders.GetCount() - 1];
        m_CollisionHolders.RemoveAt(m_CollisionHolders.GetCount() - 1);
        holder->ForgetRecentCollisionsWith(this);
    }
    m_SavedObserverIds.Empty();
    m_nSavedParachuteId = 0;
}

// Answers from the live list and from the ids not yet resolved. Objects are restored one after
// another, so the one being asked may be before or after its own RestoreMissingPointers, and the
// answer has to be the same in both cases.
bool CDynamicObject::ListsObserver(const CBaseObject* observer) const
{
    return observers.IndexOf(const_cast<CBaseObject*>(observer)) >= 0 ||
           AnyIdNames(game, m_SavedObserverIds, observer);
}

// Like ListsObserver, this holds before and after the object's own restore: first through the
// saved id, later through the pointer.
bool CDynamicObject::ClaimsParachute(const CDynamicObject* made) const
{
    return made && (parachute == made ||
                    (m_nSavedParachuteId != 0 && FindSavedObject(game, m_nSavedParachuteId) == made));
}

// Decides which saved observers come back. An AI actor must list this object as noticed, and if
// this object is a parachute, the object it carries must claim it. Any other observer is left out
// of the restored list.
bool CDynamicObject::IsLinkedObserver(const CBaseObject* observer) const
{
    CBaseObject* other = const_cast<CBaseObject*>(observer);
    const CActorWithAI* actor = AsActorWithAI(other);
    if (actor && actor->ListsNoticed(this))
        return true;
    const CDynamicObject* carried = AsDynamic(other);
    return type == OBJECT_TYPE_PARACHUTE && carried && carried->ClaimsParachute(this);
}

// Turns the saved id into a link on both sides. An id of 0, this object itself or an object that
// is no parachute leaves the pointer as it was, which after a read is null.
void CDynamicObject::RestoreParachute()
{
    CBaseObject* found = FindSavedObject(game, m_nSavedParachuteId);
    m_nSavedParachuteId = 0;
    CParachute* made = found && found != this && found->type == OBJECT_TYPE_PARACHUTE
                           ? dynamic_cast<CParachute*>(found)
                           : nullptr;
    if (!made)
        return;
    // A parachute carries one object: a second claim would be left with a
    // pointer the parachute does not clear when it goes.
    if (made->owner && made->owner != this)
    {
        // The parachute may have been restored first and have accepted this object as an observer
        // on the strength of its saved id, so that entry is withdrawn along with the claim.
        made->RemoveObserver(this);
        return;
    }
    // The pointer, the owner and the observer entry are set together; CutLinks takes the same
    // three back.
    parachute = made;
    made->owner = this;
    made->AddObserver(this);
}

// Runs once the objects of the save are loaded. Observers that are missing, repeated, this object
// itself or not linked from their side are dropped.
void CDynamicObject::RestoreMissingPointers()
{
    CObjectWithShape::RestoreMissingPointers();
    RestoreParachute();
    observers.Empty();
    for (int i = 0; i < m_SavedObserverIds.GetCount(); i++)
    {
        CBaseObject* observer = FindSavedObject(game, m_SavedObserverIds[i]);
        if (observer && observer != this && observers.IndexOf(observer) < 0 && IsLinkedObserver(observer))
            observers.Add(observer);
    }
    // Emptied only after the loop. From here on ListsObserver answers from the live list, so a
    // link refused here is refused by the other side too.
    m_SavedObserverIds.Empty();
}

// ---------------------------------------------------------------------------
// CActor

int CActor::Serialize(IFile* file, bool isWriting)
{
    if (CDynamicObject::Serialize(file, isWriting) != 1)
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(turnInterval);
    helper.Serialize(turnCooldown);
    helper.Serialize(collisionMass);
    helper.Serialize(collisionInertia);
    helper.Serialize(collisionRestitution);
    helper.Serialize(health);
    helper.Serialize(scorePerHit);
    helper.Serialize(scoreOnKill);
    helper.Serialize(spareInteger);
    helper.Serialize(invulnerable);
    helper.Serialize(takeDamageAnimationRunning);
    helper.Serialize(takeDamageTimer);
    helper.Serialize(takeHitAnimationRunning);
    helper.Serialize(takeHitTimer);
    helper.Serialize(bodyWidth);
    helper.Serialize(bodyHeight);
    helper.Serialize(lineOfSightWidth);
    helper.Serialize(lineOfSightHeight);
    helper.Serialize(lineOfSightBackOffset);
    helper.Serialize(lineOfSightDepth);
    helper.Serialize(spawnHeight);
    helper.Serialize(deferredDamage);
    helper.Serialize(deferredDamageByWorm);
    helper.Serialize(deferredDamageDelay);
    if (!helper.IsComplete())
        return FinishRecord(helper, "actor record");
    // The line of sight is a shape with a record of its own in the middle of this one; a second
    // helper carries on after it.
    if (lineOfSight.Serialize(file, isWriting) != 1)
        return 0;

    SerializeHelper2 collisions(file, isWriting);
    int count = recentCollisions.GetCount();
    collisions.Serialize(count);
    if (!collisions.IsComplete())
        return FinishRecord(collisions, "actor record");
    // Each object in the old entries is told to forget this actor before the entries go, or it
    // would keep a holder that has no entry for it.
    if (!isWriting)
    {
        for (int i = 0; i < recentCollisions.GetCount(); i++)
            if (recentCollisions[i].object)
                recentCollisions[i].object->RemoveCollisionHolder(this);
        recentCollisions.Empty();
        m_SavedCollisions.Empty();
        if (!IsReadableCount(collisions, count, COLLISION_RECORD_BYTES))
            return RefuseCount(*this, "recent collisions", count);
    }
    for (int i = 0; i < count && collisions.IsComplete(); i++)
    {
        // On reading, the live list is empty by now, so the entry must start from zeros and not
        // from recentCollisions[i].
        TSavedCollision entry = {isWriting ? PointerIdOf(recentCollisions[i].object) : 0,
                                 isWriting ? recentCollisions[i].ticksLeft : 0};
        // The file holds the ticks before the id, the reverse of the order in the struct.
        collisions.Serialize(entry.ticksLeft);
        collisions.Serialize(entry.objectId);
        if (!isWriting && collisions.IsComplete())
            m_SavedCollisions.Add(entry);
    }
    return FinishRecord(collisions, "actor record");
}

// A collision needs no matching record on the other side. The entry is added first and the other
// object is then told; if it cannot take the holder, the entry just added is the last one and is
// removed again.
void CActor::RestoreMissingPointers()
{
    CDynamicObject::RestoreMissingPointers();
    for (int i = 0; i < m_SavedCollisions.GetCount(); i++)
    {
        CDynamicObject* other = AsDynamic(FindSavedObject(game, m_SavedCollisions[i].objectId));
        if (!other || other == this)
            continue;
        TRecentCollision entry;
        entry.object = other;
        entry.ticksLeft = m_SavedCollisions[i].ticksLeft;
        // The other object clears the entry when it goes, so it must know.
        if (recentCollisions.Add(entry) && !other->AddCollisionHolder(this))
            recentCollisions.RemoveAt(recentCollisions.GetCount() - 1);
    }
    m_SavedCollisions.Empty();
}

// ---------------------------------------------------------------------------
// CActorWithAI

int CActorWithAI::Serialize(IFile* file, bool isWriting)
{
    if (CActor::Serialize(file, isWriting) != 1)
        return 0;
    // CutLinks has removed the links in which this actor is the one observed; this removes those
    // in which it observes. The target goes as well, so the id taken from it below starts from
    // null.
    if (!isWriting)
    {
        for (int i = 0; i < noticedObjects.GetCount(); i++)
            noticedObjects[i]->RemoveObserver(this);
        noticedObjects.Empty();
        target = nullptr;
        m_nSavedTargetId = 0;
    }
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(defaultAIState);
    helper.Serialize(aiState);
    helper.Serialize(morale);
    helper.Serialize(alertFlag);
    uint32_t targetId = PointerIdOf(target);
    helper.Serialize(targetId);
    if (!helper.IsComplete())
        return FinishRecord(helper, "AI record");
    if (SerializeIdList(helper, noticedObjects, m_SavedNoticedIds, *this, "noticed objects") != 1)
        return helper.IsComplete() ? 0 : FinishRecord(helper, "AI record");
    uint32_t code = ActivityCode(currentActivity);
    helper.Serialize(code);
    if (!isWriting && helper.IsComplete())
    {
        m_nSavedTargetId = targetId;
        // A code of 0, or of 7 and above, names no activity. State and activity are then both set
        // to calm so that they agree with each other.
        if (code >= 1 && code < ACTIVITY_CODES)
            currentActivity = ACTIVITIES[code];
        else
        {
            aiState = AI_STATE_CALM;
            currentActivity = &CActorWithAI::ActivityCalm;
        }
    }
    return FinishRecord(helper, "AI record");
}

// The other half of ListsObserver: live list or unresolved ids, so the two sides can be restored
// in either order.
bool CActorWithAI::ListsNoticed(const CDynamicObject* object) const
{
    return noticedObjects.IndexOf(const_cast<CDynamicObject*>(object)) >= 0 ||
           AnyIdNames(game, m_SavedNoticedIds, object);
}

// A noticed object comes back only if it lists this actor as an observer. For example, when the
// object is restored first and keeps this actor, its live list answers here; when it dropped the
// actor, the answer is no and the link is gone on both sides.
void CActorWithAI::RestoreMissingPointers()
{
    CActor::RestoreMissingPointers();
    noticedObjects.Empty();
    for (int i = 0; i < m_SavedNoticedIds.GetCount(); i++)
    {
        CDynamicObject* object = AsDynamic(FindSavedObject(game, m_SavedNoticedIds[i]));
        if (object && object != this && noticedObjects.IndexOf(object) < 0 && object->ListsObserver(this))
            noticedObjects.Add(object);
    }
    m_SavedNoticedIds.Empty();
    // Only a noticed object tells this actor that it goes.
    CDynamicObject* found = AsDynamic(FindSavedObject(game, m_nSavedTargetId));
    m_nSavedTargetId = 0;
    // Looked up in the finished list, so this has to come after the loop; a target that was not
    // restored as noticed becomes null.
    target = found && noticedObjects.IndexOf(found) >= 0 ? found : nullptr;
}

// ---------------------------------------------------------------------------
// CCreature

int CCreature::Serialize(IFile* file, bool isWriting)
{
    if (CActorWithAI::Serialize(file, isWriting) != 1)
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(musclePullMinimum);
    helper.Serialize(musclePullMaximum);
    helper.Serialize(musclePullDirection);
    helper.Serialize(currentMusclePull);
    helper.Serialize(bloodDirection);
    helper.Serialize(bloodMinimumSpeed);
    helper.Serialize(bloodMaximumSpeed);
    helper.Serialize(bloodAmount);
    if (!helper.IsComplete())
        return FinishRecord(helper, "creature record");
    // The mounts close the record and their result is the result of the whole creature.
    return SerializeWeaponMounts(file, isWriting, weaponMounts, game);
}

void CCreature::RestoreMissingPointers()
{
    CActorWithAI::RestoreMissingPointers();
    // The mounted weapons hold saved references of their own, which are resolved along with the
    // creature's.
    RestoreMountedWeaponPointers(weaponMounts);
}
