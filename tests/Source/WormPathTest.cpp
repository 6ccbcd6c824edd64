/*
 * Checks how the worm's tunnel is dug, faded, drawn, shifted and saved. Tests feed a path through
 * Tick or RunStraight, which hand over the head's point before the tunnel takes its step, and then
 * look straight into its nodes, points and lengths. What Draw did is read back from the test
 * game's recording drawer, whose calls and vertices stay until they are cleared. The fixture loads
 * a tunnel set before a path is built, because construction looks the set up by the game's
 * location name. The record tests write a path to memory and read it into a second one.
 */
#include "WormPath.h"

#include "LogCapture.h"
#include "WorldTestGame.h"
#include "serializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace world_test;
using Recorder = CRecordingObjectDrawer;

namespace
{

// Slack in world units for positions that went through 16.16 rounding. One raw step is 1/65536, so
// 0.01 allows about 655 of them.
const double TOLERANCE = 0.01;

// Works in doubles because squares leave the 16.16 range early: 182 x 182 is 33124, past the
// largest whole value of 32767.
double Distance(const TVector2D_16& a, const TVector2D_16& b)
{
    return std::hypot(a.x.ToDouble() - b.x.ToDouble(), a.y.ToDouble() - b.y.ToDouble());
}

class WormPathTest : public ::testing::Test
{
protected:
    WormPathTest() { tunnelSet = game.AddLoadedSet("WormPath", 1, 64, 64); }

    // One tick of the worm: the head's point, then the tunnel's step.
    void Tick(CWormPath& path, const TVector2D_16& head)
    {
        path.AddPoint(head);
        path.AdvancePath();
    }

    // A head moving `step` a tick along +x from (x0, y), for `ticks` ticks.
    void RunStraight(CWormPath& path, double x0, double y, double step, int ticks)
    {
        // Tick 0 puts the head on x0 itself, so the run covers step x (ticks - 1). From x0 = 0
        // with a step of 4, 100 ticks end at x = 396, which is where the fading test keeps the
        // head afterwards.
        for (int t = 0; t < ticks; t++)
            Tick(path, V(x0 + step * t, y));
    }

    // Gives the first matching call, or null if there was none. The pointer leads into the
    // recorder's own list, so it must be used before the drawer is cleared.
    const Recorder::TCall* FindCall(Recorder::TOperation operation) const
    {
        for (const Recorder::TCall& call : game.drawer.calls)
            if (call.operation == operation)
                return &call;
        return nullptr;
    }

    CWorldTestGame game;
    // Kept to compare its frame with the source texture of the recorded calls. It stays the 64 x
    // 64 set even in a test that adds another one.
    CSpriteSet* tunnelSet;
};

TEST_F(WormPathTest, ConstructionPicksTheTunnelOfTheLocation)
{
    game.AddLoadedSet("WormPathIce", 1, 32, 32);
    struct Case
    {
        const char* location;
        int width;
    };
    // The whole location name has to match: "level4" gets the 32 wide ice set, while "level40",
    // which only begins the same way, gets the ordinary 64 wide one.
    const Case cases[] = {{"level1", 64}, {"level4", 32}, {"level40", 64}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.location);
        game.locationName = c.location;
        CWormPath path(&game);
        EXPECT_EQ(path.type, OBJECT_TYPE_WORM_PATH);
        EXPECT_EQ(path.drawingLevel, 1);
        EXPECT_EQ(path.points.GetCapacity(), 300);
        // One length lies between two neighbouring points, so 300 points need 299 lengths.
        EXPECT_EQ(path.segmentLengths.GetCapacity(), 299);
        EXPECT_EQ(path.nodes.GetCapacity(), 200);
        ASSERT_NE(path.GetSprite(0, 0), nullptr);
        EXPECT_EQ(BitmapWidth(path.GetSprite(0, 0)), c.width);
        EXPECT_EQ(path.vertices[17].alpha, 255);
        EXPECT_EQ(path.vertices[17].red, 255);
        EXPECT_FALSE(game.IsFinished());
    }
}

