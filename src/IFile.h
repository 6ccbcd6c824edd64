#pragma once

// The one file interface of the engine: disk files, whole files held in
// memory and stored pack entries read in place all answer to it.

class CGameBase;

// Open mode bits.
enum
{
    FILE_MODE_WRITE = 1,
    FILE_MODE_READ = 2,
    // With write: create or truncate. Without write: append.
    FILE_MODE_CREATE = 4,
    // Only test that the file or pack entry exists (memory and element files).
    FILE_MODE_EXISTS = 8
};

// Seek origin bits; when several are set, start wins over current, current
// over end. From the end the new position is size + offset.
enum
{
    FILE_SEEK_START = 1,
    FILE_SEEK_CURRENT = 2,
    FILE_SEEK_END = 4
};

class IFile
{
public:
    virtual ~IFile() {}

    // 1 on success.
    virtual int Open(CGameBase* game, const char* path, unsigned int mode) = 0;
    virtual int IsOpened() const = 0;
    virtual void Close() = 0;
    // Bytes in the file, 0 when not open.
    virtual int GetSize() const = 0;
    // 1 on success.
    virtual int Seek(long offset, int origin) = 0;
    // Byte counts transferred, -1 on error.
    virtual int ReadData(void* p, int n) = 0;
    virtual int WriteData(const void* p, int n) = 0;
    // Little-endian values through WriteData and ReadData; each answers
    // their byte count (a short read leaves the value's other bytes).
    virtual int WriteInt(int value);
    virtual int ReadInt(int* value);
    virtual int WriteUInt(unsigned int value);
    virtual int ReadUInt(unsigned int* value);
    virtual int WriteByte(unsigned char value);
    virtual int ReadByte(unsigned char* value);
    virtual int WriteWord(unsigned short value);
    virtual int ReadWord(unsigned short* value);
    // Reads the rest of the file from the current position (callers stand
    // at the start) and compares its check value; rewinds to the start.
    virtual int CheckCRC(unsigned short value);
    virtual int GetCurPos() = 0;
    // Removes the file named by path (not necessarily this one).
    virtual int Delete(const char* path) = 0;
    virtual int IsMemoryFile() const { return 0; }
};

// A file held whole in a malloc'd buffer that never grows.
class IMemFile : public IFile
{
public:
    // A writable buffer of exactly size bytes; 1 on success.
    virtual int Create(unsigned int size) = 0;
    // Replaces the disk file at path with the bytes before the cursor.
    virtual int FlushDataToFile(CGameBase* game, const char* path) = 0;
    // Loads a whole disk file, never a pack entry.
    virtual int OpenOnDisk(CGameBase* game, const char* path, unsigned int mode) = 0;
    // Takes ownership of a malloc'd buffer of size bytes.
    virtual int Attach(void* buffer, int size) = 0;
    // Hands the buffer over to the caller, who frees it; the file closes.
    virtual void* Detach() = 0;
    virtual unsigned char* GetBuffer() = 0;
    int IsMemoryFile() const override { return 1; }
};

// The engine's 16-bit check value: CRC-16/X-25 with its two bytes swapped,
// over the first (length mod 65536) bytes; 0 for no bytes.
unsigned short crc16(const unsigned char* data, int length);
