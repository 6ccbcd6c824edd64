// The news workers running while the main thread pages, freezes and saves;
// run under ThreadSanitizer as well.
#include "NewsEngine.h"
#include "NewsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace newstest;

TEST(NewsThreadTest, WorkersRunConcurrentlyWithPagingFreezingAndSaving)
{
    NewsServer server;
    ASSERT_TRUE(server.IsRunning());
    std::string feed;
    for (int id = 1; id <= 4; id++)
    {
        const std::string name = "p" + std::to_string(id) + ".jpg";
        feed += "news_item\nnews_id: " + std::to_string(id) + "\npictures: " + name + " " + name + "\nend\n";
        server.Put(name, Jpeg(24, 16, uint8_t(60 * id), 0, 0));
    }
    server.Put("news.txt", feed);
    NewsGame g;
    TestDate date;
    char name[] = "Tunnelrex";
    for (int run = 0; run < 3; run++)
    {
        NewsEngine_SetPublisherHost(server.Host().c_str());
        auto news = std::make_unique<CStonefellNewsManager>(&g.game);
        news->SetDateProvider(date.Provider());
        news->m_bForceSwitch = true; // every run fetches and merges again
        news->Init(name);
        news->NotifyNewsWidgetOpen();
        for (int tick = 0; tick < 600; tick++)
        {
            news->RunAnimationTick();
            news->GetLayer1();
            news->GetLayer2();
            news->GetNumFreshNews();
            news->IsLoadingCurrentItem();
            if (tick % 7 == 3)
                news->GoToNextNewsRecord();
            if (tick % 11 == 5)
                news->GoToPrevNewsRecord();
            if (tick % 13 == 0)
                news->FreezeNewsThread(true);
            if (tick % 13 == 2)
                news->FreezeNewsThread(false);
            if (tick % 17 == 0)
                news->SaveResume();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The last run ends with workers possibly still going.
        if (run < 2)
        {
            EXPECT_TRUE(WaitFor([&] { return !news->IsAnyWorkerBusy(); }));
        }
        EXPECT_LE(news->GetNumNews(), NEWS_MAX_ITEMS);
    }
}
