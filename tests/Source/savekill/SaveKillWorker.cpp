// The program the save-survives-a-kill test starts and kills. "write DIR"
// starts the game on the demo pack with DIR as its save folder and saves,
// round after round, the player data (the profile's name and the effect
// volume carry the round) and a campaign checkpoint (its body carries the
// round at both ends of a long pattern), printing each round once both are
// on disk. "check DIR" starts the game on what is there and prints the
// round each file holds, or -1 for a file that is missing or unreadable.
#include "ApplicationData.h"
#include "CheckpointStore.h"
#include "Game.h"
#include "GameWidgets.h"
#include "IFile.h"
#include "MemFile.h"
#include "NewsEngine.h"
#include "QuandelRecordFile.h"
#include "iPhoneSoundSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const kLevel = "level1";
const int kPatternBytes = 6000;

// Sound that is always there and never plays: the worker needs no device.
class CSilentSoundSystem : public CiPhoneSoundSystem
{
public:
    explicit CSilentSoundSystem(CGameBase* game) : CiPhoneSoundSystem(game) {}
    int Initialize() override { return 1; }
    int PlaySFX(int, bool) override { return 0; }
    int LoadWAV(char*) override { return 1; }
    int LoadStream(char*) override { return 1; }
    int PlayStream(int, bool, bool) override { return 0; }
    int PlayStreamWithFadeIn(int, bool, bool, FIXED_FLOAT) override { return 0; }
};

class CWorkerGame : public CGame
{
public:
    CWorkerGame(const std::string& dataDir, const std::string& saveDir) : m_Data(dataDir), m_Save(saveDir)
    {
        m_bUseHardwareRenderTarget = false;
        m_bAutoRotate = false;
        m_bRandomsSeeded = true;
    }
    CommonString GetModuleDirectory() override { return CommonString(m_Data.c_str()); }
    CommonString GetSaveDirectory() override { return CommonString(m_Save.c_str()); }

protected:
    ISoundSystem* CreateSoundSystem() override { return new CSilentSoundSystem(this); }

private:
    std::string m_Data;
    std::string m_Save;
};

// A campaign level that may be saved at any moment; its body is the round
// number, a pattern made from it, and the round again.
class CRoundWindow : public XGameRoot, public IResumableWindow
{
public:
    explicit CRoundWindow(CXElement* parent) : XGameRoot(parent) {}
    int GetResumeGameMode() const override { return 0; }
    bool IsLoadingOrEnding() const override { return false; }
    bool SaveResume(IFile* file, int) override
    {
        std::vector<unsigned char> pattern(kPatternBytes);
        for (int i = 0; i < kPatternBytes; i++)
            pattern[size_t(i)] = static_cast<unsigned char>(round * 31 + i);
        return file->WriteInt(round) == 4 &&
               file->WriteData(pattern.data(), kPatternBytes) == kPatternBytes && file->WriteInt(round) == 4;
    }
    int LoadResume(IFile*, int, int) override { return 0; }
    int round = 0;
};

// The round a checkpoint body holds, or -1 when it is not whole.
int RoundOfRecord(IFile* record)
{
    int mode = 0, version = 0;
    if (!record || record->ReadInt(&mode) != 4 || mode != CHECKPOINT_MODE_CAMPAIGN ||
        record->ReadInt(&version) != 4)
        return -1;
    GameSessionParams session;
    if (!session.Serialize(record, false, version))
        return -1;
    int first = 0, last = 0;
    std::vector<unsigned char> pattern(kPatternBytes);
    if (record->ReadInt(&first) != 4 || record->ReadData(pattern.data(), kPatternBytes) != kPatternBytes ||
        record->ReadInt(&last) != 4 || first != last)
        return -1;
    for (int i = 0; i < kPatternBytes; i++)
        if (pattern[size_t(i)] != static_cast<unsigned char>(first * 31 + i))
            return -1;
    return first;
}

int RoundOfName(const CommonString& name)
{
    const char* text = name.GetDataConst();
    if (!text || text[0] != 'K')
        return -1;
    char* end = nullptr;
    const long round = std::strtol(text + 1, &end, 10);
    return end && *end == 0 && end != text + 1 ? int(round) : -1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "check") != 0))
    {
        std::fprintf(stderr, "usage: %s write|check DATA_DIR SAVE_DIR\n", argv[0]);
        return 2;
    }
    const bool writing = std::strcmp(argv[1], "write") == 0;
    // The news workers fetch from a port that refuses at once: a name lookup
    // would make every start wait on the network.
    NewsEngine_SetPublisherHost("127.0.0.1:9");
    std::unique_ptr<CWorkerGame> game(
        new CWorkerGame(std::string(argv[2]) + "/", std::string(argv[3]) + "/"));
    if (!game->Init(480, 320))
    {
        std::fprintf(stderr, "the game does not start\n");
        return 3;
    }
    CApplicationData* data = game->AppData();
    if (!writing)
    {
        const int appRound = data && data->GetCurrentUserProfile()
                                 ? RoundOfName(data->GetUserName(data->m_nCurrentUserProfile))
                                 : -1;
        const int volumeRound = data ? data->m_nVolume : -1;
        int checkpointRound = -1;
        const int id = game->SR_GetRecordId(CommonString(kLevel), 0);
        if (id >= 0 && game->checkpointStorage)
        {
            std::unique_ptr<CMemoryFile> record(game->checkpointStorage->ReadRecord(id));
            checkpointRound = RoundOfRecord(record.get());
        }
        // The volume is the round's remainder: the test sees a name and a
        // volume of two different writes as a torn file.
        std::printf("%d %d %d\n", appRound, appRound >= 0 ? volumeRound : -1, checkpointRound);
        return 0;
    }
    if (!data)
        return 4;
    if (!data->GetCurrentUserProfile())
    {
        const int slot = game->CreateNewUserProfile();
        if (slot < 0)
            return 4;
        data->m_nCurrentUserProfile = slot;
    }
    data->GetCurrentUserProfile()->m_SessionParams.m_strLevelId = CommonString(kLevel);
    CRoundWindow* window = new CRoundWindow(game.get());
    game->gameplayWindow = window;
    // Rounds go on from what the last run left, so that every write of every
    // run has its own number.
    const int last = RoundOfName(data->GetUserName(data->m_nCurrentUserProfile));
    for (int round = last >= 0 ? last + 1 : 1;; round++)
    {
        CommonString name;
        name.Format("K%d", round);
        data->SetUserName(data->m_nCurrentUserProfile, name);
        data->m_nVolume = round % 101;
        if (!game->SaveAppData())
        {
            std::fprintf(stderr, "round %d: the player data was not saved\n", round);
            return 5;
        }
        window->round = round;
        if (game->SR_SaveResume(0) != 1)
        {
            std::fprintf(stderr, "round %d: the checkpoint was not saved\n", round);
            return 6;
        }
        std::printf("%d\n", round);
        std::fflush(stdout);
    }
}
