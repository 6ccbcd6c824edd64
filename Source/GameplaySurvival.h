// The endless mode: the level runs like a campaign level, and each time the
// run score passes a threshold that grows by a tenth the player is offered
// an upgrade.
#pragma once
#include "GameplayWindow.h"

class CXGameplaySurvival : public CXGameplayWindow
{
public:
    explicit CXGameplaySurvival(CXElement* parent);
    ~CXGameplaySurvival() override;

    bool OnInitElement() override;
    // The window's record, then the threshold and its step.
    int Serialize(IFile* file, bool isWriting, int version) override;
    // Only the new score counts; one call moves the threshold one step,
    // however far the score jumped past it.
    void ProcessSurvivalUpdates(int oldScore, int newScore) override;
    int GetNextSurvivalUpgradeScore() const override { return m_nNextUpgradeScore; }

    int m_nUpgradeStep;
    int m_nNextUpgradeScore;
};

// Registers the survival window as the game's survival screen.
void RegisterGameplaySurvival();