TEST_F(WormPathTest, MissingTunnelSetEndsTheGame)
{
    game.locationName = "level4"; // no ice set in this game
    // The capture has to be in place before the path is built, since the lookup that fails and
    // logs happens during construction.
    ScopedLogCapture log;
    CWormPath path(&game);
    EXPECT_TRUE(game.IsFinished());
    EXPECT_NE(log.All().find("WormPathIce"), std::string::npos) << log.All();
    EXPECT_EQ(path.GetSprite(0, 0), nullptr);
}

TEST_F(WormPathTest, LoadSpritesClampsAcrossAndRepeatsAlong)
{
    CWormPath path(&game);
    ASSERT_EQ(path.LoadSprites(), 1);
    const Recorder::TCall* call = FindCall(Recorder::Op_SetTextureMapMode);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->source, tunnelSet->frames[0]);
    EXPECT_EQ(call->modeS, Renderer_TextureMapClamp);
    EXPECT_EQ(call->modeT, Renderer_TextureMapRepeat);
}

// Sixty ticks of 3 carry the head 177 units, comfortably more than 15 nodes at a spacing of 10
// need. The loop starts at node 1 because node 0 has no older neighbour to measure from.
TEST_F(WormPathTest, NodesEveryTenUnitsWithWallsTwelveEitherSide)
{
    CWormPath path(&game);
    RunStraight(path, -200, -50, 3, 60);
    const int count = path.nodes.GetCount();
    ASSERT_GE(count, 15);
    for (int i = 1; i < count; i++)
    {
        SCOPED_TRACE(i);
        const TWormPathNode& node = path.nodes[i];
        EXPECT_NEAR(Distance(node.position, path.nodes[i - 1].position), 10, TOLERANCE);
        EXPECT_NEAR(node.position.y.ToDouble(), -50, TOLERANCE);
        // The walls stand straight across the direction of travel.
        EXPECT_NEAR(node.edge1.x.ToDouble(), node.position.x.ToDouble(), TOLERANCE);
        EXPECT_NEAR(node.edge1.y.ToDouble(), -62, TOLERANCE);
        EXPECT_NEAR(node.edge2.y.ToDouble(), -38, TOLERANCE);
        EXPECT_FALSE(node.folded);
        // A node stores the speed it was dug at: the step of one tick times 33 ticks a second,
        // here 3 x 33 = 99.
        EXPECT_EQ(node.speed, F(3) * FIXED_FLOAT_16::FromInt(33));
        // Texture coordinates run from the underground area's corner, y down.
        EXPECT_EQ(node.texCoord1.x, node.edge1.x - game.world.undergroundBounds.x);
        EXPECT_EQ(node.texCoord1.y, game.world.undergroundBounds.y - node.edge1.y);
    }
    // The box of a node covers its walls and the older node's.
    const TWormPathNode& node = path.nodes[count - 2];
    // The box spans from this node back to the older one, 10 units in x, and across both walls, 24
    // units in y. The half sizes are therefore 5 and 12, and the centre lies 5 behind the node.
    EXPECT_NEAR(node.boundsHalfSize.x.ToDouble(), 5, TOLERANCE);
    EXPECT_NEAR(node.boundsHalfSize.y.ToDouble(), 12, TOLERANCE);
    EXPECT_NEAR(node.boundsCentre.x.ToDouble(), node.position.x.ToDouble() - 5, TOLERANCE);
    // Each node moves the texture on by 32 rows, so the running total tells how many nodes have
    // been dug so far.
    EXPECT_EQ(path.textureV, F(32) * count);
}

TEST_F(WormPathTest, SharpReversalIsMarkedFolded)
{
    CWormPath path(&game);
    RunStraight(path, 0, -50, 5, 12);
    // Straight back the way it came, a little lower.
    for (int t = 0; t < 12; t++)
        Tick(path, V(55 - 5 * t, -50.5));
    bool folded = false;
    // Searches all nodes, because which one falls on the bend depends on where the spacing of 10
    // lands along the way.
    for (int i = 0; i < path.nodes.GetCount(); i++)
        folded = folded || path.nodes[i].folded;
    EXPECT_TRUE(folded);
}

