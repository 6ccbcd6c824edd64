/*
 * Shows the game in a GL view, drives it frame by frame and passes it touches and keys.
 * initWithFrame makes the context and then, through createFramebuffer, starts the game and builds
 * the framebuffer, so g_pGameObject must exist before the view. A display link or timer calls
 * drawView, which runs one game cycle and presents the picture. Input goes through RunnableGame,
 * which answers null until g_bGameInitialized is set. In multi-touch mode fingers are matched to
 * slots by ids kept in globals. DestroyGame takes the game down before the framebuffer.
 */
#include "GameAppView.h"

#include "BitmapFont.h"
#include "DibBitmap.h"
#include "EngineLog.h"
#include "GameAppDelegate.h"
#include "GameBase.h"
#include "OGLES_globals.h"
#include "XWidget.h"
#include "platform/Device.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdio>
#include <sys/time.h>

bool g_bDevicePropsGLES2 = false;
bool g_bGameInitialized = false;
bool g_bFrameBuffersCreated = false;
bool m_bRetinaDisplay = false;
bool m_bIPadRunningAs480x360App = false;
// Id of the finger in slot 0, with 0 for a free slot. The five entries below are slots 1 to 5.
intptr_t g_nFirstTouchPtr = 0;
intptr_t g_nMoreFirstTouches[5] = {0, 0, 0, 0, 0};
int g_nBefore = 0;
int g_NumFps = 0;
CommonString g_FPSstr;

namespace
{

constexpr float kFpsWithoutGame = 33.0f;
constexpr int kFramesPerRateMeasurement = 120;
constexpr int kAccelerometerWatchdogFrames = 90;
// The character the game's back handling takes for the back key.
constexpr int kBackCharacter = 8;

bool IsIPadScreen(int w, int h)
{
    return (w == 1024 && h == 768) || (w == 768 && h == 1024);
}

// Milliseconds of the time of day; only differences are used, so the
// wrap of the 32-bit value does no harm.
unsigned CurrentTimeMs()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return unsigned(int64_t(tv.tv_sec) * 1000 + tv.tv_usec / 1000);
}

// A touch coordinate scaled to the logical screen.
int ScaleTouch(int v)
{
    // On a doubled screen a touch at 160 becomes 320. In the small iPad mode 1024 by 768 maps onto
    // 480 by 360, so 767 becomes 359, the last row.
    if (m_bRetinaDisplay)
        v *= 2;
    if (m_bIPadRunningAs480x360App)
        v = v * 480 / 1024;
    return v;
}

// The measured rate in the game's debug font, top left in white.
void DrawFrameRate(CGameBase* game)
{
    CBitmapFontText* font = game->GetDebugFont();
    if (!font || !g_FPSstr.GetData() || !game->m_pScreenBitmap)
        return;
    font->TextOut(game->m_pScreenBitmap, 2, 2, g_FPSstr.GetData(), 255, 255, 255, 1, 255, nullptr);
}

// The game may only be run, and touched, after its start-up went through.
CGameBase* RunnableGame()
{
    return g_bGameInitialized ? g_pGameObject : nullptr;
}

} // namespace

// --- set-up --------------------------------------------------------------------

GameAppView::GameAppView(const PlatformRect& frame) : PlatformView(frame) {}

// Answers null when the context or the framebuffer functions cannot be had. A game that fails to
// start does not show here; didFinishLaunching finds it in g_bGameInitialized.
GameAppView* GameAppView::initWithFrame(const PlatformRect& frame)
{
    GameAppView* view = new GameAppView(frame);
    view->m_bOpaque = true;
    g_bDevicePropsGLES2 = PlatformGL_ProbeGLES2();
    view->context.reset(PlatformGLContext::Create(1));
    if (!view->context || !view->context->MakeCurrent() ||
        !PlatformGL_LoadFramebufferFunctions(&view->m_Framebuffer))
    {
        delete view;
        return nullptr;
    }
    view->animationInterval = 1.0 / GetWantedFps();
    view->m_bExclusiveTouch = true;
    view->animating = false;
    view->animationFrameInterval = 1;
    // Display links came with 3.1; older systems get a plain timer.
    view->displayLinkSupported = PlatformCompareVersions(PlatformSystemVersion(), "3.1") >= 0;
    view->createFramebuffer();
    return view;
}

