/*
 * Computes the engine's 16-bit check value and builds the typed reads and writes of IFile on its
 * raw calls, ReadData and WriteData. Multi-byte numbers pass through WriteNumber and ReadNumber,
 * which fix the byte order, so a file class only has to move bytes. The target of a multi-byte
 * read must hold a value beforehand, since a short read starts from it. Only the returned byte
 * count tells whether a read was complete.
 */
#include "IFile.h"

#include "ByteOrder.h"

#include <cstdlib>

unsigned short crc16(const unsigned char* data, int length)
{
    // Only the low 16 bits of the length count: that is how the check values
    // in existing saves were made.
    const int n = length & 0xFFFF;
    // A length of 65536 also ends here, since its low 16 bits are 0.
    if (n == 0 || data == nullptr)
        return 0;
    unsigned int crc = 0xFFFF;
    for (int i = 0; i < n; i++)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    crc = ~crc & 0xFFFF;
    // Swaps the two bytes: 0x1234 becomes 0x3412.
    return (unsigned short)(((crc & 0xFF) << 8) | (crc >> 8));
}

int IFile::CheckCRC(unsigned short value)
{
    const int n = GetSize();
    if (n < 0)
        return 0;
    // malloc(0) may answer null, so an empty file asks for one byte and is then checked against 0.
    unsigned char* bytes = (unsigned char*)malloc(n > 0 ? n : 1);
    if (bytes == nullptr)
        return 0;
    int result = 0;
    if (ReadData(bytes, n) == n)
        result = crc16(bytes, n) == value ? 1 : 0;
    free(bytes);
    Seek(0, FILE_SEEK_START);
    return result;
}

namespace
{

// A number of `size` (2 or 4) bytes, stored little-endian. A short read
// changes only the low bytes it got.
int WriteNumber(IFile& file, uint32_t value, int size)
{
    unsigned char bytes[4];
    WriteLE32(bytes, value);
    return file.WriteData(bytes, size);
}

int ReadNumber(IFile& file, uint32_t& value, int size)
{
    unsigned char bytes[4];
    // Preloading the old value keeps what a short read misses: 0x11223344 with only the byte 0xAA
    // read becomes 0x112233AA.
    WriteLE32(bytes, value);
    const int got = file.ReadData(bytes, size);
    value = size == 2 ? ReadLE16(bytes) : ReadLE32(bytes);
    return got;
}

} // namespace

int IFile::WriteInt(int value)
{
    return WriteNumber(*this, static_cast<uint32_t>(value), 4);
}

int IFile::ReadInt(int* value)
{
    uint32_t raw = static_cast<uint32_t>(*value);
    const int got = ReadNumber(*this, raw, 4);
    *value = static_cast<int>(raw);
    return got;
}

int IFile::WriteUInt(unsigned int value)
{
    return WriteNumber(*this, value, 4);
}

int IFile::ReadUInt(unsigned int* value)
{
    uint32_t raw = *value;
    const int got = ReadNumber(*this, raw, 4);
    *value = raw;
    return got;
}

int IFile::WriteByte(unsigned char value)
{
    return WriteData(&value, 1);
}

int IFile::ReadByte(unsigned char* value)
{
    return ReadData(value, 1);
}

int IFile::WriteWord(unsigned short value)
{
    return WriteNumber(*this, value, 2);
}

int IFile::ReadWord(unsigned short* value)
{
    uint32_t raw = *value;
    const int got = ReadNumber(*this, raw, 2);
    *value = static_cast<unsigned short>(raw);
    return got;
}
