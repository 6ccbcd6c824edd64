// The bitmap that draws in software, on its two planes in RAM. The OpenGL ES
// bitmap derives from it and keeps these planes as the source of its texture.
#pragma once
#include "DibBitmap.h"

class CGameBase;

class CWinDibBitmap : public IDibBitmap
{
public:
    explicit CWinDibBitmap(CGameBase* game);
    ~CWinDibBitmap() override;

    CWinDibBitmap(const CWinDibBitmap&) = delete;
    CWinDibBitmap& operator=(const CWinDibBitmap&) = delete;

    void SetOrientaionMode(int mode) override;
    int GetOrientationMode() const override;
    int Create(int w, int h) override;
    int SetBits(unsigned char* plane, int w, int h) override;
    int SetAlphaBits(unsigned char* plane, int w, int h) override;
    void ClearBitmap(unsigned char r, unsigned char g, unsigned char b) override;
    int Destroy() override;
    int DestroyAlpha() override;
    int DestroyBits() override;
    unsigned short* GetBits() const override;
    unsigned char* GetAlphaBits() const override;
    void Draw(IDibBitmap* target, int x, int y, int w, int h, int flags, int alpha) override;
    void FastDraw(IDibBitmap* target, int x, int y) override;
    void CopyAlpha(IDibBitmap* target, int x, int y, int w, int h) override;
    void CopyBitmap(IDibBitmap* target, int x, int y, int w, int h) override;
    int SetExternalAlpha(unsigned char* plane) override;
    void FastCopy(IDibBitmap* target, int srcIndex, int dstIndex, int count) override;
    bool IsAlphaExternal() const override;
    void StretchDraw(IDibBitmap* target, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                     int flags, int alpha) override;
    void FillAlphaNoStretch(IDibBitmap* target, unsigned char r, unsigned char g, unsigned char b, int x,
                            int y, int w, int h, int flags, int alpha) override;
    void DrawToDeviceScreen() override;
    void SetBitsPerPixel(int bits) override;
    int GetBitsPerPixel() const override;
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
    void WriteBits(int x, int y, const unsigned char* src, int count) override;
    void WriteAlphaBits(int x, int y, const unsigned char* src, int count) override;
    int ReplaceAlphaWithTransparentColor() override;
    void AdjustHSL(short dh, short ds, short dl) override;
    void AddBrightness(short amount) override;
    void DrawOpaque(IDibBitmap* target, int x, int y, int w, int h, int flags) override;
    void DrawToDeviceScreen(int, int) override;

    // The size rule: plane and caller sizes from the stored pixel size, the
    // orientation mode and the 2x halving.
    void UpdateWidthAndHeight();

    // Every bitmap of the program is one of these; null for anything else,
    // which the software operations then leave alone.
    static CWinDibBitmap* FromInterface(IDibBitmap* bitmap);
    static const CWinDibBitmap* FromInterface(const IDibBitmap* bitmap);

    // The planes as the pixel loops may use them: null when missing, or when
    // the bitmap holds only a stand-in block instead of its pixels (see
    // HasPixelPlane). The software rotator reads planes through these too.
    unsigned short* PixelPlane() const { return HasPixelPlane() ? bits : nullptr; }
    unsigned char* AlphaPlane() const { return HasAlphaPlane() ? alphaBits : nullptr; }

    // Sizes as callers see them; other parts read these directly.
    int width;
    int height;
    // Sizes of the planes in their stored orientation (halved for a 2x image
    // in 2x mode); a target clips every drawing to them.
    int planeWidth;
    int planeHeight;
    // Stored columns (the row stride of both planes, in pixels) and rows.
    int pixelWidth;
    int pixelHeight;
    // Holds a double-size image; set by the image loaders and atlas views.
    unsigned char is2xImage;

protected:
    // Whether the planes hold real pixels. The GL bitmap swaps its planes for
    // one-pixel stand-ins once they live in a texture, while sizes stay; it
    // overrides these so that software drawing treats such planes as absent
    // instead of indexing a whole image's worth of a one-pixel block.
    virtual bool HasPixelPlane() const { return bits != nullptr; }
    virtual bool HasAlphaPlane() const { return alphaBits != nullptr; }

    // A caller's rectangle in the stored planes (turned by the orientation
    // mode) and clipped to them; false when nothing of it is left.
    bool ClipStoredRect(int x, int y, int w, int h, int& x0, int& y0, int& x1, int& y1) const;

    // Both planes are malloc'ed; the alpha plane is owned unless externalAlpha.
    unsigned short* bits;
    unsigned char* alphaBits;
    int bitsPerPixel;
    int bytesPerPixel;
    int orientationMode;
    CGameBase* game;
    unsigned char externalAlpha;
    // Colour-key mode: no alpha plane, pixels equal to transparentColor are
    // transparent.
    unsigned char transparentColorMode;
    unsigned short transparentColor;

private:
    // How a copying operation sizes, maps and mirrors: blits default a size
    // of 0 to width and height and map their source rectangle; draws default
    // to the stored size, map their position and may mirror; plain copies
    // default sizes below 1 to the stored size and neither map nor mirror.
    enum TCopyKind
    {
        CopyAsBlit,
        CopyAsDraw,
        CopyPlain
    };
    struct TCopyWalk;
    // The rows of this bitmap that land on target, clipped; false when none.
    bool BeginCopy(const CWinDibBitmap* target, TCopyKind kind, int x, int y, int w, int h, int sx, int sy,
                   int flags, TCopyWalk& walk) const;

    bool Is2xMode() const;
    bool IsScreenBitmap() const;
    void MapDrawPosition(const CWinDibBitmap* target, int& x, int& y, int& flags) const;
    void MapBlit(const CWinDibBitmap* target, int& x, int& y, int& w, int& h, int& sx, int& sy) const;
    void MapStoredPoint(int& x, int& y) const;
    void MapStoredRect(int x, int y, int w, int h, int& x0, int& y0, int& x1, int& y1) const;
};
