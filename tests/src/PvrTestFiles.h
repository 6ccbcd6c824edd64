/*
 * Serves PVR set files to a loader from a map in memory in place of a disk. A test fills the map
 * by name, passes the object as the file source, and then reads back the names that were asked
 * for, in order.
 */
#pragma once
// The files of tiled PVR sets held in memory for tests, with a record of
// what was opened.

#include "MemFile.h"
#include "OGLES_TextureData.h"
#include "PVRTCEncoder.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class CMemoryPvrFiles : public IPvrFileSource
{
public:
    CMemoryPvrFiles() = default;
    explicit CMemoryPvrFiles(const std::vector<TPvrSetFile>& files)
    {
        for (const TPvrSetFile& f : files)
            Add(f.name, f.bytes);
    }

    void Add(const std::string& name, const std::vector<uint8_t>& bytes) { m_Files[name] = bytes; }
    void Add(const std::string& name, const std::string& text)
    {
        m_Files[name] = std::vector<uint8_t>(text.begin(), text.end());
    }
    std::vector<uint8_t>& At(const std::string& name) { return m_Files[name]; }
    const std::vector<std::string>& Opened() const { return m_Opened; }

    IMemFile* OpenWhole(IDibBitmap*, const char* name) override
    {
        // Recorded before the lookup, so a failed open is listed too.
        m_Opened.push_back(name);
        auto found = m_Files.find(name);
        if (found == m_Files.end())
            return nullptr;
        CMemoryFile* file = new CMemoryFile();
        const size_t size = found->second.size();
        // An empty file still asks for one byte, since malloc(0) may return null. Later changes
        // through At do not reach this copy.
        void* copy = malloc(size ? size : 1);
        if (size)
            memcpy(copy, found->second.data(), size);
        file->Attach(copy, static_cast<int>(size));
        return file;
    }

private:
    std::map<std::string, std::vector<uint8_t>> m_Files;
    std::vector<std::string> m_Opened;
};
