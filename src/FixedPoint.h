#pragma once
#include <cstdint>
#include <type_traits>

// Fixed-point numbers: a signed 32-bit raw value with 16 (FIXED_FLOAT_16)
// or 8 (FIXED_FLOAT) fraction bits. Products go through 64 bits. The
// divisions keep the engine's exact shift formulas (so 1/3 is 21840, not
// 21845); their intermediates are 64-bit so that large values do not
// overflow, which gives the same result wherever 32 bits would have held.

namespace FixedPointDetail
{
// Wrapping 32-bit arithmetic without signed-overflow UB.
constexpr int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
constexpr int32_t Saturate(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}
// Signed 64-bit division that cannot trap: a zero divisor (callers keep
// divisors away from it) saturates by the dividend's sign.
constexpr int64_t SafeDivide(int64_t a, int64_t b)
{
    return b != 0 ? a / b : (a > 0 ? INT32_MAX : (a < 0 ? INT32_MIN : 0));
}
// (a * 16) / divisor in 64 bits; here a 64-bit division costs little more
// than a 32-bit one (see the benchmark).
constexpr int64_t ShiftedDivide(int32_t a, int64_t divisor)
{
    return SafeDivide(int64_t(a) * 16, divisor);
}
// Half away from zero, clamped to the 32-bit range (NaN gives 0).
constexpr int32_t RoundHalfAway(double v)
{
    double rounded = v < 0 ? v - 0.5 : v + 0.5;
    if (!(rounded > -2147483649.0))
        return rounded < 0 ? INT32_MIN : 0;
    return rounded >= 2147483648.0 ? INT32_MAX : static_cast<int32_t>(rounded);
}
} // namespace FixedPointDetail

// What both formats share: the raw value and the operations that do not
// depend on the fraction bits.
template <class T> class TFixedPoint
{
public:
    static constexpr T FromRaw(int32_t raw)
    {
        T value;
        value.m_nRaw = raw;
        return value;
    }
    constexpr int32_t Raw() const { return m_nRaw; }
    void SetRaw(int32_t raw) { m_nRaw = raw; }

    constexpr T operator-() const { return FromRaw(FixedPointDetail::Wrap(-int64_t(m_nRaw))); }
    friend constexpr T operator+(T a, T b)
    {
        return FromRaw(FixedPointDetail::Wrap(int64_t(a.m_nRaw) + b.m_nRaw));
    }
    friend constexpr T operator-(T a, T b)
    {
        return FromRaw(FixedPointDetail::Wrap(int64_t(a.m_nRaw) - b.m_nRaw));
    }
    friend constexpr T operator*(T a, int b)
    {
        return FromRaw(FixedPointDetail::Wrap(int64_t(a.m_nRaw) * b));
    }
    friend constexpr T operator*(int a, T b) { return b * a; }
    friend constexpr T operator/(T a, int b)
    {
        return FromRaw(FixedPointDetail::Saturate(FixedPointDetail::SafeDivide(a.m_nRaw, b)));
    }

    T& operator+=(T b) { return Self() = Self() + b; }
    T& operator-=(T b) { return Self() = Self() - b; }
    T& operator*=(T b) { return Self() = Self() * b; }
    T& operator/=(T b) { return Self() = Self() / b; }
    T& operator*=(int b) { return Self() = Self() * b; }
    T& operator/=(int b) { return Self() = Self() / b; }

    friend constexpr bool operator==(T a, T b) { return a.m_nRaw == b.m_nRaw; }
    friend constexpr bool operator!=(T a, T b) { return a.m_nRaw != b.m_nRaw; }
    friend constexpr bool operator<(T a, T b) { return a.m_nRaw < b.m_nRaw; }
    friend constexpr bool operator<=(T a, T b) { return a.m_nRaw <= b.m_nRaw; }
    friend constexpr bool operator>(T a, T b) { return a.m_nRaw > b.m_nRaw; }
    friend constexpr bool operator>=(T a, T b) { return a.m_nRaw >= b.m_nRaw; }

protected:
    constexpr TFixedPoint() : m_nRaw(0) {}
    T& Self() { return static_cast<T&>(*this); }

    int32_t m_nRaw;
};

class FIXED_FLOAT;

// 16 fraction bits: world positions, speeds, times, scales.
class FIXED_FLOAT_16 : public TFixedPoint<FIXED_FLOAT_16>
{
public:
    constexpr FIXED_FLOAT_16() = default;

    static constexpr FIXED_FLOAT_16 FromInt(int value)
    {
        return FromRaw(FixedPointDetail::Wrap(static_cast<int64_t>(value) * 65536));
    }
    // Rounded half away from zero.
    static constexpr FIXED_FLOAT_16 FromDouble(double value)
    {
        return FromRaw(FixedPointDetail::RoundHalfAway(value * 65536.0));
    }
    static constexpr FIXED_FLOAT_16 FromFixed(FIXED_FLOAT value);

    // Integer part, toward minus infinity.
    constexpr int ToInt() const { return m_nRaw >> 16; }
    constexpr double ToDouble() const { return m_nRaw / 65536.0; }
    constexpr FIXED_FLOAT ToFixed() const;

    // The 64-bit product shifted right by 16, kept to 32 bits.
    friend constexpr FIXED_FLOAT_16 operator*(FIXED_FLOAT_16 a, FIXED_FLOAT_16 b)
    {
        return FromRaw(FixedPointDetail::Wrap((int64_t(a.m_nRaw) * b.m_nRaw) >> 16));
    }
    // ((a << 4) / (b >> 8)) << 4, truncating toward zero: 28 bits of the
    // dividend and the top 24 bits of the divisor, as the game always had.
    friend constexpr FIXED_FLOAT_16 operator/(FIXED_FLOAT_16 a, FIXED_FLOAT_16 b)
    {
        int64_t quotient = FixedPointDetail::ShiftedDivide(a.m_nRaw, b.m_nRaw >> 8);
        return FromRaw(FixedPointDetail::Saturate(quotient * 16));
    }
};

