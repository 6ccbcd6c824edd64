// The mixer on SDL's real callback thread (the dummy driver plays at real
// time into nothing) while the main thread starts, stops, unloads and
// changes volumes. Run under ThreadSanitizer.
#include "Sound.h"
#include "SoundData.h"
#include "StreamingProviderOGG.h"
#include "platform/AudioQueue.h"
#include "src/SoundFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// The default backend, with the buffer callback counted.
class CountingBackend : public IAudioBackend
{
public:
    CountingBackend() { Audio_SetBackend(this); }
    ~CountingBackend() override { Audio_SetBackend(nullptr); }

    IAudioQueue* NewOutput(const AudioStreamFormat& format, AudioQueueOutputCallback callback,
                           void* userData) override
    {
        m_Callback = callback;
        m_UserData = userData;
        IAudioQueue* queue = Audio_NewSdlOutput(format, &CountingBackend::Trampoline, this);
        sdl = sdl || queue != nullptr;
        return queue;
    }
    IAudioSession* Session() override { return &m_Session; }

    std::atomic<int> callbacks{0};
    bool sdl = false;

private:
    static void Trampoline(void* self, IAudioQueue* queue, AudioQueueBuffer* buffer)
    {
        CountingBackend* backend = static_cast<CountingBackend*>(self);
        backend->callbacks++;
        backend->m_Callback(backend->m_UserData, queue, buffer);
    }
    struct QuietSession : IAudioSession
    {
        int Initialize(AudioSessionInterruptionListener, void*) override { return 0; }
        int SetProperty(uint32_t, uint32_t) override { return 0; }
        int SetActive(bool) override { return 0; }
    };
    AudioQueueOutputCallback m_Callback = nullptr;
    void* m_UserData = nullptr;
    QuietSession m_Session;
};

TEST(SoundStress, MainThreadChangesEverythingWhileTheCallbackMixes)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    CountingBackend backend;

    Sound sound;
    ASSERT_EQ(1, sound.open(22050, 16, false, 1, 8));
    if (!backend.sdl)
    {
        GTEST_SKIP() << "SDL has no audio driver here";
    }

    const std::vector<uint8_t> ogg = soundtest::OggOf(soundfiles::Sine(330, 0.3, 22050, 1, 0.3), 22050, 1);
    ASSERT_FALSE(ogg.empty());
    CStreamingProviderOGG stream(nullptr);
    ASSERT_EQ(1, stream.LoadStreamFromFile(soundtest::FileOver(ogg), "stress.ogg"));

    // Lets a whole mix run after this thread's last call, with no other call
    // between that takes the mix mutex: such a call would order the two, so
    // a call that lost its own lock would go unseen. With the pause, the
    // mix and the unlocked change race and ThreadSanitizer says so.
    auto letAMixRun = [&backend]
    {
        const int start = backend.callbacks.load();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        while (backend.callbacks.load() < start + 2 && std::chrono::steady_clock::now() < limit)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    int round = 0;
    while (std::chrono::steady_clock::now() < until)
    {
        // Each round pauses after one of its four steps, in turn; the
        // changes of the second step take turns so that each of them is
        // paused after within 20 rounds.
        const int pauseAfter = round % 4;
        // An effect whose image is freed right after its voices are stopped,
        // as unloading an effect slot does.
        std::vector<uint8_t>* image =
            new std::vector<uint8_t>(soundfiles::MakePcmWave(22050, 1, 16, std::vector<int16_t>(800, 4000)));
        SoundFX* fx = new SoundFX();
        ASSERT_EQ(1, fx->load(image->data(), int(image->size())));
        fx->loop(round % 3 == 0);
        for (int i = 0; i < 4; i++)
        {
            sound.playSFX(fx);
        }
        if (pauseAfter == 0)
        {
            letAMixRun();
        }
        switch (round % 5)
        {
        case 0:
            sound.playMusicStreamingModule(&stream, 128, true, FIXED_FLOAT::FromRaw(64));
            break;
        case 1:
        {
            std::lock_guard<std::mutex> mix(sound.MixMutex());
            stream.StopWithFadeOut(FIXED_FLOAT::FromRaw(16));
            break;
        }
        case 2:
            sound.stopChannel(1 + round % 8);
            break;
        case 3:
            sound.stopMusicStreamingModule(&stream);
            break;
        default:
            sound.stopSFX();
            break;
        }
        if (pauseAfter == 1)
        {
            letAMixRun();
        }
        if (round % 40 == 39)
        {
            sound.suspend();
            sound.resume();
        }
        sound.volumeSFX(unsigned(round % 65));
        if (pauseAfter == 2)
        {
            letAMixRun();
        }
        sound.stopSample(fx);
        if (pauseAfter == 3)
        {
            letAMixRun();
        }
        delete fx;
        delete image;
        round++;
    }
    sound.stopMusicStreamingModule(&stream);
    sound.close();
    EXPECT_GT(backend.callbacks.load(), 20);
    EXPECT_GT(round, 20);
}

} // namespace
