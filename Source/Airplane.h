// Planes cross the level in level flight, held up by a lift that exactly
// cancels gravity; below half health after damage the lift halves and the
// plane sinks and crashes. Armed by level data they make bombing runs over
// the worm. Cargo planes come while the worm's nitro runs and leave at the
// edge once it stops. The boss saucer is a plane of its own kind: a huge
// floater with two guns, a life bar and a staged death.
#pragma once
#include "Flyer.h"

enum EAirplaneKind
{
    AIRPLANE_KIND_CARGO = 1,
    AIRPLANE_KIND_SMALL = 2,
    AIRPLANE_KIND_POLAR = 3,
    AIRPLANE_KIND_UFO_BOSS = 4
};

class CAirplane : public CAircraft
{
public:
    explicit CAirplane(CGameBase* game);

    // 0 for a kind other than 1..3, a missing sprite set or a body set
    // without frame 0.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    // The body is frame 0 of the first set.
    void PreDraw(IDibBitmap* target) override;
    void Draw(IDibBitmap* target) override;
    int Serialize(IFile* file, bool isWriting) override;
    void NotifyObjectEvent(CBaseObject* sender, int event) override;
    void Move() override;
    // The spin numbers of an immediate damage; only the halved lift follows
    // from them. The boss takes none.
    void TakeDamage(FIXED_FLOAT_16 damage, bool byWorm, int delay) override;
    void AnalizeSituation() override;
    void ActivityBasic() override;
    void ActivityCalm() override;
    void ActivityWorried() override;
    // A running plane flies straight on out of the level.
    void ActivityRunning() override;
    void ActivityEscaping() override;
    void ActivityAttacking() override;
    // (thrust along the facing, the lift against gravity); the lift halves
    // once a damaged plane is below half health.
    TVector2D_16 GetEngineThrustVector() const override;

    // Fields after the shared ones (whose spin flag a plane never clears).
    // Whole part = the propeller frame shown.
    FIXED_FLOAT_16 propellerFrame;
    int propellerFrameCount;
    int lightPhase;
    // Not saved: SelectVariant sets it. Facing right; x mirrors.
    TVector2D_16 propellerOffset;

protected:
    // Below the band more thrust, above it less: the thrust is level, so
    // this changes the speed, not the height.
    void KeepBandByThrust();
};

// The boss: 10000.0 health, two guns, a life bar. Destroyed, the wreck
// sinks, fades out in 132 ticks under twelve further explosions and leaves
// after 230 ticks.
class CUFOBoss : public CAirplane
{
public:
    explicit CUFOBoss(CGameBase* game);

    // Kind 4 only.
    int SelectVariant(int kind) override;
    void RunProcess() override;
    // The wreck keeps its screen place while it fades.
    void PreDraw(IDibBitmap* target) override;
    void Draw(IDibBitmap* target) override;
    void PlayDestructionAnimation() override;
    // Floats on a spring at the middle of its band; the wreck sinks.
    void Move() override;
    void DestructionAnimationRun() override;
    // Always attacks a worm it sees; morale never drives it.
    void AnalizeSituation() override;
    // Sweeps between the active area's edges, seen or not.
    void ActivityBasic() override;

    void StartAdditionalExplosion();
    void DrawAdditionalExplosions(IDibBitmap* target);
    void EmitDestroyedParticles();

    // Not saved.
    int explosionsLeft;
    int explosionCountdown;
    double fade;
    double fadeStep;
    CQuandelArray<FIXED_FLOAT> explosionFrames;
    CQuandelArray<FIXED_FLOAT_16> explosionFades;
    CQuandelArray<FIXED_FLOAT_16> flashScales;
    CQuandelArray<FIXED_FLOAT_16> flashFades;
    CQuandelArray<FIXED_FLOAT> explosionOffsetsX;
    CQuandelArray<FIXED_FLOAT> explosionOffsetsY;
};
