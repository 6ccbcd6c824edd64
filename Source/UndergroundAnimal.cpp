/*
 * Steers small animals through the earth by a pull along a heading, against drag and below a
 * ceiling just under the surface. SelectVariant fills in one kind, and SpawnAt places the animal
 * and sets it going. AnalizeSituation chooses between calm and attacking from what was noticed,
 * the activities set heading and pull, and Move turns these into acceleration. The flag moving
 * switches Move's physics on, while jumping keeps ActivityAttacking from steering until Move sees
 * the target point passed. The heading is the unit vector in rotation, with y growing upward.
 */
#include "UndergroundAnimal.h"

#include "DibBitmap.h"
#include "IFile.h"
#include "Walker.h"
#include "serializer.h"

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const int GAME_MODE_COUNTDOWN = 5;
const int UNDERGROUND_TOOLTIP = 5;
const uint32_t KIND_PREY = 0x4;
const FIXED_FLOAT_16 EDGE_MARGIN = FIXED_FLOAT_16::FromInt(5);

FIXED_FLOAT_16 F(double value)
{
    return FIXED_FLOAT_16::FromDouble(value);
}

// Fields ending in Raw are 16.16 values: 1258291 is 19.2, and an animation speed of 13107 is 0.2,
// which shows each frame for about 5 ticks.
struct TUndergroundKind
{
    const char* set;
    int32_t widthRaw, heightRaw;
    int lineOfSight;
    int pullMaximum;
    bool hunter;
    int jumpDistance;
    int32_t animationSpeedRaw;
    int behaviourCode;
};
// Kind 1 is the first row. SelectVariant tests for 1 to 3 by number, so a new row also needs that
// test raised.
const TUndergroundKind UNDERGROUND_KINDS[] = {
    {"Lizard", 1258291, 1415578, 300, 300, false, 100, 13107, 0},
    {"Mole", 17 * 65536 + 32768, 30 * 65536, 350, 200, true, 0, 9830, 3},
    {"WhiteMole", 17 * 65536 + 32768, 30 * 65536, 350, 200, true, 0, 9830, 3},
};

// 2 p / 100 - 1.0 for a fresh percentage p: -1.0 .. 1.0.
FIXED_FLOAT_16 RandomUnit()
{
    return FIXED_FLOAT_16::FromInt(2 * DrawPercentage()) / 100 - ONE;
}

TVector2D_16 Normalized(TVector2D_16 v)
{
    v.Normalize();
    return v;
}

} // namespace

CUndergroundAnimal::CUndergroundAnimal(CGameBase* gameObject)
    : CAnimal(gameObject), earthDrag(ONE), jumpTarget(), moving(false), frameCount(0), framePosition16(),
      animationSpeed()
{
    type = OBJECT_TYPE_UNDERGROUND_ANIMAL;
    flags |= OBJECT_FLAG_UNDERGROUND;
    drawingLevel = 301;
}

int CUndergroundAnimal::Init()
{
    if (!CAnimal::Init())
        return 0;
    IWorldServices* world = GetWorldServices(game);
    if (world)
        world->CollisionWithEarth(this, ONE);
    return 1;
}

int CUndergroundAnimal::SelectVariant(int kind)
{
    RemoveSprites();
    reservedValues[1] = ZERO;
    if (kind < 1 || kind > 3)
        return 0;
    const TUndergroundKind& row = UNDERGROUND_KINDS[kind - 1];
    drawFlags = 0;
    rotation = TVector2D_16(ZERO, ONE);
    collisionMass = F(0.1);
    collisionRestitution = ONE;
    health = maxHealth = ONE;
    musclePullMinimum = ZERO;
    musclePullMaximum = FIXED_FLOAT_16::FromInt(row.pullMaximum);
    hunter = row.hunter;
    jumpDistance = FIXED_FLOAT_16::FromInt(row.jumpDistance);
    if (hunter)
    {
        noticeMask |= KIND_PREY;
        noticeableKinds = 0;
    }
    if (!AddSpriteSet(CommonString(row.set)))
        return 0;
    const IDibBitmap* first = GetSprite(0, 0);
    if (!first || BitmapWidth(first) <= 0)
        return 0;
    drawScale = F(0.8);
    frameCount = NamedSetFrameCount(*this, 0);
    framePosition16 = ZERO;
    animationSpeed = FIXED_FLOAT_16::FromRaw(row.animationSpeedRaw);
    aiState = AI_STATE_CALM;
    currentActivity = &CActorWithAI::ActivityCalm;
    defaultAIState = row.behaviourCode;
    morale = F(20);
    scoreOnKill = 10;
    variant = kind;
    bodyWidth = FIXED_FLOAT_16::FromRaw(row.widthRaw);
    bodyHeight = FIXED_FLOAT_16::FromRaw(row.heightRaw);
    lineOfSightWidth = lineOfSightHeight = FIXED_FLOAT_16::FromInt(row.lineOfSight);
    collisionInertia = BodyInertia(bodyWidth, bodyHeight, 2);
    SetCentredBox(*this, bodyWidth, bodyHeight);
    return 1;
}

