/*
 * Serves files out of a zip archive by keeping its central directory in memory and reading entry
 * data from disk on demand. Init loads and checks the directory and builds a name index; a name is
 * then turned into an entry number, which the length and read calls take. All of them share one
 * open pack file and move its position, so each read seeks first and two reads must not overlap.
 * Results are mostly 1 for success and a negative code for failure, with 0 for a name that is not
 * found. The last function looks a path up across the game's packs.
 */
#include "iPhoneZipFileReader.h"

#include "ByteOrder.h"
#include "FixedPoint.h"
#include "GameBase.h"
#include "IFile.h"

#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Read as little-endian numbers; in the file each one starts with the bytes "PK".
const unsigned int END_RECORD_SIGNATURE = 0x06054B50;
const unsigned int CENTRAL_RECORD_SIGNATURE = 0x02014B50;
const unsigned int LOCAL_HEADER_SIGNATURE = 0x04034B50;
// These sizes cover only the fixed part of each record. Names, extra fields and comments follow it
// with lengths of their own.
const int END_RECORD_SIZE = 22;
const int CENTRAL_RECORD_SIZE = 46;
const int LOCAL_HEADER_SIZE = 30;
// Deflate cannot expand data by more than this ratio; a larger claimed
// size is damage, and trusting it would make callers allocate it.
const long long MAX_DEFLATE_RATIO = 1032;
// The index keeps a name's length in one byte.
const int MAX_NAME_LENGTH = 255;

// The fields of a central directory record that reading needs.
struct CentralRecord
{
    int method;
    long compressedSize;
    long uncompressedSize;
    long localHeaderOffset;
};

// Reads fixed offsets without any check, so the record must have passed the walk in Init, which
// makes sure that its 46 bytes are there and start with the right signature.
CentralRecord ParseCentralRecord(const unsigned char* record)
{
    CentralRecord r;
    r.method = (int)ReadLE16(record + 10);
    r.compressedSize = (long)ReadLE32(record + 20);
    r.uncompressedSize = (long)ReadLE32(record + 24);
    r.localHeaderOffset = (long)ReadLE32(record + 42);
    return r;
}

} // namespace

CiPhoneZipFileReader::CiPhoneZipFileReader(CGameBase* game)
    : m_pGame(game), m_pDirectoryData(nullptr), m_nFileCount(0), m_ppEntries(nullptr), m_Index(500),
      m_pPackFile(nullptr), m_nDirectoryStart(0)
{
}

CiPhoneZipFileReader::~CiPhoneZipFileReader()
{
    Close();
}

void CiPhoneZipFileReader::FreeDirectory()
{
    // One block holds both the directory bytes and the entry pointer table, so m_ppEntries is only
    // nulled, never deleted. The index must be emptied along with it, because its names point into
    // the same block.
    delete[] m_pDirectoryData;
    m_pDirectoryData = nullptr;
    m_ppEntries = nullptr;
    m_nFileCount = 0;
    m_Index.Empty();
}

int CiPhoneZipFileReader::Close()
{
    // Loaded directory data is what counts as open. Closing a reader without it answers -5, though
    // a pack file left by a half-finished Init is still closed.
    const bool wasOpen = m_pDirectoryData != nullptr;
    FreeDirectory();
    if (m_pPackFile != nullptr)
    {
        m_pPackFile->Close();
        delete m_pPackFile;
        m_pPackFile = nullptr;
    }
    m_nDirectoryStart = 0;
    return wasOpen ? 1 : -5;
}

CommonString CiPhoneZipFileReader::GetZipDirectory()
{
    return m_ZipDirectory;
}

