/*
 * Runs one particle effect from settings to screen. Effect settings arrive as text lines, are
 * matched by key against a table of member pointers and stored as 16.16 values. Live particles
 * fill the front of one malloc'ed array; each tick ages and steps them, lets the last record
 * replace a dead one, and then appends the new births. Drawing reads the array without changing it
 * and sends each visible particle to the rotator as a tinted or additive image. Init has to
 * succeed before ticks or draws do anything, because both return at once while there is no sprite
 * set.
 */
#include "QuandelParticleSystem2.h"

#include "DibBitmap.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "MemFile.h"
#include "OGLES_globals.h"
#include "ParseUtils.h"
#include "QuandelImageRotatorScaler.h"
#include "QuandelParticleSystemManager2.h"
#include "RandomTables.h"
#include "SpriteSet.h"
#include "WinDibBitmap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

using FixedPointDetail::Wrap;

// 1.0 in 16.16, for the sums kept at 64 bits below.
const int64_t kOne = 65536;
// The widest birth square whose side in 16.16 fits 32 bits.
const int kLargestRandomPos = 32767;
// The largest particle store an effect file may ask for: two seconds of the
// fastest emission a 16-bit rate allows. Beyond it a file would only make
// the store ask for gigabytes.
const int kLargestMaxParticles = 65536;

// A 64-bit raw sum, wrapped to 32 bits.
FIXED_FLOAT_16 Raw(int64_t value)
{
    return FIXED_FLOAT_16::FromRaw(Wrap(value));
}

// A 16.16 product kept at 64 bits: positions far out in a level and their
// bounds must not wrap before they are culled.
int64_t Product16(int64_t a, int64_t b)
{
    // Both operands are raw 16.16, so the product carries 32 fraction bits and the shift takes 16
    // of them off: 3.0 x 0.5 is 196608 x 32768 >> 16 = 98304, which is 1.5.
    return (a * b) >> 16;
}

// r/256 of value, r a value of the particle table.
FIXED_FLOAT_16 PartOf256(FIXED_FLOAT_16 value, int r)
{
    // With r = 128 and a value of 10.0 the result is 5.0. As r stays below 256, the full value
    // itself is never reached.
    return Raw((int64_t(r) * value.Raw()) >> 8);
}

// A change a second that brings `difference` about in `time` seconds. A
// time under 1/256 s counts as 1/256 s, so a tiny time cannot trap.
FIXED_FLOAT_16 PerSecond(FIXED_FLOAT_16 difference, FIXED_FLOAT_16 time)
{
    // The test on the shifted time also catches zero and negative times, so a difference of 2 over
    // a time of 0 gives 512 a second and no division by zero.
    const FIXED_FLOAT_16 shortest = FIXED_FLOAT_16::FromRaw(256); // 1/256 s
    return difference / ((time.Raw() >> 8) < 1 ? shortest : time);
}

// min + r/256 of (max - min), the range cut to 1/256 steps first.
FIXED_FLOAT_16 RandomBetween(FIXED_FLOAT_16 min, FIXED_FLOAT_16 max, int r)
{
    // For 40 to 50 and r = 128 the range is 2560 raw per step, times 128 is 5.0, giving 45. A
    // range narrower than 1/256 is cut to nothing, so the result is then min.
    return min + FIXED_FLOAT_16::FromRaw((max - min).Raw() >> 8) * r;
}

// start + r/256 of var x (end - start): the random part of a birth value.
// The product keeps 64 bits until the last shift.
FIXED_FLOAT_16 RandomVariation(FIXED_FLOAT_16 start, FIXED_FLOAT_16 end, FIXED_FLOAT_16 var, int r)
{
    // The shift by 24 removes the 16 extra fraction bits of the product and divides by the 256 of
    // r. With start 1, end 3, var 0.5 and r = 128, range is 256 raw and the result 1.5; a var of 0
    // returns start unchanged.
    const int64_t range = (int64_t(var.Raw()) * (end - start).Raw()) >> 24;
    return Raw(int64_t(start.Raw()) + int64_t(r) * range);
}

// 16.16 degrees into 0 up to under 360; a 64-bit sum wraps by whole turns.
FIXED_FLOAT_16 WrapDegrees(int64_t angle)
{
    // The remainder keeps the sign of the angle in C++, so -90 degrees stays -90 and needs one
    // turn added to become 270. After that the value fits 32 bits.
    int64_t a = angle % kFullTurnDegrees16_16;
    if (a < 0)
        a += kFullTurnDegrees16_16;
    return FIXED_FLOAT_16::FromRaw(int32_t(a));
}

// Whole degrees into 0 up to under 360.
int WrapWholeDegrees(int angle)
{
    // -450 leaves -90 here and comes back as 270.
    int a = angle % 360;
    return a < 0 ? a + 360 : a;
}

// The unit vector of d; a zero length leaves the vector as it is. Divided by
// the 64-bit length itself, not by the 16.16 division's shifted divisor.
TVector2D_16 UnitVector(TVector2D_16 d)
{
    // The components are scaled up by 65536 before the division to keep the fraction: (3, 4) has
    // length 5, and x becomes 39321 raw, just under 0.6. A caller must accept the zero vector for
    // a zero offset.
    const int64_t length = VectorLengthRaw(d.x.Raw(), d.y.Raw());
    if (length == 0)
        return d;
    return TVector2D_16(
        FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(int64_t(d.x.Raw()) * kOne / length)),
        FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(int64_t(d.y.Raw()) * kOne / length)));
}

// The kind decides how the text of a value is parsed and which member pointer of the entry is
// followed. Colours and the animation speed live in 16.16 fields like the plain fixed values but
// are converted differently, hence their own kinds.
enum PropertyKind
{
    KindInt,
    KindBool,
    KindFixed,
    KindColour,
    KindText,
    KindAnimateSpeed
};

