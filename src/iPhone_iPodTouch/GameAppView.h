// The OpenGL ES view: owns the GL context and the portrait framebuffer,
// fixes the logical screen size and starts the game, drives the frames from
// the display link, presents them and turns touches into pointer events in
// game coordinates.
#pragma once

#include "CommonString.h"
#include "iPhoneFunctions.h"
#include "platform/EglContext.h"
#include "platform/GLContext.h"
#include "platform/RunLoop.h"
#include "platform/Views.h"

#include <cstdint>
#include <memory>

extern bool g_bDevicePropsGLES2;
extern bool g_bGameInitialized;
extern bool g_bFrameBuffersCreated;
extern bool m_bRetinaDisplay;
extern bool m_bIPadRunningAs480x360App;
extern intptr_t g_nFirstTouchPtr;       // the touch in slot 0, 0 = none
extern intptr_t g_nMoreFirstTouches[5]; // the touches in slots 1 to 5
extern int g_nBefore;
extern int g_NumFps;
extern CommonString g_FPSstr;

// The engine's key code for a key (1 left, 2 right, 3 up, 4 down, 5 select);
// -1 for the back key and none, which have no key code.
int GameKeyCodeFor(PlatformKey key);

class GameAppView : public PlatformView
{
public:
    // Null when no OpenGL ES 1.1 context can be made current.
    static GameAppView* initWithFrame(const PlatformRect& frame);
    ~GameAppView() override;

    bool createFramebuffer();
    void destroyFramebuffer();

    void startAnimation();
    void stopAnimation();
    void setAnimationInterval(double seconds);
    void setInactivityTimer(int frames) { inactivityTimer = frames; }
    bool isAnimating() const { return animating; }

    // One frame, and the display link's target.
    void drawView();
    void drawView2();

    // Deletes the game object and the framebuffers.
    void DestroyGame();

    void layoutSubviews() {}

    void touchesBegan(const PlatformTouch* touches, int count) override;
    void touchesMoved(const PlatformTouch* touches, int count) override;
    void touchesEnded(const PlatformTouch* touches, int count) override;
    void touchesCancelled(const PlatformTouch* touches, int count) override;
    // Direction and select keys go to the engine's key dispatch, the back
    // key to the game's back handling (as the back character, 8).
    void keyEvent(PlatformKey key, bool down) override;

    void MULTI_touchesBegan(const PlatformTouch* touches, int count);
    void MULTI_touchesMoved(const PlatformTouch* touches, int count);
    void MULTI_touchesEnded(const PlatformTouch* touches, int count);
    void MULTI_touchesCancelled(const PlatformTouch* touches, int count);

private:
    explicit GameAppView(const PlatformRect& frame);

    // Game coordinates of a touch, and its record in device pixels for the slot.
    void MapTouch(const PlatformTouch& touch, int slot, int* x, int* y);
    // While the screen turns every slot is emptied and the event dropped.
    bool DropTouchesWhileTurning();
    void SingleTouch(const PlatformTouch* touches, int count, int code);
    // One touch callback: dropped while turning, else the single-touch
    // routing with this code or the multi-touch form.
    void RouteTouches(const PlatformTouch* touches, int count, int code,
                      void (GameAppView::*multi)(const PlatformTouch*, int));
    void MultiTouchMovedOrEnded(const PlatformTouch* touches, int count, int code, bool ends);

public:
    std::unique_ptr<PlatformGLContext> context;
    unsigned viewFramebuffer = 0;
    unsigned viewRenderbuffer = 0;
    unsigned depthRenderbuffer = 0;
    int backingWidth = 0;
    int backingHeight = 0;
    bool animating = false;
    bool displayLinkSupported = false;
    int animationFrameInterval = 1;
    std::unique_ptr<PlatformDisplayLink> displayLink;
    std::unique_ptr<PlatformTimer> animationTimer;
    double animationInterval = 0;
    int inactivityTimer = 0;

private:
    TFramebufferFunctions m_Framebuffer; // the OES entry points
};

// Puts the view's globals back to their start values (tests).
void ResetGameViewStateForTests();
