/*
 * Runs a ground tank whose kinds differ only in a table of numbers, sprite names and a gun.
 * SelectVariant turns a bare object into a working tank by loading the sprites, copying one table
 * row and mounting the gun, and the movement, drawing and aiming code relies on the values it
 * sets. Each tick RunProcess lets the vehicle base do its work, then advances the track animation
 * and places the body sprite for the current facing. The activities mostly hand over to helpers
 * for ground vehicles, while attacking aims and fires through the cone test here. A gun that
 * cannot be readied or fired puts the tank into its running state.
 */
#include "Tank.h"

#include "IFile.h"
#include "KindRows.h"
#include "ObjectCreator.h"
#include "SpriteSet.h"
#include "serializer.h"

namespace
{

using kind_rows::Fx;
using kind_rows::R;

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 GROUND_FRICTION = FIXED_FLOAT_16::FromInt(5);
// Raw values are 1/65536 of a unit, so 0.05 * 65536 = 3276.8 is rounded to 3277.
const FIXED_FLOAT_16 AIR_DRAG = FIXED_FLOAT_16::FromRaw(3277);    // 0.05
// Added to the track phase once per tick whatever the speed, so a track frame stays up for two or
// three ticks.
const FIXED_FLOAT_16 TRACK_STEP = FIXED_FLOAT_16::FromRaw(26214); // 0.4
const FIXED_FLOAT_16 AIM_ABOVE_TARGET = FIXED_FLOAT_16::FromInt(5);
const int LEAD_DIVISOR = 9;
const int BEHAVIOUR_TANK = 3;

FIXED_FLOAT_16 Abs(FIXED_FLOAT_16 v)
{
    return v < ZERO ? ZERO - v : v;
}

// One kind of tank; raw 16.16.
struct TTankKind
{
    const char* body;
    const char* track;
    int32_t scale, width, height, bodyX, bodyY, trackX, trackY;
    int32_t mass, collisionFactor, health, thrustBase, thrustSpread, thrustIncrease, thrustDecrease;
    // These two are plain integers, unlike the 16.16 values around them, and are used without Fx.
    int weapon, ammunition;
    int32_t mountX, mountY;
};

// Row order is the kind number less one: kind 1 reads the first row. Append new kinds at the end,
// since inserting a row renumbers the later ones.
const TTankKind TANK_KINDS[] = {
    {"Tank",
     "TankTrackRight",
     R(0.8),
     R(66),
     R(28),
     R(12),
     0,
     R(12),
     R(-9),
     R(55),
     R(45),
     R(100),
     R(200),
     R(60),
     R(2),
     R(4),
     WEAPON_KIND_CANNON,
     15,
     R(61),
     R(5)},
    {"Tank_polar_1",
     "Tank_polar_1_track",
     58982 /* 0.9 */,
     R(74),
     R(29),
     R(12),
     0,
     R(12),
     R(-10),
     R(55),
     R(45),
     R(100),
     R(200),
     R(60),
     R(2),
     R(4),
     WEAPON_KIND_CANNON,
     15,
     R(55),
     R(5)},
    {"Tank_polar_2",
     "Tank_polar_2_track",
     R(0.8),
     R(78),
     R(31),
     0,
     R(3),
     0,
     R(-12),
     R(40),
     R(40),
     R(75),
     R(210),
     R(80),
     R(2.5),
     R(5),
     WEAPON_KIND_LITE_CANNON,
     25,
     R(32),
     R(21)},
};
const int TANK_KIND_COUNT = static_cast<int>(sizeof(TANK_KINDS) / sizeof(TANK_KINDS[0]));

} // namespace

CTank::CTank(CGameBase* gameObject)
    : CVehicle(gameObject), reservedValue(), reservedInteger(0), trackPhase(), trackFrameCount(0),
      bodyOffset(), trackOffset()
{
    type = OBJECT_TYPE_TANK;
    drawingLevel = 201;
    groundFriction = GROUND_FRICTION;
    airDrag = AIR_DRAG;
    rockMinHitStrength = ZERO;
    rockMaxHitStrength = FIXED_FLOAT_16::FromInt(100);
    rockDamping = Fx(R(0.5));
    rockMaxAmplitude = FIXED_FLOAT_16::FromInt(30);
    scorePerHit = 10;
    scoreOnKill = 120;
}

