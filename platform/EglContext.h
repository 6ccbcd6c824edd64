#pragma once
// A small OpenGL ES 1.1 context on EGL for runs without a window: the GL
// tests, headless runs and the shell's offscreen framebuffer. The rest of the
// program sees only GLES/gl.h; EGL stays inside platform/.

#include <cstdint>
#include <vector>

// Framebuffer-object entry points of GL_OES_framebuffer_object. Mesa's
// libGLESv1_CM does not export them, so they come from eglGetProcAddress.
struct TFramebufferFunctions
{
    void (*GenFramebuffers)(int n, unsigned* names) = nullptr;
    void (*DeleteFramebuffers)(int n, const unsigned* names) = nullptr;
    void (*BindFramebuffer)(unsigned target, unsigned name) = nullptr;
    void (*GenRenderbuffers)(int n, unsigned* names) = nullptr;
    void (*DeleteRenderbuffers)(int n, const unsigned* names) = nullptr;
    void (*BindRenderbuffer)(unsigned target, unsigned name) = nullptr;
    void (*RenderbufferStorage)(unsigned target, unsigned format, int w, int h) = nullptr;
    void (*FramebufferRenderbuffer)(unsigned target, unsigned attachment, unsigned rbTarget,
                                    unsigned name) = nullptr;
    unsigned (*CheckFramebufferStatus)(unsigned target) = nullptr;
};

class CEglContext
{
public:
    CEglContext() = default;
    ~CEglContext();
    CEglContext(const CEglContext&) = delete;
    CEglContext& operator=(const CEglContext&) = delete;

    // Opens the surfaceless display, picks the exact RGB565 pbuffer config,
    // makes an ES 1 context with a width x height pbuffer and makes it
    // current. 1 on success, 0 when any step fails (nothing is left open).
    int Open(int width, int height);
    void Close();
    int IsOpen() const { return m_pContext != nullptr; }
    int MakeCurrent();

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }

    // eglGetProcAddress, for extension entry points.
    static void* GetProcAddress(const char* name);
    // Loads the GL_OES_framebuffer_object entry points; 0 when one is missing.
    static int LoadFramebufferFunctions(TFramebufferFunctions& out);
    // Whether the current context's extension string names the extension.
    static int HasExtension(const char* name);

    // Reads the current read buffer as RGBA bytes, bottom row first, as
    // glReadPixels delivers it.
    static std::vector<uint8_t> ReadPixelsRGBA(int width, int height);

private:
    void* m_pDisplay = nullptr;
    void* m_pContext = nullptr;
    void* m_pSurface = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

// An offscreen framebuffer with an RGB565 colour renderbuffer, like the
// phone's layer-backed one.
class CEglFramebuffer
{
public:
    CEglFramebuffer() = default;
    ~CEglFramebuffer();
    CEglFramebuffer(const CEglFramebuffer&) = delete;
    CEglFramebuffer& operator=(const CEglFramebuffer&) = delete;

    // Needs a current context. 1 when the framebuffer is complete and bound.
    int Create(int width, int height);
    void Destroy();
    void Bind() const;
    unsigned GetFramebuffer() const { return m_nFramebuffer; }

private:
    TFramebufferFunctions m_Functions;
    unsigned m_nFramebuffer = 0;
    unsigned m_nRenderbuffer = 0;
};
