// The gameplay window's input routing, menus, commands and music.
#include "ApplicationData.h"
#include "DibBitmap.h"
#include "EngineLog.h"
#include "GameDataStorage.h"
#include "GameplayWindow.h"
#include "ISoundSystem.h"
#include "InputController.h"
#include "Scenario.h"
#include "SoundManager.h"
#include "Worm.h"
#include "XMoreWidgets.h"
#include "iPhoneFunctions.h"

#include <cstdlib>
#include <cstring>

namespace
{

// The layout whose actions RunGameplayAction starts, also named in the log messages.
const char* const kLayout = "ui_gameplay.txt";
const int RESOLUTION_480_BY_360 = 22;

// Ability buttons, from the screen's bottom corner on the side away from
// the pad. The 480 x 360 screen shrinks them to 0.7 and lifts them clear
// of its taller bottom edge; button 1 moves 35 toward button 0 there.
const int BUTTON0_EDGE_DISTANCE = 432, BUTTON0_BOTTOM_DISTANCE = 75;
const int BUTTON1_EDGE_DISTANCE = 345, BUTTON1_BOTTOM_DISTANCE = 48;
const FIXED_FLOAT_16 BUTTON_RADIUS = FIXED_FLOAT_16::FromInt(32);
const FIXED_FLOAT_16 SMALL_SCREEN_BUTTON_SCALE = FIXED_FLOAT_16::FromRaw(0xB333); // 0.7
const FIXED_FLOAT_16 SMALL_SCREEN_BUTTON0_LIFT = FIXED_FLOAT_16::FromInt(60);
const FIXED_FLOAT_16 SMALL_SCREEN_BUTTON1_SHIFT = FIXED_FLOAT_16::FromInt(35);
const FIXED_FLOAT_16 SMALL_SCREEN_BUTTON1_LIFT = FIXED_FLOAT_16::FromInt(40);
// A press this near the nearer button still takes it.
const FIXED_FLOAT_16 BUTTON_CATCH_DISTANCE = FIXED_FLOAT_16::FromInt(64);

// Music fades, seconds.
const FIXED_FLOAT MUSIC_FADE_IN = FIXED_FLOAT::FromRaw(1024); // 4.0
const FIXED_FLOAT MUSIC_FADE_OUT = FIXED_FLOAT::FromRaw(512); // 2.0
const FIXED_FLOAT NITRO_FADE_IN = FIXED_FLOAT::FromRaw(256);  // 1.0
const FIXED_FLOAT NITRO_FADE_OUT = FIXED_FLOAT::FromRaw(128); // 0.5
const int POLAR_STAGE = 3;

// A null id matches nothing, so callers may pass a message's parameter unchecked.
bool IdIs(const char* id, const char* wanted)
{
    return id && std::strcmp(id, wanted) == 0;
}

int Percent(intptr_t value)
{
    // The limits are applied before the cast, so a value too wide for int cannot wrap into the
    // range.
    return value < 0 ? 0 : (value > 100 ? 100 : int(value));
}

// A copy the receiver of the message frees.
intptr_t MallocCopy(const CommonString& text)
{
    // A string without data is copied as an empty one. The result is 0 if the allocation fails.
    const char* data = text.GetDataConst() ? text.GetDataConst() : "";
    const size_t length = std::strlen(data);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy)
        std::memcpy(copy, data, length + 1);
    return reinterpret_cast<intptr_t>(copy);
}

} // namespace

// ---------------------------------------------------------------------------
// Interface positions

