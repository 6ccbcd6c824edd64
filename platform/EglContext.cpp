/*
 * Sets up OpenGL ES 1 rendering without a window, in two layers. CEglContext::Open takes a
 * display, a config, a pbuffer and a context in that order, storing each handle as soon as it
 * exists so that Close can undo a half-finished Open. CEglFramebuffer then works inside whichever
 * context is current, calling extension functions that it loads through CEglContext. The
 * framebuffer keeps no link to its context, so it has to be destroyed while the context that made
 * it is still current.
 */
#include "platform/EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstring>
#include <dlfcn.h>

namespace
{

// Mesa unloads its driver at eglTerminate, which turns every allocation it
// made into a leak report from an unknown module; keeping the libraries
// loaded keeps the reports attributable (and suppressible).
void KeepMesaLoaded()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const char* const libraries[] = {"libEGL_mesa.so.0", "libglapi.so.0", "swrast_dri.so",
                                     "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
    // The result of dlopen is ignored, so a library that is absent under one name is just passed
    // over. RTLD_NODELETE keeps a loaded one mapped for the life of the process, so no handle
    // needs keeping.
    for (const char* library : libraries)
        dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

EGLDisplay OpenSurfacelessDisplay()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // Covers both a missing entry point and a surfaceless platform that yields no display.
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    return display;
}

// eglChooseConfig treats sizes as minimums (5/6/5 may give 10/10/10), so the
// RGB565 config is picked by exact sizes among the ES1 pbuffer configs.
EGLConfig FindRgb565Config(EGLDisplay display)
{
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
                             EGL_NONE};
    EGLint count = 0;
    // With no output array the call only reports how many configs match, which sizes the vector
    // for the second call.
    if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count <= 0)
        return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglChooseConfig(display, wanted, configs.data(), count, &count);
    EGLConfig fallback = nullptr;
    for (EGLint i = 0; i < count; ++i)
    {
        EGLint r = 0, g = 0, b = 0, a = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &r);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &g);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &b);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &a);
        if (r == 5 && g == 6 && b == 5 && a == 0)
            return configs[i];
        // Remembers the first 8/8/8 config in case no exact one turns up. Alpha is not tested
        // here, so the fallback may carry an alpha channel, and a later exact match still wins.
        if (!fallback && r == 8 && g == 8 && b == 8)
            fallback = configs[i];
    }
    return fallback;
}

} // namespace

CEglContext::~CEglContext()
{
    Close();
}

int CEglContext::Open(int width, int height)
{
    // Closing comes before the size check, so even a call with a bad size drops the context that
    // was open.
    Close();
    if (width < 1 || height < 1)
        return 0;
    KeepMesaLoaded();
    EGLDisplay display = OpenSurfacelessDisplay();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return 0;
    // Close does nothing while m_pDisplay is null, so the display must be stored before the first
    // failure path that relies on Close.
    m_pDisplay = display;
    EGLConfig config = FindRgb565Config(display);
    // eglCreateContext makes a context for the API bound at that moment, so ES has to be bound
    // before it is called.
    if (!config || !eglBindAPI(EGL_OPENGL_ES_API))
    {
        Close();
        return 0;
    }
    const EGLint pbuffer[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, pbuffer);
    if (surface == EGL_NO_SURFACE)
    {
        Close();
        return 0;
    }
    m_pSurface = surface;
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
    {
        Close();
        return 0;
    }
    m_pContext = context;
    m_nWidth = width;
    m_nHeight = height;
    if (!MakeCurrent())
    {
        Close();
        return 0;
    }
    return 1;
}

void CEglContext::Close()
{
    if (!m_pDisplay)
        return;
    EGLDisplay display = static_cast<EGLDisplay>(m_pDisplay);
    // A context or surface that is still current is only marked for deletion, so the thread lets
    // go of both before they are destroyed.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_pContext)
        eglDestroyContext(display, static_cast<EGLContext>(m_pContext));
    if (m_pSurface)
        eglDestroySurface(display, static_cast<EGLSurface>(m_pSurface));
    eglTerminate(display);
    eglReleaseThread();
    // Null handles make a second Close harmless, which matters because Open and the destructor
    // both call it.
    m_pDisplay = m_pContext = m_pSurface = nullptr;
    m_nWidth = m_nHeight = 0;
}

int CEglContext::MakeCurrent()
{
    if (!m_pContext)
        return 0;
    EGLSurface surface = static_cast<EGLSurface>(m_pSurface);
    return eglMakeCurrent(static_cast<EGLDisplay>(m_pDisplay), surface, surface,
                          static_cast<EGLContext>(m_pContext))
               ? 1
               : 0;
}

void* CEglContext::GetProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

