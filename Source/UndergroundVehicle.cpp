/*
 * Drives the bulldozer underground by heading and speed instead of forces. The heading in degrees
 * leads: ChangeDirection turns it and FaceHeading copies it into movementDirection and rotation,
 * while Move builds up the speed. AnalizeSituation steers at the worm wherever it is, since this
 * class notices nothing by sight. A recoil, begun by the earth collision through the registered
 * hooks or by Move near the surface, takes over the steering until recoilTicks runs out.
 */
#include "UndergroundVehicle.h"

#include "BackgroundObject.h"
#include "DibBitmap.h"
#include "IFile.h"
#include "LevelManager.h"
#include "ObjectDrawer.h"
#include "QuandelImageRotatorScaler.h"
#include "RandomTables.h"
#include "Walker.h"
#include "serializer.h"

#include <cmath>

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT DEGREES_360 = FIXED_FLOAT::FromInt(360);
const FIXED_FLOAT DEGREES_180 = FIXED_FLOAT::FromInt(180);
const FIXED_FLOAT TURN_RATE = FIXED_FLOAT::FromRaw(1280);         // 5.0 degrees
const FIXED_FLOAT_16 BLINK_STEP = FIXED_FLOAT_16::FromRaw(26214); // 0.4
const int BLINK_FRAMES = 2;
const int BEHAVIOUR_BULLDOZER = 3;
const int RECOIL_TICKS = 120;
// For the last half of a recoil it speeds up faster.
const int RECOIL_SLOW_UNTIL = 60;
const FIXED_FLOAT_16 RECOIL_SLOW_GAIN = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 SPEED_GAIN = FIXED_FLOAT_16::FromInt(3);
const FIXED_FLOAT_16 START_PUSH = FIXED_FLOAT_16::FromInt(20);
const FIXED_FLOAT_16 RECOIL_PUSH = FIXED_FLOAT_16::FromInt(20);
const FIXED_FLOAT_16 SURFACE_CLEARANCE = FIXED_FLOAT_16::FromInt(10);
// Slower than this it heads straight at the worm.
const FIXED_FLOAT_16 FLANKING_SPEED = FIXED_FLOAT_16::FromInt(20);
const int FLANK_FACTOR_256 = 218; // 0.8515625
const int TOP_SPEED_BASE = 180;
const int TOP_SPEED_SPREAD = 40;
const int WARNING_LIGHT_BIT = 8;
const int BLEND_ADDITIVE = 1;

// The result runs from 0 up to, but not including, 360: -20 becomes 340 and 360 becomes 0.
FIXED_FLOAT WrapHeading(FIXED_FLOAT a)
{
    while (a < FIXED_FLOAT())
        a += DEGREES_360;
    while (a >= DEGREES_360)
        a -= DEGREES_360;
    return a;
}

// -1.0 to 1.0 from a percentage draw.
FIXED_FLOAT_16 DrawUnitComponent()
{
    return FIXED_FLOAT_16::FromInt(2 * DrawPercentage()) / FIXED_FLOAT_16::FromInt(100) - ONE;
}

const CDynamicObject* FindWorm(CGameBase* game)
{
    IWorldServices* world = GetWorldServices(game);
    const int count = world ? world->GetDynamicObjectCount() : 0;
    for (int i = 0; i < count; i++)
    {
        const CBaseObject* object = world->GetDynamicObjectAt(i);
        if (object && object->type == OBJECT_TYPE_WORM)
            return static_cast<const CDynamicObject*>(object);
    }
    return nullptr;
}

// This and the next two accept any dynamic object; one that is not a bulldozer gives null, 0 or no
// action.
CBackgroundObject* OwnEarth(const CDynamicObject* object)
{
    const CUndergroundVehicle* vehicle = dynamic_cast<const CUndergroundVehicle*>(object);
    return vehicle ? vehicle->earth : nullptr;
}

int RecoilTicksOf(const CDynamicObject* object)
{
    const CUndergroundVehicle* vehicle = dynamic_cast<const CUndergroundVehicle*>(object);
    return vehicle ? vehicle->recoilTicks : 0;
}

