#include "platform/AudioQueue.h"

#include "EngineLog.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{

// Plays nothing and never calls back, so a machine without a sound device
// runs the game silent instead of failing its start-up.
class NullAudioQueue : public IAudioQueue
{
public:
    ~NullAudioQueue() override
    {
        for (AudioQueueBuffer* buffer : m_buffers)
        {
            delete[] static_cast<uint8_t*>(buffer->audioData);
            delete buffer;
        }
    }
    int AllocateBuffer(uint32_t size, AudioQueueBuffer** outBuffer) override
    {
        AudioQueueBuffer* buffer = new AudioQueueBuffer{new uint8_t[size](), size, 0};
        m_buffers.push_back(buffer);
        *outBuffer = buffer;
        return kAudioQueueOk;
    }
    int EnqueueBuffer(AudioQueueBuffer*) override { return kAudioQueueOk; }
    int Start() override { return kAudioQueueOk; }
    int Pause() override { return kAudioQueueOk; }
    int Stop() override { return kAudioQueueOk; }
    int SetVolume(float) override { return kAudioQueueOk; }

private:
    std::vector<AudioQueueBuffer*> m_buffers;
};

class SdlAudioQueue;

// One open SDL device and the queue it plays for (none while it is parked).
// SDL calls Fill with the device lock held, so the owner is changed only
// under that lock.
struct SdlDeviceSlot
{
    SDL_AudioDeviceID id = 0;
    AudioStreamFormat format = {0, 0, 0};
    SdlAudioQueue* owner = nullptr;
};

// SDL audio and its device for the whole run. Closing and reopening the
// device (and SDL audio with it) stalls the caller for tens of
// milliseconds, and the queue is rebuilt on every return to the window:
// a queue that goes away pauses its device and parks it, and the next queue
// of the same format takes it back. Main thread only.
class SdlAudioDevices
{
public:
    static SdlAudioDevices& Get()
    {
        static SdlAudioDevices devices;
        return devices;
    }

    // A paused device for the queue, or null when there is none to have.
    SdlDeviceSlot* Take(const AudioStreamFormat& format, SdlAudioQueue* queue);
    // Pauses the device, waits for a callback in progress and parks it.
    void Give(SdlDeviceSlot* slot);
    void Shutdown();
    AudioDeviceStats Stats() const { return m_Stats; }

private:
    void Close(SdlDeviceSlot* slot);

    SdlDeviceSlot* m_pParked = nullptr;
    bool m_bInitialised = false;
    bool m_bUnavailable = false; // tried and failed: said once, not tried again
    AudioDeviceStats m_Stats = {};
};

void SDLCALL FillFromOwner(void* userData, Uint8* stream, int length);

// The SDL device in the role of the queue. SDL pulls bytes at its own block
// size; the queue's buffers are copied out in order, and each one that has
// been used up goes back to the callback to be refilled and enqueued again.
// The mix therefore keeps its own buffer length (496 frames at 22050 Hz),
// which the stream refill arithmetic depends on.
class SdlAudioQueue : public IAudioQueue
{
public:
    SdlAudioQueue(AudioQueueOutputCallback callback, void* userData)
        : m_callback(callback), m_userData(userData)
    {
    }

    ~SdlAudioQueue() override
    {
        if (m_pSlot != nullptr)
        {
            SdlAudioDevices::Get().Give(m_pSlot); // no callback runs for this queue after this
        }
    }

    bool Open(const AudioStreamFormat& format)
    {
        m_pSlot = SdlAudioDevices::Get().Take(format, this);
        return m_pSlot != nullptr;
    }

    int AllocateBuffer(uint32_t size, AudioQueueBuffer** outBuffer) override
    {
        auto data = std::unique_ptr<uint8_t[]>(new uint8_t[size]());
        auto buffer = std::unique_ptr<AudioQueueBuffer>(new AudioQueueBuffer{data.get(), size, 0});
        *outBuffer = buffer.get();
        m_data.push_back(std::move(data));
        m_buffers.push_back(std::move(buffer));
        return kAudioQueueOk;
    }

