/*
 * Turns keywords or (type, variant) pairs into game objects and drops new ones into a running
 * level. One table links keywords, kinds, classes and display names; CreateObject looks up the
 * class there, constructs it and lets it accept or refuse the variant. Level data adds a second
 * step in which named properties are written onto the object. RunProcess does the timed side: it
 * counts down rules, filters them by the level's limits and hands the due ones to the spawn
 * methods. Those need the level pointer, while plain creation needs just the game.
 */
#include "ObjectCreator.h"

#include "Actor.h"
#include "Airplane.h"
#include "BackgroundObject.h"
#include "Bird.h"
#include "BonusToken.h"
#include "Car.h"
#include "DrillBomb.h"
#include "FireBall.h"
#include "FireHydrant.h"
#include "Helicopter.h"
#include "Item.h"
#include "JetpackRider.h"
#include "LaserBeam.h"
#include "LevelManager.h"
#include "LevelWorm.h"
#include "Mine.h"
#include "ParseUtils.h"
#include "PoliceCar.h"
#include "RandomTables.h"
#include "Rocket.h"
#include "Tank.h"
#include "UFO.h"
#include "UndergroundAnimal.h"
#include "UndergroundVehicle.h"
#include "WaterStream.h"
#include "Weapon.h"

#include <algorithm>