GameAppView::~GameAppView()
{
    // The link and the timer call back into this view, so they go first.
    stopAnimation();
    if (context && PlatformGLContext::Current() == context.get())
        PlatformGLContext::ClearCurrent();
    context.reset();
    if (g_pMainView == this)
        g_pMainView = nullptr;
}

// Works in two steps. The game is started with the size that suits the screen, and only if that
// succeeds are the GL objects made. g_bGameInitialized and g_bFrameBuffersCreated mark what is
// done, so a later call does not repeat it.
bool GameAppView::createFramebuffer()
{
    if (!g_bGameInitialized)
    {
        CGameBase* game = g_pGameObject;
        if (!game)
            return false;
        const PlatformScreen& screen = PlatformMainScreen();
        int w = screen.appFrameWidth;
        int h = screen.appFrameHeight;
        int width = w, height = h;
        bool iPad = IsIPadScreen(w, h);
        // Small iPad mode: the game is told 480 by 360 (or 360 by 480), while the device size
        // keeps the true 1024 by 768 and the touches are scaled down.
        if (game->m_bScaledRendering && game->m_bAllowIPad480x360 && iPad)
        {
            game->m_nDevicePixelWidth = w;
            game->m_nDevicePixelHeight = h;
            game->m_bDevicePixelSize = true;
            m_bIPadRunningAs480x360App = true;
            width = w == 1024 ? 480 : 360;
            height = w == 1024 ? 360 : 480;
        }
        else if (screen.answersScale)
        {
            if (game->m_bScaledRendering)
            {
                // On a screen of 320 by 480 the game is still told that size; only the device size
                // and the renderbuffer double, to 640 by 960.
                if (screen.scale == 2.0)
                {
                    game->m_nDevicePixelWidth = 2 * w;
                    game->m_nDevicePixelHeight = 2 * h;
                    game->m_bDevicePixelSize = true;
                    m_dContentScale = 2.0;
                }
            }
            else if (game->IsResolutionSupported(960, 640) && !iPad)
            {
                // Here the game itself is given the doubled size, and ScaleTouch doubles the
                // touches to match.
                m_bRetinaDisplay = true;
                width *= 2;
                height *= 2;
                m_dContentScale = screen.scale;
            }
        }
        // A landscape game gets its landscape size (480 by 320 on an iPhone).
        bool started = game->m_nOrientation == kOrientationPortrait ? game->Init(width, height)
                                                                    : game->Init(height, width);
        if (!started)
            return false;
        g_bGameInitialized = true;
    }
    if (g_bFrameBuffersCreated)
        return true;

    context->MakeCurrent();
    TFramebufferFunctions& gl = m_Framebuffer;
    gl.GenFramebuffers(1, &viewFramebuffer);
    gl.GenRenderbuffers(1, &viewRenderbuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER_OES, viewFramebuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER_OES, viewRenderbuffer);
    context->RenderbufferStorageFromLayer(int(m_Frame.width * m_dContentScale),
                                          int(m_Frame.height * m_dContentScale));
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                               viewRenderbuffer);
    auto getParameter = reinterpret_cast<PFNGLGETRENDERBUFFERPARAMETERIVOESPROC>(
        PlatformGL_GetProcAddress("glGetRenderbufferParameterivOES"));
    if (getParameter)
    {
        // The size the layer really gave is asked back, because the depth buffer must match the
        // colour buffer in size.
        getParameter(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &backingWidth);
        getParameter(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &backingHeight);
    }
    if (g_pGameObject && g_pGameObject->m_bDepthBuffer)
    {
        gl.GenRenderbuffers(1, &depthRenderbuffer);
        gl.BindRenderbuffer(GL_RENDERBUFFER_OES, depthRenderbuffer);
        gl.RenderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, backingWidth, backingHeight);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                   depthRenderbuffer);
        // Presenting shows the bound renderbuffer, so the colour buffer is bound again.
        gl.BindRenderbuffer(GL_RENDERBUFFER_OES, viewRenderbuffer);
    }
    unsigned status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES)
    {
        EngineLog(LOG_ERROR, "Shell", "the framebuffer is incomplete (status 0x%x)", status);
        return false;
    }
    g_bFrameBuffersCreated = true;
    return true;
}

