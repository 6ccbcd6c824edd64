/*
 * Checks what the OpenGL ES bitmaps and drawing helpers put into the vertex batch and which GL
 * calls they make, using a recorder in place of a driver. A typical test builds a sprite, clears
 * the layer state, draws onto the 480 x 320 screen bitmap and reads the vertex count, positions,
 * texture coordinates and colours from the g_GLES_ globals. Other tests read the calls and uploads
 * that FakeGL has recorded. These globals outlive a test, so the fixture resets them on both
 * sides, and a test resets them again where it expects its quad at index 0. Switches on the game
 * object decide when pixels are uploaded and released.
 */
#include "OGLES_DibBitmap.h"

#include "FakeGLState.h"
#include "GLTestGame.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// A GL game with a 480 x 320 screen bitmap set up as the engine base does:
// created, no alpha plane, pixels released.
class GLBitmapTest : public ::testing::Test
{
protected:
    // The recorder is reset last, so calls and uploads made while the screen is set up do not
    // count in the tests.
    void SetUp() override
    {
        ResetGLLayerState();
        m_pScreen.reset(static_cast<CWinDibBitmapOGLES*>(OGLES_InitAndCreateRenderTarget(&m_Game)));
        ASSERT_EQ(kRendererGLES, m_Game.m_nRendererType);
        ASSERT_EQ(1, m_pScreen->Create(480, 320));
        m_pScreen->DestroyAlpha();
        m_pScreen->HWReleasePixelDataInRAM();
        m_Game.m_pScreenBitmap = m_Game.m_pScreenTarget = m_pScreen.get();
        FakeGL::Reset();
    }
    void TearDown() override
    {
        // The game holds plain pointers to the screen bitmap. They are cleared before the bitmap
        // is freed so that they never dangle.
        m_Game.m_pScreenBitmap = m_Game.m_pScreenTarget = nullptr;
        m_pScreen.reset();
        ResetGLLayerState();
        GLES_FreeTextureDataBuffer();
    }

    // The colour value x * 31 + y tells neighbouring pixels apart: pixel (1, 0) is 31, pixel (0,
    // 1) is 1. The game's switches are read while the planes are being set, so a test that wants
    // other upload or release behaviour must change them before calling this.
    std::unique_ptr<CWinDibBitmapOGLES> Sprite(int w, int h, bool withAlpha)
    {
        std::unique_ptr<CWinDibBitmapOGLES> bitmap(
            static_cast<CWinDibBitmapOGLES*>(OGLES_CreateBitmap(&m_Game)));
        bitmap->SetBits(MakeColourPlane(w, h, [](int x, int y) { return x * 31 + y; }), w, h);
        if (withAlpha)
            bitmap->SetAlphaBits(MakeAlphaPlane(w, h, [](int x, int) { return x * 10; }), w, h);
        return bitmap;
    }

    CGLTestGame m_Game;
    std::unique_ptr<CWinDibBitmapOGLES> m_pScreen;
};

TEST_F(GLBitmapTest, ScreenBitmapKeepsOnePixelStandIn)
{
    EXPECT_NE(nullptr, m_pScreen->GetBits());
    EXPECT_EQ(nullptr, m_pScreen->GetAlphaBits());
    EXPECT_EQ(nullptr, m_pScreen->PixelPlane());
    EXPECT_EQ(480, m_pScreen->width);
    EXPECT_EQ(320, m_pScreen->height);
}

TEST_F(GLBitmapTest, FadeAndBlendModeOfDrawOntoTheScreen)
{
    struct Case
    {
        bool alphaPlane;
        int alpha;
        int blendOn;
        int vertexAlpha;
    };
    // The vertex alpha is 255 plus the fade, held at 0 from below: -100 gives 155 and -300 gives
    // 0, not -45. Blending is on if the sprite has an alpha plane or is faded, so the second case
    // alone leaves it off.
    const Case cases[] = {
        {false, -100, 1, 155}, {false, 0, 0, 255}, {true, 0, 1, 255}, {true, -255, 1, 0}, {true, -300, 1, 0},
    };
    for (const Case& c : cases)
    {
        auto sprite = Sprite(16, 16, c.alphaPlane);
        ResetGLLayerState();
        sprite->Draw(m_pScreen.get(), 10, 10, 0, 0, 0, c.alpha);
        // An assertion, because the colour entries below mean something only if the draw has added
        // its quad.
        ASSERT_EQ(4, g_GLES_NumVertexUsed) << c.alpha;
        EXPECT_EQ(c.blendOn, g_GLES_BlendModeEnabled) << c.alpha;
        EXPECT_EQ(c.vertexAlpha, g_GLES_Colors[3]) << c.alpha;
        EXPECT_EQ(255, g_GLES_Colors[0]) << c.alpha;
    }
}

