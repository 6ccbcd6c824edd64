// The real game object over the demo pack the build lays out in its folder,
// saving into a scratch folder of the test's own. Tests derive from it for
// the sound system (and whatever else) they want to watch.
#pragma once
#include "Game.h"
#include "NewsEngine.h"

#include <cstdlib>
#include <string>
#include <vector>

class CDemoPackTestGame : public CGame
{
public:
    // The level's tiled pictures are textures: a test that plays a level
    // needs the GL renderer.
    CDemoPackTestGame(const std::string& saveDir, bool hardwareRenderTarget) : m_SaveDir(saveDir)
    {
        m_bUseHardwareRenderTarget = hardwareRenderTarget;
        m_bAutoRotate = false;
        m_bRandomsSeeded = true;
        // The news feed's downloads are refused at once, on this machine: a
        // name lookup would leave the resolver's thread running past the
        // test, and it would hit the network.
        NewsEngine_SetPublisherHost("127.0.0.1:9");
    }
    CommonString GetModuleDirectory() override
    {
        return CommonString((std::string(TEST_BUILD_DIR) + "/data/").c_str());
    }
    CommonString GetSaveDirectory() override { return CommonString(m_SaveDir.c_str()); }

private:
    std::string m_SaveDir;
};

// A fresh folder in the build folder, "<prefix>-XXXXXX/" with its slash;
// empty when none can be made.
inline std::string MakeScratchFolder(const std::string& prefix)
{
    std::string pattern = std::string(TEST_BUILD_DIR) + "/" + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data()))
        return std::string();
    return std::string(name.data()) + "/";
}

inline void RemoveScratchFolder(const std::string& folder)
{
    if (!folder.empty())
        std::system(("rm -rf '" + folder + "'").c_str());
}
