/*
 * Gives AI actors what vehicles share: engine thrust, smoke and snow spray, mounted weapons,
 * blinking when damaged and rocking when hit. RunProcess drives a tick: the base class first, then
 * the thrust lock is released, effects are emitted and the weapons run. Damage and hits are
 * recorded in the last... fields, and the Play, Run and Stop methods of each animation work from
 * that state. Offsets of smoke and weapons are stored for the current facing, so ChangeOrientation
 * has to mirror them with the sprite.
 */
#include "Vehicle.h"

#include "DibBitmap.h"
#include "DrawHelpers.h"
#include "EngineLog.h"
#include "IFile.h"
#include "ObjectDrawer.h"
#include "QuandelParticleSystem2.h"
#include "RandomTables.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
// One tick's share of a per-second rate: a little less than 1/33.
const FIXED_FLOAT_16 DT = FIXED_FLOAT_16::FromRaw(1985);
// 0.3 s: a vehicle turns at most once in 9 ticks.
const FIXED_FLOAT_16 VEHICLE_TURN_INTERVAL = FIXED_FLOAT_16::FromRaw(19661);
const int DAMAGE_BLINK_TICKS = 33;
// Calls between two opacity flips while blinking.
const FIXED_FLOAT_16 BLINK_SPAN = FIXED_FLOAT_16::FromInt(3);
const FIXED_FLOAT_16 FULL_OPACITY = FIXED_FLOAT_16::FromInt(255);
// The rocking runs until it stops itself.
const int ROCKING_TICKS = 33000;
// About 0.267 of the amplitude per call: 4 calls from the middle to the first end, then 8 from one
// end to the other.
const FIXED_FLOAT_16 ROCK_PHASE_STEP = FIXED_FLOAT_16::FromRaw(17476);
const FIXED_FLOAT_16 ROCK_STOP_AMPLITUDE = FIXED_FLOAT_16::FromRaw(163840); // 2.5 degrees
const FIXED_FLOAT_16 DEGREES_360 = FIXED_FLOAT_16::FromInt(360);
// Below this the smoke is too thin to show.
const FIXED_FLOAT_16 SMOKE_THRESHOLD = FIXED_FLOAT_16::FromInt(33);
const FIXED_FLOAT_16 WHEEL_SPRAY_SPEED = FIXED_FLOAT_16::FromRaw(6554);    // 0.1
const FIXED_FLOAT_16 REAR_WHEEL_FRACTION = FIXED_FLOAT_16::FromRaw(21627); // 0.33
const FIXED_FLOAT_16 SPRAY_FORWARD_RIGHT = FIXED_FLOAT_16::FromInt(315);
const FIXED_FLOAT_16 SPRAY_FORWARD_LEFT = FIXED_FLOAT_16::FromInt(225);

// Tells whether to emit full particle counts; without the services the answer is no and the counts
// are halved.
bool FullBursts(CGameBase* game)
{
    IGameServices* services = GetGameServices(game);
    return services && services->IsDeviceGLES2();
}

} // namespace

CVehicle::CVehicle(CGameBase* gameObject)
    : CActorWithAI(gameObject), minEngineThrust(), maxEngineThrust(), engineThrust(), engineThrustIncrease(),
      engineThrustDecrease(), engineThrustChanged(false), lastDamage(), lastHitDirection(), lastHitStrength(),
      rockMinHitStrength(), rockMaxHitStrength(), rockSavedRotation(), rockStartAngle(), rockAmplitude(),
      rockPhase(), rockPhaseStep(), rockDamping(), rockMaxAmplitude(), smokeOffset(), weaponMounts(1),
      smokeEnabled(true)
{
    flags |= OBJECT_FLAG_VEHICLE | OBJECT_FLAG_AI;
    turnInterval = VEHICLE_TURN_INTERVAL;
}

CVehicle::~CVehicle()
{
    weaponMounts.RemoveAll();
}

