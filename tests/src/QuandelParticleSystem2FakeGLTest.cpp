// Particle draws on the GL renderer, counted with the recording fake GL.
#include "FakeGLState.h"
#include "GLImageTestSupport.h"
#include "ParticleTestSupport.h"
#include "QuandelParticleSystemManager2.h"
#include "SpriteSet.h"

#include <gtest/gtest.h>

namespace
{

class ParticleFakeGL : public ::testing::Test, public TParticleFixture<CGLImageTestGame>
{
protected:
    // The GL layer keeps its state outside the fixture, so it is reset before each test and again
    // in TearDown; otherwise one test's cached state would reach the next. The strip must exist
    // before Load, because the effect files name it.
    void SetUp() override
    {
        ResetGLLayerState();
        SeedRandomTables(100);
        WriteParticleStrip(game, "dot", 8, 1, 1);
    }
    void TearDown() override { ResetGLLayerState(); }
};

TEST_F(ParticleFakeGL, FiveHundredParticlesTakeFourDrawCalls)
{
    struct Case
    {
        const char* additive;
        GLenum destination;
    };
    const Case cases[] = {{"1", GL_ONE}, {"0", GL_ONE_MINUS_SRC_ALPHA}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.additive);
        auto system = Load(std::string("ParticleSprites = dot\nEmissionSpeed = 0\nMaxParticles = 500\n"
                                       "ParticleLifeMin = 5\nParticleLifeMax = 5\nRandomPos = 100\n"
                                       "AdditiveBlend = ") +
                           c.additive + "\n");
        ASSERT_NE(system->sprites, nullptr);
        system->SetPosition(FIXED_FLOAT_16::FromInt(240), FIXED_FLOAT_16::FromInt(160), false);
        system->Start();
        // MaxParticles is 500, so the burst fills the store exactly. The tick that follows leaves
        // all 500 alive, as their life is 5 seconds.
        ASSERT_EQ(system->EmitNewParticles(500), 500);
        system->_RunProcessTimed(system->dt);
        FakeGL::Reset();
        system->Draw(game.m_pScreenTarget);
        // The last batch is only part full and needs this flush to be counted: 500 quads are 3 x
        // 166 + 2, and the 2 left over give 12 vertices at 6 a quad.
        GLES_FlushBuffer();
        // 166 quads fill the 1000-vertex batch.
        EXPECT_EQ(FakeGL::DrawSizes(), (std::vector<int>{996, 996, 996, 12}));
        int blend = 0;
        // Every blend call during the draw must match the mode. The count checked after the loop
        // keeps the test from passing when no blend call was made at all.
        for (const TFakeGLCall& call : FakeGL::Calls())
            if (call.name == "glBlendFunc")
            {
                ++blend;
                EXPECT_EQ(call.args[0], GL_SRC_ALPHA);
                EXPECT_EQ(call.args[1], int64_t(c.destination));
            }
        EXPECT_GE(blend, 1);
        // The sprite was loaded before the reset, so drawing must not send it again.
        EXPECT_EQ(FakeGL::Uploads().size(), 0u);
    }
}

// As the game runs: a shared multi-frame strip becomes one texture cut into
// atlas cells, and every particle draws from it.
TEST_F(ParticleFakeGL, SharedStripsUploadOnceAndDrawFromOneTexture)
{
    ASSERT_TRUE(game.m_bAllowSpriteAtlases);
    WriteParticleStrip(game, "puff", 16, 4, 2);
    CQuandelParticleSystemManager2 manager(&game, &rotator, 20);
    WriteText(game.Path("Effects\\puff.pfd"), "ParticleSprites = puff\nParticleNumSprites = 4\n"
                                              "ParticleNumSpritesPerRow = 2\nEmissionSpeed = 0\n"
                                              "AnimateEffect = 1\nAnimateRandom = 1\n");
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(manager.AddParticleSystemDefenition("puff", "Effects\\puff.pfd"), 1);
    FakeGL::Reset();
    // Both loads fall after the reset, so an upload by either one is counted. A total of 1 means
    // the second system took over the strip of the first.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(manager.GetParticleSystemAt(i)->InitFromFile(), 1);
    EXPECT_EQ(FakeGL::Uploads().size(), 1u);
    CQuandelParticleSystem2* system = manager.GetParticleSystemAt(0);
    EXPECT_EQ(system->sprites, manager.GetParticleSystemAt(1)->sprites);
    system->SetPosition(FIXED_FLOAT_16::FromInt(240), FIXED_FLOAT_16::FromInt(160), false);
    system->Start();
    system->EmitNewParticles(10);
    FakeGL::Reset();
    manager.DrawTheRest(game.m_pScreenTarget);
    GLES_FlushBuffer();
    // Ten particles at 6 vertices each fit one batch, even though they may show different frames.
    ASSERT_EQ(FakeGL::DrawSizes(), (std::vector<int>{60}));
    EXPECT_EQ(FakeGL::Draws()[0].vertices.size(), 60u);
}

} // namespace
