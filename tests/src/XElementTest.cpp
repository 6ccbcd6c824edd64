/*
 * Tests how a tree of CXElement objects passes pointer, touch, key, draw and message calls between
 * parents and children, and how focus, modality, visibility and deletion change those paths.
 * RecordingElement appends a line to a log the caller owns for the calls it overrides, RootElement
 * adds message recording, and Tree joins one root and three children on a single log. Tests mostly
 * set up state, clear the log, make a call, then compare the log with an exact list, so both the
 * order and the absence of entries count. Many calls on the root name the CXElement version
 * explicitly, which skips the recording override and leaves only the children's entries.
 */
#include "XElement.h"

#include "GameBaseTestGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// An element that writes what happens to it into a shared log.
class RecordingElement : public CXElement
{
public:
    RecordingElement(CXElement* parent, std::string name, std::vector<std::string>* log)
        : CXElement(parent, nullptr), m_Name(std::move(name)), m_pLog(log)
    {
    }

    void OnSetFocus() override { Write("focus " + m_Name); }
    // Logs without calling the base, so an invalidation shows up once, on the element that was
    // asked.
    void InvalidateAll() override { Write("invalidate " + m_Name); }
    void Draw() override
    {
        // Written before the base call, so a parent's entry comes ahead of its children's. The
        // flag is read at draw time, so a transparency lent by the parent for this one draw is
        // visible in the entry.
        Write("draw " + m_Name + (IsTransparent() ? " transparent" : ""));
        CXElement::Draw();
    }
    // Drops the base answer and returns false. A parent that still answers true after passing an
    // event here therefore does not take its answer from the child.
    bool NotifyPointerEvent(int x, int y, int code) override
    {
        Write("pointer " + m_Name + " " + std::to_string(code));
        CXElement::NotifyPointerEvent(x, y, code);
        return false;
    }
    bool NotifyMultiTouchPointerEvent(int x, int y, int slot, int code) override
    {
        Write("touch " + m_Name + " " + std::to_string(slot) + " " + std::to_string(code));
        return CXElement::NotifyMultiTouchPointerEvent(x, y, slot, code);
    }
    // The answer comes from m_bHandlesKeys and not from the base, so a test can choose it and see
    // whether the parent hands it on.
    bool NotifyKeyEvent(int code, int event) override
    {
        Write("key " + m_Name + " " + std::to_string(code) + " " + std::to_string(event));
        CXElement::NotifyKeyEvent(code, event);
        return m_bHandlesKeys;
    }

    bool m_bHandlesKeys = true;

private:
    void Write(const std::string& entry)
    {
        // A null log makes the element silent.
        if (m_pLog)
            m_pLog->push_back(entry);
    }

    std::string m_Name;
    // Not owned. The log must outlive the element, which is why tests declare it before the
    // elements that write to it.
    std::vector<std::string>* m_pLog;
};

// The root of a test tree: it answers messages and can delete the tree
// while handling one, as the game object does when it switches screens.
class RootElement : public RecordingElement
{
public:
    explicit RootElement(std::vector<std::string>* log) : RecordingElement(nullptr, "root", log) {}

    // Keeps a record of the message, then deletes the chosen element if one is set. The 7 differs
    // from the 0 that an element without a parent answers, so a test can tell that the message got
    // this far.
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override
    {
        m_Received.push_back(Message{sender, code, wparam, lparam});
        if (m_pDeleteOnMessage)
        {
            CXElement* doomed = m_pDeleteOnMessage;
            // Cleared before the delete so that a later message cannot delete the same element
            // twice.
            m_pDeleteOnMessage = nullptr;
            RemoveChild(doomed);
            delete doomed;
        }
        return 7;
    }

    struct Message
    {
        // Compare this as an address only: the sender may already have been deleted by the time a
        // test looks at it.
        CXElement* sender;
        int code;
        intptr_t wparam;
        intptr_t lparam;
    };
    std::vector<Message> m_Received;
    CXElement* m_pDeleteOnMessage = nullptr;
};

// A root with three 10x10 children; the middle one overlaps both others.
struct Tree
{
    // The member order matters: the log is built first and destroyed last, and the root exists
    // before the children that take its address.
    std::vector<std::string> log;
    RootElement root{&log};
    RecordingElement a{&root, "a", &log};
    RecordingElement b{&root, "b", &log};
    RecordingElement c{&root, "c", &log};

