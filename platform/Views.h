// A small stand-in for the phone's view hierarchy: views with frames and
// subviews, a window, view controllers with modal presentation, and the
// touch callbacks the run loop delivers to the view under a finger.
#pragma once

#include <cstdint>
#include <vector>

struct PlatformRect
{
    int x = 0, y = 0, width = 0, height = 0;
};

// The main screen's bounds in portrait points, at the origin.
PlatformRect PlatformScreenBounds();

// One finger as the view sees it: a stable identity while it is down and its
// location in the window's portrait points.
struct PlatformTouch
{
    intptr_t id = 0;
    float x = 0, y = 0;
};

enum PlatformTouchPhase
{
    kTouchBegan,
    kTouchMoved,
    kTouchEnded,
    kTouchCancelled,
};

// The keyboard's keys as the game knows them: four directions, select and
// back (the run loop maps the desktop's keys onto them).
enum PlatformKey
{
    kPlatformKeyNone,
    kPlatformKeyLeft,
    kPlatformKeyRight,
    kPlatformKeyUp,
    kPlatformKeyDown,
    kPlatformKeySelect,
    kPlatformKeyBack,
};

class PlatformView
{
public:
    explicit PlatformView(const PlatformRect& frame);
    virtual ~PlatformView();

    virtual void addSubview(PlatformView* view);
    void removeFromSuperview();
    // The topmost subview that contains the point (window coordinates, left
    // and top edges included), else this view when it contains it, else null.
    virtual PlatformView* hitTest(int x, int y);
    bool PointInside(int x, int y) const;

    virtual void touchesBegan(const PlatformTouch* touches, int count);
    virtual void touchesMoved(const PlatformTouch* touches, int count);
    virtual void touchesEnded(const PlatformTouch* touches, int count);
    virtual void touchesCancelled(const PlatformTouch* touches, int count);
    // A key going down or up. A view ignores keys; a window hands them to
    // its topmost subview.
    virtual void keyEvent(PlatformKey key, bool down);

    PlatformRect m_Frame;
    PlatformView* m_pSuperview = nullptr;
    std::vector<PlatformView*> m_Subviews; // back to front; not owned
    bool m_bOpaque = false;
    bool m_bExclusiveTouch = false;
    bool m_bMultipleTouchEnabled = false;
    double m_dContentScale = 1.0;
};

class PlatformWindow : public PlatformView
{
public:
    explicit PlatformWindow(const PlatformRect& frame);
    void keyEvent(PlatformKey key, bool down) override;
    void makeKeyAndVisible();
    bool IsKeyAndVisible() const { return m_bKeyAndVisible; }

private:
    bool m_bKeyAndVisible = false;
};

// The window the run loop hands touches to (the last one made key).
PlatformWindow* PlatformKeyWindow();

class PlatformViewController
{
public:
    PlatformViewController();
    virtual ~PlatformViewController(); // deletes its view

    // Loads the view on first use.
    PlatformView* view();
    bool isViewLoaded() const { return m_pView != nullptr; }
    virtual void loadView();

    // Modal presentation only records the presented controller (not owned).
    void presentModalViewController(PlatformViewController* controller, bool animated);
    void dismissModalViewController(bool animated);
    PlatformViewController* modalViewController() const { return m_pModal; }

    virtual bool shouldAutorotateToInterfaceOrientation(int orientation);
    virtual void didReceiveMemoryWarning();

protected:
    PlatformView* m_pView = nullptr;
    PlatformViewController* m_pModal = nullptr;
};
