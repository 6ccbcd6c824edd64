// The phone's device facts as the stand-in reports them: the main screen,
// the status bar, the idle timer and the system version.
#pragma once

struct PlatformScreen
{
    // Portrait points; the application frame equals the bounds because the
    // status bar is hidden from the start.
    int boundsWidth = 320;
    int boundsHeight = 480;
    int appFrameWidth = 320;
    int appFrameHeight = 480;
    double scale = 1.0;
    bool answersScale = true; // the screen knows the "scale" selector
};

// The one main screen. Tests and --profile-like switches change it before
// the view is made.
PlatformScreen& PlatformMainScreen();

// Named device profiles: "iphone" (320x480 @1), "retina" (320x480 @2),
// "ipad" (768x1024 @1). Answers false for an unknown name.
bool PlatformSelectScreenProfile(const char* name);

struct PlatformStatusBar
{
    int orientation = 1; // 1 portrait, 3 landscape right, 4 landscape left
    bool hidden = true;
    bool lastChangeAnimated = false;
};

PlatformStatusBar& PlatformMainStatusBar();

// The system idle timer (screen dimming); only recorded here.
void PlatformSetIdleTimerDisabled(bool disabled);
bool PlatformIsIdleTimerDisabled();

// The system version string ("4.3" unless a test pins another one).
const char* PlatformSystemVersion();
void PlatformSetSystemVersion(const char* version);

// Numeric comparison of dotted version strings ("4.10" > "4.1" > "4.0"):
// -1 when a is earlier, 0 when equal, 1 when later. Missing parts count 0.
int PlatformCompareVersions(const char* a, const char* b);

// Puts every device fact back to its start value (tests).
void PlatformResetDevice();
