// The one game object: the ordered start-up, the shared managers, one
// process step and one draw a frame, screen switching on navigation
// messages, the back key and the achievement banner.
#pragma once
#include "CommonString.h"
#include "FixedPoint.h"
#include "GameBase.h"
#include "ScenarioServices.h"
#include "WorldServices.h"

#include <cstdint>
#include <deque>
#include <functional>

class CAchievementsManager;
class CAdsEngine;
class CApplicationData;
class CBitmapFontText;
class CCheckpointStore;
class CEngineObjectDrawer;
class CGame;
class CGameDataStorage;
class CQuandelImageRotatorScaler;
class CQuandelParticleSystemManager2;
class CQuandelStorage;
class CSoundManager;
class CSpriteSet;
class CStonefellNewsManager;
class CUILayout;
class IDibBitmap;
class TUserProfile;
class XGameRoot;

// What screens ask of the game object; the level id travels as text in
// wparam (lparam for GMSG_RUN_LEVEL).
enum GameMessageCode
{
    GMSG_SHOW_LOADER = 1000,
    GMSG_SHOW_START_MENU = 1001,
    GMSG_SHOW_LEADERBOARDS = 1002,
    GMSG_START_NEW_GAME = 1003,
    GMSG_START_SURVIVAL = 1004,
    GMSG_SHOW_CAMPAIGN_SELECTOR = 1005,
    GMSG_SHOW_MINIGAME_SELECTOR = 1006,
    GMSG_SHOW_SURVIVAL_SELECTOR = 1007,
    GMSG_SHOW_ABOUT = 1008,
    GMSG_RUN_LEVEL = 1012,
    GMSG_START_DASH = 1014,
    GMSG_START_CRATES = 1015,
    GMSG_START_COUNTDOWN = 1016,
    GMSG_SHOW_MOBILE_VERSIONS = 1017,
    GMSG_LEVEL_LOADED = 1018
};

// The full-screen roots the game switches between. A screen class
// registers its maker; a screen without one is shown as its bare layout
// root (or an empty root when the layout has none), so the flow between
// screens works before every screen exists.
enum EGameScreen
{
    GAME_SCREEN_LOADER = 0,
    GAME_SCREEN_START_MENU,
    GAME_SCREEN_LOCATION_SELECTOR, // the parameter is the mode: 0 campaign, 1 mini-games, 2 survival
    GAME_SCREEN_ABOUT,
    GAME_SCREEN_MOBILE_VERSIONS,
    GAME_SCREEN_GAMEPLAY,
    GAME_SCREEN_GAMEPLAY_DASH,
    GAME_SCREEN_GAMEPLAY_CRATES,
    GAME_SCREEN_GAMEPLAY_COUNTDOWN,
    GAME_SCREEN_GAMEPLAY_SURVIVAL,
    GAME_SCREEN_COUNT
};

// Constructs the screen with the game object as its parent (it becomes the
// game's focused child); OnInitElement is the game object's call.
typedef XGameRoot* (*TGameScreenMaker)(CGame* game, int param);
void RegisterGameScreen(int screen, TGameScreenMaker make);
TGameScreenMaker FindGameScreen(int screen);

// What the game object asks of a gameplay window of any mode.
class IGameplayWindow
{
public:
    virtual ~IGameplayWindow() {}
    virtual int RunLevel(const CommonString& levelId) = 0;
    virtual void Pause() = 0;
    // The back key closes the upgrade choice as a skip.
    virtual void OnUpgradeDialogCancelled() = 0;
    // The level world the window runs; null while none is loaded.
    virtual IWorldServices* GetWorldServices() { return nullptr; }
};

// The leaderboard dialog, asked to open at one level's table.
class ILeaderBoardsDialog
{
public:
    virtual ~ILeaderBoardsDialog() {}
    virtual void JumpToScoresForLevel(const CommonString& levelId) = 0;
};

// The checkpoint store the game object writes through; none registered
// means no checkpoints are kept.
class ICheckpointStore
{
public:
    virtual ~ICheckpointStore() {}
    virtual int SaveResume(CGame* game, int kind) = 0;
    virtual void FlushSavedCheckPointToDisk(CGame* game) = 0;
    virtual void DeleteResume(CGame* game, int profileSlot, const CommonString& levelId, int kind) = 0;
};
void RegisterCheckpointStore(ICheckpointStore* store);

enum
{
    GAME_EFFECT_COUNT = 23,
    AWARD_BANNER_TICKS = 90
};

class CGame : public CGameBase, public IGameServices, public IScenarioGameServices
{
public:
    CGame();
    ~CGame() override;

