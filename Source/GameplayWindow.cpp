/*
 * Runs one level from its loading screen through play to the failed or complete screen, and reads
 * and writes its resume record. OnInitElement builds the helper objects, RunLevel picks the level
 * and its scenario, and RunProcess then loads a step per tick until OnLevelLoadingFinished swaps
 * the loading widgets for the play widgets. From there each tick passes control to input, floating
 * texts, display, scenario, task lines and upgrades, and then to the level. The run score lives in
 * the current profile's session, not in the window. For a resumed run LoadResume fills the same
 * objects first, and the loading steps follow with m_bResumed set. Most services for the other
 * objects are thin calls that tolerate a missing helper.
 */
#include "GameplayWindow.h"

#include "ActorWithAI.h"
#include "ApplicationData.h"
#include "CaptionFormat.h"
#include "DibBitmap.h"
#include "EngineLog.h"
#include "GameplayTaskStrings.h"
#include "HUD.h"
#include "IFile.h"
#include "InputController.h"
#include "JumpString.h"
#include "LevelManager.h"
#include "OGLES_globals.h"
#include "ObjectCreator.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "RandomTables.h"
#include "Scenario.h"
#include "SpriteSet.h"
#include "UpgradeManager.h"
#include "Worm.h"
#include "XMoreWidgets.h"
#include "serializer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
const char kLayoutFile[] = "ui_gameplay.txt";
const FIXED_FLOAT_16 kOne = FIXED_FLOAT_16::FromInt(1);

struct TTooltip
{
    const char* text;
    unsigned char r, g, b;
};

// The order is fixed by use: entries 0 and 1 share their index with the ability buttons, 2 and 3
// are repeated by ProcessTooltipTimers, 5 and 6 are named by number further down, and the resume
// record stores its pairs in this order.
const TTooltip kTooltips[GAMEPLAY_TOOLTIP_COUNT] = {
    {"Touch the SPEED button to move faster for a limited time", 85, 187, 238},
    {"Touch the FIREBALL button to spit a ball of fire", 255, 150, 50},
    {"Use D-Pad to control the worm and jump above the ground", 255, 255, 255},
    {"Eat animals and humans and explode vehicles to progress", 255, 255, 255},
    {"Collect bonuses to enable powerups", 255, 255, 255},
    {"Eat 3 underground animals to earn an additional bonus", 255, 255, 255},
    {"Touch (!) to choose an upgrade", 255, 255, 255},
};

// The widgets the test builds of the layout carry; play never shows them.
const char* const kDebugButtons[] = {"btn_TestCases", "btn_TestCheckPoints", "btn_BetaCompleteCheckPoint",
                                     "btn_BetaFailLevel"};

// The format must hold exactly one integer conversion, since one int is all that is passed.
CommonString FormatNumber(const char* format, int value)
{
    CommonString text;
    text.Format(format, value);
    return text;
}

bool ValidTooltip(int index)
{
    return index >= 0 && index < GAMEPLAY_TOOLTIP_COUNT;
}

// Either end of a level enters the run's score in the table and drops the
// level's resume record; a completed level drops its checkpoint record too.
// Checkpoints are written at once, so no pending one is left to cancel.
void RecordLevelEnd(CGame* game, int score, bool dropCheckpoint)
{
    // Without a profile there is no level id to file the score under, so nothing is recorded.
    TUserProfile* profile = game ? game->CurrentProfile() : nullptr;
    if (!profile)
        return;
    const CommonString levelId = profile->m_SessionParams.m_strLevelId;
    if (CApplicationData* data = game->AppData())
    {
        CommonString name(profile->m_szName);
        data->SetLevelHighScoreInfo(levelId, name, score);
        // The last argument picks the record: 0 is the resume record, 1 the checkpoint record. A
        // failed level keeps the second one.
        game->SR_DeleteResume(data->m_nCurrentUserProfile, levelId, 0);
        if (dropCheckpoint)
            game->SR_DeleteResume(data->m_nCurrentUserProfile, levelId, 1);
    }
}
} // namespace

const FIXED_FLOAT_16 CXGameplayWindow::m_nScalingSpeedMax = FIXED_FLOAT_16::FromInt(10);
// Raw values are in 1/65536 units, so this is 0.5 and the deceleration below is 0.25.
const FIXED_FLOAT_16 CXGameplayWindow::m_nScalingAcceleration = FIXED_FLOAT_16::FromRaw(32768);
const FIXED_FLOAT_16 CXGameplayWindow::m_nScalingDeceleration = FIXED_FLOAT_16::FromRaw(16384);

// Pointers start null because the destructor also has to cope with a window whose set-up stopped
// halfway. The raw zoom limits are 0.5, 0.85 and 1.4 for the minima and 1, 1.5 and 2 for the
// maxima. A loading step of -1 means that loading has not begun.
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
      m_nTooltipLineIds(), m_bDinoEyeOn(false), m_pReferencedSets()
{
    // The camera was zero-initialised above, and a scale of zero would be no usable zoom, so scale
    // and inverse both start at 1.
    m_Camera.m_nScale = kOne;
    m_Camera.m_nScaleInverse = kOne;
    SetupInterfacePositions();
}

CXGameplayWindow::~CXGameplayWindow()
{
    CGame* game = Game();
    // The saved checkpoint is flushed first, before any of the objects below are torn down.
    if (game)
        game->SR_FlushSavedCheckPointToDisk();
    CQuandelParticleSystemManager2* particles = game ? game->particleSystems : nullptr;
    // The health effect belongs to the game and outlives the window, so it has to let go of the
    // shape before the shape is deleted.
    if (m_pHealthBarShape)
    {
        CQuandelParticleSystem2* health =
            particles ? particles->GetParticleSystemAt(game->effectHudLife) : nullptr;
        if (health)
            health->SetEmitShape(nullptr);
        delete m_pHealthBarShape;
        m_pHealthBarShape = nullptr;
    }
    // The task lines tell the window of every line they delete, so the
    // tooltips let go before anything else goes.
    if (m_pLevelManager)
        m_pLevelManager->ClearLevel();
    delete m_pLevelManager;
    m_pLevelManager = nullptr;
    delete m_pInputController;
    delete m_pScaleController;
    delete m_pJumpStrings;
    delete m_pHUD;
    delete m_pScenario;
    // The slots only borrow their lines; the task line manager deleted next is the owner.
    for (CScenarioTaskString*& line : m_pTooltipLines)
        line = nullptr;
    delete m_pTaskStrings;
    delete m_pUpgrades;
    m_pInputController = nullptr;
    m_pScaleController = nullptr;
    m_pJumpStrings = nullptr;
    m_pHUD = nullptr;
    m_pScenario = nullptr;
    m_pTaskStrings = nullptr;
    m_pUpgrades = nullptr;
    // Level info found in the game's own storage is shared and must stay; only a copy that
    // RunLevel loaded itself is deleted.
    if (m_bOwnsLevelInfo)
        delete m_pLevelInfo;
    m_pLevelInfo = nullptr;
    // Gives back one reference for each set taken in OnInitElement. Slots that were never filled
    // are null and skipped, which covers a set-up that failed midway.
    for (CSpriteSet*& set : m_pReferencedSets)
    {
        if (set)
            set->ReleaseReference();
        set = nullptr;
    }
    // These pointers and the bitmaps below are second views of sets released above, so they are
    // cleared and not released again.
    for (CSpriteSet*& set : m_pExplosionSprites)
        set = nullptr;
    m_pUfoLaserBitmap = m_pParachuteBitmap = m_pDinoEyeBitmap = nullptr;
    m_pBonusSkullSprites = m_pBonusNitroSprites = m_pBonusLightningSprites = m_pBonusMedicalSprites = nullptr;
    if (particles)
        particles->StopAll(true);
}

