/*
 * Flies the helicopter kinds, which differ by rows of a number table, and gives the police kind
 * its own decisions. SelectVariant must succeed before an object is of use: it loads the row's
 * sprites, numbers and weapon. Each tick the base class runs first, then RunProcess steps the
 * rotor and the lights that Draw lays over the body. For the police, AnalizeSituation picks the
 * current activity from morale, target and worm depth, and that activity steers through PressOn,
 * HoldBack and TurnNow. Here y grows upwards, and drawFlags holds the side the machine faces.
 */
#include "Helicopter.h"

#include "DibBitmap.h"
#include "DrawHelpers.h"
#include "KindRows.h"
#include "ObjectDrawer.h"
#include "SpriteSet.h"
#include "Walker.h"
#include "serializer.h"

namespace
{

using kind_rows::Fx;
using kind_rows::R;

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 DRAW_SCALE = FIXED_FLOAT_16::FromRaw(52429); // 0.8
const FIXED_FLOAT_16 SPAWN_TILT = FIXED_FLOAT_16::FromRaw(19661); // 0.3
const FIXED_FLOAT_16 MIN_TILT = FIXED_FLOAT_16::FromRaw(3277);    // 0.05
const FIXED_FLOAT_16 MAX_TILT = FIXED_FLOAT_16::FromInt(2);
const int ROTOR_FRAMES = 2;
const int LIGHT_STEP = 32;
// The phase wraps by masking, so the mask must be a power of two less one. 512 / 32 makes one
// light cycle 16 ticks.
const int LIGHT_MASK = 511;
const int GAME_MODE_CRATES = 3;
const uint32_t KIND_AIRCRAFT = 0x2;
// Police stations lie this far apart; a neighbour nearer than the second
// number holds the station.
const FIXED_FLOAT_16 STATION_SPACING = FIXED_FLOAT_16::FromInt(60);
const FIXED_FLOAT_16 STATION_TAKEN = FIXED_FLOAT_16::FromInt(90);
const FIXED_FLOAT_16 POLICE_CONTACT_MORALE = FIXED_FLOAT_16::FromInt(10);
const FIXED_FLOAT_16 POLICE_ALERT_DEPTH = FIXED_FLOAT_16::FromInt(50);
const FIXED_FLOAT_16 STAND_OFF = FIXED_FLOAT_16::FromInt(150);
const FIXED_FLOAT_16 STAND_OFF_SPEED = FIXED_FLOAT_16::FromInt(35);
const FIXED_FLOAT_16 NEAR_STATION = FIXED_FLOAT_16::FromInt(15);
const FIXED_FLOAT_16 APPROACH_ZONE = FIXED_FLOAT_16::FromInt(100);
const FIXED_FLOAT_16 PRESS_ON_TILT = FIXED_FLOAT_16::FromRaw(98304);   // 1.5
const FIXED_FLOAT_16 POLICE_LOW_TILT = FIXED_FLOAT_16::FromRaw(16384); // 0.25
const int32_t R1 = 65536;

// One helicopter kind; raw 16.16 values.
struct THelicopterKind
{
    // The sets are added in this order, so Draw finds the body as set 0, the rotor as set 1 and
    // the lights as set 2. A null name must come last, or the later sets would move up.
    const char* body;
    const char* rotor;
    const char* lights;
    int32_t rotorHeight, minAltitude, maxAltitude, cratesMinAltitude, cratesMaxAltitude;
    int32_t sightWidth, sightHeight, sightBack, sightDepth, mass, collisionFactor, health;
    int32_t thrustMin, thrustBase, thrustSpread, thrustIncrease, thrustDecrease, hullTurnStep;
    int32_t spinSeconds, spinDamageLow, spinDamageHigh, spinStrengthLow, spinStrengthHigh;
    int behaviour;
    int32_t morale;
    int scorePerHit, scoreOnKill;
    // 0: no weapon.
    int weapon, ammunition;
    int32_t mountX, mountY;
};

// clang-format off
const THelicopterKind HELICOPTER_KINDS[] = {
    // body, rotor, lights; rotor height, band, band in crates mode
    // sight; mass, collision factor, health
    // thrust minimum, base, spread, increase, decrease; hull step
    // spin seconds, damage low and high, strength low and high
    // behaviour, morale, scores; weapon, ammunition, mount
    {"HelicopterAssault", "HelicopterAssaultProp", nullptr, R(7), R(60), R(140), R(130), R(160),
     R(340), R(400), R(40), R(10), R(8), R(18), R(80),
     R(200), R(800), R(240), R(5), R(8), 1311,
     R(3), 0, R1 / 2, 13107, R1 / 2,
     3, R(200), 20, 200, WEAPON_KIND_MACHINE_GUN, 250, R(24), R(-8)},
    {"HelicopterPolice", "HelicopterPoliceProp", "HelicopterPoliceLights", R(9), R(70), R(150), R(130), R(160),
     R(450), R(600), R(150), R(200), R(3), R(10), R(50),
     R(200), R(1600), R(480), R(10), R(16), 2621,
     R(4), 0, 19661, 3277, 19661,
     1, R(150), 25, 255, WEAPON_KIND_RIFLE, 250, R(10), 0},
    {"HelicopterCargo", "HelicopterCargoProp", "HelicopterCargoLights", R(6), R(60), R(140), R(130), R(160),
     R(340), R(400), R(40), R(10), R(8), R(18), R(80),
     R(200), R(800), R(240), R(5), R(8), 1311,
     R(3), 0, R1 / 2, 13107, R1 / 2,
     2, R(200), 18, 182, 0, 0, 0, 0},
    {"HelicopterAssault", "HelicopterAssaultProp", nullptr, R(7), R(60), R(140), R(130), R(160),
     R(340), R(400), R(40), R(10), R(8), R(18), R(80),
     R(200), R(800), R(240), R(5), R(8), 1311,
     R(3), 0, R1 / 2, 13107, R1 / 2,
     3, R(200), 20, 200, WEAPON_KIND_ROCKETS, 18, R(24), R(-8)},
    {"HelicopterCargo", "HelicopterCargoProp", "HelicopterCargoLights", R(6), R(60), R(140), R(130), R(160),
     R(340), R(400), R(40), R(10), R(8), R(18), R(80),
     R(200), R(800), R(240), R(5), R(8), 1311,
     R(3), 0, R1 / 2, 13107, R1 / 2,
     3, R(200), 20, 200, WEAPON_KIND_MINES, 10, R(3), R(-6)},
    // The drill-bomb dropper sees deep into the earth.
    {"HelicopterCargo", "HelicopterCargoProp", "HelicopterCargoLights", R(6), R(60), R(140), R(130), R(160),
     R(340), R(2400), R(40), R(2400), R(8), R(18), R(80),
     R(200), R(800), R(240), R(5), R(8), 1311,
     R(3), 0, R1 / 2, 13107, R1 / 2,
     3, R(200), 20, 200, WEAPON_KIND_DRILL_BOMBS, 10, R(3), R(-6)},
    // The polar kinds keep their band in crates mode.
    {"HelicopterAssaultPolar", "HelicopterAssaultPolarProp", "HelicopterCargoLights", R(8), R(60), R(140), R(60), R(140),
     R(340), R(400), R(40), R(10), R(9), R(18), R(100),
     R(200), R(800), R(240), R(5), R(8), 1311,
     R(3), 0, R1 / 2, 13107, R1 / 2,
     3, R(250), 20, 200, WEAPON_KIND_MACHINE_GUN, 250, R(24), R(-8)},
    {"HelicopterAssaultPolar", "HelicopterAssaultPolarProp", "HelicopterCargoLights", R(8), R(60), R(140), R(60), R(140),
     R(340), R(400), R(40), R(10), R(9), R(18), R(100),
     R(200), R(800), R(240), R(5), R(8), 1311,
     R(3), 0, R1 / 2, 13107, R1 / 2,
     3, R(250), 20, 200, WEAPON_KIND_ROCKETS, 18, R(24), R(-8)},
};
// clang-format on
const int HELICOPTER_KIND_COUNT = int(sizeof(HELICOPTER_KINDS) / sizeof(HELICOPTER_KINDS[0]));
// The polar rocket helicopter fires faster, flatter rockets.
const FIXED_FLOAT_16 POLAR_ROCKET_MUZZLE_SPEED = FIXED_FLOAT_16::FromInt(300);
const TVector2D_16 POLAR_ROCKET_LOB(ONE, ZERO);

FIXED_FLOAT_16 Abs(FIXED_FLOAT_16 v)
{
    return v < ZERO ? -v : v;
}

int SignOf(FIXED_FLOAT_16 v)
{
    // Zero counts as positive, so a standing object compares as moving right in the sign tests of
    // ActivityCalm.
    return v < ZERO ? -1 : 1;
}

bool DrawsLights(int kind)
{
    // A lights set in the table isn't enough for a light to be drawn; the kind must be listed here
    // as well.
    return kind == HELICOPTER_KIND_POLICE || kind == HELICOPTER_KIND_CARGO || kind == HELICOPTER_KIND_MINES ||
           kind == HELICOPTER_KIND_DRILL;
}

IObjectDrawer* Drawer(CGameBase* game)
{
    IGameServices* services = GetGameServices(game);
    return services ? services->GetObjectDrawer() : nullptr;
}

// Each row gives a type, its first and last variant and the morale lost, in raw 16.16. Against the
// police row's 150, eight destroyed cars of variant 4 cost 8 * 20 = 160, enough to make it flee.
const TMoraleLoss POLICE_MORALE_LOSSES[] = {
    {OBJECT_TYPE_HUMAN, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 5 * R1},
    {OBJECT_TYPE_CAR, 1, 3, 5 * R1},
    {OBJECT_TYPE_CAR, 5, 5, 5 * R1},
    {OBJECT_TYPE_CAR, 4, 4, 20 * R1},
    {OBJECT_TYPE_TANK, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 10 * R1},
    {OBJECT_TYPE_HELICOPTER, 2, 3, 20 * R1},
    {OBJECT_TYPE_HELICOPTER, 1, 1, 10 * R1},
    {OBJECT_TYPE_HELICOPTER, 4, 8, 10 * R1},
    {OBJECT_TYPE_PLANE, 2, 3, 10 * R1},
    {OBJECT_TYPE_PLANE, -ANY_LAST_VARIANT, ANY_LAST_VARIANT, 20 * R1},
};

} // namespace

