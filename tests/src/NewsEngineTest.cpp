/*
 * Drives the news manager end to end: a local server or a hand-set cache supplies the items,
 * StartNews creates and initialises the manager, and the tests then check cached ids, files in the
 * save folder, server request counts and the layers being shown. State passes from one manager to
 * the next through the save folder, so a test that simulates a new game run destroys the first
 * manager before starting the second. Workers run in the background, so tests wait for them to go
 * idle before touching the manager's fields directly. Pictures move on only when the widget has
 * been opened and animation ticks are run.
 */
#include "NewsEngine.h"

#include "LogCapture.h"
#include "NewsTestSupport.h"
#include "WinDibBitmap.h"
#include "platform/OpenUrl.h"
#include "platform/UrlRequest.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace newstest;

namespace
{

// The name that the not_for and only_for lists in DemoFeed are matched against; changing it
// changes which demo items reach the cache.
char g_szAppName[] = "Tunnelrex";

// Reads the cache through the public getter, counting up from index 0 until it returns false, so
// the result shows the order as well as the content. An empty cache gives an empty vector.
std::vector<int> CachedIds(CStonefellNewsManager& news)
{
    std::vector<int> ids;
    NewsRecord record;
    for (int i = 0; news.GetCachedRecord(i, record); i++)
        ids.push_back(record.newsId);
    return ids;
}

// A manager on the test's calendar and save folder.
std::unique_ptr<CStonefellNewsManager> StartNews(NewsGame& g, TestDate& date, const std::string& host)
{
    // The host has to be set before Init, because Init already starts the feed download. The date
    // provider comes before Init for the same reason: the date decides whether a download is due.
    NewsEngine_SetPublisherHost(host.c_str());
    auto news = std::make_unique<CStonefellNewsManager>(&g.game);
    news->SetDateProvider(date.Provider());
    news->Init(g_szAppName);
    return news;
}

// Three items that exercise the parser and the filters. Item 17 has no filter and is kept, 18 is
// dropped because not_for lists Tunnelrex, and 19 is kept because only_for lists it, so the cache
// ends as 17, 19. The text also mixes ':' with '=' after a key, and commas with quotes and spaces
// between list entries.
std::string DemoFeed(const std::string& host)
{
    return "// demo feed\n"
           "news_item\nnews_id: 17\nurl: \"" +
           host +
           "/promo17.html\"\npictures: n17a.jpg, n17b.jpg\npicture_times: 132, 99\npicture_fades: 16, "
           "16\nend\n\n"
           "news_item\nnews_id = 18\npictures: n18a.jpg\nnot_for: OtherApp, Tunnelrex\nend\n\n"
           "news_item\nnews_id: 19\nonly_for: \"OtherApp\" Tunnelrex\npictures: n19a.jpg\nend\n";
}

class NewsServerTest : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running. No picture is served for item 18,
    // since the filter drops that item before its picture could be wanted.
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning());
        server.Put("news.txt", DemoFeed(server.Host()));
        server.Put("n17a.jpg", Jpeg(32, 24, 255, 0, 0));
        server.Put("n17b.jpg", Jpeg(32, 24, 0, 255, 0));
        server.Put("n19a.jpg", Jpeg(32, 24, 0, 0, 255));
    }
    // Returns once the feed has been fetched and merged, or the attempt has failed. Tests that
    // need a download still in flight call StartNews instead. The wait uses EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::unique_ptr<CStonefellNewsManager> Start()
    {
        auto news = StartNews(g, date, server.Host());
        EXPECT_TRUE(WaitFor([&] { return !news->IsAnyWorkerBusy(); }));
        return news;
    }

    // The managers are locals of the test bodies, so they are destroyed before these members,
    // whose game pointer and date provider they were given.
    NewsServer server;
    NewsGame g;
    TestDate date;
};

// Sets the cache of an idle manager by hand: ids in order, each with one
// picture whose file name is set when `downloaded`.
void SetCache(CStonefellNewsManager& news, const std::vector<int>& ids, bool downloaded)
{
    // There is no bounds check, so ids must fit into m_Cached. Each slot is reset to a fresh
    // NewsRecord first, so nothing stays over from an earlier call.
    news.m_nNumCached = int(ids.size());
    for (size_t i = 0; i < ids.size(); i++)
    {
        news.m_Cached[i] = NewsRecord();
        news.m_Cached[i].newsId = ids[i];
        news.m_Cached[i].pictures[0] = "p.jpg";
        if (downloaded)
            news.m_Cached[i].localFileNames[0] = NewsEngine_PictureFileName(ids[i], 0);
    }
}

