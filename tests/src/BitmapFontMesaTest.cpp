// Text drawn by the GL renderer on Mesa (headless EGL) against the same
// text drawn in software, with the demo fonts.
#include "BitmapFont.h"
#include "GLImageTestSupport.h"
#include "GLLayerState.h"
#include "MesaFrameSupport.h"
#include "platform/EglContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kW = kMesaFrameW;
constexpr int kH = kMesaFrameH;

std::string DemoFont(const char* name)
{
    return std::string(TEST_BUILD_DIR) + "/generated/fonts/i_iphone/fonts/" + name + ".png";
}

class BitmapFontMesa : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLLayerCaches();
        ASSERT_EQ(1, context.Open(kH, kW));
        gl.reset(new CGLImageTestGame());
        ASSERT_NE(gl->m_pScreen, nullptr);
        gl->m_pScreen->HWBeginScene();
    }
    void TearDown() override
    {
        gl.reset();
        context.Close();
        ResetGLLayerCaches();
    }
    CEglContext context;
    std::unique_ptr<CGLImageTestGame> gl;
};

// One line in each of the seven effects, in the demo fonts: the GL frame
// follows the software picture closely, not exactly (limits below); a glyph
// one pixel out of place breaks every limit.
TEST_F(BitmapFontMesa, SevenEffectsMatchTheSoftwareRendering)
{
    CImageTestGame soft;
    CBitmapFontText glFont(gl.get()), softFont(&soft);
    ASSERT_EQ(glFont.LoadFont(DemoFont("font_dialog").c_str()), 1);
    ASSERT_EQ(softFont.LoadFont(DemoFont("font_dialog").c_str()), 1);
    glFont.SetSpaceWidthAsCharABC('I');
    softFont.SetSpaceWidthAsCharABC('I');
    CWinDibBitmap picture(&soft);
    ASSERT_EQ(picture.Create(kW, kH), 1);
    picture.DestroyAlpha();
    picture.ClearBitmap(40, 60, 90);
    gl->m_pScreen->FillRectangle(0, 0, kW, kH, 40, 60, 90);
    for (int effect = 0; effect < 7; ++effect)
    {
        std::string line = std::string("Tunnel text: ") + g_EffectNames[effect];
        const unsigned char r = effect == 4 || effect == 6 ? 20 : 255, g = 200, b = effect == 3 ? 40 : 120;
        glFont.TextOut(gl->m_pScreen.get(), 12, 8 + effect * 42, line.c_str(), r, g, b, effect, 255, nullptr);
        softFont.TextOut(&picture, 12, 8 + effect * 42, line.c_str(), r, g, b, effect, 255, nullptr);
    }
    std::vector<uint16_t> frame = LandscapeFrame(gl->m_pScreen.get());
    SaveForLooking(frame, "text_effects_gl.png");
    SaveForLooking(std::vector<uint16_t>(picture.GetBits(), picture.GetBits() + kW * kH),
                   "text_effects_soft.png");

    // Per line, over the pixels the software picture touched, the largest
    // channel difference (in 565 steps, so green counts in 64ths) of any
    // pixel and the mean of them, and the pixels only one picture touched.
    // The two paths tint and fade differently by design (the software fade
    // offset is added to the glyph coverage, GL multiplies by the vertex
    // alpha; the software tint works in 565 channels), so a pixel differs
    // by a few steps (measured: means 1.1 to 2.2 and largest 4 to 8; the
    // half-alpha copies of effects 4 and 6 mean 6.1, largest 25). The same
    // text one pixel to the right means 10.8 to 17.3, largest 34 to 50.
    const uint16_t background = Rgb565(40, 60, 90);
    const double meanLimit[7] = {2.2, 1.7, 1.4, 2.4, 6.8, 2.7, 6.8};
    const int largestLimit[7] = {6, 7, 7, 9, 29, 10, 29};
    for (int effect = 0; effect < 7; ++effect)
    {
        SCOPED_TRACE(g_EffectNames[effect]);
        int touchedByOne = 0, lit = 0, largest = 0;
        long total = 0;
        for (int y = 4 + effect * 42; y < 4 + effect * 42 + 40; ++y)
            for (int x = 0; x < kW; ++x)
            {
                uint16_t a = frame[size_t(y) * kW + size_t(x)], b = picture.GetBits()[y * kW + x];
                int d = 0;
                for (int c = 0; c < 3; ++c)
                    d = std::max(d, std::abs(Channel565(a, c) - Channel565(b, c)));
                touchedByOne += (a != background) != (b != background);
                if (b != background)
                {
                    ++lit;
                    total += d;
                    largest = std::max(largest, d);
                }
            }
        ASSERT_GT(lit, 400);
        EXPECT_LE(double(total) / lit, meanLimit[effect]);
        EXPECT_LE(largest, largestLimit[effect]);
        if (effect <= TEXT_EFFECT_BORDER)
        {
            EXPECT_LE(touchedByOne, lit / 50);
        }
    }
}

