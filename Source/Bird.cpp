/*
 * Runs a small flying creature whose kind fixes its size, sprite set and animation speed.
 * AnalizeSituation goes through the noticed objects, keeps a worm as target, may call Scatter for
 * an aircraft and goes over to running once morale is spent; the activity methods set the strength
 * and direction of the muscle pull. GetMusclePullVector turns that pull into a vector with gravity
 * taken out, and Move adds gravity and drag and destroys the bird at the surface. SelectVariant
 * has to succeed first, since it sets the altitude band, frame count and morale.
 */
#include "Bird.h"

#include "IFile.h"
#include "RandomTables.h"
#include "Walker.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 TWO = FIXED_FLOAT_16::FromInt(2);
const FIXED_FLOAT_16 TICKS_PER_SECOND = FIXED_FLOAT_16::FromInt(33);
const uint32_t KIND_AIRCRAFT = 0x2;
const int GAME_MODE_CRATES = 3;
const int FLIGHT_FRAMES = 5;

FIXED_FLOAT_16 F(double value)
{
    return FIXED_FLOAT_16::FromDouble(value);
}

struct TBirdKind
{
    const char* set;
    double width, height;
    int32_t animationSpeedRaw;
};
const TBirdKind SPARROW = {"bird_right", 14, 12, 64};
const TBirdKind CROW = {"crow_right", 12, 10, 82};
const TBirdKind POLAR_BIRD = {"bird_polar", 12, 10, 82};

const TBirdKind& BirdKind(int variant)
{
    return variant == 2 ? CROW : variant == 3 ? POLAR_BIRD : SPARROW;
}

TVector2D_16 Normalized(TVector2D_16 v)
{
    v.Normalize();
    return v;
}

// (±2.0 keeping the sign of x, y), normalised: a course that keeps the
// bird's way.
TVector2D_16 Course(FIXED_FLOAT_16 oldX, FIXED_FLOAT_16 y)
{
    // With y between -1 and 1 the course stays within about 27 degrees of level: y 0.5 gives
    // roughly (0.97, 0.24). An oldX of zero counts as rightward.
    return Normalized(TVector2D_16(oldX < ZERO ? -TWO : TWO, y));
}

FIXED_FLOAT_16 Percent(int p)
{
    return FIXED_FLOAT_16::FromInt(p) / 100;
}

} // namespace

CBird::CBird(CGameBase* gameObject)
    : CCreature(gameObject), reservedValue(), lowestAltitude(), highestAltitude(), scatterPause(),
      scatterReady(false), reservedInteger(0), scatterCountdown(0), framePosition(), animationSpeed(),
      frameCount(0)
{
    flags |= OBJECT_FLAG_FLYING;
    type = OBJECT_TYPE_BIRD;
    drawingLevel = 201;
    airDrag = ONE;
    bloodAmount = F(0.4);
    noticeMask |= KIND_AIRCRAFT;
    noticeableKinds = 0;
}

// A missing sprite set leaves by the early return, after the old sprites, counters and altitude
// band have been replaced; size, morale, activity and variant then keep their former values.
int CBird::SelectVariant(int kind)
{
    RemoveSprites();
    reservedInteger = 0;
    scatterCountdown = 0;
    const IPlayWindow* window = GetPlayWindow(game);
    const bool crates = window && window->GetGameMode() == GAME_MODE_CRATES;
    lowestAltitude = F(crates ? 120 : 60);
    highestAltitude = F(crates ? 140 : 110);
    scatterReady = true;
    const TBirdKind& row = BirdKind(kind);
    if (!AddSpriteSet(CommonString(row.set)))
        return 0;
    bodyWidth = F(row.width);
    bodyHeight = F(row.height);
    drawFlags = 0;
    rotation = TVector2D_16(ZERO, ONE);
    SetCentredBox(*this, bodyWidth, bodyHeight);
    animationSpeed = FIXED_FLOAT::FromRaw(row.animationSpeedRaw);
    framePosition = FIXED_FLOAT();
    frameCount = FLIGHT_FRAMES;
    drawScale = F(0.8);
    lineOfSightWidth = F(380);
    lineOfSightHeight = F(400);
    lineOfSightBackOffset = F(80);
    lineOfSightDepth = F(10);
    SetupLineOfSight();
    collisionMass = F(0.1);
    {
        // (w^2 + 3 (h/2)^2) x 2 / 65536, kept raw.
        const int64_t w = bodyWidth.Raw(), h = bodyHeight.Raw() / 2;
        // For a 14 by 12 sparrow this is (196 + 3 x 36) x 2 = 608 raw. The products are made in 64
        // bits because the square of such a raw value does not fit in 32.
        collisionInertia = FIXED_FLOAT::FromRaw(int32_t((((w * w) >> 16) + ((3 * h * h) >> 16)) * 2 / 65536));
    }
    collisionRestitution = ONE;
    health = maxHealth = ONE;
    musclePullMinimum = F(30);
    SetRandomMusclePullMax(F(130), F(60));
    musclePullDirection = TVector2D_16(ONE, ZERO);
    currentMusclePull = (musclePullMinimum + musclePullMaximum) / 4;
    scatterPause = F(3);
    defaultAIState = 0;
    aiState = AI_STATE_CALM;
    currentActivity = &CActorWithAI::ActivityCalm;
    morale = F(5);
    scoreOnKill = 20;
    variant = kind;
    // A draw of 50 gives 85 in the 60 to 110 band and 130 in the crates band of 120 to 140.
    spawnHeight = lowestAltitude + Percent(DrawPercentage()) * (highestAltitude - lowestAltitude);
    return 1;
}