namespace
{

// A type's own row covers every variant that has no row of its own.
const int ANY_VARIANT = -1000000;
// On a variant's row: the class or the names of its type's row.
const EObjectKindClass AS_TYPE = static_cast<EObjectKindClass>(-1);
const int MAX_KEYWORDS = 2;

// The kind table: keywords, (type, variant) pairs, the class made for each
// pair and the display names, in one place. The worm (1) and its path (2)
// are held by the level world itself; parachutes (8) and dash rocks (13)
// are made by their users directly, so those types have no row.
struct TKindRow
{
    int nType;
    int nVariant;
    EObjectKindClass eClass;
    const char* szSingular; // null on a variant's row: its type's names
    const char* szPlural;
    const char* szKeywords[MAX_KEYWORDS];
};

// Searches take the first row that fits, so a second row with the same keyword or pair would not
// be reached. Type rows carry no keywords, because GetTypeFromString would then hand out
// ANY_VARIANT as the variant. A type row must have both names, since GetDisplayName falls back on
// it without a null test. GetKeywordAt numbers the keywords in this order.
const TKindRow KIND_TABLE[] = {
    {OBJECT_TYPE_WEAPON, ANY_VARIANT, KIND_CLASS_WEAPON, "", "", {}},
    {OBJECT_TYPE_WEAPON, 0, AS_TYPE, nullptr, nullptr, {"weapon"}},
    {OBJECT_TYPE_WEAPON, 1, AS_TYPE, nullptr, nullptr, {"rifle"}},
    {OBJECT_TYPE_WEAPON, 2, AS_TYPE, nullptr, nullptr, {"submachine_gun"}},
    {OBJECT_TYPE_WEAPON, 3, AS_TYPE, nullptr, nullptr, {"cannon"}},
    {OBJECT_TYPE_WEAPON, 4, AS_TYPE, nullptr, nullptr, {"machine_gun"}},
    {OBJECT_TYPE_WEAPON, 5, AS_TYPE, nullptr, nullptr, {"rockets"}},
    {OBJECT_TYPE_WEAPON, 6, AS_TYPE, nullptr, nullptr, {"grenades"}},
    {OBJECT_TYPE_WEAPON, 7, AS_TYPE, nullptr, nullptr, {"mines"}},
    {OBJECT_TYPE_WEAPON, 8, AS_TYPE, nullptr, nullptr, {"drill_bombs"}},
    {OBJECT_TYPE_WEAPON, 9, AS_TYPE, nullptr, nullptr, {"laser"}},
    {OBJECT_TYPE_WEAPON, 10, AS_TYPE, nullptr, nullptr, {"chemical_darts"}},
    {OBJECT_TYPE_WEAPON, 11, AS_TYPE, nullptr, nullptr, {"ufo_gun"}},
    {OBJECT_TYPE_WEAPON, 12, AS_TYPE, nullptr, nullptr, {"lite_cannon"}},
    {OBJECT_TYPE_WEAPON, 13, AS_TYPE, nullptr, nullptr, {"rockets2"}},
    {OBJECT_TYPE_WEAPON, 14, AS_TYPE, nullptr, nullptr, {"ufo_gun2"}},
    {OBJECT_TYPE_WEAPON, 15, AS_TYPE, nullptr, nullptr, {"octopus_gun"}},
    {OBJECT_TYPE_WEAPON, 16, AS_TYPE, nullptr, nullptr, {"ufo_boss_gun"}},
    {OBJECT_TYPE_WEAPON, 17, AS_TYPE, nullptr, nullptr, {"ufo_boss_gun_blue"}},

    // Variants 0, 9 and above 13 are no projectile.
    {OBJECT_TYPE_PROJECTILE, ANY_VARIANT, KIND_CLASS_NONE, "", "", {}},
    {OBJECT_TYPE_PROJECTILE, 0, KIND_CLASS_NONE, nullptr, nullptr, {"projectile"}},
    {OBJECT_TYPE_PROJECTILE, 1, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},
    {OBJECT_TYPE_PROJECTILE, 2, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},
    {OBJECT_TYPE_PROJECTILE, 3, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},
    {OBJECT_TYPE_PROJECTILE, 4, KIND_CLASS_ROCKET, nullptr, nullptr, {}},
    {OBJECT_TYPE_PROJECTILE, 5, KIND_CLASS_ROCKET, nullptr, nullptr, {}},
    {OBJECT_TYPE_PROJECTILE, 6, KIND_CLASS_MINE, nullptr, nullptr, {"mine"}},
    {OBJECT_TYPE_PROJECTILE, 7, KIND_CLASS_DRILL_BOMB, nullptr, nullptr, {}},
    {OBJECT_TYPE_PROJECTILE, 8, KIND_CLASS_LASER_BEAM, nullptr, nullptr, {}},
    {OBJECT_TYPE_PROJECTILE, 10, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},
    {OBJECT_TYPE_PROJECTILE, 11, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},
    {OBJECT_TYPE_PROJECTILE, 12, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},
    {OBJECT_TYPE_PROJECTILE, 13, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},

    {OBJECT_TYPE_FIREBALL, ANY_VARIANT, KIND_CLASS_FIREBALL, "", "", {}},

    {OBJECT_TYPE_BONUS_TOKEN, ANY_VARIANT, KIND_CLASS_BONUS_TOKEN, "Powerup", "Powerups", {}},
    {OBJECT_TYPE_BONUS_TOKEN, 1, AS_TYPE, "Nitro Skull", "Nitro Skulls", {"bonus_speed"}},
    {OBJECT_TYPE_BONUS_TOKEN,
     2,
     AS_TYPE,
     "Fireball Skull",
     "Fireball Skulls",
     {"bonus_star", "bonus_fireball"}},
    {OBJECT_TYPE_BONUS_TOKEN, 3, AS_TYPE, nullptr, nullptr, {"bonus_medical"}},
    {OBJECT_TYPE_BONUS_TOKEN, 4, AS_TYPE, nullptr, nullptr, {"bonus_lightning"}},

    {OBJECT_TYPE_WATER_STREAM, ANY_VARIANT, KIND_CLASS_WATER_STREAM, "", "", {}},

    {OBJECT_TYPE_BACKGROUND, ANY_VARIANT, KIND_CLASS_BACKGROUND_OBJECT, "", "", {}},

    {OBJECT_TYPE_FIRE_HYDRANT, ANY_VARIANT, KIND_CLASS_FIRE_HYDRANT, "Fire Hydrant", "Fire Hydrants", {}},
    {OBJECT_TYPE_FIRE_HYDRANT, 0, AS_TYPE, nullptr, nullptr, {"fire_hydrant"}},

    {OBJECT_TYPE_ITEM, ANY_VARIANT, KIND_CLASS_ITEM, "Object", "Objects", {}},
    {OBJECT_TYPE_ITEM, 0, AS_TYPE, nullptr, nullptr, {"item"}},
    {OBJECT_TYPE_ITEM, 1, AS_TYPE, "Rock", "Rocks", {"rock"}},
    {OBJECT_TYPE_ITEM, 2, AS_TYPE, "Crate", "Crates", {"crate"}},
    {OBJECT_TYPE_ITEM, 3, AS_TYPE, "Basketball", "Basketballs", {"basketball"}},

    {OBJECT_TYPE_BASKET, ANY_VARIANT, KIND_CLASS_BALL_BASKET, "Basket", "Baskets", {}},
    {OBJECT_TYPE_BASKET, 1, AS_TYPE, nullptr, nullptr, {"basket"}},

    {OBJECT_TYPE_ANIMAL, ANY_VARIANT, KIND_CLASS_ANIMAL, "Animal", "Animals", {}},
    {OBJECT_TYPE_ANIMAL, 0, AS_TYPE, nullptr, nullptr, {"animal"}},
    {OBJECT_TYPE_ANIMAL, 1, AS_TYPE, "Tiger", "Tigers", {"tiger"}},
    {OBJECT_TYPE_ANIMAL, 2, AS_TYPE, "Pantera", "Panteras", {"puma", "pantera"}},
    {OBJECT_TYPE_ANIMAL, 3, AS_TYPE, "Camel", "Camels", {"camel", "cow"}},
    {OBJECT_TYPE_ANIMAL, 4, AS_TYPE, "Elephant", "Elephants", {"elephant", "slon"}},
    {OBJECT_TYPE_ANIMAL, 5, AS_TYPE, "Bigfoot", "Bigfoots", {"yeti"}},
    {OBJECT_TYPE_ANIMAL, 6, AS_TYPE, "Polar Bear", "Polar Bears", {"polar_bear"}},
    {OBJECT_TYPE_ANIMAL, 7, AS_TYPE, "Penguin", "Penguins", {"penguin"}},

    {OBJECT_TYPE_UNDERGROUND_ANIMAL,
     ANY_VARIANT,
     KIND_CLASS_UNDERGROUND_ANIMAL,
     "Underground Animal",
     "Underground Animals",
     {}},
    {OBJECT_TYPE_UNDERGROUND_ANIMAL, 0, AS_TYPE, nullptr, nullptr, {"under_animal"}},
    {OBJECT_TYPE_UNDERGROUND_ANIMAL, 1, AS_TYPE, "Lizard", "Lizards", {"lizard"}},
    {OBJECT_TYPE_UNDERGROUND_ANIMAL, 2, AS_TYPE, "Mole", "Moles", {"small_worm", "mole"}},
    {OBJECT_TYPE_UNDERGROUND_ANIMAL, 3, AS_TYPE, "Mole", "Moles", {"white_mole"}},

    {OBJECT_TYPE_HUMAN, ANY_VARIANT, KIND_CLASS_HUMAN, "Human", "Humans", {}},
    {OBJECT_TYPE_HUMAN, 0, AS_TYPE, nullptr, nullptr, {"human"}},
    {OBJECT_TYPE_HUMAN, 1, AS_TYPE, "Civilian", "Civilians", {"human_civilian"}},
    {OBJECT_TYPE_HUMAN, 2, AS_TYPE, "Punk", "Punks", {"human_punk"}},
    {OBJECT_TYPE_HUMAN, 3, AS_TYPE, "Woman", "Women", {"human_woman"}},
    {OBJECT_TYPE_HUMAN, 4, AS_TYPE, "Arab", "Arabs", {"human_arab"}},
    {OBJECT_TYPE_HUMAN, 5, AS_TYPE, "Polar Explorer", "Polar Explorers", {"human_polar"}},
    {OBJECT_TYPE_HUMAN, 6, AS_TYPE, "Policeman", "Policemen", {"human_militia", "human_police"}},
    {OBJECT_TYPE_HUMAN, 7, AS_TYPE, "Soldier", "Soldiers", {"human_soldier"}},
    {OBJECT_TYPE_HUMAN, 8, AS_TYPE, "Sapper", "Sappers", {"human_sapper"}},
    {OBJECT_TYPE_HUMAN,
     9,
     AS_TYPE,
     "Missile Launcher Operator",
     "Missile Launcher Operators",
     {"human_rocket"}},
    // The keyword is spelt this way in every level and scenario file.
    {OBJECT_TYPE_HUMAN, 10, AS_TYPE, "Soldier", "Soldiers", {"human_soldier_acrtic"}},
    {OBJECT_TYPE_HUMAN,
     11,
     AS_TYPE,
     "Missile Launcher Operator",
     "Missile Launcher Operators",
     {"human_rocket_arctic"}},
    {OBJECT_TYPE_HUMAN,
     12,
     KIND_CLASS_JETPACK_RIDER,
     "Jet Pack Rider",
     "Jet Pack Riders",
     {"human_jetpack_rider"}},

    {OBJECT_TYPE_BIRD, ANY_VARIANT, KIND_CLASS_BIRD, "Bird", "Birds", {}},
    {OBJECT_TYPE_BIRD, 0, AS_TYPE, nullptr, nullptr, {"any_bird"}},
    {OBJECT_TYPE_BIRD, 1, AS_TYPE, "Sparrow", "Sparrows", {"bird", "sparrow"}},
    {OBJECT_TYPE_BIRD, 2, AS_TYPE, "Crow", "Crows", {"crow"}},
    {OBJECT_TYPE_BIRD, 3, AS_TYPE, nullptr, nullptr, {"bird_polar"}},

    // Variant 0 ("any car") names every car for a kill target; it is no car.
    {OBJECT_TYPE_CAR, ANY_VARIANT, KIND_CLASS_NONE, "Car", "Cars", {}},
    {OBJECT_TYPE_CAR, 0, KIND_CLASS_NONE, nullptr, nullptr, {"any_car"}},
    {OBJECT_TYPE_CAR, 1, KIND_CLASS_CAR, "Family Car", "Family Cars", {"car"}},
    {OBJECT_TYPE_CAR, 2, KIND_CLASS_CAR, "SUV", "SUVs", {"jeep"}},
    {OBJECT_TYPE_CAR, 3, KIND_CLASS_CAR, "Ambulance", "Ambulances", {"jeep_medic"}},
    {OBJECT_TYPE_CAR, 4, KIND_CLASS_POLICE_CAR, "Police Car", "Police Cars", {"police_car"}},
    {OBJECT_TYPE_CAR, 5, KIND_CLASS_CAR, "Bike", "Bikes", {"bike"}},
    {OBJECT_TYPE_CAR, 6, KIND_CLASS_CAR, "Military Truck", "Military Trucks", {"truck_war"}},
    {OBJECT_TYPE_CAR, 7, KIND_CLASS_CAR, "Truck", "Trucks", {"truck_city"}},
    {OBJECT_TYPE_CAR, 8, KIND_CLASS_CAR, "Military Truck", "Military Trucks", {"truck_machinegun"}},
    {OBJECT_TYPE_CAR, 9, KIND_CLASS_CAR, "Military Truck", "Military Trucks", {"truck_bazooka"}},
    {OBJECT_TYPE_CAR, 10, KIND_CLASS_CAR, "Military Truck", "Military Trucks", {"truck_crate"}},
    {OBJECT_TYPE_CAR, 11, KIND_CLASS_CAR, "Military Truck", "Military Trucks", {"truck_rock"}},
    {OBJECT_TYPE_CAR,
     12,
     KIND_CLASS_ANTARCTIC_TRANSPORT,
     "Polar Vehicle",
     "Polar Vehicles",
     {"antarctic_transport"}},
    {OBJECT_TYPE_CAR,
     13,
     KIND_CLASS_CAR,
     "Rocket Launcher Vehicle",
     "Rocket Launcher Vehicles",
     {"polar_rocket_launcher"}},
    {OBJECT_TYPE_CAR,
     14,
     KIND_CLASS_CAR,
     "Armoured Personnel Carrier",
     "Armoured Personnel Carriers",
     {"polar_btr"}},

    {OBJECT_TYPE_TANK, ANY_VARIANT, KIND_CLASS_TANK, "Tank", "Tanks", {}},
    {OBJECT_TYPE_TANK, 1, AS_TYPE, nullptr, nullptr, {"tank"}},
    {OBJECT_TYPE_TANK, 2, AS_TYPE, nullptr, nullptr, {"tank_polar_main"}},
    {OBJECT_TYPE_TANK, 3, AS_TYPE, nullptr, nullptr, {"tank_polar_lite"}},

    {OBJECT_TYPE_HELICOPTER, ANY_VARIANT, KIND_CLASS_NONE, "Helicopter", "Helicopters", {}},
    {OBJECT_TYPE_HELICOPTER,
     1,
     KIND_CLASS_HELICOPTER,
     "Attack Helicopter",
     "Attack Helicopters",
     {"helicopter"}},
    {OBJECT_TYPE_HELICOPTER,
     2,
     KIND_CLASS_POLICE_HELICOPTER,
     "Police Helicopter",
     "Police Helicopters",
     {"police_helicopter"}},
    {OBJECT_TYPE_HELICOPTER,
     3,
     KIND_CLASS_HELICOPTER,
     "Cargo Helicopter",
     "Cargo Helicopters",
     {"cargo_helicopter"}},
    {OBJECT_TYPE_HELICOPTER,
     4,
     KIND_CLASS_HELICOPTER,
     "Missile Attack Helicopter",
     "Missile Attack Helicopters",
     {"helicopter_rockets"}},
    {OBJECT_TYPE_HELICOPTER,
     5,
     KIND_CLASS_HELICOPTER,
     "Mine Dropping Helicopter",
     "Mine Dropping Helicopters",
     {"helicopter_mines"}},
    {OBJECT_TYPE_HELICOPTER,
     6,
     KIND_CLASS_HELICOPTER,
     "Depth Bomber Helicopter",
     "Depth Bomber Helicopters",
     {"helicopter_drill"}},
    {OBJECT_TYPE_HELICOPTER,
     7,
     KIND_CLASS_HELICOPTER,
     "Attack Helicopter",
     "Attack Helicopters",
     {"helicopter_polar_attack"}},
    {OBJECT_TYPE_HELICOPTER,
     8,
     KIND_CLASS_HELICOPTER,
     "Missile Attack Helicopter",
     "Missile Attack Helicopters",
     {"helicopter_polar_rockets"}},

    {OBJECT_TYPE_PLANE, ANY_VARIANT, KIND_CLASS_AIRPLANE, "Airplane", "Airplanes", {}},
    {OBJECT_TYPE_PLANE, 0, AS_TYPE, nullptr, nullptr, {"plane"}},
    {OBJECT_TYPE_PLANE, 1, AS_TYPE, "Cargo Plane", "Cargo Planes", {"plane_cargo"}},
    {OBJECT_TYPE_PLANE, 2, AS_TYPE, "Small Airplane", "Small Airplanes", {"plane_small"}},
    {OBJECT_TYPE_PLANE, 3, AS_TYPE, "Polar Airplane", "Polar Airplanes", {"plane_polar"}},
    {OBJECT_TYPE_PLANE, 4, KIND_CLASS_UFO_BOSS, "Alien Mothership", "Alien Motherships", {"ufo_boss"}},

    {OBJECT_TYPE_FLYING_SAUCER, ANY_VARIANT, KIND_CLASS_UFO, "UFO", "UFOs", {}},
    {OBJECT_TYPE_FLYING_SAUCER, 1, AS_TYPE, nullptr, nullptr, {"ufo"}},
    {OBJECT_TYPE_FLYING_SAUCER, 2, AS_TYPE, nullptr, nullptr, {"ufo_polar1"}},
    {OBJECT_TYPE_FLYING_SAUCER, 3, AS_TYPE, nullptr, nullptr, {"ufo_polar2"}},
    {OBJECT_TYPE_FLYING_SAUCER, 4, AS_TYPE, nullptr, nullptr, {"ufo_octopus"}},

    {OBJECT_TYPE_UNDERGROUND_VEHICLE,
     ANY_VARIANT,
     KIND_CLASS_UNDERGROUND_VEHICLE,
     "Underground Vehicle",
     "Underground Vehicles",
     {}},
    {OBJECT_TYPE_UNDERGROUND_VEHICLE, 1, AS_TYPE, "Bulldozer", "Bulldozers", {"buldozer", "bulldozer"}},
};

const TKindRow* FindTypeRow(int type)
{
    for (const TKindRow& row : KIND_TABLE)
        if (row.nType == type && row.nVariant == ANY_VARIANT)
            return &row;
    return nullptr;
}

const TKindRow* FindVariantRow(int type, int variant)
{
    if (variant == ANY_VARIANT)
        return nullptr;
    for (const TKindRow& row : KIND_TABLE)
        if (row.nType == type && row.nVariant == variant)
            return &row;
    return nullptr;
}

} // namespace

