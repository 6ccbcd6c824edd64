// The real game object over a scratch folder that stands in for the
// resource pack: sprite definitions, a style file with a generated font and
// whatever layouts a test writes. Screens of the tests register through the
// game's screen table and record what the game object does to them.
#pragma once
#include "ApplicationData.h"
#include "Game.h"
#include "GameWidgets.h"
#include "NewsEngine.h"
#include "iPhoneSoundSystem.h"
#include "src/FontTestSupport.h"
#include "src/ImageTestSupport.h"

#include <map>
#include <string>
#include <vector>

// The scratch files of a start-up that succeeds; tests change single
// entries before writing them.
struct TFakePack
{
    TFakePack()
    {
        files["ui\\sprites_ui.txt"] = "set = AchAwardedBg\nfile = ui\\ach_bg\nend\n"
                                      "set = AchIcon_UFO\nfile = ui\\ach_icon\nend\n";
        files["ui\\sprite_atlases.txt"] = "// none\n";
        files["ui\\sprites_gameplay.txt"] = "// none\n";
        files["ui\\iphone\\styles.txt"] = "font = \"FontDefault\"\n  file = testfont.jpg\nend\n"
                                          "font = \"FontBig\"\n  file = testfont.jpg\nend\n"
                                          "style = \"st_default\"\n  font = \"FontDefault\"\nend\n";
        files["Data\\Levels\\levels.txt"] = "Level: level1, level1\nLevel: level2, level2\n";
        files["Data\\Levels\\minigames.txt"] = "// none\n";
        files["Data\\Levels\\survival_levels.txt"] = "// none\n";
        for (const char* level : {"level1", "level2"})
            files[std::string("Data\\Levels\\") + level + ".txt"] =
                std::string("Level: ") + level +
                "\n  Object: player\n    type: worm\n  ObjectEnd\nLevelEnd\n";
    }
    std::map<std::string, std::string> files;
};

class CGameTestGame : public CGame
{
public:
    // The folder (and the font in it) outlives the game: it belongs to the
    // helper.
    explicit CGameTestGame(CImageTestGame& folder) : m_Folder(folder.m_Folder)
    {
        m_bUseResourcePacks = false;
        m_bUseHardwareRenderTarget = false;
        m_bAutoRotate = false;
        m_bRandomsSeeded = true;
        // The news feed's first download is refused at once, on this machine.
        NewsEngine_SetPublisherHost("127.0.0.1:9");
    }
    CommonString GetModuleDirectory() override { return CommonString(m_Folder.c_str()); }
    CommonString GetSaveDirectory() override { return CommonString(m_Folder.c_str()); }

    // The sound system start-up hands to the engine (it owns it then);
    // none makes the game run silent.
    ISoundSystem* m_pSoundToMake = nullptr;

protected:
    ISoundSystem* CreateSoundSystem() override { return m_pSoundToMake; }

private:
    std::string m_Folder;
};

// A sound system that only counts the effects it is asked to play and
// hands out stream slots 10, 11 ... (-1 for the stream named to fail).
class CCountingSoundSystem : public CiPhoneSoundSystem
{
public:
    explicit CCountingSoundSystem(CGameBase* game) : CiPhoneSoundSystem(game) {}
    int Initialize() override { return 1; }
    int PlaySFX(int, bool) override { return ++m_nPlayed, 0; }
    int LoadStream(char* name) override
    {
        m_Streams.push_back(name ? name : "");
        if (!m_FailingStream.empty() && m_Streams.back().find(m_FailingStream) != std::string::npos)
            return -1;
        return 9 + int(m_Streams.size());
    }
    int m_nPlayed = 0;
    std::vector<std::string> m_Streams;
    std::string m_FailingStream;
};

// Writes the pack's files and the font into the helper's folder.
inline void WriteFakePack(CImageTestGame& folder, const TFakePack& pack)
{
    for (const auto& file : pack.files)
        WriteText(folder.m_Folder + file.first, file.second);
    TestFontFixture font;
    WriteTestFont(folder, "testfont", font);
}

// What the test screens saw, in order.
struct TScreenLog
{
    std::vector<std::string> events;
    bool failInit = false;
    int runLevelResult = 1;
    int pointerEvents = 0;
};
inline TScreenLog& ScreenLog()
{
    static TScreenLog log;
    return log;
}

