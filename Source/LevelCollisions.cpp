// The level world's collisions: objects pushed out of the scenery's edges,
// the earth's rules for what lives underground, and the tick's collision
// pass with the worm's sub-steps, the type rules of contacts and the
// rigid-body impulse between two actors.
#include "Actor.h"
#include "Animal.h"
#include "BackgroundObject.h"
#include "BonusToken.h"
#include "DashRock.h"
#include "DynamicObject.h"
#include "FireBall.h"
#include "FireHydrant.h"
#include "LevelManager.h"
#include "LevelWorm.h"
#include "Projectile.h"
#include "QuandelImageRotatorScaler.h"
#include "RandomTables.h"
#include "WaterStream.h"
#include "Worm.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{

const FIXED_FLOAT_16 ZERO = FIXED_FLOAT_16();
const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
// Every push clears the edge by this much more than the overlap.
const FIXED_FLOAT_16 PUSH_CLEARANCE = FIXED_FLOAT_16::FromRaw(655); // 0.01
// A push that leaves an object this close to where it started snaps back.
const int32_t SNAP_DISTANCE_RAW = 3276; // 0.05
// The budgets limit the edge tests of one CollisionWithEarth call. An object that goes over its
// budget is put back where its move started, so a larger value costs time and a smaller one blocks
// movement sooner in tight places.
const int WORM_TEST_BUDGET = 50;
const int OBJECT_TEST_BUDGET = 5;
const FIXED_FLOAT_16 NON_CIRCLE_WORM_HALF_SIZE = FIXED_FLOAT_16::FromInt(10);
// A jump of the worm far beyond its size still takes a bounded number of
// sub-steps; ordinary play never comes near the floor.
const int64_t MIN_SUB_STEP_RAW = 65536 / 64;
const int LOOSE_ITEM_FLAG = 0x100;
const int ITEM_STONE = 1;
const int ITEM_CRATE = 2;
const int ITEM_BASKETBALL = 3;
const int BOSS_VARIANT = 4;
const int GAME_MODE_CRATES = 3;
const int GAME_MODE_COUNTDOWN = 5;
const int FIRE_BALL_UPGRADE = 4;
const FIXED_FLOAT_16 BULLDOZER_DAMAGE = FIXED_FLOAT_16::FromInt(200);
const int RECOIL_TICKS = 120;
const int SOUND_HIT_CRATE = 26;
const int SOUND_HIT_ROCK = 27;
const int SOUND_HIT_VEHICLE = 28;

// Destroyed and removed objects can still stand in the object list during the pass, so the loops
// ask this before each use.
bool IsLive(const CDynamicObject* object)
{
    return object != nullptr && !object->destroyed && !object->removed;
}

bool IsActor(const CDynamicObject* object)
{
    return (object->flags & OBJECT_FLAG_ACTOR) != 0;
}

bool IsOfKind(const CBaseObject* object, int type, int variant)
{
    return object->type == type && object->variant == variant;
}

bool IsBoss(const CBaseObject* object)
{
    return IsOfKind(object, OBJECT_TYPE_PLANE, BOSS_VARIANT);
}

bool IsMine(const CBaseObject* object)
{
    return IsOfKind(object, OBJECT_TYPE_PROJECTILE, PROJECTILE_KIND_MINE);
}

FIXED_FLOAT_16 AbsValue(FIXED_FLOAT_16 v)
{
    return v < ZERO ? -v : v;
}

int64_t Whole(FIXED_FLOAT_16 v)
{
    // The shift rounds down, not towards zero: 1.5 gives 1 and -1.5 gives -2.
    return v.Raw() >> 16;
}

FIXED_FLOAT_16 Dot(const TVector2D_16& a, const TVector2D_16& b)
{
    return a.x * b.x + a.y * b.y;
}

TVector2D_16 Unit(TVector2D_16 v)
{
    v.Normalize();
    return v;
}

// The object's own frame and back, by its rotation vector (sin, cos).
TVector2D_16 IntoFrame(const CObjectWithShape* object, const TVector2D_16& v)
{
    // With rotation (0, 1) a vector stays the same. With (1, 0), the vector (1, 0) becomes (0, 1),
    // and OutOfFrame turns it back to (1, 0).
    const TVector2D_16& r = object->rotation;
    return TVector2D_16(r.y * v.x - r.x * v.y, r.y * v.y + r.x * v.x);
}

TVector2D_16 OutOfFrame(const CObjectWithShape* object, const TVector2D_16& v)
{
    const TVector2D_16& r = object->rotation;
    return TVector2D_16(r.y * v.x + r.x * v.y, r.y * v.y - r.x * v.x);
}

// The square root of whole units squared, to 1/256.
FIXED_FLOAT_16 WholeSquareRoot(int64_t squared)
{
    // The shift by 16 scales the root by 256, and the later shift by 8 makes it raw 16.16. For 2
    // the value is 131072, the root 362 and the result about 1.414. The two loops correct what the
    // double's rounding left one off.
    const uint64_t value = uint64_t(squared) << 16;
    uint64_t root = uint64_t(std::sqrt(double(value)));
    while (root * root > value)
        root--;
    while ((root + 1) * (root + 1) <= value)
        root++;
    return FIXED_FLOAT_16::FromRaw(FixedPointDetail::Saturate(int64_t(root) << 8));
}

// The two objects at their sample positions of t, positions put back.
bool MeetAt(CDynamicObject* a, CDynamicObject* b, FIXED_FLOAT_16 t)
{
    // The intersection test reads the objects' own positions, so the sample positions are put in
    // for the call and the real ones restored whatever the answer.
    const TVector2D_16 aPosition = a->position, bPosition = b->position;
    FIXED_FLOAT_16 ta = t, tb = t;
    a->position = a->GetSamplePosition(ta);
    b->position = b->GetSamplePosition(tb);
    const bool meet = a->IntersectsObject(b);
    a->position = aPosition;
    b->position = bPosition;
    return meet;
}

bool IsFallingFromSky(const CDynamicObject* item)
{
    // Without the hook no item counts as falling.
    return LevelCollisionHooks().isFallingFromSky && LevelCollisionHooks().isFallingFromSky(item);
}

// A stone or crate that rolls or slides: it breaks hydrants, sets off
// mines and kills with credit to the worm.
bool IsMovingItem(const CDynamicObject* object)
{
    return object->type == OBJECT_TYPE_ITEM &&
           (object->variant == ITEM_STONE || object->variant == ITEM_CRATE) && !IsFallingFromSky(object) &&
           object->speed.Raw() >= 1;
}

bool InActiveArea(const CDynamicObject* object, int left, int right)
{
    // The position is cut to whole units and both borders belong to the area.
    const int x = object->position.x.ToInt();
    return x >= left && x <= right;
}

// Degrees clockwise from +x, 0 up to under 360.
double ClockwiseAngle(const TVector2D_16& v)
{
    // World y points up, so it is negated to make the angle run clockwise: straight up, (0, 1),
    // gives -90 and then 270 after the wrap.
    double degrees = std::atan2(-v.y.ToDouble(), v.x.ToDouble()) * 180.0 / M_PI;
    degrees = FIXED_FLOAT_16::FromDouble(degrees).ToDouble();
    while (degrees < 0)
        degrees += 360.0;
    while (degrees >= 360.0)
        degrees -= 360.0;
    return degrees;
}

struct TVectorD
{
    double x, y;
};

TVectorD ToDouble(const TVector2D_16& v)
{
    return {v.x.ToDouble(), v.y.ToDouble()};
}

