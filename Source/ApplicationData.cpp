/*
 * Keeps the players' profiles, unlocked levels, settings and high-score tables, and moves them to
 * and from one versioned settings file. CApplicationData::Serialize handles both directions: the
 * base data, the profile counts, every profile slot, then the tables. A read checks counts and
 * text lengths as it goes, fills in what older versions lack, and ends with a trial write to
 * memory. Used profiles sit packed at the front of the slot array, so m_nNumUserProfiles and
 * m_nCurrentUserProfile must be valid before the slots are used. Profile ids stay with their
 * player when slots shift.
 */
#include "ApplicationData.h"

#include "EngineLog.h"
#include "GameBase.h"
#include "GameCenterSupport.h"
#include "IFile.h"
#include "MemFile.h"
#include "serializer.h"

#include <cstring>
#include <new>
#include <utility>

namespace
{

// Both markers must be four characters long, because SerializeMarker refuses any other length when
// reading.
const char* const PROFILE_MARKER = "prfl";
const char* const HIGH_SCORES_MARKER = "hscr";
const char* const EMPTY_ENTRY_NAME = "-empty-";
const char* const SETTINGS_FILE = "global.opt";

// The smallest records a count in the file can stand for: an unlocked id is
// at least its length, a table record at least its level id's length and
// eight rows of (score, name length, flag).
const int SMALLEST_LEVEL_ID_RECORD = 4;
// With eight rows this is 4 + 8 * 9 = 76 bytes, so a file with 200 bytes left can hold at most 2
// tables.
const int SMALLEST_TABLE_RECORD = 4 + HIGH_SCORE_ENTRIES * (4 + 4 + 1);

struct TDefaultHighScoreEntry
{
    const char* name;
    int score;
};

struct TDefaultHighScoreTable
{
    const char* levelId;
    TDefaultHighScoreEntry entries[HIGH_SCORE_ENTRIES];
};

// Rows are listed from best to worst and copied in that order. SetLevelHighScoreInfo relies on
// this, as it stops at the first lower score. The DEFAULT_TABLE constants below index this array,
// so moving a table means changing them too.
const TDefaultHighScoreTable DEFAULT_HIGH_SCORE_TABLES[NUM_DEFAULT_HIGH_SCORE_TABLES] = {
    {"survival1",
     {{"Bruce", 15000},
      {"Jess", 10000},
      {"John", 8000},
      {"Alex", 6000},
      {"Bill", 5000},
      {"Steve", 4000},
      {"George", 3000},
      {"Mary", 2000}}},
    {"level1",
     {{"John", 75000},
      {"Howard", 50000},
      {"Daniel", 40000},
      {"Bruce", 30000},
      {"Jess", 20000},
      {"Bill", 10000},
      {"Steve", 5000},
      {"Alex", 2000}}},
    {"level2",
     {{"Tim", 75000},
      {"Rick", 50000},
      {"Mike", 40000},
      {"Paul", 30000},
      {"Lizzie", 20000},
      {"Tracee", 10000},
      {"Tony", 5000},
      {"Ashley", 2000}}},
    {"level3",
     {{"Bruce", 75000},
      {"Jess", 50000},
      {"John", 40000},
      {"Alex", 30000},
      {"Bill", 20000},
      {"Steve", 10000},
      {"George", 5000},
      {"Mary", 2000}}},
    {"dash_game",
     {{"Tony", 500000},
      {"Ashley", 400000},
      {"Rick", 300000},
      {"Lee", 250000},
      {"Paul", 200000},
      {"Lizzie", 150000},
      {"Howard", 100000},
      {"Julie", 50000}}},
    {"crates_game",
     {{"Tony", 20},
      {"Ashley", 16},
      {"Rick", 12},
      {"Lee", 8},
      {"Paul", 6},
      {"Lizzie", 4},
      {"Howard", 2},
      {"Julie", 1}}},
    {"level4",
     {{"Steve", 75000},
      {"Tony", 50000},
      {"Jess", 40000},
      {"Bruce", 30000},
      {"Douglas", 20000},
      {"Bill", 10000},
      {"Daniel", 5000},
      {"Maggie", 2000}}},
    {"countdown_game",
     {{"Steve", 75},
      {"Tony", 50},
      {"Jess", 40},
      {"Bruce", 30},
      {"Douglas", 20},
      {"Bill", 10},
      {"Daniel", 5},
      {"Maggie", 2}}},
};

// Indexes of the built-in tables that older files lack.
const int DEFAULT_TABLE_SURVIVAL = 0;
const int DEFAULT_TABLE_CRATES = 5;
const int DEFAULT_TABLE_LEVEL4 = 6;
const int DEFAULT_TABLE_COUNTDOWN = 7;

struct TLeaderboard
{
    const char* levelId;
    const char* leaderboard;
};

// Links level ids to leaderboard names. A level without a row here gets an empty name, and its
// scores are not reported.
const TLeaderboard LEADERBOARDS[] = {
    {"level1", "LOC_1"},          {"level2", "LOC_2"},         {"level3", "LOC_3"},
    {"level4", "LOC_4"},          {"dash_game", "MINI_1"},     {"crates_game", "MINI_2"},
    {"countdown_game", "MINI_3"}, {"survival1", "SURVIVAL_1"},
};

// What is left to read of a file; a count that needs more bytes than this
// cannot be real.
int BytesLeft(IFile* file)
{
    // A size or position that makes no sense counts as nothing left, so a count above zero is then
    // refused by the callers.
    const int size = file->GetSize();
    const int position = file->GetCurPos();
    if (size < 0 || position < 0 || position > size)
        return 0;
    return size - position;
}

bool IsTextEqual(const char* a, const char* b)
{
    // A null text equals an empty one, which keeps strcmp from being handed a null.
    return strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

// The stored name as a text: at most 11 bytes, whatever follows them.
CommonString NameOf(const TUserProfile& profile)
{
    // The stored name may fill its whole length without a terminator, so strnlen bounds the search
    // and the extra byte here holds the zero.
    char text[USER_NAME_LENGTH + 1];
    const size_t length = strnlen(profile.m_szName, USER_NAME_LENGTH);
    memcpy(text, profile.m_szName, length);
    text[length] = 0;
    return CommonString(text);
}

// Texts longer than the game ever stores are damage in a file: only a
// damaged or forged file holds them, and one of them alone could outgrow the
// buffer that every later save is composed in. (The refused file is named
// once by the settings reader.)
bool IsStorableLevelId(const CommonString& levelId)
{
    return levelId.Length() <= LONGEST_LEVEL_ID;
}

bool IsStorableName(const CommonString& name)
{
    return name.Length() <= USER_NAME_LENGTH;
}

bool SerializeMarker(SerializeHelper2& helper, bool write, const char* marker)
{
    // When reading, the text starts empty and must come back as exactly the marker. When writing,
    // the result is true even if the write failed; the callers find that out from IsComplete on
    // the same helper.
    CommonString text(write ? marker : nullptr);
    helper.Serialize(text);
    return write || (helper.IsComplete() && text.Length() == 4 && text.IsEqual(marker));
}

} // namespace

// ---------------------------------------------------------------------------
// GameSessionParams

GameSessionParams::GameSessionParams() : m_nResolutionId(0), m_pGame(nullptr)
{
    memset(m_nParams, 0, sizeof(m_nParams));
}

GameSessionParams::~GameSessionParams() {}

// The game pointer is kept; only the run's own data is cleared.
void GameSessionParams::Reset()
{
    m_strLevelId = CommonString();
    m_nResolutionId = 0;
    memset(m_nParams, 0, sizeof(m_nParams));
}

bool GameSessionParams::Serialize(IFile* file, bool write, int /*version*/)
{
    SerializeHelper2 helper(file, write);
    // A save takes the current resolution id from the game. With no game set, the stored id is
    // written as it is, which WritesBackWhole uses.
    if (write && m_pGame != nullptr)
        m_nResolutionId = (short)m_pGame->GetCurrentResolutionId();
    helper.Serialize(m_strLevelId);
    if (!write && !IsStorableLevelId(m_strLevelId))
        return false;
    helper.Serialize(m_nResolutionId);
    for (int i = 0; i < NUM_SESSION_PARAMS; i++)
        helper.Serialize(m_nParams[i]);
    return helper.IsComplete();
}

// ---------------------------------------------------------------------------
// TUserProfile

TUserProfile::TUserProfile() : m_UnlockedLevels(1), m_pGame(nullptr)
{
    Reset();
}

TUserProfile::~TUserProfile() {}

// The session parameters need the game as well, to stamp the resolution id when they are saved.
void TUserProfile::SetGamePtr(CGameBase* game)
{
    m_pGame = game;
    m_SessionParams.SetGamePtr(game);
}

// Returns the slot to its unused state but keeps the game pointer. The id becomes -1, which
// HasDistinctProfileIds refuses in a used slot, so a new profile must be given an id afterwards.
void TUserProfile::Reset()
{
    memset(m_szName, 0, sizeof(m_szName));
    m_cReserved1 = 0;
    m_cReserved2 = 0;
    m_nId = -1;
    m_SessionParams.Reset();
    m_UnlockedLevels.RemoveAll();
    memset(m_bAchievementUnlocked, 0, sizeof(m_bAchievementUnlocked));
    memset(m_nAchievementProgress, 0, sizeof(m_nAchievementProgress));
    for (int i = 0; i < NUM_TOOLTIPS; i++)
        m_bTooltipShown[i] = false;
    m_bRightHanded = false;
    m_bScoreReportPending = false;
    m_bAchievementReportPending = false;
    m_nZoom = FIXED_FLOAT();
    m_nCampaignPage = 0;
    m_nMiniGamePage = 0;
}

// Returns 1 when the level is unlocked after the call, whether or not it was before; added tells
// the two apart. A null id or failed memory gives 0.
int TUserProfile::AddUnlockedLevelId(const char* levelId, bool& added)
{
    added = false;
    if (levelId == nullptr)
        return 0;
    if (IsLevelUnlocked(levelId))
        return 1;
    CommonString* copy = new (std::nothrow) CommonString(levelId);
    if (copy == nullptr)
        return 0;
    // Once added, the copy belongs to the list. If the list cannot take it, it is still ours to
    // delete.
    if (!m_UnlockedLevels.Add(copy))
    {
        delete copy;
        return 0;
    }
    added = true;
    return 1;
}

bool TUserProfile::IsLevelUnlocked(const char* levelId) const
{
    if (levelId == nullptr)
        return false;
    for (int i = m_UnlockedLevels.GetCount() - 1; i >= 0; i--)
        if (m_UnlockedLevels[i] != nullptr && IsTextEqual(m_UnlockedLevels[i]->GetDataConst(), levelId))
            return true;
    return false;
}

// Moves a profile from one slot to another and leaves the source reset. Taking over itself would
// empty the list it is about to read, so that case returns at once. The game pointer is not moved,
// since it is set for every slot.
void TUserProfile::TakeOver(TUserProfile& other)
{
    if (&other == this)
        return;
    memcpy(m_szName, other.m_szName, sizeof(m_szName));
    m_cReserved1 = other.m_cReserved1;
    m_cReserved2 = other.m_cReserved2;
    m_nId = other.m_nId;
    m_SessionParams.m_strLevelId = std::move(other.m_SessionParams.m_strLevelId);
    m_SessionParams.m_nResolutionId = other.m_SessionParams.m_nResolutionId;
    memcpy(m_SessionParams.m_nParams, other.m_SessionParams.m_nParams, sizeof(m_SessionParams.m_nParams));
    // The texts change hands: the other list forgets them without deleting.
    m_UnlockedLevels.RemoveAll();
    // A text that this list cannot take is deleted here, because the other list is about to forget
    // it.
    for (int i = 0; i < other.m_UnlockedLevels.GetCount(); i++)
        if (!m_UnlockedLevels.Add(other.m_UnlockedLevels[i]))
            delete other.m_UnlockedLevels[i];
    // This must come before other.Reset, whose RemoveAll would otherwise delete the texts this
    // profile now holds.
    other.m_UnlockedLevels.Empty();
    memcpy(m_bAchievementUnlocked, other.m_bAchievementUnlocked, sizeof(m_bAchievementUnlocked));
    memcpy(m_nAchievementProgress, other.m_nAchievementProgress, sizeof(m_nAchievementProgress));
    for (int i = 0; i < NUM_TOOLTIPS; i++)
        m_bTooltipShown[i] = other.m_bTooltipShown[i];
    m_bRightHanded = other.m_bRightHanded;
    m_bScoreReportPending = other.m_bScoreReportPending;
    m_bAchievementReportPending = other.m_bAchievementReportPending;
    m_nZoom = other.m_nZoom;
    m_nCampaignPage = other.m_nCampaignPage;
    m_nMiniGamePage = other.m_nMiniGamePage;
    other.Reset();
}

// Stores a count followed by that many level ids. Reading adds to the list without clearing it;
// SerializeProfiles resets the profile first.
bool TUserProfile::SerializeUnlockedLevels(IFile* file, bool write, int version)
{
    SerializeHelper2 helper(file, write);
    int count = m_UnlockedLevels.GetCount();
    helper.Serialize(count);
    if (write)
    {
        for (int i = 0; i < count; i++)
        {
            // A null entry is written as an empty id so that the number of records matches the
            // count. The reader then skips it.
            CommonString empty;
            helper.Serialize(m_UnlockedLevels[i] != nullptr ? *m_UnlockedLevels[i] : empty);
        }
        return helper.IsComplete();
    }
    // The count is checked against the bytes left before the loop starts: with 20 bytes left, at
    // most 5 ids can be real. A forged or damaged count is thus refused at once instead of driving
    // a huge loop.
    if (!helper.IsComplete() || count < 0 || count > BytesLeft(file) / SMALLEST_LEVEL_ID_RECORD)
        return false;
    for (int i = 0; i < count; i++)
    {
        CommonString levelId;
        helper.Serialize(levelId);
        if (!helper.IsComplete() || !IsStorableLevelId(levelId))
            return false;
        // An empty id unlocks nothing (a text read with a NUL byte first is
        // one too); kept, it would be saved as an id that the next start
        // drops, so the file would not read back as it was written.
        if (levelId.Length() == 0)
            continue;
        bool added;
        // An id that occurs twice in the file is added once, since AddUnlockedLevelId leaves a
        // known id alone.
        AddUnlockedLevelId(levelId.GetDataConst(), added);
        // The fourth stage came with version 3: whoever had the third one
        // gets it too.
        if (version <= 2 && levelId.IsEqual("level3"))
            AddUnlockedLevelId("level4", added);
    }
    return true;
}

// The order of the calls is the file layout, for reading and writing alike. A failed read returns
// false with the profile partly filled.
bool TUserProfile::Serialize(IFile* file, bool write, int version)
{
    SerializeHelper2 helper(file, write);
    if (!SerializeMarker(helper, write, PROFILE_MARKER))
        return false;
    if (write)
    {
        m_cReserved1 = 0;
        m_cReserved2 = 0;
    }
    // The name is stored as a fixed block of USER_NAME_LENGTH bytes, with no length in front.
    helper.Serialize(m_szName, USER_NAME_LENGTH);
    helper.Serialize(m_cReserved1);
    helper.Serialize(m_cReserved2);
    // Whatever the file held there, the name must stay terminated.
    m_cReserved1 = 0;
    m_cReserved2 = 0;
    helper.Serialize(m_nId);
    if (!helper.IsComplete() || !m_SessionParams.Serialize(file, write, version))
        return false;
    if (!SerializeUnlockedLevels(file, write, version))
        return false;

    // The count is stored so that the list can grow: a file with fewer achievements is accepted
    // and the rest are cleared, while one with more is refused because the arrays could not hold
    // them. When writing, the count is the full number and the clearing loop does nothing.
    int achievements = NUM_ACHIEVEMENTS;
    helper.Serialize(achievements);
    if (!helper.IsComplete() || achievements < 0 || achievements > NUM_ACHIEVEMENTS)
        return false;
    for (int i = 0; i < achievements; i++)
    {
        helper.Serialize(m_bAchievementUnlocked[i]);
        helper.Serialize(m_nAchievementProgress[i]);
    }
    for (int i = achievements; i < NUM_ACHIEVEMENTS; i++)
    {
        m_bAchievementUnlocked[i] = 0;
        m_nAchievementProgress[i] = 0;
    }

    // Tooltips follow the same rule as the achievements: fewer are filled up with false, more are
    // refused.
    int tooltips = NUM_TOOLTIPS;
    helper.Serialize(tooltips);
    if (!helper.IsComplete() || tooltips < 0 || tooltips > NUM_TOOLTIPS)
        return false;
    for (int i = 0; i < tooltips; i++)
        helper.Serialize(m_bTooltipShown[i]);
    for (int i = tooltips; i < NUM_TOOLTIPS; i++)
        m_bTooltipShown[i] = false;

    helper.Serialize(m_bRightHanded);
    helper.Serialize(m_bScoreReportPending);
    helper.Serialize(m_bAchievementReportPending);
    // The zoom exists from version 2 and the two page numbers from version 3. Older files hold no
    // bytes for them, so reading them regardless would shift everything that follows; they get
    // their defaults instead.
    if (version >= 2)
        helper.Serialize(m_nZoom);
    else
        m_nZoom = FIXED_FLOAT();
    if (version >= 3)
    {
        helper.Serialize(m_nCampaignPage);
        helper.Serialize(m_nMiniGamePage);
    }
    else
    {
        m_nCampaignPage = 0;
        m_nMiniGamePage = 0;
    }
    return helper.IsComplete();
}

// ---------------------------------------------------------------------------
// TLevelHighScoreInfo

TLevelHighScoreInfo::TLevelHighScoreInfo() : m_DefaultFlags(1), m_Scores(1), m_Names(1) {}

TLevelHighScoreInfo::~TLevelHighScoreInfo() {}

// Fills the table with eight placeholder rows of score 0, flagged as default so that they count as
// nobody's score. The level id is left alone.
void TLevelHighScoreInfo::Reset()
{
    ClearHighScoreEntries(this);
    for (int i = 0; i < HIGH_SCORE_ENTRIES; i++)
        InsertEntry(GetCount(), 0, EMPTY_ENTRY_NAME, true);
}

// Removes one row from all three arrays. The name is deleted first because RemoveAt only drops the
// pointer.
void TLevelHighScoreInfo::RemoveEntry(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    if (index < m_Names.GetCount())
    {
        delete m_Names[index];
        m_Names.RemoveAt(index);
    }
    if (index < m_DefaultFlags.GetCount())
        m_DefaultFlags.RemoveAt(index);
    m_Scores.RemoveAt(index);
}

// Inserts a row at index, which may equal the count to append. The name is copied. Returns 0 when
// the index is out of range, the arrays have different lengths or memory runs out.
int TLevelHighScoreInfo::InsertEntry(int index, int score, const char* name, bool isDefault)
{
    // The three arrays stay parallel: all grow or none.
    if (index < 0 || index > GetCount() || m_Names.GetCount() != GetCount() ||
        m_DefaultFlags.GetCount() != GetCount())
        return 0;
    CommonString* copy = new (std::nothrow) CommonString(name);
    if (copy == nullptr)
        return 0;
    if (!m_Names.InsertAt(index, copy))
    {
        delete copy;
        return 0;
    }
    if (!m_DefaultFlags.InsertAt(index, isDefault))
    {
        delete copy;
        m_Names.RemoveAt(index);
        return 0;
    }
    // The score goes in last; if that fails, the name and the flag inserted above are taken out
    // again so the rows still line up.
    if (!m_Scores.InsertAt(index, score))
    {
        delete copy;
        m_Names.RemoveAt(index);
        m_DefaultFlags.RemoveAt(index);
        return 0;
    }
    return 1;
}

bool TLevelHighScoreInfo::Serialize(IFile* file, bool write, int /*version*/)
{
    SerializeHelper2 helper(file, write);
    if (write)
    {
        // A table is always stored with eight rows.
        while (m_Scores.GetCount() < HIGH_SCORE_ENTRIES && m_Scores.Add(0))
        {
        }
        // Missing names are filled with placeholders that the table owns. Deleting a null here is
        // harmless, so one branch covers both failures.
        while (m_Names.GetCount() < HIGH_SCORE_ENTRIES)
        {
            CommonString* empty = new (std::nothrow) CommonString(EMPTY_ENTRY_NAME);
            if (empty == nullptr || !m_Names.Add(empty))
            {
                delete empty;
                return false;
            }
        }
        // Filled-up rows are flagged as default, so they are not mistaken for a player's own
        // entry.
        while (m_DefaultFlags.GetCount() < HIGH_SCORE_ENTRIES && m_DefaultFlags.Add(true))
        {
        }
        if (m_Scores.GetCount() < HIGH_SCORE_ENTRIES || m_DefaultFlags.GetCount() < HIGH_SCORE_ENTRIES)
            return false;
        helper.Serialize(m_strLevelId);
        for (int i = 0; i < HIGH_SCORE_ENTRIES; i++)
        {
            CommonString empty(EMPTY_ENTRY_NAME);
            helper.Serialize(m_Scores[i]);
            helper.Serialize(m_Names[i] != nullptr ? *m_Names[i] : empty);
            helper.Serialize(m_DefaultFlags[i]);
        }
        return helper.IsComplete();
    }

    helper.Serialize(m_strLevelId);
    // Prepares eight rows for the loop below to overwrite in place. It can follow the reading of
    // the level id because Reset does not touch it.
    Reset();
    // Reset leaves fewer than eight rows when memory runs out, and the loop would then index past
    // the end.
    if (GetCount() != HIGH_SCORE_ENTRIES || !IsStorableLevelId(m_strLevelId))
        return false;
    for (int i = 0; i < HIGH_SCORE_ENTRIES; i++)
    {
        helper.Serialize(m_Scores[i]);
        helper.Serialize(*m_Names[i]);
        helper.Serialize(m_DefaultFlags[i]);
        if (!IsStorableName(*m_Names[i]))
            return false;
    }
    return helper.IsComplete();
}

// The names are pointers the table owns, so RemoveAll frees them; flags and scores are plain
// values and are simply dropped. The level id stays.
void ClearHighScoreEntries(TLevelHighScoreInfo* table)
{
    if (table == nullptr)
        return;
    table->m_DefaultFlags.Empty();
    table->m_Scores.Empty();
    table->m_Names.RemoveAll();
}

// Appends a built-in row without sorting, so the caller must add rows from best to worst. A ninth
// row is ignored.
void AddHighScoreEntry(TLevelHighScoreInfo* table, CommonString name, int score)
{
    if (table == nullptr || table->GetCount() >= HIGH_SCORE_ENTRIES)
        return;
    table->InsertEntry(table->GetCount(), score, name.GetDataConst(), true);
}

CommonString LevelNameToGC_LevelID(const CommonString& levelId)
{
    for (const TLeaderboard& board : LEADERBOARDS)
        if (levelId.IsEqual(board.levelId))
            return CommonString(board.leaderboard);
    return CommonString();
}

// ---------------------------------------------------------------------------
// CApplicationData

CApplicationData::CApplicationData()
    : m_pGame(nullptr), m_nDataVersion(APPLICATION_DATA_VERSION), m_nNumUserProfiles(0),
      m_nCurrentUserProfile(-1), m_HighScoreTables(1), m_pRemovalListener(nullptr)
{
}

CApplicationData::~CApplicationData() {}

// Gives a clean state for a first start or after a refused file, which may have left half-read
// data behind.
void CApplicationData::SetDefaultApplicationData()
{
    CBasicApplicationData::SetDefaultApplicationData();
    m_nDataVersion = APPLICATION_DATA_VERSION;
    m_nNumUserProfiles = 0;
    m_nCurrentUserProfile = -1;
    // Free slots are written too: none may keep what a refused file left.
    for (TUserProfile& profile : m_UserProfiles)
        profile.Reset();
    SetupDefaultHighScoreTables();
    // Set after the base defaults so that these volumes are the ones that hold.
    m_nVolume = 60;
    m_nMusicVolume = 40;
}

int CApplicationData::GetSerializeMethod()
{
    return 1;
}

// Free slots get the pointer too, so a profile added later already has it. Null is allowed and is
// used during the trial write.
void CApplicationData::SetGamePtr(CGameBase* game)
{
    m_pGame = game;
    for (TUserProfile& profile : m_UserProfiles)
        profile.SetGamePtr(game);
}

// All slots are stored, used or not, so this part of the file holds the same number of profiles
// whatever the player count.
bool CApplicationData::SerializeProfiles(IFile* file, bool write, int version)
{
    for (int i = 0; i < MAX_USER_PROFILES; i++)
    {
        // Needed before a read, because the unlocked levels are added to whatever the list already
        // holds.
        if (!write)
            m_UserProfiles[i].Reset();
        if (!m_UserProfiles[i].Serialize(file, write, version))
            return false;
    }
    // The id check covers the first m_nNumUserProfiles slots, so Serialize stores that count
    // before calling here. For a write, FindUnsavableState has already made the check.
    return write || HasDistinctProfileIds();
}

// Each used profile needs its own id from 0 to MAX_USER_PROFILES - 1. Ids need not match slots:
// ids 1, 0 pass, while 1, 1 fail at the second profile.
bool CApplicationData::HasDistinctProfileIds() const
{
    // Checkpoints are filed under the ids, so two players must never share
    // one.
    bool used[MAX_USER_PROFILES] = {};
    for (int i = 0; i < m_nNumUserProfiles && i < MAX_USER_PROFILES; i++)
    {
        const int id = m_UserProfiles[i].m_nId;
        if (id < 0 || id >= MAX_USER_PROFILES || used[id])
            return false;
        used[id] = true;
    }
    return true;
}

// Returns the reason why the data cannot be saved, or null when it can. It is not const because it
// settles an out-of-range current profile instead of refusing to save over it.
const char* CApplicationData::FindUnsavableState()
{
    if (m_nNumUserProfiles < 0 || m_nNumUserProfiles > MAX_USER_PROFILES)
        return "the profile count is out of range";
    // A current profile past the last one is taken as the last one, the way
    // a removal settles it; below -1 as the first one.
    if (m_nCurrentUserProfile >= m_nNumUserProfiles)
        m_nCurrentUserProfile = m_nNumUserProfiles - 1;
    else if (m_nCurrentUserProfile < -1)
        m_nCurrentUserProfile = m_nNumUserProfiles > 0 ? 0 : -1;
    if (!HasDistinctProfileIds())
        return "two profiles share an id or an id is out of range";
    // Free slots are checked as well, because they are written too.
    for (const TUserProfile& profile : m_UserProfiles)
    {
        if (profile.m_SessionParams.m_strLevelId.Length() > LONGEST_LEVEL_ID)
            return "a run's level id is too long";
        for (int i = 0; i < profile.m_UnlockedLevels.GetCount(); i++)
            if (profile.m_UnlockedLevels[i] != nullptr &&
                profile.m_UnlockedLevels[i]->Length() > LONGEST_LEVEL_ID)
                return "an unlocked level id is too long";
    }
    for (int t = 0; t < m_HighScoreTables.GetCount(); t++)
    {
        const TLevelHighScoreInfo* table = m_HighScoreTables[t];
        // The writer stores the full table count but skips null tables, so a null would make the
        // count larger than the number of records that follow.
        if (table == nullptr)
            return "a high-score table is missing";
        if (table->m_strLevelId.Length() > LONGEST_LEVEL_ID)
            return "a high-score table's level id is too long";
        // Only the first eight names matter, as no more rows are written.
        for (int i = 0; i < table->m_Names.GetCount() && i < HIGH_SCORE_ENTRIES; i++)
            if (table->m_Names[i] != nullptr && table->m_Names[i]->Length() > USER_NAME_LENGTH)
                return "a high-score name is too long";
    }
    return nullptr;
}

// Writes everything to a memory file of the size a save may have and tells whether it fits.
// Serialize calls this after a read; the write started here returns before it could call back, so
// there is no endless recursion.
bool CApplicationData::WritesBackWhole()
{
    CMemoryFile trial;
    if (!trial.Create(SETTINGS_BUFFER_SIZE))
        return false;
    // A write stamps the versions and the run states' resolution ids; what
    // was read must stay as it was read.
    const int dataVersion = m_nDataVersion;
    const int version = m_nVersion;
    CGameBase* game = m_pGame;
    // Without a game the session parameters keep the resolution id that was read. The pointer is
    // put back right after the write, whether it succeeded or not.
    SetGamePtr(nullptr);
    const bool fits = Serialize(&trial, true);
    SetGamePtr(game);
    m_nDataVersion = dataVersion;
    m_nVersion = version;
    return fits;
}

// Stores the marker, the count and the tables. A read drops the old tables before it checks the
// count, so a refused file leaves the list empty or partly filled.
bool CApplicationData::SerializeHighScoreTables(IFile* file, bool write, int version)
{
    SerializeHelper2 helper(file, write);
    if (!SerializeMarker(helper, write, HIGH_SCORES_MARKER))
        return false;
    int count = m_HighScoreTables.GetCount();
    helper.Serialize(count);
    if (write)
    {
        for (int i = 0; i < count; i++)
            if (m_HighScoreTables[i] != nullptr && !m_HighScoreTables[i]->Serialize(file, true, version))
                return false;
        return helper.IsComplete();
    }
    m_HighScoreTables.RemoveAll();
    if (!helper.IsComplete() || count < 0 || count > BytesLeft(file) / SMALLEST_TABLE_RECORD)
        return false;
    for (int i = 0; i < count; i++)
    {
        TLevelHighScoreInfo* table = new (std::nothrow) TLevelHighScoreInfo();
        if (table == nullptr)
            return false;
        if (!table->Serialize(file, false, version) || !m_HighScoreTables.Add(table))
        {
            // The table is not in the list yet, so it is freed here on either failure.
            delete table;
            return false;
        }
    }
    return true;
}

// Returns false for a null file, unsavable data or a refused file. A failed read may leave a mix
// of old and new data; SetDefaultApplicationData clears it.
bool CApplicationData::Serialize(IFile* file, bool write)
{
    if (file == nullptr)
        return false;
    // The reader and the writer apply one set of rules: nothing is written
    // that the next start would refuse, and nothing is accepted that could
    // not be saved again.
    if (write)
    {
        const char* unsavable = FindUnsavableState();
        if (unsavable != nullptr)
        {
            EngineLog(LOG_ERROR, "AppData", "%s: not saved: %s", SETTINGS_FILE, unsavable);
            return false;
        }
    }
    else if (file->GetSize() > SETTINGS_BUFFER_SIZE)
    {
        // More than a save can hold: it was not written by this game.
        return false;
    }
    if (!CBasicApplicationData::Serialize(file, write))
        return false;
    // A muted game is never restored from the file.
    if (!write)
        m_bMuteAll = false;

    SerializeHelper2 helper(file, write);
    if (write)
        m_nDataVersion = APPLICATION_DATA_VERSION;
    // The values go through locals so that a read can check them before they replace the members.
    int version = m_nDataVersion;
    int count = m_nNumUserProfiles;
    int current = m_nCurrentUserProfile;
    helper.Serialize(version);
    helper.Serialize(count);
    helper.Serialize(current);
    if (!helper.IsComplete())
        return false;
    if (!write)
    {
        // Every loop over the profiles and every use of the current one
        // trusts these two.
        if (count < 0 || count > MAX_USER_PROFILES || current < -1 || current >= count)
            return false;
        // A file may hold profiles but no current one; the first is then chosen. With two
        // profiles, -1 becomes 0, while 2 has already been refused above.
        if (current == -1 && count > 0)
            current = 0;
        m_nDataVersion = version;
        m_nNumUserProfiles = count;
        m_nCurrentUserProfile = current;
    }

    // The profile count must be stored by now, since the id check after the read uses it.
    if (!SerializeProfiles(file, write, version))
        return false;
    if (!SerializeHighScoreTables(file, write, version))
        return false;
    if (!write)
        AddTablesMissingFromOlderFiles(version);
    // Files from version 3 on end with one reserved flag. It is written as false, and the value
    // read is dropped.
    if (write || version >= 3)
    {
        bool reserved = false;
        helper.Serialize(reserved);
    }
    if (!helper.IsComplete())
        return false;
    // Brought up to date on reading, a file may no longer fit a save; it
    // would load and then fail every later save.
    return write || WritesBackWhole();
}

// The steps build on each other: a version 1 file is offered all four tables, a version 2 file
// only the last two. Survival goes to the front, the others to the end.
void CApplicationData::AddTablesMissingFromOlderFiles(int version)
{
    if (version <= 1)
    {
        AppendDefaultTableIfMissing(DEFAULT_TABLE_CRATES, false);
        AppendDefaultTableIfMissing(DEFAULT_TABLE_SURVIVAL, true);
    }
    if (version <= 2)
    {
        AppendDefaultTableIfMissing(DEFAULT_TABLE_LEVEL4, false);
        AppendDefaultTableIfMissing(DEFAULT_TABLE_COUNTDOWN, false);
    }
}

// A table already present keeps its scores. If memory runs out the table stays missing, and
// GetOrCreateHighScoreTable can still create it when a score comes in.
void CApplicationData::AppendDefaultTableIfMissing(int index, bool atFront)
{
    if (GetHighScoreTable(DEFAULT_HIGH_SCORE_TABLES[index].levelId) != nullptr)
        return;
    TLevelHighScoreInfo* table = CreateDefaultHighScoreTable(index);
    if (table == nullptr)
        return;
    const int added = atFront ? m_HighScoreTables.InsertAt(0, table) : m_HighScoreTables.Add(table);
    if (!added)
        delete table;
}

void CApplicationData::SetupDefaultHighScoreTables()
{
    m_HighScoreTables.RemoveAll();
    for (int i = 0; i < NUM_DEFAULT_HIGH_SCORE_TABLES; i++)
    {
        TLevelHighScoreInfo* table = CreateDefaultHighScoreTable(i);
        if (table != nullptr && !m_HighScoreTables.Add(table))
            delete table;
    }
}

// Builds a table that the caller owns until it is added to the list. An index out of range gives
// null, which covers the -1 that FindDefaultTableIndex returns for an unknown level.
TLevelHighScoreInfo* CApplicationData::CreateDefaultHighScoreTable(int index) const
{
    if (index < 0 || index >= NUM_DEFAULT_HIGH_SCORE_TABLES)
        return nullptr;
    TLevelHighScoreInfo* table = new (std::nothrow) TLevelHighScoreInfo();
    if (table == nullptr)
        return nullptr;
    const TDefaultHighScoreTable& source = DEFAULT_HIGH_SCORE_TABLES[index];
    table->Reset();
    table->m_strLevelId = source.levelId;
    // The placeholder rows must go first, since AddHighScoreEntry ignores additions to a full
    // table.
    ClearHighScoreEntries(table);
    for (const TDefaultHighScoreEntry& entry : source.entries)
        AddHighScoreEntry(table, CommonString(entry.name), entry.score);
    return table;
}

int CApplicationData::FindDefaultTableIndex(const char* levelId) const
{
    for (int i = 0; i < NUM_DEFAULT_HIGH_SCORE_TABLES; i++)
        if (IsTextEqual(DEFAULT_HIGH_SCORE_TABLES[i].levelId, levelId))
            return i;
    return -1;
}

// Searches from the end, so of two tables with the same level id the later one is used. The result
// stays owned by the list.
TLevelHighScoreInfo* CApplicationData::GetHighScoreTable(const char* levelId) const
{
    if (levelId == nullptr)
        return nullptr;
    for (int i = m_HighScoreTables.GetCount() - 1; i >= 0; i--)
    {
        TLevelHighScoreInfo* table = m_HighScoreTables[i];
        if (table != nullptr && table->m_strLevelId.IsEqual(levelId))
            return table;
    }
    return nullptr;
}

// Only levels with built-in scores can get a new table; for others the result is null and
// SetLevelHighScoreInfo drops the score.
TLevelHighScoreInfo* CApplicationData::GetOrCreateHighScoreTable(const char* levelId)
{
    if (levelId == nullptr)
        return nullptr;
    TLevelHighScoreInfo* table = GetHighScoreTable(levelId);
    if (table != nullptr)
        return table;
    table = CreateDefaultHighScoreTable(FindDefaultTableIndex(levelId));
    if (table != nullptr && !m_HighScoreTables.Add(table))
    {
        delete table;
        return nullptr;
    }
    return table;
}

// Gives the best entry of a level, which is row 0. It returns false only when the level has no
// table.
bool CApplicationData::GetLevelHighScoreInfo(CommonString levelId, CommonString& name, int& score) const
{
    const TLevelHighScoreInfo* table = GetHighScoreTable(levelId.GetDataConst());
    if (table == nullptr)
        return false;
    // A top score of 0 means that nobody has scored yet, so the placeholder name is returned with
    // 0.
    if (table->GetCount() == 0 || table->m_Names.GetCount() == 0 || table->m_Scores[0] == 0)
    {
        name = EMPTY_ENTRY_NAME;
        score = 0;
        return true;
    }
    name = table->m_Names[0] != nullptr ? *table->m_Names[0] : CommonString();
    score = table->m_Scores[0];
    return true;
}

void CApplicationData::SetLevelHighScoreInfo(CommonString levelId, CommonString& name, int& score)
{
    TLevelHighScoreInfo* table = GetOrCreateHighScoreTable(levelId.GetDataConst());
    if (table == nullptr)
        return;

    // A player keeps one entry per level: only a better score replaces it.
    for (int i = 0; i < table->GetCount();)
    {
        // A built-in row is not the player's even when the names are equal, so a player called
        // Bruce does not replace the default Bruce.
        const bool own =
            !table->m_DefaultFlags[i] && table->m_Names[i] != nullptr && *table->m_Names[i] == name;
        if (!own)
        {
            i++;
            continue;
        }
        // An equal or better score of the same player ends the call here, so nothing is reported
        // either.
        if (table->m_Scores[i] >= score)
            return;
        // The index is not advanced, because the next row has moved into this place.
        table->RemoveEntry(i);
    }

    int at = 0;
    // Equal scores keep the older entry ahead. In the built-in level4 table, 30000 passes 75000,
    // 50000, 40000 and 30000 and lands at index 4; the row with 2000 is then the ninth and is cut
    // off below.
    while (at < table->GetCount() && table->m_Scores[at] >= score)
        at++;
    // A score below every row of a full table is not inserted: 1000 in that table gives at = 8
    // with 8 rows. The code below still runs, so such a score can be reported all the same.
    if (at < table->GetCount() || table->GetCount() <= HIGH_SCORE_ENTRIES - 1)
        table->InsertEntry(at, score, name.GetDataConst(), false);
    while (table->GetCount() > HIGH_SCORE_ENTRIES)
        table->RemoveEntry(table->GetCount() - 1);

    if (!GC_isGameCenterAvailable())
        return;
    if (GC_IsLocalPlayerAuthenticated())
    {
        CommonString leaderboard = LevelNameToGC_LevelID(levelId);
        if (leaderboard.Length() > 0)
            GC_reportScore(leaderboard.GetData(), score);
    }
    else if (HasValidCurrentProfile())
    {
        // The player is not signed in, so the profile only notes that a report is due. The flag is
        // saved with the profile.
        m_UserProfiles[m_nCurrentUserProfile].m_bScoreReportPending = true;
    }
}

// Finds the entry by the profile's name, not by slot or id. Rows stored under an earlier name are
// therefore not found after SetUserName. The result is 0 when there is no current profile, table
// or own entry.
int CApplicationData::GetCurrentUserHighScoreOnLevel(CommonString levelId) const
{
    if (!HasValidCurrentProfile())
        return 0;
    const CommonString key = NameOf(m_UserProfiles[m_nCurrentUserProfile]);
    for (int t = m_HighScoreTables.GetCount() - 1; t >= 0; t--)
    {
        const TLevelHighScoreInfo* table = m_HighScoreTables[t];
        if (table == nullptr || !table->m_strLevelId.IsEqual(levelId.GetDataConst()))
            continue;
        for (int i = 0; i < table->GetCount(); i++)
            if (!table->m_DefaultFlags[i] && table->m_Names[i] != nullptr && *table->m_Names[i] == key)
                return table->m_Scores[i];
    }
    return 0;
}

// Takes the first free slot, which lies right behind the used ones, and returns it, or -1 when all
// are taken.
int CApplicationData::AddUserProfile()
{
    if (m_nNumUserProfiles < 0)
        m_nNumUserProfiles = 0;
    if (m_nNumUserProfiles >= MAX_USER_PROFILES)
        return -1;
    m_nNumUserProfiles++;
    const int slot = m_nNumUserProfiles - 1;
    TUserProfile& profile = m_UserProfiles[slot];
    profile.Reset();
    // Picks the lowest id no used slot has. If the player with id 0 was removed and id 1 remains,
    // the new one gets 0. A free id exists because fewer than MAX_USER_PROFILES slots come before
    // this one.
    for (int id = 0; id < MAX_USER_PROFILES; id++)
    {
        bool taken = false;
        for (int i = 0; i < slot && !taken; i++)
            taken = m_UserProfiles[i].m_nId == id;
        if (!taken)
        {
            profile.m_nId = id;
            break;
        }
    }
    if (m_nCurrentUserProfile < 0)
        m_nCurrentUserProfile = 0;
    return slot;
}

// Removes a profile and closes the gap so that the used slots stay packed at the front. An unused
// slot is ignored.
void CApplicationData::RemoveUserProfile(int slot)
{
    if (!IsUsedSlot(slot))
        return;
    // Keeps the i + 1 in the loop below inside the array.
    if (m_nNumUserProfiles > MAX_USER_PROFILES)
        m_nNumUserProfiles = MAX_USER_PROFILES;
    // The listener is told before the slot is cleared, while the id still belongs to this player.
    // AddUserProfile may hand the same id out again later.
    if (m_pRemovalListener != nullptr)
        m_pRemovalListener->OnUserProfileRemoved(slot, m_UserProfiles[slot].m_nId);
    m_UserProfiles[slot].Reset();
    // Each profile moves down one slot, and TakeOver resets the slot it came from, so the last one
    // ends up empty. Removing the last profile needs no move.
    for (int i = slot; i < m_nNumUserProfiles - 1; i++)
        m_UserProfiles[i].TakeOver(m_UserProfiles[i + 1]);
    m_nNumUserProfiles--;
    // Keeps the same player current when a lower slot goes: with current 2, removing slot 0 gives
    // 1. If the current one itself goes, its index stays and now means the next player, or the one
    // before when it was last, or -1 when none remain.
    if (m_nCurrentUserProfile > slot)
        m_nCurrentUserProfile--;
    if (m_nCurrentUserProfile >= m_nNumUserProfiles)
        m_nCurrentUserProfile = m_nNumUserProfiles - 1;
}

void CApplicationData::SetUserName(int slot, CommonString name)
{
    if (!IsUsedSlot(slot))
        return;
    TUserProfile& profile = m_UserProfiles[slot];
    // The whole field is cleared first, so a shorter name does not keep the tail of the old one.
    // Names longer than USER_NAME_LENGTH bytes are cut.
    memset(profile.m_szName, 0, sizeof(profile.m_szName));
    const int length = name.Length();
    if (length > 0)
        memcpy(profile.m_szName, name.GetDataConst(),
               (size_t)(length < USER_NAME_LENGTH ? length : USER_NAME_LENGTH));
    profile.m_cReserved1 = 0;
}

CommonString CApplicationData::GetUserName(int slot) const
{
    if (!IsUsedSlot(slot))
        return CommonString();
    return NameOf(m_UserProfiles[slot]);
}

// The pointer leads into the slot array. After a removal the same slot may hold another player, so
// it must be fetched again.
TUserProfile* CApplicationData::GetCurrentUserProfile()
{
    return HasValidCurrentProfile() ? &m_UserProfiles[m_nCurrentUserProfile] : nullptr;
}

bool CApplicationData::IsUsedSlot(int slot) const
{
    // Both limits are tested because the count is a plain member that could exceed the array.
    return slot >= 0 && slot < m_nNumUserProfiles && slot < MAX_USER_PROFILES;
}

bool CApplicationData::HasValidCurrentProfile() const
{
    return IsUsedSlot(m_nCurrentUserProfile);
}
