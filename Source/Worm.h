// The player's worm: a circle-shaped actor that burrows through earth and
// rock, flies ballistically when it bursts out into the air, drags a body
// of 100 points behind its head and feeds the tunnel's path. The input
// controllers steer it only through IMovementController; the level world
// places it, tells it which background object it moves through, resolves
// its collisions and ends each tick with CommitMovement.
//
// Speeds are units per second, turn rates degrees per second, y up.
#pragma once
#include "Actor.h"
#include "MovementController.h"
#include "ScenarioServices.h"

class CBackgroundObject;
class CPath;
class CSpriteSet;
class CUpgradeInfo;

enum
{
    WORM_BODY_POINTS = 100,
    WORM_MOVEMENT_HISTORY = 7,
    // WORM_ABILITY_NITRO is the scenario's name for ability 0.
    WORM_ABILITY_FIRE_BALL = 1,
    WORM_ABILITIES = 2
};

class CWorm : public CActor, public IMovementController
{
public:
    explicit CWorm(CGameBase* game);
    ~CWorm() override;

    void RunProcess() override;
    void OffsetPosition(TVector2D_16 offset) override;
    int SetupLineOfSight() override;
    bool CanCollideWith(CDynamicObject* other) override;
    void ProcessLineOfSight() override;
    void CollisionOccured(CDynamicObject* other) override;
    // The worm's record after the actor's; reading keeps the sprite sets
    // and geometry of placement and leaves the medium unresolved until
    // RestoreMissingPointers.
    int Serialize(IFile* file, bool isWriting) override;
    void RestoreMissingPointers() override;
    // The worm ignores who caused the damage and any delay.
    void TakeDamage(FIXED_FLOAT_16 damage, bool byWorm, int delay) override;
    void TakeDamageAnimationRun() override;
    void StopTakeDamageAnimation() override;

    // The steering, as the worm's own slots.
    void SetBurrowAcceleration(FIXED_FLOAT_16 acceleration) override;
    void SetTurnSpeed(FIXED_FLOAT_16 speed) override;
    void TurnToDirection(const TVector2D_16& direction, FIXED_FLOAT_16 speed) override;
    TVector2D_16 GetDirection() const override;
    void Draw(IDibBitmap* target) override;
    void ClearInputDirection() override;

    // Places a fresh worm of `segments` body segments (0 to 100) at the
    // position, heading along the direction.
    bool InitInPosition(TVector2D_16& position, TVector2D_16& direction, int segments);
    // Clears the worm for a new level; body, sprites, upgrades and size
    // stay until the next placement.
    void Reset();
    // The background object the worm's position is in now.
    void ChangeMoveThroughObject(CBackgroundObject* object);
    // Re-applies the stored input (while locked only when forced).
    void UpdateInput(bool force);
    // Ends the tick's movement after the level's collisions.
    void CommitMovement(bool placeBody);
    void BackgroundCollisionOccured();
    // Limits the movement after a bump into the background.
    void CorrectSpeed(bool moveBack);
    void MoveInTheAir();
    // One tick of turning at turnSpeed, stopping on the target direction.
    void Turn();
    // The velocity measured from this tick's movement, or the dynamic
    // object's own after touching an actor.
    TVector2D_16 GetActualSpeedVector() const;
    TVector2D_16 GetActualSpeedVectorAt(const TVector2D_16& p) const;
    FIXED_FLOAT_16 GetActualSpeed() const;
    // The mean distance moved over the last ticks.
    FIXED_FLOAT_16 GetAvgMovement() const;
    bool IsNitroRunning() const { return abilityRunning[WORM_ABILITY_NITRO]; }
    // The medium's variant: 1 earth, 2 air, 3 rock; 0 without a medium.
    int GetMediumVariant() const;

