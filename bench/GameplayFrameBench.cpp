// One play frame of the busiest demo level (the desert, its full scenario,
// after 20 seconds of play so that its creatures are out): the window's
// RunProcess and Draw together; the level world's own tick and drawing on
// the same kind of state; and the floor, the level's objects' current
// pictures drawn with the rotator and no game logic. The window's own share
// is the first less the second, printed at the end against the 33 ms frame
// at 30 frames a second.
#include "ApplicationData.h"
#include "BaseObject.h"
#include "DemoPackBenchGame.h"
#include "DibBitmap.h"
#include "FrontEndScreens.h"
#include "GameplayWindow.h"
#include "LevelManager.h"
#include "QuandelImageRotatorScaler.h"
#include "platform/EglContext.h"
#include "src/GLLayerState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

const int kFrameW = 480;
const int kFrameH = 320;

// The desert in play, 600 ticks in; null when the pack cannot be played.
struct TPlaying
{
    TPlaying()
    {
        ResetGLLayerCaches();
        if (context.Open(kFrameH, kFrameW) != 1)
            return;
        RegisterFrontEndScreens();
        RegisterGameplayWindow();
        game.reset(new CBenchGame());
        if (!game->Init(480, 320))
            return;
        for (int i = 0; i < 2000 && !game->startMenu; i++)
            game->RunProcess();
        CApplicationData* data = game->AppData();
        if (!game->CurrentProfile())
            data->m_nCurrentUserProfile = game->CreateNewUserProfile();
        data->SetUserName(data->m_nCurrentUserProfile, CommonString("BENCH"));
        if (game->StartNewGame(CommonString("level1")) != 1)
            return;
        window = dynamic_cast<CXGameplayWindow*>(game->gameplayWindow);
        for (int i = 0; window && i < 400 && (window->m_bLoading || window->IsEffectRunning()); i++)
            game->RunProcess();
        if (!window || window->m_bLoading)
            return;
        for (int i = 0; i < 600; i++)
        {
            window->RunProcess();
            window->Draw();
        }
        level = window->GetLevelManager();
    }
    ~TPlaying()
    {
        game.reset();
        context.Close();
        ResetGLLayerCaches();
    }
    CEglContext context;
    std::unique_ptr<CBenchGame> game;
    CXGameplayWindow* window = nullptr;
    CLevelManager* level = nullptr;
};

double g_WindowFrameUs = 0;
double g_WorldFrameUs = 0;
double g_FloorUs = 0;

// Runs frame() once an iteration on the manual clock and keeps the mean
// per frame in microseconds.
template <class Frame> void Measure(benchmark::State& state, double& mean, int objects, Frame frame)
{
    double total = 0;
    int64_t count = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        count++;
    }
    mean = count ? total / double(count) * 1e6 : 0;
    state.counters["objects"] = objects;
    state.counters["of_33ms_frame_%"] = mean / 33333.0 * 100.0;
}

void BM_GameplayWindowFrame(benchmark::State& state)
{
    TPlaying play;
    if (!play.level)
    {
        state.SkipWithError("the demo level did not load");
        return;
    }
    IDibBitmap* screen = play.game->m_pScreenBitmap;
    Measure(state, g_WindowFrameUs, play.level->allObjects.GetCount(),
            [&]()
            {
                play.window->RunProcess();
                play.window->Draw();
                screen->DrawToDeviceScreen();
            });
}

void BM_LevelWorldFrame(benchmark::State& state)
{
    TPlaying play;
    if (!play.level)
    {
        state.SkipWithError("the demo level did not load");
        return;
    }
    IDibBitmap* screen = play.game->m_pScreenBitmap;
    Measure(state, g_WorldFrameUs, play.level->allObjects.GetCount(),
            [&]()
            {
                play.level->RunProcess();
                play.level->Draw(screen);
                screen->DrawToDeviceScreen();
            });
}

void BM_SpriteFloor(benchmark::State& state)
{
    TPlaying play;
    if (!play.level)
    {
        state.SkipWithError("the demo level did not load");
        return;
    }
    IDibBitmap* screen = play.game->m_pScreenBitmap;
    const TPlayCamera& camera = play.window->GetCamera();
    struct Sprite
    {
        IDibBitmap* bitmap;
        FIXED_FLOAT x, y;
    };
    std::vector<Sprite> sprites;
    for (int i = 0; i < play.level->allObjects.GetCount(); i++)
    {
        CBaseObject* object = play.level->allObjects[i];
        if (object->currentBitmap)
            sprites.push_back({object->currentBitmap, CameraScreenX(camera, object->position.x).ToFixed(),
                               CameraScreenY(camera, object->position.y).ToFixed()});
    }
    Measure(state, g_FloorUs, int(sprites.size()),
            [&]()
            {
                for (const Sprite& sprite : sprites)
                    play.game->imageRotator->DrawRotatedBitmapTransparent(
                        sprite.bitmap, screen, sprite.x, sprite.y, FIXED_FLOAT(), camera.m_nScale, 0, 0);
                screen->DrawToDeviceScreen();
            });
}

BENCHMARK(BM_GameplayWindowFrame)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(600);
BENCHMARK(BM_LevelWorldFrame)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(600);
BENCHMARK(BM_SpriteFloor)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(600);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_WindowFrameUs > 0 && g_WorldFrameUs > 0)
        std::printf("per frame: window and world %.1f us, level world %.1f us, window's own share %.1f us, "
                    "floor (the objects' pictures alone) %.1f us; budget 1000 us, frame 33333 us\n",
                    g_WindowFrameUs, g_WorldFrameUs, g_WindowFrameUs - g_WorldFrameUs, g_FloorUs);
    return 0;
}
