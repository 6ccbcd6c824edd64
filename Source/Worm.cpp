/*
 * Moves the player's worm through earth, rock and air and drags its body behind the head. Steering
 * calls store the raw input and turn it into thrust and turn rate within the limits that
 * ChangeMoveThroughObject sets for the medium. RunProcess then counts timers, sets force and
 * heading, runs the base step and clamps to the level. CommitMovement comes after the collisions:
 * it corrects the step and speed from the recent step lengths, then lets the body points fall,
 * follow and wave. InitInPosition must succeed before the worm has a look, a size and a body.
 */
#include "Worm.h"

#include "BackgroundObject.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "Path.h"
#include "QuandelImageRotatorScaler.h"
#include "SpriteSet.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
// 65536 / 33 is 1985.9, cut to 1985, so 33 steps add up to slightly less than one second.
const FIXED_FLOAT_16 DT = FIXED_FLOAT_16::FromRaw(1985); // 1/33 s
const FIXED_FLOAT_16 TICKS_PER_SECOND = FIXED_FLOAT_16::FromInt(33);

const int DRAWING_LEVEL = 300;
const FIXED_FLOAT_16 BODY_RADIUS = FIXED_FLOAT_16::FromInt(10);
const FIXED_FLOAT_16 BODY_MASS = FIXED_FLOAT_16::FromInt(30);
const FIXED_FLOAT_16 HEALTH = FIXED_FLOAT_16::FromInt(2000);
// (102 / 256) of mass times radius squared, in 24.8.
const int32_t INERTIA_FACTOR_RAW = 102;
const FIXED_FLOAT_16 LINE_OF_SIGHT_RADIUS = FIXED_FLOAT_16::FromInt(15);
const int MAX_SEGMENTS = WORM_BODY_POINTS;
const int SEGMENT_UNITS = 28;
const FIXED_FLOAT_16 OSCILLATION_AMPLITUDE = FIXED_FLOAT_16::FromInt(2);
const FIXED_FLOAT_16 NITRO_SPEED_FACTOR = FIXED_FLOAT_16::FromRaw(0x28000); // 2.5
const int NITRO_TICKS_PER_VALUE = 495;                                      // 15 s at 1.0
const int ABILITY_TOKENS_NEEDED = 3;
const int FIRE_BALL_CHARGES = 3;
const int INPUT_LOCK_TICKS = 6;
const FIXED_FLOAT_16 DASH_MIN_THRUST = FIXED_FLOAT_16::FromInt(35);
const int GAME_MODE_DASH = 2;

// The media.
const FIXED_FLOAT_16 EARTH_MIN_THRUST = FIXED_FLOAT_16::FromInt(35);
const FIXED_FLOAT_16 EARTH_MAX_THRUST = FIXED_FLOAT_16::FromInt(450);
const FIXED_FLOAT_16 MAX_TURN = FIXED_FLOAT_16::FromInt(270);
const FIXED_FLOAT_16 EARTH_DRAG = FIXED_FLOAT_16::FromRaw(0x18000);      // 1.5
const FIXED_FLOAT_16 AIR_DRAG = FIXED_FLOAT_16::FromRaw(0x4CCD);         // 0.3
const FIXED_FLOAT_16 ROCK_MIN_THRUST = FIXED_FLOAT_16::FromRaw(0xA8000); // 10.5
const FIXED_FLOAT_16 ROCK_MAX_THRUST = FIXED_FLOAT_16::FromInt(135);
const FIXED_FLOAT_16 ROCK_DRAG = FIXED_FLOAT_16::FromInt(3);
const FIXED_FLOAT_16 ROCK_BLEND = FIXED_FLOAT_16::FromRaw(0x8000); // 0.5
// A climb into rock steeper than this loses two thirds of its speed.
const FIXED_FLOAT_16 ROCK_CLIMB_RISE = FIXED_FLOAT_16::FromRaw(0xCCE); // 0.05
const int ROCK_CLIMB_SLOWDOWN = 3;
const int EARTH_ENTRY_PARTICLES = 50, EARTH_ENTRY_PARTICLES_REDUCED = 15;
const int EARTH_EXIT_PARTICLES = 100, EARTH_EXIT_PARTICLES_REDUCED = 30;
const int AIR_TRAIL_PARTICLES_RISING = 5;
const int TOOLTIP_CONTROLS = 2;
const int TOOLTIP_BLOCKING_CONTROLS = 9;
const char* const POLAR_LOCATION = "level4";

// The bump limit: no more than this times the last step.
const FIXED_FLOAT_16 BUMP_STEP_FACTOR = FIXED_FLOAT_16::FromRaw(0x18000); // 1.5
const FIXED_FLOAT_16 FLAT_HEAD_HALF_WIDTH = FIXED_FLOAT_16::FromInt(10);

// The body wave.
const FIXED_FLOAT_16 WAVE_SLOW_STEP = FIXED_FLOAT_16::FromRaw(0xA3D);    // 0.04
const FIXED_FLOAT_16 WAVE_MEDIUM_STEP = FIXED_FLOAT_16::FromRaw(0x1743); // about 1/11
const FIXED_FLOAT_16 WAVE_SLOW_LIMIT = FIXED_FLOAT_16::FromRaw(0x8000);  // 0.5
const FIXED_FLOAT_16 WAVE_FAST_LIMIT = FIXED_FLOAT_16::FromInt(3);
const FIXED_FLOAT_16 TWO_PI = FIXED_FLOAT_16::FromRaw(411774);

// One look of the worm. The last factor is the share of SEGMENT_UNITS that one segment takes:
// 0x4000 is 0.25, which gives 0.25 * 28 = 7 units at size 1.0. InitInPosition compares against the
// fourth row by its index, so rows must keep their places.
struct TWormType
{
    const char* name;
    const char* head;
    const char* body;
    const char* tail;
    FIXED_FLOAT bodyOriginY;
    FIXED_FLOAT_16 headScale;
    FIXED_FLOAT_16 segmentLengthFactor;
};

