// Drawing from texture sets: unscaled source rectangles as one quad per tile,
// and arbitrary textured triangles clipped against every tile.

#include "MathHelpers.h"
#include "OGLES_TextureData.h"
#include "WinDibBitmap.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

// A vertex list that keeps its first 100 vertices inside the object; a
// triangle clipped by four bounds has at most seven, so clipping never
// reaches the heap.
class FastStackVertexList
{
public:
    // The pointer refers to the object's own array until the list first grows.
    FastStackVertexList() : m_pVertices(m_Inline), m_nCount(0), m_nCapacity(kInline) {}
    ~FastStackVertexList()
    {
        if (m_pVertices != m_Inline)
            free(m_pVertices);
    }
    // A member-wise copy would point into the other object's array or free its heap block a second
    // time.
    FastStackVertexList(const FastStackVertexList&) = delete;
    FastStackVertexList& operator=(const FastStackVertexList&) = delete;

    // When memory runs out the vertex is dropped and the list stays usable. The argument must not
    // be an element of this same list, because Grow may free the storage it refers to.
    void Add(const QuandelVertex& vertex)
    {
        if (m_nCount == m_nCapacity && !Grow())
            return;
        m_pVertices[m_nCount++] = vertex;
    }
    // Keeps the storage, so a list reused for many tiles does not allocate again.
    void Clear() { m_nCount = 0; }
    int Count() const { return m_nCount; }
    QuandelVertex& operator[](int i) { return m_pVertices[i]; }
    const QuandelVertex& operator[](int i) const { return m_pVertices[i]; }

private:
    static constexpr int kInline = 100;

    // Doubles the capacity, and on failure leaves the list as it was. The old block is freed only
    // if it came from the heap, not when it is the inline array.
    bool Grow()
    {
        const int capacity = m_nCapacity * 2;
        QuandelVertex* grown =
            static_cast<QuandelVertex*>(malloc(static_cast<size_t>(capacity) * sizeof(QuandelVertex)));
        if (!grown)
            return false;
        memcpy(grown, m_pVertices, static_cast<size_t>(m_nCount) * sizeof(QuandelVertex));
        if (m_pVertices != m_Inline)
            free(m_pVertices);
        m_pVertices = grown;
        m_nCapacity = capacity;
        return true;
    }

    QuandelVertex m_Inline[kInline];
    QuandelVertex* m_pVertices;
    int m_nCount;
    int m_nCapacity;
};

// Lets one clipper work on any coordinate by number: 3 and 4 select the texture axes, and
// Intersect runs through all five.
int& Coordinate(QuandelVertex& v, int index)
{
    switch (index)
    {
    case 0:
        return v.x;
    case 1:
        return v.y;
    case 2:
        return v.z;
    case 3:
        return v.u;
    default:
        return v.v;
    }
}

// Converts 16.16 fixed point, so 32768 becomes 0.5. A float holds 24 significant bits, so values
// beyond 256.0 can lose their lowest fraction bits.
float ToFloat(int v)
{
    return static_cast<float>(v) / 65536.0f;
}

// The added half turns the cast's truncation into rounding to nearest for values from 0 up.
int FromFloat(float v)
{
    return static_cast<int>(v * 65536.0f + 0.5f);
}

// Outside tests of the two kinds of bound: below a lower bound, or at or
// above an upper one (so a shared edge belongs to the tile right or below).
struct F16_less
{
    static bool Outside(float value, float bound) { return value < bound; }
};
struct F16_greater_equal
{
    static bool Outside(float value, float bound) { return value >= bound; }
};

