// The worm's fire ball: its strength from the upgrade, where it leaves the
// level, the explosion of a hit, and the save record.
#include "FireBall.h"

#include "CombatTestGame.h"
#include "LogCapture.h"
#include "ObjectCreator.h"

#include <gtest/gtest.h>

using namespace world_test;

namespace
{

class FireBallTest : public ::testing::Test
{
protected:
    FireBallTest()
    {
        // One 14 x 14 frame; the strength test expects the ball's shape to be 14 wide, so it
        // depends on this size.
        game.AddLoadedSet("fireball", 1, 14, 14);
        TRect2D_16& layout = game.combatWorld.layoutRect;
        layout.x = F(0);
        // Level y grows upwards, so the height is negative: the layout runs from 300 at the top
        // down to 300 - 600 = -300. The limits in the leaving test follow from these numbers.
        layout.y = F(300);
        layout.width = F(1000);
        layout.height = F(-600);
    }
    std::unique_ptr<CFireBall> Make()
    {
        std::unique_ptr<CFireBall> ball(
            dynamic_cast<CFireBall*>(creator.CreateObject(OBJECT_TYPE_FIREBALL, 3)));
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method returns a pointer. A null ball therefore reaches the caller.
        EXPECT_NE(ball, nullptr);
        if (ball)
        {
            EXPECT_EQ(ball->Init(), 1);
        }
        return ball;
    }

