/*
 * Moves, turns and destroys the bodies of a level, one tick at a time. RunProcess first counts
 * down a running destruction, then steps the position through the virtual Move, records the path
 * for sampling, turns the shape and updates a parachute in use. Destroy sets the destroyed state,
 * tells the observers and starts the animation whose counter later lets RunProcess mark the object
 * removed. The parachute is a separate object owned by the world and linked both ways, so its own
 * destroyed event must come back through NotifyObjectEvent to clear the link. Positions are 16.16
 * with y up, while explosion frames are 24.8.
 */
#include "DynamicObject.h"

#include "Actor.h"
#include "ActorWithAI.h"
#include "DibBitmap.h"
#include "DrawHelpers.h"
#include "EngineConstants.h"
#include "GameBase.h"
#include "ObjectDrawer.h"
#include "Parachute.h"
#include "SpriteSet.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
// Rounded down: 33 ticks add up to 65505 of 65536, so a steady body reports slightly less than its
// set speed through GetMovementSpeedVector.
const FIXED_FLOAT_16 DT = FIXED_FLOAT_16::FromRaw(1985); // 1/33 s
const FIXED_FLOAT_16 TICKS_PER_SECOND = FIXED_FLOAT_16::FromInt(33);
const FIXED_FLOAT_16 MOTION_LIMIT = FIXED_FLOAT_16::FromInt(1000);
// Accelerated motion below these stops: a body pushed against a wall would
// otherwise creep forever.
const FIXED_FLOAT_16 SPEED_FLOOR = FIXED_FLOAT_16::FromRaw(6554);  // 0.1
const FIXED_FLOAT_16 ANGULAR_FLOOR = FIXED_FLOAT_16::FromRaw(655); // 0.01
// Radians to degrees, applied with a minus sign: a positive angular speed
// turns anticlockwise with y up.
const FIXED_FLOAT_16 RADIANS_TO_DEGREES = FIXED_FLOAT_16::FromRaw(3756080); // 57.3132
// Scaling a velocity or force by 0.1 before normalising keeps the dividend
// below 2048.0, the reach of the 16.16 division.
const FIXED_FLOAT_16 ONE_TENTH = FIXED_FLOAT_16::FromRaw(6554);
const int64_t OUTSIDE_LEVEL_MARGIN = int64_t(1000) << 16;
const uint32_t GROUND_LEVEL_TOP = 20u << 16; // 20.0
const int CHAIN_EXPLOSION_TICKS = 11;
const FIXED_FLOAT_16 CHAIN_EXPLOSION_RADIUS = FIXED_FLOAT_16::FromInt(60);
const FIXED_FLOAT_16 PARACHUTE_DRAG = FIXED_FLOAT_16::FromInt(15);

const FIXED_FLOAT EXPLOSION_FRAME_STEP = FIXED_FLOAT::FromRaw(102); // about 0.4 a tick
const FIXED_FLOAT_16 ALPHA_OPAQUE = FIXED_FLOAT_16::FromInt(255);
const FIXED_FLOAT_16 FLASH_START_SCALE = FIXED_FLOAT_16::FromRaw(1311); // 0.02
const FIXED_FLOAT_16 FLASH_GROWTH = FIXED_FLOAT_16::FromRaw(6554);      // 0.1 a tick
const FIXED_FLOAT_16 FLASH_FADE_STEP = FIXED_FLOAT_16::FromInt(20);
const FIXED_FLOAT_16 EXPLOSION_SCALE = FIXED_FLOAT_16::FromRaw(98304); // 1.5
// The burst is centred this far below the object's position.
const FIXED_FLOAT_16 EXPLOSION_DROP = FIXED_FLOAT_16::FromInt(10);
const int64_t EXPLOSION_DRAW_MARGIN = int64_t(50) << 16;
const int PROJECTILE_EXPLOSION_SOUND = 8;
const int FIRST_VEHICLE_EXPLOSION_SOUND = 9;
const int VEHICLE_EXPLOSION_SOUND_END = 12;
const int DRILL_BOMB_VARIANT = 7;

const FIXED_FLOAT_16 SWING_LIMIT = FIXED_FLOAT_16::FromInt(5);
const FIXED_FLOAT_16 SWING_STEP = FIXED_FLOAT_16::FromRaw(19661);   // 0.3 degrees a tick
const FIXED_FLOAT_16 CANOPY_SHRINK = FIXED_FLOAT_16::FromRaw(2621); // 0.04 a tick
const int CANOPY_FADE_STEP = 16;
const int ALPHA_INVISIBLE = -255;

