// Start-up on the demo pack: from launching the application to the first
// frame drawn with the start menu on show, through the shell, the game
// object's start-up, the loading screen and the switch to the menu. The
// peer is the floor of any start: opening the resource pack and reading its
// directory. The goal is under half a second on one core.
#include "Game.h"
#include "GameAppDelegate.h"
#include "GameWidgets.h"
#include "iPhoneZipFileReader.h"
#include "platform/Folders.h"
#include "platform/GLContext.h"
#include "platform/RunLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

const std::string kData = std::string(TEST_BUILD_DIR) + "/data/";

double g_StartUpSeconds = 0;
double g_OpenPackSeconds = 0;

void BM_StartUpToStartMenu(benchmark::State& state)
{
    PlatformFolders_SetModuleDirectory(kData);
    PlatformFolders_SetSaveDirectory("/tmp/tunnelrex_bench_save/");
    PlatformGLSettings gl;
    gl.headless = true;
    PlatformGL_Configure(gl);
    int64_t frames = 0;
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        PlatformRunLoop& loop = PlatformRunLoop::Main();
        loop.Reset();
        loop.SetVirtualClock(true);
        SetCreateGameObject(&CreateGameObject);
        auto app = std::make_unique<GameAppDelegate>();
        if (!app->didFinishLaunching() || loop.IsStopping())
        {
            state.SkipWithError("the game did not start on the demo pack");
            return;
        }
        CGame* game = dynamic_cast<CGame*>(g_pGameObject);
        const int64_t before = loop.FrameCallbacks();
        // One frame at a time until the start menu is made, then the frame
        // that draws it.
        while (game && !game->startMenu && loop.FrameCallbacks() - before < 300 && !loop.IsStopping())
            loop.RunFor(1.0 / 30.0);
        loop.RunFor(1.0 / 30.0);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!game || !game->startMenu)
        {
            state.SkipWithError("no start menu within 300 frames");
            return;
        }
        frames += loop.FrameCallbacks() - before;
        state.PauseTiming();
        app->willTerminate();
        app.reset();
        loop.Reset();
        ResetShellStateForTests();
        state.ResumeTiming();
    }
    PlatformGL_Shutdown();
    g_StartUpSeconds = total / double(state.iterations());
    state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_StartUpToStartMenu)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenPackDirectory(benchmark::State& state)
{
    const std::string pack = kData + "_game_iphone.pak";
    // The reader opens its file through a game object's file factory.
    CGame files;
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        CiPhoneZipFileReader reader(&files);
        if (reader.Init(pack.c_str()) != 1)
        {
            state.SkipWithError("the demo pack does not open");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_OpenPackSeconds = total / double(state.iterations());
    if (g_StartUpSeconds > 0 && g_OpenPackSeconds > 0)
        state.counters["startup/open"] = g_StartUpSeconds / g_OpenPackSeconds;
    state.counters["startup_ms"] = g_StartUpSeconds * 1000.0;
}
BENCHMARK(BM_OpenPackDirectory)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
