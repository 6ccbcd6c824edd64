// The main run loop: an emulated 60 Hz display link and repeating timers,
// SDL window events turned into the application's lifecycle, and mouse and
// finger events turned into touches on the key window.
//
// Time is either the steady clock (interactive runs) or a virtual clock that
// jumps straight to the next due callback (headless runs and tests), so
// frames are paced by the emulated display, never by the desktop's vsync.
#pragma once

#include "platform/Views.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the application delegate answers to the run loop.
class IPlatformApplicationDelegate
{
public:
    virtual ~IPlatformApplicationDelegate() = default;
    virtual bool didFinishLaunching() = 0;
    virtual void willResignActive() = 0;
    virtual void didBecomeActive() = 0;
    virtual void didEnterBackground() = 0;
    virtual void willEnterForeground() = 0;
    virtual void willTerminate() = 0;
};

// Fires its target every frameInterval refreshes of the 60 Hz display while
// it is added to the run loop.
class PlatformDisplayLink
{
public:
    explicit PlatformDisplayLink(std::function<void()> target);
    ~PlatformDisplayLink(); // removes it from the run loop

    void setFrameInterval(int interval); // values below 1 count as 1
    int frameInterval() const { return m_nFrameInterval; }
    void addToRunLoop();
    void invalidate();
    bool IsScheduled() const { return m_bScheduled; }

private:
    friend class PlatformRunLoop;
    std::function<void()> m_Target;
    int m_nFrameInterval = 1;
    int m_nRefreshes = 0;
    bool m_bScheduled = false;
    uint64_t m_nSerial = 0; // tells a re-made link from the one it replaced
};

// A repeating timer: the fallback where no display link exists.
class PlatformTimer
{
public:
    PlatformTimer(double intervalSeconds, std::function<void()> target);
    ~PlatformTimer(); // invalidates it

    void invalidate();
    bool IsScheduled() const { return m_bScheduled; }

private:
    friend class PlatformRunLoop;
    std::function<void()> m_Target;
    int64_t m_nIntervalUs;
    int64_t m_nNextUs;
    bool m_bScheduled = true;
    uint64_t m_nSerial = 0;
};

// One scripted event: at frame callback `frame`, do `action` at landscape
// point (x, y). Actions: down, move, up (touches), key (the key named by
// keyName goes down or up), resign, active, background, foreground, quit,
// shot (the frame last presented goes to the PNG file `file`).
struct PlatformScriptEvent
{
    int frame = 0;
    std::string action;
    int x = 0, y = 0;
    std::string keyName;
    bool keyDown = false;
    std::string file;
};

// The desktop keys the game answers to, by the name scripts use: arrow keys
// and W/A/S/D are the directions, Enter and Space select, Escape and
// Backspace go back.
struct PlatformKeyBinding
{
    const char* name;
    int scancode; // SDL's scancode: letters by their place on the keyboard
    PlatformKey key;
};
const PlatformKeyBinding* PlatformKeyBindings(int* count);
// The key for a script name or an SDL scancode; none for any other.
PlatformKey PlatformKeyNamed(const std::string& name);
PlatformKey PlatformKeyForScancode(int scancode);

// Reads a script: one event a line, "frame action [x y]", "frame key NAME
// down|up" or "frame shot FILE"; blank lines and lines starting with '#' are skipped. Answers
// false on a malformed line (error gets "line N: ...").
bool PlatformParseInputScript(const std::string& text, std::vector<PlatformScriptEvent>* events,
                              std::string* error);

class PlatformRunLoop
{
public:
    static PlatformRunLoop& Main();

    // Virtual clock: time advances only as far as the next due callback.
    void SetVirtualClock(bool on) { m_bVirtualClock = on; }
    bool IsVirtualClock() const { return m_bVirtualClock; }
    // Stop after this many frame callbacks (display link or timer); 0 = no limit.
    void SetFrameLimit(int frames) { m_nFrameLimit = frames; }
    void SetScript(const std::vector<PlatformScriptEvent>& events);
    // What a script's shot does with its file name; answers false when the
    // picture could not be written, which fails the run.
    void SetShotWriter(std::function<bool(const std::string&)> writer) { m_ShotWriter = std::move(writer); }
    // Tests that play by watching the game: called with each frame
    // callback's number just before that frame's script events, so that
    // what it injects lands where a script line of that frame would.
    void SetFrameObserver(std::function<void(int64_t frame)> observer)
    {
        m_FrameObserver = std::move(observer);
    }

