/*
 * Runs an actor that carries weapons and turns its death into a burst of blood. A step moves the
 * actor first and its weapons after it, and a turn mirrors the mount offsets. At destruction,
 * PlayDestructionAnimation works out the spray's direction and speeds from the last collision and
 * keeps them in fields. DestructionAnimationRun lends those fields to the particle system, so it
 * relies on the first call having filled them.
 */
#include "Creature.h"

#include "EngineLog.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "RandomTables.h"
#include "Weapon.h"

#include <cmath>

namespace
{

const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
// 65536 / 33 is 1985.9, cut to 1985, so 33 ticks add up to slightly less than one second.
const FIXED_FLOAT_16 DT = FIXED_FLOAT_16::FromRaw(1985); // 1/33 s
const FIXED_FLOAT_16 TICKS_PER_SECOND = FIXED_FLOAT_16::FromInt(33);
// Straight down, in particle degrees, when nothing hit the creature.
const FIXED_FLOAT_16 BLOOD_DOWN = FIXED_FLOAT_16::FromInt(270);
// The smallest divisor of the 16.16 division.
const int32_t SMALLEST_DIVISOR = 256; // 1/256
const int BLOOD_CENTRE_PARTICLES = 3;
const double PI = 3.14159265358979323846;

CQuandelParticleSystem2* ParticleSystemAt(CGameBase* game, int index)
{
    IGameServices* services = GetGameServices(game);
    CQuandelParticleSystemManager2* manager = services ? services->GetParticleSystemManager() : nullptr;
    return manager ? manager->GetParticleSystemAt(index) : nullptr;
}

// Particle bursts are halved on devices without OpenGL ES 2.
bool FullBursts(CGameBase* game)
{
    IGameServices* services = GetGameServices(game);
    return services && services->IsDeviceGLES2();
}

// Degrees of (dx, dy), whole and rounded half away from zero, in 0..360.
FIXED_FLOAT_16 WholeDegrees(double dy, double dx)
{
    // atan2 gives -180 to 180, so one added turn is enough for a negative result: dy -1 and dx 0
    // give -90, which becomes 270. The cast cuts toward zero, hence the half added with the
    // value's own sign.
    const double degrees = std::atan2(dy, dx) * 180.0 / PI;
    int whole = static_cast<int>(degrees < 0 ? degrees - 0.5 : degrees + 0.5);
    for (int i = 0; i < 2 && whole < 0; i++)
        whole += 360;
    if (whole >= 360)
        whole -= 360;
    return FIXED_FLOAT_16::FromInt(whole);
}

} // namespace

CCreature::CCreature(CGameBase* gameObject)
    : CActorWithAI(gameObject), musclePullMinimum(), musclePullMaximum(), musclePullDirection(),
      currentMusclePull(), bloodDirection(), bloodMinimumSpeed(), bloodMaximumSpeed(), bloodAmount(ONE),
      weaponMounts(1)
{
    flags |= OBJECT_FLAG_CREATURE | OBJECT_FLAG_AI;
    IGameServices* services = GetGameServices(gameObject);
    // Without services the index is -1, and PlayDestructionAnimation then stops before any blood
    // is set up.
    particleEffectIndex = services ? services->GetGameEffectIndex(GAME_EFFECT_DEATH_BLOOD) : -1;
}

CCreature::~CCreature()
{
    weaponMounts.RemoveAll();
}

void CCreature::ReadyWeapon(TWeaponMount* /*mount*/) {}

void CCreature::AimWeapon(TWeaponMount* /*mount*/, const TVector2D_16& /*target*/) {}

void CCreature::FireWeapon(TWeaponMount* /*mount*/) {}

void CCreature::SetMusclePullDirection(const TVector2D_16& direction)
{
    musclePullDirection = direction;
}

void CCreature::SetMusclePull(FIXED_FLOAT_16 fraction)
{
    // The fraction is not clamped, so values outside 0 to 1 pass the limits. With limits 2 and 6,
    // 0.5 gives 4. A new maximum has no effect on the current pull until this runs again.
    currentMusclePull = musclePullMinimum + fraction * (musclePullMaximum - musclePullMinimum);
}

void CCreature::SetRandomMusclePullMax(FIXED_FLOAT_16 base, FIXED_FLOAT_16 range)
{
    musclePullMaximum = RandomMaximumInWholeUnits(base, range);
}

// With base 10 and spread 5, a table value of 7 gives 7 % 5 = 2 and so 10 - 2.5 + 2 = 9.5; results
// run from 7.5 to 11.5 in steps of one. A spread below one adds no units, which also avoids a
// modulus by zero.
FIXED_FLOAT_16 RandomMaximumInWholeUnits(FIXED_FLOAT_16 base, FIXED_FLOAT_16 spread)
{
    const int wholeSpread = spread.ToInt();
    ENGINE_ASSERT(wholeSpread >= 1);
    const int r = ReadGameRandomTable();
    const int units = wholeSpread >= 1 ? r % wholeSpread : 0;
    return base - FIXED_FLOAT_16::FromRaw(spread.Raw() >> 1) + FIXED_FLOAT_16::FromInt(units);
}

// The mount owns the weapon from its construction on, so a failed Add deletes both and leaves the
// caller's weapon pointer dangling.
void AddWeaponMount(CQuandelObjPtrArray<TWeaponMount*>& mounts, CDynamicObject* weapon, TVector2D_16 offset)
{
    TWeaponMount* mount = new TWeaponMount(weapon, offset);
    if (!mounts.Add(mount))
        delete mount;
}

