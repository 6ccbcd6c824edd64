// The news manager's lifecycle, its three workers and the merge of a new
// feed into the cache.
#include "NewsEngine.h"

#include "DibBitmap.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "ImageLoad.h"
#include "WinDibBitmap.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

const char* const NEWS_DEFAULT_PUBLISHER_HOST = "news.stonefell.example";

namespace
{

// Guards g_PublisherHost alone. The NewsRecord constructor takes it while the merge already holds
// the manager's mutex, so code under this one must not lock the manager.
std::mutex g_HostMutex;
std::string g_PublisherHost = NEWS_DEFAULT_PUBLISHER_HOST;

void LocalDate(int& year, int& month, int& day)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
}

// A reply is kept as a picture only when it starts like a JPEG: an error
// page or a portal's login page must not be stored under a picture's name.
bool LooksLikeJpeg(const char* data, int length)
{
    // The length test comes first so a reply of one or two bytes is not read past its end. The
    // casts matter where char is signed: the byte 0xFF would otherwise be -1 and differ from 255.
    return length >= 3 && (unsigned char)data[0] == 0xFF && (unsigned char)data[1] == 0xD8 &&
           (unsigned char)data[2] == 0xFF;
}

} // namespace

void NewsEngine_SetPublisherHost(const char* host)
{
    std::lock_guard<std::mutex> lock(g_HostMutex);
    g_PublisherHost = host && host[0] ? host : NEWS_DEFAULT_PUBLISHER_HOST;
}

CommonString NewsEngine_GetPublisherHost()
{
    std::lock_guard<std::mutex> lock(g_HostMutex);
    // The string is built while the lock is held, because another thread setting the host would
    // invalidate the pointer from c_str().
    return CommonString(g_PublisherHost.c_str());
}

NewsRecord::NewsRecord() : newsId(0), showTarget(1), shownCount(0), numPictures(1)
{
    const CommonString host = NewsEngine_GetPublisherHost();
    link = host;
    pictures[0] = host + CommonString("/news/iphone/quorl1.jpg");
    for (int k = 0; k < NEWS_MAX_PICTURES; k++)
    {
        if (k > 0)
            pictures[k] = pictures[0];
        displayTimes[k] = 132;
        fadeLengths[k] = 16;
    }
}

CStonefellNewsFeedDownloader::~CStonefellNewsFeedDownloader() = default;
CStonefellNewsItemDownloader::~CStonefellNewsItemDownloader() = default;
CStonefellNewsItemLoader::~CStonefellNewsItemLoader() = default;

CStonefellNewsManager::CStonefellNewsManager(CGameBase* game)
    : m_bForceSwitch(false), m_bTestSwitch(false), m_pGame(game), m_nYear(0), m_nMonth(0), m_nDay(0),
      m_pFeedBuffer(nullptr), m_nFeedBytes(0), m_nNumCached(0), m_nNumFeed(0), m_nShownThisRun{},
      m_nCurrentIndex(0), m_nLoadedItemId(-1), m_nTickCounter(0), m_bFeedBusy(false),
      m_bItemDownloaderBusy(false), m_bItemLoaderBusy(false), m_bItemStarted(false), m_LoadedPictures(1),
      m_bMerging(false), m_bFreeze(false), m_bConnectionError(false), m_bInitialised(false),
      m_DateProvider(LocalDate), m_nOrientationMode(0), m_bStop(false), m_bMergeDone(false),
      m_DecodedPictures(1), m_bDecodedReady(false)
{
}

CStonefellNewsManager::~CStonefellNewsManager()
{
    // Downloads in flight give up within about a second; nothing may run on
    // once the manager's fields are gone.
    m_bStop.store(true, std::memory_order_release);
    JoinWorkers();
    // Saving comes after the join, so the cache written holds whatever the workers last stored,
    // and the buffers below are freed with no worker left to use them.
    if (m_bInitialised)
        SaveResume();
    std::free(m_pFeedBuffer);
    m_pFeedBuffer = nullptr;
    m_LoadedPictures.RemoveAll();
    m_DecodedPictures.RemoveAll();
}

void CStonefellNewsManager::SetDateProvider(DateProvider provider)
{
    // Calling an empty std::function throws, so an empty provider restores the local calendar.
    m_DateProvider = provider ? std::move(provider) : DateProvider(LocalDate);
}

// Runs on the main thread from Init and on the feed worker from the merge, there with m_Mutex
// held. A provider must therefore not call manager methods that take that mutex, which is not
// recursive.
void CStonefellNewsManager::TodayDate(int& year, int& month, int& day)
{
    m_DateProvider(year, month, day);
}

