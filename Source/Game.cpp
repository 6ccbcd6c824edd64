/*
 * Owns the managers, fonts and screens of the running game and decides which screen is on show.
 * Start-up builds the services in the order they need each other and ends by opening the loading
 * screen. A request to change screens becomes a queue entry while screen code is still running,
 * and is carried out at once otherwise, because a switch deletes the old screen before it makes
 * the new one. Saving, the award banner, the back key and the lookups for level objects all work
 * on the same member pointers, many of which may be null, so callers have to test what they get.
 */
#include "Game.h"

#include "AchievementsManager.h"
#include "AdsEngine.h"
#include "ApplicationData.h"
#include "BitmapFont.h"
#include "CheckpointStore.h"
#include "DibBitmap.h"
#include "EngineLog.h"
#include "FireBall.h"
#include "FrontEndScreens.h"
#include "GameDataStorage.h"
#include "GameWidgets.h"
#include "GameplayModes.h"
#include "GameplayWindow.h"
#include "ISoundSystem.h"
#include "NewsEngine.h"
#include "OGLES_globals.h"
#include "ObjectDrawer.h"
#include "QuandelImageRotatorScaler.h"
#include "QuandelParticleSystemManager2.h"
#include "QuandelRecordFile.h"
#include "SoundManager.h"
#include "SpriteSet.h"
#include "UILayout.h"
#include "UpgradeManager.h"
#include "UpgradeWidgets.h"
#include "iPhoneFunctions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
TGameScreenMaker g_ScreenMakers[GAME_SCREEN_COUNT] = {};
// Borrowed, not owned: the game calls through this pointer but does not delete it.
ICheckpointStore* g_pCheckpointStore = nullptr;

// A game step that fails says which one, once: the engine's start-up has
// its own numbered codes, the game's steps only return 0.
bool StartupStep(bool ok, const char* what)
{
    if (!ok)
        EngineLog(LOG_ERROR, "Game", "%s: start-up step failed", what);
    return ok;
}

// The effect table: tag, file and the member that keeps its index.
struct TEffectDefinition
{
    const char* tag;
    const char* file;
    int CGame::*index;
};

// The tag alone does not tell effects apart, since several rows share one and differ only in their
// file. Row order matters too: the effects get their manager indexes in this order, and
// kLastGameplayEffectDefinition counts rows from the top.
const TEffectDefinition kEffects[GAME_EFFECT_COUNT] = {
    {"death_blood", "Effects\\animation_blood.pfd", &CGame::effectBlood},
    {"_smoke", "Effects\\animation_smoke.pfd", &CGame::effectSmoke},
    {"_smoke", "Effects\\animation_boss_smoke.pfd", &CGame::effectBossSmoke},
    {"_smoke", "Effects\\animation_rocket.pfd", &CGame::effectRocket},
    {"jetpack", "Effects\\eff_jetpack_engine.pfd", &CGame::effectJetpack},
    {"_smoke", "Effects\\eff_megabomb.pfd", &CGame::effectMegabomb},
    {"bluetr", "Effects\\eff_blue_trace.pfd", &CGame::effectBlueTrace},
    {"bluehit", "Effects\\eff_blue_hitground.pfd", &CGame::effectBlueHit},
    {"bluehit2", "Effects\\eff_sphere_hit2.pfd", &CGame::effectSphereHit},
    {"_water_stream", "Effects\\animation_water_stream.pfd", &CGame::effectWaterStream},
    {"_earth", "Effects\\animation_earth.pfd", &CGame::effectEarth},
    {"_earth", "Effects\\animation_jump_trace.pfd", &CGame::effectJumpTrace},
    {"_fireball", "Effects\\animation_fireball.pfd", &CGame::effectFireball},
    {"_catch_star", "Effects\\animation_catch_star.pfd", &CGame::effectCatchStar},
    {"_blood_center", "Effects\\animation_blood_center.pfd", &CGame::effectBloodCentre},
    {"_snow", "Effects\\animation_snow.pfd", &CGame::effectSnow},
    {"_snow", "Effects\\animation_jump_trace_snow.pfd", &CGame::effectJumpTraceSnow},
    {"snowwh", "Effects\\eff_snow_wheels.pfd", &CGame::effectSnowWheels},
    {"_blood_center", "Effects\\animation_hud_life.pfd", &CGame::effectHudLife},
    {"_blood_center", "Effects\\eff_sm_smoke.pfd", &CGame::effectMenuSmoke},
    {"_blood_center", "Effects\\eff_sm_clouds.pfd", &CGame::effectMenuClouds},
    {"_blood_center", "Effects\\eff_sm_police_red.pfd", &CGame::effectPoliceRed},
    {"_blood_center", "Effects\\eff_sm_police_blue.pfd", &CGame::effectPoliceBlue},
};
// Row 17, counted from 0, is the snow wheels effect. The five rows after it, the HUD life and the
// menu effects, lie past the mark. A row inserted above it means raising this number as well, or
// lastGameplayEffect will point one effect too low.
const int kLastGameplayEffectDefinition = 17;

// The layout root each screen shows while its own class is missing.
struct TScreenLayout
{
    const char* file;
    const char* rootId;
};

// Only the location selector looks at param. The default case serves the gameplay screens,
// whatever their mode. The strings are literals, so the returned pointers stay valid for good.
TScreenLayout StandInLayout(int screen, int param)
{
    static const char* const selectorRoots[3] = {"root_location_sel", "root_minigame_sel",
                                                 "root_survival_sel"};
    switch (screen)
    {
    case GAME_SCREEN_LOADER:
        return {"ui_screens.txt", "root_loader"};
    case GAME_SCREEN_START_MENU:
        return {"ui_main.txt", "root_startmenu"};
    case GAME_SCREEN_LOCATION_SELECTOR:
        // A param outside 0 to 2 falls back to the first root: 2 gives root_survival_sel, while 3
        // or -1 gives root_location_sel.
        return {"ui_screens.txt", selectorRoots[param >= 0 && param < 3 ? param : 0]};
    case GAME_SCREEN_ABOUT:
        return {"ui_screens.txt", "root_about"};
    case GAME_SCREEN_MOBILE_VERSIONS:
        return {"ui_screens.txt", "root_phones"};
    default:
        return {"ui_gameplay.txt", "root_GAMEPLAY"};
    }
}

// A screen whose own class has not registered: its bare layout root, or an
// empty black root when the layout has no such root. The stand-in loader
// still loads the fonts and asks for the start menu, so the whole flow
// runs on the demo pack.
class CXStandInScreen : public XGameRoot
{
public:
    CXStandInScreen(CGame* game, int screen, int param)
        : XGameRoot(game), m_nScreen(screen), m_nParam(param), m_bLoaded(false)
    {
    }

    bool OnInitElement() override
    {
        if (!XGameRoot::OnInitElement())
            return false;
        const TScreenLayout layout = StandInLayout(m_nScreen, m_nParam);
        CommonString file(layout.file);
        TTemplate* cached = GetCachedTemplate(file.GetDataConst());
        TWidget* root = cached ? cached->GetWidget(layout.rootId) : nullptr;
        // The file may be absent or may use this id for another kind of widget, so only an entry
        // of root type is passed to InitRoot.
        if (root && root->type == WIDGET_TYPE_ROOT)
            return InitRoot(file, layout.rootId) == 1;
        // Without a usable root the element takes the full screen size, starts its fade-in and
        // reports success, so the switch that asked for it does not count as failed.
        SetPosition(0, 0, m_pGame->m_nScreenWidth, m_pGame->m_nScreenHeight);
        StartEffectIn();
        return true;
    }

