// A game object and a fixture for driving the application shell without
// SDL events: the fixture launches the real delegate on a headless GL
// context and the virtual clock; the game records what the shell calls.
#pragma once

#include "GameAppDelegate.h"
#include "GameAppView.h"
#include "GameBase.h"
#include "WinDibBitmap.h"
#include "platform/Accelerometer.h"
#include "platform/Device.h"
#include "platform/GLContext.h"
#include "platform/GameKit.h"
#include "platform/RunLoop.h"
#include "src/DrawingTestGame.h"
#include "src/GameBaseTestGame.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

// What the next game object made by the shell looks like.
struct TShellTestGameSetup
{
    int orientation = 1;
    bool initSucceeds = true;
    // Reaches the game's m_nInitError only when initSucceeds is false.
    int initError = 6;
    bool withSound = true;
    bool scaledRendering = true;
    bool lists960x640 = false; // declares the doubled iPhone resolution
    bool savesFail = false;    // SaveAppData answers false
    int raiseSignal = 0;       // raised at the start of this cycle...
    // Cycles count from 0, so -1 never matches and no signal is raised by default.
    int raiseAtCycle = -1;     // ...when set
};

// Stands in for the real game. It copies the setup when it is made, so later changes to the setup
// affect the next game and not this one. Lifecycle calls go into one list and input into another,
// which lets a test compare the start, pause and save order without input in between.
class CShellTestGame : public DrawingTestGame
{
public:
    explicit CShellTestGame(const TShellTestGameSetup& setup) : m_Setup(setup)
    {
        // Tests that count cycles over virtual time rely on this rate of 30.
        SetFpsControl(30, true, false);
        m_nOrientation = setup.orientation;
        // The screen stands still in that orientation: no turn is running.
        m_nRotationAngle.SetRaw(setup.orientation == 1 ? -23040 : setup.orientation == 2 ? 23040 : 0);
        m_bScaledRendering = setup.scaledRendering;
        m_bAllowIPad480x360 = true;
        if (setup.lists960x640)
            m_SupportedResolutions.Add(new TResolutionProps{960, 640});
        // The sound system writes into this game's own call list, so the order between sound calls
        // and game calls can be checked in one line.
        if (setup.withSound)
            m_pSoundSystem = new gamebase_test::RecordingSoundSystem(&calls, true, nullptr);
    }

    // The results are copied to statics because a test may want them after the shell has deleted
    // the game. The body runs before the members are destroyed, so the lists can still be read
    // here.
    ~CShellTestGame() override
    {
        LastCycles() = cycles;
        LastLog() = Log();
    }
    // The cycles and the calls of the last game deleted.
    static int& LastCycles()
    {
        // Keeps its value until another game is deleted. The fixture does not clear it between
        // tests.
        static int cycles = 0;
        return cycles;
    }
    static std::string& LastLog()
    {
        static std::string log;
        return log;
    }

