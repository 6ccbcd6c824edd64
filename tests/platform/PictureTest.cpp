/*
 * Checks the arithmetic that takes a window position through the letterbox to a picture point, and
 * a picture point to the portrait screen, along with the comparison of version strings. The
 * selected screen profile is shared state, so the picture tests reset the device before and after.
 */
#include "platform/Picture.h"

#include "platform/Device.h"

#include <gtest/gtest.h>

namespace
{

class PictureTest : public ::testing::Test
{
protected:
    void SetUp() override { PlatformResetDevice(); }
    void TearDown() override { PlatformResetDevice(); }
};

TEST_F(PictureTest, PicturePointsMapToThePortraitScreen)
{
    struct Case
    {
        const char* profile;
        int orientation;
        int x, y;
        int portraitX, portraitY;
    };
    // Orientation 1 maps (x, y) to (width - 1 - y, x): (10, 300) becomes (319 - 300, 10) = (19,
    // 10). Orientation 2 maps it to (y, height - 1 - x), so (0, 0) becomes (0, 479), and 0 leaves
    // the point alone.
    const Case cases[] = {
        {"iphone", 1, 0, 0, 319, 0}, {"iphone", 1, 479, 319, 0, 479}, {"iphone", 1, 10, 300, 19, 10},
        {"iphone", 2, 0, 0, 0, 479}, {"iphone", 2, 479, 319, 319, 0}, {"iphone", 0, 12, 34, 12, 34},
        {"ipad", 1, 0, 0, 767, 0},   {"ipad", 2, 1023, 767, 767, 0},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(PlatformSelectScreenProfile(c.profile));
        int px = -1, py = -1;
        PlatformPictureToPortrait(c.orientation, c.x, c.y, &px, &py);
        EXPECT_EQ(px, c.portraitX) << c.profile << " o" << c.orientation << " " << c.x << "," << c.y;
        EXPECT_EQ(py, c.portraitY) << c.profile << " o" << c.orientation << " " << c.x << "," << c.y;
    }
}

TEST_F(PictureTest, PictureSizeFollowsProfileAndOrientation)
{
    int w = 0, h = 0;
    PlatformPictureSize(1, &w, &h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 320);
    PlatformPictureSize(0, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 480);
    ASSERT_TRUE(PlatformSelectScreenProfile("ipad"));
    PlatformPictureSize(2, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_FALSE(PlatformSelectScreenProfile("phablet"));
}

TEST_F(PictureTest, WindowPositionsMapIntoTheLetterboxedPicture)
{
    struct Case
    {
        int windowW, windowH;
        double wx, wy;
        bool inside;
        int x, y;
    };
    // The picture keeps its shape. A 480x480 window has bars of (480 - 320) / 2 = 80, so y 80 is
    // row 0, while 79 and 400 are outside. At 960x640 the scale is 2 and (100, 50) becomes (50,
    // 25). Fractions are cut off: 479.9 gives 479.
    const Case cases[] = {
        {480, 320, 0, 0, true, 0, 0},         {480, 320, 479.9, 319.9, true, 479, 319},
        {960, 640, 100, 50, true, 50, 25},    {480, 480, 240, 80, true, 240, 0},
        {480, 480, 240, 79, false, 0, 0},     {480, 480, 240, 400, false, 0, 0},
        {720, 320, 120, 10, true, 0, 10},     {720, 320, 119, 10, false, 0, 0},
        {240, 160, 239, 159, true, 478, 318},
    };
    for (const Case& c : cases)
    {
        PlatformLetterbox box = PlatformFitPicture(480, 320, c.windowW, c.windowH);
        int x = 0, y = 0;
        bool inside = PlatformWindowToPicture(box, 480, 320, c.wx, c.wy, &x, &y);
        EXPECT_EQ(inside, c.inside) << c.windowW << "x" << c.windowH << " " << c.wx << "," << c.wy;
        // For positions outside, the zeros in the table are only fillers, so the point is not
        // compared.
        if (inside && c.inside)
        {
            EXPECT_EQ(x, c.x) << c.windowW << "x" << c.windowH << " " << c.wx << "," << c.wy;
            EXPECT_EQ(y, c.y) << c.windowW << "x" << c.windowH << " " << c.wx << "," << c.wy;
        }
    }
}

TEST(DeviceTest, VersionsCompareNumerically)
{
    struct Case
    {
        const char* a;
        const char* b;
        int result;
    };
    // Parts compare as whole numbers, so 4.10 is above 4.1. A missing part counts as zero, which
    // makes 4.1.0 equal to 4.1, and an empty string ranks below 3.1.
    const Case cases[] = {
        {"4.10", "4.1", 1},   {"4.0", "4.1", -1}, {"4.1", "4.1", 0}, {"4.1.0", "4.1", 0}, {"3.2", "3.2", 0},
        {"3.1.3", "3.2", -1}, {"10.0", "9.9", 1}, {"", "3.1", -1},   {"4.2.1", "4.2", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatformCompareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

} // namespace