// The first row is the default, for any name the others do not match.
const TWormType WORM_TYPES[] = {
    {"", "WormHead", "WormBody", "WormTail", FIXED_FLOAT::FromRaw(0x1000), FIXED_FLOAT_16::FromRaw(0x6666),
     FIXED_FLOAT_16::FromRaw(0x4000)},
    {"Worm2", "Worm2Head", "Worm2Body", "Worm2Tail", FIXED_FLOAT::FromRaw(0x900),
     FIXED_FLOAT_16::FromRaw(0x53F8), FIXED_FLOAT_16::FromRaw(0x3333)},
    {"Worm3", "Worm3Head", "Worm3Body", "Worm3Tail", FIXED_FLOAT::FromRaw(0x900),
     FIXED_FLOAT_16::FromRaw(0x53F8), FIXED_FLOAT_16::FromRaw(0x51EC)},
    {"Worm4", "Worm4Head", "Worm4Body", "Worm4Tail", FIXED_FLOAT::FromRaw(0x900),
     FIXED_FLOAT_16::FromRaw(0x53F8), FIXED_FLOAT_16::FromRaw(0x3333)},
};
// FIXED_FLOAT holds 24.8, so 0x3400 is 52, 0x3C00 is 60 and 0x1400 is 20. The FIXED_FLOAT_16
// scales beside them are 16.16, where 0x8000 is 0.5.
const FIXED_FLOAT HEAD_ORIGIN_X = FIXED_FLOAT::FromRaw(0x3400);
const FIXED_FLOAT HEAD_ORIGIN_Y = FIXED_FLOAT::FromRaw(0x3C00);
const FIXED_FLOAT BODY_ORIGIN_X = FIXED_FLOAT::FromRaw(0x1400);
const FIXED_FLOAT_16 BODY_SCALE = FIXED_FLOAT_16::FromRaw(0x8000);

FIXED_FLOAT_16 Abs(FIXED_FLOAT_16 v)
{
    return v < ZERO ? -v : v;
}

FIXED_FLOAT_16 Smaller(FIXED_FLOAT_16 a, FIXED_FLOAT_16 b)
{
    return a < b ? a : b;
}

// a.x b.y - a.y b.x in 16.16.
FIXED_FLOAT_16 Cross(const TVector2D_16& a, const TVector2D_16& b)
{
    // Positive when b lies counter-clockwise of a, with y up: a = (1, 0) and b = (0, 1) give 1.
    // The steering relies on this sign to choose a side and to notice that a target was passed.
    return a.x * b.y - a.y * b.x;
}

TVector2D_16 Normalized(TVector2D_16 v)
{
    v.Normalize();
    return v;
}

bool HasFrames(const CSpriteSet* set)
{
    return set && set->frames && set->frameCount >= 1;
}

// Returns false so that a caller can log the set's name and fail in one return statement.
bool RefuseSpriteSet(const char* name)
{
    EngineLog(LOG_ERROR, "Worm", "%s: sprite set missing or without frames", name);
    return false;
}

} // namespace

// Starts with the default look, all upgrade factors at 1.0 and no segments. With no medium and
// zero thrust limits, the worm cannot drive itself until ChangeMoveThroughObject gives it a
// medium.
CWorm::CWorm(CGameBase* gameObject)
    : CActor(gameObject), moveThroughObject(nullptr), burrowThrust(), minBurrowThrust(), maxBurrowThrust(),
      turnSpeed(), maxTurnSpeed(), movementHistory(WORM_MOVEMENT_HISTORY), inputBurrowAcceleration(),
      inputTurnSpeed(), inputDirection(), inputLockTicks(0), inputLocked(false), turnTargetDirection(),
      turningToTarget(false), reservedFlag(false), mediumDrag(), segmentCount(0), segmentLength(),
      bodyPoints(10), bodyPointVelocities(10), bodyPointSpacing(), path(nullptr),
      oscillationAmplitude(OSCILLATION_AMPLITUDE), oscillationPhase(), oscillationBlend(),
      oscillationBlendTarget(), oscillationBlendRate(), nitroSpeedFactor(NITRO_SPEED_FACTOR),
      skipSpeedCorrection(false), boundsCollision(false), backgroundCollision(false), actorCollision(false),
      headSprites(nullptr), bodySprites(nullptr), tailSprites(nullptr), headFrameCount(0), bodyFrameCount(0),
      biteFrame(), biteSpeed(), headOriginX(HEAD_ORIGIN_X), headOriginY(HEAD_ORIGIN_Y),
      bodyOriginX(BODY_ORIGIN_X), bodyOriginY(WORM_TYPES[0].bodyOriginY), bodyScale(BODY_SCALE),
      headScale(WORM_TYPES[0].headScale), segmentLengthFactor(WORM_TYPES[0].segmentLengthFactor), eatenMass(),
      sizeScale(ONE), speedUpgrade(ONE), skinUpgrade(ONE), nitroUpgrade(ONE), fireBallUpgradeTier(0),
      targetSizeScale(ONE), exploded(false), explosionCountdown(0), explosionDelay(0), lastMovement(),
      comboCounter(0), comboFloorY(0), sizeFrom(ONE), sizeUndershoot(ONE), sizeOvershoot(ONE), sizeMark1(),
      sizeMark2(), sizePhase(), sizePhaseRate(), skinBlink(false), skinBlinkPosition(), skinBlinkSpeed(),
      piecePositions(WORM_BODY_POINTS + 1), pieceAngles(WORM_BODY_POINTS + 1),
      pieceVelocities(WORM_BODY_POINTS + 1), pieceSprites(WORM_BODY_POINTS + 1), postFillAlphaList(30),
      savedMediumId(0), m_bPolarLocation(false), m_bRedFlash(false)
{
    TakeLocation();
    type = OBJECT_TYPE_WORM;
    // The kind bit every AI actor looks for: without it nobody sees the worm.
    noticeableKinds = 0x1;
    drawingLevel = DRAWING_LEVEL;
    SetShape(BODY_RADIUS);
    collisionMass = BODY_MASS;
    // The same value ApplySize works out for mass 30 and radius 10 at size 1.0.
    collisionInertia = FIXED_FLOAT::FromRaw(306000); // 1195.3
    maxHealth = HEALTH;
    health = HEALTH;
    for (int i = 0; i < WORM_ABILITIES; i++)
    {
        abilityTokensNeeded[i] = ABILITY_TOKENS_NEEDED;
        abilityTokens[i] = 0;
        abilityAvailable[i] = false;
        abilityCharges[i] = 0;
        abilityRunning[i] = false;
        abilityTimer[i] = 0;
    }
    abilityChargesPerGrant[WORM_ABILITY_NITRO] = 1;
    abilityChargesPerGrant[WORM_ABILITY_FIRE_BALL] = FIRE_BALL_CHARGES;
    abilityDuration[WORM_ABILITY_NITRO] = NITRO_TICKS_PER_VALUE;
    abilityDuration[WORM_ABILITY_FIRE_BALL] = 1;
}

