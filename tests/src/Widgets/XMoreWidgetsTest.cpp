/*
 * Builds single widgets from hand-filled descriptors and checks their values, sizes, draw calls
 * and messages, with no layout file involved. Made and TiledFixture create the descriptor, let the
 * test fill it, construct the widget on a recording parent and run OnInitWidget once, keeping its
 * result so that refused inits can be tested too. Input then goes straight to the widget; messages
 * collect in the parent's received list and pictures in the game's m_Draws, which tests clear when
 * they want only a later step. The game has to outlive the widgets, so tests declare it first.
 */
#include "XMoreWidgets.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// A widget of the given class on a recording parent, with its descriptor.
template <class TDesc, class TLive> struct Made
{
    // setUp runs after the type and id are filled in, so it can override them, and before the
    // widget is constructed, so the widget gets the finished descriptor. The init result is
    // stored, not asserted, because some tests expect 0.
    Made(CWidgetTestGame& game, int type, const std::function<void(TDesc&)>& setUp) : sink(&game)
    {
        desc.reset(static_cast<TDesc*>(TTemplate::CreateWidget(type)));
        desc->type = uint8_t(type);
        desc->id = "w";
        setUp(*desc);
        widget = new TLive(&sink, nullptr, desc.get(), nullptr);
        result = widget->OnInitWidget();
    }
    ~Made()
    {
        // The widget leaves its parent before it is deleted, so the sink holds no pointer to a
        // dead child. The members go afterwards in reverse order, so the descriptor outlives the
        // widget built from it and the sink goes last.
        sink.RemoveChild(widget);
        delete widget;
    }
    MessageSink sink;
    std::unique_ptr<TDesc> desc;
    TLive* widget;
    int result;
};

using Tuner = Made<TTuner, XTuner>;

// A horizontal slider whose travel is 200 pixels (track 220 wide minus
// offsets 10 and 10).
void TrackSets(CWidgetTestGame& game)
{
    // Track and fill have the same size, so cutting both at the handle gives two pieces that meet.
    // Of the knob's three frames, 1 is the focused and 2 the pressed one.
    game.AddSet("track", {{220, 8}});
    game.AddSet("fill", {{220, 8}});
    game.AddSet("knob", {{6, 6}, {6, 6}, {6, 6}});
}

// Captures max and step by value, since the returned function runs later, inside Made's
// constructor. Both are narrowed to int16_t, so cases must stay in that range.
auto SliderOf(int max, int step) -> std::function<void(TTuner&)>
{
    return [max, step](TTuner& t)
    {
        t.tunerId = "track";
        t.fullId = "fill";
        t.handleId = "knob";
        t.max = int16_t(max);
        t.step = int16_t(step);
        t.offsetLeft = 10;
        t.offsetRight = 10;
    };
}

// The touch is scaled to a raw value, rounded down, and the steps on both sides of it are compared
// by their handle offsets. With max 100, 47 pixels give 47 * 100 / 200 = 23; steps 20 and 30 sit
// at offsets 40 and 60, and 47 is nearer to 40.
TEST(XTunerTest, TouchesSnapToTheNearerStep)
{
    struct Case
    {
        // along counts from the start of the travel, so the pointer x is 10 more. handle is the
        // expected offset on the same scale, value * 200 / max.
        int max, step, along, value, handle;
    };
    const Case cases[] = {
        {100, 10, 47, 20, 40},    // raw 23: 40 is nearer than 60
        {100, 10, 50, 30, 60},    // raw 25: a tie goes up
        {100, 30, 195, 100, 200}, // between 90 and 100, max reachable
        {100, 30, 185, 90, 180},
        {100, 10, -5, 0, 0}, // left of the travel
        {100, 10, 250, 100, 200},
        // Zero and negative layout numbers count as 1.
        {0, 0, 100, 1, 200},
        {100, 0, 101, 51, 102},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.along);
        CWidgetTestGame game;
        TrackSets(game);
        Tuner t(game, WIDGET_TYPE_TUNER, SliderOf(c.max, c.step));
        ASSERT_EQ(t.result, 1);
        // Type 1 is a press, and the value follows it at once, before any move or release. In the
        // row with max 0 and step 0 both count as 1, so the only stops are 0 and 200; the touch at
        // 100 is a tie and goes up to 1.
        t.widget->NotifyPointerEvent(10 + c.along, 4, 1);
        EXPECT_EQ(t.widget->value, c.value);
        EXPECT_EQ(t.widget->handleOffset, c.handle);
        // Type 2 is the release; it ends the drag before the widget is deleted at the end of the
        // case.
        t.widget->NotifyPointerEvent(10 + c.along, 4, 2);
    }
}

