// Loading the campaign's first stage: from the selector's press (the game
// starting a new run of the level) to the first play frame drawn, through
// the loading layout, its images one a tick and the level's set-up. The
// peer is the floor of any load: reading the same pack entries, found by
// name, into memory, with no parsing or textures. The entries are the ones
// the game itself looked up during the load.
#include "ApplicationData.h"
#include "DemoPackBenchGame.h"
#include "FrontEndScreens.h"
#include "Game.h"
#include "GameplayWindow.h"
#include "iPhoneZipFileReader.h"
#include "platform/EglContext.h"
#include "src/GLLayerState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

// Two benchmarks share globals and depend on their order. The level load runs first and fills
// g_LookedUp through a zip reader that notes successful name lookups. The peer then looks up and
// reads those names with a plain reader, and skips itself when the set is empty, as when a filter
// leaves the load out. Each stores its mean milliseconds in a global, from which main prints the
// ratio once both have run.
const std::string kData = std::string(TEST_BUILD_DIR) + "/data/";

// The names of the entries looked up while recording is on.
std::set<std::string> g_LookedUp;
// On just during the timed load, so entries looked up while the game starts up stay out of the
// peer's work.
bool g_bRecording = false;

class CRecordingZipReader : public CiPhoneZipFileReader
{
public:
    explicit CRecordingZipReader(CGameBase* game) : CiPhoneZipFileReader(game) {}
    int IndexFromName(const char* name, int* index) override
    {
        // The result passes through unchanged. Failed lookups are not recorded, and the set keeps
        // a name once however often it is asked for.
        const int found = CiPhoneZipFileReader::IndexFromName(name, index);
        if (g_bRecording && found == 1 && name)
            g_LookedUp.insert(name);
        return found;
    }
};

// Records the entries the load looks up.
class CLoadBenchGame : public CBenchGame
{
protected:
    CiPhoneZipFileReader* CreateZipReader() override { return new CRecordingZipReader(this); }
};

double g_LoadMs = 0;
double g_ReadMs = 0;

void BM_LevelLoadToFirstPlayFrame(benchmark::State& state)
{
    // The context opens before the game is made and closes after it is destroyed, so the game's
    // clean-up still has a context.
    CEglContext context;
    ResetGLLayerCaches();
    if (context.Open(320, 480) != 1)
    {
        state.SkipWithError("no GL context");
        return;
    }
    RegisterFrontEndScreens();
    RegisterGameplayWindow();
    std::unique_ptr<CLoadBenchGame> game(new CLoadBenchGame());
    if (!game->Init(480, 320))
    {
        state.SkipWithError("the game did not start on the demo pack");
        return;
    }
    // Ticks until the start menu exists, with a cap of 2000 so that a stuck start-up cannot hang
    // the run.
    for (int i = 0; i < 2000 && !game->startMenu; i++)
        game->RunProcess();
    CApplicationData* data = game->AppData();
    if (!game->CurrentProfile())
        data->m_nCurrentUserProfile = game->CreateNewUserProfile();
    data->SetUserName(data->m_nCurrentUserProfile, CommonString("BENCH"));
    double total = 0;
    int64_t ticks = 0;
    for (auto _ : state)
    {
        g_bRecording = true;
        const auto start = std::chrono::steady_clock::now();
        CXGameplayWindow* window = nullptr;
        if (game->StartNewGame(CommonString("level1")) == 1)
            window = dynamic_cast<CXGameplayWindow*>(game->gameplayWindow);
        int n = 0;
        // Waits for the loading and the window's effect to end. A null window skips the loop, and
        // the 400 tick cap leaves m_bLoading set on a load that is too slow, which the check below
        // reports.
        for (; window && n < 400 && (window->m_bLoading || window->IsEffectRunning()); n++)
            game->RunProcess();
        if (window)
            game->Draw();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_bRecording = false;
        if (!window || window->m_bLoading)
        {
            state.SkipWithError("the level did not load within 400 ticks");
            break;
        }
        ticks += n;
    }
    game.reset();
    context.Close();
    ResetGLLayerCaches();
    // Mean per load in milliseconds: 0.5 s over 10 iterations gives 50.
    g_LoadMs = total * 1000.0 / double(state.iterations());
    state.counters["ticks"] = double(ticks) / double(state.iterations());
    state.counters["entries"] = double(g_LookedUp.size());
}
BENCHMARK(BM_LevelLoadToFirstPlayFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReadTheSameEntries(benchmark::State& state)
{
    // The plain reader records nothing, so g_LookedUp does not change while the loop below walks
    // it.
    CGame files;
    CiPhoneZipFileReader reader(&files);
    if (g_LookedUp.empty() || reader.Init((kData + "_game_iphone.pak").c_str()) != 1)
    {
        state.SkipWithError("no entries recorded or no pack");
        return;
    }
    std::vector<unsigned char> bytes;
    double total = 0;
    int64_t read = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& name : g_LookedUp)
        {
            int index = -1;
            long length = 0;
            if (reader.IndexFromName(name.c_str(), &index) != 1 || reader.get_FileLength(index, &length) != 1)
                continue;
            // The buffer is reused between entries, and the extra byte keeps it non-empty for an
            // entry of length 0.
            bytes.resize(size_t(length) + 1);
            if (reader.ReadFile(index, bytes.data()) == 1)
                read += length;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(bytes.data());
    }
    // The library may call this function several times while choosing an iteration count; the last
    // call's mean stays.
    g_ReadMs = total * 1000.0 / double(state.iterations());
    state.counters["bytes"] = double(read) / double(state.iterations());
}
BENCHMARK(BM_ReadTheSameEntries)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A time still at zero means that benchmark gave no result, so no ratio is printed and nothing
    // is divided by zero.
    if (g_LoadMs > 0 && g_ReadMs > 0)
        std::printf("level load %.1f ms to the first play frame, reading its %zu pack entries %.2f ms: "
                    "load/read %.1f\n",
                    g_LoadMs, g_LookedUp.size(), g_ReadMs, g_LoadMs / g_ReadMs);
    return 0;
}