// The head travels 5391 units, which would give over 500 nodes. The ring must therefore drop its
// oldest ones, while the raw points behind the head are trimmed to 50 units whatever the distance
// travelled.
TEST_F(WormPathTest, TrimmedPathStaysShortAndTheRingKeepsTwoHundredNodes)
{
    CWormPath path(&game);
    int largest = 0;
    for (int t = 0; t < 600; t++)
    {
        Tick(path, V(9.0 * t - 2000, -40));
        ASSERT_LE(path.points.GetCount(), 50);
        ASSERT_LE(path.totalLength, F(50));
        largest = std::max(largest, path.nodes.GetCount());
    }
    // The peak is tracked over the whole run, so a count that went past 200 and came back would
    // also be noticed.
    EXPECT_EQ(largest, 200);
    EXPECT_EQ(path.nodes.GetCount(), 200);
    // The newest node is still about one spacing behind the head.
    EXPECT_LT(Distance(path.nodes[199].position, path.points[path.points.GetCount() - 1]), 10.0);
}

TEST_F(WormPathTest, StoppedWormFadesTheTunnelDownToFourteenNodes)
{
    CWormPath path(&game);
    RunStraight(path, 0, -50, 4, 100);
    const int dug = path.nodes.GetCount();
    // There must be clearly more than the 14 nodes at which fading ends, or nothing would be left
    // to fade.
    ASSERT_GT(dug, 30);
    // The first stopped tick: the sixth oldest node fades by
    // (255 / 5) x (speed / spacing) x dt, the speed it was dug at.
    for (int t = 0; t < 200 && !path.decaying; t++)
        Tick(path, V(396, -50));
    ASSERT_TRUE(path.decaying);
    const FIXED_FLOAT_16 before = path.nodes[5].alpha;
    const FIXED_FLOAT_16 speed = path.nodes[0].speed;
    Tick(path, V(396, -50));
    // The head moved 4 a tick, so the nodes carry a speed of 4 x 33 = 132. That gives 51 x 13.2 x
    // 0.0303, about 20.39 of alpha lost in one tick.
    const double fade = 51.0 * (speed.ToDouble() / 10) * (1985 / 65536.0);
    EXPECT_NEAR((before - path.nodes[5].alpha).ToDouble(), fade, 0.05);
    EXPECT_NEAR(fade, 20.39, 0.01); // dug at 4.0 a tick
    int previous = path.nodes.GetCount();
    // Far more ticks than the fading needs, to show that it stops by itself at 14 nodes and that a
    // resting head never adds one.
    for (int t = 0; t < 2000; t++)
    {
        Tick(path, V(396, -50));
        ASSERT_LE(path.nodes.GetCount(), previous);
        previous = path.nodes.GetCount();
    }
    EXPECT_EQ(path.nodes.GetCount(), 14);
    EXPECT_FALSE(path.decaying);
    // The tail fades over its last five nodes.
    for (int i = 0; i < 5; i++)
        EXPECT_LT(path.nodes[i].alpha, path.nodes[i + 1].alpha + F(0.01)) << i;
    EXPECT_EQ(path.nodes[13].alpha, F(255));
}

