/*
 * Draws in software on bitmaps kept in memory as a plane of 16-bit 5-6-5 colour and an optional
 * plane of 8-bit alpha. A clipped copy takes one path: cast the target, check the planes, let
 * BeginCopy turn the request into stored coordinates, clip it and set up a row walk, then run a
 * row loop that weighs, keys or copies each pixel. The size as seen, the clipping size and the
 * stored size are separate fields that UpdateWidthAndHeight derives together, with pixelWidth as
 * the row stride. Drawing calls that fail a check draw nothing and report nothing.
 */
#include "WinDibBitmap.h"

#include "GameBase.h"
#include "Rgb565.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// ---------------------------------------------------------------------------
// Clipping

// The part of a copy that lands: w x h pixels from source (sx, sy) to target
// (dx, dy). The offsets i0, j0 say how far into the requested rectangle it
// starts, which mirrored copies need.
struct TCopyArea
{
    int dx, dy;
    int sx, sy;
    int i0, j0;
    int w, h;
};

// Intersects the rectangle (x, y, w, h) on the target, the target's plane and
// the source's stored pixels, with target (x + i, y + j) taking source
// (sx + i, sy + j). Computed in 64 bits so far-off positions cannot wrap.
bool ClipCopy(int x, int y, int w, int h, int sx, int sy, int targetWidth, int targetHeight, int sourceWidth,
              int sourceHeight, TCopyArea& area)
{
    // The range [i0, i1) holds the columns that lie inside the request, the target and the source
    // at once. With x = -5, w = 20, sx = 0, a target 100 wide and a source 16 wide, i0 is 5 and i1
    // is min(20, 105, 16) = 16, so 11 pixels go from source column 5 to target column 0.
    long long i0 = std::max({0LL, -static_cast<long long>(x), -static_cast<long long>(sx)});
    long long i1 = std::min({static_cast<long long>(w), static_cast<long long>(targetWidth) - x,
                             static_cast<long long>(sourceWidth) - sx});
    long long j0 = std::max({0LL, -static_cast<long long>(y), -static_cast<long long>(sy)});
    long long j1 = std::min({static_cast<long long>(h), static_cast<long long>(targetHeight) - y,
                             static_cast<long long>(sourceHeight) - sy});
    // Zero or negative sizes also end here, because i1 is at most w and i0 is at least 0. The area
    // is left unset, so callers must not read it after a false result.
    if (i0 >= i1 || j0 >= j1)
        return false;
    area.i0 = static_cast<int>(i0);
    area.j0 = static_cast<int>(j0);
    area.dx = static_cast<int>(x + i0);
    area.dy = static_cast<int>(y + j0);
    area.sx = static_cast<int>(sx + i0);
    area.sy = static_cast<int>(sy + j0);
    area.w = static_cast<int>(i1 - i0);
    area.h = static_cast<int>(j1 - j0);
    return true;
}

// Where the rows of a clipped copy start and how they advance. Mirrored
// copies read the source backwards over its whole stored width (or height),
// not over the drawn part.
struct TRowWalk
{
    uint16_t* dst;
    int dstStride;
    int srcIndex;   // first source pixel of the first row
    int srcStep;    // +1, or -1 when mirrored horizontally
    int srcRowStep; // +stride, or -stride when mirrored vertically
    int w, h;
};

// Builds the start index and the steps for one clipped area. Mirrored axes ignore sx or sy and
// count back from the far edge by the clipped offset: with a stride of 16 and i0 = 5, the walk
// starts at column 10 and 11 pixels bring it to column 0.
TRowWalk WalkRows(const TCopyArea& area, uint16_t* dst, int dstStride, int srcStride, int srcRows, int flags)
{
    TRowWalk walk;
    // The colour target may be null: CopyAlpha needs only alpha planes and uses the clipped area,
    // not this pointer.
    walk.dst = dst ? dst + static_cast<ptrdiff_t>(area.dy) * dstStride + area.dx : nullptr;
    walk.dstStride = dstStride;
    int column = (flags & 1) ? srcStride - 1 - area.i0 : area.sx;
    int row = (flags & 2) ? srcRows - 1 - area.j0 : area.sy;
    walk.srcIndex = row * srcStride + column;
    walk.srcStep = (flags & 1) ? -1 : 1;
    walk.srcRowStep = (flags & 2) ? -srcStride : srcStride;
    walk.w = area.w;
    walk.h = area.h;
    return walk;
}

// ---------------------------------------------------------------------------
// Per-pixel weights

const int kNever = 32767;

// How an operation turns a pixel's alpha byte a into a blend weight: 0 leaves
// the target alone, 256 copies, anything between blends by weight / 256.
struct TWeightRule
{
    int fade;         // added to a, giving A
    int skipBelowRaw; // a below this: untouched
    int skipBelow;    // A below this: untouched
    int copyFrom;     // A from this on: copied (kNever: always blended)
};

// Raw and faded alpha are tested separately, so a positive fade cannot bring back a pixel that was
// transparent to begin with. With the rule {-100, 11, 11, 245}, a = 200 gives A = 100 and a
// 100/256 blend, while a = 105 gives A = 5 and is skipped. Skipping is tested before copying, and
// Weight8 must keep that order.
inline unsigned Weight(int a, const TWeightRule& rule)
{
    int combined = a + rule.fade;
    if (a < rule.skipBelowRaw || combined < rule.skipBelow)
        return 0;
    if (combined >= rule.copyFrom)
        return 256;
    return static_cast<unsigned>(std::min(combined, 255));
}

// Where the source colour of a pixel comes from.
struct TPlaneSource
{
    const uint16_t* p;
    uint16_t At(int index) const { return p[index]; }
};
struct TColourSource
{
    uint16_t colour;
    uint16_t At(int) const { return colour; }
};
// Each channel multiplied by the colour's channel, in the colour's own width.
struct TTintSource
{
    const uint16_t* p;
    unsigned r5, g6, b5;
    uint16_t At(int index) const
    {
        // Dividing by 32 or 64 means that even the largest tint darkens a little: 31 x 31 >> 5 is
        // 30. BitBltMultiply therefore hands pure white to the plain copy.
        unsigned s = p[index];
        return Rgb565::Pack((r5 * Rgb565::Red(s)) >> 5, (g6 * Rgb565::Green(s)) >> 6,
                            (b5 * Rgb565::Blue(s)) >> 5);
    }
};

#if defined(__SSE2__)
// Eight pixels at a time in 16-bit lanes: every product of a channel and a
// weight (at most 63 x 256) fits a lane, so the results equal the scalar ones.
inline __m128i Load8(const TPlaneSource& s, int index)
{
    // A clipped row can start at any pixel, so the load has to be the unaligned kind.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.p + index));
}
inline __m128i Load8(const TColourSource& s, int)
{
    return _mm_set1_epi16(static_cast<short>(s.colour));
}
inline __m128i Load8(const TTintSource& s, int index)
{
    // Repeats the arithmetic of TTintSource::At in lanes. The two must change together, or the
    // last pixels of a row, which take the scalar path, would differ in colour from the rest.
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.p + index));
    __m128i r =
        _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(p, 11), _mm_set1_epi16(static_cast<short>(s.r5))), 5);
    __m128i g = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(p, 5), _mm_set1_epi16(63)),
                                               _mm_set1_epi16(static_cast<short>(s.g6))),
                               6);
    __m128i b = _mm_srli_epi16(
        _mm_mullo_epi16(_mm_and_si128(p, _mm_set1_epi16(31)), _mm_set1_epi16(static_cast<short>(s.b5))), 5);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b);
}

inline __m128i LoadAlpha8(const uint8_t* a, int index)
{
    // A missing alpha plane counts as opaque, matching the 255 that the scalar loop in WeightedRow
    // puts in its place.
    if (!a)
        return _mm_set1_epi16(255);
    // Reads exactly eight bytes, one for each pixel of the group, then widens them with zeros so
    // that alpha 128 and above stays positive in the signed compares.
    __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + index));
    return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