// Answers 1, or a negative code with the reason kept in m_szInitRefusal. An archive that was open
// before is closed first, even if the new one is then refused.
int CiPhoneZipFileReader::Init(const char* path)
{
    Close();
    m_szInitRefusal = "";
    if (path == nullptr)
        return RefuseInit(-4, "no path");
    m_ArchivePath = path;
    // The folder holding the archive; lookups strip that many characters.
    int keep = (int)strlen(path);
    // Walks back to just after the last separator of either kind: "/app/data/pack.zip" keeps 10
    // characters, "/app/data/".
    while (keep > 1 && path[keep - 1] != '\\' && path[keep - 1] != '/')
        keep--;
    char* folder = (char*)malloc((size_t)keep + 1);
    if (folder != nullptr)
    {
        memcpy(folder, path, (size_t)keep);
        folder[keep] = 0;
    }
    m_ZipDirectory.Attach(folder);

    if (m_pGame == nullptr || (m_pPackFile = m_pGame->CreateFileObject()) == nullptr)
        return RefuseInit(-100, "no file object could be made");
    // Cleared so that an error left by some earlier call is not reported as the reason this open
    // failed.
    errno = 0;
    if (!m_pPackFile->Open(m_pGame, path, FILE_MODE_READ))
        return RefuseInit(-4, errno != 0 ? strerror(errno) : "the file cannot be opened");

    // The end record must be the last 22 bytes: archive comments are not
    // supported.
    unsigned char end[END_RECORD_SIZE];
    if (!m_pPackFile->Seek(-END_RECORD_SIZE, FILE_SEEK_END))
        return RefuseInit(-4, "too short for a zip archive");
    // The end record's position is the file size less 22, and the directory's place is worked out
    // from it.
    const long endPosition = m_pPackFile->GetCurPos();
    if (m_pPackFile->ReadData(end, END_RECORD_SIZE) != END_RECORD_SIZE ||
        ReadLE32(end) != END_RECORD_SIGNATURE)
        return RefuseInit(
            -4, "no zip end record in its last 22 bytes (not a zip archive, or one with a comment)");
    const int entryCount = (int)ReadLE16(end + 8);
    const long directorySize = (long)ReadLE32(end + 12);
    // The directory is taken to end where the end record begins.
    if (directorySize > endPosition)
        return RefuseInit(-5, "the zip directory is larger than the file");
    // With a file of 10000 bytes the end record sits at 9978; a directory of 978 bytes then starts
    // at 9000. This start is also the limit that entry data must not cross.
    m_nDirectoryStart = endPosition - directorySize;
    if (!m_pPackFile->Seek(m_nDirectoryStart, FILE_SEEK_START))
        return RefuseInit(-5, "the zip directory cannot be reached");

    // Rounded up to a multiple of 8 so that the pointer table behind the directory is aligned: 978
    // bytes become 984. The table then has one pointer for each entry.
    const long rounded = (directorySize + 7) & ~7L;
    m_pDirectoryData =
        new (std::nothrow) unsigned char[rounded + sizeof(unsigned char*) * (size_t)entryCount];
    if (m_pDirectoryData == nullptr)
        return RefuseInit(-100, "out of memory for the zip directory");
    memset(m_pDirectoryData, 0, rounded + sizeof(unsigned char*) * (size_t)entryCount);
    m_ppEntries = (unsigned char**)(m_pDirectoryData + rounded);
    if (m_pPackFile->ReadData(m_pDirectoryData, (int)directorySize) != directorySize)
        return RefuseInit(-5, "the zip directory is cut short");

    // Every record, with its name, extra field and comment, must lie inside
    // the directory that was read: the walk below writes into the names.
    long position = 0;
    for (int k = 0; k < entryCount; k++)
    {
        unsigned char* record = m_pDirectoryData + position;
        // The size test stands first so that the signature is read only when the whole fixed part
        // lies inside the directory.
        if (position + CENTRAL_RECORD_SIZE > directorySize || ReadLE32(record) != CENTRAL_RECORD_SIGNATURE)
            return RefuseInit(-5, "a zip directory record is damaged");
        const long nameLength = (long)ReadLE16(record + 28);
        const long recordSize =
            CENTRAL_RECORD_SIZE + nameLength + (long)ReadLE16(record + 30) + (long)ReadLE16(record + 32);
        if (position + recordSize > directorySize || nameLength > MAX_NAME_LENGTH)
            return RefuseInit(-5, "a zip directory record runs past the directory");
        // Names are kept with backslashes, so an entry stored as "img/a.png" is found only as
        // "img\a.png". Lookups do not convert the name they are given.
        for (long c = 0; c < nameLength; c++)
            if (record[CENTRAL_RECORD_SIZE + c] == '/')
                record[CENTRAL_RECORD_SIZE + c] = '\\';
        m_ppEntries[k] = record;
        position += recordSize;
    }

    m_nFileCount = entryCount;
    m_Index.SetGrowthStep(entryCount > 0 ? entryCount : 1);
    for (int k = 0; k < entryCount; k++)
    {
        // Names in the directory have no terminating zero, as the next field follows directly. The
        // copy adds one, so that the hash is made from a terminated string here just as in
        // IndexFromName.
        char name[MAX_NAME_LENGTH + 1];
        const int nameLength = (int)ReadLE16(m_ppEntries[k] + 28);
        memcpy(name, m_ppEntries[k] + CENTRAL_RECORD_SIZE, (size_t)nameLength);
        name[nameLength] = 0;
        MyMapPair pair;
        // Points into the directory block rather than at the local copy, which is gone after this
        // round. It stays valid until FreeDirectory.
        pair.name = (const char*)(m_ppEntries[k] + CENTRAL_RECORD_SIZE);
        pair.hash = GetHashCode(name);
        pair.nameLength = (unsigned char)nameLength;
        if (!m_Index.Add(pair))
            return RefuseInit(-100, "out of memory for the name index");
    }
    return 1;
}

