#include "OGLES_DibBitmap.h"

#include "GameBase.h"
#include "MathHelpers.h"

#include <cstdlib>
#include <cstring>

namespace
{

constexpr GLfixed kGLOne = 65536; // 1.0

// The rotation of the landscape picture while the screen turns, in 16.16
// degrees rounded down to a whole degree (0 at rest).
GLfixed TurnAngle(const CGameBase* game)
{
    // Clearing the low 16 bits rounds towards minus infinity: 44.5 degrees becomes 44, and -0.5
    // becomes -1.
    const int angle = FIXED_FLOAT_16::FromFixed(game->m_nRotationAngle).Raw() + kQuarterTurnDegrees16_16;
    return static_cast<GLfixed>(angle & ~0xFFFF);
}

} // namespace

CWinDibBitmapOGLES::CWinDibBitmapOGLES(CGameBase* owner)
    : CWinDibBitmap(owner), textureData(owner), bitsValid(1), alphaValid(1), m_bBitsStandIn(0),
      m_bAlphaStandIn(0)
{
}

CWinDibBitmapOGLES::~CWinDibBitmapOGLES()
{
    if (game && game->m_pScreenBitmap == this)
        GLES_FreeTextureDataBuffer();
    textureData.ReleaseTextureData();
    OGLES_RemoveBitmapFromList(this);
}

bool CWinDibBitmapOGLES::IsScreen(const IDibBitmap* target) const
{
    return DrawsOnGLScreen(game, target);
}

bool CWinDibBitmapOGLES::HasPixelPlane() const
{
    return bits != nullptr && !m_bBitsStandIn;
}

bool CWinDibBitmapOGLES::HasAlphaPlane() const
{
    return alphaBits != nullptr && !m_bAlphaStandIn;
}

int CWinDibBitmapOGLES::Create(int w, int h)
{
    m_bBitsStandIn = m_bAlphaStandIn = 0;
    return CWinDibBitmap::Create(w, h);
}

// Also releases the texture, which DestroyBits and DestroyAlpha do not do themselves.
int CWinDibBitmapOGLES::Destroy()
{
    CWinDibBitmap::Destroy();
    m_bBitsStandIn = m_bAlphaStandIn = 0;
    textureData.ReleaseTextureData();
    return 1;
}

int CWinDibBitmapOGLES::DestroyAlpha()
{
    m_bAlphaStandIn = 0;
    return CWinDibBitmap::DestroyAlpha();
}

int CWinDibBitmapOGLES::DestroyBits()
{
    m_bBitsStandIn = 0;
    return CWinDibBitmap::DestroyBits();
}

int CWinDibBitmapOGLES::SetExternalAlpha(unsigned char* plane)
{
    const int result = CWinDibBitmap::SetExternalAlpha(plane);
    m_bAlphaStandIn = 0;
    alphaValid = 1;
    return result;
}

// On a result of 0 the plane is still the caller's to free, whether the base class refused it or
// the upload failed. On 1 the caller must not touch it again: HWUpdateTexture may already have
// freed it through HWReleasePixelDataInRAM.
int CWinDibBitmapOGLES::SetBits(unsigned char* plane, int w, int h)
{
    if (!CWinDibBitmap::SetBits(plane, w, h))
        return 0;
    m_bBitsStandIn = 0;
    bitsValid = 1;
    if (game && game->m_bAutoUploadTextures && game->m_bUploadOnSetBits && !HWUpdateTexture())
    {
        bits = nullptr; // forgotten, not freed: the caller still holds the plane
        return 0;
    }
    return 1;
}

int CWinDibBitmapOGLES::SetAlphaBits(unsigned char* plane, int w, int h)
{
    if (!CWinDibBitmap::SetAlphaBits(plane, w, h))
        return 0;
    m_bAlphaStandIn = 0;
    alphaValid = 1;
    if (game && game->m_bAutoUploadTextures && game->m_bUploadOnSetBits && !HWUpdateTexture())
    {
        alphaBits = nullptr;
        return 0;
    }
    return 1;
}

