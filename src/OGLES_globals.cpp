/*
 * Collects quads and triangles in client-side arrays and draws them with one glDrawElements call
 * when the batch is nearly full or the GL state has to change. The state functions compare a
 * request with cached values; only a difference flushes the batch and reaches GL, so pending
 * triangles are drawn with the state they were added under. Callers therefore set texture and
 * blend mode first and append afterwards. The array pointers must have been set before the first
 * flush.
 */
#include "OGLES_globals.h"

#include <cstring>

GLfixed g_GLES_Coords[GLES_BATCH_SIZE * 3];
GLfixed g_GLES_TexCoords[GLES_BATCH_SIZE * 2];
GLubyte g_GLES_Colors[GLES_BATCH_SIZE * 4];
// Each append adds at least as many indexes as vertices (6 and 4, or 3 and 3), so limiting the
// indexes also keeps the vertex arrays within bounds.
GLushort g_GLES_Indexes[GLES_BATCH_SIZE];
int g_GLES_NumVertexUsed = 0;
int g_GLES_NumIndexesUsed = 0;

// 0 stands for texturing switched off. This and the caches below start out matching a fresh GL
// context: no texturing, no blending, GL_MODULATE and a zero environment colour.
GLuint g_Current_texName = 0;
int g_GLES_BlendModeEnabled = 0;
GLenum g_GLES_BlendSourceFactor = 0;
GLenum g_GLES_BlendDestFactor = 0;
GLint g_GLES_TextEnvironmentMode = GL_MODULATE;
unsigned int g_TextEnvironmentColorARGB = 0;
int g_bRenderingMode2D = 1;
int g_bViewportSetUp = 0;
int g_bUpdate = 0;
GLint g_prefer_GL_LINEAR = GL_LINEAR;
int g_bUpdateTextureParametersAfterContextLoss = 0;

QuandelVertex g_globalQuandelVertex_2_3[6];

namespace
{

// Four white vertices, used when the caller passes no colours. Under GL_MODULATE they leave the
// texels unchanged.
const unsigned char kWhite[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                  255, 255, 255, 255, 255, 255, 255, 255};

void SetTextureEnvironmentMode(GLint mode)
{
    if (g_GLES_TextEnvironmentMode == mode)
        return;
    GLES_FlushBuffer();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    g_GLES_TextEnvironmentMode = mode;
}

void ResetTextureEnvironmentColor()
{
    GLES_SetTextEnvironmentColor(0, 0, 0, 0);
}

} // namespace

// GL keeps the addresses and reads the arrays at each draw, so filling them later needs no new
// call. Only the colour array is enabled here.
void GLES_SetupXY_UV_Pointers()
{
    glVertexPointer(3, GL_FIXED, 0, g_GLES_Coords);
    glTexCoordPointer(2, GL_FIXED, 0, g_GLES_TexCoords);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, g_GLES_Colors);
}

void GLES_FlushBuffer()
{
    if (g_GLES_NumIndexesUsed <= 0)
        return;
    glDrawElements(GL_TRIANGLES, g_GLES_NumIndexesUsed, GL_UNSIGNED_SHORT, g_GLES_Indexes);
    // glDrawElements has read the client arrays by the time it returns, so they can be refilled
    // from the start at once.
    g_GLES_NumIndexesUsed = 0;
    g_GLES_NumVertexUsed = 0;
}

// Takes four x, y pairs in order around the quad, because the split into corners 0, 1, 2 and 0, 2,
// 3 shares the diagonal from 0 to 2.
void GLES_RenderQUAD(const int* positions, const int* texcoords, const unsigned char* colours)
{
    if (g_GLES_NumIndexesUsed > GLES_BATCH_FLUSH_LIMIT)
        GLES_FlushBuffer();
    // Must be read after the possible flush, which resets the count to 0.
    const int v = g_GLES_NumVertexUsed;
    GLfixed* xyz = g_GLES_Coords + v * 3;
    for (int i = 0; i < 4; ++i)
    {
        xyz[i * 3 + 0] = positions[i * 2 + 0];
        xyz[i * 3 + 1] = positions[i * 2 + 1];
        xyz[i * 3 + 2] = 0;
    }
    memcpy(g_GLES_TexCoords + v * 2, texcoords, 8 * sizeof(GLfixed));
    memcpy(g_GLES_Colors + v * 4, colours ? colours : kWhite, 16);
    GLushort* index = g_GLES_Indexes + g_GLES_NumIndexesUsed;
    index[0] = static_cast<GLushort>(v);
    index[1] = static_cast<GLushort>(v + 1);
    index[2] = static_cast<GLushort>(v + 2);
    index[3] = static_cast<GLushort>(v);
    index[4] = static_cast<GLushort>(v + 2);
    index[5] = static_cast<GLushort>(v + 3);
    g_GLES_NumVertexUsed += 4;
    g_GLES_NumIndexesUsed += 6;
}