// The press and the move (type 3) report the value with code 603 and the release with 602, so a
// receiver can tell a value still under the finger from a settled one. A key step counts as
// settled and sends 602 as well.
TEST(XTunerTest, DragSendsValuesAndKeysStep)
{
    CWidgetTestGame game;
    TrackSets(game);
    Tuner t(game, WIDGET_TYPE_TUNER, SliderOf(100, 10));
    ASSERT_EQ(t.result, 1);
    t.widget->NotifyPointerEvent(10 + 47, 4, 1);
    t.widget->NotifyPointerEvent(10 + 100, 4, 3);
    // 150 pixels give raw 75, halfway between 70 at offset 140 and 80 at 160, so the release
    // settles on 80.
    t.widget->NotifyPointerEvent(10 + 150, 4, 2);
    EXPECT_EQ(t.sink.received, (std::vector<Msg>{{603, "w", 20}, {603, "w", 50}, {602, "w", 80}}));
    EXPECT_FALSE(t.widget->dragging);
    // A capture left behind would keep sending later pointer events to this slider.
    EXPECT_EQ(game.XGetCapture(), nullptr);

    t.sink.received.clear();
    // SetCurrent sends no message: the list checked below holds only the two key steps. 95 plus a
    // step of 10 would pass the maximum, so the value stops at 100, and the step back gives 90.
    t.widget->SetCurrent(95);
    EXPECT_TRUE(t.widget->SetNextActiveObject(WKEY_RIGHT));
    EXPECT_EQ(t.widget->value, 100);
    EXPECT_FALSE(t.widget->SetPrevActiveObject(WKEY_UP)); // not this slider's axis
    EXPECT_TRUE(t.widget->SetPrevActiveObject(WKEY_LEFT));
    EXPECT_EQ(t.sink.received, (std::vector<Msg>{{602, "w", 100}, {602, "w", 90}}));
}

// A DrawCall here holds the set, frame, x and y, then the width, height and start of the piece cut
// from the picture. At value 50 the boundary is 10 + 100 = 110, so the fill supplies the first 110
// columns and the track the other 110. The 6 x 6 knob is centred there, at 110 - 3 = 107 and 4 - 3
// = 1.
TEST(XTunerTest, FillCoversTheTrackUpToTheHandle)
{
    CWidgetTestGame game;
    TrackSets(game);
    Tuner t(game, WIDGET_TYPE_TUNER, SliderOf(100, 10));
    ASSERT_EQ(t.result, 1);
    t.widget->SetCurrent(50); // handle at 10 + 100
    t.widget->Draw();
    // Track beyond the handle, fill before it, then the handle centred on
    // the boundary and the track's middle row, in its focused frame.
    EXPECT_EQ(game.m_Draws, (std::vector<DrawCall>{{"track", 0, 110, 0, 110, 8, 110, 0},
                                                   {"fill", 0, 0, 0, 110, 8, 0, 0},
                                                   {"knob", 1, 107, 1, 0, 0, 0, 0}}));
    game.m_Draws.clear();
    t.widget->NotifyPointerEvent(10, 4, 1); // dragging at 0: pressed frame, shifted
    t.widget->Draw();
    ASSERT_EQ(game.m_Draws.size(), 3u);
    EXPECT_EQ(game.m_Draws[1], (DrawCall{"fill", 0, 0, 0, 10, 8, 0, 0})); // the offset only
    // Centred on offset 10 the knob would be at (7, 1); the pressed frame is drawn one pixel
    // further right and down.
    EXPECT_EQ(game.m_Draws[2], (DrawCall{"knob", 2, 8, 2, 0, 0, 0, 0}));
    t.widget->NotifyPointerEvent(10, 4, 2);
}

