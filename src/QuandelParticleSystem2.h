// One particle effect: an emitter the game moves, starts, stops and bursts,
// a flat pool of live particles stepped once a tick with a fixed time step,
// and a draw through the rotator with the view transform its users write
// into the view fields before each draw. The parameters come from a ".pfd"
// effect file of Key = Value lines; every key has a default, so a file names
// only what differs.
//
// Coordinates are world pixels with y pointing down; angles are degrees with
// 0 pointing right and 90 down. Every value is 16.16 fixed point unless said
// otherwise; colours hold 0..255 in their integer part.
#pragma once
#include "CommonString.h"
#include "FixedPoint.h"
#include "QuandelArray.h"

class CGameBase;
class CQuandelImageRotatorScaler;
class CSpriteSet;
class IDibBitmap;
class IFile;
class IQuandelParticleSystemSharedSpriteStorage2;

// One live particle; a fixed-size record copied word by word.
struct CQuandelParticle2
{
    FIXED_FLOAT_16 x, y;   // world pixels
    FIXED_FLOAT_16 vx, vy; // pixels a tick
    FIXED_FLOAT_16 gravity;
    FIXED_FLOAT_16 radialAcc;
    FIXED_FLOAT_16 tangentialAcc;
    FIXED_FLOAT_16 spin;       // degrees a second
    FIXED_FLOAT_16 spinChange; // a second
    FIXED_FLOAT_16 size;       // drawing scale
    FIXED_FLOAT_16 sizeChange;
    FIXED_FLOAT_16 red, green, blue, alpha;
    FIXED_FLOAT_16 redChange, greenChange, blueChange, alphaChange;
    FIXED_FLOAT_16 age, life; // seconds
    FIXED_FLOAT_16 frame;     // frame index in the integer part
    FIXED_FLOAT_16 middleAge; // seconds; 0 when the particle has no middle point
    unsigned char middlePassed;
};

// An emission shape made of line segments: new particles are born at a
// random point along them, offset from the emitter.
class CQuandelParticleSystemShape2
{
public:
    CQuandelParticleSystemShape2(CGameBase* game, CQuandelImageRotatorScaler* rotator);
    virtual ~CQuandelParticleSystemShape2();

    // 1, 0 when out of memory.
    int AddSegment(TVector2D_16 start, TVector2D_16 end);
    // A point on the segments chosen by the game's random table. The shape
    // needs one segment of at least 1.0 in length; without one the answer
    // is the first segment's start (or the origin).
    TVector2D_16 GetNextEmitPointRandom() const;

    CGameBase* game;
    CQuandelImageRotatorScaler* rotator;
    CQuandelArray<TVector2D_16> startPoints;
    CQuandelArray<TVector2D_16> endPoints;
    CQuandelArray<FIXED_FLOAT_16> lengths;
    FIXED_FLOAT_16 totalLength;
};

class CQuandelParticleSystem2
{
public:
    CQuandelParticleSystem2(CGameBase* game, CQuandelImageRotatorScaler* rotator);
    virtual ~CQuandelParticleSystem2();

    CQuandelParticleSystem2(const CQuandelParticleSystem2&) = delete;
    CQuandelParticleSystem2& operator=(const CQuandelParticleSystem2&) = delete;

    // Reads the effect file named by effectFileName (below the module
    // folder) and leaves the system stopped. 1 on success.
    int InitFromFile();
    // Reads every property line of an open file and closes it. A given
    // sprite set replaces the sprites (the system then owns it) instead of
    // loading them; ticksPerSecond 0 keeps the timing. 0 when the sprites
    // cannot be loaded; the settings are then not applied.
    int Init(IFile* file, CSpriteSet* spriteSet, FIXED_FLOAT_16 ticksPerSecond);
    // Stores one property; unknown keys are ignored.
    void SetEffectProperty(const CommonStringRS<50>& key, const CommonStringRS<50>& value);

