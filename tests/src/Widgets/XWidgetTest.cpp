/*
 * Tests what widgets share (fades, alignment, opacity, lookup by id) and then how buttons and
 * check boxes turn input into messages and pictures. Time is driven by hand: one RunProcess call
 * is one tick, so the tests count calls to pin down the exact tick of a change. Opacity is
 * compared as raw 24.8 numbers, where 0xff00 is 255.0. Input goes to the widget or to whichever
 * element holds the game's capture, and a MessageSink parent records the answers. Widgets keep
 * using the descriptor they were built from, so it has to stay alive as long as they do.
 */
#include "XWidget.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// A widget on a plain parent, made from its own descriptor.
struct Leaf
{
    // Leaf neither runs OnInitWidget nor deletes the widget. Tests that put it on a sink remove
    // and delete it themselves. The sizes are narrowed to int16_t.
    Leaf(CXElement* parent, int type, const char* id, WidgetContext* context, int w = 0, int h = 0)
    {
        desc.reset(TTemplate::CreateWidget(type));
        desc->id = id;
        desc->type = uint8_t(type);
        desc->width = int16_t(w);
        desc->height = int16_t(h);
        widget = new XWidget(parent, nullptr, desc.get(), context);
    }
    std::unique_ptr<TWidget> desc;
    XWidget* widget;
};

// There are 33 ticks in a second, and a part of a tick is dropped from the count: 0.5 s is 16.5,
// so 16. The step is 65280 (255.0) divided by the count before that cut: 65280 / 16.5 = 3956, not
// the 4080 that 16 ticks would give.
TEST(XWidgetTest, FadeSecondsBecomeTicksAndSteps)
{
    struct Case
    {
        double seconds;
        int ticks;
        int32_t step;
    };
    // For 2000 s the quotient 65280 / 66000 is below one raw unit, and a step of 0 would never end
    // the fade, so the full step is used. A negative duration gets the full step too, although its
    // tick count stays negative.
    const Case cases[] = {
        {0.5, 16, 3956},         {1.0, 33, 1978}, {0.0, 0, 0xff00}, // no duration: a one-tick fade
        {0.01, 0, 174080},                                          // a step past full: done in one tick
        {2000.0, 66000, 0xff00},                                    // longer than the step can express
        {-1.0, -33, 0xff00},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FadeSecondsToTicks(Seconds(c.seconds)), c.ticks);
        EXPECT_EQ(FadeStepForDuration(Seconds(c.seconds)).Raw(), c.step);
    }
}

// The delay is 16 ticks and the first step falls on tick 16 itself, so the 34 steps run from tick
// 16 to tick 49.
TEST(XWidgetTest, FadeInWaitsItsDelayAndReachesFullOnTheThirtyFourthStep)
{
    CWidgetTestGame game;
    MessageSink sink(&game);
    WidgetContext c = Context("w", 0, 0);
    c.fadeIn = 1;
    c.fadeInDelay = Seconds(0.5);
    c.fadeInDuration = Seconds(1.0);
    Leaf leaf(&sink, WIDGET_TYPE_IMAGE, "w", &c);
    XWidget* w = leaf.widget;
    ASSERT_EQ(w->OnInitWidget(), 1);
    EXPECT_EQ(w->fadeInDelayTicks, 16);
    EXPECT_EQ(w->opacity.Raw(), 0);
    // Fifteen ticks are one short of the delay, so this catches a fade that starts a tick early.
    for (int tick = 1; tick <= 15; tick++)
        w->RunProcess();
    EXPECT_EQ(w->opacity.Raw(), 0);
    EXPECT_TRUE(w->IsWaitingForFadeIn());
    w->RunProcess(); // tick 16: the first step
    EXPECT_EQ(w->opacity.Raw(), 1978);
    EXPECT_TRUE(w->IsFadingIn());
    for (int step = 2; step <= 33; step++)
        w->RunProcess();
    // The step was rounded down from 1978.18, so 33 steps reach 65274, 6 below 65280. The 34th
    // would overshoot and is held at 0xff00.
    EXPECT_EQ(w->opacity.Raw(), 33 * 1978); // just short of 255.0
    w->RunProcess();
    EXPECT_EQ(w->opacity.Raw(), 0xff00);
    EXPECT_FALSE(w->IsFadingIn());
    // The fadingIn field stays set once the fade is over; only IsFadingIn tells whether it is
    // still running.
    EXPECT_TRUE(w->fadingIn);
    sink.RemoveChild(w);
    delete w;
}

