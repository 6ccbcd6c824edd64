// What level objects need of the parts of the game built above them: the
// running level world, the gameplay window and the game object's own
// managers. Objects hold only the game pointer; the game object answers
// IGameServices, and through it hands out the world and the window (either
// may be absent: no level loaded, no gameplay window on screen). Level
// objects include only this header, never the world's or the window's.
#pragma once
#include "CommonString.h"
#include "FixedPoint.h"

#include <cstdint>

class CBaseObject;
class CGameBase;
class CSpriteSet;
class IDibBitmap;
class CQuandelImageRotatorScaler;
class CQuandelParticleSystem2;
class CQuandelParticleSystemManager2;
class CSoundManager;
class IMovementController;
class IObjectDrawer;

// A pending ground-level chain explosion, as a destroyed vehicle queues it
// in the level world; the world counts it down once a tick and sets it off
// at 0.
struct ChainExplosionTimer
{
    int ticksLeft;
    FIXED_FLOAT_16 x;
    FIXED_FLOAT_16 damage;
    FIXED_FLOAT_16 radius;
    int chainDepth;
    int sourceType;
    int sourceVariant;
    uint32_t sourceFlags;
    bool byWorm;
};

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

    // Strength times the unit direction, per second squared.
    virtual TVector2D_16 GetGravityVector() const = 0;
    // The active area's left and right x, whole units.
    virtual int GetActiveAreaLeft() const = 0;
    virtual int GetActiveAreaRight() const = 0;
    // Takes ownership of a new level object.
    virtual void AddObject(CBaseObject* object) = 0;
    // Queues a ground-level chain explosion; false when the list cannot grow
    // (the explosion is then dropped).
    virtual bool AddPendingChainExplosion(const ChainExplosionTimer& timer) = 0;
    // An explosion off the ground, at once.
    virtual void SingleNonGroundLevelExplosion(TVector2D_16 position, FIXED_FLOAT_16 radius,
                                               FIXED_FLOAT_16 damage, unsigned int flags, bool byWorm) = 0;
    // The layout cut at the surface line; its x and y are the origin of the
    // tunnel's texture coordinates.
    virtual TRect2D_16 GetUndergroundBounds() const = 0;
    // The steering side of the level's worm; null while there is none.
    virtual IMovementController* GetMovementController() = 0;
    // The worm type the level record names; false without a level record.
    virtual bool GetWormType(CommonString& type) const = 0;
    // How fast the worm's body points that hang above the ground fall, per
    // second squared.
    virtual FIXED_FLOAT_16 GetBodyFallAcceleration() const = 0;
    // How deep the earth reaches below the surface line at x; 0 where
    // there is none.
    virtual FIXED_FLOAT_16 GetEarthDepth(FIXED_FLOAT_16 /*x*/) const { return FIXED_FLOAT_16(); }
    // Holds an object that lives inside the earth (underground animals)
    // against its edges for one step of this length; nothing without earth.
    virtual void CollisionWithEarth(CBaseObject* /*object*/, FIXED_FLOAT_16 /*step*/) {}

    // The level's dynamic objects, live and destroyed; a world without a
    // list answers none.
    virtual int GetDynamicObjectCount() const { return 0; }
    virtual CBaseObject* GetDynamicObjectAt(int /*index*/) const { return nullptr; }
    // A bonus token where the worm ate a combo's creature; 1 when one was
    // placed.
    virtual int SpawnBonusAt(FIXED_FLOAT_16 /*x*/, FIXED_FLOAT_16 /*y*/) { return 0; }
    virtual void StartMegaExplosionAt(TVector2D_16 /*position*/) {}
    // Switches the window's button of worm ability 0 (nitro) or 1 (fire
    // ball); 1 when it was switched.
    virtual int WormNotificationSpecialAbilityAvailable(int /*ability*/, bool /*available*/) const
    {
        return 1;
    }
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

    // EGameMode of the level being played.
    virtual int GetGameMode() const = 0;
    virtual void AddScore(int points, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y, bool byWorm) = 0;
    // The scenario's kill counter and the kind it counts: type 0 counts
    // every kill, variant 0 every variant of the type.
    virtual void GetKillFilter(int& type, int& variant) const = 0;
    virtual void IncrementKillCounter() = 0;
    // Tutorial tooltips: shown now, the ticks left of its timer, and hiding
    // one (which also marks it learned).
    virtual bool IsShowingTooltip(int index) const = 0;
    virtual int GetTooltipTimer(int index) const = 0;
    virtual void HideAndMarkShownTooltip(int index) = 0;
    // A camera shake of 15 ticks.
    virtual void ShakeEarth() = 0;
    // The explosion sprite sets (null when missing) and the parachute
    // canopy (null when missing).
    virtual CSpriteSet* GetExplosionSprites(int which) const = 0;
    virtual IDibBitmap* GetParachuteBitmap() const = 0;
    // The rotating vehicle explosion sound, shared by all vehicles.
    virtual int GetExplosionSoundCounter() const = 0;
    virtual void SetExplosionSoundCounter(int counter) = 0;
    // The player's zoom, 0 to 100 percent; the camera moves toward it.
    virtual void SetScaleMultiplier(FIXED_FLOAT percent) = 0;
    // Part 0 is the nitro button, part 1 the fire-ball button.
    virtual bool IsInterfaceEnabled(int part) const = 0;
    virtual void UseWormSpecialAbility(int ability) = 0;
    // Opens the upgrade choice; false when the window has no upgrades.
    virtual bool OpenUpgradeChoice() = 0;
    // The fixed thrust of the dash mode.
    virtual FIXED_FLOAT_16 GetDashThrust() const = 0;
    // Chooses and plays the level music again.
    virtual void UpdateGameplayMusic() = 0;
    // The campaign's fourth location: bullets look and draw otherwise.
    virtual bool IsPolarStage() const { return false; }
    // The beam texture of lasers; null when missing.
    virtual IDibBitmap* GetLaserBitmap() const { return nullptr; }
    // The sprite set a bonus token of the kind draws (1 nitro, 2 fire
    // ball, 3 health, 4 lightning); null when missing.
    virtual CSpriteSet* GetBonusSprites(int /*kind*/) const { return nullptr; }
    // The next scream sound of people, counted apart for women and men and
    // shared by every human of the level.
    virtual int GetScreamCounter(bool /*female*/) const { return 0; }
    virtual void SetScreamCounter(bool /*female*/, int /*counter*/) {}
    // A tutorial tooltip shown as a task line.
    virtual void ShowTooltipString(int /*index*/) {}
    // The worm ate an underground animal there.
    virtual void IncrementNumEatenUndergroundAnimalsInLevel(TVector2D_16 /*position*/) {}
    // Countdown play: an underground animal died other than by the worm.
    virtual void UndergroundAnimalPerished() {}

    // What the level world reads of the window. A window without the
    // counters answers as a fresh checkpoint would.
    // Underground animals eaten since the checkpoint began.
    virtual int GetNumEatenUndergroundAnimals() const { return 0; }
    // Set when the boss's destruction began.
    virtual bool IsBossDestroyed() const { return false; }
    // The boss raises it as its staged destruction begins: no further boss
    // comes.
    virtual void SetBossDestroyed() {}
    // The kind of the scenario's current checkpoint (5 kills the boss);
    // CHECKPOINT_KIND_NONE while none is current.
    virtual int GetCurrentCheckpointKind() const { return -1; }
    // 0 nitro button, 1 fire-ball button; 0 when the window refuses.
    virtual int EnableInterface(int /*part*/, bool /*enabled*/) { return 1; }
    // The window's own pictures in the level's drawing: the eye before the
    // road, the overlay after the destroyed objects.
    virtual void DrawDinoEye(IDibBitmap* /*target*/) {}
    virtual void DrawDashGameMiles() {}

    // Once the level is complete the worm takes no more damage.
    virtual bool IsLevelComplete() const { return false; }
    // Any hit on the worm spoils the checkpoint's no-damage goals.
    virtual void SetWormDamagedInCheckpoint(bool /*damaged*/) {}
    virtual void BeginLevelFailed() {}
    // The bite sound the worm plays next and the ticks until it may play
    // one again (the window counts them down).
    virtual void GetBiteSound(int& index, int& cooldown) const
    {
        index = 0;
        cooldown = 0;
    }
    virtual void SetBiteSound(int /*index*/, int /*cooldown*/) {}
    // A floating text of a style at a world point, shown at once.
    virtual void ShowJumpString(const char* /*text*/, const char* /*style*/, int /*variant*/,
                                FIXED_FLOAT_16 /*x*/, FIXED_FLOAT_16 /*y*/)
    {
    }
    // Points that earn no combo (a chain of explosions), shown as a "score"
    // text at the world point; a window without its own form adds them as
    // plain points.
    virtual void AddScoreOther(int points, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y)
    {
        AddScore(points, x, y, false);
    }
};

