/*
 * Draws small bitmaps into small RGB565 targets with the software rotator and compares single
 * pixels or whole pictures. The early tests pin the angle tables and the arithmetic of position,
 * scale, alpha and tint at angle zero, where results can be worked out by hand. Later ones turn,
 * mirror, clip and move the origin, often by comparing two draws that must agree. The last test
 * runs random draws through the fast paths and the reference loops and requires equal targets. The
 * tables must be initialised before a rotator draws.
 */
#include "QuandelImageRotatorScaler.h"

#include "Rgb565.h"
#include "WinDibBitmap.h"
#include "src/DrawingTestGame.h"
#include "src/SolidBitmapTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{

// Positions carry 8 fractional bits, so one pixel is 256 raw and half a pixel is 128.
FIXED_FLOAT Px(double pixels)
{
    return FIXED_FLOAT::FromDouble(pixels);
}
// Angles use the same type as positions, 256 raw to the degree, so a full turn is 92160. The
// separate name only shows the unit at the call.
FIXED_FLOAT Degrees(double degrees)
{
    return FIXED_FLOAT::FromDouble(degrees);
}
// Scales have 16 fractional bits, unlike positions and angles: 65536 is natural size and 32768 is
// half.
FIXED_FLOAT_16 Scale(int raw)
{
    return FIXED_FLOAT_16::FromRaw(raw);
}
const FIXED_FLOAT_16 kNatural = FIXED_FLOAT_16::FromRaw(65536);

// Copies the whole buffer as one run, which relies on rows following each other without padding.
std::vector<uint16_t> Pixels(const CWinDibBitmap& bitmap)
{
    return std::vector<uint16_t>(bitmap.GetBits(), bitmap.GetBits() + bitmap.pixelWidth * bitmap.pixelHeight);
}

// Each test gets its own game and rotator, so a changed quality, orientation or renderer type does
// not carry over to the next one.
class RotatorTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(1, rotator.Initialize()); }

    // Takes coordinates in the stored frame and does no range check, so callers must stay inside
    // the bitmap.
    uint16_t At(const CWinDibBitmap& bitmap, int x, int y) const
    {
        return bitmap.GetBits()[y * bitmap.pixelWidth + x];
    }

    DrawingTestGame game;
    // 36000 table entries make one entry a hundredth of a degree. The game is declared first
    // because the rotator is built from its address.
    CQuandelImageRotatorScaler rotator{&game, 36000};
};

TEST_F(RotatorTest, TablesHoldRoundedSinesAndCosines)
{
    struct Case
    {
        int index;
        int sin256, cos256, sin65536, cos65536;
    };
    // The 45 degree row shows that entries are rounded and not cut off: 0.70711 times 65536 is
    // 46340.95, stored as 46341. The negative rows show the same rounding away from zero.
    const Case cases[] = {
        {0, 0, 256, 0, 65536},       {4500, 181, 181, 46341, 46341},      {9000, 256, 0, 65536, 0},
        {18000, 0, -256, 0, -65536}, {22500, -181, -181, -46341, -46341}, {27000, -256, 0, -65536, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.sin256, rotator.sinTable256[c.index]);
        EXPECT_EQ(c.cos256, rotator.cosTable256[c.index]);
        EXPECT_EQ(c.sin65536, rotator.sinTable65536[c.index]);
        EXPECT_EQ(c.cos65536, rotator.cosTable65536[c.index]);
    }
    // The factor turns a raw angle into an index and follows the table size: 36000 * 256 / 360 is
    // 25600, and a table of 360 entries gives 256.
    EXPECT_EQ(25600, rotator.indexFactor);
    EXPECT_EQ(256, CQuandelImageRotatorScaler(&game, 360).indexFactor);
    EXPECT_EQ(2, rotator.quality);
}

// The index is the raw angle times the factor, divided by 65536 and rounded down. One degree gives
// 256 * 25600 / 65536 = 100. The largest angle under a full turn, 92159, gives 35999.6 and so
// 35999, which is still inside the table; rounding up would step past its end.
TEST_F(RotatorTest, LookupIndexIsHundredthsOfADegree)
{
    struct Case
    {
        int angle, index;
    };
    // 84000 (328.125 degrees) times 25600 no longer fits 32 bits.
    const Case cases[] = {{0, 0}, {256, 100}, {23040, 9000}, {46080, 18000}, {84000, 32812}, {92159, 35999}};
    for (const Case& c : cases)
        EXPECT_EQ(c.index, rotator.GetLookupIndex(FIXED_FLOAT::FromRaw(c.angle))) << c.angle;
}

