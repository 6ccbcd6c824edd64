#include "XCachedTemplateRoot.h"

#include "GameBase.h"
#include "LogCapture.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// Two pages on one root: "acn_next" swaps page 1 for page 2 and is bound
// to a button inside page 2, so its inverse is kept; "acn_note" creates a
// picture no binding names, so it is not.
const char* const kLayout = R"(
root = "root_test"
  child = "dlg_page1"
  end
  actions
    onCommand = "btn_next", "acn_next"
    onCommand = "btn_p2", "acn_next"
    onCommand = "btn_back", "actionBack"
    onCommand = "btn_note", "acn_note"
  end
end

dialog = "dlg_page1"
  size = 200, 100
  modal = position
  child = "img_a"
  end
  child = "btn_next"
    position = 10, 10
  end
  child = "dlg_inner"
    position = 100, 10
  end
  child = "btn_note"
    position = 10, 50
  end
end

dialog = "dlg_inner"
  size = 20, 20
  modal = children
end

dialog = "dlg_page2"
  size = 200, 100
  modal = position
  child = "btn_p2"
  end
  child = "btn_back"
    position = 50, 0
  end
end

image = "img_a"
  set = "pic"
end

button = "btn_next"
  set = "pic"
end

button = "btn_note"
  set = "pic"
end

button = "btn_p2"
  set = "pic"
end

button = "btn_back"
  set = "pic"
end

image = "img_note"
  set = "pic"
end

action = "acn_next"
  destroy = "dlg_page1", 1, 0.5
  create = "dlg_page2", 0, 0, 0, 1, 0, 0.5, 1, 0.5
end

action = "acn_note"
  create = "img_note", 300, 300
end
)";

// A root of the fixture on a sink that records what climbs out of it.
struct RootFixture
{
    RootFixture()
    {
        game.AddSet("pic", {{20, 10}});
        game.WriteLayout("ui_test.txt", kLayout);
        sink = new MessageSink(&game);
        root = new XCachedTemplateRoot(sink);
        built = root->InitRoot(CommonString("ui_test.txt"), "root_test");
    }
    ~RootFixture()
    {
        sink->RemoveChild(root);
        delete root;
        delete sink;
    }
    // Runs ticks on the root as the game's process step does.
    void Tick(int n)
    {
        for (int i = 0; i < n; i++)
            root->RunProcess();
    }
    std::vector<Msg> Received(int code) const
    {
        std::vector<Msg> out;
        for (const Msg& m : sink->received)
            if (m.code == code)
                out.push_back(m);
        return out;
    }
    CWidgetTestGame game;
    MessageSink* sink;
    XCachedTemplateRoot* root;
    int built;
};

TEST(XDialogTest, BuildsFromTheLayoutAndReportsItsDialogs)
{
    RootFixture f;

    ASSERT_EQ(f.built, 1);
    XWidget* page = f.root->FindChildWithWidgetId("dlg_page1");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->FindChildWithWidgetId("btn_next"), nullptr);
    EXPECT_EQ(page->GetPosition().width, 200);
    // 607 from the inner dialog climbs through page 1 and the root; so does
    // page 1's own.
    EXPECT_EQ(f.Received(607),
              (std::vector<Msg>{{607, "dlg_inner", 0}, {607, "dlg_page1", 0}, {607, "root_test", 0}}));
    EXPECT_EQ(f.root->ChildDialogShown(), page);
}

TEST(XDialogTest, HitModesDecideWhereTouchesCount)
{
    RootFixture f;
    ASSERT_EQ(f.built, 1);
    XDialog* page = static_cast<XDialog*>(f.root->FindChildWithWidgetId("dlg_page1"));
    XDialog* inner = static_cast<XDialog*>(f.root->FindChildWithWidgetId("dlg_inner"));
    ASSERT_NE(inner, nullptr);
    struct Case
    {
        XDialog* dialog;
        int x, y;
        bool inside;
    };
    const Case cases[] = {
        {f.root, 479, 319, true}, // a root takes the whole screen
        {page, 199, 99, true},    // position: the rectangle without its far edges
        {page, 200, 50, false},   {page, 300, 300, false},
        {inner, 105, 15, false}, // children only, and it has none
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(c.dialog->Contains(c.x, c.y), c.inside);
    }
    EXPECT_TRUE(f.root->IsModal());
    EXPECT_FALSE(page->IsModal());
}