void CStonefellNewsManager::StartWorker(ext::StonefellThread& worker, std::atomic<bool>& busy)
{
    // The flag goes up before the thread starts: raised afterwards, it could overwrite the false
    // of a worker that had already finished and leave it busy for good. A failed start lowers it
    // again.
    busy.store(true, std::memory_order_release);
    if (worker.StartJoinable() != 0)
    {
        EngineLog(LOG_ERROR, "News", "%s: worker thread not started", "news");
        busy.store(false, std::memory_order_release);
    }
}

// Must be called without m_Mutex: a worker waiting for that lock could not end, and the join would
// not return.
void CStonefellNewsManager::JoinWorkers()
{
    m_FeedDownloader.Join();
    m_ItemDownloader.Join();
    m_ItemLoader.Join();
}

bool CStonefellNewsManager::IsAnyWorkerBusy() const
{
    // Acquire pairs with the release store that ends each worker, so a caller that sees false also
    // sees what that worker wrote.
    return m_bFeedBusy.load(std::memory_order_acquire) ||
           m_bItemDownloaderBusy.load(std::memory_order_acquire) ||
           m_bItemLoaderBusy.load(std::memory_order_acquire);
}

// Links the workers to the manager and reads the cache before it starts one, which is why the
// cached list is filled here without the lock. The result is 1 even if neither the cache nor the
// feed can be had.
int CStonefellNewsManager::Init(char* appName)
{
    m_AppName = appName;
    m_BaseAddress = CommonString("http://") + NewsEngine_GetPublisherHost() + CommonString("/news/iphone/");
    m_SaveDirectory = m_pGame->GetSaveDirectory();
    m_nOrientationMode = m_pGame->m_nLandscapeMode;
    m_nCurrentIndex = 0;
    m_nLoadedItemId = -1;
    m_nTickCounter = 0;
    m_bFeedBusy = false;
    m_bItemDownloaderBusy = false;
    m_bItemLoaderBusy = false;
    m_bItemStarted = false;
    m_bFreeze = false;
    m_bConnectionError = false;
    m_FeedDownloader.m_pManager = this;
    m_ItemDownloader.m_pManager = this;
    m_ItemLoader.m_pManager = this;
    if (!SerializeData(false))
    {
        m_nNumCached = 0;
        // A zero date matches no real day, so a missing or unreadable cache leads to a download.
        m_nYear = m_nMonth = m_nDay = 0;
    }
    int year = 0, month = 0, day = 0;
    TodayDate(year, month, day);
    // The stored date moves on in UpdateLocalRecords, not here, so a day whose download failed is
    // tried again by the next Init.
    if (year != m_nYear || month != m_nMonth || day != m_nDay || m_bForceSwitch)
        StartWorker(m_FeedDownloader, m_bFeedBusy);
    m_bInitialised = true;
    return 1;
}

int CStonefellNewsManager::SaveResume()
{
    // Before Init the list has not been read, and writing it would replace the saved cache with an
    // empty one.
    if (!m_bInitialised)
        return 0;
    // The merge runs under the lock, so holding it also waits for one.
    std::lock_guard<std::mutex> lock(m_Mutex);
    return SerializeData(true);
}

int CStonefellNewsManager::GetNumNews()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nNumCached;
}

int CStonefellNewsManager::GetNumFreshNews()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int fresh = 0;
    for (int i = 0; i < m_nNumCached; i++)
    {
        if (m_Cached[i].shownCount < m_Cached[i].showTarget)
            fresh++;
    }
    return fresh;
}

bool CStonefellNewsManager::GetCachedRecord(int index, NewsRecord& out)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (index < 0 || index >= m_nNumCached)
        return false;
    out = m_Cached[index];
    return true;
}

int CStonefellNewsManager::FindCachedIndexLocked(int newsId) const
{
    for (int i = 0; i < m_nNumCached; i++)
    {
        if (m_Cached[i].newsId == newsId)
            return i;
    }
    return -1;
}

// Only the id needs the lock; the pictures are released after it is dropped. While the loader is
// busy its array is left alone, because the loader fills it without the lock.
void CStonefellNewsManager::ReleaseLoadedItem()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_nLoadedItemId = -1;
    }
    m_LoadedPictures.RemoveAll();
    // The loader's hand-over is the main thread's once the loader is idle.
    if (!m_bItemLoaderBusy.load(std::memory_order_acquire))
    {
        m_DecodedPictures.RemoveAll();
        m_bDecodedReady = false;
    }
    m_bItemStarted = false;
}