CWorm::~CWorm() {}

// Read at construction and again in InitInPosition, so the choice between snow and earth effects
// follows the level the worm is placed in. Without services the location counts as not polar.
void CWorm::TakeLocation()
{
    IGameServices* services = GetGameServices(game);
    m_bPolarLocation = services && services->GetLocationName().IsEqual(POLAR_LOCATION);
}

// Gives BACKGROUND_NONE for no object, which the switches over the medium leave to their empty
// default.
int CWorm::GetMediumVariant() const
{
    return moveThroughObject ? moveThroughObject->variant : BACKGROUND_NONE;
}

// Reads the factor of the level the profile bought. A missing row, or a factor of zero or less,
// counts as 1.0, because the result multiplies size, speed or time and a zero would wipe them out.
FIXED_FLOAT_16 CWorm::UpgradeFactor(int kind) const
{
    IGameServices* services = GetGameServices(game);
    const FIXED_FLOAT_16* values = nullptr;
    int count = 0, level = 0;
    if (!services || !services->GetUpgradeRow(kind, values, count, level) || !values || count < 1)
        return ONE;
    // A level outside the row takes the nearest end: with 4 values, level 9 reads the value at
    // index 3.
    level = level < 0 ? 0 : (level > count - 1 ? count - 1 : level);
    return values[level].Raw() < 1 ? ONE : values[level];
}

// Works out again what depends on sizeScale. segmentCount and segmentLengthFactor must already
// hold their new values.
void CWorm::ApplySize()
{
    segmentLength = segmentLengthFactor * FIXED_FLOAT_16::FromInt(SEGMENT_UNITS) * sizeScale;
    // The points share the length evenly, with one gap fewer than points: 10 segments of 7 units
    // are 70 units over 99 gaps, about 0.71 each.
    bodyPointSpacing = segmentLength * segmentCount / (WORM_BODY_POINTS - 1);
    collisionMass = BODY_MASS * sizeScale;
    const FIXED_FLOAT_16 radius = BODY_RADIUS * sizeScale;
    // Kept around SetShape so that a change of size leaves the worm facing the way it did.
    const TVector2D_16 savedRotation = rotation;
    SetShape(radius);
    rotation = savedRotation;
    // Worked in 24.8 with 64-bit products. Mass 30 is 7680 raw and radius 10 is 2560: 102 * 7680
    // >> 8 = 3060, then 30600, then 306000, which is 1195.3. Mass and radius both grow with the
    // size, so the inertia grows with its cube.
    const int64_t mass8 = collisionMass.Raw() >> 8, radius8 = radius.Raw() >> 8;
    int64_t inertia = (INERTIA_FACTOR_RAW * mass8) >> 8;
    inertia = (inertia * radius8) >> 8;
    inertia = (inertia * radius8) >> 8;
    collisionInertia = FIXED_FLOAT::FromRaw(FixedPointDetail::Wrap(inertia));
    SetupLineOfSight();
}

// Places the worm in the running level, at rest and stretched out straight. It returns false when
// the segment count is out of range, when window, world, level record or sprite manager is absent,
// or when a sprite set is refused; fields set before that point keep their new values.
bool CWorm::InitInPosition(TVector2D_16& startPosition, TVector2D_16& direction, int segments)
{
    segmentCount = segments;
    TakeLocation();
    // The body has 100 points; more segments than that, or a negative
    // count, would stretch the spacing past anything 16.16 holds.
    if (segments < 0 || segments > MAX_SEGMENTS)
    {
        EngineLog(LOG_ERROR, "Worm", "%s: %d body segments, where 0 to 100 fit", "level worm", segments);
        return false;
    }
    IWorldServices* world = GetWorldServices(game);
    CommonString wormType;
    if (!GetPlayWindow(game) || !world || !world->GetWormType(wormType))
        return false;

    const TWormType* look = &WORM_TYPES[0];
    // The default row has an empty name and is skipped here, so an empty or unknown type keeps the
    // look chosen above.
    for (const TWormType& row : WORM_TYPES)
        if (row.name[0] && wormType.IsEqual(row.name))
            look = &row;
    m_bRedFlash = look == &WORM_TYPES[3];
    headOriginX = HEAD_ORIGIN_X;
    headOriginY = HEAD_ORIGIN_Y;
    bodyOriginX = BODY_ORIGIN_X;
    bodyOriginY = look->bodyOriginY;
    bodyScale = BODY_SCALE;
    headScale = look->headScale;
    segmentLengthFactor = look->segmentLengthFactor;
    CSpriteSetManager* manager = game ? game->GetSpriteSetManager() : nullptr;
    if (!manager)
        return false;
    headSprites = manager->GetSpriteSetNamed(look->head);
    if (!HasFrames(headSprites))
        return RefuseSpriteSet(look->head);
    bodySprites = manager->GetSpriteSetNamed(look->body);
    if (!HasFrames(bodySprites))
        return RefuseSpriteSet(look->body);
    tailSprites = manager->GetSpriteSetNamed(look->tail);
    if (!tailSprites)
        return RefuseSpriteSet(look->tail);
    headFrameCount = headSprites->frameCount;
    bodyFrameCount = bodySprites->frameCount;

    // The target is set to the same size, so the worm starts at its bought size with no growth
    // pending. The size must be known before ApplySize derives the segment length and the shape
    // from it.
    sizeScale = UpgradeFactor(0);
    targetSizeScale = sizeScale;
    ApplySize();
    speedUpgrade = UpgradeFactor(1);
    skinUpgrade = UpgradeFactor(2);
    nitroUpgrade = UpgradeFactor(3);
    // A factor of 2.0 gives 990 ticks, 30 seconds of nitro instead of 15.
    abilityDuration[WORM_ABILITY_NITRO] =
        (FIXED_FLOAT_16::FromInt(NITRO_TICKS_PER_VALUE) * nitroUpgrade).ToInt();
    IGameServices* services = GetGameServices(game);
    const FIXED_FLOAT_16* values = nullptr;
    int count = 0, level = 0;
    fireBallUpgradeTier = 0;
    if (services && services->GetUpgradeRow(4, values, count, level))
        // The tiers start at the third level bought: 3, 4 and 5 give 1, 2, 3.
        fireBallUpgradeTier = level >= 3 && level <= 5 ? level - 2 : 0;
    // Tier 2 makes a grant worth 5 fire balls instead of 3.
    abilityChargesPerGrant[WORM_ABILITY_FIRE_BALL] = FIRE_BALL_CHARGES + fireBallUpgradeTier;

    position = startPosition;
    // Rotation and movement direction start as the same unit vector, and the body is laid out
    // along it. An unnormalised heading would stretch the gaps between the points.
    const TVector2D_16 heading = Normalized(direction);
    rotation = heading;
    movementDirection = heading;
    speed = ZERO;

    bodyPoints.Empty();
    bodyPointVelocities.Empty();
    bodyPoints.Add(position);
    bodyPointVelocities.Add(TVector2D_16());
    // Each point lies one spacing behind the one before, so the chain starts exactly taut and
    // BodyFollowHead has nothing to pull until the head moves.
    for (int i = 1; i < WORM_BODY_POINTS; i++)
    {
        bodyPoints.Add(bodyPoints[i - 1] - heading * bodyPointSpacing);
        bodyPointVelocities.Add(TVector2D_16());
    }
    // Added from tail to head, so the head's position is the newest point and CommitMovement can
    // go on appending from there.
    if (path)
        for (int i = bodyPoints.GetCount() - 1; i >= 0; i--)
            path->AddPoint(bodyPoints[i]);
    // ApplySize has already placed the line of sight, but from the old position and heading.
    SetupLineOfSight();
    return true;
}

