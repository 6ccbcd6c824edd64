/*
 * Builds ground vehicles from a table of kinds, moves them along the surface and runs their
 * morale-driven behaviour. SelectVariant copies a row into the vehicle and mounts its weapon;
 * AnalizeSituation then picks the target, aiState and currentActivity, and the activity methods
 * answer with thrust, turns and shots. The free functions that take a CVehicle hold the rules, and
 * the CCar methods mostly hand over to them. Drawing layers load, body, wheels and lights by
 * variant, which also indexes the tables as kind - 1. A hook set up at the end lets a caller with
 * a plain object pointer release a truck's cargo.
 */
#include "Car.h"

#include "DibBitmap.h"
#include "DrawHelpers.h"
#include "IFile.h"
#include "Item.h"
#include "KindRows.h"
#include "ObjectCreator.h"
#include "ObjectDrawer.h"
#include "RandomTables.h"
#include "SpriteSet.h"
#include "Worm.h"
#include "serializer.h"

namespace
{

using kind_rows::Fx;
using kind_rows::R;

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 DEGREES_360 = FIXED_FLOAT_16::FromInt(360);
const FIXED_FLOAT_16 TWO = FIXED_FLOAT_16::FromInt(2);
const FIXED_FLOAT_16 GROUND_FRICTION = FIXED_FLOAT_16::FromInt(2);
const FIXED_FLOAT_16 AIR_DRAG = FIXED_FLOAT_16::FromRaw(3277); // 0.05
const FIXED_FLOAT_16 WHEEL_TURN = FIXED_FLOAT_16::FromInt(15);
const FIXED_FLOAT_16 BIKE_SLOW_STEP = FIXED_FLOAT_16::FromRaw(13107); // 0.2
const FIXED_FLOAT_16 BIKE_FAST_STEP = FIXED_FLOAT_16::FromRaw(26214); // 0.4
const FIXED_FLOAT_16 CONTACT_MORALE = FIXED_FLOAT_16::FromInt(10);
const FIXED_FLOAT_16 AIM_ABOVE_TARGET = FIXED_FLOAT_16::FromInt(10);
const FIXED_FLOAT_16 BAZOOKA_MIN_DISTANCE = FIXED_FLOAT_16::FromInt(35);
const int LIGHT_STEP = 32;
const int LIGHT_MASK = 511;
const int BEHAVIOUR_POLICE = 1;
const FIXED_FLOAT_16 TRACK_STEP = FIXED_FLOAT_16::FromRaw(26214); // 0.4
const FIXED_FLOAT_16 TRACK_BELOW = FIXED_FLOAT_16::FromInt(20);
const int BEHAVIOUR_BROKEN_ATTACK = 4;
const FIXED_FLOAT_16 ARMOURED_CONTACT_MORALE = FIXED_FLOAT_16::FromInt(3);
// Percentage draws of a broken armoured vehicle: up to this it attacks,
// up to the second it escapes, else it runs.
const int BROKEN_ATTACK_CHANCE = 10;
const int BROKEN_ESCAPE_CHANCE = 25;

// One kind of car; raw 16.16 values.
struct TCarKind
{
    // Body, wheels or track, then lights or load: the place here is the index later given to
    // GetSprite. SelectVariant skips nulls when it adds the sets, so a null may stand only after
    // the real names.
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
    // Offset of the load for a vehicle facing right; DrawLoad and SpawnCarriedItem mirror x for
    // the other facing.
    int32_t loadX, loadY, loadScale;
};

// Row kind - 1, as in WHEELS. CAR_KIND_COUNT is taken from this table and bounds the index into
// both, so a new kind needs a row in each, at the same place.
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

// Where a kind's wheels sit: c below the position, the front one d ahead,
// the rear one e behind, the middle one of the trucks b behind (0: none).
// Raw 16.16.
struct TWheelPlacement
{
    int32_t below, front, rear, middle;
};
// A front of 0 marks a kind without separate wheels, the motorbike and the polar transport;
// DrawWheels leaves such a row alone.
const TWheelPlacement WHEELS[] = {
    {R(4.5), R(14.5), 924058 /* 14.1 */, 0},
    {R(7), R(18), R(13.5), 0},
    {R(7), R(18), R(13.5), 0},
    {R(5), R(15), R(15), 0},
    {0, 0, 0, 0},
    {471859 /* 7.2 */, R(27), R(27), R(13)},
    {R(11), R(21), R(27), R(13)},
    {471859, R(27), R(27), R(13)},
    {471859, R(27), R(27), R(13)},
    {471859, R(27), R(27), R(13)},
    {471859, R(27), R(27), R(13)},
    {0, 0, 0, 0},
    {R(16), R(17), R(18.5), 0},
    {R(8), R(21), R(14.5), 0},
};

// The flashing lights of the medic jeep and the police car: the height
// above the position, the second light's distance towards the rear, and
// its tint; the first light is red.
struct TLightPlacement
{
    int kind;
    int32_t height, rearDistance;
    uint8_t r, g, b;
};
const TLightPlacement LIGHTS[] = {
    {CAR_KIND_JEEP_MEDIC, R(12), R(5), 64, 64, 64},
    {CAR_KIND_POLICE, R(10), R(10), 0, 0, 255},
};
// The light pulse falls back from its peak to a little below zero, so the
// lights never quite go dark together.
const int LIGHT_FALL_FROM = 450;
const int WHITE_OVERLAY_FADE = -128;

const int CAR_KIND_COUNT = static_cast<int>(sizeof(CAR_KINDS) / sizeof(CAR_KINDS[0]));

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

// Gives 0 for a kind outside the table, a sprite set that cannot be added or a weapon that cannot
// be made. What was written up to then stays, while variant is set near the end, after the last of
// these returns.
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
    // Goes by order: the polar transport and each kind numbered after it get the flag.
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
    // The plain car picks one of four body frames by chance, and the medic jeep takes frame 1 of
    // the set it shares with the other jeep.
    bodyFrame = kind == CAR_KIND_CAR ? ReadGameRandomTable() % 4 : (kind == CAR_KIND_JEEP_MEDIC ? 1 : 0);
    if (row.weapon)
    {
        CObjectCreator creator(game);
        CBaseObject* made = creator.CreateWeapon(row.weapon);
        CWeapon* weapon = dynamic_cast<CWeapon*>(made);
        if (!weapon || !weapon->Init())
        {
            // made is deleted rather than weapon, because the cast gives null for an object of
            // another class. Nothing has been mounted yet, so the object still belongs to this
            // method.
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
        // A frame 40 wide and 22 high on the war truck gives 32 by 0.8 x 20 + 5 = 21. A fixed
        // height, as the polar troop carrier has, replaces the whole sum.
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
    collisionInertia = GroundVehicleInertia(*this);
    health = maxHealth;
    variant = kind;
    // The position is the centre of the body, so half the height puts the lower edge on the ground
    // line.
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

// Type, first and last variant, and the loss as raw 16.16. A car of morale 30 that sees two plain
// cars destroyed at 15 each is down to 0, which AnalizeSituation takes as broken.
const TMoraleLoss GROUND_VEHICLE_MORALE_LOSSES[] = {
    {OBJECT_TYPE_HUMAN, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 10 << 16},
    {OBJECT_TYPE_CAR, CAR_KIND_CAR, CAR_KIND_JEEP_MEDIC, 15 << 16},
    {OBJECT_TYPE_CAR, CAR_KIND_BIKE, CAR_KIND_BIKE, 15 << 16},
    {OBJECT_TYPE_CAR, CAR_KIND_POLICE, CAR_KIND_POLICE, 30 << 16},
    {OBJECT_TYPE_TANK, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 40 << 16},
    {OBJECT_TYPE_HELICOPTER, 1, 1, 50 << 16},
    {OBJECT_TYPE_HELICOPTER, 2, 2, 35 << 16},
    {OBJECT_TYPE_HELICOPTER, 3, 3, 20 << 16},
    {OBJECT_TYPE_HELICOPTER, 4, 8, 50 << 16},
    {OBJECT_TYPE_PLANE, 2, 3, 10 << 16},
    {OBJECT_TYPE_PLANE, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 20 << 16},
};
const int GROUND_VEHICLE_MORALE_LOSS_COUNT =
    static_cast<int>(sizeof(GROUND_VEHICLE_MORALE_LOSSES) / sizeof(GROUND_VEHICLE_MORALE_LOSSES[0]));

FIXED_FLOAT GroundVehicleInertia(const CVehicle& vehicle)
{
    const FIXED_FLOAT w = To24_8(vehicle.bodyWidth), h = To24_8(vehicle.bodyHeight),
                      m = To24_8(vehicle.collisionMass);
    // Close to the m (w^2 + h^2) / 12 of a solid rectangle, as 21 / 256 is about 0.082. Mass 2 on
    // a body of 32 by 16 gives 2 x 1280 x 21 / 256 = 210.
    return m * (w * w + h * h) * FIXED_FLOAT::FromInt(21) / FIXED_FLOAT::FromInt(256);
}

// One step of a ground vehicle: acceleration from thrust, gravity and resistance, the base move,
// then a correction if the body sank below the line. With friction 2 and thrust 200 on level
// ground the speed settles at 100, where the two cancel.
void MoveAlongSurface(CVehicle& vehicle, FIXED_FLOAT_16 friction, bool standstillDrivesRight)
{
    const FIXED_FLOAT_16 surfaceY = LevelSurfaceY(vehicle.game);
    TVector2D_16 thrust = vehicle.GetEngineThrustVector();
    const TVector2D_16 v = vehicle.movementDirection * vehicle.speed;
    TRect2D_16 box = vehicle.GetBoundingRect();
    TVector2D_16 a = LevelGravity(vehicle.game);
    // y plus height is the lower edge, so this is a vehicle in the air: wheels without ground give
    // no thrust, and drag acts on both axes.
    if (box.y + box.height > surfaceY)
    {
        thrust = TVector2D_16();
        a += TVector2D_16(ZERO - AIR_DRAG * v.x, ZERO - AIR_DRAG * v.y);
    }
    else
    {
        a += TVector2D_16(ZERO - friction * v.x, ZERO);
        // Standing level on the line, gravity has nothing to pull.
        if (vehicle.rotation == TVector2D_16(ZERO, ONE))
            a.y = ZERO;
    }
    a += thrust;
    vehicle.acceleration = a.Length();
    if (vehicle.acceleration != ZERO)
    {
        a.Normalize();
        vehicle.accelerationDirection = a;
    }
    // Named with its class because CCar::Move calls this function: a virtual call would come
    // straight back here.
    vehicle.CDynamicObject::Move();
    box = vehicle.GetBoundingRect();
    const FIXED_FLOAT_16 bottom = box.y + box.height;
    if (bottom < surfaceY)
    {
        vehicle.position.y += surfaceY - bottom;
        const FIXED_FLOAT_16 vx = (vehicle.movementDirection * vehicle.speed).x;
        // Landing drops the vertical part: a velocity of (-6, -8), speed 10, goes on as speed 6
        // along (-1, 0).
        vehicle.speed = Abs(vx);
        FIXED_FLOAT_16 along = vx > ZERO ? ONE : (vx < ZERO ? ZERO - ONE : ZERO);
        // Without a sideways part the direction would be (0, 0), which CCar accepts and its wheels
        // then stand still; passing true gives +x instead.
        if (vx == ZERO && standstillDrivesRight)
            along = ONE;
        vehicle.movementDirection = TVector2D_16(along, ZERO);
    }
}

void PickWormTarget(CVehicle& vehicle)
{
    // Cleared first, so a worm that is no longer noticed stops being the target. The first worm in
    // the list wins.
    vehicle.target = nullptr;
    for (int i = 0; i < vehicle.noticedObjects.GetCount(); i++)
        if (vehicle.noticedObjects[i] && vehicle.noticedObjects[i]->type == OBJECT_TYPE_WORM)
        {
            vehicle.target = vehicle.noticedObjects[i];
            return;
        }
}

bool IsTargetOut(const CVehicle& vehicle)
{
    // The rectangle's y is its upper edge, so a worm counts as out as soon as its top passes the
    // line, however much is still in the earth.
    return vehicle.target && vehicle.target->GetBoundingRect().y > LevelSurfaceY(vehicle.game);
}

void AnalizeArmouredVehicle(CVehicle& vehicle)
{
    PickWormTarget(vehicle);
    // The target is refreshed above even for a running vehicle, since RunOutOfTheLevel steers away
    // from it; this function does not lead back out of running.
    if (vehicle.aiState == CAR_STATE_RUNNING)
        return;
    if (vehicle.morale <= ZERO)
    {
        // A draw of 8 attacks, 20 escapes and 60 runs. Only running returns at once; after the
        // other two the target check below sets state and activity again.
        const int p = DrawPercentage();
        if (p <= BROKEN_ATTACK_CHANCE)
        {
            vehicle.defaultAIState = BEHAVIOUR_BROKEN_ATTACK;
            vehicle.aiState = CAR_STATE_ATTACKING;
            vehicle.currentActivity = &CActorWithAI::ActivityAttacking;
        }
        else if (p <= BROKEN_ESCAPE_CHANCE)
        {
            vehicle.aiState = CAR_STATE_ESCAPING;
            vehicle.currentActivity = &CActorWithAI::ActivityEscaping;
        }
        else
        {
            vehicle.SetRunningState();
            return;
        }
    }
    if (vehicle.target)
    {
        ApplyContactLatch(vehicle, *vehicle.target, ARMOURED_CONTACT_MORALE);
        if (IsTargetOut(vehicle))
        {
            vehicle.aiState = CAR_STATE_ATTACKING;
            vehicle.currentActivity = &CActorWithAI::ActivityAttacking;
            return;
        }
    }
    // A vehicle that was attacking passes through the after-attack state for one evaluation; the
    // next one without a target in the open finds another state and makes it calm.
    vehicle.aiState = vehicle.aiState == CAR_STATE_ATTACKING ? CAR_STATE_CALM_AFTER_ATTACK : CAR_STATE_CALM;
    vehicle.currentActivity = &CActorWithAI::ActivityCalm;
}

void TurnPastTheActiveArea(CVehicle& vehicle)
{
    if (vehicle.target || vehicle.aiState == CAR_STATE_RUNNING)
        return;
    IWorldServices* world = GetWorldServices(vehicle.game);
    if (!world)
        return;
    const FIXED_FLOAT_16 right = FIXED_FLOAT_16::FromInt(world->GetActiveAreaRight()) + vehicle.bodyWidth;
    const FIXED_FLOAT_16 left = FIXED_FLOAT_16::FromInt(world->GetActiveAreaLeft()) - vehicle.bodyWidth;
    // Turns only when facing outwards: with the edge at 800 and a width of 32 a vehicle facing
    // right turns at 832, and on its way back this test leaves it alone.
    if ((vehicle.drawFlags == 0 && vehicle.position.x >= right) ||
        (vehicle.drawFlags == 1 && vehicle.position.x <= left))
        vehicle.Turn();
}

void CruiseAtMiddleThrust(CVehicle& vehicle)
{
    // Halfway between the limits, 150 for 0 and 300, with the sum in 64 bits so that two large raw
    // values cannot overflow.
    const FIXED_FLOAT_16 middle = FIXED_FLOAT_16::FromRaw(
        int((int64_t(vehicle.minEngineThrust.Raw()) + vehicle.maxEngineThrust.Raw()) / 2));
    vehicle.IncreaseEngineThrust(middle, ONE);
    vehicle.DecreaseEngineThrust(middle, ONE);
    vehicle.ProcessTurnRandomly();
    // AimAndFireReadyWeapons passes over a weapon that is not ready, so the mounts are prepared
    // while cruising.
    for (int i = 0; i < vehicle.weaponMounts.GetCount(); i++)
        vehicle.ReadyWeapon(vehicle.weaponMounts[i]);
}

void RunOutOfTheLevel(CVehicle& vehicle)
{
    if (IsOutsideLayoutX(vehicle.game, vehicle))
    {
        vehicle.removed = true;
        return;
    }
    vehicle.IncreaseEngineThrust(ZERO, ONE);
    if (!vehicle.target)
        return;
    // Facing 0 drives towards +x; a difference of 0 counts as positive.
    const bool targetRight = vehicle.target->position.x >= vehicle.position.x;
    // True when the vehicle is heading for the target: facing right with it on the right, or left
    // with it on the left.
    if ((vehicle.drawFlags == 0) == targetRight)
        vehicle.Turn();
}

void KeepPaceWithTarget(CVehicle& vehicle)
{
    const CWorm* worm = dynamic_cast<const CWorm*>(vehicle.target);
    const FIXED_FLOAT_16 wormVx = worm ? worm->GetActualSpeedVector().x : ZERO;
    const FIXED_FLOAT_16 ownVx = (vehicle.movementDirection * vehicle.speed).x;
    // Speeds up only for a faster worm going the same way: worm 80 and own 50 calls for more
    // thrust, worm -80 and own 50 for less. A target that is not a worm counts as standing still.
    if ((wormVx < ZERO) == (ownVx < ZERO) && Abs(wormVx) > Abs(ownVx))
        vehicle.IncreaseEngineThrust(ZERO, ONE);
    else
        vehicle.DecreaseEngineThrust(ZERO, ONE);
}

void AimAndFireReadyWeapons(CVehicle& vehicle)
{
    // target is tested again before each mount, as the loop reads its position and calls virtual
    // methods in between.
    for (int i = 0; i < vehicle.weaponMounts.GetCount() && vehicle.target; i++)
    {
        CWeapon* weapon = MountedWeapon(vehicle.weaponMounts[i]);
        if (!weapon || !weapon->IsReadyToFire())
            continue;
        vehicle.AimWeapon(vehicle.weaponMounts[i], vehicle.target->position);
        vehicle.FireWeapon(vehicle.weaponMounts[i]);
    }
}

void LoseMoraleForNoticed(CVehicle& vehicle, const CBaseObject* sender, const TMoraleLoss* rows, int count)
{
    if (!sender)
        return;
    // The loss counts only for something this vehicle had noticed, and returning at the first
    // match charges it once.
    for (int i = 0; i < vehicle.noticedObjects.GetCount(); i++)
        if (vehicle.noticedObjects[i] == sender)
        {
            vehicle.morale -= MoraleLossFor(rows, count, sender);
            return;
        }
}

TVector2D_16 CCar::GetEngineThrustVector() const
{
    return TVector2D_16(drawFlags == 0 ? engineThrust : ZERO - engineThrust, ZERO);
}

void CCar::Move()
{
    // The constant is passed, not the groundFriction field, so a change to that field alone does
    // not reach the friction term in MoveAlongSurface.
    MoveAlongSurface(*this, GROUND_FRICTION, false);
}

void CCar::RunProcess()
{
    if (removed)
        return;
    CVehicle::RunProcess();
    if (variant == CAR_KIND_BIKE)
    {
        // Two frames make a cycle: at 0.2 a tick a round takes about ten ticks, at 0.4 about five,
        // and facing left plays it backwards.
        FIXED_FLOAT_16 step = speed < bikeFastSpeed ? BIKE_SLOW_STEP : BIKE_FAST_STEP;
        bikePhase += drawFlags == 1 ? ZERO - step : step;
        while (bikePhase < ZERO)
            bikePhase += TWO;
        while (bikePhase >= TWO)
            bikePhase -= TWO;
        return;
    }
    // The sign of the movement, not the speed, turns the wheels: 15 degrees a tick, or 24 ticks a
    // turn.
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
    // The mask wraps at 512, so a full pulse takes 16 ticks; it works as a remainder only for a
    // power of two less one.
    lightPhase = (lightPhase + LIGHT_STEP) & LIGHT_MASK;
}

bool CCar::CanNoticeObject(const CDynamicObject* other) const
{
    return other && other != this && (other->flags & OBJECT_FLAG_ACTOR) && HasLineOfSightTo(other);
}

void CCar::NotifyObjectEvent(CBaseObject* sender, int event)
{
    CVehicle::NotifyObjectEvent(sender, event);
    if (event == OBJECT_EVENT_DESTROYED)
        LoseMoraleForNoticed(*this, sender, GROUND_VEHICLE_MORALE_LOSSES, GROUND_VEHICLE_MORALE_LOSS_COUNT);
}

void CCar::AnalizeSituation_Tank()
{
    AnalizeArmouredVehicle(*this);
}

void CCar::AnalizeSituation()
{
    if (variant == CAR_KIND_POLAR_ROCKET_LAUNCHER || variant == CAR_KIND_POLAR_BTR)
    {
        AnalizeSituation_Tank();
        return;
    }
    PickWormTarget(*this);
    if (aiState == CAR_STATE_RUNNING)
        return;
    if (morale <= ZERO)
    {
        SetRunningState();
        return;
    }
    if (!target)
    {
        aiState = CAR_STATE_CALM;
        currentActivity = &CActorWithAI::ActivityCalm;
        return;
    }
    ApplyContactLatch(*this, *target, CONTACT_MORALE);
    if (IsTargetOut(*this))
    {
        // Other kinds keep their present state while the worm is out, so a calm car drives on.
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

void CCar::ActivityBasic()
{
    TurnPastTheActiveArea(*this);
}

void CCar::ActivityCalm()
{
    CruiseAtMiddleThrust(*this);
}

void CCar::ActivityRunning()
{
    RunOutOfTheLevel(*this);
}

void CCar::ActivityAttacking()
{
    if (!target)
        return;
    if (variant == CAR_KIND_POLAR_ROCKET_LAUNCHER || variant == CAR_KIND_POLAR_BTR)
    {
        KeepPaceWithTarget(*this);
        AimAndFireReadyWeapons(*this);
        return;
    }
    if (variant == CAR_KIND_TRUCK_MACHINEGUN || variant == CAR_KIND_TRUCK_BAZOOKA)
    {
        const int32_t ownX = position.x.Raw() >> 8, wormX = target->position.x.Raw() >> 8;
        // The soldier on the bed faces the rear, so a worm in front is not fired at. The
        // comparison is in steps of 1/256, and an equal x counts as behind for either facing.
        const bool ahead = drawFlags == 1 ? wormX < ownX : wormX >= ownX + 1;
        if (ahead)
            return;
        // At less than 35 across, a worm is too close for the bazooka, whatever its height.
        if (variant == CAR_KIND_TRUCK_BAZOOKA && Abs(target->position.x - position.x) < BAZOOKA_MIN_DISTANCE)
            return;
        AimAndFireReadyWeapons(*this);
    }
}

void CCar::ReadyWeapon(TWeaponMount* mount)
{
    // An empty mount is no reason to flee; a weapon that cannot be made ready is.
    if (MountedWeapon(mount) && !ReadyMountedWeapon(mount))
        SetRunningState();
}

void CCar::AimWeapon(TWeaponMount* mount, const TVector2D_16& aimAt)
{
    AimMountedWeapon(this, mount, aimAt, AIM_ABOVE_TARGET);
}

void CCar::FireWeapon(TWeaponMount* mount)
{
    if (!FireMountedWeapon(this, mount))
        SetRunningState();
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
    // loadOffset and loadScale are not in the record; they get their values from the kind's row in
    // SelectVariant.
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
    // Set 1 is the track. Without it the count is 0, which RunProcess answers by holding the phase
    // at 0.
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
    // With a count of 0 the subtraction would take away nothing and the loop would not end. With 3
    // frames, 2.8 + 0.4 goes on as 0.2.
    if (trackFrameCount > 0)
        while (trackPhase >= wrap)
            trackPhase -= wrap;
    else
        trackPhase = ZERO;
    currentFrame = 0;
}

void CCar::PreDraw(IDibBitmap* target)
{
    // Frames 0 and 1 are the slow bike, 2 and 3 the fast one: phase 1.6 at speed 100 shows frame
    // 3.
    currentFrame =
        variant == CAR_KIND_BIKE ? bikePhase.ToInt() + (speed >= bikeFastSpeed ? 2 : 0) : bodyFrame;
    CVehicle::PreDraw(target);
}

void CCar::Draw(IDibBitmap* target)
{
    if (variant == CAR_KIND_BIKE)
    {
        CVehicle::Draw(target);
        DrawDestroyedExplosion(target);
        return;
    }
    // The load goes under the body, wheels and lights over it; a destroyed vehicle is drawn
    // without these three.
    if (!destroyed)
        DrawLoad(target);
    CVehicle::Draw(target);
    if (!destroyed)
    {
        DrawWheels(target);
        DrawLights(target);
    }
    DrawDestroyedExplosion(target);
}

void CCar::DrawLoad(IDibBitmap* target)
{
    // Relies on kinds 8 to 11 being the loaded trucks without a gap; set 2 of the medic jeep and
    // the police car holds lights.
    if (variant < CAR_KIND_TRUCK_MACHINEGUN || variant > CAR_KIND_TRUCK_ROCK)
        return;
    IDibBitmap* load = GetSprite(2, 0);
    if (!load)
        return;
    const FIXED_FLOAT_16 x = drawFlags == 1 ? position.x - loadOffset.x : position.x + loadOffset.x;
    // Half the drawn height, so that the load's lower edge and not its centre sits at
    // loadOffset.y: a bitmap 20 high at 0.8 is raised by 8.
    const FIXED_FLOAT_16 lift =
        FIXED_FLOAT_16::FromRaw((FIXED_FLOAT_16::FromInt(BitmapHeight(load)) * loadScale).Raw() / 2);
    // The load faces the other way from the body.
    DrawSpriteAt(target, load, TVector2D_16(x, position.y + loadOffset.y + lift), ZERO, loadScale, 0,
                 drawFlags == 0 ? 1 : 0);
}

void CCar::DrawWheels(IDibBitmap* target)
{
    if (variant < 1 || variant > CAR_KIND_COUNT)
        return;
    const TWheelPlacement& wheels = WHEELS[variant - 1];
    IDibBitmap* wheel = GetSprite(1, 0);
    IObjectDrawer* drawer = DrawerOf(game);
    if (!wheel || !drawer || wheels.front == 0)
        return;
    const FIXED_FLOAT_16 ahead = drawFlags == 1 ? ZERO - ONE : ONE;
    const FIXED_FLOAT_16 y = position.y - Fx(wheels.below);
    struct TWheel
    {
        FIXED_FLOAT_16 x, angle;
    };
    const TWheel drawn[3] = {{position.x + ahead * Fx(wheels.front), frontWheelAngle},
                             {position.x - ahead * Fx(wheels.rear), rearWheelAngle},
                             {position.x - ahead * Fx(wheels.middle), rearWheelAngle}};
    const TPlayCamera& camera = GetPlayCamera(game);
    const FIXED_FLOAT_16 wheelDrawScale = wheelScale * camera.m_nScale;
    // The third entry is filled in for every kind, but with middle 0 it would sit at the vehicle's
    // centre, so it is left out.
    const int count = wheels.middle ? 3 : 2;
    for (int i = 0; i < count; i++)
    {
        DrawSpriteAt(target, wheel, TVector2D_16(drawn[i].x, y), drawn[i].angle, wheelScale, 0, 0);
        // Below full opacity each wheel is drawn again in white over itself. This direct call does
        // its own camera conversion, hence sx, sy and wheelDrawScale.
        if (opacity >= ONE)
            continue;
        const FIXED_FLOAT_16 sx = CameraScreenX(camera, drawn[i].x), sy = CameraScreenY(camera, y);
        drawer->DrawRotatedBitmapAlphaChannel(wheel, target, sx.ToFixed(), sy.ToFixed(),
                                              drawn[i].angle.ToFixed(), wheelDrawScale, 255, 255, 255,
                                              WHITE_OVERLAY_FADE, 0);
    }
}

void CCar::DrawLights(IDibBitmap* target)
{
    IDibBitmap* light = GetSprite(2, 0);
    IObjectDrawer* drawer = DrawerOf(game);
    if (!light || !drawer)
        return;
    for (const TLightPlacement& row : LIGHTS)
    {
        // For the loaded trucks set 2 is cargo, not a light; they match no row and draw nothing
        // here.
        if (row.kind != variant)
            continue;
        // Rises to 224, then falls from 194 at phase 256 to -30 at 480; the clamp below keeps c
        // within 0 to 255.
        const int t = lightPhase <= 255 ? lightPhase : LIGHT_FALL_FROM - lightPhase;
        const FIXED_FLOAT_16 eased =
            SCurve16(FIXED_FLOAT_16::FromInt(t) / FIXED_FLOAT_16::FromInt(255), Rotator());
        int c = (eased * FIXED_FLOAT_16::FromInt(255)).ToInt();
        c = c < 0 ? 0 : (c > 255 ? 255 : c);
        const TPlayCamera& camera = GetPlayCamera(game);
        const FIXED_FLOAT_16 y = CameraScreenY(camera, position.y + Fx(row.height));
        const FIXED_FLOAT_16 rear = drawFlags == 1 ? Fx(row.rearDistance) : ZERO - Fx(row.rearDistance);
        const FIXED_FLOAT_16 first = CameraScreenX(camera, position.x);
        const FIXED_FLOAT_16 second = CameraScreenX(camera, position.x + rear);
        // The two lights get opposite strengths: at c 255 the first has offset 0 and the second
        // -255, at c 0 the reverse, so they flash in turn.
        drawer->DrawRotatedBitmapAdditive(light, target, first.ToFixed(), y.ToFixed(), FIXED_FLOAT(),
                                          camera.m_nScale, 255, 0, 0, c - 255, 0);
        drawer->DrawRotatedBitmapAdditive(light, target, second.ToFixed(), y.ToFixed(), FIXED_FLOAT(),
                                          camera.m_nScale, row.r, row.g, row.b, -c, 0);
    }
}

int CCar::SpawnCarriedItem()
{
    int itemKind = 0;
    if (variant == CAR_KIND_TRUCK_CRATE)
        itemKind = ITEM_KIND_CRATE;
    else if (variant == CAR_KIND_TRUCK_ROCK)
        itemKind = ITEM_KIND_STONE;
    IWorldServices* world = GetWorldServices(game);
    if (!itemKind || !world)
        return 0;
    CObjectCreator creator(game);
    CBaseObject* item = creator.CreateItem(itemKind);
    if (!item)
        return 0;
    // Until AddObject the item has no other owner here, so a failed Init deletes it.
    if (!item->Init())
    {
        delete item;
        return 0;
    }
    // The same mirrored offset as in DrawLoad but without the lift, so the item's position is
    // where the load's lower edge was drawn.
    item->position = TVector2D_16(drawFlags == 1 ? position.x - loadOffset.x : position.x + loadOffset.x,
                                  position.y + loadOffset.y);
    world->AddObject(item);
    return 1;
}

void CAntarcticTransport::Draw(IDibBitmap* target)
{
    // Goes past CCar::Draw to the base class, as this kind has a track in place of wheels, and
    // draws it 20 below the position.
    CVehicle::Draw(target);
    DrawTrack(target, trackPhase, TVector2D_16(position.x + drawOffset.x, position.y - TRACK_BELOW));
    DrawDestroyedExplosion(target);
}

namespace
{

void SpawnCarriedItemOf(CDynamicObject* object)
{
    if (CCar* car = dynamic_cast<CCar*>(object))
        car->SpawnCarriedItem();
}

// The comma expression makes the assignment part of this constant's initialisation, so the hook is
// installed when statics are set up and no call is needed; the value itself is just true.
const bool s_bCarriedItemHookRegistered = (ObjectKindHooks().spawnCarriedItem = SpawnCarriedItemOf, true);

} // namespace