// The rule in lanes, made once per row so the loop keeps it in registers.
struct TWeightRule8
{
    __m128i fade, skipBelowRaw, skipBelow, copyAbove;

    // SSE2 compares 16-bit lanes for greater-than but not for greater-or-equal, so "A >= copyFrom"
    // becomes "A > copyFrom - 1". With kNever that bound is 32766, which a clamped A of at most
    // 511 cannot pass.
    explicit TWeightRule8(const TWeightRule& rule)
        : fade(_mm_set1_epi16(static_cast<short>(rule.fade))),
          skipBelowRaw(_mm_set1_epi16(static_cast<short>(rule.skipBelowRaw))),
          skipBelow(_mm_set1_epi16(static_cast<short>(rule.skipBelow))),
          copyAbove(_mm_set1_epi16(static_cast<short>(rule.copyFrom - 1)))
    {
    }
};

// Works out Weight for eight pixels without branches: the copy mask picks 256 or the capped A, and
// the skip mask is applied last so that skipping wins. A negative A is cleared only by the skip
// mask, so a rule's skipBelow must not be negative.
inline __m128i Weight8(__m128i a, const TWeightRule8& rule)
{
    __m128i combined = _mm_add_epi16(a, rule.fade);
    __m128i skip =
        _mm_or_si128(_mm_cmplt_epi16(a, rule.skipBelowRaw), _mm_cmplt_epi16(combined, rule.skipBelow));
    __m128i copy = _mm_cmpgt_epi16(combined, rule.copyAbove);
    __m128i weight = _mm_min_epi16(combined, _mm_set1_epi16(255));
    weight = _mm_or_si128(_mm_and_si128(copy, _mm_set1_epi16(256)), _mm_andnot_si128(copy, weight));
    return _mm_andnot_si128(skip, weight);
}

inline void Channels8(__m128i p, __m128i& r, __m128i& g, __m128i& b)
{
    r = _mm_srli_epi16(p, 11);
    g = _mm_and_si128(_mm_srli_epi16(p, 5), _mm_set1_epi16(63));
    b = _mm_and_si128(p, _mm_set1_epi16(31));
}
inline __m128i Pack8(__m128i r, __m128i g, __m128i b)
{
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b);
}

// d + ((weight x (s - d)) >> 8) with an arithmetic shift: the signed
// product (at most 63 x 256 either way) fits a lane.
inline __m128i Blend8(__m128i d, __m128i s, __m128i weight)
{
    __m128i dr, dg, db, sr, sg, sb;
    Channels8(d, dr, dg, db);
    Channels8(s, sr, sg, sb);
    // A weight of 256 gives exactly s and a weight of 0 exactly d, so copied and skipped pixels
    // need no separate path. The shift rounds down: from 20 toward 10 at weight 100 it is -1000 >>
    // 8 = -4, giving 16.
    __m128i r = _mm_add_epi16(dr, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(sr, dr), weight), 8));
    __m128i g = _mm_add_epi16(dg, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(sg, dg), weight), 8));
    __m128i b = _mm_add_epi16(db, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(sb, db), weight), 8));
    return Pack8(r, g, b);
}

// The sum of two channels is at most 126, well inside a lane, so taking the minimum afterwards is
// enough to saturate. Without it, an overflowing channel would spill into its neighbour when
// packed.
inline __m128i AddScaled8(__m128i d, __m128i s, __m128i weight)
{
    __m128i dr, dg, db, sr, sg, sb;
    Channels8(d, dr, dg, db);
    Channels8(s, sr, sg, sb);
    __m128i r =
        _mm_min_epi16(_mm_add_epi16(dr, _mm_srli_epi16(_mm_mullo_epi16(sr, weight), 8)), _mm_set1_epi16(31));
    __m128i g =
        _mm_min_epi16(_mm_add_epi16(dg, _mm_srli_epi16(_mm_mullo_epi16(sg, weight), 8)), _mm_set1_epi16(63));
    __m128i b =
        _mm_min_epi16(_mm_add_epi16(db, _mm_srli_epi16(_mm_mullo_epi16(sb, weight), 8)), _mm_set1_epi16(31));
    return Pack8(r, g, b);
}
#endif

// How a weighted pixel lands: moved toward the source colour by the weight,
// or the source colour scaled by the weight and added with saturation.
struct TBlendOp
{
#if defined(__SSE2__)
    static __m128i Apply8(__m128i d, __m128i s, __m128i weight)
    {
        return Blend8(d, s, weight);
    }
#endif
    static uint16_t Apply(unsigned d, unsigned s, unsigned weight)
    {
        return Rgb565::Blend(d, s, weight);
    }
};
struct TAddOp
{
#if defined(__SSE2__)
    static __m128i Apply8(__m128i d, __m128i s, __m128i weight)
    {
        return AddScaled8(d, s, weight);
    }
#endif
    static uint16_t Apply(unsigned d, unsigned s, unsigned weight)
    {
        return Rgb565::AddScaled(d, s, weight);
    }
};

// One row of target pixels, each taking its source pixel by the weight its
// alpha byte gives (a null alpha row counts as all 255). Unmirrored rows go
// eight pixels at a time.
template <class TOp, class TSource>
void WeightedRow(uint16_t* dst, const TSource& src, const uint8_t* alpha, int index, int step, int n,
                 const TWeightRule& rule)
{
    int i = 0;
#if defined(__SSE2__)
    // Mirrored rows read the source backwards, which the eight-pixel loads cannot do, so they take
    // the scalar loop for the whole row.
    if (step == 1)
    {
        const TWeightRule8 rule8(rule);
        // Groups run only while eight full pixels remain, so nothing past the row is read or
        // written. With n = 19, two groups cover 16 pixels and the scalar loop finishes the last
        // 3.
        for (; i + 8 <= n; i += 8)
        {
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
            __m128i weight = Weight8(LoadAlpha8(alpha, index + i), rule8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                             TOp::Apply8(d, Load8(src, index + i), weight));
        }
    }
#endif
    for (; i < n; i++)
    {
        // Colour and alpha share this index, so both planes of a source must have the same size
        // and stride.
        int at = index + i * step;
        unsigned weight = Weight(alpha ? alpha[at] : 255, rule);
        if (weight)
            dst[i] = TOp::Apply(dst[i], src.At(at), weight);
    }
}

template <class TOp, class TSource>
void WeightedRows(const TRowWalk& walk, const TSource& src, const uint8_t* alpha, const TWeightRule& given)
{
    // Every alpha byte is skipped from a fade of -256 down and reaches the
    // copy or the cap from +256 up, so the clamped fade gives the same
    // pixels and keeps A within the 16-bit lanes (and any int).
    TWeightRule rule = given;
    rule.fade = std::clamp(rule.fade, -256, 256);
    uint16_t* dst = walk.dst;
    int index = walk.srcIndex;
    for (int j = 0; j < walk.h; j++, dst += walk.dstStride, index += walk.srcRowStep)
        WeightedRow<TOp>(dst, src, alpha, index, walk.srcStep, walk.w, rule);
}

template <class TSource>
void BlendRows(const TRowWalk& walk, const TSource& src, const uint8_t* alpha, const TWeightRule& rule)
{
    WeightedRows<TBlendOp>(walk, src, alpha, rule);
}

template <class TSource>
void AddRows(const TRowWalk& walk, const TSource& src, const uint8_t* alpha, const TWeightRule& rule)
{
    WeightedRows<TAddOp>(walk, src, alpha, rule);
}