// Fills the parsed feed directly, bypassing download and parser. The link "new/<id>" lets a test
// see whether a merge copied feed data over a cached item.
void SetFeed(CStonefellNewsManager& news, const std::vector<int>& ids)
{
    news.m_nNumFeed = int(ids.size());
    for (size_t i = 0; i < ids.size(); i++)
    {
        news.m_Feed[i] = NewsRecord();
        news.m_Feed[i].newsId = ids[i];
        news.m_Feed[i].link = ("new/" + std::to_string(ids[i])).c_str();
    }
}

} // namespace

// Each case runs one merge on a new manager. Kept items stay in cache order and new ones follow in
// feed order: cache 5, 6 with feed 7, 6, 5 gives 5, 6, 7, not the feed's order.
TEST(NewsMergeTest, TheCacheKeepsArrivalOrderAndTakesEachIdOnce)
{
    struct Case
    {
        const char* name;
        std::vector<int> cached;
        std::vector<int> feed;
        std::vector<int> result;
    };
    const Case cases[] = {
        {"new items go to the end", {5, 6}, {7, 6, 5}, {5, 6, 7}},
        {"a dropped item goes and the rest move up", {5, 6, 7}, {7, 5}, {5, 7}},
        {"a repeated id is taken once", {}, {5, 5, 6, 5}, {5, 6}},
        {"an empty feed empties the cache", {5, 6}, {}, {}},
        {"a full cache passes new items over",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewsGame g;
        TestDate date;
        auto news = StartNews(g, date, "127.0.0.1:9");
        // The start-up fetch must be over before the cache and feed are overwritten, or its worker
        // could change the same fields.
        ASSERT_TRUE(WaitFor([&] { return !news->IsAnyWorkerBusy(); }));
        SetCache(*news, c.cached, false);
        SetFeed(*news, c.feed);
        // Moved on only after start-up, so the 21 expected in m_nDay can come only from the merge
        // stamping the provider's current date.
        date.day = 21;
        EXPECT_EQ(news->UpdateLocalRecords(), 1);
        EXPECT_EQ(CachedIds(*news), c.result);
        EXPECT_EQ(news->m_nDay, 21);
    }
}

// Goes through the parser as well as the merge. Ids 101 to 112 arrive at an empty cache with ten
// places, so 101 to 110 stay and 111 and 112 are passed over.
TEST(NewsMergeTest, TwelveNewItemsOnAnEmptyCacheKeepTheFirstTen)
{
    NewsGame g;
    TestDate date;
    auto news = StartNews(g, date, "127.0.0.1:9");
    ASSERT_TRUE(WaitFor([&] { return !news->IsAnyWorkerBusy(); }));
    std::string text;
    for (int id = 101; id <= 112; id++)
        text += "news_item\nnews_id: " + std::to_string(id) + "\nend\n";
    // The buffer is allocated with malloc and not freed here, as it now belongs to the manager. It
    // has no terminating zero, so m_nFeedBytes alone marks where the text ends.
    news->m_pFeedBuffer = static_cast<char*>(std::malloc(text.size()));
    std::memcpy(news->m_pFeedBuffer, text.data(), text.size());
    news->m_nFeedBytes = int(text.size());
    ASSERT_EQ(news->ParseNewsFromBuffer(), 1);
    news->UpdateLocalRecords();
    EXPECT_EQ(CachedIds(*news), (std::vector<int>{101, 102, 103, 104, 105, 106, 107, 108, 109, 110}));
}

// Item 17 leaves the feed and 18 stays. The merge must delete news_17_0.jpg and nothing else, and
// must leave 18 as cached: its link stays "old/18" although the feed brings "new/18", and its
// stored picture name survives the move from index 1 to 0.
TEST(NewsMergeTest, ADroppedItemTakesOnlyItsOwnPicturesAndAKeptItemIsNotUpdated)
{
    NewsGame g;
    TestDate date;
    auto news = StartNews(g, date, "127.0.0.1:9");
    ASSERT_TRUE(WaitFor([&] { return !news->IsAnyWorkerBusy(); }));
    SetCache(*news, {17, 18}, true);
    news->m_Cached[1].link = "old/18";
    // A planted name must not steer the delete: the name is rebuilt.
    news->m_Cached[0].localFileNames[0] = "keep.jpg";
    WriteText(g.Path("news_17_0.jpg"), "x");
    WriteText(g.Path("news_18_0.jpg"), "x");
    WriteText(g.Path("keep.jpg"), "x");
    SetFeed(*news, {18});
    news->UpdateLocalRecords();
    EXPECT_EQ(CachedIds(*news), (std::vector<int>{18}));
    EXPECT_FALSE(FileExists(g.Path("news_17_0.jpg")));
    EXPECT_TRUE(FileExists(g.Path("news_18_0.jpg")));
    EXPECT_TRUE(FileExists(g.Path("keep.jpg")));
    NewsRecord kept;
    ASSERT_TRUE(news->GetCachedRecord(0, kept));
    EXPECT_STREQ(kept.link.GetDataConst(), "old/18");
    EXPECT_STREQ(kept.localFileNames[0].GetDataConst(), "news_18_0.jpg");
}

TEST_F(NewsServerTest, TheFirstRunFetchesAndMergesWithEveryItemFresh)
{
    auto news = Start();
    EXPECT_EQ(CachedIds(*news), (std::vector<int>{17, 19}));
    EXPECT_EQ(news->GetNumFreshNews(), 2);
    EXPECT_EQ(news->m_nYear, 2026);
    EXPECT_EQ(news->m_nDay, 19);
    EXPECT_EQ(server.Requests("news.txt"), 1);
    // The save file is looked for only after the manager is gone, so a save made during
    // destruction counts too.
    news.reset();
    EXPECT_TRUE(FileExists(g.Path("news.fed")));
}

TEST_F(NewsServerTest, TheFeedIsFetchedOnceADay)
{
    // The returned manager is a temporary and is destroyed at the end of this statement, leaving
    // its saved state for the next start.
    Start();
    ASSERT_EQ(server.Requests("news.txt"), 1);
    auto same = Start();
    EXPECT_EQ(server.Requests("news.txt"), 1);
    EXPECT_EQ(CachedIds(*same), (std::vector<int>{17, 19}));
    // Ends this manager before the next one opens the same save folder. The new day then brings
    // feed 19, 30, which drops 17, keeps 19 and appends 30.
    same.reset();
    date.day = 20;
    server.Put("news.txt", "news_item\nnews_id: 19\nend\nnews_item\nnews_id: 30\nend\n");
    auto later = Start();
    EXPECT_EQ(server.Requests("news.txt"), 2);
    EXPECT_EQ(CachedIds(*later), (std::vector<int>{19, 30}));
    EXPECT_EQ(later->m_nDay, 20);
}

// A failed fetch must change neither the items nor the stored date. With the calendar at 20 the
// manager still holds 19, so each later start sees a due download and asks again: the request
// count goes 2, 3 and then 4 for the one that succeeds.
TEST_F(NewsServerTest, AFailedFetchLeavesTheCacheAndItsDate)
{
    struct Case
    {
        const char* name;
        const char* rule;
    };
    const Case cases[] = {
        {"an HTML error page", "404"},
        {"a reply above 65536 bytes", "big"},
    };
    Start();
    int requests = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        server.Rule("news.txt", c.rule);
        date.day = 20;
        auto news = Start();
        EXPECT_EQ(server.Requests("news.txt"), ++requests);
        EXPECT_EQ(CachedIds(*news), (std::vector<int>{17, 19}));
        EXPECT_EQ(news->m_nDay, 19);
    }
    // The old date makes the next start try again.
    server.Remove("news.txt.rule");
    auto news = Start();
    EXPECT_EQ(server.Requests("news.txt"), ++requests);
    EXPECT_EQ(news->m_nDay, 20);
}

