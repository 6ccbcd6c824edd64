/*
 * Drives a police car that shadows the worm while it is deep and keeps away from it near the
 * surface. AnalizeSituation picks the target and sets currentActivity to ActivityCalm or
 * ActivityEscaping, or starts the running state once morale is used up; NotifyObjectEvent lowers
 * that morale when other objects are destroyed. ActivityCalm steers through ChaseStation to a
 * place beside the worm that FindStation keeps apart from other police cars. ActivityEscaping is
 * the one that fires.
 */
#include "PoliceCar.h"

#include "Worm.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 CONTACT_MORALE = FIXED_FLOAT_16::FromInt(10);
// The worm this near the surface line (or higher) is kept at a distance.
const FIXED_FLOAT_16 ESCAPE_DEPTH = FIXED_FLOAT_16::FromInt(80);
const FIXED_FLOAT_16 STATION_TAKEN_WITHIN = FIXED_FLOAT_16::FromInt(60);
const FIXED_FLOAT_16 STATION_SPACING = FIXED_FLOAT_16::FromInt(40);
const FIXED_FLOAT_16 ON_STATION = FIXED_FLOAT_16::FromInt(5);
const FIXED_FLOAT_16 CLOSING_NEAR = FIXED_FLOAT_16::FromInt(40);
const FIXED_FLOAT_16 SLOW_CLOSING = FIXED_FLOAT_16::FromInt(5);
const FIXED_FLOAT_16 FAST_CLOSING = FIXED_FLOAT_16::FromInt(10);
const FIXED_FLOAT_16 STAND_OFF = FIXED_FLOAT_16::FromInt(150);
const FIXED_FLOAT_16 STAND_OFF_SPEED = FIXED_FLOAT_16::FromInt(35);

// Losses are raw 16.16 values, so 5 << 16 is 5.0. Plane variants 2 and 3 fit both plane rows; the
// narrower row with the smaller loss stands first.
const TMoraleLoss POLICE_MORALE_LOSSES[] = {
    {OBJECT_TYPE_HUMAN, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 5 << 16},
    {OBJECT_TYPE_CAR, CAR_KIND_CAR, CAR_KIND_JEEP_MEDIC, 5 << 16},
    {OBJECT_TYPE_CAR, CAR_KIND_BIKE, CAR_KIND_BIKE, 5 << 16},
    {OBJECT_TYPE_CAR, CAR_KIND_POLICE, CAR_KIND_POLICE, 20 << 16},
    {OBJECT_TYPE_TANK, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 10 << 16},
    {OBJECT_TYPE_HELICOPTER, 1, 1, 10 << 16},
    {OBJECT_TYPE_HELICOPTER, 2, 3, 20 << 16},
    {OBJECT_TYPE_HELICOPTER, 4, 8, 10 << 16},
    {OBJECT_TYPE_PLANE, 2, 3, 10 << 16},
    {OBJECT_TYPE_PLANE, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 20 << 16},
};
const int POLICE_MORALE_LOSS_COUNT =
    static_cast<int>(sizeof(POLICE_MORALE_LOSSES) / sizeof(POLICE_MORALE_LOSSES[0]));

FIXED_FLOAT_16 Abs(FIXED_FLOAT_16 v)
{
    return v < ZERO ? ZERO - v : v;
}

// 0 counts as positive.
int SignOf(FIXED_FLOAT_16 v)
{
    return v < ZERO ? -1 : 1;
}

// A null target or one that is not a worm counts as standing still.
FIXED_FLOAT_16 WormSpeedX(const CDynamicObject* target)
{
    const CWorm* worm = dynamic_cast<const CWorm*>(target);
    return worm ? worm->GetActualSpeedVector().x : ZERO;
}

} // namespace

CPoliceCar::CPoliceCar(CGameBase* gameObject) : CCar(gameObject)
{
    type = OBJECT_TYPE_CAR;
}

void CPoliceCar::NotifyObjectEvent(CBaseObject* sender, int event)
{
    // This goes straight to CVehicle and passes over CCar, so handling added at the car level
    // would not run here.
    CVehicle::NotifyObjectEvent(sender, event);
    if (event == OBJECT_EVENT_DESTROYED)
        LoseMoraleForNoticed(*this, sender, POLICE_MORALE_LOSSES, POLICE_MORALE_LOSS_COUNT);
}

void CPoliceCar::AnalizeSituation()
{
    PickWormTarget(*this);
    // Running is final as far as this method goes: morale that recovers later does not bring the
    // car back to another activity.
    if (aiState == CAR_STATE_RUNNING)
        return;
    if (morale <= ZERO)
    {
        SetRunningState();
        return;
    }
    if (!target)
    {
        currentActivity = &CActorWithAI::ActivityCalm;
        return;
    }
    ApplyContactLatch(*this, *target, CONTACT_MORALE);
    // With y up and the surface at 500, a worm at 420 or higher makes the car escape, and one at
    // 419 leaves it calm.
    currentActivity = target->position.y >= LevelSurfaceY(game) - ESCAPE_DEPTH
                          ? &CActorWithAI::ActivityEscaping
                          : &CActorWithAI::ActivityCalm;
}