FIXED_FLOAT_16 Clamp(FIXED_FLOAT_16 value, FIXED_FLOAT_16 low, FIXED_FLOAT_16 high)
{
    return value < low ? low : (value > high ? high : value);
}

FIXED_FLOAT_16 Abs(FIXED_FLOAT_16 value)
{
    return value < ZERO ? -value : value;
}

TVector2D_16 Scaled(FIXED_FLOAT_16 s, const TVector2D_16& v)
{
    return TVector2D_16(s * v.x, s * v.y);
}

CParachute* MakeParachute(CGameBase* game)
{
    return new CParachute(game);
}

bool HasFrames(const CSpriteSet* set)
{
    return set && set->frames && set->frameCount > 0;
}

} // namespace

// Built on first use, so kinds may register during static initialisation. Apart from the parachute
// factory the entries start null and must be tested before a call.
TObjectKindHooks& ObjectKindHooks()
{
    static TObjectKindHooks s_Hooks = {MakeParachute, nullptr, nullptr, nullptr};
    return s_Hooks;
}

CDynamicObject::CDynamicObject(CGameBase* gameObject)
    : CObjectWithShape(gameObject), chainDepth(0), noticeMask(0), noticeableKinds(0), previousPosition(),
      accelerationDirection(), movementDirection(), acceleration(), maxAcceleration(MOTION_LIMIT), speed(),
      maxSpeed(MOTION_LIMIT), groundFriction(), airDrag(), sampleStart(), sampleEnd(), rotationBeforeTurn(),
      angularAcceleration(), maxAngularAcceleration(MOTION_LIMIT), angularSpeed(),
      maxAngularSpeed(MOTION_LIMIT), rotationAtTickStart(), rotationAtTickEnd(), destroyed(false),
      destroyedByWorm(false), destructionAnimationRunning(false), destructionCounter(0),
      particleEffectIndex(-1), observers(10), maxHealth(), explosionFrame(), explosionFrameStep(),
      explosionFrameCount(), explosionAlpha(), explosionFadeStep(), flashScale(), flashAlpha(),
      flashFadeStep(), parachute(nullptr), parachuteOffset(), parachuteInUse(false), canopyFading(false),
      canopyAlpha(0), canopyScale(ONE), swingAngle(), swingMinimum(-SWING_LIMIT), swingMaximum(SWING_LIMIT),
      swingStep(SWING_STEP), displayedSwingAngle(), landingSpeedLimit(-ONE), m_CollisionHolders(4),
      m_SavedObserverIds(4), m_nSavedParachuteId(0)
{
    flags |= OBJECT_FLAG_DYNAMIC;
    cullTest = true;
    offsetInWorldUnits = true;
}

CDynamicObject::~CDynamicObject()
{
    CutLinks();
}

int CDynamicObject::Init()
{
    return 1;
}

TVector2D_16 CDynamicObject::GetSpeedVector() const
{
    return Scaled(speed, movementDirection);
}

TVector2D_16 CDynamicObject::GetMovementSpeedVector() const
{
    // Measures the real displacement, so a landing correction is included, unlike in
    // GetSpeedVector. It relies on RunProcess having stored previousPosition before Move.
    return (position - previousPosition) * TICKS_PER_SECOND;
}

void CDynamicObject::SetSamplingPositions(const TVector2D_16& start, const TVector2D_16& end)
{
    sampleStart = start;
    sampleEnd = end;
}

TVector2D_16 CDynamicObject::GetSamplePosition(FIXED_FLOAT_16& t) const
{
    t = Clamp(t, ZERO, ONE);
    return Scaled(ONE - t, sampleStart) + Scaled(t, sampleEnd);
}

TVector2D_16 CDynamicObject::GetSpeedVectorAt(const TVector2D_16& p) const
{
    // Adds the turn's share, perpendicular to p: at 2 radians a second the point (3, 0) gains (0,
    // 6).
    return GetSpeedVector() + Scaled(angularSpeed, TVector2D_16(-p.y, p.x));
}

void CDynamicObject::AddObserver(CBaseObject* observer)
{
    if (observers.IndexOf(observer) < 0)
        observers.Add(observer);
}