int CEglContext::LoadFramebufferFunctions(TFramebufferFunctions& out)
{
    // Filled locally and copied out only when complete, so a failed load leaves the caller's table
    // as it was. CEglFramebuffer::Destroy depends on this when it takes a non-null BindFramebuffer
    // as the sign of a loaded table.
    TFramebufferFunctions f;
    f.GenFramebuffers = reinterpret_cast<decltype(f.GenFramebuffers)>(GetProcAddress("glGenFramebuffersOES"));
    f.DeleteFramebuffers =
        reinterpret_cast<decltype(f.DeleteFramebuffers)>(GetProcAddress("glDeleteFramebuffersOES"));
    f.BindFramebuffer = reinterpret_cast<decltype(f.BindFramebuffer)>(GetProcAddress("glBindFramebufferOES"));
    f.GenRenderbuffers =
        reinterpret_cast<decltype(f.GenRenderbuffers)>(GetProcAddress("glGenRenderbuffersOES"));
    f.DeleteRenderbuffers =
        reinterpret_cast<decltype(f.DeleteRenderbuffers)>(GetProcAddress("glDeleteRenderbuffersOES"));
    f.BindRenderbuffer =
        reinterpret_cast<decltype(f.BindRenderbuffer)>(GetProcAddress("glBindRenderbufferOES"));
    f.RenderbufferStorage =
        reinterpret_cast<decltype(f.RenderbufferStorage)>(GetProcAddress("glRenderbufferStorageOES"));
    f.FramebufferRenderbuffer =
        reinterpret_cast<decltype(f.FramebufferRenderbuffer)>(GetProcAddress("glFramebufferRenderbufferOES"));
    f.CheckFramebufferStatus =
        reinterpret_cast<decltype(f.CheckFramebufferStatus)>(GetProcAddress("glCheckFramebufferStatusOES"));
    if (!f.GenFramebuffers || !f.DeleteFramebuffers || !f.BindFramebuffer || !f.GenRenderbuffers ||
        !f.DeleteRenderbuffers || !f.BindRenderbuffer || !f.RenderbufferStorage ||
        !f.FramebufferRenderbuffer || !f.CheckFramebufferStatus)
        return 0;
    out = f;
    return 1;
}

int CEglContext::HasExtension(const char* name)
{
    // glGetString needs a current context; a null result is answered as extension not present.
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all || !name || !*name)
        return 0;
    const size_t length = strlen(name);
    // Only whole words count, since one name can begin another. Looking for "GL_OES_texture"
    // inside "GL_OES_texture_npot" finds '_' after the match, so the search resumes one character
    // further on.
    for (const char* p = strstr(all, name); p; p = strstr(p + 1, name))
    {
        const bool startsWord = p == all || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord)
            return 1;
    }
    return 0;
}

std::vector<uint8_t> CEglContext::ReadPixelsRGBA(int width, int height)
{
    // Four bytes per pixel, so 2 x 2 takes 16 bytes. Neither size may be negative, as the cast
    // would turn it into a huge count.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
    // This setting stays in the current context after the call returns.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

CEglFramebuffer::~CEglFramebuffer()
{
    Destroy();
}

int CEglFramebuffer::Create(int width, int height)
{
    // The old names have to be deleted before the Gen calls below overwrite them.
    Destroy();
    if (width < 1 || height < 1 || !CEglContext::LoadFramebufferFunctions(m_Functions))
        return 0;
    m_Functions.GenFramebuffers(1, &m_nFramebuffer);
    m_Functions.GenRenderbuffers(1, &m_nRenderbuffer);
    m_Functions.BindFramebuffer(GL_FRAMEBUFFER_OES, m_nFramebuffer);
    m_Functions.BindRenderbuffer(GL_RENDERBUFFER_OES, m_nRenderbuffer);
    m_Functions.RenderbufferStorage(GL_RENDERBUFFER_OES, GL_RGB565_OES, width, height);
    m_Functions.FramebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                        m_nRenderbuffer);
    // On success both the framebuffer and the renderbuffer stay bound; on failure Destroy deletes
    // the two names.
    if (m_Functions.CheckFramebufferStatus(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES)
    {
        Destroy();
        return 0;
    }
    return 1;
}

void CEglFramebuffer::Destroy()
{
    // A null entry means that no Create has loaded the functions, so there are no names to delete.
    if (!m_Functions.BindFramebuffer)
        return;
    if (m_nFramebuffer)
    {
        // Leaves framebuffer 0 bound, whichever one was bound before.
        m_Functions.BindFramebuffer(GL_FRAMEBUFFER_OES, 0);
        m_Functions.DeleteFramebuffers(1, &m_nFramebuffer);
    }
    if (m_nRenderbuffer)
        m_Functions.DeleteRenderbuffers(1, &m_nRenderbuffer);
    m_nFramebuffer = m_nRenderbuffer = 0;
}

void CEglFramebuffer::Bind() const
{
    // Without a created framebuffer the present binding is left alone.
    if (m_nFramebuffer)
        m_Functions.BindFramebuffer(GL_FRAMEBUFFER_OES, m_nFramebuffer);
}