// The fade-out uses the same step of 1978, so 33 ticks leave 65280 - 65274 = 6 and the 34th
// reaches 0. The widget turns pending on the tick after that, which lets it spend one tick at zero
// opacity first.
TEST(XWidgetTest, ScheduledDestroyFadesThenTurnsPendingOneTickLater)
{
    CWidgetTestGame game;
    MessageSink sink(&game);
    Leaf leaf(&sink, WIDGET_TYPE_IMAGE, "w", nullptr);
    XWidget* w = leaf.widget;
    ASSERT_EQ(w->OnInitWidget(), 1);
    // Two ticks pass before the call, so the counts below run from the scheduling and not from the
    // creation of the widget.
    w->RunProcess();
    w->RunProcess();
    w->SheduleDestroyWithEffect(Seconds(0), Seconds(1.0));
    for (int tick = 1; tick <= 33; tick++)
        w->RunProcess();
    EXPECT_EQ(w->opacity.Raw(), 6);
    w->RunProcess(); // 34
    EXPECT_EQ(w->opacity.Raw(), 0);
    EXPECT_FALSE(w->destroyPending);
    w->RunProcess(); // 35
    EXPECT_TRUE(w->destroyPending);

    Leaf now(&sink, WIDGET_TYPE_IMAGE, "n", nullptr);
    // With no delay and no duration the flag is set inside the call, without a tick and even
    // though this widget was never initialised.
    now.widget->SheduleDestroyWithEffect(Seconds(0), Seconds(0));
    EXPECT_TRUE(now.widget->destroyPending);
    // destroyPending is only a mark here: the widgets still exist and have to be removed and
    // deleted by the test.
    sink.RemoveChild(w);
    sink.RemoveChild(now.widget);
    delete w;
    delete now.widget;
}

// A widget must not start to fade out before its fade-in has begun. 0.2 s would be 6 ticks, which
// is less than the 33 of the fade-in delay, so 33 is used for both.
TEST(XWidgetTest, FadeOutDelayIsRaisedToTheFadeInDelay)
{
    CWidgetTestGame game;
    MessageSink sink(&game);
    WidgetContext c = Context("w", 0, 0);
    c.fadeIn = 1;
    c.fadeInDelay = Seconds(1.0);
    c.fadeOut = 1;
    c.fadeOutDelay = Seconds(0.2);
    c.fadeOutDuration = Seconds(0);
    Leaf leaf(&sink, WIDGET_TYPE_IMAGE, "w", &c);
    ASSERT_EQ(leaf.widget->OnInitWidget(), 1);
    EXPECT_EQ(leaf.widget->fadeOutDelayTicks, 33);
    // The loop stops after tick 32, the last one on which no fade-out may run; the call after it
    // is tick 33.
    for (int tick = 1; tick < 33; tick++)
        leaf.widget->RunProcess();
    EXPECT_FALSE(leaf.widget->IsFadingOut());
    leaf.widget->RunProcess();
    EXPECT_TRUE(leaf.widget->IsFadingOut());
    sink.RemoveChild(leaf.widget);
    delete leaf.widget;
}