void CDynamicObject::RemoveObserver(CBaseObject* observer)
{
    observers.RemoveAt(observers.IndexOf(observer));
}

void CDynamicObject::SendNotification(int event)
{
    // An observer that unhooks itself here makes the next one be skipped;
    // the kinds rely on this order.
    for (int i = 0; i < observers.GetCount(); i++)
        observers[i]->NotifyObjectEvent(this, event);
}

bool CDynamicObject::AddCollisionHolder(CActor* actor)
{
    return m_CollisionHolders.IndexOf(actor) >= 0 || m_CollisionHolders.Add(actor);
}

void CDynamicObject::RemoveCollisionHolder(CActor* actor)
{
    m_CollisionHolders.RemoveAt(m_CollisionHolders.IndexOf(actor));
}

bool CDynamicObject::IsOutsideLevel() const
{
    const IWorldServices* world = GetWorldServices(game);
    if (!world)
        return false;
    const TRect2D_16 level = world->GetLayoutRect();
    const int64_t x = position.x.Raw(), y = position.y.Raw();
    // A rectangle's y is its upper edge and its height runs down from there, so y + height is the
    // lower edge. A level spanning x from 0 to 2000 removes at -1000 and 3000. The 64-bit sums
    // cannot overflow near the ends of the 16.16 range.
    const int64_t left = level.x.Raw(), top = level.y.Raw();
    return x <= left - OUTSIDE_LEVEL_MARGIN || x >= left + level.width.Raw() + OUTSIDE_LEVEL_MARGIN ||
           y >= top + OUTSIDE_LEVEL_MARGIN || y <= top + level.height.Raw() - OUTSIDE_LEVEL_MARGIN;
}

void CDynamicObject::RunProcess()
{
    if (removed)
        return;
    // Counted before the destroyed test, since a destroyed object must still reach its removal. A
    // counter left at 0 drops to -1 and removes the object on the first tick; a counter of n runs
    // the animation n - 1 times.
    if (destructionAnimationRunning)
    {
        destructionCounter--;
        if (destructionCounter <= 0)
        {
            StopDestructionAnimation();
            removed = true;
        }
        else
            DestructionAnimationRun();
    }
    if (destroyed && !(flags & OBJECT_FLAG_RUNS_WHEN_DESTROYED))
        return;
    CObjectWithShape::RunProcess();
    if (!removed)
    {
        previousPosition = position;
        Move();
        SetSamplingPositions(previousPosition, position);
        // Leaving the level removes without Destroy: no event, no explosion.
        if (IsOutsideLevel())
            removed = true;
    }
    // A turn made inside Move, such as the drill bomb's, falls before this snapshot, so the
    // recorded start and end bracket only what Rotate does.
    rotationBeforeTurn = rotation;
    Rotate();
    rotationAtTickStart = rotationBeforeTurn;
    rotationAtTickEnd = rotation;
    if (parachuteInUse)
        ProcessParachute();
}

void CDynamicObject::Move()
{
    // Zero acceleration skips the floor and leaves the direction untouched, so a steady slow body
    // goes on moving.
    if (acceleration != ZERO)
    {
        acceleration = Clamp(acceleration, ZERO, maxAcceleration);
        speed = Clamp(speed, ZERO, maxSpeed);
        // The velocity is updated first and the position uses the new one. From rest, acceleration
        // 33 gives a speed of about 1.0 and a move of about 0.03 in the first tick.
        const TVector2D_16 velocity =
            Scaled(speed, movementDirection) + Scaled(DT, Scaled(acceleration, accelerationDirection));
        FIXED_FLOAT_16 newSpeed = velocity.Length();
        // The floor also keeps a body at rest still under a weak force: acceleration 3 adds only
        // about 0.09 a tick, which is reset to zero each time.
        if (newSpeed < SPEED_FLOOR)
            newSpeed = ZERO;
        else if (newSpeed > maxSpeed)
            newSpeed = maxSpeed;
        speed = newSpeed;
        // The direction is renewed even when the floor has zeroed the speed, so it can point along
        // the last push.
        TVector2D_16 direction = Scaled(ONE_TENTH, velocity);
        direction.Normalize();
        movementDirection = direction;
        position += Scaled(speed * DT, movementDirection);
    }
    else if (speed != ZERO)
    {
        speed = Clamp(speed, ZERO, maxSpeed);
        position += Scaled(DT, Scaled(speed, movementDirection));
    }
}

