/*
 * Pins down how a 16-bit DIB bitmap stores its pixel and alpha planes, draws onto other bitmaps
 * and recolours itself, comparing results to the exact stored value with no tolerance. A typical
 * test builds a source and a target with Solid, where a last argument of -1 gives no alpha plane,
 * makes one drawing call and reads the target's plane back. The blending rules run as a table over
 * uniform rows of pixels, while clipping, mirroring and turning use letters as pixel values so
 * that planes compare as text. Changing the orientation or double-size flag on an existing bitmap
 * takes effect on its sizes after UpdateWidthAndHeight, so tests call that before drawing.
 */
#include "WinDibBitmap.h"

#include "Rgb565.h"
#include "src/DrawingTestGame.h"
#include "src/SolidBitmapTestHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Google Test builds a new fixture for each test, so flags set on the game, such as
// m_bDevicePixelSize, do not carry over into the next one.
class WinDibBitmapTest : public ::testing::Test
{
protected:
    // Declared in the fixture, so it outlives the bitmaps that the test bodies create with its
    // address.
    DrawingTestGame game;
};

// ---------------------------------------------------------------------------
// Sizes and planes

TEST_F(WinDibBitmapTest, CreateGivesOpaqueAlphaAndStoredSizes)
{
    CWinDibBitmap bitmap(&game);
    ASSERT_EQ(1, bitmap.Create(7, 3));
    EXPECT_EQ(7, bitmap.width);
    EXPECT_EQ(3, bitmap.height);
    EXPECT_EQ(7, bitmap.planeWidth);
    EXPECT_EQ(3, bitmap.pixelHeight);
    ASSERT_NE(nullptr, bitmap.GetBits());
    ASSERT_NE(nullptr, bitmap.GetAlphaBits());
    // 21 is 7 * 3, one alpha byte per pixel with no padding at the end of a row.
    for (int i = 0; i < 21; i++)
        EXPECT_EQ(255, bitmap.GetAlphaBits()[i]);
    EXPECT_EQ(16, bitmap.GetBitsPerPixel());
    // A zero width makes Create fail with 0. The planes of the earlier 7 x 3 image are gone
    // afterwards too, so a failed Create does not leave the old picture in place.
    EXPECT_EQ(0, bitmap.Create(0, 5));
    EXPECT_EQ(nullptr, bitmap.GetBits());
}

TEST_F(WinDibBitmapTest, TurnedModeStoresThePlaneAQuarterTurnAround)
{
    CWinDibBitmap bitmap(&game);
    // The mode has to be set before SetBits, which works out the stored and the visible sizes from
    // it.
    bitmap.SetOrientaionMode(1);
    // The sizes passed are those callers see, 480 x 320; the plane behind them is 320 wide and 480
    // high. The test keeps no pointer to the malloc block, so releasing it is left to the bitmap.
    ASSERT_EQ(1, bitmap.SetBits(static_cast<unsigned char*>(std::malloc(480 * 320 * 2)), 480, 320));
    EXPECT_EQ(320, bitmap.pixelWidth);
    EXPECT_EQ(480, bitmap.pixelHeight);
    EXPECT_EQ(320, bitmap.planeWidth);
    EXPECT_EQ(480, bitmap.planeHeight);
    EXPECT_EQ(480, bitmap.width);
    EXPECT_EQ(320, bitmap.height);
    EXPECT_EQ(1, bitmap.GetOrientationMode());
}

TEST_F(WinDibBitmapTest, DoubleSizeImageReportsHalfItsSizeOnlyIn2xMode)
{
    struct Case
    {
        bool deviceIs2x;
        unsigned char is2xImage;
        int reported;
    };
    // Halving needs both flags: a double-size image on a device that is not 2x still reports 40,
    // and so does an ordinary image on a 2x device.
    const Case cases[] = {{true, 1, 20}, {false, 1, 40}, {true, 0, 40}};
    for (const Case& c : cases)
    {
        game.m_bDevicePixelSize = c.deviceIs2x;
        CWinDibBitmap bitmap(&game);
        // Set before SetBits for the same reason as the orientation mode: the reported sizes are
        // computed there.
        bitmap.is2xImage = c.is2xImage;
        bitmap.SetBits(static_cast<unsigned char*>(std::malloc(40 * 30 * 2)), 40, 30);
        EXPECT_EQ(c.reported, bitmap.width);
        // The image is 4:3, so the height follows from the width: 20 * 3 / 4 = 15 and 40 * 3 / 4 =
        // 30. Multiplying first keeps the integer division exact.
        EXPECT_EQ(c.reported * 3 / 4, bitmap.height);
        EXPECT_EQ(c.reported, bitmap.planeWidth);
        EXPECT_EQ(c.reported * 3 / 4, bitmap.planeHeight);
        // The stored size stays 40 x 30 in all three cases; code that walks memory by rows must
        // use it and not the reported width.
        EXPECT_EQ(40, bitmap.pixelWidth);
        EXPECT_EQ(30, bitmap.pixelHeight);
    }
}

TEST_F(WinDibBitmapTest, ExternalAlphaSurvivesDestroy)
{
    // A stack array, so any attempt by the bitmap to free it would be an invalid free.
    unsigned char shared[4] = {1, 2, 3, 4};
    {
        CWinDibBitmap bitmap(&game);
        bitmap.Create(2, 2);
        ASSERT_EQ(1, bitmap.SetExternalAlpha(shared));
        EXPECT_TRUE(bitmap.IsAlphaExternal());
        EXPECT_EQ(shared, bitmap.GetAlphaBits());
        // Destroy forgets the borrowed plane: the external flag is cleared and the pointer becomes
        // null, while the array itself is untouched.
        EXPECT_EQ(1, bitmap.Destroy());
        EXPECT_FALSE(bitmap.IsAlphaExternal());
        EXPECT_EQ(nullptr, bitmap.GetAlphaBits());
        // Attached a second time so that the destructor also runs with a borrowed plane in place,
        // which the explicit Destroy above would otherwise have ruled out.
        bitmap.SetExternalAlpha(shared);
    } // the destructor must not free it either (ASan would report it)
    EXPECT_EQ(3, shared[2]);
}

