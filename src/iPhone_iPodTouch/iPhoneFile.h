#pragma once

#include "IFile.h"

#include <cstdio>

// A disk file through the C library's buffered streams.
class CiPhoneFile : public IFile
{
public:
    CiPhoneFile();
    ~CiPhoneFile() override;

    int Open(CGameBase* game, const char* path, unsigned int mode) override;
    int IsOpened() const override;
    void Close() override;
    int GetSize() const override;
    int Seek(long offset, int origin) override;
    int ReadData(void* p, int n) override;
    int WriteData(const void* p, int n) override;
    int GetCurPos() override;
    int Delete(const char* path) override;

    // Pushes everything written so far down to the disk itself, so a rename
    // that follows cannot publish a file whose bytes are still in flight.
    // 1 on success.
    int SyncToDisk();

private:
    FILE* m_pFile;
};

// Finishes the safe replacement of the file at path by a temporary file
// that was written next to it: when every write succeeded (written), the
// temporary file is synced, closed and renamed over path; otherwise, or when
// any of that fails, the temporary file is closed and removed and the file
// at path stays as it was. Answers 1 when path now holds the new bytes.
int CommitTemporaryFile(CiPhoneFile* temporary, bool written, const char* temporaryPath, const char* path);
