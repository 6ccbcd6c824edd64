// The game object: its start-up order over a scratch pack, its fonts, the
// screen flow with registered test screens, the deferred switches and the
// back key.
#include "AchievementsManager.h"
#include "GameDataStorage.h"
#include "GameTestSupport.h"
#include "LogCapture.h"
#include "NewsEngine.h"
#include "OGLES_globals.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "SoundManager.h"
#include "SpriteSet.h"
#include "UILayout.h"
#include "WorldServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace
{

// The fixture writes a scratch pack into a folder, builds a game object over it and runs its
// start-up at 480x320. The tests then drive that object through messages, process steps, touches
// or the back key, and read the result from its screen pointers, its finished flag and one event
// log that the test screens write to. Screen changes take two paths: a held message waits for the
// fade-out, while a direct OnMessage from outside a screen's step acts at once. Tests clear the
// log just before the action whose exact event order they compare.
class GameObject : public ::testing::Test
{
protected:
    // Hands back Init's result instead of asserting it, so a test can expect a failure and still
    // look at how far the object got. A second call writes the new pack while the previous game
    // still exists, so a test that must not overlap the two resets the game first.
    bool StartUp(const TFakePack& pack = TFakePack())
    {
        WriteFakePack(folder, pack);
        game.reset(new CGameTestGame(folder));
        return game->Init(480, 320);
    }
    // Start-up, then the loader's fade-in run out.
    void StartUpAndSettle()
    {
        // An ASSERT macro returns without a value, so it needs a void function. That is why the
        // check sits here and not in StartUp, which returns bool.
        ASSERT_TRUE(StartUp());
        // Eight ticks take the loader through its fade-in, and the next line confirms it. Touches
        // are swallowed until then, and the step-by-step fade tests need to start from a screen at
        // rest.
        RunTicks(*game, 8);
        ASSERT_FALSE(game->loaderScreen->IsEffectRunning());
    }
    // A profile of its own, current, with a run in progress.
    TUserProfile* UseProfile()
    {
        // The slot is added directly to the application data, not through the game's
        // CreateNewUserProfile, which unlocks a level as well. Each call makes the newest slot
        // current, so calling it twice leaves slot 1 selected.
        CApplicationData* data = game->AppData();
        const int slot = data->AddUserProfile();
        data->m_nCurrentUserProfile = slot;
        return game->CurrentProfile();
    }
    // Returns the shared log by reference, so Events().clear() empties the same list the screens
    // and the recording checkpoint store append to.
    std::vector<std::string>& Events() { return ScreenLog().events; }

    // Members are destroyed in reverse order, so the game goes first, while the screen
    // registrations and the folder it was built over still exist. Keep the game declared last.
    CImageTestGame folder;
    ScopedTestScreens screens;
    std::unique_ptr<CGameTestGame> game;
};

// Besides the pointers, the test checks the log: start-up makes and initialises one screen, the
// loader, and nothing else has been shown by the time Init returns.
TEST_F(GameObject, StartUpMakesEveryManagerInOrderAndShowsTheLoadingScreen)
{
    ASSERT_TRUE(StartUp());
    EXPECT_NE(game->imageRotator, nullptr);
    ASSERT_NE(game->spriteSetManager, nullptr);
    ASSERT_NE(game->particleSystems, nullptr);
    EXPECT_EQ(game->particleSystems->GetNumParticleSystems(), GAME_EFFECT_COUNT);
    EXPECT_NE(game->soundManager, nullptr);
    EXPECT_NE(game->checkpointStorage, nullptr);
    ASSERT_NE(game->achievements, nullptr);
    EXPECT_EQ(game->achievements->GetNumAchievements(), 12);
    ASSERT_NE(game->newsManager, nullptr);
    EXPECT_STREQ(game->newsManager->m_AppName.GetDataConst(), "Tunnelrex");
    EXPECT_EQ(game->awardBackground, game->spriteSetManager->GetSpriteSetNamed("AchAwardedBg"));
    EXPECT_EQ(game->expandedControlsIcons, nullptr) << "the handset icons may be missing";
    ASSERT_NE(game->loaderScreen, nullptr);
    EXPECT_EQ(game->GetActiveObjectPtr(), game->loaderScreen);
    EXPECT_EQ((std::vector<std::string>{"make loader", "init loader"}), Events());
    // Only the first font loads before the loading screen.
    ASSERT_EQ(game->uiLayout->fontCount, 2);
    EXPECT_NE(game->uiLayout->fonts[0]->font, nullptr);
    EXPECT_EQ(game->uiLayout->fonts[1]->font, nullptr);
    EXPECT_EQ(game->AppData()->m_pGame, game.get());
}

// The effect members hold indices into the particle system table, so a reordered table would make
// the game play the wrong effect without any error. This pins both the numbers and some of the
// entries behind them.
TEST_F(GameObject, EffectTableKeepsEachIndexAndTheLevelRangeEndsAtSeventeen)
{
    ASSERT_TRUE(StartUp());
    // The array lists the members in table order, so a member's position is the value it must
    // hold: effectBlood is 0, effectSnowWheels is 17 and effectPoliceBlue is 22. A new effect
    // needs its place here as well as a new GAME_EFFECT_COUNT.
    const int CGame::*members[GAME_EFFECT_COUNT] = {
        &CGame::effectBlood,       &CGame::effectSmoke,         &CGame::effectBossSmoke,
        &CGame::effectRocket,      &CGame::effectJetpack,       &CGame::effectMegabomb,
        &CGame::effectBlueTrace,   &CGame::effectBlueHit,       &CGame::effectSphereHit,
        &CGame::effectWaterStream, &CGame::effectEarth,         &CGame::effectJumpTrace,
        &CGame::effectFireball,    &CGame::effectCatchStar,     &CGame::effectBloodCentre,
        &CGame::effectSnow,        &CGame::effectJumpTraceSnow, &CGame::effectSnowWheels,
        &CGame::effectHudLife,     &CGame::effectMenuSmoke,     &CGame::effectMenuClouds,
        &CGame::effectPoliceRed,   &CGame::effectPoliceBlue};
    for (int i = 0; i < GAME_EFFECT_COUNT; i++)
        EXPECT_EQ(game.get()->*members[i], i) << "effect " << i;
    // Index 17 is effectSnowWheels. The five after it, 18 to 22, are the HUD, menu and police
    // effects, which lie outside the level range.
    EXPECT_EQ(game->lastGameplayEffect, 17);
    struct Case
    {
        int index;
        const char* tag;
        const char* file;
    };
    // The samples are both ends of the table and both sides of the border at 17. Entries 18 and 22
    // share a tag and differ in file, so the tag alone does not identify an effect.
    const Case cases[] = {{0, "death_blood", "Effects\\animation_blood.pfd"},
                          {17, "snowwh", "Effects\\eff_snow_wheels.pfd"},
                          {18, "_blood_center", "Effects\\animation_hud_life.pfd"},
                          {22, "_blood_center", "Effects\\eff_sm_police_blue.pfd"}};
    for (const Case& c : cases)
    {
        CQuandelParticleSystem2* effect = game->particleSystems->GetParticleSystemAt(c.index);
        ASSERT_NE(effect, nullptr);
        EXPECT_STREQ(effect->tag.GetData(), c.tag);
        EXPECT_STREQ(effect->effectFileName.GetDataConst(), c.file);
    }
}

// Which pointers are still null shows the order of start-up: the sprite set manager is made before
// its definitions are read, and the failure returns before the particle systems, sound,
// achievements and loader.
TEST_F(GameObject, AFailingSpriteDefinitionStopsStartUpBeforeTheEffects)
{
    TFakePack pack;
    pack.files.erase("ui\\sprite_atlases.txt");
    EXPECT_FALSE(StartUp(pack));
    EXPECT_NE(game->spriteSetManager, nullptr);
    EXPECT_EQ(game->particleSystems, nullptr);
    EXPECT_EQ(game->soundManager, nullptr);
    EXPECT_EQ(game->achievements, nullptr);
    EXPECT_EQ(game->loaderScreen, nullptr);
}

TEST_F(GameObject, AMissingAwardBackgroundFailsAfterEveryManagerAndSaysSo)
{
    TFakePack pack;
    // The replacement defines a different set, so the file itself is present and the failure comes
    // from looking up AchAwardedBg by name. That lookup runs after the managers are made and
    // before the loader, as the pointers below show.
    pack.files["ui\\sprites_ui.txt"] = "set = xperia_icons\nfile = ui\\x\nend\n";
    ScopedLogCapture log;
    EXPECT_FALSE(StartUp(pack));
    EXPECT_NE(game->particleSystems, nullptr);
    EXPECT_NE(game->soundManager, nullptr);
    EXPECT_NE(game->checkpointStorage, nullptr);
    EXPECT_NE(game->achievements, nullptr);
    EXPECT_EQ(game->loaderScreen, nullptr);
    // The log has to name the missing set, because the false from Init does not tell which step
    // failed.
    EXPECT_NE(log.All().find("AchAwardedBg"), std::string::npos) << log.All();
}

TEST_F(GameObject, ResolutionIdsOfTheTwoLandscapeScreens)
{
    // A bare object without Init is enough here, since these answers depend on the arguments or
    // are fixed names and need no pack.
    CGame plain;
    struct Case
    {
        int width;
        int height;
        int id;
    };
    // Orientation counts: 480x320 gives 18 but the same sides swapped give 0, the answer for a
    // size that is not known.
    const Case cases[] = {{480, 320, 18}, {480, 360, 22}, {320, 480, 0}, {1024, 768, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(plain.GetResolutionId(c.width, c.height), c.id) << c.width << "x" << c.height;
    EXPECT_EQ(plain.GetCommonGamePackName(), CommonString("_game_iphone.pak"));
    EXPECT_EQ(plain.GetResolutionSpecificGamePackName(), CommonString("empty.pak"));
}

TEST_F(GameObject, LoadFontsOutsideTheTableOrForALoadedFontLoadsNothing)
{
    ASSERT_TRUE(StartUp());
    CBitmapFontText* first = game->uiLayout->fonts[0]->font;
    // The style table has two entries, so the valid indices are 0 and 1. Here -1, 2 and 8 fall
    // outside it and 0 is loaded already. They give 1, the same as a successful load, so a caller
    // cannot tell from the result that nothing was loaded.
    for (int index : {-1, 0, 2, 8})
        EXPECT_EQ(game->LoadFonts(index), 1) << index;
    // The same pointer as before shows that font 0 was not loaded a second time, which would leave
    // texts holding the old one.
    EXPECT_EQ(game->uiLayout->fonts[0]->font, first);
    EXPECT_EQ(game->uiLayout->fonts[1]->font, nullptr);
}

// Two situations are told apart: a style file that does not mention FontBig is fine and the
// default font steps in, but one that names it with a file that cannot be loaded makes both
// LoadFonts and the last step return 0.
TEST_F(GameObject, NamedFontsAreOptionalButOneThatIsNamedMustLoad)
{
    struct Case
    {
        const char* name;
        const char* secondFont; // the style file's second font section
        int loadResult;
        int lastStepResult;
        bool bigFontSet;
    };
    const Case cases[] = {
        {"big font present", "font = \"FontBig\"\n  file = testfont.jpg\nend\n", 1, 1, true},
        {"no big font", "font = \"FontOther\"\n  file = testfont.jpg\nend\n", 1, 1, false},
        {"big font fails", "font = \"FontBig\"\n  file = missing.jpg\nend\n", 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TFakePack pack;
        pack.files["ui\\iphone\\styles.txt"] =
            std::string("font = \"FontDefault\"\n  file = testfont.jpg\nend\n") + c.secondFont;
        // StartUp rewrites the pack before it replaces the game, so the game of the previous round
        // is destroyed first and does not see its files change.
        game.reset();
        ASSERT_TRUE(StartUp(pack));
        EXPECT_EQ(game->LoadFonts(1), c.loadResult);
        EXPECT_EQ(game->ReLoadFontsLastStep(), c.lastStepResult);
        // After a failed last step the font pointers are not specified by this test, so the checks
        // on them are skipped.
        if (!c.lastStepResult)
            continue;
        EXPECT_EQ(game->bigFont != nullptr, c.bigFontSet);
        // Screens draw in the default font where the named one is missing.
        EXPECT_EQ(game->GetBigFont(), c.bigFontSet ? game->bigFont : game->defaultFont);
        // The gameplay, dialog and debug fonts are not named in these style files, so their
        // getters fall back to the default font in both remaining cases.
        EXPECT_EQ(game->GetGameplayFont(), game->defaultFont);
        EXPECT_EQ(game->GetDialogFont(), game->defaultFont);
        EXPECT_EQ(game->GetDebugFont(), game->defaultFont);
    }
}

// The campaign catalogue is read before the survival one, so two levels are already counted when
// the missing file stops start-up. The checkpoint store exists by then and the achievements do
// not, which fixes the place of the level data between them.
TEST_F(GameObject, AMissingLevelCatalogueStopsStartUpAfterTheCheckpointStore)
{
    TFakePack pack;
    pack.files.erase("Data\\Levels\\survival_levels.txt");
    EXPECT_FALSE(StartUp(pack));
    EXPECT_NE(game->checkpointStorage, nullptr);
    ASSERT_NE(game->levelData, nullptr);
    EXPECT_EQ(game->levelData->GetNumLevelsTotal(), 2) << "the campaign was read";
    EXPECT_EQ(game->achievements, nullptr);
    EXPECT_EQ(game->loaderScreen, nullptr);
}

TEST_F(GameObject, ANewProfileHasTheFirstCampaignLevelUnlocked)
{
    ASSERT_TRUE(StartUp());
    const int slot = game->CreateNewUserProfile();
    ASSERT_EQ(slot, 0);
    TUserProfile& profile = game->AppData()->m_UserProfiles[slot];
    ASSERT_EQ(profile.m_UnlockedLevels.GetCount(), 1);
    EXPECT_STREQ(profile.m_UnlockedLevels[0]->GetDataConst(), "level1");
    // IsLevelUnlocked looks in the current profile, so the new slot has to be selected before
    // asking.
    game->AppData()->m_nCurrentUserProfile = slot;
    EXPECT_TRUE(game->IsLevelUnlocked(CommonString("level1")));
    EXPECT_FALSE(game->IsLevelUnlocked(CommonString("level2")));
}

// Six profiles fill slots 0 to 5. The seventh call must return -1 before it touches a profile:
// using -1 as a slot would write in front of the array, and unlocking in an existing slot would
// raise its count to 2.
TEST_F(GameObject, CreateNewUserProfileWithSixProfilesGivesMinusOneAndUnlocksNothing)
{
    ASSERT_TRUE(StartUp());
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(game->CreateNewUserProfile(), i);
    EXPECT_EQ(game->CreateNewUserProfile(), -1);
    EXPECT_EQ(game->AppData()->m_nNumUserProfiles, 6);
    for (const TUserProfile& profile : game->AppData()->m_UserProfiles)
        EXPECT_EQ(profile.m_UnlockedLevels.GetCount(), 1) << "each unlocked once, the refused seventh none";
}

TEST_F(GameObject, IsLevelUnlockedComparesTheCurrentProfilesIdsExactly)
{
    ASSERT_TRUE(StartUp());
    // Without a current profile there is no list to search, and the answer is false, not an access
    // through a missing profile.
    EXPECT_FALSE(game->IsLevelUnlocked(CommonString("level1"))) << "no current profile";
    TUserProfile* profile = UseProfile();
    bool added = false;
    profile->AddUnlockedLevelId("level1", added);
    EXPECT_TRUE(game->IsLevelUnlocked(CommonString("level1")));
    // The ids differ from the stored one in case, in length and by being empty. A comparison that
    // ignored case or matched a prefix would accept one of the first two.
    EXPECT_FALSE(game->IsLevelUnlocked(CommonString("Level1")));
    EXPECT_FALSE(game->IsLevelUnlocked(CommonString("level")));
    EXPECT_FALSE(game->IsLevelUnlocked(CommonString()));
}

TEST_F(GameObject, GameCenterFailuresMarkTheCurrentProfile)
{
    ASSERT_TRUE(StartUp());
    // A report can come back before a player is chosen, so the call has to cope with having no
    // profile.
    game->GC_NotifyScoreReport(false); // no profile: nothing to mark
    TUserProfile* profile = UseProfile();
    // The successful reports go first, while both flags are still clear. If success marked the
    // profile too, the two checks below would catch it. In the other order the flags would be set
    // already and show nothing.
    game->GC_NotifyScoreReport(true);
    game->GC_NotifyAchievementReport(true);
    EXPECT_FALSE(profile->m_bScoreReportPending);
    EXPECT_FALSE(profile->m_bAchievementReportPending);
    game->GC_NotifyScoreReport(false);
    game->GC_NotifyAchievementReport(false);
    EXPECT_TRUE(profile->m_bScoreReportPending);
    EXPECT_TRUE(profile->m_bAchievementReportPending);
}

TEST_F(GameObject, LevelObjectsReachTheManagersThroughTheGameServices)
{
    ASSERT_TRUE(StartUp());
    // Level objects hold only the game pointer and ask for its services interface. The lookup must
    // lead back to this same object, not to another implementation.
    ASSERT_EQ(GetGameServices(game.get()), static_cast<IGameServices*>(game.get()));
    EXPECT_EQ(game->GetRotator(), game->imageRotator);
    EXPECT_EQ(game->GetParticleSystemManager(), game->particleSystems);
    EXPECT_EQ(game->GetSoundManager(), game->soundManager);
    ASSERT_NE(game->GetObjectDrawer(), nullptr);
    EXPECT_EQ(game->GetObjectDrawer(), game->GetObjectDrawer()) << "one drawer for the run";
    EXPECT_EQ(GetWorldServices(game.get()), nullptr) << "no level runs";
    EXPECT_EQ(GetPlayWindow(game.get()), nullptr) << "no gameplay window";
    EXPECT_EQ(GetGameEffect(game.get(), GAME_EFFECT_DEATH_BLOOD),
              game->particleSystems->GetParticleSystemAt(0));
    EXPECT_EQ(GetGameEffect(game.get(), GAME_EFFECT_BLOOD_CENTRE),
              game->particleSystems->GetParticleSystemAt(game->effectBloodCentre));
    // Both the question and the progress count need a profile. With none current, the first
    // answers false and the second must do nothing.
    EXPECT_FALSE(game->IsTooltipLearned(2)) << "no current profile";
    game->IncAchievementProgress(0); // nothing to count it in
    TUserProfile* profile = UseProfile();
    profile->m_bTooltipShown[2] = true;
    // Indices -1 and 7 must be refused before the flag array is read. Tooltip 2 is set beforehand,
    // so the false answers here do not come from an empty profile.
    for (int index : {-1, 7})
        EXPECT_FALSE(game->IsTooltipLearned(index)) << index;
    EXPECT_TRUE(game->IsTooltipLearned(2));
    EXPECT_FALSE(game->IsTooltipLearned(3));
    game->IncAchievementProgress(3);
    EXPECT_EQ(profile->m_nAchievementProgress[3], 1);
}

// The worm asks for an effect by an enum value while the game keeps the indices in members. The
// table ties the two together, and the second half checks that the settings follow the current
// profile.
TEST_F(GameObject, TheWormsEffectsAndSettingsComeFromTheTableAndTheCurrentProfile)
{
    ASSERT_TRUE(StartUp());
    struct Case
    {
        EGameEffect effect;
        int CGame::*index;
    };
    const Case cases[] = {{GAME_EFFECT_EARTH_BURST, &CGame::effectEarth},
                          {GAME_EFFECT_EARTH_BURST_SNOW, &CGame::effectSnow},
                          {GAME_EFFECT_AIR_TRAIL, &CGame::effectJumpTrace},
                          {GAME_EFFECT_AIR_TRAIL_SNOW, &CGame::effectJumpTraceSnow},
                          {GAME_EFFECT_ROCKET_TRACE, &CGame::effectRocket},
                          {GAME_EFFECT_BLUE_TRACE, &CGame::effectBlueTrace},
                          {GAME_EFFECT_BLUE_HIT_GROUND, &CGame::effectBlueHit},
                          {GAME_EFFECT_SPHERE_HIT, &CGame::effectSphereHit}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.effect));
        // Two indices that were never filled in would also compare equal, so the check for a
        // non-negative value keeps the next line from passing on them.
        EXPECT_GE(game.get()->*c.index, 0);
        EXPECT_EQ(game->GetGameEffectIndex(c.effect), game.get()->*c.index);
    }
    // With no profile the getters give neutral values: an empty location, controls on the left and
    // a zoom of 0.
    EXPECT_EQ(game->GetLocationName().Length(), 0) << "no current profile";
    EXPECT_FALSE(game->AreControlsOnTheRight());
    EXPECT_EQ(game->GetZoomSetting().Raw(), 0);
    TUserProfile* profile = UseProfile();
    // The location name is the session's level id, unchanged. The zoom is compared by its raw
    // fixed-point value, so no rounding can hide a difference.
    profile->m_SessionParams.m_strLevelId = "level4";
    profile->m_bRightHanded = true;
    profile->m_nZoom = FIXED_FLOAT::FromInt(40);
    EXPECT_STREQ(game->GetLocationName().GetDataConst(), "level4");
    EXPECT_TRUE(game->AreControlsOnTheRight());
    EXPECT_EQ(game->GetZoomSetting().Raw(), FIXED_FLOAT::FromInt(40).Raw());
}

// ---------------------------------------------------------------------------
// Screen flow

TEST_F(GameObject, AHeldMessageIsDeliveredOnTheNinthFadeStep)
{
    StartUpAndSettle();
    // The last argument holds the message until the screen has faded out. The result 1 says it was
    // accepted, not that the switch has happened.
    EXPECT_EQ(game->SendMessage(game.get(), GMSG_SHOW_START_MENU, 0, 0, true), 1);
    for (int step = 1; step <= 8; step++)
    {
        game->RunProcess();
        EXPECT_EQ(game->startMenu, nullptr) << "step " << step;
        // The alpha grows by 32 a step: 32, 64 and so on to 224 at step 7. Step 8 would give 256,
        // which is held at 255, the highest value. The message goes out one step later, so the
        // fully covered screen lasts for a step before it is replaced.
        EXPECT_EQ(game->loaderScreen->effectAlpha, step == 8 ? 255 : 32 * step);
    }
    game->RunProcess();
    EXPECT_EQ(game->loaderScreen, nullptr);
    ASSERT_NE(game->startMenu, nullptr);
    EXPECT_TRUE(game->startMenu->fadingIn);
    EXPECT_EQ(game->GetChildrenCount(), 1);
}

TEST_F(GameObject, ASecondPressWithinTheFadeIsDropped)
{
    StartUpAndSettle();
    game->SendMessage(game.get(), GMSG_SHOW_START_MENU, 0, 0, true);
    RunTicks(*game, 3);
    // This call also returns 1 although the message is dropped, so the result does not tell a
    // caller whether a fade was already under way.
    EXPECT_EQ(game->SendMessage(game.get(), GMSG_SHOW_ABOUT, 0, 0, true), 1);
    // Three of the nine steps are done, so six more deliver the first message. The 14 left over
    // exceed the nine a second fade would need, so a message that was queued instead of dropped
    // would show up.
    RunTicks(*game, 20);
    EXPECT_NE(game->startMenu, nullptr);
    EXPECT_EQ(game->aboutScreen, nullptr);
    EXPECT_EQ(std::count(Events().begin(), Events().end(), "make start"), 1);
    EXPECT_EQ(std::count(Events().begin(), Events().end(), "make about"), 0);
}

TEST_F(GameObject, TouchesAreSwallowedWhileAScreenFadesInOrOut)
{
    // StartUp is used without settling because the first touches must arrive while the loader
    // still fades in.
    ASSERT_TRUE(StartUp());
    // True tells the shell that the touch was used up, even though no screen saw it. The counter
    // of the test screens is what shows the difference.
    EXPECT_TRUE(game->NotifyPointerEvent(10, 10, POINTER_PRESSED));
    EXPECT_TRUE(game->NotifyMultiTouchPointerEvent(10, 10, 1, POINTER_PRESSED));
    EXPECT_EQ(ScreenLog().pointerEvents, 0) << "fading in";
    RunTicks(*game, 8);
    game->NotifyPointerEvent(10, 10, POINTER_PRESSED);
    EXPECT_EQ(ScreenLog().pointerEvents, 1);
    game->SendMessage(game.get(), GMSG_SHOW_START_MENU, 0, 0, true);
    // One process step puts the fade-out under way, far from its end, so the release below meets a
    // screen that is still there but no longer takes input.
    game->RunProcess();
    EXPECT_TRUE(game->NotifyPointerEvent(10, 10, POINTER_RELEASED));
    EXPECT_EQ(ScreenLog().pointerEvents, 1) << "fading out";
}

TEST_F(GameObject, AScreenThatFailsItsSetUpLeavesNoScreenAndRaisesTheFinishedFlag)
{
    StartUpAndSettle();
    ScreenLog().failInit = true;
    EXPECT_EQ(game->OnMessage(nullptr, GMSG_SHOW_START_MENU, 0, 0), 1);
    // The old screen is deleted before the new one is set up, so a failed set-up cannot fall back
    // to it and the tree ends up empty.
    EXPECT_EQ(game->GetChildrenCount(), 0);
    EXPECT_EQ(game->startMenu, nullptr);
    EXPECT_EQ(game->loaderScreen, nullptr);
    EXPECT_TRUE(game->IsFinished());
    EXPECT_EQ(game->GetExitCode(), 0);
    // The frame loop goes on over the empty tree.
    game->RunProcess();
    game->Draw();
}

TEST_F(GameObject, CodesOutsideTheNavigationTableAreLeftToTheEngine)
{
    StartUpAndSettle();
    // A result of 0 marks the code as not handled here. The game must leave the loader and the
    // finished flag as they were for such codes.
    for (int code : {999, 1009, 1013, 1018, 1019, int(XMSG_COMMAND)})
        EXPECT_EQ(game->OnMessage(nullptr, code, 0, 0), 0) << code;
    EXPECT_NE(game->loaderScreen, nullptr);
    EXPECT_FALSE(game->IsFinished());
}

TEST_F(GameObject, EveryNavigationCodeMakesItsScreen)
{
    struct Case
    {
        int code;
        const char* screen;
        // A pointer to the member that holds the screen lets one loop check a different slot for
        // each code.
        XGameRoot* CGame::*slot;
    };
    const Case cases[] = {
        {GMSG_SHOW_LOADER, "loader", &CGame::loaderScreen},
        {GMSG_SHOW_START_MENU, "start", &CGame::startMenu},
        {GMSG_SHOW_CAMPAIGN_SELECTOR, "selector0", &CGame::campaignSelector},
        {GMSG_SHOW_MINIGAME_SELECTOR, "selector1", &CGame::miniGameSelector},
        {GMSG_SHOW_SURVIVAL_SELECTOR, "selector2", &CGame::survivalSelector},
        {GMSG_SHOW_ABOUT, "about", &CGame::aboutScreen},
        {GMSG_SHOW_MOBILE_VERSIONS, "phones", &CGame::mobileVersionsScreen},
    };
    StartUpAndSettle();
    // The screens replace one another in turn without a reset in between. So a row also checks
    // that the screen of the row before was deleted, which the child count of 1 confirms.
    for (const Case& c : cases)
    {
        Events().clear();
        EXPECT_EQ(game->OnMessage(nullptr, c.code, 0, 0), 1);
        ASSERT_NE(game.get()->*c.slot, nullptr) << c.code;
        EXPECT_EQ(Events().back(), std::string("init ") + c.screen);
        EXPECT_EQ(game->GetChildrenCount(), 1) << "every other screen is deleted";
    }
    // The start menu over the start menu is a new one.
    game->OnMessage(nullptr, GMSG_SHOW_START_MENU, 0, 0);
    Events().clear();
    game->OnMessage(nullptr, GMSG_SHOW_START_MENU, 0, 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"delete start", "make start", "init start"}));
    EXPECT_FALSE(game->IsFinished());
}

