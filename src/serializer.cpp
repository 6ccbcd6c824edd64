/*
 * Moves one value at a time between memory and an IFile, in the direction chosen at construction.
 * Fixed-size values go through Transfer or TransferInt, which add any shortfall to m_nMissingBytes
 * and carry on, so a caller can run a whole sequence and ask once at the end. Strings have a
 * variable size and clear m_bOk instead.
 */
#include "serializer.h"

#include "EngineLog.h"
#include "IFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
const int LONGEST_STRING = 32768;
}

SerializeHelper2::SerializeHelper2(IFile* file, bool writing)
    : m_pFile(file), m_bOk(true), m_bWriting(writing), m_nMissingBytes(0)
{
}

void SerializeHelper2::Transfer(void* data, int n)
{
    if (m_pFile == nullptr)
    {
        // Counts the same as a write that answers -1: n - (-1) is n + 1, so a 4-byte value adds 5
        // and even an empty block leaves the sequence incomplete.
        m_nMissingBytes += n + 1;
        return;
    }
    const int done = m_bWriting ? m_pFile->WriteData(data, n) : m_pFile->ReadData(data, n);
    m_nMissingBytes += n - done;
}

void SerializeHelper2::TransferInt(int& raw)
{
    if (m_pFile == nullptr)
    {
        m_nMissingBytes += 5;
        return;
    }
    const int done = m_bWriting ? m_pFile->WriteInt(raw) : m_pFile->ReadInt(&raw);
    m_nMissingBytes += 4 - done;
}

void SerializeHelper2::Serialize(int& value)
{
    TransferInt(value);
}

void SerializeHelper2::Serialize(unsigned int& value)
{
    Transfer(&value, 4);
}

void SerializeHelper2::Serialize(unsigned long& value)
{
    // Goes through 32 bits because long may be 8 bytes wide; higher bits are dropped on writing
    // and cleared on reading.
    uint32_t low = (uint32_t)value;
    Transfer(&low, 4);
    if (!m_bWriting)
        value = low;
}

void SerializeHelper2::Serialize(short& value)
{
    Transfer(&value, 2);
}

void SerializeHelper2::Serialize(char& value)
{
    Transfer(&value, 1);
}

void SerializeHelper2::Serialize(unsigned char& value)
{
    Transfer(&value, 1);
}

void SerializeHelper2::Serialize(bool& value)
{
    // Through the byte itself: a bool's storage may hold more than 0 or 1.
    unsigned char byte;
    memcpy(&byte, &value, 1);
    if (m_bWriting)
    {
        // Keeps the lowest bit alone, so a stored 3 is written as 1 and a stored 2 as 0.
        byte &= 1;
        Transfer(&byte, 1);
        return;
    }
    // An unchanged count after the transfer proves that the byte arrived; otherwise value keeps
    // what it had.
    const int before = m_nMissingBytes;
    Transfer(&byte, 1);
    if (m_nMissingBytes == before)
        value = byte != 0;
}

void SerializeHelper2::Serialize(FIXED_FLOAT& value)
{
    // Starting from the current raw value makes the SetRaw below harmless when writing.
    int raw = value.Raw();
    TransferInt(raw);
    value.SetRaw(raw);
}

void SerializeHelper2::Serialize(FIXED_FLOAT_16& value)
{
    int raw = value.Raw();
    TransferInt(raw);
    value.SetRaw(raw);
}

void SerializeHelper2::Serialize(TVector2D_16& value)
{
    Serialize(value.x);
    Serialize(value.y);
}

void SerializeHelper2::Serialize(void* data, int n)
{
    // An empty or negative block is skipped before Transfer, so it adds nothing to the missing
    // count even without a file.
    if (n > 0)
        Transfer(data, n);
}

void SerializeHelper2::Serialize(CommonString& value)
{
    if (m_pFile == nullptr)
    {
        m_bOk = false;
        return;
    }
    if (m_bWriting)
    {
        const int length = value.Length();
        // A string the reader would refuse is not written at all: a save
        // must never hold what its own loader rejects.
        if (length > LONGEST_STRING)
        {
            EngineLog(LOG_ERROR, "Serializer", "a string of %d bytes is longer than %d", length,
                      LONGEST_STRING);
            m_bOk = false;
            return;
        }
        if (m_pFile->WriteInt(length) != 4)
            m_bOk = false;
        if (length >= 1 && m_pFile->WriteData(value.GetDataConst(), length) != length)
            m_bOk = false;
        return;
    }

    int length = 0;
    if (m_pFile->ReadInt(&length) != 4)
    {
        m_bOk = false;
        return;
    }
    // A zero or negative length is a valid empty string: m_bOk stays as it was.
    if (length < 1)
    {
        value = CommonString();
        return;
    }
    if (length > LONGEST_STRING)
    {
        value = CommonString();
        m_bOk = false;
        return;
    }
    // The file holds no terminator; the extra zeroed byte supplies it.
    char* text = (char*)calloc((size_t)length + 1, 1);
    if (text == nullptr)
    {
        m_bOk = false;
        return;
    }
    if (m_pFile->ReadData(text, length) != length)
    {
        free(text);
        value = CommonString();
        m_bOk = false;
        return;
    }
    // The buffer is left to the string, so this path has no free.
    value.Attach(text);
}
