#include "GameplayWindow.h"

#include "GameplayTaskStrings.h"
#include "HUD.h"
#include "InputController.h"
#include "JumpString.h"
#include "LevelManager.h"
#include "Scenario.h"
#include "UpgradeManager.h"
#include "Worm.h"

#include <new>

const FIXED_FLOAT_16 CXGameplayWindow::m_nScalingSpeedMax = FIXED_FLOAT_16::FromInt(10);
const FIXED_FLOAT_16 CXGameplayWindow::m_nScalingAcceleration = FIXED_FLOAT_16::FromRaw(32768);
const FIXED_FLOAT_16 CXGameplayWindow::m_nScalingDeceleration = FIXED_FLOAT_16::FromRaw(16384);

CXGameplayWindow::CXGameplayWindow(CXElement* parent)
    : XGameRoot(parent), m_bLevelFailed(false), m_bLevelComplete(false), m_nLevelFailedTicks(0),
      m_nLevelFailedTotalTicks(0), m_nLevelCompleteTicks(0), m_nLevelCompleteTotalTicks(0), m_bLoading(true),
      m_nLoadingStep(-1), m_Camera(), m_nScaleFastMin(FIXED_FLOAT_16::FromRaw(32768)),
      m_nScaleMediumMin(FIXED_FLOAT_16::FromRaw(55706)), m_nScaleSlowMin(FIXED_FLOAT_16::FromRaw(91750)),
      m_nScaleFastMax(FIXED_FLOAT_16::FromInt(1)), m_nScaleMediumMax(FIXED_FLOAT_16::FromRaw(98304)),
      m_nScaleSlowMax(FIXED_FLOAT_16::FromInt(2)), m_nScaleReserved(FIXED_FLOAT_16::FromInt(1)),
      m_nScaleTarget(FIXED_FLOAT_16::FromInt(1)), m_nScalingSpeed(), m_pLevelManager(nullptr),
      m_pLevelInfo(nullptr), m_bOwnsLevelInfo(false), m_pInputController(nullptr),
      m_pScaleController(nullptr), m_bInterfaceEnabled(), m_vAbilityButtonCentre(), m_nAbilityButtonRadius(),
      m_nAbilityButtonScale(), m_pUpgradeButton(nullptr), m_bUpgradeButtonPressed(false),
      m_nUpgradeButtonTouch(-1), m_bResumed(false), m_nSoundSampleCooldown(0), m_pJumpStrings(nullptr),
      m_pHUD(nullptr), m_pScenario(nullptr), m_pTaskStrings(nullptr), m_pUpgrades(nullptr),
      m_pExplosionSprites(), m_pUfoLaserBitmap(nullptr), m_pBonusSkullSprites(nullptr),
      m_pBonusNitroSprites(nullptr), m_pBonusLightningSprites(nullptr), m_pBonusMedicalSprites(nullptr),
      m_nShakeTicks(0), m_nCheckpointKills(0), m_nCheckpointKillType(0), m_nCheckpointKillVariant(0),
      m_bWormDamagedInCheckpoint(false), m_CheckpointSnapshot(), m_nEatenUndergroundAnimals(0),
      m_nAirTicks(0), m_vCameraTargetOffset(FIXED_FLOAT_16(), FIXED_FLOAT_16::FromInt(60)),
      m_nGameMode(GAME_MODE_CAMPAIGN), m_pTooltipLines(), m_nTooltipRepeatTicks(),
      m_pParachuteBitmap(nullptr), m_pHealthBarShape(nullptr), m_nSoundCounters{14, 18, 21, 0, 9},
      m_nZoomOverrideTicks(0), m_pDinoEyeBitmap(nullptr), m_vDinoEyePupil(), m_vFollowPoint(),
      m_nTooltipLineIds(), m_bDinoEyeOn(false)
{
    m_Camera.m_nScale = FIXED_FLOAT_16::FromInt(1);
    m_Camera.m_nScaleInverse = FIXED_FLOAT_16::FromInt(1);
    SetupInterfacePositions();
}

CXGameplayWindow::~CXGameplayWindow() {}

bool CXGameplayWindow::OnInitElement()
{
    return XGameRoot::OnInitElement();
}

void CXGameplayWindow::RunProcess()
{
    XGameRoot::RunProcess();
}

void CXGameplayWindow::Draw()
{
    XGameRoot::Draw();
}

