#include "Car.h"

#include "DibBitmap.h"
#include "IFile.h"
#include "ObjectCreator.h"
#include "RandomTables.h"
#include "SpriteSet.h"
#include "Worm.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 DEGREES_360 = FIXED_FLOAT_16::FromInt(360);
const FIXED_FLOAT_16 TWO = FIXED_FLOAT_16::FromInt(2);
const FIXED_FLOAT_16 GROUND_FRICTION = FIXED_FLOAT_16::FromInt(2);
const FIXED_FLOAT_16 AIR_DRAG = FIXED_FLOAT_16::FromRaw(3277); // 0.05
const FIXED_FLOAT_16 WHEEL_TURN = FIXED_FLOAT_16::FromInt(15);
const FIXED_FLOAT_16 BIKE_SLOW_STEP = FIXED_FLOAT_16::FromRaw(13107); // 0.2
const FIXED_FLOAT_16 BIKE_FAST_STEP = FIXED_FLOAT_16::FromRaw(26214); // 0.4
const FIXED_FLOAT_16 CONTACT_GAP = FIXED_FLOAT_16::FromInt(10);
const FIXED_FLOAT_16 CONTACT_MORALE = FIXED_FLOAT_16::FromInt(10);
const FIXED_FLOAT_16 AIM_ABOVE_TARGET = FIXED_FLOAT_16::FromInt(10);
const FIXED_FLOAT_16 BAZOOKA_MIN_DISTANCE = FIXED_FLOAT_16::FromInt(35);
const int LIGHT_STEP = 32;
const int LIGHT_MASK = 511;
const int BEHAVIOUR_POLICE = 1;
const FIXED_FLOAT_16 TRACK_STEP = FIXED_FLOAT_16::FromRaw(26214); // 0.4
const int BEHAVIOUR_BROKEN_ATTACK = 4;
const FIXED_FLOAT_16 ARMOURED_CONTACT_MORALE = FIXED_FLOAT_16::FromInt(3);
// Percentage draws of a broken armoured vehicle: up to this it attacks,
// up to the second it escapes, else it runs.
const int BROKEN_ATTACK_CHANCE = 10;
const int BROKEN_ESCAPE_CHANCE = 25;

// What seeing a neighbour of this kind destroyed costs a ground vehicle.
FIXED_FLOAT_16 MoraleLossFor(int type, int variant)
{
    switch (type)
    {
    case OBJECT_TYPE_HUMAN:
        return FIXED_FLOAT_16::FromInt(10);
    case OBJECT_TYPE_CAR:
        if (variant == CAR_KIND_POLICE)
            return FIXED_FLOAT_16::FromInt(30);
        if ((variant >= CAR_KIND_CAR && variant <= CAR_KIND_JEEP_MEDIC) || variant == CAR_KIND_BIKE)
            return FIXED_FLOAT_16::FromInt(15);
        return FIXED_FLOAT_16();
    case OBJECT_TYPE_TANK:
        return FIXED_FLOAT_16::FromInt(40);
    case OBJECT_TYPE_HELICOPTER:
        if (variant == 2)
            return FIXED_FLOAT_16::FromInt(35);
        if (variant == 3)
            return FIXED_FLOAT_16::FromInt(20);
        return variant == 1 || (variant >= 4 && variant <= 8) ? FIXED_FLOAT_16::FromInt(50)
                                                              : FIXED_FLOAT_16();
    case OBJECT_TYPE_PLANE:
        return variant == 2 || variant == 3 ? FIXED_FLOAT_16::FromInt(10) : FIXED_FLOAT_16::FromInt(20);
    default:
        return FIXED_FLOAT_16();
    }
}

