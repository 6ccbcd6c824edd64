// The level world's tick: its order, the AI round robin, the ground-level
// chain explosions, the explosions off the ground, the mega explosion and
// the bonus drops, on a world filled with recording stand-ins.
#include "ActorWithAI.h"
#include "BonusToken.h"
#include "LevelManager.h"
#include "LevelTestGame.h"
#include "RandomTables.h"
#include "ScenarioTestGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using level_test::CLevelTestGame;
using level_test::F;
using level_test::V;

namespace
{

// The world's game, with the window's floating texts the chain calls go to.
// The window's side, with the tooltips it was asked to show.
class CTickWindow : public level_test::CLevelTestWindow
{
public:
    // The indices are kept in call order and repeats are kept too, so a test can check both which
    // tooltip was asked for and that it was asked for once.
    void ShowTooltipString(int index) override { tooltips.push_back(index); }
    std::vector<int> tooltips;
};

// The game stands in for two interfaces at once. Its play window and its scenario window are
// separate objects, but both getters depend on hasWindow, so clearing that flag takes both away
// together.
class CTickTestGame : public CLevelTestGame, public IScenarioGameServices
{
public:
    CTickTestGame() : texts(this) {}
    // The destructor body runs before the members and the base class are torn down. Resetting here
    // lets the fake window, which was given this game's pointer, go while the game is still whole.
    ~CTickTestGame() override { texts.reset(); }

    // This replaces the base game's choice of levelWindow, so scores, shakes, tooltips and the
    // game mode of these tests are found in playWindow.
    IPlayWindow* GetPlayWindow() override { return hasWindow ? &playWindow : nullptr; }
    CTickWindow playWindow;

    IScenarioWindow* GetScenarioWindow() override { return hasWindow ? &texts : nullptr; }
    CBitmapFontText* GetGameplayFont() const override { return nullptr; }
    CBitmapFontText* GetDialogFont() const override { return nullptr; }
    TUserProfile* CurrentProfile() const override { return nullptr; }
    CGameDataStorage* GetLevelDataStorage() const override { return nullptr; }
    int SR_SaveResume(int) override { return 1; }
    CQuandelParticleSystem2* GetHealthDisplayEffect() override { return nullptr; }

    // The texts shown, as "text/style/life/x/y/delay" in whole units (the
    // variant of a chain text shows in its life: 22 ticks or 33).
    std::vector<std::string> Texts() const
    {
        // The strings are read from the fake window's own manager, so the window must be present:
        // calling this after texts.reset() would dereference null. Positions lose their fraction
        // through ToInt().
        std::vector<std::string> out;
        const CJumpStringManager& manager = texts.window->texts;
        for (int i = 0; i < manager.GetNumJumpStrings(); i++)
        {
            const CJumpString* text = manager.GetJumpStringAt(i);
            out.push_back(std::string(text->m_strText.GetDataConst()) + "/" +
                          text->m_pParams->style.GetDataConst() + "/" +
                          std::to_string(text->m_pParams->life) + "/" +
                          std::to_string(text->m_pParams->anchor.x.ToInt()) + "/" +
                          std::to_string(text->m_pParams->anchor.y.ToInt()) + "/" +
                          std::to_string(text->m_nStartDelay));
        }
        return out;
    }

    // Made after the game, deleted before it.
    struct TTexts : IScenarioWindow
    {
        // The fake window sits behind a unique_ptr so that a test can swap in a fresh one between
        // cases. The address GetScenarioWindow() hands out stays the same, since the wrapper
        // itself is never replaced.
        explicit TTexts(CGameBase* game) : window(new scenario_test::CFakeScenarioWindow(game)) {}
        void reset() { window.reset(); }
        int GetGameMode() const override { return window->GetGameMode(); }
        CJumpStringManager* GetJumpStringManager() override { return window->GetJumpStringManager(); }
        CScenarioTaskStringManager* GetTaskStringManager() override { return nullptr; }
        CScenario* GetScenario() override { return nullptr; }
        IScenarioWorld* GetScenarioWorld() override { return nullptr; }
        int GetCheckpointKills() const override { return 0; }
        void SetCheckpointKills(int) override {}
        void SetCheckpointKillTarget(int, int) override {}
        bool IsWormDamagedInCheckpoint() const override { return false; }
        void SetWormDamagedInCheckpoint(bool) override {}
        const TCheckpointSnapshot& GetCheckpointSnapshot() const override { return window->snapshot; }
        void ResetForNextCheckpoint() override {}
        int EnableInterface(int, bool) override { return 1; }
        void UpdateScore(bool) override {}
        void BlinkScoreRed() override {}
        void UpdateGameplayMusic() override {}
        void BeginLevelComplete() override {}
        bool RequestUpgrade() override { return false; }
        bool AreStageAnnouncementsOn() const override { return true; }
        void ForgetTaskString(const CScenarioTaskString*) override {}
        std::unique_ptr<scenario_test::CFakeScenarioWindow> window;
    } texts;
};

// One call of TakeDamage, argument for argument, so tests can compare the amount, the blame and
// the delay separately.
struct THit
{
    FIXED_FLOAT_16 damage;
    bool byWorm;
    int delay;
};

// An AI actor that logs what the world asks of it.
class CTickProbe : public CActorWithAI
{
public:
    // The log may be null, in which case the probe stays silent. Otherwise it must outlive the
    // probe, because the destructor writes to it as well.
    CTickProbe(CGameBase* game, std::vector<std::string>* log, const std::string& name)
        : CActorWithAI(game), m_pLog(log), m_strName(name)
    {
        // Each probe starts as an ordinary human. Tests that need a worm or a car overwrite type
        // after the probe has been added, and the flags where they matter.
        type = OBJECT_TYPE_HUMAN;
        variant = 1;
        Log("make");
    }
    ~CTickProbe() override { Log("delete"); }
    int LoadSprites() override { return 1; }
    int Init() override { return 1; }
    void RunProcess() override { Log("run"); }
    bool CanNoticeObject(const CDynamicObject*) const override { return false; }
    void AnalizeSituation() override { Log("think"); }
    void PerformActivity() override { Log("act"); }
    // Damage is recorded and nothing is subtracted from any health, so a probe survives every hit
    // unless destroyWhenHit is set. That lets a test count hits without the target leaving the
    // live list.
    void TakeDamage(FIXED_FLOAT_16 damage, bool byWorm, int delay) override
    {
        Log("hit");
        hits.push_back({damage, byWorm, delay});
        if (destroyWhenHit)
            destroyed = true;
    }

