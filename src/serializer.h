#pragma once

#include "CommonString.h"
#include "FixedPoint.h"

class IFile;

// Writes or reads one value at a time, so that one call sequence serves both
// saving and loading: the order of the calls is the file format. Nothing is
// reported along the way; the caller judges the whole sequence at the end by
// IsComplete().
class SerializeHelper2
{
public:
    SerializeHelper2(IFile* file, bool writing);

    void Serialize(int& value);
    void Serialize(unsigned int& value);
    // Four bytes in the file, whatever the width of long here.
    void Serialize(unsigned long& value);
    void Serialize(short& value);
    void Serialize(char& value);
    void Serialize(unsigned char& value);
    // Written as (byte & 1); any non-zero byte reads as true.
    void Serialize(bool& value);
    void Serialize(FIXED_FLOAT& value);
    void Serialize(FIXED_FLOAT_16& value);
    void Serialize(TVector2D_16& value);
    // A raw block of n bytes.
    void Serialize(void* data, int n);
    // An int length, then the bytes without a terminator. Lengths above
    // 32768 are refused on reading and on writing (nothing is written).
    void Serialize(CommonString& value);

    // Everything transferred and no string failed.
    bool IsComplete() const { return m_bOk && m_nMissingBytes == 0; }

    IFile* m_pFile;
    // Cleared by a failed string transfer.
    bool m_bOk;
    bool m_bWriting;
    // Bytes that transfers came short of; a refused write (-1) counts its
    // whole size plus one.
    int m_nMissingBytes;

private:
    void Transfer(void* data, int n);
    void TransferInt(int& raw);
};