// The clip works in the portrait framebuffer: nothing outside it changes.
TEST_F(BitmapFontMesa, ClippedTextOutFLeavesPixelsOutsideTheClip)
{
    CBitmapFontText font(gl.get());
    ASSERT_EQ(font.LoadFont(DemoFont("font_big").c_str()), 1);
    gl->m_pScreen->FillRectangle(0, 0, kW, kH, 0, 0, 0);
    TCoordRect2D clip = {100, 50, 100, 100};
    font.TextOutF(gl->m_pScreen.get(), "WWWWWWWW", FIXED_FLOAT_16::FromInt(60), FIXED_FLOAT_16::FromInt(40),
                  FIXED_FLOAT_16::FromInt(2), FIXED_FLOAT_16::FromInt(2), FIXED_FLOAT_16::FromInt(10), 255,
                  255, 255, 1, 255, &clip);
    // Unclipped text elsewhere still draws once the scissor is off again.
    font.TextOutF(gl->m_pScreen.get(), "W", FIXED_FLOAT_16::FromInt(300), FIXED_FLOAT_16::FromInt(200),
                  FIXED_FLOAT_16::FromInt(1), FIXED_FLOAT_16::FromInt(1), FIXED_FLOAT_16(), 255, 255, 255, 0,
                  255, nullptr);
    std::vector<uint16_t> frame = LandscapeFrame(gl->m_pScreen.get());
    SaveForLooking(frame, "text_clip_gl.png");
    int inside = 0, outside = 0, elsewhere = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            if (!frame[size_t(y) * kW + size_t(x)])
                continue;
            bool inClip = x >= 100 && x < 200 && y >= 50 && y < 150;
            bool second = x >= 290 && y >= 190;
            (inClip ? inside : second ? elsewhere : outside) += 1;
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(elsewhere, 20);
}

// The scissor box while the screen turns: the clip rectangle, filled
// through the turned projection, lands inside the box and reaches each of
// its sides (within a pixel of rounding), and clipped scaled text draws
// inside it.
TEST_F(BitmapFontMesa, ScissorBoxHoldsTheTurnedClipAtEveryAngle)
{
    CBitmapFontText font(gl.get());
    ASSERT_EQ(font.LoadFont(DemoFont("font_big").c_str()), 1);
    const TCoordRect2D clip = {150, 90, 120, 80};
    for (double degrees : {-90.0, -75.0, -45.0, -44.5, -20.0, 0.0, 30.0, 90.0, 135.0})
    {
        SCOPED_TRACE(degrees);
        gl->m_nRotationAngle = FIXED_FLOAT::FromDouble(degrees);
        gl->m_pScreen->Set2DRenderingMode();
        // In the framebuffer's own frame: rows of 320, the bottom row first.
        auto litBounds = [&](int bounds[4])
        {
            GLES_FlushBuffer();
            const std::vector<uint8_t> rgba = CEglContext::ReadPixelsRGBA(kH, kW);
            bounds[0] = bounds[1] = 1 << 20;
            bounds[2] = bounds[3] = -1;
            int lit = 0;
            for (int y = 0; y < kW; ++y)
                for (int x = 0; x < kH; ++x)
                    if (rgba[(size_t(y) * kH + size_t(x)) * 4] > 128)
                    {
                        ++lit;
                        bounds[0] = std::min(bounds[0], x);
                        bounds[1] = std::min(bounds[1], y);
                        bounds[2] = std::max(bounds[2], x + 1);
                        bounds[3] = std::max(bounds[3], y + 1);
                    }
            return lit;
        };
        int box[4];
        GetScissorBoxForClip(gl.get(), clip, box);

        gl->m_pScreen->FillRectangle(0, 0, kW, kH, 0, 0, 0);
        gl->m_pScreen->FillRectangle(clip.x, clip.y, clip.width, clip.height, 255, 255, 255);
        int filled[4];
        ASSERT_GT(litBounds(filled), 1000);
        EXPECT_NEAR(filled[0], box[0], 1);
        EXPECT_NEAR(filled[1], box[1], 1);
        EXPECT_NEAR(filled[2], box[0] + box[2], 1);
        EXPECT_NEAR(filled[3], box[1] + box[3], 1);

        gl->m_pScreen->FillRectangle(0, 0, kW, kH, 0, 0, 0);
        TCoordRect2D textClip = clip;
        font.TextOutF(gl->m_pScreen.get(), "WWWWWWWW", FIXED_FLOAT_16::FromInt(100),
                      FIXED_FLOAT_16::FromInt(80), FIXED_FLOAT_16::FromInt(2), FIXED_FLOAT_16::FromInt(2),
                      FIXED_FLOAT_16(), 255, 255, 255, 0, 255, &textClip);
        int text[4];
        EXPECT_GT(litBounds(text), 200);
        EXPECT_GE(text[0], box[0]);
        EXPECT_GE(text[1], box[1]);
        EXPECT_LE(text[2], box[0] + box[2]);
        EXPECT_LE(text[3], box[1] + box[3]);
    }
}

} // namespace
