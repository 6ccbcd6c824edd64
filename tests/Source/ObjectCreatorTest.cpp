/*
 * Pins down how names in the level data become objects. A keyword is turned into a pair of type
 * and variant, the pair into a class, and the creator makes an object of that class, then applies
 * the placed object's properties one by one. The first tests check each of these steps against
 * tables of expected results, along with the display names. The last ones send whole records
 * through the creator and look at the finished actors. At each step something unknown has a
 * defined answer: the pair (0, 0), no class, a null object or an empty name.
 */
#include "ObjectCreator.h"

#include "BackgroundObject.h"
#include "CombatTestGame.h"
#include "Tank.h"
#include "src/FileTestGame.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Turns the game's string into one that gtest can compare and print. For an empty string the data
// pointer is not read at all.
std::string Str(const CommonString& s)
{
    return s.Length() > 0 ? std::string(s.GetDataConst()) : std::string();
}

// One keyword and the pair it must give. Several keywords may share a pair, as "mole" and
// "small_worm" both give (15, 2), so a pair cannot be turned back into one keyword. Spelling
// counts: "human_soldier_acrtic" is the form that works, and another test checks that the form
// ending in "arctic" names nothing.
struct KeywordCase
{
    const char* keyword;
    int type;
    int variant;
};

// Every keyword of the data files with its kind.
const KeywordCase KEYWORDS[] = {
    {"weapon", 3, 0},
    {"rifle", 3, 1},
    {"submachine_gun", 3, 2},
    {"cannon", 3, 3},
    {"machine_gun", 3, 4},
    {"rockets", 3, 5},
    {"grenades", 3, 6},
    {"mines", 3, 7},
    {"drill_bombs", 3, 8},
    {"laser", 3, 9},
    {"chemical_darts", 3, 10},
    {"ufo_gun", 3, 11},
    {"lite_cannon", 3, 12},
    {"rockets2", 3, 13},
    {"ufo_gun2", 3, 14},
    {"octopus_gun", 3, 15},
    {"ufo_boss_gun", 3, 16},
    {"ufo_boss_gun_blue", 3, 17},
    {"projectile", 4, 0},
    {"mine", 4, 6},
    {"bonus_speed", 6, 1},
    {"bonus_star", 6, 2},
    {"bonus_fireball", 6, 2},
    {"bonus_medical", 6, 3},
    {"bonus_lightning", 6, 4},
    {"fire_hydrant", 10, 0},
    {"item", 11, 0},
    {"rock", 11, 1},
    {"crate", 11, 2},
    {"basketball", 11, 3},
    {"basket", 12, 1},
    {"animal", 14, 0},
    {"tiger", 14, 1},
    {"puma", 14, 2},
    {"pantera", 14, 2},
    {"camel", 14, 3},
    {"cow", 14, 3},
    {"elephant", 14, 4},
    {"slon", 14, 4},
    {"yeti", 14, 5},
    {"polar_bear", 14, 6},
    {"penguin", 14, 7},
    {"under_animal", 15, 0},
    {"lizard", 15, 1},
    {"small_worm", 15, 2},
    {"mole", 15, 2},
    {"white_mole", 15, 3},
    {"human", 16, 0},
    {"human_civilian", 16, 1},
    {"human_punk", 16, 2},
    {"human_woman", 16, 3},
    {"human_arab", 16, 4},
    {"human_polar", 16, 5},
    {"human_militia", 16, 6},
    {"human_police", 16, 6},
    {"human_soldier", 16, 7},
    {"human_sapper", 16, 8},
    {"human_rocket", 16, 9},
    {"human_soldier_acrtic", 16, 10},
    {"human_rocket_arctic", 16, 11},
    {"human_jetpack_rider", 16, 12},
    {"any_bird", 17, 0},
    {"bird", 17, 1},
    {"sparrow", 17, 1},
    {"crow", 17, 2},
    {"bird_polar", 17, 3},
    {"any_car", 18, 0},
    {"car", 18, 1},
    {"jeep", 18, 2},
    {"jeep_medic", 18, 3},
    {"police_car", 18, 4},
    {"bike", 18, 5},
    {"truck_war", 18, 6},
    {"truck_city", 18, 7},
    {"truck_machinegun", 18, 8},
    {"truck_bazooka", 18, 9},
    {"truck_crate", 18, 10},
    {"truck_rock", 18, 11},
    {"antarctic_transport", 18, 12},
    {"polar_rocket_launcher", 18, 13},
    {"polar_btr", 18, 14},
    {"tank", 19, 1},
    {"tank_polar_main", 19, 2},
    {"tank_polar_lite", 19, 3},
    {"helicopter", 20, 1},
    {"police_helicopter", 20, 2},
    {"cargo_helicopter", 20, 3},
    {"helicopter_rockets", 20, 4},
    {"helicopter_mines", 20, 5},
    {"helicopter_drill", 20, 6},
    {"helicopter_polar_attack", 20, 7},
    {"helicopter_polar_rockets", 20, 8},
    {"plane", 21, 0},
    {"plane_cargo", 21, 1},
    {"plane_small", 21, 2},
    {"plane_polar", 21, 3},
    {"ufo_boss", 21, 4},
    {"ufo", 22, 1},
    {"ufo_polar1", 22, 2},
    {"ufo_polar2", 22, 3},
    {"ufo_octopus", 22, 4},
    {"buldozer", 23, 1},
    {"bulldozer", 23, 1},
};