    bool Init(int width, int height) override
    {
        // Logged before the outcome is decided, so a failing Init shows up in the log as well.
        calls.push_back("Init(" + std::to_string(width) + "," + std::to_string(height) + ")");
        if (!m_Setup.initSucceeds)
        {
            m_nInitError = m_Setup.initError;
            return false;
        }
        // Made only on success: a game whose Init fails sets no screen bitmap here.
        CWinDibBitmap* screen = new CWinDibBitmap(this);
        screen->Create(width, height);
        m_pScreenBitmap = screen;
        return true;
    }
    int RunGameCycle() override
    {
        // Raised before the count goes up: with raiseAtCycle 3, three cycles have been completed
        // and cycles still reads 3 while the signal is handled.
        if (cycles == m_Setup.raiseAtCycle)
            std::raise(m_Setup.raiseSignal);
        ++cycles;
        return 1;
    }
    bool NotifyPointerEvent(int x, int y, int code) override
    {
        // Code 1 at 10,20 is written as "P1(10,20)".
        events.push_back("P" + std::to_string(code) + "(" + std::to_string(x) + "," + std::to_string(y) +
                         ")");
        return true;
    }
    bool NotifyMultiTouchPointerEvent(int x, int y, int slot, int code) override
    {
        // The slot comes before the code: slot 0 with code 1 at 10,20 gives "M0:1(10,20)".
        events.push_back("M" + std::to_string(slot) + ":" + std::to_string(code) + "(" + std::to_string(x) +
                         "," + std::to_string(y) + ")");
        return true;
    }
    bool NotifyKeyEvent(int code, int event) override
    {
        events.push_back("K" + std::to_string(code) + ":" + std::to_string(event));
        // Unlike the pointer events, which are simply accepted, keys go on to the base class and
        // its answer is returned.
        return CGameBase::NotifyKeyEvent(code, event);
    }
    bool OnGraffitiChar(int ch) override
    {
        events.push_back("C" + std::to_string(ch));
        return true;
    }
    void Pause() override { calls.push_back("Pause"); }
    bool SaveAppData() override
    {
        calls.push_back("SaveAppData");
        return !m_Setup.savesFail;
    }
    bool SaveResume() override
    {
        calls.push_back("SaveResume");
        return true;
    }
    void GC_NotifyScoreReport(bool ok) override { calls.push_back(ok ? "ScoreOk" : "ScoreFailed"); }
    void GC_NotifyAchievementReport(bool ok) override
    {
        calls.push_back(ok ? "AchievementOk" : "AchievementFailed");
    }

    // The calls the shell made, the sound system's among them, as one line.
    std::string Log() const
    {
        std::string line;
        // A space follows every call, the last one too, so expected strings end in a space. With
        // no calls the line is empty.
        for (const std::string& call : calls)
            line += call + " ";
        return line;
    }

    std::vector<std::string> calls;
    std::vector<std::string> events;
    int cycles = 0;

private:
    TShellTestGameSetup m_Setup;
};

// Gives each test a reset shell. A test may change NextGame first, then calls Launch, which builds
// the game through MakeGame. Game and View read the shell's globals, so they are useful only after
// that.
class ShellTest : public ::testing::Test
{
protected:
    // Static because MakeGame is passed as a plain function pointer and has no fixture object to
    // read from.
    static TShellTestGameSetup& NextGame()
    {
        static TShellTestGameSetup setup;
        return setup;
    }
    static CGameBase* MakeGame() { return new CShellTestGame(NextGame()); }

    void SetUp() override
    {
        ResetShellStateForTests();
        PlatformResetDevice();
        PlatformAccelerometer_Reset();
        PlatformGameKit_RemoveFake();
        PlatformRunLoop::Main().Reset();
        PlatformRunLoop::Main().SetVirtualClock(true);
        PlatformGLSettings gl;
        gl.headless = true;
        PlatformGL_Configure(gl);
        // The setup outlives a test, so without this a changed field would carry over into the
        // next one.
        NextGame() = TShellTestGameSetup();
        SetCreateGameObject(&ShellTest::MakeGame);
    }

    void TearDown() override
    {
        // A test that never launched has no delegate to end. Otherwise the app is told to
        // terminate before it is destroyed, and GL is shut down only after that.
        if (app)
        {
            app->willTerminate();
            app.reset();
        }
        PlatformGameKit_RemoveFake();
        PlatformGL_Shutdown();
        PlatformRunLoop::Main().Reset();
        ResetShellStateForTests();
        SetCreateGameObject(nullptr);
    }

    // The delegate stays in the fixture until TearDown, so the shell keeps running after this
    // returns. The result is the delegate's own answer, which lets a test expect a failed start.
    bool Launch()
    {
        app = std::make_unique<GameAppDelegate>();
        return app->didFinishLaunching();
    }

    // The cast holds because the fixture registers MakeGame as the creator, and that makes nothing
    // but CShellTestGame.
    CShellTestGame* Game() const { return static_cast<CShellTestGame*>(g_pGameObject); }
    GameAppView* View() const { return g_pMainView; }

    std::unique_ptr<GameAppDelegate> app;
};
