#include "platform/AudioQueue.h"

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

// Sets SDL_AUDIODRIVER for one test and puts back what was there.
class AudioDriver
{
public:
    explicit AudioDriver(const char* driver)
    {
        const char* old = std::getenv("SDL_AUDIODRIVER");
        m_bHad = old != nullptr;
        m_Old = m_bHad ? old : "";
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    ~AudioDriver()
    {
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

struct Refills
{
    std::atomic<int> count{0};
    std::atomic<uint32_t> lastSize{0};
};

void Refill(void* userData, IAudioQueue* queue, AudioQueueBuffer* buffer)
{
    Refills* refills = static_cast<Refills*>(userData);
    refills->count++;
    refills->lastSize = buffer->dataSize;
    std::memset(buffer->audioData, 0, buffer->dataSize);
    queue->EnqueueBuffer(buffer);
}

const AudioStreamFormat kMono22050 = {22050, 1, 16};

TEST(AudioBackend, FallsBackToTheNullOutputWithoutADevice)
{
    AudioDriver driver("no_such_driver");
    Refills refills;
    EXPECT_EQ(nullptr, Audio_NewSdlOutput(kMono22050, &Refill, &refills));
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
        buffer->dataSize = 992;
        ASSERT_EQ(kAudioQueueOk, queue->EnqueueBuffer(buffer));
    }
    ASSERT_EQ(kAudioQueueOk, queue->Start());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (refills.count.load() < 10 && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    queue->Stop();
    const int after = refills.count.load();
    EXPECT_GE(after, 10);
    EXPECT_EQ(992u, refills.lastSize.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(after, refills.count.load()); // stopped means no more callbacks
}

} // namespace
