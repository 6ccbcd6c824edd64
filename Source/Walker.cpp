/*
 * Helpers that move, place and judge the walking actors of a level. They keep no state of their
 * own: results go back to the caller or into the actor passed in, and the surface line, gravity
 * and area limits come from the level's world services. MoveWalker is the centre: it picks air or
 * ground forces from the height of the box's bottom, stores them through SetAccelerationVector,
 * moves the walker and lifts it back if it sank. The removal helpers merely set the removed flag
 * and leave the object in place.
 */
#include "Walker.h"

#include "RandomTables.h"
#include "SpriteSet.h"

#include <cstdlib>

namespace
{

const FIXED_FLOAT_16 ZERO;
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 ONE_TENTH = FIXED_FLOAT_16::FromRaw(6554); // 0.1
const FIXED_FLOAT_16 CONTACT_GAP = FIXED_FLOAT_16::FromInt(10);

FIXED_FLOAT_16 Abs(FIXED_FLOAT_16 value)
{
    return value < ZERO ? -value : value;
}

} // namespace

FIXED_FLOAT_16 MoraleLossFor(const TMoraleLoss* rows, int count, const CBaseObject* sender)
{
    if (!sender)
        return ZERO;
    // The first match wins, so a narrow variant range must stand before a wider one of the same
    // type. Both ends of the range are included.
    for (int i = 0; i < count; i++)
        if (rows[i].type == sender->type && sender->variant >= rows[i].firstVariant &&
            sender->variant <= rows[i].lastVariant)
            return FIXED_FLOAT_16::FromRaw(rows[i].lossRaw);
    return ZERO;
}

void ApplyContactLatch(CActorWithAI& actor, const CObjectWithShape& other, FIXED_FLOAT_16 cost)
{
    const TRect2D_16 own = actor.GetBoundingRect(), theirs = other.GetBoundingRect();
    // Gap between the box edges: centres 50 apart with widths 40 and 30 leave 50 - 20 - 15 = 15,
    // which is out of contact. Overlapping boxes give a negative gap.
    const FIXED_FLOAT_16 gapX = Abs(other.position.x - actor.position.x) - own.width / 2 - theirs.width / 2;
    // With y up the rectangle runs down from its top, so its height is negative and needs Abs.
    const FIXED_FLOAT_16 gapY =
        Abs(other.position.y - actor.position.y) - Abs(own.height) / 2 - Abs(theirs.height) / 2;
    if (gapX > CONTACT_GAP || gapY > CONTACT_GAP)
    {
        actor.alertFlag = false;
        return;
    }
    // The cost of this approach is already paid; it falls due again after a gap wider than 10 has
    // cleared the flag.
    if (actor.alertFlag)
        return;
    actor.morale -= cost;
    actor.alertFlag = true;
}

int DrawPercentage()
{
    return ReadGameRandomTable() % 101;
}

int DrawPerMille()
{
    return ReadGameRandomTable() % 1001;
}

bool DrawPerMillePairAtMost(int limit)
{
    // Both draws are taken before the test, so the random table advances by two even when the
    // first one fails.
    const int first = DrawPerMille();
    const int second = DrawPerMille();
    return first <= limit && second <= limit;
}

FIXED_FLOAT_16 BoundingBottom(const CObjectWithShape& object)
{
    const TRect2D_16 rect = object.GetBoundingRect();
    return rect.y + rect.height;
}

FIXED_FLOAT_16 BoundingTop(const CObjectWithShape& object)
{
    return object.GetBoundingRect().y;
}

FIXED_FLOAT_16 LevelSurfaceY(CGameBase* game)
{
    const IWorldServices* world = GetWorldServices(game);
    return world ? world->GetSurfaceY() : ZERO;
}

TVector2D_16 LevelGravity(CGameBase* game)
{
    const IWorldServices* world = GetWorldServices(game);
    return world ? world->GetGravityVector() : TVector2D_16();
}

int FacingSign(const CBaseObject& object)
{
    return object.drawFlags == 0 ? 1 : -1;
}

void SetAccelerationVector(CDynamicObject& object, const TVector2D_16& a)
{
    // The length comes from the full vector; scaling the copy leaves its direction unchanged.
    object.acceleration = a.Length();
    TVector2D_16 direction = a * ONE_TENTH;
    direction.Normalize();
    object.accelerationDirection = direction;
}

void RunAlongSurface(CDynamicObject& object)
{
    const TVector2D_16 v = object.GetSpeedVector();
    object.speed = Abs(v.x);
    object.movementDirection = TVector2D_16(v.x < ZERO ? -ONE : ONE, ZERO);
}

