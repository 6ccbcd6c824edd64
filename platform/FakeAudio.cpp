/*
 * Plays audio by hand, with each step driven by the caller. Constructing the backend installs it
 * as the one in use, and destroying it puts the default back. Buffers go from EnqueueBuffer into a
 * first-in, first-out list; Pump takes them out, copies their samples into the backend's capture
 * and passes them to the callback, which may enqueue them again. Queues write to the backend's log
 * even while being destroyed, so the backend must outlive them.
 */
#include "platform/FakeAudio.h"

#include <cstring>

FakeAudioQueue::FakeAudioQueue(FakeAudioBackend* backend, AudioQueueOutputCallback callback, void* userData)
    : m_backend(backend), m_callback(callback), m_userData(userData)
{
}

FakeAudioQueue::~FakeAudioQueue()
{
    m_backend->log.push_back("dispose");
    m_backend->Forget(this);
    // Frees each allocated buffer, queued or not, so pointers given out by AllocateBuffer end
    // here.
    for (AudioQueueBuffer* buffer : m_buffers)
    {
        delete[] static_cast<uint8_t*>(buffer->audioData);
        delete buffer;
    }
}

int FakeAudioQueue::AllocateBuffer(uint32_t size, AudioQueueBuffer** outBuffer)
{
    m_backend->log.push_back("alloc");
    // With a start value of 2, two calls succeed and count down to 0, and later calls fail. A
    // negative value is never counted down.
    if (m_backend->allocationsLeft == 0)
    {
        return kAudioQueueError;
    }
    if (m_backend->allocationsLeft > 0)
    {
        m_backend->allocationsLeft--;
    }
    AudioQueueBuffer* buffer = new AudioQueueBuffer{new uint8_t[size](), size, 0};
    m_buffers.push_back(buffer);
    *outBuffer = buffer;
    return kAudioQueueOk;
}

int FakeAudioQueue::EnqueueBuffer(AudioQueueBuffer* buffer)
{
    m_backend->log.push_back("enqueue");
    m_queued.push_back(buffer);
    return kAudioQueueOk;
}

int FakeAudioQueue::Start()
{
    m_backend->log.push_back("start");
    int result = kAudioQueueOk;
    if (!m_backend->startResults.empty())
    {
        result = m_backend->startResults.front();
        m_backend->startResults.pop_front();
    }
    // A scripted failure also stops a queue that was already running.
    m_running = result == kAudioQueueOk;
    return result;
}

int FakeAudioQueue::Pause()
{
    m_backend->log.push_back("pause");
    m_running = false;
    return kAudioQueueOk;
}

int FakeAudioQueue::Stop()
{
    m_backend->log.push_back("stop");
    m_running = false;
    // Unlike Pause, this forgets the queued buffers; they stay allocated but must be enqueued
    // again to play.
    m_queued.clear();
    return kAudioQueueOk;
}

int FakeAudioQueue::SetVolume(float volume)
{
    m_backend->log.push_back("volume");
    m_volume = volume;
    return kAudioQueueOk;
}

int FakeAudioQueue::Pump(int count)
{
    int played = 0;
    // Checked afresh each round because the callback may stop the queue or refill it. The count
    // ends the loop when each buffer is enqueued again.
    while (played < count && m_running && !m_queued.empty())
    {
        AudioQueueBuffer* head = m_queued.front();
        m_queued.pop_front();
        // Bytes become 16-bit samples, so an odd last byte is dropped: 5 bytes give 2 samples.
        const uint32_t samples = head->dataSize / 2;
        const size_t at = m_backend->captured.size();
        m_backend->captured.resize(at + samples);
        std::memcpy(m_backend->captured.data() + at, head->audioData, samples * 2);
        m_callback(m_userData, this, head);
        played++;
    }
    return played;
}

FakeAudioBackend::FakeAudioBackend()
{
    Audio_SetBackend(this);
}

FakeAudioBackend::~FakeAudioBackend()
{
    Audio_SetBackend(nullptr);
}

IAudioQueue* FakeAudioBackend::NewOutput(const AudioStreamFormat& newFormat,
                                         AudioQueueOutputCallback callback, void* userData)
{
    log.push_back("new");
    // A refused call leaves the format and the current queue unchanged.
    if (failNewOutput)
    {
        return nullptr;
    }
    format = newFormat;
    // The caller owns the queue; this pointer only tells Pump which one to drive.
    m_queue = new FakeAudioQueue(this, callback, userData);
    return m_queue;
}

int FakeAudioBackend::Initialize(AudioSessionInterruptionListener listener, void* userData)
{
    log.push_back("session-init");
    m_listener = listener;
    m_listenerData = userData;
    return 0;
}

int FakeAudioBackend::SetProperty(uint32_t property, uint32_t value)
{
    if (property == kAudioSessionProperty_AudioCategory)
    {
        // Any category other than media playback is logged as "acat uifx", and other properties
        // leave no entry.
        log.push_back(value == kAudioSessionCategory_MediaPlayback ? "acat medi" : "acat uifx");
    }
    return 0;
}

int FakeAudioBackend::SetActive(bool active)
{
    log.push_back(active ? "active 1" : "active 0");
    return 0;
}

int FakeAudioBackend::Pump(int count)
{
    return m_queue != nullptr ? m_queue->Pump(count) : 0;
}

void FakeAudioBackend::Interrupt(int state)
{
    if (m_listener != nullptr)
    {
        m_listener(m_listenerData, state);
    }
}

void FakeAudioBackend::Forget(FakeAudioQueue* queue)
{
    // Disposing an older queue must not clear the pointer to a newer one.
    if (m_queue == queue)
    {
        m_queue = nullptr;
    }
}
