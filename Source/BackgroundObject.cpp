/*
 * Draws the level's textured background shapes and works out which stretches of their outline lie
 * on the surface. A background object inherits its outline and owns one mesh: triangles in world
 * coordinates, a bounding box for each and matching texture triangles. Loading reads the outline
 * first, then the mesh. Texture coordinates are not stored but computed from the level's bounds,
 * in Init after a layout record and at once after a saved record. Drawing tests the whole object,
 * then each triangle, against the visible part of the level and sends the survivors in one batch.
 * Ground edges are also derived from the outline and can then be cut back by another object's.
 */
#include "BackgroundObject.h"

#include "EngineLog.h"
#include "GameBase.h"
#include "ObjectDrawer.h"
#include "QuandelImageRotatorScaler.h"
#include "WorldServices.h"
#include "serializer.h"

#include <cstdio>

namespace
{

const int TRIANGLE_BYTES = 24; // three corners of two 4-byte values
const int DRAWING_LEVEL_EARTH = 0;
const int DRAWING_LEVEL_SKY = 100;
// Start value of the texture extents: minimums start at +10000 and maximums at -10000, so the
// first corner within that range replaces both. Without triangles the minimum stays above the
// maximum.
const FIXED_FLOAT_16 TEXTURE_BOUND = FIXED_FLOAT_16::FromInt(10000);

// Takes 64 bits because the difference of two 32-bit raw values may not fit in 32.
int64_t Abs64(int64_t v)
{
    return v < 0 ? -v : v;
}

// Shifts the raw value, so an odd negative one rounds down: raw 3 gives 1, raw -3 gives -2.
FIXED_FLOAT_16 Half(FIXED_FLOAT_16 v)
{
    return FIXED_FLOAT_16::FromRaw(v.Raw() >> 1);
}

FIXED_FLOAT_16 Larger(FIXED_FLOAT_16 a, FIXED_FLOAT_16 b)
{
    return a > b ? a : b;
}

FIXED_FLOAT_16 Smaller(FIXED_FLOAT_16 a, FIXED_FLOAT_16 b)
{
    return a < b ? a : b;
}

} // namespace

TRect2D_16 GetLevelBounds(CGameBase* game)
{
    IWorldServices* world = GetWorldServices(game);
    return world ? world->GetLayoutRect() : TRect2D_16();
}

// ---------------------------------------------------------------------------
// CDrawShape

CDrawShape::CDrawShape(CGameBase* gameObject)
    : game(gameObject), triangles(20), textureTriangles(20), triangleCentres(20), triangleHalfExtents(20),
      textureOriginX(), textureOriginY(), textureAngle(), textureScale(), inverseTextureScale(),
      textureMinU(TEXTURE_BOUND), textureMinV(TEXTURE_BOUND), textureMaxU(-TEXTURE_BOUND),
      textureMaxV(-TEXTURE_BOUND)
{
    // Draw fills in only position and texture coordinates, so the opaque white set here stays in
    // force for every batch.
    for (QuandelVertex& v : vertices)
    {
        v = QuandelVertex();
        v.red = v.green = v.blue = v.alpha = 255;
    }
}

CDrawShape::~CDrawShape() {}

// Stores the triangle with the centre and half size of its bounding box, which Draw uses for
// culling: corners at x 2, 6 and 4 give centre 4 and half width 2. The texture triangle is not
// added here; until InitTrianglesOnTexture has run again, the counts differ and Draw does nothing.
void CDrawShape::AddTriangle(const TTriangle& triangle)
{
    FIXED_FLOAT_16 minX = triangle.corners[0].x, maxX = minX;
    FIXED_FLOAT_16 minY = triangle.corners[0].y, maxY = minY;
    for (const TVector2D_16& c : triangle.corners)
    {
        minX = Smaller(minX, c.x);
        maxX = Larger(maxX, c.x);
        minY = Smaller(minY, c.y);
        maxY = Larger(maxY, c.y);
    }
    // The four lists stay the same length: a triangle without its centre
    // would be culled by another's.
    if (!triangles.Add(triangle))
        return;
    if (!triangleCentres.Add(TVector2D_16(Half(minX + maxX), Half(minY + maxY))) ||
        !triangleHalfExtents.Add(TVector2D_16(Half(maxX - minX), Half(maxY - minY))))
    {
        triangles.RemoveAt(triangles.GetCount() - 1);
        // The centre is there to take back only if it was the half extents that could not be
        // added.
        if (triangleCentres.GetCount() > triangles.GetCount())
            triangleCentres.RemoveAt(triangleCentres.GetCount() - 1);
    }
}

