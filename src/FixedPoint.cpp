#include "FixedPoint.h"

#include <cmath>
#include <cstdlib>

namespace
{
const int64_t kScaledLengthThreshold = 11862016; // 181.0

int64_t Abs64(int64_t v)
{
    return v < 0 ? -v : v;
}

// Truncating division of a table ratio, clamped to the table.
int AtanIndex(int64_t small, int64_t large)
{
    // Below 2^31 / 40 the 32-bit division gives the same index, faster.
    const int64_t k32BitLimit = INT32_MAX / 40;
    if (small <= k32BitLimit && large <= INT32_MAX)
        return static_cast<int32_t>(small) * 40 / static_cast<int32_t>(large);
    int64_t index = small * 40 / large;
    return static_cast<int>(index < 0 ? 0 : (index > 40 ? 40 : index));
}

bool InRange(int64_t v, int64_t start, int64_t size)
{
    return v >= start && v <= start + size;
}
} // namespace

namespace
{
inline int64_t LengthOf(int32_t x, int32_t y)
{
    int64_t vx = x;
    int64_t vy = y;
    int shift = 0;
    if (Abs64(vx) + Abs64(vy) > kScaledLengthThreshold)
    {
        // Signed division truncating toward zero, as the shift-free original.
        vx /= 128;
        vy /= 128;
        shift = 7;
    }
    // The sum stays in 64 bits: identical to the 32-bit sum wherever that
    // one held, and still right for the largest vectors.
    int64_t sum = ((vx * vx) >> 16) + ((vy * vy) >> 16);
    double length = std::sqrt(static_cast<double>(sum) / 65536.0) * 65536.0;
    int64_t rounded = static_cast<int64_t>(length + 0.5);
    return rounded * (int64_t(1) << shift);
}
} // namespace

int64_t VectorLengthRaw(int32_t x, int32_t y)
{
    return LengthOf(x, y);
}

FIXED_FLOAT_16 TVector2D_16::Length() const
{
    int64_t length = LengthOf(x.Raw(), y.Raw());
    return FIXED_FLOAT_16::FromRaw(length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length));
}

void TVector2D_16::Normalize()
{
    int64_t length = LengthOf(x.Raw(), y.Raw());
    if (length == 0)
        return;
    // The 16.16 division, with the length kept at 64 bits.
    int64_t divisor = length >> 8;
    if (divisor == 0)
        return;
    // Each quotient is at most about 4096, so the final * 16 always fits.
    int32_t rx = x.Raw();
    int32_t ry = y.Raw();
    x = FIXED_FLOAT_16::FromRaw(static_cast<int32_t>(FixedPointDetail::ShiftedDivide(rx, divisor) * 16));
    y = FIXED_FLOAT_16::FromRaw(static_cast<int32_t>(FixedPointDetail::ShiftedDivide(ry, divisor) * 16));
}

int PtInRect(int x, int y, const TRect2D* rect)
{
    if (!rect)
        return 0;
    return InRange(int64_t(x) * 256, rect->x.Raw(), rect->width.Raw()) &&
           InRange(int64_t(y) * 256, rect->y.Raw(), rect->height.Raw());
}

int PtInRect(int x, int y, const TRect2D_16* rect)
{
    if (!rect)
        return 0;
    return InRange(int64_t(x) * 65536, rect->x.Raw(), rect->width.Raw()) &&
           InRange(int64_t(y) * 65536, rect->y.Raw(), rect->height.Raw());
}

int PtInRect(int x, int y, const TCoordRect2D* rect)
{
    if (!rect)
        return 0;
    return InRange(x, rect->x, rect->width) && InRange(y, rect->y, rect->height);
}

int GetHashCode(const char* text)
{
    uint32_t h = 0;
    if (!text)
        return 0;
    for (const signed char* p = reinterpret_cast<const signed char*>(text); *p; p++)
    {
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(*p));
        uint32_t g = h & 0xF0000000u;
        if (g != 0)
        {
            h ^= g >> 24;
            h &= ~g;
        }
    }
    return static_cast<int>(h & 0x7FFFFFFFu);
}

// Whole degrees as the game has always had them; they do not all follow
// one rounding rule, so they are listed rather than computed.
const int AtanDegree2[41] = {0,  1,  3,  4,  6,  7,  8,  9,  11, 12, 14, 15, 17, 18,
                             19, 20, 22, 23, 24, 25, 26, 27, 29, 30, 31, 32, 33, 34,
                             35, 36, 37, 38, 38, 39, 40, 41, 42, 42, 43, 44, 45};

int fast_atan2(int x, int y)
{
    if (x == 0)
        return y > 0 ? 90 : 270;
    // 64 bits: the ratio times 40 overflows 32 bits for components above
    // about 819.0 in 16.16.
    int64_t ax = Abs64(x);
    int64_t ay = Abs64(y);
    if (x > 0 && y > 0)
        return ax >= ay ? AtanDegree2[AtanIndex(ay, ax)] : 90 - AtanDegree2[AtanIndex(ax, ay)];
    if (x < 0 && y > 0)
        return ay > ax ? 90 + AtanDegree2[AtanIndex(ax, ay)] : 180 - AtanDegree2[AtanIndex(ay, ax)];
    if (x < 0)
        return ax >= ay ? 180 + AtanDegree2[AtanIndex(ay, ax)] : 270 - AtanDegree2[AtanIndex(ax, ay)];
    return ax < ay ? 270 + AtanDegree2[AtanIndex(ax, ay)] : 360 - AtanDegree2[AtanIndex(ay, ax)];
}

int IsPenSupported()
{
    return 1;
}

int IsDeviceOEMStringEqual(const char*)
{
    return 0;
}

int Convert4CharToInt(const char* text)
{
    if (!text)
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < 4 && text[i]; i++)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return static_cast<int>(value);
}