double DotD(const TVectorD& a, const TVectorD& b)
{
    return a.x * b.x + a.y * b.y;
}

TVectorD UnitD(const TVectorD& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y);
    // A zero vector comes back unchanged, which avoids a division by zero.
    return length > 0 ? TVectorD{v.x / length, v.y / length} : v;
}

// A whole number's low 16 bits as a signed value; what no integer holds
// (a massless actor's infinite ratio) gives 0.
int16_t LowSixteenBits(double whole)
{
    // The limit lies just under the largest 64-bit integer, so the conversion below stays in
    // range. A value of 40000 does not fit 16 signed bits and wraps to -25536.
    if (!std::isfinite(whole) || std::fabs(whole) >= 9.0e18)
        return 0;
    return int16_t(uint16_t(uint64_t(int64_t(whole)) & 0xFFFF));
}

} // namespace

TLevelCollisionHooks& LevelCollisionHooks()
{
    // One table shared by the whole program, empty at the start. The code here tests each entry
    // for null before calling it, so hooks can be left out.
    static TLevelCollisionHooks s_Hooks = {nullptr, nullptr, nullptr, nullptr};
    return s_Hooks;
}

CWorm* CLevelManager::GetGameWorm() const
{
    // Null when the worm object is missing or of another class, so callers have to test the
    // result.
    return dynamic_cast<CWorm*>(GetWormObject());
}

// ---------------------------------------------------------------------------
// Earth collisions

namespace
{

// The medium an object moves through, examined before every other edge.
CBackgroundObject* OwnMedium(const CDynamicObject* object)
{
    if (object->type == OBJECT_TYPE_WORM)
    {
        const CWorm* worm = dynamic_cast<const CWorm*>(object);
        return worm ? worm->moveThroughObject : nullptr;
    }
    if ((object->type == OBJECT_TYPE_UNDERGROUND_ANIMAL || object->type == OBJECT_TYPE_UNDERGROUND_VEHICLE) &&
        LevelCollisionHooks().ownEarth)
        return LevelCollisionHooks().ownEarth(object);
    return nullptr;
}

// Earth and sky push with their edges as drawn; of the rocks only the
// one named "ID_ROCK2" pushes, from the other side. False for a polygon
// that never pushes.
bool TakesPart(const CBackgroundObject* polygon, bool& reversed)
{
    reversed = false;
    if (polygon->variant == BACKGROUND_EARTH || polygon->variant == BACKGROUND_SKY)
        return true;
    const char* identifier = polygon->identifier.GetDataConst();
    if (polygon->variant != BACKGROUND_ROCK || identifier == nullptr ||
        std::strcmp(identifier, "ID_ROCK2") != 0)
        return false;
    reversed = true;
    return true;
}

// Edge i of a polygon as a section: its midpoint and half vector.
void EdgeSection(const CBackgroundObject* polygon, int edge, bool reversed, TVector2D_16& middle,
                 TVector2D_16& half)
{
    // An edge from (0, 0) to (10, 4) gives the half vector (5, 2) and the midpoint (5, 2).
    // Negating the half vector swaps the two ends and leaves the midpoint in place.
    const TVector2D_16 whole = polygon->GetEdge(edge);
    half = TVector2D_16(FIXED_FLOAT_16::FromRaw(whole.x.Raw() >> 1),
                        FIXED_FLOAT_16::FromRaw(whole.y.Raw() >> 1));
    middle = polygon->GetVertex(edge) + half;
    if (reversed)
        half = -half;
}

} // namespace

// Tests the object at its sample position for t against the nearby edges and pushes it off those
// it overlaps. Returns 1 when it was pushed or put back at its start, and 0 with its position
// unchanged when no edge was hit. On 1 the polygon of the last test goes on the stack, if one is
// given.
int CLevelManager::CollisionWithEarth(CDynamicObject* object, FIXED_FLOAT_16 t,
                                      CQuandelStack<CBackgroundObject*>* stack)
{
    if (object == nullptr)
        return 0;
    FIXED_FLOAT_16 sampleT = t;
    const TVector2D_16 p = object->GetSamplePosition(sampleT);
    const TVector2D_16 q = object->position;
    const TVector2D_16 start = object->sampleStart;

    // The height of a bounding rectangle can be negative, hence the absolute value before the two
    // sides are compared.
    const TRect2D_16 bounds = object->GetBoundingRect();
    const FIXED_FLOAT_16 smaller =
        bounds.width < AbsValue(bounds.height) ? bounds.width : AbsValue(bounds.height);
    const FIXED_FLOAT_16 e = smaller.Raw() < 2 ? ONE : FIXED_FLOAT_16::FromRaw(smaller.Raw() / 2);
    const FIXED_FLOAT_16 f = (q - start).Length();
    // The probe reaches past the object by at least its own half size, or by the length of its
    // move if that is longer. A 20 by 20 object has e = 10: after a move of 4 the half side h is
    // 20, after a move of 30 it is 40.
    const FIXED_FLOAT_16 h = e + (e > f ? e : f);
    if (!collisionProbe)
        collisionProbe.reset(new CObjectWithShape(game));
    const TVector2D_16 corners[4] = {TVector2D_16(h, h), TVector2D_16(h, -h), TVector2D_16(-h, -h),
                                     TVector2D_16(-h, h)};
    collisionProbe->SetShape(corners, 4);
    collisionProbe->position = p;
    // The section test reads object->position, so the object stands at the sample point while the
    // edges are tested.
    object->position = p;

    const int budget = object->type == OBJECT_TYPE_WORM ? WORM_TEST_BUDGET : OBJECT_TEST_BUDGET;
    CBackgroundObject* own = OwnMedium(object);
    // These lists are members reused by each call, so they have to be emptied first. Nothing in
    // them outlives the call.
    edgeCandidates.Empty();
    edgeKeys.Empty();
    touchedEdges.Empty();
    auto gather = [&](CBackgroundObject* polygon, int owner)
    {
        bool reversed;
        if (!TakesPart(polygon, reversed))
            return;
        for (int i = 0; i < polygon->shape.GetCount(); i++)
        {
            TVector2D_16 middle, half;
            EdgeSection(polygon, i, false, middle, half);
            // Objects cross between earth and sky along the surface line.
            if (half.y.Raw() == 0 && middle.y.Raw() == 0)
                continue;
            if (!collisionProbe->IntersectsAABB(middle, AbsValue(half.x), AbsValue(half.y)))
                continue;
            // Owner -1 stands for the object's own medium; other values index backgroundObjects.
            // The test below turns them back into polygons.
            const ObjEdge candidate = {i, owner, reversed};
            // The key is added only when the edge was, because the sort refuses lists of different
            // lengths. It is the distance along x plus that along y: midpoint (30, 4) and start
            // (10, 10) give 26.
            if (edgeCandidates.Add(candidate))
                edgeKeys.Add(AbsValue(middle.x - start.x) + AbsValue(middle.y - start.y));
        }
    };
    if (own != nullptr)
        gather(own, -1);
    // The own medium was gathered above and is skipped here, or its edges would be listed twice.
    for (int i = 0; i < backgroundObjects.GetCount(); i++)
        if (backgroundObjects[i] != nullptr && backgroundObjects[i] != own)
            gather(backgroundObjects[i], i);
    // Nearest edges first, measured from where the move began, since each push changes what the
    // later tests see.
    SortEdgesByDistance(edgeCandidates, edgeKeys, 0, edgeCandidates.GetCount() - 1);

    int tests = 0;
    bool any = false;
    CBackgroundObject* lastOwner = nullptr;
    // One test of a candidate: a hit pushes the object clear and restarts
    // its move there.
    auto test = [&](const ObjEdge& candidate)
    {
        CBackgroundObject* polygon = candidate.owner < 0 ? own : backgroundObjects[candidate.owner];
        TVector2D_16 middle, half, direction;
        FIXED_FLOAT_16 depth;
        EdgeSection(polygon, candidate.edge, candidate.reversed, middle, half);
        tests++;
        lastOwner = polygon;
        if (!ObjectIntersectsSection(object, middle, half, &direction, &depth))
            return false;
        // An overlap of 2 moves the object by 2.01. Both sampling positions are set to the new
        // point, so later sub-steps no longer follow the old path.
        object->position += direction * (depth + PUSH_CLEARANCE);
        object->SetSamplingPositions(object->position, object->position);
        return true;
    };
    for (;;)
    {
        bool hit = false;
        for (int i = 0; i < edgeCandidates.GetCount();)
        {
            const ObjEdge candidate = edgeCandidates[i];
            if (!test(candidate))
            {
                i++;
                continue;
            }
            // The edge moves from the candidates to the touched list, with its key. The index
            // stays, because the next candidate slides into this place; this is also why the
            // candidate was copied and not referenced.
            edgeCandidates.RemoveAt(i);
            edgeKeys.RemoveAt(i);
            touchedEdges.Add(candidate);
            hit = any = true;
        }
        // A full round over the remaining candidates without a hit ends the search.
        if (!hit)
            break;
        // Corners and narrow passages: the touched edges again, until a
        // sweep touches none or the budget is spent.
        bool sweepHit;
        do
        {
            sweepHit = false;
            for (int i = 0; i < touchedEdges.GetCount(); i++)
                if (test(touchedEdges[i]))
                    sweepHit = true;
        } while (sweepHit && tests < budget);
        if (tests > budget)
            break;
    }

    int result = 1;
    if (tests > budget)
    {
        // Caught between too many edges: it does not move this tick.
        object->position = start;
        object->SetSamplingPositions(start, start);
    }
    else if (!any)
    {
        // Nothing was hit, so the position before the call returns; the object was only lent to
        // the sample point.
        object->position = q;
        result = 0;
    }
    if (result == 1)
    {
        if (stack != nullptr && lastOwner != nullptr)
            stack->Push(lastOwner);
        // The differences are widened to 64 bits so that the absolute value cannot overflow. Both
        // axes have to be within the limit, so a small shift in x with a larger one in y is kept.
        const TVector2D_16 moved = object->position - start;
        if (std::abs(int64_t(moved.x.Raw())) <= SNAP_DISTANCE_RAW &&
            std::abs(int64_t(moved.y.Raw())) <= SNAP_DISTANCE_RAW)
        {
            object->position = start;
            object->SetSamplingPositions(start, start);
        }
    }
    return result;
}

