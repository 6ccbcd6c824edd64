/*
 * Reads one stored entry of a zip pack as if it were a file of its own. Open finds the entry in
 * the game's packs, opens the archive a second time and remembers where the entry's bytes start
 * and how many there are. Seek, ReadData and GetCurPos then translate between positions in the
 * entry and in the archive and stay within those bounds.
 */
#include "ZipElementFile.h"

#include "EngineLog.h"
#include "GameBase.h"
#include "iPhoneZipFileReader.h"

#include <cerrno>
#include <cstring>

CZipElementFile::CZipElementFile()
    : m_pStream(nullptr), m_nDataOffset(0), m_nSize(0), m_nArchiveSize(0), m_nPosition(0)
{
}

CZipElementFile::~CZipElementFile()
{
    Close();
}

int CZipElementFile::Open(CGameBase* game, const char* path, unsigned int mode)
{
    Close();
    CiPhoneZipFileReader* pack = nullptr;
    int index = -1;
    if (!FindEntryInPacks(game, path, &pack, &index))
        return 0;
    // An existence query ends before any stream is opened, so IsOpened stays 0 after it. A
    // deflated entry also counts as existing.
    if (mode & FILE_MODE_EXISTS)
        return 1;

    long offset = 0;
    long length = 0;
    if (!pack->GetStoredEntryPlace(index, &offset, &length))
    {
        EngineLog(LOG_ERROR, "Pack",
                  "%s: cannot be read in place: the entry is deflated or its sizes do not fit the pack",
                  path);
        return 0;
    }
    // A stream of its own keeps this file's position apart from other readers of the same archive.
    m_pStream = fopen(pack->GetArchivePath().GetDataConst(), "rb");
    if (m_pStream == nullptr)
    {
        EngineLog(LOG_ERROR, "Pack", "%s: the pack %s cannot be opened again: %s", path,
                  pack->GetArchivePath().GetDataConst(), std::strerror(errno));
        return 0;
    }
    // If this seek fails the size stays 0 from Close, and a failed ftell gives -1; the check below
    // refuses both.
    if (fseek(m_pStream, 0, SEEK_END) == 0)
        m_nArchiveSize = ftell(m_pStream);
    // The archive may have changed since the pack was indexed.
    if (m_nArchiveSize <= 0 || offset + length > m_nArchiveSize || fseek(m_pStream, offset, SEEK_SET) != 0)
    {
        EngineLog(LOG_ERROR, "Pack",
                  "%s: the entry lies past the end of the pack (changed since it was opened?)", path);
        Close();
        return 0;
    }
    m_nDataOffset = offset;
    m_nSize = length;
    m_nPosition = 0;
    return 1;
}

int CZipElementFile::IsOpened() const
{
    return m_pStream != nullptr ? 1 : 0;
}

void CZipElementFile::Close()
{
    if (m_pStream != nullptr)
    {
        fclose(m_pStream);
        m_pStream = nullptr;
    }
    m_nDataOffset = 0;
    m_nSize = 0;
    m_nArchiveSize = 0;
    m_nPosition = 0;
}

int CZipElementFile::GetSize() const
{
    return m_pStream != nullptr ? (int)m_nSize : 0;
}

// Start is tested first, and an origin with none of the three flags counts as start. With a
// 100-byte entry at archive offset 500 and position 40, moving 20 from current gives 60, archive
// offset 560. Position 100, the end, is allowed, but 101 is refused and the position stays.
int CZipElementFile::Seek(long offset, int origin)
{
    if (m_pStream == nullptr)
        return 0;
    long position;
    if (origin & FILE_SEEK_START)
        position = offset;
    else if (origin & FILE_SEEK_CURRENT)
        position = m_nPosition + offset;
    else if (origin & FILE_SEEK_END)
        position = m_nSize + offset;
    else
        position = offset;
    // Outside the entry lie the neighbouring entries' bytes.
    if (position < 0 || position > m_nSize)
        return 0;
    if (fseek(m_pStream, m_nDataOffset + position, SEEK_SET) != 0)
        return 0;
    m_nPosition = position;
    return 1;
}

// Answers the bytes read, 0 at the entry's end, or -1 on bad arguments or a read error. At
// position 90 of 100, a request for 50 is cut to 10, so the next entry's bytes are never returned.
int CZipElementFile::ReadData(void* p, int n)
{
    if (m_pStream == nullptr || n < 0 || (p == nullptr && n > 0))
        return -1;
    const long left = m_nSize - m_nPosition;
    const size_t count = (size_t)(n < left ? n : left);
    const size_t got = count > 0 ? fread(p, 1, count, m_pStream) : 0;
    if (ferror(m_pStream))
    {
        // The error flag would otherwise stick and make later reads fail too.
        clearerr(m_pStream);
        return -1;
    }
    m_nPosition += (long)got;
    return (int)got;
}

int CZipElementFile::WriteData(const void* /*p*/, int /*n*/)
{
    return 0;
}

int CZipElementFile::GetCurPos()
{
    if (m_pStream == nullptr)
        return 0;
    // The position is taken from the stream and clamped to the entry; a failed ftell comes out
    // negative and so becomes 0.
    long position = ftell(m_pStream) - m_nDataOffset;
    if (position < 0)
        position = 0;
    if (position > m_nSize)
        position = m_nSize;
    m_nPosition = position;
    return (int)position;
}

int CZipElementFile::Delete(const char* /*path*/)
{
    return 0;
}
