// Particles on the GL renderer of Mesa (headless EGL): the additive form
// adds onto what is already there, the alpha form covers it.
#include "GLImageTestSupport.h"
#include "GLLayerState.h"
#include "ParticleTestSupport.h"
#include "platform/EglContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

const int kW = 480, kH = 320;

TEST(ParticleMesa, AdditiveParticlesAddTheirColours)
{
    struct Case
    {
        const char* additive;
        bool redStays;
    };
    const Case cases[] = {{"1", true}, {"0", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.additive);
        // Names cached by the GL layer belong to the context that made them, so the caches are
        // emptied before each new context and again after it closes.
        ResetGLLayerCaches();
        CEglContext context;
        ASSERT_EQ(context.Open(kH, kW), 1); // the framebuffer is portrait
        {
            // The inner block ends before context.Close(), so the systems and then the game are
            // destroyed while their GL context still exists.
            TParticleFixture<CGLImageTestGame> f;
            ASSERT_NE(f.game.m_pScreen, nullptr);
            f.game.m_pScreen->HWBeginScene();
            WriteParticleStrip(f.game, "dot", 8, 1, 1);
            std::unique_ptr<CQuandelParticleSystem2> systems[2];
            // Red is drawn first and green second, on the same spot, so the pixel shows what the
            // second draw does to the first.
            for (int i = 0; i < 2; ++i)
            {
                const char* colour = i == 0 ? "ColorStart_R = 255\nColorStart_G = 0\nColorStart_B = 0\n"
                                            : "ColorStart_R = 0\nColorStart_G = 255\nColorStart_B = 0\n";
                systems[i] =
                    f.Load(std::string("ParticleSprites = dot\nEmissionSpeed = 0\nRandomPos = 0\n"
                                       "ParticleSpeedMin = 0\nParticleSpeedMax = 0\nAdditiveBlend = ") +
                               c.additive + "\n" + colour,
                           nullptr, i == 0 ? "red" : "green");
                ASSERT_NE(systems[i]->sprites, nullptr);
                systems[i]->SetPosition(FIXED_FLOAT_16::FromInt(100), FIXED_FLOAT_16::FromInt(60), false);
                systems[i]->Start();
                systems[i]->EmitNewParticles(1);
                systems[i]->Draw(f.game.m_pScreenTarget);
            }
            f.game.m_pScreen->DrawToDeviceScreen();
            // Landscape (100, 60) is window (319 - 60, 479 - 100).
            const std::vector<uint8_t> rgba = CEglContext::ReadPixelsRGBA(kH, kW);
            // Rows are 320 pixels of 4 bytes. Row 379 and column 259 give pixel 379 x 320 + 259 =
            // 121539, which is byte 486156.
            const uint8_t* p = &rgba[(static_cast<size_t>(kW - 1 - 100) * kH + (kH - 1 - 60)) * 4];
            EXPECT_GE(p[1], 200);
            // Green is strong in both modes because it is drawn last. Adding keeps the red below
            // it, while covering with the opaque green particle removes it.
            EXPECT_EQ(p[0] >= 200, c.redStays);
        }
        context.Close();
        ResetGLLayerCaches();
    }
}

} // namespace
