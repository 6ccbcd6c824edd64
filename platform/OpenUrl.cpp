/*
 * Checks a web address, records it and, when launching is switched on, starts xdg-open with it.
 * The record is made before the switch is looked at, so it is the same either way.
 */
#include "platform/OpenUrl.h"

#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

extern char** environ;

namespace
{

bool g_bLaunching = false;
std::vector<std::string> g_Opened;

} // namespace

void PlatformOpenUrl_SetLaunching(bool launch)
{
    g_bLaunching = launch;
}

bool PlatformIsOpenableUrl(const char* url)
{
    if (!url)
        return false;
    size_t scheme = 0;
    if (strncasecmp(url, "http://", 7) == 0)
        scheme = 7;
    else if (strncasecmp(url, "https://", 8) == 0)
        scheme = 8;
    else
        return false;
    if (url[scheme] == '\0' || url[scheme] == '/')
        return false;
    // Read as unsigned so that bytes from 0x80 up do not turn negative and fail the comparison
    // with 0x20.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p)
    {
        if (*p <= 0x20 || *p == 0x7F)
            return false;
    }
    return true;
}

bool PlatformOpenUrl(const char* url)
{
    if (!PlatformIsOpenableUrl(url))
        return false;
    g_Opened.push_back(url);
    if (!g_bLaunching)
        return true;
    // Openers started earlier that have finished are reaped here; waiting
    // for this one could block the game for as long as a browser runs.
    int status = 0;
    // Ends at 0 (children still running) or -1 (none left). The -1 argument matches any child of
    // the process, not just openers.
    while (waitpid(-1, &status, WNOHANG) > 0)
    {
    }
    char program[] = "xdg-open";
    std::string argument = url;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    // A failed start is only printed: the answer tells whether the address was accepted.
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        std::fprintf(stderr, "could not start xdg-open\n");
    return true;
}

const std::vector<std::string>& PlatformOpenedUrls()
{
    return g_Opened;
}

void PlatformClearOpenedUrls()
{
    g_Opened.clear();
}