// Reads or writes the triangle count, the corners, then texture origin, angle and scale, in that
// fixed order. Returns 1 on success and 0 on failure. A failed read may leave some triangles
// behind, but with no texture triangles Draw ignores them.
int CDrawShape::SerializeMesh(IFile* file, bool isWriting, const char* record)
{
    SerializeHelper2 helper(file, isWriting);
    int count = triangles.GetCount();
    helper.Serialize(count);
    if (!isWriting)
    {
        triangles.Empty();
        textureTriangles.Empty();
        triangleCentres.Empty();
        triangleHalfExtents.Empty();
        // The count comes from the file, so it is checked against the size of a triangle before
        // the loop relies on it.
        if (!IsReadableCount(helper, count, TRIANGLE_BYTES))
        {
            EngineLog(LOG_ERROR, "Objects", "%s: %d triangles in the %s", "mesh", count, record);
            return 0;
        }
    }
    for (int i = 0; i < count && helper.IsComplete(); i++)
    {
        TTriangle triangle = isWriting ? triangles[i] : TTriangle();
        for (TVector2D_16& corner : triangle.corners)
            helper.Serialize(corner);
        // A triangle cut off in the middle is not added.
        if (!isWriting && helper.IsComplete())
            AddTriangle(triangle);
    }
    helper.Serialize(textureOriginX);
    helper.Serialize(textureOriginY);
    helper.Serialize(textureAngle);
    helper.Serialize(textureScale);
    // Catches both a loop that stopped early and a missing texture value.
    if (!helper.IsComplete())
    {
        if (!isWriting)
            EngineLog(LOG_ERROR, "Objects", "%s: %s cut short", "mesh", record);
        return 0;
    }
    if (isWriting)
        return 1;
    // Texture coordinates divide by the scale; a scale whose inverse does
    // not fit 16.16 (0 above all) would turn them into nonsense.
    const double inverse = 1.0 / (textureScale.Raw() / 65536.0) * 65536.0 + 0.5;
    // In raw units the inverse is 2^32 divided by the scale. Raw 1 and 2 give 2^32 and 2^31, both
    // too large, so the smallest positive scale accepted is raw 3. A scale of 0 gives infinity,
    // which the negated range test refuses as well.
    if (textureScale.Raw() == 0 || !(inverse > -2147483648.0 && inverse < 2147483648.0))
    {
        EngineLog(LOG_ERROR, "Objects", "%s: texture scale %d has no inverse in the %s", "mesh",
                  textureScale.Raw(), record);
        return 0;
    }
    // The cast drops the fraction, and the 0.5 added above makes that rounding to nearest for
    // positive scales: scale 2.0 is raw 131072, giving 32768.5 and so raw 32768, which is 0.5.
    inverseTextureScale = FIXED_FLOAT_16::FromRaw(static_cast<int32_t>(inverse));
    return 1;
}

int CDrawShape::SerializeUsedForLoadingLevel(IFile* file, bool isWriting)
{
    return SerializeMesh(file, isWriting, "layout record");
}

int CDrawShape::Serialize(IFile* file, bool isWriting)
{
    return SerializeMesh(file, isWriting, "saved record");
}

// Computes the texture coordinates of every corner and their extents. It must run again whenever
// the triangles, the texture placement or the level's bounds change. Without the sine and cosine
// tables the list stays empty, which keeps Draw from drawing.
void CDrawShape::InitTrianglesOnTexture(const TRect2D_16& levelBounds)
{
    textureMinU = textureMinV = TEXTURE_BOUND;
    textureMaxU = textureMaxV = -TEXTURE_BOUND;
    IGameServices* services = GetGameServices(game);
    const CQuandelImageRotatorScaler* rotator = services ? services->GetRotator() : nullptr;
    textureTriangles.Empty();
    if (!rotator || !rotator->sinTable65536 || !rotator->cosTable65536)
        return;
    const int index = rotator->GetLookupIndex(ReduceTableAngle(textureAngle));
    const FIXED_FLOAT_16 s = FIXED_FLOAT_16::FromRaw(rotator->sinTable65536[index]);
    const FIXED_FLOAT_16 c = FIXED_FLOAT_16::FromRaw(rotator->cosTable65536[index]);
    // Rotation and inverse scale are combined once here, so each corner needs only four
    // multiplications.
    const FIXED_FLOAT_16 kc = inverseTextureScale * c;
    const FIXED_FLOAT_16 ks = inverseTextureScale * s;
    for (int i = 0; i < triangles.GetCount(); i++)
    {
        TTriangle texture;
        for (int k = 0; k < 3; k++)
        {
            const TVector2D_16& corner = triangles[i].corners[k];
            // From the level's top-left corner, y measured downwards.
            const FIXED_FLOAT_16 dx = corner.x - levelBounds.x - textureOriginX;
            const FIXED_FLOAT_16 dy = levelBounds.y - corner.y - textureOriginY;
            // With inverse scale 0.5, a corner at dx 10, dy 4 maps to (5, 2) when the sine is 0
            // and the cosine 1, and to (-2, 5) when the sine is 1 and the cosine 0.
            const FIXED_FLOAT_16 u = kc * dx - ks * dy;
            const FIXED_FLOAT_16 v = ks * dx + kc * dy;
            textureMinU = Smaller(textureMinU, u);
            textureMinV = Smaller(textureMinV, v);
            textureMaxU = Larger(textureMaxU, u);
            textureMaxV = Larger(textureMaxV, v);
            texture.corners[k] = TVector2D_16(u, v);
        }
        textureTriangles.Add(texture);
    }
}

