// The application shell: program entry, the application delegate with the
// lifecycle, the window and view controller. The iPhone_* functions the game
// calls are in iPhoneFunctions.h; this header shows the platform's classes
// and is for the engine only.
#pragma once

#include "CommonString.h"
#include "iPhoneFunctions.h"
#include "platform/Accelerometer.h"
#include "platform/GameKit.h"
#include "platform/RunLoop.h"
#include "platform/Views.h"

class CGameBase;
class GameAppView;
class GameAppDelegate;
class GameAppViewController;
class MyGameCenterController;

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

// The plain controller that presents a Game Center view over the game.
class MyGameCenterController : public PlatformViewController
{
public:
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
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

// Puts every shell global back to its start value and forgets the cached
// folders (tests).
void ResetShellStateForTests();
