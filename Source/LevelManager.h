// The running level world: owns every object of a level, files them into
// typed lists by their class flags, keeps the level's geometry (layout
// rectangle, surface line, gravity, earth depth, active area), the spawning
// caps, the location images and layers, the chain-explosion timers, the
// object creator, the worm and its tunnel. Built from a level record by
// CreateLevel, its images loaded one step a tick, readied by RunLevel and
// drawn once a frame by Draw.
#pragma once
#include "CommonString.h"
#include "FixedPoint.h"
#include "GameDataStorage.h"
#include "ObjectCreator.h"
#include "QuandelArray.h"
#include "WorldServices.h"
#include "WormPath.h"

#include <memory>

class CActor;
class CActorWithAI;
class CBackgroundObject;
class CBaseObject;
class CDynamicObject;
class CGameBase;
class CObjectWithShape;
class CWorm;
class IDibBitmap;
class ILevelWorm;
class IFile;
class IObjectDrawer;

// AI actors examined per tick, and the index of the last one examined; the
// index carries over from tick to tick and from level to level.
extern int g_nMaxObjectsToDoAIPerFrame;
extern int g_nLastObjectedCheckedAI;

// Background image slots.
enum
{
    LEVEL_IMAGE_GROUND = 0,
    LEVEL_IMAGE_AFTER_ROAD = 1,
    LEVEL_IMAGE_ROAD = 2,
    LEVEL_IMAGE_FAR = 3,
    LEVEL_BACKGROUND_IMAGES = 4,
    LEVEL_MAX_LAYERS = CGameDataStorage::MAX_LAYERS
};

// What the drawing needs of kinds the world model does not know.
struct TLevelDrawHooks
{
    // A vehicle's mounted weapons, after every vehicle's damage overlay.
    void (*drawVehicleWeapons)(CBaseObject* vehicle, IDibBitmap* target);
};
TLevelDrawHooks& LevelDrawHooks();

// One candidate edge of an earth collision: edge `edge` of the background
// object at `owner` in the world's list (-1: the moving object's own
// medium), taken backwards when `reversed`.
struct ObjEdge
{
    int edge;
    int owner;
    bool reversed;
};

// What the collisions need of kinds the world model does not know; the
// kinds set their hooks at start-up, and an unset hook answers as for an
// object without the property.
struct TLevelCollisionHooks
{
    // The earth an underground animal or vehicle moves through; null for none.
    CBackgroundObject* (*ownEarth)(const CDynamicObject* object);
    // A loose item still coming down from the sky.
    bool (*isFallingFromSky)(const CDynamicObject* item);
    // An underground vehicle's recoil from the earth: the ticks it still
    // runs, and a new one with its push.
    int (*recoilTicks)(const CDynamicObject* vehicle);
    void (*startRecoil)(CDynamicObject* vehicle, int ticks, const TVector2D_16& push);
};
TLevelCollisionHooks& LevelCollisionHooks();

class CLevelManager : public IWorldServices
{
public:
    explicit CLevelManager(CGameBase* game);
    ~CLevelManager() override;
    CLevelManager(const CLevelManager&) = delete;
    CLevelManager& operator=(const CLevelManager&) = delete;

    // The world and its lists.
    void AddObject(CBaseObject* object) override;
    void RemoveObject(CBaseObject* object, bool deleteIt);
    void ClearLevel();
    int GetNumObjectsOfType(int type, int variant) const;
    CBaseObject* FindObjectWithPointerId(unsigned int id) const override;
    int GetDynamicObjectCount() const override { return dynamicObjects.GetCount(); }
    CBaseObject* GetDynamicObjectAt(int index) const override;
    TVector2D_16 GetGravityVector() const override;
    TRect2D_16 GetUndergroundBounds() const override;
    FIXED_FLOAT_16 GetEarthDepth(FIXED_FLOAT_16 x) const override;
    // Passes both to the window's interface; a refusal ends the game.
    int WormNotificationSpecialAbilityAvailable(int ability, bool available) const override;
    static void SortObjectsByLevel(CQuandelArray<CBaseObject*>& list, int first, int last);

