// The demo sounds the build made, read back the way the game reads them.
#include "MemFile.h"
#include "SoundData.h"
#include "StreamingProviderOGG.h"
#include "tools/SoundFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The sounds are read from the build folder, so they must have been generated before these tests
// run.
const std::string kSounds = std::string(TEST_BUILD_DIR) + "/gen/sounds/Sound/";

// Each name here must exist as a file. A new effect also has to meet the rate, channel and length
// checks below.
const char* const kEffects[] = {
    "button.wav",
    "shot_machine.wav",
    "shot_pistol.wav",
    "shot_helicopter.wav",
    "shot_ufo.wav",
    "launch_rocket.wav",
    "launch_mine.wav",
    "launch_shell.wav",
    "explode_projectile.wav",
    "explode_veh_small.wav",
    "explode_veh_big.wav",
    "explode_vehicle3.wav",
    "fireball_launch.wav",
    "fireball_blast.wav",
    "scream_male_1.wav",
    "scream_male_2.wav",
    "scream_male_3.wav",
    "scream_male_4.wav",
    "scream_fem_1.wav",
    "scream_fem_2.wav",
    "scream_fem_3.wav",
    "bite1.wav",
    "bite2.wav",
    "bite3.wav",
    "spawn_bonus.wav",
    "take_bonus.wav",
    "hit_crate.wav",
    "hit_rock.wav",
    "hit_vehicle.wav",
    "worm_roar.wav",
    "shot_octopus.wav",
};

const char* const kMusic[] = {"gameplay1.ogg", "gameplay2.ogg", "nitro.ogg",
                              "startmenu.ogg", "gameplay3.ogg", "killboss.ogg"};

TEST(DemoSounds, EveryEffectLoadsAsAMonoEffectAndOneIsAdpcm)
{
    // Counts files whose WAV format tag is 2, Microsoft ADPCM. The little-endian tag sits at byte
    // 20 when the format chunk comes first: 12 bytes of RIFF header and 8 of chunk header precede
    // it.
    int adpcm = 0;
    for (const char* name : kEffects)
    {
        // The first failed ASSERT ends the whole test, so the trace is what tells which file was
        // at fault.
        SCOPED_TRACE(name);
        std::vector<uint8_t> image;
        ASSERT_TRUE(soundfiles::ReadFile(kSounds + name, &image));
        SoundFX fx;
        ASSERT_EQ(1, fx.load(image.data(), int(image.size())));
        EXPECT_EQ(22050, fx.m_nRate);
        EXPECT_EQ(1, fx.m_nChannels);
        EXPECT_GT(fx.m_nLength, 1000u);
        // Every effect keeps a copy of its samples now: the format tag tells.
        adpcm += (image[20] | (image[21] << 8)) == 2 ? 1 : 0;
    }
    // Encoding another effect as ADPCM, or this one as PCM, means changing the expected count.
    EXPECT_EQ(1, adpcm);
}

TEST(DemoSounds, EveryTrackOpensAsAStream)
{
    for (const char* name : kMusic)
    {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(soundfiles::ReadFile(kSounds + name, &bytes));
        CMemoryFile* file = new CMemoryFile();
        // The test does not release the file object or this block itself, so the block must not
        // point into the vector, which frees its storage at the end of each pass.
        void* copy = std::malloc(bytes.size());
        std::memcpy(copy, bytes.data(), bytes.size());
        file->Attach(copy, int(bytes.size()));
        CStreamingProviderOGG stream(nullptr);
        ASSERT_EQ(1, stream.LoadStreamFromFile(file, name));
        EXPECT_EQ(256u, stream.GetStep()); // 22050 Hz
        stream.Start(false);
        std::vector<int16_t> out(496, 0);
        stream.UpdateBufferAdd(out.data(), 496);
        // One buffer of 496 samples must not exhaust the track. The samples themselves are not
        // checked.
        EXPECT_TRUE(stream.IsPlaying());
    }
}

} // namespace
