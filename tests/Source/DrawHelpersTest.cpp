/*
 * Checks the drawing helpers that work without GL: the eased curve, point rotation, number
 * grouping and the clipped bitmap copy. The first three run tables of inputs and compare raw 16.16
 * values or text exactly, so a change in rounding shows up as a failure. The copy tests share a
 * fixture with a blank target and an icon whose pixels name their own row, which lets one pixel
 * tell both whether something was drawn and which source row it came from.
 */
#include "DrawHelpers.h"

#include "QuandelImageRotatorScaler.h"
#include "WinDibBitmap.h"
#include "src/GLTestGame.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace
{

FIXED_FLOAT_16 F16(double v)
{
    return FIXED_FLOAT_16::FromDouble(v);
}

TEST(SCurve16, RisesFromZeroToOneAndBackEveryTwo)
{
    CQuandelImageRotatorScaler rotator(nullptr, 36000);
    ASSERT_EQ(1, rotator.Initialize());
    struct Case
    {
        double t;
        int expected;
    };
    // The curve is even and has period 2, so -3.5 reads the same as 0.5 and gives 32768.
    const Case cases[] = {
        {0.0, 0},
        {0.5, 32768},
        {1.0, 65536},
        {1.5, 32768},
        {2.0, 0},
        // Beyond one period the curve repeats rather than reading past the
        // sine table.
        {3.0, 65536},
        {5.0, 65536},
        {-1.0, 65536},
        {-3.5, 32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, SCurve16(F16(c.t), &rotator).Raw()) << c.t;
    const int quarter = SCurve16(F16(0.25), &rotator).Raw();
    EXPECT_GT(quarter, 0);
    // A straight line would give 16384 at 0.25. Staying below it shows that the curve starts
    // slowly.
    EXPECT_LT(quarter, 32768 / 2);
    // Time 1.0 is the peak, so the 0 here comes from the missing rotator and not from the curve.
    EXPECT_EQ(0, SCurve16(F16(1.0), nullptr).Raw());
}

TEST(RotatePoint, TurnsCounterClockwiseAboutTheCentre)
{
    struct Case
    {
        double cx, cy, x, y, angle;
        int outX, outY;
    };
    // The point is an offset from the centre, which is added after the turn: (1, 0) turned by 270
    // is (0, -1), and about (3, 4) that lands on (3, 3).
    const Case cases[] = {
        {0, 0, 1, 0, 90, 0, 65536},
        {0, 0, 1, 0, 180, -65536, 0},
        {0, 0, 0, 2, 90, -131072, 0},
        {10, -5, 1, 0, 0, 10 * 65536 + 65536, -5 * 65536},
        {3, 4, 1, 0, 270, 3 * 65536, 3 * 65536},
    };
    for (const Case& c : cases)
    {
        FIXED_FLOAT_16 x, y;
        RotatePoint(F16(c.cx), F16(c.cy), F16(c.x), F16(c.y), F16(c.angle), x, y);
        EXPECT_EQ(c.outX, x.Raw()) << c.angle;
        EXPECT_EQ(c.outY, y.Raw()) << c.angle;
    }
}

TEST(FormatWithCommas, GroupsDigitsByThreeAndKeepsTheSignInFront)
{
    struct Case
    {
        int value;
        const char* text;
    };
    // The sign must not count as a digit, or -123456 would become "-,123,456". INT_MIN has no
    // positive counterpart in an int, so a plain negation would overflow.
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {-999, "-999"},
        {-1000, "-1,000"},
        {1234567, "1,234,567"},
        {-123456, "-123,456"},
        {100000, "100,000"},
        {INT_MIN, "-2,147,483,648"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, FormatWithCommas(c.value).GetDataConst()) << c.value;
}

class ClippedCopy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pTarget = std::make_unique<CWinDibBitmap>(&m_Game);
        m_pTarget->SetBits(MakeColourPlane(480, 320, [](int, int) { return 0; }), 480, 320);
        // Each row of the icon carries its row number (plus one) in blue.
        m_pIcon = std::make_unique<CWinDibBitmap>(&m_Game);
        m_pIcon->SetBits(MakeColourPlane(40, 40, [](int, int y) { return y + 1; }), 40, 40);
    }
    // Rows are 480 pixels apart and nothing checks the range, so callers must stay inside 480 x
    // 320.
    unsigned short At(int x, int y) const { return m_pTarget->GetBits()[y * 480 + x]; }

    CGLTestGame m_Game;
    std::unique_ptr<CWinDibBitmap> m_pTarget;
    std::unique_ptr<CWinDibBitmap> m_pIcon;
};

TEST_F(ClippedCopy, IconReachingAboveTheClipKeepsOnlyItsLowerRows)
{
    // The clip is x, y, width and height: it covers rows 48 to 247, since 48 + 200 = 248 is
    // already outside.
    const TCoordRect2D clip = {0, 48, 480, 200};
    BitBlt_Clipped(m_pTarget.get(), m_pIcon.get(), 90, 30, 0, clip);
    EXPECT_EQ(0, At(90, 47));
    EXPECT_EQ(19, At(90, 48));  // row 18
    EXPECT_EQ(40, At(129, 69)); // row 39
    EXPECT_EQ(0, At(90, 70));
    EXPECT_EQ(0, At(130, 60));
}

TEST_F(ClippedCopy, IconOutsideTheClipDrawsNothingAndOneInsideDrawsWhole)
{
    const TCoordRect2D clip = {0, 48, 480, 200};
    BitBlt_Clipped(m_pTarget.get(), m_pIcon.get(), 90, 0, 0, clip);
    for (int y = 0; y < 320; y++)
        ASSERT_EQ(0, At(100, y)) << y;
    BitBlt_Clipped(m_pTarget.get(), m_pIcon.get(), 10, 100, 0, clip);
    EXPECT_EQ(1, At(10, 100));
    EXPECT_EQ(40, At(49, 139));
    // Cut on the right and at the bottom.
    BitBlt_Clipped(m_pTarget.get(), m_pIcon.get(), 460, 230, 0, clip);
    // The icon would reach x 500 and y 270. The last pixel kept is (479, 247), from icon row 17,
    // which holds 18.
    EXPECT_EQ(1, At(460, 230));
    EXPECT_EQ(18, At(479, 247));
    EXPECT_EQ(0, At(470, 248));
}

} // namespace