void StartRecoilOf(CDynamicObject* object, int ticksToRun, const TVector2D_16& push)
{
    if (CUndergroundVehicle* vehicle = dynamic_cast<CUndergroundVehicle*>(object))
        vehicle->StartRecoil(ticksToRun, push);
}

// The earth collision reads a bulldozer's earth and pushes it back through
// these.
const bool s_bEarthHooksRegistered =
    (LevelCollisionHooks().recoilTicks = RecoilTicksOf, LevelCollisionHooks().startRecoil = StartRecoilOf,
     LevelCollisionHooks().ownEarth = OwnEarth, true);

} // namespace

CUndergroundVehicle::CUndergroundVehicle(CGameBase* gameObject)
    : CVehicle(gameObject), reservedValue(ONE), reservedVector(), moving(false), earth(nullptr),
      approachAngle(0), heading(), turnRate(TURN_RATE), recoilTicks(0), recoilPush(), ticks(0), blinkPhase(),
      blinkStep(), blinkFrameCount(0), m_nSavedEarthId(0)
{
    type = OBJECT_TYPE_UNDERGROUND_VEHICLE;
    flags |= OBJECT_FLAG_UNDERGROUND;
    drawingLevel = 301;
    maxHealth = FIXED_FLOAT_16::FromInt(30);
    rockMinHitStrength = ZERO;
    rockMaxHitStrength = FIXED_FLOAT_16::FromInt(100);
    // Each bulldozer draws its own flank, a whole degree below 359, and the record keeps it.
    approachAngle = ReadGameRandomTable() % 359;
}

int CUndergroundVehicle::SelectVariant(int kind)
{
    RemoveSprites();
    if (kind != 1)
        return 0;
    bodyWidth = FIXED_FLOAT_16::FromInt(30);
    bodyHeight = FIXED_FLOAT_16::FromInt(50);
    lineOfSightWidth = FIXED_FLOAT_16::FromInt(300);
    lineOfSightHeight = FIXED_FLOAT_16::FromInt(300);
    drawFlags = 0;
    collisionMass = FIXED_FLOAT_16::FromInt(55);
    collisionRestitution = ONE;
    maxHealth = ONE;
    if (!AddSpriteSet(CommonString("buldozer_body")) || !AddSpriteSet(CommonString("buldozer_blink")))
        return 0;
    blinkPhase = ZERO;
    blinkStep = BLINK_STEP;
    blinkFrameCount = BLINK_FRAMES;
    scale = FIXED_FLOAT_16::FromRaw(52429); // 0.8
    aiState = 0;
    currentActivity = &CActorWithAI::ActivityCalm;
    defaultAIState = BEHAVIOUR_BULLDOZER;
    morale = FIXED_FLOAT_16::FromInt(20);
    scoreOnKill = 0;
    maxSpeed = FIXED_FLOAT_16::FromInt(TOP_SPEED_BASE + ReadGameRandomTable() % TOP_SPEED_SPREAD);
    SetCentredBox(*this, bodyWidth, bodyHeight);
    // Shifting by 8 turns 16.16 into 24.8, and the ninth bit halves the width to 15. The formula
    // is that of a solid cylinder about a cross axis, m * (h * h + 3 * r * r) / 12, with 21/256
    // close to 1/12: 55 * (2500 + 675) * 21 / 256 is about 14325.
    const FIXED_FLOAT halfWidth = FIXED_FLOAT::FromRaw(bodyWidth.Raw() >> 9);
    const FIXED_FLOAT h = FIXED_FLOAT::FromRaw(bodyHeight.Raw() >> 8);
    const FIXED_FLOAT m = FIXED_FLOAT::FromRaw(collisionMass.Raw() >> 8);
    collisionInertia = m * (h * h + FIXED_FLOAT::FromInt(3) * (halfWidth * halfWidth)) *
                       FIXED_FLOAT::FromInt(21) / FIXED_FLOAT::FromInt(256);
    health = maxHealth;
    variant = kind;
    return 1;
}

int CUndergroundVehicle::Init()
{
    if (!CVehicle::Init())
        return 0;
    if (IWorldServices* world = GetWorldServices(game))
        world->CollisionWithEarth(this, ONE);
    return 1;
}

