// Speed of the GL layer's CPU side, each beside a peer in the same run:
// emitting quads into the batch (peer: copying the same vertex bytes), draw
// calls of a mixed scene (peer: the fewest the scene allows), texture staging
// (peer: memcpy of the staging buffer) and the PVRTC stand-in decoder.
//
// No GL context is made: the driver's entry points then do nothing, and
// glDrawElements is counted here instead, so only our own work is timed.

#include "GLTestGame.h"
#include "OGLES_DibBitmap.h"
#include "PVRTCDecoder.h"
#include "PVRTCEncoder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
int g_nDrawCalls = 0;
GLuint g_nNextTexture = 1;
} // namespace

extern "C" void glDrawElements(GLenum, GLsizei, GLenum, const void*)
{
    ++g_nDrawCalls;
}

// Without a context the driver hands out no names; the scene needs some.
extern "C" void glGenTextures(GLsizei n, GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        names[i] = g_nNextTexture++;
}

namespace
{

void ClearBatch()
{
    g_GLES_NumVertexUsed = 0;
    g_GLES_NumIndexesUsed = 0;
}

void BM_EmitQuads(benchmark::State& state)
{
    const int positions[8] = {0, 0, 2560, 0, 2560, 2560, 0, 2560};
    const int texcoords[8] = {0, 0, 65536, 0, 65536, 65536, 0, 65536};
    const unsigned char colours[16] = {255, 255, 255, 200, 255, 255, 255, 200,
                                       255, 255, 255, 200, 255, 255, 255, 200};
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
            GLES_RenderQUAD(positions, texcoords, colours);
        GLES_FlushBuffer();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EmitQuads);

// The peer: writing the same 1000 quads' bytes (positions, texture
// coordinates, colours, indexes: about 108 KB) with plain copies.
void BM_EmitQuadsPeerMemcpy(benchmark::State& state)
{
    std::vector<unsigned char> from(1000 * (4 * 12 + 4 * 8 + 16 + 12)), to(from.size());
    for (auto _ : state)
    {
        memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EmitQuadsPeerMemcpy);

// A representative frame: sprites from three atlases interleaved in pairs,
// a text line in fill-colour mode, two additive particle systems of 500.
void BM_MixedSceneDrawCalls(benchmark::State& state)
{
    CGLTestGame game;
    game.m_nRendererType = kRendererGLES;
    game.m_bUploadOnSetBits = false;
    std::vector<std::unique_ptr<CWinDibBitmapOGLES>> atlases;
    for (int i = 0; i < 3; ++i)
    {
        atlases.emplace_back(new CWinDibBitmapOGLES(&game));
        atlases.back()->SetBits(MakeColourPlane(256, 256, [](int, int) { return 0; }), 256, 256);
        atlases.back()->SetAlphaBits(MakeAlphaPlane(256, 256, [](int, int) { return 255; }), 256, 256);
        atlases.back()->HWUpdateTexture();
    }
    CWinDibBitmapOGLES screen(&game);
    screen.Create(480, 320);
    game.m_pScreenBitmap = game.m_pScreenTarget = &screen;
    int draws = 0, bound = 0;
    for (auto _ : state)
    {
        g_nDrawCalls = 0;
        ClearBatch();
        // Runs of equal state: 3 atlases x 10 switches, one text run, one
        // particle run (both systems share the sprite and the blend).
        int runs = 0, quadsInRuns = 0;
        for (int i = 0; i < 30; ++i)
        {
            for (int k = 0; k < 2; ++k)
                atlases[i % 3]->BitBlt(&screen, i * 10, k * 20, 32, 32, 0, 0, 0);
            ++runs;
            quadsInRuns += (2 + 165) / 166;
        }
        for (int i = 0; i < 40; ++i)
            atlases[0]->FillAlphaNoStretch(&screen, 255, 255, 0, i * 8, 300, 8, 12, 0, 0);
        ++runs;
        quadsInRuns += (40 + 165) / 166;
        for (int i = 0; i < 1000; ++i)
            atlases[1]->BitBltAdditive(&screen, i % 480, i % 320, 16, 16, 0, 0, 0);
        ++runs;
        quadsInRuns += (1000 + 165) / 166;
        GLES_FlushBuffer();
        draws = g_nDrawCalls;
        bound = quadsInRuns;
        (void)runs;
    }
    state.counters["drawCalls"] = draws;
    state.counters["lowerBound"] = bound;
    state.counters["ratio"] = bound ? static_cast<double>(draws) / bound : 0.0;
    game.m_pScreenBitmap = game.m_pScreenTarget = nullptr;
}
BENCHMARK(BM_MixedSceneDrawCalls);

void BM_TextureStaging(benchmark::State& state)
{
    CGLTestGame game;
    game.m_bTrueColorTextures = state.range(0) == 2;
    game.m_bTrueColorOpaqueTextures = true;
    CWinDibBitmap image(&game);
    image.SetBits(MakeColourPlane(1024, 1024, [](int x, int y) { return x ^ y; }), 1024, 1024);
    if (state.range(0) != 0)
        image.SetAlphaBits(MakeAlphaPlane(1024, 1024, [](int x, int) { return x; }), 1024, 1024);
    QuandelTextureData set(&game);
    for (auto _ : state)
        GLES_CopyImageToTexture(&set, &game, 1, &image, 0, 0, 1024, 1024);
    const int bytes = state.range(0) == 2 ? 4 : 2;
    state.SetBytesProcessed(state.iterations() * 1024 * 1024 * bytes);
    state.SetLabel(state.range(0) == 0 ? "565" : (state.range(0) == 1 ? "4444" : "8888"));
    GLES_FreeTextureDataBuffer();
}
BENCHMARK(BM_TextureStaging)->Arg(0)->Arg(1)->Arg(2);

void BM_TextureStagingPeerMemcpy(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(1024) * 1024 * static_cast<size_t>(state.range(0));
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    for (auto _ : state)
    {
        memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_TextureStagingPeerMemcpy)->Arg(2)->Arg(4);

void BM_PvrtcDecode(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> data = PVRTCEncodeTrivial(rgba.data(), side, side, false, false);
    for (auto _ : state)
        PVRTC_DecodeToRGBA(data.data(), data.size(), side, side, 0, 1, rgba.data());
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_PvrtcDecode)->Arg(256)->Arg(1024);

} // namespace

BENCHMARK_MAIN();