    // Does the loader's work in a single step, after the base class has had its turn. Any screen
    // other than the loader stops there.
    void RunProcess() override
    {
        XGameRoot::RunProcess();
        if (m_nScreen != GAME_SCREEN_LOADER || m_bLoaded)
            return;
        // Raised before the work starts, so that neither a failure nor a later tick runs the
        // loading a second time.
        m_bLoaded = true;
        CGame* game = Game();
        if (!game)
            return;
        // The font that ReLoadFonts has already loaded is skipped. A missing layout ends the loop
        // at once and is caught by ReLoadFontsLastStep, which returns 0 for it.
        for (int i = 0; game->uiLayout && i < game->uiLayout->fontCount; i++)
            if (i != game->preloadedFontIndex && !game->LoadFonts(i))
            {
                game->SetFinished(1);
                return;
            }
        if (!game->ReLoadFontsLastStep())
        {
            game->SetFinished(1);
            return;
        }
        // The last argument asks for a held message: the request is stored with this screen and
        // its fade-out begins, so the screen is not replaced in the middle of its own RunProcess.
        game->SendMessage(game, GMSG_SHOW_START_MENU, 0, 0, true);
    }

private:
    int m_nScreen;
    int m_nParam;
    bool m_bLoaded;
};

// Gives null for a null element, for one that is no widget, and for a root that is not an
// XGameRoot. The tests must stay in this order, because the static_cast to XWidget is valid only
// after IsWidget has said yes.
XGameRoot* AsScreenRoot(CXElement* element)
{
    if (!element || !element->IsWidget() || !static_cast<XWidget*>(element)->IsRoot())
        return nullptr;
    return dynamic_cast<XGameRoot*>(element);
}

// Decides which messages OnMessage takes over as screen switches; the others go on to the engine
// base. A code listed here also needs a case in CarryOutSwitch, or it ends in the default there
// and is dropped without an error being logged.
bool IsNavigationCode(int code)
{
    switch (code)
    {
    case GMSG_SHOW_LOADER:
    case GMSG_SHOW_START_MENU:
    case GMSG_SHOW_LEADERBOARDS:
    case GMSG_START_NEW_GAME:
    case GMSG_START_SURVIVAL:
    case GMSG_SHOW_CAMPAIGN_SELECTOR:
    case GMSG_SHOW_MINIGAME_SELECTOR:
    case GMSG_SHOW_SURVIVAL_SELECTOR:
    case GMSG_SHOW_ABOUT:
    case GMSG_RUN_LEVEL:
    case GMSG_START_DASH:
    case GMSG_START_CRATES:
    case GMSG_START_COUNTDOWN:
    case GMSG_SHOW_MOBILE_VERSIONS:
        return true;
    default:
        return false;
    }
}

XWidget* FindIn(XGameRoot* screen, const char* id)
{
    return screen ? screen->FindChildWithWidgetId(id) : nullptr;
}
} // namespace

void RegisterGameScreen(int screen, TGameScreenMaker make)
{
    if (screen >= 0 && screen < GAME_SCREEN_COUNT)
        g_ScreenMakers[screen] = make;
}

// Null means either an unregistered screen or an id out of range; the caller cannot tell which.
TGameScreenMaker FindGameScreen(int screen)
{
    return screen >= 0 && screen < GAME_SCREEN_COUNT ? g_ScreenMakers[screen] : nullptr;
}

// Null puts the game's own store back in charge. The caller keeps ownership and must leave the
// store alive, or unregister it, until the game object is gone, because the destructor still saves
// through it.
void RegisterCheckpointStore(ICheckpointStore* store)
{
    g_pCheckpointStore = store;
}

// The makers are registered before the object exists, so that they are in place when Init opens
// the loading screen. The result is null when memory runs out.
CGameBase* CreateGameObject()
{
    RegisterFrontEndScreens();
    RegisterGameplayWindow();
    RegisterGameplayModeWindows();
    return new (std::nothrow) CGame();
}

// ---------------------------------------------------------------------------
// Construction and destruction

CGame::CGame()
    : effectBlood(-1), effectSmoke(-1), effectBossSmoke(-1), effectRocket(-1), effectJetpack(-1),
      effectMegabomb(-1), effectBlueTrace(-1), effectBlueHit(-1), effectSphereHit(-1), effectWaterStream(-1),
      effectEarth(-1), effectJumpTrace(-1), effectFireball(-1), effectCatchStar(-1), effectBloodCentre(-1),
      effectSnow(-1), effectJumpTraceSnow(-1), effectSnowWheels(-1), effectHudLife(-1), effectMenuSmoke(-1),
      effectMenuClouds(-1), effectPoliceRed(-1), effectPoliceBlue(-1), lastGameplayEffect(-1),
      uiLayout(nullptr), bigFont(nullptr), defaultFont(nullptr), gameplayFont(nullptr), dialogFont(nullptr),
      imageRotator(nullptr), spriteSetManager(nullptr), particleSystems(nullptr), soundManager(nullptr),
      checkpointStorage(nullptr), levelData(nullptr), achievements(nullptr), newsManager(nullptr),
      gameplayWindow(nullptr), loaderScreen(nullptr), startMenu(nullptr), aboutScreen(nullptr),
      mobileVersionsScreen(nullptr), campaignSelector(nullptr), miniGameSelector(nullptr),
      survivalSelector(nullptr), awardBackground(nullptr), bannerActive(false), bannerFrame(0),
      bannerDuration(AWARD_BANNER_TICKS), bannerIcon(nullptr), adsEngine(nullptr), preloadedFontIndex(0),
      writeCheckpointsAtOnce(true), expandedControlsIcons(nullptr), m_nScreenCallDepth(0),
      m_pObjectDrawer(nullptr), m_pCheckpoints(nullptr)
{
    m_bUseHardwareRenderTarget = true;
    m_bShowFrameRate = false;
    m_bScaledRendering = true;
    m_bAllowIPad480x360 = true;
    m_bAutoRotate = true;
    m_bTrueColorTextures = false;
    m_bTrueColorOpaqueTextures = true;
    m_bReleasePixelsAfterUpload = true;
    m_bSingleResourcePack = true;
    m_nResolutionId = 0;
    m_bKeyRepeat = true;
    m_nKeyRepeatDelay = 10;
    SetFpsControl(30, true, false);
}

// Also runs on an object whose Init stopped halfway, which works because the pointers start out
// null. Saving comes first, while the screens, the profile and the stores still exist; then the
// screens go, and after them the services they draw and play through.
CGame::~CGame()
{
    SafeDelete(adsEngine);
    SR_SaveResume(0);
    SR_FlushSavedCheckPointToDisk();
    SaveAppData();
    // Requests still waiting are dropped, since carrying one out would build a new screen during
    // the teardown.
    m_PendingSwitches.clear();
    SafeDeleteChildren();
    // The background set and the icon were borrowed from the sprite set manager, so they are
    // cleared here and not deleted.
    awardBackground = nullptr;
    bannerIcon = nullptr;
    SafeDelete(achievements);
    // The news manager writes its cache as it goes.
    SafeDelete(newsManager);
    SafeDelete(levelData);
    SafeDelete(particleSystems);
    SafeDelete(m_pObjectDrawer);
    SafeDelete(imageRotator);
    SafeDelete(spriteSetManager);
    SafeDelete(uiLayout);
    if (CApplicationData* data = AppData())
        data->SetUserProfileRemovalListener(nullptr);
    // This object was the removal listener, so it can go only after the application data has been
    // told to forget it.
    SafeDelete(m_pCheckpoints);
    SafeDelete(checkpointStorage);
    SafeDelete(soundManager);
    // The stream slots die with the sound system the engine base deletes.
    for (int& index : g_cs_OGG_LoadedIndexes)
        index = -1;
}

// ---------------------------------------------------------------------------
// Start-up

