// The front-end screens on the built demo pack: the loader's steps and
// slices, the start menu's worm, messages and sound switches, the first
// run's name entry, and the captions that carry a value.
#include "FrontEndScreens.h"

#include "AboutScreen.h"
#include "AchievementsDialog.h"
#include "ApplicationData.h"
#include "BasicApplicationData.h"
#include "BitmapFont.h"
#include "CaptionFormat.h"
#include "DemoPackTestGame.h"
#include "DibBitmap.h"
#include "DrawHelpers.h"
#include "Game.h"
#include "ImageFiles.h"
#include "LeaderBoardsDialog.h"
#include "LoaderScreen.h"
#include "LocationSelector.h"
#include "MobileVersionsScreen.h"
#include "NewsEngine.h"
#include "ProfileDialogs.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "ResultDialogs.h"
#include "SpriteSet.h"
#include "StartMenu.h"
#include "UILayout.h"
#include "XMoreWidgets.h"
#include "XNewsWidgets.h"
#include "iPhoneSoundSystem.h"
#include "platform/OpenUrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Counts effects played, records the switches and hands out stream slots
// (-1 for the stream named to fail).
class CRecordingSoundSystem : public CiPhoneSoundSystem
{
public:
    // The base class is built as usual, but the overrides below never call it, so whatever passes
    // through them is only counted or noted.
    explicit CRecordingSoundSystem(CGameBase* game) : CiPhoneSoundSystem(game) {}
    int Initialize() override { return 1; }
    // The comma operator counts the effect and then returns 0, so each call leaves a trace
    // whichever effect number was asked for.
    int PlaySFX(int, bool) override { return ++played, 0; }
    int LoadWAV(char*) override { return 1; }
    // Slots are handed out from 1 upwards and a refused name uses none up, so streams equals the
    // number of streams that loaded. A null name is treated as an empty one.
    int LoadStream(char* name) override
    {
        // The emptiness test has to come first: find() with an empty string matches at position 0
        // of any name, so without it the default setting would refuse all streams. A part of the
        // name is enough for a match.
        if (!failingStream.empty() && std::string(name ? name : "").find(failingStream) != std::string::npos)
            return -1;
        return ++streams;
    }
    int PlayStream(int, bool, bool) override { return 0; }
    int PlayStreamWithFadeIn(int, bool, bool, FIXED_FLOAT) override { return 0; }
    // Sound and music write to one shared list, so a test can check the order of the switches as
    // well as their values.
    void SoundON(bool on) override { switches.push_back(on ? "sound on" : "sound off"); }
    void MusicON(bool on) override { switches.push_back(on ? "music on" : "music off"); }
    void SetVolume(int percent) override { volume = percent; }
    void SetMusicVolume(int percent) override { musicVolume = percent; }

    int played = 0;
    int streams = 0;
    // -1 lies outside the 0 to 100 that the sliders give, so a volume that was never set can be
    // told from one set to 0.
    int volume = -1;
    int musicVolume = -1;
    std::string failingStream;
    std::vector<std::string> switches;
};

class CDemoPackGame : public CDemoPackTestGame
{
public:
    // The failing name is kept in the game because the sound system does not exist yet at this
    // point. CreateSoundSystem copies it over when the base class asks for one.
    explicit CDemoPackGame(const std::string& saveDir, const std::string& failingStream = "")
        : CDemoPackTestGame(saveDir, false), m_FailingStream(failingStream)
    {
    }
    // The static_cast is right only because CreateSoundSystem below makes the object that
    // m_pSoundSystem points to. Call it only on a game whose Init has run.
    CRecordingSoundSystem* Sound() const { return static_cast<CRecordingSoundSystem*>(m_pSoundSystem); }

protected:
    ISoundSystem* CreateSoundSystem() override
    {
        CRecordingSoundSystem* sound = new CRecordingSoundSystem(this);
        // The name has to be in place before the object is handed over, since the loader's very
        // first step already loads streams.
        sound->failingStream = m_FailingStream;
        return sound;
    }

private:
    std::string m_FailingStream;
};

// Each test gets its own scratch folder and makes its game itself, mostly through ReachStartMenu.
// The folder outlives the game, so one test can destroy a game and start a second one that finds
// the first one's saved data.
class FrontEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saveDir = MakeScratchFolder("frontend");
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // a folder to save in. TearDown is still called.
        ASSERT_FALSE(saveDir.empty());
        RegisterFrontEndScreens();
    }
    void TearDown() override
    {
        // The order matters: the game goes first, while its screens are still registered and its
        // folder still exists. The registrations are made through free functions rather than on
        // the game, so they have to be taken back one by one or they would carry over into the
        // next test.
        game.reset();
        for (int i = 0; i < GAME_SCREEN_COUNT; i++)
            RegisterGameScreen(i, nullptr);
        RemoveScratchFolder(saveDir);
    }
    bool StartUp(const std::string& failingStream = "")
    {
        // The new game is constructed before reset() deletes an old one. Code that starts a second
        // game therefore calls game.reset() first, as WriteNamedProfile does, so that two games
        // never exist side by side.
        game.reset(new CDemoPackGame(saveDir, failingStream));
        return game->Init(480, 320);
    }
    // Gives null once the loader has made way for the menu, because dynamic_cast of a null pointer
    // is null. Menu() works the same way, which lets the waiting loops use it as their condition.
    CXLoaderScreen* Loader() const { return dynamic_cast<CXLoaderScreen*>(game->loaderScreen); }
    CXStartMenu* Menu() const { return dynamic_cast<CXStartMenu*>(game->startMenu); }
    // Through the loader to the start menu, its fade-in run out.
    void ReachStartMenu()
    {
        ASSERT_TRUE(StartUp());
        // The loop ends when the menu exists and its opening effect is over. The bound of 2000
        // ticks turns a loader that never finishes into a failed assertion instead of a test that
        // hangs.
        for (int i = 0; i < 2000 && !(Menu() && !Menu()->IsEffectRunning()); i++)
            game->RunProcess();
        ASSERT_NE(Menu(), nullptr);
        ASSERT_FALSE(game->IsFinished());
    }
    // A named current profile, so that the menu opens without the keyboard.
    void WriteNamedProfile()
    {
        // This is a complete short run of the game: start, make a profile, name it, save, destroy.
        // The next StartUp uses the same folder and so finds REX as the current player. Saving
        // must come after naming and before the reset, or the name would be lost with the game.
        ASSERT_TRUE(StartUp());
        CApplicationData* data = game->AppData();
        data->m_nCurrentUserProfile = game->CreateNewUserProfile();
        data->SetUserName(data->m_nCurrentUserProfile, CommonString("REX"));
        ASSERT_TRUE(game->SaveAppData());
        game.reset();
    }
    // Sends a widget message without a sender. The id travels as a pointer inside an integer, and
    // value carries the slider position for the tuner messages. The result is what the handler
    // returns, which the tests compare with 1.
    int Command(XWidget* target, const char* id, int code = XMSG_COMMAND, intptr_t value = 0)
    {
        return target->OnMessage(nullptr, code, reinterpret_cast<intptr_t>(id), value);
    }

    std::string saveDir;
    std::unique_ptr<CDemoPackGame> game;
};

