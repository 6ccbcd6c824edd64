/*
 * Collects drawing helpers together with the small calculations that go with them. The two
 * stretching functions differ in blend mode and in how they take their rectangles, but both end in
 * DrawQuad, which draws two textured triangles. The clipped blit avoids triangles and cuts its
 * rectangle before calling the bitmap's own BitBlt. The easing curve, point rotation and number
 * formatting stand alone and keep no state.
 */
#include "DrawHelpers.h"

#include "DibBitmap.h"
#include "EngineConstants.h"
#include "MathHelpers.h"
#include "OGLES_globals.h"
#include "QuandelImageRotatorScaler.h"
#include "WinDibBitmap.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

QuandelVertex Vertex(FIXED_FLOAT_16 x, FIXED_FLOAT_16 y, FIXED_FLOAT_16 u, FIXED_FLOAT_16 v, unsigned char r,
                     unsigned char g, unsigned char b, unsigned char alpha)
{
    QuandelVertex vertex;
    vertex.x = x.Raw();
    vertex.y = y.Raw();
    vertex.z = 0;
    vertex.u = u.Raw();
    vertex.v = v.Raw();
    vertex.red = r;
    vertex.green = g;
    vertex.blue = b;
    vertex.alpha = alpha;
    return vertex;
}

// Two triangles (x0,y0)-(x1,y0)-(x1,y1) and (x0,y0)-(x1,y1)-(x0,y1) over the
// target rectangle, textured from the source rectangle in source pixels.
void DrawQuad(CGameBase* game, IDibBitmap* target, IDibBitmap* source, int blendMode, FIXED_FLOAT_16 x0,
              FIXED_FLOAT_16 y0, FIXED_FLOAT_16 x1, FIXED_FLOAT_16 y1, FIXED_FLOAT_16 sx0, FIXED_FLOAT_16 sy0,
              FIXED_FLOAT_16 sx1, FIXED_FLOAT_16 sy1, unsigned char r, unsigned char g, unsigned char b,
              unsigned char alpha)
{
    const QuandelVertex topLeft = Vertex(x0, y0, sx0, sy0, r, g, b, alpha);
    const QuandelVertex topRight = Vertex(x1, y0, sx1, sy0, r, g, b, alpha);
    const QuandelVertex bottomRight = Vertex(x1, y1, sx1, sy1, r, g, b, alpha);
    const QuandelVertex bottomLeft = Vertex(x0, y1, sx0, sy1, r, g, b, alpha);
    const QuandelVertex vertices[6] = {topLeft, topRight, bottomRight, topLeft, bottomRight, bottomLeft};
    Renderer_SetBlendMode(blendMode, target);
    // The 2 counts triangles, not vertices: the six entries repeat the top left and bottom right
    // corners, which both triangles share.
    DrawTexturedTriangles_AbsoluteUV(game, target, source, vertices, 2, false);
}

} // namespace

// Computes (1 + sin(180t - 90)) / 2 in degrees: t of 0 gives 0, 0.5 gives 0.5 and 1 gives 1, after
// which the curve falls back to 0 at 2. Without a rotator or its sine table the result is 0.
FIXED_FLOAT_16 SCurve16(FIXED_FLOAT_16 t, const CQuandelImageRotatorScaler* rotator)
{
    if (rotator == nullptr || rotator->sinTable65536 == nullptr)
        return FIXED_FLOAT_16();
    // The product needs 64 bits, since both factors carry 16 fraction bits.
    int64_t degrees = ((int64_t)t.Raw() * kHalfTurnDegrees16_16 >> 16) - kQuarterTurnDegrees16_16;
    // The curve repeats every 2.0, so any t lands inside the table.
    degrees %= kFullTurnDegrees16_16;
    // The remainder keeps the sign of the dividend, so t = 0 arrives here as -90 and must become
    // 270 before the lookup.
    if (degrees < 0)
        degrees += kFullTurnDegrees16_16;
    const int index = rotator->GetLookupIndex(FIXED_FLOAT::FromRaw((int32_t)(degrees >> 8)));
    return FIXED_FLOAT_16::FromRaw((rotator->sinTable65536[index] + 65536) >> 1);
}

