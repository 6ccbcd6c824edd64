// The GL renderer on Mesa (headless EGL), against the software path.

#include "GLES2_layer/MatrixStack.h"
#include "GLLayerState.h"
#include "GLTestGame.h"
#include "OGLES_DibBitmap.h"
#include "PVRTCEncoder.h"
#include "PvrTestFiles.h"
#include "platform/EglContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{

// The landscape size of the picture. The window is opened with the two swapped, so kH doubles as
// the window's width and as the row length of everything read back from it.
constexpr int kW = 480;
constexpr int kH = 320;

// Unpacks RGB565: red for c 0 (0..31), green for c 1 (0..63) and blue for any other c (0..31).
// 0xF800 gives 31, 0, 0. One green step is half the size of a red or blue one, which matters
// wherever a tolerance is given in steps.
int Channel(unsigned short p, int c)
{
    return c == 0 ? p >> 11 : (c == 1 ? (p >> 5) & 63 : p & 31);
}

// The largest per-channel difference, in 565 steps.
int MaxDifference(const std::vector<unsigned short>& a, const unsigned short* b, int* where = nullptr)
{
    // b is a bare pointer and must hold at least a.size() pixels.
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 3; ++c)
        {
            const int d = std::abs(Channel(a[i], c) - Channel(b[i], c));
            // The strict comparison keeps the first pixel that reaches the worst difference. If
            // the pictures are equal, where is not written and the caller's -1 stays.
            if (d > worst)
            {
                worst = d;
                if (where)
                    *where = static_cast<int>(i);
            }
        }
    return worst;
}

// Holds one GL screen and one software bitmap of the same size. A test sends the same draws to
// both and compares Frame() with the software bits, or checks the GL frame against computed values
// where no software reference is used.
class GLRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before the context opens and again after it closes, so that cached GL state does
        // not pass from one test's context to the next.
        ResetGLLayerCaches();
        // A fatal failure in SetUp makes googletest skip the test body but still run TearDown,
        // whose resets accept pointers that are still null.
        ASSERT_EQ(1, m_Context.Open(kH, kW)); // the framebuffer is portrait
        m_pScreen.reset(static_cast<CWinDibBitmapOGLES*>(OGLES_InitAndCreateRenderTarget(&m_Game)));
        ASSERT_EQ(1, m_pScreen->Create(kW, kH));
        m_pScreen->DestroyAlpha();
        m_pScreen->HWReleasePixelDataInRAM();
        // The game borrows these pointers; m_pScreen keeps the ownership.
        m_Game.m_pScreenBitmap = m_Game.m_pScreenTarget = m_pScreen.get();
        m_pScreen->HWBeginScene();
        m_pSoftware = std::make_unique<CWinDibBitmap>(&m_Game);
        ASSERT_EQ(1, m_pSoftware->Create(kW, kH));
        m_pSoftware->DestroyAlpha();
        // Whole frames are compared, so the parts no draw touches have to match as well: both
        // sides start from black.
        m_pSoftware->ClearBitmap(0, 0, 0);
    }

    // The order matters: images and screen are destroyed while the context is still open, because
    // GL objects can be deleted only with a current context. The game's pointers are cleared
    // before the screen they refer to goes away.
    void TearDown() override
    {
        m_Bitmaps.clear();
        m_Game.m_pScreenBitmap = m_Game.m_pScreenTarget = nullptr;
        m_pScreen.reset();
        m_pSoftware.reset();
        m_Context.Close();
        ResetGLLayerCaches();
    }

    // Builds an image from a colour and an optional alpha function of (x, y). They are plain
    // function pointers, so a lambda passed here cannot capture. The result is borrowed: m_Bitmaps
    // owns it until TearDown, and growth of the vector moves the owning pointers, not the bitmaps.
    CWinDibBitmapOGLES* Image(int w, int h, unsigned short (*colour)(int, int),
                              int (*alpha)(int, int) = nullptr)
    {
        m_Bitmaps.emplace_back(static_cast<CWinDibBitmapOGLES*>(OGLES_CreateBitmap(&m_Game)));
        CWinDibBitmapOGLES* bitmap = m_Bitmaps.back().get();
        // With this flag off while the planes are set, the texture is made by the explicit update
        // below, when colour and alpha are both in place.
        m_Game.m_bUploadOnSetBits = false;
        bitmap->SetBits(MakeColourPlane(w, h, colour), w, h);
        if (alpha)
            bitmap->SetAlphaBits(MakeAlphaPlane(w, h, alpha), w, h);
        m_Game.m_bUploadOnSetBits = true;
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
        // return one.
        EXPECT_EQ(1, bitmap->HWUpdateTexture());
        return bitmap;
    }

    // The frame as the landscape picture: the -90 degree projection puts
    // landscape (x, y) at window (319 - y, 479 - x), rows counted from the
    // bottom.
    std::vector<unsigned short> Frame()
    {
        // Comes before the read, so that the pixels fetched belong to the finished frame.
        m_pScreen->DrawToDeviceScreen();
        const std::vector<uint8_t> rgba = CEglContext::ReadPixelsRGBA(kH, kW);
        std::vector<unsigned short> out(static_cast<size_t>(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                // Landscape (0, 0) reads window row 479, column 319, the last pixel of the buffer;
                // landscape (479, 319) reads the first.
                const uint8_t* p = &rgba[(static_cast<size_t>(kW - 1 - x) * kH + (kH - 1 - y)) * 4];
                // Keeping the top bits undoes a widening by repeated bits: red 16 widened to 0x84
                // comes back as 16.
                out[y * kW + x] =
                    static_cast<unsigned short>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
            }
        return out;
    }

    CEglContext m_Context;
    // Declared ahead of the bitmaps, which are built with its address, so it is destroyed after
    // them.
    CGLTestGame m_Game;
    std::unique_ptr<CWinDibBitmapOGLES> m_pScreen;
    std::unique_ptr<CWinDibBitmap> m_pSoftware;
    std::vector<std::unique_ptr<CWinDibBitmapOGLES>> m_Bitmaps;
};

