// The effect list, its drawn marks and the shared sprite storage.
#include "QuandelParticleSystemManager2.h"

#include "ParticleTestSupport.h"
#include "SpriteSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{

FIXED_FLOAT_16 Px(int pixels)
{
    return FIXED_FLOAT_16::FromInt(pixels);
}

// Each test gets a fresh fixture, so definitions, sprite sets and marks do not carry over. The
// game and the rotator come from a base class while the manager is a member, so C++ destroys the
// manager first, while the objects it was given by address still exist.
class ParticleManager : public ::testing::Test, public TParticleFixture<CImageTestGame>
{
protected:
    void SetUp() override
    {
        SeedRandomTables(128);
        // The software renderer cannot draw atlas views.
        game.m_bAllowSpriteAtlases = false;
        WriteParticleStrip(game, "puff", 8, 4, 2);
        manager = std::make_unique<CQuandelParticleSystemManager2>(&game, &rotator, 20);
    }
    // Defines and loads an effect from its text.
    CQuandelParticleSystem2* Define(const std::string& name, const std::string& text)
    {
        std::string file = "Effects\\" + name + ".pfd";
        WriteText(game.Path(file), text);
        EXPECT_EQ(manager->AddParticleSystemDefenition(name.c_str(), file.c_str()), 1);
        // A new definition goes to the end of the list, so the last index is the one just added.
        CQuandelParticleSystem2* system = manager->GetParticleSystemAt(manager->GetNumParticleSystems() - 1);
        // Adding an effect leaves its sprites null; this call reads the text, which must therefore
        // be on disk by now.
        EXPECT_EQ(system->InitFromFile(), 1);
        return system;
    }
    // The fixed part ends in a line break, so the extra settings start on a line of their own.
    // Changing perRow gives another layout of the same image and number of sprites.
    static std::string Puff(int perRow, const std::string& more = "")
    {
        return "ParticleSprites = puff\nParticleNumSprites = 4\nParticleNumSpritesPerRow = " +
               std::to_string(perRow) + "\n" + more;
    }
    std::unique_ptr<CQuandelParticleSystemManager2> manager;
};

TEST_F(ParticleManager, SystemsAreFoundByIndexOnly)
{
    // This test writes neither effect file: a definition is accepted without one.
    ASSERT_EQ(manager->AddParticleSystemDefenition("death_blood", "Effects\\animation_blood.pfd"), 1);
    ASSERT_EQ(manager->AddParticleSystemDefenition("a_tag_longer_than_eleven", "Effects\\x.pfd"), 1);
    EXPECT_EQ(manager->GetNumParticleSystems(), 2);
    // With two entries the valid indices are 0 and 1, so these two calls check the first index
    // beyond either end.
    EXPECT_EQ(manager->GetParticleSystemAt(-1), nullptr);
    EXPECT_EQ(manager->GetParticleSystemAt(2), nullptr);
    CQuandelParticleSystem2* first = manager->GetParticleSystemAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->tag, "death_blood");
    EXPECT_EQ(std::string(first->effectFileName.GetDataConst()), "Effects\\animation_blood.pfd");
    EXPECT_EQ(first->sharedStorage, manager->sharedStorage);
    EXPECT_EQ(first->sprites, nullptr); // read later, by the loader
    EXPECT_EQ(manager->GetParticleSystemAt(1)->tag, "a_tag_longer_than_eleven");
    // The list of marks grows with the list of effects, one mark for each.
    EXPECT_EQ(manager->drawnMarks.GetCount(), 2);
}

TEST_F(ParticleManager, SameImageAndLayoutShareOneSpriteSet)
{
    CQuandelParticleSystem2* a = Define("a", Puff(2));
    // Blending is not part of what identifies a sprite set, so b can differ from a here and still
    // share its frames.
    CQuandelParticleSystem2* b = Define("b", Puff(2, "AdditiveBlend = 0\n"));
    CQuandelParticleSystem2* c = Define("c", Puff(4));
    ASSERT_NE(a->sprites, nullptr);
    EXPECT_EQ(a->sprites, b->sprites);
    EXPECT_NE(a->sprites, c->sprites);
    CSpriteSetManager& sets = *manager->sharedStorage->sets;
    EXPECT_EQ(sets.GetNumSpriteSets(), 2);
    EXPECT_EQ(std::string(a->sprites->name.GetDataConst()), "set_0");
    // Set names count sets, not effects: c is the third effect but brings in the second set.
    EXPECT_EQ(std::string(c->sprites->name.GetDataConst()), "set_1");
    EXPECT_TRUE(a->sprites->forceAtlas);
    // One reference each for a and b; the storage's own hold on the set is not counted.
    EXPECT_EQ(a->sprites->refCount, 2);
}

