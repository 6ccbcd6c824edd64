/*
 * Turns parsed options into a configured platform and a process exit code. The input script, the
 * save folder and SDL can each refuse the start, so they are dealt with before the GL settings and
 * the run loop are set up. The loop then drives the delegate until it returns a code. Shots taken
 * during the run and the final screenshot share one writer, which depends on GL having been told
 * beforehand to keep the last frame.
 */
#include "platform/Application.h"

#include "EngineLog.h"
#include "platform/AudioQueue.h"
#include "platform/Folders.h"
#include "platform/GLContext.h"
#include "platform/OpenUrl.h"
#include "platform/PngFile.h"
#include "platform/UrlRequest.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{

bool LoadScript(const std::string& path, std::vector<PlatformScriptEvent>* events)
{
    std::ifstream in(path);
    if (!in)
    {
        std::fprintf(stderr, "cannot read the input script %s\n", path.c_str());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!PlatformParseInputScript(text.str(), events, &error))
    {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool WriteScreenshot(const std::string& path)
{
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!PlatformGL_LastFrame(&rgba, &width, &height))
    {
        std::fprintf(stderr, "no frame was drawn for the screenshot\n");
        return false;
    }
    if (!PlatformWritePng(path.c_str(), rgba.data(), width, height))
    {
        std::fprintf(stderr, "cannot write the screenshot %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int PlatformApplicationMain(const PlatformOptions& options, IPlatformApplicationDelegate* delegate)
{
    std::vector<PlatformScriptEvent> script;
    // An unreadable or malformed script gives exit code 2; the later failures here give 1.
    if (!options.inputFile.empty() && !LoadScript(options.inputFile, &script))
        return 2;
    // A save folder that cannot take files would lose every save silently:
    // refuse it before the game starts.
    PlatformFolders_SetSaveDirectory(options.saveDir);
    std::string why;
    if (!PlatformFolders_CheckSaveDirectory(&why))
    {
        EngineLog(LOG_ERROR, "Shell", "%s", why.c_str());
        return 1;
    }

    if (options.headless)
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // The final 0 leaves an SDL_AUDIODRIVER already in the environment untouched, so a
        // headless run can still be given another driver.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    // The mouse is finger 0 and SDL fingers are further fingers; SDL must
    // not make either out of the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // SIGTERM and SIGINT are the run loop's: they quit the way closing the
    // window does, saving first.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        std::fprintf(stderr, "SDL start failed: %s\n", SDL_GetError());
        return 1;
    }
    PlatformUrl_GlobalInit();
    PlatformFolders_SetModuleDirectory(options.dataDir);
    PlatformSetFixedSeed(options.fixedSeed, options.seed);
    PlatformOpenUrl_SetLaunching(!options.headless);

    PlatformGLSettings gl;
    gl.headless = options.headless;
    const bool scriptShots = std::any_of(script.begin(), script.end(),
                                         [](const PlatformScriptEvent& e) { return e.action == "shot"; });
    // Decided before the run, because WriteScreenshot can only read a frame that was kept.
    gl.keepLastFrame = !options.screenshot.empty() || scriptShots;
    PlatformGL_Configure(gl);

    PlatformRunLoop& loop = PlatformRunLoop::Main();
    // A frame count above 0 both selects the virtual clock and sets the limit: 300 asks for 300
    // frames on virtual time.
    loop.SetVirtualClock(options.frames > 0);
    loop.SetFrameLimit(options.frames);
    loop.SetScript(script);
    loop.SetShotWriter(&WriteScreenshot);
    int code = loop.Run(delegate);

    // A failed screenshot turns only a 0 into 1; a nonzero code from the run is kept.
    if (!options.screenshot.empty() && !WriteScreenshot(options.screenshot) && code == 0)
        code = 1;
    return code;
}

void PlatformApplicationEnd()
{
    // SDL_Quit comes last because the audio shutdown still closes its parked device through SDL.
    PlatformGL_Shutdown();
    Audio_Shutdown();
    SDL_Quit();
}
