// The news playback's cost on the main thread and the picture loader's on
// its worker, each beside a peer in the same run:
//   - a playing tick (RunAnimationTick and both layers) beside the fresh
//     count that the start menu asks for every tick: the main thread's share
//     while the dialog is open;
//   - decoding an item of ten 480 x 320 pictures on the loader beside
//     reading the same files whole: the decoder's share of the worker's time.
// Pictures are made by the demo art's JPEG writer in a scratch folder.
#include "ImageFiles.h"
#include "MemFile.h"
#include "NewsEngine.h"
#include "src/FileTestGame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace
{

char g_szAppName[] = "Tunnelrex";

struct NewsBenchItem
{
    explicit NewsBenchItem(int pictures)
    {
        char pattern[] = "/tmp/news_bench_XXXXXX";
        folder = mkdtemp(pattern) ? std::string(pattern) + "/" : std::string("./");
        game = std::make_unique<CFileTestGame>(folder);
        NewsEngine_SetPublisherHost("127.0.0.1:9");
        news = std::make_unique<CStonefellNewsManager>(game.get());
        // The calendar of an empty cache: nothing is fetched.
        news->SetDateProvider([](int& y, int& m, int& d) { y = m = d = 0; });
        news->Init(g_szAppName);
        NewsRecord& record = news->m_Cached[0];
        record.newsId = 17;
        record.numPictures = pictures;
        imagefiles::RgbaImage image(480, 320);
        for (int y = 0; y < 320; y++)
            for (int x = 0; x < 480; x++)
                image.Set(x, y, uint8_t(x), uint8_t(y), uint8_t(x ^ y));
        std::vector<uint8_t> bytes;
        imagefiles::EncodeJpeg(image, imagefiles::JpegOptions(), bytes);
        for (int k = 0; k < pictures; k++)
        {
            record.pictures[k] = "p.jpg";
            record.localFileNames[k] = NewsEngine_PictureFileName(17, k);
            imagefiles::WriteFileBytes(folder + record.localFileNames[k].GetDataConst(), bytes);
        }
        news->m_nNumCached = 1;
    }
    ~NewsBenchItem()
    {
        news.reset();
        for (int k = 0; k < NEWS_MAX_PICTURES; k++)
            std::remove((folder + NewsEngine_PictureFileName(17, k).GetDataConst()).c_str());
        std::remove((folder + "news.fed").c_str());
        rmdir(folder.c_str());
    }
    bool Play()
    {
        news->NotifyNewsWidgetOpen();
        for (int tick = 0; tick < 100000 && news->IsLoadingCurrentItem(); tick++)
            news->RunAnimationTick();
        return !news->IsLoadingCurrentItem();
    }

    std::string folder;
    std::unique_ptr<CFileTestGame> game;
    std::unique_ptr<CStonefellNewsManager> news;
};

void BM_PlayingTick(benchmark::State& state)
{
    NewsBenchItem item(2);
    if (!item.Play())
    {
        state.SkipWithError("the item did not start");
        return;
    }
    for (auto _ : state)
    {
        item.news->RunAnimationTick();
        benchmark::DoNotOptimize(item.news->GetLayer1());
        benchmark::DoNotOptimize(item.news->GetLayer2());
        benchmark::DoNotOptimize(item.news->GetLayer2Opacity());
    }
}
BENCHMARK(BM_PlayingTick);

void BM_FreshCountPeer(benchmark::State& state)
{
    NewsBenchItem item(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(item.news->GetNumFreshNews());
}
BENCHMARK(BM_FreshCountPeer);

void BM_DecodeTenPictures(benchmark::State& state)
{
    NewsBenchItem item(10);
    item.news->m_ItemLoader.m_nNewsId = 17;
    for (auto _ : state)
    {
        item.news->m_nLoadedItemId = -1;
        if (!item.news->LoadLoacalPicturesForCurrentItem())
        {
            state.SkipWithError("the pictures did not decode");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_DecodeTenPictures)->Unit(benchmark::kMillisecond);

void BM_ReadTenPicturesPeer(benchmark::State& state)
{
    NewsBenchItem item(10);
    for (auto _ : state)
    {
        for (int k = 0; k < 10; k++)
        {
            CMemoryFile file;
            const std::string path = item.folder + NewsEngine_PictureFileName(17, k).GetDataConst();
            benchmark::DoNotOptimize(file.OpenOnDisk(item.game.get(), path.c_str(), FILE_MODE_READ));
        }
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_ReadTenPicturesPeer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