// Rows copied as they are (mirrored ones pixel by pixel).
void CopyRows(const TRowWalk& walk, const uint16_t* src)
{
    uint16_t* dst = walk.dst;
    int index = walk.srcIndex;
    for (int j = 0; j < walk.h; j++, dst += walk.dstStride, index += walk.srcRowStep)
    {
        // The fast path needs source and target rows that do not overlap, as memcpy requires.
        // FastCopy uses memmove for moves inside one plane.
        if (walk.srcStep == 1)
        {
            std::memcpy(dst, src + index, static_cast<size_t>(walk.w) * 2);
        }
        else
        {
            for (int i = 0; i < walk.w; i++)
                dst[i] = src[index - i];
        }
    }
}

// Colour-key copies: pixels equal to the key stay transparent.
void KeyedRows(const TRowWalk& walk, const uint16_t* src, uint16_t key, unsigned weight)
{
    uint16_t* dst = walk.dst;
    int index = walk.srcIndex;
    for (int j = 0; j < walk.h; j++, dst += walk.dstStride, index += walk.srcRowStep)
    {
        for (int i = 0; i < walk.w; i++)
        {
            uint16_t s = src[index + i * walk.srcStep];
            // Weight 256 stores the source pixel directly. Lower weights mix it into the target,
            // while a key pixel is not written at any weight.
            if (s != key)
                dst[i] = weight >= 256 ? s : Rgb565::Blend(dst[i], s, weight);
        }
    }
}

// The colour painted where the key is not.
void KeyedFillRows(const TRowWalk& walk, const uint16_t* src, uint16_t key, uint16_t colour, unsigned weight)
{
    uint16_t* dst = walk.dst;
    int index = walk.srcIndex;
    for (int j = 0; j < walk.h; j++, dst += walk.dstStride, index += walk.srcRowStep)
    {
        for (int i = 0; i < walk.w; i++)
        {
            if (src[index + i * walk.srcStep] != key)
                dst[i] = weight >= 256 ? colour : Rgb565::Blend(dst[i], colour, weight);
        }
    }
}

// Adds (c5 x k) >> 4 of each channel's top five bits for k = A >> 4; the
// green sum is kept to five bits and written back shifted up by one.
uint16_t AddSixteenths(unsigned d, unsigned r5, unsigned g5, unsigned b5, unsigned k)
{
    // k runs from 0 to 15, so full strength adds at most (31 x 15) >> 4 = 29. For a green of 40
    // with g5 = 31 and k = 8, 20 + 15 = 35 is capped at 31 and stored as 62. Even k = 0 clears the
    // lowest green bit.
    unsigned r = Rgb565::Red(d) + ((r5 * k) >> 4);
    unsigned g = (Rgb565::Green(d) >> 1) + ((g5 * k) >> 4);
    unsigned b = Rgb565::Blue(d) + ((b5 * k) >> 4);
    return Rgb565::Pack(std::min(r, 31u), std::min(g, 31u) << 1, std::min(b, 31u));
}

// out = d + ((s x A) >> 8) - ((d x A) >> 8) per channel.
uint16_t BlendTwoTerm(unsigned d, unsigned s, unsigned weight)
{
    // Each product is rounded down on its own, so results can differ by one from the
    // single-product blend: d = 1, s = 2 at weight 128 gives 1 + 1 - 0 = 2 here and 1 there. The
    // error stays under one step, so a channel cannot pass its maximum or drop below zero.
    auto channel = [weight](unsigned dc, unsigned sc)
    { return dc + ((sc * weight) >> 8) - ((dc * weight) >> 8); };
    return Rgb565::Pack(channel(Rgb565::Red(d), Rgb565::Red(s)), channel(Rgb565::Green(d), Rgb565::Green(s)),
                        channel(Rgb565::Blue(d), Rgb565::Blue(s)));
}

} // namespace

// A clipped copy: where it lands and how its rows walk the two planes.
struct CWinDibBitmap::TCopyWalk : TRowWalk
{
    // Kept beside the row walk because CopyAlpha steps through one-byte planes and needs the
    // clipped coordinates themselves.
    TCopyArea area;
};

// ---------------------------------------------------------------------------
// Colour conversion

void rgb2hsl(int r, int g, int b, int* hue, int* saturation, int* lightness)
{
    // Works on a 0..1 scale and returns all three results on a 0..255 scale, truncated. Hue counts
    // sixths of the circle before scaling: pure green gives h = 1 + 1 = 2, which becomes 2 / 6 x
    // 255 = 85.
    double red = r / 255.0, green = g / 255.0, blue = b / 255.0;
    double mx = std::max({red, green, blue});
    double mn = std::min({red, green, blue});
    double l = (mx + mn) / 2;
    *lightness = static_cast<int>(l * 255);
    double d = mx - mn;
    // Black and greys have no hue, and this exit also keeps the divisions by d below from dividing
    // by zero. The lightness has already been stored.
    if (l <= 0 || !(d > 0))
    {
        *hue = 0;
        *saturation = 0;
        return;
    }
    double s = l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    double r2 = (mx - red) / d, g2 = (mx - green) / d, b2 = (mx - blue) / d;
    double h;
    // Exact comparison of doubles works here because mx and mn are copies of one of the three
    // channels, not newly computed values.
    if (red == mx)
        h = green == mn ? 5 + b2 : 1 - g2;
    else if (green == mx)
        h = blue == mn ? 1 + r2 : 3 - b2;
    else
        h = red == mn ? 3 + g2 : 5 - r2;
    *hue = static_cast<int>(h / 6 * 255);
    *saturation = static_cast<int>(s * 255);
}

void hsl2rgb(int hue, int saturation, int lightness, int* r, int* g, int* b)
{
    double l = lightness / 255.0, s = saturation / 255.0;
    // v is the largest channel of the result and m = 2l - v the smallest, so l is their midpoint.
    // With zero saturation both equal l and the result is grey.
    double v = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    double red = l, green = l, blue = l;
    if (v > 0)
    {
        double m = 2 * l - v;
        // The whole part of h6 selects which channel is largest and which is smallest, and the
        // fraction places the third between them. Hue 100 gives about 2.35: sextant 2, so green is
        // v, red is m and blue lies 0.35 of the way up from m.
        double h6 = hue / 255.0 * 6;
        int sextant = static_cast<int>(h6);
        double f = h6 - sextant;
        double q = (v - m) * f;
        double mid1 = m + q, mid2 = v - q;
        switch (sextant)
        {
        case 0:
            red = v, green = mid1, blue = m;
            break;
        case 1:
            red = mid2, green = v, blue = m;
            break;
        case 2:
            red = m, green = v, blue = mid1;
            break;
        case 3:
            red = m, green = mid2, blue = v;
            break;
        case 4:
            red = mid1, green = m, blue = v;
            break;
        case 5:
            red = v, green = m, blue = mid2;
            break;
        default:
            break;
        }
    }
    // Out-of-range inputs (deltas are added without clamping) can push the
    // doubles far outside 0..1; clamp before converting so no cast overflows.
    auto toByte = [](double c)
    {
        // Written as "not greater than zero" so that a NaN also becomes 0 and never reaches the
        // cast.
        double scaled = c * 255;
        if (!(scaled > 0))
            return 0;
        if (scaled >= 255)
            return 255;
        return static_cast<int>(scaled);
    };
    *r = toByte(red);
    *g = toByte(green);
    *b = toByte(blue);
}

// ---------------------------------------------------------------------------
// Construction, planes and sizes

CWinDibBitmap::CWinDibBitmap(CGameBase* gameObject)
    : width(0), height(0), planeWidth(0), planeHeight(0), pixelWidth(0), pixelHeight(0), is2xImage(0),
      bits(nullptr), alphaBits(nullptr), bitsPerPixel(16), bytesPerPixel(2), orientationMode(0),
      game(gameObject), externalAlpha(0), transparentColorMode(0), transparentColor(0)
{
    // A bitmap made with a game takes over its screen depth and landscape mode. Without a game it
    // stays at 16 bits and unturned. Either way it has no planes until Create, SetBits or
    // SetAlphaBits supplies them.
    if (game)
    {
        DisplayProperties screen;
        game->GetDeviceScreenProperties(&screen);
        SetBitsPerPixel(screen.bitsPerPixel);
        orientationMode = game->m_nLandscapeMode;
    }
}