    // Building a level.
    int CreateLevel(const CGameDataStorage::TLevelData& record);
    int CreateLevelLayout(const CommonString& path, const CGameDataStorage::TLevelData& record);
    int InitSpawnPoints(const CGameDataStorage::TLevelData* record);
    // The placed object, not yet added; null when it cannot be made.
    CBaseObject* CreateObject(const CGameDataStorage::TLevelObjectData* record);
    FIXED_FLOAT_16 CalculateEarthDepth(const CObjectWithShape* polygon, FIXED_FLOAT_16 x) const;
    int GetNumLocationsBitmaps() const { return layerCount + 5; }
    int LoadLocationBitmapByStep(int step);
    int RunLevel(bool resumed);
    int PlaceWorm();

    // The tick, its explosions and bonus drops.
    void RunProcess();
    // The tick's phases, in its order; each also runs alone for measuring.
    void RunObjects();
    // A few actors perceive and think, every actor acts.
    void RunAISchedule();
    // The objects that asked to leave are deleted, destroyed actors move to
    // the destroyed list.
    void RemoveFinishedObjects();
    void PulseLayers();
    void ProcessGroundLevelChainExplosions();
    int SpawnBonusAt(FIXED_FLOAT_16 x, FIXED_FLOAT_16 y) override;
    void StartMegaExplosionAt(TVector2D_16 centre) override;

    // Saving: the whole world into a checkpoint, or back from one.
    int Serialize(IFile* file, bool writing);

    // Drawing.
    void Draw(IDibBitmap* screen);
    void DrawBackground(IDibBitmap* screen);
    void Draw3DRoad(IDibBitmap* screen);
    void GLES_Set3DRenderingModeForCalculation(IDibBitmap* screen);
    void DrawBGLayerWithZ(IDibBitmap* screen, IDibBitmap* image, FIXED_FLOAT_16 y, FIXED_FLOAT_16 depth,
                          int opacity);
    void DrawSideMountains(IDibBitmap* screen);
    void DrawVehicles(IDibBitmap* screen);
    void DrawCreatures(IDibBitmap* screen);
    void DrawProjectiles(IDibBitmap* screen);
    void DrawDestroyedObjects_Explosions(IDibBitmap* screen);

    // What the objects ask of the world.
    TRect2D_16 GetLayoutRect() const override { return layoutRect; }
    FIXED_FLOAT_16 GetSurfaceY() const override { return surfaceY; }
    // The level has no pre-rendered picture of its scenery.
    bool HasPreRenderedLocationBitmap() const override { return false; }
    int GetActiveAreaLeft() const override { return activeLeft; }
    int GetActiveAreaRight() const override { return activeRight; }
    bool AddPendingChainExplosion(const ChainExplosionTimer& timer) override;
    // The blast itself belongs to the level's tick.
    void SingleNonGroundLevelExplosion(TVector2D_16 position, FIXED_FLOAT_16 radius, FIXED_FLOAT_16 damage,
                                       unsigned int flags, bool byWorm) override;
    IMovementController* GetMovementController() override;
    // The level record's worm type; false before a level was built.
    bool GetWormType(CommonString& type) const override;
    // The fall of the worm's hanging body points: the level's gravity.
    FIXED_FLOAT_16 GetBodyFallAcceleration() const override { return gravityStrength; }

