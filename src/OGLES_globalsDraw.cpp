// The parts of the GL layer that work on bitmaps and the game object: wrap
// modes, render modes, free fills, triangle drawing, the rotator's two
// triangles and the GL bitmap factories.

#include "GameBase.h"
#include "MathHelpers.h"
#include "OGLES_DibBitmap.h"
#include "OGLES_globals.h"
#include "Rgb565.h"

#include <cstdint>
#include <new>

namespace
{

CWinDibBitmapOGLES* AsGLBitmap(IDibBitmap* bitmap)
{
    return dynamic_cast<CWinDibBitmapOGLES*>(bitmap);
}

// A fill rectangle with negative sizes counts back from its corner: w = -10
// at x = 20 covers columns 11..20. False when nothing of it is on the target.
bool FillSpan(const CWinDibBitmap* target, int x, int y, int w, int h, int& x0, int& y0, int& x1, int& y1)
{
    x0 = w < 0 ? x + w + 1 : x;
    x1 = w < 0 ? x + 1 : x + w;
    y0 = h < 0 ? y + h + 1 : y;
    y1 = h < 0 ? y + 1 : y + h;
    if (target->planeWidth < x0 || target->planeHeight < y0 || x1 < 0 || y1 < 0)
        return false;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > target->planeWidth ? target->planeWidth : x1;
    y1 = y1 > target->planeHeight ? target->planeHeight : y1;
    return x1 > x0 && y1 > y0;
}

// The software bitmap behind a fill's target and the part of its colour
// plane the fill covers; null when there is none or nothing to fill.
CWinDibBitmap* BeginFill(IDibBitmap* target, int x, int y, int w, int h, int& x0, int& y0, int& x1, int& y1)
{
    CWinDibBitmap* t = CWinDibBitmap::FromInterface(target);
    if (!t || !target->GetBits() || !FillSpan(t, x, y, w, h, x0, y0, x1, y1))
        return nullptr;
    return t;
}

// Rows are addressed with the stored stride (pixelWidth), which a halved 2x
// target no longer shares with its plane size.
template <class PixelOp> void ForEachPixel(CWinDibBitmap* target, int x0, int y0, int x1, int y1, PixelOp op)
{
    unsigned short* plane = target->PixelPlane();
    if (!plane || target->GetBitsPerPixel() != 16)
        return;
    for (int y = y0; y < y1; ++y)
    {
        unsigned short* row = plane + static_cast<size_t>(y) * static_cast<size_t>(target->pixelWidth);
        for (int x = x0; x < x1; ++x)
            row[x] = op(row[x]);
    }
}

// Whether a quad with corners in 16.16 pixels (64-bit) meets the target's
// plane (touching its edge counts) and every corner fits a 32-bit vertex
// coordinate.
bool QuadReachesTarget(IDibBitmap* target, const int64_t cornerX[4], const int64_t cornerY[4])
{
    int64_t minX = cornerX[0], maxX = cornerX[0], minY = cornerY[0], maxY = cornerY[0];
    for (int i = 1; i < 4; ++i)
    {
        minX = cornerX[i] < minX ? cornerX[i] : minX;
        maxX = cornerX[i] > maxX ? cornerX[i] : maxX;
        minY = cornerY[i] < minY ? cornerY[i] : minY;
        maxY = cornerY[i] > maxY ? cornerY[i] : maxY;
    }
    if (minX < INT32_MIN || maxX > INT32_MAX || minY < INT32_MIN || maxY > INT32_MAX)
        return false;
    const CWinDibBitmap* plane = CWinDibBitmap::FromInterface(target);
    if (!plane)
        return true;
    return maxX >= 0 && maxY >= 0 && minX <= static_cast<int64_t>(plane->planeWidth) * 65536 &&
           minY <= static_cast<int64_t>(plane->planeHeight) * 65536;
}

} // namespace