    // The engine's contract, in the engine's slot order.
    void RunProcess() override;
    void Draw() override;
    bool NotifyKeyEvent(int key, int event) override;
    bool NotifyPointerEvent(int x, int y, int type) override;
    bool NotifyMultiTouchPointerEvent(int x, int y, int touch, int type) override;
    int SendMessage(CXElement* target, int code, intptr_t wparam, intptr_t lparam, bool hold) override;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override;
    bool Init(int width, int height) override;
    int RunGameCycle() override;
    void Pause() override;
    int MapKeyToGameCode(int key) override;
    bool SaveResume() override;
    bool LoadGlobalConstants(int width, int height) override;
    bool LoadWinMobileQuitButton() override;
    bool UseVGAonWM() override;
    CUILayout* UILayout() override;
    CSpriteSetManager* GetSpriteSetManager() override;
    bool AppSettingsLandscapeModeFlipped() override;
    bool CreateApplicationData() override;
    bool ReLoadFonts() override;
    bool InitUILayout() override;
    CommonString GetImagesDirectory() override;
    CommonString GetSoundsDirectory() override;
    CommonString GetSaveDirectory() override;
    CommonString GetCommonGamePackName() override;
    CommonString GetResolutionSpecificGamePackName() override;
    CommonString GetUIDirectory() override;
    bool OnGraffitiChar(int ch) override;
    bool OnCallMenu() override;
    int GetResolutionId(int width, int height) override;
    int GetVerticalBorderWidth() override;
    int GetHorizontalBorderHeight() override;
    void GC_NotifyScoreReport(bool ok) override;
    void GC_NotifyAchievementReport(bool ok) override;
    CBitmapFontText* GetDebugFont() override;
    void OnAdReceived(bool ok) override;
    CommonString GetPublisherIdForAd() override;

    // What level objects ask of the game object.
    IWorldServices* GetWorldServices() override;
    IPlayWindow* GetPlayWindow() override;
    CQuandelImageRotatorScaler* GetRotator() override;
    IObjectDrawer* GetObjectDrawer() override;
    CQuandelParticleSystemManager2* GetParticleSystemManager() override;
    CSoundManager* GetSoundManager() override;
    // Through the running gameplay window's upgrade manager.
    bool GetUpgradeRow(int kind, const FIXED_FLOAT_16*& values, int& levelCount, int& profileLevel) override;
    // The worm's shot, only constructed.
    CBaseObject* CreateFireBall() override;
    int GetGameEffectIndex(EGameEffect effect) override;
    bool IsTooltipLearned(int index) override;
    CommonString GetLocationName() override;
    bool AreControlsOnTheRight() override;
    FIXED_FLOAT GetZoomSetting() override;
    void IncAchievementProgress(int id) override;

    // What the scenario and the texts of play ask of the game object.
    IScenarioWindow* GetScenarioWindow() override;
    CGameDataStorage* GetLevelDataStorage() const override { return levelData; }
    CQuandelParticleSystem2* GetHealthDisplayEffect() override;

    // Start-up steps.
    bool InitImageRotator();
    bool DefineSpriteSets();
    bool DefineParticleSystems();
    bool InitSaveResumeStorage();
    bool InitLevelData();

    // The loading screen's steps.
    int LoadFonts(int index);
    int ReLoadFontsLastStep();
    int InitMusicStreams();

    CommonString GetCommonUIDirectory();
    CApplicationData* AppData() const;
    // The current profile, or null when there is no valid one.
    TUserProfile* CurrentProfile() const override;
    int CreateNewUserProfile();
    bool IsLevelUnlocked(const CommonString& levelId) const;
    bool IsXperiaPlay() const { return false; }
    bool IsXperiaPlayWithExpandedControls() const { return false; }
    void SetLevelMusic(const CommonString&) {}

    // The named fonts, or the default font when the style file has no such
    // entry: a screen never draws with a null font.
    CBitmapFontText* GetBigFont() const;
    CBitmapFontText* GetGameplayFont() const override;
    CBitmapFontText* GetDialogFont() const override;

    // Screen switching.
    void SafeDeleteChildren();
    bool RunXWidget(int screen, XGameRoot*& slot, int param = 0);
    int StartNewGame(CommonString levelId);
    int RunDashGame(CommonString& levelId);
    int RunCratesGame(CommonString& levelId);
    int RunCountdownGame(CommonString& levelId);
    int RunSurvivalGame(CommonString& levelId);
    // The running gameplay window's operations, or null.
    IGameplayWindow* GameplayWindowOps() const;
    // Runs a switch that deletes screens (a resume, a restart) at once when
    // no screen is on the stack, else at the start of the next process step
    // or as soon as the screen that asked has returned. A switch that
    // answers false raises the finished flag.
    void DeferScreenSwitch(const std::function<bool()>& action);
    // Switches waiting for the screens on the stack to return.
    int GetNumPendingSwitches() const { return int(m_PendingSwitches.size()); }