TEST(ObjectKinds, EveryKeywordNamesItsKind)
{
    for (const KeywordCase& c : KEYWORDS)
    {
        // Both start at -1, a value no row expects, so a lookup that leaves its outputs untouched
        // is caught.
        int type = -1;
        int variant = -1;
        CObjectCreator::GetTypeFromString(c.keyword, type, variant);
        EXPECT_EQ(type, c.type) << c.keyword;
        EXPECT_EQ(variant, c.variant) << c.keyword;
    }
    // The table holds these keywords and no others, each once.
    std::set<std::string> expected;
    for (const KeywordCase& c : KEYWORDS)
        expected.insert(c.keyword);
    // The lookup loop above proves that each expected keyword works, but it cannot notice extra
    // ones. Walking the creator's own list and comparing the two sets catches a keyword added on
    // one side only, so a new one needs a row in KEYWORDS too.
    std::set<std::string> listed;
    for (int i = 0; i < CObjectCreator::GetNumKeywords(); i++)
    {
        // Stops the test on a null entry before a std::string is built from it, which would be
        // undefined behaviour.
        ASSERT_NE(CObjectCreator::GetKeywordAt(i), nullptr);
        // The insert reports false for a keyword already in the set. A duplicate would otherwise
        // vanish, as a set keeps one copy.
        EXPECT_TRUE(listed.insert(CObjectCreator::GetKeywordAt(i)).second) << CObjectCreator::GetKeywordAt(i);
    }
    EXPECT_EQ(listed, expected);
    // The index just past the end answers null, so callers can also walk the list until they meet
    // null.
    EXPECT_EQ(CObjectCreator::GetKeywordAt(CObjectCreator::GetNumKeywords()), nullptr);
}

TEST(ObjectKinds, OtherNamesAreNoKind)
{
    // Matching is exact: a capital letter, a trailing blank or quotes around the name all make it
    // unknown. The names "worm", "parachute" and "dash_rock" are here to show that they are not
    // object keywords either.
    for (const char* name : {"Tiger", "tiger ", "\"tiger\"", "human_soldier_arctic", "worm", "worm_path", "",
                             "any", "parachute", "dash_rock"})
    {
        int type = -1;
        int variant = -1;
        CObjectCreator::GetTypeFromString(name, type, variant);
        // An unknown name writes 0 to both outputs instead of leaving the -1 they started with.
        EXPECT_EQ(type, 0) << name;
        EXPECT_EQ(variant, 0) << name;
    }
    int type = -1;
    int variant = -1;
    // A string that was never given any text must behave like the unknown names above.
    CObjectCreator::GetTypeFromString(CommonString(), type, variant);
    EXPECT_EQ(type, 0);
}

