/*
 * Loads the game's sounds, sprite sets, particle systems and fonts in small steps while a progress
 * bar is on screen. OnInitElement counts the steps, and RunProcess then works through them in
 * order, as many per frame as a time slice allows. ProcessLoadingStep maps a step number to one
 * piece of work. A failed step stops the loading for good and finishes the game; after the last
 * step the start menu is asked for.
 */
#include "LoaderScreen.h"

#include "CaptionFormat.h"
#include "EngineLog.h"
#include "Game.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "RandomTables.h"
#include "SoundManager.h"
#include "SpriteSet.h"
#include "UILayout.h"
#include "XMoreWidgets.h"
#include "iPhone_iPodTouch/GameCenterSupport.h"
#include "iPhone_iPodTouch/iPhoneFunctions.h"

#include <cstring>

namespace
{
// The run loop's clock: a headless run on the virtual clock loads in the same
// frames on any machine.
int64_t RunLoopMilliseconds()
{
    return iPhone_GetRunLoopTimeMs();
}

// Sets loaded later by the screens that show them.
bool IsLeftForLater(const CSpriteSet* set)
{
    if (set->skipAuto)
        return true;
    const char* name = set->name.GetDataConst();
    return name && (std::strcmp(name, "button_phones") == 0 || std::strcmp(name, "chk_mute_sound") == 0);
}

const int kSoundEffectSteps = 31;
const int kGameCenterStep = 3;
} // namespace

CXLoaderScreen::CXLoaderScreen(CXElement* parent)
    : XGameRoot(parent), clock(RunLoopMilliseconds), spriteSetCount(0), particleSystemCount(0), fontCount(0),
      totalSteps(0), currentStep(0), currentPercent(0), failed(false), loadingText(nullptr),
      loadingBar(nullptr)
{
}

CXLoaderScreen::~CXLoaderScreen() {}

bool CXLoaderScreen::OnInitElement()
{
    if (!XGameRoot::OnInitElement() || InitRoot(CommonString("ui_screens.txt"), "root_loader") != 1)
        return false;
    loadingText = dynamic_cast<XText*>(FindChildWithWidgetId("txt_loading"));
    loadingBar = dynamic_cast<XProgress*>(FindChildWithWidgetId("pb_loading"));
    if (!loadingText || !loadingBar)
    {
        EngineLog(LOG_ERROR, "Loader", "%s: root_loader needs txt_loading and pb_loading", "ui_screens.txt");
        return false;
    }
    // The caption is kept as a template, since UpdateCurrentPercent overwrites the widget's own
    // text each time.
    loadingCaption = loadingText->caption;
    CGame* game = Game();
    spriteSetCount = game->spriteSetManager ? game->spriteSetManager->GetNumSpriteSets() : 0;
    particleSystemCount = game->particleSystems ? game->particleSystems->GetNumParticleSystems() : 0;
    fontCount = game->uiLayout ? game->uiLayout->fontCount : 0;
    totalSteps = spriteSetCount + particleSystemCount + fontCount + kFixedSteps;
    UpdateCurrentPercent();
    if (game->soundManager)
        game->soundManager->StopMusicTrackWithFadeOut(FIXED_FLOAT::FromInt(0));
    return true;
}

// Step 0 opens the music, steps 1 to 31 load sound effects 0 to 30, and the rest index the sprite
// sets, then the particle systems, then the fonts, each group's size being taken off as it is
// passed. Returns 0 on failure.
int CXLoaderScreen::ProcessLoadingStep(int step)
{
    CGame* game = Game();
    if (step == 0)
        return game->InitMusicStreams();
    if (step <= kSoundEffectSteps)
    {
        if (step == kGameCenterStep && GC_isGameCenterAvailable())
            GC_authenticateLocalPlayer();
        return game->soundManager ? game->soundManager->AddReference(step - 1) : 0;
    }
    int index = step - kFixedSteps;
    if (index < spriteSetCount)
    {
        // The random tables ride on the first two sprite set steps, so they add nothing to the
        // step count.
        if (index == 0)
            CreatePS2RandomsTable(game);
        else if (index == 1)
            CreateGameRandomsTable(game);
        CSpriteSet* set = game->spriteSetManager->GetSpriteSetAt(index);
        if (!set)
            return 0;
        return IsLeftForLater(set) ? 1 : set->AddReference();
    }
    index -= spriteSetCount;
    if (index < particleSystemCount)
    {
        CQuandelParticleSystem2* system = game->particleSystems->GetParticleSystemAt(index);
        return system ? system->InitFromFile() : 0;
    }
    index -= particleSystemCount;
    if (index >= fontCount)
        return 1;
    // The preloaded font is skipped, yet its step still counts and may be the last one, which runs
    // the closing reload.
    if (index != game->preloadedFontIndex && !game->LoadFonts(index))
        return 0;
    if (index == fontCount - 1)
        return game->ReLoadFontsLastStep() ? 1 : 0;
    return 1;
}

void CXLoaderScreen::UpdateCurrentPercent()
{
    // Whole-number division rounds down: 45 of 120 steps shows 37.
    int percent = totalSteps > 0 ? currentStep * 100 / totalSteps : 0;
    percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    currentPercent = percent;
    if (loadingText)
        loadingText->caption = FormatCaptionInt(loadingCaption, percent);
    if (loadingBar)
        loadingBar->SetPercent(percent);
}

void CXLoaderScreen::RunProcess()
{
    XGameRoot::RunProcess();
    CGame* game = Game();
    if (failed)
        return;
    // Tested before any work, so the menu is requested a frame after the last step, when the bar
    // has reached 100.
    if (currentStep >= totalSteps)
    {
        iPhone_SetAccelerometerDataFrequency(10);
        iPhone_StartAccelerometerData();
        game->SendMessage(game, GMSG_SHOW_START_MENU, 0, 0, true);
        return;
    }
    const int64_t start = clock();
    do
    {
        if (!ProcessLoadingStep(currentStep))
        {
            EngineLog(LOG_ERROR, "Loader", "loading step %d of %d failed", currentStep, totalSteps);
            // No further step runs: the finished flag ends the run.
            failed = true;
            game->SetFinished(1);
            return;
        }
        // At least one step runs per frame, however slow. The test on currentStep ends the first
        // frame after step 0 alone; later frames go on until the slice is used up.
        currentStep++;
    } while (currentStep < totalSteps && currentStep > 1 && clock() - start <= kSliceMilliseconds);
    UpdateCurrentPercent();
}

void CXLoaderScreen::Draw()
{
    XGameRoot::Draw();
}