// A multiplicative hash in wrapping unsigned arithmetic. One pixel to the right adds 28403 or
// 28404 modulo 65536, one row down 316 or 317, so a picture shifted by a single texel differs
// clearly from the right one.
unsigned short Pattern(int x, int y)
{
    return static_cast<unsigned short>((x * 2654435761u + y * 40503u) >> 7);
}

unsigned short Red(int, int)
{
    return 0xF800;
}

// Checks position and size against fixed numbers, so an error shared by GL and software would
// still show here.
TEST_F(GLRenderTest, QuadsAreVisible)
{
    CWinDibBitmapOGLES* sprite = Image(100, 100, Red);
    sprite->Draw(m_pScreen.get(), 100, 50, 0, 0, 0, 0);
    const std::vector<unsigned short> frame = Frame();
    int red = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            const bool inside = x >= 100 && x < 200 && y >= 50 && y < 150;
            // Counts over the whole screen, while the check below names each wrong pixel.
            // ADD_FAILURE does not stop the loop.
            red += frame[y * kW + x] == 0xF800;
            if (inside != (frame[y * kW + x] == 0xF800))
                ADD_FAILURE() << x << "," << y;
        }
    EXPECT_EQ(10000, red);
}

TEST_F(GLRenderTest, OpaqueDrawsAreBitExactAgainstSoftware)
{
    CWinDibBitmapOGLES* opaque = Image(64, 48, Pattern);
    // One position lies fully inside. The second leaves 54 columns and 20 rows visible at the left
    // and bottom edges, the third 10 columns and 43 rows at the right and top, so clipping is
    // compared too.
    const int positions[][2] = {{17, 23}, {-10, 300}, {470, -5}};
    for (const auto& p : positions)
    {
        opaque->Draw(m_pScreen.get(), p[0], p[1], 0, 0, 0, 0);
        opaque->Draw(m_pSoftware.get(), p[0], p[1], 0, 0, 0, 0);
    }
    int where = -1;
    // The limit is zero because 565 texels go to a 565 framebuffer without rounding. The streamed
    // text is evaluated only on failure, by which time where has been set.
    EXPECT_EQ(0, MaxDifference(Frame(), m_pSoftware->GetBits(), &where)) << where % kW << "," << where / kW;
}

