// The gameplay window on the real game object over a scratch pack, with a
// level world that holds the game's own worm but no level (the window owns
// it, as the one it builds itself): tests set the
// window's fields and the worm's state, then call the window's steps. The
// four campaign stages and the three mini-games are catalogued, the play
// layout is the game's own, and the music streams are registered with a
// sound system that records them.
#pragma once
#include "ApplicationData.h"
#include "BackgroundObject.h"
#include "GameTestSupport.h"
#include "GameplayWindow.h"
#include "LevelManager.h"
#include "ObjectDrawer.h"
#include "SoundManager.h"
#include "SpriteSet.h"
#include "Worm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace gameplay_test
{

// Music calls in order, each with its stream slot and fade (raw 24.8).
class CMusicRecordingSoundSystem : public CCountingSoundSystem
{
public:
    explicit CMusicRecordingSoundSystem(CGameBase* game) : CCountingSoundSystem(game) {}
    int PlayStream(int slot, bool, bool) override
    {
        return calls.push_back("play " + std::to_string(slot)), 0;
    }
    int PlayStreamWithFadeIn(int slot, bool, bool, FIXED_FLOAT seconds) override
    {
        calls.push_back("play " + std::to_string(slot) + " in " + std::to_string(seconds.Raw()));
        return 0;
    }
    int StopStream(int slot) override { return calls.push_back("stop " + std::to_string(slot)), 0; }
    int StopStreamWithFadeOut(int slot, FIXED_FLOAT seconds) override
    {
        calls.push_back("stop " + std::to_string(slot) + " out " + std::to_string(seconds.Raw()));
        return 0;
    }
    void SetVolume(int percent) override { volume = percent; }
    void SetMusicVolume(int percent) override { musicVolume = percent; }

    std::vector<std::string> calls;
    int volume = -1;
    int musicVolume = -1;
};

// A file of the source tree, as text.
inline std::string ReadSourceFile(const std::string& path)
{
    std::ifstream file(std::string(TEST_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Draws through a recorder when a test hands it one.
class CGameplayTestGame : public CGameTestGame
{
public:
    explicit CGameplayTestGame(CImageTestGame& folder) : CGameTestGame(folder) {}
    IObjectDrawer* GetObjectDrawer() override
    {
        return recorder ? recorder : CGameTestGame::GetObjectDrawer();
    }
    CRecordingObjectDrawer* recorder = nullptr;
};

inline FIXED_FLOAT_16 F(double v)
{
    return FIXED_FLOAT_16::FromDouble(v);
}

class GameplayPlayTest : public ::testing::Test
{
protected:
    void SetUp() override { StartUp(320); }
    void TearDown() override { ShutDown(); }

    // A game of that screen height (360 is the 480 x 360 mode) with a
    // current profile and the window as its only screen.
    void StartUp(int height)
    {
        ShutDown();
        TFakePack pack;
        pack.files["Data\\Levels\\levels.txt"] =
            "Level: level1, level1\nLevel: level2, level2\nLevel: level3, level3\nLevel: level4, level4\n";
        pack.files["Data\\Levels\\minigames.txt"] = "Level: dash_game, dash_game\nLevel: crates_game, "
                                                    "crates_game\nLevel: countdown_game, countdown_game\n";
        for (const char* level : {"level3", "level4", "dash_game", "crates_game", "countdown_game"})
            pack.files[std::string("Data\\Levels\\") + level + ".txt"] =
                std::string("Level: ") + level +
                "\n  Object: player\n    type: worm\n  ObjectEnd\nLevelEnd\n";
        pack.files["ui\\iphone\\ui_gameplay.txt"] = ReadSourceFile("data/ui/iphone/ui_gameplay.txt");
        // The sets the play layout and its menus draw with, plain pictures.
        for (const char* set : {"btn_pause", "btn_wide", "btn_small"})
            pack.files["ui\\sprites_ui.txt"] += std::string("set = ") + set + "\nfile = ui\\b3, 3, 1\nend\n";
        pack.files["ui\\sprites_ui.txt"] += "set = panel9\nfile = ui\\p9, 9, 3\nend\n"
                                            "set = tuner_track\nfile = ui\\t1\nend\n"
                                            "set = tuner_full\nfile = ui\\t1\nend\n"
                                            "set = tuner_handle\nfile = ui\\h3, 3, 3\nend\n";
        pack.files["ui\\sprites_gameplay.txt"] = "set = upgrades_alert\nfile = ui\\t1\nend\n"
                                                 "set = upgrades_chart\nfile = ui\\p9, 2, 2\nend\n"
                                                 "set = upgrade_buttons\nfile = ui\\b3, 5, 5\nend\n"
                                                 "set = WormPath\nfile = ui\\t1\nend\n"
                                                 "set = WormPathIce\nfile = ui\\t1\nend\n";
        WriteFakePack(folder, pack);
        WritePngFile(folder.Image("ui\\b3.png"), SolidImage(60, 60, 200, 200, 200));
        WritePngFile(folder.Image("ui\\p9.png"), SolidImage(24, 24, 0, 0, 128));
        WritePngFile(folder.Image("ui\\t1.png"), SolidImage(16, 8, 0, 128, 0));
        WritePngFile(folder.Image("ui\\h3.png"), SolidImage(24, 8, 128, 0, 0));
        game.reset(new CGameplayTestGame(folder));
        sound = new CMusicRecordingSoundSystem(game.get());
        game->m_pSoundToMake = sound;
        ASSERT_TRUE(game->Init(480, height));
        ASSERT_EQ(game->m_pSoundSystem, sound);
        for (int track = 0; track < MUSIC_COUNT; track++)
            g_cs_OGG_LoadedIndexes[track] = 10 + track;
        CApplicationData* data = game->AppData();
        data->m_nCurrentUserProfile = data->AddUserProfile();
        profile = game->CurrentProfile();
        ASSERT_NE(profile, nullptr);
        profile->m_SessionParams.m_strLevelId = CommonString("level1");
        // The tunnel's sets, which the loading screen has ready in the game.
        for (const char* set : {"WormPath", "WormPathIce"})
        {
            CSpriteSet* tunnel = game->spriteSetManager->GetSpriteSetNamed(set);
            ASSERT_TRUE(tunnel && tunnel->AddReference() == 1) << set;
        }
        game->SafeDeleteChildren();
        MakeWindow();
        ASSERT_FALSE(game->IsFinished());
    }

    // A fresh window in place of the one before.
    void MakeWindow()
    {
        DeleteWindow();
        window = new CXGameplayWindow(game.get());
        game->gameplayWindow = window;
        level = new CLevelManager(game.get());
        window->m_pLevelManager = level;
        window->m_Camera.m_rcView = TCoordRect2D{0, 0, 480, BitmapHeight(game->m_pScreenBitmap)};
        window->m_bLoading = false;
        worm = window->GetWorm();
        ASSERT_NE(worm, nullptr) << "the game's own worm";
        // A level far larger than the view: no clamp unless a test wants one.
        level->layoutRect = TRect2D_16{F(-16000), F(16000), F(32000), F(-32000)};
        earth.reset(new CBackgroundObject(game.get()));
        earth->variant = BACKGROUND_EARTH;
        sky.reset(new CBackgroundObject(game.get()));
        sky->variant = BACKGROUND_SKY;
        worm->moveThroughObject = earth.get();
    }

    // The window owns the level world; a screen switch may have deleted
    // both already.
    void DeleteWindow()
    {
        if (window && game->gameplayWindow == window)
        {
            worm->moveThroughObject = nullptr;
            game->SafeDeleteChildren();
        }
        level = nullptr;
        worm = nullptr;
        window = nullptr;
    }

    void ShutDown()
    {
        if (!game)
            return;
        DeleteWindow();
        game.reset();
        earth.reset();
        sky.reset();
    }

    // The worm moves this far each tick of its history.
    void SetWormSpeedPerTick(FIXED_FLOAT_16 distance)
    {
        worm->movementHistory.Clear();
        for (int i = 0; i < WORM_MOVEMENT_HISTORY; i++)
            worm->movementHistory.Add(distance);
    }

    CImageTestGame folder;
    std::unique_ptr<CGameplayTestGame> game;
    CMusicRecordingSoundSystem* sound = nullptr;
    TUserProfile* profile = nullptr;
    CXGameplayWindow* window = nullptr;
    CLevelManager* level = nullptr;
    CWorm* worm = nullptr;
    std::unique_ptr<CBackgroundObject> earth;
    std::unique_ptr<CBackgroundObject> sky;
};

} // namespace gameplay_test
