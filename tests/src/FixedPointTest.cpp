/*
 * Pins down the fixed-point types, the vectors built on them and the small integer helpers beside
 * them. Most tests walk a table of inputs with expected results, often as raw integers, so a
 * change in rounding shows even where the real value is nearly the same. Division is also compared
 * with a plain 32-bit formula written out here, and the angle function with the standard atan2.
 * Raw 65536 is 1.0 in 16.16, and raw 256 is 1.0 in 24.8.
 */
#include "FixedPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

FIXED_FLOAT_16 F16(int32_t raw)
{
    return FIXED_FLOAT_16::FromRaw(raw);
}

FIXED_FLOAT F8(int32_t raw)
{
    return FIXED_FLOAT::FromRaw(raw);
}

TEST(FixedPointTest, SixteenSixteenMultiplyAndDivide)
{
    struct Case
    {
        int32_t a;
        int32_t b;
        int32_t product;
        int32_t quotient;
    };
    // Quotients lose low bits because the divisor is first shifted right by 8 and the result
    // multiplied by 16. For 1.0 / 3.0 that is 1048576 / 768 = 1365, times 16 = 21840, where the
    // exact third would be 21845.
    const Case cases[] = {
        {98304 /* 1.5 */, 147456 /* 2.25 */, 221184 /* 3.375 */, 43680},
        {196608 /* 3.0 */, 131072 /* 2.0 */, 393216, 98304 /* 1.5 */},
        {65536 /* 1.0 */, 196608 /* 3.0 */, 196608, 21840 /* not 21845 */},
        {-65536, 196608, -196608, -21840 /* toward zero */},
        {-196608, -131072, 393216, 98304},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.product, (F16(c.a) * F16(c.b)).Raw()) << c.a << " * " << c.b;
        EXPECT_EQ(c.quotient, (F16(c.a) / F16(c.b)).Raw()) << c.a << " / " << c.b;
    }
}

// The plain 32-bit formula; false where one of its shifts overflows.
bool Divide16With32Bits(int32_t a, int32_t b, int32_t& result)
{
    // The divisor must not lie in 0 to 255, as the shift would turn it into zero. The largest
    // dividend used, 134217727, times 16 is 2147483632 and just fits.
    int32_t quotient = (a * 16) / (b >> 8); // every dividend here is below 2048.0
    // Tests the range before multiplying by 16, since signed overflow is undefined. 65536 / 256
    // gives 1048576 and passes; 134217727 / 256 gives 2147483632 and does not.
    if (quotient > (INT32_MAX >> 4) || quotient < (INT32_MIN >> 4))
        return false;
    result = quotient * 16;
    return true;
}

TEST(FixedPointTest, DivisionMatchesTheThirtyTwoBitFormulaWhereItHolds)
{
    const int32_t dividends[] = {1, 255, 65536, -65536, 1234567, -7654321, 134217727 /* just under 2048.0 */};
    const int32_t divisors[] = {256, -256, 65536, 3 * 65536, -1000000, 99999999, INT32_MAX};
    for (int32_t a : dividends)
        for (int32_t b : divisors)
        {
            int32_t expected = 0;
            // Only the dividend 134217727 with the divisors 256 and -256 is skipped here.
            if (Divide16With32Bits(a, b, expected))
            {
                EXPECT_EQ(expected, (F16(a) / F16(b)).Raw()) << a << " / " << b;
            }
        }
}

TEST(FixedPointTest, DivisionBeyondTheOldRangeKeepsItsSign)
{
    // 3000.0 / 5000.0 overflowed the 32-bit shift; now it is 0.6.
    FIXED_FLOAT_16 q = FIXED_FLOAT_16::FromInt(3000) / FIXED_FLOAT_16::FromInt(5000);
    // The tolerance leaves room for the lost low bits: the same formula in wider integers gives
    // 39312, which is about 0.59985.
    EXPECT_NEAR(0.6, q.ToDouble(), 0.001);
    FIXED_FLOAT_16 n = FIXED_FLOAT_16::FromInt(-3000) / FIXED_FLOAT_16::FromInt(5000);
    EXPECT_NEAR(-0.6, n.ToDouble(), 0.001);
    // A result past the range saturates rather than wrapping.
    EXPECT_EQ(INT32_MAX, (FIXED_FLOAT_16::FromInt(30000) / F16(256)).Raw());
    // The true quotient is -7680000, far below the -32768 that 16.16 can hold.
    EXPECT_EQ(INT32_MIN, (FIXED_FLOAT_16::FromInt(-30000) / F16(256)).Raw());
    // A divisor below 1/256 would have trapped.
    EXPECT_EQ(INT32_MAX, (FIXED_FLOAT_16::FromInt(1) / F16(100)).Raw());
    // Zero over zero has to be 0, not the saturated value a positive dividend gets from a divisor
    // this small.
    EXPECT_EQ(0, (F16(0) / F16(0)).Raw());
}