// One row of the key table. Just the member pointer that fits the kind is set and the others are
// null, so a row with the wrong kind would make SetEffectProperty write through a null member
// pointer.
struct TEffectProperty
{
    const char* key;
    PropertyKind kind;
    int CQuandelParticleSystem2::*intField;
    unsigned char CQuandelParticleSystem2::*boolField;
    FIXED_FLOAT_16 CQuandelParticleSystem2::*fixedField;
};

typedef CQuandelParticleSystem2 PS;

TEffectProperty Int(const char* key, int PS::*field)
{
    return {key, KindInt, field, nullptr, nullptr};
}
TEffectProperty Bool(const char* key, unsigned char PS::*field)
{
    return {key, KindBool, nullptr, field, nullptr};
}
// The kind is a parameter because several kinds share this field type; a row that leaves it out is
// read as a plain 16.16 number.
TEffectProperty Fixed(const char* key, FIXED_FLOAT_16 PS::*field, PropertyKind kind = KindFixed)
{
    return {key, kind, nullptr, nullptr, field};
}

// Every key of an effect file, in the order they are tested.
const TEffectProperty kEffectProperties[] = {
    Bool("AdditiveBlend", &PS::additiveBlend),
    Bool("FastDraw", &PS::fastDraw),
    Int("EmissionSpeed", &PS::emissionSpeed),
    Fixed("SystemLifetime", &PS::systemLifetime),
    Fixed("ParticleLifeMin", &PS::lifeMin),
    Fixed("ParticleLifeMax", &PS::lifeMax),
    Fixed("Direction", &PS::direction),
    Fixed("Spread", &PS::spread),
    Bool("DirectionIsRelative", &PS::directionIsRelative),
    Fixed("ParticleSpeedMin", &PS::speedMin),
    Fixed("ParticleSpeedMax", &PS::speedMax),
    Fixed("ParticleGravityMin", &PS::gravityMin),
    Fixed("ParticleGravityMax", &PS::gravityMax),
    Fixed("ParticleRadialAccMin", &PS::radialAccMin),
    Fixed("ParticleRadialAccMax", &PS::radialAccMax),
    Fixed("ParticleTangAccMin", &PS::tangAccMin),
    Fixed("ParticleTangAccMax", &PS::tangAccMax),
    Fixed("ParticleSizeStart", &PS::sizeStart),
    Fixed("ParticleSizeEnd", &PS::sizeEnd),
    Fixed("ParticleSizeVar", &PS::sizeVar),
    Fixed("ParticleSpinStart", &PS::spinStart),
    Fixed("ParticleSpinEnd", &PS::spinEnd),
    Fixed("ParticleSpinVar", &PS::spinVar),
    Fixed("ColorStart_A", &PS::colorStartA, KindColour),
    Fixed("ColorStart_R", &PS::colorStartR, KindColour),
    Fixed("ColorStart_G", &PS::colorStartG, KindColour),
    Fixed("ColorStart_B", &PS::colorStartB, KindColour),
    Fixed("ColorEnd_A", &PS::colorEndA, KindColour),
    Fixed("ColorEnd_R", &PS::colorEndR, KindColour),
    Fixed("ColorEnd_G", &PS::colorEndG, KindColour),
    Fixed("ColorEnd_B", &PS::colorEndB, KindColour),
    Fixed("ParticleColorVar", &PS::colorVar),
    Fixed("ParticleAlphaVar", &PS::alphaVar),
    {"ParticleSprites", KindText, nullptr, nullptr, nullptr},
    Int("ParticleNumSprites", &PS::numSprites),
    Int("ParticleNumSpritesPerRow", &PS::numSpritesPerRow),
    Bool("GridEffect", &PS::gridEffect),
    Bool("AnimateEffect", &PS::animateEffect),
    Bool("AnimateLooped", &PS::animateLooped),
    Bool("AnimateRandom", &PS::animateRandom),
    Fixed("AnimateSpeed", &PS::animateSpeed, KindAnimateSpeed),
    Bool("DirectionalParticles", &PS::directionalParticles),
    Fixed("ColorMiddle_A", &PS::colorMiddleA, KindColour),
    Fixed("ColorMiddleAge", &PS::colorMiddleAge),
    Int("RandomPos", &PS::randomPos),
    Int("MaxParticles", &PS::maxParticles),
};

} // namespace

// --- Emission shape ---------------------------------------------------------

CQuandelParticleSystemShape2::CQuandelParticleSystemShape2(CGameBase* game_,
                                                           CQuandelImageRotatorScaler* rotator_)
    : game(game_), rotator(rotator_), startPoints(5), endPoints(5), lengths(5)
{
}

CQuandelParticleSystemShape2::~CQuandelParticleSystemShape2() {}

// Start, end and length of a segment sit at the same index of three arrays, so a failed Add takes
// back the ones before it. Returns 0 on failure, with the shape as it was.
int CQuandelParticleSystemShape2::AddSegment(TVector2D_16 start, TVector2D_16 end)
{
    // The length is computed at 64 bits and saturated, so a very long segment gets the largest
    // 16.16 value and not a wrapped, possibly negative one.
    int64_t length = VectorLengthRaw((end.x - start.x).Raw(), (end.y - start.y).Raw());
    FIXED_FLOAT_16 segment = FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(length));
    if (!startPoints.Add(start))
        return 0;
    if (!endPoints.Add(end))
    {
        startPoints.RemoveAt(startPoints.GetCount() - 1);
        return 0;
    }
    if (!lengths.Add(segment))
    {
        startPoints.RemoveAt(startPoints.GetCount() - 1);
        endPoints.RemoveAt(endPoints.GetCount() - 1);
        return 0;
    }
    // Added only once all three arrays hold the segment, which keeps the total equal to the sum of
    // the stored lengths that the random pick walks along.
    totalLength += segment;
    return 1;
}

