/*
 * Builds the saucer kinds from a table and adds to CHullFlyer what sets them apart. SelectVariant
 * loads a kind's sprite sets and numbers, and the rest relies on them. RunProcess then advances
 * two counters each tick, the light frame and the ray brightness, and Draw turns them into
 * pictures over the hull. Both counters are saved, so a loaded game goes on at the same point of
 * the blink and the pulse. Flying is left to the base class, except that ActivityRunning also
 * turns the saucer away from its target.
 */
#include "UFO.h"

#include "DibBitmap.h"
#include "KindRows.h"
#include "ObjectDrawer.h"
#include "SpriteSet.h"
#include "Walker.h"
#include "serializer.h"

namespace
{

using kind_rows::Fx;
using kind_rows::R;

const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 HALF = FIXED_FLOAT_16::FromRaw(32768);
const FIXED_FLOAT_16 MIN_TILT = FIXED_FLOAT_16::FromRaw(3277);   // 0.05
const FIXED_FLOAT_16 MAX_TILT = FIXED_FLOAT_16::FromRaw(52429);  // 0.8
const FIXED_FLOAT_16 LIGHT_STEP = FIXED_FLOAT_16::FromRaw(5243); // 0.08
// The ray is drawn about a point 8 pixels above its bitmap's top edge, so it hangs below the
// saucer's centre and swings with the hull.
const FIXED_FLOAT_16 RAY_ORIGIN_Y = FIXED_FLOAT_16::FromInt(-8);
const int RAY_BRIGHTEST = 255;
const int RAY_DIMMEST = 64;
const int RAY_STEP = 5;
const int GAME_MODE_CRATES = 3;
const int GAME_MODE_COUNTDOWN = 5;
const int BEHAVIOUR = 3;

// One saucer kind; raw 16.16 values.
struct TUFOKind
{
    // Rows are filled by position, so a new field needs a value at the same place in each row. The
    // three names also fix the sprite set indexes: 0 body, 1 lights, 2 ray.
    const char* body;
    const char* lights;
    const char* ray;
    int32_t drawScale, defaultWidth, defaultHeight;
    // 0: the hull does not animate.
    int32_t animationSeconds;
    // Pixels.
    int drawOffsetX, drawOffsetY;
    int32_t smokeX, smokeY;
    bool smoke;
    int32_t minAltitude, maxAltitude;
    int32_t sightWidth, sightHeight, sightBack, sightDepth, mass, collisionFactor, health;
    int32_t thrustMin, thrustBase, thrustSpread, thrustIncrease, thrustDecrease, hullTurnStep;
    int32_t spinSeconds, spinDamageLow, spinDamageHigh, spinStrengthLow, spinStrengthHigh;
    int behaviour;
    int32_t morale;
    int scorePerHit, scoreOnKill;
    int weapon, ammunition;
    int32_t mountX, mountY;
};

// The first polar saucer shows the second's set and the other way round.
// clang-format off
const TUFOKind UFO_KINDS[] = {
    // body, lights, ray; scale, default size, hull animation, draw offset, smoke
    // band; sight; mass, collision factor, health
    // thrust minimum, base, spread, increase, decrease; hull step
    // spin seconds, damage low and high, strength low and high
    // behaviour, morale, scores; weapon, ammunition, mount
    {"ufo_body", "ufo_lights", "ufo_ray", R(0.8), R(88), R(28), 0, 0, 0, 0, 0, true,
     R(140), R(160), R(450), R(500), R(225), R(100), R(18), R(60), R(500),
     R(500), R(3000), R(900), R(100), R(200), 6554,
     R(2), 0, R(0.5), 655, 13107,
     BEHAVIOUR, R(1000), 50, 950, WEAPON_KIND_UFO_GUN, 500, 0, R(-20)},
    {"UFO_polar2", nullptr, nullptr, R(0.8), R(88), R(28), 19661, 0, 0, R(-4), R(-1), true,
     R(140), R(160), R(450), R(500), R(225), R(100), R(20), R(10), R(500),
     R(500), R(3000), R(900), R(100), R(200), 6554,
     R(2), 0, R(0.5), 655, 13107,
     BEHAVIOUR, R(1000), 50, 950, WEAPON_KIND_UFO_GUN, 500, 0, R(-20)},
    {"UFO_polar1", nullptr, nullptr, R(0.8), R(88), R(28), R(0.5), 0, 0, R(-4), R(-1), true,
     R(50), R(200), R(700), R(600), R(350), R(200), R(30), R(80), R(700),
     R(500), R(4000), R(1500), R(150), R(250), 9830,
     R(3), 0, 26214, 655, 9830,
     BEHAVIOUR, R(1200), 100, 1500, WEAPON_KIND_UFO_GUN_2, 500, 0, R(-20)},
    // The octopus is drawn 7 pixels left of and above its place, and does not smoke.
    {"UFO_octopus", nullptr, nullptr, R(1.25), R(38), R(30), R(1), -7, -7, 0, 0, false,
     R(140), R(160), R(450), R(500), R(225), R(100), R(4), R(40), R(200),
     R(400), R(600), R(100), R(20), R(50), 6554,
     R(2), 0, R(0.5), 655, 13107,
     BEHAVIOUR, R(1000), 50, 750, WEAPON_KIND_OCTOPUS_GUN, 500, R(5), R(-5)},
};
// clang-format on
const int UFO_KIND_COUNT = int(sizeof(UFO_KINDS) / sizeof(UFO_KINDS[0]));

} // namespace

