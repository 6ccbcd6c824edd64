// The game's persisted player data: six player profiles with the current
// one, each with its run in progress, unlocked levels, achievements,
// tooltips and settings, and one table of the eight best scores per level.
// It is stored in "global.opt" right after the engine's settings block.
#pragma once
#include "BasicApplicationData.h"
#include "CommonString.h"
#include "FixedPoint.h"
#include "QuandelArray.h"

class CGameBase;
class IFile;

enum
{
    MAX_USER_PROFILES = 6,
    USER_NAME_LENGTH = 11,
    NUM_ACHIEVEMENTS = 12,
    NUM_TOOLTIPS = 7,
    NUM_SESSION_PARAMS = 6,
    HIGH_SCORE_ENTRIES = 8,
    NUM_DEFAULT_HIGH_SCORE_TABLES = 8,
    APPLICATION_DATA_VERSION = 3,
    // The longest level id the player data stores; the catalogues' ids are
    // far shorter. A longer one in the file is damage.
    LONGEST_LEVEL_ID = 64
};

// The run in progress of one player; also the head of every checkpoint.
class GameSessionParams
{
public:
    GameSessionParams();
    virtual ~GameSessionParams();

    void SetGamePtr(CGameBase* game) { m_pGame = game; }
    void Reset();
    // Writing first takes the resolution id from the game.
    bool Serialize(IFile* file, bool write, int version);

    CommonString m_strLevelId;
    short m_nResolutionId;
    // [0] the run's score, [1] to [5] the levels of the five upgrade kinds.
    int m_nParams[NUM_SESSION_PARAMS];
    CGameBase* m_pGame;
};

// One player. The six slots live inside the application data by value.
class TUserProfile
{
public:
    TUserProfile();
    virtual ~TUserProfile();
    TUserProfile(const TUserProfile&) = delete;
    TUserProfile& operator=(const TUserProfile&) = delete;

    void SetGamePtr(CGameBase* game);
    // Everything but the game pointer back to a free slot.
    void Reset();
    // 1 with added set when the id was appended, 1 with added clear when it
    // was there already; 0 for a null id or when memory runs out.
    int AddUnlockedLevelId(const char* levelId, bool& added);
    bool IsLevelUnlocked(const char* levelId) const;
    bool Serialize(IFile* file, bool write, int version);
    // Takes over everything the other slot holds; the other slot owns
    // nothing afterwards.
    void TakeOver(TUserProfile& other);

    char m_szName[USER_NAME_LENGTH];
    // Always 0: the first one terminates a name of all 11 characters.
    char m_cReserved1;
    char m_cReserved2;
    int m_nId;
    GameSessionParams m_SessionParams;
    CQuandelObjPtrArray<CommonString*> m_UnlockedLevels;
    char m_bAchievementUnlocked[NUM_ACHIEVEMENTS];
    int m_nAchievementProgress[NUM_ACHIEVEMENTS];
    bool m_bTooltipShown[NUM_TOOLTIPS];
    bool m_bRightHanded;
    bool m_bScoreReportPending;
    bool m_bAchievementReportPending;
    FIXED_FLOAT m_nZoom;
    int m_nCampaignPage;
    int m_nMiniGamePage;
    CGameBase* m_pGame;

private:
    bool SerializeUnlockedLevels(IFile* file, bool write, int version);
};

// The best scores of one level, best first. Entry i is (m_Scores[i],
// m_Names[i], m_DefaultFlags[i]); a default entry is built in or empty and
// never a player's own.
class TLevelHighScoreInfo
{
public:
    TLevelHighScoreInfo();
    virtual ~TLevelHighScoreInfo();
    TLevelHighScoreInfo(const TLevelHighScoreInfo&) = delete;
    TLevelHighScoreInfo& operator=(const TLevelHighScoreInfo&) = delete;

    // Eight empty rows; the level id stays.
    void Reset();
    bool Serialize(IFile* file, bool write, int version);
    int GetCount() const { return m_Scores.GetCount(); }
    void RemoveEntry(int index);
    // 0 when memory runs out (the table is then unchanged).
    int InsertEntry(int index, int score, const char* name, bool isDefault);

    CommonString m_strLevelId;
    CQuandelArray<bool> m_DefaultFlags;
    CQuandelArray<int> m_Scores;
    CQuandelObjPtrArray<CommonString*> m_Names;
};

void ClearHighScoreEntries(TLevelHighScoreInfo* table);
// Appends a default entry unless the table holds 8 scores already.
void AddHighScoreEntry(TLevelHighScoreInfo* table, CommonString name, int score);
// The Game Center leaderboard of a level; empty for a level without one.
CommonString LevelNameToGC_LevelID(const CommonString& levelId);

// Told before a profile is removed, so that what is kept elsewhere under
// its id (the saved checkpoints) can go with it: a later profile reuses
// the id.
class IUserProfileRemovalListener
{
public:
    virtual ~IUserProfileRemovalListener() {}
    virtual void OnUserProfileRemoved(int slot, int profileId) = 0;
};

class CApplicationData : public CBasicApplicationData
{
public:
    CApplicationData();
    ~CApplicationData() override;

    void SetDefaultApplicationData() override;
    int GetSerializeMethod() override;
    bool Serialize(IFile* file, bool write) override;

    void SetGamePtr(CGameBase* game);
    void SetupDefaultHighScoreTables();
    // The built-in table of an index 0 to 7 (the caller owns it); null for
    // other indexes.
    TLevelHighScoreInfo* CreateDefaultHighScoreTable(int index) const;
    TLevelHighScoreInfo* GetHighScoreTable(const char* levelId) const;
    TLevelHighScoreInfo* GetOrCreateHighScoreTable(const char* levelId);
    bool GetLevelHighScoreInfo(CommonString levelId, CommonString& name, int& score) const;
    void SetLevelHighScoreInfo(CommonString levelId, CommonString& name, int& score);
    int GetCurrentUserHighScoreOnLevel(CommonString levelId) const;
    int AddUserProfile();
    void RemoveUserProfile(int slot);
    void SetUserName(int slot, CommonString name);
    CommonString GetUserName(int slot) const;
    // The current profile, or null when there is no valid one.
    TUserProfile* GetCurrentUserProfile();
    void SetUserProfileRemovalListener(IUserProfileRemovalListener* listener)
    {
        m_pRemovalListener = listener;
    }

    CGameBase* m_pGame;
    int m_nDataVersion;
    TUserProfile m_UserProfiles[MAX_USER_PROFILES];
    int m_nNumUserProfiles;
    int m_nCurrentUserProfile;
    CQuandelObjPtrArray<TLevelHighScoreInfo*> m_HighScoreTables;

private:
    // Why the data cannot be written so that the reader takes it back, or
    // null. Settles an out-of-range current profile first.
    const char* FindUnsavableState();
    // Whether everything read would be written again within the buffer.
    bool WritesBackWhole();
    bool HasDistinctProfileIds() const;
    bool SerializeProfiles(IFile* file, bool write, int version);
    bool SerializeHighScoreTables(IFile* file, bool write, int version);
    // The built-in tables an older file did not have yet.
    void AddTablesMissingFromOlderFiles(int version);
    void AppendDefaultTableIfMissing(int index, bool atFront);
    int FindDefaultTableIndex(const char* levelId) const;
    bool IsUsedSlot(int slot) const;
    bool HasValidCurrentProfile() const;

    IUserProfileRemovalListener* m_pRemovalListener;
};
