/*
 * Opens small OpenGL ES 1.1 contexts, clears them and reads the pixels back, so that surface size
 * and colour depth are checked through real drawing. One test draws to the context's own surface,
 * one to a framebuffer object created while a context is open, and one checks that a zero width is
 * refused.
 */
#include "platform/EglContext.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{

// A clear to half red lands on 16/31 in a 5-bit channel, which Mesa widens
// back to 8 bits by replicating the top bits: 132. An 8-bit buffer keeps 128.
constexpr int kHalfRedIn565 = 132;

TEST(EglContextTest, OpensEs11ContextOnRgb565Pbuffer)
{
    CEglContext context;
    ASSERT_EQ(1, context.Open(320, 480));
    EXPECT_EQ(320, context.GetWidth());
    EXPECT_EQ(480, context.GetHeight());
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(nullptr, version);
    EXPECT_NE(nullptr, strstr(version, "OpenGL ES-CM 1.1"));
    EXPECT_EQ(1, CEglContext::HasExtension("GL_OES_fixed_point"));
    // This name is a prefix of the one above, so a plain substring search would find it; extension
    // names have to match whole.
    EXPECT_EQ(0, CEglContext::HasExtension("GL_OES_fixed"));

    glClearColor(0.5f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<uint8_t> pixels = CEglContext::ReadPixelsRGBA(320, 480);
    EXPECT_EQ(kHalfRedIn565, pixels[0]);
    EXPECT_EQ(0, pixels[1]);
    EXPECT_EQ(255, pixels[2]);
    context.Close();
    EXPECT_EQ(0, context.IsOpen());
}

TEST(EglContextTest, RejectsEmptySize)
{
    CEglContext context;
    EXPECT_EQ(0, context.Open(0, 480));
    EXPECT_EQ(0, context.IsOpen());
}

TEST(EglContextTest, FramebufferWithRgb565RenderbufferIsComplete)
{
    CEglContext context;
    ASSERT_EQ(1, context.Open(16, 16));
    CEglFramebuffer framebuffer;
    ASSERT_EQ(1, framebuffer.Create(64, 32));
    EXPECT_NE(0u, framebuffer.GetFramebuffer());
    glViewport(0, 0, 64, 32);
    glClearColor(0.5f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<uint8_t> pixels = CEglContext::ReadPixelsRGBA(64, 32);
    // Byte offset of the last pixel, (2048 - 1) * 4 = 8188. The far end shows that the clear
    // reached all of the 64x32 buffer, which is larger than the 16x16 context.
    const size_t last = (64 * 32 - 1) * 4;
    EXPECT_EQ(kHalfRedIn565, pixels[last]);
    EXPECT_EQ(255, pixels[last + 1]);
    EXPECT_EQ(0, pixels[last + 2]);
    framebuffer.Destroy();
    EXPECT_EQ(0u, framebuffer.GetFramebuffer());
}

} // namespace