bool CGame::Init(int width, int height)
{
    InitRandoms();
    RegisterUpgradeWidgets();
    if (!CGameBase::Init(width, height))
        return false;
    // The rotator must come before the particle effects, whose manager is handed the pointer. The
    // || chain stops at the first step that fails, so later steps do not run on missing parts, and
    // whatever was built so far is left for the destructor to delete.
    if (!StartupStep(InitImageRotator(), "image rotator") ||
        !StartupStep(DefineSpriteSets(), "sprite sets") ||
        !StartupStep(DefineParticleSystems(), "particle effects"))
        return false;
    soundManager = new (std::nothrow) CSoundManager(this);
    // The allocation does not throw, so the null test is part of the step: lack of memory is
    // reported in the same way as sounds that cannot be defined.
    if (!StartupStep(soundManager && soundManager->DefineSounds(), "sound effects") ||
        !StartupStep(InitSaveResumeStorage(), "checkpoint store") ||
        !StartupStep(InitLevelData(), "level catalogues"))
        return false;
    achievements = new (std::nothrow) CAchievementsManager(this);
    if (!StartupStep(achievements && achievements->PostConstruct(), "achievements"))
        return false;
    newsManager = new (std::nothrow) CStonefellNewsManager(this);
    if (!StartupStep(newsManager && newsManager->Init(const_cast<char*>("Tunnelrex")), "news"))
        return false;
    awardBackground = spriteSetManager->GetSpriteSetNamed("AchAwardedBg");
    if (!StartupStep(awardBackground != nullptr, "sprite set AchAwardedBg"))
        return false;
    // Optional, unlike the banner background above: null is stored and start-up goes on.
    expandedControlsIcons = spriteSetManager->GetSpriteSetNamed("xperia_icons");
    // The first screen opens through the same path as every later switch, except that its failure
    // makes Init fail.
    return StartupStep(RunXWidget(GAME_SCREEN_LOADER, loaderScreen), "loading screen");
}

bool CGame::InitImageRotator()
{
    imageRotator = new (std::nothrow) CQuandelImageRotatorScaler(this, 36000);
    if (!imageRotator)
        return false;
    // A rotator that cannot be initialised is deleted at once, so a non-null imageRotator is one
    // that can be used. The banner drawing and GetObjectDrawer depend on this, as they test only
    // for null.
    if (!imageRotator->Initialize())
    {
        SafeDelete(imageRotator);
        return false;
    }
    imageRotator->SetQuality(2);
    return true;
}

bool CGame::DefineSpriteSets()
{
    spriteSetManager = new (std::nothrow) CSpriteSetManager(this, 40);
    if (!spriteSetManager)
        return false;
    // The first list that does not return 1 fails the whole step. The manager made above is then
    // kept until the destructor runs.
    for (const char* file : {"sprites_ui.txt", "sprite_atlases.txt", "sprites_gameplay.txt"})
        if (AddSpriteSetsFromFile(this, GetCommonUIDirectory() + file) != 1)
            return false;
    return true;
}

bool CGame::DefineParticleSystems()
{
    particleSystems = new (std::nothrow) CQuandelParticleSystemManager2(this, imageRotator, 20);
    if (!particleSystems)
        return false;
    for (int i = 0; i < GAME_EFFECT_COUNT; i++)
    {
        if (particleSystems->AddParticleSystemDefenition(kEffects[i].tag, kEffects[i].file) != 1)
            return false;
        // The new system is the last in the manager, so its index is the count less one: with 5
        // systems after the call, 4 is stored. The table's member pointer picks which effect field
        // of this object receives it.
        this->*kEffects[i].index = particleSystems->GetNumParticleSystems() - 1;
        if (i == kLastGameplayEffectDefinition)
            lastGameplayEffect = particleSystems->GetNumParticleSystems() - 1;
    }
    return true;
}

// Both the storage and the store built here are owned by the game. The application data should
// exist before this runs: without it the step still succeeds, but the store does not hear of
// removed profiles.
bool CGame::InitSaveResumeStorage()
{
    checkpointStorage = new (std::nothrow) CQuandelStorage(this);
    if (!checkpointStorage)
        return false;
    CommonString path = GetSaveDirectory() + "saveresume.dat";
    // The path has to be set before the damage check, which works on this storage.
    checkpointStorage->SetPathAndCRC(path.GetDataConst(), nullptr);
    // Once, here: a damaged store would refuse every checkpoint for good.
    CCheckpointStore::SetDamagedStoreAside(checkpointStorage);
    m_pCheckpoints = new (std::nothrow) CCheckpointStore(this);
    if (!m_pCheckpoints)
        return false;
    // A removed profile's runs go with it: the next profile gets its id.
    if (CApplicationData* data = AppData())
        data->SetUserProfileRemovalListener(m_pCheckpoints);
    return true;
}

// Each list of levels is loaded before the details that go with it, and the && chain stops at the
// first failure. The campaign list is also where CreateNewUserProfile finds the level a new player
// starts with.
bool CGame::InitLevelData()
{
    levelData = new (std::nothrow) CGameDataStorage(this);
    return levelData && levelData->LoadLevelsList(CommonString("levels")) && levelData->LoadLevelsInfo() &&
           levelData->LoadMiniGameLevelsList(CommonString("minigames")) &&
           levelData->LoadMiniGameLevelsInfo() &&
           levelData->LoadSurvivalLevelsList(CommonString("survival_levels")) &&
           levelData->LoadSurvivalLevelsInfo();
}

// The object is kept through the general m_pAppData pointer, and AppData casts it back to its real
// type.
bool CGame::CreateApplicationData()
{
    CApplicationData* data = new (std::nothrow) CApplicationData();
    if (!data)
        return false;
    data->SetGamePtr(this);
    m_pAppData = data;
    return true;
}

bool CGame::InitUILayout()
{
    uiLayout = new (std::nothrow) CUILayout(this);
    if (!uiLayout)
        return false;
    return uiLayout->LoadFromUILayoutFile(GetUIDirectory() + "styles.txt") == 1;
}

// Loads only font 0, so that there is something to write with while the loading screen fetches the
// others. ReLoadFontsLastStep completes the work once they are there.
bool CGame::ReLoadFonts()
{
    if (!uiLayout)
        return false;
    preloadedFontIndex = 0;
    if (LoadFonts(0) != 1)
        return false;
    uiLayout->PrepareFontPointersForStyles();
    return true;
}

// Returns 1 not only after loading but also when there is nothing to do: no layout, an index out
// of range, an empty entry or a font already present. A 0 therefore means a real failure, either
// of memory or of the file, and the entry is left without a font.
int CGame::LoadFonts(int index)
{
    if (!uiLayout || index < 0 || index >= uiLayout->fontCount)
        return 1;
    UILayout_FontData* entry = uiLayout->fonts[index];
    if (!entry || entry->font)
        return 1;
    CBitmapFontText* font = new (std::nothrow) CBitmapFontText(this);
    if (!font)
        return 0;
    CommonString path = GetImagesDirectory() + entry->file;
    if (!font->LoadFont(path.GetDataConst()))
    {
        delete font;
        return 0;
    }
    // An added height of 0 keeps the line spacing the font already has. The added width has no
    // such exception: it is taken as it stands, 0 included.
    if (entry->addHeight != 0)
        font->lineSpacing = entry->addHeight;
    font->charSpacing = entry->addWidth;
    // Stored only after loading has succeeded, because a non-null font is what marks the entry as
    // done.
    entry->font = font;
    return 1;
}

int CGame::ReLoadFontsLastStep()
{
    if (!uiLayout)
        return 0;
    UILayout_FontData* defaultEntry = uiLayout->GetDefaultFont();
    if (!defaultEntry || !defaultEntry->font)
        return 0;
    defaultFont = defaultEntry->font;
    defaultFont->SetSpaceWidthAsCharBC('t');
    // Each named font is optional, but one the style file names must load.
    if (UILayout_FontData* big = uiLayout->GetFontById(CommonString("FontBig")))
    {
        if (!big->font)
            return 0;
        bigFont = big->font;
        bigFont->SetSpaceWidthAsCharBC('I');
    }
    // No member keeps the button font. It is looked up here only to set the width of its space.
    if (UILayout_FontData* button = uiLayout->GetFontById(CommonString("FontButton")))
    {
        if (!button->font)
            return 0;
        button->font->SetSpaceWidthAsCharABC('I');
    }
    if (UILayout_FontData* gameplay = uiLayout->GetFontById(CommonString("FontGameplay")))
    {
        if (!gameplay->font)
            return 0;
        gameplayFont = gameplay->font;
    }
    if (UILayout_FontData* dialog = uiLayout->GetFontById(CommonString("FontDialog")))
    {
        if (!dialog->font)
            return 0;
        dialogFont = dialog->font;
        dialogFont->SetSpaceWidthAsCharABC('I');
    }
    // The style pointers are prepared a second time, because the first pass in ReLoadFonts ran
    // before the other fonts were loaded.
    uiLayout->PrepareFontPointersForStyles();
    return 1;
}

