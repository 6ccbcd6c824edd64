/*
 * Creates the GLES contexts the game draws with, through EGL when headless and through one shared
 * SDL window otherwise, and turns finished frames into the picture the player sees.
 * PlatformGL_Configure has to come first, since later calls branch on the headless setting. For
 * the window, a frame is read back from the bound framebuffer, flipped, turned to landscape and
 * drawn as a textured rectangle in a separate context; then the game's context is made current
 * again. The settings, the window and the record of the current game context are plain globals
 * without locking.
 */
#include "platform/GLContext.h"

#include "platform/Picture.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <type_traits>

namespace
{

PlatformGLSettings g_Settings;
SDL_Window* g_pWindow = nullptr;
// The game context last made current, not owned here. The presenting context is never recorded, so
// this still names the game's context while a frame is drawn into the window.
PlatformGLContext* g_pCurrent = nullptr;
// Counts windowed contexts only; PlatformGL_Shutdown destroys the window only when this is zero.
int g_nLiveContexts = 0;

// Presenting runs in a context of its own, so the game's cached GL state
// (bound texture, blend, matrices, client arrays) is never disturbed.
SDL_GLContext g_PresentContext = nullptr;
// Lives in g_PresentContext, which must be current to use or delete it. The two sizes below are
// the allocated powers of two, not the size of the picture.
GLuint g_PresentTexture = 0;
int g_nPresentTextureWidth = 0;
int g_nPresentTextureHeight = 0;

int64_t g_nPresentedFrames = 0;
// Empty means that no frame has been kept since the start or the last shutdown.
std::vector<uint8_t> g_LastFrame;
int g_nLastFrameWidth = 0;
int g_nLastFrameHeight = 0;

// Doubles from 1: 320 gives 512, 512 stays 512, and zero or less gives 1.
int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p *= 2;
    return p;
}

// Mesa's desktop driver is unloaded when the window's GL goes away, which
// turns its allocations into leak reports from an unknown module; keeping it
// loaded keeps them attributable to the driver (and suppressible).
void KeepDesktopDriverLoaded()
{
    const char* const libraries[] = {"libGLX_mesa.so.0", "libglapi.so.0", "swrast_dri.so",
                                     "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
    // The results are ignored: a library that is not installed gives null and changes nothing. The
    // handles can be dropped because RTLD_NODELETE keeps the library loaded.
    for (const char* library : libraries)
        dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

// Makes the window on first use and returns at once afterwards, so the title and the picture size
// are read only when the window is made. A failed attempt leaves g_pWindow null and can be
// repeated.
bool EnsureWindow()
{
    if (g_pWindow)
        return true;
    KeepDesktopDriverLoaded();
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "video start failed: %s\n", SDL_GetError());
        return false;
    }
    int pw = 0, ph = 0;
    PlatformPictureSize(1, &pw, &ph);
    // The window opens 480 points wide whatever the device profile; the
    // picture is scaled into it.
    int ww = 480;
    // Keeps the picture's proportions: 960 by 640 gives 640 * 480 / 960 = 320. A width of zero is
    // replaced by 480 so that the division is defined.
    int wh = ph * 480 / (pw > 0 ? pw : 480);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
    g_pWindow = SDL_CreateWindow(g_Settings.windowTitle.c_str(), SDL_WINDOWPOS_CENTERED,
                                 SDL_WINDOWPOS_CENTERED, ww, wh, flags);
    if (!g_pWindow)
    {
        std::fprintf(stderr, "window failed: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

// Needs g_pWindow. SDL reads these attributes when it creates a context, so they are set first;
// the minor version gives 1.1 or 2.0. Answers null on failure, and the caller owns the result.
SDL_GLContext MakeSDLContext(int majorVersion)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, majorVersion);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, majorVersion == 1 ? 1 : 0);
    SDL_GLContext context = SDL_GL_CreateContext(g_pWindow);
    // Creating a context makes it current; what was current stays so.
    SDL_GL_MakeCurrent(g_pWindow,
                       g_pCurrent ? static_cast<SDL_GLContext>(g_pCurrent->NativeHandle()) : nullptr);
    return context;
}

