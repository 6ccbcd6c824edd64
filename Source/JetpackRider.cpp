/*
 * Drives a soldier who hops along the surface in thrust bursts and throws grenades at a target.
 * RunProcess counts bursts and pauses and sets the thrust; Move turns that thrust into
 * acceleration along a leaning direction and keeps the body above the surface. Two directions are
 * kept apart: drawFlags steers the thrust, while lookOrientation decides how the body is drawn,
 * how its shapes are mirrored and where the exhaust leaves. SelectVariant has to succeed first,
 * since the constructor leaves the thrust and the burst length at zero.
 */
#include "JetpackRider.h"

#include "GameBase.h"
#include "QuandelParticleSystem2.h"
#include "Walker.h"
#include "Weapon.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 TICKS_PER_SECOND = FIXED_FLOAT_16::FromInt(33);
const int RISING_FRAME = 2;
const int EXHAUST_PARTICLES = 2;

FIXED_FLOAT_16 F(double value)
{
    return FIXED_FLOAT_16::FromDouble(value);
}

} // namespace

CJetpackRider::CJetpackRider(CGameBase* gameObject)
    : CHuman(gameObject), thrustStrength(), currentThrust(), burstTicksLeft(0), pauseTicksLeft(0),
      burstLength(0), pauseLength(0), lookOrientation(0), exhaustOffset()
{
}

int CJetpackRider::SelectVariant(int kind)
{
    if (kind != HUMAN_JETPACK_RIDER)
        return 0;
    SelectCommonHumanNumbers();
    health = maxHealth = F(10);
    defaultAIState = 1;
    morale = F(100);
    scoreOnKill = 15;
    if (!AddSpriteSet(CommonString("Jetpack_rider_right")))
        return 0;
    walkSpriteSet = runSpriteSet = 0;
    walkFrameCount = runFrameCount = NamedSetFrameCount(*this, 0);
    walkAnimationSpeed = FIXED_FLOAT::FromRaw(77);
    runAnimationSpeed = FIXED_FLOAT::FromRaw(179);
    // The offset is meant for a look to the right, which is why lookOrientation starts at 0;
    // ChangeLookOrientation negates its x on every turn.
    if (!MountWeapon(WEAPON_KIND_GRENADES, 5, TVector2D_16(F(12), F(9))))
        return 0;
    MountedWeapon(weaponMounts[0])->reloadTime = F(4);
    lineOfSightWidth = F(600);
    lineOfSightHeight = F(230);
    lineOfSightBackOffset = F(300);
    lineOfSightDepth = F(30);
    SetupLineOfSight();
    thrustStrength = F(1600);
    currentThrust = ZERO;
    burstLength = 12;
    pauseLength = 33;
    // The first burst starts at once.
    burstTicksLeft = burstLength;
    pauseTicksLeft = 0;
    exhaustOffset = TVector2D_16(F(6), F(-6));
    lookOrientation = 0;
    variant = kind;
    return 1;
}

// A burst of 12 ticks is followed by at least 33 ticks without thrust. The pass that brings the
// pause to 0 only refills the burst, so the thrust returns one pass later. A rider still in the
// air stays at pause 0 and is tested again on each pass until its bottom is down at the surface.
void CJetpackRider::RunProcess()
{
    if (removed)
        return;
    CHuman::RunProcess();
    if (burstTicksLeft <= 0)
    {
        currentThrust = ZERO;
        if (pauseTicksLeft > 0)
            pauseTicksLeft--;
        if (pauseTicksLeft == 0 && BoundingBottom(*this) <= LevelSurfaceY(game))
            burstTicksLeft = burstLength;
    }
    else
    {
        currentThrust = thrustStrength;
        EmitTraceParticles();
        burstTicksLeft--;
        if (burstTicksLeft == 0)
            pauseTicksLeft = pauseLength;
    }
    // The thrust pose while rising, the resting pose otherwise.
    runningLook = aiState == AI_STATE_RUNNING;
    const FIXED_FLOAT step = runningLook ? runAnimationSpeed : walkAnimationSpeed;
    const int count = runningLook ? runFrameCount : walkFrameCount;
    const int goal = movementDirection.y > ZERO ? RISING_FRAME : 0;
    // Frames advance only until the goal is shown; after that the pose holds.
    if (framePosition.ToInt() != goal)
        StepFrame(framePosition, step, count);
}

void CJetpackRider::Draw(IDibBitmap* target)
{
    // The base class draws by drawFlags, so the look is lent to it for this call. The facing has
    // to come back afterwards because Move steers by it.
    const int facing = drawFlags;
    drawFlags = lookOrientation;
    CHuman::Draw(target);
    drawFlags = facing;
}