// Takes the bitmap out of the game's list first, so that no pointer to it stays there. The game is
// used here, so it must still exist when its bitmaps are deleted.
CWinDibBitmap::~CWinDibBitmap()
{
    if (game)
    {
        int index = game->m_BitmapList.IndexOf(this);
        if (index >= 0)
            game->m_BitmapList.RemoveAt(index);
    }
    CWinDibBitmap::Destroy();
}

// Gives null for a null pointer and for bitmaps of another class, so one null check in each
// drawing method covers both cases.
CWinDibBitmap* CWinDibBitmap::FromInterface(IDibBitmap* bitmap)
{
    return dynamic_cast<CWinDibBitmap*>(bitmap);
}

const CWinDibBitmap* CWinDibBitmap::FromInterface(const IDibBitmap* bitmap)
{
    return dynamic_cast<const CWinDibBitmap*>(bitmap);
}

int BitmapWidth(const IDibBitmap* bitmap)
{
    const CWinDibBitmap* soft = CWinDibBitmap::FromInterface(bitmap);
    return soft ? soft->width : 0;
}

int BitmapHeight(const IDibBitmap* bitmap)
{
    const CWinDibBitmap* soft = CWinDibBitmap::FromInterface(bitmap);
    return soft ? soft->height : 0;
}

bool CWinDibBitmap::Is2xMode() const
{
    return game && game->m_bDevicePixelSize;
}

bool CWinDibBitmap::IsScreenBitmap() const
{
    return game && game->m_pScreenBitmap == this;
}

// Stores the mode only. The width and height as seen stay as they were until UpdateWidthAndHeight
// runs again.
void CWinDibBitmap::SetOrientaionMode(int mode)
{
    orientationMode = mode;
}

int CWinDibBitmap::GetOrientationMode() const
{
    return orientationMode;
}

// Derives the seen and clipping sizes from the stored size and has to run after each change to it.
// Stored 240 x 320 with a turned mode is seen as 320 x 240, while the plane size stays 240 x 320.
void CWinDibBitmap::UpdateWidthAndHeight()
{
    planeWidth = pixelWidth;
    planeHeight = pixelHeight;
    if (orientationMode != 0)
    {
        width = pixelHeight;
        height = pixelWidth;
    }
    else
    {
        width = pixelWidth;
        height = pixelHeight;
    }
    // A 2x image halves the seen and plane sizes but keeps pixelWidth and pixelHeight, which still
    // describe the memory. Row offsets must therefore use pixelWidth, not planeWidth.
    if (Is2xMode() && is2xImage)
    {
        width >>= 1;
        height >>= 1;
        planeWidth >>= 1;
        planeHeight >>= 1;
    }
}

// Frees the old planes first, so a failed call has already lost the earlier picture. Here w and h
// are the stored size and are not swapped for the orientation, unlike in SetBits. Returns 1 on
// success and 0 on a bad size or a failed allocation.
int CWinDibBitmap::Create(int w, int h)
{
    Destroy();
    if (w < 1 || h < 1)
        return 0;
    size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    bits = static_cast<unsigned short*>(std::malloc(pixels * static_cast<size_t>(bytesPerPixel)));
    if (!bits)
        return 0;
    alphaBits = static_cast<unsigned char*>(std::malloc(pixels));
    if (!alphaBits)
        return 0;
    // A new bitmap starts fully opaque. The colour plane is not filled, so its pixels are
    // undefined until something is drawn.
    std::memset(alphaBits, 255, pixels);
    pixelWidth = w;
    pixelHeight = h;
    UpdateWidthAndHeight();
    return 1;
}

// Takes ownership of the plane, which DestroyBits later releases with std::free, so it must come
// from malloc. The sizes are given as seen and swapped for storage: 320 x 240 in a turned mode is
// stored as 240 x 320.
int CWinDibBitmap::SetBits(unsigned char* plane, int w, int h)
{
    DestroyBits();
    bits = reinterpret_cast<unsigned short*>(plane);
    pixelWidth = orientationMode != 0 ? h : w;
    pixelHeight = orientationMode != 0 ? w : h;
    UpdateWidthAndHeight();
    return 1;
}

// Takes ownership in the same way as SetBits. It also overwrites the stored size that both planes
// share, so alpha and colour must have equal dimensions.
int CWinDibBitmap::SetAlphaBits(unsigned char* plane, int w, int h)
{
    DestroyAlpha();
    alphaBits = plane;
    pixelWidth = orientationMode != 0 ? h : w;
    pixelHeight = orientationMode != 0 ? w : h;
    UpdateWidthAndHeight();
    return 1;
}

// Borrows the plane: the caller keeps ownership and must keep it alive while the bitmap uses it.
// No size is passed, so it has to cover the present pixelWidth x pixelHeight.
int CWinDibBitmap::SetExternalAlpha(unsigned char* plane)
{
    DestroyAlpha();
    alphaBits = plane;
    // Has to follow DestroyAlpha, which reads the old flag to decide about freeing and then clears
    // it.
    externalAlpha = 1;
    return 1;
}

int CWinDibBitmap::Destroy()
{
    DestroyBits();
    DestroyAlpha();
    return 1;
}

// Frees only an owned plane and simply lets go of a borrowed one. Clearing the flag makes the next
// plane count as owned, and a second call does nothing because freeing null is allowed.
int CWinDibBitmap::DestroyAlpha()
{
    if (!externalAlpha)
        std::free(alphaBits);
    alphaBits = nullptr;
    externalAlpha = 0;
    return 1;
}

int CWinDibBitmap::DestroyBits()
{
    std::free(bits);
    bits = nullptr;
    return 1;
}

unsigned short* CWinDibBitmap::GetBits() const
{
    return bits;
}

unsigned char* CWinDibBitmap::GetAlphaBits() const
{
    return alphaBits;
}

bool CWinDibBitmap::IsAlphaExternal() const
{
    return externalAlpha != 0;
}

// Depths of 24 and more count as 3 bytes a pixel and lower ones as 2. The value affects later
// Create and FastCopy calls, while planes already allocated keep their size.
void CWinDibBitmap::SetBitsPerPixel(int bitCount)
{
    bitsPerPixel = bitCount;
    bytesPerPixel = bitCount >= 24 ? 3 : 2;
}

int CWinDibBitmap::GetBitsPerPixel() const
{
    return bitsPerPixel;
}

void CWinDibBitmap::DrawToDeviceScreen() {}

void CWinDibBitmap::DrawToDeviceScreen(int, int) {}

// Writes count pixels, two bytes each, at stored coordinates without turning them. The run may
// pass a row's end: with a stride of 16, x = 12, y = 1 and count = 8 fill indices 28 to 35, half
// of them in row 2. A run that leaves the plane is refused whole, not shortened.
void CWinDibBitmap::WriteBits(int x, int y, const unsigned char* src, int count)
{
    unsigned short* plane = PixelPlane();
    long long index = static_cast<long long>(y) * pixelWidth + x;
    if (!plane || !src || count <= 0 || index < 0 ||
        index + count > static_cast<long long>(pixelWidth) * pixelHeight)
        return;
    std::memcpy(plane + index, src, static_cast<size_t>(count) * 2);
}

// Follows the rules of WriteBits with one byte a pixel, so src holds count bytes instead of twice
// that.
void CWinDibBitmap::WriteAlphaBits(int x, int y, const unsigned char* src, int count)
{
    unsigned char* plane = AlphaPlane();
    long long index = static_cast<long long>(y) * pixelWidth + x;
    if (!plane || !src || count <= 0 || index < 0 ||
        index + count > static_cast<long long>(pixelWidth) * pixelHeight)
        return;
    std::memcpy(plane + index, src, static_cast<size_t>(count));
}