CUFO::CUFO(CGameBase* gameObject)
    : CHullFlyer(gameObject), turnFrame(0), lightFrame(), lightFrameCount(2), rayIntensity(RAY_BRIGHTEST),
      rayStep(RAY_STEP)
{
    type = OBJECT_TYPE_FLYING_SAUCER;
    airDrag = ONE;
    scorePerHit = 50;
    scoreOnKill = 950;
    contactMoraleCost = ONE;
    crashOntoSurface = true;
    // A laser mounted by level data never fires from a saucer.
    mountRule = FIRE_ALL_BUT_LASERS;
}

int CUFO::SelectVariant(int kind)
{
    RemoveSprites();
    reservedInteger = 0;
    spinTicks = 0;
    if (kind < 1 || kind > UFO_KIND_COUNT)
        return 0;
    const TUFOKind& row = UFO_KINDS[kind - 1];
    const char* sets[] = {row.body, row.lights, row.ray};
    // Null names are skipped. The indexes stay right because the rows without lights have no ray
    // either.
    for (const char* set : sets)
        if (set && !AddSpriteSet(CommonString(set)))
            return 0;
    scale = Fx(row.drawScale);
    bodyWidth = Fx(row.defaultWidth);
    bodyHeight = Fx(row.defaultHeight);
    lightFrameCount = kind == UFO_KIND_CLASSIC ? NamedSetFrameCount(*this, 1) : 0;
    animating = row.animationSeconds != 0;
    animationLength = Fx(row.animationSeconds);
    drawOffset =
        TVector2D_16(FIXED_FLOAT_16::FromInt(row.drawOffsetX), FIXED_FLOAT_16::FromInt(row.drawOffsetY));
    offsetInWorldUnits = false;
    smokeOffset = TVector2D_16(Fx(row.smokeX), Fx(row.smokeY));
    smokeEnabled = row.smoke;
    // The first body frame gives the size at drawing scale: 110 pixels at 0.8 make a body about 88
    // wide. Without a frame the row's size stays.
    if (IDibBitmap* frame = GetSprite(0, 0))
    {
        bodyWidth = scale * FIXED_FLOAT_16::FromInt(BitmapWidth(frame));
        bodyHeight = scale * FIXED_FLOAT_16::FromInt(BitmapHeight(frame));
    }

    if (!TakeKindNumbers(row))
        return 0;
    // In these two modes the classic saucer may sink 10 lower, to a band of 130 to 160 instead of
    // 140 to 160. This comes after TakeKindNumbers, which is given the row with the usual band.
    const IPlayWindow* window = GetPlayWindow(game);
    if (kind == UFO_KIND_CLASSIC && window &&
        (window->GetGameMode() == GAME_MODE_CRATES || window->GetGameMode() == GAME_MODE_COUNTDOWN))
    {
        minAltitude = FIXED_FLOAT_16::FromInt(130);
        maxAltitude = FIXED_FLOAT_16::FromInt(160);
    }
    // This kind keeps the table's 88 by 28 whatever its sprite measures.
    if (kind == UFO_KIND_POLAR_2)
    {
        bodyWidth = Fx(row.defaultWidth);
        bodyHeight = Fx(row.defaultHeight);
    }

    TakeBodyBox();
    minHullTilt = MIN_TILT;
    maxHullTilt = MAX_TILT;
    SetHullDirection((minHullTilt + maxHullTilt) / 2);
    SettleVariant(kind);
    return 1;
}

