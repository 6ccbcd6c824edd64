// The game object the whole-game benchmarks run on the built demo pack:
// drawn by the GL renderer, seeded, with sound that is always there and
// never plays.
#pragma once
#include "Game.h"
#include "iPhoneSoundSystem.h"

#include <string>

class CSilentSound : public CiPhoneSoundSystem
{
public:
    explicit CSilentSound(CGameBase* game) : CiPhoneSoundSystem(game) {}
    int Initialize() override { return 1; }
    int PlaySFX(int, bool) override { return 0; }
    int LoadStream(char*) override { return 1; }
    int PlayStream(int, bool, bool) override { return 0; }
    int PlayStreamWithFadeIn(int, bool, bool, FIXED_FLOAT) override { return 0; }
};

class CBenchGame : public CGame
{
public:
    CBenchGame()
    {
        m_bUseHardwareRenderTarget = true;
        m_bAutoRotate = false;
        m_bRandomsSeeded = true;
    }
    CommonString GetModuleDirectory() override
    {
        return CommonString((std::string(TEST_BUILD_DIR) + "/data/").c_str());
    }
    CommonString GetSaveDirectory() override { return CommonString("/tmp/"); }

protected:
    ISoundSystem* CreateSoundSystem() override { return new CSilentSound(this); }
};
