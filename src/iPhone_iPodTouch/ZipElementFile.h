#pragma once

#include "IFile.h"

#include <cstdio>

// One stored pack entry read in place through a stream of its own on the
// archive, for streaming music without loading it whole. Deflated entries
// cannot be served this way and do not open.
class CZipElementFile : public IFile
{
public:
    CZipElementFile();
    ~CZipElementFile() override;

    int Open(CGameBase* game, const char* path, unsigned int mode) override;
    int IsOpened() const override;
    void Close() override;
    int GetSize() const override;
    int Seek(long offset, int origin) override;
    int ReadData(void* p, int n) override;
    // Element files are read-only: every write answers 0.
    int WriteData(const void* p, int n) override;
    int GetCurPos() override;
    int Delete(const char* path) override;

private:
    FILE* m_pStream;
    long m_nDataOffset;
    long m_nSize;
    long m_nArchiveSize;
    long m_nPosition;
};