// Clears motion, steering, abilities and the pieces of a destroyed worm, and restores full health.
// The look, the upgrades, the size and the body points stay as they are; InitInPosition sets
// those.
void CWorm::Reset()
{
    position = previousPosition = TVector2D_16();
    speed = ZERO;
    movementDirection = TVector2D_16();
    acceleration = ZERO;
    accelerationDirection = TVector2D_16();
    StopDestructionAnimation();
    StopTakeDamageAnimation();
    // With no medium recorded, the next ChangeMoveThroughObject sees neither sky nor earth as the
    // previous one, so entering the first medium throws up no burst.
    moveThroughObject = nullptr;
    minBurrowThrust = maxBurrowThrust = burrowThrust = ZERO;
    turnSpeed = maxTurnSpeed = mediumDrag = ZERO;
    movementHistory.Clear();
    inputBurrowAcceleration = inputTurnSpeed = ZERO;
    inputDirection = TVector2D_16();
    inputLockTicks = 0;
    inputLocked = false;
    turnTargetDirection = TVector2D_16();
    turningToTarget = false;
    oscillationPhase = oscillationBlend = oscillationBlendTarget = oscillationBlendRate = ZERO;
    for (int i = 0; i < WORM_ABILITIES; i++)
    {
        abilityAvailable[i] = false;
        abilityRunning[i] = false;
        abilityCharges[i] = 0;
        abilityTimer[i] = 0;
        abilityTokens[i] = 0;
    }
    skipSpeedCorrection = false;
    boundsCollision = backgroundCollision = actorCollision = false;
    health = maxHealth;
    destroyed = false;
    exploded = false;
    explosionCountdown = 0;
    explosionDelay = 0;
    comboCounter = 0;
    piecePositions.Empty();
    pieceAngles.Empty();
    pieceVelocities.Empty();
    pieceSprites.Empty();
}

// ---------------------------------------------------------------------------
// Steering

void CWorm::SetBurrowAcceleration(FIXED_FLOAT_16 a)
{
    if (destroyed)
        return;
    // While the input is locked the thrust stays as it is, but the raw value is still stored
    // below, so UpdateInput can apply it once the lock ends.
    if (!inputLocked)
    {
        IPlayWindow* window = GetPlayWindow(game);
        FIXED_FLOAT_16 low, high;
        // The dash mode brings its own limits: neither the medium, nitro nor the speed upgrade
        // changes them.
        if (window && window->GetGameMode() == GAME_MODE_DASH)
        {
            low = DASH_MIN_THRUST;
            high = window->GetDashThrust();
        }
        else
        {
            // Nitro replaces the speed upgrade rather than adding to it. In earth it widens the
            // range from 35..450 to 87.5..1125; in the air both limits are 0, so it gives no
            // thrust there.
            const FIXED_FLOAT_16 k = IsNitroRunning() ? nitroSpeedFactor : speedUpgrade;
            low = k * minBurrowThrust;
            high = k * maxBurrowThrust;
        }
        // An input of 0.5 in earth with no upgrade gives 35 + 415 * 0.5 = 242.5, and 0 still gives
        // 35. The clamp below holds inputs outside 0 to 1 at the limits.
        FIXED_FLOAT_16 thrust = low + (high - low) * a;
        thrust = thrust < low ? low : (thrust > high ? high : thrust);
        burrowThrust = thrust;
    }
    inputBurrowAcceleration = a;
}

void CWorm::SetTurnSpeed(FIXED_FLOAT_16 s)
{
    if (destroyed)
        return;
    if (!inputLocked)
    {
        // s is a share of the medium's turn rate, positive for counter-clockwise: -0.5 in earth is
        // -135 degrees a second. In the air the limit is 0, so the result is 0 whatever the input.
        FIXED_FLOAT_16 rate = s * maxTurnSpeed;
        if (rate > maxTurnSpeed)
            rate = maxTurnSpeed;
        else if (rate < -maxTurnSpeed)
            rate = -maxTurnSpeed;
        turnSpeed = rate;
        // A plain turn drops any target. TurnToDirection therefore sets its target after calling
        // this method, not before.
        turningToTarget = false;
    }
    inputTurnSpeed = s;
}

void CWorm::TurnToDirection(const TVector2D_16& d, FIXED_FLOAT_16 s)
{
    // A zero vector has no direction to turn to and is ignored.
    if (destroyed || d == TVector2D_16())
        return;
    if (!inputLocked)
    {
        SetTurnSpeed(s);
        // With no turn rate the target would never be reached, so none is set.
        if (s != ZERO)
        {
            turnTargetDirection = Normalized(d);
            turningToTarget = true;
        }
    }
    inputDirection = turnTargetDirection;
}

