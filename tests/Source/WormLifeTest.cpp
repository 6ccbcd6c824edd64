// The worm's life and drawing: damage and death, eating, combos, bonuses,
// abilities, upgrades and the drawing through the recording drawer.
#include "BackgroundObject.h"
#include "Creature.h"
#include "LogCapture.h"
#include "RandomTables.h"
#include "SpriteSet.h"
#include "UpgradeManager.h"
#include "WorldTestGame.h"
#include "Worm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace world_test;

namespace
{

// The tests write this into game.window.gameMode to get the survival rules for eating, combos and
// tokens. ComboSpawnTable uses mode 0 for the rules outside survival.
const int GAME_MODE_SURVIVAL = 4;

// A minimal creature for the worm to eat. It notices nothing, analyses nothing and pulls with no
// muscle, so only the worm's side of a collision is under test.
class CEatenCreature : public CCreature
{
public:
    explicit CEatenCreature(CGameBase* game, int objectType = 0) : CCreature(game)
    {
        type = objectType;
        // The worm adds this mass to eatenMass with each bite, so five bites make the 100 that the
        // eating test expects.
        collisionMass = F(20);
    }
    bool CanNoticeObject(const CDynamicObject*) const override { return false; }
    void AnalizeSituation() override {}
    TVector2D_16 GetMusclePullVector() const override { return TVector2D_16(); }
};

// A fire ball whose set-up succeeds or fails as told, counting deletions.
class CTestFireBall : public CDynamicObject
{
public:
    explicit CTestFireBall(CGameBase* game) : CDynamicObject(game) { type = OBJECT_TYPE_FIREBALL; }
    // Counting in the destructor lets a test see that the worm deleted a ball whose set-up failed,
    // when there is no pointer left to inspect.
    ~CTestFireBall() override { deletions++; }
    int SelectVariant(int) override { return 1; }
    int Init() override { return initResult; }

    // Both values are static because the ball is created and set up inside ShootFireBall, before a
    // test could reach the object. They outlive a test, so the fixture constructor sets them
    // again.
    static int initResult;
    static int deletions;
};
int CTestFireBall::initResult = 1;
int CTestFireBall::deletions = 0;

// Matches the game's makeFireBall hook. The hook only creates the ball; the worm then initialises
// it and either adds it to the world or deletes it.
CBaseObject* MakeTestFireBall(CGameBase* game)
{
    return new CTestFireBall(game);
}

// The scream hook takes a plain function with no context argument, so the recorded humans go into
// a global that the test clears before use.
std::vector<CDynamicObject*> g_Screams;
void RecordScream(CDynamicObject* human)
{
    g_Screams.push_back(human);
}

// The next game random draw answers `value`.
void NextRandom(int value)
{
    // The value is planted at the slot the table index points to now, so call this right before
    // the code under test: a draw made in between would use it up. The mask keeps the index inside
    // the table, and the value stays there after the draw.
    g_GameRandomTable[g_GameRandomTableIndex & kGameRandomTableMask] = value;
}
// Plants two draws in a row, for code that takes two numbers at once, such as the length and angle
// of a flying piece. The second slot is masked by itself, because the pair may straddle the end of
// the table.
void NextRandomPair(int first, int second)
{
    NextRandom(first);
    g_GameRandomTable[(g_GameRandomTableIndex + 1) & kGameRandomTableMask] = second;
}

class WormLifeTest : public ::testing::Test
{
protected:
    WormLifeTest()
    {
        // The second argument is the number of frames. The save tests rely on these counts, 4 for
        // the head and 3 for the body, and the death and drawing tests compare sprites with these
        // frames.
        head = game.AddLoadedSet("WormHead", 4, 104, 120);
        body = game.AddLoadedSet("WormBody", 3, 40, 32);
        tail = game.AddLoadedSet("WormTail", 1, 40, 32);
        // The sprite sets are registered before the worm is built and placed. Tests that need a
        // new worm replace this one with reset and then call Place again.
        worm.reset(new CWorm(&game));
        game.world.movementController = worm.get();
        CTestFireBall::initResult = 1;
        CTestFireBall::deletions = 0;
    }

    // Puts the worm at the given point heading along +x. With 10 segments the body has 100 points,
    // ten to a segment, with the head at point 0 and the tail at point 99.
    void Place(int segments = 10, double x = 0, double y = -50)
    {
        TVector2D_16 at = V(x, y), heading = V(1, 0);
        // ASSERT_TRUE leaves only this helper when it fails. The calling test is marked as failed
        // but goes on running.
        ASSERT_TRUE(worm->InitInPosition(at, heading, segments));
    }

    // The worm's own drawing calls: plain sprites (blend 0) and overlays
    // (blend 3).
    std::vector<CRecordingObjectDrawer::TCall> Calls(int blend) const
    {
        std::vector<CRecordingObjectDrawer::TCall> calls;
        for (const CRecordingObjectDrawer::TCall& call : game.drawer.calls)
            if (call.operation == CRecordingObjectDrawer::Op_RotatedBitmapWithSourceOrigin &&
                call.blend == blend)
                calls.push_back(call);
        return calls;
    }