// Fills g_cs_OGG_LoadedIndexes, which maps a track number to the slot the sound system gave it.
// The first track that fails ends the loop with 0, and the tracks loaded before it keep their
// slots.
int CGame::InitMusicStreams()
{
    if (!m_pSoundSystem)
        return 0;
    for (int track = 0; track < MUSIC_COUNT; track++)
    {
        CommonString path = GetSoundsDirectory() + g_cs_OGG_FileNames[track];
        const int slot = m_pSoundSystem->LoadStream(path.GetData());
        if (slot < 0)
            return 0;
        g_cs_OGG_LoadedIndexes[track] = slot;
    }
    return 1;
}

// Uses the default font when the style file names no FontBig. The result can still be null before
// ReLoadFontsLastStep has run. The two getters below follow the same rule.
CBitmapFontText* CGame::GetBigFont() const
{
    return bigFont ? bigFont : defaultFont;
}

CBitmapFontText* CGame::GetGameplayFont() const
{
    return gameplayFont ? gameplayFont : defaultFont;
}

CBitmapFontText* CGame::GetDialogFont() const
{
    return dialogFont ? dialogFont : defaultFont;
}

// ---------------------------------------------------------------------------
// Player data

CApplicationData* CGame::AppData() const
{
    // Null while there is no application data or when it is of another type, so callers test the
    // result.
    return dynamic_cast<CApplicationData*>(m_pAppData);
}

TUserProfile* CGame::CurrentProfile() const
{
    CApplicationData* data = AppData();
    return data ? data->GetCurrentUserProfile() : nullptr;
}

// Returns the new slot, or -1 when none could be added. The first campaign level is unlocked at
// once, so that a new player has something to play. With no level data, or an empty first id, the
// profile is still created but nothing is unlocked.
int CGame::CreateNewUserProfile()
{
    CApplicationData* data = AppData();
    if (!data)
        return -1;
    const int slot = data->AddUserProfile();
    if (slot < 0)
        return -1;
    if (levelData)
    {
        CommonString first = levelData->GetLevelIdAt(0);
        bool added = false;
        if (first.Length() > 0)
            data->m_UserProfiles[slot].AddUnlockedLevelId(first.GetDataConst(), added);
    }
    return slot;
}

// With no current profile, or with an empty id, the level counts as locked.
bool CGame::IsLevelUnlocked(const CommonString& levelId) const
{
    TUserProfile* profile = CurrentProfile();
    if (!profile || levelId.Length() == 0)
        return false;
    return profile->IsLevelUnlocked(levelId.GetDataConst());
}

// Only a failure is recorded, by marking the report as pending. A success does not clear a mark
// left by an earlier failure.
void CGame::GC_NotifyScoreReport(bool ok)
{
    if (TUserProfile* profile = CurrentProfile())
        if (!ok)
            profile->m_bScoreReportPending = true;
}

void CGame::GC_NotifyAchievementReport(bool ok)
{
    if (TUserProfile* profile = CurrentProfile())
        if (!ok)
            profile->m_bAchievementReportPending = true;
}

// ---------------------------------------------------------------------------
// The frame

int CGame::RunGameCycle()
{
    // Read before the base cycle, to tell a flag raised during this cycle from an older one.
    // Raised in cycle 5, it survives the end of 5 because this value was false, and is lowered at
    // the end of 6.
    const bool raisedBefore = g_bUpdateTextureParametersAfterContextLoss != 0;
    const int result = CGameBase::RunGameCycle();
    // The flag stays up for one whole cycle after it was raised.
    if (raisedBefore && g_bUpdateTextureParametersAfterContextLoss)
        g_bUpdateTextureParametersAfterContextLoss = 0;
    return result;
}

// One step of the game's logic. Only the active element is run, with the waiting screen switches
// carried out before it and again after it.
void CGame::RunProcess()
{
    // Switches asked for from input handlers since the last step.
    CarryOutPendingSwitches();
    ProcessIPhoneRotation();
    if (m_bKeyRepeat)
        ProcessPressedKeys();
    if (CXElement* focus = GetActiveObjectPtr())
    {
        // The guard lives only inside these braces. A switch the screen asks for meanwhile is
        // queued, because deleting the screen here would destroy an object whose method is still
        // running; once the guard is gone, the call below can carry the switch out.
        ScreenCall call(this);
        XGameRoot* root = AsScreenRoot(focus);
        // When RunEffectProgress returns true the tick is used up by the fade, and the screen's
        // own RunProcess is skipped. An active element that is not a screen root has no fade and
        // is always run.
        if (!root || !root->RunEffectProgress())
            focus->RunProcess();
    }
    // The screen that asked has returned: its switch runs before anything
    // draws it again.
    CarryOutPendingSwitches();
    // The banner belongs to the game and not to a screen, so it keeps running across a screen
    // switch.
    if (bannerActive)
        ProcessAwardedMessage();
    if (adsEngine)
        adsEngine->RunProcessAd();
}

void CGame::Draw()
{
    if (!m_bVisible)
        return;
    // A game that is transparent or modal itself makes its children transparent too, but only
    // while they are drawn: each child's own setting is read first and put back afterwards.
    const bool lend = IsTransparent() || m_bModal;
    for (int i = 0; i < m_Children.GetCount(); i++)
    {
        CXElement* child = m_Children[i];
        if (!child)
            continue;
        const bool wasTransparent = child->IsTransparent();
        if (lend)
            child->SetTransparent(true);
        if (child->IsVisible())
        {
            // During a fade the effect draws the screen in place of its normal Draw.
            XGameRoot* root = AsScreenRoot(child);
            if (root && root->IsEffectRunning())
                root->DrawEffectProgress();
            else
                child->Draw();
        }
        if (lend)
            child->SetTransparent(wasTransparent);
    }
    // Drawn after the children, so that it lies on top of whichever screen is showing.
    if (bannerActive)
        DrawAwardedMessage(m_pScreenBitmap);
}

// Looks at every child, not just the active one, so a fade in any screen is enough to block the
// pointer.
bool CGame::AnyScreenFading()
{
    for (int i = m_Children.GetCount() - 1; i >= 0; i--)
    {
        XGameRoot* root = AsScreenRoot(m_Children[i]);
        if (root && root->IsEffectRunning())
            return true;
    }
    return false;
}

// Has no fade test, unlike the two pointer handlers below, so keys still reach the screens during
// a fade.
bool CGame::NotifyKeyEvent(int key, int event)
{
    ScreenCall call(this);
    return CGameBase::NotifyKeyEvent(key, event);
}

// A touch during a fade is reported as handled and goes no further, so a screen on its way in or
// out cannot be pressed.
bool CGame::NotifyPointerEvent(int x, int y, int type)
{
    if (AnyScreenFading())
        return true;
    ScreenCall call(this);
    return CGameBase::NotifyPointerEvent(x, y, type);
}

// Follows the same fade rule, but passes the event to the version in CXElement and not to the one
// in CGameBase.
bool CGame::NotifyMultiTouchPointerEvent(int x, int y, int touch, int type)
{
    if (AnyScreenFading())
        return true;
    ScreenCall call(this);
    return CXElement::NotifyMultiTouchPointerEvent(x, y, touch, type);
}

// Does nothing unless a gameplay window is open, as no other screen has a run to pause.
void CGame::Pause()
{
    if (IGameplayWindow* window = GameplayWindowOps())
    {
        ScreenCall call(this);
        window->Pause();
    }
}

