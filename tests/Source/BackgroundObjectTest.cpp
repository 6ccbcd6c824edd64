/*
 * Checks background objects from the bytes of a layout record through to the calls that reach a
 * recording drawer. The helpers turn a polygon description into bytes and read it back into an
 * object, after which Init() gives the mesh its texture coordinates and Draw() can be tested.
 * Ground edges are tested apart: they are built from the outline and the world's surface line,
 * then cut by another object's edges. Most tests walk a table of named cases against one shared
 * game, so a case has to set whatever world state it depends on. The last test runs the same steps
 * on the demo layout.
 */
#include "BackgroundObject.h"

#include "DemoLayoutGame.h"
#include "LogCapture.h"
#include "TrlWriter.h"
#include "WorldTestGame.h"
#include "iPhoneZipFileReader.h"
#include "serializer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace world_test;
using Recorder = CRecordingObjectDrawer;

namespace
{

// Compared as a whole with the captured standard output, so the wording, the newline and the
// single printing all matter.
const char* const MESH_LIMIT_MESSAGE =
    "ERROR: vertices array size limit reached - not all triangles drawn!\n";

// An earth square 20 wide at (10, -20), painted by two triangles.
TrlPolygon EarthRecord()
{
    // The vertices are relative to the position, while the triangles are in world units: vertex
    // (-10, 10) at (10, -20) is the triangle corner (0, -10). The second triangle reaches down to
    // -34, below the square's bottom at -30, so that its bounds differ from the first one's.
    TrlPolygon polygon;
    polygon.identifier = "ID_EARTH_7";
    polygon.drawingLevel = 5;
    polygon.x = 10;
    polygon.y = -20;
    polygon.angle = 15;
    polygon.scale = 2;
    polygon.vertices = {{-10, 10}, {10, 10}, {10, -10}, {-10, -10}};
    polygon.triangles = {{TrlPoint{0, -10}, TrlPoint{20, -10}, TrlPoint{20, -30}},
                         {TrlPoint{0, -10}, TrlPoint{20, -30}, TrlPoint{0, -34}}};
    polygon.textureOriginX = 5;
    polygon.textureOriginY = 6;
    polygon.textureAngle = 0;
    polygon.textureScale = 2;
    return polygon;
}

std::vector<uint8_t> RecordBytes(const TrlPolygon& polygon)
{
    std::vector<uint8_t> bytes;
    AppendTrlPolygonRecord(bytes, polygon);
    return bytes;
}

// Returns the reader's own result, 1 for success and 0 for failure. The file lives only for this
// call, so a test that needs the read position afterwards must open the file itself.
int ReadRecord(CBackgroundObject& object, const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<CMemoryFile> file = ReadableFile(bytes);
    return object.SerializeUsedForLoadingLevel(file.get(), false);
}

std::vector<std::pair<double, double>> EdgeSpans(const CBackgroundObject& object)
{
    std::vector<std::pair<double, double>> spans;
    for (int i = 0; i < object.groundEdges.GetCount(); i++)
        spans.emplace_back(object.groundEdges[i].x1.ToDouble(), object.groundEdges[i].x2.ToDouble());
    return spans;
}

// Replaces the edges an object has, all at height 0, so the subtraction cases differ in x alone.
void SetEdges(CBackgroundObject& object, const std::vector<std::pair<double, double>>& spans)
{
    object.groundEdges.Empty();
    for (const std::pair<double, double>& span : spans)
    {
        TEdge edge = {F(span.first), F(0), F(span.second), F(0)};
        object.groundEdges.Add(edge);
    }
}

// The framework builds a new fixture for each test, so a surface line, camera zoom or sprite set
// changed in one test does not reach the next. Within a test the game is shared by all cases.
class BackgroundObjectTest : public ::testing::Test
{
protected:
    // A mesh of `count` triangles of 2 x 2 units, the first `visible` of
    // them at the world origin and the rest far to the right.
    void FillMesh(CBackgroundObject& object, int count, int visible)
    {
        TrlPolygon polygon = EarthRecord();
        polygon.textureScale = 1;
        polygon.triangles.clear();
        for (int i = 0; i < count; i++)
        {
            const double x = i < visible ? 0 : 5000;
            polygon.triangles.push_back({TrlPoint{x, 0}, TrlPoint{x + 2, 0}, TrlPoint{x, -2}});
        }
        // A failed assertion here leaves this helper only; the calling test would go on with a
        // mesh that was not filled.
        ASSERT_EQ(ReadRecord(object, RecordBytes(polygon)), 1);
        object.Init();
    }

