#include "iPhoneFile.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

CiPhoneFile::CiPhoneFile() : m_pFile(nullptr) {}

CiPhoneFile::~CiPhoneFile()
{
    Close();
}

int CiPhoneFile::Open(CGameBase* /*game*/, const char* path, unsigned int mode)
{
    const char* streamMode = nullptr;
    if ((mode & FILE_MODE_CREATE) && (mode & FILE_MODE_WRITE))
        streamMode = "wb";
    else if (mode & FILE_MODE_CREATE)
        streamMode = "ab";
    else if (mode & FILE_MODE_READ)
        streamMode = "rb";
    else if (mode & FILE_MODE_WRITE)
        streamMode = "wb";
    if (streamMode == nullptr || path == nullptr)
        return 0;
    Close();
    m_pFile = fopen(path, streamMode);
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
    return end < 0 ? 0 : (int)end;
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
