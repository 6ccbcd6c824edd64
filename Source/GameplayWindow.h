// The screen a level is played on. It owns the running level world and
// every manager of a play run, loads the level one image a tick behind a
// loading layout, then runs the play tick (input, floating texts, heads-up
// display, scenario, task lines, upgrades, level world, camera) once a
// frame and draws the level under its widgets. The level's objects, the
// scenario, the heads-up display, the upgrades and the checkpoint store
// reach it through their seams; the mini-game windows derive from it.
#pragma once
#include "CheckpointStore.h"
#include "CommonString.h"
#include "FixedPoint.h"
#include "Game.h"
#include "GameDataStorage.h"
#include "GameWidgets.h"
#include "HUD.h"
#include "ScenarioServices.h"
#include "UpgradeManager.h"
#include "WorldServices.h"

class CHUD;
class CJumpStringManager;
class CLevelManager;
class CQuandelParticleSystemShape2;
class CScaleInputController;
class CScenario;
class CScenarioTaskString;
class CScenarioTaskStringManager;
class CSpriteSet;
class CUpgradeManager;
class CWorm;
class IDibBitmap;
class IFile;
class IInputController;

enum EGameMode
{
    GAME_MODE_CAMPAIGN = 0,
    GAME_MODE_DASH = 2,
    GAME_MODE_CRATES = 3,
    GAME_MODE_SURVIVAL = 4,
    GAME_MODE_COUNTDOWN = 5
};

enum
{
    // Tutorial tooltips: 0 speed button, 1 fire-ball button, 2 steering, 3
    // eating, 4 bonuses, 5 underground animals, 6 upgrade button.
    GAMEPLAY_TOOLTIP_COUNT = 7,
    GAMEPLAY_TOOLTIP_REPEAT_TICKS = 165,
    // Interface parts: 0 speed button, 1 fire-ball button, 2 accepted.
    GAMEPLAY_INTERFACE_PARTS = 3,
    GAMEPLAY_SAVED_INTERFACE_PARTS = 2,
    GAMEPLAY_LEVEL_FAILED_TICKS = 132,
    GAMEPLAY_LEVEL_COMPLETE_TICKS = 165,
    GAMEPLAY_SOUND_COUNTERS = 5,
    // Entries of m_nSoundCounters.
    SOUND_COUNTER_MALE_SCREAM = 0,
    SOUND_COUNTER_FEMALE_SCREAM = 1,
    SOUND_COUNTER_BITE = 2,
    SOUND_COUNTER_BITE_COOLDOWN = 3,
    SOUND_COUNTER_VEHICLE_EXPLOSION = 4,
    // Ticks between two samples of the effect-volume slider.
    GAMEPLAY_SLIDER_SAMPLE_TICKS = 11,
    GAMEPLAY_SHAKE_TICKS = 15,
    GAMEPLAY_REFERENCED_SETS = 10
};

