/*
 * Keeps the tree of views and the current key window, and finds the view under a point. Parent and
 * child hold plain pointers to each other, so addSubview, removeFromSuperview and the destructor
 * must change both sides together. The end of m_Subviews is the front: hitTest searches from there
 * and the window sends keys there.
 */
#include "platform/Views.h"

#include "platform/Device.h"
#include "platform/RunLoop.h"

#include <algorithm>

namespace
{

PlatformWindow* g_pKeyWindow = nullptr;

} // namespace

PlatformRect PlatformScreenBounds()
{
    const PlatformScreen& screen = PlatformMainScreen();
    PlatformRect bounds;
    bounds.width = screen.boundsWidth;
    bounds.height = screen.boundsHeight;
    return bounds;
}

PlatformView::PlatformView(const PlatformRect& frame) : m_Frame(frame) {}

PlatformView::~PlatformView()
{
    // Children are not deleted, only left without a parent. The key window pointer and the run
    // loop's touches are cleared too, since either would otherwise still point at freed memory.
    removeFromSuperview();
    for (PlatformView* child : m_Subviews)
        child->m_pSuperview = nullptr;
    if (g_pKeyWindow == this)
        g_pKeyWindow = nullptr;
    PlatformRunLoop::Main().ForgetView(this);
}

void PlatformView::addSubview(PlatformView* view)
{
    if (!view || view == this)
        return;
    // Leaving the old parent first keeps a view in one list at a time; adding it again to the same
    // parent brings it to the front.
    view->removeFromSuperview();
    m_Subviews.push_back(view);
    view->m_pSuperview = this;
}

void PlatformView::removeFromSuperview()
{
    if (!m_pSuperview)
        return;
    std::vector<PlatformView*>& list = m_pSuperview->m_Subviews;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_pSuperview = nullptr;
}

bool PlatformView::PointInside(int x, int y) const
{
    return x >= m_Frame.x && y >= m_Frame.y && x < m_Frame.x + m_Frame.width &&
           y < m_Frame.y + m_Frame.height;
}

PlatformView* PlatformView::hitTest(int x, int y)
{
    // A child reaching beyond its parent's frame gets no hits out there. The point is passed down
    // unchanged, so frames at any depth are in window coordinates.
    if (!PointInside(x, y))
        return nullptr;
    for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
    {
        if (PlatformView* hit = (*it)->hitTest(x, y))
            return hit;
    }
    return this;
}

void PlatformView::touchesBegan(const PlatformTouch*, int) {}
void PlatformView::touchesMoved(const PlatformTouch*, int) {}
void PlatformView::touchesEnded(const PlatformTouch*, int) {}
void PlatformView::touchesCancelled(const PlatformTouch*, int) {}
void PlatformView::keyEvent(PlatformKey, bool) {}

PlatformWindow::PlatformWindow(const PlatformRect& frame) : PlatformView(frame) {}

void PlatformWindow::keyEvent(PlatformKey key, bool down)
{
    if (!m_Subviews.empty())
        m_Subviews.back()->keyEvent(key, down);
}

void PlatformWindow::makeKeyAndVisible()
{
    m_bKeyAndVisible = true;
    g_pKeyWindow = this;
}

PlatformWindow* PlatformKeyWindow()
{
    return g_pKeyWindow;
}

PlatformViewController::PlatformViewController() = default;

PlatformViewController::~PlatformViewController()
{
    delete m_pView;
}

PlatformView* PlatformViewController::view()
{
    if (!m_pView)
        loadView();
    return m_pView;
}

void PlatformViewController::loadView()
{
    // An override has to set m_pView to a view made with new, because the destructor deletes it.
    m_pView = new PlatformView(PlatformScreenBounds());
}

void PlatformViewController::presentModalViewController(PlatformViewController* controller, bool)
{
    m_pModal = controller;
}

void PlatformViewController::dismissModalViewController(bool)
{
    m_pModal = nullptr;
}

bool PlatformViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return orientation == 1;
}

void PlatformViewController::didReceiveMemoryWarning() {}