void CXGameplayWindow::SetupInterfacePositions()
{
    // Places the two ability buttons for the current screen size and the player's hand. It
    // tolerates a missing game or profile, and without a profile the left-handed placement is
    // used. It has to run again when the screen size, the resolution or the hand setting changes,
    // since the touch tests read the stored centres and radii.
    CGame* game = Game();
    const FIXED_FLOAT_16 w = FIXED_FLOAT_16::FromInt(BitmapWidth(game ? game->m_pScreenBitmap : nullptr));
    const FIXED_FLOAT_16 h = FIXED_FLOAT_16::FromInt(BitmapHeight(game ? game->m_pScreenBitmap : nullptr));
    const TUserProfile* profile = game ? game->CurrentProfile() : nullptr;
    const bool rightHanded = profile && profile->m_bRightHanded;
    const FIXED_FLOAT_16 edge0 = FIXED_FLOAT_16::FromInt(BUTTON0_EDGE_DISTANCE);
    const FIXED_FLOAT_16 edge1 = FIXED_FLOAT_16::FromInt(BUTTON1_EDGE_DISTANCE);
    // The distance counts from the left edge, or from the right one for a right-handed player. On
    // a screen 1024 wide, button 0 is at x 432 or at 1024 - 432 = 592.
    m_vAbilityButtonCentre[0] =
        TVector2D_16(rightHanded ? w - edge0 : edge0, h - FIXED_FLOAT_16::FromInt(BUTTON0_BOTTOM_DISTANCE));
    m_vAbilityButtonCentre[1] =
        TVector2D_16(rightHanded ? w - edge1 : edge1, h - FIXED_FLOAT_16::FromInt(BUTTON1_BOTTOM_DISTANCE));
    for (int i = 0; i < NUM_WORM_ABILITIES; i++)
    {
        m_nAbilityButtonRadius[i] = BUTTON_RADIUS;
        m_nAbilityButtonScale[i] = FIXED_FLOAT_16::FromInt(1);
    }
    if (game && game->GetCurrentResolutionId() == RESOLUTION_480_BY_360)
    {
        // The radius shrinks with the drawn scale, from 32 to about 22.4, so that the touch area
        // still matches the picture.
        for (int i = 0; i < NUM_WORM_ABILITIES; i++)
        {
            m_nAbilityButtonScale[i] = SMALL_SCREEN_BUTTON_SCALE;
            m_nAbilityButtonRadius[i] = m_nAbilityButtonRadius[i] * SMALL_SCREEN_BUTTON_SCALE;
        }
        m_vAbilityButtonCentre[0].y -= SMALL_SCREEN_BUTTON0_LIFT;
        // Toward the near screen edge, as the pad beside it moves too: the
        // shrunken pair stays together in its corner.
        m_vAbilityButtonCentre[1].x += rightHanded ? -SMALL_SCREEN_BUTTON1_SHIFT : SMALL_SCREEN_BUTTON1_SHIFT;
        // For either hand the shift raises button 1's distance from its edge from 345 to 380,
        // which leaves 52 between it and button 0 at 432. The lifts put the buttons 75 + 60 = 135
        // and 48 + 40 = 88 above the bottom.
        m_vAbilityButtonCentre[1].y -= SMALL_SCREEN_BUTTON1_LIFT;
    }
    // While this is null, both the update and the drawing of the eye return at once.
    m_pDinoEyeBitmap = nullptr;
}

// ---------------------------------------------------------------------------
// Keys and touches

bool CXGameplayWindow::NotifyKeyEvent(int key, int down)
{
    if (XWidget* dialog = ChildDialogShown())
        if (dialog->NotifyKeyEvent(key, down))
            return true;
    if (m_pInputController && m_pInputController->NotifyKeyEvent(key, down))
        return true;
    if (m_pScaleController)
        m_pScaleController->NotifyKeyEvent(key, down);
    return true;
}

// Single-pointer route. A modal child gets the event before the loading test, so a dialog still
// responds while a level loads. After that the order is steering, ability buttons, zoom control
// and the layout's widgets, and the first taker ends the search. The event is reported as handled
// whatever happens.
bool CXGameplayWindow::NotifyPointerEvent(int x, int y, int code)
{
    if (FindModalChild())
    {
        XGameRoot::NotifyPointerEvent(x, y, code);
        return true;
    }
    if (m_bLoading)
        return true;
    if (m_pInputController && m_pInputController->NotifyMultiTouchPointerEvent(x, y, 0, code))
        return true;
    if (NotifyPointerEvent_AbilityButtons(x, y, code))
        return true;
    if (m_pScaleController && m_pScaleController->NotifyMultiTouchPointerEvent(x, y, 0, code))
        return true;
    // Only the play layout's own widgets: the window itself is no target.
    const uint8_t heldHitMode = hitMode;
    const bool heldModal = m_bModal;
    // Both members are changed just for the call below and put back afterwards, so each path on
    // which the window survives has to reach the restoring lines.
    hitMode = 2;
    m_bModal = false;
    const std::weak_ptr<int> life = LifeToken();
    XDialog::NotifyPointerEvent(x, y, code);
    // A widget's handler may delete this window. The token shows that without touching a member;
    // writing the saved values back would then write to freed memory.
    if (life.expired())
        return true;
    hitMode = heldHitMode;
    m_bModal = heldModal;
    return true;
}

