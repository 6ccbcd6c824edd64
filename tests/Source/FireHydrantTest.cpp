// Hydrants and their water jets: breaking, the score, the 165-tick jet and
// breaking again; the jet's push by distance and while it grows; the save
// records.
#include "FireHydrant.h"

#include "CombatTestGame.h"
#include "LogCapture.h"
#include "ObjectCreator.h"
#include "QuandelParticleSystem2.h"
#include "QuandelParticleSystemManager2.h"
#include "WaterStream.h"

#include <gtest/gtest.h>

using namespace world_test;

namespace
{

// Adds the hydrant's 6 x 12 sprite and lets a test choose the index of the water effect; other
// effects are still answered by the base game.
class CHydrantTestGame : public CCombatTestGame
{
public:
    CHydrantTestGame() { AddLoadedSet("fire_hydrant", 1, 6, 12); }
    int GetGameEffectIndex(EGameEffect effect) override
    {
        return effect == GAME_EFFECT_WATER_STREAM ? waterEffect : CCombatTestGame::GetGameEffectIndex(effect);
    }

    // Stays at -1 except in the particle test, which sets it to 0 before the hydrant breaks.
    int waterEffect = -1;
};

class FireHydrantTest : public ::testing::Test
{
protected:
    // Creates the hydrant through the creator but does not call Init, so the values checked below
    // are there after creation alone.
    std::unique_ptr<CFireHydrant> Make(TVector2D_16 p)
    {
        std::unique_ptr<CFireHydrant> hydrant(
            dynamic_cast<CFireHydrant*>(creator.CreateObject(OBJECT_TYPE_FIRE_HYDRANT, 0)));
        EXPECT_NE(hydrant, nullptr);
        if (hydrant)
            hydrant->position = p;
        return hydrant;
    }
    // Looks the jets up among the objects added to the level, so a jet marked removed is still
    // counted until DeleteAdded takes it out. The pointers are borrowed and end with that
    // deletion.
    std::vector<CWaterStream*> Streams() const
    {
        std::vector<CWaterStream*> found;
        for (CBaseObject* object : game.AddedOfType(OBJECT_TYPE_WATER_STREAM))
            found.push_back(dynamic_cast<CWaterStream*>(object));
        return found;
    }

