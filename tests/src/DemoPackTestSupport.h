// A game that reads the built demo resource pack, and the game's table of
// particle effects as the demo pack carries them.
#pragma once
#include "ImageTestSupport.h"
#include "iPhoneZipFileReader.h"

#include <string>

class CDemoPackGame : public CImageTestGame
{
public:
    CDemoPackGame()
    {
        m_pZipReader = new CiPhoneZipFileReader(this);
        m_bOpened = m_pZipReader->Init((Module() + "_game_iphone.pak").c_str()) == 1;
        m_bUseResourcePacks = true;
        m_bSingleResourcePack = true;
    }
    // Pack paths start with the module folder, the pack's own folder.
    static std::string Module() { return std::string(TEST_BUILD_DIR) + "/data/"; }
    CommonString GetModuleDirectory() override { return CommonString(Module().c_str()); }
    CommonString GetImagesDirectory() override { return CommonString((Module() + "i_iphone\\").c_str()); }
    // Defines the sets of the pack's three definition files; the name of
    // the first file that fails, or empty when all are read.
    std::string AddAllSpriteSets()
    {
        for (const char* file : {"ui\\sprites_ui.txt", "ui\\sprite_atlases.txt", "ui\\sprites_gameplay.txt"})
            if (AddSpriteSetsFromFile(this, CommonString((Module() + file).c_str())) != 1)
                return file;
        return std::string();
    }
    bool m_bOpened = false;
};