    Tree()
    {
        root.SetPosition(0, 0, 100, 100);
        a.SetPosition(0, 0, 10, 10);
        b.SetPosition(5, 0, 10, 10);
        c.SetPosition(12, 0, 10, 10);
        // Drops whatever construction and positioning logged, so a test starts from an empty log.
        log.clear();
    }
    ~Tree()
    {
        // Elements are removed from their parent before they are deleted.
        c.Destroy();
        b.Destroy();
        a.Destroy();
    }
};

TEST(XElementTest, ConstructorAppendsAndFocuses)
{
    std::vector<std::string> log;
    RootElement root(&log);
    EXPECT_EQ(nullptr, root.GetParent());
    RecordingElement first(&root, "first", &log);
    RecordingElement second(&root, "second", &log);
    EXPECT_EQ(2, root.GetChildrenCount());
    EXPECT_EQ(&first, root.GetChildPtrAt(0));
    EXPECT_EQ(&second, root.GetChildPtrAt(1));
    EXPECT_EQ(&second, root.GetActiveObjectPtr());
    EXPECT_EQ(&root, first.GetParent());
    // The focus is given while the child is still being built, so only the
    // base OnSetFocus runs.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(nullptr, root.GetChildPtrAt(2));
    EXPECT_EQ(nullptr, root.GetChildPtrAt(-1));
    EXPECT_TRUE(first.IsVisible());
    EXPECT_FALSE(first.IsModal());
    EXPECT_FALSE(first.IsTransparent());
    EXPECT_EQ(0, first.Type());
    second.Destroy();
    first.Destroy();
}