bool MoveWalker(CCreature& walker)
{
    const TVector2D_16 g = LevelGravity(walker.game);
    const FIXED_FLOAT_16 surface = LevelSurfaceY(walker.game);
    const TVector2D_16 v = walker.GetSpeedVector();
    TVector2D_16 a;
    // A bottom exactly on the surface line counts as ground, so a walker just lifted there gets
    // pull and friction on the next tick.
    if (BoundingBottom(walker) > surface)
        a = TVector2D_16(g.x - walker.airDrag * v.x, g.y - walker.airDrag * v.y);
    else
    {
        const TVector2D_16 pull = walker.GetMusclePullVector();
        // Gravity's y is left out because the ground carries the walker; an upward pull can still
        // make it leave the surface.
        a = TVector2D_16(pull.x + g.x - walker.groundFriction * v.x, pull.y);
    }
    SetAccelerationVector(walker, a);
    // The qualified call skips any override of Move, so a walker's own Move can call this function
    // without recursing.
    walker.CDynamicObject::Move();
    const FIXED_FLOAT_16 bottom = BoundingBottom(walker);
    if (bottom >= surface)
        return false;
    // With the surface at 100 and the bottom at 97 the walker rises by 3. Its speed is left alone,
    // downward part included.
    walker.position.y += surface - bottom;
    return true;
}

void StepFrame(FIXED_FLOAT& position, FIXED_FLOAT step, int count)
{
    position += step;
    const FIXED_FLOAT end = FIXED_FLOAT::FromInt(count);
    // Without the count test an empty set would subtract 0 forever. Position 7.5 plus step 1 in 8
    // frames gives 8.5, then 0.5.
    if (count > 0)
        while (position >= end)
            position -= end;
    // A backward step stops at frame 0 instead of wrapping to the last frame.
    if (position < FIXED_FLOAT())
        position = FIXED_FLOAT();
}

int NamedSetFrameCount(const CBaseObject& object, int set)
{
    if (set < 0 || set >= object.namedSets.GetCount() || !object.namedSets[set])
        return 0;
    return object.namedSets[set]->frameCount;
}

FIXED_FLOAT BodyInertia(FIXED_FLOAT_16 width, FIXED_FLOAT_16 height, int massFactor)
{
    // Squares of raw 16.16 values need 64 bits: 20.0 is 1310720 raw, whose square no longer fits
    // in 32.
    const int64_t w = width.Raw() / 2, h = height.Raw();
    // (3 (w/2)^2 + h^2) x k / 65536, in 16.16.
    const int64_t sum = ((3 * w * w) >> 16) + ((h * h) >> 16);
    return FIXED_FLOAT::FromRaw(static_cast<int32_t>(sum * massFactor / 65536));
}

void SetCentredBox(CObjectWithShape& object, FIXED_FLOAT_16 width, FIXED_FLOAT_16 height)
{
    const FIXED_FLOAT_16 x = width / 2, y = height / 2;
    const TVector2D_16 corners[4] = {TVector2D_16(-x, y), TVector2D_16(x, y), TVector2D_16(x, -y),
                                     TVector2D_16(-x, -y)};
    object.SetShape(corners, 4);
}

void RemoveWhenWalkedOutOfTheActiveArea(CActor& walker)
{
    const IWorldServices* world = GetWorldServices(walker.game);
    if (!world)
        return;
    const FIXED_FLOAT_16 right = FIXED_FLOAT_16::FromInt(world->GetActiveAreaRight());
    const FIXED_FLOAT_16 left = FIXED_FLOAT_16::FromInt(world->GetActiveAreaLeft());
    // Facing right with the area ending at 800 and a body width of 40, the walker goes once x
    // passes 840. One that faces back towards the area stays.
    if ((walker.drawFlags == 0 && walker.position.x - right > walker.bodyWidth) ||
        (walker.drawFlags == 1 && left - walker.position.x > walker.bodyWidth))
        walker.removed = true;
}

void RunFromTarget(CCreature& walker)
{
    if (IsOutsideLayoutX(walker.game, walker))
    {
        walker.removed = true;
        return;
    }
    // The pull is set before the target is checked, so a walker without a target keeps running the
    // way it faces.
    walker.SetMusclePull(ONE);
    if (!walker.target)
        return;
    const FIXED_FLOAT_16 dx = walker.target->position.x - walker.position.x;
    if ((walker.drawFlags == 0 && dx > ZERO) || (walker.drawFlags == 1 && dx < ZERO))
        walker.Turn();
}

bool IsOutsideLayoutX(CGameBase* game, const CObjectWithShape& object)
{
    const IWorldServices* world = GetWorldServices(game);
    if (!world)
        return false;
    const TRect2D_16 layout = world->GetLayoutRect();
    const TRect2D_16 rect = object.GetBoundingRect();
    // A box that just touches the layout's edge from outside already counts as outside.
    return rect.x >= layout.x + layout.width || rect.x + rect.width <= layout.x;
}