// Saves the run, writes it to disk, then lets the news manager save. It returns true whatever the
// outcome of these calls.
bool CGame::SaveResume()
{
    SR_SaveResume(0);
    SR_FlushSavedCheckPointToDisk();
    if (newsManager)
        newsManager->SaveResume();
    return true;
}

// ---------------------------------------------------------------------------
// Screen switching

int CGame::SendMessage(CXElement* target, int code, intptr_t wparam, intptr_t lparam, bool hold)
{
    // A held message is not delivered now. The search runs from the last child, which is drawn on
    // top, and the first screen root found stores the message and starts to fade out. When there
    // is no screen root at all, the message is sent at once like any other.
    if (hold)
        for (int i = m_Children.GetCount() - 1; i >= 0; i--)
        {
            XGameRoot* root = AsScreenRoot(m_Children[i]);
            if (!root)
                continue;
            // A second press within the fade is dropped: one switch only.
            if (root->IsEffectRunning())
                return 1;
            root->SetupSavedMessage(target, code, wparam, lparam, false);
            root->StartEffectOut();
            return 1;
        }
    return CXElement::SendMessage(target, code, wparam, lparam, hold);
}

// Turns a navigation message into a queue entry and passes any other message to the base. The
// level id travels in lparam for GMSG_RUN_LEVEL and in wparam for the other codes. Since a
// non-zero wparam is read as a pointer to text, senders of a plain screen change must pass 0
// there.
int CGame::OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam)
{
    if (!IsNavigationCode(code))
        return CGameBase::OnMessage(sender, code, wparam, lparam);
    TPendingSwitch entry;
    entry.code = code;
    entry.hasLevelId = false;
    if (code == GMSG_SHOW_LEADERBOARDS || code == GMSG_RUN_LEVEL)
    {
        // The sender gave up a malloc'd text.
        char* text = reinterpret_cast<char*>(code == GMSG_RUN_LEVEL ? lparam : wparam);
        if (text)
        {
            // The string takes the buffer over, so the sender must not free or use it after this
            // message.
            entry.levelId.Attach(text);
            entry.hasLevelId = true;
        }
    }
    else if (const char* text = reinterpret_cast<const char*>(wparam))
    {
        entry.levelId = text;
        entry.hasLevelId = true;
    }
    // A depth above 0 means that screen code is still on the call stack, and the switch would
    // delete that screen beneath it. The 1 returned here says only that the request was accepted,
    // as the switch has not happened yet.
    if (m_nScreenCallDepth > 0)
    {
        m_PendingSwitches.push_back(entry);
        return 1;
    }
    CarryOutSwitch(entry);
    return 1;
}

// Puts a switch that is written as a function through the same queue as the navigation codes,
// under the same depth rule. The function returns false on failure, which CarryOutSwitch treats
// like any failed switch. An empty function is ignored.
void CGame::DeferScreenSwitch(const std::function<bool()>& action)
{
    if (!action)
        return;
    TPendingSwitch entry;
    // Stands for no navigation code, as the action does all the work.
    entry.code = 0;
    entry.hasLevelId = false;
    entry.action = action;
    if (m_nScreenCallDepth > 0)
    {
        m_PendingSwitches.push_back(entry);
        return;
    }
    CarryOutSwitch(entry);
}

void CGame::CarryOutPendingSwitches()
{
    while (!m_PendingSwitches.empty())
    {
        // The entry is taken off the queue before it runs, since carrying it out may add further
        // entries. Those are handled by the same loop, in the order they were asked for.
        TPendingSwitch entry = m_PendingSwitches.front();
        m_PendingSwitches.pop_front();
        CarryOutSwitch(entry);
    }
}

// Runs the entry's action if it has one, then the screen change for its code. Each failure ends in
// the same place at the bottom, where it is logged and the game is finished.
void CGame::CarryOutSwitch(TPendingSwitch& entry)
{
    bool ok = true;
    if (entry.action)
        ok = entry.action();
    switch (entry.code)
    {
    case GMSG_SHOW_LOADER:
        ok = RunXWidget(GAME_SCREEN_LOADER, loaderScreen);
        break;
    case GMSG_SHOW_START_MENU:
        ok = RunXWidget(GAME_SCREEN_START_MENU, startMenu);
        break;
    case GMSG_SHOW_LEADERBOARDS:
        // The leaderboards are a dialog of the start menu, so the menu is opened first, its action
        // then opens the dialog, and last the dialog jumps to the level. Without a level id only
        // the start menu appears, and a dialog that cannot be found is not counted as a failure.
        ok = RunXWidget(GAME_SCREEN_START_MENU, startMenu);
        if (ok && startMenu && entry.hasLevelId)
        {
            startMenu->DoAction(CommonString("ui_main.txt"), CommonString("acn_main_2_leaderboards"));
            if (ILeaderBoardsDialog* dialog =
                    dynamic_cast<ILeaderBoardsDialog*>(FindIn(startMenu, "dlg_LeaderBoards")))
                dialog->JumpToScoresForLevel(entry.levelId);
        }
        break;
    case GMSG_START_NEW_GAME:
        ok = StartNewGame(entry.levelId) != 0;
        break;
    case GMSG_START_SURVIVAL:
        // The session record is reset before the window is built, so that the window does not set
        // itself up from the previous run's data. The dash, crates and countdown cases below do
        // the same.
        StartNewRun(entry.levelId);
        ok = RunSurvivalGame(entry.levelId) != 0;
        break;
    case GMSG_SHOW_CAMPAIGN_SELECTOR:
        // The three selectors are one screen class told apart by the last argument: 0 for the
        // campaign, 1 for the mini-games and 2 for survival. Each has its own slot, which the back
        // key later looks at.
        ok = RunXWidget(GAME_SCREEN_LOCATION_SELECTOR, campaignSelector, 0);
        break;
    case GMSG_SHOW_MINIGAME_SELECTOR:
        ok = RunXWidget(GAME_SCREEN_LOCATION_SELECTOR, miniGameSelector, 1);
        break;
    case GMSG_SHOW_SURVIVAL_SELECTOR:
        ok = RunXWidget(GAME_SCREEN_LOCATION_SELECTOR, survivalSelector, 2);
        break;
    case GMSG_SHOW_ABOUT:
        ok = RunXWidget(GAME_SCREEN_ABOUT, aboutScreen);
        break;
    case GMSG_RUN_LEVEL:
        // No StartNewRun here, unlike the other cases that start a level: the session record is
        // left as it is.
        ok = RunModeGame(GAME_SCREEN_GAMEPLAY, entry.levelId) != 0;
        break;
    case GMSG_START_DASH:
        StartNewRun(entry.levelId);
        ok = RunDashGame(entry.levelId) != 0;
        break;
    case GMSG_START_CRATES:
        StartNewRun(entry.levelId);
        ok = RunCratesGame(entry.levelId) != 0;
        break;
    case GMSG_START_COUNTDOWN:
        StartNewRun(entry.levelId);
        ok = RunCountdownGame(entry.levelId) != 0;
        break;
    case GMSG_SHOW_MOBILE_VERSIONS:
        ok = RunXWidget(GAME_SCREEN_MOBILE_VERSIONS, mobileVersionsScreen);
        break;
    default:
        break;
    }
    if (!ok)
    {
        if (entry.action)
            EngineLog(LOG_ERROR, "Game", "a deferred screen switch failed");
        else
            EngineLog(LOG_ERROR, "Game", "screen switch %d failed", entry.code);
        // A switch that fails while building its screen has already deleted the old one, so there
        // may be nothing left to show.
        SetFinished(0);
    }
}

void CGame::SafeDeleteChildren()
{
    // The slots are walked and not the child list, because each screen made by RunXWidget is kept
    // in one of them. A new slot must be added to this table, or its screen would stay behind
    // after a switch.
    XGameRoot** slots[] = {&gameplayWindow,       &loaderScreen,     &startMenu,        &aboutScreen,
                           &mobileVersionsScreen, &campaignSelector, &miniGameSelector, &survivalSelector};
    for (XGameRoot** slot : slots)
    {
        if (!*slot)
            continue;
        // Taken out of its parent first, so that the child list does not keep a pointer to a
        // deleted screen.
        if ((*slot)->GetParent())
            (*slot)->GetParent()->RemoveChild(*slot);
        delete *slot;
        *slot = nullptr;
    }
}

