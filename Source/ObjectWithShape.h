// Collision shapes: a polygon in the object's own frame, placed at the
// object's position and turned by a rotation vector, with the geometric
// questions the level's collision code asks of it. All arithmetic is 16.16
// fixed point with 64-bit products; the short paths of rectangles and
// circles measure in whole units on purpose.
#pragma once
#include "BaseObject.h"

class CQuandelImageRotatorScaler;

// Shape kinds.
enum
{
    SHAPE_KIND_RECTANGLE = 0, // axis-aligned in the object's frame
    SHAPE_KIND_CIRCLE = 1,    // a 24-gon whose vertex 0 is (0, radius)
    SHAPE_KIND_POLYGON = 2
};

class CShape
{
public:
    CShape();
    ~CShape();

    CShape(const CShape&) = delete;
    CShape& operator=(const CShape&) = delete;

    void Clear();
    void AddPoint(const TVector2D_16& point);
    void SetPoint(const TVector2D_16& point, int index);
    // 0 without vertices; otherwise brings bounds and perimeter up to date.
    int CreateShape();
    // x = smallest x, y = largest y, width >= 0, height <= 0.
    const TRect2D_16& BoundingRect() const;
    // The vertex after `index` (the first after the last) minus vertex `index`.
    TVector2D_16 GetEdge(int index) const;
    // A point in the object's frame; points on a crossing edge count as inside.
    bool IsPointInShape(const TVector2D_16& point) const;
    int Serialize(IFile* file, bool isWriting);

    int GetCount() const { return points.GetCount(); }
    const TVector2D_16& GetPoint(int index) const { return points[index]; }
    FIXED_FLOAT_16 GetPerimeter() const;

    CQuandelArray<TVector2D_16> points;

private:
    void Update() const;

    // Computed lazily from the points.
    mutable TRect2D_16 bounds;
    mutable FIXED_FLOAT_16 perimeter;
    mutable bool created;
};

class CObjectWithShape : public CBaseObject
{
public:
    explicit CObjectWithShape(CGameBase* game);
    ~CObjectWithShape() override;

    // A bare shape object is invisible.
    void Draw(IDibBitmap* target) override;
    int SerializeUsedForLoadingLevel(IFile* file, bool isWriting) override;
    int Serialize(IFile* file, bool isWriting) override;

    // Each resets the rotation; the polygon forms detect rectangles.
    void SetShape(const CQuandelArray<TVector2D_16>& points);
    void SetShape(const TVector2D_16* points, int count);
    void SetShape(FIXED_FLOAT_16 radius);
    void MirrorShape(bool horizontally, bool vertically);
    // Angles in degrees; positive turns clockwise with y up.
    void RotateShape(FIXED_FLOAT_16 degrees);
    void SetShapeAngle(FIXED_FLOAT_16 degrees);
    // 0 up to under 360.
    FIXED_FLOAT_16 GetShapeAngle() const;
    // (0, 0, |width|, |height|) of the unturned shape.
    TRect2D_16 GetShapeBounds() const;
    // World space. An index outside the shape ends the game and gives (0, 0).
    TVector2D_16 GetVertex(int index) const;
    // Turned, not moved.
    TVector2D_16 GetEdge(int index) const;
    // x, top y, width, negative height, in world space.
    TRect2D_16 GetBoundingRect() const;
    bool IsPointInObject(const TVector2D_16& point) const;
    bool IntersectsAABB(const TVector2D_16& centre, FIXED_FLOAT_16 halfWidth,
                        FIXED_FLOAT_16 halfHeight) const;
    bool IntersectsCircle(const TVector2D_16& centre, FIXED_FLOAT_16 radius) const;
    // The section from centre - halfVector to centre + halfVector.
    bool IntersectsSection(const TVector2D_16& centre, const TVector2D_16& halfVector) const;
    // Polygons meet only where edges cross: one wholly inside another does not.
    bool IntersectsObject(const CObjectWithShape* other) const;

    // Fields, in record order.
    CShape shape;
    // (sin a, cos a) of the shape's angle a; (0, 1.0) is unturned.
    TVector2D_16 rotation;
    int shapeKind;

protected:
    // The shape part of a record: kind, rotation, vertices.
    bool SerializeShapeFields(SerializeHelper2& helper);
    bool IsUnrotated() const;
    // Object frame to world orientation, and back.
    TVector2D_16 Turn(const TVector2D_16& v) const;
    TVector2D_16 TurnBack(const TVector2D_16& v) const;
    const CQuandelImageRotatorScaler* Rotator() const;

private:
    void DetectRectangle();
};

// An angle in degrees as the rotator's tables take it: (-angle) in 24.8,
// brought into 0 up to under 360.
FIXED_FLOAT ReduceTableAngle(FIXED_FLOAT_16 degrees);