CHelicopter::CHelicopter(CGameBase* gameObject)
    : CHullFlyer(gameObject), rotorFrame(), rotorFrameCount(0), lightPhase(0), rotorHeight()
{
    type = OBJECT_TYPE_HELICOPTER;
    noticeableKinds = KIND_AIRCRAFT;
    airDrag = FIXED_FLOAT_16::FromRaw(R1 * 5 / 2);
    scorePerHit = 20;
    scoreOnKill = 200;
}

int CHelicopter::Init()
{
    if (!CHullFlyer::Init())
        return 0;
    rotorFrameCount = ROTOR_FRAMES;
    return 1;
}

int CHelicopter::SelectVariant(int kind)
{
    // Old sprites go first so the new sets start again at index 0. A failed return further down
    // leaves the object partly set up, and the caller must not fly it.
    RemoveSprites();
    reservedInteger = 0;
    spinTicks = 0;
    bodyWidth = FIXED_FLOAT_16::FromInt(50);
    bodyHeight = FIXED_FLOAT_16::FromInt(15);
    // Kinds count from 1 while rows count from 0, so this range test has to come before the
    // lookup.
    if (kind < 1 || kind > HELICOPTER_KIND_COUNT)
        return 0;
    const THelicopterKind& row = HELICOPTER_KINDS[kind - 1];
    const char* sets[] = {row.body, row.rotor, row.lights};
    for (const char* set : sets)
        if (set && !AddSpriteSet(CommonString(set)))
            return 0;
    scale = DRAW_SCALE;
    // The 50 by 15 box set above stays in force if the body has no frame. scale has to be set
    // before this, as the width uses it: a 100 wide frame gives about 80.
    if (IDibBitmap* frame = GetSprite(0, 0))
    {
        bodyWidth = scale * FIXED_FLOAT_16::FromInt(BitmapWidth(frame));
        bodyHeight = FIXED_FLOAT_16::FromInt(BitmapHeight(frame) - 2);
    }

    rotorHeight = Fx(row.rotorHeight);
    if (!TakeKindNumbers(row))
        return 0;
    if (kind == HELICOPTER_KIND_POLAR_ROCKETS)
    {
        // The row's weapon is in the last mount, and it exists only after TakeKindNumbers has run,
        // so the changes to it wait until here.
        CWeapon* rockets = MountedWeapon(weaponMounts[weaponMounts.GetCount() - 1]);
        rockets->muzzleSpeed = POLAR_ROCKET_MUZZLE_SPEED;
        rockets->lobOffset = POLAR_ROCKET_LOB;
    }
    const IPlayWindow* window = GetPlayWindow(game);
    if (window && window->GetGameMode() == GAME_MODE_CRATES && kind <= HELICOPTER_KIND_DRILL)
    {
        // This overrides the normal band, so it must follow TakeKindNumbers. The assault row goes
        // from 60..140 to 130..160.
        minAltitude = Fx(row.cratesMinAltitude);
        maxAltitude = Fx(row.cratesMaxAltitude);
    }

    TakeBodyBox();
    // The limits go in before the starting tilt, which has to lie between them: 0.05 < 0.3 < 2.
    minHullTilt = MIN_TILT;
    maxHullTilt = MAX_TILT;
    SetHullDirection(SPAWN_TILT);
    smokeOffset = TVector2D_16(FIXED_FLOAT_16::FromInt(-4), -ONE);
    SettleVariant(kind);
    return 1;
}