// ---------------------------------------------------------------------------
// Set-up and loading

const char* CXGameplayWindow::GetLoadingRootId() const
{
    // A special mode has one loading screen of its own. Other modes fall through to the stage
    // lookup.
    switch (m_nGameMode)
    {
    case GAME_MODE_DASH:
        return "root_LoadLoc_Dash";
    case GAME_MODE_CRATES:
        return "root_LoadLoc_Crates";
    case GAME_MODE_SURVIVAL:
        return "root_LoadLoc_Survival";
    case GAME_MODE_COUNTDOWN:
        return "root_LoadLoc_Countdown";
    default:
        break;
    }
    CGame* game = Game();
    TUserProfile* profile = game ? game->CurrentProfile() : nullptr;
    // A missing profile, missing level data or an unknown level all end in the default below, the
    // first stage's screen. Index 0 goes there too.
    const int stage = profile && game->levelData
                          ? game->levelData->GetIndexOfLevel(profile->m_SessionParams.m_strLevelId)
                          : -1;
    switch (stage)
    {
    case 1:
        return "root_LoadLoc_2";
    case 2:
        return "root_LoadLoc_3";
    case 3:
        return "root_LoadLoc_4";
    default:
        return "root_LoadLoc_1";
    }
}

// Stops at the first part that fails and returns false. What was built until then stays in the
// members, and the destructor frees it.
bool CXGameplayWindow::OnInitElement()
{
    CGame* game = Game();
    if (!game || !XGameRoot::OnInitElement())
        return false;
    m_pLevelManager = new (std::nothrow) CLevelManager(game);
    if (!m_pLevelManager)
        return false;
    m_pInputController = IInputController::CreateController(game);
    if (!m_pInputController || !m_pInputController->PostConstruct())
        return false;
    m_pScaleController = new (std::nothrow) CScaleInputController(game);
    if (!m_pScaleController || !m_pScaleController->PostConstruct())
        return false;

    const char* rootId = GetLoadingRootId();
    // The polar stage is recognised by its loading screen: level index 3 gives root_LoadLoc_4.
    // IsPolarStage later answers from this flag.
    m_bDinoEyeOn = std::strcmp(rootId, "root_LoadLoc_4") == 0;
    if (InitRoot(CommonString(kLayoutFile), rootId) != 1)
        return false;
    if (XText* text = dynamic_cast<XText*>(FindChildWithWidgetId("txt_loading")))
    {
        // The caption is a template for the percentage. It is kept apart because the widget's own
        // text is overwritten with every progress step, and a formatted text could not be
        // formatted again.
        m_strLoadingCaption = text->caption;
        text->caption = FormatCaptionInt(m_strLoadingCaption, 0);
    }

    m_pJumpStrings = new (std::nothrow) CJumpStringManager(game);
    if (!m_pJumpStrings || m_pJumpStrings->PostConstruct() != 1)
        return false;
    m_pScenario = new (std::nothrow) CScenario(game);
    if (!m_pScenario)
        return false;
    m_pHUD = new (std::nothrow) CHUD(game, this);
    if (!m_pHUD || m_pHUD->PostConstruct() != 1)
        return false;
    m_pTaskStrings = new (std::nothrow) CScenarioTaskStringManager(game, this);
    if (!m_pTaskStrings || m_pTaskStrings->Init() != 1)
        return false;
    m_pUpgrades = new (std::nothrow) CUpgradeManager(game);
    if (!m_pUpgrades)
        return false;
    // A missing table leaves the run without upgrades.
    m_pUpgrades->Init((game->GetModuleDirectory() + "Data\\worm_upgrades.txt").GetDataConst());

    // An entry asks either for the whole set or for just its first frame; the pointer it does not
    // use is null.
    struct TWanted
    {
        const char* name;
        CSpriteSet** set;
        IDibBitmap** firstFrame;
    };
    const TWanted wanted[] = {
        {"obj_explosion", &m_pExplosionSprites[0], nullptr},
        {"obj_explosion2", &m_pExplosionSprites[1], nullptr},
        {"obj_explosion3", &m_pExplosionSprites[2], nullptr},
        {"ufo_laser", nullptr, &m_pUfoLaserBitmap},
        {"bonus_skull", &m_pBonusSkullSprites, nullptr},
        {"bonus_nitro", &m_pBonusNitroSprites, nullptr},
        {"bonus_lightning", &m_pBonusLightningSprites, nullptr},
        {"bonus_medical", &m_pBonusMedicalSprites, nullptr},
        {"Parachute", nullptr, &m_pParachuteBitmap},
    };
    int referenced = 0;
    for (const TWanted& entry : wanted)
    {
        // A missing set is an error here, not a reason to play without the picture, so later code
        // can rely on these pointers once set-up has succeeded.
        CSpriteSet* set =
            game->spriteSetManager ? game->spriteSetManager->GetSpriteSetNamed(entry.name) : nullptr;
        if (!set || set->AddReference() != 1)
        {
            EngineLog(LOG_ERROR, "Gameplay", "%s: sprite set missing or not loaded", entry.name);
            return false;
        }
        // Noted before the frames are checked, so that the reference is released by the destructor
        // even if the check below fails.
        m_pReferencedSets[referenced++] = set;
        if (set->frameCount < 1 || !set->frames || !set->frames[0])
        {
            EngineLog(LOG_ERROR, "Gameplay", "%s: sprite set has no frame", entry.name);
            return false;
        }
        if (entry.set)
            *entry.set = set;
        if (entry.firstFrame)
            *entry.firstFrame = set->frames[0];
    }

    CQuandelParticleSystem2* health =
        game->particleSystems ? game->particleSystems->GetParticleSystemAt(game->effectHudLife) : nullptr;
    if (!health)
    {
        EngineLog(LOG_ERROR, "Gameplay", "%s: health effect missing", "Effects\\animation_hud_life.pfd");
        return false;
    }
    m_pHealthBarShape = new (std::nothrow) CQuandelParticleSystemShape2(game, game->imageRotator);
    if (!m_pHealthBarShape)
        return false;
    // A closed rectangle of 96 by 14 pixels. The first corner is repeated as the fifth, so four
    // segments between neighbours close the outline.
    const TVector2D_16 corners[5] = {
        {FIXED_FLOAT_16::FromInt(128), FIXED_FLOAT_16::FromInt(3)},
        {FIXED_FLOAT_16::FromInt(224), FIXED_FLOAT_16::FromInt(3)},
        {FIXED_FLOAT_16::FromInt(224), FIXED_FLOAT_16::FromInt(17)},
        {FIXED_FLOAT_16::FromInt(128), FIXED_FLOAT_16::FromInt(17)},
        {FIXED_FLOAT_16::FromInt(128), FIXED_FLOAT_16::FromInt(3)},
    };
    for (int i = 0; i < 4; i++)
        if (!m_pHealthBarShape->AddSegment(corners[i], corners[i + 1]))
            return false;
    // Set only once the shape is complete. The effect keeps a pointer to a shape owned by the
    // window, which the destructor takes back.
    health->SetEmitShape(m_pHealthBarShape);

    // The eye is optional: without the set, or without a free slot for its reference, the level
    // runs and m_pDinoEyeBitmap stays null.
    if (m_bDinoEyeOn && game->spriteSetManager)
    {
        CSpriteSet* eye = game->spriteSetManager->GetSpriteSetNamed("polar_dino_eye");
        if (eye && referenced < GAMEPLAY_REFERENCED_SETS && eye->AddReference() == 1)
        {
            m_pReferencedSets[referenced++] = eye;
            if (eye->frameCount >= 1 && eye->frames)
                m_pDinoEyeBitmap = eye->frames[0];
        }
    }
    return true;
}

