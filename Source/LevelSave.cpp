// The level world's part of a checkpoint: every live and destroyed object
// with its own record, the level's geometry and caps, the worm's speed
// history, the pending chain explosions and the cargo-plane countdown.
#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "LevelManager.h"
#include "LevelWorm.h"
#include "Parachute.h"
#include "serializer.h"

namespace
{

const char* const LOG_MODULE = "LevelSave";
const char* const RECORD = "level record";
// An object record holds at least its type pair.
const int OBJECT_RECORD_MIN_BYTES = 8;
// countdown, x, damage, radius, depth, type, variant, flags, by worm.
const int CHAIN_TIMER_BYTES = 8 * 4 + 1;
// More samples than this in a record mean damage, so the load is refused before any of them is
// read.
const int SPEED_HISTORY_CAPACITY = 9;

// One routine serves both directions, as the helper knows whether it reads or writes, so the order
// of these calls is the file format. A field added here also has to be counted in
// CHAIN_TIMER_BYTES, which is now eight values of four bytes and one bool byte, 33 in all.
void SerializeTimer(SerializeHelper2& helper, ChainExplosionTimer& timer)
{
    helper.Serialize(timer.ticksLeft);
    helper.Serialize(timer.x);
    helper.Serialize(timer.damage);
    helper.Serialize(timer.radius);
    helper.Serialize(timer.chainDepth);
    helper.Serialize(timer.sourceType);
    helper.Serialize(timer.sourceVariant);
    unsigned int flags = timer.sourceFlags;
    helper.Serialize(flags);
    timer.sourceFlags = flags;
    helper.Serialize(timer.byWorm);
}

int Refuse(const char* reason)
{
    EngineLog(LOG_ERROR, LOG_MODULE, "%s: %s", RECORD, reason);
    return 0;
}

// The type pair goes first because ReadObject has to know which object to make before it can hand
// the rest of the record to it. A failure in the first half skips the second.
int WriteObject(IFile* file, CBaseObject* object)
{
    return object->SerializeType(file) == 1 && object->Serialize(file, true) == 1;
}

} // namespace

// Makes one object from its record, or answers null, which ends the whole load. The two flags
// belong to Serialize and carry over from the live list to the destroyed one, so a second worm or
// tunnel is noticed wherever it turns up. A returned object is the caller's to file, except that
// the worm and its tunnel stay the world's own.
CBaseObject* CLevelManager::ReadObject(IFile* file, bool liveList, bool& wormTaken, bool& pathTaken)
{
    SerializeHelper2 helper(file, false);
    int type = 0, variant = 0;
    helper.Serialize(type);
    helper.Serialize(variant);
    if (!helper.IsComplete())
    {
        Refuse("an object's type is cut short");
        return nullptr;
    }
    CBaseObject* object = nullptr;
    bool member = false;
    if (type == OBJECT_TYPE_WORM || type == OBJECT_TYPE_WORM_PATH)
    {
        // The worm and its tunnel are members of the world: filed once, and
        // never into the destroyed list, which deletes what it holds.
        bool& taken = type == OBJECT_TYPE_WORM ? wormTaken : pathTaken;
        object = type == OBJECT_TYPE_WORM ? GetWormObject() : &wormPath;
        // Three cases are refused: a record in the destroyed list, a second record of the same
        // member, and a worm record in a world built without a worm.
        if (!liveList || taken || object == nullptr)
        {
            EngineLog(LOG_ERROR, LOG_MODULE, "%s: the world's own object of type %d where it cannot be",
                      RECORD, type);
            return nullptr;
        }
        taken = true;
        member = true;
    }
    else if (type == OBJECT_TYPE_PARACHUTE)
    {
        object = new CParachute(game);
        object->SelectVariant(0);
    }
    else
    {
        // Tanks and saucers of the generic kind live on as their first kind.
        if (liveList && variant == 0 && (type == OBJECT_TYPE_TANK || type == OBJECT_TYPE_FLYING_SAUCER))
            variant = 1;
        object = objectCreator.CreateObject(type, variant);
        if (object == nullptr)
        {
            EngineLog(LOG_ERROR, LOG_MODULE, "%s: no object of kind (%d, %d)", RECORD, type, variant);
            return nullptr;
        }
    }
    // Init comes first so that the values from the record land on top of the ones it sets; the
    // other order could lose them. On failure a created object is freed here, while a member is
    // left alone.
    if (object->Init() != 1 || object->Serialize(file, false) != 1)
    {
        EngineLog(LOG_ERROR, LOG_MODULE, "%s: the record of an object of kind (%d, %d) is damaged", RECORD,
                  type, variant);
        if (!member)
            delete object;
        return nullptr;
    }
    // Scenery never leaves a level; the worm's medium points at it.
    if ((object->flags & OBJECT_FLAG_BACKGROUND) && object->removed)
    {
        EngineLog(LOG_ERROR, LOG_MODULE, "%s: a scenery object that asks to leave", RECORD);
        delete object;
        return nullptr;
    }
    return object;
}

