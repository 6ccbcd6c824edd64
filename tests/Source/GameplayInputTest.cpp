// The gameplay window's input: where its ability buttons sit (and the
// 480 x 360 shift), which press takes which button, the order in which a
// touch tries the pad, the buttons, the slider and the widgets, the
// multi-touch upgrade button, the gameplay menus, the sound options and
// the music each mode plays.
#include "GameplayPlayTestGame.h"
#include "InputController.h"
#include "LogCapture.h"
#include "Scenario.h"
#include "UpgradeManager.h"
#include "WinDibBitmap.h"
#include "XMoreWidgets.h"

#include <algorithm>

namespace
{

using gameplay_test::F;

// Records what reaches it; answers "used" as told.
class CRecordingController : public IInputController
{
public:
    bool PostConstruct() override { return true; }
    bool NotifyKeyEvent(int key, int) override
    {
        // The comma operator logs the key first and then returns the prepared answer, so a key is
        // recorded even when the pad declines it.
        return log.push_back("key " + std::to_string(key)), usesKeys;
    }
    // Not logged, so a test that expects a touch in the log also proves that it came through the
    // multi-touch call.
    bool NotifyPointerEvent(int, int, int) override { return false; }
    bool NotifyMultiTouchPointerEvent(int, int, int touch, int) override
    {
        log.push_back("touch " + std::to_string(touch));
        return usesTouches;
    }
    void RunProcess() override {}
    void Draw() override {}
    void CancelFocus() override { log.push_back("cancel"); }

    // Keys, touches and cancels share one list, which lets a test check their order as well as
    // their number.
    std::vector<std::string> log;
    bool usesKeys = false;
    bool usesTouches = false;
};

// Adds a recording pad, usable abilities and short ways to send widget messages to the common play
// test. The pad is not connected by default; a test that wants it assigns it to the window itself.
class GameplayInput : public gameplay_test::GameplayPlayTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, because the worm and the window used below are its work.
        GameplayPlayTest::SetUp();
        // The worm can use each ability twice: a use shows as one charge less.
        for (int i = 0; i < WORM_ABILITIES; i++)
        {
            worm->abilityAvailable[i] = true;
            worm->abilityCharges[i] = 2;
            window->m_bInterfaceEnabled[i] = true;
        }
    }
    void TearDown() override
    {
        // A test may have switched screens, and then the remembered window is no longer the game's
        // and must not be touched. Otherwise the window has to drop the pad, which is a member of
        // this fixture and not an object of the window's own.
        if (window && game->gameplayWindow == window)
        {
            window->m_pInputController = nullptr;
        }
        GameplayPlayTest::TearDown();
    }
    // The play layout of the game's own layout file, with the window's menus.
    void LoadPlayLayout()
    {
        // A failed assertion in a helper leaves just the helper, not the test that called it, so a
        // test goes on after a layout that did not load and fails at its next lookup.
        ASSERT_EQ(window->InitRoot(CommonString("ui_gameplay.txt"), "root_GAMEPLAY"), 1);
    }
    int Command(const char* id)
    {
        // Sends what a pressed button would send: the widget's id travels as a pointer in the
        // integer argument, so the string has to live until the call returns. The result is 1 when
        // the window has handled the command.
        return window->OnMessage(nullptr, XMSG_COMMAND, reinterpret_cast<intptr_t>(id), 0);
    }
    int Slider(int code, const char* id, int value)
    {
        // As with Command, but the code says whether the slider is being dragged or was let go,
        // and the last argument carries its new value.
        return window->OnMessage(nullptr, code, reinterpret_cast<intptr_t>(id), value);
    }
    // The dialog's fades and deferred deletions run out.
    void RunWidgets(int ticks)
    {
        // The qualified name calls the base class's version and bypasses the window's own
        // RunProcess, so the widgets advance without a play tick.
        for (int i = 0; i < ticks; i++)
            window->XGameRoot::RunProcess();
    }
    bool Shown(const char* id) { return window->FindChildWithWidgetId(id) != nullptr; }

    CRecordingController pad;
};

