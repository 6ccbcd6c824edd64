/*
 * Gives aircraft their shared flight, fighting and morale rules. AnalizeSituation picks a worm as
 * target, tests morale and chooses the current activity. The activities steer by leaning the hull
 * and changing the thrust, and Move turns both into acceleration and destroys an aircraft that
 * reaches the surface. The hull may turn once per step: the turning methods close a latch that
 * RunProcess opens again at its end. Damage starts a spin, during which RunProcess cuts the engine
 * at random.
 */
#include "Flyer.h"

#include "ObjectCreator.h"
#include "RandomTables.h"
#include "Walker.h"
#include "Worm.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 HALF = FIXED_FLOAT_16::FromRaw(32768);
// A hull whose y is this small or less counts as lying flat.
const FIXED_FLOAT_16 FLAT_HULL_Y = FIXED_FLOAT_16::FromRaw(654);
const FIXED_FLOAT_16 MIN_HIT_STRENGTH = FIXED_FLOAT_16::FromInt(20);
const FIXED_FLOAT_16 CRASH_HEIGHT = FIXED_FLOAT_16::FromInt(19);
const FIXED_FLOAT_16 TICKS_PER_SECOND = FIXED_FLOAT_16::FromInt(33);
const FIXED_FLOAT_16 AIM_ABOVE_TARGET = FIXED_FLOAT_16::FromInt(5);
const FIXED_FLOAT_16 CLIMB_TILT = FIXED_FLOAT_16::FromRaw(16384);       // 0.25
const FIXED_FLOAT_16 CRUISE_LOW_TILT = FIXED_FLOAT_16::FromRaw(49152);  // 0.75
const FIXED_FLOAT_16 CRUISE_HIGH_TILT = FIXED_FLOAT_16::FromRaw(81920); // 1.25
const FIXED_FLOAT_16 DROP_SLOW_CLOSING = FIXED_FLOAT_16::FromInt(60);
const FIXED_FLOAT_16 DROP_NEAR = FIXED_FLOAT_16::FromInt(100);
const FIXED_FLOAT_16 DROP_FAR = FIXED_FLOAT_16::FromInt(200);
const int BEHAVIOUR_BROKEN_ATTACK = 4;
// Percentage draws of a broken aircraft: up to the first it attacks, up to
// the second it escapes (for this analysis only), else it runs for good.
const int BROKEN_ATTACK_CHANCE = 10;
const int BROKEN_ESCAPE_CHANCE = 25;

const int32_t R1 = 65536;
// The losses are raw 16.16 values, so 10 * R1 is ten points of morale. The plane row for variants
// 2 and 3 overlaps the one for the whole type.
const TMoraleLoss FLYER_MORALE_LOSSES[] = {
    {OBJECT_TYPE_HUMAN, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 10 * R1},
    {OBJECT_TYPE_CAR, 1, 3, 15 * R1},
    {OBJECT_TYPE_CAR, 5, 5, 15 * R1},
    {OBJECT_TYPE_CAR, 4, 4, 30 * R1},
    {OBJECT_TYPE_TANK, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 40 * R1},
    {OBJECT_TYPE_HELICOPTER, 2, 2, 35 * R1},
    {OBJECT_TYPE_HELICOPTER, 3, 3, 20 * R1},
    {OBJECT_TYPE_HELICOPTER, 1, 1, 50 * R1},
    {OBJECT_TYPE_HELICOPTER, 4, 8, 50 * R1},
    {OBJECT_TYPE_PLANE, 2, 3, 10 * R1},
    {OBJECT_TYPE_PLANE, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 20 * R1},
};

FIXED_FLOAT_16 Abs(FIXED_FLOAT_16 v)
{
    return v < ZERO ? -v : v;
}

// The sign with 0 counted as positive.
int SignOf(FIXED_FLOAT_16 v)
{
    return v < ZERO ? -1 : 1;
}