// The empty setUp leaves the picture ids as they were created, and init answers 0 instead of
// giving a slider without pictures.
TEST(XTunerTest, WithoutTrackAndFillItFails)
{
    CWidgetTestGame game;
    Tuner t(game, WIDGET_TYPE_TUNER, [](TTuner&) {});
    EXPECT_EQ(t.result, 0);
}

using Progress = Made<TProgress, XProgress>;

// The percent is held to 0..100 and kept as a fraction of 256, which then scales the full image:
// 50 gives 50 * 256 / 100 = 128, and 200 * 128 / 256 = 100 pixels.
TEST(XProgressTest, PercentIsClampedToTheFullImage)
{
    struct Case
    {
        int percent, fraction, width;
    };
    const Case cases[] = {{50, 128, 100}, {150, 256, 200}, {-5, 0, 0}, {100, 256, 200}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.percent);
        CWidgetTestGame game;
        game.AddSet("empty", {{200, 10}});
        game.AddSet("full", {{200, 10}});
        Progress p(game, WIDGET_TYPE_PROGRESS,
                   [](TProgress& d)
                   {
                       d.emptyImage.source = 1;
                       d.emptyImage.set = "empty";
                       d.fullImage.source = 1;
                       d.fullImage.set = "full";
                   });
        ASSERT_EQ(p.result, 1);
        p.widget->SetPercent(c.percent);
        EXPECT_EQ(p.widget->fraction, c.fraction);
        EXPECT_EQ(p.widget->filledWidth, c.width);
        game.m_Draws.clear();
        p.widget->Draw();
        // The empty image is drawn in every case, but the full one is left out when its width is
        // 0, so -5 percent gives a single draw call.
        EXPECT_EQ(game.m_Draws.size(), c.width > 0 ? 2u : 1u);
    }
}

struct TiledFixture
{
    // XTiledBG takes its repeat counts as constructor arguments, which Made has no way to pass, so
    // it has a fixture of its own. The picture sets are added before init looks for them.
    TiledFixture(int repeatX, int repeatY, const std::function<void(TTiledBG&)>& setUp) : sink(&game)
    {
        desc.reset(static_cast<TTiledBG*>(TTemplate::CreateWidget(WIDGET_TYPE_TILEDBG)));
        game.AddSet("centre", {{3, 4}});
        game.AddSet("nine", {{1, 2}, {3, 2}, {1, 2}, {1, 4}, {3, 4}, {1, 4}, {1, 2}, {3, 2}, {1, 2}});
        setUp(*desc);
        widget = new XTiledBG(&sink, nullptr, desc.get(), nullptr, repeatX, repeatY);
        result = widget->OnInitWidget();
    }
    ~TiledFixture()
    {
        sink.RemoveChild(widget);
        delete widget;
    }
    CWidgetTestGame game;
    MessageSink sink;
    std::unique_ptr<TTiledBG> desc;
    XTiledBG* widget;
    int result;
};

