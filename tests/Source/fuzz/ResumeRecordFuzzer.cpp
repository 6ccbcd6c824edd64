// Reads damaged resume records, the checkpoint's whole saved state (the
// gameplay window's own items, the level world, the task lines, floating
// texts, scenario, upgrades and heads-up display), into a fresh window of
// the campaign's demo level, then plays the loaded level a while and saves
// it again. The input overwrites part of a good record (level 1 played for
// ten seconds) from an offset its first three bytes give, and cuts the
// record after the overwritten bytes when the offset's top bit is set.
// Nothing may crash, leak, hang or read past a list.
#include "ApplicationData.h"
#include "CheckpointStore.h"
#include "DamagedRecord.h"
#include "FrontEndScreens.h"
#include "Game.h"
#include "GameplayWindow.h"
#include "MemFile.h"
#include "iPhoneSoundSystem.h"
#include "platform/EglContext.h"
#include "src/GLLayerState.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The game runs silent.
class CSilentSoundSystem : public CiPhoneSoundSystem
{
public:
    explicit CSilentSoundSystem(CGameBase* game) : CiPhoneSoundSystem(game) {}
    int Initialize() override { return 1; }
    int PlaySFX(int, bool) override { return 0; }
    int LoadStream(char*) override { return 10; }
};

class CResumeFuzzGame : public CGame
{
public:
    explicit CResumeFuzzGame(const std::string& saveDir) : m_SaveDir(saveDir)
    {
        m_bUseHardwareRenderTarget = true;
        m_bAutoRotate = false;
        m_bRandomsSeeded = true;
    }
    CommonString GetModuleDirectory() override
    {
        return CommonString((std::string(TEST_BUILD_DIR) + "/data/").c_str());
    }
    CommonString GetSaveDirectory() override { return CommonString(m_SaveDir.c_str()); }

protected:
    ISoundSystem* CreateSoundSystem() override { return new CSilentSoundSystem(this); }

private:
    std::string m_SaveDir;
};

struct TFuzzWorld
{
    CEglContext context;
    std::unique_ptr<CResumeFuzzGame> game;
    std::vector<uint8_t> good;

    CXGameplayWindow* Window() const { return dynamic_cast<CXGameplayWindow*>(game->gameplayWindow); }

    bool Start()
    {
        char pattern[] = "/tmp/resume_fuzz_XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        RegisterFrontEndScreens();
        RegisterGameplayWindow();
        ResetGLLayerCaches();
        if (context.Open(320, 480) != 1)
            return false;
        game.reset(new CResumeFuzzGame(std::string(pattern) + "/"));
        if (!game->Init(480, 320))
            return false;
        for (int i = 0; i < 2000 && !(game->startMenu && !game->startMenu->IsEffectRunning()); i++)
            game->RunProcess();
        CApplicationData* data = game->AppData();
        if (!game->CurrentProfile())
            data->m_nCurrentUserProfile = game->CreateNewUserProfile();
        data->SetUserName(data->m_nCurrentUserProfile, CommonString("REX"));
        if (game->StartNewGame(CommonString("level1")) != 1 || !Window())
            return false;
        for (int i = 0; i < 400 + 300; i++)
            game->RunProcess();
        CMemoryFile file;
        if (file.Create(CHECKPOINT_BUFFER_SIZE) != 1 ||
            !Window()->SaveResume(&file, CHECKPOINT_RECORD_VERSION))
            return false;
        good.assign(file.GetBuffer(), file.GetBuffer() + file.GetCurPos());
        return true;
    }
};

TFuzzWorld* World()
{
    static TFuzzWorld* world = nullptr;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        world = new TFuzzWorld;
        if (!world->Start())
            world->good.clear();
    }
    return world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzWorld* world = World();
    if (size < 3 || size > 4096 || world->good.empty())
        return 0;
    const std::vector<uint8_t>& good = world->good;
    const std::vector<uint8_t> record = DamagedRecord(good, data, size, 3);

    CGame* game = world->game.get();
    if (!game->RunXWidget(GAME_SCREEN_GAMEPLAY, game->gameplayWindow) || !world->Window() ||
        world->Window()->RunLevel(CommonString("level1")) != 1)
        return 0;
    CMemoryFile in;
    if (in.Create(int(record.size())) != 1)
        return 0;
    in.WriteData(record.data(), int(record.size()));
    in.Seek(0, FILE_SEEK_START);
    const int kind = data[0] & 1;
    if (world->Window()->LoadResume(&in, kind, CHECKPOINT_RECORD_VERSION) != 1)
        return 0;
    for (int i = 0; i < 40 && world->Window(); i++)
        game->RunProcess();
    if (CXGameplayWindow* window = world->Window())
    {
        CMemoryFile out;
        if (out.Create(CHECKPOINT_BUFFER_SIZE) == 1)
            window->SaveResume(&out, CHECKPOINT_RECORD_VERSION);
    }
    return 0;
}
