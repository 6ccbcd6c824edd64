#pragma once

#include "CommonString.h"
#include "QuandelArray.h"

class CGameBase;
class IFile;

// One element of a pack's name index, in directory order.
struct MyMapPair
{
    // The entry's name inside the directory data; not NUL-terminated.
    const char* name;
    int hash;
    unsigned char nameLength;
};

// Reads the zip resource pack: indexes its central directory once, then
// hands out whole entries, stored or deflated. Names in the index have every
// '/' turned into '\', so lookups use backslashes.
class CiPhoneZipFileReader
{
public:
    explicit CiPhoneZipFileReader(CGameBase* game);
    virtual ~CiPhoneZipFileReader();

    // 1 and the entry's index; 0 when absent, -101, -6.
    virtual int IndexFromName(const char* name, int* index);
    // Entry i, inflated when needed, into out, which holds get_FileLength
    // bytes. 1, -5, -6, -7, -100, -101, -102.
    virtual int ReadFile(int i, unsigned char* out);
    // The entry's uncompressed size; -5 when the entry's sizes cannot be
    // true for this archive.
    virtual int get_FileLength(int i, long* length);
    // The entry's name with backslashes and a NUL; out holds 256 bytes.
    virtual int get_FileName(int i, char* out);
    virtual int get_FilesCount(long* count);
    // Where entry i's data starts in the archive.
    virtual int ReadFileOffset(int i, long* offset);
    virtual int Close();
    // 1, -4, -5 or -100.
    virtual int Init(const char* path);
    // The folder holding the archive, separator included.
    virtual CommonString GetZipDirectory();

    // Where a stored entry's bytes lie in the archive, for reading it in
    // place; 0 for a deflated entry or one whose sizes do not hold.
    int GetStoredEntryPlace(int i, long* offset, long* length);
    // The path the archive was opened from.
    const CommonString& GetArchivePath() const { return m_ArchivePath; }
    // Why the last Init refused the archive (its caller says it, with what
    // the archive was for); empty after an Init that answered 1.
    const char* GetInitRefusal() const { return m_szInitRefusal; }

private:
    // What the local header says about entry i, checked against the archive.
    struct EntryPlace
    {
        int method;
        long compressedSize;
        long uncompressedSize;
        long dataOffset;
    };
    int CheckIndex(int i) const;
    int LocateEntry(int i, EntryPlace* place);
    // The argument checks of the entry operations, then LocateEntry.
    int LocateEntryFor(int i, const void* output, EntryPlace* place);
    int ReadEntryBytes(long offset, long count, unsigned char* out);
    void FreeDirectory();
    int RefuseInit(int code, const char* reason);

    CGameBase* m_pGame;
    unsigned char* m_pDirectoryData;
    int m_nFileCount;
    unsigned char** m_ppEntries;
    CQuandelArray<MyMapPair> m_Index;
    IFile* m_pPackFile;
    CommonString m_ZipDirectory;
    CommonString m_ArchivePath;
    // Where the central directory begins: every entry's bytes lie before.
    long m_nDirectoryStart;
    const char* m_szInitRefusal = "";
};

// Finds an absolute path's entry across the engine base's packs: the common
// pack first, then (outside single-pack mode) the resolution pack. 1 with
// the pack and the entry's index, else 0.
int FindEntryInPacks(CGameBase* game, const char* path, CiPhoneZipFileReader** pack, int* index);
