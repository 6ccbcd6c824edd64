/*
 * Checks loose items and the ball basket: the values each kind gets, bouncing and rolling, the
 * parachute, scoring, damage, collision rules, leaving the level and saving. The fixture loads the
 * art first, and items then come from the object creator and are initialised before use, while
 * baskets are built directly and given their variant. Tests set position, direction and speed by
 * hand and advance an item with Move or a full RunProcess tick, then read its state or the scores
 * recorded by the window.
 */
#include "Item.h"

#include "CombatTestGame.h"
#include "LevelManager.h"
#include "ObjectCreator.h"
#include "Parachute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace world_test;

namespace
{

class ItemTest : public ::testing::Test
{
protected:
    ItemTest()
    {
        game.AddLoadedSet("Stone", 3, 20, 20);
        game.AddLoadedSet("Crate", 1, 20, 20);
        game.AddLoadedSet("BasketBall", 1, 32, 32);
        game.AddLoadedSet("Basket", 1, 96, 112);
    }

    // Creates an item the way the game does and initialises it. Failures use EXPECT because ASSERT
    // returns void and cannot stand in a function with a result, so callers may get null.
    std::unique_ptr<CItem> Make(int kind)
    {
        std::unique_ptr<CBaseObject> made(CObjectCreator(&game).CreateItem(kind));
        std::unique_ptr<CItem> item(dynamic_cast<CItem*>(made.get()));
        EXPECT_NE(item, nullptr) << kind;
        if (item)
        {
            // Both pointers hold the same object until this release, and without it the item would
            // be deleted twice. If the cast fails, made still owns the object and frees it.
            made.release();
            EXPECT_EQ(item->Init(), 1);
        }
        return item;
    }

    // Velocity is stored as a direction and a separate speed, so the signed vertical part comes
    // from their product.
    static double VerticalSpeed(const CDynamicObject& object)
    {
        return (object.movementDirection * object.speed).y.ToDouble();
    }

    CCombatTestGame game;
};

TEST_F(ItemTest, EveryKindTakesItsColumn)
{
    struct Case
    {
        int kind;
        double radius, mass, inertia, health, restitution, friction;
        bool invulnerable;
    };
    // The stone's 20-pixel frame gives radius 20 / 4 - 2.
    const Case cases[] = {
        {ITEM_KIND_STONE, 3, 140, 55.78125 * 9, 1, 0.2, 0.3, true},
        {ITEM_KIND_CRATE, 5, 10, 420, 2500, 0.5, 0.5, false},
        {ITEM_KIND_BASKETBALL, 16, 5, 3, 2500, 0.9, 0.2, false},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CItem> item = Make(c.kind);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->type, OBJECT_TYPE_ITEM);
        EXPECT_TRUE(item->flags & 0x100) << "a loose item";
        EXPECT_NEAR(item->GetShapeBounds().width.ToDouble(), 2 * c.radius, 0.001) << c.kind;
        EXPECT_EQ(item->collisionMass, F(c.mass)) << c.kind;
        EXPECT_NEAR(item->collisionInertia.ToDouble(), c.inertia, 0.01) << c.kind;
        EXPECT_EQ(item->health, F(c.health)) << c.kind;
        EXPECT_NEAR(item->restitution.ToDouble(), c.restitution, 0.0001) << c.kind;
        EXPECT_NEAR(item->friction.ToDouble(), c.friction, 0.0001) << c.kind;
        EXPECT_EQ(item->invulnerable, c.invulnerable) << c.kind;
        EXPECT_EQ(item->scorePerHit, 2);
    }

    // Kinds outside the three are refused with 0.
    for (int kind : {0, 4, -1})
    {
        CItem item(&game);
        EXPECT_EQ(item.SelectVariant(kind), 0) << kind;
    }
    // This game has no art loaded. Stone, ball and basket then refuse their variant, while the
    // crate accepts it.
    CCombatTestGame bare;
    CItem stone(&bare), crate(&bare), ball(&bare);
    EXPECT_EQ(stone.SelectVariant(ITEM_KIND_STONE), 0);
    EXPECT_EQ(crate.SelectVariant(ITEM_KIND_CRATE), 1) << "a crate without art draws nothing";
    EXPECT_EQ(ball.SelectVariant(ITEM_KIND_BASKETBALL), 0);
    CBallBasket basket(&bare);
    EXPECT_EQ(basket.SelectVariant(1), 0);
}

