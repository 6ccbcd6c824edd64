// The real SDL path: SDL's disk driver writes what the device would play,
// so an effect and a music fade-in can be heard in the file.
#include "Sound.h"
#include "SoundData.h"
#include "StreamingProviderOGG.h"
#include "platform/AudioQueue.h"
#include "src/SoundFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

TEST(SoundDevice, DiskDriverCarriesAnEffectAndAMusicFadeIn)
{
    const std::string out = std::string(TEST_BUILD_DIR) + "/sound_disk_" + std::to_string(getpid()) + ".raw";
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = previous != nullptr ? previous : "";
    // SDL audio outlives the queues: start it afresh on the disk driver.
    Audio_Shutdown();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);

    const std::vector<uint8_t> ogg = soundtest::OggOf(soundfiles::Sine(440, 1.0, 22050, 1, 0.4), 22050, 1);
    ASSERT_FALSE(ogg.empty());
    CStreamingProviderOGG music(nullptr);
    ASSERT_EQ(1, music.LoadStreamFromFile(soundtest::FileOver(ogg), "music.ogg"));
    std::vector<uint8_t> click =
        soundfiles::MakePcmWave(22050, 1, 16, soundfiles::Sine(1200, 0.1, 22050, 1, 0.5));
    SoundFX fx;
    ASSERT_EQ(1, fx.load(click.data(), int(click.size())));

    std::vector<uint8_t> raw;
    {
        Sound sound;
        ASSERT_EQ(1, sound.open(22050, 16, false, 1, 8));
        EXPECT_EQ(1, sound.playSFX(&fx));
        sound.playMusicStreamingModule(&music, 128, true, FIXED_FLOAT::FromRaw(128));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        sound.stopMusicStreamingModule(&music);
        sound.close();
    }
    Audio_Shutdown(); // closes the device, and with it the file
    if (saved.empty())
    {
        unsetenv("SDL_AUDIODRIVER");
    }
    else
    {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    }
    ASSERT_TRUE(soundfiles::ReadFile(out, &raw));
    std::remove(out.c_str());
    if (raw.empty())
    {
        GTEST_SKIP() << "SDL's disk driver is not available";
    }
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    ASSERT_GT(samples.size(), 22050u / 4);
    int peak = 0;
    for (int16_t s : samples)
    {
        peak = std::max(peak, std::abs(int(s)));
    }
    EXPECT_GT(peak, 4000);  // not silent
    EXPECT_LT(peak, 32767); // not clipped
    // The click sits at the start; later the music has faded in.
    std::vector<int16_t> late(samples.begin() + long(samples.size() * 3 / 4), samples.end());
    EXPECT_GT(soundtest::Rms(late), 2000.0);
}

} // namespace
