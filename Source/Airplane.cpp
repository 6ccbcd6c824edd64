/*
 * Flies three kinds of planes and a boss built on them. SelectVariant loads the sprites and
 * numbers of one kind; after that the activities adjust the engine thrust, Move turns gravity,
 * thrust and drag into an acceleration, and CDynamicObject::Move applies it. A plane that touches
 * the surface is destroyed, while the boss is lifted back onto it. The boss also has a long death:
 * PlayDestructionAnimation sets its counters, DestructionAnimationRun advances parallel arrays
 * with one entry per further explosion, and Draw shows the fading wreck beneath them.
 */
#include "Airplane.h"

#include "DibBitmap.h"
#include "KindRows.h"
#include "ObjectDrawer.h"
#include "QuandelParticleSystem2.h"
#include "RandomTables.h"
#include "SpriteSet.h"
#include "Walker.h"
#include "Worm.h"
#include "serializer.h"

#include <cmath>

namespace
{

using kind_rows::Fx;
using kind_rows::R;

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 HALF = FIXED_FLOAT_16::FromRaw(32768);
const FIXED_FLOAT_16 DRAW_SCALE = FIXED_FLOAT_16::FromRaw(52429); // 0.8
const FIXED_FLOAT_16 CRASH_HEIGHT = FIXED_FLOAT_16::FromInt(19);
const FIXED_FLOAT_16 CONTACT_MORALE = FIXED_FLOAT_16::FromInt(5);
const int PROPELLER_FRAMES = 2;
const int LIGHT_STEP = 32;
const int LIGHT_MASK = 511;
const int BEHAVIOUR = 2;
const uint32_t KIND_AIRCRAFT = 0x2;
// The level draws the life bar of objects with this flag.
const uint32_t FLAG_LIFE_BAR = 0x800;
const int32_t R1 = 65536;

// One plane kind; raw 16.16 values.
struct TAirplaneKind
{
    const char* body;
    const char* propeller;
    int32_t minAltitude, maxAltitude, mass, collisionFactor, health, thrustMin, thrustBase, thrustSpread,
        morale;
    int scorePerHit, scoreOnKill;
    int32_t propellerX, propellerY;
};

// SelectVariant reads the row at kind - 1, so the rows must stay in the order of the kind codes.
// The last two columns place the propeller relative to the plane's position: -229375 / 65536 is
// about -3.5, so the cargo propeller sits 3.5 units low.
const TAirplaneKind AIRPLANE_KINDS[] = {
    {"AirplaneCargo", "AirplaneCargoVint", R(350), R(450), R(30), R(40), R(120), R(600), R(800), R(240),
     R(200), 40, 360, R(25), -229375},
    {"AirplaneSmall", "AirplaneSmallVint", R(140), R(240), R(4), R(20), R(50), R(300), R(400), R(120), R(100),
     20, 180, R(27), 0},
    {"Plane_polar", "Plane_polar_Vint", R(140), R(240), R(4), R(20), R(50), R(300), R(400), R(120), R(100),
     20, 180, R(28.5), R(5)},
};

// The boss.
const FIXED_FLOAT_16 BOSS_SIZE = FIXED_FLOAT_16::FromInt(106);
const int BOSS_DRAW_RAISE = 23;                                               // pixels
const FIXED_FLOAT_16 BOSS_ANIMATION_SECONDS = FIXED_FLOAT_16::FromRaw(26214); // 0.4
// Twelve explosions 11 ticks apart take 132 ticks, as long as the fade, so the last one starts as
// the wreck vanishes. The destruction counter of 231 leaves it time to play out.
const int BOSS_FURTHER_EXPLOSIONS = 12;
const int BOSS_EXPLOSION_INTERVAL = 11;
// The wreck fades out over 132 ticks and leaves after 230.
const double BOSS_FADE_TICKS = 132.0;
const int BOSS_DESTRUCTION_TICKS = 231;
const int BOSS_SECOND_GUN_RELOAD_TICKS = 99;
const double BOSS_WRECK_SINK = -100.0;
const FIXED_FLOAT_16 FLASH_START_SCALE = FIXED_FLOAT_16::FromRaw(1311); // 0.02
const FIXED_FLOAT_16 FLASH_GROWTH = FIXED_FLOAT_16::FromRaw(6554);      // 0.1
const FIXED_FLOAT_16 FULL_BRIGHTNESS = FIXED_FLOAT_16::FromInt(255);
const FIXED_FLOAT_16 EXPLOSION_DROP = FIXED_FLOAT_16::FromInt(10);
const FIXED_FLOAT_16 FURTHER_EXPLOSION_SCALE = FIXED_FLOAT_16::FromRaw(R1 * 3 / 2);
const int FIRST_VEHICLE_EXPLOSION_SOUND = 9;
const int VEHICLE_EXPLOSION_SOUND_END = 12;

IObjectDrawer* Drawer(CGameBase* game)
{
    IGameServices* services = GetGameServices(game);
    return services ? services->GetObjectDrawer() : nullptr;
}

// The first worm among the dynamic objects decides. With no world or no worm the nitro counts as
// stopped.
bool IsWormNitroRunning(CGameBase* game)
{
    const IWorldServices* world = GetWorldServices(game);
    if (!world)
        return false;
    for (int i = 0; i < world->GetDynamicObjectCount(); i++)
        if (const CWorm* worm = dynamic_cast<const CWorm*>(world->GetDynamicObjectAt(i)))
            return worm->IsNitroRunning();
    return false;
}

// Only frame 0 is tested for null, so a caller that draws a later frame must still test that one
// itself.
bool HasFrames(const CSpriteSet* set)
{
    return set && set->frames && set->frameCount > 0 && set->frames[0];
}

int32_t Rounded(double v)
{
    return static_cast<int32_t>(std::floor(v * 65536.0 + 0.5));
}

} // namespace