TEST_F(WinDibBitmapTest, DestructorLeavesTheGamesBitmapList)
{
    auto* bitmap = new CWinDibBitmap(&game);
    game.m_BitmapList.Add(bitmap);
    delete bitmap;
    // The destructor has to take the bitmap off the list itself; otherwise the game would go on
    // holding a pointer to freed memory.
    EXPECT_EQ(-1, game.m_BitmapList.IndexOf(bitmap));
}

TEST_F(WinDibBitmapTest, WriteBitsAndAlphaLandAtRowAndColumn)
{
    // Alpha 0 still creates an alpha plane, which WriteAlphaBits needs; -1 would leave the bitmap
    // without one.
    auto bitmap = Solid(&game, 4, 3, kBlack, 0);
    const uint16_t pixels[2] = {0x1234, 0x5678};
    const unsigned char alphas[2] = {7, 9};
    // The arguments are column, row, data and a length counted in pixels, although the data is
    // passed as bytes.
    bitmap->WriteBits(1, 2, reinterpret_cast<const unsigned char*>(pixels), 2);
    bitmap->WriteAlphaBits(1, 2, alphas, 2);
    // Row 2, column 1 of a plane 4 wide is index 2 * 4 + 1 = 9.
    EXPECT_EQ(0x1234, bitmap->GetBits()[9]);
    EXPECT_EQ(0x5678, bitmap->GetBits()[10]);
    EXPECT_EQ(9, bitmap->GetAlphaBits()[10]);
    // A run past the end of the plane is refused rather than overrunning it.
    bitmap->WriteBits(3, 2, reinterpret_cast<const unsigned char*>(pixels), 2);
    // The run would cover indexes 11 and 12 of a 12-pixel plane. It is refused whole, so even
    // index 11, which does fit, keeps its old value.
    EXPECT_EQ(kBlack, bitmap->GetBits()[11]);
}

TEST_F(WinDibBitmapTest, FastCopyMovesARunOfPixels)
{
    auto source = Solid(&game, 4, 1, kBlack, -1);
    // Pixel values 1 to 4 tell the positions apart, so a copy that starts one pixel off is
    // noticed.
    for (int i = 0; i < 4; i++)
        source->GetBits()[i] = static_cast<uint16_t>(i + 1);
    auto target = Solid(&game, 4, 2, kBlack, -1);
    // Both positions are plain indexes into the planes, not columns and rows: two pixels from
    // source index 1 go to target index 5, which is row 1, column 1 of the target.
    source->FastCopy(target.get(), 1, 5, 2);
    EXPECT_EQ(2, target->GetBits()[5]);
    EXPECT_EQ(3, target->GetBits()[6]);
    EXPECT_EQ(0, target->GetBits()[7]);
    source->FastCopy(target.get(), 3, 7, 2); // would read past the source
    // Like WriteBits, the copy is dropped whole and not shortened: source pixel 3 exists, yet it
    // is not copied.
    EXPECT_EQ(0, target->GetBits()[7]);
}

// A bitmap whose planes are stand-ins for pixels that live elsewhere, as the
// GL bitmap's are after an upload: software drawing must leave it alone.
class StandInPlanes : public CWinDibBitmap
{
public:
    using CWinDibBitmap::CWinDibBitmap;

protected:
    // These two answers are what the drawing code goes by. Create still allocates real planes
    // here, so GetBits works and the test can see whether anything touched them.
    bool HasPixelPlane() const override { return false; }
    bool HasAlphaPlane() const override { return false; }
};

