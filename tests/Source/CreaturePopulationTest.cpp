// Every person and animal kind together for 3,000 ticks against a level
// stand-in that runs, perceives, collides and deletes them as the level
// world does, with a worm on a scripted path through earth and air. Under
// the sanitizers this proves that no link (noticed objects, targets, prey,
// recent collisions, mounted weapons' shots) outlives the object it names.
#include "Animal.h"
#include "Bird.h"
#include "CreatureTestGame.h"
#include "Human.h"
#include "JetpackRider.h"
#include "RandomTables.h"
#include "UndergroundAnimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace world_test;

namespace
{

// A kind as the object creator takes it: the object type and a variant within that type.
struct TKind
{
    int type, variant;
};
// 25 kinds in all, taken in this order by the test, first once each and then in rounds.
const TKind KINDS[] = {
    {OBJECT_TYPE_HUMAN, 1},
    {OBJECT_TYPE_HUMAN, 2},
    {OBJECT_TYPE_HUMAN, 3},
    {OBJECT_TYPE_HUMAN, 4},
    {OBJECT_TYPE_HUMAN, 5},
    {OBJECT_TYPE_HUMAN, 6},
    {OBJECT_TYPE_HUMAN, 7},
    {OBJECT_TYPE_HUMAN, 8},
    {OBJECT_TYPE_HUMAN, 9},
    {OBJECT_TYPE_HUMAN, 10},
    {OBJECT_TYPE_HUMAN, 11},
    {OBJECT_TYPE_HUMAN, 12},
    {OBJECT_TYPE_ANIMAL, 1},
    {OBJECT_TYPE_ANIMAL, 2},
    {OBJECT_TYPE_ANIMAL, 3},
    {OBJECT_TYPE_ANIMAL, 4},
    {OBJECT_TYPE_ANIMAL, 5},
    {OBJECT_TYPE_ANIMAL, 6},
    {OBJECT_TYPE_ANIMAL, 7},
    {OBJECT_TYPE_BIRD, 1},
    {OBJECT_TYPE_BIRD, 2},
    {OBJECT_TYPE_BIRD, 3},
    {OBJECT_TYPE_UNDERGROUND_ANIMAL, 1},
    {OBJECT_TYPE_UNDERGROUND_ANIMAL, 2},
    {OBJECT_TYPE_UNDERGROUND_ANIMAL, 3},
};

class CPopulation
{
public:
    explicit CPopulation(CCreatureTestGame& game) : m_Game(game), m_Worm(&game, V(0, -60)), m_List(64) {}
    // The actors are owned here through raw pointers. The test declares its game before the
    // population, so the game still stands while they are deleted.
    ~CPopulation()
    {
        for (CActorWithAI* actor : m_Actors)
            delete actor;
    }

    // Each ASSERT only returns from this method, so the test has to look for a fatal failure
    // itself. An actor joins m_Actors, and counts as spawned, only after all of them hold.
    void Spawn(const TKind& kind, double x)
    {
        const CObjectCreator creator(&m_Game);
        CActorWithAI* actor = dynamic_cast<CActorWithAI*>(creator.CreateObject(kind.type, kind.variant));
        ASSERT_NE(actor, nullptr) << kind.type << " " << kind.variant;
        ASSERT_EQ(actor->Init(), 1);
        SpawnPoint point = {F(x), F(-80), 0};
        if (kind.type != OBJECT_TYPE_UNDERGROUND_ANIMAL)
            point.side = x > 0 ? SPAWN_SIDE_RIGHT : 1;
        ASSERT_EQ(actor->SpawnAt(&point), 1) << kind.type << " " << kind.variant;
        m_Actors.push_back(actor);
        spawned++;
    }

    // One level tick. Actors and shots run first, then contacts, perception and activity. Deletion
    // comes last, so the raw pointers gathered in m_List stay valid for the whole tick.
    void Tick(int tick)
    {
        const double t = tick;
        const TVector2D_16 before = m_Worm.position;
        // The worm swings between -420 and 420 across and between -120 and 100 in height. The
        // periods differ, about 1,068 and 232 ticks, so it crosses the surface at changing places.
        m_Worm.position = V(420 * std::sin(t / 170), 110 * std::sin(t / 37) - 10);
        m_Worm.previousPosition = before;

        m_List.Empty();
        m_List.Add(&m_Worm);
        for (CActorWithAI* actor : m_Actors)
            m_List.Add(actor);
        for (CActorWithAI* actor : m_Actors)
            actor->RunProcess();
        RunShots();
        Collide();
        // Five analyses a tick, in turn, for actors inside the active area.
        for (int i = 0; i < 5 && !m_Actors.empty(); i++)
        {
            // Advancing before the lookup brings the index back in range after deletions: 30 with
            // 20 actors left becomes 31 % 20 = 11. A skipped actor still uses up its turn.
            m_nNextAI = (m_nNextAI + 1) % int(m_Actors.size());
            CActorWithAI* actor = m_Actors[size_t(m_nNextAI)];
            if (actor->destroyed || actor->position.x <= F(-500) || actor->position.x >= F(500))
                continue;
            actor->ObserveSurroundings(m_List);
            actor->AnalizeSituation();
        }
        for (CActorWithAI* actor : m_Actors)
            if (!actor->destroyed)
                actor->PerformActivity();
        // Now and then the level drops a live object outright.
        if (tick % 97 == 13 && !m_Actors.empty())
            m_Actors[size_t(tick) % m_Actors.size()]->removed = true;
        DeleteRemoved();
    }

