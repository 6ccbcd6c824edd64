/*
 * Supplies one small maker function per front-end screen and enters each in the game's screen
 * table, so that a screen can be built from its id alone. The same call hands the profile and
 * result widgets and two dialogs to the widget factories. Makers that have no use for the integer
 * parameter leave it unnamed; the location selector passes it on as its mode.
 */
#include "FrontEndScreens.h"

#include "AboutScreen.h"
#include "AchievementsDialog.h"
#include "Game.h"
#include "LeaderBoardsDialog.h"
#include "LoaderScreen.h"
#include "LocationSelector.h"
#include "MobileVersionsScreen.h"
#include "ProfileDialogs.h"
#include "ResultDialogs.h"
#include "StartMenu.h"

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

XGameRoot* MakeLocationSelector(CGame* game, int mode)
{
    return new (std::nothrow) CXLocationSelector(game, mode);
}

XGameRoot* MakeAboutScreen(CGame* game, int)
{
    return new (std::nothrow) CXAboutScreen(game);
}

XGameRoot* MakeMobileVersionsScreen(CGame* game, int)
{
    return new (std::nothrow) CXMobileVersionsScreen(game);
}
} // namespace

void RegisterFrontEndScreens()
{
    RegisterGameScreen(GAME_SCREEN_LOADER, MakeLoaderScreen);
    RegisterGameScreen(GAME_SCREEN_START_MENU, MakeStartMenu);
    RegisterGameScreen(GAME_SCREEN_LOCATION_SELECTOR, MakeLocationSelector);
    RegisterGameScreen(GAME_SCREEN_ABOUT, MakeAboutScreen);
    RegisterGameScreen(GAME_SCREEN_MOBILE_VERSIONS, MakeMobileVersionsScreen);
    RegisterProfileWidgets();
    RegisterResultDialogs();
    // Both dialogs are entered under both scopes, so that a lookup in either one finds them.
    for (int scope : {GAME_WIDGET_IN_ROOT, GAME_WIDGET_IN_DIALOG})
    {
        RegisterGameWidgetClass(scope, WIDGET_TYPE_DIALOG, "dlg_LeaderBoards",
                                MakeFrontEndWidget<CXLeaderBoardsDlg>);
        RegisterGameWidgetClass(scope, WIDGET_TYPE_DIALOG, "dlg_Achievements",
                                MakeFrontEndWidget<CXAchievementsDlg>);
    }
}
