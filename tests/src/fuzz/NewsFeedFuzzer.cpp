// Reads arbitrary bytes as a news feed: the parse never writes past the ten
// item slots, and every kept name is one the manager may fetch.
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
    news.m_AppName = "Tunnelrex";
    CMemoryFile file;
    void* copy = std::malloc(size + 1);
    if (size > 0)
        std::memcpy(copy, data, size);
    file.Attach(copy, int(size));
    news.ParseNewsFromFile(&file);
    if (news.m_nNumFeed < 0 || news.m_nNumFeed > NEWS_MAX_ITEMS)
        abort();
    for (int i = 0; i < news.m_nNumFeed; i++)
    {
        const NewsRecord& item = news.m_Feed[i];
        if (item.numPictures < 1 || item.numPictures > NEWS_MAX_PICTURES)
            abort();
        if (item.link.Length() > NEWS_MAX_STRING_LENGTH && item.link.Length() > 0)
            abort();
        for (int k = 0; k < item.numPictures; k++)
        {
            if (item.pictures[k].Length() > NEWS_MAX_STRING_LENGTH)
                abort();
        }
    }
    return 0;
}