// Downloads are stored as news_<id>_<picture index>.jpg with the bytes unchanged. m_LoadedPictures
// holds the current item's pictures only, so its count goes 2, 1, 2 when paging from 17 to 19 and
// back.
TEST_F(NewsServerTest, PicturesAreStoredUnderTheItemsNamesAndPlay)
{
    auto news = Start();
    news->NotifyNewsWidgetOpen();
    ASSERT_TRUE(TickUntilSettled(*news));
    EXPECT_FALSE(news->IsConnectionError());
    EXPECT_EQ(ReadBytes(g.Path("news_17_0.jpg")), Jpeg(32, 24, 255, 0, 0));
    EXPECT_EQ(ReadBytes(g.Path("news_17_1.jpg")), Jpeg(32, 24, 0, 255, 0));
    NewsRecord record;
    ASSERT_TRUE(news->GetCachedRecord(0, record));
    EXPECT_STREQ(record.localFileNames[1].GetDataConst(), "news_17_1.jpg");
    ASSERT_EQ(news->m_LoadedPictures.GetCount(), 2);
    EXPECT_EQ(news->GetLayer1(), news->m_LoadedPictures[0]);
    news->GoToNextNewsRecord();
    ASSERT_TRUE(TickUntilSettled(*news));
    EXPECT_TRUE(FileExists(g.Path("news_19_0.jpg")));
    ASSERT_EQ(news->m_LoadedPictures.GetCount(), 1);
    // Back to an item whose files are there: only decoded again.
    news->GoToPrevNewsRecord();
    ASSERT_TRUE(TickUntilSettled(*news));
    EXPECT_EQ(server.Requests("n17a.jpg"), 1);
    EXPECT_EQ(news->m_LoadedPictures.GetCount(), 2);
}

