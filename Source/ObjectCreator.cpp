#include "ObjectCreator.h"

namespace
{

// Type codes of the kinds (also written into saved games).
enum TKindType
{
    TYPE_WEAPON = 3,
    TYPE_PROJECTILE = 4,
    TYPE_FIREBALL = 5,
    TYPE_BONUS_TOKEN = 6,
    TYPE_WATER_STREAM = 7,
    TYPE_BACKGROUND = 9,
    TYPE_FIRE_HYDRANT = 10,
    TYPE_ITEM = 11,
    TYPE_BASKET = 12,
    TYPE_ANIMAL = 14,
    TYPE_UNDERGROUND_ANIMAL = 15,
    TYPE_HUMAN = 16,
    TYPE_BIRD = 17,
    TYPE_CAR = 18,
    TYPE_TANK = 19,
    TYPE_HELICOPTER = 20,
    TYPE_PLANE = 21,
    TYPE_FLYING_SAUCER = 22,
    TYPE_UNDERGROUND_VEHICLE = 23,
};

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

const TKindRow KIND_TABLE[] = {
    {TYPE_WEAPON, ANY_VARIANT, KIND_CLASS_WEAPON, "", "", {}},
    {TYPE_WEAPON, 0, AS_TYPE, nullptr, nullptr, {"weapon"}},
    {TYPE_WEAPON, 1, AS_TYPE, nullptr, nullptr, {"rifle"}},
    {TYPE_WEAPON, 2, AS_TYPE, nullptr, nullptr, {"submachine_gun"}},
    {TYPE_WEAPON, 3, AS_TYPE, nullptr, nullptr, {"cannon"}},
    {TYPE_WEAPON, 4, AS_TYPE, nullptr, nullptr, {"machine_gun"}},
    {TYPE_WEAPON, 5, AS_TYPE, nullptr, nullptr, {"rockets"}},
    {TYPE_WEAPON, 6, AS_TYPE, nullptr, nullptr, {"grenades"}},
    {TYPE_WEAPON, 7, AS_TYPE, nullptr, nullptr, {"mines"}},
    {TYPE_WEAPON, 8, AS_TYPE, nullptr, nullptr, {"drill_bombs"}},
    {TYPE_WEAPON, 9, AS_TYPE, nullptr, nullptr, {"laser"}},
    {TYPE_WEAPON, 10, AS_TYPE, nullptr, nullptr, {"chemical_darts"}},
    {TYPE_WEAPON, 11, AS_TYPE, nullptr, nullptr, {"ufo_gun"}},
    {TYPE_WEAPON, 12, AS_TYPE, nullptr, nullptr, {"lite_cannon"}},
    {TYPE_WEAPON, 13, AS_TYPE, nullptr, nullptr, {"rockets2"}},
    {TYPE_WEAPON, 14, AS_TYPE, nullptr, nullptr, {"ufo_gun2"}},
    {TYPE_WEAPON, 15, AS_TYPE, nullptr, nullptr, {"octopus_gun"}},
    {TYPE_WEAPON, 16, AS_TYPE, nullptr, nullptr, {"ufo_boss_gun"}},
    {TYPE_WEAPON, 17, AS_TYPE, nullptr, nullptr, {"ufo_boss_gun_blue"}},

    // Variants 0, 9 and above 13 are no projectile.
    {TYPE_PROJECTILE, ANY_VARIANT, KIND_CLASS_NONE, "", "", {}},
    {TYPE_PROJECTILE, 0, KIND_CLASS_NONE, nullptr, nullptr, {"projectile"}},
    {TYPE_PROJECTILE, 1, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},
    {TYPE_PROJECTILE, 2, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},
    {TYPE_PROJECTILE, 3, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},
    {TYPE_PROJECTILE, 4, KIND_CLASS_ROCKET, nullptr, nullptr, {}},
    {TYPE_PROJECTILE, 5, KIND_CLASS_ROCKET, nullptr, nullptr, {}},
    {TYPE_PROJECTILE, 6, KIND_CLASS_MINE, nullptr, nullptr, {"mine"}},
    {TYPE_PROJECTILE, 7, KIND_CLASS_DRILL_BOMB, nullptr, nullptr, {}},
    {TYPE_PROJECTILE, 8, KIND_CLASS_LASER_BEAM, nullptr, nullptr, {}},
    {TYPE_PROJECTILE, 10, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},
    {TYPE_PROJECTILE, 11, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},
    {TYPE_PROJECTILE, 12, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},
    {TYPE_PROJECTILE, 13, KIND_CLASS_PROJECTILE, nullptr, nullptr, {}},

    {TYPE_FIREBALL, ANY_VARIANT, KIND_CLASS_FIREBALL, "", "", {}},

    {TYPE_BONUS_TOKEN, ANY_VARIANT, KIND_CLASS_BONUS_TOKEN, "Powerup", "Powerups", {}},
    {TYPE_BONUS_TOKEN, 1, AS_TYPE, "Nitro Skull", "Nitro Skulls", {"bonus_speed"}},
    {TYPE_BONUS_TOKEN, 2, AS_TYPE, "Fireball Skull", "Fireball Skulls", {"bonus_star", "bonus_fireball"}},
    {TYPE_BONUS_TOKEN, 3, AS_TYPE, nullptr, nullptr, {"bonus_medical"}},
    {TYPE_BONUS_TOKEN, 4, AS_TYPE, nullptr, nullptr, {"bonus_lightning"}},

    {TYPE_WATER_STREAM, ANY_VARIANT, KIND_CLASS_WATER_STREAM, "", "", {}},

    {TYPE_BACKGROUND, ANY_VARIANT, KIND_CLASS_BACKGROUND_OBJECT, "", "", {}},

    {TYPE_FIRE_HYDRANT, ANY_VARIANT, KIND_CLASS_FIRE_HYDRANT, "Fire Hydrant", "Fire Hydrants", {}},
    {TYPE_FIRE_HYDRANT, 0, AS_TYPE, nullptr, nullptr, {"fire_hydrant"}},

    {TYPE_ITEM, ANY_VARIANT, KIND_CLASS_ITEM, "Object", "Objects", {}},
    {TYPE_ITEM, 0, AS_TYPE, nullptr, nullptr, {"item"}},
    {TYPE_ITEM, 1, AS_TYPE, "Rock", "Rocks", {"rock"}},
    {TYPE_ITEM, 2, AS_TYPE, "Crate", "Crates", {"crate"}},
    {TYPE_ITEM, 3, AS_TYPE, "Basketball", "Basketballs", {"basketball"}},

    {TYPE_BASKET, ANY_VARIANT, KIND_CLASS_BALL_BASKET, "Basket", "Baskets", {}},
    {TYPE_BASKET, 1, AS_TYPE, nullptr, nullptr, {"basket"}},

    {TYPE_ANIMAL, ANY_VARIANT, KIND_CLASS_ANIMAL, "Animal", "Animals", {}},
    {TYPE_ANIMAL, 0, AS_TYPE, nullptr, nullptr, {"animal"}},
    {TYPE_ANIMAL, 1, AS_TYPE, "Tiger", "Tigers", {"tiger"}},
    {TYPE_ANIMAL, 2, AS_TYPE, "Pantera", "Panteras", {"puma", "pantera"}},
    {TYPE_ANIMAL, 3, AS_TYPE, "Camel", "Camels", {"camel", "cow"}},
    {TYPE_ANIMAL, 4, AS_TYPE, "Elephant", "Elephants", {"elephant", "slon"}},
    {TYPE_ANIMAL, 5, AS_TYPE, "Bigfoot", "Bigfoots", {"yeti"}},
    {TYPE_ANIMAL, 6, AS_TYPE, "Polar Bear", "Polar Bears", {"polar_bear"}},
    {TYPE_ANIMAL, 7, AS_TYPE, "Penguin", "Penguins", {"penguin"}},

    {TYPE_UNDERGROUND_ANIMAL,
     ANY_VARIANT,
     KIND_CLASS_UNDERGROUND_ANIMAL,
     "Underground Animal",
     "Underground Animals",
     {}},
    {TYPE_UNDERGROUND_ANIMAL, 0, AS_TYPE, nullptr, nullptr, {"under_animal"}},
    {TYPE_UNDERGROUND_ANIMAL, 1, AS_TYPE, "Lizard", "Lizards", {"lizard"}},
    {TYPE_UNDERGROUND_ANIMAL, 2, AS_TYPE, "Mole", "Moles", {"small_worm", "mole"}},
    {TYPE_UNDERGROUND_ANIMAL, 3, AS_TYPE, "Mole", "Moles", {"white_mole"}},

    {TYPE_HUMAN, ANY_VARIANT, KIND_CLASS_HUMAN, "Human", "Humans", {}},
    {TYPE_HUMAN, 0, AS_TYPE, nullptr, nullptr, {"human"}},
    {TYPE_HUMAN, 1, AS_TYPE, "Civilian", "Civilians", {"human_civilian"}},
    {TYPE_HUMAN, 2, AS_TYPE, "Punk", "Punks", {"human_punk"}},
    {TYPE_HUMAN, 3, AS_TYPE, "Woman", "Women", {"human_woman"}},
    {TYPE_HUMAN, 4, AS_TYPE, "Arab", "Arabs", {"human_arab"}},
    {TYPE_HUMAN, 5, AS_TYPE, "Polar Explorer", "Polar Explorers", {"human_polar"}},
    {TYPE_HUMAN, 6, AS_TYPE, "Policeman", "Policemen", {"human_militia", "human_police"}},
    {TYPE_HUMAN, 7, AS_TYPE, "Soldier", "Soldiers", {"human_soldier"}},
    {TYPE_HUMAN, 8, AS_TYPE, "Sapper", "Sappers", {"human_sapper"}},
    {TYPE_HUMAN, 9, AS_TYPE, "Missile Launcher Operator", "Missile Launcher Operators", {"human_rocket"}},
    // The keyword is spelt this way in every level and scenario file.
    {TYPE_HUMAN, 10, AS_TYPE, "Soldier", "Soldiers", {"human_soldier_acrtic"}},
    {TYPE_HUMAN,
     11,
     AS_TYPE,
     "Missile Launcher Operator",
     "Missile Launcher Operators",
     {"human_rocket_arctic"}},
    {TYPE_HUMAN, 12, KIND_CLASS_JETPACK_RIDER, "Jet Pack Rider", "Jet Pack Riders", {"human_jetpack_rider"}},

    {TYPE_BIRD, ANY_VARIANT, KIND_CLASS_BIRD, "Bird", "Birds", {}},
    {TYPE_BIRD, 0, AS_TYPE, nullptr, nullptr, {"any_bird"}},
    {TYPE_BIRD, 1, AS_TYPE, "Sparrow", "Sparrows", {"bird", "sparrow"}},
    {TYPE_BIRD, 2, AS_TYPE, "Crow", "Crows", {"crow"}},
    {TYPE_BIRD, 3, AS_TYPE, nullptr, nullptr, {"bird_polar"}},

    // Variant 0 ("any car") names every car for a kill target; it is no car.
    {TYPE_CAR, ANY_VARIANT, KIND_CLASS_NONE, "Car", "Cars", {}},
    {TYPE_CAR, 0, KIND_CLASS_NONE, nullptr, nullptr, {"any_car"}},
    {TYPE_CAR, 1, KIND_CLASS_CAR, "Family Car", "Family Cars", {"car"}},
    {TYPE_CAR, 2, KIND_CLASS_CAR, "SUV", "SUVs", {"jeep"}},
    {TYPE_CAR, 3, KIND_CLASS_CAR, "Ambulance", "Ambulances", {"jeep_medic"}},
    {TYPE_CAR, 4, KIND_CLASS_POLICE_CAR, "Police Car", "Police Cars", {"police_car"}},
    {TYPE_CAR, 5, KIND_CLASS_CAR, "Bike", "Bikes", {"bike"}},
    {TYPE_CAR, 6, KIND_CLASS_CAR, "Military Truck", "Military Trucks", {"truck_war"}},
    {TYPE_CAR, 7, KIND_CLASS_CAR, "Truck", "Trucks", {"truck_city"}},
    {TYPE_CAR, 8, KIND_CLASS_CAR, "Military Truck", "Military Trucks", {"truck_machinegun"}},
    {TYPE_CAR, 9, KIND_CLASS_CAR, "Military Truck", "Military Trucks", {"truck_bazooka"}},
    {TYPE_CAR, 10, KIND_CLASS_CAR, "Military Truck", "Military Trucks", {"truck_crate"}},
    {TYPE_CAR, 11, KIND_CLASS_CAR, "Military Truck", "Military Trucks", {"truck_rock"}},
    {TYPE_CAR,
     12,
     KIND_CLASS_ANTARCTIC_TRANSPORT,
     "Polar Vehicle",
     "Polar Vehicles",
     {"antarctic_transport"}},
    {TYPE_CAR,
     13,
     KIND_CLASS_CAR,
     "Rocket Launcher Vehicle",
     "Rocket Launcher Vehicles",
     {"polar_rocket_launcher"}},
    {TYPE_CAR,
     14,
     KIND_CLASS_CAR,
     "Armoured Personnel Carrier",
     "Armoured Personnel Carriers",
     {"polar_btr"}},

    {TYPE_TANK, ANY_VARIANT, KIND_CLASS_TANK, "Tank", "Tanks", {}},
    {TYPE_TANK, 1, AS_TYPE, nullptr, nullptr, {"tank"}},
    {TYPE_TANK, 2, AS_TYPE, nullptr, nullptr, {"tank_polar_main"}},
    {TYPE_TANK, 3, AS_TYPE, nullptr, nullptr, {"tank_polar_lite"}},

    {TYPE_HELICOPTER, ANY_VARIANT, KIND_CLASS_NONE, "Helicopter", "Helicopters", {}},
    {TYPE_HELICOPTER, 1, KIND_CLASS_HELICOPTER, "Attack Helicopter", "Attack Helicopters", {"helicopter"}},
    {TYPE_HELICOPTER,
     2,
     KIND_CLASS_POLICE_HELICOPTER,
     "Police Helicopter",
     "Police Helicopters",
     {"police_helicopter"}},
    {TYPE_HELICOPTER,
     3,
     KIND_CLASS_HELICOPTER,
     "Cargo Helicopter",
     "Cargo Helicopters",
     {"cargo_helicopter"}},
    {TYPE_HELICOPTER,
     4,
     KIND_CLASS_HELICOPTER,
     "Missile Attack Helicopter",
     "Missile Attack Helicopters",
     {"helicopter_rockets"}},
    {TYPE_HELICOPTER,
     5,
     KIND_CLASS_HELICOPTER,
     "Mine Dropping Helicopter",
     "Mine Dropping Helicopters",
     {"helicopter_mines"}},
    {TYPE_HELICOPTER,
     6,
     KIND_CLASS_HELICOPTER,
     "Depth Bomber Helicopter",
     "Depth Bomber Helicopters",
     {"helicopter_drill"}},
    {TYPE_HELICOPTER,
     7,
     KIND_CLASS_HELICOPTER,
     "Attack Helicopter",
     "Attack Helicopters",
     {"helicopter_polar_attack"}},
    {TYPE_HELICOPTER,
     8,
     KIND_CLASS_HELICOPTER,
     "Missile Attack Helicopter",
     "Missile Attack Helicopters",
     {"helicopter_polar_rockets"}},

    {TYPE_PLANE, ANY_VARIANT, KIND_CLASS_AIRPLANE, "Airplane", "Airplanes", {}},
    {TYPE_PLANE, 0, AS_TYPE, nullptr, nullptr, {"plane"}},
    {TYPE_PLANE, 1, AS_TYPE, "Cargo Plane", "Cargo Planes", {"plane_cargo"}},
    {TYPE_PLANE, 2, AS_TYPE, "Small Airplane", "Small Airplanes", {"plane_small"}},
    {TYPE_PLANE, 3, AS_TYPE, "Polar Airplane", "Polar Airplanes", {"plane_polar"}},
    {TYPE_PLANE, 4, KIND_CLASS_UFO_BOSS, "Alien Mothership", "Alien Motherships", {"ufo_boss"}},

    {TYPE_FLYING_SAUCER, ANY_VARIANT, KIND_CLASS_UFO, "UFO", "UFOs", {}},
    {TYPE_FLYING_SAUCER, 1, AS_TYPE, nullptr, nullptr, {"ufo"}},
    {TYPE_FLYING_SAUCER, 2, AS_TYPE, nullptr, nullptr, {"ufo_polar1"}},
    {TYPE_FLYING_SAUCER, 3, AS_TYPE, nullptr, nullptr, {"ufo_polar2"}},
    {TYPE_FLYING_SAUCER, 4, AS_TYPE, nullptr, nullptr, {"ufo_octopus"}},

    {TYPE_UNDERGROUND_VEHICLE,
     ANY_VARIANT,
     KIND_CLASS_UNDERGROUND_VEHICLE,
     "Underground Vehicle",
     "Underground Vehicles",
     {}},
    {TYPE_UNDERGROUND_VEHICLE, 1, AS_TYPE, "Bulldozer", "Bulldozers", {"buldozer", "bulldozer"}},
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

// The object of a class, constructed with the game object alone; null for
// a class that has no code in the game yet.
CBaseObject* ConstructObjectOfClass(EObjectKindClass kindClass, CGameBase* /*game*/)
{
    switch (kindClass)
    {
    case KIND_CLASS_NONE:
    default:
        return nullptr;
    }
}

} // namespace

CObjectCreator::CObjectCreator(CGameBase* game) : m_pGame(game) {}

CObjectCreator::~CObjectCreator() {}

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
    for (const TKindRow& row : KIND_TABLE)
        for (const char* szKeyword : row.szKeywords)
            if (szKeyword != nullptr && index-- == 0)
                return szKeyword;
    return nullptr;
}