CAirplane::CAirplane(CGameBase* gameObject)
    : CAircraft(gameObject), propellerFrame(), propellerFrameCount(0), lightPhase(0), propellerOffset()
{
    type = OBJECT_TYPE_PLANE;
    noticeableKinds = KIND_AIRCRAFT;
    airDrag = FIXED_FLOAT_16::FromRaw(R1 * 5 / 2);
    scorePerHit = 20;
    scoreOnKill = 200;
}

// Returns 1 on success and 0 for an unknown kind or a missing sprite. The old sprites are gone and
// the body is back to 50 by 20 before the kind is checked, so a refused call still changes the
// plane. Sprite set 0 must be the hull and set 1 the propeller, since PreDraw and Draw fetch them
// by these numbers.
int CAirplane::SelectVariant(int kind)
{
    RemoveSprites();
    reservedInteger = 0;
    spinTicks = 0;
    bodyWidth = FIXED_FLOAT_16::FromInt(50);
    bodyHeight = FIXED_FLOAT_16::FromInt(20);
    if (kind < AIRPLANE_KIND_CARGO || kind > AIRPLANE_KIND_POLAR)
        return 0;
    const TAirplaneKind& row = AIRPLANE_KINDS[kind - 1];
    if (!AddSpriteSet(CommonString(row.body)) || !AddSpriteSet(CommonString(row.propeller)))
        return 0;
    propellerFrameCount = PROPELLER_FRAMES;
    scale = DRAW_SCALE;
    IDibBitmap* frame = GetSprite(0, 0);
    if (!frame)
        return 0;
    // The body follows the hull picture at drawing scale, less 2 pixels of height: a frame of 100
    // by 42 gives about 80 by 32.
    bodyWidth = scale * FIXED_FLOAT_16::FromInt(BitmapWidth(frame));
    bodyHeight = scale * FIXED_FLOAT_16::FromInt(BitmapHeight(frame) - 2);

    minAltitude = Fx(row.minAltitude);
    maxAltitude = Fx(row.maxAltitude);
    collisionMass = Fx(row.mass);
    collisionRestitution = Fx(row.collisionFactor);
    maxHealth = Fx(row.health);
    minEngineThrust = Fx(row.thrustMin);
    SetRandomEngineThrustMax(Fx(row.thrustBase), Fx(row.thrustSpread));
    morale = Fx(row.morale);
    scorePerHit = row.scorePerHit;
    scoreOnKill = row.scoreOnKill;
    propellerOffset = TVector2D_16(Fx(row.propellerX), Fx(row.propellerY));
    lineOfSightWidth = FIXED_FLOAT_16::FromInt(340);
    lineOfSightHeight = FIXED_FLOAT_16::FromInt(400);
    lineOfSightBackOffset = FIXED_FLOAT_16::FromInt(40);
    lineOfSightDepth = FIXED_FLOAT_16::FromInt(10);
    engineThrustIncrease = FIXED_FLOAT_16::FromInt(5);
    engineThrustDecrease = FIXED_FLOAT_16::FromInt(8);
    spinSeconds = FIXED_FLOAT_16::FromInt(3);
    spinDamageLow = ZERO;
    spinDamageHigh = HALF;
    spinStrengthLow = FIXED_FLOAT_16::FromRaw(13107);
    spinStrengthHigh = HALF;
    defaultAIState = BEHAVIOUR;
    aiState = FLYER_STATE_CALM;
    currentActivity = &CActorWithAI::ActivityCalm;

    TakeBodyBox();
    rotation = TVector2D_16(ZERO, ONE);
    smokeOffset = TVector2D_16(FIXED_FLOAT_16::FromInt(-4), -ONE);
    SettleVariant(kind);
    return 1;
}