// Returns 1 when the tank is complete and 0 on failure. The variant is recorded only near the end,
// after the sprites and the gun have succeeded.
int CTank::SelectVariant(int kind)
{
    RemoveSprites();
    // A kind this class does not know is no tank: a zero-size tank without
    // sprites or gun would otherwise enter the level.
    if (kind < 1 || kind > TANK_KIND_COUNT)
        return 0;
    const TTankKind& row = TANK_KINDS[kind - 1];
    if (!AddSpriteSet(CommonString(row.body)) || !AddSpriteSet(CommonString(row.track)))
        return 0;
    // Index 1 is the track because the body set is added first; swapping the two calls would take
    // the body's frame count.
    trackFrameCount = namedSets[1]->frameCount;
    scale = Fx(row.scale);
    bodyWidth = Fx(row.width);
    bodyHeight = Fx(row.height);
    bodyOffset = TVector2D_16(Fx(row.bodyX), Fx(row.bodyY));
    trackOffset = TVector2D_16(Fx(row.trackX), Fx(row.trackY));
    if (kind != TANK_KIND_TANK)
        flags |= VEHICLE_FLAG_SNOW_WHEELS;

    collisionMass = Fx(row.mass);
    collisionRestitution = Fx(row.collisionFactor);
    maxHealth = Fx(row.health);
    minEngineThrust = ZERO;
    SetRandomEngineThrustMax(Fx(row.thrustBase), Fx(row.thrustSpread));
    engineThrustIncrease = Fx(row.thrustIncrease);
    engineThrustDecrease = Fx(row.thrustDecrease);
    morale = FIXED_FLOAT_16::FromInt(250);
    lineOfSightWidth = FIXED_FLOAT_16::FromInt(360);
    lineOfSightHeight = FIXED_FLOAT_16::FromInt(230);
    lineOfSightBackOffset = FIXED_FLOAT_16::FromInt(60);
    lineOfSightDepth = FIXED_FLOAT_16::FromInt(30);
    smokeOffset = TVector2D_16(FIXED_FLOAT_16::FromInt(-20), FIXED_FLOAT_16::FromInt(4));
    aiState = CAR_STATE_CALM;
    currentActivity = &CActorWithAI::ActivityCalm;
    defaultAIState = BEHAVIOUR_TANK;
    CObjectCreator creator(game);
    CBaseObject* made = creator.CreateWeapon(row.weapon);
    CWeapon* weapon = dynamic_cast<CWeapon*>(made);
    // The cast gives null if nothing was made or if the object is no weapon. Until AddWeapon is
    // reached the object still belongs to this function, so it is deleted here; deleting null does
    // nothing.
    if (!weapon || !weapon->Init())
    {
        delete made;
        return 0;
    }
    weapon->SetAmmoQuantity(row.ammunition);
    AddWeapon(weapon, TVector2D_16(Fx(row.mountX), Fx(row.mountY)));

    SetCentredBox(*this, bodyWidth, bodyHeight);
    drawFlags = 0;
    collisionInertia = GroundVehicleInertia(*this);
    health = maxHealth;
    variant = kind;
    // Half the body height: a body 28 high gives 14.
    spawnHeight = FIXED_FLOAT_16::FromRaw(bodyHeight.Raw() / 2);
    currentFrame = 0;
    return 1;
}

// Thrust is purely horizontal: to the right with drawFlags 0, to the left otherwise.
TVector2D_16 CTank::GetEngineThrustVector() const
{
    return TVector2D_16(drawFlags == 0 ? engineThrust : ZERO - engineThrust, ZERO);
}

void CTank::Move()
{
    MoveAlongSurface(*this, GROUND_FRICTION, true);
}

void CTank::RunProcess()
{
    if (removed)
        return;
    CVehicle::RunProcess();
    trackPhase += TRACK_STEP;
    // The phase wraps by subtraction to keep its fraction: with 4 frames, 3.8 + 0.4 = 4.2 becomes
    // 0.2. Without frames it is held at zero, as the loop would never end with a wrap of 0.
    const FIXED_FLOAT_16 wrap = FIXED_FLOAT_16::FromInt(trackFrameCount);
    if (trackFrameCount > 0)
        while (trackPhase >= wrap)
            trackPhase -= wrap;
    else
        trackPhase = ZERO;
    // The horizontal offset is negated when the tank is mirrored, so the body stays on the same
    // side relative to its front.
    drawOffset = TVector2D_16(drawFlags == 1 ? ZERO - bodyOffset.x : bodyOffset.x, bodyOffset.y);
    offsetInWorldUnits = true;
}