// Needs a target. Candidates lie at 0, 40, -40, 80, -80 and so on from the worm, with the signs
// swapped when this car is on its left. A place is taken within 60 of another police car, which is
// wider than the spacing: with the worm and one such car at 1000 and this car to the right, 1000,
// 1040 and 960 are all refused and 1080 is chosen.
FIXED_FLOAT_16 CPoliceCar::FindStation() const
{
    const FIXED_FLOAT_16 wormX = target->position.x;
    int side = position.x >= wormX ? 1 : -1;
    int held = 1;
    FIXED_FLOAT_16 station = wormX;
    IWorldServices* world = GetWorldServices(game);
    const int count = world ? world->GetDynamicObjectCount() : 0;
    // Each taken point moves the station on, alternately to this car's side
    // and the other, farther each second time; the scan starts again.
    for (int i = 0; i < count; i++)
    {
        const CBaseObject* other = world->GetDynamicObjectAt(i);
        if (!other || other == this || other->type != OBJECT_TYPE_CAR || other->variant != CAR_KIND_POLICE ||
            Abs(other->position.x - station) >= STATION_TAKEN_WITHIN)
            continue;
        held++;
        station = wormX + STATION_SPACING * FIXED_FLOAT_16::FromInt(side * (held / 2));
        side = -side;
        i = -1;
    }
    return station;
}

void CPoliceCar::ActivityCalm()
{
    if (!target)
    {
        // Cruising readies the weapons too.
        CruiseAtMiddleThrust(*this);
        return;
    }
    ChaseStation();
    for (int i = 0; i < weaponMounts.GetCount(); i++)
        ReadyWeapon(weaponMounts[i]);
}

void CPoliceCar::ChaseStation()
{
    // The station moves with the worm, so v - w is the car's speed relative to it, and the car is
    // closing in when that has the sign of d. Each call makes at most one move: turn, thrust or
    // brake.
    const FIXED_FLOAT_16 d = FindStation() - position.x;
    const FIXED_FLOAT_16 w = WormSpeedX(target);
    const FIXED_FLOAT_16 v = (movementDirection * speed).x;
    const int facing = drawFlags == 0 ? 1 : -1;
    const bool onStation = Abs(d) <= ON_STATION;
    if (SignOf(d) != SignOf(v - w))
    {
        // Drifting away from the station.
        bool turn;
        // The cases below differ in when they brake; otherwise each turns the car if it faces away
        // from the station and thrusts if it faces it. With d = 100, w = 20 and v = 10 the car
        // falls behind, so it thrusts when facing right and turns when facing left.
        if (w == ZERO)
        {
            if (onStation)
            {
                DecreaseEngineThrust(ZERO, ONE);
                return;
            }
            turn = SignOf(v) == facing;
        }
        else if (v == ZERO)
            turn = facing != SignOf(w);
        else if (SignOf(v) == SignOf(w))
        {
            if (onStation && Abs(v) > Abs(w))
            {
                DecreaseEngineThrust(ZERO, ONE);
                return;
            }
            turn = facing != SignOf(d);
        }
        else
        {
            if (onStation)
            {
                DecreaseEngineThrust(ZERO, ONE);
                return;
            }
            turn = facing != SignOf(d);
        }
        if (turn)
            Turn();
        else
            IncreaseEngineThrust(ZERO, ONE);
    }
    else if (onStation)
    {
        // A worm going the same way but faster would leave the car behind, so it speeds up instead
        // of braking.
        if (SignOf(w) == SignOf(v) && Abs(w) > Abs(v))
            IncreaseEngineThrust(ZERO, ONE);
        else
            DecreaseEngineThrust(ZERO, ONE);
    }
    else if (Abs(d) <= CLOSING_NEAR)
    {
        // Closing speeds from 5 to 10 are left alone. Farther out than 40 there is no braking,
        // only thrust while the closing speed is under 10.
        const FIXED_FLOAT_16 closing = Abs(v - w);
        if (closing > FAST_CLOSING)
            DecreaseEngineThrust(ZERO, ONE);
        else if (closing < SLOW_CLOSING)
            IncreaseEngineThrust(ZERO, ONE);
    }
    else if (Abs(v - w) < FAST_CLOSING)
        IncreaseEngineThrust(ZERO, ONE);
}

void CPoliceCar::ActivityEscaping()
{
    if (!target)
        return;
    const FIXED_FLOAT_16 dx = target->position.x - position.x;
    if (Abs(dx) < STAND_OFF)
    {
        // Turns only when facing the worm, since a second turn would point the car back at it.
        if ((drawFlags == 0 ? 1 : -1) == SignOf(dx))
            Turn();
        IncreaseEngineThrust(ZERO, ONE);
    }
    else
    {
        // At 150 or more the car keeps its heading and holds a speed of about 35 instead of
        // fleeing on at growing speed.
        const FIXED_FLOAT_16 v = Abs((movementDirection * speed).x);
        if (v > STAND_OFF_SPEED)
            DecreaseEngineThrust(ZERO, ONE);
        else if (v < STAND_OFF_SPEED)
            IncreaseEngineThrust(ZERO, ONE);
    }
    if (IsTargetOut(*this))
        AimAndFireReadyWeapons(*this);
}