TEST_F(GameObject, ANewRunKeepsTheMessagesLevelAndStartsFromScoreZero)
{
    struct Case
    {
        int code;
        const char* level;
        const char* window;
    };
    const Case cases[] = {{GMSG_START_DASH, "dash_game", "dash"},
                          {GMSG_START_CRATES, "crates_game", "crates"},
                          {GMSG_START_COUNTDOWN, "countdown_game", "countdown"},
                          {GMSG_START_SURVIVAL, "survival1", "survival"}};
    StartUpAndSettle();
    TUserProfile* profile = UseProfile();
    for (const Case& c : cases)
    {
        // The session is filled with another level, a score and a third parameter before each
        // start. Without that, zeros found afterwards could simply be the initial values.
        profile->m_SessionParams.m_strLevelId = "level3";
        profile->m_SessionParams.m_nParams[0] = 4500;
        profile->m_SessionParams.m_nParams[2] = 3;
        Events().clear();
        std::string level = c.level;
        // The level id travels as a plain text pointer in wparam and stays the caller's. The game
        // has to copy it before returning, since the buffer is changed right after the call.
        EXPECT_EQ(game->OnMessage(nullptr, c.code, reinterpret_cast<intptr_t>(level.c_str()), 0), 1);
        level = "changed"; // the game object kept its own copy
        EXPECT_STREQ(profile->m_SessionParams.m_strLevelId.GetDataConst(), c.level);
        EXPECT_EQ(profile->m_SessionParams.m_nParams[0], 0);
        EXPECT_EQ(profile->m_SessionParams.m_nParams[2], 0);
        // This is the id of the 480x320 screen, the size the fixture starts with.
        EXPECT_EQ(profile->m_SessionParams.m_nResolutionId, 18);
        ASSERT_EQ(Events().size(), 4u);
        // A find at position 0 that gives 0 means the event begins with that word. The name after
        // it is left open because it differs by round: the loader the first time, then the window
        // of the row before.
        EXPECT_EQ(Events()[0].rfind("delete ", 0), 0u) << "the screen before goes first";
        EXPECT_EQ(std::vector<std::string>(Events().begin() + 1, Events().end()),
                  (std::vector<std::string>{std::string("make ") + c.window, std::string("init ") + c.window,
                                            std::string("run ") + c.level}));
        EXPECT_NE(game->gameplayWindow, nullptr);
    }
    EXPECT_FALSE(game->IsFinished());
}

