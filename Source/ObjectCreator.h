// The one place where the object kinds named in data files become numbers,
// numbers become objects, and numbers become the words shown to the
// player. A kind is the pair (type code, variant).
#pragma once

#include "CommonString.h"
#include "GameDataStorage.h"

class CBaseObject;
class CGameBase;
class CLevelManager;
struct SpawnPoint;

// What timed spawning needs of kinds the world model does not know.
struct TSpawnKindHooks
{
    // An item spawned by a rule falls from the top of the level.
    void (*setFallingFromTheSky)(CBaseObject* item);
};
TSpawnKindHooks& SpawnKindHooks();

// A timed spawn rule: the kind, the most of exactly that kind alive for the
// rule to spawn, the wait (min_s plus 0 to range_s - 1 random seconds) and
// the ticks left until it is due. Its six ints are saved in this order.
struct SpawnObjectData
{
    int type;
    int variant;
    int max;
    int min_s;
    int range_s;
    int timer;
};
// The rules of a checkpoint, which owns them.
typedef CQuandelObjPtrArray<SpawnObjectData*> TSpawnRules;

// The class CreateObject makes for a kind.
enum EObjectKindClass : int
{
    KIND_CLASS_NONE = 0,
    KIND_CLASS_WEAPON,
    KIND_CLASS_PROJECTILE,
    KIND_CLASS_ROCKET,
    KIND_CLASS_MINE,
    KIND_CLASS_DRILL_BOMB,
    KIND_CLASS_LASER_BEAM,
    KIND_CLASS_FIREBALL,
    KIND_CLASS_BONUS_TOKEN,
    KIND_CLASS_WATER_STREAM,
    KIND_CLASS_BACKGROUND_OBJECT,
    KIND_CLASS_FIRE_HYDRANT,
    KIND_CLASS_ITEM,
    KIND_CLASS_BALL_BASKET,
    KIND_CLASS_ANIMAL,
    KIND_CLASS_UNDERGROUND_ANIMAL,
    KIND_CLASS_HUMAN,
    KIND_CLASS_JETPACK_RIDER,
    KIND_CLASS_BIRD,
    KIND_CLASS_CAR,
    KIND_CLASS_POLICE_CAR,
    KIND_CLASS_ANTARCTIC_TRANSPORT,
    KIND_CLASS_TANK,
    KIND_CLASS_HELICOPTER,
    KIND_CLASS_POLICE_HELICOPTER,
    KIND_CLASS_AIRPLANE,
    KIND_CLASS_UFO_BOSS,
    KIND_CLASS_UFO,
    KIND_CLASS_UNDERGROUND_VEHICLE,
};

// A maker asked first for the object of a class (a test's stand-ins); null
// leaves the class to the game's own constructors.
typedef CBaseObject* (*TKindConstructor)(EObjectKindClass kindClass, CGameBase* game);
TKindConstructor& KindConstructor();

class CObjectCreator
{
public:
    explicit CObjectCreator(CGameBase* game);
    ~CObjectCreator();
    CObjectCreator(const CObjectCreator&) = delete;
    CObjectCreator& operator=(const CObjectCreator&) = delete;

    // (0, 0) for a name that is no kind keyword; keywords are matched
    // whole and case-sensitively.
    static void GetTypeFromString(const CommonString& name, int& type, int& variant);
    // The object of the kind, owned by the caller; null for a kind that
    // names no class.
    CBaseObject* CreateObject(int type, int variant) const;
    CBaseObject* CreateWeapon(int variant) const;
    CBaseObject* CreateProjectile(int variant) const;
    CBaseObject* CreateWaterStream(int variant) const;
    CBaseObject* CreateItem(int variant) const;
    CBaseObject* CreateBonusToken(int variant) const;
    // Always a plain background object (9, 0), whatever it is given.
    CBaseObject* CreateBackgroundObject(int ignored) const;
    // Both empty for a type without names; a variant without names of its
    // own takes its type's.
    static void GetDisplayName(int type, int variant, CommonString& singular, CommonString& plural);
    // A placed object from its level record, owned by the caller; null for
    // a kind that cannot be made or a property its class cannot take.
    CBaseObject* CreateObjectFromData(const CGameDataStorage::TLevelObjectData* data) const;

    // What the kind table says about a kind, and its keywords in table
    // order.
    static EObjectKindClass GetClassOfKind(int type, int variant);
    static int GetNumKeywords();
    static const char* GetKeywordAt(int index);

    // Timed spawning. The world that owns the creator links itself first.
    void SetLevel(CLevelManager* level) { m_pLevel = level; }
    // Forgets the current rules and deletes every spawn point.
    void ClearGenerationInfo();
    // The current checkpoint's rules, not owned; null for none.
    void SetObjectGenerationRules(TSpawnRules* rules) { m_pRules = rules; }
    TSpawnRules* GetObjectGenerationRules() const { return m_pRules; }
    // Every rule's countdown starts again, from the last rule to the first.
    void InitObjectGenerationTimers();
    // One tick: due rules within their caps spawn, mines first.
    void RunProcess();
    int SpawnNewProjectile(SpawnObjectData* rule);
    int SpawnNewActor(SpawnObjectData* rule);
    int SpawnNewObjectInRect(SpawnObjectData* rule, TRect2D_16& rect);
    // 1, or 0 when the list cannot grow.
    int AddSurfaceSpawnPoint(const SpawnPoint& point);
    int AddUndergroundSpawnPoint(const SpawnPoint& point);

    CQuandelObjPtrArray<SpawnPoint*> surfaceSpawnPoints;
    CQuandelObjPtrArray<SpawnPoint*> undergroundSpawnPoints;
    // Ticks until the next cargo plane may come while the nitro runs.
    int cargoPlaneCountdown;

private:
    // The rule's next wait, (min_s + R mod range_s) seconds in ticks; a range
    // below 1 counts as 1, so the wait is min_s exactly.
    static void RestartTimer(SpawnObjectData* rule);
    // Whether a due rule may spawn now: below its own max and its caps.
    bool MaySpawn(const SpawnObjectData& rule) const;
    // The new actor of a rule, loaded and initialised; null otherwise.
    CBaseObject* CreateReadyActor(const SpawnObjectData& rule) const;
    // A random whole-unit x of the active area.
    int RandomActiveX() const;

    CGameBase* m_pGame;
    CLevelManager* m_pLevel;
    TSpawnRules* m_pRules;
};

// What CreateObjectFromData does to the object it made: its identifier
// from the record's name, then each property in file order. 0 when the
// object's class cannot take one of them.
int ApplyLevelObjectProperties(CBaseObject* object, const CGameDataStorage::TLevelObjectData& data);
