/*
 * Checks the sound manager against a working sound system on a fake audio backend, with a recorder
 * between them that logs calls as text and then passes them on. The fixture packs one short wave
 * and one short tune under the game's own file names, starts the system, loads the music streams
 * and then builds the manager. Tests ask the manager for effects and tracks and compare the log,
 * the return values and the current track. Stream slots live in the global g_cs_OGG_LoadedIndexes,
 * so they must be filled before a track is played and are reset after each test.
 */
#include "SoundManager.h"

#include "iPhoneSoundSystem.h"
#include "platform/FakeAudio.h"
#include "src/SoundFixtures.h"
#include "src/SoundTestGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The sound system as the manager drives it: every call it receives.
class RecordingSoundSystem : public CiPhoneSoundSystem
{
public:
    explicit RecordingSoundSystem(CGameBase* game) : CiPhoneSoundSystem(game) {}
    int LoadWAV(char* name) override
    {
        // Logged before the call is passed on, so an attempt that fails to load still counts. The
        // retry test relies on this.
        calls.push_back(std::string("LoadWAV ") + name);
        return CiPhoneSoundSystem::LoadWAV(name);
    }
    int PlayStream(int slot, bool asEffect, bool loop) override
    {
        // Slot and loop go into the text, asEffect does not, so comparing logs says nothing about
        // that flag.
        calls.push_back("PlayStream " + std::to_string(slot) + (loop ? " loop" : ""));
        return CiPhoneSoundSystem::PlayStream(slot, asEffect, loop);
    }
    int PlayStreamWithFadeIn(int slot, bool asEffect, bool loop, FIXED_FLOAT seconds) override
    {
        // The fade is logged as its raw fixed-point number, which keeps the comparison exact: 4
        // seconds reads 1024 and 2 seconds reads 512.
        calls.push_back("PlayStreamWithFadeIn " + std::to_string(slot) + " " + std::to_string(seconds.Raw()));
        return CiPhoneSoundSystem::PlayStreamWithFadeIn(slot, asEffect, loop, seconds);
    }
    int StopStream(int slot) override
    {
        calls.push_back("StopStream " + std::to_string(slot));
        return CiPhoneSoundSystem::StopStream(slot);
    }
    int StopStreamWithFadeOut(int slot, FIXED_FLOAT seconds) override
    {
        calls.push_back("StopStreamWithFadeOut " + std::to_string(slot) + " " +
                        std::to_string(seconds.Raw()));
        return CiPhoneSoundSystem::StopStreamWithFadeOut(slot, seconds);
    }
    void SoundON(bool on) override
    {
        calls.push_back(on ? "SoundON 1" : "SoundON 0");
        CiPhoneSoundSystem::SoundON(on);
    }
    void MusicON(bool on) override
    {
        calls.push_back(on ? "MusicON 1" : "MusicON 0");
        CiPhoneSoundSystem::MusicON(on);
    }
    // Calls in the order they arrived. LoadStream and Initialize are not overridden, so they leave
    // no entry here.
    std::vector<std::string> calls;
};

const FIXED_FLOAT kFour = FIXED_FLOAT::FromInt(4);
const FIXED_FLOAT kTwo = FIXED_FLOAT::FromInt(2);

class SoundManager : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, which therefore
    // has to cope with a manager that was never made.
    void SetUp() override
    {
        std::map<std::string, std::vector<uint8_t>> files;
        const std::vector<uint8_t> wave =
            soundfiles::MakePcmWave(22050, 1, 16, std::vector<int16_t>(3000, 2000));
        for (const char* name : g_cs_SFX_FileNames)
        {
            // The key must have the same "Sound\" prefix that the manager and StartUp put before a
            // name, or the lookup in the pack fails.
            files[std::string("Sound\\") + name] = wave;
        }
        const std::vector<uint8_t> tune =
            soundtest::OggOf(soundfiles::Sine(440, 0.4, 22050, 1, 0.3), 22050, 1);
        ASSERT_FALSE(tune.empty()) << "oggenc is needed";
        for (const char* name : g_cs_OGG_FileNames)
        {
            files[std::string("Sound\\") + name] = tune;
        }
        ASSERT_EQ(1, game.MakePack(files));
        // A plain pointer kept for inspection. It stays valid for the whole test because the game,
        // which owns the object, is a member of the fixture.
        sound = new RecordingSoundSystem(&game);
        game.m_pSoundSystem = sound; // the game object deletes it
        ASSERT_EQ(1, sound->Initialize());
        StartUp();
    }

    // What the engine base does at start-up, then the game's part: the
    // sound manager and the music streams of the loader's first step.
    void StartUp()
    {
        sound->SoundON(game.IsSoundOn());
        sound->MusicON(game.IsMusicOn());
        for (int track = 0; track < MUSIC_COUNT; track++)
        {
            // LoadStream is given a char pointer, so the path is held in a writable string and not
            // passed as a temporary's c_str().
            std::string path = game.Path(std::string("Sound\\") + g_cs_OGG_FileNames[track]);
            g_cs_OGG_LoadedIndexes[track] = sound->LoadStream(&path[0]);
        }
        manager.reset(new CSoundManager(&game));
        ASSERT_EQ(1, manager->DefineSounds());
        // Drops the SoundON and MusicON entries made above, so a test's log starts with its own
        // first action.
        sound->calls.clear();
    }

    // The manager goes first because its destructor may still stop a track, which needs the sound
    // system and the slot numbers that are cleared next.
    void TearDown() override
    {
        manager.reset();
        for (int& index : g_cs_OGG_LoadedIndexes)
        {
            index = -1; // global state: every test starts without streams
        }
    }

    // Members are destroyed in reverse order: the manager, then the game with its sound system,
    // and the backend last, so the backend outlives what plays through it.
    FakeAudioBackend backend;
    CSoundTestGame game;
    RecordingSoundSystem* sound = nullptr;
    std::unique_ptr<CSoundManager> manager;
};