void DrawWeaponMounts(const CQuandelObjPtrArray<TWeaponMount*>& mounts, IDibBitmap* target)
{
    for (int i = 0; i < mounts.GetCount(); i++)
    {
        CDynamicObject* weapon = mounts[i]->weapon;
        if (!weapon)
            continue;
        weapon->PreDraw(target);
        weapon->Draw(target);
    }
}

void CCreature::AddWeapon(CDynamicObject* weapon, TVector2D_16 offset)
{
    AddWeaponMount(weaponMounts, weapon, offset);
}

void CCreature::DrawWeapons(IDibBitmap* target)
{
    DrawWeaponMounts(weaponMounts, target);
}

void CCreature::RunProcess()
{
    if (removed)
        return;
    CActorWithAI::RunProcess();
    // Tested after the base step because that step can destroy the creature; its weapons must not
    // act in the same tick.
    if (destroyed)
        return;
    for (int i = 0; i < weaponMounts.GetCount(); i++)
        if (weaponMounts[i]->weapon)
            weaponMounts[i]->weapon->RunProcess();
}

void CCreature::ChangeOrientation(int facing)
{
    const int before = drawFlags;
    CActorWithAI::ChangeOrientation(facing);
    // Only a real turn may mirror the mounts. Negating on a repeated facing would put a weapon at
    // offset 12 on the wrong side, at -12.
    if (drawFlags == before)
        return;
    for (int i = 0; i < weaponMounts.GetCount(); i++)
        weaponMounts[i]->offset.x = -weaponMounts[i]->offset.x;
}

bool CCreature::CanCollideWith(CDynamicObject* other)
{
    if (!CActorWithAI::CanCollideWith(other) || !other)
        return false;
    if (other->type == OBJECT_TYPE_WORM || other->type == OBJECT_TYPE_ITEM)
        return true;
    const uint32_t flyingVehicle = OBJECT_FLAG_VEHICLE | OBJECT_FLAG_FLYING;
    // Both bits must be set, so a vehicle that does not fly is refused even by a flying creature.
    if ((other->flags & flyingVehicle) == flyingVehicle)
        return (flags & OBJECT_FLAG_FLYING) != 0;
    return false;
}

void CCreature::PlayTakeDamageAnimation() {}

void CCreature::ProcessLineOfSight()
{
    lineOfSight.position.x = position.x;
}

void CCreature::PlayDestructionAnimation()
{
    // Every destruction passes here; a dead owner fires no more, so a held
    // beam would stay in the level for good.
    ReleaseMountedBeams(weaponMounts);
    // Both early returns also skip the base animation and leave destructionCounter as it was.
    if (particleEffectIndex < 0)
        return;
    CQuandelParticleSystem2* blood = ParticleSystemAt(game, particleEffectIndex);
    if (!blood)
        return;
    destructionCounter = static_cast<int16_t>((blood->systemLifetime * TICKS_PER_SECOND).ToInt());
    const CDynamicObject* hitter =
        recentCollisions.GetCount() > 0 ? recentCollisions[recentCollisions.GetCount() - 1].object : nullptr;
    if (hitter)
    {
        // Away from what hit it, in particle space (y down).
        bloodDirection = WholeDegrees((hitter->position.y - position.y).ToDouble(),
                                      (position.x - hitter->position.x).ToDouble());
        // Movement over one tick times 33 gives units per second: 3 units become 99. For an effect
        // with speeds 20 to 40 the spray then runs from 49.5 to 99, while a hitter slower than 40
        // leaves the effect's own range.
        const FIXED_FLOAT_16 hitterSpeed =
            ((hitter->position - hitter->previousPosition) * TICKS_PER_SECOND).Length();
        bloodMaximumSpeed = hitterSpeed > blood->speedMax ? hitterSpeed : blood->speedMax;
        // The effect's own ratio of the two speeds, unless its maximum is
        // too small to divide by.
        bloodMinimumSpeed = blood->speedMax.Raw() < SMALLEST_DIVISOR
                                ? blood->speedMin
                                : (blood->speedMin / blood->speedMax) * bloodMaximumSpeed;
    }
    else
    {
        bloodDirection = BLOOD_DOWN;
        bloodMinimumSpeed = blood->speedMin;
        bloodMaximumSpeed = blood->speedMax;
    }
    CActorWithAI::PlayDestructionAnimation();
}

void CCreature::DestructionAnimationRun()
{
    CQuandelParticleSystem2* blood = ParticleSystemAt(game, particleEffectIndex);
    if (blood)
    {
        blood->SetPosition(position.x, -position.y, false);
        blood->direction = bloodDirection;
        // The particle system is looked up by index and not owned by this creature, so its own
        // speeds are kept here and put back after the burst. Otherwise the next user would inherit
        // this hit's speeds.
        const FIXED_FLOAT_16 ownMinimum = blood->speedMin, ownMaximum = blood->speedMax;
        blood->speedMin = bloodMinimumSpeed;
        blood->speedMax = bloodMaximumSpeed;
        blood->Start();
        // One tick's share of the emission rate: 340 per second at amount 1 gives 10.3, so 10
        // particles, or 5 when bursts are halved.
        int n = ((FIXED_FLOAT_16::FromInt(blood->emissionSpeed) * bloodAmount) * DT).ToInt();
        if (n < 1)
            n = 1;
        blood->EmitNewParticles(FullBursts(game) ? n : n / 2);
        blood->Stop(false);
        blood->speedMin = ownMinimum;
        blood->speedMax = ownMaximum;
    }
    CQuandelParticleSystem2* centre = GetGameEffect(game, GAME_EFFECT_BLOOD_CENTRE);
    if (centre)
    {
        centre->SetPosition(position.x, -position.y, false);
        centre->Start();
        centre->EmitNewParticles(FullBursts(game) ? BLOOD_CENTRE_PARTICLES : 1);
        centre->Stop(false);
    }
}