TEST(XDialogTest, FocusWalksOverInteractiveChildrenAndWraps)
{
    RootFixture f;
    ASSERT_EQ(f.built, 1);
    XDialog* page = static_cast<XDialog*>(f.root->FindChildWithWidgetId("dlg_page1"));
    CXElement* a = page->FindChildWithWidgetId("btn_next");
    CXElement* inner = page->FindChildWithWidgetId("dlg_inner");
    CXElement* b = page->FindChildWithWidgetId("btn_note");
    // [image, A, dialog, B]
    page->SetFocus(a);
    EXPECT_TRUE(page->SetNextActiveObject(WKEY_RIGHT));
    EXPECT_EQ(page->GetActiveObjectPtr(), inner);
    page->SetFocus(b);
    EXPECT_TRUE(page->SetNextActiveObject(WKEY_RIGHT));
    EXPECT_EQ(page->GetActiveObjectPtr(), a);
    EXPECT_TRUE(page->SetPrevActiveObject(WKEY_LEFT));
    EXPECT_EQ(page->GetActiveObjectPtr(), b);
    // Hiding the focused child moves the focus on.
    b->Hide();
    EXPECT_EQ(page->GetActiveObjectPtr(), a);
}

TEST(XDialogTest, ActionSwapsPagesAndItsInverseRestoresThem)
{
    RootFixture f;
    ASSERT_EQ(f.built, 1);
    XWidget* next = f.root->FindChildWithWidgetId("btn_next");
    next->NotifyPointerEvent(15, 15, 1);
    next->NotifyPointerEvent(15, 15, 2);
    EXPECT_EQ(f.Received(605), (std::vector<Msg>{{605, "acn_next", 0}}));
    EXPECT_EQ(f.root->backStack.GetCount(), 1);
    // Page 2 fades in over 0.5 s while page 1 fades out: 3956 a tick, 0 on
    // the 17th tick and deleted on the 18th.
    XWidget* page2 = f.root->FindChildWithWidgetId("dlg_page2");
    ASSERT_NE(page2, nullptr);
    EXPECT_EQ(page2->opacity.Raw(), 0);
    f.Tick(17);
    EXPECT_NE(f.root->FindChildWithWidgetId("dlg_page1"), nullptr);
    f.Tick(1);
    EXPECT_EQ(f.root->FindChildWithWidgetId("dlg_page1"), nullptr);
    EXPECT_EQ(f.Received(606), (std::vector<Msg>{{606, "dlg_page1", 0}}));
    EXPECT_EQ(page2->opacity.Raw(), 0xff00);

    // The page's back button runs the inverse: page 2 goes, page 1 returns
    // where it was.
    XWidget* back = f.root->FindChildWithWidgetId("btn_back");
    int bx = back->GetPosition().x + 5;
    back->NotifyPointerEvent(bx, 5, 1);
    back->NotifyPointerEvent(bx, 5, 2);
    EXPECT_EQ(f.root->backStack.GetCount(), 0);
    EXPECT_EQ(f.Received(605).back(), (Msg{605, "actionBack", 0}));
    f.Tick(18);
    EXPECT_EQ(f.root->FindChildWithWidgetId("dlg_page2"), nullptr);
    XWidget* page1 = f.root->FindChildWithWidgetId("dlg_page1");
    ASSERT_NE(page1, nullptr);
    EXPECT_EQ(page1->GetPosition().x, 0);
    EXPECT_EQ(page1->FindChildWithWidgetId("btn_next")->GetPosition().x, 10);
}

TEST(XDialogTest, AnActionNoBindingCanRaiseIsNotStacked)
{
    RootFixture f;
    ASSERT_EQ(f.built, 1);
    EXPECT_EQ(f.root->DoAction(CommonString("ui_test.txt"), CommonString("acn_note")), 1);
    EXPECT_NE(f.root->FindChildWithWidgetId("img_note"), nullptr);
    EXPECT_EQ(f.root->backStack.GetCount(), 0);
    // The back command with nothing stacked only reports itself.
    f.root->OnMessage(nullptr, XMSG_COMMAND, reinterpret_cast<intptr_t>("btn_back"), 0);
    EXPECT_EQ(f.Received(605).back(), (Msg{605, "actionBack", 0}));
    // An unbound command climbs out of the root unchanged.
    f.root->OnMessage(nullptr, XMSG_COMMAND, reinterpret_cast<intptr_t>("btn_other"), 7);
    EXPECT_EQ(f.Received(600), (std::vector<Msg>{{600, "btn_other", 7}}));
}