// A 4 x 3 source of distinct colours, one with an odd green.
std::unique_ptr<CWinDibBitmap> Pattern(CGameBase* game, int alpha)
{
    auto source = Solid(game, 4, 3, 0, alpha);
    // Red is odd and so not zero, which keeps every pixel different from black and lets tests
    // count drawn pixels. Green comes out even here, so its lowest bit is clear.
    for (int i = 0; i < 12; i++)
        source->GetBits()[i] = C(2 * i + 1, 4 * i + 2, 31 - 2 * i);
    // Column 1, row 1 has green 21. It is the one pixel that changes when a draw drops the lowest
    // green bit, and it lies within the part that every quality shows.
    source->GetBits()[5] = C(9, 21, 3);
    return source;
}

TEST_F(RotatorTest, AngleZeroOnWholePixelsCopiesAtEachQuality)
{
    struct Case
    {
        int quality;
        int columns, rows;    // the part of the source that appears
        bool greenLowBitKept; // the 16-step filter keeps five bits of green
    };
    // The two lower qualities leave out the last column and the last row of the source, so only 3
    // x 2 of the 4 x 3 pixels appear.
    const Case cases[] = {{2, 4, 3, true}, {1, 3, 2, false}, {0, 3, 2, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.quality);
        rotator.SetQuality(c.quality);
        auto source = Pattern(&game, 255);
        auto target = Solid(&game, 12, 10, kBlack, -1);
        // Centre (6, 4.5): the source's top-left corner on pixel (4, 3).
        rotator.DrawRotatedBitmap(source.get(), target.get(), Px(6), Px(4.5), Degrees(0), kNatural, 0);
        for (int y = 0; y < 10; y++)
        {
            for (int x = 0; x < 12; x++)
            {
                // Target coordinates taken back to the source. Pixels outside the visible part
                // must keep the black fill, which also catches draws that spill over.
                int col = x - 4, row = y - 3;
                uint16_t expected = kBlack;
                if (col >= 0 && col < c.columns && row >= 0 && row < c.rows)
                {
                    expected = source->GetBits()[row * 4 + col];
                    // Bit 5 is the lowest of the six green bits in RGB565, so a green of 21 is
                    // expected as 20.
                    if (!c.greenLowBitKept)
                        expected &= ~0x20;
                }
                EXPECT_EQ(expected, At(*target, x, y)) << x << "," << y;
            }
        }
    }
}

// At centre 12 the four columns lie on pixels 10 to 13. At 12.5 the left edge falls at 10.5, so
// pixels 10 and 14 are half covered and the image touches five columns. White at coverage 127 over
// black gives 31 * 127 / 255 = 15 for red and blue and 63 * 127 / 255 = 31 for green.
TEST_F(RotatorTest, HalfPixelShiftShowsASoftRim)
{
    auto source = Solid(&game, 4, 2, kWhite, 255);
    struct Case
    {
        double x;
        std::vector<uint16_t> row; // target pixels 9..15 of row 2
    };
    const uint16_t half = C(15, 31, 15); // coverage 127
    const Case cases[] = {
        {12.0, {kBlack, kWhite, kWhite, kWhite, kWhite, kBlack, kBlack}},
        {12.5, {kBlack, half, kWhite, kWhite, kWhite, half, kBlack}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        auto target = Solid(&game, 20, 6, kBlack, -1);
        rotator.DrawRotatedBitmap(source.get(), target.get(), Px(c.x), Px(3), Degrees(0), kNatural, 0);
        for (int row = 2; row <= 3; row++)
            for (int i = 0; i < 7; i++)
                EXPECT_EQ(c.row[i], At(*target, 9 + i, row)) << "pixel " << 9 + i << " row " << row;
    }
}

TEST_F(RotatorTest, ScaleLimits)
{
    struct Case
    {
        int scale;
        bool draws;
    };
    // The smallest scale that draws is 4096, a sixteenth. Anything under it, zero and negative
    // scales included, leaves the target untouched.
    const Case cases[] = {{4095, false},   {4096, true},  {0, false},
                          {-65536, false}, {65536, true}, {131072, true}};
    auto source = Solid(&game, 16, 16, kWhite, 255);
    for (const Case& c : cases)
    {
        auto target = Solid(&game, 32, 32, kBlack, -1);
        rotator.DrawRotatedBitmap(source.get(), target.get(), Px(16), Px(16), Degrees(0), Scale(c.scale), 0);
        EXPECT_EQ(c.draws ? kWhite : kBlack, At(*target, 16, 16)) << c.scale;
    }
    // A sixteenth of a 16-pixel image is one pixel.
    auto target = Solid(&game, 32, 32, kBlack, -1);
    rotator.DrawRotatedBitmap(source.get(), target.get(), Px(16), Px(16), Degrees(0), Scale(4096), 0);
    EXPECT_EQ(kBlack, At(*target, 15, 16));
    EXPECT_EQ(kBlack, At(*target, 17, 16));
    // Twice the size covers twice the width.
    target = Solid(&game, 64, 64, kBlack, -1);
    // Sixteen pixels doubled are 32, which centred on 32 reach from 16 to 48.
    rotator.DrawRotatedBitmap(source.get(), target.get(), Px(32), Px(32), Degrees(0), Scale(131072), 0);
    EXPECT_EQ(kWhite, At(*target, 16, 32));
    EXPECT_EQ(kWhite, At(*target, 46, 32));
    EXPECT_EQ(kBlack, At(*target, 14, 32));
}

TEST_F(RotatorTest, FaintAlphaByQuality)
{
    struct Case
    {
        int quality;
        int alphaByte;
        uint16_t expected; // white over black, inside the image
    };
    // At quality 2 an alpha of 200 gives 31 * 200 / 255 = 24 and 63 * 200 / 255 = 49. The 16-step
    // filter turns 200 into 12 steps and works on five bits of green: 31 * 12 / 16 = 23, and green
    // is twice that, 46. One step gives 1, and so green 2.
    const Case cases[] = {
        {2, 8, kBlack},                                   // weighted alpha under 9
        {2, 9, C(1, 2, 1)},      {2, 200, C(24, 49, 24)}, // a plain blend by 200
        {1, 8, kBlack},                                   // the 16-step loops skip 8 and less
        {0, 8, kBlack},          {0, 16, C(1, 2, 1)},     // one step of sixteen
        {1, 200, C(23, 46, 23)},                          // twelve steps of sixteen
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.quality << " " << c.alphaByte);
        rotator.SetQuality(c.quality);
        auto source = Solid(&game, 4, 4, kWhite, c.alphaByte);
        auto target = Solid(&game, 8, 8, kBlack, -1);
        rotator.DrawRotatedBitmap(source.get(), target.get(), Px(4), Px(4), Degrees(0), kNatural, 0);
        // The image covers pixels 2 to 5, so (3, 3) is clear of the rim and within the smaller
        // area of the lower qualities.
        EXPECT_EQ(c.expected, At(*target, 3, 3));
    }
}

