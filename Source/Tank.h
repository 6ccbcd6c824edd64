// Tracked gun vehicles: the desert tank and the two polar tanks. They drive
// along the surface like the cars, think like the armoured cars, and fire
// their turret gun at a surfaced worm inside a forward cone of 45 degrees
// either side of the barrel.
#pragma once
#include "Car.h"

enum ETankKind
{
    TANK_KIND_TANK = 1,
    TANK_KIND_POLAR_MAIN = 2,
    TANK_KIND_POLAR_LITE = 3
};

class CTank : public CVehicle
{
public:
    explicit CTank(CGameBase* game);

    // 0 for a kind outside 1..3, a missing sprite set or a gun that cannot
    // be made.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    void NotifyObjectEvent(CBaseObject* sender, int event) override;
    // As a car's, but a landing at no horizontal speed drives on to +x.
    void Move() override;
    bool CanNoticeObject(const CDynamicObject* other) const override;
    void AnalizeSituation() override;
    void ActivityBasic() override;
    void ActivityCalm() override;
    void ActivityRunning() override;
    // Keeps pace with the worm and fires every ready gun that could be
    // aimed this tick.
    void ActivityAttacking() override;
    TVector2D_16 GetEngineThrustVector() const override;
    void ReadyWeapon(TWeaponMount* mount) override;
    void AimWeapon(TWeaponMount* mount, const TVector2D_16& target) override;
    void FireWeapon(TWeaponMount* mount) override;

    // Aims the gun when the target lies inside the turret's cone; false
    // (the gun keeps its old aim) otherwise.
    bool AimInsideCone(TWeaponMount* mount, const TVector2D_16& target);

    // Fields, in record order.
    FIXED_FLOAT_16 reservedValue;
    int reservedInteger;
    FIXED_FLOAT_16 trackPhase;
    int trackFrameCount;
    // World offsets of the body and track sprites; x mirrored with the
    // facing. Not saved.
    TVector2D_16 bodyOffset;
    TVector2D_16 trackOffset;
};