bool CHelicopter::AttacksTarget() const
{
    if (variant == HELICOPTER_KIND_MINES)
        return true;
    // A top below the surface means the target is wholly underground, so this kind drops its bombs
    // on a worm that is still buried.
    if (variant == HELICOPTER_KIND_DRILL)
        return target && BoundingTop(*target) < LevelSurfaceY(game);
    return TargetIsOut();
}

void CHelicopter::RunProcess()
{
    if (removed)
        return;
    CHullFlyer::RunProcess();
    StepBladeFrame(rotorFrame, rotorFrameCount, drawFlags);
    lightPhase = (lightPhase + LIGHT_STEP) & LIGHT_MASK;
}

void CHelicopter::Draw(IDibBitmap* target)
{
    // The body goes first, so rotor and lamp lie over it; a wreck gets neither, but
    // DrawDestroyedExplosion is called in any case.
    CHullFlyer::Draw(target);
    IObjectDrawer* drawer = Drawer(game);
    if (!destroyed && drawer)
    {
        const int a = HullDrawAngle(rotation);
        // RotatePoint gets the negated angle and the drawer the plain one, so the rotor hub and
        // the lamp turn with the drawn hull.
        const FIXED_FLOAT_16 turn = FIXED_FLOAT_16::FromInt(-a);
        const TPlayCamera& camera = GetPlayCamera(game);
        const FIXED_FLOAT angle = FIXED_FLOAT::FromInt(a);
        const int mirror = drawFlags;
        FIXED_FLOAT_16 x, y;
        if (IDibBitmap* rotor = GetSprite(1, rotorFrame.ToInt()))
        {
            RotatePoint(position.x, position.y, ZERO, rotorHeight, turn, x, y);
            const FIXED_FLOAT_16 sx = CameraScreenX(camera, x), sy = CameraScreenY(camera, y);
            const FIXED_FLOAT_16 rotorScale = DRAW_SCALE * camera.m_nScale;
            if (BitmapReachesTarget(rotor, target, sx, sy, rotorScale))
            {
                drawer->DrawRotatedBitmapTransparent(rotor, target, sx.ToFixed(), sy.ToFixed(), angle,
                                                     rotorScale, 0, mirror);
                if (opacity < ONE)
                    drawer->DrawRotatedBitmapAlphaChannel(rotor, target, sx.ToFixed(), sy.ToFixed(), angle,
                                                          rotorScale, 255, 255, 255, -128, mirror);
            }
        }
        IDibBitmap* light = GetSprite(2, 0);
        if (light && DrawsLights(variant))
        {
            // The brightness climbs to 224 at phase 224, then falls from 194 at 256 to -30 at 480.
            // That negative value is why the result of the curve is clamped to 0..255 below.
            const int q = lightPhase <= 255 ? lightPhase : 450 - lightPhase;
            IGameServices* services = GetGameServices(game);
            const CQuandelImageRotatorScaler* rotator = services ? services->GetRotator() : nullptr;
            int v = (SCurve16(FIXED_FLOAT_16::FromInt(q) / 255, rotator) * 255).ToInt();
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            const FIXED_FLOAT_16 side = FIXED_FLOAT_16::FromInt(variant == HELICOPTER_KIND_POLICE ? 7 : 1);
            // The lamp sits off centre, so its sideways offset changes sign when the body is
            // mirrored.
            RotatePoint(position.x, position.y, drawFlags == 0 ? side : -side, FIXED_FLOAT_16::FromInt(4),
                        turn, x, y);
            const FIXED_FLOAT_16 sx = CameraScreenX(camera, x), sy = CameraScreenY(camera, y);
            if (BitmapReachesTarget(light, target, sx, sy, camera.m_nScale))
            {
                drawer->DrawRotatedBitmapAdditive(light, target, sx.ToFixed(), sy.ToFixed(), angle,
                                                  camera.m_nScale, 255, 0, 0, v - 255, 0);
                // The blue lamp gets the opposite offset, so red and blue take turns: at v = 200
                // red has -55 and blue -200.
                if (variant == HELICOPTER_KIND_POLICE)
                    drawer->DrawRotatedBitmapAdditive(light, target, sx.ToFixed(), sy.ToFixed(), angle,
                                                      camera.m_nScale, 0, 0, 255, -v, 0);
            }
        }
    }
    DrawDestroyedExplosion(target);
}

