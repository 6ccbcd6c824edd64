// The drawing surface of the whole program. Every image, sprite frame, font
// page, texture atlas and the screen itself is an IDibBitmap: a plane of
// 16-bit RGB565 pixels (red in bits 15..11, green 10..5, blue 4..0) and,
// separately, an optional plane of 8-bit alpha values (0 transparent, 255
// opaque) with the same row stride.
//
// Copies (Draw, BitBlt and their variants) are called on the SOURCE and take
// the target first; fills, lines, clears and colour adjustments are called on
// the bitmap they change.
//
// Argument conventions shared by the operations below:
//   x, y    target pixel coordinates;
//   w, h    a size, 0 standing for the default size;
//   alpha   a fade offset added to every pixel's alpha: 0 draws normally,
//           -255 makes the drawing invisible, below -255 nothing is drawn;
//   flags   bit 0 mirrors horizontally, bit 1 vertically;
//   r, g, b colour bytes 0..255.
//
// The virtual operations are declared in their fixed slot order; the bitmaps
// that derive from this one keep that order, so do not insert, reorder or
// remove slots. Operations with a body here are the defaults of every
// bitmap that does not talk to graphics hardware.
#pragma once
class QuandelTextureData;

class IDibBitmap
{
public:
    virtual ~IDibBitmap() {}

    // Sizes are recomputed from the mode at the next Create, SetBits or
    // SetAlphaBits.
    virtual void SetOrientaionMode(int mode) = 0;
    virtual int GetOrientationMode() const = 0;

    // Allocates both planes for w x h stored pixels: colour left as it comes,
    // alpha all 255. 1, or 0 when memory runs out.
    virtual int Create(int w, int h) = 0;
    // Adopt a malloc'ed plane (ownership passes to the bitmap); w, h are the
    // size as callers see it. A null plane leaves the bitmap without it.
    virtual int SetBits(unsigned char* plane, int w, int h) = 0;
    virtual int SetAlphaBits(unsigned char* plane, int w, int h) = 0;
    virtual void ClearBitmap(unsigned char r, unsigned char g, unsigned char b) = 0;
    virtual int Destroy() = 0;
    virtual int DestroyAlpha() = 0;
    virtual int DestroyBits() = 0;
    virtual unsigned short* GetBits() const = 0;
    virtual unsigned char* GetAlphaBits() const = 0;

    virtual void Draw(IDibBitmap* target, int x, int y, int w, int h, int flags, int alpha) = 0;
    virtual void FastDraw(IDibBitmap* target, int x, int y) = 0;
    virtual void CopyAlpha(IDibBitmap* target, int x, int y, int w, int h) = 0;
    virtual void CopyBitmap(IDibBitmap* target, int x, int y, int w, int h) = 0;
    // Uses a plane that stays owned by the caller (shared between bitmaps).
    virtual int SetExternalAlpha(unsigned char* plane) = 0;
    // Indexes and count are in pixels of the colour planes.
    virtual void FastCopy(IDibBitmap* target, int srcIndex, int dstIndex, int count) = 0;
    virtual bool IsAlphaExternal() const = 0;
    // Draws the source rectangle (sx, sy, sw, sh) scaled to (x, y, w, h).
    virtual void StretchDraw(IDibBitmap* target, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                             int flags, int alpha) = 0;
    // Paints the colour through this bitmap's alpha plane.
    virtual void FillAlphaNoStretch(IDibBitmap* target, unsigned char r, unsigned char g, unsigned char b,
                                    int x, int y, int w, int h, int flags, int alpha) = 0;
    // Ends the frame: hands the drawn screen to the display.
    virtual void DrawToDeviceScreen() = 0;
    virtual void SetBitsPerPixel(int bits) = 0;
    virtual int GetBitsPerPixel() const = 0;
    // Lines take stored coordinates and half-open ranges: rows y1 up to but
    // not including y2, columns x1 up to but not including x2.
    virtual void DrawLineV(int x, int y1, int y2, unsigned char r, unsigned char g, unsigned char b,
                           unsigned char alpha) = 0;
    virtual void DrawLineH(int x1, int x2, int y, unsigned char r, unsigned char g, unsigned char b,
                           unsigned char alpha) = 0;
    virtual void DrawRectangle(int x, int y, int w, int h, unsigned char r, unsigned char g,
                               unsigned char b) = 0;
    virtual void FillRectangle(int x, int y, int w, int h, unsigned char r, unsigned char g,
                               unsigned char b) = 0;
    virtual void FillAlphaNoStretchAdditive(IDibBitmap* target, unsigned char r, unsigned char g,
                                            unsigned char b, int x, int y, int w, int h, int flags,
                                            int alpha) = 0;
    // Draws the source rectangle starting at (sx, sy) at (x, y).
    virtual void BitBlt(IDibBitmap* target, int x, int y, int w, int h, int sx, int sy, int alpha) = 0;
    virtual void BitBltAdditive(IDibBitmap* target, int x, int y, int w, int h, int sx, int sy,
                                int alpha) = 0;
    // Each source pixel multiplied by the colour.
    virtual void BitBltMultiply(IDibBitmap* target, int r, int g, int b, int x, int y, int w, int h, int sx,
                                int sy, int alpha) = 0;
    virtual void BitBltMultiplyAdditive(IDibBitmap* target, int r, int g, int b, int x, int y, int w, int h,
                                        int sx, int sy, int alpha) = 0;
    // Copy count pixels (2 bytes each) or count alpha bytes to (x, y).
    virtual void WriteBits(int x, int y, const unsigned char* src, int count) = 0;
    virtual void WriteAlphaBits(int x, int y, const unsigned char* src, int count) = 0;
    // Turns the alpha plane into a colour key; 0 unless both planes exist.
    virtual int ReplaceAlphaWithTransparentColor() = 0;
    virtual void AdjustHSL(short dh, short ds, short dl) = 0;
    virtual void AddBrightness(short amount) = 0;

    // Graphics hardware. The defaults describe a bitmap that has none.
    virtual void HWBeginScene() {}
    virtual int HWUpdateTexture() { return 1; }
    virtual void HWReleaseTexture() {}
    virtual void HWReleasePixelDataInRAM() {}
    virtual QuandelTextureData* GetHWResource() { return nullptr; }
    virtual void* GetHWResource2() { return nullptr; }
    virtual int HWInitFromTextureAtlas(IDibBitmap* atlas, int x, int y, int w, int h)
    {
        (void)atlas, (void)x, (void)y, (void)w, (void)h;
        return 1;
    }
    virtual void HWOptimizeForAlphaDrawing() {}

    // Draws without fade.
    virtual void DrawOpaque(IDibBitmap* target, int x, int y, int w, int h, int flags) = 0;
    // Does nothing in every bitmap. A class that overrides one of the two
    // DrawToDeviceScreen overloads should bring the other in with `using`.
    virtual void DrawToDeviceScreen(int, int) = 0;
};

// The size of a drawing surface as callers see it, in picture points: what
// positions and sizes passed to the operations above are measured in. A 2x
// image in 2x mode stores twice as many texels each way, and a bitmap in a
// turned orientation mode stores its columns as rows; neither shows here.
// 0 for a null bitmap.
int BitmapWidth(const IDibBitmap* bitmap);
int BitmapHeight(const IDibBitmap* bitmap);
