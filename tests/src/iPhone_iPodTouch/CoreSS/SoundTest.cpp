/*
 * Checks the mixing, voice choice, opening limits and output lifecycle of Sound, nearly always
 * against a fake audio backend. Mixing tests wrap generated samples in a wave image, start voices
 * with playSFX, pump buffers by hand and compare the captured samples exactly. Lifecycle tests
 * instead compare the log of queue and session calls, so the order of those calls is part of what
 * they fix. Two buffers are already queued before a test changes anything, so a new voice is first
 * heard in the third buffer pumped. The test without a sound device does without the fake and goes
 * through SDL.
 */
#include "Sound.h"

#include "SoundData.h"
#include "platform/FakeAudio.h"
#include "tools/SoundFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// One mono buffer: 992 bytes of 16-bit samples. Play skips by this number, so it must match what
// open gives for the rate in SetUp.
const int kBufferSamples = 496; // 22050 Hz mono

// A loaded effect together with the image it plays from.
struct Effect
{
    // Declared before fx so that it is destroyed after it. It must not be resized once fx is
    // loaded, since that could move the bytes being played.
    std::vector<uint8_t> image;
    SoundFX fx;
};

std::unique_ptr<Effect> MakeEffect(int rate, int channels, int bits, const std::vector<int16_t>& samples)
{
    // Held on the heap so that the address of fx, which tests hand to playSFX, stays the same when
    // the pointer is moved into a vector.
    auto effect = std::unique_ptr<Effect>(new Effect);
    effect->image = soundfiles::MakePcmWave(rate, channels, bits, samples);
    EXPECT_EQ(1, effect->fx.load(effect->image.data(), int(effect->image.size())));
    return effect;
}

class SoundMixer : public ::testing::Test
{
protected:
    // One tracker voice takes channel 0, so the eight effect voices are channels 1 to 8 and the
    // first effect played returns 1.
    void SetUp() override { ASSERT_EQ(1, sound.open(22050, 16, false, 1, 8)); }

    // Plays the two buffers primed at open, then count buffers mixed since.
    std::vector<int16_t> Play(int count)
    {
        // The first two buffers pumped were mixed before this call, also on a second Play in the
        // same test, and are dropped. What is returned was mixed during the call, so sample 0 is
        // the first sample of a voice started just before it.
        backend.captured.clear();
        backend.Pump(2 + count);
        return std::vector<int16_t>(backend.captured.begin() + 2 * kBufferSamples, backend.captured.end());
    }

    // Declared before sound so that it is there when sound opens and is destroyed after it.
    FakeAudioBackend backend;
    Sound sound;
};

struct MixCase
{
    const char* name;
    int rate;
    int channels;
    int bits;
    // Interleaved for stereo: eight values make four frames.
    std::vector<int16_t> samples;
    unsigned volume;
    unsigned master;
    std::vector<int16_t> expected; // the first output samples
};

