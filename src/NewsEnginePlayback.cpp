// The news dialog's playback of the current item, on the main thread: it
// starts the picture workers, uploads the decoded pictures' textures, runs
// the picture cycle with its cross-fades and counts an item as shown.
#include "DibBitmap.h"
#include "GameAppDelegate.h"
#include "GameBase.h"
#include "NewsEngine.h"
#include "WinDibBitmap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

// The slot ends S(i) of an item's pictures, summed in 64 bits since the
// feed's times are any ints; negative times count as 0.
int64_t SlotEnd(const NewsRecord& record, int picture)
{
    // Times of 100, -5 and 200 give the ends 100, 100 and 300. A picture of -1, passed for an item
    // without pictures, gives 0.
    int64_t end = 0;
    for (int k = 0; k <= picture && k < NEWS_MAX_PICTURES; k++)
        end += record.displayTimes[k] > 0 ? record.displayTimes[k] : 0;
    return end;
}

int PictureCount(const NewsRecord& record)
{
    return record.numPictures < 0
               ? 0
               : (record.numPictures > NEWS_MAX_PICTURES ? NEWS_MAX_PICTURES : record.numPictures);
}

// A bitmap of the game's kind holding a copy of a decoded picture's planes.
IDibBitmap* DisplayCopy(CGameBase* game, CWinDibBitmap* decoded)
{
    IDibBitmap* display = game->CreateBitmapObject();
    if (display == nullptr)
        return nullptr;
    const size_t pixels = size_t(decoded->pixelWidth) * size_t(decoded->pixelHeight);
    // Two bytes per pixel. At least one byte is asked for, since malloc(0) may return null and
    // would look like a failure.
    unsigned char* plane = static_cast<unsigned char*>(std::malloc(pixels * 2 > 0 ? pixels * 2 : 1));
    if (plane == nullptr || decoded->GetBits() == nullptr)
    {
        std::free(plane);
        delete display;
        return nullptr;
    }
    std::memcpy(plane, decoded->GetBits(), pixels * 2);
    display->SetOrientaionMode(decoded->GetOrientationMode());
    // With a nonzero orientation the stored sides go in swapped: a plane stored as 320 by 480 is
    // passed as w 480, h 320.
    const bool turned = decoded->GetOrientationMode() != 0;
    const int w = turned ? decoded->pixelHeight : decoded->pixelWidth;
    const int h = turned ? decoded->pixelWidth : decoded->pixelHeight;
    // The texture is made by the caller's explicit upload.
    game->m_bUploadOnSetBits = false;
    const int set = display->SetBits(plane, w, h);
    game->m_bUploadOnSetBits = true;
    if (!set)
    {
        // A failed SetBits leaves the plane with this function; after a success it belongs to
        // display.
        std::free(plane);
        delete display;
        return nullptr;
    }
    return display;
}

} // namespace

void CStonefellNewsManager::ApplyMergeReset()
{
    // The exchange reads and clears the flag in one step, so a merge resets the playback once and
    // one finishing at this moment is not lost.
    if (!m_bMergeDone.exchange(false, std::memory_order_acq_rel))
        return;
    m_nCurrentIndex = 0;
    m_nTickCounter = 0;
    m_bItemStarted = false;
}

// Must run while the item loader is idle, as RunAnimationTick makes sure, because
// m_DecodedPictures is read without the mutex. A failure empties both lists and sets
// m_nLoadedItemId to -1, so that the next tick finds a different id and loads the item again.
bool CStonefellNewsManager::AdoptDecodedPictures()
{
    if (!m_bDecodedReady)
        return true;
    m_LoadedPictures.RemoveAll();
    bool ok = true;
    for (int i = 0; i < m_DecodedPictures.GetCount() && ok; i++)
    {
        IDibBitmap* display = DisplayCopy(m_pGame, static_cast<CWinDibBitmap*>(m_DecodedPictures[i]));
        ok = display != nullptr && m_LoadedPictures.Add(display) != 0;
        if (!ok)
            delete display;
    }
    m_DecodedPictures.RemoveAll();
    m_bDecodedReady = false;
    if (!ok)
    {
        m_LoadedPictures.RemoveAll();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_nLoadedItemId = -1;
    }
    return ok;
}