// Route for numbered touches. It uses the same order as the single-pointer route, but ends with
// the upgrade button, which is followed by touch number so that other fingers can steer meanwhile.
// With a modal child or during loading the touch is swallowed.
bool CXGameplayWindow::NotifyMultiTouchPointerEvent(int x, int y, int touch, int code)
{
    if (m_bLoading || FindModalChild())
        return true;
    if (m_pInputController && m_pInputController->NotifyMultiTouchPointerEvent(x, y, touch, code))
        return true;
    if (NotifyPointerEvent_AbilityButtons(x, y, code))
        return true;
    if (m_pScaleController && m_pScaleController->NotifyMultiTouchPointerEvent(x, y, 0, code))
        return true;
    if (!m_pUpgradeButton)
        return true;
    if (code == 1 && m_pUpgradeButton->Contains(x, y))
    {
        m_bUpgradeButtonPressed = true;
        // The finger that pressed the button is remembered, since just its release may trigger or
        // cancel the press.
        m_nUpgradeButtonTouch = touch;
    }
    else if (code == 2 && m_bUpgradeButtonPressed && touch == m_nUpgradeButtonTouch)
    {
        const bool inside = m_pUpgradeButton->Contains(x, y);
        // The press ends before the action runs, and also when the finger has slid off the button,
        // which cancels it.
        m_bUpgradeButtonPressed = false;
        m_nUpgradeButtonTouch = -1;
        if (inside && m_pUpgrades)
        {
            // Both controllers let go of their touches before the upgrade action. Once a modal
            // child is shown, this method returns at its top, so a later release would not reach
            // them.
            if (m_pInputController)
                m_pInputController->CancelFocus();
            if (m_pScaleController)
                m_pScaleController->CancelFocus();
            m_pUpgrades->OnUpgradeButtonPressed();
            if (IsShowingTooltip(UPGRADE_TOOLTIP))
                HideAndMarkShownTooltip(UPGRADE_TOOLTIP);
        }
    }
    return true;
}

// Returns 1 if the press belongs to an ability button and 0 if the caller should pass it on. Moves
// and releases are left to the other receivers, because an ability fires on the press alone.
int CXGameplayWindow::NotifyPointerEvent_AbilityButtons(int x, int y, int code)
{
    if (code != 1)
        return 0;
    const TVector2D_16 touch(FIXED_FLOAT_16::FromInt(x), FIXED_FLOAT_16::FromInt(y));
    FIXED_FLOAT_16 distance[NUM_WORM_ABILITIES];
    int hit = -1;
    for (int i = 0; i < NUM_WORM_ABILITIES; i++)
    {
        distance[i] = (touch - m_vAbilityButtonCentre[i]).Length();
        // If the circles overlap, the button with the lower index wins.
        if (hit < 0 && distance[i] <= m_nAbilityButtonRadius[i])
            hit = i;
    }
    if (hit < 0)
    {
        // With no direct hit, the nearer button is taken up to 64 away, and button 1 wins a tie. A
        // press 50 from button 0 and 70 from button 1 goes to button 0; one 65 or more from both
        // is passed on. This limit does not shrink on the small screen.
        const int nearer = distance[1] <= distance[0] ? 1 : 0;
        if (distance[nearer] > BUTTON_CATCH_DISTANCE)
            return 0;
        hit = nearer;
    }
    // A disabled button still takes its press, so the press does not steer.
    if (m_bInterfaceEnabled[hit])
        UseWormSpecialAbility(hit);
    return 1;
}

