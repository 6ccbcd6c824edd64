/*
 * Turns the worm's recent path into a ring of tunnel cross-sections and draws them as textured
 * quads that fade out at the old end. AdvancePath does a tick's work in a fixed order: it lays
 * nodes along the path, trims old path points, refits the newest node's walls to the head, then
 * fades the tail. nodeDistance ties nodes to path, so it moves both when a node is added and when
 * a path point is removed. Draw works from that state, walking from the head backwards, and
 * Serialize stores the path first and the nodes after it.
 */
#include "WormPath.h"

#include "BackgroundObject.h"
#include "DibBitmap.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "ObjectDrawer.h"
#include "SpriteSet.h"
#include "WorldServices.h"
#include "serializer.h"

#include <cstring>

namespace
{

// About three times the 101 points at which AdvancePath starts trimming, so the path does not
// normally fill while it is advanced every tick.
const int PATH_POINTS = 300;
const int DRAWING_LEVEL = 1;
const FIXED_FLOAT_16 NODE_SPACING = FIXED_FLOAT_16::FromInt(10);
const int DECAY_RAMP_NODES = 5;
const int DECAY_START_NODES = 50;
// Far below the start count on purpose: a fade that begins at 50 nodes carries on down to 14
// instead of switching on and off around a single limit.
const int DECAY_STOP_NODES = 14;
const FIXED_FLOAT_16 TEXTURE_ROWS_PER_NODE = FIXED_FLOAT_16::FromInt(32);
const FIXED_FLOAT_16 WALL_OFFSET = FIXED_FLOAT_16::FromInt(12);
const FIXED_FLOAT_16 FULL_ALPHA = FIXED_FLOAT_16::FromInt(255);
const FIXED_FLOAT_16 TICKS_PER_SECOND = FIXED_FLOAT_16::FromInt(33);
// 65536 / 33 is 1985.9, so the tick is rounded down and 33 of them come to slightly less than one
// second.
const FIXED_FLOAT_16 TICK = FIXED_FLOAT_16::FromRaw(1985); // 1/33 s
// The path is trimmed once it is longer than this many node spacings (or
// holds this many points), down to the second pair of limits.
const int TRIM_START_SPACINGS = 5;
const int TRIM_START_POINTS = 101;
const int TRIM_STOP_SPACINGS = 2;
const int TRIM_STOP_POINTS = 51;
// A node in a saved record: seven vectors, the fold byte, speed and alpha.
const int NODE_BYTES = 7 * 8 + 1 + 4 + 4;

// Takes 64 bits because the sum of two raw 16.16 values can pass the 32-bit range before it is
// halved.
FIXED_FLOAT_16 Half(int64_t raw)
{
    return FIXED_FLOAT_16::FromRaw(static_cast<int32_t>(raw >> 1));
}

FIXED_FLOAT_16 Clamp(FIXED_FLOAT_16 v, FIXED_FLOAT_16 low, FIXED_FLOAT_16 high)
{
    return v < low ? low : (v > high ? high : v);
}

int64_t Abs64(int64_t v)
{
    return v < 0 ? -v : v;
}

// The box around four points: centre and half size.
void BoxAround(const TVector2D_16* corners, int count, TVector2D_16& centre, TVector2D_16& halfSize)
{
    // Starts from the first corner, so count must be at least 1. With x from 10 to 34 the centre
    // is 22 and the half size 12.
    FIXED_FLOAT_16 minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (int i = 1; i < count; i++)
    {
        minX = corners[i].x < minX ? corners[i].x : minX;
        maxX = corners[i].x > maxX ? corners[i].x : maxX;
        minY = corners[i].y < minY ? corners[i].y : minY;
        maxY = corners[i].y > maxY ? corners[i].y : maxY;
    }
    centre = TVector2D_16(Half(int64_t(minX.Raw()) + maxX.Raw()), Half(int64_t(minY.Raw()) + maxY.Raw()));
    halfSize = TVector2D_16(Half(int64_t(maxX.Raw()) - minX.Raw()), Half(int64_t(maxY.Raw()) - minY.Raw()));
}

void BoxAroundWalls(TWormPathNode& node, const TWormPathNode& other)
{
    const TVector2D_16 corners[4] = {node.edge1, node.edge2, other.edge1, other.edge2};
    BoxAround(corners, 4, node.boundsCentre, node.boundsHalfSize);
}

TVector2D_16 Unit(TVector2D_16 v)
{
    v.Normalize();
    return v;
}

bool AboveSurface(const TVector2D_16& p)
{
    return p.y > FIXED_FLOAT_16();
}

// The shift drops the fraction, so 254.9 becomes 254; values outside 0 to 255 are clamped before
// the cast could wrap them.
unsigned char AlphaByte(FIXED_FLOAT_16 alpha)
{
    const int value = alpha.Raw() >> 16;
    return static_cast<unsigned char>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

} // namespace

CWormPath::CWormPath(CGameBase* gameObject)
    : CBaseObject(gameObject), CPath(PATH_POINTS), nodes(MAX_NODES), nodeDistance(),
      nodeSpacing(NODE_SPACING), maxNodes(MAX_NODES), decayRampNodes(DECAY_RAMP_NODES),
      decayStartNodes(DECAY_START_NODES), decayStopNodes(DECAY_STOP_NODES), decaying(false), textureWidth(0),
      textureHeight(0), textureStepV(TEXTURE_ROWS_PER_NODE), textureV()
{
    type = OBJECT_TYPE_WORM_PATH;
    drawingLevel = DRAWING_LEVEL;
    // Draw fills in only position, texture coordinates and alpha, so the white set here has to
    // last for the object's lifetime.
    for (QuandelVertex& v : vertices)
    {
        std::memset(&v, 0, sizeof(v));
        v.red = v.green = v.blue = v.alpha = 255;
    }
    IGameServices* services = GetGameServices(game);
    const bool polar = services && services->GetLocationName().IsEqual("level4");
    const char* setName = polar ? "WormPathIce" : "WormPath";
    if (!AddSpriteSet(CommonString(setName)) && game)
    {
        EngineLog(LOG_ERROR, "Worm", "%s: tunnel sprite set missing", setName);
        game->SetFinished(0);
    }
}

CWormPath::~CWormPath() {}

// Across the tunnel u stays between 0 and the texture width, so it is clamped; along it v keeps
// growing with textureV, so the rows must repeat.
void CWormPath::SetWrapModes()
{
    IGameServices* services = GetGameServices(game);
    IObjectDrawer* drawer = services ? services->GetObjectDrawer() : nullptr;
    if (!drawer)
        return;
    for (int i = 0; i < namedSets.GetCount(); i++)
    {
        IDibBitmap* frame = GetSprite(i, 0);
        if (frame)
            drawer->SetTextureMapMode(Renderer_TextureMapClamp, Renderer_TextureMapRepeat, frame);
    }
}

int CWormPath::LoadSprites()
{
    if (!CBaseObject::LoadSprites())
        return 0;
    // Draw and SetWrapModes use frame 0, so a set without one fails the load.
    for (int i = 0; i < namedSets.GetCount(); i++)
        if (!GetSprite(i, 0))
            return 0;
    SetWrapModes();
    return 1;
}

// Does nothing because the tunnel moves on through AdvancePath, which must come after the worm's
// own movement.
void CWormPath::RunProcess() {}

// nodeDistance is measured along the path being emptied, so it has to be reset together with it.
// textureV runs on, as it only sets where the texture rows start.
void CWormPath::Clear()
{
    CPath::Clear();
    nodes.Clear();
    nodeDistance = FIXED_FLOAT_16();
    decaying = false;
}

// The walls stand on the line that halves the bend between the incoming and outgoing directions.
// Both directions are held with x negated, so swapping c's components gives the perpendicular: for
// a straight run to the right a, b and c are (-1, 0), the normal is (0, -12), and edge1 lies 12
// below the node in y.
void CWormPath::ComputeWalls(TWormPathNode& node, const TWormPathNode& predecessor,
                             const TVector2D_16& successor) const
{
    const TVector2D_16 n = node.position;
    const TVector2D_16 r = predecessor.position;
    const TVector2D_16 a = Unit(TVector2D_16(n.x - successor.x, successor.y - n.y));
    TVector2D_16 b = Unit(TVector2D_16(r.x - n.x, n.y - r.y));
    // Only the sign matters, so the 64-bit products are not scaled back to 16.16. A negative
    // result means a turn of more than 90 degrees.
    const int64_t dot = (int64_t(a.x.Raw()) * b.x.Raw() + int64_t(a.y.Raw()) * b.y.Raw());
    node.folded = dot < 0;
    // Opposite directions would nearly cancel in the sum below and leave no usable bisector.
    // Reversing the incoming one keeps the sum long and makes the walls follow the outgoing side.
    if (node.folded)
        b = -b;
    const TVector2D_16 c = Unit(a + b);
    const TVector2D_16 normal(c.y * WALL_OFFSET, c.x * WALL_OFFSET);
    node.edge1 = n + normal;
    node.edge2 = n - normal;
    IWorldServices* world = GetWorldServices(game);
    const TRect2D_16 area = world ? world->GetUndergroundBounds() : TRect2D_16();
    node.texCoord1 = TVector2D_16(node.edge1.x - area.x, area.y - node.edge1.y);
    node.texCoord2 = TVector2D_16(node.edge2.x - area.x, area.y - node.edge2.y);
    BoxAroundWalls(node, predecessor);
}

// Lays a node each time the path reaches one spacing beyond the last. An empty ring with a path of
// 25 gets nodes at 0, 10 and 20, and the next waits until the length reaches 30.
void CWormPath::AddNodesFromPath()
{
    while (totalLength >= nodeDistance + nodeSpacing)
    {
        const FIXED_FLOAT_16 previousDistance = nodeDistance;
        nodeDistance += nodeSpacing;
        // The first node sits at the oldest path point itself, not one spacing along it.
        if (nodes.GetCount() == 0)
            nodeDistance = FIXED_FLOAT_16();
        int segment = -1;
        TWormPathNode node = TWormPathNode();
        node.position = GetPointOnPath(nodeDistance, segment, false);
        // The total counts lengths a full ring dropped, so it can promise
        // more path than the lengths still hold; there is no point there.
        if (segment < 0 || segment >= segmentLengths.GetCount())
        {
            // Puts back the distance of the last real node, as a later tick measures the next node
            // from it. Leaving the loop matters too, since its condition would still hold.
            nodeDistance = previousDistance;
            break;
        }
        // Treats the segment as one tick of movement: a segment of 6 gives 198 units per second.
        node.speed = segmentLengths[segment] * TICKS_PER_SECOND;
        node.alpha = FULL_ALPHA;
        const int count = nodes.GetCount();
        if (count > 0)
        {
            // A copy, because with a single node the predecessor is the very node whose walls are
            // being written. The new position is the successor the previous node was waiting for,
            // so this fixes its walls for good.
            const TWormPathNode predecessor = nodes[count >= 2 ? count - 2 : count - 1];
            ComputeWalls(nodes[count - 1], predecessor, node.position);
        }
        nodes.Add(node);
        // Grows in step with the nodes so that the texture stays put in the ground, as Draw counts
        // back from it.
        textureV += textureStepV;
    }
}

// Fades the oldest nodes along a ramp and drops them once they are invisible. The ramp is applied
// even when decaying is off, so the tunnel's end always tapers.
void CWormPath::DecayNodes()
{
    if (totalLength <= nodeSpacing || nodes.GetCount() >= decayStartNodes)
        decaying = true;
    // Tested after the start conditions so that it wins: a very short path with 14 nodes or fewer
    // does not decay.
    if (nodes.GetCount() <= decayStopNodes)
        decaying = false;

    // c is the highest alpha allowed at the inner end of the ramp; left at 255 it limits the six
    // oldest nodes to 0, 51, 102, 153, 204 and 255.
    FIXED_FLOAT_16 c = FULL_ALPHA;
    if (nodes.GetCount() > decayRampNodes && decaying)
    {
        // Both ends of the oldest quad must be invisible before its outer node goes, otherwise a
        // still visible piece would vanish at once.
        if (nodes.GetCount() >= 2 && nodes[0].alpha <= FIXED_FLOAT_16() && nodes[1].alpha <= FIXED_FLOAT_16())
            nodes.RemoveOldest();
        const FIXED_FLOAT_16 s = nodes[0].speed;
        // One ramp step of alpha, 51, is lost in the time the worm needed to cover one spacing, so
        // the tail follows at the speed the worm had there. At 198 units per second that is 51 *
        // 19.8 / 33, about 30.6 a tick.
        const FIXED_FLOAT_16 fade = (FULL_ALPHA / decayRampNodes) * (s / nodeSpacing) * TICK;
        // The removal above may have shortened the ring, so the index is checked again.
        if (decayRampNodes < nodes.GetCount())
            c = Clamp(nodes[decayRampNodes].alpha - fade, FIXED_FLOAT_16(), FULL_ALPHA);
    }
    for (int i = 0; i <= decayRampNodes && i < nodes.GetCount(); i++)
    {
        const FIXED_FLOAT_16 fraction =
            FIXED_FLOAT_16::FromInt(i - decayRampNodes) / FIXED_FLOAT_16::FromInt(decayRampNodes);
        const FIXED_FLOAT_16 e = Clamp(c + fraction * FULL_ALPHA, FIXED_FLOAT_16(), FULL_ALPHA);
        // Alpha is only ever lowered, so a node that has begun to fade does not brighten when
        // decaying stops.
        if (nodes[i].alpha > e)
            nodes[i].alpha = e;
    }
}

void CWormPath::AdvancePath()
{
    AddNodesFromPath();

    // Must follow AddNodesFromPath, which needs the points dropped here. Trimming starts above a
    // length of 50 or at 101 points and goes on until the length is at most 20 with no more than
    // 50 points left.
    if (totalLength > nodeSpacing * TRIM_START_SPACINGS || points.GetCount() >= TRIM_START_POINTS)
    {
        do
        {
            if (segmentLengths.GetCount() == 0)
                break;
            // The distance counts from the oldest point, so it shrinks by the length that point
            // takes with it and the newest node keeps its place on the path.
            nodeDistance -= RemoveOldestPoint();
        } while (totalLength > nodeSpacing * TRIM_STOP_SPACINGS || points.GetCount() >= TRIM_STOP_POINTS);
    }

    const int count = nodes.GetCount();
    if (count > 0)
    {
        int segment = 0;
        const TVector2D_16 head = GetPointOnPath(FIXED_FLOAT_16(), segment, true);
        // Until another node follows, the head serves as successor, so the newest walls swing with
        // the worm every tick.
        const TWormPathNode predecessor = nodes[count >= 2 ? count - 2 : count - 1];
        ComputeWalls(nodes[count - 1], predecessor, head);
    }

    DecayNodes();
}

// Half sizes, speeds and alphas do not depend on where the tunnel lies; positions, walls, box
// centres and path points must all move together or the head quad would stretch.
void CWormPath::OffsetPosition(TVector2D_16 offset)
{
    CBaseObject::OffsetPosition(offset);
    for (int i = 0; i < nodes.GetCount(); i++)
    {
        TWormPathNode& node = nodes[i];
        node.position += offset;
        node.edge1 += offset;
        node.edge2 += offset;
        node.boundsCentre += offset;
    }
    for (int i = 0; i < points.GetCount(); i++)
        points[i] += offset;
}

void CWormPath::Draw(IDibBitmap* target)
{
    if (g_bUpdateTextureParametersAfterContextLoss)
        SetWrapModes();
    IDibBitmap* texture = GetSprite(0, 0);
    // Also true after a load, since Serialize zeroes the size.
    if ((textureWidth == 0 || textureHeight == 0) && texture)
    {
        textureWidth = BitmapWidth(texture);
        textureHeight = BitmapHeight(texture);
        textureStepV = TEXTURE_ROWS_PER_NODE;
    }
    IGameServices* services = GetGameServices(game);
    IObjectDrawer* drawer = services ? services->GetObjectDrawer() : nullptr;
    IPlayWindow* window = GetPlayWindow(game);
    const int count = nodes.GetCount();
    if (!texture || !drawer || !window || count == 0 || points.GetCount() == 0)
        return;

    // The part of the screen that shows the level.
    const TPlayCamera& camera = window->GetCamera();
    const FIXED_FLOAT_16 zoom = camera.m_nScale;
    const TRect2D_16 level = GetLevelBounds(game);
    const TCoordRect2D& view = camera.m_rcView;
    auto larger = [](FIXED_FLOAT_16 a, FIXED_FLOAT_16 b) { return a > b ? a : b; };
    auto smaller = [](FIXED_FLOAT_16 a, FIXED_FLOAT_16 b) { return a < b ? a : b; };
    const FIXED_FLOAT_16 left = larger(FIXED_FLOAT_16::FromInt(view.x), CameraScreenX(camera, level.x));
    const FIXED_FLOAT_16 right =
        smaller(FIXED_FLOAT_16::FromInt(view.x + view.width), CameraScreenX(camera, level.x + level.width));
    const FIXED_FLOAT_16 top = larger(FIXED_FLOAT_16::FromInt(view.y), CameraScreenY(camera, level.y));
    const FIXED_FLOAT_16 bottom =
        smaller(FIXED_FLOAT_16::FromInt(view.y + view.height), CameraScreenY(camera, level.y + level.height));
    // Centre and half size in 64 bits, as two screen coordinates of 20000 already add up to more
    // than a raw 32-bit value holds.
    const int64_t visibleCentreX = (int64_t(left.Raw()) + right.Raw()) >> 1;
    const int64_t visibleCentreY = (int64_t(top.Raw()) + bottom.Raw()) >> 1;
    const int64_t visibleHalfWidth = (int64_t(right.Raw()) - left.Raw()) >> 1;
    const int64_t visibleHalfHeight = (int64_t(bottom.Raw()) - top.Raw()) >> 1;

    // The strip runs from the head: a last short quad from the newest node
    // to the head itself, unless the head sits on that node.
    const TVector2D_16 head = points[points.GetCount() - 1];
    const TWormPathNode& newest = nodes[count - 1];
    TWormPathNode headNode = TWormPathNode();
    // With the head exactly on the node there is no direction to build walls from.
    const bool headQuad = head != newest.position;
    if (headQuad)
    {
        const TVector2D_16 d = UnitVector(newest.position, head);
        // A direction of (1, 0) gives (0, -12), the same side ComputeWalls gives edge1, so the
        // last quad does not twist.
        const TVector2D_16 normal(d.y * WALL_OFFSET, -d.x * WALL_OFFSET);
        headNode.position = head;
        headNode.edge1 = head + normal;
        headNode.edge2 = head - normal;
        headNode.alpha = FULL_ALPHA;
        BoxAroundWalls(headNode, newest);
    }

    const int32_t u1 = FIXED_FLOAT_16::FromInt(textureWidth).Raw();
    int written = 0;
    auto emit = [&](const TVector2D_16& p, int32_t u, FIXED_FLOAT_16 v, FIXED_FLOAT_16 alpha)
    {
        QuandelVertex& vertex = vertices[written++];
        vertex.x = CameraScreenX(camera, p.x).Raw();
        vertex.y = CameraScreenY(camera, p.y).Raw();
        vertex.u = u;
        vertex.v = v.Raw();
        vertex.alpha = AlphaByte(alpha);
    };
    // Quad q joins A (newer) and B (older), walking from the head; its
    // rows run from vB up to vB + one node's rows.
    const int quads = headQuad ? count : count - 1;
    // With 3 nodes and a head quad the pairs are head-2, 2-1 and 1-0; without it 2-1 and 1-0.
    // Should the buffer fill, the oldest quads are the ones left out.
    for (int q = 0; q < quads && written + 6 <= MAX_VERTICES; q++)
    {
        const int newer = headQuad ? count - q : count - 1 - q;
        const TWormPathNode& a = newer == count ? headNode : nodes[newer];
        const TWormPathNode& b = nodes[newer - 1];
        // A quad keeps its rows as the tunnel grows: at textureV 320 quad 2 starts at 256, and
        // after one more node it is quad 3 and starts at 352 - 96, again 256.
        const FIXED_FLOAT_16 vB = textureV - textureStepV * q;
        const FIXED_FLOAT_16 vA = vB + textureStepV;
        // Skipped only when all four corners are above ground level, so a quad that crosses the
        // surface is drawn whole.
        if (AboveSurface(a.edge1) && AboveSurface(a.edge2) && AboveSurface(b.edge1) && AboveSurface(b.edge2))
            continue;
        const int64_t sx = CameraScreenX(camera, a.boundsCentre.x).Raw();
        const int64_t sy = CameraScreenY(camera, a.boundsCentre.y).Raw();
        // The boxes are apart when their centres differ by more than the sum of the half sizes.
        // For a view from 0 to 800 and a scaled half size of 12, that is more than 412 from 400.
        if (Abs64(sx - visibleCentreX) > int64_t((zoom * a.boundsHalfSize.x).Raw()) + visibleHalfWidth ||
            Abs64(sy - visibleCentreY) > int64_t((zoom * a.boundsHalfSize.y).Raw()) + visibleHalfHeight)
            continue;
        // A fold's walls follow its outgoing side, so the quad on the incoming side would cross
        // itself unless they are swapped. As the older end of the next quad the same node is used
        // unswapped.
        const TVector2D_16& aEdge1 = a.folded ? a.edge2 : a.edge1;
        const TVector2D_16& aEdge2 = a.folded ? a.edge1 : a.edge2;
        // Two triangles sharing the diagonal from b.edge1 to aEdge2.
        emit(b.edge1, 0, vB, b.alpha);
        emit(b.edge2, u1, vB, b.alpha);
        emit(aEdge2, u1, vA, a.alpha);
        emit(b.edge1, 0, vB, b.alpha);
        emit(aEdge2, u1, vA, a.alpha);
        emit(aEdge1, 0, vA, a.alpha);
    }
    if (written == 0)
        return;
    drawer->SetBlendMode(Renderer_BlendAlpha, target);
    drawer->DrawTexturedTriangles(target, texture, vertices, written / 3, false);
}

int CWormPath::Serialize(IFile* file, bool isWriting)
{
    // The object and path records come before this one, and reading must take them in the same
    // order.
    if (CBaseObject::Serialize(file, isWriting) != 1)
        return 0;
    if (CPath::Serialize(file, isWriting) != 1)
        return 0;
    SerializeHelper2 helper(file, isWriting);
    helper.Serialize(nodeDistance);
    // The tuning constants are written for the record's sake and never
    // taken back: a spacing of 0 would make the node loop endless.
    FIXED_FLOAT_16 savedSpacing = nodeSpacing;
    int savedMaxNodes = maxNodes, savedRamp = decayRampNodes, savedStart = decayStartNodes,
        savedStop = decayStopNodes;
    helper.Serialize(savedSpacing);
    helper.Serialize(savedMaxNodes);
    helper.Serialize(savedRamp);
    helper.Serialize(savedStart);
    helper.Serialize(savedStop);
    helper.Serialize(decaying);
    helper.Serialize(textureWidth);
    FIXED_FLOAT_16 savedStepV = textureStepV;
    helper.Serialize(savedStepV);
    helper.Serialize(textureV);
    int count = nodes.GetCount();
    helper.Serialize(count);
    if (!isWriting)
    {
        nodes.Clear();
        // The drawing takes the texture's size again.
        textureWidth = 0;
        textureHeight = 0;
        if (helper.IsComplete() && (count > MAX_NODES || !IsReadableCount(helper, count, NODE_BYTES)))
        {
            EngineLog(LOG_ERROR, "Objects", "%s: %d nodes in the saved tunnel", identifier.GetDataConst(),
                      count);
            return 0;
        }
    }
    for (int i = 0; i < count && helper.IsComplete(); i++)
    {
        // One loop serves both directions: a write sends a copy of the node, a read fills an empty
        // one.
        TWormPathNode node = isWriting ? nodes[i] : TWormPathNode();
        helper.Serialize(node.position);
        helper.Serialize(node.edge1);
        helper.Serialize(node.edge2);
        helper.Serialize(node.texCoord1);
        helper.Serialize(node.texCoord2);
        helper.Serialize(node.boundsCentre);
        helper.Serialize(node.boundsHalfSize);
        helper.Serialize(node.folded);
        helper.Serialize(node.speed);
        helper.Serialize(node.alpha);
        // A node cut off by the end of the data is not kept.
        if (!isWriting && helper.IsComplete())
            nodes.Add(node);
    }
    return FinishRecord(helper, "tunnel record");
}
