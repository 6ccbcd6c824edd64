// Reads arbitrary bytes as a particle effect file (".pfd", outside input
// through the pack), then runs the effect: a burst, a second of ticks and a
// few drawings into a small screen. Whatever the numbers in the file, the
// system must neither overflow nor read or write out of bounds.
#include "MemFile.h"
#include "QuandelImageRotatorScaler.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "RandomTables.h"
#include "SpriteSet.h"
#include "WinDibBitmap.h"
#include "src/FileTestGame.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

const int kFrameSize = 4;
// A picture is cut into as many frames as the effect asks only when it is
// that large; past this many the stand-in answers like a missing picture.
const int kMostFrames = 256;

// The effect's pictures, as the game's shared store hands them out: white
// squares, so that every path draws something.
class CFuzzSpriteStorage : public IQuandelParticleSystemSharedSpriteStorage2
{
public:
    explicit CFuzzSpriteStorage(CGameBase* game) : m_pGame(game) {}
    CSpriteSet* GetSpriteSet(const char* imageName, const char* alphaName, int frameCount,
                             int framesPerRow) override
    {
        if (frameCount < 1 || frameCount > kMostFrames || framesPerRow < 1)
            return nullptr;
        m_Set.reset(new CSpriteSet());
        m_Set->DefineSpriteSetSingle(m_pGame, imageName, alphaName, frameCount, framesPerRow);
        m_Set->frames = static_cast<IDibBitmap**>(std::calloc(size_t(frameCount), sizeof(IDibBitmap*)));
        if (!m_Set->frames)
            abort();
        m_Set->frameCount = frameCount;
        for (int i = 0; i < frameCount; i++)
        {
            CWinDibBitmap* frame = new CWinDibBitmap(m_pGame);
            frame->Create(kFrameSize, kFrameSize);
            for (int p = 0; p < kFrameSize * kFrameSize; p++)
                frame->GetBits()[p] = 0xFFFF;
            m_Set->frames[i] = frame;
        }
        // The store's own reference keeps the frames while effects come and go.
        m_Set->refCount = 1;
        return m_Set.get();
    }

private:
    CGameBase* m_pGame;
    std::unique_ptr<CSpriteSet> m_Set;
};

struct FuzzWorld
{
    FuzzWorld() : rotator(&game, 36000)
    {
        if (!rotator.Initialize())
            abort();
        // Fixed tables: a crash must replay from its input alone.
        for (int i = 0; i < 512; i++)
            g_RandomTable[i] = (i * 97) & 255;
        for (int i = 0; i < 1024; i++)
            g_GameRandomTable[i] = (i * 7919) & 32767;
        screen.Create(120, 80);
    }
    CFileTestGame game;
    CQuandelImageRotatorScaler rotator;
    CWinDibBitmap screen{&game};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 16))
        return 0;
    static FuzzWorld world;
    g_RandomTableIndex = 0;
    g_GameRandomTableIndex = 0;

    CMemoryFile file;
    void* copy = malloc(size + 1);
    if (!copy)
        return 0;
    if (size)
        memcpy(copy, data, size);
    file.Attach(copy, (int)size);

    CFuzzSpriteStorage storage(&world.game);
    CQuandelParticleSystem2 system(&world.game, &world.rotator);
    system.sharedStorage = &storage;
    if (!system.Init(&file, nullptr, FIXED_FLOAT_16::FromInt(33)))
        return 0;
    system.SetPosition(FIXED_FLOAT_16::FromInt(60), FIXED_FLOAT_16::FromInt(40), false);
    system.Start();
    system.EmitNewParticles(16);
    for (int tick = 0; tick < 33; tick++)
    {
        system._RunProcessTimed(system.dt);
        if (tick % 11 == 0)
            system.Draw(&world.screen);
    }
    system.SetPosition(FIXED_FLOAT_16::FromInt(10), FIXED_FLOAT_16::FromInt(70), true);
    system.Stop(false);
    system._RunProcessTimed(system.dt);
    system.Draw(&world.screen);
    return 0;
}