// The hook that may construct objects in place of the built-in classes. It is returned by
// reference, so assigning to the result installs or clears it; it starts as null and is shared by
// all creators.
TKindConstructor& KindConstructor()
{
    static TKindConstructor s_Constructor = nullptr;
    return s_Constructor;
}

namespace
{

// The object of a class, constructed with the game object alone; null for
// a class whose code is not in the game yet.
CBaseObject* ConstructObjectOfClass(EObjectKindClass kindClass, CGameBase* game)
{
    // The hook is asked first, even for KIND_CLASS_NONE. A null from it falls through to the
    // built-in classes, so it can replace some kinds and leave the rest.
    if (KindConstructor())
        if (CBaseObject* object = KindConstructor()(kindClass, game))
            return object;
    switch (kindClass)
    {
    case KIND_CLASS_BACKGROUND_OBJECT:
        return new CBackgroundObject(game);
    case KIND_CLASS_WEAPON:
        return new CWeapon(game);
    case KIND_CLASS_PROJECTILE:
        return new CProjectile(game);
    case KIND_CLASS_ROCKET:
        return new CRocket(game);
    case KIND_CLASS_MINE:
        return new CMine(game);
    case KIND_CLASS_DRILL_BOMB:
        return new CDrillBomb(game);
    case KIND_CLASS_LASER_BEAM:
        return new CLaserBeam(game);
    case KIND_CLASS_FIREBALL:
        return new CFireBall(game);
    case KIND_CLASS_BONUS_TOKEN:
        return new CBonusToken(game);
    case KIND_CLASS_WATER_STREAM:
        return new CWaterStream(game);
    case KIND_CLASS_FIRE_HYDRANT:
        return new CFireHydrant(game);
    case KIND_CLASS_ANIMAL:
        return new CAnimal(game);
    case KIND_CLASS_UNDERGROUND_ANIMAL:
        return new CUndergroundAnimal(game);
    case KIND_CLASS_HUMAN:
        return new CHuman(game);
    case KIND_CLASS_JETPACK_RIDER:
        return new CJetpackRider(game);
    case KIND_CLASS_BIRD:
        return new CBird(game);
    case KIND_CLASS_CAR:
        return new CCar(game);
    case KIND_CLASS_ANTARCTIC_TRANSPORT:
        return new CAntarcticTransport(game);
    case KIND_CLASS_HELICOPTER:
        return new CHelicopter(game);
    case KIND_CLASS_POLICE_HELICOPTER:
        return new CPoliceHelicopter(game);
    case KIND_CLASS_UFO:
        return new CUFO(game);
    case KIND_CLASS_AIRPLANE:
        return new CAirplane(game);
    case KIND_CLASS_UFO_BOSS:
        return new CUFOBoss(game);
    case KIND_CLASS_POLICE_CAR:
        return new CPoliceCar(game);
    case KIND_CLASS_TANK:
        return new CTank(game);
    case KIND_CLASS_ITEM:
        return new CItem(game);
    case KIND_CLASS_BALL_BASKET:
        return new CBallBasket(game);
    case KIND_CLASS_UNDERGROUND_VEHICLE:
        return new CUndergroundVehicle(game);
    default:
        return nullptr;
    }
}

// The keys of a placed object, in the order a property's key is compared
// with them, and what the object must be to take each: one of the class
// flags, or the type.
enum TPlacedKey
{
    KEY_POSITION,
    KEY_SHAPE_DIRECTION,
    KEY_DIRECTION,
    KEY_SPEED,
    KEY_ORIENTATION,
    KEY_LIFE_LEFT,
    KEY_ADD_WEAPON,
    KEY_MUSCLE_PULL_DIRECTION,
    KEY_MUSCLE_PULL,
    KEY_ENGINE_THRUST,
    KEY_APPEAR_ANIMATION,
};

// One accepted key with its condition. The condition guards the casts in ApplyPlacedProperty:
// loosening a row lets an object be cast to a class it does not have.
struct TPlacedKeyRow
{
    const char* szKey;
    TPlacedKey eKey;
    uint32_t nAnyOfFlags; // 0: any object
    int nType;            // 0: any type
};

// A key listed here but refused by its condition fails the object, whereas a key absent from the
// list is ignored. A new row needs its own case in ApplyPlacedProperty, or the property is
// accepted without effect.
const TPlacedKeyRow PLACED_KEYS[] = {
    {"position", KEY_POSITION, 0, 0},
    {"shape_direction", KEY_SHAPE_DIRECTION, OBJECT_FLAG_SHAPE, 0},
    {"direction", KEY_DIRECTION, OBJECT_FLAG_DYNAMIC, 0},
    {"speed", KEY_SPEED, OBJECT_FLAG_DYNAMIC, 0},
    {"orientation", KEY_ORIENTATION, OBJECT_FLAG_ACTOR, 0},
    {"life_left", KEY_LIFE_LEFT, OBJECT_FLAG_ACTOR, 0},
    {"add_weapon", KEY_ADD_WEAPON, OBJECT_FLAG_CREATURE | OBJECT_FLAG_VEHICLE, 0},
    {"muscle_pull_direction", KEY_MUSCLE_PULL_DIRECTION, OBJECT_FLAG_CREATURE, 0},
    {"muscle_pull", KEY_MUSCLE_PULL, OBJECT_FLAG_CREATURE, 0},
    {"engine_thrust", KEY_ENGINE_THRUST, OBJECT_FLAG_VEHICLE, 0},
    {"appear_animation", KEY_APPEAR_ANIMATION, 0, OBJECT_TYPE_BONUS_TOKEN},
};

// Two items of a value as 16.16 decimals; a missing item reads as 0.
TVector2D_16 ReadVector(const CommonString& value)
{
    CommonStringRS<50> items[2];
    Parser::GetSubStringsArray(CommonStringRS<50>(value.GetDataConst()), 2, items);
    return TVector2D_16(Parser::AToF16(items[0].GetData(), 0), Parser::AToF16(items[1].GetData(), 0));
}

FIXED_FLOAT_16 ReadNumber(const CommonString& value)
{
    return Parser::AToF16(value.GetDataConst(), 0);
}

// "add_weapon": weapon keyword, ammunition, mount x, mount y. 0 for a first
// item that names no weapon, or a weapon that cannot be made.
int AddPlacedWeapon(CBaseObject* object, const CommonString& value)
{
    // The items rifle, 20, 0 and 5 make weapon variant 1 with 20 rounds, mounted at (0, 5). Of the
    // eight slots the first four are used.
    CommonStringRS<50> items[8];
    Parser::GetSubStringsArray(CommonStringRS<50>(value.GetDataConst()), 8, items);
    int type = 0, variant = 0;
    CObjectCreator::GetTypeFromString(CommonString(items[0].GetData()), type, variant);
    if (type != OBJECT_TYPE_WEAPON)
        return 0;
    // A temporary creator will do, because CreateObject uses just the game pointer and not the
    // level or the rules.
    CWeapon* weapon = static_cast<CWeapon*>(CObjectCreator(object->game).CreateObject(type, variant));
    if (!weapon)
        return 0;
    if (!weapon->Init())
    {
        delete weapon;
        return 0;
    }
    weapon->SetAmmoQuantity(Parser::AToI(items[1].GetData()));
    const TVector2D_16 mount(Parser::AToF16(items[2].GetData(), 0), Parser::AToF16(items[3].GetData(), 0));
    // The add_weapon row admits creatures and vehicles, so an object that is not a creature is a
    // vehicle.
    if (object->flags & OBJECT_FLAG_CREATURE)
        static_cast<CCreature*>(object)->AddWeapon(weapon, mount);
    else
        static_cast<CVehicle*>(object)->AddWeapon(weapon, mount);
    return 1;
}

// 1 when the object took the property, 0 when its class cannot take it.
int ApplyPlacedProperty(CBaseObject* object, const CGameDataStorage::TStringRecord& property)
{
    for (const TPlacedKeyRow& row : PLACED_KEYS)
    {
        if (!property.m_strName.IsEqual(row.szKey))
            continue;
        // This 0 travels up through ApplyLevelObjectProperties, and CreateObjectFromData then
        // deletes the object, so one misplaced key costs the level that object.
        if ((row.nAnyOfFlags != 0 && (object->flags & row.nAnyOfFlags) == 0) ||
            (row.nType != 0 && object->type != row.nType))
            return 0;
        switch (row.eKey)
        {
        case KEY_POSITION:
            object->position = ReadVector(property.m_strValue);
            return 1;
        case KEY_SHAPE_DIRECTION:
        {
            TVector2D_16 direction = ReadVector(property.m_strValue);
            direction.Normalize();
            static_cast<CObjectWithShape*>(object)->rotation = direction;
            return 1;
        }
        // Values other than true are accepted without effect, so they do not cost the object.
        case KEY_APPEAR_ANIMATION:
            // The row admits bonus tokens alone.
            if (property.m_strValue.IsEqual("true"))
                static_cast<CBonusToken*>(object)->PlayAppearAnimation();
            return 1;
        case KEY_DIRECTION:
        {
            // Kept as a unit vector because speed holds the magnitude. The velocity is their
            // product, as CMine::RunProcess computes it, so the two keys may come in either order.
            TVector2D_16 direction = ReadVector(property.m_strValue);
            direction.Normalize();
            static_cast<CDynamicObject*>(object)->movementDirection = direction;
            return 1;
        }
        case KEY_SPEED:
            static_cast<CDynamicObject*>(object)->speed = ReadNumber(property.m_strValue);
            return 1;
        case KEY_ORIENTATION:
            // Only the exact word faces right.
            static_cast<CActor*>(object)->ChangeOrientation(property.m_strValue.IsEqual("right") ? 0 : 1);
            return 1;
        case KEY_LIFE_LEFT:
            static_cast<CActor*>(object)->health = ReadNumber(property.m_strValue);
            return 1;
        // Unlike the other keys, this one can still fail after the class check: a bad weapon
        // refuses the whole object.
        case KEY_ADD_WEAPON:
            return AddPlacedWeapon(object, property.m_strValue);
        case KEY_MUSCLE_PULL_DIRECTION:
        {
            TVector2D_16 direction = ReadVector(property.m_strValue);
            direction.Normalize();
            static_cast<CCreature*>(object)->SetMusclePullDirection(direction);
            return 1;
        }
        case KEY_MUSCLE_PULL:
            static_cast<CCreature*>(object)->SetMusclePull(ReadNumber(property.m_strValue));
            return 1;
        case KEY_ENGINE_THRUST:
            static_cast<CVehicle*>(object)->SetEngineThrust(ReadNumber(property.m_strValue));
            return 1;
        }
    }
    // The worm's own keys and any other key do no harm here.
    return 1;
}

} // namespace

