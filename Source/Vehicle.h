// The machines of a level: cars, trucks, tanks, the bulldozer and the
// aircraft. They share an engine thrust that moves in steps between two
// limits, weapons they own and run, a white blink while damaged, a rocking
// body after hits, smoke when badly hurt, snow sprayed by polar wheels, a
// life bar, an explosion when destroyed, and their part of the save record.
#pragma once
#include "Weapon.h"

// Polar vehicles throw snow up from their wheels.
const uint32_t VEHICLE_FLAG_SNOW_WHEELS = 0x4000;

class CVehicle : public CActorWithAI
{
public:
    explicit CVehicle(CGameBase* game);
    // Deletes every mount with its weapon.
    ~CVehicle() override;

    void RunProcess() override;
    // The body is frame `currentFrame` of the first set.
    void PreDraw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    void RestoreMissingPointers() override;
    void PlayDestructionAnimation() override;
    void DestructionAnimationRun() override;
    // Mounts and the smoke point follow the facing.
    void ChangeOrientation(int facing) override;
    // A bar over the top edge, filled and coloured by the health left.
    void DrawLifeRect(IDibBitmap* target) override;
    // Items, the worm unless the damage blink runs, and flying creatures
    // when this vehicle flies too.
    bool CanCollideWith(CDynamicObject* other) override;
    void TakeDamage(FIXED_FLOAT_16 damage, bool byWorm, int delay) override;
    void PlayTakeDamageAnimation() override;
    void StopTakeDamageAnimation() override;
    void TakeHit(const TVector2D_16& direction, FIXED_FLOAT_16 strength) override;
    void PlayTakeHitAnimation() override;
    void StopTakeHitAnimation() override;
    // The box keeps its height; only x follows.
    void ProcessLineOfSight() override;
    void TakeDamageAnimationRun() override;
    void TakeHitAnimationRun() override;
    // Nothing while the damage blink runs.
    void PerformActivity() override;

    // The virtual slots of this class, in their fixed order.
    virtual TVector2D_16 GetEngineThrustVector() const = 0;
    virtual void ReadyWeapon(TWeaponMount* mount);
    virtual void AimWeapon(TWeaponMount* mount, const TVector2D_16& target);
    virtual void FireWeapon(TWeaponMount* mount);

    // minimum + fraction x (maximum - minimum).
    void SetEngineThrust(FIXED_FLOAT_16 fraction);
    // One step towards the limit (0: the maximum, or the minimum when
    // decreasing), at most one change between two RunProcess calls.
    void IncreaseEngineThrust(FIXED_FLOAT_16 limit, FIXED_FLOAT_16 rate);
    void DecreaseEngineThrust(FIXED_FLOAT_16 limit, FIXED_FLOAT_16 rate);
    // base - spread / 2 plus a whole number below spread from the game table.
    void SetRandomEngineThrustMax(FIXED_FLOAT_16 base, FIXED_FLOAT_16 spread);
    // Takes ownership of the weapon.
    void AddWeapon(CDynamicObject* weapon, TVector2D_16 offset);
    void DrawWeapons(IDibBitmap* target);
    void SpawnWheelParticles();

    // Fields, in record order.
    FIXED_FLOAT_16 minEngineThrust;
    FIXED_FLOAT_16 maxEngineThrust;
    FIXED_FLOAT_16 engineThrust;
    FIXED_FLOAT_16 engineThrustIncrease;
    FIXED_FLOAT_16 engineThrustDecrease;
    bool engineThrustChanged;
    // As asked, before invulnerability.
    FIXED_FLOAT_16 lastDamage;
    TVector2D_16 lastHitDirection;
    FIXED_FLOAT_16 lastHitStrength;
    FIXED_FLOAT_16 rockMinHitStrength;
    FIXED_FLOAT_16 rockMaxHitStrength;
    TVector2D_16 rockSavedRotation;
    // Degrees.
    FIXED_FLOAT_16 rockStartAngle;
    FIXED_FLOAT_16 rockAmplitude;
    // -1.0 to 1.0.
    FIXED_FLOAT_16 rockPhase;
    FIXED_FLOAT_16 rockPhaseStep;
    FIXED_FLOAT_16 rockDamping;
    FIXED_FLOAT_16 rockMaxAmplitude;
    // In the unturned frame, y up; x changes sign with the facing.
    TVector2D_16 smokeOffset;
    CQuandelObjPtrArray<TWeaponMount*> weaponMounts;
    // Not saved: the kinds set it again.
    bool smokeEnabled;

protected:
    // A sprite centred on a world point, unturned by the body, at scale
    // times the zoom; fade -255 (invisible) to 0.
    void DrawSpriteAt(IDibBitmap* target, IDibBitmap* sprite, const TVector2D_16& at, FIXED_FLOAT_16 angle,
                      FIXED_FLOAT_16 spriteScale, int fade, int mirror) const;
    // A frame of the track set (set 1) at the world point, blinking with the
    // damage flash and mirrored with the facing.
    void DrawTrack(IDibBitmap* target, FIXED_FLOAT_16 phase, const TVector2D_16& at) const;

private:
    void EmitSmoke();
};
