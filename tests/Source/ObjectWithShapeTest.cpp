/*
 * Checks how a shaped object classifies its outline, turns and places it, answers hit queries and
 * survives saving, with expected values worked out by hand. Outlines are stored unturned; a
 * direction vector and a position are applied to them when vertices, bounds or intersections are
 * asked for. Tests build objects directly or through the fixture's factory, all tied to a game
 * object that records a fatal error as being finished. The larger tests walk tables of cases and
 * name the current row in the trace. Several expectations rest on rectangles and circles counting
 * as filled, while general polygons count as bare outlines.
 */
#include "ObjectWithShape.h"

#include "LogCapture.h"
#include "WorldTestGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace world_test;

namespace
{

// The square -10..10 x -10..10 about the position.
const TVector2D_16 SQUARE[] = {V(-10, 10), V(10, 10), V(10, -10), V(-10, -10)};
// The same outline with a fifth vertex on its top edge: a general polygon.
const TVector2D_16 SQUARE_AS_POLYGON[] = {V(-10, 10), V(0, 10), V(10, 10), V(10, -10), V(-10, -10)};
// A small general polygon -2..2 x -2..2.
const TVector2D_16 SMALL_POLYGON[] = {V(-2, 2), V(0, 2), V(2, 2), V(2, -2), V(-2, -2)};
// The same outline as SMALL_POLYGON without the extra vertex on the top edge, so it is classed as
// a rectangle and takes the other intersection path.
const TVector2D_16 SMALL_SQUARE[] = {V(-2, 2), V(2, 2), V(2, -2), V(-2, -2)};

// Holds the game that the shaped objects point to. Objects are locals of the test body, so they
// are destroyed before this member is.
class ObjectWithShapeTest : public ::testing::Test
{
protected:
    // Outlines that Make can build. Square and SquarePolygon cover the same area, as do
    // SmallSquare and SmallPolygon, so a differing answer within a pair comes from the shape kind
    // alone.
    enum Kind
    {
        Square,
        SquarePolygon,
        SmallPolygon,
        SmallSquare,
        Circle5,
        Circle2,
        Square45
    };
    // Builds an object of the given kind at the given position; the caller owns it, and the
    // fixture's game must outlive it.
    std::unique_ptr<CObjectWithShape> Make(Kind kind, TVector2D_16 position = TVector2D_16())
    {
        std::unique_ptr<CObjectWithShape> object(new CObjectWithShape(&game));
        switch (kind)
        {
        case Square:
            object->SetShape(SQUARE, 4);
            break;
        case SquarePolygon:
            object->SetShape(SQUARE_AS_POLYGON, 5);
            break;
        case SmallPolygon:
            object->SetShape(SMALL_POLYGON, 5);
            break;
        case SmallSquare:
            object->SetShape(SMALL_SQUARE, 4);
            break;
        case Circle5:
            object->SetShape(F(5));
            break;
        case Circle2:
            object->SetShape(F(2));
            break;
        case Square45:
            object->SetShape(SQUARE, 4);
            // The angle has to follow SetShape, which resets the direction to unturned; in the
            // other order this would be a plain Square.
            object->SetShapeAngle(F(45));
            break;
        }
        object->position = position;
        return object;
    }