    std::vector<THit> hits;
    bool destroyWhenHit = false;

private:
    void Log(const char* what)
    {
        if (m_pLog)
            m_pLog->push_back(std::string(what) + " " + m_strName);
    }
    std::vector<std::string>* m_pLog;
    std::string m_strName;
};

// The fixture gives each test an empty world with fixed bounds and a known random table. The tick
// works on globals (the AI index, the random table and its index, the kind constructor), so they
// are saved on entry and put back on exit; otherwise one test's result would depend on which ran
// before it.
class LevelTick : public ::testing::Test
{
protected:
    LevelTick()
    {
        game.level = &level;
        level.activeLeft = -400;
        level.activeRight = 400;
        level.layoutRect = {F(-1000), F(300), F(2000), F(-800)};
        m_nSavedAIIndex = g_nLastObjectedCheckedAI;
        g_nLastObjectedCheckedAI = 0;
        m_nSavedRandomIndex = g_GameRandomTableIndex;
        std::memcpy(m_SavedRandoms, g_GameRandomTable, sizeof(m_SavedRandoms));
        // The table is filled by a formula, so expected draws can be worked out by hand: entry 0
        // is 13, entry 1 is 7932, and entry 5 is 39608 % 32768 = 6840. The largest product, 1023 *
        // 7919, still fits an int.
        for (int i = 0; i < 1024; i++)
            g_GameRandomTable[i] = (i * 7919 + 13) % 32768;
        g_GameRandomTableIndex = 0;
        m_pSavedKindConstructor = KindConstructor();
    }
    ~LevelTick() override
    {
        g_nLastObjectedCheckedAI = m_nSavedAIIndex;
        g_GameRandomTableIndex = m_nSavedRandomIndex;
        std::memcpy(g_GameRandomTable, m_SavedRandoms, sizeof(m_SavedRandoms));
        KindConstructor() = m_pSavedKindConstructor;
    }

    // The position is set before AddObject, so the world never sees the probe at a default place.
    // The tests never delete a probe themselves: the world does so on removal, after which the
    // returned pointer must not be used.
    CTickProbe* Add(const std::string& name, double x, double y)
    {
        CTickProbe* probe = new CTickProbe(&game, &log, name);
        probe->position = V(x, y);
        level.AddObject(probe);
        return probe;
    }

    // Damage 40 and radius 60 are the same for every timer made here, and the expected hits rely
    // on them. With ticks = 1 the timer fires on the next chain step; depth is the link number of
    // the source, and what it hits gets depth + 1.
    static ChainExplosionTimer Timer(double x, int ticks, int depth, int type, int variant, unsigned flags,
                                     bool byWorm)
    {
        ChainExplosionTimer timer;
        timer.ticksLeft = ticks;
        timer.x = F(x);
        timer.damage = F(40);
        timer.radius = F(60);
        timer.chainDepth = depth;
        timer.sourceType = type;
        timer.sourceVariant = variant;
        timer.sourceFlags = flags;
        timer.byWorm = byWorm;
        return timer;
    }

