#include "QuandelImageRotatorScaler.h"

#include "GameBase.h"
#include "MathHelpers.h"
#include "OGLES_globals.h"
#include "Rgb565.h"
#include "WinDibBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{

const FIXED_FLOAT_16 kNaturalScale = FIXED_FLOAT_16::FromInt(1);
const FIXED_FLOAT_16 kSmallestScale = FIXED_FLOAT_16::FromRaw(4096); // 1/16

// Brings an angle into 0 up to under one turn. For angles within a turn of
// that range this is the add-a-turn, subtract-a-turn step; further out it is
// the remainder, so no lookup can leave the tables.
int32_t ReduceAngle(int32_t angle)
{
    int32_t reduced = angle % kFullTurnDegrees24_8;
    return reduced < 0 ? reduced + kFullTurnDegrees24_8 : reduced;
}

// The sampled source: colour words and alpha bytes with the row stride of
// the stored width.
struct TSource
{
    const uint16_t* bits;
    const uint8_t* alpha;
    int w, h;
};

// Channels of a filtered colour, each already back in its own width.
struct TColour
{
    unsigned r, g, b;
};

// Bilinear weights in 1/256 of the taps top-left, top-right, bottom-left and
// bottom-right of (u, v). They sum to 256 on whole pixel positions, so a
// sample that falls on a pixel reproduces that pixel exactly.
struct TWeights
{
    unsigned w0, w1, w2, w3;
};

inline TWeights Weights(int64_t u, int64_t v)
{
    const unsigned fu = static_cast<unsigned>(u >> 8) & 255, fv = static_cast<unsigned>(v >> 8) & 255;
    return {((256 - fu) * (256 - fv)) >> 8, (fu * (256 - fv)) >> 8, ((256 - fu) * fv) >> 8, (fu * fv) >> 8};
}

// The four taps of a bilinear sample around (col, row) .. (col + 1, row + 1)
// on the soft one-pixel border: taps outside the source are absent. Absent
// taps weigh nothing in the alpha; for the colour they stand in with the
// nearest present tap (same row, else same column, else the diagonal), so a
// border pixel keeps the edge colour and only fades.
struct TTaps
{
    int index[4]; // top-left, top-right, bottom-left, bottom-right
    unsigned weight[4];
    bool present[4];
    bool allPresent;
};

inline bool Taps(const TSource& src, int64_t u, int64_t v, TTaps& taps)
{
    int64_t col = u >> 16;
    int64_t row = v >> 16;
    if (col < -1 || col > src.w - 1 || row < -1 || row > src.h - 1)
        return false;
    bool left = col >= 0, right = col + 1 <= src.w - 1;
    bool top = row >= 0, bottom = row + 1 <= src.h - 1;
    int c0 = static_cast<int>(left ? col : col + 1), c1 = static_cast<int>(right ? col + 1 : col);
    int r0 = static_cast<int>(top ? row : row + 1), r1 = static_cast<int>(bottom ? row + 1 : row);
    taps.index[0] = r0 * src.w + c0;
    taps.index[1] = r0 * src.w + c1;
    taps.index[2] = r1 * src.w + c0;
    taps.index[3] = r1 * src.w + c1;
    const TWeights weights = Weights(u, v);
    taps.weight[0] = weights.w0;
    taps.weight[1] = weights.w1;
    taps.weight[2] = weights.w2;
    taps.weight[3] = weights.w3;
    taps.present[0] = left && top;
    taps.present[1] = right && top;
    taps.present[2] = left && bottom;
    taps.present[3] = right && bottom;
    taps.allPresent = left && right && top && bottom;
    return true;
}

// The three channels of a pixel in 16-bit lanes of one word (blue, green,
// red from the bottom), so one multiply weighs all three: a channel times a
// weight of at most 256, summed over weights of at most 256, stays in its lane.
inline uint64_t Lanes(unsigned p)
{
    return (p & 0x1Fu) | (static_cast<uint64_t>(p & 0x7E0u) << 11) |
           (static_cast<uint64_t>(p & 0xF800u) << 21);
}

inline TColour FromLanes(uint64_t sum)
{
    return {static_cast<unsigned>(sum >> 40) & 0xFF, static_cast<unsigned>(sum >> 24) & 0xFF,
            static_cast<unsigned>(sum >> 8) & 0xFF};
}

// Written out tap by tap: the per-pixel paths must not loop.
inline TColour FilteredColour(const TSource& src, const TTaps& taps)
{
    const uint16_t* bits = src.bits;
    return FromLanes(
        Lanes(bits[taps.index[0]]) * taps.weight[0] + Lanes(bits[taps.index[1]]) * taps.weight[1] +
        Lanes(bits[taps.index[2]]) * taps.weight[2] + Lanes(bits[taps.index[3]]) * taps.weight[3]);
}

// Coverage of a source without alpha plane: the interior is opaque and the
// border fades with the weight of the taps that are there; -1 skips.
inline int CoverageNoAlpha(const TTaps& taps)
{
    if (taps.allPresent)
        return 255;
    int present = 0;
    for (int k = 0; k < 4; k++)
        if (taps.present[k])
            present += static_cast<int>(taps.weight[k]);
    int scaled = 255 * present;
    return scaled < 2304 ? -1 : scaled >> 8;
}

// The colour of an interior sample whose top-left tap is pixel at.
inline TColour InteriorColour(const TSource& src, int at, const TWeights& weights)
{
    const uint16_t* p = src.bits + at;
    const int w = src.w;
    return FromLanes(Lanes(p[0]) * weights.w0 + Lanes(p[1]) * weights.w1 + Lanes(p[w]) * weights.w2 +
                     Lanes(p[w + 1]) * weights.w3);
}

inline int InteriorIndex(const TSource& src, int64_t u, int64_t v)
{
    return static_cast<int>(v >> 16) * src.w + static_cast<int>(u >> 16);
}

// Whether all four taps of (u, v) lie inside the source: the common case,
// which skips the border bookkeeping.
inline bool IsInterior(const TSource& src, int64_t u, int64_t v)
{
    return static_cast<uint64_t>(u >> 16) < static_cast<uint64_t>(src.w - 1) &&
           static_cast<uint64_t>(v >> 16) < static_cast<uint64_t>(src.h - 1);
}

// The coverage of a sample from its alpha taps; -1 skips the pixel.
inline int Coverage(const TSource& src, const TTaps& taps)
{
    const uint8_t* alpha = src.alpha;
    int a0 = alpha[taps.index[0]], a1 = alpha[taps.index[1]], a2 = alpha[taps.index[2]],
        a3 = alpha[taps.index[3]];
    int sum = a0 + a1 + a2 + a3;
    int weighted = (taps.present[0] ? a0 * static_cast<int>(taps.weight[0]) : 0) +
                   (taps.present[1] ? a1 * static_cast<int>(taps.weight[1]) : 0) +
                   (taps.present[2] ? a2 * static_cast<int>(taps.weight[2]) : 0) +
                   (taps.present[3] ? a3 * static_cast<int>(taps.weight[3]) : 0);
    if (sum < 9)
        return -1;
    // An opaque interior is written with the plain mean of its taps.
    if (taps.allPresent && sum >= 1000)
        return sum / 4;
    if (weighted < 2304)
        return -1;
    return weighted >> 8;
}

