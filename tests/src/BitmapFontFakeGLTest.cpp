// Text on the GL renderer, read back as the quads and calls the recording
// fake GL saw.
#include "FakeGLState.h"
#include "FontTestSupport.h"
#include "GLImageTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// One drawn glyph copy, reduced to the corner and colour the tests compare.
struct Quad
{
    int x, y; // top-left, pixels
    int r, g, b, a;
};

// The quads of the recorded draws: six vertices each, top-left first.
std::vector<Quad> DrawnQuads()
{
    // Text is gathered in a vertex buffer before it is drawn; without the flush, quads still
    // waiting there would be missing from the recorded draws.
    GLES_FlushBuffer();
    std::vector<Quad> quads;
    for (const TFakeGLDraw& draw : FakeGL::Draws())
        for (size_t k = 0; k + 5 < draw.vertices.size(); k += 6)
        {
            const TFakeGLVertex& v = draw.vertices[k];
            // Vertex positions carry eight fraction bits, so 10240 >> 8 gives pixel 40. The colour
            // of the first vertex stands for the whole quad.
            quads.push_back({v.x >> 8, v.y >> 8, v.rgba[0], v.rgba[1], v.rgba[2], v.rgba[3]});
        }
    return quads;
}

class BitmapFontFakeGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLLayerState();
        game.reset(new CGLImageTestGame());
        font.reset(new CBitmapFontText(game.get()));
        ASSERT_EQ(font->LoadFont(WriteTestFont(*game, "f", TestFontFixture()).c_str()), 1);
        // Loading the font goes through the GL layer as well; the second reset lets a test start
        // with an empty record.
        ResetGLLayerState();
    }
    void TearDown() override
    {
        // The font was built with a pointer to the game, so it goes first.
        font.reset();
        game.reset();
        ResetGLLayerState();
    }
    std::unique_ptr<CGLImageTestGame> game;
    std::unique_ptr<CBitmapFontText> font;
};

// Checks the copies each effect draws, in drawing order. The text itself comes last so that it
// covers its shadow or border. Effects 4 to 6 give their eight copies half the text's alpha: 255
// becomes 127 and 100 becomes 50. Effect 3 places its copies two pixels out and very faint, with
// alpha 6 at a text alpha of 230, and leaves them out at 200. An effect of 7 or an alpha of 0
// draws nothing.
TEST_F(BitmapFontFakeGL, EffectCopiesAsRecordedQuads)
{
    struct Case
    {
        int effect;
        unsigned char alpha;
        std::vector<Quad> quads; // relative to the text's position
    };
    // Red text stands apart from the black and white copies, so a mixed-up order or tint shows.
    const Quad text = {0, 0, 255, 0, 0, 255};
    const Case cases[] = {
        {0, 255, {text}},
        {1, 255, {{1, 1, 0, 0, 0, 255}, text}},
        {2,
         255,
         {{1, -1, 0, 0, 0, 255}, {-1, -1, 0, 0, 0, 255}, {-1, 1, 0, 0, 0, 255}, {1, 1, 0, 0, 0, 255}, text}},
        {3,
         230,
         {{2, -2, 0, 0, 0, 6},
          {-2, -2, 0, 0, 0, 6},
          {-2, 2, 0, 0, 0, 6},
          {2, 2, 0, 0, 0, 6},
          {2, 0, 0, 0, 0, 6},
          {0, -2, 0, 0, 0, 6},
          {0, 2, 0, 0, 0, 6},
          {-2, 0, 0, 0, 0, 6},
          {0, 0, 255, 0, 0, 230}}},
        {3, 200, {{0, 0, 255, 0, 0, 200}}},
        {4,
         255,
         {{1, -1, 255, 255, 255, 127},
          {-1, -1, 255, 255, 255, 127},
          {-1, 1, 255, 255, 255, 127},
          {1, 1, 255, 255, 255, 127},
          {1, 0, 255, 255, 255, 127},
          {0, -1, 255, 255, 255, 127},
          {0, 1, 255, 255, 255, 127},
          {-1, 0, 255, 255, 255, 127},
          text}},
        {5,
         255,
         {{1, -1, 0, 0, 0, 127},
          {-1, -1, 0, 0, 0, 127},
          {-1, 1, 0, 0, 0, 127},
          {1, 1, 0, 0, 0, 127},
          {1, 0, 0, 0, 0, 127},
          {0, -1, 0, 0, 0, 127},
          {0, 1, 0, 0, 0, 127},
          {-1, 0, 0, 0, 0, 127},
          text}},
        {6,
         100,
         {{1, -1, 255, 255, 255, 50},
          {-1, -1, 255, 255, 255, 50},
          {-1, 1, 255, 255, 255, 50},
          {1, 1, 255, 255, 255, 50},
          {1, 0, 255, 255, 255, 50},
          {0, -1, 255, 255, 255, 50},
          {0, 1, 255, 255, 255, 50},
          {-1, 0, 255, 255, 255, 50},
          {0, 0, 255, 0, 0, 100}}},
        {7, 255, {}},
        {1, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "effect " << c.effect << " alpha " << int(c.alpha));
        // Drops the quads of the case before, which would otherwise be counted again.
        ResetGLLayerState();
        font->TextOut(game->m_pScreen.get(), 40, 30, "A", 255, 0, 0, c.effect, c.alpha, nullptr);
        std::vector<Quad> quads = DrawnQuads();
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // same count.
        ASSERT_EQ(quads.size(), c.quads.size());
        for (size_t i = 0; i < quads.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(quads[i].x, 40 + c.quads[i].x);
            EXPECT_EQ(quads[i].y, 30 + c.quads[i].y);
            EXPECT_EQ(quads[i].r, c.quads[i].r);
            EXPECT_EQ(quads[i].g, c.quads[i].g);
            EXPECT_EQ(quads[i].b, c.quads[i].b);
            EXPECT_EQ(quads[i].a, c.quads[i].a);
        }
    }
}

