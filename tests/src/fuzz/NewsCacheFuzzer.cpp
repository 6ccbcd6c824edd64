// Reads arbitrary bytes as the news cache: a refused file changes nothing,
// and an accepted one holds only counts and names the manager can use.
#include "MemFile.h"
#include "NewsEngine.h"
#include "src/FileTestGame.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFileTestGame game("/nonexistent/");
    CStonefellNewsManager news(&game);
    CMemoryFile file;
    void* copy = std::malloc(size + 1);
    if (size > 0)
        std::memcpy(copy, data, size);
    file.Attach(copy, int(size));
    const bool read = news.Serialize(&file, false);
    if (!read && (news.m_nNumCached != 0 || news.m_nYear != 0))
        abort();
    for (int i = 0; i < news.m_nNumCached; i++)
    {
        const NewsRecord& item = news.m_Cached[i];
        if (item.numPictures < 0 || item.numPictures > NEWS_MAX_PICTURES)
            abort();
        for (int k = 0; k < item.numPictures; k++)
        {
            const char* local = item.localFileNames[k].GetDataConst();
            if (local && local[0] &&
                !item.localFileNames[k].IsEqual(NewsEngine_PictureFileName(item.newsId, k).GetDataConst()))
                abort();
        }
    }
    // What was read is written back whole.
    CMemoryFile out;
    if (read && (!out.Create(NEWS_CACHE_CAPACITY) || !news.Serialize(&out, true)))
        abort();
    return 0;
}
