// The sound system over the software mixer: 100 effect slots holding whole
// samples, 256 stream slots, volumes in percent, separate switches for
// effects and music, and pausing. The tracker-module operations are stubs.
#pragma once

#include "ISoundSystem.h"

class CGameBase;
class CMemoryFile;
class CStreamingProvider;
class Sound;
class SoundFX;

class CiPhoneSoundSystem : public ISoundSystem
{
public:
    static const int kNumEffectSlots = 100;
    static const int kNumVoiceRecords = 100;
    static const int kNumStreamSlots = 256;

    explicit CiPhoneSoundSystem(CGameBase* game);
    ~CiPhoneSoundSystem() override;

    int Initialize() override;
    void Shutdown() override;
    int LoadWAV(char* name) override;
    int PlaySFX(int slot, bool loop) override;
    void StopSFX(int slot, int voice) override;
    void UnloadWAV(int slot) override;
    int LoadOGG(char* name) override;
    int GetLength(int slot) override;
    int StopAll() override;
    void SetVolume(int percent) override;
    int GetVolume() override;
    void SetMusicVolume(int percent) override;
    int GetMusicVolume() override;
    void SoundON(bool on) override;
    void MusicON(bool on) override;
    void SetPaused(bool paused) override;
    int LoadS3M(char* name) override;
    int PlayS3M(int slot, bool loop) override;
    int StopS3M(int slot) override;
    void UnloadS3M(int slot) override;
    int LoadStream(char* name) override;
    int PlayStream(int slot, bool asEffect, bool loop) override;
    int StopStream(int slot) override;
    void UnloadStream(int slot) override;
    int StopStreamWithFadeOut(int slot, FIXED_FLOAT seconds) override;
    int PlayStreamWithFadeIn(int slot, bool asEffect, bool loop, FIXED_FLOAT seconds) override;
    int GetSamplingRate() override;
    void UpdateAudioTrackBuffer(void* buffer, int size) override;

    // What the engine's tests and tools look at.
    Sound* GetOutput() const { return m_pOutput; }
    SoundFX* GetEffect(int slot) const;
    CStreamingProvider* GetStream(int slot) const;
    bool IsSoundOn() const { return m_bSoundOn != 0; }
    bool IsMusicOn() const { return m_bMusicOn != 0; }
    bool IsPaused() const { return m_bPaused; }
    int GetVoiceRecord(int voice) const;

private:
    int TakeEffectSlot();
    void ReleaseEffectSlot(int slot);
    // Opens an effect file into a free slot and loads the image `makeImage` makes of it; the slot or -1.
    int LoadEffect(char* name, unsigned char* (*makeImage)(CMemoryFile*, int*));
    int PlayStreamInternal(int slot, bool asEffect, bool loop, FIXED_FLOAT seconds);

    Sound* m_pOutput;
    CGameBase* m_pGame;
    SoundFX* m_pEffects[kNumEffectSlots];
    CMemoryFile* m_pEffectFiles[kNumEffectSlots];
    int m_VoiceRecords[kNumVoiceRecords];
    CStreamingProvider* m_pStreams[kNumStreamSlots];
    unsigned char m_bSoundOn;
    unsigned char m_bMusicOn;
    int m_nEffectVolume; // 0..64
    int m_nMusicVolume;  // 0..191, 128 the source's own level
    bool m_bPaused;
    int m_nSamplingRate;
};