void CUFO::RunProcess()
{
    if (removed)
        return;
    CHullFlyer::RunProcess();
    // One subtraction is enough, because the step of 0.08 is smaller than a count of 1 or more.
    // With two frames each one shows for 12 or 13 ticks.
    if (lightFrameCount >= 1)
    {
        const FIXED_FLOAT_16 count = FIXED_FLOAT_16::FromInt(lightFrameCount);
        lightFrame += LIGHT_STEP;
        if (lightFrame >= count)
            lightFrame -= count;
    }
    // A triangle wave: 255 falls by 5 a tick to 65, then 60 is clamped to 64 and the step turns
    // round; going up, 254 is followed by 259, clamped to 255. Each direction takes 39 ticks.
    rayIntensity += rayStep;
    if (rayIntensity >= RAY_BRIGHTEST)
    {
        rayIntensity = RAY_BRIGHTEST;
        rayStep = -rayStep;
    }
    else if (rayIntensity <= RAY_DIMMEST)
    {
        rayIntensity = RAY_DIMMEST;
        rayStep = -rayStep;
    }
}

void CUFO::AnimationRun()
{
    if (variant != UFO_KIND_CLASSIC)
        CHullFlyer::AnimationRun();
}

void CUFO::ChangeOrientation(int facing)
{
    // Asking for the facing it already has must not restart the hull animation.
    if (facing == drawFlags)
        return;
    CHullFlyer::ChangeOrientation(facing);
    turnFrame = currentFrame;
    animationTick = 0;
}

void CUFO::ActivityRunning()
{
    CHullFlyer::ActivityRunning();
    if (removed || !target)
        return;
    // True when it faces the side its target is on: with the target at 300 and the saucer at 200
    // that side is 1, so a facing of 1 makes it turn.
    if (FacingSign(*this) == (target->position.x >= position.x ? 1 : -1))
        Turn();
    TurnHullUp(HALF, ONE);
}

void CUFO::Draw(IDibBitmap* target)
{
    CHullFlyer::Draw(target);
    IGameServices* services = GetGameServices(game);
    IObjectDrawer* drawer = services ? services->GetObjectDrawer() : nullptr;
    if (!destroyed && variant == UFO_KIND_CLASSIC && opacity.Raw() >= 1 && drawer)
    {
        const TPlayCamera& camera = GetPlayCamera(game);
        const FIXED_FLOAT angle = FIXED_FLOAT::FromInt(HullDrawAngle(rotation));
        const FIXED_FLOAT_16 sx = CameraScreenX(camera, position.x), sy = CameraScreenY(camera, position.y);
        const FIXED_FLOAT_16 zoomed = scale * camera.m_nScale;
        IDibBitmap* lights = GetSprite(1, lightFrame.ToInt());
        // The blend argument is 0 at opacity 255 and goes negative as the saucer fades: opacity
        // 128 gives -127.
        if (lights && BitmapReachesTarget(lights, target, sx, sy, zoomed))
            drawer->DrawRotatedBitmapTransparent(lights, target, sx.ToFixed(), sy.ToFixed(), angle, zoomed,
                                                 (opacity - FIXED_FLOAT_16::FromInt(255)).ToInt(), 0);
        IDibBitmap* ray = GetSprite(2, 0);
        // Fading and pulse multiply. At opacity 255 the brightest ray gives 254 and passes -1 to
        // the drawer, the dimmest gives 63 and passes -192. At 0 the ray is left out.
        const int i = opacity.ToInt() * rayIntensity / 256;
        if (ray && i >= 1 && BitmapReachesTarget(ray, target, sx, sy, zoomed))
            drawer->DrawRotatedBitmapWithSourceOriginWithBlendMode(
                ray, target, sx.ToFixed(), sy.ToFixed(), angle, FIXED_FLOAT::FromRaw(BitmapWidth(ray) * 128),
                RAY_ORIGIN_Y.ToFixed(), zoomed, 1, i - 255, 224, 128, 255, 0);
    }
    DrawDestroyedExplosion(target);
}

// Reading and writing make the same calls, so their order is the record layout. CVehicle's part is
// called directly and the shared hull and spin numbers are placed by hand, because turnFrame sits
// between them.
int CUFO::Serialize(IFile* file, bool isWriting)
{
    if (!CVehicle::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    SerializeHullAndBand(helper);
    helper.Serialize(turnFrame);
    SerializeSpinNumbers(helper);
    helper.Serialize(lightFrame);
    helper.Serialize(lightFrameCount);
    helper.Serialize(rayIntensity);
    helper.Serialize(rayStep);
    helper.Serialize(damagedByWorm);
    return FinishRecord(helper, "saucer");
}