// Records the checkpoint calls among the screens' events.
class RecordingCheckpointStore : public ICheckpointStore
{
public:
    // The kind becomes part of the event text, so a save of kind 0 reads "save 0". The 1 it
    // returns reports success to the game.
    int SaveResume(CGame*, int kind) override
    {
        ScreenLog().events.push_back("save " + std::to_string(kind));
        return 1;
    }
    void FlushSavedCheckPointToDisk(CGame*) override { ScreenLog().events.push_back("flush"); }
    // Slot, level and kind all go into the text, so a record deleted for the wrong profile or
    // level changes the event and fails the comparison.
    void DeleteResume(CGame*, int slot, const CommonString& levelId, int kind) override
    {
        ScreenLog().events.push_back("delete record " + std::to_string(slot) + " " + levelId.GetDataConst() +
                                     " " + std::to_string(kind));
    }
};

TEST_F(GameObject, StartNewGameDeletesBothCheckpointsBeforeTheLevelIsMade)
{
    // The store lives on the stack of this test while the game belongs to the fixture and would
    // outlive it. That is why the game is reset and the store unregistered before the body ends.
    RecordingCheckpointStore store;
    RegisterCheckpointStore(&store);
    StartUpAndSettle();
    UseProfile();
    // Selecting slot 1 makes sure the slot comes from the current profile. With slot 0 a fixed
    // zero would pass too.
    UseProfile(); // slot 1 is current
    Events().clear();
    std::string level = "level2";
    game->OnMessage(nullptr, GMSG_START_NEW_GAME, reinterpret_cast<intptr_t>(level.c_str()), 0);
    // Both records, kinds 0 and 1, go before the old screen is deleted and the window made, so the
    // new window cannot pick up progress from an earlier run of the level.
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"delete record 1 level2 0", "delete record 1 level2 1",
                                        "delete loader", "make gameplay", "init gameplay", "run level2"}));
    Events().clear();
    game.reset();
    // Destroying the game during a level saves the run first, writes it out and then deletes the
    // window, since the save needs the level to be still there.
    EXPECT_EQ(Events(), (std::vector<std::string>{"save 0", "flush", "delete gameplay"}));
    RegisterCheckpointStore(nullptr);
}

