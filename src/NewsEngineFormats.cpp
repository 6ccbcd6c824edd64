// The feed "news.txt", the cache "news.fed" and the picture names. Both
// files are outside input: the feed comes from the network and the cache
// from a folder anyone can write to, so every count, length and name is
// checked before it is kept.
#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "NewsEngine.h"
#include "ParseUtils.h"
#include "serializer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Property keys of a feed item; a line whose key matches none of them is passed over and does not
// spoil its item.
const char* const kFeedKeyUrl = "url";
const char* const kFeedKeyNewsId = "news_id";
const char* const kFeedKeyPictures = "pictures";
const char* const kFeedKeyTimes = "picture_times";
const char* const kFeedKeyFades = "picture_fades";
const char* const kFeedKeyNotFor = "not_for";
const char* const kFeedKeyOnlyFor = "only_for";
const char* const kCacheName = "news.fed";

// The limit is inclusive. SerializeRecord applies the same one to links and picture addresses, so
// what the feed parser accepts also loads back from the cache.
bool FitsString(const CommonStringRS<50>& text)
{
    return text.Length() <= NEWS_MAX_STRING_LENGTH;
}

// The names of an application list, quotes removed, empty ones dropped.
int ApplicationNames(const CommonStringRS<50>& value, CommonStringRS<50>* names)
{
    int count = 0;
    Parser::GetSubStringsArrayVar(value, NEWS_MAX_PICTURES, names, count);
    // Compacts in place: kept never runs ahead of i, so no unread entry is overwritten. The list
    // a, "", b becomes a, b with a result of 2. The names array needs room for NEWS_MAX_PICTURES
    // entries.
    int kept = 0;
    for (int i = 0; i < count; i++)
    {
        CommonStringRS<50> name = Parser::ExtractName(names[i]);
        if (!name.IsEmpty())
            names[kept++] = name;
    }
    return kept;
}

} // namespace

// An allow-list with two extra rules: no leading slash, and no ".." anywhere, even inside a file
// name. "a/b 1.jpg" passes; "/b.jpg" and "a..b.jpg" fail, and so do null, an empty name and
// characters not listed, such as a colon or a backslash.
bool NewsEngine_IsSafePictureName(const char* name)
{
    if (name == nullptr || name[0] == 0 || name[0] == '/' || std::strstr(name, "..") != nullptr)
        return false;
    for (const char* p = name; *p; p++)
    {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '/' || c == '%' || c == '-' || c == ' ';
        if (!ok)
            return false;
    }
    return true;
}

bool NewsEngine_IsSafeLink(const char* link)
{
    if (link == nullptr || link[0] == 0)
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(link); *p; p++)
    {
        if (*p <= ' ' || *p >= 0x7f || *p == '"' || *p == '\'' || *p == '\\')
            return false;
    }
    return true;
}

// Escapes the spaces that NewsEngine_IsSafePictureName lets through, so "a b.jpg" ends as
// "a%20b.jpg"; '%' passes unchanged, so a name escaped beforehand is not escaped twice. Nothing is
// put between base and name, so base has to end with its own slash. A null base or name counts as
// empty.
CommonString NewsEngine_PictureURL(const CommonString& base, const char* name)
{
    std::string url = base.GetDataConst() ? base.GetDataConst() : "";
    for (const char* p = name ? name : ""; *p; p++)
    {
        if (*p == ' ')
            url += "%20";
        else
            url += *p;
    }
    return CommonString(url.c_str());
}

// The name follows from the id and the picture's index alone, 42 and 0 giving "news_42_0.jpg",
// which lets SerializeRecord recompute it to check a stored one. Two ints of up to 11 characters
// need 33 bytes in all, so nothing is cut off.
CommonString NewsEngine_PictureFileName(int newsId, int picture)
{
    char name[64];
    std::snprintf(name, sizeof name, "news_%d_%d.jpg", newsId, picture);
    return CommonString(name);
}

// Returns 1 once the buffer could be attached, even when the feed yields no item; the number kept
// is in m_nNumFeed.
int CStonefellNewsManager::ParseNewsFromBuffer()
{
    if (m_pFeedBuffer == nullptr || m_nFeedBytes < 0 || m_nFeedBytes > NEWS_DOWNLOAD_CAPACITY)
        return 0;
    IMemFile* file = m_pGame->CreateMemoryFileObject();
    if (file == nullptr)
        return 0;
    if (!file->Attach(m_pFeedBuffer, m_nFeedBytes))
    {
        delete file;
        return 0;
    }
    ParseNewsFromFile(file);
    file->Detach();
    delete file;
    return 1;
}