class CXGameplayWindow : public XGameRoot,
                         public IGameplayWindow,
                         public IPlayWindow,
                         public IScenarioWindow,
                         public IScenarioWorld,
                         public IHUDWindow,
                         public IUpgradeWindow,
                         public IResumableWindow
{
public:
    explicit CXGameplayWindow(CXElement* parent);
    ~CXGameplayWindow() override;
    CXGameplayWindow(const CXGameplayWindow&) = delete;
    CXGameplayWindow& operator=(const CXGameplayWindow&) = delete;

    // The element's contract.
    bool OnInitElement() override;
    void RunProcess() override;
    void Draw() override;
    bool NotifyKeyEvent(int key, int down) override;
    bool NotifyPointerEvent(int x, int y, int code) override;
    bool NotifyMultiTouchPointerEvent(int x, int y, int touch, int code) override;
    int OnMessage(CXElement* sender, int code, intptr_t param1, intptr_t param2) override;

    // The window's own hooks, which the mini-game windows override.
    void DrawDashGameMiles() override {}
    virtual int Serialize(IFile* file, bool isWriting, int version);
    void IncrementNumEatenUndergroundAnimalsInLevel(TVector2D_16 position) override;
    virtual int OnLevelLoadingFinished();
    // The level world's tick and the followed point, then the camera on
    // that point; its zoom, clamp and particle steps follow below.
    virtual void UpdateLevel(bool runLevel);
    // Mode 5 draws its timer and the arrow to its victim over the level.
    virtual void DrawCountdownGameTimer() {}
    virtual void DrawArrowToVictim() {}
    // Mode 4 offers upgrades as the run score passes its thresholds.
    virtual void ProcessSurvivalUpdates(int /*oldScore*/, int /*newScore*/) {}
    // Mode 2 restarts in place after its failed dialog.
    virtual void RestartMiniGame() {}

    // Loading and the level.
    int RunLevel(const CommonString& levelId) override;
    int ProcessLevelLoadingNextStep();
    // The loading layout of the mode, or of the run's campaign stage.
    const char* GetLoadingRootId() const;
    // Appends one plain checkpoint with the level's spawn rules to a
    // scenario that has none; 0 for an object name of no type.
    int CreateTestLevelScenario();

    // Scores, tooltips, the end of a level and checkpoints.
    void AddScore(int points, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y, bool useCombo) override;
    void AddScoreOther(int points, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y) override;
    int EnableInterface(int part, bool enabled) override;
    void ShowTooltipString(int index) override;
    void HideAndMarkShownTooltip(int index) override;
    void ProcessTooltipTimers();
    void BeginLevelFailed() override;
    void BeginLevelComplete() override;
    int ProcessLevelFailed();
    int ProcessLevelComplete();
    void DrawEndTints(IDibBitmap* target);
    // The red tint's alpha from the worm's death timer and its length, and
    // the green one's from the complete sequence's ticks and total.
    static int DeathTintAlpha(int timer, int length);
    static int CompleteTintAlpha(int ticks, int total);
    void ResetForNextCheckpoint() override;

    // The resume record.
    bool SaveResume(IFile* file, int version) override;
    int LoadResume(IFile* file, int kind, int version) override;
    void ResolveObjectPointers();
    // The id the task lines give the line when they are saved; 0 for none.
    unsigned int SavedTaskLineId(const CScenarioTaskString* line) const;

    // Camera, zoom and the polar eye.
    void ProcessShowPosition();
    void ShakeEarth() override;
    void SetScaleMultiplier(FIXED_FLOAT value) override;
    void ProcessDinoEye();
    void DrawDinoEye(IDibBitmap* target) override;
    // Steps of UpdateLevel: the zoom toward its target, the clamp to the
    // layout bounds, and the camera copied into the level's particles.
    void UpdateZoom();
    void ClampCameraToLayout();
    void CopyCameraToParticleSystems();

    // Input, menus and music.
    int NotifyPointerEvent_AbilityButtons(int x, int y, int code);
    void UseWormSpecialAbility(int index) override;
    void SetupInterfacePositions();
    void Pause() override;
    void UpdateGameplayMusic() override;
    // A command of a widget by its id; 1 when it was the window's.
    int OnCommand(CXElement* sender, const char* id);
    // The volume sliders' messages (602, 603) and the sound options' action
    // message (605); 1 when taken.
    int OnSliderMessage(CXElement* sender, int code, intptr_t param1, intptr_t param2);
    // A layout action of "ui_gameplay.txt"; a failure ends the game.
    bool RunGameplayAction(const char* name);
    // "btn_failed_restart" of the mode, with the run's level id as text.
    void RestartAfterFailure(intptr_t levelText);
    // "%u%%" of a volume into a text of the sound options, when shown.
    void ShowVolumeText(const char* textId, int percent);
    // The track the mode, stage, checkpoint and nitro call for; nitroFades
    // tells the short fades of the nitro tune.
    int ChooseGameplayMusic(bool& nitroFades) const;

    // What the game object asks.
    void OnUpgradeDialogCancelled() override;
    IWorldServices* GetWorldServices() override;

    // IPlayWindow
    const TPlayCamera& GetCamera() const override { return m_Camera; }
    int GetGameMode() const override { return m_nGameMode; }
    void GetKillFilter(int& type, int& variant) const override;
    void IncrementKillCounter() override { m_nCheckpointKills++; }
    bool IsShowingTooltip(int index) const override;
    int GetTooltipTimer(int index) const override;
    CSpriteSet* GetExplosionSprites(int which) const override;
    IDibBitmap* GetParachuteBitmap() const override { return m_pParachuteBitmap; }
    int GetExplosionSoundCounter() const override;
    void SetExplosionSoundCounter(int counter) override;
    bool IsInterfaceEnabled(int part) const override;
    bool OpenUpgradeChoice() override;
    FIXED_FLOAT_16 GetDashThrust() const override;
    bool IsPolarStage() const override;
    IDibBitmap* GetLaserBitmap() const override { return m_pUfoLaserBitmap; }
    CSpriteSet* GetBonusSprites(int kind) const override;
    int GetScreamCounter(bool female) const override;
    void SetScreamCounter(bool female, int counter) override;
    int GetNumEatenUndergroundAnimals() const override { return m_nEatenUndergroundAnimals; }
    int GetCurrentCheckpointKind() const override;
    bool IsLevelComplete() const override { return m_bLevelComplete; }
    void SetWormDamagedInCheckpoint(bool damaged) override { m_bWormDamagedInCheckpoint = damaged; }
    void GetBiteSound(int& index, int& cooldown) const override;
    void SetBiteSound(int index, int cooldown) override;
    void ShowJumpString(const char* text, const char* style, int variant, FIXED_FLOAT_16 x,
                        FIXED_FLOAT_16 y) override;

    // IScenarioWindow
    CJumpStringManager* GetJumpStringManager() override { return m_pJumpStrings; }
    CScenarioTaskStringManager* GetTaskStringManager() override { return m_pTaskStrings; }
    CScenario* GetScenario() override { return m_pScenario; }
    IScenarioWorld* GetScenarioWorld() override;
    int GetCheckpointKills() const override { return m_nCheckpointKills; }
    void SetCheckpointKills(int kills) override { m_nCheckpointKills = kills; }
    void SetCheckpointKillTarget(int type, int variant) override;
    bool IsWormDamagedInCheckpoint() const override { return m_bWormDamagedInCheckpoint; }
    // Set by the boss as its staged death begins: no boss is spawned again.
    bool IsBossDestroyed() const override { return m_bBossDestroyed; }
    void SetBossDestroyed() override { m_bBossDestroyed = true; }
    const TCheckpointSnapshot& GetCheckpointSnapshot() const override { return m_CheckpointSnapshot; }
    void UpdateScore(bool now) override;
    void BlinkScoreRed() override;
    bool RequestUpgrade() override;
    bool AreStageAnnouncementsOn() const override { return true; }
    void ForgetTaskString(const CScenarioTaskString* line) override;

    // IScenarioWorld, through the level world.
    void SetMaxObjects(int cap) override;
    void SetMaxCrates(int cap) override;
    void SetMaxRocks(int cap) override;
    void SetMaxUndergroundAnimals(int cap) override;
    void SetObjectGenerationRules(CQuandelObjPtrArray<SpawnObjectData*>* rules) override;
    void InitObjectGenerationTimers() override;
    int GetNumActors() const override;
    CBaseObject* GetActorAt(int index) const override;
    void SetActorRunning(CBaseObject* actor) override;
    void SetWormHealthToMaximum() override;
    void SetWormAbilityState(int ability, int tokens, bool available, int charges) override;

    // IHUDWindow
    int GetHudGameMode() const override { return m_nGameMode; }
    bool HasLevelWorld() const override { return m_pLevelManager != nullptr; }
    bool GetWormHealth(FIXED_FLOAT_16& health, FIXED_FLOAT_16& maximum) const override;
    THUDAbility GetAbility(int ability) const override;
    void GetNitroTime(int& remaining, int& duration) const override;
    int GetCheckpointIndex() const override;
    CUpgradeManager* GetHudUpgradeManager() override { return m_pUpgrades; }
    void GetAbilityButtonCentre(int ability, int& x, int& y) const override;
    FIXED_FLOAT_16 GetAbilityButtonScale(int ability) const override;
    bool IsAbilityInterfaceEnabled(int ability) const override { return IsInterfaceEnabled(ability); }

    // IUpgradeWindow
    CUpgradeManager* GetUpgradeManager() override { return m_pUpgrades; }
    bool IsWormDestroyed() override;
    void OnNewUpgradeLevel(CUpgradeInfo* info, int level) override;
    bool HaveAbsAlignedJumpStrings() override;
    bool IsShowingTooltip(int index) override;

    // IResumableWindow
    int GetResumeGameMode() const override { return m_nGameMode; }
    bool IsLoadingOrEnding() const override { return m_bLoading || m_bLevelFailed || m_bLevelComplete; }

    // The level's worm as the game's class; null without one.
    CWorm* GetWorm() const;
    CLevelManager* GetLevelManager() const { return m_pLevelManager; }
    // The run score of the current profile; 0 without a profile.
    int GetRunScore() const;
    void SetRunScore(int score);

    // Class constants of the zoom, per second.
    static const FIXED_FLOAT_16 m_nScalingSpeedMax;
    static const FIXED_FLOAT_16 m_nScalingAcceleration;
    static const FIXED_FLOAT_16 m_nScalingDeceleration;

    // Fields.
    bool m_bLevelFailed;
    bool m_bLevelComplete;
    int m_nLevelFailedTicks;
    int m_nLevelFailedTotalTicks;
    int m_nLevelCompleteTicks;
    int m_nLevelCompleteTotalTicks;
    bool m_bLoading;
    int m_nLoadingStep;
    // m_rcView, m_vCamera, m_vZoomCentre, m_nScale and m_nScaleInverse, as
    // the level's objects read them.
    TPlayCamera m_Camera;
    FIXED_FLOAT_16 m_nScaleFastMin, m_nScaleMediumMin, m_nScaleSlowMin;
    FIXED_FLOAT_16 m_nScaleFastMax, m_nScaleMediumMax, m_nScaleSlowMax;
    FIXED_FLOAT_16 m_nScaleReserved;
    FIXED_FLOAT_16 m_nScaleTarget;
    FIXED_FLOAT_16 m_nScalingSpeed;
    CLevelManager* m_pLevelManager;
    CGameDataStorage::TLevelData* m_pLevelInfo;
    bool m_bOwnsLevelInfo;
    IInputController* m_pInputController;
    CScaleInputController* m_pScaleController;
    bool m_bInterfaceEnabled[GAMEPLAY_INTERFACE_PARTS];
    TVector2D_16 m_vAbilityButtonCentre[NUM_WORM_ABILITIES];
    FIXED_FLOAT_16 m_nAbilityButtonRadius[NUM_WORM_ABILITIES];
    FIXED_FLOAT_16 m_nAbilityButtonScale[NUM_WORM_ABILITIES];
    XWidget* m_pUpgradeButton;
    bool m_bUpgradeButtonPressed;
    int m_nUpgradeButtonTouch;
    bool m_bResumed;
    unsigned int m_nSoundSampleCooldown;
    CJumpStringManager* m_pJumpStrings;
    CHUD* m_pHUD;
    CScenario* m_pScenario;
    CScenarioTaskStringManager* m_pTaskStrings;
    CUpgradeManager* m_pUpgrades;
    CSpriteSet* m_pExplosionSprites[3];
    IDibBitmap* m_pUfoLaserBitmap;
    CSpriteSet* m_pBonusSkullSprites;
    CSpriteSet* m_pBonusNitroSprites;
    CSpriteSet* m_pBonusLightningSprites;
    CSpriteSet* m_pBonusMedicalSprites;
    int m_nShakeTicks;
    int m_nCheckpointKills;
    int m_nCheckpointKillType;
    int m_nCheckpointKillVariant;
    bool m_bWormDamagedInCheckpoint;
    bool m_bBossDestroyed = false;
    // m_nCheckpointScore and the abilities' tokens, available flags and
    // charges when the checkpoint began.
    TCheckpointSnapshot m_CheckpointSnapshot;
    int m_nEatenUndergroundAnimals;
    int m_nAirTicks;
    TVector2D_16 m_vCameraTargetOffset;
    int m_nGameMode;
    CScenarioTaskString* m_pTooltipLines[GAMEPLAY_TOOLTIP_COUNT];
    int m_nTooltipRepeatTicks[GAMEPLAY_TOOLTIP_COUNT];
    IDibBitmap* m_pParachuteBitmap;
    CQuandelParticleSystemShape2* m_pHealthBarShape;
    int m_nSoundCounters[GAMEPLAY_SOUND_COUNTERS];
    int m_nZoomOverrideTicks;
    IDibBitmap* m_pDinoEyeBitmap;
    TVector2D_16 m_vDinoEyePupil;
    TVector2D_16 m_vFollowPoint;

    // Between reading a record and ResolveObjectPointers: the saved ids of
    // the tooltip lines.
    unsigned int m_nTooltipLineIds[GAMEPLAY_TOOLTIP_COUNT];
    // The loading layout asked for the polar eye.
    bool m_bDinoEyeOn;
    // "txt_loading"'s own caption, the format of its percentage.
    CommonString m_strLoadingCaption;
    // The sprite sets the window holds a reference on.
    CSpriteSet* m_pReferencedSets[GAMEPLAY_REFERENCED_SETS];
};

// Registers the window as the game's gameplay screen (campaign).
void RegisterGameplayWindow();