TEST(XElementTest, ContainsIncludesAllEdges)
{
    // With position 0 and size 10, the point 10 is still inside and 11 is not, so a 10 wide
    // element accepts eleven x values.
    CXElement e(nullptr, nullptr);
    e.SetPosition(0, 0, 10, 10);
    struct Case
    {
        int x;
        int y;
        bool inside;
    };
    const Case cases[] = {{0, 0, true},    {10, 10, true},  {10, 0, true}, {0, 10, true},
                          {11, 10, false}, {10, 11, false}, {-1, 5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, e.Contains(c.x, c.y)) << c.x << ", " << c.y;
    // Starts at 0 so that the 10 checked below can only come from the call.
    int w = 0;
    int h = 0;
    e.GetOriginalSize(w, h);
    EXPECT_EQ(10, w);
    EXPECT_EQ(10, h);
}

TEST(XElementTest, PointerGoesToTheTopmostVisibleChildUnderIt)
{
    // One row per situation. In the rows where b or a is hit, the log holds the pointer entry but
    // no focus entry: the focus moves to the child without OnSetFocus being called.
    struct Case
    {
        const char* name;
        int x;
        void (*prepare)(Tree&);
        // True also when a modal child swallows the event and no child sees it. It is false only
        // in the row where nothing is hit and nothing is modal.
        bool answer;
        std::vector<std::string> log;
        int focusIndex; // -1: focus unchanged on c
    };
    const Case cases[] = {
        {"overlap goes to the later child", 7, [](Tree&) {}, true, {"pointer b 1"}, 1},
        {"only a", 2, [](Tree&) {}, true, {"pointer a 1"}, 0},
        {"hidden later child is skipped", 7, [](Tree& t) { t.b.Hide(); }, true, {"pointer a 1"}, 0},
        {"nothing under the point", 50, [](Tree&) {}, false, {}, -1},
        {"invisible modal child blocks",
         2,
         [](Tree& t)
         {
             t.c.SetModal(true);
             t.c.Hide();
         },
         true,
         {},
         -1},
        {"visible modal child outside the point blocks",
         2,
         [](Tree& t) { t.c.SetModal(true); },
         true,
         {},
         -1},
        {"modal child under the point gets it",
         14,
         [](Tree& t) { t.c.SetModal(true); },
         true,
         {"pointer c 1"},
         2},
    };
    for (const Case& c : cases)
    {
        Tree t;
        // Runs before the focus is set, because hiding c afterwards would clear the root's focus
        // and spoil the rows that expect it to stay on c.
        c.prepare(t);
        t.root.SetFocus(&t.c);
        t.log.clear();
        // The point has y = 5, inside the height of all three children, so x alone decides which
        // are hit.
        EXPECT_EQ(c.answer, t.root.CXElement::NotifyPointerEvent(c.x, 5, 1)) << c.name;
        EXPECT_EQ(c.log, t.log) << c.name;
        CXElement* expectedFocus = c.focusIndex < 0 ? &t.c : t.root.GetChildPtrAt(c.focusIndex);
        EXPECT_EQ(expectedFocus, t.root.GetActiveObjectPtr()) << c.name;
    }
}

TEST(XElementTest, HiddenElementSeesNoPointer)
{
    Tree t;
    t.root.Hide();
    // The point lies on a, which is visible itself; the hidden root alone stops the event.
    EXPECT_FALSE(t.root.CXElement::NotifyPointerEvent(2, 5, 1));
    EXPECT_TRUE(t.log.empty());
}

TEST(XElementTest, ExtraTouchesFollowTheSameWalkWithoutMovingTheFocus)
{
    Tree t;
    t.root.SetFocus(&t.a);
    t.log.clear();
    // The point hits a and b, and b wins as the later child, as with a plain pointer event. The
    // focus stays on a, where a plain pointer event would have moved it to b.
    EXPECT_TRUE(t.root.CXElement::NotifyMultiTouchPointerEvent(7, 5, 3, 2));
    EXPECT_EQ((std::vector<std::string>{"touch b 3 2"}), t.log);
    EXPECT_EQ(&t.a, t.root.GetActiveObjectPtr());
    t.c.SetModal(true);
    EXPECT_TRUE(t.root.CXElement::NotifyMultiTouchPointerEvent(2, 5, 1, 1));
    // Still the one entry from the first touch: the modal c blocks a, yet the root answers true.
    EXPECT_EQ(1u, t.log.size());
}

TEST(XElementTest, KeysGoToTheFocus)
{
    Tree t;
    t.root.SetFocus(&t.b);
    t.log.clear();
    EXPECT_TRUE(t.root.CXElement::NotifyKeyEvent(4, 1));
    // Unlike pointer events, a key event returns the focused child's own answer, so this turns the
    // root's answer to false although b does receive the key.
    t.b.m_bHandlesKeys = false;
    EXPECT_FALSE(t.root.CXElement::NotifyKeyEvent(5, 2));
    EXPECT_EQ((std::vector<std::string>{"key b 4 1", "key b 5 2"}), t.log);
    t.root.SetFocus(nullptr);
    EXPECT_FALSE(t.root.CXElement::NotifyKeyEvent(4, 1));
    t.root.SetFocus(&t.b);
    // The focus is still on b here, so the false below comes from the root being hidden.
    t.root.Hide();
    EXPECT_FALSE(t.root.CXElement::NotifyKeyEvent(4, 1));
}

TEST(XElementTest, FocusCycling)
{
    // A hidden child is not passed over silently: it is given the focus first and then left. With
    // b hidden and the focus on a, going forward logs "focus b" and then "focus c".
    struct Case
    {
        const char* name;
        bool forward;
        // Without a focus the walk counts from index 0 and then takes its step, so next lands on
        // index 1 and prev wraps round to index 2.
        int focusIndex;  // -1: no focus
        int hiddenIndex; // -1: all visible
        bool answer;
        int newFocusIndex;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"next wraps from the last", true, 2, -1, true, 0, {"focus a"}},
        {"next skips a hidden child", true, 0, 1, true, 2, {"focus b", "focus c"}},
        {"next without focus starts at the first", true, -1, -1, true, 1, {"focus b"}},
        {"prev wraps from the first", false, 0, -1, true, 2, {"focus c"}},
        {"prev skips a hidden child", false, 2, 1, true, 0, {"focus b", "focus a"}},
        {"prev without focus lands on the last", false, -1, -1, true, 2, {"focus c"}},
    };
    for (const Case& c : cases)
    {
        Tree t;
        // Hidden before the focus is set, since hiding the focused child would clear the focus.
        if (c.hiddenIndex >= 0)
            t.root.GetChildPtrAt(c.hiddenIndex)->Hide();
        t.root.SetFocus(c.focusIndex >= 0 ? t.root.GetChildPtrAt(c.focusIndex) : nullptr);
        t.log.clear();
        bool answer = c.forward ? t.root.SetNextActiveObject(0) : t.root.SetPrevActiveObject(0);
        EXPECT_EQ(c.answer, answer) << c.name;
        EXPECT_EQ(t.root.GetChildPtrAt(c.newFocusIndex), t.root.GetActiveObjectPtr()) << c.name;
        EXPECT_EQ(c.log, t.log) << c.name;
    }
}