// Returns 1 when there is nothing to do as well as after an upload; 0 means that there is no plane
// at all or that the texture could not be made.
int CWinDibBitmapOGLES::HWUpdateTexture()
{
    if (!game || !game->m_bAutoUploadTextures)
        return 1;
    if (bits && !bitsValid)
        return 1;
    if (alphaBits && !alphaValid)
        return 1;
    if (!bits && !alphaBits)
        return 0;
    // An atlas view holds no pixels of its own; its tiles belong to the atlas.
    if (textureData.fromAtlas)
        return 1;
    // Quads still in the batch may use the old texture, so they are drawn before it is replaced.
    GLES_FlushBuffer();
    if (!textureData.CreateTextureData(this))
        return 0;
    if (game->m_bReleasePixelsAfterUpload)
        HWReleasePixelDataInRAM();
    return 1;
}

// One zeroed pixel keeps bits non-null for tests such as the one in FillRectangle. If the
// allocation fails, bits is null and the flag stays clear.
void CWinDibBitmapOGLES::ReplaceBitsWithStandIn()
{
    free(bits);
    bits =
        static_cast<unsigned short*>(calloc(1, static_cast<size_t>(bytesPerPixel > 0 ? bytesPerPixel : 2)));
    m_bBitsStandIn = bits != nullptr;
}

// One opaque byte keeps alphaBits non-null, which is what makes Draw and BitBlt choose alpha
// blending for a picture whose real alpha is now only in the texture.
void CWinDibBitmapOGLES::ReplaceAlphaWithStandIn()
{
    // A shared (external) plane belongs to its owner: only let go of it.
    if (!externalAlpha)
        free(alphaBits);
    externalAlpha = 0;
    alphaBits = static_cast<unsigned char*>(malloc(1));
    if (alphaBits)
        alphaBits[0] = 255;
    m_bAlphaStandIn = alphaBits != nullptr;
}

void CWinDibBitmapOGLES::HWReleasePixelDataInRAM()
{
    if (bits)
    {
        ReplaceBitsWithStandIn();
        // Marks the texture as the only copy, so HWUpdateTexture leaves it alone until new bits
        // are set.
        bitsValid = 0;
    }
    if (alphaBits)
    {
        ReplaceAlphaWithStandIn();
        alphaValid = 0;
    }
}

// Makes this bitmap a view of a rectangle in the atlas's texture, without copying pixels. The
// texture step comes before the size and the planes are touched, so a failure leaves those as they
// were.
int CWinDibBitmapOGLES::HWInitFromTextureAtlas(IDibBitmap* atlas, int x, int y, int w, int h)
{
    CWinDibBitmap* source = CWinDibBitmap::FromInterface(atlas);
    if (!source || source == this)
        return 0;
    if (!textureData.SetTextureDataFromAtlas(atlas, x, y, w, h))
        return 0;
    if (game && game->m_bDevicePixelSize && source->is2xImage)
        is2xImage = 1;
    // The rectangle is in the atlas's stored texels, like every other size of
    // a bitmap; the size rule halves it for callers in 2x mode.
    pixelWidth = w;
    pixelHeight = h;
    UpdateWidthAndHeight();
    if (atlas->GetBits())
        ReplaceBitsWithStandIn();
    if (atlas->GetAlphaBits())
        ReplaceAlphaWithStandIn();
    return 1;
}

void CWinDibBitmapOGLES::HWReleaseTexture()
{
    textureData.ReleaseTextureData();
}

QuandelTextureData* CWinDibBitmapOGLES::GetHWResource()
{
    return &textureData;
}

void CWinDibBitmapOGLES::BltToScreen(IDibBitmap* target, int x, int y, int w, int h, int sx, int sy,
                                     int blendMode, unsigned char r, unsigned char g, unsigned char b,
                                     int alpha)
{
    if (w == 0)
        w = pixelWidth;
    if (h == 0)
        h = pixelHeight;
    Renderer_SetBlendMode(blendMode, this);
    // The alpha argument is an offset from opaque: 0 gives 255, -100 gives 155, and -300 is
    // clamped to 0.
    textureData.Blt(target, x, y, w, h, sx, sy, r, g, b, ClampByte(255 + alpha));
}

