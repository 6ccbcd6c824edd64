// The game's sound layer: its 31 effects by SoundFXId, loaded on first
// reference and played once on request, and the current music track by
// MusicTrackId, switched with fades.
#pragma once

#include "CommonString.h"
#include "FixedPoint.h"
#include "QuandelArray.h"

class CGameBase;

enum SoundFXId
{
    SFX_BUTTON = 0,
    SFX_SHOT_MACHINE,
    SFX_SHOT_PISTOL,
    SFX_SHOT_HELICOPTER,
    SFX_SHOT_UFO,
    SFX_LAUNCH_ROCKET,
    SFX_LAUNCH_MINE,
    SFX_LAUNCH_SHELL,
    SFX_EXPLODE_PROJECTILE,
    SFX_EXPLODE_VEH_SMALL,
    SFX_EXPLODE_VEH_BIG,
    SFX_EXPLODE_VEHICLE3,
    SFX_FIREBALL_LAUNCH,
    SFX_FIREBALL_BLAST,
    SFX_SCREAM_MALE_1,
    SFX_SCREAM_MALE_2,
    SFX_SCREAM_MALE_3,
    SFX_SCREAM_MALE_4,
    SFX_SCREAM_FEM_1,
    SFX_SCREAM_FEM_2,
    SFX_SCREAM_FEM_3,
    SFX_BITE1,
    SFX_BITE2,
    SFX_BITE3,
    SFX_SPAWN_BONUS,
    SFX_TAKE_BONUS,
    SFX_HIT_CRATE,
    SFX_HIT_ROCK,
    SFX_HIT_VEHICLE,
    SFX_WORM_ROAR,
    SFX_SHOT_OCTOPUS,
    SFX_COUNT
};

enum MusicTrackId
{
    MUSIC_GAMEPLAY1 = 0,
    MUSIC_GAMEPLAY2,
    MUSIC_NITRO,
    MUSIC_STARTMENU,
    MUSIC_GAMEPLAY3,
    MUSIC_KILLBOSS,
    MUSIC_COUNT
};

extern const char* const g_cs_SFX_FileNames[SFX_COUNT];
extern const char* const g_cs_OGG_FileNames[MUSIC_COUNT];
// The sound system's stream slot of each track, -1 until registered.
extern int g_cs_OGG_LoadedIndexes[MUSIC_COUNT];

struct SoundFXData
{
    CommonString m_Name;
    CommonString m_FileName;
    int m_nRefCount;
    int m_nSlot;
};

class CSoundManager
{
public:
    explicit CSoundManager(CGameBase* game);
    virtual ~CSoundManager();

    int DefineSounds();
    SoundFXData* AddSoundFX(CommonString name, CommonString file);
    int AddReference(int id);
    int AddReference(SoundFXData* entry);
    int PlaySoundFX(int id);
    void PlayMusicTrack(int track, bool loop, FIXED_FLOAT fadeIn, FIXED_FLOAT fadeOut);
    void StopMusicTrackWithFadeOut(FIXED_FLOAT fadeOut);

    int GetCurrentMusicTrack() const { return m_nCurrentTrack; }
    int GetCurrentMusicStream() const { return m_nCurrentStream; }
    int GetNumSounds() const { return m_Sounds.GetCount(); }
    SoundFXData* GetSound(int id) const;

private:
    void StopCurrentStream(FIXED_FLOAT fadeOut);
    void SyncSoundSwitches();

    CGameBase* m_pGame;
    CQuandelObjPtrArray<SoundFXData*> m_Sounds;
    int m_nCurrentTrack;
    int m_nCurrentStream;
    // What the sound system's switches were last told; see SyncSoundSwitches.
    int m_nSentSoundOn;
    int m_nSentMusicOn;
};
