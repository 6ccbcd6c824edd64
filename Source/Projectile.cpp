/*
 * Runs all projectile kinds from one table. SelectVariant copies a kind's row into the object, and
 * the later steps branch on the copied flags and on variant. Move sets the acceleration for the
 * base class's step and destroys a shot that has sunk below the surface; RunProcess drops one that
 * has left the layout. These ends differ: Destroy sets off the explosion timer and hit particles,
 * while leaving the layout only marks the object as removed.
 */
#include "Projectile.h"

#include "DibBitmap.h"
#include "ObjectDrawer.h"
#include "QuandelParticleSystem2.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
// Scaling by 0.1 before normalising keeps the dividend within the reach of
// the 16.16 division.
const FIXED_FLOAT_16 ONE_TENTH = FIXED_FLOAT_16::FromRaw(6554);
const FIXED_FLOAT_16 PROJECTILE_GRAVITY = FIXED_FLOAT_16::FromRaw(3277); // 0.05 of the level's
const FIXED_FLOAT_16 GROUND_FRICTION = FIXED_FLOAT_16::FromRaw(163840);  // 2.5
const FIXED_FLOAT_16 AIR_DRAG = FIXED_FLOAT_16::FromRaw(1311);           // 0.02
const FIXED_FLOAT_16 EXPLOSION_RADIUS = FIXED_FLOAT_16::FromInt(80);
const FIXED_FLOAT_16 DRILL_BOMB_EXPLOSION_RADIUS = FIXED_FLOAT_16::FromInt(128);
const FIXED_FLOAT_16 POLAR_BULLET_SCALE = FIXED_FLOAT_16::FromRaw(39322); // 0.6
const int PROJECTILE_DRAWING_LEVEL = 201;

// One row per projectile kind.
struct TProjectileKind
{
    int kind;
    const char* spriteSet;
    // The radius of the circle; 0 with measureFromFrame or for the beam.
    int32_t radius;
    // Raw 16.16 numbers, like the radius and the scale: 10 * R1 is 10.0, and the scales 52429 and
    // 45875 are 0.8 and 0.7.
    int32_t baseDamage;
    int32_t scale;
    bool additive;
    bool explodes;
    bool trace;
    // The frame 0 of the set must exist (and gives the drill bomb's size).
    bool needsFrame;
    // Seconds of the sprite animation, 0 for none of its own.
    int32_t animationLength;
};

const int32_t R1 = 65536;
// Rows are found by their kind, so their order is free. A number without a row, such as 9, makes
// SelectVariant fail. The beam has neither a sprite set nor a radius.
const TProjectileKind PROJECTILE_KINDS[] = {
    {PROJECTILE_KIND_BULLET, "bullet", 2 * R1, 10 * R1, R1, true, false, false, false, 0},
    {PROJECTILE_KIND_SHELL, "tank_bullet", 4 * R1, 80 * R1, R1, false, true, true, false, 0},
    {PROJECTILE_KIND_ROCKET, "rocket", 4 * R1, 80 * R1, R1, false, true, true, false, R1 / 2},
    {PROJECTILE_KIND_GRENADE, "rocket", 4 * R1, 80 * R1, R1, false, true, true, false, R1 / 2},
    {PROJECTILE_KIND_MINE, "mine", 7 * R1, 60 * R1, R1, false, true, false, true, 0},
    {PROJECTILE_KIND_DRILL_BOMB, "drill_bomb", 0, 300 * R1, R1, false, true, false, true, R1 / 2},
    {PROJECTILE_KIND_LASER_BEAM, nullptr, 0, 10 * R1, R1, false, false, false, false, 0},
    {PROJECTILE_KIND_SAUCER_BULLET, "ufo_bullet", 2 * R1, 40 * R1, 52429, true, false, false, false, 0},
    {PROJECTILE_KIND_LIGHT_SHELL, "tank_bullet", 4 * R1, 50 * R1, 45875, false, true, true, false, 0},
    {PROJECTILE_KIND_SAUCER_BULLET_2, "ufo_bullet2", 2 * R1, 80 * R1, 52429, true, false, false, false, 0},
    {PROJECTILE_KIND_BLUE_SHARD, "ufo_blueshar", 2 * R1, 200 * R1, R1, true, false, true, false, 0},
};

const TProjectileKind* FindKind(int kind)
{
    for (const TProjectileKind& row : PROJECTILE_KINDS)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

// Chooses the larger particle counts on GLES2 devices; without game services the smaller ones are
// used.
bool FullBursts(CGameBase* game)
{
    IGameServices* services = GetGameServices(game);
    return services && services->IsDeviceGLES2();
}

} // namespace

