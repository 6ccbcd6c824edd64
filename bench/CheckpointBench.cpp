// A checkpoint write during play: the whole record file is rewritten and
// synced each time. Measured for the demo's largest levels with every
// profile holding both kinds of record (the full store of the demo), for
// window bodies from a small level's to the record buffer's limit, and
// reported against the 33 ms frame. The peer is the same store rewritten
// for a 4-byte record: the fixed cost of a rewrite.
#include "CheckpointStore.h"
#include "GameTestSupport.h"
#include "IFile.h"
#include "QuandelRecordFile.h"
#include "serializer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

int g_BodyBytes = 0;

class CXBenchWindow : public XGameRoot, public IGameplayWindow, public IResumableWindow
{
public:
    explicit CXBenchWindow(CGame* game) : XGameRoot(game) {}
    bool OnInitElement() override { return true; }
    int RunLevel(const CommonString&) override { return 1; }
    void Pause() override {}
    void OnUpgradeDialogCancelled() override {}
    int GetResumeGameMode() const override { return 0; }
    bool IsLoadingOrEnding() const override { return false; }
    bool SaveResume(IFile* file, int) override
    {
        std::vector<unsigned char> body(size_t(g_BodyBytes), 0x5a);
        return file->WriteData(body.data(), g_BodyBytes) == g_BodyBytes;
    }
    int LoadResume(IFile*, int, int) override { return 1; }
};

XGameRoot* MakeBenchWindow(CGame* game, int)
{
    return new CXBenchWindow(game);
}

struct TBenchGame
{
    TBenchGame()
    {
        RegisterGameScreen(GAME_SCREEN_GAMEPLAY, MakeBenchWindow);
        pack.files["Data\\Levels\\survival_levels.txt"] = "Level: survival1, survival1\n";
        pack.files["Data\\Levels\\survival1.txt"] =
            "Level: survival1\n  Object: player\n    type: worm\n  ObjectEnd\nLevelEnd\n";
        WriteFakePack(folder, pack);
        game.reset(new CGameTestGame(folder));
        ok = game->Init(480, 320);
        CApplicationData* data = game->AppData();
        for (int i = 0; ok && i < MAX_USER_PROFILES; i++)
            data->AddUserProfile();
        data->m_nCurrentUserProfile = 0;
        ok = ok && game->RunXWidget(GAME_SCREEN_GAMEPLAY, game->gameplayWindow);
    }
    ~TBenchGame()
    {
        game.reset();
        RegisterGameScreen(GAME_SCREEN_GAMEPLAY, nullptr);
    }
    // Every profile's two kinds of both levels, bodies of the given size.
    void FillStore(int bodyBytes)
    {
        g_BodyBytes = bodyBytes;
        CApplicationData* data = game->AppData();
        for (const char* level : {"level1", "survival1"})
            for (int slot = 0; slot < MAX_USER_PROFILES; slot++)
                for (int kind = 0; kind < 2; kind++)
                {
                    data->m_nCurrentUserProfile = slot;
                    game->CurrentProfile()->m_SessionParams.m_strLevelId = CommonString(level);
                    game->SR_SaveResume(kind);
                }
        data->m_nCurrentUserProfile = 0;
        game->CurrentProfile()->m_SessionParams.m_strLevelId = CommonString("level1");
    }
    TFakePack pack;
    CImageTestGame folder;
    std::unique_ptr<CGameTestGame> game;
    bool ok = false;
};

void BM_CheckpointWrite(benchmark::State& state)
{
    TBenchGame bench;
    if (!bench.ok)
    {
        state.SkipWithError("no game");
        return;
    }
    bench.FillStore(int(state.range(0)));
    for (auto _ : state)
        if (bench.game->SR_SaveResume(1) != 1)
        {
            state.SkipWithError("the checkpoint was not written");
            return;
        }
    state.counters["store_kB"] = double(24 * state.range(0)) / 1024.0;
    state.counters["of_33ms_frame"] = benchmark::Counter(
        double(state.iterations()) * 0.033, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckpointWrite)
    ->Arg(4096)
    ->Arg(32768)
    ->Arg(98304)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RewriteOfATinyStore(benchmark::State& state)
{
    TBenchGame bench;
    if (!bench.ok)
    {
        state.SkipWithError("no game");
        return;
    }
    std::unique_ptr<IMemFile> file(bench.game->CreateMemoryFileObject());
    file->Create(4);
    file->WriteInt(1);
    for (auto _ : state)
        bench.game->checkpointStorage->WriteRecord(0, file.get(), CommonString("Level Save"));
}
BENCHMARK(BM_RewriteOfATinyStore)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
