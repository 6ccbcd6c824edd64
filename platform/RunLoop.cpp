/*
 * Runs the program's main loop: it turns a microsecond clock, real or virtual, into display link
 * and timer callbacks and passes input and lifecycle changes to the app. Each pass of Run handles
 * pending SDL events, moves m_nNowUs forward and calls FireDue, which plays the script events due
 * before each callback. Touches from the script, mouse and fingers all meet in DeliverTouch, which
 * keeps a finger with the view it began on. Links and timers are held as plain pointers and leave
 * the loop's lists when invalidated or destroyed. Stopping only sets a flag, so code that calls
 * out must check it afterwards.
 */
#include "platform/RunLoop.h"

#include "platform/Picture.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iterator>
#include <sstream>

namespace
{

constexpr int64_t kRefreshesPerSecond = 60;
constexpr intptr_t kMouseTouchId = 1;
// SDL finger ids start at 0; keep them clear of the mouse's.
constexpr intptr_t kFirstFingerTouchId = 0x100;

// Worked out from the index each time, so rounding never adds up: refreshes 1, 2 and 3 fall at
// 16666, 33333 and 50000, and refresh 60 at exactly 1000000.
int64_t RefreshTimeUs(int64_t index)
{
    return index * 1000000 / kRefreshesPerSecond;
}

template <typename T> void RemoveFrom(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Set by SIGTERM and SIGINT; the run loop turns it into a quit. Nothing else
// happens in the handler (saving is not safe there), except that a second
// signal of the kind ends the program at once, should the quit hang.
volatile std::sig_atomic_t g_nQuitSignal = 0;

extern "C" void OnQuitSignal(int signal)
{
    g_nQuitSignal = 1;
    // Puts the default action back for this signal alone; sigaction and sigemptyset are among the
    // few calls allowed inside a handler.
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
}

// Installs the quit signals' handler for one run and puts the old ones back.
class QuitSignals
{
public:
    QuitSignals()
    {
        // Forgets a signal from an earlier run, which would end this one at once. It comes before
        // the handlers go in, so a signal arriving during set-up is not wiped out.
        g_nQuitSignal = 0;
        struct sigaction action = {};
        action.sa_handler = &OnQuitSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &m_OldTerm);
        sigaction(SIGINT, &action, &m_OldInt);
    }
    ~QuitSignals()
    {
        sigaction(SIGTERM, &m_OldTerm, nullptr);
        sigaction(SIGINT, &m_OldInt, nullptr);
    }
    // A copy would put the old handlers back a second time, perhaps in the middle of another run.
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    struct sigaction m_OldTerm = {};
    struct sigaction m_OldInt = {};
};

} // namespace

// --- display link and timer ------------------------------------------------

PlatformDisplayLink::PlatformDisplayLink(std::function<void()> target) : m_Target(std::move(target)) {}

PlatformDisplayLink::~PlatformDisplayLink()
{
    invalidate();
}

// An interval of n fires on every nth refresh, so 2 gives 30 calls a second; anything below 1 is
// taken as 1.
void PlatformDisplayLink::setFrameInterval(int interval)
{
    m_nFrameInterval = interval < 1 ? 1 : interval;
}

void PlatformDisplayLink::addToRunLoop()
{
    // A second entry in the list would fire the link twice per refresh.
    if (m_bScheduled)
        return;
    m_bScheduled = true;
    m_nRefreshes = 0;
    PlatformRunLoop& loop = PlatformRunLoop::Main();
    // Each scheduling takes a new serial, by which FireDue tells this registration from an earlier
    // one at the same address.
    m_nSerial = loop.m_nNextSerial++;
    loop.m_Links.push_back(this);
}

void PlatformDisplayLink::invalidate()
{
    if (!m_bScheduled)
        return;
    m_bScheduled = false;
    RemoveFrom(PlatformRunLoop::Main().m_Links, this);
}