    // Members are destroyed in reverse order, so the worm goes before the game it was given a
    // pointer to. Keep the game declared above the worm.
    CWorldTestGame game;
    CSpriteSet* head;
    CSpriteSet* body;
    CSpriteSet* tail;
    std::unique_ptr<CWorm> worm;
};

TEST_F(WormLifeTest, DamageTable)
{
    // One row of damage input and expected result. The damage is a raw 16.16 number, so a row can
    // go down to a single raw step, which is 1/65536.
    struct Case
    {
        const char* name;
        double skin;
        bool nitro;
        double health;
        int32_t damageRaw;
        bool levelComplete;
        bool window;
        double expectedHealth;
        bool dies;
        bool marksDamaged;
    };
    // In the first row 100 damage is multiplied by 0.5 for the skin and halved again by nitro,
    // which leaves 25 and takes health from 2000 to 1975. In the fourth row one raw step halved
    // becomes zero, so the worm is not even marked as damaged.
    const Case cases[] = {
        {"skin 0.5 and nitro quarter the damage", 0.5, true, 2000, 100 << 16, false, true, 1975, false, true},
        {"health 10 and 10 damage kill", 1.0, false, 10, 10 << 16, false, true, 0, true, true},
        {"no damage below one raw step", 1.0, false, 2000, 0, false, true, 2000, false, false},
        {"halved below one raw step does nothing", 1.0, true, 2000, 1, false, true, 2000, false, false},
        {"nothing after the level is complete", 1.0, false, 2000, 100 << 16, true, true, 2000, false, false},
        {"nothing without a window", 1.0, false, 2000, 100 << 16, false, false, 2000, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        worm.reset(new CWorm(&game));
        // The previous row may have taken the window away, so it is put back before the new worm
        // is placed.
        game.hasWindow = true;
        Place();
        worm->skinUpgrade = F(c.skin);
        worm->abilityRunning[WORM_ABILITY_NITRO] = c.nitro;
        worm->health = F(c.health);
        game.window.levelComplete = c.levelComplete;
        game.window.wormDamaged = false;
        game.window.levelFailures = 0;
        // The window is switched off only after placement and after its fields are set. The fake
        // window object still exists then, so its flags can be checked for the row without a
        // window.
        game.hasWindow = c.window;
        worm->TakeDamage(FIXED_FLOAT_16::FromRaw(c.damageRaw), false, 0);
        EXPECT_EQ(worm->health, F(c.expectedHealth));
        EXPECT_EQ(worm->destroyed, c.dies);
        EXPECT_EQ(game.window.wormDamaged, c.marksDamaged);
        EXPECT_EQ(game.window.levelFailures, c.dies ? 1 : 0);
        // The damage timer of 33 ticks starts only for a worm that survives the hit. A killing hit
        // sets the 66 tick explosion countdown instead and leaves this timer at 0.
        EXPECT_EQ(worm->takeDamageTimer, c.marksDamaged && !c.dies ? 33 : 0);
        if (c.dies)
        {
            EXPECT_EQ(worm->explosionCountdown, 66);
            EXPECT_EQ(worm->explosionDelay, 66);
            EXPECT_FALSE(worm->exploded);
            // A dead worm takes nothing more.
            game.window.wormDamaged = false;
            worm->TakeDamage(F(5), false, 0);
            EXPECT_FALSE(game.window.wormDamaged);
        }
    }
    game.hasWindow = true;
}

// Opacity switches between 0 and 255 every three ticks, so nine ticks show dark, normal, dark. The
// first dark tick comes at once, which makes a hit visible without delay.
TEST_F(WormLifeTest, DamageBlinksEveryThreeTicksStartingDark)
{
    Place();
    worm->TakeDamage(F(10), false, 0);
    std::vector<int> seen;
    for (int i = 0; i < 9; i++)
    {
        worm->TakeDamageAnimationRun();
        seen.push_back(worm->opacity.ToInt());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 255, 255, 255, 0, 0, 0}));
    // Stopping must bring back full opacity and clear the counter, wherever in the cycle it
    // happens. Here it comes right after a dark phase, so without the reset the worm would stay
    // dark.
    worm->StopTakeDamageAnimation();
    EXPECT_EQ(worm->opacity, F(255));
    EXPECT_EQ(worm->blinkCounter, F(0));
    EXPECT_FALSE(worm->takeDamageAnimationRunning);
}

TEST_F(WormLifeTest, EatingAddsMassBitesAndCyclesTheBiteSounds)
{
    Place();
    CEatenCreature creature(&game);
    std::vector<int> played;
    for (int i = 0; i < 4; i++)
    {
        // Clears the cooldown left by the bite before, so that each of the four bites is heard.
        // They play 21, 22 and 23 and then start over at 21.
        game.window.biteSoundCooldown = 0;
        worm->CollisionOccured(&creature);
    }
    EXPECT_EQ(game.sounds, (std::vector<int>{21, 22, 23, 21}));
    EXPECT_EQ(game.window.biteSoundCooldown, 4);
    // The cooldown keeps the next bite quiet.
    worm->CollisionOccured(&creature);
    EXPECT_EQ(game.sounds.size(), 4u);
    // The fifth bite was silent but still counted: five creatures of mass 20 make 100. The
    // cooldown holds back the sound, not the eating.
    EXPECT_EQ(worm->eatenMass, FIXED_FLOAT::FromInt(100));
    EXPECT_TRUE(worm->actorCollision);
    EXPECT_EQ(worm->biteFrame, F(2));
    // 0x3333 is about 0.2 in 16.16, so the mouth moves a fifth of a frame per step.
    EXPECT_EQ(worm->biteSpeed.Raw(), 0x3333);
    // Outside survival eating heals nothing.
    EXPECT_TRUE(game.bursts.empty());
}

TEST_F(WormLifeTest, SurvivalEatingHealsCappedWithABurstUnlessTheCreatureScoresNothing)
{
    Place();
    game.window.gameMode = GAME_MODE_SURVIVAL;
    // Health starts 10 below the maximum of 2000, so the healing has to stop at the cap.
    worm->health = F(1990);
    CEatenCreature creature(&game);
    worm->CollisionOccured(&creature);
    EXPECT_EQ(worm->health, F(2000));
    ASSERT_EQ(game.bursts.size(), 1u);
    EXPECT_EQ(game.bursts[0].effect, GAME_EFFECT_SURVIVAL_EAT);
    EXPECT_EQ(game.bursts[0].count, 10);
    worm->health = F(100);
    CEatenCreature unscored(&game);
    // With this flag set the creature scores nothing, and then it neither heals nor makes a burst.
    // The burst count checked below stays at the one from the first creature.
    unscored.flags |= OBJECT_FLAG_UNDERGROUND;
    worm->CollisionOccured(&unscored);
    EXPECT_EQ(worm->health, F(100));
    EXPECT_EQ(game.bursts.size(), 1u);
}

TEST_F(WormLifeTest, HumansScreamOnAnEvenRandomHalf)
{
    Place();
    // The hooks are shared by the whole program. The old ones are copied here and put back before
    // the first ASSERT, because a failing ASSERT returns at once and would leave the recorder
    // installed for later tests.
    TObjectKindHooks saved = ObjectKindHooks();
    ObjectKindHooks().scream = RecordScream;
    g_Screams.clear();
    CEatenCreature human(&game, OBJECT_TYPE_HUMAN);
    CEatenCreature other(&game, OBJECT_TYPE_BIRD);
    const int start = g_GameRandomTableIndex;
    // The two neighbouring draws 149 and 150 fall on different sides of the rule, so of the two
    // human collisions exactly one screams.
    NextRandom(149);
    worm->CollisionOccured(&human);
    NextRandom(150);
    worm->CollisionOccured(&human);
    worm->CollisionOccured(&other);
    ObjectKindHooks() = saved;
    ASSERT_EQ(g_Screams.size(), 1u);
    EXPECT_EQ(g_Screams[0], &human);
    // Only humans draw from the table.
    EXPECT_EQ((g_GameRandomTableIndex - start) & kGameRandomTableMask, 2);
}

