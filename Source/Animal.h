// Animals on the surface: grazers (camels, elephants, yetis, penguins)
// that stroll and flee, and hunters (tigers, pumas, polar bears) that
// stalk humans and grazers and leap on them. The kinds are rows of one
// table. Underground animals build on it.
#pragma once
#include "Creature.h"

class CAnimal : public CCreature
{
public:
    explicit CAnimal(CGameBase* game);

    // Kinds 1 to 7; 0 for any other or a missing set.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void PreDraw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    void RestoreMissingPointers() override;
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
    // The prey goes with the noticed object.
    void RemoveNoticedObject(const CDynamicObject* object) override;

    // A leap towards the point at the pull maximum's horizontal speed.
    void JumpOnTarget(const TVector2D_16& point);
    // The prey while this animal still notices it, else none.
    CDynamicObject* NoticedPrey() const;

    // Fields, in record order.
    FIXED_FLOAT_16 reservedValue;
    bool hunter;
    FIXED_FLOAT_16 jumpDistance;
    bool jumping;
    int reservedInteger;
    FIXED_FLOAT_16 reservedValues[4];
    int reservedInteger2;
    int walkSpriteSet;
    int runSpriteSet;
    FIXED_FLOAT framePosition;
    FIXED_FLOAT walkAnimationSpeed;
    FIXED_FLOAT runAnimationSpeed;
    int walkFrameCount;
    int runFrameCount;
    // Not owned; cleared when the prey leaves the noticed objects.
    CDynamicObject* prey;
    bool runningLook;

private:
    uint32_t m_nSavedPreyId;
};

// One row of the animal kind table.
struct TAnimalKind
{
    const char* walkSet;
    // Null: the walk set serves for running too.
    const char* runSet;
    double mass;
    int pullBase, pullRange;
    int lineOfSightBehind, lineOfSightDepth;
    bool hunter;
    int32_t walkSpeedRaw, runSpeedRaw;
    double width, height;
    int behaviourCode;
    int morale;
    int killScore;
};
const TAnimalKind* FindAnimalKind(int variant);

enum
{
    ANIMAL_TIGER = 1,
    ANIMAL_PENGUIN = 7
};
