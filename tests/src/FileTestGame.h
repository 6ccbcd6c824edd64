#pragma once

#include <string>

#include "BasicApplicationData.h"
#include "CommonString.h"
#include "GameBase.h"

// The smallest game object the file layer needs: plain settings and a save
// folder chosen by the test.
class CFileTestGame : public CGameBase {
public:
    explicit CFileTestGame(const std::string& saveFolder = std::string()) : m_SaveFolder(saveFolder) {}

    bool CreateApplicationData() override
    {
        m_pAppData = new CBasicApplicationData();
        return true;
    }
    CommonString GetSaveDirectory() override { return CommonString(m_SaveFolder.c_str()); }
    CommonString GetModuleDirectory() override { return CommonString(m_SaveFolder.c_str()); }

    std::string m_SaveFolder;
};