FIXED_FLOAT_16 Clamp(FIXED_FLOAT_16 v, FIXED_FLOAT_16 low, FIXED_FLOAT_16 high)
{
    return v < low ? low : (v > high ? high : v);
}

// The lean as sideways over upward: 0 is upright, 1 is 45 degrees, and (0.6, 0.8) gives 0.75. It
// divides by y, so callers that may hold a flat hull test for that first.
FIXED_FLOAT_16 TiltOf(const TVector2D_16& hull)
{
    return Abs(hull.x) / hull.y;
}

} // namespace

FIXED_FLOAT_16 FlyerMoraleLossFor(const CBaseObject* sender)
{
    return MoraleLossFor(FLYER_MORALE_LOSSES,
                         int(sizeof(FLYER_MORALE_LOSSES) / sizeof(FLYER_MORALE_LOSSES[0])), sender);
}

// Weak hits are lifted to 20 with their sign kept: 5 becomes 20, -5 becomes -20, and 0 becomes 20.
// Stronger ones pass unchanged.
FIXED_FLOAT_16 RaisedHitStrength(FIXED_FLOAT_16 strength)
{
    if (Abs(strength) >= MIN_HIT_STRENGTH)
        return strength;
    return strength < ZERO ? -MIN_HIT_STRENGTH : MIN_HIT_STRENGTH;
}

FIXED_FLOAT_16 SpinStrengthFor(FIXED_FLOAT_16 damage, FIXED_FLOAT_16 maxHealth, FIXED_FLOAT_16 damageLow,
                               FIXED_FLOAT_16 damageHigh, FIXED_FLOAT_16 strengthLow,
                               FIXED_FLOAT_16 strengthHigh)
{
    const FIXED_FLOAT_16 lo = damageLow * maxHealth, hi = damageHigh * maxHealth;
    // Maps damage linearly between two shares of the full health. With health 100, shares 0.1 and
    // 0.5 and strengths 0.2 and 0.6, damage 30 is halfway from 10 to 50 and gives 0.4. When the
    // shares leave no range, the division is skipped and one point above the low mark already
    // gives the full strength.
    const FIXED_FLOAT_16 f = Clamp(lo < hi ? (damage - lo) / (hi - lo) : damage - lo, ZERO, ONE);
    return strengthLow + f * (strengthHigh - strengthLow);
}

// A worm is asked for its actual speed instead of the plain speed vector. No target counts as
// standing still.
TVector2D_16 TargetVelocity(const CDynamicObject* target)
{
    if (const CWorm* worm = dynamic_cast<const CWorm*>(target))
        return worm->GetActualSpeedVector();
    return target ? target->GetSpeedVector() : TVector2D_16();
}

bool IsInDropWindow(const CDynamicObject& dropper, const CDynamicObject& target, const TWeaponMount* mount)
{
    const CWeapon* weapon = MountedWeapon(mount);
    // Only mines and drill bombs wait for a window; other weapons, and an empty mount, pass at
    // once.
    if (!weapon || (weapon->variant != WEAPON_KIND_MINES && weapon->variant != WEAPON_KIND_DRILL_BOMBS))
        return true;
    const FIXED_FLOAT_16 relative = dropper.GetSpeedVector().x - TargetVelocity(&target).x;
    const FIXED_FLOAT_16 dx = target.position.x - dropper.position.x;
    // The two are closing only if the relative speed points toward the target. Zero counts as
    // positive on both sides.
    if (SignOf(relative) != SignOf(dx))
        return false;
    const FIXED_FLOAT_16 distance = Abs(dx);
    // A slow approach drops within 100 units, a fast one between 100 and 200. Closing at 70, a
    // target 150 away is in the window and one 50 away is not; closing at 40 it is the reverse.
    if (Abs(relative) < DROP_SLOW_CLOSING)
        return distance <= DROP_NEAR;
    return distance >= DROP_NEAR && distance <= DROP_FAR;
}