    // Checkpoints, through the registered store.
    int SR_SaveResume(int kind) override;
    void SR_FlushSavedCheckPointToDisk();
    void SR_DeleteResume(int profileSlot, const CommonString& levelId, int kind);
    // The game's own checkpoint store (CheckpointStore.h); null before
    // start-up has bound the record file.
    CCheckpointStore* Checkpoints() const { return m_pCheckpoints; }
    int SR_GetRecordId(const CommonString& levelId, int kind);
    bool SR_IsResumeAvailable(const CommonString& levelId, int kind);
    bool SR_IsResumeAvailable(const CommonString& levelId);
    int SR_LoadResume(const CommonString& levelId, int kind);
    void SR_DeleteResume(int profileSlot);

    // The award banner.
    void StartAwardedMessage(int index);
    void ProcessAwardedMessage();
    void DrawAwardedMessage(IDibBitmap* target);

    // Effect indexes in the particle manager, in definition order.
    int effectBlood;
    int effectSmoke;
    int effectBossSmoke;
    int effectRocket;
    int effectJetpack;
    int effectMegabomb;
    int effectBlueTrace;
    int effectBlueHit;
    int effectSphereHit;
    int effectWaterStream;
    int effectEarth;
    int effectJumpTrace;
    int effectFireball;
    int effectCatchStar;
    int effectBloodCentre;
    int effectSnow;
    int effectJumpTraceSnow;
    int effectSnowWheels;
    int effectHudLife;
    int effectMenuSmoke;
    int effectMenuClouds;
    int effectPoliceRed;
    int effectPoliceBlue;
    // The last effect of the level range, which the gameplay window runs
    // with its camera.
    int lastGameplayEffect;

    CUILayout* uiLayout;
    CommonString imagesDirectory;
    CBitmapFontText* bigFont;
    CBitmapFontText* defaultFont;
    CBitmapFontText* gameplayFont;
    CBitmapFontText* dialogFont;
    CQuandelImageRotatorScaler* imageRotator;
    CSpriteSetManager* spriteSetManager;
    CQuandelParticleSystemManager2* particleSystems;
    CSoundManager* soundManager;
    CQuandelStorage* checkpointStorage;
    CGameDataStorage* levelData;
    CAchievementsManager* achievements;
    CStonefellNewsManager* newsManager;

    // The screens; at most one is set after a switch.
    XGameRoot* gameplayWindow;
    XGameRoot* loaderScreen;
    XGameRoot* startMenu;
    XGameRoot* aboutScreen;
    XGameRoot* mobileVersionsScreen;
    XGameRoot* campaignSelector;
    XGameRoot* miniGameSelector;
    XGameRoot* survivalSelector;

    CSpriteSet* awardBackground;
    bool bannerActive;
    int bannerFrame;
    int bannerDuration;
    FIXED_FLOAT_16 bannerScale;
    FIXED_FLOAT_16 bannerScaleFrom;
    FIXED_FLOAT_16 bannerScaleTo;
    FIXED_FLOAT bannerAlpha;
    IDibBitmap* bannerIcon;
    CommonString bannerTitle;

    CAdsEngine* adsEngine;
    int preloadedFontIndex;
    bool writeCheckpointsAtOnce;
    CSpriteSet* expandedControlsIcons;

private:
    // A navigation message whose switch waits until no screen is on the
    // stack; its level id already copied or taken over.
    struct TPendingSwitch
    {
        int code;
        bool hasLevelId;
        CommonString levelId;
        // A switch of its own instead of a navigation code.
        std::function<bool()> action;
    };

    // Counts the calls into screens in progress (their process step, their
    // input handlers, the back key's commands): a switch asked for inside
    // one would delete the caller under its feet.
    struct ScreenCall
    {
        explicit ScreenCall(CGame* game) : m_pGame(game) { m_pGame->m_nScreenCallDepth++; }
        ~ScreenCall() { m_pGame->m_nScreenCallDepth--; }
        CGame* m_pGame;
    };

    bool AnyScreenFading();
    void CarryOutSwitch(TPendingSwitch& entry);
    void CarryOutPendingSwitches();
    XGameRoot* MakeScreen(int screen, int param);
    int RunModeGame(int screen, CommonString& levelId);
    int RunLevelInWindow(const CommonString& levelId);
    void StartNewRun(const CommonString& levelId);
    bool SendCommand(CXElement* receiver, const char* buttonId);
    bool BackKeyOnGameplayWindow();
    bool BackKeyOnStartMenu();

    std::deque<TPendingSwitch> m_PendingSwitches;
    int m_nScreenCallDepth;
    // Made on first use over the rotator.
    CEngineObjectDrawer* m_pObjectDrawer;
    CCheckpointStore* m_pCheckpoints;
};
