/*
 * Stores keyed records in one file: a count, a table of size and block offset pairs, then one
 * block for each record. QuandelRecordSet reads the table on opening, keeps changes in memory and
 * on closing writes the whole set to a temporary file; records still in the old file are copied
 * from it during that write. CQuandelMultiRecordFile adds a check value and hands records out as
 * memory files, and CQuandelStorage opens and closes such a file around every single operation. A
 * file whose table does not add up is marked damaged and refuses changes.
 */
#include "QuandelRecordFile.h"

#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "MemFile.h"
#include "iPhoneFile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{

// Part of the check value's definition: GetFileCRC adds up one crc16 for each piece, so another
// piece size would give longer files a different value and stored values would no longer match.
const int CRC_PIECE = 4096;

void DeleteFileObject(IFile* file)
{
    if (file != nullptr)
    {
        file->Close();
        delete file;
    }
}

} // namespace

// An offset of -1 means the data is in memory; ReadRecordData goes by the sign of m_nDataOffset.
QuandelRecordInfo::QuandelRecordInfo()
    : m_nKey(0), m_nBlockOffset(-1), m_nDataOffset(-1), m_pData(nullptr), m_nSize(0)
{
}

QuandelRecordInfo::~QuandelRecordInfo()
{
    // The data must come from malloc, as it does in AddNewRecord. A record still in the file has a
    // null pointer here, which free ignores.
    free(m_pData);
}

QuandelRecordSet::QuandelRecordSet(CGameBase* game)
    : m_nCount(0), m_pFile(nullptr), m_bOpened(false), m_bModified(false), m_pGame(game), m_bDamaged(false),
      m_nFileLength(0)
{
    memset(m_pRecords, 0, sizeof(m_pRecords));
}

QuandelRecordSet::~QuandelRecordSet()
{
    // Closing comes first, because the rewrite needs both the records and the old file.
    CloseFile();
    DropRecords();
    ReleaseFile();
}

void QuandelRecordSet::DropRecords()
{
    for (int i = 0; i < m_nCount; i++)
    {
        delete m_pRecords[i];
        m_pRecords[i] = nullptr;
    }
    m_nCount = 0;
}

void QuandelRecordSet::ReleaseFile()
{
    DeleteFileObject(m_pFile);
    m_pFile = nullptr;
}

int QuandelRecordSet::OpenFile(const char* path)
{
    // While the set is open, another call repeats the first outcome and ignores its path.
    if (m_bOpened)
        return m_bDamaged ? 0 : 1;
    if (path == nullptr || m_pGame == nullptr)
        return 0;
    m_Path = path;
    m_pFile = m_pGame->CreateFileObject();
    if (m_pFile == nullptr)
        return 0;
    m_bOpened = true;
    m_bModified = false;
    m_bDamaged = false;
    if (!m_pFile->Open(m_pGame, path, FILE_MODE_READ))
    {
        // Not there yet: an empty set.
        ReleaseFile();
        return 1;
    }
    m_nFileLength = m_pFile->GetSize();

    int n = 0;
    const int got = m_pFile->ReadInt(&n);
    if (m_nFileLength == 0 || (got == 4 && n == 0))
        return 1;
    // From here on the file holds something: whatever does not add up is
    // damage, and damage must not be overwritten by the next rewrite.
    bool damaged = got != 4 || n < 1 || n > MAX_RECORDS;
    // The lowest offset a block may have: with 3 records the table ends at 4 + 24 = 28. The 64-bit
    // sum also holds for a nonsense count, which is computed here before the loop turns it away.
    const long long tableEnd = 4 + 8LL * n;
    for (int i = 0; i < n && !damaged; i++)
    {
        int size = 0;
        int blockOffset = 0;
        if (m_pFile->ReadInt(&size) != 4 || m_pFile->ReadInt(&blockOffset) != 4 || size < 0 ||
            blockOffset < tableEnd || blockOffset > m_nFileLength)
        {
            damaged = true;
            break;
        }
        QuandelRecordInfo* record = new (std::nothrow) QuandelRecordInfo();
        if (record == nullptr)
        {
            // Running out of memory counts as damage as well: a set with records missing would
            // drop them from the file at the next rewrite.
            damaged = true;
            break;
        }
        record->m_nBlockOffset = blockOffset;
        record->m_nSize = size;
        m_pRecords[m_nCount++] = record;
    }
    // A second pass, because reading a block seeks away from the table, which the first loop reads
    // in sequence.
    for (int i = 0; i < m_nCount && !damaged; i++)
        damaged = !FillAdditionalQuandelRecordInfo(i);
    const char* reason = "its record table does not fit the file";
    if (!damaged && !TableIsConsistent())
    {
        reason = "two table entries share a key or a block";
        damaged = true;
    }
    if (damaged)
    {
        EngineLog(LOG_ERROR, "RecordFile", "%s: damaged (%s); it is kept as it is", path, reason);
        DropRecords();
        ReleaseFile();
        m_bDamaged = true;
        return 0;
    }
    return 1;
}