TEST_F(GameObject, AFailedRunLevelKeepsTheWindowAndRaisesTheFinishedFlag)
{
    StartUpAndSettle();
    ScreenLog().runLevelResult = 0;
    // The text is allocated with malloc because the receiver frees it, so the test must not free
    // it or pass a literal. Eight bytes hold the six letters and digits of "level1" and the
    // closing zero.
    char* level = static_cast<char*>(std::malloc(8));
    std::strcpy(level, "level1");
    // The game object takes over the text of lparam.
    EXPECT_EQ(game->OnMessage(nullptr, GMSG_RUN_LEVEL, 0, reinterpret_cast<intptr_t>(level)), 1);
    // A level that fails to run differs from a screen that fails its set-up: the window stays in
    // its slot, and only the finished flag reports the failure.
    EXPECT_NE(game->gameplayWindow, nullptr);
    EXPECT_EQ(Events().back(), "run level1");
    EXPECT_TRUE(game->IsFinished());
}

TEST_F(GameObject, TheLeaderboardsMessageShowsTheStartMenuAndFreesItsText)
{
    StartUpAndSettle();
    char* level = static_cast<char*>(std::malloc(8));
    std::strcpy(level, "level1");
    // The text comes in wparam here, while GMSG_RUN_LEVEL takes its text in lparam. In both cases
    // the game takes it over, so it comes from malloc and is not freed here.
    EXPECT_EQ(game->OnMessage(nullptr, GMSG_SHOW_LEADERBOARDS, reinterpret_cast<intptr_t>(level), 0), 1);
    EXPECT_NE(game->startMenu, nullptr);
    // The message may also come without a text, and a null pointer must lead to the same screen.
    EXPECT_EQ(game->OnMessage(nullptr, GMSG_SHOW_LEADERBOARDS, 0, 0), 1);
    EXPECT_NE(game->startMenu, nullptr);
}