// The widget's own alignment moves it back by half (1) or all (2) of its size, and the alignment
// in the parent moves it forward by half or all of the parent's. Halves are rounded down: 101
// gives 50 and 41 gives 20. With all four at 1, x is 10 + 240 - 50 = 200 and y is 20 + 160 - 20 =
// 160.
TEST(XWidgetTest, AlignmentMovesByOwnAndParentSizes)
{
    struct Case
    {
        uint8_t alignX, alignY, inParentX, inParentY;
        int x, y;
    };
    // A 101 x 41 widget at (10, 20) in a 480 x 320 dialog at the origin.
    const Case cases[] = {
        {0, 0, 0, 0, 10, 20},
        {1, 0, 0, 0, 10 - 50, 20},
        {2, 2, 0, 0, 10 - 101, 20 - 41},
        {0, 1, 0, 0, 10, 20 - 20},
        {0, 0, 2, 0, 10 + 480, 20},
        {0, 0, 1, 1, 10 + 240, 20 + 160},
        {1, 1, 1, 1, 10 + 240 - 50, 20 + 160 - 20},
    };
    CWidgetTestGame game;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(&c - cases));
        std::unique_ptr<TWidget> dialogDesc(TTemplate::CreateWidget(WIDGET_TYPE_DIALOG));
        dialogDesc->width = 480;
        dialogDesc->height = 320;
        std::unique_ptr<XDialog> dialog(new XDialog(&game, nullptr, dialogDesc.get(), nullptr));
        WidgetContext ctx = Context("w", 10, 20);
        ctx.alignX = c.alignX;
        ctx.alignY = c.alignY;
        ctx.alignXInParent = c.inParentX;
        ctx.alignYInParent = c.inParentY;
        Leaf leaf(dialog.get(), WIDGET_TYPE_IMAGE, "w", &ctx, 101, 41);
        ASSERT_EQ(leaf.widget->OnInitWidget(), 1);
        leaf.widget->ApplyAlignType();
        EXPECT_EQ(leaf.widget->GetPosition().x, c.x);
        EXPECT_EQ(leaf.widget->GetPosition().y, c.y);
        // The game is shared by the cases and outlives the dialog, so the dialog is taken out
        // before its unique_ptr deletes it.
        game.RemoveChild(dialog.get());
    }
}

// opacity is a widget's own value, and effectiveOpacity is what results after its parent's is
// applied. A nested dialog stops the chain: neither it nor its leaf changes when the outer dialog
// is dimmed.
TEST(XWidgetTest, LeavesFollowTheirParentAndDialogsKeepTheirOwnOpacity)
{
    CWidgetTestGame game;
    std::unique_ptr<TWidget> outerDesc(TTemplate::CreateWidget(WIDGET_TYPE_DIALOG));
    outerDesc->type = WIDGET_TYPE_DIALOG;
    std::unique_ptr<TWidget> innerDesc(TTemplate::CreateWidget(WIDGET_TYPE_DIALOG));
    innerDesc->type = WIDGET_TYPE_DIALOG;
    XDialog* outer = new XDialog(&game, nullptr, outerDesc.get(), nullptr);
    Leaf leaf(outer, WIDGET_TYPE_IMAGE, "leaf", nullptr);
    XDialog* inner = new XDialog(outer, nullptr, innerDesc.get(), nullptr);
    Leaf grandchild(inner, WIDGET_TYPE_IMAGE, "deep", nullptr);

    outer->ApplyOpacity(FIXED_FLOAT::FromInt(128));
    // 255.0 x 128.0 / 256 in 24.8.
    EXPECT_EQ(leaf.widget->effectiveOpacity.Raw(), 32640);
    EXPECT_EQ(inner->effectiveOpacity.Raw(), 0xff00);
    EXPECT_EQ(grandchild.widget->effectiveOpacity.Raw(), 0xff00);

    // The nested dialog's own fade reaches its leaves.
    inner->ApplyOpacity(FIXED_FLOAT::FromInt(64));
    // 65280 * 16384 >> 16 = 16320, a quarter of full. The outer dialog's half is not multiplied
    // in, which would have given 8160.
    EXPECT_EQ(grandchild.widget->effectiveOpacity.Raw(), (int64_t(0xff00) * (64 << 8)) >> 16);

    // Unlike ApplyOpacity, this writes the opacity field itself and does go through nested
    // dialogs, down to the grandchild.
    outer->ApplySimilarOpacityToAllChildren(FIXED_FLOAT::FromInt(10));
    EXPECT_EQ(inner->opacity.Raw(), 10 << 8);
    EXPECT_EQ(grandchild.widget->opacity.Raw(), 10 << 8);
    game.RemoveChild(outer);
    delete outer;
}