TEST_F(ItemTest, ABasketballBouncesAtNineTenthsAndComesToRest)
{
    // Without gravity the bounce alone shows: 0.9 of the downward speed.
    game.combatWorld.gravity = V(0, 0);
    std::unique_ptr<CItem> ball = Make(ITEM_KIND_BASKETBALL);
    // The radius is 16, so the ball's lowest point is half a unit above the line and one move at
    // speed 100 carries it across.
    ball->position = V(0, 16.5);
    ball->speed = F(100);
    ball->movementDirection = V(0, -1);
    ball->Move();
    EXPECT_NEAR(VerticalSpeed(*ball), 0.9 * 100, 0.3);
    EXPECT_NEAR(ball->position.y.ToDouble(), 16, 0.001) << "lifted onto the line";
    EXPECT_EQ(ball->angularSpeed, F(0)) << "no spin from a square hit";

    // Dropped from 100 under gravity each bounce is lower, and at last it
    // lies still on the line.
    game.combatWorld.gravity = V(0, -500);
    // The centre rests at 16, so this is a drop of 100.
    ball->position = V(0, 116);
    ball->speed = F(0);
    std::vector<double> peaks;
    double highest = 0;
    bool rising = false;
    for (int tick = 0; tick < 33 * 30; tick++)
    {
        ball->RunProcess();
        const double vy = VerticalSpeed(*ball);
        // A peak is the highest point seen while rising, stored on the first tick that no longer
        // rises. The opening fall stores nothing because rising is still false.
        if (vy > 0)
        {
            rising = true;
            highest = std::max(highest, ball->position.y.ToDouble());
        }
        else if (rising)
        {
            peaks.push_back(highest);
            highest = 0;
            rising = false;
        }
    }
    // Stops here if there were too few bounces, since peaks[0] is read below.
    ASSERT_GE(peaks.size(), 3u);
    for (size_t i = 1; i < peaks.size(); i++)
        EXPECT_LT(peaks[i], peaks[i - 1]) << i;
    // Below 0.9 squared of the drop: the air brakes it a little too.
    EXPECT_LT(peaks[0], 16 + 100 * 0.81);
    EXPECT_GT(peaks[0], 16 + 100 * 0.7);
    EXPECT_EQ(VerticalSpeed(*ball), 0);
    EXPECT_NEAR(ball->position.y.ToDouble(), 16, 0.01);
}

TEST_F(ItemTest, ARollingHitSpinsTheItem)
{
    game.combatWorld.gravity = V(0, 0);
    std::unique_ptr<CItem> crate = Make(ITEM_KIND_CRATE);
    crate->position = V(0, 5.2);
    crate->speed = F(50);
    // With speed 50 this is 30 sideways and 40 down, which is why the sideways speed is compared
    // with 30 afterwards.
    crate->movementDirection = V(0.6, -0.8);
    crate->Move();
    // Friction at the bottom brakes x and turns it forwards (clockwise).
    EXPECT_LT((crate->movementDirection * crate->speed).x.ToDouble(), 30);
    EXPECT_LT(crate->angularSpeed, F(0));
}

