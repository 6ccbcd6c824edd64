/*
 * Runs the sound system on a fake audio backend that logs what reaches the output, with sounds
 * taken from a pack built for the test. Effects load whole into numbered slots and play on voices
 * that remember their slot, while streams have slots of their own, found by name. The sound and
 * music switches, the two volumes and the pause state decide what may play and when the output
 * queue is rebuilt. Tests clear the backend's log just before the step they examine, because
 * setting up writes to it too. The last test has no output at all and checks the default answers.
 */
#include "iPhoneSoundSystem.h"

#include "LogCapture.h"
#include "Sound.h"
#include "SoundData.h"
#include "StreamingProviderOGG.h"
#include "platform/FakeAudio.h"
#include "src/SoundFixtures.h"
#include "src/SoundTestGame.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace
{

// 2000 samples at 22050 per second last about 0.09 seconds, so a voice playing this ends soon
// unless it loops.
std::vector<uint8_t> ShortWave()
{
    return soundfiles::MakePcmWave(22050, 1, 16, std::vector<int16_t>(2000, 3000));
}

class SoundSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::map<std::string, std::vector<uint8_t>> files;
        files["Sound\\fx.wav"] = ShortWave();
        // Sixty equal bytes are no WAVE header, so this file is found in the pack but cannot be
        // parsed.
        files["Sound\\broken.wav"] = std::vector<uint8_t>(60, 1);
        files["Sound\\tune.ogg"] = soundtest::OggOf(soundfiles::Sine(440, 0.5, 22050, 1, 0.4), 22050, 1);
        // The very same Ogg data under another ending, so a refusal can only come from the name.
        files["Sound\\tune.mp3"] = files["Sound\\tune.ogg"];
        files["Sound\\stereo.ogg"] = soundtest::OggOf(soundfiles::Sine(440, 0.5, 22050, 2, 0.4), 22050, 2);
        files["Sound\\wave.wav"] = ShortWave();
        // Without the encoder the data comes back empty. Stopping here names the cause instead of
        // letting later tests fail for no clear reason.
        ASSERT_FALSE(files["Sound\\tune.ogg"].empty()) << "oggenc is needed";
        ASSERT_EQ(1, game.MakePack(files));
        ASSERT_EQ(1, system.Initialize());
        system.SoundON(true);
        system.MusicON(true);
    }

    char* Name(const char* name)
    {
        names.push_back(game.Path(name));
        // Adding to the end of a deque does not move the strings already in it, so pointers handed
        // out earlier stay valid. In a vector, growth could move them.
        return &names.back()[0];
    }

    // Members are destroyed in reverse order, so the backend and the game outlive the sound system
    // that is declared after them.
    FakeAudioBackend backend;
    CSoundTestGame game;
    CiPhoneSoundSystem system{&game};
    std::deque<std::string> names; // keeps every name's address
};

TEST_F(SoundSystem, EffectSlotsRunOutAtOneHundredAndAreReused)
{
    // The lowest free slot is handed out, so the answers run from 0 to 99 and the next load finds
    // none.
    for (int i = 0; i < 100; i++)
    {
        ASSERT_EQ(i, system.LoadWAV(Name("Sound\\fx.wav")));
    }
    EXPECT_EQ(-1, system.LoadWAV(Name("Sound\\fx.wav")));
    system.UnloadWAV(37);
    EXPECT_EQ(nullptr, system.GetEffect(37));
    // Slot 37 is the only free one now, so getting it back shows that unloading returned it.
    EXPECT_EQ(37, system.LoadWAV(Name("Sound\\fx.wav")));
    system.UnloadWAV(-1); // out of range: ignored
    system.UnloadWAV(100);
}

TEST_F(SoundSystem, FailedLoadsLeaveTheirSlotFree)
{
    EXPECT_EQ(-1, system.LoadWAV(Name("Sound\\missing.wav")));
    EXPECT_EQ(-1, system.LoadWAV(Name("Sound\\broken.wav")));
    EXPECT_EQ(-1, system.LoadOGG(Name("Sound\\stereo.ogg"))); // only one channel loads whole
    EXPECT_EQ(nullptr, system.GetEffect(0));
    // Three loads have failed, yet this one gets slot 0: a failure uses up no slot.
    EXPECT_EQ(0, system.LoadWAV(Name("Sound\\fx.wav")));
    const int ogg = system.LoadOGG(Name("Sound\\tune.ogg"));
    // Ogg effects share the table of the WAVE effects, so this one follows in slot 1.
    ASSERT_EQ(1, ogg);
    const std::vector<int16_t> decoded =
        soundtest::DecodeAll(soundtest::OggOf(soundfiles::Sine(440, 0.5, 22050, 1, 0.4), 22050, 1));
    // The expected length comes from encoding and decoding the same tone again. The whole sound
    // must be there, counted in samples.
    EXPECT_EQ(decoded.size(), system.GetEffect(ogg)->m_nLength);
    EXPECT_EQ(22050, system.GetEffect(ogg)->m_nRate);
}