TEST(XDialogTest, TouchesPassOverFadingWidgets)
{
    RootFixture f;
    ASSERT_EQ(f.built, 1);
    XDialog* page = static_cast<XDialog*>(f.root->FindChildWithWidgetId("dlg_page1"));
    page->SheduleDestroyWithEffect(Seconds(0), Seconds(1.0));
    f.Tick(1);
    // Inside the root, which keeps the touch; the button never sees it.
    EXPECT_TRUE(f.root->NotifyPointerEvent(15, 15, 1));
    EXPECT_EQ(f.game.XGetCapture(), nullptr);
    EXPECT_TRUE(f.Received(601).empty());
}

TEST(XDialogTest, ChildRemovedByADeletionHandlerDoesNotUpsetTheTick)
{
    // A 606 handler that deletes another child of the same dialog, as game
    // code reacting to a closed notice may.
    struct Handler : XDialog
    {
        using XDialog::XDialog;
        int OnMessage(CXElement* sender, int code, intptr_t w, intptr_t l) override
        {
            if (code == XMSG_CHILD_FADED_OUT && extra)
            {
                RemoveChild(extra);
                delete extra;
                extra = nullptr;
            }
            return XDialog::OnMessage(sender, code, w, l);
        }
        XWidget* extra = nullptr;
    };
    CWidgetTestGame game;
    MessageSink sink(&game);
    std::unique_ptr<TWidget> desc(TTemplate::CreateWidget(WIDGET_TYPE_DIALOG));
    Handler* dialog = new Handler(&sink, nullptr, desc.get(), nullptr);
    std::vector<std::unique_ptr<TWidget>> descs;
    std::vector<XWidget*> kids;
    for (int i = 0; i < 4; i++)
    {
        descs.emplace_back(TTemplate::CreateWidget(WIDGET_TYPE_IMAGE));
        descs.back()->id = ("k" + std::to_string(i)).c_str();
        kids.push_back(new XWidget(dialog, nullptr, descs.back().get(), nullptr));
    }
    kids[3]->destroyPending = true; // visited first
    dialog->extra = kids[2];        // would be visited next
    dialog->RunProcess();
    EXPECT_EQ(dialog->GetChildrenCount(), 2);
    EXPECT_EQ(kids[0]->ticks, 1);
    EXPECT_EQ(kids[1]->ticks, 1);
    sink.RemoveChild(dialog);
    delete dialog;
}

TEST(XCachedTemplateRootTest, EachFileIsParsedOnceAndDisplayedWidgetsReadAgain)
{
    RootFixture f;
    ASSERT_EQ(f.built, 1);
    EXPECT_EQ(f.game.m_Opens["ui_test.txt"], 1);
    EXPECT_EQ(f.root->InitRoot(CommonString("ui_test.txt"), "root_test"), 1);
    XCachedTemplateRoot* second = new XCachedTemplateRoot(f.sink);
    EXPECT_EQ(second->InitRoot(CommonString("ui_test.txt"), nullptr), 1);
    EXPECT_EQ(f.root->DoAction(CommonString("ui_test.txt"), CommonString("acn_note")), 1);
    EXPECT_EQ(f.game.m_Opens["ui_test.txt"], 1);
    EXPECT_EQ(f.game.m_LayoutCache.GetCount(), 1);

    // A plain dialog's single-section reads go to the file every time.
    XDialog* page = static_cast<XDialog*>(second->FindChildWithWidgetId("dlg_page1"));
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 2; i++)
    {
        XWidget* shown = page->DisplayWidget("ui_test.txt", "img_note", 0, 0, 0, 0, 0, 0, false, Seconds(0),
                                             Seconds(0), true, Seconds(0), Seconds(0));
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->ownsDescriptor);
        EXPECT_TRUE(shown->destroyPending);
    }
    EXPECT_EQ(f.game.m_Opens["ui_test.txt"], 3);
    EXPECT_EQ(page->DisplayWidget("ui_test.txt", "no_such", 0, 0, 0, 0, 0, 0, false, Seconds(0), Seconds(0),
                                  false, Seconds(0), Seconds(0)),
              nullptr);
    f.sink->RemoveChild(second);
    delete second;
}