// Level and rules start as null. Such a creator can already make objects by kind, but the spawn
// methods do nothing until the level is set, and RunProcess needs the rules as well.
CObjectCreator::CObjectCreator(CGameBase* game)
    : surfaceSpawnPoints(1), undergroundSpawnPoints(1), cargoPlaneCountdown(0), m_pGame(game),
      m_pLevel(nullptr), m_pRules(nullptr)
{
}

CObjectCreator::~CObjectCreator() {}

// Gives type 0 for an unknown keyword. Callers must test the type and not the variant, since 0 is
// a real variant of several types. Both puma and pantera give animal variant 2.
void CObjectCreator::GetTypeFromString(const CommonString& name, int& type, int& variant)
{
    type = 0;
    variant = 0;
    for (const TKindRow& row : KIND_TABLE)
        for (const char* szKeyword : row.szKeywords)
            if (szKeyword != nullptr && name.IsEqual(szKeyword))
            {
                type = row.nType;
                variant = row.nVariant;
                return;
            }
}

// Prefers the class on the variant's row and falls back on the type's. Tank variant 2 has a row
// marked AS_TYPE and gets KIND_CLASS_TANK; plane variant 4 names KIND_CLASS_UFO_BOSS itself. A
// human variant 99 has no row and still gets KIND_CLASS_HUMAN, so refusing such numbers is left to
// SelectVariant.
EObjectKindClass CObjectCreator::GetClassOfKind(int type, int variant)
{
    const TKindRow* typeRow = FindTypeRow(type);
    if (typeRow == nullptr)
        return KIND_CLASS_NONE;
    const TKindRow* variantRow = FindVariantRow(type, variant);
    return variantRow != nullptr && variantRow->eClass != AS_TYPE ? variantRow->eClass : typeRow->eClass;
}

