// Per-object-per-tick math: 16.16 multiply and divide, Normalize and
// fast_atan2, each beside a peer in the same run: plain double arithmetic
// (std::sqrt, std::atan2) and the earlier all-32-bit formulas, so the cost
// of the 64-bit intermediates shows as a ratio.

#include "FixedPoint.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

const int kSampleCount = 4096; // a power of two, for the index mask

struct Samples
{
    std::vector<int32_t> a;
    std::vector<int32_t> b; // divisors: at least 1/256 in magnitude
    std::vector<double> da;
    std::vector<double> db;
};

// Components within +-2048.0 (about a third of the vectors take the scaled
// length path above 181.0), divisors within +-(1/256 .. 2048.0).
const Samples& WorldSamples(int32_t limit)
{
    static std::vector<std::pair<int32_t, Samples>> cache;
    for (auto& entry : cache)
        if (entry.first == limit)
            return entry.second;
    std::mt19937 random(20260);
    std::uniform_int_distribution<int32_t> component(-limit, limit);
    std::uniform_int_distribution<int32_t> magnitude(256, limit);
    std::bernoulli_distribution negative(0.5);
    Samples s;
    for (int i = 0; i < kSampleCount; i++)
    {
        s.a.push_back(component(random));
        int32_t divisor = magnitude(random);
        s.b.push_back(negative(random) ? -divisor : divisor);
        s.da.push_back(s.a.back() / 65536.0);
        s.db.push_back(s.b.back() / 65536.0);
    }
    cache.emplace_back(limit, std::move(s));
    return cache.back().second;
}

const int32_t kWorldLimit = 2048 * 65536 - 1;
// The 32-bit formulas overflow beyond these, so their runs stay inside.
const int32_t kAtanLimit32 = 800 * 65536;

// The formulas as they were in plain 32-bit arithmetic (the shifts done on
// unsigned values so that the benchmark itself stays defined).
int32_t Divide16Of32Bits(int32_t a, int32_t b)
{
    int32_t shifted = static_cast<int32_t>(static_cast<uint32_t>(a) << 4);
    int32_t quotient = shifted / (b >> 8);
    return static_cast<int32_t>(static_cast<uint32_t>(quotient) << 4);
}

// Out of line, as the engine's own Normalize and fast_atan2 are.
__attribute__((noinline)) void Normalize32Bits(int32_t& x, int32_t& y)
{
    int32_t vx = x;
    int32_t vy = y;
    int shift = 0;
    if (std::abs(vx) + std::abs(vy) > 11862016)
    {
        vx /= 128;
        vy /= 128;
        shift = 7;
    }
    int32_t sum =
        static_cast<int32_t>((int64_t(vx) * vx) >> 16) + static_cast<int32_t>((int64_t(vy) * vy) >> 16);
    double length = std::sqrt(sum / 65536.0) * 65536.0;
    int32_t l = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(length + 0.5)) << shift);
    if (l == 0 || (l >> 8) == 0)
        return;
    x = Divide16Of32Bits(x, l);
    y = Divide16Of32Bits(y, l);
}

__attribute__((noinline)) int FastAtan2Of32Bits(int x, int y)
{
    if (x == 0)
        return y > 0 ? 90 : 270;
    int ax = x < 0 ? -x : x;
    int ay = y < 0 ? -y : y;
    if (x > 0 && y > 0)
        return ax >= ay ? AtanDegree2[ay * 40 / ax] : 90 - AtanDegree2[ax * 40 / ay];
    if (x < 0 && y > 0)
        return ay > ax ? 90 + AtanDegree2[ax * 40 / ay] : 180 - AtanDegree2[ay * 40 / ax];
    if (x < 0)
        return ax >= ay ? 180 + AtanDegree2[ay * 40 / ax] : 270 - AtanDegree2[ax * 40 / ay];
    return ax < ay ? 270 + AtanDegree2[ax * 40 / ay] : 360 - AtanDegree2[ay * 40 / ax];
}

