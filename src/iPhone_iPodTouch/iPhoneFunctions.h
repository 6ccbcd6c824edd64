// The application shell's free functions, as the game and the engine call
// them: folders, window modes, touches, accelerometer, web addresses and the
// hooks of features this platform does not offer. No platform class shows
// here, so the game can include it; the shell's classes are in
// GameAppDelegate.h and GameAppView.h, which only the engine includes.
#pragma once

#include "CommonString.h"

class CGameBase;

// Made by the game: the one game object, or null.
CGameBase* CreateGameObject();

// The shell reaches CreateGameObject through the program's entry, so that
// the engine's libraries link without a game (tests hand in their own).
typedef CGameBase* (*TCreateGameObject)();
void SetCreateGameObject(TCreateGameObject create);

extern CGameBase* g_pGameObject;

void iPhone_SetFullScreenWindowMode(int orientation, bool animated);
void iPhone_SetNormalWindowMode(bool setStatusBar, bool animated);
void iPhone_RestoreFullScreenWindowMode();
void iPhone_PauseOpenGL(bool paused);
void iPhone_OpenURL(char* url);
// Milliseconds of the run loop's clock: the steady clock in a window, the
// virtual clock in a headless run of so many frames, which stands still
// while a frame is worked out, so that such a run does the same on any
// machine.
long long iPhone_GetRunLoopTimeMs();
void iPhone_GetModuleDirectory(CommonString* out);
void iPhone_GetSaveDirectory(CommonString* out);
// The game's code also asks for the folders by reference.
inline void iPhone_GetModuleDirectory(CommonString& out)
{
    iPhone_GetModuleDirectory(&out);
}
inline void iPhone_GetSaveDirectory(CommonString& out)
{
    iPhone_GetSaveDirectory(&out);
}
void iPhone_StartAccelerometerData();
bool iPhone_AccelerometerStarted();
void iPhone_GetAccelerometerValues(double& x, double& y, double& z);
void iPhone_SetAccelerometerDataFrequency(int hz);
void DoRestartAccelerometer();
void iPhone_IdleTimerEnable();
bool IsGameTheTopView();

// Whether the system version compares as 3.2 or later (cached).
bool IsOS_3_2_OrHigher();

// After every frame cycle: a game that has set its finished flag ends the
// run. Code 2 is the player's quit (settings saved, exit 0); any other code
// is a fault, reported on stderr and ending the process with a non-zero
// status.
void iPhone_EndRunIfGameFinished();

// The hooks of features this platform does not offer.
void RequestAdmobAd(int kind = 0);
void RequestFreshAdmbobAd();
void SetAdmobAdPosition(int x, int y, float scale);
void SetAdmobAdVisible(bool visible);
bool iPhone_IsMediaPickerAvailable();
bool iPhone_IsMailComposerAvailable();
bool iPhone_PickLibraryMusicToListen();
bool iPhone_SendTellAFriendMail();

// The GL view's frame rate and touch slots.
float GetWantedFps();
void UpdateWantedFps();
void ResetMultiTouchData();
void iPhone_EnableMultiTouch(bool enable);
bool iPhone_IsMultiTouchEnabled();