// One missing picture puts the whole item into the error state, but the picture that did arrive
// stays on disk. Coming back later therefore requests only the missing one: two requests for
// n17b.jpg, still one for n17a.jpg.
TEST_F(NewsServerTest, AMissingPictureIsAConnectionErrorUntilThePlayerPages)
{
    server.Remove("n17b.jpg");
    auto news = Start();
    news->NotifyNewsWidgetOpen();
    ASSERT_TRUE(TickUntilSettled(*news));
    EXPECT_TRUE(news->IsConnectionError());
    EXPECT_TRUE(FileExists(g.Path("news_17_0.jpg")));
    EXPECT_FALSE(FileExists(g.Path("news_17_1.jpg")));
    // The error state has to hold off retries. Without it, each of these ticks could start another
    // download of the missing file.
    for (int tick = 0; tick < 50; tick++)
        news->RunAnimationTick();
    ASSERT_TRUE(WaitFor([&] { return !news->IsAnyWorkerBusy(); }));
    EXPECT_EQ(server.Requests("n17b.jpg"), 1);
    server.Put("n17b.jpg", Jpeg(32, 24, 0, 255, 0));
    news->GoToNextNewsRecord();
    // Checked before any further tick, so it is the paging call itself that clears the error.
    EXPECT_FALSE(news->IsConnectionError());
    ASSERT_TRUE(TickUntilSettled(*news));
    news->GoToPrevNewsRecord();
    ASSERT_TRUE(TickUntilSettled(*news));
    EXPECT_FALSE(news->IsConnectionError());
    EXPECT_EQ(server.Requests("n17b.jpg"), 2);
    EXPECT_EQ(server.Requests("n17a.jpg"), 1);
}

// A login page can answer in place of a picture with a normal reply, so the content must be
// checked before it is written to disk under a picture's name.
TEST_F(NewsServerTest, APictureReplyThatIsNoJpegIsNotStored)
{
    server.Put("n17a.jpg", "<html><body>Log in to the hotel network</body></html>");
    auto news = Start();
    news->NotifyNewsWidgetOpen();
    ScopedLogCapture log;
    ASSERT_TRUE(TickUntilSettled(*news));
    ASSERT_TRUE(WaitFor([&] { return !news->IsAnyWorkerBusy(); }));
    EXPECT_TRUE(news->IsConnectionError());
    EXPECT_FALSE(FileExists(g.Path("news_17_0.jpg")));
    EXPECT_NE(log.All().find("not a JPEG"), std::string::npos);
}

