// The demo pack's effects as the game defines them: every one loads, runs
// for ten seconds of ticks, and leaves a picture of itself after 30 ticks
// in the build folder (particle_shots/) for a person to look at; each
// picture must show something, neither nothing nor a flat saturated blob.
#include "DemoEffects.h"
#include "DemoPackTestSupport.h"
#include "ParticleTestSupport.h"
#include "QuandelParticleSystemManager2.h"
#include "SpriteSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

// What a picture shows over its sky: the share of pixels the effect
// changed, the share of those with two or more channels saturated, the
// spread of their brightness (standard deviation, 8-bit levels), and the
// width over the height of their bounding box, which tells a trail behind
// the wandering emitter from a round blob.
struct TPictureStats
{
    double coverage = 0, saturated = 0, spread = 0, aspect = 0;
};

// What every picture must show, and what two effects that once came out
// as an invisible trail and a flat saturated disc must show besides.
struct TPictureBounds
{
    const char* name; // nullptr: every other effect
    double minCoverage, maxCoverage, maxSaturated, minSpread, minAspect;
};
const TPictureBounds kPictureBounds[] = {
    {"animation_rocket", 0.003, 0.05, 0.0, 8, 1.6},
    {"animation_fireball", 0.002, 0.05, 0.3, 15, 0},
    {nullptr, 0.0005, 0.2, 0.75, 6, 0},
};

const TPictureBounds& BoundsOf(const char* effect)
{
    const TPictureBounds* b = kPictureBounds;
    while (b->name && std::strcmp(b->name, effect) != 0)
        ++b;
    return *b;
}

TPictureStats Measure(const std::vector<uint16_t>& sky, const uint16_t* picture)
{
    TPictureStats stats;
    double sum = 0, sumSquares = 0;
    int changed = 0, saturated = 0, left = 480, right = -1, top = 320, bottom = -1;
    for (size_t i = 0; i < sky.size(); ++i)
    {
        int difference = 0, level[3];
        for (int c = 0; c < 3; ++c)
        {
            const int shift = c == 0 ? 11 : c == 1 ? 5 : 0, bits = c == 1 ? 6 : 5;
            const int mask = (1 << bits) - 1, scale = 8 - bits;
            level[c] = ((picture[i] >> shift) & mask) << scale;
            difference += std::abs(level[c] - (((sky[i] >> shift) & mask) << scale));
        }
        if (difference < 24)
            continue;
        ++changed;
        const int x = int(i % 480), y = int(i / 480);
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
        saturated += (level[0] >= 240) + (level[1] >= 240) + (level[2] >= 240) >= 2;
        const double brightness = (level[0] + level[1] + level[2]) / 3.0;
        sum += brightness;
        sumSquares += brightness * brightness;
    }
    if (changed == 0)
        return stats;
    stats.coverage = double(changed) / double(sky.size());
    stats.saturated = double(saturated) / changed;
    const double mean = sum / changed;
    stats.spread = std::sqrt(std::max(0.0, sumSquares / changed - mean * mean));
    stats.aspect = double(right - left + 1) / double(bottom - top + 1);
    return stats;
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
            const TPictureStats stats = Measure(sky, target.GetBits());
            const TPictureBounds& bounds = BoundsOf(kDemoEffects[i].name);
            EXPECT_GE(stats.coverage, bounds.minCoverage);
            EXPECT_LE(stats.coverage, bounds.maxCoverage);
            EXPECT_LE(stats.saturated, bounds.maxSaturated);
            EXPECT_GE(stats.spread, bounds.minSpread);
            EXPECT_GE(stats.aspect, bounds.minAspect);
            WriteScreenshot(target, folder + kDemoEffects[i].name + ".png");
        }
    }
    manager.StopAll(true);
    for (int i = 0; i < kDemoEffectCount; ++i)
        EXPECT_EQ(manager.GetParticleSystemAt(i)->liveCount, 0);
}

} // namespace