// Picks a whole-unit distance along all segments laid end to end, so longer segments receive
// proportionally more births. With lengths 10 and 30 and a pick of 25, the first segment uses up
// 10 and the remaining 15 is halfway along the second.
TVector2D_16 CQuandelParticleSystemShape2::GetNextEmitPointRandom() const
{
    const int count = lengths.GetCount();
    if (count == 0)
        return TVector2D_16();
    // A total under one unit would make the modulo below divide by zero, so the first start point
    // stands for the whole shape.
    const int wholeUnits = totalLength.ToInt();
    if (wholeUnits < 1)
        return startPoints[0];
    FIXED_FLOAT_16 a = FIXED_FLOAT_16::FromInt(ReadGameRandomTable() % wholeUnits);
    int i = 0;
    // The walk stops at the last segment whatever distance is left, so the index cannot run past
    // the arrays. Segments of zero length before it are stepped over, and the check after the loop
    // keeps such a last one out of the division.
    while (i < count - 1 && a >= lengths[i])
    {
        a -= lengths[i];
        ++i;
    }
    const TVector2D_16& start = startPoints[i];
    const TVector2D_16& end = endPoints[i];
    if (lengths[i].Raw() == 0)
        return start;
    FIXED_FLOAT_16 t = a / lengths[i];
    return TVector2D_16(start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t);
}

// --- Particle system --------------------------------------------------------

CQuandelParticleSystem2::CQuandelParticleSystem2(CGameBase* game_, CQuandelImageRotatorScaler* rotator_)
    : rotator(rotator_), game(game_), sprites(nullptr), sharedStorage(nullptr), emitShape(nullptr),
      shapeBorrowed(0), numSprites(1), numSpritesPerRow(1), additiveBlend(1), fastDraw(0), gridEffect(0),
      animateEffect(0), animateLooped(0), animateRandom(0),
      animateSpeed(FIXED_FLOAT_16::FromRaw(19661)), // 0.3 frames a tick
      emissionSpeed(150), systemLifetime(FIXED_FLOAT_16::FromInt(-1)), lifeMin(FIXED_FLOAT_16::FromInt(1)),
      lifeMax(FIXED_FLOAT_16::FromInt(1)), direction(), spread(FIXED_FLOAT_16::FromInt(360)),
      directionIsRelative(0), speedMin(FIXED_FLOAT_16::FromInt(40)), speedMax(FIXED_FLOAT_16::FromInt(50)),
      gravityMin(), gravityMax(), radialAccMin(), radialAccMax(), tangAccMin(), tangAccMax(),
      sizeStart(FIXED_FLOAT_16::FromInt(1)), sizeEnd(FIXED_FLOAT_16::FromInt(1)), sizeVar(), spinStart(),
      spinEnd(), spinVar(), colorStartR(FIXED_FLOAT_16::FromInt(255)),
      colorStartG(FIXED_FLOAT_16::FromInt(255)), colorStartB(FIXED_FLOAT_16::FromInt(255)),
      colorStartA(FIXED_FLOAT_16::FromInt(255)), colorEndR(FIXED_FLOAT_16::FromInt(255)),
      colorEndG(FIXED_FLOAT_16::FromInt(255)), colorEndB(FIXED_FLOAT_16::FromInt(255)), colorEndA(),
      colorMiddleA(FIXED_FLOAT_16::FromInt(255)), colorMiddleAge(), colorVar(), alphaVar(),
      directionalParticles(0), randomPos(4), state(FIXED_FLOAT_16::FromRaw(kStateRunning)), emitAccumulator(),
      prevPosition(), position(), cameraOrigin(), zoomCentre(), zoom(FIXED_FLOAT_16::FromInt(1)),
      inverseZoom(), useCamera(0), viewRect{0, 0, 0, 0}, clipToView(0), liveCount(0), particles(nullptr),
      maxParticles(500), capacity(0), ticksPerSecond(FIXED_FLOAT_16::FromInt(33)),
      dt(FIXED_FLOAT_16::FromRaw(1984)), // a little under 1/33 s
      gridCell(0), m_bSpritesShared(false)
{
}

// The records are released as raw memory without destructors. That holds only while
// CQuandelParticle2 stays a plain record, which the memset at birth and the memcpy on resizing
// need as well.
CQuandelParticleSystem2::~CQuandelParticleSystem2()
{
    std::free(particles);
    ReleaseSprites();
}

// Drops the sprite set according to who owns it and nulls the pointer, so a second call does
// nothing and ticks and draws stop until a new set is in place.
void CQuandelParticleSystem2::ReleaseSprites()
{
    if (!sprites)
        return;
    // A shared set belongs to the storage and may be in use by other
    // effects: only our reference goes.
    if (m_bSpritesShared)
        sprites->ReleaseReference();
    else
        delete sprites;
    sprites = nullptr;
    m_bSpritesShared = false;
}

int CQuandelParticleSystem2::InitFromFile()
{
    if (!game || effectFileName.Length() == 0)
        return 0;
    CommonString path = game->GetModuleDirectory() + effectFileName;
    IMemFile* file = game->CreateMemoryFileObject();
    if (!file)
        return 0;
    if (!file->Open(game, path.GetDataConst(), FILE_MODE_READ))
    {
        EngineLog(LOG_ERROR, "Particles", "%s: effect file not found", path.GetDataConst());
        delete file;
        return 0;
    }
    // A rate of 0 tells Init to keep the current tick rate and tick length. Init has closed the
    // file by the time it succeeds or fails, so only the object is left to delete.
    int result = Init(file, nullptr, FIXED_FLOAT_16());
    delete file;
    if (!result)
        return 0;
    // Init leaves an effect with a negative lifetime running. This makes a loaded effect wait for
    // Start, whatever its lifetime.
    Stop(false);
    return 1;
}

