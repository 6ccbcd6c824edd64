// A street hydrant: struck by the worm, its fire ball, a moving item or a
// chain explosion it sprays a water jet for five seconds and scores; once
// the jet ends it can be broken again.
#pragma once
#include "DynamicObject.h"

class CWaterStream;

class CFireHydrant : public CDynamicObject
{
public:
    explicit CFireHydrant(CGameBase* game);
    ~CFireHydrant() override;

    int Init() override;
    // 0 without the "fire_hydrant" sprites.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    void RestoreMissingPointers() override;

    // Starts the jet; callers skip a hydrant that is broken.
    void Brake();

    // Fields, in record order.
    FIXED_FLOAT_16 power;
    TVector2D_16 nozzleOffset;
    // Seconds the jet runs.
    FIXED_FLOAT_16 streamTime;
    bool broken;
    int streamTicks;
    int score;
    // The level owns it.
    CWaterStream* waterStream;

private:
    uint32_t m_nSavedStreamId;
};