constexpr int32_t R(double v)
{
    return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

// One kind of car; raw 16.16 values.
struct TCarKind
{
    const char* sets[3];
    int32_t scale, wheelScale, drawOffsetY, extraHeight;
    // 0: the frame's height decides.
    int32_t fixedHeight;
    int32_t sightWidth, sightHeight, sightBack, sightDepth;
    int32_t mass, collisionFactor, health, thrustBase, thrustSpread, thrustIncrease, thrustDecrease, morale;
    int scorePerHit, scoreOnKill;
    // 0: no weapon.
    int weapon, ammunition;
    int32_t mountX, mountY;
    int32_t loadX, loadY, loadScale;
};

const TCarKind CAR_KINDS[] = {
    // 1 car
    {{"Car1", "Car1Wheel", nullptr},
     R(0.8),
     R(0.8),
     0,
     0,
     0,
     R(360),
     R(230),
     R(60),
     R(30),
     R(2),
     R(10),
     R(30),
     R(300),
     R(90),
     R(2),
     R(4),
     R(30),
     5,
     45,
     0,
     0,
     0,
     0,
     0,
     0,
     0},
    // 2 jeep
    {{"Car2", "Car2Wheel", nullptr},
     R(0.8),
     R(0.8),
     0,
     0,
     0,
     R(360),
     R(230),
     R(60),
     R(30),
     R(2),
     R(10),
     R(30),
     R(300),
     R(90),
     R(2),
     R(4),
     R(30),
     5,
     45,
     0,
     0,
     0,
     0,
     0,
     0,
     0},
    // 3 medic jeep
    {{"Car2", "Car2Wheel", "CarMedicLights"},
     R(0.8),
     R(0.8),
     0,
     0,
     0,
     R(360),
     R(230),
     R(60),
     R(30),
     R(2),
     R(10),
     R(30),
     R(300),
     R(90),
     R(2),
     R(4),
     R(30),
     5,
     45,
     0,
     0,
     0,
     0,
     0,
     0,
     0},
    // 4 police car
    {{"CarPolice", "CarPoliceWheel", "CarPoliceLights"},
     R(0.8),
     47186,
     0,
     0,
     0,
     R(500),
     R(500),
     R(300),
     R(300),
     183501,
     R(14),
     R(40),
     R(300),
     R(180),
     R(4),
     R(8),
     R(150),
     10,
     90,
     WEAPON_KIND_RIFLE,
     100,
     R(4),
     R(4),
     0,
     0,
     0},
    // 5 motorbike
    {{"Bike_right", nullptr, nullptr},
     R(0.8),
     R(1),
     0,
     0,
     0,
     R(360),
     R(230),
     R(60),
     R(30),
     R(1),
     R(10),
     R(15),
     R(300),
     R(90),
     R(2),
     R(4),
     R(5),
     5,
     45,
     0,
     0,
     0,
     0,
     0,
     0,
     0},
    // 6 war truck
    {{"CarMilitaryTruck", "CarMilitaryTruckWheel", nullptr},
     R(0.8),
     R(0.8),
     R(3),
     R(5),
     0,
     R(360),
     R(230),
     R(60),
     R(30),
     R(30),
     R(30),
     R(60),
     R(250),
     R(75),
     R(2),
     R(4),
     R(30),
     10,
     90,
     0,
     0,
     0,
     0,
     0,
     0,
     0},
    // 7 city truck
    {{"CarCivilianTruck", "CarCivilianTruckWheel", nullptr},
     R(0.8),
     R(0.8),
     R(2.5),
     R(3),
     0,
     R(360),
     R(230),
     R(60),
     R(30),
     R(30),
     R(30),
     R(60),
     R(250),
     R(75),
     R(2),
     R(4),
     R(30),
     10,
     90,
     0,
     0,
     0,
     0,
     0,
     0,
     0},
    // 8 machine-gun truck: the gun sits with the soldier on the bed
    {{"CarMilitaryTruck", "CarMilitaryTruckWheel", "Soldiergun_walk_right"},
     R(0.8),
     R(0.8),
     R(3),
     R(5),
     0,
     R(400),
     R(230),
     R(340),
     R(30),
     R(30),
     R(30),
     R(60),
     R(250),
     R(75),
     R(2),
     R(4),
     R(30),
     10,
     100,
     WEAPON_KIND_SUBMACHINE_GUN,
     100,
     R(-29),
     R(20),
     R(-20),
     0,
     R(0.8)},
    // 9 bazooka truck
    {{"CarMilitaryTruck", "CarMilitaryTruckWheel", "bazooka_walk_right"},
     R(0.8),
     R(0.8),
     R(3),
     R(5),
     0,
     R(400),
     R(230),
     R(340),
     R(30),
     R(30),
     R(30),
     R(60),
     R(250),
     R(75),
     R(2),
     R(4),
     R(30),
     10,
     100,
     WEAPON_KIND_GRENADES,
     5,
     R(-32),
     R(21),
     R(-20),
     0,
     R(0.8)},
    // 10 crate truck
    {{"CarMilitaryTruck", "CarMilitaryTruckWheel", "Crate"},
     R(0.8),
     R(0.8),
     R(3),
     R(5),
     0,
     R(360),
     R(230),
     R(60),
     R(30),
     R(30),
     R(30),
     R(60),
     R(250),
     R(75),
     R(2),
     R(4),
     R(30),
     10,
     90,
     0,
     0,
     0,
     0,
     R(-20),
     R(6),
     R(1)},
    // 11 rock truck
    {{"CarMilitaryTruck", "CarMilitaryTruckWheel", "Stone"},
     R(0.8),
     R(0.8),
     R(3),
     R(5),
     0,
     R(360),
     R(230),
     R(60),
     R(30),
     R(30),
     R(30),
     R(60),
     R(250),
     R(75),
     R(2),
     R(4),
     R(30),
     10,
     90,
     0,
     0,
     0,
     0,
     R(-20),
     R(6),
     R(0.5)},
    // 12 polar transport
    {{"Antarctic_transport", "Antarctic_transport_track", nullptr},
     R(0.8),
     R(1),
     0,
     0,
     0,
     R(360),
     R(230),
     R(60),
     R(30),
     R(45),
     R(60),
     R(100),
     R(130),
     R(30),
     R(1),
     R(2),
     R(50),
     10,
     100,
     0,
     0,
     0,
     0,
     0,
     0,
     0},
    // 13 polar rocket launcher
    {{"Polar_rocket_launcher", "Polar_rocket_launcher_wheel", nullptr},
     R(0.8),
     R(0.8),
     0,
     0,
     0,
     R(400),
     R(230),
     R(60),
     R(30),
     R(45),
     R(40),
     R(65),
     R(250),
     R(75),
     R(2),
     R(4),
     R(30),
     10,
     100,
     WEAPON_KIND_ROCKETS_2,
     24,
     R(11),
     R(21),
     0,
     0,
     0},
    // 14 polar troop carrier
    {{"Polar_btr", "Polar_btr_wheel", nullptr},
     R(0.8),
     R(0.8),
     R(4),
     0,
     R(28),
     R(350),
     R(230),
     R(60),
     R(30),
     R(45),
     R(40),
     R(60),
     R(250),
     R(75),
     R(2),
     R(4),
     R(30),
     10,
     90,
     WEAPON_KIND_MACHINE_GUN,
     250,
     R(18),
     R(7),
     0,
     0,
     0},
};

const int CAR_KIND_COUNT = static_cast<int>(sizeof(CAR_KINDS) / sizeof(CAR_KINDS[0]));

FIXED_FLOAT_16 Fx(int32_t raw)
{
    return FIXED_FLOAT_16::FromRaw(raw);
}

FIXED_FLOAT_16 Abs(FIXED_FLOAT_16 v)
{
    return v < ZERO ? ZERO - v : v;
}

FIXED_FLOAT_16 WrapDegrees(FIXED_FLOAT_16 a)
{
    while (a < ZERO)
        a += DEGREES_360;
    while (a >= DEGREES_360)
        a -= DEGREES_360;
    return a;
}

// Cut to steps of 1/256.
FIXED_FLOAT To24_8(FIXED_FLOAT_16 v)
{
    return FIXED_FLOAT::FromRaw(v.Raw() >> 8);
}

} // namespace

