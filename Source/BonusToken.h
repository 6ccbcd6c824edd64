// The pickups the worm collects: nitro, fire ball, health and the mega
// explosion. A token waits unseen, floats up while fading in, rocks and
// glows, blinks faster and faster near the end of its life, and flies off
// spinning once taken. It draws the bonus sprites the gameplay window holds.
#pragma once
#include "DynamicObject.h"

class CBonusToken : public CDynamicObject
{
public:
    explicit CBonusToken(CGameBase* game);
    ~CBonusToken() override;

    int Init() override;
    // 0 for a kind outside 1 to 4.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    // Moves the rise path with the token.
    void OffsetPosition(TVector2D_16 offset) override;

    // By whoever places the token, once its position is set.
    void PlayAppearAnimation();
    // By the collision pass, when the worm touches the token.
    void PlayTakenAnimation();
    // The worm's bonus index for the kind: 0 nitro, 1 fire ball, 2 health,
    // 3 mega explosion.
    int GetWormBonus() const { return variant - 1; }
    // The collision pass leaves waiting and taken tokens alone.
    bool CanBeTaken() const { return !waiting && !taken && !removed; }

    // Fields, in declaration order.
    int count;
    int lifeTicks;
    bool waiting;
    int waitTicks;
    // Seconds.
    FIXED_FLOAT_16 appearTime;
    FIXED_FLOAT_16 riseProgress;
    FIXED_FLOAT_16 riseStep;
    TVector2D_16 riseStart;
    TVector2D_16 riseTarget;
    FIXED_FLOAT_16 opacityStart;
    FIXED_FLOAT_16 opacityEnd;
    bool blinking;
    bool taken;
    int takenTicks;
    // Seconds before the end at which blinking starts.
    FIXED_FLOAT_16 blinkPeriod;
    int reserved;
    // Degrees a tick.
    FIXED_FLOAT_16 rockStep;
    // 0 to 65280.
    FIXED_FLOAT glow;
    FIXED_FLOAT glowStep;
    FIXED_FLOAT_16 blinkStep;
    // Frame of the bonus sprite set, not saved.
    FIXED_FLOAT framePosition;
};