void CWinDibBitmapOGLES::Draw(IDibBitmap* target, int x, int y, int w, int h, int flags, int alpha)
{
    if (!IsScreen(target))
    {
        CWinDibBitmap::Draw(target, x, y, w, h, flags, alpha);
        return;
    }
    const CWinDibBitmap* screen = CWinDibBitmap::FromInterface(target);
    // Turns the position into the screen's stored coordinates. In mode 2, with a screen height of
    // 320, a y of 10 and a height of 100 give x 210, and the old x becomes y. The new value is
    // worked out first because y is overwritten next.
    if (orientationMode == 2)
    {
        const int mx = screen->height - y - height;
        y = x;
        x = mx;
    }
    else if (orientationMode == 1)
    {
        const int my = screen->planeHeight - x - width;
        x = y;
        y = my;
    }
    const int dw = w == 0 ? pixelWidth : w;
    const int dh = h == 0 ? pixelHeight : h;
    // Compares the larger left edge with the smaller right edge: x 500 with a width of 50 on a
    // plane 480 wide gives 500 > 480 and is dropped. A picture that just touches the edge still
    // goes on.
    if ((x > 0 ? x : 0) > (x + dw < screen->planeWidth ? x + dw : screen->planeWidth))
        return;
    if ((y > 0 ? y : 0) > (y + dh < screen->planeHeight ? y + dh : screen->planeHeight))
        return;
    const int mode = (alphaBits || alpha < 0) ? Renderer_BlendAlpha : Renderer_BlendOpaque;
    BltToScreen(target, x, y, w, h, 0, 0, mode, 255, 255, 255, alpha);
}

void CWinDibBitmapOGLES::DrawOpaque(IDibBitmap* target, int x, int y, int w, int h, int flags)
{
    // On the screen a bitmap with an alpha plane still blends, since Draw decides the mode itself;
    // opaque here means only that no extra fade is applied.
    if (IsScreen(target))
        Draw(target, x, y, w, h, flags, 0);
    else
        CWinDibBitmap::DrawOpaque(target, x, y, w, h, flags);
}

// Unlike Draw, this uses the coordinates as given: no turn for orientationMode and no test against
// the screen's edges.
void CWinDibBitmapOGLES::BitBlt(IDibBitmap* target, int x, int y, int w, int h, int sx, int sy, int alpha)
{
    if (!IsScreen(target))
    {
        CWinDibBitmap::BitBlt(target, x, y, w, h, sx, sy, alpha);
        return;
    }
    const int mode = (alphaBits || alpha < 0) ? Renderer_BlendAlpha : Renderer_BlendOpaque;
    BltToScreen(target, x, y, w, h, sx, sy, mode, 255, 255, 255, alpha);
}

void CWinDibBitmapOGLES::BitBltAdditive(IDibBitmap* target, int x, int y, int w, int h, int sx, int sy,
                                        int alpha)
{
    if (!IsScreen(target))
    {
        CWinDibBitmap::BitBltAdditive(target, x, y, w, h, sx, sy, alpha);
        return;
    }
    BltToScreen(target, x, y, w, h, sx, sy, Renderer_BlendAdditive, 255, 255, 255, alpha);
}

void CWinDibBitmapOGLES::BitBltMultiply(IDibBitmap* target, int r, int g, int b, int x, int y, int w, int h,
                                        int sx, int sy, int alpha)
{
    if (!IsScreen(target))
    {
        CWinDibBitmap::BitBltMultiply(target, r, g, b, x, y, w, h, sx, sy, alpha);
        return;
    }
    // The casts below keep the low 8 bits of each colour, so r, g and b have to lie within 0 to
    // 255; 256 would turn into 0.
    const int mode = (alphaBits || alpha < 0) ? Renderer_BlendAlpha : Renderer_BlendOpaque;
    BltToScreen(target, x, y, w, h, sx, sy, mode, static_cast<unsigned char>(r),
                static_cast<unsigned char>(g), static_cast<unsigned char>(b), alpha);
}

// There is no fallback in RAM: on a target other than the screen nothing is drawn.
void CWinDibBitmapOGLES::BitBltMultiplyAdditive(IDibBitmap* target, int r, int g, int b, int x, int y, int w,
                                                int h, int sx, int sy, int alpha)
{
    if (!IsScreen(target))
        return;
    BltToScreen(target, x, y, w, h, sx, sy, Renderer_BlendAdditive, static_cast<unsigned char>(r),
                static_cast<unsigned char>(g), static_cast<unsigned char>(b), alpha);
}