// Takes an item through download, decoding, upload and display, returning early at a stage that is
// not finished, so m_nTickCounter stands still until the pictures can be shown. The record is
// copied under the mutex and the rest works on the copy.
void CStonefellNewsManager::RunAnimationTick()
{
    ApplyMergeReset();
    NewsRecord record;
    int loadedId = -1;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_nCurrentIndex < 0 || m_nCurrentIndex >= m_nNumCached)
            return;
        record = m_Cached[m_nCurrentIndex];
        loadedId = m_nLoadedItemId;
    }
    const int count = PictureCount(record);
    // An empty local name means the picture is not on disk yet. The first such picture ends the
    // tick, whether or not the downloader can be started.
    for (int k = 0; k < count && record.pictures[k].Length() > 0; k++)
    {
        if (record.localFileNames[k].Length() > 0)
            continue;
        if (!m_bConnectionError.load() && !m_bItemDownloaderBusy.load(std::memory_order_acquire))
        {
            m_ItemDownloader.m_nIndex = m_nCurrentIndex;
            StartWorker(m_ItemDownloader, m_bItemDownloaderBusy);
        }
        return;
    }
    // A busy loader counts as not loaded even when the ids match, as it may still be filling
    // m_DecodedPictures.
    if (record.newsId != loadedId || m_bItemLoaderBusy.load(std::memory_order_acquire))
    {
        // A loader that failed raised the connection error: it is not
        // started again until the player pages or reopens.
        if (!m_bItemLoaderBusy.load(std::memory_order_acquire) && !m_bConnectionError.load())
        {
            m_ItemLoader.m_nIndex = m_nCurrentIndex;
            m_ItemLoader.m_nNewsId = record.newsId;
            StartWorker(m_ItemLoader, m_bItemLoaderBusy);
        }
        return;
    }
    if (!m_bItemStarted)
    {
        if (!AdoptDecodedPictures())
            return;
        // DisplayCopy held the upload back, so it happens here; the counter starts moving with the
        // next tick.
        for (int i = 0; i < m_LoadedPictures.GetCount(); i++)
            m_LoadedPictures[i]->HWUpdateTexture();
        m_bItemStarted = true;
        return;
    }
    const int64_t cycle = SlotEnd(record, count - 1);
    m_nTickCounter++;
    // Times of 100 and 200 make a cycle of 300, with ticks 0 to 299. Without a positive time the
    // counter stays at 0 and the first picture stands.
    if (cycle <= 0 || m_nTickCounter >= cycle)
        m_nTickCounter = 0;
    if (m_nShownThisRun[m_nCurrentIndex] == 0)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The mutex was free since the copy, so the list may have changed; the id check keeps the
        // count from going to another item.
        if (m_nCurrentIndex < m_nNumCached && m_Cached[m_nCurrentIndex].newsId == record.newsId)
            m_Cached[m_nCurrentIndex].shownCount++;
        m_nShownThisRun[m_nCurrentIndex] = 1;
    }
}

bool CStonefellNewsManager::IsLoadingCurrentItem()
{
    ApplyMergeReset();
    return IsAnyWorkerBusy() || !m_bItemStarted;
}

bool CStonefellNewsManager::IsConnectionError()
{
    return m_bConnectionError.load();
}

IDibBitmap* CStonefellNewsManager::GetLayer1()
{
    NewsRecord record;
    if (!GetCachedRecord(m_nCurrentIndex, record))
        return nullptr;
    const int count = PictureCount(record);
    int layer = 0;
    // Picture i owns the ticks from S(i-1) up to but not including S(i): with times 100 and 200,
    // tick 99 shows picture 0 and tick 100 picture 1. A time of 0 makes an empty slot, which is
    // passed over.
    for (int i = 0; i < count; i++)
    {
        if (m_nTickCounter < SlotEnd(record, i))
        {
            layer = i;
            break;
        }
    }
    return layer < m_LoadedPictures.GetCount() ? m_LoadedPictures[layer] : nullptr;
}

