/*
 * Checks CPath, a bounded run of points that keeps its segment lengths and a total, and answers
 * the point at a given distance along it. Some tests build a path with AddPoint and compare the
 * lookup's point and segment index with values worked out by hand. The others send paths through
 * in-memory files. WriteRecord lays out the expected bytes independently of CPath, which gives the
 * writer something to be compared with and the reader altered or shortened records to refuse.
 */
#include "Path.h"

#include "LogCapture.h"
#include "WorldTestGame.h"
#include "serializer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace world_test;

namespace
{

// Fixed point cannot hold a coordinate such as 4.2 exactly, so looked-up points get this slack,
// while whole lengths and totals are compared exactly.
const double TOLERANCE = 1e-3;

void ExpectNear(const TVector2D_16& actual, double x, double y)
{
    EXPECT_NEAR(actual.x.ToDouble(), x, TOLERANCE);
    EXPECT_NEAR(actual.y.ToDouble(), y, TOLERANCE);
}

// (0, 0), (3, 4), (6, 8): two segments of 5.0.
void FillThreeFour(CPath& path)
{
    path.AddPoint(V(0, 0));
    path.AddPoint(V(3, 4));
    path.AddPoint(V(6, 8));
}

TEST(PathTest, PointsAddLengthsAndTotal)
{
    CPath path;
    EXPECT_EQ(path.points.GetCapacity(), 100);
    // One less than the points, as n points have n - 1 segments between them.
    EXPECT_EQ(path.segmentLengths.GetCapacity(), 99);
    FillThreeFour(path);
    ASSERT_EQ(path.points.GetCount(), 3);
    ASSERT_EQ(path.segmentLengths.GetCount(), 2);
    EXPECT_EQ(path.segmentLengths[0], F(5));
    EXPECT_EQ(path.segmentLengths[1], F(5));
    EXPECT_EQ(path.totalLength, F(10));
    path.Clear();
    EXPECT_EQ(path.points.GetCount(), 0);
    EXPECT_EQ(path.segmentLengths.GetCount(), 0);
    EXPECT_EQ(path.totalLength, F(0));
}

TEST(PathTest, PointOnPathFromEitherEnd)
{
    // A segment of -1 would mean no answer, so the cases expect 0 or 1 even for distances outside
    // the path: -1 is held to the start and 12 to the end. For 7 from the start, 5 uses up the
    // first segment and 2/5 of (3, 4) is added to (3, 4), giving (4.2, 5.6). A distance of 5 lands
    // on the joint, which belongs to the segment walked first: 0 from the start, 1 from the end.
    struct Case
    {
        double distance;
        bool fromEnd;
        double x, y;
        int segment;
    };
    const Case cases[] = {
        {7, false, 4.2, 5.6, 1}, {2, true, 4.8, 6.4, 1}, {3, false, 1.8, 2.4, 0}, {8, true, 1.2, 1.6, 0},
        {0, false, 0, 0, 0},     {-1, false, 0, 0, 0},   {10, false, 6, 8, 1},    {12, false, 6, 8, 1},
        {0, true, 6, 8, 1},      {10, true, 0, 0, 0},    {5, false, 3, 4, 0},     {5, true, 3, 4, 1},
    };
    CPath path;
    FillThreeFour(path);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.distance << (c.fromEnd ? " from the end" : " from the start"));
        // Neither a segment index nor the -1 of a failed lookup, so a call that leaves it unset
        // shows up.
        int segment = -2;
        const TVector2D_16 point = path.GetPointOnPath(F(c.distance), segment, c.fromEnd);
        ExpectNear(point, c.x, c.y);
        EXPECT_EQ(segment, c.segment);
    }
}

TEST(PathTest, LengthsShortOfTheTotalAnswerSegmentMinusOne)
{
    // A full ring drops its oldest length but keeps it in the total.
    CPath path(3);
    // Four points go into room for three: the lengths left are 10 and 10, the total is 30.
    for (int x = 0; x <= 30; x += 10)
        path.AddPoint(V(x, 0));
    EXPECT_EQ(path.totalLength, F(30));
    EXPECT_EQ(path.segmentLengths.GetCount(), 2);
    int segment = 0;
    // 25 is within the total of 30 but past the 20 that the kept lengths cover, so the walk runs
    // out of segments and answers the zero vector.
    const TVector2D_16 point = path.GetPointOnPath(F(25), segment, false);
    EXPECT_EQ(segment, -1);
    EXPECT_EQ(point, V(0, 0));
}

TEST(PathTest, ZeroLengthSegmentAnswersItsEndPoint)
{
    CPath path;
    path.AddPoint(V(0, 0));
    path.AddPoint(V(4, 0));
    path.AddPoint(V(4, 0));
    path.AddPoint(V(8, 0));
    int segment = -2;
    // The lengths are 4, 0 and 4. Distance 4 is already met at the end of segment 0, so the lookup
    // stops there and does not go on to the empty segment 1.
    ExpectNear(path.GetPointOnPath(F(4), segment, false), 4, 0);
    EXPECT_EQ(segment, 0);
}

TEST(PathTest, RingWithoutStorageRefusesPoints)
{
    // With no room for a point, a refused AddPoint must leave the total alone too, and a lookup on
    // the empty path answers the zero vector with segment -1.
    CPath path(0);
    EXPECT_FALSE(path.AddPoint(V(1, 1)));
    EXPECT_EQ(path.points.GetCount(), 0);
    EXPECT_EQ(path.totalLength, F(0));
    int segment = 0;
    EXPECT_EQ(path.GetPointOnPath(F(1), segment, false), V(0, 0));
    EXPECT_EQ(segment, -1);
}

