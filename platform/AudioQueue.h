// The output audio queue and the audio session, as the sound engine sees
// them: a queue that hands back filled buffers to a callback for refilling,
// and a session that only records the category and activation calls.
//
// Three queue backends sit behind IAudioQueue:
//   - the SDL device (one callback thread; two queue buffers are kept, and
//     the mix runs one queue buffer at a time whatever SDL's own size is),
//   - a null output that always opens and never calls back (no device),
//   - a deterministic queue for tests (no thread; Pump runs the callback).
#pragma once

#include <cstdint>

// A buffer owned by its queue; the callback fills audioData and sets
// dataSize before enqueueing it again.
struct AudioQueueBuffer
{
    void* audioData;
    uint32_t capacity;
    uint32_t dataSize;
};

class IAudioQueue;

// Called on the queue's own thread (or inside Pump for the test queue) each
// time the queue has played a buffer and hands it back.
typedef void (*AudioQueueOutputCallback)(void* userData, IAudioQueue* queue, AudioQueueBuffer* buffer);

// Linear signed 16-bit PCM.
struct AudioStreamFormat
{
    int sampleRate;
    int channels;
    int bitsPerChannel;
};

// Four-character codes as the session and queue report them.
constexpr uint32_t AudioFourCC(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}
constexpr int kAudioQueueOk = 0;
constexpr int kAudioQueueError = -1;
// Start on a session that is not ready yet.
constexpr int kAudioSessionNotInitialized = int(AudioFourCC('!', 'i', 'n', 'i'));
constexpr uint32_t kAudioSessionProperty_AudioCategory = AudioFourCC('a', 'c', 'a', 't');
constexpr uint32_t kAudioSessionCategory_MediaPlayback = AudioFourCC('m', 'e', 'd', 'i');
constexpr uint32_t kAudioSessionCategory_UserInterfaceSoundEffects = AudioFourCC('u', 'i', 'f', 'x');
// Interruption listener states.
constexpr int kAudioSessionBeginInterruption = 1;
constexpr int kAudioSessionEndInterruption = 0;

class IAudioQueue
{
public:
    virtual ~IAudioQueue() {} // disposing the queue: stops it at once and frees its buffers
    virtual int AllocateBuffer(uint32_t size, AudioQueueBuffer** outBuffer) = 0;
    virtual int EnqueueBuffer(AudioQueueBuffer* buffer) = 0;
    virtual int Start() = 0;
    virtual int Pause() = 0;
    // Stops output; when this returns no callback is running or will run
    // until the next Start.
    virtual int Stop() = 0;
    virtual int SetVolume(float volume) = 0;
};

typedef void (*AudioSessionInterruptionListener)(void* userData, int state);

class IAudioSession
{
public:
    virtual ~IAudioSession() {}
    virtual int Initialize(AudioSessionInterruptionListener listener, void* userData) = 0;
    virtual int SetProperty(uint32_t property, uint32_t value) = 0;
    virtual int SetActive(bool active) = 0;
};

// What the sound engine opens its output and session through. The default
// one tries the SDL device and falls back to the null output.
class IAudioBackend
{
public:
    virtual ~IAudioBackend() {}
    // Null only for a format the backend cannot take.
    virtual IAudioQueue* NewOutput(const AudioStreamFormat& format, AudioQueueOutputCallback callback,
                                   void* userData) = 0;
    virtual IAudioSession* Session() = 0;
};

// The backend in use; never null. Tests install their own and put back the
// default with null. Not thread-safe: set it before opening any output.
IAudioBackend* Audio_GetBackend();
void Audio_SetBackend(IAudioBackend* backend);

// The output that never plays: every call succeeds and no callback comes.
IAudioQueue* Audio_NewNullOutput();
// The SDL device output, or null when SDL has no device to open. SDL audio
// stays initialised and the device open once made: disposing of the queue
// pauses the device and keeps it for the next queue of the same format. A
// missing device is said once and not tried again until Audio_Shutdown.
IAudioQueue* Audio_NewSdlOutput(const AudioStreamFormat& format, AudioQueueOutputCallback callback,
                                void* userData);
// Closes the kept device and SDL audio (the program's end; tests that
// change SDL's audio driver).
void Audio_Shutdown();

// Counts of SDL device opens and closes since the start.
struct AudioDeviceStats
{
    int opens;
    int closes;
};
AudioDeviceStats Audio_GetDeviceStats();