// A draw of 50 between 40 and 80 gives 60.
FIXED_FLOAT_16 RandomBandHeight(FIXED_FLOAT_16 lowest, FIXED_FLOAT_16 highest)
{
    return lowest + DrawPercentage() * (highest - lowest) / 100;
}

bool MountNewWeapon(CVehicle& owner, int kind, int ammunition, TVector2D_16 offset)
{
    CObjectCreator creator(owner.game);
    CBaseObject* made = creator.CreateWeapon(kind);
    CWeapon* weapon = dynamic_cast<CWeapon*>(made);
    if (!weapon || !weapon->Init())
    {
        // Deletes the object as created, not the cast pointer, so one that turned out not to be a
        // weapon is freed too. On success the owner gets the weapon.
        delete made;
        return false;
    }
    weapon->SetAmmoQuantity(ammunition);
    owner.AddWeapon(weapon, offset);
    return true;
}

FIXED_FLOAT BoxInertia(FIXED_FLOAT_16 mass, FIXED_FLOAT_16 width, FIXED_FLOAT_16 height)
{
    // In 64 bits: the boss's mass times its square would wrap at 32.
    const int64_t w = width.Raw() >> 8, h = height.Raw() >> 8, m = mass.Raw() >> 8;
    const int64_t squares = ((w * w) >> 8) + ((h * h) >> 8);
    // 21 / 256 stands in for the 1 / 12 of a solid box, with 8 fraction bits throughout. Mass 10,
    // width 20 and height 10 give about 410, where the exact result is 416.7.
    const int64_t inertia = ((m * squares) >> 8) * 21 / 256;
    // Held at the largest 32-bit value, since a wrapped inertia would turn negative.
    return FIXED_FLOAT::FromRaw(static_cast<int32_t>(inertia > INT32_MAX ? INT32_MAX : inertia));
}

void AimAndFireReadyMounts(CVehicle& owner, const CDynamicObject& target, EMountRule rule)
{
    for (int i = 0; i < owner.weaponMounts.GetCount(); i++)
    {
        TWeaponMount* mount = owner.weaponMounts[i];
        CWeapon* weapon = MountedWeapon(mount);
        if (!weapon || !weapon->IsReadyToFire())
            continue;
        if (rule == FIRE_IN_DROP_WINDOW && !IsInDropWindow(owner, target, mount))
            continue;
        if (rule == FIRE_ALL_BUT_LASERS && weapon->variant == WEAPON_KIND_LASER)
            continue;
        // Aiming comes first for each mount, so the shot uses the target's present position. A
        // weapon that fails to fire puts an aircraft on the run, but the loop still goes through
        // the remaining mounts.
        owner.AimWeapon(mount, target.position);
        owner.FireWeapon(mount);
    }
}

void PickWormTarget(CActorWithAI& aircraft)
{
    // The target is found afresh each time: the first worm among the noticed objects, or none,
    // whatever was chased before.
    aircraft.target = nullptr;
    for (int i = 0; i < aircraft.noticedObjects.GetCount(); i++)
        if (aircraft.noticedObjects[i] && aircraft.noticedObjects[i]->type == OBJECT_TYPE_WORM)
        {
            aircraft.target = aircraft.noticedObjects[i];
            return;
        }
}

// True means the analysis may go on; false means the aircraft is running, and its activity must be
// left alone.
bool AnalizeBrokenMorale(CActorWithAI& aircraft)
{
    // Tested before morale, so a running aircraft keeps running even if its morale is above zero
    // again.
    if (aircraft.aiState == FLYER_STATE_RUNNING)
        return false;
    if (aircraft.morale > ZERO)
        return true;
    // A draw up to 10 attacks, 11 to 25 escapes and anything above runs. While morale stays at
    // zero or below, each analysis draws again until one sends the aircraft running.
    const int r = DrawPercentage();
    if (r <= BROKEN_ATTACK_CHANCE)
    {
        aircraft.defaultAIState = BEHAVIOUR_BROKEN_ATTACK;
        aircraft.aiState = FLYER_STATE_ATTACKING;
        aircraft.currentActivity = &CActorWithAI::ActivityAttacking;
        return true;
    }
    if (r <= BROKEN_ESCAPE_CHANCE)
    {
        aircraft.aiState = FLYER_STATE_ESCAPING;
        aircraft.currentActivity = &CActorWithAI::ActivityEscaping;
        return true;
    }
    aircraft.SetRunningState();
    return false;
}