XGameRoot* CGame::MakeScreen(int screen, int param)
{
    if (TGameScreenMaker make = FindGameScreen(screen))
        return make(this, param);
    return new (std::nothrow) CXStandInScreen(this, screen, param);
}

// Replaces whatever is on show. The old screens are deleted before the new one is made, so two
// never exist side by side, and a failure leaves none. The slot is a reference to one of the
// game's own screen pointers, which the clean-up has just set to null.
bool CGame::RunXWidget(int screen, XGameRoot*& slot, int param)
{
    SafeDeleteChildren();
    XGameRoot* made = MakeScreen(screen, param);
    if (!made)
        return false;
    // Filled before the set-up runs, so that code called from OnInitElement can already reach the
    // new window through lookups such as GetWorldServices. It is cleared again if the set-up
    // fails.
    slot = made;
    if (!made->OnInitElement())
    {
        RemoveChild(made);
        delete made;
        slot = nullptr;
        return false;
    }
    return true;
}

IGameplayWindow* CGame::GameplayWindowOps() const
{
    return dynamic_cast<IGameplayWindow*>(gameplayWindow);
}

// Returns 0 and logs the level id when the slot holds no real gameplay window; otherwise the
// result is the window's own.
int CGame::RunLevelInWindow(const CommonString& levelId)
{
    IGameplayWindow* window = GameplayWindowOps();
    if (!window)
    {
        EngineLog(LOG_ERROR, "Game", "%s: no gameplay window to run the level in", levelId.GetDataConst());
        return 0;
    }
    return window->RunLevel(levelId);
}

// All modes share the gameplayWindow slot and differ only in the screen id, so pausing, the back
// key and the lookups for level objects work alike in each of them.
int CGame::RunModeGame(int screen, CommonString& levelId)
{
    // A window that fails its set-up leaves no screen; one whose level fails
    // stays on show.
    if (!RunXWidget(screen, gameplayWindow))
        return 0;
    return RunLevelInWindow(levelId);
}

int CGame::RunDashGame(CommonString& levelId)
{
    return RunModeGame(GAME_SCREEN_GAMEPLAY_DASH, levelId);
}

int CGame::RunCratesGame(CommonString& levelId)
{
    return RunModeGame(GAME_SCREEN_GAMEPLAY_CRATES, levelId);
}

int CGame::RunCountdownGame(CommonString& levelId)
{
    return RunModeGame(GAME_SCREEN_GAMEPLAY_COUNTDOWN, levelId);
}

int CGame::RunSurvivalGame(CommonString& levelId)
{
    return RunModeGame(GAME_SCREEN_GAMEPLAY_SURVIVAL, levelId);
}

// The fields are filled in after Reset, which would otherwise wipe them. Without a current profile
// nothing is recorded, and the callers go on to start the level all the same.
void CGame::StartNewRun(const CommonString& levelId)
{
    TUserProfile* profile = CurrentProfile();
    if (!profile)
        return;
    profile->m_SessionParams.Reset();
    profile->m_SessionParams.m_strLevelId = levelId;
    profile->m_SessionParams.m_nResolutionId = static_cast<short>(GetCurrentResolutionId());
}

int CGame::StartNewGame(CommonString levelId)
{
    CApplicationData* data = AppData();
    if (data && CurrentProfile())
    {
        // Both kinds of saved run for this level are removed, so that the new game does not pick
        // up an old checkpoint.
        SR_DeleteResume(data->m_nCurrentUserProfile, levelId, 0);
        SR_DeleteResume(data->m_nCurrentUserProfile, levelId, 1);
    }
    StartNewRun(levelId);
    return RunModeGame(GAME_SCREEN_GAMEPLAY, levelId);
}

// A registered store (tests) stands in for the game's own.
int CGame::SR_SaveResume(int kind)
{
    ICheckpointStore* store = g_pCheckpointStore ? g_pCheckpointStore : m_pCheckpoints;
    return store ? store->SaveResume(this, kind) : 0;
}

void CGame::SR_FlushSavedCheckPointToDisk()
{
    ICheckpointStore* store = g_pCheckpointStore ? g_pCheckpointStore : m_pCheckpoints;
    if (store)
        store->FlushSavedCheckPointToDisk(this);
}

void CGame::SR_DeleteResume(int profileSlot, const CommonString& levelId, int kind)
{
    ICheckpointStore* store = g_pCheckpointStore ? g_pCheckpointStore : m_pCheckpoints;
    if (store)
        store->DeleteResume(this, profileSlot, levelId, kind);
}

// The three outputs are set only when the result is true. The values pointer leads into the row
// held by the upgrade manager of the open window, so it must not be kept after that window closes.
bool CGame::GetUpgradeRow(int kind, const FIXED_FLOAT_16*& values, int& levelCount, int& profileLevel)
{
    IUpgradeWindow* window = dynamic_cast<IUpgradeWindow*>(gameplayWindow);
    CUpgradeManager* manager = window ? window->GetUpgradeManager() : nullptr;
    // Both upper limits are needed, as the loaded table may hold fewer rows than there are upgrade
    // kinds.
    if (!manager || kind < 0 || kind >= NUM_UPGRADE_KINDS || kind >= manager->GetNumTableEntries())
        return false;
    const CUpgradeInfo* row = manager->m_Table[kind];
    values = row->m_Values.GetData();
    levelCount = row->GetNumLevels();
    profileLevel = manager->GetLevel(kind);
    return true;
}

CBaseObject* CGame::CreateFireBall()
{
    return new (std::nothrow) CFireBall(this);
}

// This method and the SR_ methods below ask the game's own store directly and do not look at a
// registered one. Without a store the answers are -1, false or 0.
int CGame::SR_GetRecordId(const CommonString& levelId, int kind)
{
    return m_pCheckpoints ? m_pCheckpoints->SR_GetRecordId(levelId, kind) : -1;
}

bool CGame::SR_IsResumeAvailable(const CommonString& levelId, int kind)
{
    return m_pCheckpoints && m_pCheckpoints->SR_IsResumeAvailable(levelId, kind);
}

bool CGame::SR_IsResumeAvailable(const CommonString& levelId)
{
    return m_pCheckpoints && m_pCheckpoints->SR_IsResumeAvailable(levelId);
}

int CGame::SR_LoadResume(const CommonString& levelId, int kind)
{
    return m_pCheckpoints ? m_pCheckpoints->SR_LoadResume(levelId, kind) : 0;
}

void CGame::SR_DeleteResume(int profileSlot)
{
    if (m_pCheckpoints)
        m_pCheckpoints->SR_DeleteResume(profileSlot);
}

// ---------------------------------------------------------------------------
// The back key

bool CGame::SendCommand(CXElement* receiver, const char* buttonId)
{
    // A missing receiver still counts as handled, so the caller reports the key as used up.
    if (!receiver)
        return true;
    ScreenCall call(this);
    // The back key is turned into a button command, with the button's id in wparam, so the screen
    // answers through its own command handling.
    receiver->OnMessage(this, XMSG_COMMAND, reinterpret_cast<intptr_t>(buttonId), 0);
    return true;
}

// Called only while gameplayWindow is set, which is why it is used without a test. With no modal
// dialog open the key pauses the game; in the pause menu it acts as the main menu button; in any
// other dialog it goes back. The key is used up in each case.
bool CGame::BackKeyOnGameplayWindow()
{
    IGameplayWindow* window = GameplayWindowOps();
    ScreenCall call(this);
    if (!gameplayWindow->FindModalChild())
    {
        if (window)
            window->Pause();
        return true;
    }
    if (FindIn(gameplayWindow, "dlg_MiniGameMenu") || FindIn(gameplayWindow, "dlg_GameplayMenu"))
        return SendCommand(gameplayWindow, "btn_GameplayMenuMain");
    // The window is told about the cancelled upgrade before the general back action runs, while
    // the dialog can still be found.
    if (FindIn(gameplayWindow, "dlg_upgrades") && window)
        window->OnUpgradeDialogCancelled();
    gameplayWindow->DoBackAction();
    return true;
}