// A refused archive is closed; the reason waits for the caller, who knows
// what the archive was for.
int CiPhoneZipFileReader::RefuseInit(int code, const char* reason)
{
    // Close does not touch the reason, and Init clears it only at its start, so it outlasts the
    // closed archive.
    Close();
    m_szInitRefusal = reason;
    return code;
}

// Answers 1 with the entry number, 0 when no entry has the name, -6 when the archive holds no
// entries and -101 for a null argument. The index is written only on a match.
int CiPhoneZipFileReader::IndexFromName(const char* name, int* index)
{
    if (name == nullptr || index == nullptr)
        return -101;
    if (m_nFileCount == 0)
        return -6;
    const int hash = GetHashCode(name);
    const size_t length = strlen(name);
    // Directory order: with a name held twice, the first one wins.
    for (int k = 0; k < m_Index.GetCount(); k++)
    {
        const MyMapPair& pair = m_Index[k];
        // Hash and length quickly rule out most entries; the byte comparison decides, since
        // different names can share a hash.
        if (pair.hash == hash && pair.nameLength == length && memcmp(pair.name, name, length) == 0)
        {
            *index = k;
            return 1;
        }
    }
    return 0;
}

// Must pass before m_ppEntries is used: the table is null while no archive is open.
int CiPhoneZipFileReader::CheckIndex(int i) const
{
    if (m_nFileCount == 0)
        return -6;
    if (i < 0 || i >= m_nFileCount)
        return -102;
    return 1;
}

// Gives the number of bytes ReadFile will write, so callers can size their buffer by it. The
// length is written only when the directory's figures are plausible.
int CiPhoneZipFileReader::get_FileLength(int i, long* length)
{
    if (length == nullptr)
        return -101;
    const int valid = CheckIndex(i);
    if (valid != 1)
        return valid;
    const CentralRecord r = ParseCentralRecord(m_ppEntries[i]);
    // The entry's data must lie before the directory, and its size must be
    // one its bytes can give.
    if (r.localHeaderOffset + LOCAL_HEADER_SIZE + r.compressedSize > m_nDirectoryStart)
        return -5;
    // A stored entry must have equal sizes. Otherwise 10 packed bytes may claim at most 10 * 1032
    // + 1032 = 11352 bytes; the added 1032 leaves room for very small entries.
    if (r.method == 0 ? r.compressedSize != r.uncompressedSize
                      : r.uncompressedSize > r.compressedSize * MAX_DEFLATE_RATIO + MAX_DEFLATE_RATIO)
        return -5;
    if (r.uncompressedSize > INT_MAX)
        return -5;
    *length = r.uncompressedSize;
    return 1;
}

