// The program's command-line switches. They serve testing and looking at the
// game; they add nothing to the game itself.
#pragma once

#include <string>

struct PlatformOptions
{
    std::string dataDir;    // --data DIR: the folder holding the resource pack
    std::string saveDir;    // --save-dir DIR: settings and saved games
    bool headless = false;  // --headless: no window, offscreen GL, dummy audio
    int frames = 0;         // --frames N: N frame callbacks on a virtual clock, then quit
    std::string screenshot; // --screenshot FILE.png: the last frame as seen
    std::string inputFile;  // --input FILE: scripted touches and lifecycle events
    bool fixedSeed = false; // --fixed-seed N: seed the random tables with N
    unsigned seed = 0;
    bool help = false; // --help
};

// Answers false with a message for an unknown switch or a bad value.
bool PlatformParseOptions(int argc, const char* const* argv, PlatformOptions* options, std::string* error);

const char* PlatformOptionsHelp();

// The seed given with --fixed-seed, for the game's random set-up; false when
// the randoms should be seeded from the time as usual.
bool PlatformFixedSeed(unsigned* seed);
void PlatformSetFixedSeed(bool fixed, unsigned seed);
