// A soldier with a jetpack: hops over the surface in thrust bursts with an
// exhaust trail and lobs grenades at the worm while it is out. Its facing
// only steers the thrust; what it looks at (and so its drawn flip and the
// side its weapon sits on) is a look orientation of its own.
#pragma once
#include "Human.h"

class CJetpackRider : public CHuman
{
public:
    explicit CJetpackRider(CGameBase* game);

    // Kind 12 only.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void Draw(IDibBitmap* target) override;
    void Move() override;
    // Sets the facing and lets the look follow; the shapes and the mounts
    // are mirrored once, by the look.
    void ChangeOrientation(int facing) override;
    void ActivityRunning() override;
    void ActivityAttacking() override;
    // Muscle pull never moves a rider.
    TVector2D_16 GetMusclePullVector() const override;

    // 0 looking right, 1 left; anything else ends the game.
    void ChangeLookOrientation(int look);
    // The other way, when the turn cooldown allows.
    void TurnLook();
    void EmitTraceParticles();

    // Fields (none of them is saved).
    FIXED_FLOAT_16 thrustStrength;
    FIXED_FLOAT_16 currentThrust;
    int burstTicksLeft;
    int pauseTicksLeft;
    int burstLength;
    int pauseLength;
    int lookOrientation;
    TVector2D_16 exhaustOffset;

private:
    bool LooksAt(const CDynamicObject* object) const;
};
