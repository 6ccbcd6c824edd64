// A bounded polyline of recent points with the length of every segment and
// their total, able to find the point at a given arc length from either end.
// The worm feeds one point a tick into the tunnel's path; the tunnel turns
// the path into nodes.
#pragma once
#include "FixedPoint.h"
#include "QuandelArray.h"

class IFile;

class CPath
{
public:
    CPath();
    // Rings of `pointCapacity` points and one length fewer.
    explicit CPath(int pointCapacity);
    virtual ~CPath();

    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    virtual void Clear();

    // False only when the ring has no storage.
    bool AddPoint(const TVector2D_16& point);
    // The point `distance` along the path from its oldest (or, fromEnd, its
    // newest) point, and the segment it lies in; (0, 0) and segment -1 when
    // the lengths do not reach that far.
    TVector2D_16 GetPointOnPath(FIXED_FLOAT_16 distance, int& segment, bool fromEnd) const;
    // Drops the oldest point and the length that joined it to the next, and
    // takes that length off the total; answers the length (0 when no
    // segment is held).
    FIXED_FLOAT_16 RemoveOldestPoint();
    int Serialize(IFile* file, bool isWriting);

    // Fields, in record order. Segment i joins points i and i + 1, so the
    // lengths hold one entry fewer than the points.
    CCyclicArray<TVector2D_16> points;
    CCyclicArray<FIXED_FLOAT_16> segmentLengths;
    // The sum of the lengths added since the last Clear, less what the
    // owner removed. A full ring that drops a length does not reduce it.
    FIXED_FLOAT_16 totalLength;
};

// A segment's length: the 16.16 length rule of the world's vectors.
FIXED_FLOAT_16 SegmentLength(const TVector2D_16& from, const TVector2D_16& to);
// (to - from) scaled to length 1.0; (0, 0) when the two are equal.
TVector2D_16 UnitVector(const TVector2D_16& from, const TVector2D_16& to);