TEST_F(GLRenderTest, CutOutDrawsMatchSoftwareWithinOneStep)
{
    // 32-bit texels keep the colour's top bits only; Mesa's 565 framebuffer
    // then lands some of them one step lower than the software copy.
    m_Game.m_bTrueColorTextures = true;
    // The alpha is a checkerboard of 5-pixel cells, 0 or 255 and nothing between, so no partial
    // blending enters the comparison. The true colour flag has to be set before this call, because
    // the upload picks the texel format.
    CWinDibBitmapOGLES* cutOut =
        Image(40, 40, Pattern, [](int x, int y) { return ((x / 5 + y / 5) & 1) * 255; });
    const int positions[][2] = {{200, 100}, {470, -5}};
    for (const auto& p : positions)
    {
        cutOut->Draw(m_pScreen.get(), p[0], p[1], 0, 0, 0, 0);
        cutOut->Draw(m_pSoftware.get(), p[0], p[1], 0, 0, 0, 0);
    }
    int where = -1;
    EXPECT_LE(MaxDifference(Frame(), m_pSoftware->GetBits(), &where), 1) << where % kW << "," << where / kW;
}

TEST_F(GLRenderTest, SixteenBitAlphaTexturesKeepFourBitsOfColour)
{
    // The default texture of an image with alpha is RGBA4444.
    CWinDibBitmapOGLES* image = Image(
        16, 16, [](int, int) -> unsigned short { return Rgb(0xF0, 0x80, 0x30); },
        [](int, int) { return 255; });
    // Fatal, because the values expected below hold only for four-bit channels.
    ASSERT_EQ(GL_UNSIGNED_SHORT_4_4_4_4, image->textureData.pixelType);
    image->Draw(m_pScreen.get(), 0, 0, 0, 0, 0, 0);
    const unsigned short p = Frame()[5 * kW + 5];
    // 4 bits widened by repeating them: 0xF -> 0xFF, 0x8 -> 0x88, 0x3 -> 0x33.
    EXPECT_NEAR(0xFF >> 3, Channel(p, 0), 1);
    // Green is the telling channel: 0x88 >> 2 is 34, while an unwidened 0x80 would give 32 and
    // fall outside the tolerance.
    EXPECT_NEAR(0x88 >> 2, Channel(p, 1), 1);
    EXPECT_NEAR(0x33 >> 3, Channel(p, 2), 1);
}

TEST_F(GLRenderTest, TwoTileImageShowsNoSeam)
{
    CWinDibBitmapOGLES* wide = Image(1100, 300, Pattern);
    // Without two tiles there would be no seam on the screen and the comparison would prove
    // nothing about it.
    ASSERT_EQ(2, wide->GetHWResource()->tileCount);
    // Image columns 600..1079 land on the screen, the seam at x 424.
    wide->Draw(m_pScreen.get(), -600, 10, 0, 0, 0, 0);
    // The image covers the full width (1100 - 600 is 500, more than 480), so the columns on both
    // sides of the seam are compared, with no tolerance.
    wide->Draw(m_pSoftware.get(), -600, 10, 0, 0, 0, 0);
    int where = -1;
    EXPECT_EQ(0, MaxDifference(Frame(), m_pSoftware->GetBits(), &where)) << where % kW << "," << where / kW;
}

