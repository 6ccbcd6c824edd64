#include "IFile.h"

#include "ByteOrder.h"

#include <cstdlib>

unsigned short crc16(const unsigned char* data, int length)
{
    // Only the low 16 bits of the length count: that is how the check values
    // in existing saves were made.
    const int n = length & 0xFFFF;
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
    return (unsigned short)(((crc & 0xFF) << 8) | (crc >> 8));
}

int IFile::CheckCRC(unsigned short value)
{
    const int n = GetSize();
    if (n < 0)
        return 0;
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

int IFile::WriteInt(int value)
{
    return WriteUInt(static_cast<unsigned int>(value));
}

int IFile::ReadInt(int* value)
{
    unsigned int raw = static_cast<unsigned int>(*value);
    const int got = ReadUInt(&raw);
    *value = static_cast<int>(raw);
    return got;
}

int IFile::WriteUInt(unsigned int value)
{
    unsigned char bytes[4];
    WriteLE32(bytes, value);
    return WriteData(bytes, 4);
}

// Numbers are stored little-endian; a short read changes only the low bytes
// it got.
int IFile::ReadUInt(unsigned int* value)
{
    unsigned char bytes[4];
    WriteLE32(bytes, *value);
    const int got = ReadData(bytes, 4);
    *value = ReadLE32(bytes);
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
    unsigned char bytes[2];
    WriteLE16(bytes, value);
    return WriteData(bytes, 2);
}

int IFile::ReadWord(unsigned short* value)
{
    unsigned char bytes[2];
    WriteLE16(bytes, *value);
    const int got = ReadData(bytes, 2);
    *value = ReadLE16(bytes);
    return got;
}