int CXGameplayWindow::RunLevel(const CommonString& levelId)
{
    CGame* game = Game();
    if (!game || !m_pLevelManager)
        return 0;
    // Shared info is preferred. Only when the storage has none for this id is a private copy
    // loaded, and m_bOwnsLevelInfo then tells the destructor to delete it.
    m_pLevelInfo = game->levelData ? game->levelData->GetLevelInfo(levelId) : nullptr;
    if (!m_pLevelInfo)
    {
        CGameDataStorage::TLevelData* own = new (std::nothrow) CGameDataStorage::TLevelData();
        if (!own || !game->levelData || !game->levelData->LoadLevelInfo(levelId, *own))
        {
            delete own;
            EngineLog(LOG_ERROR, "Gameplay", "%s: no such level", levelId.GetDataConst());
            return 0;
        }
        m_pLevelInfo = own;
        m_bOwnsLevelInfo = true;
    }
    // The level must exist before the scenario is read, and the scenario before the fallback below
    // can tell whether it has checkpoints.
    if (m_pLevelManager->CreateLevel(*m_pLevelInfo) != 1 || !m_pScenario)
        return 0;
    CommonString path;
    // A level without a scenario file passes an empty path to Init; CreateTestLevelScenario then
    // supplies a checkpoint if none came of it.
    if (m_pLevelInfo->scenario_file.Length() != 0)
        path = game->GetModuleDirectory() + "Data\\Levels\\" + m_pLevelInfo->scenario_file;
    if (m_pScenario->Init(path.GetDataConst()) != 1)
        return 0;
    if (!CreateTestLevelScenario())
        return 0;
    m_Camera.m_rcView.x = 0;
    m_Camera.m_rcView.y = 0;
    m_Camera.m_rcView.width = game->m_nScreenWidth;
    m_Camera.m_rcView.height = game->m_nScreenHeight;
    // From here the window's ticks do the loading, one step at a time.
    m_bLoading = true;
    m_nLoadingStep = -1;
    return 1;
}

int CXGameplayWindow::CreateTestLevelScenario()
{
    if (!m_pScenario || !m_pLevelInfo)
        return 0;
    // A scenario with checkpoints of its own is left alone. Otherwise one base checkpoint is made,
    // whose spawn rules come from the level's object generation list.
    if (m_pScenario->GetNumCheckpoints() > 0)
        return 1;
    CScenarioCheckpoint* checkpoint = m_pScenario->CreateCheckpoint(CHECKPOINT_BASE);
    // Until Add succeeds the checkpoint has no owner, so it is deleted here; deleting null does no
    // harm if it was never created.
    if (!checkpoint || !m_pScenario->m_Checkpoints.Add(checkpoint))
    {
        delete checkpoint;
        return 0;
    }
    const auto& entries = m_pLevelInfo->object_generation;
    for (int i = 0; i < entries.GetCount(); i++)
    {
        const CGameDataStorage::TObjectGenerationData* entry = entries[i];
        int type = 0, variant = 0;
        CObjectCreator::GetTypeFromString(entry->name, type, variant);
        // The lookup leaves type at 0 for a name it does not know. One bad name fails the whole
        // level.
        if (type == 0)
        {
            EngineLog(LOG_ERROR, "Gameplay", "%s: no object of that name", entry->name.GetDataConst());
            return 0;
        }
        SpawnObjectData* rule = new (std::nothrow) SpawnObjectData();
        if (!rule)
            return 0;
        rule->type = type;
        rule->variant = variant;
        rule->max = entry->max_count;
        rule->min_s = entry->min_seconds.ToInt();
        // Stores the width of the interval, not its end: a minimum of 5 and a maximum of 12
        // seconds give min_s 5 and range_s 7.
        rule->range_s = entry->max_seconds.ToInt() - entry->min_seconds.ToInt();
        rule->timer = 0;
        if (!checkpoint->m_SpawnRules.Add(rule))
        {
            delete rule;
            return 0;
        }
    }
    return 1;
}

int CXGameplayWindow::ProcessLevelLoadingNextStep()
{
    if (!m_pLevelManager)
        return 0;
    // The first call only moves the counter from -1 to 0, so no picture is loaded on that tick.
    if (m_nLoadingStep < 0)
    {
        m_nLoadingStep = 0;
        return 1;
    }
    // With no pictures both this test and the next are passed over, so the percentage is never
    // divided by zero and the level starts at once.
    const int steps = m_pLevelManager->GetNumLocationsBitmaps();
    if (m_nLoadingStep < steps)
    {
        // The counter runs one ahead of the picture index, so step 1 loads picture 0.
        if (m_nLoadingStep >= 1 && m_pLevelManager->LoadLocationBitmapByStep(m_nLoadingStep - 1) != 1)
            return 0;
        m_nLoadingStep++;
        // Uses the counter after its increment: with four steps the bar shows 25, 50, 75 and 100.
        const int percent = std::max(0, std::min(100, m_nLoadingStep * 100 / steps));
        if (XProgress* bar = dynamic_cast<XProgress*>(FindChildWithWidgetId("pb_Loading")))
            bar->SetPercent(percent);
        if (XText* text = dynamic_cast<XText*>(FindChildWithWidgetId("txt_loading")))
            text->caption = FormatCaptionInt(m_strLoadingCaption, percent);
        return 1;
    }
    // The level is up; the message below waits for the fade-out, so the
    // loading steps stop here.
    if (m_nLoadingStep > steps)
        return 1;
    // The flag tells the level whether its world was already filled from a resume record.
    if (m_pLevelManager->RunLevel(m_bResumed) != 1)
        return 0;
    // One past the last step marks the level as started, so later ticks return early above and
    // neither RunLevel nor the message is repeated.
    m_nLoadingStep = steps + 1;
    const TCoordRect2D& view = m_Camera.m_rcView;
    if (CBaseObject* worm = m_pLevelManager->GetWormObject())
    {
        // Starts the camera centred on the worm. In a 640 by 480 view with the worm at (1000, 100)
        // the camera becomes (-680, 340): half the view minus x, and y plus half the view.
        m_Camera.m_vCamera.x = FIXED_FLOAT_16::FromInt(view.x + view.width / 2) - worm->position.x;
        m_Camera.m_vCamera.y = worm->position.y + FIXED_FLOAT_16::FromInt(view.y + view.height / 2);
    }
    if (CGame* game = Game())
        game->SendMessage(this, GMSG_LEVEL_LOADED, 0, 0, true);
    return 1;
}

