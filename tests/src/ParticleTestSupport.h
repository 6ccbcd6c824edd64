// Shared by the particle tests: a game whose images and effect files live in
// a scratch folder, seeded random tables, and a system made from effect text.
#pragma once
#include "ImageTestSupport.h"
#include "QuandelImageRotatorScaler.h"
#include "QuandelParticleSystem2.h"
#include "RandomTables.h"

#include <memory>
#include <string>

// Every particle draw reads `value`; the game table counts up from 0.
inline void SeedRandomTables(int value)
{
    for (int& entry : g_RandomTable)
        entry = value;
    for (int i = 0; i < 1024; ++i)
        g_GameRandomTable[i] = i;
    g_RandomTableIndex = 0;
    g_GameRandomTableIndex = 0;
}

// A white strip of `count` square cells of `cell` pixels, nearly opaque so
// that it keeps its alpha plane, as particle images do.
inline void WriteParticleStrip(CImageTestGame& game, const std::string& name, int cell, int count, int perRow)
{
    int rows = (count + perRow - 1) / perRow;
    WritePngFile(game.Image(name + ".png"), SolidImage(cell * perRow, cell * rows, 255, 255, 255, 250));
}

template <class Game> class TParticleFixture
{
public:
    TParticleFixture() : rotator(&game, 36000) { rotator.Initialize(); }

    // A system read from `text` as effect file `name`.
    std::unique_ptr<CQuandelParticleSystem2> Load(const std::string& text, int* result = nullptr,
                                                  const std::string& name = "test")
    {
        std::string file = "Effects\\" + name + ".pfd";
        WriteText(game.Path(file), text);
        auto system = std::make_unique<CQuandelParticleSystem2>(&game, &rotator);
        system->effectFileName = file.c_str();
        int ok = system->InitFromFile();
        if (result)
            *result = ok;
        return system;
    }

    Game game;
    CQuandelImageRotatorScaler rotator;
};