// Reads the settings, then finds the sprites, then sizes the store, in that order because the
// later steps use values the file may have set. Returning 0 for missing sprites leaves the new
// settings in place but the store and state untouched.
int CQuandelParticleSystem2::Init(IFile* file, CSpriteSet* spriteSet, FIXED_FLOAT_16 tps)
{
    // Only a rate of at least one tick in 256 seconds makes a tick length.
    if (tps.Raw() != 0 && (tps.Raw() >> 8) > 0)
    {
        ticksPerSecond = tps;
        // The length of one tick in seconds: a rate of 32 gives 2048 raw, or 1/32. Birth
        // velocities are scaled by it, so particles already alive keep the velocity of the former
        // rate.
        dt = FIXED_FLOAT_16::FromInt(1) / tps;
    }
    // The grid is switched off before reading, so a file without the key never inherits it from
    // the effect loaded before. Other settings the file leaves out keep their present values.
    gridEffect = 0;
    if (file)
    {
        CommonStringRS<50> line, key, value;
        while (Parser::GetNextLine(file, line))
        {
            key.SetEmpty();
            value.SetEmpty();
            if (Parser::ReadPropertyFromString(line, key, value))
                SetEffectProperty(key, value);
        }
        file->Close();
    }
    if (spriteSet)
    {
        if (spriteSet != sprites)
            ReleaseSprites();
        // The set handed in now belongs to this object and is deleted by ReleaseSprites. Passing
        // the set already held skips the release above, which would otherwise delete the very set
        // being stored.
        sprites = spriteSet;
        m_bSpritesShared = false;
    }
    else if (!OnSpritesChanged())
    {
        // A sprite image that did not load has said so itself.
        if (spriteName.Length() == 0 || numSprites < 1 || numSpritesPerRow < 1)
            EngineLog(LOG_ERROR, "Particles",
                      "%s: the effect needs ParticleSprites and ParticleNumSprites, ParticleNumSpritesPerRow "
                      "above 0",
                      effectFileName.Length() > 0 ? effectFileName.GetDataConst() : "(effect stream)");
        return 0;
    }
    OnSettingsChanged();
    return 1;
}

// Looks the key up row by row and stores the value by its kind. An unknown key changes nothing,
// and a refused number leaves the former setting as it was.
void CQuandelParticleSystem2::SetEffectProperty(const CommonStringRS<50>& key,
                                                const CommonStringRS<50>& value)
{
    for (const TEffectProperty& property : kEffectProperties)
    {
        if (key != property.key)
            continue;
        const char* text = value.GetDataConst();
        switch (property.kind)
        {
        case KindInt:
        {
            // Only the upper ends are checked here. A MaxParticles under 1 is raised to 1 in
            // OnSettingsChanged, and a RandomPos of 0 or less simply turns the birth square off.
            const int number = Parser::AToI(text);
            // Birth positions are 16.16: a square wider than that range
            // holds cannot be spread over, so the value is refused.
            if (property.intField == &PS::randomPos && number > kLargestRandomPos)
            {
                EngineLog(LOG_ERROR, "Particles", "%s: RandomPos %d is more than %d pixels",
                          effectFileName.Length() ? effectFileName.GetDataConst() : "effect", number,
                          kLargestRandomPos);
                break;
            }
            if (property.intField == &PS::maxParticles && number > kLargestMaxParticles)
            {
                EngineLog(LOG_ERROR, "Particles", "%s: MaxParticles %d is more than %d",
                          effectFileName.Length() ? effectFileName.GetDataConst() : "effect", number,
                          kLargestMaxParticles);
                break;
            }
            this->*property.intField = number;
            break;
        }
        case KindBool:
            this->*property.boolField = Parser::AToI(text) > 0 ? 1 : 0;
            break;
        case KindFixed:
            this->*property.fixedField = Parser::AToF16(text, 0);
            break;
        case KindColour:
            this->*property.fixedField = FIXED_FLOAT_16::FromInt(Parser::AToI(text));
            break;
        case KindAnimateSpeed:
            // The file's number is tripled into frames per tick: 0.1 in the file gives about 0.3,
            // the value the constructor starts with.
            this->*property.fixedField = Parser::AToF16(text, 0) * 3;
            break;
        case KindText:
            spriteName = text;
            break;
        }
        return;
    }
}

// The old set goes first, so after a failure the effect has no sprites at all and stands still. On
// success the shared flag records which way ReleaseSprites must let go of the set.
int CQuandelParticleSystem2::OnSpritesChanged()
{
    ReleaseSprites();
    if (spriteName.Length() == 0 || numSprites < 1 || numSpritesPerRow < 1)
        return 0;
    const char* name = spriteName.GetDataConst();
    if (sharedStorage)
    {
        CSpriteSet* set = sharedStorage->GetSpriteSet(name, name, numSprites, numSpritesPerRow);
        if (!set || !set->AddReference())
            return 0;
        sprites = set;
        m_bSpritesShared = true;
        return 1;
    }
    CSpriteSet* set = new CSpriteSet();
    set->DefineSpriteSetSingle(game, name, name, numSprites, numSpritesPerRow);
    if (!set->AddReference())
    {
        delete set;
        return 0;
    }
    sprites = set;
    m_bSpritesShared = false;
    return 1;
}

// Brings the store, the drawing flag and the run state in line with the settings. It also resets
// the state, so an effect with a limited lifetime that was emitting is stopped and needs a new
// Start.
void CQuandelParticleSystem2::OnSettingsChanged()
{
    // A store of no records could never hold a particle.
    if (maxParticles < 1)
        maxParticles = 1;
    if (maxParticles != capacity)
    {
        // The new block is taken before the old one is freed. If memory runs out, the old store
        // and its capacity stay in use while maxParticles holds the larger wish, which is why
        // AppendParticles checks both limits.
        CQuandelParticle2* store =
            static_cast<CQuandelParticle2*>(std::malloc(sizeof(CQuandelParticle2) * size_t(maxParticles)));
        if (store)
        {
            // Only the part both stores can hold is copied. On the first call capacity is 0, so
            // nothing is read from the null particles pointer.
            int kept = maxParticles < capacity ? maxParticles : capacity;
            if (kept > 0)
                std::memcpy(static_cast<void*>(store), particles, sizeof(CQuandelParticle2) * size_t(kept));
            std::free(particles);
            particles = store;
            capacity = maxParticles;
        }
    }
    // Particles beyond a shrunk store are gone.
    if (liveCount > capacity)
        liveCount = capacity;
    fastDraw = UsesGLRenderer(game) ? 0 : 1;
    // A negative lifetime means emission without end and begins at once; zero or more waits
    // stopped until Start.
    state = FIXED_FLOAT_16::FromRaw(systemLifetime.Raw() < 0 ? kStateRunning : kStateStopped);
}

