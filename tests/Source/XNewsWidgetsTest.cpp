/*
 * Checks the news button and news dialog by driving them in a test widget game and reading back
 * screen pixels, opened pages and manager state. PlayingNews has one manager fill the cache and a
 * second one play from it. DialogFixture ties that second manager to a dialog under a message
 * sink. Tests that need the picture on screen call Settle first, because loading takes several
 * polls and the picture gets its place only when drawn.
 */
#include "XNewsWidgets.h"

#include "NewsEngine.h"
#include "platform/OpenUrl.h"
#include "src/NewsTestSupport.h"
#include "src/Widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace newstest;

namespace
{

char g_szAppName[] = "Tunnelrex";

// The widget game with its test font as the game's default font.
class NewsWidgetGame : public CWidgetTestGame
{
public:
    CBitmapFontText* GetDebugFont() override { return UseFont(); }
};

// The range is half open: x1 and y1 are not looked at, and an empty range gives false. Any
// non-zero pixel counts, so the caller has to clear the screen to black before drawing.
bool AnyLitPixel(IDibBitmap* screen, int x0, int x1, int y0, int y1)
{
    CWinDibBitmap* soft = static_cast<CWinDibBitmap*>(screen);
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (soft->GetBits()[y * soft->pixelWidth + x] != 0)
                return true;
    return false;
}

struct Picture
{
    int w, h;
    uint8_t r, g, b;
};

// A manager whose one cached item (id 17, link "a.example/17") plays its
// pictures (one grey 40 x 20 unless given) from the save folder.
std::unique_ptr<CStonefellNewsManager>
PlayingNews(NewsGame& g, TestDate& date, const std::vector<Picture>& pictures = {{40, 20, 200, 200, 200}})
{
    // A loopback host keeps the managers' requests on this machine.
    NewsEngine_SetPublisherHost("127.0.0.1:9");
    {
        // The inner block ends the writer's life before the second manager is created. No save is
        // called by hand, so the cached list must be in the save folder by the time the writer is
        // gone.
        CStonefellNewsManager writer(&g.game);
        writer.SetDateProvider(date.Provider());
        writer.Init(g_szAppName);
        // The cache fields are set by hand below, so the workers have to be idle first or they
        // could touch the same fields.
        EXPECT_TRUE(WaitFor([&] { return !writer.IsAnyWorkerBusy(); }));
        writer.m_nYear = date.year;
        writer.m_nMonth = date.month;
        writer.m_nDay = date.day;
        writer.m_nNumCached = 1;
        writer.m_Cached[0].newsId = 17;
        writer.m_Cached[0].link = "a.example/17";
        writer.m_Cached[0].numPictures = int(pictures.size());
        for (size_t k = 0; k < pictures.size(); k++)
        {
            const Picture& p = pictures[k];
            writer.m_Cached[0].pictures[k] = "p.jpg";
            writer.m_Cached[0].localFileNames[k] = NewsEngine_PictureFileName(17, int(k));
            // JPEG is lossy, so the colour read back may differ a little from r, g, b; the tests
            // compare pixels with each other instead.
            imagefiles::WriteFileBytes(g.Path(writer.m_Cached[0].localFileNames[k].GetDataConst()),
                                       Jpeg(p.w, p.h, p.r, p.g, p.b));
        }
    }
    auto news = std::make_unique<CStonefellNewsManager>(&g.game);
    news->SetDateProvider(date.Provider());
    news->Init(g_szAppName);
    // Opening only starts the item: it may still be loading on return, and the caller has to wait
    // as Settle does.
    news->NotifyNewsWidgetOpen();
    return news;
}

struct DialogFixture
{
    explicit DialogFixture(const std::vector<Picture>& pictures = {{40, 20, 200, 200, 200}})
    {
        game.UseFont();
        desc.reset(TTemplate::CreateWidget(WIDGET_TYPE_DIALOG));
        desc->type = WIDGET_TYPE_DIALOG;
        desc->id = "dlg_news";
        desc->width = 480;
        desc->height = 320;
        dialog = new CXNewsDialog(sink, nullptr, desc.get(), nullptr);
        EXPECT_EQ(dialog->OnInitWidget(), 1);
        news = PlayingNews(g, date, pictures);
        dialog->m_pNewsManager = news.get();
    }
    ~DialogFixture()
    {
        // The dialog leaves the sink before it is deleted, so the sink holds no dangling child.
        // The manager and the descriptor are members and outlive this body.
        sink->RemoveChild(dialog);
        delete dialog;
        delete sink;
    }
    // Runs the dialog until its item plays; draws once so the picture has
    // its place.
    bool Settle()
    {
        // Loading advances while the dialog runs, so the polled condition itself ticks the dialog;
        // a wait that gives up returns false.
        const bool played = WaitFor(
            [&]
            {
                dialog->RunProcess();
                return !news->IsLoadingCurrentItem();
            });
        dialog->Draw();
        return played;
    }

