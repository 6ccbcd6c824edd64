// A game object with nothing but what drawing tests need: the engine base's
// defaults (software renderer, landscape mode 0, 1x) and empty answers for
// the game's own services.
#pragma once
#include "GameBase.h"

class DrawingTestGame : public CGameBase
{
public:
    void Pause() override {}
    bool CreateApplicationData() override { return false; }
    bool ReLoadFonts() override { return true; }
    CommonString GetImagesDirectory() override { return CommonString(); }
    CommonString GetSoundsDirectory() override { return CommonString(); }
    CommonString GetSaveDirectory() override { return CommonString(); }
    CommonString GetCommonGamePackName() override { return CommonString(); }
    CommonString GetResolutionSpecificGamePackName() override { return CommonString(); }
};