// Reloading one effect must not take the shared frames from the others.
TEST_F(ParticleManager, ReloadingAnEffectKeepsSharedSpritesAlive)
{
    CQuandelParticleSystem2* a = Define("a", Puff(2));
    CQuandelParticleSystem2* b = Define("b", Puff(2));
    // This plain pointer holds no reference. It stays valid through both reloads below because b
    // still holds one.
    CSpriteSet* shared = a->sprites;
    ASSERT_EQ(a->InitFromFile(), 1);
    EXPECT_EQ(a->sprites, shared);
    // The reload must leave the count balanced: 3 would mean a leaked reference, 1 a lost one.
    EXPECT_EQ(shared->refCount, 2);
    ASSERT_GT(b->sprites->frameCount, 0);
    EXPECT_NE(b->sprites->frames[0], nullptr);

    // A reload that fails gives its reference back and leaves the rest.
    WriteText(game.Path("Effects\\a.pfd"), "ParticleSprites = missing\n");
    EXPECT_EQ(a->InitFromFile(), 0);
    EXPECT_EQ(a->sprites, nullptr);
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_EQ(b->sprites->frameCount, 4);
}

TEST_F(ParticleManager, DrawnMarksPersistAcrossFrames)
{
    CWinDibBitmap target(&game);
    ASSERT_EQ(target.Create(200, 100), 1);
    target.DestroyAlpha();
    // With no speed and no random offset the single particle stays on its pixel, and a life of 100
    // outlasts the two steps run below.
    const char* still = "EmissionSpeed = 0\nRandomPos = 0\nParticleSpeedMin = 0\nParticleSpeedMax = 0\n"
                        "ParticleLifeMin = 100\nParticleLifeMax = 100\n";
    for (int i = 0; i < 3; ++i)
    {
        CQuandelParticleSystem2* system = Define("s" + std::to_string(i), Puff(2, still));
        // The three effects stand at x = 30, 90 and 150, far enough apart for one pixel to tell
        // which was drawn.
        system->SetPosition(Px(30 + 60 * i), Px(50), false);
        system->Start();
        system->EmitNewParticles(1);
    }
    auto litAt = [&](int x) { return target.GetBits()[50 * 200 + x] != 0; };
    manager->DrawAndMark(&target, 1);
    manager->DrawAndMark(&target, 7); // outside the list: nothing
    EXPECT_TRUE(litAt(90));
    for (int frame = 0; frame < 2; ++frame)
    {
        // Without clearing, the pixel at 90 would still be lit from DrawAndMark and the check for
        // a skipped effect would mean nothing.
        std::fill_n(target.GetBits(), 200 * 100, uint16_t(0));
        manager->RunProcess();
        // Effect 1 is skipped in both frames, so neither RunProcess nor DrawTheRest resets its
        // mark.
        manager->DrawTheRest(&target);
        EXPECT_TRUE(litAt(30));
        EXPECT_FALSE(litAt(90));
        EXPECT_TRUE(litAt(150));
    }
}

TEST_F(ParticleManager, StopAllStopsEverySystem)
{
    for (bool clear : {false, true})
    {
        SCOPED_TRACE(clear);
        // A new manager for each pass keeps the effects of the first pass out of the second.
        manager = std::make_unique<CQuandelParticleSystemManager2>(&game, &rotator, 20);
        CQuandelParticleSystem2* a = Define("a", Puff(2));
        CQuandelParticleSystem2* b = Define("b", Puff(2));
        a->Start();
        b->Start();
        manager->RunProcessTheRest();
        ASSERT_GT(a->liveCount, 0);
        // Taken before the stop, as the number that must survive when the particles are not
        // cleared.
        const int live = b->liveCount;
        manager->StopAll(clear);
        EXPECT_EQ(a->state.Raw(), CQuandelParticleSystem2::kStateStopped);
        EXPECT_EQ(b->state.Raw(), CQuandelParticleSystem2::kStateStopped);
        EXPECT_EQ(b->liveCount, clear ? 0 : live);
        // A stopped effect is still processed but emits nothing, so one more step must not raise
        // the count.
        manager->RunProcess();
        EXPECT_EQ(b->liveCount, clear ? 0 : live); // fading, none new
    }
}

TEST_F(ParticleManager, StorageFindsOnlyAnExactMatch)
{
    CQuandelParticleSystemSharedSpriteStorage2& storage = *manager->sharedStorage;
    // A set is identified by both names and both numbers. Each request below changes part of that
    // and adds a set, which with the first makes 4; the repeated request adds none.
    CSpriteSet* first = storage.GetSpriteSet("puff", "puff", 4, 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(storage.GetSpriteSet("puff", "puff", 4, 2), first);
    EXPECT_NE(storage.GetSpriteSet("puff", "other", 4, 2), first);
    EXPECT_NE(storage.GetSpriteSet("puff", "puff", 3, 2), first);
    // Names are compared with regard to case, so this counts as another image.
    EXPECT_NE(storage.GetSpriteSet("Puff", "Puff", 4, 2), first);
    EXPECT_EQ(storage.sets->GetNumSpriteSets(), 4);
    EXPECT_EQ(storage.GetSpriteSet(nullptr, "puff", 4, 2), nullptr);
}

} // namespace