void CDynamicObject::Rotate()
{
    if (angularAcceleration != ZERO)
    {
        angularAcceleration = Clamp(angularAcceleration, -maxAngularAcceleration, maxAngularAcceleration);
        FIXED_FLOAT_16 w = Clamp(angularSpeed, -maxAngularSpeed, maxAngularSpeed);
        w += angularAcceleration * DT;
        if (Abs(w) < ANGULAR_FLOOR)
            w = ZERO;
        else if (Abs(w) > maxAngularSpeed)
            w = w < ZERO ? -maxAngularSpeed : maxAngularSpeed;
        angularSpeed = w;
    }
    else if (angularSpeed != ZERO)
        angularSpeed = Clamp(angularSpeed, -maxAngularSpeed, maxAngularSpeed);
    else
        return;
    // At 1 radian a second a tick turns the shape by -(0.0303 * 57.3132), about -1.74 degrees.
    RotateShape(-((angularSpeed * DT) * RADIANS_TO_DEGREES));
}

void CDynamicObject::MoveFreeFallingOrWithParachute()
{
    const IWorldServices* world = GetWorldServices(game);
    const TVector2D_16 gravity = world ? world->GetGravityVector() : TVector2D_16();
    const FIXED_FLOAT_16 surfaceY = world ? world->GetSurfaceY() : ZERO;
    const TVector2D_16 velocity = Scaled(speed, movementDirection);

    TRect2D_16 bounds = GetBoundingRect();
    TVector2D_16 force;
    // On the ground gravity's y is left out, so a resting body gains no new fall. In the air an
    // open parachute swaps airDrag for 15, and a gravity of 300 then settles at a fall of 20 units
    // a second.
    if (bounds.y + bounds.height <= surfaceY)
        force = TVector2D_16(gravity.x - groundFriction * velocity.x, ZERO);
    else
        force = gravity - Scaled(parachute ? PARACHUTE_DRAG : airDrag, velocity);
    // The length is taken from the full force and the direction from the scaled one. A zero force
    // is not divided; it leaves acceleration at zero, and the step then keeps the present
    // velocity.
    acceleration = force.Length();
    const TVector2D_16 scaled = Scaled(ONE_TENTH, force);
    const FIXED_FLOAT_16 length = scaled.Length();
    accelerationDirection = length == ZERO ? scaled : TVector2D_16(scaled.x / length, scaled.y / length);
    // The plain step: kinds that fall this way call it from their own Move.
    CDynamicObject::Move();

    bounds = GetBoundingRect();
    const FIXED_FLOAT_16 bottom = bounds.y + bounds.height;
    if (bottom > surfaceY)
        return;
    // A limit of 200 destroys a body falling at 250, since -250 < -200; a zero or negative limit
    // switches the test off.
    if (landingSpeedLimit > ZERO && speed * movementDirection.y < -landingSpeedLimit)
    {
        Destroy(false);
        return;
    }
    // NotifyObjectEvent clears the pointer when the event of this destruction arrives, so
    // parachute must not be used after the call.
    if (parachute)
        parachute->Destroy(false);
    position.y += surfaceY - bottom;
    // Only the horizontal part survives the landing, split into a non-negative speed and a unit
    // direction: speed 50 along (0.6, -0.8) becomes speed 30 along (1, 0).
    const FIXED_FLOAT_16 vx = speed * movementDirection.x;
    speed = Abs(vx);
    movementDirection = TVector2D_16(vx == ZERO ? ZERO : (vx < ZERO ? -ONE : ONE), ZERO);
}

void CDynamicObject::Destroy(bool byWorm)
{
    // Set before the event goes out, so observers and NotifyObjectEvent already see the object as
    // destroyed.
    destroyed = true;
    destroyedByWorm = byWorm;
    SendNotification(OBJECT_EVENT_DESTROYED);
    PlayDestructionAnimation();
    if (flags & OBJECT_FLAG_VEHICLE)
    {
        AddChainExplosionTimer(maxHealth, CHAIN_EXPLOSION_RADIUS, byWorm);
        if (type == OBJECT_TYPE_CAR && ObjectKindHooks().spawnCarriedItem)
            ObjectKindHooks().spawnCarriedItem(this);
    }
    // The destroyed flag is set by now, so the parachute's event cuts the link without starting a
    // canopy fade.
    if (parachute)
        parachute->Destroy(false);
}