    // A creature of the leap was eaten at the position.
    void IncrementComboCounter(TVector2D_16 position);
    // Kind 0 nitro token, 1 fire-ball token, 2 health, 3 mega explosion.
    void CollectBonus(int kind, int amount);
    // Grants (on) or withdraws an ability; the level world's answer.
    int EnableSpecialAbility(int ability, bool on);
    bool IsSpecialAbilityAvailable(int ability) const;
    void UseSpecialAbility(int ability);
    bool ShootFireBall();
    // Kinds 0 size, 1 speed, 2 skin, 3 nitro, 4 fire ball at the profile's
    // level; 0 for other kinds or no table row.
    FIXED_FLOAT_16 GetUpgradeValue(int kind) const;
    // A level bought during play, given as the kind's row of values (the
    // base level first): applied at once.
    void OnNewUpgradeLevel(int kind, const FIXED_FLOAT_16* values, int levelCount, int level);
    // The same for a line of the upgrade table; nothing for none.
    void OnNewUpgradeLevel(CUpgradeInfo* info, int level);
    void ProcessSmoothSetWeightScale();
    void RunDestroyedProcess();
    void StartDestroyedExplosion();
    void DrawExploded(IDibBitmap* target);
    // Sideways offset of the body at an arc distance from the head.
    FIXED_FLOAT_16 GetBodyDeviation(FIXED_FLOAT_16 distance) const;

    // One deferred overlay: drawn after the whole worm.
    struct PostFillAlpha
    {
        IDibBitmap* sprite;
        FIXED_FLOAT x, y, angle, originX, originY;
        FIXED_FLOAT_16 scale;
        int alpha;
        int r, g, b;
    };

    // Fields, in record order.
    CBackgroundObject* moveThroughObject;
    FIXED_FLOAT_16 burrowThrust;
    FIXED_FLOAT_16 minBurrowThrust;
    FIXED_FLOAT_16 maxBurrowThrust;
    // Positive turns counter-clockwise.
    FIXED_FLOAT_16 turnSpeed;
    FIXED_FLOAT_16 maxTurnSpeed;
    CCyclicArray<FIXED_FLOAT_16> movementHistory;
    FIXED_FLOAT_16 inputBurrowAcceleration;
    FIXED_FLOAT_16 inputTurnSpeed;
    // (0, 0) while steering by turn rate.
    TVector2D_16 inputDirection;
    int inputLockTicks;
    bool inputLocked;
    TVector2D_16 turnTargetDirection;
    bool turningToTarget;
    bool reservedFlag;
    FIXED_FLOAT_16 mediumDrag;
    int segmentCount;
    FIXED_FLOAT_16 segmentLength;
    // Point 0 is the head.
    CQuandelArray<TVector2D_16> bodyPoints;
    CQuandelArray<TVector2D_16> bodyPointVelocities;
    FIXED_FLOAT_16 bodyPointSpacing;
    // The tunnel's path; not owned, may be null.
    CPath* path;
    int abilityTokensNeeded[WORM_ABILITIES];
    int abilityTokens[WORM_ABILITIES];
    FIXED_FLOAT_16 oscillationAmplitude;
    // Radians, kept within (-2 pi, 2 pi].
    FIXED_FLOAT_16 oscillationPhase;
    FIXED_FLOAT_16 oscillationBlend;
    FIXED_FLOAT_16 oscillationBlendTarget;
    FIXED_FLOAT_16 oscillationBlendRate;
    bool abilityAvailable[WORM_ABILITIES];
    int abilityChargesPerGrant[WORM_ABILITIES];
    int abilityCharges[WORM_ABILITIES];
    bool abilityRunning[WORM_ABILITIES];
    int abilityDuration[WORM_ABILITIES];
    int abilityTimer[WORM_ABILITIES];
    FIXED_FLOAT_16 nitroSpeedFactor;
    bool skipSpeedCorrection;
    bool boundsCollision;
    bool backgroundCollision;
    bool actorCollision;
    CSpriteSet* headSprites;
    CSpriteSet* bodySprites;
    CSpriteSet* tailSprites;
    int headFrameCount;
    int bodyFrameCount;
    FIXED_FLOAT_16 biteFrame;
    FIXED_FLOAT_16 biteSpeed;
    FIXED_FLOAT headOriginX;
    FIXED_FLOAT headOriginY;
    FIXED_FLOAT bodyOriginX;
    FIXED_FLOAT bodyOriginY;
    FIXED_FLOAT_16 bodyScale;
    FIXED_FLOAT_16 headScale;
    FIXED_FLOAT_16 segmentLengthFactor;
    FIXED_FLOAT eatenMass;
    FIXED_FLOAT_16 sizeScale;
    FIXED_FLOAT_16 speedUpgrade;
    FIXED_FLOAT_16 skinUpgrade;
    FIXED_FLOAT_16 nitroUpgrade;
    int fireBallUpgradeTier;
    FIXED_FLOAT_16 targetSizeScale;
    bool exploded;
    int explosionCountdown;
    int explosionDelay;
    TVector2D_16 lastMovement;
    int comboCounter;
    // The surface line in whole units; a leap's combo ends at or below it.
    int comboFloorY;

