// Achievements: progress kept per profile, goals, Game Center reports or
// the pending flag, and the award banner's 90-tick timeline.
#include "AchievementsManager.h"

#include "GameTestSupport.h"
#include "SpriteSet.h"
#include "platform/Device.h"
#include "platform/GameKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Each test gets a scratch folder with a fake pack, a game started on it and one fresh profile.
// Tests act through manager, then look at the profile's arrays and the game's banner fields.
class Achievements : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TFakePack pack;
        WriteFakePack(folder, pack);
        WritePngFile(folder.Image("ui\\ach_bg.png"), SolidImage(64, 32, 200, 100, 0));
        game.reset(new CGameTestGame(folder));
        ASSERT_TRUE(game->Init(480, 320));
        CApplicationData* data = game->AppData();
        // The new profile must be made current before CurrentProfile is asked for it.
        data->m_nCurrentUserProfile = data->AddUserProfile();
        profile = game->CurrentProfile();
        ASSERT_NE(profile, nullptr);
        manager = game->achievements;
        // The system version outlives a test, so it is saved here and put back in TearDown.
        previousVersion = PlatformSystemVersion();
    }
    void TearDown() override
    {
        // Done here and not in the tests, so that a test which stops at a failed ASSERT still
        // leaves no fake behind.
        PlatformGameKit_RemoveFake();
        PlatformSetSystemVersion(previousVersion.c_str());
    }

    // Declared before game because members are destroyed in reverse order: the game goes first,
    // while its folder and screens still exist.
    CImageTestGame folder;
    ScopedTestScreens screens;
    std::unique_ptr<CGameTestGame> game;
    // Both pointers are borrowed from the game, so the fixture does not delete them.
    TUserProfile* profile = nullptr;
    CAchievementsManager* manager = nullptr;
    std::string previousVersion;
};

TEST_F(Achievements, TheTableHoldsTwelveWithTheirGoalsAndIds)
{
    struct Case
    {
        int index;
        const char* title;
        const char* icon;
        int goal;
        const char* id;
    };
    // A sample of the table's rows. Goals and ids are checked as separate data: row 9 has the goal
    // 4000 while its id speaks of 2000.
    const Case cases[] = {
        {0, "Desert Stage Complete", "AchIcon_Loc1", 1, "ACH_LOC1_COMPLETE"},
        {3, "UFO Fighter", "AchIcon_UFO", 10, "ACH_DESTROY_10_UFOS"},
        {9, "Super Dash Champ", "AchIcon_Dash", 4000, "ACH_RUN_2000_MILES_IN_SUPERDASH"},
        {10, "Polar Stage Complete", "AchIcon_Loc4", 1, "ACH_LOC4_COMPLETE"},
        {11, "Jet Pack Destroyer", "AchIcon_Jetpack", 100, "ACH_DESTROY_100_JETPACK_RIDERS"}};
    ASSERT_EQ(manager->GetNumAchievements(), 12);
    for (const Case& c : cases)
    {
        const TAchievementInfo* info = manager->GetAchievementInfo(c.index);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->index, c.index);
        EXPECT_STREQ(info->title.GetDataConst(), c.title);
        EXPECT_STREQ(info->iconSet.GetDataConst(), c.icon);
        EXPECT_EQ(CAchievementsManager::GetGoal(c.index), c.goal);
        EXPECT_STREQ(CAchievementsManager::GetGameCenterId(c.index), c.id);
    }
    // 12 is the first index past the table, and -1 lies just before it; both lookups answer null.
    EXPECT_EQ(manager->GetAchievementInfo(12), nullptr);
    EXPECT_EQ(CAchievementsManager::GetGameCenterId(-1), nullptr);
}

TEST_F(Achievements, AReachedAchievementKeepsItsProgressForGood)
{
    // Nine steps stay one short of the goal of 10, so there is neither an unlock nor a banner yet.
    for (int i = 0; i < 9; i++)
        manager->IncAchievementProgress(3);
    EXPECT_EQ(profile->m_bAchievementUnlocked[3], 0);
    EXPECT_FALSE(game->bannerActive);
    manager->IncAchievementProgress(3);
    EXPECT_EQ(profile->m_nAchievementProgress[3], 10);
    EXPECT_EQ(profile->m_bAchievementUnlocked[3], 1);
    EXPECT_TRUE(game->bannerActive);
    // The eleventh step is ignored: progress stays at 10 once the goal is reached.
    manager->IncAchievementProgress(3);
    EXPECT_EQ(profile->m_nAchievementProgress[3], 10);

    // The same rule for progress set directly: 3999 is one short, 4000 unlocks, and the later 5000
    // does not replace the 4000.
    manager->SetAchievementProgress(9, 3999);
    EXPECT_EQ(profile->m_bAchievementUnlocked[9], 0);
    manager->SetAchievementProgress(9, 4000);
    EXPECT_EQ(profile->m_bAchievementUnlocked[9], 1);
    manager->SetAchievementProgress(9, 5000);
    EXPECT_EQ(profile->m_nAchievementProgress[9], 4000);

    manager->IncAchievementProgress(0);
    EXPECT_EQ(profile->m_bAchievementUnlocked[0], 1) << "a stage is reached by its first completion";
    // Indexes outside 0 to 11 must be harmless in all three calls.
    for (int index : {-1, 12, 100})
    {
        manager->IncAchievementProgress(index);
        manager->SetAchievementProgress(index, 1);
        EXPECT_FALSE(manager->CheckAchievementGoalReached(index));
    }
}

