// Everything a weapon puts into the level: shots that fly with a light
// gravity and air drag, turn along their flight, leave trace particles,
// and are destroyed when they sink below the surface line or hit
// something. Explosive kinds then set off a chain explosion and show the
// destroyed-object explosion.
#pragma once
#include "DynamicObject.h"

// The projectile kinds (variants of type 4).
enum EProjectileKind
{
    PROJECTILE_KIND_BULLET = 2,
    PROJECTILE_KIND_SHELL = 3,
    PROJECTILE_KIND_ROCKET = 4,
    PROJECTILE_KIND_GRENADE = 5,
    PROJECTILE_KIND_MINE = 6,
    PROJECTILE_KIND_DRILL_BOMB = 7,
    PROJECTILE_KIND_LASER_BEAM = 8,
    PROJECTILE_KIND_SAUCER_BULLET = 10,
    PROJECTILE_KIND_LIGHT_SHELL = 11,
    PROJECTILE_KIND_SAUCER_BULLET_2 = 12,
    PROJECTILE_KIND_BLUE_SHARD = 13
};

// What the weapon tells the projectile it has just launched or held.
const int PROJECTILE_EVENT_FIRED = 1;
// What the weapon tells its beam when it lets it go.
const int PROJECTILE_EVENT_RELEASED = 2;

class CProjectile : public CDynamicObject
{
public:
    explicit CProjectile(CGameBase* game);
    ~CProjectile() override;

    int Init() override;
    // 0 without a gameplay window, for a kind that is none, or when the
    // kind's sprite set (or the frame its body is measured from) is
    // missing. Repeatable: the sets of an earlier call are dropped.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void Draw(IDibBitmap* target) override;
    void DrawAdditive(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    // Never credited to the worm; explosive kinds explode.
    void Destroy(bool byWorm) override;
    void PlayDestructionAnimation() override;
    void Move() override;
    void DestructionAnimationRun() override;

    void EmitTraceParticles();
    void EmitHitParticles();
    // 128.0 for drill bombs, 80.0 for the rest.
    FIXED_FLOAT_16 GetExplosionRadius() const;

    // Fields, in record order.
    TVector2D_16 targetPoint;
    FIXED_FLOAT_16 baseDamage;
    FIXED_FLOAT_16 damage;
    bool removedOutsideLayout;
    bool explodes;
    bool trace;

protected:
    // The surface line, or 0 without a level.
    FIXED_FLOAT_16 SurfaceY() const;
    // The bottom of the bounding rectangle lies below the surface line.
    bool IsBelowSurface() const;
    // a, per second squared, becomes the acceleration and its direction.
    void SetAccelerationVector(const TVector2D_16& a);
    // The start, emit and stop of one burst along the last move.
    void EmitBurst(EGameEffect effect, int particles, int fewerParticles);
};
