/*
 * Loads a file in one piece into a heap block and serves reads, writes and seeks from a cursor
 * inside it. Open takes the bytes from a resource pack, or hands over to OpenOnDisk when packs are
 * off; Create and Attach supply a block without loading one. The loaders fill a local block and
 * store it in the members only on success, and Close returns the members to the empty state.
 * FlushDataToFile saves what lies before the cursor through a temporary file.
 */
#include "MemFile.h"

#include "EngineLog.h"
#include "GameBase.h"
#include "iPhoneFile.h"
#include "iPhoneZipFileReader.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

CMemoryFile::CMemoryFile() : m_pBuffer(nullptr), m_pCursor(nullptr), m_nSize(0), m_pDiskFile(nullptr) {}

CMemoryFile::~CMemoryFile()
{
    Close();
}

int CMemoryFile::Open(CGameBase* game, const char* path, unsigned int mode)
{
    // A null argument returns before Close, so an earlier buffer survives that call; a name absent
    // from the packs has already closed it.
    if (game == nullptr || path == nullptr)
        return 0;
    // The EXISTS bit is cleared here, so without packs an existence test through Open loads the
    // whole file, and an unreadable one counts as absent.
    if (!game->m_bUseResourcePacks)
        return OpenOnDisk(game, path, mode & ~FILE_MODE_EXISTS);

    Close();
    CiPhoneZipFileReader* pack = nullptr;
    int index = -1;
    if (!FindEntryInPacks(game, path, &pack, &index))
        return 0;
    if (mode & FILE_MODE_EXISTS)
        return 1;

    long length = 0;
    if (pack->get_FileLength(index, &length) != 1 || length < 0 || length > INT_MAX)
    {
        EngineLog(LOG_ERROR, "Pack", "%s: the entry's sizes do not fit the pack", path);
        return 0;
    }
    // An empty entry still gets a buffer, so it reads as an open, empty file.
    unsigned char* bytes = (unsigned char*)malloc(length > 0 ? (size_t)length : 1);
    if (bytes == nullptr)
    {
        EngineLog(LOG_ERROR, "Pack", "%s: out of memory for %ld bytes", path, length);
        return 0;
    }
    const int read = pack->ReadFile(index, bytes);
    if (read != 1)
    {
        EngineLog(LOG_ERROR, "Pack", "%s: the entry is damaged (%s); it reads as absent", path,
                  read == -7 ? "an unknown compression method" : "it does not read or inflate to its size");
        free(bytes);
        return 0;
    }
    m_pBuffer = bytes;
    m_pCursor = bytes;
    m_nSize = (int)length;
    return 1;
}

int CMemoryFile::OpenOnDisk(CGameBase* game, const char* path, unsigned int mode)
{
    Close();
    if (game == nullptr || path == nullptr)
        return 0;
    m_pDiskFile = game->CreateFileObject();
    if (m_pDiskFile == nullptr)
        return 0;
    if (!m_pDiskFile->Open(game, path, mode & ~FILE_MODE_EXISTS))
    {
        ReleaseDiskFile();
        return 0;
    }
    // An existence test keeps the disk file attached and loads nothing.
    if (mode & FILE_MODE_EXISTS)
        return 1;

    const int size = m_pDiskFile->GetSize();
    if (size < 0)
    {
        Close();
        return 0;
    }
    unsigned char* bytes = (unsigned char*)malloc(size > 0 ? (size_t)size : 1);
    // A short read is a failure: 90 bytes of a 100-byte file are freed, not offered as a file of
    // 100.
    if (bytes == nullptr || m_pDiskFile->ReadData(bytes, size) != size)
    {
        free(bytes);
        Close();
        return 0;
    }
    ReleaseDiskFile();
    m_pBuffer = bytes;
    m_pCursor = bytes;
    m_nSize = size;
    return 1;
}

int CMemoryFile::IsOpened() const
{
    return m_pBuffer != nullptr ? 1 : 0;
}

void CMemoryFile::ReleaseDiskFile()
{
    if (m_pDiskFile != nullptr)
    {
        m_pDiskFile->Close();
        delete m_pDiskFile;
        m_pDiskFile = nullptr;
    }
}

void CMemoryFile::Close()
{
    ReleaseDiskFile();
    free(m_pBuffer);
    m_pBuffer = nullptr;
    m_pCursor = nullptr;
    m_nSize = 0;
}

int CMemoryFile::GetSize() const
{
    return m_nSize;
}

int CMemoryFile::BytesLeft() const
{
    return m_pBuffer == nullptr ? 0 : m_nSize - (int)(m_pCursor - m_pBuffer);
}