// Collects the triangles that touch the clip rectangle, given in screen coordinates, and draws
// them in one call. The rectangle only selects whole triangles; it is not passed on to the drawer,
// so one that is partly outside is still submitted complete.
void CDrawShape::Draw(IDibBitmap* texture, IDibBitmap* target, const TRect2D_16& clip)
{
    IGameServices* services = GetGameServices(game);
    IObjectDrawer* drawer = services ? services->GetObjectDrawer() : nullptr;
    const int count = triangles.GetCount();
    if (!texture || count == 0 || !drawer || textureTriangles.GetCount() != count)
        return;
    const TPlayCamera& camera = GetPlayCamera(game);
    const FIXED_FLOAT_16 zoom = camera.m_nScale;
    const FIXED_FLOAT_16 clipHalfWidth = Half(clip.width);
    const FIXED_FLOAT_16 clipHalfHeight = Half(clip.height);
    const int64_t clipCentreX = int64_t(clip.x.Raw()) + clipHalfWidth.Raw();
    const int64_t clipCentreY = int64_t(clip.y.Raw()) + clipHalfHeight.Raw();
    int written = 0;
    for (int i = 0; i < count; i++)
    {
        const TVector2D_16& centre = triangleCentres[i];
        const TVector2D_16& half = triangleHalfExtents[i];
        // Two boxes are apart when their centres lie further from each other than the sum of their
        // half sizes on either axis. For a clip from 0 to 100, a triangle of half width 20 centred
        // at 130 is skipped (80 > 70), while one centred at 115 is kept (65).
        if (Abs64(CameraScreenX(camera, centre.x).Raw() - clipCentreX) >
                int64_t((zoom * half.x).Raw()) + clipHalfWidth.Raw() ||
            Abs64(CameraScreenY(camera, centre.y).Raw() - clipCentreY) >
                int64_t((zoom * half.y).Raw()) + clipHalfHeight.Raw())
            continue;
        // Checked before a triangle is begun, so the batch holds whole triangles only; those
        // collected so far are still drawn.
        if (written + 3 > MAX_VERTICES)
        {
            std::printf("%s", "ERROR: vertices array size limit reached - not all triangles drawn!\n");
            break;
        }
        for (int k = 0; k < 3; k++)
        {
            QuandelVertex& v = vertices[written++];
            v.x = CameraScreenX(camera, triangles[i].corners[k].x).Raw();
            v.y = CameraScreenY(camera, triangles[i].corners[k].y).Raw();
            v.u = textureTriangles[i].corners[k].x.Raw();
            v.v = textureTriangles[i].corners[k].y.Raw();
        }
    }
    drawer->SetBlendMode(Renderer_BlendOpaque, target);
    drawer->DrawTexturedTriangles(target, texture, vertices, written / 3, false);
}

// ---------------------------------------------------------------------------
// CBackgroundObject

CBackgroundObject::CBackgroundObject(CGameBase* gameObject)
    : CObjectWithShape(gameObject), groundEdges(10), drawShape(gameObject)
{
    type = OBJECT_TYPE_BACKGROUND;
    flags |= OBJECT_FLAG_BACKGROUND;
}

CBackgroundObject::~CBackgroundObject() {}

// Completes an object read from a layout record, so the mesh must be loaded and the level's bounds
// known by now. Unlike Serialize, it does not build the ground edges.
int CBackgroundObject::Init()
{
    drawShape.InitTrianglesOnTexture(GetLevelBounds(game));
    return 1;
}

