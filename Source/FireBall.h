// The worm's special shot: a stream of fire particles flying with the speed
// the worm gave it, whose strength comes from the fire-ball upgrade. A hit
// shows a short explosion; leaving the level removes it quietly.
#pragma once
#include "DynamicObject.h"

class CSpriteSet;

class CFireBall : public CDynamicObject
{
public:
    explicit CFireBall(CGameBase* game);
    // Forgets the borrowed set.
    ~CFireBall() override;

    // 0 without the "fireball" set; the kind is ignored.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    void PlayDestructionAnimation() override;
    void DestructionAnimationRun() override;

    // By the collision code on a hit of earth or an object: no observer
    // hears of it and no chain explosion starts.
    void DestroyWithExplosion();
    void DrawDestroyedFireBallExplosion(IDibBitmap* target);

    // The sprite-set manager owns it.
    CSpriteSet* spriteSet;
    // Damage of a hit, whole units.
    int strength;
};