PlatformTimer::PlatformTimer(double intervalSeconds, std::function<void()> target)
    : m_Target(std::move(target)), m_nIntervalUs(int64_t(intervalSeconds * 1e6))
{
    // The catch-up loop in FireDue adds the interval until it passes the present time; with an
    // interval of 0 it would never end.
    if (m_nIntervalUs < 1)
        m_nIntervalUs = 1;
    PlatformRunLoop& loop = PlatformRunLoop::Main();
    // Counted from the loop's own clock, not the real one, so a timer made inside a callback
    // starts from that callback's time and behaves the same under the virtual clock.
    m_nNextUs = loop.m_nNowUs + m_nIntervalUs;
    m_nSerial = loop.m_nNextSerial++;
    loop.m_Timers.push_back(this);
}

PlatformTimer::~PlatformTimer()
{
    invalidate();
}

void PlatformTimer::invalidate()
{
    if (!m_bScheduled)
        return;
    m_bScheduled = false;
    RemoveFrom(PlatformRunLoop::Main().m_Timers, this);
}

// --- keys --------------------------------------------------------------------

namespace
{

// Names serve the input script and scancodes the keyboard. Several rows may share one key, but a
// name or scancode should appear once, as the lookups take the first match. Scancodes stand for
// positions on the keyboard, so W, A, S and D keep their places on other layouts.
const PlatformKeyBinding kKeyBindings[] = {
    {"left", SDL_SCANCODE_LEFT, kPlatformKeyLeft},
    {"right", SDL_SCANCODE_RIGHT, kPlatformKeyRight},
    {"up", SDL_SCANCODE_UP, kPlatformKeyUp},
    {"down", SDL_SCANCODE_DOWN, kPlatformKeyDown},
    {"a", SDL_SCANCODE_A, kPlatformKeyLeft},
    {"d", SDL_SCANCODE_D, kPlatformKeyRight},
    {"w", SDL_SCANCODE_W, kPlatformKeyUp},
    {"s", SDL_SCANCODE_S, kPlatformKeyDown},
    {"enter", SDL_SCANCODE_RETURN, kPlatformKeySelect},
    {"keypad-enter", SDL_SCANCODE_KP_ENTER, kPlatformKeySelect},
    {"space", SDL_SCANCODE_SPACE, kPlatformKeySelect},
    {"escape", SDL_SCANCODE_ESCAPE, kPlatformKeyBack},
    {"backspace", SDL_SCANCODE_BACKSPACE, kPlatformKeyBack},
};

} // namespace

const PlatformKeyBinding* PlatformKeyBindings(int* count)
{
    *count = int(std::size(kKeyBindings));
    return kKeyBindings;
}

PlatformKey PlatformKeyNamed(const std::string& name)
{
    for (const PlatformKeyBinding& binding : kKeyBindings)
    {
        if (name == binding.name)
            return binding.key;
    }
    return kPlatformKeyNone;
}

// An unbound scancode gives kPlatformKeyNone, which InjectKey drops.
PlatformKey PlatformKeyForScancode(int scancode)
{
    for (const PlatformKeyBinding& binding : kKeyBindings)
    {
        if (scancode == binding.scancode)
            return binding.key;
    }
    return kPlatformKeyNone;
}

// --- input script ------------------------------------------------------------