    // The order of these three members matters. They are destroyed in reverse, so the world goes
    // first, then the game it points to, and the log last, which still takes the "delete" lines of
    // probes that die with the world.
    std::vector<std::string> log;
    CTickTestGame game;
    CLevelManager level{&game};

private:
    int m_nSavedAIIndex;
    int m_nSavedRandomIndex;
    int m_SavedRandoms[1024];
    TKindConstructor m_pSavedKindConstructor;
};

// The kind constructor lambda below captures nothing, so it reaches the running test's log through
// this pointer.
std::vector<std::string>* g_pSpawnLog = nullptr;

// One tick is loaded with work for each step, and the probes' log then shows the order. A step
// moved elsewhere in RunProcess changes the sequence of lines and fails the comparison.
TEST_F(LevelTick, ATickRunsItsStepsInTheirFixedOrder)
{
    CTickProbe* a = Add("a", 0, 10);
    // The flag is already set before the tick, yet this actor still runs, thinks and acts, because
    // removal comes last. At x = 200 it is beyond the blast's radius of 60, so it logs no hit.
    Add("gone", 200, 0)->removed = true;
    CTickProbe* dead = new CTickProbe(&game, &log, "dead");
    dead->destroyed = true;
    // This one is put straight into the destroyed list. It still gets its "run" line, but it
    // neither thinks nor acts and takes no hit at x = 0, the middle of the blast.
    level.destroyedObjects.Add(dead);
    ASSERT_TRUE(level.AddPendingChainExplosion(Timer(0, 1, 0, OBJECT_TYPE_HUMAN, 1, 0, false)));
    // A rule due now makes a person at the left edge, outside the area the
    // AI examines.
    ASSERT_EQ(level.InitSpawnPoints(nullptr), 1);
    level.maxObjects = 10;
    TSpawnRules rules;
    rules.Add(new SpawnObjectData{OBJECT_TYPE_HUMAN, 1, 5, 1, 1, 1});
    level.objectCreator.SetObjectGenerationRules(&rules);
    g_pSpawnLog = &log;
    KindConstructor() = [](EObjectKindClass, CGameBase* g) -> CBaseObject*
    { return new CTickProbe(g, g_pSpawnLog, "spawned"); };
    // 250 + 10.5 = 260.5 overshoots 255 by 5.5. The value expected after the tick is that
    // overshoot mirrored, 255 - 5.5 = 249.5, and the step comes back negative and without its
    // fraction, as -10.
    level.layerPulse[0] = true;
    level.layerAlpha[0] = 250.0f;
    level.layerAlphaStep[0] = 10.5f;
    // The world's scale starts at a different value from the camera's 1.5, so the later check
    // proves that the tick copied it from the window.
    level.cameraScale = FIXED_FLOAT_16();
    game.playWindow.camera.m_nScale = F(1.5);
    // The AI starts at the slot after this index. With the spawned actor there are three, so the
    // walk wraps from 2 to 0 and its n - 1 = 2 turns go to "a" and "gone".
    g_nLastObjectedCheckedAI = 2;
    // Clearing here drops the "make" lines of the probes built above, so the one "make" left in
    // the log belongs to the timed spawn.
    log.clear();

    level.RunProcess();

    // The collision pass works on the game's own worm, which this world
    // has not: it leaves no line here (the demo-level run shows it runs).
    const std::vector<std::string> expected = {
        "run a",        "run gone",   "run dead",             // every live object, then every destroyed one
        "make spawned",                                       // timed spawning
        "think a",      "think gone", "act a",    "act gone", // the AI: a few think, all act
        "act spawned",  "hit a",                              // the chain explosion
        "delete gone",                                        // removal
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(a->hits.size(), 1u);
    EXPECT_EQ(level.chainTimers.GetCount(), 0);
    // The two left are "a" and the spawned actor: "gone" was deleted and "dead" was never in this
    // list.
    EXPECT_EQ(level.allObjects.GetCount(), 2);
    EXPECT_EQ(level.cameraScale, F(1.5));
    EXPECT_FLOAT_EQ(level.layerAlpha[0], 249.5f);
    EXPECT_FLOAT_EQ(level.layerAlphaStep[0], -10.0f);
    // The creator was given the address of a local, so it is cleared before that local goes out of
    // scope.
    level.objectCreator.SetObjectGenerationRules(nullptr);
}

// Being destroyed and being deleted are two stages. The first tick moves both actors from the live
// and AI lists to the destroyed list without deleting them; an actor is deleted once its removed
// flag is set as well.
TEST_F(LevelTick, DestroyedActorsMoveToTheDestroyedListAndLeaveWhenRemoved)
{
    CTickProbe* focus = Add("focus", 0, 100);
    // This flag is what sets the two actors apart: the flagged one is also listed in
    // destroyedFocusObjects, and it must leave that list when it is deleted or a dangling pointer
    // would remain there.
    focus->flags |= OBJECT_FLAG_NEVER_CULLED;
    focus->destroyed = true;
    CTickProbe* plain = Add("plain", 10, 100);
    plain->destroyed = true;
    level.RunProcess();
    ASSERT_EQ(level.destroyedObjects.GetCount(), 2);
    EXPECT_EQ(level.allObjects.GetCount(), 0);
    EXPECT_EQ(level.aiActors.GetCount(), 0);
    ASSERT_EQ(level.destroyedFocusObjects.GetCount(), 1);
    EXPECT_EQ(level.destroyedFocusObjects[0], focus);

    focus->removed = true;
    log.clear();
    level.RunProcess();
    EXPECT_EQ(level.destroyedObjects.GetCount(), 1);
    EXPECT_EQ(level.destroyedFocusObjects.GetCount(), 0);
    // Deletion is the last step of the tick that a probe can log, so its line must be the final
    // one even though "plain" is still being run.
    EXPECT_EQ(log.back(), "delete focus");
}

TEST_F(LevelTick, TheWormStaysInTheLiveListWhenDestroyed)
{
    CTickProbe* worm = Add("worm", 0, -50);
    // The type is changed after the actor was filed, so the exception has to be made by the tick
    // when it sorts out destroyed actors, not by AddObject.
    worm->type = OBJECT_TYPE_WORM;
    worm->destroyed = true;
    level.RunProcess();
    EXPECT_EQ(level.allObjects.GetCount(), 1);
    EXPECT_EQ(level.destroyedObjects.GetCount(), 0);
}

// Which actors think on each of three ticks: the round robin of five turns,
// at most n - 1 actors a tick, an actor outside the area using its turn.
TEST_F(LevelTick, TheAIRoundRobinExaminesAFewActorsATick)
{
    struct Case
    {
        const char* name;
        int actors;
        int startIndex;
        int atActiveLeft; // -1: none
        const char* expected;
    };
    // Each expected string lists the thinkers of three ticks, split by bars. For six actors
    // starting after 0, the first tick takes 1 to 5, the next wraps to 0 to 4, and the third takes
    // 5, 0, 1, 2, 3. An index of 7 in a list of three restarts at 0, and that tick uses all five
    // turns.
    const Case cases[] = {
        {"one actor every tick", 1, 0, -1, "0|0|0"},
        {"two alternate", 2, 0, -1, "1|0|1"},
        {"six: five a tick, not the last one again", 6, 0, -1, "12345|01234|50123"},
        {"the list shrank below the index", 3, 7, -1, "01201|20|12"},
        {"exactly at the left edge is outside", 2, 0, 1, "|0|"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        level.ClearLevel();
        // The bounds are set again after the clear, so a case does not depend on what ClearLevel
        // leaves in them.
        level.activeLeft = -400;
        level.activeRight = 400;
        std::vector<std::string> thinkers;
        std::vector<CTickProbe*> probes;
        // Names are single digits, so the thinkers can be joined without separators; a case with
        // more than ten actors would become ambiguous. The actor chosen for the edge stands
        // exactly at activeLeft, the others well inside.
        for (int i = 0; i < c.actors; i++)
            probes.push_back(Add(std::to_string(i), i == c.atActiveLeft ? -400 : i * 10, 100));
        g_nLastObjectedCheckedAI = c.startIndex;
        std::string result;
        for (int tick = 0; tick < 3; tick++)
        {
            log.clear();
            level.RunProcess();
            if (tick > 0)
                result += "|";
            for (const std::string& line : log)
                if (line.rfind("think ", 0) == 0)
                    result += line.substr(6);
            // Every actor acts every tick, examined or not.
            EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                    [](const std::string& line) { return line.rfind("act ", 0) == 0; }),
                      c.actors);
        }
        EXPECT_EQ(result, c.expected);
    }
    level.ClearLevel();
}

// The chain step is called directly instead of the whole tick, so one call counts the timer down
// by one. Ten calls must leave the victim alone and the eleventh must hit it.
TEST_F(LevelTick, AChainExplosionFiresAfterElevenTicks)
{
    CTickProbe* car = Add("car", 0, 5);
    car->type = OBJECT_TYPE_CAR;
    car->flags |= OBJECT_FLAG_VEHICLE;
    // The car's own method registers the timer with the world, which it reaches through the game.
    // The car's depth is still 0, so the victim hit by its blast ends at depth 1.
    car->AddChainExplosionTimer(F(80), F(60), false);
    CTickProbe* victim = Add("victim", 30, 0);
    ASSERT_EQ(level.chainTimers.GetCount(), 1);
    for (int tick = 1; tick <= 10; tick++)
    {
        level.ProcessGroundLevelChainExplosions();
        ASSERT_TRUE(victim->hits.empty()) << tick;
    }
    level.ProcessGroundLevelChainExplosions();
    ASSERT_EQ(victim->hits.size(), 1u);
    EXPECT_EQ(victim->hits[0].damage, F(80));
    EXPECT_EQ(victim->hits[0].delay, 0);
    EXPECT_EQ(victim->chainDepth, 1);
    EXPECT_EQ(level.chainTimers.GetCount(), 0);
}

TEST_F(LevelTick, TheChainBandReachesTheGroundFromZeroToTwentyUnits)
{
    struct Case
    {
        double x, y;
        bool hit;
    };
    // Heights are judged by whole units rounded down: 20.9 counts as 20 and is hit, while -0.5
    // counts as -1 and is missed. Sideways the radius of 60 is inclusive, so 60 is hit and 61 is
    // not.
    const Case cases[] = {
        {0, 20, true}, {0, 20.9, true}, {0, 21, false}, {0, -1, false},  {0, -0.5, false},
        {0, 0, true},  {-60, 10, true}, {60, 10, true}, {61, 10, false}, {-61, 10, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        level.ClearLevel();
        CTickProbe* probe = Add("p", c.x, c.y);
        level.AddPendingChainExplosion(Timer(0, 1, 0, OBJECT_TYPE_HUMAN, 1, 0, false));
        level.ProcessGroundLevelChainExplosions();
        EXPECT_EQ(!probe->hits.empty(), c.hit);
    }
    level.ClearLevel();
}

TEST_F(LevelTick, TheWormIsSparedByMinesAndByVehiclesThatWentUpOnTheirOwn)
{
    struct Case
    {
        const char* name;
        int type, variant;
        unsigned flags;
        int depth;
        bool wormHit;
    };
    // The second mine lacks the projectile flag and still spares the worm, so a mine is known by
    // type and variant. For a vehicle the depth decides: at 0 the worm is spared, at 1 it is hit.
    const Case cases[] = {
        {"a mine", OBJECT_TYPE_PROJECTILE, 6, OBJECT_FLAG_DYNAMIC | OBJECT_FLAG_PROJECTILE, 0, false},
        {"a mine the chain set off", OBJECT_TYPE_PROJECTILE, 6, OBJECT_FLAG_DYNAMIC, 2, false},
        {"a vehicle", OBJECT_TYPE_CAR, 1, OBJECT_FLAG_ACTOR | OBJECT_FLAG_VEHICLE, 0, false},
        {"a vehicle the chain destroyed", OBJECT_TYPE_CAR, 1, OBJECT_FLAG_ACTOR | OBJECT_FLAG_VEHICLE, 1,
         true},
        {"anything else", OBJECT_TYPE_HUMAN, 1, OBJECT_FLAG_ACTOR, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        level.ClearLevel();
        CTickProbe* worm = Add("worm", 10, 0);
        worm->type = OBJECT_TYPE_WORM;
        // The human stands as far from the blast as the worm, on the other side. Its hit proves
        // that the explosion took place in the cases where the worm is spared.
        CTickProbe* human = Add("human", -10, 0);
        level.AddPendingChainExplosion(Timer(0, 1, c.depth, c.type, c.variant, c.flags, true));
        level.ProcessGroundLevelChainExplosions();
        EXPECT_EQ(!worm->hits.empty(), c.wormHit);
        EXPECT_EQ(human->hits.size(), 1u);
        EXPECT_EQ(human->chainDepth, c.depth + 1);
    }
    level.ClearLevel();
}

TEST_F(LevelTick, OnlyTheFirstAndTheThirdLinkOfAChainAreAnnounced)
{
    struct Case
    {
        int timerDepth;
        bool byWorm;
        const char* text; // "" for none
        int points;
    };
    // The timer's depth is one less than the link it makes. Depth 0 makes link 1, which shows
    // CHAIN! for 100 points, and depth 2 makes link 3, MEGA CHAIN!! for 200. Links 2 and 4 are
    // silent, and so is a first link that the worm did not cause.
    const Case cases[] = {
        {0, true, "CHAIN!/chain/22/40/-20/5", 100},
        {1, true, "", 0},
        {2, true, "MEGA CHAIN!!/chain/33/40/-20/5", 200},
        {3, true, "", 0},
        {0, false, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.timerDepth << " " << c.byWorm);
        level.ClearLevel();
        // Texts and scores pile up in the window, so both are emptied for each case; otherwise an
        // earlier announcement would be counted again.
        game.texts.window.reset(new scenario_test::CFakeScenarioWindow(&game));
        game.playWindow.scores.clear();
        // Two vehicles go up; the first to reach the deepest link names the
        // place (lists run from the last object back).
        CTickProbe* near = Add("near", 20, 10);
        CTickProbe* far = Add("far", 40, 10);
        for (CTickProbe* vehicle : {near, far})
        {
            vehicle->flags |= OBJECT_FLAG_VEHICLE;
            // Without this the probes would merely log the hit, and no vehicle would have gone up
            // to form a link.
            vehicle->destroyWhenHit = true;
        }
        level.AddPendingChainExplosion(
            Timer(0, 1, c.timerDepth, OBJECT_TYPE_CAR, 1, OBJECT_FLAG_VEHICLE, c.byWorm));
        level.ProcessGroundLevelChainExplosions();
        const std::vector<std::string> texts = game.Texts();
        if (c.text[0] == '\0')
        {
            EXPECT_TRUE(texts.empty());
            EXPECT_TRUE(game.playWindow.scores.empty());
            continue;
        }
        // Two vehicles are destroyed, but the link is announced once. The expected x of 40 is that
        // of "far", which was added last and is therefore reached first.
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], c.text);
        ASSERT_EQ(game.playWindow.scores.size(), 1u);
        EXPECT_EQ(game.playWindow.scores[0].points, c.points);
        EXPECT_EQ(game.playWindow.scores[0].x, F(40));
        EXPECT_EQ(game.playWindow.scores[0].y, F(-50));
    }
    level.ClearLevel();
}

TEST_F(LevelTick, ChainBlastsSetOffMinesAndAMineTheWormLaidCountsAsALink)
{
    // The mines are plain dynamic objects and not probes, so the blast has to mark them destroyed
    // itself instead of calling a probe's TakeDamage.
    CDynamicObject* mine = new CDynamicObject(&game);
    mine->type = OBJECT_TYPE_PROJECTILE;
    mine->variant = 6;
    mine->position = V(0, 0);
    level.AddObject(mine);
    CDynamicObject* other = new CDynamicObject(&game);
    other->type = OBJECT_TYPE_PROJECTILE;
    other->variant = 1;
    level.AddObject(other);
    // Depth 2 puts the mine at link 3, which is one of the announced links, so a single text is
    // the proof that a mine counts like a vehicle.
    level.AddPendingChainExplosion(Timer(0, 1, 2, OBJECT_TYPE_CAR, 1, OBJECT_FLAG_VEHICLE, true));
    level.ProcessGroundLevelChainExplosions();
    EXPECT_TRUE(mine->destroyed);
    EXPECT_TRUE(mine->destroyedByWorm);
    EXPECT_EQ(mine->chainDepth, 3);
    EXPECT_FALSE(other->destroyed);
    EXPECT_EQ(game.Texts().size(), 1u) << "the mine was the third link";
}

TEST_F(LevelTick, AnExplosionOffTheGroundHurtsByDistanceWithADelay)
{
    struct Case
    {
        double x, y;
        bool hit;
        double damage;
        int delay;
    };
    // Radius 100 at (0, 200), damage 80.
    const Case cases[] =
        {
            {0, 200, true, 80, 3},  {50, 200, true, 80, 9},    {50.01, 200, true, 40, 9},
            {0, 300, true, 40, 15}, {100.5, 200, false, 0, 0}, {101, 200, false, 0, 0},
            {71, 271, false, 0, 0}, // inside the square, beyond the radius
        };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        level.ClearLevel();
        CTickProbe* probe = Add("p", c.x, c.y);
        level.SingleNonGroundLevelExplosion(V(0, 200), F(100), F(80), OBJECT_FLAG_VEHICLE, true);
        ASSERT_EQ(!probe->hits.empty(), c.hit);
        if (!c.hit)
            continue;
        EXPECT_EQ(probe->hits[0].damage, F(c.damage));
        EXPECT_EQ(probe->hits[0].delay, c.delay);
        EXPECT_TRUE(probe->hits[0].byWorm);
    }
    level.ClearLevel();
}