TVector2D_16 CWorm::GetDirection() const
{
    return movementDirection;
}

// Without a stored direction UpdateInput falls back to the plain turn rate.
void CWorm::ClearInputDirection()
{
    inputDirection = TVector2D_16();
}

// Puts the stored input through the setters again after the limits have changed. While locked it
// does nothing unless forced.
void CWorm::UpdateInput(bool force)
{
    if (!force && inputLocked)
        return;
    const bool wasLocked = inputLocked;
    // The setters only store their input while locked, so the lock is lifted for these calls and
    // put back at the end.
    inputLocked = false;
    SetBurrowAcceleration(inputBurrowAcceleration);
    if (inputDirection != TVector2D_16())
    {
        const FIXED_FLOAT_16 magnitude = Abs(inputTurnSpeed);
        // The sign picks the shorter way round: heading (1, 0) with a wanted (0, -1) gives -1, so
        // the rate is made negative and the worm turns clockwise. A direction straight behind
        // gives 0 and turns counter-clockwise.
        const FIXED_FLOAT_16 cross = Cross(movementDirection, inputDirection);
        // A copy: TurnToDirection writes the stored direction.
        const TVector2D_16 target = inputDirection;
        TurnToDirection(target, cross < ZERO ? -magnitude : magnitude);
    }
    else
        SetTurnSpeed(inputTurnSpeed);
    inputLocked = wasLocked;
}

// ---------------------------------------------------------------------------
// Media

void CWorm::SetMediumRow(FIXED_FLOAT_16 minThrust, FIXED_FLOAT_16 maxThrust, FIXED_FLOAT_16 maxTurn,
                         FIXED_FLOAT_16 drag, FIXED_FLOAT_16 blendTarget)
{
    minBurrowThrust = minThrust;
    maxBurrowThrust = maxThrust;
    maxTurnSpeed = maxTurn;
    mediumDrag = drag;
    // Must be set before the rate, which is the remaining difference times 2. From 0 to 1.0 the
    // rate is 2 a second, about 0.06 a tick, so RunProcess arrives after some 17 ticks.
    oscillationBlendTarget = blendTarget;
    // The wave reaches its new strength in half a second.
    oscillationBlendRate = (oscillationBlendTarget - oscillationBlend) * 2;
}

void CWorm::EmitMediumBurst(int fullCount, int reducedCount)
{
    IGameServices* services = GetGameServices(game);
    if (!services)
        return;
    services->BurstGameEffect(m_bPolarLocation ? GAME_EFFECT_EARTH_BURST_SNOW : GAME_EFFECT_EARTH_BURST,
                              position, services->IsDeviceGLES2() ? fullCount : reducedCount);
}

// Switches the limits, drag and wave to those of the new medium, adds the effects of crossing
// over, and applies the stored input to the new limits. A null object leaves the old limits in
// force.
void CWorm::ChangeMoveThroughObject(CBackgroundObject* object)
{
    // Read before moveThroughObject is replaced below, because the bursts depend on which medium
    // the worm comes from.
    const int previous = GetMediumVariant();
    const int medium = object ? object->variant : BACKGROUND_NONE;
    switch (medium)
    {
    case BACKGROUND_EARTH:
        SetMediumRow(EARTH_MIN_THRUST, EARTH_MAX_THRUST, MAX_TURN, EARTH_DRAG, ONE);
        // The turn rate the worm brings in is kept for 6 ticks, about 0.18 s, before the player's
        // steering counts again. This holds on entering from rock as well as from the air.
        inputLockTicks = INPUT_LOCK_TICKS;
        inputLocked = true;
        if (previous == BACKGROUND_SKY)
            EmitMediumBurst(EARTH_ENTRY_PARTICLES, EARTH_ENTRY_PARTICLES_REDUCED);
        break;
    case BACKGROUND_SKY:
        // No thrust and no turning in the air: gravity and drag alone shape the flight, and the
        // body wave fades out.
        SetMediumRow(ZERO, ZERO, ZERO, AIR_DRAG, ZERO);
        // BodyFall runs only in earth and rock. Without this the points would land again with the
        // fall speed they had before the jump.
        for (int i = 0; i < bodyPointVelocities.GetCount(); i++)
            bodyPointVelocities[i] = TVector2D_16();
        if (previous == BACKGROUND_EARTH)
            EmitMediumBurst(EARTH_EXIT_PARTICLES, EARTH_EXIT_PARTICLES_REDUCED);
        break;
    case BACKGROUND_ROCK:
        SetMediumRow(ROCK_MIN_THRUST, ROCK_MAX_THRUST, MAX_TURN, ROCK_DRAG, ROCK_BLEND);
        // Coming from another medium, the speed is measured from the last step. A step of (0.3,
        // 0.4) is 0.5 long, so 16.5 a second; it rises by more than 0.05 and 0.3 / 0.4 is below 1,
        // so 5.5 remain. The rise is tested first, which also keeps the division away from zero.
        if (moveThroughObject)
        {
            const TVector2D_16 moved = position - previousPosition;
            speed = moved.Length() * TICKS_PER_SECOND;
            if (moved.y >= ROCK_CLIMB_RISE && moved.x / moved.y < ONE)
                speed = speed / ROCK_CLIMB_SLOWDOWN;
        }
        break;
    default:
        break;
    }
    moveThroughObject = object;
    if (inputLocked)
    {
        // The thrust follows the new medium at once; the turn waits.
        inputLocked = false;
        SetBurrowAcceleration(inputBurrowAcceleration);
        inputLocked = true;
    }
    else
        UpdateInput(false);
}

// ---------------------------------------------------------------------------
// The tick