    CCombatTestGame game;
    CObjectCreator creator{&game};
};

TEST_F(FireBallTest, StrengthIsTheWholeFireBallUpgradeValue)
{
    struct Case
    {
        const char* name;
        bool world;
        std::vector<double> row;
        int level;
        int strength;
    };
    // The level picks an entry of the row and the fraction is cut off: level 1 of 12.9, 20.7, 35
    // gives 20. Level 7 lies past the end and takes the last entry, 35. Without a world the first
    // entry counts, although the level is 1.
    const Case cases[] = {
        {"no level", false, {10, 20.7, 35}, 1, 10},        {"no upgrade row", true, {}, 0, 0},
        {"base level", true, {12.9, 20.7, 35}, 0, 12},     {"bought level", true, {12.9, 20.7, 35}, 1, 20},
        {"beyond the row", true, {12.9, 20.7, 35}, 7, 35},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.hasWorld = c.world;
        // The cases share one game, so the previous row must go first or push_back would extend
        // it.
        game.upgradeValues[4].clear();
        for (double v : c.row)
            game.upgradeValues[4].push_back(F(v));
        game.upgradeLevels[4] = c.level;
        std::unique_ptr<CFireBall> ball = Make();
        ASSERT_NE(ball, nullptr);
        EXPECT_EQ(ball->type, OBJECT_TYPE_FIREBALL);
        EXPECT_EQ(ball->variant, 0);
        EXPECT_EQ(ball->strength, c.strength);
        EXPECT_EQ(ball->GetShapeBounds().width.ToInt(), 14);
    }
    // This comes last because the cases above need the sprite set; without it the creator returns
    // null.
    game.sprites.DestroySpriteSets();
    EXPECT_EQ(creator.CreateObject(OBJECT_TYPE_FIREBALL, 0), nullptr);
}

// Beyond the sides by 7, but already 7 inside the top and bottom.
TEST_F(FireBallTest, LeavesSevenBeyondTheSidesAndSevenInsideTopAndBottom)
{
    struct Case
    {
        double x, y;
        bool removed;
    };
    // The limits themselves already remove the ball: 0 - 7 = -7 and 1000 + 7 = 1007 at the sides,
    // 300 - 7 = 293 and -300 + 7 = -293 at the top and bottom.
    const Case cases[] = {
        {-6.9, 0, false},    {-7, 0, true},    {1006.9, 0, false},   {1007, 0, true},
        {500, 292.9, false}, {500, 293, true}, {500, -292.9, false}, {500, -293, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        std::unique_ptr<CFireBall> ball = Make();
        ball->position = V(c.x, c.y);
        ball->RunProcess();
        EXPECT_EQ(ball->removed, c.removed);
        // Leaving the level marks the ball removed but does not put it in the destroyed state of a
        // hit.
        EXPECT_FALSE(ball->destroyed);
    }
}

TEST_F(FireBallTest, AHitExplodesForSixteenTicksWhileTheTrailGoesOn)
{
    std::unique_ptr<CFireBall> ball = Make();
    ball->position = V(100, 50);
    ball->movementDirection = V(1, 0);
    ball->speed = F(400);
    ball->RunProcess();
    EXPECT_GT(ball->position.x, F(100));
    // Taken as a copy, since the loop below compares the ball's later positions with it.
    const TVector2D_16 hit = ball->position;
    ball->DestroyWithExplosion();
    EXPECT_TRUE(ball->destroyed);
    EXPECT_EQ(game.sounds, std::vector<int>{13});
    EXPECT_TRUE(game.combatWorld.chainTimers.empty());
    EXPECT_TRUE(game.combatWorld.explosions.empty());
    EXPECT_EQ(ball->destructionCounter, 16);

    // Fifteen ticks here and one after the loop use up the counter of 16.
    for (int tick = 0; tick < 15; tick++)
    {
        SCOPED_TRACE(tick);
        game.drawer.Clear();
        game.bursts.clear();
        ball->Draw(&game.screen);
        ASSERT_EQ(game.bursts.size(), 1u);
        EXPECT_EQ(game.bursts[0].effect, GAME_EFFECT_FIREBALL);
        EXPECT_EQ(game.bursts[0].count, 3);
        // The raw value divided by 256 is the whole frame, so a raw 600 means frame 2. From frame
        // 4 on just the trail burst is checked.
        const int frame = ball->explosionFrame.Raw() / 256;
        if (frame < 4)
        {
            ASSERT_EQ(game.drawer.calls.size(), 1u);
            const CRecordingObjectDrawer::TCall& call = game.drawer.calls[0];
            EXPECT_EQ(call.operation, CRecordingObjectDrawer::Op_RotatedBitmapAdditive);
            EXPECT_EQ(call.source, game.explosions->frames[frame]);
            EXPECT_EQ(call.scale, F(0.75));
            EXPECT_EQ(call.x, (F(240) + hit.x).ToFixed());
            // Screen y runs downwards, so the level's y is subtracted: a hit at y 50 is drawn at
            // 160 - 50 + 10 = 120.
            EXPECT_EQ(call.y, (F(160) - hit.y + F(10)).ToFixed());
        }
        ball->RunProcess();
        EXPECT_EQ(ball->position, hit);
        EXPECT_FALSE(ball->removed);
    }
    ball->RunProcess();
    EXPECT_TRUE(ball->removed);
}

TEST_F(FireBallTest, ASavedFireBallKeepsItsStrength)
{
    // A fresh ball gets 40 from this row while the saved one holds 77, so finding 77 in the copy
    // proves that it came from the record.
    game.upgradeValues[4] = {F(40)};
    std::unique_ptr<CFireBall> ball = Make();
    ball->strength = 77;
    ball->position = V(5, 6);
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(ball->Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);
    std::unique_ptr<CFireBall> copy = Make();
    EXPECT_EQ(copy->strength, 40);
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(copy->Serialize(in.get(), false), 1);
    EXPECT_EQ(in->GetCurPos(), int(bytes.size()));
    EXPECT_EQ(copy->strength, 77);
    EXPECT_EQ(copy->position, V(5, 6));

    ScopedLogCapture log;
    // One byte short is enough for the load to return 0 and log the cut record.
    std::unique_ptr<CMemoryFile> cut = ReadableFile(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    EXPECT_EQ(Make()->Serialize(cut.get(), false), 0);
    EXPECT_NE(log.All().find("record cut short"), std::string::npos);
}

} // namespace