bool PlatformParseInputScript(const std::string& text, std::vector<PlatformScriptEvent>* events,
                              std::string* error)
{
    static const char* const touchActions[] = {"down", "move", "up"};
    static const char* const plainActions[] = {"resign", "active", "background", "foreground", "quit"};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Cleared up front, so after a failure the list holds the events read before the bad line,
    // still unsorted.
    events->clear();
    while (std::getline(lines, line))
    {
        ++number;
        std::istringstream fields(line);
        PlatformScriptEvent e;
        std::string extra;
        // Passes over blank lines and those whose first mark is #. They are already counted, so
        // the number in an error message matches the text.
        if (!(fields >> std::ws) || fields.peek() == '#' || fields.eof())
            continue;
        // A frame that is missing, not a number or negative fails here and ends in the general
        // message below, whatever the action.
        bool ok = bool(fields >> e.frame >> e.action) && e.frame >= 0;
        if (ok && e.action == "key")
        {
            std::string state;
            // Reading one more word must fail, which refuses trailing text: "12 key left down"
            // passes and "12 key left down 3" does not.
            ok = bool(fields >> e.keyName >> state) && PlatformKeyNamed(e.keyName) != kPlatformKeyNone &&
                 (state == "down" || state == "up") && !(fields >> extra);
            if (!ok)
            {
                if (error)
                    *error = "line " + std::to_string(number) +
                             ": expected \"frame key NAME down|up\" with a key name of --help";
                return false;
            }
            e.keyDown = state == "down";
            events->push_back(e);
            continue;
        }
        if (ok && e.action == "shot")
        {
            // The file name is a single word; one with a space in it would leave an extra word and
            // be refused.
            if (!(fields >> e.file) || (fields >> extra))
            {
                if (error)
                    *error = "line " + std::to_string(number) + ": expected \"frame shot FILE\"";
                return false;
            }
            events->push_back(e);
            continue;
        }
        bool touch =
            std::find(std::begin(touchActions), std::end(touchActions), e.action) != std::end(touchActions);
        bool plain =
            std::find(std::begin(plainActions), std::end(plainActions), e.action) != std::end(plainActions);
        // Only touches read coordinates, so "5 quit 1 2" still has words left over and fails the
        // next test.
        if (ok && touch)
            ok = bool(fields >> e.x >> e.y);
        ok = ok && (touch || plain) && !(fields >> extra);
        if (!ok)
        {
            if (error)
                *error = "line " + std::to_string(number) + ": expected \"frame action [x y]\"";
            return false;
        }
        events->push_back(e);
    }
    // RunScriptFor stops at the first event of a later frame and so needs ascending frames. The
    // sort is stable to keep events of one frame in written order, such as a down before its up.
    std::stable_sort(events->begin(), events->end(),
                     [](const PlatformScriptEvent& a, const PlatformScriptEvent& b)
                     { return a.frame < b.frame; });
    return true;
}

// --- run loop ------------------------------------------------------------------

PlatformRunLoop& PlatformRunLoop::Main()
{
    static PlatformRunLoop loop;
    return loop;
}

// The events must already be sorted by frame, as PlatformParseInputScript leaves them.
void PlatformRunLoop::SetScript(const std::vector<PlatformScriptEvent>& events)
{
    m_Script = events;
    m_nScriptPos = 0;
}

void PlatformRunLoop::Reset()
{
    // The links and timers belong to others and may outlive the reset. Clearing their flags lets a
    // link be added again; otherwise addToRunLoop would take it as still scheduled and return.
    for (PlatformDisplayLink* link : m_Links)
        link->m_bScheduled = false;
    for (PlatformTimer* timer : m_Timers)
        timer->m_bScheduled = false;
    *this = PlatformRunLoop();
}

void PlatformRunLoop::Stop(int exitCode)
{
    // The first stop wins; a later one cannot change the exit code.
    if (m_bStopping)
        return;
    m_bStopping = true;
    m_nExitCode = exitCode;
}

// There is always a next refresh, so this has an answer even with no links or timers.
// m_nRefreshIndex is the last refresh already dealt with.
int64_t PlatformRunLoop::NextDueMicroseconds() const
{
    int64_t next = RefreshTimeUs(m_nRefreshIndex + 1);
    for (const PlatformTimer* timer : m_Timers)
        next = std::min(next, timer->m_nNextUs);
    return next;
}

