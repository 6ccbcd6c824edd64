/*
 * Lets a caller register all four mode windows at once, through each mode's own function.
 */
#include "GameplayModes.h"

#include "GameplayCountdown.h"
#include "GameplayCrates.h"
#include "GameplayDash.h"
#include "GameplaySurvival.h"

void RegisterGameplayModeWindows()
{
    RegisterGameplayDash();
    RegisterGameplayCrates();
    RegisterGameplayCountdown();
    RegisterGameplaySurvival();
}