void CStonefellNewsManager::FreezeNewsThread(bool freeze)
{
    if (!freeze)
    {
        m_bFreeze = false;
        return;
    }
    // A worker that finishes while frozen discards what it made; what the
    // main thread holds is given back now, here where the textures live.
    if (IsAnyWorkerBusy() || !m_bItemStarted)
        m_bFreeze = true;
    ReleaseLoadedItem();
}

// Success leaves the reply in m_pFeedBuffer for ParseNewsFromBuffer, and the worker's finish step
// frees it. An empty reply counts as a failure.
bool CStonefellNewsManager::DownladCurrentNews()
{
    const CommonString url = m_BaseAddress + CommonString(m_bTestSwitch ? "future_news.txt" : "news.txt");
    std::free(m_pFeedBuffer);
    m_nFeedBytes = 0;
    m_pFeedBuffer = static_cast<char*>(std::malloc(NEWS_DOWNLOAD_CAPACITY));
    int length = 0;
    if (m_pFeedBuffer != nullptr &&
        DownloadDataFromURL(const_cast<char*>(url.GetDataConst()), m_pFeedBuffer, NEWS_DOWNLOAD_CAPACITY,
                            &length, &m_bStop) &&
        length > 0)
    {
        m_nFeedBytes = length;
        return true;
    }
    EngineLog(LOG_WARNING, "News", "%s: feed not downloaded", url.GetDataConst());
    std::free(m_pFeedBuffer);
    m_pFeedBuffer = nullptr;
    m_nFeedBytes = 0;
    return false;
}

void CStonefellNewsFeedDownloader::Execute()
{
    CStonefellNewsManager* m = m_pManager;
    // Only this worker touches the feed buffer; whatever ends the run gives
    // it back here.
    auto finish = [m]
    {
        std::free(m->m_pFeedBuffer);
        m->m_pFeedBuffer = nullptr;
        m->m_nFeedBytes = 0;
        // The busy flag is cleared last: once it is down, another run may start and allocate the
        // same buffer.
        m->m_bFeedBusy.store(false, std::memory_order_release);
    };
    auto stopping = [m] { return m->m_bFreeze.load() || m->m_bStop.load(); };
    // Freeze and stop are tested after each long step, so a run cut short here leaves the cache
    // and its date as they were.
    if (!m->DownladCurrentNews() || stopping() || !m->ParseNewsFromBuffer() || stopping())
    {
        finish();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m->m_Mutex);
        m->m_bMerging = true;
        m->UpdateLocalRecords();
        m->m_bMerging = false;
    }
    // Set before finish clears the busy flag, so a main thread that sees the worker idle also sees
    // the merge.
    m->m_bMergeDone.store(true, std::memory_order_release);
    finish();
}

// Runs with m_Mutex held. Items gone from the feed are dropped first, which makes room for new
// ones under the limit of 10; items in both keep their counts and downloaded names. With cached
// ids 4, 5, 6 and a feed of 5, 7, items 4 and 6 go, 5 stays as it is and 7 is appended, giving 5,
// 7.
int CStonefellNewsManager::UpdateLocalRecords()
{
    // After a deletion the next item slides into position i, so i does not advance.
    for (int i = 0; i < m_nNumCached;)
    {
        bool inFeed = false;
        for (int f = 0; f < m_nNumFeed && !inFeed; f++)
            inFeed = m_Feed[f].newsId == m_Cached[i].newsId;
        if (inFeed)
            i++;
        else
            DeleteLocalNewsRecord(i);
    }
    for (int f = 0; f < m_nNumFeed; f++)
    {
        const NewsRecord& item = m_Feed[f];
        // The search also covers items added by this loop, so an id repeated in the feed is taken
        // once.
        if (FindCachedIndexLocked(item.newsId) >= 0 || m_nNumCached >= NEWS_MAX_ITEMS)
            continue;
        // The count indexes fixed arrays of 10 below, so an item outside 0..10 is skipped whole.
        if (item.numPictures < 0 || item.numPictures > NEWS_MAX_PICTURES)
            continue;
        NewsRecord& added = m_Cached[m_nNumCached++];
        added = NewsRecord();
        added.newsId = item.newsId;
        added.link = item.link;
        added.showTarget = item.showTarget;
        added.shownCount = 0;
        added.numPictures = item.numPictures;
        for (int k = 0; k < item.numPictures; k++)
        {
            added.pictures[k] = item.pictures[k];
            added.localFileNames[k] = CommonString();
            added.displayTimes[k] = item.displayTimes[k];
            added.fadeLengths[k] = item.fadeLengths[k];
        }
    }
    TodayDate(m_nYear, m_nMonth, m_nDay);
    return 1;
}

