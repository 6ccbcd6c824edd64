/*
 * Builds the page of phone versions from its screen template and turns its close button into a
 * return to the start menu.
 */
#include "MobileVersionsScreen.h"

#include "Game.h"

#include <cstring>

CXMobileVersionsScreen::CXMobileVersionsScreen(CXElement* parent) : XGameRoot(parent) {}

CXMobileVersionsScreen::~CXMobileVersionsScreen() {}

bool CXMobileVersionsScreen::OnInitElement()
{
    return XGameRoot::OnInitElement() && InitRoot(CommonString("ui_screens.txt"), "root_phones") == 1;
}

int CXMobileVersionsScreen::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    const char* id = code == XMSG_COMMAND ? reinterpret_cast<const char*>(wparam) : nullptr;
    if (id && std::strcmp(id, "btn_CreditsClose") == 0)
    {
        Game()->SendMessage(Game(), GMSG_SHOW_START_MENU, 0, 0, true);
        return 1;
    }
    // These two buttons count as handled although they open nothing, so the base class does not
    // see their commands.
    if (id && (std::strcmp(id, "btn_mob_iphone") == 0 || std::strcmp(id, "btn_mob_android") == 0))
        return 1;
    return XGameRoot::OnMessage(sender, code, wparam, lparam);
}