    // Declaration order matters: the sink's initialiser takes the address of game, and news,
    // declared last, is destroyed before the date and save folder it was built on.
    NewsWidgetGame game;
    MessageSink* sink = new MessageSink(&game);
    std::unique_ptr<TWidget> desc;
    CXNewsDialog* dialog = nullptr;
    NewsGame g;
    TestDate date;
    std::unique_ptr<CStonefellNewsManager> news;
};

} // namespace

TEST(XNewsButtonTest, TheBadgeNumberBlinksWithAThirtyTwoFramePeriod)
{
    NewsWidgetGame game;
    game.UseFont();
    game.AddSet("news_alert", {{12, 12}});
    MessageSink sink(&game);
    std::unique_ptr<TButton> desc(static_cast<TButton*>(TTemplate::CreateWidget(WIDGET_TYPE_BUTTON)));
    desc->type = WIDGET_TYPE_BUTTON;
    desc->id = "btn_startmenu_news";
    desc->width = 100;
    desc->height = 30;
    CXNewsButton* button = new CXNewsButton(&sink, nullptr, desc.get(), nullptr);
    ASSERT_EQ(button->OnInitWidget(), 1);
    ASSERT_NE(button->m_pBadge, nullptr);
    button->caption = "News";
    // The caption is centred in the 100 wide button, so lit pixels left of this column can come
    // only from the badge.
    const int left = 50 - (game.m_Font.Length2("News") >> 1);
    IDibBitmap* screen = game.m_pScreenBitmap;
    std::vector<bool> shown;
    for (int fresh : {0, 3})
    {
        button->SetNumFreshNews(fresh);
        for (int frame = 0; frame < 64; frame++)
        {
            // Without this, a number drawn in an earlier frame would still count as shown.
            screen->ClearBitmap(0, 0, 0);
            button->RunProcess();
            button->Draw();
            const bool number = AnyLitPixel(screen, 0, left, 0, 30);
            if (fresh == 0)
            {
                ASSERT_FALSE(number) << frame;
            }
            else
            {
                shown.push_back(number);
            }
            // The caption stays where it was with or without the badge.
            ASSERT_TRUE(AnyLitPixel(screen, left, left + 20, 0, 30));
        }
    }
    int changes = 0, visible = 0;
    for (size_t i = 0; i < shown.size(); i++)
    {
        visible += shown[i];
        changes += i > 0 && shown[i] != shown[i - 1];
    }
    // 64 frames make four runs of 16, two of them visible: 32 frames and 3 changes between runs. A
    // blink starting partway through a run would give 4 changes.
    EXPECT_EQ(visible, 32);
    EXPECT_EQ(changes, 3); // 16 frames each way
    sink.RemoveChild(button);
    delete button;
}

