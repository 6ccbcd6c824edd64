// The ground vehicles made from the built demo pack's sprite sets.
#include "Car.h"
#include "DemoLayoutGame.h"
#include "DibBitmap.h"
#include "GameDataStorage.h"
#include "ObjectCreator.h"
#include "SpriteSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace world_test;

namespace
{

// Kinds 1 to 14 are made here except 4, which the next test makes with its own sets. The sets come
// first and the vehicles second, because the creator is handed a game whose sprites must already
// be in place.
TEST(CarDemoPack, EveryCarKindIsMadeFromThePacksSets)
{
    DemoLayoutGame game;
    ASSERT_TRUE(game.opened);
    ASSERT_EQ(AddSpriteSetsFromFile(
                  &game, CommonString((DemoLayoutGame::Module() + "ui\\sprites_gameplay.txt").c_str())),
              1);
    const char* sets[] = {"Car1",
                          "Car1Wheel",
                          "Car2",
                          "Car2Wheel",
                          "CarMedicLights",
                          "Bike_right",
                          "CarMilitaryTruck",
                          "CarMilitaryTruckWheel",
                          "CarCivilianTruck",
                          "CarCivilianTruckWheel",
                          "Soldiergun_walk_right",
                          "bazooka_walk_right",
                          "Crate",
                          "Stone",
                          "Antarctic_transport",
                          "Antarctic_transport_track",
                          "Polar_rocket_launcher",
                          "Polar_rocket_launcher_wheel",
                          "Polar_btr",
                          "Polar_btr_wheel",
                          "HelicopterPoliceLights"};
    for (const char* name : sets)
    {
        // The null check must stop the test, since the pointer is used on the next line. The
        // reference is taken here, before frameCount and frames are read further down.
        CSpriteSet* set = game.sprites.GetSpriteSetNamed(name);
        ASSERT_NE(set, nullptr) << name;
        ASSERT_EQ(set->AddReference(), 1) << name;
    }
    EXPECT_EQ(game.sprites.GetSpriteSetNamed("Car1")->frameCount, 4) << "a body colour a frame";
    // CarTest expects the medic jeep to use body frame 1, so this set needs at least the indexes 0
    // and 1.
    EXPECT_GE(game.sprites.GetSpriteSetNamed("Car2")->frameCount, 2) << "the medic jeep's body";
    // The motorbike draws up to frame index 3 when it is fast, so fewer than four frames would
    // leave that index without a picture.
    EXPECT_EQ(game.sprites.GetSpriteSetNamed("Bike_right")->frameCount, 4);

    // The creator is given the game's address. Being declared after the game it is destroyed
    // before it.
    CObjectCreator creator(&game);
    const int kinds[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (int kind : kinds)
    {
        std::unique_ptr<CBaseObject> made(creator.CreateObject(OBJECT_TYPE_CAR, kind));
        // A dynamic_cast of null gives null, so the one check below catches both a creator that
        // made nothing and one that made another class.
        CCar* car = dynamic_cast<CCar*>(made.get());
        ASSERT_NE(car, nullptr) << kind;
        EXPECT_EQ(car->Init(), 1) << kind;
    }
    std::unique_ptr<CBaseObject> car(creator.CreateObject(OBJECT_TYPE_CAR, CAR_KIND_CAR));
    // The width is 0.8 of the frame's, 40 x 0.8 = 32. The height is 1.6 less than 0.8 x 15 = 12,
    // which gives 10.4. The static_cast checks nothing and relies on the creator having made a
    // CCar.
    EXPECT_NEAR(static_cast<CCar*>(car.get())->bodyWidth.ToDouble(), 32, 0.001) << "a 40 x 15 frame";
    EXPECT_NEAR(static_cast<CCar*>(car.get())->bodyHeight.ToDouble(), 10.4, 0.001);
}

} // namespace

namespace
{

// Covers car kind 4 and the types that are not cars, all through the CBaseObject interface, so no
// cast is needed to check them.
TEST(CarDemoPack, EveryArmedVehicleAndItemKindIsMadeFromThePacksSets)
{
    DemoLayoutGame game;
    ASSERT_TRUE(game.opened);
    ASSERT_EQ(AddSpriteSetsFromFile(
                  &game, CommonString((DemoLayoutGame::Module() + "ui\\sprites_gameplay.txt").c_str())),
              1);
    const char* sets[] = {"CarPolice",
                          "CarPoliceWheel",
                          "CarPoliceLights",
                          "Tank",
                          "TankTrackRight",
                          "Tank_polar_1",
                          "Tank_polar_1_track",
                          "Tank_polar_2",
                          "Tank_polar_2_track",
                          "buldozer_body",
                          "buldozer_blink",
                          "BasketBall",
                          "Basket",
                          "Crate",
                          "Stone",
                          "HelicopterPoliceLights"};
    for (const char* name : sets)
    {
        CSpriteSet* set = game.sprites.GetSpriteSetNamed(name);
        ASSERT_NE(set, nullptr) << name;
        ASSERT_EQ(set->AddReference(), 1) << name;
    }
    EXPECT_EQ(game.sprites.GetSpriteSetNamed("buldozer_body")->frameCount, 2);
    EXPECT_GT(BitmapWidth(game.sprites.GetSpriteSetNamed("Stone")->frames[0]), 8) << "the stone's radius";

    // A variant number only has a meaning together with its type: 1 occurs below for the tank, the
    // item, the basket and the underground vehicle.
    struct Kind
    {
        int type, variant;
    };
    const Kind kinds[] = {
        {OBJECT_TYPE_CAR, 4},  {OBJECT_TYPE_TANK, 1},   {OBJECT_TYPE_TANK, 2},
        {OBJECT_TYPE_TANK, 3}, {OBJECT_TYPE_ITEM, 1},   {OBJECT_TYPE_ITEM, 2},
        {OBJECT_TYPE_ITEM, 3}, {OBJECT_TYPE_BASKET, 1}, {OBJECT_TYPE_UNDERGROUND_VEHICLE, 1}};
    CObjectCreator creator(&game);
    for (const Kind& kind : kinds)
    {
        std::unique_ptr<CBaseObject> made(creator.CreateObject(kind.type, kind.variant));
        ASSERT_NE(made, nullptr) << kind.type << "/" << kind.variant;
        EXPECT_EQ(made->Init(), 1) << kind.type << "/" << kind.variant;
        // The first argument picks the object's sprite set and the second the frame in it. An
        // object whose Init succeeds but which has no first picture fails here.
        EXPECT_NE(made->GetSprite(0, 0), nullptr) << kind.type << "/" << kind.variant;
    }
}

} // namespace

namespace
{

// Goes from the level files through the data store to the creator, so it catches a level that
// names an object the creator cannot make.
TEST(CarDemoPack, TheDemoLevelsPlaceVehiclesTheCreatorMakes)
{
    DemoLayoutGame game;
    ASSERT_TRUE(game.opened);
    ASSERT_EQ(AddSpriteSetsFromFile(
                  &game, CommonString((DemoLayoutGame::Module() + "ui\\sprites_gameplay.txt").c_str())),
              1);
    CSpriteSetManager& sprites = game.sprites;
    // The levels decide which sets are needed, so a reference is taken on every set of the pack
    // and not on a list of names.
    for (int i = 0; i < sprites.GetNumSpriteSets(); i++)
        sprites.GetSpriteSetAt(i)->AddReference();
    CGameDataStorage store(&game);
    // GetLevelInfo below looks up a campaign and a survival level in this one store, so both pairs
    // of loads must succeed first, the list before its infos in each.
    ASSERT_EQ(store.LoadLevelsList("levels"), 1);
    ASSERT_EQ(store.LoadLevelsInfo(), 1);
    ASSERT_EQ(store.LoadSurvivalLevelsList("survival_levels"), 1);
    ASSERT_EQ(store.LoadSurvivalLevelsInfo(), 1);
    struct Case
    {
        const char* level;
        // Types that must turn up at least once in the level. Their order, their number and
        // further types do not matter.
        std::vector<int> types;
    };
    const Case cases[] = {
        {"level1", {OBJECT_TYPE_TANK, OBJECT_TYPE_CAR, OBJECT_TYPE_UNDERGROUND_VEHICLE}},
        {"survival1", {OBJECT_TYPE_CAR}},
    };
    CObjectCreator creator(&game);
    for (const Case& c : cases)
    {
        const CGameDataStorage::TLevelData* level = store.GetLevelInfo(c.level);
        ASSERT_NE(level, nullptr) << c.level;
        std::vector<int> made;
        for (int i = 0; i < level->objects.GetCount(); i++)
        {
            const CGameDataStorage::TLevelObjectData* data = level->objects[i];
            // Worms are passed over before the creator is asked, so they are neither required nor
            // counted in made.
            if (data->type.IsEqual("worm"))
                continue;
            std::unique_ptr<CBaseObject> object(creator.CreateObjectFromData(data));
            ASSERT_NE(object, nullptr) << c.level << ": " << data->type.GetDataConst();
            EXPECT_EQ(object->Init(), 1);
            // The object is destroyed at the end of this round, so only its type number is kept
            // for the search after the loop.
            made.push_back(object->type);
        }
        for (int type : c.types)
            EXPECT_NE(std::find(made.begin(), made.end(), type), made.end()) << c.level << " " << type;
    }
}

} // namespace
