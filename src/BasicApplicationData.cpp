/*
 * Saves and loads the settings in one of two formats chosen by GetSerializeMethod: a fixed
 * little-endian block followed by the subclass's own memory, or field by field through Serialize.
 * The overloads taking a game build the path, open the file and hand it to the virtual IFile
 * overloads or to Serialize, which move the bytes. Both ways of writing finish the new contents
 * before the old file is replaced, and both ways of reading check markers or an end text before
 * reporting success.
 */
#include "BasicApplicationData.h"

#include "ByteOrder.h"
#include "CommonString.h"
#include "EngineLog.h"
#include "FixedPoint.h"
#include "GameBase.h"
#include "IFile.h"
#include "iPhoneFile.h"
#include "serializer.h"

#include <cstring>
#include <string>

namespace
{

const char* const SETTINGS_FILE_NAME = "global.opt";
const char* const END_TEXT = "BasicDataEnd";

// Offsets of the method-0 image.
const int RAW_BLOCK_SIZE = 192;
// Each switch is one byte followed by three zero bytes, which keeps the next integer on a multiple
// of 4.
const int RAW_SOUND_ON = 4;
const int RAW_VOLUME = 8;
const int RAW_MUSIC_ON = 12;
const int RAW_MUSIC_VOLUME = 16;
const int RAW_MUTE_ALL = 20;
// 32 codes of 4 bytes fill 24 to 151, then 32 one-byte flags fill 152 to 183, so the landscape
// value lands on 184. Changing KEY_SLOTS would move everything after the codes and make the size
// differ from 192.
const int RAW_KEY_CODES = 24;
const int RAW_KEY_FLAGS = 152;
const int RAW_LANDSCAPE = 184;
const int RAW_END_MARKER = 188;

std::string SettingsPath(CGameBase* game)
{
    const CommonString folder = game->GetSaveDirectory();
    // No separator is added, so the folder has to end with one.
    return std::string(folder.GetDataConst() != nullptr ? folder.GetDataConst() : "") + SETTINGS_FILE_NAME;
}

void PutInt(unsigned char* at, int value)
{
    WriteLE32(at, uint32_t(value));
}

int GetInt(const unsigned char* at)
{
    return int(ReadLE32(at));
}

// The bytes of the subclass's data from its start marker through its end
// marker; 0 without a derived block.
int DerivedBlockSize(const int* start, const int* end)
{
    if (start == nullptr || end == nullptr || start >= end)
        return 0;
    // end points at the last integer, not past it, hence the 4: markers 16 bytes apart make a
    // block of 20.
    return (int)((const unsigned char*)end - (const unsigned char*)start) + 4;
}

template <class T> void DeleteFile(T* file)
{
    if (file != nullptr)
    {
        file->Close();
        delete file;
    }
}

} // namespace

CBasicApplicationData::CBasicApplicationData()
    : m_pDerivedBlockStart(nullptr), m_pDerivedBlockEnd(nullptr), m_nStartMarker(Convert4CharToInt("APPS")),
      m_bSoundOn(true), m_nVolume(50), m_bMusicOn(true), m_nMusicVolume(50), m_bMuteAll(false),
      m_nLandscapePreference(0), m_nEndMarker(Convert4CharToInt("APPE")), m_nVersion(1)
{
    // A virtual call from a constructor would not reach a subclass's override, so a subclass sets
    // its own defaults itself.
    memset(m_nKeyCodes, 0, sizeof(m_nKeyCodes));
    memset(m_bKeyFlags, 0, sizeof(m_bKeyFlags));
}

CBasicApplicationData::~CBasicApplicationData() {}

void CBasicApplicationData::SetDefaultControlsData()
{
    for (int i = 1; i <= 5; i++)
        m_bKeyFlags[i] = false;
}

// Key codes, key flags outside 1 to 5, the markers and the derived block's bounds keep their
// values.
void CBasicApplicationData::SetDefaultApplicationData()
{
    m_bSoundOn = true;
    m_nVolume = 50;
    m_bMusicOn = true;
    m_nMusicVolume = 50;
    m_bMuteAll = false;
    m_nLandscapePreference = 0;
    m_nVersion = 1;
    SetDefaultControlsData();
}