// A parachute needs a crate marked as coming from the sky, moving down and high enough. The first
// tick lacks the downward motion, and the stone and the low crate below each miss another
// condition.
TEST_F(ItemTest, ACrateFromTheSkyParachutesUntilTheFirstHit)
{
    std::unique_ptr<CItem> crate = Make(ITEM_KIND_CRATE);
    crate->fallingFromTheSky = true;
    crate->position = V(0, 300);
    crate->RunProcess();
    EXPECT_FALSE(crate->parachuteInUse) << "not yet falling";
    crate->speed = F(10);
    crate->movementDirection = V(0, -1);
    crate->RunProcess();
    ASSERT_TRUE(crate->parachuteInUse);
    // Kept in a local so the parachute can still be examined after the hit, whatever the crate
    // does with its own pointer.
    CParachute* parachute = crate->parachute;
    ASSERT_NE(parachute, nullptr);

    // The collision pass asks through this function pointer, so it has to be set before it is
    // called.
    ASSERT_NE(LevelCollisionHooks().isFallingFromSky, nullptr);
    EXPECT_TRUE(LevelCollisionHooks().isFallingFromSky(crate.get())) << "the collision pass asks";
    crate->TakeHit(V(1, 0), F(5));
    EXPECT_FALSE(crate->fallingFromTheSky);
    EXPECT_FALSE(LevelCollisionHooks().isFallingFromSky(crate.get()));
    EXPECT_TRUE(parachute->destroyed);
    EXPECT_EQ(game.combatWindow.scores.size(), 1u);
    EXPECT_EQ(game.combatWindow.scores[0].points, 2);

    // A stone from the sky never opens one; low crates do not either.
    std::unique_ptr<CItem> stone = Make(ITEM_KIND_STONE);
    stone->fallingFromTheSky = true;
    stone->position = V(0, 300);
    stone->speed = F(10);
    stone->movementDirection = V(0, -1);
    stone->RunProcess();
    EXPECT_FALSE(stone->parachuteInUse);
    std::unique_ptr<CItem> low = Make(ITEM_KIND_CRATE);
    low->fallingFromTheSky = true;
    low->position = V(0, 15);
    low->speed = F(10);
    low->movementDirection = V(0, -1);
    low->RunProcess();
    EXPECT_FALSE(low->parachuteInUse);
    // Comes last because the parachute pointer is read further up.
    game.combatWorld.DeleteAllAdded();
}

TEST_F(ItemTest, HitsScoreTwoOutsideTheCratesAndCountdownModes)
{
    struct Case
    {
        int mode;
        int itemScore;
    };
    // Items score nothing in modes 3 and 5, while the basket scores 2 in all five modes tried.
    const Case cases[] = {{0, 2}, {2, 2}, {3, 0}, {4, 2}, {5, 0}};
    for (const Case& c : cases)
    {
        game.combatWindow.scores.clear();
        game.combatWindow.gameMode = c.mode;
        std::unique_ptr<CItem> ball = Make(ITEM_KIND_BASKETBALL);
        ball->position = V(10, 40);
        // A hit of strength 0 scores just like one of 300, so two hits give two entries.
        ball->TakeHit(V(0, 1), F(0));
        ball->TakeHit(V(0, 1), F(300));
        EXPECT_EQ(game.combatWindow.scores.size(), c.itemScore ? 2u : 0u) << c.mode;
        for (const auto& score : game.combatWindow.scores)
        {
            EXPECT_EQ(score.points, c.itemScore);
            EXPECT_EQ(score.x, F(10));
        }
        CBallBasket basket(&game);
        ASSERT_EQ(basket.SelectVariant(1), 1);
        game.combatWindow.scores.clear();
        basket.TakeHit(V(0, 1), F(10));
        ASSERT_EQ(game.combatWindow.scores.size(), 1u) << c.mode;
        EXPECT_EQ(game.combatWindow.scores[0].points, 2);
    }
}

TEST_F(ItemTest, AStoneCannotBeDestroyedACrateTakes2500)
{
    std::unique_ptr<CItem> stone = Make(ITEM_KIND_STONE);
    // The stone's health is just 1, so it is the invulnerable flag that saves it from 5000.
    stone->TakeDamage(F(5000), true, 0);
    EXPECT_FALSE(stone->destroyed);
    std::unique_ptr<CItem> crate = Make(ITEM_KIND_CRATE);
    // Damage adds up: 2499 leaves 1, and the next point brings health to exactly 0, which destroys
    // the crate.
    crate->TakeDamage(F(2499), true, 0);
    EXPECT_FALSE(crate->destroyed);
    crate->TakeDamage(F(1), true, 0);
    EXPECT_TRUE(crate->destroyed);
}