TEST_F(WinDibBitmapTest, StandInPlanesAreNeitherReadNorWritten)
{
    StandInPlanes standIn(&game);
    standIn.Create(4, 4);
    // A known colour in the planes makes any write visible, since the white source and the changes
    // below would alter it.
    std::fill_n(standIn.GetBits(), 16, kBlack);
    auto other = Solid(&game, 4, 4, kWhite, 255);
    other->BitBlt(&standIn, 0, 0, 0, 0, 0, 0, 0);
    other->CopyBitmap(&standIn, 0, 0, 0, 0);
    standIn.ClearBitmap(255, 255, 255);
    standIn.AdjustHSL(10, 10, 10);
    EXPECT_EQ(kBlack, standIn.GetBits()[5]);
    standIn.BitBlt(other.get(), 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(kWhite, other->GetBits()[5]);
}

// ---------------------------------------------------------------------------
// One table over operation, alpha byte, fade offset and colour key

enum class Op
{
    // Each value stands for one drawing method; the switch in BlendTableGivesExactPixels makes the
    // call.
    BitBlt,
    Additive,
    Multiply,
    Fill,
    FillAdditive,
    DrawOpaque,
    FastDraw,
    Stretch
};

// One row of the table: a source filled with src is drawn onto a target filled with dst, and every
// target pixel must then equal expected.
struct BlendCase
{
    const char* name;
    Op op;
    int alphaByte; // -1: the source has no alpha plane
    // Added to the source's alpha, or to 255 when there is no alpha plane. DrawOpaque and FastDraw
    // take no fade, so their rows leave it at 0.
    int fade;
    // When set, the source is turned into a colour-keyed bitmap before drawing and alphaByte is
    // not used.
    bool colourKey;
    // Packed as 5 bits of red, 6 of green and 5 of blue, which is why white is C(31, 63, 31).
    uint16_t src, dst;
    unsigned char r, g, b; // the colour argument of fills and multiplies
    uint16_t expected;
};

// In 5-6-5 form the channels are 128 >> 3 = 16, 255 >> 2 = 63 and 0, and 16 << 11 | 63 << 5 gives
// 0x87E0.
const uint16_t kKey = 0x87E0; // the game's transparent colour (128, 255, 0)

// The rows sit on both sides of each threshold, because the methods differ in where they stop
// skipping and start copying. The plain blends fit dst + ((src - dst) * A >> 8), rounded down.
// White over black at 239 gives 31 * 239 >> 8 = 28, where dividing by 255 would give 29. Black
// over white at 128 gives 31 - 16 = 15, since -15.5 rounds down to -16. Moving a threshold or a
// rounding by one step breaks a row here.
const BlendCase kBlendCases[] = {
    // BitBlt, alpha plane, no fade: skip below 11, copy from 240.
    {"blit skips 10", Op::BitBlt, 10, 0, false, kWhite, kBlack, 0, 0, 0, kBlack},
    {"blit blends 11", Op::BitBlt, 11, 0, false, kWhite, kBlack, 0, 0, 0, C(1, 2, 1)},
    {"white over black 128", Op::BitBlt, 128, 0, false, kWhite, kBlack, 0, 0, 0, C(15, 31, 15)},
    {"black over white 128", Op::BitBlt, 128, 0, false, kBlack, kWhite, 0, 0, 0, C(15, 31, 15)},
    {"blit blends 239", Op::BitBlt, 239, 0, false, kWhite, kBlack, 0, 0, 0, C(28, 58, 28)},
    {"blit copies 240", Op::BitBlt, 240, 0, false, kWhite, kBlack, 0, 0, 0, kWhite},
    // Faded: A = a + fade, skip below 11, copy from 245.
    {"faded copies 245", Op::BitBlt, 255, -10, false, kWhite, kBlack, 0, 0, 0, kWhite},
    {"faded blends 244", Op::BitBlt, 254, -10, false, kWhite, kBlack, 0, 0, 0, C(29, 60, 29)},
    {"faded skips 10", Op::BitBlt, 20, -10, false, kWhite, kBlack, 0, 0, 0, kBlack},
    {"faded blends 11", Op::BitBlt, 21, -10, false, kWhite, kBlack, 0, 0, 0, C(1, 2, 1)},
    {"raw byte under 11 skips", Op::BitBlt, 10, 5, false, kWhite, kBlack, 0, 0, 0, kBlack},
    // No alpha plane: A = 255 + fade, rows copied from 245, nothing under 10.
    {"plain copies", Op::BitBlt, -1, 0, false, kWhite, kBlack, 0, 0, 0, kWhite},
    {"plain faded copies 245", Op::BitBlt, -1, -10, false, kWhite, kBlack, 0, 0, 0, kWhite},
    {"plain faded blends 244", Op::BitBlt, -1, -11, false, kWhite, kBlack, 0, 0, 0, C(29, 60, 29)},
    {"plain faded blends 10", Op::BitBlt, -1, -245, false, kWhite, kBlack, 0, 0, 0, C(1, 2, 1)},
    {"plain faded skips 9", Op::BitBlt, -1, -246, false, kWhite, kBlack, 0, 0, 0, kBlack},
    {"plain below -255 draws nothing", Op::BitBlt, -1, -300, false, kWhite, kBlack, 0, 0, 0, kBlack},
    // Colour key.
    {"key pixel stays clear", Op::BitBlt, 255, 0, true, kKey, kBlack, 0, 0, 0, kBlack},
    {"keyed copies", Op::BitBlt, 255, 0, true, kWhite, kBlack, 0, 0, 0, kWhite},
    {"keyed fades 155", Op::BitBlt, 255, -100, true, kWhite, kBlack, 0, 0, 0, C(18, 38, 18)},
    {"keyed fades 11", Op::BitBlt, 255, -244, true, kWhite, kBlack, 0, 0, 0, C(1, 2, 1)},
    {"keyed skips 10", Op::BitBlt, 255, -245, true, kWhite, kBlack, 0, 0, 0, kBlack},
    // Additive: skip below 11, whole add from 245, channels saturate alone.
    {"add skips 10", Op::Additive, 10, 0, false, C(16, 32, 16), C(10, 20, 10), 0, 0, 0, C(10, 20, 10)},
    {"add scales 11", Op::Additive, 11, 0, false, C(16, 32, 16), C(10, 20, 10), 0, 0, 0, C(10, 21, 10)},
    {"add scales 244", Op::Additive, 244, 0, false, C(16, 32, 16), C(10, 20, 10), 0, 0, 0, C(25, 50, 25)},
    {"add whole 245", Op::Additive, 245, 0, false, C(16, 32, 16), C(10, 20, 10), 0, 0, 0, C(26, 52, 26)},
    {"add saturates per channel", Op::Additive, 255, 0, false, C(16, 32, 16), C(20, 10, 0), 0, 0, 0,
     C(31, 42, 16)},
    {"add faded 155", Op::Additive, 255, -100, false, C(16, 32, 16), C(10, 20, 10), 0, 0, 0, C(19, 39, 19)},
    {"add without alpha plane", Op::Additive, -1, 0, false, C(16, 32, 16), C(10, 20, 10), 0, 0, 0,
     C(10, 20, 10)},
    // Multiply: white is exactly BitBlt; else the product, blended by alpha.
    {"multiply white is blit", Op::Multiply, 255, -100, false, kWhite, kBlack, 255, 255, 255, C(18, 38, 18)},
    {"product without alpha plane", Op::Multiply, -1, 0, false, kWhite, kBlack, 128, 64, 255, C(15, 15, 30)},
    {"product blended at 255", Op::Multiply, 255, 0, false, kWhite, kBlack, 128, 64, 255, C(14, 14, 29)},
    {"product skips 10", Op::Multiply, 10, 0, false, kWhite, kBlack, 128, 64, 255, kBlack},
    {"faded product needs alpha", Op::Multiply, -1, -10, false, kWhite, kBlack, 128, 64, 255, kBlack},
    {"product ignores keyed", Op::Multiply, 255, 0, true, kWhite, kBlack, 128, 64, 255, kBlack},
    // Fill through alpha: skip 0, copy from 255.
    {"fill skips 0", Op::Fill, 0, 0, false, kWhite, kWhite, 0, 0, 0, kWhite},
    {"fill blends 1", Op::Fill, 1, 0, false, kWhite, kWhite, 0, 0, 0, C(30, 62, 30)},
    {"fill blends 128", Op::Fill, 128, 0, false, kWhite, kWhite, 0, 0, 0, C(15, 31, 15)},
    {"fill paints 255", Op::Fill, 255, 0, false, kWhite, kWhite, 0, 0, 0, kBlack},
    {"fill faded to 0 skips", Op::Fill, 1, -1, false, kWhite, kWhite, 0, 0, 0, kWhite},
    {"keyed fill blends 244", Op::Fill, 255, -11, true, kWhite, kWhite, 0, 0, 0, C(1, 2, 1)},
    {"keyed fill paints 245", Op::Fill, 255, -10, true, kWhite, kWhite, 0, 0, 0, kBlack},
    {"keyed fill spares key", Op::Fill, 255, 0, true, kKey, kWhite, 0, 0, 0, kWhite},
    // Additive fill in sixteenths: c5 = 31 at A = 255 adds 29.
    {"sixteenths add 29", Op::FillAdditive, 255, 0, false, kBlack, kBlack, 255, 255, 255, C(29, 58, 29)},
    {"sixteenths clamp red alone", Op::FillAdditive, 255, 0, false, kBlack, C(5, 0, 0), 255, 255, 255,
     C(31, 58, 29)},
    {"sixteenths green keeps 5 bits", Op::FillAdditive, 255, 0, false, kBlack, C(0, 7, 0), 255, 255, 255,
     C(29, 62, 29)},
    {"sixteenths none at 15", Op::FillAdditive, 15, 0, false, kBlack, kBlack, 255, 255, 255, kBlack},
    {"sixteenths one step at 16", Op::FillAdditive, 16, 0, false, kBlack, kBlack, 255, 255, 255, C(1, 2, 1)},
    {"sixteenths faded below one step", Op::FillAdditive, 255, -240, false, kBlack, kBlack, 255, 255, 255,
     kBlack},
    // DrawOpaque: skip 0, copy 255, no fade; FastDraw: skip under 10, copy over 244.
    {"opaque skips 0", Op::DrawOpaque, 0, 0, false, kBlack, kWhite, 0, 0, 0, kWhite},
    {"opaque blends 1", Op::DrawOpaque, 1, 0, false, kBlack, kWhite, 0, 0, 0, C(30, 62, 30)},
    {"opaque copies 255", Op::DrawOpaque, 255, 0, false, kBlack, kWhite, 0, 0, 0, kBlack},
    {"opaque copies rows", Op::DrawOpaque, -1, 0, false, kBlack, kWhite, 0, 0, 0, kBlack},
    {"fast skips 9", Op::FastDraw, 9, 0, false, kBlack, kWhite, 0, 0, 0, kWhite},
    {"fast blends 10", Op::FastDraw, 10, 0, false, kBlack, kWhite, 0, 0, 0, C(29, 60, 29)},
    {"fast blends 244", Op::FastDraw, 244, 0, false, kBlack, kWhite, 0, 0, 0, C(1, 2, 1)},
    {"fast copies 245", Op::FastDraw, 245, 0, false, kBlack, kWhite, 0, 0, 0, kBlack},
    // StretchDraw's two-term blend rounds each term down on its own.
    {"stretch black over white 128", Op::Stretch, 128, 0, false, kBlack, kWhite, 0, 0, 0, C(16, 32, 16)},
    {"stretch white over black 128", Op::Stretch, 128, 0, false, kWhite, kBlack, 0, 0, 0, C(15, 31, 15)},
    {"stretch skips 0", Op::Stretch, 0, 0, false, kWhite, kBlack, 0, 0, 0, kBlack},
    {"stretch faded to 0 skips", Op::Stretch, 1, -1, false, kWhite, kBlack, 0, 0, 0, kBlack},
    {"stretch copies 255", Op::Stretch, 255, 0, false, kWhite, kBlack, 0, 0, 0, kWhite},
    {"stretch plain faded 254", Op::Stretch, -1, -1, false, kWhite, kBlack, 0, 0, 0, C(30, 62, 30)},
    // Fades beyond 16 bits decide every pixel as the nearest in-range fade
    // would, in the wide path as in the tail.
    {"blit faded far below skips", Op::BitBlt, 255, -40000, false, kWhite, kBlack, 0, 0, 0, kBlack},
    {"blit faded far above copies", Op::BitBlt, 20, 40000, false, kWhite, kBlack, 0, 0, 0, kWhite},
    {"blit faded by INT_MIN skips", Op::BitBlt, 255, INT_MIN, false, kWhite, kBlack, 0, 0, 0, kBlack},
    {"blit faded by INT_MAX copies", Op::BitBlt, 20, INT_MAX, false, kWhite, kBlack, 0, 0, 0, kWhite},
    {"add faded far below skips", Op::Additive, 255, -40000, false, C(16, 32, 16), C(10, 20, 10), 0, 0, 0,
     C(10, 20, 10)},
    {"add faded far above adds whole", Op::Additive, 20, 70000, false, C(16, 32, 16), C(10, 20, 10), 0, 0, 0,
     C(26, 52, 26)},
    {"product faded far below skips", Op::Multiply, 255, -40000, false, kWhite, kBlack, 128, 64, 255, kBlack},
    {"product faded far above blends at 255", Op::Multiply, 20, 40000, false, kWhite, kBlack, 128, 64, 255,
     C(14, 14, 29)},
    {"fill faded far below skips", Op::Fill, 255, -40000, false, kWhite, kWhite, 0, 0, 0, kWhite},
    {"fill faded far above paints", Op::Fill, 1, 40000, false, kWhite, kWhite, 0, 0, 0, kBlack},
};

TEST_F(WinDibBitmapTest, BlendTableGivesExactPixels)
{
    // 19 pixels: two blocks of eight and a tail, so the wide and the
    // one-at-a-time paths both have to agree with the table.
    const int n = 19;
    for (const BlendCase& c : kBlendCases)
    {
        // Adds the row's name to a failure message, as the loop alone would not tell which case
        // failed.
        SCOPED_TRACE(c.name);
        // A keyed source starts with alpha 255 because the conversion below needs an alpha plane
        // to work from and returns 0 without one.
        auto source = Solid(&game, n, 1, c.src, c.colourKey ? 255 : c.alphaByte);
        if (c.colourKey)
        {
            ASSERT_EQ(1, source->ReplaceAlphaWithTransparentColor());
            // The conversion may rewrite pixels, so the row is filled again to make sure that the
            // blit meets exactly c.src, including rows where that is the key colour itself.
            std::fill_n(source->GetBits(), n, c.src);
        }
        auto target = Solid(&game, n, 1, c.dst, -1);
        IDibBitmap* t = target.get();
        switch (c.op)
        {
        case Op::BitBlt:
            // A width and height of 0 mean the whole source, here and in the calls below.
            source->BitBlt(t, 0, 0, 0, 0, 0, 0, c.fade);
            break;
        case Op::Additive:
            // The source is scaled by alpha and then added. At 11, red gains 16 * 11 >> 8 = 0 and
            // green 32 * 11 >> 8 = 1, so C(10, 20, 10) becomes C(10, 21, 10). From 245 the full 16
            // and 32 are added.
            source->BitBltAdditive(t, 0, 0, 0, 0, 0, 0, c.fade);
            break;
        case Op::Multiply:
            // White times (128, 64, 255) is 31 * 128 >> 8 = 15, 63 * 64 >> 8 = 15 and 31 * 255 >>
            // 8 = 30. With an alpha plane that product is blended once more, so even alpha 255
            // darkens it to C(14, 14, 29) over black.
            source->BitBltMultiply(t, c.r, c.g, c.b, 0, 0, 0, 0, 0, 0, c.fade);
            break;
        case Op::Fill:
            // The source's alpha or key gives the shape and r, g, b the paint; src does not show
            // in the result except where it equals the key.
            source->FillAlphaNoStretch(t, c.r, c.g, c.b, 0, 0, 0, 0, 0, c.fade);
            break;
        case Op::FillAdditive:
            // Alpha counts in steps of 16: 255 >> 4 = 15, and 31 * 15 >> 4 = 29. Green works on 5
            // bits and is doubled again, so a target green of 7 becomes 3, then 3 + 29 is held at
            // 31 and stored as 62.
            source->FillAlphaNoStretchAdditive(t, c.r, c.g, c.b, 0, 0, 0, 0, 0, c.fade);
            break;
        case Op::DrawOpaque:
            source->DrawOpaque(t, 0, 0, 0, 0, 0);
            break;
        case Op::FastDraw:
            source->FastDraw(t, 0, 0);
            break;
        case Op::Stretch:
            // The target loses dst * A >> 8 and gains src * A >> 8, each rounded down separately.
            // Black over white at 128 is 31 - 15 = 16, one more than the 15 that BitBlt gives for
            // the same input.
            source->StretchDraw(t, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.fade);
            break;
        }
        // ASSERT_EQ leaves the whole test at the first wrong pixel, so the rows after a failing
        // one are not run.
        for (int i = 0; i < n; i++)
            ASSERT_EQ(c.expected, target->GetBits()[i]) << "pixel " << i;
    }
}

// ---------------------------------------------------------------------------
// Clipping and mirroring

// The source is 7 x 3 with pixel values 'a'..'u' in reading order, so the
// target (background '.') can be compared as text.
struct ClipCase
{
    const char* name;
    int targetWidth, targetHeight;
    bool alphaPattern; // alpha 255 only at stored pixels 4 and 6, else all 255
    // A plain function pointer, so the lambdas in the table cannot capture anything and all their
    // coordinates are written out in place.
    void (*draw)(CWinDibBitmap& source, CWinDibBitmap& target);
    // One string per stored row of the target, top row first.
    std::vector<std::string> expected;
};

// Reads the plane with its stored width and height, so for turned or halved bitmaps the text shows
// the memory layout and not what callers see. Pixel values must fit in a char.
std::vector<std::string> AsText(const CWinDibBitmap& bitmap)
{
    std::vector<std::string> rows;
    for (int j = 0; j < bitmap.pixelHeight; j++)
    {
        std::string row;
        for (int i = 0; i < bitmap.pixelWidth; i++)
            row += static_cast<char>(bitmap.GetBits()[j * bitmap.pixelWidth + i]);
        rows.push_back(row);
    }
    return rows;
}

// The fill colour that reads as 'X'.
const unsigned char kX[3] = {0, 8, 192};

// Mirroring differs by method. DrawOpaque and the fill mirror the whole source and then take the
// rectangle, so three columns read "gfe"; StretchDraw mirrors inside its source rectangle, so
// columns 2 to 4 read "edc". Samples outside the source leave the target as it was but keep their
// place: starting at 5 with width 4, mirrored, reads columns 8, 7, 6, 5 and gives "..gf". kX reads
// as 'X' because green 8 >> 2 = 2 and blue 192 >> 3 = 24 pack to 2 * 32 + 24 = 88.
const ClipCase kClipCases[] = {
    {"blit whole",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.BitBlt(&t, 0, 0, 0, 0, 0, 0, 0); },
     {"abcdefg.", "hijklmn.", "opqrstu.", "........"}},
    {"blit negative position",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.BitBlt(&t, -2, -1, 0, 0, 0, 0, 0); },
     {"jklmn...", "qrstu...", "........", "........"}},
    {"blit off the far corner",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.BitBlt(&t, 6, 2, 0, 0, 0, 0, 0); },
     {"........", "........", "......ab", "......hi"}},
    {"blit source offset",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.BitBlt(&t, 1, 1, 3, 2, 2, 1, 0); },
     {"........", ".jkl....", ".qrs....", "........"}},
    {"blit negative source offset",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.BitBlt(&t, 0, 0, 3, 1, -1, 0, 0); },
     {".ab.....", "........", "........", "........"}},
    {"blit source larger than target",
     3,
     2,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.BitBlt(&t, 0, 0, 0, 0, 0, 0, 0); },
     {"abc", "hij"}},
    {"blit wholly outside",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.BitBlt(&t, 8, 0, 0, 0, 0, 0, 0); },
     {"........", "........", "........", "........"}},
    {"draw ignores its flags",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.Draw(&t, 0, 0, 0, 0, 1, 0); },
     {"abcdefg.", "hijklmn.", "opqrstu.", "........"}},
    {"copy with w 0 and x -5",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.CopyBitmap(&t, -5, 1, 0, 2); },
     {"........", "fg......", "mn......", "........"}},
    {"opaque mirrored over the whole source",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.DrawOpaque(&t, 0, 0, 3, 1, 1); },
     {"gfe.....", "........", "........", "........"}},
    {"opaque mirrored and clipped",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.DrawOpaque(&t, -2, 0, 0, 1, 1); },
     {"edcba...", "........", "........", "........"}},
    {"opaque flipped",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.DrawOpaque(&t, 0, 0, 2, 2, 2); },
     {"op......", "hi......", "........", "........"}},
    {"fill mirrored over the whole source",
     8,
     4,
     true,
     [](CWinDibBitmap& s, CWinDibBitmap& t)
     { s.FillAlphaNoStretch(&t, kX[0], kX[1], kX[2], 0, 0, 3, 2, 1, 0); },
     {"X.X.....", "........", "........", "........"}},
    {"stretch doubles",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.StretchDraw(&t, 0, 0, 8, 2, 1, 1, 4, 1, 0, 0); },
     {"iijjkkll", "iijjkkll", "........", "........"}},
    {"stretch mirrors inside its rectangle",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.StretchDraw(&t, 1, 0, 3, 1, 2, 0, 3, 1, 1, 0); },
     {".edc....", "........", "........", "........"}},
    {"stretch flips inside its rectangle",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.StretchDraw(&t, 0, 0, 1, 2, 0, 1, 1, 2, 2, 0); },
     {"o.......", "h.......", "........", "........"}},
    {"stretch skips samples outside the source",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.StretchDraw(&t, 0, 0, 4, 1, 5, 0, 4, 1, 0, 0); },
     {"fg......", "........", "........", "........"}},
    {"stretch mirrored past the source",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.StretchDraw(&t, 0, 0, 4, 1, 5, 0, 4, 1, 1, 0); },
     {"..gf....", "........", "........", "........"}},
    {"stretch halves",
     8,
     4,
     false,
     [](CWinDibBitmap& s, CWinDibBitmap& t) { s.StretchDraw(&t, 0, 0, 3, 1, 0, 0, 6, 2, 0, 0); },
     {"ace.....", "........", "........", "........"}},
};

