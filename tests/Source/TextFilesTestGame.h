// A game object whose files are texts held by the test, found by their
// whole path (module folder "", backslash separators), so a test can set
// up catalogues and level files in a few lines.
#pragma once

#include "MemFile.h"
#include "src/FileTestGame.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class CTextFilesGame : public CFileTestGame
{
public:
    IMemFile* CreateMemoryFileObject() override { return new CTextFile(this); }

    // path -> bytes
    std::map<std::string, std::string> m_Files;
    // Paths opened, in order.
    std::vector<std::string> m_Opened;

private:
    class CTextFile : public CMemoryFile
    {
    public:
        explicit CTextFile(CTextFilesGame* owner) : m_pOwner(owner) {}
        int Open(CGameBase*, const char* path, unsigned int) override
        {
            Close();
            m_pOwner->m_Opened.push_back(path);
            auto found = m_pOwner->m_Files.find(path);
            if (found == m_pOwner->m_Files.end())
                return 0;
            const std::string& bytes = found->second;
            void* copy = malloc(bytes.size() + 1);
            if (copy == nullptr)
                return 0;
            memcpy(copy, bytes.data(), bytes.size());
            return Attach(copy, (int)bytes.size());
        }

    private:
        CTextFilesGame* m_pOwner;
    };
};
