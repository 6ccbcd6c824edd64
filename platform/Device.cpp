/*
 * Keeps the device facts in four file-level variables and hands them out through plain functions.
 * The screen and status bar go out by reference, so callers change the shared state directly,
 * while the idle timer and version go through setters. Version comparison stands apart: it reads
 * its two arguments only, not the stored version.
 */
#include "platform/Device.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

PlatformScreen g_Screen;
PlatformStatusBar g_StatusBar;
bool g_bIdleTimerDisabled = false;
std::string g_SystemVersion = "4.3";

// Reads one dotted component and moves past its dot.
long NextVersionPart(const char*& p)
{
    // At the end of the string p stays put and the part counts as 0, which makes "4" equal to
    // "4.0".
    if (*p == '\0')
        return 0;
    char* end = nullptr;
    long value = std::strtol(p, &end, 10);
    if (end == p)
        value = 0;
    p = end;
    // Text after the digits is skipped, so "3b2.1" yields 3 and then 1.
    while (*p != '\0' && *p != '.')
        ++p;
    if (*p == '.')
        ++p;
    return value;
}

} // namespace

PlatformScreen& PlatformMainScreen()
{
    return g_Screen;
}

bool PlatformSelectScreenProfile(const char* name)
{
    struct Profile
    {
        const char* name;
        int width, height;
        double scale;
    };
    static const Profile profiles[] = {
        {"iphone", 320, 480, 1.0},
        {"retina", 320, 480, 2.0},
        {"ipad", 768, 1024, 1.0},
    };
    for (const Profile& p : profiles)
    {
        if (std::strcmp(p.name, name) != 0)
            continue;
        // Starting from a fresh screen also sets answersScale back to true.
        g_Screen = PlatformScreen();
        g_Screen.boundsWidth = g_Screen.appFrameWidth = p.width;
        g_Screen.boundsHeight = g_Screen.appFrameHeight = p.height;
        g_Screen.scale = p.scale;
        return true;
    }
    return false;
}

PlatformStatusBar& PlatformMainStatusBar()
{
    return g_StatusBar;
}

void PlatformSetIdleTimerDisabled(bool disabled)
{
    g_bIdleTimerDisabled = disabled;
}

bool PlatformIsIdleTimerDisabled()
{
    return g_bIdleTimerDisabled;
}

const char* PlatformSystemVersion()
{
    // The pointer holds only until the stored version is next changed or reset.
    return g_SystemVersion.c_str();
}

void PlatformSetSystemVersion(const char* version)
{
    g_SystemVersion = version ? version : "";
}

int PlatformCompareVersions(const char* a, const char* b)
{
    // Runs until both strings end: "4.3" against "4.3.1" compares 4 with 4, 3 with 3, then 0 with
    // 1, and gives -1.
    while (*a != '\0' || *b != '\0')
    {
        long x = NextVersionPart(a);
        long y = NextVersionPart(b);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void PlatformResetDevice()
{
    g_Screen = PlatformScreen();
    g_StatusBar = PlatformStatusBar();
    g_bIdleTimerDisabled = false;
    g_SystemVersion = "4.3";
}