// One edge step of Sutherland-Hodgman polygon clipping; the parameter supplies the outside test.
// Only crossing points and the end point q are emitted, because p was already handled as the end
// of the previous edge.
template <class Outside> struct PointClipper
{
    static void ClipPoint(int coordinate, float bound, const QuandelVertex& p, const QuandelVertex& q,
                          FastStackVertexList& out)
    {
        // Coordinate hands out a writable reference, so it needs copies of the const inputs.
        QuandelVertex pp = p, qq = q;
        const float pc = ToFloat(Coordinate(pp, coordinate));
        const float qc = ToFloat(Coordinate(qq, coordinate));
        const bool pOut = Outside::Outside(pc, bound);
        const bool qOut = Outside::Outside(qc, bound);
        if (!pOut && !qOut)
        {
            out.Add(q);
        }
        else if (!pOut && qOut)
        {
            // Exactly one end is outside here, so the two coordinates differ and the divisor is
            // not 0. With bound 1.0, p at 0.5 and q at 1.5 the crossing lies at t = 0.5.
            out.Add(Intersect(pp, qq, (bound - pc) / (qc - pc)));
        }
        else if (pOut && !qOut)
        {
            out.Add(Intersect(pp, qq, (bound - pc) / (qc - pc)));
            out.Add(q);
        }
    }

    static QuandelVertex Intersect(QuandelVertex& p, QuandelVertex& q, float t)
    {
        QuandelVertex r = p; // colours are not interpolated: P's colour
        // Position and texture coordinates move by the same t, so the picture stays in place on
        // the triangle where it is cut.
        for (int c = 0; c < 5; ++c)
        {
            const float a = ToFloat(Coordinate(p, c));
            const float b = ToFloat(Coordinate(q, c));
            Coordinate(r, c) = FromFloat(a + (b - a) * t);
        }
        return r;
    }
};

// Clips a closed polygon against one bound. The two lists must be different objects, since the
// output is cleared before the input is read.
template <class Outside>
void ClipPass(int coordinate, float bound, const FastStackVertexList& in, FastStackVertexList& out)
{
    out.Clear();
    const int n = in.Count();
    if (n < 2)
    {
        for (int i = 0; i < n; ++i)
            out.Add(in[i]);
        return;
    }
    // The previous index wraps around, so three vertices give the edges 2-0, 0-1 and 1-2 and the
    // polygon stays closed.
    for (int k = 0; k < n; ++k)
        PointClipper<Outside>::ClipPoint(coordinate, bound, in[(k + n - 1) % n], in[k], out);
}

// In 16.16 like the vertex positions, but 64 bits wide: a width of 32768 pixels would already
// overflow an int.
struct TCullBounds
{
    int64_t right;
    int64_t bottom;
};

TCullBounds CullBoundsOf(IDibBitmap* target)
{
    const CWinDibBitmap* t = CWinDibBitmap::FromInterface(target);
    // For a target of another kind the limits become unreachable, so only the left and top tests
    // can still drop a triangle.
    if (!t)
        return {INT64_MAX, INT64_MAX};
    return {static_cast<int64_t>(t->width) * 65536, static_cast<int64_t>(t->height) * 65536};
}

// Drops a triangle only if all three corners lie beyond the same edge. One that misses the target
// diagonally is kept, which costs time but loses nothing visible. Outside 2D mode nothing is
// dropped.
bool IsCulled(const QuandelVertex& a, const QuandelVertex& b, const QuandelVertex& c,
              const TCullBounds& bounds)
{
    if (!g_bRenderingMode2D)
        return false;
    if (a.x < 0 && b.x < 0 && c.x < 0)
        return true;
    if (a.y < 0 && b.y < 0 && c.y < 0)
        return true;
    if (a.x >= bounds.right && b.x >= bounds.right && c.x >= bounds.right)
        return true;
    return a.y >= bounds.bottom && b.y >= bounds.bottom && c.y >= bounds.bottom;
}

// Passes one triangle to the shared batch. Positions go from 16.16 to 24.8, so 10.5 changes from
// 688128 to 2688, the same format Blt uses; texture coordinates stay 16.16. Ignored colours become
// opaque white.
void EmitTriangle(const QuandelVertex* v[3], const int texcoords[6], bool ignoreColours)
{
    int positions[9];
    unsigned char colours[12];
    for (int i = 0; i < 3; ++i)
    {
        positions[i * 3 + 0] = v[i]->x >> 8;
        positions[i * 3 + 1] = v[i]->y >> 8;
        positions[i * 3 + 2] = v[i]->z >> 8;
        colours[i * 4 + 0] = ignoreColours ? 255 : v[i]->red;
        colours[i * 4 + 1] = ignoreColours ? 255 : v[i]->green;
        colours[i * 4 + 2] = ignoreColours ? 255 : v[i]->blue;
        colours[i * 4 + 3] = ignoreColours ? 255 : v[i]->alpha;
    }
    GLES_RenderTRIANGLE_3D(positions, texcoords, colours);
}

} // namespace

