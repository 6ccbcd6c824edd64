// What level objects need of the parts of the game built above them: the
// running level world, the gameplay window and the game object's own
// managers. Objects hold only the game pointer; the game object answers
// IGameServices, and through it hands out the world and the window (either
// may be absent: no level loaded, no gameplay window on screen). Level
// objects include only this header, never the world's or the window's.
#pragma once
#include "FixedPoint.h"

#include <cstdint>

class CBaseObject;
class CGameBase;
class CQuandelImageRotatorScaler;
class CQuandelParticleSystemManager2;
class CSoundManager;
class IObjectDrawer;

// What the running level world tells its objects.
class IWorldServices
{
public:
    virtual ~IWorldServices() {}

    // The level rectangle: x, top y, width, negative height.
    virtual TRect2D_16 GetLayoutRect() const = 0;
    // The surface line; ground edges lie exactly on it.
    virtual FIXED_FLOAT_16 GetSurfaceY() const = 0;
    // While the level is shown from a pre-rendered picture the scenery
    // polygons draw nothing.
    virtual bool HasPreRenderedLocationBitmap() const = 0;
    // The live or destroyed object that carries a saved pointer id; null
    // when none does (0 never names an object).
    virtual CBaseObject* FindObjectWithPointerId(unsigned int id) const = 0;
};

// The gameplay window's camera, as the window keeps it.
struct TPlayCamera
{
    // View origin: where the camera centre's screen offset starts, pixels.
    TVector2D_16 m_vCamera;
    // Camera centre, world units; zooming turns about it.
    TVector2D_16 m_vZoomCentre;
    FIXED_FLOAT_16 m_nScale;
    FIXED_FLOAT_16 m_nScaleInverse;
    // The viewport on the screen, whole pixels.
    TCoordRect2D m_rcView;
};

// What the gameplay window shares with the objects of its level.
class IPlayWindow
{
public:
    virtual ~IPlayWindow() {}

    virtual const TPlayCamera& GetCamera() const = 0;
};

// The game object's services for level objects.
class IGameServices
{
public:
    virtual ~IGameServices() {}

    // Null while no level runs.
    virtual IWorldServices* GetWorldServices() = 0;
    // Null while no gameplay window exists.
    virtual IPlayWindow* GetPlayWindow() = 0;
    // The one rotator: its sine and cosine tables serve the geometry too.
    virtual CQuandelImageRotatorScaler* GetRotator() = 0;
    // Everything objects draw goes through it.
    virtual IObjectDrawer* GetObjectDrawer() = 0;
    virtual CQuandelParticleSystemManager2* GetParticleSystemManager() = 0;
    virtual CSoundManager* GetSoundManager() = 0;
};

// The game object's services; null for a game object without them.
IGameServices* GetGameServices(CGameBase* game);
IWorldServices* GetWorldServices(CGameBase* game);
IPlayWindow* GetPlayWindow(CGameBase* game);
// The window's camera, or with no window a camera that maps world units
// one to one onto pixels (origin 0, centre 0, zoom 1.0).
const TPlayCamera& GetPlayCamera(CGameBase* game);

// World to screen through the camera: x = origin x + centre x +
// zoom (world x - centre x), y = origin y - centre y - zoom (world y - centre y),
// plus an offset in pixels. Worked in 64 bits and saturated, so a far point
// stays far instead of wrapping back onto the screen.
inline FIXED_FLOAT_16 CameraScreenX(const TPlayCamera& camera, FIXED_FLOAT_16 worldX,
                                    FIXED_FLOAT_16 pixelOffset = FIXED_FLOAT_16())
{
    const int64_t centre = camera.m_vZoomCentre.x.Raw();
    const int64_t zoomed = (int64_t(camera.m_nScale.Raw()) * (worldX.Raw() - centre)) >> 16;
    return FIXED_FLOAT_16::FromRaw(
        FixedPointDetail::Saturate(camera.m_vCamera.x.Raw() + centre + zoomed + pixelOffset.Raw()));
}
inline FIXED_FLOAT_16 CameraScreenY(const TPlayCamera& camera, FIXED_FLOAT_16 worldY,
                                    FIXED_FLOAT_16 pixelOffset = FIXED_FLOAT_16())
{
    const int64_t centre = camera.m_vZoomCentre.y.Raw();
    const int64_t zoomed = (int64_t(camera.m_nScale.Raw()) * (worldY.Raw() - centre)) >> 16;
    return FIXED_FLOAT_16::FromRaw(
        FixedPointDetail::Saturate(camera.m_vCamera.y.Raw() - centre - zoomed + pixelOffset.Raw()));
}