void CStonefellNewsManager::DeleteLocalNewsRecord(int index)
{
    if (index < 0 || index >= m_nNumCached)
        return;
    // The files go before the shift, because this reference names a slot that the shift overwrites
    // with the next item.
    NewsRecord& record = m_Cached[index];
    IFile* disk = m_pGame->CreateFileObject();
    for (int k = 0; k < record.numPictures && k < NEWS_MAX_PICTURES && disk != nullptr; k++)
    {
        const char* local = record.localFileNames[k].GetDataConst();
        if (local == nullptr || local[0] == 0)
            continue;
        // The name is rebuilt, never taken from the record: only this item's
        // own pictures can go.
        const CommonString path = m_SaveDirectory + NewsEngine_PictureFileName(record.newsId, k);
        disk->Delete(path.GetDataConst());
    }
    delete disk;
    // With four items and index 1, positions 2 and 3 move to 1 and 2, position 3 becomes a default
    // record and the count falls to 3.
    for (int i = index; i + 1 < m_nNumCached; i++)
        m_Cached[i] = m_Cached[i + 1];
    m_Cached[m_nNumCached - 1] = NewsRecord();
    m_nNumCached--;
}

void CStonefellNewsItemDownloader::Execute()
{
    CStonefellNewsManager* m = m_pManager;
    // The result is dropped; the main thread learns of a failed download through
    // m_bConnectionError, and the busy flag falls whatever happened.
    m->DownladNewsItemPics(m_nIndex);
    m->m_bItemDownloaderBusy.store(false, std::memory_order_release);
}

// The lock is held for lookups and updates but not during a download. Names are stored picture by
// picture, so after a run that stopped with two of five done, the next one for that item resumes
// at the third.
bool CStonefellNewsManager::DownladNewsItemPics(int index)
{
    int newsId = 0;
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (index < 0 || index >= m_nNumCached)
            return false;
        newsId = m_Cached[index].newsId;
        count = m_Cached[index].numPictures;
    }
    for (int k = 0; k < count && k < NEWS_MAX_PICTURES; k++)
    {
        if (m_bStop.load())
            return false;
        CommonString address;
        {
            // The merge may have moved or dropped the item since: it is
            // found again by its id for every access.
            std::lock_guard<std::mutex> lock(m_Mutex);
            const int at = FindCachedIndexLocked(newsId);
            if (at < 0)
                return false;
            if (m_Cached[at].pictures[k].Length() == 0)
                return false;
            if (m_Cached[at].localFileNames[k].Length() > 0)
                continue;
            address = m_Cached[at].pictures[k];
        }
        const CommonString name = NewsEngine_PictureFileName(newsId, k);
        const CommonString path = m_SaveDirectory + name;
        if (!DownloadFile(address, path))
        {
            m_bConnectionError = true;
            return false;
        }
        // The name is recorded only after the whole reply was written to the file. The lock lasts
        // to the end of this pass, so a merge cannot drop the item between the lookup and the
        // store.
        std::lock_guard<std::mutex> lock(m_Mutex);
        const int at = FindCachedIndexLocked(newsId);
        if (at < 0)
        {
            // Dropped while it downloaded: the file would be nobody's.
            IFile* disk = m_pGame->CreateFileObject();
            if (disk != nullptr)
                disk->Delete(path.GetDataConst());
            delete disk;
            return false;
        }
        m_Cached[at].localFileNames[k] = name;
    }
    return true;
}

bool CStonefellNewsManager::DownloadFile(CommonString picture, CommonString path)
{
    const char* name = picture.GetDataConst();
    if (!NewsEngine_IsSafePictureName(name))
    {
        EngineLog(LOG_ERROR, "News", "%s: picture name refused", name ? name : "");
        return false;
    }
    const CommonString url = NewsEngine_PictureURL(m_BaseAddress, name);
    char* buffer = static_cast<char*>(std::malloc(NEWS_DOWNLOAD_CAPACITY));
    if (buffer == nullptr)
        return false;
    int length = 0;
    bool ok = DownloadDataFromURL(const_cast<char*>(url.GetDataConst()), buffer, NEWS_DOWNLOAD_CAPACITY,
                                  &length, &m_bStop) &&
              length > 0;
    if (ok && !LooksLikeJpeg(buffer, length))
    {
        EngineLog(LOG_ERROR, "News", "%s: reply is not a JPEG picture", url.GetDataConst());
        ok = false;
    }
    if (ok)
    {
        IFile* file = m_pGame->CreateFileObject();
        ok = file != nullptr &&
             file->Open(m_pGame, path.GetDataConst(), FILE_MODE_WRITE | FILE_MODE_CREATE) &&
             file->WriteData(buffer, length) == length;
        if (file != nullptr)
        {
            file->Close();
            if (!ok)
                file->Delete(path.GetDataConst());
        }
        delete file;
        if (!ok)
            EngineLog(LOG_ERROR, "News", "%s: picture not written", path.GetDataConst());
    }
    else
    {
        EngineLog(LOG_WARNING, "News", "%s: picture not downloaded", url.GetDataConst());
    }
    std::free(buffer);
    return ok;
}