// Clips the source rectangle to the view, moves it by the atlas offset, clips it to the set, then
// walks the tiles row by row. One source texel covers one target pixel, and the target itself is
// not consulted.
void QuandelTextureData::Blt(IDibBitmap* /*target*/, int dstX, int dstY, int width, int height, int srcX,
                             int srcY, unsigned char red, unsigned char green, unsigned char blue,
                             unsigned char alpha)
{
    // This runs before the early returns, so the environment colour changes even if nothing is
    // drawn.
    if (g_GLES_TextEnvironmentMode == GL_BLEND)
        GLES_SetTextEnvironmentColor(red << 8, green << 8, blue << 8, alpha << 8);
    if (!tiles || tileCount < 1)
        return;
    // An atlas view is clipped to its own rectangle first and to the atlas
    // after the offset, so no span can leave the tile table. Its rectangle
    // is in the atlas's stored texels; a half-size atlas draws in halves.
    const int viewWidth = fromAtlas ? (halfSize ? atlasWidth / 2 : atlasWidth) : drawWidth;
    const int viewHeight = fromAtlas ? (halfSize ? atlasHeight / 2 : atlasHeight) : drawHeight;
    const int offsetX = halfSize ? atlasX / 2 : atlasX;
    const int offsetY = halfSize ? atlasY / 2 : atlasY;

    int x0 = srcX > 0 ? srcX : 0;
    int x1 = srcX + width < viewWidth ? srcX + width : viewWidth;
    int y0 = srcY > 0 ? srcY : 0;
    int y1 = srcY + height < viewHeight ? srcY + height : viewHeight;
    if (x1 - x0 < 1 || y1 - y0 < 1)
        return;
    // Cutting source texels on the left or top moves the destination by the same amount. With srcX
    // = -5 and width 20 in a wide enough view, texels 0 to 14 are drawn from dstX + 5. Cuts on the
    // right or bottom need no such move.
    const int startX = srcX < 0 ? dstX - srcX : dstX;
    const int startY = srcY < 0 ? dstY - srcY : dstY;
    x0 += offsetX;
    x1 += offsetX;
    y0 += offsetY;
    y1 += offsetY;
    if (x1 > drawWidth)
        x1 = drawWidth;
    if (y1 > drawHeight)
        y1 = drawHeight;
    if (x0 < 0 || y0 < 0 || x1 - x0 < 1 || y1 - y0 < 1)
        return;

    const unsigned char colour[16] = {red, green, blue, alpha, red, green, blue, alpha,
                                      red, green, blue, alpha, red, green, blue, alpha};
    int dy = startY;
    for (int ty = y0; ty < y1;)
    {
        // The shift picks the tile and the mask the place inside it: with a shift of 6 and a mask
        // of 63, texel 130 is in tile 2 at offset 2.
        const int row = ty >> tileShiftY;
        if (row >= tilesY)
            return;
        int dx = startX;
        int pieceHeight = 0;
        for (int tx = x0; tx < x1;)
        {
            const int column = tx >> tileShiftX;
            if (column >= tilesX)
                break;
            const QuandelTextureTile& tile = tiles[row * tilesX + column];
            const int lx = tx & tileMaskX;
            const int ly = ty & tileMaskY;
            // A piece ends at the tile's edge or at the end of the span, whichever comes first.
            // For a tile 64 wide entered at 10, 100 remaining texels give a piece of 54, and 20
            // remaining give 20.
            const int pieceWidth = (tile.drawWidth < lx + (x1 - tx) ? tile.drawWidth : lx + (x1 - tx)) - lx;
            pieceHeight = (tile.drawHeight < ly + (y1 - ty) ? tile.drawHeight : ly + (y1 - ty)) - ly;
            // An empty piece would not advance tx and the loop would never end. It occurs when the
            // offset lies beyond the drawn part of a tile.
            if (pieceWidth < 1 || pieceHeight < 1)
                return;
            // Corners run from the top left to top right, bottom right and bottom left, in 24.8
            // fixed point; the texture coordinates must keep the same order.
            const int positions[8] = {dx * 256,
                                      dy * 256,
                                      (dx + pieceWidth) * 256,
                                      dy * 256,
                                      (dx + pieceWidth) * 256,
                                      (dy + pieceHeight) * 256,
                                      dx * 256,
                                      (dy + pieceHeight) * 256};
            // Divides by the texture side through its shift, giving a 16.16 fraction: offset 10
            // with a shift of 6 becomes 10240, which is 10/64.
            const int u0 = (lx * 65536) >> tile.shiftU;
            const int u1 = ((lx + pieceWidth) * 65536) >> tile.shiftU;
            const int v0 = (ly * 65536) >> tile.shiftV;
            const int v1 = ((ly + pieceHeight) * 65536) >> tile.shiftV;
            const int texcoords[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
            GLES_SelectTexture(static_cast<GLuint>(tile.textureName), 0);
            GLES_RenderQUAD(positions, texcoords, colour);
            tx += pieceWidth;
            dx += pieceWidth;
        }
        // The height is still 0 if no column was drawn, and ty would then stand still.
        if (pieceHeight < 1)
            return;
        // The step is the height of the row's last piece, so the tiles of a row have to share one
        // drawn height.
        ty += pieceHeight;
        dy += pieceHeight;
    }
}

// Expects count * 3 vertices with u and v in texels as 16.16. A single ordinary tile needs only an
// offset and a shift per vertex; everything else is split by DrawTriangleGeneral.
void QuandelTextureData::BltTriangles_AbsoluteUV_Fast(IDibBitmap* target, const QuandelVertex* triangles,
                                                      int count, bool ignoreColours)
{
    if (!triangles || count < 1)
        return;
    // The first vertex's colour stands for the whole call, as the environment holds just one.
    if (g_GLES_TextEnvironmentMode == GL_BLEND)
        GLES_SetTextEnvironmentColor(triangles[0].red << 8, triangles[0].green << 8, triangles[0].blue << 8,
                                     triangles[0].alpha << 8);
    if (!tiles || tileCount < 1)
        return;
    const TCullBounds bounds = CullBoundsOf(target);
    // PVR sets take the general path even with one tile, because only that path applies pvrBorder
    // and pvrScale.
    if (tileCount == 1 && !isPVR)
    {
        const QuandelTextureTile& tile = tiles[0];
        GLES_SelectTexture(static_cast<GLuint>(tile.textureName), 0);
        for (int t = 0; t < count; ++t)
        {
            const QuandelVertex* v[3] = {&triangles[t * 3], &triangles[t * 3 + 1], &triangles[t * 3 + 2]};
            if (IsCulled(*v[0], *v[1], *v[2], bounds))
                continue;
            int texcoords[6];
            for (int i = 0; i < 3; ++i)
            {
                // Texel 32 in a texture with a shift of 6 becomes 32768, the middle of the
                // texture.
                texcoords[i * 2] = (v[i]->u + atlasX16) >> tile.shiftU;
                texcoords[i * 2 + 1] = (v[i]->v + atlasY16) >> tile.shiftV;
            }
            EmitTriangle(v, texcoords, ignoreColours);
        }
        return;
    }
    // Both sizes are divisors in DrawTriangleGeneral, which does not test them itself.
    if (drawWidth < 1 || drawHeight < 1)
        return;
    for (int t = 0; t < count; ++t)
        DrawTriangleGeneral(target, &triangles[t * 3], ignoreColours);
}

// Converts the triangle to tile units, cuts it against each tile and draws what is left as a
// triangle fan.
void QuandelTextureData::DrawTriangleGeneral(IDibBitmap* target, const QuandelVertex* triangle,
                                             bool ignoreColours)
{
    const TCullBounds bounds = CullBoundsOf(target);
    // List a keeps the whole triangle for all tiles, while b and c take turns as input and output
    // of the clip passes.
    FastStackVertexList a, b, c;
    for (int i = 0; i < 3; ++i)
    {
        QuandelVertex v = triangle[i];
        // The division gives a fraction of the image and the scale turns it into tiles. With a
        // width of 504 and a scale of 131072, texel 126 becomes 16384 and then 32768, half a tile.
        // That product is already 2147483648, hence the 64-bit step.
        v.u = static_cast<int>((static_cast<int64_t>((v.u + atlasX16) / drawWidth) * scaleU) >> 16);
        v.v = static_cast<int>((static_cast<int64_t>((v.v + atlasY16) / drawHeight) * scaleV) >> 16);
        a.Add(v);
    }
    for (int j = 0; j < tilesY; ++j)
        for (int i = 0; i < tilesX; ++i)
        {
            const QuandelTextureTile& tile = tiles[j * tilesX + i];
            b.Clear();
            int minU = INT32_MAX, maxU = INT32_MIN, minV = INT32_MAX, maxV = INT32_MIN;
            for (int k = 0; k < a.Count(); ++k)
            {
                QuandelVertex v = a[k];
                // Moves the tile's own square to 0..1, so the same four bounds serve every tile:
                // 1.25 becomes 0.25 in column 1.
                v.u -= i * 65536;
                v.v -= j * 65536;
                // The smaller textures of the last row and column also span 0..1.
                if (j == tilesY - 1 && tile.drawHeight > 0)
                    v.v = static_cast<int>(
                        (static_cast<int64_t>(v.v) *
                         ((static_cast<int64_t>(tiles[0].drawHeight) * 65536) / tile.drawHeight)) >>
                        16);
                // With a first tile 64 wide and a last one 16 wide the factor is 4.0, so 0.25 of a
                // full tile becomes the right edge of the small texture.
                if (i == tilesX - 1 && tile.drawWidth > 0)
                    v.u = static_cast<int>(
                        (static_cast<int64_t>(v.u) *
                         ((static_cast<int64_t>(tiles[0].drawWidth) * 65536) / tile.drawWidth)) >>
                        16);
                minU = v.u < minU ? v.u : minU;
                maxU = v.u > maxU ? v.u : maxU;
                minV = v.v < minV ? v.v : minV;
                maxV = v.v > maxV ? v.v : maxV;
                b.Add(v);
            }
            // Wholly outside this tile: the clip passes would leave nothing.
            if (maxU < 0 || maxV < 0 || minU >= 65536 || minV >= 65536)
                continue;
            // Each pass reads what the one before wrote. Their even number brings the result back
            // to b, which the code below relies on.
            ClipPass<F16_less>(3, 0.0f, b, c);
            ClipPass<F16_less>(4, 0.0f, c, b);
            ClipPass<F16_greater_equal>(3, 1.0f, b, c);
            ClipPass<F16_greater_equal>(4, 1.0f, c, b);
            if (b.Count() < 3)
                continue;
            bool selected = false;
            // Clipping a triangle leaves a convex polygon, so a fan around its first vertex covers
            // it: 7 vertices give 5 triangles.
            for (int k = 1; k + 1 < b.Count(); ++k)
            {
                const QuandelVertex* v[3] = {&b[0], &b[k], &b[k + 1]};
                if (IsCulled(*v[0], *v[1], *v[2], bounds))
                    continue;
                // Selected only once something is really drawn, so a tile whose pieces are all
                // culled causes no texture change.
                if (!selected)
                {
                    GLES_SelectTexture(static_cast<GLuint>(tile.textureName), 0);
                    selected = true;
                }
                int texcoords[6];
                for (int n = 0; n < 3; ++n)
                {
                    if (isPVR)
                    {
                        // Squeezes 0..1 into the area inside the border. For a side of 256 with a
                        // border of 2, 0 becomes 512 and 65536 becomes 65024.
                        texcoords[n * 2] =
                            RoundHalfAwayFromZero((pvrBorder + pvrScale * ToFloat(v[n]->u)) * 65536.0f);
                        texcoords[n * 2 + 1] =
                            RoundHalfAwayFromZero((pvrBorder + pvrScale * ToFloat(v[n]->v)) * 65536.0f);
                    }
                    else
                    {
                        texcoords[n * 2] = v[n]->u;
                        texcoords[n * 2 + 1] = v[n]->v;
                    }
                }
                EmitTriangle(v, texcoords, ignoreColours);
            }
        }
}
