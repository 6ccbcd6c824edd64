/*
 * Checks the services a game object offers around its frame loop: making bitmaps, screen and
 * resolution queries, image paths, random seeding, sound settings, saved settings and the base
 * answers a derived game may replace. Most tests make a fresh TestGame and start it in software
 * only where a screen or application data is needed. Tables of cases list inputs beside expected
 * results. The name lookup of CLocManager2 is tested at the end without a game.
 */
#include "GameBase.h"
#include "GameBaseTestGame.h"
#include "LocManager2.h"
#include "OGLES_DibBitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using gamebase_test::RecordingSoundSystem;
using gamebase_test::TestGame;

namespace
{

TEST(GameBaseServices, BitmapFactoryFollowsTheRenderer)
{
    TestGame game;
    // The caller owns the bitmap that the factory returns, hence the unique_ptr.
    std::unique_ptr<IDibBitmap> software(game.CreateBitmapObject());
    ASSERT_NE(nullptr, software);
    // typeid gives the dynamic type when applied to a reference to a polymorphic object; applied
    // to the pointer it would give just the pointer's type.
    const IDibBitmap& made = *software;
    EXPECT_EQ(typeid(CWinDibBitmap), typeid(made));

    game.m_nRendererType = kRendererGLES;
    std::unique_ptr<IDibBitmap> gl(game.CreateBitmapObject());
    ASSERT_NE(nullptr, gl);
    const IDibBitmap& madeForGL = *gl;
    EXPECT_EQ(typeid(CWinDibBitmapOGLES), typeid(madeForGL));
    // Only the renderer type was switched, with no GL screen behind it, so it is put back before
    // the game is destroyed.
    game.m_nRendererType = kRendererSoftware;
}

TEST(GameBaseServices, CurrentResolutionIdIsAskedOnceAndKept)
{
    TestGame game;
    // Without a screen the answer is 0 and nothing is asked. That 0 is not kept either, as the
    // calls after the start give 22.
    EXPECT_EQ(0, game.GetCurrentResolutionId()); // no screen yet
    EXPECT_EQ(0, game.resolutionQueries);
    ASSERT_TRUE(game.StartSoftware(480, 360));
    EXPECT_EQ(22, game.GetCurrentResolutionId());
    // The second call returns the stored id: the query count stays at 1.
    EXPECT_EQ(22, game.GetCurrentResolutionId());
    EXPECT_EQ(1, game.resolutionQueries);
    EXPECT_EQ(22, game.m_nResolutionId);
}

TEST(GameBaseServices, SupportedResolutions)
{
    TestGame game;
    EXPECT_FALSE(game.IsResolutionSupported(480, 320));
    // Entries go in as raw pointers and are not deleted here; the list's owner disposes of them.
    // The empty entry sits between two sizes on purpose, so that 800 x 480 lies behind it.
    game.m_SupportedResolutions.Add(new TResolutionProps{480, 320});
    game.m_SupportedResolutions.Add(nullptr);
    game.m_SupportedResolutions.Add(new TResolutionProps{800, 480});
    EXPECT_TRUE(game.IsResolutionSupported(480, 320));
    // Width and height are compared in order, so the turned size is not a match.
    EXPECT_FALSE(game.IsResolutionSupported(320, 480));
    // The search stops at the first empty entry.
    EXPECT_FALSE(game.IsResolutionSupported(800, 480));
}

TEST(GameBaseServices, ImagePathFor2XImage)
{
    TestGame game;
    // The directory ends in a backslash, and the _2x goes in front of that: i_iphone\x becomes
    // i_iphone_2x\x.
    const std::string dir = game.moduleDir + "i_iphone\\";
    struct Case
    {
        std::string path;
        std::string expected;
    };
    // At least one character must follow the directory: "x" is enough, but the bare directory,
    // with or without its last backslash, gives an empty result. So does a path outside the
    // directory.
    const Case cases[] = {
        {dir + "ui\\btn", game.moduleDir + "i_iphone_2x\\ui\\btn"},
        {dir + "x", game.moduleDir + "i_iphone_2x\\x"},
        {dir, ""},
        {dir.substr(0, dir.size() - 1), ""},
        {game.moduleDir + "Sound\\roar.wav", ""},
        // The directory must start the path, not merely occur in it.
        {"copy\\" + dir + "ui\\btn", ""},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        CommonString result = game.GetImagePathFor2XImage(CommonString(c.path.c_str()));
        // An empty CommonString may hold a null pointer, which must not be passed to std::string,
        // so null is turned into an empty string before the comparison.
        EXPECT_EQ(c.expected, result.GetData() ? std::string(result.GetData()) : std::string()) << c.path;
    }
}

// A module directory far longer than any fixed window.
class LongDirectoryGame : public TestGame
{
public:
    // The 600 letters make a directory path of 611 characters, so a buffer of a few hundred could
    // not hold it.
    CommonString GetImagesDirectory() override { return CommonString(longDir.c_str()); }
    std::string longDir = std::string(600, 'd') + "\\i_iphone\\";
};

TEST(GameBaseServices, ImagePathFor2XImageUnderALongDirectory)
{
    LongDirectoryGame game;
    CommonString result = game.GetImagePathFor2XImage(CommonString((game.longDir + "a.png").c_str()));
    ASSERT_NE(nullptr, result.GetData());
    EXPECT_EQ(std::string(600, 'd') + "\\i_iphone_2x\\a.png", std::string(result.GetData()));
}

TEST(GameBaseServices, InitRandomsSeedsOnce)
{
    TestGame game;
    EXPECT_TRUE(game.InitRandoms());
    EXPECT_TRUE(game.m_bRandomsSeeded);
    // The same seed is set twice, with the second InitRandoms call in between. If that call seeded
    // again, the next rand would come from another sequence than the value kept in first.
    std::srand(12345);
    int first = std::rand();
    std::srand(12345);
    EXPECT_TRUE(game.InitRandoms()); // must not reseed
    EXPECT_EQ(first, std::rand());
}

TEST(GameBaseServices, SoundSettingsLiveInTheApplicationData)
{
    TestGame game;
    ASSERT_TRUE(game.StartSoftware());
    ASSERT_NE(nullptr, game.m_pAppData);
    struct Case
    {
        bool sound, music, mute, soundOn, musicOn;
    };
    // Mute overrides both switches: with sound, music and mute all set, both answers are false.
    // Without mute each answer follows its own switch.
    const Case cases[] = {
        {true, true, false, true, true},    {true, false, false, true, false},
        {false, true, false, false, true},  {true, true, true, false, false},
        {false, false, true, false, false},
    };
    for (const Case& c : cases)
    {
        game.m_pAppData->m_bSoundOn = c.sound;
        game.m_pAppData->m_bMusicOn = c.music;
        game.m_pAppData->m_bMuteAll = c.mute;
        EXPECT_EQ(c.soundOn, game.IsSoundOn());
        EXPECT_EQ(c.musicOn, game.IsMusicOn());
    }

    // Without a sound system the value is only stored.
    ASSERT_EQ(nullptr, game.m_pSoundSystem);
    // With no sound system the setters must cope with the null pointer and still keep the values
    // for the getters.
    game.SetVolume(0);
    game.SetMusicVolume(5);
    EXPECT_EQ(0, game.GetVolume());
    EXPECT_EQ(5, game.GetMusicVolume());

    // Handed to the game, which deletes it when it goes; the null last argument means that no
    // deletion counter is attached.
    game.m_pSoundSystem = new RecordingSoundSystem(&game.deviceLog, true, nullptr);
    game.SetVolume(70);
    game.SetMusicVolume(30);
    EXPECT_EQ(70, game.GetVolume());
    EXPECT_EQ(30, game.GetMusicVolume());
    // Exactly two entries: the values 0 and 5, set before the sound system existed, are not sent
    // afterwards.
    const std::vector<std::string> expected = {"SetVolume 70", "SetMusicVolume 30"};
    EXPECT_EQ(expected, game.deviceLog);
}

TEST(GameBaseServices, MissingOrDamagedSettingsGiveTheDefaults)
{
    struct Case
    {
        const char* name;
        const char* content; // null: no file
    };
    const Case cases[] = {{"missing", nullptr}, {"damaged", "not a settings file"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestGame game;
        if (c.content)
        {
            // The file goes into the game's save directory before loading, so the damaged case
            // finds a file that cannot be read as settings. Both cases must end with the same
            // defaults: sound and music on, both volumes 50.
            FILE* file = std::fopen((game.saveDir + "global.opt").c_str(), "wb");
            ASSERT_NE(nullptr, file);
            std::fputs(c.content, file);
            std::fclose(file);
        }
        ASSERT_TRUE(game.LoadOrCreateDefaultAppData());
        ASSERT_NE(nullptr, game.m_pAppData);
        EXPECT_TRUE(game.m_bAppDataCreated);
        EXPECT_TRUE(game.IsSoundOn());
        EXPECT_TRUE(game.IsMusicOn());
        EXPECT_EQ(50, game.GetVolume());
        EXPECT_EQ(50, game.GetMusicVolume());
    }
}

TEST(GameBaseServices, SaveAppDataWithoutApplicationDataFails)
{
    TestGame game;
    ASSERT_EQ(nullptr, game.m_pAppData);
    // There is nothing to write, so the call reports failure instead of reading through the null
    // pointer.
    EXPECT_FALSE(game.SaveAppData());
}

TEST(GameBaseServices, ScreenDescription)
{
    TestGame game;
    ASSERT_TRUE(game.StartSoftware(480, 320));
    // Zeroed first, so a field that the call leaves out reads 0 and fails. The pitch is in bytes:
    // 480 pixels x 2 bytes = 960.
    DisplayProperties props{};
    game.GetDeviceScreenProperties(&props);
    EXPECT_EQ(480, props.width);
    EXPECT_EQ(320, props.height);
    EXPECT_EQ(2, props.bytesPerPixel);
    EXPECT_EQ(960, props.pitch);
    EXPECT_EQ(16, props.bitsPerPixel);
    EXPECT_EQ(2, props.reserved);
}

TEST(GameBaseServices, AndroidResolutionChoice)
{
    struct Case
    {
        int orientation, w, h, outW, outH;
        bool devicePixelSize;
    };
    // Orientation 1 fixes the width at 480 and orientation 0 at 320; the height follows the
    // device's proportions. For 800 x 480 that is 480 x 480 / 800 = 288, and a device reported as
    // 480 x 800 gives the same. Fractions are cut off: 320 x 320 / 240 = 426.67 becomes 426.
    const Case cases[] = {
        {1, 800, 480, 480, 288, true}, {1, 480, 800, 480, 288, true},  {1, 320, 240, 480, 360, false},
        {0, 480, 800, 320, 533, true}, {0, 240, 320, 320, 426, false},
    };
    for (const Case& c : cases)
    {
        TestGame game;
        game.m_nOrientation = c.orientation;
        // No expected size is -1, so an output left unwritten would show.
        int outW = -1, outH = -1;
        EXPECT_TRUE(game.SelectAndroidInGameResolution(c.w, c.h, outW, outH));
        EXPECT_EQ(c.outW, outW);
        EXPECT_EQ(c.outH, outH);
        EXPECT_EQ(c.devicePixelSize, game.m_bDevicePixelSize);
    }
}

TEST(GameBaseServices, ContractDefaults)
{
    TestGame game;
    CommonString text = game.LoadString(17);
    // The base answer for a text is the word "empty", not an empty string, whereas the directory
    // and publisher id below come back with null data.
    ASSERT_NE(nullptr, text.GetData());
    EXPECT_STREQ("empty", text.GetData());
    EXPECT_TRUE(game.ChangeLanguage(3));
    EXPECT_EQ(1, game.GetNumLanguagesSupported());
    EXPECT_EQ(1, game.GetLandscapeModePreference());
    EXPECT_EQ(nullptr, game.UILayout());
    EXPECT_EQ(nullptr, game.GetSpriteSetManager());
    EXPECT_EQ(nullptr, game.GetDebugFont());
    EXPECT_EQ(nullptr, game.GetUIDirectory().GetData());
    EXPECT_EQ(nullptr, game.GetPublisherIdForAd().GetData());
    EXPECT_TRUE(game.SaveResume());
    EXPECT_TRUE(game.LoadResume());
    EXPECT_TRUE(game.UseVGAonWM());
    EXPECT_FALSE(game.UseFlippedMode());
    EXPECT_FALSE(game.AppSettingsLandscapeModeFlipped());
    game.SetPreffered_WM_OrientationMode(2);
    EXPECT_EQ(2, game.m_nPreferredOrientationMode);
}

TEST(LocManager2, LooksUpTheLastEntryOfAName)
{
    CLocManager2 texts;
    // Adding a name twice succeeds both times. The later entry wins in the lookup, so "title"
    // gives "Tunnel 2".
    ASSERT_EQ(1, texts.AddString("title", "Tunnel"));
    ASSERT_EQ(1, texts.AddString("start", "Start"));
    ASSERT_EQ(1, texts.AddString("title", "Tunnel 2"));
    struct Case
    {
        const char* name;
        const char* text; // null: empty
    };
    const Case cases[] = {
        {"title", "Tunnel 2"}, {"start", "Start"}, {"missing", nullptr}, {"", nullptr}, {nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        // An unknown name, an empty one and a null pointer must all come back as an empty result
        // with null data.
        CommonString text = texts.LoadString(c.name);
        if (c.text)
            EXPECT_STREQ(c.text, text.GetData());
        else
            EXPECT_EQ(nullptr, text.GetData());
    }
}

} // namespace