void CLevelManager::CollisionWithEarth(CBaseObject* object, FIXED_FLOAT_16 t)
{
    // The flag has to be tested before the cast, because a plain base object has no sampling
    // positions to work with.
    if (object != nullptr && (object->flags & OBJECT_FLAG_DYNAMIC))
        CollisionWithEarth(static_cast<CDynamicObject*>(object), t, nullptr);
}

// Treats the object as a circle around its position and measures it against a section given by
// midpoint and half vector. On a hit it returns 1 and writes the push direction and the overlap.
// With either output null it only answers whether they meet, and on a miss the outputs stay
// untouched.
int CLevelManager::ObjectIntersectsSection(const CDynamicObject* object, const TVector2D_16& centre,
                                           const TVector2D_16& half, TVector2D_16* direction,
                                           FIXED_FLOAT_16* depth)
{
    const TRect2D_16 bounds = object->GetBoundingRect();
    // A circle uses half its width. Other shapes use the mean of their half sides: 20 by 10 gives
    // 7.5.
    FIXED_FLOAT_16 a = object->shapeKind == SHAPE_KIND_CIRCLE
                           ? FIXED_FLOAT_16::FromRaw(bounds.width.Raw() / 2)
                           : FIXED_FLOAT_16::FromRaw(int32_t(
                                 (int64_t(bounds.width.Raw()) + std::abs(int64_t(bounds.height.Raw()))) / 4));
    if (a.Raw() < 1)
        a = ONE;

    const FIXED_FLOAT_16 halfLength = half.Length();
    const FIXED_FLOAT_16 length = halfLength * 2;
    // A section of zero length has no direction, so its half vector is used as it is and not
    // normalized.
    const TVector2D_16 u = IntoFrame(object, halfLength.Raw() == 0 ? half : Unit(half));
    const TVector2D_16 relative = IntoFrame(object, object->position - (centre - half));
    // The offset from the section's start is split into a part along it and a part across it. For
    // a section from (0, 0) to (10, 0) and an unrotated object at (3, 4), along is 3 and across is
    // 4. A radius of 5 then gives a hit with depth 1 and push (0, 1).
    const FIXED_FLOAT_16 along = Dot(u, relative);
    const FIXED_FLOAT_16 across = u.x * relative.y - u.y * relative.x;

    int64_t d;
    FIXED_FLOAT_16 endAlong = along;
    // Beyond an end the distance is taken to that end point, otherwise straight to the line. It is
    // compared squared and in whole units, each part rounded down, so the result is coarser than
    // the fixed-point values.
    if (along < ZERO)
        d = Whole(along) * Whole(along) + Whole(across) * Whole(across);
    else if (along > length)
    {
        endAlong = along - length;
        d = Whole(endAlong) * Whole(endAlong) + Whole(across) * Whole(across);
    }
    else
        d = Whole(across) * Whole(across);
    if (d > Whole(a) * Whole(a))
        return 0;
    if (direction == nullptr || depth == nullptr)
        return 1;

    // The section's left normal.
    const TVector2D_16 left(-u.y, u.x);
    TVector2D_16 push;
    if (along >= ZERO && along <= length)
    {
        // The push goes to the side on which the object's centre lies; a centre exactly on the
        // line goes to the left.
        push = across >= ZERO ? left : -left;
        *depth = a - AbsValue(across);
    }
    else
    {
        // From the nearer end point towards the object's centre.
        const TVector2D_16 local = Unit(TVector2D_16(endAlong, across));
        // The direction from the end point is in section terms, along and across, so it is rebuilt
        // from the section's unit vector and its normal before it leaves the object's frame.
        push = u * local.x + left * local.y;
        *depth = a - WholeSquareRoot(d);
    }
    *direction = OutOfFrame(object, push);
    // Kept as a member; only hits that ask for a direction change it.
    lastSectionHit = *direction;
    return 1;
}

// A quicksort in place that swaps edges and keys together, so that index i names the same edge in
// both lists. Empty lists, lists of unequal length and ranges outside them are left alone.
void CLevelManager::SortEdgesByDistance(CQuandelArray<ObjEdge>& edges, CQuandelArray<FIXED_FLOAT_16>& keys,
                                        int first, int last) const
{
    if (edges.GetCount() == 0 || edges.GetCount() != keys.GetCount() || first < 0 ||
        last >= keys.GetCount() || first > last)
        return;
    // The remainder keeps the pivot inside the range: with first 2, last 5 and a table value of
    // 11, the index is 2 + 11 % 4 = 5.
    const FIXED_FLOAT_16 pivot = keys[first + ReadGameRandomTable() % (last - first + 1)];
    int i = first, j = last;
    for (;;)
    {
        // The bounds on i and j keep both scans inside the range.
        while (i < last && keys[i] < pivot)
            i++;
        while (j > first && keys[j] > pivot)
            j--;
        if (i >= j)
            break;
        const ObjEdge edge = edges[i];
        edges[i] = edges[j];
        edges[j] = edge;
        const FIXED_FLOAT_16 key = keys[i];
        keys[i] = keys[j];
        keys[j] = key;
        i++;
        j--;
    }
    // Once the scans have met or crossed, the left part ends at i - 1 and the right part starts at
    // j + 1. An element where they met is already in its place.
    if (i - 1 > first)
        SortEdgesByDistance(edges, keys, first, i - 1);
    if (j + 1 < last)
        SortEdgesByDistance(edges, keys, j + 1, last);
}