void Renderer_SetTextureMapMode(int modeS, int modeT, IDibBitmap* bitmap)
{
    QuandelTextureData* set = bitmap ? bitmap->GetHWResource() : nullptr;
    // Several tiles stay clamped: repeating one tile of a set would wrap
    // into the wrong picture.
    if (!set || !set->tiles || set->tileCount != 1)
        return;
    // Triangles already queued were meant with the old wrapping.
    GLES_FlushBuffer();
    GLES_SelectTexture(static_cast<GLuint>(set->tiles[0].textureName), 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                    modeS == Renderer_TextureMapRepeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                    modeT == Renderer_TextureMapRepeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
}

void GLES_Set2DRenderingMode(CGameBase* game, IDibBitmap* bitmap)
{
    CWinDibBitmapOGLES* screen = UsesGLRenderer(game) ? AsGLBitmap(bitmap) : nullptr;
    if (screen)
        screen->Set2DRenderingMode();
}

void GLES_Set3DRenderingMode(CGameBase* game, IDibBitmap* bitmap)
{
    CWinDibBitmapOGLES* screen = UsesGLRenderer(game) ? AsGLBitmap(bitmap) : nullptr;
    if (screen)
        screen->Set3DRenderingMode();
}

void FillRectangle_Transparent(CGameBase* game, IDibBitmap* target, int x, int y, int w, int h,
                               unsigned char r, unsigned char g, unsigned char b, int alpha)
{
    if (!target)
        return;
    if (alpha == 255)
    {
        target->FillRectangle(x, y, w, h, r, g, b);
        return;
    }
    int x0, y0, x1, y1;
    CWinDibBitmap* t = BeginFill(target, x, y, w, h, x0, y0, x1, y1);
    if (!t)
        return;
    if (DrawsOnGLScreen(game, target))
    {
        Renderer_SetBlendMode(Renderer_BlendAlpha, target);
        GLES_RenderFilledQuad(x0, y0, x1, y1, r, g, b, ClampByte(alpha));
        return;
    }
    const unsigned colour = Rgb565::FromBytes(r, g, b);
    const unsigned weight = ClampByte(alpha);
    ForEachPixel(t, x0, y0, x1, y1, [&](unsigned short d) { return Rgb565::Blend(d, colour, weight); });
}

void FillRectangle_Additive(CGameBase* game, IDibBitmap* target, int x, int y, int w, int h, unsigned char r,
                            unsigned char g, unsigned char b)
{
    int x0, y0, x1, y1;
    CWinDibBitmap* t = BeginFill(target, x, y, w, h, x0, y0, x1, y1);
    if (!t)
        return;
    if (UsesGLRenderer(game))
    {
        Renderer_SetBlendMode(Renderer_BlendAdditive, target);
        GLES_RenderFilledQuad(x0, y0, x1, y1, r, g, b, 255);
        return;
    }
    const unsigned colour = Rgb565::FromBytes(r, g, b);
    ForEachPixel(t, x0, y0, x1, y1, [&](unsigned short d) { return Rgb565::AddScaled(d, colour, 256); });
}

void DrawTexturedTriangles_AbsoluteUV(CGameBase* /*game*/, IDibBitmap* target, IDibBitmap* texture,
                                      const QuandelVertex* triangles, int count, bool ignoreColours)
{
    QuandelTextureData* set = texture ? texture->GetHWResource() : nullptr;
    if (set)
        set->BltTriangles_AbsoluteUV_Fast(target, triangles, count, ignoreColours);
}

void GLES_DrawRotatedBitmap(CGameBase* game, IDibBitmap* source, IDibBitmap* target, int kind, int x, int y,
                            int turned, int cosValue, int sinValue, int scale, unsigned char r,
                            unsigned char g, unsigned char b, int alpha, int flags)
{
    const CWinDibBitmap* image = CWinDibBitmap::FromInterface(source);
    if (!image)
        return;
    unsigned char red = 255, green = 255, blue = 255, vertexAlpha = 255;
    int blendMode = Renderer_BlendAlpha;
    bool ignoreColours = false;
    // The coloured draws take 1 and more as opaque, 0 down to -255 as a fade.
    const int fadedAlpha = alpha < 1 ? (alpha + 255 < 0 ? 0 : alpha + 255) : 255;
    switch (kind)
    {
    case RotatorGL_Plain:
        blendMode = source->GetAlphaBits() ? Renderer_BlendAlpha : Renderer_BlendOpaque;
        ignoreColours = true;
        break;
    case RotatorGL_Transparent:
        if (alpha + 255 < 1)
            return;
        vertexAlpha = ClampByte(alpha + 255);
        break;
    case RotatorGL_AlphaChannel:
    case RotatorGL_Multiply:
    case RotatorGL_Additive:
        if (kind != RotatorGL_AlphaChannel && fadedAlpha < 1)
            return;
        vertexAlpha = static_cast<unsigned char>(fadedAlpha);
        red = r;
        green = g;
        blue = b;
        blendMode = kind == RotatorGL_AlphaChannel
                        ? Renderer_BlendFillColor
                        : (kind == RotatorGL_Multiply ? Renderer_BlendAlpha : Renderer_BlendAdditive);
        break;
    default:
        return;
    }

    const int W = image->width;
    const int H = image->height;
    const int cornersX[4] = {-W, W, W, -W};
    const int cornersY[4] = {-H, -H, H, H};
    int64_t offsetX[4], offsetY[4];
    for (int i = 0; i < 4; ++i)
    {
        if (!turned)
        {
            offsetX[i] = static_cast<int64_t>(cornersX[i]) * 32768;
            offsetY[i] = static_cast<int64_t>(cornersY[i]) * 32768;
        }
        else
        {
            // Whole pixel counts times table values, halved for the half extents.
            offsetX[i] = ((static_cast<int64_t>(cornersX[i]) * cosValue) >> 1) -
                         ((static_cast<int64_t>(cornersY[i]) * sinValue) >> 1);
            offsetY[i] = ((static_cast<int64_t>(cornersX[i]) * sinValue) >> 1) +
                         ((static_cast<int64_t>(cornersY[i]) * cosValue) >> 1);
        }
        if (scale != 65536)
        {
            offsetX[i] = (offsetX[i] * scale) >> 16;
            offsetY[i] = (offsetY[i] * scale) >> 16;
        }
    }
    // A scrolling level reaches positions far beyond what 16.16 vertices
    // hold: cull against the target while the corners are still 64-bit, so
    // nothing off the target (or beyond the vertex range) reaches the batch.
    int64_t cornerX[4], cornerY[4];
    for (int i = 0; i < 4; ++i)
    {
        cornerX[i] = static_cast<int64_t>(x) * 256 + offsetX[i];
        cornerY[i] = static_cast<int64_t>(y) * 256 + offsetY[i];
    }
    if (!QuadReachesTarget(target, cornerX, cornerY))
        return;
    const int uLeft = (flags & 1) ? W << 16 : 0;
    const int uRight = (flags & 1) ? 0 : W << 16;
    const int vTop = (flags & 2) ? H << 16 : 0;
    const int vBottom = (flags & 2) ? 0 : H << 16;
    const int cornerU[4] = {uLeft, uRight, uRight, uLeft};
    const int cornerV[4] = {vTop, vTop, vBottom, vBottom};
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
    {
        const int c = order[i];
        QuandelVertex& v = g_globalQuandelVertex_2_3[i];
        v.x = static_cast<int>(cornerX[c]);
        v.y = static_cast<int>(cornerY[c]);
        v.z = 0;
        v.u = cornerU[c];
        v.v = cornerV[c];
        v.red = red;
        v.green = green;
        v.blue = blue;
        v.alpha = vertexAlpha;
    }
    Renderer_SetBlendMode(blendMode, target);
    DrawTexturedTriangles_AbsoluteUV(game, target, source, g_globalQuandelVertex_2_3, 2, ignoreColours);
}

IDibBitmap* OGLES_InitAndCreateRenderTarget(CGameBase* game)
{
    if (!game)
        return nullptr;
    game->m_nRendererType = kRendererGLES;
    return new (std::nothrow) CWinDibBitmapOGLES(game);
}

IDibBitmap* OGLES_CreateBitmap(CGameBase* game)
{
    return new (std::nothrow) CWinDibBitmapOGLES(game);
}