    // Collisions.
    // Moves the object, at t of its move this tick, out of every scenery
    // edge it overlaps, nearest first; 1 when it touched or was stopped.
    // The owner of the last edge tested goes onto the stack when it touched.
    int CollisionWithEarth(CDynamicObject* object, FIXED_FLOAT_16 t,
                           CQuandelStack<CBackgroundObject*>* stack);
    void CollisionWithEarth(CBaseObject* object, FIXED_FLOAT_16 t) override;
    // The object as a circle against the section centre +- half; on a hit
    // the push direction (from the section to the object) and the depth.
    int ObjectIntersectsSection(const CDynamicObject* object, const TVector2D_16& centre,
                                const TVector2D_16& half, TVector2D_16* direction, FIXED_FLOAT_16* depth);
    void SortEdgesByDistance(CQuandelArray<ObjEdge>& edges, CQuandelArray<FIXED_FLOAT_16>& keys, int first,
                             int last) const;
    void ResolveUndergroundObjectsCollisionsWithEarth(FIXED_FLOAT_16 t);
    // In rock a collision may not turn the worm by 30 degrees or more.
    void CorrectWormCollisionDirection(TVector2D_16& direction) const;
    // The tick's collision pass, after every object has moved.
    void ProcessCollisions();
    void ResolveWormWithDynamicObjectsCollisions(CWorm* player, FIXED_FLOAT_16 t);
    void ResolveDynamicObjectsCollisionsForItems(CWorm* player, FIXED_FLOAT_16 t);
    void ResolveDynamicObjectsCollisionsExceptWorm(CWorm* player, FIXED_FLOAT_16 t);
    // One rigid-body impulse between two actors, with damage from the
    // energy it takes.
    void CollideActorsF(CActor* a, CActor* b, FIXED_FLOAT_16 t);
    // The game's worm class behind the seam; null for a stand-in worm.
    CWorm* GetGameWorm() const;
    // The worm's size as the pass measures it, and the fractions of its
    // move at which it is tested: a third of its half size apart, at least
    // one and at most MAX_WORM_SUB_STEPS.
    static FIXED_FLOAT_16 GetWormHalfSize(const CWorm* player);
    enum
    {
        MAX_WORM_SUB_STEPS = 64
    };
    static int GetWormSubSteps(FIXED_FLOAT_16 halfSize, FIXED_FLOAT_16 distance,
                               FIXED_FLOAT_16 steps[MAX_WORM_SUB_STEPS]);
    void ProcessWormInEarth(CWorm* player, FIXED_FLOAT_16 a, const FIXED_FLOAT_16* steps, int count);
    void ProcessWormInAir(CWorm* player, const FIXED_FLOAT_16* steps, int count);
    void ProcessWormInRock(CWorm* player, FIXED_FLOAT_16 a, const FIXED_FLOAT_16* steps, int count);
    void ResolveWormContactsAt(CWorm* player, FIXED_FLOAT_16 t);
    void ResolveCollisionsBesideWorm(CWorm* player);
    // A fire ball against the other of a pair.
    void ResolveFireBall(CDynamicObject* a, CDynamicObject* b, FIXED_FLOAT_16 t);
    // The current profile's level of the fire-ball upgrade; 0 without one.
    int GetFireBallUpgradeLevel() const;
    // Scratch of the earth collisions, kept so that their buffers are
    // allocated only when they grow.
    CQuandelArray<ObjEdge> edgeCandidates{10};
    CQuandelArray<FIXED_FLOAT_16> edgeKeys{10};
    CQuandelArray<ObjEdge> touchedEdges{10};
    CQuandelStack<CBackgroundObject*> collisionStack{5};
    std::unique_ptr<CObjectWithShape> collisionProbe;

    // The worm, null in a game without a worm class.
    ILevelWorm* GetWorm() const { return worm.get(); }
    CBaseObject* GetWormObject() const;

