/*
 * Runs the application shell around one game object. GameAppMain parses the options and gives a
 * delegate to the platform's run loop; didFinishLaunching then makes the game, the window, the
 * controller and the GL view, in that order, because setting up the view starts the game. The
 * lifecycle calls pause, save and delete that game. Globals tie this to the view's frame step,
 * which reads g_bMainViewOnly, g_bOpenGLPaused and g_bOpenGLForbidden to decide whether to draw.
 */
#include "GameAppDelegate.h"

#include "EngineLog.h"
#include "GameAppView.h"
#include "GameBase.h"
#include "GameCenterSupport.h"
#include "ISoundSystem.h"
#include "platform/Application.h"
#include "platform/Device.h"
#include "platform/Folders.h"
#include "platform/OpenUrl.h"
#include "platform/RunLoop.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

// g_pGameObject lives with the engine base, so that programs without the
// shell can make a game object.
GameAppDelegate* g_AppDelegate = nullptr;
GameAppView* g_pMainView = nullptr;
GameAppViewController* g_pMainViewController = nullptr;
// True while the game is meant to be alone on the screen. drawView compares it with
// IsGameTheTopView to notice a change.
bool g_bMainViewOnly = true;
// Set while another view covers the game; g_bOpenGLForbidden is set in the background. Either one
// stops the frame step.
bool g_bOpenGLPaused = false;
bool g_bOpenGLForbidden = false;
int g_bEnteredBackground = 0;
bool g_bIsOS_3_2_OrHigher = false;
bool g_bIsOS_3_2_OrHigherChecked = false;
bool g_bAccelerometerStarted = false;
double g_AccelerometerFrequency = 50.0;
double g_AccelerometerX = 0.0;
double g_AccelerometerY = 0.0;
double g_AccelerometerZ = 0.0;
// Frames since the last reading: drawView counts up, didAccelerate puts it back to 0.
int g_AccelerometerDataCounter = 0;
CommonString g_iPhoneModuleDir;
CommonString g_iPhoneSaveDir;

namespace
{

TCreateGameObject g_pCreateGameObject = nullptr;
bool g_bSaveFailureReported = false;

// Saves the player's data; a failure is said once a run (every later save
// would fail the same way).
void SavePlayerData(bool withResume)
{
    // SaveResume stands left of the &&, so it is tried even when the first save failed.
    bool saved = g_pGameObject->SaveAppData();
    if (withResume)
        saved = g_pGameObject->SaveResume() && saved;
    if (saved || g_bSaveFailureReported)
        return;
    g_bSaveFailureReported = true;
    CommonString dir;
    iPhone_GetSaveDirectory(&dir);
    EngineLog(LOG_ERROR, "Shell", "%s: the player's data could not be saved",
              dir.GetDataConst() ? dir.GetDataConst() : "");
}

// The inactive frame interval: every third refresh of the display.
constexpr double kInactiveAnimationInterval = 0.2;
// Counted in frames by drawView: 30 seconds at 30 frames per second.
constexpr int kIdleTimerFrames = 900;

// Status-bar orientation for a game orientation.
int StatusBarOrientationFor(int orientation)
{
    if (orientation == kOrientationLandscape)
        return 3; // landscape right
    if (orientation == kOrientationLandscapeFlipped)
        return 4; // landscape left
    return 1;     // portrait
}

void HideStatusBar(bool animated)
{
    PlatformStatusBar& bar = PlatformMainStatusBar();
    bar.hidden = true;
    // From 3.2 on "animated" means the fade; older systems only know a flag.
    bar.lastChangeAnimated = animated;
    IsOS_3_2_OrHigher();
}

} // namespace

// --- window and controller ---------------------------------------------------

GameAppWindow::GameAppWindow(const PlatformRect& frame) : PlatformWindow(frame) {}

PlatformView* GameAppWindow::hitTest(int x, int y)
{
    if (PointInside(x, y) && g_bMainViewOnly && g_pMainView)
        return g_pMainView->hitTest(x, y);
    return PlatformWindow::hitTest(x, y);
}

