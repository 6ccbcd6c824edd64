// The audio output and its software mixer: one output queue with two
// buffers. Each time the queue hands a buffer back, the playing music
// streams add their samples first and the effect voices after them.
//
// Threads: the buffer callback runs on the queue's thread and mixes under
// the mix mutex, which the main thread also takes to start or stop effects
// and streams. The state mutex guards the suspended and interrupted flags
// and the rebuilding of the queue; the lock order is state, then mix, and
// the callback never takes the state mutex.
#pragma once

#include "FixedPoint.h"
#include "QuandelArray.h"
#include "SoundChannel.h"

#include <atomic>
#include <mutex>

class CStreamingProvider;
class SoundFX;
class IAudioQueue;
class IAudioSession;
struct AudioQueueBuffer;

class Sound
{
public:
    Sound();
    ~Sound();

    int open(int rate, int bits, bool stereo, int trackerVoices, int effectVoices);
    int close();
    void suspend();
    void resume();

    int playSFX(SoundFX* sample);
    void stopSFX();
    // Stops voice n, under the mix mutex, so that no buffer is being mixed
    // from it when this returns.
    void stopChannel(int n);
    // Stops every voice that reads the sample's data (before it is freed).
    void stopSample(const SoundFX* sample);
    void volumeSFX(unsigned int v);
    Channel* channel(int n);

    int playMusicStreamingModule(CStreamingProvider* stream, int volume, bool loop, FIXED_FLOAT fadeIn);
    void stopMusicStreamingModule(CStreamingProvider* stream);

    void SetMusicVolume(int v) { m_nMusicVolume = v; }
    void MusicON(bool on) { m_bMusicOn = on; }

    // Mixes one buffer of m_nBufferLength bytes. Called with the mix mutex held.
    void updateModSFX(void* buffer);

    // The audio session's interruption: 1 begins, 0 ends.
    void onInterruption(int state);
    // Called by the queue for each buffer it has played.
    void onBufferPlayed(IAudioQueue* queue, AudioQueueBuffer* buffer);

    std::mutex& MixMutex() { return m_MixMutex; }

    bool IsOpened() const { return m_bOpened; }
    bool IsSuspended() const { return m_bSuspended.load(); }
    bool IsInterrupted() const;
    int GetRate() const { return m_nRate; }
    int GetBufferLength() const { return m_nBufferLength; }
    int GetNumTrackerVoices() const { return m_nNumModChannels; }
    int GetNumEffectVoices() const { return m_nNumSFXChannels; }
    int GetNumStreams() const { return m_Streams.GetCount(); }

private:
    int CreateQueue();
    void DisposeQueue();
    void FreeChannels();
    void ApplySessionCategory();

    // Output format.
    int m_nRate;
    int m_nBits;
    bool m_bStereo;
    int m_nBytesPerFrame;
    int m_nBufferLength;
    void* m_pBuffer; // the buffer being filled

    IAudioQueue* m_pQueue;
    AudioQueueBuffer* m_pQueueBuffers[2];
    IAudioSession* m_pSession;

    ModChannel* m_pModChannels;
    int m_nNumModChannels;
    SFXChannel* m_pSFXChannels;
    int m_nNumSFXChannels;
    int m_nModMasterVolume;
    int m_nSFXMasterVolume;

    CQuandelArray<CStreamingProvider*> m_Streams;

    int m_nMusicVolume;
    bool m_bMusicOn;

    bool m_bOpened;
    std::atomic<bool> m_bSuspended;
    bool m_bInterrupted;

    std::mutex m_MixMutex;
    mutable std::mutex m_StateMutex;
};

// The free functions handed to the platform.
void Sound_BufferCallback(void* userData, IAudioQueue* queue, AudioQueueBuffer* buffer);
void Sound_InterruptionListener(void* userData, int state);