TEST(XDialogTest, FillColourReachesTheScreenEdgeForAnUnsizedSide)
{
    CWidgetTestGame game;
    MessageSink sink(&game);
    std::unique_ptr<TDialog> desc(static_cast<TDialog*>(TTemplate::CreateWidget(WIDGET_TYPE_DIALOG)));
    desc->type = WIDGET_TYPE_DIALOG;
    desc->width = 100;
    desc->height = 1;
    desc->size_method = 1; // from a background it does not have: the screen
    desc->fillColor = TFillColor{1, 255, 0, 0};
    WidgetContext c = Context("d", 50, 300);
    XDialog* dialog = new XDialog(&sink, nullptr, desc.get(), &c);
    ASSERT_EQ(dialog->OnInitWidget(), 1);
    // Its size came from the screen, so force the unsized height back to
    // check the fill rule itself.
    dialog->SetPosition(50, 300, 100, 1);
    game.m_pScreenBitmap->ClearBitmap(0, 0, 0);
    dialog->Draw();
    const unsigned short* bits = game.m_pScreenBitmap->GetBits();
    EXPECT_NE(bits[319 * 480 + 60], 0);
    EXPECT_EQ(bits[299 * 480 + 60], 0);
    EXPECT_EQ(bits[319 * 480 + 150], 0);
    sink.RemoveChild(dialog);
    delete dialog;
}

// A layout may name a dialog inside itself; building it would never end.
// Such a child fails like any child that cannot be made, and says so.
TEST(XDialogTest, ADialogThatHoldsItselfFails)
{
    struct Case
    {
        const char* name;
        const char* layout;
        int built;
    };
    const Case cases[] = {
        {"itself as a child", R"(
root = "root_test"
  child = "dlg_a"
  end
end
dialog = "dlg_a"
  size = 20, 20
  child = "dlg_a"
  end
end
)",
         0},
        {"an ancestor as a child", R"(
root = "root_test"
  child = "dlg_a"
  end
end
dialog = "dlg_a"
  size = 20, 20
  child = "dlg_b"
  end
end
dialog = "dlg_b"
  size = 20, 20
  child = "dlg_c"
  end
end
dialog = "dlg_c"
  size = 20, 20
  child = "dlg_a"
  end
end
)",
         0},
        {"itself as its background", R"(
root = "root_test"
  child = "dlg_a"
  end
end
dialog = "dlg_a"
  size = 20, 20
  background = "dlg_a"
end
)",
         0},
        {"one dialog twice side by side", R"(
root = "root_test"
  child = "dlg_a"
  end
  child = "dlg_a"
    position = 30, 0
  end
end
dialog = "dlg_a"
  size = 20, 20
  child = "dlg_b"
  end
end
dialog = "dlg_b"
  size = 10, 10
end
)",
         1},
    };
    for (const Case& c : cases)
    {
        CWidgetTestGame game;
        game.WriteLayout("ui_self.txt", c.layout);
        MessageSink sink(&game);
        XRoot* root = new XRoot(&sink);
        ScopedLogCapture log;
        EXPECT_EQ(c.built, root->InitRoot(CommonString("ui_self.txt"), "root_test")) << c.name;
        EXPECT_EQ(c.built == 0, log.All().find("a dialog that holds itself") != std::string::npos)
            << c.name << ": " << log.All();
        delete root;
        EXPECT_EQ(0, sink.GetChildrenCount()) << c.name;
    }
}