// The game's own view must pass without a pause, so g_pMainView has to be set before that view is
// added, as didFinishLaunching does.
void GameAppWindow::addSubview(PlatformView* view)
{
    // Anything else shown over the game stops its drawing; the frame step
    // notices when the game is on top again.
    if (g_pMainView && view != g_pMainView)
    {
        iPhone_SetNormalWindowMode(false, false);
        iPhone_PauseOpenGL(true);
    }
    PlatformWindow::addSubview(view);
}

GameAppViewController::~GameAppViewController()
{
    delete m_pTempGameCenterController;
}

// Making the view also starts the game, because initWithFrame goes on to createFramebuffer, which
// calls the game's Init. A null view means that GL could not be set up, and didFinishLaunching
// ends the run for it.
void GameAppViewController::loadView()
{
    GameAppView* view = GameAppView::initWithFrame(PlatformScreenBounds());
    if (view)
        view->m_bOpaque = true;
    m_pView = view;
}

bool GameAppViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    // The view stays portrait (1) for landscape games too; MapTouch turns their touches instead.
    return orientation == 1;
}

void GameAppViewController::didReceiveMemoryWarning()
{
    PlatformViewController::didReceiveMemoryWarning();
}

// --- the delegate ------------------------------------------------------------------

GameAppDelegate::GameAppDelegate() = default;

GameAppDelegate::~GameAppDelegate()
{
    // Globals are cleared only if they still name this delegate's objects, so one made later keeps
    // its own.
    if (g_AppDelegate == this)
        g_AppDelegate = nullptr;
    if (g_pMainViewController == glViewController)
    {
        g_pMainViewController = nullptr;
        g_pMainView = nullptr;
    }
    delete glViewController; // and with it the GL view
    delete window;
}

// Returns false only when no game object could be made. A view or game that fails to start still
// returns true, but the run loop has then been told to stop with an error code.
bool GameAppDelegate::didFinishLaunching()
{
    g_AppDelegate = this;
    g_pGameObject = g_pCreateGameObject ? g_pCreateGameObject() : nullptr;
    if (!g_pGameObject)
        return false;
    // A fixed seed (--fixed-seed) takes the place of the time, so scripted
    // runs draw the same random tables every time.
    unsigned seed = 0;
    if (PlatformFixedSeed(&seed))
    {
        std::srand(seed);
        g_pGameObject->m_bRandomsSeeded = true;
    }
    // The game object's own game pointer already points at itself: the
    // engine base sets it when it is made.
    int orientation = g_pGameObject->m_nOrientation;

    window = new GameAppWindow(PlatformScreenBounds());

    glViewController = new GameAppViewController();
    glView = static_cast<GameAppView*>(glViewController->view());
    g_pMainViewController = glViewController;
    g_pMainView = glView;

    if (glView)
        window->addSubview(glView);
    window->makeKeyAndVisible();
    iPhone_SetFullScreenWindowMode(orientation, false);

    if (glView)
    {
        glView->setAnimationInterval(1.0 / GetWantedFps());
        glView->startAnimation();
        glView->setInactivityTimer(0);
    }

    // A game that could not start is never run: the process ends with the
    // start-up error code (never with success).
    if (!glView)
    {
        EngineLog(LOG_ERROR, "Shell", "the game failed to start: no OpenGL ES 1.1 context could be made");
        PlatformRunLoop::Main().Stop(1);
    }
    else if (!g_bGameInitialized)
    {
        int code = g_pGameObject->m_nInitError;
        EngineLog(LOG_ERROR, "Shell", "the game failed to start (error %d: %s)", code,
                  CGameBase::DescribeInitError(code));
        PlatformRunLoop::Main().Stop(code != 0 ? code : 1);
    }
    return true;
}

// Silences the sound before the game pauses, and slows the frame timer rather than stopping it, so
// the picture is still drawn.
void GameAppDelegate::willResignActive()
{
    if (g_pGameObject)
    {
        if (g_pGameObject->m_pSoundSystem)
            g_pGameObject->m_pSoundSystem->SetPaused(true);
        g_pGameObject->Pause();
    }
    if (glView)
        glView->setAnimationInterval(kInactiveAnimationInterval);
}