void CVehicle::ReadyWeapon(TWeaponMount* /*mount*/) {}

void CVehicle::AimWeapon(TWeaponMount* /*mount*/, const TVector2D_16& /*target*/) {}

void CVehicle::FireWeapon(TWeaponMount* /*mount*/) {}

// Maps 0 to the minimum and 1 to the maximum: with limits 2 and 6, a fraction of 0.5 gives 4. The
// fraction is not clamped, and the once-per-tick lock is neither tested nor set.
void CVehicle::SetEngineThrust(FIXED_FLOAT_16 fraction)
{
    engineThrust = minEngineThrust + fraction * (maxEngineThrust - minEngineThrust);
}

// Thrust changes at most once between two clearings of engineThrustChanged in RunProcess, whether
// up or down. A limit of zero stands for the maximum.
void CVehicle::IncreaseEngineThrust(FIXED_FLOAT_16 limit, FIXED_FLOAT_16 rate)
{
    if (engineThrustChanged)
        return;
    if (limit == ZERO || limit > maxEngineThrust)
        limit = maxEngineThrust;
    // Already at the limit: the lock stays open, so a decrease is still possible in the same tick.
    if (engineThrust >= limit)
        return;
    engineThrust += rate * engineThrustIncrease;
    // Cuts the last step: from 5 with a step of 2 and a limit of 6, the thrust ends at 6 and not
    // 7.
    if (engineThrust > limit)
        engineThrust = limit;
    engineThrustChanged = true;
}

void CVehicle::DecreaseEngineThrust(FIXED_FLOAT_16 limit, FIXED_FLOAT_16 rate)
{
    if (engineThrustChanged)
        return;
    // Zero stands for the minimum here, so a limit of exactly zero cannot be requested as such.
    if (limit == ZERO || limit < minEngineThrust)
        limit = minEngineThrust;
    if (engineThrust <= limit)
        return;
    engineThrust -= rate * engineThrustDecrease;
    if (engineThrust < limit)
        engineThrust = limit;
    engineThrustChanged = true;
}

void CVehicle::SetRandomEngineThrustMax(FIXED_FLOAT_16 base, FIXED_FLOAT_16 spread)
{
    // Only the maximum changes. Thrust already above it stays there, since IncreaseEngineThrust
    // returns early and does not lower it.
    maxEngineThrust = RandomMaximumInWholeUnits(base, spread);
}

void CVehicle::AddWeapon(CDynamicObject* weapon, TVector2D_16 offset)
{
    AddWeaponMount(weaponMounts, weapon, offset);
}

void CVehicle::DrawWeapons(IDibBitmap* target)
{
    DrawWeaponMounts(weaponMounts, target);
}

void CVehicle::RunProcess()
{
    if (removed)
        return;
    CActorWithAI::RunProcess();
    // The base step may have destroyed the vehicle; a wreck emits nothing and its weapons stand
    // still.
    if (destroyed)
        return;
    // Cleared after the base step, so a thrust change made during that step blocks further ones
    // within it.
    engineThrustChanged = false;
    if (smokeEnabled)
        EmitSmoke();
    if (flags & VEHICLE_FLAG_SNOW_WHEELS)
        SpawnWheelParticles();
    // A mount may be empty, hence the test for a weapon.
    for (int i = 0; i < weaponMounts.GetCount(); i++)
        if (weaponMounts[i]->weapon)
            weaponMounts[i]->weapon->RunProcess();
}