TEST_F(WormPathTest, TotalBeyondTheLengthsAddsNoNodeOffThePath)
{
    CWormPath path(&game);
    // 599 points without a step: the full ring dropped lengths that the
    // total still counts, and the oldest length sits in slot 0.
    for (int i = 0; i < 599; i++)
        path.AddPoint(V(1000 + 2 * i, -30));
    // The 598 steps of 2 add up to 1196, while the 299 lengths still held cover only 598. A walk
    // along the path that trusted the total would run past its oldest point.
    ASSERT_GT(path.totalLength, FIXED_FLOAT_16::FromInt(1000));
    path.AdvancePath();
    ASSERT_GT(path.nodes.GetCount(), 0);
    for (int i = 0; i < path.nodes.GetCount(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_GE(path.nodes[i].position.x, F(1000));
        EXPECT_EQ(path.nodes[i].position.y, F(-30));
        EXPECT_EQ(path.nodes[i].speed, F(2) * FIXED_FLOAT_16::FromInt(33));
    }
}

TEST_F(WormPathTest, DrawSkipsQuadsAboveTheSurfaceAndStartsAtTheHead)
{
    CWormPath path(&game);
    // Underground from x = -100 to 0, then out in the air.
    RunStraight(path, -100, -30, 5, 20);
    // The first of these points jumps from (-5, -30) to (0, 200), so the nodes dug along the jump
    // pass through the surface.
    for (int t = 0; t < 20; t++)
        Tick(path, V(0 + 5 * t, 200));
    // With this camera the surface y = 0 lands on screen y = 160 at any zoom, which is the value
    // the checks below compare with.
    game.window.camera.m_nScale = F(0.5);
    game.window.camera.m_vCamera = V(240, 160);
    path.Draw(&game.screen);
    const Recorder::TCall* blend = FindCall(Recorder::Op_SetBlendMode);
    const Recorder::TCall* draw = FindCall(Recorder::Op_TexturedTriangles);
    ASSERT_NE(blend, nullptr);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(blend->blend, Renderer_BlendAlpha);
    EXPECT_EQ(draw->source, tunnelSet->frames[0]);
    EXPECT_FALSE(draw->ignoreColours);
    ASSERT_GT(draw->count, 0);
    ASSERT_EQ(int(game.drawer.vertices.size()), draw->count * 3);
    // Every quad drawn reaches below y = 0 (screen y below 160).
    for (int q = 0; q < draw->count / 2; q++)
    {
        // Screen y grows downward, so the lowest corner of a quad is the one with the greatest y.
        // Six vertices, two triangles, make one quad.
        int lowest = INT32_MIN;
        for (int k = 0; k < 6; k++)
            lowest = std::max(lowest, game.drawer.vertices[q * 6 + k].y);
        EXPECT_GT(lowest, F(160).Raw()) << q;
    }
    // The surface crossing is drawn: some vertex above the surface.
    bool above = false;
    for (const QuandelVertex& v : game.drawer.vertices)
        above = above || v.y < F(160).Raw();
    EXPECT_TRUE(above);
    // Texture: u across the width, v one node's rows a quad.
    const QuandelVertex& first = game.drawer.vertices[0];
    EXPECT_EQ(first.u, 0);
    EXPECT_EQ(game.drawer.vertices[1].u, F(64).Raw());
    EXPECT_EQ(game.drawer.vertices[2].v - first.v, F(32).Raw());
    EXPECT_EQ(path.textureWidth, 64);
    EXPECT_EQ(path.textureHeight, 64);
    // An ordinary draw must leave the wrap modes alone; they are set again only when the flag
    // below asks for it.
    EXPECT_EQ(FindCall(Recorder::Op_SetTextureMapMode), nullptr);
    // After the GL context came back, the wrap modes are set again.
    game.drawer.Clear();
    // The flag is global, so it is put back to 0 straight after the draw and cannot affect a later
    // test.
    g_bUpdateTextureParametersAfterContextLoss = 1;
    path.Draw(&game.screen);
    g_bUpdateTextureParametersAfterContextLoss = 0;
    const Recorder::TCall* wrap = FindCall(Recorder::Op_SetTextureMapMode);
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->modeT, Renderer_TextureMapRepeat);
}