// Samples inside the source take the short paths below, written out tap by
// tap in locals; the one-pixel rim goes through the tap bookkeeping, kept out
// of line so that it does not crowd the registers of the pixel loops.

[[gnu::noinline]] bool BorderSampleColour(const TSource& src, int64_t u, int64_t v, int& coverage,
                                          TColour& colour, bool withColour)
{
    TTaps taps;
    if (!Taps(src, u, v, taps))
        return false;
    coverage = Coverage(src, taps);
    if (coverage < 0)
        return false;
    if (withColour)
        colour = FilteredColour(src, taps);
    return true;
}

// Coverage (and, unless only the alpha is wanted, the filtered colour) of
// the sample at (u, v); false when nothing is drawn there.
inline bool SampleColour(const TSource& src, int64_t u, int64_t v, int& coverage, TColour& colour,
                         bool withColour = true)
{
    if (!IsInterior(src, u, v))
        return BorderSampleColour(src, u, v, coverage, colour, withColour);
    const int w = src.w;
    const int at = InteriorIndex(src, u, v);
    const uint8_t* a = src.alpha + at;
    const unsigned a0 = a[0], a1 = a[1], a2 = a[w], a3 = a[w + 1];
    const unsigned sum = a0 + a1 + a2 + a3;
    if (sum < 9)
        return false;
    const TWeights weights = Weights(u, v);
    if (sum >= 1000)
    {
        coverage = static_cast<int>(sum / 4);
    }
    else
    {
        unsigned weighted = a0 * weights.w0 + a1 * weights.w1 + a2 * weights.w2 + a3 * weights.w3;
        if (weighted < 2304)
            return false;
        coverage = static_cast<int>(weighted >> 8);
    }
    if (withColour)
        colour = InteriorColour(src, at, weights);
    return true;
}

// The filtered colour of a source without alpha plane, with its coverage:
// opaque inside, fading with the weight of the present taps on the rim.
// lightOnly: absent taps add nothing to the colour either (the additive
// draw), and the coverage is not wanted.
[[gnu::noinline]] bool BorderSampleNoAlpha(const TSource& src, int64_t u, int64_t v, int& coverage,
                                           TColour& colour, bool lightOnly)
{
    TTaps taps;
    if (!Taps(src, u, v, taps))
        return false;
    if (lightOnly)
    {
        for (int k = 0; k < 4; k++)
            if (!taps.present[k])
                taps.weight[k] = 0;
        colour = FilteredColour(src, taps);
        coverage = 255;
        return true;
    }
    coverage = CoverageNoAlpha(taps);
    if (coverage < 0)
        return false;
    colour = FilteredColour(src, taps);
    return true;
}

inline bool SampleNoAlpha(const TSource& src, int64_t u, int64_t v, int& coverage, TColour& colour,
                          bool lightOnly = false)
{
    if (!IsInterior(src, u, v))
        return BorderSampleNoAlpha(src, u, v, coverage, colour, lightOnly);
    colour = InteriorColour(src, InteriorIndex(src, u, v), Weights(u, v));
    coverage = 255;
    return true;
}

// A coverage of 245 or more writes the colour unchanged.
inline void BlendByCoverage(uint16_t& d, uint16_t colour, int coverage)
{
    d = coverage >= 245 ? colour : Rgb565::Blend(d, colour, static_cast<unsigned>(coverage));
}

// The sample's channels scaled by the tint reduced to each channel's width,
// then added whole (weight 245 or more) or times weight / 256, saturating.
inline void AddTinted(uint16_t& d, TColour c, unsigned r5, unsigned g6, unsigned b5, int weight)
{
    unsigned r = (c.r * r5) >> 5, g = (c.g * g6) >> 6, b = (c.b * b5) >> 5;
    if (weight < 245)
    {
        r = (r * static_cast<unsigned>(weight)) >> 8;
        g = (g * static_cast<unsigned>(weight)) >> 8;
        b = (b * static_cast<unsigned>(weight)) >> 8;
    }
    r += Rgb565::Red(d);
    g += Rgb565::Green(d);
    b += Rgb565::Blue(d);
    d = Rgb565::Pack(std::min(r, 31u), std::min(g, 63u), std::min(b, 31u));
}

// The coloured draws take an alpha of 1 or more as opaque.
inline int WithFade(int coverage, int alpha)
{
    return alpha <= 0 ? coverage + alpha : coverage;
}

} // namespace

// The inverse mapping of one draw: the clipped box on the target and, at its
// top-left pixel, the source point in 16.16 source pixels with the constant
// steps along a row and down a column.
struct CQuandelImageRotatorScaler::TFrame
{
    TSource src;
    uint16_t* target;
    int targetStride;
    int left, top, right, bottom; // whole target pixels, inclusive
    int64_t u0, v0;
    int64_t duRow, dvRow, duColumn, dvColumn;
    bool reference; // visit the whole box pixel by pixel
};

CQuandelImageRotatorScaler::CQuandelImageRotatorScaler(CGameBase* gameObject, int stepCount)
    : game(gameObject), sinTable256(nullptr), cosTable256(nullptr), sinTable65536(nullptr),
      cosTable65536(nullptr), steps(stepCount), indexFactor(stepCount * 256 / 360),
      quality(RotationQuality_Highest), referenceLoops(false)
{
}

CQuandelImageRotatorScaler::~CQuandelImageRotatorScaler()
{
    for (int** table : {&sinTable256, &cosTable256, &sinTable65536, &cosTable65536})
    {
        std::free(*table);
        *table = nullptr;
    }
}

int CQuandelImageRotatorScaler::Initialize()
{
    if (steps < 1)
        return 0;
    for (int** table : {&sinTable256, &cosTable256, &sinTable65536, &cosTable65536})
    {
        *table = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(steps)));
        if (!*table)
            return 0;
    }
    for (int i = 0; i < steps; i++)
    {
        // This value of pi, not the library's, gives the tables the game's
        // stored geometry was made with.
        double radians = i * 360.0 / steps * 3.1415926535 / 180.0;
        double s = std::sin(radians), c = std::cos(radians);
        sinTable256[i] = RoundHalfAwayFromZero(s * 256);
        cosTable256[i] = RoundHalfAwayFromZero(c * 256);
        sinTable65536[i] = RoundHalfAwayFromZero(s * 65536);
        cosTable65536[i] = RoundHalfAwayFromZero(c * 65536);
    }
    return 1;
}

void CQuandelImageRotatorScaler::SetQuality(int value)
{
    quality = value;
}

int CQuandelImageRotatorScaler::GetLookupIndex(FIXED_FLOAT angle) const
{
    // The product overflows 32 bits from about 327.68 degrees on.
    int32_t scaled = static_cast<int32_t>((static_cast<int64_t>(angle.Raw()) * indexFactor) >> 8);
    return scaled >> 8;
}

// ---------------------------------------------------------------------------
// Entry points

