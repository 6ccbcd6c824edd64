// Small animals inside the earth: lizards that wander and moles that hunt
// them. The worm eats them; in countdown play every other death of one is
// reported to the window.
#pragma once
#include "Animal.h"

class CUndergroundAnimal : public CAnimal
{
public:
    explicit CUndergroundAnimal(CGameBase* game);

    int Init() override;
    // Kinds 1 to 3; 0 for any other, a missing set or a first frame
    // without width.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void PreDraw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    // Eaten by the worm: counted by the window.
    void Destroy(bool byWorm) override;
    void Move() override;
    // Only points on no screen side; the heading is random.
    int SpawnAt(SpawnPoint* point) override;
    int SetupLineOfSight() override;
    // The facing never changes.
    void ChangeOrientation(int facing) override;
    // Every death passes here (explosions too), so the countdown hears of
    // each one that was not the worm's.
    void TakeDamage(FIXED_FLOAT_16 damage, bool byWorm, int delay) override;
    void ProcessLineOfSight() override;
    bool CanNoticeObject(const CDynamicObject* object) const override;
    void AnalizeSituation() override;
    void ActivityBasic() override;
    void ActivityCalm() override;
    void ActivityWorried() override;
    void ActivityRunning() override;
    void ActivityEscaping() override;
    void ActivityAttacking() override;
    TVector2D_16 GetMusclePullVector() const override;

    void JumpOnTarget(const TVector2D_16& point);

    // Fields, in record order.
    FIXED_FLOAT_16 earthDrag;
    TVector2D_16 jumpTarget;
    bool moving;
    int frameCount;
    FIXED_FLOAT_16 framePosition16;
    FIXED_FLOAT_16 animationSpeed;

private:
    void SetRandomHeading();
    void StartMoving();
    void Stop();
};

enum
{
    UNDERGROUND_LIZARD = 1
};
