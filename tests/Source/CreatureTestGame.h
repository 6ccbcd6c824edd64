// The combat test game with what people and animals ask besides: every
// sprite set of their kinds, a window that keeps the scream counters and
// records tooltips, eaten and perished underground animals, and a worm
// stand-in they can notice.
#pragma once
#include "Actor.h"
#include "ActorWithAI.h"
#include "CombatTestGame.h"
#include "ObjectCreator.h"
#include "Walker.h"

#include <memory>

namespace world_test
{

class CCreatureWindow : public CCombatWindow
{
public:
    int GetScreamCounter(bool female) const override { return screamCounters[female ? 1 : 0]; }
    void SetScreamCounter(bool female, int counter) override { screamCounters[female ? 1 : 0] = counter; }
    void ShowTooltipString(int index) override { shownTooltips.push_back(index); }
    void IncrementNumEatenUndergroundAnimalsInLevel(TVector2D_16 /*position*/) override { eaten++; }
    void UndergroundAnimalPerished() override { perished++; }

    int screamCounters[2] = {0, 0};
    std::vector<int> shownTooltips;
    int eaten = 0;
    int perished = 0;
};

class CCreatureTestGame : public CCombatTestGame
{
public:
    CCreatureTestGame()
    {
        const char* walkers[] = {"civ_walk_right",
                                 "civ_run_right",
                                 "punk_walk_right",
                                 "punk_run_right",
                                 "woman_walk_right",
                                 "woman_run_right",
                                 "Arab_walk",
                                 "Arab_run",
                                 "Human_arctic_walk_right",
                                 "Human_arctic_run_right",
                                 "Cop_walk_right",
                                 "Cop_run_right",
                                 "Soldiergun_walk_right",
                                 "Soldiergun_run_right",
                                 "bazooka_walk_right",
                                 "bazooka_run_right",
                                 "Soldiergun_arctic_walk_right",
                                 "Soldiergun_arctic_run_right",
                                 "Soldier_bazooka_arctic_walk_right",
                                 "Soldier_bazooka_arctic_run_right",
                                 "tiger_walk_right",
                                 "tiger_run_right",
                                 "puma_walk_right",
                                 "puma_run_right",
                                 "camel_walk_right",
                                 "camel_run_right",
                                 "slon_run_right",
                                 "Yeti_run_right",
                                 "Polarbear_run_right",
                                 "Penguin_walk_right"};
        for (const char* name : walkers)
            AddLoadedSet(name, 4, 24, 24);
        AddLoadedSet("Jetpack_rider_right", 3, 24, 24);
        AddLoadedSet("bird_right", 5, 16, 16);
        AddLoadedSet("crow_right", 5, 16, 16);
        AddLoadedSet("bird_polar", 5, 16, 16);
        AddLoadedSet("Lizard", 4, 24, 24);
        AddLoadedSet("Mole", 4, 24, 32);
        AddLoadedSet("WhiteMole", 4, 24, 32);
        creatureWindow.explosionSprites[0] = explosions;
        creatureWindow.explosionSprites[1] = explosions;
        creatureWindow.explosionSprites[2] = explosions;
    }

    IPlayWindow* GetPlayWindow() override { return hasWindow ? &creatureWindow : nullptr; }
    int GetGameEffectIndex(EGameEffect effect) override
    {
        return effect == GAME_EFFECT_JETPACK_ENGINE ? jetpackEffect
                                                    : CCombatTestGame::GetGameEffectIndex(effect);
    }

    // A kind made as the level makes it, owned by the test.
    template <class T> std::unique_ptr<T> Make(int type, int variant)
    {
        const CObjectCreator creator(this);
        CBaseObject* object = creator.CreateObject(type, variant);
        T* typed = dynamic_cast<T*>(object);
        if (!typed)
        {
            delete object;
            return nullptr;
        }
        typed->Init();
        return std::unique_ptr<T>(typed);
    }

    CCreatureWindow creatureWindow;
    int jetpackEffect = -1;
};

// The worm as its neighbours see it: an actor with the worm's type and kind
// bit and a 20 x 20 body.
class CTestWorm : public CActor
{
public:
    explicit CTestWorm(CGameBase* game, TVector2D_16 at) : CActor(game)
    {
        type = OBJECT_TYPE_WORM;
        noticeableKinds = 0x1;
        SetCentredBox(*this, F(20), F(20));
        position = at;
    }
};

// One AI tick as the level runs it for an actor analysed every tick: its
// own run, then perception, analysis and its activity.
inline void AITick(CActorWithAI& actor, const CQuandelArray<CDynamicObject*>& objects)
{
    actor.RunProcess();
    actor.ObserveSurroundings(objects);
    actor.AnalizeSituation();
    actor.PerformActivity();
}

// The sounds played from index `from` on.
inline std::vector<int> SoundsFrom(const std::vector<int>& sounds, size_t from)
{
    return std::vector<int>(sounds.begin() + long(from), sounds.end());
}

} // namespace world_test