void CLevelManager::ResolveUndergroundObjectsCollisionsWithEarth(FIXED_FLOAT_16 t)
{
    for (int i = 0; i < dynamicObjects.GetCount(); i++)
    {
        CDynamicObject* object = dynamicObjects[i];
        if (!IsLive(object))
            continue;
        switch (object->type)
        {
        case OBJECT_TYPE_UNDERGROUND_ANIMAL:
            // It turns back at the edge of its earth.
            if (CollisionWithEarth(object, t, nullptr) && object->rotation != TVector2D_16())
            {
                // The animal is turned round and stopped; one with a zero rotation has no heading
                // to turn and is only pushed.
                object->rotation = -object->rotation;
                object->speed = ZERO;
            }
            break;
        case OBJECT_TYPE_UNDERGROUND_VEHICLE:
        {
            const TVector2D_16 before = object->position;
            if (!CollisionWithEarth(object, t, nullptr))
                break;
            // w is the direction of the net push. With rotation (1, 0) and a push to the left, the
            // product is -1: the vehicle ran head on into the edge, its speed drops to 1 and it
            // recoils with (-10, 0). A recoil that is still running is not started again.
            const TVector2D_16 w = Unit(object->position - before);
            const int recoil =
                LevelCollisionHooks().recoilTicks ? LevelCollisionHooks().recoilTicks(object) : 0;
            if (Dot(w, object->rotation) < ZERO && recoil == 0)
            {
                object->speed = ONE;
                if (LevelCollisionHooks().startRecoil)
                    LevelCollisionHooks().startRecoil(object, RECOIL_TICKS, w * FIXED_FLOAT_16::FromInt(10));
            }
            break;
        }
        case OBJECT_TYPE_PROJECTILE:
            // The height test comes first, so above height 0 the bomb is neither tested nor moved
            // by the earth here.
            if (object->variant == PROJECTILE_KIND_DRILL_BOMB && object->position.y < ZERO &&
                CollisionWithEarth(object, t, nullptr))
                object->Destroy(false);
            break;
        case OBJECT_TYPE_FIREBALL:
            if (CollisionWithEarth(object, t, nullptr))
                static_cast<CFireBall*>(object)->DestroyWithExplosion();
            break;
        default:
            break;
        }
    }
}

// Applies only while the worm moves through rock. A new direction less than 30 degrees from the
// current heading is left alone; a larger turn is replaced by a fixed one of 30 degrees.
void CLevelManager::CorrectWormCollisionDirection(TVector2D_16& direction) const
{
    const CWorm* player = GetGameWorm();
    if (player == nullptr || player->GetMediumVariant() != BACKGROUND_ROCK)
        return;
    IGameServices* services = GetGameServices(game);
    const CQuandelImageRotatorScaler* rotator = services ? services->GetRotator() : nullptr;
    if (rotator == nullptr)
        return;
    const double current = ClockwiseAngle(player->GetDirection());
    double d = ClockwiseAngle(direction) - current;
    // Takes the shorter way round: a difference of 350 becomes -10, and -200 becomes 160.
    if (std::fabs(d) >= 180.0)
        d = (d > 0 ? -1.0 : 1.0) * (360.0 - std::fabs(d));
    if (std::fabs(d) < 30.0)
        return;
    // Thirty degrees off the current heading, on the side away from the
    // proposed one.
    double limited = current - 30.0 * (d > 0 ? 1.0 : -1.0);
    while (limited < 0)
        limited += 360.0;
    while (limited >= 360.0)
        limited -= 360.0;
    // With a heading of 90 and a proposed 150, the difference is 60 and the limited angle also 60.
    // The index is clamped to the table, and the sine is negated because the angle runs clockwise
    // while world y points up.
    int index = rotator->GetLookupIndex(FIXED_FLOAT_16::FromDouble(limited).ToFixed());
    index = index < 0 ? 0 : (index > 35999 ? 35999 : index);
    direction = TVector2D_16(FIXED_FLOAT_16::FromRaw(rotator->cosTable65536[index]),
                             FIXED_FLOAT_16::FromRaw(-rotator->sinTable65536[index]));
    direction.Normalize();
}

// ---------------------------------------------------------------------------
// The collision pass

namespace
{

// The first polygon of a variant that holds the point.
CBackgroundObject* FirstContaining(const CQuandelArray<CBackgroundObject*>& polygons, int variant,
                                   const TVector2D_16& point)
{
    // Where polygons of one variant overlap, the earlier one in the list wins.
    for (int i = 0; i < polygons.GetCount(); i++)
        if (polygons[i] != nullptr && polygons[i]->variant == variant && polygons[i]->IsPointInObject(point))
            return polygons[i];
    return nullptr;
}

} // namespace

FIXED_FLOAT_16 CLevelManager::GetWormHalfSize(const CWorm* player)
{
    if (player->shapeKind != SHAPE_KIND_CIRCLE)
        return NON_CIRCLE_WORM_HALF_SIZE;
    // A width of at most one raw step would halve to zero, so the half size falls back to 1.
    const int32_t width = player->GetBoundingRect().width.Raw();
    return width <= 1 ? ONE : FIXED_FLOAT_16::FromRaw(width / 2);
}

// Fills steps with the fractions of the move to test, in rising order, and returns their number. A
// longer move gets smaller steps, so that the worm does not pass over an object or edge between
// two tests.
int CLevelManager::GetWormSubSteps(FIXED_FLOAT_16 halfSize, FIXED_FLOAT_16 distance,
                                   FIXED_FLOAT_16 steps[MAX_WORM_SUB_STEPS])
{
    // a / 3d by the engine's shifted division, worked in 64 bits so that a
    // long jump cannot wrap the divisor negative; a step that rounds to
    // nothing is one sub-step, and the floor bounds their number.
    int64_t s = 65536;
    const int64_t divisor = (int64_t(distance.Raw()) * 3) >> 8;
    if (distance.Raw() != 0 && divisor > 0)
    {
        // For a half size and a distance of 10 the divisor is 7680 and the step 21840, about a
        // third. That gives three sub-steps, the last at 65520, just under the full move.
        const int64_t step = ((int64_t(halfSize.Raw()) << 4) / divisor) << 4;
        if (step > 0)
            s = step < MIN_SUB_STEP_RAW ? MIN_SUB_STEP_RAW : step;
    }
    int count = 0;
    // A step longer than the move starts at 65536, so a slow or resting worm still gets one test
    // at its end position.
    for (int64_t t = s < 65536 ? s : 65536; t <= 65536 && count < MAX_WORM_SUB_STEPS; t += s)
        steps[count++] = FIXED_FLOAT_16::FromRaw(int32_t(t));
    return count;
}

void CLevelManager::ResolveWormContactsAt(CWorm* player, FIXED_FLOAT_16 t)
{
    ResolveWormWithDynamicObjectsCollisions(player, t);
    ResolveDynamicObjectsCollisionsForItems(player, t);
}