TEST(XNewsDialogTest, ThePageOpensOnlyForAPressAndReleaseOnThePicture)
{
    struct Step
    {
        // Type 1 is a press, 2 a release and 3 a move.
        int x, y, type;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        size_t opened;
    };
    // The 40 x 20 picture sits centred: x 220..259, y 150..169.
    const Case cases[] = {
        {"press and release on it", {{230, 160, 1}, {231, 160, 2}}, 1},
        {"slide off and release outside", {{230, 160, 1}, {100, 160, 3}, {100, 160, 2}}, 0},
        {"slide off and back on", {{230, 160, 1}, {100, 160, 3}, {230, 160, 3}, {230, 160, 2}}, 1},
        {"a press elsewhere slid onto it", {{100, 100, 1}, {230, 160, 3}, {230, 160, 2}}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps tracking left by one gesture out of the next.
        DialogFixture f;
        ASSERT_TRUE(f.Settle());
        PlatformClearOpenedUrls();
        for (const Step& s : c.steps)
            f.dialog->NotifyPointerEvent(s.x, s.y, s.type);
        ASSERT_EQ(PlatformOpenedUrls().size(), c.opened);
        if (c.opened)
        {
            EXPECT_EQ(PlatformOpenedUrls()[0], "http://a.example/17");
        }
    }
}

TEST(XNewsDialogTest, APressWhileLoadingIsNotTakenAndTheDotsCycle)
{
    DialogFixture f;
    ASSERT_TRUE(f.Settle());
    f.news->NotifyNewsWidgetOpen(); // loaded, not started: loading again
    ASSERT_TRUE(f.news->IsLoadingCurrentItem());
    PlatformClearOpenedUrls();
    // The same spot takes a press once the picture plays, so loading is what makes the dialog
    // refuse it here.
    f.dialog->NotifyPointerEvent(230, 160, 1);
    EXPECT_FALSE(f.dialog->m_bTracking);
    f.dialog->NotifyPointerEvent(230, 160, 2);
    EXPECT_TRUE(PlatformOpenedUrls().empty());
    // 64 a tick while fully shown, back to 0 after 2400 ticks.
    f.dialog->m_nDotCounter = 0;
    f.dialog->RunProcess();
    EXPECT_EQ(f.dialog->m_nDotCounter, 64);
    // One step short of the wrap: 2400 x 64 = 153600, so the next tick reaches the limit and must
    // read 0, not 153600.
    f.dialog->m_nDotCounter = 153600 - 64;
    f.dialog->RunProcess();
    EXPECT_EQ(f.dialog->m_nDotCounter, 0);
}

TEST(XNewsDialogTest, PagingCommandsReachTheManager)
{
    DialogFixture f;
    f.news->m_nNumCached = 2; // a second item to page to
    // The copy keeps the first item's link and picture files; only the id tells the two apart.
    f.news->m_Cached[1] = f.news->m_Cached[0];
    f.news->m_Cached[1].newsId = 18;
    // The button's id string travels as a pointer cast to an integer.
    EXPECT_EQ(f.dialog->OnMessage(nullptr, 600, reinterpret_cast<intptr_t>("btn_news_next"), 0), 1);
    EXPECT_EQ(f.news->m_nCurrentIndex, 1);
    EXPECT_EQ(f.dialog->OnMessage(nullptr, 600, reinterpret_cast<intptr_t>("btn_news_prev"), 0), 1);
    EXPECT_EQ(f.news->m_nCurrentIndex, 0);
}

TEST(XNewsDialogTest, ASmallerSecondPictureIsDrawnOnlyAsFarAsItReaches)
{
    // The 10 x 5 blue picture fades in over the 40 x 20 grey one.
    DialogFixture f({{40, 20, 200, 200, 200}, {10, 5, 0, 0, 250}});
    ASSERT_TRUE(f.Settle());
    for (int tick = 0; tick < 131; tick++)
        f.news->RunAnimationTick();
    ASSERT_NE(f.news->GetLayer2(), nullptr);
    IDibBitmap* screen = f.game.m_pScreenBitmap;
    screen->ClearBitmap(0, 0, 0);
    f.dialog->Draw();
    CWinDibBitmap* soft = static_cast<CWinDibBitmap*>(screen);
    auto at = [&](int x, int y) { return soft->GetBits()[y * soft->pixelWidth + x]; };
    // The grey picture's top-left corner is at (220, 150).
    const unsigned short grey = at(250, 165);
    // A black reference would let the equality checks below pass on an empty screen.
    EXPECT_NE(grey, 0);
    // Both pictures share the top-left corner, so the blue one covers x 220..229 and y 150..154.
    // Column 232 and row 158 lie outside it but inside the grey one.
    EXPECT_NE(at(222, 152), grey); // under the blue picture
    EXPECT_EQ(at(232, 152), grey); // right of it: the grey picture alone
    EXPECT_EQ(at(222, 158), grey); // below it
}