TEST(XElementTest, FocusCyclingEdgeCases)
{
    std::vector<std::string> log;
    RootElement empty(&log);
    EXPECT_TRUE(empty.SetNextActiveObject(0)); // no children, no focus

    Tree t;
    t.a.Hide();
    t.b.Hide();
    t.c.Hide();
    // Focus can be given to a hidden child. It is set after the hiding because Hide would have
    // cleared it.
    t.root.SetFocus(&t.a);
    t.log.clear();
    EXPECT_FALSE(t.root.SetNextActiveObject(0)); // a full pass finds none visible
    EXPECT_EQ((std::vector<std::string>{"focus b", "focus c", "focus a"}), t.log);

    CXElement stranger(nullptr, nullptr);
    t.root.SetFocus(&stranger);
    EXPECT_FALSE(t.root.SetPrevActiveObject(0)); // the focus is not a child

    RootElement single(&log);
    RecordingElement only(&single, "only", &log);
    // A lone child gives false even though it is visible, so false does not only mean that no
    // child can be seen. An empty parent, by contrast, gives true above.
    EXPECT_FALSE(single.SetNextActiveObject(0));
    only.Destroy();
}

TEST(XElementTest, HideClearsTheParentsFocusAndShowRecurses)
{
    Tree t;
    t.root.SetFocus(&t.b);
    t.a.Hide();
    EXPECT_EQ(&t.b, t.root.GetActiveObjectPtr()); // not the focus: unchanged
    t.b.Hide();
    EXPECT_EQ(nullptr, t.root.GetActiveObjectPtr());

    std::vector<std::string> log;
    RecordingElement grandchild(&t.c, "grandchild", &log);
    grandchild.Hide();
    t.c.Hide();
    // One call on the root brings back a, b, c and the grandchild, two levels down, although each
    // was hidden on its own.
    t.root.Show();
    EXPECT_TRUE(t.a.IsVisible());
    EXPECT_TRUE(t.b.IsVisible());
    EXPECT_TRUE(t.c.IsVisible());
    EXPECT_TRUE(grandchild.IsVisible());
    grandchild.Destroy();
}

TEST(XElementTest, DestroyHidesAndLeavesTheParent)
{
    Tree t;
    t.root.SetFocus(&t.b);
    t.log.clear();
    t.b.Destroy();
    EXPECT_FALSE(t.b.IsVisible());
    // Destroy clears the parent pointer, whereas RemoveChildAt leaves it in place.
    EXPECT_EQ(nullptr, t.b.GetParent());
    EXPECT_EQ(2, t.root.GetChildrenCount());
    EXPECT_EQ(&t.c, t.root.GetChildPtrAt(1));
    EXPECT_EQ(nullptr, t.root.GetActiveObjectPtr());
    EXPECT_EQ((std::vector<std::string>{"invalidate root", "invalidate root"}), t.log);
}

// The screens delete elements without removing them first: the parent
// must not keep the dangling child or focus. The sanitizers guard the walks.
TEST(XElementTest, ADeletedChildLeavesItsParent)
{
    struct Case
    {
        const char* name;
        bool focusTheDoomed;
    };
    const Case cases[] = {{"focused child", true}, {"other child", false}};
    for (const Case& c : cases)
    {
        std::vector<std::string> log;
        RootElement root(&log);
        root.SetPosition(0, 0, 100, 100);
        RecordingElement* kept = new RecordingElement(&root, "kept", &log);
        RecordingElement* doomed = new RecordingElement(&root, "doomed", &log);
        // Placed under the point (5, 5) used below, so the pointer walk would reach this element
        // if the root still listed it.
        doomed->SetPosition(0, 0, 10, 10);
        root.SetFocus(c.focusTheDoomed ? doomed : kept);
        delete doomed;
        EXPECT_EQ(1, root.GetChildrenCount()) << c.name;
        EXPECT_EQ(kept, root.GetChildPtrAt(0)) << c.name;
        EXPECT_EQ(c.focusTheDoomed ? nullptr : kept, root.GetActiveObjectPtr()) << c.name;
        // Drops the entries from the set-up, so any that names the doomed element must come from
        // the three walks below.
        log.clear();
        root.Draw();
        root.NotifyKeyEvent(5, 1);
        root.NotifyPointerEvent(5, 5, 1);
        for (const std::string& entry : log)
            EXPECT_EQ(std::string::npos, entry.find("doomed")) << c.name << ": " << entry;
        delete kept;
        EXPECT_EQ(0, root.GetChildrenCount()) << c.name;
    }
}

