/*
 * Turns the command line into a PlatformOptions and holds the fixed random seed for the rest of
 * the program. Parsing stops at the first mistake with a message and touches no global, so a
 * parsed seed takes effect only once it is passed to PlatformSetFixedSeed. A new switch that takes
 * a value belongs in the takesValue test, in the chain of branches and in the help text.
 */
#include "platform/Options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{

bool g_bFixedSeed = false;
unsigned g_nFixedSeed = 0;

bool ParseNumber(const char* text, unsigned long max, unsigned long* value)
{
    // strtoul itself would accept leading spaces and a sign, even turning "-1" into a huge number,
    // so the first character has to be a digit.
    if (!text || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    // Refuses overflow (errno), trailing text as in "12x", and numbers above max. The value is
    // written only on success.
    if (errno != 0 || *end != '\0' || v > max)
        return false;
    *value = v;
    return true;
}

} // namespace

bool PlatformParseOptions(int argc, const char* const* argv, PlatformOptions* options, std::string* error)
{
    *options = PlatformOptions();
    // Entry 0 is the program name. When a switch is repeated, the last one wins.
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool takesValue = arg == "--data" || arg == "--save-dir" || arg == "--frames" ||
                          arg == "--screenshot" || arg == "--input" || arg == "--fixed-seed";
        // Checked before the branches below, which use value without testing it for null. A
        // following switch counts as a value: "--data --headless" names a folder "--headless".
        if (takesValue && (!value || *value == '\0'))
        {
            *error = arg + " needs a value";
            return false;
        }
        unsigned long number = 0;
        if (arg == "--help" || arg == "-h")
            options->help = true;
        else if (arg == "--headless")
            options->headless = true;
        else if (arg == "--data")
            options->dataDir = value;
        else if (arg == "--save-dir")
            options->saveDir = value;
        else if (arg == "--screenshot")
            options->screenshot = value;
        else if (arg == "--input")
            options->inputFile = value;
        else if (arg == "--frames")
        {
            // Zero parses as a number but is refused here, while --fixed-seed accepts it. The
            // INT_MAX limit makes the conversion to int below exact.
            if (!ParseNumber(value, INT_MAX, &number) || number == 0)
            {
                *error = "--frames needs a whole number from 1 to " + std::to_string(INT_MAX);
                return false;
            }
            options->frames = int(number);
        }
        else if (arg == "--fixed-seed")
        {
            if (!ParseNumber(value, UINT_MAX, &number))
            {
                *error = "--fixed-seed needs a whole number from 0 to " + std::to_string(UINT_MAX);
                return false;
            }
            options->fixedSeed = true;
            options->seed = unsigned(number);
        }
        else
        {
            *error = "unknown switch: " + arg;
            return false;
        }
        // Steps over the value so that it is not read as a switch.
        if (takesValue)
            ++i;
    }
    return true;
}

const char* PlatformOptionsHelp()
{
    // One joined literal with static lifetime, so the caller must not free it.
    return "usage: tunnelrex [switches]\n"
           "  --data DIR          folder holding _game_iphone.pak (default: data/ beside the program)\n"
           "  --save-dir DIR      folder for settings and saved games\n"
           "                      (default: $XDG_DATA_HOME/tunnelrex/ or ~/.local/share/tunnelrex/)\n"
           "  --headless          no window: offscreen GL, dummy audio unless SDL_AUDIODRIVER is set\n"
           "  --frames N          run N frames on a virtual clock as fast as possible, then quit\n"
           "  --screenshot FILE   write the last frame, as seen, to FILE (PNG)\n"
           "  --input FILE        scripted events, one a line: \"frame action [x y]\" with the\n"
           "                      actions down, move, up (480x320 picture points), resign,\n"
           "                      active, background, foreground, quit; or \"frame key NAME\n"
           "                      down|up\" with the keys left, right, up, down, a, d, w, s\n"
           "                      (directions), enter, keypad-enter, space (select), escape,\n"
           "                      backspace (back); or \"frame shot FILE\": the frame\n"
           "                      last presented goes to FILE (PNG)\n"
           "  --fixed-seed N      seed the random tables with N\n"
           "  --help              this text\n";
}

bool PlatformFixedSeed(unsigned* seed)
{
    // seed may be null when only the answer matters, and it is left untouched when no seed is
    // fixed.
    if (g_bFixedSeed && seed)
        *seed = g_nFixedSeed;
    return g_bFixedSeed;
}

void PlatformSetFixedSeed(bool fixed, unsigned seed)
{
    g_bFixedSeed = fixed;
    g_nFixedSeed = seed;
}