TEST_F(NewsServerTest, APictureThatDoesNotDecodeIsFetchedAgainNotDecodedEveryTick)
{
    // Starts with the JPEG start-of-image and APP0 markers but has no usable data after them, so
    // it looks like a JPEG and fails only when decoded.
    std::vector<uint8_t> broken = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 6, 7, 8};
    server.Put("n17a.jpg", broken);
    auto news = Start();
    news->NotifyNewsWidgetOpen();
    ASSERT_TRUE(TickUntilSettled(*news));
    ASSERT_TRUE(WaitFor([&] { return !news->IsAnyWorkerBusy(); }));
    EXPECT_TRUE(news->IsConnectionError());
    // Ticks go on without any worker starting again.
    for (int tick = 0; tick < 100; tick++)
    {
        news->RunAnimationTick();
        ASSERT_FALSE(news->IsAnyWorkerBusy()) << tick;
    }
    NewsRecord record;
    ASSERT_TRUE(news->GetCachedRecord(0, record));
    // After the failed decode both the stored name and the file are gone, so the item counts as
    // not downloaded. That is what makes paging back fetch the picture again instead of decoding
    // the same bad file.
    EXPECT_EQ(record.localFileNames[0].Length(), 0);
    EXPECT_FALSE(FileExists(g.Path("news_17_0.jpg")));
    EXPECT_EQ(server.Requests("n17a.jpg"), 1);
    // Paging away and back fetches the picture again, which now decodes.
    server.Put("n17a.jpg", Jpeg(32, 24, 255, 0, 0));
    news->GoToNextNewsRecord();
    ASSERT_TRUE(TickUntilSettled(*news));
    news->GoToPrevNewsRecord();
    ASSERT_TRUE(TickUntilSettled(*news));
    EXPECT_FALSE(news->IsConnectionError());
    EXPECT_EQ(server.Requests("n17a.jpg"), 2);
}

// Freezing while the feed is on its way must throw the reply away. The cache stays empty and the
// year stays 0, so the next start still finds a download due and makes the second request.
TEST_F(NewsServerTest, FreezingDuringTheFeedDownloadDiscardsItAndKeepsTheDate)
{
    server.Rule("news.txt", "slow");
    // Start would wait for the download to end; here it must still be running when the manager is
    // frozen.
    auto news = StartNews(g, date, server.Host());
    ASSERT_TRUE(news->m_bFeedBusy.load());
    news->FreezeNewsThread(true);
    ASSERT_TRUE(WaitFor([&] { return !news->IsAnyWorkerBusy(); }));
    EXPECT_EQ(server.Requests("news.txt"), 1);
    EXPECT_EQ(news->GetNumNews(), 0);
    EXPECT_EQ(news->m_nYear, 0);
    news.reset();
    server.Remove("news.txt.rule");
    auto next = Start();
    EXPECT_EQ(server.Requests("news.txt"), 2);
    EXPECT_EQ(next->GetNumNews(), 2);
}

// Item 17 sits at index 1 when its picture download starts and at index 0 when it ends. The result
// must be matched to the item by id, because index 1 no longer holds an item after the merge.
TEST_F(NewsServerTest, APictureFinishedAfterAMergeLandsOnItsOwnItem)
{
    server.Put("news.txt", "news_item\nnews_id: 16\npictures: n16a.jpg\nend\n"
                           "news_item\nnews_id: 17\npictures: n17a.jpg\nend\n");
    server.Put("n16a.jpg", Jpeg(32, 24, 9, 9, 9));
    Start();
    // The next day's feed drops item 16 while item 17's picture is on its
    // way: the merge moves 17 up under the picture worker.
    server.Put("news.txt", "news_item\nnews_id: 17\npictures: n17a.jpg\nend\n");
    server.Rule("news.txt", "slow 1");
    // The picture is delayed longer than the feed, so the merge happens while the picture worker
    // is busy.
    server.Rule("n17a.jpg", "slow 3");
    date.day = 20;
    auto news = StartNews(g, date, server.Host());
    news->NotifyNewsWidgetOpen();
    // Makes item 17 current, and the tick that follows starts the download of its picture.
    news->GoToNextNewsRecord();
    news->RunAnimationTick();
    ASSERT_TRUE(news->m_bItemDownloaderBusy.load());
    ASSERT_TRUE(WaitFor([&] { return !news->IsAnyWorkerBusy(); }));
    ASSERT_EQ(CachedIds(*news), (std::vector<int>{17}));
    NewsRecord record;
    ASSERT_TRUE(news->GetCachedRecord(0, record));
    EXPECT_STREQ(record.localFileNames[0].GetDataConst(), "news_17_0.jpg");
    EXPECT_TRUE(FileExists(g.Path("news_17_0.jpg")));
}

