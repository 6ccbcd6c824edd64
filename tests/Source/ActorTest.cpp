/*
 * Exercises CActor's damage, scoring, collisions, turning, sight and spawning against a test game
 * whose fake window records scores, kills and hidden tooltips. Time passes only when a test calls
 * RunProcess, one tick per call, so delays are measured by counting calls. The game lives for a
 * whole test, which is why table-driven tests clear the recorded results they check before each
 * row.
 */
#include "Actor.h"

#include "WorldTestGame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace world_test;

namespace
{

const int GAME_MODE_CAMPAIGN = 0;
// In this mode a hit scores nothing and a kill scores 1, in place of the actor's own points.
const int GAME_MODE_CRATES = 3;

class ActorTest : public ::testing::Test
{
protected:
    // An actor of the kind with 10.0 health, 5 points a hit and 20 more for
    // the kill.
    std::unique_ptr<CActor> MakeActor(int type = OBJECT_TYPE_ANIMAL, int variant = 1)
    {
        std::unique_ptr<CActor> actor(new CActor(&game));
        actor->type = type;
        actor->variant = variant;
        // Maximum and current health start equal, which lets a single Destroy kill the actor.
        actor->maxHealth = F(10);
        actor->health = F(10);
        actor->scorePerHit = 5;
        actor->scoreOnKill = 20;
        // The scoring test expects this position in the recorded scores.
        actor->position = V(30, 40);
        return actor;
    }

    // Reduces the recorded scores to their points, in the order they came, for comparison with a
    // plain list.
    std::vector<int> ScoredPoints() const
    {
        std::vector<int> points;
        for (const CFakePlayWindow::TScore& score : game.window.scores)
            points.push_back(score.points);
        return points;
    }