int CHelicopter::Serialize(IFile* file, bool isWriting)
{
    // The base step goes straight to CVehicle, and the hull's own numbers follow through
    // SerializeHullAndBand. The order of the calls is the record's layout for both directions, so
    // changing it breaks stored games.
    if (!CVehicle::Serialize(file, isWriting))
        return 0;
    SerializeHelper2 helper(file, isWriting);
    SerializeHullAndBand(helper);
    SerializeSpinNumbers(helper);
    helper.Serialize(rotorFrame);
    helper.Serialize(rotorFrameCount);
    helper.Serialize(lightPhase);
    helper.Serialize(damagedByWorm);
    return FinishRecord(helper, "helicopter");
}

// ---------------------------------------------------------------------------
// The police helicopter

CPoliceHelicopter::CPoliceHelicopter(CGameBase* gameObject) : CHelicopter(gameObject)
{
    type = OBJECT_TYPE_HELICOPTER;
}

int CPoliceHelicopter::Serialize(IFile* file, bool isWriting)
{
    return CHelicopter::Serialize(file, isWriting);
}

void CPoliceHelicopter::NotifyObjectEvent(CBaseObject* sender, int event)
{
    // The vehicle handles the event first; then a destroyed object listed in the table costs
    // morale. The effect shows at the next AnalizeSituation, which flees at 0 or below.
    CVehicle::NotifyObjectEvent(sender, event);
    if (event == OBJECT_EVENT_DESTROYED && sender)
        morale -= MoraleLossFor(POLICE_MORALE_LOSSES,
                                int(sizeof(POLICE_MORALE_LOSSES) / sizeof(POLICE_MORALE_LOSSES[0])), sender);
}

