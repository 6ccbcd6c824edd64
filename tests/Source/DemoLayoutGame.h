// The test game over the built demo pack, and the demo layout read from it
// as the level world reads a layout.
#pragma once
#include "BackgroundObject.h"
#include "WorldTestGame.h"
#include "iPhoneZipFileReader.h"
#include "serializer.h"

#include <memory>
#include <string>
#include <vector>

namespace world_test
{

class DemoLayoutGame : public CWorldTestGame
{
public:
    DemoLayoutGame()
    {
        m_pZipReader = new CiPhoneZipFileReader(this);
        opened = m_pZipReader->Init((Module() + "_game_iphone.pak").c_str()) == 1;
        m_bUseResourcePacks = true;
        m_bSingleResourcePack = true;
    }
    static std::string Module() { return std::string(TEST_BUILD_DIR) + "/data/"; }
    CommonString GetModuleDirectory() override { return CommonString(Module().c_str()); }
    CommonString GetImagesDirectory() override { return CommonString((Module() + "i_iphone\\").c_str()); }
    bool opened = false;
};

// The scenery of the demo layout in file order, each object with its
// variant, ground edges and texture; the world's level rectangle becomes
// the layout's. Empty when the layout cannot be read.
inline std::vector<std::unique_ptr<CBackgroundObject>> ReadDemoLayout(DemoLayoutGame& game)
{
    std::vector<std::unique_ptr<CBackgroundObject>> objects;
    CMemoryFile file;
    if (file.Open(&game, (DemoLayoutGame::Module() + "levels_layouts\\demo_layout.trl").c_str(), 2) != 1)
        return objects;
    SerializeHelper2 helper(&file, false);
    CommonString name;
    TRect2D_16 layout;
    int count = 0;
    helper.Serialize(name);
    helper.Serialize(layout.x);
    helper.Serialize(layout.y);
    helper.Serialize(layout.width);
    helper.Serialize(layout.height);
    helper.Serialize(count);
    if (!helper.IsComplete())
        return objects;
    game.world.layoutRect = layout;
    for (int i = 0; i < count; i++)
    {
        unsigned char flag = 0;
        helper.Serialize(flag);
        std::unique_ptr<CBackgroundObject> object(new CBackgroundObject(&game));
        if (object->SerializeUsedForLoadingLevel(&file, false) != 1)
            return std::vector<std::unique_ptr<CBackgroundObject>>();
        const std::string id = object->identifier.GetDataConst();
        object->SelectVariant(id.rfind("ID_EARTH", 0) == 0 ? BACKGROUND_EARTH
                              : id.rfind("ID_SKY", 0) == 0 ? BACKGROUND_SKY
                                                           : BACKGROUND_ROCK);
        object->CreateGroundEdges();
        object->Init();
        objects.push_back(std::move(object));
    }
    return objects;
}

} // namespace world_test
