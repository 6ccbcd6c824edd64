/*
 * Requests an upgrade when the score reaches a threshold, then moves that threshold further away.
 * OnInitElement sets the first threshold and step, ProcessSurvivalUpdates raises both, and
 * Serialize carries both after the base window's data.
 */
#include "GameplaySurvival.h"

#include "Game.h"
#include "JumpString.h"
#include "UpgradeManager.h"
#include "serializer.h"

namespace
{

const int FIRST_UPGRADE_SCORE = 750;

XGameRoot* MakeSurvivalWindow(CGame* game, int /*param*/)
{
    return new (std::nothrow) CXGameplaySurvival(game);
}

} // namespace

CXGameplaySurvival::CXGameplaySurvival(CXElement* parent)
    : CXGameplayWindow(parent), m_nUpgradeStep(0), m_nNextUpgradeScore(0)
{
    m_nGameMode = GAME_MODE_SURVIVAL;
}

CXGameplaySurvival::~CXGameplaySurvival() {}

bool CXGameplaySurvival::OnInitElement()
{
    if (!CXGameplayWindow::OnInitElement())
        return false;
    m_nUpgradeStep = FIRST_UPGRADE_SCORE;
    m_nNextUpgradeScore = FIRST_UPGRADE_SCORE;
    return true;
}

int CXGameplaySurvival::Serialize(IFile* file, bool isWriting, int version)
{
    if (CXGameplayWindow::Serialize(file, isWriting, version) != 1)
        return 0;
    // The order is the save layout: threshold before step, for reading and writing alike.
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(m_nNextUpgradeScore);
    helper.Serialize(m_nUpgradeStep);
    return helper.IsComplete() ? 1 : 0;
}

void CXGameplaySurvival::ProcessSurvivalUpdates(int /*oldScore*/, int newScore)
{
    if (newScore < m_nNextUpgradeScore)
        return;
    // At 750 the step becomes 825 and 750 + 825 = 1575 rounds up to 1600; then come 907 and 2600.
    m_nUpgradeStep = int(double(m_nUpgradeStep) * 1.1);
    m_nNextUpgradeScore = ((m_nNextUpgradeScore + m_nUpgradeStep + 99) / 100) * 100;
    // The threshold has already moved, so a refused request is not repeated until the next one is
    // reached.
    if (m_pUpgrades && m_pUpgrades->RequestUpgrade() == 1 && m_pJumpStrings)
    {
        const FIXED_FLOAT_16 x = FIXED_FLOAT_16::FromInt(Game()->m_nScreenWidth / 2);
        const FIXED_FLOAT_16 y = FIXED_FLOAT_16::FromDouble(0.35 * Game()->m_nScreenHeight);
        m_pJumpStrings->ShowJumpString(CommonString("Upgrade Ready!"), CommonString("cp"), 0, x, y, 0,
                                       nullptr);
    }
}

void RegisterGameplaySurvival()
{
    RegisterGameScreen(GAME_SCREEN_GAMEPLAY_SURVIVAL, MakeSurvivalWindow);
}