TEST_F(WormLifeTest, ComboSpawnTable)
{
    struct Case
    {
        int mode;
        int previous;
        int random;
        double x;
        bool spawns;
    };
    // The counter after the increment decides. Outside survival 3, 6 and 9 spawn a bonus, while 2
    // spawns only when the draw is below 50. In survival 2, 4 and 6 spawn, and 2 does so even with
    // a draw of 99. A counter that reaches 0 from -1 spawns nothing, although 0 divides by three.
    const Case cases[] = {
        {0, 0, 0, 0, false},
        {0, 1, 49, 0, true},
        {0, 1, 50, 0, false},
        {0, 2, 0, 0, true},
        {0, 3, 0, 0, false},
        {0, 5, 0, 0, true},
        {0, 7, 0, 0, false},
        {0, 8, 0, 0, true},
        {0, 9, 0, 0, false},
        {0, -1, 0, 0, false},
        {GAME_MODE_SURVIVAL, 1, 99, 0, true},
        {GAME_MODE_SURVIVAL, 2, 0, 0, false},
        {GAME_MODE_SURVIVAL, 3, 0, 0, true},
        {GAME_MODE_SURVIVAL, 5, 0, 0, true},
        {GAME_MODE_SURVIVAL, 8, 0, 0, false},
        // The level spans -1000 .. 1000.
        {0, 2, 0, 1001, false},
        {0, 2, 0, -1001, false},
        {0, 2, 0, 1000, true},
    };
    Place();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " previous " << c.previous << " x " << c.x);
        game.window.gameMode = c.mode;
        // Earlier rows may have spawned a bonus, and the check below counts only the spawns of
        // this row.
        game.world.bonusSpawns.clear();
        worm->comboCounter = c.previous;
        NextRandom(c.random);
        worm->IncrementComboCounter(V(c.x, 5));
        // The counter goes up in every row, also when the place lies outside the level and no
        // bonus appears.
        EXPECT_EQ(worm->comboCounter, c.previous + 1);
        ASSERT_EQ(game.world.bonusSpawns.size(), c.spawns ? 1u : 0u);
        if (c.spawns)
        {
            EXPECT_EQ(game.world.bonusSpawns[0], V(c.x, 5));
        }
    }
}

TEST_F(WormLifeTest, TokensGrantAbilities)
{
    Place();
    worm->CollectBonus(0, 1);
    worm->CollectBonus(0, 1);
    EXPECT_FALSE(worm->IsSpecialAbilityAvailable(0));
    // The third token completes a grant: the tokens go back to 0 and one charge is added. The
    // world is told once, at the grant, while the pick-up sound plays for each of the three
    // tokens.
    worm->CollectBonus(0, 1);
    EXPECT_TRUE(worm->IsSpecialAbilityAvailable(0));
    EXPECT_EQ(worm->abilityCharges[0], 1);
    EXPECT_EQ(worm->abilityTokens[0], 0);
    ASSERT_EQ(game.world.abilityNotifications.size(), 1u);
    EXPECT_EQ(game.world.abilityNotifications[0], std::make_pair(0, true));
    EXPECT_EQ(game.sounds, (std::vector<int>{24, 24, 24}));

    // A restored game may already hold more tokens than needed.
    worm->abilityTokens[1] = 5;
    worm->CollectBonus(1, 1);
    // Five stored tokens and the new one make six, yet the worm gets a single grant of 3 fire ball
    // charges. Surplus tokens don't turn into a second grant.
    EXPECT_EQ(worm->abilityCharges[1], 3);

    // In survival every token grants.
    game.window.gameMode = GAME_MODE_SURVIVAL;
    worm->CollectBonus(0, 1);
    EXPECT_EQ(worm->abilityCharges[0], 2);
}

TEST_F(WormLifeTest, HealthMegaExplosionAndUnknownBonuses)
{
    Place();
    worm->health = F(1900);
    worm->CollectBonus(2, 1);
    // The bonus is worth 1000 health, as the second pick-up shows by going from 100 to 1100. From
    // 1900 it stops at the cap of 2000.
    EXPECT_EQ(worm->health, F(2000));
    ASSERT_EQ(game.window.jumpStrings.size(), 1u);
    EXPECT_EQ(game.window.jumpStrings[0].text, "I feel better!");
    EXPECT_EQ(game.window.jumpStrings[0].style, "health");
    EXPECT_EQ(game.window.jumpStrings[0].variant, 0);
    EXPECT_EQ(game.window.jumpStrings[0].y, worm->position.y + F(20));
    worm->health = F(100);
    worm->CollectBonus(2, 1);
    EXPECT_EQ(worm->health, F(1100));
    worm->CollectBonus(3, 1);
    ASSERT_EQ(game.world.megaExplosions.size(), 1u);
    EXPECT_EQ(game.world.megaExplosions[0], worm->position);
    // Kinds 4 and -1 lie just outside the known bonuses 0 to 3. They must do nothing, not even
    // play the pick-up sound.
    worm->CollectBonus(4, 1);
    worm->CollectBonus(-1, 1);
    // Each health bonus plays 24 and then 29, the mega explosion only 24, and the two unknown
    // kinds add nothing.
    EXPECT_EQ(game.sounds, (std::vector<int>{24, 29, 24, 29, 24}));
}

TEST_F(WormLifeTest, TheBonusTooltipHidesUnlessLearned)
{
    Place();
    // The shown tooltip and the learned one are both 4 at first, so collecting leaves it on
    // screen. Once the game reports -1 as learned, the same pick-up hides it.
    game.window.shownTooltip = 4;
    game.learnedTooltip = 4;
    worm->CollectBonus(0, 1);
    EXPECT_TRUE(game.window.hiddenTooltips.empty());
    game.learnedTooltip = -1;
    worm->CollectBonus(0, 1);
    EXPECT_EQ(game.window.hiddenTooltips, (std::vector<int>{4}));
}