// Uses the ability and retires its tooltip. The same index addresses the ability, its tooltip and
// the profile's shown flag, so the three have to keep the same order.
void CXGameplayWindow::UseWormSpecialAbility(int index)
{
    if (index < 0 || index >= NUM_WORM_ABILITIES)
        return;
    if (CWorm* worm = GetWorm())
        worm->UseSpecialAbility(index);
    const TUserProfile* profile = Game()->CurrentProfile();
    // Without a profile there is no shown flag to consult, so the tooltip is hidden on each use.
    if (!profile || !profile->m_bTooltipShown[index])
        HideAndMarkShownTooltip(index);
}

// ---------------------------------------------------------------------------
// Menus and commands

bool CXGameplayWindow::RunGameplayAction(const char* name)
{
    if (DoAction(CommonString(kLayout), CommonString(name)))
        return true;
    EngineLog(LOG_ERROR, "Gameplay", "%s: the action %s cannot run", kLayout, name);
    Game()->SetFinished(0);
    return false;
}

// Opens the menu that fits the level's state. An open modal child blocks it, so menus do not
// stack. A failed or completed level shows its result again instead of the pause menu; this is
// tested before loading, which blocks just the ordinary menus.
void CXGameplayWindow::Pause()
{
    if (FindModalChild())
        return;
    if (m_bLevelFailed)
        RunGameplayAction("acn_show_failed");
    else if (m_bLevelComplete)
        RunGameplayAction("acn_ShowComplete");
    else if (!m_bLoading)
        RunGameplayAction(m_nGameMode == GAME_MODE_CAMPAIGN || m_nGameMode == GAME_MODE_SURVIVAL
                              ? "acn_OnGameplayMenu"
                              : "acn_OnMiniGameMenu");
}

// Sorts messages by code. param1 carries the sender's id as text for commands, sliders and
// finished actions. A command or slider message that nobody here claims goes on to the base class.
int CXGameplayWindow::OnMessage(CXElement* sender, int code, intptr_t param1, intptr_t param2)
{
    if (code == XMSG_COMMAND && OnCommand(sender, reinterpret_cast<const char*>(param1)))
        return 1;
    if ((code == XMSG_TUNER_SET || code == XMSG_TUNER_DRAG || code == XMSG_ACTION_DONE) &&
        OnSliderMessage(sender, code, param1, param2))
        return 1;
    if (code == GMSG_LEVEL_LOADED)
    {
        // The loaded message counts as handled even when building the layout fails, because the
        // failure has already ended the game.
        if (!OnLevelLoadingFinished())
        {
            EngineLog(LOG_ERROR, "Gameplay", "%s: the play layout cannot be built", kLayout);
            Game()->SetFinished(0);
        }
        return 1;
    }
    return XGameRoot::OnMessage(sender, code, param1, param2);
}