// For a limited lifetime the state itself is the clock: it begins at 0 and _RunProcessTimed adds
// the seconds passed. Clearing the accumulator keeps part of a birth, or the pause of a grid, from
// carrying over from the last run.
void CQuandelParticleSystem2::Start()
{
    state = systemLifetime.Raw() < 0 ? FIXED_FLOAT_16::FromRaw(kStateRunning) : FIXED_FLOAT_16();
    emitAccumulator = FIXED_FLOAT_16();
}

// Ends emission only. Without clear the live particles go on moving and fading until their own
// life is over.
void CQuandelParticleSystem2::Stop(bool clear)
{
    state = FIXED_FLOAT_16::FromRaw(kStateStopped);
    if (clear)
        liveCount = 0;
}

// Births go in right behind the last live record. When the store is full the rest of n is dropped
// and not made up later.
void CQuandelParticleSystem2::AppendParticles(int n)
{
    for (int i = 0; i < n; ++i)
    {
        if (liveCount >= maxParticles || liveCount >= capacity || !particles)
            return;
        SetupNewParticle(&particles[liveCount]);
        ++liveCount;
    }
}

// The return value is the number of live particles after the call, not the number born.
int CQuandelParticleSystem2::EmitNewParticles(int n)
{
    if (IsStopped())
        return liveCount;
    if (IsGrid() && n > 0)
    {
        // A whole picture now; the continuous emission waits for the next.
        n = numSprites;
        // The negative balance must be earned back before the next picture: 16 sprites at 32
        // births a second pause for about half a second.
        emitAccumulator = FIXED_FLOAT_16::FromInt(-numSprites);
    }
    AppendParticles(n);
    return liveCount;
}

// Either carries the live particles along or leaves them behind as a trail. In the second case the
// births up to the next tick spread between the old and new position; of several moves within one
// tick only the last leg is covered.
void CQuandelParticleSystem2::SetPosition(FIXED_FLOAT_16 x, FIXED_FLOAT_16 y, bool moveParticles)
{
    if (moveParticles)
    {
        TVector2D_16 move(x - position.x, y - position.y);
        OffsetPosition(move);
        // Moving the previous position by the same amount keeps its distance to the current one,
        // so the move does not stretch the line that births are spread along.
        prevPosition += move;
    }
    else
    {
        // A stopped emitter that jumps must not smear its next emission
        // along the jump.
        prevPosition = IsStopped() ? TVector2D_16(x, y) : position;
    }
    position = TVector2D_16(x, y);
}

void CQuandelParticleSystem2::OffsetPosition(TVector2D_16 v)
{
    for (int i = 0; i < liveCount; ++i)
    {
        particles[i].x += v.x;
        particles[i].y += v.y;
    }
}

// The shape is only pointed to and never freed here, so it has to outlive its use by births. Null
// returns to emission from the position alone.
int CQuandelParticleSystem2::SetEmitShape(CQuandelParticleSystemShape2* shape)
{
    emitShape = shape;
    shapeBorrowed = shape ? 1 : 0;
    return 1;
}

// Advances one live particle: accelerations change the velocity first, the velocity then moves it,
// and the linear changes of spin, size and colour follow. The caller has already added the step to
// its age.
void CQuandelParticleSystem2::StepParticle(CQuandelParticle2& p, FIXED_FLOAT_16 step) const
{
    if (p.radialAcc.Raw() != 0)
    {
        // u points from the emitter to the particle and (-u.y, u.x) is the same vector turned a
        // quarter, the tangential direction. For u = (1, 0) the tangential part pushes along y.
        // Exactly on the emitter u is zero and neither part acts.
        const TVector2D_16 u = UnitVector(TVector2D_16(p.x - position.x, p.y - position.y));
        p.vx += (p.radialAcc * u.x - p.tangentialAcc * u.y) * step;
        p.vy += (p.tangentialAcc * u.x + p.radialAcc * u.y) * step;
    }
    p.vy += p.gravity * step;
    // Velocity is in pixels a tick, scaled by dt at birth, so it is not multiplied by the step. A
    // longer step ages a particle more but moves it no farther.
    p.x += p.vx;
    p.y += p.vy;

    p.spin += p.spinChange * step;
    p.size += p.sizeChange * step;
    p.red += p.redChange * step;
    p.green += p.greenChange * step;
    p.blue += p.blueChange * step;

    if (p.middleAge.Raw() > 0 && p.age >= p.middleAge && !p.middlePassed)
    {
        // Alpha is set to the middle value once, which drops rounding drift from the first leg,
        // and then runs to the end value over the remaining life. With a life of 2, a middle at 1
        // and alpha from 255 to 0, the change is -255 a second.
        p.alpha = colorMiddleA;
        p.alphaChange = PerSecond(colorEndA - colorMiddleA, p.life - p.middleAge);
        p.middlePassed = 1;
    }
    p.alpha += p.alphaChange * step;

    if (animateEffect)
    {
        // The frame advances per call, whatever the step. Past the last frame it restarts at 0
        // when looped and otherwise stays on the last one.
        p.frame += animateSpeed;
        if (p.frame.ToInt() >= numSprites)
            p.frame = animateLooped ? FIXED_FLOAT_16() : FIXED_FLOAT_16::FromInt(numSprites - 1);
    }
}