// Reads the head of a block, which is key, tag length and tag, with the data right behind. A block
// at 28 with a 5-character tag has its data at 28 + 8 + 5 = 41. The record is filled in only after
// the data has been found to end within the file.
bool QuandelRecordSet::FillAdditionalQuandelRecordInfo(int index)
{
    if (index < 0 || index >= m_nCount || m_pFile == nullptr)
        return false;
    QuandelRecordInfo* record = m_pRecords[index];
    int key = 0;
    int tagLength = 0;
    if (!m_pFile->Seek(record->m_nBlockOffset, FILE_SEEK_START) || m_pFile->ReadInt(&key) != 4 ||
        m_pFile->ReadInt(&tagLength) != 4 || tagLength < 0 || tagLength > MAX_TAG_LENGTH)
        return false;
    char tag[MAX_TAG_LENGTH + 1];
    if (m_pFile->ReadData(tag, tagLength) != tagLength)
        return false;
    tag[tagLength] = 0;
    const long long dataOffset = (long long)record->m_nBlockOffset + 8 + tagLength;
    if (dataOffset + record->m_nSize > m_nFileLength)
        return false;
    record->m_nKey = key;
    record->m_Tag = tag;
    record->m_nDataOffset = (int)dataOffset;
    return true;
}

bool QuandelRecordSet::TableIsConsistent() const
{
    // Two entries for one key, or two blocks sharing bytes, would let a
    // change to one entry leave the other behind: the file lost track of
    // what it holds, which is damage like any other bad table entry. The
    // table itself is already behind every block start.
    for (int i = 0; i < m_nCount; i++)
    {
        const QuandelRecordInfo* a = m_pRecords[i];
        const long long aEnd = (long long)a->m_nDataOffset + a->m_nSize;
        for (int j = i + 1; j < m_nCount; j++)
        {
            const QuandelRecordInfo* b = m_pRecords[j];
            const long long bEnd = (long long)b->m_nDataOffset + b->m_nSize;
            // Block ends are exclusive, so neighbours may touch: blocks covering 28 to 51 and 51
            // to 70 pass, while a second block starting at 50 would not.
            if (a->m_nKey == b->m_nKey || (a->m_nBlockOffset < bEnd && b->m_nBlockOffset < aEnd))
                return false;
        }
    }
    return true;
}

// Returns -1 when the key is absent. An index holds only until the next removal, which moves the
// later records down.
int QuandelRecordSet::FindRecord(int key) const
{
    for (int i = 0; i < m_nCount; i++)
        if (m_pRecords[i]->m_nKey == key)
            return i;
    return -1;
}

void QuandelRecordSet::RemoveRecord(int key)
{
    const int index = FindRecord(key);
    if (index < 0 || m_bDamaged)
        return;
    delete m_pRecords[index];
    // Closes the gap so that the records stay contiguous and in order; the loops here run over 0
    // to m_nCount - 1 without checking for null.
    for (int i = index; i + 1 < m_nCount; i++)
        m_pRecords[i] = m_pRecords[i + 1];
    m_pRecords[--m_nCount] = nullptr;
    m_bModified = true;
}

// Adds a record or replaces the one with the same key; a replacement moves to the end. On 1 the
// set owns data and frees it later; on 0 the caller still owns it.
int QuandelRecordSet::AddRecord(int key, void* data, int size, CommonString tag)
{
    if (m_bDamaged || size < 0 || (data == nullptr && size > 0) || tag.Length() > MAX_TAG_LENGTH)
        return 0;
    // A replaced record leaves room for its successor.
    if (m_nCount >= MAX_RECORDS && FindRecord(key) < 0)
        return 0;
    // Allocated before the old record is removed, so a failure leaves the old one in place.
    QuandelRecordInfo* record = new (std::nothrow) QuandelRecordInfo();
    if (record == nullptr)
        return 0;
    // In a full set this removal frees the slot that the append below uses.
    RemoveRecord(key);
    record->m_nKey = key;
    record->m_Tag = tag;
    record->m_pData = (unsigned char*)data;
    record->m_nSize = size;
    m_pRecords[m_nCount++] = record;
    m_bModified = true;
    return 1;
}