// 8 fraction bits: angles in degrees, drawing coordinates, opacity.
class FIXED_FLOAT : public TFixedPoint<FIXED_FLOAT>
{
public:
    constexpr FIXED_FLOAT() = default;

    static constexpr FIXED_FLOAT FromInt(int value)
    {
        return FromRaw(FixedPointDetail::Wrap(static_cast<int64_t>(value) * 256));
    }
    static constexpr FIXED_FLOAT FromDouble(double value)
    {
        return FromRaw(FixedPointDetail::RoundHalfAway(value * 256.0));
    }

    constexpr int ToInt() const { return m_nRaw >> 8; }
    constexpr double ToDouble() const { return m_nRaw / 256.0; }
    constexpr FIXED_FLOAT_16 To16() const
    {
        return FIXED_FLOAT_16::FromRaw(FixedPointDetail::Wrap(int64_t(m_nRaw) * 256));
    }

    friend constexpr FIXED_FLOAT operator*(FIXED_FLOAT a, FIXED_FLOAT b)
    {
        return FromRaw(FixedPointDetail::Wrap((int64_t(a.m_nRaw) * b.m_nRaw) >> 8));
    }
    // (a << 4) / (b >> 4), truncating toward zero.
    friend constexpr FIXED_FLOAT operator/(FIXED_FLOAT a, FIXED_FLOAT b)
    {
        return FromRaw(FixedPointDetail::Saturate(FixedPointDetail::ShiftedDivide(a.m_nRaw, b.m_nRaw >> 4)));
    }
};

// Stored as 4-byte integers and copied word by word by the containers.
static_assert(sizeof(FIXED_FLOAT_16) == 4 && sizeof(FIXED_FLOAT) == 4, "one raw int each");
static_assert(std::is_trivially_copyable<FIXED_FLOAT_16>::value &&
                  std::is_trivially_copyable<FIXED_FLOAT>::value,
              "plain values");

constexpr FIXED_FLOAT_16 FIXED_FLOAT_16::FromFixed(FIXED_FLOAT value)
{
    return value.To16();
}
// The same real value, truncated toward minus infinity to 8 fraction bits.
constexpr FIXED_FLOAT FIXED_FLOAT_16::ToFixed() const
{
    return FIXED_FLOAT::FromRaw(m_nRaw >> 8);
}

// A direction, offset or velocity.
struct TVector2D_16
{
    FIXED_FLOAT_16 x;
    FIXED_FLOAT_16 y;

    constexpr TVector2D_16() = default;
    constexpr TVector2D_16(FIXED_FLOAT_16 vx, FIXED_FLOAT_16 vy) : x(vx), y(vy) {}

    // Length through the 16.16 sum of squares; above 181.0 in |x| + |y| both
    // components are first scaled down by 128 so the squares stay in range.
    // Saturates at the largest 16.16 value.
    FIXED_FLOAT_16 Length() const;
    // Scales to length 1.0; a zero vector is left unchanged.
    void Normalize();

    TVector2D_16& operator+=(const TVector2D_16& b)
    {
        x += b.x;
        y += b.y;
        return *this;
    }
    TVector2D_16& operator-=(const TVector2D_16& b)
    {
        x -= b.x;
        y -= b.y;
        return *this;
    }
    friend TVector2D_16 operator+(TVector2D_16 a, const TVector2D_16& b) { return a += b; }
    friend TVector2D_16 operator-(TVector2D_16 a, const TVector2D_16& b) { return a -= b; }
    friend TVector2D_16 operator*(const TVector2D_16& a, FIXED_FLOAT_16 s)
    {
        return TVector2D_16(a.x * s, a.y * s);
    }
    TVector2D_16 operator-() const { return TVector2D_16(-x, -y); }
    friend bool operator==(const TVector2D_16& a, const TVector2D_16& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const TVector2D_16& a, const TVector2D_16& b) { return !(a == b); }
};

// The raw 64-bit length of a vector by the rule of TVector2D_16::Length;
// path code measures its segments with it too.
int64_t VectorLengthRaw(int32_t x, int32_t y);

struct TRect2D_16
{
    FIXED_FLOAT_16 x;
    FIXED_FLOAT_16 y;
    FIXED_FLOAT_16 width;
    FIXED_FLOAT_16 height;
};

struct TRect2D
{
    FIXED_FLOAT x;
    FIXED_FLOAT y;
    FIXED_FLOAT width;
    FIXED_FLOAT height;
};

struct TCoordRect2D
{
    int x;
    int y;
    int width;
    int height;
};

struct TCoord2D
{
    int x;
    int y;
};

// All four edges count as inside; a negative size contains nothing.
int PtInRect(int x, int y, const TRect2D* rect);
int PtInRect(int x, int y, const TRect2D_16* rect);
int PtInRect(int x, int y, const TCoordRect2D* rect);

// The ELF hash over signed bytes, kept to 31 bits. The resource pack's name
// index uses it, so the two must agree byte for byte.
int GetHashCode(const char* text);

// arctan(i / 40) in whole degrees.
extern const int AtanDegree2[41];
// Direction of (x, y) in whole degrees, counter-clockwise from +x with y up:
// the +x axis itself answers 360, (0, 0) answers 270.
int fast_atan2(int x, int y);

int IsPenSupported();
int IsDeviceOEMStringEqual(const char* text);
// The first four bytes as a little-endian int ("APPS" is 0x53505041); 0 for
// null. A shorter text counts its missing bytes as 0.
int Convert4CharToInt(const char* text);
