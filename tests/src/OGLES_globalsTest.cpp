/*
 * Checks how the GL layer gathers quads and triangles into one vertex and index batch, and when it
 * turns that batch into draw calls. The tests drive the GLES_ or Renderer_ functions, then read
 * the calls recorded by FakeGL and the layer's own globals. Those globals outlive a test, so the
 * fixture resets them before and after each one. Several tests clear the FakeGL log after their
 * setup calls, so that later counts cover just the step being checked.
 */
#include "OGLES_globals.h"

#include "FakeGLState.h"

#include <gtest/gtest.h>

namespace
{

class GLBatchTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetGLLayerState(); }
    void TearDown() override { ResetGLLayerState(); }

    static void AddQuad(int x)
    {
        const int positions[8] = {x, 0, x + 256, 0, x + 256, 256, x, 256};
        const int texcoords[8] = {0, 0, 65536, 0, 65536, 65536, 0, 65536};
        GLES_RenderQUAD(positions, texcoords, nullptr);
    }
};

// The 167 quads need 1002 indexes. The first 166 fill 996, and the last one no longer fits, so it
// forces a draw and starts a new batch with its own 6 indexes and 4 vertices.
TEST_F(GLBatchTest, QuadsSplitIntoDrawsOf996ThenTheRest)
{
    for (int i = 0; i < 167; ++i)
        AddQuad(i);
    EXPECT_EQ(std::vector<int>{996}, FakeGL::DrawSizes());
    EXPECT_EQ(6, g_GLES_NumIndexesUsed);
    EXPECT_EQ(4, g_GLES_NumVertexUsed);
    GLES_FlushBuffer();
    EXPECT_EQ((std::vector<int>{996, 6}), FakeGL::DrawSizes());
    // Flushing an empty batch must not issue a draw, so the count stays at two.
    GLES_FlushBuffer();
    EXPECT_EQ(2, FakeGL::Count("glDrawElements"));
}

TEST_F(GLBatchTest, QuadIndexesAndDefaultColours)
{
    AddQuad(0);
    AddQuad(512);
    // Each quad becomes two triangles sharing its first and third corners. The second quad's
    // indexes start at 4, just past the first quad's vertices.
    const GLushort expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(expected[i], g_GLES_Indexes[i]) << i;
    // Vertex 5 is the second corner of the second quad, so x is 512 + 256 = 768. Quads pass only x
    // and y, and z is filled with 0.
    EXPECT_EQ(512 + 256, g_GLES_Coords[5 * 3]);
    EXPECT_EQ(0, g_GLES_Coords[5 * 3 + 2]);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(255, g_GLES_Colors[i]);
}

TEST_F(GLBatchTest, TrianglesNeverOverrunTheBatch)
{
    const int positions[9] = {0, 0, 5, 256, 0, 6, 256, 256, 7};
    const int texcoords[6] = {0, 0, 65536, 0, 65536, 65536};
    const unsigned char colours[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int i = 0; i < 1000; ++i)
    {
        GLES_RenderTRIANGLE_3D(positions, texcoords, colours);
        ASSERT_LE(g_GLES_NumIndexesUsed, 999);
        ASSERT_LE(g_GLES_NumVertexUsed, 999);
    }
    // Coordinates take three slots per vertex and colours four, so these two lines read the last z
    // and the last colour byte of the newest triangle.
    EXPECT_EQ(7, g_GLES_Coords[(g_GLES_NumVertexUsed - 1) * 3 + 2]);
    EXPECT_EQ(12, g_GLES_Colors[g_GLES_NumVertexUsed * 4 - 1]);
}

TEST_F(GLBatchTest, SelectingTheBoundTextureIssuesNoCall)
{
    GLES_SelectTexture(7, 0);
    AddQuad(0);
    FakeGL::Reset();
    // The quad is still waiting in the batch here; a redundant selection must not even flush it.
    GLES_SelectTexture(7, 0);
    EXPECT_TRUE(FakeGL::Calls().empty());

    GLES_SelectTexture(9, 0);
    EXPECT_EQ(std::vector<int>{6}, FakeGL::DrawSizes());
    EXPECT_EQ(1, FakeGL::Count("glBindTexture"));
    EXPECT_EQ(0, FakeGL::Count("glEnable"));

    // Texture 0 switches texturing off, once for the two calls, which is why selecting 3
    // afterwards has to enable it again.
    GLES_SelectTexture(0, 0);
    GLES_SelectTexture(0, 0);
    EXPECT_EQ(1, FakeGL::Count("glDisable"));
    EXPECT_EQ(0u, g_Current_texName);

    GLES_SelectTexture(3, 0);
    EXPECT_EQ(1, FakeGL::Count("glEnable"));
    EXPECT_EQ(3u, g_Current_texName);
}

