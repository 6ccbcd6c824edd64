// A game object and a fixture for driving the application shell without
// SDL events: the fixture launches the real delegate on a headless GL
// context and the virtual clock; the game records what the shell calls.
#pragma once

#include "GameAppDelegate.h"
#include "GameAppView.h"
#include "GameBase.h"
#include "ISoundSystem.h"
#include "WinDibBitmap.h"
#include "platform/Accelerometer.h"
#include "platform/Device.h"
#include "platform/GLContext.h"
#include "platform/GameKit.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Records the pause calls of the lifecycle; everything else is silent.
class CRecordingSoundSystem : public ISoundSystem
{
public:
    explicit CRecordingSoundSystem(std::string* log) : m_pLog(log) {}
    void SetPaused(bool paused) override { *m_pLog += paused ? "SetPaused(T) " : "SetPaused(F) "; }

    int Initialize() override { return 0; }
    void Shutdown() override {}
    int LoadWAV(char*) override { return -1; }
    int PlaySFX(int, bool) override { return -1; }
    void StopSFX(int, int) override {}
    void UnloadWAV(int) override {}
    int LoadOGG(char*) override { return -1; }
    int GetLength(int) override { return 0; }
    int StopAll() override { return 0; }
    void SetVolume(int) override {}
    int GetVolume() override { return 0; }
    void SetMusicVolume(int) override {}
    int GetMusicVolume() override { return 0; }
    void SoundON(bool) override {}
    void MusicON(bool) override {}
    int LoadS3M(char*) override { return -1; }
    int PlayS3M(int, bool) override { return -1; }
    int StopS3M(int) override { return 0; }
    void UnloadS3M(int) override {}
    int LoadStream(char*) override { return -1; }
    int PlayStream(int, bool, bool) override { return -1; }
    int StopStream(int) override { return 0; }
    void UnloadStream(int) override {}
    int StopStreamWithFadeOut(int, FIXED_FLOAT) override { return 0; }
    int PlayStreamWithFadeIn(int, bool, bool, FIXED_FLOAT) override { return 0; }
    int GetSamplingRate() override { return 22050; }
    void UpdateAudioTrackBuffer(void*, int) override {}

private:
    std::string* m_pLog;
};

// What the next game object made by the shell looks like.
struct TShellTestGameSetup
{
    int orientation = 1;
    bool initSucceeds = true;
    int initError = 6;
    bool withSound = true;
    bool scaledRendering = true;
};

class CShellTestGame : public CGameBase
{
public:
    explicit CShellTestGame(const TShellTestGameSetup& setup) : m_Setup(setup)
    {
        SetFpsControl(30, true, false);
        m_nOrientation = setup.orientation;
        // The screen stands still in that orientation: no turn is running.
        m_nRotationAngle.SetRaw(setup.orientation == 1 ? -23040 : setup.orientation == 2 ? 23040 : 0);
        m_bScaledRendering = setup.scaledRendering;
        m_bAllowIPad480x360 = true;
        if (setup.withSound)
            m_pSoundSystem = new CRecordingSoundSystem(&log);
    }

    bool Init(int width, int height) override
    {
        log += "Init(" + std::to_string(width) + "," + std::to_string(height) + ") ";
        if (!m_Setup.initSucceeds)
        {
            m_nInitError = m_Setup.initError;
            return false;
        }
        CWinDibBitmap* screen = new CWinDibBitmap(this);
        screen->Create(width, height);
        m_pScreenBitmap = screen;
        return true;
    }
    int RunGameCycle() override
    {
        ++cycles;
        return 1;
    }
    bool NotifyPointerEvent(int x, int y, int code) override
    {
        events.push_back("P" + std::to_string(code) + "(" + std::to_string(x) + "," +
                         std::to_string(y) + ")");
        return true;
    }
    bool NotifyMultiTouchPointerEvent(int x, int y, int slot, int code) override
    {
        events.push_back("M" + std::to_string(slot) + ":" + std::to_string(code) + "(" +
                         std::to_string(x) + "," + std::to_string(y) + ")");
        return true;
    }
    void Pause() override { log += "Pause "; }
    bool SaveAppData() override
    {
        log += "SaveAppData ";
        return true;
    }
    bool SaveResume() override
    {
        log += "SaveResume ";
        return true;
    }
    void GC_NotifyScoreReport(bool ok) override { log += ok ? "ScoreOk " : "ScoreFailed "; }
    void GC_NotifyAchievementReport(bool ok) override
    {
        log += ok ? "AchievementOk " : "AchievementFailed ";
    }

    bool CreateApplicationData() override { return true; }
    bool ReLoadFonts() override { return true; }
    CommonString GetImagesDirectory() override { return CommonString(); }
    CommonString GetSoundsDirectory() override { return CommonString(); }
    CommonString GetSaveDirectory() override { return CommonString(); }
    CommonString GetCommonGamePackName() override { return CommonString(); }
    CommonString GetResolutionSpecificGamePackName() override { return CommonString(); }

    std::string log;
    std::vector<std::string> events;
    int cycles = 0;

private:
    TShellTestGameSetup m_Setup;
};

class ShellTest : public ::testing::Test
{
protected:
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
        NextGame() = TShellTestGameSetup();
        SetCreateGameObject(&ShellTest::MakeGame);
    }

    void TearDown() override
    {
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

    bool Launch()
    {
        app = std::make_unique<GameAppDelegate>();
        return app->didFinishLaunching();
    }

    CShellTestGame* Game() const { return static_cast<CShellTestGame*>(g_pGameObject); }
    GameAppView* View() const { return g_pMainView; }

    std::unique_ptr<GameAppDelegate> app;
};