// The screen's columns run from 0 to 479. A sprite at x = 500 is dropped whole, while one at 479
// still shows a column and gets its four vertices.
TEST_F(GLBitmapTest, DrawBeyondTheScreenAddsNoQuad)
{
    auto sprite = Sprite(16, 16, false);
    ResetGLLayerState();
    sprite->Draw(m_pScreen.get(), 500, 0, 0, 0, 0, 0);
    EXPECT_EQ(0, g_GLES_NumVertexUsed);
    sprite->Draw(m_pScreen.get(), 479, 0, 10, 0, 0, 0);
    EXPECT_EQ(4, g_GLES_NumVertexUsed);
}

TEST_F(GLBitmapTest, DrawOntoAnotherBitmapRunsInSoftware)
{
    auto sprite = Sprite(4, 4, false);
    CWinDibBitmap target(&m_Game);
    ASSERT_EQ(1, target.Create(8, 8));
    target.ClearBitmap(0, 0, 0);
    ResetGLLayerState();
    sprite->DrawOpaque(&target, 2, 2, 0, 0, 0);
    EXPECT_EQ(0, g_GLES_NumVertexUsed);
    // The sprite's pixels were released after the upload: nothing to draw.
    EXPECT_EQ(0, target.GetBits()[2 * 8 + 2]);

    // Has to be switched off before the sprite is made, because the release happens during the
    // upload that setting the pixels causes.
    m_Game.m_bReleasePixelsAfterUpload = false;
    auto kept = Sprite(4, 4, false);
    kept->DrawOpaque(&target, 2, 2, 0, 0, 0);
    // Index 2 * 8 + 3 is target pixel (3, 2). With the sprite placed at (2, 2) it receives sprite
    // pixel (1, 0), whose value is 31.
    EXPECT_EQ(1 * 31 + 0, target.GetBits()[2 * 8 + 3]);

    kept->BitBltMultiplyAdditive(&target, 255, 255, 255, 0, 0, 4, 4, 0, 0, 0);
    // The target is black here and sprite pixel (0, 0) is 0 too, so adding the product leaves 0.
    EXPECT_EQ(0, target.GetBits()[0]);
}

// The target was never given a size or pixels, yet the quad appears: this fill does not branch on
// the kind of target. A destination factor of GL_ONE keeps what is on the screen and adds to it,
// and colour entry 1 is the green value 20.
TEST_F(GLBitmapTest, AdditiveFillGoesToTheBatchWhateverTheTarget)
{
    auto sprite = Sprite(8, 8, true);
    CWinDibBitmap other(&m_Game);
    ResetGLLayerState();
    sprite->FillAlphaNoStretchAdditive(&other, 10, 20, 30, 0, 0, 8, 8, 0, 0);
    EXPECT_EQ(4, g_GLES_NumVertexUsed);
    EXPECT_EQ(static_cast<GLenum>(GL_ONE), g_GLES_BlendDestFactor);
    EXPECT_EQ(20, g_GLES_Colors[1]);
}