int CUndergroundVehicle::SpawnAt(SpawnPoint* point)
{
    // It digs up from the level's own points, never in from a screen edge.
    if (!point || point->side != 0)
        return 0;
    position = TVector2D_16(point->x, point->value);
    if (!SetupLineOfSight())
        return 0;
    return StartMoving();
}

int CUndergroundVehicle::SetupLineOfSight()
{
    const FIXED_FLOAT_16 halfWidth = FIXED_FLOAT_16::FromRaw(lineOfSightWidth.Raw() / 2);
    const FIXED_FLOAT_16 halfHeight = FIXED_FLOAT_16::FromRaw(lineOfSightHeight.Raw() / 2);
    const TVector2D_16 corners[4] = {
        TVector2D_16(ZERO - halfWidth, halfHeight), TVector2D_16(halfWidth, halfHeight),
        TVector2D_16(halfWidth, ZERO - halfHeight), TVector2D_16(ZERO - halfWidth, ZERO - halfHeight)};
    lineOfSight.SetShape(corners, 4);
    lineOfSight.position = position;
    return 1;
}

int CUndergroundVehicle::StartMoving()
{
    // x and y are drawn in separate statements because C++ does not fix the order in which
    // arguments are evaluated.
    TVector2D_16 direction(DrawUnitComponent(), ZERO);
    direction.y = DrawUnitComponent();
    direction.Normalize();
    // ChangeDirection drops fractions, so a unit vector of (0.6, 0.8) would reach it as (0, 0);
    // scaled by 20 it is (12, 16) and keeps its angle. During a recoil the heading is left to the
    // push.
    if (recoilTicks <= 0)
        ChangeDirection(TVector2D_16(START_PUSH * direction.x, START_PUSH * direction.y));
    speed = ONE;
    moving = true;
    return 1;
}

// Gives the unit vector for whole degrees, with 0 along +x, in steps of 1/256. The tables hold 256
// for 1.0, so a further factor of 256 makes raw 16.16. Without tables the same form is computed:
// the cosine of 60 degrees gives 128, raw 32768, which is 0.5.
TVector2D_16 CUndergroundVehicle::HeadingVector(int degrees) const
{
    const CQuandelImageRotatorScaler* rotator = Rotator();
    if (rotator && rotator->cosTable256 && rotator->sinTable256)
    {
        const int index = rotator->GetLookupIndex(FIXED_FLOAT::FromInt(degrees));
        return TVector2D_16(FIXED_FLOAT_16::FromRaw(rotator->cosTable256[index] * 256),
                            FIXED_FLOAT_16::FromRaw(rotator->sinTable256[index] * 256));
    }
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    return TVector2D_16(
        FIXED_FLOAT_16::FromRaw(static_cast<int>(std::lround(std::cos(radians) * 256)) * 256),
        FIXED_FLOAT_16::FromRaw(static_cast<int>(std::lround(std::sin(radians) * 256)) * 256));
}

void CUndergroundVehicle::FaceHeading()
{
    const TVector2D_16 unit = HeadingVector(heading.ToInt());
    movementDirection = unit;
    rotation = unit;
}

void CUndergroundVehicle::ChangeDirection(TVector2D_16 direction)
{
    const FIXED_FLOAT wanted =
        WrapHeading(FIXED_FLOAT::FromInt(fast_atan2(direction.x.ToInt(), direction.y.ToInt())));
    // In a recoil it turns at once to the exact direction given; otherwise by at most turnRate a
    // call.
    if (recoilTicks >= 1)
    {
        heading = wanted;
        direction.Normalize();
        movementDirection = direction;
        rotation = direction;
        return;
    }
    if (wanted != heading)
    {
        // The shorter way round; half a turn either way goes up.
        const FIXED_FLOAT up = WrapHeading(wanted - heading);
        // From 350 to 10, up is 20 and the heading goes to 355. From 10 to 350, up is 340, so it
        // goes down instead, first to 5. A remainder smaller than turnRate is taken whole, so the
        // heading does not swing about its goal.
        if (up <= DEGREES_180)
            heading += up < turnRate ? up : turnRate;
        else
        {
            const FIXED_FLOAT down = DEGREES_360 - up;
            heading -= down < turnRate ? down : turnRate;
        }
        heading = WrapHeading(heading);
    }
    FaceHeading();
}