TEST_F(WinDibBitmapTest, ClippingAndMirroringTable)
{
    for (const ClipCase& c : kClipCases)
    {
        SCOPED_TRACE(c.name);
        // Alpha 255 throughout lets the letters come out unblended, so the text shows positions
        // and nothing else.
        auto source = Solid(&game, 7, 3, 0, 255);
        for (int i = 0; i < 21; i++)
        {
            source->GetBits()[i] = static_cast<uint16_t>('a' + i);
            // Both opaque pixels lie in the first row, under 'e' and 'g'. The mirrored fill reads
            // columns 6, 5, 4 and so paints "X.X", while its second row stays empty.
            if (c.alphaPattern)
                source->GetAlphaBits()[i] = (i == 4 || i == 6) ? 255 : 0;
        }
        auto target = Solid(&game, c.targetWidth, c.targetHeight, '.', -1);
        c.draw(*source, *target);
        // EXPECT_EQ lets the loop go on, so one run reports all failing cases.
        EXPECT_EQ(c.expected, AsText(*target));
    }
}

TEST_F(WinDibBitmapTest, RowsOfAHalvedDoubleSizeTargetUseTheStoredStride)
{
    game.m_bDevicePixelSize = true;
    auto target = Solid(&game, 8, 8, kBlack, -1);
    target->is2xImage = 1;
    // Solid has already fixed the sizes, so the new flag has no effect on planeWidth until they
    // are worked out again.
    target->UpdateWidthAndHeight();
    ASSERT_EQ(4, target->planeWidth);
    auto source = Solid(&game, 2, 2, kWhite, -1);
    // The 2 x 2 source at column 3 reaches column 4, which is outside the plane although the
    // stored row goes on to column 7.
    source->BitBlt(target.get(), 3, 1, 0, 0, 0, 0, 0);
    // Row 1 starts at stored pixel 8; the drawing is clipped to the plane's
    // four columns.
    EXPECT_EQ(kWhite, target->GetBits()[8 + 3]);
    EXPECT_EQ(kWhite, target->GetBits()[16 + 3]);
    EXPECT_EQ(kBlack, target->GetBits()[8 + 4]);
    // Stored pixel 7 is where row 1, column 3 would land if rows were stepped by the plane width
    // of 4 instead of the stored 8.
    EXPECT_EQ(kBlack, target->GetBits()[4 + 3]);
}