TEST(FixedPointTest, TwentyFourEightMultiplyAndDivide)
{
    struct Case
    {
        int32_t a;
        int32_t b;
        int32_t product;
        int32_t quotient;
    };
    // No low bits are dropped from the divisor here: 255.0 / 33.0 is 65280 * 256 / 8448 = 1978.18,
    // cut to 1978.
    const Case cases[] = {
        {65280 /* 255.0 */, 8448 /* 33.0 */, 2154240, 1978 /* 7.7265625 */},
        {384 /* 1.5 */, 576 /* 2.25 */, 864, 170},
        {-512, 256, -512, -512},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.product, (F8(c.a) * F8(c.b)).Raw()) << c.a << " * " << c.b;
        EXPECT_EQ(c.quotient, (F8(c.a) / F8(c.b)).Raw()) << c.a << " / " << c.b;
    }
}

TEST(FixedPointTest, Conversions)
{
    EXPECT_EQ(5 << 16, FIXED_FLOAT_16::FromInt(5).Raw());
    EXPECT_EQ(-2, FIXED_FLOAT_16::FromRaw(-65537).ToInt()); // toward minus infinity
    EXPECT_EQ(98304, FIXED_FLOAT_16::FromDouble(1.5).Raw());
    // -0.05 * 65536 is -3276.8, so plain truncation would give -3276 and fail.
    EXPECT_EQ(-3277, FIXED_FLOAT_16::FromDouble(-0.05).Raw());
    EXPECT_EQ(384, FIXED_FLOAT::FromDouble(1.5).Raw());
    EXPECT_EQ(INT32_MAX, FIXED_FLOAT_16::FromDouble(1e12).Raw());
    EXPECT_EQ(INT32_MIN, FIXED_FLOAT_16::FromDouble(-1e12).Raw());
    // NaN has no integer value, and converting it directly is undefined in C++, so 0 is the fixed
    // answer.
    EXPECT_EQ(0, FIXED_FLOAT_16::FromDouble(std::nan("")).Raw());
    // The same real value is 256 times larger in 16.16.
    EXPECT_EQ(98304, FIXED_FLOAT::FromRaw(384).To16().Raw());
    EXPECT_EQ(384, FIXED_FLOAT_16::FromRaw(98304).ToFixed().Raw());
    EXPECT_EQ(3 * 65536, (FIXED_FLOAT_16::FromInt(1) * 3).Raw());
    EXPECT_EQ(-32768, (FIXED_FLOAT_16::FromInt(-1) / 2).Raw());
}

TEST(VectorTest, LengthAndNormalize)
{
    struct Case
    {
        double x;
        double y;
        double length;
        double nx;
        double ny;
    };
    const Case cases[] = {
        {3, 4, 5, 0.6, 0.8},
        {-3, 4, 5, -0.6, 0.8},
        {200, 0, 200, 1, 0}, // scaled path
        {0, -200, 200, 0, -1},
        {3000, 4000, 5000, 0.6, 0.8}, // overflowed the 32-bit division
        {-2047, -2047, 2894.8, -0.7071, -0.7071},
        {30000, -1, 30000, 1, 0},
        {120, 60, 134.16, 0.8944, 0.4472},
    };
    for (const Case& c : cases)
    {
        TVector2D_16 v(FIXED_FLOAT_16::FromDouble(c.x), FIXED_FLOAT_16::FromDouble(c.y));
        // The tolerance is 0.2 percent of the length, 10 for a length of 5000. The length has to
        // be read first, because Normalize changes the vector in place.
        EXPECT_NEAR(c.length, v.Length().ToDouble(), c.length * 0.002) << c.x << ", " << c.y;
        v.Normalize();
        EXPECT_NEAR(c.nx, v.x.ToDouble(), 0.002) << c.x << ", " << c.y;
        EXPECT_NEAR(c.ny, v.y.ToDouble(), 0.002) << c.x << ", " << c.y;
    }
}

