/*
 * Shows the Game Center views over the game and passes sign-in, scores and achievements to
 * GameKit. Showing a view leaves full screen mode, pauses OpenGL, then presents the GameKit view
 * from a temporary controller laid over the game's view. The main view controller is the delegate
 * of both views, and its finish callbacks take the temporary controller down and let the game draw
 * again. That controller is held in m_pTempGameCenterController between the two halves.
 */
#include "GameCenterSupport.h"

#include "GameAppDelegate.h"
#include "GameBase.h"
#include "platform/Device.h"
#include "platform/GameKit.h"

namespace
{

// Game Center came with system 4.1.
constexpr const char* kFirstGameCenterVersion = "4.1";

// Puts the temporary controller over the game and lets it present the view.
void PresentOverGame(MyGameCenterController* temp, PlatformViewController* gameKitView)
{
    GameAppViewController* app = g_pMainViewController;
    if (app && app->view())
        app->view()->addSubview(temp->view());
    if (app)
    {
        // The main view controller owns the temporary one, so an earlier one still held is deleted
        // before its pointer is replaced.
        delete app->m_pTempGameCenterController;
        app->m_pTempGameCenterController = temp;
    }
    temp->presentModalViewController(gameKitView, true);
    if (!app)
        delete temp;
}

// Undoes a show in reverse: the modal view goes first, then the view that carried it, then the
// controller. Full screen and drawing come back even when no temporary controller is held.
void CloseGameCenterView(GameAppViewController* app)
{
    MyGameCenterController* temp = app->m_pTempGameCenterController;
    if (temp)
    {
        temp->dismissModalViewController(false);
        temp->view()->removeFromSuperview();
        delete temp;
        // Cleared so that a second finish callback does not delete the controller again.
        app->m_pTempGameCenterController = nullptr;
    }
    iPhone_RestoreFullScreenWindowMode();
    iPhone_PauseOpenGL(false);
}

} // namespace

bool GC_isGameCenterAvailable()
{
    // Both tests must pass; a system at exactly 4.1 compares as 0 and counts as available.
    return PlatformGameKit_IsPresent() &&
           PlatformCompareVersions(PlatformSystemVersion(), kFirstGameCenterVersion) >= 0;
}

bool GC_IsLocalPlayerAuthenticated()
{
    if (!GC_isGameCenterAvailable())
        return false;
    return PlatformGameKit_IsLocalPlayerAuthenticated();
}

void GC_authenticateLocalPlayer()
{
    // The result is dropped here; GC_IsLocalPlayerAuthenticated tells later whether the sign-in
    // worked.
    PlatformGameKit_AuthenticateLocalPlayer([](bool) {});
}

void GC_showLeaderboard(char* category)
{
    iPhone_SetNormalWindowMode(false, false);
    iPhone_PauseOpenGL(true);
    MyGameCenterController* temp = new MyGameCenterController();
    PlatformGKLeaderboardViewController* board = PlatformGKLeaderboardViewController::Create();
    if (!board)
    {
        delete temp;
        return;
    }
    // With a null category the board keeps the one it was created with.
    if (category)
        board->category = category;
    board->leaderboardDelegate = g_pMainViewController;
    PresentOverGame(temp, board);
}

void GC_showAchievements()
{
    iPhone_SetNormalWindowMode(false, false);
    iPhone_PauseOpenGL(true);
    MyGameCenterController* temp = new MyGameCenterController();
    PlatformGKAchievementViewController* list = PlatformGKAchievementViewController::Create();
    if (!list)
    {
        delete temp;
        return;
    }
    list->achievementDelegate = g_pMainViewController;
    PresentOverGame(temp, list);
}

void GC_unlockAchievement(char* identifier)
{
    // The achievement is reported as 100 percent complete, so there is no partial progress.
    PlatformGameKit_ReportAchievement(identifier, 100.0,
                                      [](bool error)
                                      {
                                          // Only a failure reaches the game. The game object is
                                          // looked up when the reply arrives, as it may be gone by
                                          // then.
                                          if (error && g_pGameObject)
                                              g_pGameObject->GC_NotifyAchievementReport(false);
                                      });
}

void GC_reportScore(char* category, long long value)
{
    PlatformGameKit_ReportScore(category, value,
                                [](bool error)
                                {
                                    if (error && g_pGameObject)
                                        g_pGameObject->GC_NotifyScoreReport(false);
                                });
}

bool MyGameCenterController::shouldAutorotateToInterfaceOrientation(int)
{
    // With a game the software landscape mode would decide, and it is never
    // set on this platform.
    return g_pGameObject == nullptr;
}

void GameAppViewController::leaderboardViewControllerDidFinish(PlatformViewController*)
{
    CloseGameCenterView(this);
}

void GameAppViewController::achievementViewControllerDidFinish(PlatformViewController*)
{
    CloseGameCenterView(this);
}