void CLevelManager::ResolveCollisionsBesideWorm(CWorm* player)
{
    // Underground objects are tested at half and at full move, so that one crossing a narrow piece
    // of earth is also met midway. The pairs of other objects are tested once, at the end of the
    // move.
    ResolveUndergroundObjectsCollisionsWithEarth(FIXED_FLOAT_16::FromRaw(32768)); // 0.5
    ResolveUndergroundObjectsCollisionsWithEarth(ONE);
    ResolveDynamicObjectsCollisionsExceptWorm(player, ONE);
}

// Cuts the worm's move into sub-steps, hands them to the method for its medium, then commits the
// move and advances the path. The worm's start and end positions for the tick have to be set
// before.
void CLevelManager::ProcessCollisions()
{
    CWorm* player = GetGameWorm();
    if (player == nullptr)
    {
        // A stand-in worm has no medium: nothing of the worm's passes runs.
        wormPath.AdvancePath();
        return;
    }
    const FIXED_FLOAT_16 a = GetWormHalfSize(player);
    FIXED_FLOAT_16 steps[MAX_WORM_SUB_STEPS];
    const int count = GetWormSubSteps(a, (player->position - player->sampleStart).Length(), steps);
    // The medium is read once: a worm that changes it on the way finishes the tick by the rules of
    // the one it started in.
    switch (player->GetMediumVariant())
    {
    case BACKGROUND_EARTH:
        ProcessWormInEarth(player, a, steps, count);
        break;
    case BACKGROUND_SKY:
        ProcessWormInAir(player, steps, count);
        break;
    case BACKGROUND_ROCK:
        ProcessWormInRock(player, a, steps, count);
        break;
    default:
        break;
    }
    // A worm destroyed by a contact does not commit its move, but the path still advances.
    if (!player->destroyed)
        player->CommitMovement(false);
    wormPath.AdvancePath();
}

void CLevelManager::ProcessWormInEarth(CWorm* player, FIXED_FLOAT_16 a, const FIXED_FLOAT_16* steps,
                                       int count)
{
    collisionStack.Empty();
    bool collided = false;
    for (int i = 0; i < count; i++)
    {
        FIXED_FLOAT_16 t = steps[i];
        if (CollisionWithEarth(player, t, &collisionStack))
        {
            player->BackgroundCollisionOccured();
            collided = true;
        }
        // Out of the earth well above the surface line, in the middle of
        // the move.
        const TVector2D_16 p = player->GetSamplePosition(t);
        // A height of more than the half size above the surface means the worm's body is out.
        // Collision then runs again at full move, now with the sky as its medium.
        if (p.y > surfaceY + a)
            if (CBackgroundObject* sky = FirstContaining(backgroundObjects, BACKGROUND_SKY, p))
            {
                player->ChangeMoveThroughObject(sky);
                CollisionWithEarth(player, ONE, nullptr);
            }
        ResolveWormContactsAt(player, steps[i]);
    }
    ResolveCollisionsBesideWorm(player);
    // The signed speed: negative while the worm moves against its heading.
    FIXED_FLOAT_16 moved = (player->position - player->sampleStart).Length();
    // A worm heading right that ends further left gets a negative value. A move without any change
    // in x counts as one to the right.
    const bool movedRight = player->position.x - player->sampleStart.x >= ZERO;
    if (movedRight != (player->GetDirection().x >= ZERO))
        moved = -moved;
    wormSpeedHistory.Add(moved);
    // At the end of a move without collision any height above the surface is enough, where the
    // sub-steps ask for a half size more.
    if (!collided && player->position.y > surfaceY)
        if (CBackgroundObject* sky = FirstContaining(backgroundObjects, BACKGROUND_SKY, player->position))
            player->ChangeMoveThroughObject(sky);
}

void CLevelManager::ProcessWormInAir(CWorm* player, const FIXED_FLOAT_16* steps, int count)
{
    collisionStack.Empty();
    bool collided = false;
    for (int i = 0; i < count; i++)
    {
        // Taken before the test so that w is the shift this collision made, not the worm's own
        // move.
        const TVector2D_16 q = player->position;
        if (CollisionWithEarth(player, steps[i], &collisionStack))
        {
            // The earth's push decides which way the worm heads on.
            const TVector2D_16 w = player->position - q;
            const FIXED_FLOAT_16 magnitude = AbsValue(player->movementDirection.x);
            // Only the sign of x changes: a direction x of 0.6 pushed to the left becomes -0.6,
            // and y stays as it was.
            player->movementDirection.x = w.x >= ZERO ? magnitude : -magnitude;
            player->BackgroundCollisionOccured();
            collided = true;
        }
        ResolveWormContactsAt(player, steps[i]);
    }
    ResolveCollisionsBesideWorm(player);
    // After a hit the worm enters the polygon left on top of the stack. Without one it enters the
    // earth only when it is at or below the surface and not heading upwards.
    if (collided)
    {
        // Into what it touched last.
        if (CBackgroundObject* touched = collisionStack.Pop())
            player->ChangeMoveThroughObject(touched);
    }
    else if (player->position.y <= surfaceY && player->GetDirection().y <= ZERO)
        if (CBackgroundObject* earth = FirstContaining(backgroundObjects, BACKGROUND_EARTH, player->position))
            player->ChangeMoveThroughObject(earth);
}

void CLevelManager::ProcessWormInRock(CWorm* player, FIXED_FLOAT_16 a, const FIXED_FLOAT_16* steps, int count)
{
    // The worm cannot rise in rock.
    if (player->position.y > player->sampleStart.y)
    {
        // The height goes back to that of the move's start, and the sampling positions are set
        // again so that the sub-steps follow the flattened path.
        player->position.y = player->sampleStart.y;
        player->SetSamplingPositions(player->sampleStart, player->position);
    }
    for (int i = 0; i < count; i++)
        ResolveWormContactsAt(player, steps[i]);
    ResolveCollisionsBesideWorm(player);

    // Riding the rock's top along the surface line: it stays in rock.
    const TVector2D_16 position = player->position;
    // k is the height of the worm's underside over the surface: at y = 10.5 with a half size of 10
    // and the surface at 0 it is 0.5, close enough to count as riding.
    const FIXED_FLOAT_16 k = position.y - a - surfaceY;
    const CBackgroundObject* rock = player->moveThroughObject;
    if (AbsValue(k) < ONE && rock != nullptr)
        for (int i = 0; i < rock->groundEdges.GetCount(); i++)
        {
            const TEdge& edge = rock->groundEdges[i];
            // Some overlap of the worm's width with a ground edge is enough to stay, so it does
            // not leave the rock before its whole body is past the edge.
            if (position.x - a <= edge.x2 && position.x + a >= edge.x1)
                return;
        }

    const FIXED_FLOAT_16 c = GetEarthDepth(position.x);
    CBackgroundObject* next = nullptr;
    if (position.y > surfaceY && c > a)
        next = FirstContaining(backgroundObjects, BACKGROUND_SKY, position);
    else
    {
        // Where the earth is no deeper than the half size, the worm's centre may lie outside it,
        // so a point halfway down is asked instead: a depth of 6 under a surface at 0 gives y =
        // -3.
        const TVector2D_16 probe =
            c > a ? position : TVector2D_16(position.x, surfaceY - FIXED_FLOAT_16::FromRaw(c.Raw() / 2));
        next = FirstContaining(backgroundObjects, BACKGROUND_EARTH, probe);
    }
    if (next == nullptr)
    {
        // With no polygon to enter, the worm stays in rock and is set on the surface.
        player->position.y = surfaceY + a;
        return;
    }
    // The medium has to change first, because CollisionWithEarth asks the worm for its medium when
    // it gathers edges.
    player->ChangeMoveThroughObject(next);
    CollisionWithEarth(player, ONE, nullptr);
}