bool CQuandelImageRotatorScaler::UsesGLPath(const IDibBitmap* target) const
{
    return DrawsOnGLScreen(game, target);
}

void CQuandelImageRotatorScaler::Dispatch(int glKind, TSoftwareLoop loop, bool mapOrientation,
                                          IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                          FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT_16 scale,
                                          unsigned char r, unsigned char g, unsigned char b, int alpha,
                                          int flags)
{
    if (!source || !sinTable256)
        return;
    const int32_t reduced = ReduceAngle(angle.Raw());
    if (UsesGLPath(target))
    {
        int cosValue = 65536, sinValue = 0;
        if (reduced != 0)
        {
            int index = GetLookupIndex(FIXED_FLOAT::FromRaw(reduced));
            cosValue = cosTable65536[index];
            sinValue = sinTable65536[index];
        }
        GLES_DrawRotatedBitmap(game, source, target, glKind, x.Raw(), y.Raw(), reduced != 0, cosValue,
                               sinValue, scale.Raw(), r, g, b, alpha, flags);
        return;
    }
    TDraw draw;
    draw.source = CWinDibBitmap::FromInterface(source);
    draw.target = CWinDibBitmap::FromInterface(target);
    if (!draw.source || !draw.target)
        return;
    draw.x = x;
    draw.y = y;
    const int targetMode = draw.target->GetOrientationMode();
    if (mapOrientation && game &&
        (game->m_nOrientation == kOrientationLandscape ||
         game->m_nOrientation == kOrientationLandscapeFlipped) &&
        (targetMode == 1 || targetMode == 2))
    {
        // Into the target's stored frame, whose last column and row are
        // one pixel short of its stored size.
        const FIXED_FLOAT lastX = FIXED_FLOAT::FromInt(draw.target->pixelWidth - 1);
        const FIXED_FLOAT lastY = FIXED_FLOAT::FromInt(draw.target->pixelHeight - 1);
        draw.x = targetMode == 1 ? y : lastX - y;
        draw.y = targetMode == 1 ? lastY - x : x;
    }
    draw.angle = FIXED_FLOAT::FromRaw(reduced);
    draw.scale = scale;
    draw.alpha = alpha;
    draw.r = r, draw.g = g, draw.b = b;
    draw.flags = flags;
    (this->*loop)(draw);
}

void CQuandelImageRotatorScaler::DrawRotatedBitmap(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                                   FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT_16 scale,
                                                   int flags)
{
    Dispatch(RotatorGL_Plain, &CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapHighest, true, source,
             target, x, y, angle, scale, 255, 255, 255, 0, flags);
}

void CQuandelImageRotatorScaler::DrawRotatedBitmapTransparent(IDibBitmap* source, IDibBitmap* target,
                                                              FIXED_FLOAT x, FIXED_FLOAT y, FIXED_FLOAT angle,
                                                              FIXED_FLOAT_16 scale, int alpha, int flags)
{
    Dispatch(RotatorGL_Transparent, &CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapTransparentHighest,
             true, source, target, x, y, angle, scale, 255, 255, 255, alpha, flags);
}

void CQuandelImageRotatorScaler::DrawRotatedBitmapAlphaChannel(IDibBitmap* source, IDibBitmap* target,
                                                               FIXED_FLOAT x, FIXED_FLOAT y,
                                                               FIXED_FLOAT angle, FIXED_FLOAT_16 scale,
                                                               unsigned char r, unsigned char g,
                                                               unsigned char b, int alpha, int flags)
{
    Dispatch(RotatorGL_AlphaChannel, &CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapAlphaChannelHighest,
             true, source, target, x, y, angle, scale, r, g, b, alpha, flags);
}

void CQuandelImageRotatorScaler::DrawRotatedBitmapMultiply(IDibBitmap* source, IDibBitmap* target,
                                                           FIXED_FLOAT x, FIXED_FLOAT y, FIXED_FLOAT angle,
                                                           FIXED_FLOAT_16 scale, unsigned char r,
                                                           unsigned char g, unsigned char b, int alpha,
                                                           int flags)
{
    // The tinted draw has always taken its position as given, on every target.
    Dispatch(RotatorGL_Multiply, &CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapMultiplyHighest, false,
             source, target, x, y, angle, scale, r, g, b, alpha, flags);
}

void CQuandelImageRotatorScaler::DrawRotatedBitmapAdditive(IDibBitmap* source, IDibBitmap* target,
                                                           FIXED_FLOAT x, FIXED_FLOAT y, FIXED_FLOAT angle,
                                                           FIXED_FLOAT_16 scale, unsigned char r,
                                                           unsigned char g, unsigned char b, int alpha,
                                                           int flags)
{
    Dispatch(RotatorGL_Additive, &CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapAdditiveHighest, true,
             source, target, x, y, angle, scale, r, g, b, alpha, flags);
}

void CQuandelImageRotatorScaler::DrawRotatedBitmapWithSourceOriginWithBlendMode(
    IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y, FIXED_FLOAT angle,
    FIXED_FLOAT originX, FIXED_FLOAT originY, FIXED_FLOAT_16 scale, int blendMode, int alpha, int r, int g,
    int b, int flags)
{
    if (static_cast<unsigned>(blendMode) > RotatorBlend_Solid || !source || !cosTable65536)
        return;
    const CWinDibBitmap* image = CWinDibBitmap::FromInterface(source);
    if (!image)
        return;
    int index = GetLookupIndex(FIXED_FLOAT::FromRaw(ReduceAngle(angle.Raw())));
    int64_t c = cosTable65536[index], s = sinTable65536[index];
    // Offset of the centre from the chosen point, in 16.16 source pixels.
    // Origins above or left of the image are negative: scaled by products,
    // never by left shifts.
    int64_t tx = static_cast<int64_t>(static_cast<int16_t>(image->width)) * 32768 -
                 static_cast<int64_t>(originX.Raw()) * 256;
    int64_t ty = static_cast<int64_t>(static_cast<int16_t>(image->height)) * 32768 -
                 static_cast<int64_t>(originY.Raw()) * 256;
    int64_t turnedX = ((tx * c) >> 16) - ((ty * s) >> 16);
    int64_t turnedY = ((tx * s) >> 16) + ((ty * c) >> 16);
    int64_t offsetX = (turnedX * scale.Raw()) >> 16;
    int64_t offsetY = (turnedY * scale.Raw()) >> 16;
    FIXED_FLOAT centreX = FIXED_FLOAT::FromRaw(static_cast<int32_t>(x.Raw() + (offsetX >> 8)));
    FIXED_FLOAT centreY = FIXED_FLOAT::FromRaw(static_cast<int32_t>(y.Raw() + (offsetY >> 8)));
    unsigned char red = static_cast<unsigned char>(r & 255);
    unsigned char green = static_cast<unsigned char>(g & 255);
    unsigned char blue = static_cast<unsigned char>(b & 255);
    switch (blendMode)
    {
    case RotatorBlend_Plain:
        if (alpha < 0)
            DrawRotatedBitmapTransparent(source, target, centreX, centreY, angle, scale, alpha, flags);
        else
            DrawRotatedBitmap(source, target, centreX, centreY, angle, scale, flags);
        break;
    case RotatorBlend_Additive:
        DrawRotatedBitmapAdditive(source, target, centreX, centreY, angle, scale, red, green, blue, alpha,
                                  flags);
        break;
    case RotatorBlend_Multiply:
        DrawRotatedBitmapMultiply(source, target, centreX, centreY, angle, scale, red, green, blue, alpha,
                                  flags);
        break;
    default:
        DrawRotatedBitmapAlphaChannel(source, target, centreX, centreY, angle, scale, red, green, blue, alpha,
                                      flags);
        break;
    }
}