// The two hands are mirror images on a width of 480: 432 becomes 48 and 345 becomes 135. On the
// taller screen button 0 also moves up by 20, and both buttons shrink to 0.7, a radius of 22.4.
TEST_F(GameplayInput, AbilityButtonsSitInTheBottomCornerAwayFromThePad)
{
    struct Case
    {
        int height;
        bool rightHanded;
        double x0, y0, x1, y1;
        double radius, scale;
    };
    // On 480 x 360 button 1 moves 35 toward the screen edge its pair is
    // nearest (left for right-handed players, right otherwise), so the
    // shrunken buttons keep together in their corner as the pad does.
    const Case cases[] = {
        {320, false, 432, 245, 345, 272, 32, 1.0},
        {320, true, 48, 245, 135, 272, 32, 1.0},
        {360, false, 432, 225, 380, 272, 32 * 0.7, 0.7},
        {360, true, 48, 225, 100, 272, 32 * 0.7, 0.7},
    };
    for (const Case& c : cases)
    {
        // Starts a new game of the given height, so the handedness has to be set after it and the
        // positions then worked out again.
        StartUp(c.height);
        profile->m_bRightHanded = c.rightHanded;
        window->SetupInterfacePositions();
        const std::string name = std::to_string(c.height) + (c.rightHanded ? " right" : " left");
        EXPECT_EQ(window->m_vAbilityButtonCentre[0], TVector2D_16(F(c.x0), F(c.y0))) << name;
        EXPECT_EQ(window->m_vAbilityButtonCentre[1], TVector2D_16(F(c.x1), F(c.y1))) << name;
        for (int i = 0; i < 2; i++)
        {
            // Compared with a tolerance, since 0.7 and its product with 32 have no exact
            // fixed-point value.
            EXPECT_NEAR(window->m_nAbilityButtonRadius[i].ToDouble(), c.radius, 1e-3) << name;
            EXPECT_NEAR(window->m_nAbilityButtonScale[i].ToDouble(), c.scale, 1e-4) << name;
        }
    }
}

// Inside a button's radius of 32 the press belongs to it; outside, the nearer button takes it up
// to a distance of 64, that distance included. The rows at 64 and 65 stand on the two sides of the
// limit, below the screen's last row, which a direct call allows.
TEST_F(GameplayInput, APressTakesTheButtonItHitsOrTheNearerOneWithin64)
{
    // Left-handed on 480 x 320: button 0 at (432, 245), button 1 at (345, 272).
    struct Case
    {
        const char* name;
        int x, y, code;
        int handled;
        int used; // the ability used, -1 none
    };
    const Case cases[] = {
        {"on button 0", 432, 245, 1, 1, 0},
        {"on button 1", 345, 272, 1, 1, 1},
        {"on the rim of button 0", 432 + 32, 245, 1, 1, 0},
        {"40 above button 0", 432, 205, 1, 1, 0},
        {"64 below button 1", 345, 272 + 64, 1, 1, 1},
        {"65 below button 1", 345, 272 + 65, 1, 0, -1},
        {"as near to both (48.01)", 384, 244, 1, 1, 1},
        {"far away", 100, 100, 1, 0, -1},
        {"a release on button 0", 432, 245, 2, 0, -1},
    };
    for (const Case& c : cases)
    {
        // A use takes a charge and may leave the ability running, so both are put back before each
        // row.
        worm->abilityCharges[0] = worm->abilityCharges[1] = 2;
        worm->abilityRunning[0] = worm->abilityRunning[1] = false;
        EXPECT_EQ(window->NotifyPointerEvent_AbilityButtons(c.x, c.y, c.code), c.handled) << c.name;
        // Checks both abilities, so that a press which used the wrong one, or both, is found too.
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(worm->abilityCharges[i], i == c.used ? 1 : 2) << c.name << ", ability " << i;
    }
}

// A disabled button still reports the press as handled, so the touch does not pass on to whatever
// would be asked next. The unchanged charge shows that the ability was not used.
TEST_F(GameplayInput, APressOnADisabledButtonIsTakenAndDoesNothing)
{
    window->m_bInterfaceEnabled[1] = false;
    EXPECT_EQ(window->NotifyPointerEvent_AbilityButtons(345, 272, 1), 1);
    EXPECT_EQ(worm->abilityCharges[1], 2);
    // The key controller's call skips the test.
    window->UseWormSpecialAbility(1);
    EXPECT_EQ(worm->abilityCharges[1], 1);
}

// The touch is at the centre of button 0, where the pad and the button could both claim it. The
// pad's log and the ability's charge together tell which of them got it.
TEST_F(GameplayInput, ATouchTriesThePadThenTheButtonsThenTheSlider)
{
    window->m_pInputController = &pad;
    pad.usesTouches = true;
    EXPECT_TRUE(window->NotifyPointerEvent(432, 245, 1));
    // A plain pointer event reaches the pad as touch 0, the same form that further fingers use.
    EXPECT_EQ(pad.log, std::vector<std::string>{"touch 0"});
    EXPECT_EQ(worm->abilityCharges[0], 2) << "the pad took it";

    pad.usesTouches = false;
    EXPECT_TRUE(window->NotifyPointerEvent(432, 245, 1));
    EXPECT_EQ(worm->abilityCharges[0], 1) << "the button took it";

    // While loading nothing reaches the pad.
    pad.log.clear();
    // The window still answers true while loading: the touch counts as taken although the pad does
    // not see it.
    window->m_bLoading = true;
    EXPECT_TRUE(window->NotifyPointerEvent(100, 100, 1));
    EXPECT_TRUE(window->NotifyMultiTouchPointerEvent(100, 100, 2, 1));
    EXPECT_TRUE(pad.log.empty());
    window->m_bLoading = false;

    // Further fingers keep their number at the pad.
    EXPECT_TRUE(window->NotifyMultiTouchPointerEvent(100, 100, 3, 1));
    EXPECT_EQ(pad.log, std::vector<std::string>{"touch 3"});
}