namespace
{

// The picture whose fade window holds the tick, or -1.
int FadingPicture(const NewsRecord& record, int tick)
{
    const int count = PictureCount(record);
    for (int i = 0; i < count; i++)
    {
        const int64_t end = SlotEnd(record, i);
        const int fade = record.fadeLengths[i];
        // Both bounds are strict: a slot ending at 100 with a fade of 20 fades in ticks 81 to 99.
        // Where long fades make windows overlap, the earlier picture wins.
        if (fade > 0 && end - fade < tick && tick < end)
            return i;
    }
    return -1;
}

} // namespace

IDibBitmap* CStonefellNewsManager::GetLayer2()
{
    NewsRecord record;
    if (!GetCachedRecord(m_nCurrentIndex, record))
        return nullptr;
    const int i = FadingPicture(record, m_nTickCounter);
    if (i < 0)
        return nullptr;
    // The last picture fades into the first, which is what the cycle shows after the wrap.
    const int next = i + 1 < m_LoadedPictures.GetCount() ? i + 1 : 0;
    return next < m_LoadedPictures.GetCount() ? m_LoadedPictures[next] : nullptr;
}

int CStonefellNewsManager::GetLayer1Opacity()
{
    return 255;
}

int CStonefellNewsManager::GetLayer2Opacity()
{
    NewsRecord record;
    if (!GetCachedRecord(m_nCurrentIndex, record))
        return 0;
    const int i = FadingPicture(record, m_nTickCounter);
    if (i < 0)
        return 0;
    const int next = i + 1 < m_LoadedPictures.GetCount() ? i + 1 : 0;
    if (next >= m_LoadedPictures.GetCount())
        return 0;
    const int64_t fade = record.fadeLengths[i];
    // With end 100 and fade 20, tick 90 gives 10 * 255 / 20 = 127 and tick 99 gives 242.
    // FadingPicture picks only fades above 0, so the division is defined, and 64 bits keep the
    // product from overflowing.
    return int((m_nTickCounter - (SlotEnd(record, i) - fade)) * 255 / fade);
}

// With fewer than two items nothing changes, not even the connection error. Otherwise clearing
// that error is what lets the tick start its workers again.
void CStonefellNewsManager::GoToNextNewsRecord()
{
    ApplyMergeReset();
    const int count = GetNumNews();
    if (count < 2)
        return;
    m_nCurrentIndex = m_nCurrentIndex + 1 < count ? m_nCurrentIndex + 1 : 0;
    m_nTickCounter = 0;
    m_bItemStarted = false;
    m_bConnectionError = false;
}

void CStonefellNewsManager::GoToPrevNewsRecord()
{
    ApplyMergeReset();
    const int count = GetNumNews();
    if (count < 2)
        return;
    // An index beyond the end of the list goes to the last item, just as index 0 does.
    m_nCurrentIndex = m_nCurrentIndex > 0 && m_nCurrentIndex <= count ? m_nCurrentIndex - 1 : count - 1;
    m_nTickCounter = 0;
    m_bItemStarted = false;
    m_bConnectionError = false;
}

void CStonefellNewsManager::GoToCurrentNewsURL()
{
    NewsRecord record;
    if (!GetCachedRecord(m_nCurrentIndex, record))
        return;
    // iPhone_OpenURL checks the whole address again and never uses a shell.
    CommonString url = CommonString("http://") + record.link;
    iPhone_OpenURL(url.GetData());
}

void CStonefellNewsManager::NotifyNewsWidgetOpen()
{
    ApplyMergeReset();
    m_nCurrentIndex = 0;
    m_nTickCounter = 0;
    m_bItemStarted = false;
    m_bConnectionError = false;
}