// x and y are offsets from the centre, not absolute positions, and the angle is in degrees: (10,
// 0) turned by 90 ends at the centre plus (0, 10). Inputs are passed by value, so the outputs may
// be the caller's own x and y.
void RotatePoint(FIXED_FLOAT_16 cx, FIXED_FLOAT_16 cy, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y,
                 FIXED_FLOAT_16 angle, FIXED_FLOAT_16& outX, FIXED_FLOAT_16& outY)
{
    const float radians = (float)angle.Raw() * (1.0f / 65536.0f) * 0.017453292f;
    const float c = (float)cos((double)radians);
    const float s = (float)sin((double)radians);
    const float fx = (float)x.Raw() * (1.0f / 65536.0f);
    const float fy = (float)y.Raw() * (1.0f / 65536.0f);
    const float rx = fx * c - fy * s;
    const float ry = fx * s + fy * c;
    outX = cx + FIXED_FLOAT_16::FromDouble((double)rx);
    outY = cy + FIXED_FLOAT_16::FromDouble((double)ry);
}

CommonString FormatWithCommas(int value)
{
    char digits[16];
    snprintf(digits, sizeof(digits), "%d", value);
    const char* first = digits[0] == '-' ? digits + 1 : digits;
    const int count = (int)strlen(first);
    char text[32];
    int length = 0;
    if (first != digits)
        text[length++] = '-';
    for (int i = 0; i < count; i++)
    {
        // A comma goes in where a multiple of three digits remains: 1234567 gets one at i = 1 and
        // i = 4. The test on i keeps 123456 from starting with a comma, and the sign is left out
        // of the count for the same reason.
        if (i > 0 && (count - i) % 3 == 0)
            text[length++] = ',';
        text[length++] = first[i];
    }
    text[length] = 0;
    return CommonString(text);
}

void StretchBlt(CGameBase* game, IDibBitmap* target, IDibBitmap* source, FIXED_FLOAT_16 x0, FIXED_FLOAT_16 y0,
                FIXED_FLOAT_16 x1, FIXED_FLOAT_16 y1, FIXED_FLOAT_16 sx0, FIXED_FLOAT_16 sy0,
                FIXED_FLOAT_16 sx1, FIXED_FLOAT_16 sy1, int alpha)
{
    if (target == nullptr || source == nullptr)
        return;
    DrawQuad(game, target, source, Renderer_BlendAlpha, x0, y0, x1, y1, sx0, sy0, sx1, sy1, 255, 255, 255,
             ClampByte(alpha));
}

void Bitmap_StretchDrawF16_Additive(CGameBase* game, IDibBitmap* target, IDibBitmap* source, FIXED_FLOAT_16 x,
                                    FIXED_FLOAT_16 y, FIXED_FLOAT_16 width, FIXED_FLOAT_16 height,
                                    FIXED_FLOAT_16 sx, FIXED_FLOAT_16 sy, FIXED_FLOAT_16 sourceWidth,
                                    FIXED_FLOAT_16 sourceHeight, uint8_t r, uint8_t g, uint8_t b, int fade)
{
    if (target == nullptr || source == nullptr || fade + 255 <= 0)
        return;
    // A negative fade lowers the alpha, so -55 gives 200, and -255 or less has already returned; a
    // positive fade stays at 255.
    const unsigned char alpha = fade <= 0 ? ClampByte(255 + fade) : 255;
    DrawQuad(game, target, source, Renderer_BlendAdditive, x, y, x + width, y + height, sx, sy,
             sx + sourceWidth, sy + sourceHeight, r, g, b, alpha);
}

void BitBlt_Clipped(IDibBitmap* target, IDibBitmap* source, int x, int y, int alpha, const TCoordRect2D& clip)
{
    const CWinDibBitmap* image = CWinDibBitmap::FromInterface(source);
    if (target == nullptr || image == nullptr)
        return;
    const int w = image->width;
    const int h = image->height;
    if (x >= clip.x && y >= clip.y && x + w <= clip.x + clip.width && y + h <= clip.y + clip.height)
    {
        source->BitBlt(target, x, y, w, h, 0, 0, alpha);
        return;
    }
    // Overlap of image and clip. The source origin moves by the amount cut off: an image 30 wide
    // at x = -10 with the clip starting at 0 draws 20 columns from source column 10. Rectangles
    // that merely touch have no width or height and draw nothing.
    const int left = x > clip.x ? x : clip.x;
    const int top = y > clip.y ? y : clip.y;
    const int right = x + w < clip.x + clip.width ? x + w : clip.x + clip.width;
    const int bottom = y + h < clip.y + clip.height ? y + h : clip.y + clip.height;
    if (right - left > 0 && bottom - top > 0)
        source->BitBlt(target, left, top, right - left, bottom - top, left - x, top - y, alpha);
}
