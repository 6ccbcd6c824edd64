// The news workers running while the main thread pages, freezes and saves;
// run under ThreadSanitizer as well.
#include "ImageLoad.h"
#include "MemFile.h"
#include "NewsEngine.h"
#include "NewsTestSupport.h"
#include "WinDibBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

using namespace newstest;

// Mixes every main-thread call with running workers. The periods 7, 11, 13 and 17 share no factor,
// so paging, freezing and saving keep meeting in new combinations.
TEST(NewsThreadTest, WorkersRunConcurrentlyWithPagingFreezingAndSaving)
{
    NewsServer server;
    ASSERT_TRUE(server.IsRunning());
    std::string feed;
    for (int id = 1; id <= 4; id++)
    {
        const std::string name = "p" + std::to_string(id) + ".jpg";
        // Each item names its picture twice, which gives it two pictures to download and decode.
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
        // Has to be set before Init, which decides whether to fetch.
        news->m_bForceSwitch = true; // every run fetches and merges again
        news->Init(name);
        news->NotifyNewsWidgetOpen();
        for (int tick = 0; tick < 600; tick++)
        {
            news->RunAnimationTick();
            // The results are not used; the calls read state that the workers may be writing, so
            // that a missing lock shows up.
            news->GetLayer1();
            news->GetLayer2();
            news->GetNumFreshNews();
            news->IsLoadingCurrentItem();
            if (tick % 7 == 3)
                news->GoToNextNewsRecord();
            if (tick % 11 == 5)
                news->GoToPrevNewsRecord();
            // Frozen from tick 13n until 13n + 2. The last freeze comes at 598 and its release
            // would be at 600, so each run ends frozen.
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

namespace
{

// Decodes a picture the decoder refuses, as the picture loader does.
void DecodeRefused(CGameBase* game, const std::vector<uint8_t>& bytes)
{
    CMemoryFile file;
    void* copy = std::malloc(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    file.Attach(copy, int(bytes.size()));
    CWinDibBitmap bitmap(nullptr);
    EXPECT_EQ(ImageLoad_JPG_FromStream(game, &file, &bitmap), nullptr);
}

} // namespace

// Both threads keep failing on the same CMYK picture. After each of its own failures the main
// thread must find a whole message about components, whatever the loader is doing at that moment.
TEST(NewsThreadTest, ARefusedPictureOnTheLoaderLeavesTheMainThreadsJpegMessage)
{
    imagefiles::RgbaImage image(8, 8);
    imagefiles::JpegOptions options;
    options.kind = imagefiles::JpegKind::Cmyk;
    std::vector<uint8_t> cmyk;
    ASSERT_TRUE(imagefiles::EncodeJpeg(image, options, cmyk));
    NewsGame g;
    std::thread loader(
        [&]
        {
            for (int i = 0; i < 200; i++)
                DecodeRefused(&g.game, cmyk);
        });
    for (int i = 0; i < 200; i++)
    {
        DecodeRefused(&g.game, cmyk);
        // EXPECT and not ASSERT: returning early would destroy a thread that has not been joined,
        // which ends the whole program.
        EXPECT_NE(std::strstr(szJPGLastError, "components"), nullptr) << szJPGLastError;
    }
    loader.join();
}