void CDynamicObject::AddChainExplosionTimer(FIXED_FLOAT_16 damage, FIXED_FLOAT_16 radius, bool byWorm)
{
    IWorldServices* world = GetWorldServices(game);
    if (!world)
        return;
    // Unsigned, so a position below the surface counts as off the ground.
    if (static_cast<uint32_t>(position.y.Raw()) > GROUND_LEVEL_TOP)
    {
        world->SingleNonGroundLevelExplosion(position, radius, damage, flags, byWorm);
        return;
    }
    // The timer takes copies and no pointer to this object, which may be gone before the 11 ticks
    // have passed. Only x is kept, as this branch is for ground level.
    ChainExplosionTimer timer;
    timer.ticksLeft = CHAIN_EXPLOSION_TICKS;
    timer.x = position.x;
    timer.damage = damage;
    timer.radius = radius;
    timer.chainDepth = chainDepth;
    timer.sourceType = type;
    timer.sourceVariant = variant;
    timer.sourceFlags = flags;
    timer.byWorm = byWorm;
    world->AddPendingChainExplosion(timer);
}

void CDynamicObject::PlayDestructionAnimation()
{
    // Does not set destructionCounter; if that is still 0, the next RunProcess ends the animation
    // and removes the object.
    explosionFrame = FIXED_FLOAT();
    destructionAnimationRunning = true;
}

void CDynamicObject::StopDestructionAnimation()
{
    destructionAnimationRunning = false;
    destructionCounter = 0;
}

void CDynamicObject::DestructionAnimationRun() {}

void CDynamicObject::PreDraw(IDibBitmap* target)
{
    if (destroyed)
        return;
    // The shape's direction is added to angle in whole degrees for the base call only. Without the
    // restore the addition would pile up with every frame.
    const FIXED_FLOAT_16 ownAngle = angle;
    const int shapeDegrees = fast_atan2(rotation.x.Raw(), -rotation.y.Raw()) + 90;
    angle += FIXED_FLOAT_16::FromInt(shapeDegrees);
    CObjectWithShape::PreDraw(target);
    angle = ownAngle;
}

void CDynamicObject::Draw(IDibBitmap* target)
{
    if (!destroyed)
        CBaseObject::Draw(target);
}

void CDynamicObject::DrawDamaged(IDibBitmap* target)
{
    if (!destroyed)
        CBaseObject::DrawDamaged(target);
}

void CDynamicObject::DrawAdditive(IDibBitmap* target)
{
    if (!destroyed)
        CBaseObject::DrawAdditive(target);
}

void CDynamicObject::OffsetPosition(TVector2D_16 offset)
{
    CObjectWithShape::OffsetPosition(offset);
    // The stored path moves along, so a shift does not show up as speed in GetMovementSpeedVector
    // or as a jump between the sample points.
    previousPosition += offset;
    sampleStart += offset;
    sampleEnd += offset;
}

// ---------------------------------------------------------------------------
// The destruction explosion

