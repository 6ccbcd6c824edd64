// Game Center's framework. The desktop has none: the classes do not exist,
// so nothing can be made and every question answers "no". A recording fake
// can be put in its place by tests.
#pragma once

#include "platform/Views.h"

#include <functional>
#include <string>
#include <vector>

// Whether the class named "GKLocalPlayer" exists.
bool PlatformGameKit_IsPresent();
bool PlatformGameKit_IsLocalPlayerAuthenticated();
void PlatformGameKit_AuthenticateLocalPlayer(std::function<void(bool error)> done);

// Reports; the completion handler runs when the framework answers. Answer
// false when the report object cannot be made (no framework).
bool PlatformGameKit_ReportScore(const char* category, long long value, std::function<void(bool error)> done);
bool PlatformGameKit_ReportAchievement(const char* identifier, double percentComplete,
                                       std::function<void(bool error)> done);

class IPlatformGameKitViewDelegate
{
public:
    virtual ~IPlatformGameKitViewDelegate() = default;
    virtual void leaderboardViewControllerDidFinish(PlatformViewController* controller) = 0;
    virtual void achievementViewControllerDidFinish(PlatformViewController* controller) = 0;
};

// The leaderboard and achievement views. Create answers null without the
// framework.
class PlatformGKLeaderboardViewController : public PlatformViewController
{
public:
    static PlatformGKLeaderboardViewController* Create();
    std::string category;
    IPlatformGameKitViewDelegate* leaderboardDelegate = nullptr;
};

class PlatformGKAchievementViewController : public PlatformViewController
{
public:
    static PlatformGKAchievementViewController* Create();
    IPlatformGameKitViewDelegate* achievementDelegate = nullptr;
};

// The stand-in framework for tests: present, and recording what it is told.
struct PlatformGameKitFake
{
    bool authenticated = false;
    bool failReports = false;
    int authenticateCalls = 0;
    std::vector<std::string> scores;       // "category=value"
    std::vector<std::string> achievements; // "identifier=percent"
    // The views made so far (the fake keeps them until removed).
    std::vector<PlatformViewController*> views;
};

PlatformGameKitFake* PlatformGameKit_InstallFake();
PlatformGameKitFake* PlatformGameKit_Fake();
void PlatformGameKit_RemoveFake();