// Two widgets share the id "twin". The one inside sub is found although the other is a direct
// child of top, because sub was added first and is searched to the bottom before its sibling. The
// search includes the starting dialog, and a null id finds nothing.
TEST(XWidgetTest, FindChildWithWidgetIdSearchesDepthFirst)
{
    CWidgetTestGame game;
    std::unique_ptr<TWidget> rootDesc(TTemplate::CreateWidget(WIDGET_TYPE_DIALOG));
    rootDesc->id = "top";
    std::unique_ptr<TWidget> subDesc(TTemplate::CreateWidget(WIDGET_TYPE_DIALOG));
    subDesc->id = "sub";
    XDialog* top = new XDialog(&game, nullptr, rootDesc.get(), nullptr);
    XDialog* sub = new XDialog(top, nullptr, subDesc.get(), nullptr);
    Leaf deep(sub, WIDGET_TYPE_IMAGE, "twin", nullptr);
    Leaf later(top, WIDGET_TYPE_IMAGE, "twin", nullptr);
    EXPECT_EQ(top->FindChildWithWidgetId("twin"), deep.widget);
    EXPECT_EQ(top->FindChildWithWidgetId("top"), top);
    EXPECT_EQ(top->FindChildWithWidgetId("none"), nullptr);
    EXPECT_EQ(top->FindChildWithWidgetId(nullptr), nullptr);
    game.RemoveChild(top);
    delete top;
}

} // namespace