TEST(ObjectKinds, EachKindNamesItsClass)
{
    struct Case
    {
        int type;
        int variant;
        EObjectKindClass kindClass;
    };
    // For types such as 3, 6, 9 and 14 the type alone decides, and an odd variant like 99 still
    // finds the class. Types 4, 16, 18, 20 and 21 look at the variant. For type 4, variants 9 and
    // 14 have no class although 8, 10 and 13 do. For type 16 only variant 12 differs, and 13 is an
    // ordinary human again. The rows on both sides of each change are there to catch a limit that
    // is off by one.
    const Case cases[] = {
        {3, 0, KIND_CLASS_WEAPON},
        {3, 17, KIND_CLASS_WEAPON},
        {3, 99, KIND_CLASS_WEAPON},
        {4, 0, KIND_CLASS_NONE},
        {4, 1, KIND_CLASS_PROJECTILE},
        {4, 3, KIND_CLASS_PROJECTILE},
        {4, 4, KIND_CLASS_ROCKET},
        {4, 5, KIND_CLASS_ROCKET},
        {4, 6, KIND_CLASS_MINE},
        {4, 7, KIND_CLASS_DRILL_BOMB},
        {4, 8, KIND_CLASS_LASER_BEAM},
        {4, 9, KIND_CLASS_NONE},
        {4, 10, KIND_CLASS_PROJECTILE},
        {4, 13, KIND_CLASS_PROJECTILE},
        {4, 14, KIND_CLASS_NONE},
        {4, -1, KIND_CLASS_NONE},
        {5, 0, KIND_CLASS_FIREBALL},
        {6, 2, KIND_CLASS_BONUS_TOKEN},
        {6, 9, KIND_CLASS_BONUS_TOKEN},
        {7, 1, KIND_CLASS_WATER_STREAM},
        {8, 0, KIND_CLASS_NONE},
        {9, 0, KIND_CLASS_BACKGROUND_OBJECT},
        {9, 5, KIND_CLASS_BACKGROUND_OBJECT},
        {10, 0, KIND_CLASS_FIRE_HYDRANT},
        {11, 2, KIND_CLASS_ITEM},
        {12, 1, KIND_CLASS_BALL_BASKET},
        {13, 0, KIND_CLASS_NONE},
        {14, 2, KIND_CLASS_ANIMAL},
        {14, 99, KIND_CLASS_ANIMAL},
        {15, 3, KIND_CLASS_UNDERGROUND_ANIMAL},
        {16, 0, KIND_CLASS_HUMAN},
        {16, 11, KIND_CLASS_HUMAN},
        {16, 12, KIND_CLASS_JETPACK_RIDER},
        {16, 13, KIND_CLASS_HUMAN},
        {17, 3, KIND_CLASS_BIRD},
        {18, 0, KIND_CLASS_NONE},
        {18, 1, KIND_CLASS_CAR},
        {18, 3, KIND_CLASS_CAR},
        {18, 4, KIND_CLASS_POLICE_CAR},
        {18, 5, KIND_CLASS_CAR},
        {18, 11, KIND_CLASS_CAR},
        {18, 12, KIND_CLASS_ANTARCTIC_TRANSPORT},
        {18, 13, KIND_CLASS_CAR},
        {18, 14, KIND_CLASS_CAR},
        {18, 15, KIND_CLASS_NONE},
        {19, 1, KIND_CLASS_TANK},
        {19, 7, KIND_CLASS_TANK},
        {20, 0, KIND_CLASS_NONE},
        {20, 1, KIND_CLASS_HELICOPTER},
        {20, 2, KIND_CLASS_POLICE_HELICOPTER},
        {20, 3, KIND_CLASS_HELICOPTER},
        {20, 8, KIND_CLASS_HELICOPTER},
        {20, 9, KIND_CLASS_NONE},
        {21, 0, KIND_CLASS_AIRPLANE},
        {21, 3, KIND_CLASS_AIRPLANE},
        {21, 4, KIND_CLASS_UFO_BOSS},
        {21, 5, KIND_CLASS_AIRPLANE},
        {22, 4, KIND_CLASS_UFO},
        {23, 1, KIND_CLASS_UNDERGROUND_VEHICLE},
        {0, 0, KIND_CLASS_NONE},
        {1, 0, KIND_CLASS_NONE},
        {2, 0, KIND_CLASS_NONE},
        {24, 0, KIND_CLASS_NONE},
        {-3, 1, KIND_CLASS_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CObjectCreator::GetClassOfKind(c.type, c.variant), c.kindClass)
            << "(" << c.type << ", " << c.variant << ")";
}

TEST(ObjectKinds, BackgroundObjectsAreMadeForEveryVariant)
{
    CFileTestGame game;
    CObjectCreator creator(&game);
    struct Case
    {
        // What is asked for; it may lie outside the range the class knows.
        int variant;
        int madeVariant; // what the object's own SelectVariant keeps
    };
    // Variants 0 to 3 are kept as they are. With 7 or -1 the object is still made but ends up as
    // variant 0, so a bad variant costs the look and not the object.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 0}, {-1, 0}};
    for (const Case& c : cases)
    {
        // The caller owns what CreateObject returns, so each object is held by a unique_ptr and
        // freed at the end of its round.
        std::unique_ptr<CBaseObject> object(creator.CreateObject(9, c.variant));
        // The assertion also covers a null result, so the lines below can use the object without a
        // check of their own.
        ASSERT_NE(dynamic_cast<CBackgroundObject*>(object.get()), nullptr) << c.variant;
        EXPECT_EQ(object->type, 9);
        EXPECT_EQ(object->variant, c.madeVariant);
        EXPECT_EQ(object->game, &game);
    }
    // The layout reader's shorthand ignores what it is given.
    for (int ignored : {0, 5})
    {
        // Asking for 5 gives the same variant 0 as asking for 0.
        std::unique_ptr<CBaseObject> object(creator.CreateBackgroundObject(ignored));
        ASSERT_NE(dynamic_cast<CBackgroundObject*>(object.get()), nullptr);
        EXPECT_EQ(object->variant, 0);
    }
}

// Every kind the data files can name belongs to a class of the level's
// population; those not in the game yet (all but the bonus tokens) answer
// null, and so do the shorthands of those types.
TEST(ObjectKinds, KindsWithoutTheirClassAreNotMadeYet)
{
    // No image sets are loaded into this game. The "tank" keyword answers null here, yet gives a
    // real tank in the last test, whose game has loaded sets for it. Loading art here would change
    // what this test can expect.
    CFileTestGame game;
    CObjectCreator creator(&game);
    for (const KeywordCase& c : KEYWORDS)
    {
        // A crate needs no art of its own: without it, it draws nothing.
        if (c.type == OBJECT_TYPE_BONUS_TOKEN || (c.type == OBJECT_TYPE_ITEM && c.variant == 2))
            continue;
        // The result is compared with null and not kept. Should a kind start to be made here, the
        // check fails and its object is not freed.
        EXPECT_EQ(creator.CreateObject(c.type, c.variant), nullptr) << c.keyword;
    }
    // The shorthands take only a variant and fix the type themselves: 5 is the rockets weapon, 6
    // the mine, and item 1 the rock.
    EXPECT_EQ(creator.CreateWeapon(5), nullptr);
    EXPECT_EQ(creator.CreateProjectile(6), nullptr);
    EXPECT_EQ(creator.CreateItem(1), nullptr);
    // Item 2 is the crate, which the loop above left out because it can be made without art. It is
    // the one shorthand here that returns an object, so it needs an owner.
    std::unique_ptr<CBaseObject> crate(creator.CreateItem(2));
    EXPECT_NE(crate, nullptr);

    CGameDataStorage::TLevelObjectData tiger;
    tiger.type = "tiger";
    // A known keyword is not enough: "tiger" gives (14, 1), which has a class, but the creator
    // cannot make it here and passes the null on.
    EXPECT_EQ(creator.CreateObjectFromData(&tiger), nullptr);
}

TEST(ObjectKinds, PlacedObjectsOfNoKindAreNotMade)
{
    CFileTestGame game;
    CObjectCreator creator(&game);
    // A missing record is answered with null and not read.
    EXPECT_EQ(creator.CreateObjectFromData(nullptr), nullptr);
    // Two different reasons lead to null. "worm", "Tiger" and the empty name are no keywords and
    // give (0, 0), which has no class. "any_car" and "projectile" are keywords, but their pairs
    // (18, 0) and (4, 0) have no class either.
    for (const char* type : {"worm", "Tiger", "", "any_car", "projectile"})
    {
        CGameDataStorage::TLevelObjectData data;
        data.type = type;
        EXPECT_EQ(creator.CreateObjectFromData(&data), nullptr) << type;
    }
}

// The keys of a placed object, on the one class the factory makes today: a
// background object has a shape but does not move, act or carry weapons.
TEST(ObjectKinds, PlacedObjectPropertiesNeedAClassThatTakesThem)
{
    struct Case
    {
        const char* key;
        const char* value;
        // The expected return value: 1 when the object took the property, 0 when it was refused.
        // The position and rotation below are compared only for accepted keys.
        int accepted;
        TVector2D_16 position;
        TVector2D_16 rotation;
    };
    const FIXED_FLOAT_16 one = FIXED_FLOAT_16::FromInt(1);
    // The rotation each object starts with, (0, 1). It differs from the zero vector, so the "0, 0"
    // row shows that the value was really written.
    const TVector2D_16 upright(FIXED_FLOAT_16(), one);
    const auto V = [](double x, double y)
    { return TVector2D_16(FIXED_FLOAT_16::FromDouble(x), FIXED_FLOAT_16::FromDouble(y)); };
    // A position with one number leaves the other at 0. A shape direction is scaled to length 1:
    // "3, 4" has length 5 and becomes (0.6, 0.8), while "0, 0" stays zero with no division by its
    // length. The previous position, segment count and nitro keys are accepted but change neither
    // position nor rotation. The refused keys concern movement, facing, health, weapons, muscles,
    // engine or animation, which this class does not have.
    const Case cases[] = {
        {"position", "100.5, -20", 1, V(100.5, -20), upright},
        {"position", "7", 1, V(7, 0), upright},
        {"shape_direction", "3, 4", 1, V(0, 0), V(0.6, 0.8)},
        {"shape_direction", "0, 0", 1, V(0, 0), V(0, 0)},
        {"previous_position", "1, 2", 1, V(0, 0), upright},
        {"segments_number", "12", 1, V(0, 0), upright},
        {"nitro_ready", "true", 1, V(0, 0), upright},
        {"direction", "1, 0", 0, V(0, 0), upright},
        {"speed", "5", 0, V(0, 0), upright},
        {"orientation", "right", 0, V(0, 0), upright},
        {"life_left", "10", 0, V(0, 0), upright},
        {"add_weapon", "rockets, 10, 5, 12", 0, V(0, 0), upright},
        {"muscle_pull_direction", "0, 1", 0, V(0, 0), upright},
        {"muscle_pull", "0.5", 0, V(0, 0), upright},
        {"engine_thrust", "0.5", 0, V(0, 0), upright},
        {"appear_animation", "true", 0, V(0, 0), upright},
    };
    CFileTestGame game;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        // A new object for each row, so that nothing set by one property can hide a failure in the
        // next.
        CBackgroundObject object(&game);
        object.rotation = upright;
        CGameDataStorage::TLevelObjectData data;
        data.name = "rock1";
        CGameDataStorage::TStringRecord* property = new CGameDataStorage::TStringRecord();
        property->m_strName = c.key;
        property->m_strValue = c.value;
        data.properties.Add(property);
        EXPECT_EQ(ApplyLevelObjectProperties(&object, data), c.accepted);
        // Checked before the refused rows are skipped: the name is stored even when the property
        // is turned down.
        EXPECT_EQ(Str(object.identifier), "rock1");
        if (!c.accepted)
            continue;
        // Positions are compared exactly because values such as 100.5 have an exact binary form.
        // The rotation needs a tolerance, as 0.6 and 0.8 have none.
        EXPECT_EQ(object.position, c.position);
        EXPECT_NEAR(object.rotation.x.ToDouble(), c.rotation.x.ToDouble(), 1.0 / 256);
        EXPECT_NEAR(object.rotation.y.ToDouble(), c.rotation.y.ToDouble(), 1.0 / 256);
    }
}