// The lift cancels gravity exactly, so an intact plane neither sinks nor climbs from these two
// forces. While it spins with less than half its health the lift is halved, which leaves half of
// gravity pulling it down. The horizontal part points right for drawFlags 0 and left otherwise.
TVector2D_16 CAirplane::GetEngineThrustVector() const
{
    FIXED_FLOAT_16 lift = -LevelGravity(game).y;
    if (spinning && health < FIXED_FLOAT_16::FromRaw(maxHealth.Raw() / 2))
        lift = FIXED_FLOAT_16::FromRaw(lift.Raw() >> 1);
    return TVector2D_16(drawFlags == 0 ? engineThrust : -engineThrust, lift);
}

// Drag grows with speed, so the speed levels off where drag equals thrust: with no horizontal
// gravity, a thrust of 400 and the drag of 2.5 settle at 160. The acceleration must be set before
// CDynamicObject::Move, which uses it, and the surface test needs the position after it.
void CAirplane::Move()
{
    const TVector2D_16 g = LevelGravity(game);
    const TVector2D_16 thrust = GetEngineThrustVector();
    const TVector2D_16 v = GetSpeedVector();
    SetAccelerationVector(*this,
                          TVector2D_16(g.x + thrust.x - airDrag * v.x, g.y + thrust.y - airDrag * v.y));
    CDynamicObject::Move();
    if (BoundingBottom(*this) > LevelSurfaceY(game))
        return;
    // Destroy gets the damagedByWorm flag, so the worm is credited for a crash when that flag is
    // set.
    position.y = CRASH_HEIGHT;
    Destroy(damagedByWorm);
}

void CAirplane::RunProcess()
{
    if (removed)
        return;
    CVehicle::RunProcess();
    StepBladeFrame(propellerFrame, propellerFrameCount, drawFlags);
    // The phase runs from 0 to 480 in steps of 32 and starts again after 16 ticks. The mask wraps
    // it only because 512 is a power of two.
    lightPhase = (lightPhase + LIGHT_STEP) & LIGHT_MASK;
}

// The boss goes straight to the CVehicle handling and so skips whatever CAircraft adds to a hit.
void CAirplane::TakeDamage(FIXED_FLOAT_16 damage, bool byWorm, int delay)
{
    if (variant == AIRPLANE_KIND_UFO_BOSS)
        CVehicle::TakeDamage(damage, byWorm, delay);
    else
        CAircraft::TakeDamage(damage, byWorm, delay);
}

void CAirplane::NotifyObjectEvent(CBaseObject* sender, int event)
{
    // Nothing that happens around it moves the boss.
    if (variant == AIRPLANE_KIND_UFO_BOSS)
        CVehicle::NotifyObjectEvent(sender, event);
    else
        CAircraft::NotifyObjectEvent(sender, event);
}

// The target is picked first because the later steps judge the situation by it. When
// AnalizeBrokenMorale returns false, the activity is left as it stands.
void CAirplane::AnalizeSituation()
{
    PickWormTarget(*this);
    if (!AnalizeBrokenMorale(*this))
        return;
    SettleAircraftActivity(*this, CONTACT_MORALE, IsTargetOut(*this));
}

// Without a target, a plane may fly one body width beyond the active area before it turns: with
// the right edge at 1000 and a width of 50, that is at x 1050. Outside these limits the altitude
// band is not kept. A plane with a target, or in the running state, skips the edge test.
void CAirplane::ActivityBasic()
{
    const IWorldServices* world = GetWorldServices(game);
    if (!world)
        return;
    if (!target && aiState != FLYER_STATE_RUNNING)
    {
        const bool pastRight = position.x >= FIXED_FLOAT_16::FromInt(world->GetActiveAreaRight()) + bodyWidth;
        const bool pastLeft = position.x <= FIXED_FLOAT_16::FromInt(world->GetActiveAreaLeft()) - bodyWidth;
        // The facing is part of the test so that a plane already heading back is not turned round
        // again while it is still outside.
        if ((pastRight && drawFlags == 0) || (pastLeft && drawFlags == 1))
        {
            // Cargo planes come with the nitro and go when it stops.
            if (variant == AIRPLANE_KIND_CARGO && !IsWormNitroRunning(game))
                removed = true;
            else
                Turn();
        }
        if (pastRight || pastLeft)
            return;
    }
    KeepBandByThrust();
}