    // Objects are constructed with a pointer to this game, and through it the tests set the world,
    // window and camera and read the recorded drawing calls.
    CWorldTestGame game;
};

TEST_F(BackgroundObjectTest, LayoutRecordReadsEveryPart)
{
    CBackgroundObject object(&game);
    // Type and flags are checked before anything is read, so they must come from the constructor.
    EXPECT_EQ(object.type, OBJECT_TYPE_BACKGROUND);
    EXPECT_EQ(object.flags, uint32_t(OBJECT_FLAG_BACKGROUND | OBJECT_FLAG_SHAPE));
    const std::vector<uint8_t> bytes = RecordBytes(EarthRecord());
    std::unique_ptr<CMemoryFile> file = ReadableFile(bytes);
    ASSERT_EQ(object.SerializeUsedForLoadingLevel(file.get(), false), 1);
    // The reader must stop exactly at the end of its record, since in a layout file the next
    // object's data follows directly.
    EXPECT_EQ(file->GetCurPos(), static_cast<int>(bytes.size()));

    EXPECT_TRUE(object.identifier.IsEqual("ID_EARTH_7"));
    EXPECT_EQ(object.drawingLevel, 5);
    EXPECT_EQ(object.position, V(10, -20));
    EXPECT_EQ(object.angle, F(15));
    EXPECT_EQ(object.scale, F(2));
    EXPECT_EQ(object.shapeKind, SHAPE_KIND_RECTANGLE);
    // The record's angle is 15, yet the rotation is (0, 1) after reading: it is not worked out
    // from the angle at this point.
    EXPECT_EQ(object.rotation, V(0, 1));
    ASSERT_EQ(object.shape.GetCount(), 4);
    // The outline stays relative to the position: vertex 2 is (10, -10) as written, not the world
    // point (20, -30).
    EXPECT_EQ(object.shape.GetPoint(2), V(10, -10));

    const CDrawShape& mesh = object.drawShape;
    ASSERT_EQ(mesh.triangles.GetCount(), 2);
    EXPECT_EQ(mesh.triangles[1].corners[2], V(0, -34));
    ASSERT_EQ(mesh.triangleCentres.GetCount(), 2);
    ASSERT_EQ(mesh.triangleHalfExtents.GetCount(), 2);
    // Centres and half extents describe each triangle's bounding box, not its centroid. The second
    // triangle spans x 0 to 20 and y -34 to -10, which gives centre (10, -22) and half extents
    // (10, 12).
    EXPECT_EQ(mesh.triangleCentres[0], V(10, -20));
    EXPECT_EQ(mesh.triangleHalfExtents[0], V(10, 10));
    EXPECT_EQ(mesh.triangleCentres[1], V(10, -22));
    EXPECT_EQ(mesh.triangleHalfExtents[1], V(10, 12));
    EXPECT_EQ(mesh.textureOriginX, F(5));
    EXPECT_EQ(mesh.textureOriginY, F(6));
    EXPECT_EQ(mesh.textureScale, F(2));
    EXPECT_EQ(mesh.inverseTextureScale, F(0.5));
}

TEST_F(BackgroundObjectTest, LayoutRecordCutShortAnywhereFails)
{
    const std::vector<uint8_t> bytes = RecordBytes(EarthRecord());
    // Tries every length short of the full record, from an empty file up to one missing byte, with
    // a new object each time so that nothing read earlier can help.
    for (size_t cut = 0; cut < bytes.size(); cut++)
    {
        SCOPED_TRACE(cut);
        CBackgroundObject object(&game);
        EXPECT_EQ(ReadRecord(object, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)), 0);
    }
}

