// A game object for the engine base's tests: the real game's constructor
// settings, a clock the test moves, a log of the contract calls, switches
// that make each start-up step fail, and recording doubles of the screen
// bitmap, the sound system and the layout cache entries.
#pragma once
#include "BasicApplicationData.h"
#include "GameBase.h"
#include "ISoundSystem.h"
#include "WinDibBitmap.h"
#include "XElement.h"
#include "iPhoneZipFileReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gamebase_test
{

// A folder under the build tree that is removed again with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_path; } // ends in '/'
    std::string File(const char* name) const { return m_path + name; }

private:
    std::string m_path;
};

// Writes a zip archive of stored entries.
bool WriteStoredZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);

// A screen bitmap that logs what the engine asks of it.
class RecordingBitmap : public CWinDibBitmap
{
public:
    RecordingBitmap(CGameBase* game, std::vector<std::string>* log, bool failCreate = false,
                    int* deletions = nullptr)
        : CWinDibBitmap(game), m_pLog(log), m_bFailCreate(failCreate), m_pDeletions(deletions)
    {
    }
    ~RecordingBitmap() override
    {
        if (m_pDeletions)
            (*m_pDeletions)++;
    }

    int Create(int w, int h) override
    {
        Log("Create " + std::to_string(w) + "x" + std::to_string(h));
        if (m_bFailCreate)
            return 0;
        // What the software bitmap does inside Create is not the engine's ask.
        std::vector<std::string>* log = m_pLog;
        m_pLog = nullptr;
        int result = CWinDibBitmap::Create(w, h);
        m_pLog = log;
        return result;
    }
    int DestroyAlpha() override
    {
        Log("DestroyAlpha");
        return CWinDibBitmap::DestroyAlpha();
    }
    void ClearBitmap(unsigned char r, unsigned char g, unsigned char b) override
    {
        Log("ClearBitmap");
        CWinDibBitmap::ClearBitmap(r, g, b);
    }
    void HWReleasePixelDataInRAM() override { Log("HWReleasePixelDataInRAM"); }
    void HWBeginScene() override { Log("HWBeginScene"); }
    using CWinDibBitmap::DrawToDeviceScreen;
    void DrawToDeviceScreen() override { Log("DrawToDeviceScreen"); }
    void Draw(IDibBitmap* target, int x, int y, int w, int h, int flags, int alpha) override
    {
        (void)target, (void)w, (void)h, (void)flags, (void)alpha;
        Log("Draw at " + std::to_string(x) + "," + std::to_string(y));
    }

private:
    void Log(const std::string& what)
    {
        if (m_pLog)
            m_pLog->push_back(what);
    }
    std::vector<std::string>* m_pLog;
    bool m_bFailCreate;
    int* m_pDeletions;
};

// A sound system that only logs the calls the engine base makes.
class RecordingSoundSystem : public ISoundSystem
{
public:
    RecordingSoundSystem(std::vector<std::string>* log, bool initializes, int* deletions)
        : m_pLog(log), m_bInitializes(initializes), m_pDeletions(deletions)
    {
    }
    ~RecordingSoundSystem() override
    {
        if (m_pDeletions)
            (*m_pDeletions)++;
    }

    int Initialize() override
    {
        Log("Initialize");
        return m_bInitializes ? 1 : 0;
    }
    void SetVolume(int percent) override { Log("SetVolume " + std::to_string(percent)); }
    void SetMusicVolume(int percent) override { Log("SetMusicVolume " + std::to_string(percent)); }
    void SoundON(bool on) override { Log(std::string("SoundON ") + (on ? "1" : "0")); }
    void MusicON(bool on) override { Log(std::string("MusicON ") + (on ? "1" : "0")); }
    void SetPaused(bool paused) override { Log(std::string("SetPaused ") + (paused ? "1" : "0")); }

    void Shutdown() override {}
    int LoadWAV(char*) override { return -1; }
    int PlaySFX(int, bool) override { return -1; }
    void StopSFX(int, int) override {}
    void UnloadWAV(int) override {}
    int LoadOGG(char*) override { return -1; }
    int GetLength(int) override { return 0; }
    int StopAll() override { return 1; }
    int GetVolume() override { return 0; }
    int GetMusicVolume() override { return 0; }
    int LoadS3M(char*) override { return -1; }
    int PlayS3M(int, bool) override { return 0; }
    int StopS3M(int) override { return 0; }
    void UnloadS3M(int) override {}
    int LoadStream(char*) override { return -1; }
    int PlayStream(int, bool, bool) override { return 0; }
    int StopStream(int) override { return 0; }
    void UnloadStream(int) override {}
    int StopStreamWithFadeOut(int, FIXED_FLOAT) override { return 0; }
    int PlayStreamWithFadeIn(int, bool, bool, FIXED_FLOAT) override { return 0; }
    int GetSamplingRate() override { return 22050; }
    void UpdateAudioTrackBuffer(void*, int) override {}

private:
    void Log(const std::string& what)
    {
        if (m_pLog)
            m_pLog->push_back(what);
    }
    std::vector<std::string>* m_pLog;
    bool m_bInitializes;
    int* m_pDeletions;
};

