// Everything in a level that moves, turns, can be destroyed and can be
// watched: speed-and-acceleration motion integrated once a tick, an angular
// motion that turns the collision shape, free fall with drag, ground
// friction and an optional parachute, the destruction state with its
// explosion, ground-level chain explosions for vehicles, and the observers
// that hear when the object is destroyed.
//
// Speeds are world units per second; one tick is dt = 1985 (1/33 s).
#pragma once
#include "ObjectWithShape.h"
#include "WorldServices.h"

class CActor;
class CDynamicObject;
class CParachute;

// Observers hear of an object's events through their NotifyObjectEvent.
class IObjectNotification
{
public:
    virtual ~IObjectNotification() {}

    virtual void AddObserver(CBaseObject* observer) = 0;
    virtual void RemoveObserver(CBaseObject* observer) = 0;
    virtual void SendNotification(int event) = 0;
};

// The only event of the world model: sent by Destroy.
const int OBJECT_EVENT_DESTROYED = 0;

// What the world model needs of the concrete kinds built on it; the kinds
// register their hooks at start-up, the defaults do nothing (the parachute
// factory makes a plain CParachute).
struct TObjectKindHooks
{
    CParachute* (*createParachute)(CGameBase* game);
    // A destroyed car drops its load (a crate or a rock).
    void (*spawnCarriedItem)(CDynamicObject* car);
    // A drill bomb that stuck in the earth explodes with the other flash.
    bool (*isStuckInEarth)(const CDynamicObject* projectile);
    // A human the worm touches screams.
    void (*scream)(CDynamicObject* human);
};
TObjectKindHooks& ObjectKindHooks();

class CDynamicObject : public CObjectWithShape, public IObjectNotification
{
public:
    explicit CDynamicObject(CGameBase* game);
    ~CDynamicObject() override;

    int Init() override;
    void RunProcess() override;
    void PreDraw(IDibBitmap* target) override;
    void Draw(IDibBitmap* target) override;
    void DrawDamaged(IDibBitmap* target) override;
    void DrawAdditive(IDibBitmap* target) override;
    // Reacts to the destruction of its parachute.
    void NotifyObjectEvent(CBaseObject* sender, int event) override;
    void OffsetPosition(TVector2D_16 offset) override;
    // References are read as ids and become pointers only in
    // RestoreMissingPointers, once every object of the save is there.
    int Serialize(IFile* file, bool isWriting) override;
    void RestoreMissingPointers() override;

    // The virtual slots of this class, in their fixed order.
    virtual void Destroy(bool byWorm);
    virtual void PlayDestructionAnimation();
    virtual void StopDestructionAnimation();
    virtual void Move();
    void AddObserver(CBaseObject* observer) override;
    void RemoveObserver(CBaseObject* observer) override;
    // Observers in list order; the count is read again after each call.
    void SendNotification(int event) override;
    virtual void Rotate();
    virtual void DestructionAnimationRun();

    // Speed times movement direction.
    TVector2D_16 GetSpeedVector() const;
    // The velocity actually moved this tick.
    TVector2D_16 GetMovementSpeedVector() const;
    void SetSamplingPositions(const TVector2D_16& start, const TVector2D_16& end);
    // t is clamped to 0..1.0 and the clamped value written back.
    TVector2D_16 GetSamplePosition(FIXED_FLOAT_16& t) const;
    // The velocity of point p of the object (relative to its position).
    TVector2D_16 GetSpeedVectorAt(const TVector2D_16& p) const;
    // At ground level (0 <= y <= 20.0) an 11-tick timer in the level world,
    // elsewhere an explosion at once.
    void AddChainExplosionTimer(FIXED_FLOAT_16 damage, FIXED_FLOAT_16 radius, bool byWorm);
    // Gravity, drag or ground friction and the landing on the surface line,
    // for falling kinds in place of their own motion.
    void MoveFreeFallingOrWithParachute();