int CUndergroundAnimal::SetupLineOfSight()
{
    SetCentredBox(lineOfSight, lineOfSightWidth, lineOfSightHeight);
    lineOfSight.position = position;
    return 1;
}

void CUndergroundAnimal::ProcessLineOfSight()
{
    CActor::ProcessLineOfSight();
}

void CUndergroundAnimal::ChangeOrientation(int /*facing*/) {}

void CUndergroundAnimal::SetRandomHeading()
{
    // Two statements, because C++ leaves the order of argument evaluation open and the first draw
    // has to go to x.
    const FIXED_FLOAT_16 x = RandomUnit();
    const FIXED_FLOAT_16 y = RandomUnit();
    rotation = Normalized(TVector2D_16(x, y));
}

void CUndergroundAnimal::StartMoving()
{
    SetMusclePull(F(0.1));
    SetRandomHeading();
    moving = true;
}

// Also ends a jump, which the pause in ActivityCalm does not.
void CUndergroundAnimal::Stop()
{
    SetMusclePull(ZERO);
    speed = ZERO;
    moving = false;
    jumping = false;
}

int CUndergroundAnimal::SpawnAt(SpawnPoint* point)
{
    if (!point || point->side != 0)
        return 0;
    position = TVector2D_16(point->x, point->value);
    if (!SetupLineOfSight())
        return 0;
    IGameServices* services = GetGameServices(game);
    IPlayWindow* window = GetPlayWindow(game);
    if (window && !(services && services->IsTooltipLearned(UNDERGROUND_TOOLTIP)))
        window->ShowTooltipString(UNDERGROUND_TOOLTIP);
    StartMoving();
    return 1;
}

TVector2D_16 CUndergroundAnimal::GetMusclePullVector() const
{
    return rotation * currentMusclePull;
}

void CUndergroundAnimal::Move()
{
    const FIXED_FLOAT_16 surface = LevelSurfaceY(game);
    if (moving)
    {
        const TVector2D_16 g = LevelGravity(game);
        const TVector2D_16 v = GetSpeedVector();
        TVector2D_16 a;
        // Wholly above the surface it falls with full gravity and air drag, and its muscles do
        // nothing. In the earth the vertical part of gravity is left out and earthDrag sets the
        // pace: at 1.0, a steady pull of 30 settles at a speed of 30 when gravity has no sideways
        // part.
        if (BoundingBottom(*this) > surface)
            a = TVector2D_16(g.x - airDrag * v.x, g.y - airDrag * v.y);
        else
        {
            const TVector2D_16 pull = GetMusclePullVector();
            a = TVector2D_16(pull.x + g.x - earthDrag * v.x, pull.y - earthDrag * v.y);
        }
        SetAccelerationVector(*this, a);
        CDynamicObject::Move();
    }
    // The top never stays above the line 10.0 under the surface.
    const FIXED_FLOAT_16 ceiling = surface - FIXED_FLOAT_16::FromInt(10);
    const FIXED_FLOAT_16 top = BoundingTop(*this);
    // With the surface at 100 the line is at 90, and a top at 94 moves the animal down by 4. If it
    // was heading up, it gets a new heading at most 45 degrees off straight down and loses its
    // speed, so it does not push at the line again.
    if (top > ceiling)
    {
        position.y -= top - ceiling;
        if (rotation.y > ZERO)
        {
            rotation = Normalized(TVector2D_16(RandomUnit(), -ONE));
            speed = ZERO;
        }
    }
    // The jump ends when the last step brought it no nearer: from 6 to 4 it goes on, from 4 to 5
    // it stops. This comes after the ceiling correction, so the corrected place is measured.
    if (hunter && jumping && (jumpTarget - position).Length() >= (jumpTarget - previousPosition).Length())
        Stop();
}