// ---------------------------------------------------------------------------
// Contacts of objects

void CLevelManager::ResolveWormWithDynamicObjectsCollisions(CWorm* player, FIXED_FLOAT_16 t)
{
    IGameServices* services = GetGameServices(game);
    // The count is read at every step: objects made during the pass are met
    // too.
    for (int i = 0; i < dynamicObjects.GetCount(); i++)
    {
        CDynamicObject* object = dynamicObjects[i];
        if (!IsLive(object) || object == player)
            continue;
        if (IsActor(object))
        {
            CActor* actor = static_cast<CActor*>(object);
            // Here only the actor is asked whether it collides; the passes between other objects
            // ask both sides.
            if (actor->CanCollideWith(player) && MeetAt(player, actor, t))
            {
                CollideActorsF(player, actor, t);
                int sound = 0;
                // Asked after the impulse, so a vehicle it has just wrecked makes no hit sound. In
                // the crates mode vehicles are silent.
                if (actor->flags & OBJECT_FLAG_VEHICLE)
                    sound = GetGameMode() != GAME_MODE_CRATES && !actor->destroyed ? SOUND_HIT_VEHICLE : 0;
                else if (IsOfKind(actor, OBJECT_TYPE_ITEM, ITEM_STONE))
                    sound = SOUND_HIT_ROCK;
                else if (IsOfKind(actor, OBJECT_TYPE_ITEM, ITEM_CRATE))
                    sound = SOUND_HIT_CRATE;
                if (sound != 0 && services)
                    services->PlaySoundFX(sound);
            }
            // This test stands apart from the one above: the vehicle hurts the worm on contact
            // even when it refuses the impulse.
            if (actor->type == OBJECT_TYPE_UNDERGROUND_VEHICLE && MeetAt(player, actor, t))
            {
                IPlayWindow* window = GetPlayWindow(game);
                // In the countdown mode a hit costs a quarter of full health and 1 more: 26 of
                // 100, so a fourth hit uses up full health.
                const FIXED_FLOAT_16 damage = window && window->GetGameMode() == GAME_MODE_COUNTDOWN
                                                  ? FIXED_FLOAT_16::FromRaw(player->maxHealth.Raw() / 4) + ONE
                                                  : BULLDOZER_DAMAGE;
                player->TakeDamage(damage, false, 0);
                // The impulse may have wrecked it already: one wreck, one blast.
                if (!actor->destroyed)
                    actor->Destroy(false);
            }
            continue;
        }
        if (!MeetAt(player, object, t))
            continue;
        switch (object->type)
        {
        case OBJECT_TYPE_PROJECTILE:
        {
            // An exploding shot hurts through its explosion; a mine both ways.
            CProjectile* shot = static_cast<CProjectile*>(object);
            if (!shot->explodes || shot->variant == PROJECTILE_KIND_MINE)
                player->TakeDamage(shot->damage, false, 0);
            shot->Destroy(false);
            break;
        }
        case OBJECT_TYPE_BONUS_TOKEN:
        {
            CBonusToken* token = static_cast<CBonusToken*>(object);
            // A token that is waiting or already taken gives nothing, which matters because this
            // pass runs again at each sub-step.
            if (token->waiting || token->taken)
                break;
            player->CollectBonus(token->GetWormBonus(), 1);
            token->PlayTakenAnimation();
            break;
        }
        case OBJECT_TYPE_PARACHUTE:
            player->IncrementComboCounter(object->position);
            object->Destroy(true);
            break;
        case OBJECT_TYPE_FIRE_HYDRANT:
        {
            CFireHydrant* hydrant = static_cast<CFireHydrant*>(object);
            if (!hydrant->broken)
                hydrant->Brake();
            break;
        }
        case OBJECT_TYPE_DASH_ROCK:
        {
            CDashRock* rock = static_cast<CDashRock*>(object);
            // Disarmed after its first hit below, so the following sub-steps do not hurt the worm
            // again with the same rock.
            if (!rock->armed)
                break;
            player->TakeDamage(rock->GetDamage(), false, 0);
            rock->armed = false;
            if (services)
                services->PlaySoundFX(SOUND_HIT_ROCK);
            break;
        }
        default:
            break;
        }
    }
}

// Handles loose items only, at each of the worm's sub-steps.
// ResolveDynamicObjectsCollisionsExceptWorm leaves them out in turn, so a pair with a loose item
// is not resolved in both.
void CLevelManager::ResolveDynamicObjectsCollisionsForItems(CWorm* player, FIXED_FLOAT_16 t)
{
    for (int i = 0; i < dynamicObjects.GetCount(); i++)
    {
        CDynamicObject* item = dynamicObjects[i];
        if (!IsLive(item) || item == player || !(item->flags & LOOSE_ITEM_FLAG) ||
            !InActiveArea(item, activeLeft, activeRight))
            continue;
        // Read once before the inner loop: an item set moving by an impulse in this loop breaks
        // nothing until the next call.
        const bool moving = IsMovingItem(item);
        // The inner loop starts at 0, since objects earlier in the list that are not loose have to
        // be met too. Two loose items in the active area are therefore tested in both orders.
        for (int j = 0; j < dynamicObjects.GetCount() && IsLive(item); j++)
        {
            CDynamicObject* other = dynamicObjects[j];
            if (j == i || !IsLive(other) || other == player)
                continue;
            if (IsActor(item) && IsActor(other))
            {
                CActor* a = static_cast<CActor*>(item);
                CActor* b = static_cast<CActor*>(other);
                if (a->CanCollideWith(b) && b->CanCollideWith(a) && MeetAt(a, b, t))
                    CollideActorsF(a, b, t);
            }
            // The impulse may have destroyed either side, so both are asked again before the
            // contact rules.
            if (!moving || !IsLive(other) || !IsLive(item))
                continue;
            if (IsMine(other) && MeetAt(item, other, t))
                other->Destroy(true);
            else if (other->type == OBJECT_TYPE_FIRE_HYDRANT && !static_cast<CFireHydrant*>(other)->broken &&
                     MeetAt(item, other, t))
                static_cast<CFireHydrant*>(other)->Brake();
        }
    }
}