// Frames here count callbacks run so far, by links and timers alike, not display refreshes. Events
// of an earlier frame that are still waiting are delivered too.
void PlatformRunLoop::RunScriptFor(int64_t frame)
{
    while (m_nScriptPos < m_Script.size() && m_Script[m_nScriptPos].frame <= frame)
    {
        // Copied, and the position moved on, before anything is called: a handler may give the
        // loop a new script, and a reference into the old one would then dangle.
        const PlatformScriptEvent e = m_Script[m_nScriptPos++];
        if (e.action == "down")
            InjectLandscapeTouch(kMouseTouchId, kTouchBegan, e.x, e.y);
        else if (e.action == "move")
            InjectLandscapeTouch(kMouseTouchId, kTouchMoved, e.x, e.y);
        else if (e.action == "up")
            InjectLandscapeTouch(kMouseTouchId, kTouchEnded, e.x, e.y);
        else if (e.action == "key")
            InjectKey(PlatformKeyNamed(e.keyName), e.keyDown);
        else if (e.action == "quit")
            Quit();
        else if (e.action == "shot")
        {
            // A failed shot does not end the run; it is remembered, and Run turns it into a
            // failing exit code.
            if (m_ShotWriter && !m_ShotWriter(e.file))
                m_bShotFailed = true;
        }
        else if (!m_pApp)
            continue;
        // Scripts deliver exactly what they say (tests drive odd orders
        // with them); the state is kept so that a quit knows what is due.
        else if (e.action == "resign")
        {
            m_bResigned = true;
            m_pApp->willResignActive();
        }
        else if (e.action == "active")
        {
            m_bResigned = false;
            m_pApp->didBecomeActive();
        }
        else if (e.action == "background")
        {
            m_bBackground = true;
            m_pApp->didEnterBackground();
        }
        else if (e.action == "foreground")
        {
            m_bBackground = false;
            m_pApp->willEnterForeground();
        }
    }
}

void PlatformRunLoop::Quit()
{
    if (m_bStopping)
        return;
    // Takes the app through the phone's way out, resign and then background, before the loop
    // stops. An app already in the background gets neither call.
    if (m_pApp && !m_bBackground)
    {
        ResignActive(m_pApp);
        EnterBackground(m_pApp);
    }
    Stop(0);
}

void PlatformRunLoop::ResignActive(IPlatformApplicationDelegate* app)
{
    if (m_bResigned)
        return;
    // The flag is set before the call, so a Quit made from inside willResignActive does not send
    // it again.
    m_bResigned = true;
    app->willResignActive();
}

void PlatformRunLoop::BecomeActive(IPlatformApplicationDelegate* app)
{
    // Focus may come back before the window's restore event. Leaving the background first keeps
    // the order right, and the later restore finds nothing to do.
    EnterForeground(app);
    if (!m_bResigned)
        return;
    m_bResigned = false;
    app->didBecomeActive();
}

void PlatformRunLoop::EnterBackground(IPlatformApplicationDelegate* app)
{
    // A minimise that comes before the focus loss still resigns first; the focus loss that follows
    // is then ignored.
    ResignActive(app);
    if (m_bBackground)
        return;
    m_bBackground = true;
    app->didEnterBackground();
}

void PlatformRunLoop::EnterForeground(IPlatformApplicationDelegate* app)
{
    if (!m_bBackground)
        return;
    m_bBackground = false;
    app->willEnterForeground();
}