TEST(CaptionFormatTest, OnlyACaptionWithItsOneMatchingConversionIsUsedAsAFormat)
{
    // Each caption is tried with a number and with a text, so a row holds two expected results.
    // Where the conversion does not fit the value, the caption has to come back character for
    // character.
    struct Case
    {
        const char* caption;
        const char* withInt;
        const char* withText;
    };
    // "Loading %d%%" shows both sides: with 42 it is formatted and the doubled sign becomes one,
    // while with a text it stays as written, both signs included. A width is accepted, so %3u pads
    // 42 to three places. Two conversions, a length modifier, a star and %n are refused, since
    // printf would read arguments that were not passed or, for %n, write through one.
    const Case cases[] = {
        {"Loading %d%%", "Loading 42%", "Loading %d%%"},
        {"%3u points", " 42 points", "%3u points"},
        {"Welcome, %s!", "Welcome, %s!", "Welcome, REX!"},
        {"%d of %d", "%d of %d", "%d of %d"},
        {"%s %s", "%s %s", "%s %s"},
        {"%n", "%n", "%n"},
        {"%ld", "%ld", "%ld"},
        {"%*d", "%*d", "%*d"},
        {"100%", "100%", "100%"},
        {"no value", "no value", "no value"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(FormatCaptionInt(CommonString(c.caption), 42).GetDataConst(), c.withInt) << c.caption;
        EXPECT_STREQ(FormatCaptionText(CommonString(c.caption), CommonString("REX")).GetDataConst(),
                     c.withText)
            << c.caption;
    }
}

// The starting value does not matter, because the test relies only on the distance between
// readings.
int64_t g_FakeNow = 0;
int64_t FakeClock()
{
    // Every reading is 20 ms after the one before.
    return g_FakeNow += 20;
}

TEST_F(FrontEnd, TheLoaderRunsStepZeroAloneThenAsManyStepsAsFitIn50Milliseconds)
{
    // Init has run but no tick has, so the loader still stands at step 0 when its clock is
    // exchanged below.
    ASSERT_TRUE(StartUp());
    CXLoaderScreen* loader = Loader();
    ASSERT_NE(loader, nullptr);
    // One step is counted per sprite set, particle system and font, on top of a fixed 32. The
    // expected total is computed from the managers, so a demo pack with more sprites does not
    // break the test.
    EXPECT_EQ(loader->GetTotalSteps(), game->spriteSetManager->GetNumSpriteSets() +
                                           game->particleSystems->GetNumParticleSystems() +
                                           game->uiLayout->fontCount + 32);
    // The clock must be replaced before the first tick. With real time, the number of steps in a
    // tick would depend on the speed of the machine.
    loader->clock = FakeClock;
    loader->RunProcess();
    EXPECT_EQ(loader->GetCurrentStep(), 1) << "the music alone in the first tick";
    EXPECT_EQ(game->Sound()->streams, 6);
    // Readings at +20 and +40 go on, +60 stops: three steps a tick.
    loader->RunProcess();
    EXPECT_EQ(loader->GetCurrentStep(), 4);
    loader->RunProcess();
    EXPECT_EQ(loader->GetCurrentStep(), 7);
    // The percentage is a whole-number division that drops the remainder: 7 steps out of 90, for
    // example, would give 700 / 90 = 7.
    EXPECT_EQ(loader->GetCurrentPercent(), 7 * 100 / loader->GetTotalSteps());
    XText* text = dynamic_cast<XText*>(loader->FindChildWithWidgetId("txt_loading"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->caption.GetDataConst()),
              "Loading " + std::to_string(loader->GetCurrentPercent()) + "%");
    // The loader is ticked directly and not through the game, and the loop ends as soon as the
    // last step is counted. So loader still points to a live object when its percentage is read
    // afterwards.
    while (loader->GetCurrentStep() < loader->GetTotalSteps())
        loader->RunProcess();
    EXPECT_EQ(loader->GetCurrentPercent(), 100);
    EXPECT_NE(game->bigFont, nullptr);
    EXPECT_FALSE(game->IsFinished());
}

TEST_F(FrontEnd, ASpriteSetMarkedSkipAutoCountsAsAStepButStaysUnloaded)
{
    ASSERT_TRUE(StartUp());
    CXLoaderScreen* loader = Loader();
    // Steps for the sprite sets follow the fixed ones in the order of the sets, so set 2 belongs
    // to step kFixedSteps + 2.
    CSpriteSet* set = game->spriteSetManager->GetSpriteSetAt(2);
    ASSERT_NE(set, nullptr);
    set->skipAuto = true;
    // The step reports success although it loads nothing, and the reference count of 0 shows that
    // it left the set alone. A failure value here would end the game, as the next test shows.
    EXPECT_EQ(loader->ProcessLoadingStep(CXLoaderScreen::kFixedSteps + 2), 1);
    EXPECT_EQ(set->refCount, 0);
    // Running the same step again without the mark does load the set. This proves that the step
    // number really belongs to this set and that the 0 above came from the mark.
    set->skipAuto = false;
    EXPECT_EQ(loader->ProcessLoadingStep(CXLoaderScreen::kFixedSteps + 2), 1);
    EXPECT_EQ(set->refCount, 1);
}

TEST_F(FrontEnd, AFailedLoaderStepEndsTheRunWithCode1AndNoStartMenuFollows)
{
    // The name only has to be contained in one of the stream names. Streams are loaded in step 0,
    // so the run fails there and the current step stays at 0: a failed step is not counted.
    ASSERT_TRUE(StartUp("killboss"));
    // The game is ticked on well past the failure, to show that no later tick carries on loading
    // or brings up the menu.
    for (int i = 0; i < 60; i++)
        game->RunProcess();
    EXPECT_TRUE(game->IsFinished());
    EXPECT_EQ(game->GetExitCode(), 1);
    EXPECT_EQ(Loader()->GetCurrentStep(), 0);
    EXPECT_EQ(game->startMenu, nullptr);
}

TEST_F(FrontEnd, TheLoaderEndsInTheStartMenuWithItsMusicAndScene)
{
    // Two games run here one after the other. The first saves the profile and is destroyed, and
    // the second, started by ReachStartMenu, loads it from the folder.
    WriteNamedProfile();
    ReachStartMenu();
    CXStartMenu* menu = Menu();
    EXPECT_EQ(game->loaderScreen, nullptr);
    EXPECT_EQ(menu->wormState, SM_WORM_LURKING);
    EXPECT_EQ(menu->wormX, FIXED_FLOAT::FromInt(70));
    // The screen is 320 pixels high, so a worm lurking at y = 390 stands below its bottom edge.
    EXPECT_EQ(menu->wormY, FIXED_FLOAT::FromInt(390));
    EXPECT_EQ(menu->FindChildWithWidgetId("dlg_EnterName"), nullptr) << "the profile has a name";
    XText* welcome = dynamic_cast<XText*>(menu->FindChildWithWidgetId("txt_Welcome"));
    ASSERT_NE(welcome, nullptr);
    EXPECT_STREQ(welcome->caption.GetDataConst(), "Welcome, REX!");
}

// The menu is ticked directly, and each row goes on from where the one before left the worm. The
// rows therefore cannot be reordered or removed singly. The worm's cycle is lurking, rising,
// swaying, sinking and lurking again, with diving as a second way out of lurking.
TEST_F(FrontEnd, TheWormRisesAfter66TicksSinksOnAPressAndDivesWhenPressedWhileLurking)
{
    WriteNamedProfile();
    ReachStartMenu();
    CXStartMenu* menu = Menu();
    XWidget* hide = menu->FindChildWithWidgetId("btn_hide_worm");
    ASSERT_NE(hide, nullptr);
    struct Step
    {
        const char* what;
        int ticks;
        bool pressFirst;
        int state;
        int x;
        int y;
    };
    // Rising takes the worm from (70, 390) to (100, 266) in four ticks, with most of the way
    // covered in the first three. Sinking reaches y = 386 after eight ticks and lands exactly on
    // 390 in the ninth. A dive ends at (60, 500), a different resting place from the first, yet
    // the state is lurking again.
    const Step steps[] = {
        {"lurks for 65 ticks", 65, false, SM_WORM_LURKING, 70, 390},
        {"roars in the 66th", 1, false, SM_WORM_RISING, 70, 390},
        {"three rising ticks", 3, false, SM_WORM_RISING, 92, 285},
        {"a press while rising does nothing", 0, true, SM_WORM_RISING, 92, 285},
        {"stands after the fourth", 1, false, SM_WORM_SWAYING, 100, 266},
        {"sinking, 8 ticks", 8, true, SM_WORM_SINKING, 70, 386},
        {"settled in the 9th", 1, false, SM_WORM_LURKING, 70, 390},
        {"diving, 7 ticks", 7, true, SM_WORM_DIVING, 60, 495},
        {"hidden in the 8th", 1, false, SM_WORM_LURKING, 60, 500},
    };
    const int before = game->Sound()->played;
    for (const Step& step : steps)
    {
        // The press comes before the ticks of its row, so the first of them already moves the worm
        // in the new state. The row with 0 ticks looks at the press alone.
        if (step.pressFirst)
            Command(menu, "btn_hide_worm", XMSG_PRESSED);
        for (int i = 0; i < step.ticks; i++)
            menu->RunProcess();
        EXPECT_EQ(menu->wormState, step.state) << step.what;
        // The fixed-point numbers carry 8 fraction bits and the shift drops them. Raw values from
        // 23552 to 23807 thus all read as 92, and the table can hold whole pixels.
        EXPECT_EQ(menu->wormX.Raw() >> 8, step.x) << step.what;
        EXPECT_EQ(menu->wormY.Raw() >> 8, step.y) << step.what;
    }
    // The count spans the whole table, so it also shows that sinking, diving and the ignored press
    // make no sound.
    EXPECT_EQ(game->Sound()->played, before + 1) << "one roar";
}

TEST_F(FrontEnd, TheMenuButtonsAskForTheirScreensAndTheSlidersSetTheVolumes)
{
    WriteNamedProfile();
    ReachStartMenu();
    CXStartMenu* menu = Menu();
    // The sound slider clicks at most once every 11 ticks.
    const int before = game->Sound()->played;
    // The first drag clicks and the second, in the same tick, does not. Both return 1, so a drag
    // that stays silent is still handled.
    EXPECT_EQ(Command(menu, "tuner_sound", XMSG_TUNER_DRAG, 30), 1);
    EXPECT_EQ(Command(menu, "tuner_sound", XMSG_TUNER_DRAG, 31), 1);
    EXPECT_EQ(game->Sound()->played, before + 1);
    // Eleven ticks are enough for the next click and far fewer than the 66 after which the worm
    // roars. A roar would count as an effect and spoil the comparison.
    for (int i = 0; i < 11; i++)
        menu->RunProcess();
    Command(menu, "tuner_sound", XMSG_TUNER_DRAG, 140);
    EXPECT_EQ(game->Sound()->played, before + 2);
    // 140 is cut to 100 both in the stored setting and in what the sound system receives, and this
    // happens during the drag. The music slider below differs: dragging changes only the setting,
    // and the release message passes it on, here with -5 raised to 0.
    EXPECT_EQ(game->m_pAppData->m_nVolume, 100);
    EXPECT_EQ(game->Sound()->volume, 100);
    // Music follows on release only.
    const int musicBefore = game->Sound()->musicVolume;
    Command(menu, "tuner_music", XMSG_TUNER_DRAG, 25);
    EXPECT_EQ(game->m_pAppData->m_nMusicVolume, 25);
    EXPECT_EQ(game->Sound()->musicVolume, musicBefore);
    Command(menu, "tuner_music", XMSG_TUNER_SET, -5);
    EXPECT_EQ(game->Sound()->musicVolume, 0);

    EXPECT_EQ(Command(menu, "btn_PlayCampaign"), 1);
    // The button only asks for the screen, and the change takes some ticks. When it is done the
    // start menu has been given up, so menu must not be used after this loop.
    for (int i = 0; i < 40 && !game->campaignSelector; i++)
        game->RunProcess();
    EXPECT_NE(game->campaignSelector, nullptr);
    EXPECT_EQ(game->startMenu, nullptr);
    EXPECT_FALSE(game->IsFinished());
}

TEST_F(FrontEnd, AskingForSoundAfterAMutedStartTurnsTheSwitchesBackOn)
{
    WriteNamedProfile();
    ReachStartMenu();
    // A start with mute-all set: the start-up switched both off.
    CRecordingSoundSystem* sound = game->Sound();
    // The flag is set by hand and the switches are then driven from IsSoundOn and IsMusicOn. The
    // assertion on "music off" makes sure the muted state was really reached before the answer is
    // tried.
    game->m_pAppData->m_bMuteAll = true;
    sound->SoundON(game->IsSoundOn());
    sound->MusicON(game->IsMusicOn());
    ASSERT_EQ(sound->switches.back(), "music off");
    // Emptied so that the next comparison holds only what the answer itself switched. It is not
    // emptied again before the second answer, so the last list contains both pairs, sound before
    // music each time.
    sound->switches.clear();
    Command(Menu(), "btn_want_sound_yes");
    EXPECT_FALSE(game->m_pAppData->m_bMuteAll);
    EXPECT_EQ(sound->switches, (std::vector<std::string>{"sound on", "music on"}));
    Command(Menu(), "btn_want_sound_no");
    EXPECT_EQ(sound->switches, (std::vector<std::string>{"sound on", "music on", "sound off", "music off"}));
}

TEST_F(FrontEnd, TheFirstRunMakesAProfileAndTheNameKeyboardSavesItsName)
{
    // WriteNamedProfile is left out on purpose: the save folder is empty, so the game has to make
    // the profile itself. The profile has no name, and that is what opens the keyboard a few ticks
    // later.
    ReachStartMenu();
    CApplicationData* data = game->AppData();
    ASSERT_EQ(data->m_nNumUserProfiles, 1);
    for (int i = 0; i < 30; i++)
        game->RunProcess();
    CXEditName* keyboard = dynamic_cast<CXEditName*>(Menu()->FindChildWithWidgetId("dlg_EnterName"));
    ASSERT_NE(keyboard, nullptr);
    EXPECT_FALSE(keyboard->okKey->IsVisible()) << "no name yet";
    struct Key
    {
        const char* id;
        const char* text;
        bool okShown;
    };
    // The rows build on each other. A backspace on an empty text is handled and changes nothing,
    // and OK shows only while there is text. "REX ABCDEF" has ten characters, so the G that
    // follows is accepted as a key press but adds nothing, and the next backspace removes the F.
    const Key keys[] = {
        {"btn_R", "R", true},
        {"btn_BkSpace", "", false},
        {"btn_BkSpace", "", false},
        {"btn_R", "R", true},
        {"btn_E", "RE", true},
        {"btn_X", "REX", true},
        {"btn_Space", "REX ", true},
        {"btn_A", "REX A", true},
        {"btn_B", "REX AB", true},
        {"btn_C", "REX ABC", true},
        {"btn_D", "REX ABCD", true},
        {"btn_E", "REX ABCDE", true},
        {"btn_F", "REX ABCDEF", true},
        {"btn_G", "REX ABCDEF", true},
        {"btn_BkSpace", "REX ABCDE", true},
        {"btn_BkSpace", "REX ABCD", true},
    };
    for (const Key& key : keys)
    {
        EXPECT_EQ(Command(keyboard, key.id), 1) << key.id;
        const CommonString text = keyboard->GetText();
        // The text of an empty name may come back as a null pointer, from which a std::string must
        // not be built. It is therefore replaced by "".
        EXPECT_EQ(std::string(text.GetDataConst() ? text.GetDataConst() : ""), key.text) << key.id;
        EXPECT_EQ(keyboard->okKey->IsVisible(), key.okShown) << key.id;
    }
    // Four backspaces shorten "REX ABCD" to "REX ". The saved name keeps its trailing space, so
    // nothing trims it on the way.
    for (int i = 0; i < 4; i++)
        Command(keyboard, "btn_BkSpace");
    // OK goes to the menu and not to the keyboard: the menu takes the text over and stores it in
    // the profile.
    Command(Menu(), "btn_NameOk");
    EXPECT_STREQ(data->GetUserName(data->m_nCurrentUserProfile).GetDataConst(), "REX ");
    // The path is joined without a separator, so the folder name has to end in one.
    std::ifstream saved(saveDir + "global.opt", std::ios::binary);
    EXPECT_TRUE(saved.good()) << "the name is saved at once";
}

} // namespace

