// The level's drawing per frame with N objects all on screen and all off
// screen (what the cull test saves), against a recording drawer so that only
// the world's passes, the cull test and the objects' own preparation count.
#include "DynamicObject.h"
#include "LevelManager.h"
#include "Source/LevelTestGame.h"

#include <benchmark/benchmark.h>

namespace
{

using level_test::V;

void DrawFrame(benchmark::State& state, bool onScreen)
{
    level_test::CLevelTestGame game;
    CLevelManager level(&game);
    game.level = &level;
    game.AddLoadedSet("bench_frame", 1, 32, 32);
    const int count = int(state.range(0));
    for (int i = 0; i < count; i++)
    {
        CDynamicObject* object = new CDynamicObject(&game);
        object->type = OBJECT_TYPE_BONUS_TOKEN;
        object->AddSpriteSet("bench_frame");
        object->LoadSprites();
        object->currentBitmap = object->GetSprite(0, 0);
        object->position = onScreen ? V(-200 + (i % 400), 100 - (i % 200)) : V(5000 + i, 0);
        level.AddObject(object);
    }
    for (auto _ : state)
    {
        game.drawer.Clear();
        level.Draw(&game.screen);
        benchmark::DoNotOptimize(game.drawer.calls.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_LevelDrawOnScreen(benchmark::State& state)
{
    DrawFrame(state, true);
}
void BM_LevelDrawOffScreen(benchmark::State& state)
{
    DrawFrame(state, false);
}

BENCHMARK(BM_LevelDrawOnScreen)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(400);
BENCHMARK(BM_LevelDrawOffScreen)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(400);

} // namespace

BENCHMARK_MAIN();
