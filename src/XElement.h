#pragma once
#include "FixedPoint.h"
#include "QuandelArray.h"

#include <cstdint>

class CGameBase;

// A node of the on-screen element tree. The game object is the root, every
// screen and dialog is its child and every widget an element. An element
// owns only the list of its children, never the children themselves.
class CXElement
{
public:
    // Appends itself to the parent's children and takes the parent's focus.
    CXElement(CXElement* parent, CGameBase* game);
    // Releases the pointer capture when this element holds it. It neither
    // deletes its children nor leaves its parent: remove it first.
    virtual ~CXElement();

    virtual bool OnInitElement();
    virtual int Type();
    virtual void InvalidateAll();
    virtual void RunProcess();
    virtual void Draw();
    virtual void Show();
    virtual void Hide();
    virtual void Destroy();
    virtual bool NotifyKeyEvent(int code, int event);
    virtual bool NotifyPointerEvent(int x, int y, int code);
    virtual bool NotifyMultiTouchPointerEvent(int x, int y, int slot, int code);
    virtual bool AddChild(CXElement* child);
    virtual void RemoveChildAt(int index);
    virtual void RemoveChild(CXElement* child);
    virtual CXElement* GetChildPtrAt(int index);
    virtual void SetFocus(CXElement* element);
    virtual void OnSetFocus();
    virtual CXElement* GetActiveObjectPtr();
    virtual void SetPosition(int x, int y, int width, int height);
    virtual TCoordRect2D GetPosition();
    virtual void GetOriginalSize(int& width, int& height);
    virtual bool Contains(int x, int y);
    virtual bool SetNextActiveObject(int key);
    virtual bool SetPrevActiveObject(int key);
    // Message arguments are pointer-sized: some carry pointers.
    virtual int SendMessage(CXElement* target, int code, intptr_t wparam, intptr_t lparam, bool post);
    virtual int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam);
    virtual void SetModal(bool modal);
    virtual bool IsModal();
    virtual bool IsVisible();
    virtual bool IsEnabled();
    virtual bool IsButton();
    virtual int GetSoftKeyId();
    virtual bool IsWidget();
    virtual void CancelActiveState();
    virtual void SetTransparent(bool transparent);
    virtual bool IsTransparent();
    virtual void SetSlideState(int state);
    virtual int ProcessSlideState();

    void SetupSavedMessage(CXElement* target, int code, intptr_t wparam, intptr_t lparam, bool flag);
    // Sends the saved message when its code is not 0 and keeps it stored.
    void SendSavedMessage();
    // The topmost child that is modal and visible, or null.
    CXElement* FindModalChild();

    int GetChildrenCount() const { return m_Children.GetCount(); }
    CXElement* GetParent() const { return m_pParent; }
    CGameBase* GetGame() const { return m_pGame; }

    struct TSavedMessage
    {
        CXElement* target;
        int code;
        intptr_t wparam;
        intptr_t lparam;
        bool flag;
    };

protected:
    // Walks the children from the topmost; used by both pointer routings.
    // Answers the child under the point (null when none) and sets `blocked`
    // when a modal child stops the walk first.
    CXElement* FindChildUnderPoint(int x, int y, bool& blocked);
    // One focus walk over the children, +1 forward or -1 backward.
    bool CycleFocus(int direction);

    CXElement* m_pParent;
    CXElement* m_pActiveObject;
    CQuandelArray<CXElement*> m_Children;
    CGameBase* m_pGame;
    bool m_bVisible;
    bool m_bModal;
    TCoordRect2D m_rcPosition;
    bool m_bTransparent;
    int m_nSlideState;
    int m_nSlideCounter;
    TSavedMessage m_SavedMessage;
};
