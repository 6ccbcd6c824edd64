// Vehicles that drive along the surface: cars, jeeps, the medic jeep, the
// motorbike, the trucks and the polar vehicles. They cruise at middle
// thrust and turn back at the edges of the active area, run for good once
// their morale is gone, and the armed trucks shoot at a surfaced worm.
// Every kind is a row of one table.
#pragma once
#include "Vehicle.h"
#include "Walker.h"

enum ECarKind
{
    CAR_KIND_CAR = 1,
    CAR_KIND_JEEP = 2,
    CAR_KIND_JEEP_MEDIC = 3,
    CAR_KIND_POLICE = 4,
    CAR_KIND_BIKE = 5,
    CAR_KIND_TRUCK_WAR = 6,
    CAR_KIND_TRUCK_CITY = 7,
    CAR_KIND_TRUCK_MACHINEGUN = 8,
    CAR_KIND_TRUCK_BAZOOKA = 9,
    CAR_KIND_TRUCK_CRATE = 10,
    CAR_KIND_TRUCK_ROCK = 11,
    CAR_KIND_ANTARCTIC_TRANSPORT = 12,
    CAR_KIND_POLAR_ROCKET_LAUNCHER = 13,
    CAR_KIND_POLAR_BTR = 14
};

// AI state ids of the ground vehicles.
enum
{
    CAR_STATE_CALM = 0,
    CAR_STATE_CALM_AFTER_ATTACK = 1,
    CAR_STATE_RUNNING = 2,
    CAR_STATE_ESCAPING = 3,
    CAR_STATE_ATTACKING = 4
};

// What every vehicle on the surface line shares, cars and tanks alike.
//
// Drives with its thrust, brakes with friction on the ground and drag in
// the air, and lands back on the line driving along it. A landing at no
// horizontal speed stops it, or drives it to +x when standstillDrivesRight.
void MoveAlongSurface(CVehicle& vehicle, FIXED_FLOAT_16 friction, bool standstillDrivesRight);
// The first noticed worm becomes the target, or none.
void PickWormTarget(CVehicle& vehicle);
// The target's bounding rectangle reaches above the surface line.
bool IsTargetOut(const CVehicle& vehicle);
// The armoured kinds' analysis: a broken morale may still attack, and they
// attack whenever the worm is out.
void AnalizeArmouredVehicle(CVehicle& vehicle);
// Turns back once driven its width past the active area, unless it has a
// target or runs.
void TurnPastTheActiveArea(CVehicle& vehicle);
// Thrust towards the middle, weapons readied.
void CruiseAtMiddleThrust(CVehicle& vehicle);
// Full thrust away from the target; removed once wholly outside the layout.
void RunOutOfTheLevel(CVehicle& vehicle);
// Keeps pace with a worm that outruns it the same way, else slows down.
void KeepPaceWithTarget(CVehicle& vehicle);
// Every ready weapon is aimed at the target and fired.
void AimAndFireReadyWeapons(CVehicle& vehicle);
// The inertia of a car's or tank's box about its centre, worked in steps
// of 1/256 as the kinds' numbers were tuned with.
FIXED_FLOAT GroundVehicleInertia(const CVehicle& vehicle);
// A noticed neighbour destroyed costs morale by its kind.
void LoseMoraleForNoticed(CVehicle& vehicle, const CBaseObject* sender, const TMoraleLoss* rows, int count);
extern const TMoraleLoss GROUND_VEHICLE_MORALE_LOSSES[];
extern const int GROUND_VEHICLE_MORALE_LOSS_COUNT;

class CCar : public CVehicle
{
public:
    explicit CCar(CGameBase* game);

    // 0 for a kind outside 1..14, a missing sprite set or a weapon that
    // cannot be made.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    int Serialize(IFile* file, bool isWriting) override;
    void Move() override;
    // A noticed neighbour destroyed costs morale by its kind.
    void NotifyObjectEvent(CBaseObject* sender, int event) override;
    bool CanNoticeObject(const CDynamicObject* other) const override;
    // The body colour, or the motorbike's phase.
    void PreDraw(IDibBitmap* target) override;
    void Draw(IDibBitmap* target) override;
    void AnalizeSituation() override;
    void ActivityBasic() override;
    void ActivityCalm() override;
    void ActivityRunning() override;
    void ActivityAttacking() override;
    TVector2D_16 GetEngineThrustVector() const override;
    void ReadyWeapon(TWeaponMount* mount) override;
    void AimWeapon(TWeaponMount* mount, const TVector2D_16& target) override;
    void FireWeapon(TWeaponMount* mount) override;

    // Fields, in record order.
    FIXED_FLOAT_16 reservedValue;
    int reservedInteger;
    int bodyFrame;
    // Degrees.
    FIXED_FLOAT_16 frontWheelAngle;
    FIXED_FLOAT_16 rearWheelAngle;
    // 0..511, +32 a tick.
    int lightPhase;
    // 0 up to under 2.0.
    FIXED_FLOAT_16 bikePhase;
    FIXED_FLOAT_16 bikeFastSpeed;
    // Bottom middle of the load; x mirrored with the facing. Not saved.
    TVector2D_16 loadOffset;
    FIXED_FLOAT_16 loadScale;
    FIXED_FLOAT_16 wheelScale;

    // A crate or rock truck's load enters the level where it lay; 1 when it
    // did.
    int SpawnCarriedItem();
    void AnalizeSituation_Tank();

protected:
    // The car's own drawing of its body, wheels and lights.
    void DrawWheels(IDibBitmap* target);
    void DrawLights(IDibBitmap* target);
    void DrawLoad(IDibBitmap* target);
};

// The tracked polar transport: its track runs instead of wheels and lights.
class CAntarcticTransport : public CCar
{
public:
    explicit CAntarcticTransport(CGameBase* game);

    int SelectVariant(int kind) override;
    void RunProcess() override;
    // The track blinks with the damage flash.
    void Draw(IDibBitmap* target) override;

    // Fields, in record order.
    FIXED_FLOAT_16 trackPhase;
    int trackFrameCount;
};
