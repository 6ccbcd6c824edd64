// The root of everything that lives in a level: the flag word that files it
// into the level world's lists, position, identifier, drawing level, sprite
// sets with a frame animation, the culling test and the screen transform of
// one turned and scaled sprite frame.
//
// World y grows upwards, screen y downwards; one tick is 1/33 second.
#pragma once
#include "CommonString.h"
#include "FixedPoint.h"
#include "QuandelArray.h"

#include <cstdint>

class CGameBase;
class IObjectDrawer;
class CSpriteSet;
class IDibBitmap;
class IFile;
class SerializeHelper2;

enum EObjectType
{
    OBJECT_TYPE_NONE = 0,
    OBJECT_TYPE_WORM = 1,
    OBJECT_TYPE_WORM_PATH = 2,
    OBJECT_TYPE_WEAPON = 3,
    OBJECT_TYPE_PROJECTILE = 4,
    OBJECT_TYPE_FIREBALL = 5,
    OBJECT_TYPE_BONUS_TOKEN = 6,
    OBJECT_TYPE_WATER_STREAM = 7,
    OBJECT_TYPE_PARACHUTE = 8,
    OBJECT_TYPE_BACKGROUND = 9,
    OBJECT_TYPE_FIRE_HYDRANT = 10,
    OBJECT_TYPE_ITEM = 11,
    OBJECT_TYPE_BASKET = 12,
    OBJECT_TYPE_DASH_ROCK = 13,
    OBJECT_TYPE_ANIMAL = 14,
    OBJECT_TYPE_UNDERGROUND_ANIMAL = 15,
    OBJECT_TYPE_HUMAN = 16,
    OBJECT_TYPE_BIRD = 17,
    OBJECT_TYPE_CAR = 18,
    OBJECT_TYPE_TANK = 19,
    OBJECT_TYPE_HELICOPTER = 20,
    OBJECT_TYPE_PLANE = 21,
    OBJECT_TYPE_FLYING_SAUCER = 22,
    OBJECT_TYPE_UNDERGROUND_VEHICLE = 23
};

// The flag word. The class bits are the constructors'; the rest belong to
// the concrete kinds.
enum
{
    OBJECT_FLAG_BACKGROUND = 0x1,
    OBJECT_FLAG_DYNAMIC = 0x2,
    OBJECT_FLAG_ACTOR = 0x4,
    OBJECT_FLAG_CREATURE = 0x8,
    OBJECT_FLAG_AI = 0x10,
    OBJECT_FLAG_SHAPE = 0x20,
    OBJECT_FLAG_VEHICLE = 0x40,
    OBJECT_FLAG_FLYING = 0x80,
    OBJECT_FLAG_UNDERGROUND = 0x200,
    OBJECT_FLAG_PROJECTILE = 0x400,
    OBJECT_FLAG_RUNS_WHEN_DESTROYED = 0x1000,
    OBJECT_FLAG_NEVER_CULLED = 0x2000,
    // Code casts on these, so a saved game never changes them.
    OBJECT_CLASS_FLAGS = 0x3F
};

class CBaseObject
{
public:
    explicit CBaseObject(CGameBase* game);
    virtual ~CBaseObject();

    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    // The virtual slots, in their fixed order.
    virtual int Init();
    virtual int SelectVariant(int kind);
    virtual int LoadSprites();
    virtual void ReleaseSprites();
    virtual void RemoveSprites();
    virtual void RunProcess();
    virtual void PreDraw(IDibBitmap* target);
    virtual void Draw(IDibBitmap* target);
    virtual void DrawDamaged(IDibBitmap* target);
    virtual void DrawAdditive(IDibBitmap* target);
    virtual void DrawLifeRect(IDibBitmap* target);
    virtual int SerializeUsedForLoadingLevel(IFile* file, bool isWriting);
    virtual int Serialize(IFile* file, bool isWriting);
    virtual void RestoreMissingPointers();
    virtual void NotifyObjectEvent(CBaseObject* sender, int event);
    virtual void OffsetPosition(TVector2D_16 offset);
    virtual void AnimationRun();