enum
{
    CHECKPOINT_KIND_NONE = -1,
    CHECKPOINT_KIND_KILL_BOSS = 5
};

// The explosion sprite sets of the gameplay window.
enum
{
    EXPLOSION_SPRITES_FRAMES = 0,
    EXPLOSION_SPRITES_FLASH = 1,
    EXPLOSION_SPRITES_ALTERNATIVE_FLASH = 2
};

// Effects whose index the game object keeps.
enum EGameEffect
{
    GAME_EFFECT_DEATH_BLOOD = 0,
    GAME_EFFECT_BLOOD_CENTRE = 1,
    // The worm bursting into or out of the earth, and its trail in the air;
    // the polar location has snow forms of both.
    GAME_EFFECT_EARTH_BURST = 2,
    GAME_EFFECT_EARTH_BURST_SNOW = 3,
    GAME_EFFECT_AIR_TRAIL = 4,
    GAME_EFFECT_AIR_TRAIL_SNOW = 5,
    GAME_EFFECT_ROCKET_TRACE = 6,
    GAME_EFFECT_BLUE_TRACE = 7,
    GAME_EFFECT_BLUE_HIT_GROUND = 8,
    GAME_EFFECT_SPHERE_HIT = 9,
    GAME_EFFECT_JETPACK_ENGINE = 10,
    // The worm eating in survival, and the sparks of a speed upgrade.
    GAME_EFFECT_SURVIVAL_EAT = 11,
    GAME_EFFECT_SPEED_UPGRADE = 12,
    // A badly damaged vehicle's smoke, and snow thrown up by polar wheels.
    GAME_EFFECT_VEHICLE_SMOKE = 13,
    GAME_EFFECT_SNOW_WHEELS = 14,
    // The stars of a bonus token the worm takes.
    GAME_EFFECT_CATCH_STAR = 15,
    // The jet of a broken hydrant.
    GAME_EFFECT_WATER_STREAM = 16,
    // The particle trail of the worm's fire ball.
    GAME_EFFECT_FIREBALL = 17,
    // The smoke over the boss's wreck.
    GAME_EFFECT_BOSS_SMOKE = 18,
    // The blast of the worm's mega bonus.
    GAME_EFFECT_MEGABOMB = 19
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