// Valid indexes run from 0 to 30, so 31 is the first one to give null. Defining an effect loads
// nothing: its slot stays -1 until a reference is added.
TEST_F(SoundManager, DefinesTheGamesEffectsInTableOrder)
{
    ASSERT_EQ(31, manager->GetNumSounds());
    EXPECT_TRUE(manager->GetSound(5)->m_FileName.IsEqual("launch_rocket.wav"));
    EXPECT_TRUE(manager->GetSound(29)->m_Name.IsEqual("worm_roar.wav"));
    EXPECT_EQ(-1, manager->GetSound(0)->m_nSlot);
    EXPECT_EQ(nullptr, manager->GetSound(31));
}

TEST_F(SoundManager, AddReferenceLoadsOnceAndPlaysNeedTheReference)
{
    EXPECT_EQ(0, manager->PlaySoundFX(5)); // never referenced: slot -1
    EXPECT_EQ(1, manager->AddReference(5));
    EXPECT_EQ(1, manager->AddReference(5));
    // Two references gave one load: the second raised the count to 2 and reused the slot.
    EXPECT_EQ(std::vector<std::string>{"LoadWAV " + game.Path("Sound\\launch_rocket.wav")}, sound->calls);
    EXPECT_EQ(2, manager->GetSound(5)->m_nRefCount);
    EXPECT_EQ(1, manager->PlaySoundFX(5));
    EXPECT_EQ(0, manager->PlaySoundFX(31));
    EXPECT_EQ(0, manager->PlaySoundFX(-1));
    EXPECT_EQ(0, manager->AddReference(31));
    // The game's switch is read at play time, so even a loaded effect with references returns 0
    // once sound is off.
    game.soundOn = false;
    EXPECT_EQ(0, manager->PlaySoundFX(5));
}

TEST_F(SoundManager, AFailedLoadIsRetriedByTheNextReference)
{
    // The pack holds no such file. The count must stay 0 after the failure, since a count of 1
    // would make the next reference skip the load.
    SoundFXData* entry = manager->AddSoundFX("missing.wav", "missing.wav");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(0, manager->AddReference(entry));
    EXPECT_EQ(0, entry->m_nRefCount);
    EXPECT_EQ(0, manager->AddReference(entry));
    EXPECT_EQ(2u, sound->calls.size());
}

TEST_F(SoundManager, MusicTracksSwitchWithTheirFades)
{
    struct Step
    {
        int track;
        FIXED_FLOAT fadeIn;
        FIXED_FLOAT fadeOut;
        std::vector<std::string> calls;
        int current;
    };
    const std::string menu = std::to_string(g_cs_OGG_LoadedIndexes[3]);
    const std::string play = std::to_string(g_cs_OGG_LoadedIndexes[0]);
    // The steps share one manager, so each starts from the track the row before left. A non-zero
    // fade picks the fading call and a zero fade the plain one, for stop and start separately.
    // With no current track the stop is still sent, for slot -1. Tracks -1 and 6 stop what plays
    // and leave no current track.
    const Step steps[] = {
        {3, kFour, kTwo, {"StopStreamWithFadeOut -1 512", "PlayStreamWithFadeIn " + menu + " 1024"}, 3},
        {3, FIXED_FLOAT(), FIXED_FLOAT(), {}, 3}, // the same track: nothing, whatever the fades
        {0,
         FIXED_FLOAT(),
         kTwo,
         {"StopStreamWithFadeOut " + menu + " 512", "PlayStream " + play + " loop"},
         0},
        {-1, kFour, kTwo, {"StopStreamWithFadeOut " + play + " 512"}, -1},
        {3, FIXED_FLOAT(), FIXED_FLOAT(), {"StopStream -1", "PlayStream " + menu + " loop"}, 3},
        {6, kFour, FIXED_FLOAT(), {"StopStream " + menu}, -1},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.track);
        sound->calls.clear();
        manager->PlayMusicTrack(step.track, true, step.fadeIn, step.fadeOut);
        EXPECT_EQ(step.calls, sound->calls);
        EXPECT_EQ(step.current, manager->GetCurrentMusicTrack());
    }
}

