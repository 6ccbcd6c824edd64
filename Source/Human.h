// People on foot along the surface line: civilians who scream and flee
// when the worm shows up, police and soldiers who shoot at it while it is
// out of the earth, the sapper who lays mines and the rocket men. The kinds
// are rows of one table; the jetpack rider (variant 12) is its own class.
#pragma once
#include "Creature.h"

class CHuman : public CCreature
{
public:
    explicit CHuman(CGameBase* game);

    // Kinds 1 to 11; 0 for any other, a missing set or a weapon that
    // cannot be made.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void PreDraw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    // Nearby destructions cost morale by the sender's kind.
    void NotifyObjectEvent(CBaseObject* sender, int event) override;
    void Move() override;
    void ChangeOrientation(int facing) override;
    bool CanNoticeObject(const CDynamicObject* object) const override;
    void AnalizeSituation() override;
    void ActivityBasic() override;
    void ActivityCalm() override;
    void ActivityRunning() override;
    void ActivityAttacking() override;
    TVector2D_16 GetMusclePullVector() const override;
    void ReadyWeapon(TWeaponMount* mount) override;
    void AimWeapon(TWeaponMount* mount, const TVector2D_16& target) override;
    void FireWeapon(TWeaponMount* mount) override;

    // The next scream of the level's women or men.
    void Scream();

    // Fields, in record order.
    FIXED_FLOAT_16 reservedValue;
    int reservedInteger;
    int walkSpriteSet;
    int runSpriteSet;
    FIXED_FLOAT framePosition;
    FIXED_FLOAT walkAnimationSpeed;
    FIXED_FLOAT runAnimationSpeed;
    int walkFrameCount;
    int runFrameCount;
    bool runningLook;

protected:
    // What every human kind shares, the rider included.
    void SelectCommonHumanNumbers();
    // Makes, loads and mounts a weapon kind; 0 when it cannot be made.
    int MountWeapon(int weaponKind, int ammunition, const TVector2D_16& offset);
    void StartRunning();
    void Calm();
    void Attack();
    // Fires every mount that is ready at the target's position.
    void FireReadyWeapons();
};

// The human kinds' variant numbers the code itself tests.
enum
{
    HUMAN_CIVILIAN = 1,
    HUMAN_WOMAN = 3,
    HUMAN_POLAR = 5,
    HUMAN_POLICE = 6,
    HUMAN_SOLDIER = 7,
    HUMAN_SAPPER = 8,
    HUMAN_ROCKET = 9,
    HUMAN_SOLDIER_ARCTIC = 10,
    HUMAN_ROCKET_ARCTIC = 11,
    HUMAN_JETPACK_RIDER = 12
};

// One row of the human kind table.
struct THumanKind
{
    const char* walkSet;
    const char* runSet;
    int morale;
    int behaviourCode;
    int killScore;
    // 24.8 frames a tick.
    int32_t walkSpeedRaw;
    int32_t runSpeedRaw;
    // 0: unarmed.
    int weaponKind;
    int ammunition;
    double mountX, mountY;
    // Drawn this many pixels lower.
    int drawDown;
};
// The row of variants 1 to 11; null for any other.
const THumanKind* FindHumanKind(int variant);