TEST_F(SoundMixer, OneVoiceMixesBitExact)
{
    const std::vector<int16_t> ramp = {1000, -2000, 3000, -4000, 5000, -6000, 7000, -8000};
    // At unity both volumes are 64; a volume of 32 gives 1000 x 32 / 64 = 500. At 44100 Hz eight
    // frames last only four output samples, and the zeros after them show that the voice went
    // quiet at its end. The 8-bit values are multiples of 256, so they lose nothing when the wave
    // is stored in 8 bits.
    const MixCase cases[] = {
        {"16-bit mono at unity",
         22050,
         1,
         16,
         ramp,
         64,
         64,
         {1000, -2000, 3000, -4000, 5000, -6000, 7000, -8000}},
        {"half volume", 22050, 1, 16, ramp, 32, 64, {500, -1000, 1500, -2000, 2500, -3000, 3500, -4000}},
        {"11025 Hz repeats each frame",
         11025,
         1,
         16,
         ramp,
         64,
         64,
         {1000, 1000, -2000, -2000, 3000, 3000, -4000, -4000}},
        {"44100 Hz takes every second frame",
         44100,
         1,
         16,
         ramp,
         64,
         64,
         {1000, 3000, 5000, 7000, 0, 0, 0, 0}},
        {"stereo sample plays its left channel",
         22050,
         2,
         16,
         ramp,
         64,
         64,
         {1000, 3000, 5000, 7000, 0, 0, 0, 0}},
        {"stereo at 11025 Hz keeps to the left channel",
         11025,
         2,
         16,
         ramp,
         64,
         64,
         {1000, 1000, 3000, 3000, 5000, 5000, 7000, 7000}},
        {"8-bit mono",
         22050,
         1,
         8,
         {256, -512, 32512, -32768},
         64,
         64,
         {256, -512, 32512, -32768, 0, 0, 0, 0}},
    };
    for (const MixCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto effect = MakeEffect(c.rate, c.channels, c.bits, c.samples);
        sound.volumeSFX(c.master);
        effect->fx.m_nVolume = int(c.volume);
        ASSERT_EQ(1, sound.playSFX(&effect->fx));
        std::vector<int16_t> out = Play(1);
        ASSERT_GE(out.size(), c.expected.size());
        EXPECT_EQ(c.expected, std::vector<int16_t>(out.begin(), out.begin() + long(c.expected.size())));
        // Frees voice 1 for the next case, which expects it again, before the effect and its
        // samples are destroyed at the end of this round.
        sound.stopSFX();
    }
}

TEST_F(SoundMixer, VolumeFollowsMaster)
{
    // Play(1) mixes three buffers, 1488 samples, so 2000 keep the voice running for the second
    // volume change.
    auto effect = MakeEffect(22050, 1, 16, std::vector<int16_t>(2000, 6400));
    effect->fx.m_nVolume = 48;
    ASSERT_EQ(1, sound.playSFX(&effect->fx));
    // Changed after the voice has started: the master volume must reach voices already playing,
    // not just new ones.
    sound.volumeSFX(32); // effective 48 x 32 / 64 = 24
    std::vector<int16_t> out = Play(1);
    EXPECT_EQ(6400 * 24 / 64, out[0]);
    sound.volumeSFX(200); // capped at 64
    EXPECT_EQ(48u, sound.channel(1)->m_nEffectiveVolume);
}

TEST_F(SoundMixer, ManyLoudVoicesClampInsteadOfWrapping)
{
    auto high = MakeEffect(22050, 1, 16, std::vector<int16_t>(1000, 30000));
    auto low = MakeEffect(22050, 1, 16, std::vector<int16_t>(1000, -30000));
    // The sum is 4 x 30000 = 120000, far above the 16-bit range, and must come out as 32767. The
    // eight low voices sum to -240000 and must give -32768.
    for (int i = 0; i < 4; i++)
    {
        ASSERT_GE(sound.playSFX(&high->fx), 1);
    }
    std::vector<int16_t> out = Play(1);
    EXPECT_EQ(32767, out[0]);
    sound.stopSFX();
    for (int i = 0; i < 8; i++)
    {
        ASSERT_GE(sound.playSFX(&low->fx), 1);
    }
    out = Play(1);
    EXPECT_EQ(-32768, out[0]);
}