// Application data whose deletion is counted.
class CountedAppData : public CBasicApplicationData
{
public:
    explicit CountedAppData(int* deletions) : m_pDeletions(deletions) {}
    ~CountedAppData() override
    {
        if (m_pDeletions)
            (*m_pDeletions)++;
    }

private:
    int* m_pDeletions;
};

// A layout cache entry that logs its deletion.
class RecordingTemplateEntry : public CachedTemplate
{
public:
    RecordingTemplateEntry(int id, std::vector<int>* log) : m_nId(id), m_pLog(log) {}
    ~RecordingTemplateEntry() override { m_pLog->push_back(m_nId); }

private:
    int m_nId;
    std::vector<int>* m_pLog;
};

// An element that logs the events it receives.
class RecordingElement : public CXElement
{
public:
    RecordingElement(CXElement* parent, std::vector<std::string>* log, const char* name)
        : CXElement(parent, nullptr), m_pLog(log), m_strName(name)
    {
    }
    bool NotifyPointerEvent(int x, int y, int code) override
    {
        m_pLog->push_back(m_strName + " pointer " + std::to_string(x) + "," + std::to_string(y) + " " +
                          std::to_string(code));
        return true;
    }
    bool NotifyKeyEvent(int code, int event) override
    {
        m_pLog->push_back(m_strName + " key " + std::to_string(code) + " " + std::to_string(event));
        return true;
    }

private:
    std::vector<std::string>* m_pLog;
    std::string m_strName;
};

class TestGame : public CGameBase
{
public:
    TestGame();
    ~TestGame() override;

    // The clock: SleepMs moves it forward by what was asked.
    unsigned int nowMs = 100000;
    std::vector<unsigned int> sleeps;

    // Every contract call of the start-up chain, in order.
    std::vector<std::string> calls;
    // What the doubles log (bitmap, sound system).
    std::vector<std::string> deviceLog;

    // Step switches.
    bool appDataCanBeMade = true;
    bool useBaseLoadGlobalConstants = false;
    bool locManagerResult = true;
    bool uiLayoutResult = true;
    bool fontsResult = true;
    bool quitButtonResult = true;
    int verticalBorder = 0;
    int horizontalBorder = 0;
    // The sound system the chain makes: none, one whose Initialize fails or
    // one that works.
    enum SoundKind
    {
        NoSound,
        FailingSound,
        WorkingSound
    } soundKind = NoSound;
    // Readers that cannot be made, by call (0 = first, 1 = second).
    bool readerCanBeMade[2] = {true, true};

    int soundDeletions = 0;
    int appDataDeletions = 0;
    // Where the doubles count their deletions; a test that deletes the game
    // points these at its own counters, which outlive the game.
    int* soundDeletionCounter = &soundDeletions;
    int* appDataDeletionCounter = &appDataDeletions;
    int processSteps = 0;
    int drawCalls = 0;
    int resolutionQueries = 0;

    std::string moduleDir;
    std::string saveDir;

    // Starts the game on a software screen of the given size with no packs.
    bool StartSoftware(int width = 480, int height = 320);

    // The contract.
    void Pause() override {}
    bool CreateApplicationData() override;
    bool ReLoadFonts() override;
    bool LoadGlobalConstants(int width, int height) override;
    bool LoadWinMobileQuitButton() override;
    bool InitLocalizationManger() override;
    bool InitUILayout() override;
    bool InitDeviceSoundSettigns() override;
    int GetVerticalBorderWidth() override;
    int GetHorizontalBorderHeight() override;
    CommonString GetModuleDirectory() override { return CommonString(moduleDir.c_str()); }
    CommonString GetImagesDirectory() override;
    CommonString GetSoundsDirectory() override;
    CommonString GetSaveDirectory() override { return CommonString(saveDir.c_str()); }
    CommonString GetCommonGamePackName() override { return CommonString("_game_iphone.pak"); }
    CommonString GetResolutionSpecificGamePackName() override { return CommonString("empty.pak"); }
    int GetResolutionId(int width, int height) override;

    void RunProcess() override;
    void Draw() override;

protected:
    unsigned int GetCurrentTimeMs() override { return nowMs; }
    void SleepMs(unsigned int ms) override;
    ISoundSystem* CreateSoundSystem() override;
    CiPhoneZipFileReader* CreateZipReader() override;

private:
    TempDir m_Dir;
    int m_nReadersMade = 0;
};

} // namespace gamebase_test
