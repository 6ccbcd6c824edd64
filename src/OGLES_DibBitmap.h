#pragma once
// The bitmap of the OpenGL ES renderer. Its RAM planes are the source of its
// texture set; drawing onto the screen bitmap becomes quads in the shared GL
// batch, drawing onto any other bitmap runs in software on the RAM planes.

#include "OGLES_TextureData.h"
#include "WinDibBitmap.h"

class CWinDibBitmapOGLES : public CWinDibBitmap
{
public:
    explicit CWinDibBitmapOGLES(CGameBase* game);
    ~CWinDibBitmapOGLES() override;

    int Create(int w, int h) override;
    int SetBits(unsigned char* plane, int w, int h) override;
    int SetAlphaBits(unsigned char* plane, int w, int h) override;
    void ClearBitmap(unsigned char r, unsigned char g, unsigned char b) override;
    int Destroy() override;
    int DestroyAlpha() override;
    int DestroyBits() override;
    void Draw(IDibBitmap* target, int x, int y, int w, int h, int flags, int alpha) override;
    void FastDraw(IDibBitmap* target, int x, int y) override;
    int SetExternalAlpha(unsigned char* plane) override;
    void StretchDraw(IDibBitmap* target, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                     int flags, int alpha) override;
    void FillAlphaNoStretch(IDibBitmap* target, unsigned char r, unsigned char g, unsigned char b, int x,
                            int y, int w, int h, int flags, int alpha) override;
    void DrawToDeviceScreen() override;
    void DrawLineV(int x, int y1, int y2, unsigned char r, unsigned char g, unsigned char b,
                   unsigned char alpha) override;
    void DrawLineH(int x1, int x2, int y, unsigned char r, unsigned char g, unsigned char b,
                   unsigned char alpha) override;
    void DrawRectangle(int x, int y, int w, int h, unsigned char r, unsigned char g,
                       unsigned char b) override;
    void FillRectangle(int x, int y, int w, int h, unsigned char r, unsigned char g,
                       unsigned char b) override;
    void FillAlphaNoStretchAdditive(IDibBitmap* target, unsigned char r, unsigned char g, unsigned char b,
                                    int x, int y, int w, int h, int flags, int alpha) override;
    void BitBlt(IDibBitmap* target, int x, int y, int w, int h, int sx, int sy, int alpha) override;
    void BitBltAdditive(IDibBitmap* target, int x, int y, int w, int h, int sx, int sy, int alpha) override;
    void BitBltMultiply(IDibBitmap* target, int r, int g, int b, int x, int y, int w, int h, int sx, int sy,
                        int alpha) override;
    void BitBltMultiplyAdditive(IDibBitmap* target, int r, int g, int b, int x, int y, int w, int h, int sx,
                                int sy, int alpha) override;
    int ReplaceAlphaWithTransparentColor() override;
    void AddBrightness(short amount) override;
    void HWBeginScene() override;
    int HWUpdateTexture() override;
    void HWReleaseTexture() override;
    void HWReleasePixelDataInRAM() override;
    QuandelTextureData* GetHWResource() override;
    int HWInitFromTextureAtlas(IDibBitmap* atlas, int x, int y, int w, int h) override;
    void DrawOpaque(IDibBitmap* target, int x, int y, int w, int h, int flags) override;
    void DrawToDeviceScreen(int, int) override;

    // The projections of the screen bitmap.
    void Set2DRenderingMode();
    void Set3DRenderingMode();

    QuandelTextureData textureData;
    unsigned char bitsValid;
    unsigned char alphaValid;

protected:
    // One-pixel stand-ins (released pixels, atlas views, PVR sets) are no
    // pixels to software drawing.
    bool HasPixelPlane() const override;
    bool HasAlphaPlane() const override;

private:
    bool IsScreen(const IDibBitmap* target) const;
    void SetupViewport();
    // The textured quads of the screen path: size defaults, the quad alpha and
    // the blend mode, then the texture set's Blt.
    void BltToScreen(IDibBitmap* target, int x, int y, int w, int h, int sx, int sy, int blendMode,
                     unsigned char r, unsigned char g, unsigned char b, int alpha);
    void ReplaceBitsWithStandIn();
    void ReplaceAlphaWithStandIn();

    unsigned char m_bBitsStandIn;
    unsigned char m_bAlphaStandIn;
};