// Move applies no motion while moving is false, hence the StartMoving call; the random heading it
// picks is replaced at once. The jump adds musclePullMaximum to the velocity in one go, so a mole
// already doing 50 towards the point leaves at 250.
void CUndergroundAnimal::JumpOnTarget(const TVector2D_16& point)
{
    if (!moving)
        StartMoving();
    jumpTarget = point;
    rotation = Normalized(point - position);
    const TVector2D_16 velocity = GetSpeedVector() + rotation * musclePullMaximum;
    speed = velocity.Length();
    movementDirection = Normalized(velocity);
    jumping = true;
}

bool CUndergroundAnimal::CanNoticeObject(const CDynamicObject* object) const
{
    return object && object != this && (object->flags & OBJECT_FLAG_ACTOR) && HasLineOfSightTo(object);
}

// Old prey is only compared by address until it turns up among the noticed objects, and is dropped
// if it does not, so a pointer to an animal that is gone is not read here.
void CUndergroundAnimal::AnalizeSituation()
{
    const bool hadPrey = hunter && prey;
    bool preySeen = false;
    target = nullptr;
    for (int i = 0; i < noticedObjects.GetCount(); i++)
    {
        CDynamicObject* object = noticedObjects[i];
        if (object->type == OBJECT_TYPE_WORM)
            target = object;
        if (!hunter)
            continue;
        if (hadPrey)
        {
            if (object == prey)
            {
                preySeen = true;
                if (target)
                    break;
            }
            continue;
        }
        // Moles have the same type, so the hunter flag keeps them from hunting each other, and the
        // type test makes the cast valid. Each candidate gets its own draw, and a later one that
        // passes replaces the earlier.
        if (object->type == OBJECT_TYPE_UNDERGROUND_ANIMAL && !static_cast<const CAnimal*>(object)->hunter &&
            DrawPerMillePairAtMost(35))
            prey = object;
        if (prey && target)
            break;
    }
    if (hadPrey && !preySeen)
    {
        prey = nullptr;
        if (!jumping)
        {
            aiState = AI_STATE_CALM;
            currentActivity = &CActorWithAI::ActivityCalm;
            return;
        }
        // Prey lost in mid-jump: prey is null by now, so after the stop the code runs on to the
        // calm state at the end.
        Stop();
    }
    // Prey whose bottom has reached the surface is kept but not chased, so the hunt can resume
    // once it is back down.
    if (prey && BoundingBottom(*prey) < LevelSurfaceY(game))
    {
        aiState = AI_STATE_ATTACKING;
        currentActivity = &CActorWithAI::ActivityAttacking;
        return;
    }
    aiState = AI_STATE_CALM;
    currentActivity = &CActorWithAI::ActivityCalm;
}

void CUndergroundAnimal::ActivityBasic()
{
    if (target)
        return;
    const IWorldServices* world = GetWorldServices(game);
    if (!world)
        return;
    const TRect2D_16 layout = world->GetLayoutRect();
    const FIXED_FLOAT_16 right = layout.x + layout.width, bottom = layout.y + layout.height;
    // Each test also asks whether the heading still points outwards, so an animal already turned
    // back keeps its heading. One edge is handled per call, the sides before the bottom, and the
    // new heading lies within 45 degrees of straight inwards.
    if (position.x >= right - EDGE_MARGIN && rotation.x > ZERO)
        rotation = Normalized(TVector2D_16(-ONE, RandomUnit()));
    else if (position.x <= layout.x + EDGE_MARGIN && rotation.x < ZERO)
        rotation = Normalized(TVector2D_16(ONE, RandomUnit()));
    else if (position.y <= bottom + EDGE_MARGIN && rotation.y < ZERO)
        rotation = Normalized(TVector2D_16(RandomUnit(), ONE));
}