CCar::CCar(CGameBase* gameObject)
    : CVehicle(gameObject), reservedValue(), reservedInteger(0), bodyFrame(0), frontWheelAngle(),
      rearWheelAngle(), lightPhase(0), bikePhase(), bikeFastSpeed(), loadOffset(), loadScale(),
      wheelScale(ONE)
{
    type = OBJECT_TYPE_CAR;
    drawingLevel = 201;
    groundFriction = GROUND_FRICTION;
    airDrag = AIR_DRAG;
    rockMinHitStrength = ZERO;
    rockMaxHitStrength = FIXED_FLOAT_16::FromInt(100);
    rockDamping = Fx(R(0.5));
    rockMaxAmplitude = FIXED_FLOAT_16::FromInt(40);
    scorePerHit = 5;
    scoreOnKill = 45;
}

int CCar::SelectVariant(int kind)
{
    RemoveSprites();
    bodyWidth = FIXED_FLOAT_16::FromInt(32);
    bodyHeight = Fx(R(10));
    wheelScale = ONE;
    if (kind < 1 || kind > CAR_KIND_COUNT)
        return 0;
    const TCarKind& row = CAR_KINDS[kind - 1];
    for (const char* set : row.sets)
        if (set && !AddSpriteSet(CommonString(set)))
            return 0;
    scale = Fx(row.scale);
    wheelScale = Fx(row.wheelScale);
    drawOffset = TVector2D_16(ZERO, Fx(row.drawOffsetY));
    offsetInWorldUnits = true;
    if (kind >= CAR_KIND_ANTARCTIC_TRANSPORT)
        flags |= VEHICLE_FLAG_SNOW_WHEELS;

    lineOfSightWidth = Fx(row.sightWidth);
    lineOfSightHeight = Fx(row.sightHeight);
    lineOfSightBackOffset = Fx(row.sightBack);
    lineOfSightDepth = Fx(row.sightDepth);
    collisionMass = Fx(row.mass);
    collisionRestitution = Fx(row.collisionFactor);
    maxHealth = Fx(row.health);
    minEngineThrust = ZERO;
    SetRandomEngineThrustMax(Fx(row.thrustBase), Fx(row.thrustSpread));
    engineThrustIncrease = Fx(row.thrustIncrease);
    engineThrustDecrease = Fx(row.thrustDecrease);
    aiState = CAR_STATE_CALM;
    defaultAIState = kind == CAR_KIND_POLICE ? BEHAVIOUR_POLICE : 0;
    currentActivity = &CActorWithAI::ActivityCalm;
    morale = Fx(row.morale);
    scorePerHit = row.scorePerHit;
    scoreOnKill = row.scoreOnKill;
    loadOffset = TVector2D_16(Fx(row.loadX), Fx(row.loadY));
    loadScale = Fx(row.loadScale);
    bodyFrame = kind == CAR_KIND_CAR ? ReadGameRandomTable() % 4 : (kind == CAR_KIND_JEEP_MEDIC ? 1 : 0);
    if (row.weapon)
    {
        CObjectCreator creator(game);
        CBaseObject* made = creator.CreateWeapon(row.weapon);
        CWeapon* weapon = dynamic_cast<CWeapon*>(made);
        if (!weapon || !weapon->Init())
        {
            delete made;
            return 0;
        }
        weapon->SetAmmoQuantity(row.ammunition);
        AddWeapon(weapon, TVector2D_16(Fx(row.mountX), Fx(row.mountY)));
    }

    IDibBitmap* frame = GetSprite(0, 0);
    if (frame)
    {
        bodyWidth = scale * FIXED_FLOAT_16::FromInt(BitmapWidth(frame));
        bodyHeight = row.fixedHeight
                         ? Fx(row.fixedHeight)
                         : scale * FIXED_FLOAT_16::FromInt(BitmapHeight(frame) - 2) + Fx(row.extraHeight);
    }
    const FIXED_FLOAT_16 halfWidth = FIXED_FLOAT_16::FromRaw(bodyWidth.Raw() / 2);
    const FIXED_FLOAT_16 halfHeight = FIXED_FLOAT_16::FromRaw(bodyHeight.Raw() / 2);
    const TVector2D_16 corners[4] = {
        TVector2D_16(ZERO - halfWidth, halfHeight), TVector2D_16(halfWidth, halfHeight),
        TVector2D_16(halfWidth, ZERO - halfHeight), TVector2D_16(ZERO - halfWidth, ZERO - halfHeight)};
    SetShape(corners, 4);
    drawFlags = 0;
    smokeOffset = TVector2D_16(Fx(R(-11)), ZERO);
    const FIXED_FLOAT w = To24_8(bodyWidth), h = To24_8(bodyHeight), m = To24_8(collisionMass);
    collisionInertia = m * (w * w + h * h) * FIXED_FLOAT::FromInt(21) / FIXED_FLOAT::FromInt(256);
    health = maxHealth;
    variant = kind;
    spawnHeight = halfHeight;
    if (kind == CAR_KIND_BIKE)
        bikeFastSpeed = FIXED_FLOAT_16::FromInt(100);
    else
    {
        frontWheelAngle = FIXED_FLOAT_16::FromInt(ReadGameRandomTable() % 360);
        rearWheelAngle = FIXED_FLOAT_16::FromInt(ReadGameRandomTable() % 360);
    }
    return 1;
}