// The constructor's repeat counts apply unless own_tiles is set; then ownTilesX and ownTilesY
// replace them. In the second row 3 x 1 wins over 5 x 2, so the 3 x 4 centre measures 9 x 4 and
// takes three draws.
TEST(XTiledBGTest, CentreRepeatsAndOwnCountsWin)
{
    struct Case
    {
        int repeatX, repeatY;
        uint8_t own, ownX, ownY;
        int w, h;
        size_t draws;
    };
    const Case cases[] = {
        {5, 2, 0, 0, 0, 15, 8, 10},
        {5, 2, 1, 3, 1, 9, 4, 3},
        {0, 2, 0, 0, 0, 0, 8, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(&c - cases));
        TiledFixture f(c.repeatX, c.repeatY,
                       [&c](TTiledBG& d)
                       {
                           d.tiles[TILE_CENTER] = "centre";
                           d.own_tiles = c.own;
                           d.ownTilesX = c.ownX;
                           d.ownTilesY = c.ownY;
                       });
        ASSERT_EQ(f.result, 1);
        int w = 0, h = 0;
        f.widget->GetSize(w, h);
        // A repeat of 0 draws nothing, yet GetSize reports a width of 1. The height still follows
        // its own count, 2 * 4 = 8.
        EXPECT_EQ(w, c.w > 0 ? c.w : 1);
        EXPECT_EQ(h, c.h);
        f.game.m_Draws.clear();
        f.widget->Draw();
        EXPECT_EQ(f.game.m_Draws.size(), c.draws);
        // Tiles are drawn row by row: the second call is one tile to the right, and the sixth
        // starts the second row, 4 pixels down.
        if (c.draws == 10)
        {
            EXPECT_EQ(f.game.m_Draws[1].x, 3);
            EXPECT_EQ(f.game.m_Draws[5].y, 4);
        }
    }
}

// One set supplies all nine pieces, its frames numbered left to right and top to bottom, so 0 is
// the left top corner, 4 the centre and 8 the last corner. The corners appear once while the
// centre and the edges beside it repeat, so 2 x 1 gives four columns and three rows.
TEST(XTiledBGTest, SingleSetTakesTheNineFramesInGridOrder)
{
    TiledFixture f(2, 1,
                   [](TTiledBG& d)
                   {
                       d.tiles[TILE_CENTER] = "nine";
                       d.single_set = 1;
                       d.sides = 1;
                   });
    ASSERT_EQ(f.result, 1);
    EXPECT_EQ(f.widget->tiles[TILE_CENTER].frame, 4);
    EXPECT_EQ(f.widget->tiles[TILE_LEFT_TOP].frame, 0);
    int w = 0, h = 0;
    f.widget->GetSize(w, h);
    EXPECT_EQ(w, 2 * 3 + 1 + 1);
    EXPECT_EQ(h, 4 + 2 + 2);
    f.widget->Draw();
    ASSERT_EQ(f.game.m_Draws.size(), 12u); // 4 + 4 + 4 cells
    EXPECT_EQ(f.game.m_Draws.front().frame, 0);
    EXPECT_EQ(f.game.m_Draws.back().frame, 8);
    EXPECT_EQ(f.game.m_Draws.back().x, 1 + 3 + 3);
}

using Text = Made<TWText, XText>;
using TextMulti = Made<TTextMulti, XTextMulti>;

