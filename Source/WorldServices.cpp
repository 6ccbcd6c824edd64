/*
 * Turns the bare game pointer that level objects hold into the services behind it, with a fixed
 * answer for a part that is absent. The lookups start at the cast in GetGameServices and pass a
 * null on, so a caller checks once, at the end of the chain. The default bodies for sound, device
 * and particle bursts stand here because they need the full manager types.
 */
#include "WorldServices.h"

#include "GameBase.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "SoundManager.h"

IGameServices* GetGameServices(CGameBase* game)
{
    // The game object derives from both; a test game may hand out fakes.
    return dynamic_cast<IGameServices*>(game);
}

IWorldServices* GetWorldServices(CGameBase* game)
{
    IGameServices* services = GetGameServices(game);
    return services ? services->GetWorldServices() : nullptr;
}

IPlayWindow* GetPlayWindow(CGameBase* game)
{
    IGameServices* services = GetGameServices(game);
    return services ? services->GetPlayWindow() : nullptr;
}

const TPlayCamera& GetPlayCamera(CGameBase* game)
{
    // Static because a reference to it is returned: it must outlive the call.
    static const TPlayCamera s_Unit = {
        TVector2D_16(), TVector2D_16(), FIXED_FLOAT_16::FromInt(1), FIXED_FLOAT_16::FromInt(1), {0, 0, 0, 0}};
    IPlayWindow* window = GetPlayWindow(game);
    return window ? window->GetCamera() : s_Unit;
}

// The engine's device flag, set by the GL view when it starts.
extern bool g_bDevicePropsGLES2;

bool IGameServices::IsDeviceGLES2()
{
    return g_bDevicePropsGLES2;
}

void IGameServices::PlaySoundFX(int id)
{
    CSoundManager* sounds = GetSoundManager();
    if (sounds)
        sounds->PlaySoundFX(id);
}

CQuandelParticleSystem2* GetGameEffect(CGameBase* game, EGameEffect effect)
{
    IGameServices* services = GetGameServices(game);
    CQuandelParticleSystemManager2* manager = services ? services->GetParticleSystemManager() : nullptr;
    const int index = services ? services->GetGameEffectIndex(effect) : -1;
    // The index is -1 when there are no services or the game keeps no such effect, and fails this
    // test before it can reach the manager.
    if (!manager || index < 0 || index >= manager->GetNumParticleSystems())
        return nullptr;
    return manager->GetParticleSystemAt(index);
}

void IGameServices::BurstGameEffect(EGameEffect effect, const TVector2D_16& point, int count)
{
    CQuandelParticleSystemManager2* manager = GetParticleSystemManager();
    const int index = GetGameEffectIndex(effect);
    CQuandelParticleSystem2* system = manager && index >= 0 && index < manager->GetNumParticleSystems()
                                          ? manager->GetParticleSystemAt(index)
                                          : nullptr;
    if (!system)
        return;
    // World y points up and particle y down, so a burst at world y 40 is placed at -40.
    system->SetPosition(point.x, -point.y, false);
    system->Start();
    system->EmitNewParticles(count);
    system->Stop(false);
}