TEST_F(GLBitmapTest, ReleasedPixelsKeepTheTexture)
{
    m_Game.m_bReleasePixelsAfterUpload = true;
    auto sprite = Sprite(8, 8, true);
    // Colour and alpha together cost one upload, not one each.
    EXPECT_EQ(1u, FakeGL::Uploads().size());
    EXPECT_NE(nullptr, sprite->GetBits());
    EXPECT_NE(nullptr, sprite->GetAlphaBits());
    EXPECT_EQ(0, sprite->bitsValid);
    EXPECT_EQ(1, sprite->HWUpdateTexture());
    EXPECT_EQ(1u, FakeGL::Uploads().size());
    ResetGLLayerState();
    sprite->Draw(m_pScreen.get(), 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(4, g_GLES_NumVertexUsed);
    EXPECT_NE(0u, g_Current_texName);
}

// The software operations must notice that the sprite has no pixels and do nothing. The white
// target shows this for the copies: its last pixel, index 63 of 8 x 8, is still 0xFFFF. The calls
// that change the sprite itself have no result to compare; they just must not run past the one
// pixel.
TEST_F(GLBitmapTest, ReleasedPlanesAreNoPixelsToSoftwareOperations)
{
    m_Game.m_bReleasePixelsAfterUpload = true;
    auto sprite = Sprite(8, 8, true);
    CWinDibBitmap target(&m_Game);
    ASSERT_EQ(1, target.Create(8, 8));
    target.ClearBitmap(255, 255, 255);
    // Each of these would index 64 pixels of a one-pixel stand-in.
    sprite->CopyBitmap(&target, 0, 0, 0, 0);
    sprite->CopyAlpha(&target, 0, 0, 0, 0);
    sprite->BitBlt(&target, 0, 0, 8, 8, 0, 0, 0);
    sprite->AdjustHSL(10, 10, 10);
    sprite->ClearBitmap(1, 2, 3);
    const unsigned char row[16] = {};
    sprite->WriteBits(0, 7, row, 8);
    EXPECT_EQ(0xFFFF, target.GetBits()[63]);
}

TEST_F(GLBitmapTest, SharedAlphaPlaneIsNotFreedOnRelease)
{
    // With uploads off, both sprites still have their pixels when the shared plane is attached.
    // With uploads on, they would already have been released.
    m_Game.m_bAutoUploadTextures = false;
    unsigned char* shared = MakeAlphaPlane(8, 8, [](int, int) { return 128; });
    auto first = Sprite(8, 8, false);
    auto second = Sprite(8, 8, false);
    first->SetExternalAlpha(shared);
    second->SetExternalAlpha(shared);
    m_Game.m_bAutoUploadTextures = true;
    m_Game.m_bReleasePixelsAfterUpload = true;
    ASSERT_EQ(1, first->HWUpdateTexture());
    ASSERT_EQ(1, second->HWUpdateTexture());
    EXPECT_EQ(2u, FakeGL::Uploads().size());
    EXPECT_EQ(static_cast<GLenum>(GL_UNSIGNED_SHORT_4_4_4_4), FakeGL::Uploads()[1].type);
    EXPECT_FALSE(first->IsAlphaExternal());
    EXPECT_NE(nullptr, first->GetAlphaBits());
    EXPECT_EQ(128, shared[63]);
    first.reset();
    second.reset();
    // The plane belongs to the test, which frees it after both sprites are gone.
    free(shared);
}

// Two switches act at different points. Without m_bUploadOnSetBits, setting the planes uploads
// nothing but an explicit HWUpdateTexture() does. Without m_bAutoUploadTextures, HWUpdateTexture()
// reports success and uploads nothing. A bitmap with no pixels gives 0 even with uploads on.
TEST_F(GLBitmapTest, UploadsFollowTheGameSwitches)
{
    m_Game.m_bUploadOnSetBits = false;
    auto sprite = Sprite(8, 8, true);
    EXPECT_EQ(0u, FakeGL::Uploads().size());
    EXPECT_EQ(1, sprite->HWUpdateTexture());
    EXPECT_EQ(1u, FakeGL::Uploads().size());
    m_Game.m_bAutoUploadTextures = false;
    EXPECT_EQ(1, sprite->HWUpdateTexture());
    EXPECT_EQ(1u, FakeGL::Uploads().size());
    CWinDibBitmapOGLES empty(&m_Game);
    m_Game.m_bAutoUploadTextures = true;
    EXPECT_EQ(0, empty.HWUpdateTexture());
}

TEST_F(GLBitmapTest, AtlasViewIsMeasuredInStoredTexels)
{
    m_Game.m_bDevicePixelSize = true;
    // The upload is put off because is2xImage has to be set before the texture is laid out.
    m_Game.m_bUploadOnSetBits = false;
    auto atlas = Sprite(256, 128, true);
    atlas->is2xImage = 1;
    ASSERT_EQ(1, atlas->HWUpdateTexture());
    CWinDibBitmapOGLES view(&m_Game);
    // The rectangle is given in stored texels, twice the drawn size: (64, 32) with 40 x 20 becomes
    // drawn position (32, 16) with 20 x 10.
    ASSERT_EQ(1, view.HWInitFromTextureAtlas(atlas.get(), 64, 32, 40, 20));
    EXPECT_EQ(1, view.is2xImage);
    EXPECT_EQ(20, view.width);
    EXPECT_EQ(10, view.height);
    EXPECT_EQ(nullptr, view.PixelPlane());
    EXPECT_NE(nullptr, view.GetAlphaBits());
    ResetGLLayerState();
    view.Draw(m_pScreen.get(), 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(4, g_GLES_NumVertexUsed);
    // 20 x 10 drawn pixels from drawn position (32, 16) of a 128 x 64 atlas.
    EXPECT_EQ(20 * 256, g_GLES_Coords[3]);
    EXPECT_EQ(10 * 256, g_GLES_Coords[7]);
    EXPECT_EQ(32 * 65536 / 128, g_GLES_TexCoords[0]);
    EXPECT_EQ(52 * 65536 / 128, g_GLES_TexCoords[2]);

    // Outside the atlas: refused, the bitmap unchanged.
    CWinDibBitmapOGLES outside(&m_Game);
    // 250 + 40 = 290 passes the stored width of 256.
    EXPECT_EQ(0, outside.HWInitFromTextureAtlas(atlas.get(), 250, 0, 40, 20));
    EXPECT_EQ(0, outside.width);
}

// The view covers texels 90 to 99, the last ten columns of the atlas. A request for 500 columns is
// cut to those ten, since more would show texels that are not part of the atlas.
TEST_F(GLBitmapTest, AtlasSpanNeverLeavesTheAtlas)
{
    m_Game.m_bUploadOnSetBits = false;
    auto atlas = Sprite(100, 50, false);
    ASSERT_EQ(1, atlas->HWUpdateTexture());
    CWinDibBitmapOGLES view(&m_Game);
    ASSERT_EQ(1, view.HWInitFromTextureAtlas(atlas.get(), 90, 0, 10, 10));
    ResetGLLayerState();
    view.BitBlt(m_pScreen.get(), 0, 0, 500, 10, 0, 0, 0);
    ASSERT_EQ(4, g_GLES_NumVertexUsed);
    EXPECT_EQ(10 * 256, g_GLES_Coords[3]);
}

TEST_F(GLBitmapTest, BeginSceneSetsUpOnceAndCullsNothing)
{
    m_pScreen->HWBeginScene();
    EXPECT_EQ(1, g_bUpdate);
    bool cullEnabled = false, cleared = false;
    for (const TFakeGLCall& c : FakeGL::Calls())
    {
        if (c.name == "glEnable" && c.args[0] == GL_CULL_FACE)
            cullEnabled = true;
        if (c.name == "glClear")
            cleared = true;
    }
    EXPECT_FALSE(cullEnabled);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(1, g_GLES_BlendModeEnabled);
    // Forgetting the first call's record makes the count below speak for the second call alone,
    // which must not clear again.
    FakeGL::Reset();
    m_pScreen->HWBeginScene();
    EXPECT_EQ(0, FakeGL::Count("glClear"));
}

TEST_F(GLBitmapTest, BeginSceneDuringATurnClearsAndTurnsThePicture)
{
    // This first scene uses up the clear that a fresh start causes, so the clear counted below
    // comes from the turn.
    m_pScreen->HWBeginScene();
    FakeGL::Reset();
    // 78.125 degrees into a turn from -90: the picture turns by 11 whole
    // degrees about the screen centre.
    m_Game.m_nRotationAngle = FIXED_FLOAT::FromRaw(-20000);
    m_Game.m_nRotationSettle = 2;
    m_pScreen->HWBeginScene();
    EXPECT_EQ(1, FakeGL::Count("glClear"));
    std::vector<int64_t> turn;
    for (const TFakeGLCall& c : FakeGL::Calls())
        if (c.name == "glRotatex")
            turn = c.args;
    EXPECT_EQ((std::vector<int64_t>{11 * 65536, 0, 0, 65536}), turn);
    // One scene takes one off the settle count, 2 to 1.
    EXPECT_EQ(1, m_Game.m_nRotationSettle);
}

// The device surface is 320 wide and 480 high while the game draws 480 x 320, so the projection
// covers 480 x 320 units and is turned by -90 degrees. Bottom is 320 and top is 0, which makes y
// grow downwards. The limits are pixels times 256, the same scale as the batch's positions.
TEST_F(GLBitmapTest, TwoDimensionalModeProjectsLandscapeOntoPortrait)
{
    GLES_Set2DRenderingMode(&m_Game, m_pScreen.get());
    const auto& calls = FakeGL::Calls();
    // Returns the arguments of the first call with that name, or an empty list if there was none,
    // which then fails the comparison.
    auto find = [&](const char* name)
    {
        for (const TFakeGLCall& c : calls)
            if (c.name == name)
                return c.args;
        return std::vector<int64_t>();
    };
    EXPECT_EQ((std::vector<int64_t>{0, 0, 320, 480}), find("glViewport"));
    EXPECT_EQ((std::vector<int64_t>{0, 480 * 256, 320 * 256, 0, 0, 65536}), find("glOrthox"));
    EXPECT_EQ((std::vector<int64_t>{-90 * 65536, 0, 0, 65536}), find("glRotatex"));
    EXPECT_EQ(2, FakeGL::Count("glRotatex"));
    EXPECT_EQ(1, g_bRenderingMode2D);
    // The viewport is set once per run.
    FakeGL::Reset();
    GLES_Set2DRenderingMode(&m_Game, m_pScreen.get());
    EXPECT_EQ(0, FakeGL::Count("glViewport"));
}

TEST_F(GLBitmapTest, ThreeDimensionalModeFrustum)
{
    GLES_Set3DRenderingMode(&m_Game, m_pScreen.get());
    EXPECT_EQ(0, g_bRenderingMode2D);
    // The half width is the half height times 480 / 320 = 1.5: 0.26794896 * 65536 is 17560 and k
    // is 26340, both cut to whole numbers. The last two arguments put the near plane at 1 and the
    // far plane at 1000.
    const int k = static_cast<int>(480.0f / 320.0f * 0.26794896f * 65536.0f);
    bool found = false;
    for (const TFakeGLCall& c : FakeGL::Calls())
        if (c.name == "glFrustumx")
        {
            found = true;
            EXPECT_EQ((std::vector<int64_t>{-k, k, -17560, 17560, 65536, 65536000}), c.args);
        }
    EXPECT_TRUE(found);

    FakeGL::Reset();
    // With the software renderer the function must return before its first GL call.
    m_Game.m_nRendererType = kRendererSoftware;
    GLES_Set3DRenderingMode(&m_Game, m_pScreen.get());
    EXPECT_TRUE(FakeGL::Calls().empty());
}

TEST_F(GLBitmapTest, ScreenFillsAreUntexturedQuads)
{
    // Drawing a sprite first leaves a texture current, so the fill has to unbind it; otherwise it
    // would be drawn with the sprite's picture.
    auto sprite = Sprite(8, 8, false);
    sprite->Draw(m_pScreen.get(), 0, 0, 0, 0, 0, 0);
    m_pScreen->FillRectangle(-10, 300, 100, 50, 1, 2, 3);
    EXPECT_EQ(0u, g_Current_texName);
    EXPECT_EQ(0, g_GLES_BlendModeEnabled);
    // Index of the first vertex of the newest quad; q + 2 is the opposite corner. The rectangle is
    // clipped to the screen: x from -10 to 90 becomes 0 to 90, and y from 300 to 350 becomes 300
    // to 320.
    const int q = g_GLES_NumVertexUsed - 4;
    EXPECT_EQ(0, g_GLES_Coords[q * 3]);
    EXPECT_EQ(300 * 256, g_GLES_Coords[q * 3 + 1]);
    EXPECT_EQ(90 * 256, g_GLES_Coords[(q + 2) * 3]);
    EXPECT_EQ(320 * 256, g_GLES_Coords[(q + 2) * 3 + 1]);
    EXPECT_EQ(255, g_GLES_Colors[q * 4 + 3]);

    m_pScreen->AddBrightness(40);
    EXPECT_EQ(static_cast<GLenum>(GL_ONE), g_GLES_BlendDestFactor);
    EXPECT_EQ(40, g_GLES_Colors[(g_GLES_NumVertexUsed - 1) * 4 + 3]);
}

TEST_F(GLBitmapTest, TransparentFillOnScreenAndInSoftware)
{
    ResetGLLayerState();
    // A negative width runs to the left and includes the starting pixel: from 20 with -10 it
    // covers pixels 11 to 20, so the quad's edges are at 11 and 21.
    FillRectangle_Transparent(&m_Game, m_pScreen.get(), 20, 0, -10, 5, 9, 9, 9, 100);
    ASSERT_EQ(4, g_GLES_NumVertexUsed);
    EXPECT_EQ(11 * 256, g_GLES_Coords[0]);
    EXPECT_EQ(21 * 256, g_GLES_Coords[3]);
    EXPECT_EQ(100, g_GLES_Colors[3]);

    CWinDibBitmap target(&m_Game);
    ASSERT_EQ(1, target.Create(32, 4));
    target.ClearBitmap(0, 0, 0);
    FillRectangle_Transparent(&m_Game, &target, 20, 0, -10, 1, 255, 255, 255, 128);
    // White at 128 over black gives about half of each channel, 15, 31 and 15 in 5-6-5 form, which
    // packs to 0x7BEF. Pixels 10 and 21 must stay black.
    for (int x = 0; x < 32; ++x)
        EXPECT_EQ(x >= 11 && x <= 20 ? 0x7BEF : 0, target.GetBits()[x]) << x;
}

// At 12 bits per pixel the fill leaves the target alone. At 16 bits it adds channel by channel and
// stops at the maximum, so 8 + 255 becomes white and does not wrap round.
TEST_F(GLBitmapTest, AdditiveFillInSoftwareNeedsSixteenBits)
{
    m_Game.m_nRendererType = kRendererSoftware;
    CWinDibBitmap target(&m_Game);
    ASSERT_EQ(1, target.Create(4, 4));
    target.ClearBitmap(8, 8, 8);
    target.SetBitsPerPixel(12);
    FillRectangle_Additive(&m_Game, &target, 0, 0, 4, 4, 255, 255, 255);
    EXPECT_EQ(Rgb(8, 8, 8), target.GetBits()[0]);
    target.SetBitsPerPixel(16);
    FillRectangle_Additive(&m_Game, &target, 0, 0, 4, 4, 255, 255, 255);
    EXPECT_EQ(0xFFFF, target.GetBits()[0]);
}

TEST_F(GLBitmapTest, RotatedQuadIsTwoTrianglesInTheBatch)
{
    auto sprite = Sprite(20, 10, false);
    ResetGLLayerState();
    // Not turned, natural size, centred at (100, 50), mirrored horizontally.
    GLES_DrawRotatedBitmap(&m_Game, sprite.get(), m_pScreen.get(), RotatorGL_Plain, 100 << 8, 50 << 8, 0,
                           65536, 0, 65536, 0, 0, 0, 0, 1);
    ASSERT_EQ(6, g_GLES_NumVertexUsed);
    // The sprite is 20 x 10, so its top-left corner is at 100 - 10 = 90 and 50 - 5 = 45. Because
    // of the mirroring, this left corner takes the right edge of the picture, 20 texels into a
    // texture 32 wide.
    EXPECT_EQ(90 * 256, g_GLES_Coords[0]);
    EXPECT_EQ(45 * 256, g_GLES_Coords[1]);
    EXPECT_EQ(110 * 256, g_GLES_Coords[3]);
    EXPECT_EQ(20 * 65536 / 32, g_GLES_TexCoords[0]);
    EXPECT_EQ(0, g_GLES_BlendModeEnabled);

    // A quarter turn clockwise left of the screen: the top-left corner
    // (-10, -5) turns to (5, -10) about the centre (-5, 50).
    ResetGLLayerState();
    GLES_DrawRotatedBitmap(&m_Game, sprite.get(), m_pScreen.get(), RotatorGL_Plain, -5 * 256, 50 * 256, 1, 0,
                           65536, 65536, 0, 0, 0, 0, 0);
    ASSERT_EQ(6, g_GLES_NumVertexUsed);
    EXPECT_EQ(0, g_GLES_Coords[0]);
    EXPECT_EQ(40 * 256, g_GLES_Coords[1]);

    struct Case
    {
        int kind, alpha, vertices, vertexAlpha;
    };
    // The fade is clamped at both ends: 5 counts as 0 and gives 255, -300 gives 0. A fully faded
    // transparent draw is skipped, whereas the alpha-channel kind still adds its six vertices at
    // alpha 0.
    const Case cases[] = {
        {RotatorGL_Transparent, -255, 0, 0},  {RotatorGL_Transparent, 0, 6, 255},
        {RotatorGL_Additive, 5, 6, 255},      {RotatorGL_Multiply, -100, 6, 155},
        {RotatorGL_AlphaChannel, -300, 6, 0},
    };
    for (const Case& c : cases)
    {
        ResetGLLayerState();
        GLES_DrawRotatedBitmap(&m_Game, sprite.get(), m_pScreen.get(), c.kind, 100 << 8, 50 << 8, 1, 0, 65536,
                               65536, 10, 20, 30, c.alpha, 0);
        ASSERT_EQ(c.vertices, g_GLES_NumVertexUsed) << c.kind << " " << c.alpha;
        if (c.vertices)
        {
            EXPECT_EQ(c.vertexAlpha, g_GLES_Colors[3]) << c.kind << " " << c.alpha;
        }
    }
}

// Positions far off the screen must not wrap back onto it through the 16.16
// vertex format: 65,636 px would otherwise land at about 100 px.
TEST_F(GLBitmapTest, RotatedQuadsOffTheScreenNeverReachTheBatch)
{
    auto sprite = Sprite(20, 10, false);
    struct Case
    {
        const char* label;
        int x, y; // pixels
        int turned, cosValue, sinValue, scale;
        int vertices;
    };
    // The far positions are multiples of 65536 away from a visible place: -65436 + 65536 = 100,
    // and 65586 - 65536 = 50. 46341 is the cosine and sine of 45 degrees in 16.16 form. The near
    // cases test the half size: centre -11 puts the right edge at -1, and centre 326 puts the top
    // at 321, below row 320.
    const Case cases[] = {
        {"far right", 65636, 50, 0, 65536, 0, 65536, 0},
        {"far left", -65436, 50, 0, 65536, 0, 65536, 0},
        {"far below", 100, 65586, 0, 65536, 0, 65536, 0},
        {"far right, turned", 65636, 50, 1, 46341, 46341, 65536, 0},
        {"far right, scaled", 131172, 50, 0, 65536, 0, 131072, 0},
        {"just off the left edge", -11, 50, 0, 65536, 0, 65536, 0},
        {"just off the bottom edge", 100, 326, 0, 65536, 0, 65536, 0},
        {"half over the right edge", 480, 50, 0, 65536, 0, 65536, 6},
        {"half over the top edge", 100, 0, 0, 65536, 0, 65536, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ResetGLLayerState();
        GLES_DrawRotatedBitmap(&m_Game, sprite.get(), m_pScreen.get(), RotatorGL_Plain, c.x * 256, c.y * 256,
                               c.turned, c.cosValue, c.sinValue, c.scale, 0, 0, 0, 0, 0);
        ASSERT_EQ(c.vertices, g_GLES_NumVertexUsed);
        if (c.vertices)
        {
            // A quad that is partly visible keeps its full size: the one centred at 480 starts at
            // 470 and is not cut at the screen edge.
            EXPECT_EQ((c.x - 10) * 256, g_GLES_Coords[0]);
        }
    }
}

} // namespace
