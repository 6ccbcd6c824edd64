// Handing a web address to the desktop, as the phone's "open URL" did.
#pragma once

#include <string>
#include <vector>

// Whether opened addresses really start the desktop's opener (xdg-open).
// Off unless the interactive program switches it on; either way every
// accepted address is recorded.
void PlatformOpenUrl_SetLaunching(bool launch);

// Only absolute http:// and https:// addresses without control characters
// or spaces are accepted; they go to xdg-open as one argument, never
// through a shell. Answers whether the address was accepted.
bool PlatformOpenUrl(const char* url);

// Whether an address passes the checks above.
bool PlatformIsOpenableUrl(const char* url);

// The addresses accepted so far, oldest first (tests).
const std::vector<std::string>& PlatformOpenedUrls();
void PlatformClearOpenedUrls();