namespace
{

// A button or check box on a recording parent, picture from a named set.
struct PressFixture
{
    // All frames are 20 x 10, so the hit area does not change with the button's state. The result
    // is checked with EXPECT because the ASSERT macros return from the function and cannot be used
    // in a constructor.
    explicit PressFixture(int type, int frames = 3)
    {
        std::vector<std::pair<int, int>> sizes(size_t(frames), {20, 10});
        game.AddSet("btn", sizes);
        game.AddSet("btn_on", sizes);
        desc.reset(static_cast<TButton*>(TTemplate::CreateWidget(type)));
        desc->type = uint8_t(type);
        desc->id = "btn_go";
        desc->image.source = 1;
        desc->image.set = "btn";
        if (type == WIDGET_TYPE_CHECKBOX)
        {
            // The cast holds because CreateWidget was given the check box type and so made a
            // TCheckBox. The second picture is the one for the checked state.
            TCheckBox* box = static_cast<TCheckBox*>(desc.get());
            box->checkedImage.source = 1;
            box->checkedImage.set = "btn_on";
            widget = new XCheckBox(sink, nullptr, desc.get(), nullptr);
        }
        else
            widget = new XButton(sink, nullptr, desc.get(), nullptr);
        EXPECT_EQ(widget->OnInitWidget(), 1);
    }
    ~PressFixture()
    {
        // The order matters: the widget leaves the sink, then is deleted, and the sink goes after
        // it. The descriptor and the game are members and are destroyed later still.
        sink->RemoveChild(widget);
        delete widget;
        delete sink;
    }
    CWidgetTestGame game;
    // Its initialiser uses game, so game has to be declared above it.
    MessageSink* sink = new MessageSink(&game);
    std::unique_ptr<TButton> desc;
    XButton* widget = nullptr;
};

// One input event: a pointer event at (x, y) or a key (x the key code).
struct Input
{
    enum Kind
    {
        POINTER,
        KEY
    } kind;
    // For a key, x holds the code and y is ignored. Type 1 is down for both kinds, but up is 0 for
    // a key and 2 for a pointer, and a pointer move is 3.
    int x;
    int y;
    int type;
};

// Keys go to the button directly. For pointer events the capture is looked up again each time,
// since handling the previous event may have taken or released it.
void Feed(XButton* b, CGameBase* game, const std::vector<Input>& inputs)
{
    for (const Input& in : inputs)
    {
        if (in.kind == Input::KEY)
        {
            b->NotifyKeyEvent(in.x, in.type);
            continue;
        }
        // What the engine does: the capture holder gets the event directly.
        CXElement* target = game->XGetCapture() ? game->XGetCapture() : b;
        target->NotifyPointerEvent(in.x, in.y, in.type);
    }
}

// A press sends 601. A button then sends 600 if the release comes inside, while a check box sends
// 604 with its new state. The two differ at the edges: a release at x 20 is outside for a button,
// but (20, 10) still counts for a check box. They also differ on a key release without a press,
// which a button ignores and a check box takes as another toggle.
TEST(XButtonTest, InputSequencesBecomeMessages)
{
    // The picture is 20 x 10 at (0, 0): inside is x < 20, y < 10.
    struct Case
    {
        const char* name;
        int type;
        std::vector<Input> inputs;
        std::vector<Msg> messages;
    };
    const Case cases[] = {
        {"press and release inside",
         WIDGET_TYPE_BUTTON,
         {{Input::POINTER, 5, 5, 1}, {Input::POINTER, 6, 5, 2}},
         {{601, "btn_go", 0}, {600, "btn_go", 0}}},
        {"slide out and release outside",
         WIDGET_TYPE_BUTTON,
         {{Input::POINTER, 5, 5, 1}, {Input::POINTER, 50, 5, 3}, {Input::POINTER, 50, 5, 2}},
         {{601, "btn_go", 0}}},
        {"slide out and back",
         WIDGET_TYPE_BUTTON,
         {{Input::POINTER, 5, 5, 1},
          {Input::POINTER, 50, 5, 3},
          {Input::POINTER, 5, 5, 3},
          {Input::POINTER, 5, 5, 2}},
         {{601, "btn_go", 0}, {600, "btn_go", 0}}},
        {"right edge is outside the picture",
         WIDGET_TYPE_BUTTON,
         {{Input::POINTER, 5, 5, 1}, {Input::POINTER, 20, 5, 2}},
         {{601, "btn_go", 0}}},
        {"select key",
         WIDGET_TYPE_BUTTON,
         {{Input::KEY, 5, 0, 1}, {Input::KEY, 5, 0, 0}},
         {{601, "btn_go", 0}, {600, "btn_go", 0}}},
        {"select key up without a press", WIDGET_TYPE_BUTTON, {{Input::KEY, 5, 0, 0}}, {}},
        {"check box key toggles on every release",
         WIDGET_TYPE_CHECKBOX,
         {{Input::KEY, 5, 0, 1}, {Input::KEY, 5, 0, 0}, {Input::KEY, 5, 0, 0}},
         {{601, "btn_go", 0}, {604, "btn_go", 1}, {604, "btn_go", 0}}},
        {"check box touch",
         WIDGET_TYPE_CHECKBOX,
         {{Input::POINTER, 5, 5, 1}, {Input::POINTER, 20, 10, 2}},
         {{601, "btn_go", 0}, {604, "btn_go", 1}}},
        {"check box slide out",
         WIDGET_TYPE_CHECKBOX,
         {{Input::POINTER, 5, 5, 1}, {Input::POINTER, 30, 5, 2}},
         {{601, "btn_go", 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PressFixture f(c.type);
        Feed(f.widget, &f.game, c.inputs);
        EXPECT_EQ(f.sink->received, c.messages);
        // Releases outside the picture must give up the capture too, or the next touch would go to
        // this widget.
        EXPECT_EQ(f.game.XGetCapture(), nullptr);
    }
}

TEST(XButtonTest, ButtonDeletedByItsCommandHandlerIsNotTouchedAgain)
{
    // The handler deletes the button that sent the command, as a restart
    // does; the sanitizers catch any later use.
    struct DeletingSink : MessageSink
    {
        using MessageSink::MessageSink;
        int OnMessage(CXElement* sender, int code, intptr_t w, intptr_t l) override
        {
            // Recording comes first because sender may be the very button that is deleted below.
            MessageSink::OnMessage(sender, code, w, l);
            if (code == XMSG_COMMAND && victim)
            {
                RemoveChild(victim);
                delete victim;
                // Clearing victim prevents a second delete and lets the test see that the handler
                // ran.
                victim = nullptr;
            }
            return 1;
        }
        XButton* victim = nullptr;
    };
    CWidgetTestGame game;
    game.AddSet("btn", {{20, 10}});
    DeletingSink sink(&game);
    std::unique_ptr<TButton> desc(static_cast<TButton*>(TTemplate::CreateWidget(WIDGET_TYPE_BUTTON)));
    desc->id = "btn_restart";
    desc->image.source = 1;
    desc->image.set = "btn";
    // The first round uses the pointer and the second the key, since each has its own release path
    // that sends the command. One descriptor serves both buttons because it outlives them.
    for (int byKey = 0; byKey < 2; byKey++)
    {
        XButton* b = new XButton(&sink, nullptr, desc.get(), nullptr);
        ASSERT_EQ(b->OnInitWidget(), 1);
        sink.victim = b;
        if (byKey)
        {
            b->NotifyKeyEvent(5, 1);
            b->NotifyKeyEvent(5, 0);
        }
        else
        {
            b->NotifyPointerEvent(5, 5, 1);
            b->NotifyPointerEvent(5, 5, 2);
        }
        EXPECT_EQ(sink.victim, nullptr);
        // The button is gone by now, so a capture still set would point to freed memory.
        EXPECT_EQ(game.XGetCapture(), nullptr);
    }
}

// A missing frame is handled in two ways: drawing falls back to frame 0, while measuring takes the
// last frame there is. So a pressed button from set "two" draws the 20 wide frame but reports a
// width of 30.
TEST(XButtonTest, StateFramesForDrawingSizeAndHitTest)
{
    // Two frames: pressed draws frame 0 (2 is past the set) but sizes and
    // hit-tests with frame 1.
    CWidgetTestGame game;
    game.AddSet("two", {{20, 10}, {30, 12}});
    game.AddSet("three", {{20, 10}, {22, 10}, {24, 10}});
    struct Case
    {
        const char* set;
        bool pressed;
        int drawn;
        int width;
    };
    const Case cases[] = {
        {"two", false, 1, 30}, // focused: the focus chain reaches it
        {"two", true, 0, 30},
        {"three", true, 2, 24},
        {"three", false, 1, 22},
    };
    MessageSink sink(&game);
    // Without focus on the parent the unpressed cases would not use frame 1.
    game.SetFocus(&sink);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.set) + (c.pressed ? " pressed" : ""));
        std::unique_ptr<TButton> desc(static_cast<TButton*>(TTemplate::CreateWidget(WIDGET_TYPE_BUTTON)));
        desc->image.source = 1;
        desc->image.set = c.set;
        XButton* b = new XButton(&sink, nullptr, desc.get(), nullptr);
        ASSERT_EQ(b->OnInitWidget(), 1);
        // The field is set directly, which changes the state without taking the capture or sending
        // a message.
        b->pressed = c.pressed;
        game.m_Draws.clear();
        b->Draw();
        ASSERT_EQ(game.m_Draws.size(), 1u);
        EXPECT_EQ(game.m_Draws[0].frame, c.drawn);
        int w = 0, h = 0;
        b->GetSize(w, h);
        EXPECT_EQ(w, c.width);
        sink.RemoveChild(b);
        delete b;
    }
}

// The press happens before the dialog starts to fade. From then on the button draws frame 0
// although it is still held, and its release sends no 600, so a closing dialog cannot start a
// command.
TEST(XButtonTest, PressedButtonInAFadingDialogDrawsNormalAndIgnoresTheRelease)
{
    CWidgetTestGame game;
    game.AddSet("btn", {{20, 10}, {20, 10}, {20, 10}});
    MessageSink sink(&game);
    std::unique_ptr<TWidget> dialogDesc(TTemplate::CreateWidget(WIDGET_TYPE_DIALOG));
    dialogDesc->type = WIDGET_TYPE_DIALOG;
    XDialog* dialog = new XDialog(&sink, nullptr, dialogDesc.get(), nullptr);
    std::unique_ptr<TButton> desc(static_cast<TButton*>(TTemplate::CreateWidget(WIDGET_TYPE_BUTTON)));
    desc->id = "b";
    desc->image.source = 1;
    desc->image.set = "btn";
    XButton* b = new XButton(dialog, nullptr, desc.get(), nullptr);
    ASSERT_EQ(b->OnInitWidget(), 1);
    b->NotifyPointerEvent(5, 5, 1);
    dialog->SheduleDestroyWithEffect(Seconds(0), Seconds(1.0));
    // One tick is enough for the fade to begin, as the delay is 0, and with a duration of one
    // second it is far from finished.
    dialog->RunProcess();
    game.m_Draws.clear();
    b->Draw();
    ASSERT_EQ(game.m_Draws.size(), 1u);
    EXPECT_EQ(game.m_Draws[0].frame, 0);
    b->NotifyPointerEvent(5, 5, 2);
    EXPECT_EQ(sink.received, (std::vector<Msg>{{601, "b", 0}}));
    // The ignored release still ends the touch.
    EXPECT_EQ(game.XGetCapture(), nullptr);
    EXPECT_FALSE(b->pressed);
    sink.RemoveChild(dialog);
    delete dialog;
}

// The width is picture plus caption plus one space as the gap, and the height is the larger of the
// picture and the text. The whole area takes touches, caption included.
TEST(XCheckBoxTest, SizeCaptionPlacementAndSilentCheck)
{
    CWidgetTestGame game;
    CBitmapFontText* font = game.UseFont();
    // The expected sizes below come from this font, so nothing after this means much if it did not
    // load.
    ASSERT_EQ(game.m_nFontLoad, 1);
    game.AddSet("box", {{20, 10}});
    game.AddSet("box_on", {{20, 10}});
    MessageSink sink(&game);
    std::unique_ptr<TCheckBox> desc(static_cast<TCheckBox*>(TTemplate::CreateWidget(WIDGET_TYPE_CHECKBOX)));
    desc->id = "chk";
    desc->image.source = 1;
    desc->image.set = "box";
    desc->checkedImage.source = 1;
    desc->checkedImage.set = "box_on";
    desc->text.caption = "Music";
    desc->textAlign = 1;
    XCheckBox* box = new XCheckBox(&sink, nullptr, desc.get(), nullptr);
    ASSERT_EQ(box->OnInitWidget(), 1);
    int space = font->Length2(" ");
    int text = font->Length2("Music");
    // With a space of width 0 the size check could not tell whether the gap is counted.
    ASSERT_GT(space, 0);
    int w = 0, h = 0;
    box->GetSize(w, h);
    EXPECT_EQ(w, 20 + text + space);
    EXPECT_EQ(h, std::max(10, font->GetCharHeight()));
    // Edges included.
    EXPECT_TRUE(box->Contains(w, h));
    EXPECT_FALSE(box->Contains(w + 1, h));

    box->Check(true);
    // Setting the state from code sends no 604; only input does, so a handler is not called for
    // its own change.
    EXPECT_TRUE(sink.received.empty());
    game.m_Draws.clear();
    box->Draw();
    // The checked picture replaces the plain one instead of being drawn over it, and the caption
    // does not show up in m_Draws. With textAlign 1 the picture stays at x 0.
    ASSERT_EQ(game.m_Draws.size(), 1u);
    EXPECT_EQ(game.m_Draws[0].set, "box_on");
    EXPECT_EQ(game.m_Draws[0].x, 0);
    sink.RemoveChild(box);
    delete box;
}

} // namespace