// A screen of any kind: an empty game root that logs its life, and a
// gameplay window's operations.
class CXTestScreen : public XGameRoot, public IGameplayWindow
{
public:
    CXTestScreen(CGame* game, const std::string& name) : XGameRoot(game), m_Name(name)
    {
        SetPosition(0, 0, 480, 320);
        ScreenLog().events.push_back("make " + m_Name);
    }
    ~CXTestScreen() override { ScreenLog().events.push_back("delete " + m_Name); }
    bool OnInitElement() override
    {
        ScreenLog().events.push_back("init " + m_Name);
        if (ScreenLog().failInit)
            return false;
        StartEffectIn();
        return true;
    }
    void RunProcess() override
    {
        ScreenLog().events.push_back("process " + m_Name);
        if (m_OnProcess)
            m_OnProcess(this);
        XGameRoot::RunProcess();
    }
    bool NotifyPointerEvent(int, int, int) override
    {
        ScreenLog().pointerEvents++;
        return true;
    }
    int RunLevel(const CommonString& levelId) override
    {
        ScreenLog().events.push_back("run " +
                                     std::string(levelId.GetDataConst() ? levelId.GetDataConst() : ""));
        return ScreenLog().runLevelResult;
    }
    int OnMessage(CXElement* sender, int code, intptr_t wparam, intptr_t lparam) override
    {
        if (code == XMSG_COMMAND && wparam)
            ScreenLog().events.push_back("command " + std::string(reinterpret_cast<const char*>(wparam)) +
                                         " to " + m_Name);
        return XGameRoot::OnMessage(sender, code, wparam, lparam);
    }
    void Pause() override { ScreenLog().events.push_back("pause " + m_Name); }
    void OnUpgradeDialogCancelled() override { ScreenLog().events.push_back("upgrade cancelled"); }

    std::string m_Name;
    void (*m_OnProcess)(CXTestScreen*) = nullptr;
};

template <int Screen> XGameRoot* MakeTestScreen(CGame* game, int param)
{
    static const char* const names[GAME_SCREEN_COUNT] = {"loader",    "start",    "selector", "about",
                                                         "phones",    "gameplay", "dash",     "crates",
                                                         "countdown", "survival"};
    std::string name = names[Screen];
    if (Screen == GAME_SCREEN_LOCATION_SELECTOR)
        name += std::to_string(param);
    return new CXTestScreen(game, name);
}

// Registers a test screen for every screen of the game and clears the log;
// the destructor leaves the table empty again.
struct ScopedTestScreens
{
    ScopedTestScreens()
    {
        ScreenLog() = TScreenLog();
        RegisterGameScreen(GAME_SCREEN_LOADER, MakeTestScreen<GAME_SCREEN_LOADER>);
        RegisterGameScreen(GAME_SCREEN_START_MENU, MakeTestScreen<GAME_SCREEN_START_MENU>);
        RegisterGameScreen(GAME_SCREEN_LOCATION_SELECTOR, MakeTestScreen<GAME_SCREEN_LOCATION_SELECTOR>);
        RegisterGameScreen(GAME_SCREEN_ABOUT, MakeTestScreen<GAME_SCREEN_ABOUT>);
        RegisterGameScreen(GAME_SCREEN_MOBILE_VERSIONS, MakeTestScreen<GAME_SCREEN_MOBILE_VERSIONS>);
        RegisterGameScreen(GAME_SCREEN_GAMEPLAY, MakeTestScreen<GAME_SCREEN_GAMEPLAY>);
        RegisterGameScreen(GAME_SCREEN_GAMEPLAY_DASH, MakeTestScreen<GAME_SCREEN_GAMEPLAY_DASH>);
        RegisterGameScreen(GAME_SCREEN_GAMEPLAY_CRATES, MakeTestScreen<GAME_SCREEN_GAMEPLAY_CRATES>);
        RegisterGameScreen(GAME_SCREEN_GAMEPLAY_COUNTDOWN, MakeTestScreen<GAME_SCREEN_GAMEPLAY_COUNTDOWN>);
        RegisterGameScreen(GAME_SCREEN_GAMEPLAY_SURVIVAL, MakeTestScreen<GAME_SCREEN_GAMEPLAY_SURVIVAL>);
    }
    ~ScopedTestScreens()
    {
        for (int i = 0; i < GAME_SCREEN_COUNT; i++)
            RegisterGameScreen(i, nullptr);
    }
};

// Runs fades to their end (at most n steps).
inline void RunTicks(CGame& game, int n)
{
    for (int i = 0; i < n; i++)
        game.RunProcess();
}