    CWorldTestGame game;
};

TEST_F(ObjectWithShapeTest, ShapeKindFollowsTheOutline)
{
    const double c = std::sqrt(0.5), s = std::sqrt(0.5);
    // Turns a point clockwise by 45 degrees: (10, 0) becomes about (7.07, -7.07). This yields a
    // true rectangle whose sides are not parallel to the axes.
    auto turned = [&](double x, double y) { return V(x * c + y * s, y * c - x * s); };
    struct Case
    {
        const char* name;
        std::vector<TVector2D_16> points;
        int kind;
    };
    // The first two rows list the same corners in opposite directions, so the winding must not
    // affect the kind. A rectangle needs four vertices, right angles and sides along the axes;
    // each later row breaks at least one of these and falls back to a polygon.
    const Case cases[] = {
        {"axis-aligned rectangle", {V(0, 0), V(10, 0), V(10, -5), V(0, -5)}, SHAPE_KIND_RECTANGLE},
        {"the same rectangle clockwise from its top",
         {V(0, 0), V(0, -5), V(10, -5), V(10, 0)},
         SHAPE_KIND_RECTANGLE},
        {"rectangle turned by 45 degrees",
         {turned(0, 0), turned(10, 0), turned(10, -5), turned(0, -5)},
         SHAPE_KIND_POLYGON},
        {"diamond: right angles, not axis-aligned",
         {V(0, 10), V(10, 0), V(0, -10), V(-10, 0)},
         SHAPE_KIND_POLYGON},
        {"trapezoid", {V(0, 0), V(10, 0), V(8, -5), V(2, -5)}, SHAPE_KIND_POLYGON},
        {"triangle", {V(0, 0), V(10, 0), V(0, -5)}, SHAPE_KIND_POLYGON},
        {"five vertices", {V(-10, 10), V(0, 10), V(10, 10), V(10, -10), V(-10, -10)}, SHAPE_KIND_POLYGON},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        CObjectWithShape object(&game);
        // Turned beforehand so that the V(0, 1) check below proves that SetShape itself resets the
        // direction.
        object.SetShapeAngle(F(30));
        object.SetShape(k.points.data(), static_cast<int>(k.points.size()));
        EXPECT_EQ(object.shapeKind, k.kind);
        EXPECT_EQ(object.rotation, V(0, 1));
        EXPECT_EQ(object.shape.GetCount(), static_cast<int>(k.points.size()));
    }
    CObjectWithShape rectangle(&game);
    rectangle.SetShape(SQUARE, 4);
    // Four sides of 20 give 80. The bounds start at the top left corner with y up, so the height
    // is negative: 10 + (-20) reaches the bottom at -10.
    EXPECT_EQ(rectangle.shape.GetPerimeter(), F(80));
    const TRect2D_16& bounds = rectangle.shape.BoundingRect();
    EXPECT_EQ(bounds.x, F(-10));
    EXPECT_EQ(bounds.y, F(10));
    EXPECT_EQ(bounds.width, F(20));
    EXPECT_EQ(bounds.height, F(-20));
}

TEST_F(ObjectWithShapeTest, CircleIsA24GonFromTheTop)
{
    CObjectWithShape circle(&game);
    circle.SetShape(F(8));
    EXPECT_EQ(circle.shapeKind, SHAPE_KIND_CIRCLE);
    // With 24 vertices the step is 15 degrees, so index 6 is a quarter turn from the first vertex.
    ASSERT_EQ(circle.shape.GetCount(), 24);
    EXPECT_EQ(circle.shape.GetPoint(0), V(0, 8));
    // Clockwise with y up: 90 degrees is on the left.
    EXPECT_EQ(circle.shape.GetPoint(6), V(-8, 0));
    // Unlike BoundingRect, which starts at a corner and has a negative height, this gives 0, 0 for
    // a circle about the origin, with the full diameter, 2 * 8, as a positive width and height.
    const TRect2D_16 bounds = circle.GetShapeBounds();
    EXPECT_EQ(bounds.x, F(0));
    EXPECT_EQ(bounds.y, F(0));
    EXPECT_EQ(bounds.width, F(16));
    EXPECT_EQ(bounds.height, F(16));
}

// The direction vector is (sine, cosine) of the angle: 0 degrees is (0, 1) and 90 degrees is (1,
// 0). Angles beyond a full turn wrap, so 720 must give exactly the direction of 0.
TEST_F(ObjectWithShapeTest, ShapeAngleSetAndTurnedThroughTheTables)
{
    CObjectWithShape object(&game);
    object.SetShape(SQUARE, 4);
    object.SetShapeAngle(F(90));
    EXPECT_EQ(object.rotation, V(1, 0));
    EXPECT_EQ(object.GetShapeAngle(), F(90));
    object.SetShapeAngle(F(0));
    EXPECT_EQ(object.rotation, V(0, 1));
    EXPECT_EQ(object.GetShapeAngle(), F(0));
    object.SetShapeAngle(F(720));
    EXPECT_EQ(object.rotation, V(0, 1));

    object.SetShapeAngle(F(10));
    // Kept for an exact comparison: a full turn must not let rounding creep into the direction.
    const TVector2D_16 before = object.rotation;
    object.RotateShape(F(360));
    EXPECT_EQ(object.rotation, before);
    // 10 - 30 is -20, which must be read back as 340; adding 50 then gives 390, read back as 30.
    // Both wrap directions are covered.
    object.RotateShape(F(-30));
    EXPECT_NEAR(object.GetShapeAngle().ToDouble(), 340.0, 0.02);
    object.RotateShape(F(50));
    EXPECT_NEAR(object.GetShapeAngle().ToDouble(), 30.0, 0.02);
    for (double angle : {0.0, 45.0, 135.0, 180.0, 225.0, 300.0, 359.0})
    {
        object.SetShapeAngle(F(angle));
        EXPECT_NEAR(object.GetShapeAngle().ToDouble(), angle, 0.02) << angle;
        // The angle read back lies below 360, so a full turn is reported as 0.
        EXPECT_LT(object.GetShapeAngle(), F(360));
    }
}

// A vertex is turned first and then moved by the position. Vertex 1 is (20, 0), turned to (0,
// -20), placed at (100, 30); vertex 2 is (20, -10), turned to (-10, -20), placed at (90, 30).
TEST_F(ObjectWithShapeTest, VerticesAndEdgesAreTurnedAndPlaced)
{
    std::unique_ptr<CObjectWithShape> object(new CObjectWithShape(&game));
    const TVector2D_16 points[] = {V(0, 0), V(20, 0), V(20, -10), V(0, -10)};
    object->SetShape(points, 4);
    object->SetShapeAngle(F(90));
    object->position = V(100, 50);
    // A quarter turn clockwise: (x, y) becomes (y, -x).
    EXPECT_EQ(object->GetVertex(1), V(100, 30));
    EXPECT_EQ(object->GetVertex(2), V(90, 30));
    // An edge is the difference between neighbouring vertices, so it is turned but the position
    // cancels out.
    EXPECT_EQ(object->GetEdge(0), V(0, -20));
    // Mirroring changes the stored, unturned points and leaves the direction alone. Index 1 still
    // refers to the same corner, now with its x negated.
    object->MirrorShape(true, false);
    EXPECT_EQ(object->shape.GetPoint(1), V(-20, 0));
    EXPECT_EQ(object->rotation, V(1, 0));
}

TEST_F(ObjectWithShapeTest, VertexOutsideTheShapeEndsTheGame)
{
    std::unique_ptr<CObjectWithShape> object = Make(Square, V(5, 5));
    EXPECT_FALSE(game.IsFinished());
    // The last valid index: (-10, -10) plus the position (5, 5). It must not end the game.
    EXPECT_EQ(object->GetVertex(3), V(-5, -5));
    EXPECT_FALSE(game.IsFinished());
    // A bad index yields a zero vector without the position added; otherwise the result here would
    // be (5, 5).
    EXPECT_EQ(object->GetVertex(-1), TVector2D_16());
    EXPECT_TRUE(game.IsFinished());
    // The first game is already finished and could no longer show that an index one past the end
    // has the same effect, so a second one is used.
    CWorldTestGame other;
    CObjectWithShape second(&other);
    second.SetShape(SQUARE, 4);
    EXPECT_EQ(second.GetVertex(4), TVector2D_16());
    EXPECT_TRUE(other.IsFinished());
}

// Touching the left or right side counts as inside, and 0.01 beyond does not. The sides belong to
// the object's own frame: after a quarter turn the left side lies at y = 0 and the right side at y
// = -20, which is why the turned rows vary y.
TEST_F(ObjectWithShapeTest, PointsOnTheLeftAndRightEdgesAreInside)
{
    struct Case
    {
        const char* name;
        double angle;
        TVector2D_16 point;
        bool inside;
    };
    // The rectangle 0..20 x -10..0 turned by 90 degrees covers -10..0 x -20..0.
    const Case cases[] = {
        {"centre", 0, V(10, -5), true},
        {"left edge", 0, V(0, -5), true},
        {"right edge", 0, V(20, -5), true},
        {"just right of it", 0, V(20.01, -5), false},
        {"just left of it", 0, V(-0.01, -5), false},
        {"above", 0, V(10, 1), false},
        {"turned: centre", 90, V(-5, -10), true},
        {"turned: its left edge", 90, V(-5, 0), true},
        {"turned: its right edge", 90, V(-5, -20), true},
        {"turned: past its right edge", 90, V(-5, -20.01), false},
        {"turned: where it lay unturned", 90, V(10, -5), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CObjectWithShape object(&game);
        const TVector2D_16 points[] = {V(0, 0), V(20, 0), V(20, -10), V(0, -10)};
        object.SetShape(points, 4);
        object.SetShapeAngle(F(c.angle));
        EXPECT_EQ(object.IsPointInObject(c.point), c.inside);
    }
    // An object that was never given an outline has no vertices, and the query must answer no
    // instead of reading one.
    CObjectWithShape empty(&game);
    EXPECT_FALSE(empty.IsPointInObject(V(0, 0)));
}

TEST_F(ObjectWithShapeTest, BoundingRectangleFollowsTheTurnExceptForCircles)
{
    std::unique_ptr<CObjectWithShape> square = Make(Square, V(100, 0));
    TRect2D_16 rect = square->GetBoundingRect();
    EXPECT_EQ(rect.x, F(90));
    EXPECT_EQ(rect.y, F(10));
    EXPECT_EQ(rect.width, F(20));
    EXPECT_EQ(rect.height, F(-20));
    square->SetShapeAngle(F(45));
    rect = square->GetBoundingRect();
    // Half the diagonal of the square, about 14.14. The left side moves from 90 to about 85.86 and
    // the width grows from 20 to about 28.28; the sizes get twice the tolerance of the corner.
    const double half = 10 * std::sqrt(2.0);
    EXPECT_NEAR(rect.x.ToDouble(), 100 - half, 0.01);
    EXPECT_NEAR(rect.y.ToDouble(), half, 0.01);
    EXPECT_NEAR(rect.width.ToDouble(), 2 * half, 0.02);
    EXPECT_NEAR(rect.height.ToDouble(), -2 * half, 0.02);

    std::unique_ptr<CObjectWithShape> circle = Make(Circle5, V(0, 20));
    const TRect2D_16 unturned = circle->GetBoundingRect();
    // Turning a circle must not shift its box at all, hence exact comparisons: centre 20 plus
    // radius 5 puts the top at 25.
    circle->SetShapeAngle(F(30));
    rect = circle->GetBoundingRect();
    EXPECT_EQ(rect.x, unturned.x);
    EXPECT_EQ(rect.y, F(25));
    EXPECT_EQ(rect.width, F(10));
    EXPECT_EQ(rect.height, F(-10));
}

TEST_F(ObjectWithShapeTest, IntersectionTestsByShapeKind)
{
    enum Query
    {
        Box,
        Circle,
        Section
    };
    // One shape at the origin and one query against it. The meaning of size depends on the query,
    // and a circle ignores its y.
    struct Case
    {
        const char* name;
        Kind kind;
        Query query;
        TVector2D_16 centre;
        TVector2D_16 size; // half extents, radius in x, or the half vector
        bool hits;
    };
    // Touching counts as a hit: a box at 12 with half extent 2 just reaches the edge at 10. A
    // query wholly inside a polygon misses because no edge is crossed. A turned rectangle behaves
    // like a polygon for boxes, so the box inside it misses too. Its corner is at 14.14; the
    // circle at 16 lies 1.31 beyond both sides in the rectangle's frame, and even as whole units,
    // 1 and 1, that is 1.41 away, more than the radius.
    const Case cases[] = {
        // Circles against a rectangle measure whole units: 1.9 beyond is 1.
        {"circle 1.9 beyond a rectangle's edge", Square, Circle, V(11.9, 0), V(1, 0), true},
        {"circle 2.0 beyond a rectangle's edge", Square, Circle, V(12, 0), V(1, 0), false},
        {"circle over a rectangle's corner", Square, Circle, V(10.5, 10.5), V(1, 0), true},
        {"circle inside a rectangle", Square, Circle, V(0, 0), V(1, 0), true},
        {"circle inside a polygon", SquarePolygon, Circle, V(0, 0), V(1, 0), false},
        {"circle across a polygon's edge", SquarePolygon, Circle, V(11, 0), V(2, 0), true},
        {"circle past a polygon's corner", SquarePolygon, Circle, V(12, 12), V(2, 0), false},
        {"circle against a circle", Circle5, Circle, V(7, 0), V(2, 0), true},
        {"circle apart from a circle", Circle5, Circle, V(8, 0), V(2, 0), false},
        // The turned rectangle is tested in its own frame.
        {"circle at a turned rectangle's corner", Square45, Circle, V(14, 0), V(1, 0), true},
        {"circle at the unturned rectangle's place", Square, Circle, V(14, 0), V(1, 0), false},
        {"circle past a turned rectangle's corner", Square45, Circle, V(16, 0), V(1, 0), false},

        {"small box inside a rectangle", Square, Box, V(0, 0), V(2, 2), true},
        {"small box inside a polygon", SquarePolygon, Box, V(0, 0), V(2, 2), false},
        {"box across a polygon's edge", SquarePolygon, Box, V(10, 0), V(2, 2), true},
        {"box touching a rectangle", Square, Box, V(12, 0), V(2, 2), true},
        {"box beside a rectangle", Square, Box, V(13, 0), V(2, 2), false},
        {"box touching a circle", Circle5, Box, V(7, 0), V(2, 2), true},
        {"box apart from a circle", Circle5, Box, V(0, 9), V(2, 2), false},
        {"box at a turned rectangle's corner", Square45, Box, V(14, 0), V(1, 1), true},
        {"box inside a turned rectangle", Square45, Box, V(0, 0), V(1, 1), false},

        {"section crossing a polygon's edge", SquarePolygon, Section, V(-10, 0), V(5, 0), true},
        {"section inside a polygon", SquarePolygon, Section, V(0, 0), V(2, 0), false},
        {"section beside a polygon", SquarePolygon, Section, V(-14, 0), V(3, 0), false},
        {"section inside a rectangle", Square, Section, V(0, 0), V(2, 0), true},
        {"section beside a rectangle", Square, Section, V(0, 14), V(5, 0), false},
        {"section through a circle", Circle5, Section, V(0, 0), V(10, 0), true},
        {"section passing a circle closely", Circle5, Section, V(0, 4.5), V(10, 0), true},
        {"section passing a circle", Circle5, Section, V(0, 6), V(10, 0), false},
        {"section ending before a circle", Circle5, Section, V(-20, 0), V(5, 0), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CObjectWithShape> object = Make(c.kind);
        bool hits = false;
        if (c.query == Box)
            hits = object->IntersectsAABB(c.centre, c.size.x, c.size.y);
        else if (c.query == Circle)
            hits = object->IntersectsCircle(c.centre, c.size.x);
        else
            hits = object->IntersectsSection(c.centre, c.size);
        EXPECT_EQ(hits, c.hits);
        // Moving both leaves the answer.
        object->position += V(300, -200);
        // Only the centre is shifted; half extents, radius and half vector are relative and stay
        // as they are.
        if (c.query == Box)
            hits = object->IntersectsAABB(c.centre + V(300, -200), c.size.x, c.size.y);
        else if (c.query == Circle)
            hits = object->IntersectsCircle(c.centre + V(300, -200), c.size.x);
        else
            hits = object->IntersectsSection(c.centre + V(300, -200), c.size);
        EXPECT_EQ(hits, c.hits) << "moved";
    }
}

TEST_F(ObjectWithShapeTest, ObjectPairsGiveOneAnswerWhicheverIsAsked)
{
    struct Case
    {
        const char* name;
        Kind first;
        Kind second;
        TVector2D_16 offset; // of the second
        bool hits;
    };
    // The half extents 10 and 2 sum to 12, so 11 overlaps and 13 does not; circles of 5 and 2 meet
    // at exactly 7. Against the turned corner at 14.14, a small shape at 13 starts at 11 and hits,
    // while at 17 it starts at 15 and misses.
    const Case cases[] = {
        {"rectangles overlapping", Square, SmallSquare, V(11, 0), true},
        {"rectangles apart", Square, SmallSquare, V(13, 0), false},
        {"rectangle and circle overlapping", Square, Circle2, V(11, 0), true},
        {"rectangle and circle apart", Square, Circle2, V(13, 0), false},
        {"circles overlapping", Circle5, Circle2, V(7, 0), true},
        {"circles apart", Circle5, Circle2, V(8, 0), false},
        {"polygon and circle across its edge", SquarePolygon, Circle2, V(11, 0), true},
        {"polygon and circle apart", SquarePolygon, Circle2, V(13, 0), false},
        {"polygon wholly inside a polygon", SquarePolygon, SmallPolygon, V(0, 0), false},
        {"polygons crossing", SquarePolygon, SmallPolygon, V(10, 0), true},
        {"polygons apart", SquarePolygon, SmallPolygon, V(13, 0), false},
        {"turned rectangle and polygon at its corner", Square45, SmallPolygon, V(13, 0), true},
        {"turned rectangle and polygon past its corner", Square45, SmallPolygon, V(17, 0), false},
        {"turned rectangle and circle at its corner", Square45, Circle2, V(15, 0), true},
        {"turned rectangle and rectangle at its corner", Square45, SmallSquare, V(13, 0), true},
        {"turned rectangle and rectangle past its corner", Square45, SmallSquare, V(17, 0), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A base away from the origin makes both positions count, so an answer computed from the
        // offset or one position alone would show up.
        std::unique_ptr<CObjectWithShape> a = Make(c.first, V(-40, 25));
        std::unique_ptr<CObjectWithShape> b = Make(c.second, V(-40, 25) + c.offset);
        EXPECT_EQ(a->IntersectsObject(b.get()), c.hits);
        // The two shapes may be of different kinds, so asking the other way round can take a
        // different path; both must agree.
        EXPECT_EQ(b->IntersectsObject(a.get()), c.hits);
    }
    std::unique_ptr<CObjectWithShape> a = Make(Square);
    EXPECT_FALSE(a->IntersectsObject(nullptr));
}

// Serialize writes when its second argument is true and reads when it is false, returning 1 on
// success and 0 on refusal. The test saves a good object, reads it back, then patches single
// fields in copies of its bytes.
TEST_F(ObjectWithShapeTest, SavedShapeRoundTripsAndDamagedShapesAreRefused)
{
    std::unique_ptr<CObjectWithShape> saved = Make(Square45, V(3, 4));
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(saved->Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);

    CObjectWithShape read(&game);
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(read.Serialize(in.get(), false), 1);
    EXPECT_EQ(read.shapeKind, SHAPE_KIND_RECTANGLE);
    EXPECT_EQ(read.rotation, saved->rotation);
    EXPECT_EQ(read.position, V(3, 4));
    ASSERT_EQ(read.shape.GetCount(), 4);
    // The width is 20 and not 28.28: the vertices are saved unturned, and the 45 degrees travel
    // separately in the direction.
    EXPECT_EQ(read.shape.BoundingRect().width, F(20));
    EXPECT_EQ(read.flags & OBJECT_FLAG_SHAPE, uint32_t(OBJECT_FLAG_SHAPE));

    // The vertex count sits just before the four vertices at the end.
    const size_t countAt = bytes.size() - 4 * 8 - 4;
    struct Case
    {
        const char* name;
        int32_t count;
        int32_t kind;
    };
    // Four vertices of 8 bytes leave 32 bytes after the count, so a count of 5 asks for 40. The
    // huge count times 8 does not fit in 32 bits, so a size check done in that width could be
    // fooled. The last row keeps the correct count, leaving the kind as the sole reason to refuse.
    const Case cases[] = {
        {"negative vertex count", -1, SHAPE_KIND_RECTANGLE},
        {"more vertices than the file holds", 5, SHAPE_KIND_RECTANGLE},
        {"huge vertex count", 0x7FFFFFFF, SHAPE_KIND_RECTANGLE},
        {"a circle without vertices", 0, SHAPE_KIND_CIRCLE},
        {"unknown shape kind", 4, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so that damage from one does not carry over to the next.
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(&damaged[countAt], &c.count, 4);
        // The kind is stored 12 bytes before the vertex count. Rows that are about the count write
        // the original kind back unchanged.
        std::memcpy(&damaged[countAt - 12], &c.kind, 4);
        // Drops the vertex bytes so that the file ends right after a count of 0; the refusal then
        // comes from the empty circle and not from a mismatch with leftover data.
        if (c.count == 0)
            damaged.resize(countAt + 4);
        CObjectWithShape object(&game);
        std::unique_ptr<CMemoryFile> file = ReadableFile(damaged);
        // Must exist before the read so that it captures the message; a refusal has to be logged
        // as well as returned.
        ScopedLogCapture log;
        EXPECT_EQ(object.Serialize(file.get(), false), 0);
        EXPECT_FALSE(log.All().empty());
    }
}

} // namespace
