/*
 * Keeps an object's outline as fixed-point vertices around its position and tests it against
 * points, boxes, circles, line sections and other objects. The vertices are stored unturned; the
 * turn is a unit vector, (0, 1) for none, which Turn applies to results and TurnBack takes out of
 * queries. Setting a shape also settles its kind, and circles and axis-aligned rectangles then
 * take short paths that read the radius from vertex 0 or the extent from the bounds. Bounds and
 * perimeter are cached and go stale when a vertex changes. In a bounding rectangle y is the
 * largest y and the height is zero or negative, which explains many of the signs below.
 */
#include "ObjectWithShape.h"

#include "EngineConstants.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "QuandelImageRotatorScaler.h"
#include "WorldServices.h"
#include "serializer.h"

#include <cmath>

namespace
{

const FIXED_FLOAT_16 ONE = FIXED_FLOAT_16::FromInt(1);
// Goes with the 15 degree step in SetShape: 24 times 15 is one full turn.
const int CIRCLE_VERTICES = 24;
const double PI = 3.14159265358979323846;

int64_t Abs64(int64_t v)
{
    return v < 0 ? -v : v;
}

// Whole units, rounding toward minus infinity.
int64_t Whole(FIXED_FLOAT_16 v)
{
    // The shift rounds down for negative values too: 1.5 gives 1, but -1.5 gives -2.
    return v.Raw() >> 16;
}

int64_t Square(int64_t v)
{
    return v * v;
}

// A product at 24.8 precision: each factor and the product shifted by 8.
int64_t Product8(int64_t a, int64_t b)
{
    // For 2.0 times 3.0 the factors become 512 and 768, their product 393216, and the result 1536,
    // which is 6.0 with 8 fraction bits. Results compare only with other results of this function.
    return ((a >> 8) * (b >> 8)) >> 8;
}

int64_t Dot(const TVector2D_16& a, const TVector2D_16& b)
{
    // Each product is a 16.16 value; the sum is made in 64 bits so that two large products cannot
    // overflow it.
    return int64_t((a.x * b.x).Raw()) + (a.y * b.y).Raw();
}

TVector2D_16 Halved(const TVector2D_16& v)
{
    return TVector2D_16(FIXED_FLOAT_16::FromRaw(v.x.Raw() >> 1), FIXED_FLOAT_16::FromRaw(v.y.Raw() >> 1));
}

// The unit vector along v by the engine's division; v itself when its
// length is 0.
TVector2D_16 UnitAlong(const TVector2D_16& v)
{
    const FIXED_FLOAT_16 length = v.Length();
    if (length == FIXED_FLOAT_16())
        return v;
    return TVector2D_16(v.x / length, v.y / length);
}

// The squared whole-unit overshoot of a distance w along a segment of
// length `end` (both 16.16): 0 while 0 <= w <= end.
int64_t Overshoot(int64_t w, int64_t end)
{
    // Rounding down makes the two ends differ by a fraction: 2.5 before the start counts as 3 and
    // gives 9, 2.5 past the end counts as 2 and gives 4.
    if (w < 0)
        return Square(w >> 16);
    if (w > end)
        return Square((w - end) >> 16);
    return 0;
}

} // namespace

// Converts to 24.8, negates, and brings the result into one turn from 0 up. The tables run against
// the sense of the shape angle, so 90 degrees becomes 270. The remainder in C++ keeps the sign of
// the dividend, hence the added turn for negative values.
FIXED_FLOAT ReduceTableAngle(FIXED_FLOAT_16 degrees)
{
    int64_t e = (-int64_t(degrees.Raw() >> 8)) % kFullTurnDegrees24_8;
    if (e < 0)
        e += kFullTurnDegrees24_8;
    return FIXED_FLOAT::FromRaw(static_cast<int32_t>(e));
}

// ---------------------------------------------------------------------------
// CShape

CShape::CShape() : points(20), bounds(), perimeter(), created(false) {}

CShape::~CShape() {}

// The cached values are zeroed as well, because BoundingRect does not recompute an empty shape and
// would go on returning the old ones.
void CShape::Clear()
{
    points.Empty();
    bounds = TRect2D_16();
    perimeter = FIXED_FLOAT_16();
    created = false;
}