// Children a plain element leaves behind when it goes are orphans, so that
// deleting them later does not reach the deleted parent.
TEST(XElementTest, ChildrenOfADeletedElementHaveNoParent)
{
    std::vector<std::string> log;
    RootElement* root = new RootElement(&log);
    RecordingElement* child = new RecordingElement(root, "child", &log);
    RecordingElement* grandchild = new RecordingElement(child, "grandchild", &log);
    // Deleting an element does not delete its children. Only the direct child loses its parent
    // pointer; the grandchild stays attached to the child until that one is deleted too.
    delete root;
    EXPECT_EQ(nullptr, child->GetParent());
    EXPECT_EQ(child, grandchild->GetParent());
    delete child;
    EXPECT_EQ(nullptr, grandchild->GetParent());
    delete grandchild;
}

TEST(XElementTest, RemoveChildAtOutOfRangeOnlyInvalidates)
{
    // With three children, 3 is the first index past the end.
    const int indexes[] = {-1, 3};
    for (int index : indexes)
    {
        Tree t;
        t.root.RemoveChildAt(index);
        EXPECT_EQ(3, t.root.GetChildrenCount()) << index;
        EXPECT_EQ((std::vector<std::string>{"invalidate root"}), t.log) << index;
    }
    Tree t;
    CXElement stranger(nullptr, nullptr);
    t.root.RemoveChild(&stranger);
    EXPECT_EQ(3, t.root.GetChildrenCount());
    // Removing an element that is not a child acts like a bad index: one invalidation of the root
    // and no change to the children.
    EXPECT_EQ(1u, t.log.size());

    // A removed child keeps its parent pointer and is not deleted.
    t.root.RemoveChildAt(0);
    EXPECT_EQ(&t.root, t.a.GetParent());
    EXPECT_EQ(&t.b, t.root.GetChildPtrAt(0));
    t.root.AddChild(&t.a); // so the tree's teardown finds it
}

TEST(XElementTest, DrawLendsTransparencyToChildrenOfTransparentOrModalParents)
{
    struct Case
    {
        const char* name;
        bool transparent;
        bool modal;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"plain", false, false, {"draw root", "draw a", "draw b transparent", "draw c"}},
        {"transparent",
         true,
         false,
         {"draw root transparent", "draw a transparent", "draw b transparent", "draw c transparent"}},
        {"modal",
         false,
         true,
         {"draw root", "draw a transparent", "draw b transparent", "draw c transparent"}},
    };
    for (const Case& c : cases)
    {
        Tree t;
        t.b.SetTransparent(true);
        t.root.SetTransparent(c.transparent);
        t.root.SetModal(c.modal);
        t.root.Draw();
        EXPECT_EQ(c.log, t.log) << c.name;
        // Every child gets its own flag back.
        EXPECT_FALSE(t.a.IsTransparent()) << c.name;
        EXPECT_TRUE(t.b.IsTransparent()) << c.name;
        EXPECT_FALSE(t.c.IsTransparent()) << c.name;
    }
    Tree t;
    t.b.Hide();
    t.root.Draw();
    EXPECT_EQ((std::vector<std::string>{"draw root", "draw a", "draw c"}), t.log);
    t.log.clear();
    t.root.Hide();
    // Calls the base directly, because the override would log the root before the base checks
    // visibility.
    t.root.CXElement::Draw();
    EXPECT_TRUE(t.log.empty());
}

TEST(XElementTest, MessagesClimbToTheRoot)
{
    Tree t;
    std::vector<std::string> log;
    RecordingElement grandchild(&t.a, "grandchild", &log);
    // The first argument is not what the root sees as sender: null is passed here and the
    // grandchild arrives. Likewise b passes the grandchild below and b arrives.
    EXPECT_EQ(7, grandchild.SendMessage(nullptr, 600, 1, 2, false));
    EXPECT_EQ(7, grandchild.OnMessage(&t.b, 601, 3, 4));
    EXPECT_EQ(7, t.b.SendMessage(&grandchild, 602, 5, 6, true));
    ASSERT_EQ(3u, t.root.m_Received.size());
    EXPECT_EQ(&grandchild, t.root.m_Received[0].sender);
    EXPECT_EQ(600, t.root.m_Received[0].code);
    EXPECT_EQ(&t.b, t.root.m_Received[1].sender); // the sender travels unchanged
    EXPECT_EQ(&t.b, t.root.m_Received[2].sender);
    EXPECT_EQ(6, t.root.m_Received[2].lparam);

    CXElement orphan(nullptr, nullptr);
    EXPECT_EQ(0, orphan.SendMessage(nullptr, 600, 0, 0, false));
    // Without a parent there is nobody to pass the message to, and the answer is 0.
    EXPECT_EQ(0, orphan.OnMessage(&orphan, 600, 0, 0));
    grandchild.Destroy();
}