int CXGameplayWindow::OnLevelLoadingFinished()
{
    CGame* game = Game();
    if (!game)
        return 0;
    // Cleared before the widgets are swapped. It switches RunProcess from loading to play and lets
    // Draw show the level.
    m_bLoading = false;
    ClearRoot();
    if (InitRoot(CommonString(kLayoutFile), "root_GAMEPLAY") != 1)
        return 0;
    // Looked up after InitRoot, since the button belongs to the play layout and not to the loading
    // screen just cleared.
    m_pUpgradeButton = FindChildWithWidgetId("btn_upgrade_avail");
    for (const char* id : kDebugButtons)
        if (XWidget* debug = FindChildWithWidgetId(id))
        {
            // Detached first, so that the parent does not keep a pointer to a deleted child.
            if (debug->GetParent())
                debug->GetParent()->RemoveChild(debug);
            delete debug;
        }
    CWorm* worm = GetWorm();
    // Abilities, interface parts and the first tooltips share their indexes. A worm that already
    // has an ability gets its button at once, along with the hint if the player has not learned
    // it.
    for (int i = 0; i < NUM_WORM_ABILITIES; i++)
    {
        m_bInterfaceEnabled[i] = worm && worm->IsSpecialAbilityAvailable(i);
        if (m_bInterfaceEnabled[i] && !game->IsTooltipLearned(i))
            ShowTooltipString(i);
    }
    if (game->particleSystems)
        for (int i = 0; i <= game->lastGameplayEffect; i++)
            if (CQuandelParticleSystem2* system = game->particleSystems->GetParticleSystemAt(i))
            {
                system->useCamera = 1;
                system->clipToView = 1;
                system->viewRect = m_Camera.m_rcView;
            }
    StartEffectIn();
    UpdateLevel(false);
    // A resumed run already has its checkpoint from the record, and starting the scenario again
    // would lose that place. Countdown mode does not start one here either.
    if (m_nGameMode != GAME_MODE_COUNTDOWN && !m_bResumed && m_pScenario)
        m_pScenario->Start();
    if (m_pUpgrades)
        m_pUpgrades->Start();
    // Hints 2 to 4 begin with a full wait, on a resumed run as well.
    for (int i = 2; i <= 4; i++)
        m_nTooltipRepeatTicks[i] = GAMEPLAY_TOOLTIP_REPEAT_TICKS;
    UpdateGameplayMusic();
    if (m_pScaleController)
    {
        TUserProfile* profile = game->CurrentProfile();
        // Brings back the zoom stored in the profile; without a profile the multiplier is zero.
        m_pScaleController->SetScaleMultiplier(profile ? profile->m_nZoom : FIXED_FLOAT());
        m_pScaleController->CancelFocus();
    }
    if (m_pInputController)
        m_pInputController->CancelFocus();
    return 1;
}

// ---------------------------------------------------------------------------
// The play tick and drawing

void CXGameplayWindow::RunProcess()
{
    // Counted before the early returns, so this cooldown runs on during loading and behind an open
    // dialog.
    if (m_nSoundSampleCooldown > 0)
        m_nSoundSampleCooldown--;
    XGameRoot::RunProcess();
    // An open child dialog pauses play: none of the timers, helpers or level updates below are
    // reached.
    if (ChildDialogShown())
        return;
    if (m_bLoading)
    {
        // A failed step ends the screen through SetFinished; the tick still returns, so play never
        // runs on a level that is not loaded.
        if (!ProcessLevelLoadingNextStep())
        {
            EngineLog(LOG_ERROR, "Gameplay", "%s: the level could not be loaded", GetLoadingRootId());
            if (CGame* game = Game())
                game->SetFinished(0);
        }
        return;
    }
    // Returns nonzero only when the wait is over. Until then the rest of the tick runs, so the
    // world keeps moving behind the tint.
    if (m_bLevelFailed && ProcessLevelFailed())
        return;
    if (m_bLevelComplete && ProcessLevelComplete())
        return;
    if (m_pInputController)
        m_pInputController->RunProcess();
    if (m_pScaleController)
        m_pScaleController->RunProcess();
    if (m_pJumpStrings)
        m_pJumpStrings->RunProcess();
    if (m_pHUD)
        m_pHUD->RunProcess();
    if (m_pScenario)
        m_pScenario->RunProcess();
    // Runs after the scenario, so a line added earlier in this tick makes its first fade step in
    // the same tick.
    if (m_pTaskStrings)
        m_pTaskStrings->RunProcess();
    if (m_pUpgrades)
        m_pUpgrades->RunProcess();
    // The world moves after input and scenario have had their turn, so it acts on this tick's
    // controls.
    UpdateLevel(true);
    if (m_nSoundCounters[SOUND_COUNTER_BITE_COOLDOWN] > 0)
        m_nSoundCounters[SOUND_COUNTER_BITE_COOLDOWN]--;
    ProcessTooltipTimers();
    ProcessDinoEye();
}

void CXGameplayWindow::Draw()
{
    CGame* game = Game();
    IDibBitmap* screen = Screen();
    // While loading, only the widgets drawn at the end appear.
    if (!m_bLoading && game && screen)
    {
        // Where the level's pictures leave the view uncovered (a camera
        // above the sky, a narrow level) the last frame must not show.
        screen->FillRectangle(0, 0, BitmapWidth(screen), BitmapHeight(screen), 0, 0, 0);
        // Painted from back to front: the level, controls, texts and display, then the remaining
        // particles, and the end tint over all of these. The widgets come last and stay untinted.
        if (m_pLevelManager)
            m_pLevelManager->Draw(screen);
        if (m_nGameMode == GAME_MODE_COUNTDOWN)
        {
            DrawCountdownGameTimer();
            DrawArrowToVictim();
        }
        if (m_pInputController)
            m_pInputController->Draw();
        if (m_pScaleController)
            m_pScaleController->Draw();
        if (m_pJumpStrings)
            m_pJumpStrings->Draw(screen, FIXED_FLOAT_16(), FIXED_FLOAT_16());
        if (m_pTaskStrings)
            m_pTaskStrings->Draw();
        if (m_pHUD)
            m_pHUD->Draw(screen);
        if (game->particleSystems)
            game->particleSystems->DrawTheRest(screen);
        DrawEndTints(screen);
    }
    XGameRoot::Draw();
}

void CXGameplayWindow::DrawEndTints(IDibBitmap* target)
{
    CGame* game = Game();
    if (!game || !target)
        return;
    const int width = BitmapWidth(target);
    const int height = BitmapHeight(target);
    CWorm* worm = GetWorm();
    // The two tints are independent tests. This one follows the worm's explosion countdown, the
    // green one the window's own counter.
    if (worm && worm->destroyed)
        FillRectangle_Transparent(game, target, 0, 0, width, height, 128, 0, 0,
                                  DeathTintAlpha(worm->explosionCountdown, worm->explosionDelay));
    if (m_bLevelComplete)
        FillRectangle_Transparent(game, target, 0, 0, width, height, 0, 128, 0,
                                  CompleteTintAlpha(m_nLevelCompleteTicks, m_nLevelCompleteTotalTicks));
}

// The alpha grows from 0 to 64 as the timer runs down. With a length of 40, a timer of 40 gives 0,
// 10 gives 30 * 64 / 40 = 48, and 0 gives the full 64.
int CXGameplayWindow::DeathTintAlpha(int timer, int length)
{
    if (timer < 1)
        return 64;
    if (timer >= length)
        return 0;
    const int total = std::max(length, 1);
    return (total - timer) * 64 / total;
}

int CXGameplayWindow::CompleteTintAlpha(int ticks, int total)
{
    // A total below 1 returns the full tint and avoids dividing by zero. With a total of 100 and
    // 25 ticks left the alpha is 48.
    return total < 1 ? 64 : (total - ticks) * 64 / total;
}

