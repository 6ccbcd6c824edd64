#include "platform/GLContext.h"

#include "platform/Device.h"

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <memory>

namespace
{

TEST(GLContextTest, PortraitPictureTurnsIntoTheLandscapeOneTheWindowShows)
{
    // A 2x3 portrait picture with distinct pixels, top row first.
    const int w = 2, h = 3;
    std::vector<uint8_t> portrait(w * h * 4);
    for (int i = 0; i < w * h; ++i)
        portrait[i * 4] = uint8_t(i);
    struct Case
    {
        int orientation;
        int width, height;
        std::vector<int> pixels; // landscape, top row first
    };
    // Orientation 1: the picture's top edge runs down the portrait screen's
    // right column.
    const Case cases[] = {
        {1, 3, 2, {1, 3, 5, 0, 2, 4}},
        {2, 3, 2, {4, 2, 0, 5, 3, 1}},
        {0, 2, 3, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> landscape;
        int lw = 0, lh = 0;
        PlatformGL_PortraitToLandscape(portrait, w, h, c.orientation, &landscape, &lw, &lh);
        ASSERT_EQ(lw, c.width);
        ASSERT_EQ(lh, c.height);
        for (size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(landscape[i * 4], c.pixels[i]) << "orientation " << c.orientation << " #" << i;
    }
}

// The headless context draws into an RGB565 framebuffer object whose
// presented frame is kept as the player would see it.
TEST(GLContextTest, HeadlessFramebufferPresentsTheTurnedPicture)
{
    PlatformResetDevice();
    PlatformGLSettings settings;
    settings.headless = true;
    settings.keepLastFrame = true;
    PlatformGL_Configure(settings);

    std::unique_ptr<PlatformGLContext> context(PlatformGLContext::Create(1));
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->MakeCurrent());
    EXPECT_EQ(PlatformGLContext::Current(), context.get());
    TFramebufferFunctions gl;
    ASSERT_TRUE(PlatformGL_LoadFramebufferFunctions(&gl));

    unsigned fb = 0, rb = 0;
    gl.GenFramebuffers(1, &fb);
    gl.GenRenderbuffers(1, &rb);
    gl.BindFramebuffer(GL_FRAMEBUFFER_OES, fb);
    gl.BindRenderbuffer(GL_RENDERBUFFER_OES, rb);
    ASSERT_TRUE(context->RenderbufferStorageFromLayer(320, 480));
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, rb);
    ASSERT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER_OES), unsigned(GL_FRAMEBUFFER_COMPLETE_OES));

    // Red everywhere, and a blue block at the portrait screen's top right
    // corner (GL rows count from the bottom): the landscape picture's top
    // left in orientation 1.
    glDisable(GL_DITHER);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(320 - 8, 480 - 4, 8, 4);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(context->PresentRenderbuffer(1));

    std::vector<uint8_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(PlatformGL_LastFrame(&frame, &w, &h));
    ASSERT_EQ(w, 480);
    ASSERT_EQ(h, 320);
    auto pixel = [&](int x, int y) { return frame.data() + (size_t(y) * w + x) * 4; };
    // Landscape (x, y) shows portrait (319 - y, x): the block is 4 wide, 8 tall.
    EXPECT_EQ(pixel(0, 0)[2], 255);
    EXPECT_EQ(pixel(3, 7)[2], 255);
    EXPECT_EQ(pixel(4, 0)[0], 255);
    EXPECT_EQ(pixel(0, 8)[0], 255);
    EXPECT_EQ(pixel(479, 319)[0], 255);
    EXPECT_EQ(pixel(479, 319)[2], 0);

    gl.DeleteFramebuffers(1, &fb);
    gl.DeleteRenderbuffers(1, &rb);
    context.reset();
    EXPECT_EQ(PlatformGLContext::Current(), nullptr);
    PlatformGL_Shutdown();
    PlatformGL_Configure(PlatformGLSettings());
}

TEST(GLContextTest, GLES2ProbeCanBePinned)
{
    setenv("TUNNELREX_GLES2", "1", 1);
    EXPECT_TRUE(PlatformGL_ProbeGLES2());
    setenv("TUNNELREX_GLES2", "0", 1);
    EXPECT_FALSE(PlatformGL_ProbeGLES2());
    unsetenv("TUNNELREX_GLES2");
}

} // namespace
