// The OpenGL ES context of the GL view and the layer it draws for. Windowed
// runs use an SDL window and its GLES contexts; headless runs a surfaceless
// EGL context. The game draws into a portrait framebuffer object;
// presenting turns that picture into the landscape window.
#pragma once

#include "platform/EglContext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PlatformGLSettings
{
    bool headless = false;      // no window on the desktop, no presenting
    bool keepLastFrame = false; // read every presented frame back (screenshots)
    std::string windowTitle = "Tunnel Rex";
};

void PlatformGL_Configure(const PlatformGLSettings& settings);
const PlatformGLSettings& PlatformGL_Settings();

class PlatformGLContext
{
public:
    // Makes a context of the given GLES major version (1 makes 1.1), or
    // answers null. The first context also makes the window.
    static PlatformGLContext* Create(int majorVersion);
    ~PlatformGLContext();

    bool MakeCurrent();
    static void ClearCurrent();
    static PlatformGLContext* Current();

    // Colour storage for the bound renderbuffer, the size of the layer:
    // RGB565, like the phone's drawable.
    bool RenderbufferStorageFromLayer(int width, int height);

    // Shows the bound framebuffer's picture, turned for the game orientation,
    // in the window (and keeps a copy when asked to). The game's context is
    // current again afterwards, with its state untouched.
    bool PresentRenderbuffer(int orientation);

    void* NativeHandle() const { return m_Context; }

private:
    PlatformGLContext() = default;
    void* m_Context = nullptr;           // SDL's context (windowed)
    std::unique_ptr<CEglContext> m_pEgl; // headless
    int m_nLayerWidth = 0;
    int m_nLayerHeight = 0;
};

// GL entry points that the GLES 1.1 library does not export.
void* PlatformGL_GetProcAddress(const char* name);
// The GL_OES_framebuffer_object entry points; false when one is missing.
bool PlatformGL_LoadFramebufferFunctions(TFramebufferFunctions* out);

// Whether a GLES 2 context can be made here (windowed runs ask SDL; headless
// runs say no); TUNNELREX_GLES2=0/1 pins the answer, since it changes the
// game's particle counts.
bool PlatformGL_ProbeGLES2();

// How many frames were presented since the start (or the last shutdown).
int64_t PlatformGL_PresentedFrames();

// The last kept frame as the player saw it: landscape RGBA rows, top first.
bool PlatformGL_LastFrame(std::vector<uint8_t>* rgba, int* width, int* height);

// Reads the bound framebuffer of the current context into portrait RGBA rows,
// top of the phone's screen first.
bool PlatformGL_ReadPortrait(int width, int height, std::vector<uint8_t>* rgba);

// Turns a portrait picture (top first) into the landscape one the player sees.
void PlatformGL_PortraitToLandscape(const std::vector<uint8_t>& portrait, int width, int height,
                                    int orientation, std::vector<uint8_t>* landscape, int* outWidth,
                                    int* outHeight);

// Closes the window and every context (end of the run, tests).
void PlatformGL_Shutdown();
