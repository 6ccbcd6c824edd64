// A game object for the sound tests: the file layer's test game with a
// resource pack made from named files, and sound options the test sets.
#pragma once

#include "FileTestGame.h"
#include "PackWriter.h"
#include "tools/SoundFiles.h"

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

class CSoundTestGame : public CFileTestGame
{
public:
    ~CSoundTestGame() override
    {
        if (!m_PackPath.empty())
        {
            std::remove(m_PackPath.c_str());
        }
    }

    // Writes the files (pack names with backslashes) into a stored pack and
    // opens it. 1 on success.
    int MakePack(const std::map<std::string, std::vector<uint8_t>>& files)
    {
        static int counter = 0;
        m_PackPath = std::string(TEST_BUILD_DIR) + "/soundpack_" + std::to_string(getpid()) + "_" +
                     std::to_string(counter++) + ".pak";
        CPackWriter writer;
        std::string error;
        for (const auto& entry : files)
        {
            if (!writer.AddEntry(entry.first,
                                 std::vector<unsigned char>(entry.second.begin(), entry.second.end()), true,
                                 &error))
            {
                return 0;
            }
        }
        const std::vector<unsigned char> bytes = writer.Build();
        if (!soundfiles::WriteFile(m_PackPath, std::vector<uint8_t>(bytes.begin(), bytes.end())))
        {
            return 0;
        }
        // Paths are built on the pack's own folder, as the module folder.
        m_Folder = std::string(TEST_BUILD_DIR) + "/";
        m_bUseResourcePacks = true;
        return UsePack(m_PackPath) == 1 ? 1 : 0;
    }

    // A pack name as the game would ask for it.
    std::string Path(const std::string& name) const { return m_Folder + name; }

    bool IsSoundOn() override { return soundOn; }
    bool IsMusicOn() override { return musicOn; }

    bool soundOn = true;
    bool musicOn = true;

private:
    std::string m_PackPath;
};