// Works out a small tunnel by hand. The walls at y = -62 and -38 become screen y 222 and 198, and
// x = 20 becomes 240 + 20 = 260.
TEST_F(WormPathTest, DrawQuadsAndTheirVertices)
{
    CWormPath path(&game);
    // Three nodes at x = 0, 10, 20 and the head at 25.
    for (int x = 0; x <= 25; x += 5)
        Tick(path, V(x, -50));
    ASSERT_EQ(path.nodes.GetCount(), 3);
    path.Draw(&game.screen);
    const Recorder::TCall* draw = FindCall(Recorder::Op_TexturedTriangles);
    ASSERT_NE(draw, nullptr);
    // The head quad and two node quads.
    ASSERT_EQ(draw->count, 6);
    const std::vector<QuandelVertex>& v = game.drawer.vertices;
    // Head quad: B = the newest node (x 20), A = the head (x 25); screen
    // y = 160 - world y with the camera at zoom 1.
    EXPECT_EQ(v[0].x, F(260).Raw());
    EXPECT_EQ(v[0].y, F(222).Raw());
    EXPECT_EQ(v[1].y, F(198).Raw());
    EXPECT_EQ(v[2].x, F(265).Raw());
    EXPECT_EQ(v[2].y, F(198).Raw());
    EXPECT_EQ(v[5].x, F(265).Raw());
    EXPECT_EQ(v[5].y, F(222).Raw());
    // Three nodes have moved the texture on to 3 x 32 = 96. The head quad runs from row 96 to 128,
    // and the quad behind it starts at 64.
    EXPECT_EQ(v[0].v, path.textureV.Raw());
    EXPECT_EQ(v[2].v, (path.textureV + F(32)).Raw());
    // The next quad's rows are one node further down the texture.
    EXPECT_EQ(v[6].v, (path.textureV - F(32)).Raw());
    EXPECT_EQ(v[6].x, F(250).Raw());
    // Each vertex carries its node's alpha: the head is opaque, the three
    // nodes are the fading tail (0, 51, 102).
    EXPECT_EQ(v[2].alpha, 255);
    EXPECT_EQ(v[0].alpha, 102);
    EXPECT_EQ(v[6].alpha, 51);
}

// The upper limit: 200 nodes give 199 quads between them and one more to the head, 200 quads or
// 400 triangles.
TEST_F(WormPathTest, DrawsAtMostFourHundredTriangles)
{
    CWormPath path(&game);
    // Zoomed out this far, the roughly 2000 units of tunnel shrink to about 100 on screen, so no
    // quad drops out for lying outside the view.
    game.window.camera.m_nScale = F(0.05);
    game.world.layoutRect = {F(-3000), F(300), F(8000), F(-800)};
    for (int t = 0; t < 600; t++)
        Tick(path, V(9.0 * t - 2000, -40));
    ASSERT_EQ(path.nodes.GetCount(), 200);
    path.Draw(&game.screen);
    const Recorder::TCall* draw = FindCall(Recorder::Op_TexturedTriangles);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->count, 400);
}

TEST_F(WormPathTest, DrawsNothingWithoutNodesWindowOrTexture)
{
    {
        CWormPath path(&game);
        path.Draw(&game.screen);
    }
    {
        CWormPath path(&game);
        RunStraight(path, 0, -50, 5, 10);
        game.hasWindow = false;
        path.Draw(&game.screen);
        game.hasWindow = true;
    }
    // Both blocks share one recorder, so this single search covers the path without nodes and the
    // one without a window.
    EXPECT_EQ(FindCall(Recorder::Op_TexturedTriangles), nullptr);
}

// Texture coordinates were taken from the walls when the node was dug. They stay as they are when
// the world is shifted, so the pattern does not slide along the tunnel.
TEST_F(WormPathTest, OffsetMovesNodesAndPointsButNotTextureCoordinates)
{
    CWormPath path(&game);
    RunStraight(path, 0, -50, 5, 10);
    const TWormPathNode before = path.nodes[1];
    const TVector2D_16 point = path.points[0];
    path.OffsetPosition(V(100, -7));
    EXPECT_EQ(path.position, V(100, -7));
    EXPECT_EQ(path.nodes[1].position, before.position + V(100, -7));
    EXPECT_EQ(path.nodes[1].edge1, before.edge1 + V(100, -7));
    EXPECT_EQ(path.nodes[1].edge2, before.edge2 + V(100, -7));
    EXPECT_EQ(path.nodes[1].boundsCentre, before.boundsCentre + V(100, -7));
    EXPECT_EQ(path.nodes[1].texCoord1, before.texCoord1);
    EXPECT_EQ(path.points[0], point + V(100, -7));
}

