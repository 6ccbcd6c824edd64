/*
 * Exercises two object drawers. The first test draws a solid sprite through the game's rotator
 * onto a software bitmap, then scans the whole target for the rectangle of pixels that changed.
 * The second sends three requests to a recorder and reads them back from its list of calls and its
 * shared list of vertices. The two tests share no state.
 */
#include "ObjectDrawer.h"

#include "Rgb565.h"
#include "WorldTestGame.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace world_test;

namespace
{

unsigned short PixelAt(const CWinDibBitmap& bitmap, int x, int y)
{
    // Rows lie pixelWidth apart. There is no range check, so x and y must be inside the bitmap.
    return bitmap.GetBits()[y * bitmap.pixelWidth + x];
}

TEST(ObjectDrawerTest, EngineDrawerDrawsThroughTheRotatorOntoASoftwareTarget)
{
    CWorldTestGame game;
    CEngineObjectDrawer drawer(&game, &game.rotator);
    CWinDibBitmap sprite(&game);
    ASSERT_EQ(sprite.Create(10, 10), 1);
    sprite.ClearBitmap(255, 0, 0);
    game.screen.ClearBitmap(0, 0, 0);
    drawer.DrawRotatedBitmap(&sprite, &game.screen, FIXED_FLOAT::FromInt(100), FIXED_FLOAT::FromInt(50),
                             FIXED_FLOAT::FromInt(0), FIXED_FLOAT_16::FromInt(2), 0);
    // The drawn pixels: centred on (100, 50), twice the size.
    int left = 480, right = -1, top = 320, bottom = -1;
    // The bounds start inside out, so the first lit pixel sets all four; a blank target leaves
    // right at -1 and fails.
    for (int y = 0; y < 320; y++)
        for (int x = 0; x < 480; x++)
            if (PixelAt(game.screen, x, y) != 0)
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Ten pixels at scale 2 cover 20, so x runs from 100 - 10 = 90 to 109 inclusive.
    EXPECT_EQ(left, 90);
    EXPECT_EQ(right, 109);
    EXPECT_EQ(top, 40);
    EXPECT_EQ(bottom, 59);
    EXPECT_EQ(PixelAt(game.screen, 100, 50), PixelAt(sprite, 0, 0));
}

TEST(ObjectDrawerTest, RecorderKeepsEveryRequestWithItsVertices)
{
    CRecordingObjectDrawer recorder;
    QuandelVertex triangles[6] = {};
    // Vertex 4 belongs to the second triangle, so finding it again shows that the copy goes past
    // the first three.
    triangles[4].x = 77;
    recorder.SetBlendMode(3, nullptr);
    recorder.DrawTexturedTriangles(nullptr, nullptr, triangles, 2, true);
    recorder.DrawRotatedBitmapWithSourceOriginWithBlendMode(
        nullptr, nullptr, FIXED_FLOAT::FromInt(1), FIXED_FLOAT::FromInt(2), FIXED_FLOAT::FromInt(3),
        FIXED_FLOAT::FromInt(4), FIXED_FLOAT::FromInt(5), FIXED_FLOAT_16::FromInt(1), 1, -20, 9, 8, 7, 2);
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls[0].blend, 3);
    EXPECT_EQ(recorder.calls[1].count, 2);
    EXPECT_TRUE(recorder.calls[1].ignoreColours);
    ASSERT_EQ(recorder.vertices.size(), 6u);
    EXPECT_EQ(recorder.vertices[recorder.calls[1].firstVertex + 4].x, 77);
    const CRecordingObjectDrawer::TCall& origin = recorder.calls[2];
    EXPECT_EQ(origin.originX, FIXED_FLOAT::FromInt(4));
    EXPECT_EQ(origin.originY, FIXED_FLOAT::FromInt(5));
    EXPECT_EQ(origin.blend, 1);
    EXPECT_EQ(origin.alpha, -20);
    EXPECT_EQ(origin.r, 9);
    EXPECT_EQ(origin.flags, 2);
}

} // namespace