TEST_F(RotatorTest, FadeTintSolidAndAdditiveForms)
{
    enum Form
    {
        Faded,
        Tinted,
        Solid_,
        Added
    };
    // A negative alpha fades: it is added to 255, so -100 leaves 155. Zero and the small positive
    // values used here mean no fade.
    struct Case
    {
        const char* name;
        Form form;
        int alphaPlane; // -1: none
        unsigned char r, g, b;
        int alpha;
        uint16_t dst, expected;
    };
    // The fade to 155 gives 31 * 155 / 255 = 18 and 63 * 155 / 255 = 38. A tint is applied before
    // the fade: green 63 at tint 128 becomes 31, then 18. Tinted and additive draws lose one level
    // per channel even with a white tint, hence 30, 62, 30, while the solid form reaches full
    // strength. Only the additive form draws from a source without an alpha plane, and its sums
    // stop at white instead of wrapping.
    const Case cases[] = {
        {"faded 155", Faded, 255, 0, 0, 0, -100, kBlack, C(18, 38, 18)},
        {"faded 5 is under 9", Faded, 255, 0, 0, 0, -250, kBlack, kBlack},
        {"faded past -254", Faded, 255, 0, 0, 0, -255, kBlack, kBlack},
        {"faded 0 is plain", Faded, 255, 0, 0, 0, 0, kBlack, kWhite},
        {"faded needs alpha", Faded, -1, 0, 0, 0, -100, kBlack, kBlack},
        {"tint white", Tinted, 255, 255, 255, 255, 1, kBlack, C(30, 62, 30)},
        {"tint faded", Tinted, 255, 255, 128, 0, -100, kBlack, C(18, 18, 0)},
        {"tint needs alpha", Tinted, -1, 255, 255, 255, 1, kBlack, kBlack},
        {"solid", Solid_, 255, 255, 0, 255, 5, kBlack, C(31, 0, 31)},
        {"solid faded", Solid_, 255, 255, 0, 255, -100, kBlack, C(18, 0, 18)},
        {"add white", Added, 255, 255, 255, 255, 1, kBlack, C(30, 62, 30)},
        {"add half tint", Added, 255, 128, 128, 128, 1, kBlack, C(15, 31, 15)},
        {"add without alpha", Added, -1, 255, 255, 255, 0, kBlack, C(30, 62, 30)},
        {"add without alpha faded", Added, -1, 255, 255, 255, -100, kBlack, C(18, 37, 18)},
        {"white stays white", Added, -1, 255, 255, 255, 0, kWhite, kWhite},
    };
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto source = Solid(&game, 4, 4, kWhite, c.alphaPlane);
            auto target = Solid(&game, 8, 8, c.dst, -1);
            IDibBitmap* s = source.get();
            IDibBitmap* t = target.get();
            switch (c.form)
            {
            case Faded:
                rotator.DrawRotatedBitmapTransparent(s, t, Px(4), Px(4), Degrees(0), kNatural, c.alpha, 0);
                break;
            case Tinted:
                rotator.DrawRotatedBitmapMultiply(s, t, Px(4), Px(4), Degrees(0), kNatural, c.r, c.g, c.b,
                                                  c.alpha, 0);
                break;
            case Solid_:
                rotator.DrawRotatedBitmapAlphaChannel(s, t, Px(4), Px(4), Degrees(0), kNatural, c.r, c.g, c.b,
                                                      c.alpha, 0);
                break;
            case Added:
                rotator.DrawRotatedBitmapAdditive(s, t, Px(4), Px(4), Degrees(0), kNatural, c.r, c.g, c.b,
                                                  c.alpha, 0);
                break;
            }
            EXPECT_EQ(c.expected, At(*target, 3, 3));
        }
    }
}

