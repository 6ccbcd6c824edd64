// The guns that armed creatures and vehicles carry: a clip, ammunition, a
// fire rate and a reload time, an accuracy that spreads the shots, and the
// projectile kind they launch. A laser holds one beam instead of shooting.
// Weapons never enter the level's lists: their owner keeps them in weapon
// mounts, runs, draws and saves them, and deletes them with the mount.
#pragma once
#include "Creature.h"

class CLaserBeam;
class IFile;

// What the owner tells its weapon before each shot.
struct TTargetingInfo
{
    TVector2D_16 targetPoint;
    // Where projectiles start: the owner's position plus the turned mount
    // offset.
    TVector2D_16 muzzlePosition;
    // Unit; the spread is taken across it.
    TVector2D_16 aimDirection;
    // The owner's velocity at the muzzle, added to every launch.
    TVector2D_16 shooterVelocity;
};

// The weapon kinds (variants of type 3).
enum EWeaponKind
{
    WEAPON_KIND_RIFLE = 1,
    WEAPON_KIND_SUBMACHINE_GUN = 2,
    WEAPON_KIND_CANNON = 3,
    WEAPON_KIND_MACHINE_GUN = 4,
    WEAPON_KIND_ROCKETS = 5,
    WEAPON_KIND_GRENADES = 6,
    WEAPON_KIND_MINES = 7,
    WEAPON_KIND_DRILL_BOMBS = 8,
    WEAPON_KIND_LASER = 9,
    WEAPON_KIND_UFO_GUN = 11,
    WEAPON_KIND_LITE_CANNON = 12,
    WEAPON_KIND_ROCKETS_2 = 13,
    WEAPON_KIND_UFO_GUN_2 = 14,
    WEAPON_KIND_OCTOPUS_GUN = 15,
    WEAPON_KIND_UFO_BOSS_GUN = 16,
    WEAPON_KIND_UFO_BOSS_GUN_BLUE = 17
};

// Results of Fire.
enum
{
    WEAPON_FIRED = 0,
    WEAPON_COOLING_DOWN = 1,
    WEAPON_CLIP_EMPTY = 2,
    WEAPON_PROJECTILE_FAILED = -1
};

class CWeapon : public CDynamicObject
{
public:
    explicit CWeapon(CGameBase* game);
    // Lets a held beam go: a beam never outlives its weapon.
    ~CWeapon() override;

    int Init() override;
    // 0 for a kind that is none (nothing is set), or when the muzzle flash
    // set is missing (the numbers are set).
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void PreDraw(IDibBitmap* target) override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    void RestoreMissingPointers() override;

    // The virtual slots of this class, in their fixed order.
    virtual void Aim(const TTargetingInfo& info);
    // WEAPON_FIRED, WEAPON_COOLING_DOWN (nothing happens; also without a
    // level), WEAPON_CLIP_EMPTY, or WEAPON_PROJECTILE_FAILED (the game is
    // stopped).
    virtual int Fire();
    // 0 when no ammunition is left; 1 when a reload runs.
    virtual int Reload();

    void SetAmmoQuantity(int n);
    bool IsReadyToFire() const;
    // The point this shot flies at: the target point turned by the spread.
    TVector2D_16 GetShotTarget() const;
    // The beam destroys itself and is forgotten; also when the owner dies.
    void ReleaseBeam();

    // Fields, in record order.
    FIXED_FLOAT_16 accuracy;
    FIXED_FLOAT_16 damageFactor;
    // Shots a second.
    FIXED_FLOAT_16 fireRate;
    // Seconds.
    FIXED_FLOAT_16 reloadTime;
    int projectileKind;
    int clipSize;
    FIXED_FLOAT_16 muzzleSpeed;
    bool continuousBeam;
    // Not owned: the level world owns it. Each side clears the other's
    // link when it goes.
    CLaserBeam* beam;
    bool beamHeldThisTick;
    TTargetingInfo targeting;
    TVector2D_16 lobOffset;
    int ammunition;
    int roundsInClip;
    int cooldown;
    int reloadTicks;
    bool reservedFlag;
    bool flashPending;

private:
    // The sound of one shot; 0 for none.
    int m_nShotSound;
    // The beam's id between reading a record and the fix-up.
    uint32_t m_nSavedBeamId;
};

// The weapon of a mount; null when the mount holds none or something else.
CWeapon* MountedWeapon(const TWeaponMount* mount);

// The mount protocol that creatures and vehicles share. Each kind's own
// ReadyWeapon, AimWeapon and FireWeapon call these and start running when
// one reports the weapon spent.
//
// Reloads a clip that is not full; false when the weapon is spent (no
// reload and no ammunition).
bool ReadyMountedWeapon(TWeaponMount* mount);
// Fires, then reloads an emptied clip; false when the weapon is spent.
// Nothing (true) once the owner is destroyed.
bool FireMountedWeapon(const CDynamicObject* owner, TWeaponMount* mount);
// Aims at target, aboveTarget higher, leading against the owner's own
// motion: muzzle = position + the offset turned by the owner's rotation.
void AimMountedWeapon(const CDynamicObject* owner, TWeaponMount* mount, const TVector2D_16& target,
                      FIXED_FLOAT_16 aboveTarget);
// Every mounted weapon lets its beam go.
void ReleaseMountedBeams(CQuandelObjPtrArray<TWeaponMount*>& mounts);
// The mounts' part of an owner's record: count, then per mount the offset,
// the weapon's type pair and its record. Reading replaces the mounts by
// weapons made through the object creator. 1 on success.
int SerializeWeaponMounts(IFile* file, bool isWriting, CQuandelObjPtrArray<TWeaponMount*>& mounts,
                          CGameBase* game);
// Mounted weapons are not level objects: only their carrier can resolve
// their references once a save has been read.
void RestoreMountedWeaponPointers(CQuandelObjPtrArray<TWeaponMount*>& mounts);