void PlatformRunLoop::FireDue(int64_t nowUs)
{
    // One callback's full sequence: the observer gets the number of callbacks already finished,
    // script events up to that number run, then the target. The first callback is number 0. Both
    // earlier steps can stop the loop, so the flag is tested after each.
    auto fire = [this](const std::function<void()>& target)
    {
        if (m_bStopping)
            return;
        if (m_FrameObserver)
            m_FrameObserver(m_nFrameCallbacks);
        if (m_bStopping)
            return;
        RunScriptFor(m_nFrameCallbacks);
        if (m_bStopping)
            return;
        ++m_nFrameCallbacks;
        target();
        // A limit of N stops the loop right after the Nth callback; 0 means no limit. The exit
        // code set so far is kept.
        if (m_nFrameLimit > 0 && m_nFrameCallbacks >= m_nFrameLimit)
            Stop(m_nExitCode);
    };

    // A real display skips the refreshes a slow frame missed; each link then
    // fires at most once.
    int64_t elapsed = 0;
    // After a stall from refresh 0 to 50000 microseconds, elapsed is 3, yet a link of interval 1
    // is called once, not three times.
    while (RefreshTimeUs(m_nRefreshIndex + 1) <= nowUs)
    {
        ++m_nRefreshIndex;
        ++elapsed;
    }
    // A callback may invalidate or delete any link or timer, itself
    // included, so each is looked up again before it is touched and its
    // target is copied before it runs.
    if (elapsed > 0)
    {
        // Walks a snapshot, since callbacks may change m_Links. A link added by a callback is not
        // in it and waits for a later refresh.
        std::vector<std::pair<PlatformDisplayLink*, uint64_t>> links;
        for (PlatformDisplayLink* link : m_Links)
            links.emplace_back(link, link->m_nSerial);
        for (const auto& entry : links)
        {
            PlatformDisplayLink* link = entry.first;
            if (!StillScheduled(m_Links, link, entry.second))
                continue;
            // Missed refreshes count towards the interval, but the surplus is dropped: interval 2
            // with 3 refreshes elapsed fires once and starts again from 0.
            link->m_nRefreshes += int(elapsed);
            if (link->m_nRefreshes < link->m_nFrameInterval)
                continue;
            link->m_nRefreshes = 0;
            std::function<void()> target = link->m_Target;
            fire(target);
        }
    }

    std::vector<std::pair<PlatformTimer*, uint64_t>> timers;
    for (PlatformTimer* timer : m_Timers)
        timers.emplace_back(timer, timer->m_nSerial);
    for (const auto& entry : timers)
    {
        PlatformTimer* timer = entry.first;
        if (!StillScheduled(m_Timers, timer, entry.second) || timer->m_nNextUs > nowUs)
            continue;
        // Skips the ticks that were missed but keeps the rhythm: with interval 10000, due at 10000
        // and now 35000, there is one call and the next is due at 40000. This is done before the
        // call because the timer may be gone after it.
        while (timer->m_nNextUs <= nowUs)
            timer->m_nNextUs += timer->m_nIntervalUs;
        std::function<void()> target = timer->m_Target;
        fire(target);
    }
}

template <typename T>
bool PlatformRunLoop::StillScheduled(const std::vector<T*>& list, T* item, uint64_t serial)
{
    // Compares addresses only; the object is read once it is known to live.
    for (T* live : list)
    {
        // A new object can take a deleted one's address. Its serial differs, so it is not mistaken
        // for the one in the snapshot.
        if (live == item)
            return live->m_nSerial == serial;
    }
    return false;
}

// Moves the loop's clock on without waiting and without reading SDL events, stopping at each due
// moment up to and including the target.
void PlatformRunLoop::RunFor(double seconds)
{
    int64_t target = m_nNowUs + int64_t(seconds * 1e6 + 0.5);
    while (!m_bStopping)
    {
        int64_t next = NextDueMicroseconds();
        if (next > target)
            break;
        m_nNowUs = next;
        FireDue(next);
    }
    // Ends exactly on the target, so successive calls add up. After a stop the clock stays at the
    // last moment fired.
    if (!m_bStopping)
        m_nNowUs = target;
}

void PlatformRunLoop::DeliverTouch(intptr_t fingerId, PlatformTouchPhase phase, int portraitX, int portraitY)
{
    PlatformTouch touch;
    touch.id = fingerId;
    touch.x = float(portraitX);
    touch.y = float(portraitY);

    auto active = std::find_if(m_ActiveTouches.begin(), m_ActiveTouches.end(),
                               [fingerId](const ActiveTouch& t) { return t.id == fingerId; });
    if (phase == kTouchBegan)
    {
        // A second begin for a finger that is already down is ignored; each finger has at most one
        // entry.
        if (active != m_ActiveTouches.end())
            return;
        PlatformWindow* window = PlatformKeyWindow();
        PlatformView* view = window ? window->hitTest(portraitX, portraitY) : nullptr;
        // A touch that hits no view is not recorded, so its later moves and its end are dropped as
        // well.
        if (!view)
            return;
        bool viewBusy = std::any_of(m_ActiveTouches.begin(), m_ActiveTouches.end(),
                                    [view](const ActiveTouch& t) { return t.view == view; });
        // A view without multiple touch keeps its first finger. The second stays ignored until it
        // is lifted and put down again, even if the first leaves meanwhile.
        if (viewBusy && !view->m_bMultipleTouchEnabled)
            return;
        // Recorded before the view is told, so that ForgetView can remove the entry if the view
        // goes away inside its own handler.
        m_ActiveTouches.push_back({fingerId, view});
        view->touchesBegan(&touch, 1);
        return;
    }
    if (active == m_ActiveTouches.end())
        return;
    // The view is read out first because erasing ends the iterator. The entry goes before the
    // call, so a handler may already begin a new touch with the same id.
    PlatformView* view = active->view;
    if (phase != kTouchMoved)
        m_ActiveTouches.erase(active);
    if (phase == kTouchMoved)
        view->touchesMoved(&touch, 1);
    else if (phase == kTouchEnded)
        view->touchesEnded(&touch, 1);
    else
        view->touchesCancelled(&touch, 1);
}

