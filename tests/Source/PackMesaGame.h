// A game of the GL image tests over the built demo pack, with the services
// the level's objects ask of the game; the world, the play window and the
// location are the test's.
#pragma once
#include "ObjectDrawer.h"
#include "QuandelImageRotatorScaler.h"
#include "WorldServices.h"
#include "iPhoneZipFileReader.h"
#include "src/GLImageTestSupport.h"

#include <string>

class CPackMesaGame : public CGLImageTestGame, public IGameServices
{
public:
    CPackMesaGame() : rotator(this, 36000), drawer(this, &rotator)
    {
        m_pZipReader = new CiPhoneZipFileReader(this);
        opened = m_pZipReader->Init((Module() + "_game_iphone.pak").c_str()) == 1;
        m_bUseResourcePacks = true;
        m_bSingleResourcePack = true;
        rotator.Initialize();
    }
    static std::string Module() { return std::string(TEST_BUILD_DIR) + "/data/"; }
    CommonString GetModuleDirectory() override { return CommonString(Module().c_str()); }
    CommonString GetImagesDirectory() override { return CommonString((Module() + "i_iphone\\").c_str()); }

    CQuandelImageRotatorScaler* GetRotator() override { return &rotator; }
    IObjectDrawer* GetObjectDrawer() override { return &drawer; }
    CQuandelParticleSystemManager2* GetParticleSystemManager() override { return nullptr; }
    CSoundManager* GetSoundManager() override { return nullptr; }
    bool AreControlsOnTheRight() override { return false; }
    FIXED_FLOAT GetZoomSetting() override { return FIXED_FLOAT::FromInt(100); }
    // The GL renderer here is the OpenGL ES 2 class of device: full far
    // pictures and sky layers.
    bool IsDeviceGLES2() override { return true; }

    bool opened = false;
    CQuandelImageRotatorScaler rotator;
    CEngineObjectDrawer drawer;
};
