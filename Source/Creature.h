// AI actors that move by muscle pull and can carry weapons: animals, birds
// and people. A destroyed creature sprays blood away from what hit it last.
#pragma once
#include "ActorWithAI.h"

// A weapon carried at an offset from the creature's position (mirrored
// with its facing). Owns the weapon.
struct TWeaponMount
{
    TWeaponMount(CDynamicObject* mounted, const TVector2D_16& at) : weapon(mounted), offset(at) {}
    ~TWeaponMount() { delete weapon; }
    TWeaponMount(const TWeaponMount&) = delete;
    TWeaponMount& operator=(const TWeaponMount&) = delete;

    // A weapon kind (type 3).
    CDynamicObject* weapon;
    TVector2D_16 offset;
};

// The mount list creatures and vehicles share: a weapon added at an offset
// (deleted when it cannot be stored), and every mounted weapon drawn.
void AddWeaponMount(CQuandelObjPtrArray<TWeaponMount*>& mounts, CDynamicObject* weapon, TVector2D_16 offset);
void DrawWeaponMounts(const CQuandelObjPtrArray<TWeaponMount*>& mounts, IDibBitmap* target);

// A maximum drawn from the shared random table: base less half the spread,
// plus a whole number of units below the spread.
FIXED_FLOAT_16 RandomMaximumInWholeUnits(FIXED_FLOAT_16 base, FIXED_FLOAT_16 spread);

class CCreature : public CActorWithAI
{
public:
    explicit CCreature(CGameBase* game);
    // Deletes every mount with its weapon.
    ~CCreature() override;

    void RunProcess() override;
    // Sprays blood: nothing at all without a blood effect.
    void PlayDestructionAnimation() override;
    void DestructionAnimationRun() override;
    // Mounts follow the facing.
    void ChangeOrientation(int facing) override;
    // Creatures meet the worm, items and, when they fly themselves, flying
    // vehicles.
    bool CanCollideWith(CDynamicObject* other) override;
    // Creatures show no take-damage animation.
    void PlayTakeDamageAnimation() override;
    // The box keeps its height; only x follows.
    void ProcessLineOfSight() override;
    int Serialize(IFile* file, bool isWriting) override;
    void RestoreMissingPointers() override;

    // The virtual slots of this class, in their fixed order.
    virtual TVector2D_16 GetMusclePullVector() const = 0;
    virtual void ReadyWeapon(TWeaponMount* mount);
    virtual void AimWeapon(TWeaponMount* mount, const TVector2D_16& target);
    virtual void FireWeapon(TWeaponMount* mount);

    void SetMusclePullDirection(const TVector2D_16& direction);
    // minimum + fraction x (maximum - minimum).
    void SetMusclePull(FIXED_FLOAT_16 fraction);
    // base - range / 2 plus a whole number below range from the game table.
    void SetRandomMusclePullMax(FIXED_FLOAT_16 base, FIXED_FLOAT_16 range);
    // Takes ownership of the weapon.
    void AddWeapon(CDynamicObject* weapon, TVector2D_16 offset);
    void DrawWeapons(IDibBitmap* target);

    // Fields, in record order.
    FIXED_FLOAT_16 musclePullMinimum;
    FIXED_FLOAT_16 musclePullMaximum;
    TVector2D_16 musclePullDirection;
    FIXED_FLOAT_16 currentMusclePull;
    // Degrees.
    FIXED_FLOAT_16 bloodDirection;
    FIXED_FLOAT_16 bloodMinimumSpeed;
    FIXED_FLOAT_16 bloodMaximumSpeed;
    FIXED_FLOAT_16 bloodAmount;
    CQuandelObjPtrArray<TWeaponMount*> weaponMounts;
};