TEST_F(LevelTick, OffTheGroundFlyingVehiclesSpareTheWormAndCratesHurtOnlyTheWorm)
{
    struct Case
    {
        const char* name;
        int mode;
        unsigned flags;
        bool wormHit, humanHit;
    };
    // Both flags together are needed to spare the worm: a vehicle that does not fly and a flyer
    // that is no vehicle each hurt it. In mode 3 the worm is the one hurt and the human is left
    // alone.
    const Case cases[] = {
        {"a car", 0, OBJECT_FLAG_VEHICLE, true, true},
        {"a flying vehicle", 0, OBJECT_FLAG_VEHICLE | OBJECT_FLAG_FLYING, false, true},
        {"a flyer that is no vehicle", 0, OBJECT_FLAG_FLYING, true, true},
        {"the crates mode", 3, OBJECT_FLAG_VEHICLE, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        level.ClearLevel();
        game.playWindow.gameMode = c.mode;
        CTickProbe* worm = Add("worm", 10, 100);
        worm->type = OBJECT_TYPE_WORM;
        CTickProbe* human = Add("human", -10, 100);
        // This actor stands at the very centre of the blast, so its empty hit list can come only
        // from its destroyed flag.
        CTickProbe* dead = Add("dead", 0, 100);
        dead->destroyed = true;
        level.SingleNonGroundLevelExplosion(V(0, 100), F(60), F(10), c.flags, false);
        EXPECT_EQ(!worm->hits.empty(), c.wormHit);
        EXPECT_EQ(!human->hits.empty(), c.humanHit);
        EXPECT_TRUE(dead->hits.empty());
    }
    game.playWindow.gameMode = 0;
    level.ClearLevel();
}

TEST_F(LevelTick, TheMegaExplosionReaches350UnitsAndNeverTheWorm)
{
    struct Case
    {
        double x;
        bool hit;
        double damage;
        int delay;
    };
    // The distances follow the same rule as the smaller blast, with radius 350 and damage 1000:
    // full up to 175 inclusive, 500 beyond it, and a delay of 3 + 12 * 175 / 350 = 9 at the
    // halfway point.
    const Case cases[] = {
        {0, true, 1000, 3},   {175, true, 1000, 9},  {175.0001, true, 500, 9},
        {350, true, 500, 15}, {350.01, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        level.ClearLevel();
        game.sounds.clear();
        game.playWindow.shakes = 0;
        CTickProbe* probe = Add("p", 100 + c.x, -40);
        // The worm stands exactly at the centre, where the damage would be greatest, so the check
        // shows that it is left out altogether and not merely out of reach.
        CTickProbe* worm = Add("worm", 100, -40);
        worm->type = OBJECT_TYPE_WORM;
        level.StartMegaExplosionAt(V(100, -40));
        EXPECT_TRUE(worm->hits.empty());
        EXPECT_EQ(game.playWindow.shakes, 1);
        EXPECT_EQ(game.sounds, std::vector<int>{13});
        ASSERT_EQ(!probe->hits.empty(), c.hit);
        if (!c.hit)
            continue;
        EXPECT_EQ(probe->hits[0].damage, F(c.damage));
        EXPECT_EQ(probe->hits[0].delay, c.delay);
        EXPECT_TRUE(probe->hits[0].byWorm);
    }
    level.ClearLevel();
}

// A token that needs no sprites.
class CTestToken : public CBonusToken
{
public:
    explicit CTestToken(CGameBase* game) : CBonusToken(game) {}
    int LoadSprites() override { return loads; }
    int Init() override { return 1; }
    // The world creates the token and loads its sprites within one call, so a test gets no chance
    // to set a member on it first. A static value can be set beforehand; it must be returned to 1
    // for the tests that follow.
    static int loads;
};
int CTestToken::loads = 1;

TEST_F(LevelTick, BonusDropsFollowTheLevelsWeightsOnTheSeededTable)
{
    KindConstructor() = [](EObjectKindClass kindClass, CGameBase* g) -> CBaseObject*
    { return kindClass == KIND_CLASS_BONUS_TOKEN ? new CTestToken(g) : nullptr; };
    level.hasLevelRecord = true;
    struct Case
    {
        const char* name;
        int mode;
        int weights[4];
        double y;
        int placed;
    };
    // Weights stand in the order of kinds 1 to 4. Below the ground the last two are ignored, so
    // {2, 3, 50, 50} draws from a total of 5 and {0, 0, 5, 5} has a total of 0 and drops nothing.
    const Case cases[] = {
        {"above the ground every kind", 0, {1, 2, 3, 4}, 10, 1},
        {"survival drops too", 4, {0, 0, 0, 7}, 10, 1},
        {"below the ground only nitro and fire", 0, {2, 3, 50, 50}, -1, 1},
        {"below the ground without them nothing", 0, {0, 0, 5, 5}, -1, 0},
        {"no weights nothing", 0, {0, 0, 0, 0}, 10, 0},
        {"the dash drops nothing", 2, {1, 1, 1, 1}, 10, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        level.ClearLevel();
        level.hasLevelRecord = true;
        game.playWindow.gameMode = c.mode;
        std::copy(c.weights, c.weights + 4, level.abilityWeights);
        for (int draw = 0; draw < 20; draw++)
        {
            // The index is read before the drop because the draw moves it on. The expected kind is
            // worked out from this very table entry, so the test also fixes which entry the world
            // uses for its choice.
            const int index = g_GameRandomTableIndex;
            const int kinds = c.y >= 0 ? 4 : 2;
            int total = 0;
            for (int k = 0; k < kinds; k++)
                total += c.weights[k];
            int expectedKind = 0;
            if (total > 0)
            {
                // The draw picks the first kind whose running sum exceeds r. With weights 1, 2, 3,
                // 4 and table entry 13, r is 13 % 10 = 3; the sums are 1, 3, 6, so kind 3 is
                // chosen. The strict comparison keeps a kind of weight 0 from ever being picked.
                const int r = g_GameRandomTable[index] % total;
                for (int k = 0, sum = 0; k < kinds; k++)
                    if ((sum += c.weights[k]) > r)
                    {
                        expectedKind = k + 1;
                        break;
                    }
            }
            const int count = level.allObjects.GetCount();
            ASSERT_EQ(level.SpawnBonusAt(F(draw * 5), F(c.y)), c.placed);
            if (!c.placed)
            {
                EXPECT_EQ(level.allObjects.GetCount(), count);
                continue;
            }
            ASSERT_EQ(level.allObjects.GetCount(), count + 1);
            // New objects are appended, so the token is found at the index that equalled the count
            // before the drop.
            const CBaseObject* token = level.allObjects[count];
            EXPECT_EQ(token->type, OBJECT_TYPE_BONUS_TOKEN);
            EXPECT_EQ(token->variant, expectedKind);
            EXPECT_EQ(token->position, V(draw * 5, c.y));
            EXPECT_TRUE(static_cast<const CBonusToken*>(token)->waiting);
        }
    }
    game.playWindow.gameMode = 0;
    level.ClearLevel();
}

TEST_F(LevelTick, ABonusDropShowsTheBonusTooltipUntilItIsLearned)
{
    KindConstructor() = [](EObjectKindClass, CGameBase* g) -> CBaseObject* { return new CTestToken(g); };
    level.hasLevelRecord = true;
    level.abilityWeights[0] = 1;
    EXPECT_EQ(level.SpawnBonusAt(F(0), F(10)), 1);
    // Three drops are made in all and each succeeds, but the list must hold a single 4 to the end:
    // the second drop finds the tooltip showing and the third finds it learned.
    EXPECT_EQ(game.playWindow.tooltips, std::vector<int>{4});
    // Not while it shows, and never once learned.
    game.playWindow.shownTooltip = 4;
    EXPECT_EQ(level.SpawnBonusAt(F(0), F(10)), 1);
    game.playWindow.shownTooltip = -1;
    game.learnedTooltip = 4;
    EXPECT_EQ(level.SpawnBonusAt(F(0), F(10)), 1);
    EXPECT_EQ(game.playWindow.tooltips, std::vector<int>{4});
    level.ClearLevel();
}

TEST_F(LevelTick, ATokenThatCannotLoadEndsTheGame)
{
    KindConstructor() = [](EObjectKindClass, CGameBase* g) -> CBaseObject* { return new CTestToken(g); };
    level.hasLevelRecord = true;
    level.abilityWeights[1] = 1;
    // The token now reports that its sprites failed to load. The drop must return 0, leave no
    // half-made token in the object list and mark the game as finished.
    CTestToken::loads = 0;
    EXPECT_EQ(level.SpawnBonusAt(F(0), F(10)), 0);
    CTestToken::loads = 1;
    EXPECT_EQ(level.allObjects.GetCount(), 0);
    EXPECT_TRUE(game.IsFinished());
}

TEST_F(LevelTick, ALayerPulseBouncesBetweenZeroAnd255WithAWholeStep)
{
    float alpha = 250.0f, step = 10.5f;
    level.layerPulse[3] = true;
    level.layerAlpha[3] = alpha;
    level.layerAlphaStep[3] = step;
    std::vector<float> seen;
    // Thirty ticks are enough to meet both ends. After the first bounce at 255 the value falls by
    // 10 a tick from 249.5 to 9.5 on the 25th tick, and the next step would pass 0.
    for (int tick = 0; tick < 30; tick++)
    {
        level.RunProcess();
        seen.push_back(level.layerAlpha[3]);
        EXPECT_GE(level.layerAlpha[3], 0.0f);
        EXPECT_LE(level.layerAlpha[3], 255.0f);
    }
    EXPECT_FLOAT_EQ(seen[0], 249.5f);
    EXPECT_FLOAT_EQ(seen[1], 239.5f);
    EXPECT_FLOAT_EQ(seen[2], 229.5f);
    // The sign depends on which end was met last, so only the size of the step is compared: it
    // must remain 10 after each bounce.
    EXPECT_FLOAT_EQ(level.layerAlphaStep[3] > 0 ? level.layerAlphaStep[3] : -level.layerAlphaStep[3], 10.0f);
    // Slots without the flag stand still.
    EXPECT_FLOAT_EQ(level.layerAlpha[2], 255.0f);
}

} // namespace

// ------------------------------------------------------- the demo levels

#include "LevelDemoGame.h"
#include "LogCapture.h"

#include <fstream>
#include <sstream>

namespace
{

using level_demo::CDemoLevelRun;
using level_demo::CLevelDemoGame;

// Every demo level of the catalogues, played by the world itself with the
// scripted steering for a while: under the sanitizers this shows that the
// tick, its explosions and its removals keep every list sound.
TEST(LevelDemoRun, EveryDemoLevelRunsCleanWithScriptedSteering)
{
    CLevelDemoGame game;
    ASSERT_TRUE(game.loaded);
    const std::vector<CLevelDemoGame::TDemoLevel> levels = game.Levels();
    ASSERT_EQ(levels.size(), 8u);
    for (const CLevelDemoGame::TDemoLevel& demo : levels)
    {
        SCOPED_TRACE(demo.id);
        // The tables are seeded anew for every level, so a level's run does not depend on how many
        // random numbers the ones before it used.
        level_demo::SeedRandomTables(27);
        // What the game logs is held back and printed only as part of a failed check, where it
        // helps to explain why the level did not build or ended early.
        ScopedLogCapture capture;
        CDemoLevelRun run(game, demo.id, demo.mode);
        ASSERT_TRUE(run.Build()) << capture.All();
        run.StartSpawning();
        int most = 0, destroyed = 0;
        for (int tick = 0; tick < 3000; tick++)
        {
            run.Steer(tick);
            run.world.RunProcess();
            most = std::max(most, run.world.actors.GetCount());
            destroyed = std::max(destroyed, run.world.destroyedObjects.GetCount());
            // The check is made in every tick so that a failure names the tick at which the game
            // ended itself, together with the log up to that point.
            ASSERT_FALSE(game.IsFinished()) << "tick " << tick << ": " << capture.All();
        }
        EXPECT_GT(most, 1) << "something spawned";
        // The collision pass ran in every tick and measured the worm.
        EXPECT_EQ(run.world.wormSpeedHistory.GetCount(), 9);
        // The lists agree with the flags of what they hold.
        for (int i = 0; i < run.world.allObjects.GetCount(); i++)
        {
            const CBaseObject* object = run.world.allObjects[i];
            // The comparison works in both directions: an object with the dynamic flag must be in
            // dynamicObjects, and one without it must not be. Both pointers are compared as
            // CBaseObject so that they refer to the same address.
            bool filed = false;
            for (int k = 0; k < run.world.dynamicObjects.GetCount(); k++)
                filed = filed || static_cast<const CBaseObject*>(run.world.dynamicObjects[k]) == object;
            EXPECT_EQ(filed, (object->flags & OBJECT_FLAG_DYNAMIC) != 0);
        }
    }
}

const char* const GOLDEN_HASH = "/tests/Source/golden/level_tick_hash.txt";

// A fixed seed, the campaign's demo level and 600 ticks of the scripted
// steering end in one state, the same in every build.
TEST(LevelDemoRun, ASeededRunEndsInTheGoldenState)
{
    CLevelDemoGame game;
    ASSERT_TRUE(game.loaded);
    level_demo::SeedRandomTables(1);
    // This test does not use the fixture, so the global AI index would still hold what an earlier
    // test left there, and the hash would change with the test order.
    g_nLastObjectedCheckedAI = 0;
    CDemoLevelRun run(game, "level1", 0);
    ASSERT_TRUE(run.Build());
    run.StartSpawning();
    std::ostringstream trace;
    for (int tick = 0; tick < 600; tick += 100)
    {
        // The tick number is passed along so that each block of 100 ticks continues the steering
        // script where the last one stopped. Six lines of trace result, so a mismatch shows in
        // which block the runs parted.
        run.Run(100, tick);
        const CBaseObject* worm = run.world.GetWormObject();
        // The stream goes back to decimal after the hash; otherwise the object count and the
        // worm's position would be written in hexadecimal too.
        trace << (tick + 100) << ' ' << std::hex << run.StateHash() << std::dec << ' '
              << run.world.allObjects.GetCount() << ' ' << worm->position.x.ToInt() << ' '
              << worm->position.y.ToInt() << '\n';
    }
    const std::string path = std::string(TEST_SOURCE_DIR) + GOLDEN_HASH;
    // Any value of the variable, even 0, rewrites the file, because only its presence is tested.
    // The file is read back afterwards, so such a run compares the trace with itself; use it when
    // a change of behaviour is intended.
    if (std::getenv("TUNNELREX_UPDATE_GOLDEN"))
    {
        std::ofstream out(path, std::ios::trunc);
        out << trace.str();
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path << " is missing; TUNNELREX_UPDATE_GOLDEN=1 writes it";
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(trace.str(), golden.str()) << "tick, state hash, objects, worm x and y every 100 ticks";
}

} // namespace

namespace
{

// The worm's own death ends by asking to leave, and a saved record can say
// the same of the tunnel: both are members of the world and stay.
TEST_F(LevelTick, TheWormAndItsTunnelStayWhenTheyAskToLeave)
{
    // The fixture builds no level, so the worm and the tunnel are filed by hand here to bring them
    // before the removal step.
    level.AddObject(level.GetWormObject());
    level.AddObject(&level.wormPath);
    level.GetWormObject()->removed = true;
    level.wormPath.removed = true;
    level.RunProcess();
    // Remaining listed is the visible sign that the removal step passed them over. An ordinary
    // object with the same flag is taken out and deleted in that tick, which must not happen to
    // something the world did not get from a plain new.
    EXPECT_GE(level.allObjects.IndexOf(level.GetWormObject()), 0);
    EXPECT_GE(level.allObjects.IndexOf(&level.wormPath), 0);
}

} // namespace