    // Actors keep a pointer to this game; as locals of the test bodies they are gone before the
    // fixture destroys it.
    CWorldTestGame game;
};

TEST_F(ActorTest, DeferredDamageAppliesAfterItsDelayAndTheLastOneWins)
{
    std::unique_ptr<CActor> actor = MakeActor();
    actor->TakeDamage(F(5), true, 3);
    // Replaces the pending 5 instead of adding to it, and restarts nothing else: after three ticks
    // health is 10 - 3 = 7, not 2.
    actor->TakeDamage(F(3), false, 3);
    EXPECT_EQ(actor->health, F(10));
    actor->RunProcess();
    actor->RunProcess();
    EXPECT_EQ(actor->health, F(10));
    actor->RunProcess();
    EXPECT_EQ(actor->health, F(7));
    EXPECT_EQ(actor->deferredDamage, F(0));
    // -1 means that no damage is waiting.
    EXPECT_EQ(actor->deferredDamageDelay, -1);
    // The replacing damage was not the worm's.
    EXPECT_TRUE(game.window.scores.empty());

    // The counterpart: one deferred hit by the worm scores its 5 points when it is applied.
    std::unique_ptr<CActor> hit = MakeActor();
    hit->TakeDamage(F(5), true, 3);
    for (int i = 0; i < 3; i++)
        hit->RunProcess();
    EXPECT_EQ(hit->health, F(5));
    EXPECT_EQ(ScoredPoints(), (std::vector<int>{5}));
}

TEST_F(ActorTest, DamageScoresByModeAndFlags)
{
    struct Case
    {
        const char* name;
        int mode;
        bool invulnerable;
        uint32_t flags;
        double damage;
        bool byWorm;
        double health;
        bool destroyed;
        std::vector<int> points;
        int kills;
    };
    // A worm's kill gives one score of 5 + 20 = 25, not two, and overkill stops at health 0.
    // Invulnerability saves the health but not the score. An underground actor, or one killed by
    // something else, dies without points and without counting as a kill.
    const Case cases[] = {
        {"a hit", GAME_MODE_CAMPAIGN, false, 0, 4, true, 6, false, {5}, 0},
        {"a kill", GAME_MODE_CAMPAIGN, false, 0, 10, true, 0, true, {25}, 1},
        {"overkill", GAME_MODE_CAMPAIGN, false, 0, 15, true, 0, true, {25}, 1},
        {"invulnerable still scores the hit", GAME_MODE_CAMPAIGN, true, 0, 15, true, 10, false, {5}, 0},
        {"a crate hit", GAME_MODE_CRATES, false, 0, 4, true, 6, false, {}, 0},
        {"a crate kill", GAME_MODE_CRATES, false, 0, 10, true, 0, true, {1}, 1},
        {"underground", GAME_MODE_CAMPAIGN, false, OBJECT_FLAG_UNDERGROUND, 10, true, 0, true, {}, 0},
        {"not the worm", GAME_MODE_CAMPAIGN, false, 0, 10, false, 0, true, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.window.scores.clear();
        game.window.killCounter = 0;
        game.window.gameMode = c.mode;
        std::unique_ptr<CActor> actor = MakeActor();
        actor->invulnerable = c.invulnerable;
        // Adds to the flags, so those set by the constructor survive.
        actor->flags |= c.flags;
        actor->TakeDamage(F(c.damage), c.byWorm, 0);
        EXPECT_EQ(actor->health, F(c.health));
        EXPECT_EQ(actor->destroyed, c.destroyed);
        // The damage animation runs for whoever survives, the invulnerable actor included.
        EXPECT_EQ(actor->takeDamageAnimationRunning, !c.destroyed);
        EXPECT_EQ(ScoredPoints(), c.points);
        EXPECT_EQ(game.window.killCounter, c.kills);
        for (const CFakePlayWindow::TScore& score : game.window.scores)
        {
            // Each score carries the actor's position, so it can appear where the hit happened.
            EXPECT_EQ(score.x, F(30));
            EXPECT_EQ(score.y, F(40));
            EXPECT_TRUE(score.byWorm);
        }
    }
}

TEST_F(ActorTest, KillsCountThroughTheScenarioFilter)
{
    struct Case
    {
        int filterType, filterVariant;
        int type, variant;
        bool counted;
    };
    // A filter type of 0 accepts every kind tried here and makes the variant irrelevant, as the
    // last row shows: 0/5 still counts a human of variant 3. With a type given, variant 0 accepts
    // any variant of it and another number must match exactly.
    const Case cases[] = {
        {0, 0, OBJECT_TYPE_HUMAN, 3, true},
        {OBJECT_TYPE_HUMAN, 0, OBJECT_TYPE_HUMAN, 3, true},
        {OBJECT_TYPE_HUMAN, 3, OBJECT_TYPE_HUMAN, 3, true},
        {OBJECT_TYPE_HUMAN, 2, OBJECT_TYPE_HUMAN, 3, false},
        {OBJECT_TYPE_TANK, 0, OBJECT_TYPE_HUMAN, 3, false},
        {0, 5, OBJECT_TYPE_HUMAN, 3, true},
    };
    for (const Case& c : cases)
    {
        game.window.killCounter = 0;
        game.window.killFilterType = c.filterType;
        game.window.killFilterVariant = c.filterVariant;
        std::unique_ptr<CActor> actor = MakeActor(c.type, c.variant);
        actor->TakeDamage(F(10), true, 0);
        EXPECT_EQ(game.window.killCounter, c.counted ? 1 : 0) << c.filterType << "/" << c.filterVariant;
    }
}

TEST_F(ActorTest, KillsByTheWormAdvanceAchievementsByKind)
{
    struct Case
    {
        int type, variant;
        std::vector<int> achievements;
    };
    // Most kinds here advance one achievement whatever the variant, but not all: plane 1 counts
    // and plane 2 does not, human 12 advances both 7 and 11, and a car advances none.
    const Case cases[] = {
        {OBJECT_TYPE_TANK, 1, {5}},  {OBJECT_TYPE_HELICOPTER, 2, {4}},    {OBJECT_TYPE_PLANE, 1, {6}},
        {OBJECT_TYPE_PLANE, 2, {}},  {OBJECT_TYPE_FLYING_SAUCER, 1, {3}}, {OBJECT_TYPE_ANIMAL, 4, {8}},
        {OBJECT_TYPE_HUMAN, 1, {7}}, {OBJECT_TYPE_HUMAN, 12, {7, 11}},    {OBJECT_TYPE_CAR, 1, {}},
    };
    for (const Case& c : cases)
    {
        game.achievements.clear();
        std::unique_ptr<CActor> actor = MakeActor(c.type, c.variant);
        // 4 of 10 health is only a hit and must advance nothing; the 6 that follow bring health to
        // exactly 0 and make the kill.
        actor->TakeDamage(F(4), true, 0);
        EXPECT_TRUE(game.achievements.empty());
        actor->TakeDamage(F(6), true, 0);
        EXPECT_EQ(game.achievements, c.achievements) << c.type << "/" << c.variant;
    }
}

// Destroy works by dealing the actor's maximum health as ordinary damage, so its outcome depends
// on the current health.
TEST_F(ActorTest, DestroyGoesThroughTheDamagePath)
{
    std::unique_ptr<CActor> noHealth = MakeActor();
    // With a maximum of 0 there is no damage to deal, and the actor survives.
    noHealth->maxHealth = F(0);
    noHealth->Destroy(true);
    EXPECT_FALSE(noHealth->destroyed);

    std::unique_ptr<CActor> sturdy = MakeActor();
    // More health than the maximum also survives: 30 - 10 leaves 20.
    sturdy->health = F(30);
    sturdy->Destroy(true);
    EXPECT_FALSE(sturdy->destroyed);
    EXPECT_EQ(sturdy->health, F(20));

    std::unique_ptr<CActor> actor = MakeActor();
    actor->Destroy(true);
    EXPECT_TRUE(actor->destroyed);
    EXPECT_TRUE(actor->destroyedByWorm);
    EXPECT_EQ(game.window.killCounter, 1);
}

TEST_F(ActorTest, DamageHidesTheDamageTooltipOnceItsTimeIsUp)
{
    struct Case
    {
        int shown;
        int timer;
        int learned;
        bool byWorm;
        bool hidden;
    };
    // The tooltip is hidden when number 3 is showing, its timer is 0 or below and 3 is not the
    // learned one. Who dealt the damage makes no difference. The last three rows each break one of
    // these conditions.
    const Case cases[] = {
        {3, 0, -1, true, true},  {3, 0, -1, false, true}, {3, -4, -1, true, true},
        {3, 1, -1, true, false}, {3, 0, 3, true, false},  {2, 0, -1, true, false},
    };
    for (const Case& c : cases)
    {
        game.window.hiddenTooltips.clear();
        game.window.shownTooltip = c.shown;
        game.window.tooltipTimer = c.timer;
        game.learnedTooltip = c.learned;
        std::unique_ptr<CActor> actor = MakeActor();
        actor->TakeDamage(F(1), c.byWorm, 0);
        EXPECT_EQ(game.window.hiddenTooltips, c.hidden ? std::vector<int>{3} : std::vector<int>{})
            << c.shown << " " << c.timer << " " << c.learned;
    }
    // A deferred damage reaches it only when it applies.
    game.window.hiddenTooltips.clear();
    game.window.shownTooltip = 3;
    game.window.tooltipTimer = 0;
    game.learnedTooltip = -1;
    std::unique_ptr<CActor> actor = MakeActor();
    // With a delay of 2 and no tick run, the damage is still waiting, so the tooltip stays.
    actor->TakeDamage(F(1), true, 2);
    EXPECT_TRUE(game.window.hiddenTooltips.empty());
}

TEST_F(ActorTest, WithoutAGameplayWindowDamageStillHurts)
{
    // The fake window object still exists but the game no longer offers it, so its empty records
    // show that nothing was reported there.
    game.hasWindow = false;
    std::unique_ptr<CActor> actor = MakeActor();
    actor->TakeDamage(F(10), true, 0);
    EXPECT_TRUE(actor->destroyed);
    EXPECT_TRUE(game.window.scores.empty());
    EXPECT_EQ(game.window.killCounter, 0);
}

TEST_F(ActorTest, RecentCollisionsBlockForTheirTicks)
{
    struct Case
    {
        int type;
        int blockedTicks;
    };
    // A water stream may hit again after 3 ticks, a car after 25.
    const Case cases[] = {{OBJECT_TYPE_WATER_STREAM, 3}, {OBJECT_TYPE_CAR, 25}};
    for (const Case& c : cases)
    {
        std::unique_ptr<CActor> actor = MakeActor();
        CDynamicObject other(&game);
        other.type = c.type;
        EXPECT_TRUE(actor->CanCollideWith(&other));
        actor->CollisionOccured(&other);
        int ticks = 0;
        // The limit of 100 ticks turns a block that does not expire into a failed check instead of
        // an endless loop.
        while (!actor->CanCollideWith(&other) && ticks < 100)
        {
            actor->RunProcess();
            ticks++;
        }
        EXPECT_EQ(ticks, c.blockedTicks) << c.type;
        // The entry must leave the list when its block ends, or the list would grow with every
        // collision.
        EXPECT_EQ(actor->recentCollisions.GetCount(), 0);
    }
}

TEST_F(ActorTest, ADeletedCollisionPartnerLeavesNoEntry)
{
    std::unique_ptr<CActor> actor = MakeActor();
    std::unique_ptr<CDynamicObject> helicopter(new CDynamicObject(&game));
    CDynamicObject stone(&game);
    actor->CollisionOccured(helicopter.get());
    actor->CollisionOccured(&stone);
    // The helicopter collides again after the stone, so its deletion has to clear whatever both
    // collisions recorded and keep the stone's entry.
    actor->CollisionOccured(helicopter.get());
    helicopter.reset();
    ASSERT_EQ(actor->recentCollisions.GetCount(), 1);
    EXPECT_EQ(actor->recentCollisions[0].object, &stone);
    // 30 ticks are more than the stone's block lasts.
    for (int i = 0; i < 30; i++)
        actor->RunProcess();
    EXPECT_EQ(actor->recentCollisions.GetCount(), 0);

    // And the other way round: the actor goes first.
    std::unique_ptr<CDynamicObject> rock(new CDynamicObject(&game));
    std::unique_ptr<CActor> bird = MakeActor(OBJECT_TYPE_BIRD);
    bird->CollisionOccured(rock.get());
    // The bird is destroyed while the rock still lives; destroying the rock afterwards must not
    // reach back into the bird. There is no value to check, only that both deletions complete.
    bird.reset();
    rock.reset();
}

TEST_F(ActorTest, OrientationMirrorsBothShapes)
{
    std::unique_ptr<CActor> actor = MakeActor();
    // The first point lies off the axis at x = 10, so mirroring shows as -10.
    const TVector2D_16 body[3] = {V(10, 0), V(0, 5), V(0, -5)};
    actor->SetShape(body, 3);
    actor->lineOfSightWidth = F(50);
    actor->lineOfSightHeight = F(30);
    actor->lineOfSightBackOffset = F(10);
    actor->lineOfSightDepth = F(5);
    actor->SetupLineOfSight();
    // Orientation 2 is refused: the game is marked finished, while the flags and the shape stay as
    // they were.
    actor->ChangeOrientation(2);
    EXPECT_TRUE(game.IsFinished());
    EXPECT_EQ(actor->drawFlags, 0);
    EXPECT_EQ(actor->shape.GetPoint(0), V(10, 0));
    actor->ChangeOrientation(1);
    EXPECT_EQ(actor->drawFlags, 1);
    EXPECT_EQ(actor->shape.GetPoint(0), V(-10, 0));
    // The sight box starts 10 behind the actor, at x = -10, so its mirrored first point is at 10.
    EXPECT_EQ(actor->lineOfSight.shape.GetPoint(0).x, F(10));
    // Asking for the current orientation again must not mirror the shape back.
    actor->ChangeOrientation(1);
    EXPECT_EQ(actor->shape.GetPoint(0), V(-10, 0));
}

TEST_F(ActorTest, TurningWaitsForItsCooldown)
{
    std::unique_ptr<CActor> actor = MakeActor();
    // This interval becomes a cooldown of 16 ticks, as checked below.
    actor->turnInterval = F(0.5);
    actor->Turn();
    EXPECT_EQ(actor->drawFlags, 1);
    EXPECT_EQ(actor->turnCooldown, 16);
    // Comes during the cooldown and is ignored, so the actor keeps facing the same way.
    actor->Turn();
    EXPECT_EQ(actor->drawFlags, 1);
    // Exactly the cooldown's length; the next Turn is accepted and restores the first orientation.
    for (int i = 0; i < 16; i++)
        actor->RunProcess();
    EXPECT_EQ(actor->turnCooldown, 0);
    actor->Turn();
    EXPECT_EQ(actor->drawFlags, 0);
}

TEST_F(ActorTest, LineOfSightIsABoxAtAbsoluteHeights)
{
    std::unique_ptr<CActor> actor = MakeActor();
    actor->position = V(100, 40);
    actor->lineOfSightWidth = F(50);
    actor->lineOfSightHeight = F(30);
    actor->lineOfSightBackOffset = F(10);
    actor->lineOfSightDepth = F(5);
    // The box is built from the four fields above, so they have to be set first.
    EXPECT_EQ(actor->SetupLineOfSight(), 1);
    // x from 90 to 140, y from -5 up to 25, whatever the actor's y.
    const TRect2D_16 box = actor->lineOfSight.GetBoundingRect();
    // The back edge is 100 - 10 = 90, and the width of 50 takes the box to 140. The rectangle's y
    // is its upper edge, 30 - 5 = 25, and the negative height leads down to -5.
    EXPECT_EQ(box.x, F(90));
    EXPECT_EQ(box.width, F(50));
    EXPECT_EQ(box.y, F(25));
    EXPECT_EQ(box.height, F(-30));

    struct Case
    {
        TVector2D_16 at;
        bool seen;
    };
    // The squares reach 2 to each side. At 141 one spans 139 to 143 and still overlaps the edge at
    // 140; at 160 it is clear of it. At y 40 its lower side is 38, above the box's top of 25,
    // although the actor itself stands at 40.
    const Case cases[] = {{V(120, 10), true}, {V(141, 10), true}, {V(160, 10), false}, {V(120, 40), false}};
    for (const Case& c : cases)
    {
        CObjectWithShape other(&game);
        const TVector2D_16 square[4] = {V(-2, 2), V(2, 2), V(2, -2), V(-2, -2)};
        other.SetShape(square, 4);
        other.position = c.at;
        EXPECT_EQ(actor->HasLineOfSightTo(&other), c.seen) << c.at.x.ToDouble() << ", " << c.at.y.ToDouble();
    }
    EXPECT_FALSE(actor->HasLineOfSightTo(nullptr));
    CObjectWithShape shapeless(&game);
    EXPECT_FALSE(actor->HasLineOfSightTo(&shapeless));
    // A null target or one without a shape is an ordinary "no", not an error that finishes the
    // game.
    EXPECT_FALSE(game.IsFinished());
}

TEST_F(ActorTest, SpawningComesHalfwayInFromBeyondTheScreenEdge)
{
    game.m_nScreenWidth = 480;
    // The screen spans world x 220 .. 700.
    game.window.camera.m_vCamera = V(-220, 160);
    game.world.surfaceY = F(2);
    struct Case
    {
        double pointX;
        int side;
        double x;
        int facing;
    };
    // A point beyond the edge moves halfway to it: (900 + 700) / 2 = 800 and (-900 + 220) / 2 =
    // -340. Points inside the screen, 650 and 300, stay. The body width of 12 is then added
    // outwards, to the right for side 2 and to the left for side 0, and the actor faces away from
    // the side it came from.
    const Case cases[] = {
        {900, 2, 800 + 12, 1},
        {650, 2, 650 + 12, 1},
        {-900, 0, -340 - 12, 0},
        {300, 0, 300 - 12, 0},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CActor> actor = MakeActor();
        actor->bodyWidth = F(12);
        actor->spawnHeight = F(7);
        SpawnPoint point = {F(c.pointX), F(0), c.side};
        EXPECT_EQ(actor->SpawnAt(&point), 1);
        EXPECT_EQ(actor->position.x, F(c.x)) << c.pointX;
        // The surface at 2 plus the spawn height of 7; the spawn point's own y of 0 plays no part.
        EXPECT_EQ(actor->position.y, F(9));
        EXPECT_EQ(actor->drawFlags, c.facing);
    }
}

TEST_F(ActorTest, HitsPlayTheirAnimationOnlyWhileAlive)
{
    std::unique_ptr<CActor> actor = MakeActor();
    // A hit of zero damage starts no animation.
    actor->TakeHit(V(1, 0), F(0));
    EXPECT_FALSE(actor->takeHitAnimationRunning);
    actor->TakeHit(V(1, 0), F(3));
    EXPECT_TRUE(actor->takeHitAnimationRunning);
    // Shortens the running animation by hand: it survives the first tick and ends on the second.
    actor->takeHitTimer = 2;
    actor->RunProcess();
    EXPECT_TRUE(actor->takeHitAnimationRunning);
    actor->RunProcess();
    EXPECT_FALSE(actor->takeHitAnimationRunning);

    std::unique_ptr<CActor> dead = MakeActor();
    // With no health left, even a hit of 3 starts nothing.
    dead->health = F(0);
    dead->TakeHit(V(1, 0), F(3));
    EXPECT_FALSE(dead->takeHitAnimationRunning);
}

} // namespace
