/*
 * Keeps a tree of screen elements and routes drawing, input, focus and messages through it. The
 * order of the child list is the stacking order: Draw runs from first to last and hit tests from
 * last to first, so the last child is on top. Keys follow the m_pActiveObject chain downwards,
 * pointer events go to the topmost child under the point, and unanswered messages climb through
 * m_pParent until the root returns 0. m_pActiveObject is a bare pointer, so it has to be cleared
 * when its child leaves the list.
 */
#include "XElement.h"

#include "GameBase.h"

// Without a game of its own the element takes the parent's. The saved message starts with code 0,
// which SendSavedMessage treats as nothing to send.
CXElement::CXElement(CXElement* parent, CGameBase* game)
    : m_pParent(parent), m_pActiveObject(nullptr), m_Children(1),
      m_pGame(game ? game : (parent ? parent->m_pGame : nullptr)), m_bVisible(true),
      m_bModal(false), m_rcPosition{0, 0, 0, 0}, m_bTransparent(false), m_nSlideState(0),
      m_nSlideCounter(0), m_SavedMessage{parent, 0, 0, 0, false}
{
    if (parent)
    {
        // Listed before it is focused. SetFocus calls back OnSetFocus while only the base part of
        // this object exists, so an override in a derived class does not run here.
        parent->AddChild(this);
        parent->SetFocus(this);
    }
}

CXElement::~CXElement()
{
    // The game object is itself the root element; by now its own part is gone.
    if (m_pGame && static_cast<CXElement*>(m_pGame) != this && m_pGame->XGetCapture() == this)
        m_pGame->XReleaseCapture();
    // An element deleted while its parent still lists it leaves the parent
    // consistent: no dangling child, focus or background. A parent deleting
    // its children takes each one out first, so this finds nothing then.
    if (m_pParent && m_pParent->m_Children.IndexOf(this) >= 0)
        m_pParent->RemoveChild(this);
    // Children still listed here outlive it: their own deletion must not
    // reach back into this element.
    for (int i = 0; i < m_Children.GetCount(); i++)
        if (m_Children[i] && m_Children[i]->m_pParent == this)
            m_Children[i]->m_pParent = nullptr;
}

bool CXElement::OnInitElement()
{
    return true;
}

int CXElement::Type()
{
    return 0;
}

void CXElement::InvalidateAll() {}

void CXElement::RunProcess() {}

void CXElement::Draw()
{
    if (!m_bVisible)
        return;
    for (int i = 0; i < m_Children.GetCount(); i++)
    {
        CXElement* child = m_Children[i];
        if (!child)
            continue;
        // The child's own flag is kept and put back after drawing, so see-through drawing is lent
        // for one pass only. While lent, the child's IsTransparent passes it on to its own
        // children in the same way.
        bool wasTransparent = child->IsTransparent();
        // Children of a see-through or modal element are drawn see-through.
        bool lend = IsTransparent() || m_bModal;
        if (lend)
            child->SetTransparent(true);
        if (child->m_bVisible)
            child->Draw();
        if (lend)
            child->SetTransparent(wasTransparent);
    }
}

// Shows the whole subtree, including descendants that were hidden one by one before. Hide changes
// only this element's own flag.
void CXElement::Show()
{
    m_bVisible = true;
    for (int i = 0; i < m_Children.GetCount(); i++)
        if (m_Children[i])
            m_Children[i]->Show();
}

void CXElement::Hide()
{
    m_bVisible = false;
    // A hidden element must not stay in the parent's key path, so the parent is left without
    // focus; no sibling takes over.
    if (m_pParent && m_pParent->m_pActiveObject == this)
        m_pParent->m_pActiveObject = nullptr;
}

// Detaches the element but does not delete it. With m_pParent null the destructor has no parent to
// leave, and messages that would climb further end here with 0.
void CXElement::Destroy()
{
    Hide();
    if (m_pParent)
        m_pParent->RemoveChild(this);
    m_pParent = nullptr;
}