// ---------------------------------------------------------------------------
// The common frame of the software loops

bool CQuandelImageRotatorScaler::SetUpFrame(const TDraw& draw, TFrame& frame) const
{
    if (draw.scale.Raw() <= 0 || (draw.scale != kNaturalScale && draw.scale < kSmallestScale))
        return false;
    const CWinDibBitmap& source = *draw.source;
    const CWinDibBitmap& target = *draw.target;
    frame.target = target.PixelPlane();
    if (!frame.target)
        return false;
    frame.src = {source.PixelPlane(), source.AlphaPlane(), source.pixelWidth, source.pixelHeight};
    frame.targetStride = target.pixelWidth;
    const int W = frame.src.w, H = frame.src.h;
    if (W < 1 || H < 1)
        return false;

    const int index = GetLookupIndex(draw.angle);
    const int64_t c = cosTable256[index], s = sinTable256[index];

    // Corners of the turned and scaled image, 24.8 around the centre.
    int64_t halfW = static_cast<int64_t>(W) * 256 / 2, halfH = static_cast<int64_t>(H) * 256 / 2;
    if (draw.scale != kNaturalScale)
    {
        halfW = (halfW * draw.scale.Raw()) >> 16;
        halfH = (halfH * draw.scale.Raw()) >> 16;
    }
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    const int64_t cornerX[4] = {-halfW, halfW, halfW, -halfW};
    const int64_t cornerY[4] = {-halfH, -halfH, halfH, halfH};
    for (int k = 0; k < 4; k++)
    {
        int64_t px = draw.x.Raw() + ((cornerX[k] * c - cornerY[k] * s) >> 8);
        int64_t py = draw.y.Raw() + ((cornerX[k] * s + cornerY[k] * c) >> 8);
        minX = std::min(minX, px), maxX = std::max(maxX, px);
        minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
    // Widened by two pixels to the right and below for the soft border.
    maxX += 512;
    maxY += 512;
    const int64_t targetW = target.pixelWidth, targetH = target.pixelHeight;
    if (minX >= targetW * 256 || minY >= targetH * 256 || maxX < 0 || maxY < 0)
        return false;
    minX = std::max<int64_t>(minX, 0);
    minY = std::max<int64_t>(minY, 0);
    maxX = std::min<int64_t>(maxX, (targetW - 1) * 256);
    maxY = std::min<int64_t>(maxY, (targetH - 1) * 256);
    frame.left = static_cast<int>(minX >> 8);
    frame.top = static_cast<int>(minY >> 8);
    frame.right = static_cast<int>(maxX >> 8);
    frame.bottom = static_cast<int>(maxY >> 8);

    // Inverse mapping. One target pixel is 256 in 24.8, and a 24.8 distance
    // times an 8-bit table value is a 16.16 value.
    const int64_t inverse = draw.scale == kNaturalScale ? 65536 : ((1LL << 30) / draw.scale.Raw()) * 4;
    auto divide = [&](int64_t value)
    { return draw.scale == kNaturalScale ? value : (value * inverse) >> 16; };
    const int64_t dx = (static_cast<int64_t>(frame.left) << 8) - draw.x.Raw();
    const int64_t dy = (static_cast<int64_t>(frame.top) << 8) - draw.y.Raw();
    const int64_t mirror = (draw.flags & 1) ? -1 : 1;
    frame.u0 = (static_cast<int64_t>(W) << 15) + mirror * divide(dx * c + dy * s);
    frame.v0 = (static_cast<int64_t>(H) << 15) + divide(-dx * s + dy * c);
    frame.duRow = mirror * divide(256 * c);
    frame.dvRow = divide(-256 * s);
    frame.duColumn = mirror * divide(256 * s);
    frame.dvColumn = divide(256 * c);
    frame.reference = referenceLoops;
    return true;
}

namespace
{

// Walks every pixel of the box, handing the target word and the source
// point to the pixel rule.
template <class TFrameLike, class TPixel> void WalkBox(const TFrameLike& frame, TPixel pixel)
{
    int64_t u0 = frame.u0, v0 = frame.v0;
    for (int j = frame.top; j <= frame.bottom; j++, u0 += frame.duColumn, v0 += frame.dvColumn)
    {
        uint16_t* row = frame.target + static_cast<ptrdiff_t>(j) * frame.targetStride;
        int64_t u = u0, v = v0;
        for (int i = frame.left; i <= frame.right; i++, u += frame.duRow, v += frame.dvRow)
            pixel(row[i], u, v);
    }
}

// Floor and ceiling of a / b for b > 0, given 1 / b: an estimate through
// the reciprocal, set right by whole steps (every row asks, and the steps
// stay the same over a draw).
inline int64_t FloorDiv(int64_t a, int64_t b, double inverse)
{
    int64_t q = static_cast<int64_t>(static_cast<double>(a) * inverse);
    while (q * b > a)
        --q;
    while ((q + 1) * b <= a)
        ++q;
    return q;
}

inline int64_t CeilDiv(int64_t a, int64_t b, double inverse)
{
    return -FloorDiv(-a, b, inverse);
}

// A step along a row with its reciprocal size.
struct TStep
{
    int64_t step;
    double inverse; // 1 / |step|, 0 for no step

    explicit TStep(int64_t value)
        : step(value), inverse(value == 0 ? 0.0 : 1.0 / static_cast<double>(value < 0 ? -value : value))
    {
    }
};

// Narrows first..last to the steps i at which start + i * step lies in
// lo..hi; false when none does.
bool ClipSteps(int64_t start, const TStep& s, int64_t lo, int64_t hi, int64_t& first, int64_t& last)
{
    const int64_t step = s.step;
    if (step == 0)
        return start >= lo && start <= hi && first <= last;
    if (step > 0)
    {
        first = std::max(first, CeilDiv(lo - start, step, s.inverse));
        last = std::min(last, FloorDiv(hi - start, step, s.inverse));
    }
    else
    {
        first = std::max(first, CeilDiv(start - hi, -step, s.inverse));
        last = std::min(last, FloorDiv(start - lo, -step, s.inverse));
    }
    return first <= last;
}

// The steps of a row whose source column lies in colLo..colHi and whose
// source row lies in rowLo..rowHi (whole source pixels).
bool RowSpan(int64_t u, int64_t v, const TStep& du, const TStep& dv, int count, int64_t colLo, int64_t colHi,
             int64_t rowLo, int64_t rowHi, int& first, int& last)
{
    int64_t f = 0, l = count - 1;
    if (!ClipSteps(u, du, colLo * 65536, colHi * 65536 + 65535, f, l) ||
        !ClipSteps(v, dv, rowLo * 65536, rowHi * 65536 + 65535, f, l))
        return false;
    first = static_cast<int>(f);
    last = static_cast<int>(l);
    return true;
}

// A kernel that draws nothing; the span walk then hands every pixel to the
// pixel rule.
struct TNoKernel
{
    int operator()(uint16_t*, int first, int, int64_t, int64_t) const { return first; }
};

// Walks the box as WalkBox does, but each row only over the pixels whose
// sample has a tap inside the source (none of the sampling rules draws any
// other), and the inside part, where all four taps are, first through the
// kernel: kernel(row, first, last, u, v) draws from pixel first on, u and v
// being its source point, and answers the first pixel it left undone.
template <class TFrameLike, class TPixel, class TKernel>
void WalkSpans(const TFrameLike& frame, TPixel pixel, TKernel kernel)
{
    if (frame.reference)
    {
        WalkBox(frame, pixel);
        return;
    }
    const int count = frame.right - frame.left + 1;
    const int w = frame.src.w, h = frame.src.h;
    const int64_t du = frame.duRow, dv = frame.dvRow;
    const TStep uStep(du), vStep(dv);
    int64_t u0 = frame.u0, v0 = frame.v0;
    for (int j = frame.top; j <= frame.bottom; j++, u0 += frame.duColumn, v0 += frame.dvColumn)
    {
        int first, last;
        if (!RowSpan(u0, v0, uStep, vStep, count, -1, w - 1, -1, h - 1, first, last))
            continue;
        uint16_t* row = frame.target + static_cast<ptrdiff_t>(j) * frame.targetStride + frame.left;
        int inFirst = last + 1, inLast = last;
        if (w >= 2 && h >= 2 && RowSpan(u0, v0, uStep, vStep, count, 0, w - 2, 0, h - 2, inFirst, inLast))
        {
            for (int i = first; i < inFirst; i++)
                pixel(row[i], u0 + i * du, v0 + i * dv);
            first = kernel(row, inFirst, inLast, u0 + inFirst * du, v0 + inFirst * dv);
        }
        for (int i = first; i <= last; i++)
            pixel(row[i], u0 + i * du, v0 + i * dv);
    }
}

// The plain, faded and additive draws over the inside of a row, eight
// pixels at a time: the same integer steps as SampleColour and then
// BlendByCoverage or AddTinted, lane by lane in 16 bits (every product and
// sum of those steps fits), so every pixel comes out as the pixel rule
// would write it. fade is 0 or the negative alpha that lowers the coverage;
// additive draws add the colour tinted by r5, g6, b5.
struct TBlendKernel
{
    TSource src;
    int fade;
    int64_t du, dv;
    bool additive;
    unsigned r5, g6, b5;

    int operator()(uint16_t* row, int first, int last, int64_t u, int64_t v) const
    {
#ifndef __SSE2__
        (void)row, (void)last, (void)u, (void)v;
        return first;
#else
        const int w = src.w;
        // Inside the source u and v stay below 2^29 and a row times the
        // width fits one 16-bit multiply-add, for every image the loaders
        // make; the lanes step in 32 bits, exact there.
        if (w > 8192 || src.h > 8192)
            return first;
        auto lanes = [](int64_t start, int64_t step)
        {
            const uint32_t s = static_cast<uint32_t>(start), d = static_cast<uint32_t>(step);
            return _mm_setr_epi32(static_cast<int>(s), static_cast<int>(s + d), static_cast<int>(s + 2 * d),
                                  static_cast<int>(s + 3 * d));
        };
        __m128i uA = lanes(u, du), uB = lanes(u + 4 * du, du);
        __m128i vA = lanes(v, dv), vB = lanes(v + 4 * dv, dv);
        const __m128i uStep = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(8 * du)));
        const __m128i vStep = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(8 * dv)));
        const __m128i width = _mm_set1_epi32(w), low8 = _mm_set1_epi32(0xFF);
        const __m128i full = _mm_set1_epi16(256), m5 = _mm_set1_epi16(0x1F), m6 = _mm_set1_epi16(0x3F),
                      byte = _mm_set1_epi16(0xFF), fadeV = _mm_set1_epi16(static_cast<int16_t>(fade));
        const __m128i tintR = _mm_set1_epi16(static_cast<int16_t>(r5)),
                      tintG = _mm_set1_epi16(static_cast<int16_t>(g6)),
                      tintB = _mm_set1_epi16(static_cast<int16_t>(b5));
        // Unturned at natural size the eight samples of a group are eight
        // neighbouring source pixels: their taps are loaded whole.
        const bool contiguous = du == 65536 && dv == 0;
        // And when they also fall on whole pixels, each sample is its
        // top-left tap.
        const bool onPixels = contiguous && ((u >> 8) & 255) == 0 && ((v >> 8) & 255) == 0;
        const uint16_t* bits = src.bits;
        const uint8_t* alpha = src.alpha;
        // One group of n pixels (8, or fewer at the end of the span, whose
        // missing lanes repeat the last one's taps and write nothing) onto dst.
        auto group = [&](uint16_t * dst, int n, bool loadWhole) __attribute__((always_inline))
        {
            // The top-left tap of each pixel.
            alignas(16) int at[8];
            _mm_store_si128(
                reinterpret_cast<__m128i*>(at),
                _mm_add_epi32(_mm_madd_epi16(_mm_srli_epi32(vA, 16), width), _mm_srli_epi32(uA, 16)));
            _mm_store_si128(
                reinterpret_cast<__m128i*>(at + 4),
                _mm_add_epi32(_mm_madd_epi16(_mm_srli_epi32(vB, 16), width), _mm_srli_epi32(uB, 16)));
            for (int k = n; k < 8; k++)
                at[k] = at[n - 1];
            // Alpha taps: left and right of the upper row, of the lower row.
            __m128i a0, a1, a2, a3;
            if (loadWhole)
            {
                const __m128i zero = _mm_setzero_si128();
                const uint8_t* p = alpha + at[0];
                a0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
                a1 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 1)), zero);
                a2 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + w)), zero);
                a3 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + w + 1)), zero);
            }
            else
            {
                // Built in registers: stored as scalars and read back as a
                // vector, the taps would stall on the store buffer.
                __m128i aUp = _mm_setzero_si128(), aDown = _mm_setzero_si128();
                auto pairAt = [&](int offset)
                {
                    uint16_t pair;
                    std::memcpy(&pair, alpha + offset, 2);
                    return static_cast<int>(pair);
                };
                aUp = _mm_insert_epi16(aUp, pairAt(at[0]), 0);
                aDown = _mm_insert_epi16(aDown, pairAt(at[0] + w), 0);
                aUp = _mm_insert_epi16(aUp, pairAt(at[1]), 1);
                aDown = _mm_insert_epi16(aDown, pairAt(at[1] + w), 1);
                aUp = _mm_insert_epi16(aUp, pairAt(at[2]), 2);
                aDown = _mm_insert_epi16(aDown, pairAt(at[2] + w), 2);
                aUp = _mm_insert_epi16(aUp, pairAt(at[3]), 3);
                aDown = _mm_insert_epi16(aDown, pairAt(at[3] + w), 3);
                aUp = _mm_insert_epi16(aUp, pairAt(at[4]), 4);
                aDown = _mm_insert_epi16(aDown, pairAt(at[4] + w), 4);
                aUp = _mm_insert_epi16(aUp, pairAt(at[5]), 5);
                aDown = _mm_insert_epi16(aDown, pairAt(at[5] + w), 5);
                aUp = _mm_insert_epi16(aUp, pairAt(at[6]), 6);
                aDown = _mm_insert_epi16(aDown, pairAt(at[6] + w), 6);
                aUp = _mm_insert_epi16(aUp, pairAt(at[7]), 7);
                aDown = _mm_insert_epi16(aDown, pairAt(at[7] + w), 7);
                a0 = _mm_and_si128(aUp, byte);
                a1 = _mm_srli_epi16(aUp, 8);
                a2 = _mm_and_si128(aDown, byte);
                a3 = _mm_srli_epi16(aDown, 8);
            }

            // The weights of Weights(); only the top-left one can reach 256 x 256.
            const __m128i fu = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(uA, 8), low8),
                                               _mm_and_si128(_mm_srli_epi32(uB, 8), low8));
            const __m128i fv = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(vA, 8), low8),
                                               _mm_and_si128(_mm_srli_epi32(vB, 8), low8));
            const __m128i iu = _mm_sub_epi16(full, fu), iv = _mm_sub_epi16(full, fv);
            const __m128i w0 = _mm_or_si128(_mm_srli_epi16(_mm_mullo_epi16(iu, iv), 8),
                                            _mm_slli_epi16(_mm_mulhi_epu16(iu, iv), 8));
            const __m128i w1 = _mm_srli_epi16(_mm_mullo_epi16(fu, iv), 8);
            const __m128i w2 = _mm_srli_epi16(_mm_mullo_epi16(iu, fv), 8);
            const __m128i w3 = _mm_srli_epi16(_mm_mullo_epi16(fu, fv), 8);

            // Coverage: the plain mean of an opaque sum of 1000 or more, else
            // the weighted sum over 256, which must reach 9; the sum itself
            // must reach 9 either way.
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(a0, a1), _mm_add_epi16(a2, a3));
            // On whole source pixels the top-left tap weighs 256 and the others
            // nothing: the sums need no multiplies.
            const __m128i weighted =
                onPixels ? a0
                         : _mm_srli_epi16(
                               _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a0, w0), _mm_mullo_epi16(a1, w1)),
                                             _mm_add_epi16(_mm_mullo_epi16(a2, w2), _mm_mullo_epi16(a3, w3))),
                               8);
            const __m128i nine = _mm_set1_epi16(9);
            const __m128i opaque = _mm_cmpgt_epi16(sum, _mm_set1_epi16(999));
            __m128i coverage = _mm_or_si128(_mm_and_si128(opaque, _mm_srli_epi16(sum, 2)),
                                            _mm_andnot_si128(opaque, weighted));
            __m128i skip = _mm_or_si128(_mm_cmplt_epi16(sum, nine),
                                        _mm_andnot_si128(opaque, _mm_cmplt_epi16(weighted, nine)));
            coverage = _mm_add_epi16(coverage, fadeV);
            skip = _mm_or_si128(skip, _mm_cmplt_epi16(coverage, nine));
            skip = _mm_or_si128(skip, _mm_cmpgt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7),
                                                      _mm_set1_epi16(static_cast<int16_t>(n - 1))));
            if (_mm_movemask_epi8(skip) == 0xFFFF)
                return;

            // Colour taps, the same four.
            __m128i p0, p1, p2, p3;
            if (loadWhole)
            {
                const uint16_t* p = bits + at[0];
                p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
                p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + w));
                p3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + w + 1));
            }
            else
            {
                // Tap pairs as 32-bit words, split into their two halves.
                auto word = [&](int offset)
                {
                    uint32_t pair;
                    std::memcpy(&pair, bits + offset, 4);
                    return _mm_cvtsi32_si128(static_cast<int>(pair));
                };
                auto words = [&](int k, int offset)
                {
                    return _mm_unpacklo_epi64(
                        _mm_unpacklo_epi32(word(at[k] + offset), word(at[k + 1] + offset)),
                        _mm_unpacklo_epi32(word(at[k + 2] + offset), word(at[k + 3] + offset)));
                };
                auto lefts = [](__m128i x, __m128i y)
                {
                    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(x, 16), 16),
                                           _mm_srai_epi32(_mm_slli_epi32(y, 16), 16));
                };
                auto rights = [](__m128i x, __m128i y)
                { return _mm_packs_epi32(_mm_srai_epi32(x, 16), _mm_srai_epi32(y, 16)); };
                const __m128i upA = words(0, 0), upB = words(4, 0), downA = words(0, w), downB = words(4, w);
                p0 = lefts(upA, upB);
                p1 = rights(upA, upB);
                p2 = lefts(downA, downB);
                p3 = rights(downA, downB);
            }
            auto weigh = [&](__m128i t0, __m128i t1, __m128i t2, __m128i t3)
            {
                return _mm_srli_epi16(
                    _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(t0, w0), _mm_mullo_epi16(t1, w1)),
                                  _mm_add_epi16(_mm_mullo_epi16(t2, w2), _mm_mullo_epi16(t3, w3))),
                    8);
            };
            const __m128i r = onPixels ? _mm_srli_epi16(p0, 11)
                                       : weigh(_mm_srli_epi16(p0, 11), _mm_srli_epi16(p1, 11),
                                               _mm_srli_epi16(p2, 11), _mm_srli_epi16(p3, 11));
            const __m128i g = onPixels ? _mm_and_si128(_mm_srli_epi16(p0, 5), m6)
                                       : weigh(_mm_and_si128(_mm_srli_epi16(p0, 5), m6),
                                               _mm_and_si128(_mm_srli_epi16(p1, 5), m6),
                                               _mm_and_si128(_mm_srli_epi16(p2, 5), m6),
                                               _mm_and_si128(_mm_srli_epi16(p3, 5), m6));
            const __m128i b = onPixels ? _mm_and_si128(p0, m5)
                                       : weigh(_mm_and_si128(p0, m5), _mm_and_si128(p1, m5),
                                               _mm_and_si128(p2, m5), _mm_and_si128(p3, m5));

            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
            const __m128i dr = _mm_srli_epi16(d, 11), dg = _mm_and_si128(_mm_srli_epi16(d, 5), m6),
                          db = _mm_and_si128(d, m5);
            const __m128i whole = _mm_cmpgt_epi16(coverage, _mm_set1_epi16(244));
            __m128i out;
            if (additive)
            {
                // AddTinted: the tinted channels, times coverage / 256 under
                // 245, added and saturated.
                auto tint = [&](__m128i c, __m128i t, int shift)
                {
                    const __m128i tinted = _mm_srli_epi16(_mm_mullo_epi16(c, t), shift);
                    const __m128i faded = _mm_srli_epi16(_mm_mullo_epi16(tinted, coverage), 8);
                    return _mm_or_si128(_mm_and_si128(whole, tinted), _mm_andnot_si128(whole, faded));
                };
                const __m128i sr = _mm_min_epi16(_mm_add_epi16(dr, tint(r, tintR, 5)), m5);
                const __m128i sg = _mm_min_epi16(_mm_add_epi16(dg, tint(g, tintG, 6)), m6);
                const __m128i sb = _mm_min_epi16(_mm_add_epi16(db, tint(b, tintB, 5)), m5);
                out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(sr, 11), _mm_slli_epi16(sg, 5)), sb);
            }
            else
            {
                // BlendByCoverage: whole from 245 on, else per channel
                // (d x (256 - c) + s x c) >> 8.
                const __m128i keep = _mm_sub_epi16(full, coverage);
                auto mix = [&](__m128i dc, __m128i sc) {
                    return _mm_srli_epi16(
                        _mm_add_epi16(_mm_mullo_epi16(dc, keep), _mm_mullo_epi16(sc, coverage)), 8);
                };
                const __m128i colour =
                    _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b);
                // The opaque inside of a sprite needs no blend at all.
                if (_mm_movemask_epi8(_mm_or_si128(whole, skip)) == 0xFFFF)
                {
                    out = colour;
                }
                else
                {
                    const __m128i blended = _mm_or_si128(
                        _mm_or_si128(_mm_slli_epi16(mix(dr, r), 11), _mm_slli_epi16(mix(dg, g), 5)),
                        mix(db, b));
                    out = _mm_or_si128(_mm_and_si128(whole, colour), _mm_andnot_si128(whole, blended));
                }
            }
            out = _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, out));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
        };
        int i = first;
        for (; i + 7 <= last; i += 8, uA = _mm_add_epi32(uA, uStep), uB = _mm_add_epi32(uB, uStep),
                                      vA = _mm_add_epi32(vA, vStep), vB = _mm_add_epi32(vB, vStep))
            group(row + i, 8, contiguous);
        if (i <= last)
        {
            // The target row may end right after the span.
            const int n = last - i + 1;
            uint16_t part[8] = {};
            std::memcpy(part, row + i, sizeof(uint16_t) * static_cast<size_t>(n));
            group(part, n, false);
            std::memcpy(row + i, part, sizeof(uint16_t) * static_cast<size_t>(n));
        }
        return last + 1;