void CWinDibBitmap::FastCopy(IDibBitmap* targetBitmap, int srcIndex, int dstIndex, int count)
{
    CWinDibBitmap* target = FromInterface(targetBitmap);
    unsigned short* src = PixelPlane();
    unsigned short* dst = target ? target->PixelPlane() : nullptr;
    if (!src || !dst || count <= 0 || srcIndex < 0 || dstIndex < 0)
        return;
    // The run is counted in bytesPerPixel units while every plane holds two
    // bytes a pixel; keep the bytes inside both planes.
    long long bytes = static_cast<long long>(count) * bytesPerPixel;
    long long srcEnd = static_cast<long long>(srcIndex) * bytesPerPixel + bytes;
    long long dstEnd = static_cast<long long>(dstIndex) * bytesPerPixel + bytes;
    if (srcEnd > 2LL * pixelWidth * pixelHeight || dstEnd > 2LL * target->pixelWidth * target->pixelHeight)
        return;
    // Source and target may be the same bitmap, so overlapping runs have to be handled, which
    // memmove does and memcpy does not.
    std::memmove(reinterpret_cast<unsigned char*>(dst) + static_cast<size_t>(dstIndex) * bytesPerPixel,
                 reinterpret_cast<const unsigned char*>(src) + static_cast<size_t>(srcIndex) * bytesPerPixel,
                 static_cast<size_t>(bytes));
}

// Copies colour only, in stored coordinates, ignoring orientation, alpha and colour key. A width
// or height below 1 means the whole stored size.
void CWinDibBitmap::CopyBitmap(IDibBitmap* targetBitmap, int x, int y, int w, int h)
{
    CWinDibBitmap* target = FromInterface(targetBitmap);
    const unsigned short* src = PixelPlane();
    unsigned short* dst = target ? target->PixelPlane() : nullptr;
    if (!src || !dst)
        return;
    TCopyWalk walk;
    if (BeginCopy(target, CopyPlain, x, y, w, h, 0, 0, 0, walk))
        CopyRows(walk, src);
}

// Carries the alpha plane across with the same clipping as CopyBitmap, so calling both with equal
// arguments moves matching areas. The offsets are worked out from the area because the walk's
// pointer leads into the colour plane.
void CWinDibBitmap::CopyAlpha(IDibBitmap* targetBitmap, int x, int y, int w, int h)
{
    CWinDibBitmap* target = FromInterface(targetBitmap);
    const unsigned char* src = AlphaPlane();
    unsigned char* dst = target ? target->AlphaPlane() : nullptr;
    if (!src || !dst)
        return;
    TCopyWalk walk;
    if (!BeginCopy(target, CopyPlain, x, y, w, h, 0, 0, 0, walk))
        return;
    const TCopyArea& area = walk.area;
    for (int j = 0; j < area.h; j++)
    {
        std::memcpy(dst + static_cast<ptrdiff_t>(area.dy + j) * target->pixelWidth + area.dx,
                    src + static_cast<ptrdiff_t>(area.sy + j) * pixelWidth + area.sx,
                    static_cast<size_t>(area.w));
    }
}

// Fills the colour plane only; the alpha values stay as they were.
void CWinDibBitmap::ClearBitmap(unsigned char r, unsigned char g, unsigned char b)
{
    unsigned short* plane = PixelPlane();
    if (!plane)
        return;
    std::fill_n(plane, static_cast<size_t>(pixelWidth) * pixelHeight, Rgb565::FromBytes(r, g, b));
}

// ---------------------------------------------------------------------------
// Orientation mapping

namespace
{

// A rectangle of size (size1 | size2) at (x, y) in a frame stored a quarter
// turn around: mode 2 turns one way (extent2 is the frame's reach), any other
// mode the other way (extent1).
void TurnQuarter(int mode, int& x, int& y, int extent2, int size2, int extent1, int size1)
{
    // Both results need the old x and y, so they are computed before either is stored. In mode 1,
    // a 20 x 10 rectangle at (30, 40) in a frame stored 320 rows high moves to (40, 320 - 30 - 20
    // = 270). In mode 2, with a reach of 240, it moves to (240 - 40 - 10 = 190, 30).
    int mappedX = mode == 2 ? extent2 - y - size2 : y;
    int mappedY = mode == 2 ? x : extent1 - x - size1;
    x = mappedX;
    y = mappedY;
}

} // namespace

// Turns a position given as seen into the target's stored frame, using this bitmap's own mode and
// full size. The drawn width and height are not passed in and so stay in stored terms.
void CWinDibBitmap::MapDrawPosition(const CWinDibBitmap* target, int& x, int& y, int& flags) const
{
    if (orientationMode != 1 && orientationMode != 2)
        return;
    TurnQuarter(orientationMode, x, y, target->height, height, target->planeHeight, width);
    // The source is stored turned the same way, so its mirror axes swap.
    flags = (flags & ~3) | ((flags & 1) << 1) | ((flags >> 1) & 1);
}

// Turns the source rectangle inside this bitmap and then the target position. In mode 1 with
// planeHeight 320, a 50 x 30 part at (10, 20) starts at stored (20, 320 - 10 - 50 = 260).
void CWinDibBitmap::MapBlit(const CWinDibBitmap* target, int& x, int& y, int& w, int& h, int& sx,
                            int& sy) const
{
    if (orientationMode == 0)
        return;
    TurnQuarter(orientationMode, sx, sy, height, h, planeHeight, w);
    int targetMode = target->orientationMode;
    if (targetMode != 1 && targetMode != 2)
        return;
    TurnQuarter(targetMode, x, y, target->height, h, target->planeHeight, w);
    // The swap comes last because both turns above need the sizes as seen. It is skipped when the
    // target is not turned.
    std::swap(w, h);
}

// Maps a single point as seen to its stored pixel, for the fills and outlines. Modes other than 1
// and 2 leave it unchanged.
void CWinDibBitmap::MapStoredPoint(int& x, int& y) const
{
    int mappedX = x, mappedY = y;
    if (orientationMode == 1)
    {
        mappedX = y;
        mappedY = pixelHeight - 1 - x;
    }
    else if (orientationMode == 2)
    {
        mappedX = pixelWidth - 1 - y;
        mappedY = x;
    }
    x = mappedX;
    y = mappedY;
}

// A quarter turn reverses one axis, so the mapped corners can arrive in either order and are
// sorted. The result is not clipped: DrawRectangle relies on the line methods for that.
void CWinDibBitmap::MapStoredRect(int x, int y, int w, int h, int& x0, int& y0, int& x1, int& y1) const
{
    int ax = x, ay = y, bx = x + w, by = y + h;
    MapStoredPoint(ax, ay);
    MapStoredPoint(bx, by);
    x0 = std::min(ax, bx);
    x1 = std::max(ax, bx);
    y0 = std::min(ay, by);
    y1 = std::max(ay, by);
}

// Limits the turned rectangle to the stored plane, with x1 and y1 exclusive. False means nothing
// is left to paint.
bool CWinDibBitmap::ClipStoredRect(int x, int y, int w, int h, int& x0, int& y0, int& x1, int& y1) const
{
    MapStoredRect(x, y, w, h, x0, y0, x1, y1);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, pixelWidth);
    y1 = std::min(y1, pixelHeight);
    return x0 < x1 && y0 < y1;
}