TEST_F(GLRenderTest, FadesAndBlendModesMatchSoftwareWithinOneStep)
{
    m_Game.m_bTrueColorTextures = true;
    CWinDibBitmapOGLES* background = Image(
        kW, kH,
        [](int x, int y) {
            // Red rises with x, green with y, and blue repeats every 32 diagonals, so the blends
            // meet many different destination colours.
            return static_cast<unsigned short>(((x * 31 / kW) << 11) | ((y * 63 / kH) << 5) | ((x + y) & 31));
        });
    CWinDibBitmapOGLES* sprite = Image(64, 64, Pattern);
    // Alphas inside the band that the software blends (it skips the faintest
    // and copies the strongest pixels, where GL blends them all).
    auto midAlpha = [](int x, int y) { return 20 + (x * 3 + y) % 200; };
    // The shared alpha function runs from 20 to 219.
    CWinDibBitmapOGLES* shaped = Image(64, 64, Pattern, midAlpha);
    CWinDibBitmapOGLES* solid = Image(64, 64, Pattern, [](int, int) { return 255; });
    CWinDibBitmapOGLES* mask = Image(64, 64, Red, midAlpha);
    // Both targets get the identical sequence through their common base class. The background
    // comes first because the blends after it depend on the pixels beneath them.
    for (IDibBitmap* target :
         {static_cast<IDibBitmap*>(m_pScreen.get()), static_cast<IDibBitmap*>(m_pSoftware.get())})
    {
        background->Draw(target, 0, 0, 0, 0, 0, 0);
        // The fade of -100 is the one whose resulting alpha FadeMinus100DrawsWithAlpha155 checks
        // by value.
        sprite->Draw(target, 10, 10, 0, 0, 0, -100);
        shaped->BitBlt(target, 100, 10, 64, 64, 0, 0, 0);
        solid->BitBltAdditive(target, 200, 10, 64, 64, 0, 0, 0);
        shaped->BitBltAdditive(target, 300, 10, 64, 64, 0, 0, 0);
        mask->FillAlphaNoStretch(target, 40, 200, 90, 300, 100, 64, 64, 0, 0);
        sprite->DrawOpaque(target, 10, 200, 0, 0, 0);
    }
    const std::vector<unsigned short> frame = Frame();
    int where = -1;
    EXPECT_LE(MaxDifference(frame, m_pSoftware->GetBits(), &where), 1) << where % kW << "," << where / kW;
}

TEST_F(GLRenderTest, FreeFillsMatchSoftwareWithinOneStep)
{
    CWinDibBitmapOGLES* background = Image(kW, kH, Pattern);
    background->Draw(m_pScreen.get(), 0, 0, 0, 0, 0, 0);
    background->Draw(m_pSoftware.get(), 0, 0, 0, 0, 0, 0);
    // The software fills run when the renderer is not GL.
    for (const bool gl : {true, false})
    {
        // These fills are free functions, so the renderer type and the target have to be switched
        // together.
        m_Game.m_nRendererType = gl ? kRendererGLES : kRendererSoftware;
        IDibBitmap* target = gl ? static_cast<IDibBitmap*>(m_pScreen.get()) : m_pSoftware.get();
        FillRectangle_Transparent(&m_Game, target, 20, 20, 100, 60, 200, 40, 90, 100);
        // A negative width and height: both paths must treat such a rectangle alike.
        FillRectangle_Transparent(&m_Game, target, 300, 200, -50, -40, 10, 250, 30, 180);
        FillRectangle_Additive(&m_Game, target, 150, 150, 80, 80, 60, 30, 200);
        FillRectangle_Transparent(&m_Game, target, 400, 10, 40, 40, 255, 255, 0, 255);
    }
    // Set back to GL before Frame() presents the GL screen.
    m_Game.m_nRendererType = kRendererGLES;
    int where = -1;
    EXPECT_LE(MaxDifference(Frame(), m_pSoftware->GetBits(), &where), 1) << where % kW << "," << where / kW;
}

TEST_F(GLRenderTest, BrightnessAddsToTheWholeScreen)
{
    CWinDibBitmapOGLES* grey = Image(kW, kH, [](int, int) -> unsigned short { return Rgb(64, 64, 64); });
    grey->Draw(m_pScreen.get(), 0, 0, 0, 0, 0, 0);
    m_pScreen->AddBrightness(64);
    const std::vector<unsigned short> frame = Frame();
    // The first pixel, one in the middle (row 160, column 7) and the last one stand for the whole
    // screen. 64 + 64 is 128, which is 16 in five bits and 32 in six.
    for (const int i : {0, kW * kH / 2 + 7, kW * kH - 1})
    {
        EXPECT_NEAR(128 >> 3, Channel(frame[i], 0), 1) << i;
        EXPECT_NEAR(128 >> 2, Channel(frame[i], 1), 1) << i;
    }
}