// Returns a malloc'ed copy that the caller must free, or null on failure.
unsigned char* QuandelRecordSet::ReadRecordData(int index)
{
    if (!m_bOpened || index < 0 || index >= m_nCount)
        return nullptr;
    const QuandelRecordInfo* record = m_pRecords[index];
    // At least one byte is requested, because malloc(0) may return null and an empty record would
    // then look like a failure.
    unsigned char* copy = (unsigned char*)malloc(record->m_nSize > 0 ? (size_t)record->m_nSize : 1);
    if (copy == nullptr)
        return nullptr;
    if (record->m_nDataOffset < 0)
    {
        if (record->m_nSize > 0)
            memcpy(copy, record->m_pData, (size_t)record->m_nSize);
        return copy;
    }
    if (m_pFile == nullptr || !m_pFile->Seek(record->m_nDataOffset, FILE_SEEK_START) ||
        m_pFile->ReadData(copy, record->m_nSize) != record->m_nSize)
    {
        EngineLog(LOG_ERROR, "RecordFile", "%s: record %d cannot be read", m_Path.GetDataConst(),
                  record->m_nKey);
        free(copy);
        return nullptr;
    }
    return copy;
}

// Writes the table first, with offsets worked out in advance, then the blocks in the same order.
// For two records with 10 and 20 bytes of data and tags of 3 and 0 characters, the first block
// starts at 4 + 16 = 20 and the second at 20 + 8 + 3 + 10 = 41. A change to the block layout has
// to be made in this sum, in the loop below and in FillAdditionalQuandelRecordInfo.
int QuandelRecordSet::WriteRecordSet(IFile* file)
{
    if (file == nullptr)
        return 0;
    bool ok = file->WriteInt(m_nCount) == 4;
    long long offset = 4 + 8LL * m_nCount;
    for (int i = 0; i < m_nCount && ok; i++)
    {
        // Offsets are stored as int, so a block that would start beyond INT_MAX fails the write.
        if (offset > INT_MAX)
            return 0;
        ok = file->WriteInt(m_pRecords[i]->m_nSize) == 4 && file->WriteInt((int)offset) == 4;
        offset += 8 + m_pRecords[i]->m_Tag.Length() + (long long)m_pRecords[i]->m_nSize;
    }
    for (int i = 0; i < m_nCount && ok; i++)
    {
        const QuandelRecordInfo* record = m_pRecords[i];
        const int tagLength = record->m_Tag.Length();
        ok = file->WriteInt(record->m_nKey) == 4 && file->WriteInt(tagLength) == 4 &&
             (tagLength == 0 || file->WriteData(record->m_Tag.GetDataConst(), tagLength) == tagLength);
        if (ok && record->m_nSize > 0)
        {
            // A record whose data cannot be read fails the whole rewrite,
            // so the table never promises bytes that are not there.
            unsigned char* data = ReadRecordData(i);
            ok = data != nullptr && file->WriteData(data, record->m_nSize) == record->m_nSize;
            free(data);
        }
    }
    return ok ? 1 : 0;
}

// Writes a file only when something changed and the set is not damaged; otherwise it just releases
// the file and returns 1.
int QuandelRecordSet::CloseFile()
{
    int result = 1;
    if (m_bOpened && m_bModified && !m_bDamaged)
    {
        // The set is written beside the original, "name" going to "name2", because the original is
        // still being read for its unchanged records.
        const std::string temporaryPath = std::string(m_Path.GetDataConst()) + "2";
        CiPhoneFile temporary;
        bool written = false;
        if (temporary.Open(m_pGame, temporaryPath.c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE))
            written = WriteRecordSet(&temporary) == 1;
        // The old file is needed until WriteRecordSet is done, and is closed before the commit
        // works on its path.
        ReleaseFile();
        result = CommitTemporaryFile(&temporary, written, temporaryPath.c_str(), m_Path.GetDataConst());
        m_bModified = false;
    }
    ReleaseFile();
    // The destructor calls CloseFile again; with this flag cleared the second call writes nothing.
    m_bOpened = false;
    return result;
}