    // Runs until Stop() or the frame limit; answers the exit code given to Stop.
    // While it runs, SIGTERM and SIGINT ask for Quit() on this thread.
    int Run(IPlatformApplicationDelegate* app);
    void Stop(int exitCode);
    // The player's quit (window closed, a signal, a script's quit): an
    // application that is still active resigns first and one that is not in
    // the background goes there (which saves), as a phone does before it
    // ends an application; then the run stops with exit code 0.
    void Quit();
    bool IsStopping() const { return m_bStopping; }
    int ExitCode() const { return m_nExitCode; }

    // Tests: advance the virtual clock by this many seconds, firing what
    // falls due on the way (no SDL events are read).
    void RunFor(double seconds);

    int64_t NowMicroseconds() const { return m_nNowUs; }
    int64_t FrameCallbacks() const { return m_nFrameCallbacks; }

    // Delivers a touch at a point of the landscape picture (window-independent
    // points: 480x320 on an iPhone) to the key window, as a finger would.
    void InjectLandscapeTouch(intptr_t fingerId, PlatformTouchPhase phase, int x, int y);
    // Delivers a key going down or up to the key window.
    void InjectKey(PlatformKey key, bool down);

    // Forgets every link, timer, script and the clock (tests).
    void Reset();

    // A view going away drops the fingers it holds.
    void ForgetView(const PlatformView* view);

private:
    friend class PlatformDisplayLink;
    friend class PlatformTimer;

    int64_t NextDueMicroseconds() const;
    void FireDue(int64_t nowUs);
    void RunScriptFor(int64_t frame);
    void DeliverTouch(intptr_t fingerId, PlatformTouchPhase phase, int portraitX, int portraitY);
    void HandleEvents(IPlatformApplicationDelegate* app, int waitMs);
    void HandleWindowEvent(IPlatformApplicationDelegate* app, int event);
    // The lifecycle calls, in the phone's order whatever order the desktop
    // reports its events in: resign before the background, the foreground
    // before becoming active again.
    void ResignActive(IPlatformApplicationDelegate* app);
    void BecomeActive(IPlatformApplicationDelegate* app);
    void EnterBackground(IPlatformApplicationDelegate* app);
    void EnterForeground(IPlatformApplicationDelegate* app);

    // Whether the object of a snapshot entry is still the scheduled one.
    template <typename T> static bool StillScheduled(const std::vector<T*>& list, T* item, uint64_t serial);

    std::vector<PlatformDisplayLink*> m_Links;
    uint64_t m_nNextSerial = 1;
    std::vector<PlatformTimer*> m_Timers;
    std::vector<PlatformScriptEvent> m_Script;
    size_t m_nScriptPos = 0;
    std::function<bool(const std::string&)> m_ShotWriter;
    std::function<void(int64_t)> m_FrameObserver;
    bool m_bShotFailed = false;
    IPlatformApplicationDelegate* m_pApp = nullptr;
    int64_t m_nNowUs = 0;
    int64_t m_nRefreshIndex = 0; // refreshes done so far
    int64_t m_nFrameCallbacks = 0;
    int m_nFrameLimit = 0;
    bool m_bVirtualClock = false;
    bool m_bStopping = false;
    int m_nExitCode = 0;
    bool m_bMinimised = false;
    bool m_bResigned = false;   // willResignActive delivered, didBecomeActive not yet
    bool m_bBackground = false; // didEnterBackground delivered, willEnterForeground not yet
    // Fingers now down, with the view that took each (a view that allows
    // one touch at a time gets only the first finger).
    struct ActiveTouch
    {
        intptr_t id;
        PlatformView* view;
    };
    std::vector<ActiveTouch> m_ActiveTouches;
};