// With alignX 1 the text moves left by half its measured width, so its position is right only if
// the caption was measured with the same font that the test asks.
TEST(XTextTest, MeasuresItsCaptionAndAlignsByIt)
{
    CWidgetTestGame game;
    CBitmapFontText* font = game.UseFont();
    std::unique_ptr<TWidget> dialogDesc(TTemplate::CreateWidget(WIDGET_TYPE_DIALOG));
    XDialog* dialog = new XDialog(&game, nullptr, dialogDesc.get(), nullptr);
    std::unique_ptr<TWText> desc(static_cast<TWText*>(TTemplate::CreateWidget(WIDGET_TYPE_TEXT)));
    desc->text.caption = "Hello";
    WidgetContext c = Context("t", 100, 50);
    c.alignX = 1;
    XText* text = new XText(dialog, nullptr, desc.get(), &c);
    ASSERT_EQ(text->OnInitWidget(), 1);
    text->ApplyAlignType();
    int width = font->Length2("Hello");
    int w = 0, h = 0;
    text->GetSize(w, h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, font->GetCharHeight());
    EXPECT_EQ(text->GetPosition().x, 100 - (width >> 1));
    EXPECT_EQ(text->look.textR, 10); // the default style

    // A layout colour wins over the style; an empty caption measures 1 wide.
    desc->text.color[0] = 255;
    // The flag marks the colour as given by the layout, so 255 replaces the 10 that the widget
    // above took from the style.
    desc->text.overrides = TEXT_OVERRIDE_COLOR;
    XText* red = new XText(dialog, nullptr, desc.get(), nullptr);
    ASSERT_EQ(red->OnInitWidget(), 1);
    EXPECT_EQ(red->look.textR, 255);
    // The caption changes after init, and GetSize has to follow it instead of keeping the width of
    // "Hello".
    red->caption = "";
    red->GetSize(w, h);
    EXPECT_EQ(w, 1);
    game.RemoveChild(dialog);
    delete dialog;
}

// Two words fit in the wrap width and a third does not, so five words make lines of 2, 2 and 1.
// Every line, the last included, takes the character height plus row_add_dy. The width is the wrap
// width, not that of the longest line.
TEST(XTextMultiTest, WrappedLinesSetTheHeightAndFollowReInit)
{
    CWidgetTestGame game;
    CBitmapFontText* font = game.UseFont();
    int wrap = font->Length2("wwww wwww") + 2;
    TextMulti t(game, WIDGET_TYPE_TEXT_MULTI,
                [wrap](TTextMulti& d)
                {
                    d.text.caption = "wwww wwww wwww wwww wwww";
                    d.width = int16_t(wrap);
                    d.row_add_dy = 4;
                });
    ASSERT_EQ(t.result, 1);
    int w = 0, h = 0;
    t.widget->GetSize(w, h);
    EXPECT_EQ(w, wrap);
    EXPECT_EQ(h, 3 * (font->GetCharHeight() + 4));

    // The alignment of a re-init measures the old lines; the new ones show.
    t.widget->caption = "wwww";
    t.widget->ReInitWidgetPosition();
    t.widget->GetSize(w, h);
    EXPECT_EQ(h, font->GetCharHeight() + 4);

    // With no caption and no width set, the wrap width becomes 100, but the widget measures 5 x 5.
    TextMulti empty(game, WIDGET_TYPE_TEXT_MULTI, [](TTextMulti&) {});
    ASSERT_EQ(empty.result, 1);
    EXPECT_EQ(empty.widget->wrapWidth, 100);
    empty.widget->GetSize(w, h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 5);
}

// infoType chooses the text: 1 shows the build date, 0 is accepted with an empty caption, and 2
// makes init fail. In the accepted cases the descriptor's own caption, "layout", must not show
// through.
TEST(XTextInfoTest, ShowsTheGameInfoTextOrFails)
{
    CWidgetTestGame game;
    game.m_strBuildDate = "2026-12-19";
    struct Case
    {
        uint8_t type;
        int result;
        const char* caption;
    };
    const Case cases[] = {{1, 1, "2026-12-19"}, {0, 1, ""}, {2, 0, ""}};
    for (const Case& c : cases)
    {
        Made<TTextInfo, XTextInfo> t(game, WIDGET_TYPE_TEXT_INFO,
                                     [&c](TTextInfo& d)
                                     {
                                         d.infoType = c.type;
                                         d.text.caption = "layout";
                                     });
        EXPECT_EQ(t.result, c.result);
        // After a failed init only the result is checked, so the caption in that row is never
        // compared.
        if (c.result)
        {
            EXPECT_STREQ(t.widget->caption.Length() ? t.widget->caption.GetDataConst() : "", c.caption);
        }
    }
}

} // namespace
