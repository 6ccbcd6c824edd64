// Registers the front-end screens (loader, start menu) with the game
// object's screen table. The program does it when it makes its game
// object; tests that want the bare layout roots leave it out.
#pragma once

void RegisterFrontEndScreens();