void CUndergroundAnimal::ActivityCalm()
{
    if (moving)
    {
        if (DrawPerMillePairAtMost(35))
        {
            SetMusclePull(ZERO);
            speed = ZERO;
            moving = false;
            return;
        }
        // Brings the pull back to 0.1, since an attack leaves it at 1.0.
        SetMusclePull(F(0.1));
        if (DrawPerMillePairAtMost(20))
        {
            // StartMoving does not touch the speed, so it is cleared here to drop the motion in
            // the old direction.
            speed = ZERO;
            StartMoving();
        }
        return;
    }
    if (DrawPerMillePairAtMost(100))
        StartMoving();
}

void CUndergroundAnimal::ActivityWorried() {}

void CUndergroundAnimal::ActivityRunning() {}

void CUndergroundAnimal::ActivityEscaping() {}

void CUndergroundAnimal::ActivityAttacking()
{
    CDynamicObject* hunted = NoticedPrey();
    if (!hunted || jumping)
        return;
    rotation = Normalized(hunted->position - position);
    SetMusclePull(ONE);
    if ((hunted->position - position).Length() <= jumpDistance)
        JumpOnTarget(hunted->position);
}

void CUndergroundAnimal::RunProcess()
{
    if (removed)
        return;
    const IWorldServices* world = GetWorldServices(game);
    if (world && position.x <= world->GetLayoutRect().x - FIXED_FLOAT_16::FromInt(100))
    {
        removed = true;
        return;
    }
    CAnimal::RunProcess();
    if (moving && speed > ZERO)
    {
        framePosition16 += animationSpeed;
        const FIXED_FLOAT_16 end = FIXED_FLOAT_16::FromInt(frameCount);
        // With a count of 0 the loop would not end, because subtracting 0 never brings the
        // position below it.
        if (frameCount > 0)
            while (framePosition16 >= end)
                framePosition16 -= end;
    }
}

void CUndergroundAnimal::PreDraw(IDibBitmap* target)
{
    currentBitmap = GetSprite(0, framePosition16.ToInt());
    CCreature::PreDraw(target);
}

void CUndergroundAnimal::TakeDamage(FIXED_FLOAT_16 damage, bool byWorm, int delay)
{
    // Comparing before and after catches the one call that kills, so later damage to a dead animal
    // is not reported again.
    const bool wasDestroyed = destroyed;
    CAnimal::TakeDamage(damage, byWorm, delay);
    if (wasDestroyed || !destroyed || byWorm)
        return;
    IPlayWindow* window = GetPlayWindow(game);
    if (window && window->GetGameMode() == GAME_MODE_COUNTDOWN)
        window->UndergroundAnimalPerished();
}

// The damage goes through TakeDamage, so a death that is not the worm's is reported there and the
// worm's is counted here; no death gets both.
void CUndergroundAnimal::Destroy(bool byWorm)
{
    const bool wasDestroyed = destroyed;
    TakeDamage(maxHealth, byWorm, 0);
    if (wasDestroyed || !destroyed || !byWorm)
        return;
    IPlayWindow* window = GetPlayWindow(game);
    if (window)
        window->IncrementNumEatenUndergroundAnimalsInLevel(position);
}

int CUndergroundAnimal::Serialize(IFile* file, bool isWriting)
{
    if (CAnimal::Serialize(file, isWriting) != 1)
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(earthDrag);
    helper.Serialize(jumpTarget);
    helper.Serialize(moving);
    // The earth collisions find the earth again each tick; the slot is kept
    // so that records stay the same size.
    uint32_t earthId = 0;
    helper.Serialize(earthId);
    // The frames are those of the set this kind loaded when it was made.
    int savedFrames = frameCount;
    // On reading, the saved count is taken from the record and dropped, so frameCount still
    // matches the loaded sprites.
    helper.Serialize(savedFrames);
    helper.Serialize(framePosition16);
    helper.Serialize(animationSpeed);
    return FinishRecord(helper, "underground animal record");
}
