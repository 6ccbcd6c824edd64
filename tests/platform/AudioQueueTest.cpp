/*
 * Checks the audio queues against SDL drivers chosen by name, so no real sound device is needed. A
 * test sets the driver with AudioDriver, creates a queue with Refill as its callback, then
 * allocates, fills and enqueues buffers and starts it. Refill puts each buffer straight back, so a
 * few buffers circulate while the counters in Refills record what came through. AudioDriver has to
 * be declared before the queue, so that the queue is destroyed before audio is shut down and the
 * variable restored.
 */
#include "platform/AudioQueue.h"

#include "LogCapture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace
{

// Sets SDL_AUDIODRIVER for one test and puts back what was there; SDL
// audio is shut down around it so that the driver is the one given.
class AudioDriver
{
public:
    // Shutting down first makes the next output start SDL audio afresh and read the new variable.
    // The old value is copied before setenv can invalidate the pointer, and m_bHad tells an unset
    // variable from an empty one.
    explicit AudioDriver(const char* driver)
    {
        Audio_Shutdown();
        const char* old = std::getenv("SDL_AUDIODRIVER");
        m_bHad = old != nullptr;
        m_Old = m_bHad ? old : "";
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    // Shuts the test's driver down before restoring the variable, so the next user of SDL audio
    // starts with the earlier setting.
    ~AudioDriver()
    {
        Audio_Shutdown();
        if (m_bHad)
        {
            setenv("SDL_AUDIODRIVER", m_Old.c_str(), 1);
        }
        else
        {
            unsetenv("SDL_AUDIODRIVER");
        }
    }

private:
    bool m_bHad;
    std::string m_Old;
};

// Atomic because the test polls these while the callback may be running on SDL's audio thread.
struct Refills
{
    std::atomic<int> count{0};
    std::atomic<uint32_t> lastSize{0};
};

// Clears just the bytes in use and enqueues the same buffer again. dataSize stays as the test set
// it, so one buffer keeps coming round at the same size with no further allocation.
void Refill(void* userData, IAudioQueue* queue, AudioQueueBuffer* buffer)
{
    Refills* refills = static_cast<Refills*>(userData);
    refills->count++;
    refills->lastSize = buffer->dataSize;
    std::memset(buffer->audioData, 0, buffer->dataSize);
    queue->EnqueueBuffer(buffer);
}

// One channel at 16 bits is two bytes a sample, so the 992-byte buffers used below hold 496
// samples, about 22.5 ms of sound.
const AudioStreamFormat kMono22050 = {22050, 1, 16};

TEST(AudioBackend, FallsBackToTheNullOutputWithoutADevice)
{
    AudioDriver driver("no_such_driver");
    Refills refills;
    EXPECT_EQ(nullptr, Audio_NewSdlOutput(kMono22050, &Refill, &refills));
    // The same format and driver that just gave no SDL output must still give a usable queue when
    // asked for through the backend.
    std::unique_ptr<IAudioQueue> queue(Audio_GetBackend()->NewOutput(kMono22050, &Refill, &refills));
    ASSERT_NE(nullptr, queue);
    AudioQueueBuffer* buffer = nullptr;
    ASSERT_EQ(kAudioQueueOk, queue->AllocateBuffer(992, &buffer));
    EXPECT_EQ(992u, buffer->capacity);
    EXPECT_EQ(kAudioQueueOk, queue->EnqueueBuffer(buffer));
    EXPECT_EQ(kAudioQueueOk, queue->Start());
    EXPECT_EQ(kAudioQueueOk, queue->Pause());
    EXPECT_EQ(kAudioQueueOk, queue->Stop());
    EXPECT_EQ(0, refills.count.load()); // the null output never calls back
    // The fallback doesn't accept everything: 8-bit samples get no queue at all.
    EXPECT_EQ(nullptr, Audio_GetBackend()->NewOutput({22050, 1, 8}, &Refill, &refills));
}

TEST(AudioBackend, SdlHandsBackWholeQueueBuffersWhateverItsOwnBlockSize)
{
    AudioDriver driver("dummy");
    Refills refills;
    std::unique_ptr<IAudioQueue> queue(Audio_NewSdlOutput(kMono22050, &Refill, &refills));
    if (queue == nullptr)
    {
        GTEST_SKIP() << "SDL's dummy driver is not available";
    }
    for (int i = 0; i < 2; i++)
    {
        AudioQueueBuffer* buffer = nullptr;
        ASSERT_EQ(kAudioQueueOk, queue->AllocateBuffer(992, &buffer));
        // Set by hand before the first enqueue, since Refill takes the number of bytes to clear
        // from it.
        buffer->dataSize = 992;
        ASSERT_EQ(kAudioQueueOk, queue->EnqueueBuffer(buffer));
    }
    ASSERT_EQ(kAudioQueueOk, queue->Start());
    // Ten buffers last about 225 ms; the five seconds only bound the wait on a slow machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (refills.count.load() < 10 && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    queue->Stop();
    const int after = refills.count.load();
    EXPECT_GE(after, 10);
    EXPECT_EQ(992u, refills.lastSize.load());
    // Longer than two buffers of 22.5 ms, so a queue that was still running would have called back
    // by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(after, refills.count.load()); // stopped means no more callbacks
}

TEST(AudioBackend, RebuildKeepsSdlAudioAndItsDeviceUntilTheFormatChanges)
{
    AudioDriver driver("dummy");
    Refills refills;
    std::unique_ptr<IAudioQueue> queue(Audio_NewSdlOutput(kMono22050, &Refill, &refills));
    if (queue == nullptr)
    {
        GTEST_SKIP() << "SDL's dummy driver is not available";
    }
    // Taken once the first device is open, so the later checks compare differences and don't
    // depend on earlier tests.
    const AudioDeviceStats first = Audio_GetDeviceStats();
    for (int i = 0; i < 2; i++)
    {
        AudioQueueBuffer* buffer = nullptr;
        ASSERT_EQ(kAudioQueueOk, queue->AllocateBuffer(992, &buffer));
        buffer->dataSize = 992;
        ASSERT_EQ(kAudioQueueOk, queue->EnqueueBuffer(buffer));
    }
    ASSERT_EQ(kAudioQueueOk, queue->Start());
    queue.reset(); // the rebuild: gone while playing
    EXPECT_NE(0u, SDL_WasInit(SDL_INIT_AUDIO));

    // The same format takes the same device back, paused and with nothing
    // of the old queue's left in it.
    Refills again;
    queue.reset(Audio_NewSdlOutput(kMono22050, &Refill, &again));
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ(first.opens, Audio_GetDeviceStats().opens);
    EXPECT_EQ(first.closes, Audio_GetDeviceStats().closes);
    ASSERT_EQ(kAudioQueueOk, queue->Start());
    // Nothing has been enqueued on the new queue yet, and 80 ms is more than three buffers' time,
    // so a callback counted here could only come from a leftover buffer.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(0, again.count.load()) << "a buffer of the old queue came back";
    AudioQueueBuffer* buffer = nullptr;
    ASSERT_EQ(kAudioQueueOk, queue->AllocateBuffer(992, &buffer));
    buffer->dataSize = 992;
    ASSERT_EQ(kAudioQueueOk, queue->EnqueueBuffer(buffer));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (again.count.load() < 3 && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(again.count.load(), 3); // and it plays
    // Released first, because reset with a new output would create that one while the old queue
    // still existed.
    queue.reset();

    // Another format needs another device.
    queue.reset(Audio_NewSdlOutput({44100, 2, 16}, &Refill, &again));
    ASSERT_NE(nullptr, queue);
    // One more open and one more close than at the start: the old device was given up and a single
    // new one took its place.
    EXPECT_EQ(first.opens + 1, Audio_GetDeviceStats().opens);
    EXPECT_EQ(first.closes + 1, Audio_GetDeviceStats().closes);
}

TEST(AudioBackend, MissingDeviceIsSaidOnceAndNotTriedAgain)
{
    AudioDriver driver("no_such_driver");
    ScopedLogCapture log;
    Refills refills;
    // Six requests in all, half directly to SDL and half through the backend, and together they
    // may log only one line.
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(nullptr, Audio_NewSdlOutput(kMono22050, &Refill, &refills));
        std::unique_ptr<IAudioQueue> silent(Audio_GetBackend()->NewOutput(kMono22050, &Refill, &refills));
        EXPECT_NE(nullptr, silent);
    }
    ASSERT_EQ(1u, log.Lines().size()) << log.All();
    // Position 0 means that the line begins with this word.
    EXPECT_EQ(0u, log.Lines()[0].find("Audio")) << log.All();
    EXPECT_NE(std::string::npos, log.Lines()[0].find("runs silent")) << log.All();
}

} // namespace
