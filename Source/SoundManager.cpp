#include "SoundManager.h"

#include "GameBase.h"
#include "ISoundSystem.h"

const char* const g_cs_SFX_FileNames[SFX_COUNT] = {
    "button.wav",
    "shot_machine.wav",
    "shot_pistol.wav",
    "shot_helicopter.wav",
    "shot_ufo.wav",
    "launch_rocket.wav",
    "launch_mine.wav",
    "launch_shell.wav",
    "explode_projectile.wav",
    "explode_veh_small.wav",
    "explode_veh_big.wav",
    "explode_vehicle3.wav",
    "fireball_launch.wav",
    "fireball_blast.wav",
    "scream_male_1.wav",
    "scream_male_2.wav",
    "scream_male_3.wav",
    "scream_male_4.wav",
    "scream_fem_1.wav",
    "scream_fem_2.wav",
    "scream_fem_3.wav",
    "bite1.wav",
    "bite2.wav",
    "bite3.wav",
    "spawn_bonus.wav",
    "take_bonus.wav",
    "hit_crate.wav",
    "hit_rock.wav",
    "hit_vehicle.wav",
    "worm_roar.wav",
    "shot_octopus.wav",
};

const char* const g_cs_OGG_FileNames[MUSIC_COUNT] = {
    "gameplay1.ogg", "gameplay2.ogg", "nitro.ogg", "startmenu.ogg", "gameplay3.ogg", "killboss.ogg",
};

int g_cs_OGG_LoadedIndexes[MUSIC_COUNT] = {-1, -1, -1, -1, -1, -1};

CSoundManager::CSoundManager(CGameBase* game)
    : m_pGame(game), m_Sounds(1), m_nCurrentTrack(-1), m_nCurrentStream(-1),
      // The engine base has just given the sound system these values.
      m_nSentSoundOn(game->IsSoundOn() == 1 ? 1 : 0), m_nSentMusicOn(game->IsMusicOn() == 1 ? 1 : 0)
{
}

CSoundManager::~CSoundManager()
{
    if (m_nCurrentTrack >= 0 && m_pGame->m_pSoundSystem != nullptr)
    {
        m_pGame->m_pSoundSystem->StopStream(m_nCurrentStream);
    }
    // The loaded effects stay in the sound system until it shuts down.
}

SoundFXData* CSoundManager::GetSound(int id) const
{
    return id >= 0 && id < m_Sounds.GetCount() ? m_Sounds[id] : nullptr;
}

int CSoundManager::DefineSounds()
{
    for (int id = 0; id < SFX_COUNT; id++)
    {
        if (AddSoundFX(g_cs_SFX_FileNames[id], g_cs_SFX_FileNames[id]) == nullptr)
        {
            return 0;
        }
    }
    return 1;
}

SoundFXData* CSoundManager::AddSoundFX(CommonString name, CommonString file)
{
    SoundFXData* entry = new SoundFXData();
    entry->m_Name = name;
    entry->m_FileName = file;
    entry->m_nRefCount = 0;
    entry->m_nSlot = -1;
    if (!m_Sounds.Add(entry))
    {
        delete entry;
        return nullptr;
    }
    return entry;
}

int CSoundManager::AddReference(int id)
{
    if (id < 0 || id >= m_Sounds.GetCount())
    {
        return 0;
    }
    return AddReference(m_Sounds[id]);
}

int CSoundManager::AddReference(SoundFXData* entry)
{
    ISoundSystem* sound = m_pGame->m_pSoundSystem;
    if (entry == nullptr || sound == nullptr)
    {
        return 0;
    }
    if (entry->m_nRefCount == 0)
    {
        CommonString path = m_pGame->GetSoundsDirectory() + entry->m_FileName;
        entry->m_nSlot = sound->LoadWAV(path.GetData());
        if (entry->m_nSlot == -1)
        {
            return 0; // a later reference tries again
        }
    }
    entry->m_nRefCount++;
    return 1;
}

// The sound system's switches are set once at start-up, while the game's
// options (mute-all among them) can change at any time. Without this a game
// started muted would stay silent after the player asks for sound again.
void CSoundManager::SyncSoundSwitches()
{
    ISoundSystem* sound = m_pGame->m_pSoundSystem;
    if (sound == nullptr)
    {
        return;
    }
    const int soundOn = m_pGame->IsSoundOn() == 1 ? 1 : 0;
    const int musicOn = m_pGame->IsMusicOn() == 1 ? 1 : 0;
    if (soundOn != m_nSentSoundOn)
    {
        sound->SoundON(soundOn != 0);
        m_nSentSoundOn = soundOn;
    }
    if (musicOn != m_nSentMusicOn)
    {
        sound->MusicON(musicOn != 0);
        m_nSentMusicOn = musicOn;
    }
}

int CSoundManager::PlaySoundFX(int id)
{
    SyncSoundSwitches();
    SoundFXData* entry = GetSound(id);
    ISoundSystem* sound = m_pGame->m_pSoundSystem;
    if (entry == nullptr || sound == nullptr || m_pGame->IsSoundOn() != 1)
    {
        return 0;
    }
    return sound->PlaySFX(entry->m_nSlot, false) >= 0 ? 1 : 0;
}

void CSoundManager::StopCurrentStream(FIXED_FLOAT fadeOut)
{
    ISoundSystem* sound = m_pGame->m_pSoundSystem;
    if (fadeOut.Raw() != 0)
    {
        sound->StopStreamWithFadeOut(m_nCurrentStream, fadeOut);
    }
    else
    {
        sound->StopStream(m_nCurrentStream);
    }
    m_nCurrentTrack = -1;
    m_nCurrentStream = -1;
}

void CSoundManager::PlayMusicTrack(int track, bool loop, FIXED_FLOAT fadeIn, FIXED_FLOAT fadeOut)
{
    if (track == m_nCurrentTrack)
    {
        return; // the music is not restarted
    }
    ISoundSystem* sound = m_pGame->m_pSoundSystem;
    if (sound == nullptr)
    {
        return;
    }
    SyncSoundSwitches();
    StopCurrentStream(fadeOut);
    if (track < 0 || track >= MUSIC_COUNT || g_cs_OGG_LoadedIndexes[track] < 0 || m_pGame->IsMusicOn() != 1)
    {
        return;
    }
    const int stream = g_cs_OGG_LoadedIndexes[track];
    if (fadeIn.Raw() != 0)
    {
        sound->PlayStreamWithFadeIn(stream, false, loop, fadeIn);
    }
    else
    {
        sound->PlayStream(stream, false, loop);
    }
    m_nCurrentTrack = track;
    m_nCurrentStream = stream;
}

void CSoundManager::StopMusicTrackWithFadeOut(FIXED_FLOAT fadeOut)
{
    if (m_nCurrentTrack >= 0 && m_pGame->m_pSoundSystem != nullptr)
    {
        StopCurrentStream(fadeOut);
    }
    m_nCurrentTrack = -1;
    m_nCurrentStream = -1;
}
