// The ad banner schedule: whether the banner should show and where, hidden
// while the screen turns, a new request after a failure and a fresh banner
// at intervals. Nothing in this game makes one; the hooks it calls keep
// their meaning for a platform that has ads.
#pragma once

class CGameBase;

// The platform's ad hooks. The schedule calls them through this table so
// that a test can stand in for the platform.
struct TAdHooks
{
    void (*requestAd)();
    void (*requestFreshAd)();
    void (*setPosition)(int x, int y, float scale);
    void (*setVisible)(bool visible);
};
// The platform's own hooks.
TAdHooks PlatformAdHooks();

class CAdsEngine
{
public:
    explicit CAdsEngine(CGameBase* game);
    CAdsEngine(CGameBase* game, const TAdHooks& hooks);
    virtual ~CAdsEngine();

    void ShowAd(bool show);
    void SetAddPosition(int x, int y, float scale);
    void RunProcessAd();
    void OnAdReceived(bool ok);

    CGameBase* game;
    bool visible;
    int x;
    int y;
    float scale;
    bool needsPlacement;
    bool adReceived;
    int retryTicks;
    int refreshTicks;

private:
    TAdHooks m_Hooks;
};