TEST_F(SoundSystem, PlayNeedsTheSwitchAndKeepsTheLoopFlag)
{
    const int slot = system.LoadWAV(Name("Sound\\fx.wav"));
    system.SoundON(false);
    EXPECT_EQ(-1, system.PlaySFX(slot, false));
    system.SoundON(true);
    // The slot after the loaded one is in range but empty, and -1 is out of range. Both are
    // refused in the same way.
    EXPECT_EQ(-1, system.PlaySFX(slot + 1, false));
    EXPECT_EQ(-1, system.PlaySFX(-1, false));
    const int voice = system.PlaySFX(slot, true);
    EXPECT_EQ(1, voice); // tracker voice 0 comes first
    EXPECT_TRUE(system.GetOutput()->channel(voice)->m_bLoop);
    // Looping belongs to the voice and not to the effect, so one effect can play looped on one
    // voice and once on another.
    EXPECT_FALSE(system.GetEffect(slot)->loop());
    EXPECT_EQ(slot, system.GetVoiceRecord(voice));
    // The voice is stopped only when its record names the given slot. A caller with an outdated
    // voice number therefore cannot silence another effect.
    system.StopSFX(slot + 5, voice); // another slot's record: nothing
    EXPECT_FALSE(system.GetOutput()->channel(voice)->m_bStopped);
    system.StopSFX(slot, voice);
    EXPECT_TRUE(system.GetOutput()->channel(voice)->m_bStopped);
    // Stopping clears the record, so a second stop with the same pair would find no match.
    EXPECT_EQ(-1, system.GetVoiceRecord(voice));
}

TEST_F(SoundSystem, UnloadStopsEveryVoiceOfTheEffect)
{
    const int slot = system.LoadWAV(Name("Sound\\fx.wav"));
    // Both voices loop, so neither could have ended by itself before the unload stops it.
    const int first = system.PlaySFX(slot, true);
    const int second = system.PlaySFX(slot, true);
    system.UnloadWAV(slot);
    EXPECT_TRUE(system.GetOutput()->channel(first)->m_bStopped);
    EXPECT_TRUE(system.GetOutput()->channel(second)->m_bStopped);
    backend.Pump(4); // ASan: nothing reads the freed image
    EXPECT_EQ(0, system.StopAll());
}

TEST_F(SoundSystem, StreamSlotsAreSharedByNameAndRunOut)
{
    const int slot = system.LoadStream(Name("Sound\\tune.ogg"));
    ASSERT_EQ(0, slot);
    // Name returns a new address each time, so the repeat is recognised by its text and not by its
    // pointer.
    EXPECT_EQ(slot, system.LoadStream(Name("Sound\\tune.ogg")));
    EXPECT_EQ(-1, system.LoadStream(Name("Sound\\tune.mp3")));
    EXPECT_EQ(-1, system.LoadStream(Name("Sound\\missing.ogg")));
    EXPECT_EQ(-1, system.LoadStream(nullptr));
    // The three refused names took no slot, so the next good stream gets 1.
    EXPECT_EQ(1, system.LoadStream(Name("Sound\\wave.wav")));
    EXPECT_NE(nullptr, dynamic_cast<CStreamingProviderWAV*>(system.GetStream(1)));
    system.UnloadStream(1);
    EXPECT_EQ(nullptr, system.GetStream(1));
}