TEST_F(BitmapFontFakeGL, TextOutFAtScaleOneFollowsTextOut)
{
    font->SetSpaceWidthAsCharBC(' ');
    font->lineSpacing = 4;
    font->TextOut(game->m_pScreen.get(), 40, 30, "AB C", 255, 255, 255, 0, 255, nullptr);
    std::vector<Quad> plain = DrawnQuads();
    ResetGLLayerState();
    font->TextOutF(game->m_pScreen.get(), "AB C", FIXED_FLOAT_16::FromInt(40), FIXED_FLOAT_16::FromInt(30),
                   FIXED_FLOAT_16::FromInt(1), FIXED_FLOAT_16::FromInt(1), FIXED_FLOAT_16(), 255, 255, 255, 0,
                   255, nullptr);
    std::vector<Quad> scaled = DrawnQuads();
    // Four characters give three quads, since the space moves the position on without drawing.
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(scaled.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(scaled[i].x, plain[i].x) << i;
        EXPECT_EQ(scaled[i].y, plain[i].y) << i;
    }
    EXPECT_EQ(plain[1].x - plain[0].x, 7);
    // From B to C is 13 pixels: 7 for the advance of B and 6 for the space.
    EXPECT_EQ(plain[2].x - plain[1].x, 7 + 6);
}

TEST_F(BitmapFontFakeGL, ClippedTextOutFScissorsInTheFramebufferFrame)
{
    // -23040 is -90 * 256, a quarter turn with eight fraction bits.
    game->m_nRotationAngle = FIXED_FLOAT::FromRaw(-23040);
    TCoordRect2D clip = {100, 50, 100, 100};
    // The expected box is this clip turned into a portrait framebuffer of 320 by 480: x is 320 -
    // (50 + 100) = 170 and y is 480 - (100 + 100) = 280. Width and height trade places, which does
    // not show here as both are 100.
    font->TextOutF(game->m_pScreen.get(), "A", FIXED_FLOAT_16::FromInt(120), FIXED_FLOAT_16::FromInt(60),
                   FIXED_FLOAT_16::FromInt(2), FIXED_FLOAT_16::FromInt(2), FIXED_FLOAT_16(), 255, 255, 255, 1,
                   255, &clip);
    // Keeps only the scissor calls and the draws. The test does not flush by itself, so the draw
    // must have been sent by TextOutF before it turned the scissor off; a later draw would escape
    // the clip.
    std::vector<std::string> order;
    for (const TFakeGLCall& call : FakeGL::Calls())
    {
        if (call.name == "glScissor")
        {
            EXPECT_EQ(call.args, (std::vector<int64_t>{170, 280, 100, 100}));
            order.push_back(call.name);
        }
        else if ((call.name == "glEnable" || call.name == "glDisable") && !call.args.empty() &&
                 call.args[0] == GL_SCISSOR_TEST)
        {
            order.push_back(call.name);
        }
        else if (call.name == "glDrawElements")
        {
            order.push_back(call.name);
        }
    }
    // The text and its shadow are drawn between the two scissor switches.
    EXPECT_EQ(order, (std::vector<std::string>{"glEnable", "glScissor", "glDrawElements", "glDisable"}));
}

// Once the glyph pixels live only in the texture, software text has
// nothing to read and draws nothing.
TEST_F(BitmapFontFakeGL, ReleasedFontDrawsNothingOffscreen)
{
    CBitmapFontText released(game.get());
    // Must be set before LoadFont, which uploads the glyphs and then lets go of the pixels. The
    // fixture's font was loaded earlier, so the test needs a font of its own.
    game->m_bReleasePixelsAfterUpload = true;
    ASSERT_EQ(released.LoadFont(WriteTestFont(*game, "g", TestFontFixture()).c_str()), 1);
    EXPECT_EQ(released.alphaBits, nullptr);
    CWinDibBitmap offscreen(game.get());
    ASSERT_TRUE(offscreen.Create(40, 24));
    offscreen.ClearBitmap(0, 0, 0);
    // Effect 2 would try five copies, and none of them may leave a mark or read through the null
    // alphaBits.
    released.TextOut(&offscreen, 10, 5, "A", 255, 255, 255, 2, 255, nullptr);
    for (int i = 0; i < 40 * 24; ++i)
        ASSERT_EQ(offscreen.GetBits()[i], 0);
    // On the screen it still draws from the texture.
    ResetGLLayerState();
    released.TextOut(game->m_pScreen.get(), 10, 5, "A", 255, 255, 255, 0, 255, nullptr);
    EXPECT_EQ(DrawnQuads().size(), 1u);
}

} // namespace
