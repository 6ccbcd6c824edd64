// The level world's tick on the campaign's demo level with N actors in a
// fixed mix (people, animals, cars, diggers), the worm steered by the
// tests' script. Actors walk and drive off and are eaten, so the level is
// built afresh every REBUILD_TICKS ticks (outside the timing): ticks per second, and the time of each
// phase of the tick alone, to show how each grows with N (the pairs of the
// collision pass are expected to grow with N squared). One tick has 1/33 s.
#include "Source/LevelDemoGame.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{

using level_demo::CDemoLevelRun;
using level_demo::CLevelDemoGame;

const int REBUILD_TICKS = 60;
const char* const KINDS[] = {"human_civilian", "human_soldier", "camel", "car", "lizard", "mole"};

enum EPhase
{
    PHASE_OBJECTS,
    PHASE_COLLISIONS,
    PHASE_SPAWNING,
    PHASE_AI,
    PHASE_EXPLOSIONS,
    PHASE_REMOVAL,
    PHASE_COUNT
};
const char* const PHASE_NAMES[PHASE_COUNT] = {"objects", "collisions", "spawning",
                                              "ai",      "explosions", "removal"};

// The level with n actors spread over its active area.
std::unique_ptr<CDemoLevelRun> Populated(CLevelDemoGame& game, int n)
{
    level_demo::SeedRandomTables(11);
    std::unique_ptr<CDemoLevelRun> run(new CDemoLevelRun(game, "level1", 0));
    if (!run->Build())
        return nullptr;
    CLevelManager& world = run->world;
    const int width = world.activeRight - world.activeLeft;
    for (int i = 0; i < n; i++)
    {
        int type = 0, variant = 0;
        CObjectCreator::GetTypeFromString(KINDS[i % 6], type, variant);
        CBaseObject* object = world.objectCreator.CreateObject(type, variant);
        if (object == nullptr || !(object->flags & OBJECT_FLAG_ACTOR) || object->LoadSprites() != 1 ||
            object->Init() != 1)
        {
            delete object;
            return nullptr;
        }
        const bool underground = (object->flags & OBJECT_FLAG_UNDERGROUND) != 0;
        SpawnPoint point = {FIXED_FLOAT_16::FromInt(world.activeLeft + (i * 7919) % width),
                            FIXED_FLOAT_16::FromInt(underground ? -60 - (i * 37) % 200 : 0), 0};
        if (static_cast<CActor*>(object)->SpawnAt(&point) != 1)
        {
            delete object;
            return nullptr;
        }
        world.AddObject(object);
    }
    run->StartSpawning();
    world.maxObjects = n;
    return run;
}

// The run of as many objects as the benchmark's first argument; null, with
// the benchmark skipped, when the demo level cannot be built.
std::unique_ptr<CDemoLevelRun> PopulatedOrSkipped(CLevelDemoGame& game, benchmark::State& state)
{
    std::unique_ptr<CDemoLevelRun> run = game.loaded ? Populated(game, int(state.range(0))) : nullptr;
    if (!run)
        state.SkipWithError("the demo level cannot be built");
    return run;
}

void BM_LevelTick(benchmark::State& state)
{
    CLevelDemoGame game;
    std::unique_ptr<CDemoLevelRun> run = PopulatedOrSkipped(game, state);
    if (!run)
        return;
    const int n = int(state.range(0));
    int tick = 0;
    int64_t actors = 0;
    for (auto _ : state)
    {
        if (tick == REBUILD_TICKS)
        {
            state.PauseTiming();
            run.reset();
            run = Populated(game, n);
            tick = 0;
            state.ResumeTiming();
        }
        run->Steer(tick++);
        run->world.RunProcess();
        actors += run->world.actors.GetCount();
    }
    state.counters["actors"] = double(actors) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

// The whole tick runs each iteration; only the chosen phase is timed.
void BM_LevelTickPhase(benchmark::State& state)
{
    CLevelDemoGame game;
    std::unique_ptr<CDemoLevelRun> run = PopulatedOrSkipped(game, state);
    if (!run)
        return;
    const int n = int(state.range(0));
    const int timed = int(state.range(1));
    state.SetLabel(PHASE_NAMES[timed]);
    int tick = 0;
    int64_t actors = 0;
    for (auto _ : state)
    {
        if (tick == REBUILD_TICKS)
        {
            run.reset();
            run = Populated(game, n);
            tick = 0;
        }
        CLevelManager& world = run->world;
        actors += world.actors.GetCount();
        run->Steer(tick++);
        double seconds = 0;
        for (int phase = 0; phase < PHASE_COUNT; phase++)
        {
            const auto start = std::chrono::steady_clock::now();
            switch (phase)
            {
            case PHASE_OBJECTS:
                world.RunObjects();
                break;
            case PHASE_COLLISIONS:
                world.ProcessCollisions();
                break;
            case PHASE_SPAWNING:
                world.objectCreator.RunProcess();
                break;
            case PHASE_AI:
                world.RunAISchedule();
                break;
            case PHASE_EXPLOSIONS:
                world.ProcessGroundLevelChainExplosions();
                break;
            case PHASE_REMOVAL:
                world.RemoveFinishedObjects();
                break;
            }
            if (phase == timed)
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        world.PulseLayers();
        state.SetIterationTime(seconds);
    }
    state.counters["actors"] = double(actors) / double(state.iterations());
}

void PhaseArguments(benchmark::internal::Benchmark* bench)
{
    for (int phase = 0; phase < PHASE_COUNT; phase++)
        for (int n : {25, 50, 100, 200, 400})
            bench->Args({n, phase});
}

BENCHMARK(BM_LevelTick)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);
// A fixed count of ticks: the cheap phases would otherwise ask for millions,
// each tenth of them paying for a new level.
BENCHMARK(BM_LevelTickPhase)
    ->Apply(PhaseArguments)
    ->UseManualTime()
    ->Iterations(1200)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