void CWinDibBitmapOGLES::FillAlphaNoStretch(IDibBitmap* target, unsigned char r, unsigned char g,
                                            unsigned char b, int x, int y, int w, int h, int flags, int alpha)
{
    if (!IsScreen(target))
    {
        CWinDibBitmap::FillAlphaNoStretch(target, r, g, b, x, y, w, h, flags, alpha);
        return;
    }
    const int mode = (alphaBits || alpha < 0) ? Renderer_BlendFillColor : Renderer_BlendOpaque;
    BltToScreen(target, x, y, w, h, 0, 0, mode, r, g, b, alpha);
}

void CWinDibBitmapOGLES::FillAlphaNoStretchAdditive(IDibBitmap* target, unsigned char r, unsigned char g,
                                                    unsigned char b, int x, int y, int w, int h,
                                                    int /*flags*/, int alpha)
{
    // Whatever the target: every caller draws these onto the screen.
    BltToScreen(target, x, y, w, h, 0, 0, Renderer_BlendAdditive, r, g, b, alpha);
}

void CWinDibBitmapOGLES::FillRectangle(int x, int y, int w, int h, unsigned char r, unsigned char g,
                                       unsigned char b)
{
    if (!IsScreen(this))
    {
        CWinDibBitmap::FillRectangle(x, y, w, h, r, g, b);
        return;
    }
    int x0, y0, x1, y1;
    if (!bits || !ClipStoredRect(x, y, w, h, x0, y0, x1, y1))
        return;
    Renderer_SetBlendMode(Renderer_BlendOpaque, this);
    GLES_RenderFilledQuad(x0, y0, x1, y1, r, g, b, 255);
}

void CWinDibBitmapOGLES::ClearBitmap(unsigned char r, unsigned char g, unsigned char b)
{
    if (IsScreen(this))
        FillRectangle(0, 0, width, height, r, g, b);
    else
        CWinDibBitmap::ClearBitmap(r, g, b);
}

void CWinDibBitmapOGLES::AddBrightness(short amount)
{
    if (!IsScreen(this))
    {
        CWinDibBitmap::AddBrightness(amount);
        return;
    }
    if (!bits)
        return;
    // A white quad is laid over the screen additively with amount as its alpha. The cast keeps the
    // low byte, so amount is expected within 0 to 255.
    Renderer_SetBlendMode(Renderer_BlendAdditive, this);
    GLES_RenderFilledQuad(0, 0, width, height, 255, 255, 255, static_cast<unsigned char>(amount));
}

void CWinDibBitmapOGLES::FastDraw(IDibBitmap*, int, int) {}

void CWinDibBitmapOGLES::StretchDraw(IDibBitmap*, int, int, int, int, int, int, int, int, int, int) {}

void CWinDibBitmapOGLES::DrawLineV(int, int, int, unsigned char, unsigned char, unsigned char, unsigned char)
{
}

void CWinDibBitmapOGLES::DrawLineH(int, int, int, unsigned char, unsigned char, unsigned char, unsigned char)
{
}

void CWinDibBitmapOGLES::DrawRectangle(int, int, int, int, unsigned char, unsigned char, unsigned char) {}

int CWinDibBitmapOGLES::ReplaceAlphaWithTransparentColor()
{
    return 0;
}

void CWinDibBitmapOGLES::DrawToDeviceScreen()
{
    // Without the flush, quads still in the batch would miss this frame.
    GLES_FlushBuffer();
    GLES_RenderToScreenOrSwapBuffers();
}

void CWinDibBitmapOGLES::DrawToDeviceScreen(int, int) {}

void CWinDibBitmapOGLES::HWBeginScene()
{
    // Once g_bUpdate is set, the fixed state below is not sent again. While the device turns, the
    // frame is still cleared and the projection rebuilt, because TurnAngle changes along the way.
    if (g_bUpdate)
    {
        if (game && game->IsIPhoneRotationInProcess())
        {
            GLES_FlushBuffer();
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            Set2DRenderingMode();
        }
        return;
    }
    Set2DRenderingMode();
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glShadeModel(GL_FLAT);
    glEnable(GL_TEXTURE_2D);
    // Every primitive is emitted top-left, top-right, bottom-right in y-down
    // pixels, which the y-flipping projection makes clockwise: culling the
    // clockwise faces would drop everything, and nothing needs culling.
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_DITHER);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0);
    GLES_BlendMode(0, GL_ONE, GL_ZERO);
    GLES_BlendMode(1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Mirrors the mode just given to GL; the two have to change together.
    g_GLES_TextEnvironmentMode = GL_MODULATE;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    GLES_SetupXY_UV_Pointers();
    g_bUpdate = 1;
}