    CHydrantTestGame game;
    CObjectCreator creator{&game};
};

TEST_F(FireHydrantTest, NeedsItsSpritesAndScoresNothingInTheCratesMode)
{
    std::unique_ptr<CFireHydrant> hydrant = Make(V(0, 5));
    EXPECT_EQ(hydrant->type, OBJECT_TYPE_FIRE_HYDRANT);
    EXPECT_EQ(hydrant->drawingLevel, 201);
    EXPECT_EQ(hydrant->score, 10);
    EXPECT_EQ(hydrant->power, F(100));
    EXPECT_EQ(hydrant->GetShapeBounds().width, F(5));
    EXPECT_EQ(hydrant->GetShapeBounds().height, F(10));

    // The mode must be set before the hydrant is made, since its score is settled at creation: 0
    // here against 10 above.
    game.combatWindow.gameMode = 3;
    std::unique_ptr<CFireHydrant> crates = Make(V(0, 5));
    EXPECT_EQ(crates->score, 0);
    crates->Brake();
    EXPECT_TRUE(crates->broken);
    EXPECT_TRUE(game.combatWindow.scores.empty());

    // Built directly, because the creator is not the subject here: without sprite sets
    // SelectVariant itself must return 0.
    CFireHydrant bare(&game);
    game.sprites.DestroySpriteSets();
    EXPECT_EQ(bare.SelectVariant(0), 0);
}

TEST_F(FireHydrantTest, ABrokenHydrantSpraysForFiveSecondsAndCanBreakAgain)
{
    std::unique_ptr<CFireHydrant> hydrant = Make(V(40, 5));
    hydrant->Brake();
    ASSERT_EQ(Streams().size(), 1u);
    CWaterStream* stream = Streams()[0];
    EXPECT_EQ(hydrant->waterStream, stream);
    // The jet starts at the hydrant's top: its centre at y 5 plus half its height of 10 gives 10.
    EXPECT_EQ(stream->position, V(40, 10));
    EXPECT_EQ(stream->power, F(100));
    EXPECT_EQ(stream->GetShapeBounds().height, F(100));
    EXPECT_EQ(stream->GetShapeBounds().width, F(10));
    EXPECT_TRUE(hydrant->broken);
    // 165 ticks for five seconds means 33 ticks a second, the rate the jet's growth is worked out
    // with further down.
    EXPECT_EQ(hydrant->streamTicks, 165);
    ASSERT_EQ(game.combatWindow.scores.size(), 1u);
    EXPECT_EQ(game.combatWindow.scores[0].points, 10);
    EXPECT_EQ(game.combatWindow.scores[0].x, F(40));
    EXPECT_FALSE(game.combatWindow.scores[0].byWorm);

    // One tick less than the spray lasts, so that the next RunProcess is exactly the one that ends
    // it.
    for (int i = 0; i < 164; i++)
        hydrant->RunProcess();
    EXPECT_TRUE(hydrant->broken);
    EXPECT_FALSE(stream->removed);
    hydrant->RunProcess();
    EXPECT_FALSE(hydrant->broken);
    EXPECT_TRUE(stream->removed);
    EXPECT_EQ(hydrant->waterStream, nullptr);

    hydrant->Brake();
    // The first jet is marked removed but still in the level's list, so the second break makes
    // two. The score is given again as well.
    EXPECT_EQ(Streams().size(), 2u);
    EXPECT_EQ(game.combatWindow.scores.size(), 2u);
}

TEST_F(FireHydrantTest, DeletingTheJetOrTheHydrantFirstLeavesNoLink)
{
    // The level deletes the jet while it sprays: the hydrant forgets it and
    // ends its spray without touching it.
    std::unique_ptr<CFireHydrant> hydrant = Make(V(40, 5));
    hydrant->Brake();
    ASSERT_EQ(Streams().size(), 1u);
    game.combatWorld.DeleteAdded(Streams()[0]);
    EXPECT_EQ(hydrant->waterStream, nullptr);
    // More than the 165 ticks of a spray, so the countdown must run out even though its jet is
    // gone.
    for (int i = 0; i < 170; i++)
        hydrant->RunProcess();
    EXPECT_FALSE(hydrant->broken);

    // The hydrant goes while it sprays: its jet is removed with it and no
    // longer names it.
    std::unique_ptr<CFireHydrant> second = Make(V(80, 5));
    second->Brake();
    ASSERT_EQ(Streams().size(), 1u);
    CWaterStream* stream = Streams()[0];
    EXPECT_EQ(stream->hydrant, second.get());
    // Destroying the hydrant must clear the link in the jet, which lives on in the level and can
    // still be read here.
    second.reset();
    EXPECT_TRUE(stream->removed);
    EXPECT_EQ(stream->hydrant, nullptr);
    game.combatWorld.DeleteAdded(stream);
}

TEST_F(FireHydrantTest, AFallenHydrantSpraysFromItsTurnedNozzle)
{
    std::unique_ptr<CFireHydrant> hydrant = Make(V(0, 0));
    hydrant->rotation = V(1, 0);
    hydrant->Brake();
    ASSERT_EQ(Streams().size(), 1u);
    // The nozzle sits 5 along the hydrant's own up direction. Turned to (1, 0), that offset leads
    // to (5, 0) instead of (0, 5).
    EXPECT_EQ(Streams()[0]->position, V(5, 0));
}

TEST_F(FireHydrantTest, TheJetPushesLessWithDistanceAndReachesFurtherAsItGrows)
{
    std::unique_ptr<CWaterStream> stream(dynamic_cast<CWaterStream*>(creator.CreateWaterStream(0)));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->riseTime, F(1));
    stream->position = V(10, 10);
    // Two seconds at 33 ticks each, well past the rise time of one second, so the jet has its full
    // reach.
    stream->age = 66;
    struct Case
    {
        double distance;
        double push;
    };
    // The values follow power x (1 - distance / 120) squared: at 30 that is 100 x 0.75 x 0.75 =
    // 56.25, at 60 it is 25. From 120 on there is no push.
    const Case cases[] = {{0, 100}, {30, 56.25}, {60, 25}, {119, 0.0069}, {120, 0}, {200, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        const TVector2D_16 push = stream->GetStreamPushAt(V(10, 10 + c.distance));
        EXPECT_EQ(push.x, F(0));
        EXPECT_NEAR(push.y.ToDouble(), c.push, 0.02);
    }
    // Sideways the same: only the distance counts.
    EXPECT_NEAR(stream->GetStreamPushAt(V(70, 10)).y.ToDouble(), 25, 0.02);

    // Half a second in, the jet reaches about 60.
    std::unique_ptr<CFireHydrant> hydrant = Make(V(0, 0));
    hydrant->Brake();
    CWaterStream* young = Streams()[0];
    const TVector2D_16 at59 = young->position + V(0, 59);
    // At age 0 the jet has no reach yet, so even its own nozzle feels nothing.
    EXPECT_EQ(young->GetStreamPushAt(young->position), TVector2D_16());
    // The reach grows evenly to 120 over 33 ticks: 16 ticks give about 58.2, short of 59, and the
    // 17th gives about 61.8, past 59 but short of 62.
    for (int i = 0; i < 16; i++)
        young->RunProcess();
    EXPECT_EQ(young->GetStreamPushAt(at59), TVector2D_16());
    young->RunProcess();
    EXPECT_GT(young->GetStreamPushAt(at59).y, F(0));
    EXPECT_LT(young->GetStreamPushAt(young->position + V(0, 62)).y, F(0.01));
}

// Each tick the jet sprays a burst from its nozzle, upwards, faster for a
// stronger jet; the effect's own speeds are left as they were.
TEST_F(FireHydrantTest, TheJetSpraysItsParticlesUpFromTheNozzle)
{
    CQuandelParticleSystemManager2 particles(&game, &game.rotator, 1);
    particles.AddParticleSystemDefenition("Effects\\animation_water_stream.pfd",
                                          "Effects\\animation_water_stream.pfd");
    // Set before Brake, because the jet made there is expected to hold this index.
    game.waterEffect = 0;
    game.particles = &particles;
    CQuandelParticleSystem2* system = particles.GetParticleSystemAt(0);
    // Known speeds, so that the checks after the tick can tell whether the jet put back what it
    // changed for its burst.
    system->speedMin = F(3);
    system->speedMax = F(4);

    std::unique_ptr<CFireHydrant> hydrant = Make(V(40, 5));
    hydrant->Brake();
    CWaterStream* stream = Streams()[0];
    EXPECT_EQ(stream->effectIndex, 0);
    stream->RunProcess();
    // The particle system's y runs the other way, so the nozzle at y 10 becomes -10, and upwards
    // is 270 degrees.
    EXPECT_EQ(system->position, V(40, -10));
    EXPECT_EQ(system->direction, F(270));
    EXPECT_EQ(system->speedMin, F(3));
    EXPECT_EQ(system->speedMax, F(4));
    EXPECT_EQ(stream->age, 1);
    // The game outlives this local manager, so the pointer must not stay behind.
    game.particles = nullptr;
}

TEST_F(FireHydrantTest, ASprayingHydrantAndItsJetComeBackFromASave)
{
    std::unique_ptr<CFireHydrant> hydrant = Make(V(40, 5));
    hydrant->Brake();
    CWaterStream* stream = Streams()[0];
    // The saved link is found again by this id among the level's objects, so the jet needs both
    // the id and a place in that list.
    stream->SetPointerId(77);
    game.combatWorld.objects.push_back(stream);
    // Twenty ticks move both away from their starting values: the hydrant has 165 - 20 = 145 left
    // and the jet's age is 20.
    for (int i = 0; i < 20; i++)
    {
        hydrant->RunProcess();
        stream->RunProcess();
    }

    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(hydrant->Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);
    std::unique_ptr<CFireHydrant> copy = Make(V(0, 0));
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(copy->Serialize(in.get(), false), 1);
    EXPECT_EQ(in->GetCurPos(), int(bytes.size()));
    // Loading alone does not settle the link to the jet; this second step looks it up in the
    // level, which must hold the jet by then.
    copy->RestoreMissingPointers();
    EXPECT_EQ(copy->waterStream, stream);
    EXPECT_TRUE(copy->broken);
    EXPECT_EQ(copy->streamTicks, 145);
    EXPECT_EQ(copy->position, V(40, 5));

    std::unique_ptr<CMemoryFile> streamOut = WritableFile();
    ASSERT_EQ(stream->Serialize(streamOut.get(), true), 1);
    const std::vector<uint8_t> streamBytes = WrittenBytes(*streamOut);
    std::unique_ptr<CWaterStream> streamCopy(dynamic_cast<CWaterStream*>(creator.CreateWaterStream(0)));
    std::unique_ptr<CMemoryFile> streamIn = ReadableFile(streamBytes);
    ASSERT_EQ(streamCopy->Serialize(streamIn.get(), false), 1);
    EXPECT_EQ(streamCopy->age, 20);
    EXPECT_EQ(streamCopy->riseTime, stream->riseTime);
    // A point about 30 away lies inside the reach of a jet 20 ticks old, about 73, so the two
    // equal pushes are not just two zeros.
    const TVector2D_16 probe = stream->position + V(3, 30);
    EXPECT_EQ(streamCopy->GetStreamPushAt(probe), stream->GetStreamPushAt(probe));

    // A stream the level no longer holds is not guessed at.
    game.combatWorld.objects.clear();
    std::unique_ptr<CFireHydrant> orphan = Make(V(0, 0));
    std::unique_ptr<CMemoryFile> again = ReadableFile(bytes);
    ASSERT_EQ(orphan->Serialize(again.get(), false), 1);
    orphan->RestoreMissingPointers();
    EXPECT_EQ(orphan->waterStream, nullptr);

    ScopedLogCapture log;
    // Both records are tried one byte short, the hydrant's here and the jet's next, and each load
    // must return 0.
    std::unique_ptr<CMemoryFile> cut = ReadableFile(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    EXPECT_EQ(Make(V(0, 0))->Serialize(cut.get(), false), 0);
    std::unique_ptr<CMemoryFile> cutStream =
        ReadableFile(std::vector<uint8_t>(streamBytes.begin(), streamBytes.end() - 1));
    EXPECT_EQ(streamCopy->Serialize(cutStream.get(), false), 0);
    EXPECT_NE(log.All().find("record cut short"), std::string::npos);
}

} // namespace