    int OnSpritesChanged();
    void OnSettingsChanged();
    void Start();
    // Stops emission; with clear the live particles go too.
    void Stop(bool clear);
    // A burst of n particles (a whole picture in grid mode); nothing while
    // stopped. Returns the live count.
    int EmitNewParticles(int n);
    void SetPosition(FIXED_FLOAT_16 x, FIXED_FLOAT_16 y, bool moveParticles);
    // Moves every live particle; the emitter stays.
    void OffsetPosition(TVector2D_16 v);
    // The caller keeps the shape and clears it here before deleting it.
    int SetEmitShape(CQuandelParticleSystemShape2* shape);
    void _RunProcessTimed(FIXED_FLOAT_16 dt);
    void SetupNewParticle(CQuandelParticle2* particle);
    void Draw(IDibBitmap* target);

    CQuandelImageRotatorScaler* rotator;
    CGameBase* game;
    CSpriteSet* sprites;
    IQuandelParticleSystemSharedSpriteStorage2* sharedStorage;
    CQuandelParticleSystemShape2* emitShape;
    unsigned char shapeBorrowed;

    // Effect parameters.
    CommonString spriteName;
    int numSprites;
    int numSpritesPerRow;
    unsigned char additiveBlend;
    unsigned char fastDraw;
    unsigned char gridEffect;
    unsigned char animateEffect;
    unsigned char animateLooped;
    unsigned char animateRandom;
    FIXED_FLOAT_16 animateSpeed;   // frames a tick
    int emissionSpeed;             // particles a second, low 16 bits signed
    FIXED_FLOAT_16 systemLifetime; // seconds; negative: until stopped
    FIXED_FLOAT_16 lifeMin, lifeMax;
    FIXED_FLOAT_16 direction, spread;
    unsigned char directionIsRelative;
    FIXED_FLOAT_16 speedMin, speedMax;
    FIXED_FLOAT_16 gravityMin, gravityMax;
    FIXED_FLOAT_16 radialAccMin, radialAccMax;
    FIXED_FLOAT_16 tangAccMin, tangAccMax;
    FIXED_FLOAT_16 sizeStart, sizeEnd, sizeVar;
    FIXED_FLOAT_16 spinStart, spinEnd, spinVar;
    FIXED_FLOAT_16 colorStartR, colorStartG, colorStartB, colorStartA;
    FIXED_FLOAT_16 colorEndR, colorEndG, colorEndB, colorEndA;
    FIXED_FLOAT_16 colorMiddleA;
    FIXED_FLOAT_16 colorMiddleAge; // fraction of life; 0: no middle point
    FIXED_FLOAT_16 colorVar;
    FIXED_FLOAT_16 alphaVar;
    unsigned char directionalParticles;
    int randomPos; // whole pixels

    // 0 or more: the age of a system that emits for systemLifetime;
    // kStateRunning emits until stopped; kStateStopped emits nothing.
    FIXED_FLOAT_16 state;
    FIXED_FLOAT_16 emitAccumulator; // particles
    TVector2D_16 prevPosition;
    TVector2D_16 position;

    // The view, written by its users before each draw.
    TVector2D_16 cameraOrigin;
    TVector2D_16 zoomCentre;
    FIXED_FLOAT_16 zoom;
    FIXED_FLOAT_16 inverseZoom;
    unsigned char useCamera;
    TCoordRect2D viewRect; // target pixels
    unsigned char clipToView;

    int liveCount;
    CQuandelParticle2* particles;
    int maxParticles; // wanted capacity
    int capacity;     // allocated records
    FIXED_FLOAT_16 ticksPerSecond;
    FIXED_FLOAT_16 dt; // seconds a tick
    int gridCell;

    CommonStringRS<11> tag;
    CommonString effectFileName;

    static constexpr int kStateRunning = -65536;  // -1.0
    static constexpr int kStateStopped = -131072; // -2.0

private:
    bool IsStopped() const { return state.Raw() == kStateStopped; }
    bool IsGrid() const { return gridEffect && numSprites >= 2; }
    // Appends up to n new particles, as room allows.
    void AppendParticles(int n);
    void StepParticle(CQuandelParticle2& p, FIXED_FLOAT_16 dt) const;
    void ReleaseSprites();

    // The sprites came from the shared storage with one reference held;
    // otherwise the system owns them.
    bool m_bSpritesShared;
};