// Without a dialog a key goes straight to the pad. With the pause menu open the menu takes the
// direction key, and the pad's empty log proves that it was not passed on as well.
TEST_F(GameplayInput, KeysGoToTheOpenDialogFirstThenToThePad)
{
    LoadPlayLayout();
    window->m_pInputController = &pad;
    window->NotifyKeyEvent(GAME_KEY_NITRO, 1);
    EXPECT_EQ(pad.log, std::vector<std::string>{"key 8"});
    window->Pause();
    ASSERT_TRUE(Shown("dlg_GameplayMenu"));
    // Emptied so that the key sent before the pause is not mistaken for one that came through the
    // menu.
    pad.log.clear();
    // The menu moves its focus with the direction keys and keeps them.
    EXPECT_TRUE(window->NotifyKeyEvent(4, 1));
    EXPECT_TRUE(pad.log.empty());
}

// Follows one press of the upgrade button through three fingers' events. The window remembers
// which touch pressed it, so a second finger, for instance one steering on the pad, can lift over
// the button without opening anything.
TEST_F(GameplayInput, OnlyTheFingerThatPressedTheUpgradeButtonReleasesIt)
{
    LoadPlayLayout();
    // The button and the upgrade manager are put in place by hand, as the test loads just the
    // layout.
    window->m_pUpgradeButton = window->FindChildWithWidgetId("btn_upgrade_avail");
    ASSERT_NE(window->m_pUpgradeButton, nullptr);
    window->m_pUpgrades = new CUpgradeManager(game.get());
    window->m_pInputController = &pad;
    // The centre of the button as the layout placed it, so the test does not depend on the
    // layout's numbers.
    const TCoordRect2D rect = window->m_pUpgradeButton->GetPosition();
    const int x = rect.x + rect.width / 2, y = rect.y + rect.height / 2;

    EXPECT_TRUE(window->NotifyMultiTouchPointerEvent(x, y, 2, 1));
    EXPECT_TRUE(window->m_bUpgradeButtonPressed);
    EXPECT_EQ(window->m_nUpgradeButtonTouch, 2);
    pad.log.clear();
    window->NotifyMultiTouchPointerEvent(x, y, 1, 2);
    EXPECT_TRUE(window->m_bUpgradeButtonPressed) << "another finger's release";
    EXPECT_EQ(pad.log, std::vector<std::string>{"touch 1"});
    pad.log.clear();
    window->NotifyMultiTouchPointerEvent(x, y, 2, 2);
    EXPECT_FALSE(window->m_bUpgradeButtonPressed);
    // -1 means that no finger holds the button; 0 would not do, since it is a valid touch number
    // and is used below.
    EXPECT_EQ(window->m_nUpgradeButtonTouch, -1);
    EXPECT_EQ(pad.log, (std::vector<std::string>{"touch 2", "cancel"})) << "the controls let go first";

    // A release outside clears the press and opens nothing.
    window->NotifyMultiTouchPointerEvent(x, y, 0, 1);
    pad.log.clear();
    // 50 to the left of the button with the finger that pressed it. The log then holds the touch
    // but no "cancel", which above came with the release on the button.
    window->NotifyMultiTouchPointerEvent(rect.x - 50, y, 0, 2);
    EXPECT_FALSE(window->m_bUpgradeButtonPressed);
    EXPECT_EQ(pad.log, std::vector<std::string>{"touch 0"});
}

