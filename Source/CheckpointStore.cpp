/*
 * Keeps a player's level checkpoints as records in a storage, with the record id computed from the
 * level, the profile and a kind of 0 or 1. A save runs one writer twice, first into a counter and
 * then into a memory file of sufficient size, and hands that file to the storage. A load reads the
 * parts back in the order they were written: mode, version, the run's head, then the body, which
 * the window takes once its level is running. Deletion recomputes the same ids, for a single
 * record or for both kinds of every listed level of a profile.
 */
#include "CheckpointStore.h"

#include "EngineLog.h"
#include "GameDataStorage.h"
#include "GameWidgets.h"
#include "IFile.h"
#include "MemFile.h"
#include "QuandelRecordFile.h"
#include "serializer.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace
{
const char kRecordTag[] = "Level Save";

// Window modes that keep checkpoints.
enum
{
    WINDOW_MODE_CAMPAIGN = 0,
    WINDOW_MODE_SURVIVAL = 4
};

struct MemFileDeleter
{
    // Closes before deleting, so an early return in the code below needs no clean-up of its own.
    void operator()(IFile* file) const
    {
        if (file)
        {
            file->Close();
            delete file;
        }
    }
};
typedef std::unique_ptr<IFile, MemFileDeleter> TFilePtr;

// Takes a record's writes and keeps only their count: the first pass of a
// save, which sizes the buffer of the second.
class CWriteMeter : public IFile
{
public:
    int Open(CGameBase*, const char*, unsigned int) override { return 0; }
    int IsOpened() const override { return 1; }
    void Close() override {}
    int GetSize() const override { return m_nSize; }
    // Seeking and reading fail here, so the count holds only for a record written straight through
    // from start to end.
    int Seek(long, int) override { return -1; }
    int ReadData(void*, int) override { return -1; }
    int WriteData(const void*, int n) override
    {
        // The room left is compared instead of the sum, which could itself overflow. With the
        // count at INT_MAX - 10, a write of 11 is refused and the count stays as it was.
        if (n < 0 || n > INT_MAX - m_nSize)
            return -1;
        m_nSize += n;
        return n;
    }
    int GetCurPos() override { return m_nSize; }
    int Delete(const char*) override { return 0; }

private:
    int m_nSize = 0;
};

// The record of a save: the mode, the version, the run's head and the
// window's body.
bool WriteResumeRecord(IFile* file, int mode, TUserProfile* profile, IResumableWindow* window)
{
    // The mode goes first as a plain int, so ReadRecordMode can judge a record from its first four
    // bytes.
    if (file->WriteInt(mode) != 4)
        return false;
    SerializeHelper2 helper(file, true);
    int version = CHECKPOINT_RECORD_VERSION;
    helper.Serialize(version);
    // The order matters to the load, and the first part that fails stops the rest from being
    // written.
    return helper.IsComplete() && profile->m_SessionParams.Serialize(file, true, version) &&
           window->SaveResume(file, version);
}
} // namespace

CCheckpointStore::CCheckpointStore(CGame* game) : m_pGame(game) {}

int CCheckpointStore::GetRecordIdForProfile(int profileId, const CommonString& levelId, int kind) const
{
    if (!m_pGame->levelData || (kind != 0 && kind != 1) || profileId < 0 || profileId >= MAX_USER_PROFILES)
        return -1;
    const int levelIndex = m_pGame->levelData->GetIndexOfLevel(levelId);
    if (levelIndex < 0)
        return -1;
    // Each level has a block of ids, and each profile a pair within it. Level index 3, profile 2
    // and kind 1 give 3 * CHECKPOINT_IDS_PER_LEVEL + 5. Blocks stay apart only while
    // CHECKPOINT_IDS_PER_LEVEL is at least twice MAX_USER_PROFILES.
    return levelIndex * CHECKPOINT_IDS_PER_LEVEL + profileId * 2 + kind;
}

int CCheckpointStore::SR_GetRecordId(const CommonString& levelId, int kind) const
{
    const TUserProfile* profile = m_pGame->CurrentProfile();
    return profile ? GetRecordIdForProfile(profile->m_nId, levelId, kind) : -1;
}

IResumableWindow* CCheckpointStore::ResumableWindow() const
{
    // Gives null both when there is no window and when the window cannot be resumed, so callers
    // need a single check.
    return dynamic_cast<IResumableWindow*>(m_pGame->gameplayWindow);
}