// damage starts at zero, and SelectVariant fills only baseDamage. The explosion uses damage, so it
// has to be set before an explosive shot is destroyed.
CProjectile::CProjectile(CGameBase* gameObject)
    : CDynamicObject(gameObject), targetPoint(), baseDamage(), damage(), removedOutsideLayout(true),
      explodes(false), trace(false)
{
    type = OBJECT_TYPE_PROJECTILE;
    flags |= OBJECT_FLAG_PROJECTILE;
    drawingLevel = PROJECTILE_DRAWING_LEVEL;
    groundFriction = GROUND_FRICTION;
    airDrag = AIR_DRAG;
}

CProjectile::~CProjectile() {}

int CProjectile::Init()
{
    return CDynamicObject::Init();
}

// An unknown kind or a missing window changes nothing. A failure after that leaves the object
// without its old sprites but with the earlier kind's values, since variant and the rest are
// assigned only once the sprites are there.
int CProjectile::SelectVariant(int kind)
{
    const TProjectileKind* row = FindKind(kind);
    IPlayWindow* window = GetPlayWindow(game);
    if (!window || !row)
        return 0;
    RemoveSprites();
    namedSets.Empty();
    if (row->spriteSet)
    {
        const bool polarBullet = kind == PROJECTILE_KIND_BULLET && window->IsPolarStage();
        if (!AddSpriteSet(CommonString(polarBullet ? "bullet2" : row->spriteSet)))
            return 0;
        if (row->needsFrame && !GetSprite(0, 0))
            return 0;
    }
    // The drill bomb's radius is half its frame's width in whole pixels: 48 gives 24, 33 gives 16.
    // Its row sets needsFrame, so the frame is known to exist here. A kind with no radius leaves
    // the shape alone.
    if (kind == PROJECTILE_KIND_DRILL_BOMB)
        SetShape(FIXED_FLOAT_16::FromInt(BitmapWidth(GetSprite(0, 0)) / 2));
    else if (row->radius > 0)
        SetShape(FIXED_FLOAT_16::FromRaw(row->radius));
    baseDamage = FIXED_FLOAT_16::FromRaw(row->baseDamage);
    scale = FIXED_FLOAT_16::FromRaw(row->scale);
    additivePass = row->additive;
    explodes = row->explodes;
    trace = row->trace;
    // A zero in the row leaves animationLength as it was.
    if (row->animationLength > 0)
        animationLength = FIXED_FLOAT_16::FromRaw(row->animationLength);
    variant = kind;
    return 1;
}

FIXED_FLOAT_16 CProjectile::SurfaceY() const
{
    const IWorldServices* world = GetWorldServices(game);
    return world ? world->GetSurfaceY() : ZERO;
}

// A smaller y is deeper, and y + height is taken as the lower edge. A shot that exactly touches
// the line does not count as below it.
bool CProjectile::IsBelowSurface() const
{
    const TRect2D_16 bounds = GetBoundingRect();
    return bounds.y + bounds.height < SurfaceY();
}

// The length is taken from the full vector and only the direction from the scaled one, as scaling
// does not turn a vector. For (3, -4) the acceleration is 5 and (0.3, -0.4) normalises to (0.6,
// -0.8).
void CProjectile::SetAccelerationVector(const TVector2D_16& a)
{
    acceleration = a.Length();
    TVector2D_16 direction(ONE_TENTH * a.x, ONE_TENTH * a.y);
    direction.Normalize();
    accelerationDirection = direction;
}

// Drag works against the current speed. With a level gravity of -400 the shot gets -20, or -10 as
// a blue shard; falling at -100 adds a drag of +2, leaving -18 for an ordinary shot.
void CProjectile::Move()
{
    const IWorldServices* world = GetWorldServices(game);
    const TVector2D_16 levelGravity = world ? world->GetGravityVector() : TVector2D_16();
    TVector2D_16 g(levelGravity.x * PROJECTILE_GRAVITY, levelGravity.y * PROJECTILE_GRAVITY);
    if (variant == PROJECTILE_KIND_BLUE_SHARD)
        g = TVector2D_16(FIXED_FLOAT_16::FromRaw(g.x.Raw() >> 1), FIXED_FLOAT_16::FromRaw(g.y.Raw() >> 1));
    const TVector2D_16 v = GetSpeedVector();
    // Must precede the base class's Move, so that the step uses this frame's acceleration. The
    // rotation is taken afterwards, from the direction the step produced.
    SetAccelerationVector(TVector2D_16(g.x - airDrag * v.x, g.y - airDrag * v.y));
    CDynamicObject::Move();
    rotation = movementDirection;
    if (IsBelowSurface())
        Destroy(false);
}