int CObjectCreator::GetNumKeywords()
{
    int count = 0;
    for (const TKindRow& row : KIND_TABLE)
        for (const char* szKeyword : row.szKeywords)
            if (szKeyword != nullptr)
                count++;
    return count;
}

const char* CObjectCreator::GetKeywordAt(int index)
{
    // The index drops on filled slots alone, because the null test comes first: 0 gives weapon, 1
    // gives rifle, and an empty second slot costs nothing. A negative or too large index runs
    // through the table to null.
    for (const TKindRow& row : KIND_TABLE)
        for (const char* szKeyword : row.szKeywords)
            if (szKeyword != nullptr && index-- == 0)
                return szKeyword;
    return nullptr;
}

// Gives null for a kind without a class or a refused variant. The caller owns the object, and
// loading its sprites and calling Init are still to be done, as CreateReadyActor does.
CBaseObject* CObjectCreator::CreateObject(int type, int variant) const
{
    CBaseObject* object = ConstructObjectOfClass(GetClassOfKind(type, variant), m_pGame);
    // A kind its class does not know has no sprites or numbers: nothing a
    // caller could use.
    if (object != nullptr && !object->SelectVariant(variant))
    {
        delete object;
        return nullptr;
    }
    return object;
}

CBaseObject* CObjectCreator::CreateWeapon(int variant) const
{
    return CreateObject(OBJECT_TYPE_WEAPON, variant);
}