// Runs the command of a button by its id. Returns 1 if the id is known here, even when its action
// could not be carried out, and 0 to let OnMessage pass it to the base class.
int CXGameplayWindow::OnCommand(CXElement* /*sender*/, const char* id)
{
    CGame* game = Game();
    TUserProfile* profile = game->CurrentProfile();
    // The run's level id lives in the profile until the next run starts,
    // longer than the fade that delivers a held message.
    const CommonString noLevel;
    // noLevel gives the reference something to bind to when there is no profile. levelText points
    // into that text and is never null, but it is valid just as long as the text is.
    const CommonString& levelId = profile ? profile->m_SessionParams.m_strLevelId : noLevel;
    const intptr_t levelText =
        reinterpret_cast<intptr_t>(levelId.GetDataConst() ? levelId.GetDataConst() : "");
    if (IdIs(id, "btn_GameplayMenu"))
    {
        Pause();
        return 1;
    }
    if (IdIs(id, "btn_GameplayMenuSoundOptions"))
    {
        RunGameplayAction(iPhone_IsMediaPickerAvailable() ? "acn_OnSoundOptions"
                                                          : "acn_OnSoundOptionsNoLibrary");
        return 1;
    }
    if (IdIs(id, "btn_GameplayMenuReturnToMap"))
    {
        // Leaving for the map depends on the save: if it fails, the game ends instead of showing a
        // map without this run's progress.
        if (!game->SR_SaveResume(0))
        {
            EngineLog(LOG_ERROR, "Gameplay", "%s: the run cannot be saved for the map",
                      levelId.GetDataConst() ? levelId.GetDataConst() : "");
            game->SetFinished(0);
            return 1;
        }
        // The save has to come first, since this call writes out the saved checkpoint.
        game->SR_FlushSavedCheckPointToDisk();
        // Campaign and survival return to their own selector and the other modes to the start
        // menu. The music follows from the chosen message, so the two cannot disagree.
        int message = GMSG_SHOW_START_MENU;
        if (m_nGameMode == GAME_MODE_CAMPAIGN)
            message = GMSG_SHOW_CAMPAIGN_SELECTOR;
        else if (m_nGameMode == GAME_MODE_SURVIVAL)
            message = GMSG_SHOW_SURVIVAL_SELECTOR;
        game->SetLevelMusic(CommonString(message == GMSG_SHOW_START_MENU ? "main_menu" : "campaign"));
        game->SendMessage(game, message, 0, 0, true);
        return 1;
    }
    if (IdIs(id, "btn_ViewScores"))
    {
        game->SetLevelMusic(CommonString("main_menu"));
        // A message sent while the screen fades is dropped, and with it the
        // receiver's duty to free the text.
        if (IsEffectRunning())
            return 1;
        game->SendMessage(game, GMSG_SHOW_LEADERBOARDS, MallocCopy(levelId), 0, true);
        return 1;
    }
    if (IdIs(id, "btn_GameplayMenuMain"))
    {
        game->SR_SaveResume(0);
        game->SR_FlushSavedCheckPointToDisk();
        game->SetLevelMusic(CommonString("main_menu"));
        game->SendMessage(game, GMSG_SHOW_START_MENU, 0, 0, true);
        return 1;
    }
    if (IdIs(id, "btn_failed_restart"))
    {
        // The failed dialog restarts by game mode, while btn_restart below starts a new game in
        // each case.
        RestartAfterFailure(levelText);
        return 1;
    }
    if (IdIs(id, "btn_restart"))
    {
        game->SendMessage(game, GMSG_START_NEW_GAME, levelText, 0, true);
        return 1;
    }
    if (IdIs(id, "btn_LibraryMusic"))
    {
        iPhone_PickLibraryMusicToListen();
        return 1;
    }
    if (IdIs(id, "btn_upgrade_avail"))
    {
        if (m_pUpgrades)
            m_pUpgrades->OnUpgradeButtonPressed();
        if (IsShowingTooltip(UPGRADE_TOOLTIP))
            HideAndMarkShownTooltip(UPGRADE_TOOLTIP);
        return 1;
    }
    return 0;
}

