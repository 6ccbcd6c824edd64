// Particle update cost per particle per tick: plain, radial (a square root
// each) and middle-alpha particles, and the game's worst case of every demo
// effect at 500 particles, each beside a plain loop that walks the same
// records (the memory-bound floor). Budget: well under 1 ms a tick for
// 23 x 500 particles.

#include "DemoEffects.h"
#include "GameBase.h"
#include "QuandelImageRotatorScaler.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "RandomTables.h"
#include "SpriteSet.h"
#include "iPhoneZipFileReader.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Sets both the burst that Fill emits and the divisor of ns_per_particle in the tick benchmark, so
// a new value keeps that figure per particle.
const int kParticles = 500;

class CBenchGame : public CGameBase
{
public:
    CBenchGame()
    {
        m_pZipReader = new CiPhoneZipFileReader(this);
        // A pack that does not open is only recorded here; construction goes on. The flag's
        // initializer has already run by now, so this result is what BM_AllDemoEffects later
        // tests.
        m_bOpened = m_pZipReader->Init((Module() + "_game_iphone.pak").c_str()) == 1;
        m_bUseResourcePacks = true;
        m_bSingleResourcePack = true;
        m_bAllowSpriteAtlases = false;
    }
    static std::string Module() { return std::string(PACK_DIR) + "/"; }
    void Pause() override {}
    bool CreateApplicationData() override { return false; }
    bool ReLoadFonts() override { return true; }
    CommonString GetModuleDirectory() override { return CommonString(Module().c_str()); }
    CommonString GetImagesDirectory() override { return CommonString((Module() + "i_iphone\\").c_str()); }
    CommonString GetSoundsDirectory() override { return CommonString(); }
    CommonString GetSaveDirectory() override { return CommonString(); }
    CommonString GetCommonGamePackName() override { return CommonString(); }
    CommonString GetResolutionSpecificGamePackName() override { return CommonString(); }
    bool m_bOpened = false;
};

struct TBench
{
    // Declared before the rotator because members are built in declaration order and the rotator
    // is handed this object's address.
    CBenchGame game;
    CQuandelImageRotatorScaler rotator{&game, 36000};
    TBench()
    {
        rotator.Initialize();
        // A fixed seed ahead of the table calls makes later rand() values repeat from run to run.
        srand(7);
        CreatePS2RandomsTable(&game);
        CreateGameRandomsTable(&game);
    }
};

// Built on the first call and kept until exit. The benchmarks call it before their timed loops, so
// opening the pack and filling the tables is not measured.
TBench& Shared()
{
    static TBench bench;
    return bench;
}

// Keeps the pool full: nothing dies and nothing new is born while measured.
void Fill(CQuandelParticleSystem2& system)
{
    system.lifeMin = system.lifeMax = FIXED_FLOAT_16::FromInt(20000);
    // With no steady emission, the single burst below supplies the whole population.
    system.emissionSpeed = 0;
    system.maxParticles = kParticles;
    // Callers write their own fields before Fill, so this one notification comes after those and
    // the ones above. The burst comes last, after Start.
    system.OnSettingsChanged();
    system.Start();
    system.EmitNewParticles(kParticles);
}

// The numbers travel as benchmark arguments and are spelled out in the argument name
// plain0_radial1_middle2, so the order here must match that text.
enum Kind
{
    Plain,
    Radial,
    MiddleAlpha
};