// The buffer needs up to 256 bytes: 255 for the longest name and one for the closing zero. The
// name comes with backslashes.
int CiPhoneZipFileReader::get_FileName(int i, char* out)
{
    if (out == nullptr)
        return -101;
    const int valid = CheckIndex(i);
    if (valid != 1)
        return valid;
    memcpy(out, m_Index[i].name, m_Index[i].nameLength);
    out[m_Index[i].nameLength] = 0;
    return 1;
}

// An archive without entries still writes the count, 0, but answers -3.
int CiPhoneZipFileReader::get_FilesCount(long* count)
{
    if (count == nullptr)
        return -101;
    *count = m_nFileCount;
    return m_nFileCount == 0 ? -3 : 1;
}

// Finds where an entry's bytes start by reading its local header from the pack file. The entry
// number is not checked here; callers go through CheckIndex first.
int CiPhoneZipFileReader::LocateEntry(int i, EntryPlace* place)
{
    const CentralRecord r = ParseCentralRecord(m_ppEntries[i]);
    unsigned char local[LOCAL_HEADER_SIZE];
    if (r.localHeaderOffset + LOCAL_HEADER_SIZE > m_nDirectoryStart ||
        !m_pPackFile->Seek(r.localHeaderOffset, FILE_SEEK_START) ||
        m_pPackFile->ReadData(local, LOCAL_HEADER_SIZE) != LOCAL_HEADER_SIZE ||
        ReadLE32(local) != LOCAL_HEADER_SIGNATURE)
        return -5;
    place->method = r.method;
    // Entries written with a trailing data descriptor have 0 here.
    place->compressedSize = (long)ReadLE32(local + 18);
    if (place->compressedSize == 0)
        place->compressedSize = r.compressedSize;
    place->uncompressedSize = r.uncompressedSize;
    // The local header has its own name and extra field lengths, and the extra field can differ
    // from the directory's, so the local ones are used. A header at 1000 with a 12-byte name and 4
    // extra bytes puts the data at 1046.
    place->dataOffset =
        r.localHeaderOffset + LOCAL_HEADER_SIZE + (long)ReadLE16(local + 26) + (long)ReadLE16(local + 28);
    if (place->dataOffset + place->compressedSize > m_nDirectoryStart)
        return -5;
    return 1;
}

int CiPhoneZipFileReader::LocateEntryFor(int i, const void* output, EntryPlace* place)
{
    if (output == nullptr)
        return -101;
    const int valid = CheckIndex(i);
    if (valid != 1)
        return valid;
    return LocateEntry(i, place);
}

// For a deflated entry this is the place of the packed bytes, not of readable content.
int CiPhoneZipFileReader::ReadFileOffset(int i, long* offset)
{
    EntryPlace place;
    const int located = LocateEntryFor(i, offset, &place);
    if (located != 1)
        return located;
    *offset = place.dataOffset;
    return 1;
}

// Answers 1 only for entries stored without compression, whose bytes can be read straight from the
// archive. Every failure is a plain 0 here, and the outputs are then left alone.
int CiPhoneZipFileReader::GetStoredEntryPlace(int i, long* offset, long* length)
{
    EntryPlace place;
    if (offset == nullptr || length == nullptr || CheckIndex(i) != 1 || LocateEntry(i, &place) != 1 ||
        place.method != 0 || place.compressedSize != place.uncompressedSize)
        return 0;
    *offset = place.dataOffset;
    *length = place.uncompressedSize;
    return 1;
}

