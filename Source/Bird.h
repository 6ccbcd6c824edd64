// Small birds that flutter in an altitude band above the surface, scatter
// away from aircraft that come near, flee the worm and die when they touch
// the ground.
#pragma once
#include "Creature.h"

class CBird : public CCreature
{
public:
    explicit CBird(CGameBase* game);

    // Every kind number makes a bird (2 crow, 3 polar bird, else a
    // sparrow); 0 only when its sprite set is missing.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void PreDraw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    void Move() override;
    void ChangeOrientation(int facing) override;
    bool CanNoticeObject(const CDynamicObject* object) const override;
    void AnalizeSituation() override;
    void ActivityBasic() override;
    void ActivityCalm() override;
    void ActivityRunning() override;
    TVector2D_16 GetMusclePullVector() const override;

    // Fields, in record order.
    FIXED_FLOAT_16 reservedValue;
    // Above the surface line.
    FIXED_FLOAT_16 lowestAltitude;
    FIXED_FLOAT_16 highestAltitude;
    // Seconds.
    FIXED_FLOAT_16 scatterPause;
    bool scatterReady;
    int reservedInteger;
    int scatterCountdown;
    FIXED_FLOAT framePosition;
    FIXED_FLOAT animationSpeed;
    int frameCount;

private:
    void Scatter(const CDynamicObject* aircraft);
};
