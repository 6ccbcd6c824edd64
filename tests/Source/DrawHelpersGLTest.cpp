// The two stretched drawers against the recording stand-in of GL.
#include "DrawHelpers.h"
#include "OGLES_DibBitmap.h"
#include "OGLES_TextureData.h"
#include "OGLES_globals.h"
#include "src/FakeGLState.h"
#include "src/GLTestGame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// The drawers take fixed point coordinates, while the tests think in whole pixels. Recorded
// vertices come back scaled by 256, so Px(10) is expected as 2560.
FIXED_FLOAT_16 Px(int v)
{
    return FIXED_FLOAT_16::FromInt(v);
}

class StretchedDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The GL layer keeps its state in globals that outlive a test, so both set-up and
        // tear-down reset it.
        ResetGLLayerState();
        m_pScreen.reset(static_cast<CWinDibBitmapOGLES*>(OGLES_InitAndCreateRenderTarget(&m_Game)));
        ASSERT_EQ(1, m_pScreen->Create(480, 320));
        m_Game.m_pScreenBitmap = m_Game.m_pScreenTarget = m_pScreen.get();
        m_pSprite.reset(static_cast<CWinDibBitmapOGLES*>(OGLES_CreateBitmap(&m_Game)));
        m_pSprite->SetBits(MakeColourPlane(64, 64, [](int x, int y) { return x + y; }), 64, 64);
        m_pSprite->SetAlphaBits(MakeAlphaPlane(64, 64, [](int, int) { return 255; }), 64, 64);
        ASSERT_EQ(1, m_pSprite->HWUpdateTexture());
        // The recorder is cleared last, after the texture upload, so a test sees just the draws it
        // makes itself.
        FakeGL::Reset();
    }
    void TearDown() override
    {
        // The game holds plain pointers to the screen, so they are dropped before the bitmap
        // behind them is freed.
        m_Game.m_pScreenBitmap = m_Game.m_pScreenTarget = nullptr;
        m_pSprite.reset();
        m_pScreen.reset();
        ResetGLLayerState();
        GLES_FreeTextureDataBuffer();
    }

    // Every vertex drawn so far, flushing what is pending.
    static std::vector<TFakeGLVertex> Drawn()
    {
        // Quads wait in a batch, so without this flush the recorder could still be empty. The
        // vertices of separate draw calls are then joined in order.
        GLES_FlushBuffer();
        std::vector<TFakeGLVertex> vertices;
        for (const TFakeGLDraw& d : FakeGL::Draws())
            vertices.insert(vertices.end(), d.vertices.begin(), d.vertices.end());
        return vertices;
    }

    // Declared first and so destroyed last, because both bitmaps were created with its address.
    CGLTestGame m_Game;
    std::unique_ptr<CWinDibBitmapOGLES> m_pScreen;
    std::unique_ptr<CWinDibBitmapOGLES> m_pSprite;
};

TEST_F(StretchedDraw, StretchBltDrawsTwoWhiteTrianglesOverTheTargetRectangle)
{
    // The target is given by its corners, (10, 20) to (74, 52), and the last argument ends up as
    // the vertex alpha.
    StretchBlt(&m_Game, m_pScreen.get(), m_pSprite.get(), Px(10), Px(20), Px(74), Px(52), Px(0), Px(0),
               Px(64), Px(32), 128);
    EXPECT_EQ(static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA), g_GLES_BlendDestFactor);
    const std::vector<TFakeGLVertex> v = Drawn();
    ASSERT_EQ(6u, v.size());
    // Two triangles share the diagonal from (10, 20) to (74, 52), so vertices 0 and 3 coincide, as
    // do 2 and 4.
    const int corners[6][2] = {{10, 20}, {74, 20}, {74, 52}, {10, 20}, {74, 52}, {10, 52}};
    for (int i = 0; i < 6; i++)
    {
        EXPECT_EQ(corners[i][0] * 256, v[i].x) << i;
        EXPECT_EQ(corners[i][1] * 256, v[i].y) << i;
        EXPECT_EQ(255, v[i].rgba[0]);
        EXPECT_EQ(255, v[i].rgba[2]);
        EXPECT_EQ(128, v[i].rgba[3]);
    }
    // The source rectangle is the top half: left/right and top/bottom differ,
    // and the bottom edge is half the image.
    EXPECT_EQ(v[0].u, v[5].u);
    EXPECT_LT(v[0].u, v[1].u);
    EXPECT_EQ(v[0].v, v[1].v);
    EXPECT_LT(v[0].v, v[2].v);
}

TEST_F(StretchedDraw, AdditiveDrawFadesByTheVertexAlphaAndSkipsTheInvisible)
{
    struct Case
    {
        int fade;
        int alpha; // -1: nothing drawn
    };
    // The vertex alpha is 255 + fade, capped at 255: -100 gives 155 and 40 still gives 255. At
    // -255 and below nothing is left to see and no vertices are sent.
    const Case cases[] = {{-255, -1}, {-300, -1}, {-254, 1}, {-100, 155}, {0, 255}, {40, 255}};
    for (const Case& c : cases)
    {
        FakeGL::Reset();
        ResetGLLayerState();
        // Unlike StretchBlt, this one takes a position and a size: 100 + 32 puts the right edge at
        // 132, and 50 + 16 the bottom at 66.
        Bitmap_StretchDrawF16_Additive(&m_Game, m_pScreen.get(), m_pSprite.get(), Px(100), Px(50), Px(32),
                                       Px(16), Px(0), Px(0), Px(64), Px(64), 200, 100, 50, c.fade);
        const std::vector<TFakeGLVertex> v = Drawn();
        if (c.alpha < 0)
        {
            EXPECT_TRUE(v.empty()) << c.fade;
            continue;
        }
        ASSERT_EQ(6u, v.size()) << c.fade;
        EXPECT_EQ(static_cast<GLenum>(GL_ONE), g_GLES_BlendDestFactor) << c.fade;
        EXPECT_EQ(100 * 256, v[0].x);
        EXPECT_EQ(132 * 256, v[2].x);
        EXPECT_EQ(66 * 256, v[2].y);
        EXPECT_EQ(200, v[3].rgba[0]);
        EXPECT_EQ(100, v[3].rgba[1]);
        EXPECT_EQ(50, v[3].rgba[2]);
        EXPECT_EQ(c.alpha, v[3].rgba[3]) << c.fade;
    }
    FakeGL::Reset();
    ResetGLLayerState();
    // Fade 0 and alpha 255 would both be visible, so the empty result comes from the missing
    // sprite and the missing target.
    Bitmap_StretchDrawF16_Additive(&m_Game, m_pScreen.get(), nullptr, Px(0), Px(0), Px(1), Px(1), Px(0),
                                   Px(0), Px(1), Px(1), 1, 1, 1, 0);
    StretchBlt(&m_Game, nullptr, m_pSprite.get(), Px(0), Px(0), Px(1), Px(1), Px(0), Px(0), Px(1), Px(1),
               255);
    EXPECT_TRUE(Drawn().empty());
}

} // namespace
