// The publisher's news: a feed fetched at most once a local day on a worker,
// merged into a cache of up to 10 items kept in the documents folder, their
// pictures downloaded and decoded on two more workers, and the playback the
// news dialog drives on the main thread.
//
// Threads: the main thread owns the playback state and every bitmap; the
// workers reach shared data only under the manager's mutex (the cached
// list, its date, the loaded item id, the decoded pictures' hand-over) or
// through the atomic flags. Each worker is joined before it is started again
// and when the manager goes away.
#pragma once

#include "CommonString.h"
#include "QuandelArray.h"
#include "StonefellThread.h"

#include <atomic>
#include <functional>
#include <mutex>

class CGameBase;
class IDibBitmap;
class IFile;
class CStonefellNewsManager;

// The feed and the cache hold this many items of this many pictures.
const int NEWS_MAX_ITEMS = 10;
const int NEWS_MAX_PICTURES = 10;
// The largest feed reply and picture reply, and the memory file the cache is
// composed in.
const int NEWS_DOWNLOAD_CAPACITY = 65536;
const int NEWS_CACHE_CAPACITY = 65536;
// Feed strings longer than this are refused: ten items of ten pictures then
// always fit the cache's memory file.
const int NEWS_MAX_STRING_LENGTH = 255;
// The publisher's web host when nothing else is set.
extern const char* const NEWS_DEFAULT_PUBLISHER_HOST;

// The publisher's web host (host and optional port, no scheme); read by Init
// and by the record defaults. Set it before the manager is made.
void NewsEngine_SetPublisherHost(const char* host);
CommonString NewsEngine_GetPublisherHost();

// A picture name from the feed may be fetched: letters, digits, '.', '_',
// '/', '%', '-' and spaces, not empty, no "..", not starting with '/'.
bool NewsEngine_IsSafePictureName(const char* name);
// A link from the feed may be opened behind "http://": printable, no spaces,
// no quotes or backslashes, not empty.
bool NewsEngine_IsSafeLink(const char* link);
// base + name with each space as "%20".
CommonString NewsEngine_PictureURL(const CommonString& base, const char* name);
// "news_<id>_<k>.jpg".
CommonString NewsEngine_PictureFileName(int newsId, int picture);

struct NewsRecord
{
    NewsRecord();

    CommonString link;
    int newsId;
    int showTarget;
    int shownCount;
    int numPictures;
    CommonString pictures[NEWS_MAX_PICTURES];
    CommonString localFileNames[NEWS_MAX_PICTURES];
    int displayTimes[NEWS_MAX_PICTURES];
    int fadeLengths[NEWS_MAX_PICTURES];
};

class CStonefellNewsFeedDownloader : public ext::StonefellThread
{
public:
    ~CStonefellNewsFeedDownloader() override;
    void Execute() override;

    CStonefellNewsManager* m_pManager = nullptr;
};

class CStonefellNewsItemDownloader : public ext::StonefellThread
{
public:
    ~CStonefellNewsItemDownloader() override;
    void Execute() override;

    CStonefellNewsManager* m_pManager = nullptr;
    // The cached position the main thread asked for.
    int m_nIndex = 0;
};

class CStonefellNewsItemLoader : public ext::StonefellThread
{
public:
    ~CStonefellNewsItemLoader() override;
    void Execute() override;

    CStonefellNewsManager* m_pManager = nullptr;
    // The cached position and its news id when the main thread started it.
    int m_nIndex = 0;
    int m_nNewsId = 0;
};

class CStonefellNewsManager
{
public:
    // Today's local date: year, month from 1, day of the month.
    using DateProvider = std::function<void(int& year, int& month, int& day)>;

    explicit CStonefellNewsManager(CGameBase* game);
    ~CStonefellNewsManager();
    CStonefellNewsManager(const CStonefellNewsManager&) = delete;
    CStonefellNewsManager& operator=(const CStonefellNewsManager&) = delete;

    int Init(char* appName);
    // Writes the cache; 1 when it reached the disk.
    int SaveResume();
    void FreezeNewsThread(bool freeze);
    int GetNumNews();
    int GetNumFreshNews();

