// The engine's one interface to sound. The engine base makes the platform's
// implementation at start-up; everything else reaches sound through it.
// Volumes are in percent; effect slots, stream slots and voices are plain
// integers, -1 for none.
#pragma once

#include "FixedPoint.h"
#include "QuandelArray.h"

class ISoundSystem
{
public:
    virtual ~ISoundSystem() {}

    virtual int Initialize() = 0;
    virtual void Shutdown() = 0;
    virtual int LoadWAV(char* name) = 0;
    virtual int PlaySFX(int slot, bool loop) = 0;
    virtual void StopSFX(int slot, int voice) = 0;
    virtual void UnloadWAV(int slot) = 0;
    virtual int LoadOGG(char* name) = 0;
    virtual int GetLength(int slot) = 0;
    virtual int StopAll() = 0;
    virtual void SetVolume(int percent) = 0;
    virtual int GetVolume() = 0;
    virtual void SetMusicVolume(int percent) = 0;
    virtual int GetMusicVolume() = 0;
    virtual void SoundON(bool on) = 0;
    virtual void MusicON(bool on) = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual int LoadS3M(char* name) = 0;
    virtual int PlayS3M(int slot, bool loop) = 0;
    virtual int StopS3M(int slot) = 0;
    virtual void UnloadS3M(int slot) = 0;
    virtual int LoadStream(char* name) = 0;
    virtual int PlayStream(int slot, bool asEffect, bool loop) = 0;
    virtual int StopStream(int slot) = 0;
    virtual void UnloadStream(int slot) = 0;
    virtual int StopStreamWithFadeOut(int slot, FIXED_FLOAT seconds) = 0;
    virtual int PlayStreamWithFadeIn(int slot, bool asEffect, bool loop, FIXED_FLOAT seconds) = 0;
    virtual int GetSamplingRate() = 0;
    virtual void UpdateAudioTrackBuffer(void* buffer, int size) = 0;
};