void CShape::AddPoint(const TVector2D_16& point)
{
    points.Add(point);
    created = false;
}

// An index out of range leaves the shape and its cached bounds untouched. A valid one marks them
// stale.
void CShape::SetPoint(const TVector2D_16& point, int index)
{
    ENGINE_ASSERT(index >= 0 && index < points.GetCount());
    if (index < 0 || index >= points.GetCount())
        return;
    points[index] = point;
    created = false;
}

// Recomputes the cached bounds and perimeter. It reads points[0] straight away, so callers must
// make sure there is at least one point.
void CShape::Update() const
{
    const int count = points.GetCount();
    FIXED_FLOAT_16 minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    FIXED_FLOAT_16 sum;
    for (int i = 0; i < count; i++)
    {
        const TVector2D_16& p = points[i];
        minX = p.x < minX ? p.x : minX;
        maxX = p.x > maxX ? p.x : maxX;
        minY = p.y < minY ? p.y : minY;
        maxY = p.y > maxY ? p.y : maxY;
        // The edge from the last point back to the first is included, so this is the length of the
        // closed outline.
        sum += GetEdge(i).Length();
    }
    bounds.x = minX;
    // Points with y from -3 to 5 give y = 5 and height = -8.
    bounds.y = maxY;
    bounds.width = maxX - minX;
    bounds.height = minY - maxY;
    perimeter = sum;
    created = true;
}

// Returns 0 for an empty shape, which SetShape takes as the sign to leave the kind alone.
int CShape::CreateShape()
{
    if (points.GetCount() == 0)
        return 0;
    Update();
    return 1;
}

const TRect2D_16& CShape::BoundingRect() const
{
    if (!created && points.GetCount() > 0)
        Update();
    return bounds;
}

FIXED_FLOAT_16 CShape::GetPerimeter() const
{
    // Called only to refresh the cached perimeter, which Update computes together with the bounds.
    BoundingRect();
    return perimeter;
}

// The last index wraps round: with four points, edge 3 runs from point 3 to point 0. An index out
// of range gives a zero vector.
TVector2D_16 CShape::GetEdge(int index) const
{
    const int count = points.GetCount();
    ENGINE_ASSERT(index >= 0 && index < count);
    if (index < 0 || index >= count)
        return TVector2D_16();
    return points[index + 1 < count ? index + 1 : 0] - points[index];
}

// Counts how often a horizontal line to the right of the point crosses the outline; an odd count
// means inside. The direction in which the vertices run does not matter.
bool CShape::IsPointInShape(const TVector2D_16& q) const
{
    const int count = points.GetCount();
    if (count == 0)
        return false;
    // Two counters at 24.8: one counts crossings at or right of the point,
    // the other strictly right, so a point on an edge is inside by one.
    const int32_t y = q.y.Raw() >> 8;
    const int32_t x0 = q.x.Raw() >> 8;
    bool atOrRight = false, strictlyRight = false;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const int32_t yj = points[j].y.Raw() >> 8;
        const int32_t yi = points[i].y.Raw() >> 8;
        // An edge counts only if exactly one of its ends lies above y, so horizontal edges drop
        // out and a vertex at the same height is not counted twice.
        if ((y < yj) == (y < yi))
            continue;
        // A rise of 1 to 15 would become 0 in the shift below and divide by zero. Such an edge,
        // less than a sixteenth of a unit high, flips both counters wherever it lies. The unsigned
        // cast turns negative differences into large numbers, and those go on to the division.
        if (static_cast<uint32_t>(yj - yi) <= 15)
        {
            atOrRight = !atOrRight;
            strictlyRight = !strictlyRight;
            continue;
        }
        const int32_t xj = points[j].x.Raw() >> 8;
        const int32_t xi = points[i].x.Raw() >> 8;
        // The slope dx/dy times 256. With dx = 2.0 (512) and dy = 4.0 (1024), t is 8192 / 64 =
        // 128; one unit above point i the crossing lies 256 * 128 >> 8 = 128, or 0.5, to its
        // right.
        const int64_t t = (int64_t(xj - xi) * 16) / ((yj - yi) >> 4);
        const int64_t xc = ((int64_t(y - yi) * t) >> 8) + xi;
        if (xc >= x0)
        {
            atOrRight = !atOrRight;
            if (xc > x0)
                strictlyRight = !strictlyRight;
        }
    }
    // On the right side of a box only the first counter is odd; on the left side the first flips
    // twice and only the second is odd. Either one is enough.
    return atOrRight || strictlyRight;
}