int CBasicApplicationData::GetSerializeMethod()
{
    return 0;
}

// The order of the helper calls is the file format, and reading and writing share it; moving or
// inserting one makes files saved before unreadable.
bool CBasicApplicationData::Serialize(IFile* file, bool writing)
{
    SerializeHelper2 helper(file, writing);
    if (writing)
        m_nVersion = 1;
    // The version travels as raw unsigned bytes; only subclasses judge it.
    unsigned int version = (unsigned int)m_nVersion;
    helper.Serialize(version);
    m_nVersion = (int)version;
    helper.Serialize(m_bSoundOn);
    helper.Serialize(m_nVolume);
    helper.Serialize(m_bMusicOn);
    helper.Serialize(m_nMusicVolume);
    helper.Serialize(m_bMuteAll);
    helper.Serialize(m_nLandscapePreference);
    for (int i = 0; i < KEY_SLOTS; i++)
    {
        helper.Serialize(m_nKeyCodes[i]);
        helper.Serialize(m_bKeyFlags[i]);
    }
    CommonString endText(writing ? END_TEXT : nullptr);
    helper.Serialize(endText);
    // The text comes last, so a match shows that reading stayed in step through the fields before
    // it.
    if (!writing && !endText.IsEqual(END_TEXT))
        return false;
    return helper.IsComplete();
}

bool CBasicApplicationData::WriteAppData(IFile* file)
{
    if (file == nullptr)
        return false;
    unsigned char block[RAW_BLOCK_SIZE];
    // The bytes between the fields stay zero, so no leftover stack contents reach the file.
    memset(block, 0, sizeof(block));
    PutInt(block, m_nStartMarker);
    block[RAW_SOUND_ON] = m_bSoundOn ? 1 : 0;
    PutInt(block + RAW_VOLUME, m_nVolume);
    block[RAW_MUSIC_ON] = m_bMusicOn ? 1 : 0;
    PutInt(block + RAW_MUSIC_VOLUME, m_nMusicVolume);
    block[RAW_MUTE_ALL] = m_bMuteAll ? 1 : 0;
    for (int i = 0; i < KEY_SLOTS; i++)
    {
        PutInt(block + RAW_KEY_CODES + 4 * i, m_nKeyCodes[i]);
        block[RAW_KEY_FLAGS + i] = m_bKeyFlags[i] ? 1 : 0;
    }
    PutInt(block + RAW_LANDSCAPE, m_nLandscapePreference);
    PutInt(block + RAW_END_MARKER, m_nEndMarker);
    if (file->WriteData(block, RAW_BLOCK_SIZE) != RAW_BLOCK_SIZE)
        return false;
    // The derived block goes out exactly as it lies in memory, so its file layout follows the
    // subclass's members, unlike the engine block with its fixed offsets.
    const int size = DerivedBlockSize(m_pDerivedBlockStart, m_pDerivedBlockEnd);
    return size == 0 || file->WriteData(m_pDerivedBlockStart, size) == size;
}