void CPoliceHelicopter::AnalizeSituation()
{
    PickWormTarget(*this);
    // Running is final here: once it has started, neither regained morale nor a lost target leads
    // back to another activity from this method.
    if (aiState == FLYER_STATE_RUNNING)
        return;
    // A broken police helicopter always flees.
    if (morale <= ZERO)
    {
        StartRunning();
        return;
    }
    if (!target)
    {
        currentActivity = &CActorWithAI::ActivityCalm;
        return;
    }
    ApplyContactLatch(*this, *target, POLICE_CONTACT_MORALE);
    // The threshold lies 50 below the surface: a worm at depth 30 or in the air makes the
    // helicopter keep its distance, and one at depth 80 lets it take up a station over the worm.
    currentActivity = target->position.y >= LevelSurfaceY(game) - POLICE_ALERT_DEPTH
                          ? &CActorWithAI::ActivityEscaping
                          : &CActorWithAI::ActivityCalm;
}

bool CPoliceHelicopter::TurnNow()
{
    const int before = drawFlags;
    // Turn may decline, so the mirror flag is compared to learn whether it happened; callers end
    // their tick on a real turn and go on otherwise.
    Turn();
    return drawFlags != before;
}

void CPoliceHelicopter::PressOn()
{
    IncreaseEngineThrust(ZERO, ONE);
    // A larger tilt is further nose down; this stops at about 1.5, short of the hull's limit of 2.
    if (hullTilt < PRESS_ON_TILT)
        TurnHullDown(ZERO, ONE);
}