void CWinDibBitmapOGLES::SetupViewport()
{
    if (g_bViewportSetUp)
        return;
    // The viewport is portrait whatever the picture: 480 by 320 gives 320 by 480, and the
    // projection turns landscape pictures to fit. In device pixel mode the device's own size is
    // taken as it stands.
    int fw = width < height ? width : height;
    int fh = width < height ? height : width;
    if (game && game->m_bDevicePixelSize)
    {
        fw = game->m_nDevicePixelWidth;
        fh = game->m_nDevicePixelHeight;
    }
    glViewport(0, 0, fw, fh);
    g_bViewportSetUp = 1;
}

void CWinDibBitmapOGLES::Set2DRenderingMode()
{
    const int W = planeWidth;
    const int H = planeHeight;
    g_bRenderingMode2D = 1;
    // What is in the batch belongs to the old matrices, so it is drawn before they change.
    GLES_FlushBuffer();
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glDisable(GL_CULL_FACE);
    SetupViewport();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // GL fixed values are 16.16; drawing coordinates are 24.8, so a pixel
    // is 256 and half the picture W * 128.
    if (H < W)
        glRotatex(-kQuarterTurnDegrees16_16, 0, 0, kGLOne);
    // Bottom is H * 256 and top is 0, so y runs down; a width of 480 pixels becomes 122880.
    glOrthox(0, W * 256, H * 256, 0, 0, kGLOne);
    if (H < W && game)
    {
        // Turns about the picture's centre. GL applies the last call to the points first, so the
        // centre moves to the origin, is turned there and moves back.
        glTranslatex(W * 128, H * 128, 0);
        glRotatex(TurnAngle(game), 0, 0, kGLOne);
        glTranslatex(-W * 128, -H * 128, 0);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Counts down once a call, not once a frame, so extra calls shorten the settling.
    if (game && game->m_nRotationSettle > 0)
        --game->m_nRotationSettle;
}

void CWinDibBitmapOGLES::Set3DRenderingMode()
{
    const int W = planeWidth;
    const int H = planeHeight;
    g_bRenderingMode2D = 0;
    GLES_FlushBuffer();
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    SetupViewport();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (H < W)
        glRotatex(-kQuarterTurnDegrees16_16, 0, 0, kGLOne);
    // A 30 degree vertical field of view: the near plane at 1.0 reaches
    // tan 15 degrees up and down, and as far across as the picture is wider.
    const float tan15 = 0.26794896f;
    // For 480 by 320 this is 1.5 * 0.26794896 * 65536, cut to 26340; a height of 0 skips the
    // division.
    const GLfixed k =
        H > 0 ? static_cast<GLfixed>(static_cast<float>(W) / static_cast<float>(H) * tan15 * 65536.0f) : 0;
    glFrustumx(-k, k, -17560 /* -tan 15 deg */, 17560 /* tan 15 deg */, kGLOne, 65536000 /* 1000.0 */);
    // The sign is opposite to the 2D case because this projection does not flip y, so both turn
    // the same way on the screen.
    if (H < W && game)
        glRotatex(-TurnAngle(game), 0, 0, kGLOne);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Half turns about z and y together flip y and z: y runs down as in 2D, and z points away from
    // the viewer.
    glRotatex(-kHalfTurnDegrees16_16, 0, 0, kGLOne);
    glRotatex(-kHalfTurnDegrees16_16, 0, kGLOne, 0);
    glTranslatex(-W * 128, 0, 0);
    glTranslatex(0, -H * 128, 0);
    // The distance at which H pixels fill the 30 degree view, so things at z 0 keep their 2D
    // scale. For H 320 it is 160 / tan 15, about 597 pixels; the shift by 8 turns 16.16 into 24.8,
    // here 152864.
    const GLfixed d = static_cast<GLfixed>(static_cast<int>(H * 0.5f / tan15 * 65536.0f) >> 8);
    glTranslatex(0, 0, d);
}