// Writes or reads the record in one fixed order and answers 1 on success, 0 on failure. Reading
// replaces the world in place, so a caller that gets 0 for a damaged record has no earlier level
// to go back to.
int CLevelManager::Serialize(IFile* file, bool writing)
{
    if (file == nullptr)
        return 0;
    SerializeHelper2 helper(file, writing);
    int liveCount = allObjects.GetCount();
    int destroyedCount = destroyedObjects.GetCount();
    if (writing)
    {
        // Ids are handed out afresh for each save, so references between
        // objects are written as small numbers that name one object each.
        CPointerIdAssigner ids;
        // Both lists get their ids before the first object is written, since an object may refer
        // to one that comes later or sits in the other list.
        for (int i = 0; i < liveCount; i++)
            ids.Assign(allObjects[i]);
        for (int i = 0; i < destroyedCount; i++)
            ids.Assign(destroyedObjects[i]);
        helper.Serialize(liveCount);
        for (int i = 0; i < liveCount && helper.IsComplete(); i++)
            if (!WriteObject(file, allObjects[i]))
                return 0;
        helper.Serialize(destroyedCount);
        for (int i = 0; i < destroyedCount && helper.IsComplete(); i++)
            if (!WriteObject(file, destroyedObjects[i]))
                return 0;
    }
    else
    {
        // This has to precede RemoveAll: the worm and the tunnel are members of the world and must
        // not be deleted along with the listed objects.
        DetachMembers();
        // The worm outlives the objects deleted here: it lets go of its
        // medium and whatever else it held before they go.
        if (worm)
            worm->Reset();
        wormPath.Clear();
        allObjects.RemoveAll();
        backgroundObjects.Empty();
        dynamicObjects.Empty();
        actors.Empty();
        aiActors.Empty();
        bool wormTaken = false, pathTaken = false;
        helper.Serialize(liveCount);
        // The count is held against the smallest possible record before the loop relies on it: 100
        // objects need at least 800 bytes.
        if (!helper.IsComplete() || !IsReadableCount(helper, liveCount, OBJECT_RECORD_MIN_BYTES))
            return Refuse("the live object count is damaged");
        for (int i = 0; i < liveCount; i++)
        {
            CBaseObject* object = ReadObject(file, true, wormTaken, pathTaken);
            if (object == nullptr)
                return 0;
            AddObject(object);
        }
        destroyedObjects.RemoveAll();
        destroyedFocusObjects.Empty();
        helper.Serialize(destroyedCount);
        if (!helper.IsComplete() || !IsReadableCount(helper, destroyedCount, OBJECT_RECORD_MIN_BYTES))
            return Refuse("the destroyed object count is damaged");
        for (int i = 0; i < destroyedCount; i++)
        {
            CBaseObject* object = ReadObject(file, false, wormTaken, pathTaken);
            if (object == nullptr)
                return 0;
            if (!destroyedObjects.Add(object))
            {
                delete object;
                return 0;
            }
            // The focus list is not stored; it is rebuilt from the flag, by the same rule
            // RemoveFinishedObjects uses.
            if (object->flags & OBJECT_FLAG_NEVER_CULLED)
                destroyedFocusObjects.Add(object);
        }
        // References are resolved after both lists are complete, because an object can name one
        // that was read after it.
        for (int i = 0; i < allObjects.GetCount(); i++)
            allObjects[i]->RestoreMissingPointers();
        for (int i = 0; i < destroyedObjects.GetCount(); i++)
            destroyedObjects[i]->RestoreMissingPointers();
    }

    helper.Serialize(activeLeft);
    helper.Serialize(activeRight);
    helper.Serialize(cameraScale);
    helper.Serialize(layoutRect.x);
    helper.Serialize(layoutRect.y);
    helper.Serialize(layoutRect.width);
    helper.Serialize(layoutRect.height);
    helper.Serialize(surfaceY);
    helper.Serialize(gravityDirection);
    helper.Serialize(gravityStrength);
    helper.Serialize(maxObjects);
    helper.Serialize(maxCrates);
    helper.Serialize(maxRocks);
    helper.Serialize(maxUndergroundAnimals);
    helper.Serialize(initialObjectCount);
    helper.Serialize(lastSectionHit);
    helper.Serialize(reservedCollisionFlags[0]);
    helper.Serialize(reservedCollisionFlags[1]);
    if (!writing)
    {
        if (!helper.IsComplete())
            return Refuse("the level's values are cut short");
        // Spawning draws x across the active area, and the earth depth is
        // looked up in the table the level was built with.
        if (activeRight <= activeLeft)
            return Refuse("the active area has no width");
        // The height has to be negative: the layout reaches down from its y while y grows upward.
        if (layoutRect.width.Raw() <= 0 || layoutRect.height.Raw() >= 0)
            return Refuse("the layout has no area");
        // The table needs an entry for each whole unit of width and two more, so a width of 480.0
        // asks for 482 entries.
        if (earthDepthTable != nullptr && (layoutRect.width.Raw() >> 16) + 2 > earthDepthTableSize)
            return Refuse("the layout is wider than the level's");
        imagesLoaded = false;
        roadMatricesReady = false;
    }

    int speedCount = wormSpeedHistory.GetCount();
    helper.Serialize(speedCount);
    if (!writing)
    {
        // Zero is fine and means an empty history; the old samples are cleared only once the count
        // has passed.
        if (!helper.IsComplete() || speedCount < 0 || speedCount > SPEED_HISTORY_CAPACITY)
            return Refuse("the speed history count is damaged");
        wormSpeedHistory.Clear();
    }
    for (int i = 0; i < speedCount && helper.IsComplete(); i++)
    {
        FIXED_FLOAT_16 speed = writing ? wormSpeedHistory[i] : FIXED_FLOAT_16();
        helper.Serialize(speed);
        if (!writing && helper.IsComplete())
            wormSpeedHistory.Add(speed);
    }

    int timerCount = chainTimers.GetCount();
    helper.Serialize(timerCount);
    if (!writing)
    {
        if (!helper.IsComplete() || !IsReadableCount(helper, timerCount, CHAIN_TIMER_BYTES))
            return Refuse("the chain timer count is damaged");
        chainTimers.RemoveAll();
    }
    for (int i = 0; i < timerCount && helper.IsComplete(); i++)
    {
        if (writing)
        {
            SerializeTimer(helper, *chainTimers[i]);
            continue;
        }
        ChainExplosionTimer timer;
        timer.ticksLeft = timer.chainDepth = timer.sourceType = timer.sourceVariant = 0;
        // SerializeTimer copies this field into its local even on loading, so it needs a value
        // beforehand.
        timer.sourceFlags = 0;
        timer.byWorm = false;
        SerializeTimer(helper, timer);
        if (helper.IsComplete() && !AddPendingChainExplosion(timer))
            return 0;
    }

    helper.Serialize(objectCreator.cargoPlaneCountdown);
    // Catches a shortfall in the loops above as well as in the countdown, since they stop without
    // returning.
    if (!helper.IsComplete())
        return writing ? 0 : Refuse("the record is cut short");
    return 1;
}