void CDynamicObject::StartDestroyedExplosion()
{
    IPlayWindow* window = GetPlayWindow(game);
    if (!window)
        return;
    // PlayDestructionAnimation sets this flag, so the shake comes only when the explosion starts
    // before it.
    if (!destructionAnimationRunning)
        window->ShakeEarth();
    const CSpriteSet* frames = window->GetExplosionSprites(EXPLOSION_SPRITES_FRAMES);
    if (!frames)
        return;
    const int n = frames->frameCount;
    explosionFrame = FIXED_FLOAT();
    explosionFrameStep = EXPLOSION_FRAME_STEP;
    explosionFrameCount = FIXED_FLOAT::FromInt(n);
    explosionAlpha = ALPHA_OPAQUE;
    // q is the frame count over the frame step, in 16ths of a tick: the
    // explosion lasts q / 256 ticks and fades over the second half.
    const int64_t q = (int64_t(4096) * n) / 6;
    // For 20 frames q is 13653, so the explosion lasts 53 ticks and fadeTicks32 is 426, 16 times
    // the half length. 1044480 is 255 * 4096; divided by 426 and then by 256 it gives 9, the alpha
    // lost a tick. An empty set gives q = 0 and takes the other branch, which avoids dividing by
    // zero.
    const int64_t fadeTicks32 = q / 32;
    if (q / 2 >= 1 && fadeTicks32 >= 1)
        explosionFadeStep = FIXED_FLOAT_16::FromInt(static_cast<int>((1044480 / fadeTicks32) / 256));
    else
        explosionFadeStep = ALPHA_OPAQUE;
    flashScale = FLASH_START_SCALE;
    flashAlpha = ALPHA_OPAQUE;
    flashFadeStep = FLASH_FADE_STEP;
    destructionCounter = static_cast<int>(q / 256);

    IGameServices* services = GetGameServices(game);
    if (flags & OBJECT_FLAG_VEHICLE)
    {
        // The vehicles of a level take turns with the three explosion sounds.
        int sound = window->GetExplosionSoundCounter();
        // The counter runs 9, 10, 11 and back to 9; a lower value is raised to 9. It advances even
        // when there are no services to play the sound.
        if (sound < FIRST_VEHICLE_EXPLOSION_SOUND)
            sound = FIRST_VEHICLE_EXPLOSION_SOUND;
        if (services)
            services->PlaySoundFX(sound);
        sound++;
        if (sound >= VEHICLE_EXPLOSION_SOUND_END)
            sound = FIRST_VEHICLE_EXPLOSION_SOUND;
        window->SetExplosionSoundCounter(sound);
    }
    else if (type == OBJECT_TYPE_PROJECTILE && services)
        services->PlaySoundFX(PROJECTILE_EXPLOSION_SOUND);
}

void CDynamicObject::ProcessDestroyedExplosion()
{
    if (!GetPlayWindow(game))
        return;
    // The frame can end at or just past the count, by less than one step; drawing clamps the
    // index.
    if (explosionFrame < explosionFrameCount)
        explosionFrame += explosionFrameStep;
    if (explosionFrame > explosionFrameCount / 2)
        explosionAlpha -= explosionFadeStep;
    // From 255 at 20 a tick the flash has 15 left after 12 ticks, at scale 1.22, and is gone on
    // the 13th.
    flashScale += FLASH_GROWTH;
    flashAlpha -= flashFadeStep;
}

void CDynamicObject::DrawDestroyedExplosion(IDibBitmap* target)
{
    IPlayWindow* window = GetPlayWindow(game);
    const IWorldServices* world = GetWorldServices(game);
    IObjectDrawer* drawer = DrawerOf(game);
    if (destructionCounter < 1 || !window || !world || !drawer)
        return;
    const int64_t x = position.x.Raw();
    if (x <= int64_t(world->GetActiveAreaLeft()) * 65536 - EXPLOSION_DRAW_MARGIN ||
        x >= int64_t(world->GetActiveAreaRight()) * 65536 + EXPLOSION_DRAW_MARGIN)
        return;
    const bool stuckDrillBomb = type == OBJECT_TYPE_PROJECTILE && variant == DRILL_BOMB_VARIANT &&
                                ObjectKindHooks().isStuckInEarth && ObjectKindHooks().isStuckInEarth(this);
    const CSpriteSet* flash = window->GetExplosionSprites((flags & OBJECT_FLAG_UNDERGROUND) || stuckDrillBomb
                                                              ? EXPLOSION_SPRITES_ALTERNATIVE_FLASH
                                                              : EXPLOSION_SPRITES_FLASH);
    const CSpriteSet* frames = window->GetExplosionSprites(EXPLOSION_SPRITES_FRAMES);
    if (!HasFrames(flash) || !HasFrames(frames))
        return;

    const TPlayCamera& camera = window->GetCamera();
    const FIXED_FLOAT_16 sx = CameraScreenX(camera, position.x);
    const FIXED_FLOAT_16 sy = CameraScreenY(camera, position.y - EXPLOSION_DROP);
    // The drawer takes its fade as 0 for full strength down to -255, hence alpha - 255: an alpha
    // of 55 becomes -200.
    if (explosionAlpha > ZERO)
    {
        const FIXED_FLOAT last = explosionFrameCount - FIXED_FLOAT::FromInt(1);
        int index = (explosionFrame < last ? explosionFrame : last).ToInt();
        // The set may have changed since the explosion started.
        index = index < 0 ? 0 : (index >= frames->frameCount ? frames->frameCount - 1 : index);
        IDibBitmap* frame = frames->frames[index];
        const FIXED_FLOAT_16 scale = EXPLOSION_SCALE * camera.m_nScale;
        if (frame && BitmapReachesTarget(frame, target, sx, sy, scale))
            drawer->DrawRotatedBitmapAdditive(frame, target, sx.ToFixed(), sy.ToFixed(), FIXED_FLOAT(), scale,
                                              255, 224, 208, explosionAlpha.ToInt() - 255, 0);
    }
    if (flashAlpha.ToInt() >= 1)
    {
        IDibBitmap* frame = flash->frames[0];
        const FIXED_FLOAT_16 scale = flashScale * camera.m_nScale;
        if (frame && BitmapReachesTarget(frame, target, sx, sy, scale))
            drawer->DrawRotatedBitmapAdditive(frame, target, sx.ToFixed(), sy.ToFixed(), FIXED_FLOAT(), scale,
                                              255, 192, 128, flashAlpha.ToInt() - 255, 0);
    }
}

