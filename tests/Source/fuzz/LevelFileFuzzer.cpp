// Reads arbitrary bytes as a level file and as a level catalogue. Whatever
// is accepted must be a well-formed record (one worm, at most five layers,
// no null entries), and whatever happened, the next good file must read.
#include "GameDataStorage.h"
#include "TextFilesTestGame.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

void Check(bool ok)
{
    if (!ok)
        abort();
}

const char* const GOOD_LEVEL = "Level: good\nObject: w\ntype: worm\nposition: 0, -50\nObjectEnd\nLevelEnd\n";

void CheckRecord(const CGameDataStorage::TLevelData& level)
{
    Check(level.layer_count >= 0 && level.layer_count <= CGameDataStorage::MAX_LAYERS);
    int worms = 0;
    for (int i = 0; i < level.objects.GetCount(); i++)
    {
        Check(level.objects[i] != nullptr);
        for (int p = 0; p < level.objects[i]->properties.GetCount(); p++)
            Check(level.objects[i]->properties[p] != nullptr);
        if (level.objects[i]->type.IsEqual("worm"))
            worms++;
    }
    Check(worms == 1);
    for (int i = 0; i < level.spawn_points.GetCount(); i++)
        Check(level.spawn_points[i] != nullptr);
    for (int i = 0; i < level.object_generation.GetCount(); i++)
        Check(level.object_generation[i] != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 16))
        return 0;
    const std::string bytes((const char*)data, size);
    CTextFilesGame game;
    game.m_Files["Data\\Levels\\levels.txt"] = "Level: fuzz, fuzz\nLevel: good, good\n";
    game.m_Files["Data\\Levels\\fuzz.txt"] = bytes;
    game.m_Files["Data\\Levels\\good.txt"] = GOOD_LEVEL;
    game.m_Files["Data\\Levels\\catalogue.txt"] = bytes;

    CGameDataStorage store(&game);
    Check(store.LoadLevelsList("levels") == 1);
    {
        CGameDataStorage::TLevelData level;
        if (store.LoadLevelInfo("fuzz", level))
            CheckRecord(level);
    }
    CGameDataStorage::TLevelData good;
    Check(store.LoadLevelInfo("good", good) == 1);
    CheckRecord(good);

    // The same bytes as a catalogue, and the records it names.
    if (store.LoadMiniGameLevelsList("catalogue"))
        store.LoadMiniGameLevelsInfo();
    for (int i = 0; i < store.GetNumMiniGameLevelsTotal(); i++)
        if (const CGameDataStorage::TLevelData* level = store.GetLevelInfo(store.GetMiniGameLevelIdAt(i)))
            CheckRecord(*level);
    return 0;
}