// Corrects only outside the band, and only until the plane returns fast enough. The wanted speed
// is a hundredth of the distance: 100 units below the band, thrust is added while vy is under 1.
// The correction therefore weakens near the band instead of overshooting it.
void CAirplane::KeepBandByThrust()
{
    const FIXED_FLOAT_16 surface = LevelSurfaceY(game);
    const FIXED_FLOAT_16 vy = GetSpeedVector().y;
    const FIXED_FLOAT_16 bandBottom = surface + minAltitude, bandTop = surface + maxAltitude;
    if (position.y < bandBottom)
    {
        if (vy < (bandBottom - position.y) / 100)
            IncreaseEngineThrust(ZERO, ONE);
    }
    else if (position.y > bandTop)
    {
        if (vy > -(position.y - bandTop) / 100)
            DecreaseEngineThrust(ZERO, ONE);
    }
}

// Thrust changes only while the plane moves away from the middle of its band, judged by the height
// gained or lost since the previous position. For a cargo plane the middle is 400 above the
// surface. A plane already on its way back is left alone.
void CAirplane::ActivityCalm()
{
    const FIXED_FLOAT_16 middle = LevelSurfaceY(game) + (minAltitude + maxAltitude) / 2;
    const FIXED_FLOAT_16 dy = position.y - previousPosition.y;
    if (position.y < middle && dy < ZERO)
        IncreaseEngineThrust(ZERO, ONE);
    else if (position.y > middle && dy.Raw() >= 1)
        DecreaseEngineThrust(ZERO, ONE);
    ProcessTurnRandomly();
    ReadyAllWeapons();
}

// Worried, running and escaping add nothing of their own; the steering in ActivityBasic is all
// these states have here.
void CAirplane::ActivityWorried() {}

void CAirplane::ActivityRunning() {}

void CAirplane::ActivityEscaping() {}

// The target can be cleared when the noticed object goes while this is still the current activity,
// hence the test.
void CAirplane::ActivityAttacking()
{
    if (target)
        AimAndFireReadyMounts(*this, *target, FIRE_IN_DROP_WINDOW);
}

// In the drawing methods the parameter target is the bitmap drawn on and hides the member of the
// same name, the object the plane reacts to.
void CAirplane::PreDraw(IDibBitmap* target)
{
    currentBitmap = GetSprite(0, 0);
    CVehicle::PreDraw(target);
}

// The hull comes first, then the propeller over it, then the explosion on top. The propeller's x
// offset is mirrored with the facing, and a destroyed plane has no propeller.
void CAirplane::Draw(IDibBitmap* target)
{
    CVehicle::Draw(target);
    IObjectDrawer* drawer = Drawer(game);
    IDibBitmap* propeller = GetSprite(1, propellerFrame.ToInt());
    if (!destroyed && drawer && propeller)
    {
        const TPlayCamera& camera = GetPlayCamera(game);
        const FIXED_FLOAT_16 offsetX = drawFlags == 0 ? propellerOffset.x : -propellerOffset.x;
        const FIXED_FLOAT_16 sx = CameraScreenX(camera, position.x + offsetX);
        const FIXED_FLOAT_16 sy = CameraScreenY(camera, position.y + propellerOffset.y);
        const FIXED_FLOAT angle = FIXED_FLOAT::FromInt(HullDrawAngle(rotation));
        const FIXED_FLOAT_16 zoomed = DRAW_SCALE * camera.m_nScale;
        if (BitmapReachesTarget(propeller, target, sx, sy, zoomed))
        {
            drawer->DrawRotatedBitmapTransparent(propeller, target, sx.ToFixed(), sy.ToFixed(), angle, zoomed,
                                                 0, drawFlags);
            if (opacity < ONE)
                drawer->DrawRotatedBitmapAlphaChannel(propeller, target, sx.ToFixed(), sy.ToFixed(), angle,
                                                      zoomed, 255, 255, 255, -128, drawFlags);
        }
    }
    DrawDestroyedExplosion(target);
}