#endif
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Plain draws

void CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapHighest(const TDraw& draw)
{
    if (!draw.source->PixelPlane())
        return;
    if (!draw.source->AlphaPlane())
    {
        SW565_DrawRotatedBitmapHighest_NoAlpha(draw);
        return;
    }
    if (quality == RotationQuality_High)
    {
        SW565_DrawRotatedBitmapHigh(draw);
        return;
    }
    if (quality == RotationQuality_Lowest)
    {
        SW565_DrawRotatedBitmapLowest(draw);
        return;
    }
    TFrame frame;
    if (!SetUpFrame(draw, frame))
        return;
    const TSource src = frame.src;
    WalkSpans(
        frame,
        [src](uint16_t& d, int64_t u, int64_t v)
        {
            int coverage;
            TColour c;
            if (SampleColour(src, u, v, coverage, c))
                BlendByCoverage(d, Rgb565::Pack(c.r, c.g, c.b), coverage);
        },
        TBlendKernel{src, 0, frame.duRow, frame.dvRow, false, 0, 0, 0});
}

void CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapHighest_NoAlpha(const TDraw& draw)
{
    TFrame frame;
    if (!draw.source->PixelPlane() || !SetUpFrame(draw, frame))
        return;
    const TSource src = frame.src;
    WalkSpans(
        frame,
        [src](uint16_t& d, int64_t u, int64_t v)
        {
            int coverage;
            TColour c;
            if (SampleNoAlpha(src, u, v, coverage, c))
                BlendByCoverage(d, Rgb565::Pack(c.r, c.g, c.b), coverage);
        },
        TNoKernel{});
}