// Prepares a copy for a caller that has already checked the target for null. Blits default to the
// size as seen and turn both rectangles, draws default to the stored size and honour mirror flags,
// and plain copies map nothing. Defaults are filled in before mapping because the turn needs the
// real sizes. On false the walk must not be used.
bool CWinDibBitmap::BeginCopy(const CWinDibBitmap* target, TCopyKind kind, int x, int y, int w, int h, int sx,
                              int sy, int flags, TCopyWalk& walk) const
{
    if (kind == CopyAsBlit)
    {
        if (w == 0)
            w = width;
        if (h == 0)
            h = height;
        MapBlit(target, x, y, w, h, sx, sy);
        flags = 0;
    }
    else if (kind == CopyAsDraw)
    {
        if (w == 0)
            w = pixelWidth;
        if (h == 0)
            h = pixelHeight;
        MapDrawPosition(target, x, y, flags);
    }
    else
    {
        if (w < 1)
            w = pixelWidth;
        if (h < 1)
            h = pixelHeight;
        flags = 0;
    }
    if (!ClipCopy(x, y, w, h, sx, sy, target->planeWidth, target->planeHeight, pixelWidth, pixelHeight,
                  walk.area))
        return false;
    // Target rows step by the stored width even where a halved 2x image
    // clips to a smaller plane.
    unsigned short* dst = target->PixelPlane();
    // Assigning through the base class sets only the row fields and leaves walk.area as ClipCopy
    // filled it.
    static_cast<TRowWalk&>(walk) =
        WalkRows(walk.area, dst, target->pixelWidth, pixelWidth, pixelHeight, flags);
    return true;
}

// ---------------------------------------------------------------------------
// Copies with alpha and fade

void CWinDibBitmap::Draw(IDibBitmap* target, int x, int y, int w, int h, int, int alpha)
{
    // Mirrored sprites go through the rotator; the flags are not used here.
    CWinDibBitmap::BitBlt(target, x, y, w, h, 0, 0, alpha);
}

// The alpha argument is an offset added to each pixel's alpha: 0 draws as stored and -255 hides. A
// colour key takes precedence over an alpha plane, and a bitmap with neither is drawn as one
// opaque block.
void CWinDibBitmap::BitBlt(IDibBitmap* targetBitmap, int x, int y, int w, int h, int sx, int sy, int alpha)
{
    CWinDibBitmap* target = FromInterface(targetBitmap);
    const unsigned short* src = PixelPlane();
    unsigned short* dst = target ? target->PixelPlane() : nullptr;
    if (!src || !dst)
        return;
    TCopyWalk walk;
    if (!BeginCopy(target, CopyAsBlit, x, y, w, h, sx, sy, 0, walk))
        return;
    const unsigned char* alphaPlane = AlphaPlane();

    if (transparentColorMode)
    {
        int combined = 255 + alpha;
        if (alpha != 0 && combined < 11)
            return;
        // An offset of 0 copies outright, as does a sum of 245 or more, such as 255 - 10. An
        // offset of -100 gives weight 155.
        unsigned weight =
            alpha == 0 || combined >= 245 ? 256 : static_cast<unsigned>(std::min(combined, 255));
        KeyedRows(walk, src, transparentColor, weight);
        return;
    }
    if (!alphaPlane)
    {
        // Treats every pixel as alpha 255. Sums below 10 draw nothing, sums from 10 to 244 blend
        // the whole block by one weight, and higher ones take the cheaper plain copy.
        int combined = 255 + alpha;
        if (alpha == 0 || combined >= 245)
        {
            CopyRows(walk, src);
        }
        else if (combined >= 10)
        {
            // Every pixel takes the same weight: an alpha of 255 faded by the
            // offset.
            BlendRows(walk, TPlaneSource{src}, nullptr, TWeightRule{alpha, 0, 0, kNever});
        }
        return;
    }
    // Unfaded copies treat alpha from 240 up as opaque, faded ones only from 245. So a = 242 is
    // copied without a fade, while a = 255 with an offset of -12 gives 243 and is still blended.
    TWeightRule rule = alpha == 0 ? TWeightRule{0, 11, 11, 240} : TWeightRule{alpha, 11, 11, 245};
    BlendRows(walk, TPlaneSource{src}, alphaPlane, rule);
}

// Draws the whole stored image with no fade, flags or key. It needs an alpha plane and does
// nothing without one.
void CWinDibBitmap::FastDraw(IDibBitmap* targetBitmap, int x, int y)
{
    CWinDibBitmap* target = FromInterface(targetBitmap);
    const unsigned short* src = PixelPlane();
    const unsigned char* alphaPlane = AlphaPlane();
    unsigned short* dst = target ? target->PixelPlane() : nullptr;
    if (!src || !alphaPlane || !dst)
        return;
    TCopyWalk walk;
    if (!BeginCopy(target, CopyAsDraw, x, y, 0, 0, 0, 0, 0, walk))
        return;
    BlendRows(walk, TPlaneSource{src}, alphaPlane, TWeightRule{0, 10, 10, 245});
}

// Keeps the full alpha range: only 0 is skipped and only 255 copied, so a faint pixel of alpha 5,
// which BitBlt drops, is still blended. This method honours the mirror flags, and without an alpha
// plane every pixel is copied.
void CWinDibBitmap::DrawOpaque(IDibBitmap* targetBitmap, int x, int y, int w, int h, int flags)
{
    CWinDibBitmap* target = FromInterface(targetBitmap);
    const unsigned short* src = PixelPlane();
    unsigned short* dst = target ? target->PixelPlane() : nullptr;
    if (!src || !dst)
        return;
    TCopyWalk walk;
    if (!BeginCopy(target, CopyAsDraw, x, y, w, h, 0, 0, flags, walk))
        return;
    const unsigned char* alphaPlane = AlphaPlane();
    if (alphaPlane)
        BlendRows(walk, TPlaneSource{src}, alphaPlane, TWeightRule{0, 1, 1, 255});
    else
        CopyRows(walk, src);
}

// Adds the weighted source to the target with saturation, so it can only brighten. From A = 245 up
// the weight is 256 and the full source colour is added.
void CWinDibBitmap::BitBltAdditive(IDibBitmap* targetBitmap, int x, int y, int w, int h, int sx, int sy,
                                   int alpha)
{
    CWinDibBitmap* target = FromInterface(targetBitmap);
    const unsigned short* src = PixelPlane();
    const unsigned char* alphaPlane = AlphaPlane();
    unsigned short* dst = target ? target->PixelPlane() : nullptr;
    if (!src || !alphaPlane || !dst)
        return;
    TCopyWalk walk;
    if (!BeginCopy(target, CopyAsBlit, x, y, w, h, sx, sy, 0, walk))
        return;
    AddRows(walk, TPlaneSource{src}, alphaPlane, TWeightRule{alpha, 11, 11, 245});
}

void CWinDibBitmap::BitBltMultiply(IDibBitmap* targetBitmap, int r, int g, int b, int x, int y, int w, int h,
                                   int sx, int sy, int alpha)
{
    // White must skip the tint, because a 5-bit product of 31 x 31 >> 5 gives 30 and would darken
    // the picture.
    if (r == 255 && g == 255 && b == 255)
    {
        CWinDibBitmap::BitBlt(targetBitmap, x, y, w, h, sx, sy, alpha);
        return;
    }
    if (transparentColorMode)
        return;
    CWinDibBitmap* target = FromInterface(targetBitmap);
    const unsigned short* src = PixelPlane();
    const unsigned char* alphaPlane = AlphaPlane();
    unsigned short* dst = target ? target->PixelPlane() : nullptr;
    // A fade works on alpha bytes, so a tinted copy with an offset needs an alpha plane. Without
    // an offset it can go on without one.
    if (!src || !dst || (alpha != 0 && !alphaPlane))
        return;
    TCopyWalk walk;
    if (!BeginCopy(target, CopyAsBlit, x, y, w, h, sx, sy, 0, walk))
        return;
    // Only the low byte of each colour argument counts, so a channel product
    // can never spill into its neighbour.
    TTintSource tint = {src, static_cast<unsigned>(r & 255) >> 3, static_cast<unsigned>(g & 255) >> 2,
                        static_cast<unsigned>(b & 255) >> 3};
    if (!alphaPlane)
    {
        // Without an alpha plane every pixel becomes the product.
        BlendRows(walk, tint, nullptr, TWeightRule{0, 0, 0, 0});
        return;
    }
    // Blended toward the product even at full alpha: there is no copy step.
    BlendRows(walk, tint, alphaPlane, TWeightRule{alpha, 11, 11, kNever});
}