// Campaign and survival share one menu, the three mini games the other. The same window serves all
// five rows, so each menu has to be gone completely before the next row opens its own.
TEST_F(GameplayInput, PauseOpensTheMenuOfTheModeOnceAndResumeClosesIt)
{
    LoadPlayLayout();
    EXPECT_FALSE(game->IsFinished());
    struct Case
    {
        int mode;
        const char* menu;
    };
    const Case cases[] = {{GAME_MODE_CAMPAIGN, "dlg_GameplayMenu"},
                          {GAME_MODE_SURVIVAL, "dlg_GameplayMenu"},
                          {GAME_MODE_DASH, "dlg_MiniGameMenu"},
                          {GAME_MODE_CRATES, "dlg_MiniGameMenu"},
                          {GAME_MODE_COUNTDOWN, "dlg_MiniGameMenu"}};
    for (const Case& c : cases)
    {
        window->m_nGameMode = c.mode;
        // Counted before the menu opens; the second Pause below may not raise the number beyond
        // this one menu.
        const int children = window->GetChildrenCount();
        EXPECT_EQ(Command("btn_GameplayMenu"), 1);
        ASSERT_TRUE(Shown(c.menu)) << c.mode;
        EXPECT_NE(window->FindModalChild(), nullptr);
        EXPECT_NE(window->ChildDialogShown(), nullptr) << "the level stands still";
        window->Pause();
        EXPECT_EQ(window->GetChildrenCount(), children + 1) << "one menu only";
        Command("btn_GameplayMenuResume");
        // Closing is not immediate: the menu stays a child of the window until its fade has run
        // and the deferred deletion has removed it.
        RunWidgets(30);
        EXPECT_FALSE(Shown(c.menu)) << c.mode;
        EXPECT_EQ(window->ChildDialogShown(), nullptr);
    }
    EXPECT_FALSE(game->IsFinished());

    // While loading there is no menu to open.
    window->m_bLoading = true;
    window->Pause();
    EXPECT_FALSE(Shown("dlg_GameplayMenu"));
}

// The two sliders work differently. The effects volume goes to the sound system during the drag,
// while the music volume is stored and shown during the drag but handed on when the slider is let
// go.
TEST_F(GameplayInput, TheSoundOptionsShowAndChangeTheStoredVolumes)
{
    LoadPlayLayout();
    ASSERT_EQ(game->soundManager->DefineSounds(), 1);
    CBasicApplicationData* settings = game->m_pAppData;
    settings->m_nVolume = 60;
    settings->m_nMusicVolume = 40;
    Command("btn_GameplayMenu");
    EXPECT_EQ(Command("btn_GameplayMenuSoundOptions"), 1);
    ASSERT_TRUE(Shown("dlg_GameSoundOptions"));
    // A value no slider can give, so it stays visible until something really sets the music
    // volume.
    sound->musicVolume = -1;
    XTuner* effects = dynamic_cast<XTuner*>(window->FindChildWithWidgetId("tuner_Sound"));
    XTuner* music = dynamic_cast<XTuner*>(window->FindChildWithWidgetId("tuner_Music"));
    XText* effectsText = dynamic_cast<XText*>(window->FindChildWithWidgetId("txt_SoundVolumePercent"));
    XText* musicText = dynamic_cast<XText*>(window->FindChildWithWidgetId("txt_MusicVolumePercent"));
    // A cast gives null both for a missing widget and for one of another type, so this one check
    // covers the ids and the types before the pointers are used.
    ASSERT_TRUE(effects && music && effectsText && musicText);
    EXPECT_EQ(effects->value, 60);
    EXPECT_EQ(music->value, 40);
    EXPECT_STREQ(effectsText->caption.GetDataConst(), "60%");
    EXPECT_STREQ(musicText->caption.GetDataConst(), "40%");

    // Dragging the effects slider sets the volume at once.
    window->m_nSoundSampleCooldown = 0;
    const int played = sound->m_nPlayed;
    Slider(XMSG_TUNER_DRAG, "tuner_Sound", 35);
    EXPECT_EQ(settings->m_nVolume, 35);
    EXPECT_EQ(sound->volume, 35);
    EXPECT_STREQ(effectsText->caption.GetDataConst(), "35%");
    EXPECT_EQ(sound->m_nPlayed, played + 1) << "a sample of the new volume";
    Slider(XMSG_TUNER_DRAG, "tuner_Sound", 150);
    EXPECT_EQ(settings->m_nVolume, 100) << "clamped";

    // The music slider tells the sound system only when it is let go.
    Slider(XMSG_TUNER_DRAG, "tuner_Music", 70);
    EXPECT_EQ(settings->m_nMusicVolume, 70);
    EXPECT_STREQ(musicText->caption.GetDataConst(), "70%");
    EXPECT_EQ(sound->musicVolume, -1);
    Slider(XMSG_TUNER_SET, "tuner_Music", 75);
    EXPECT_EQ(sound->musicVolume, 75);
    EXPECT_FALSE(game->IsFinished());
}