    // 1 when the set exists with loaded frames and was appended to the
    // named sets; 0 otherwise.
    int AddSpriteSet(const CommonString& name);
    // Frame `frame` of named set `set`, else of set `set` of the sets to
    // load; null when neither holds it.
    IDibBitmap* GetSprite(int set, int frame) const;
    // Stores the screen position; true when the object is to be drawn.
    bool IsVisibleOnScreenToDraw(IDibBitmap* target);
    // The type pair that precedes every saved record: type, variant.
    int SerializeType(IFile* file);

    // Save-time identity: the level world numbers every object before it
    // writes any record, so that references can be written as ids.
    uint32_t GetPointerId() const { return pointerId; }
    void SetPointerId(uint32_t id) { pointerId = id; }

    // Fields, in record order.
    bool additivePass;
    bool cullTest;
    FIXED_FLOAT_16 screenX;
    FIXED_FLOAT_16 screenY;
    bool visibleThisFrame;
    FIXED_FLOAT_16 drawAngle;
    FIXED_FLOAT_16 drawScale;
    int overlayAlpha;
    CGameBase* game;
    int type;
    int variant;
    uint32_t flags;
    uint32_t pointerId;
    CommonString identifier;
    int drawingLevel;
    TVector2D_16 position;
    bool removed;
    TVector2D_16 drawOffset;
    bool offsetInWorldUnits;
    FIXED_FLOAT_16 angle;
    FIXED_FLOAT_16 scale;
    FIXED_FLOAT_16 opacity;
    FIXED_FLOAT_16 blinkCounter;
    bool animating;
    FIXED_FLOAT_16 animationLength;
    int animationTick;
    int currentSpriteSet;
    int currentFrame;
    CQuandelArray<CSpriteSet*> setsToLoad;
    CQuandelArray<CSpriteSet*> namedSets;
    bool spritesLoaded;
    IDibBitmap* currentBitmap;
    bool bitmapChosenByObject;
    int drawFlags;

protected:
    // The fields every saved record starts with.
    void SerializeBaseFields(SerializeHelper2& helper);
    // A record's result, and the one line that says why a read failed.
    int FinishRecord(const SerializeHelper2& helper, const char* record) const;
    // The stored screen position lies close enough to the target for a
    // bitmap of this size, drawn at the draw scale, to reach it. Keeps far
    // positions (a level is much wider than the screen) from the drawer.
    bool ReachesTarget(IDibBitmap* bitmap, IDibBitmap* target) const;

private:
    // How many of the sets to load hold a reference from LoadSprites (the
    // first ones, in order); exactly these are released.
    int m_nReferencedSets;
};

// Numbers objects for a save: 1, 2, 3 ... in the order given, so ids are
// unique and never 0 ("none") whatever the addresses are.
class CPointerIdAssigner
{
public:
    void Assign(CBaseObject* object) { object->SetPointerId(m_nNext++); }

private:
    uint32_t m_nNext = 1;
};

// The id a reference is saved as: 0 for none.
inline uint32_t PointerIdOf(const CBaseObject* object)
{
    return object ? object->GetPointerId() : 0;
}

// The game's object drawer; null in a game without one.
IObjectDrawer* DrawerOf(CGameBase* game);

// A bitmap drawn about the screen point (x, y) at this scale can reach the
// target: far points never go to the drawer.
bool BitmapReachesTarget(IDibBitmap* bitmap, IDibBitmap* target, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y,
                         FIXED_FLOAT_16 scale);

// Reading a count from outside data: false for a negative count, or one
// whose records (recordSize bytes each) cannot all be in what is left of
// the file. Writing always passes.
bool IsReadableCount(const SerializeHelper2& helper, int count, int recordSize);