    // Worker bodies.
    bool DownladCurrentNews();
    int ParseNewsFromBuffer();
    int ParseNewsFromFile(IFile* file);
    int UpdateLocalRecords();
    void DeleteLocalNewsRecord(int index);
    bool DownladNewsItemPics(int index);
    bool DownloadFile(CommonString picture, CommonString path);
    bool LoadLoacalPicturesForCurrentItem();

    // The cache.
    bool Serialize(IFile* file, bool writing);
    int SerializeData(bool writing);

    // Playback, main thread.
    void RunAnimationTick();
    IDibBitmap* GetLayer1();
    IDibBitmap* GetLayer2();
    int GetLayer1Opacity();
    int GetLayer2Opacity();
    void GoToNextNewsRecord();
    void GoToPrevNewsRecord();
    void GoToCurrentNewsURL();
    void NotifyNewsWidgetOpen();
    bool IsLoadingCurrentItem();
    bool IsConnectionError();

    // Where "today" comes from; the local calendar unless a test sets one.
    void SetDateProvider(DateProvider provider);
    // A copy of cached item `index` taken under the lock; false when there is
    // no such item.
    bool GetCachedRecord(int index, NewsRecord& out);
    // Whether any worker is running.
    bool IsAnyWorkerBusy() const;

    bool m_bForceSwitch;
    bool m_bTestSwitch;
    CGameBase* m_pGame;
    CommonString m_BaseAddress;
    CommonString m_AppName;
    int m_nYear;
    int m_nMonth;
    int m_nDay;
    // Owned by the feed worker while the feed is busy.
    char* m_pFeedBuffer;
    int m_nFeedBytes;
    int m_nNumCached;
    NewsRecord m_Cached[NEWS_MAX_ITEMS];
    int m_nNumFeed;
    NewsRecord m_Feed[NEWS_MAX_ITEMS];
    int m_nShownThisRun[NEWS_MAX_ITEMS];
    int m_nCurrentIndex;
    int m_nLoadedItemId;
    int m_nTickCounter;
    std::atomic<bool> m_bFeedBusy;
    std::atomic<bool> m_bItemDownloaderBusy;
    std::atomic<bool> m_bItemLoaderBusy;
    bool m_bItemStarted;
    // Main thread only: the pictures on screen, with their textures.
    CQuandelObjPtrArray<IDibBitmap*> m_LoadedPictures;
    CStonefellNewsFeedDownloader m_FeedDownloader;
    CStonefellNewsItemDownloader m_ItemDownloader;
    CStonefellNewsItemLoader m_ItemLoader;
    std::atomic<bool> m_bMerging;
    std::atomic<bool> m_bFreeze;
    std::atomic<bool> m_bConnectionError;
    bool m_bInitialised;

private:
    // The cached list's position of a news id, or -1; the lock is held.
    int FindCachedIndexLocked(int newsId) const;
    void TodayDate(int& year, int& month, int& day);
    // Main thread: the loaded item given back (pictures deleted here, where
    // their textures live).
    void ReleaseLoadedItem();
    // Main thread: after a merge the playback starts again at the first item.
    void ApplyMergeReset();
    // Main thread: the decoded pictures become the loaded ones, as bitmaps of
    // the game's kind with their textures.
    bool AdoptDecodedPictures();
    void StartWorker(ext::StonefellThread& worker, std::atomic<bool>& busy);
    void JoinWorkers();
    bool SerializeRecord(class SerializeHelper2& helper, NewsRecord& record, bool writing);

    std::mutex m_Mutex;
    DateProvider m_DateProvider;
    // Taken on the main thread by Init, so workers never ask the game.
    CommonString m_SaveDirectory;
    int m_nOrientationMode;
    // Raised by the destructor: downloads give up, workers end early.
    std::atomic<bool> m_bStop;
    // Raised by the feed worker after a merge, consumed by the main thread.
    std::atomic<bool> m_bMergeDone;
    // The loader's hand-over, written while it is busy, read by the main
    // thread once it is not.
    CQuandelObjPtrArray<IDibBitmap*> m_DecodedPictures;
    bool m_bDecodedReady;

    friend class CStonefellNewsFeedDownloader;
    friend class CStonefellNewsItemDownloader;
    friend class CStonefellNewsItemLoader;
};