// Undoes the sound pause and the slow timer from willResignActive, but leaves the game's own pause
// alone. The window mode is set again only if no other view covers the game.
void GameAppDelegate::didBecomeActive()
{
    if (glView)
        glView->setAnimationInterval(1.0 / GetWantedFps());
    if (g_pGameObject && g_pGameObject->m_pSoundSystem)
    {
        // The audio queue only comes back reliably after a full cycle.
        g_pGameObject->m_pSoundSystem->SetPaused(false);
        g_pGameObject->m_pSoundSystem->SetPaused(true);
        g_pGameObject->m_pSoundSystem->SetPaused(false);
    }
    if (g_bMainViewOnly && g_pGameObject)
        iPhone_SetFullScreenWindowMode(g_pGameObject->m_nOrientation, false);
}

// Saves at once, because the system may end an application in the background without another call.
// Drawing is forbidden as well, since GL calls from the background get an application killed.
void GameAppDelegate::didEnterBackground()
{
    if (g_pGameObject)
        SavePlayerData(true);
    if (g_bEnteredBackground == 0)
        g_bOpenGLForbidden = true;
    ++g_bEnteredBackground;
}

// Entries nest: after two of them the first return leaves the count at 1 and drawing still
// forbidden; the second lifts it.
void GameAppDelegate::willEnterForeground()
{
    --g_bEnteredBackground;
    if (g_bEnteredBackground == 0)
        g_bOpenGLForbidden = false;
}

void GameAppDelegate::willTerminate()
{
    if (!glView)
    {
        // Without a view nothing else would delete the game.
        delete g_pGameObject;
        g_pGameObject = nullptr;
        return;
    }
    glView->m_Frame = PlatformRect{0, 0, 320, 480};
    // Deletes the game with the GL context current, so its textures can be released, and then the
    // framebuffer.
    glView->DestroyGame();
}

// Readings arrive in didAccelerate from now on. The interval is the inverse of the rate: 50 Hz
// gives 0.02 seconds.
void GameAppDelegate::StartAccelerometer()
{
    PlatformAccelerometer& accelerometer = PlatformSharedAccelerometer();
    accelerometer.delegate = this;
    accelerometer.updateInterval = 1.0 / g_AccelerometerFrequency;
}

void GameAppDelegate::StopAccelerometer()
{
    PlatformSharedAccelerometer().delegate = nullptr;
}

// drawView gets here through DoRestartAccelerometer when more than 90 frames bring no reading. The
// delegate is off while the notifications are toggled; the update interval is left as it was.
void GameAppDelegate::RestartAccelerometer()
{
    PlatformAccelerometer& accelerometer = PlatformSharedAccelerometer();
    accelerometer.delegate = nullptr;
    // Toggling the orientation notifications wakes a stalled accelerometer.
    PlatformDevice_BeginGeneratingOrientationNotifications();
    PlatformDevice_EndGeneratingOrientationNotifications();
    PlatformDevice_BeginGeneratingOrientationNotifications();
    PlatformDevice_EndGeneratingOrientationNotifications();
    accelerometer.delegate = this;
}

void GameAppDelegate::didAccelerate(double x, double y, double z)
{
    g_AccelerometerX = x;
    g_AccelerometerY = y;
    g_AccelerometerZ = z;
    g_AccelerometerDataCounter = 0;
}

// Keeps the screen awake only for a while: drawView counts the 900 frames down and then calls
// IdleTimerEnable. Another call starts the count afresh.
void GameAppDelegate::IdleTimerDisable()
{
    PlatformSetIdleTimerDisabled(true);
    if (glView)
        glView->setInactivityTimer(kIdleTimerFrames);
}

void GameAppDelegate::IdleTimerEnable()
{
    PlatformSetIdleTimerDisabled(false);
    if (glView)
        glView->setInactivityTimer(0);
}

// --- platform functions ---------------------------------------------------------

bool IsOS_3_2_OrHigher()
{
    if (!g_bIsOS_3_2_OrHigherChecked)
    {
        g_bIsOS_3_2_OrHigher = PlatformCompareVersions(PlatformSystemVersion(), "3.2") >= 0;
        g_bIsOS_3_2_OrHigherChecked = true;
    }
    return g_bIsOS_3_2_OrHigher;
}