// Works line by line with two flags: open from "news_item" to "end", and skip once a line rules
// the item out. Items are counted at "end", so one cut off by the end of the file is not kept. A
// skipped item is still parsed to its "end", but the count stays and the next item takes the same
// slot.
int CStonefellNewsManager::ParseNewsFromFile(IFile* file)
{
    m_nNumFeed = 0;
    bool open = false;
    bool skip = false;
    CommonStringRS<50> line;
    while (Parser::GetNextLine(file, line))
    {
        if (line.IsEqual("end"))
        {
            if (open && !skip)
                m_nNumFeed++;
            open = false;
            skip = false;
            continue;
        }
        if (line.IsEqual("news_item"))
        {
            // Past the tenth item there is no slot left to fill.
            if (m_nNumFeed < NEWS_MAX_ITEMS)
                open = true;
            continue;
        }
        if (!open)
            continue;
        CommonStringRS<50> key, value;
        if (!Parser::ReadPropertyFromString(line, key, value))
            continue;
        // In range, because open is set only while m_nNumFeed is below NEWS_MAX_ITEMS and the
        // count moves only at "end", which also closes the item.
        NewsRecord& record = m_Feed[m_nNumFeed];
        if (key.IsEqual(kFeedKeyUrl))
        {
            CommonStringRS<50> link = Parser::ExtractName(value);
            if (!FitsString(link) || !NewsEngine_IsSafeLink(link.GetData()))
            {
                EngineLog(LOG_ERROR, "News", "%s: item link refused (%d bytes or unsafe characters)",
                          "news.txt", link.Length());
                skip = true;
                continue;
            }
            record.link = link.GetData();
        }
        else if (key.IsEqual(kFeedKeyNewsId))
        {
            record.newsId = Parser::AToI(value.GetData());
        }
        else if (key.IsEqual(kFeedKeyPictures))
        {
            CommonStringRS<50> names[NEWS_MAX_PICTURES];
            int count = 0;
            Parser::GetSubStringsArrayVar(value, NEWS_MAX_PICTURES, names, count);
            if (count == 0)
                continue;
            // All names are checked in the local array before the first is stored, so the record
            // never takes over part of a refused list.
            bool safe = true;
            for (int i = 0; i < count && safe; i++)
            {
                names[i] = Parser::ExtractName(names[i]);
                safe = FitsString(names[i]) && NewsEngine_IsSafePictureName(names[i].GetData());
            }
            if (!safe)
            {
                EngineLog(LOG_ERROR, "News", "%s: item picture name refused (too long or unsafe characters)",
                          "news.txt");
                skip = true;
                continue;
            }
            for (int i = 0; i < count; i++)
                record.pictures[i] = names[i].GetData();
            record.numPictures = count;
        }
        else if (key.IsEqual(kFeedKeyTimes) || key.IsEqual(kFeedKeyFades))
        {
            CommonStringRS<50> numbers[NEWS_MAX_PICTURES];
            int count = 0;
            Parser::GetSubStringsArrayVar(value, NEWS_MAX_PICTURES, numbers, count);
            // Both lists share one format. They are stored whatever numPictures says, as the
            // "pictures" line may come later, and with no range check: playback counts a negative
            // time as 0 and ignores a fade of 0 or less.
            int* target = key.IsEqual(kFeedKeyTimes) ? record.displayTimes : record.fadeLengths;
            for (int i = 0; i < count; i++)
                target[i] = Parser::AToI(numbers[i].GetData());
        }
        else if (key.IsEqual(kFeedKeyNotFor) || key.IsEqual(kFeedKeyOnlyFor))
        {
            CommonStringRS<50> names[NEWS_MAX_PICTURES];
            const int count = ApplicationNames(value, names);
            bool named = false;
            for (int i = 0; i < count; i++)
                named = named || names[i].IsEqual(m_AppName.GetDataConst() ? m_AppName.GetDataConst() : "");
            // For an application named A, a not_for list with A skips the item, and so does an
            // only_for list with just B. An empty only_for restricts nothing, hence the count > 0.
            if (key.IsEqual(kFeedKeyNotFor) ? named : (count > 0 && !named))
                skip = true;
        }
    }
    return 1;
}