namespace
{
// Records the checkpoints the game object asks to delete.
class CRecordingCheckpointStore : public ICheckpointStore
{
public:
    // Reports success without saving anything, since only deletions are of interest here.
    int SaveResume(CGame*, int) override { return 1; }
    void FlushSavedCheckPointToDisk(CGame*) override {}
    void DeleteResume(CGame*, int slot, const CommonString& levelId, int kind) override
    {
        // The three values become one line, such as "0 level1 1" for slot 0, level1 and kind 1,
        // which a plain string search can find.
        deleted.push_back(std::to_string(slot) + " " + levelId.GetDataConst() + " " + std::to_string(kind));
    }
    std::vector<std::string> deleted;
};

TEST_F(FrontEnd, RemovingAPlayerDeletesTheCampaignAndTheSurvivalCheckpointsOfItsSlot)
{
    WriteNamedProfile();
    ReachStartMenu();
    CRecordingCheckpointStore store;
    RegisterCheckpointStore(&store);
    CApplicationData* data = game->AppData();
    // Taken before the removal, because afterwards the profile is gone and the current index no
    // longer names its slot.
    const int slot = data->m_nCurrentUserProfile;
    Menu()->DoAction(CommonString("ui_main.txt"), CommonString("acn_players_2_delete"));
    XWidget* prompt = Menu()->FindChildWithWidgetId("dlg_remove_user");
    ASSERT_NE(dynamic_cast<CXRemovePlayer*>(prompt), nullptr);
    XText* name = dynamic_cast<XText*>(prompt->FindChildWithWidgetId("txt_remove_user_name"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->caption.GetDataConst(), "REX");
    Command(prompt, "btn_remove_user_ok");
    // The registered pointer refers to a local object, so it is withdrawn before the object goes
    // out of scope. The recorded list stays readable.
    RegisterCheckpointStore(nullptr);
    EXPECT_EQ(data->m_nNumUserProfiles, 0);
    const std::string s = std::to_string(slot);
    // The search ignores order and accepts further deletions. What must be there are four entries:
    // two levels with kinds 0 and 1 each, all for the slot noted above.
    for (const char* level : {"level1", "survival1"})
        for (int kind = 0; kind < 2; kind++)
            EXPECT_NE(std::find(store.deleted.begin(), store.deleted.end(),
                                s + " " + level + " " + std::to_string(kind)),
                      store.deleted.end())
                << level << " kind " << kind;
}

TEST_F(FrontEnd, AResultDialogShowsTheRunScoreWithCommasAndTheLevelsBestEntry)
{
    WriteNamedProfile();
    ReachStartMenu();
    CApplicationData* data = game->AppData();
    TUserProfile* profile = game->CurrentProfile();
    ASSERT_NE(profile, nullptr);
    struct Case
    {
        const char* action;
        const char* dialog;
        const char* level;
    };
    // The failed dialog appears twice, the second time for a level name that is made up to match
    // nothing. Score, holder and best entry must still be filled in without stale text from the
    // level before.
    const Case cases[] = {{"acn_show_failed", "dlg_failed", "level1"},
                          {"acn_ShowComplete", "dlg_complete", "level2"},
                          {"acn_show_failed", "dlg_failed", "no_such_level"}};
    // The dialogs are made on a root of the gameplay layout, as the
    // gameplay window's actions make them.
    XGameRoot* root = new XGameRoot(game.get());
    ASSERT_EQ(root->InitRoot(CommonString("ui_gameplay.txt"), "root_GAMEPLAY"), 1);
    for (const Case& c : cases)
    {
        // Score and level have to be in the session before the action runs, since the dialog takes
        // its captions from there when it is made. Parameter 0 holds the score.
        profile->m_SessionParams.m_nParams[0] = 1234567;
        profile->m_SessionParams.m_strLevelId = CommonString(c.level);
        CommonString holder;
        int best = 0;
        // The test asks the application data itself for holder and best score and builds the
        // expected captions from the answer. The scores of the demo data can change without
        // breaking it.
        data->GetLevelHighScoreInfo(CommonString(c.level), holder, best);
        ASSERT_TRUE(root->DoAction(CommonString("ui_gameplay.txt"), CommonString(c.action))) << c.action;
        XWidget* dialog = root->FindChildWithWidgetId(c.dialog);
        ASSERT_NE(dialog, nullptr) << c.dialog;
        // A missing widget, a wrong type or a null caption gives an empty string. The comparison
        // then fails with a readable message instead of following a null pointer.
        auto caption = [dialog](const char* id)
        {
            XText* text = dynamic_cast<XText*>(dialog->FindChildWithWidgetId(id));
            return std::string(text && text->caption.GetDataConst() ? text->caption.GetDataConst() : "");
        };
        EXPECT_EQ(caption("txt_failed_your_score_val"), "1,234,567") << c.level;
        EXPECT_EQ(caption("txt_failed_high_score_name"),
                  std::string("Best: ") + (holder.GetDataConst() ? holder.GetDataConst() : ""))
            << c.level;
        EXPECT_EQ(caption("txt_failed_high_score_val"), FormatWithCommas(best).GetDataConst()) << c.level;
        // The dialog is taken out of its parent before it is deleted, so the parent keeps no
        // pointer to it. The last case opens a dialog with the same id as the first, and the
        // search by id must then find the new one. The root is taken out of the game below for the
        // same reason.
        root->RemoveChild(dialog);
        delete dialog;
    }
    game->RemoveChild(root);
    delete root;
}

TEST_F(FrontEnd, TheOtherPlatformsPageStaysOnItsPhoneButtonsAndClosesToTheStartMenu)
{
    WriteNamedProfile();
    ReachStartMenu();
    game->OnMessage(nullptr, GMSG_SHOW_MOBILE_VERSIONS, 0, 0);
    // The pointer is kept so that the check after the phone button can prove the very same page is
    // still up, not a new one of the same kind.
    XGameRoot* page = game->mobileVersionsScreen;
    ASSERT_NE(dynamic_cast<CXMobileVersionsScreen*>(page), nullptr);
    EXPECT_NE(page->FindChildWithWidgetId("txt_phones_title"), nullptr);
    EXPECT_EQ(Command(page, "btn_mob_android"), 1);
    for (int i = 0; i < 20; i++)
        game->RunProcess();
    EXPECT_EQ(game->mobileVersionsScreen, page);
    EXPECT_EQ(Command(page, "btn_CreditsClose"), 1);
    // Closing takes some ticks too. The page is gone once the start menu is back, and page must
    // not be used from there on.
    for (int i = 0; i < 40 && !game->startMenu; i++)
        game->RunProcess();
    EXPECT_EQ(game->mobileVersionsScreen, nullptr);
    EXPECT_NE(Menu(), nullptr);
    EXPECT_FALSE(game->IsFinished());
}
} // namespace

namespace
{
class Selector : public FrontEnd
{
protected:
    // The mini-game strip: three cards, one a page.
    CXLocationSelector* OpenSelector(int message)
    {
        // Runs the whole way from an empty folder to the menu, then asks for the selector by
        // message. The result is null if no selector came up, so callers check it before use.
        WriteNamedProfile();
        ReachStartMenu();
        game->OnMessage(nullptr, message, 0, 0);
        XGameRoot* screen =
            message == GMSG_SHOW_CAMPAIGN_SELECTOR ? game->campaignSelector : game->miniGameSelector;
        CXLocationSelector* selector = dynamic_cast<CXLocationSelector*>(screen);
        // Ticks the new screen through its opening, so that the strip rests on its page when the
        // test starts to measure or press.
        for (int i = 0; i < 20; i++)
            game->RunProcess();
        return selector;
    }
    static int CentreX(CXElement* e) { return e->GetPosition().x + e->GetPosition().width / 2; }
    static int CentreY(CXElement* e) { return e->GetPosition().y + e->GetPosition().height / 2; }
};

TEST_F(Selector, ChildrenSitOnTheirPagesAndInTheirRows)
{
    CXLocationSelector* selector = OpenSelector(GMSG_SHOW_MINIGAME_SELECTOR);
    ASSERT_NE(selector, nullptr);
    CXLocationSelectorDialog* strip = selector->selectorDialog;
    ASSERT_EQ(strip->GetChildrenCount(), 3);
    // Three cards in one column and one row give three pages, each 240 wide. With the strip's left
    // edge at 120, the centres fall at 240, 480 and 720.
    EXPECT_EQ(strip->pageCount, 3);
    // At rest on page 0 the strip's left edge stands at 120.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(CentreX(strip->GetChildPtrAt(i)), 240 + 240 * i) << "card " << i;
    ASSERT_EQ(strip->AddSelectorButton(CommonString("btn_7"), CommonString("dash_game"), 1), 1);
    const int left = strip->GetPosition().x;
    struct Case
    {
        int columns;
        int rows;
        std::vector<int> xs;
    };
    // Two columns share a page width of 240, so each is 120 wide with centres at 60 and 180. Four
    // items fill the two rows row by row, and one page is enough.
    const Case cases[] = {{2, 2, {60, 180, 60, 180}}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(strip->ArrangeChildren(c.columns, c.rows), 1);
        EXPECT_EQ(strip->pageCount, 1);
        // The strip's own position is subtracted, so the numbers are offsets within the page and
        // do not depend on where the strip stands on the screen.
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(CentreX(strip->GetChildPtrAt(i)) - strip->GetPosition().x, c.xs[i]) << "item " << i;
    }
    ASSERT_EQ(strip->AddSelectorButton(CommonString("btn_8"), CommonString("dash_game"), 1), 1);
    ASSERT_EQ(strip->ArrangeChildren(3, 2), 1);
    // Three columns are 80 wide each, with centres at 40, 120 and 200. The last row has only two
    // items and is centred: 240 - 160 leaves 80, half of it goes to the left, and the centres move
    // to 80 and 160.
    const int expected[5] = {40, 120, 200, 80, 160};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(CentreX(strip->GetChildPtrAt(i)) - strip->GetPosition().x, expected[i]) << "item " << i;
    EXPECT_LT(CentreY(strip->GetChildPtrAt(0)), CentreY(strip->GetChildPtrAt(3)));
    // Four columns or three rows are refused with 0, while 3 by 2 was accepted just above.
    EXPECT_EQ(strip->ArrangeChildren(4, 1), 0);
    EXPECT_EQ(strip->ArrangeChildren(1, 3), 0);
    EXPECT_EQ(strip->touchRect.y + strip->touchRect.height, 320) << "cut at the screen's bottom";
    (void)left;
}

TEST_F(Selector, NinePixelsIsATapTenIsADragAndOnlyPastFortyFlipsAPage)
{
    CXLocationSelector* selector = OpenSelector(GMSG_SHOW_MINIGAME_SELECTOR);
    ASSERT_NE(selector, nullptr);
    CXLocationSelectorDialog* strip = selector->selectorDialog;
    CXLocationSelectorButton* card = dynamic_cast<CXLocationSelectorButton*>(strip->GetChildPtrAt(0));
    ASSERT_NE(card, nullptr);
    // A press that moves 9 pixels keeps the card pressed.
    strip->NotifyPointerEvent(240, 150, POINTER_PRESSED);
    EXPECT_TRUE(card->pressed);
    // A move of 9 pixels has a squared length of 81 and stays below the limit of 100, so it still
    // counts as a tap and the card keeps its pressed look.
    strip->NotifyPointerEvent(249, 150, POINTER_MOVED);
    EXPECT_FALSE(strip->dragging);
    EXPECT_TRUE(card->pressed);
    // 6 and 8 make a squared distance of exactly 100: a drag.
    strip->NotifyPointerEvent(246, 158, POINTER_MOVED);
    EXPECT_TRUE(strip->dragging);
    // Once the drag begins, the card is let go, so releasing the finger over it will not start
    // anything.
    EXPECT_FALSE(card->pressed);
    // 200 pixels of finger travel would scroll by 100, but there is no page before the first, so
    // the strip gives way by only 20.
    strip->NotifyPointerEvent(246 + 200, 158, POINTER_MOVED);
    EXPECT_EQ(strip->scroll, FIXED_FLOAT::FromInt(20)) << "held at +20 on the first page";
    strip->NotifyPointerEvent(446, 158, POINTER_RELEASED);
    EXPECT_EQ(strip->currentPage, 0);
    for (int i = 0; i < 60; i++)
        strip->RunProcess();
    EXPECT_EQ(strip->scroll.Raw(), 0) << "the spring ends exactly at rest";
    EXPECT_EQ(strip->scrollSpeed.Raw(), 0);

    struct Case
    {
        int dx;
        int page;
    };
    // From page 1: the finger moves twice the scroll.
    const Case cases[] = {{80, 1}, {82, 0}, {-80, 1}, {-82, 2}, {600, 0}};
    for (const Case& c : cases)
    {
        // Page, scroll and speed are all put back, since the spring of the case before may not
        // have come to rest. The offset is then recomputed from them, before the next press uses
        // it.
        ASSERT_EQ(strip->SwitchToPage(1), 1);
        strip->scroll = FIXED_FLOAT::FromRaw(0);
        strip->scrollSpeed = FIXED_FLOAT::FromRaw(0);
        strip->RecalcCurrentOffsetX();
        strip->NotifyPointerEvent(240, 150, POINTER_PRESSED);
        // This first move is just long enough to start the drag, and the scroll is measured from
        // here. Measured from the press, dx = 80 would come to 45 and flip the page.
        strip->NotifyPointerEvent(240 + (c.dx > 0 ? 10 : -10), 150, POINTER_MOVED);
        strip->NotifyPointerEvent(240 + (c.dx > 0 ? 10 : -10) + c.dx, 150, POINTER_MOVED);
        if (c.dx == 600)
        {
            EXPECT_EQ(strip->scroll, FIXED_FLOAT::FromInt(240)) << "held at +240";
        }
        // The release comes 10 pixels short of the last move. For dx = 82 that would be a scroll
        // of only 36, yet the page flips: the decision rests on the scroll of the last move, not
        // on the point of release.
        strip->NotifyPointerEvent(240 + c.dx, 150, POINTER_RELEASED);
        EXPECT_EQ(strip->currentPage, c.page) << c.dx;
    }
    // Pages run from 0 to 2, so 3 is refused. Asking for the next page on the last one is
    // different: it returns 1 and stays where it is.
    EXPECT_EQ(strip->SwitchToPage(3), 0);
    ASSERT_EQ(strip->SwitchToPage(2), 1);
    EXPECT_EQ(strip->ScrollToNextPage(), 1);
    EXPECT_EQ(strip->currentPage, 2);
    EXPECT_FALSE(game->IsFinished());
}

TEST_F(Selector, ASideCardScrollsTheMiddleCardStartsItsMiniGame)
{
    CXLocationSelector* selector = OpenSelector(GMSG_SHOW_MINIGAME_SELECTOR);
    ASSERT_NE(selector, nullptr);
    CXLocationSelectorDialog* strip = selector->selectorDialog;
    // The strip starts on page 0, so card 1 stands at the side and its press only brings it to the
    // middle. The page number changes at once, and so the same press can be repeated below without
    // a tick in between.
    EXPECT_EQ(Command(selector, "btn_1"), 1);
    EXPECT_EQ(strip->currentPage, 1);
    EXPECT_FALSE(selector->fadingOut) << "a side card starts nothing";
    EXPECT_EQ(Command(selector, "btn_1"), 1);
    EXPECT_TRUE(selector->fadingOut);
    // The page is stored in the player's profile when the game is started, so the selector can
    // come back to it.
    EXPECT_EQ(game->CurrentProfile()->m_nMiniGamePage, 1);
    EXPECT_STREQ(selector->chosenLevelId.GetDataConst(), "crates_game");
}

// The hooks are free functions and cannot reach the test's variables, so they report through these
// globals. The test sets the counter back before use.
int g_ResumeLoads = 0;
bool g_ProbeRan = false;
bool g_LoadOutsideScreens = false;
bool KindZeroAvailable(CGame*, const CommonString&, int kind)
{
    // A saved run is reported for any kind except 1, so the selector finds one of kind 0 and has
    // to offer it.
    return kind != 1;
}
int LoadByLeaving(CGame* game, const CommonString&, int kind)
{
    g_ResumeLoads++;
    // A switch asked for here runs at once only when no screen's handler
    // is on the stack.
    g_ProbeRan = false;
    // The switch asked for here serves only as a probe. If the game runs it at once, the flag is
    // true when the next line reads it; if a handler is still active, it is put off and the flag
    // is still false. It captures nothing, so running later does no harm.
    game->DeferScreenSwitch(
        []()
        {
            g_ProbeRan = true;
            return true;
        });
    g_LoadOutsideScreens = g_ProbeRan;
    EXPECT_EQ(kind, 0) << "kind 0 is preferred";
    // The resumed run replaces the selector, as the real load does.
    return game->RunXWidget(GAME_SCREEN_START_MENU, game->startMenu) ? 1 : 0;
}

TEST_F(Selector, ContinueLoadsTheSavedRunOnlyAfterTheTapThatAskedHasReturned)
{
    SetSelectorResumeHooks(KindZeroAvailable, LoadByLeaving);
    g_ResumeLoads = 0;
    CXLocationSelector* selector = OpenSelector(GMSG_SHOW_CAMPAIGN_SELECTOR);
    ASSERT_NE(selector, nullptr);
    // Card 0 is in the middle, so this press would start the level. Because the hook reports a
    // saved run, the resume prompt opens instead.
    EXPECT_EQ(Command(selector, "btn_0"), 1);
    for (int i = 0; i < 20; i++)
        game->RunProcess();
    XWidget* cont = selector->FindChildWithWidgetId("btn_Continue");
    ASSERT_NE(cont, nullptr) << "the resume prompt";
    // The tap is sent as pointer events through the game rather than with Command, so that the
    // game's own event handling is on the stack, just as with a finger.
    const int x = CentreX(cont), y = CentreY(cont);
    game->NotifyPointerEvent(x, y, POINTER_PRESSED);
    game->NotifyPointerEvent(x, y, POINTER_RELEASED);
    // The load happens in one of these ticks, after the tap has returned. It replaces the
    // selector, so neither selector nor cont may be used afterwards.
    for (int i = 0; i < 3; i++)
        game->RunProcess();
    // The hooks are set by a free function and would stay in force for later tests.
    SetSelectorResumeHooks(nullptr, nullptr);
    EXPECT_EQ(g_ResumeLoads, 1);
    EXPECT_TRUE(g_LoadOutsideScreens) << "the load ran under the selector's own handler";
    EXPECT_EQ(game->campaignSelector, nullptr);
    EXPECT_NE(game->startMenu, nullptr);
    EXPECT_FALSE(game->IsFinished());
}
} // namespace

namespace
{
// Rectangles that only touch do not overlap: with a from 0 to 10 and b starting at 10, the test 10
// < 10 fails. Buttons may therefore stand edge to edge.
bool Overlap(const TCoordRect2D& a, const TCoordRect2D& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Every dialog of the demo layouts, shown on a root of its file: no two
// interactive widgets overlap, no button's caption is wider than the
// button, no text runs past its dialog's sides.
TEST_F(FrontEnd, NoDemoDialogHasOverlappingControlsOrCaptionsWiderThanTheirWidgets)
{
    WriteNamedProfile();
    ReachStartMenu();
    // Faults are collected as text instead of failing at the first, so one run names all the
    // widgets that need moving.
    std::vector<std::string> faults;
    std::vector<std::string> checked;
    for (const char* file : {"ui_main.txt", "ui_screens.txt", "ui_gameplay.txt"})
    {
        XGameRoot* root = new XGameRoot(game.get());
        ASSERT_EQ(root->InitRoot(CommonString(file), nullptr), 1) << file;
        // The layout's own list of widgets drives the loop, so a dialog added to one of these
        // files is checked without a change here.
        TTemplate* layout = root->GetCachedTemplate(file);
        ASSERT_NE(layout, nullptr) << file;
        for (int w = 0; w < layout->widgets.GetCount(); w++)
        {
            TWidget* descriptor = layout->widgets[w];
            if (descriptor->type != WIDGET_TYPE_DIALOG)
                continue;
            const std::string id = descriptor->id.GetDataConst();
            XWidget* dialog = root->DisplayWidget(file, id.c_str(), 0, 0, 0, 0, 0, 0, false,
                                                  FIXED_FLOAT::FromInt(0), FIXED_FLOAT::FromInt(0), false,
                                                  FIXED_FLOAT::FromInt(0), FIXED_FLOAT::FromInt(0));
            if (!dialog)
                continue;
            checked.push_back(id);
            const TCoordRect2D box = dialog->GetDrawingRect();
            std::vector<XWidget*> controls;
            for (int c = 0; c < dialog->GetChildrenCount(); c++)
            {
                XWidget* child = dynamic_cast<XWidget*>(dialog->GetChildPtrAt(c));
                // Hidden widgets are left out, since controls that take turns may share a place.
                // Only direct children of the dialog are looked at.
                if (!child || !child->IsVisible())
                    continue;
                const TCoordRect2D r = child->GetDrawingRect();
                const std::string childId = child->descriptor ? child->descriptor->id.GetDataConst() : "";
                if (child->IsInteractive())
                    controls.push_back(child);
                int width = 0, height = 0;
                child->GetSize(width, height);
                if (XButton* button = dynamic_cast<XButton*>(child))
                    if (button->look.font && button->caption.Length() > 0 &&
                        button->look.font->Length2(button->caption.GetDataConst()) > width)
                        faults.push_back(id + ": the caption of " + childId + " is wider than its button");
                if (dynamic_cast<XText*>(child) && (r.x < box.x || r.x + r.width > box.x + box.width))
                    faults.push_back(id + ": " + childId + " runs past the dialog's side");
            }
            for (size_t a = 0; a < controls.size(); a++)
                for (size_t b = a + 1; b < controls.size(); b++)
                    if (Overlap(controls[a]->GetDrawingRect(), controls[b]->GetDrawingRect()))
                        faults.push_back(id + ": " + controls[a]->descriptor->id.GetDataConst() +
                                         " overlaps " + controls[b]->descriptor->id.GetDataConst());
            root->RemoveChild(dialog);
            delete dialog;
        }
        game->RemoveChild(root);
        delete root;
    }
    EXPECT_EQ(faults, std::vector<std::string>());
    // An empty list of faults proves little unless these dialogs were really shown.
    for (const char* id : {"dlg_startmenu", "dlg_EnterName", "dlg_SoundOptions", "dlg_have_resume",
                           "dlg_failed", "dlg_complete", "dlg_remove_user"})
        EXPECT_NE(std::find(checked.begin(), checked.end(), id), checked.end()) << id;
}
} // namespace

namespace
{
TEST_F(FrontEnd, TheCreditsRollOnceStopOnATouchSpringBackAndLeaveTheLineSpacingAsTheyFoundIt)
{
    WriteNamedProfile();
    ReachStartMenu();
    // Read before the credits open, because they set the spacing of this shared font to 1 for as
    // long as they are shown.
    const int spacing = game->defaultFont->lineSpacing;
    game->OnMessage(nullptr, GMSG_SHOW_ABOUT, 0, 0);
    CXAboutScreen* about = dynamic_cast<CXAboutScreen*>(game->aboutScreen);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(game->defaultFont->lineSpacing, 1);
    const int h = about->LineHeight();
    EXPECT_EQ(about->minScroll, FIXED_FLOAT::FromInt(-2 * h));
    // The roll begins a full column height before the first line and moves up by one pixel a tick,
    // so after two ticks the scroll stands at 2 minus the height.
    EXPECT_EQ(about->scroll, FIXED_FLOAT::FromInt(-about->column.height));
    about->RunProcess();
    about->RunProcess();
    EXPECT_EQ(about->scroll, FIXED_FLOAT::FromInt(2 - about->column.height)) << "one pixel a tick";
    // Rolled to its end it stops there.
    for (int i = 0; i < 3000 && about->rolling; i++)
        about->RunProcess();
    EXPECT_FALSE(about->rolling);
    EXPECT_EQ(about->scroll, about->maxScroll);
    // Dragged below the first line it springs back to -2h.
    about->NotifyPointerEvent(240, 100, POINTER_PRESSED);
    about->scroll = about->minScroll - FIXED_FLOAT::FromInt(100);
    about->NotifyPointerEvent(240, 100, POINTER_RELEASED);
    about->RunProcess();
    // The spring covers 102/256 of the remaining distance in a tick. From 100 pixels, 25600 raw,
    // that is 10200 raw or about 39.8 pixels, which leaves about 60.2.
    EXPECT_EQ(about->scroll,
              about->minScroll - FIXED_FLOAT::FromInt(100) +
                  FIXED_FLOAT::FromRaw(int(int64_t(FIXED_FLOAT::FromInt(100).Raw()) * 102 / 256)));
    for (int i = 0; i < 200; i++)
        about->RunProcess();
    // Each pull is a fraction of what is left and so gets smaller and smaller. The test therefore
    // asks only for an end within one pixel, not for the exact limit.
    EXPECT_LE(about->minScroll - about->scroll, FIXED_FLOAT::FromInt(1));
    // A touch during a fresh roll stops it where it is.
    game->OnMessage(nullptr, GMSG_SHOW_ABOUT, 0, 0);
    // The message has put up a new credits screen, so the pointer is fetched again.
    about = dynamic_cast<CXAboutScreen*>(game->aboutScreen);
    // Waits until the roll has passed the lower limit. Short of it the spring would move the text
    // after the touch, and the position could not be expected to hold.
    while (about->rolling && about->scroll <= about->minScroll)
        about->RunProcess();
    about->NotifyPointerEvent(240, 100, POINTER_PRESSED);
    const FIXED_FLOAT held = about->scroll;
    about->RunProcess();
    EXPECT_FALSE(about->rolling);
    EXPECT_EQ(about->scroll, held);
    game->OnMessage(nullptr, GMSG_SHOW_START_MENU, 0, 0);
    EXPECT_EQ(game->aboutScreen, nullptr);
    // The credits were opened a second time while the spacing was already 1. The original value
    // still comes back, so that 1 was not taken for the one to restore.
    EXPECT_EQ(game->defaultFont->lineSpacing, spacing);
}
} // namespace

namespace
{
TEST_F(FrontEnd, TheHighScoresPageThroughTheEightTablesAndJumpToALevel)
{
    WriteNamedProfile();
    ReachStartMenu();
    ASSERT_TRUE(Menu()->DoAction(CommonString("ui_main.txt"), CommonString("acn_main_2_leaderboards")));
    CXLeaderBoardsDlg* scores =
        dynamic_cast<CXLeaderBoardsDlg*>(Menu()->FindChildWithWidgetId("dlg_LeaderBoards"));
    ASSERT_NE(scores, nullptr);
    XWidget* prev = scores->FindChildWithWidgetId("btn_LeaderPrev");
    XWidget* next = scores->FindChildWithWidgetId("btn_LeaderNext");
    ASSERT_TRUE(prev && next);
    struct Case
    {
        const char* how;
        int page;
        bool prevShown;
        bool nextShown;
    };
    // Each row starts from the page the one before left, and the empty first row checks the page
    // on opening. An unknown level leaves the page at 6, and going past either end does nothing.
    // The button that would lead past the end is hidden.
    const Case cases[] = {{"", 0, false, true},
                          {"crates_game", 6, true, true},
                          {"no_such_level", 6, true, true},
                          {"btn_LeaderNext", 7, true, false},
                          {"btn_LeaderNext", 7, true, false},
                          {"level1", 0, false, true},
                          {"btn_LeaderPrev", 0, false, true}};
    for (const Case& c : cases)
    {
        // Ids that begin with btn_ are pressed as buttons, and other names are taken as levels to
        // jump to.
        if (std::strncmp(c.how, "btn_", 4) == 0)
            Command(scores, c.how);
        else if (*c.how)
            scores->JumpToScoresForLevel(CommonString(c.how));
        EXPECT_EQ(scores->currentPage, c.page) << c.how;
        EXPECT_EQ(prev->IsVisible(), c.prevShown) << c.how;
        EXPECT_EQ(next->IsVisible(), c.nextShown) << c.how;
    }
    // The game object's own jump, on its leaderboards message (whose text
    // it takes over).
    game->OnMessage(nullptr, GMSG_SHOW_LEADERBOARDS, reinterpret_cast<intptr_t>(strdup("survival1")), 0);
    for (int i = 0; i < 40 && !(Menu() && Menu()->FindChildWithWidgetId("dlg_LeaderBoards")); i++)
        game->RunProcess();
    ASSERT_NE(Menu(), nullptr);
    // Looked up again, because the message may have built the menu and its dialog anew.
    scores = dynamic_cast<CXLeaderBoardsDlg*>(Menu()->FindChildWithWidgetId("dlg_LeaderBoards"));
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(scores->currentPage, 4);
}
} // namespace

namespace
{
TEST_F(FrontEnd, AFlingCoastsAtItsAverageSpeedCappedAt30AndThePullBackStopsAtTheEnd)
{
    WriteNamedProfile();
    ReachStartMenu();
    ASSERT_TRUE(Menu()->DoAction(CommonString("ui_main.txt"), CommonString("acn_main_2_achievements")));
    CXAchievementsDlg* list =
        dynamic_cast<CXAchievementsDlg*>(Menu()->FindChildWithWidgetId("dlg_Achievements"));
    ASSERT_NE(list, nullptr);
    // Twelve rows of 52 pixels make 624. The visible part is 320 - 96 = 224, so the list can
    // scroll by 400.
    EXPECT_EQ(list->maxScroll, FIXED_FLOAT::FromInt(12 * 52 - (320 - 96)));
    struct Case
    {
        int ticks;
        int dy;
        int speed;
    };
    // The speed is the distance divided by the ticks held: 150 over 10 gives 15, and 150 over 30
    // gives 5. With 0 ticks the result is the limit of 30, in the direction of the move. From 31
    // ticks on the finger counts as resting, and there is no fling.
    const Case cases[] = {{10, 150, 15}, {0, 100, 30}, {0, -100, -30}, {31, 150, 0}, {30, 150, 5}};
    for (const Case& c : cases)
    {
        // 200 is the middle of the range from 0 to 400, so no pull from either end mixes into the
        // speed.
        list->scroll = FIXED_FLOAT::FromInt(200);
        list->NotifyPointerEvent(240, 100, POINTER_PRESSED);
        for (int i = 0; i < c.ticks; i++)
            list->RunProcess();
        list->NotifyPointerEvent(240, 100 + c.dy, POINTER_MOVED);
        list->NotifyPointerEvent(240, 100 + c.dy, POINTER_RELEASED);
        EXPECT_EQ(list->speed, FIXED_FLOAT::FromInt(c.speed)) << c.ticks << " ticks, " << c.dy;
    }
    // Pulled 100 beyond the top: back in thirds, at least 4, exactly to 0.
    list->speed = FIXED_FLOAT::FromInt(0);
    list->scroll = FIXED_FLOAT::FromInt(-100);
    std::vector<int> steps;
    for (int i = 0; i < 20 && list->scroll.Raw() != 0; i++)
    {
        list->RunProcess();
        steps.push_back(list->scroll.Raw() >> 8);
    }
    EXPECT_EQ(list->scroll.Raw(), 0);
    ASSERT_GE(steps.size(), 2u);
    // A third of 100 is about 33.3, which leaves -66.7. The shift rounds down, towards the larger
    // negative number, and gives -67.
    EXPECT_EQ(steps[0], -67);
    for (int i = 0; i < 30; i++)
        list->RunProcess();
    EXPECT_NE(list->lockedIcon, nullptr) << "icons load one a tick";
}
} // namespace

namespace
{
class Players : public FrontEnd
{
protected:
    // The start menu up with exactly these profiles, the first current.
    void MenuWithProfiles(const std::vector<std::string>& names)
    {
        // The profiles are exchanged only after the menu is up. Had the game started with none, it
        // would have made one itself and opened the keyboard, as on a first run.
        WriteNamedProfile();
        ReachStartMenu();
        CApplicationData* data = game->AppData();
        // Removing entry 0 moves the others down, so the loop empties the list without keeping an
        // index.
        while (data->m_nNumUserProfiles > 0)
            data->RemoveUserProfile(0);
        for (const std::string& name : names)
            data->SetUserName(data->AddUserProfile(), CommonString(name.c_str()));
        // -1 means that no profile is current, which is the only choice when the list is empty.
        data->m_nCurrentUserProfile = names.empty() ? -1 : 0;
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; i++)
            game->RunProcess();
    }
    template <class T> T* Find(const char* id) const
    {
        return dynamic_cast<T*>(Menu()->FindChildWithWidgetId(id));
    }
    CXPlayers* OpenList()
    {
        Menu()->DoAction(CommonString("ui_main.txt"), CommonString("acn_main_2_players"));
        Ticks(30);
        return Find<CXPlayers>("dlg_Players");
    }
    static std::string Caption(XButton* button) { return button->caption.GetDataConst(); }
};

TEST_F(Players, TheListShowsEveryProfileThenTheNewPlayerSlotThenOnlyEmptyTexts)
{
    struct Case
    {
        std::vector<std::string> names;
        std::vector<std::string> captions; // "" where the player button is hidden
    };
    // A profile without a name shows as a single space, so its button still has a caption. With
    // six profiles the slots are used up and there is no room for a new-player entry.
    const Case cases[] = {
        {{}, {"New Player..", "", "", "", "", ""}},
        {{""}, {" ", "New Player..", "", "", "", ""}},
        {{"ANN", "BOB", "CAT"}, {"ANN", "BOB", "CAT", "New Player..", "", ""}},
        {{"A", "B", "C", "D", "E", "F"}, {"A", "B", "C", "D", "E", "F"}},
    };
    for (const Case& c : cases)
    {
        MenuWithProfiles(c.names);
        CXPlayers* list = OpenList();
        ASSERT_NE(list, nullptr) << c.names.size() << " profiles";
        const int count = int(c.names.size());
        for (int i = 0; i < CXPlayers::kSlots; i++)
        {
            // Slot i == count is the new-player entry: it has a player button but nothing to edit
            // or delete. With six profiles i never reaches count, so the entry disappears by
            // itself.
            const bool player = i <= count;
            const bool profile = i < count;
            SCOPED_TRACE(std::to_string(count) + " profiles, slot " + std::to_string(i + 1));
            EXPECT_EQ(list->playerButtons[i]->IsVisible(), player);
            if (player)
            {
                EXPECT_EQ(Caption(list->playerButtons[i]), c.captions[i]);
            }
            EXPECT_EQ(list->editButtons[i]->IsVisible(), profile);
            EXPECT_EQ(list->deleteButtons[i]->IsVisible(), profile);
            EXPECT_EQ(list->emptyTexts[i]->IsVisible(), !player) << "an empty text only where no button is";
        }
        EXPECT_TRUE(list->playerButtons[0]->IsFocused());
        // The next pass starts a game of its own in the same folder, and this one has to be gone
        // by then.
        game.reset();
    }
}

TEST_F(Players, ChoosingRenamingCreatingAndDeletingWorkOnTheirSlots)
{
    MenuWithProfiles({"ANN", "BOB", "CAT"});
    CApplicationData* data = game->AppData();
    CXPlayers* list = OpenList();
    ASSERT_NE(list, nullptr);
    // The ids count from 1 and the profile index from 0, so button 2 selects profile 1.
    EXPECT_EQ(Command(list, "btn_player_2"), 1);
    EXPECT_EQ(data->m_nCurrentUserProfile, 1);
    // Past the new-player slot nothing is made.
    Command(list, "btn_player_5");
    EXPECT_EQ(data->m_nNumUserProfiles, 3);

    // Rename: the keyboard holds the chosen name; OK brings the list back.
    EXPECT_EQ(Command(list, "btn_player_edit_3"), 1);
    EXPECT_EQ(data->m_nCurrentUserProfile, 2);
    Ticks(30);
    CXEditName* keyboard = Find<CXEditName>("dlg_EnterName");
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(Find<CXPlayers>("dlg_Players"), nullptr) << "the keyboard replaces the list";
    EXPECT_STREQ(keyboard->GetText().GetDataConst(), "CAT");
    // Two backspaces turn CAT into C and the T makes it CT, so the check further down can tell a
    // changed name from the old one.
    Command(keyboard, "btn_BkSpace");
    Command(keyboard, "btn_BkSpace");
    Command(keyboard, "btn_T");
    Command(Menu(), "btn_NameOk");
    Ticks(30);
    // The list was destroyed when the keyboard took its place, so the old pointer is dead. This
    // lookup is needed after each detour through the keyboard or the prompt.
    list = Find<CXPlayers>("dlg_Players");
    ASSERT_NE(list, nullptr) << "going back shows the list again";
    EXPECT_EQ(Caption(list->playerButtons[2]), "CT");

    // The new-player slot makes a profile, current, and asks its name.
    EXPECT_EQ(Command(list, "btn_player_4"), 1);
    EXPECT_EQ(data->m_nNumUserProfiles, 4);
    EXPECT_EQ(data->m_nCurrentUserProfile, 3);
    EXPECT_TRUE(data->m_UserProfiles[3].IsLevelUnlocked("level1")) << "a new player may start the campaign";
    Ticks(30);
    keyboard = Find<CXEditName>("dlg_EnterName");
    ASSERT_NE(keyboard, nullptr);
    Command(keyboard, "btn_D");
    Command(Menu(), "btn_NameOk");
    Ticks(30);
    list = Find<CXPlayers>("dlg_Players");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Caption(list->playerButtons[3]), "D");
    EXPECT_EQ(Caption(list->playerButtons[4]), "New Player..");

