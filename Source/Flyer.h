// What the aircraft share. Helicopters and saucers fly by tilting their
// hull: the thrust acts along the hull's up axis, so the tilt sets the
// forward speed and the thrust the climb. They keep to an altitude band,
// spin after damage (the engine cuts out at random while the hull
// straightens), crash at the surface line and fly out of the level once
// their morale breaks. Planes share the damage numbers, the morale table
// and the drop window of mines and drill bombs.
#pragma once
#include "Vehicle.h"

// AI state ids of the aircraft.
enum
{
    FLYER_STATE_CALM = 0,
    FLYER_STATE_CALM_AFTER_ATTACK = 1,
    FLYER_STATE_RUNNING = 2,
    FLYER_STATE_ESCAPING = 3,
    FLYER_STATE_ATTACKING = 4
};

// The morale an aircraft loses when a noticed neighbour of this kind is
// destroyed; 0 for none.
FIXED_FLOAT_16 FlyerMoraleLossFor(const CBaseObject* sender);
// Every hit rocks an aircraft: a strength below 20.0 is raised to it,
// keeping its sign (0 counts as positive).
FIXED_FLOAT_16 RaisedHitStrength(FIXED_FLOAT_16 strength);
// The spin strength of an immediate damage: low at or below the low
// fraction of the maximum health, high at or above the high fraction.
FIXED_FLOAT_16 SpinStrengthFor(FIXED_FLOAT_16 damage, FIXED_FLOAT_16 maxHealth, FIXED_FLOAT_16 damageLow,
                               FIXED_FLOAT_16 damageHigh, FIXED_FLOAT_16 strengthLow,
                               FIXED_FLOAT_16 strengthHigh);
// Mines and drill bombs go only while closing on the target: over it
// (0..100.0 away) when closing slowly, 100.0..200.0 ahead when fast. Other
// weapons always go.
bool IsInDropWindow(const CDynamicObject& dropper, const CDynamicObject& target, const TWeaponMount* mount);
// The worm's velocity as it really moves; zero for any other object.
TVector2D_16 TargetVelocity(const CDynamicObject* target);
// Spawn height: lowest + r x (highest - lowest) / 100, r a percentage drawn.
FIXED_FLOAT_16 RandomBandHeight(FIXED_FLOAT_16 lowest, FIXED_FLOAT_16 highest);
// A weapon of the kind with its ammunition, mounted; false when it cannot
// be made or initialised (it is deleted).
bool MountNewWeapon(CVehicle& owner, int kind, int ammunition, TVector2D_16 offset);
// Moment of inertia of a body box: mass (w^2 + h^2) x 21 / 65536, worked
// in steps of 1/256.
FIXED_FLOAT BoxInertia(FIXED_FLOAT_16 mass, FIXED_FLOAT_16 width, FIXED_FLOAT_16 height);
// Which ready mounts an aircraft's attack lets go.
enum EMountRule
{
    FIRE_EVERY_READY_MOUNT,
    // Mines and drill bombs wait for the drop window.
    FIRE_IN_DROP_WINDOW,
    FIRE_ALL_BUT_LASERS
};
// Every ready mount the rule lets go aims at the target and fires.
void AimAndFireReadyMounts(CVehicle& owner, const CDynamicObject& target, EMountRule rule);

// The aircraft's situation analysis, in its three steps: the first
// noticed worm becomes the target; a broken morale draws (attack, escape
// for this analysis only, or run for good) and false means the analysis
// stops (the aircraft runs); then the contact latch and attack or calm.
void PickWormTarget(CActorWithAI& aircraft);
bool AnalizeBrokenMorale(CActorWithAI& aircraft);
void SettleAircraftActivity(CActorWithAI& aircraft, FIXED_FLOAT_16 contactCost, bool attacks);
// The target's bounding rectangle reaches above the surface line.
bool IsTargetOut(const CActorWithAI& aircraft);

// The drawing angle of a hull: fast_atan2(x, -y) + 90, into 0..359.
int HullDrawAngle(const TVector2D_16& hull);

// What helicopters, saucers and planes share: the band, the spin numbers
// of an immediate damage, hits that always rock, a turn that mirrors the
// lean, the actors they notice, the morale table and the weapon protocol.
// Each kind writes its record in its own order.
class CAircraft : public CVehicle
{
public:
    explicit CAircraft(CGameBase* game);

    void NotifyObjectEvent(CBaseObject* sender, int event) override;
    // The up axis leans the new way.
    void ChangeOrientation(int facing) override;
    // An immediate damage sets the spin numbers.
    void TakeDamage(FIXED_FLOAT_16 damage, bool byWorm, int delay) override;
    void TakeHit(const TVector2D_16& direction, FIXED_FLOAT_16 strength) override;
    bool CanNoticeObject(const CDynamicObject* other) const override;
    void ReadyWeapon(TWeaponMount* mount) override;
    void AimWeapon(TWeaponMount* mount, const TVector2D_16& target) override;
    void FireWeapon(TWeaponMount* mount) override;