// A shape direction turns a shape; an object without one is refused rather
// than written to as if it had one.
TEST(ObjectKinds, ShapeDirectionNeedsAShape)
{
    CFileTestGame game;
    // A bare base object has a position but no shape to turn. It shows that the refusal depends on
    // the object's class and not on the key or its value, as the same "3, 4" is accepted for the
    // position.
    CBaseObject plain(&game);
    for (const char* key : {"position", "shape_direction"})
    {
        CGameDataStorage::TLevelObjectData data;
        CGameDataStorage::TStringRecord* property = new CGameDataStorage::TStringRecord();
        property->m_strName = key;
        property->m_strValue = "3, 4";
        data.properties.Add(property);
        EXPECT_EQ(ApplyLevelObjectProperties(&plain, data), std::string(key) == "position" ? 1 : 0) << key;
    }
}

TEST(ObjectKinds, DisplayNamesWithTheirTypesDefaults)
{
    struct Case
    {
        int type;
        int variant;
        const char* singular;
        const char* plural;
    };
    // A variant without a name of its own gets the name of its type: (14, 0) is an animal, (16,
    // 13) a human, (11, 7) an object. This does not depend on there being a class, as (18, 0) is a
    // car here but cannot be made. Plurals are spelled out because some are irregular, such as
    // "Women" and "Policemen". The rows at the end, weapons and projectiles among them, have no
    // name at all.
    const Case cases[] = {
        {6, 1, "Nitro Skull", "Nitro Skulls"},
        {6, 2, "Fireball Skull", "Fireball Skulls"},
        {6, 3, "Powerup", "Powerups"},
        {6, 0, "Powerup", "Powerups"},
        {10, 0, "Fire Hydrant", "Fire Hydrants"},
        {10, 4, "Fire Hydrant", "Fire Hydrants"},
        {11, 1, "Rock", "Rocks"},
        {11, 2, "Crate", "Crates"},
        {11, 3, "Basketball", "Basketballs"},
        {11, 0, "Object", "Objects"},
        {11, 7, "Object", "Objects"},
        {12, 1, "Basket", "Baskets"},
        {14, 1, "Tiger", "Tigers"},
        {14, 2, "Pantera", "Panteras"},
        {14, 3, "Camel", "Camels"},
        {14, 4, "Elephant", "Elephants"},
        {14, 5, "Bigfoot", "Bigfoots"},
        {14, 6, "Polar Bear", "Polar Bears"},
        {14, 7, "Penguin", "Penguins"},
        {14, 0, "Animal", "Animals"},
        {15, 1, "Lizard", "Lizards"},
        {15, 2, "Mole", "Moles"},
        {15, 3, "Mole", "Moles"},
        {15, 0, "Underground Animal", "Underground Animals"},
        {16, 1, "Civilian", "Civilians"},
        {16, 2, "Punk", "Punks"},
        {16, 3, "Woman", "Women"},
        {16, 4, "Arab", "Arabs"},
        {16, 5, "Polar Explorer", "Polar Explorers"},
        {16, 6, "Policeman", "Policemen"},
        {16, 7, "Soldier", "Soldiers"},
        {16, 8, "Sapper", "Sappers"},
        {16, 9, "Missile Launcher Operator", "Missile Launcher Operators"},
        {16, 10, "Soldier", "Soldiers"},
        {16, 11, "Missile Launcher Operator", "Missile Launcher Operators"},
        {16, 12, "Jet Pack Rider", "Jet Pack Riders"},
        {16, 0, "Human", "Humans"},
        {16, 13, "Human", "Humans"},
        {17, 1, "Sparrow", "Sparrows"},
        {17, 2, "Crow", "Crows"},
        {17, 3, "Bird", "Birds"},
        {18, 1, "Family Car", "Family Cars"},
        {18, 2, "SUV", "SUVs"},
        {18, 3, "Ambulance", "Ambulances"},
        {18, 4, "Police Car", "Police Cars"},
        {18, 5, "Bike", "Bikes"},
        {18, 6, "Military Truck", "Military Trucks"},
        {18, 7, "Truck", "Trucks"},
        {18, 8, "Military Truck", "Military Trucks"},
        {18, 9, "Military Truck", "Military Trucks"},
        {18, 10, "Military Truck", "Military Trucks"},
        {18, 11, "Military Truck", "Military Trucks"},
        {18, 12, "Polar Vehicle", "Polar Vehicles"},
        {18, 13, "Rocket Launcher Vehicle", "Rocket Launcher Vehicles"},
        {18, 14, "Armoured Personnel Carrier", "Armoured Personnel Carriers"},
        {18, 0, "Car", "Cars"},
        {19, 2, "Tank", "Tanks"},
        {20, 1, "Attack Helicopter", "Attack Helicopters"},
        {20, 2, "Police Helicopter", "Police Helicopters"},
        {20, 3, "Cargo Helicopter", "Cargo Helicopters"},
        {20, 4, "Missile Attack Helicopter", "Missile Attack Helicopters"},
        {20, 5, "Mine Dropping Helicopter", "Mine Dropping Helicopters"},
        {20, 6, "Depth Bomber Helicopter", "Depth Bomber Helicopters"},
        {20, 7, "Attack Helicopter", "Attack Helicopters"},
        {20, 8, "Missile Attack Helicopter", "Missile Attack Helicopters"},
        {20, 0, "Helicopter", "Helicopters"},
        {21, 1, "Cargo Plane", "Cargo Planes"},
        {21, 2, "Small Airplane", "Small Airplanes"},
        {21, 3, "Polar Airplane", "Polar Airplanes"},
        {21, 4, "Alien Mothership", "Alien Motherships"},
        {21, 0, "Airplane", "Airplanes"},
        {22, 3, "UFO", "UFOs"},
        {23, 1, "Bulldozer", "Bulldozers"},
        {23, 0, "Underground Vehicle", "Underground Vehicles"},
        {3, 5, "", ""},
        {4, 6, "", ""},
        {5, 0, "", ""},
        {7, 0, "", ""},
        {8, 0, "", ""},
        {9, 1, "", ""},
        {13, 0, "", ""},
        {0, 0, "", ""},
        {1, 0, "", ""},
        {24, 1, "", ""},
        {-1, 1, "", ""},
    };
    for (const Case& c : cases)
    {
        // Both strings start with text in them. Types without a name must clear them, or a caller
        // reusing its strings would show the name of the previous object.
        CommonString singular("stale");
        CommonString plural("stale");
        CObjectCreator::GetDisplayName(c.type, c.variant, singular, plural);
        EXPECT_EQ(Str(singular), c.singular) << "(" << c.type << ", " << c.variant << ")";
        EXPECT_EQ(Str(plural), c.plural) << "(" << c.type << ", " << c.variant << ")";
    }
}

} // namespace