// One routine serves both directions, so the order of these calls is the file format: moving or
// adding a field changes how existing caches are read. The checks run only on reading.
bool CStonefellNewsManager::SerializeRecord(SerializeHelper2& helper, NewsRecord& record, bool writing)
{
    helper.Serialize(record.newsId);
    helper.Serialize(record.numPictures);
    // Checked before the loop below, which uses this count to index the record's arrays.
    if (!writing && (record.numPictures < 0 || record.numPictures > NEWS_MAX_PICTURES))
    {
        EngineLog(LOG_ERROR, "News", "%s: item claims %d pictures", kCacheName, record.numPictures);
        return false;
    }
    helper.Serialize(record.link);
    helper.Serialize(record.showTarget);
    helper.Serialize(record.shownCount);
    for (int k = 0; k < record.numPictures && helper.IsComplete(); k++)
    {
        helper.Serialize(record.pictures[k]);
        helper.Serialize(record.localFileNames[k]);
        helper.Serialize(record.displayTimes[k]);
        helper.Serialize(record.fadeLengths[k]);
        if (writing || !helper.IsComplete())
            continue;
        // A stored name is only ever the one this item's picture gets: a
        // planted path must not reach a delete or a read.
        const char* local = record.localFileNames[k].GetDataConst();
        // An empty name is valid: it marks a picture not downloaded yet, which RunAnimationTick
        // then has fetched.
        if (local != nullptr && local[0] != 0 &&
            !record.localFileNames[k].IsEqual(NewsEngine_PictureFileName(record.newsId, k).GetDataConst()))
        {
            EngineLog(LOG_ERROR, "News", "%s: picture file name %s is not this item's", kCacheName, local);
            return false;
        }
        const char* address = record.pictures[k].GetDataConst();
        if (address != nullptr && address[0] != 0 &&
            (record.pictures[k].Length() > NEWS_MAX_STRING_LENGTH || !NewsEngine_IsSafePictureName(address)))
        {
            EngineLog(LOG_ERROR, "News", "%s: picture address refused", kCacheName);
            return false;
        }
    }
    if (!writing && helper.IsComplete())
    {
        const char* link = record.link.GetDataConst();
        if (link != nullptr && link[0] != 0 &&
            (record.link.Length() > NEWS_MAX_STRING_LENGTH || !NewsEngine_IsSafeLink(link)))
        {
            EngineLog(LOG_ERROR, "News", "%s: item link refused", kCacheName);
            return false;
        }
    }
    return helper.IsComplete();
}

bool CStonefellNewsManager::Serialize(IFile* file, bool writing)
{
    SerializeHelper2 helper(file, writing);
    int mark = 1;
    helper.Serialize(mark);
    // These locals carry the header both ways, as sources when writing and as targets when
    // reading, so the members stay untouched until the whole file is accepted.
    int year = m_nYear, month = m_nMonth, day = m_nDay, count = m_nNumCached;
    helper.Serialize(year);
    helper.Serialize(month);
    helper.Serialize(day);
    helper.Serialize(count);
    if (!helper.IsComplete())
        return false;
    if (!writing && (count < 0 || count > NEWS_MAX_ITEMS))
    {
        EngineLog(LOG_ERROR, "News", "%s: claims %d items", kCacheName, count);
        return false;
    }
    if (writing)
    {
        for (int i = 0; i < count; i++)
        {
            if (!SerializeRecord(helper, m_Cached[i], true))
                return false;
        }
        return helper.IsComplete();
    }
    // Read into fresh records, so a damaged file changes nothing.
    NewsRecord records[NEWS_MAX_ITEMS];
    for (int i = 0; i < count; i++)
    {
        if (!SerializeRecord(helper, records[i], false))
            return false;
    }
    if (!helper.IsComplete())
    {
        EngineLog(LOG_ERROR, "News", "%s: short or damaged", kCacheName);
        return false;
    }
    // Reached only when the header and all items were read and accepted; the earlier returns leave
    // the members as they were.
    m_nYear = year;
    m_nMonth = month;
    m_nDay = day;
    m_nNumCached = count;
    for (int i = 0; i < count; i++)
        m_Cached[i] = records[i];
    return true;
}

// Directory and name are joined as they are, so m_SaveDirectory has to end with its own separator.
// A cache that cannot be opened is not logged here, only reported as 0.
int CStonefellNewsManager::SerializeData(bool writing)
{
    const CommonString path = m_SaveDirectory + CommonString(kCacheName);
    IMemFile* file = m_pGame->CreateMemoryFileObject();
    if (file == nullptr)
        return 0;
    bool ok;
    if (writing)
    {
        // The memory file is flushed through a temporary file and a rename:
        // a write that fails half-way leaves the old cache whole.
        ok = file->Create(NEWS_CACHE_CAPACITY) && Serialize(file, true) &&
             file->FlushDataToFile(m_pGame, path.GetDataConst()) == 1;
        if (!ok)
            EngineLog(LOG_ERROR, "News", "%s: cache not written", path.GetDataConst());
    }
    else
    {
        ok = file->OpenOnDisk(m_pGame, path.GetDataConst(), FILE_MODE_READ) &&
             file->Seek(0, FILE_SEEK_START) && Serialize(file, false);
    }
    delete file;
    return ok ? 1 : 0;
}