// Passes the key down the focus chain. An element with nothing focused answers false, so a key
// that reaches a plain leaf counts as unhandled.
bool CXElement::NotifyKeyEvent(int code, int event)
{
    if (!m_bVisible || !m_pActiveObject)
        return false;
    return m_pActiveObject->NotifyKeyEvent(code, event);
}

CXElement* CXElement::FindChildUnderPoint(int x, int y, bool& blocked)
{
    blocked = false;
    for (int i = m_Children.GetCount() - 1; i >= 0; i--)
    {
        CXElement* child = m_Children[i];
        if (!child)
            continue;
        // Tested before the modal check, so a modal child still receives the events that fall
        // inside it.
        if (child->IsVisible() && child->Contains(x, y))
            return child;
        // Nothing below a modal child sees the event, shown or not.
        if (child->IsModal())
        {
            blocked = true;
            return nullptr;
        }
    }
    return nullptr;
}

bool CXElement::NotifyPointerEvent(int x, int y, int code)
{
    if (!m_bVisible)
        return false;
    bool blocked = false;
    CXElement* child = FindChildUnderPoint(x, y, blocked);
    // With no child hit, the event counts as handled only when a modal child swallowed it.
    if (!child)
        return blocked;
    // Set directly rather than through SetFocus, so a press moves the key focus without calling
    // OnSetFocus. The child's own answer is ignored: being hit is enough to count as handled.
    m_pActiveObject = child;
    child->NotifyPointerEvent(x, y, code);
    return true;
}

bool CXElement::NotifyMultiTouchPointerEvent(int x, int y, int slot, int code)
{
    if (!m_bVisible)
        return false;
    bool blocked = false;
    CXElement* child = FindChildUnderPoint(x, y, blocked);
    if (!child)
        return blocked;
    // Unlike the single-pointer path, this leaves the focus where it was, so several fingers do
    // not pull it back and forth.
    child->NotifyMultiTouchPointerEvent(x, y, slot, code);
    return true;
}

bool CXElement::AddChild(CXElement* child)
{
    return m_Children.Add(child) != 0;
}

void CXElement::RemoveChildAt(int index)
{
    InvalidateAll();
    if (index < 0 || index >= m_Children.GetCount())
        return;
    // Compared while the index still names this child; after RemoveAt the same index would name
    // its successor.
    if (m_pActiveObject == m_Children[index])
        m_pActiveObject = nullptr;
    m_Children.RemoveAt(index);
}

void CXElement::RemoveChild(CXElement* child)
{
    InvalidateAll();
    int index = m_Children.IndexOf(child);
    if (index >= 0)
        RemoveChildAt(index);
}

CXElement* CXElement::GetChildPtrAt(int index)
{
    if (index < 0 || index >= m_Children.GetCount())
        return nullptr;
    return m_Children[index];
}

void CXElement::SetFocus(CXElement* element)
{
    m_pActiveObject = element;
    if (element)
        element->OnSetFocus();
}

void CXElement::OnSetFocus() {}

CXElement* CXElement::GetActiveObjectPtr()
{
    return m_pActiveObject;
}

void CXElement::SetPosition(int x, int y, int width, int height)
{
    m_rcPosition = TCoordRect2D{x, y, width, height};
}

TCoordRect2D CXElement::GetPosition()
{
    return m_rcPosition;
}

void CXElement::GetOriginalSize(int& width, int& height)
{
    width = m_rcPosition.width;
    height = m_rcPosition.height;
}

// The routing above hands x and y to children unchanged, so parent and child rectangles share one
// coordinate space.
bool CXElement::Contains(int x, int y)
{
    return PtInRect(x, y, &m_rcPosition) != 0;
}