namespace
{

// A creature's leap on its prey.
void ResolveHunt(CDynamicObject* a, CDynamicObject* b, FIXED_FLOAT_16 t)
{
    if (!((a->flags | b->flags) & OBJECT_FLAG_CREATURE))
        return;
    auto isHunter = [](const CDynamicObject* object)
    {
        // The type is tested before the cast, because only these two types are treated as animals.
        return (object->type == OBJECT_TYPE_ANIMAL || object->type == OBJECT_TYPE_UNDERGROUND_ANIMAL) &&
               static_cast<const CAnimal*>(object)->hunter;
    };
    CAnimal* hunter = nullptr;
    CDynamicObject* other = nullptr;
    // The first object is asked first, so between two hunters only its prey counts.
    if (isHunter(a))
    {
        hunter = static_cast<CAnimal*>(a);
        other = b;
    }
    else if (isHunter(b))
    {
        hunter = static_cast<CAnimal*>(b);
        other = a;
    }
    if (hunter != nullptr && hunter->prey == other && MeetAt(a, b, t))
        other->Destroy(false);
}

// A hydrant's jet pushes and hurts what flies through it.
void ResolveWaterJet(CDynamicObject* a, CDynamicObject* b, FIXED_FLOAT_16 t)
{
    CWaterStream* stream = nullptr;
    CDynamicObject* target = nullptr;
    if (a->type == OBJECT_TYPE_WATER_STREAM && (b->flags & OBJECT_FLAG_FLYING))
    {
        stream = static_cast<CWaterStream*>(a);
        target = b;
    }
    else if (b->type == OBJECT_TYPE_WATER_STREAM && (a->flags & OBJECT_FLAG_FLYING))
    {
        stream = static_cast<CWaterStream*>(b);
        target = a;
    }
    if (stream == nullptr || !IsActor(target))
        return;
    CActor* actor = static_cast<CActor*>(target);
    if (!actor->CanCollideWith(stream) || !MeetAt(a, b, t))
        return;
    actor->CollisionOccured(stream);
    // The push depends on where the actor stands in the jet; a zero push ends the contact before
    // anything is divided or normalized.
    const TVector2D_16 push = stream->GetStreamPushAt(actor->position);
    const FIXED_FLOAT_16 length = push.Length();
    if (length <= ZERO)
        return;
    const TVector2D_16 u = Unit(push);
    // Heavier actors are moved less: a push of 4 on a mass of 20 adds a speed of 2.
    const FIXED_FLOAT_16 strength = length * FIXED_FLOAT_16::FromInt(10) / actor->collisionMass;
    TVector2D_16 velocity = actor->GetSpeedVector() + u * strength;
    // The length has to be read before the vector is normalized, since speed and direction are
    // stored apart.
    actor->speed = velocity.Length();
    velocity.Normalize();
    actor->movementDirection = velocity;
    actor->TakeDamage(length / actor->collisionRestitution, false, 0);
    // The sign tells the side: positive with the stream at the actor's x or to its right, negative
    // with it to the left.
    actor->TakeHit(u, stream->position.x >= actor->position.x ? strength : -strength);
}

} // namespace

int CLevelManager::GetFireBallUpgradeLevel() const
{
    IGameServices* services = GetGameServices(game);
    const FIXED_FLOAT_16* values = nullptr;
    int count = 0, level = 0;
    // Without services or the upgrade's row the ball counts as not upgraded.
    if (!services || !services->GetUpgradeRow(FIRE_BALL_UPGRADE, values, count, level))
        return 0;
    return level;
}

void CLevelManager::ResolveFireBall(CDynamicObject* a, CDynamicObject* b, FIXED_FLOAT_16 t)
{
    CFireBall* ball = nullptr;
    CDynamicObject* other = nullptr;
    if (a->type == OBJECT_TYPE_FIREBALL)
    {
        ball = static_cast<CFireBall*>(a);
        other = b;
    }
    else if (b->type == OBJECT_TYPE_FIREBALL)
    {
        ball = static_cast<CFireBall*>(b);
        other = a;
    }
    if (ball == nullptr)
        return;
    // The damage is the ball's strength and is credited to the worm. At level 0 or 1 any actor but
    // a creature stops the ball, so a hit on a vehicle ends it; at level 2 it flies on unless it
    // met the boss.
    if (IsActor(other) && other->type != OBJECT_TYPE_WORM)
    {
        if (!MeetAt(a, b, t))
            return;
        static_cast<CActor*>(other)->TakeDamage(FIXED_FLOAT_16::FromInt(ball->strength), true, 0);
        // Creatures never stop it; from the second upgrade only the boss does.
        if (IsBoss(other) || (GetFireBallUpgradeLevel() <= 1 && !(other->flags & OBJECT_FLAG_CREATURE)))
            ball->DestroyWithExplosion();
    }
    else if (other->type == OBJECT_TYPE_PARACHUTE || IsMine(other))
    {
        if (MeetAt(a, b, t))
            other->Destroy(false);
    }
    else if (other->type == OBJECT_TYPE_FIRE_HYDRANT && !static_cast<CFireHydrant*>(other)->broken)
    {
        if (MeetAt(a, b, t))
            static_cast<CFireHydrant*>(other)->Brake();
    }
}

// Meets each pair of objects once, without the worm and loose items. The active area is asked of
// the first object only, so the second may lie outside it.
void CLevelManager::ResolveDynamicObjectsCollisionsExceptWorm(CWorm* player, FIXED_FLOAT_16 t)
{
    for (int i = 0; i < dynamicObjects.GetCount(); i++)
    {
        CDynamicObject* a = dynamicObjects[i];
        if (!IsLive(a) || a == player || (a->flags & LOOSE_ITEM_FLAG) ||
            !InActiveArea(a, activeLeft, activeRight))
            continue;
        // The loop ends as soon as the first object is gone, and the count is read anew, so
        // objects added during the pass are included.
        for (int j = i + 1; j < dynamicObjects.GetCount() && IsLive(a); j++)
        {
            CDynamicObject* b = dynamicObjects[j];
            if (!IsLive(b) || b == player || (b->flags & LOOSE_ITEM_FLAG))
                continue;
            if (IsActor(a) && IsActor(b))
            {
                CActor* actorA = static_cast<CActor*>(a);
                CActor* actorB = static_cast<CActor*>(b);
                if (actorA->CanCollideWith(actorB) && actorB->CanCollideWith(actorA) && MeetAt(a, b, t))
                    CollideActorsF(actorA, actorB, t);
            }
            // What one rule destroyed takes no part in the next.
            if (IsLive(a) && IsLive(b))
                ResolveHunt(a, b, t);
            if (IsLive(a) && IsLive(b))
                ResolveWaterJet(a, b, t);
            if (IsLive(a) && IsLive(b))
                ResolveFireBall(a, b, t);
        }
    }
}

// ---------------------------------------------------------------------------
// The impulse between two actors