// A 607 handler may delete the dialog that is running an action or showing
// a widget, as a screen switch does: nothing of the dialog is touched after
// that. The sanitizers guard this.
TEST(XDialogTest, ADialogDeletedByA607HandlerIsNotTouchedAgain)
{
    struct DeletingSink : MessageSink
    {
        using MessageSink::MessageSink;
        int OnMessage(CXElement* sender, int code, intptr_t w, intptr_t l) override
        {
            MessageSink::OnMessage(sender, code, w, l);
            if (code == XMSG_DIALOG_INITIALIZED && victim)
            {
                XDialog* doomed = victim;
                victim = nullptr;
                RemoveChild(doomed);
                delete doomed;
            }
            return 1;
        }
        XDialog* victim = nullptr;
    };
    struct Case
    {
        const char* name;
        void (*run)(XDialog* root);
    };
    const Case cases[] = {
        {"an action by name", [](XDialog* root)
         { EXPECT_EQ(1, root->DoAction(CommonString("ui_test.txt"), CommonString("acn_two"))); }},
        {"an action bound to a command", [](XDialog* root)
         { root->OnMessage(nullptr, XMSG_COMMAND, reinterpret_cast<intptr_t>("btn_two"), 0); }},
        {"a shown widget",
         [](XDialog* root)
         {
             EXPECT_EQ(nullptr,
                       root->DisplayWidget("ui_test.txt", "dlg_inner", 0, 0, 0, 0, 0, 0, false, FIXED_FLOAT(),
                                           FIXED_FLOAT(), false, FIXED_FLOAT(), FIXED_FLOAT()));
         }},
    };
    const std::string layout = std::string(kLayout) + R"(
action = "acn_two"
  create = "dlg_inner", 0, 0
  create = "img_note", 300, 300
  destroy = "img_a"
end
)";
    for (const Case& c : cases)
    {
        CWidgetTestGame game;
        game.AddSet("pic", {{20, 10}});
        std::string bound = layout;
        bound.replace(bound.find("    onCommand = \"btn_note\""), 0,
                      "    onCommand = \"btn_two\", \"acn_two\"\n");
        game.WriteLayout("ui_test.txt", bound);
        DeletingSink sink(&game);
        XRoot* root = new XRoot(&sink);
        ASSERT_EQ(1, root->InitRoot(CommonString("ui_test.txt"), "root_test")) << c.name;
        sink.victim = root;
        c.run(root);
        EXPECT_EQ(nullptr, sink.victim) << c.name;
        EXPECT_EQ(0, sink.GetChildrenCount()) << c.name;
    }
}

// A background deleted on its own leaves no pointer behind in its dialog.
TEST(XDialogTest, ADeletedBackgroundIsForgotten)
{
    CWidgetTestGame game;
    game.AddSet("pic", {{20, 10}});
    game.WriteLayout("ui_bg.txt", R"(
root = "root_test"
  child = "dlg_a"
  end
end
dialog = "dlg_a"
  background = "img_bg"
end
image = "img_bg"
  set = "pic"
end
)");
    MessageSink sink(&game);
    XRoot* root = new XRoot(&sink);
    ASSERT_EQ(1, root->InitRoot(CommonString("ui_bg.txt"), "root_test"));
    XDialog* dialog = static_cast<XDialog*>(root->FindChildWithWidgetId("dlg_a"));
    ASSERT_NE(nullptr, dialog);
    ASSERT_NE(nullptr, dialog->background);
    delete dialog->background;
    EXPECT_EQ(nullptr, dialog->background);
    EXPECT_EQ(0, dialog->GetChildrenCount());
    dialog->Draw();
    delete root;
}

TEST(XCachedTemplateRootTest, MissingFileOrRootFails)
{
    CWidgetTestGame game;
    game.WriteLayout("ui_test.txt", kLayout);
    MessageSink sink(&game);
    XCachedTemplateRoot* root = new XCachedTemplateRoot(&sink);
    EXPECT_EQ(root->InitRoot(CommonString("absent.txt"), nullptr), 0);
    EXPECT_EQ(root->InitRoot(CommonString("ui_test.txt"), "root_none"), 0);
    sink.RemoveChild(root);
    delete root;

    XRoot* plain = new XRoot(&sink);
    game.AddSet("pic", {{20, 10}});
    EXPECT_EQ(plain->InitRoot(CommonString("ui_test.txt"), "root_test"), 1);
    EXPECT_NE(plain->FindChildWithWidgetId("btn_next"), nullptr);
    sink.RemoveChild(plain);
    delete plain;
}

} // namespace
