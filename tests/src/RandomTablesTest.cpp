/*
 * Checks two tables of random numbers, one for particles and one for the game, that are filled
 * from std::rand and read in a ring through global positions. The tests cover the range of the
 * entries, the order in which they are filled, and how single and pair reads move a position past
 * the end. Filling a table and moving its position are independent, so the fixture does both
 * before each test.
 */
#include "RandomTables.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// The read positions are shared globals; each test starts from a known one.
class RandomTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::srand(12345);
        CreatePS2RandomsTable(nullptr);
        CreateGameRandomsTable(nullptr);
        // Set by hand because refilling the tables leaves the positions where the last test put
        // them.
        g_RandomTableIndex = 0;
        g_GameRandomTableIndex = 0;
    }
};

TEST_F(RandomTablesTest, EntriesLieInTheirRanges)
{
    int maxParticle = 0;
    int maxGame = 0;
    for (int v : g_RandomTable)
    {
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 255);
        maxParticle = std::max(maxParticle, v);
    }
    for (int v : g_GameRandomTable)
    {
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
        maxGame = std::max(maxGame, v);
    }
    // The whole range is used, not just its low part.
    EXPECT_GT(maxParticle, 200);
    EXPECT_GT(maxGame, 30000);
}

TEST_F(RandomTablesTest, FilledFromRandInIndexOrder)
{
    std::srand(777);
    CreateGameRandomsTable(nullptr);
    // The same seed replays the same sequence, so this passes only if filling takes one rand call
    // per entry, in ascending order. With a 31-bit rand, the shift by 16 keeps the top 15 bits:
    // 2147483647 becomes 32767.
    std::srand(777);
    for (int i = 0; i < 1024; i++)
        ASSERT_EQ(std::rand() >> 16, g_GameRandomTable[i]) << i;
}

TEST_F(RandomTablesTest, ReadPositionsWrap)
{
    struct Case
    {
        int start;
        int singleReads;
        int pairReads;
        int expectedIndex;
    };
    // A pair can straddle the end: from 1023 it takes entries 1023 and 0 and leaves the position
    // at 1, so the wrap has to happen between its two reads. 1024 single reads are a full lap and
    // end where they began.
    const Case gameCases[] = {
        {0, 1024, 0, 0}, {300, 1024, 0, 300}, {1023, 1, 0, 0}, {1022, 0, 1, 0}, {1023, 0, 1, 1}};
    for (const Case& c : gameCases)
    {
        g_GameRandomTableIndex = c.start;
        for (int i = 0; i < c.singleReads; i++)
            ReadGameRandomTable();
        for (int i = 0; i < c.pairReads; i++)
        {
            int a = 0;
            int b = 0;
            ReadGameRandomTablePair(a, b);
        }
        EXPECT_EQ(c.expectedIndex, g_GameRandomTableIndex) << c.start;
    }
    const Case particleCases[] = {{0, 511, 1, 1}, {0, 512, 0, 0}, {511, 0, 1, 1}};
    for (const Case& c : particleCases)
    {
        g_RandomTableIndex = c.start;
        for (int i = 0; i < c.singleReads; i++)
            ReadRandomTable();
        for (int i = 0; i < c.pairReads; i++)
        {
            int a = 0;
            int b = 0;
            ReadRandomTablePair(a, b);
        }
        EXPECT_EQ(c.expectedIndex, g_RandomTableIndex) << c.start;
    }
}

TEST_F(RandomTablesTest, ReadsReturnEntriesInTurn)
{
    g_GameRandomTableIndex = 1023;
    EXPECT_EQ(g_GameRandomTable[1023], ReadGameRandomTable());
    EXPECT_EQ(g_GameRandomTable[0], ReadGameRandomTable());
    g_RandomTableIndex = 511;
    // No entry is negative, so -1 shows up if an output is left unset.
    int a = -1;
    int b = -1;
    ReadRandomTablePair(a, b);
    EXPECT_EQ(g_RandomTable[511], a);
    EXPECT_EQ(g_RandomTable[0], b);
}

TEST_F(RandomTablesTest, RefillingKeepsTheReadPositions)
{
    // Neither value is zero, so a refill that reset a position would be noticed.
    g_RandomTableIndex = 17;
    g_GameRandomTableIndex = 900;
    CreatePS2RandomsTable(nullptr);
    CreateGameRandomsTable(nullptr);
    EXPECT_EQ(17, g_RandomTableIndex);
    EXPECT_EQ(900, g_GameRandomTableIndex);
}

} // namespace
