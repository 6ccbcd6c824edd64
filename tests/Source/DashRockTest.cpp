// Dash rocks: one frame and outline per kind, the damage of a contact,
// the armed flag in the save record.
#include "DashRock.h"

#include "CombatTestGame.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace world_test;

namespace
{

// Kinds 0 to 4 select their own variant. Kinds outside that range, such as 5, 9 and -1, fall back
// to variant 0 with its outline and frame.
TEST(DashRock, EachKindHasItsOutlineAndFrame)
{
    CCombatTestGame game;
    CSpriteSet* rocks = game.AddLoadedSet("DashRocks", 5, 72, 84);
    struct Case
    {
        int kind;
        int variant;
        double width;
        double height;
    };
    // Bounds of the outlines: x from the least to the greatest point.
    const Case cases[] = {
        {0, 0, 71, 83}, {1, 1, 71, 79}, {2, 2, 73, 74}, {3, 3, 72, 69},
        {4, 4, 66, 61}, {5, 0, 71, 83}, {9, 0, 71, 83}, {-1, 0, 71, 83},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        CDashRock rock(&game);
        EXPECT_EQ(rock.type, OBJECT_TYPE_DASH_ROCK);
        EXPECT_TRUE(rock.armed);
        EXPECT_EQ(rock.GetDamage(), F(500));
        ASSERT_EQ(rock.SelectVariant(c.kind), 1);
        EXPECT_EQ(rock.variant, c.variant);
        EXPECT_EQ(rock.GetShapeBounds().width, F(c.width));
        EXPECT_EQ(rock.GetShapeBounds().height, F(c.height));
        rock.position = V(0, 0);
        // Cleared so that the last recorded call can only come from this rock's drawing.
        game.drawer.Clear();
        rock.PreDraw(&game.screen);
        rock.Draw(&game.screen);
        ASSERT_FALSE(game.drawer.calls.empty());
        EXPECT_EQ(game.drawer.calls.back().source, rocks->frames[c.variant]);
    }
}

// Without the DashRocks set among the loaded ones, SelectVariant reports 0 even for a valid kind.
TEST(DashRock, NeedsItsPreloadedSet)
{
    CCombatTestGame game;
    CDashRock rock(&game);
    EXPECT_EQ(rock.SelectVariant(2), 0);
}

TEST(DashRock, ADisarmedRockStaysDisarmedAfterASave)
{
    CCombatTestGame game;
    game.AddLoadedSet("DashRocks", 5, 72, 84);
    CDashRock rock(&game);
    ASSERT_EQ(rock.SelectVariant(3), 1);
    // A new rock is armed, so a copy that reads back as disarmed must have taken the flag from the
    // record.
    rock.armed = false;
    rock.position = V(300, 12);
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(rock.Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);
    CDashRock copy(&game);
    ASSERT_EQ(copy.SelectVariant(3), 1);
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(copy.Serialize(in.get(), false), 1);
    // The read must end exactly at the end of the record. Stopping short or running over would put
    // whatever follows in a save out of step.
    EXPECT_EQ(in->GetCurPos(), int(bytes.size()));
    EXPECT_FALSE(copy.armed);
    EXPECT_EQ(copy.position, V(300, 12));

    // Capture starts after the good round trip, so the message found below belongs to the
    // shortened record. One missing byte is enough for Serialize to return 0.
    ScopedLogCapture log;
    CDashRock cut(&game);
    std::unique_ptr<CMemoryFile> shortFile =
        ReadableFile(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    EXPECT_EQ(cut.Serialize(shortFile.get(), false), 0);
    EXPECT_NE(log.All().find("record cut short"), std::string::npos);
}

} // namespace
