// Vehicles that drive along the surface: cars, jeeps, the medic jeep, the
// motorbike, the trucks and the polar vehicles. They cruise at middle
// thrust and turn back at the edges of the active area, run for good once
// their morale is gone, and the armed trucks shoot at a surfaced worm.
// Every kind is a row of one table.
#pragma once
#include "Vehicle.h"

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

protected:
    void StartRunning();
    // The worm's bounding rectangle reaches above the surface line.
    bool TargetIsOut() const;
    // Both gaps between the bounding rectangles are 10.0 or less.
    bool IsCloseToTarget() const;
    void AimAndFireReadyWeapons();
    // The armoured kinds' analysis: a broken morale may still attack, and
    // they attack whenever the worm is out.
    void AnalizeSituation_Tank();
    // The first noticed worm, or none.
    void PickTarget();
};

// The tracked polar transport: its track runs instead of wheels and lights.
class CAntarcticTransport : public CCar
{
public:
    explicit CAntarcticTransport(CGameBase* game);

    int SelectVariant(int kind) override;
    void RunProcess() override;

    // Fields, in record order.
    FIXED_FLOAT_16 trackPhase;
    int trackFrameCount;
};