TEST_F(SoundMixer, LoopWrapKeepsTheFraction)
{
    // 3 frames at 33075 Hz: step 384 (1.5 frames), end 768. Positions run
    // 0, 384, 768 -> 0, 384, ... so the pattern repeats without a stall.
    auto effect = MakeEffect(33075, 1, 16, {100, 200, 300});
    effect->fx.loop(true);
    ASSERT_EQ(1, sound.playSFX(&effect->fx));
    EXPECT_EQ(384u, uint32_t((int64_t(33075) * 256) / 22050));
    std::vector<int16_t> out = Play(1);
    const std::vector<int16_t> expected = {100, 200, 100, 200, 100, 200};
    EXPECT_EQ(expected, std::vector<int16_t>(out.begin(), out.begin() + 6));
    // 5 frames at 44100 Hz: step 512, end 1280: 0, 2, 4, then 6 - 5 = 1 (the
    // half frame left over carries into the next round), 3, 0 ...
    sound.stopSFX();
    auto odd = MakeEffect(44100, 1, 16, {10, 11, 12, 13, 14});
    odd->fx.loop(true);
    ASSERT_EQ(1, sound.playSFX(&odd->fx));
    out = Play(1);
    // In 1/256 frames the positions are 0, 512, 1024, then 1536 - 1280 = 256, 768, and 1280 - 1280
    // = 0. A wrap that went back to 0 each time would give 10 after 14 instead of 11.
    const std::vector<int16_t> wrapped = {10, 12, 14, 11, 13, 10, 12, 14};
    EXPECT_EQ(wrapped, std::vector<int16_t>(out.begin(), out.begin() + 8));
}

TEST_F(SoundMixer, VoiceStopsAtItsEndAndIsReused)
{
    auto shortOne = MakeEffect(22050, 1, 16, {500, 500, 500});
    ASSERT_EQ(1, sound.playSFX(&shortOne->fx));
    std::vector<int16_t> out = Play(1);
    // The last of the three samples is still played; the voice falls silent from the fourth output
    // sample on.
    EXPECT_EQ(500, out[2]);
    EXPECT_EQ(0, out[3]);
    EXPECT_TRUE(sound.channel(1)->m_bStopped);
    // The free voice is the first one again.
    EXPECT_EQ(1, sound.playSFX(&shortOne->fx));
}

TEST_F(SoundMixer, HighRateStepDoesNotOverflow)
{
    // 44100 Hz at double speed: rate x 65536 is beyond 32 bits.
    auto effect = MakeEffect(44100, 1, 16, std::vector<int16_t>(4000, 1234));
    // 128 is normal speed, so 255 is just under double: 44100 x 255 / 128 = 87855 Hz, and the step
    // is 87855 x 256 / 22050 = 1019.
    effect->fx.m_nSpeed = 255;
    ASSERT_EQ(1, sound.playSFX(&effect->fx));
    Play(1);
    Channel* voice = sound.channel(1);
    EXPECT_EQ(uint32_t((int64_t(44100) * 255 / 128) * 256 / 22050), voice->m_nStep);
    // The product 87855 x 65536 cut to 32 bits would lead to a step of about 259, which this lower
    // bound also catches.
    EXPECT_GT(voice->m_nStep, 1000u);
}

TEST_F(SoundMixer, NinthEffectStealsTheShortestBusyVoice)
{
    std::vector<std::unique_ptr<Effect>> effects;
    const int lengths[8] = {9000, 7000, 8000, 3000, 9500, 3000, 8800, 9900};
    // Nothing is pumped here, so all eight voices stay busy at their start and only their lengths
    // tell them apart.
    for (int i = 0; i < 8; i++)
    {
        effects.push_back(MakeEffect(22050, 1, 16, std::vector<int16_t>(size_t(lengths[i]), 1)));
        ASSERT_EQ(1 + i, sound.playSFX(&effects.back()->fx));
    }
    auto ninth = MakeEffect(22050, 1, 16, std::vector<int16_t>(100, 1));
    EXPECT_EQ(1 + 3, sound.playSFX(&ninth->fx)); // first of the two shortest
    // The stolen voice now has the new effect's end, in 1/256 frames.
    EXPECT_EQ(100u * 256, sound.channel(4)->m_nEnd);
}

