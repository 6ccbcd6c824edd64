/*
 * Simulates a jet of water that lengthens with age, pushes objects and sprays particles. SetPower
 * fixes the shape and the rise time from the current age, RunProcess adds a burst of particles and
 * then one tick of age, and GetStreamPushAt works out the push from power, age and distance. The
 * particle system belongs to the game's manager and is found by index, so its speed range is
 * borrowed for one burst and put back.
 */
#include "WaterStream.h"

#include "FireHydrant.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const int TICKS_PER_SECOND = 33;
const int DRAWING_LEVEL = 201;
const FIXED_FLOAT_16 DEFAULT_POWER = FIXED_FLOAT_16::FromInt(100);
const FIXED_FLOAT_16 REACH_FACTOR = FIXED_FLOAT_16::FromRaw(78643); // 1.2
const FIXED_FLOAT_16 SMALLEST_REACH = FIXED_FLOAT_16::FromRaw(655); // 0.01
const FIXED_FLOAT_16 BASE_PARTICLE_SPEED = FIXED_FLOAT_16::FromInt(130);
const FIXED_FLOAT_16 SLOWEST_PARTICLE = FIXED_FLOAT_16::FromRaw(58982); // 0.9

FIXED_FLOAT_16 Seconds(int ticks)
{
    return FIXED_FLOAT_16::FromInt(ticks) / FIXED_FLOAT_16::FromInt(TICKS_PER_SECOND);
}

} // namespace

CWaterStream::CWaterStream(CGameBase* gameObject)
    : CDynamicObject(gameObject), power(), riseTime(), age(0), effectIndex(-1)
{
    type = OBJECT_TYPE_WATER_STREAM;
    drawingLevel = DRAWING_LEVEL;
    IGameServices* services = GetGameServices(game);
    effectIndex = services ? services->GetGameEffectIndex(GAME_EFFECT_WATER_STREAM) : -1;
}

CWaterStream::~CWaterStream()
{
    // The hydrant may already point to another jet, so the link is cleared just when it is this
    // one.
    if (hydrant && hydrant->waterStream == this)
        hydrant->waterStream = nullptr;
}

int CWaterStream::Init()
{
    return CDynamicObject::Init();
}

int CWaterStream::SelectVariant(int kind)
{
    // The age must be zero before SetPower, which reads it. Power 100 then gives a rise time of 0
    // + 100 / 100 = 1 second.
    age = 0;
    SetPower(DEFAULT_POWER);
    variant = kind;
    return 1;
}

void CWaterStream::SetPower(FIXED_FLOAT_16 p)
{
    // Power 100 gives a half width of 5. The triangle's tip, the nozzle, is at the object's
    // position.
    const FIXED_FLOAT_16 halfWidth = FIXED_FLOAT_16::FromRaw(p.Raw() / 20);
    const TVector2D_16 triangle[] = {TVector2D_16(-halfWidth, p), TVector2D_16(halfWidth, p), TVector2D_16()};
    SetShape(triangle, 3);
    // A jet already running keeps the length it has reached and grows on
    // from there.
    const FIXED_FLOAT_16 t = Seconds(age);
    // The same speed that StreamAnimationRun gives its fastest particles, so the reach grows in
    // step with the visible water.
    const FIXED_FLOAT_16 s = power / 2 + BASE_PARTICLE_SPEED;
    // At 0.5 seconds a change to power 200 gives s = 230 and 0.5 + (200 - 115) / 200 = 0.925
    // seconds. If s * t already exceeds p, the rise time falls below t and the jet counts as full.
    // Power 0 skips the division.
    riseTime = p != ZERO ? t + (p - s * t) / p : t;
    power = p;
}

TVector2D_16 CWaterStream::GetStreamPushAt(const TVector2D_16& point) const
{
    const FIXED_FLOAT_16 d = (point - position).Length();
    FIXED_FLOAT_16 length = GetShapeBounds().height;
    const FIXED_FLOAT_16 t = Seconds(age);
    // The age is not negative, so a rise time above t is above zero and can divide.
    if (t < riseTime)
        length = length * t / riseTime;
    const FIXED_FLOAT_16 reach = REACH_FACTOR * length;
    // A very young or powerless jet has almost no reach; leaving here keeps it out of the division
    // below.
    if (reach < SMALLEST_REACH)
        return TVector2D_16();
    const FIXED_FLOAT_16 f = ONE - d / reach;
    // Beyond the reach f is negative, and squaring it would bring the push back. Inside, power 100
    // at full length reaches 120, so at distance 60 f is 0.5 and the strength 25.
    if (f <= ZERO)
        return TVector2D_16();
    const FIXED_FLOAT_16 strength = f * f * power;
    return TVector2D_16(rotation.x * strength, rotation.y * strength);
}

void CWaterStream::RunProcess()
{
    if (removed)
        return;
    CDynamicObject::RunProcess();
    StreamAnimationRun();
    age++;
}

void CWaterStream::StreamAnimationRun()
{
    IGameServices* services = GetGameServices(game);
    CQuandelParticleSystemManager2* manager = services ? services->GetParticleSystemManager() : nullptr;
    if (!manager || effectIndex < 0 || effectIndex >= manager->GetNumParticleSystems())
        return;
    CQuandelParticleSystem2* system = manager->GetParticleSystemAt(effectIndex);
    if (!system)
        return;
    // The particle system's y axis points the other way, so y is negated here and in the angle.
    system->SetPosition(position.x, -position.y, false);
    system->direction = FIXED_FLOAT_16::FromInt(fast_atan2(rotation.x.Raw(), -rotation.y.Raw()) % 360);
    const FIXED_FLOAT_16 ownMin = system->speedMin, ownMax = system->speedMax;
    const FIXED_FLOAT_16 fastest = power / 2 + BASE_PARTICLE_SPEED;
    system->speedMin = SLOWEST_PARTICLE * fastest;
    system->speedMax = fastest;
    system->Start();
    // An emission speed of 330 gives 10 particles a tick, or 5 on a device without GLES 2.
    int count = static_cast<int16_t>(system->emissionSpeed & 0xFFFF) / TICKS_PER_SECOND;
    if (count < 1)
        count = 1;
    if (!services->IsDeviceGLES2())
        count /= 2;
    system->EmitNewParticles(count);
    system->Stop(false);
    system->speedMin = ownMin;
    system->speedMax = ownMax;
}

void CWaterStream::Draw(IDibBitmap* target)
{
    // Nothing of its own: the particles are the jet.
    CDynamicObject::Draw(target);
}

int CWaterStream::Serialize(IFile* file, bool isWriting)
{
    if (!CDynamicObject::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(power);
    helper.Serialize(riseTime);
    helper.Serialize(age);
    // A loaded index replaces the one the constructor looked up; StreamAnimationRun checks its
    // range before use.
    helper.Serialize(effectIndex);
    return FinishRecord(helper, "water stream record");
}