// A short read counts as failure, so callers never take a partly filled buffer for a whole entry.
int CiPhoneZipFileReader::ReadEntryBytes(long offset, long count, unsigned char* out)
{
    if (count > INT_MAX || !m_pPackFile->Seek(offset, FILE_SEEK_START))
        return 0;
    return m_pPackFile->ReadData(out, (int)count) == count ? 1 : 0;
}

// The buffer's size is not passed in, so it must have room for the entry's full uncompressed size.
// After a failure its contents may be partly written.
int CiPhoneZipFileReader::ReadFile(int i, unsigned char* out)
{
    EntryPlace place;
    const int located = LocateEntryFor(i, out, &place);
    if (located != 1)
        return located;

    if (place.method == 0)
    {
        // out holds the uncompressed size; a stored entry whose local size
        // says otherwise would overrun it.
        if (place.compressedSize != place.uncompressedSize)
            return -5;
        return ReadEntryBytes(place.dataOffset, place.uncompressedSize, out) ? 1 : -5;
    }
    // Method 8 is deflate, the only compression handled; any other one answers -7.
    if (place.method != 8)
        return -7;

    // An empty entry still asks for one byte, since malloc(0) may answer null and would then look
    // like a lack of memory.
    unsigned char* packed =
        (unsigned char*)malloc(place.compressedSize > 0 ? (size_t)place.compressedSize : 1);
    if (packed == nullptr)
        return -100;
    int result = -5;
    if (ReadEntryBytes(place.dataOffset, place.compressedSize, packed))
    {
        z_stream stream;
        memset(&stream, 0, sizeof(stream));
        // Negative window bits tell zlib to expect raw deflate data, which is how zip stores it,
        // without the zlib header and checksum. 15 is the largest window.
        if (inflateInit2(&stream, -15) == Z_OK)
        {
            stream.next_in = packed;
            stream.avail_in = (uInt)place.compressedSize;
            stream.next_out = out;
            stream.avail_out = (uInt)place.uncompressedSize;
            // All input and all output space are given at once, so a single call with Z_FINISH is
            // enough.
            const int status = inflate(&stream, Z_FINISH);
            // The whole buffer must be filled: an entry that inflates to
            // fewer bytes than it claims is damaged.
            if ((status == Z_STREAM_END || status == Z_OK || status == Z_BUF_ERROR) && stream.avail_out == 0)
                result = 1;
            inflateEnd(&stream);
        }
    }
    free(packed);
    return result;
}

// Searches the main pack first and then the second, so an entry in both comes from the main one.
// Answers 1 with the pack and entry number, or 0. The path must use backslashes after the folder
// part, as the index does.
int FindEntryInPacks(CGameBase* game, const char* path, CiPhoneZipFileReader** pack, int* index)
{
    if (game == nullptr || path == nullptr || pack == nullptr || index == nullptr ||
        game->m_pZipReader == nullptr)
        return 0;
    CiPhoneZipFileReader* packs[2] = {game->m_pZipReader,
                                      game->m_bSingleResourcePack ? nullptr : game->m_pZipReader2};
    const size_t pathLength = strlen(path);
    for (CiPhoneZipFileReader* candidate : packs)
    {
        if (candidate == nullptr)
            break;
        // Callers build paths on the same module folder as the pack, so its
        // leading characters are skipped, not compared.
        const size_t folderLength = (size_t)candidate->GetZipDirectory().Length();
        // With the pack in "/app/data/", the path "/app/data/img\a.png" is looked up as
        // "img\a.png". A path no longer than the folder has no name left to look up, so a
        // placeholder is searched for instead.
        const char* relative = pathLength > folderLength ? path + folderLength : "no_file_found";
        if (candidate->IndexFromName(relative, index) == 1)
        {
            *pack = candidate;
            return 1;
        }
    }
    return 0;
}