TEST_F(WormLifeTest, NitroRunsItsTicksWithTheMusicAtStartAndEnd)
{
    Place();
    worm->EnableSpecialAbility(WORM_ABILITY_NITRO, true);
    worm->UseSpecialAbility(WORM_ABILITY_NITRO);
    EXPECT_TRUE(worm->IsNitroRunning());
    EXPECT_EQ(worm->abilityTimer[0], 495);
    EXPECT_EQ(game.window.musicUpdates, 1);
    // The last charge is spent: the button goes off.
    EXPECT_FALSE(worm->IsSpecialAbilityAvailable(0));
    // The first notification came from enabling the ability, and this second one reports it as
    // unavailable. The button goes off when the last charge is used, while nitro itself is still
    // running.
    ASSERT_EQ(game.world.abilityNotifications.size(), 2u);
    EXPECT_EQ(game.world.abilityNotifications[1], std::make_pair(0, false));
    // Nothing without a charge.
    worm->UseSpecialAbility(WORM_ABILITY_NITRO);
    EXPECT_EQ(game.window.musicUpdates, 1);
    int ticks = 0;
    // The limit of 1000 ticks ends the loop if nitro never stops, so the fault shows as a wrong
    // tick count and not as a hanging test.
    while (worm->IsNitroRunning() && ticks < 1000)
    {
        worm->RunProcess();
        ticks++;
    }
    EXPECT_EQ(ticks, 495);
    EXPECT_EQ(game.window.musicUpdates, 2);
}

TEST_F(WormLifeTest, FireBallIsAddedFasterWithTheMouthOpen)
{
    Place();
    game.makeFireBall = MakeTestFireBall;
    worm->speed = F(100);
    worm->EnableSpecialAbility(WORM_ABILITY_FIRE_BALL, true);
    worm->UseSpecialAbility(WORM_ABILITY_FIRE_BALL);
    ASSERT_EQ(game.world.added.size(), 1u);
    // The world stores base objects, so a checked cast is needed to reach the ball's speed and
    // direction.
    CDynamicObject* ball = dynamic_cast<CDynamicObject*>(game.world.added[0]);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->speed, F(500));
    EXPECT_EQ(ball->position, worm->bodyPoints[0]);
    EXPECT_EQ(ball->movementDirection, worm->movementDirection);
    EXPECT_EQ(worm->biteFrame, F(3));
    EXPECT_EQ(game.sounds, (std::vector<int>{12}));
    // Enabling the ability gave 3 charges and one shot used one. The blocked second shot adds no
    // ball to the world.
    EXPECT_EQ(worm->abilityCharges[1], 2);
    // One tick keeps a second shot out.
    worm->UseSpecialAbility(WORM_ABILITY_FIRE_BALL);
    EXPECT_EQ(game.world.added.size(), 1u);
    worm->RunProcess();
    EXPECT_FALSE(worm->abilityRunning[1]);
}

TEST_F(WormLifeTest, AFireBallThatFailsItsSetUpIsDeleted)
{
    Place();
    game.makeFireBall = MakeTestFireBall;
    CTestFireBall::initResult = 0;
    EXPECT_FALSE(worm->ShootFireBall());
    EXPECT_EQ(CTestFireBall::deletions, 1);
    EXPECT_TRUE(game.world.added.empty());
    // Without a factory there is no ball to set up, and ShootFireBall has to report failure
    // without touching a null pointer.
    game.makeFireBall = nullptr;
    EXPECT_FALSE(worm->ShootFireBall());
}

// The change of size runs as an animation: the scale first shrinks, then grows past the target and
// then settles. Going from 1 to 1.2 the step is 0.2, so the low point is 1 - 0.4 = 0.6 and the
// high point 1.2 + 0.4 = 1.6.
TEST_F(WormLifeTest, SizeUpgradeUndershootsOvershootsAndSettlesIn43Ticks)
{
    Place();
    const FIXED_FLOAT_16 row[] = {F(1), F(1.2)};
    worm->OnNewUpgradeLevel(0, row, 2, 1);
    EXPECT_EQ(worm->sizeUndershoot, F(1) - (F(1.2) - F(1)) * 2);
    EXPECT_EQ(worm->sizeOvershoot, F(1.2) + (F(1.2) - F(1)) * 2);
    double lowest = 10, highest = 0;
    int ticks = 0;
    while (worm->sizeScale != worm->targetSizeScale && ticks < 100)
    {
        worm->ProcessSmoothSetWeightScale();
        lowest = std::min(lowest, worm->sizeScale.ToDouble());
        highest = std::max(highest, worm->sizeScale.ToDouble());
        ticks++;
    }
    EXPECT_EQ(ticks, 43);
    EXPECT_NEAR(lowest, 0.6, 0.01);
    EXPECT_NEAR(highest, 1.6, 0.01);
    EXPECT_EQ(worm->sizeScale, F(1.2));
    EXPECT_EQ(worm->sizePhase, F(0));
    // The collision mass follows the scale: the base of 30 becomes 36. The phase must also be back
    // at 0, or the glow of the size change would go on being drawn.
    EXPECT_EQ(worm->collisionMass, F(30) * F(1.2));
    // The same size again starts nothing.
    worm->OnNewUpgradeLevel(0, row, 2, 1);
    worm->ProcessSmoothSetWeightScale();
    EXPECT_EQ(worm->sizeScale, F(1.2));
}

TEST_F(WormLifeTest, UpgradesBoughtDuringPlay)
{
    Place(10);
    // The zero at the end is the value the skin upgrade reads at level 2, to show how a value too
    // small to use is handled.
    const FIXED_FLOAT_16 row[] = {F(1), F(2), FIXED_FLOAT_16()};
    worm->OnNewUpgradeLevel(1, row, 3, 1);
    EXPECT_EQ(worm->speedUpgrade, F(2));
    // One spark every 10th point of 100, from the head.
    ASSERT_EQ(game.bursts.size(), 10u);
    for (size_t i = 0; i < game.bursts.size(); i++)
    {
        EXPECT_EQ(game.bursts[i].effect, GAME_EFFECT_SPEED_UPGRADE);
        EXPECT_EQ(game.bursts[i].point, worm->bodyPoints[int(i) * 10]);
    }
    worm->OnNewUpgradeLevel(2, row, 3, 2);
    EXPECT_EQ(worm->skinUpgrade, F(1)); // below one raw step: 1.0
    EXPECT_TRUE(worm->skinBlink);
    EXPECT_EQ(worm->skinBlinkSpeed, F(100.0 / 16));
    worm->OnNewUpgradeLevel(3, row, 3, 1);
    // The value multiplies the base run of 495 ticks, so 2 gives 990.
    EXPECT_EQ(worm->abilityDuration[WORM_ABILITY_NITRO], 990);
    worm->OnNewUpgradeLevel(4, row, 3, 1);
    EXPECT_EQ(worm->abilityChargesPerGrant[WORM_ABILITY_FIRE_BALL], 4);
    worm->OnNewUpgradeLevel(4, row, 3, 0);
    // Level 0 reads the value 1 and returns to the base of 3 charges, so the grant size is worked
    // out anew each time and not added up.
    EXPECT_EQ(worm->abilityChargesPerGrant[WORM_ABILITY_FIRE_BALL], 3);
    std::vector<std::string> texts;
    for (const auto& text : game.window.jumpStrings)
        texts.push_back(text.text + "/" + std::to_string(text.variant));
    // The skin upgrade shows no text, only its blink, so five upgrades leave four entries here.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Speed upgraded!/2", "Nitro powerup upgraded!/1",
                                        "Fire ball powerup upgraded!/0", "Fire ball powerup upgraded!/0"}));
    // Outside the row or the kinds nothing happens.
    worm->OnNewUpgradeLevel(1, row, 3, 3);
    worm->OnNewUpgradeLevel(5, row, 3, 1);
    worm->OnNewUpgradeLevel(1, nullptr, 3, 1);
    EXPECT_EQ(worm->speedUpgrade, F(2));
    EXPECT_EQ(game.window.jumpStrings.size(), 4u);
}