// Takes x, y, z for three corners. It shares the quad's limit, so with 996 indexes pending it
// flushes although three more would fit.
void GLES_RenderTRIANGLE_3D(const int* positions, const int* texcoords, const unsigned char* colours)
{
    if (g_GLES_NumIndexesUsed > GLES_BATCH_FLUSH_LIMIT)
        GLES_FlushBuffer();
    const int v = g_GLES_NumVertexUsed;
    memcpy(g_GLES_Coords + v * 3, positions, 9 * sizeof(GLfixed));
    memcpy(g_GLES_TexCoords + v * 2, texcoords, 6 * sizeof(GLfixed));
    memcpy(g_GLES_Colors + v * 4, colours ? colours : kWhite, 12);
    GLushort* index = g_GLES_Indexes + g_GLES_NumIndexesUsed;
    index[0] = static_cast<GLushort>(v);
    index[1] = static_cast<GLushort>(v + 1);
    index[2] = static_cast<GLushort>(v + 2);
    g_GLES_NumVertexUsed += 3;
    g_GLES_NumIndexesUsed += 3;
}

// x1 and y1 are the far edges: x0 = 10 and x1 = 20 give 2560 to 5120, ten pixels wide. The
// caller's blend mode applies.
void GLES_RenderFilledQuad(int x0, int y0, int x1, int y1, unsigned char r, unsigned char g, unsigned char b,
                           unsigned char a)
{
    const int positions[8] = {x0 * 256, y0 * 256, x1 * 256, y0 * 256, x1 * 256, y1 * 256, x0 * 256, y1 * 256};
    const int texcoords[8] = {0, 0, 65536, 0, 65536, 65536, 0, 65536};
    const unsigned char colours[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    // Has to come before the append, or the quad would be drawn with the previous texture.
    GLES_SelectTexture(0, 0);
    GLES_RenderQUAD(positions, texcoords, colours);
}

void GLES_SelectTexture(GLuint name, int /*filter*/)
{
    if (name == 0)
    {
        if (g_Current_texName == 0)
            return;
        GLES_FlushBuffer();
        glDisable(GL_TEXTURE_2D);
        g_Current_texName = 0;
        return;
    }
    if (name == g_Current_texName)
        return;
    GLES_FlushBuffer();
    // Texturing is off only while the cached name is 0, so moving between two textures needs just
    // the bind.
    if (g_Current_texName == 0)
        glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    g_Current_texName = name;
}

void GLES_BlendMode(int enabled, GLenum sourceFactor, GLenum destFactor)
{
    if (enabled)
    {
        if (g_GLES_BlendModeEnabled && g_GLES_BlendSourceFactor == sourceFactor &&
            g_GLES_BlendDestFactor == destFactor)
            return;
        GLES_FlushBuffer();
        if (!g_GLES_BlendModeEnabled)
            glEnable(GL_BLEND);
        glBlendFunc(sourceFactor, destFactor);
        g_GLES_BlendModeEnabled = 1;
        g_GLES_BlendSourceFactor = sourceFactor;
        g_GLES_BlendDestFactor = destFactor;
        return;
    }
    // Switching off ignores the factors. Switching on again sets them anew, since the early return
    // above needs blending to be on.
    if (!g_GLES_BlendModeEnabled)
        return;
    GLES_FlushBuffer();
    glDisable(GL_BLEND);
    g_GLES_BlendModeEnabled = 0;
}

void GLES_SetTextEnvironmentColor(GLfixed r, GLfixed g, GLfixed b, GLfixed a)
{
    const unsigned int key = (static_cast<unsigned int>(r >> 8) & 0xFF) |
                             ((static_cast<unsigned int>(g >> 8) & 0xFF) << 8) |
                             ((static_cast<unsigned int>(b >> 8) & 0xFF) << 16) |
                             ((static_cast<unsigned int>(a >> 8) & 0xFF) << 24);
    if (key == g_TextEnvironmentColorARGB)
        return;
    GLES_FlushBuffer();
    const GLfixed colour[4] = {r, g, b, a};
    glTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    g_TextEnvironmentColorARGB = key;
}

// An unknown mode changes nothing.
void Renderer_SetBlendMode(int mode, IDibBitmap* /*bitmap*/)
{
    switch (mode)
    {
    case Renderer_BlendAlpha:
        GLES_BlendMode(1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        SetTextureEnvironmentMode(GL_MODULATE);
        ResetTextureEnvironmentColor();
        break;
    case Renderer_BlendAdditive:
        GLES_BlendMode(1, GL_SRC_ALPHA, GL_ONE);
        SetTextureEnvironmentMode(GL_MODULATE);
        ResetTextureEnvironmentColor();
        break;
    // With GL_BLEND as the environment mode, the texel colour mixes the vertex colour (black
    // texel) with the environment colour (white texel). That colour is left as the caller set it,
    // unlike in the other modes.
    case Renderer_BlendFillColor:
        GLES_BlendMode(1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        SetTextureEnvironmentMode(GL_BLEND);
        break;
    case Renderer_BlendOpaque:
        GLES_BlendMode(0, GL_ONE, GL_ZERO);
        SetTextureEnvironmentMode(GL_MODULATE);
        ResetTextureEnvironmentColor();
        break;
    default:
        break;
    }
}

void OGLES_RemoveBitmapFromList(IDibBitmap* /*bitmap*/) {}

void GLES_RenderToScreenOrSwapBuffers() {}