// Returns 1 for an unknown kind too; the variant then becomes BACKGROUND_NONE and the drawing
// level stays as it was.
int CBackgroundObject::SelectVariant(int kind)
{
    switch (kind)
    {
    case BACKGROUND_EARTH:
        drawingLevel = DRAWING_LEVEL_EARTH;
        variant = kind;
        break;
    case BACKGROUND_SKY:
        drawingLevel = DRAWING_LEVEL_SKY;
        variant = kind;
        break;
    case BACKGROUND_ROCK:
        // Rocks keep the drawing level of the layout.
        variant = kind;
        break;
    default:
        variant = BACKGROUND_NONE;
        break;
    }
    return 1;
}

void CBackgroundObject::Draw(IDibBitmap* target)
{
    IWorldServices* world = GetWorldServices(game);
    if (!GetPlayWindow(game) || (world && world->HasPreRenderedLocationBitmap()))
        return;
    const TPlayCamera& camera = GetPlayCamera(game);
    const FIXED_FLOAT_16 zoom = camera.m_nScale;
    const TRect2D_16 level = GetLevelBounds(game);
    const TCoordRect2D& view = camera.m_rcView;

    // The visible area is the overlap of view and level on the screen. With a view from 0 to 480
    // and a level from -50 to 300, left is 0 and right is 300.
    const FIXED_FLOAT_16 left = Larger(FIXED_FLOAT_16::FromInt(view.x), CameraScreenX(camera, level.x));
    const FIXED_FLOAT_16 right =
        Smaller(FIXED_FLOAT_16::FromInt(view.x + view.width), CameraScreenX(camera, level.x + level.width));
    const FIXED_FLOAT_16 top = Larger(FIXED_FLOAT_16::FromInt(view.y), CameraScreenY(camera, level.y));
    const FIXED_FLOAT_16 bottom =
        Smaller(FIXED_FLOAT_16::FromInt(view.y + view.height), CameraScreenY(camera, level.y + level.height));

    const TRect2D_16 bounds = GetBoundingRect();
    const FIXED_FLOAT_16 sx = CameraScreenX(camera, bounds.x + Half(bounds.width));
    const FIXED_FLOAT_16 sy = CameraScreenY(camera, bounds.y + Half(bounds.height));
    // The same centre distance test as for single triangles, here for the whole object. The height
    // is negated because world rectangles start at their top and y grows upwards, which makes
    // their height negative.
    if (Abs64(int64_t(Half(left + right).Raw()) - sx.Raw()) >
            int64_t((zoom * Half(bounds.width)).Raw()) + Half(right - left).Raw() ||
        Abs64(int64_t(Half(top + bottom).Raw()) - sy.Raw()) >
            int64_t((zoom * -Half(bounds.height)).Raw()) + Half(bottom - top).Raw())
        return;

    IDibBitmap* texture = GetSprite(0, 0);
    if (!texture)
        return;
    TRect2D_16 clip;
    clip.x = left;
    clip.y = top;
    clip.width = right - left;
    clip.height = bottom - top;
    drawShape.Draw(texture, target, clip);
}

int CBackgroundObject::SerializeUsedForLoadingLevel(IFile* file, bool isWriting)
{
    if (CObjectWithShape::SerializeUsedForLoadingLevel(file, isWriting) != 1)
        return 0;
    return drawShape.SerializeUsedForLoadingLevel(file, isWriting);
}

// Ground edges and texture coordinates are not in the record, so they are rebuilt after reading.
// That has to wait until both the outline and the mesh are complete.
int CBackgroundObject::Serialize(IFile* file, bool isWriting)
{
    if (CObjectWithShape::Serialize(file, isWriting) != 1)
        return 0;
    if (drawShape.Serialize(file, isWriting) != 1)
        return 0;
    if (!isWriting)
    {
        CreateGroundEdges();
        drawShape.InitTrianglesOnTexture(GetLevelBounds(game));
    }
    return 1;
}

void CBackgroundObject::AppendEdge(FIXED_FLOAT_16 x1, FIXED_FLOAT_16 y1, FIXED_FLOAT_16 x2, FIXED_FLOAT_16 y2)
{
    TEdge edge = {x1, y1, x2, y2};
    groundEdges.Add(edge);
}

void CBackgroundObject::AppendPiece(FIXED_FLOAT_16 x1, FIXED_FLOAT_16 y1, FIXED_FLOAT_16 x2,
                                    FIXED_FLOAT_16 y2)
{
    // A cover that ends exactly where an edge ends leaves no piece there.
    if (x1 != x2)
        AppendEdge(x1, y1, x2, y2);
}

void CBackgroundObject::AppendRun(const TVector2D_16& start, const TVector2D_16& end)
{
    // The smaller x first; on equal x the run's start.
    if (end.x < start.x)
        AppendEdge(end.x, end.y, start.x, start.y);
    else
        AppendEdge(start.x, start.y, end.x, end.y);
}

