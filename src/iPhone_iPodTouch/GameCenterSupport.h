// The Game Center bridge: availability, sign-in, score and achievement
// reports, and the leaderboard and achievements views. On a system without
// Game Center every availability question answers false. The controller
// that presents the views is the shell's (GameAppDelegate.h).
#pragma once

bool GC_isGameCenterAvailable();
bool GC_IsLocalPlayerAuthenticated();
void GC_authenticateLocalPlayer();
void GC_showLeaderboard(char* category);
void GC_showAchievements();
void GC_unlockAchievement(char* identifier);
void GC_reportScore(char* category, long long value);