// On the main page the first press opens the quit question. A second press, with that question
// still open, saves and returns false, the one case where the back key is left unhandled. On the
// menu's other pages the key just goes back.
bool CGame::BackKeyOnStartMenu()
{
    ScreenCall call(this);
    const bool mainPage = FindIn(startMenu, "dlg_startmenu") != nullptr;
    if (mainPage && !FindIn(startMenu, "dlg_QuitConfirm"))
    {
        startMenu->DoAction(CommonString("ui_main.txt"), CommonString("acnConfirmQuit"));
        return true;
    }
    if (mainPage)
    {
        SaveAppData();
        return false;
    }
    // While a name is being typed, the key deletes a character through the dialog's own button and
    // does not leave the page.
    if (XWidget* nameDialog = FindIn(startMenu, "dlg_EnterName"))
        return SendCommand(nameDialog, "btn_BkSpace");
    startMenu->DoBackAction();
    return true;
}

bool CGame::OnGraffitiChar(int ch)
{
    // The back key arrives as character 8, the ASCII backspace; other characters are left to
    // someone else.
    if (ch != 8)
        return false;
    if (gameplayWindow)
        return BackKeyOnGameplayWindow();
    if (startMenu)
        return BackKeyOnStartMenu();
    // RunXWidget empties every slot before it fills one, so at most one selector is open and the
    // order of these tests does not decide anything.
    XGameRoot* selector =
        campaignSelector ? campaignSelector : (miniGameSelector ? miniGameSelector : survivalSelector);
    if (selector)
    {
        if (!selector->FindModalChild())
            return SendCommand(selector, "btn_loc_menu");
        ScreenCall call(this);
        selector->DoBackAction();
        return true;
    }
    if (aboutScreen)
        return SendCommand(aboutScreen, "btn_CreditsClose");
    // On the loading screen and the mobile versions screen the key is swallowed without effect.
    return true;
}

// ---------------------------------------------------------------------------
// The award banner

void CGame::StartAwardedMessage(int index)
{
    const TAchievementInfo* info = achievements ? achievements->GetAchievementInfo(index) : nullptr;
    if (index < 0 || index >= NUM_ACHIEVEMENTS || !info)
        return;
    // An award that arrives while a banner is showing takes its place, and the animation starts
    // again from frame 0.
    bannerActive = true;
    bannerFrame = 0;
    bannerDuration = AWARD_BANNER_TICKS;
    bannerScaleFrom = FIXED_FLOAT_16();
    bannerScaleTo = FIXED_FLOAT_16::FromInt(2);
    bannerScale = FIXED_FLOAT_16();
    // The alpha keeps 8 fractional bits, so 255 << 8 is full strength, and the drawing code shifts
    // it back down by 8.
    bannerAlpha = FIXED_FLOAT::FromRaw(255 << 8);
    CSpriteSet* icon =
        spriteSetManager ? spriteSetManager->GetSpriteSetNamed(info->iconSet.GetDataConst()) : nullptr;
    if (icon && icon->frameCount >= 1 && icon->frames)
        bannerIcon = icon->frames[0];
    bannerTitle = info->title;
}

void CGame::ProcessAwardedMessage()
{
    const int n = ++bannerFrame;
    const int duration = bannerDuration;
    if (n >= duration)
    {
        bannerActive = false;
        bannerIcon = nullptr;
        return;
    }
    // Pi in 16.16 fixed point: 3.14159 x 65536 is about 205887. The 64-bit type keeps the product
    // with the frame number from overflowing.
    const int64_t pi16 = 205887;
    const int64_t theta16 = pi16 * n / duration;
    const float pi = float(pi16) / 65536.0f;
    const float theta = float(theta16) / 65536.0f;
    // With t = n / duration this is 3t - 1 + cos(pi t). It gives 0 at t = 0, about 0.46 at a
    // quarter, 0.5 at the middle, 0.54 at three quarters and 1 at the end. The banner thus grows
    // quickly, rests near scale 1 while it is read, and then swells towards 2.
    const float u = 3.0f * theta / pi - (1.0f + std::sin(theta - pi / 2.0f));
    const FIXED_FLOAT_16 factor = FIXED_FLOAT_16::FromDouble(u);
    bannerScale = bannerScaleFrom + (bannerScaleTo - bannerScaleFrom) * factor;
    // The last quarter fades out. For a duration of 100 the limit is 50 + 25 = 75, so the fade
    // begins at frame 76. Full strength is 65280, and 22 steps of 2967 leave 6, which is drawn as
    // alpha 0; one more step is held at 0 instead of going negative.
    if (n > (duration >> 1) + (duration >> 2))
    {
        const int raw = bannerAlpha.Raw() - 2967;
        bannerAlpha = FIXED_FLOAT::FromRaw(raw < 0 ? 0 : raw);
    }
}

void CGame::DrawAwardedMessage(IDibBitmap* target)
{
    IDibBitmap* background = awardBackground && awardBackground->frameCount >= 1 && awardBackground->frames
                                 ? awardBackground->frames[0]
                                 : nullptr;
    const int alpha = bannerAlpha.Raw() >> 8;
    // Nothing is drawn before the first ProcessAwardedMessage, because the scale is still 0, nor
    // after the fade has brought the alpha below 1.
    if (!bannerActive || bannerScale.Raw() <= 0 || !background || !target || alpha < 1 || !imageRotator)
        return;
    const FIXED_FLOAT_16 s = bannerScale;
    const int w = BitmapWidth(target);
    const int h = BitmapHeight(target);
    // The banner's anchor is the middle of the width and a quarter of the height: (240, 80) on a
    // target of 480 by 320.
    const FIXED_FLOAT_16 cx = FIXED_FLOAT_16::FromInt(w / 2);
    const FIXED_FLOAT_16 cy = FIXED_FLOAT_16::FromInt(h / 4);
    // The bitmaps take the fade as the distance from full strength, 0 at alpha 255 and -127 at
    // alpha 128, whereas the texts take the alpha itself.
    const int fade = alpha - 255;
    imageRotator->DrawRotatedBitmapTransparent(background, target, cx.ToFixed(), cy.ToFixed(), FIXED_FLOAT(),
                                               s, fade, 0);
    static const char kTitle[] = "NEW ACHIEVEMENT!";
    if (CBitmapFontText* font = GetGameplayFont())
    {
        // Offsets from the anchor are multiplied by the scale, so that the parts keep their places
        // while the banner grows. A title 200 wide starts 100 to the left at scale 1 and 50 to the
        // left at scale 0.5.
        const FIXED_FLOAT_16 x = cx - FIXED_FLOAT_16::FromInt(font->Length2(kTitle) / 2) * s;
        const FIXED_FLOAT_16 y = cy - FIXED_FLOAT_16::FromInt(BitmapHeight(background) / 2 - 24) * s;
        font->TextOutF(target, kTitle, x, y, s, s, FIXED_FLOAT_16(), 255, 255, 224, 0,
                       static_cast<unsigned char>(alpha), nullptr);
    }
    if (bannerIcon)
    {
        const FIXED_FLOAT_16 x = cx - FIXED_FLOAT_16::FromInt(105) * s;
        const FIXED_FLOAT_16 y = cy + FIXED_FLOAT_16::FromInt(20) * s;
        imageRotator->DrawRotatedBitmapTransparent(bannerIcon, target, x.ToFixed(), y.ToFixed(),
                                                   FIXED_FLOAT(), s, fade, 0);
    }
    CBitmapFontText* font = GetDialogFont();
    if (bannerTitle.Length() > 0 && font)
    {
        // Centres the achievement's name on a point 28 to the right of the anchor, as the icon
        // sits on the left. A name 100 wide begins at 28 - 50 = -22 times the scale.
        const FIXED_FLOAT_16 x =
            cx + FIXED_FLOAT_16::FromInt(28 - font->Length2(bannerTitle.GetDataConst()) / 2) * s;
        font->TextOutF(target, bannerTitle.GetDataConst(), x, cy, s, s, FIXED_FLOAT_16(), 255, 255, 224, 0,
                       static_cast<unsigned char>(alpha), nullptr);
    }
}