// Freezing releases the decoded pictures at once and the item counts as loading again. The files
// stay on disk, so reopening only decodes them and the server sees no second request.
TEST_F(NewsServerTest, FreezingGivesThePicturesBackAndReopeningLoadsThemAgain)
{
    auto news = Start();
    news->NotifyNewsWidgetOpen();
    ASSERT_TRUE(TickUntilSettled(*news));
    ASSERT_EQ(news->m_LoadedPictures.GetCount(), 2);
    news->FreezeNewsThread(true);
    EXPECT_EQ(news->m_LoadedPictures.GetCount(), 0);
    EXPECT_EQ(news->GetLayer1(), nullptr);
    EXPECT_TRUE(news->IsLoadingCurrentItem());
    news->FreezeNewsThread(false);
    news->NotifyNewsWidgetOpen();
    ASSERT_TRUE(TickUntilSettled(*news));
    EXPECT_EQ(news->m_LoadedPictures.GetCount(), 2);
    EXPECT_EQ(server.Requests("n17a.jpg"), 1);
}

TEST_F(NewsServerTest, ShuttingDownDuringAStalledDownloadEndsSoon)
{
    server.Rule("news.txt", "stall");
    PlatformUrl_SetTimeoutSeconds(60);
    auto news = StartNews(g, date, server.Host());
    // The server must have received the request first, so that the destructor meets a transfer
    // that is really stalled and not one still to begin.
    ASSERT_TRUE(WaitFor([&] { return server.Requests("news.txt") == 1; }));
    // Deleting on another thread lets the test put a time limit on the destructor. Ownership is
    // released first so that the manager is deleted only once.
    CStonefellNewsManager* raw = news.release();
    auto done = std::async(std::launch::async, [raw] { delete raw; });
    // Far below the transfer's own 60-second limit.
    EXPECT_EQ(done.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    // If the limit was missed, the deletion may still be running, and it must finish before the
    // fixture's members go away.
    done.wait();
}

TEST_F(NewsServerTest, TappingOpensTheItemsLinkBehindHttp)
{
    auto news = Start();
    PlatformClearOpenedUrls();
    news->GoToCurrentNewsURL();
    ASSERT_EQ(PlatformOpenedUrls().size(), 1u);
    EXPECT_EQ(PlatformOpenedUrls()[0], "http://" + server.Host() + "/promo17.html");
}

namespace
{

// An idle manager whose cache holds `record` with its pictures on disk:
// colours 0, 1, 2... as red levels, so the layers can be told apart.
std::unique_ptr<CStonefellNewsManager> PlayingItem(NewsGame& g, TestDate& date, NewsRecord record)
{
    {
        auto writer = StartNews(g, date, "127.0.0.1:9");
        writer->SetDateProvider(date.Provider());
        EXPECT_TRUE(WaitFor([&] { return !writer->IsAnyWorkerBusy(); }));
        // With today's date saved, the second manager finds its feed up to date and starts no
        // fetch, which is what the busy check after its start relies on. The inner block destroys
        // the writer before the save is read back.
        writer->m_nYear = date.year;
        writer->m_nMonth = date.month;
        writer->m_nDay = date.day;
        writer->m_nNumCached = 1;
        for (int k = 0; k < record.numPictures; k++)
        {
            record.localFileNames[k] = NewsEngine_PictureFileName(record.newsId, k);
            imagefiles::WriteFileBytes(g.Path(record.localFileNames[k].GetDataConst()),
                                       Jpeg(16 + k, 8, uint8_t(40 * k), 0, 0));
        }
        writer->m_Cached[0] = record;
        EXPECT_EQ(writer->SaveResume(), 1);
    }
    auto news = StartNews(g, date, "127.0.0.1:9");
    EXPECT_FALSE(news->IsAnyWorkerBusy());
    news->NotifyNewsWidgetOpen();
    EXPECT_TRUE(TickUntilSettled(*news));
    return news;
}

// Gives -1 for a null bitmap as well as for one of another class, since dynamic_cast yields null
// in both cases.
int BitmapWidthOf(IDibBitmap* bitmap)
{
    CWinDibBitmap* soft = dynamic_cast<CWinDibBitmap*>(bitmap);
    return soft ? soft->width : -1;
}

// Compares by pointer, so the result is the picture's place in the item. A layer that is not shown
// gives -1, the value the sample tables use.
int LayerIndex(CStonefellNewsManager& news, IDibBitmap* layer)
{
    for (int i = 0; i < news.m_LoadedPictures.GetCount(); i++)
    {
        if (news.m_LoadedPictures[i] == layer)
            return i;
    }
    return -1;
}

} // namespace

// With times 132 and 99 the cycle is 231 ticks. The first fade covers the 16 ticks before 132, so
// tick 116 still has no second layer; after that the opacity is 255 * (tick - 116) / 16 rounded
// down: 15 at 117, 127 at 124, 239 at 131. At 132 the next picture becomes layer 1, and the last
// picture fades into the first.
TEST(NewsPlaybackTest, PicturesCrossFadeOnTheirTimeline)
{
    struct Sample
    {
        int tick;
        int layer1;
        int layer2;
        int opacity2;
    };
    struct Case
    {
        const char* name;
        std::vector<int> times;
        std::vector<int> fades;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        {"two pictures 132/99 with fades 16/16",
         {132, 99},
         {16, 16},
         {{0, 0, -1, 0},
          {116, 0, -1, 0},
          {117, 0, 1, 15},
          {124, 0, 1, 127},
          {131, 0, 1, 239},
          {132, 1, -1, 0},
          {215, 1, -1, 0},
          {216, 1, 0, 15},
          {230, 1, 0, 239},
          {231, 0, -1, 0},
          {232, 0, -1, 0}}},
        {"one picture fades over itself",
         {132},
         {16},
         {{116, 0, -1, 0}, {117, 0, 0, 15}, {131, 0, 0, 239}, {132, 0, -1, 0}}},
        {"a fade of 0 gives no second layer",
         {10, 10},
         {0, 0},
         {{9, 0, -1, 0}, {10, 1, -1, 0}, {19, 1, -1, 0}, {20, 0, -1, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewsGame g;
        TestDate date;
        NewsRecord record;
        record.newsId = 17;
        record.numPictures = int(c.times.size());
        for (size_t k = 0; k < c.times.size(); k++)
        {
            record.pictures[k] = "p.jpg";
            record.displayTimes[k] = c.times[k];
            record.fadeLengths[k] = c.fades[k];
        }
        auto news = PlayingItem(g, date, record);
        ASSERT_EQ(news->m_LoadedPictures.GetCount(), int(c.times.size()));
        int tick = 0; // the counter the playing ticks have reached
        // The samples must be in rising tick order, because the loop only runs forward. Tick 0 is
        // checked before any playing tick.
        for (const Sample& s : c.samples)
        {
            while (tick < s.tick)
            {
                news->RunAnimationTick();
                tick++;
            }
            // Past the cycle the counter has wrapped.
            SCOPED_TRACE(s.tick);
            EXPECT_EQ(LayerIndex(*news, news->GetLayer1()), s.layer1);
            EXPECT_EQ(LayerIndex(*news, news->GetLayer2()), s.layer2);
            EXPECT_EQ(news->GetLayer2Opacity(), s.opacity2);
            EXPECT_EQ(news->GetLayer1Opacity(), 255);
        }
    }
}

// An item is fresh until shownCount reaches showTarget, here 2. Reopening the widget in the same
// run must not count it again, so the count stays at 1 until a new manager, reading the saved
// count, plays it once more.
TEST(NewsPlaybackTest, AnItemCountsAsShownOncePerPositionPerRun)
{
    NewsGame g;
    TestDate date;
    NewsRecord record;
    record.newsId = 17;
    record.showTarget = 2;
    {
        auto news = PlayingItem(g, date, record);
        EXPECT_EQ(news->GetNumFreshNews(), 1);
        news->RunAnimationTick(); // the first playing tick counts it
        NewsRecord now;
        ASSERT_TRUE(news->GetCachedRecord(0, now));
        EXPECT_EQ(now.shownCount, 1);
        news->NotifyNewsWidgetOpen();
        ASSERT_TRUE(TickUntilSettled(*news));
        for (int tick = 0; tick < 5; tick++)
            news->RunAnimationTick();
        ASSERT_TRUE(news->GetCachedRecord(0, now));
        EXPECT_EQ(now.shownCount, 1);
        EXPECT_EQ(news->GetNumFreshNews(), 1);
    }
    // The next run of the game counts it again, which reaches the target.
    auto news = StartNews(g, date, "127.0.0.1:9");
    EXPECT_EQ(news->GetNumFreshNews(), 1);
    news->NotifyNewsWidgetOpen();
    ASSERT_TRUE(TickUntilSettled(*news));
    EXPECT_EQ(news->GetNumFreshNews(), 1);
    news->RunAnimationTick();
    EXPECT_EQ(news->GetNumFreshNews(), 0);
}

// The loader is still decoding item 30 when the player moves on to 31. Its result must be dropped
// and 31 loaded instead, which shows as one picture 20 pixels wide rather than four of 2000.
TEST(NewsPlaybackTest, PagingDuringALoadNeverPlaysOneItemsPicturesForAnother)
{
    NewsGame g;
    TestDate date;
    {
        auto writer = StartNews(g, date, "127.0.0.1:9");
        ASSERT_TRUE(WaitFor([&] { return !writer->IsAnyWorkerBusy(); }));
        writer->m_nYear = date.year;
        writer->m_nMonth = date.month;
        writer->m_nDay = date.day;
        SetCache(*writer, {30, 31}, true);
        // Item 30's four large pictures keep the loader busy for a while.
        writer->m_Cached[0].numPictures = 4;
        for (int k = 0; k < 4; k++)
        {
            writer->m_Cached[0].pictures[k] = "p.jpg";
            writer->m_Cached[0].localFileNames[k] = NewsEngine_PictureFileName(30, k);
            imagefiles::WriteFileBytes(g.Path(writer->m_Cached[0].localFileNames[k].GetDataConst()),
                                       Jpeg(2000, 1500, 90, 90, 90));
        }
        imagefiles::WriteFileBytes(g.Path("news_31_0.jpg"), Jpeg(20, 10, 0, 0, 250));
        ASSERT_EQ(writer->SaveResume(), 1);
    }
    auto news = StartNews(g, date, "127.0.0.1:9");
    news->NotifyNewsWidgetOpen();
    news->RunAnimationTick();
    ASSERT_TRUE(news->m_bItemLoaderBusy.load());
    // Gives the loader time to get into the decoding, so that paging interrupts real work.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    news->GoToNextNewsRecord();
    ASSERT_TRUE(TickUntilSettled(*news));
    EXPECT_FALSE(news->IsConnectionError());
    ASSERT_EQ(news->m_LoadedPictures.GetCount(), 1);
    EXPECT_EQ(BitmapWidthOf(news->GetLayer1()), 20);
}

// With one item both directions leave the index at 0. With three, next from 2 wraps to 0 and
// previous from 0 wraps to 2.
TEST(NewsPlaybackTest, PagingWrapsAndNeedsTwoItems)
{
    NewsGame g;
    TestDate date;
    auto news = StartNews(g, date, "127.0.0.1:9");
    ASSERT_TRUE(WaitFor([&] { return !news->IsAnyWorkerBusy(); }));
    SetCache(*news, {1}, false);
    news->GoToNextNewsRecord();
    EXPECT_EQ(news->m_nCurrentIndex, 0);
    news->GoToPrevNewsRecord();
    EXPECT_EQ(news->m_nCurrentIndex, 0);
    SetCache(*news, {1, 2, 3}, false);
    news->m_nCurrentIndex = 2;
    news->GoToNextNewsRecord();
    EXPECT_EQ(news->m_nCurrentIndex, 0);
    news->GoToPrevNewsRecord();
    EXPECT_EQ(news->m_nCurrentIndex, 2);
    // The current index is still 2 while the cache is now empty, so the layer getters and the tick
    // must check the count before they use the index.
    SetCache(*news, {}, false);
    EXPECT_EQ(news->GetLayer1(), nullptr);
    EXPECT_EQ(news->GetLayer2(), nullptr);
    EXPECT_EQ(news->GetLayer2Opacity(), 0);
    news->RunAnimationTick();
    EXPECT_FALSE(news->IsAnyWorkerBusy());
}
