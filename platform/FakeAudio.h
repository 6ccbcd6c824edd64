// A deterministic audio backend for tests: no thread, no device. Each Pump
// plays the queue's head buffer into a capture and hands it back to the
// callback, as the device would. Every queue and session call is logged in
// one list, in order, so that the lifecycle of the output can be checked.
#pragma once

#include "platform/AudioQueue.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class FakeAudioBackend;

class FakeAudioQueue : public IAudioQueue
{
public:
    FakeAudioQueue(FakeAudioBackend* backend, AudioQueueOutputCallback callback, void* userData);
    ~FakeAudioQueue() override;

    int AllocateBuffer(uint32_t size, AudioQueueBuffer** outBuffer) override;
    int EnqueueBuffer(AudioQueueBuffer* buffer) override;
    int Start() override;
    int Pause() override;
    int Stop() override;
    int SetVolume(float volume) override;

    // Plays up to count buffers while running; returns how many played.
    int Pump(int count);
    bool IsRunning() const { return m_running; }
    int QueuedCount() const { return int(m_queued.size()); }
    float Volume() const { return m_volume; }

private:
    FakeAudioBackend* m_backend;
    AudioQueueOutputCallback m_callback;
    void* m_userData;
    std::vector<AudioQueueBuffer*> m_buffers;
    std::deque<AudioQueueBuffer*> m_queued;
    bool m_running = false;
    float m_volume = 1.0f;
};

class FakeAudioBackend : public IAudioBackend, public IAudioSession
{
public:
    FakeAudioBackend();
    ~FakeAudioBackend() override;

    IAudioQueue* NewOutput(const AudioStreamFormat& format, AudioQueueOutputCallback callback,
                           void* userData) override;
    IAudioSession* Session() override { return this; }

    int Initialize(AudioSessionInterruptionListener listener, void* userData) override;
    int SetProperty(uint32_t property, uint32_t value) override;
    int SetActive(bool active) override;

    // The queue made last, null after it was disposed.
    FakeAudioQueue* Queue() const { return m_queue; }
    // Pumps the current queue; 0 when there is none.
    int Pump(int count);
    // Delivers an interruption to the registered listener.
    void Interrupt(int state);

    // Results that the next Start calls return, in order; then 0.
    std::deque<int> startResults;
    // AllocateBuffer fails after this many successful calls (-1: never).
    int allocationsLeft = -1;
    // NewOutput returns null while set.
    bool failNewOutput = false;

    std::vector<std::string> log;         // "new", "alloc", "enqueue", "start", "pause", "stop", "dispose",
                                          // "volume", "session-init", "acat medi", "acat uifx", "active 1"
    std::vector<int16_t> captured;        // every played sample, in order
    AudioStreamFormat format = {0, 0, 0}; // of the last NewOutput

    void Forget(FakeAudioQueue* queue);

private:
    FakeAudioQueue* m_queue = nullptr;
    AudioSessionInterruptionListener m_listener = nullptr;
    void* m_listenerData = nullptr;
};