    int EnqueueBuffer(AudioQueueBuffer* buffer) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_queuedCount == kMaxQueued || buffer->dataSize > buffer->capacity)
        {
            return kAudioQueueError;
        }
        m_queued[(m_queuedFirst + m_queuedCount) % kMaxQueued] = buffer;
        m_queuedCount++;
        return kAudioQueueOk;
    }

    int Start() override
    {
        SDL_PauseAudioDevice(m_pSlot->id, 0);
        return kAudioQueueOk;
    }

    int Pause() override
    {
        SDL_PauseAudioDevice(m_pSlot->id, 1);
        return kAudioQueueOk;
    }

    int Stop() override
    {
        SDL_PauseAudioDevice(m_pSlot->id, 1);
        // Taking the device lock waits for a callback in progress to finish.
        SDL_LockAudioDevice(m_pSlot->id);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_queuedCount = 0;
            m_readOffset = 0;
        }
        SDL_UnlockAudioDevice(m_pSlot->id);
        return kAudioQueueOk;
    }

    int SetVolume(float volume) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_volume = std::min(std::max(volume, 0.0f), 1.0f);
        return kAudioQueueOk;
    }

    void FillStream(Uint8* stream, int length)
    {
        while (length > 0)
        {
            AudioQueueBuffer* played = nullptr;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_queuedCount == 0)
                {
                    break;
                }
                AudioQueueBuffer* head = m_queued[m_queuedFirst];
                int count = std::min(length, int(head->dataSize - m_readOffset));
                CopyScaled(stream, static_cast<const uint8_t*>(head->audioData) + m_readOffset, count);
                stream += count;
                length -= count;
                m_readOffset += uint32_t(count);
                if (m_readOffset >= head->dataSize)
                {
                    m_queuedFirst = (m_queuedFirst + 1) % kMaxQueued;
                    m_queuedCount--;
                    m_readOffset = 0;
                    played = head;
                }
            }
            // Outside the lock: the callback enqueues the buffer again.
            if (played != nullptr)
            {
                m_callback(m_userData, this, played);
            }
        }
        if (length > 0)
        {
            std::memset(stream, 0, size_t(length)); // nothing queued: the queue has run dry
        }
    }

private:
    void CopyScaled(Uint8* out, const uint8_t* in, int count)
    {
        if (m_volume >= 1.0f)
        {
            std::memcpy(out, in, size_t(count));
            return;
        }
        for (int i = 0; i + 1 < count; i += 2)
        {
            int16_t sample;
            std::memcpy(&sample, in + i, 2);
            sample = int16_t(float(sample) * m_volume);
            std::memcpy(out + i, &sample, 2);
        }
    }

    static constexpr int kMaxQueued = 8;

    AudioQueueOutputCallback m_callback;
    void* m_userData;
    SdlDeviceSlot* m_pSlot = nullptr;
    std::vector<std::unique_ptr<uint8_t[]>> m_data;
    std::vector<std::unique_ptr<AudioQueueBuffer>> m_buffers;
    std::mutex m_lock; // guards the queued ring, the read offset and the volume
    AudioQueueBuffer* m_queued[kMaxQueued] = {};
    int m_queuedFirst = 0;
    int m_queuedCount = 0;
    uint32_t m_readOffset = 0;
    float m_volume = 1.0f;
};

void SDLCALL FillFromOwner(void* userData, Uint8* stream, int length)
{
    SdlDeviceSlot* slot = static_cast<SdlDeviceSlot*>(userData);
    if (slot->owner != nullptr)
    {
        slot->owner->FillStream(stream, length);
    }
    else
    {
        std::memset(stream, 0, size_t(length));
    }
}