TEST_F(GLRenderTest, FadeMinus100DrawsWithAlpha155)
{
    CWinDibBitmapOGLES* white = Image(20, 20, [](int, int) -> unsigned short { return 0xFFFF; });
    // 255 - 100 leaves alpha 155. Over black the expected channels are 31 * 155 / 255 = 18 and 63
    // * 155 / 255 = 38.
    white->Draw(m_pScreen.get(), 0, 0, 0, 0, 0, -100);
    const std::vector<unsigned short> frame = Frame();
    // 155/255 of white over black.
    EXPECT_NEAR(31 * 155 / 255, Channel(frame[5 * kW + 5], 0), 1);
    EXPECT_NEAR(63 * 155 / 255, Channel(frame[5 * kW + 5], 1), 1);
}

TEST_F(GLRenderTest, DoubleSizeImageDrawsAtHalfSize)
{
    m_Game.m_bDevicePixelSize = true;
    m_Game.m_nDevicePixelWidth = kH;
    m_Game.m_nDevicePixelHeight = kW;
    // Built by hand and not with Image(), because is2xImage has to be set before SetBits:
    // afterwards width already reads 100 for a plane 200 pixels wide.
    m_Bitmaps.emplace_back(static_cast<CWinDibBitmapOGLES*>(OGLES_CreateBitmap(&m_Game)));
    CWinDibBitmapOGLES* big = m_Bitmaps.back().get();
    big->is2xImage = 1;
    big->SetBits(MakeColourPlane(200, 100, Red), 200, 100);
    EXPECT_EQ(100, big->width);
    big->Draw(m_pScreen.get(), 30, 40, 0, 0, 0, 0);
    const std::vector<unsigned short> frame = Frame();
    // The bounds start inverted, so the first red pixel sets both. 100 columns from x 30 end at
    // 129.
    int red = 0, minX = kW, maxX = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (frame[y * kW + x] == 0xF800)
            {
                ++red;
                minX = x < minX ? x : minX;
                maxX = x > maxX ? x : maxX;
            }
    EXPECT_EQ(100 * 50, red);
    EXPECT_EQ(30, minX);
    EXPECT_EQ(129, maxX);
}

// Positions and texture coordinates are whole pixels in 16.16, so values must stay below 32768 to
// fit an int. The vertex colour is opaque white.
QuandelVertex At(int x, int y, int u, int v)
{
    return QuandelVertex{x * 65536, y * 65536, 0, u * 65536, v * 65536, 255, 255, 255, 255};
}

TEST_F(GLRenderTest, TrianglesAcrossATileSeamMatchOneTile)
{
    CWinDibBitmapOGLES* wide = Image(1100, 64, Pattern);
    // The same 100 columns (974..1073) as an image of their own.
    CWinDibBitmapOGLES* crop = Image(100, 64, [](int x, int y) { return Pattern(x + 974, y); });
    // The reference must have no seam of its own.
    ASSERT_EQ(1, crop->GetHWResource()->tileCount);
    Renderer_SetBlendMode(Renderer_BlendOpaque, nullptr);
    // The seam at image column 1024 lies 50 columns into this quad, at screen x 60.
    const QuandelVertex fromWide[6] = {At(10, 10, 974, 0), At(110, 10, 1074, 0),  At(110, 74, 1074, 64),
                                       At(10, 10, 974, 0), At(110, 74, 1074, 64), At(10, 74, 974, 64)};
    const QuandelVertex fromCrop[6] = {At(10, 110, 0, 0), At(110, 110, 100, 0),  At(110, 174, 100, 64),
                                       At(10, 110, 0, 0), At(110, 174, 100, 64), At(10, 174, 0, 64)};
    DrawTexturedTriangles_AbsoluteUV(&m_Game, m_pScreen.get(), wide, fromWide, 2, true);
    DrawTexturedTriangles_AbsoluteUV(&m_Game, m_pScreen.get(), crop, fromCrop, 2, true);
    const std::vector<unsigned short> frame = Frame();
    int worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 100; ++x)
            for (int c = 0; c < 3; ++c)
            {
                // Both quads are in the same frame at the same x, 100 rows apart, so GL is
                // compared with itself and the software path is not needed.
                const int d = std::abs(Channel(frame[(10 + y) * kW + 10 + x], c) -
                                       Channel(frame[(110 + y) * kW + 10 + x], c));
                worst = d > worst ? d : worst;
            }
    EXPECT_LE(worst, 1);
}

