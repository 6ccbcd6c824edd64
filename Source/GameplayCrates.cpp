/*
 * Puts the crates game mode on an otherwise plain gameplay window and registers a factory for it
 * that yields null when memory runs out.
 */
#include "GameplayCrates.h"

#include <new>

namespace
{

XGameRoot* MakeCratesWindow(CGame* game, int /*param*/)
{
    return new (std::nothrow) CXGameplayCrates(game);
}

} // namespace

CXGameplayCrates::CXGameplayCrates(CXElement* parent) : CXGameplayWindow(parent)
{
    m_nGameMode = GAME_MODE_CRATES;
}

CXGameplayCrates::~CXGameplayCrates() {}

void RegisterGameplayCrates()
{
    RegisterGameScreen(GAME_SCREEN_GAMEPLAY_CRATES, MakeCratesWindow);
}