    // A game without them answers none: no effect (-1), nothing learned,
    // no achievement counted.
    virtual int GetGameEffectIndex(EGameEffect /*effect*/) { return -1; }
    // Whether the current player profile has learned tutorial tooltip index.
    virtual bool IsTooltipLearned(int /*index*/) { return false; }
    virtual void IncAchievementProgress(int /*id*/) {}
    // Through the sound manager; nothing without one.
    virtual void PlaySoundFX(int id);
    // Devices without OpenGL ES 2 get half the particles of each burst.
    virtual bool IsDeviceGLES2();
    // The particle manager's index of the effect file the game defined at
    // start-up ("Effects\\animation_smoke.pfd"); -1 when it has none.
    virtual int GetParticleEffectIndex(const char* /*file*/) { return -1; }

    // A burst of `count` particles of a kept effect at a world point: the
    // system is moved there (particle space has y down), started, emitted
    // and stopped again. Nothing when the game keeps no such effect.
    virtual void BurstGameEffect(EGameEffect effect, const TVector2D_16& point, int count);
    // The upgrade table's row of a kind (0 size, 1 speed, 2 skin, 3 nitro,
    // 4 fire ball): its values per level, the base level first, and the
    // level the current profile bought. False when the table has no row.
    virtual bool GetUpgradeRow(int /*kind*/, const FIXED_FLOAT_16*& /*values*/, int& /*levelCount*/,
                               int& /*profileLevel*/)
    {
        return false;
    }

    // A new fire ball for the worm to shoot, only constructed (the caller
    // selects its variant, initialises it and deletes it when either
    // fails); null when the game makes none.
    virtual CBaseObject* CreateFireBall() { return nullptr; }

    // What the current player profile says; the answers of "no profile"
    // without one.
    // The location of the level being played ("level4" is the polar one).
    virtual CommonString GetLocationName() = 0;
    virtual bool AreControlsOnTheRight() = 0;
    // The zoom setting, 0 to 100 percent.
    virtual FIXED_FLOAT GetZoomSetting() = 0;
};

// The game object's services; null for a game object without them.
IGameServices* GetGameServices(CGameBase* game);
IWorldServices* GetWorldServices(CGameBase* game);
IPlayWindow* GetPlayWindow(CGameBase* game);
// The particle system the game keeps for an effect; null when none.
CQuandelParticleSystem2* GetGameEffect(CGameBase* game, EGameEffect effect);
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
