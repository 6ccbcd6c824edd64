#include "iPhoneFile.h"

#include "EngineLog.h"

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

CiPhoneFile::CiPhoneFile() : m_pFile(nullptr) {}

CiPhoneFile::~CiPhoneFile()
{
    Close();
}

int CiPhoneFile::Open(CGameBase* /*game*/, const char* path, unsigned int mode)
{
    const char* streamMode = nullptr;
    int flags = 0;
    if ((mode & FILE_MODE_CREATE) && (mode & FILE_MODE_WRITE))
    {
        streamMode = "wb";
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    }
    else if (mode & FILE_MODE_CREATE)
    {
        streamMode = "ab";
        flags = O_WRONLY | O_CREAT | O_APPEND;
    }
    else if (mode & FILE_MODE_READ)
    {
        streamMode = "rb";
        flags = O_RDONLY;
    }
    else if (mode & FILE_MODE_WRITE)
    {
        streamMode = "wb";
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    }
    if (streamMode == nullptr || path == nullptr)
        return 0;
    Close();
    // Non-blocking only while opening: a FIFO must not stall the game
    // waiting for a writer before it can be refused.
    const int descriptor = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return 0;
    struct stat info;
    // Only regular files are files here (a directory or a FIFO has no size
    // to read), and every offset and size must fit the interface's int.
    const char* refusal = nullptr;
    if (fstat(descriptor, &info) != 0)
        refusal = "cannot be examined";
    else if (!S_ISREG(info.st_mode))
        refusal = "not a regular file";
    else if (info.st_size > INT_MAX)
        refusal = "larger than 2 GiB";
    else if (fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
        refusal = "cannot be made blocking";
    if (refusal != nullptr)
    {
        EngineLog(LOG_ERROR, "File", "%s: %s", path, refusal);
        close(descriptor);
        return 0;
    }
    m_pFile = fdopen(descriptor, streamMode);
    if (m_pFile == nullptr)
        close(descriptor);
    return IsOpened();
}

int CiPhoneFile::IsOpened() const
{
    return m_pFile != nullptr ? 1 : 0;
}

void CiPhoneFile::Close()
{
    if (m_pFile != nullptr)
    {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
}

int CiPhoneFile::GetSize() const
{
    if (m_pFile == nullptr)
        return 0;
    const long here = ftell(m_pFile);
    if (here < 0 || fseek(m_pFile, 0, SEEK_END) != 0)
        return 0;
    const long end = ftell(m_pFile);
    fseek(m_pFile, here, SEEK_SET);
    if (end < 0)
        return 0;
    // A file that grew past what an int can say has no size to give.
    return end > INT_MAX ? -1 : (int)end;
}

int CiPhoneFile::Seek(long offset, int origin)
{
    if (m_pFile == nullptr)
        return 0;
    int whence = SEEK_SET;
    if (origin & FILE_SEEK_START)
        whence = SEEK_SET;
    else if (origin & FILE_SEEK_CURRENT)
        whence = SEEK_CUR;
    else if (origin & FILE_SEEK_END)
        whence = SEEK_END;
    return fseek(m_pFile, offset, whence) == 0 ? 1 : 0;
}

int CiPhoneFile::ReadData(void* p, int n)
{
    if (m_pFile == nullptr || n < 0 || (p == nullptr && n > 0))
        return -1;
    const size_t got = fread(p, 1, (size_t)n, m_pFile);
    if (ferror(m_pFile))
    {
        clearerr(m_pFile);
        return -1;
    }
    return (int)got;
}

int CiPhoneFile::WriteData(const void* p, int n)
{
    if (m_pFile == nullptr || n < 0 || (p == nullptr && n > 0))
        return -1;
    const size_t put = fwrite(p, 1, (size_t)n, m_pFile);
    if (ferror(m_pFile))
    {
        clearerr(m_pFile);
        return -1;
    }
    return (int)put;
}

int CiPhoneFile::GetCurPos()
{
    if (m_pFile == nullptr)
        return 0;
    const long here = ftell(m_pFile);
    return here < 0 ? 0 : (int)here;
}

int CiPhoneFile::Delete(const char* path)
{
    if (path == nullptr)
        return -1;
    return remove(path);
}

int CiPhoneFile::SyncToDisk()
{
    if (m_pFile == nullptr)
        return 0;
    if (fflush(m_pFile) != 0)
        return 0;
    return fsync(fileno(m_pFile)) == 0 ? 1 : 0;
}

// After a rename the directory entry itself must reach the disk too, or a
// power cut can bring back the old name.
static void SyncDirectoryOf(const char* path)
{
    std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0)
    {
        fsync(fd);
        close(fd);
    }
}

int CommitTemporaryFile(CiPhoneFile* temporary, bool written, const char* temporaryPath, const char* path)
{
    // Only a temporary file that was made here may be removed again.
    const bool created = temporary != nullptr && temporary->IsOpened();
    bool ok = written && created && temporary->SyncToDisk() == 1;
    if (temporary != nullptr)
        temporary->Close();
    if (ok)
        ok = rename(temporaryPath, path) == 0;
    if (!ok)
    {
        if (created)
            remove(temporaryPath);
        return 0;
    }
    SyncDirectoryOf(path);
    return 1;
}