void CTank::Draw(IDibBitmap* target)
{
    CVehicle::Draw(target);
    // The track is mirrored like the body and drawn after it; the explosion comes last, on top of
    // both.
    const FIXED_FLOAT_16 x = drawFlags == 1 ? position.x - trackOffset.x : position.x + trackOffset.x;
    DrawTrack(target, trackPhase, TVector2D_16(x, position.y + trackOffset.y));
    DrawDestroyedExplosion(target);
}

// The line of sight is tested last, once null, the tank itself and objects that are not actors are
// ruled out.
bool CTank::CanNoticeObject(const CDynamicObject* other) const
{
    return other && other != this && (other->flags & OBJECT_FLAG_ACTOR) && HasLineOfSightTo(other);
}

void CTank::NotifyObjectEvent(CBaseObject* sender, int event)
{
    CVehicle::NotifyObjectEvent(sender, event);
    if (event == OBJECT_EVENT_DESTROYED)
        LoseMoraleForNoticed(*this, sender, GROUND_VEHICLE_MORALE_LOSSES, GROUND_VEHICLE_MORALE_LOSS_COUNT);
}

void CTank::AnalizeSituation()
{
    AnalizeArmouredVehicle(*this);
}

void CTank::ActivityBasic()
{
    TurnPastTheActiveArea(*this);
}

void CTank::ActivityCalm()
{
    CruiseAtMiddleThrust(*this);
}

void CTank::ActivityRunning()
{
    RunOutOfTheLevel(*this);
}

void CTank::ActivityAttacking()
{
    if (!target)
        return;
    KeepPaceWithTarget(*this);
    // The target is tested again on every pass because the body dereferences it, and a shot may
    // change the tank's state.
    for (int i = 0; i < weaponMounts.GetCount() && target; i++)
    {
        CWeapon* weapon = MountedWeapon(weaponMounts[i]);
        if (!weapon || !weapon->IsReadyToFire())
            continue;
        // A gun not aimed this tick would fire from wherever its muzzle was
        // at the last accepted aim, or from the origin before any.
        if (AimInsideCone(weaponMounts[i], target->position))
            FireWeapon(weaponMounts[i]);
    }
}

// Aims the gun only if the target lies ahead and no steeper than 45 degrees from the muzzle;
// otherwise returns false and leaves the mount's aim alone. With the muzzle at x 40, the target at
// x 100 and v.x 18, the lead is 2 and dx is 58, so dy may be at most 58 either way. A tank with no
// horizontal speed accepts targets on both sides.
bool CTank::AimInsideCone(TWeaponMount* mount, const TVector2D_16& aimAt)
{
    if (!MountedWeapon(mount))
        return false;
    const TVector2D_16 muzzle = position + CObjectWithShape::Turn(mount->offset);
    const TVector2D_16 v = movementDirection * speed;
    const FIXED_FLOAT_16 lead = FIXED_FLOAT_16::FromRaw(v.x.Raw() / LEAD_DIVISOR);
    const FIXED_FLOAT_16 dx = aimAt.x - lead - muzzle.x;
    const FIXED_FLOAT_16 dy = aimAt.y + AIM_ABOVE_TARGET - muzzle.y;
    if ((v.x < ZERO && dx > ZERO) || (v.x > ZERO && dx < ZERO) || Abs(dy) > Abs(dx))
        return false;
    // The lead only shifts the test above; the gun gets the target's unshifted position.
    AimMountedWeapon(this, mount, aimAt, AIM_ABOVE_TARGET);
    return true;
}

void CTank::AimWeapon(TWeaponMount* mount, const TVector2D_16& aimAt)
{
    AimInsideCone(mount, aimAt);
}

// An empty mount is ignored; only a mounted weapon that fails to get ready makes the tank run.
void CTank::ReadyWeapon(TWeaponMount* mount)
{
    if (MountedWeapon(mount) && !ReadyMountedWeapon(mount))
        SetRunningState();
}

void CTank::FireWeapon(TWeaponMount* mount)
{
    if (!FireMountedWeapon(this, mount))
        SetRunningState();
}

// The same calls read and write, so their order is the saved layout and the base part must come
// first. Reordering or adding a field changes the record for existing saves.
int CTank::Serialize(IFile* file, bool isWriting)
{
    if (!CVehicle::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(reservedValue);
    helper.Serialize(reservedInteger);
    helper.Serialize(trackPhase);
    helper.Serialize(trackFrameCount);
    return FinishRecord(helper, "tank");
}
