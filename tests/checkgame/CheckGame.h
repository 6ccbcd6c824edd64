// The engine check game: a stand-in game object that runs the engine's
// start-up and frame loop through the application shell before the real
// game exists. It draws a fixed test pattern into the screen bitmap and
// echoes every touch on stdout, so the shell can be checked end to end.
#pragma once

#include "GameBase.h"

class CCheckGame : public CGameBase
{
public:
    CCheckGame();

    bool Init(int width, int height) override;
    void Draw() override;
    bool NotifyPointerEvent(int x, int y, int code) override;
    bool NotifyMultiTouchPointerEvent(int x, int y, int slot, int code) override;

    void Pause() override {}
    bool LoadGlobalConstants(int, int) override { return true; }
    bool CreateApplicationData() override;
    bool ReLoadFonts() override { return true; }
    CommonString GetImagesDirectory() override { return CommonString("i_iphone\\"); }
    CommonString GetSoundsDirectory() override { return CommonString("Sound\\"); }
    CommonString GetSaveDirectory() override;
    CommonString GetCommonGamePackName() override { return CommonString("_game_iphone.pak"); }
    CommonString GetResolutionSpecificGamePackName() override { return CommonString(); }

protected:
    // The check game runs silent.
    ISoundSystem* CreateSoundSystem() override { return nullptr; }

private:
    int m_nLastTouchX = -1;
    int m_nLastTouchY = -1;
};

// The test pattern, in 480x320 game coordinates: the colour (r, g, b) of the
// pattern at (x, y) before any touch.
void CheckGamePatternColour(int x, int y, int* r, int* g, int* b);