TEST(PathTest, RemoveOldestPointTakesItsLengthOffTheTotal)
{
    CPath path;
    FillThreeFour(path);
    // The answer is the length that went with the point, here the 5 between (0, 0) and (3, 4).
    EXPECT_EQ(path.RemoveOldestPoint(), F(5));
    EXPECT_EQ(path.points.GetCount(), 2);
    EXPECT_EQ(path.points[0], V(3, 4));
    EXPECT_EQ(path.totalLength, F(5));
}

// A path record written field by field.
struct TPathRecord
{
    std::vector<TVector2D_16> points;
    std::vector<FIXED_FLOAT_16> lengths;
    FIXED_FLOAT_16 total;
    // The counts are kept apart from the vectors so that a case can write a count that disagrees
    // with the data after it.
    int pointCount;
    int lengthCount;
};

// The order is the format: point count, points, length count, lengths, total. The record is taken
// by value because the helper is handed non-const references.
std::vector<uint8_t> WriteRecord(TPathRecord record)
{
    std::unique_ptr<CMemoryFile> file = WritableFile();
    SerializeHelper2 helper(file.get(), true);
    helper.Serialize(record.pointCount);
    for (TVector2D_16& p : record.points)
        helper.Serialize(p);
    helper.Serialize(record.lengthCount);
    for (FIXED_FLOAT_16& l : record.lengths)
        helper.Serialize(l);
    helper.Serialize(record.total);
    return WrittenBytes(*file);
}

TPathRecord GoodRecord()
{
    TPathRecord record;
    record.points = {V(0, 0), V(3, 4), V(6, 8)};
    record.lengths = {F(5), F(5)};
    record.total = F(10);
    record.pointCount = 3;
    record.lengthCount = 2;
    return record;
}

TEST(PathTest, RecordWrittenIsReadBack)
{
    CPath path;
    FillThreeFour(path);
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(path.Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);
    EXPECT_EQ(bytes, WriteRecord(GoodRecord()));

    CPath read;
    // A point already in the path must be gone after reading, or the count would be 4 and
    // points[0] would be (50, 50).
    read.AddPoint(V(50, 50));
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(read.Serialize(in.get(), false), 1);
    ASSERT_EQ(read.points.GetCount(), 3);
    EXPECT_EQ(read.points[0], V(0, 0));
    EXPECT_EQ(read.points[2], V(6, 8));
    ASSERT_EQ(read.segmentLengths.GetCount(), 2);
    EXPECT_EQ(read.totalLength, F(10));
    int segment = 0;
    ExpectNear(read.GetPointOnPath(F(7), segment, false), 4.2, 5.6);
}

TEST(PathTest, RecordsThatBreakThePointLookupAreRefused)
{
    // Two rules are broken in turn: there is one length fewer than points, and the total is the
    // sum of the lengths. The first two cases adjust the total to 15 and 5, so that only the
    // number of lengths is wrong. The count cases change just the number written; 101 is one more
    // than the default capacity of 100.
    struct Case
    {
        const char* name;
        void (*damage)(TPathRecord&);
        const char* logged;
    };
    const Case cases[] = {
        {"as many lengths as points",
         [](TPathRecord& r)
         {
             r.lengths.push_back(F(5));
             r.lengthCount = 3;
             r.total = F(15);
         },
         "3 points, 3 lengths"},
        {"a length missing",
         [](TPathRecord& r)
         {
             r.lengths.pop_back();
             r.lengthCount = 1;
             r.total = F(5);
         },
         "3 points, 1 lengths"},
        {"a total beyond the lengths", [](TPathRecord& r) { r.total = F(25); }, "not the sum"},
        {"a negative point count", [](TPathRecord& r) { r.pointCount = -1; }, "-1 points"},
        {"more points than the ring holds", [](TPathRecord& r) { r.pointCount = 101; }, "101 points"},
        {"a huge length count", [](TPathRecord& r) { r.lengthCount = 0x7FFFFFFF; }, "2147483647 lengths"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TPathRecord record = GoodRecord();
        c.damage(record);
        CPath path;
        ScopedLogCapture log;
        std::unique_ptr<CMemoryFile> in = ReadableFile(WriteRecord(record));
        EXPECT_EQ(path.Serialize(in.get(), false), 0);
        EXPECT_NE(log.All().find(c.logged), std::string::npos) << log.All();
        // Nothing half-read is left to look points up in.
        int segment = 0;
        // The path may be empty or partly filled after a refusal; what counts is that the lookup
        // names no segment beyond the two of the good record.
        path.GetPointOnPath(F(12), segment, false);
        EXPECT_LE(segment, 1);
        EXPECT_LE(path.segmentLengths.GetCount(), path.points.GetCount());
    }
}

TEST(PathTest, RecordCutShortAnywhereFails)
{
    const std::vector<uint8_t> bytes = WriteRecord(GoodRecord());
    // Each proper prefix is tried, from no bytes at all to all but the last one; the whole record
    // is left out because it is valid.
    for (size_t cut = 0; cut < bytes.size(); cut++)
    {
        SCOPED_TRACE(cut);
        CPath path;
        ScopedLogCapture log;
        std::unique_ptr<CMemoryFile> in =
            ReadableFile(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        EXPECT_EQ(path.Serialize(in.get(), false), 0);
    }
}

} // namespace
