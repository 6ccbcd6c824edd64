/*
 * Turns the wanted visibility and place of a banner into calls on the platform hooks. ShowAd and
 * SetAddPosition store their values at once but pass them on only while adReceived is set.
 * RunProcessAd hides the banner during a screen rotation, puts it back afterwards and counts
 * towards the next request. OnAdReceived feeds each result back into that schedule.
 */
#include "AdsEngine.h"

#include "GameBase.h"
#include "iPhoneFunctions.h"

namespace
{
void PlatformRequestAd()
{
    RequestAdmobAd();
}

// Ticks between a failed request and the next one, and between two fresh
// banners while one shows (about 33 seconds at 30 ticks a second).
const int kRetryTicks = 990;
const int kRefreshTicks = 990;
} // namespace

TAdHooks PlatformAdHooks()
{
    return TAdHooks{PlatformRequestAd, RequestFreshAdmbobAd, SetAdmobAdPosition, SetAdmobAdVisible};
}

CAdsEngine::CAdsEngine(CGameBase* game_) : CAdsEngine(game_, PlatformAdHooks()) {}

CAdsEngine::CAdsEngine(CGameBase* game_, const TAdHooks& hooks)
    : game(game_), visible(false), x(0), y(0), scale(1.0f), needsPlacement(false), adReceived(false),
      retryTicks(-1), refreshTicks(0), m_Hooks(hooks)
{
}

CAdsEngine::~CAdsEngine() {}

void CAdsEngine::ShowAd(bool show)
{
    visible = show;
    if (adReceived)
        m_Hooks.setVisible(show);
}

void CAdsEngine::SetAddPosition(int x_, int y_, float scale_)
{
    x = x_;
    y = y_;
    scale = scale_;
    if (adReceived)
        m_Hooks.setPosition(x, y, scale);
}

void CAdsEngine::RunProcessAd()
{
    if (game && game->IsIPhoneRotationInProcess())
    {
        m_Hooks.setVisible(false);
        needsPlacement = true;
        return;
    }
    if (needsPlacement)
    {
        m_Hooks.setPosition(x, y, scale);
        m_Hooks.setVisible(visible);
        needsPlacement = false;
    }
    // A retryTicks of -1 means that no retry is waiting. A failure sets it to 990, so the 990th
    // run that gets this far asks again; the refresh count below stands still until then.
    if (retryTicks > 0)
    {
        retryTicks--;
        if (retryTicks == 0)
        {
            retryTicks = -1;
            m_Hooks.requestAd();
        }
    }
    if (visible && retryTicks == -1)
    {
        refreshTicks++;
        if (refreshTicks > kRefreshTicks)
        {
            refreshTicks = 0;
            m_Hooks.requestFreshAd();
        }
    }
}

void CAdsEngine::OnAdReceived(bool ok)
{
    if (ok)
    {
        adReceived = true;
        if (visible)
            needsPlacement = true;
        return;
    }
    retryTicks = kRetryTicks;
    adReceived = false;
    m_Hooks.setVisible(false);
}