    // Fields, in record order.
    CGameBase* game;
    IDibBitmap* backgroundImages[LEVEL_BACKGROUND_IMAGES];
    CommonString backgroundImageNames[LEVEL_BACKGROUND_IMAGES];
    CommonString layoutName;
    int layerCount;
    CommonString layerNames[LEVEL_MAX_LAYERS];
    IDibBitmap* layerImages[LEVEL_MAX_LAYERS];
    int layerDepths[LEVEL_MAX_LAYERS];
    int layerY[LEVEL_MAX_LAYERS];
    int layerX[LEVEL_MAX_LAYERS];
    bool layerPulse[LEVEL_MAX_LAYERS];
    float layerAlpha[LEVEL_MAX_LAYERS];
    float layerAlphaStep[LEVEL_MAX_LAYERS];
    int activeLeft;
    int activeRight;
    TRect2D_16 layoutRect;
    FIXED_FLOAT_16 surfaceY;
    TVector2D_16 gravityDirection;
    FIXED_FLOAT_16 gravityStrength;
    // One entry per whole unit of the layout's width, and one more.
    int* earthDepthTable;
    int earthDepthTableSize;
    int maxObjects;
    int maxCrates;
    int maxRocks;
    int maxUndergroundAnimals;
    FIXED_FLOAT_16 cameraScale;
    bool imagesLoaded;
    CObjectCreator objectCreator;
    int initialObjectCount;
    TVector2D_16 lastSectionHit;
    std::unique_ptr<ILevelWorm> worm;
    TVector2D_16 wormStartPosition;
    TVector2D_16 wormStartDirection;
    FIXED_FLOAT_16 wormStartSegments;
    CWormPath wormPath;
    CCyclicArray<FIXED_FLOAT_16> wormSpeedHistory;
    bool reservedCollisionFlags[2];
    CQuandelArray<CBackgroundObject*> backgroundObjects;
    CQuandelArray<CDynamicObject*> dynamicObjects;
    CQuandelArray<CActor*> actors;
    CQuandelArray<CActorWithAI*> aiActors;
    CQuandelObjPtrArray<CBaseObject*> allObjects;
    CQuandelObjPtrArray<CBaseObject*> destroyedObjects;
    CQuandelArray<CBaseObject*> destroyedFocusObjects;
    CQuandelObjPtrArray<ChainExplosionTimer*> chainTimers;

    // The level record's worm type, and whether a level was built.
    CommonString wormType;
    bool hasLevelRecord;
    // The level record's bonus weights: nitro, fire ball, medical, lightning.
    int abilityWeights[CGameDataStorage::NUM_ABILITIES];

    // Drawing state.
    TRect2D_16 groundRect;
    FIXED_FLOAT_16 afterRoadLeft;
    FIXED_FLOAT_16 afterRoadRight;
    FIXED_FLOAT_16 afterRoadTop;
    FIXED_FLOAT_16 afterRoadBottom;
    float roadModelView[16];
    float roadProjection[16];
    int roadViewport[4];
    bool roadMatricesReady;
    float roadOriginWindow[3];

private:
    void DetachMembers();
    // Restoring: one object record, the object obtained by its saved type.
    CBaseObject* ReadObject(IFile* file, bool liveList, bool& wormTaken, bool& pathTaken);
    void DeleteImages();
    // One image of a loading step: a tiled PVR set first, else the plain
    // image, uploaded; null when neither loads.
    IDibBitmap* LoadLocationImage(const CommonString& name, bool dropAlpha, bool trueColour);
    int GetGameMode() const;
    IObjectDrawer* Drawer() const;
    // One drawing pass's test: clears the drawn flag, then sets it when the
    // object is to be drawn (it is not culled, or it is on screen) and
    // prepares it.
    static bool PrepareToDraw(CBaseObject* object, IDibBitmap* screen);
    // The four corners of a screen rectangle as two textured triangles.
    void DrawQuad(IDibBitmap* screen, IDibBitmap* texture, FIXED_FLOAT_16 left, FIXED_FLOAT_16 top,
                  FIXED_FLOAT_16 right, FIXED_FLOAT_16 bottom, FIXED_FLOAT_16 u1, FIXED_FLOAT_16 v1,
                  int alpha, bool ignoreColours);
    void DrawEffects(const char* const* files, int count, IDibBitmap* screen);
};

// Single-precision forms of the GL utility library's projection routines;
// matrices are 16 floats in column order.
void __gluMultMatricesd(const float a[16], const float b[16], float r[16]);
int __gluInvertMatrixd(const float m[16], float inverse[16]);
int gluUnProject4(float winx, float winy, float winz, float clipw, const float model[16],
                  const float projection[16], const int viewport[4], float nearValue, float farValue,
                  float* objx, float* objy, float* objz, float* objw);
// As gluProject, but the depth runs from 1 on the near plane to 1000 on the
// far one, and the object point is in 1/256 units unless unscaled.
int FAKEGL_gluProject(float objx, float objy, float objz, const float model[16], const float projection[16],
                      const int viewport[4], float* winx, float* winy, float* winz, bool unscaled);
