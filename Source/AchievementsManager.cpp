/*
 * Joins a fixed table of achievements to the progress stored in the current player's profile.
 * PostConstruct copies the table's texts into info objects for display, while goals and Game
 * Center identifiers are read straight from the table. Progress enters through
 * SetAchievementProgress, which stores it, tests the goal and, the first time it is reached, marks
 * the achievement, reports it and starts the award message.
 */
#include "AchievementsManager.h"

#include "ApplicationData.h"
#include "Game.h"
#include "GameCenterSupport.h"

#include <new>

namespace
{
struct TAchievementRow
{
    const char* title;
    const char* goalText;
    const char* awardedText;
    const char* iconSet;
    int goal;
    const char* gameCenterId;
};

// Achievement 9 is registered as a 2000-mile run while its goal is 4000:
// the registered identifier is sent as it stands.
const TAchievementRow kAchievements[NUM_ACHIEVEMENTS] = {
    {"Desert Stage Complete", "Complete Stage 1 to achieve", "Awarded for Stage 1 completion", "AchIcon_Loc1",
     1, "ACH_LOC1_COMPLETE"},
    {"City Stage Complete", "Complete Stage 2 to achieve", "Awarded for Stage 2 completion", "AchIcon_Loc2",
     1, "ACH_LOC2_COMPLETE"},
    {"Jungle Stage Complete", "Complete Stage 3 to achieve", "Awarded for Stage 3 completion", "AchIcon_Loc3",
     1, "ACH_LOC3_COMPLETE"},
    {"UFO Fighter", "Hit 10 UFOs to achieve", "Awarded for hitting 10 UFOs", "AchIcon_UFO", 10,
     "ACH_DESTROY_10_UFOS"},
    {"Helicopter Hunter", "Hit 100 Helicopters to achieve", "Awarded for hitting 100 Helicopters",
     "AchIcon_Helicopter", 100, "ACH_DESTROY_100_HELICOPTERS"},
    {"Tank Destroyer", "Destroy 50 Tanks to achieve", "Awarded for destroying 50 Tanks", "AchIcon_Tank", 50,
     "ACH_DESTROY_50_TANKS"},
    {"Cargo Plane Interceptor", "Hit 30 Cargo Planes to achieve", "Awarded for hitting 30 Cargo Planes",
     "AchIcon_Cargo", 30, "ACH_DESTROY_30_CARGO_PLANES"},
    {"Manslayer", "Kill 300 People to achieve", "Awarded for killing 300 People", "AchIcon_Human", 300,
     "ACH_DESTROY_300_HUMANS"},
    {"Animal Killer", "Kill 150 Animals to achieve", "Awarded for killing 150 Animals", "AchIcon_Animal", 150,
     "ACH_DESTROY_150_ANIMALS"},
    {"Super Dash Champ", "Advance 4000 miles to achieve", "Awarded for 4000 miles run", "AchIcon_Dash", 4000,
     "ACH_RUN_2000_MILES_IN_SUPERDASH"},
    {"Polar Stage Complete", "Complete Stage 4 to achieve", "Awarded for Stage 4 completion", "AchIcon_Loc4",
     1, "ACH_LOC4_COMPLETE"},
    {"Jet Pack Destroyer", "Hit 100 Jet Pack Riders to achieve", "Awarded for hitting 100 Jet Pack Riders",
     "AchIcon_Jetpack", 100, "ACH_DESTROY_100_JETPACK_RIDERS"},
};

// Guards the table and, in the methods below, the profile's arrays, which are indexed by the same
// number.
bool IsAchievementIndex(int index)
{
    return index >= 0 && index < NUM_ACHIEVEMENTS;
}
} // namespace

CAchievementsManager::CAchievementsManager(CGame* game) : m_pGame(game), m_Achievements(1) {}

CAchievementsManager::~CAchievementsManager() {}

int CAchievementsManager::PostConstruct()
{
    return InitArrayOfAchievementInfos();
}

