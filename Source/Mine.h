// Mines: thrown or dropped, they open a parachute on the way down, and on
// the ground they blink and send out three signal circles in turn. A
// mine's explosion is never credited to the worm.
#pragma once
#include "Projectile.h"

class CMine : public CProjectile
{
public:
    explicit CMine(CGameBase* game);
    // Forgets the borrowed signal bitmap.
    ~CMine() override;

    int Init() override;
    // 0 also when "mine_signal" has no first frame.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    // Launched: it hangs upright whatever the throw.
    void NotifyObjectEvent(CBaseObject* sender, int event) override;
    // Blinks: frame 0 for the frame-0 time, frame 1 for the frame-1 time.
    void AnimationRun() override;
    void Destroy(bool byWorm) override;
    // Free fall, parachute and landing.
    void Move() override;

    void DrawSignalCircles(IDibBitmap* target);

    enum
    {
        SIGNAL_CIRCLES = 3
    };

    // Fields, in record order.
    // Seconds.
    FIXED_FLOAT_16 frame0Time;
    FIXED_FLOAT_16 frame1Time;
    FIXED_FLOAT_16 circleScale[SIGNAL_CIRCLES];
    // 0 to 160.
    int circleOpacity[SIGNAL_CIRCLES];
    FIXED_FLOAT_16 signalPhase;
    // Frame 0 of "mine_signal"; the sprite-set manager owns it.
    IDibBitmap* signalBitmap;

private:
    void RunSignalCycle();
};