void GameAppView::destroyFramebuffer()
{
    if (!context)
        return;
    // The names belong to this context, so it must be current when they are deleted. They are set
    // to 0 afterwards, and a second call then deletes nothing.
    context->MakeCurrent();
    TFramebufferFunctions& gl = m_Framebuffer;
    if (viewFramebuffer)
        gl.DeleteFramebuffers(1, &viewFramebuffer);
    viewFramebuffer = 0;
    if (viewRenderbuffer)
        gl.DeleteRenderbuffers(1, &viewRenderbuffer);
    viewRenderbuffer = 0;
    if (depthRenderbuffer)
    {
        gl.DeleteRenderbuffers(1, &depthRenderbuffer);
        depthRenderbuffer = 0;
    }
    g_bFrameBuffersCreated = false;
}

// --- frame timer ---------------------------------------------------------------

void GameAppView::setAnimationInterval(double seconds)
{
    animationInterval = seconds;
    // At 60 refreshes a second the limits sort 60 fps (0.017 seconds) to each refresh, 30 fps
    // (0.033) to each second one, and the inactive 0.2 to each third.
    if (seconds < 1.0 / 45.0)
        animationFrameInterval = 1;
    else if (seconds < 2.0 / 45.0)
        animationFrameInterval = 2;
    else
        animationFrameInterval = 3;
    // A running link or timer keeps the interval it was made with, so it is made again.
    if (animating)
    {
        stopAnimation();
        startAnimation();
    }
}

void GameAppView::startAnimation()
{
    if (animating)
        return;
    if (displayLinkSupported)
    {
        displayLink = std::make_unique<PlatformDisplayLink>([this] { drawView2(); });
        displayLink->setFrameInterval(animationFrameInterval);
        displayLink->addToRunLoop();
    }
    else
    {
        animationTimer = std::make_unique<PlatformTimer>(animationInterval, [this] { drawView(); });
    }
    animating = true;
}

void GameAppView::stopAnimation()
{
    if (!animating)
        return;
    displayLink.reset();
    animationTimer.reset();
    animating = false;
}

void GameAppView::drawView2()
{
    drawView();
}