void CWorm::RunProcess()
{
    // Death is its own process.
    if (destroyed)
    {
        RunDestroyedProcess();
        return;
    }

    // Both timers are counted before the input is applied again, so one UpdateInput serves both.
    // When nitro ends in earth at full input, the thrust falls from 1125 to 450 with a speed
    // upgrade of 1.0.
    bool abilityEnded = false;
    if (abilityRunning[WORM_ABILITY_NITRO] && --abilityTimer[WORM_ABILITY_NITRO] <= 0)
    {
        abilityRunning[WORM_ABILITY_NITRO] = false;
        abilityEnded = true;
        if (IPlayWindow* window = GetPlayWindow(game))
            window->UpdateGameplayMusic();
    }
    if (abilityRunning[WORM_ABILITY_FIRE_BALL] && --abilityTimer[WORM_ABILITY_FIRE_BALL] <= 0)
    {
        abilityRunning[WORM_ABILITY_FIRE_BALL] = false;
        abilityEnded = true;
    }
    // Forced, because during an input lock the nitro thrust would otherwise stay in force until
    // the lock ran out.
    if (abilityEnded)
        UpdateInput(true);

    if (inputLocked && --inputLockTicks <= 0)
    {
        // Cleared first: UpdateInput without force returns at once while the lock is on.
        inputLocked = false;
        UpdateInput(false);
    }

    // These two describe the current tick and start clear. backgroundCollision is left alone,
    // since CorrectSpeed still needs it in the tick after a hit.
    boundsCollision = false;
    actorCollision = false;
    // Force and heading are set before the base step. The rotation is copied from the heading
    // afterwards, and the combo and level checks look at the position that step leaves.
    ApplyMediumForce();
    CActor::RunProcess();
    rotation = movementDirection;
    EndComboIfLanded();
    ClampToLevel();

    if (oscillationBlend != oscillationBlendTarget)
    {
        const FIXED_FLOAT_16 next = oscillationBlend + oscillationBlendRate * DT;
        const bool rising = oscillationBlendTarget > oscillationBlend;
        // Takes the target itself once the next value would reach or pass it, so the blend ends
        // exactly there and does not swing around it. A zero rate could never arrive and jumps to
        // the target.
        oscillationBlend = (rising && next >= oscillationBlendTarget) ||
                                   (!rising && next <= oscillationBlendTarget) || oscillationBlendRate == ZERO
                               ? oscillationBlendTarget
                               : next;
    }

    if (biteSpeed != ZERO)
    {
        // The bite speed is in frames a tick: 4 head frames at 0.5 last 8 ticks. After the last
        // frame both values return to 0, which marks the bite as over.
        biteFrame += biteSpeed;
        if (biteFrame >= FIXED_FLOAT_16::FromInt(headFrameCount))
            biteFrame = biteSpeed = ZERO;
    }
    BiteOnSight();
    ProcessSmoothSetWeightScale();
    SkinBlinkRun();
}

void CWorm::ApplyMediumForce()
{
    switch (GetMediumVariant())
    {
    case BACKGROUND_ROCK:
        TurnBackToHorizontalInRock();
        // Then burrowing as in earth.
        [[fallthrough]];
    case BACKGROUND_EARTH:
    {
        Turn();
        // Drag grows with the speed, so each thrust has a speed at which the two balance: 450 /
        // 1.5 = 300 in earth, 135 / 3 = 45 in rock.
        const FIXED_FLOAT_16 drag = mediumDrag * speed;
        // The acceleration is kept as a non-negative amount, and its direction tells driving from
        // braking.
        if (burrowThrust >= drag)
        {
            acceleration = burrowThrust - drag;
            accelerationDirection = movementDirection;
        }
        else
        {
            acceleration = drag - burrowThrust;
            accelerationDirection = -movementDirection;
        }
        break;
    }
    case BACKGROUND_SKY:
        MoveInTheAir();
        break;
    default:
        break;
    }
}

void CWorm::TurnBackToHorizontalInRock()
{
    // A worm heading upward in rock is turned level at the full rate on the side it already faces.
    // Heading (0.6, 0.8) gets the target (1, 0) and a rate of -1, clockwise; (-0.6, 0.8) gets (-1,
    // 0) and +1. This runs before Turn, so the same tick already bends the path.
    if (movementDirection.y > ZERO)
    {
        const FIXED_FLOAT_16 sx = movementDirection.x < ZERO ? -ONE : ONE;
        TurnToDirection(TVector2D_16(sx, ZERO), -sx);
    }
    if (turnTargetDirection.y > ZERO)
    {
        const TVector2D_16& t = turnTargetDirection;
        // When the target is on the other side and the turn would lead over the top, it is
        // reversed to go round below. Facing left with a target up to the right, a clockwise turn
        // would climb; counter-clockwise goes through down.
        if ((t.x > ZERO && movementDirection.x < ZERO && turnSpeed < ZERO) ||
            (t.x < ZERO && movementDirection.x > ZERO && turnSpeed > ZERO))
            turnSpeed = -turnSpeed;
        turnTargetDirection = TVector2D_16(t.x < ZERO ? -ONE : ONE, ZERO);
    }
}

// Turns the heading by one tick's angle and stops at the target if there is one. Without the
// rotator's tables the heading stays as it is.
void CWorm::Turn()
{
    const CQuandelImageRotatorScaler* rotator =
        GetGameServices(game) ? GetGameServices(game)->GetRotator() : nullptr;
    if (!rotator || !rotator->sinTable65536 || !rotator->cosTable65536)
        return;
    // At 270 degrees a second one tick turns about 8.18 degrees. The table lookup is given an
    // angle from 0 up to a full turn, so -8.18 becomes about 351.82.
    int32_t angle = (turnSpeed * DT).ToFixed().Raw() % kFullTurnDegrees24_8;
    if (angle < 0)
        angle += kFullTurnDegrees24_8;
    const int i = rotator->GetLookupIndex(FIXED_FLOAT::FromRaw(angle));
    const FIXED_FLOAT_16 s = FIXED_FLOAT_16::FromRaw(rotator->sinTable65536[i]);
    const FIXED_FLOAT_16 c = FIXED_FLOAT_16::FromRaw(rotator->cosTable65536[i]);
    const TVector2D_16 old = movementDirection;
    // Normalised again each time, because table rounding would otherwise let the length drift over
    // many ticks.
    TVector2D_16 turned = Normalized(TVector2D_16(old.x * c - old.y * s, old.y * c + old.x * s));
    if (turningToTarget)
    {
        // A sign change means this step passed the target. With the target 5 degrees ahead and a
        // step of 8.18, the cross product goes from about 0.087 to -0.055, and the heading is set
        // to the target itself. Passing the direction opposite the target changes the sign the
        // other way and does not count as arriving.
        const FIXED_FLOAT_16 before = Cross(old, turnTargetDirection);
        const FIXED_FLOAT_16 after = Cross(turned, turnTargetDirection);
        const bool ccwReached = before >= ZERO && after <= ZERO;
        const bool cwReached = before <= ZERO && after >= ZERO;
        if ((turnSpeed > ZERO && ccwReached) || (turnSpeed < ZERO && cwReached) ||
            (turnSpeed == ZERO && (ccwReached || cwReached)))
        {
            turned = turnTargetDirection;
            turnSpeed = ZERO;
            turningToTarget = false;
        }
    }
    movementDirection = turned;
}