void CBird::RunProcess()
{
    if (removed)
        return;
    CCreature::RunProcess();
    if (!scatterReady && --scatterCountdown <= 0)
        scatterReady = true;
    StepFrame(framePosition, animationSpeed, frameCount);
}

void CBird::PreDraw(IDibBitmap* target)
{
    currentBitmap = GetSprite(0, framePosition.ToInt());
    CCreature::PreDraw(target);
}

TVector2D_16 CBird::GetMusclePullVector() const
{
    const TVector2D_16 g = LevelGravity(game);
    const FIXED_FLOAT_16 ax = musclePullDirection.x < ZERO ? -musclePullDirection.x : musclePullDirection.x;
    const FIXED_FLOAT_16 x = currentMusclePull * ax;
    // The facing alone sets the sign of x, so the direction contributes just its size there.
    // Gravity is subtracted here because Move adds it again; the two cancel and a level pull does
    // not sink.
    return TVector2D_16(drawFlags == 0 ? x : -x, currentMusclePull * musclePullDirection.y - g.y);
}

void CBird::Move()
{
    const TVector2D_16 g = LevelGravity(game);
    const TVector2D_16 pull = GetMusclePullVector();
    const TVector2D_16 v = GetSpeedVector();
    SetAccelerationVector(*this, TVector2D_16(g.x + pull.x - airDrag * v.x, g.y + pull.y - airDrag * v.y));
    CDynamicObject::Move();
    const FIXED_FLOAT_16 surface = LevelSurfaceY(game);
    const FIXED_FLOAT_16 bottom = BoundingBottom(*this);
    if (bottom >= surface)
        return;
    position.y += surface - bottom;
    Destroy(false);
}

void CBird::ChangeOrientation(int facing)
{
    // An unchanged facing must leave early, or the mirroring below would flip the pull without a
    // turn.
    if (facing == drawFlags)
        return;
    CCreature::ChangeOrientation(facing);
    musclePullDirection.x = -musclePullDirection.x;
}

bool CBird::CanNoticeObject(const CDynamicObject* object) const
{
    return object && object != this &&
           (object->type == OBJECT_TYPE_WORM || object->type == OBJECT_TYPE_HELICOPTER ||
            object->type == OBJECT_TYPE_PLANE) &&
           HasLineOfSightTo(object);
}

void CBird::Scatter(const CDynamicObject* aircraft)
{
    scatterReady = false;
    // 3 seconds at 33 ticks make 99 calls of RunProcess before the next scatter.
    scatterCountdown = (scatterPause * TICKS_PER_SECOND).ToInt();
    morale -= ONE;
    const TVector2D_16 d = aircraft->movementDirection;
    // At right angles to the aircraft's path: a flight along (1, 0) gives (0, -1), and an odd
    // random number reverses it to (0, 1).
    TVector2D_16 away = Normalized(TVector2D_16(d.y, -d.x));
    if (ReadGameRandomTable() & 1)
        away = -away;
    if ((away.x > ZERO && drawFlags == 1) || (away.x < ZERO && drawFlags == 0))
        Turn();
    // Set after the turn, because ChangeOrientation mirrors the x of the pull direction.
    SetMusclePullDirection(away);
    SetMusclePull(ONE);
}