TEST_F(GLBatchTest, RepeatedBlendAndEnvironmentColourIssueNoCall)
{
    GLES_BlendMode(1, GL_SRC_ALPHA, GL_ONE);
    GLES_SetTextEnvironmentColor(255 << 8, 0, 0, 128 << 8);
    AddQuad(0);
    FakeGL::Reset();
    GLES_BlendMode(1, GL_SRC_ALPHA, GL_ONE);
    GLES_SetTextEnvironmentColor(255 << 8, 0, 0, 128 << 8);
    EXPECT_TRUE(FakeGL::Calls().empty());
    // The packed colour holds the first component in the low byte and the fourth in the top byte.
    EXPECT_EQ(0xFFu | (128u << 24), g_TextEnvironmentColorARGB);

    GLES_BlendMode(0, GL_ONE, GL_ZERO);
    GLES_BlendMode(0, GL_ONE, GL_ZERO);
    EXPECT_EQ(1, FakeGL::Count("glDisable"));
    EXPECT_EQ(1, FakeGL::Count("glDrawElements"));
}

TEST_F(GLBatchTest, EnvironmentColourIsSetAsBytesShiftedUp)
{
    GLES_SetTextEnvironmentColor(255 << 8, 1 << 8, 2 << 8, 3 << 8);
    ASSERT_EQ(1, FakeGL::Count("glTexEnvxv"));
    const TFakeGLCall& call = FakeGL::Calls().back();
    EXPECT_EQ(GL_TEXTURE_ENV_COLOR, call.args[1]);
    EXPECT_EQ(255 << 8, call.args[2]);
    EXPECT_EQ(3 << 8, call.args[5]);
}

TEST_F(GLBatchTest, BlendModeTable)
{
    struct Case
    {
        int mode;
        int blendOn;
        GLenum dest;
        GLint environment;
    };
    const Case cases[] = {
        {Renderer_BlendAlpha, 1, GL_ONE_MINUS_SRC_ALPHA, GL_MODULATE},
        {Renderer_BlendAdditive, 1, GL_ONE, GL_MODULATE},
        {Renderer_BlendFillColor, 1, GL_ONE_MINUS_SRC_ALPHA, GL_BLEND},
        {Renderer_BlendOpaque, 0, 0, GL_MODULATE},
    };
    for (const Case& c : cases)
    {
        ResetGLLayerState();
        // A marker value, so that a mode which writes the environment colour can be told from one
        // that leaves it alone.
        g_TextEnvironmentColorARGB = 0x12345678;
        Renderer_SetBlendMode(c.mode, nullptr);
        EXPECT_EQ(c.blendOn, g_GLES_BlendModeEnabled) << c.mode;
        if (c.blendOn)
        {
            EXPECT_EQ(static_cast<GLenum>(GL_SRC_ALPHA), g_GLES_BlendSourceFactor) << c.mode;
            EXPECT_EQ(c.dest, g_GLES_BlendDestFactor) << c.mode;
        }
        EXPECT_EQ(c.environment, g_GLES_TextEnvironmentMode) << c.mode;
        // Only the fill-colour mode leaves the environment colour to the drawing.
        EXPECT_EQ(c.mode == Renderer_BlendFillColor ? 0x12345678u : 0u, g_TextEnvironmentColorARGB) << c.mode;

        FakeGL::Reset();
        Renderer_SetBlendMode(c.mode, nullptr);
        EXPECT_TRUE(FakeGL::Calls().empty()) << c.mode;
    }
}

TEST_F(GLBatchTest, UnknownBlendModeChangesNothing)
{
    Renderer_SetBlendMode(Renderer_BlendAdditive, nullptr);
    AddQuad(0);
    FakeGL::Reset();
    Renderer_SetBlendMode(5, nullptr);
    Renderer_SetBlendMode(-1, nullptr);
    EXPECT_TRUE(FakeGL::Calls().empty());
    EXPECT_EQ(static_cast<GLenum>(GL_ONE), g_GLES_BlendDestFactor);
    EXPECT_EQ(6, g_GLES_NumIndexesUsed);
}

TEST_F(GLBatchTest, BlendChangeDrawsPendingBatchFirst)
{
    Renderer_SetBlendMode(Renderer_BlendAlpha, nullptr);
    AddQuad(0);
    FakeGL::Reset();
    Renderer_SetBlendMode(Renderer_BlendAdditive, nullptr);
    // The pending quad belongs to the old blend mode, so it has to be drawn before the factors
    // change. The size check guards the two indexed reads below.
    ASSERT_GE(FakeGL::Calls().size(), 2u);
    EXPECT_EQ("glDrawElements", FakeGL::Calls()[0].name);
    EXPECT_EQ("glBlendFunc", FakeGL::Calls()[1].name);
}

} // namespace
