// The crates mini-game: crates come down on parachutes and the worm throws
// them at aircraft. The window adds nothing of its own; what sets the mode
// apart is decided where the game mode is read (no floating score texts, a
// kill by the worm scores 1, the heads-up caption, the restart message).
#pragma once
#include "GameplayWindow.h"

class CXGameplayCrates : public CXGameplayWindow
{
public:
    explicit CXGameplayCrates(CXElement* parent);
    ~CXGameplayCrates() override;
};

// Registers the crates window as the game's crates screen.
void RegisterGameplayCrates();
