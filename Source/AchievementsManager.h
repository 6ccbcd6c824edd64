// The twelve achievements: their fixed descriptions here, their progress
// and reached flags in the current player profile, so that each player
// earns their own.
#pragma once
#include "CommonString.h"
#include "QuandelArray.h"

class CGame;
class TUserProfile;

struct TAchievementInfo
{
    int index;
    CommonString title;
    CommonString goalText;
    CommonString awardedText;
    CommonString iconSet;
};

class CAchievementsManager
{
public:
    explicit CAchievementsManager(CGame* game);
    virtual ~CAchievementsManager();

    int PostConstruct();
    int InitArrayOfAchievementInfos();
    int AddInfo(int index, const char* title, const char* goalText, const char* awardedText,
                const char* iconSet);
    void SetAchievementProgress(int index, int value);
    void IncAchievementProgress(int index);
    bool CheckAchievementGoalReached(int index);
    void PostGC_Achievement(int index);

    int GetNumAchievements() const { return m_Achievements.GetCount(); }
    // Null outside the table.
    const TAchievementInfo* GetAchievementInfo(int index) const;
    // The progress at which an achievement is reached; 0 outside 0 to 11.
    static int GetGoal(int index);
    // The identifier registered with Game Center; null outside 0 to 11.
    static const char* GetGameCenterId(int index);

    CGame* m_pGame;
    CQuandelObjPtrArray<TAchievementInfo*> m_Achievements;

private:
    TUserProfile* CurrentProfile() const;
};
