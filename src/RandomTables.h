#pragma once
// Random numbers during play come from two tables filled once from rand()
// while the game loads; every draw reads the next entry. Each table has one
// shared read position that wraps with a mask and is never reset.

class CGameBase;

// Particle effects: 512 entries of 0..255.
extern int g_RandomTable[512];
extern int g_RandomTableIndex;
// Game logic: 1024 entries of 0..32767.
extern int g_GameRandomTable[1024];
extern int g_GameRandomTableIndex;

const int kRandomTableMask = 511;
const int kGameRandomTableMask = 1023;

// Fill the tables in index order; the read positions are left where they are.
void CreatePS2RandomsTable(CGameBase* game);
void CreateGameRandomsTable(CGameBase* game);

// One draw: the entry at the read position, which then moves on by one.
inline int ReadRandomTable()
{
    int value = g_RandomTable[g_RandomTableIndex & kRandomTableMask];
    g_RandomTableIndex = (g_RandomTableIndex + 1) & kRandomTableMask;
    return value;
}
inline int ReadGameRandomTable()
{
    int value = g_GameRandomTable[g_GameRandomTableIndex & kGameRandomTableMask];
    g_GameRandomTableIndex = (g_GameRandomTableIndex + 1) & kGameRandomTableMask;
    return value;
}

// Two draws at once: the entries at the position and after it; the
// position then moves on by two.
inline void ReadRandomTablePair(int& first, int& second)
{
    first = g_RandomTable[g_RandomTableIndex & kRandomTableMask];
    second = g_RandomTable[(g_RandomTableIndex + 1) & kRandomTableMask];
    g_RandomTableIndex = (g_RandomTableIndex + 2) & kRandomTableMask;
}
inline void ReadGameRandomTablePair(int& first, int& second)
{
    first = g_GameRandomTable[g_GameRandomTableIndex & kGameRandomTableMask];
    second = g_GameRandomTable[(g_GameRandomTableIndex + 1) & kGameRandomTableMask];
    g_GameRandomTableIndex = (g_GameRandomTableIndex + 2) & kGameRandomTableMask;
}