TEST_F(WormLifeTest, ALineOfTheUpgradeTableAppliesItsKind)
{
    Place();
    CUpgradeInfo info;
    // This overload takes the kind and the row from the table line, and the caller gives only the
    // level. Kind 3 is the nitro upgrade.
    info.m_nKind = 3;
    info.m_Values.Add(F(1));
    info.m_Values.Add(F(1.5));
    worm->OnNewUpgradeLevel(&info, 1);
    EXPECT_EQ(worm->nitroUpgrade, F(1.5));
    // 495 ticks times 1.5 is 742.5, and the fraction is dropped.
    EXPECT_EQ(worm->abilityDuration[WORM_ABILITY_NITRO], 742);
    worm->OnNewUpgradeLevel(nullptr, 1);
    // The line holds two values, so level 2 lies past its end and is ignored, just like the
    // missing line before it.
    worm->OnNewUpgradeLevel(&info, 2);
    EXPECT_EQ(worm->nitroUpgrade, F(1.5));
}

TEST_F(WormLifeTest, UpgradeValueAndFireBallTiersAtPlacement)
{
    game.upgradeValues[4] = {F(1), F(2), F(3), F(4), F(5), F(6)};
    struct Case
    {
        int level;
        int charges;
        double value;
    };
    // Value and charges treat high levels differently. Level 9 is past the six values and gets the
    // last one, 6, but as it has no tier of its own it gets the base of 3 charges. Levels 3, 4 and
    // 5 give 4, 5 and 6.
    const Case cases[] = {{0, 3, 1}, {1, 3, 2}, {3, 4, 4}, {4, 5, 5}, {5, 6, 6}, {9, 3, 6}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        game.upgradeLevels[4] = c.level;
        worm.reset(new CWorm(&game));
        Place();
        EXPECT_EQ(worm->abilityChargesPerGrant[WORM_ABILITY_FIRE_BALL], c.charges);
        EXPECT_EQ(worm->GetUpgradeValue(4), F(c.value));
    }
    // Kind 0 has no values set here, and kind 5 is past the last kind. Both give 0.
    EXPECT_EQ(worm->GetUpgradeValue(0), F(0));
    EXPECT_EQ(worm->GetUpgradeValue(5), F(0));
}

