// Runs the program on the stand-in: SDL, the URL layer, the folders, the GL
// settings and the run loop, then the screenshot.
#pragma once

#include "platform/Options.h"
#include "platform/RunLoop.h"

// Answers the process exit code. The delegate (and the views it owns) must
// be gone before PlatformApplicationEnd closes the window and SDL.
int PlatformApplicationMain(const PlatformOptions& options, IPlatformApplicationDelegate* delegate);
void PlatformApplicationEnd();
