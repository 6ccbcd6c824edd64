// The windows of the mini-games and of survival, registered together with
// the game object's screen table.
#pragma once

void RegisterGameplayModeWindows();
