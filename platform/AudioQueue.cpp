#include "platform/AudioQueue.h"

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
        if (m_device != 0)
        {
            SDL_CloseAudioDevice(m_device); // waits for a running callback to return
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    bool Open(const AudioStreamFormat& format)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        {
            return false;
        }
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = format.sampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = Uint8(format.channels);
        want.samples = 512;
        want.callback = &SdlAudioQueue::Fill;
        want.userdata = this;
        SDL_AudioSpec have;
        // No allowed changes: SDL converts to whatever the device really takes.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0)
        {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        return true;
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
        SDL_PauseAudioDevice(m_device, 0);
        return kAudioQueueOk;
    }

    int Pause() override
    {
        SDL_PauseAudioDevice(m_device, 1);
        return kAudioQueueOk;
    }

    int Stop() override
    {
        SDL_PauseAudioDevice(m_device, 1);
        // Taking the device lock waits for a callback in progress to finish.
        SDL_LockAudioDevice(m_device);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_queuedCount = 0;
            m_readOffset = 0;
        }
        SDL_UnlockAudioDevice(m_device);
        return kAudioQueueOk;
    }

    int SetVolume(float volume) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_volume = std::min(std::max(volume, 0.0f), 1.0f);
        return kAudioQueueOk;
    }

private:
    static void SDLCALL Fill(void* userData, Uint8* stream, int length)
    {
        static_cast<SdlAudioQueue*>(userData)->FillStream(stream, length);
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
    SDL_AudioDeviceID m_device = 0;
    std::vector<std::unique_ptr<uint8_t[]>> m_data;
    std::vector<std::unique_ptr<AudioQueueBuffer>> m_buffers;
    std::mutex m_lock; // guards the queued ring, the read offset and the volume
    AudioQueueBuffer* m_queued[kMaxQueued] = {};
    int m_queuedFirst = 0;
    int m_queuedCount = 0;
    uint32_t m_readOffset = 0;
    float m_volume = 1.0f;
};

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
