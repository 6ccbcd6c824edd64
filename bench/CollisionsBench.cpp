// The level's collision pass over N = 25 ... 400 actors, whole and by
// phase: the earth of the underground objects, the worm's contacts at its
// sub-steps, the loose items, and every other pair once a tick. The actors
// stand still on a hilly surface line (humans, cars, crates, and lizards
// below in the earth) while the worm burrows under them, so the work is the
// tests themselves, not what they set off. The pairs pass is expected to
// grow with N squared.
#include "Actor.h"
#include "BackgroundObject.h"
#include "LevelManager.h"
#include "RandomTables.h"
#include "Source/WorldTestGame.h"
#include "Worm.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using world_test::F;
using world_test::V;

class CBenchGame : public world_test::CWorldTestGame
{
public:
    // The tunnel's sets, which the loading screen has ready in the game.
    CBenchGame()
    {
        AddLoadedSet("WormPath", 1, 16, 16);
        AddLoadedSet("WormPathIce", 1, 16, 16);
    }
    IWorldServices* GetWorldServices() override { return level; }
    CLevelManager* level = nullptr;
};

// A level of earth with a surface of `edges` little hills, a sky above
// and `count` actors in a fixed mix.
class CBenchLevel
{
public:
    CBenchLevel(int count, int edges) : level(new CLevelManager(&game))
    {
        game.level = level.get();
        for (int i = 0; i < 1024; i++)
            g_GameRandomTable[i] = (i * 7919) % 32768;
        level->layoutRect = {F(-1000), F(500), F(2000), F(-1000)};
        level->activeLeft = -1000;
        level->activeRight = 1000;
        std::vector<TVector2D_16> outline;
        for (int i = 0; i <= edges; i++)
            outline.push_back(V(-1000 + 2000.0 * i / edges, (i % 2) ? 4 : 0));
        outline.push_back(V(1000, -400));
        outline.push_back(V(-1000, -400));
        earth = AddPolygon(BACKGROUND_EARTH, outline);
        AddPolygon(BACKGROUND_SKY, {V(-1000, 500), V(1000, 500), V(1000, 0), V(-1000, 0)});
        for (int i = 0; i < count; i++)
        {
            CActor* actor = new CActor(&game);
            const double x = -900 + 1800.0 * i / count;
            actor->collisionMass = F(1);
            actor->collisionRestitution = F(50);
            actor->health = actor->maxHealth = F(100);
            double y = 15, radius = 10;
            switch (i % 5)
            {
            case 0:
            case 1:
                actor->type = OBJECT_TYPE_HUMAN;
                actor->flags |= OBJECT_FLAG_CREATURE;
                break;
            case 2:
                actor->type = OBJECT_TYPE_CAR;
                actor->flags |= OBJECT_FLAG_VEHICLE;
                radius = 20;
                y = 25;
                break;
            case 3:
                // Creeping: a moving crate, too slow to set anything off.
                actor->type = OBJECT_TYPE_ITEM;
                actor->variant = 2;
                actor->flags |= 0x100;
                actor->speed = F(0.5);
                actor->movementDirection = V(1, 0);
                break;
            default:
                actor->type = OBJECT_TYPE_UNDERGROUND_ANIMAL;
                actor->flags |= OBJECT_FLAG_CREATURE | OBJECT_FLAG_UNDERGROUND;
                y = -200;
                break;
            }
            actor->SetShape(F(radius));
            actor->position = actor->previousPosition = V(x, y);
            actor->SetSamplingPositions(actor->position, actor->position);
            level->AddObject(actor);
            actors.push_back(actor);
        }
        worm = level->GetGameWorm();
        worm->SetShape(F(15));
        worm->collisionMass = F(1);
        worm->collisionRestitution = F(100);
        worm->health = worm->maxHealth = F(1000);
    }
    ~CBenchLevel()
    {
        game.level = nullptr;
        level.reset();
    }

