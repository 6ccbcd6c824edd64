// A level world on the built demo pack, driven directly: the game's own
// worm, object classes and sprite sets, the level store's catalogues, the
// level built and readied, spawn rules
// from the level's own lines, the shared random tables seeded, and the worm
// steered by a script. Serves the determinism and long-run tests and the
// tick benchmark.
#pragma once
#include "Actor.h"
#include "DemoLayoutGame.h"
#include "DynamicObject.h"
#include "GameDataStorage.h"
#include "LevelManager.h"
#include "MovementController.h"
#include "ObjectCreator.h"
#include "RandomTables.h"
#include "SpriteSet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace level_demo
{

using world_test::F;
using world_test::V;

class CLevelDemoGame : public world_test::DemoLayoutGame
{
public:
    CLevelDemoGame() : store(this)
    {
        if (!opened)
            return;
        if (AddSpriteSetsFromFile(this, CommonString((Module() + "ui\\sprites_gameplay.txt").c_str())) != 1)
            return;
        // The loading screen holds every gameplay set for the whole run
        // (sets cut from an atlas of the menus' need it first).
        for (int i = 0; i < sprites.GetNumSpriteSets(); i++)
            sprites.GetSpriteSetAt(i)->AddReference();
        loaded = store.LoadLevelsList("levels") && store.LoadLevelsInfo() &&
                 store.LoadMiniGameLevelsList("minigames") && store.LoadMiniGameLevelsInfo() &&
                 store.LoadSurvivalLevelsList("survival_levels") && store.LoadSurvivalLevelsInfo();
    }

    IWorldServices* GetWorldServices() override
    {
        return level ? static_cast<IWorldServices*>(level) : &world;
    }

    // Every level of the catalogues with the mode its window runs it in.
    struct TDemoLevel
    {
        std::string id;
        int mode;
    };
    std::vector<TDemoLevel> Levels() const
    {
        std::vector<TDemoLevel> out;
        for (int i = 0; i < store.GetNumLevelsTotal(); i++)
            out.push_back({store.GetLevelIdAt(i).GetDataConst(), 0});
        static const int miniGameModes[] = {2, 3, 5};
        for (int i = 0; i < store.GetNumMiniGameLevelsTotal(); i++)
            out.push_back({store.GetMiniGameLevelIdAt(i).GetDataConst(), miniGameModes[i % 3]});
        for (int i = 0; i < store.GetNumSurvivalLevelsTotal(); i++)
            out.push_back({store.GetSurvivalLevelIdAt(i).GetDataConst(), 4});
        return out;
    }

    CGameDataStorage store;
    bool loaded = false;
    CLevelManager* level = nullptr;
};

// The same random tables for every run.
inline void SeedRandomTables(uint32_t seed)
{
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state]()
    {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) & 0x7fff);
    };
    for (int i = 0; i < 1024; i++)
        g_GameRandomTable[i] = next();
    for (int i = 0; i < 512; i++)
        g_RandomTable[i] = next();
    g_GameRandomTableIndex = 0;
    g_RandomTableIndex = 0;
}

// A running demo level: built, its pictures loaded, readied, spawning by
// the level's own "enable_object" lines and a fixed mix, caps that let
// every kind come.
class CDemoLevelRun
{
public:
    CDemoLevelRun(CLevelDemoGame& game, const std::string& id, int mode) : m_Game(game), world(&game)
    {
        game.level = &world;
        game.window.gameMode = mode;
        record = game.store.GetLevelInfo(id.c_str());
    }
    ~CDemoLevelRun()
    {
        world.objectCreator.SetObjectGenerationRules(nullptr);
        world.ClearLevel();
        m_Game.level = nullptr;
    }