    FIXED_FLOAT_16 reservedValue;
    FIXED_FLOAT_16 minAltitude;
    FIXED_FLOAT_16 maxAltitude;
    bool spinning;
    // Chance per tick (0 to 1.0) of an engine cut-out while a hull flyer
    // spins.
    FIXED_FLOAT_16 spinStrength;
    FIXED_FLOAT_16 spinSeconds;
    FIXED_FLOAT_16 spinDamageLow;
    FIXED_FLOAT_16 spinDamageHigh;
    FIXED_FLOAT_16 spinStrengthLow;
    FIXED_FLOAT_16 spinStrengthHigh;
    int reservedInteger;
    int spinTicks;
    // Set once the worm has hurt it: a crash is then the worm's kill.
    bool damagedByWorm;

protected:
    void ReadyAllWeapons();
    // A kind's set-up, once its body size and numbers are taken: the box and
    // its inertia, full health, facing right at half thrust. The shape resets
    // the rotation, so each kind sets its lean after this.
    void TakeBodyBox();
    // The last of a kind's set-up: no spin, the kind, and a height in the band
    // to appear at.
    void SettleVariant(int kind);
    // The spin part of every aircraft's record: spinning, strength, length,
    // the damage and strength limits, the reserved int and the ticks left.
    void SerializeSpinNumbers(SerializeHelper2& helper);
};

// Half a frame a tick, forwards facing right and backwards facing left,
// wrapping at the count: rotors and propellers.
void StepBladeFrame(FIXED_FLOAT_16& frame, int count, int facing);

class CHullFlyer : public CAircraft
{
public:
    explicit CHullFlyer(CGameBase* game);

    // The tilt follows a hull that level data may have set.
    int Init() override;
    void RunProcess() override;
    // The body is the current frame of the first set (frame 0 unless the
    // hull animates).
    void PreDraw(IDibBitmap* target) override;
    void Move() override;
    void AnalizeSituation() override;
    void ActivityBasic() override;
    void ActivityCalm() override;
    void ActivityRunning() override;
    void ActivityAttacking() override;
    TVector2D_16 GetEngineThrustVector() const override;

    // The slot after FireWeapon: the hull for a tilt.
    virtual void SetHullDirection(FIXED_FLOAT_16 tilt);

    // One hull step towards less (up) or more (down) tilt, at most one a
    // tick; the step is always the kind's, whatever the rate.
    void TurnHullUp(FIXED_FLOAT_16 limit, FIXED_FLOAT_16 rate);
    void TurnHullDown(FIXED_FLOAT_16 limit, FIXED_FLOAT_16 rate);

    // Fields shared by both kinds of hull flyer.
    FIXED_FLOAT_16 hullTurnStep;
    FIXED_FLOAT_16 minHullTilt;
    FIXED_FLOAT_16 maxHullTilt;
    // |hull x| / hull y.
    FIXED_FLOAT_16 hullTilt;
    bool hullTurned;

protected:
    // Whether the analysis sends it to attack the target it has.
    virtual bool AttacksTarget() const;

    // The tilt from the hull as it stands.
    void DeriveTiltFromHull();
    bool TargetIsOut() const { return IsTargetOut(*this); }
    void StartRunning();
    // The hull part of a hull flyer's record, the band after it.
    void SerializeHullAndBand(SerializeHelper2& helper);
    // A kind row's flight, fight and AI numbers, and its weapon; false when
    // the weapon cannot be made.
    template <class TKindRow> bool TakeKindNumbers(const TKindRow& row);

    // The differences between the kinds.
    FIXED_FLOAT_16 contactMoraleCost;
    // Saucers are set on the surface line; others crash at y = 19.0.
    bool crashOntoSurface;
    EMountRule mountRule;
};

template <class TKindRow> bool CHullFlyer::TakeKindNumbers(const TKindRow& row)
{
    minAltitude = FIXED_FLOAT_16::FromRaw(row.minAltitude);
    maxAltitude = FIXED_FLOAT_16::FromRaw(row.maxAltitude);
    lineOfSightWidth = FIXED_FLOAT_16::FromRaw(row.sightWidth);
    lineOfSightHeight = FIXED_FLOAT_16::FromRaw(row.sightHeight);
    lineOfSightBackOffset = FIXED_FLOAT_16::FromRaw(row.sightBack);
    lineOfSightDepth = FIXED_FLOAT_16::FromRaw(row.sightDepth);
    collisionMass = FIXED_FLOAT_16::FromRaw(row.mass);
    collisionRestitution = FIXED_FLOAT_16::FromRaw(row.collisionFactor);
    maxHealth = FIXED_FLOAT_16::FromRaw(row.health);
    minEngineThrust = FIXED_FLOAT_16::FromRaw(row.thrustMin);
    SetRandomEngineThrustMax(FIXED_FLOAT_16::FromRaw(row.thrustBase),
                             FIXED_FLOAT_16::FromRaw(row.thrustSpread));
    engineThrustIncrease = FIXED_FLOAT_16::FromRaw(row.thrustIncrease);
    engineThrustDecrease = FIXED_FLOAT_16::FromRaw(row.thrustDecrease);
    hullTurnStep = FIXED_FLOAT_16::FromRaw(row.hullTurnStep);
    spinSeconds = FIXED_FLOAT_16::FromRaw(row.spinSeconds);
    spinDamageLow = FIXED_FLOAT_16::FromRaw(row.spinDamageLow);
    spinDamageHigh = FIXED_FLOAT_16::FromRaw(row.spinDamageHigh);
    spinStrengthLow = FIXED_FLOAT_16::FromRaw(row.spinStrengthLow);
    spinStrengthHigh = FIXED_FLOAT_16::FromRaw(row.spinStrengthHigh);
    defaultAIState = row.behaviour;
    morale = FIXED_FLOAT_16::FromRaw(row.morale);
    scorePerHit = row.scorePerHit;
    scoreOnKill = row.scoreOnKill;
    aiState = FLYER_STATE_CALM;
    currentActivity = &CActorWithAI::ActivityCalm;
    return !row.weapon || MountNewWeapon(*this, row.weapon, row.ammunition,
                                         TVector2D_16(FIXED_FLOAT_16::FromRaw(row.mountX),
                                                      FIXED_FLOAT_16::FromRaw(row.mountY)));
}