void CWorm::MoveInTheAir()
{
    IWorldServices* world = GetWorldServices(game);
    const TVector2D_16 gravity = world ? world->GetGravityVector() : TVector2D_16();
    // Drag works against the whole velocity: at speed 50 it takes 15 a second per second. Without
    // a world there is no gravity, only drag.
    TVector2D_16 force = gravity - GetSpeedVector() * mediumDrag;
    // The length must be taken before Normalize reduces the vector to a direction.
    acceleration = force.Length();
    force.Normalize();
    accelerationDirection = force;

    IGameServices* services = GetGameServices(game);
    if (!services)
        return;
    const bool rising = movementDirection.y > ZERO;
    services->BurstGameEffect(m_bPolarLocation ? GAME_EFFECT_AIR_TRAIL_SNOW : GAME_EFFECT_AIR_TRAIL, position,
                              rising && services->IsDeviceGLES2() ? AIR_TRAIL_PARTICLES_RISING : 1);
    // Falling back down shows the player has found the controls.
    IPlayWindow* window = GetPlayWindow(game);
    if (movementDirection.y < ZERO && !services->IsTooltipLearned(TOOLTIP_CONTROLS) && window &&
        window->IsShowingTooltip(TOOLTIP_CONTROLS) && !window->IsShowingTooltip(TOOLTIP_BLOCKING_CONTROLS))
        window->HideAndMarkShownTooltip(TOOLTIP_CONTROLS);
}

// Ends the combo when the worm rests in the unit of the combo floor, is at or below that floor, or
// has stopped falling. The last case compares two ticks: a step down followed by one that is not
// down.
void CWorm::EndComboIfLanded()
{
    const FIXED_FLOAT_16 y = position.y;
    const FIXED_FLOAT_16 dy = y - previousPosition.y;
    const FIXED_FLOAT_16 dx = position.x - previousPosition.x;
    // The shift rounds down, so a y of -0.5 lies in unit -1, not 0.
    const bool restingAtSurface =
        y < ZERO && (y.Raw() >> 16) == comboFloorY && lastMovement.y == ZERO && dy == ZERO;
    // Compared in 64 bits because the floor in whole units, scaled to 16.16, may not fit in 32.
    const bool belowSurface = int64_t(y.Raw()) <= int64_t(comboFloorY) * 65536;
    const bool stoppedFalling = lastMovement.y < ZERO && !(dy < ZERO);
    if (restingAtSurface || belowSurface || stoppedFalling)
        comboCounter = 0;
    // Stored last, since the tests above need the movement of the tick before.
    lastMovement = TVector2D_16(dx, dy);
}

void CWorm::ClampToLevel()
{
    IWorldServices* world = GetWorldServices(game);
    if (!world)
        return;
    const TRect2D_16 level = world->GetLayoutRect();
    // The height is negative: a top of 100 with a height of -400 puts the bottom at -300.
    const FIXED_FLOAT_16 bottom = level.y + level.height;
    const FIXED_FLOAT_16 right = level.x + level.width;
    bool clamped = false;
    if (position.x < level.x)
    {
        position.x = level.x;
        clamped = true;
    }
    if (position.y < bottom)
    {
        position.y = bottom;
        clamped = true;
    }
    if (position.x > right)
    {
        position.x = right;
        clamped = true;
    }
    if (position.y > level.y)
    {
        position.y = level.y;
        clamped = true;
    }
    if (!clamped)
        return;
    // The level's edge counts as a background hit, so CorrectSpeed also limits the step and speed
    // here. The sampling positions are set again to end at the clamped point.
    boundsCollision = true;
    backgroundCollision = true;
    SetSamplingPositions(previousPosition, position);
}

// ---------------------------------------------------------------------------
// After the collisions

void CWorm::BackgroundCollisionOccured()
{
    boundsCollision = true;
    backgroundCollision = true;
}

// Keeps a push out of the background from becoming a leap or a gain in speed. The step is first
// held to 1.5 times the last one; in a later tick without contact the speed falls to what the
// slowest recent step allows.
void CWorm::CorrectSpeed(bool moveBack)
{
    FIXED_FLOAT_16 moved = (position - previousPosition).Length();
    if (backgroundCollision)
    {
        const int held = movementHistory.GetCount();
        if (held > 0)
        {
            const FIXED_FLOAT_16 limit = movementHistory[held - 1] * BUMP_STEP_FACTOR;
            // After a last step of 4 the limit is 6: a step of 10 is cut to 6 along the same line,
            // and the speed to at most 198. A last step of 0 sets no limit, or a worm that once
            // stood still could not move again.
            if (limit > ZERO && limit < moved)
            {
                position = previousPosition + UnitVector(previousPosition, position) * limit;
                speed = Smaller(speed, limit * TICKS_PER_SECOND);
                moved = limit;
            }
        }
        // A hit sets both flags, and RunProcess clears only boundsCollision. This part therefore
        // waits for the first tick without contact, acts once and then clears backgroundCollision.
        if (!boundsCollision)
        {
            FIXED_FLOAT_16 smallest = moved;
            for (int i = 0; i < held; i++)
            {
                const FIXED_FLOAT_16 step = movementHistory[i];
                // Steps of 0 are passed over, as they would bring the worm to a halt. With steps
                // 6, 4 and 2 on record and a current step of 5, the smallest is 2 and the speed is
                // capped at 66.
                if (step > ZERO && step < smallest)
                    smallest = step;
            }
            if (smallest < moved)
            {
                if (moveBack)
                    position = previousPosition + UnitVector(previousPosition, position) * smallest;
                speed = Smaller(speed, smallest * TICKS_PER_SECOND);
            }
            backgroundCollision = false;
        }
    }
    // Added after the tests, so that the newest entry above is still the previous tick's step.
    movementHistory.Add(moved);
}