TEST_F(GameObject, WithNoScreenAHeldMessageIsCarriedOutAtOnce)
{
    StartUpAndSettle();
    game->SafeDeleteChildren();
    ASSERT_EQ(game->GetChildrenCount(), 0);
    // There is nothing to fade out in an empty tree, so no later step would deliver the message.
    // It has to be carried out inside SendMessage, which the next line checks without running a
    // tick.
    EXPECT_EQ(game->SendMessage(game.get(), GMSG_SHOW_ABOUT, 0, 0, true), 1);
    EXPECT_NE(game->aboutScreen, nullptr);
}

// A screen that asks for a switch from inside its own step, then still
// uses itself: it must not be deleted under its feet.
void AskForTheStartMenuThenCarryOn(CXTestScreen* screen)
{
    // The request comes from the screen that it will replace. Changing m_Name afterwards writes to
    // the object, and the new name in the delete event proves that deletion came after this
    // function returned.
    screen->GetGame()->OnMessage(screen, GMSG_SHOW_START_MENU, 0, 0);
    screen->m_Name += " (returned)";
    ScreenLog().events.push_back("returned " + screen->m_Name);
}

TEST_F(GameObject, ASwitchAskedForInsideAScreensStepWaitsUntilTheScreenReturns)
{
    StartUpAndSettle();
    static_cast<CXTestScreen*>(game->loaderScreen)->m_OnProcess = AskForTheStartMenuThenCarryOn;
    Events().clear();
    game->RunProcess();
    // The whole exchange fits in one RunProcess: the screen finishes its step, and the waiting
    // switch then deletes it and makes the start menu in the same call.
    EXPECT_EQ(Events(), (std::vector<std::string>{"process loader", "returned loader (returned)",
                                                  "delete loader (returned)", "make start", "init start"}));
    EXPECT_NE(game->startMenu, nullptr);
    EXPECT_EQ(game->GetNumPendingSwitches(), 0);
}