    // The size animation: from sizeFrom down to the undershoot at mark 1,
    // up to the overshoot at mark 2, then to targetSizeScale at 255.0.
    FIXED_FLOAT_16 sizeFrom;
    FIXED_FLOAT_16 sizeUndershoot;
    FIXED_FLOAT_16 sizeOvershoot;
    FIXED_FLOAT_16 sizeMark1;
    FIXED_FLOAT_16 sizeMark2;
    FIXED_FLOAT_16 sizePhase;
    FIXED_FLOAT_16 sizePhaseRate;
    // The skin upgrade's band running from head to tail, in body points.
    bool skinBlink;
    FIXED_FLOAT_16 skinBlinkPosition;
    FIXED_FLOAT_16 skinBlinkSpeed;
    // The burst worm: one entry per segment plus the head, the head last.
    CQuandelArray<TVector2D_16> piecePositions;
    // Degrees.
    CQuandelArray<FIXED_FLOAT_16> pieceAngles;
    // Units per tick.
    CQuandelArray<TVector2D_16> pieceVelocities;
    CQuandelArray<IDibBitmap*> pieceSprites;
    CQuandelArray<PostFillAlpha> postFillAlphaList;
    // The medium's id as a saved game gives it, kept apart from the
    // pointer until RestoreMissingPointers resolves it; 0 for none.
    uint32_t savedMediumId;

private:
    // The size-dependent numbers: segment length and spacing, mass, radius
    // and inertia, line of sight.
    void ApplySize();
    // An upgrade value at the profile's level; 1.0 when missing or below
    // one raw step.
    FIXED_FLOAT_16 UpgradeFactor(int kind) const;
    // Thrust and turn of the medium and the wave's target and rate.
    void SetMediumRow(FIXED_FLOAT_16 minThrust, FIXED_FLOAT_16 maxThrust, FIXED_FLOAT_16 maxTurn,
                      FIXED_FLOAT_16 drag, FIXED_FLOAT_16 blendTarget);
    void EmitMediumBurst(int fullCount, int reducedCount);
    // The medium's steering force: burrowing in earth and rock, flight in
    // the air.
    void ApplyMediumForce();
    void TurnBackToHorizontalInRock();
    void EndComboIfLanded();
    void ClampToLevel();
    void BodyFall();
    void BodyFollowHead();
    void BodyOscillationAnimationRun();
    // Whether the level is in the polar location, whose bursts are snow;
    // taken at construction and at each placement rather than every tick.
    void TakeLocation();
    void StartBite();
    void PlayBiteSound();
    void BiteOnSight();
    void SkinBlinkRun();
    void StartVisualizeUpgrade(const char* text, int variant);
    // The body as drawn: points sampled from the tail to the head, each
    // shifted sideways by the wave. Returns the count.
    int SampleBody(TVector2D_16* samples) const;
    // Body frame of the j-th piece after the tail piece; null when missing.
    IDibBitmap* BodyFrame(FIXED_FLOAT_16 frame) const;
    IDibBitmap* HeadFrame() const;
    void AddOverlay(const PostFillAlpha& geometry, int alpha, int r, int g, int b);

    bool m_bPolarLocation;
    // "Worm4" flashes red instead of white.
    bool m_bRedFlash;
};