// Restarts in the way the mode requires. Dash restarts within this window, crates, countdown and
// survival send their own start message, and the remaining modes try to resume from the checkpoint
// before they start anew.
void CXGameplayWindow::RestartAfterFailure(intptr_t levelText)
{
    CGame* game = Game();
    switch (m_nGameMode)
    {
    case GAME_MODE_DASH:
    {
        // The failed dialog's own button is still on the stack: the dialog
        // goes, and the dash starts again, once it has returned.
        const std::weak_ptr<int> life = LifeToken();
        game->DeferScreenSwitch(
            [this, life]()
            {
                // The window may be gone by the time the deferred call runs. The token tells so
                // before this is used.
                if (life.expired())
                    return true;
                if (XWidget* dialog = FindChildWithWidgetId("dlg_failed"))
                {
                    // The dialog is taken out of the child list before it is deleted, so the list
                    // does not keep a dangling pointer. If it is already gone, the dash still
                    // restarts.
                    RemoveChild(dialog);
                    delete dialog;
                }
                RestartMiniGame();
                return true;
            });
        return;
    }
    case GAME_MODE_CRATES:
        game->SendMessage(game, GMSG_START_CRATES, levelText, 0, true);
        return;
    case GAME_MODE_COUNTDOWN:
        game->SendMessage(game, GMSG_START_COUNTDOWN, levelText, 0, true);
        return;
    case GAME_MODE_SURVIVAL:
        game->SendMessage(game, GMSG_START_SURVIVAL, levelText, 0, true);
        return;
    default:
        break;
    }
    game->SR_FlushSavedCheckPointToDisk();
    // Loading the checkpoint replaces this window: it runs once the command
    // has returned, never under the window's own handler.
    const CommonString levelId(reinterpret_cast<const char*>(levelText));
    // The lambda captures the game and the level id but not this window, because a successful load
    // replaces the window while the lambda runs.
    game->DeferScreenSwitch(
        [game, levelId]()
        {
            // The load is tried just when a resume exists, and a success ends here. A missing
            // checkpoint and a failed load both fall through to a new game.
            if (game->SR_IsResumeAvailable(levelId, 1) && game->SR_LoadResume(levelId, 1))
                return true;
            // A load that broke off may have rewritten the run's level id:
            // the message takes the profile's text as it is now.
            const TUserProfile* profile = game->CurrentProfile();
            const char* text = profile ? profile->m_SessionParams.m_strLevelId.GetDataConst() : nullptr;
            game->SendMessage(game, GMSG_START_NEW_GAME, reinterpret_cast<intptr_t>(text ? text : ""), 0,
                              true);
            return true;
        });
}

// ---------------------------------------------------------------------------
// Sound options

void CXGameplayWindow::ShowVolumeText(const char* textId, int percent)
{
    if (XText* text = dynamic_cast<XText*>(FindChildWithWidgetId(textId)))
    {
        text->caption.Format("%u%%", unsigned(percent));
        // The position is computed again because the text's width changes, for example from 9% to
        // 100%.
        text->ReInitWidgetPosition();
    }
}

