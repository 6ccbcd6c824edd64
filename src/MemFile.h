#pragma once

#include "IFile.h"

// A whole file in memory: a pack entry or disk file loaded in one piece, or
// a fixed-size buffer that is written and then flushed to disk. It never
// grows; seeks outside 0..size are refused and reads stop at the end.
class CMemoryFile : public IMemFile
{
public:
    CMemoryFile();
    ~CMemoryFile() override;

    // Loads the whole entry from the resource packs (from the disk when the
    // engine runs without packs).
    int Open(CGameBase* game, const char* path, unsigned int mode) override;
    int IsOpened() const override;
    void Close() override;
    int GetSize() const override;
    int Seek(long offset, int origin) override;
    int ReadData(void* p, int n) override;
    int WriteData(const void* p, int n) override;
    int CheckCRC(unsigned short value) override;
    int GetCurPos() override;
    int Delete(const char* path) override;

    int Create(unsigned int size) override;
    int FlushDataToFile(CGameBase* game, const char* path) override;
    int OpenOnDisk(CGameBase* game, const char* path, unsigned int mode) override;
    int Attach(void* buffer, int size) override;
    void* Detach() override;
    unsigned char* GetBuffer() override;

private:
    int BytesLeft() const;
    void ReleaseDiskFile();

    unsigned char* m_pBuffer;
    unsigned char* m_pCursor;
    int m_nSize;
    IFile* m_pDiskFile;
};