// Reading and writing share this one sequence, so a field moved, added or dropped here changes the
// saved layout and old records no longer match.
int CAirplane::Serialize(IFile* file, bool isWriting)
{
    if (!CVehicle::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(reservedValue);
    helper.Serialize(minAltitude);
    helper.Serialize(maxAltitude);
    SerializeSpinNumbers(helper);
    helper.Serialize(propellerFrame);
    helper.Serialize(propellerFrameCount);
    helper.Serialize(lightPhase);
    helper.Serialize(damagedByWorm);
    return FinishRecord(helper, "plane");
}

// ---------------------------------------------------------------------------
// The boss

CUFOBoss::CUFOBoss(CGameBase* gameObject)
    : CAirplane(gameObject), explosionsLeft(0), explosionCountdown(0), fade(255.0), fadeStep(0.0),
      explosionFrames(1), explosionFades(1), flashScales(1), flashFades(1), explosionOffsetsX(1),
      explosionOffsetsY(1)
{
    // The wreck depends on running after it is destroyed: its sinking, its fade and the further
    // explosions all advance in that time.
    flags |= FLAG_LIFE_BAR | OBJECT_FLAG_RUNS_WHEN_DESTROYED | OBJECT_FLAG_NEVER_CULLED;
}

// Accepts the boss kind only, and has its own numbers instead of a table row. Sprite set 0 holds
// the animated hull frames that PreDraw picks by currentFrame.
int CUFOBoss::SelectVariant(int kind)
{
    RemoveSprites();
    reservedInteger = 0;
    spinTicks = 0;
    if (kind != AIRPLANE_KIND_UFO_BOSS)
        return 0;
    if (!AddSpriteSet(CommonString("UFO_polar3")) || !AddSpriteSet(CommonString("life_rect")) ||
        !GetSprite(0, 0))
        return 0;
    scale = DRAW_SCALE;
    bodyWidth = BOSS_SIZE;
    bodyHeight = BOSS_SIZE;
    drawOffset = TVector2D_16(ZERO, FIXED_FLOAT_16::FromInt(-BOSS_DRAW_RAISE));
    offsetInWorldUnits = false;
    animating = true;
    animationLength = BOSS_ANIMATION_SECONDS;
    smokeEnabled = false;
    smokeOffset = TVector2D_16(FIXED_FLOAT_16::FromInt(-4), -ONE);
    lineOfSightWidth = FIXED_FLOAT_16::FromInt(6000);
    lineOfSightHeight = FIXED_FLOAT_16::FromInt(4000);
    lineOfSightBackOffset = FIXED_FLOAT_16::FromInt(3000);
    lineOfSightDepth = FIXED_FLOAT_16::FromInt(2000);
    collisionMass = FIXED_FLOAT_16::FromInt(1000);
    collisionRestitution = FIXED_FLOAT_16::FromInt(60);
    maxHealth = FIXED_FLOAT_16::FromInt(10000);
    health = maxHealth;
    minEngineThrust = FIXED_FLOAT_16::FromInt(100);
    SetRandomEngineThrustMax(FIXED_FLOAT_16::FromInt(110), FIXED_FLOAT_16::FromInt(10));
    engineThrustIncrease = FIXED_FLOAT_16::FromInt(10);
    engineThrustDecrease = FIXED_FLOAT_16::FromInt(10);
    SetEngineThrust(HALF);
    spinSeconds = ZERO;
    spinDamageLow = ZERO;
    // These three raw values are about 0.4, 0.01 and 0.15.
    spinDamageHigh = FIXED_FLOAT_16::FromRaw(26214);
    spinStrengthLow = FIXED_FLOAT_16::FromRaw(655);
    spinStrengthHigh = FIXED_FLOAT_16::FromRaw(9830);
    minAltitude = FIXED_FLOAT_16::FromInt(100);
    maxAltitude = FIXED_FLOAT_16::FromInt(120);
    defaultAIState = 3;
    aiState = FLYER_STATE_CALM;
    currentActivity = &CActorWithAI::ActivityCalm;
    morale = FIXED_FLOAT_16::FromInt(1000);
    scorePerHit = 50;
    scoreOnKill = 20000;
    // The order of the mounts matters: the reload below goes through weaponMounts[1], which must
    // be the blue gun. If either mount fails the call returns 0, but the numbers set above stay.
    if (!MountNewWeapon(*this, WEAPON_KIND_UFO_BOSS_GUN, 10000,
                        TVector2D_16(ZERO, FIXED_FLOAT_16::FromInt(-20))) ||
        !MountNewWeapon(*this, WEAPON_KIND_UFO_BOSS_GUN_BLUE, 10000,
                        TVector2D_16(FIXED_FLOAT_16::FromInt(5), FIXED_FLOAT_16::FromInt(-30))))
        return 0;
    // The blue gun comes with a reload already running; its clip is full.
    MountedWeapon(weaponMounts[1])->reloadTicks = BOSS_SECOND_GUN_RELOAD_TICKS;
    rotation = TVector2D_16(ZERO, ONE);
    drawFlags = 0;
    damagedByWorm = false;
    SetCentredBox(*this, bodyWidth, bodyHeight);
    collisionInertia = BoxInertia(collisionMass, bodyWidth, bodyHeight);
    variant = kind;
    spawnHeight = RandomBandHeight(minAltitude, maxAltitude);
    return 1;
}

// A living boss is held by a spring around the middle of its band, 110 above the surface, on top
// of thrust and drag. A wreck ignores all of that and accelerates straight down at 100.
void CUFOBoss::Move()
{
    double fx = 0.0, fy = BOSS_WRECK_SINK;
    if (!destroyed)
    {
        const TVector2D_16 g = LevelGravity(game);
        const TVector2D_16 thrust = GetEngineThrustVector();
        const TVector2D_16 v = GetSpeedVector();
        const double c = airDrag.ToDouble();
        const double middle =
            LevelSurfaceY(game).ToDouble() + (minAltitude.ToInt() + maxAltitude.ToInt()) * 0.5;
        // A height error of 8 gives a pull of -2, and one of 0.5 gives -0.5. The cast drops the
        // fraction, so the firm pull covers errors below 1 in either direction.
        const double h = position.y.ToDouble() - middle;
        // Pulled back gently from afar and firmly within a unit.
        const double spring = static_cast<int>(std::fabs(h)) >= 1 ? -h / 4.0 : -h;
        fx = g.x.ToDouble() + thrust.x.ToDouble() - c * v.x.ToDouble();
        fy = g.y.ToDouble() + thrust.y.ToDouble() - c * v.y.ToDouble() + spring;
    }
    // Acceleration is stored as a length and a unit direction. At length 0 the old direction
    // stays, which avoids a division by zero and does no harm since the length is 0.
    const double length = std::sqrt(fx * fx + fy * fy);
    acceleration = FIXED_FLOAT_16::FromRaw(Rounded(length));
    if (length > 0.0)
        accelerationDirection = TVector2D_16(FIXED_FLOAT_16::FromRaw(Rounded(fx / length)),
                                             FIXED_FLOAT_16::FromRaw(Rounded(fy / length)));
    CDynamicObject::Move();
    // Neither the boss nor its wreck sinks below the surface: the position is raised by exactly
    // the depth, and touching it does not destroy the boss.
    const FIXED_FLOAT_16 surface = LevelSurfaceY(game);
    const FIXED_FLOAT_16 bottom = BoundingBottom(*this);
    if (bottom <= surface)
        position.y += surface - bottom;
}

// Unlike the other planes, the boss turns one body width inside the active area: with the right
// edge at 2000 and a width of 106, at x 1894. Near the edges thrust does not correct the height,
// but the spring in Move still does.
void CUFOBoss::ActivityBasic()
{
    const IWorldServices* world = GetWorldServices(game);
    if (!world)
        return;
    if (position.x >= FIXED_FLOAT_16::FromInt(world->GetActiveAreaRight()) - bodyWidth)
    {
        if (drawFlags == 0)
            Turn();
        return;
    }
    if (position.x <= FIXED_FLOAT_16::FromInt(world->GetActiveAreaLeft()) + bodyWidth)
    {
        if (drawFlags == 1)
            Turn();
        return;
    }
    KeepBandByThrust();
}

// There is no broken-morale step here, so the boss's activity is settled on every call, by whether
// it has a target.
void CUFOBoss::AnalizeSituation()
{
    PickWormTarget(*this);
    SettleAircraftActivity(*this, ZERO, target != nullptr);
}

// The fade drops by 255 / 132, about 1.93 a tick, and is held at 0 for the rest of the
// destruction, because Draw uses fade - 255 and must not go below -255.
void CUFOBoss::RunProcess()
{
    if (removed)
        return;
    CAirplane::RunProcess();
    if (destructionAnimationRunning && destructionCounter >= 1)
    {
        fade -= fadeStep;
        if (fade < 0.0)
            fade = 0.0;
    }
}

void CUFOBoss::PlayDestructionAnimation()
{
    CAirplane::PlayDestructionAnimation();
    explosionsLeft = BOSS_FURTHER_EXPLOSIONS;
    explosionCountdown = BOSS_EXPLOSION_INTERVAL;
    fade = 255.0;
    fadeStep = 255.0 / BOSS_FADE_TICKS;
    // Set after the base call, so this value stands whatever the base left in the counter.
    destructionCounter = BOSS_DESTRUCTION_TICKS;
    // The wreck keeps the frame it died on.
    animating = false;
    if (IPlayWindow* window = GetPlayWindow(game))
        window->SetBossDestroyed();
}

// Existing explosions advance before a new one is added, so a new one is first drawn with its
// starting values. Its frame moves on until it reaches explosionFrameCount and its fade begins
// past the halfway frame, while the flash grows and fades from the start.
void CUFOBoss::DestructionAnimationRun()
{
    CAirplane::DestructionAnimationRun();
    if (GetPlayWindow(game))
        for (int i = explosionFrames.GetCount() - 1; i >= 0; i--)
        {
            if (explosionFrames[i] < explosionFrameCount)
                explosionFrames[i] += explosionFrameStep;
            if (explosionFrames[i] > explosionFrameCount / 2)
                explosionFades[i] -= explosionFadeStep;
            flashScales[i] += FLASH_GROWTH;
            flashFades[i] -= flashFadeStep;
        }
    explosionCountdown--;
    // explosionsLeft goes down even when StartAdditionalExplosion returns early, so the series
    // ends on time without a window or sprites.
    if (explosionCountdown <= 0 && explosionsLeft > 0)
    {
        StartAdditionalExplosion();
        explosionsLeft--;
        explosionCountdown = BOSS_EXPLOSION_INTERVAL;
    }
    EmitDestroyedParticles();
}

// The early returns come before the first Add, so the six arrays stay equally long; the other
// methods use one index for all of them.
void CUFOBoss::StartAdditionalExplosion()
{
    IPlayWindow* window = GetPlayWindow(game);
    if (!window)
        return;
    if (!destructionAnimationRunning)
        window->ShakeEarth();
    if (!window->GetExplosionSprites(EXPLOSION_SPRITES_FRAMES))
        return;
    const int w = bodyWidth.ToInt();
    int r1 = 0, r2 = 0;
    ReadGameRandomTablePair(r1, r2);
    explosionFrames.Add(FIXED_FLOAT());
    explosionFades.Add(FULL_BRIGHTNESS);
    flashScales.Add(FLASH_START_SCALE);
    flashFades.Add(FULL_BRIGHTNESS);
    // Spreads the explosions over the body around its centre: with w 106 and r1 250, 250 % 106 is
    // 38 and the offset is 38 - 53 = -15. A width of 0 would make the remainder undefined, so it
    // gives no offset.
    explosionOffsetsX.Add(FIXED_FLOAT::FromInt(w > 0 ? r1 % w - w / 2 : 0));
    explosionOffsetsY.Add(FIXED_FLOAT::FromInt(w > 0 ? r2 % w - w / 2 : 0));
    // The counter is kept by the play window, so the sounds 9, 10 and 11 go on in turn from one
    // explosion to the next, and 11 is followed by 9.
    int sound = window->GetExplosionSoundCounter();
    if (sound < FIRST_VEHICLE_EXPLOSION_SOUND)
        sound = FIRST_VEHICLE_EXPLOSION_SOUND;
    if (IGameServices* services = GetGameServices(game))
        services->PlaySoundFX(sound);
    sound++;
    if (sound >= VEHICLE_EXPLOSION_SOUND_END)
        sound = FIRST_VEHICLE_EXPLOSION_SOUND;
    window->SetExplosionSoundCounter(sound);
}

void CUFOBoss::EmitDestroyedParticles()
{
    CQuandelParticleSystem2* smoke = GetGameEffect(game, GAME_EFFECT_BOSS_SMOKE);
    if (!smoke)
        return;
    const TRect2D_16 box = GetBoundingRect();
    // The box height can be negative, so its size is taken here; the tests for zero below keep the
    // remainders defined.
    const int height = box.height.ToInt() < 0 ? -box.height.ToInt() : box.height.ToInt();
    const int width = box.width.ToInt();
    int r1 = 0, r2 = 0;
    ReadGameRandomTablePair(r1, r2);
    const FIXED_FLOAT_16 x = FIXED_FLOAT_16::FromInt(box.x.ToInt() + (height > 0 ? r1 % height : 0));
    const FIXED_FLOAT_16 y = FIXED_FLOAT_16::FromInt(box.y.ToInt() - (width > 0 ? r2 % width : 0));
    IGameServices* services = GetGameServices(game);
    // The effect is moved, started, made to emit and stopped in one go, so each call leaves a
    // single burst at its own spot. The particle system takes y with the opposite sign.
    smoke->SetPosition(x, -y, false);
    smoke->Start();
    smoke->EmitNewParticles(services && services->IsDeviceGLES2() ? 3 : 1);
    smoke->Stop(false);
}

void CUFOBoss::PreDraw(IDibBitmap* target)
{
    if (destroyed && !destructionAnimationRunning)
        return;
    currentBitmap = GetSprite(0, currentFrame);
    const bool wasDestroyed = destroyed;
    // CVehicle::PreDraw is to treat the wreck like a living boss, so the flag is cleared for that
    // call only and must be restored, or the boss would count as alive again.
    destroyed = false;
    CVehicle::PreDraw(target);
    destroyed = wasDestroyed;
}

void CUFOBoss::Draw(IDibBitmap* target)
{
    if (!destroyed)
    {
        // The boss is never mirrored.
        const int facing = drawFlags;
        // Only the picture ignores the facing. drawFlags also steers thrust and turning, so its
        // value is put back right after the drawing.
        drawFlags = 0;
        CVehicle::Draw(target);
        drawFlags = facing;
        return;
    }
    if (!destructionAnimationRunning)
        return;
    IObjectDrawer* drawer = Drawer(game);
    if (drawer && currentBitmap && ReachesTarget(currentBitmap, target))
        drawer->DrawRotatedBitmapTransparent(currentBitmap, target, screenX.ToFixed(), screenY.ToFixed(),
                                             drawAngle.ToFixed(), drawScale, static_cast<int>(fade) - 255,
                                             drawFlags);
    DrawAdditionalExplosions(target);
}

// Both sprite sets are checked before the loop because it clamps to frameCount - 1 and reads flash
// frame 0 directly. Explosions are drawn from the newest entry to the oldest, so older ones lie on
// top.
void CUFOBoss::DrawAdditionalExplosions(IDibBitmap* target)
{
    IPlayWindow* window = GetPlayWindow(game);
    IObjectDrawer* drawer = Drawer(game);
    if (!destructionAnimationRunning || !window || !drawer)
        return;
    const CSpriteSet* frames = window->GetExplosionSprites(EXPLOSION_SPRITES_FRAMES);
    const CSpriteSet* flash = window->GetExplosionSprites(EXPLOSION_SPRITES_FLASH);
    if (!HasFrames(frames) || !HasFrames(flash))
        return;
    const TPlayCamera& camera = window->GetCamera();
    for (int i = explosionFrames.GetCount() - 1; i >= 0; i--)
    {
        const FIXED_FLOAT_16 sx =
            CameraScreenX(camera, position.x + FIXED_FLOAT_16::FromFixed(explosionOffsetsX[i]));
        const FIXED_FLOAT_16 sy = CameraScreenY(camera, position.y - EXPLOSION_DROP +
                                                            FIXED_FLOAT_16::FromFixed(explosionOffsetsY[i]));
        if (explosionFades[i].Raw() >= 1)
        {
            int index = explosionFrames[i].ToInt();
            // The frame value can run up to or past the last index: with 16 frames, a value of 16
            // is drawn as frame 15.
            index = index < 0 ? 0 : (index >= frames->frameCount ? frames->frameCount - 1 : index);
            IDibBitmap* frame = frames->frames[index];
            const FIXED_FLOAT_16 scale = FURTHER_EXPLOSION_SCALE * camera.m_nScale;
            if (frame && BitmapReachesTarget(frame, target, sx, sy, scale))
                drawer->DrawRotatedBitmapAdditive(frame, target, sx.ToFixed(), sy.ToFixed(), FIXED_FLOAT(),
                                                  scale, 255, 224, 208, explosionFades[i].ToInt() - 255, 0);
        }
        if (flashFades[i].ToInt() > 0)
        {
            const FIXED_FLOAT_16 scale = flashScales[i] * camera.m_nScale;
            IDibBitmap* frame = flash->frames[0];
            if (BitmapReachesTarget(frame, target, sx, sy, scale))
                drawer->DrawRotatedBitmapAdditive(frame, target, sx.ToFixed(), sy.ToFixed(), FIXED_FLOAT(),
                                                  scale, 255, 192, 128, flashFades[i].ToInt() - 255, 0);
        }
    }
}