// Entries hold plain view pointers, so this has to run before a view is destroyed. Its fingers get
// no cancel call; their remaining events are simply ignored.
void PlatformRunLoop::ForgetView(const PlatformView* view)
{
    m_ActiveTouches.erase(std::remove_if(m_ActiveTouches.begin(), m_ActiveTouches.end(),
                                         [view](const ActiveTouch& t) { return t.view == view; }),
                          m_ActiveTouches.end());
}

// Uses the orientation at the moment of the event, so a touch that spans a turn of the picture is
// mapped by the new one from then on.
void PlatformRunLoop::InjectLandscapeTouch(intptr_t fingerId, PlatformTouchPhase phase, int x, int y)
{
    int px = 0, py = 0;
    PlatformPictureToPortrait(PlatformPictureOrientation(), x, y, &px, &py);
    DeliverTouch(fingerId, phase, px, py);
}

void PlatformRunLoop::InjectKey(PlatformKey key, bool down)
{
    PlatformWindow* window = PlatformKeyWindow();
    if (window && key != kPlatformKeyNone)
        window->keyEvent(key, down);
}

namespace
{

// A window position (SDL window coordinates) to a point of the picture:
// false outside it, unless `nearest` asks for the nearest point instead (a
// release outside the picture must still end its touch where it left).
bool WindowPointToPicture(Uint32 windowId, double wx, double wy, int* x, int* y, bool nearest = false)
{
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    if (!window)
        return false;
    // Size and fit are worked out anew for each event, so a resized window takes effect at once.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    int pw = 0, ph = 0;
    PlatformPictureSize(PlatformPictureOrientation(), &pw, &ph);
    PlatformLetterbox box = PlatformFitPicture(pw, ph, ww, wh);
    if (!nearest)
        return PlatformWindowToPicture(box, pw, ph, wx, wy, x, y);
    PlatformWindowToNearestPicturePoint(box, pw, ph, wx, wy, x, y);
    return true;
}

} // namespace