int CShape::Serialize(IFile* file, bool isWriting)
{
    SerializeHelper2 helper(file, isWriting);
    int count = points.GetCount();
    helper.Serialize(count);
    if (!isWriting)
    {
        // The count is already in its local, so clearing does not lose it, and a refused count
        // leaves an empty shape. Each point takes 8 bytes, four per coordinate.
        Clear();
        if (!IsReadableCount(helper, count, 8))
            return 0;
    }
    for (int i = 0; i < count && helper.IsComplete(); i++)
    {
        TVector2D_16 point = isWriting ? points[i] : TVector2D_16();
        helper.Serialize(point);
        if (!isWriting)
            AddPoint(point);
    }
    if (!isWriting && count > 0)
        CreateShape();
    return helper.IsComplete() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// CObjectWithShape

CObjectWithShape::CObjectWithShape(CGameBase* gameObject)
    : CBaseObject(gameObject), rotation(FIXED_FLOAT_16(), ONE), shapeKind(SHAPE_KIND_POLYGON)
{
    flags |= OBJECT_FLAG_SHAPE;
}

CObjectWithShape::~CObjectWithShape() {}

void CObjectWithShape::Draw(IDibBitmap* /*target*/) {}

// Gives the rotator only when both of its tables are present, so callers check one pointer and may
// then index either table.
const CQuandelImageRotatorScaler* CObjectWithShape::Rotator() const
{
    IGameServices* services = GetGameServices(game);
    const CQuandelImageRotatorScaler* rotator = services ? services->GetRotator() : nullptr;
    return rotator && rotator->sinTable65536 && rotator->cosTable65536 ? rotator : nullptr;
}

bool CObjectWithShape::IsUnrotated() const
{
    return rotation.x.Raw() == 0 && rotation.y == ONE;
}

// Applies the turn to a vector. With rotation (1, 0) the vector (3, 0) becomes (0, -3), and
// TurnBack leads it back to (3, 0). Both rely on rotation having length 1; otherwise they would
// scale as well as turn.
TVector2D_16 CObjectWithShape::Turn(const TVector2D_16& v) const
{
    return TVector2D_16(rotation.y * v.x + rotation.x * v.y, rotation.y * v.y - rotation.x * v.x);
}

TVector2D_16 CObjectWithShape::TurnBack(const TVector2D_16& v) const
{
    return TVector2D_16(rotation.y * v.x - rotation.x * v.y, rotation.y * v.y + rotation.x * v.x);
}

// Three right angles in a closed outline of four points leave only a right angle for the fourth.
// The sides must also run along the axes, because the short paths use the bounds in place of the
// outline; a square standing on its corner stays a polygon.
void CObjectWithShape::DetectRectangle()
{
    if (shape.GetCount() != 4)
        return;
    for (int i = 0; i < 3; i++)
        if (Dot(shape.GetEdge(i), shape.GetEdge(i + 1)) != 0)
            return;
    const TVector2D_16 e0 = shape.GetEdge(0), e1 = shape.GetEdge(1);
    const FIXED_FLOAT_16 zero;
    if ((e0.x == zero && e1.y == zero) || (e0.y == zero && e1.x == zero))
        shapeKind = SHAPE_KIND_RECTANGLE;
}

void CObjectWithShape::SetShape(const CQuandelArray<TVector2D_16>& points)
{
    SetShape(points.GetData(), points.GetCount());
}

// A new outline starts unturned and as a polygon, and DetectRectangle may then narrow the kind.
// Any turn set earlier is lost, so angles have to be applied afterwards.
void CObjectWithShape::SetShape(const TVector2D_16* points, int count)
{
    shape.Clear();
    rotation = TVector2D_16(FIXED_FLOAT_16(), ONE);
    shapeKind = SHAPE_KIND_POLYGON;
    for (int i = 0; i < count; i++)
        shape.AddPoint(points[i]);
    if (shape.CreateShape())
        DetectRectangle();
}

void CObjectWithShape::SetShape(FIXED_FLOAT_16 radius)
{
    shape.Clear();
    rotation = TVector2D_16(FIXED_FLOAT_16(), ONE);
    const CQuandelImageRotatorScaler* rotator = Rotator();
    // Without the tables no vertices can be made and the outline stays empty.
    if (!rotator)
        return;
    for (int k = 0; k < CIRCLE_VERTICES; k++)
    {
        const int index = rotator->GetLookupIndex(FIXED_FLOAT::FromInt(15 * k));
        const FIXED_FLOAT_16 s = FIXED_FLOAT_16::FromRaw(rotator->sinTable65536[index]);
        const FIXED_FLOAT_16 c = FIXED_FLOAT_16::FromRaw(rotator->cosTable65536[index]);
        // For k = 0 the sine is 0 and the cosine 1, so vertex 0 is (0, radius). The circle tests
        // read the radius from its y, so this vertex has to come first.
        shape.AddPoint(TVector2D_16(-(radius * s), radius * c));
    }
    if (shape.CreateShape())
        shapeKind = SHAPE_KIND_CIRCLE;
}

// Works on the stored vertices, along the shape's own axes and before any turn. SetPoint marks the
// bounds stale, so the next query recomputes them.
void CObjectWithShape::MirrorShape(bool horizontally, bool vertically)
{
    for (int i = 0; i < shape.GetCount(); i++)
    {
        TVector2D_16 p = shape.GetPoint(i);
        if (horizontally)
            p.x = -p.x;
        if (vertically)
            p.y = -p.y;
        shape.SetPoint(p, i);
    }
}

void CObjectWithShape::RotateShape(FIXED_FLOAT_16 degrees)
{
    const FIXED_FLOAT e = ReduceTableAngle(degrees);
    const CQuandelImageRotatorScaler* rotator = Rotator();
    if (e.Raw() == 0 || !rotator)
        return;
    const int index = rotator->GetLookupIndex(e);
    const FIXED_FLOAT_16 s = FIXED_FLOAT_16::FromRaw(rotator->sinTable65536[index]);
    const FIXED_FLOAT_16 c = FIXED_FLOAT_16::FromRaw(rotator->cosTable65536[index]);
    // Adds the angle to the present turn by the sum formulas for sine and cosine. From the
    // unturned (0, 1) this gives (-s, c), the same vector SetShapeAngle sets.
    rotation = TVector2D_16(rotation.x * c - rotation.y * s, rotation.y * c + rotation.x * s);
    // Fixed-point products lose a little each time; without this, many small turns would slowly
    // shrink or stretch the shape.
    rotation.Normalize();
}

// Sets the turn outright where RotateShape adds to it, so repeated calls do not build up. Without
// a rotator the present turn stays.
void CObjectWithShape::SetShapeAngle(FIXED_FLOAT_16 degrees)
{
    const CQuandelImageRotatorScaler* rotator = Rotator();
    if (!rotator)
        return;
    const int index = rotator->GetLookupIndex(ReduceTableAngle(degrees));
    rotation = TVector2D_16(-FIXED_FLOAT_16::FromRaw(rotator->sinTable65536[index]),
                            FIXED_FLOAT_16::FromRaw(rotator->cosTable65536[index]));
    rotation.Normalize();
}

// Leads the vector back to degrees from 0 up to but not including 360. Unturned, (0, 1) gives -90
// from atan2, 270 after the full turn is added, 360 after the 90, and then 0. For (1, 0) atan2
// gives 0 and the result is 90.
FIXED_FLOAT_16 CObjectWithShape::GetShapeAngle() const
{
    const double radians = std::atan2(-rotation.y.ToDouble(), rotation.x.ToDouble());
    FIXED_FLOAT_16 a = FIXED_FLOAT_16::FromDouble(radians / (2.0 * PI) * 360.0);
    const FIXED_FLOAT_16 full = FIXED_FLOAT_16::FromInt(360);
    if (rotation.y > FIXED_FLOAT_16())
        a += full;
    a += FIXED_FLOAT_16::FromInt(90);
    // Needed for (-1, 0): atan2 of minus zero and -1 gives -180, the 90 makes it -90, and this
    // brings it to 270.
    if (a < FIXED_FLOAT_16())
        a += full;
    if (a >= full)
        a -= full;
    return a;
}

// Gives the size of the unturned shape with both lengths made positive, unlike BoundingRect, where
// a height of 8 is stored as -8.
TRect2D_16 CObjectWithShape::GetShapeBounds() const
{
    const TRect2D_16& b = shape.BoundingRect();
    TRect2D_16 result;
    result.width = b.width < FIXED_FLOAT_16() ? -b.width : b.width;
    result.height = b.height < FIXED_FLOAT_16() ? -b.height : b.height;
    return result;
}

TVector2D_16 CObjectWithShape::GetVertex(int index) const
{
    // A bad index also calls SetFinished on the game, so callers must stay below the vertex count
    // and not probe for the end.
    if (index < 0 || index >= shape.GetCount())
    {
        if (game)
            game->SetFinished(0);
        return TVector2D_16();
    }
    return position + Turn(shape.GetPoint(index));
}

// An edge is a difference of two vertices, so it is turned but the position is not added.
TVector2D_16 CObjectWithShape::GetEdge(int index) const
{
    return Turn(shape.GetEdge(index));
}

TRect2D_16 CObjectWithShape::GetBoundingRect() const
{
    TRect2D_16 rect;
    // Turning a circle does not change its extent, so its stored bounds serve at any angle. Other
    // turned shapes need every vertex turned: a square of side 2 at 45 degrees is about 2.83 wide.
    if (IsUnrotated() || shapeKind == SHAPE_KIND_CIRCLE)
        rect = shape.BoundingRect();
    else if (shape.GetCount() > 0)
    {
        TVector2D_16 first = Turn(shape.GetPoint(0));
        FIXED_FLOAT_16 minX = first.x, maxX = first.x, minY = first.y, maxY = first.y;
        for (int i = 1; i < shape.GetCount(); i++)
        {
            const TVector2D_16 p = Turn(shape.GetPoint(i));
            minX = p.x < minX ? p.x : minX;
            maxX = p.x > maxX ? p.x : maxX;
            minY = p.y < minY ? p.y : minY;
            maxY = p.y > maxY ? p.y : maxY;
        }
        rect.x = minX;
        rect.y = maxY;
        rect.width = maxX - minX;
        rect.height = minY - maxY;
    }
    rect.x += position.x;
    rect.y += position.y;
    return rect;
}

bool CObjectWithShape::IsPointInObject(const TVector2D_16& point) const
{
    // The point is brought into the shape's own frame, which costs one turn instead of one for
    // each vertex.
    TVector2D_16 q = point - position;
    if (!IsUnrotated())
        q = TurnBack(q);
    return shape.IsPointInShape(q);
}

bool CObjectWithShape::IntersectsAABB(const TVector2D_16& centre, FIXED_FLOAT_16 halfWidth,
                                      FIXED_FLOAT_16 halfHeight) const
{
    const TVector2D_16 d = centre - position;
    const int count = shape.GetCount();
    if (shapeKind == SHAPE_KIND_CIRCLE && count > 0)
    {
        // The circle's centre is the origin here. dx and dy are the gaps from it to the nearest
        // side of the box, 0 where the box spans it: a box centred at x = 5 with half width 2
        // leaves a gap of 3, which a radius of 3 just reaches.
        const int64_t r = Whole(shape.GetPoint(0).y);
        int64_t dx = 0, dy = 0;
        if ((d.x - halfWidth).Raw() > 0)
            dx = Whole(d.x - halfWidth);
        else if ((d.x + halfWidth).Raw() < 0)
            dx = Whole(d.x + halfWidth);
        if ((d.y + halfHeight).Raw() < 0)
            dy = Whole(d.y + halfHeight);
        else if ((d.y - halfHeight).Raw() > 0)
            dy = Whole(d.y - halfHeight);
        return r * r >= dx * dx + dy * dy;
    }
    if (shapeKind == SHAPE_KIND_RECTANGLE && IsUnrotated() && count > 0)
    {
        const TRect2D_16& b = shape.BoundingRect();
        const int64_t halfW = b.width.Raw() >> 1, halfH = b.height.Raw() >> 1;
        // Two boxes overlap on an axis when their centres are no further apart than the sum of the
        // half sizes.
        if (Abs64(int64_t(b.x.Raw()) + halfW - d.x.Raw()) > halfW + halfWidth.Raw())
            return false;
        // halfH is negative, so subtracting it adds the half height. With y = 5 and height -8,
        // halfH is -4 and the middle is at 1.
        return Abs64(int64_t(b.y.Raw()) + halfH - d.y.Raw()) <= int64_t(halfHeight.Raw()) - halfH;
    }
    for (int i = 0; i < count; i++)
    {
        const TVector2D_16 h = Halved(GetEdge(i));
        const TVector2D_16 m = Turn(shape.GetPoint(i)) + h;
        const TVector2D_16 dm = m - d;
        const int64_t hx = Abs64(h.x.Raw()), hy = Abs64(h.y.Raw());
        // First the two axes of the box: h is half the edge and dm leads from the box centre to
        // the middle of the edge, so no overlap on either axis rules this edge out.
        if (Abs64(dm.x.Raw()) > halfWidth.Raw() + hx || Abs64(dm.y.Raw()) > halfHeight.Raw() + hy)
            continue;
        // Then the axis across the edge. The box's reach along it is compared with the distance of
        // the box centre from the edge's line, both scaled by the length of h, so no division is
        // needed.
        const int64_t cross = Abs64(Product8(dm.x.Raw(), h.y.Raw()) - Product8(h.x.Raw(), dm.y.Raw()));
        if (cross <= Product8(halfHeight.Raw(), hx) + Product8(halfWidth.Raw(), hy))
            return true;
    }
    return false;
}

bool CObjectWithShape::IntersectsCircle(const TVector2D_16& centre, FIXED_FLOAT_16 radius) const
{
    // The centre is moved into the shape's frame, so a rectangle can be compared with its plain
    // bounds even when it is turned.
    const TVector2D_16 l = TurnBack(centre - position);
    const int count = shape.GetCount();
    const int64_t r2 = Square(Whole(radius));
    if (shapeKind == SHAPE_KIND_RECTANGLE && count > 0)
    {
        const TRect2D_16& b = shape.BoundingRect();
        int64_t dx = 0, dy = 0;
        if (l.x < b.x)
            dx = Whole(b.x - l.x);
        else if (l.x > b.x + b.width)
            dx = Whole(l.x - b.x - b.width);
        if (l.y > b.y)
            dy = Whole(b.y - l.y);
        else if (l.y < b.y + b.height)
            dy = Whole(l.y - b.y - b.height);
        return r2 >= dx * dx + dy * dy;
    }
    // The radii are added before rounding, so their fractions count: 1.5 and 1.5 reach 3, where
    // rounding each first would give 2.
    if (shapeKind == SHAPE_KIND_CIRCLE && count > 0)
        return Square(Whole(radius + shape.GetPoint(0).y)) >= Square(Whole(l.x)) + Square(Whole(l.y));
    for (int i = 0; i < count; i++)
    {
        const TVector2D_16 s = shape.GetPoint(i);
        const TVector2D_16 d = shape.GetEdge(i);
        const TVector2D_16 u = UnitAlong(d);
        const TVector2D_16 ls = l - s;
        // w is how far along the edge the centre lies and p how far to its side. For an edge from
        // (0, 0) to (10, 0) and a centre at (13, 4), the overshoot is 3 and p is 4, so 9 + 16 = 25
        // and a radius of 5 touches.
        const int64_t w = Dot(u, ls);
        const int64_t p = int64_t((u.x * ls.y).Raw()) - (u.y * ls.x).Raw();
        if (r2 >= Overshoot(w, Dot(u, d)) + Square(p >> 16))
            return true;
    }
    return false;
}

// The section runs from centre - halfVector to centre + halfVector. Both vectors are turned into
// the shape's frame once, and the stored vertices can then be used as they are.
bool CObjectWithShape::IntersectsSection(const TVector2D_16& centre, const TVector2D_16& halfVector) const
{
    const TVector2D_16 p = TurnBack(centre - position);
    const TVector2D_16 q = TurnBack(halfVector);
    const int count = shape.GetCount();
    const int64_t qx = Abs64(q.x.Raw()), qy = Abs64(q.y.Raw());
    if (shapeKind == SHAPE_KIND_CIRCLE && count > 0)
    {
        const FIXED_FLOAT_16 r = shape.GetPoint(0).y;
        const TVector2D_16 u = UnitAlong(q);
        // From the start of the section, p - q, to the circle's centre at the origin. The whole
        // section is 2q long, hence q + q below.
        const TVector2D_16 v = q - p;
        const int64_t w = Dot(u, v);
        const int64_t across = int64_t((u.x * v.y).Raw()) - (u.y * v.x).Raw();
        return Square(Whole(r)) >= Overshoot(w, Dot(u, q + q)) + Square(across >> 16);
    }
    if (shapeKind == SHAPE_KIND_RECTANGLE && count > 0)
    {
        const TRect2D_16& b = shape.BoundingRect();
        const int64_t halfW = b.width.Raw() >> 1, halfH = b.height.Raw() >> 1;
        const int64_t dx = int64_t(p.x.Raw()) - b.x.Raw() - halfW;
        if (Abs64(dx) > qx + halfW)
            return false;
        const int64_t dy = int64_t(p.y.Raw()) - b.y.Raw() - halfH;
        if (Abs64(dy) > qy - halfH)
            return false;
        // The last axis is the one across the section. As halfH is negative, -halfH makes both
        // terms on the left positive: together they are the rectangle's reach along that axis.
        return Product8(-halfH, qx) + Product8(halfW, qy) >=
               Abs64(Product8(dx, q.y.Raw()) - Product8(dy, q.x.Raw()));
    }
    for (int i = 0; i < count; i++)
    {
        const TVector2D_16 eh = Halved(shape.GetEdge(i));
        const TVector2D_16 d = shape.GetPoint(i) + eh - p;
        const int64_t ehx = Abs64(eh.x.Raw()), ehy = Abs64(eh.y.Raw());
        // More than a shortcut: for two pieces on one line all the products below are 0 and would
        // pass, so only this test tells whether they overlap.
        if (Abs64(d.x.Raw()) > qx + ehx || Abs64(d.y.Raw()) > qy + ehy)
            continue;
        // Two segments cross when the meeting point of their lines lies within half a length of
        // both middles, one comparison for each. With q = (2, 0), eh = (0, 1) and d = (1, 0), k is
        // 2 against 1 and 0, so they cross.
        const int64_t k = Abs64(Product8(eh.y.Raw(), q.x.Raw()) - Product8(eh.x.Raw(), q.y.Raw()));
        if (k >= Abs64(Product8(d.x.Raw(), eh.y.Raw()) - Product8(eh.x.Raw(), d.y.Raw())) &&
            k >= Abs64(Product8(d.x.Raw(), q.y.Raw()) - Product8(d.y.Raw(), q.x.Raw())))
            return true;
    }
    return false;
}

bool CObjectWithShape::IntersectsObject(const CObjectWithShape* other) const
{
    if (!other)
        return false;
    if (other->shapeKind == SHAPE_KIND_CIRCLE)
    {
        // The bounds of a circle are centred on it and half their width is the radius, since the
        // 15 degree steps include the four axis points.
        const TRect2D_16 b = other->GetBoundingRect();
        const FIXED_FLOAT_16 halfW = FIXED_FLOAT_16::FromRaw(b.width.Raw() >> 1);
        const FIXED_FLOAT_16 halfH = FIXED_FLOAT_16::FromRaw(b.height.Raw() >> 1);
        return IntersectsCircle(TVector2D_16(b.x + halfW, b.y + halfH), halfW);
    }
    if (other->shapeKind == SHAPE_KIND_RECTANGLE && other->IsUnrotated())
    {
        const TRect2D_16 b = other->GetBoundingRect();
        const FIXED_FLOAT_16 halfW = FIXED_FLOAT_16::FromRaw(b.width.Raw() >> 1);
        const FIXED_FLOAT_16 halfH = FIXED_FLOAT_16::FromRaw(b.height.Raw() >> 1);
        // halfH carries the negative sign of the height: adding it to y gives the middle, and it
        // is negated for the box test, which expects a positive half height.
        return IntersectsAABB(TVector2D_16(b.x + halfW, b.y + halfH), halfW, -halfH);
    }
    // The other is a general shape here, so handing the question over ends
    // in one of the two short paths above.
    if (shapeKind == SHAPE_KIND_CIRCLE || (shapeKind == SHAPE_KIND_RECTANGLE && IsUnrotated()))
        return other->IntersectsObject(this);
    for (int i = 0; i < shape.GetCount(); i++)
    {
        // Each edge is passed on in world coordinates as its middle and half vector. A turned
        // rectangle on the other side still answers by its own short path.
        const TVector2D_16 h = Halved(GetEdge(i));
        if (other->IntersectsSection(GetVertex(i) + h, h))
            return true;
    }
    return false;
}

bool CObjectWithShape::SerializeShapeFields(SerializeHelper2& helper)
{
    helper.Serialize(shapeKind);
    helper.Serialize(rotation);
    return helper.IsComplete();
}

int CObjectWithShape::SerializeUsedForLoadingLevel(IFile* file, bool isWriting)
{
    if (CBaseObject::SerializeUsedForLoadingLevel(file, isWriting) != 1)
        return 0;
    SerializeHelper2 helper(file, isWriting);
    // Read and then replaced: setting the shape unturns it.
    helper.Serialize(rotation.x);
    helper.Serialize(rotation.y);
    int count = shape.GetCount();
    helper.Serialize(count);
    if (!IsReadableCount(helper, count, 8))
    {
        EngineLog(LOG_ERROR, "Objects", "%s: %d shape vertices in the layout record",
                  identifier.GetDataConst(), count);
        return 0;
    }
    if (isWriting)
    {
        for (int i = 0; i < count; i++)
        {
            TVector2D_16 p = shape.GetPoint(i);
            helper.Serialize(p.x);
            helper.Serialize(p.y);
        }
    }
    else
    {
        // The capacity asked for is at least 1, also when the record has no vertices.
        CQuandelArray<TVector2D_16> points(count > 0 ? count : 1);
        for (int i = 0; i < count && helper.IsComplete(); i++)
        {
            TVector2D_16 p;
            helper.Serialize(p.x);
            helper.Serialize(p.y);
            points.Add(p);
        }
        // Going through SetShape works out the kind and the bounds again, as a layout record
        // stores neither.
        SetShape(points);
    }
    CommonString ignoredText;
    helper.Serialize(ignoredText);
    return FinishRecord(helper, "layout record");
}

// A saved game, unlike a layout, brings back the kind and the turn. The vertices are therefore
// read straight into the shape; SetShape would reset both.
int CObjectWithShape::Serialize(IFile* file, bool isWriting)
{
    if (CBaseObject::Serialize(file, isWriting) != 1)
        return 0;
    SerializeHelper2 helper(file, isWriting);
    if (!SerializeShapeFields(helper))
        return FinishRecord(helper, "shape record");
    if (shape.Serialize(file, isWriting) != 1)
    {
        if (!isWriting)
            EngineLog(LOG_ERROR, "Objects", "%s: shape vertices cut short or damaged",
                      identifier.GetDataConst());
        return 0;
    }
    // The short paths read the radius and the bounds from the vertices.
    if (!isWriting && (shapeKind < SHAPE_KIND_RECTANGLE || shapeKind > SHAPE_KIND_POLYGON ||
                       (shapeKind != SHAPE_KIND_POLYGON && shape.GetCount() == 0)))
    {
        // Refused are kinds outside the known range, and circles or rectangles without vertices.
        // An empty polygon is allowed, since its loops simply run no times.
        EngineLog(LOG_ERROR, "Objects", "%s: shape kind %d with %d vertices", identifier.GetDataConst(),
                  shapeKind, shape.GetCount());
        return 0;
    }
    return 1;
}