void CPoliceHelicopter::HoldBack()
{
    // Thrust is cut only while climbing, by one raw unit or more, so a sinking machine keeps its
    // lift while the hull is levelled.
    if (GetSpeedVector().y.Raw() >= 1)
        DecreaseEngineThrust(ZERO, ONE);
    if (hullTilt > MIN_TILT)
        TurnHullUp(ZERO, ONE);
}

FIXED_FLOAT_16 CPoliceHelicopter::FindStation() const
{
    const FIXED_FLOAT_16 wormX = target ? target->position.x : position.x;
    FIXED_FLOAT_16 station = wormX;
    int claimed = 1;
    int side = position.x >= wormX ? 1 : -1;
    const IWorldServices* world = GetWorldServices(game);
    if (!world)
        return station;
    // Each station taken sends the search on to the next one; the walk
    // starts over until no other police helicopter holds the station.
    bool taken = true;
    while (taken)
    {
        taken = false;
        for (int i = 0; i < world->GetDynamicObjectCount(); i++)
        {
            const CBaseObject* other = world->GetDynamicObjectAt(i);
            if (!other || other == this || other->type != OBJECT_TYPE_HELICOPTER ||
                other->variant != HELICOPTER_KIND_POLICE || other->removed)
                continue;
            if (Abs(other->position.x - station) < STATION_TAKEN)
            {
                claimed++;
                // Stations alternate sides and move outwards: for a worm at 0 and a start on the
                // right they are 0, 60, -60, 120, -120. A colleague at 0 blocks the first three,
                // being nearer than 90 to each, so 120 is chosen. The scan restarts because a
                // helicopter passed over earlier may hold the new spot; it ends since the stations
                // keep moving away from a finite number of machines.
                station = wormX + STATION_SPACING * ((claimed / 2) * side);
                side = -side;
                taken = true;
                break;
            }
        }
    }
    return station;
}

