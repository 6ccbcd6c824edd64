// Dynamic objects that have health and take part in fights: creatures,
// vehicles, loose items, the basket and the worm. Health with deferred
// damage, the worm's score for hurting and killing, kill counting and
// achievements, take-damage and take-hit animations, a facing with a turn
// cooldown, recent collisions that suppress repeated ones, and an invisible
// line-of-sight box that moves with the actor.
#pragma once
#include "DynamicObject.h"

// Where the level world spawns an actor: the point's x, a second value of
// the spawner's, and the screen side (2 the right).
struct SpawnPoint
{
    FIXED_FLOAT_16 x;
    FIXED_FLOAT_16 value;
    int side;
};

enum
{
    SPAWN_SIDE_RIGHT = 2
};

// A collision this actor had lately; the other object is not owned and
// clears the entry when it is deleted.
struct TRecentCollision
{
    CDynamicObject* object;
    int ticksLeft;
};

class CActor : public CDynamicObject
{
public:
    explicit CActor(CGameBase* game);
    ~CActor() override;

    int Init() override;
    void RunProcess() override;
    int Serialize(IFile* file, bool isWriting) override;
    void RestoreMissingPointers() override;
    // Goes through TakeDamage(maximum health): only an actor whose health
    // falls to 0 is destroyed, and the worm scores for it.
    void Destroy(bool byWorm) override;

    // The virtual slots of this class, in their fixed order.
    virtual int SpawnAt(SpawnPoint* point);
    virtual int SetupLineOfSight();
    // 0 or 1; anything else ends the game and changes nothing.
    virtual void ChangeOrientation(int facing);
    virtual void CollisionOccured(CDynamicObject* other);
    virtual bool CanCollideWith(CDynamicObject* other);
    // A delay of 1 or more ticks defers the damage, replacing any deferred
    // before.
    virtual void TakeDamage(FIXED_FLOAT_16 damage, bool byWorm, int delay);
    virtual void PlayTakeDamageAnimation();
    virtual void StopTakeDamageAnimation();
    virtual void TakeHit(const TVector2D_16& direction, FIXED_FLOAT_16 strength);
    virtual void PlayTakeHitAnimation();
    virtual void StopTakeHitAnimation();
    virtual void ProcessLineOfSight();
    virtual void TakeDamageAnimationRun();
    virtual void TakeHitAnimationRun();

    // To the other facing, unless the turn cooldown still runs.
    void Turn();
    bool HasLineOfSightTo(const CObjectWithShape* other) const;
    // For the kinds' activities; turning at random is theirs.
    void ProcessTurnRandomly() {}
    // Drops every recent collision with the object (it is being deleted).
    void ForgetRecentCollisionsWith(const CDynamicObject* object);

    // Fields, in record order.
    CQuandelArray<TRecentCollision> recentCollisions;
    CObjectWithShape lineOfSight;
    // Seconds.
    FIXED_FLOAT_16 turnInterval;
    int turnCooldown;
    FIXED_FLOAT_16 collisionMass;
    FIXED_FLOAT collisionInertia;
    FIXED_FLOAT_16 collisionRestitution;
    FIXED_FLOAT_16 health;
    int scorePerHit;
    int scoreOnKill;
    int spareInteger;
    bool invulnerable;
    bool takeDamageAnimationRunning;
    int takeDamageTimer;
    bool takeHitAnimationRunning;
    int takeHitTimer;
    FIXED_FLOAT_16 bodyWidth;
    FIXED_FLOAT_16 bodyHeight;
    FIXED_FLOAT_16 lineOfSightWidth;
    FIXED_FLOAT_16 lineOfSightHeight;
    FIXED_FLOAT_16 lineOfSightBackOffset;
    FIXED_FLOAT_16 lineOfSightDepth;
    FIXED_FLOAT_16 spawnHeight;
    FIXED_FLOAT_16 deferredDamage;
    bool deferredDamageByWorm;
    int deferredDamageDelay;

private:
    // A recent collision as read: the other object is still an id.
    struct TSavedCollision
    {
        uint32_t objectId;
        int ticksLeft;
    };

    void ScoreDamage(bool killed);
    void CountKill();
    void ForgetExpiredCollisions();
    bool HoldsCollisionWith(const CDynamicObject* object) const;

    CQuandelArray<TSavedCollision> m_SavedCollisions;
};
