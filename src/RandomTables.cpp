/*
 * Fills both tables from the one rand() stream, keeping the high bits of each value, so the seed
 * and the order of the two calls decide their contents.
 */
#include "RandomTables.h"

#include <cstdlib>

// rand() spans 0..2^31-1 here, so the shifts leave 8 and 15 bits.
static_assert(RAND_MAX == 2147483647, "the table shifts expect a 31-bit rand()");

int g_RandomTable[512];
int g_RandomTableIndex = 0;
int g_GameRandomTable[1024];
int g_GameRandomTableIndex = 0;

void CreatePS2RandomsTable(CGameBase*)
{
    for (int& entry : g_RandomTable)
        entry = std::rand() >> 23;
}

void CreateGameRandomsTable(CGameBase*)
{
    for (int& entry : g_GameRandomTable)
        entry = std::rand() >> 16;
}