void CBird::AnalizeSituation()
{
    target = nullptr;
    for (int i = 0; i < noticedObjects.GetCount(); i++)
    {
        CDynamicObject* object = noticedObjects[i];
        if (object->type == OBJECT_TYPE_WORM)
        {
            target = object;
            continue;
        }
        // Scatter clears scatterReady, so at most one aircraft is answered in a pass. Worms are
        // handled above this test, so target is refreshed even while the bird recovers or runs.
        if (!scatterReady || morale <= ZERO)
            continue;
        if ((object->position - position).Length() > F(250))
            continue;
        if (DrawPercentage() <= 10)
            Scatter(object);
    }
    if (aiState == AI_STATE_RUNNING)
        return;
    if (morale <= ZERO)
    {
        SetRunningState();
        return;
    }
    if (target)
        ApplyContactLatch(*this, *target, F(5));
}

void CBird::ActivityBasic()
{
    const IWorldServices* world = GetWorldServices(game);
    if (!world)
        return;
    if (aiState != AI_STATE_RUNNING)
    {
        const FIXED_FLOAT_16 right = FIXED_FLOAT_16::FromInt(world->GetActiveAreaRight()) + bodyWidth;
        const FIXED_FLOAT_16 left = FIXED_FLOAT_16::FromInt(world->GetActiveAreaLeft()) - bodyWidth;
        // One body width of grace on either side. A bird already heading back in is left alone, so
        // it does not turn to and fro beyond the edge.
        if (position.x >= right || position.x <= left)
        {
            if ((position.x >= right && drawFlags == 0) || (position.x <= left && drawFlags == 1))
                Turn();
            return;
        }
    }
    const FIXED_FLOAT_16 surface = world->GetSurfaceY();
    if (position.y < surface + lowestAltitude && musclePullDirection.y <= ZERO)
        SetMusclePullDirection(Course(musclePullDirection.x, Percent(DrawPercentage())));
    else if (position.y > surface + highestAltitude && musclePullDirection.y >= ZERO)
        SetMusclePullDirection(Course(musclePullDirection.x, Percent(DrawPercentage()) - ONE));
}

void CBird::ActivityCalm()
{
    ProcessTurnRandomly();
    if (DrawPerMillePairAtMost(40))
        SetMusclePull(FIXED_FLOAT_16::FromInt(DrawPercentage()) / 200);
    // Doubling the draw and taking 1 away spreads y around level: 0 gives -1, 50 gives 0 and 75
    // gives 0.5.
    if (DrawPerMillePairAtMost(70))
        SetMusclePullDirection(Course(musclePullDirection.x, Percent(2 * DrawPercentage()) - ONE));
}

void CBird::ActivityRunning()
{
    const IWorldServices* world = GetWorldServices(game);
    if (world)
    {
        const TRect2D_16 layout = world->GetLayoutRect();
        // layout.y is the upper edge, so a running bird is removed once its whole body is above
        // the layout or it has left by a side.
        if (IsOutsideLayoutX(game, *this) || BoundingBottom(*this) >= layout.y)
        {
            removed = true;
            return;
        }
    }
    SetMusclePull(ONE);
    if (!target)
        return;
    const FIXED_FLOAT_16 dx = target->position.x - position.x;
    if ((drawFlags == 0 && dx > ZERO) || (drawFlags == 1 && dx < ZERO))
        Turn();
    if (musclePullDirection.y < F(0.75))
        SetMusclePullDirection(Normalized(TVector2D_16(musclePullDirection.x < ZERO ? -ONE : ONE, ONE)));
}

int CBird::Serialize(IFile* file, bool isWriting)
{
    if (CCreature::Serialize(file, isWriting) != 1)
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(reservedValue);
    helper.Serialize(lowestAltitude);
    helper.Serialize(highestAltitude);
    helper.Serialize(scatterPause);
    helper.Serialize(scatterReady);
    helper.Serialize(reservedInteger);
    helper.Serialize(scatterCountdown);
    helper.Serialize(framePosition);
    helper.Serialize(animationSpeed);
    // The flight cycle is the kind's own.
    int savedFrames = frameCount;
    // On reading, the saved count lands in the local and frameCount stays as it was; it is still
    // read to keep the record's layout.
    helper.Serialize(savedFrames);
    return FinishRecord(helper, "bird record");
}
