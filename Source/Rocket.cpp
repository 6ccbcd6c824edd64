/*
 * Steers a projectile through its engine force. RunProcess counts the delay down and calls Lock
 * when it ends, Lock turns the target into a fixed ground point, and Move adds the force from
 * GetEngineThrustVector to gravity and drag before the shared motion step. The locked flag and the
 * delay fields decide which force applies, so SelectVariant has to run before the first tick.
 */
#include "Rocket.h"

#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const int ROCKET_DELAY_TICKS = 16;
const FIXED_FLOAT_16 ROCKET_DELAY_TIME = FIXED_FLOAT_16::FromRaw(32768); // 0.5 s
const FIXED_FLOAT_16 ROCKET_THRUST = FIXED_FLOAT_16::FromInt(1000);
// Move adds gravity once more, so a locked rocket keeps 0.4 of it as lift: with gravity -10 the
// engine gives +14 and +4 remains.
const FIXED_FLOAT_16 GRAVITY_CANCEL = FIXED_FLOAT_16::FromRaw(91750); // 1.4
const FIXED_FLOAT_16 BRAKING = FIXED_FLOAT_16::FromInt(15);

const int32_t SMALLEST_CLIMB = 256; // 1/256
// The homing point stays this far inside the 16.16 range.
const int64_t LOCK_LIMIT = int64_t(30000) << 16;

} // namespace

CRocket::CRocket(CGameBase* gameObject)
    : CProjectile(gameObject), delayTime(), thrust(), locked(false), delayTicks(0)
{
}

CRocket::~CRocket() {}

int CRocket::Init()
{
    return CProjectile::Init();
}

int CRocket::SelectVariant(int kind)
{
    if (!CProjectile::SelectVariant(kind))
        return 0;
    // Other kinds keep the constructor's zeros and so lock on their first RunProcess. A rocket's
    // count of 16 gives fifteen braking calls and locks on the sixteenth.
    if (kind == PROJECTILE_KIND_ROCKET)
    {
        delayTicks = ROCKET_DELAY_TICKS;
        delayTime = ROCKET_DELAY_TIME;
        thrust = ROCKET_THRUST;
    }
    return 1;
}

void CRocket::Lock()
{
    TVector2D_16 u = targetPoint - position;
    u.Normalize();
    // Keeps the divisor away from zero. A level or lower target skips this and keeps its x. Rocket
    // (10, 20) with target (40, 60) has u = (0.6, 0.8), so x = 10 + 0.6 * -20 / 0.8 = -5.
    if (u.y.Raw() >= SMALLEST_CLIMB)
    {
        // Where the line along u meets height 0 (behind the rocket for a
        // target above it); far lines are held inside the range.
        int64_t x = int64_t(position.x.Raw()) + (int64_t(u.x.Raw()) * -int64_t(position.y.Raw())) / u.y.Raw();
        x = x > LOCK_LIMIT ? LOCK_LIMIT : (x < -LOCK_LIMIT ? -LOCK_LIMIT : x);
        targetPoint.x = FIXED_FLOAT_16::FromRaw(static_cast<int32_t>(x));
    }
    targetPoint.y = ZERO;
    locked = true;
    animating = true;
}

void CRocket::RunProcess()
{
    if (removed)
        return;
    if (!locked)
    {
        delayTicks--;
        if (delayTicks <= 0)
            Lock();
    }
    CProjectile::RunProcess();
}

TVector2D_16 CRocket::GetEngineThrustVector() const
{
    if (variant == PROJECTILE_KIND_GRENADE)
        return TVector2D_16();
    if (locked)
    {
        const IWorldServices* world = GetWorldServices(game);
        const FIXED_FLOAT_16 gy = world ? world->GetGravityVector().y : ZERO;
        TVector2D_16 d = targetPoint - position;
        d.Normalize();
        return TVector2D_16(d.x * thrust, d.y * thrust - GRAVITY_CANCEL * gy);
    }
    // Worked in 64 bits: a fast launch times 15 times the ticks left would
    // leave the 16.16 range.
    const TVector2D_16 v = GetSpeedVector();
    // The delay in ticks, still scaled by 65536, which the factor below cancels. With upward speed
    // 2 and 8 ticks left, 2 * 15 * 8 / (0.5 * 33) is about 14.5, applied downwards.
    const int64_t divisor = int64_t(delayTime.Raw()) * 33;
    if (divisor == 0)
        return TVector2D_16();
    const int64_t braked = (int64_t(v.y.Raw()) * BRAKING.ToInt() * delayTicks * 65536) / divisor;
    return TVector2D_16(ZERO, FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(-braked)));
}

void CRocket::Move()
{
    const IWorldServices* world = GetWorldServices(game);
    const TVector2D_16 g = world ? world->GetGravityVector() : TVector2D_16();
    const TVector2D_16 t = GetEngineThrustVector();
    const TVector2D_16 v = GetSpeedVector();
    // This has to be set before the shared step that uses it; the rotation is read afterwards to
    // follow the new direction.
    SetAccelerationVector(TVector2D_16(g.x + t.x - airDrag * v.x, g.y + t.y - airDrag * v.y));
    CDynamicObject::Move();
    rotation = movementDirection;
    if (IsBelowSurface())
        Destroy(false);
}

void CRocket::AnimationRun()
{
    currentFrame = 0;
}

void CRocket::Draw(IDibBitmap* target)
{
    if (removed)
        return;
    CProjectile::Draw(target);
    DrawDestroyedExplosion(target);
}

int CRocket::Serialize(IFile* file, bool isWriting)
{
    if (!CProjectile::Serialize(file, isWriting))
        return 0;
    // Reading and writing share these calls, so their order is the record layout.
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(delayTime);
    helper.Serialize(thrust);
    helper.Serialize(locked);
    helper.Serialize(delayTicks);
    return FinishRecord(helper, "rocket record");
}