SdlDeviceSlot* SdlAudioDevices::Take(const AudioStreamFormat& format, SdlAudioQueue* queue)
{
    if (m_bUnavailable)
    {
        return nullptr;
    }
    SdlDeviceSlot* slot = m_pParked;
    m_pParked = nullptr;
    if (slot != nullptr &&
        (slot->format.sampleRate != format.sampleRate || slot->format.channels != format.channels))
    {
        Close(slot); // a new format needs a new device
        slot = nullptr;
    }
    if (slot == nullptr)
    {
        if (!m_bInitialised)
        {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            {
                m_bUnavailable = true;
                EngineLog(LOG_WARNING, "Audio", "no sound output, the game runs silent: %s", SDL_GetError());
                return nullptr;
            }
            m_bInitialised = true;
        }
        auto made = std::unique_ptr<SdlDeviceSlot>(new SdlDeviceSlot());
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = format.sampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = Uint8(format.channels);
        want.samples = 512;
        want.callback = &FillFromOwner;
        want.userdata = made.get();
        SDL_AudioSpec have;
        // No allowed changes: SDL converts to whatever the device really takes.
        made->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (made->id == 0)
        {
            m_bUnavailable = true;
            EngineLog(LOG_WARNING, "Audio", "no sound device could be opened, the game runs silent: %s",
                      SDL_GetError());
            return nullptr;
        }
        m_Stats.opens++;
        made->format = format;
        slot = made.release();
    }
    SDL_LockAudioDevice(slot->id);
    slot->owner = queue;
    SDL_UnlockAudioDevice(slot->id);
    return slot;
}

void SdlAudioDevices::Give(SdlDeviceSlot* slot)
{
    SDL_PauseAudioDevice(slot->id, 1);
    SDL_LockAudioDevice(slot->id); // waits for a running callback to return
    slot->owner = nullptr;
    SDL_UnlockAudioDevice(slot->id);
    if (m_pParked == nullptr)
    {
        m_pParked = slot;
        return;
    }
    Close(slot); // a second queue's device: only one is kept
}

void SdlAudioDevices::Close(SdlDeviceSlot* slot)
{
    SDL_CloseAudioDevice(slot->id); // waits for a running callback to return
    m_Stats.closes++;
    delete slot;
}

void SdlAudioDevices::Shutdown()
{
    if (m_pParked != nullptr)
    {
        Close(m_pParked);
        m_pParked = nullptr;
    }
    if (m_bInitialised)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    m_bInitialised = false;
    m_bUnavailable = false;
}

// Linux has no audio session: the category and activation calls succeed and
// nothing ever interrupts the output.
class QuietAudioSession : public IAudioSession
{
public:
    int Initialize(AudioSessionInterruptionListener, void*) override { return 0; }
    int SetProperty(uint32_t, uint32_t) override { return 0; }
    int SetActive(bool) override { return 0; }
};

class DefaultAudioBackend : public IAudioBackend
{
public:
    IAudioQueue* NewOutput(const AudioStreamFormat& format, AudioQueueOutputCallback callback,
                           void* userData) override
    {
        if (format.bitsPerChannel != 16 || format.channels < 1 || format.channels > 2)
        {
            return nullptr;
        }
        IAudioQueue* queue = Audio_NewSdlOutput(format, callback, userData);
        return queue != nullptr ? queue : Audio_NewNullOutput();
    }
    IAudioSession* Session() override { return &m_session; }

private:
    QuietAudioSession m_session;
};

DefaultAudioBackend g_DefaultAudioBackend;
IAudioBackend* g_pAudioBackend = &g_DefaultAudioBackend;

} // namespace

IAudioBackend* Audio_GetBackend()
{
    return g_pAudioBackend;
}

void Audio_SetBackend(IAudioBackend* backend)
{
    g_pAudioBackend = backend != nullptr ? backend : &g_DefaultAudioBackend;
}

IAudioQueue* Audio_NewNullOutput()
{
    return new NullAudioQueue();
}

void Audio_Shutdown()
{
    SdlAudioDevices::Get().Shutdown();
}

AudioDeviceStats Audio_GetDeviceStats()
{
    return SdlAudioDevices::Get().Stats();
}

IAudioQueue* Audio_NewSdlOutput(const AudioStreamFormat& format, AudioQueueOutputCallback callback,
                                void* userData)
{
    auto queue = std::unique_ptr<SdlAudioQueue>(new SdlAudioQueue(callback, userData));
    if (!queue->Open(format))
    {
        return nullptr;
    }
    return queue.release();
}