// ---------------------------------------------------------------------------
// Scores

void CXGameplayWindow::AddScore(int points, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y, bool useCombo)
{
    CWorm* worm = GetWorm();
    // Points stop counting once the run is decided, so the score recorded at the level's end
    // cannot grow during the closing wait.
    if (points < 1 || (worm && worm->destroyed) || m_bLevelComplete || m_bLevelFailed)
        return;
    // The text is shown 50 units off the given point, and the combo text another 40 beyond it, so
    // the two do not overlap.
    y = y + FIXED_FLOAT_16::FromInt(50);
    int multiplier = 1;
    // A counter of 0 still counts once. With a combo of 3, 50 points become 150, and in dash mode
    // 15000.
    if (useCombo && worm)
        multiplier = std::max(worm->comboCounter, 1);
    points *= multiplier;
    if (m_nGameMode == GAME_MODE_DASH)
        points *= 100;
    const int oldScore = GetRunScore();
    SetRunScore(oldScore + points);
    // Survival gets both totals, taken after the multiplier, so its threshold is compared with the
    // score the player sees.
    if (m_nGameMode == GAME_MODE_SURVIVAL)
        ProcessSurvivalUpdates(oldScore, oldScore + points);
    // Crates mode counts the points but shows no text for them.
    if (m_nGameMode == GAME_MODE_CRATES || !m_pJumpStrings)
        return;
    const char* style = "score";
    int variant = 0;
    if (multiplier >= 2)
    {
        style = "combo";
        m_pJumpStrings->HideJumpStringsOfStyle(CommonString("combo"));
        // The style has variants up to 3: x2 uses 1, x3 uses 2, and x4 and above use 3. The
        // previous combo text is hidden first, so only the newest multiplier is on screen.
        variant = std::min(multiplier - 1, 3);
        m_pJumpStrings->ShowJumpString(FormatNumber("COMBO x%d!", multiplier), CommonString(style), variant,
                                       x, y + FIXED_FLOAT_16::FromInt(40), 0, nullptr);
    }
    m_pJumpStrings->ShowJumpString(FormatNumber("%d", points), CommonString(style), variant, x, y, 0,
                                   nullptr);
}

// Like AddScore but without combo or offset: the text stands at the exact point given. It also
// appears in crates mode.
void CXGameplayWindow::AddScoreOther(int points, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y)
{
    CWorm* worm = GetWorm();
    if (points < 1 || (worm && worm->destroyed) || m_bLevelComplete || m_bLevelFailed)
        return;
    if (m_nGameMode == GAME_MODE_DASH)
        points *= 100;
    const int oldScore = GetRunScore();
    SetRunScore(oldScore + points);
    if (m_nGameMode == GAME_MODE_SURVIVAL)
        ProcessSurvivalUpdates(oldScore, oldScore + points);
    if (m_pJumpStrings)
        m_pJumpStrings->ShowJumpString(FormatNumber("%d", points), CommonString("score"), 0, x, y, 0,
                                       nullptr);
}

// The score is kept in session parameter 0. Without a profile reading gives 0 and SetRunScore
// drops the value.
int CXGameplayWindow::GetRunScore() const
{
    CGame* game = Game();
    TUserProfile* profile = game ? game->CurrentProfile() : nullptr;
    return profile ? profile->m_SessionParams.m_nParams[0] : 0;
}

void CXGameplayWindow::SetRunScore(int score)
{
    CGame* game = Game();
    if (TUserProfile* profile = game ? game->CurrentProfile() : nullptr)
        profile->m_SessionParams.m_nParams[0] = score;
}

// ---------------------------------------------------------------------------
// Tooltips

void CXGameplayWindow::ShowTooltipString(int index)
{
    if (!ValidTooltip(index))
        return;
    // Hints belong to campaign and survival alone. Survival leaves out number 5, the one about
    // three underground animals.
    if (m_nGameMode != GAME_MODE_CAMPAIGN && m_nGameMode != GAME_MODE_SURVIVAL)
        return;
    if (m_nGameMode == GAME_MODE_SURVIVAL && index == 5)
        return;
    // One line per hint at a time; a filled slot means it is already on screen, which also
    // protects the lines restored from a resume record.
    if (m_pTooltipLines[index] || !m_pTaskStrings)
        return;
    CScenarioTaskString* line = m_pTaskStrings->AddString(CommonString(kTooltips[index].text), true);
    // If memory runs out the slot stays null, so a later call may try again.
    m_pTooltipLines[index] = line;
    if (line)
        line->SetColor(kTooltips[index].r, kTooltips[index].g, kTooltips[index].b);
    if ((index == 0 || index == 1) && m_pHUD)
        m_pHUD->HighlightAbilityButton(index, true);
}

void CXGameplayWindow::HideAndMarkShownTooltip(int index)
{
    if (!ValidTooltip(index))
        return;
    CGame* game = Game();
    // The profile is marked even when no line is up, so a player who acts before the hint appears
    // has learned it too.
    if (TUserProfile* profile = game ? game->CurrentProfile() : nullptr)
        profile->m_bTooltipShown[index] = true;
    if (CScenarioTaskString* line = m_pTooltipLines[index])
    {
        // The slot is emptied before the fade-out begins. The old line is then the manager's
        // alone, and the hint no longer counts as showing.
        m_pTooltipLines[index] = nullptr;
        line->Remove();
    }
    if ((index == 0 || index == 1) && m_pHUD)
        m_pHUD->HighlightAbilityButton(index, false);
}

int CXGameplayWindow::EnableInterface(int part, bool enabled)
{
    // There may be parts beyond the hints; ShowTooltipString does its own range check on the same
    // index.
    if (part < 0 || part >= GAMEPLAY_INTERFACE_PARTS)
        return 0;
    m_bInterfaceEnabled[part] = enabled;
    CGame* game = Game();
    if (enabled && game && !game->IsTooltipLearned(part))
        ShowTooltipString(part);
    return 1;
}

void CXGameplayWindow::ProcessTooltipTimers()
{
    CGame* game = Game();
    if (!game)
        return;
    // Only the first hint not yet learned is handled, because the loop returns after it. Hint 3
    // therefore does not count down until hint 2 is learned.
    for (int index = 2; index <= 3; index++)
    {
        if (game->IsTooltipLearned(index))
            continue;
        // The wait runs on while the line is visible. At zero nothing happens until the slot is
        // empty, and then the hint is shown and a new wait begins.
        if (m_nTooltipRepeatTicks[index] >= 1)
            m_nTooltipRepeatTicks[index]--;
        else if (!m_pTooltipLines[index])
        {
            ShowTooltipString(index);
            m_nTooltipRepeatTicks[index] = GAMEPLAY_TOOLTIP_REPEAT_TICKS;
        }
        return;
    }
}

// ---------------------------------------------------------------------------
// The end of a level

void CXGameplayWindow::BeginLevelFailed()
{
    // The first outcome wins: a level that has failed cannot be completed during the wait, nor the
    // other way round.
    if (m_bLevelFailed || m_bLevelComplete)
        return;
    m_bLevelFailed = true;
    // The counter runs down while the total stays as the start value.
    m_nLevelFailedTicks = m_nLevelFailedTotalTicks = GAMEPLAY_LEVEL_FAILED_TICKS;
    RecordLevelEnd(Game(), GetRunScore(), false);
}