TEST_F(WormPathTest, RecordRoundTripKeepsNodesAndPath)
{
    CWormPath path(&game);
    RunStraight(path, 0, -50, 5, 30);
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(path.Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);

    CWormPath read(&game);
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(read.Serialize(in.get(), false), 1);
    // Reading must use up exactly the bytes written; a field left out on one side would shift
    // whatever follows in the record.
    EXPECT_EQ(in->GetCurPos(), int(bytes.size()));
    ASSERT_EQ(read.nodes.GetCount(), path.nodes.GetCount());
    for (int i = 0; i < path.nodes.GetCount(); i++)
    {
        EXPECT_EQ(read.nodes[i].position, path.nodes[i].position);
        EXPECT_EQ(read.nodes[i].edge2, path.nodes[i].edge2);
        EXPECT_EQ(read.nodes[i].alpha, path.nodes[i].alpha);
        EXPECT_EQ(read.nodes[i].speed, path.nodes[i].speed);
    }
    EXPECT_EQ(read.points.GetCount(), path.points.GetCount());
    EXPECT_EQ(read.totalLength, path.totalLength);
    EXPECT_EQ(read.nodeDistance, path.nodeDistance);
    EXPECT_EQ(read.textureV, path.textureV);
    // Both go on alike.
    for (int t = 30; t < 40; t++)
    {
        Tick(path, V(5 * t, -50));
        Tick(read, V(5 * t, -50));
    }
    EXPECT_EQ(read.nodes.GetCount(), path.nodes.GetCount());
    EXPECT_EQ(read.nodes[read.nodes.GetCount() - 1].position, path.nodes[path.nodes.GetCount() - 1].position);
}

// The tunnel part of a record after the base and path parts.
std::vector<uint8_t> TunnelRecord(CWormPath& source, FIXED_FLOAT_16 spacing, int ramp, int nodeCount)
{
    // The fields must go in the order in which the tunnel reads them. The node count comes last
    // and no node follows it, so any count above 0 promises data the record does not have.
    std::unique_ptr<CMemoryFile> file = WritableFile();
    // The qualified calls write just the two base parts, which leaves the tunnel's own fields to
    // be filled in freely below.
    source.CBaseObject::Serialize(file.get(), true);
    source.CPath::Serialize(file.get(), true);
    SerializeHelper2 helper(file.get(), true);
    FIXED_FLOAT_16 distance = source.nodeDistance, stepV = F(32), v = source.textureV;
    int maxNodes = 200, start = 50, stop = 14, width = 64;
    bool decaying = false;
    helper.Serialize(distance);
    helper.Serialize(spacing);
    helper.Serialize(maxNodes);
    helper.Serialize(ramp);
    helper.Serialize(start);
    helper.Serialize(stop);
    helper.Serialize(decaying);
    helper.Serialize(width);
    helper.Serialize(stepV);
    helper.Serialize(v);
    helper.Serialize(nodeCount);
    return WrittenBytes(*file);
}

TEST_F(WormPathTest, SavedTuningConstantsAreNotTakenBack)
{
    CWormPath source(&game);
    RunStraight(source, 0, -50, 5, 4);
    CWormPath read(&game);
    std::unique_ptr<CMemoryFile> in = ReadableFile(TunnelRecord(source, F(0), 0, 0));
    ASSERT_EQ(read.Serialize(in.get(), false), 1);
    // The record held 0 for both, yet the reader keeps its own spacing of 10 and ramp of 5.
    EXPECT_EQ(read.nodeSpacing, F(10));
    EXPECT_EQ(read.decayRampNodes, 5);
    // A spacing of 0 would never let this loop end.
    RunStraight(read, 20, -50, 5, 20);
    EXPECT_GT(read.nodes.GetCount(), 0);
}

TEST_F(WormPathTest, NodeCountsTheRecordCannotHoldAreRefused)
{
    CWormPath source(&game);
    RunStraight(source, 0, -50, 5, 4);
    // Below zero, one past the 200 the ring holds, and a count in range whose nodes are not there.
    // Each is refused with a log entry and leaves no nodes behind.
    for (int count : {-1, 201, 3})
    {
        SCOPED_TRACE(count);
        CWormPath read(&game);
        ScopedLogCapture log;
        std::unique_ptr<CMemoryFile> in = ReadableFile(TunnelRecord(source, F(10), 5, count));
        EXPECT_EQ(read.Serialize(in.get(), false), 0);
        EXPECT_FALSE(log.All().empty());
        EXPECT_EQ(read.nodes.GetCount(), 0);
    }
}

} // namespace