    // The destruction explosion of vehicles and projectiles.
    void StartDestroyedExplosion();
    void ProcessDestroyedExplosion();
    void DrawDestroyedExplosion(IDibBitmap* target);
    // The parachute: a CParachute object that this one watches, with a
    // swinging canopy drawn above it that fades once the parachute is gone.
    void UseParachute(FIXED_FLOAT_16 offsetX, FIXED_FLOAT_16 offsetY);
    TVector2D_16 GetSwingUnderParachuteOffset() const;
    void DrawUsedParachute(IDibBitmap* target);

    // Actors that remember a collision with this object; each forgets it
    // when the object is deleted. False when the actor cannot be recorded.
    bool AddCollisionHolder(CActor* actor);
    void RemoveCollisionHolder(CActor* actor);

    // Whether this object's observers name the observer, counting the ids
    // of a read that waits for RestoreMissingPointers. Each side of a link
    // asks the other, so a link comes back only when both sides saved it.
    bool ListsObserver(const CBaseObject* observer) const;
    // Whether this object carries that parachute, or its read says so.
    bool ClaimsParachute(const CDynamicObject* made) const;

    // Fields, in record order.
    int chainDepth;
    uint32_t noticeMask;
    uint32_t noticeableKinds;
    TVector2D_16 previousPosition;
    TVector2D_16 accelerationDirection;
    TVector2D_16 movementDirection;
    FIXED_FLOAT_16 acceleration;
    FIXED_FLOAT_16 maxAcceleration;
    FIXED_FLOAT_16 speed;
    FIXED_FLOAT_16 maxSpeed;
    FIXED_FLOAT_16 groundFriction;
    FIXED_FLOAT_16 airDrag;
    TVector2D_16 sampleStart;
    TVector2D_16 sampleEnd;
    TVector2D_16 rotationBeforeTurn;
    // Radians per second squared and per second.
    FIXED_FLOAT_16 angularAcceleration;
    FIXED_FLOAT_16 maxAngularAcceleration;
    FIXED_FLOAT_16 angularSpeed;
    FIXED_FLOAT_16 maxAngularSpeed;
    TVector2D_16 rotationAtTickStart;
    TVector2D_16 rotationAtTickEnd;
    bool destroyed;
    bool destroyedByWorm;
    bool destructionAnimationRunning;
    int destructionCounter;
    int particleEffectIndex;
    CQuandelArray<CBaseObject*> observers;
    FIXED_FLOAT_16 maxHealth;

    // The destruction explosion. Frames are 24.8 (n frames is n * 256).
    FIXED_FLOAT explosionFrame;
    FIXED_FLOAT explosionFrameStep;
    FIXED_FLOAT explosionFrameCount;
    FIXED_FLOAT_16 explosionAlpha;
    FIXED_FLOAT_16 explosionFadeStep;
    FIXED_FLOAT_16 flashScale;
    FIXED_FLOAT_16 flashAlpha;
    FIXED_FLOAT_16 flashFadeStep;

    // The parachute; the level world owns it.
    CParachute* parachute;
    TVector2D_16 parachuteOffset;
    bool parachuteInUse;
    bool canopyFading;
    int canopyAlpha;
    FIXED_FLOAT_16 canopyScale;
    // Degrees.
    FIXED_FLOAT_16 swingAngle;
    FIXED_FLOAT_16 swingMinimum;
    FIXED_FLOAT_16 swingMaximum;
    FIXED_FLOAT_16 swingStep;
    FIXED_FLOAT_16 displayedSwingAngle;

    // A fall faster than this downwards destroys the object on landing;
    // -1.0 never does.
    FIXED_FLOAT_16 landingSpeedLimit;

private:
    void ProcessParachute();
    bool IsOutsideLevel() const;
    void RestoreParachute();
    // Unhooks this object from every object linked to it, both ways.
    void CutLinks();
    // An observer is kept only when it unhooks itself on its own deletion:
    // an AI actor that notices this object, or the object this parachute
    // carries.
    bool IsLinkedObserver(const CBaseObject* observer) const;

    CQuandelArray<CActor*> m_CollisionHolders;
    // Read, waiting for RestoreMissingPointers; pointers stay null until then.
    CQuandelArray<uint32_t> m_SavedObserverIds;
    uint32_t m_nSavedParachuteId;
};

// The object a saved id names in the game's level world, or null.
CBaseObject* FindSavedObject(CGameBase* game, uint32_t id);