int CXGameplayWindow::Serialize(IFile*, bool, int)
{
    return 0;
}

void CXGameplayWindow::IncrementNumEatenUndergroundAnimalsInLevel(TVector2D_16) {}

int CXGameplayWindow::OnLevelLoadingFinished()
{
    return 0;
}

int CXGameplayWindow::RunLevel(const CommonString&)
{
    return 0;
}

int CXGameplayWindow::ProcessLevelLoadingNextStep()
{
    return 0;
}

const char* CXGameplayWindow::GetLoadingRootId() const
{
    return "root_LoadLoc_1";
}

int CXGameplayWindow::CreateTestLevelScenario()
{
    return 0;
}

void CXGameplayWindow::AddScore(int, FIXED_FLOAT_16, FIXED_FLOAT_16, bool) {}
void CXGameplayWindow::AddScoreOther(int, FIXED_FLOAT_16, FIXED_FLOAT_16) {}

int CXGameplayWindow::EnableInterface(int, bool)
{
    return 0;
}

void CXGameplayWindow::ShowTooltipString(int) {}
void CXGameplayWindow::HideAndMarkShownTooltip(int) {}
void CXGameplayWindow::ProcessTooltipTimers() {}
void CXGameplayWindow::BeginLevelFailed() {}
void CXGameplayWindow::BeginLevelComplete() {}

int CXGameplayWindow::ProcessLevelFailed()
{
    return 0;
}

int CXGameplayWindow::ProcessLevelComplete()
{
    return 0;
}

void CXGameplayWindow::DrawEndTints(IDibBitmap*) {}
void CXGameplayWindow::ResetForNextCheckpoint() {}

bool CXGameplayWindow::SaveResume(IFile* file, int version)
{
    return Serialize(file, true, version) == 1;
}

int CXGameplayWindow::LoadResume(IFile*, int, int)
{
    return 0;
}

void CXGameplayWindow::ResolveObjectPointers() {}

void CXGameplayWindow::OnUpgradeDialogCancelled() {}

IWorldServices* CXGameplayWindow::GetWorldServices()
{
    return m_pLevelManager;
}

void CXGameplayWindow::GetKillFilter(int& type, int& variant) const
{
    type = m_nCheckpointKillType;
    variant = m_nCheckpointKillVariant;
}

bool CXGameplayWindow::IsShowingTooltip(int index) const
{
    return index >= 0 && index < GAMEPLAY_TOOLTIP_COUNT && m_pTooltipLines[index];
}

bool CXGameplayWindow::IsShowingTooltip(int index)
{
    return static_cast<const CXGameplayWindow*>(this)->IsShowingTooltip(index);
}

int CXGameplayWindow::GetTooltipTimer(int index) const
{
    return index >= 0 && index < GAMEPLAY_TOOLTIP_COUNT ? m_nTooltipRepeatTicks[index] : 0;
}

CSpriteSet* CXGameplayWindow::GetExplosionSprites(int which) const
{
    return which >= 0 && which < 3 ? m_pExplosionSprites[which] : nullptr;
}

int CXGameplayWindow::GetExplosionSoundCounter() const
{
    return m_nSoundCounters[SOUND_COUNTER_VEHICLE_EXPLOSION];
}

void CXGameplayWindow::SetExplosionSoundCounter(int counter)
{
    m_nSoundCounters[SOUND_COUNTER_VEHICLE_EXPLOSION] = counter;
}

bool CXGameplayWindow::IsInterfaceEnabled(int part) const
{
    return part >= 0 && part < GAMEPLAY_INTERFACE_PARTS && m_bInterfaceEnabled[part];
}

bool CXGameplayWindow::OpenUpgradeChoice()
{
    return false;
}

FIXED_FLOAT_16 CXGameplayWindow::GetDashThrust() const
{
    return FIXED_FLOAT_16();
}

bool CXGameplayWindow::IsPolarStage() const
{
    return m_bDinoEyeOn;
}

CSpriteSet* CXGameplayWindow::GetBonusSprites(int) const
{
    return nullptr;
}

int CXGameplayWindow::GetScreamCounter(bool female) const
{
    return m_nSoundCounters[female ? SOUND_COUNTER_FEMALE_SCREAM : SOUND_COUNTER_MALE_SCREAM];
}