TEST_F(BackgroundObjectTest, LayoutRecordWithoutAUsableTextureScaleOrWithBadCountsIsRefused)
{
    struct Case
    {
        const char* name;
        double textureScale;
        // The marker is -2 because -1 and -5 are themselves bad counts under test.
        int vertexCount; // -2: as written
        int triangleCount;
        bool read;
    };
    // A scale is usable only if its inverse fits a signed 16.16 value, which ends just below
    // 32768. One raw step would need 65536 and is refused; 0.01 needs about 100 and passes, and so
    // does -2 with -0.5. The bad counts must be refused before the reader relies on them.
    const Case cases[] = {
        {"texture scale 0", 0, -2, -2, false},
        {"texture scale of one raw step", 1.0 / 65536, -2, -2, false},
        {"negative texture scale", -2, -2, -2, true},
        {"small texture scale", 0.01, -2, -2, true},
        {"negative vertex count", 2, -1, -2, false},
        {"vertex count beyond the file", 2, 1000, -2, false},
        {"huge triangle count", 2, -2, 0x7FFFFFFF, false},
        {"negative triangle count", 2, -2, -5, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TrlPolygon polygon = EarthRecord();
        polygon.textureScale = c.textureScale;
        std::vector<uint8_t> bytes = RecordBytes(polygon);
        // Identifier (4 + 10), text (4), level (4), byte (1), four values,
        // rotation: the vertex count follows.
        const size_t vertexCountAt = 14 + 4 + 4 + 1 + 16 + 8;
        // With the vertex count at 47, its own 4 bytes, four vertices of 8 bytes and 4 more bytes
        // put the triangle count at 87. Both offsets depend on EarthRecord() keeping a ten-letter
        // identifier and four vertices.
        const size_t triangleCountAt = vertexCountAt + 4 + 4 * 8 + 4;
        if (c.vertexCount != -2)
            std::memcpy(&bytes[vertexCountAt], &c.vertexCount, 4);
        // Copied bytewise because offset 87 is not aligned for an int.
        if (c.triangleCount != -2)
            std::memcpy(&bytes[triangleCountAt], &c.triangleCount, 4);
        CBackgroundObject object(&game);
        ScopedLogCapture log;
        EXPECT_EQ(ReadRecord(object, bytes), c.read ? 1 : 0);
        // A refusal has to leave something in the log, and a successful read has to leave nothing.
        EXPECT_EQ(log.All().empty(), c.read) << log.All();
    }
}

TEST_F(BackgroundObjectTest, VariantsSetTheDrawingLevel)
{
    struct Case
    {
        int kind;
        int variant;
        int drawingLevel;
    };
    // Earth and sky force their own level, while rock keeps the one it had. An unknown kind gives
    // variant 0 and also keeps the level, and the call still returns 1.
    const Case cases[] = {
        {BACKGROUND_EARTH, 1, 0}, {BACKGROUND_SKY, 2, 100}, {BACKGROUND_ROCK, 3, 42}, {7, 0, 42}, {0, 0, 42},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        CBackgroundObject object(&game);
        // A starting value that is neither 0 nor 100, so a level left alone can be told from one
        // that was set.
        object.drawingLevel = 42;
        EXPECT_EQ(object.SelectVariant(c.kind), 1);
        EXPECT_EQ(object.variant, c.variant);
        EXPECT_EQ(object.drawingLevel, c.drawingLevel);
    }
}

TEST_F(BackgroundObjectTest, GroundEdgesAreTheOutlineRunsOnTheSurfaceLine)
{
    // The smallest step of a 16.16 value, so the comparison with the surface line is shown to have
    // no tolerance.
    const double up = 1.0 / 65536;
    struct Case
    {
        const char* name;
        std::vector<TVector2D_16> outline;
        TVector2D_16 position;
        double surfaceY;
        std::vector<std::pair<double, double>> edges;
    };
    const Case cases[] = {
        {"top edge on the line", {V(0, 0), V(100, 0), V(100, -50), V(0, -50)}, V(0, 0), 0, {{0, 100}}},
        {"the other winding", {V(0, -50), V(100, -50), V(100, 0), V(0, 0)}, V(0, 0), 0, {{0, 100}}},
        {"a run through the last vertex, joined",
         {V(50, 0), V(100, 0), V(100, -100), V(0, -100), V(0, 0), V(25, 0)},
         V(0, 0),
         0,
         {{0, 100}}},
        {"one vertex 1/65536 above breaks the run",
         {V(0, 0), V(50, 0), V(75, up), V(100, 0), V(150, 0), V(150, -50), V(0, -50)},
         V(0, 0),
         0,
         {{0, 50}, {100, 150}}},
        {"the same vertex on the line",
         {V(0, 0), V(50, 0), V(75, 0), V(100, 0), V(150, 0), V(150, -50), V(0, -50)},
         V(0, 0),
         0,
         {{0, 150}}},
        {"placed by its position",
         {V(-50, 25), V(50, 25), V(50, -25), V(-50, -25)},
         V(100, -25),
         0,
         {{50, 150}}},
        {"another surface line", {V(0, 0), V(100, 0), V(100, -50), V(0, -50)}, V(0, 0), -50, {{0, 100}}},
        {"wholly above the line", {V(0, 10), V(100, 10), V(100, 5)}, V(0, 0), 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before CreateGroundEdges(), which compares the outline with the world's surface line
        // at the time of the call.
        game.world.surfaceY = F(c.surfaceY);
        CBackgroundObject object(&game);
        object.SetShape(c.outline.data(), static_cast<int>(c.outline.size()));
        object.position = c.position;
        object.CreateGroundEdges();
        EXPECT_EQ(EdgeSpans(object), c.edges);
        for (int i = 0; i < object.groundEdges.GetCount(); i++)
        {
            EXPECT_EQ(object.groundEdges[i].y1, F(c.surfaceY));
            EXPECT_EQ(object.groundEdges[i].y2, F(c.surfaceY));
        }
    }
}

TEST_F(BackgroundObjectTest, SubtractionRemovesEveryCoveredInterval)
{
    using Spans = std::vector<std::pair<double, double>>;
    struct Case
    {
        const char* name;
        Spans rock;
        Spans earth;
        Spans left;
    };
    // What one cover leaves must be cut again by the next: -20 to 120 without 0 to 40 leaves -20
    // to 0 and 40 to 120, and taking out 60 to 100 splits the latter into 40 to 60 and 100 to 120.
    // No piece of zero length may remain, and an empty cover such as 50 to 50 must not split the
    // edge around it.
    const Case cases[] = {
        {"cover over the left part", {{50, 150}}, {{0, 100}}, {{100, 150}}},
        {"cover inside", {{-50, 200}}, {{0, 100}}, {{-50, 0}, {100, 200}}},
        {"exact cover", {{0, 100}}, {{0, 100}}, {}},
        {"cover ending where the edge ends", {{50, 100}}, {{0, 100}}, {}},
        {"cover starting where the edge starts", {{0, 100}}, {{0, 50}}, {{50, 100}}},
        {"wholly covered", {{0, 100}}, {{-10, 110}}, {}},
        {"apart", {{200, 300}}, {{0, 100}}, {{200, 300}}},
        {"touching at an end", {{100, 200}}, {{0, 100}}, {{100, 200}}},
        {"two covers", {{-20, 120}}, {{0, 40}, {60, 100}}, {{-20, 0}, {40, 60}, {100, 120}}},
        {"one cover over neighbouring edges", {{10, 20}, {30, 40}, {150, 160}}, {{0, 100}}, {{150, 160}}},
        {"an empty cover", {{0, 100}}, {{0, 0}, {50, 50}}, {{0, 100}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBackgroundObject rock(&game), earth(&game);
        SetEdges(rock, c.rock);
        SetEdges(earth, c.earth);
        rock.SubstuctGroundEdges(&earth);
        EXPECT_EQ(EdgeSpans(rock), c.left);
    }
    CBackgroundObject rock(&game), empty(&game);
    SetEdges(rock, {{0, 100}});
    // Neither a null object nor one without edges takes anything away.
    rock.SubstuctGroundEdges(nullptr);
    rock.SubstuctGroundEdges(&empty);
    EXPECT_EQ(EdgeSpans(rock), (Spans{{0, 100}}));
}

TEST_F(BackgroundObjectTest, TextureCoordinatesRepeatFromTheLevelCorner)
{
    struct Case
    {
        const char* name;
        double originX, originY, angle, scale;
        TVector2D_16 uv; // of the corner (-990, 280)
    };
    // The level's top-left corner is (-1000, 300): the corner lies 10 right
    // and 20 down from it.
    const Case cases[] = {
        {"plain", 0, 0, 0, 1, V(10, 20)},
        {"origin", 3, 4, 0, 1, V(7, 16)},
        {"a quarter turn", 0, 0, 90, 1, V(20, -10)},
        {"two units a texel", 0, 0, 0, 2, V(5, 10)},
        {"a full turn", 0, 0, 360, 1, V(10, 20)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TrlPolygon polygon = EarthRecord();
        polygon.textureOriginX = c.originX;
        polygon.textureOriginY = c.originY;
        polygon.textureAngle = c.angle;
        polygon.textureScale = c.scale;
        polygon.triangles = {{TrlPoint{-1000, 300}, TrlPoint{-990, 280}, TrlPoint{-1000, 280}}};
        CBackgroundObject object(&game);
        ASSERT_EQ(ReadRecord(object, RecordBytes(polygon)), 1);
        // Texture coordinates are there to be checked only after Init(), which must follow the
        // read that supplies the triangles and texture values.
        ASSERT_EQ(object.Init(), 1);
        ASSERT_EQ(object.drawShape.textureTriangles.GetCount(), 1);
        EXPECT_EQ(object.drawShape.textureTriangles[0].corners[1], c.uv);
        // This corner lies on the level's own corner, so its offset is zero and only the origin is
        // left: (-3, -4) in the origin case.
        const TVector2D_16 corner = object.drawShape.textureTriangles[0].corners[0];
        EXPECT_EQ(corner, TVector2D_16(-(object.drawShape.inverseTextureScale * F(c.originX)),
                                       -(object.drawShape.inverseTextureScale * F(c.originY))));
        // The mesh's stored texture bounds must take in the corner just checked.
        EXPECT_LE(object.drawShape.textureMinU, c.uv.x);
        EXPECT_GE(object.drawShape.textureMaxV, c.uv.y);
    }
}

TEST_F(BackgroundObjectTest, MeshDrawsAtMostAThousandTrianglesAFrame)
{
    CBackgroundObject object(&game);
    // Of 1300 triangles 100 are out of view, which leaves 1200 candidates, 200 more than one frame
    // draws.
    FillMesh(object, 1300, 1200);
    IDibBitmap* texture = game.AddLoadedSet("earth_texture", 1, 64, 64)->frames[0];
    TRect2D_16 clip = {F(0), F(0), F(480), F(320)};
    // The limit message goes to standard output rather than the log, so it is captured around the
    // Draw() call alone.
    testing::internal::CaptureStdout();
    object.drawShape.Draw(texture, &game.screen, clip);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, MESH_LIMIT_MESSAGE);
    // One blend mode call and one batch of triangles. The assertion also guards the indexing
    // below.
    ASSERT_EQ(game.drawer.calls.size(), 2u);
    EXPECT_EQ(game.drawer.calls[0].operation, Recorder::Op_SetBlendMode);
    EXPECT_EQ(game.drawer.calls[0].blend, Renderer_BlendOpaque);
    const Recorder::TCall& draw = game.drawer.calls[1];
    EXPECT_EQ(draw.operation, Recorder::Op_TexturedTriangles);
    EXPECT_EQ(draw.source, texture);
    EXPECT_EQ(draw.count, 1000);
    EXPECT_FALSE(draw.ignoreColours);
}

TEST_F(BackgroundObjectTest, MeshSkipsTrianglesOffTheClipAndPlacesTheRestOnTheScreen)
{
    CBackgroundObject object(&game);
    FillMesh(object, 10, 3);
    IDibBitmap* texture = game.AddLoadedSet("earth_texture", 1, 64, 64)->frames[0];
    // Triangles at x 5000 stay far off the screen at this zoom, and the three at the origin stay
    // on it.
    game.window.camera.m_nScale = F(2);
    TRect2D_16 clip = {F(0), F(0), F(480), F(320)};
    testing::internal::CaptureStdout();
    object.drawShape.Draw(texture, &game.screen, clip);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(game.drawer.calls.size(), 2u);
    EXPECT_EQ(game.drawer.calls[1].count, 3);
    // Three vertices for each of the three triangles; corners are not shared.
    ASSERT_EQ(game.drawer.vertices.size(), 9u);
    // (2, 0) at zoom 2 about the screen centre.
    const QuandelVertex& v = game.drawer.vertices[1];
    // Screen positions reach the drawer as raw 16.16 numbers. The screen centre is (240, 160), so
    // world x 2 at zoom 2 lands on 240 + 4 = 244.
    EXPECT_EQ(v.x, F(244).Raw());
    EXPECT_EQ(v.y, F(160).Raw());
    // The camera moves the vertices only; the texture coordinates pass through unchanged.
    EXPECT_EQ(v.u, object.drawShape.textureTriangles[0].corners[1].x.Raw());
    EXPECT_EQ(v.v, object.drawShape.textureTriangles[0].corners[1].y.Raw());
    EXPECT_EQ(v.z, 0);
    // A channel below 255 would clear a bit of the combined value, so one check covers all four.
    EXPECT_EQ(v.red & v.green & v.blue & v.alpha, 255);
}

TEST_F(BackgroundObjectTest, BackgroundDrawsOnlyInAGameplayWindowAndWhereTheViewMeetsIt)
{
    struct Case
    {
        const char* name;
        bool window;
        bool preRendered;
        bool texture;
        TVector2D_16 position;
        bool drawn;
    };
    // Each later case changes one field of the first, so a single condition decides its result.
    // The square at x 245 has an outline from 240 to 250, right at the edge of a 480 wide view
    // centred on 0, and still has to be drawn.
    const Case cases[] = {
        {"in view", true, false, true, V(0, 0), true},
        {"no gameplay window", false, false, true, V(0, 0), false},
        {"pre-rendered location", true, true, true, V(0, 0), false},
        {"no texture", true, false, false, V(0, 0), false},
        {"right of the view", true, false, true, V(400, 0), false},
        {"just reaching into the view", true, false, true, V(245, 0), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The recorder is shared by the cases, and calls left from an earlier one would spoil the
        // count.
        game.drawer.Clear();
        game.hasWindow = c.window;
        game.world.preRendered = c.preRendered;
        CBackgroundObject object(&game);
        // A 10 x 10 square whose mesh is the square itself.
        TrlPolygon polygon = EarthRecord();
        polygon.x = c.position.x.ToDouble();
        polygon.y = c.position.y.ToDouble();
        polygon.vertices = {{-5, 5}, {5, 5}, {5, -5}, {-5, -5}};
        polygon.triangles.clear();
        ASSERT_EQ(ReadRecord(object, RecordBytes(polygon)), 1);
        object.Init();
        if (c.texture)
        {
            // The set stays in the game from one case to the next, so it is added only the first
            // time.
            if (!game.sprites.GetSpriteSetNamed("sky_texture"))
                game.AddLoadedSet("sky_texture", 1, 64, 64);
            ASSERT_EQ(object.AddSpriteSet(CommonString("sky_texture")), 1);
        }
        object.Draw(&game.screen);
        // A drawn object makes the blend mode call and the triangle call; a skipped one must not
        // even set the blend mode.
        EXPECT_EQ(game.drawer.calls.size(), c.drawn ? 2u : 0u);
    }
}

TEST_F(BackgroundObjectTest, SavedRecordRoundTripsAndRebuildsEdgesAndTexture)
{
    CBackgroundObject saved(&game);
    ASSERT_EQ(ReadRecord(saved, RecordBytes(EarthRecord())), 1);
    saved.SelectVariant(BACKGROUND_EARTH);
    saved.Init();
    // Changed only after the saved object was initialised, and CreateGroundEdges() is not called
    // in this test. The edge found below, with the square's top at -20 + 10 = -10, must therefore
    // come from reading the save.
    game.world.surfaceY = F(-10);
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(saved.Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);

    CBackgroundObject read(&game);
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(read.Serialize(in.get(), false), 1);
    EXPECT_EQ(read.position, saved.position);
    EXPECT_EQ(read.shape.GetCount(), 4);
    ASSERT_EQ(read.drawShape.triangles.GetCount(), 2);
    EXPECT_EQ(read.drawShape.inverseTextureScale, F(0.5));
    ASSERT_EQ(read.drawShape.textureTriangles.GetCount(), 2);
    // Init() is not called on the object just read, so Serialize() itself has to restore the
    // texture coordinates.
    EXPECT_EQ(read.drawShape.textureTriangles[1].corners[2], saved.drawShape.textureTriangles[1].corners[2]);
    // The square's top lies on y = -10.
    EXPECT_EQ(EdgeSpans(read), (std::vector<std::pair<double, double>>{{0, 20}}));

    // Every fifth length is tried, each short of the full record, and each must fail.
    for (size_t cut = 0; cut < bytes.size(); cut += 5)
    {
        SCOPED_TRACE(cut);
        CBackgroundObject damaged(&game);
        std::unique_ptr<CMemoryFile> file =
            ReadableFile(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        EXPECT_EQ(damaged.Serialize(file.get(), false), 0);
    }
}

TEST(DemoLayoutTest, DemoLayoutHasSkyEarthAndARockWhoseGroundEdgeTheEarthCovers)
{
    DemoLayoutGame game;
    ASSERT_TRUE(game.opened);
    CMemoryFile file;
    ASSERT_EQ(file.Open(&game, (DemoLayoutGame::Module() + "levels_layouts\\demo_layout.trl").c_str(), 2), 1);
    // The helper and the objects read in turn from the same file and share its position, so the
    // header must be read completely before the first object.
    SerializeHelper2 helper(&file, false);
    CommonString name;
    TRect2D_16 layout;
    int count = 0;
    helper.Serialize(name);
    helper.Serialize(layout.x);
    helper.Serialize(layout.y);
    helper.Serialize(layout.width);
    helper.Serialize(layout.height);
    helper.Serialize(count);
    ASSERT_TRUE(helper.IsComplete());
    EXPECT_TRUE(name.IsEqual("demo_layout"));
    // The height is negative because the rectangle starts at the level's top and y grows upwards.
    EXPECT_EQ(layout.height, F(-800));
    // Handed to the world before Init() runs on the objects, because texture coordinates are
    // measured from the level's corner.
    game.world.layoutRect = layout;
    // The objects are picked by index further down, so another count has to stop the test here.
    ASSERT_EQ(count, 3);

    std::vector<std::unique_ptr<CBackgroundObject>> objects;
    for (int i = 0; i < count; i++)
    {
        unsigned char flag = 0;
        // One byte stands before each record and is not part of what the object reads; without
        // this step every field would be read one byte off.
        helper.Serialize(flag);
        objects.emplace_back(new CBackgroundObject(&game));
        CBackgroundObject& object = *objects.back();
        ASSERT_EQ(object.SerializeUsedForLoadingLevel(&file, false), 1);
        const std::string id = object.identifier.GetDataConst();
        // A search with rfind() from position 0 matches only at the start, so this tests the
        // prefix. Identifiers with neither prefix count as rock.
        object.SelectVariant(id.rfind("ID_EARTH", 0) == 0 ? 1 : id.rfind("ID_SKY", 0) == 0 ? 2 : 3);
        object.CreateGroundEdges();
        ASSERT_EQ(object.Init(), 1);
    }
    // Nothing may be left over, which would show a record read too short or too long.
    EXPECT_EQ(file.GetCurPos(), file.GetSize());
    CBackgroundObject& sky = *objects[0];
    CBackgroundObject& earth = *objects[1];
    CBackgroundObject& rock = *objects[2];
    EXPECT_EQ(sky.variant, BACKGROUND_SKY);
    EXPECT_EQ(sky.drawingLevel, 100);
    EXPECT_EQ(earth.variant, BACKGROUND_EARTH);
    EXPECT_EQ(earth.drawingLevel, 0);
    EXPECT_EQ(rock.variant, BACKGROUND_ROCK);
    // The rock's level comes from its record, since its variant leaves the level alone, unlike the
    // sky's 100 and the earth's 0.
    EXPECT_EQ(rock.drawingLevel, 50);
    EXPECT_EQ(earth.shapeKind, SHAPE_KIND_RECTANGLE);
    EXPECT_EQ(rock.shapeKind, SHAPE_KIND_POLYGON);
    for (const auto& object : objects)
        EXPECT_GE(object->drawShape.triangles.GetCount(), 2);
    EXPECT_EQ(EdgeSpans(earth), (std::vector<std::pair<double, double>>{{-1000, 1000}}));
    EXPECT_EQ(EdgeSpans(rock), (std::vector<std::pair<double, double>>{{200, 400}}));
    // The rock's edge from 200 to 400 lies wholly within the earth's from -1000 to 1000, so
    // nothing of it remains.
    rock.SubstuctGroundEdges(&earth);
    EXPECT_TRUE(rock.groundEdges.GetCount() == 0);
    // The worm starts inside the earth, below the rock's outline.
    EXPECT_TRUE(earth.IsPointInObject(V(0, -50)));
    EXPECT_FALSE(sky.IsPointInObject(V(0, -50)));
    EXPECT_TRUE(rock.IsPointInObject(V(300, -50)));
}

} // namespace