namespace
{

// Finds the run of a row whose samples lie inside 0..W-2 x 0..H-2 (the
// 16-step loops never sample the last column or row, which keeps their
// right and lower taps inside). The inside part of a row is one run, found
// from the right end first; a row with no inside pixel gives an empty run.
bool InsideRun(int64_t u, int64_t v, int64_t du, int64_t dv, int count, int w, int h, int& first, int& last)
{
    auto inside = [&](int i)
    {
        int64_t col = (u + i * du) >> 16, row = (v + i * dv) >> 16;
        return col >= 0 && col < w - 1 && row >= 0 && row < h - 1;
    };
    last = count - 1;
    while (last >= 0 && !inside(last))
        last--;
    if (last < 0)
        return false;
    first = 0;
    while (first < last && !inside(first))
        first++;
    return true;
}

template <class TFrameLike, class TPixel> void WalkRuns(const TFrameLike& frame, TPixel pixel)
{
    const int count = frame.right - frame.left + 1;
    int64_t u0 = frame.u0, v0 = frame.v0;
    for (int j = frame.top; j <= frame.bottom; j++, u0 += frame.duColumn, v0 += frame.dvColumn)
    {
        int first, last;
        if (!InsideRun(u0, v0, frame.duRow, frame.dvRow, count, frame.src.w, frame.src.h, first, last))
            continue;
        uint16_t* row = frame.target + static_cast<ptrdiff_t>(j) * frame.targetStride + frame.left;
        int64_t u = u0 + first * frame.duRow, v = v0 + first * frame.dvRow;
        for (int i = first; i <= last; i++, u += frame.duRow, v += frame.dvRow)
            pixel(row[i], static_cast<int>(u >> 16), static_cast<int>(v >> 16),
                  static_cast<unsigned>(u >> 8) & 255, static_cast<unsigned>(v >> 8) & 255);
    }
}

// Alpha of 245 or more writes the colour; else a / 16 steps of sixteen.
inline void BlendSixteenStep(uint16_t& d, uint16_t colour, unsigned alpha)
{
    d = alpha >= 245 ? colour : Rgb565::BlendSixteenths(d, colour, alpha >> 4);
}

inline uint32_t LerpSpread(uint32_t a, uint32_t b, unsigned k)
{
    return (a + (((b - a) * k) >> 4)) & Rgb565::kSpreadMask;
}

} // namespace

void CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapHigh(const TDraw& draw)
{
    TFrame frame;
    if (!draw.source->PixelPlane() || !draw.source->AlphaPlane())
    {
        SW565_DrawRotatedBitmapHighest_NoAlpha(draw);
        return;
    }
    if (!SetUpFrame(draw, frame))
        return;
    const TSource& src = frame.src;
    WalkRuns(frame,
             [&](uint16_t& d, int col, int row, unsigned fu, unsigned fv)
             {
                 int at = row * src.w + col;
                 unsigned a = src.alpha[at];
                 if (a <= 8)
                     return;
                 unsigned fx = fu >> 4, fy = fv >> 4;
                 uint32_t upper =
                     LerpSpread(Rgb565::Spread(src.bits[at]), Rgb565::Spread(src.bits[at + 1]), fx);
                 uint32_t lower = LerpSpread(Rgb565::Spread(src.bits[at + src.w]),
                                             Rgb565::Spread(src.bits[at + src.w + 1]), fx);
                 BlendSixteenStep(d, Rgb565::Unspread(LerpSpread(upper, lower, fy)), a);
             });
}

void CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapLowest(const TDraw& draw)
{
    TFrame frame;
    if (!draw.source->PixelPlane() || !draw.source->AlphaPlane())
    {
        SW565_DrawRotatedBitmapHighest_NoAlpha(draw);
        return;
    }
    if (!SetUpFrame(draw, frame))
        return;
    const TSource& src = frame.src;
    WalkRuns(frame,
             [&](uint16_t& d, int col, int row, unsigned, unsigned)
             {
                 int at = row * src.w + col;
                 unsigned a = src.alpha[at];
                 if (a <= 8)
                     return;
                 BlendSixteenStep(d, src.bits[at], a);
             });
}