TVector2D_16 CCar::GetEngineThrustVector() const
{
    return TVector2D_16(drawFlags == 0 ? engineThrust : ZERO - engineThrust, ZERO);
}

void CCar::Move()
{
    IWorldServices* world = GetWorldServices(game);
    const TVector2D_16 gravity = world ? world->GetGravityVector() : TVector2D_16();
    const FIXED_FLOAT_16 surfaceY = world ? world->GetSurfaceY() : ZERO;
    TVector2D_16 thrust = GetEngineThrustVector();
    const TVector2D_16 v = movementDirection * speed;
    TRect2D_16 box = GetBoundingRect();
    TVector2D_16 a = gravity;
    if (box.y + box.height > surfaceY)
    {
        thrust = TVector2D_16();
        a += TVector2D_16(ZERO - AIR_DRAG * v.x, ZERO - AIR_DRAG * v.y);
    }
    else
    {
        a += TVector2D_16(ZERO - GROUND_FRICTION * v.x, ZERO);
        if (IsUnrotated())
            a.y = ZERO;
    }
    a += thrust;
    acceleration = a.Length();
    if (acceleration != ZERO)
    {
        a.Normalize();
        accelerationDirection = a;
    }
    CDynamicObject::Move();
    box = GetBoundingRect();
    const FIXED_FLOAT_16 bottom = box.y + box.height;
    if (bottom < surfaceY)
    {
        position.y += surfaceY - bottom;
        const FIXED_FLOAT_16 vx = (movementDirection * speed).x;
        speed = Abs(vx);
        movementDirection = TVector2D_16(vx > ZERO ? ONE : (vx < ZERO ? ZERO - ONE : ZERO), ZERO);
    }
}