// ---------------------------------------------------------------------------
// The parachute

void CDynamicObject::UseParachute(FIXED_FLOAT_16 offsetX, FIXED_FLOAT_16 offsetY)
{
    // A second parachute replaces the first, whose link is cut: it would
    // otherwise keep naming this object after it is deleted.
    if (parachute)
    {
        parachute->RemoveObserver(this);
        parachute->owner = nullptr;
        parachute = nullptr;
    }
    IWorldServices* world = GetWorldServices(game);
    CParachute* made = ObjectKindHooks().createParachute ? ObjectKindHooks().createParachute(game) : nullptr;
    // Only the level world can own it: without a level nothing opens.
    if (!made || !world || made->SelectVariant(0) == 0 || made->Init() == 0)
    {
        // It is not yet linked or owned by the world, so it is deleted here; deleting null does
        // nothing. Only a failure with a level present calls SetFinished.
        delete made;
        parachute = nullptr;
        if (world && game)
            game->SetFinished(0);
        return;
    }
    parachute = made;
    parachuteOffset = TVector2D_16(offsetX, offsetY);
    // The links are in place before AddObject, which hands ownership to the world; this object
    // must not delete the parachute afterwards.
    made->position = position + parachuteOffset;
    made->AddObserver(this);
    made->owner = this;
    world->AddObject(made);
    // NotifyObjectEvent leaves this set when the parachute goes, so ProcessParachute can still run
    // the canopy's fade.
    parachuteInUse = true;
    swingAngle = ZERO;
    swingMinimum = -SWING_LIMIT;
    swingMaximum = SWING_LIMIT;
    swingStep = SWING_STEP;
    displayedSwingAngle = ZERO;
}

void CDynamicObject::ProcessParachute()
{
    if (parachute)
    {
        parachute->position = position + parachuteOffset;
        swingAngle += swingStep;
        // Steps of 0.3 cross the 10 degrees from -5 to 5 in 34 ticks. Clamping to the limit before
        // turning round keeps the next step from reversing again.
        if (swingAngle >= swingMaximum)
        {
            swingAngle = swingMaximum;
            swingStep = -swingStep;
        }
        else if (swingAngle <= swingMinimum)
        {
            swingAngle = swingMinimum;
            swingStep = -swingStep;
        }
        const FIXED_FLOAT_16 range = swingMaximum - swingMinimum;
        // Maps the swing to 0..1.0: at angle 0 the distance is 327680 and the divisor 2560, so
        // 327680 * 16 / 2560 * 16 is 32768, or 0.5. Easing keeps 0.5, and the displayed angle is
        // 0.5 * 10 - 5 = 0. A range under 1/256 makes the divisor 0, and t is then 0.
        const int64_t divisor = range.Raw() >> 8;
        const int64_t t =
            divisor != 0 ? (int64_t(swingAngle.Raw()) - swingMinimum.Raw()) * 16 / divisor * 16 : 0;
        IGameServices* services = GetGameServices(game);
        const FIXED_FLOAT_16 eased = SCurve16(FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(t)),
                                              services ? services->GetRotator() : nullptr);
        displayedSwingAngle = eased * range + swingMinimum;
    }
    if (!destroyed && canopyFading)
    {
        // After 16 ticks the alpha passes -255 and is held there, with the scale down to about
        // 0.36.
        canopyScale -= CANOPY_SHRINK;
        canopyAlpha -= CANOPY_FADE_STEP;
        if (canopyAlpha <= ALPHA_INVISIBLE)
        {
            canopyAlpha = ALPHA_INVISIBLE;
            canopyFading = false;
        }
    }
}