// Only records the push; the next Move turns to it. The speed drops to 1, so it has to build up
// again in the new direction.
void CUndergroundVehicle::StartRecoil(int ticksToRun, const TVector2D_16& push)
{
    speed = ONE;
    recoilTicks = ticksToRun;
    recoilPush = push;
}

void CUndergroundVehicle::Move()
{
    if (recoilTicks >= 1)
    {
        // ChangeDirection must see recoilTicks before it is lowered: on the last tick 1 still
        // means an immediate turn, while 0 would allow only one step of turnRate.
        ChangeDirection(recoilPush);
        recoilTicks--;
    }
    if (moving)
    {
        // A recoil of 120 gains 1 a tick for 59 ticks; after that, and outside a recoil, the gain
        // is 3. The speed may pass maxSpeed by less than 3 for one tick and is then set back.
        if (speed < maxSpeed)
            speed += recoilTicks <= RECOIL_SLOW_UNTIL ? SPEED_GAIN : RECOIL_SLOW_GAIN;
        else
            speed = maxSpeed;
        acceleration = ZERO;
        accelerationDirection = TVector2D_16();
        CDynamicObject::Move();
    }
    const FIXED_FLOAT_16 ceiling = LevelSurfaceY(game) - SURFACE_CLEARANCE;
    const FIXED_FLOAT_16 top = BoundingTop(*this);
    if (top <= ceiling)
        return;
    // The place is corrected in any case, but only a bulldozer pointing up is thrown back; one
    // already level or heading down keeps its course.
    position.y -= top - ceiling;
    if (rotation.y.Raw() < 1)
        return;
    // Back down, at most 45 degrees off the vertical.
    TVector2D_16 down(DrawUnitComponent(), ZERO - ONE);
    down.Normalize();
    down = TVector2D_16(RECOIL_PUSH * down.x, RECOIL_PUSH * down.y);
    // Outside a recoil this call still turns by one step, as recoilTicks is set only below; the
    // next Move takes up recoilPush at once. A contact during a recoil starts the count at 120
    // again.
    if (recoilTicks <= 0)
        ChangeDirection(down);
    recoilPush = down;
    speed = ONE;
    recoilTicks = RECOIL_TICKS;
}

void CUndergroundVehicle::AnalizeSituation()
{
    // Steering now would undo the push, because ChangeDirection turns at once during a recoil.
    if (recoilTicks > 0)
        return;
    const CDynamicObject* worm = FindWorm(game);
    if (!worm)
        return;
    const TVector2D_16 d = worm->position - position;
    if (speed < FLANKING_SPEED)
    {
        ChangeDirection(d);
        return;
    }
    // Each fast bulldozer closes in along its own flank, straightening as
    // the distance shrinks.
    const int64_t dx = d.x.ToInt(), dy = d.y.ToInt();
    const int distance = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    const TVector2D_16 flank = HeadingVector(approachAngle);
    // The aim lies beside the worm by about 0.85 of the distance, in the direction of
    // approachAngle. At distance 100 and angle 0 the reach is 21800 and the offset about 85 along
    // +x, so a worm straight above, at (0, 100), is approached by way of (85, 100). The products
    // are 64-bit because they can outgrow 32 bits on long distances.
    const int64_t reach = int64_t(distance) * FLANK_FACTOR_256;
    // 24.8 products, truncated to 1/256.
    const TVector2D_16 offset(
        FIXED_FLOAT_16::FromRaw(static_cast<int32_t>((reach * (flank.x.Raw() / 256)) / 256) * 256),
        FIXED_FLOAT_16::FromRaw(static_cast<int32_t>((reach * (flank.y.Raw() / 256)) / 256) * 256));
    ChangeDirection(d + offset);
}

// The only activity here that does anything. It restarts a bulldozer that has stopped; one under
// way is left to AnalizeSituation and Move.
void CUndergroundVehicle::ActivityCalm()
{
    if (moving && speed != ZERO)
        return;
    speed = ZERO;
    moving = false;
    StartMoving();
}

void CUndergroundVehicle::ActivityBasic() {}

void CUndergroundVehicle::ActivityWorried() {}

void CUndergroundVehicle::ActivityRunning() {}

void CUndergroundVehicle::ActivityEscaping() {}

void CUndergroundVehicle::ActivityAttacking() {}