void CXGameplayWindow::SetScreamCounter(bool female, int counter)
{
    m_nSoundCounters[female ? SOUND_COUNTER_FEMALE_SCREAM : SOUND_COUNTER_MALE_SCREAM] = counter;
}

int CXGameplayWindow::GetCurrentCheckpointKind() const
{
    return CHECKPOINT_KIND_NONE;
}

void CXGameplayWindow::GetBiteSound(int& index, int& cooldown) const
{
    index = m_nSoundCounters[SOUND_COUNTER_BITE];
    cooldown = m_nSoundCounters[SOUND_COUNTER_BITE_COOLDOWN];
}

void CXGameplayWindow::SetBiteSound(int index, int cooldown)
{
    m_nSoundCounters[SOUND_COUNTER_BITE] = index;
    m_nSoundCounters[SOUND_COUNTER_BITE_COOLDOWN] = cooldown;
}

void CXGameplayWindow::ShowJumpString(const char*, const char*, int, FIXED_FLOAT_16, FIXED_FLOAT_16) {}

IScenarioWorld* CXGameplayWindow::GetScenarioWorld()
{
    return m_pLevelManager ? this : nullptr;
}

void CXGameplayWindow::SetCheckpointKillTarget(int type, int variant)
{
    m_nCheckpointKillType = type;
    m_nCheckpointKillVariant = variant;
}

void CXGameplayWindow::UpdateScore(bool) {}
void CXGameplayWindow::BlinkScoreRed() {}

bool CXGameplayWindow::RequestUpgrade()
{
    return false;
}

void CXGameplayWindow::ForgetTaskString(const CScenarioTaskString* line)
{
    for (CScenarioTaskString*& tooltip : m_pTooltipLines)
        if (tooltip == line)
            tooltip = nullptr;
}

void CXGameplayWindow::SetMaxObjects(int) {}
void CXGameplayWindow::SetMaxCrates(int) {}
void CXGameplayWindow::SetMaxRocks(int) {}
void CXGameplayWindow::SetMaxUndergroundAnimals(int) {}
void CXGameplayWindow::SetObjectGenerationRules(CQuandelObjPtrArray<SpawnObjectData*>*) {}
void CXGameplayWindow::InitObjectGenerationTimers() {}

int CXGameplayWindow::GetNumActors() const
{
    return 0;
}

CBaseObject* CXGameplayWindow::GetActorAt(int) const
{
    return nullptr;
}

void CXGameplayWindow::SetActorRunning(CBaseObject*) {}
void CXGameplayWindow::SetWormHealthToMaximum() {}
void CXGameplayWindow::SetWormAbilityState(int, int, bool, int) {}

bool CXGameplayWindow::GetWormHealth(FIXED_FLOAT_16&, FIXED_FLOAT_16&) const
{
    return false;
}

THUDAbility CXGameplayWindow::GetAbility(int) const
{
    return THUDAbility();
}

void CXGameplayWindow::GetNitroTime(int& remaining, int& duration) const
{
    remaining = 0;
    duration = 0;
}

int CXGameplayWindow::GetCheckpointIndex() const
{
    return -1;
}

void CXGameplayWindow::GetAbilityButtonCentre(int ability, int& x, int& y) const
{
    x = 0;
    y = 0;
    if (ability < 0 || ability >= NUM_WORM_ABILITIES)
        return;
    x = m_vAbilityButtonCentre[ability].x.ToInt();
    y = m_vAbilityButtonCentre[ability].y.ToInt();
}

FIXED_FLOAT_16 CXGameplayWindow::GetAbilityButtonScale(int ability) const
{
    return ability >= 0 && ability < NUM_WORM_ABILITIES ? m_nAbilityButtonScale[ability] : FIXED_FLOAT_16();
}

bool CXGameplayWindow::IsWormDestroyed()
{
    return true;
}

void CXGameplayWindow::OnNewUpgradeLevel(CUpgradeInfo*, int) {}

bool CXGameplayWindow::HaveAbsAlignedJumpStrings()
{
    return false;
}

CWorm* CXGameplayWindow::GetWorm() const
{
    return m_pLevelManager ? dynamic_cast<CWorm*>(m_pLevelManager->GetWormObject()) : nullptr;
}

int CXGameplayWindow::GetRunScore() const
{
    return 0;
}

void CXGameplayWindow::SetRunScore(int) {}

void RegisterGameplayWindow() {}