TEST(XElementTest, SavedMessage)
{
    Tree t;
    t.a.SendSavedMessage(); // code 0: nothing
    EXPECT_TRUE(t.root.m_Received.empty());
    t.a.SetupSavedMessage(nullptr, 1003, 11, 12, true);
    t.a.SendSavedMessage();
    t.a.SendSavedMessage(); // still stored: sent again
    ASSERT_EQ(2u, t.root.m_Received.size());
    EXPECT_EQ(1003, t.root.m_Received[1].code);
    EXPECT_EQ(11, t.root.m_Received[1].wparam);
    // Storing code 0 is how a saved message is switched off, since sending does not clear it.
    t.a.SetupSavedMessage(nullptr, 0, 0, 0, false);
    t.a.SendSavedMessage();
    EXPECT_EQ(2u, t.root.m_Received.size());
}

TEST(XElementTest, SavedMessageMayDeleteItsSender)
{
    std::vector<std::string> log;
    RootElement root(&log);
    RecordingElement* screen = new RecordingElement(&root, "screen", &log);
    screen->SetupSavedMessage(nullptr, 1001, 0, 0, false);
    root.m_pDeleteOnMessage = screen;
    screen->SendSavedMessage(); // the receiver deletes the sender; ASan guards this
    // From here on screen points to a deleted element, so the checks go through the root only.
    EXPECT_EQ(1u, root.m_Received.size());
    EXPECT_EQ(0, root.GetChildrenCount());
}

TEST(XElementTest, FindModalChildTakesTheTopmostVisibleModal)
{
    Tree t;
    EXPECT_EQ(nullptr, t.root.FindModalChild());
    t.a.SetModal(true);
    t.b.SetModal(true);
    EXPECT_EQ(&t.b, t.root.FindModalChild());
    // A hidden modal child is ignored here, so a is found instead. The pointer walk differs: there
    // a hidden modal child still blocks.
    t.b.Hide();
    EXPECT_EQ(&t.a, t.root.FindModalChild());
}

TEST(XElementTest, SlideState)
{
    CXElement e(nullptr, nullptr);
    e.SetSlideState(1);
    EXPECT_EQ(0, e.ProcessSlideState());
    // A single slide ends at its first step; a counting slide stops at 0.
    struct Probe : CXElement
    {
        Probe() : CXElement(nullptr, nullptr) {}
        int State() const { return m_nSlideState; }
        int Counter() const { return m_nSlideCounter; }
    };
    Probe p;
    p.SetSlideState(1);
    EXPECT_EQ(1, p.Counter());
    p.ProcessSlideState();
    EXPECT_EQ(0, p.State());
    EXPECT_EQ(0, p.Counter());
    // State 2 outlives its steps: after two of them the counter is 0 but the state is still 2,
    // whereas state 1 fell back to 0 after one step.
    p.SetSlideState(2);
    p.ProcessSlideState();
    p.ProcessSlideState();
    EXPECT_EQ(2, p.State());
    EXPECT_EQ(0, p.Counter());
    p.SetSlideState(0);
    EXPECT_EQ(0, p.Counter());
}

TEST(XElementTest, GameComesFromTheParentAndDeletionReleasesItsCapture)
{
    gamebase_test::TestGame game;
    // No game is passed, so the one GetGame returns comes from the parent, and the button below
    // gets it through the screen in turn.
    CXElement* screen = new CXElement(&game, nullptr);
    CXElement* button = new CXElement(screen, nullptr);
    CXElement* other = new CXElement(screen, &game);
    EXPECT_EQ(&game, screen->GetGame());
    EXPECT_EQ(&game, button->GetGame());

    // The game keeps a pointer to the button, which has to be gone once the button is deleted.
    // Deleting another element must leave it alone.
    game.XSetCapture(button);
    other->Destroy();
    delete other; // not the holder: the capture stays
    EXPECT_EQ(button, game.XGetCapture());
    button->Destroy();
    delete button;
    EXPECT_EQ(nullptr, game.XGetCapture());
    screen->Destroy();
    delete screen;

    CXElement orphan(nullptr, nullptr);
    EXPECT_EQ(nullptr, orphan.GetGame());
}

} // namespace