void iPhone_SetFullScreenWindowMode(int orientation, bool animated)
{
    if (!g_AppDelegate)
        return;
    GameAppDelegate* app = g_AppDelegate;
    int barOrientation = StatusBarOrientationFor(orientation);
    g_bMainViewOnly = true;
    // With the game on top, its view is taken out and added again around the change of the bar's
    // orientation. Otherwise only the bar changes: adding the view again would put it over
    // whatever covers it.
    if (IsGameTheTopView() && app->glView && app->window)
    {
        app->glView->removeFromSuperview();
        PlatformMainStatusBar().orientation = barOrientation;
        app->window->addSubview(app->glView);
        app->window->makeKeyAndVisible();
    }
    else
    {
        PlatformMainStatusBar().orientation = barOrientation;
    }
    HideStatusBar(animated);
    // Taking the view out can lose the end of a touch, whose slot would then stay taken.
    if (g_pGameObject)
        ResetMultiTouchData();
}

void iPhone_SetNormalWindowMode(bool setStatusBar, bool animated)
{
    if (!g_AppDelegate)
        return;
    GameAppDelegate* app = g_AppDelegate;
    g_bMainViewOnly = false;
    if (PlatformMainScreen().boundsWidth == 320)
    {
        const PlatformRect full{0, 0, 320, 480};
        if (app->window)
            app->window->m_Frame = full;
        if (app->glView)
            app->glView->m_Frame = full;
    }
    if (!setStatusBar)
        return;
    PlatformStatusBar& bar = PlatformMainStatusBar();
    bar.orientation =
        StatusBarOrientationFor(g_pGameObject ? g_pGameObject->m_nOrientation : kOrientationPortrait);
    bar.hidden = false;
    bar.lastChangeAnimated = animated && IsOS_3_2_OrHigher();
}

void iPhone_RestoreFullScreenWindowMode()
{
    if (!g_pGameObject)
        return;
    iPhone_SetFullScreenWindowMode(g_pGameObject->m_nOrientation, false);
}

void iPhone_PauseOpenGL(bool paused)
{
    g_bOpenGLPaused = paused;
}