// Keeps the volume settings, the percent texts and the sound system in step with the two sliders.
// Returns 1 for what it handled and 0 for the rest, which OnMessage then passes on.
int CXGameplayWindow::OnSliderMessage(CXElement* sender, int code, intptr_t param1, intptr_t param2)
{
    CGame* game = Game();
    CBasicApplicationData* settings = game->m_pAppData;
    const char* id = reinterpret_cast<const char*>(param1);
    if ((code == XMSG_TUNER_SET || code == XMSG_TUNER_DRAG) && IdIs(id, "tuner_Music"))
    {
        const int percent = Percent(param2);
        if (settings)
            settings->m_nMusicVolume = percent;
        ShowVolumeText("txt_MusicVolumePercent", percent);
        // Dragging updates the stored value and the text; the sound system gets the music volume
        // when the slider is set.
        if (code == XMSG_TUNER_SET && game->m_pSoundSystem)
            game->m_pSoundSystem->SetMusicVolume(percent);
        return 1;
    }
    if (code == XMSG_TUNER_DRAG && IdIs(id, "tuner_Sound"))
    {
        const int percent = Percent(param2);
        // The comparison has to come before the new value is stored, or it would never see a
        // change.
        const bool changed = settings && settings->m_nVolume != percent;
        if (settings)
            settings->m_nVolume = percent;
        ShowVolumeText("txt_SoundVolumePercent", percent);
        if (game->m_pSoundSystem)
            game->m_pSoundSystem->SetVolume(percent);
        // A sample of the new level, but not one a tick while dragging.
        if (changed && m_nSoundSampleCooldown == 0)
        {
            if (game->soundManager)
                game->soundManager->PlaySoundFX(SFX_BUTTON);
            m_nSoundSampleCooldown = GAMEPLAY_SLIDER_SAMPLE_TICKS;
        }
        return 1;
    }
    if (code == XMSG_ACTION_DONE &&
        (IdIs(id, "acn_OnSoundOptions") || IdIs(id, "acn_OnSoundOptionsNoLibrary")))
    {
        // When the options have opened, the sliders and texts are filled from the settings, or
        // with 0 if there are none.
        const int sound = settings ? settings->m_nVolume : 0;
        const int music = settings ? settings->m_nMusicVolume : 0;
        if (XTuner* tuner = dynamic_cast<XTuner*>(FindChildWithWidgetId("tuner_Sound")))
            tuner->SetCurrent(sound);
        if (XTuner* tuner = dynamic_cast<XTuner*>(FindChildWithWidgetId("tuner_Music")))
            tuner->SetCurrent(music);
        ShowVolumeText("txt_SoundVolumePercent", sound);
        ShowVolumeText("txt_MusicVolumePercent", music);
        // The cooldown starts with the dialog, so a drag right after opening plays no sample until
        // it has run out.
        m_nSoundSampleCooldown = GAMEPLAY_SLIDER_SAMPLE_TICKS;
        // The base class is called here because returning 1 keeps OnMessage from doing it.
        XGameRoot::OnMessage(sender, code, param1, param2);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Music

int CXGameplayWindow::ChooseGameplayMusic(bool& nitroFades) const
{
    nitroFades = false;
    CGame* game = Game();
    const TUserProfile* profile = game->CurrentProfile();
    const CommonString levelId = profile ? profile->m_SessionParams.m_strLevelId : CommonString();
    const CWorm* worm = GetWorm();
    const bool nitro = worm && worm->IsNitroRunning();
    if (m_nGameMode == GAME_MODE_SURVIVAL || m_nGameMode == GAME_MODE_CAMPAIGN)
    {
        // Nitro comes before the stage's own music, the boss tune included.
        if (nitro)
        {
            nitroFades = true;
            return MUSIC_NITRO;
        }
        if (m_nGameMode == GAME_MODE_SURVIVAL)
            return MUSIC_GAMEPLAY1;
        // An index of -1, used when there is no level data, is odd and so ends up with
        // MUSIC_GAMEPLAY2 below.
        const int stage = game->levelData ? game->levelData->GetIndexOfLevel(levelId) : -1;
        if (stage == POLAR_STAGE)
        {
            // The boss fight has its own tune from the last checkpoint on.
            const bool lastCheckpoint =
                m_pScenario && m_pScenario->m_nIndex >= m_pScenario->GetNumCheckpoints() - 1;
            return lastCheckpoint ? MUSIC_KILLBOSS : MUSIC_GAMEPLAY3;
        }
        // Even stages get the first track and odd ones the second; the polar stage, also odd, has
        // already returned.
        return (stage & 1) ? MUSIC_GAMEPLAY2 : MUSIC_GAMEPLAY1;
    }
    // The other modes may play MUSIC_NITRO as their ordinary track. nitroFades stays false for it,
    // so it comes in with the long fades.
    const int index = game->levelData ? game->levelData->GetIndexOfMiniGameLevel(levelId) : -1;
    return index == 1 || index == 2 ? MUSIC_GAMEPLAY2 : MUSIC_NITRO;
}

// Brings the playing track in line with the game's state. It has to be called again when something
// ChooseGameplayMusic looks at changes, such as nitro starting or a checkpoint being reached.
void CXGameplayWindow::UpdateGameplayMusic()
{
    CGame* game = Game();
    CSoundManager* sound = game->soundManager;
    if (!sound)
        return;
    if (!game->IsMusicOn())
    {
        // A fade of zero length stops the music at once when it is switched off.
        sound->StopMusicTrackWithFadeOut(FIXED_FLOAT());
        return;
    }
    bool nitroFades = false;
    const int track = ChooseGameplayMusic(nitroFades);
    // The fades belong to the track being started: nitro comes in over 1 s while the old track
    // leaves over 0.5 s, and the return to the stage's music takes 4 s and 2 s.
    sound->PlayMusicTrack(track, true, nitroFades ? NITRO_FADE_IN : MUSIC_FADE_IN,
                          nitroFades ? NITRO_FADE_OUT : MUSIC_FADE_OUT);
}
