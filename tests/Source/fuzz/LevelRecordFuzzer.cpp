// Reads damaged level records into a fresh world of the campaign's demo
// level, readies it, runs it a few ticks and saves it again. The input
// overwrites part of a good record (the level played a while: people,
// animals, cars, a digger, the worm and its tunnel) from an offset its first
// three bytes give, and cuts the record after the overwritten bytes when
// the offset's top bit is set, so every object's part is reached. Nothing
// may crash, leak, hang or read past a list.
#include "DamagedRecord.h"
#include "LevelDemoGame.h"
#include "MemFile.h"

#include <cstdint>
#include <memory>
#include <vector>

using level_demo::CDemoLevelRun;
using level_demo::CLevelDemoGame;

namespace
{

CLevelDemoGame& Game()
{
    static CLevelDemoGame game;
    return game;
}

std::vector<uint8_t> GoodRecord()
{
    CLevelDemoGame& game = Game();
    if (!game.loaded)
        return std::vector<uint8_t>();
    level_demo::SeedRandomTables(2);
    CDemoLevelRun run(game, "level1", 0);
    if (!run.Build())
        return std::vector<uint8_t>();
    run.StartSpawning();
    run.Run(300);
    std::unique_ptr<CMemoryFile> file = world_test::WritableFile(1 << 20);
    if (run.world.Serialize(file.get(), true) != 1)
        return std::vector<uint8_t>();
    return world_test::WrittenBytes(*file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> good = GoodRecord();
    if (size < 3 || size > 4096 || good.empty())
        return 0;
    const std::vector<uint8_t> record = DamagedRecord(good, data, size, 3);

    CLevelDemoGame& game = Game();
    level_demo::SeedRandomTables(3);
    CDemoLevelRun run(game, "level1", 0);
    if (run.world.CreateLevel(*run.record) != 1)
        return 0;
    std::unique_ptr<CMemoryFile> in = world_test::ReadableFile(record);
    if (run.world.Serialize(in.get(), false) != 1 || !run.Ready())
        return 0;
    run.StartSpawning();
    run.Run(10);
    std::unique_ptr<CMemoryFile> out = world_test::WritableFile(1 << 20);
    run.world.Serialize(out.get(), true);
    return 0;
}
