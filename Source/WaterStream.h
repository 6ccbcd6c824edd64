// The jet of a broken hydrant: a triangle of water whose length grows over
// its rise time and whose push on the objects in it falls off with the
// square of the distance from the nozzle. It draws only its particles.
#pragma once
#include "DynamicObject.h"

class CFireHydrant;

class CWaterStream : public CDynamicObject
{
public:
    explicit CWaterStream(CGameBase* game);
    ~CWaterStream() override;

    int Init() override;
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;

    // The jet is p long and p / 10 wide at its end.
    void SetPower(FIXED_FLOAT_16 p);
    // The push on an object at point: along the jet, strongest at the
    // nozzle, nothing at 1.2 times the jet's current length.
    TVector2D_16 GetStreamPushAt(const TVector2D_16& point) const;
    void StreamAnimationRun();

    // Fields, in record order.
    FIXED_FLOAT_16 power;
    // Seconds until the jet reaches its full length.
    FIXED_FLOAT_16 riseTime;
    int age;
    int effectIndex;

    // The hydrant spraying it, not saved (the hydrant finds its jet again
    // after loading). Either side going first clears the other's link.
    CFireHydrant* hydrant = nullptr;
};