bool CXElement::CycleFocus(int direction)
{
    int count = m_Children.GetCount();
    if (!m_pActiveObject)
    {
        if (count == 0)
            return true;
        // With nothing focused the walk starts from child 0, so with three children +1 tries child
        // 1 first and -1 tries child 2.
        m_pActiveObject = m_Children[0];
    }
    if (count < 2)
        return false;
    int index = m_Children.IndexOf(m_pActiveObject);
    if (index < 0)
        return false;
    for (int step = 0; step < count; step++)
    {
        // Adding count keeps the remainder from going negative: from child 0 of 3 backwards, (0 -
        // 1 + 3) % 3 is 2. The last of the count steps comes back to the starting child, so it is
        // kept if no other is visible.
        index = (index + direction + count) % count;
        CXElement* child = m_Children[index];
        m_pActiveObject = child;
        if (!child)
            continue;
        // Hidden children passed on the way are also focused and told so; the walk ends at the
        // first visible one.
        child->OnSetFocus();
        if (child->IsVisible())
            return true;
    }
    return false;
}

bool CXElement::SetNextActiveObject(int)
{
    return CycleFocus(+1);
}

bool CXElement::SetPrevActiveObject(int)
{
    return CycleFocus(-1);
}

int CXElement::SendMessage(CXElement* target, int code, intptr_t wparam, intptr_t lparam, bool)
{
    // No target means the parent. The receiver is told that this element is the sender, and
    // OnMessage keeps that sender while the message climbs.
    CXElement* receiver = target ? target : m_pParent;
    return receiver ? receiver->OnMessage(this, code, wparam, lparam) : 0;
}

int CXElement::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    return m_pParent ? m_pParent->OnMessage(sender, code, wparam, lparam) : 0;
}

void CXElement::SetModal(bool modal)
{
    m_bModal = modal;
}

bool CXElement::IsModal()
{
    return m_bModal;
}

bool CXElement::IsVisible()
{
    return m_bVisible;
}

bool CXElement::IsEnabled()
{
    return true;
}

bool CXElement::IsButton()
{
    return false;
}

int CXElement::GetSoftKeyId()
{
    return 0;
}

bool CXElement::IsWidget()
{
    return false;
}

void CXElement::CancelActiveState() {}

void CXElement::SetTransparent(bool transparent)
{
    m_bTransparent = transparent;
}

bool CXElement::IsTransparent()
{
    return m_bTransparent;
}

void CXElement::SetSlideState(int state)
{
    m_nSlideState = state;
    // Any nonzero state starts with a count of 1, which ProcessSlideState uses up in one call.
    m_nSlideCounter = state != 0 ? 1 : 0;
}

int CXElement::ProcessSlideState()
{
    // State 2 counts down to 0 and then stays in force until SetSlideState is called; state 1
    // falls back to 0 as its count runs out, here on the first call.
    if (m_nSlideState == 2)
    {
        if (m_nSlideCounter > 0)
            m_nSlideCounter--;
    }
    else if (m_nSlideState == 1)
    {
        m_nSlideCounter--;
        if (m_nSlideCounter < 1)
            SetSlideState(0);
    }
    return 0;
}

void CXElement::SetupSavedMessage(CXElement* target, int code, intptr_t wparam, intptr_t lparam, bool flag)
{
    m_SavedMessage = TSavedMessage{target, code, wparam, lparam, flag};
}

void CXElement::SendSavedMessage()
{
    if (m_SavedMessage.code == 0)
        return;
    // The receiver may delete this element (even the whole tree), so nothing
    // here touches `this` once the message is on its way.
    TSavedMessage message = m_SavedMessage;
    SendMessage(message.target, message.code, message.wparam, message.lparam, message.flag);
}

CXElement* CXElement::FindModalChild()
{
    for (int i = m_Children.GetCount() - 1; i >= 0; i--)
    {
        CXElement* child = m_Children[i];
        // A hidden modal child is passed over here, although it still blocks the pointer walk in
        // FindChildUnderPoint.
        if (child && child->IsModal() && child->IsVisible())
            return child;
    }
    return nullptr;
}