int CCheckpointStore::SR_SaveResume(int kind)
{
    IResumableWindow* window = ResumableWindow();
    // Returns 1 when there is nothing to save, as a success; 0 is kept for a save that was due and
    // failed.
    if (!window)
        return 1;
    const int windowMode = window->GetResumeGameMode();
    if (windowMode != WINDOW_MODE_CAMPAIGN && windowMode != WINDOW_MODE_SURVIVAL)
        return 1;
    if (window->IsLoadingOrEnding())
        return 1;
    TUserProfile* profile = m_pGame->CurrentProfile();
    if (!profile || !m_pGame->checkpointStorage)
        return 0;
    // The window's campaign mode is 0, which ReadRecordMode uses for an unusable record, so the
    // record carries mode values of its own.
    const int mode = windowMode == WINDOW_MODE_CAMPAIGN ? CHECKPOINT_MODE_CAMPAIGN : CHECKPOINT_MODE_SURVIVAL;

    // Measured first: the buffer never grows, and a busy level's world
    // must neither be cut short nor fail for want of room.
    CWriteMeter meter;
    if (!WriteResumeRecord(&meter, mode, profile, window))
        return 0;
    TFilePtr file(m_pGame->CreateMemoryFileObject());
    IMemFile* memory = static_cast<IMemFile*>(file.get());
    // CHECKPOINT_BUFFER_SIZE is the least size; a larger measured record gets exactly its measured
    // size.
    const unsigned int size = std::max<unsigned int>(CHECKPOINT_BUFFER_SIZE, unsigned(meter.GetSize()));
    // The window's SaveResume runs a second time here and must write as much as it did for the
    // meter, so it must not change what it saves.
    if (!memory || !memory->Create(size) || !WriteResumeRecord(memory, mode, profile, window))
        return 0;
    const int id = SR_GetRecordId(profile->m_SessionParams.m_strLevelId, kind);
    if (id < 0)
        return 0;
    // The caller (leaving to the map) goes on as if saved only when the
    // record really is on disk.
    const int written = m_pGame->checkpointStorage->WriteRecord(id, memory, CommonString(kRecordTag));
    if (!written)
        EngineLog(LOG_ERROR, "Checkpoints", "%s: checkpoint not written", kRecordTag);
    return written ? 1 : 0;
}

int CCheckpointStore::ReadRecordMode(IFile* record)
{
    int mode = 0;
    // This moves the record past the mode, and SR_LoadResume relies on that to go on with the
    // version.
    if (!record || record->ReadInt(&mode) != 4)
        return 0;
    return mode == CHECKPOINT_MODE_CAMPAIGN || mode == CHECKPOINT_MODE_SURVIVAL ? mode : 0;
}

bool CCheckpointStore::SR_IsResumeAvailable(const CommonString& levelId, int kind) const
{
    const int id = SR_GetRecordId(levelId, kind);
    if (id < 0 || !m_pGame->checkpointStorage)
        return false;
    TFilePtr record(m_pGame->checkpointStorage->ReadRecord(id));
    return ReadRecordMode(record.get()) != 0;
}

bool CCheckpointStore::SR_IsResumeAvailable(const CommonString& levelId) const
{
    return SR_IsResumeAvailable(levelId, 0) || SR_IsResumeAvailable(levelId, 1);
}

int CCheckpointStore::SR_LoadResume(const CommonString& levelId, int kind)
{
    // Besides the mode, this establishes that the storage exists and the id is valid, which the
    // next read takes for granted.
    if (!SR_IsResumeAvailable(levelId, kind))
        return 0;
    // Read afresh, because the check above worked on its own copy of the record and has released
    // it.
    TFilePtr record(m_pGame->checkpointStorage->ReadRecord(SR_GetRecordId(levelId, kind)));
    return record ? SR_LoadResume(record.get(), kind) : 0;
}

