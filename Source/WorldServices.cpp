#include "WorldServices.h"

#include "GameBase.h"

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
    static const TPlayCamera s_Unit = {
        TVector2D_16(), TVector2D_16(), FIXED_FLOAT_16::FromInt(1), FIXED_FLOAT_16::FromInt(1), {0, 0, 0, 0}};
    IPlayWindow* window = GetPlayWindow(game);
    return window ? window->GetCamera() : s_Unit;
}
