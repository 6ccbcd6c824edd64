/*
 * Checks the two formats the news manager reads: the text feed from the publisher and the binary
 * cache kept in news.fed. Feed text goes through the parser into m_Feed, UpdateLocalRecords
 * carries it into m_Cached, and SaveResume writes that to disk for the next Init to load. The feed
 * tests look at which items survive and what their fields hold; the cache tests build bytes by
 * hand or save and reload them. Init needs the publisher host and the date provider set first,
 * since it may start a download at once.
 */
#include "LogCapture.h"
#include "MemFile.h"
#include "NewsEngine.h"
#include "NewsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace newstest;

namespace
{

// A manager that has read nothing and fetches nothing: its calendar says
// 0-0-0, the date of an empty cache.
struct IdleNews
{
    // Members are initialised in the order they are declared, so host, and with it SetHost, comes
    // before the manager is constructed. Moving news above host would build the manager before the
    // host is set.
    explicit IdleNews(NewsGame& g) : host(SetHost()), news(&g.game)
    {
        // Must come before Init, which compares this date with the one in the cache to decide
        // whether to fetch.
        news.SetDateProvider([](int& y, int& m, int& d) { y = m = d = 0; });
        char name[] = "Tunnelrex";
        news.Init(name);
    }
    // Returns a value only so that it can run as a member's initialiser; the 0 itself is not used.
    static int SetHost()
    {
        // A loopback address with port 9, where normally nothing listens, so a download that does
        // start is refused without leaving the machine.
        NewsEngine_SetPublisherHost("127.0.0.1:9");
        return 0;
    }
    int host;
    CStonefellNewsManager news;
};

void ParseText(CStonefellNewsManager& news, const std::string& text)
{
    CMemoryFile file;
    // The extra byte keeps the allocation non-empty for empty text. It is never set, and Attach
    // gets the true length, so the parser cannot count on a terminator. The block belongs to the
    // file after Attach and is not freed here.
    void* copy = std::malloc(text.size() + 1);
    std::memcpy(copy, text.data(), text.size());
    file.Attach(copy, int(text.size()));
    news.ParseNewsFromFile(&file);
}

std::vector<int> FeedIds(const CStonefellNewsManager& news)
{
    // Reads only the first m_nNumFeed slots; the next slot may still hold data of an item that was
    // dropped.
    std::vector<int> ids;
    for (int i = 0; i < news.m_nNumFeed; i++)
        ids.push_back(news.m_Feed[i].newsId);
    return ids;
}

std::string Items(int first, int count)
{
    std::string text;
    for (int id = first; id < first + count; id++)
        text += "news_item\nnews_id: " + std::to_string(id) + "\nend\n";
    return text;
}

// Little-endian ints and length-prefixed strings, as the cache holds them.
struct CacheBytes
{
    CacheBytes& Int(int v)
    {
        // Shifting the unsigned value gives the lowest byte first for negative numbers too: 2026
        // becomes EA 07 00 00 and -1 becomes four FF bytes.
        for (int i = 0; i < 4; i++)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    CacheBytes& Str(const std::string& s)
    {
        // The length counts bytes, and no terminator follows the text.
        Int(int(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Five ints, 20 bytes in all, with the date 2026-12-19 in the middle and the item count n
    // last. Nothing ties n to the items appended later, which lets a test claim eleven and supply
    // none.
    CacheBytes& Header(int n) { return Int(1).Int(2026).Int(12).Int(19).Int(n); }
    CacheBytes& Item(int id, int m, const std::string& link = "a.example/p")
    {
        // The picture count m comes before the link, and the m pictures themselves must be
        // appended after this call.
        return Int(id).Int(m).Str(link).Int(1).Int(0);
    }
    CacheBytes& Picture(const std::string& address, const std::string& local)
    {
        return Str(address).Str(local).Int(132).Int(16);
    }
    std::vector<uint8_t> bytes;
};

bool ReadCache(CStonefellNewsManager& news, const std::vector<uint8_t>& bytes)
{
    CMemoryFile file;
    void* copy = std::malloc(bytes.size() + 1);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    file.Attach(copy, int(bytes.size()));
    // The false selects reading; the same Serialize also has a writing direction.
    return news.Serialize(&file, false);
}

} // namespace

TEST(NewsFeedParserTest, ItemsOpenAndCloseOnlyOnTheirExactLines)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<int> ids;
    };
    // The name given to Init, Tunnelrex, is what not_for and only_for are matched against, and
    // case counts: tunnelrex does not match. An id outside an item is lost, so that item keeps id
    // 0. The length limit is tested on both sides, with a name of 255 bytes kept and one of 256
    // dropping the whole item.
    const Case cases[] = {
        {"capital End and end with more do not close", "news_item\nnews_id: 1\nEnd\nend x\n", {}},
        {"a later end closes", "news_item\nnews_id: 1\nEnd\nend x\nend\n", {1}},
        {"news_item with a value opens nothing", "news_item: x\nnews_id: 2\nend\n", {}},
        {"blanks around the tags", "  news_item  \n news_id = 3\n\tend   \n", {3}},
        {"an unterminated item is dropped", "news_item\nnews_id: 1\nend\nnews_item\nnews_id: 2\n", {1}},
        {"a second news_item continues the item", "news_item\nnews_id: 4\nnews_item\nend\n", {4}},
        {"keys outside an item are ignored", "news_id: 9\nnews_item\nend\n", {0}},
        {"not_for naming the game drops", "news_item\nnews_id: 5\nnot_for: OtherApp, Tunnelrex\nend\n", {}},
        {"not_for naming others keeps", "news_item\nnews_id: 5\nnot_for: OtherApp tunnelrex\nend\n", {5}},
        {"only_for naming the game keeps",
         "news_item\nnews_id: 6\nonly_for: \"OtherApp\" Tunnelrex\nend\n",
         {6}},
        {"only_for naming others drops", "news_item\nnews_id: 6\nonly_for: OtherApp\nend\n", {}},
        {"an empty only_for keeps", "news_item\nnews_id: 6\nonly_for:\nend\n", {6}},
        {"the eleventh item and later are ignored", Items(1, 12), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"a picture name leaving the folder drops", "news_item\nnews_id: 7\npictures: ../up.jpg\nend\n", {}},
        {"a picture name with a quote drops", "news_item\nnews_id: 7\npictures: a'b.jpg\nend\n", {}},
        {"a link with a space drops", "news_item\nnews_id: 8\nurl: \"a.example/x y\"\nend\n", {}},
        {"a link past 255 bytes drops",
         "news_item\nnews_id: 8\nurl: a.example/" + std::string(300, 'q') + "\nend\n",
         {}},
        {"a picture name past 255 bytes drops",
         "news_item\nnews_id: 8\npictures: " + std::string(256, 'p') + "\nend\n",
         {}},
        {"a picture name of 255 bytes is kept",
         "news_item\nnews_id: 8\npictures: " + std::string(255, 'p') + "\nend\n",
         {8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new game and manager for each case, because feed slots keep leftovers that would reach
        // the next case.
        NewsGame g;
        IdleNews idle(g);
        ParseText(idle.news, c.text);
        EXPECT_EQ(FeedIds(idle.news), c.ids);
    }
}

TEST(NewsFeedParserTest, TheDemoFeedGivesItemsSeventeenAndNineteen)
{
    NewsGame g;
    IdleNews idle(g);
    ParseText(idle.news,
              "// demo feed\n"
              "news_item\nnews_id: 17\nurl: \"127.0.0.1:8123/promo17.html\"\n"
              "pictures: n17a.jpg, n17b.jpg\npicture_times: 132, 99\npicture_fades: 16, 16\nend\n\n"
              "news_item\nnews_id = 18\npictures: n18a.jpg\npicture_times: 50\n"
              "not_for: OtherApp, Tunnelrex\nend\n\n"
              "news_item\nnews_id: 19\nonly_for: \"OtherApp\" Tunnelrex\nend\n");
    ASSERT_EQ(FeedIds(idle.news), (std::vector<int>{17, 19}));
    const NewsRecord& first = idle.news.m_Feed[0];
    EXPECT_STREQ(first.link.GetDataConst(), "127.0.0.1:8123/promo17.html");
    EXPECT_EQ(first.numPictures, 2);
    EXPECT_STREQ(first.pictures[1].GetDataConst(), "n17b.jpg");
    EXPECT_EQ(first.displayTimes[1], 99);
    // The feed text never sets this, so 1 is the value an item starts with.
    EXPECT_EQ(first.showTarget, 1);
    // Item 19 took the dropped item 18's slot and keeps what it did not set.
    const NewsRecord& second = idle.news.m_Feed[1];
    EXPECT_EQ(second.numPictures, 1);
    EXPECT_STREQ(second.pictures[0].GetDataConst(), "n18a.jpg");
    EXPECT_EQ(second.displayTimes[0], 50);
    // Neither item 18 nor 19 has a url, so the link is still the publisher host that SetHost gave.
    EXPECT_STREQ(second.link.GetDataConst(), "127.0.0.1:9");
}

TEST(NewsFeedParserTest, QuotedNamesKeepSpacesAndCommentsAndColonsFollowTheLineRules)
{
    NewsGame g;
    IdleNews idle(g);
    ParseText(idle.news, "news_item\nnews_id: 3\npictures: \"my pic.jpg\" plain.jpg\n"
                         "url: a.example/page // the tail is a comment\nend\n"
                         "news_item\nnews_id: 4\nurl: 127.0.0.1:8123/unquoted.html\nend\n");
    ASSERT_EQ(FeedIds(idle.news), (std::vector<int>{3, 4}));
    const NewsRecord& item = idle.news.m_Feed[0];
    ASSERT_EQ(item.numPictures, 2);
    EXPECT_STREQ(item.pictures[0].GetDataConst(), "my pic.jpg");
    EXPECT_STREQ(item.pictures[1].GetDataConst(), "plain.jpg");
    EXPECT_STREQ(item.link.GetDataConst(), "a.example/page");
    // A port needs quotes: the unquoted second ':' is not part of the value.
    EXPECT_STRNE(idle.news.m_Feed[1].link.GetDataConst(), "127.0.0.1:8123/unquoted.html");
    // The space kept by the quotes has to be escaped as %20 before the name can go into an
    // address.
    EXPECT_STREQ(NewsEngine_PictureURL(CommonString("http://h/news/iphone/"), "my pic.jpg").GetDataConst(),
                 "http://h/news/iphone/my%20pic.jpg");
}

TEST(NewsFeedParserTest, TheDownloadBufferIsParsedInPlace)
{
    NewsGame g;
    IdleNews idle(g);
    const std::string text = Items(21, 2);
    // Allocated at the exact text size with no terminator, so the parser has to stop at
    // m_nFeedBytes.
    idle.news.m_pFeedBuffer = static_cast<char*>(std::malloc(text.size()));
    std::memcpy(idle.news.m_pFeedBuffer, text.data(), text.size());
    idle.news.m_nFeedBytes = int(text.size());
    EXPECT_EQ(idle.news.ParseNewsFromBuffer(), 1);
    EXPECT_EQ(FeedIds(idle.news), (std::vector<int>{21, 22}));
    // One past the capacity must be refused on the count alone, since the real buffer is far
    // shorter than that count claims.
    idle.news.m_nFeedBytes = NEWS_DOWNLOAD_CAPACITY + 1;
    EXPECT_EQ(idle.news.ParseNewsFromBuffer(), 0);
    // Puts the true count back so that the manager does not end its life with one that overruns
    // the buffer.
    idle.news.m_nFeedBytes = int(text.size());
}

TEST(NewsCacheTest, WhatIsWrittenReadsBackField_by_field)
{
    NewsGame g;
    {
        IdleNews idle(g);
        CStonefellNewsManager& news = idle.news;
        news.m_nYear = 2026;
        news.m_nMonth = 12;
        news.m_nDay = 19;
        news.m_nNumCached = 2;
        news.m_Cached[0].newsId = 17;
        news.m_Cached[0].link = "127.0.0.1:8123/promo17.html";
        news.m_Cached[0].numPictures = 2;
        news.m_Cached[0].pictures[0] = "n17a.jpg";
        news.m_Cached[0].pictures[1] = "sub/n 17b.jpg";
        news.m_Cached[0].localFileNames[0] = "news_17_0.jpg";
        news.m_Cached[0].displayTimes[1] = 99;
        // An explicit 0 must survive, not be taken for an unset value and replaced by a default.
        news.m_Cached[0].fadeLengths[1] = 0;
        news.m_Cached[0].shownCount = 3;
        news.m_Cached[0].showTarget = 4;
        // The second record covers the low extremes: a negative id, no pictures and an empty link.
        news.m_Cached[1].newsId = -5;
        news.m_Cached[1].numPictures = 0;
        news.m_Cached[1].link = CommonString();
        ASSERT_EQ(news.SaveResume(), 1);
    }
    // A second manager on the same game, and so the same folder; its Init loads what the first one
    // saved.
    IdleNews idle(g);
    CStonefellNewsManager& news = idle.news;
    EXPECT_EQ(news.m_nYear, 2026);
    EXPECT_EQ(news.m_nMonth, 12);
    EXPECT_EQ(news.m_nDay, 19);
    ASSERT_EQ(news.GetNumNews(), 2);
    const NewsRecord& a = news.m_Cached[0];
    EXPECT_EQ(a.newsId, 17);
    EXPECT_STREQ(a.link.GetDataConst(), "127.0.0.1:8123/promo17.html");
    EXPECT_EQ(a.numPictures, 2);
    EXPECT_STREQ(a.pictures[1].GetDataConst(), "sub/n 17b.jpg");
    EXPECT_STREQ(a.localFileNames[0].GetDataConst(), "news_17_0.jpg");
    // Picture 1 was given no local name and picture 0 no display time, so these two lines see the
    // defaults, empty and 132, come back from the file.
    EXPECT_EQ(a.localFileNames[1].Length(), 0);
    EXPECT_EQ(a.displayTimes[0], 132);
    EXPECT_EQ(a.displayTimes[1], 99);
    EXPECT_EQ(a.fadeLengths[1], 0);
    EXPECT_EQ(a.shownCount, 3);
    EXPECT_EQ(a.showTarget, 4);
    EXPECT_EQ(news.m_Cached[1].newsId, -5);
    EXPECT_EQ(news.m_Cached[1].numPictures, 0);
    EXPECT_EQ(news.m_Cached[1].link.Length(), 0);
}

TEST(NewsCacheTest, DamagedFilesReadAsNoCache)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> good =
        CacheBytes().Header(1).Item(17, 1).Picture("n17a.jpg", "news_17_0.jpg").bytes;
    // All 32769 bytes are really supplied, so the refusal has to come from the length limit and
    // not from running out of data.
    std::vector<uint8_t> longString = CacheBytes().Header(1).Int(17).Int(0).Int(32769).bytes;
    longString.resize(longString.size() + 32769, 'a');
    // The header cut leaves 10 of 20 bytes, and the item cut loses just the last one. A local name
    // must carry its own item's id: item 17 may use news_17_0.jpg but not news_9_0.jpg.
    const Case cases[] = {
        {"empty", {}},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"item cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"string longer than 32768", longString},
        {"eleven items", CacheBytes().Header(11).bytes},
        {"negative item count", CacheBytes().Header(-1).bytes},
        {"eleven pictures", CacheBytes().Header(1).Item(17, 11).bytes},
        {"negative picture count", CacheBytes().Header(1).Item(17, -1).bytes},
        {"local name leaving the folder",
         CacheBytes().Header(1).Item(17, 1).Picture("n.jpg", "../../victim").bytes},
        {"another item's local name",
         CacheBytes().Header(1).Item(17, 1).Picture("n.jpg", "news_9_0.jpg").bytes},
        {"picture address leaving the folder",
         CacheBytes().Header(1).Item(17, 1).Picture("../n.jpg", "").bytes},
        {"link with a space", CacheBytes().Header(1).Item(17, 0, "a.example/x y").bytes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewsGame g;
        IdleNews idle(g);
        ScopedLogCapture log;
        EXPECT_FALSE(ReadCache(idle.news, c.bytes));
        EXPECT_EQ(idle.news.GetNumNews(), 0);
        // Most of these files start with a valid 2026 header, so a year of 0 shows that a failed
        // read keeps nothing of it.
        EXPECT_EQ(idle.news.m_nYear, 0);
    }
    NewsGame g;
    IdleNews idle(g);
    // The undamaged bytes must load, or the refusals above would prove nothing about the damage.
    EXPECT_TRUE(ReadCache(idle.news, good));
    EXPECT_EQ(idle.news.GetNumNews(), 1);
}

TEST(NewsCacheTest, ADamagedFileOnDiskStartsEmptyAndFetches)
{
    NewsGame g;
    imagefiles::WriteFileBytes(g.Path("news.fed"),
                               CacheBytes().Header(1).Item(17, 1).Picture("n.jpg", "../../victim").bytes);
    TestDate date;
    CStonefellNewsManager news(&g.game);
    NewsEngine_SetPublisherHost("127.0.0.1:9");
    news.SetDateProvider(date.Provider());
    char name[] = "Tunnelrex";
    news.Init(name);
    EXPECT_EQ(news.GetNumNews(), 0);
    EXPECT_EQ(news.m_nYear, 0);
    // Init may have started a download, so the test lets the workers finish before the manager and
    // the scratch folder go away.
    EXPECT_TRUE(WaitFor([&] { return !news.IsAnyWorkerBusy(); }));
}

TEST(NewsCacheTest, AnEmptyCacheFromTodayFetchesNothing)
{
    NewsGame g;
    imagefiles::WriteFileBytes(g.Path("news.fed"), CacheBytes().Header(0).bytes);
    TestDate date;
    CStonefellNewsManager news(&g.game);
    NewsEngine_SetPublisherHost("127.0.0.1:9");
    news.SetDateProvider(date.Provider());
    char name[] = "Tunnelrex";
    news.Init(name);
    // A started worker stays joinable until the main thread joins it, however
    // soon its refused download ends, so this asks whether a fetch began.
    EXPECT_FALSE(news.m_FeedDownloader.m_bJoinable);
    EXPECT_FALSE(news.IsAnyWorkerBusy());
    EXPECT_EQ(news.m_nYear, 2026);
    // One day past the cache's date of the 19th, the same file no longer counts as today's, so the
    // second manager starts a fetch.
    date.day = 20;
    CStonefellNewsManager later(&g.game);
    later.SetDateProvider(date.Provider());
    later.Init(name);
    EXPECT_TRUE(later.m_FeedDownloader.m_bJoinable);
}

TEST(NewsCacheTest, AFailedWriteKeepsTheOldCache)
{
    NewsGame g;
    IdleNews idle(g);
    idle.news.m_nNumCached = 1;
    idle.news.m_Cached[0].newsId = 17;
    ASSERT_EQ(idle.news.SaveResume(), 1);
    const std::vector<uint8_t> before = ReadBytes(g.Path("news.fed"));
    // The temporary file cannot be made: nothing may reach the cache.
    ASSERT_EQ(mkdir(g.Path("news.fed.tmp").c_str(), 0755), 0);
    // A changed id makes the new cache differ from the old one, so any byte that got through would
    // show in the comparison below. The directory sitting at the temporary name is what makes the
    // write fail.
    idle.news.m_Cached[0].newsId = 18;
    ScopedLogCapture log;
    EXPECT_EQ(idle.news.SaveResume(), 0);
    EXPECT_EQ(ReadBytes(g.Path("news.fed")), before);
    EXPECT_NE(log.All().find("cache not written"), std::string::npos);
    rmdir(g.Path("news.fed.tmp").c_str());
}

TEST(NewsCacheTest, TenItemsOfTenLongestPicturesFitTheCache)
{
    NewsGame g;
    IdleNews idle(g);
    std::string text;
    // Each item carries one link and ten names of the greatest length, so the cache has to hold
    // 110 such strings besides its counts and local names.
    const std::string name(NEWS_MAX_STRING_LENGTH, 'p');
    for (int id = 1; id <= 10; id++)
    {
        text += "news_item\nnews_id: " + std::to_string(id) +
                "\nurl: " + std::string(NEWS_MAX_STRING_LENGTH, 'u') + "\npictures:";
        for (int k = 0; k < 10; k++)
            text += " " + name;
        text += "\nend\n";
    }
    ParseText(idle.news, text);
    ASSERT_EQ(idle.news.m_nNumFeed, 10);
    // SaveResume writes the cached records, not the feed, so the ten parsed items have to be
    // carried over first.
    idle.news.UpdateLocalRecords();
    ASSERT_EQ(idle.news.GetNumNews(), 10);
    EXPECT_EQ(idle.news.SaveResume(), 1);
}