    // Delete asks first, names the player, and the list comes back without it.
    EXPECT_EQ(Command(list, "btn_player_delete_1"), 1);
    // Asking to delete first makes that player current, and the prompt and the removal then work
    // on the current profile.
    EXPECT_EQ(data->m_nCurrentUserProfile, 0);
    Ticks(30);
    CXRemovePlayer* prompt = Find<CXRemovePlayer>("dlg_remove_user");
    ASSERT_NE(prompt, nullptr);
    EXPECT_STREQ(Find<XText>("txt_remove_user_name")->caption.GetDataConst(), "ANN");
    Command(prompt, "btn_remove_user_ok");
    Ticks(30);
    EXPECT_EQ(data->m_nNumUserProfiles, 3);
    list = Find<CXPlayers>("dlg_Players");
    ASSERT_NE(list, nullptr);
    // The later profiles move up one place: BOB, CT and D fill slots 1 to 3, and the new-player
    // entry moves from slot 5 to slot 4.
    EXPECT_EQ(Caption(list->playerButtons[0]), "BOB");
    EXPECT_EQ(Caption(list->playerButtons[3]), "New Player..");
    EXPECT_FALSE(game->IsFinished());
}

// The software screen as a PNG in the build folder, for looking.
void SaveScreenForLooking(IDibBitmap* screen, const char* name)
{
    const int w = BitmapWidth(screen), h = BitmapHeight(screen);
    imagefiles::RgbaImage image(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            // A pixel has 5 bits of red, 6 of green and 5 of blue. The shifts bring them to 8 bits
            // and leave the lowest ones at zero, so white becomes 248, 252, 248. Rows follow each
            // other without padding.
            const uint16_t p = screen->GetBits()[size_t(y) * w + x];
            image.Set(x, y, uint8_t((p >> 11) << 3), uint8_t(((p >> 5) & 63) << 2), uint8_t((p & 31) << 3));
        }
    imagefiles::WritePng(std::string(TEST_BUILD_DIR) + "/" + name, image, {imagefiles::PngKind::Rgb, false});
}

uint16_t ScreenPixel(IDibBitmap* screen, int x, int y)
{
    return screen->GetBits()[size_t(y) * size_t(BitmapWidth(screen)) + size_t(x)];
}

TEST_F(Players, TheCurrentRowIsHighlightedUnderItsButtons)
{
    // Four names are needed so that row 4 is an ordinary profile with the same three buttons as
    // row 3. With three it would be the new-player entry and could not serve for comparison.
    MenuWithProfiles({"ANN", "BOB", "CAT", "DOT"});
    game->AppData()->m_nCurrentUserProfile = 2;
    CXPlayers* list = OpenList();
    ASSERT_NE(list, nullptr);
    IDibBitmap* screen = game->m_pScreenBitmap;
    ASSERT_EQ(screen->GetBitsPerPixel(), 16);
    game->Draw();
    SaveScreenForLooking(screen, "players_list.png");
    // The picture is wiped and the list drawn alone, so the scene behind it cannot make two rows
    // differ.
    screen->ClearBitmap(0, 0, 0);
    list->Draw();
    // Rows 3 and 4 alike but for the highlight of row 3.
    const TCoordRect2D third = list->playerButtons[2]->GetDrawingRect();
    const TCoordRect2D fourth = list->playerButtons[3]->GetDrawingRect();
    const int inside = third.x + 12; // clear of the caption
    EXPECT_EQ(ScreenPixel(screen, inside, third.y + 12), ScreenPixel(screen, inside, fourth.y + 12))
        << "the buttons are drawn over the highlight";
    const TCoordRect2D remove = list->deleteButtons[2]->GetDrawingRect();
    // Two pixels to the right of the delete button no button covers the row, so the highlight
    // shows there.
    const int beside = remove.x + remove.width + 2;
    EXPECT_NE(ScreenPixel(screen, beside, third.y + third.height / 2),
              ScreenPixel(screen, beside, fourth.y + fourth.height / 2))
        << "the current row is marked";
}

TEST_F(Players, TheChangePlayerCaptionSinksWithItsButton)
{
    WriteNamedProfile();
    ReachStartMenu();
    CXPlayersButtonText* text = Find<CXPlayersButtonText>("txt_sm_change_player");
    ASSERT_NE(text, nullptr);
    Ticks(1);
    XButton* button = Find<XButton>("btn_change_player");
    ASSERT_EQ(text->linkedButton, button);
    IDibBitmap* screen = game->m_pScreenBitmap;
    game->Draw();
    SaveScreenForLooking(screen, "start_menu.png");
    // Draws nothing but the caption on a black screen and returns a copy of the pixels. The copy
    // is needed because the second call draws into the same bitmap.
    const auto drawn = [&](bool pressed)
    {
        button->pressed = pressed;
        screen->ClearBitmap(0, 0, 0);
        text->Draw();
        return std::vector<uint16_t>(screen->GetBits(),
                                     screen->GetBits() + BitmapWidth(screen) * BitmapHeight(screen));
    };
    const std::vector<uint16_t> up = drawn(false);
    const std::vector<uint16_t> down = drawn(true);
    const int w = BitmapWidth(screen), h = BitmapHeight(screen);
    int lit = 0, mismatched = 0;
    // The last row and column are left out, since their partner one pixel right and down would lie
    // outside the picture.
    for (int y = 0; y + 1 < h; y++)
        for (int x = 0; x + 1 < w; x++)
        {
            lit += up[size_t(y) * w + x] != 0;
            mismatched += up[size_t(y) * w + x] != down[size_t(y + 1) * w + x + 1];
        }
    // Two empty pictures would match as well, so the comparison means something only if enough
    // pixels are lit.
    EXPECT_GT(lit, 50) << "the caption is drawn";
    EXPECT_EQ(mismatched, 0) << "pressed, the caption is one pixel right and down";
}

TEST_F(Players, TheNewsButtonShowsWhileTheFeedHasItemsAndOpensTheNews)
{
    WriteNamedProfile();
    // ReachStartMenu is not used here, because the news items have to be in place before the menu
    // is made.
    ASSERT_TRUE(StartUp());
    CStonefellNewsManager* news = game->newsManager;
    ASSERT_NE(news, nullptr);
    news->m_nNumCached = 2;
    // Item 0 has been shown 0 of 3 times and counts as fresh. Item 1 has been shown 1 of 1 times
    // and does not, which gives the count of 1 expected below.
    news->m_Cached[0].showTarget = 3;
    news->m_Cached[0].shownCount = 0;
    news->m_Cached[1].showTarget = 1;
    news->m_Cached[1].shownCount = 1;
    // Set by hand so that the menu's own change to false can be seen.
    news->m_bFreeze = true;
    for (int i = 0; i < 2000 && !(Menu() && !Menu()->IsEffectRunning()); i++)
        game->RunProcess();
    ASSERT_NE(Menu(), nullptr);
    CXNewsButton* button = Find<CXNewsButton>("btn_startmenu_news");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsVisible());
    EXPECT_EQ(button->m_nFreshCount, 1) << "one item not yet shown enough";
    EXPECT_FALSE(news->m_bFreeze) << "the menu lets the news workers run";

