/*
 * Drives the Game Center bridge first with nothing behind it, then with an installed fake whose
 * answers, failures and opened views the tests control. Score and achievement reports end up in
 * the fake's lists, and a failed one comes back through the game's notify methods, which the
 * game's log shows. A view opens through a temporary controller held by the main view controller,
 * and the finish call on its delegate clears that controller and lets drawing go on. Tests that
 * look at the game call Launch before the bridge functions.
 */
#include "GameCenterSupport.h"

#include "ShellTestGame.h"

namespace
{

using GameCenterSupportTest = ShellTest;

TEST_F(GameCenterSupportTest, UnavailableOnThisPlatform)
{
    ASSERT_TRUE(Launch());
    EXPECT_FALSE(GC_isGameCenterAvailable());
    EXPECT_FALSE(GC_IsLocalPlayerAuthenticated());
    char board[] = "LOC_1";
    GC_authenticateLocalPlayer();
    GC_reportScore(board, 1234);
    GC_unlockAchievement(board);
    GC_showLeaderboard(board);
    GC_showAchievements();
    // Nothing to show: the frame step takes the game back to full screen.
    View()->drawView();
    EXPECT_TRUE(g_bMainViewOnly);
    EXPECT_FALSE(g_bOpenGLPaused);
    // The log holds the start and nothing else: reports made while Game Center is unavailable are
    // dropped without telling the game that they failed.
    EXPECT_EQ(Game()->Log(), "Init(480,320) ");
}

TEST_F(GameCenterSupportTest, AvailabilityNeedsTheFrameworkAndSystem41)
{
    PlatformGameKit_InstallFake();
    struct Case
    {
        const char* version;
        bool available;
    };
    // Major and minor are not tested separately: 3.2 fails although its minor 2 is above 1, and
    // 5.0 passes although its minor 0 is below 1.
    const Case cases[] = {{"4.0", false}, {"4.1", true}, {"4.10", true}, {"3.2", false}, {"5.0", true}};
    for (const Case& c : cases)
    {
        PlatformSetSystemVersion(c.version);
        EXPECT_EQ(GC_isGameCenterAvailable(), c.available) << c.version;
    }
    // The fake's player is signed in throughout, so the change of answer comes from the system
    // version alone.
    PlatformSetSystemVersion("4.0");
    PlatformGameKit_Fake()->authenticated = true;
    EXPECT_FALSE(GC_IsLocalPlayerAuthenticated());
    PlatformSetSystemVersion("4.1");
    EXPECT_TRUE(GC_IsLocalPlayerAuthenticated());
}

TEST_F(GameCenterSupportTest, FailedReportNotifiesOnceSuccessNever)
{
    ASSERT_TRUE(Launch());
    PlatformGameKitFake* fake = PlatformGameKit_InstallFake();
    char board[] = "SURVIVAL_1";
    char achievement[] = "ACH_LOC1_COMPLETE";
    // Launch has already logged Init. Clearing it leaves just what the reports add.
    Game()->calls.clear();
    GC_reportScore(board, 4200);
    GC_unlockAchievement(achievement);
    EXPECT_EQ(Game()->Log(), "");
    fake->failReports = true;
    GC_reportScore(board, 1);
    EXPECT_EQ(Game()->Log(), "ScoreFailed ");
    GC_unlockAchievement(achievement);
    EXPECT_EQ(Game()->Log(), "ScoreFailed AchievementFailed ");
    // The fake lists failed attempts too: the second entry in both lists comes from the calls made
    // after failReports was set.
    EXPECT_EQ(fake->scores, (std::vector<std::string>{"SURVIVAL_1=4200", "SURVIVAL_1=1"}));
    EXPECT_EQ(fake->achievements,
              (std::vector<std::string>{"ACH_LOC1_COMPLETE=100", "ACH_LOC1_COMPLETE=100"}));
}

TEST_F(GameCenterSupportTest, ShowingAViewPausesDrawingUntilItCloses)
{
    ASSERT_TRUE(Launch());
    PlatformGameKitFake* fake = PlatformGameKit_InstallFake();
    struct Case
    {
        bool leaderboard;
        const char* category;
    };
    const Case cases[] = {{true, nullptr}, {true, "MINI_2"}, {false, nullptr}};
    for (const Case& c : cases)
    {
        fake->views.clear();
        int cycles = Game()->cycles;
        if (c.leaderboard)
            GC_showLeaderboard(const_cast<char*>(c.category));
        else
            GC_showAchievements();
        ASSERT_EQ(fake->views.size(), 1u);
        EXPECT_TRUE(g_bOpenGLPaused);
        EXPECT_FALSE(IsGameTheTopView());
        ASSERT_NE(g_pMainViewController->m_pTempGameCenterController, nullptr);
        EXPECT_EQ(g_pMainViewController->m_pTempGameCenterController->modalViewController(), fake->views[0]);
        // One virtual second passes with the view open and the cycle count must not move.
        PlatformRunLoop::Main().RunFor(1.0);
        EXPECT_EQ(Game()->cycles, cycles);

        if (c.leaderboard)
        {
            auto* board = static_cast<PlatformGKLeaderboardViewController*>(fake->views[0]);
            EXPECT_EQ(board->category, c.category ? c.category : "");
            ASSERT_EQ(board->leaderboardDelegate, g_pMainViewController);
            // Nobody can close the fake view, so the test makes the delegate call that ends it.
            board->leaderboardDelegate->leaderboardViewControllerDidFinish(board);
        }
        else
        {
            auto* list = static_cast<PlatformGKAchievementViewController*>(fake->views[0]);
            ASSERT_EQ(list->achievementDelegate, g_pMainViewController);
            list->achievementDelegate->achievementViewControllerDidFinish(list);
        }
        EXPECT_EQ(g_pMainViewController->m_pTempGameCenterController, nullptr);
        EXPECT_FALSE(g_bOpenGLPaused);
        EXPECT_TRUE(g_bMainViewOnly);
        PlatformRunLoop::Main().RunFor(1.0);
        // The test game asks for 30 frames per second, so one virtual second gives exactly 30 more
        // cycles. Cycles lost during the pause are not made up.
        EXPECT_EQ(Game()->cycles, cycles + 30);
    }
}

TEST_F(GameCenterSupportTest, TemporaryControllerRotatesOnlyWithoutAGame)
{
    // Built before Launch and asked again after it: the answer depends on whether a game exists at
    // the time of the call, not at construction.
    MyGameCenterController controller;
    EXPECT_TRUE(controller.shouldAutorotateToInterfaceOrientation(3));
    ASSERT_TRUE(Launch());
    EXPECT_FALSE(controller.shouldAutorotateToInterfaceOrientation(3));
}

} // namespace