void CXGameplayWindow::BeginLevelComplete()
{
    if (m_bLevelFailed || m_bLevelComplete)
        return;
    m_bLevelComplete = true;
    m_nLevelCompleteTicks = m_nLevelCompleteTotalTicks = GAMEPLAY_LEVEL_COMPLETE_TICKS;
    // Recorded at the start of the wait, so the score is kept even if the player leaves before the
    // screen appears. Completing also drops the checkpoint record.
    RecordLevelEnd(Game(), GetRunScore(), true);
}

int CXGameplayWindow::ProcessLevelFailed()
{
    if (!m_bLevelFailed)
        return 0;
    // A count of 3 returns 0 twice, and the third call reaches zero and shows the failed screen in
    // the same tick.
    if (m_nLevelFailedTicks > 0)
        m_nLevelFailedTicks--;
    if (m_nLevelFailedTicks > 0)
        return 0;
    DoAction(CommonString(kLayoutFile), CommonString("acn_show_failed"));
    return 1;
}

int CXGameplayWindow::ProcessLevelComplete()
{
    if (!m_bLevelComplete)
        return 0;
    CGame* game = Game();
    if (m_nLevelCompleteTicks >= 1)
    {
        m_nLevelCompleteTicks--;
        // Tested just after the decrement, so the achievement is given in a single tick of the
        // wait and not repeated.
        if (m_nLevelCompleteTicks == 1 && game)
        {
            TUserProfile* profile = game->CurrentProfile();
            const int stage = profile && game->levelData
                                  ? game->levelData->GetIndexOfLevel(profile->m_SessionParams.m_strLevelId)
                                  : -1;
            // Stages 0 to 2 use their own index as the achievement number, while stage 3 uses 10.
            // An unknown level gives -1 and earns nothing.
            if (stage >= 0 && stage <= 2)
                game->IncAchievementProgress(stage);
            else if (stage == 3)
                game->IncAchievementProgress(10);
        }
        // Reaching zero still returns 0 here, so the complete screen comes one call later than the
        // failed one would.
        return 0;
    }
    // An active banner holds the complete screen back; the counter stays at zero and the test is
    // repeated next tick.
    if (game && game->bannerActive)
        return 0;
    DoAction(CommonString(kLayoutFile), CommonString("acn_ShowComplete"));
    return 1;
}

// ---------------------------------------------------------------------------
// Checkpoints

void CXGameplayWindow::ResetForNextCheckpoint()
{
    m_nEatenUndergroundAnimals = 0;
    m_bWormDamagedInCheckpoint = false;
    m_nCheckpointKills = m_nCheckpointKillType = m_nCheckpointKillVariant = 0;
    // Takes down the score and ability state at the start of the checkpoint. Without a worm the
    // abilities are stored as empty, so no values of an earlier checkpoint remain.
    m_CheckpointSnapshot.score = GetRunScore();
    CWorm* worm = GetWorm();
    for (int i = 0; i < NUM_WORM_ABILITIES; i++)
    {
        m_CheckpointSnapshot.abilityTokens[i] = worm ? worm->abilityTokens[i] : 0;
        m_CheckpointSnapshot.abilityAvailable[i] = worm && worm->abilityAvailable[i];
        m_CheckpointSnapshot.abilityCharges[i] = worm ? worm->abilityCharges[i] : 0;
    }
}

void CXGameplayWindow::IncrementNumEatenUndergroundAnimalsInLevel(TVector2D_16 position)
{
    m_nEatenUndergroundAnimals++;
    // Rewards the 3rd, 6th, 9th animal and so on. ResetForNextCheckpoint clears the count, so
    // leftovers do not carry over to the next checkpoint.
    if (m_nEatenUndergroundAnimals % 3 != 0)
        return;
    if (m_pLevelManager)
        m_pLevelManager->SpawnBonusAt(position.x, position.y);
    CGame* game = Game();
    // Hint 5 is marked as learned only if its line was on screen when the bonus came.
    if (game && !game->IsTooltipLearned(5) && m_pTooltipLines[5])
        HideAndMarkShownTooltip(5);
}

// ---------------------------------------------------------------------------
// The resume record

int CXGameplayWindow::Serialize(IFile* file, bool isWriting, int version)
{
    if (!file)
        return 0;
    // One sequence of calls serves both directions, so their order is the file format. A field
    // inserted or moved here makes existing records unreadable unless the version is checked.
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(m_bLevelFailed);
    helper.Serialize(m_bLevelComplete);
    helper.Serialize(m_nLevelFailedTicks);
    helper.Serialize(m_nLevelFailedTotalTicks);
    helper.Serialize(m_nLevelCompleteTicks);
    helper.Serialize(m_nLevelCompleteTotalTicks);
    helper.Serialize(m_Camera.m_rcView.x);
    helper.Serialize(m_Camera.m_rcView.y);
    helper.Serialize(m_Camera.m_rcView.width);
    helper.Serialize(m_Camera.m_rcView.height);
    helper.Serialize(m_Camera.m_vCamera);
    helper.Serialize(m_nScaleFastMin);
    helper.Serialize(m_nScaleMediumMin);
    helper.Serialize(m_nScaleSlowMin);
    helper.Serialize(m_nScaleReserved);
    helper.Serialize(m_nScaleTarget);
    helper.Serialize(m_Camera.m_nScale);
    helper.Serialize(m_Camera.m_nScaleInverse);
    helper.Serialize(m_Camera.m_vZoomCentre);
    helper.Serialize(m_nScalingSpeed);
    // The window keeps the ownership RunLevel gave it for the level info it
    // actually holds.
    bool ownsLevelInfo = m_bOwnsLevelInfo;
    helper.Serialize(ownsLevelInfo);
    helper.Serialize(m_nSoundSampleCooldown);
    helper.Serialize(m_nShakeTicks);
    helper.Serialize(m_CheckpointSnapshot.score);
    for (int i = 0; i < NUM_WORM_ABILITIES; i++)
    {
        helper.Serialize(m_CheckpointSnapshot.abilityTokens[i]);
        helper.Serialize(m_CheckpointSnapshot.abilityAvailable[i]);
        helper.Serialize(m_CheckpointSnapshot.abilityCharges[i]);
    }
    helper.Serialize(m_nCheckpointKills);
    helper.Serialize(m_nCheckpointKillType);
    helper.Serialize(m_nCheckpointKillVariant);
    helper.Serialize(m_bWormDamagedInCheckpoint);
    helper.Serialize(m_nEatenUndergroundAnimals);
    helper.Serialize(m_nAirTicks);
    helper.Serialize(m_vCameraTargetOffset.x);
    helper.Serialize(m_vCameraTargetOffset.y);
    helper.Serialize(m_nGameMode);
    if (!isWriting)
    {
        // A loaded window still has to go through the loading steps for its pictures.
        m_bLoading = true;
        m_nLoadingStep = -1;
    }

    int interfaceCount = GAMEPLAY_SAVED_INTERFACE_PARTS;
    helper.Serialize(interfaceCount);
    // The count is checked before the loop, because it decides how far m_bInterfaceEnabled is
    // written. A smaller count is accepted, and the remaining parts keep their values.
    if (!helper.IsComplete() || interfaceCount > GAMEPLAY_SAVED_INTERFACE_PARTS)
    {
        EngineLog(LOG_ERROR, "Gameplay", "%s: the resume record is short or names too many buttons",
                  "window");
        return 0;
    }
    for (int i = 0; i < interfaceCount; i++)
        helper.Serialize(m_bInterfaceEnabled[i]);

    int tooltipCount = GAMEPLAY_TOOLTIP_COUNT;
    // Records up to version 2 hold no count and one hint fewer, so the last hint keeps the state
    // it had. Writing stores the count whatever version is passed.
    if (isWriting || version > 2)
        helper.Serialize(tooltipCount);
    else
        tooltipCount = GAMEPLAY_TOOLTIP_COUNT - 1;
    // One pair per tooltip: a larger count is a damaged record, not one to
    // write past the tooltip table with.
    if (!helper.IsComplete() || tooltipCount > GAMEPLAY_TOOLTIP_COUNT)
    {
        EngineLog(LOG_ERROR, "Gameplay", "%s: the resume record is short or names too many tooltips",
                  "window");
        return 0;
    }
    for (int i = 0; i < tooltipCount; i++)
    {
        unsigned int id = 0;
        if (isWriting)
            id = SavedTaskLineId(m_pTooltipLines[i]);
        helper.Serialize(id);
        helper.Serialize(m_nTooltipRepeatTicks[i]);
        // The task lines are read further down, so the id cannot become a pointer yet.
        // ResolveObjectPointers does that once the whole record is in.
        if (!isWriting)
            m_nTooltipLineIds[i] = id;
    }
    if (!helper.IsComplete() || !m_pLevelManager || !m_pTaskStrings || !m_pJumpStrings || !m_pScenario ||
        !m_pUpgrades || !m_pHUD)
        return 0;
    const char* failed = nullptr;
    // The chain stops at the first part that fails, and its order is the order in the file. Task
    // lines come before the floating texts and the scenario, which refer to them by the ids
    // assigned there.
    if (m_pLevelManager->Serialize(file, isWriting) != 1)
        failed = "level world";
    else if (m_pTaskStrings->Serialize(file, isWriting) != 1)
        failed = "task lines";
    else if (m_pJumpStrings->Serialize(file, isWriting) != 1)
        failed = "floating texts";
    else if (m_pScenario->Serialize(file, isWriting) != 1)
        failed = "scenario";
    else if (!m_pUpgrades->Serialize(file, isWriting))
        failed = "upgrades";
    else if (m_pHUD->Serialize(file, isWriting) != 1)
        failed = "heads-up display";
    if (failed)
    {
        EngineLog(LOG_ERROR, "Gameplay", "%s: the resume record's part is damaged or short", failed);
        return 0;
    }
    return helper.IsComplete() ? 1 : 0;
}