// Smoke starts below half health and thickens as health falls. With health 25 of 100, q is 0.5; an
// emission speed of 200 gives a rate of 100 and 3 particles this tick, or 1 where bursts are
// halved.
void CVehicle::EmitSmoke()
{
    const FIXED_FLOAT_16 half = FIXED_FLOAT_16::FromRaw(maxHealth.Raw() / 2);
    // Also keeps the division below from meeting zero: health of at least one raw unit and below
    // half means half is positive.
    if (health.Raw() < 1 || health >= half)
        return;
    CQuandelParticleSystem2* smoke = GetGameEffect(game, GAME_EFFECT_VEHICLE_SMOKE);
    if (!smoke)
        return;
    const FIXED_FLOAT_16 q = health / half;
    const FIXED_FLOAT_16 rate = FIXED_FLOAT_16::FromInt(smoke->emissionSpeed) * (ONE - q);
    if (rate < SMOKE_THRESHOLD)
        return;
    int count = (rate * DT).ToInt();
    if (!FullBursts(game))
        count >>= 1;
    // The offset turns with the body, so the smoke stays at its place on a tilted vehicle. The
    // particle system's y axis points the other way, hence the minus.
    const TVector2D_16 at = position + CObjectWithShape::Turn(smokeOffset);
    smoke->SetPosition(at.x, -at.y, false);
    // The effect is fetched from the game and not owned here. It is placed, started for this one
    // burst and stopped again, so it does not go on emitting by itself.
    smoke->Start();
    smoke->EmitNewParticles(count);
    smoke->Stop(false);
}

void CVehicle::SpawnWheelParticles()
{
    // Negative speeds end here too.
    if (speed < WHEEL_SPRAY_SPEED)
        return;
    CQuandelParticleSystem2* snow = GetGameEffect(game, GAME_EFFECT_SNOW_WHEELS);
    if (!snow)
        return;
    const FIXED_FLOAT_16 rear = REAR_WHEEL_FRACTION * bodyWidth;
    // With drawFlags 1 the rear lies towards larger x: a body 100 wide sprays 33 to the right of
    // its position, otherwise 33 to the left. The height is zero whatever position.y is.
    const FIXED_FLOAT_16 x = drawFlags == 1 ? position.x + rear : position.x - rear;
    snow->SetPosition(x, ZERO, false);
    snow->direction = drawFlags == 1 ? SPRAY_FORWARD_RIGHT : SPRAY_FORWARD_LEFT;
    snow->Start();
    snow->EmitNewParticles(FullBursts(game) ? 2 : 1);
    snow->Stop(false);
}

void CVehicle::ChangeOrientation(int facing)
{
    const int before = drawFlags;
    CActorWithAI::ChangeOrientation(facing);
    // Mirror only on a real change of side. A repeated call with the same facing would otherwise
    // throw smoke and weapons to the wrong end.
    if (drawFlags == before)
        return;
    smokeOffset.x = -smokeOffset.x;
    for (int i = 0; i < weaponMounts.GetCount(); i++)
        weaponMounts[i]->offset.x = -weaponMounts[i]->offset.x;
}

void CVehicle::ProcessLineOfSight()
{
    // Only x follows the vehicle; the y of the line of sight keeps its value.
    lineOfSight.position.x = position.x;
}

bool CVehicle::CanCollideWith(CDynamicObject* other)
{
    if (!CActorWithAI::CanCollideWith(other) || !other)
        return false;
    if (other->type == OBJECT_TYPE_ITEM)
        return true;
    // While the damage blink runs, the worm passes through.
    if (other->type == OBJECT_TYPE_WORM)
        return !takeDamageAnimationRunning;
    const uint32_t flyingCreature = OBJECT_FLAG_CREATURE | OBJECT_FLAG_FLYING;
    // Both bits have to be set in the other object, so the masked value is compared with the whole
    // mask; a non-zero test would accept a walking creature. This vehicle must be flying as well.
    return (other->flags & flyingCreature) == flyingCreature && (flags & OBJECT_FLAG_FLYING) != 0;
}

void CVehicle::TakeDamage(FIXED_FLOAT_16 damage, bool byWorm, int delay)
{
    CActorWithAI::TakeDamage(damage, byWorm, delay);
    // Delayed damage is not recorded. During the base call lastDamage still holds the previous
    // value.
    if (delay <= 0)
        lastDamage = damage;
}