// One frame, in a fixed order: follow what covers the game, stop if drawing is off, count the idle
// and accelerometer timers, run the cycle, draw the screen bitmap and present it.
void GameAppView::drawView()
{
    bool onTop = IsGameTheTopView();
    // The window functions called here set g_bMainViewOnly themselves, so a change is handled once
    // and not on every frame.
    if (onTop != g_bMainViewOnly)
    {
        if (onTop)
        {
            iPhone_RestoreFullScreenWindowMode();
            iPhone_PauseOpenGL(false);
        }
        else
        {
            iPhone_SetNormalWindowMode(false, false);
            iPhone_PauseOpenGL(true);
        }
    }
    // Leaves before the game cycle, so a covered or background game stands still and the idle
    // countdown waits too.
    if (g_bOpenGLPaused || g_bOpenGLForbidden)
        return;

    context->MakeCurrent();
    m_Framebuffer.BindFramebuffer(GL_FRAMEBUFFER_OES, viewFramebuffer);

    if (CGameBase* game = RunnableGame())
    {
        // 0 means no countdown. The step from 1 to 0 gives the idle timer back to the system,
        // once.
        if (inactivityTimer >= 1)
        {
            --inactivityTimer;
            if (inactivityTimer == 0)
                iPhone_IdleTimerEnable();
        }
        if (g_bAccelerometerStarted)
        {
            // didAccelerate sets the counter to 0. If 91 frames pass without a reading, the
            // accelerometer is taken for stalled and restarted, and the count begins again.
            ++g_AccelerometerDataCounter;
            if (g_AccelerometerDataCounter > kAccelerometerWatchdogFrames)
            {
                g_AccelerometerDataCounter = 0;
                DoRestartAccelerometer();
            }
        }
        game->RunGameCycle();
        if (game->m_bShowFrameRate && !game->m_bFixedStep)
        {
            // The first measurement starts here. 120 frames in 4000 ms then give 120 * 1000 / 4000
            // = 30.00 fps.
            if (g_nBefore == 0)
                g_nBefore = int(CurrentTimeMs());
            ++g_NumFps;
            if (g_NumFps >= kFramesPerRateMeasurement)
            {
                unsigned now = CurrentTimeMs();
                // 120 frames within one millisecond only happen without a
                // display; count them as one millisecond rather than divide by 0.
                unsigned elapsed = now - unsigned(g_nBefore);
                g_FPSstr.Format("%2.2f fps", g_NumFps * 1000.0 / (elapsed > 0 ? elapsed : 1));
                g_nBefore = int(now);
                g_NumFps = 0;
            }
            // The text goes into the screen bitmap, so it has to come before the bitmap is drawn
            // to the device.
            DrawFrameRate(game);
        }
        if (game->m_pScreenBitmap)
            game->m_pScreenBitmap->DrawToDeviceScreen();
        iPhone_EndRunIfGameFinished();
    }

    m_Framebuffer.BindRenderbuffer(GL_RENDERBUFFER_OES, viewRenderbuffer);
    context->PresentRenderbuffer(g_pGameObject ? g_pGameObject->m_nOrientation : kOrientationLandscape);
}

// The game goes first, while its context still exists and is current; the framebuffer follows.
// With g_bGameInitialized false, later input finds no game.
void GameAppView::DestroyGame()
{
    if (g_pGameObject)
    {
        // Bitmaps give their textures back as the game goes.
        if (context)
            context->MakeCurrent();
        delete g_pGameObject;
        g_pGameObject = nullptr;
    }
    g_bGameInitialized = false;
    destroyFramebuffer();
}

// --- touches -----------------------------------------------------------------------

void GameAppView::MapTouch(const PlatformTouch& touch, int slot, int* x, int* y)
{
    // Callers make sure there is a game. Slot 0 is the first finger, 1 to 5 the others; without a
    // screen bitmap the answer is 0, 0.
    int tx = int(touch.x);
    int ty = int(touch.y);
    CGameBase* game = g_pGameObject;
    const IDibBitmap* screen = game->m_pScreenBitmap;
    int X = 0, Y = 0;
    if (screen)
    {
        int W = BitmapWidth(screen);
        int H = BitmapHeight(screen);
        // The view stays portrait, so landscape swaps the axes. With a 480 by 320 bitmap and no
        // scaling, a touch at (100, 50) becomes (50, 219) in landscape and (429, 100) flipped.
        switch (game->m_nOrientation)
        {
        case kOrientationPortrait:
            X = ScaleTouch(tx);
            Y = ScaleTouch(ty);
            break;
        case kOrientationLandscape:
            X = ScaleTouch(ty);
            Y = H - 1 - ScaleTouch(tx);
            break;
        case kOrientationLandscapeFlipped:
            X = W - 1 - ScaleTouch(ty);
            Y = ScaleTouch(tx);
            break;
        default:
            break;
        }
    }
    int* record = game->m_TouchDevicePos[slot];
    // In the small iPad mode the record keeps device pixels, turned but not scaled, counting up to
    // 1023 and 767. Otherwise it equals the game position.
    if (m_bIPadRunningAs480x360App)
    {
        switch (game->m_nOrientation)
        {
        case kOrientationPortrait:
            record[0] = tx;
            record[1] = ty;
            break;
        case kOrientationLandscape:
            record[0] = ty;
            record[1] = 767 - tx;
            break;
        case kOrientationLandscapeFlipped:
            record[0] = 1023 - ty;
            record[1] = tx;
            break;
        default:
            record[0] = record[1] = 0;
            break;
        }
    }
    else
    {
        record[0] = X;
        record[1] = Y;
    }
    *x = X;
    *y = Y;
}