TVector2D_16 CUndergroundVehicle::GetEngineThrustVector() const
{
    return rotation;
}

void CUndergroundVehicle::ChangeOrientation(int /*facing*/) {}

bool CUndergroundVehicle::CanCollideWith(CDynamicObject* /*other*/)
{
    // No other moving object blocks it; its contact with the earth is asked for separately, in
    // Init.
    return false;
}

void CUndergroundVehicle::ProcessLineOfSight()
{
    CActor::ProcessLineOfSight();
}

bool CUndergroundVehicle::CanNoticeObject(const CDynamicObject* /*other*/) const
{
    // AnalizeSituation finds the worm through the world's object list instead, at any distance.
    return false;
}

void CUndergroundVehicle::RunProcess()
{
    if (removed)
        return;
    CVehicle::RunProcess();
    blinkPhase += blinkStep;
    // A step of 0.4 over 2 frames shows each frame for two or three ticks. One subtraction is
    // enough while the step is below the count.
    if (blinkPhase >= FIXED_FLOAT_16::FromInt(blinkFrameCount))
        blinkPhase -= FIXED_FLOAT_16::FromInt(blinkFrameCount);
    ticks++;
}

void CUndergroundVehicle::PreDraw(IDibBitmap* target)
{
    currentFrame = blinkPhase.ToInt();
    CVehicle::PreDraw(target);
}

void CUndergroundVehicle::Draw(IDibBitmap* target)
{
    CVehicle::Draw(target);
    IDibBitmap* light = GetSprite(1, 0);
    IObjectDrawer* drawer = DrawerOf(game);
    // Testing the bit of value 8 keeps the light dark for eight ticks, then lit for eight: tick 20
    // is dark, tick 24 lit.
    if (!destroyed && variant == 1 && (ticks & WARNING_LIGHT_BIT) && light && drawer)
    {
        const TPlayCamera& camera = GetPlayCamera(game);
        const FIXED_FLOAT_16 x = CameraScreenX(camera, position.x), y = CameraScreenY(camera, position.y);
        // Raw values are used because the whole part of a unit vector's components is mostly 0. y
        // is negated because world y grows upward and the picture's downward.
        const int degrees = fast_atan2(rotation.x.Raw(), -rotation.y.Raw()) + 90;
        drawer->DrawRotatedBitmapWithSourceOriginWithBlendMode(
            light, target, x.ToFixed(), y.ToFixed(), FIXED_FLOAT::FromInt(degrees),
            FIXED_FLOAT::FromRaw(BitmapWidth(light) << 7), FIXED_FLOAT::FromRaw(BitmapHeight(light) << 7),
            camera.m_nScale * scale, BLEND_ADDITIVE, 0, 255, 0, 0, 0);
    }
    DrawDestroyedExplosion(target);
}

int CUndergroundVehicle::Serialize(IFile* file, bool isWriting)
{
    if (!CVehicle::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(reservedValue);
    helper.Serialize(reservedVector);
    helper.Serialize(moving);
    helper.Serialize(approachAngle);
    helper.Serialize(heading);
    helper.Serialize(turnRate);
    helper.Serialize(recoilTicks);
    helper.Serialize(recoilPush);
    helper.Serialize(ticks);
    helper.Serialize(blinkPhase);
    helper.Serialize(blinkStep);
    helper.Serialize(blinkFrameCount);
    unsigned int earthId = isWriting ? PointerIdOf(earth) : 0;
    helper.Serialize(earthId);
    // Only an id can be stored for the earth. After reading, the pointer stays null until
    // RestoreMissingPointers looks the id up.
    if (!isWriting)
    {
        m_nSavedEarthId = earthId;
        earth = nullptr;
    }
    return FinishRecord(helper, "bulldozer");
}

void CUndergroundVehicle::RestoreMissingPointers()
{
    CVehicle::RestoreMissingPointers();
    IWorldServices* world = GetWorldServices(game);
    // An id of 0 means no earth, and an object of another type becomes null through the
    // dynamic_cast.
    earth = m_nSavedEarthId && world
                ? dynamic_cast<CBackgroundObject*>(world->FindObjectWithPointerId(m_nSavedEarthId))
                : nullptr;
    m_nSavedEarthId = 0;
}