unsigned int CXGameplayWindow::SavedTaskLineId(const CScenarioTaskString* line) const
{
    // The task lines take their ids, their places counted from 1, when
    // they are saved just after these pairs.
    if (!line || !m_pTaskStrings)
        return 0;
    // Must give the same numbers as the task lines' own Serialize: the third line is 3 in both. A
    // line that is not in the column is saved as 0, meaning none.
    for (int i = 0; i < m_pTaskStrings->GetNumStrings(); i++)
        if (m_pTaskStrings->GetStringAt(i) == line)
            return static_cast<unsigned int>(i + 1);
    return 0;
}

bool CXGameplayWindow::SaveResume(IFile* file, int version)
{
    return Serialize(file, true, version) == 1;
}

int CXGameplayWindow::LoadResume(IFile* file, int kind, int version)
{
    if (Serialize(file, false, version) != 1)
        return 0;
    // Needs the task lines in memory, so it follows the complete read.
    ResolveObjectPointers();
    m_bResumed = true;
    m_bLoading = true;
    // Kind 1 is a checkpoint record: the worm starts it with full health, and the saved texts of
    // style "cp" are taken off the screen.
    if (kind == 1)
    {
        SetWormHealthToMaximum();
        if (m_pJumpStrings)
            m_pJumpStrings->HideJumpStringsOfStyle(CommonString("cp"));
    }
    return 1;
}

void CXGameplayWindow::ResolveObjectPointers()
{
    for (int i = 0; i < GAMEPLAY_TOOLTIP_COUNT; i++)
    {
        const unsigned int id = m_nTooltipLineIds[i];
        // Each id is used once and cleared. A 0, or an id no line carries, leaves the slot null,
        // so the hint can be shown again.
        m_nTooltipLineIds[i] = 0;
        m_pTooltipLines[i] =
            id != 0 && m_pTaskStrings ? m_pTaskStrings->FindStringWithPointerId(id) : nullptr;
    }
}

// ---------------------------------------------------------------------------
// What the game object, the level, the scenario and the display ask

void CXGameplayWindow::OnUpgradeDialogCancelled()
{
    if (m_pUpgrades)
        m_pUpgrades->OnUpgradeDialogCancelled();
}

IWorldServices* CXGameplayWindow::GetWorldServices()
{
    return m_pLevelManager;
}

CWorm* CXGameplayWindow::GetWorm() const
{
    // The cast gives null when the level has no worm or the object is of another class, so callers
    // test just one pointer.
    return m_pLevelManager ? dynamic_cast<CWorm*>(m_pLevelManager->GetWormObject()) : nullptr;
}

void CXGameplayWindow::GetKillFilter(int& type, int& variant) const
{
    type = m_nCheckpointKillType;
    variant = m_nCheckpointKillVariant;
}

bool CXGameplayWindow::IsShowingTooltip(int index) const
{
    return ValidTooltip(index) && m_pTooltipLines[index];
}

bool CXGameplayWindow::IsShowingTooltip(int index)
{
    // The cast selects the const overload; without it this function would call itself without end.
    return static_cast<const CXGameplayWindow*>(this)->IsShowingTooltip(index);
}

int CXGameplayWindow::GetTooltipTimer(int index) const
{
    return ValidTooltip(index) ? m_nTooltipRepeatTicks[index] : 0;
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
    if (!m_pUpgrades)
        return false;
    m_pUpgrades->OnUpgradeButtonPressed();
    // Hint 6 tells the player to touch this button, so pressing it counts as learned, but only if
    // the hint was showing.
    if (IsShowingTooltip(6))
        HideAndMarkShownTooltip(6);
    return true;
}

FIXED_FLOAT_16 CXGameplayWindow::GetDashThrust() const
{
    // This window has no dash thrust, so the answer is zero.
    return FIXED_FLOAT_16();
}

bool CXGameplayWindow::IsPolarStage() const
{
    return m_bDinoEyeOn;
}

CSpriteSet* CXGameplayWindow::GetBonusSprites(int kind) const
{
    // The kinds do not follow the order in which the sets are loaded: 1 is nitro, 2 skull, 3
    // medical and 4 lightning. Other values give null.
    switch (kind)
    {
    case 1:
        return m_pBonusNitroSprites;
    case 2:
        return m_pBonusSkullSprites;
    case 3:
        return m_pBonusMedicalSprites;
    case 4:
        return m_pBonusLightningSprites;
    default:
        return nullptr;
    }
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
    const CScenarioCheckpoint* checkpoint = m_pScenario ? m_pScenario->Current() : nullptr;
    // Having no scenario and having no current checkpoint are reported alike.
    return checkpoint ? checkpoint->m_nKind : CHECKPOINT_KIND_NONE;
}

void CXGameplayWindow::GetBiteSound(int& index, int& cooldown) const
{
    index = m_nSoundCounters[SOUND_COUNTER_BITE];
    cooldown = m_nSoundCounters[SOUND_COUNTER_BITE_COOLDOWN];
}