void CLevelManager::CollideActorsF(CActor* a, CActor* b, FIXED_FLOAT_16 t)
{
    // Works in doubles in this order: contact direction, impulse, both sides' damage, then new
    // motion. All numbers are taken before the first callback, so what one side suffers does not
    // change the result for the other.
    if (a == nullptr || b == nullptr)
        return;
    CWorm* player = GetGameWorm();
    const bool aIsWorm = a->type == OBJECT_TYPE_WORM, bIsWorm = b->type == OBJECT_TYPE_WORM;
    CWorm* wormA = aIsWorm ? dynamic_cast<CWorm*>(a) : nullptr;
    CWorm* wormB = bIsWorm ? dynamic_cast<CWorm*>(b) : nullptr;
    CWorm* worm = wormA ? wormA : wormB;
    // The crates mode lets the worm pass everything that flies.
    if (GetGameMode() == GAME_MODE_CRATES &&
        ((aIsWorm && (b->flags & OBJECT_FLAG_FLYING)) || (bIsWorm && (a->flags & OBJECT_FLAG_FLYING))))
        return;

    FIXED_FLOAT_16 ta = t, tb = t;
    const TVectorD pA = ToDouble(a->GetSamplePosition(ta)), pB = ToDouble(b->GetSamplePosition(tb));
    const TVectorD vA = ToDouble(wormA ? wormA->GetActualSpeedVector() : a->GetSpeedVector());
    const TVectorD vB = ToDouble(wormB ? wormB->GetActualSpeedVector() : b->GetSpeedVector());
    const double massA = a->collisionMass.ToDouble(), massB = b->collisionMass.ToDouble();
    // mA and mB may be lightened for the impulse; massA and massB keep the real values for the hit
    // strengths further down.
    double mA = massA, mB = massB;
    TVectorD n = {pA.x - pB.x, pA.y - pB.y};

    // The worm shoves loose things along its own movement.
    double changeA = 1.0, changeB = 1.0;
    CActor* item =
        aIsWorm && (b->flags & LOOSE_ITEM_FLAG) ? b : (bIsWorm && (a->flags & LOOSE_ITEM_FLAG) ? a : nullptr);
    // A loose item counts with an eighth of its mass, so a mass of 8 acts as 1: the worm is hardly
    // slowed and the item flies off faster.
    if (item != nullptr && worm != nullptr)
    {
        (item == a ? mA : mB) *= 0.125;
        const TVectorD m = UnitD(ToDouble(worm->position - worm->sampleStart));
        // A basketball goes purely along the worm's movement and gets a tenth more speed change.
        // Other items mix that movement with the line between the centres, which weighs more the
        // further apart they are.
        if (item->variant == ITEM_BASKETBALL)
        {
            n = m;
            (item == a ? changeA : changeB) = 1.1;
        }
        else
            n = UnitD({n.x + m.x, n.y + m.y});
    }
    const double distance = std::sqrt(n.x * n.x + n.y * n.y);
    n = UnitD(n);

    // Contact radii along the centre line.
    const TRect2D_16 boundsA = a->GetShapeBounds(), boundsB = b->GetShapeBounds();
    const double widthA = boundsA.width.ToDouble(), heightA = std::fabs(boundsA.height.ToDouble());
    const double widthB = boundsB.width.ToDouble(), heightB = std::fabs(boundsB.height.ToDouble());
    double rA, rB;
    if (a->shapeKind == SHAPE_KIND_CIRCLE)
    {
        // With centres 30 apart and a circle 20 wide, rA is 10 and rB takes the remaining 20, but
        // not less than half the other shape's smaller side.
        rA = widthA / 2;
        rB = std::max(distance - rA, std::min(widthB / 2, heightB / 2));
    }
    else if (b->shapeKind == SHAPE_KIND_CIRCLE)
    {
        rB = widthB / 2;
        rA = std::max(distance - rB, std::min(widthA / 2, heightA / 2));
    }
    else
        rA = rB = distance / 2;

    const TVectorD relative = {vA.x - vB.x, vA.y - vB.y};
    // The relative speed along the contact line. Below 1 either way the contact is ignored
    // altogether: no callbacks, no damage and no new motion.
    const double closing = DotD(relative, n);
    if (std::trunc(closing) == 0)
        return;
    a->CollisionOccured(b);
    b->CollisionOccured(a);

    // The less elastic side decides: 40 and 60 give 0.4.
    const double e = std::min(a->collisionRestitution.ToDouble(), b->collisionRestitution.ToDouble()) / 100.0;
    // With masses of 2 each, a closing speed of -10 and e = 0.5, j is 15 and each side changes by
    // 7.5. The relative speed turns from -10 to 5, half as fast and apart.
    const double j = -(1.0 + e) * closing / (1.0 / mA + 1.0 / mB);
    const TVectorD vA2 = {vA.x + changeA * (j / mA) * n.x, vA.y + changeA * (j / mA) * n.y};
    const TVectorD vB2 = {vB.x - changeB * (j / mB) * n.x, vB.y - changeB * (j / mB) * n.y};
    auto squared = [](double v) { return v * v; };
    // The energy lost along the contact line, with speeds divided by 50. In the example above the
    // speeds go from 5 to 2.5 on each side, which loses 0.03 in all.
    double energy = mA * (squared(DotD(vA, n) / 50) - squared(DotD(vA2, n) / 50)) +
                    mB * (squared(DotD(vB, n) / 50) - squared(DotD(vB2, n) / 50));
    // Tiny and negative losses count as none, so such contacts change the motion without doing
    // damage.
    if (energy < 0.01)
        energy = 0;
    const TVectorD tangent = {n.y, -n.x};
    const double slide = DotD(relative, tangent) / 50;

    // Each side's damage, kill and hit, the worm never hurt.
    auto takeSide = [&](CActor* self, CActor* other, double selfMass, double otherMass, double hit,
                        const TVectorD& hitDirection)
    {
        const bool byWorm = other->type == OBJECT_TYPE_WORM || IsMovingItem(other);
        // A creature dies of any contact that gets this far, whatever the energy; its combo counts
        // only when the worm or a moving item hit it.
        if (self->flags & OBJECT_FLAG_CREATURE)
        {
            if (byWorm)
            {
                if (player)
                    player->IncrementComboCounter(self->position);
                self->Destroy(true);
            }
            else
                self->Destroy(false);
            return;
        }
        // The lighter side suffers more. Energy 2, own mass 10, other mass 30 and a restitution of
        // 50 give 10 * 2 * 30 / 40 / 50 = 0.3; the boss would take 2.4 from the worm.
        double damage =
            10.0 * energy * otherMass / (selfMass + otherMass) / self->collisionRestitution.ToDouble();
        if (byWorm && IsBoss(self))
            damage *= 8;
        const FIXED_FLOAT_16 damage16 = FIXED_FLOAT_16::FromDouble(damage);
        // Compared before the damage is dealt, while health still tells whether this blow will be
        // the last one.
        if (byWorm && self->health <= damage16 && player)
            player->IncrementComboCounter(self->position);
        self->TakeDamage(damage16, byWorm, 0);
        self->TakeHit(TVector2D_16(FIXED_FLOAT_16::FromDouble(hitDirection.x),
                                   FIXED_FLOAT_16::FromDouble(hitDirection.y)),
                      FIXED_FLOAT_16::FromDouble(hit));
    };
    // The two sides get opposite hit directions, and each hit grows with the other side's real
    // mass.
    if (!aIsWorm)
        takeSide(a, b, mA, mB, slide * rA * (massB / massA), TVectorD{-n.x, -n.y});
    if (!bIsWorm)
    {
        // The hit strength of this side is kept to whole units in 16 bits.
        const int16_t strength = LowSixteenBits(std::floor(slide * rB * (massA / massB)));
        // Rounding down comes before the cut to 16 bits, so -2.5 becomes -3.
        takeSide(b, a, mB, mA, double(strength), n);
    }

    // The new motion of each side still in one piece.
    auto setMotion = [&](CActor* self, const TVectorD& velocity)
    {
        // What the damage above destroyed keeps its old motion.
        if (self->destroyed)
            return;
        TVector2D_16 direction(FIXED_FLOAT_16::FromDouble(velocity.x),
                               FIXED_FLOAT_16::FromDouble(velocity.y));
        // Speed and unit direction are stored apart. At zero speed the direction stays the zero
        // velocity, so nothing is divided by zero.
        const double speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
        if (speed > 0)
            direction = TVector2D_16(FIXED_FLOAT_16::FromDouble(velocity.x / speed),
                                     FIXED_FLOAT_16::FromDouble(velocity.y / speed));
        CWorm* selfWorm = self == wormA ? wormA : (self == wormB ? wormB : nullptr);
        // Only the direction is limited in rock; the speed from the impulse stays.
        if (selfWorm)
            CorrectWormCollisionDirection(direction);
        self->movementDirection = direction;
        self->speed = FIXED_FLOAT_16::FromDouble(speed);
        if (selfWorm)
            selfWorm->UpdateInput(false);
    };
    // Both motions are set after both sides took their damage, so the destroyed test sees the
    // final state.
    setMotion(a, vA2);
    setMotion(b, vB2);
}
