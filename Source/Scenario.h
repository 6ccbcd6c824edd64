// A level's scenario: the checkpoints read from its scenario file, each a
// task the player must fulfil before the next begins, with the spawn rules
// and caps that shape the level while it is current; and the run that
// starts, announces, checks, congratulates and advances them.
#pragma once
#include "CommonString.h"
#include "QuandelArray.h"

class CGameBase;
class CScenario;
class CScenarioTaskString;
class IFile;
class IScenarioWindow;
class SerializeHelper2;
struct SpawnObjectData;

enum EScenarioCheckpointKind
{
    CHECKPOINT_BASE = 0,
    CHECKPOINT_KILL_NUMBER = 1,
    CHECKPOINT_NO_DAMAGE = 2,
    CHECKPOINT_KILL_NUMBER_IN_TIME = 3,
    CHECKPOINT_KILL_NUMBER_NO_DAMAGE = 4,
    CHECKPOINT_KILL_BOSS = 5
};

// A task text's values put in place of its "%d"s, in order; every other
// character, other conversions included, is copied as written, so a
// scenario file's message never acts as a format.
CommonString SubstituteTaskValues(const char* message, const int* values, int count);

class CScenarioCheckpoint
{
public:
    CScenarioCheckpoint(CGameBase* game, CScenario* scenario);
    virtual ~CScenarioCheckpoint();
    CScenarioCheckpoint(const CScenarioCheckpoint&) = delete;
    CScenarioCheckpoint& operator=(const CScenarioCheckpoint&) = delete;

    // 1 when the key was taken.
    virtual int SetProperty(CommonStringRS<50>& key, CommonStringRS<50>& value);
    virtual int CheckCondition();
    virtual CommonString FormatGameplayTaskMessage();
    virtual void RunProcess();
    virtual int Serialize(IFile* file, bool writing);

    // The window's, or null.
    IScenarioWindow* GetWindow() const;
    // The final checkpoint of the scenario's list.
    bool IsLastCheckpoint() const;
    // What damage or a run-out time costs: score, health and abilities back
    // to the checkpoint's start.
    void Restart();

    CGameBase* m_pGame;
    CScenario* m_pScenario;
    int m_nKind;
    CommonString m_strMessage;
    CommonString m_strUnlockLevel;
    CQuandelObjPtrArray<SpawnObjectData*> m_SpawnRules;
    int m_nMaxObjects, m_nMaxCrates, m_nMaxRocks, m_nMaxUndergroundAnimals;
    CScenarioTaskString* m_pTaskString; // not owned
    unsigned int m_nTaskStringId;

protected:
    // The task line's text formatted again (while there is a window and a
    // line).
    void RefreshTaskText();
    // The window's kill counter; 0 without a window.
    int GetKills() const;
    // Blinks the task line, then rolls back.
    void FailTask();
    // "for the next level" or "to complete the stage".
    const char* GoalText() const;
    static int SecondsLeft(int ticksLeft);
    static int TicksForSeconds(int seconds);
    static int AtLeastOne(const CommonStringRS<50>& value);
};

class CScenarioCheckpointKillNumber : public CScenarioCheckpoint
{
public:
    CScenarioCheckpointKillNumber(CGameBase* game, CScenario* scenario);

    int SetProperty(CommonStringRS<50>& key, CommonStringRS<50>& value) override;
    int CheckCondition() override;
    CommonString FormatGameplayTaskMessage() override;
    void RunProcess() override;
    int Serialize(IFile* file, bool writing) override;

    int m_nKillsNeeded;
    int m_nKillType;
    int m_nKillVariant;
    int m_nRemainingLastShown;

protected:
    // Kills left, at least 0.
    int RemainingKills() const;
    // "Kill 3 Tigers" + tail, or "Kill 3" + tail without a kill type.
    CommonString KillText(int remaining, const char* tail) const;
    void RefreshKills();
};

class CScenarioCheckpointKillBoss : public CScenarioCheckpointKillNumber
{
public:
    CScenarioCheckpointKillBoss(CGameBase* game, CScenario* scenario);

    void RunProcess() override;
    int Serialize(IFile* file, bool writing) override;

    bool m_bBossAlarmRaised;

private:
    void RaiseBossAlarm();
};

class CScenarioCheckpointKillNumberGetNoDamage : public CScenarioCheckpointKillNumber
{
public:
    CScenarioCheckpointKillNumberGetNoDamage(CGameBase* game, CScenario* scenario);

    CommonString FormatGameplayTaskMessage() override;
    void RunProcess() override;
};

class CScenarioCheckpointGetNoDamage : public CScenarioCheckpoint
{
public:
    CScenarioCheckpointGetNoDamage(CGameBase* game, CScenario* scenario);

    int SetProperty(CommonStringRS<50>& key, CommonStringRS<50>& value) override;
    int CheckCondition() override;
    CommonString FormatGameplayTaskMessage() override;
    void RunProcess() override;
    int Serialize(IFile* file, bool writing) override;

    int m_nSeconds;
    int m_nTicksLeft;
    int m_nSecondsLastShown;
};

class CScenarioCheckpointKillNumberInTime : public CScenarioCheckpoint
{
public:
    CScenarioCheckpointKillNumberInTime(CGameBase* game, CScenario* scenario);

    int SetProperty(CommonStringRS<50>& key, CommonStringRS<50>& value) override;
    int CheckCondition() override;
    CommonString FormatGameplayTaskMessage() override;
    void RunProcess() override;
    int Serialize(IFile* file, bool writing) override;

    int m_nKillsNeeded;
    int m_nKillType;
    int m_nKillVariant;
    int m_nSeconds;
    int m_nTicksLeft;
    int m_nSecondsLastShown;
    int m_nRemainingLastShown;
};

class CScenario
{
public:
    explicit CScenario(CGameBase* game);
    ~CScenario();
    CScenario(const CScenario&) = delete;
    CScenario& operator=(const CScenario&) = delete;

    // A null or empty path is a level without a scenario file: 1, no
    // checkpoints.
    int Init(const char* path);
    int ReadScenarioFile(CommonString path);
    int PostReadInitScenario();
    void Start();
    void OnNewCheckpoint();
    void RunProcess();
    void OnReachedCheckpoint();
    int Serialize(IFile* file, bool writing);
    // Null when the index is outside the list.
    CScenarioCheckpoint* Current() const;

    // A checkpoint of a kind: its file word, or its number.
    CScenarioCheckpoint* CreateCheckpoint(const CommonStringRS<50>& word);
    CScenarioCheckpoint* CreateCheckpoint(int kind);
    // The task line is being deleted: no checkpoint keeps it.
    void ForgetTaskString(const CScenarioTaskString* line);
    int GetNumCheckpoints() const { return m_Checkpoints.GetCount(); }
    CScenarioCheckpoint* GetCheckpointAt(int index) const;

    CGameBase* m_pGame;
    IScenarioWindow* m_pWindow;
    CommonString m_strFileName;
    CQuandelObjPtrArray<CScenarioCheckpoint*> m_Checkpoints;
    int m_nIndex;
    bool m_bDone;
    CScenarioCheckpoint* m_pOpenBlock; // owned
    CQuandelObjPtrArray<SpawnObjectData*> m_CarriedRules;
    int m_nCarriedCaps[3]; // crates, rocks, underground animals

private:
    int ReadCheckpoints(IFile* file, const char* szFile);
    void AnnounceCheckpoint(CScenarioCheckpoint* checkpoint);
    void ShowUnlockedLevel(const CommonString& levelId);
};