TEST_F(WormLifeTest, DeathBurstsIntoPiecesAfter66Ticks)
{
    Place(10);
    worm->TakeDamage(F(5000), false, 0);
    ASSERT_TRUE(worm->destroyed);
    int ticks = 0;
    while (!worm->exploded && ticks < 100)
    {
        // The burst happens in the 66th call of RunProcess, when ticks is still 65. Planting the
        // numbers any earlier would risk another draw using them up.
        if (ticks == 65)
            NextRandomPair(3, 90); // the head's draws come last; these are the tail's
        worm->RunProcess();
        ticks++;
    }
    EXPECT_EQ(ticks, 66);
    // Ten segments and the head make 11 pieces. They are stored from tail to head, so piece 0 is
    // the tail and piece 10 the head.
    ASSERT_EQ(worm->pieceSprites.GetCount(), 11);
    EXPECT_EQ(worm->piecePositions.GetCount(), 11);
    EXPECT_EQ(worm->pieceSprites[0], tail->frames[0]);
    EXPECT_EQ(worm->pieceSprites[1], body->frames[2]);
    EXPECT_EQ(worm->pieceSprites[10], head->frames[0]);
    // r0 = 3 gives length 9, r1 = 90 straight up.
    EXPECT_NEAR(worm->pieceVelocities[0].x.ToDouble(), 0, 1e-4);
    EXPECT_NEAR(worm->pieceVelocities[0].y.ToDouble(), 9, 1e-4);
    for (int i = 0; i < 11; i++)
    {
        const double length =
            std::hypot(worm->pieceVelocities[i].x.ToDouble(), worm->pieceVelocities[i].y.ToDouble());
        // The length is 6 to 11 whole units. The margin of 0.01 covers the rounding of fixed-point
        // sine and cosine.
        EXPECT_GE(length, 5.99);
        EXPECT_LE(length, 11.01);
    }
    const TVector2D_16 before = worm->piecePositions[0];
    const TVector2D_16 velocity = worm->pieceVelocities[0];
    worm->RunProcess();
    // The piece moves by the velocity it had before the tick. Gravity of about 0.2 and the
    // sideways slowing, a factor of about 0.995, act only on the next move.
    EXPECT_EQ(worm->piecePositions[0], before + velocity);
    EXPECT_EQ(worm->pieceVelocities[0].y, velocity.y - FIXED_FLOAT_16::FromRaw(0x3333));
    EXPECT_EQ(worm->pieceVelocities[0].x, velocity.x * FIXED_FLOAT_16::FromRaw(0xFEB8));
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(WormLifeTest, SegmentsGiveATailBodySpritesAndTheHead)
{
    struct Case
    {
        int segments;
        size_t pieces;
    };
    // At 10 and 2 segments there is one piece for each segment plus the head. At 100 segments
    // there are only 99 pieces, so together with the head there are 100 sprites.
    const Case cases[] = {{10, 10}, {100, 99}, {2, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.segments);
        worm.reset(new CWorm(&game));
        Place(c.segments);
        game.drawer.Clear();
        worm->Draw(&game.screen);
        const auto sprites = Calls(0);
        ASSERT_EQ(sprites.size(), c.pieces + 1);
        EXPECT_EQ(sprites.front().source, tail->frames[0]);
        EXPECT_EQ(sprites.back().source, head->frames[0]);
        for (size_t i = 1; i + 1 < sprites.size(); i++)
        {
            EXPECT_EQ(sprites[i].scale, F(0.5));
            EXPECT_NE(sprites[i].source, tail->frames[0]);
        }
        // 0x6666 is about 0.4, so the living worm's head is drawn at a smaller scale than its body
        // pieces at 0.5.
        EXPECT_EQ(sprites.back().scale, FIXED_FLOAT_16::FromRaw(0x6666));
        EXPECT_TRUE(Calls(3).empty());
    }
}

TEST_F(WormLifeTest, InTheAirTheBodyLiesOnItsPoints)
{
    Place(10);
    worm->oscillationBlend = F(0);
    // The phase is not zero, so a wave would show. The body stays on its points only because the
    // blend of 0 removes it.
    worm->oscillationPhase = F(1);
    worm->Draw(&game.screen);
    const auto sprites = Calls(0);
    ASSERT_EQ(sprites.size(), 11u);
    const TPlayCamera& camera = game.window.camera;
    // The tail piece is drawn at the last point, the head at the first.
    EXPECT_EQ(sprites[0].x.Raw(), CameraScreenX(camera, worm->bodyPoints[99].x).Raw() >> 8);
    EXPECT_EQ(sprites[0].y.Raw(), CameraScreenY(camera, worm->bodyPoints[99].y).Raw() >> 8);
    EXPECT_EQ(sprites[10].x.Raw(), CameraScreenX(camera, worm->bodyPoints[0].x).Raw() >> 8);
    // Heading along +x the sprites stand at 90 degrees.
    EXPECT_EQ(sprites[5].angle, FIXED_FLOAT::FromInt(90));
    EXPECT_EQ(sprites[10].angle, FIXED_FLOAT::FromInt(90));

    // In earth the wave moves the middle off the line.
    game.drawer.Clear();
    worm->oscillationBlend = F(1);
    worm->Draw(&game.screen);
    const auto waved = Calls(0);
    // Only some piece has to leave the line, because a piece that happens to sit at a zero of the
    // wave stays where it was.
    bool moved = false;
    for (size_t i = 1; i < waved.size(); i++)
        moved = moved || waved[i].y != sprites[i].y;
    EXPECT_TRUE(moved);
}

TEST_F(WormLifeTest, OverlayTable)
{
    struct Case
    {
        const char* name;
        const char* wormType;
        double opacity;
        double phase;
        size_t overlays;
        int alpha;
        int g;
    };
    // An opacity of 0 brings out the dark overlay of the damage blink. At full opacity only the
    // size change can add one, and it glows halfway through its phase, at 127.5 of 255, and
    // vanishes at both ends. Each case with overlays has 11, for ten pieces and the head.
    const Case cases[] = {
        {"damage blink dark half", "Worm", 0, 0, 11, -128, 255},
        {"red for Worm4", "Worm4", 0, 0, 11, -128, 0},
        {"glow at the middle of the size change", "Worm", 255, 127.5, 11, -96, 128},
        {"no glow at phase 0", "Worm", 255, 0, 0, 0, 0},
        {"no glow at phase 255", "Worm", 255, 255, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.world.wormType = c.wormType;
        if (std::string(c.wormType) == "Worm4")
        {
            // The part sets are named after the worm type, so the ones for Worm4 must be
            // registered before a worm of that type is built.
            game.AddLoadedSet("Worm4Head", 4, 104, 120);
            game.AddLoadedSet("Worm4Body", 3, 40, 32);
            game.AddLoadedSet("Worm4Tail", 1, 40, 32);
        }
        worm.reset(new CWorm(&game));
        Place(10);
        worm->opacity = F(c.opacity);
        worm->sizePhase = F(c.phase);
        // The target differs from the current size in every row. A missing glow at phase 0 or 255
        // therefore comes from the phase and not from there being no change of size.
        worm->targetSizeScale = F(1.2);
        game.drawer.Clear();
        worm->Draw(&game.screen);
        const auto overlays = Calls(3);
        ASSERT_EQ(overlays.size(), c.overlays);
        for (const auto& overlay : overlays)
        {
            EXPECT_EQ(overlay.alpha, c.alpha);
            EXPECT_EQ(overlay.r, 255);
            EXPECT_EQ(overlay.g, c.g);
        }
        // Every overlay follows every sprite.
        if (!overlays.empty())
        {
            // The number of calls stands for no overlay found yet, since it is past the last valid
            // index. An overlay drawn among the sprites would be covered in part by the pieces
            // drawn after it.
            size_t lastSprite = 0, firstOverlay = game.drawer.calls.size();
            for (size_t i = 0; i < game.drawer.calls.size(); i++)
            {
                if (game.drawer.calls[i].blend == 0)
                    lastSprite = i;
                else if (game.drawer.calls[i].blend == 3 && firstOverlay == game.drawer.calls.size())
                    firstOverlay = i;
            }
            EXPECT_LT(lastSprite, firstOverlay);
        }
    }
    game.world.wormType = "Worm";
}

TEST_F(WormLifeTest, SkinBandRunsFromHeadToTail)
{
    Place(10);
    const FIXED_FLOAT_16 row[] = {F(0.5)};
    worm->OnNewUpgradeLevel(2, row, 1, 0);
    // Puts the band at the head end, whatever start the upgrade gave it, so the single overlay and
    // the tick count below have a known beginning.
    worm->skinBlinkPosition = F(0);
    worm->Draw(&game.screen);
    // At point 0 the band lies on the piece next to the head only.
    auto overlays = Calls(3);
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0].alpha, -112);
    int ticks = 0;
    while (worm->skinBlink && ticks < 100)
    {
        worm->RunProcess();
        ticks++;
    }
    // 100 points and a trail of 160 at 6.25 a tick.
    EXPECT_EQ(ticks, 42);
    EXPECT_EQ(worm->skinBlinkPosition, F(0));
}

TEST_F(WormLifeTest, ExplodedWormDrawsOnlyItsPiecesAtHalfZoom)
{
    Place(10);
    worm->TakeDamage(F(5000), false, 0);
    worm->StartDestroyedExplosion();
    game.drawer.Clear();
    worm->Draw(&game.screen);
    const auto sprites = Calls(0);
    ASSERT_EQ(sprites.size(), 11u);
    for (const auto& sprite : sprites)
        EXPECT_EQ(sprite.scale, F(0.5));
    EXPECT_EQ(sprites.back().originX, worm->headOriginX);
    EXPECT_EQ(sprites.front().originX, worm->bodyOriginX);
    // Lists that disagree never read past the shortest.
    worm->piecePositions.Empty();
    game.drawer.Clear();
    worm->Draw(&game.screen);
    EXPECT_TRUE(Calls(0).empty());
}

