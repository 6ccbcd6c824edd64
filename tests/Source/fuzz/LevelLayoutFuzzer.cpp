// Reads arbitrary bytes as a level layout, the way the level world does:
// the header, then each polygon's record, its ground edges and its texture
// coordinates. The same bytes are also read as a saved background object.
#include "BackgroundObject.h"
#include "Source/WorldTestGame.h"
#include "serializer.h"

#include <cstdint>
#include <vector>

namespace
{

// The game is built on the first call and kept for the whole process, so a layoutRect set by one
// input stays in place for later ones until ReadLayout stores another.
world_test::CWorldTestGame& Game()
{
    static world_test::CWorldTestGame game;
    return game;
}

void ReadLayout(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<CMemoryFile> file = world_test::ReadableFile(bytes);
    SerializeHelper2 helper(file.get(), false);
    CommonString name;
    TRect2D_16 rect;
    int count = 0;
    helper.Serialize(name);
    helper.Serialize(rect.x);
    helper.Serialize(rect.y);
    helper.Serialize(rect.width);
    helper.Serialize(rect.height);
    helper.Serialize(count);
    if (!helper.IsComplete())
        return;
    Game().world.layoutRect = rect;
    std::vector<std::unique_ptr<CBackgroundObject>> objects;
    // The count comes straight from the input, so the loop also stops once the helper is no longer
    // complete; a negative count gives no passes.
    for (int i = 0; i < count && helper.IsComplete(); i++)
    {
        // This byte's value is not used, but it must be read to bring the file to the start of the
        // polygon's record.
        unsigned char flag = 0;
        helper.Serialize(flag);
        std::unique_ptr<CBackgroundObject> object(new CBackgroundObject(&Game()));
        if (object->SerializeUsedForLoadingLevel(file.get(), false) != 1)
            return;
        // Variants cycle with the index: polygons 0 to 3 get 0 to 3, and polygon 4 gets 0 again.
        object->SelectVariant(i % 4);
        object->CreateGroundEdges();
        object->Init();
        // The new object joins the list only at the end of the pass, so it is never subtracted
        // from itself; polygon 2 is handled against polygons 0 and 1.
        for (const std::unique_ptr<CBackgroundObject>& earlier : objects)
            object->SubstuctGroundEdges(earlier.get());
        object->GetBoundingRect();
        object->IsPointInObject(object->position);
        objects.push_back(std::move(object));
    }
}

void ReadSavedObject(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<CMemoryFile> file = world_test::ReadableFile(bytes);
    CBackgroundObject object(&Game());
    if (object.Serialize(file.get(), false) == 1)
        object.IsPointInObject(TVector2D_16());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    ReadLayout(bytes);
    ReadSavedObject(bytes);
    return 0;
}