void CDynamicObject::NotifyObjectEvent(CBaseObject* sender, int event)
{
    if (!parachute || sender != parachute || event != OBJECT_EVENT_DESTROYED)
        return;
    // Both sides forget: the destroyed parachute stays in the level until
    // its next tick and may outlive this object.
    CParachute* gone = parachute;
    parachute = nullptr;
    gone->owner = nullptr;
    gone->RemoveObserver(this);
    if (!destroyed)
    {
        canopyFading = true;
        canopyAlpha = 0;
        canopyScale = ONE;
    }
}

TVector2D_16 CDynamicObject::GetSwingUnderParachuteOffset() const
{
    if (!parachuteInUse && !parachute)
        return TVector2D_16();
    const FIXED_FLOAT_16 h = GetShapeBounds().height;
    const FIXED_FLOAT_16 hang = parachuteOffset.y + h;
    FIXED_FLOAT_16 x, y;
    // Turns the hanging point about (0, -hang) and mirrors x. With no swing the point stays put
    // and the result is (-parachuteOffset.x, hang).
    RotatePoint(ZERO, -hang, parachuteOffset.x, hang, displayedSwingAngle, x, y);
    return TVector2D_16(-x, y);
}

void CDynamicObject::DrawUsedParachute(IDibBitmap* target)
{
    if (destroyed || !parachuteInUse || (!parachute && !canopyFading))
        return;
    IPlayWindow* window = GetPlayWindow(game);
    IDibBitmap* canopy = window ? window->GetParachuteBitmap() : nullptr;
    IObjectDrawer* drawer = DrawerOf(game);
    if (!canopy || !drawer)
        return;
    const TPlayCamera& camera = window->GetCamera();
    const int width = BitmapWidth(canopy), height = BitmapHeight(canopy);
    // A shift by 7 is half the width in 24.8 and keeps the half pixel: width 101 gives 12928, or
    // 50.5.
    const FIXED_FLOAT halfWidth = FIXED_FLOAT::FromRaw(width << 7);
    FIXED_FLOAT_16 sx, sy, scale, turn;
    FIXED_FLOAT originY;
    int alpha = 0;
    if (parachute)
    {
        const FIXED_FLOAT_16 h = GetShapeBounds().height;
        sx = CameraScreenX(camera, parachute->position.x);
        sy = CameraScreenY(camera, position.y + parachuteOffset.y + h);
        const FIXED_FLOAT_16 full = FIXED_FLOAT_16::FromRaw(kFullTurnDegrees16_16);
        // The remainder keeps its sign in C++, so a swing of -5 becomes 355 by adding a full turn.
        int64_t degrees = displayedSwingAngle.Raw() % full.Raw();
        if (degrees < 0)
            degrees += full.Raw();
        turn = FIXED_FLOAT_16::FromRaw(static_cast<int32_t>(degrees));
        originY = FIXED_FLOAT::FromInt(1);
        scale = camera.m_nScale;
    }
    else
    {
        if (canopyAlpha <= ALPHA_INVISIBLE)
            return;
        // The parachute object is unlinked by now, so the fading canopy follows this object's
        // position, without a turn and pivoted on its last row instead of row 1.
        sx = CameraScreenX(camera, position.x + parachuteOffset.x);
        sy = CameraScreenY(camera, position.y + parachuteOffset.y);
        originY = FIXED_FLOAT::FromInt(height - 1);
        scale = canopyScale * camera.m_nScale;
        alpha = canopyAlpha;
    }
    // Drawn from an edge, the canopy reaches up to its whole diagonal away.
    if (!BitmapReachesTarget(canopy, target, sx, sy, scale * 2))
        return;
    drawer->DrawRotatedBitmapWithSourceOriginWithBlendMode(canopy, target, sx.ToFixed(), sy.ToFixed(),
                                                           turn.ToFixed(), halfWidth, originY, scale, 0,
                                                           alpha, 255, 255, 255, 0);
}