TEST_F(WormLifeTest, FrameCountsBeyondTheSetsDrawNothingPastThem)
{
    Place(10);
    // The stored count claims 50 body frames though the set has 3, and the bite frame is past the
    // head's four. Drawing has to check against the set itself and skip what it does not find.
    worm->bodyFrameCount = 50;
    worm->biteFrame = F(7);
    worm->Draw(&game.screen);
    const auto sprites = Calls(0);
    for (const auto& sprite : sprites)
        EXPECT_NE(sprite.source, nullptr);
    // The head's frame 7 does not exist: no head.
    EXPECT_NE(sprites.back().source, head->frames[0]);
}

// ---------------------------------------------------------------------------
// Saved games

class WormSaveTest : public WormLifeTest
{
protected:
    WormSaveTest() : earth(new CBackgroundObject(&game))
    {
        earth->SelectVariant(BACKGROUND_EARTH);
        // A loaded worm finds its medium by searching the world's objects for a saved id, so the
        // earth must be in this list before pointers are restored.
        game.world.objects.push_back(earth.get());
    }

    // A worm some ticks into a run through earth, with every kind of state.
    void PlaceAndRun(CWorm& target)
    {
        TVector2D_16 at = V(0, -50), heading = V(1, 0);
        ASSERT_TRUE(target.InitInPosition(at, heading, 10));
        target.SetBurrowAcceleration(F(200));
        // The medium is a pointer to another object, the one piece of this state that can't be
        // read back directly and needs the later restoring step.
        target.ChangeMoveThroughObject(earth.get());
        // Each tick is followed by a commit, so movement history and body points hold real values
        // when the worm is saved and not just those of placement.
        for (int i = 0; i < 20; i++)
        {
            target.RunProcess();
            target.CommitMovement(false);
        }
        target.EnableSpecialAbility(WORM_ABILITY_NITRO, true);
        target.CollectBonus(WORM_ABILITY_FIRE_BALL, 2);
        const FIXED_FLOAT_16 row[] = {F(1), F(1.2)};
        target.OnNewUpgradeLevel(0, row, 2, 1);
        // A single step leaves the size change unfinished, so its phase and scale are saved in the
        // middle of the animation.
        target.ProcessSmoothSetWeightScale();
        target.comboCounter = 3;
        target.eatenMass = FIXED_FLOAT::FromInt(77);
        // A loaded worm waits for new touches, so the written one does too.
        target.inputBurrowAcceleration = target.inputTurnSpeed = F(0);
        target.inputDirection = TVector2D_16();
        target.inputLockTicks = 0;
        target.inputLocked = false;
        target.turnTargetDirection = TVector2D_16();
        target.turningToTarget = false;
    }

    // Numbers the objects of the save as the level world does, then writes.
    std::vector<uint8_t> Write(CWorm& source)
    {
        CPointerIdAssigner ids;
        // The ids must be given before writing, because the medium is saved as an id. Assigning
        // them in the same order each time gives the same numbers, which the comparison of two
        // writes depends on.
        ids.Assign(&source);
        ids.Assign(earth.get());
        std::unique_ptr<CMemoryFile> file = WritableFile();
        EXPECT_EQ(source.Serialize(file.get(), true), 1);
        return WrittenBytes(*file);
    }

    int Read(CWorm& target, const std::vector<uint8_t>& bytes)
    {
        std::unique_ptr<CMemoryFile> file = ReadableFile(bytes);
        return target.Serialize(file.get(), false);
    }

    // A placed worm to read into, as the level world's embedded one is.
    std::unique_ptr<CWorm> Fresh()
    {
        std::unique_ptr<CWorm> fresh(new CWorm(&game));
        // Position and heading differ from those of the saved worm, so a field that reading
        // forgets to replace shows up in a comparison.
        TVector2D_16 at = V(300, -200), heading = V(0, -1);
        EXPECT_TRUE(fresh->InitInPosition(at, heading, 10));
        return fresh;
    }

    // Where the worm's own record starts: after the records below it.
    size_t WormRecordStart(CWorm& source)
    {
        std::unique_ptr<CMemoryFile> file = WritableFile();
        // The qualified call skips the worm's own override and writes only the records of its base
        // classes. Their total size is the offset at which the worm's record begins.
        source.CActor::Serialize(file.get(), true);
        return WrittenBytes(*file).size();
    }

    std::unique_ptr<CBackgroundObject> earth;
};