// The wait starts at 11 and falls by one with each play tick. The drag of tick 11 is the first to
// find it at 0; it plays and sets it to 11 again, so the next sample comes on tick 22. One on tick
// 33 would be after the loop's end.
TEST_F(GameplayInput, TheEffectsSliderPlaysItsSampleAtMostOnceInElevenTicks)
{
    LoadPlayLayout();
    ASSERT_EQ(game->soundManager->DefineSounds(), 1);
    Command("btn_GameplayMenu");
    Command("btn_GameplayMenuSoundOptions");
    ASSERT_TRUE(Shown("dlg_GameSoundOptions"));
    // Opening the options starts the wait, so that their first value is
    // not heard; the play tick counts it down under the open dialog.
    EXPECT_EQ(window->m_nSoundSampleCooldown, 11u);
    const int played = sound->m_nPlayed;
    std::vector<int> playedOn;
    for (int tick = 0; tick < 30; tick++)
    {
        const int before = sound->m_nPlayed;
        // The value changes on every tick, because an unchanged one would be silent for a
        // different reason than the wait.
        Slider(XMSG_TUNER_DRAG, "tuner_Sound", tick % 2 ? 20 : 30);
        if (sound->m_nPlayed != before)
            playedOn.push_back(tick);
        window->RunProcess();
    }
    EXPECT_EQ(playedOn, (std::vector<int>{11, 22}));
    EXPECT_EQ(sound->m_nPlayed, played + 2);
    // An unchanged value plays nothing.
    for (int tick = 0; tick < 12; tick++)
        window->RunProcess();
    Slider(XMSG_TUNER_DRAG, "tuner_Sound", game->m_pAppData->m_nVolume);
    EXPECT_EQ(sound->m_nPlayed, played + 2);
}

// Nitro takes precedence over the campaign's own tunes, even over the boss's, and comes in with
// shorter fades. In the dash the nitro tune is the ordinary one, so running nitro changes neither
// the track nor the fades.
TEST_F(GameplayInput, TheMusicFollowsModeStageCheckpointAndNitro)
{
    struct Case
    {
        int mode;
        const char* level;
        bool nitro;
        bool lastCheckpoint;
        int track;
        // Raw 24.8 means 256 to the second: the usual fades are 4 seconds in and 2 out, those for
        // nitro 1 second in and half a second out.
        int fadeIn, fadeOut; // raw 24.8 seconds
    };
    const Case cases[] = {
        {GAME_MODE_CAMPAIGN, "level1", false, false, MUSIC_GAMEPLAY1, 1024, 512},
        {GAME_MODE_CAMPAIGN, "level2", false, false, MUSIC_GAMEPLAY2, 1024, 512},
        {GAME_MODE_CAMPAIGN, "level3", false, false, MUSIC_GAMEPLAY1, 1024, 512},
        {GAME_MODE_CAMPAIGN, "level4", false, false, MUSIC_GAMEPLAY3, 1024, 512},
        {GAME_MODE_CAMPAIGN, "level4", false, true, MUSIC_KILLBOSS, 1024, 512},
        {GAME_MODE_CAMPAIGN, "level4", true, true, MUSIC_NITRO, 256, 128},
        {GAME_MODE_CAMPAIGN, "level2", true, false, MUSIC_NITRO, 256, 128},
        {GAME_MODE_SURVIVAL, "survival1", false, false, MUSIC_GAMEPLAY1, 1024, 512},
        {GAME_MODE_SURVIVAL, "survival1", true, false, MUSIC_NITRO, 256, 128},
        {GAME_MODE_DASH, "dash_game", false, false, MUSIC_NITRO, 1024, 512},
        {GAME_MODE_DASH, "dash_game", true, false, MUSIC_NITRO, 1024, 512},
        {GAME_MODE_CRATES, "crates_game", false, false, MUSIC_GAMEPLAY2, 1024, 512},
        {GAME_MODE_COUNTDOWN, "countdown_game", false, false, MUSIC_GAMEPLAY2, 1024, 512},
    };
    CScenario* scenario = new CScenario(game.get());
    window->m_pScenario = scenario; // the window's own
    // With three checkpoints index 2 is the last and index 1 is not; the rows choose between the
    // two.
    for (int i = 0; i < 3; i++)
        scenario->m_Checkpoints.Add(scenario->CreateCheckpoint(CHECKPOINT_BASE));
    ASSERT_EQ(scenario->GetNumCheckpoints(), 3);
    CSoundManager* music = game->soundManager;
    for (const Case& c : cases)
    {
        window->m_nGameMode = c.mode;
        profile->m_SessionParams.m_strLevelId = CommonString(c.level);
        worm->abilityRunning[WORM_ABILITY_NITRO] = c.nitro;
        scenario->m_nIndex = c.lastCheckpoint ? 2 : 1;
        // From the start menu's tune, so that both fades show.
        music->StopMusicTrackWithFadeOut(FIXED_FLOAT());
        music->PlayMusicTrack(MUSIC_STARTMENU, true, FIXED_FLOAT(), FIXED_FLOAT());
        // Cleared after this preparation, so that the log holds just the calls of the update under
        // test.
        sound->calls.clear();
        window->UpdateGameplayMusic();
        const std::string name =
            std::string(c.level) + (c.nitro ? " nitro" : "") + (c.lastCheckpoint ? " last" : "");
        EXPECT_EQ(music->GetCurrentMusicTrack(), c.track) << name;
        // The sound system's numbers are the track's plus 10, so the tune being stopped, 13, is
        // the start menu's track 3. The comparison also fixes the order: the old tune fades out
        // before the new one starts.
        EXPECT_EQ(sound->calls, (std::vector<std::string>{"stop 13 out " + std::to_string(c.fadeOut),
                                                          "play " + std::to_string(10 + c.track) + " in " +
                                                              std::to_string(c.fadeIn)}))
            << name;
    }

    // With the music off the tune stops at once.
    game->m_pAppData->m_bMusicOn = false;
    sound->calls.clear();
    window->UpdateGameplayMusic();
    EXPECT_EQ(music->GetCurrentMusicTrack(), -1);
    // Sound 11 is the tune of the table's last row, so this expectation changes if another row is
    // put at the end. The entry has no fade time, unlike those above.
    EXPECT_EQ(sound->calls, std::vector<std::string>{"stop 11"});
}

} // namespace

