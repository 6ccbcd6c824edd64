#pragma once

#include "CommonString.h"

class CGameBase;
class CMemoryFile;
class IFile;

// One record: a block of bytes under an int key, with a short text tag.
class QuandelRecordInfo
{
public:
    QuandelRecordInfo();
    virtual ~QuandelRecordInfo();

    int m_nKey;
    CommonString m_Tag;
    // Where the block starts in the file; -1 for a record added in memory.
    int m_nBlockOffset;
    // Where the data starts in the file; -1 when the data is in memory.
    int m_nDataOffset;
    // The malloc'd data of a record added in memory, else null.
    unsigned char* m_pData;
    int m_nSize;
};

// The records of one file: the table is read on opening, data on demand,
// and the whole file is written anew on closing when something changed.
// The new file replaces the old one only once it is complete.
class QuandelRecordSet
{
public:
    enum
    {
        MAX_RECORDS = 99,
        MAX_TAG_LENGTH = 98
    };

    explicit QuandelRecordSet(CGameBase* game);
    virtual ~QuandelRecordSet();

    // 1 for a readable or missing file (a missing one is empty); 0 when the
    // file is damaged: its records are then not touched, and the set
    // refuses changes so that closing cannot overwrite them.
    int OpenFile(const char* path);
    // Rewrites the file when needed; 0 when that failed (the old file stays).
    int CloseFile();
    // Replaces a record with the same key; takes ownership of data (malloc'd)
    // on success only. 0 for a 100th record or a tag over 98 bytes.
    int AddRecord(int key, void* data, int size, CommonString tag);
    // A new malloc'd copy of record index's data, or null.
    unsigned char* ReadRecordData(int index);
    // 1 when every byte of the set was written.
    int WriteRecordSet(IFile* file);
    // Reads record index's key, tag and data offset from its block.
    bool FillAdditionalQuandelRecordInfo(int index);

    // The record index of a key, or -1.
    int FindRecord(int key) const;
    // Removes the record with that key, if any.
    void RemoveRecord(int key);
    bool IsDamaged() const { return m_bDamaged; }

    int m_nCount;
    QuandelRecordInfo* m_pRecords[MAX_RECORDS + 1];
    IFile* m_pFile;
    CommonString m_Path;
    bool m_bOpened;
    bool m_bModified;
    CGameBase* m_pGame;

private:
    void DropRecords();
    void ReleaseFile();
    // False when two entries share a key or their blocks overlap.
    bool TableIsConsistent() const;

    bool m_bDamaged;
    int m_nFileLength;
};

// Keyed operations on a record set, with an optional check value of the
// whole file kept by the caller.
class CQuandelMultiRecordFile
{
public:
    explicit CQuandelMultiRecordFile(CGameBase* game);
    virtual ~CQuandelMultiRecordFile();

    // With a check value location whose value does not match the file, the
    // file is removed first. 1 on success, 0 when the file is damaged.
    int OpenMultiRecordFile(const char* path, unsigned short* crc);
    // Closes (rewriting the file if it changed) and stores the new check
    // value; 0 when the rewrite failed.
    int CloseMultiRecordFile(unsigned short* crc);
    // The record's data in a new memory file positioned at its start (the
    // caller owns it), or null.
    CMemoryFile* ReadRecord(int key);
    // Stores the bytes of data before its cursor under key, replacing a
    // record with the same key.
    int WriteRecord(int key, IFile* data, CommonString tag);
    int AddNewRecord(int key, IFile* data, CommonString tag);
    void DeleteRecord(int key);

    CommonString m_Path;
    CGameBase* m_pGame;
    QuandelRecordSet* m_pRecordSet;
};

// What the game holds: each call opens the record file, acts and closes it
// again, so the file on disk is complete between calls.
class CQuandelStorage
{
public:
    explicit CQuandelStorage(CGameBase* game);
    virtual ~CQuandelStorage();

    // crc: where the file's check value is kept, or null for no check.
    void SetPathAndCRC(const char* path, unsigned short* crc);
    // 1 when the record is on disk.
    int WriteRecord(int key, IFile* data, CommonString tag);
    // A new memory file owned by the caller, or null when absent.
    CMemoryFile* ReadRecord(int key);
    void DeleteRecord(int key);
    // 1 when the file is there but damaged: every write is then refused
    // until the file is set aside.
    int IsDamaged();
    // Moves a damaged file to the sibling "<path>.damaged" (replacing an
    // older one), so the store starts empty and the evidence is kept. 1 when
    // moved; 0 when the file is not damaged or cannot be moved (it stays).
    int SetDamagedFileAside();

    CGameBase* m_pGame;
    CQuandelMultiRecordFile* m_pRecordFile;
    CommonString m_Path;
    unsigned short* m_pCRC;
};

// The 16-bit wrapping sum of crc16 over the file's successive 4096-byte
// pieces; 0 when the file cannot be opened or is empty.
unsigned short GetFileCRC(CGameBase* game, const char* path);
