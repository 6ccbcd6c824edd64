// Loose bodies of a level and the basket of the basketball game. Stones,
// crates and basketballs fall, bounce off the surface line as rigid bodies
// that roll and spin, are knocked about in collisions and score for every
// hit; crates dropped from the sky come down on a parachute. The basket is
// a fixed pole with an open cup that also scores when struck.
#pragma once
#include "Actor.h"

enum EItemKind
{
    ITEM_KIND_STONE = 1,
    ITEM_KIND_CRATE = 2,
    ITEM_KIND_BASKETBALL = 3
};

class CItem : public CActor
{
public:
    explicit CItem(CGameBase* game);

    // 0 for a kind outside 1..3, or without the stone's or the ball's set.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void PreDraw(IDibBitmap* target) override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    void Move() override;
    // Brakes the spin: hard on the ground, lightly in the air.
    void Rotate() override;
    bool CanCollideWith(CDynamicObject* other) override;
    // The first hit ends a fall from the sky; every hit scores.
    void TakeHit(const TVector2D_16& direction, FIXED_FLOAT_16 strength) override;

    // The virtual slots of this class, in their fixed order.
    virtual void PlayDeathAnimation();
    virtual void DeathAnimationRun();

    // Fields, in record order.
    FIXED_FLOAT_16 spinDrag;
    FIXED_FLOAT_16 restitution;
    FIXED_FLOAT_16 friction;
    bool fallingFromTheSky;

private:
    // Bounces off a wall whose inward normal runs along x (axis 0) or y
    // (axis 1), the contact point at `contact` from the centre.
    void Bounce(int axis, const TVector2D_16& contact, bool mayComeToRest);
    void KeepInsideTheCourt();
    void RemoveWhenRolledOffTheLevel();

    // Not saved: SelectVariant chooses it again.
    int m_nFrame;
};

class CBallBasket : public CActor
{
public:
    explicit CBallBasket(CGameBase* game);

    int SelectVariant(int kind) override;
    void RunProcess() override;
    void PreDraw(IDibBitmap* target) override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    // A basket never moves or turns.
    void Move() override;
    void Rotate() override;
    bool CanCollideWith(CDynamicObject* other) override;
    void TakeHit(const TVector2D_16& direction, FIXED_FLOAT_16 strength) override;

    // The virtual slots of this class, in their fixed order.
    virtual void PlayDeathAnimation();
    virtual void DeathAnimationRun();

    // Fields, in record order.
    FIXED_FLOAT_16 spinDrag;
    FIXED_FLOAT_16 restitution;
    FIXED_FLOAT_16 friction;
};