    news->m_nNumCached = 0;
    // One tick is enough both to hide the button and to bring it back, so the menu follows the
    // feed while it is open and not only when it is made.
    Ticks(1);
    EXPECT_FALSE(button->IsVisible());
    EXPECT_EQ(button->m_nFreshCount, 0);
    news->m_nNumCached = 2;
    Ticks(1);
    EXPECT_TRUE(button->IsVisible());

    // Moved off the first item beforehand, or the return to 0 could not be noticed.
    news->m_nCurrentIndex = 1;
    Command(Menu(), "btn_startmenu_news");
    EXPECT_EQ(news->m_nCurrentIndex, 0) << "the news starts from its first item";
    Ticks(30);
    EXPECT_NE(Find<CXNewsDialog>("dlg_news"), nullptr);

    game->OnMessage(nullptr, GMSG_SHOW_ABOUT, 0, 0);
    Ticks(5);
    EXPECT_EQ(game->startMenu, nullptr);
    EXPECT_TRUE(news->m_bFreeze) << "nothing shows the news once the menu is gone";
    // The items were put in by hand, so the count goes back to 0 before the game is destroyed.
    news->m_nNumCached = 0;
}
} // namespace

namespace
{
TEST_F(FrontEnd, ThePoliceLightsFlashAlternatelyEach31Ticks)
{
    WriteNamedProfile();
    ReachStartMenu();
    CQuandelParticleSystem2* red = game->particleSystems->GetParticleSystemAt(game->effectPoliceRed);
    CQuandelParticleSystem2* blue = game->particleSystems->GetParticleSystemAt(game->effectPoliceBlue);
    ASSERT_TRUE(red && blue);
    // A flash is recognised by a rise in the number of live particles during a tick. Only the
    // numbers of those ticks are kept, and the distances between them are checked afterwards.
    std::vector<int> redFlashes, blueFlashes;
    for (int tick = 0; tick < 100; tick++)
    {
        const int redBefore = red->liveCount, blueBefore = blue->liveCount;
        game->RunProcess();
        if (red->liveCount > redBefore)
            redFlashes.push_back(tick);
        if (blue->liveCount > blueBefore)
            blueFlashes.push_back(tick);
    }
    // Three periods of 31 ticks make 93, so 100 ticks hold three flashes. A fourth would fit only
    // if the first came within the first 7 ticks.
    ASSERT_EQ(redFlashes.size(), 3u);
    ASSERT_EQ(blueFlashes.size(), 3u);
    for (size_t i = 1; i < 3; i++)
    {
        EXPECT_EQ(redFlashes[i] - redFlashes[i - 1], 31);
        EXPECT_EQ(blueFlashes[i] - blueFlashes[i - 1], 31);
    }
    // Blue is 15 ticks ahead of red.
    EXPECT_EQ((redFlashes[0] - blueFlashes[0] + 31) % 31, 15);
}

TEST_F(FrontEnd, MoreGamesOpensThePublishersPageAndNothingElse)
{
    WriteNamedProfile();
    ReachStartMenu();
    // The list of opened pages belongs to the platform code and not to the game, so it is emptied
    // before the press to make the count exact, and again at the end for the tests that follow.
    PlatformClearOpenedUrls();
    EXPECT_EQ(Command(Menu(), "btn_sm_gmg"), 1);
    ASSERT_EQ(PlatformOpenedUrls().size(), 1u);
    // The host is asked from the news code, so the test fixes the path and the query but follows
    // the host wherever it is set.
    const std::string host = NewsEngine_GetPublisherHost().GetDataConst();
    EXPECT_EQ(PlatformOpenedUrls()[0], "http://" + host + "/iphone/index.php?from_app=tunnel_rex");
    PlatformClearOpenedUrls();
}
} // namespace