void CCar::RunProcess()
{
    if (removed)
        return;
    CVehicle::RunProcess();
    if (variant == CAR_KIND_BIKE)
    {
        FIXED_FLOAT_16 step = speed < bikeFastSpeed ? BIKE_SLOW_STEP : BIKE_FAST_STEP;
        bikePhase += drawFlags == 1 ? ZERO - step : step;
        while (bikePhase < ZERO)
            bikePhase += TWO;
        while (bikePhase >= TWO)
            bikePhase -= TWO;
        return;
    }
    if (movementDirection.x < ZERO)
    {
        frontWheelAngle = WrapDegrees(frontWheelAngle - WHEEL_TURN);
        rearWheelAngle = WrapDegrees(rearWheelAngle - WHEEL_TURN);
    }
    else if (movementDirection.x > ZERO)
    {
        frontWheelAngle = WrapDegrees(frontWheelAngle + WHEEL_TURN);
        rearWheelAngle = WrapDegrees(rearWheelAngle + WHEEL_TURN);
    }
    lightPhase = (lightPhase + LIGHT_STEP) & LIGHT_MASK;
}

bool CCar::CanNoticeObject(const CDynamicObject* other) const
{
    return other && other != this && (other->flags & OBJECT_FLAG_ACTOR) && HasLineOfSightTo(other);
}

bool CCar::TargetIsOut() const
{
    IWorldServices* world = GetWorldServices(game);
    const FIXED_FLOAT_16 surfaceY = world ? world->GetSurfaceY() : ZERO;
    return target && target->GetBoundingRect().y > surfaceY;
}

bool CCar::IsCloseToTarget() const
{
    const TRect2D_16 own = GetBoundingRect(), other = target->GetBoundingRect();
    const FIXED_FLOAT_16 dx = Abs((own.x + FIXED_FLOAT_16::FromRaw(own.width.Raw() / 2)) -
                                  (other.x + FIXED_FLOAT_16::FromRaw(other.width.Raw() / 2)));
    const FIXED_FLOAT_16 dy = Abs((own.y + FIXED_FLOAT_16::FromRaw(own.height.Raw() / 2)) -
                                  (other.y + FIXED_FLOAT_16::FromRaw(other.height.Raw() / 2)));
    const FIXED_FLOAT_16 gapX = dx - FIXED_FLOAT_16::FromRaw((own.width.Raw() + other.width.Raw()) / 2);
    const FIXED_FLOAT_16 gapY =
        dy - Abs(FIXED_FLOAT_16::FromRaw((own.height.Raw() + other.height.Raw()) / 2));
    return gapX <= CONTACT_GAP && gapY <= CONTACT_GAP;
}

void CCar::PickTarget()
{
    target = nullptr;
    for (int i = 0; i < noticedObjects.GetCount(); i++)
        if (noticedObjects[i] && noticedObjects[i]->type == OBJECT_TYPE_WORM)
        {
            target = noticedObjects[i];
            break;
        }
}

