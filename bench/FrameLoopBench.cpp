// The fixed cost of a frame through the shell: the display link fires on
// the virtual clock, the view makes its context current and binds the
// framebuffer, an empty game runs one cycle, the screen is flushed and
// presented (with or without reading the frame back). The peer is the bare
// GL work of a frame on the same kind of context: bind, clear, flush.
#include "CheckGame.h"
#include "GameAppDelegate.h"
#include "GameAppView.h"
#include "platform/GLContext.h"
#include "platform/RunLoop.h"

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{

class CEmptyGame : public CCheckGame
{
public:
    void Draw() override { ++g_nDraws; }
    static int64_t g_nDraws;
};

int64_t CEmptyGame::g_nDraws = 0;

CGameBase* MakeEmptyGame()
{
    return new CEmptyGame();
}

void BM_ShellFrame(benchmark::State& state)
{
    setenv("TUNNELREX_SAVE_DIR", "/tmp/tunnelrex_bench_save", 1);
    PlatformGLSettings gl;
    gl.headless = true;
    gl.keepLastFrame = state.range(0) != 0;
    PlatformGL_Configure(gl);
    PlatformRunLoop& loop = PlatformRunLoop::Main();
    loop.Reset();
    loop.SetVirtualClock(true);
    SetCreateGameObject(&MakeEmptyGame);
    auto app = std::make_unique<GameAppDelegate>();
    if (!app->didFinishLaunching() || loop.IsStopping())
    {
        state.SkipWithError("the empty game did not start");
        return;
    }
    int64_t frames = 0;
    int64_t drawsBefore = CEmptyGame::g_nDraws;
    for (auto _ : state)
    {
        int64_t before = loop.FrameCallbacks();
        loop.RunFor(1000.0 / 30.0); // 1,000 frames at 30 a second
        frames += loop.FrameCallbacks() - before;
    }
    state.SetItemsProcessed(frames);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    // Draw cycles per frame callback: 1 when every callback drew.
    state.counters["draws/frame"] =
        frames ? double(CEmptyGame::g_nDraws - drawsBefore) / double(frames) : 0.0;
    app->willTerminate();
    app.reset();
    PlatformGL_Shutdown();
    loop.Reset();
    ResetShellStateForTests();
}
BENCHMARK(BM_ShellFrame)->Arg(0)->Arg(1)->ArgName("readback")->Unit(benchmark::kMillisecond);

void BM_BareFrame(benchmark::State& state)
{
    PlatformGLSettings gl;
    gl.headless = true;
    PlatformGL_Configure(gl);
    std::unique_ptr<PlatformGLContext> context(PlatformGLContext::Create(1));
    TFramebufferFunctions fbo;
    if (!context || !context->MakeCurrent() || !PlatformGL_LoadFramebufferFunctions(&fbo))
    {
        state.SkipWithError("no GL context");
        return;
    }
    unsigned fb = 0, rb = 0;
    fbo.GenFramebuffers(1, &fb);
    fbo.GenRenderbuffers(1, &rb);
    fbo.BindFramebuffer(GL_FRAMEBUFFER_OES, fb);
    fbo.BindRenderbuffer(GL_RENDERBUFFER_OES, rb);
    context->RenderbufferStorageFromLayer(320, 480);
    fbo.FramebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, rb);
    int64_t frames = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
        {
            context->MakeCurrent();
            fbo.BindFramebuffer(GL_FRAMEBUFFER_OES, fb);
            glClear(GL_COLOR_BUFFER_BIT);
            glFlush();
        }
        frames += 1000;
    }
    state.SetItemsProcessed(frames);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    fbo.DeleteFramebuffers(1, &fb);
    fbo.DeleteRenderbuffers(1, &rb);
    context.reset();
    PlatformGL_Shutdown();
}
BENCHMARK(BM_BareFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