// A resume asked for by a button of the screen on show: the screen's
// handler returns before the screen is deleted.
void AskForAResumeThenCarryOn(CXTestScreen* screen)
{
    CGame* game = static_cast<CGame*>(screen->GetGame());
    // The lambda captures the game and not the screen, because the screen is deleted while the
    // switch runs. The name is read on the next line, when the screen still exists.
    game->DeferScreenSwitch([game] { return game->RunXWidget(GAME_SCREEN_GAMEPLAY, game->gameplayWindow); });
    ScreenLog().events.push_back("returned " + screen->m_Name);
}

TEST_F(GameObject, ADeferredSwitchRunsAtOnceFromOutsideAndAfterTheScreenFromInside)
{
    StartUpAndSettle();
    static_cast<CXTestScreen*>(game->loaderScreen)->m_OnProcess = AskForAResumeThenCarryOn;
    Events().clear();
    game->RunProcess();
    EXPECT_EQ(Events(), (std::vector<std::string>{"process loader", "returned loader", "delete loader",
                                                  "make gameplay", "init gameplay"}));
    Events().clear();
    // No screen is in the middle of its step here, so the switch runs before DeferScreenSwitch
    // returns and the events can be compared without a tick.
    game->DeferScreenSwitch([this] { return game->RunXWidget(GAME_SCREEN_ABOUT, game->aboutScreen); });
    EXPECT_EQ(Events(), (std::vector<std::string>{"delete gameplay", "make about", "init about"}));
    EXPECT_FALSE(game->IsFinished());
    // The function's result matters: false raises the finished flag, the same outcome as a screen
    // that fails its set-up.
    game->DeferScreenSwitch([] { return false; });
    EXPECT_TRUE(game->IsFinished()) << "a failed switch";
}

// A touch handler that asks for a switch is carried out at the start of
// the next process step.
class CXSwitchingScreen : public CXTestScreen
{
public:
    using CXTestScreen::CXTestScreen;
    bool NotifyPointerEvent(int, int, int) override
    {
        // The event is logged after the request, so a log with nothing but "touch returned" shows
        // that the switch did not start inside the handler.
        m_pGame->OnMessage(this, GMSG_SHOW_ABOUT, 0, 0);
        ScreenLog().events.push_back("touch returned");
        return true;
    }
};

XGameRoot* MakeSwitchingScreen(CGame* game, int)
{
    return new CXSwitchingScreen(game, "menu");
}

TEST_F(GameObject, ASwitchAskedForInATouchHandlerRunsAtTheNextProcessStep)
{
    // The switching screen takes the start menu's place in the registration, so the ordinary
    // message brings it up.
    RegisterGameScreen(GAME_SCREEN_START_MENU, MakeSwitchingScreen);
    StartUpAndSettle();
    game->OnMessage(nullptr, GMSG_SHOW_START_MENU, 0, 0);
    // The new screen has to finish its fade-in first. Until then the game swallows touches and the
    // handler would not be called.
    RunTicks(*game, 8);
    Events().clear();
    game->NotifyPointerEvent(5, 5, POINTER_PRESSED);
    EXPECT_EQ(Events(), (std::vector<std::string>{"touch returned"}));
    // The switch is queued, not lost. The process step below carries it out, and the about screen
    // replaces the start menu.
    EXPECT_EQ(game->GetNumPendingSwitches(), 1);
    game->RunProcess();
    EXPECT_NE(game->aboutScreen, nullptr);
    EXPECT_EQ(game->startMenu, nullptr);
}

TEST_F(GameObject, GameButtonsClickWhenPressedButTheHiddenWormIsSilent)
{
    WriteFakePack(folder, TFakePack());
    // StartUp is not used because the counting sound system must be handed over after the game is
    // constructed and before Init takes it.
    game.reset(new CGameTestGame(folder));
    CCountingSoundSystem* sound = new CCountingSoundSystem(game.get());
    game->m_pSoundToMake = sound;
    ASSERT_TRUE(game->Init(480, 320));
    ASSERT_EQ(game->m_pSoundSystem, sound);
    struct Case
    {
        const char* id;
        bool rect;
        int code;
        int clicks;
    };
    // The click belongs to the press, so the command that follows it stays silent and one tap
    // gives one sound. The silence of btn_hide_worm depends on its id, since the other rectangular
    // button clicks.
    const Case cases[] = {{"btn_any", false, XMSG_PRESSED, 1},
                          {"btn_any", false, XMSG_COMMAND, 0},
                          {"btn_change_player", true, XMSG_PRESSED, 1},
                          {"btn_hide_worm", true, XMSG_PRESSED, 0}};
    for (const Case& c : cases)
    {
        TButton descriptor;
        descriptor.type = WIDGET_TYPE_BUTTON;
        descriptor.id = c.id;
        WidgetContext context;
        XGameButton* button = c.rect ? new XRectButton(game->loaderScreen, nullptr, &descriptor, &context)
                                     : new XGameButton(game->loaderScreen, nullptr, &descriptor, &context);
        ASSERT_EQ(button->OnInitWidget(), 1);
        sound->m_nPlayed = 0;
        button->SendMessage(game.get(), c.code, reinterpret_cast<intptr_t>(c.id), 0, false);
        EXPECT_EQ(sound->m_nPlayed, c.clicks) << c.id << " " << c.code;
        // The button is taken out of the loader before it is deleted, or the loader would keep a
        // pointer to it. Both happen inside the round because the descriptor is a local of the
        // loop.
        game->loaderScreen->RemoveChild(button);
        delete button;
    }
}