// The solid form takes its colour from the arguments and its coverage from the alpha plane, so it
// must not read the colour bits, which are released here before the draw.
TEST_F(RotatorTest, SolidColourNeedsOnlyTheAlphaPlane)
{
    auto source = Solid(&game, 4, 4, kWhite, 255);
    source->DestroyBits();
    auto target = Solid(&game, 8, 8, kBlack, -1);
    rotator.DrawRotatedBitmapAlphaChannel(source.get(), target.get(), Px(4), Px(4), Degrees(0), kNatural, 0,
                                          255, 0, 1, 0);
    EXPECT_EQ(C(0, 63, 0), At(*target, 3, 3));
}

TEST_F(RotatorTest, HorizontalMirrorOnlyInSoftware)
{
    // Each pixel value is a letter code and the target is filled with dots, so a target row reads
    // as text. An opaque draw at natural size copies the values unblended, which keeps the letters
    // intact.
    auto source = Solid(&game, 4, 1, 0, 255);
    for (int i = 0; i < 4; i++)
        source->GetBits()[i] = static_cast<uint16_t>('a' + i);
    struct Case
    {
        int flags;
        const char* row; // target pixels 1..6
    };
    // Pixels sample at their top-left corners, so the mirrored image lands
    // one pixel to the right of the plain one.
    const Case cases[] = {{0, ".abcd."}, {1, "..dcba"}, {2, ".abcd."}, {3, "..dcba"}};
    for (const Case& c : cases)
    {
        auto target = Solid(&game, 8, 3, '.', -1);
        rotator.DrawRotatedBitmap(source.get(), target.get(), Px(4), Px(1.5), Degrees(0), kNatural, c.flags);
        std::string row;
        for (int x = 1; x <= 6; x++)
            row += static_cast<char>(At(*target, x, 1));
        EXPECT_EQ(c.row, row) << c.flags;
    }
}

// A turn is 92160 raw, so three turns plus 69120 and minus two turns less 23040 both come to 270
// degrees. Without the reduction such angles would index outside the tables. The final comparison
// with 90 degrees shows that the angle matters at all.
TEST_F(RotatorTest, AnglesReduceToOneTurn)
{
    auto source = Pattern(&game, 255);
    auto draw = [&](FIXED_FLOAT angle)
    {
        auto target = Solid(&game, 16, 16, kBlack, -1);
        rotator.DrawRotatedBitmap(source.get(), target.get(), Px(8), Px(8), angle, kNatural, 0);
        return Pixels(*target);
    };
    auto at270 = draw(Degrees(270));
    EXPECT_EQ(at270, draw(Degrees(-90)));
    EXPECT_EQ(at270, draw(FIXED_FLOAT::FromRaw(92160 * 3 + 69120)));
    EXPECT_EQ(at270, draw(FIXED_FLOAT::FromRaw(-92160 * 2 - 23040)));
    EXPECT_NE(at270, draw(Degrees(90)));
}

TEST_F(RotatorTest, QuarterTurnMovesColumnsIntoRows)
{
    auto source = Pattern(&game, 255);
    auto target = Solid(&game, 12, 12, kBlack, -1);
    // Centred on (6.5, 6) every target pixel falls on a whole source pixel:
    // target (i, j) takes source (j - 4, 8 - i).
    rotator.DrawRotatedBitmap(source.get(), target.get(), Px(6.5), Px(6), Degrees(90), kNatural, 0);
    // Twelve drawn pixels means that each source pixel appears once, with no gaps or doubles from
    // rounding.
    int drawn = 0;
    for (int i = 0; i < 144; i++)
        drawn += target->GetBits()[i] != kBlack;
    EXPECT_EQ(12, drawn);
    const uint16_t* bits = source->GetBits();
    // Clockwise: the top row becomes the right-hand column, read downward.
    EXPECT_EQ(bits[0], At(*target, 8, 4));
    // By the mapping above, target (8, 7) takes source (3, 0), which is entry 3, and target (6, 4)
    // takes source (0, 2), which is entry 8. Together the four checks fix all corners, so a turn
    // the other way or a mirrored one fails.
    EXPECT_EQ(bits[3], At(*target, 8, 7));
    EXPECT_EQ(bits[8], At(*target, 6, 4));
    EXPECT_EQ(bits[11], At(*target, 6, 7));
}

