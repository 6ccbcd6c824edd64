// The demo pack's effects as the game defines them: every one loads, runs
// for ten seconds of ticks, and leaves a picture of itself after one second
// in the build folder (particle_shots/) for a person to look at.
#include "DemoEffects.h"
#include "DemoPackTestSupport.h"
#include "ParticleTestSupport.h"
#include "QuandelParticleSystemManager2.h"
#include "SpriteSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{

// A dusky sky, so both light and dark particles show.
void PaintSky(CWinDibBitmap& bitmap)
{
    for (int y = 0; y < bitmap.pixelHeight; ++y)
    {
        const int level = 60 + y * 80 / bitmap.pixelHeight;
        std::fill_n(bitmap.GetBits() + y * bitmap.pixelWidth, bitmap.pixelWidth,
                    Rgb565(level, level + 20, level + 50));
    }
}

void WriteScreenshot(const CWinDibBitmap& bitmap, const std::string& path)
{
    imagefiles::RgbaImage image(bitmap.pixelWidth, bitmap.pixelHeight);
    for (int y = 0; y < bitmap.pixelHeight; ++y)
        for (int x = 0; x < bitmap.pixelWidth; ++x)
        {
            const uint16_t c = bitmap.GetBits()[y * bitmap.pixelWidth + x];
            image.Set(x, y, uint8_t((c >> 11) << 3), uint8_t(((c >> 5) & 63) << 2), uint8_t((c & 31) << 3),
                      255);
        }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(imagefiles::EncodePng(image, {imagefiles::PngKind::Rgb, false}, bytes));
    WriteFileBytes(path, bytes);
}

TEST(ParticleDemoEffects, EveryEffectLoadsRunsAndDraws)
{
    CDemoPackGame game;
    ASSERT_TRUE(game.m_bOpened);
    // Drawn in software, which cannot draw atlas views.
    game.m_bAllowSpriteAtlases = false;
    CQuandelImageRotatorScaler rotator(&game, 36000);
    ASSERT_EQ(rotator.Initialize(), 1);
    srand(9);
    CreatePS2RandomsTable(&game);
    CreateGameRandomsTable(&game);
    CQuandelParticleSystemManager2 manager(&game, &rotator, 20);
    for (const TDemoEffect& e : kDemoEffects)
        ASSERT_EQ(
            manager.AddParticleSystemDefenition(e.tag, (std::string("Effects\\") + e.name + ".pfd").c_str()),
            1);

    // What the effects show between them.
    int alphaBlended = 0, grid = 0, looped = 0, directional = 0, middle = 0, pulled = 0, plain = 0;
    for (int i = 0; i < kDemoEffectCount; ++i)
    {
        CQuandelParticleSystem2& s = *manager.GetParticleSystemAt(i);
        ASSERT_EQ(s.InitFromFile(), 1) << kDemoEffects[i].name;
        alphaBlended += !s.additiveBlend;
        grid += s.gridEffect;
        looped += s.animateEffect && s.animateLooped;
        directional += s.directionalParticles;
        middle += s.colorMiddleAge.Raw() > 0;
        pulled += s.gravityMax.Raw() > 0 && s.radialAccMax.Raw() > 0;
        plain += s.emissionSpeed == 150 && s.lifeMin.Raw() == 65536 && s.spread.Raw() == 360 * 65536 &&
                 s.sizeStart.Raw() == 65536 && s.randomPos == 4;
    }
    for (int found : {alphaBlended, grid, looped, directional, middle, pulled, plain})
        EXPECT_GE(found, 1);
    // Effects naming one picture with one layout share its frames.
    EXPECT_LT(manager.sharedStorage->sets->GetNumSpriteSets(), kDemoEffectCount);

    for (int i = 0; i < kDemoEffectCount; ++i)
    {
        CQuandelParticleSystem2& s = *manager.GetParticleSystemAt(i);
        s.SetPosition(FIXED_FLOAT_16::FromInt(240), FIXED_FLOAT_16::FromInt(200), false);
        s.Start();
        s.EmitNewParticles(40);
    }
    const std::string folder = std::string(TEST_BUILD_DIR) + "/particle_shots/";
    std::filesystem::create_directories(folder);
    for (int tick = 1; tick <= 300; ++tick)
    {
        // The emitters wander and burst now and then, as in play.
        for (int i = 0; i < kDemoEffectCount; ++i)
        {
            CQuandelParticleSystem2& s = *manager.GetParticleSystemAt(i);
            s.SetPosition(FIXED_FLOAT_16::FromInt(240 + (tick % 40) - 20), FIXED_FLOAT_16::FromInt(200),
                          false);
            if (tick % 10 == 0)
                s.EmitNewParticles(20);
        }
        manager.RunProcess();
        if (tick != 30)
            continue;
        for (int i = 0; i < kDemoEffectCount; ++i)
        {
            SCOPED_TRACE(kDemoEffects[i].name);
            CWinDibBitmap target(&game);
            ASSERT_EQ(target.Create(480, 320), 1);
            target.DestroyAlpha();
            PaintSky(target);
            std::vector<uint16_t> sky(target.GetBits(), target.GetBits() + 480 * 320);
            manager.DrawAndMark(&target, i);
            EXPECT_NE(sky, std::vector<uint16_t>(target.GetBits(), target.GetBits() + 480 * 320));
            WriteScreenshot(target, folder + kDemoEffects[i].name + ".png");
        }
    }
    manager.StopAll(true);
    for (int i = 0; i < kDemoEffectCount; ++i)
        EXPECT_EQ(manager.GetParticleSystemAt(i)->liveCount, 0);
}

} // namespace