void CPoliceHelicopter::ActivityCalm()
{
    if (!target)
    {
        // The police band of 70 to 150 puts the middle 110 above the surface. Thrust changes only
        // when the machine is off the middle and still moving away from it; one already on its way
        // back is left alone.
        const FIXED_FLOAT_16 middle = LevelSurfaceY(game) + (minAltitude + maxAltitude) / 2;
        const FIXED_FLOAT_16 dy = position.y - previousPosition.y;
        if (position.y < middle && dy < ZERO)
        {
            if (hullTilt < POLICE_LOW_TILT)
                TurnHullDown(ZERO, ONE);
            IncreaseEngineThrust(ZERO, ONE);
        }
        else if (position.y > middle && dy.Raw() >= 1)
        {
            if (hullTilt > ONE)
                TurnHullUp(ZERO, ONE);
            DecreaseEngineThrust(ZERO, ONE);
        }
        if (hullTilt < ONE)
            TurnHullDown(ZERO, ONE);
        else if (hullTilt > PRESS_ON_TILT)
            TurnHullUp(ZERO, ONE);
        ProcessTurnRandomly();
        ReadyAllWeapons();
        return;
    }
    const FIXED_FLOAT_16 dx = FindStation() - position.x;
    const TVector2D_16 v = GetSpeedVector(), wv = TargetVelocity(target);
    const FIXED_FLOAT_16 relative = v.x - wv.x;
    const int facing = FacingSign(*this);
    const FIXED_FLOAT_16 distance = Abs(dx);
    // Speed is measured against the worm, which the station moves with, so equal signs mean the
    // gap is closing even when both travel the same way.
    if (SignOf(relative) == SignOf(dx))
    {
        if (distance <= NEAR_STATION)
        {
            // Within 15 the aim is to match the worm: thrust only if it runs the same way and
            // faster.
            if (SignOf(v.x) == SignOf(wv.x) && Abs(wv.x) > Abs(v.x))
                PressOn();
            else
                HoldBack();
        }
        else if (distance <= APPROACH_ZONE)
        {
            // Between 5 and 10 neither branch acts, so the machine coasts in instead of switching
            // between thrust and braking.
            if (Abs(relative) > FIXED_FLOAT_16::FromInt(10))
                HoldBack();
            else if (Abs(relative) < FIXED_FLOAT_16::FromInt(5))
                PressOn();
        }
        else if (Abs(relative) < FIXED_FLOAT_16::FromInt(10))
            PressOn();
    }
    else if (wv.x == ZERO)
    {
        if (distance <= NEAR_STATION)
            HoldBack();
        else if (SignOf(v.x) == facing)
        {
            // Moving nose first away from the station calls for a turn. If the nose already points
            // back while the machine still drifts away, the branch below thrusts instead.
            if (TurnNow())
                return;
        }
        else
            PressOn();
    }
    else if (v.x == ZERO)
    {
        if (facing != SignOf(wv.x))
        {
            if (TurnNow())
                return;
        }
        else
            PressOn();
    }
    else if (distance <= NEAR_STATION && (SignOf(v.x) != SignOf(wv.x) || Abs(v.x) > Abs(wv.x)))
        HoldBack();
    else if (facing != SignOf(dx))
    {
        // A turn ends the tick before the weapons are readied; a declined one falls through to
        // ReadyAllWeapons without thrust.
        if (TurnNow())
            return;
    }
    else
        PressOn();
    ReadyAllWeapons();
}

void CPoliceHelicopter::ActivityWorried() {}

void CPoliceHelicopter::ActivityEscaping()
{
    if (!target)
        return;
    const FIXED_FLOAT_16 dx = target->position.x - position.x;
    const FIXED_FLOAT_16 vx = Abs(GetSpeedVector().x);
    if (Abs(dx) < STAND_OFF)
    {
        // Face away from the worm before speeding up.
        if (FacingSign(*this) == SignOf(dx) && TurnNow())
            return;
        // Reached when already facing away or when the turn was declined; thrust then goes on in
        // the current direction.
        PressOn();
    }
    else if (vx > STAND_OFF_SPEED)
        HoldBack();
    else if (vx < STAND_OFF_SPEED)
        PressOn();
    // The police shoot from here, while standing off; a tick that ended in a turn fires nothing.
    if (TargetIsOut())
        AimAndFireReadyMounts(*this, *target, FIRE_EVERY_READY_MOUNT);
}

void CPoliceHelicopter::ActivityAttacking() {}