CBaseObject* CObjectCreator::CreateObject(int type, int variant) const
{
    return ConstructObjectOfClass(GetClassOfKind(type, variant), m_pGame);
}

CBaseObject* CObjectCreator::CreateWeapon(int variant) const
{
    return CreateObject(TYPE_WEAPON, variant);
}

CBaseObject* CObjectCreator::CreateProjectile(int variant) const
{
    return CreateObject(TYPE_PROJECTILE, variant);
}

CBaseObject* CObjectCreator::CreateWaterStream(int variant) const
{
    return CreateObject(TYPE_WATER_STREAM, variant);
}

CBaseObject* CObjectCreator::CreateItem(int variant) const
{
    return CreateObject(TYPE_ITEM, variant);
}

CBaseObject* CObjectCreator::CreateBonusToken(int variant) const
{
    return CreateObject(TYPE_BONUS_TOKEN, variant);
}

CBaseObject* CObjectCreator::CreateBackgroundObject(int /*ignored*/) const
{
    return CreateObject(TYPE_BACKGROUND, 0);
}

void CObjectCreator::GetDisplayName(int type, int variant, CommonString& singular, CommonString& plural)
{
    singular = CommonString();
    plural = CommonString();
    const TKindRow* typeRow = FindTypeRow(type);
    if (typeRow == nullptr)
        return;
    const TKindRow* variantRow = FindVariantRow(type, variant);
    const TKindRow* named = variantRow != nullptr && variantRow->szSingular != nullptr ? variantRow : typeRow;
    singular = named->szSingular;
    plural = named->szPlural;
}

CBaseObject* CObjectCreator::CreateObjectFromData(const CGameDataStorage::TLevelObjectData* data) const
{
    if (data == nullptr)
        return nullptr;
    int type = 0;
    int variant = 0;
    GetTypeFromString(data->type, type, variant);
    if (type == 0)
        return nullptr;
    return CreateObject(type, variant);
}
