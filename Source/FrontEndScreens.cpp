#include "FrontEndScreens.h"

#include "Game.h"
#include "LoaderScreen.h"
#include "ProfileDialogs.h"
#include "StartMenu.h"

#include <new>

namespace
{
XGameRoot* MakeLoaderScreen(CGame* game, int)
{
    return new (std::nothrow) CXLoaderScreen(game);
}

XGameRoot* MakeStartMenu(CGame* game, int)
{
    return new (std::nothrow) CXStartMenu(game);
}
} // namespace

void RegisterFrontEndScreens()
{
    RegisterGameScreen(GAME_SCREEN_LOADER, MakeLoaderScreen);
    RegisterGameScreen(GAME_SCREEN_START_MENU, MakeStartMenu);
    RegisterProfileWidgets();
}
