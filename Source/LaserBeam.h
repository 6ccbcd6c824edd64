// The beam of a laser: a quad from the muzzle to the ground (or far along
// the aim when it points up) that its weapon rebuilds every tick it fires
// and lets go the first tick it does not. Nothing else moves or destroys it.
#pragma once
#include "Projectile.h"

class CWeapon;

class CLaserBeam : public CProjectile
{
public:
    explicit CLaserBeam(CGameBase* game);
    // Its weapon forgets it.
    ~CLaserBeam() override;

    int Init() override;
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    // Fired: the quad is rebuilt from the position and the target point.
    // Released: the beam destroys itself.
    void NotifyObjectEvent(CBaseObject* sender, int event) override;
    void Destroy(bool byWorm) override;
    void Move() override;

    // The weapon that holds it, which it tells when it is deleted.
    void SetWeapon(CWeapon* weapon);
    CWeapon* GetWeapon() const { return m_pWeapon; }

    // Fields, in record order.
    FIXED_FLOAT_16 beamWidth;

private:
    void BuildQuad();

    CWeapon* m_pWeapon;
};