TEST_F(RotatorTest, LowestAdditiveLeavesPixelsOutsideTheImage)
{
    rotator.SetQuality(0);
    // Without an alpha plane nothing marks a sample as clear, so the loop itself has to skip the
    // pixels that fall outside the source.
    auto source = Solid(&game, 4, 4, kWhite, -1);
    auto target = Solid(&game, 16, 16, kBlack, -1);
    rotator.DrawRotatedBitmapAdditive(source.get(), target.get(), Px(8), Px(8), Degrees(45), kNatural, 255,
                                      255, 255, 0, 0);
    EXPECT_EQ(C(30, 62, 30), At(*target, 8, 8));
    // The corners of the box lie outside the turned image.
    EXPECT_EQ(kBlack, At(*target, 5, 5));
    EXPECT_EQ(kBlack, At(*target, 10, 5));
    EXPECT_EQ(kBlack, At(*target, 5, 10));
    EXPECT_EQ(kBlack, At(*target, 10, 10));
}

// A draw over the target's edges gives, inside the target, exactly what the
// same draw gives on a target with room around it, where the scale's inverse
// is exact. Other scales step the source position from the clipped corner
// and round differently, so a sample near a texel edge may take the next
// texel: they only have to draw and stay inside the target (the sanitizer
// build watches the writes).
TEST_F(RotatorTest, DrawsClipAtTheTargetEdges)
{
    auto source = Solid(&game, 8, 8, kBlack, 255);
    // Red and blue change by column and green by row, so every source pixel is distinct and none
    // is black. A sample taken from a neighbouring texel therefore shows as a difference.
    for (int i = 0; i < 64; i++)
        source->GetBits()[i] = C(i % 8 * 4 + 3, i / 8 * 8 + 7, 31 - i % 8 * 4);
    struct Case
    {
        int plainScale, additiveScale;
        bool exact;
    };
    // Scales of 2 and 1/2 have inverses that fixed point holds exactly. 100000 and 50000 do not,
    // so they are not compared pixel by pixel.
    const Case cases[] = {{131072, 32768, true}, {100000, 50000, false}};
    // Doubled, the 8-pixel source has a half diagonal of about 11.3. Its leftmost centre is at -3,
    // so the drawing reaches about -14.3, and 24 pixels of room keep it whole at every angle.
    const int margin = 24;
    for (const Case& c : cases)
        for (int quality : {0, 1, 2})
        {
            rotator.SetQuality(quality);
            for (double angle : {0.0, 33.0, 45.0, 300.0})
            {
                for (double x : {-3.0, 0.0, 5.0, 9.5})
                {
                    SCOPED_TRACE(testing::Message() << "scale " << c.plainScale << " quality " << quality
                                                    << " angle " << angle << " x " << x);
                    // Makes a mirrored plain draw and then an additive one on the same target, so
                    // one comparison covers both. The shift is a whole number of pixels, which
                    // leaves the fractions of the position alike in both targets.
                    auto draw = [&](IDibBitmap* target, int shift)
                    {
                        rotator.DrawRotatedBitmap(source.get(), target, Px(x + shift), Px(x / 2 + shift),
                                                  Degrees(angle), Scale(c.plainScale), 1);
                        rotator.DrawRotatedBitmapAdditive(source.get(), target, Px(x + shift), Px(5 + shift),
                                                          Degrees(angle), Scale(c.additiveScale), 255, 255,
                                                          255, 0, 0);
                    };
                    auto target = Solid(&game, 10, 6, kBlack, -1);
                    auto roomy = Solid(&game, 10 + 2 * margin, 6 + 2 * margin, kBlack, -1);
                    draw(target.get(), 0);
                    draw(roomy.get(), margin);
                    int drawn = 0, differing = 0;
                    for (int j = 0; j < 6; j++)
                        for (int i = 0; i < 10; i++)
                        {
                            differing += At(*roomy, i + margin, j + margin) != At(*target, i, j);
                            drawn += At(*target, i, j) != kBlack;
                        }
                    if (c.exact)
                    {
                        EXPECT_EQ(differing, 0);
                    }
                    // Every position puts part of the image on the target.
                    EXPECT_GT(drawn, 0);
                }
            }
        }
    // Centres far off to the left and far below must draw nothing, including on a path that clips
    // its box to the target first.
    auto far = Solid(&game, 10, 6, kBlack, -1);
    rotator.DrawRotatedBitmap(source.get(), far.get(), Px(-1000), Px(3), Degrees(10), kNatural, 0);
    rotator.DrawRotatedBitmap(source.get(), far.get(), Px(3), Px(5000), Degrees(10), kNatural, 0);
    for (uint16_t p : Pixels(*far))
        EXPECT_EQ(kBlack, p);
}