void CCar::NotifyObjectEvent(CBaseObject* sender, int event)
{
    CVehicle::NotifyObjectEvent(sender, event);
    if (event != OBJECT_EVENT_DESTROYED || !sender)
        return;
    for (int i = 0; i < noticedObjects.GetCount(); i++)
        if (noticedObjects[i] == sender)
        {
            morale -= MoraleLossFor(sender->type, sender->variant);
            return;
        }
}

void CCar::AnalizeSituation_Tank()
{
    PickTarget();
    if (aiState == CAR_STATE_RUNNING)
        return;
    if (morale <= ZERO)
    {
        const int p = ReadGameRandomTable() % 101;
        if (p <= BROKEN_ATTACK_CHANCE)
        {
            defaultAIState = BEHAVIOUR_BROKEN_ATTACK;
            aiState = CAR_STATE_ATTACKING;
            currentActivity = &CActorWithAI::ActivityAttacking;
        }
        else if (p <= BROKEN_ESCAPE_CHANCE)
        {
            aiState = CAR_STATE_ESCAPING;
            currentActivity = &CActorWithAI::ActivityEscaping;
        }
        else
        {
            StartRunning();
            return;
        }
    }
    if (target)
    {
        if (IsCloseToTarget())
        {
            if (!alertFlag)
                morale -= ARMOURED_CONTACT_MORALE;
            alertFlag = true;
        }
        else
            alertFlag = false;
        if (TargetIsOut())
        {
            aiState = CAR_STATE_ATTACKING;
            currentActivity = &CActorWithAI::ActivityAttacking;
            return;
        }
    }
    aiState = aiState == CAR_STATE_ATTACKING ? CAR_STATE_CALM_AFTER_ATTACK : CAR_STATE_CALM;
    currentActivity = &CActorWithAI::ActivityCalm;
}

void CCar::AnalizeSituation()
{
    if (variant == CAR_KIND_POLAR_ROCKET_LAUNCHER || variant == CAR_KIND_POLAR_BTR)
    {
        AnalizeSituation_Tank();
        return;
    }
    PickTarget();
    if (aiState == CAR_STATE_RUNNING)
        return;
    if (morale <= ZERO)
    {
        StartRunning();
        return;
    }
    if (!target)
    {
        aiState = CAR_STATE_CALM;
        currentActivity = &CActorWithAI::ActivityCalm;
        return;
    }
    // One cost per approach.
    if (IsCloseToTarget())
    {
        if (!alertFlag)
            morale -= CONTACT_MORALE;
        alertFlag = true;
    }
    else
        alertFlag = false;
    if (TargetIsOut())
    {
        if (variant == CAR_KIND_TRUCK_MACHINEGUN || variant == CAR_KIND_TRUCK_BAZOOKA)
        {
            aiState = CAR_STATE_ATTACKING;
            currentActivity = &CActorWithAI::ActivityAttacking;
        }
    }
    else
    {
        aiState = CAR_STATE_CALM;
        currentActivity = &CActorWithAI::ActivityCalm;
    }
}

void CCar::StartRunning()
{
    SetRunningState();
}

void CCar::ActivityBasic()
{
    if (target || aiState == CAR_STATE_RUNNING)
        return;
    IWorldServices* world = GetWorldServices(game);
    if (!world)
        return;
    const FIXED_FLOAT_16 right = FIXED_FLOAT_16::FromInt(world->GetActiveAreaRight()) + bodyWidth;
    const FIXED_FLOAT_16 left = FIXED_FLOAT_16::FromInt(world->GetActiveAreaLeft()) - bodyWidth;
    if ((drawFlags == 0 && position.x >= right) || (drawFlags == 1 && position.x <= left))
        Turn();
}

void CCar::ActivityCalm()
{
    const FIXED_FLOAT_16 middle =
        FIXED_FLOAT_16::FromRaw((minEngineThrust.Raw() + maxEngineThrust.Raw()) / 2);
    IncreaseEngineThrust(middle, ONE);
    DecreaseEngineThrust(middle, ONE);
    ProcessTurnRandomly();
    for (int i = 0; i < weaponMounts.GetCount(); i++)
        ReadyWeapon(weaponMounts[i]);
}

