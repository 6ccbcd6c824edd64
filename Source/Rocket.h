// Rockets and grenades: a rocket brakes its climb for a short delay, then
// locks on the ground point below its target and homes on it with a
// thrust that more than cancels gravity; a grenade locks at once and flies
// the plain ballistic way under full gravity.
#pragma once
#include "Projectile.h"

class CRocket : public CProjectile
{
public:
    explicit CRocket(CGameBase* game);
    ~CRocket() override;

    int Init() override;
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    // The sprite holds its first frame.
    void AnimationRun() override;
    void Move() override;

    TVector2D_16 GetEngineThrustVector() const;

    // Fields, in record order.
    // Seconds.
    FIXED_FLOAT_16 delayTime;
    FIXED_FLOAT_16 thrust;
    bool locked;
    int delayTicks;

private:
    void Lock();
};