int CAchievementsManager::InitArrayOfAchievementInfos()
{
    // Rows are added in table order, so a position in m_Achievements is also the achievement's
    // index. The first failure ends the loop and leaves the earlier entries in place.
    for (int i = 0; i < NUM_ACHIEVEMENTS; i++)
    {
        const TAchievementRow& row = kAchievements[i];
        if (!AddInfo(i, row.title, row.goalText, row.awardedText, row.iconSet))
            return 0;
    }
    return 1;
}

int CAchievementsManager::AddInfo(int index, const char* title, const char* goalText, const char* awardedText,
                                  const char* iconSet)
{
    TAchievementInfo* info = new (std::nothrow) TAchievementInfo();
    if (!info)
        return 0;
    info->index = index;
    info->title = title;
    info->goalText = goalText;
    info->awardedText = awardedText;
    info->iconSet = iconSet;
    // The array has not taken the object when Add fails, so it has to be freed here.
    if (!m_Achievements.Add(info))
    {
        delete info;
        return 0;
    }
    return 1;
}

const TAchievementInfo* CAchievementsManager::GetAchievementInfo(int index) const
{
    return index >= 0 && index < m_Achievements.GetCount() ? m_Achievements[index] : nullptr;
}

int CAchievementsManager::GetGoal(int index)
{
    // Callers must read 0 as "no such achievement" and not as a goal already met.
    return IsAchievementIndex(index) ? kAchievements[index].goal : 0;
}

const char* CAchievementsManager::GetGameCenterId(int index)
{
    return IsAchievementIndex(index) ? kAchievements[index].gameCenterId : nullptr;
}

TUserProfile* CAchievementsManager::CurrentProfile() const
{
    // Looked up on each call, so progress goes to whichever profile is current at that moment.
    // Null when there is no game, no application data of this type or no profile.
    CApplicationData* data = m_pGame ? dynamic_cast<CApplicationData*>(m_pGame->m_pAppData) : nullptr;
    return data ? data->GetCurrentUserProfile() : nullptr;
}

void CAchievementsManager::SetAchievementProgress(int index, int value)
{
    TUserProfile* profile = CurrentProfile();
    // A reached achievement's progress never changes again.
    if (!IsAchievementIndex(index) || !profile || profile->m_bAchievementUnlocked[index] > 0)
        return;
    // The value replaces the old one and may be lower or beyond the goal. For achievement 3, with
    // a goal of 10, storing 9 returns below and storing 10 goes on to the award.
    profile->m_nAchievementProgress[index] = value;
    if (!CheckAchievementGoalReached(index))
        return;
    // Set before the report and the message; from here on the test at the top turns further calls
    // away, so the award comes once.
    profile->m_bAchievementUnlocked[index] = 1;
    if (GC_isGameCenterAvailable())
    {
        if (GC_IsLocalPlayerAuthenticated())
            PostGC_Achievement(index);
        else
            profile->m_bAchievementReportPending = true;
    }
    // m_pGame needs no test, because a profile was found and CurrentProfile finds one only through
    // the game.
    m_pGame->StartAwardedMessage(index);
}

void CAchievementsManager::IncAchievementProgress(int index)
{
    TUserProfile* profile = CurrentProfile();
    if (!IsAchievementIndex(index) || !profile)
        return;
    SetAchievementProgress(index, profile->m_nAchievementProgress[index] + 1);
}

bool CAchievementsManager::CheckAchievementGoalReached(int index)
{
    TUserProfile* profile = CurrentProfile();
    if (!IsAchievementIndex(index) || !profile)
        return false;
    // Compares stored progress only, so it stays true after the award and does not tell a new
    // success from an old one.
    return profile->m_nAchievementProgress[index] >= kAchievements[index].goal;
}

void CAchievementsManager::PostGC_Achievement(int index)
{
    if (!IsAchievementIndex(index) || !GC_isGameCenterAvailable())
        return;
    // The call takes a plain char*, but the identifier is a string literal and must not be written
    // to.
    GC_unlockAchievement(const_cast<char*>(kAchievements[index].gameCenterId));
}