TEST_F(SoundManager, MusicOffStopsTheTrackAndStartsNothing)
{
    manager->PlayMusicTrack(3, true, kFour, kTwo);
    game.musicOn = false;
    sound->calls.clear();
    manager->PlayMusicTrack(0, true, kFour, kTwo);
    EXPECT_EQ(-1, manager->GetCurrentMusicTrack());
    for (const std::string& call : sound->calls)
    {
        // PlayStreamWithFadeIn begins with the same text, so this one search rules out both ways
        // of starting a stream.
        EXPECT_EQ(std::string::npos, call.find("PlayStream")) << call;
    }
    EXPECT_FALSE(sound->GetStream(g_cs_OGG_LoadedIndexes[0])->IsPlaying());
}

TEST_F(SoundManager, StopWithFadeOutLeavesNoTrack)
{
    manager->PlayMusicTrack(4, false, FIXED_FLOAT(), FIXED_FLOAT());
    sound->calls.clear();
    manager->StopMusicTrackWithFadeOut(kTwo);
    EXPECT_EQ(std::vector<std::string>{"StopStreamWithFadeOut " + std::to_string(g_cs_OGG_LoadedIndexes[4]) +
                                       " 512"},
              sound->calls);
    EXPECT_EQ(-1, manager->GetCurrentMusicTrack());
    sound->calls.clear();
    manager->StopMusicTrackWithFadeOut(kTwo); // nothing current: nothing to stop
    EXPECT_TRUE(sound->calls.empty());
}

TEST_F(SoundManager, ClearingMuteAllBringsEffectsAndMusicBack)
{
    // Started muted: the engine base switched both off.
    manager.reset();
    // Set before StartUp, which hands these flags to the sound system through SoundON and MusicON.
    game.soundOn = false;
    game.musicOn = false;
    StartUp();
    ASSERT_EQ(1, manager->AddReference(0));
    EXPECT_EQ(0, manager->PlaySoundFX(0));
    manager->PlayMusicTrack(3, true, kFour, kTwo);
    // The refused track must not be remembered as current. Otherwise the same request further down
    // would count as no change and start nothing.
    EXPECT_EQ(-1, manager->GetCurrentMusicTrack());
    // "Yes, I want sound": mute-all is cleared.
    game.soundOn = true;
    game.musicOn = true;
    // The test changes just the game's flags and never calls SoundON or MusicON itself, so playing
    // has to work from the flags alone. The reference added while muted is still good.
    EXPECT_EQ(1, manager->PlaySoundFX(0));
    manager->PlayMusicTrack(3, true, kFour, kTwo);
    EXPECT_EQ(3, manager->GetCurrentMusicTrack());
    EXPECT_TRUE(sound->GetStream(g_cs_OGG_LoadedIndexes[3])->IsPlaying());
}

TEST_F(SoundManager, DestructorStopsTheCurrentTrackAtOnce)
{
    manager->PlayMusicTrack(1, true, kFour, kTwo);
    sound->calls.clear();
    manager.reset();
    // The track was started with fades, yet the destructor uses the plain stop, as nothing would
    // be left to follow a fade.
    EXPECT_EQ(std::vector<std::string>{"StopStream " + std::to_string(g_cs_OGG_LoadedIndexes[1])},
              sound->calls);
}

// This game is given no sound system. Defining the effects still succeeds, while loading and
// playing return 0 and no track becomes current.
TEST(SoundManagerWithoutSoundSystem, DoesNothing)
{
    CSoundTestGame game;
    CSoundManager manager(&game);
    ASSERT_EQ(1, manager.DefineSounds());
    EXPECT_EQ(0, manager.AddReference(0));
    EXPECT_EQ(0, manager.PlaySoundFX(0));
    manager.PlayMusicTrack(3, true, kFour, kTwo);
    EXPECT_EQ(-1, manager.GetCurrentMusicTrack());
}

} // namespace