void CVehicle::PerformActivity()
{
    // The vehicle's activity pauses for as long as it blinks.
    if (takeDamageAnimationRunning)
        return;
    CActorWithAI::PerformActivity();
}

void CVehicle::PlayTakeDamageAnimation()
{
    takeDamageTimer = DAMAGE_BLINK_TICKS;
    CActorWithAI::PlayTakeDamageAnimation();
    blinkCounter = BLINK_SPAN;
}

void CVehicle::TakeDamageAnimationRun()
{
    // Two calls out of three only count down; the third flips the opacity.
    blinkCounter -= ONE;
    if (blinkCounter > ZERO)
        return;
    // 255 and 0 alternate; at 0 the white overlay shows.
    opacity = FULL_OPACITY - opacity;
    blinkCounter = BLINK_SPAN;
}

void CVehicle::StopTakeDamageAnimation()
{
    // Blinking may end on an invisible phase, so full opacity is set whatever the last flip left.
    opacity = FULL_OPACITY;
    blinkCounter = ZERO;
    CActorWithAI::StopTakeDamageAnimation();
}

void CVehicle::TakeHit(const TVector2D_16& direction, FIXED_FLOAT_16 strength)
{
    // Stored before the base call, because PlayTakeHitAnimation works from these fields and would
    // otherwise use the previous hit.
    lastHitDirection = direction;
    lastHitStrength = strength;
    CActorWithAI::TakeHit(direction, strength);
}

void CVehicle::PlayTakeHitAnimation()
{
    // A hit during rocking keeps the pose saved by the first one. Saving again would take the
    // tilted pose for the resting one, and the vehicle would stay crooked.
    if (!takeHitAnimationRunning)
    {
        rockSavedRotation = rotation;
        rockStartAngle = GetShapeAngle();
    }
    FIXED_FLOAT_16 strength = lastHitStrength < ZERO ? ZERO - lastHitStrength : lastHitStrength;
    const FIXED_FLOAT_16 span = rockMaxHitStrength - rockMinHitStrength;
    // Places the strength between the two limits: with 2 and 10, a hit of 6 gives 0.5, and a
    // maximum amplitude of 20 degrees becomes 10. Without a span there is nothing to divide by, so
    // it is all or nothing.
    FIXED_FLOAT_16 f =
        span > ZERO ? (strength - rockMinHitStrength) / span : (strength > rockMinHitStrength ? ONE : ZERO);
    if (f < ZERO)
        f = ZERO;
    if (f > ONE)
        f = ONE;
    // A hit at or below the minimum gives amplitude 0, which TakeHitAnimationRun ends on its first
    // call.
    rockAmplitude = f * rockMaxAmplitude;
    rockPhase = ZERO;
    // The sign of the strength decides which way the first swing goes.
    rockPhaseStep = lastHitStrength >= ZERO ? ROCK_PHASE_STEP : ZERO - ROCK_PHASE_STEP;
    takeHitTimer = ROCKING_TICKS;
    CActorWithAI::PlayTakeHitAnimation();
}

// The phase runs between -1 and 1 and is damped at each end. With amplitude 10 and damping 0.5,
// the fourth call reaches the first end and cuts it to 5; the twelfth reaches the other end, cuts
// it to 2.5 and stops. The damping must be below 1 for the rocking to die out.
void CVehicle::TakeHitAnimationRun()
{
    rockPhase += rockPhaseStep;
    if (rockPhase < ZERO - ONE || rockPhase > ONE)
    {
        rockPhase = rockPhase > ONE ? ONE : ZERO - ONE;
        rockPhaseStep = ZERO - rockPhaseStep;
        rockAmplitude = rockAmplitude * rockDamping;
    }
    if (rockAmplitude <= ROCK_STOP_AMPLITUDE)
    {
        StopTakeHitAnimation();
        // Stopping has put the saved rotation back; going on would set an angle over it.
        return;
    }
    FIXED_FLOAT_16 angleNow = rockStartAngle + rockPhase * rockAmplitude;
    // Brings the angle into 0 to below 360: a start of 3 degrees and a swing of -5 give 358.
    while (angleNow < ZERO)
        angleNow += DEGREES_360;
    while (angleNow >= DEGREES_360)
        angleNow -= DEGREES_360;
    SetShapeAngle(angleNow);
}