    // CreateLevel, the loading steps and RunLevel; false when one fails.
    bool Build()
    {
        if (record == nullptr || world.CreateLevel(*record) != 1)
            return false;
        return Ready();
    }
    // RunLevel, as after a resume. The pictures serve only the drawing,
    // and the tiled sets among them need GL: they count as loaded.
    bool Ready()
    {
        world.imagesLoaded = true;
        return world.RunLevel(false) == 1;
    }
    // The level's own spawn lines become the rules.
    void StartSpawning()
    {
        rules.RemoveAll();
        for (int i = 0; record && i < record->object_generation.GetCount(); i++)
        {
            const CGameDataStorage::TObjectGenerationData& line = *record->object_generation[i];
            int type = 0, variant = 0;
            CObjectCreator::GetTypeFromString(line.name, type, variant);
            if (type == 0)
                continue;
            const int minimum = line.min_seconds.ToInt();
            rules.Add(new SpawnObjectData{type, variant, line.max_count, minimum,
                                          line.max_seconds.ToInt() - minimum, 0});
        }
        // A mix of people, animals, cars and diggers in every level, whatever
        // its own lines name.
        const char* kinds[] = {"human_civilian", "human_soldier", "camel", "car", "lizard", "mole"};
        for (const char* kind : kinds)
        {
            int type = 0, variant = 0;
            CObjectCreator::GetTypeFromString(kind, type, variant);
            rules.Add(new SpawnObjectData{type, variant, 4, 1, 3, 0});
        }
        world.maxCrates = 2;
        world.maxRocks = 2;
        world.maxUndergroundAnimals = 3;
        world.objectCreator.SetObjectGenerationRules(&rules);
        world.objectCreator.InitObjectGenerationTimers();
    }

    // The scripted steering: full thrust, a new heading every 45 ticks
    // through a fixed round of directions.
    void Steer(int tick)
    {
        IMovementController* worm = world.GetMovementController();
        if (worm == nullptr)
            return;
        static const double headings[][2] = {{1, -0.3}, {0.6, 1},  {1, 0},  {0.2, -1}, {-1, -0.2},
                                             {-0.7, 1}, {-1, 0.1}, {0, -1}, {1, 0.8},  {-0.3, -1}};
        worm->SetBurrowAcceleration(F(1));
        if (tick % 45 == 0)
        {
            const double* h = headings[(tick / 45) % 10];
            TVector2D_16 direction = V(h[0], h[1]);
            direction.Normalize();
            worm->TurnToDirection(direction, F(1));
        }
    }

    void Run(int ticks, int firstTick = 0)
    {
        for (int tick = firstTick; tick < firstTick + ticks; tick++)
        {
            Steer(tick);
            world.RunProcess();
        }
    }

    // Every object's kind, position and state, the scores and the random
    // cursors, folded into one number.
    uint64_t StateHash() const
    {
        uint64_t hash = 1469598103934665603ull;
        auto mix = [&hash](int64_t value)
        {
            for (int i = 0; i < 8; i++)
            {
                hash ^= uint64_t(value >> (8 * i)) & 0xff;
                hash *= 1099511628211ull;
            }
        };
        auto object = [&mix](const CBaseObject* o)
        {
            mix(o->type);
            mix(o->variant);
            mix(o->position.x.Raw());
            mix(o->position.y.Raw());
            mix(o->removed);
            mix(o->flags);
            if (o->flags & OBJECT_FLAG_DYNAMIC)
            {
                const CDynamicObject* d = static_cast<const CDynamicObject*>(o);
                mix(d->destroyed);
                mix(d->chainDepth);
            }
            if (o->flags & OBJECT_FLAG_ACTOR)
                mix(static_cast<const CActor*>(o)->health.Raw());
        };
        for (int i = 0; i < world.allObjects.GetCount(); i++)
            object(world.allObjects[i]);
        mix(-1);
        for (int i = 0; i < world.destroyedObjects.GetCount(); i++)
            object(world.destroyedObjects[i]);
        for (const auto& score : m_Game.window.scores)
            mix(score.points);
        mix(m_Game.window.killCounter);
        mix(world.chainTimers.GetCount());
        mix(g_GameRandomTableIndex);
        mix(g_RandomTableIndex);
        return hash;
    }

    CLevelDemoGame& m_Game;
    CLevelManager world;
    const CGameDataStorage::TLevelData* record = nullptr;
    TSpawnRules rules;
};

} // namespace level_demo