// Fingers that are down during the turn lose their slots, so in multi-touch mode their later moves
// and ends match nothing.
bool GameAppView::DropTouchesWhileTurning()
{
    if (!g_pGameObject || !g_pGameObject->IsIPhoneRotationInProcess())
        return false;
    ResetMultiTouchData();
    return true;
}

void GameAppView::SingleTouch(const PlatformTouch* touches, int count, int code)
{
    CGameBase* game = RunnableGame();
    if (!game || count < 1)
        return;
    int x = 0, y = 0;
    MapTouch(touches[0], 0, &x, &y);
    game->NotifyPointerEvent(x, y, code);
}

// The codes are the same in both modes: 1 for down, 3 for a move, 2 for up.
void GameAppView::RouteTouches(const PlatformTouch* touches, int count, int code,
                               void (GameAppView::*multi)(const PlatformTouch*, int))
{
    if (DropTouchesWhileTurning())
        return;
    if (m_bMultipleTouchEnabled)
        (this->*multi)(touches, count);
    else
        SingleTouch(touches, count, code);
}

int GameKeyCodeFor(PlatformKey key)
{
    switch (key)
    {
    case kPlatformKeyLeft:
        return WKEY_LEFT;
    case kPlatformKeyRight:
        return WKEY_RIGHT;
    case kPlatformKeyUp:
        return WKEY_UP;
    case kPlatformKeyDown:
        return WKEY_DOWN;
    case kPlatformKeySelect:
        return WKEY_SELECT;
    default:
        return -1;
    }
}

void GameAppView::keyEvent(PlatformKey key, bool down)
{
    CGameBase* game = RunnableGame();
    if (!game)
        return;
    if (key == kPlatformKeyBack)
    {
        if (down)
            game->OnGraffitiChar(kBackCharacter);
        return;
    }
    const int code = GameKeyCodeFor(key);
    if (code >= 0)
        game->NotifyKeyEvent(code, down ? 1 : 0);
}

void GameAppView::touchesBegan(const PlatformTouch* touches, int count)
{
    RouteTouches(touches, count, 1, &GameAppView::MULTI_touchesBegan);
}

void GameAppView::touchesMoved(const PlatformTouch* touches, int count)
{
    RouteTouches(touches, count, 3, &GameAppView::MULTI_touchesMoved);
}

void GameAppView::touchesEnded(const PlatformTouch* touches, int count)
{
    RouteTouches(touches, count, 2, &GameAppView::MULTI_touchesEnded);
}

// A cancelled touch counts as an up, so the game does not wait for an end that never comes.
void GameAppView::touchesCancelled(const PlatformTouch* touches, int count)
{
    RouteTouches(touches, count, 2, &GameAppView::MULTI_touchesCancelled);
}