namespace
{

// Tests of the button that tries a lost level again. The button sits on a dialog that the restart
// removes, so the work has to wait until the button's own call has returned.
class GameplayRestart : public GameplayInput
{
protected:
    // The failed dialog on screen, its fades run out, the level lost.
    void ShowFailedDialog(int mode)
    {
        LoadPlayLayout();
        window->m_nGameMode = mode;
        // Has to be set before Pause, which then shows the failed dialog instead of the mode's
        // menu.
        window->m_bLevelFailed = true;
        window->Pause();
        ASSERT_TRUE(Shown("dlg_failed"));
        RunTicks(*game, 30);
        // The tests later use a running effect as the sign of a screen switch, so none may be left
        // over from here.
        ASSERT_FALSE(window->IsEffectRunning());
    }
    // A finger on the dialog's button, through the game object as the view
    // delivers it.
    void Tap(const char* id)
    {
        XWidget* button = window->FindChildWithWidgetId(id);
        ASSERT_NE(button, nullptr) << id;
        const TCoordRect2D rect = button->GetPosition();
        const int x = rect.x + rect.width / 2, y = rect.y + rect.height / 2;
        // Press and release at the same point make one complete tap. Going through the game
        // object, and not through Command, runs the whole chain of calls in which an early
        // deletion would do harm.
        game->NotifyPointerEvent(x, y, 1);
        game->NotifyPointerEvent(x, y, 2);
    }
};

TEST_F(GameplayRestart, TryingAgainInTheCampaignWaitsUntilTheButtonHasReturned)
{
    ShowFailedDialog(GAME_MODE_CAMPAIGN);
    Tap("btn_failed_restart");
    // The switch would delete the window, the dialog and the button: it
    // waits for the next tick.
    EXPECT_EQ(game->GetNumPendingSwitches(), 1);
    // Neither the window nor its effects have changed yet; the tap has done nothing but queue the
    // switch.
    EXPECT_EQ(game->gameplayWindow, window);
    EXPECT_FALSE(window->IsEffectRunning());
    RunTicks(*game, 1);
    EXPECT_EQ(game->GetNumPendingSwitches(), 0);
    // Without a stored checkpoint the level starts anew, after the fade.
    EXPECT_TRUE(window->IsEffectRunning());
    EXPECT_FALSE(game->IsFinished());
}

// The dash uses the same queue as the campaign, but the queued step restarts the level in the
// present window. That the window is still the same and no fade runs tells the two apart.
TEST_F(GameplayRestart, TryingAgainInTheDashRestartsInPlaceOnceTheDialogHasReturned)
{
    ShowFailedDialog(GAME_MODE_DASH);
    Tap("btn_failed_restart");
    EXPECT_TRUE(Shown("dlg_failed")) << "not deleted under its own button";
    EXPECT_EQ(game->GetNumPendingSwitches(), 1);
    // The dash window's own restart ends the failed sequence; this base
    // window's does nothing, so the sequence would show its dialog again.
    window->m_bLevelFailed = false;
    RunTicks(*game, 1);
    EXPECT_FALSE(Shown("dlg_failed"));
    EXPECT_EQ(game->gameplayWindow, window);
    EXPECT_FALSE(window->IsEffectRunning()) << "no screen switch";
    EXPECT_FALSE(game->IsFinished());
}

} // namespace

