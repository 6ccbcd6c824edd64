#pragma once

// Fixture packs for the reader's tests, from the project's own pack writer
// and from Python's zipfile module.

#include "ByteOrder.h"
#include "PackWriter.h"
#include "src/FileTestSupport.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

struct PackEntry
{
    std::string name;
    Bytes data;
    bool stored;
};

inline Bytes BuildPack(const std::vector<PackEntry>& entries)
{
    CPackWriter writer;
    for (const PackEntry& e : entries)
        writer.AddEntry(e.name, e.data, e.stored, nullptr);
    return writer.Build();
}

inline Bytes CountingBytes(int n)
{
    Bytes bytes((size_t)n);
    for (int i = 0; i < n; i++)
        bytes[(size_t)i] = (unsigned char)(i % 251);
    return bytes;
}

// Runs the Python fixture writer into folder; true when it succeeded.
inline bool MakePythonZips(const std::string& folder)
{
    const std::string command = std::string(PYTHON3_EXECUTABLE) + " " + TEST_SOURCE_DIR +
                                "/tests/src/iPhone_iPodTouch/make_zip_fixtures.py " + folder;
    return std::system(command.c_str()) == 0;
}

// Where the central directory of a comment-free archive starts.
inline size_t CentralDirectoryStart(const Bytes& pack)
{
    return ReadLE32(&pack[pack.size() - 22 + 16]);
}