namespace
{

// A placed object from a record of (key, value) properties in order.
std::unique_ptr<CBaseObject> Placed(world_test::CCombatTestGame& game, const char* type,
                                    const std::vector<std::pair<const char*, const char*>>& properties)
{
    // The record lives only for this call, so the finished object must not depend on it.
    CGameDataStorage::TLevelObjectData data;
    data.name = "placed";
    data.type = type;
    // The order is kept because it changes the result: a weapon added before the object turns left
    // is mirrored along with it.
    for (const auto& p : properties)
    {
        CGameDataStorage::TStringRecord* property = new CGameDataStorage::TStringRecord();
        property->m_strName = p.first;
        property->m_strValue = p.second;
        data.properties.Add(property);
    }
    // Null comes back when the type cannot be made or when a property is refused. The creator is a
    // temporary and is gone once this line is done, but the object was made for the game passed
    // in, so the game has to outlive it.
    return std::unique_ptr<CBaseObject>(CObjectCreator(&game).CreateObjectFromData(&data));
}

TEST(ObjectKinds, PlacedActorsTakeTheirFacingMotionHealthWeaponsAndThrust)
{
    world_test::CCombatTestGame game;
    // The art the tank, the crate and the civilian are given; sets are looked up by these names,
    // so they must match exactly.
    for (const char* name : {"Tank", "TankTrackRight", "Crate", "civ_walk_right", "civ_run_right"})
        game.AddLoadedSet(name, 2, 40, 20);

    // The weapon value holds a weapon keyword, the ammunition and the x and y offset of the mount.
    // It comes before the orientation on purpose, so that the turn has a mount to mirror.
    std::unique_ptr<CBaseObject> made = Placed(game, "tank",
                                               {{"add_weapon", "rockets, 10, 5, 12"},
                                                {"orientation", "left"},
                                                {"engine_thrust", "0.5"},
                                                {"life_left", "12"},
                                                {"direction", "3, 4"},
                                                {"speed", "7"}});
    // The cast gives null both for a failed creation and for the wrong class, and the assertion
    // after it covers the two.
    CTank* tank = dynamic_cast<CTank*>(made.get());
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(tank->drawFlags, 1);
    // The tank brings a weapon of its own at index 0, so the one from the record is at index 1.
    ASSERT_EQ(tank->weaponMounts.GetCount(), 2);
    CWeapon* rockets = MountedWeapon(tank->weaponMounts[1]);
    ASSERT_NE(rockets, nullptr);
    EXPECT_EQ(rockets->variant, WEAPON_KIND_ROCKETS);
    EXPECT_EQ(rockets->ammunition, 10);
    // The offset was given as (5, 12). Turning left flips only the x part, which gives (-5, 12).
    EXPECT_EQ(tank->weaponMounts[1]->offset, world_test::V(-5, 12)) << "added before the turn: mirrored";
    // The value is a share of the tank's own maximum and not an absolute thrust: 0.5 gives half of
    // it.
    EXPECT_EQ(tank->engineThrust, FIXED_FLOAT_16::FromRaw(tank->maxEngineThrust.Raw() / 2));
    EXPECT_EQ(tank->health, world_test::F(12));
    // The direction (3, 4) has length 5 and is stored as (0.6, 0.8). The speed is kept apart from
    // it, so the length of the given vector does not affect the speed.
    EXPECT_NEAR(tank->movementDirection.x.ToDouble(), 0.6, 0.01);
    EXPECT_NEAR(tank->movementDirection.y.ToDouble(), 0.8, 0.01);
    EXPECT_EQ(tank->speed, world_test::F(7));

    struct Case
    {
        const char* type;
        const char* key;
        const char* value;
        bool made;
        // Read only for the orientation rows, where 0 means facing right and 1 facing left. The
        // other rows hold 0 as a filler.
        int facing;
    };
    // One refused property costs the whole object, not just the property. A crate takes a speed
    // but has no engine and carries no weapons; a civilian takes a weapon and a muscle pull but
    // has no engine. A weapon must also be a weapon keyword, so "tiger" is refused even on a tank.
    // "Right" with a capital is no error: only the exact word "right" was matched, so the tank
    // faces left.
    const Case cases[] = {
        {"tank", "orientation", "right", true, 0},
        {"tank", "orientation", "Right", true, 1},
        {"crate", "speed", "4", true, 0},
        {"crate", "engine_thrust", "0.5", false, 0},
        {"crate", "add_weapon", "rifle, 5, 0, 0", false, 0},
        {"tank", "add_weapon", "tiger, 5, 0, 0", false, 0},
        {"tank", "muscle_pull", "0.5", false, 0},
        {"human_civilian", "muscle_pull", "0.5", true, 0},
        {"human_civilian", "add_weapon", "rifle, 5, 4, 4", true, 0},
        {"human_civilian", "engine_thrust", "0.5", false, 0},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CBaseObject> object = Placed(game, c.type, {{c.key, c.value}});
        EXPECT_EQ(object != nullptr, c.made) << c.type << " " << c.key << " " << c.value;
        // The object is tested first because several rows expect null.
        if (object && std::string(c.key) == "orientation")
        {
            EXPECT_EQ(object->drawFlags, c.facing) << c.value;
        }
    }
}

} // namespace