TEST_F(WormSaveTest, WriteReadWriteGivesTheSameBytesAndTheMediumBack)
{
    struct Case
    {
        const char* name;
        bool exploded;
    };
    const Case cases[] = {{"alive in earth", false}, {"burst into pieces", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        worm.reset(new CWorm(&game));
        PlaceAndRun(*worm);
        if (c.exploded)
        {
            worm->TakeDamage(F(5000), false, 0);
            worm->StartDestroyedExplosion();
            // One tick moves the pieces and changes their velocities, so the saved lists differ
            // from their state at the burst.
            worm->RunProcess();
        }
        const std::vector<uint8_t> first = Write(*worm);
        std::unique_ptr<CWorm> loaded = Fresh();
        ASSERT_EQ(Read(*loaded, first), 1);
        // Loading takes two steps. Reading leaves the medium null, as the object it names may not
        // be loaded yet, and RestoreMissingPointers then looks it up by id.
        EXPECT_EQ(loaded->moveThroughObject, nullptr);
        loaded->RestoreMissingPointers();
        EXPECT_EQ(loaded->moveThroughObject, earth.get());
        // Comparing the bytes of a second write covers every saved field at once, including those
        // without a check of their own below.
        EXPECT_EQ(Write(*loaded), first);
        EXPECT_EQ(loaded->bodyPoints.GetCount(), 100);
        EXPECT_EQ(loaded->bodyPoints[57], worm->bodyPoints[57]);
        EXPECT_EQ(loaded->abilityCharges[WORM_ABILITY_NITRO], 1);
        if (c.exploded)
        {
            ASSERT_EQ(loaded->piecePositions.GetCount(), worm->piecePositions.GetCount());
            EXPECT_EQ(loaded->pieceSprites.GetCount(), worm->piecePositions.GetCount());
            EXPECT_EQ(loaded->piecePositions[3], worm->piecePositions[3]);
            EXPECT_EQ(loaded->pieceAngles[3], worm->pieceAngles[3]);
            EXPECT_EQ(loaded->pieceVelocities[10], worm->pieceVelocities[10]);
            EXPECT_EQ(loaded->pieceSprites[10], head->frames[0]);
        }
    }
}

TEST_F(WormSaveTest, ReadingClearsTheStoredInput)
{
    PlaceAndRun(*worm);
    // PlaceAndRun cleared these fields, so they are filled again here. Otherwise the test would
    // pass even if reading kept the stored input.
    worm->inputDirection = V(0, 1);
    worm->inputBurrowAcceleration = F(100);
    worm->inputLocked = true;
    worm->inputLockTicks = 4;
    worm->turningToTarget = true;
    worm->turnTargetDirection = V(0, 1);
    std::unique_ptr<CWorm> loaded = Fresh();
    ASSERT_EQ(Read(*loaded, Write(*worm)), 1);
    EXPECT_EQ(loaded->inputDirection, TVector2D_16());
    EXPECT_EQ(loaded->inputBurrowAcceleration, F(0));
    EXPECT_FALSE(loaded->inputLocked);
    EXPECT_EQ(loaded->inputLockTicks, 0);
    EXPECT_FALSE(loaded->turningToTarget);
    EXPECT_EQ(loaded->turnTargetDirection, TVector2D_16());
}

TEST_F(WormSaveTest, TheMediumResolvesOnlyToABackgroundObject)
{
    PlaceAndRun(*worm);
    const std::vector<uint8_t> bytes = Write(*worm);
    CDynamicObject impostor(&game);
    struct Case
    {
        const char* name;
        CBaseObject* holder;
        bool resolves;
    };
    const Case cases[] = {
        {"the earth", earth.get(), true}, {"a dynamic object", &impostor, false}, {"nobody", nullptr, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.world.objects.clear();
        if (c.holder)
        {
            // The impostor carries the very id stored in the save, so a match on the id alone is
            // not enough. The object must also be of the background type, or the worm would use it
            // as something it is not.
            c.holder->SetPointerId(earth->GetPointerId());
            game.world.objects.push_back(c.holder);
        }
        std::unique_ptr<CWorm> loaded = Fresh();
        ASSERT_EQ(Read(*loaded, bytes), 1);
        loaded->RestoreMissingPointers();
        EXPECT_EQ(loaded->moveThroughObject, c.resolves ? earth.get() : nullptr);
        // Ticking a worm whose medium did not resolve is safe.
        loaded->RunProcess();
    }
}

TEST_F(WormSaveTest, FrameCountsComeFromTheSetsNotTheFile)
{
    PlaceAndRun(*worm);
    // The false counts do go into the file. After reading, the worm must have the 4 and 3 frames
    // of the loaded sets, since counts from the file could point past the frames.
    worm->headFrameCount = 40;
    worm->bodyFrameCount = 90;
    std::unique_ptr<CWorm> loaded = Fresh();
    ASSERT_EQ(Read(*loaded, Write(*worm)), 1);
    EXPECT_EQ(loaded->headFrameCount, 4);
    EXPECT_EQ(loaded->bodyFrameCount, 3);
}

TEST_F(WormSaveTest, DamagedCountsFailTheRecord)
{
    PlaceAndRun(*worm);
    const std::vector<uint8_t> good = Write(*worm);
    const size_t start = WormRecordStart(*worm);
    // Offsets inside the worm's own record.
    // Fields 1-14 take 55 bytes, 15-54 another 146.
    const size_t segments = start + 55;
    const size_t abilities = start + 201;
    // The ability count takes 4 bytes and is followed by two records of 26. After it the 100 body
    // points take 16 bytes each and the history steps 4 each, each list with its own count in
    // front.
    const size_t points = abilities + 4 + 2 * 26;
    const size_t history = points + 4 + 100 * 16;
    const size_t pieces = history + 4 + 4 * int(worm->movementHistory.GetCount());
    struct Case
    {
        const char* name;
        size_t offset;
        int32_t value;
    };
    // 101 segments and 102 pieces are one above what a worm can have: 100 segments, and with the
    // head 101 pieces. The count of 99999 points also asks for more bytes than the file holds.
    const Case cases[] = {
        {"101 segments", segments, 101},     {"negative segments", segments, -1},
        {"three abilities", abilities, 3},   {"negative abilities", abilities, -1},
        {"101 body points", points, 101},    {"more points than bytes", points, 99999},
        {"eight history steps", history, 8}, {"negative history", history, -5},
        {"102 pieces", pieces, 102},         {"negative pieces", pieces, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        ASSERT_LE(c.offset + 4, bytes.size());
        // Overwrites just the four bytes of one count in a fresh copy, so everything else stays
        // valid and the failure can come only from that count.
        std::memcpy(&bytes[c.offset], &c.value, 4);
        ScopedLogCapture log;
        std::unique_ptr<CWorm> loaded = Fresh();
        EXPECT_EQ(Read(*loaded, bytes), 0);
        // The read has to fail for the right reason: the log must name the saved worm, not only
        // return 0.
        EXPECT_NE(log.All().find("saved worm"), std::string::npos) << log.All();
    }
    // The offsets above are right: the unchanged values read back.
    int32_t value = 0;
    std::memcpy(&value, &good[segments], 4);
    EXPECT_EQ(value, 10);
    std::memcpy(&value, &good[abilities], 4);
    EXPECT_EQ(value, 2);
    std::memcpy(&value, &good[points], 4);
    EXPECT_EQ(value, 100);
    std::memcpy(&value, &good[history], 4);
    EXPECT_EQ(value, worm->movementHistory.GetCount());
    std::memcpy(&value, &good[pieces], 4);
    EXPECT_EQ(value, 0);
}

TEST_F(WormSaveTest, EveryTruncationFailsCleanly)
{
    PlaceAndRun(*worm);
    worm->TakeDamage(F(5000), false, 0);
    worm->StartDestroyedExplosion();
    const std::vector<uint8_t> good = Write(*worm);
    ScopedLogCapture log;
    // Steps of 7 share no factor with the four-byte fields, so the cuts fall at every position
    // within a field, and not only between fields. The full length is left out, because it would
    // read correctly.
    for (size_t length = 0; length < good.size(); length += 7)
    {
        SCOPED_TRACE(length);
        std::unique_ptr<CWorm> loaded = Fresh();
        EXPECT_EQ(Read(*loaded, std::vector<uint8_t>(good.begin(), good.begin() + long(length))), 0);
        // The limits hold after a failed read too: at most 100 body points and 101 pieces,
        // whatever part of the lists was filled before the data ran out.
        EXPECT_LE(loaded->pieceSprites.GetCount(), 101);
        EXPECT_LE(loaded->bodyPoints.GetCount(), 100);
        // Whatever was read draws without reading past a list.
        loaded->Draw(&game.screen);
    }
}

} // namespace