bool CBasicApplicationData::ReadAppData(IFile* file)
{
    if (file == nullptr)
        return false;
    // The expected markers are noted first because reading the derived block overwrites the live
    // ones they are compared with.
    const int startMarker = m_nStartMarker;
    const int endMarker = m_nEndMarker;
    const int derivedSize = DerivedBlockSize(m_pDerivedBlockStart, m_pDerivedBlockEnd);
    const bool derived = derivedSize > 0;
    const int derivedStart = derived ? *m_pDerivedBlockStart : 0;
    const int derivedEnd = derived ? *m_pDerivedBlockEnd : 0;

    unsigned char block[RAW_BLOCK_SIZE];
    // The length test comes first, so the markers are looked at only in a completely filled block.
    // If one of the three tests fails, the fields below are left untouched.
    bool ok = file->ReadData(block, RAW_BLOCK_SIZE) == RAW_BLOCK_SIZE && GetInt(block) == startMarker &&
              GetInt(block + RAW_END_MARKER) == endMarker;
    if (ok)
    {
        m_bSoundOn = block[RAW_SOUND_ON] != 0;
        m_nVolume = GetInt(block + RAW_VOLUME);
        m_bMusicOn = block[RAW_MUSIC_ON] != 0;
        m_nMusicVolume = GetInt(block + RAW_MUSIC_VOLUME);
        m_bMuteAll = block[RAW_MUTE_ALL] != 0;
        for (int i = 0; i < KEY_SLOTS; i++)
        {
            m_nKeyCodes[i] = GetInt(block + RAW_KEY_CODES + 4 * i);
            m_bKeyFlags[i] = block[RAW_KEY_FLAGS + i] != 0;
        }
        m_nLandscapePreference = GetInt(block + RAW_LANDSCAPE);
    }
    if (ok && derived)
        ok = file->ReadData(m_pDerivedBlockStart, derivedSize) == derivedSize &&
             *m_pDerivedBlockStart == derivedStart && *m_pDerivedBlockEnd == derivedEnd;
    // The derived read may have replaced its markers with bad ones; left so, the next write would
    // store them and the next read would expect them.
    if (!ok)
    {
        m_nStartMarker = startMarker;
        m_nEndMarker = endMarker;
        if (derived)
        {
            *m_pDerivedBlockStart = derivedStart;
            *m_pDerivedBlockEnd = derivedEnd;
        }
    }
    return ok;
}

bool CBasicApplicationData::WriteAppData(CGameBase* game)
{
    if (game == nullptr)
        return false;
    const std::string path = SettingsPath(game);
    if (GetSerializeMethod() == 1)
    {
        IMemFile* file = game->CreateMemoryFileObject();
        if (file == nullptr)
            return false;
        bool ok = file->Create(CBasicApplicationData::SETTINGS_BUFFER_SIZE) && Serialize(file, true);
        // The old file is replaced only by a complete new one.
        if (ok)
            ok = file->FlushDataToFile(game, path.c_str()) == 1;
        DeleteFile(file);
        return ok;
    }
    const std::string temporaryPath = path + ".tmp";
    CiPhoneFile temporary;
    if (!temporary.Open(game, temporaryPath.c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE))
        return false;
    // Picks the virtual IFile overload, so a subclass's override decides what is written. Its
    // result goes on to CommitTemporaryFile, which is called after a failed write too.
    const bool written = WriteAppData(&temporary);
    return CommitTemporaryFile(&temporary, written, temporaryPath.c_str(), path.c_str()) == 1;
}

bool CBasicApplicationData::ReadAppData(CGameBase* game)
{
    if (game == nullptr)
        return false;
    const std::string path = SettingsPath(game);
    // Settings live on disk only: with packs on, a plain Open would look in
    // the pack.
    if (GetSerializeMethod() == 1)
    {
        IMemFile* file = game->CreateMemoryFileObject();
        if (file == nullptr)
            return false;
        const bool opened = file->OpenOnDisk(game, path.c_str(), FILE_MODE_READ) != 0;
        bool ok = opened && file->Seek(0, FILE_SEEK_START) && Serialize(file, false);
        if (opened && !ok)
            EngineLog(LOG_ERROR, "Settings", "%s: damaged or cut short; the defaults stay", path.c_str());
        DeleteFile(file);
        return ok;
    }
    IFile* file = game->CreateFileObject();
    if (file == nullptr)
        return false;
    const bool opened = file->Open(game, path.c_str(), FILE_MODE_READ) != 0;
    const bool ok = opened && file->Seek(0, FILE_SEEK_START) && ReadAppData(file);
    // A file not there yet is the first start, not a fault.
    if (opened && !ok)
        EngineLog(LOG_ERROR, "Settings",
                  "%s: damaged, cut short or of another version (its markers do not match)", path.c_str());
    DeleteFile(file);
    return ok;
}