TEST_F(WinDibBitmapTest, TurnedModesMapPositionsAndSwapMirrorBits)
{
    // The source's planes are 2 x 3 as stored; in modes 1 and 2 callers see
    // it as 3 x 2.
    struct Case
    {
        int mode;
        int x, y, flags;
        std::vector<std::string> expected;
    };
    // In mode 1 the visible x runs up the stored rows: with x = 1 and a visible width of 3, the
    // top row is 4 - 1 - 3 = 0, and y gives column 0. Flag 2 flips vertically for the caller,
    // which mirrors the stored columns, so "ab" becomes "ba". In mode 2 x gives the stored row
    // directly, hence the empty first row.
    const Case cases[] = {
        {0, 1, 0, 0, {".ab...", ".cd...", ".ef...", "......"}},
        {1, 1, 0, 0, {"ab....", "cd....", "ef....", "......"}},
        {1, 1, 0, 2, {"ba....", "dc....", "fe....", "......"}},
        {2, 1, 0, 0, {"......", "..ab..", "..cd..", "..ef.."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        auto source = Solid(&game, 2, 3, 0, -1);
        for (int i = 0; i < 6; i++)
            source->GetBits()[i] = static_cast<uint16_t>('a' + i);
        // Letters are written as stored before the turn; the mode changes how positions are read
        // and does not move pixels.
        source->SetOrientaionMode(c.mode);
        source->UpdateWidthAndHeight();
        auto target = Solid(&game, 6, 4, '.', -1);
        // Here the source alone is turned; the target keeps its default mode, so DrawOpaque takes
        // the mapping from the source.
        source->DrawOpaque(target.get(), c.x, c.y, 0, 0, c.flags);
        EXPECT_EQ(c.expected, AsText(*target));
    }
}

TEST_F(WinDibBitmapTest, TurnedBlitsMapTheSourceRectangleThenThePosition)
{
    // Source and target stored in the same turned mode: the blit lands as
    // stored pixels, at the turned position.
    struct Case
    {
        int mode;
        int x, y;
        std::vector<std::string> expected;
    };
    // In mode 2 the stored column counts from the far side: 6 - 0 - 2 = 4, the target's stored
    // width less y and the visible height. In mode 1 the row is 4 - 1 - 3 = 0, as for DrawOpaque.
    const Case cases[] = {
        {1, 1, 0, {"ab....", "cd....", "ef....", "......"}},
        {2, 1, 0, {"......", "....ab", "....cd", "....ef"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        auto source = Solid(&game, 2, 3, 0, -1);
        for (int i = 0; i < 6; i++)
            source->GetBits()[i] = static_cast<uint16_t>('a' + i);
        source->SetOrientaionMode(c.mode);
        source->UpdateWidthAndHeight();
        auto target = Solid(&game, 6, 4, '.', -1);
        // Unlike the DrawOpaque test, the target is turned as well, so its visible size is 4 x 6
        // while AsText still shows the stored 6 x 4.
        target->SetOrientaionMode(c.mode);
        target->UpdateWidthAndHeight();
        source->BitBlt(target.get(), c.x, c.y, 0, 0, 0, 0, 0);
        EXPECT_EQ(c.expected, AsText(*target));
    }
}

TEST_F(WinDibBitmapTest, TurnedFillsMapBothCorners)
{
    auto bitmap = Solid(&game, 4, 6, '.', -1);
    bitmap->SetOrientaionMode(1);
    bitmap->UpdateWidthAndHeight();
    // (x, y) lies at stored (y, 6 - 1 - x): the corners (0, 0) and (2, 1)
    // become (0, 5) and (1, 3).
    bitmap->FillRectangle(0, 0, 2, 1, kX[0], kX[1], kX[2]);
    // After the turn the corners are put in order and the range stays half open: rows from 3 up to
    // but not including 5, and column 0 alone.
    EXPECT_EQ((std::vector<std::string>{"....", "....", "....", "X...", "X...", "...."}), AsText(*bitmap));
}

// ---------------------------------------------------------------------------
// Rectangles and lines

TEST_F(WinDibBitmapTest, LinesAndRectanglesUseHalfOpenRanges)
{
    struct Case
    {
        const char* name;
        void (*draw)(CWinDibBitmap& t);
        std::vector<std::string> expected;
    };
    // Lines take a start and an end that is not painted: 1 to 4 covers columns 1, 2 and 3, and an
    // end before the start paints nothing. Rectangles take a width and height instead, so the
    // outline at x = 1 with width 4 has its right edge in column 4. The fill from y = -1 with
    // height 3 keeps rows 0 and 1; the part outside is cut off, not shifted in.
    const Case cases[] = {
        {"line h backwards",
         [](CWinDibBitmap& t) { t.DrawLineH(4, 1, 1, kX[0], kX[1], kX[2], 255); },
         {"......", "......", "......", "......"}},
        {"line h",
         [](CWinDibBitmap& t) { t.DrawLineH(1, 4, 1, kX[0], kX[1], kX[2], 255); },
         {"......", ".XXX..", "......", "......"}},
        {"line h clamped",
         [](CWinDibBitmap& t) { t.DrawLineH(-3, 30, 3, kX[0], kX[1], kX[2], 255); },
         {"......", "......", "......", "XXXXXX"}},
        {"line h below",
         [](CWinDibBitmap& t) { t.DrawLineH(0, 6, 4, kX[0], kX[1], kX[2], 255); },
         {"......", "......", "......", "......"}},
        {"line h alpha 0",
         [](CWinDibBitmap& t) { t.DrawLineH(0, 6, 0, kX[0], kX[1], kX[2], 0); },
         {"......", "......", "......", "......"}},
        {"line v",
         [](CWinDibBitmap& t) { t.DrawLineV(2, 1, 3, kX[0], kX[1], kX[2], 255); },
         {"......", "..X...", "..X...", "......"}},
        {"line v at plane width",
         [](CWinDibBitmap& t) { t.DrawLineV(6, 0, 4, kX[0], kX[1], kX[2], 255); },
         {"......", "......", "......", "......"}},
        {"rectangle outline",
         [](CWinDibBitmap& t) { t.DrawRectangle(1, 0, 4, 3, kX[0], kX[1], kX[2]); },
         {".XXXX.", ".X..X.", ".XXXX.", "......"}},
        {"fill clipped",
         [](CWinDibBitmap& t) { t.FillRectangle(4, -1, 5, 3, kX[0], kX[1], kX[2]); },
         {"....XX", "....XX", "......", "......"}},
        {"fill outside",
         [](CWinDibBitmap& t) { t.FillRectangle(6, 0, 5, 3, kX[0], kX[1], kX[2]); },
         {"......", "......", "......", "......"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto target = Solid(&game, 6, 4, '.', -1);
        c.draw(*target);
        EXPECT_EQ(c.expected, AsText(*target));
    }
}

TEST_F(WinDibBitmapTest, LineBlendsTowardItsColour)
{
    auto target = Solid(&game, 2, 2, kBlack, -1);
    // Columns 0 to 1 cover pixel 0 alone, and the vertical line below covers pixel 1 alone, so the
    // two results do not mix.
    target->DrawLineH(0, 1, 0, 255, 255, 255, 128);
    target->DrawLineV(1, 0, 1, 255, 255, 255, 255);
    // Halfway from black: 31 * 128 >> 8 = 15 and 63 * 128 >> 8 = 31.
    EXPECT_EQ(C(15, 31, 15), target->GetBits()[0]);
    EXPECT_EQ(kWhite, target->GetBits()[1]);
}

TEST_F(WinDibBitmapTest, ClearBitmapFillsEveryStoredPixel)
{
    auto bitmap = Solid(&game, 3, 2, kBlack, -1);
    // The 8-bit channels are cut down to 5, 6 and 5 bits: 255 >> 3 = 31, 128 >> 2 = 32 and 8 >> 3
    // = 1.
    bitmap->ClearBitmap(255, 128, 8);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(C(31, 32, 1), bitmap->GetBits()[i]);
}

// ---------------------------------------------------------------------------
// Colour adjustments and the colour key

TEST_F(WinDibBitmapTest, AdjustHslMatchesTheTruncatingConversions)
{
    // Worked through rgb2hsl and hsl2rgb by hand; both truncate, so even zero
    // deltas change colours, and a hue at the top of the range (pure red is
    // 255) falls outside the six sextants and comes back grey.
    struct Case
    {
        uint16_t pixel;
        short dh, ds, dl;
        uint16_t expected;
    };
    // The grey results follow from lightness alone: 124 >> 3 = 15 and 124 >> 2 = 31 give
    // (15,31,15), and a delta of -64 leaves 60, which gives (7,15,7). A change to the rounding in
    // either conversion shows up in the rows with zero deltas.
    const Case cases[] = {
        {0xF800, 0, 0, 0, 0x7BEF},    // (31,0,0) hsl(255,255,124) -> grey (15,31,15)
        {0xFFFF, 0, 0, 0, 0xF7FE},    // (31,63,31) hsl(85,102,250) -> (30,63,30)
        {0x0000, 0, 0, 0, 0x0000},    // black stays black
        {0xA50A, 0, 0, 0, 0xA4EA},    // (20,40,10) hsl(42,85,120) -> (20,39,10)
        {0x2E59, 0, 0, 0, 0x2E38},    // (5,50,25) hsl(127,170,120) -> (5,49,24)
        {0xF800, 0, 0, -64, 0x39E7},  // darker grey (7,15,7)
        {0x529E, 0, -255, 0, 0xAD72}, // (10,20,30) hsl(170,214,160), saturation off -> (21,43,18)
        {0x6445, 30, 20, 10, 0x24E6}, // (12,34,5) hsl(60,139,88) -> (4,39,6)
        {0x8410, 0, 0, 200, 0xFFFF},  // lightness past the top clamps to white
    };
    for (const Case& c : cases)
    {
        auto bitmap = Solid(&game, 1, 1, c.pixel, -1);
        bitmap->AdjustHSL(c.dh, c.ds, c.dl);
        // The source pixel is printed in hex to identify the row, as this loop sets no trace.
        EXPECT_EQ(c.expected, bitmap->GetBits()[0]) << std::hex << c.pixel;
    }
}

TEST_F(WinDibBitmapTest, AddBrightnessOnScreenAndOtherBitmaps)
{
    struct Case
    {
        uint16_t pixel;
        short amount;
        uint16_t expected;
    };
    // A channel c grows by c * amount >> 8 and stops at its maximum. For 100, 3 gains 1, 5 gains 1
    // and 7 gains 2; for 64, red 30 + 7 is held at 31. Zero and negative amounts change nothing,
    // so this call cannot darken.
    const Case cases[] = {
        {C(3, 5, 7), 100, C(4, 6, 9)},
        {C(30, 60, 1), 64, C(31, 63, 1)},
        {C(16, 32, 16), 0, C(16, 32, 16)},
        {C(16, 32, 16), -50, C(16, 32, 16)},
    };
    // The same table runs with the bitmap as the game's screen bitmap and as an ordinary one, so
    // both ways must give the same pixels.
    for (bool onScreen : {true, false})
    {
        for (const Case& c : cases)
        {
            auto bitmap = Solid(&game, 2, 2, c.pixel, -1);
            game.m_pScreenBitmap = onScreen ? bitmap.get() : nullptr;
            bitmap->AddBrightness(c.amount);
            // Index 3 is the last pixel of the 2 x 2 plane, so a walk that stops early is caught.
            EXPECT_EQ(c.expected, bitmap->GetBits()[3]) << onScreen << " " << c.amount;
        }
    }
    // The bitmaps are gone with their loop scope, so the game must not be torn down with a pointer
    // to one of them.
    game.m_pScreenBitmap = nullptr;
}

TEST_F(WinDibBitmapTest, AddBrightnessWalksThePlaneSizeInMemoryOrder)
{
    game.m_bDevicePixelSize = true;
    auto bitmap = Solid(&game, 4, 4, C(8, 8, 8), -1);
    bitmap->is2xImage = 1;
    bitmap->UpdateWidthAndHeight();
    // 256 doubles a channel: 8 + (8 * 256 >> 8) = 16.
    bitmap->AddBrightness(256);
    // 2 x 2 plane pixels: the first four stored pixels, not a 2 x 2 corner.
    EXPECT_EQ(C(16, 16, 16), bitmap->GetBits()[3]);
    // In a 2 x 2 corner of the stored 4 x 4 plane, index 4 would be brightened and index 3 left
    // alone; the two checks show the reverse.
    EXPECT_EQ(C(8, 8, 8), bitmap->GetBits()[4]);
}

TEST_F(WinDibBitmapTest, ColourKeyReplacesAlphaAndKeysBitBlt)
{
    auto source = Solid(&game, 3, 1, kWhite, 255);
    source->GetAlphaBits()[1] = 254; // below the game's threshold of 255
    // Pixels whose alpha is below the threshold get the key colour, then the alpha plane is
    // dropped. From here on transparency lives in the pixel values themselves.
    ASSERT_EQ(1, source->ReplaceAlphaWithTransparentColor());
    EXPECT_EQ(nullptr, source->GetAlphaBits());
    EXPECT_EQ(kKey, source->GetBits()[1]);
    EXPECT_EQ(kWhite, source->GetBits()[0]);

    auto target = Solid(&game, 3, 1, kBlack, -1);
    source->BitBlt(target.get(), 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(kWhite, target->GetBits()[0]);
    // Pixel 1 was nearly opaque at 254, yet it is now left out entirely; a keyed bitmap has no
    // partly transparent pixels.
    EXPECT_EQ(kBlack, target->GetBits()[1]);
    EXPECT_EQ(kWhite, target->GetBits()[2]);

    // A second conversion reports 0, so callers can tell that nothing was converted.
    EXPECT_EQ(0, source->ReplaceAlphaWithTransparentColor()); // no alpha plane left
}

} // namespace
