// How level objects draw: the rotator's turned-and-scaled sprite draws and
// the GL batch's textured triangles, behind one interface. The game draws
// through the engine; drawing tests hand objects a recorder and compare what
// was asked for, without a GL context.
#pragma once
#include "FixedPoint.h"
#include "OGLES_globals.h"

#include <vector>

class CGameBase;
class CQuandelImageRotatorScaler;
class IDibBitmap;

class IObjectDrawer
{
public:
    virtual ~IObjectDrawer() {}

    // The rotator's entry points, with its units and alpha conventions.
    virtual void DrawRotatedBitmap(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                                   FIXED_FLOAT angle, FIXED_FLOAT_16 scale, int flags) = 0;
    virtual void DrawRotatedBitmapTransparent(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                              FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT_16 scale,
                                              int alpha, int flags) = 0;
    virtual void DrawRotatedBitmapAlphaChannel(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                               FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT_16 scale,
                                               unsigned char r, unsigned char g, unsigned char b, int alpha,
                                               int flags) = 0;
    virtual void DrawRotatedBitmapAdditive(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                           FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT_16 scale,
                                           unsigned char r, unsigned char g, unsigned char b, int alpha,
                                           int flags) = 0;
    virtual void DrawRotatedBitmapWithSourceOriginWithBlendMode(IDibBitmap* source, IDibBitmap* target,
                                                                FIXED_FLOAT x, FIXED_FLOAT y,
                                                                FIXED_FLOAT angle, FIXED_FLOAT originX,
                                                                FIXED_FLOAT originY, FIXED_FLOAT_16 scale,
                                                                int blendMode, int alpha, int r, int g, int b,
                                                                int flags) = 0;
    // The batch: a Renderer_BlendMode for what follows, then `count`
    // triangles (three vertices each; positions in 16.16 screen pixels,
    // texture coordinates in 16.16 texels).
    virtual void SetBlendMode(int mode, IDibBitmap* target) = 0;
    virtual void DrawTexturedTriangles(IDibBitmap* target, IDibBitmap* texture, const QuandelVertex* vertices,
                                       int count, bool ignoreColours) = 0;
    // How a texture wraps across (s) and along (t): Renderer_TextureMapMode.
    virtual void SetTextureMapMode(int modeS, int modeT, IDibBitmap* texture) = 0;
    // The screen's perspective projection of the 3-D ground, or back to 2-D;
    // a drawer without a screen of its own has nothing to switch.
    virtual void SetRenderingMode3D(IDibBitmap* /*target*/, bool /*threeD*/) {}
};

// The game's drawer: the engine's rotator and batch.
class CEngineObjectDrawer : public IObjectDrawer
{
public:
    CEngineObjectDrawer(CGameBase* game, CQuandelImageRotatorScaler* rotator);

    void DrawRotatedBitmap(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                           FIXED_FLOAT angle, FIXED_FLOAT_16 scale, int flags) override;
    void DrawRotatedBitmapTransparent(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                                      FIXED_FLOAT angle, FIXED_FLOAT_16 scale, int alpha, int flags) override;
    void DrawRotatedBitmapAlphaChannel(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                                       FIXED_FLOAT angle, FIXED_FLOAT_16 scale, unsigned char r,
                                       unsigned char g, unsigned char b, int alpha, int flags) override;
    void DrawRotatedBitmapAdditive(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                                   FIXED_FLOAT angle, FIXED_FLOAT_16 scale, unsigned char r, unsigned char g,
                                   unsigned char b, int alpha, int flags) override;
    void DrawRotatedBitmapWithSourceOriginWithBlendMode(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                                        FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT originX,
                                                        FIXED_FLOAT originY, FIXED_FLOAT_16 scale,
                                                        int blendMode, int alpha, int r, int g, int b,
                                                        int flags) override;
    void SetBlendMode(int mode, IDibBitmap* target) override;
    void DrawTexturedTriangles(IDibBitmap* target, IDibBitmap* texture, const QuandelVertex* vertices,
                               int count, bool ignoreColours) override;
    void SetTextureMapMode(int modeS, int modeT, IDibBitmap* texture) override;
    void SetRenderingMode3D(IDibBitmap* target, bool threeD) override;

private:
    CGameBase* m_pGame;
    CQuandelImageRotatorScaler* m_pRotator;
};

// Keeps every request instead of drawing it.
class CRecordingObjectDrawer : public IObjectDrawer
{
public:
    enum TOperation
    {
        Op_RotatedBitmap,
        Op_RotatedBitmapTransparent,
        Op_RotatedBitmapAlphaChannel,
        Op_RotatedBitmapAdditive,
        Op_RotatedBitmapWithSourceOrigin,
        Op_SetBlendMode,
        Op_TexturedTriangles,
        Op_SetTextureMapMode,
        Op_SetRenderingMode3D // `blend` is 1 for 3-D, 0 for 2-D
    };
    struct TCall
    {
        TOperation operation = Op_RotatedBitmap;
        IDibBitmap* source = nullptr; // the texture of a triangle draw
        IDibBitmap* target = nullptr;
        FIXED_FLOAT x, y, angle;
        FIXED_FLOAT originX, originY;
        FIXED_FLOAT_16 scale;
        int alpha = 0;
        int r = 0, g = 0, b = 0;
        int blend = 0; // the blend mode of Op_SetBlendMode and the origin form
        // Op_SetTextureMapMode: the wrap modes (the texture is `source`).
        int modeS = 0, modeT = 0;
        int flags = 0;
        // Op_TexturedTriangles: triangles drawn, and where their vertices
        // start in `vertices`.
        int count = 0;
        int firstVertex = 0;
        bool ignoreColours = false;
    };

    void DrawRotatedBitmap(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                           FIXED_FLOAT angle, FIXED_FLOAT_16 scale, int flags) override;
    void DrawRotatedBitmapTransparent(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                                      FIXED_FLOAT angle, FIXED_FLOAT_16 scale, int alpha, int flags) override;
    void DrawRotatedBitmapAlphaChannel(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                                       FIXED_FLOAT angle, FIXED_FLOAT_16 scale, unsigned char r,
                                       unsigned char g, unsigned char b, int alpha, int flags) override;
    void DrawRotatedBitmapAdditive(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                                   FIXED_FLOAT angle, FIXED_FLOAT_16 scale, unsigned char r, unsigned char g,
                                   unsigned char b, int alpha, int flags) override;
    void DrawRotatedBitmapWithSourceOriginWithBlendMode(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                                        FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT originX,
                                                        FIXED_FLOAT originY, FIXED_FLOAT_16 scale,
                                                        int blendMode, int alpha, int r, int g, int b,
                                                        int flags) override;
    void SetBlendMode(int mode, IDibBitmap* target) override;
    void DrawTexturedTriangles(IDibBitmap* target, IDibBitmap* texture, const QuandelVertex* vertices,
                               int count, bool ignoreColours) override;
    void SetTextureMapMode(int modeS, int modeT, IDibBitmap* texture) override;
    void SetRenderingMode3D(IDibBitmap* target, bool threeD) override;

    void Clear()
    {
        calls.clear();
        vertices.clear();
    }

    std::vector<TCall> calls;
    std::vector<QuandelVertex> vertices;

private:
    TCall& Record(TOperation operation, IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                  FIXED_FLOAT angle, FIXED_FLOAT_16 scale, int alpha, int r, int g, int b, int flags);
};