CBaseObject* CObjectCreator::CreateProjectile(int variant) const
{
    return CreateObject(OBJECT_TYPE_PROJECTILE, variant);
}

CBaseObject* CObjectCreator::CreateWaterStream(int variant) const
{
    return CreateObject(OBJECT_TYPE_WATER_STREAM, variant);
}

CBaseObject* CObjectCreator::CreateItem(int variant) const
{
    return CreateObject(OBJECT_TYPE_ITEM, variant);
}

CBaseObject* CObjectCreator::CreateBonusToken(int variant) const
{
    return CreateObject(OBJECT_TYPE_BONUS_TOKEN, variant);
}

CBaseObject* CObjectCreator::CreateBackgroundObject(int /*ignored*/) const
{
    return CreateObject(OBJECT_TYPE_BACKGROUND, 0);
}

// Names come from the variant's row, or from the type's where the variant has none: car variant 4
// gives Police Car and Police Cars, tank variant 2 gives Tank and Tanks. An unknown type leaves
// both outputs reset.
void CObjectCreator::GetDisplayName(int type, int variant, CommonString& singular, CommonString& plural)
{
    singular = CommonString();
    plural = CommonString();
    const TKindRow* typeRow = FindTypeRow(type);
    if (typeRow == nullptr)
        return;
    const TKindRow* variantRow = FindVariantRow(type, variant);
    // The singular alone decides, so a variant row that sets it must set the plural too.
    const TKindRow* named = variantRow != nullptr && variantRow->szSingular != nullptr ? variantRow : typeRow;
    singular = named->szSingular;
    plural = named->szPlural;
}

// Builds a placed object in three steps: keyword to kind, kind to object, properties onto the
// object. A failure in one of them gives null, and an object already made is deleted. The caller
// owns the result, on which LoadSprites and Init have not been called here.
CBaseObject* CObjectCreator::CreateObjectFromData(const CGameDataStorage::TLevelObjectData* data) const
{
    if (data == nullptr)
        return nullptr;
    int type = 0;
    int variant = 0;
    GetTypeFromString(data->type, type, variant);
    if (type == 0)
        return nullptr;
    CBaseObject* object = CreateObject(type, variant);
    if (object == nullptr)
        return nullptr;
    if (!ApplyLevelObjectProperties(object, *data))
    {
        delete object;
        return nullptr;
    }
    return object;
}