TEST_F(SoundMixer, StealingTakesTheFirstVoiceWhenEverySampleIsVeryLong)
{
    // Ends at or above 2^28 - 1 are never "shorter" than the search start.
    SoundFX huge;
    static const int16_t silence[4] = {0, 0, 0, 0};
    // The fields are filled by hand because no real image of this length is needed. Only four
    // samples stand behind the claimed length, so this test must not pump any buffers.
    huge.m_pData = silence;
    huge.m_nRate = 22050;
    huge.m_nLength = (1u << 20); // end = 2^28
    for (int i = 0; i < 8; i++)
    {
        ASSERT_EQ(1 + i, sound.playSFX(&huge));
        // The ends fall from 2^28 + 8 on the first voice to 2^28 + 1 on the last. A plain search
        // for the smallest would take voice 8; the limited one finds none and falls back to voice
        // 1.
        sound.channel(1 + i)->m_nEnd = (uint64_t(1) << 28) + uint64_t(8 - i);
    }
    EXPECT_EQ(1, sound.playSFX(&huge));
}

TEST(SoundOpen, ParametersAreLimited)
{
    struct Case
    {
        int rate;
        bool stereo;
        int tracker;
        int effects;
        int expectRate;
        int expectTracker;
        int expectEffects;
        int expectBufferBytes;
    };
    // 48000 Hz falls back to 22050, tracker voices are kept within 1 to 3 and effect voices within
    // 8 to 64. The buffer grows with rate and channels: 992 bytes for 22050 Hz mono, 1984 for
    // stereo or for 44100 Hz mono.
    const Case cases[] = {
        {22050, false, 1, 8, 22050, 1, 8, 992}, {48000, false, 1, 8, 22050, 1, 8, 992},
        {11025, false, 1, 8, 11025, 1, 8, 496}, {44100, false, 1, 8, 44100, 1, 8, 1984},
        {22050, true, 1, 8, 22050, 1, 8, 1984}, {22050, false, 0, 100, 22050, 1, 64, 992},
        {22050, false, 7, 2, 22050, 3, 8, 992},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        FakeAudioBackend backend;
        Sound sound;
        ASSERT_EQ(1, sound.open(c.rate, 16, c.stereo, c.tracker, c.effects));
        EXPECT_EQ(c.expectRate, sound.GetRate());
        EXPECT_EQ(c.expectTracker, sound.GetNumTrackerVoices());
        EXPECT_EQ(c.expectEffects, sound.GetNumEffectVoices());
        EXPECT_EQ(c.expectBufferBytes, sound.GetBufferLength());
        EXPECT_EQ(c.expectRate, backend.format.sampleRate);
        EXPECT_EQ(c.stereo ? 2 : 1, backend.format.channels);
        // Channels count from 0, tracker voices first, so this number is one past the last.
        EXPECT_EQ(nullptr, sound.channel(c.expectTracker + c.expectEffects));
        EXPECT_EQ(0, sound.open(c.rate, 16, c.stereo, c.tracker, c.effects)); // already open
    }
}

TEST(SoundOpen, OpensSilentWhenThereIsNoSoundDevice)
{
    // No fake backend: the default one, with a driver SDL does not know.
    const char* old = std::getenv("SDL_AUDIODRIVER");
    // Copied because setenv may change or free the text that getenv returned. The old pointer is
    // still compared with null later, to tell an unset variable from an empty one.
    const std::string saved = old != nullptr ? old : "";
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    {
        Sound sound;
        // A missing device is not a failed open: effects still get their voices, they are just not
        // heard.
        EXPECT_EQ(1, sound.open(22050, 16, false, 1, 8));
        auto effect = MakeEffect(22050, 1, 16, {1, 2, 3});
        EXPECT_EQ(1, sound.playSFX(&effect->fx));
    }
    if (old != nullptr)
    {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    }
    else
    {
        unsetenv("SDL_AUDIODRIVER");
    }
}