TEST_F(GLRenderTest, PerspectiveTriangleLandsWhereTheMatrixStackPredicts)
{
    GLES_Set3DRenderingMode(&m_Game, m_pScreen.get());
    Renderer_SetBlendMode(Renderer_BlendOpaque, nullptr);
    // Texture 0 turns texturing off, so the triangle shows its red vertex colour and the zero
    // texture coordinates do not matter.
    GLES_SelectTexture(0, 0);
    // A small triangle 200 pixels behind the screen plane.
    const int px = 100, py = 60, pz = 200;
    const int positions[9] = {(px - 4) * 256, (py - 4) * 256, pz * 256,       (px + 4) * 256, (py - 4) * 256,
                              pz * 256,       px * 256,       (py + 4) * 256, pz * 256};
    const int texcoords[6] = {};
    const unsigned char red[12] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    GLES_RenderTRIANGLE_3D(positions, texcoords, red);
    m_pScreen->DrawToDeviceScreen();
    // Read raw and not through Frame(), because the prediction below is in portrait window
    // coordinates.
    const std::vector<uint8_t> rgba = CEglContext::ReadPixelsRGBA(kH, kW);
    double sumX = 0, sumY = 0;
    int count = 0;
    for (int wy = 0; wy < kW; ++wy)
        for (int wx = 0; wx < kH; ++wx)
            if (rgba[(static_cast<size_t>(wy) * kH + wx) * 4] > 128)
            {
                // The half moves from a pixel's corner to its centre, which is where the projected
                // coordinates are measured.
                sumX += wx + 0.5;
                sumY += wy + 0.5;
                ++count;
            }
    // Guards the division by count. About 18 pixels are expected: the base and height of 8 give an
    // area of 32, scaled by (597 / 797) squared, as the eye is about 597 pixels from the screen
    // plane and the triangle 200 farther.
    ASSERT_GT(count, 10);

    // The same set-up on the CPU, in GL units (a pixel is 1/256 unit).
    OpenGLES::OpenGLES2::MatrixStack stack;
    stack.init();
    stack.setMatrixMode(GL_PROJECTION);
    stack.loadIdentity();
    stack.rotate(-90.0f, 0, 0, 1);
    // Truncated to 16.16 like the other pair of planes, where 0.26794896 * 65536 = 17560.3 becomes
    // 17560.
    const float k = static_cast<int>(static_cast<float>(kW) / kH * 0.26794896f * 65536.0f) / 65536.0f;
    stack.frustum(-k, k, -17560 / 65536.0f, 17560 / 65536.0f, 1.0f, 1000.0f);
    stack.setMatrixMode(GL_MODELVIEW);
    stack.loadIdentity();
    stack.rotate(-180.0f, 0, 0, 1);
    stack.rotate(-180.0f, 0, 1, 0);
    // This and the next line move the picture's centre to the origin: 240 pixels are 0.9375 units,
    // 160 pixels are 0.625.
    stack.translate(-kW * 128 / 65536.0f, 0, 0);
    stack.translate(0, -kH * 128 / 65536.0f, 0);
    // The eye distance is 160 / 0.26794896, about 597 pixels or 2.33 units. There the half height
    // of 0.625 just fills the frustum, so the plane z = 0 appears at its own size.
    stack.translate(0, 0, (static_cast<int>(kH * 0.5f / 0.26794896f * 65536.0f) >> 8) / 65536.0f);
    const OpenGLES::Matrix4x4<float>& mv = *stack.getModelViewMatrix();
    const OpenGLES::Matrix4x4<float>& pr = *stack.getProjectionMatrix();
    double predictedX = 0, predictedY = 0;
    for (int i = 0; i < 3; ++i)
    {
        const float v[4] = {positions[i * 3] / 65536.0f, positions[i * 3 + 1] / 65536.0f,
                            positions[i * 3 + 2] / 65536.0f, 1.0f};
        float eye[4], clip[4];
        // The matrices are stored by columns, so row r of column c is at [c * 4 + r]. Model-view
        // is applied first, then projection.
        for (int r = 0; r < 4; ++r)
            eye[r] = mv[r] * v[0] + mv[4 + r] * v[1] + mv[8 + r] * v[2] + mv[12 + r] * v[3];
        for (int r = 0; r < 4; ++r)
            clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
        // Maps -1..1 after the perspective divide to the window, 320 wide and 480 high. Summing a
        // third of each vertex gives the centroid, which the mean of the lit pixels should match.
        predictedX += (clip[0] / clip[3] + 1.0) * 0.5 * kH / 3;
        predictedY += (clip[1] / clip[3] + 1.0) * 0.5 * kW / 3;
    }
    // Stays after the last use of mv and pr, which refer to matrices obtained from the stack.
    stack.release();
    EXPECT_NEAR(predictedX, sumX / count, 1.0);
    EXPECT_NEAR(predictedY, sumY / count, 1.0);
    // Behind the plane the triangle is smaller than its 8-pixel base: the
    // camera really looks through a perspective.
    EXPECT_LT(count, 32);
}