void SettleAircraftActivity(CActorWithAI& aircraft, FIXED_FLOAT_16 contactCost, bool attacks)
{
    if (aircraft.target)
    {
        // Contact costs morale whether or not the aircraft goes on to attack.
        ApplyContactLatch(aircraft, *aircraft.target, contactCost);
        if (attacks)
        {
            aircraft.aiState = FLYER_STATE_ATTACKING;
            aircraft.currentActivity = &CActorWithAI::ActivityAttacking;
            return;
        }
    }
    // The calm after an attack lasts for one analysis: the next one without an attack makes it
    // plain calm.
    aircraft.aiState =
        aircraft.aiState == FLYER_STATE_ATTACKING ? FLYER_STATE_CALM_AFTER_ATTACK : FLYER_STATE_CALM;
    aircraft.currentActivity = &CActorWithAI::ActivityCalm;
}

bool IsTargetOut(const CActorWithAI& aircraft)
{
    // The target counts as out as soon as its top is above the surface, even if the rest is still
    // in the ground.
    return aircraft.target && BoundingTop(*aircraft.target) > LevelSurfaceY(aircraft.game);
}

int HullDrawAngle(const TVector2D_16& hull)
{
    int a = fast_atan2(hull.x.Raw(), -hull.y.Raw()) + 90;
    // Brings the angle into 0 to 359: 390 becomes 30, and -10 becomes 350.
    while (a >= 360)
        a -= 360;
    while (a < 0)
        a += 360;
    return a;
}

CAircraft::CAircraft(CGameBase* gameObject)
    : CVehicle(gameObject), reservedValue(), minAltitude(), maxAltitude(), spinning(false), spinStrength(),
      spinSeconds(), spinDamageLow(), spinDamageHigh(), spinStrengthLow(), spinStrengthHigh(),
      reservedInteger(0), spinTicks(0), damagedByWorm(false)
{
    flags |= OBJECT_FLAG_FLYING;
    drawingLevel = 201;
    rockMinHitStrength = ZERO;
    rockMaxHitStrength = FIXED_FLOAT_16::FromInt(100);
    rockDamping = FIXED_FLOAT_16::FromRaw(R1 / 2);
    rockMaxAmplitude = FIXED_FLOAT_16::FromInt(30);
}

void CAircraft::TakeDamage(FIXED_FLOAT_16 damage, bool byWorm, int delay)
{
    CVehicle::TakeDamage(damage, byWorm, delay);
    // Delayed damage goes to the base class alone: it starts no spin and does not mark the worm as
    // the cause.
    if (delay >= 1)
        return;
    spinStrength =
        SpinStrengthFor(damage, maxHealth, spinDamageLow, spinDamageHigh, spinStrengthLow, spinStrengthHigh);
    // Two seconds give 66 ticks. A new hit replaces the strength and the time of a spin that is
    // still running.
    spinTicks = (spinSeconds * TICKS_PER_SECOND).ToInt();
    spinning = true;
    if (byWorm)
        damagedByWorm = true;
}

void CAircraft::TakeHit(const TVector2D_16& direction, FIXED_FLOAT_16 strength)
{
    CVehicle::TakeHit(direction, RaisedHitStrength(strength));
}

void CAircraft::ChangeOrientation(int facing)
{
    // Without this test, asking for the present facing would mirror the lean to the wrong side.
    if (facing == drawFlags)
        return;
    CVehicle::ChangeOrientation(facing);
    rotation.x = -rotation.x;
}