// One tick: system clock, then ageing and stepping, then births. New particles are therefore first
// stepped on the next tick, and a system whose time runs out on this tick emits nothing more.
void CQuandelParticleSystem2::_RunProcessTimed(FIXED_FLOAT_16 step)
{
    if (!sprites)
        return;
    if (state.Raw() >= 0)
    {
        state += step;
        if (state >= systemLifetime)
            state = FIXED_FLOAT_16::FromRaw(kStateStopped);
    }

    for (int i = 0; i < liveCount;)
    {
        CQuandelParticle2& p = particles[i];
        p.age += step;
        if (p.age >= p.life)
        {
            // The last record takes the dead one's place and is stepped here.
            p = particles[liveCount - 1];
            // The index is not advanced, so the record moved into the gap gets its own ageing
            // next, and a dead last record merely copies onto itself. Records change places this
            // way, so an index does not identify a particle over time.
            --liveCount;
            continue;
        }
        StepParticle(p, step);
        ++i;
    }

    if (!IsStopped())
    {
        // Only the low 16 bits of the rate take part.
        const FIXED_FLOAT_16 perTick = FIXED_FLOAT_16::FromInt(int16_t(emissionSpeed & 0xFFFF)) * step;
        // At 150 births a second and a step of 1984 raw, perTick is about 4.54: the first tick
        // yields 4 and carries 0.54, the second reaches 5.08 and yields 5.
        emitAccumulator += perTick;
        int due = 0;
        if (IsGrid())
        {
            if (emitAccumulator.Raw() > 0)
            {
                due = numSprites;
                // The count starts again at minus one picture, so complete pictures follow each
                // other about numSprites / emissionSpeed seconds apart.
                emitAccumulator = perTick - FIXED_FLOAT_16::FromInt(numSprites);
            }
        }
        else
        {
            due = emitAccumulator.ToInt();
            emitAccumulator = FIXED_FLOAT_16::FromRaw(emitAccumulator.Raw() & 0xFFFF);
        }
        AppendParticles(due);
    }
    // Has to come after the births, which spread between the previous and current position; from
    // here on a resting emitter emits from a single point.
    prevPosition = position;
}