void FlipRows(std::vector<uint8_t>* rgba, int width, int height)
{
    size_t stride = size_t(width) * 4;
    std::vector<uint8_t> row(stride);
    // Swaps rows from the outside in, so half the height is enough. With 5 rows, 0 and 4 then 1
    // and 3 change places, and row 2 stays.
    for (int y = 0; y < height / 2; ++y)
    {
        uint8_t* a = rgba->data() + stride * y;
        uint8_t* b = rgba->data() + stride * (height - 1 - y);
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
}

// Leaves the presenting context current, on failure too once it was switched to, so the caller has
// to make the game's context current again.
bool DrawIntoWindow(const std::vector<uint8_t>& landscape, int width, int height)
{
    if (!g_PresentContext)
    {
        g_PresentContext = MakeSDLContext(1);
        if (!g_PresentContext)
            return false;
    }
    if (SDL_GL_MakeCurrent(g_pWindow, g_PresentContext) != 0)
        return false;
    // Frames are paced by the emulated display link, never by vsync.
    SDL_GL_SetSwapInterval(0);

    // The texture is allocated again only when the picture outgrows it; a smaller picture fills
    // just a corner. Its sides are powers of two because plain GLES 1.1 does not promise other
    // sizes.
    if (!g_PresentTexture || g_nPresentTextureWidth < width || g_nPresentTextureHeight < height)
    {
        if (g_PresentTexture)
            glDeleteTextures(1, &g_PresentTexture);
        g_nPresentTextureWidth = NextPowerOfTwo(width);
        g_nPresentTextureHeight = NextPowerOfTwo(height);
        glGenTextures(1, &g_PresentTexture);
        glBindTexture(GL_TEXTURE_2D, g_PresentTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, g_nPresentTextureWidth, g_nPresentTextureHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, g_PresentTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, landscape.data());

    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(g_pWindow, &dw, &dh);
    // The fitted box may be smaller than the window; the black clear below fills the bars around
    // it.
    PlatformLetterbox box = PlatformFitPicture(width, height, dw, dh);
    glViewport(0, 0, dw, dh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Puts the origin at the top left with y growing downwards, in drawable pixels. Row 0 of the
    // landscape picture is therefore drawn at the top without another flip.
    glOrthof(0, float(dw), float(dh), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    // Takes the texel as it is, so the current vertex colour cannot tint the picture.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    float x0 = float(box.offsetX), y0 = float(box.offsetY);
    float x1 = float(box.offsetX + width * box.scale), y1 = float(box.offsetY + height * box.scale);
    // Only the filled part of the texture is shown: 480 by 320 in a 512 by 512 texture gives u1 =
    // 0.9375 and v1 = 0.625.
    float u1 = float(width) / g_nPresentTextureWidth, v1 = float(height) / g_nPresentTextureHeight;
    const GLfloat positions[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    const GLfloat uvs[] = {0, 0, u1, 0, 0, v1, u1, v1};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // GL keeps only the addresses of these local arrays. That is enough because glDrawArrays reads
    // them before this function returns, and every call sets them again.
    glVertexPointer(2, GL_FLOAT, 0, positions);
    glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    SDL_GL_SwapWindow(g_pWindow);
    return true;
}

} // namespace

void PlatformGL_Configure(const PlatformGLSettings& settings)
{
    g_Settings = settings;
}

const PlatformGLSettings& PlatformGL_Settings()
{
    return g_Settings;
}

// The new context is not left recorded as current; the caller calls MakeCurrent before drawing.
// The caller also owns the result and deletes it, as g_pCurrent is only a reference.
PlatformGLContext* PlatformGLContext::Create(int majorVersion)
{
    if (g_Settings.headless)
    {
        // Headless runs offer GLES 1 only, which agrees with PlatformGL_ProbeGLES2 answering no
        // there unless it is pinned.
        if (majorVersion != 1)
            return nullptr;
        // The pbuffer is never drawn to (the game draws into its
        // framebuffer object), so a small one does.
        auto egl = std::make_unique<CEglContext>();
        if (!egl->Open(16, 16))
            return nullptr;
        PlatformGLContext* result = new PlatformGLContext();
        result->m_pEgl = std::move(egl);
        // Open leaves it current; current is what MakeCurrent says.
        if (g_pCurrent)
            g_pCurrent->MakeCurrent();
        else
            ClearCurrent();
        return result;
    }
    if (!EnsureWindow())
        return nullptr;
    SDL_GLContext context = MakeSDLContext(majorVersion);
    if (!context)
        return nullptr;
    PlatformGLContext* result = new PlatformGLContext();
    result->m_Context = context;
    ++g_nLiveContexts;
    return result;
}

PlatformGLContext::~PlatformGLContext()
{
    // Has to come before the context is deleted: ClearCurrent still reads m_pEgl through
    // g_pCurrent, which would otherwise be left pointing at a destroyed object.
    if (g_pCurrent == this)
        ClearCurrent();
    if (m_pEgl)
        return; // closes itself
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_Context));
    --g_nLiveContexts;
}

bool PlatformGLContext::MakeCurrent()
{
    if (m_pEgl)
    {
        if (!m_pEgl->MakeCurrent())
            return false;
    }
    else if (SDL_GL_MakeCurrent(g_pWindow, static_cast<SDL_GLContext>(m_Context)) != 0)
    {
        return false;
    }
    // Set only after the switch succeeded, so a failed call keeps the earlier record.
    g_pCurrent = this;
    return true;
}

void PlatformGLContext::ClearCurrent()
{
    if (g_pCurrent && g_pCurrent->m_pEgl)
    {
        EGLDisplay display = eglGetCurrentDisplay();
        if (display != EGL_NO_DISPLAY)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    else if (g_pWindow)
    {
        SDL_GL_MakeCurrent(g_pWindow, nullptr);
    }
    g_pCurrent = nullptr;
}

PlatformGLContext* PlatformGLContext::Current()
{
    return g_pCurrent;
}

bool PlatformGLContext::RenderbufferStorageFromLayer(int width, int height)
{
    TFramebufferFunctions gl;
    if (!PlatformGL_LoadFramebufferFunctions(&gl) || width <= 0 || height <= 0)
        return false;
    gl.RenderbufferStorage(GL_RENDERBUFFER_OES, GL_RGB565_OES, width, height);
    // PresentRenderbuffer reads back exactly this size, so storage has to be set through this
    // method before a frame is presented.
    m_nLayerWidth = width;
    m_nLayerHeight = height;
    return glGetError() == GL_NO_ERROR;
}

bool PlatformGLContext::PresentRenderbuffer(int orientation)
{
    // Runs before the early return, so the orientation and the frame count are updated even when
    // no pixels are read back.
    PlatformSetPictureOrientation(orientation);
    ++g_nPresentedFrames;
    bool windowed = !g_Settings.headless;
    if (!windowed && !g_Settings.keepLastFrame)
    {
        // What a swap would do: hand the frame's commands to the driver.
        glFlush();
        return true;
    }
    std::vector<uint8_t> portrait;
    // Reads from the bound framebuffer, so the game has to leave its framebuffer object bound and
    // this context current.
    if (!PlatformGL_ReadPortrait(m_nLayerWidth, m_nLayerHeight, &portrait))
        return false;
    std::vector<uint8_t> landscape;
    int width = 0, height = 0;
    PlatformGL_PortraitToLandscape(portrait, m_nLayerWidth, m_nLayerHeight, orientation, &landscape, &width,
                                   &height);
    bool ok = true;
    if (windowed)
    {
        ok = DrawIntoWindow(landscape, width, height);
        // Drawing into the window switched contexts. This runs whether or not it succeeded, so
        // that the game's next GL calls reach its own context.
        MakeCurrent();
    }
    if (g_Settings.keepLastFrame)
    {
        // Swapping avoids a copy but takes the pixels out of landscape, so it has to follow the
        // drawing.
        g_LastFrame.swap(landscape);
        g_nLastFrameWidth = width;
        g_nLastFrameHeight = height;
    }
    return ok;
}

void* PlatformGL_GetProcAddress(const char* name)
{
    if (g_Settings.headless)
        return CEglContext::GetProcAddress(name);
    return SDL_GL_GetProcAddress(name);
}

// In windowed runs the entries are gathered in a local table and copied out only when all were
// found, so a false answer leaves out untouched.
bool PlatformGL_LoadFramebufferFunctions(TFramebufferFunctions* out)
{
    if (g_Settings.headless)
        return CEglContext::LoadFramebufferFunctions(*out) != 0;
    TFramebufferFunctions f;
    bool complete = true;
    auto load = [&complete](auto& entry, const char* name)
    {
        // The cast takes its type from the entry being filled, so one lambda serves every function
        // signature.
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(SDL_GL_GetProcAddress(name));
        complete = complete && entry != nullptr;
    };
    load(f.GenFramebuffers, "glGenFramebuffersOES");
    load(f.DeleteFramebuffers, "glDeleteFramebuffersOES");
    load(f.BindFramebuffer, "glBindFramebufferOES");
    load(f.GenRenderbuffers, "glGenRenderbuffersOES");
    load(f.DeleteRenderbuffers, "glDeleteRenderbuffersOES");
    load(f.BindRenderbuffer, "glBindRenderbufferOES");
    load(f.RenderbufferStorage, "glRenderbufferStorageOES");
    load(f.FramebufferRenderbuffer, "glFramebufferRenderbufferOES");
    load(f.CheckFramebufferStatus, "glCheckFramebufferStatusOES");
    if (!complete)
        return false;
    *out = f;
    return true;
}

bool PlatformGL_ProbeGLES2()
{
    // The variable wins before any window or context is made. Only the exact text "0" says no;
    // every other value, even an empty one, says yes.
    if (const char* pinned = std::getenv("TUNNELREX_GLES2"))
        return std::strcmp(pinned, "0") != 0;
    if (g_Settings.headless || !EnsureWindow())
        return false;
    // The answer is whether creation works, so the probe context is deleted at once. The window
    // made for it stays and is used by later contexts.
    SDL_GLContext probe = MakeSDLContext(2);
    if (!probe)
        return false;
    SDL_GL_DeleteContext(probe);
    return true;
}

int64_t PlatformGL_PresentedFrames()
{
    return g_nPresentedFrames;
}

bool PlatformGL_LastFrame(std::vector<uint8_t>* rgba, int* width, int* height)
{
    // Without a kept frame the three outputs are left as they were. Otherwise the caller gets a
    // copy that later frames do not change.
    if (g_LastFrame.empty())
        return false;
    *rgba = g_LastFrame;
    *width = g_nLastFrameWidth;
    *height = g_nLastFrameHeight;
    return true;
}

bool PlatformGL_ReadPortrait(int width, int height, std::vector<uint8_t>* rgba)
{
    if (width <= 0 || height <= 0)
        return false;
    // Widening to size_t first keeps the product from overflowing int for large pictures.
    rgba->assign(size_t(width) * height * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    if (glGetError() != GL_NO_ERROR)
        return false;
    // GL rows run bottom up; the phone's screen shows row 0 at the bottom.
    FlipRows(rgba, width, height);
    return true;
}

void PlatformGL_PortraitToLandscape(const std::vector<uint8_t>& portrait, int width, int height,
                                    int orientation, std::vector<uint8_t>* landscape, int* outWidth,
                                    int* outHeight)
{
    // Orientations 1 and 2 swap the sides, so 320 by 480 becomes 480 by 320; other values keep
    // them. The portrait buffer must hold width * height * 4 bytes.
    bool turned = orientation == 1 || orientation == 2;
    int lw = turned ? height : width;
    int lh = turned ? width : height;
    landscape->assign(size_t(lw) * lh * 4, 0);
    const uint8_t* src = portrait.data();
    uint8_t* dst = landscape->data();
    // Each landscape row walks one portrait column (or row); where the first
    // pixel of a row lies and how far apart the next ones are follows from
    // the pixel mapping of the orientation.
    for (int y = 0; y < lh; ++y)
    {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        PlatformPicturePixelToPortraitPixel(orientation, width, height, 0, y, &x0, &y0);
        // The second pixel gives the step. A picture one pixel wide has none, so the first is
        // mapped again and the step is zero.
        PlatformPicturePixelToPortraitPixel(orientation, width, height, lw > 1 ? 1 : 0, y, &x1, &y1);
        // Counted in pixels, and negative when the walk runs backwards. With a portrait width of
        // 320, going down a column gives 320, going up gives -320, and along a row it is 1 or -1.
        ptrdiff_t step = ptrdiff_t(y1 - y0) * width + (x1 - x0);
        ptrdiff_t at = ptrdiff_t(y0) * width + x0;
        uint8_t* to = dst + size_t(y) * lw * 4;
        for (int x = 0; x < lw; ++x, at += step)
            std::memcpy(to + size_t(x) * 4, src + at * 4, 4);
    }
    *outWidth = lw;
    *outHeight = lh;
}

void PlatformGL_Shutdown()
{
    if (g_PresentContext)
    {
        // The texture can be deleted only while its own context is current, and that context is
        // released before it is deleted itself.
        SDL_GL_MakeCurrent(g_pWindow, g_PresentContext);
        if (g_PresentTexture)
            glDeleteTextures(1, &g_PresentTexture);
        SDL_GL_MakeCurrent(g_pWindow, nullptr);
        SDL_GL_DeleteContext(g_PresentContext);
    }
    g_PresentContext = nullptr;
    g_PresentTexture = 0;
    g_nPresentTextureWidth = g_nPresentTextureHeight = 0;
    g_pCurrent = nullptr;
    // Delete the windowed contexts before calling this if the window is to close. While one is
    // alive the window stays, and EnsureWindow hands it out again.
    if (g_pWindow && g_nLiveContexts == 0)
    {
        SDL_DestroyWindow(g_pWindow);
        g_pWindow = nullptr;
    }
    g_LastFrame.clear();
    g_nPresentedFrames = 0;
}
