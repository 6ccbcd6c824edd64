// The bulldozer: digs through the earth after the worm. Its heading turns
// at most a few degrees a step, it speeds up to a top speed of its own,
// closes in along its own flank, recoils downwards whenever it reaches the
// surface, and hurts the worm by touching it.
#pragma once
#include "Vehicle.h"

class CBackgroundObject;

class CUndergroundVehicle : public CVehicle
{
public:
    explicit CUndergroundVehicle(CGameBase* game);

    // Settles against the earth once made.
    int Init() override;
    int SelectVariant(int kind) override;
    void RunProcess() override;
    void PreDraw(IDibBitmap* target) override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    void RestoreMissingPointers() override;
    void Move() override;
    // Never at a screen edge: only the level's own points.
    int SpawnAt(SpawnPoint* point) override;
    int SetupLineOfSight() override;
    // A bulldozer never mirrors.
    void ChangeOrientation(int facing) override;
    bool CanCollideWith(CDynamicObject* other) override;
    // The line of sight follows it both ways.
    void ProcessLineOfSight() override;
    bool CanNoticeObject(const CDynamicObject* other) const override;
    void AnalizeSituation() override;
    void ActivityBasic() override;
    void ActivityCalm() override;
    void ActivityWorried() override;
    void ActivityRunning() override;
    void ActivityEscaping() override;
    void ActivityAttacking() override;
    TVector2D_16 GetEngineThrustVector() const override;

    // Off in a random direction at speed 1.0; 1.
    int StartMoving();
    // One steering step towards the direction (at once during a recoil).
    void ChangeDirection(TVector2D_16 direction);
    // The earth pushed it back: a recoil of that many ticks along the push.
    void StartRecoil(int ticksToRun, const TVector2D_16& push);

    // Fields, in record order.
    FIXED_FLOAT_16 reservedValue;
    TVector2D_16 reservedVector;
    bool moving;
    // Never set by the game, but kept in the record.
    CBackgroundObject* earth;
    // Whole degrees 0..358.
    int approachAngle;
    // Degrees, 0 up to under 360.
    FIXED_FLOAT heading;
    FIXED_FLOAT turnRate;
    int recoilTicks;
    TVector2D_16 recoilPush;
    int ticks;
    FIXED_FLOAT_16 blinkPhase;
    FIXED_FLOAT_16 blinkStep;
    int blinkFrameCount;

private:
    // The unit vector of a heading's whole degrees, to 1/256.
    TVector2D_16 HeadingVector(int degrees) const;
    void FaceHeading();

    uint32_t m_nSavedEarthId;
};