TEST_F(RotatorTest, OriginForm)
{
    auto source = Pattern(&game, 255);
    auto plain = [&](double x, double y, double angle, int scale)
    {
        auto target = Solid(&game, 16, 16, kBlack, -1);
        rotator.DrawRotatedBitmap(source.get(), target.get(), Px(x), Px(y), Degrees(angle), Scale(scale), 0);
        return Pixels(*target);
    };
    // Places the source point (ox, oy) at the target point (x, y) and turns the image about it.
    // The point may lie outside the image.
    auto origin = [&](double x, double y, double angle, double ox, double oy, int scale, int mode, int alpha)
    {
        auto target = Solid(&game, 16, 16, kBlack, -1);
        rotator.DrawRotatedBitmapWithSourceOriginWithBlendMode(source.get(), target.get(), Px(x), Px(y),
                                                               Degrees(angle), Px(ox), Px(oy), Scale(scale),
                                                               mode, alpha, 255, 255, 255, 0);
        return Pixels(*target);
    };
    // The size is that of the 16 x 16 target. Modes run from 0 to 3, and a value on either side of
    // that range draws nothing.
    const std::vector<uint16_t> nothing(256, kBlack);
    EXPECT_EQ(nothing, origin(8, 8, 0, 2, 1.5, 65536, 4, 0));
    EXPECT_EQ(nothing, origin(8, 8, 0, 2, 1.5, 65536, -1, 0));
    // Turning about the centre is the plain draw.
    EXPECT_EQ(plain(8, 8, 30, 98304), origin(8, 8, 30, 2, 1.5, 98304, 0, 0));
    // Two whole turns less is the same angle, so this form reduces its angle as the plain one
    // does.
    EXPECT_EQ(plain(8, 8, 30, 65536), origin(8, 8, 30 - 720, 2, 1.5, 65536, 0, 0));
    // A positive alpha is no fade in the plain mode.
    EXPECT_EQ(plain(8, 8, 0, 65536), origin(8, 8, 0, 2, 1.5, 65536, 0, 10));
    // The chosen point is the top-left corner: it lands on (5, 3).
    EXPECT_EQ(plain(7, 4.5, 0, 65536), origin(5, 3, 0, 0, 0, 65536, 0, 0));
    auto placed = origin(5, 3, 0, 0, 0, 65536, 0, 0);
    // The target is 16 wide, so this index is pixel (5, 3), where the source's first pixel must
    // lie. The pixel to its left stays black.
    EXPECT_EQ(source->GetBits()[0], placed[3 * 16 + 5]);
    EXPECT_EQ(kBlack, placed[3 * 16 + 4]);
    // Turned about its top-left corner by 180 degrees it lies up and left.
    auto turned = origin(8, 8, 180, 0, 0, 65536, 0, 0);
    // After half a turn about (8, 8) the 4 x 3 image lies to the left of and above that point.
    // Pixel (6, 6) is inside it, and (9, 9), where the unturned image would be, is empty.
    EXPECT_NE(kBlack, turned[6 * 16 + 6]);
    EXPECT_EQ(kBlack, turned[9 * 16 + 9]);
    // Solid colour through the alpha.
    auto solid = origin(5, 3, 0, 0, 0, 65536, 3, 1);
    // Mode 3 ignores the pattern's colours and uses the white passed in, so an inner pixel comes
    // out pure white.
    EXPECT_EQ(kWhite, solid[4 * 16 + 6]);
    // Points above and left of the image, as a saucer's ray hangs from its
    // saucer at (W/2, -8): the 4 x 3 image's top edge lies 8 pixels under
    // the point, turned half round 8 pixels over it; a quarter turn
    // clockwise takes the offset (3, 5) of the centre from (-1, -3.5) to
    // (-5, 3).
    EXPECT_EQ(plain(8, 10.5, 0, 65536), origin(8, 1, 0, 2, -8, 65536, 0, 0));
    // The centre lies 1.5 + 8 = 9.5 under the point. Half a turn puts it 9.5 above instead, and 14
    // - 9.5 is the 4.5 of the plain draw.
    EXPECT_EQ(plain(8, 4.5, 180, 65536), origin(8, 14, 180, 2, -8, 65536, 0, 0));
    EXPECT_EQ(plain(3, 11, 90, 65536), origin(8, 8, 90, -1, -3.5, 65536, 0, 0));
    // Two empty pictures would also be equal, so this makes sure the quarter-turn case drew
    // something.
    EXPECT_NE(nothing, origin(8, 8, 90, -1, -3.5, 65536, 0, 0));
}