    int spawned = 0;
    int eaten = 0;
    int hunted = 0;
    int deleted = 0;

private:
    // The worm comes first, and an actor it eats takes no prey in the same pass. Nothing is
    // deleted here, so the loop over m_Actors stays valid.
    void Collide()
    {
        for (CActorWithAI* actor : m_Actors)
        {
            if (actor->destroyed || actor->removed)
                continue;
            if (actor->IntersectsObject(&m_Worm) && actor->CanCollideWith(&m_Worm))
            {
                actor->CollisionOccured(&m_Worm);
                actor->Destroy(true);
                eaten++;
                continue;
            }
            CAnimal* hunter = dynamic_cast<CAnimal*>(actor);
            // The prey link is followed here, so one that outlived its animal would be read after
            // deletion and show under the sanitizers.
            CDynamicObject* prey = hunter ? hunter->NoticedPrey() : nullptr;
            if (prey && !prey->destroyed && hunter->IntersectsObject(prey))
            {
                prey->Destroy(false);
                hunted++;
            }
        }
    }

    void RunShots()
    {
        std::vector<CBaseObject*>& shots = m_Game.combatWorld.added;
        // Indexed, with the size read anew each time, because a running shot may add objects to
        // this same vector and invalidate iterators.
        for (size_t i = 0; i < shots.size(); i++)
            shots[i]->RunProcess();
        // Shots to delete are collected first, so the vector is not walked while DeleteAdded works
        // on it. Above 40 shots the front one goes as well, at most one a tick for this reason.
        std::vector<CBaseObject*> gone;
        for (CBaseObject* shot : shots)
            if (shot->removed || (shots.size() > 40 && shot == shots.front()))
                gone.push_back(shot);
        for (CBaseObject* shot : gone)
            m_Game.combatWorld.DeleteAdded(shot);
    }

    void DeleteRemoved()
    {
        for (size_t i = 0; i < m_Actors.size();)
        {
            // Erasing moves the next actor into slot i, so the index advances only past an actor
            // that stays.
            if (!m_Actors[i]->removed)
            {
                i++;
                continue;
            }
            delete m_Actors[i];
            m_Actors.erase(m_Actors.begin() + long(i));
            deleted++;
        }
    }

    CCreatureTestGame& m_Game;
    CTestWorm m_Worm;
    std::vector<CActorWithAI*> m_Actors;
    CQuandelArray<CDynamicObject*> m_List;
    int m_nNextAI = 0;
};

} // namespace

TEST(CreaturePopulation, EveryKindLivesAndDiesTogetherForThreeThousandTicks)
{
    CCreatureTestGame game;
    game.creatureWindow.gameMode = 5;
    g_GameRandomTableIndex = 0;
    // Replaces the table filled by the game's constructor, so every run draws the same numbers,
    // all from 0 to 32767. Entry 5 is 39612 % 32768 = 6844.
    for (int i = 0; i < 1024; i++)
        g_GameRandomTable[i] = (i * 7919 + 17) % 32768;
    CPopulation population(game);
    const int kindCount = int(sizeof(KINDS) / sizeof(KINDS[0]));
    // The first 25 stand 37 apart, from -450 to 438, all inside the active area.
    for (int i = 0; i < kindCount; i++)
        population.Spawn(KINDS[i], -450 + 37 * i);
    // Adds 120 more actors, one each 25 ticks, at alternating ends. The number of kinds is odd, so
    // a kind changes side from round to round: the first comes at -300 on tick 0 and at 300 on
    // tick 625.
    for (int tick = 0; tick < 3000; tick++)
    {
        population.Tick(tick);
        // A new one every few ticks keeps every kind about.
        if (tick % 25 == 0)
            population.Spawn(KINDS[(tick / 25) % kindCount], (tick / 25) % 2 ? 300 : -300);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_GT(population.eaten, 10);
    // The outright drops fall on 31 ticks, from 13 to 2923, and can supply up to 31 of these
    // deletions.
    EXPECT_GT(population.deleted, 30);
    // Underground ones were eaten too, and people screamed and shot.
    EXPECT_GT(game.creatureWindow.eaten, 0);
    EXPECT_FALSE(game.sounds.empty());
}
