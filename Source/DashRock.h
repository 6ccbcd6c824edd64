// A rock in the way of the dash run: it hurts the worm on its first
// contact only. The dash window makes it from the preloaded "DashRocks"
// set, one frame and outline per kind.
#pragma once
#include "DynamicObject.h"

class CDashRock : public CDynamicObject
{
public:
    explicit CDashRock(CGameBase* game);
    ~CDashRock() override;

    // 0 without the "DashRocks" set; kinds outside 0 to 4 take kind 0.
    int SelectVariant(int kind) override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;

    // What one contact costs the worm.
    FIXED_FLOAT_16 GetDamage() const;

    // Still deals its damage; cleared by the hit.
    bool armed;
};