TEST_F(GameObject, MusicStreamsAreRegisteredInTrackOrderUntilOneFails)
{
    ASSERT_TRUE(StartUp());
    EXPECT_EQ(game->InitMusicStreams(), 0) << "no sound system";
    WriteFakePack(folder, TFakePack());
    struct Case
    {
        const char* failing;
        int result;
        size_t loads;
    };
    // In the second row the third file fails. It is still asked for, so three loads are counted,
    // and the files after it are not tried.
    const Case cases[] = {{"", 1, MUSIC_COUNT}, {g_cs_OGG_FileNames[2], 0, 3}};
    for (const Case& c : cases)
    {
        game.reset(new CGameTestGame(folder));
        CCountingSoundSystem* sound = new CCountingSoundSystem(game.get());
        sound->m_FailingStream = c.failing;
        game->m_pSoundToMake = sound;
        ASSERT_TRUE(game->Init(480, 320));
        EXPECT_EQ(game->InitMusicStreams(), c.result);
        ASSERT_EQ(sound->m_Streams.size(), c.loads);
        EXPECT_EQ(sound->m_Streams[0], folder.m_Folder + "Sound\\" + g_cs_OGG_FileNames[0]);
        // The loop leaves out the last load, which in the failing row has no valid index. With
        // three loads it checks slots 0 and 1, which must hold 10 and 11, the numbers the counting
        // system hands out in order.
        for (size_t i = 0; i + 1 < c.loads; i++)
            EXPECT_EQ(g_cs_OGG_LoadedIndexes[i], int(10 + i));
    }
    // The indices are globals and outlive the game, so they must go back to -1. Otherwise a later
    // game would use the numbers of a sound system that no longer exists.
    game.reset();
    for (int index : g_cs_OGG_LoadedIndexes)
        EXPECT_EQ(index, -1) << "the slots went with the sound system";
}

TEST_F(GameObject, PauseReachesOnlyARunningGameplayWindow)
{
    StartUpAndSettle();
    game->Pause();
    // The last event is still the loader's set-up from start-up, so Pause added nothing to the
    // log.
    EXPECT_EQ(Events().back(), "init loader") << "nothing to pause";
    char* level = static_cast<char*>(std::malloc(8));
    std::strcpy(level, "level1");
    game->OnMessage(nullptr, GMSG_RUN_LEVEL, 0, reinterpret_cast<intptr_t>(level));
    game->Pause();
    EXPECT_EQ(Events().back(), "pause gameplay");
}

TEST_F(GameObject, TheContextLossFlagRaisedBetweenCyclesIsClearedAfterTheNextWholeCycle)
{
    StartUpAndSettle();
    // The flag is a global that can be raised at a moment when no cycle runs. The next full cycle
    // has to see it before clearing it, and the cycle after that must leave it clear.
    g_bUpdateTextureParametersAfterContextLoss = 1;
    EXPECT_EQ(game->RunGameCycle(), 1);
    EXPECT_EQ(g_bUpdateTextureParametersAfterContextLoss, 0);
    game->RunGameCycle();
    EXPECT_EQ(g_bUpdateTextureParametersAfterContextLoss, 0);
}

// ---------------------------------------------------------------------------
// The back key

// A dialog child of a test screen, found by its id.
XGameDialog* AddDialog(XGameRoot* screen, const char* id, bool modal,
                       std::vector<std::unique_ptr<TDialog>>& keep)
{
    // The descriptor goes into the caller's list because the dialog is built from a pointer to it.
    // Holding it by unique_ptr keeps its address fixed when the vector grows.
    keep.emplace_back(new TDialog());
    keep.back()->id = id;
    WidgetContext context;
    // The screen given as parent takes the dialog as a child, so the dialog is deleted with the
    // screen's tree and not by the caller.
    XGameDialog* dialog = new XGameDialog(screen, nullptr, keep.back().get(), &context);
    dialog->SetModal(modal);
    return dialog;
}

TEST_F(GameObject, TheBackKeyActsByTheScreenOnShow)
{
    struct Case
    {
        const char* name;
        int code;
        std::vector<std::pair<const char*, bool>> dialogs; // id, modal
        bool result;
        std::vector<std::string> events;
    };
    // A modal dialog decides what the key does, while a modeless one leaves it to the screen. A
    // row with no events but a true result means the key was used up without effect, so it does
    // not reach the shell and quit the game.
    const Case cases[] = {
        {"play", GMSG_RUN_LEVEL, {}, true, {"pause gameplay"}},
        {"play, modeless child", GMSG_RUN_LEVEL, {{"dlg_hint", false}}, true, {"pause gameplay"}},
        {"play menu",
         GMSG_RUN_LEVEL,
         {{"dlg_GameplayMenu", true}},
         true,
         {"command btn_GameplayMenuMain to gameplay"}},
        {"mini-game menu",
         GMSG_RUN_LEVEL,
         {{"dlg_MiniGameMenu", true}},
         true,
         {"command btn_GameplayMenuMain to gameplay"}},
        {"upgrade choice", GMSG_RUN_LEVEL, {{"dlg_upgrades", true}}, true, {"upgrade cancelled"}},
        {"other modal in play", GMSG_RUN_LEVEL, {{"dlg_failed", true}}, true, {}},
        {"campaign selector", GMSG_SHOW_CAMPAIGN_SELECTOR, {}, true, {"command btn_loc_menu to selector0"}},
        {"survival selector", GMSG_SHOW_SURVIVAL_SELECTOR, {}, true, {"command btn_loc_menu to selector2"}},
        {"selector prompt", GMSG_SHOW_CAMPAIGN_SELECTOR, {{"dlg_have_resume", true}}, true, {}},
        {"about", GMSG_SHOW_ABOUT, {}, true, {"command btn_CreditsClose to about"}},
        {"loader", GMSG_SHOW_LOADER, {}, true, {}},
        {"other platforms", GMSG_SHOW_MOBILE_VERSIONS, {}, true, {}},
    };
    StartUpAndSettle();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<TDialog>> descriptors;
        char* level = static_cast<char*>(std::malloc(8));
        std::strcpy(level, "level1");
        game->OnMessage(nullptr, c.code, 0, reinterpret_cast<intptr_t>(level));
        // Only GMSG_RUN_LEVEL takes over the text in lparam. The other codes in the table leave it
        // alone, so the test frees it for them.
        if (c.code != GMSG_RUN_LEVEL)
            std::free(level);
        XGameRoot* screen = static_cast<XGameRoot*>(game->GetActiveObjectPtr());
        ASSERT_NE(screen, nullptr);
        for (const auto& dialog : c.dialogs)
            AddDialog(screen, dialog.first, dialog.second, descriptors);
        Events().clear();
        // Code 8 is the backspace character, and the back key arrives as that.
        EXPECT_EQ(game->OnGraffitiChar(8), c.result);
        EXPECT_EQ(Events(), c.events);
        // The tree is emptied before the round ends, because the dialogs' descriptors are
        // destroyed with the list declared in it.
        game->SafeDeleteChildren();
    }
    EXPECT_TRUE(game->OnGraffitiChar(8)) << "no screen";
    // An ordinary character is not the back key, so false leaves it to others. For the back key
    // itself false has another meaning, as the start menu test shows.
    EXPECT_FALSE(game->OnGraffitiChar('a'));
}