// Walks the closed outline and turns each unbroken run of segments lying exactly at surface height
// into one edge. With the surface at 0, the outline (0,0), (10,0), (20,0), (20,-5), (0,-5) gives a
// single edge from 0 to 20.
void CBackgroundObject::CreateGroundEdges()
{
    groundEdges.Empty();
    const int count = shape.GetCount();
    if (count == 0)
        return;
    IWorldServices* world = GetWorldServices(game);
    const FIXED_FLOAT_16 surfaceY = world ? world->GetSurfaceY() : FIXED_FLOAT_16();
    // Starting from the last vertex brings in the segment that closes the outline.
    TVector2D_16 previous = GetVertex(count - 1);
    TVector2D_16 runStart;
    bool runOpen = false;
    for (int i = 0; i < count; i++)
    {
        const TVector2D_16 current = GetVertex(i);
        if (previous.y == surfaceY && current.y == surfaceY)
        {
            if (!runOpen)
            {
                runStart = previous;
                runOpen = true;
            }
        }
        else if (runOpen)
        {
            AppendRun(runStart, previous);
            runOpen = false;
        }
        previous = current;
    }
    if (runOpen)
        AppendRun(runStart, previous);
    MergeGroundEdges();
}

// For example, the surface vertices 0 and 5 at the end of the outline and 10 and 20 at its start
// give the edges 5 to 20 and 0 to 5, which become 0 to 20. Comparing x alone is enough, as these
// edges all lie at surface height. Each merge turns two edges into one, so the loop ends.
void CBackgroundObject::MergeGroundEdges()
{
    // A run that wraps past the last vertex was cut in two; join every pair
    // where one edge starts exactly where another ends.
    bool merged = true;
    while (merged)
    {
        merged = false;
        for (int i = 0; i < groundEdges.GetCount() && !merged; i++)
            for (int j = 0; j < groundEdges.GetCount() && !merged; j++)
            {
                if (i == j || groundEdges[i].x1 != groundEdges[j].x2)
                    continue;
                const TEdge first = groundEdges[i], second = groundEdges[j];
                // The higher index goes first, because removing the lower one would shift the
                // other edge.
                groundEdges.RemoveAt(i > j ? i : j);
                groundEdges.RemoveAt(i > j ? j : i);
                AppendEdge(second.x1, second.y1, first.x2, first.y2);
                merged = true;
            }
    }
}

// Removes from this object's ground edges every stretch that the other's edges cover, comparing x
// only; the other object is not changed. An edge from 0 to 100 under a cover from 30 to 60 leaves
// 0 to 30 and 60 to 100.
void CBackgroundObject::SubstuctGroundEdges(const CBackgroundObject* other)
{
    if (!other || other->groundEdges.GetCount() == 0)
        return;
    for (int o = 0; o < other->groundEdges.GetCount(); o++)
    {
        const TEdge cover = other->groundEdges[o];
        // An empty cover removes nothing, and would split an edge that
        // starts at it into itself for ever.
        if (cover.x1 >= cover.x2)
            continue;
        // A removed edge's place is taken by the next one, which is examined
        // in turn; pieces appended at the end are examined against the same
        // cover, and none of them overlaps it.
        int t = 0;
        while (t < groundEdges.GetCount())
        {
            // A copy, since the list it comes from changes below.
            const TEdge edge = groundEdges[t];
            const FIXED_FLOAT_16 a = edge.x1, b = edge.x2;
            bool remove = true;
            // The cases for an edge from 0 to 100: a cover from -10 to 110 leaves nothing, -10 to
            // 40 leaves 40 to 100, 30 to 60 leaves both ends, and 60 to 100 leaves 0 to 60. A
            // cover that merely touches an end, such as 100 to 120, falls through to the last
            // branch and the edge stays.
            if (cover.x1 < a && b < cover.x2)
                remove = true; // wholly covered: nothing is left
            else if (cover.x1 < a && a < cover.x2 && cover.x2 <= b)
                AppendPiece(cover.x2, cover.y2, b, edge.y2);
            else if (cover.x1 >= a && cover.x2 < b)
            {
                AppendPiece(a, edge.y1, cover.x1, cover.y1);
                AppendPiece(cover.x2, cover.y2, b, edge.y2);
            }
            else if (cover.x1 >= a && cover.x2 >= b && cover.x1 < b)
                AppendPiece(a, edge.y1, cover.x1, cover.y1);
            else
                remove = false;
            if (remove)
                groundEdges.RemoveAt(t);
            else
                t++;
        }
    }
}