CQuandelMultiRecordFile::CQuandelMultiRecordFile(CGameBase* game) : m_pGame(game), m_pRecordSet(nullptr) {}

CQuandelMultiRecordFile::~CQuandelMultiRecordFile()
{
    delete m_pRecordSet;
}

int CQuandelMultiRecordFile::OpenMultiRecordFile(const char* path, unsigned short* crc)
{
    if (path == nullptr)
        return 0;
    m_Path = path;
    // A file that does not match its check value is discarded whole.
    if (crc != nullptr && GetFileCRC(m_pGame, path) != *crc)
        remove(path);
    // Deleting a set that is still open also closes it, which writes its pending changes.
    delete m_pRecordSet;
    m_pRecordSet = new (std::nothrow) QuandelRecordSet(m_pGame);
    if (m_pRecordSet == nullptr)
        return 0;
    return m_pRecordSet->OpenFile(path);
}

int CQuandelMultiRecordFile::CloseMultiRecordFile(unsigned short* crc)
{
    int result = 1;
    if (m_pRecordSet != nullptr)
    {
        result = m_pRecordSet->CloseFile();
        delete m_pRecordSet;
        m_pRecordSet = nullptr;
    }
    // Taken after the close, so the value covers the rewritten file and matches at the next open.
    if (crc != nullptr)
        *crc = GetFileCRC(m_pGame, m_Path.GetDataConst());
    return result;
}

// Null means either that the key is absent or that its data could not be read. The bytes are a
// copy separate from the set, so the returned file can outlive it, as CQuandelStorage::ReadRecord
// needs.
CMemoryFile* CQuandelMultiRecordFile::ReadRecord(int key)
{
    if (m_pRecordSet == nullptr)
        return nullptr;
    const int index = m_pRecordSet->FindRecord(key);
    unsigned char* data = index >= 0 ? m_pRecordSet->ReadRecordData(index) : nullptr;
    if (data == nullptr)
        return nullptr;
    CMemoryFile* file = new (std::nothrow) CMemoryFile();
    if (file == nullptr || !file->Attach(data, m_pRecordSet->m_pRecords[index]->m_nSize))
    {
        // The buffer still belongs to this method when Attach has not succeeded.
        free(data);
        delete file;
        return nullptr;
    }
    return file;
}

int CQuandelMultiRecordFile::WriteRecord(int key, IFile* data, CommonString tag)
{
    // The old record stays until its successor is safely in the set.
    return AddNewRecord(key, data, tag);
}

int CQuandelMultiRecordFile::AddNewRecord(int key, IFile* data, CommonString tag)
{
    if (m_pRecordSet == nullptr || data == nullptr)
        return 0;
    // The current position serves as the size, so a caller passes the file as it stands after
    // writing. At position 120 the bytes 0 to 119 are stored; a file rewound to its start would
    // give an empty record.
    const int size = data->GetCurPos();
    if (size < 0 || !data->Seek(0, FILE_SEEK_START))
        return 0;
    unsigned char* bytes = (unsigned char*)malloc(size > 0 ? (size_t)size : 1);
    if (bytes == nullptr)
        return 0;
    if (data->ReadData(bytes, size) != size || !m_pRecordSet->AddRecord(key, bytes, size, tag))
    {
        // AddRecord takes the buffer only when it succeeds.
        free(bytes);
        return 0;
    }
    return 1;
}

void CQuandelMultiRecordFile::DeleteRecord(int key)
{
    if (m_pRecordSet != nullptr)
        m_pRecordSet->RemoveRecord(key);
}

CQuandelStorage::CQuandelStorage(CGameBase* game) : m_pGame(game), m_pRecordFile(nullptr), m_pCRC(nullptr) {}

CQuandelStorage::~CQuandelStorage()
{
    delete m_pRecordFile;
}

// The check value stays the caller's and must remain valid while the storage is used: each
// operation compares it on opening and updates it on closing.
void CQuandelStorage::SetPathAndCRC(const char* path, unsigned short* crc)
{
    m_Path = path;
    m_pCRC = crc;
}

