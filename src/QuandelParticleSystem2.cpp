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

const int32_t kOne = 65536;
const int32_t kFullTurn = 360 * kOne;
const int32_t kHalfTurn = 180 * kOne;
// The widest birth square whose side in 16.16 fits 32 bits.
const int kLargestRandomPos = 32767;

FIXED_FLOAT_16 Raw(int64_t value)
{
    return FIXED_FLOAT_16::FromRaw(Wrap(value));
}

// The 16.16 product through 64 bits.
int32_t Mul(int32_t a, int32_t b)
{
    return Wrap((int64_t(a) * b) >> 16);
}

// A change a second that brings `difference` about in `time` seconds:
// ((difference << 4) / (time >> 8)) << 4. The intermediates are 64-bit so
// large differences (a spin range of thousands of degrees) do not wrap, and
// the divisor is at least 1 so a tiny time cannot trap.
int32_t PerSecond(int32_t difference, int32_t time)
{
    int64_t divisor = time >> 8;
    if (divisor < 1)
        divisor = 1;
    return FixedPointDetail::Saturate((int64_t(difference) * 16 / divisor) * 16);
}

// min + r/256 of (max - min), r a value of the particle table.
int32_t RandomBetween(int32_t min, int32_t max, int r)
{
    return Wrap(int64_t(min) + int64_t(r) * (int32_t(Wrap(int64_t(max) - min)) >> 8));
}

// start + r/256 of var x (end - start): the random part of a birth value.
int32_t RandomVariation(int32_t start, int32_t end, int32_t var, int r)
{
    int64_t range = (int64_t(var) * Wrap(int64_t(end) - start)) >> 24;
    return Wrap(int64_t(start) + int64_t(r) * range);
}

// 16.16 degrees into 0 up to under 360.
int32_t WrapDegrees(int64_t angle)
{
    int64_t a = angle % kFullTurn;
    if (a < 0)
        a += kFullTurn;
    return int32_t(a);
}

// Whole degrees into 0 up to under 360.
int WrapWholeDegrees(int angle)
{
    int a = angle % 360;
    return a < 0 ? a + 360 : a;
}

// The unit vector of (dx, dy), 16.16; a zero length leaves the vector as it is.
void UnitVector(int32_t dx, int32_t dy, int32_t& ux, int32_t& uy)
{
    int64_t length = VectorLengthRaw(dx, dy);
    if (length == 0)
    {
        ux = dx;
        uy = dy;
        return;
    }
    ux = FixedPointDetail::Saturate(int64_t(dx) * 65536 / length);
    uy = FixedPointDetail::Saturate(int64_t(dy) * 65536 / length);
}

enum PropertyKind
{
    KindInt,
    KindBool,
    KindFixed,
    KindColour,
    KindText,
    KindAnimateSpeed
};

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

int CQuandelParticleSystemShape2::AddSegment(TVector2D_16 start, TVector2D_16 end)
{
    int64_t length = VectorLengthRaw(Wrap(int64_t(end.x.Raw()) - start.x.Raw()),
                                     Wrap(int64_t(end.y.Raw()) - start.y.Raw()));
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
    totalLength = Raw(int64_t(totalLength.Raw()) + segment.Raw());
    return 1;
}

TVector2D_16 CQuandelParticleSystemShape2::GetNextEmitPointRandom() const
{
    const int count = lengths.GetCount();
    if (count == 0)
        return TVector2D_16();
    const int wholeUnits = totalLength.ToInt();
    if (wholeUnits < 1)
        return startPoints[0];
    int32_t a = (ReadGameRandomTable() % wholeUnits) << 16;
    int i = 0;
    while (i < count - 1 && a >= lengths[i].Raw())
    {
        a -= lengths[i].Raw();
        ++i;
    }
    const TVector2D_16& start = startPoints[i];
    const TVector2D_16& end = endPoints[i];
    if (lengths[i].Raw() == 0)
        return start;
    FIXED_FLOAT_16 t = FIXED_FLOAT_16::FromRaw(a) / lengths[i];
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

CQuandelParticleSystem2::~CQuandelParticleSystem2()
{
    std::free(particles);
    ReleaseSprites();
}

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
        delete file;
        return 0;
    }
    int result = Init(file, nullptr, FIXED_FLOAT_16());
    delete file;
    if (!result)
        return 0;
    Stop(false);
    return 1;
}