// Fills a record from the settings and the random tables. It is zeroed first, so what is not set
// below, such as the age, starts at 0.
void CQuandelParticleSystem2::SetupNewParticle(CQuandelParticle2* particle)
{
    CQuandelParticle2& p = *particle;
    std::memset(static_cast<void*>(&p), 0, sizeof(p));
    const bool grid = IsGrid();

    // Life, never under one tick so every division by it stays sane.
    FIXED_FLOAT_16 life = RandomBetween(lifeMin, lifeMax, ReadRandomTable());
    if (life < dt)
        life = dt;
    p.life = life;
    // colorMiddleAge is a fraction of the life: 0.5 with a life of 2 seconds puts the middle at 1
    // second. Zero turns the middle colour off.
    p.middleAge = life * colorMiddleAge;

    // Births of one tick spread along the emitter's path.
    const int r = ReadRandomTable();
    // One random value serves both axes, which keeps the birth on the straight line from the
    // previous to the current position. Two values would scatter it over a rectangle.
    p.x = prevPosition.x + PartOf256(position.x - prevPosition.x, r);
    p.y = prevPosition.y + PartOf256(position.y - prevPosition.y, r);

    if (emitShape)
    {
        TVector2D_16 offset = emitShape->GetNextEmitPointRandom();
        p.x += offset.x;
        p.y += offset.y;
    }

    if (grid)
    {
        // Each birth takes the next cell, so a burst of numSprites births shows every cell once,
        // wherever the counter stood before.
        gridCell = (gridCell + 1) % numSprites;
        if (gridCell < 0)
            gridCell = 0;
        const int cell = gridCell;
        p.frame = FIXED_FLOAT_16::FromInt(cell);
        const IDibBitmap* first =
            sprites && sprites->frameCount > 0 && sprites->frames ? sprites->frames[0] : nullptr;
        const FIXED_FLOAT_16 cellW = sizeStart * FIXED_FLOAT_16::FromInt(BitmapWidth(first));
        const FIXED_FLOAT_16 cellH = sizeStart * FIXED_FLOAT_16::FromInt(BitmapHeight(first));
        const int columns = numSpritesPerRow;
        const int rows = numSprites / numSpritesPerRow;
        const int column = cell % columns, row = cell / columns;
        // The picture is centred on the emitter, each cell on its half in
        // whole pixels; 64-bit so that a wide picture cannot wrap before the
        // halving.
        const int64_t halfCellW = FIXED_FLOAT_16::FromInt(cellW.ToInt() / 2).Raw();
        const int64_t halfCellH = FIXED_FLOAT_16::FromInt(cellH.ToInt() / 2).Raw();
        // With cells 32 wide and 4 columns the left edge lies at -64; half a cell more puts column
        // 0 at -48 and column 3 at +48 from the emitter.
        p.x = Raw(p.x.Raw() - int64_t(cellW.Raw()) * columns / 2 + halfCellW + int64_t(cellW.Raw()) * column);
        p.y = Raw(p.y.Raw() - int64_t(cellH.Raw()) * rows / 2 + halfCellH + int64_t(cellH.Raw()) * row);
    }
    else
    {
        if (randomPos > 0)
        {
            // Half the side is rounded up to whole pixels: a RandomPos of 4 gives offsets from -2
            // to just under +2, and 5 gives -3 to just under +2.
            const int64_t half = ((int64_t(randomPos) + 1) / 2) * kOne;
            int rx, ry;
            ReadRandomTablePair(rx, ry);
            // A fraction r/256 of p pixels is r x p << 8 in 16.16.
            p.x = Raw(p.x.Raw() + ((int64_t(rx) * randomPos) << 8) - half);
            p.y = Raw(p.y.Raw() + ((int64_t(ry) * randomPos) << 8) - half);
        }
        if (animateEffect && animateRandom && numSprites > 0)
            p.frame = FIXED_FLOAT_16::FromInt(ReadGameRandomTable() % numSprites);
    }

    // Direction.
    FIXED_FLOAT_16 heading;
    // A particle exactly on the emitter has no direction away from it and takes the random heading
    // instead.
    const bool atEmitter = p.x == position.x && p.y == position.y;
    if ((grid || directionalParticles) && !atEmitter)
    {
        // Away from the emitter, the offset from the direction scaled by
        // spread / 360; 64-bit, as half a turn times a full-turn spread does
        // not fit 32 bits.
        const int bearing = fast_atan2((p.x - position.x).ToInt(), (p.y - position.y).ToInt());
        // Adding half a turn before wrapping and taking it off again yields the shorter way round,
        // from -180 to under 180. Direction 350 and bearing 10 give +20, and a spread of 90 scales
        // that to 5 for a heading of 355.
        const int64_t offset =
            int64_t(WrapDegrees(int64_t(bearing) * kOne - direction.Raw() + kHalfTurnDegrees16_16).Raw()) -
            kHalfTurnDegrees16_16;
        heading = direction + Raw(((offset * spread.Raw()) >> 16) / 360);
    }
    else
    {
        const int rd = ReadRandomTable();
        // The spread is centred on the direction: with 90 and 60 the heading runs from 60 to just
        // under 120.
        heading = direction + FIXED_FLOAT_16::FromRaw(spread.Raw() >> 8) * rd - spread / 2;
    }
    heading = WrapDegrees(heading.Raw());
    if (directionIsRelative)
    {
        // The bearing runs from the current position back to the previous one, so a direction of 0
        // sends particles out behind a moving emitter.
        const int back =
            fast_atan2((prevPosition.x - position.x).ToInt(), (prevPosition.y - position.y).ToInt());
        heading = WrapDegrees(int64_t(heading.Raw()) + int64_t(back) * kOne);
    }

    // Velocity, pixels a tick.
    TVector2D_16 unit(FIXED_FLOAT_16::FromInt(1), FIXED_FLOAT_16());
    if (rotator && rotator->cosTable256)
    {
        // GetLookupIndex takes only angles from 0 to under 360, which the WrapDegrees calls above
        // ensure. Without tables the unit vector stays (1, 0) and particles fly to the right.
        const int index = rotator->GetLookupIndex(heading.ToFixed());
        unit = TVector2D_16(FIXED_FLOAT::FromRaw(rotator->cosTable256[index]).To16(),
                            FIXED_FLOAT::FromRaw(rotator->sinTable256[index]).To16());
    }
    const FIXED_FLOAT_16 speed = RandomBetween(speedMin, speedMax, ReadRandomTable());
    // Speed is in pixels a second and dt turns it into pixels a tick: 40 at the default rate is
    // about 1.2.
    p.vx = unit.x * speed * dt;
    p.vy = unit.y * speed * dt;

    // Only the low 16 bits of the gravity range take part.
    const int32_t gravityRange = int16_t((gravityMax - gravityMin).Raw() & 0xFFFF);
    p.gravity = (gravityMin + PartOf256(FIXED_FLOAT_16::FromRaw(gravityRange), ReadRandomTable())) * 3;

    // Scaled by dt because it acts on a velocity per tick; StepParticle multiplies by the step on
    // top of that.
    p.radialAcc = RandomBetween(radialAccMin, radialAccMax, ReadRandomTable()) * dt;
    p.tangentialAcc = RandomBetween(tangAccMin, tangAccMax, ReadRandomTable()) * dt;

    p.size = RandomVariation(sizeStart, sizeEnd, sizeVar, ReadRandomTable());
    // The rate is measured from the value actually drawn, so particles with different starts meet
    // at the same end size. From 1.5 to 3 over 2 seconds it is 0.75 a second.
    p.sizeChange = PerSecond(sizeEnd - p.size, life);

    p.spin = RandomVariation(spinStart, spinEnd, spinVar, ReadRandomTable());
    p.spinChange = PerSecond(spinEnd - p.spin, life);

    // Ties a channel's two settings to its two particle fields, so that red, green and blue share
    // one piece of code. Every channel draws its own random value, so variation shifts the hue as
    // well as the brightness.
    struct TChannel
    {
        FIXED_FLOAT_16 CQuandelParticleSystem2::*start;
        FIXED_FLOAT_16 CQuandelParticleSystem2::*end;
        FIXED_FLOAT_16 CQuandelParticle2::*value;
        FIXED_FLOAT_16 CQuandelParticle2::*change;
    };
    static const TChannel channels[] = {
        {&PS::colorStartR, &PS::colorEndR, &CQuandelParticle2::red, &CQuandelParticle2::redChange},
        {&PS::colorStartG, &PS::colorEndG, &CQuandelParticle2::green, &CQuandelParticle2::greenChange},
        {&PS::colorStartB, &PS::colorEndB, &CQuandelParticle2::blue, &CQuandelParticle2::blueChange},
    };
    for (const TChannel& c : channels)
    {
        const FIXED_FLOAT_16 end = this->*c.end;
        const FIXED_FLOAT_16 value = RandomVariation(this->*c.start, end, colorVar, ReadRandomTable());
        p.*c.value = value;
        p.*c.change = PerSecond(end - value, life);
    }

    const bool middle = p.middleAge.Raw() > 0;
    const FIXED_FLOAT_16 target = middle ? colorMiddleA : colorEndA;
    p.alpha = RandomVariation(colorStartA, target, alphaVar, ReadRandomTable());
    // With a middle age the first leg aims at the middle alpha and must be divided by the middle
    // age, not the life: 0 to 255 in half a second is 510 a second. StepParticle starts the second
    // leg.
    p.alphaChange = PerSecond(target - p.alpha, middle ? p.middleAge : life);
    p.middlePassed = 0;
}