bool CAircraft::CanNoticeObject(const CDynamicObject* other) const
{
    return other && other != this && (other->flags & OBJECT_FLAG_ACTOR) && HasLineOfSightTo(other);
}

void CAircraft::NotifyObjectEvent(CBaseObject* sender, int event)
{
    CVehicle::NotifyObjectEvent(sender, event);
    if (event == OBJECT_EVENT_DESTROYED && sender)
        morale -= FlyerMoraleLossFor(sender);
}

// Needs the body size, the collision mass and the full health to be set already, as the box, the
// inertia and the starting health are derived from them.
void CAircraft::TakeBodyBox()
{
    SetCentredBox(*this, bodyWidth, bodyHeight);
    collisionInertia = BoxInertia(collisionMass, bodyWidth, bodyHeight);
    health = maxHealth;
    drawFlags = 0;
    SetEngineThrust(HALF);
}

void CAircraft::SettleVariant(int kind)
{
    spinning = false;
    spinStrength = ZERO;
    variant = kind;
    // Draws from the altitude band, so the band must be set before this is called.
    spawnHeight = RandomBandHeight(minAltitude, maxAltitude);
}

void CAircraft::ReadyAllWeapons()
{
    for (int i = 0; i < weaponMounts.GetCount(); i++)
        ReadyWeapon(weaponMounts[i]);
}

void CAircraft::ReadyWeapon(TWeaponMount* mount)
{
    // An empty mount is no failure; only a mounted weapon that cannot be readied sends the
    // aircraft running.
    if (MountedWeapon(mount) && !ReadyMountedWeapon(mount))
        SetRunningState();
}

void CAircraft::AimWeapon(TWeaponMount* mount, const TVector2D_16& aimAt)
{
    AimMountedWeapon(this, mount, aimAt, AIM_ABOVE_TARGET);
}

void CAircraft::FireWeapon(TWeaponMount* mount)
{
    if (!FireMountedWeapon(this, mount))
        SetRunningState();
}

// The order is the layout of the saved record and serves reading and writing alike. The worm's
// mark is not among these values.
void CAircraft::SerializeSpinNumbers(SerializeHelper2& helper)
{
    helper.Serialize(spinning);
    helper.Serialize(spinStrength);
    helper.Serialize(spinSeconds);
    helper.Serialize(spinDamageLow);
    helper.Serialize(spinDamageHigh);
    helper.Serialize(spinStrengthLow);
    helper.Serialize(spinStrengthHigh);
    helper.Serialize(reservedInteger);
    helper.Serialize(spinTicks);
}

// Moves half a frame a call, forward for facing 0 and backward otherwise, and stays from 0 up to
// but not including the count. With four frames 3.5 steps to 0, and backward 0 steps to 3.5. One
// correction is enough only if the frame starts in range.
void StepBladeFrame(FIXED_FLOAT_16& frame, int count, int facing)
{
    const FIXED_FLOAT_16 wrap = FIXED_FLOAT_16::FromInt(count);
    const FIXED_FLOAT_16 step = FIXED_FLOAT_16::FromRaw(R1 / 2);
    if (facing == 0)
    {
        frame += step;
        if (frame >= wrap)
            frame -= wrap;
    }
    else
    {
        frame -= step;
        if (frame < ZERO)
            frame += wrap;
    }
}

CHullFlyer::CHullFlyer(CGameBase* gameObject)
    : CAircraft(gameObject), hullTurnStep(), minHullTilt(), maxHullTilt(), hullTilt(), hullTurned(false),
      contactMoraleCost(FIXED_FLOAT_16::FromInt(5)), crashOntoSurface(false), mountRule(FIRE_IN_DROP_WINDOW)
{
}

void CHullFlyer::SerializeHullAndBand(SerializeHelper2& helper)
{
    helper.Serialize(reservedValue);
    helper.Serialize(hullTurnStep);
    helper.Serialize(minHullTilt);
    helper.Serialize(maxHullTilt);
    helper.Serialize(hullTilt);
    helper.Serialize(hullTurned);
    helper.Serialize(minAltitude);
    helper.Serialize(maxAltitude);
}