TEST(SoundOpen, FailsCleanlyWhenTheQueueCannotBeMade)
{
    struct Case
    {
        bool failNew;
        int allocations;
        int startResult;
    };
    // The queue cannot be made, then the second of its two buffers cannot be allocated, then the
    // start fails. Each later case gets one stage further, so there is more to undo.
    const Case cases[] = {{true, -1, 0}, {false, 1, 0}, {false, -1, kAudioQueueError}};
    for (const Case& c : cases)
    {
        FakeAudioBackend backend;
        backend.failNewOutput = c.failNew;
        backend.allocationsLeft = c.allocations;
        backend.startResults.push_back(c.startResult);
        Sound sound;
        EXPECT_EQ(0, sound.open(22050, 16, false, 1, 8));
        EXPECT_FALSE(sound.IsOpened());
        SoundFX fx;
        EXPECT_EQ(-1, sound.playSFX(&fx));
        // A queue that was made before the failure must be gone again.
        EXPECT_EQ(nullptr, backend.Queue());
    }
}

TEST(SoundStereoOutput, PanSplitsTheGain)
{
    FakeAudioBackend backend;
    Sound sound;
    ASSERT_EQ(1, sound.open(22050, 16, true, 1, 8));
    auto effect = MakeEffect(22050, 1, 16, std::vector<int16_t>(3000, 6400));
    effect->fx.m_nPan = 192; // right gain 2 x 64 x 192 / 256 = 96, left 32
    ASSERT_EQ(1, sound.playSFX(&effect->fx));
    backend.Pump(3);
    // Here 992 counts samples, not bytes: 496 stereo frames of two samples each. The third buffer
    // is the first one mixed with the effect.
    const int16_t* frame = backend.captured.data() + 2 * 992;
    EXPECT_EQ(6400 * 32 / 64, frame[0]);
    EXPECT_EQ(6400 * 96 / 64, frame[1]);
}

// The lifecycle, seen as the calls the output makes on the queue and session.
class SoundLifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(1, sound.open(22050, 16, false, 1, 8));
        // Drops the calls made by open, so each test sees only its own.
        backend.log.clear();
    }
    std::string Log() const
    {
        std::string all;
        for (const std::string& entry : backend.log)
        {
            all += (all.empty() ? "" : ",") + entry;
        }
        return all;
    }
    FakeAudioBackend backend;
    Sound sound;
};

// The calls that replace the queue: the old one goes, and a new one gets two buffers before it
// starts. Unlike at open, no volume is set.
const char* const kRebuild = "dispose,new,alloc,enqueue,alloc,enqueue,start";

TEST_F(SoundLifecycle, OpenSetsTheEffectsCategoryTwice)
{
    // A backend and Sound of its own, since SetUp has already cleared the log of the fixture's
    // open.
    FakeAudioBackend fresh;
    Sound other;
    ASSERT_EQ(1, other.open(22050, 16, false, 1, 8));
    std::string all;
    for (const std::string& entry : fresh.log)
    {
        all += (all.empty() ? "" : ",") + entry;
    }
    EXPECT_EQ(
        "session-init,acat uifx,active 1,acat uifx,active 1,new,alloc,enqueue,alloc,enqueue,volume,start",
        all);
    EXPECT_FLOAT_EQ(1.0f, fresh.Queue()->Volume());
}

TEST_F(SoundLifecycle, SuspendPausesAndResumeRebuilds)
{
    sound.suspend();
    // A second suspend must not pause again, so the log holds a single pause.
    sound.suspend();
    EXPECT_EQ("pause", Log());
    EXPECT_TRUE(sound.IsSuspended());
    backend.log.clear();
    sound.resume();
    EXPECT_EQ(std::string("stop,acat uifx,active 1,") + kRebuild, Log());
    EXPECT_FALSE(sound.IsSuspended());
    EXPECT_TRUE(backend.Queue()->IsRunning());
    backend.log.clear();
    sound.resume(); // not suspended: nothing
    EXPECT_EQ("", Log());
}