void CXGameplayWindow::SetBiteSound(int index, int cooldown)
{
    m_nSoundCounters[SOUND_COUNTER_BITE] = index;
    // RunProcess counts this down by one per play tick, so it stands still while a dialog is open.
    m_nSoundCounters[SOUND_COUNTER_BITE_COOLDOWN] = cooldown;
}

void CXGameplayWindow::ShowJumpString(const char* text, const char* style, int variant, FIXED_FLOAT_16 x,
                                      FIXED_FLOAT_16 y)
{
    if (m_pJumpStrings && text && style)
        m_pJumpStrings->ShowJumpString(CommonString(text), CommonString(style), variant, x, y, 0, nullptr);
}

IScenarioWorld* CXGameplayWindow::GetScenarioWorld()
{
    // The window is itself the scenario's world, but it offers that only once there is a level
    // manager to pass the calls to.
    return m_pLevelManager ? this : nullptr;
}

void CXGameplayWindow::SetCheckpointKillTarget(int type, int variant)
{
    m_nCheckpointKillType = type;
    m_nCheckpointKillVariant = variant;
}

void CXGameplayWindow::UpdateScore(bool now)
{
    if (m_pHUD)
        m_pHUD->UpdateScore(now);
}

void CXGameplayWindow::BlinkScoreRed()
{
    if (m_pHUD)
        m_pHUD->BlinkScoreRed();
}

bool CXGameplayWindow::RequestUpgrade()
{
    // False both when there are no upgrades and when the manager turns the request down.
    return m_pUpgrades && m_pUpgrades->RequestUpgrade() != 0;
}

void CXGameplayWindow::ForgetTaskString(const CScenarioTaskString* line)
{
    // Called before a task line is deleted. It goes through all the slots, so no hint is left
    // pointing at freed memory.
    for (CScenarioTaskString*& tooltip : m_pTooltipLines)
        if (tooltip == line)
            tooltip = nullptr;
}

void CXGameplayWindow::SetMaxObjects(int cap)
{
    // Without a level manager the cap is dropped, not kept for later; the same holds for the three
    // setters below.
    if (m_pLevelManager)
        m_pLevelManager->maxObjects = cap;
}

void CXGameplayWindow::SetMaxCrates(int cap)
{
    if (m_pLevelManager)
        m_pLevelManager->maxCrates = cap;
}

void CXGameplayWindow::SetMaxRocks(int cap)
{
    if (m_pLevelManager)
        m_pLevelManager->maxRocks = cap;
}

void CXGameplayWindow::SetMaxUndergroundAnimals(int cap)
{
    if (m_pLevelManager)
        m_pLevelManager->maxUndergroundAnimals = cap;
}

void CXGameplayWindow::SetObjectGenerationRules(CQuandelObjPtrArray<SpawnObjectData*>* rules)
{
    if (m_pLevelManager)
        m_pLevelManager->objectCreator.SetObjectGenerationRules(rules);
}

void CXGameplayWindow::InitObjectGenerationTimers()
{
    if (m_pLevelManager)
        m_pLevelManager->objectCreator.InitObjectGenerationTimers();
}

int CXGameplayWindow::GetNumActors() const
{
    return m_pLevelManager ? m_pLevelManager->actors.GetCount() : 0;
}

CBaseObject* CXGameplayWindow::GetActorAt(int index) const
{
    // Both ends of the range are checked, so a caller may keep an index while the number of actors
    // shrinks and gets null.
    if (!m_pLevelManager || index < 0 || index >= m_pLevelManager->actors.GetCount())
        return nullptr;
    return m_pLevelManager->actors[index];
}

void CXGameplayWindow::SetActorRunning(CBaseObject* actor)
{
    // static_cast makes no check at run time, so the flag has to prove first that the actor is a
    // CActorWithAI.
    if (actor && (actor->flags & OBJECT_FLAG_AI))
        static_cast<CActorWithAI*>(actor)->SetRunningState();
}

void CXGameplayWindow::SetWormHealthToMaximum()
{
    if (CWorm* worm = GetWorm())
        worm->health = worm->maxHealth;
}

void CXGameplayWindow::SetWormAbilityState(int ability, int tokens, bool available, int charges)
{
    CWorm* worm = GetWorm();
    // An ability out of range is ignored, since it would index past the worm's arrays.
    if (!worm || ability < 0 || ability >= NUM_WORM_ABILITIES)
        return;
    worm->abilityTokens[ability] = tokens;
    worm->abilityAvailable[ability] = available;
    worm->abilityCharges[ability] = charges;
}

bool CXGameplayWindow::GetWormHealth(FIXED_FLOAT_16& health, FIXED_FLOAT_16& maximum) const
{
    const CWorm* worm = GetWorm();
    // On false the two outputs are left untouched, so callers must look at the result first.
    if (!worm)
        return false;
    health = worm->health;
    maximum = worm->maxHealth;
    return true;
}

THUDAbility CXGameplayWindow::GetAbility(int ability) const
{
    // Starts all zero and not running, which is what a caller gets for a missing worm or an
    // unknown ability.
    THUDAbility state = {0, 0, 0, false};
    const CWorm* worm = GetWorm();
    if (!worm || ability < 0 || ability >= NUM_WORM_ABILITIES)
        return state;
    state.collectedTokens = worm->abilityTokens[ability];
    state.neededTokens = worm->abilityTokensNeeded[ability];
    state.charges = worm->abilityCharges[ability];
    state.running = worm->abilityRunning[ability];
    return state;
}

void CXGameplayWindow::GetNitroTime(int& remaining, int& duration) const
{
    const CWorm* worm = GetWorm();
    // Without a worm both values are zero, so a caller that divides by the duration has to test
    // it.
    remaining = worm ? worm->abilityTimer[WORM_ABILITY_NITRO] : 0;
    duration = worm ? worm->abilityDuration[WORM_ABILITY_NITRO] : 0;
}

int CXGameplayWindow::GetCheckpointIndex() const
{
    // -1 stands for no scenario.
    return m_pScenario ? m_pScenario->m_nIndex : -1;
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
    // An unknown ability gives a scale of zero.
    return ability >= 0 && ability < NUM_WORM_ABILITIES ? m_nAbilityButtonScale[ability] : FIXED_FLOAT_16();
}

bool CXGameplayWindow::IsWormDestroyed()
{
    const CWorm* worm = GetWorm();
    // A missing worm counts as destroyed, so callers need no separate test for it.
    return !worm || worm->destroyed;
}

void CXGameplayWindow::OnNewUpgradeLevel(CUpgradeInfo* info, int level)
{
    if (CWorm* worm = GetWorm())
        worm->OnNewUpgradeLevel(info, level);
}

bool CXGameplayWindow::HaveAbsAlignedJumpStrings()
{
    return m_pJumpStrings && m_pJumpStrings->HaveAbsAlignedJumpStrings() != 0;
}

// ---------------------------------------------------------------------------

namespace
{
XGameRoot* MakeGameplayWindow(CGame* game, int)
{
    // Gives null when memory runs out. The int argument is not used by this window.
    return new (std::nothrow) CXGameplayWindow(game);
}
} // namespace

void RegisterGameplayWindow()
{
    // Has to be called before the game can open this screen, since it ties the screen id to the
    // factory above.
    RegisterGameScreen(GAME_SCREEN_GAMEPLAY, MakeGameplayWindow);
}