// On 0 the properties before the refused one stay applied, and the object is left for the caller
// to delete.
int ApplyLevelObjectProperties(CBaseObject* object, const CGameDataStorage::TLevelObjectData& data)
{
    object->identifier = data.name;
    // Applied in list order, so a repeated key leaves its last value, while a repeated add_weapon
    // makes another weapon.
    for (int i = 0; i < data.properties.GetCount(); i++)
        if (!ApplyPlacedProperty(object, *data.properties[i]))
            return 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Timed spawning

namespace
{

const int TICKS_PER_SECOND = 33;
const int CARGO_PLANE_TYPE = OBJECT_TYPE_PLANE;
// This and the variant numbers below must match KIND_TABLE: plane_cargo is plane 1, mines weapon
// 7, mine projectile 6, rock and crate items 1 and 2, truck_crate and truck_rock cars 10 and 11,
// ufo_boss plane 4.
const int CARGO_PLANE_VARIANT = 1;
const int MAX_CARGO_PLANES = 2;
const int MINE_WEAPON_VARIANT = 7;
const int MINE_PROJECTILE_VARIANT = 6;
const int ITEM_ROCK = 1;
const int ITEM_CRATE = 2;
const int CAR_CRATE_TRUCK = 10;
const int CAR_ROCK_TRUCK = 11;
const int BOSS_VARIANT = 4;

} // namespace

// Works like KindConstructor: a shared slot returned by reference, with its member null at the
// start. SpawnNewActor tests the member before calling it.
TSpawnKindHooks& SpawnKindHooks()
{
    static TSpawnKindHooks s_Hooks = {nullptr};
    return s_Hooks;
}

// Ends timed spawning until rules are set again, since RunProcess returns at once on null rules.
// The rules themselves are not deleted here.
void CObjectCreator::ClearGenerationInfo()
{
    m_pRules = nullptr;
    surfaceSpawnPoints.RemoveAll();
    undergroundSpawnPoints.RemoveAll();
}

// Stores a copy, so the caller's point may go out of scope. If the array refuses it, the copy
// still belongs to this method and is deleted.
int CObjectCreator::AddSurfaceSpawnPoint(const SpawnPoint& point)
{
    SpawnPoint* copy = new SpawnPoint(point);
    if (surfaceSpawnPoints.Add(copy))
        return 1;
    delete copy;
    return 0;
}

int CObjectCreator::AddUndergroundSpawnPoint(const SpawnPoint& point)
{
    SpawnPoint* copy = new SpawnPoint(point);
    if (undergroundSpawnPoints.Add(copy))
        return 1;
    delete copy;
    return 0;
}

// Draws the next wait, from min_s to min_s + range_s - 1 seconds, in ticks. With min_s 5, range_s
// 10 and a table value of 27 it is (5 + 7) * 33 = 396 ticks.
void CObjectCreator::RestartTimer(SpawnObjectData* rule)
{
    // A range below 1 counts as 1, which keeps the modulo from dividing by zero and makes the wait
    // exactly min_s.
    const int range = rule->range_s < 1 ? 1 : rule->range_s;
    rule->timer = (rule->min_s + ReadGameRandomTable() % range) * TICKS_PER_SECOND;
}

// Belongs after the rules are set: RunProcess lowers a timer before testing it, so a rule whose
// timer is still 0 would be due on the first tick.
void CObjectCreator::InitObjectGenerationTimers()
{
    if (m_pRules == nullptr)
        return;
    for (int i = m_pRules->GetCount() - 1; i >= 0; i--)
        RestartTimer((*m_pRules)[i]);
}

// A whole x from activeLeft up to but not including activeRight: bounds 100 and 340 with a table
// value of 250 give 100 + 250 % 240 = 110. An empty range gives the left bound. Callers must have
// checked m_pLevel.
int CObjectCreator::RandomActiveX() const
{
    const int left = m_pLevel->activeLeft;
    const int width = m_pLevel->activeRight - left;
    return left + (width > 0 ? ReadGameRandomTable() % width : 0);
}

// Tests a due rule against the level's limits without changing anything. A count equal to the
// limit already blocks, so a max of 0 switches the rule off.
bool CObjectCreator::MaySpawn(const SpawnObjectData& rule) const
{
    const CLevelManager& level = *m_pLevel;
    if (level.GetNumObjectsOfType(rule.type, rule.variant) >= rule.max)
        return false;
    // Loose crates and crate trucks share maxCrates: with a limit of 3, two crates and one truck
    // block both kinds.
    const bool crateKind = (rule.type == OBJECT_TYPE_ITEM && rule.variant == ITEM_CRATE) ||
                           (rule.type == OBJECT_TYPE_CAR && rule.variant == CAR_CRATE_TRUCK);
    if (crateKind && level.GetNumObjectsOfType(OBJECT_TYPE_ITEM, ITEM_CRATE) +
                             level.GetNumObjectsOfType(OBJECT_TYPE_CAR, CAR_CRATE_TRUCK) >=
                         level.maxCrates)
        return false;
    if (rule.type == OBJECT_TYPE_CAR && rule.variant == CAR_ROCK_TRUCK &&
        level.GetNumObjectsOfType(OBJECT_TYPE_CAR, CAR_ROCK_TRUCK) +
                level.GetNumObjectsOfType(OBJECT_TYPE_ITEM, ITEM_ROCK) >=
            level.maxRocks)
        return false;
    const IPlayWindow* window = GetPlayWindow(m_pGame);
    if (rule.type == OBJECT_TYPE_UNDERGROUND_ANIMAL)
    {
        // Eaten animals stay in the count, so maxUndergroundAnimals limits the total and not just
        // those alive at once: with a limit of 5, three eaten and two alive let no more come.
        int count = window ? window->GetNumEatenUndergroundAnimals() : 0;
        for (int variant = 1; variant <= 3; variant++)
            count += level.GetNumObjectsOfType(OBJECT_TYPE_UNDERGROUND_ANIMAL, variant);
        if (count >= level.maxUndergroundAnimals)
            return false;
    }
    // A destroyed boss does not return. Without a play window this cannot be known, and the rule
    // passes.
    if (rule.type == OBJECT_TYPE_PLANE && rule.variant == BOSS_VARIANT && window && window->IsBossDestroyed())
        return false;
    return true;
}

// Runs one tick of spawning in a fixed order: timers, mines, cargo plane, then the other due rules
// in the slots that are left. Mines are not held to the level's object limit, and the plane is
// sent before the free slots are counted.
void CObjectCreator::RunProcess()
{
    if (m_pRules == nullptr || m_pLevel == nullptr)
        return;
    CQuandelArray<SpawnObjectData*> due(4);
    for (int i = m_pRules->GetCount() - 1; i >= 0; i--)
    {
        SpawnObjectData* rule = (*m_pRules)[i];
        if (--rule->timer > 0)
            continue;
        // Held at 0, so a rule that is blocked or finds no slot is due again next tick instead of
        // waiting a new interval.
        rule->timer = 0;
        if (MaySpawn(*rule))
            due.Add(rule);
    }

    // Runs backward because RemoveAt takes out the current entry, and the entries still to be
    // visited keep their places.
    for (int i = due.GetCount() - 1; i >= 0; i--)
        if (due[i]->type == OBJECT_TYPE_PROJECTILE)
        {
            SpawnObjectData* rule = due[i];
            due.RemoveAt(i);
            SpawnNewProjectile(rule);
            // Restarted whatever the spawn returned, so a failed one waits a full new interval
            // instead of trying on the next tick.
            RestartTimer(rule);
        }

    if (cargoPlaneCountdown > 0)
        cargoPlaneCountdown--;
    const IPlayWindow* window = GetPlayWindow(m_pGame);
    const int checkpoint = window ? window->GetCurrentCheckpointKind() : CHECKPOINT_KIND_NONE;
    const ILevelWorm* worm = m_pLevel->GetWorm();
    // This plane follows no rule from the list: it comes while the worm's nitro runs and a
    // checkpoint other than kill-boss is current. Without a play window the kind is none, so no
    // plane is sent.
    if (checkpoint != CHECKPOINT_KIND_NONE && checkpoint != CHECKPOINT_KIND_KILL_BOSS && worm &&
        worm->IsNitroRunning() && cargoPlaneCountdown <= 0)
    {
        if (m_pLevel->GetNumObjectsOfType(CARGO_PLANE_TYPE, CARGO_PLANE_VARIANT) <= MAX_CARGO_PLANES)
        {
            SpawnObjectData plane = {CARGO_PLANE_TYPE, CARGO_PLANE_VARIANT, 0, 0, 0, 0};
            SpawnNewActor(&plane);
        }
        // Gives 99 to 197 ticks, which is 3 to just under 6 seconds. Set even if no plane was
        // made, so the next attempt waits as well.
        cargoPlaneCountdown = 99 + ReadGameRandomTable() % 99;
    }

    const int freeSlots = m_pLevel->maxObjects - m_pLevel->actors.GetCount();
    // With 5 due rules and 3 free slots, 3 are tried; the other 2 keep their timer at 0 and
    // compete again next tick. A failed spawn uses up its try. A level over its limit has a
    // negative number of free slots, and the loop does not run.
    for (int n = std::min(due.GetCount(), freeSlots); n > 0; n--)
    {
        // A random pick keeps rules at one end of the list from taking the slots whenever they are
        // short. At least n entries are left here, so the divisor is not zero.
        const int pick = ReadGameRandomTable() % due.GetCount();
        SpawnObjectData* rule = due[pick];
        due.RemoveAt(pick);
        SpawnNewActor(rule);
        RestartTimer(rule);
    }
}

// Adds to CreateObject the two steps an actor needs before it enters the level. On failure the
// object is already deleted and null comes back; otherwise the caller owns it until AddObject.
CBaseObject* CObjectCreator::CreateReadyActor(const SpawnObjectData& rule) const
{
    CBaseObject* object = CreateObject(rule.type, rule.variant);
    if (object == nullptr)
        return nullptr;
    // The actor flag is tested first, since the callers cast the result to CActor on the strength
    // of it. Sprites are loaded before Init, and a failure skips the steps after it.
    if (!(object->flags & OBJECT_FLAG_ACTOR) || object->LoadSprites() != 1 || object->Init() != 1)
    {
        delete object;
        return nullptr;
    }
    return object;
}

// Places the new actor by kind: items at the top of the level, others at a random spawn point.
// Returns 1 once the actor has been passed to the level; on 0 the actor has been deleted. Limits
// and timers are left to the caller.
int CObjectCreator::SpawnNewActor(SpawnObjectData* rule)
{
    if (rule == nullptr || m_pLevel == nullptr)
        return 0;
    CBaseObject* object = CreateReadyActor(*rule);
    if (object == nullptr)
        return 0;
    CActor* actor = static_cast<CActor*>(object);
    if (rule->type == OBJECT_TYPE_ITEM)
    {
        // Items need no spawn point: they start at a random x of the active range and at
        // layoutRect.y, the height from which mines are dropped too.
        actor->position = TVector2D_16(FIXED_FLOAT_16::FromInt(RandomActiveX()), m_pLevel->layoutRect.y);
        if (SpawnKindHooks().setFallingFromTheSky)
            SpawnKindHooks().setFallingFromTheSky(actor);
    }
    else
    {
        // The flag on the finished actor decides, not the rule, so the object has to be created
        // before a list can be chosen.
        CQuandelObjPtrArray<SpawnPoint*>& points =
            (actor->flags & OBJECT_FLAG_UNDERGROUND) ? undergroundSpawnPoints : surfaceSpawnPoints;
        if (points.GetCount() == 0)
        {
            delete actor;
            return 0;
        }
        SpawnPoint* point = points[ReadGameRandomTable() % points.GetCount()];
        if (actor->SpawnAt(point) != 1)
        {
            delete actor;
            return 0;
        }
    }
    // From here the level holds the actor, so the paths that delete it must come before this call.
    m_pLevel->AddObject(actor);
    return 1;
}

// Like SpawnNewActor, but at a random whole-unit point of the given rectangle, items included, and
// without the spawn point lists.
int CObjectCreator::SpawnNewObjectInRect(SpawnObjectData* rule, TRect2D_16& rect)
{
    if (rule == nullptr || m_pLevel == nullptr)
        return 0;
    const int width = rect.width.Raw() >> 16;
    const int height = rect.height.Raw() >> 16;
    // A rectangle without a whole unit on a side has no point to pick.
    if (width < 1 || height == 0)
        return 0;
    CBaseObject* object = CreateReadyActor(*rule);
    if (object == nullptr)
        return 0;
    int r1 = 0, r2 = 0;
    ReadGameRandomTablePair(r1, r2);
    // Heights run downward in the world but the countdown's area is given
    // upward; either way the point stays inside.
    const int dy = height > 0 ? r2 % height : -(r2 % -height);
    // With x 100, width 50, y 20, height -30 and table values 77 and 65, the point is (100 + 27,
    // 20 - 5) = (127, 15).
    SpawnPoint point = {FIXED_FLOAT_16::FromInt((rect.x.Raw() >> 16) + r1 % width),
                        FIXED_FLOAT_16::FromInt((rect.y.Raw() >> 16) + dy), 0};
    CActor* actor = static_cast<CActor*>(object);
    if (actor->SpawnAt(&point) != 1)
    {
        delete actor;
        return 0;
    }
    m_pLevel->AddObject(actor);
    return 1;
}

// Drops one mine from the top of the level at a random x. The rule must be projectile variant 6;
// others give 0, though RunProcess restarts their timers all the same.
int CObjectCreator::SpawnNewProjectile(SpawnObjectData* rule)
{
    if (rule == nullptr || m_pLevel == nullptr || rule->type != OBJECT_TYPE_PROJECTILE ||
        rule->variant != MINE_PROJECTILE_VARIANT)
        return 0;
    // A temporary mines weapon does the launch, so the mine starts through the same firing path as
    // one from a carried weapon.
    CWeapon* weapon = dynamic_cast<CWeapon*>(CreateObject(OBJECT_TYPE_WEAPON, MINE_WEAPON_VARIANT));
    if (weapon == nullptr)
        return 0;
    if (weapon->Init() != 1)
    {
        delete weapon;
        return 0;
    }
    weapon->SetAmmoQuantity(1);
    const FIXED_FLOAT_16 x = FIXED_FLOAT_16::FromInt(RandomActiveX());
    TTargetingInfo targeting;
    // Target and muzzle share the x and the aim is (0, -1), so the mine heads straight down toward
    // height 0. Above height 15 it then opens its parachute in CMine::RunProcess.
    targeting.targetPoint = TVector2D_16(x, FIXED_FLOAT_16());
    targeting.muzzlePosition = TVector2D_16(x, m_pLevel->layoutRect.y);
    targeting.aimDirection = TVector2D_16(FIXED_FLOAT_16(), FIXED_FLOAT_16::FromInt(-1));
    targeting.shooterVelocity = TVector2D_16();
    weapon->Aim(targeting);
    // The weapon adds the mine to the level.
    weapon->Fire();
    // The weapon served for this one shot and was not given to a holder, so it is deleted here.
    delete weapon;
    return 1;
}