// Runs op(i) over the samples in turn, one call per iteration.
template <class Op> void RunOverSamples(benchmark::State& state, Op op)
{
    int i = 0;
    for (auto _ : state)
    {
        op(i);
        i = (i + 1) & (kSampleCount - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Multiply16(benchmark::State& state)
{
    const Samples& s = WorldSamples(kWorldLimit);
    RunOverSamples(
        state, [&](int i)
        { benchmark::DoNotOptimize(FIXED_FLOAT_16::FromRaw(s.a[i]) * FIXED_FLOAT_16::FromRaw(s.b[i])); });
}
BENCHMARK(BM_Multiply16);

void BM_MultiplyDouble(benchmark::State& state)
{
    const Samples& s = WorldSamples(kWorldLimit);
    RunOverSamples(state, [&](int i) { benchmark::DoNotOptimize(s.da[i] * s.db[i]); });
}
BENCHMARK(BM_MultiplyDouble);

void BM_Divide16(benchmark::State& state)
{
    const Samples& s = WorldSamples(kWorldLimit);
    RunOverSamples(
        state, [&](int i)
        { benchmark::DoNotOptimize(FIXED_FLOAT_16::FromRaw(s.a[i]) / FIXED_FLOAT_16::FromRaw(s.b[i])); });
}
BENCHMARK(BM_Divide16);

void BM_Divide16Of32Bits(benchmark::State& state)
{
    const Samples& s = WorldSamples(kWorldLimit);
    RunOverSamples(state, [&](int i) { benchmark::DoNotOptimize(Divide16Of32Bits(s.a[i], s.b[i])); });
}
BENCHMARK(BM_Divide16Of32Bits);

void BM_DivideDouble(benchmark::State& state)
{
    const Samples& s = WorldSamples(kWorldLimit);
    RunOverSamples(state, [&](int i) { benchmark::DoNotOptimize(s.da[i] / s.db[i]); });
}
BENCHMARK(BM_DivideDouble);

void BM_Normalize(benchmark::State& state)
{
    const Samples& s = WorldSamples(kWorldLimit);
    RunOverSamples(state,
                   [&](int i)
                   {
                       TVector2D_16 v(FIXED_FLOAT_16::FromRaw(s.a[i]), FIXED_FLOAT_16::FromRaw(s.b[i]));
                       v.Normalize();
                       benchmark::DoNotOptimize(v);
                   });
}
BENCHMARK(BM_Normalize);

void BM_NormalizeOf32Bits(benchmark::State& state)
{
    const Samples& s = WorldSamples(kWorldLimit);
    RunOverSamples(state,
                   [&](int i)
                   {
                       int32_t x = s.a[i];
                       int32_t y = s.b[i];
                       Normalize32Bits(x, y);
                       benchmark::DoNotOptimize(x);
                       benchmark::DoNotOptimize(y);
                   });
}
BENCHMARK(BM_NormalizeOf32Bits);

void BM_NormalizeDouble(benchmark::State& state)
{
    const Samples& s = WorldSamples(kWorldLimit);
    RunOverSamples(state,
                   [&](int i)
                   {
                       double x = s.da[i];
                       double y = s.db[i];
                       double length = std::sqrt(x * x + y * y);
                       if (length != 0)
                       {
                           x /= length;
                           y /= length;
                       }
                       benchmark::DoNotOptimize(x);
                       benchmark::DoNotOptimize(y);
                   });
}
BENCHMARK(BM_NormalizeDouble);

void BM_FastAtan2(benchmark::State& state)
{
    const Samples& s = WorldSamples(state.range(0) ? kWorldLimit : kAtanLimit32);
    RunOverSamples(state, [&](int i) { benchmark::DoNotOptimize(fast_atan2(s.a[i], s.b[i])); });
}
// Argument 0: components within +-800.0, where the 32-bit form still holds;
// 1: within +-2048.0.
BENCHMARK(BM_FastAtan2)->Arg(0)->Arg(1);

void BM_FastAtan2Of32Bits(benchmark::State& state)
{
    const Samples& s = WorldSamples(kAtanLimit32);
    RunOverSamples(state, [&](int i) { benchmark::DoNotOptimize(FastAtan2Of32Bits(s.a[i], s.b[i])); });
}
BENCHMARK(BM_FastAtan2Of32Bits);

void BM_StdAtan2(benchmark::State& state)
{
    const Samples& s = WorldSamples(kWorldLimit);
    RunOverSamples(state, [&](int i) { benchmark::DoNotOptimize(std::atan2(s.db[i], s.da[i])); });
}
BENCHMARK(BM_StdAtan2);

} // namespace

BENCHMARK_MAIN();
