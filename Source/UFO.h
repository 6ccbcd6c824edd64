// Flying saucers: high, narrow bands, heavy thrust, hard to frighten, and
// a gun fired whenever the worm is out. The classic saucer blinks its
// lights and hangs a pulsing ray below itself; the polar saucers and the
// octopus animate their hulls instead.
#pragma once
#include "Flyer.h"

enum EUFOKind
{
    UFO_KIND_CLASSIC = 1,
    UFO_KIND_POLAR_1 = 2,
    UFO_KIND_POLAR_2 = 3,
    UFO_KIND_OCTOPUS = 4
};

class CUFO : public CHullFlyer
{
public:
    explicit CUFO(CGameBase* game);

    // 0 for a kind outside 1..4, a missing sprite set or a weapon that
    // cannot be made.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    // The classic saucer's lights and ray over the body.
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    // The classic saucer's hull does not animate.
    void AnimationRun() override;
    // The hull animation starts over.
    void ChangeOrientation(int facing) override;
    // Climbing out, it turns away from the worm.
    void ActivityRunning() override;

    // Fields after the shared ones, in record order (the turn frame comes
    // after the band).
    int turnFrame;
    // Whole part = the light frame shown.
    FIXED_FLOAT_16 lightFrame;
    int lightFrameCount;
    // 64..255.
    int rayIntensity;
    // +5 or -5 a tick.
    int rayStep;
};
