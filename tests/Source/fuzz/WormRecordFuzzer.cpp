// Reads damaged worm records into a placed worm, resolves its medium, ticks
// and draws it. The input overwrites part of a good record of a worm that
// burst into pieces, from an offset its first two bytes give, and cuts the
// record after the overwritten bytes when the offset's top bit is set, so
// every field is reached. Nothing may crash, leak or read past a list.
#include "BackgroundObject.h"
#include "DamagedRecord.h"
#include "WorldTestGame.h"
#include "Worm.h"

#include <cstdint>
#include <memory>
#include <vector>

using namespace world_test;

namespace
{

void AddSets(CWorldTestGame& game)
{
    game.AddLoadedSet("WormHead", 4, 104, 120);
    game.AddLoadedSet("WormBody", 3, 40, 32);
    game.AddLoadedSet("WormTail", 1, 40, 32);
}

std::vector<uint8_t> GoodRecord()
{
    CWorldTestGame game;
    AddSets(game);
    CBackgroundObject earth(&game);
    earth.SelectVariant(BACKGROUND_EARTH);
    CWorm worm(&game);
    TVector2D_16 at = V(0, -50), heading = V(1, 0);
    if (!worm.InitInPosition(at, heading, 10))
        return std::vector<uint8_t>();
    worm.SetBurrowAcceleration(F(200));
    worm.ChangeMoveThroughObject(&earth);
    for (int i = 0; i < 10; i++)
    {
        worm.RunProcess();
        worm.CommitMovement(false);
    }
    worm.TakeDamage(F(5000), false, 0);
    worm.StartDestroyedExplosion();
    CPointerIdAssigner ids;
    ids.Assign(&worm);
    ids.Assign(&earth);
    std::unique_ptr<CMemoryFile> file = WritableFile();
    worm.Serialize(file.get(), true);
    return WrittenBytes(*file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> good = GoodRecord();
    if (size < 2 || size > 4096 || good.empty())
        return 0;
    const std::vector<uint8_t> record = DamagedRecord(good, data, size, 2);

    CWorldTestGame game;
    AddSets(game);
    CBackgroundObject earth(&game);
    earth.SelectVariant(BACKGROUND_EARTH);
    earth.SetPointerId(2);
    game.world.objects.push_back(&earth);
    CWorm worm(&game);
    TVector2D_16 at = V(100, -80), heading = V(0, -1);
    if (!worm.InitInPosition(at, heading, 10))
        return 0;
    std::unique_ptr<CMemoryFile> file = ReadableFile(record);
    if (worm.Serialize(file.get(), false) == 1)
        worm.RestoreMissingPointers();
    // A failed read leaves a worm the level world would throw away; it must
    // still tick and draw safely.
    for (int i = 0; i < 5; i++)
    {
        worm.RunProcess();
        worm.CommitMovement(false);
        worm.Draw(&game.screen);
    }
    return 0;
}
