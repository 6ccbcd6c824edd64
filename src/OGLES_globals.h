#pragma once
// The OpenGL ES 1.1 layer: one client-side batch of indexed triangles, the
// cached GL state in front of it, the blend and texture-wrap modes, the 2-D and
// 3-D projections of the screen bitmap, free fills and triangle drawing, and
// the factories of GL bitmaps. Main (GL) thread only; nothing here locks.

#include <GLES/gl.h>

class CGameBase;
class IDibBitmap;

// A textured vertex of triangle drawing: position in 16.16 pixels, texture
// coordinates in 16.16 texels of the image as drawn, colour bytes.
struct QuandelVertex
{
    int x;
    int y;
    int z;
    int u;
    int v;
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    unsigned char alpha;
};

enum Renderer_BlendMode
{
    Renderer_BlendAlpha = 0,
    Renderer_BlendAdditive = 1,
    Renderer_BlendFillColor = 2,
    Renderer_BlendOpaque = 3
};

enum Renderer_TextureMapMode
{
    Renderer_TextureMapClamp = 0,
    Renderer_TextureMapRepeat = 1
};

// The draw kinds of the rotator's GL path (the rotator picks the kind, owns
// the sine tables and hands over the looked-up values).
enum RotatorGLDrawKind
{
    RotatorGL_Plain = 0,
    RotatorGL_Transparent = 1,
    RotatorGL_AlphaChannel = 2,
    RotatorGL_Multiply = 3,
    RotatorGL_Additive = 4
};

constexpr int GLES_BATCH_SIZE = 1000;
// A quad is appended without drawing first only while at most this many
// indexes are pending, so no more than 999 are ever pending.
constexpr int GLES_BATCH_FLUSH_LIMIT = 993;

// The batch. 2-D positions are pixels x 256; texture coordinates 16.16.
extern GLfixed g_GLES_Coords[GLES_BATCH_SIZE * 3];
extern GLfixed g_GLES_TexCoords[GLES_BATCH_SIZE * 2];
extern GLubyte g_GLES_Colors[GLES_BATCH_SIZE * 4];
extern GLushort g_GLES_Indexes[GLES_BATCH_SIZE];
extern int g_GLES_NumVertexUsed;
extern int g_GLES_NumIndexesUsed;

// State caches.
extern GLuint g_Current_texName;
extern int g_GLES_BlendModeEnabled;
extern GLenum g_GLES_BlendSourceFactor;
extern GLenum g_GLES_BlendDestFactor;
extern GLint g_GLES_TextEnvironmentMode;
extern unsigned int g_TextEnvironmentColorARGB;
extern int g_bRenderingMode2D;
extern int g_bViewportSetUp;
extern int g_bUpdate;
extern GLint g_prefer_GL_LINEAR;
// Set when a lost context needs the wrap modes again.
extern int g_bUpdateTextureParametersAfterContextLoss;

// Two triangles shared by every rotated or scaled GL draw (rotator, glyphs).
extern QuandelVertex g_globalQuandelVertex_2_3[6];

// Batch.
void GLES_SetupXY_UV_Pointers();
void GLES_FlushBuffer();
void GLES_RenderQUAD(const int* positions, const int* texcoords, const unsigned char* colours);
void GLES_RenderTRIANGLE_3D(const int* positions, const int* texcoords, const unsigned char* colours);
// One untextured quad over the pixels x0..x1, y0..y1 (texturing off first).
void GLES_RenderFilledQuad(int x0, int y0, int x1, int y1, unsigned char r, unsigned char g, unsigned char b,
                           unsigned char a);

// State.
void GLES_SelectTexture(GLuint name, int filter);
void GLES_BlendMode(int enabled, GLenum sourceFactor, GLenum destFactor);
void GLES_SetTextEnvironmentColor(GLfixed r, GLfixed g, GLfixed b, GLfixed a);
void Renderer_SetBlendMode(int mode, IDibBitmap* bitmap);
void Renderer_SetTextureMapMode(int modeS, int modeT, IDibBitmap* bitmap);

// Render modes of the screen bitmap (nothing unless the renderer is GL).
void GLES_Set2DRenderingMode(CGameBase* game, IDibBitmap* bitmap);
void GLES_Set3DRenderingMode(CGameBase* game, IDibBitmap* bitmap);

// Free drawing.
void FillRectangle_Transparent(CGameBase* game, IDibBitmap* target, int x, int y, int w, int h,
                               unsigned char r, unsigned char g, unsigned char b, int alpha);
void FillRectangle_Additive(CGameBase* game, IDibBitmap* target, int x, int y, int w, int h, unsigned char r,
                            unsigned char g, unsigned char b);
void DrawTexturedTriangles_AbsoluteUV(CGameBase* game, IDibBitmap* target, IDibBitmap* texture,
                                      const QuandelVertex* triangles, int count, bool ignoreColours);

// The rotator's GL path: source centred at (x, y) (24.8 pixels of the target),
// turned by the table values cosValue and sinValue (16.16) unless turned is 0,
// scaled by scale (16.16), as two triangles of g_globalQuandelVertex_2_3.
// alpha is the caller's fade (see RotatorGLDrawKind); flags bit 0 mirrors u,
// bit 1 mirrors v.
void GLES_DrawRotatedBitmap(CGameBase* game, IDibBitmap* source, IDibBitmap* target, int kind, int x, int y,
                            int turned, int cosValue, int sinValue, int scale, unsigned char r,
                            unsigned char g, unsigned char b, int alpha, int flags);

// Platform functions.
IDibBitmap* OGLES_InitAndCreateRenderTarget(CGameBase* game);
IDibBitmap* OGLES_CreateBitmap(CGameBase* game);
void OGLES_RemoveBitmapFromList(IDibBitmap* bitmap);
void GLES_RenderToScreenOrSwapBuffers();