TEST(VectorTest, NormalizeExactValues)
{
    struct Case
    {
        int32_t x;
        int32_t y;
        int32_t nx;
        int32_t ny;
    };
    // The exact values come from the coarse division: for (3, 4), 196608 * 16 / 1280 = 2457, times
    // 16 = 39312. (3000, 4000) must give the same raw pair, so scaling may not cost further bits.
    const Case cases[] = {
        {196608, 262144, 39312, 52416},       // (3, 4)
        {13107200, 0, 65536, 0},              // (200, 0)
        {196608000, 262144000, 39312, 52416}, // (3000, 4000)
        {0, 0, 0, 0},                         // zero stays zero
        {100, 0, 100, 0},                     // length rounds to 0: unchanged
    };
    for (const Case& c : cases)
    {
        TVector2D_16 v(F16(c.x), F16(c.y));
        v.Normalize();
        EXPECT_EQ(c.nx, v.x.Raw()) << c.x << ", " << c.y;
        EXPECT_EQ(c.ny, v.y.Raw()) << c.x << ", " << c.y;
    }
    EXPECT_EQ(327680, TVector2D_16(F16(196608), F16(262144)).Length().Raw());
    EXPECT_EQ(13107200, TVector2D_16(F16(13107200), F16(0)).Length().Raw());
}

TEST(PtInRectTest, EdgesAreInsideOneUnitBeyondIsNot)
{
    struct Case
    {
        int x;
        int y;
        int expected;
    };
    // The rectangle (10, 20, 30, 40) in each of the three kinds.
    const Case cases[] = {
        {10, 20, 1}, {40, 20, 1}, {10, 60, 1}, {40, 60, 1}, {25, 40, 1},    {9, 40, 0},
        {41, 40, 0}, {25, 19, 0}, {25, 61, 0}, {-5, -5, 0}, {40000, 40, 0},
    };
    // The last two numbers are width and height, so the far edges are at 10 + 30 = 40 and 20 + 40
    // = 60, both still inside.
    TCoordRect2D coord{10, 20, 30, 40};
    TRect2D screen{FIXED_FLOAT::FromInt(10), FIXED_FLOAT::FromInt(20), FIXED_FLOAT::FromInt(30),
                   FIXED_FLOAT::FromInt(40)};
    TRect2D_16 world{FIXED_FLOAT_16::FromInt(10), FIXED_FLOAT_16::FromInt(20), FIXED_FLOAT_16::FromInt(30),
                     FIXED_FLOAT_16::FromInt(40)};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, PtInRect(c.x, c.y, &coord)) << c.x << ", " << c.y;
        EXPECT_EQ(c.expected, PtInRect(c.x, c.y, &screen)) << c.x << ", " << c.y;
        EXPECT_EQ(c.expected, PtInRect(c.x, c.y, &world)) << c.x << ", " << c.y;
    }
    // The point (8, 12) lies between the edges x = 5 and x = 10, yet a negative width contains
    // nothing.
    TCoordRect2D negative{10, 10, -5, 5};
    EXPECT_EQ(0, PtInRect(8, 12, &negative));
    EXPECT_EQ(0, PtInRect(8, 12, static_cast<TCoordRect2D*>(nullptr)));
}

TEST(GetHashCodeTest, KnownValues)
{
    struct Case
    {
        const char* text;
        int hash;
    };
    // Each character is added to 16 times the hash so far: "ab" is 97 * 16 + 98 = 1650, and "abc"
    // is 1650 * 16 + 99 = 26499. "bR" is 98 * 16 + 82 = 1650 too, so equal hashes do not prove
    // equal texts.
    const Case cases[] = {
        {"", 0},      {"abc", 26499}, {"\xE9", 268435225}, // signed bytes: E9 counts as -23
        {"ab", 1650}, {"bR", 1650},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.hash, GetHashCode(c.text)) << c.text;
    }
    EXPECT_EQ(0, GetHashCode(nullptr));
    // Long texts push bits through the top nibble; the result stays 31-bit.
    std::string longName(500, '\xF7');
    EXPECT_GE(GetHashCode(longName.c_str()), 0);
}

