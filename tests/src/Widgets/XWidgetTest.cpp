#include "XWidget.h"

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"

namespace {

// A widget on a plain parent, made from its own descriptor.
struct Leaf
{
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

TEST(XWidgetTest, FadeSecondsBecomeTicksAndSteps)
{
    struct Case { double seconds; int ticks; int32_t step; };
    const Case cases[] = {
        {0.5, 16, 3956},
        {1.0, 33, 1978},
        {0.0, 0, 0xff00},     // no duration: a one-tick fade
        {0.01, 0, 174080},    // a step past full: done in one tick
        {2000.0, 66000, 0xff00}, // longer than the step can express
        {-1.0, -33, 0xff00},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FadeSecondsToTicks(Seconds(c.seconds)), c.ticks);
        EXPECT_EQ(FadeStepForDuration(Seconds(c.seconds)).Raw(), c.step);
    }
}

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
    for (int tick = 1; tick <= 15; tick++)
        w->RunProcess();
    EXPECT_EQ(w->opacity.Raw(), 0);
    EXPECT_TRUE(w->IsWaitingForFadeIn());
    w->RunProcess(); // tick 16: the first step
    EXPECT_EQ(w->opacity.Raw(), 1978);
    EXPECT_TRUE(w->IsFadingIn());
    for (int step = 2; step <= 33; step++)
        w->RunProcess();
    EXPECT_EQ(w->opacity.Raw(), 33 * 1978); // just short of 255.0
    w->RunProcess();
    EXPECT_EQ(w->opacity.Raw(), 0xff00);
    EXPECT_FALSE(w->IsFadingIn());
    EXPECT_TRUE(w->fadingIn);
    sink.RemoveChild(w);
    delete w;
}

TEST(XWidgetTest, ScheduledDestroyFadesThenTurnsPendingOneTickLater)
{
    CWidgetTestGame game;
    MessageSink sink(&game);
    Leaf leaf(&sink, WIDGET_TYPE_IMAGE, "w", nullptr);
    XWidget* w = leaf.widget;
    ASSERT_EQ(w->OnInitWidget(), 1);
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
    now.widget->SheduleDestroyWithEffect(Seconds(0), Seconds(0));
    EXPECT_TRUE(now.widget->destroyPending);
    sink.RemoveChild(w);
    sink.RemoveChild(now.widget);
    delete w;
    delete now.widget;
}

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
    for (int tick = 1; tick < 33; tick++)
        leaf.widget->RunProcess();
    EXPECT_FALSE(leaf.widget->IsFadingOut());
    leaf.widget->RunProcess();
    EXPECT_TRUE(leaf.widget->IsFadingOut());
    sink.RemoveChild(leaf.widget);
    delete leaf.widget;
}

TEST(XWidgetTest, AlignmentMovesByOwnAndParentSizes)
{
    struct Case { uint8_t alignX, alignY, inParentX, inParentY; int x, y; };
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
        game.RemoveChild(dialog.get());
    }
}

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
    EXPECT_EQ(grandchild.widget->effectiveOpacity.Raw(), (int64_t(0xff00) * (64 << 8)) >> 16);

    outer->ApplySimilarOpacityToAllChildren(FIXED_FLOAT::FromInt(10));
    EXPECT_EQ(inner->opacity.Raw(), 10 << 8);
    EXPECT_EQ(grandchild.widget->opacity.Raw(), 10 << 8);
    game.RemoveChild(outer);
    delete outer;
}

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
