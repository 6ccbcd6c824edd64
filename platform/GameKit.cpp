/*
 * Answers the game's score, achievement and login calls from a recording fake, or with "no" when
 * none is installed. g_pFake is the switch: each call looks at it first, and reports and views are
 * noted in it for tests to read. Completion handlers run inside the call, not later.
 */
#include "platform/GameKit.h"

#include <algorithm>
#include <memory>

namespace
{

std::unique_ptr<PlatformGameKitFake> g_pFake;
// Owns the views, while the fake's own list holds plain pointers to them. Only
// PlatformGameKit_RemoveFake empties this, so views outlive a fake replaced by another install.
std::vector<std::unique_ptr<PlatformViewController>> g_FakeViews;

template <typename T> T* MakeView()
{
    if (!g_pFake)
        return nullptr;
    T* view = new T();
    g_FakeViews.emplace_back(view);
    g_pFake->views.push_back(view);
    return view;
}

// The member pointer picks the list to append to. A null done is allowed, and without a fake it is
// never called.
bool Report(std::vector<std::string> PlatformGameKitFake::*list, std::string entry,
            const std::function<void(bool)>& done)
{
    if (!g_pFake)
        return false;
    (g_pFake.get()->*list).push_back(std::move(entry));
    if (done)
        done(g_pFake->failReports);
    return true;
}

} // namespace

bool PlatformGameKit_IsPresent()
{
    return g_pFake != nullptr;
}

bool PlatformGameKit_IsLocalPlayerAuthenticated()
{
    return g_pFake && g_pFake->authenticated;
}

void PlatformGameKit_AuthenticateLocalPlayer(std::function<void(bool)> done)
{
    if (!g_pFake)
        return;
    ++g_pFake->authenticateCalls;
    // The handler receives an error flag, so it is the reverse of authenticated.
    if (done)
        done(!g_pFake->authenticated);
}

bool PlatformGameKit_ReportScore(const char* category, long long value, std::function<void(bool)> done)
{
    return Report(&PlatformGameKitFake::scores,
                  std::string(category ? category : "") + "=" + std::to_string(value), done);
}

bool PlatformGameKit_ReportAchievement(const char* identifier, double percentComplete,
                                       std::function<void(bool)> done)
{
    // The conversion drops the fraction: 99.9 is recorded as "=99" after the identifier.
    return Report(&PlatformGameKitFake::achievements,
                  std::string(identifier ? identifier : "") + "=" + std::to_string(int(percentComplete)),
                  done);
}

PlatformGKLeaderboardViewController* PlatformGKLeaderboardViewController::Create()
{
    return MakeView<PlatformGKLeaderboardViewController>();
}

PlatformGKAchievementViewController* PlatformGKAchievementViewController::Create()
{
    return MakeView<PlatformGKAchievementViewController>();
}

PlatformGameKitFake* PlatformGameKit_InstallFake()
{
    g_pFake = std::make_unique<PlatformGameKitFake>();
    return g_pFake.get();
}

PlatformGameKitFake* PlatformGameKit_Fake()
{
    return g_pFake.get();
}

// Deletes the views too, so pointers from Create must not be used afterwards.
void PlatformGameKit_RemoveFake()
{
    g_pFake.reset();
    g_FakeViews.clear();
}