void CStonefellNewsItemLoader::Execute()
{
    CStonefellNewsManager* m = m_pManager;
    m->LoadLoacalPicturesForCurrentItem();
    m->m_bItemLoaderBusy.store(false, std::memory_order_release);
}

bool CStonefellNewsManager::LoadLoacalPicturesForCurrentItem()
{
    // The item was fixed when the loader started: paging meanwhile must not
    // publish one item's pictures under another's id.
    const int newsId = m_ItemLoader.m_nNewsId;
    NewsRecord record;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_nLoadedItemId == newsId && m_nLoadedItemId != -1)
            return true;
        const int at = FindCachedIndexLocked(newsId);
        if (at < 0)
            return false;
        record = m_Cached[at];
    }
    // No lock is needed: the main thread keeps off this array while the loader's busy flag is up.
    // This also clears pictures left by a run that stopped at a missing local name.
    m_DecodedPictures.RemoveAll();
    m_bDecodedReady = false;
    int failed = -1;
    for (int k = 0; k < record.numPictures && k < NEWS_MAX_PICTURES && failed < 0; k++)
    {
        if (record.localFileNames[k].Length() == 0)
            return false;
        const CommonString path = m_SaveDirectory + NewsEngine_PictureFileName(newsId, k);
        IMemFile* file = m_pGame->CreateMemoryFileObject();
        // A bitmap of plain memory: the game's own kind would upload its
        // texture from this thread.
        CWinDibBitmap* bitmap = new (std::nothrow) CWinDibBitmap(nullptr);
        IDibBitmap* decoded = nullptr;
        if (file != nullptr && bitmap != nullptr)
        {
            bitmap->SetOrientaionMode(m_nOrientationMode);
            // OpenOnDisk rather than Open, which would search the resource packs when they are in
            // use; these pictures lie in the save directory.
            if (file->OpenOnDisk(m_pGame, path.GetDataConst(), FILE_MODE_READ) &&
                file->Seek(0, FILE_SEEK_START))
                decoded = ImageLoad_JPG_FromStream(m_pGame, file, bitmap);
        }
        delete file;
        // Once added, the bitmap belongs to the array; otherwise it is deleted here. A null file
        // or bitmap and a refused Add count as a failed picture too, and the loop ends at the
        // first failure.
        if (decoded == nullptr || m_DecodedPictures.Add(bitmap) == 0)
        {
            delete bitmap;
            failed = k;
        }
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (failed >= 0)
    {
        // A picture that does not decode is fetched again rather than decoded
        // again every tick: its name is forgotten and the file removed, and
        // the item waits for the player to page or reopen.
        EngineLog(LOG_ERROR, "News", "%s: picture does not decode",
                  NewsEngine_PictureFileName(newsId, failed).GetDataConst());
        m_DecodedPictures.RemoveAll();
        const int at = FindCachedIndexLocked(newsId);
        if (at >= 0)
            m_Cached[at].localFileNames[failed] = CommonString();
        IFile* disk = m_pGame->CreateFileObject();
        if (disk != nullptr)
            disk->Delete((m_SaveDirectory + NewsEngine_PictureFileName(newsId, failed)).GetDataConst());
        delete disk;
        m_bConnectionError = true;
        return false;
    }
    // Checked just before publishing, so pictures decoded for a frozen or closing manager are
    // discarded.
    if (m_bFreeze.load() || m_bStop.load())
    {
        m_DecodedPictures.RemoveAll();
        return false;
    }
    // The ready flag and the id are set together under the lock; the worker then lowers its busy
    // flag, which is when the main thread may take the pictures.
    m_bDecodedReady = true;
    m_nLoadedItemId = newsId;
    return true;
}