    // The worm 300 deep, 20 units into its move of the tick, in the earth.
    void StartTick()
    {
        worm->ChangeMoveThroughObject(earth);
        worm->previousPosition = V(-20, -300);
        worm->position = V(0, -300);
        worm->SetSamplingPositions(worm->previousPosition, worm->position);
        worm->movementDirection = V(1, 0);
        for (CActor* actor : actors)
            actor->SetSamplingPositions(actor->position, actor->position);
    }

    CBenchGame game;
    std::unique_ptr<CLevelManager> level;
    CBackgroundObject* earth = nullptr;
    CWorm* worm = nullptr;
    std::vector<CActor*> actors;

private:
    CBackgroundObject* AddPolygon(int variant, std::vector<TVector2D_16> points)
    {
        CBackgroundObject* polygon = new CBackgroundObject(&game);
        polygon->SelectVariant(variant);
        polygon->identifier = variant == BACKGROUND_EARTH ? "ID_EARTH" : "ID_SKY";
        polygon->SetShape(points.data(), int(points.size()));
        level->AddObject(polygon);
        return polygon;
    }
};

const int SURFACE_EDGES = 200;

void BM_CollisionPass(benchmark::State& state)
{
    CBenchLevel bench(int(state.range(0)), SURFACE_EDGES);
    for (auto _ : state)
    {
        bench.StartTick();
        bench.level->ProcessCollisions();
    }
    state.SetComplexityN(state.range(0));
}

void BM_PairsPass(benchmark::State& state)
{
    CBenchLevel bench(int(state.range(0)), SURFACE_EDGES);
    bench.StartTick();
    for (auto _ : state)
        bench.level->ResolveDynamicObjectsCollisionsExceptWorm(bench.worm, F(1));
    state.SetComplexityN(state.range(0));
}

void BM_ItemsPass(benchmark::State& state)
{
    CBenchLevel bench(int(state.range(0)), SURFACE_EDGES);
    bench.StartTick();
    for (auto _ : state)
        bench.level->ResolveDynamicObjectsCollisionsForItems(bench.worm, F(1));
    state.SetComplexityN(state.range(0));
}

void BM_WormContacts(benchmark::State& state)
{
    CBenchLevel bench(int(state.range(0)), SURFACE_EDGES);
    bench.StartTick();
    for (auto _ : state)
        bench.level->ResolveWormWithDynamicObjectsCollisions(bench.worm, F(1));
    state.SetComplexityN(state.range(0));
}

void BM_UndergroundEarth(benchmark::State& state)
{
    CBenchLevel bench(int(state.range(0)), SURFACE_EDGES);
    bench.StartTick();
    for (auto _ : state)
        bench.level->ResolveUndergroundObjectsCollisionsWithEarth(F(1));
    state.SetComplexityN(state.range(0));
}

// One object's earth collision against a surface of E edges.
void BM_EarthEdges(benchmark::State& state)
{
    CBenchLevel bench(0, int(state.range(0)));
    for (auto _ : state)
    {
        bench.StartTick();
        benchmark::DoNotOptimize(bench.level->CollisionWithEarth(bench.worm, F(1), nullptr));
    }
    state.SetComplexityN(state.range(0));
}

void ActorCounts(benchmark::internal::Benchmark* b)
{
    for (int n : {25, 50, 100, 200, 400})
        b->Arg(n);
}

} // namespace

BENCHMARK(BM_CollisionPass)->Apply(ActorCounts)->Complexity();
BENCHMARK(BM_PairsPass)->Apply(ActorCounts)->Complexity(benchmark::oNSquared);
BENCHMARK(BM_ItemsPass)->Apply(ActorCounts)->Complexity(benchmark::oNSquared);
BENCHMARK(BM_WormContacts)->Apply(ActorCounts)->Complexity(benchmark::oN);
BENCHMARK(BM_UndergroundEarth)->Apply(ActorCounts)->Complexity(benchmark::oN);
BENCHMARK(BM_EarthEdges)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