TEST_F(GLRenderTest, DecodedPvrTilesDrawWithTheBorderMapping)
{
    // Stripes 40 pixels wide of four colours over a 300 x 200 image, cut into
    // 64-texel tiles with a 2-texel border (inner 60).
    const int w = 300, h = 200;
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            memcpy(p, colours[(x / 40) % 4], 3);
            p[3] = 255;
        }
    CMemoryPvrFiles files(PVRMakeTiledSet("bg", rgba.data(), w, h, 64, 2, false, false));
    m_Bitmaps.emplace_back(static_cast<CWinDibBitmapOGLES*>(OGLES_CreateBitmap(&m_Game)));
    CWinDibBitmapOGLES* background = m_Bitmaps.back().get();
    // The tiles go straight into the bitmap's texture set; SetBits and HWUpdateTexture are not
    // involved.
    ASSERT_TRUE(background->textureData.PVR_CreateTexture(background, "bg.txt", files));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    // Each tile covers 60 image pixels, so 300 needs 5 columns and 200 needs 4 rows, the last one
    // partly filled.
    EXPECT_EQ(5 * 4, background->textureData.tileCount);
    Renderer_SetBlendMode(Renderer_BlendOpaque, nullptr);
    const QuandelVertex quad[6] = {At(0, 0, 0, 0), At(w, 0, w, 0), At(w, h, w, h),
                                   At(0, 0, 0, 0), At(w, h, w, h), At(0, h, 0, h)};
    DrawTexturedTriangles_AbsoluteUV(&m_Game, m_pScreen.get(), background, quad, 2, true);
    const std::vector<unsigned short> frame = Frame();
    // Stripe centres keep their colour through the 5/5/4-bit encoding.
    for (int stripe = 0; stripe < 7; ++stripe)
        for (const int y : {5, 100, 195})
        {
            // The centres at x 60 and 180 are also the first columns of a tile, so they depend on
            // the border being skipped correctly. y 195 falls in the partly filled bottom row.
            const int x = stripe * 40 + 20;
            const uint8_t* c = colours[stripe % 4];
            const unsigned short p = frame[y * kW + x];
            EXPECT_NEAR(c[0] >> 3, Channel(p, 0), 1) << x << "," << y;
            // Green is allowed two steps because its steps are half as large as those of red and
            // blue.
            EXPECT_NEAR(c[1] >> 2, Channel(p, 1), 2) << x << "," << y;
            EXPECT_NEAR(c[2] >> 3, Channel(p, 2), 1) << x << "," << y;
        }
}

} // namespace
