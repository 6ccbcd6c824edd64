#pragma once

#include "BasicApplicationData.h"
#include "CommonString.h"
#include "GameBase.h"
#include "iPhoneZipFileReader.h"

#include <functional>
#include <string>

// The smallest game object the file layer needs: plain settings, a save
// folder chosen by the test and, on request, a resource pack of its own.
class CFileTestGame : public CGameBase
{
public:
    explicit CFileTestGame(const std::string& folder = std::string()) : m_Folder(folder) {}

    bool CreateApplicationData() override
    {
        m_pAppData = m_MakeAppData ? m_MakeAppData() : new CBasicApplicationData();
        return m_pAppData != nullptr;
    }
    void Pause() override {}
    bool ReLoadFonts() override { return true; }
    CommonString GetModuleDirectory() override { return CommonString(m_Folder.c_str()); }
    CommonString GetImagesDirectory() override { return GetModuleDirectory() + CommonString("i_iphone\\"); }
    CommonString GetSoundsDirectory() override { return GetModuleDirectory() + CommonString("Sound\\"); }
    CommonString GetSaveDirectory() override { return CommonString(m_Folder.c_str()); }
    CommonString GetCommonGamePackName() override { return CommonString("_game_iphone.pak"); }
    CommonString GetResolutionSpecificGamePackName() override { return CommonString("empty.pak"); }

    // Opens the pack at path as the common pack (the second one too when
    // secondPath is given); answers the reader's Init result.
    int UsePack(const std::string& path, const std::string& secondPath = std::string())
    {
        delete m_pZipReader;
        m_pZipReader = new CiPhoneZipFileReader(this);
        const int result = m_pZipReader->Init(path.c_str());
        if (!secondPath.empty())
        {
            delete m_pZipReader2;
            m_pZipReader2 = new CiPhoneZipFileReader(this);
            m_bSingleResourcePack = false;
            return result == 1 ? m_pZipReader2->Init(secondPath.c_str()) : result;
        }
        return result;
    }

    std::string m_Folder;
    // What CreateApplicationData makes; the engine's own block when empty.
    std::function<CBasicApplicationData*()> m_MakeAppData;
};