int CHullFlyer::Init()
{
    if (!CAircraft::Init())
        return 0;
    // The stored lean must agree with the rotation before the first turn, because the turning
    // methods compare it with their limits.
    DeriveTiltFromHull();
    return 1;
}

void CHullFlyer::DeriveTiltFromHull()
{
    // A flat hull has almost no y to divide by, so it takes the maximum lean directly.
    if (rotation.y <= FLAT_HULL_Y)
    {
        hullTilt = maxHullTilt;
        return;
    }
    hullTilt = TiltOf(rotation);
    if (hullTilt < minHullTilt)
        SetHullDirection(ZERO);
    else if (hullTilt > maxHullTilt)
        SetHullDirection(ONE);
}

void CHullFlyer::SetHullDirection(FIXED_FLOAT_16 tilt)
{
    tilt = Clamp(tilt, minHullTilt, maxHullTilt);
    if (tilt > FLAT_HULL_Y)
    {
        // A lean of 0.5 gives (1, 2), which normalizes to about (0.45, 0.89) and keeps the side
        // the hull leans to. A hull with x at 0 leans to positive x.
        rotation = TVector2D_16(rotation.x < ZERO ? -ONE : ONE, ONE / tilt);
        rotation.Normalize();
    }
    else
        rotation = TVector2D_16(ZERO, ONE);
    // Read back from the rounded direction and clamped again, so rounding cannot carry the stored
    // lean past its limits.
    hullTilt = rotation.y <= FLAT_HULL_Y ? maxHullTilt : Clamp(TiltOf(rotation), minHullTilt, maxHullTilt);
}

void CHullFlyer::TurnHullUp(FIXED_FLOAT_16 limit, FIXED_FLOAT_16 /*rate*/)
{
    if (hullTurned)
        return;
    // Zero means no limit of the caller's own, so the hull may go up to its own minimum. The rate
    // is ignored; the step is fixed.
    if (limit == ZERO || limit < minHullTilt)
        limit = minHullTilt;
    if (hullTilt <= limit)
        return;
    // Adding to y and normalizing shrinks the x share, which brings the hull nearer to upright.
    rotation.y += hullTurnStep;
    rotation.Normalize();
    hullTilt = TiltOf(rotation);
    if (hullTilt < minHullTilt)
        SetHullDirection(ZERO);
    // Closed only after a real turn: a call that finds the hull at its limit leaves the turn free
    // for a later call.
    hullTurned = true;
}

void CHullFlyer::TurnHullDown(FIXED_FLOAT_16 limit, FIXED_FLOAT_16 /*rate*/)
{
    if (hullTurned)
        return;
    if (limit == ZERO || limit > maxHullTilt)
        limit = maxHullTilt;
    if (hullTilt >= limit)
        return;
    // The reverse of turning up: less y makes the hull lean further to the side it already leans
    // to.
    rotation.y -= hullTurnStep;
    rotation.Normalize();
    if (rotation.y <= FLAT_HULL_Y)
        hullTilt = maxHullTilt;
    else
    {
        hullTilt = TiltOf(rotation);
        // Past the maximum the hull comes back to a middle lean, not to the
        // maximum.
        if (hullTilt > maxHullTilt)
            SetHullDirection(ONE);
    }
    hullTurned = true;
}

void CHullFlyer::PreDraw(IDibBitmap* target)
{
    currentBitmap = GetSprite(0, animating ? currentFrame : 0);
    CAircraft::PreDraw(target);
}

TVector2D_16 CHullFlyer::GetEngineThrustVector() const
{
    // Thrust acts along the hull, so an upright hull puts it all into lift and a leaning one
    // trades lift for sideways speed.
    return rotation * engineThrust;
}