// A new finger takes the first free slot, slot 0 before the rest. If the first of two fingers
// lifts, the next one down becomes slot 0 while the other stays in slot 1. A seventh finger finds
// no slot and is dropped.
void GameAppView::MULTI_touchesBegan(const PlatformTouch* touches, int count)
{
    CGameBase* game = RunnableGame();
    if (!game)
        return;
    for (int n = 0; n < count; ++n)
    {
        const PlatformTouch& touch = touches[n];
        int x = 0, y = 0;
        if (g_nFirstTouchPtr == 0)
        {
            g_nFirstTouchPtr = touch.id;
            MapTouch(touch, 0, &x, &y);
            game->NotifyPointerEvent(x, y, 1);
            continue;
        }
        for (int i = 0; i < 5; ++i)
        {
            if (g_nMoreFirstTouches[i] != 0)
                continue;
            g_nMoreFirstTouches[i] = touch.id;
            MapTouch(touch, i + 1, &x, &y);
            game->NotifyMultiTouchPointerEvent(x, y, i + 1, 1);
            break;
        }
    }
}

// Finds the slot by touch id and reports under its number; ids that hold no slot are ignored. An
// id of 0 cannot match, because 0 marks a free slot. With ends set, the slot is freed for the next
// finger.
void GameAppView::MultiTouchMovedOrEnded(const PlatformTouch* touches, int count, int code, bool ends)
{
    CGameBase* game = RunnableGame();
    if (!game)
        return;
    for (int n = 0; n < count; ++n)
    {
        const PlatformTouch& touch = touches[n];
        int x = 0, y = 0;
        if (touch.id != 0 && touch.id == g_nFirstTouchPtr)
        {
            MapTouch(touch, 0, &x, &y);
            game->NotifyPointerEvent(x, y, code);
            if (ends)
                g_nFirstTouchPtr = 0;
            continue;
        }
        for (int i = 0; i < 5; ++i)
        {
            if (touch.id == 0 || g_nMoreFirstTouches[i] != touch.id)
                continue;
            if (ends)
                g_nMoreFirstTouches[i] = 0;
            MapTouch(touch, i + 1, &x, &y);
            game->NotifyMultiTouchPointerEvent(x, y, i + 1, code);
            break;
        }
    }
}

void GameAppView::MULTI_touchesMoved(const PlatformTouch* touches, int count)
{
    MultiTouchMovedOrEnded(touches, count, 3, false);
}

void GameAppView::MULTI_touchesEnded(const PlatformTouch* touches, int count)
{
    MultiTouchMovedOrEnded(touches, count, 2, true);
}

void GameAppView::MULTI_touchesCancelled(const PlatformTouch* touches, int count)
{
    MULTI_touchesEnded(touches, count);
}

// --- free functions ------------------------------------------------------------------

float GetWantedFps()
{
    return g_pGameObject ? float(g_pGameObject->m_nWantedFps) : kFpsWithoutGame;
}

void UpdateWantedFps()
{
    // The game's constructor calls this before any view exists.
    GameAppView* view = g_pMainView;
    // Without a running timer nothing is needed: didFinishLaunching reads the rate itself when it
    // starts the view.
    if (!view || !view->isAnimating())
        return;
    view->setAnimationInterval(1.0 / GetWantedFps());
    view->stopAnimation();
    view->startAnimation();
}

// The game gets no up event for fingers that are forgotten here.
void ResetMultiTouchData()
{
    g_nFirstTouchPtr = 0;
    for (intptr_t& touch : g_nMoreFirstTouches)
        touch = 0;
}

void iPhone_EnableMultiTouch(bool enable)
{
    if (g_pMainView)
        g_pMainView->m_bMultipleTouchEnabled = enable;
    // Slots left from an earlier use would keep new fingers out.
    if (enable)
        ResetMultiTouchData();
}

bool iPhone_IsMultiTouchEnabled()
{
    return g_pMainView && g_pMainView->m_bMultipleTouchEnabled;
}

void ResetGameViewStateForTests()
{
    g_bDevicePropsGLES2 = false;
    g_bGameInitialized = false;
    g_bFrameBuffersCreated = false;
    m_bRetinaDisplay = false;
    m_bIPadRunningAs480x360App = false;
    ResetMultiTouchData();
    g_nBefore = 0;
    g_NumFps = 0;
    g_FPSstr = CommonString();
}