TEST(FastAtan2Test, AxesAndDiagonals)
{
    struct Case
    {
        int x;
        int y;
        int degrees;
    };
    // Due east with y exactly 0 answers 360, not 0, while a small positive y can round down to 0.
    // Callers must therefore accept both ends of the range 0 to 360. The octant cases mirror one
    // another: 14 gives 90 - 14 = 76, 180 - 14 = 166 and 360 - 14 = 346.
    const Case cases[] = {
        {1, 0, 360},
        {0, 0, 270},
        {0, 5, 90},
        {0, -5, 270},
        {-1, 0, 180},
        {1, 1, 45},
        {-1, -1, 225},
        {-1, 1, 135},
        {1, -1, 315},
        {100, 1, 0 /* a small positive y */},
        {40, 1, 1},
        // One case per octant.
        {40, 10, 14},
        {10, 40, 76},
        {-10, 40, 104},
        {-40, 10, 166},
        {-40, -10, 194},
        {-10, -40, 256},
        {10, -40, 284},
        {40, -10, 346},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.degrees, fast_atan2(c.x, c.y)) << c.x << ", " << c.y;
}

TEST(FastAtan2Test, LargeComponentsStayInRange)
{
    // Particle velocities arrive as 16.16 values; the ratio times 40 used
    // to overflow above about 819.0.
    const int32_t big = FIXED_FLOAT_16::FromInt(1000).Raw();
    struct Case
    {
        int x;
        int y;
        int degrees;
    };
    // The true angle of (big, big / 2) is 26.57, cut to 26, and its mirror answers 90 - 26 = 64
    // rather than 63. INT32_MIN is included because its absolute value does not fit in 32 bits.
    const Case cases[] = {
        {big, big, 45},      {-big, big, 135},    {-big, -big, 225},          {big, -big, 315},
        {big, big / 2, 26},  {big / 2, big, 64},  {INT32_MAX, INT32_MAX, 45}, {INT32_MIN, INT32_MIN, 225},
        {INT32_MIN, 1, 180}, {1, INT32_MIN, 270},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.degrees, fast_atan2(c.x, c.y)) << c.x << ", " << c.y;
}

TEST(FastAtan2Test, FollowsTheTableEverywhere)
{
    // Sweep a circle: every answer is within a degree or two of atan2.
    for (int step = 0; step < 720; step++)
    {
        // Half-degree steps: 720 of them make one full turn.
        double angle = step * M_PI / 360.0;
        int x = static_cast<int>(std::lround(std::cos(angle) * 1000.0));
        int y = static_cast<int>(std::lround(std::sin(angle) * 1000.0));
        int result = fast_atan2(x, y);
        ASSERT_GE(result, 0);
        ASSERT_LE(result, 360);
        double expected = std::atan2(y, x) * 180.0 / M_PI;
        // Moves atan2's range to above 0 and up to 360, so due east is 360 here as well.
        if (expected <= 0)
            expected += 360.0;
        double difference = std::fabs(result - expected);
        // Measures the short way round the circle: an answer of 0 against an expected 359.5
        // differs by 0.5, not 359.5.
        difference = std::fmin(difference, 360.0 - difference);
        EXPECT_LE(difference, 2.5) << x << ", " << y;
    }
}

TEST(SmallMathTest, DeviceAnswersAndFourCharacterCodes)
{
    EXPECT_EQ(1, IsPenSupported());
    EXPECT_EQ(0, IsDeviceOEMStringEqual("anything"));
    // The first character goes into the lowest byte: 'A' is 0x41 and 'S', the fourth, is 0x53 at
    // the top. A fifth character is ignored, and missing ones leave zero bytes.
    EXPECT_EQ(0x53505041, Convert4CharToInt("APPS"));
    EXPECT_EQ(0x53505041, Convert4CharToInt("APPSE"));
    EXPECT_EQ(0x4241, Convert4CharToInt("AB"));
    EXPECT_EQ(0, Convert4CharToInt(nullptr));
}

} // namespace