void CVehicle::StopTakeHitAnimation()
{
    rockStartAngle = ZERO;
    rockAmplitude = ZERO;
    rockPhase = ZERO;
    rockPhaseStep = ZERO;
    // Restores the pose from before the first hit. The saved value is then reset, so this belongs
    // to a rocking that PlayTakeHitAnimation has started.
    rotation = rockSavedRotation;
    rockSavedRotation = TVector2D_16();
    CActorWithAI::StopTakeHitAnimation();
}

void CVehicle::PlayDestructionAnimation()
{
    // A dead vehicle fires no more, so a held beam would stay for good.
    ReleaseMountedBeams(weaponMounts);
    // Starts the explosion that DestructionAnimationRun then carries on with each call.
    StartDestroyedExplosion();
    CActorWithAI::PlayDestructionAnimation();
}

void CVehicle::DestructionAnimationRun()
{
    ProcessDestroyedExplosion();
}

// One sequence serves reading and writing, so the order of these calls is the record's format:
// base data, vehicle fields, end of record, then the weapon mounts. Adding or moving a field
// changes what older data means.
int CVehicle::Serialize(IFile* file, bool isWriting)
{
    if (!CActorWithAI::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(minEngineThrust);
    helper.Serialize(maxEngineThrust);
    helper.Serialize(engineThrust);
    helper.Serialize(engineThrustIncrease);
    helper.Serialize(engineThrustDecrease);
    helper.Serialize(engineThrustChanged);
    helper.Serialize(lastDamage);
    helper.Serialize(lastHitDirection);
    helper.Serialize(lastHitStrength);
    helper.Serialize(rockMinHitStrength);
    helper.Serialize(rockMaxHitStrength);
    helper.Serialize(rockSavedRotation);
    helper.Serialize(rockStartAngle);
    helper.Serialize(rockAmplitude);
    helper.Serialize(rockPhase);
    helper.Serialize(rockPhaseStep);
    helper.Serialize(rockDamping);
    helper.Serialize(rockMaxAmplitude);
    helper.Serialize(smokeOffset);
    if (!FinishRecord(helper, "vehicle"))
        return 0;
    return SerializeWeaponMounts(file, isWriting, weaponMounts, game);
}

void CVehicle::PreDraw(IDibBitmap* target)
{
    // Set before the base's PreDraw so that it works with the current frame.
    currentBitmap = GetSprite(0, currentFrame);
    CActorWithAI::PreDraw(target);
}

void CVehicle::DrawSpriteAt(IDibBitmap* target, IDibBitmap* sprite, const TVector2D_16& at,
                            FIXED_FLOAT_16 angle, FIXED_FLOAT_16 spriteScale, int fade, int mirror) const
{
    IObjectDrawer* drawer = DrawerOf(game);
    if (!drawer || !sprite)
        return;
    const TPlayCamera& camera = GetPlayCamera(game);
    const FIXED_FLOAT_16 x = CameraScreenX(camera, at.x), y = CameraScreenY(camera, at.y);
    // The camera's zoom multiplies the sprite's own scale, and the same product is used to test
    // whether the sprite reaches the target at all.
    const FIXED_FLOAT_16 drawn = spriteScale * camera.m_nScale;
    if (BitmapReachesTarget(sprite, target, x, y, drawn))
        drawer->DrawRotatedBitmapTransparent(sprite, target, x.ToFixed(), y.ToFixed(), angle.ToFixed(), drawn,
                                             fade, mirror);
}

void CVehicle::DrawTrack(IDibBitmap* target, FIXED_FLOAT_16 phase, const TVector2D_16& at) const
{
    if (destroyed || opacity.Raw() < 1)
        return;
    // The track is drawn at angle zero, so it stays level while the body rocks. Opacity 255 gives
    // fade 0, and 100 gives -155.
    DrawSpriteAt(target, GetSprite(1, phase.ToInt()), at, ZERO, scale, (opacity - FULL_OPACITY).ToInt(),
                 drawFlags);
}

void CVehicle::DrawLifeRect(IDibBitmap* target)
{
    IDibBitmap* frame = GetSprite(1, 0);
    IDibBitmap* filling = GetSprite(1, 1);
    IObjectDrawer* drawer = DrawerOf(game);
    if (destroyed || !frame || !filling || !drawer)
        return;
    const TRect2D_16 box = GetBoundingRect();
    const TPlayCamera& camera = GetPlayCamera(game);
    const FIXED_FLOAT_16 x = CameraScreenX(camera, box.x + FIXED_FLOAT_16::FromRaw(box.width.Raw() / 2));
    const FIXED_FLOAT_16 y = CameraScreenY(camera, box.y);
    const FIXED_FLOAT_16 frameHeight = FIXED_FLOAT_16::FromInt(BitmapHeight(frame));
    // The rotator centres what it draws: the frame hangs below the anchor.
    drawer->DrawRotatedBitmap(frame, target, x.ToFixed(),
                              (y + FIXED_FLOAT_16::FromRaw(frameHeight.Raw() / 2)).ToFixed(), FIXED_FLOAT(),
                              ONE, 0);
    // With no health left the empty frame remains; this also keeps maxHealth from dividing by
    // zero.
    if (health.Raw() < 1 || maxHealth.Raw() < 1)
        return;
    FIXED_FLOAT_16 h = health / maxHealth;
    if (h > ONE)
        h = ONE;
    const FIXED_FLOAT_16 fillingWidth = FIXED_FLOAT_16::FromInt(BitmapWidth(filling));
    // One pixel at each side is left out of the share: a filling 42 wide gives 21 at half health
    // and 41 at full.
    const FIXED_FLOAT_16 width = (fillingWidth - FIXED_FLOAT_16::FromInt(2)) * h + ONE;
    if (width.Raw() < 1)
        return;
    const FIXED_FLOAT_16 half = FIXED_FLOAT_16::FromRaw(ONE.Raw() / 2);
    int red = 255, green = 255;
    // Green turns to yellow at half health and then to red: 0.75 gives red 127 with full green,
    // 0.25 gives full red with green 127. Both formulas give 255 at one half, so the colour does
    // not jump.
    if (h >= half)
        red = (FULL_OPACITY * FIXED_FLOAT_16::FromInt(2) * (ONE - h)).ToInt();
    else
        green = (FULL_OPACITY * FIXED_FLOAT_16::FromInt(2) * h).ToInt();
    const FIXED_FLOAT_16 fillingHeight = FIXED_FLOAT_16::FromInt(BitmapHeight(filling));
    // Source and target have the same width, so the filling is cut off at the right and not
    // squeezed. This call takes a left edge, unlike the rotator, hence the half width subtracted.
    Bitmap_StretchDrawF16_Additive(game, target, filling, x - FIXED_FLOAT_16::FromRaw(fillingWidth.Raw() / 2),
                                   y, width, fillingHeight, ZERO, ZERO, width, fillingHeight,
                                   static_cast<uint8_t>(red < 0 ? 0 : (red > 255 ? 255 : red)),
                                   static_cast<uint8_t>(green < 0 ? 0 : (green > 255 ? 255 : green)), 0, 0);
}

void CVehicle::RestoreMissingPointers()
{
    CActorWithAI::RestoreMissingPointers();
    // The mounts hold pointers of their own, which the base class does not know about.
    RestoreMountedWeaponPointers(weaponMounts);
}