// Origins are tested as bits in the order start, current, end; with none set the cursor stays and
// the call returns 1. With size 100 and cursor 40, -50 from current gives -10 and is refused,
// while 0 from the end gives 100, a valid position with nothing left to read.
int CMemoryFile::Seek(long offset, int origin)
{
    if (m_pBuffer == nullptr)
        return 0;
    long long position;
    if (origin & FILE_SEEK_START)
        position = offset;
    else if (origin & FILE_SEEK_CURRENT)
        position = (long long)(m_pCursor - m_pBuffer) + offset;
    else if (origin & FILE_SEEK_END)
        position = (long long)m_nSize + offset;
    else
        return 1;
    // Offsets come from data (pack entries, layout records, sound chunks), so
    // the cursor must never leave the buffer.
    if (position < 0 || position > m_nSize)
        return 0;
    m_pCursor = m_pBuffer + position;
    return 1;
}

int CMemoryFile::ReadData(void* p, int n)
{
    if (n <= 0 || p == nullptr)
        return 0;
    const int count = n < BytesLeft() ? n : BytesLeft();
    if (count > 0)
    {
        memcpy(p, m_pCursor, (size_t)count);
        m_pCursor += count;
    }
    return count;
}

int CMemoryFile::WriteData(const void* p, int n)
{
    // All or nothing, unlike ReadData: with 10 bytes left, writing 12 returns -1 and moves
    // nothing, whereas reading 12 returns 10.
    if (n < 0 || (p == nullptr && n > 0) || n > BytesLeft())
        return -1;
    if (n > 0)
    {
        memcpy(m_pCursor, p, (size_t)n);
        m_pCursor += n;
    }
    return n;
}

int CMemoryFile::CheckCRC(unsigned short /*value*/)
{
    return 1;
}

int CMemoryFile::GetCurPos()
{
    return m_pBuffer == nullptr ? 0 : (int)(m_pCursor - m_pBuffer);
}

int CMemoryFile::Delete(const char* path)
{
    // Only OpenOnDisk with the EXISTS bit leaves a disk file attached; after any other open the
    // result is -1 and nothing on disk is deleted.
    int result = -1;
    if (m_pDiskFile != nullptr)
        result = m_pDiskFile->Delete(path);
    Close();
    return result;
}

int CMemoryFile::Create(unsigned int size)
{
    Close();
    if (size > INT_MAX)
        return 0;
    unsigned char* bytes = (unsigned char*)calloc(size > 0 ? size : 1, 1);
    if (bytes == nullptr)
        return 0;
    m_pBuffer = bytes;
    m_pCursor = bytes;
    m_nSize = (int)size;
    return 1;
}

// Takes ownership: Close releases the block with free(), so it must come from malloc or its kin
// and the caller must not free it. A refused call leaves the current buffer alone.
int CMemoryFile::Attach(void* buffer, int size)
{
    if (buffer == nullptr || size < 0)
        return 0;
    if (buffer == m_pBuffer)
    {
        // Re-attaching our own buffer must not free it.
        ReleaseDiskFile();
        m_pCursor = m_pBuffer;
        m_nSize = size;
        return 1;
    }
    Close();
    m_pBuffer = (unsigned char*)buffer;
    m_pCursor = m_pBuffer;
    m_nSize = size;
    return 1;
}

void* CMemoryFile::Detach()
{
    // The members are cleared before Close so that it releases only a disk file; the caller now
    // owns the block and must free() it.
    void* buffer = m_pBuffer;
    m_pBuffer = nullptr;
    m_pCursor = nullptr;
    m_nSize = 0;
    Close();
    return buffer;
}

unsigned char* CMemoryFile::GetBuffer()
{
    return m_pBuffer;
}

int CMemoryFile::FlushDataToFile(CGameBase* /*game*/, const char* path)
{
    // Nothing written means nothing to save: the file on disk stays as it is.
    if (path == nullptr || m_pBuffer == nullptr || m_pCursor == m_pBuffer)
        return 0;
    const std::string temporaryPath = std::string(path) + ".tmp";
    CiPhoneFile temporary;
    if (!temporary.Open(nullptr, temporaryPath.c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE))
        return 0;
    // Saves up to the cursor, not the full size: after Create(1000) and 300 bytes written, 300 go
    // out. Seeking back beforehand shortens what is saved.
    const int count = (int)(m_pCursor - m_pBuffer);
    const bool written = temporary.WriteData(m_pBuffer, count) == count;
    return CommitTemporaryFile(&temporary, written, temporaryPath.c_str(), path);
}