long long iPhone_GetRunLoopTimeMs()
{
    const PlatformRunLoop& loop = PlatformRunLoop::Main();
    // A virtual clock answers in its own time, 2500 microseconds as 2 ms. Otherwise the steady
    // clock counts, which never runs back; its start is arbitrary, so only differences mean
    // something.
    if (loop.IsVirtualClock())
        return loop.NowMicroseconds() / 1000;
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void iPhone_OpenURL(char* url)
{
    if (!PlatformOpenUrl(url))
        std::fprintf(stderr, "refused to open a non-web address\n");
}

void iPhone_GetModuleDirectory(CommonString* out)
{
    // Null data means the folder has not been asked for yet. Later calls copy the kept string, and
    // a null out only fills it.
    if (!g_iPhoneModuleDir.GetData())
        g_iPhoneModuleDir = PlatformFolders_ModuleDirectory().c_str();
    if (out)
        *out = g_iPhoneModuleDir;
}

void iPhone_GetSaveDirectory(CommonString* out)
{
    if (!g_iPhoneSaveDir.GetData())
        g_iPhoneSaveDir = PlatformFolders_SaveDirectory().c_str();
    if (out)
        *out = g_iPhoneSaveDir;
}

void iPhone_StartAccelerometerData()
{
    if (!g_AppDelegate || g_bAccelerometerStarted)
        return;
    g_AppDelegate->StartAccelerometer();
    g_bAccelerometerStarted = true;
}

bool iPhone_AccelerometerStarted()
{
    return g_bAccelerometerStarted;
}

void iPhone_GetAccelerometerValues(double& x, double& y, double& z)
{
    x = g_AccelerometerX;
    y = g_AccelerometerY;
    z = g_AccelerometerZ;
}

void iPhone_SetAccelerometerDataFrequency(int hz)
{
    g_AccelerometerFrequency = double(hz);
    if (!g_bAccelerometerStarted && hz > 0)
        PlatformSharedAccelerometer().updateInterval = 1.0 / g_AccelerometerFrequency;
}

void DoRestartAccelerometer()
{
    if (g_AppDelegate && g_bAccelerometerStarted)
        g_AppDelegate->RestartAccelerometer();
}

void iPhone_IdleTimerEnable()
{
    if (g_AppDelegate)
        g_AppDelegate->IdleTimerEnable();
}

// The game counts as covered while a modal or Game Center controller is up, or when another view
// is last in the window's list, which is the topmost. With no window or fewer than two subviews it
// counts as on top.
bool IsGameTheTopView()
{
    GameAppViewController* controller = g_pMainViewController;
    if (controller && controller->modalViewController())
        return false;
    if (controller && controller->m_pTempGameCenterController)
        return false;
    GameAppWindow* window = g_AppDelegate ? g_AppDelegate->window : nullptr;
    if (!window || window->m_Subviews.size() < 2)
        return true;
    return window->m_Subviews.back() == g_pMainView;
}

// Called by drawView after each game cycle. Code 2 is the ordinary end: the data is saved without
// the resume state and the process answers 0. Other codes are faults: they skip the save and
// become the exit code, with 1 in place of 0.
void iPhone_EndRunIfGameFinished()
{
    if (!g_pGameObject || !g_pGameObject->m_bFinished)
        return;
    PlatformRunLoop& loop = PlatformRunLoop::Main();
    int code = g_pGameObject->m_nExitCode;
    if (code == 2)
    {
        SavePlayerData(false);
        loop.Stop(0);
        return;
    }
    std::fprintf(stderr, "the game stopped on a fault (code %d)\n", code);
    loop.Stop(code != 0 ? code : 1);
}

// The advertising calls do nothing here, and the media and mail functions below answer false, so
// the game finds these services absent.
void RequestAdmobAd(int) {}
void RequestFreshAdmbobAd() {}
void SetAdmobAdPosition(int, int, float) {}
void SetAdmobAdVisible(bool) {}

bool iPhone_IsMediaPickerAvailable()
{
    return false;
}

bool iPhone_IsMailComposerAvailable()
{
    return false;
}

bool iPhone_PickLibraryMusicToListen()
{
    return false;
}

bool iPhone_SendTellAFriendMail()
{
    return false;
}

// Pointers are only forgotten, not deleted, so whoever made the objects must still delete them.
// The creator function stays set.
void ResetShellStateForTests()
{
    g_pGameObject = nullptr;
    g_AppDelegate = nullptr;
    g_pMainView = nullptr;
    g_pMainViewController = nullptr;
    g_bMainViewOnly = true;
    g_bOpenGLPaused = false;
    g_bOpenGLForbidden = false;
    g_bEnteredBackground = 0;
    g_bIsOS_3_2_OrHigher = false;
    g_bIsOS_3_2_OrHigherChecked = false;
    g_bAccelerometerStarted = false;
    g_AccelerometerFrequency = 50.0;
    g_AccelerometerX = g_AccelerometerY = g_AccelerometerZ = 0.0;
    g_AccelerometerDataCounter = 0;
    g_iPhoneModuleDir = CommonString();
    g_iPhoneSaveDir = CommonString();
    g_bSaveFailureReported = false;
    ResetGameViewStateForTests();
}

void SetCreateGameObject(TCreateGameObject create)
{
    g_pCreateGameObject = create;
}

// Answers 2 for options it cannot read and 0 after printing the help, both without making a
// delegate; otherwise the code comes from the run.
int GameAppMain(int argc, char** argv, TCreateGameObject create)
{
    PlatformOptions options;
    std::string error;
    if (!PlatformParseOptions(argc, argv, &options, &error))
    {
        std::fprintf(stderr, "%s\n%s", error.c_str(), PlatformOptionsHelp());
        return 2;
    }
    if (options.help)
    {
        std::fputs(PlatformOptionsHelp(), stdout);
        return 0;
    }
    g_pGameObject = nullptr;
    g_AppDelegate = nullptr;
    SetCreateGameObject(create);
    int code = 0;
    {
        // The inner scope ends the delegate, and with it the view and its GL context, before
        // PlatformApplicationEnd is called.
        GameAppDelegate delegate;
        code = PlatformApplicationMain(options, &delegate);
    }
    PlatformApplicationEnd();
    return code;
}
