// What the record fuzzers feed the readers: a good record with the fuzzer's
// bytes written over it from an offset the first header bytes give, cut
// after the written bytes when the header's top bit is set (the record is
// grown when the bytes run past its end).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// headerBytes is 2 or 3; the input must be at least that long.
inline std::vector<uint8_t> DamagedRecord(const std::vector<uint8_t>& good, const uint8_t* data, size_t size,
                                          int headerBytes)
{
    size_t header = 0;
    for (int i = 0; i < headerBytes; i++)
        header |= size_t(data[i]) << (8 * i);
    const size_t cutBit = size_t(1) << (8 * headerBytes - 1);
    const size_t offset = (header & (cutBit - 1)) % good.size();
    std::vector<uint8_t> record = good;
    size_t end = offset;
    for (size_t i = size_t(headerBytes); i < size; i++, end++)
    {
        if (end < record.size())
            record[end] = data[i];
        else
            record.push_back(data[i]);
    }
    if (header & cutBit)
        record.resize(end < record.size() ? end : record.size());
    return record;
}