TEST_F(RotatorTest, SoftwarePathForTargetsOtherThanTheScreen)
{
    auto source = Solid(&game, 4, 4, kWhite, 255);
    auto screen = Solid(&game, 8, 8, kBlack, -1);
    auto other = Solid(&game, 8, 8, kBlack, -1);
    // With the hardware renderer chosen, a target that is not the screen must still be drawn in
    // software, which is why its pixels can be read back at once.
    game.m_nRendererType = kRendererGLES;
    game.m_pScreenTarget = screen.get();
    rotator.DrawRotatedBitmap(source.get(), other.get(), Px(4), Px(4), Degrees(0), kNatural, 0);
    // Restored before the local screen bitmap is destroyed, since the game would otherwise keep a
    // pointer to it.
    game.m_nRendererType = kRendererSoftware;
    game.m_pScreenTarget = nullptr;
    EXPECT_EQ(kWhite, At(*other, 3, 3));
}

TEST_F(RotatorTest, TurnedTargetsTakePositionsInTheirStoredFrame)
{
    struct Case
    {
        int orientation, targetMode;
        bool multiply;
        int firstX, firstY; // stored pixel of the image's top-left corner
    };
    // A 2 x 2 image centred on (2, 1); a target stored in mode 1 (4 x 6)
    // takes it at (y, 6 - 1 - x).
    const Case cases[] = {
        {1, 0, false, 1, 0},
        {1, 1, false, 0, 2},
        {0, 1, false, 1, 0},
        {1, 1, true, 1, 0}, // the tinted draw never converts
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.targetMode << " " << c.multiply);
        game.m_nOrientation = c.orientation;
        auto source = Solid(&game, 2, 2, kWhite, 255);
        auto target = Solid(&game, 4, 6, kBlack, -1);
        target->SetOrientaionMode(c.targetMode);
        if (c.multiply)
            rotator.DrawRotatedBitmapMultiply(source.get(), target.get(), Px(2), Px(1), Degrees(0), kNatural,
                                              255, 255, 255, 1, 0);
        else
            rotator.DrawRotatedBitmap(source.get(), target.get(), Px(2), Px(1), Degrees(0), kNatural, 0);
        int drawn = 0;
        for (uint16_t p : Pixels(*target))
            drawn += p != kBlack;
        // Four drawn pixels together with two opposite corners fix the exact place of the 2 x 2
        // square.
        EXPECT_EQ(4, drawn);
        EXPECT_NE(kBlack, At(*target, c.firstX, c.firstY));
        EXPECT_NE(kBlack, At(*target, c.firstX + 1, c.firstY + 1));
    }
}

TEST_F(RotatorTest, NullAndEmptyBitmapsDrawNothing)
{
    auto target = Solid(&game, 8, 8, kBlack, -1);
    // Never created, so it has no pixels; it serves as an empty source and, further down, as an
    // empty target.
    CWinDibBitmap empty(&game);
    rotator.DrawRotatedBitmap(nullptr, target.get(), Px(4), Px(4), Degrees(0), kNatural, 0);
    rotator.DrawRotatedBitmap(&empty, target.get(), Px(4), Px(4), Degrees(0), kNatural, 0);
    rotator.DrawRotatedBitmapAdditive(&empty, target.get(), Px(4), Px(4), Degrees(0), kNatural, 1, 1, 1, 0,
                                      0);
    auto source = Solid(&game, 4, 4, kWhite, 255);
    rotator.DrawRotatedBitmap(source.get(), &empty, Px(4), Px(4), Degrees(0), kNatural, 0);
    for (uint16_t p : Pixels(*target))
        EXPECT_EQ(kBlack, p);
}

} // namespace