TEST_F(Achievements, GameCenterGetsTheReportOrThePendingFlag)
{
    struct Case
    {
        const char* name;
        bool present;
        bool signedIn;
        bool pending;
        size_t reports;
    };
    // Without Game Center nothing is left pending; with it but signed out the flag is set for
    // later; signed in, one report goes out and no flag is needed.
    const Case cases[] = {{"no Game Center", false, false, false, 0},
                          {"not signed in", true, false, true, 0},
                          {"signed in", true, true, false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Locks the achievement again and clears the banner, so that the checks below see this
        // row's award and not the previous one's.
        profile->Reset();
        game->bannerActive = false;
        PlatformGameKit_RemoveFake();
        PlatformGameKitFake* fake = nullptr;
        if (c.present)
        {
            fake = PlatformGameKit_InstallFake();
            fake->authenticated = c.signedIn;
            PlatformSetSystemVersion("4.1");
        }
        manager->IncAchievementProgress(1);
        EXPECT_EQ(profile->m_bAchievementUnlocked[1], 1);
        EXPECT_EQ(profile->m_bAchievementReportPending, c.pending);
        EXPECT_TRUE(game->bannerActive) << "the banner shows in every case";
        if (fake)
        {
            ASSERT_EQ(fake->achievements.size(), c.reports);
            // Element 0 exists only where a report is expected. rfind from position 0 tests for a
            // prefix, so what follows the '=' is left open.
            if (c.reports)
            {
                EXPECT_EQ(fake->achievements[0].rfind("ACH_LOC2_COMPLETE=", 0), 0u);
            }
        }
    }
}

TEST_F(Achievements, TheBannerFadesFromTick68AndIsGoneOnTheNinetieth)
{
    game->StartAwardedMessage(3);
    ASSERT_TRUE(game->bannerActive);
    int lastAlpha = game->bannerAlpha.Raw();
    // Alpha is fixed point with 8 fraction bits, so 255 << 8 is full opacity.
    EXPECT_EQ(lastAlpha, 255 << 8);
    // Covers ticks 1 to 89, on which the banner must stay active; the call after the loop is the
    // ninetieth.
    for (int tick = 1; tick < 90; tick++)
    {
        game->ProcessAwardedMessage();
        ASSERT_TRUE(game->bannerActive) << tick;
        const int alpha = game->bannerAlpha.Raw();
        // Opaque through tick 67; from 68 on, each tick must be strictly fainter than the one
        // before.
        if (tick < 68)
            EXPECT_EQ(alpha, 255 << 8) << tick;
        else
            EXPECT_LT(alpha, lastAlpha) << tick;
        lastAlpha = alpha;
        if (tick == 45)
        {
            // Scale has 16 fraction bits: 65536 is 1.0, and the tolerance of 64 is about 0.001.
            EXPECT_NEAR(game->bannerScale.Raw(), 65536, 64) << "about its own size half way";
        }
    }
    // A raw value under 256 is an alpha below 1 of 255.
    EXPECT_LT(lastAlpha, 256) << "about 0 on the last tick";
    EXPECT_GT(game->bannerScale.Raw(), 65536 * 3 / 2) << "growing towards 2.0 at the end";
    game->ProcessAwardedMessage();
    EXPECT_FALSE(game->bannerActive);
    EXPECT_EQ(game->bannerIcon, nullptr);
}

TEST_F(Achievements, TheLatestAwardOfATickIsTheOneShown)
{
    // Two awards with no tick between them: the second takes over the banner's title, and the
    // frame count is still 0.
    manager->IncAchievementProgress(0);
    manager->SetAchievementProgress(5, 50);
    EXPECT_STREQ(game->bannerTitle.GetDataConst(), "Tank Destroyer");
    EXPECT_EQ(game->bannerFrame, 0);
    // 30 of the 90 ticks leave the banner running, so the next start has to reset the frame.
    RunTicks(*game, 30);
    game->StartAwardedMessage(3);
    EXPECT_EQ(game->bannerFrame, 0) << "a running banner restarts";
    EXPECT_STREQ(game->bannerTitle.GetDataConst(), "UFO Fighter");
}

TEST_F(Achievements, TheBannerDrawsInTheDefaultFontWhereTheStyleFileNamesNoBannerFonts)
{
    // The scratch style file has no "FontGameplay" and no "FontDialog".
    ASSERT_EQ(game->LoadFonts(1), 1);
    ASSERT_EQ(game->ReLoadFontsLastStep(), 1);
    // These two checks secure the premise: if a style file supplied either font, the drawing below
    // would prove nothing about the default one.
    ASSERT_EQ(game->gameplayFont, nullptr);
    ASSERT_EQ(game->dialogFont, nullptr);
    // Holds the background for the drawing; the release at the end balances it.
    ASSERT_EQ(game->awardBackground->AddReference(), 1);
    manager->IncAchievementProgress(0);
    RunTicks(*game, 10);
    ASSERT_GT(game->bannerScale.Raw(), 0);
    // No expectation follows the drawing: the test passes when both calls return with the two
    // fonts null.
    game->DrawAwardedMessage(game->m_pScreenBitmap);
    game->Draw();
    game->awardBackground->ReleaseReference();
}

} // namespace