// Draws the live particles in array order. The first frame must exist, since it sets the batch's
// blend state and gives the size used for culling.
void CQuandelParticleSystem2::Draw(IDibBitmap* target)
{
    if (liveCount == 0 || (useCamera && zoom.Raw() <= 0) || !sprites || !rotator || sprites->frameCount < 1 ||
        !sprites->frames || !sprites->frames[0])
        return;
    IDibBitmap* first = sprites->frames[0];
    // The blend state belongs to the GL batch; software draws pick their
    // own by entry point.
    if (UsesGLRenderer(game))
        Renderer_SetBlendMode(additiveBlend ? Renderer_BlendAdditive : Renderer_BlendAlpha, first);

    int64_t radius = 0, left = 0, top = 0, right = 0, bottom = 0;
    if (clipToView)
    {
        const double w = BitmapWidth(first), h = BitmapHeight(first);
        // Half the diagonal covers the image at any turn: a 32 by 24 frame reaches 20 pixels from
        // its centre.
        radius = FIXED_FLOAT_16::FromDouble(std::sqrt(w * w + h * h) / 2.0).Raw();
        if (useCamera)
            radius = Product16(radius, zoom.Raw());
        left = int64_t(viewRect.x) * kOne - cameraOrigin.x.Raw();
        top = int64_t(viewRect.y) * kOne - cameraOrigin.y.Raw();
        int64_t width = int64_t(viewRect.width) * kOne, height = int64_t(viewRect.height) * kOne;
        if (useCamera)
        {
            const int64_t inverse = inverseZoom.Raw();
            // The view is taken back into particle coordinates once, so culled particles need no
            // transform. This undoes the mapping below: with zoom 2, inverse 0.5 and centre 100, a
            // left edge at 0 becomes 50, and 100 + 2 x (50 - 100) is 0 again. inverseZoom must
            // therefore match zoom.
            left = zoomCentre.x.Raw() + Product16(inverse, left - zoomCentre.x.Raw());
            top = zoomCentre.y.Raw() + Product16(inverse, top - zoomCentre.y.Raw());
            width = Product16(inverse, width);
            height = Product16(inverse, height);
        }
        right = left + width;
        bottom = top + height;
    }

    const int mode = additiveBlend ? 1 : 0;
    for (int i = 0; i < liveCount; ++i)
    {
        const CQuandelParticle2& p = particles[i];
        if (p.alpha < FIXED_FLOAT_16::FromInt(1))
            continue;
        if (clipToView)
        {
            const int64_t reach = Product16(radius, p.size.Raw());
            const int64_t x = p.x.Raw(), y = p.y.Raw();
            if (x + reach < left || x - reach > right || y + reach < top || y - reach > bottom)
                continue;
        }
        int frame = p.frame.ToInt();
        // Frames outside the loaded set are clamped to its first or last image, so the file's
        // sprite count may exceed what the set holds.
        if (frame < 0 || frame >= sprites->frameCount)
            frame = frame < 0 ? 0 : sprites->frameCount - 1;
        IDibBitmap* image = sprites->frames[frame];
        if (!image)
            continue;

        int64_t x = p.x.Raw(), y = p.y.Raw();
        int64_t scale = p.size.Raw();
        if (useCamera)
        {
            // Zoom about the centre comes first and the camera offset second. The culling
            // rectangle above relies on this order.
            x = zoomCentre.x.Raw() + Product16(zoom.Raw(), x - zoomCentre.x.Raw());
            y = zoomCentre.y.Raw() + Product16(zoom.Raw(), y - zoomCentre.y.Raw());
            scale = Product16(scale, zoom.Raw());
        }
        x += cameraOrigin.x.Raw();
        y += cameraOrigin.y.Raw();

        // Drawn at minus the turn, so a positive spin turns counter-clockwise
        // and a directional sprite's top faces its motion.
        FIXED_FLOAT angle;
        if (directionalParticles)
        {
            // For motion to the right the bearing is 0, e is 270 and the drawn angle 90, which
            // turns the sprite's top clockwise to the right.
            const int e = WrapWholeDegrees(270 - fast_atan2(p.vx.Raw(), p.vy.Raw()));
            angle = FIXED_FLOAT::FromInt(WrapWholeDegrees(-e));
        }
        else
        {
            // Spin is in degrees a second over the whole age: 90 after 1 second becomes -90,
            // wrapped to 270, as the rotator wants it.
            angle = WrapDegrees(-int64_t((p.age * p.spin).Raw())).ToFixed();
        }
        // The mask keeps the low 8 bits and does not clamp, so 256 would come out as 0; the start
        // and end colours have to lie within 0 to 255.
        const unsigned char r = (unsigned char)(p.red.ToInt() & 0xFF);
        const unsigned char g = (unsigned char)(p.green.ToInt() & 0xFF);
        const unsigned char b = (unsigned char)(p.blue.ToInt() & 0xFF);
        // Shifts 1 to 255 onto the rotator's fade scale: 255 becomes 0, unfaded, and 1 becomes
        // -254.
        const int alpha = p.alpha.ToInt() - 255;
        // FIXED_FLOAT has 8 fraction bits against the 16 kept here, so the shift by 8 converts the
        // position.
        const FIXED_FLOAT fx = FIXED_FLOAT::FromRaw(Wrap(x >> 8)), fy = FIXED_FLOAT::FromRaw(Wrap(y >> 8));
        const FIXED_FLOAT_16 fs = FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(scale));
        if (mode == 1)
            rotator->DrawRotatedBitmapAdditive(image, target, fx, fy, angle, fs, r, g, b, alpha, 0);
        else
            rotator->DrawRotatedBitmapMultiply(image, target, fx, fy, angle, fs, r, g, b, alpha, 0);
    }
}