namespace
{

// Counts the saves of each kind and the flushes; saves succeed as told.
class CCountingCheckpointStore : public ICheckpointStore
{
public:
    // Records the kind before answering, so a save that is told to fail is still listed; the
    // answer is 1 for success and 0 for failure.
    int SaveResume(CGame*, int kind) override { return saves.push_back(kind), saving ? 1 : 0; }
    void FlushSavedCheckPointToDisk(CGame*) override { flushes++; }
    void DeleteResume(CGame*, int, const CommonString&, int) override {}
    std::vector<int> saves;
    int flushes = 0;
    bool saving = true;
};

// Tests of the ways out of the play screen. A counting store stands in for the saved runs, and the
// test screens log when they are made, initialised and run, so a switch can be followed without
// building the real ones.
class GameplayLeave : public GameplayInput
{
protected:
    void SetUp() override
    {
        GameplayInput::SetUp();
        RegisterCheckpointStore(&store);
    }
    void TearDown() override
    {
        // The game is taken down while the store is still registered, and the registration ends
        // after that. The store is a member of the fixture, so the pointer to it may not stay
        // behind for the next test.
        GameplayInput::TearDown();
        RegisterCheckpointStore(nullptr);
    }
    // The play layout, its fade-in run out.
    void ShowPlayLayout()
    {
        LoadPlayLayout();
        // The limit of 20 keeps a fade that does not finish from hanging the test; the assertion
        // below then reports it.
        for (int i = 0; i < 20 && window->IsEffectRunning(); i++)
            window->RunEffectProgress();
        ASSERT_FALSE(window->IsEffectRunning());
    }

