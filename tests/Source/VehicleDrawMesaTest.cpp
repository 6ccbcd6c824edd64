// Every vehicle kind, the truck loads, the items and the basket drawn from
// the built demo pack by the GL renderer on Mesa (headless EGL), with their
// wheels, tracks and lights. The frame is saved to the build folder for
// looking.
#include "Item.h"
#include "LogCapture.h"
#include "ObjectCreator.h"
#include "PackMesaGame.h"
#include "QuandelImageRotatorScaler.h"
#include "SpriteSet.h"
#include "Tank.h"
#include "UndergroundVehicle.h"
#include "WorldTestGame.h"
#include "iPhoneZipFileReader.h"
#include "src/GLImageTestSupport.h"
#include "src/GLLayerState.h"
#include "src/MesaFrameSupport.h"
#include "src/MesaFrameTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

class CVehicleMesaGame : public CPackMesaGame
{
public:
    IWorldServices* GetWorldServices() override { return &world; }
    IPlayWindow* GetPlayWindow() override { return &window; }
    CommonString GetLocationName() override { return CommonString("level1"); }

    world_test::CFakeWorld world;
    world_test::CFakePlayWindow window;
};

class VehicleMesa : public MesaFrameTest
{
};

} // namespace

TEST_F(VehicleMesa, EveryVehicleKindIsDrawnWithItsPartsFromThePack)
{
    CVehicleMesaGame game;
    ASSERT_TRUE(game.opened);
    ASSERT_NE(game.m_pScreen, nullptr);
    ScopedLogCapture log;
    ASSERT_EQ(AddSpriteSetsFromFile(
                  &game, CommonString((CVehicleMesaGame::Module() + "ui\\sprites_gameplay.txt").c_str())),
              1)
        << log.All();
    // Loaded as the gameplay loader loads every set of the file.
    CSpriteSetManager* sprites = game.GetSpriteSetManager();
    for (int i = 0; i < sprites->GetNumSpriteSets(); i++)
        sprites->GetSpriteSetAt(i)->AddReference();

    struct Placed
    {
        int type, variant;
        double x, y;
        int facing;
    };
    // Five rows, world (0, 0) at the screen centre; the trucks in the
    // middle row face left to show their mirrored loads.
    const Placed placed[] = {
        {OBJECT_TYPE_CAR, 1, -195, 125, 0},
        {OBJECT_TYPE_CAR, 2, -125, 125, 0},
        {OBJECT_TYPE_CAR, 3, -55, 125, 0},
        {OBJECT_TYPE_CAR, 4, 15, 125, 0},
        {OBJECT_TYPE_CAR, 5, 80, 125, 0},
        {OBJECT_TYPE_CAR, 7, 165, 125, 0},
        {OBJECT_TYPE_CAR, 6, -190, 65, 1},
        {OBJECT_TYPE_CAR, 8, -110, 65, 1},
        {OBJECT_TYPE_CAR, 9, -20, 65, 1},
        {OBJECT_TYPE_CAR, 10, 70, 65, 1},
        {OBJECT_TYPE_CAR, 11, 165, 65, 1},
        {OBJECT_TYPE_CAR, 12, -180, 0, 0},
        {OBJECT_TYPE_CAR, 13, -90, 0, 0},
        {OBJECT_TYPE_CAR, 14, 0, 0, 0},
        {OBJECT_TYPE_ITEM, 1, 70, -5, 0},
        {OBJECT_TYPE_ITEM, 2, 100, -5, 0},
        {OBJECT_TYPE_ITEM, 3, 135, -5, 0},
        {OBJECT_TYPE_TANK, 1, -200, -70, 0},
        {OBJECT_TYPE_TANK, 2, -100, -70, 0},
        {OBJECT_TYPE_TANK, 3, 10, -70, 0},
        {OBJECT_TYPE_UNDERGROUND_VEHICLE, 1, 110, -110, 0},
        {OBJECT_TYPE_BASKET, 1, 160, -150, 0},
    };
    CObjectCreator creator(&game);
    std::vector<std::unique_ptr<CBaseObject>> objects;
    for (const Placed& p : placed)
    {
        CBaseObject* made = creator.CreateObject(p.type, p.variant);
        ASSERT_NE(made, nullptr) << p.type << "/" << p.variant << " " << log.All();
        objects.emplace_back(made);
        ASSERT_EQ(made->Init(), 1);
        made->position = world_test::V(p.x, p.y);
        if (CActor* actor = dynamic_cast<CActor*>(made))
            actor->ChangeOrientation(p.facing);
        // A tick of animation: wheel angles, light phases, the tank's
        // body offset.
        for (int i = 0; i < 3; i++)
            made->RunProcess();
        made->position = world_test::V(p.x, p.y);
    }
    // The police car's lights at their brightest.
    static_cast<CCar*>(objects[3].get())->lightPhase = 224;

    game.m_pScreen->HWBeginScene();
    game.m_pScreen->ClearBitmap(40, 40, 48);
    for (auto& object : objects)
    {
        object->IsVisibleOnScreenToDraw(game.m_pScreen.get());
        object->PreDraw(game.m_pScreen.get());
        object->Draw(game.m_pScreen.get());
        if (CVehicle* vehicle = dynamic_cast<CVehicle*>(object.get()))
            vehicle->DrawWeapons(game.m_pScreen.get());
    }
    const std::vector<uint16_t> frame = LandscapeFrame(game.m_pScreen.get());
    SaveForLooking(frame, "vehicles_and_items.png");

    // Something of every object reaches the screen at its place.
    const uint16_t background = Rgb565(40, 40, 48);
    for (size_t i = 0; i < sizeof(placed) / sizeof(placed[0]); i++)
    {
        const Placed& p = placed[i];
        const int cx = 240 + int(p.x), cy = 160 - int(p.y);
        int drawn = 0;
        for (int y = cy - 12; y <= cy + 12; y++)
            for (int x = cx - 12; x <= cx + 12; x++)
                if (x >= 0 && y >= 0 && x < kMesaFrameW && y < kMesaFrameH &&
                    frame[size_t(y) * kMesaFrameW + size_t(x)] != background)
                    drawn++;
        EXPECT_GT(drawn, 40) << p.type << "/" << p.variant;
    }
}