void PlatformRunLoop::HandleEvents(IPlatformApplicationDelegate* app, int waitMs)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_Event e;
    // Only the first event is waited for; the loop then drains whatever else is queued without
    // blocking.
    bool have = waitMs > 0 ? SDL_WaitEventTimeout(&e, waitMs) != 0 : SDL_PollEvent(&e) != 0;
    while (have && !m_bStopping)
    {
        int x = 0, y = 0;
        switch (e.type)
        {
        case SDL_QUIT:
            Quit();
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(app, e.window.event);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // The engine makes its own repeats of held keys.
            if (e.key.repeat == 0)
                InjectKey(PlatformKeyForScancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL also makes mouse events out of touches. They already arrive as finger events,
            // and taking both would press twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                break;
            if (e.type == SDL_MOUSEBUTTONDOWN)
            {
                if (WindowPointToPicture(e.button.windowID, e.button.x, e.button.y, &x, &y))
                    InjectLandscapeTouch(kMouseTouchId, kTouchBegan, x, y);
            }
            else
            {
                // A release outside the picture still ends the touch, at the
                // nearest point of the picture.
                if (!WindowPointToPicture(e.button.windowID, e.button.x, e.button.y, &x, &y, true))
                    x = y = 0;
                InjectLandscapeTouch(kMouseTouchId, kTouchEnded, x, y);
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK))
                break;
            // Moves outside the picture are dropped, but the touch stays active and goes on when
            // the pointer returns.
            if (WindowPointToPicture(e.motion.windowID, e.motion.x, e.motion.y, &x, &y))
                InjectLandscapeTouch(kMouseTouchId, kTouchMoved, x, y);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
        {
            SDL_Window* window = SDL_GetWindowFromID(e.tfinger.windowID);
            // A finger event may name no known window; the one under the mouse then stands in, as
            // a size is needed to place the finger.
            if (!window)
                window = SDL_GetMouseFocus();
            if (!window)
                break;
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window, &ww, &wh);
            intptr_t id = kFirstFingerTouchId + intptr_t(e.tfinger.fingerId);
            PlatformTouchPhase phase = e.type == SDL_FINGERDOWN ? kTouchBegan
                                       : e.type == SDL_FINGERUP ? kTouchEnded
                                                                : kTouchMoved;
            // SDL gives finger positions as fractions of the window, so 0.5 across a window 1000
            // wide is 500. A lifted finger is delivered even when no point was found, then at (0,
            // 0), because a touch left open would block its view.
            if (WindowPointToPicture(SDL_GetWindowID(window), e.tfinger.x * ww, e.tfinger.y * wh, &x, &y,
                                     phase == kTouchEnded) ||
                phase == kTouchEnded)
                InjectLandscapeTouch(id, phase, x, y);
            break;
        }
        default:
            break;
        }
        have = SDL_PollEvent(&e) != 0;
    }
}

void PlatformRunLoop::HandleWindowEvent(IPlatformApplicationDelegate* app, int event)
{
    // A minimise may come before the focus loss and a restore after the
    // focus gain: the lifecycle calls keep the phone's order either way.
    switch (event)
    {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        ResignActive(app);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        BecomeActive(app);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (!m_bMinimised)
            EnterBackground(app);
        m_bMinimised = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
        // Restored also follows an un-maximise; only a minimised window
        // comes back to the foreground.
        if (m_bMinimised)
            EnterForeground(app);
        m_bMinimised = false;
        break;
    default:
        break;
    }
}

int PlatformRunLoop::Run(IPlatformApplicationDelegate* app)
{
    QuitSignals signals;
    m_pApp = app;
    // A failed launch ends with exit code 1, unless the app already called for a stop, whose code
    // then stands.
    if (!app->didFinishLaunching())
        Stop(m_bStopping ? m_nExitCode : 1);

    // The clock starts after launching, so a slow launch does not count as missed refreshes. The
    // base carries over loop time that has already passed.
    auto start = std::chrono::steady_clock::now();
    int64_t base = m_nNowUs;
    while (!m_bStopping)
    {
        if (g_nQuitSignal)
        {
            Quit();
            break;
        }
        int64_t next = NextDueMicroseconds();
        // The virtual clock jumps straight to the next due moment, so a run takes no longer than
        // its work, and timing does not depend on the machine's speed.
        if (m_bVirtualClock)
        {
            HandleEvents(app, 0);
            if (m_bStopping)
                break;
            m_nNowUs = next;
            FireDue(next);
            continue;
        }
        int64_t now = base + std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        if (now < next)
        {
            int64_t waitMs = (next - now) / 1000;
            // Less than a millisecond rounds down to 0, which would make HandleEvents poll and
            // this loop spin; hence at least 1. The upper bound keeps the quit signal from waiting
            // long.
            HandleEvents(app, int(std::max<int64_t>(1, std::min<int64_t>(waitMs, 100))));
            continue;
        }
        // Input goes first, so the callbacks about to fire already see it.
        HandleEvents(app, 0);
        if (m_bStopping)
            break;
        m_nNowUs = now;
        FireDue(now);
    }
    // Reached on every way out of the loop, a failed launch included.
    app->willTerminate();
    m_pApp = nullptr;
    // A failed shot only turns success into 1; a failing exit code is kept as it is.
    return m_nExitCode == 0 && m_bShotFailed ? 1 : m_nExitCode;
}