// A sound the game asks for and cannot have is named once, with the reason.
TEST_F(SoundSystem, RefusedSoundsAndStreamsSayWhyOnce)
{
    enum Kind
    {
        WAVE_EFFECT,
        OGG_EFFECT,
        STREAM
    };
    struct Case
    {
        const char* name;
        Kind kind;
        const char* reason; // null: it loads, silently
    };
    // The broken file is tried as an effect and as a stream, and the reason differs because each
    // path has its own check. The reasons are format strings whose single %s receives the full
    // path given to the loader.
    const Case cases[] = {
        {"Sound\\fx.wav", WAVE_EFFECT, nullptr},
        {"Sound\\missing.wav", WAVE_EFFECT, "Sound: %s: not found"},
        {"Sound\\broken.wav", WAVE_EFFECT, "Sound: %s: no format chunk at the start"},
        {"Sound\\stereo.ogg", OGG_EFFECT, "Sound: %s: not a one-channel Ogg Vorbis file that decodes whole"},
        {"Sound\\tune.ogg", STREAM, nullptr},
        {"Sound\\missing.ogg", STREAM, "Music: %s: not in the resource pack"},
        {"Sound\\tune.mp3", STREAM, "Music: %s: streams are .ogg or .wav files"},
        {"Sound\\broken.wav", STREAM,
         "Music: %s: not a stream this engine plays (Ogg Vorbis, or an 8- or 16-bit PCM WAVE)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        char* name = Name(c.name);
        // Starts after the name is built and covers one load, so the comparison below also catches
        // a reason that is logged twice or a success that logs anything.
        ScopedLogCapture log;
        const int slot = c.kind == STREAM       ? system.LoadStream(name)
                         : c.kind == OGG_EFFECT ? system.LoadOGG(name)
                                                : system.LoadWAV(name);
        EXPECT_EQ(slot >= 0, c.reason == nullptr);
        std::string expected;
        if (c.reason)
        {
            char line[512];
            std::snprintf(line, sizeof line, c.reason, name);
            expected = std::string(line) + "\n";
        }
        EXPECT_EQ(log.All(), expected);
    }
}

TEST(SoundSystemStreams, TheTwoHundredFiftySeventhDistinctStreamIsRefused)
{
    FakeAudioBackend backend;
    CSoundTestGame game;
    // One small sound serves all 257 entries. Slots are shared by name and not by content, so each
    // name still needs a slot of its own.
    const std::vector<uint8_t> ogg = soundtest::OggOf(soundfiles::Sine(440, 0.1, 22050, 1, 0.4), 22050, 1);
    std::map<std::string, std::vector<uint8_t>> files;
    for (int i = 0; i < 257; i++)
    {
        files["Sound\\t" + std::to_string(i) + ".ogg"] = ogg;
    }
    ASSERT_EQ(1, game.MakePack(files));
    CiPhoneSoundSystem system(&game);
    ASSERT_EQ(1, system.Initialize());
    for (int i = 0; i < 257; i++)
    {
        std::string name = game.Path("Sound\\t" + std::to_string(i) + ".ogg");
        // Slots 0 to 255 are given out, and the stream with index 256 is refused.
        EXPECT_EQ(i < 256 ? i : -1, system.LoadStream(&name[0]));
    }
}

TEST_F(SoundSystem, PlayStreamFollowsItsKindsSwitch)
{
    const int slot = system.LoadStream(Name("Sound\\tune.ogg"));
    system.MusicON(false);
    // The second argument false plays the stream as music, so the music switch decides and the
    // call is refused.
    EXPECT_EQ(-1, system.PlayStream(slot, false, true));
    system.SetVolume(50);
    EXPECT_EQ(0, system.PlayStream(slot, true, true)); // as an effect: the sound switch
    // Played as an effect, the stream uses the effect scale of 0 to 64: 50 * 64 / 100 = 32.
    EXPECT_EQ(32, system.GetStream(slot)->GetVolume());
    system.SoundON(false);
    EXPECT_EQ(-1, system.PlayStream(slot, true, true));
    // No stream was loaded in slot 200, and -3 is out of range below. Playing and stopping both
    // answer -1 for such slots.
    EXPECT_EQ(-1, system.PlayStream(200, false, true));
    EXPECT_EQ(-1, system.StopStream(200));
    EXPECT_EQ(-1, system.StopStreamWithFadeOut(-3, FIXED_FLOAT::FromInt(1)));
}

TEST_F(SoundSystem, MusicOffStopsEveryStreamAndOnRebuildsTheQueue)
{
    system.SetMusicVolume(40);
    const int slot = system.LoadStream(Name("Sound\\tune.ogg"));
    ASSERT_EQ(0, system.PlayStreamWithFadeIn(slot, false, true, FIXED_FLOAT::FromInt(1)));
    EXPECT_TRUE(system.GetStream(slot)->IsPlaying());
    // Cleared so that the log shows only what the switch does.
    backend.log.clear();
    system.MusicON(false);
    EXPECT_FALSE(system.GetStream(slot)->IsPlaying());
    // Switching music off stops the stream but sends nothing to the output. Only switching it on
    // again does.
    EXPECT_TRUE(backend.log.empty());
    system.MusicON(true);
    // Ends the test before the entries at 0 and 2 are read from a log that is too short.
    ASSERT_GE(backend.log.size(), 3u);
    EXPECT_EQ("pause", backend.log[0]);
    EXPECT_EQ("acat medi", backend.log[2]);
}

TEST_F(SoundSystem, VolumesMapBetweenPercentAndTheInnerScales)
{
    struct Case
    {
        int percent;
        int effect;     // 0..64
        int effectBack; // percent
        int music;      // 0..191
        int musicBack;
    };
    // Both directions round down. 60 percent gives 60 * 64 / 100 = 38, and 38 * 100 / 64 = 59. For
    // music, 50 * 191 / 100 = 95, and 95 * 100 / 191 = 49. Storing the value read back and setting
    // it again would therefore lower the volume step by step: 60, 59, 57.
    const Case cases[] = {{100, 64, 100, 191, 100},
                          {50, 32, 50, 95, 49},
                          {60, 38, 59, 114, 59},
                          {40, 25, 39, 76, 39},
                          {0, 0, 0, 0, 0}};
    const int slot = system.LoadStream(Name("Sound\\tune.ogg"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.percent);
        system.SetVolume(c.percent);
        EXPECT_EQ(c.effectBack, system.GetVolume());
        // Voice 1 is the first effect voice, because voice 0 belongs to the tracker.
        EXPECT_EQ(c.effect, system.GetOutput()->channel(1)->m_pMasterVolume[0]);
        system.SetMusicVolume(c.percent);
        EXPECT_EQ(c.musicBack, system.GetMusicVolume());
        // The stream is loaded but not playing, and still takes the new volume at once.
        EXPECT_EQ(c.music, system.GetStream(slot)->GetVolume());
    }
}

TEST_F(SoundSystem, MusicVolumeRebuildsTheQueueOnlyWhenItCanBeHeard)
{
    backend.log.clear();
    system.SetMusicVolume(0);
    // At volume 0 nothing would be heard, so the queue is left alone.
    EXPECT_TRUE(backend.log.empty());
    system.SetMusicVolume(30);
    EXPECT_FALSE(backend.log.empty());
    backend.log.clear();
    system.SetPaused(true);
    // Pausing logs an entry of its own. It is dropped here so that the volume change while paused
    // can be seen to add nothing.
    backend.log.clear();
    system.SetMusicVolume(70);
    EXPECT_TRUE(backend.log.empty());
}

TEST_F(SoundSystem, PauseIsIdempotent)
{
    backend.log.clear();
    // The system is not paused after the fixture's start, so this changes nothing and logs
    // nothing.
    system.SetPaused(false);
    EXPECT_TRUE(backend.log.empty());
    system.SetPaused(true);
    system.SetPaused(true);
    // Two pauses in a row leave one entry, because the second finds the state already set.
    EXPECT_EQ(std::vector<std::string>{"pause"}, backend.log);
    EXPECT_TRUE(system.IsPaused());
    // Becoming active: false, true, false rebuilds the queue every time.
    system.SetPaused(false);
    system.SetPaused(true);
    system.SetPaused(false);
    // The log still holds the earlier pause but no "new" entry, so the count of 2 comes from the
    // two resumes alone.
    int rebuilds = 0;
    for (const std::string& entry : backend.log)
    {
        rebuilds += entry == "new" ? 1 : 0;
    }
    EXPECT_EQ(2, rebuilds);
    EXPECT_FALSE(system.IsPaused());
}

TEST(SoundSystemWithoutOutput, RunsSilentAndAnswersDefaults)
{
    FakeAudioBackend backend;
    // Has to be set before Initialize, which is where the output is asked for.
    backend.failNewOutput = true;
    CSoundTestGame game;
    CiPhoneSoundSystem system(&game);
    EXPECT_EQ(0, system.Initialize());
    system.SoundON(true);
    system.MusicON(true);
    // The switches keep their state without an output, so the game's settings still read back as
    // they were set.
    EXPECT_TRUE(system.IsSoundOn());
    std::string name = "Sound\\fx.wav";
    EXPECT_EQ(-1, system.LoadWAV(&name[0]));
    EXPECT_EQ(-1, system.LoadStream(&name[0]));
    EXPECT_EQ(-1, system.PlaySFX(0, false));
    system.SetVolume(10);
    system.SetMusicVolume(10);
    system.SetPaused(true);
    // The volumes set above are not stored: both read 100 and not 10.
    EXPECT_EQ(100, system.GetVolume());
    EXPECT_EQ(100, system.GetMusicVolume());
    EXPECT_EQ(22050, system.GetSamplingRate());
    // Loading a module answers 0 here, where the other loaders answer -1, so the result must not
    // be tested the same way.
    EXPECT_EQ(0, system.LoadS3M(&name[0]));
    EXPECT_EQ(-1, system.PlayS3M(0, false));
}

} // namespace