// The highest-quality draws walk each row only over the pixels the source
// can reach and take the inside of a row four pixels at a time; the
// reference loops visit every pixel of the box one by one. Over random
// sources, angles, scales, positions (partly off the target too) and every
// form, both write the same target, word for word.
TEST_F(RotatorTest, FastPathsMatchTheReferenceLoopsOverRandomDraws)
{
    // The fixed seed repeats the same draws on each run, so a failing round can be reached again.
    // Adding or removing a random value changes all the rounds after it.
    std::mt19937 random(2026);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    CQuandelImageRotatorScaler reference{&game, 36000};
    ASSERT_EQ(reference.Initialize(), 1);
    // The one setting in which the two rotators differ; both stay at the default, highest quality.
    reference.referenceLoops = true;
    int drawnPixels = 0;
    for (int round = 0; round < 600; ++round)
    {
        SCOPED_TRACE(round);
        CWinDibBitmap source(&game);
        // Every third round allows sources up to 100 wide, which can exceed the 64-pixel target.
        const int w = uniform(1, round % 3 ? 40 : 100), h = uniform(1, 40);
        ASSERT_EQ(source.Create(w, h), 1);
        for (int i = 0; i < w * h; ++i)
        {
            source.GetBits()[i] = static_cast<uint16_t>(random());
            // Clear, opaque and in between, in patches as sprites have them.
            const int kind = (i / 7 + round) % 4;
            // The kind changes every seven pixels and shifts with the round, so runs of clear and
            // opaque pixels start at varying columns. Values from 0 to 12 fall on both sides of
            // the cut at 9, where a faint pixel stops being drawn.
            source.GetAlphaBits()[i] = static_cast<uint8_t>(kind == 0   ? 0
                                                            : kind == 1 ? 255
                                                            : kind == 2 ? uniform(0, 12)
                                                                        : uniform(0, 255));
        }
        if (round % 5 == 4)
            source.DestroyAlpha();
        CWinDibBitmap fast(&game), slow(&game);
        ASSERT_EQ(fast.Create(64, 48), 1);
        ASSERT_EQ(slow.Create(64, 48), 1);
        for (int i = 0; i < 64 * 48; ++i)
            fast.GetBits()[i] = slow.GetBits()[i] = static_cast<uint16_t>(random());
        // Kept to count later how many pixels the draws changed.
        const std::vector<uint16_t> before = Pixels(fast);

        // Every fifth draw unturned at natural size, where whole rows of
        // taps are loaded at once.
        const bool straight = round % 5 == 0;
        // Half of those on whole source pixels: the image's centre on a
        // pixel centre of the target.
        const bool onPixels = straight && round % 2 == 0;
        // An odd width needs a centre on a half pixel for its edges to fall on whole ones: with w
        // = 5 and a drawn value of 10 the centre is 10.5 and the left edge 8. The range goes 20
        // pixels past both sides of the target, so some draws are clipped or miss it.
        const FIXED_FLOAT x = FIXED_FLOAT::FromRaw(onPixels ? uniform(-20, 84) * 256 + (w % 2) * 128
                                                            : uniform(-20 * 256, 84 * 256));
        const FIXED_FLOAT y = FIXED_FLOAT::FromRaw(onPixels ? uniform(-20, 68) * 256 + (h % 2) * 128
                                                            : uniform(-20 * 256, 68 * 256));
        // Exact quarter turns get their own share of rounds, since a random raw angle would seldom
        // hit one.
        const FIXED_FLOAT angle = straight         ? Degrees(0)
                                  : round % 7 == 0 ? Degrees(90 * uniform(0, 3))
                                                   : FIXED_FLOAT::FromRaw(uniform(0, 92159));
        const FIXED_FLOAT_16 scale = straight || round % 6 == 0 ? kNatural : Scale(uniform(4096, 4 * 65536));
        const int flags = uniform(0, 1);
        // About a third of the rounds have no fade; the rest go down to -254, the last value
        // before a draw is dropped altogether.
        const int alpha = uniform(0, 2) == 0 ? 0 : uniform(-254, 0);
        const unsigned char r = static_cast<unsigned char>(uniform(0, 255)),
                            g = static_cast<unsigned char>(uniform(0, 255)),
                            b = static_cast<unsigned char>(uniform(0, 255));
        // The form goes round in sixes while unturned draws and sources without alpha come in
        // fives, so over the rounds every form meets both.
        const int form = round % 6;
        const FIXED_FLOAT originX = FIXED_FLOAT::FromRaw(uniform(-10 * 256, 50 * 256));
        const FIXED_FLOAT originY = FIXED_FLOAT::FromRaw(uniform(-10 * 256, 50 * 256));
        const int mode = uniform(0, 3);
        // All arguments are fixed before this loop, so both rotators get the same draw on equal
        // targets, and a difference can only come from their loops.
        for (CQuandelImageRotatorScaler* drawer : {&rotator, &reference})
        {
            CWinDibBitmap& target = drawer == &rotator ? fast : slow;
            switch (form)
            {
            case 0:
                drawer->DrawRotatedBitmap(&source, &target, x, y, angle, scale, flags);
                break;
            case 1:
                drawer->DrawRotatedBitmapTransparent(&source, &target, x, y, angle, scale, alpha, flags);
                break;
            case 2:
                drawer->DrawRotatedBitmapMultiply(&source, &target, x, y, angle, scale, r, g, b, alpha,
                                                  flags);
                break;
            case 3:
                drawer->DrawRotatedBitmapAlphaChannel(&source, &target, x, y, angle, scale, r, g, b, alpha,
                                                      flags);
                break;
            case 4:
                drawer->DrawRotatedBitmapAdditive(&source, &target, x, y, angle, scale, r, g, b, alpha,
                                                  flags);
                break;
            default:
                drawer->DrawRotatedBitmapWithSourceOriginWithBlendMode(
                    &source, &target, x, y, angle, originX, originY, scale, mode, alpha, r, g, b, flags);
                break;
            }
        }
        // Stops at the first round that differs, and the trace names it.
        ASSERT_EQ(Pixels(fast), Pixels(slow));
        for (size_t i = 0; i < before.size(); ++i)
            drawnPixels += before[i] != Pixels(fast)[i];
    }
    // The draws did reach the targets.
    EXPECT_GT(drawnPixels, 50000);
}