void CWinDibBitmap::BitBltMultiplyAdditive(IDibBitmap*, int, int, int, int, int, int, int, int, int, int)
{
    // The software bitmap has no such drawing.
}

// ---------------------------------------------------------------------------
// Fills through the alpha plane

void CWinDibBitmap::FillAlphaNoStretch(IDibBitmap* targetBitmap, unsigned char r, unsigned char g,
                                       unsigned char b, int x, int y, int w, int h, int flags, int alpha)
{
    // Paints one colour through the bitmap as a stencil; the source's own colours are not copied.
    CWinDibBitmap* target = FromInterface(targetBitmap);
    unsigned short* dst = target ? target->PixelPlane() : nullptr;
    const unsigned short* src = PixelPlane();
    const unsigned char* alphaPlane = AlphaPlane();
    // The mask comes from the key in colour-key mode and from alpha otherwise, so just the plane
    // that supplies it is required.
    if (!dst || (transparentColorMode ? !src : !alphaPlane))
        return;
    TCopyWalk walk;
    if (!BeginCopy(target, CopyAsDraw, x, y, w, h, 0, 0, flags, walk))
        return;
    uint16_t colour = Rgb565::FromBytes(r, g, b);
    if (transparentColorMode)
    {
        int combined = 255 + alpha;
        if (combined < 1)
            return;
        // combined is at least 1 here, so no lower limit is needed. An offset of 0 gives 255 and
        // therefore a solid fill.
        unsigned weight = combined >= 245 ? 256 : static_cast<unsigned>(combined);
        KeyedFillRows(walk, src, transparentColor, colour, weight);
        return;
    }
    BlendRows(walk, TColourSource{colour}, alphaPlane, TWeightRule{alpha, 1, 1, 255});
}

// Adds a colour through the alpha mask in sixteenths rather than by the 256-step weights. Fully
// transparent pixels stay untouched even with a positive offset.
void CWinDibBitmap::FillAlphaNoStretchAdditive(IDibBitmap* targetBitmap, unsigned char r, unsigned char g,
                                               unsigned char b, int x, int y, int w, int h, int flags,
                                               int alpha)
{
    CWinDibBitmap* target = FromInterface(targetBitmap);
    unsigned short* dst = target ? target->PixelPlane() : nullptr;
    const unsigned char* alphaPlane = AlphaPlane();
    if (!dst || !alphaPlane)
        return;
    TCopyWalk walk;
    if (!BeginCopy(target, CopyAsDraw, x, y, w, h, 0, 0, flags, walk))
        return;
    // Green is cut to five bits like the others, since AddSixteenths works on the top five bits of
    // every channel.
    unsigned r5 = r >> 3, g5 = g >> 3, b5 = b >> 3;
    unsigned short* row = walk.dst;
    int index = walk.srcIndex;
    for (int j = 0; j < walk.h; j++, row += walk.dstStride, index += walk.srcRowStep)
    {
        for (int i = 0; i < walk.w; i++)
        {
            int a = alphaPlane[index + i * walk.srcStep];
            int combined = a + alpha;
            if (a == 0 || combined < 1)
                continue;
            // Drops A to 16 levels: 200 becomes 12, so 12/16 of the colour is added. Values from 1
            // to 15 become 0 and add no colour.
            unsigned k = static_cast<unsigned>(std::min(combined, 255)) >> 4;
            row[i] = AddSixteenths(row[i], r5, g5, b5, k);
        }
    }
}

// ---------------------------------------------------------------------------
// Stretched copy

void CWinDibBitmap::StretchDraw(IDibBitmap* targetBitmap, int x, int y, int w, int h, int sx, int sy, int sw,
                                int sh, int flags, int alpha)
{
    CWinDibBitmap* target = FromInterface(targetBitmap);
    const unsigned short* src = PixelPlane();
    unsigned short* dst = target ? target->PixelPlane() : nullptr;
    if (!src || !dst)
        return;
    if (w == 0)
        w = planeWidth;
    if (h == 0)
        h = planeHeight;
    if (sw == 0)
        sw = planeWidth;
    if (sh == 0)
        sh = planeHeight;
    // Only the position and the mirror axes are turned. The target and source sizes are used as
    // given, in stored terms.
    MapDrawPosition(target, x, y, flags);
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return;
    if (x >= target->planeWidth || y >= target->planeHeight || static_cast<long long>(x) + w < 0 ||
        static_cast<long long>(y) + h < 0)
        return;
    // The steps are source pixels per target pixel in 24.8, the same as sw x 256 / w. Doubling 16
    // pixels to 32 gives 128, half a pixel. Rounding down keeps i x step below sw x 256, so
    // sampling does not run past the source rectangle.
    const long long stepX = (static_cast<long long>(sw) * 4096) / (static_cast<long long>(w) * 16);
    const long long stepY = (static_cast<long long>(sh) * 4096) / (static_cast<long long>(h) * 16);
    // Clips by narrowing the loop, not by moving the rectangle, so samples keep their place when
    // part is cut off. With x = -5, w = 20 and a plane 100 wide, i runs from 5 to 19.
    const int i0 = std::max(0, -x),
              i1 = static_cast<int>(std::min<long long>(w, target->planeWidth - static_cast<long long>(x)));
    const int j0 = std::max(0, -y),
              j1 = static_cast<int>(std::min<long long>(h, target->planeHeight - static_cast<long long>(y)));
    const unsigned char* alphaPlane = AlphaPlane();
    for (int j = j0; j < j1; j++)
    {
        long long row = (j * stepY + sy * 256LL) >> 8;
        // Mirrors stay inside the source rectangle, and samples outside the
        // stored source are not there to draw.
        if (flags & 2)
            row = 2LL * sy + sh - 1 - row;
        if (row < 0 || row >= pixelHeight)
            continue;
        unsigned short* out = dst + static_cast<ptrdiff_t>(y + j) * target->pixelWidth + x;
        const long long rowStart = row * pixelWidth;
        for (int i = i0; i < i1; i++)
        {
            // Takes the nearest source pixel to the left without smoothing. At a step of 128 and
            // sx = 0, i = 3 gives 384 >> 8 = 1.
            long long column = (i * stepX + sx * 256LL) >> 8;
            // Reflects the column inside the source rectangle: with sx = 4 and sw = 8, columns 4
            // to 11 swap ends, 4 becoming 8 + 8 - 1 - 4 = 11.
            if (flags & 1)
                column = 2LL * sx + sw - 1 - column;
            if (column < 0 || column >= pixelWidth)
                continue;
            int a = alphaPlane ? alphaPlane[rowStart + column] : 255;
            int combined = a + alpha;
            if (a == 0 || combined < 1)
                continue;
            unsigned s = src[rowStart + column];
            // Full alpha has to be copied, since a weight of 255 in BlendTwoTerm falls short: a 31
            // over a 0 gives (31 x 255) >> 8 = 30.
            out[i] = combined >= 255 ? static_cast<uint16_t>(s)
                                     : BlendTwoTerm(out[i], s, static_cast<unsigned>(combined));
        }
    }
}

// ---------------------------------------------------------------------------
// Rectangles and lines

void CWinDibBitmap::FillRectangle(int x, int y, int w, int h, unsigned char r, unsigned char g,
                                  unsigned char b)
{
    // Coordinates are given as seen and turned by ClipStoredRect. Only colour is written, so the
    // alpha plane keeps its values.
    unsigned short* plane = PixelPlane();
    int x0, y0, x1, y1;
    if (!plane || !ClipStoredRect(x, y, w, h, x0, y0, x1, y1))
        return;
    uint16_t colour = Rgb565::FromBytes(r, g, b);
    for (int row = y0; row < y1; row++)
        std::fill_n(plane + static_cast<ptrdiff_t>(row) * pixelWidth + x0, x1 - x0, colour);
}

