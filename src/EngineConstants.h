// Engine-wide constants: each fact that more than one file needs, stated
// once with its unit.
#pragma once
#include <cstdint>

// CGameBase::m_nRendererType. The GL layer switches to kRendererGLES when it
// makes the screen's render target; everything else draws in software.
constexpr int kRendererSoftware = 0;
constexpr int kRendererGLES = 5;

// CGameBase::m_nOrientation. kOrientationLandscape, the start-up one, has the
// device's top to the left (its home button on the right);
// kOrientationLandscapeFlipped is the same turned half a turn.
constexpr int kOrientationPortrait = 0;
constexpr int kOrientationLandscape = 1;
constexpr int kOrientationLandscapeFlipped = 2;

// Turns in degrees, as raw fixed-point values in the two formats: 24.8 for
// drawing angles (the rotator, the screen turn), 16.16 for particle angles.
constexpr int32_t kFullTurnDegrees24_8 = 92160;       // 360.0
constexpr int32_t kQuarterTurnDegrees24_8 = 23040;    // 90.0
constexpr int32_t kFullTurnDegrees16_16 = 23592960;   // 360.0
constexpr int32_t kHalfTurnDegrees16_16 = 11796480;   // 180.0
constexpr int32_t kQuarterTurnDegrees16_16 = 5898240; // 90.0

// CGameBase::m_nInitError: the step of the start-up chain that failed. 5 and
// 6 are not used.
enum TInitError
{
    INIT_OK = 0,
    INIT_ERROR_GLOBAL_CONSTANTS = 1,
    INIT_ERROR_APP_DATA = 2,
    INIT_ERROR_SCREEN = 3,
    INIT_ERROR_BORDERS = 4,
    INIT_ERROR_PACK_READER = 7,
    INIT_ERROR_PACK_OPEN = 8,
    INIT_ERROR_COMMON_PACK_READER = 9,
    INIT_ERROR_COMMON_PACK_OPEN = 10,
    INIT_ERROR_RESOLUTION_PACK_READER = 11,
    INIT_ERROR_RESOLUTION_PACK_OPEN = 12,
    INIT_ERROR_LOCALIZATION = 13,
    INIT_ERROR_UI_LAYOUT = 14,
    INIT_ERROR_FONTS = 15,
    INIT_ERROR_QUIT_BUTTON = 16
};