TEST_F(GameObject, TheBackKeyOnTheStartMenuAsksBeforeQuittingAndSavesOnTheSecondPress)
{
    TFakePack pack;
    // The key runs a named action from the layout. This one creates the dialog dlg_QuitConfirm, so
    // both the action and the dialog have to be in the scratch pack.
    pack.files["ui\\iphone\\ui_main.txt"] = "action = \"acnConfirmQuit\"\n"
                                            "  create = \"dlg_QuitConfirm\", 0, 0, 0, 0, 0, 0, 0, 0\n"
                                            "end\n"
                                            "dialog = \"dlg_QuitConfirm\"\n  size = 200, 100\nend\n";
    ASSERT_TRUE(StartUp(pack));
    RunTicks(*game, 8);
    std::vector<std::unique_ptr<TDialog>> descriptors;
    game->OnMessage(nullptr, GMSG_SHOW_START_MENU, 0, 0);
    AddDialog(game->startMenu, "dlg_startmenu", false, descriptors);
    // A file left from start-up would make the last check pass by itself, so it is removed before
    // the first press.
    std::remove((folder.m_Folder + "global.opt").c_str());
    // The first press is used up by opening the question and must not save anything yet. The
    // second, with the question on show, saves and returns false.
    EXPECT_TRUE(game->OnGraffitiChar(8));
    EXPECT_NE(game->startMenu->FindChildWithWidgetId("dlg_QuitConfirm"), nullptr);
    EXPECT_FALSE(std::ifstream(folder.m_Folder + "global.opt").good());
    EXPECT_FALSE(game->OnGraffitiChar(8)) << "the shell quits";
    EXPECT_TRUE(std::ifstream(folder.m_Folder + "global.opt").good()) << "saved before quitting";
}

// The name dialog gets the back key as its backspace.
class CXRecordingDialog : public XGameDialog
{
public:
    using XGameDialog::XGameDialog;
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override
    {
        // For a command wparam holds the id of the button as text, so it is read as a string for
        // this code alone. The message then goes on to the base class, and the dialog still acts
        // on it.
        if (code == XMSG_COMMAND)
            ScreenLog().events.push_back("name dialog " + std::string(reinterpret_cast<const char*>(wparam)));
        return XGameDialog::OnMessage(sender, code, wparam, lparam);
    }
};

TEST_F(GameObject, TheBackKeyOnTheNameKeyboardIsItsBackspace)
{
    StartUpAndSettle();
    game->OnMessage(nullptr, GMSG_SHOW_START_MENU, 0, 0);
    TDialog descriptor;
    descriptor.id = "dlg_EnterName";
    WidgetContext context;
    new CXRecordingDialog(game->startMenu, nullptr, &descriptor, &context);
    Events().clear();
    EXPECT_TRUE(game->OnGraffitiChar(8));
    // Calling front on an empty list is undefined, so this check stops the test first. Just the
    // first event is compared, since handling the command may add more.
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().front(), "name dialog btn_BkSpace");
    // The dialog was built over a descriptor on this test's stack, so the tree is emptied while
    // that descriptor still exists.
    game->SafeDeleteChildren();
}

TEST_F(GameObject, TheStandInLoaderLoadsTheFontsAndAsksForTheStartMenu)
{
    RegisterGameScreen(GAME_SCREEN_LOADER, nullptr);
    ASSERT_TRUE(StartUp());
    RunTicks(*game, 8);
    EXPECT_EQ(game->defaultFont, nullptr) << "the fonts load once the loader is shown";
    // The ninth step is the first after the fade-in. It loads the remaining font, sets the named
    // ones and asks for the start menu, which starts the fade-out.
    game->RunProcess();
    ASSERT_NE(game->uiLayout->fonts[1]->font, nullptr);
    EXPECT_EQ(game->bigFont, game->uiLayout->fonts[1]->font);
    EXPECT_EQ(game->defaultFont, game->uiLayout->fonts[0]->font);
    EXPECT_TRUE(game->loaderScreen->fadingOut);
    // Eight steps finish the fade-out and the ninth delivers the message, the same count as for
    // any held message.
    RunTicks(*game, 9);
    EXPECT_EQ(game->loaderScreen, nullptr);
    EXPECT_NE(game->startMenu, nullptr);
    EXPECT_FALSE(game->IsFinished());
}

TEST_F(GameObject, AFontTheStandInLoaderCannotLoadEndsTheRunAsALoaderFailure)
{
    RegisterGameScreen(GAME_SCREEN_LOADER, nullptr);
    TFakePack pack;
    pack.files["ui\\iphone\\styles.txt"] = "font = \"FontDefault\"\n  file = testfont.jpg\nend\n"
                                           "font = \"FontBig\"\n  file = missing.jpg\nend\n";
    ASSERT_TRUE(StartUp(pack));
    // Eight steps of fade-in and one for the loading. Start-up itself succeeds, since it loads
    // only the first font and the missing file belongs to the second.
    RunTicks(*game, 9);
    EXPECT_TRUE(game->IsFinished());
    // The exit code 1 tells a failed load from the other ways the finished flag is raised, such as
    // a screen that fails its set-up, where it stays 0.
    EXPECT_EQ(game->GetExitCode(), 1);
    // Twenty steps are more than the nine a fade and its switch take, so a start menu that had
    // been asked for in spite of the failure would have appeared.
    RunTicks(*game, 20);
    EXPECT_EQ(game->startMenu, nullptr);
}

TEST_F(GameObject, WithoutItsOwnClassAScreenShowsItsLayoutRootOrAnEmptyRoot)
{
    TFakePack pack;
    // The layout has a root for the about screen and none for the mobile versions screen, so one
    // pack covers both fallbacks.
    pack.files["ui\\iphone\\ui_screens.txt"] = "root = \"root_about\"\n  child = \"txt_about\"\n  end\nend\n"
                                               "text = \"txt_about\"\n  caption = \"About\"\nend\n";
    ASSERT_TRUE(StartUp(pack));
    RegisterGameScreen(GAME_SCREEN_ABOUT, nullptr);
    RegisterGameScreen(GAME_SCREEN_MOBILE_VERSIONS, nullptr);
    game->OnMessage(nullptr, GMSG_SHOW_ABOUT, 0, 0);
    ASSERT_NE(game->aboutScreen, nullptr);
    // Finding the text by its id proves that the root's children were built from the layout, not
    // just a bare root made.
    EXPECT_NE(game->aboutScreen->FindChildWithWidgetId("txt_about"), nullptr);
    EXPECT_TRUE(game->aboutScreen->fadingIn);
    // No "root_phones" in the layout: an empty root, still fading in.
    game->OnMessage(nullptr, GMSG_SHOW_MOBILE_VERSIONS, 0, 0);
    ASSERT_NE(game->mobileVersionsScreen, nullptr);
    // A missing layout root is not a failure: the screen exists with no children, fades in like
    // the others and leaves the finished flag down.
    EXPECT_EQ(game->mobileVersionsScreen->GetChildrenCount(), 0);
    EXPECT_TRUE(game->mobileVersionsScreen->fadingIn);
    EXPECT_FALSE(game->IsFinished());
}

} // namespace
