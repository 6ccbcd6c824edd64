/*
 * Keeps a polyline in two rings, points and segment lengths, that advance in step so that length i
 * always belongs to points i and i + 1. AddPoint measures each new segment and adds it to a
 * running total, RemoveOldestPoint takes the oldest one off again, and GetPointOnPath walks the
 * stored lengths instead of measuring anew. Serialize rebuilds both rings from a record and
 * accepts them only if they agree with each other and with the total.
 */
#include "Path.h"

#include "BaseObject.h"
#include "EngineLog.h"
#include "serializer.h"

namespace
{
const int DEFAULT_POINT_CAPACITY = 100;
const int POINT_BYTES = 8;
const int LENGTH_BYTES = 4;
} // namespace

FIXED_FLOAT_16 SegmentLength(const TVector2D_16& from, const TVector2D_16& to)
{
    return (to - from).Length();
}

TVector2D_16 UnitVector(const TVector2D_16& from, const TVector2D_16& to)
{
    TVector2D_16 d = to - from;
    d.Normalize();
    return d;
}

CPath::CPath() : CPath(DEFAULT_POINT_CAPACITY) {}

// One slot fewer for lengths makes both rings fill on the same AddPoint. From then on each new
// point pushes out one point and one length together, which keeps the indices paired; equal
// capacities would shift them by one.
CPath::CPath(int pointCapacity) : points(pointCapacity), segmentLengths(pointCapacity - 1), totalLength() {}

CPath::~CPath() {}

void CPath::Clear()
{
    points.Clear();
    segmentLengths.Clear();
    totalLength = FIXED_FLOAT_16();
}

bool CPath::AddPoint(const TVector2D_16& point)
{
    if (!points.Add(point))
        return false;
    const int count = points.GetCount();
    if (count >= 2)
    {
        // The count is taken after the add, so the last two entries are the new segment's ends
        // even when the ring was full and its count did not grow.
        const FIXED_FLOAT_16 length = SegmentLength(points[count - 2], points[count - 1]);
        segmentLengths.Add(length);
        totalLength += length;
    }
    return true;
}

FIXED_FLOAT_16 CPath::RemoveOldestPoint()
{
    FIXED_FLOAT_16 length;
    if (segmentLengths.GetCount() > 0)
    {
        length = segmentLengths[0];
        segmentLengths.RemoveOldest();
        totalLength -= length;
    }
    points.RemoveOldest();
    return length;
}

TVector2D_16 CPath::GetPointOnPath(FIXED_FLOAT_16 distance, int& segment, bool fromEnd) const
{
    const int pointCount = points.GetCount();
    // Segment i reads points i and i + 1: never more segments than that.
    const int n = segmentLengths.GetCount() < pointCount ? segmentLengths.GetCount() : pointCount - 1;
    if (pointCount == 0)
    {
        segment = -1;
        return TVector2D_16();
    }
    const TVector2D_16& oldest = points[0];
    const TVector2D_16& newest = points[pointCount - 1];
    // A path of one point has no segments, so n is 0 and the segment comes back as 0 or -1
    // depending on the end asked for, though the point itself is valid.
    if (distance <= FIXED_FLOAT_16())
    {
        segment = fromEnd ? n - 1 : 0;
        return fromEnd ? newest : oldest;
    }
    if (distance >= totalLength)
    {
        segment = fromEnd ? 0 : n - 1;
        return fromEnd ? oldest : newest;
    }
    FIXED_FLOAT_16 sum;
    if (!fromEnd)
    {
        // The sum runs to the end of the segment that holds the distance, and the overshoot is
        // then walked back. With lengths 10 and 20 and distance 15, the sum reaches 30 at i = 1,
        // so the result lies 15 back from points[2], which is 5 past points[1].
        for (int i = 0; i < n; i++)
        {
            sum += segmentLengths[i];
            if (sum >= distance)
            {
                segment = i;
                return points[i + 1] + UnitVector(points[i + 1], points[i]) * (sum - distance);
            }
        }
    }
    else
    {
        // The mirror image: the same lengths and distance stop at i = 1 with a sum of 20, and the
        // overshoot of 5 is walked from points[1] towards points[2].
        for (int i = n - 1; i >= 0; i--)
        {
            sum += segmentLengths[i];
            if (sum >= distance)
            {
                segment = i;
                return points[i] + UnitVector(points[i], points[i + 1]) * (sum - distance);
            }
        }
    }
    segment = -1;
    return TVector2D_16();
}

int CPath::Serialize(IFile* file, bool isWriting)
{
    SerializeHelper2 helper(file, isWriting);
    int pointCount = points.GetCount();
    helper.Serialize(pointCount);
    if (!isWriting)
    {
        points.Clear();
        segmentLengths.Clear();
        // Checked before any point is added, because a count above the capacity would make the
        // ring overwrite its own oldest entries.
        if (pointCount > points.GetCapacity() || !IsReadableCount(helper, pointCount, POINT_BYTES))
        {
            EngineLog(LOG_ERROR, "Objects", "%s: %d points in the saved path", "path", pointCount);
            return 0;
        }
    }
    for (int i = 0; i < pointCount && helper.IsComplete(); i++)
    {
        TVector2D_16 point = isWriting ? points[i] : TVector2D_16();
        helper.Serialize(point);
        if (!isWriting && helper.IsComplete())
            points.Add(point);
    }
    int lengthCount = segmentLengths.GetCount();
    helper.Serialize(lengthCount);
    if (!isWriting && helper.IsComplete() &&
        (lengthCount > segmentLengths.GetCapacity() || !IsReadableCount(helper, lengthCount, LENGTH_BYTES)))
    {
        EngineLog(LOG_ERROR, "Objects", "%s: %d lengths in the saved path", "path", lengthCount);
        return 0;
    }
    FIXED_FLOAT_16 sum;
    for (int i = 0; i < lengthCount && helper.IsComplete(); i++)
    {
        FIXED_FLOAT_16 length = isWriting ? segmentLengths[i] : FIXED_FLOAT_16();
        helper.Serialize(length);
        if (!isWriting && helper.IsComplete())
        {
            segmentLengths.Add(length);
            sum += length;
        }
    }
    helper.Serialize(totalLength);
    if (!helper.IsComplete())
    {
        if (!isWriting)
            EngineLog(LOG_ERROR, "Objects", "%s: saved path cut short", "path");
        return 0;
    }
    if (isWriting)
        return 1;
    // The point lookup reads point i + 1 for every length i and trusts the
    // total to be what the lengths add up to; a record that breaks either
    // would send it past the points or off the end of the path.
    const int expectedLengths = pointCount > 0 ? pointCount - 1 : 0;
    if (lengthCount != expectedLengths)
    {
        EngineLog(LOG_ERROR, "Objects", "%s: %d points, %d lengths in the saved path", "path", pointCount,
                  lengthCount);
        Clear();
        return 0;
    }
    // Fixed-point addition does not round, so the comparison can be exact.
    if (totalLength != sum)
    {
        EngineLog(LOG_ERROR, "Objects", "%s: saved total %d is not the sum of the lengths", "path",
                  totalLength.Raw());
        Clear();
        return 0;
    }
    return 1;
}