// ---------------------------------------------------------------------------
// Faded, tinted and solid draws

void CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapTransparentHighest(const TDraw& draw)
{
    if (!draw.source->PixelPlane() || !draw.source->AlphaPlane() || draw.alpha < -254)
        return;
    if (draw.alpha >= 0)
    {
        SW565_DrawRotatedBitmapHighest(draw);
        return;
    }
    TFrame frame;
    if (!SetUpFrame(draw, frame))
        return;
    const TSource src = frame.src;
    const int alpha = draw.alpha;
    WalkSpans(
        frame,
        [src, alpha](uint16_t& d, int64_t u, int64_t v)
        {
            int coverage;
            TColour c;
            if (!SampleColour(src, u, v, coverage, c))
                return;
            coverage += alpha;
            if (coverage >= 9)
                BlendByCoverage(d, Rgb565::Pack(c.r, c.g, c.b), coverage);
        },
        TBlendKernel{src, alpha, frame.duRow, frame.dvRow, false, 0, 0, 0});
}

void CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapMultiplyHighest(const TDraw& draw)
{
    TFrame frame;
    if (!draw.source->PixelPlane() || !draw.source->AlphaPlane() || draw.alpha < -254 ||
        !SetUpFrame(draw, frame))
        return;
    const TSource src = frame.src;
    const int alpha = draw.alpha;
    const unsigned r = draw.r, g = draw.g, b = draw.b;
    WalkSpans(
        frame,
        [src, alpha, r, g, b](uint16_t& d, int64_t u, int64_t v)
        {
            int coverage;
            TColour c;
            if (!SampleColour(src, u, v, coverage, c))
                return;
            coverage = WithFade(coverage, alpha);
            if (coverage < 9)
                return;
            BlendByCoverage(d, Rgb565::Pack((c.r * r) >> 8, (c.g * g) >> 8, (c.b * b) >> 8), coverage);
        },
        TNoKernel{});
}

void CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapAlphaChannelHighest(const TDraw& draw)
{
    TFrame frame;
    if (!draw.source->AlphaPlane() || draw.alpha < -254 || !SetUpFrame(draw, frame))
        return;
    const TSource src = frame.src;
    const int alpha = draw.alpha;
    const uint16_t colour = Rgb565::FromBytes(draw.r, draw.g, draw.b);
    WalkSpans(
        frame,
        [src, alpha, colour](uint16_t& d, int64_t u, int64_t v)
        {
            int coverage;
            TColour unused;
            if (!SampleColour(src, u, v, coverage, unused, false))
                return;
            coverage = WithFade(coverage, alpha);
            if (coverage < 9)
                return;
            BlendByCoverage(d, colour, coverage);
        },
        TNoKernel{});
}

// ---------------------------------------------------------------------------
// Additive draws

void CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapAdditiveHighest(const TDraw& draw)
{
    if (!draw.source->PixelPlane() || draw.alpha < -254)
        return;
    if (!draw.source->AlphaPlane())
    {
        SW565_DrawRotatedBitmapAdditiveHighest_NoAlpha(draw);
        return;
    }
    TFrame frame;
    if (!SetUpFrame(draw, frame))
        return;
    const TSource src = frame.src;
    const int alpha = draw.alpha;
    const unsigned r5 = draw.r >> 3, g6 = draw.g >> 2, b5 = draw.b >> 3;
    WalkSpans(
        frame,
        [src, alpha, r5, g6, b5](uint16_t& d, int64_t u, int64_t v)
        {
            int coverage;
            TColour c;
            if (!SampleColour(src, u, v, coverage, c))
                return;
            coverage = WithFade(coverage, alpha);
            if (coverage >= 9)
                AddTinted(d, c, r5, g6, b5, coverage);
        },
        TBlendKernel{src, alpha <= 0 ? alpha : 0, frame.duRow, frame.dvRow, true, r5, g6, b5});
}

void CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapAdditiveHighest_NoAlpha(const TDraw& draw)
{
    if (quality == RotationQuality_Lowest)
    {
        SW565_DrawRotatedBitmapAdditiveLowest_NoAlpha(draw);
        return;
    }
    TFrame frame;
    if (!draw.source->PixelPlane() || draw.alpha < -254 || !SetUpFrame(draw, frame))
        return;
    const TSource src = frame.src;
    const int intensity = draw.alpha <= 0 ? draw.alpha + 255 : 255;
    const unsigned r5 = draw.r >> 3, g6 = draw.g >> 2, b5 = draw.b >> 3;
    WalkSpans(
        frame,
        [src, intensity, r5, g6, b5](uint16_t& d, int64_t u, int64_t v)
        {
            // The border fades by itself here: absent taps add no light.
            int unused;
            TColour c;
            if (!SampleNoAlpha(src, u, v, unused, c, true))
                return;
            if (c.r == 0 && c.g == 0 && c.b == 0)
                return; // black after filtering adds nothing
            AddTinted(d, c, r5, g6, b5, intensity);
        },
        TNoKernel{});
}

void CQuandelImageRotatorScaler::SW565_DrawRotatedBitmapAdditiveLowest_NoAlpha(const TDraw& draw)
{
    TFrame frame;
    if (!draw.source->PixelPlane() || draw.alpha < -254 || !SetUpFrame(draw, frame))
        return;
    const TSource& src = frame.src;
    const int intensity = draw.alpha <= 0 ? draw.alpha + 255 : 255;
    const unsigned r5 = draw.r >> 3, g6 = draw.g >> 2, b5 = draw.b >> 3;
    WalkBox(
        frame,
        [&](uint16_t& d, int64_t u, int64_t v)
        {
            // Nearest sample; the box reaches past the image, and those samples
            // are not there to draw.
            int64_t col = u >> 16, row = v >> 16;
            if (col < 0 || col >= src.w || row < 0 || row >= src.h)
                return;
            unsigned p = src.bits[row * src.w + col];
            if (p == 0)
                return;
            AddTinted(d, TColour{Rgb565::Red(p), Rgb565::Green(p), Rgb565::Blue(p)}, r5, g6, b5, intensity);
        });
}