void CHullFlyer::Move()
{
    const TVector2D_16 g = LevelGravity(game);
    const TVector2D_16 thrust = GetEngineThrustVector();
    const TVector2D_16 v = GetSpeedVector();
    // Drag grows with speed and works against it, so steady thrust leads to a top speed and not to
    // endless acceleration.
    SetAccelerationVector(*this,
                          TVector2D_16(g.x + thrust.x - airDrag * v.x, g.y + thrust.y - airDrag * v.y));
    CDynamicObject::Move();
    const FIXED_FLOAT_16 surface = LevelSurfaceY(game);
    const FIXED_FLOAT_16 bottom = BoundingBottom(*this);
    if (crashOntoSurface)
    {
        // Here the hull must sink below the surface, and it is then lifted back onto it: with the
        // surface at 10 and the bottom at 7 it rises by 3. In the other case a mere touch is
        // enough, and the aircraft is put at a fixed height.
        if (bottom >= surface)
            return;
        position.y += surface - bottom;
    }
    else
    {
        if (bottom > surface)
            return;
        position.y = CRASH_HEIGHT;
    }
    Destroy(damagedByWorm);
}

void CHullFlyer::RunProcess()
{
    if (removed)
        return;
    // Kept so that a spin's engine cut lasts for this one step only.
    const FIXED_FLOAT_16 thrust = engineThrust;
    if (spinning)
    {
        spinTicks--;
        if (spinTicks < 1)
            spinning = false;
        else if (FIXED_FLOAT_16::FromInt(DrawPerMille()) / 1000 <= spinStrength)
            engineThrust = ZERO;
    }
    CAircraft::RunProcess();
    engineThrust = thrust;
    // A spinning hull is drawn upright, unless the base step has already used this step's turn.
    if (spinning && !takeHitAnimationRunning)
        TurnHullUp(ZERO, ONE);
    hullTurned = false;
    if (takeHitAnimationRunning)
    {
        // The hull straightens under the rocking, and the end of the rocking
        // puts back the straightened hull.
        DeriveTiltFromHull();
        rockSavedRotation.y += hullTurnStep;
        rockSavedRotation.Normalize();
        const TVector2D_16 rocked = rotation;
        // GetShapeAngle reads the current rotation, so the straightened one is swapped in for the
        // call and the rocking one put back afterwards.
        rotation = rockSavedRotation;
        rockStartAngle = GetShapeAngle();
        rotation = rocked;
    }
}

bool CHullFlyer::AttacksTarget() const
{
    return TargetIsOut();
}

void CHullFlyer::StartRunning()
{
    SetRunningState();
}

void CHullFlyer::AnalizeSituation()
{
    // The target comes first, since the choice of activity below depends on it.
    PickWormTarget(*this);
    if (!AnalizeBrokenMorale(*this))
        return;
    SettleAircraftActivity(*this, contactMoraleCost, target && AttacksTarget());
}

void CHullFlyer::ActivityBasic()
{
    const IWorldServices* world = GetWorldServices(game);
    if (!world)
        return;
    // An aircraft with a target, or on the run, may leave the active area. Any other turns back
    // one body width outside it, but only when it faces outward, so it does not flip on each call.
    // Until it is back, its height is not corrected.
    if (!target && aiState != FLYER_STATE_RUNNING)
    {
        if (position.x >= FIXED_FLOAT_16::FromInt(world->GetActiveAreaRight()) + bodyWidth)
        {
            if (drawFlags == 0)
                Turn();
            return;
        }
        if (position.x <= FIXED_FLOAT_16::FromInt(world->GetActiveAreaLeft()) - bodyWidth)
        {
            if (drawFlags == 1)
                Turn();
            return;
        }
    }
    const FIXED_FLOAT_16 surface = world->GetSurfaceY();
    const FIXED_FLOAT_16 vy = GetSpeedVector().y;
    const FIXED_FLOAT_16 bandBottom = surface + minAltitude, bandTop = surface + maxAltitude;
    if (position.y < bandBottom)
    {
        const FIXED_FLOAT_16 gap = bandBottom - position.y;
        // The wanted climb shrinks with the distance: 100 below the band, the hull rises while the
        // climb is under 50 and the thrust grows while it is under 1. This slows the aircraft
        // before it overshoots. Above the band the same holds for sinking.
        if (vy < gap / 2)
            TurnHullUp(CLIMB_TILT, ONE);
        if (vy < gap / 100)
            IncreaseEngineThrust(ZERO, ONE);
    }
    else if (position.y > bandTop)
    {
        const FIXED_FLOAT_16 gap = position.y - bandTop;
        if (vy > -gap / 2)
            TurnHullDown(ONE, ONE);
        if (vy > -gap / 100)
            DecreaseEngineThrust(ZERO, ONE);
    }
}