void CCar::ActivityRunning()
{
    IWorldServices* world = GetWorldServices(game);
    if (world)
    {
        const TRect2D_16 layout = world->GetLayoutRect();
        const TRect2D_16 box = GetBoundingRect();
        if (box.x >= layout.x + layout.width || box.x + box.width <= layout.x)
        {
            removed = true;
            return;
        }
    }
    IncreaseEngineThrust(ZERO, ONE);
    if (!target)
        return;
    // Facing 0 drives towards +x; a difference of 0 counts as positive.
    const bool targetRight = target->position.x >= position.x;
    if ((drawFlags == 0) == targetRight)
        Turn();
}

void CCar::AimAndFireReadyWeapons()
{
    for (int i = 0; i < weaponMounts.GetCount(); i++)
    {
        CWeapon* weapon = MountedWeapon(weaponMounts[i]);
        if (!weapon || !weapon->IsReadyToFire())
            continue;
        AimWeapon(weaponMounts[i], target->position);
        FireWeapon(weaponMounts[i]);
    }
}

void CCar::ActivityAttacking()
{
    if (!target)
        return;
    if (variant == CAR_KIND_POLAR_ROCKET_LAUNCHER || variant == CAR_KIND_POLAR_BTR)
    {
        // Keep pace with a worm that outruns it the same way, else slow down.
        const CWorm* worm = dynamic_cast<const CWorm*>(target);
        const FIXED_FLOAT_16 wormVx = worm ? worm->GetActualSpeedVector().x : ZERO;
        const FIXED_FLOAT_16 ownVx = (movementDirection * speed).x;
        if ((wormVx < ZERO) == (ownVx < ZERO) && Abs(wormVx) > Abs(ownVx))
            IncreaseEngineThrust(ZERO, ONE);
        else
            DecreaseEngineThrust(ZERO, ONE);
        AimAndFireReadyWeapons();
        return;
    }
    if (variant == CAR_KIND_TRUCK_MACHINEGUN || variant == CAR_KIND_TRUCK_BAZOOKA)
    {
        const int32_t ownX = position.x.Raw() >> 8, wormX = target->position.x.Raw() >> 8;
        const bool ahead = drawFlags == 1 ? wormX < ownX : wormX >= ownX + 1;
        if (ahead)
            return;
        if (variant == CAR_KIND_TRUCK_BAZOOKA && Abs(target->position.x - position.x) < BAZOOKA_MIN_DISTANCE)
            return;
        AimAndFireReadyWeapons();
    }
}

void CCar::ReadyWeapon(TWeaponMount* mount)
{
    if (MountedWeapon(mount) && !ReadyMountedWeapon(mount))
        StartRunning();
}

void CCar::AimWeapon(TWeaponMount* mount, const TVector2D_16& aimAt)
{
    AimMountedWeapon(this, mount, aimAt, AIM_ABOVE_TARGET);
}

void CCar::FireWeapon(TWeaponMount* mount)
{
    if (!FireMountedWeapon(this, mount))
        StartRunning();
}

int CCar::Serialize(IFile* file, bool isWriting)
{
    if (!CVehicle::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(reservedValue);
    helper.Serialize(reservedInteger);
    helper.Serialize(bodyFrame);
    helper.Serialize(frontWheelAngle);
    helper.Serialize(rearWheelAngle);
    helper.Serialize(lightPhase);
    helper.Serialize(bikePhase);
    helper.Serialize(bikeFastSpeed);
    helper.Serialize(wheelScale);
    return FinishRecord(helper, "car");
}

CAntarcticTransport::CAntarcticTransport(CGameBase* gameObject)
    : CCar(gameObject), trackPhase(), trackFrameCount(0)
{
    type = OBJECT_TYPE_CAR;
}

int CAntarcticTransport::SelectVariant(int kind)
{
    if (!CCar::SelectVariant(kind))
        return 0;
    trackFrameCount = namedSets.GetCount() > 1 ? namedSets[1]->frameCount : 0;
    return 1;
}

void CAntarcticTransport::RunProcess()
{
    if (removed)
        return;
    // No wheels or lights to animate.
    CVehicle::RunProcess();
    trackPhase += TRACK_STEP;
    const FIXED_FLOAT_16 wrap = FIXED_FLOAT_16::FromInt(trackFrameCount);
    if (trackFrameCount > 0)
        while (trackPhase >= wrap)
            trackPhase -= wrap;
    else
        trackPhase = ZERO;
    currentFrame = 0;
}