int CCheckpointStore::SR_LoadResume(IFile* record, int kind)
{
    TUserProfile* profile = m_pGame->CurrentProfile();
    const int mode = ReadRecordMode(record);
    if (!profile || mode == 0)
        return 0;
    SerializeHelper2 helper(record, false);
    int version = 0;
    helper.Serialize(version);
    // The head goes into a copy first: a record that breaks off leaves the
    // player's run as it was.
    GameSessionParams run;
    run.SetGamePtr(m_pGame);
    if (!helper.IsComplete() || !run.Serialize(record, false, version))
        return 0;
    // Only the level, the resolution and the parameters are taken over; the profile's other
    // session members keep their values.
    profile->m_SessionParams.m_strLevelId = run.m_strLevelId;
    profile->m_SessionParams.m_nResolutionId = run.m_nResolutionId;
    for (int i = 0; i < NUM_SESSION_PARAMS; i++)
        profile->m_SessionParams.m_nParams[i] = run.m_nParams[i];

    CommonString levelId = run.m_strLevelId;
    if (mode == CHECKPOINT_MODE_CAMPAIGN)
    {
        if (!m_pGame->RunXWidget(GAME_SCREEN_GAMEPLAY, m_pGame->gameplayWindow))
            return 0;
        IGameplayWindow* ops = m_pGame->GameplayWindowOps();
        if (!ops || !ops->RunLevel(levelId))
            return 0;
    }
    else if (!m_pGame->RunSurvivalGame(levelId))
        return 0;
    // Looked up only after the level has started, since the body is loaded into the window now
    // running it. The record stands just behind the head at this point.
    IResumableWindow* window = ResumableWindow();
    return window ? window->LoadResume(record, kind, version) : 0;
}

void CCheckpointStore::SR_DeleteResume(int profileSlot, const CommonString& levelId, int kind)
{
    CApplicationData* data = m_pGame->AppData();
    if (!data || profileSlot < 0 || profileSlot >= MAX_USER_PROFILES || !m_pGame->checkpointStorage)
        return;
    // The slot is only an index into the profiles; record ids are built from the profile's own id.
    const int id = GetRecordIdForProfile(data->m_UserProfiles[profileSlot].m_nId, levelId, kind);
    if (id >= 0)
        m_pGame->checkpointStorage->DeleteRecord(id);
}

void CCheckpointStore::DeleteRecordsOfProfileId(int profileId)
{
    CGameDataStorage* levels = m_pGame->levelData;
    if (!levels || !m_pGame->checkpointStorage)
        return;
    // The first pass walks the campaign levels, the second the survival levels. Ten and three
    // levels make 26 ids, two kinds for each.
    for (int survival = 0; survival < 2; survival++)
    {
        const int count = survival ? levels->GetNumSurvivalLevelsTotal() : levels->GetNumLevelsTotal();
        for (int i = 0; i < count; i++)
        {
            const CommonString levelId = survival ? levels->GetSurvivalLevelIdAt(i) : levels->GetLevelIdAt(i);
            for (int kind = 0; kind < 2; kind++)
            {
                const int id = GetRecordIdForProfile(profileId, levelId, kind);
                if (id >= 0)
                    m_pGame->checkpointStorage->DeleteRecord(id);
            }
        }
    }
}

void CCheckpointStore::SR_DeleteResume(int profileSlot)
{
    CApplicationData* data = m_pGame->AppData();
    if (data && profileSlot >= 0 && profileSlot < MAX_USER_PROFILES)
        DeleteRecordsOfProfileId(data->m_UserProfiles[profileSlot].m_nId);
}

void CCheckpointStore::SetDamagedStoreAside(CQuandelStorage* store)
{
    if (!store || !store->IsDamaged())
        return;
    // A null path becomes an empty string, as printing null through %s is undefined.
    const char* path = store->m_Path.GetDataConst() ? store->m_Path.GetDataConst() : "";
    if (store->SetDamagedFileAside())
        EngineLog(LOG_ERROR, "Checkpoints", "%s: damaged, set aside; no checkpoints to resume", path);
    else
        EngineLog(LOG_ERROR, "Checkpoints", "%s: damaged and cannot be set aside; checkpoints are off", path);
}

int CCheckpointStore::SaveResume(CGame*, int kind)
{
    return SR_SaveResume(kind);
}

void CCheckpointStore::DeleteResume(CGame*, int profileSlot, const CommonString& levelId, int kind)
{
    SR_DeleteResume(profileSlot, levelId, kind);
}

void CCheckpointStore::OnUserProfileRemoved(int, int profileId)
{
    // Works from the id alone, so it does not matter what the slot holds by now.
    DeleteRecordsOfProfileId(profileId);
}