void CProjectile::RunProcess()
{
    if (removed)
        return;
    CDynamicObject::RunProcess();
    if (removedOutsideLayout)
    {
        const IWorldServices* world = GetWorldServices(game);
        if (world)
        {
            const TRect2D_16 layout = world->GetLayoutRect();
            const TRect2D_16 bounds = GetBoundingRect();
            // The edges are added in 64 bits because a 16.16 sum can overflow: 20000 + 20000
            // exceeds the largest value, just under 32768. A shot goes when it is wholly left,
            // right or above; the lower side is left to Move.
            const int64_t left = layout.x.Raw(), right = int64_t(layout.x.Raw()) + layout.width.Raw();
            if (int64_t(bounds.x.Raw()) + bounds.width.Raw() < left || bounds.x.Raw() > right ||
                bounds.y + bounds.height >= layout.y)
            {
                removed = true;
                return;
            }
        }
    }
    // A shot whose destruction is under way leaves no more trace.
    if (destructionCounter == 0)
        EmitTraceParticles();
}

void CProjectile::EmitBurst(EGameEffect effect, int particles, int fewerParticles)
{
    CQuandelParticleSystem2* system = GetGameEffect(game, effect);
    if (!system)
        return;
    // The system starts at the previous position and is moved to the current one before emitting,
    // so the burst belongs to the stretch just flown. Its y axis runs opposite to the level's,
    // hence the minus signs.
    system->SetPosition(previousPosition.x, -previousPosition.y, false);
    system->Start();
    system->SetPosition(position.x, -position.y, false);
    system->EmitNewParticles(FullBursts(game) ? particles : fewerParticles);
    system->Stop(false);
}

void CProjectile::EmitTraceParticles()
{
    if (trace)
        EmitBurst(variant == PROJECTILE_KIND_BLUE_SHARD ? GAME_EFFECT_BLUE_TRACE : GAME_EFFECT_ROCKET_TRACE,
                  2, 1);
}

void CProjectile::EmitHitParticles()
{
    if (variant != PROJECTILE_KIND_BLUE_SHARD)
        return;
    EmitBurst(GAME_EFFECT_BLUE_HIT_GROUND, 10, 5);
    EmitBurst(GAME_EFFECT_SPHERE_HIT, 10, 5);
}

FIXED_FLOAT_16 CProjectile::GetExplosionRadius() const
{
    return variant == PROJECTILE_KIND_DRILL_BOMB ? DRILL_BOMB_EXPLOSION_RADIUS : EXPLOSION_RADIUS;
}

// The base class gets false whatever the caller passes; byWorm reaches only the chain explosion
// timer.
void CProjectile::Destroy(bool byWorm)
{
    CDynamicObject::Destroy(false);
    if (explodes)
        AddChainExplosionTimer(damage, GetExplosionRadius(), byWorm);
    EmitHitParticles();
}

void CProjectile::PlayDestructionAnimation()
{
    if (explodes)
        StartDestroyedExplosion();
    CDynamicObject::PlayDestructionAnimation();
}

// Replaces the base class's step instead of extending it, so a kind that does not explode does
// nothing here.
void CProjectile::DestructionAnimationRun()
{
    if (explodes)
        ProcessDestroyedExplosion();
}

void CProjectile::Draw(IDibBitmap* target)
{
    CDynamicObject::Draw(target);
    if (explodes)
        DrawDestroyedExplosion(target);
}

void CProjectile::DrawAdditive(IDibBitmap* target)
{
    IPlayWindow* window = GetPlayWindow(game);
    if (!window || destroyed)
        return;
    // Polar bullets are drawn here at 0.6 of their draw scale, and the return keeps the base class
    // from drawing them a second time. SelectVariant picks their sprite set by the same test.
    if (variant == PROJECTILE_KIND_BULLET && window->IsPolarStage())
    {
        IGameServices* services = GetGameServices(game);
        IObjectDrawer* drawer = services ? services->GetObjectDrawer() : nullptr;
        const FIXED_FLOAT_16 polarScale = drawScale * POLAR_BULLET_SCALE;
        if (currentBitmap && drawer &&
            BitmapReachesTarget(currentBitmap, target, screenX, screenY, polarScale))
            drawer->DrawRotatedBitmap(currentBitmap, target, screenX.ToFixed(), screenY.ToFixed(),
                                      drawAngle.ToFixed(), polarScale, drawFlags);
        return;
    }
    CDynamicObject::DrawAdditive(target);
}

// Reading and writing share this code, so the order of the calls is the record's format and the
// base class's part comes first. trace is not stored; it comes from the kind's row through
// SelectVariant.
int CProjectile::Serialize(IFile* file, bool isWriting)
{
    if (!CDynamicObject::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(targetPoint);
    helper.Serialize(baseDamage);
    helper.Serialize(damage);
    helper.Serialize(removedOutsideLayout);
    helper.Serialize(explodes);
    return FinishRecord(helper, "projectile record");
}