TEST_F(ItemTest, WhatAnItemCollidesWith)
{
    std::unique_ptr<CItem> stone = Make(ITEM_KIND_STONE);
    std::unique_ptr<CItem> ball = Make(ITEM_KIND_BASKETBALL);
    std::unique_ptr<CItem> crate = Make(ITEM_KIND_CRATE);
    CBallBasket basket(&game);
    ASSERT_EQ(basket.SelectVariant(1), 1);
    // Plain dynamic objects with just the type set are enough, since the type is what tells a worm
    // from a projectile here.
    CDynamicObject worm(&game);
    worm.type = OBJECT_TYPE_WORM;
    CDynamicObject shot(&game);
    shot.type = OBJECT_TYPE_PROJECTILE;
    EXPECT_TRUE(stone->CanCollideWith(&basket));
    EXPECT_TRUE(stone->CanCollideWith(&worm));
    EXPECT_FALSE(stone->CanCollideWith(&shot)) << "not an actor";
    EXPECT_TRUE(stone->CanCollideWith(ball.get()));
    EXPECT_FALSE(stone->CanCollideWith(crate.get())) << "a resting stone lies still";
    // Even the slowest motion ends the resting rule, which applied to the crate but not to the
    // ball or the basket.
    stone->speed = F(1);
    EXPECT_TRUE(stone->CanCollideWith(crate.get()));
    EXPECT_FALSE(basket.CanCollideWith(&worm));
    EXPECT_TRUE(basket.CanCollideWith(ball.get()));
    EXPECT_FALSE(basket.CanCollideWith(&shot));
    EXPECT_EQ(basket.shape.GetCount(), 12) << "the pole and its open cup";
}

TEST_F(ItemTest, ItemsRollingOffTheLevelGoOnceOnTheGround)
{
    struct Case
    {
        double x, y, vx;
        bool removed;
    };
    // The layout runs from -1000 to 1000; the crate's radius is 5, and
    // it rolls 0.3 in the tick.
    const Case cases[] = {
        {1004.7, 5, 10, true}, {1004.6, 5, 10, false},  {1005.5, 5, -10, false},
        {1005, 40, 10, false}, {-1004.7, 5, -10, true}, {-1005.5, 5, 10, false},
    };
    game.combatWorld.gravity = V(0, 0);
    for (const Case& c : cases)
    {
        std::unique_ptr<CItem> crate = Make(ITEM_KIND_CRATE);
        crate->position = V(c.x, c.y);
        // Speed is kept positive and the direction carries the sign.
        crate->speed = F(c.vx < 0 ? -c.vx : c.vx);
        crate->movementDirection = V(c.vx < 0 ? -1 : 1, 0);
        // With friction, drag and gravity at zero the crate moves exactly its speed for the tick.
        // Otherwise the cases a tenth apart could tip over.
        crate->groundFriction = F(0);
        crate->airDrag = F(0);
        crate->RunProcess();
        EXPECT_EQ(crate->removed, c.removed) << c.x << " " << c.y << " " << c.vx;
    }
}

TEST_F(ItemTest, SavedItemsAndBasketsComeBack)
{
    std::unique_ptr<CItem> crate = Make(ITEM_KIND_CRATE);
    crate->fallingFromTheSky = true;
    // Differs from the crate's usual 0.5, so a match in the copy proves that the value was read
    // and not left over from Init.
    crate->restitution = F(0.25);
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(crate->Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);
    std::unique_ptr<CItem> copy = Make(ITEM_KIND_CRATE);
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(copy->Serialize(in.get(), false), 1);
    // Reading must use up exactly what was written, or whatever follows in the same file would be
    // read from the wrong place.
    EXPECT_EQ(in->GetCurPos(), int(bytes.size()));
    EXPECT_TRUE(copy->fallingFromTheSky);
    EXPECT_EQ(copy->restitution, F(0.25));
    // With one byte missing the read must report 0 instead of accepting a partial item.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    std::unique_ptr<CMemoryFile> partial = ReadableFile(cut);
    std::unique_ptr<CItem> short_ = Make(ITEM_KIND_CRATE);
    EXPECT_EQ(short_->Serialize(partial.get(), false), 0);

    CBallBasket basket(&game);
    ASSERT_EQ(basket.SelectVariant(1), 1);
    basket.friction = F(0.75);
    std::unique_ptr<CMemoryFile> basketOut = WritableFile();
    ASSERT_EQ(basket.Serialize(basketOut.get(), true), 1);
    const std::vector<uint8_t> basketBytes = WrittenBytes(*basketOut);
    CBallBasket basketCopy(&game);
    // The copy gets its variant before reading, just as the basket that was saved did.
    ASSERT_EQ(basketCopy.SelectVariant(1), 1);
    std::unique_ptr<CMemoryFile> basketIn = ReadableFile(basketBytes);
    ASSERT_EQ(basketCopy.Serialize(basketIn.get(), false), 1);
    EXPECT_EQ(basketCopy.friction, F(0.75));
    EXPECT_EQ(basketIn->GetCurPos(), int(basketBytes.size()));
}

} // namespace