// ---------------------------------------------------------------------------
// The rest of the engine's contract

int CGame::MapKeyToGameCode(int)
{
    return 0;
}

bool CGame::LoadGlobalConstants(int, int)
{
    return true;
}

bool CGame::LoadWinMobileQuitButton()
{
    return true;
}

bool CGame::UseVGAonWM()
{
    return true;
}

CUILayout* CGame::UILayout()
{
    return uiLayout;
}

CSpriteSetManager* CGame::GetSpriteSetManager()
{
    return spriteSetManager;
}

bool CGame::AppSettingsLandscapeModeFlipped()
{
    return false;
}

// Built on the first call and kept, so later calls do not ask for the module directory again.
CommonString CGame::GetImagesDirectory()
{
    if (imagesDirectory.Length() == 0)
        imagesDirectory = GetModuleDirectory() + "i_iphone\\";
    return imagesDirectory;
}

CommonString CGame::GetSoundsDirectory()
{
    return GetModuleDirectory() + "Sound\\";
}

// Callers append a file name directly, as InitSaveResumeStorage does with saveresume.dat, so the
// result must end in a separator, and one already there must not be doubled.
CommonString CGame::GetSaveDirectory()
{
    CommonString directory;
    iPhone_GetSaveDirectory(&directory);
    // The platform's folder may already end in its separator.
    const char* text = directory.GetDataConst();
    if (text && directory.Length() > 0 && text[directory.Length() - 1] == '/')
        return directory;
    return directory + "/";
}

CommonString CGame::GetCommonGamePackName()
{
    return CommonString("_game_iphone.pak");
}

CommonString CGame::GetResolutionSpecificGamePackName()
{
    return CommonString("empty.pak");
}

// The style file is read from here, while the sprite lists come from the common folder one level
// up.
CommonString CGame::GetUIDirectory()
{
    return GetModuleDirectory() + "ui\\" + "iphone\\";
}

CommonString CGame::GetCommonUIDirectory()
{
    return GetModuleDirectory() + "ui\\";
}

bool CGame::OnCallMenu()
{
    return false;
}

// Knows two screen sizes and returns 0 for any other. The 22 of the taller one is also the value
// GetPublisherIdForAd compares with.
int CGame::GetResolutionId(int width, int height)
{
    if (width == 480 && height == 320)
        return 18;
    if (width == 480 && height == 360)
        return 22;
    return 0;
}

int CGame::GetVerticalBorderWidth()
{
    return 0;
}

int CGame::GetHorizontalBorderHeight()
{
    return 0;
}

CBitmapFontText* CGame::GetDebugFont()
{
    return defaultFont;
}

void CGame::OnAdReceived(bool ok)
{
    if (adsEngine)
        adsEngine->OnAdReceived(ok);
}

CommonString CGame::GetPublisherIdForAd()
{
    return CommonString(GetCurrentResolutionId() == 22 ? "a1b7d03f95c6e28" : "a1f2e90c7b3d5a6");
}

// ---------------------------------------------------------------------------
// Services of level objects

IWorldServices* CGame::GetWorldServices()
{
    // Null on every screen but a real gameplay window, so level objects must be ready for it.
    IGameplayWindow* window = GameplayWindowOps();
    return window ? window->GetWorldServices() : nullptr;
}

IPlayWindow* CGame::GetPlayWindow()
{
    // A dynamic_cast of a null pointer gives null, so an empty slot needs no test of its own here
    // or in the method below.
    return dynamic_cast<IPlayWindow*>(gameplayWindow);
}

IScenarioWindow* CGame::GetScenarioWindow()
{
    return dynamic_cast<IScenarioWindow*>(gameplayWindow);
}

CQuandelParticleSystem2* CGame::GetHealthDisplayEffect()
{
    return particleSystems ? particleSystems->GetParticleSystemAt(effectHudLife) : nullptr;
}

CQuandelImageRotatorScaler* CGame::GetRotator()
{
    return imageRotator;
}

// Made at the first request that finds a rotator. A request before that gets null and does no
// harm, as a later one tries again.
IObjectDrawer* CGame::GetObjectDrawer()
{
    if (!m_pObjectDrawer && imageRotator)
        m_pObjectDrawer = new (std::nothrow) CEngineObjectDrawer(this, imageRotator);
    return m_pObjectDrawer;
}

CQuandelParticleSystemManager2* CGame::GetParticleSystemManager()
{
    return particleSystems;
}

CSoundManager* CGame::GetSoundManager()
{
    return soundManager;
}

// Translates an effect id into the manager index stored by DefineParticleSystems. The result is -1
// for an id without a case and also for an effect that has not been defined yet, so callers must
// check it before use.
int CGame::GetGameEffectIndex(EGameEffect effect)
{
    switch (effect)
    {
    case GAME_EFFECT_DEATH_BLOOD:
        return effectBlood;
    case GAME_EFFECT_BLOOD_CENTRE:
        return effectBloodCentre;
    case GAME_EFFECT_EARTH_BURST:
        return effectEarth;
    case GAME_EFFECT_EARTH_BURST_SNOW:
        return effectSnow;
    case GAME_EFFECT_AIR_TRAIL:
        return effectJumpTrace;
    case GAME_EFFECT_AIR_TRAIL_SNOW:
        return effectJumpTraceSnow;
    case GAME_EFFECT_ROCKET_TRACE:
        return effectRocket;
    case GAME_EFFECT_BLUE_TRACE:
        return effectBlueTrace;
    case GAME_EFFECT_BLUE_HIT_GROUND:
        return effectBlueHit;
    case GAME_EFFECT_SPHERE_HIT:
        return effectSphereHit;
    case GAME_EFFECT_CATCH_STAR:
        return effectCatchStar;
    case GAME_EFFECT_WATER_STREAM:
        return effectWaterStream;
    case GAME_EFFECT_FIREBALL:
        return effectFireball;
    case GAME_EFFECT_JETPACK_ENGINE:
        return effectJetpack;
    // The worm's star bursts: eating in survival and a speed upgrade.
    case GAME_EFFECT_SURVIVAL_EAT:
    case GAME_EFFECT_SPEED_UPGRADE:
        return effectCatchStar;
    case GAME_EFFECT_VEHICLE_SMOKE:
        return effectSmoke;
    case GAME_EFFECT_SNOW_WHEELS:
        return effectSnowWheels;
    case GAME_EFFECT_BOSS_SMOKE:
        return effectBossSmoke;
    case GAME_EFFECT_MEGABOMB:
        return effectMegabomb;
    }
    return -1;
}

CommonString CGame::GetLocationName()
{
    // The run's level names its location ("level4" is the polar one).
    TUserProfile* profile = CurrentProfile();
    return profile ? profile->m_SessionParams.m_strLevelId : CommonString();
}

// Without a current profile the answer is false, which places the controls on the left.
bool CGame::AreControlsOnTheRight()
{
    TUserProfile* profile = CurrentProfile();
    return profile && profile->m_bRightHanded;
}

FIXED_FLOAT CGame::GetZoomSetting()
{
    TUserProfile* profile = CurrentProfile();
    return profile ? profile->m_nZoom : FIXED_FLOAT();
}

// An index out of range counts as not learned, and the range test has to stand before the array is
// read.
bool CGame::IsTooltipLearned(int index)
{
    TUserProfile* profile = CurrentProfile();
    return profile && index >= 0 && index < NUM_TOOLTIPS && profile->m_bTooltipShown[index];
}

void CGame::IncAchievementProgress(int id)
{
    if (achievements)
        achievements->IncAchievementProgress(id);
}