int CQuandelStorage::WriteRecord(int key, IFile* data, CommonString tag)
{
    // Refused before the file is opened, so an overlong tag touches neither the file nor the check
    // value.
    if (tag.Length() > QuandelRecordSet::MAX_TAG_LENGTH)
        return 0;
    m_pRecordFile = new (std::nothrow) CQuandelMultiRecordFile(m_pGame);
    if (m_pRecordFile == nullptr)
        return 0;
    int result = m_pRecordFile->OpenMultiRecordFile(m_Path.GetDataConst(), m_pCRC);
    if (result)
        result = m_pRecordFile->WriteRecord(key, data, tag);
    // The rewrite happens in the close, so the record is stored only if this succeeds too.
    const int closed = m_pRecordFile->CloseMultiRecordFile(m_pCRC);
    delete m_pRecordFile;
    m_pRecordFile = nullptr;
    return result && closed ? 1 : 0;
}

CMemoryFile* CQuandelStorage::ReadRecord(int key)
{
    m_pRecordFile = new (std::nothrow) CQuandelMultiRecordFile(m_pGame);
    if (m_pRecordFile == nullptr)
        return nullptr;
    CMemoryFile* file = nullptr;
    if (m_pRecordFile->OpenMultiRecordFile(m_Path.GetDataConst(), m_pCRC))
        file = m_pRecordFile->ReadRecord(key);
    // Nothing was modified, so this close rewrites no records, but it does refresh the check
    // value, which matters when opening discarded a file that did not match.
    m_pRecordFile->CloseMultiRecordFile(m_pCRC);
    delete m_pRecordFile;
    m_pRecordFile = nullptr;
    return file;
}

// Failures are not reported to the caller. An absent key leaves the set unmodified, and the file
// is then not rewritten.
void CQuandelStorage::DeleteRecord(int key)
{
    m_pRecordFile = new (std::nothrow) CQuandelMultiRecordFile(m_pGame);
    if (m_pRecordFile == nullptr)
        return;
    if (m_pRecordFile->OpenMultiRecordFile(m_Path.GetDataConst(), m_pCRC))
        m_pRecordFile->DeleteRecord(key);
    m_pRecordFile->CloseMultiRecordFile(m_pCRC);
    delete m_pRecordFile;
    m_pRecordFile = nullptr;
}

int CQuandelStorage::IsDamaged()
{
    m_pRecordFile = new (std::nothrow) CQuandelMultiRecordFile(m_pGame);
    if (m_pRecordFile == nullptr)
        return 0;
    // Opening can also fail for lack of memory, so the set's own flag decides. It has to be read
    // before the close, which deletes the set. A file that fails the check value is discarded by
    // the open and does not count as damaged.
    const int damaged = !m_pRecordFile->OpenMultiRecordFile(m_Path.GetDataConst(), m_pCRC) &&
                        m_pRecordFile->m_pRecordSet != nullptr && m_pRecordFile->m_pRecordSet->IsDamaged();
    m_pRecordFile->CloseMultiRecordFile(m_pCRC);
    delete m_pRecordFile;
    m_pRecordFile = nullptr;
    return damaged ? 1 : 0;
}

int CQuandelStorage::SetDamagedFileAside()
{
    if (!IsDamaged())
        return 0;
    // The damaged file is kept under a new name, "name" becoming "name.damaged", which leaves the
    // path free for a new set.
    const std::string aside = std::string(m_Path.GetDataConst()) + ".damaged";
    if (rename(m_Path.GetDataConst(), aside.c_str()) != 0)
    {
        EngineLog(LOG_ERROR, "RecordFile", "%s: cannot set the damaged file aside", m_Path.GetDataConst());
        return 0;
    }
    // With no file left at the path the value becomes 0, the same that the next open computes for
    // it, so the two agree.
    if (m_pCRC != nullptr)
        *m_pCRC = GetFileCRC(m_pGame, m_Path.GetDataConst());
    return 1;
}

// Adds the crc16 of each piece, wrapping at 16 bits, so the result is not the crc16 of the whole
// file. With full reads, 10000 bytes are summed as pieces of 4096, 4096 and 1808. A file that is
// empty or cannot be opened gives 0.
unsigned short GetFileCRC(CGameBase* game, const char* path)
{
    if (game == nullptr || path == nullptr)
        return 0;
    IFile* file = game->CreateFileObject();
    if (file == nullptr)
        return 0;
    unsigned short sum = 0;
    if (file->Open(game, path, FILE_MODE_READ))
    {
        unsigned char piece[CRC_PIECE];
        int got;
        while ((got = file->ReadData(piece, CRC_PIECE)) > 0)
            sum = (unsigned short)(sum + crc16(piece, got));
    }
    DeleteFileObject(file);
    return sum;
}