void CJetpackRider::Move()
{
    // Normalized, a lean of 1 across to 3 up is about (0.32, 0.95), so a thrust of 1600 gives some
    // 506 sideways and 1518 upwards.
    TVector2D_16 lean(drawFlags == 0 ? ONE : -ONE, FIXED_FLOAT_16::FromInt(3));
    lean.Normalize();
    rotation = lean;
    const TVector2D_16 thrust = lean * currentThrust;
    const TVector2D_16 g = LevelGravity(game);
    const TVector2D_16 v = GetSpeedVector();
    const FIXED_FLOAT_16 surface = LevelSurfaceY(game);
    TVector2D_16 a;
    // On the surface friction brakes only the sideways speed; in the air drag works on both axes.
    if (BoundingBottom(*this) <= surface)
        a = TVector2D_16(g.x + thrust.x - groundFriction * v.x, g.y + thrust.y);
    else
        a = TVector2D_16(g.x + thrust.x - airDrag * v.x, g.y + thrust.y - airDrag * v.y);
    SetAccelerationVector(*this, a);
    CDynamicObject::Move();
    const FIXED_FLOAT_16 bottom = BoundingBottom(*this);
    if (bottom >= surface)
        return;
    // Lifts the body by the depth it sank: a bottom at -3 under a surface at 0 raises it by 3.
    // Only a falling rider is then set to run along the surface, so a rising one keeps its upward
    // speed.
    position.y += surface - bottom;
    if (GetSpeedVector().y < ZERO)
        RunAlongSurface(*this);
}

void CJetpackRider::ChangeOrientation(int facing)
{
    if (facing == drawFlags)
        return;
    if (facing != 0 && facing != 1)
    {
        if (game)
            game->SetFinished(0);
        return;
    }
    // The facing itself mirrors nothing: mirroring twice (once for the
    // facing, once for the look) would put the weapon behind the rider.
    drawFlags = facing;
    // Does nothing if TurnLook has already brought the look to this side, so the shapes are not
    // mirrored back.
    ChangeLookOrientation(facing);
}

void CJetpackRider::ChangeLookOrientation(int look)
{
    // Mirroring is a toggle, so asking for the present look again must change nothing, or shapes
    // and weapons would end up on the wrong side.
    if (look == lookOrientation)
        return;
    if (look != 0 && look != 1)
    {
        if (game)
            game->SetFinished(0);
        return;
    }
    lookOrientation = look;
    MirrorShape(true, false);
    lineOfSight.MirrorShape(true, false);
    for (int i = 0; i < weaponMounts.GetCount(); i++)
        weaponMounts[i]->offset.x = -weaponMounts[i]->offset.x;
}

void CJetpackRider::TurnLook()
{
    if (turnCooldown > 0)
        return;
    ChangeLookOrientation(lookOrientation == 0 ? 1 : 0);
    turnCooldown = (turnInterval * TICKS_PER_SECOND).ToInt();
}

void CJetpackRider::EmitTraceParticles()
{
    if (destroyed || removed)
        return;
    CQuandelParticleSystem2* exhaust = GetGameEffect(game, GAME_EFFECT_JETPACK_ENGINE);
    if (!exhaust)
        return;
    // Towards the back of the look; the effect's y points down.
    const FIXED_FLOAT_16 ox = lookOrientation == 1 ? exhaustOffset.x : -exhaustOffset.x;
    const FIXED_FLOAT_16 oy = exhaustOffset.y;
    exhaust->SetPosition(previousPosition.x + ox, -previousPosition.y + oy, false);
    exhaust->Start();
    exhaust->SetPosition(position.x + ox, -position.y + oy, false);
    IGameServices* services = GetGameServices(game);
    // Two particles a call on a GLES2 device and one otherwise, also when there are no services.
    exhaust->EmitNewParticles(services && services->IsDeviceGLES2() ? EXHAUST_PARTICLES
                                                                    : EXHAUST_PARTICLES / 2);
    exhaust->Stop(false);
}

bool CJetpackRider::LooksAt(const CDynamicObject* object) const
{
    const FIXED_FLOAT_16 dx = object->position.x - position.x;
    // Strict on both sides: an object at exactly the same x is looked at by neither look.
    return lookOrientation == 0 ? dx > ZERO : dx < ZERO;
}

void CJetpackRider::ActivityRunning()
{
    if (IsOutsideLayoutX(game, *this))
    {
        removed = true;
        return;
    }
    if (target && !LooksAt(target))
        TurnLook();
}

void CJetpackRider::ActivityAttacking()
{
    if (!target)
        return;
    if (!LooksAt(target))
        TurnLook();
    const FIXED_FLOAT_16 dx = target->position.x - position.x;
    // Closer than 35 units sideways the rider still turns but holds its fire.
    if ((dx < ZERO ? -dx : dx) < F(35))
        return;
    FireReadyWeapons();
}

TVector2D_16 CJetpackRider::GetMusclePullVector() const
{
    return TVector2D_16();
}