void BM_ParticleTick(benchmark::State& state)
{
    TBench& bench = Shared();
    // A fresh system for each call of this function, so particles aged by an earlier measuring
    // round are not carried over.
    CQuandelParticleSystem2 system(&bench.game, &bench.rotator);
    // A defined, unloaded set: the system runs on it but never draws.
    CSpriteSet* sprites = new CSpriteSet();
    system.Init(nullptr, sprites, FIXED_FLOAT_16());
    system.gravityMin = system.gravityMax = FIXED_FLOAT_16::FromInt(1);
    // Plain takes neither branch and runs with gravity alone added to the settings left by Init.
    if (state.range(0) == Radial)
    {
        system.radialAccMin = FIXED_FLOAT_16::FromInt(20);
        system.radialAccMax = FIXED_FLOAT_16::FromInt(60);
        system.tangAccMin = FIXED_FLOAT_16::FromInt(10);
    }
    if (state.range(0) == MiddleAlpha)
    {
        system.colorMiddleAge = FIXED_FLOAT_16::FromRaw(32768);
        system.colorMiddleA = FIXED_FLOAT_16::FromInt(200);
    }
    Fill(system);
    for (auto _ : state)
    {
        system._RunProcessTimed(system.dt);
        benchmark::DoNotOptimize(system.particles);
    }
    // The flags turn the value into elapsed time / (iterations x value). A 5 microsecond tick
    // gives 5e-6 / (500 x 1e-9) = 10 ns per particle.
    state.counters["ns_per_particle"] =
        benchmark::Counter(double(kParticles) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleTick)->Arg(Plain)->Arg(Radial)->Arg(MiddleAlpha)->ArgNames({"plain0_radial1_middle2"});

// The floor: one pass over the same records, moving each particle.
void BM_PlainRecordLoop(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<CQuandelParticle2> records(static_cast<size_t>(count));
    for (size_t i = 0; i < records.size(); ++i)
    {
        records[i] = CQuandelParticle2();
        // Velocities differ by record: number 10 gets raw 10 and 30.
        records[i].vx = FIXED_FLOAT_16::FromRaw(int(i));
        records[i].vy = FIXED_FLOAT_16::FromRaw(int(i) * 3);
    }
    const FIXED_FLOAT_16 dt = FIXED_FLOAT_16::FromRaw(1984);
    for (auto _ : state)
    {
        for (CQuandelParticle2& p : records)
        {
            // Velocity is added whole, without dt, so a record costs three additions and no
            // multiplication.
            p.age += dt;
            p.x += p.vx;
            p.y += p.vy;
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["ns_per_particle"] = benchmark::Counter(
        double(count) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Two sizes, 500 and 11,500 records; the larger one shows what the walk costs when far more memory
// is touched.
BENCHMARK(BM_PlainRecordLoop)->Arg(kParticles)->Arg(23 * kParticles);

// Every demo effect of the pack, 500 particles each, one manager tick.
void BM_AllDemoEffects(benchmark::State& state)
{
    TBench& bench = Shared();
    // SkipWithError only marks the run, so the return is needed to keep the code below from using
    // a pack that did not open.
    if (!bench.game.m_bOpened)
    {
        state.SkipWithError("the demo pack is missing");
        return;
    }
    CQuandelParticleSystemManager2 manager(&bench.game, &bench.rotator, 20);
    int total = 0;
    for (const TDemoEffect& effect : kDemoEffects)
    {
        const char* name = effect.name;
        manager.AddParticleSystemDefenition(effect.tag, (std::string("Effects\\") + name + ".pfd").c_str());
        // Takes the last index, which relies on the definition just added standing at the end of
        // the manager's list.
        CQuandelParticleSystem2* system = manager.GetParticleSystemAt(manager.GetNumParticleSystems() - 1);
        if (!system->InitFromFile())
        {
            state.SkipWithError(name);
            return;
        }
        // Must follow InitFromFile: Fill replaces the lifetime, emission speed and particle limit
        // with the benchmark's own.
        Fill(*system);
        // Sums the particles really alive, so the per-particle figure stays right if an effect
        // holds fewer than 500.
        total += system->liveCount;
    }
    for (auto _ : state)
        manager.RunProcess();
    state.counters["particles"] = total;
    state.counters["ns_per_particle"] = benchmark::Counter(
        double(total) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The same inverted rate with one millisecond as the unit: a tick of 0.0008 s gives 0.0008 /
    // 0.001 = 0.8.
    state.counters["ms_per_tick"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AllDemoEffects);

} // namespace

BENCHMARK_MAIN();