TEST_F(SoundLifecycle, MusicOnAddsTheMediaCategoryFirst)
{
    sound.MusicON(true);
    // The media category needs music switched on and a volume above zero. With the volume at 0
    // below, resume asks only for the effects category although music is still on.
    sound.SetMusicVolume(95);
    sound.suspend();
    backend.log.clear();
    sound.resume();
    EXPECT_EQ(std::string("stop,acat medi,active 1,acat uifx,active 1,") + kRebuild, Log());
    sound.SetMusicVolume(0);
    sound.suspend();
    backend.log.clear();
    sound.resume();
    EXPECT_EQ(std::string("stop,acat uifx,active 1,") + kRebuild, Log());
}

TEST_F(SoundLifecycle, StartThatFindsNoSessionIsRetriedOnce)
{
    sound.suspend();
    // Only one failure is queued, so the second start succeeds. Between the two the session is set
    // up again, but the queue is not rebuilt.
    backend.startResults.push_back(kAudioSessionNotInitialized);
    backend.log.clear();
    sound.resume();
    EXPECT_EQ(std::string("stop,acat uifx,active 1,") + kRebuild + ",acat uifx,active 1,start", Log());
    EXPECT_TRUE(backend.Queue()->IsRunning());
}

TEST_F(SoundLifecycle, InterruptionSuspendsAndItsEndRebuilds)
{
    backend.Interrupt(kAudioSessionBeginInterruption);
    EXPECT_EQ("pause", Log());
    EXPECT_TRUE(sound.IsInterrupted());
    backend.log.clear();
    sound.resume(); // refused while interrupted
    EXPECT_EQ("", Log());
    // The end of the interruption brings the output back by itself, with no call to resume from
    // the test.
    backend.Interrupt(kAudioSessionEndInterruption);
    EXPECT_EQ(std::string("stop,acat uifx,active 1,") + kRebuild, Log());
    EXPECT_FALSE(sound.IsInterrupted());
    EXPECT_FALSE(sound.IsSuspended());
}

TEST_F(SoundLifecycle, InterruptionWhileSuspendedOnlyMarksTheStateAndItsEndRestarts)
{
    sound.suspend();
    backend.log.clear();
    backend.Interrupt(kAudioSessionBeginInterruption);
    EXPECT_EQ("", Log());
    EXPECT_TRUE(sound.IsSuspended());
    backend.Interrupt(kAudioSessionEndInterruption);
    // Output comes back even though it was suspended before the interruption.
    EXPECT_EQ(std::string("stop,acat uifx,active 1,") + kRebuild, Log());
    EXPECT_TRUE(backend.Queue()->IsRunning());
}

TEST_F(SoundLifecycle, SuspendedCallbackDoesNotRefill)
{
    sound.suspend();
    // Started directly on the queue, so sound still counts as suspended while its two buffers play
    // out.
    backend.Queue()->Start(); // a buffer handed back after the pause
    EXPECT_EQ(1, backend.Pump(1));
    EXPECT_EQ(1, backend.Queue()->QueuedCount());
    // Five are asked for but one is left, so one is played.
    EXPECT_EQ(1, backend.Pump(5));
    EXPECT_EQ(0, backend.Queue()->QueuedCount()); // ran dry
}

TEST_F(SoundLifecycle, ResumeWithoutBuffersStaysSilentUntilTheNextResume)
{
    sound.suspend();
    // Enough for the first of the two buffers; the second allocation fails.
    backend.allocationsLeft = 1;
    sound.resume();
    // Either no queue at all or one that is not running will do.
    EXPECT_FALSE(backend.Queue() != nullptr && backend.Queue()->IsRunning());
    backend.allocationsLeft = -1;
    // resume does nothing unless sound is suspended, so it is suspended again first.
    sound.suspend();
    sound.resume();
    ASSERT_NE(nullptr, backend.Queue());
    EXPECT_TRUE(backend.Queue()->IsRunning());
}

TEST_F(SoundLifecycle, CloseDisposesAndRefusesFurtherEffects)
{
    sound.close();
    EXPECT_EQ("stop,dispose", Log());
    auto effect = MakeEffect(22050, 1, 16, {1, 2, 3});
    EXPECT_EQ(-1, sound.playSFX(&effect->fx));
}

} // namespace
