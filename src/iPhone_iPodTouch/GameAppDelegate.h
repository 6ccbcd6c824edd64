// The application shell: program entry, the application delegate with the
// lifecycle, the window and view controller, and the iPhone_* platform
// functions the engine and the game call.
#pragma once

#include "CommonString.h"
#include "platform/Accelerometer.h"
#include "platform/GameKit.h"
#include "platform/RunLoop.h"
#include "platform/Views.h"

class CGameBase;
class GameAppView;
class GameAppDelegate;
class GameAppViewController;
class MyGameCenterController;

// Made by the game: the one game object, or null.
CGameBase* CreateGameObject();

// The shell reaches CreateGameObject through the program's entry, so that
// the engine's libraries link without a game (tests hand in their own).
typedef CGameBase* (*TCreateGameObject)();
void SetCreateGameObject(TCreateGameObject create);

extern CGameBase* g_pGameObject;
extern GameAppDelegate* g_AppDelegate;
extern GameAppView* g_pMainView;
extern GameAppViewController* g_pMainViewController;
extern bool g_bMainViewOnly;
extern bool g_bOpenGLPaused;
extern bool g_bOpenGLForbidden;
extern int g_bEnteredBackground; // a nesting count, despite its name
extern bool g_bIsOS_3_2_OrHigher;
extern bool g_bIsOS_3_2_OrHigherChecked;
extern bool g_bAccelerometerStarted;
extern double g_AccelerometerFrequency;
extern double g_AccelerometerX;
extern double g_AccelerometerY;
extern double g_AccelerometerZ;
extern int g_AccelerometerDataCounter;
extern CommonString g_iPhoneModuleDir;
extern CommonString g_iPhoneSaveDir;

class GameAppWindow : public PlatformWindow
{
public:
    explicit GameAppWindow(const PlatformRect& frame);

    PlatformView* hitTest(int x, int y) override;
    void addSubview(PlatformView* view) override;
};

class GameAppViewController : public PlatformViewController, public IPlatformGameKitViewDelegate
{
public:
    ~GameAppViewController() override;

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    void didReceiveMemoryWarning() override;

    // The Game Center views' delegate.
    void leaderboardViewControllerDidFinish(PlatformViewController* controller) override;
    void achievementViewControllerDidFinish(PlatformViewController* controller) override;

    // The temporary controller that presents a Game Center view (owned).
    MyGameCenterController* m_pTempGameCenterController = nullptr;
};

class GameAppDelegate : public IPlatformApplicationDelegate, public IPlatformAccelerometerDelegate
{
public:
    GameAppDelegate();
    ~GameAppDelegate() override;

    bool didFinishLaunching() override;
    void willResignActive() override;
    void didBecomeActive() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
    void willTerminate() override;

    void StartAccelerometer();
    void StopAccelerometer();
    void RestartAccelerometer();
    void didAccelerate(double x, double y, double z) override;
    void IdleTimerDisable();
    void IdleTimerEnable();

    GameAppWindow* window = nullptr;                   // owned
    GameAppView* glView = nullptr;                     // owned by its controller
    GameAppViewController* glViewController = nullptr; // owned
};

// Program entry: the delegate runs on the stand-in's run loop; the answer is
// the process exit code.
int GameAppMain(int argc, char** argv, TCreateGameObject create);

void iPhone_SetFullScreenWindowMode(int orientation, bool animated);
void iPhone_SetNormalWindowMode(bool setStatusBar, bool animated);
void iPhone_RestoreFullScreenWindowMode();
void iPhone_PauseOpenGL(bool paused);
void iPhone_OpenURL(char* url);
void iPhone_GetModuleDirectory(CommonString* out);
void iPhone_GetSaveDirectory(CommonString* out);
// The game's code also asks for the folders by reference.
inline void iPhone_GetModuleDirectory(CommonString& out)
{
    iPhone_GetModuleDirectory(&out);
}
inline void iPhone_GetSaveDirectory(CommonString& out)
{
    iPhone_GetSaveDirectory(&out);
}
void iPhone_StartAccelerometerData();
bool iPhone_AccelerometerStarted();
void iPhone_GetAccelerometerValues(double& x, double& y, double& z);
void iPhone_SetAccelerometerDataFrequency(int hz);
void DoRestartAccelerometer();
void iPhone_IdleTimerEnable();
bool IsGameTheTopView();

// Whether the system version compares as 3.2 or later (cached).
bool IsOS_3_2_OrHigher();

// After every frame cycle: a game that has set its finished flag ends the
// run. Code 2 is the player's quit (settings saved, exit 0); any other code
// is a fault, reported on stderr and ending the process with a non-zero
// status.
void iPhone_EndRunIfGameFinished();

// The hooks of features this platform does not offer.
void RequestAdmobAd(int kind = 0);
void RequestFreshAdmbobAd();
void SetAdmobAdPosition(int x, int y, float scale);
void SetAdmobAdVisible(bool visible);
bool iPhone_IsMediaPickerAvailable();
bool iPhone_IsMailComposerAvailable();
bool iPhone_PickLibraryMusicToListen();
bool iPhone_SendTellAFriendMail();

// Puts every shell global back to its start value and forgets the cached
// folders (tests).
void ResetShellStateForTests();