// Turns the rectangle once and then draws four lines in stored coordinates, which is why the line
// methods must not turn them again. Ends are exclusive, so the far sides lie at x1 - 1 and y1 - 1.
// Corners are painted twice, which is invisible at alpha 255.
void CWinDibBitmap::DrawRectangle(int x, int y, int w, int h, unsigned char r, unsigned char g,
                                  unsigned char b)
{
    int x0, y0, x1, y1;
    MapStoredRect(x, y, w, h, x0, y0, x1, y1);
    DrawLineH(x0, x1, y0, r, g, b, 255);
    DrawLineH(x0, x1, y1 - 1, r, g, b, 255);
    DrawLineV(x0, y0, y1, r, g, b, 255);
    DrawLineV(x1 - 1, y0, y1, r, g, b, 255);
}

namespace
{

// count pixels from p, stride apart: set to the colour at alpha 255, else
// blended toward it.
void PaintRun(unsigned short* p, int count, ptrdiff_t stride, uint16_t colour, unsigned alpha)
{
    // Does no clipping: the callers pass a run that already lies inside the plane.
    for (int i = 0; i < count; i++, p += stride)
        *p = alpha == 255 ? colour : Rgb565::Blend(*p, colour, alpha);
}

} // namespace

// Draws in stored coordinates with y2 exclusive, so -5 to 10 is clamped to 0 to 10 and paints 10
// pixels. Ends given in reverse order draw nothing.
void CWinDibBitmap::DrawLineV(int x, int y1, int y2, unsigned char r, unsigned char g, unsigned char b,
                              unsigned char alpha)
{
    unsigned short* plane = PixelPlane();
    if (!plane || alpha == 0 || x < 0 || x >= planeWidth)
        return;
    y1 = std::clamp(y1, 0, planeHeight);
    y2 = std::clamp(y2, 0, planeHeight);
    // The clamp uses the plane size while the step to the next row is the stored width, which
    // stays larger for a halved 2x image.
    if (y1 < y2)
        PaintRun(plane + static_cast<ptrdiff_t>(y1) * pixelWidth + x, y2 - y1, pixelWidth,
                 Rgb565::FromBytes(r, g, b), alpha);
}

// Follows the rules of DrawLineV along a row, so pixels are one apart and x2 is exclusive.
void CWinDibBitmap::DrawLineH(int x1, int x2, int y, unsigned char r, unsigned char g, unsigned char b,
                              unsigned char alpha)
{
    unsigned short* plane = PixelPlane();
    if (!plane || alpha == 0 || y < 0 || y >= planeHeight)
        return;
    x1 = std::clamp(x1, 0, planeWidth);
    x2 = std::clamp(x2, 0, planeWidth);
    if (x1 < x2)
        PaintRun(plane + static_cast<ptrdiff_t>(y) * pixelWidth + x1, x2 - x1, 1, Rgb565::FromBytes(r, g, b),
                 alpha);
}

// ---------------------------------------------------------------------------
// Colour adjustments and the colour key

void CWinDibBitmap::AdjustHSL(short dh, short ds, short dl)
{
    unsigned short* plane = PixelPlane();
    if (!plane)
        return;
    // Runs over the stored size, so a 2x image is changed in full.
    size_t count = static_cast<size_t>(pixelWidth) * pixelHeight;
    for (size_t i = 0; i < count; i++)
    {
        unsigned p = plane[i];
        int h, s, l, r, g, b;
        // Moves each channel to the top of a byte, so white becomes 248, 252, 248. Blue is masked
        // with 0xFF because the shift carries green bits above it.
        rgb2hsl((p >> 8) & 0xF8, (p >> 3) & 0xFC, (p << 3) & 0xFF, &h, &s, &l);
        // The deltas are on the 0..255 scale of rgb2hsl and may push values out of range; hsl2rgb
        // clamps the channels it returns.
        hsl2rgb(h + dh, s + ds, l + dl, &r, &g, &b);
        plane[i] = Rgb565::FromBytes(r, g, b);
    }
}

// Scales each channel by (256 + amount) / 256 and caps it, so 0 changes nothing and black stays
// black. Negative amounts are ignored, so it cannot darken.
void CWinDibBitmap::AddBrightness(short amount)
{
    unsigned short* plane = PixelPlane();
    if (!plane || amount < 0)
        return;
    size_t count = static_cast<size_t>(planeWidth) * planeHeight;
    if (IsScreenBitmap())
    {
        // Works directly on the 5 and 6-bit channels: amount 128 gives a factor of 384, and a red
        // of 10 becomes 3840 >> 8 = 15.
        unsigned factor = static_cast<unsigned>(amount) + 256;
        for (size_t i = 0; i < count; i++)
        {
            unsigned p = plane[i];
            plane[i] = Rgb565::Pack(std::min((Rgb565::Red(p) * factor) >> 8, 31u),
                                    std::min((Rgb565::Green(p) * factor) >> 8, 63u),
                                    std::min((Rgb565::Blue(p) * factor) >> 8, 31u));
        }
        return;
    }
    // Does the same sum on channels widened to bytes: a red of 10 is 80, grows by 40 to 120 and
    // returns to 15. The cap at 255 becomes 31 or 63 after the shift back.
    auto brighten = [amount](unsigned c8)
    { return std::min(c8 + ((c8 * static_cast<unsigned>(amount)) >> 8), 255u); };
    for (size_t i = 0; i < count; i++)
    {
        unsigned p = plane[i];
        plane[i] = Rgb565::Pack(brighten(Rgb565::Red(p) << 3) >> 3, brighten(Rgb565::Green(p) << 2) >> 2,
                                brighten(Rgb565::Blue(p) << 3) >> 3);
    }
}

// Trades the alpha plane for a colour key, losing partial transparency for good. Returns 0 and
// changes nothing unless both planes exist. Without a game the key is black and the threshold 255,
// so any pixel that is not fully opaque becomes transparent.
int CWinDibBitmap::ReplaceAlphaWithTransparentColor()
{
    unsigned short* plane = PixelPlane();
    const unsigned char* alphaPlane = AlphaPlane();
    if (!plane || !alphaPlane)
        return 0;
    // The game keeps the key colour in its first three entries and the alpha
    // below which a pixel becomes transparent in the fourth.
    int r = game ? game->m_TransparentColor[0] : 0;
    int g = game ? game->m_TransparentColor[1] : 0;
    int b = game ? game->m_TransparentColor[2] : 0;
    int threshold = game ? game->m_TransparentColor[3] : 255;
    unsigned short key;
    // The key must be in the depth's own layout, as it is compared with stored pixels. For 12 bits
    // each channel keeps its top four bits, so 255, 0, 255 becomes 0xF0F.
    if (bitsPerPixel == 16)
        key = Rgb565::FromBytes(r, g, b);
    else if (bitsPerPixel == 12)
        key =
            static_cast<unsigned short>((((r & 255) >> 4) << 8) | (((g & 255) >> 4) << 4) | ((b & 255) >> 4));
    else
        key = 1;
    size_t count = static_cast<size_t>(pixelWidth) * pixelHeight;
    for (size_t i = 0; i < count; i++)
    {
        // Pixels at or above the threshold keep their colour, and one that already equals the key
        // turns transparent too.
        if (alphaPlane[i] < threshold)
            plane[i] = key;
    }
    // Alpha can go only after the loop has read it. Setting the mode and the key then moves BitBlt
    // and FillAlphaNoStretch to their keyed paths.
    DestroyAlpha();
    transparentColorMode = 1;
    transparentColor = key;
    return 1;
}