void CHullFlyer::ActivityCalm()
{
    const FIXED_FLOAT_16 middle = LevelSurfaceY(game) + (minAltitude + maxAltitude) / 2;
    const FIXED_FLOAT_16 dy = position.y - previousPosition.y;
    // Corrects only a drift away from the middle of the band; an aircraft already on its way back
    // is left to glide.
    if (position.y < middle && dy < ZERO)
    {
        TurnHullDown(CLIMB_TILT, ONE);
        IncreaseEngineThrust(ZERO, ONE);
    }
    else if (position.y > middle && dy.Raw() >= 1)
    {
        TurnHullUp(ONE, ONE);
        DecreaseEngineThrust(ZERO, ONE);
    }
    // Keeps the cruising lean between 0.75 and 1.25. If the height correction has just turned the
    // hull, this waits for a later step.
    if (hullTilt < CRUISE_LOW_TILT)
        TurnHullDown(CRUISE_LOW_TILT, ONE);
    else if (hullTilt > CRUISE_HIGH_TILT)
        TurnHullUp(CRUISE_HIGH_TILT, ONE);
    ProcessTurnRandomly();
    ReadyAllWeapons();
}

void CHullFlyer::ActivityRunning()
{
    const IWorldServices* world = GetWorldServices(game);
    if (!world)
        return;
    const TRect2D_16 layout = world->GetLayoutRect();
    const TRect2D_16 box = GetBoundingRect();
    // Box heights are negative here, so y plus height is the lower edge. The aircraft keeps
    // climbing while that edge is below the level's top and the box still overlaps its sides;
    // after that it is removed without a crash.
    const bool overlapsX = box.x < layout.x + layout.width && box.x + box.width > layout.x;
    if (overlapsX && box.y + box.height < layout.y)
        IncreaseEngineThrust(ZERO, ONE);
    else
        removed = true;
}

void CHullFlyer::ActivityAttacking()
{
    if (!target)
        return;
    const TVector2D_16 wv = TargetVelocity(target), v = GetSpeedVector();
    // A target moving away faster the same way is chased by leaning to 45 degrees; otherwise the
    // hull rises to slow down. With the target at 50 and the aircraft at 30 it leans, and at 60 it
    // straightens.
    if (SignOf(wv.x) == SignOf(v.x) && Abs(wv.x) > Abs(v.x))
    {
        TurnHullDown(ONE, ONE);
        if (v.y < ZERO)
            IncreaseEngineThrust(ZERO, ONE);
    }
    else
    {
        TurnHullUp(ZERO, ONE);
        if (v.y > ZERO)
            DecreaseEngineThrust(ZERO, ONE);
    }
    const IWorldServices* world = GetWorldServices(game);
    if (!world)
        return;
    // Beyond the active area by a body width it still steers after the target but holds its fire.
    if (position.x <= FIXED_FLOAT_16::FromInt(world->GetActiveAreaLeft()) - bodyWidth ||
        position.x >= FIXED_FLOAT_16::FromInt(world->GetActiveAreaRight()) + bodyWidth)
        return;
    AimAndFireReadyMounts(*this, *target, mountRule);
}
