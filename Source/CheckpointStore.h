// The resumable checkpoints of campaign and survival levels, per player
// profile and level, in the keyed record file "saveresume.dat": kind 0 is
// written when a level is left, kind 1 when a scenario checkpoint has been
// reached. The record head (mode, version, run state) is ours; the body is
// the gameplay window's.
#pragma once
#include "ApplicationData.h"
#include "CommonString.h"
#include "Game.h"

class CQuandelStorage;
class IFile;

enum
{
    CHECKPOINT_RECORD_VERSION = 3,
    // Record mode: campaign and survival; anything else is no record.
    CHECKPOINT_MODE_CAMPAIGN = 1,
    CHECKPOINT_MODE_SURVIVAL = 2,
    // Each level owns twelve ids: six profile ids times two kinds.
    CHECKPOINT_IDS_PER_LEVEL = 12,
    CHECKPOINT_BUFFER_SIZE = 100000
};

// What a record needs of the gameplay window that runs the level: its mode
// and whether it may be saved now, and its own state after the head
// (which holds the level world's save).
class IResumableWindow
{
public:
    virtual ~IResumableWindow() {}
    // EGameMode of the level: 0 campaign, 4 survival are saved.
    virtual int GetResumeGameMode() const = 0;
    // Still loading, or the level-failed or level-complete sequence begun.
    virtual bool IsLoadingOrEnding() const = 0;
    virtual bool SaveResume(IFile* file, int version) = 0;
    // After RunLevel: continues the level from the record's body.
    virtual int LoadResume(IFile* record, int kind, int version) = 0;
};

// The game object's checkpoint operations over its record store.
class CCheckpointStore : public ICheckpointStore, public IUserProfileRemovalListener
{
public:
    explicit CCheckpointStore(CGame* game);

    // levelIndex x 12 + profileId x 2 + kind; -1 for a level without an
    // index (mini-games), a kind other than 0 or 1 or no valid profile id.
    int GetRecordIdForProfile(int profileId, const CommonString& levelId, int kind) const;
    // For the current profile.
    int SR_GetRecordId(const CommonString& levelId, int kind) const;
    // 1 when nothing needs saving or the record is on disk; 0 on failure.
    int SR_SaveResume(int kind);
    bool SR_IsResumeAvailable(const CommonString& levelId, int kind) const;
    // Kind 0, or else kind 1.
    bool SR_IsResumeAvailable(const CommonString& levelId) const;
    int SR_LoadResume(const CommonString& levelId, int kind);
    // Reads an opened record; the caller keeps and deletes it. Switches
    // screens at once: a screen asks for it through DeferScreenSwitch.
    int SR_LoadResume(IFile* record, int kind);
    void SR_DeleteResume(int profileSlot, const CommonString& levelId, int kind);
    // Every record of the profile in that slot, campaign and survival: a
    // later profile reuses the id and must not find this player's runs.
    void SR_DeleteResume(int profileSlot);
    void DeleteRecordsOfProfileId(int profileId);

    // A damaged store is moved aside once at start-up so that checkpoints
    // can be written again; the damaged file is kept beside it. A store
    // that cannot be moved stays, and writes stay refused.
    static void SetDamagedStoreAside(CQuandelStorage* store);

    // ICheckpointStore
    int SaveResume(CGame* game, int kind) override;
    void FlushSavedCheckPointToDisk(CGame*) override {}
    void DeleteResume(CGame* game, int profileSlot, const CommonString& levelId, int kind) override;
    // IUserProfileRemovalListener
    void OnUserProfileRemoved(int slot, int profileId) override;

private:
    IResumableWindow* ResumableWindow() const;
    // The mode of a record that counts (1 or 2), else 0; the record is
    // read from its start.
    static int ReadRecordMode(IFile* record);

    CGame* m_pGame;
};