int CQuandelParticleSystem2::Init(IFile* file, CSpriteSet* spriteSet, FIXED_FLOAT_16 tps)
{
    // Only a rate of at least one tick in 256 seconds makes a tick length.
    if (tps.Raw() != 0 && (tps.Raw() >> 8) > 0)
    {
        ticksPerSecond = tps;
        dt = FIXED_FLOAT_16::FromRaw(((1 << 20) / (tps.Raw() >> 8)) << 4);
    }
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
        sprites = spriteSet;
        m_bSpritesShared = false;
    }
    else if (!OnSpritesChanged())
    {
        return 0;
    }
    OnSettingsChanged();
    return 1;
}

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
            this->*property.fixedField = Parser::AToF16(text, 0) * 3;
            break;
        case KindText:
            spriteName = text;
            break;
        }
        return;
    }
}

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

void CQuandelParticleSystem2::OnSettingsChanged()
{
    // A store of no records could never hold a particle.
    if (maxParticles < 1)
        maxParticles = 1;
    if (maxParticles != capacity)
    {
        CQuandelParticle2* store =
            static_cast<CQuandelParticle2*>(std::malloc(sizeof(CQuandelParticle2) * size_t(maxParticles)));
        if (store)
        {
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
    fastDraw = (!game || game->m_nRendererType != 5) ? 1 : 0;
    state = FIXED_FLOAT_16::FromRaw(systemLifetime.Raw() < 0 ? kStateRunning : kStateStopped);
}

void CQuandelParticleSystem2::Start()
{
    state = systemLifetime.Raw() < 0 ? FIXED_FLOAT_16::FromRaw(kStateRunning) : FIXED_FLOAT_16();
    emitAccumulator = FIXED_FLOAT_16();
}

void CQuandelParticleSystem2::Stop(bool clear)
{
    state = FIXED_FLOAT_16::FromRaw(kStateStopped);
    if (clear)
        liveCount = 0;
}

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

int CQuandelParticleSystem2::EmitNewParticles(int n)
{
    if (IsStopped())
        return liveCount;
    if (IsGrid() && n > 0)
    {
        // A whole picture now; the continuous emission waits for the next.
        n = numSprites;
        emitAccumulator = FIXED_FLOAT_16::FromInt(-numSprites);
    }
    AppendParticles(n);
    return liveCount;
}

void CQuandelParticleSystem2::SetPosition(FIXED_FLOAT_16 x, FIXED_FLOAT_16 y, bool moveParticles)
{
    if (moveParticles)
    {
        TVector2D_16 move(x - position.x, y - position.y);
        OffsetPosition(move);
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

int CQuandelParticleSystem2::SetEmitShape(CQuandelParticleSystemShape2* shape)
{
    emitShape = shape;
    shapeBorrowed = shape ? 1 : 0;
    return 1;
}

void CQuandelParticleSystem2::StepParticle(CQuandelParticle2& p, FIXED_FLOAT_16 step) const
{
    const int32_t t = step.Raw();
    if (p.radialAcc.Raw() != 0)
    {
        int32_t ux, uy;
        UnitVector(Wrap(int64_t(p.x.Raw()) - position.x.Raw()), Wrap(int64_t(p.y.Raw()) - position.y.Raw()),
                   ux, uy);
        const int32_t radial = p.radialAcc.Raw(), tangential = p.tangentialAcc.Raw();
        p.vx = Raw(int64_t(p.vx.Raw()) + Mul(Wrap(int64_t(Mul(radial, ux)) - Mul(tangential, uy)), t));
        p.vy = Raw(int64_t(p.vy.Raw()) + Mul(Wrap(int64_t(Mul(tangential, ux)) + Mul(radial, uy)), t));
    }
    p.vy = Raw(int64_t(p.vy.Raw()) + Mul(p.gravity.Raw(), t));
    p.x += p.vx;
    p.y += p.vy;

    p.spin = Raw(int64_t(p.spin.Raw()) + Mul(p.spinChange.Raw(), t));
    p.size = Raw(int64_t(p.size.Raw()) + Mul(p.sizeChange.Raw(), t));
    p.red = Raw(int64_t(p.red.Raw()) + Mul(p.redChange.Raw(), t));
    p.green = Raw(int64_t(p.green.Raw()) + Mul(p.greenChange.Raw(), t));
    p.blue = Raw(int64_t(p.blue.Raw()) + Mul(p.blueChange.Raw(), t));

    if (p.middleAge.Raw() > 0 && p.age >= p.middleAge && !p.middlePassed)
    {
        p.alpha = colorMiddleA;
        p.alphaChange = FIXED_FLOAT_16::FromRaw(PerSecond(Wrap(int64_t(colorEndA.Raw()) - colorMiddleA.Raw()),
                                                          Wrap(int64_t(p.life.Raw()) - p.middleAge.Raw())));
        p.middlePassed = 1;
    }
    p.alpha = Raw(int64_t(p.alpha.Raw()) + Mul(p.alphaChange.Raw(), t));

    if (animateEffect)
    {
        p.frame += animateSpeed;
        if (p.frame.ToInt() >= numSprites)
            p.frame = animateLooped ? FIXED_FLOAT_16() : FIXED_FLOAT_16::FromInt(numSprites - 1);
    }
}

void CQuandelParticleSystem2::_RunProcessTimed(FIXED_FLOAT_16 step)
{
    if (!sprites)
        return;
    if (state.Raw() >= 0)
    {
        state = Raw(int64_t(state.Raw()) + step.Raw());
        if (state >= systemLifetime)
            state = FIXED_FLOAT_16::FromRaw(kStateStopped);
    }

    for (int i = 0; i < liveCount;)
    {
        CQuandelParticle2& p = particles[i];
        p.age = Raw(int64_t(p.age.Raw()) + step.Raw());
        if (p.age >= p.life)
        {
            // The last record takes the dead one's place and is stepped here.
            p = particles[liveCount - 1];
            --liveCount;
            continue;
        }
        StepParticle(p, step);
        ++i;
    }

    if (!IsStopped())
    {
        const int32_t perTick = Mul(int32_t(int16_t(emissionSpeed & 0xFFFF)) * kOne, step.Raw());
        emitAccumulator = Raw(int64_t(emitAccumulator.Raw()) + perTick);
        int due = 0;
        if (IsGrid())
        {
            if (emitAccumulator.Raw() > 0)
            {
                due = numSprites;
                emitAccumulator = Raw(int64_t(perTick) - int64_t(numSprites) * kOne);
            }
        }
        else
        {
            due = emitAccumulator.ToInt();
            emitAccumulator = FIXED_FLOAT_16::FromRaw(emitAccumulator.Raw() & 0xFFFF);
        }
        AppendParticles(due);
    }
    prevPosition = position;
}

void CQuandelParticleSystem2::SetupNewParticle(CQuandelParticle2* particle)
{
    CQuandelParticle2& p = *particle;
    std::memset(static_cast<void*>(&p), 0, sizeof(p));
    const bool grid = IsGrid();
    const int32_t t = dt.Raw();

    // Life, never under one tick so every division by it stays sane.
    int32_t life = RandomBetween(lifeMin.Raw(), lifeMax.Raw(), ReadRandomTable());
    if (life < t)
        life = t;
    p.life = FIXED_FLOAT_16::FromRaw(life);
    p.middleAge = FIXED_FLOAT_16::FromRaw(Mul(life, colorMiddleAge.Raw()));

    // Births of one tick spread along the emitter's path.
    const int r = ReadRandomTable();
    p.x = Raw(int64_t(prevPosition.x.Raw()) +
              ((int64_t(r) * Wrap(int64_t(position.x.Raw()) - prevPosition.x.Raw())) >> 8));
    p.y = Raw(int64_t(prevPosition.y.Raw()) +
              ((int64_t(r) * Wrap(int64_t(position.y.Raw()) - prevPosition.y.Raw())) >> 8));

    if (emitShape)
    {
        TVector2D_16 offset = emitShape->GetNextEmitPointRandom();
        p.x += offset.x;
        p.y += offset.y;
    }

    if (grid)
    {
        gridCell = (gridCell + 1) % numSprites;
        if (gridCell < 0)
            gridCell = 0;
        const int cell = gridCell;
        p.frame = FIXED_FLOAT_16::FromInt(cell);
        int frameW = 0, frameH = 0;
        if (sprites && sprites->frameCount > 0 && sprites->frames)
        {
            const CWinDibBitmap* first = CWinDibBitmap::FromInterface(sprites->frames[0]);
            if (first)
            {
                frameW = first->width;
                frameH = first->height;
            }
        }
        const int32_t cellW = Mul(sizeStart.Raw(), Wrap(int64_t(frameW) * kOne));
        const int32_t cellH = Mul(sizeStart.Raw(), Wrap(int64_t(frameH) * kOne));
        const int columns = numSpritesPerRow;
        const int rows = numSprites / numSpritesPerRow;
        const int column = cell % columns, row = cell / columns;
        const int64_t halfCellW = int64_t((cellW >> 16) / 2) * kOne;
        const int64_t halfCellH = int64_t((cellH >> 16) / 2) * kOne;
        p.x = Raw(p.x.Raw() - int64_t(cellW) * columns / 2 + halfCellW + int64_t(cellW) * column);
        p.y = Raw(p.y.Raw() - int64_t(cellH) * rows / 2 + halfCellH + int64_t(cellH) * row);
    }
    else
    {
        if (randomPos > 0)
        {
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
    int32_t heading;
    const bool atEmitter = p.x == position.x && p.y == position.y;
    if ((grid || directionalParticles) && !atEmitter)
    {
        const int bearing = fast_atan2(int(Wrap(int64_t(p.x.Raw()) - position.x.Raw()) >> 16),
                                       int(Wrap(int64_t(p.y.Raw()) - position.y.Raw()) >> 16));
        int64_t offset = int64_t(bearing) * kOne - direction.Raw();
        offset = WrapDegrees(offset + kHalfTurn) - int64_t(kHalfTurn);
        heading = Wrap(int64_t(direction.Raw()) + ((offset * spread.Raw()) >> 16) / 360);
    }
    else
    {
        const int rd = ReadRandomTable();
        heading = Wrap(int64_t(direction.Raw()) + int64_t(rd) * (spread.Raw() >> 8) - spread.Raw() / 2);
    }
    heading = WrapDegrees(heading);
    if (directionIsRelative)
    {
        const int back = fast_atan2(int(Wrap(int64_t(prevPosition.x.Raw()) - position.x.Raw()) >> 16),
                                    int(Wrap(int64_t(prevPosition.y.Raw()) - position.y.Raw()) >> 16));
        heading = WrapDegrees(int64_t(heading) + int64_t(back) * kOne);
    }

    // Velocity, pixels a tick.
    int32_t unitX = kOne, unitY = 0;
    if (rotator && rotator->cosTable256)
    {
        const int index = rotator->GetLookupIndex(FIXED_FLOAT::FromRaw(heading >> 8));
        unitX = rotator->cosTable256[index] * 256;
        unitY = rotator->sinTable256[index] * 256;
    }
    const int32_t speed = RandomBetween(speedMin.Raw(), speedMax.Raw(), ReadRandomTable());
    p.vx = FIXED_FLOAT_16::FromRaw(Mul(Mul(unitX, speed), t));
    p.vy = FIXED_FLOAT_16::FromRaw(Mul(Mul(unitY, speed), t));

    // Only the low 16 bits of the gravity range take part.
    const int32_t gravityRange = int16_t(Wrap(int64_t(gravityMax.Raw()) - gravityMin.Raw()) & 0xFFFF);
    const int rg = ReadRandomTable();
    p.gravity = Raw(3 * (int64_t(gravityMin.Raw()) + ((int64_t(gravityRange) * rg * 256) >> 16)));

    p.radialAcc = FIXED_FLOAT_16::FromRaw(
        Mul(RandomBetween(radialAccMin.Raw(), radialAccMax.Raw(), ReadRandomTable()), t));
    p.tangentialAcc =
        FIXED_FLOAT_16::FromRaw(Mul(RandomBetween(tangAccMin.Raw(), tangAccMax.Raw(), ReadRandomTable()), t));

    p.size = FIXED_FLOAT_16::FromRaw(
        RandomVariation(sizeStart.Raw(), sizeEnd.Raw(), sizeVar.Raw(), ReadRandomTable()));
    p.sizeChange = FIXED_FLOAT_16::FromRaw(PerSecond(Wrap(int64_t(sizeEnd.Raw()) - p.size.Raw()), life));

    p.spin = FIXED_FLOAT_16::FromRaw(
        RandomVariation(spinStart.Raw(), spinEnd.Raw(), spinVar.Raw(), ReadRandomTable()));
    p.spinChange = FIXED_FLOAT_16::FromRaw(PerSecond(Wrap(int64_t(spinEnd.Raw()) - p.spin.Raw()), life));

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
        const int32_t start = (this->*c.start).Raw(), end = (this->*c.end).Raw();
        const int32_t value = RandomVariation(start, end, colorVar.Raw(), ReadRandomTable());
        p.*c.value = FIXED_FLOAT_16::FromRaw(value);
        p.*c.change = FIXED_FLOAT_16::FromRaw(PerSecond(Wrap(int64_t(end) - value), life));
    }

    const bool middle = p.middleAge.Raw() > 0;
    const int32_t target = middle ? colorMiddleA.Raw() : colorEndA.Raw();
    const int32_t alpha = RandomVariation(colorStartA.Raw(), target, alphaVar.Raw(), ReadRandomTable());
    p.alpha = FIXED_FLOAT_16::FromRaw(alpha);
    p.alphaChange =
        FIXED_FLOAT_16::FromRaw(PerSecond(Wrap(int64_t(target) - alpha), middle ? p.middleAge.Raw() : life));
    p.middlePassed = 0;
}

void CQuandelParticleSystem2::Draw(IDibBitmap* target)
{
    if (liveCount == 0 || (useCamera && zoom.Raw() <= 0) || !sprites || !rotator || sprites->frameCount < 1 ||
        !sprites->frames || !sprites->frames[0])
        return;
    IDibBitmap* first = sprites->frames[0];
    // The blend state belongs to the GL batch; software draws pick their
    // own by entry point.
    if (game && game->m_nRendererType == 5)
        Renderer_SetBlendMode(additiveBlend ? Renderer_BlendAdditive : Renderer_BlendAlpha, first);

    int64_t radius = 0, left = 0, top = 0, right = 0, bottom = 0;
    if (clipToView)
    {
        const CWinDibBitmap* image = CWinDibBitmap::FromInterface(first);
        const double w = image ? image->width : 0, h = image ? image->height : 0;
        radius = FIXED_FLOAT_16::FromDouble(std::sqrt(w * w + h * h) / 2.0).Raw();
        if (useCamera)
            radius = (radius * zoom.Raw()) >> 16;
        left = int64_t(viewRect.x) * kOne - cameraOrigin.x.Raw();
        top = int64_t(viewRect.y) * kOne - cameraOrigin.y.Raw();
        int64_t width = int64_t(viewRect.width) * kOne, height = int64_t(viewRect.height) * kOne;
        if (useCamera)
        {
            const int64_t inverse = inverseZoom.Raw();
            left = zoomCentre.x.Raw() + ((inverse * (left - zoomCentre.x.Raw())) >> 16);
            top = zoomCentre.y.Raw() + ((inverse * (top - zoomCentre.y.Raw())) >> 16);
            width = (inverse * width) >> 16;
            height = (inverse * height) >> 16;
        }
        right = left + width;
        bottom = top + height;
    }

    const int mode = additiveBlend ? 1 : 0;
    for (int i = 0; i < liveCount; ++i)
    {
        const CQuandelParticle2& p = particles[i];
        if (p.alpha.Raw() < kOne)
            continue;
        if (clipToView)
        {
            const int64_t reach = (radius * p.size.Raw()) >> 16;
            const int64_t x = p.x.Raw(), y = p.y.Raw();
            if (x + reach < left || x - reach > right || y + reach < top || y - reach > bottom)
                continue;
        }
        int frame = p.frame.ToInt();
        if (frame < 0 || frame >= sprites->frameCount)
            frame = frame < 0 ? 0 : sprites->frameCount - 1;
        IDibBitmap* image = sprites->frames[frame];
        if (!image)
            continue;

        int64_t x = p.x.Raw(), y = p.y.Raw();
        int64_t scale = p.size.Raw();
        if (useCamera)
        {
            x = zoomCentre.x.Raw() + ((int64_t(zoom.Raw()) * (x - zoomCentre.x.Raw())) >> 16);
            y = zoomCentre.y.Raw() + ((int64_t(zoom.Raw()) * (y - zoomCentre.y.Raw())) >> 16);
            scale = (scale * zoom.Raw()) >> 16;
        }
        x += cameraOrigin.x.Raw();
        y += cameraOrigin.y.Raw();

        // Drawn at minus the turn, so a positive spin turns counter-clockwise
        // and a directional sprite's top faces its motion.
        int32_t angle;
        if (directionalParticles)
        {
            const int e = WrapWholeDegrees(270 - fast_atan2(p.vx.Raw(), p.vy.Raw()));
            angle = WrapWholeDegrees(-e) * 256;
        }
        else
        {
            const int32_t e = Mul(p.age.Raw(), p.spin.Raw());
            angle = WrapDegrees(-int64_t(e)) >> 8;
        }
        const unsigned char r = (unsigned char)(p.red.ToInt() & 0xFF);
        const unsigned char g = (unsigned char)(p.green.ToInt() & 0xFF);
        const unsigned char b = (unsigned char)(p.blue.ToInt() & 0xFF);
        const int alpha = p.alpha.ToInt() - 255;
        const FIXED_FLOAT fx = FIXED_FLOAT::FromRaw(Wrap(x >> 8)), fy = FIXED_FLOAT::FromRaw(Wrap(y >> 8));
        const FIXED_FLOAT fa = FIXED_FLOAT::FromRaw(angle);
        const FIXED_FLOAT_16 fs = FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(scale));
        if (mode == 1)
            rotator->DrawRotatedBitmapAdditive(image, target, fx, fy, fa, fs, r, g, b, alpha, 0);
        else
            rotator->DrawRotatedBitmapMultiply(image, target, fx, fy, fa, fs, r, g, b, alpha, 0);
    }
}