    ScopedTestScreens screens;
    CCountingCheckpointStore store;
};

// The campaign and survival each return to their own selector page, and the mini games to the
// start screen. In all five modes the run is saved once and flushed once before the screen
// changes.
TEST_F(GameplayLeave, ReturnToMapSavesTheRunAndShowsTheMapOfTheMode)
{
    struct Case
    {
        int mode;
        const char* level;
        const char* screen;
    };
    const Case cases[] = {{GAME_MODE_CAMPAIGN, "level1", "make selector0"},
                          {GAME_MODE_SURVIVAL, "level2", "make selector2"},
                          {GAME_MODE_DASH, "dash_game", "make start"},
                          {GAME_MODE_CRATES, "crates_game", "make start"},
                          {GAME_MODE_COUNTDOWN, "countdown_game", "make start"}};
    for (const Case& c : cases)
    {
        // The previous row has left its window for another screen, so each row begins with a new
        // game.
        StartUp(320);
        ShowPlayLayout();
        // The store outlives the games started in this loop, and its counts would otherwise add up
        // over the rows.
        store.saves.clear();
        store.flushes = 0;
        window->m_nGameMode = c.mode;
        profile->m_SessionParams.m_strLevelId = CommonString(c.level);
        ScreenLog().events.clear();
        EXPECT_EQ(Command("btn_GameplayMenuReturnToMap"), 1);
        ASSERT_FALSE(game->IsFinished()) << c.mode;
        EXPECT_EQ(store.saves, std::vector<int>{0}) << "the run, to go on from the map";
        EXPECT_EQ(store.flushes, 1);
        EXPECT_TRUE(window->IsEffectRunning()) << "the play screen fades out first";
        // Lets the fade-out finish so that the switch takes place; before it no new screen is
        // made.
        RunTicks(*game, 12);
        // Searched for in the whole log, since the position of the entry does not matter here.
        EXPECT_NE(std::find(ScreenLog().events.begin(), ScreenLog().events.end(), c.screen),
                  ScreenLog().events.end())
            << c.mode;
        EXPECT_NE(game->gameplayWindow, window);
    }
}

// Leaving for the main menu saves the run, while viewing the scores or restarting saves nothing.
// The same restart button leads to a different screen depending on the mode.
TEST_F(GameplayLeave, TheOtherWaysOutSwitchAfterTheFadeAndSaveOnlyWhenLeavingForTheMenu)
{
    struct Case
    {
        const char* button;
        int mode;
        std::vector<int> saves;
        std::vector<std::string> events; // from the switch on
    };
    const Case cases[] = {
        {"btn_GameplayMenuMain", GAME_MODE_CAMPAIGN, {0}, {"make start", "init start"}},
        {"btn_ViewScores", GAME_MODE_CAMPAIGN, {}, {"make start", "init start"}},
        {"btn_restart", GAME_MODE_CAMPAIGN, {}, {"make gameplay", "init gameplay", "run level1"}},
        {"btn_failed_restart", GAME_MODE_CRATES, {}, {"make crates", "init crates", "run level1"}},
        {"btn_failed_restart", GAME_MODE_COUNTDOWN, {}, {"make countdown", "init countdown", "run level1"}},
        {"btn_failed_restart", GAME_MODE_SURVIVAL, {}, {"make survival", "init survival", "run level1"}},
    };
    for (const Case& c : cases)
    {
        StartUp(320);
        ShowPlayLayout();
        store.saves.clear();
        window->m_nGameMode = c.mode;
        EXPECT_EQ(Command(c.button), 1);
        EXPECT_EQ(store.saves, c.saves) << c.button;
        EXPECT_TRUE(window->IsEffectRunning()) << c.button;
        // Cleared after the command and before the ticks, so the first entries are those of the
        // switch itself.
        ScreenLog().events.clear();
        RunTicks(*game, 12);
        // Has to stop the test here: the range built below would reach past the end of a shorter
        // log. Later entries are allowed and not compared.
        ASSERT_GE(ScreenLog().events.size(), c.events.size()) << c.button;
        EXPECT_EQ(std::vector<std::string>(ScreenLog().events.begin(),
                                           ScreenLog().events.begin() + c.events.size()),
                  c.events)
            << c.button << " in mode " << c.mode;
        EXPECT_FALSE(game->IsFinished());
    }
}

// When the store refuses the save, the window does not go to the map, where the run would be
// missing. The game finishes with exit code 0, and a single log line names the level.
TEST_F(GameplayLeave, ARunThatCannotBeSavedForTheMapEndsTheGameAndSaysWhy)
{
    ShowPlayLayout();
    store.saving = false;
    store.flushes = 0;
    // Begins after the layout has loaded, so the line counted below can come from the command
    // alone.
    ScopedLogCapture log;
    EXPECT_EQ(Command("btn_GameplayMenuReturnToMap"), 1);
    EXPECT_TRUE(game->IsFinished());
    EXPECT_EQ(game->GetExitCode(), 0);
    EXPECT_EQ(store.flushes, 0) << "nothing half-saved is flushed";
    EXPECT_FALSE(window->IsEffectRunning()) << "no switch";
    ASSERT_EQ(log.Lines().size(), 1u) << log.All();
    EXPECT_NE(log.All().find("level1"), std::string::npos) << log.All();
}

// Records the drawing call instead of looking at pixels, and compares its arguments with a
// position worked out from the eye's centre, the pupil and the camera.
TEST_F(GameplayInput, ThePupilIsDrawnAtTheEyeThroughTheCameraHalfSeeThrough)
{
    CRecordingObjectDrawer recorder;
    game->recorder = &recorder;
    CWinDibBitmap eye(game.get());
    eye.Create(8, 8);
    window->DrawDinoEye(game->m_pScreenBitmap);
    EXPECT_TRUE(recorder.calls.empty()) << "no eye outside the polar stage";

    window->m_pDinoEyeBitmap = &eye;
    // 130 to the right of the eye's centre and 34 above it: off on both axes, so the pupil leaves
    // the centre and its part in the position is tested.
    worm->position = TVector2D_16(F(-100), F(-700));
    window->UpdateLevel(false);
    window->ProcessDinoEye();
    // Set after UpdateLevel, which would move the scale toward its own target. The drawing has to
    // use this value both for the size and for the position.
    window->m_Camera.m_nScale = F(1.5);
    window->DrawDinoEye(game->m_pScreenBitmap);
    // The recorder is a local object, so the game lets go of it as soon as the call has been
    // recorded.
    game->recorder = nullptr;
    ASSERT_EQ(recorder.calls.size(), 1u);
    const CRecordingObjectDrawer::TCall& call = recorder.calls[0];
    // The pupil's offset is in level units and is added before the camera's transform, so it grows
    // with the zoom as the eye does.
    const TVector2D_16 at = TVector2D_16(F(-230), F(-734)) + window->m_vDinoEyePupil;
    EXPECT_NE(window->m_vDinoEyePupil, TVector2D_16());
    EXPECT_EQ(call.operation, CRecordingObjectDrawer::Op_RotatedBitmapTransparent);
    EXPECT_EQ(call.source, &eye);
    EXPECT_EQ(call.x, CameraScreenX(window->m_Camera, at.x).ToFixed());
    EXPECT_EQ(call.y, CameraScreenY(window->m_Camera, at.y).ToFixed());
    EXPECT_EQ(call.angle, FIXED_FLOAT());
    EXPECT_EQ(call.scale, F(1.5));
    EXPECT_EQ(call.alpha, -96);
    EXPECT_EQ(call.flags, 0);
    // The bitmap is a local too, and the window outlives it until TearDown.
    window->m_pDinoEyeBitmap = nullptr;
}

} // namespace
