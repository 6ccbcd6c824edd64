// The gameplay window's input routing, menus, commands and music.
#include "GameplayWindow.h"

int CXGameplayWindow::NotifyPointerEvent_AbilityButtons(int, int, int)
{
    return 0;
}

void CXGameplayWindow::UseWormSpecialAbility(int) {}
void CXGameplayWindow::SetupInterfacePositions() {}
void CXGameplayWindow::Pause() {}
void CXGameplayWindow::UpdateGameplayMusic() {}

int CXGameplayWindow::OnCommand(CXElement*, const char*)
{
    return 0;
}

int CXGameplayWindow::OnSliderMessage(CXElement*, int, intptr_t)
{
    return 0;
}

bool CXGameplayWindow::RunGameplayAction(const char*)
{
    return false;
}
