// Drill bombs: they fall, drill nose down into the earth to a random depth
// and explode there; one that drills outside the level's width is
// dropped without a blast.
#pragma once
#include "Projectile.h"

class CDrillBomb : public CProjectile
{
public:
    explicit CDrillBomb(CGameBase* game);
    ~CDrillBomb() override;

    int Init() override;
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    // The drill turns while drilling.
    void AnimationRun() override;
    void Destroy(bool byWorm) override;
    void Move() override;

    // Fields, in record order.
    FIXED_FLOAT_16 drillThrust;
    bool drilling;
    FIXED_FLOAT_16 drillingDrag;
    FIXED_FLOAT_16 earthDepth;
    // -1.0 while none is drawn.
    FIXED_FLOAT_16 targetDepth;
    FIXED_FLOAT_16 animationPhase;
    int frameCount;
    FIXED_FLOAT_16 halfHeight;

private:
    // Below the surface line: starts drilling, then explodes at the depth.
    void Drill(FIXED_FLOAT_16 bottom, FIXED_FLOAT_16 surfaceY);
};