// Finishes the tick once the collisions have settled the position. The head is corrected first
// because the body hangs on it; falling comes before following, so links that the fall has
// stretched can be pulled in again.
void CWorm::CommitMovement(bool /*placeBody*/)
{
    // The skip holds for one tick and clears itself.
    if (skipSpeedCorrection)
        skipSpeedCorrection = false;
    else
        CorrectSpeed(true);
    if (bodyPoints.GetCount() > 0)
        bodyPoints[0] = position;
    if (path)
        path->AddPoint(position);
    // In the air the points do not fall on their own but follow the head's flight.
    const int medium = GetMediumVariant();
    if (medium == BACKGROUND_EARTH || medium == BACKGROUND_ROCK)
        BodyFall();
    BodyFollowHead();
    BodyOscillationAnimationRun();
}

void CWorm::BodyFall()
{
    IWorldServices* world = GetWorldServices(game);
    if (!world)
        return;
    // Half the head's width, the height above the surface at which a body point comes to rest.
    const FIXED_FLOAT_16 d = shapeKind == SHAPE_KIND_CIRCLE
                                 ? FIXED_FLOAT_16::FromRaw(GetBoundingRect().width.Raw() / 2)
                                 : FLAT_HEAD_HALF_WIDTH;
    const FIXED_FLOAT_16 surface = world->GetSurfaceY();
    const FIXED_FLOAT_16 fallStep = world->GetBodyFallAcceleration() * DT;
    const int count = bodyPoints.GetCount() < bodyPointVelocities.GetCount() ? bodyPoints.GetCount()
                                                                             : bodyPointVelocities.GetCount();
    // Starts at 1 because point 0 is the head, which CommitMovement has just placed.
    for (int i = 1; i < count; i++)
    {
        TVector2D_16& point = bodyPoints[i];
        TVector2D_16& velocity = bodyPointVelocities[i];
        // With the surface at 0 and a half width of 10, a point at 30 falls faster from tick to
        // tick and is stopped at 10. From there on this test fails and its fall speed is cleared.
        if (point.y - d > surface)
        {
            const FIXED_FLOAT_16 fallSpeed = velocity.Length() + fallStep;
            velocity = TVector2D_16(ZERO, -fallSpeed);
            point.y -= fallSpeed * DT;
            if (point.y < surface + d)
                point.y = surface + d;
        }
        else
            velocity = TVector2D_16();
    }
}

void CWorm::BodyFollowHead()
{
    // Pulled taut from the head; the pull stops at the first slack link.
    for (int i = 0; i + 1 < bodyPoints.GetCount(); i++)
    {
        // A slack link passes no pull on, so the points behind it stay where they are. With a
        // spacing of 0.7 and a gap of 1.0, the next point moves 0.3 towards the one before it.
        if (SegmentLength(bodyPoints[i], bodyPoints[i + 1]) <= bodyPointSpacing)
            break;
        bodyPoints[i + 1] = bodyPoints[i] + UnitVector(bodyPoints[i], bodyPoints[i + 1]) * bodyPointSpacing;
    }
}

// Advances the wave by the distance moved this tick, so it stands still with the worm. From 3
// units a tick upward the step is the distance / 33, and 3 / 33 is the medium step of 1/11, so the
// wave does not jump between the two.
void CWorm::BodyOscillationAnimationRun()
{
    const FIXED_FLOAT_16 m = (position - previousPosition).Length();
    FIXED_FLOAT_16 step;
    if (m == ZERO)
        step = ZERO;
    else if (m <= WAVE_SLOW_LIMIT)
        step = WAVE_SLOW_STEP;
    else if (m < WAVE_FAST_LIMIT)
        step = WAVE_MEDIUM_STEP;
    else
        step = m * DT < WAVE_SLOW_STEP ? WAVE_SLOW_STEP : m * DT;
    // The phase runs downward and is brought back by one full turn, which keeps it from growing
    // without end in 16.16.
    oscillationPhase -= step;
    if (oscillationPhase > TWO_PI)
        oscillationPhase -= TWO_PI;
    else if (oscillationPhase < -TWO_PI)
        oscillationPhase += TWO_PI;
}

// ---------------------------------------------------------------------------
// Queries

void CWorm::OffsetPosition(TVector2D_16 offset)
{
    // The body points move along with the head; otherwise BodyFollowHead would see a huge gap and
    // drag the whole body after it.
    CActor::OffsetPosition(offset);
    for (int i = 0; i < bodyPoints.GetCount(); i++)
        bodyPoints[i] += offset;
}

// After a hit with an actor the speed the worm holds counts; otherwise the speed measured from its
// movement does.
TVector2D_16 CWorm::GetActualSpeedVector() const
{
    return actorCollision ? GetSpeedVector() : GetMovementSpeedVector();
}

TVector2D_16 CWorm::GetActualSpeedVectorAt(const TVector2D_16& p) const
{
    if (actorCollision)
        return GetSpeedVectorAt(p);
    const TVector2D_16 measured = GetMovementSpeedVector();
    // Adds the turning about the centre, with p taken relative to it: an angular speed of 3 at p =
    // (0, 2) adds (-6, 0).
    return TVector2D_16(measured.x - angularSpeed * p.y, measured.y + angularSpeed * p.x);
}

FIXED_FLOAT_16 CWorm::GetActualSpeed() const
{
    return GetActualSpeedVector().Length();
}

// The mean step length per tick, not per second. It is summed in 64 bits so that long steps cannot
// overflow, and is 0 while the history is empty.
FIXED_FLOAT_16 CWorm::GetAvgMovement() const
{
    const int count = movementHistory.GetCount();
    if (count == 0)
        return ZERO;
    int64_t sum = 0;
    for (int i = 0; i < count; i++)
        sum += movementHistory[i].Raw();
    return FIXED_FLOAT_16::FromRaw(static_cast<int32_t>(sum / count));
}

int CWorm::SetupLineOfSight()
{
    // The circle grows with the worm: a size of 2.0 gives a radius of 30.
    lineOfSight.SetShape(LINE_OF_SIGHT_RADIUS * sizeScale);
    ProcessLineOfSight();
    return 1;
}

// At speed 300 the circle's centre lies 60 units ahead of the head, and for a standing worm on the
// head itself.
void CWorm::ProcessLineOfSight()
{
    // A fifth of a second of travel ahead of the mouth.
    lineOfSight.position = position + movementDirection * (GetActualSpeed() / 5);
}

bool CWorm::CanCollideWith(CDynamicObject* /*other*/)
{
    return true;
}
