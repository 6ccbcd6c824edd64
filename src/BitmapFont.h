// Bitmap fonts: one glyph image (alpha, optionally colours) plus ".fdb"
// ABC metrics, drawn with seven text effects, at integer positions
// (TextOut) or scaled and rotated on OpenGL ES (TextOutF).
#pragma once
#include "FixedPoint.h"

class CGameBase;
class IDibBitmap;

// Effect names by index, as the style file writes them.
extern const char* const g_EffectNames[7];

enum
{
    TEXT_EFFECT_NONE = 0,
    TEXT_EFFECT_SHADOW = 1,
    TEXT_EFFECT_BORDER = 2,
    TEXT_EFFECT_GLOW = 3,
    TEXT_EFFECT_WHITE_BORDER = 4,
    TEXT_EFFECT_BORDER2 = 5,
    TEXT_EFFECT_WHITE_BORDER2 = 6
};

// Widths in quarter pixels: A before the glyph, B the glyph, C after it.
struct TFontABC
{
    int A;
    unsigned int B;
    int C;
};

struct TGlyphRect
{
    int left;
    int top;
    int right;
    int bottom;
};

class CBitmapFontText
{
public:
    explicit CBitmapFontText(CGameBase* game);
    virtual ~CBitmapFontText();

    // fileName: the glyph image's full path with its 4-character extension.
    int LoadFont(const char* fileName);
    void SetSpaceWidthAsCharBC(char c);
    void SetSpaceWidthAsCharABC(char c);
    int GetCharHeight() const;
    int Length2(const char* text) const;

    // alpha: 255 opaque .. 0 invisible; clip null or (x, y, width, height).
    void TextOut(IDibBitmap* target, int x, int y, const char* text, unsigned char r, unsigned char g,
                 unsigned char b, int effect, unsigned char alpha, TCoordRect2D* clip);
    // OpenGL ES only; angle in degrees.
    void TextOutF(IDibBitmap* target, const char* text, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y,
                  FIXED_FLOAT_16 scaleX, FIXED_FLOAT_16 scaleY, FIXED_FLOAT_16 angle, unsigned char r,
                  unsigned char g, unsigned char b, int effect, unsigned char alpha, TCoordRect2D* clip);

    // One glyph at the pen (16.16 pixels); answers the pen advance.
    void DrawCharF(IDibBitmap* target, unsigned char c, FIXED_FLOAT_16 penX, FIXED_FLOAT_16 penY,
                   FIXED_FLOAT_16 scaleX, FIXED_FLOAT_16 scaleY, FIXED_FLOAT_16 angle, unsigned char r,
                   unsigned char g, unsigned char b, unsigned char alpha, FIXED_FLOAT_16& advanceX,
                   FIXED_FLOAT_16& advanceY);
    void TextOut_565bpp(IDibBitmap* target, int x, int y, const char* text, unsigned char r, unsigned char g,
                        unsigned char b, unsigned char alpha, TCoordRect2D* clip);
    // Each answers the character's advance without charSpacing.
    int DrawChar_565bpp(IDibBitmap* target, int x, int y, unsigned char c, unsigned char r, unsigned char g,
                        unsigned char b, unsigned char alpha, TCoordRect2D* clip);
    int DrawChar_Eff(IDibBitmap* target, int x, int y, unsigned char c, unsigned char r, unsigned char g,
                     unsigned char b, unsigned char alpha, TCoordRect2D* clip);

    CGameBase* game;
    IDibBitmap* glyphImage;
    const unsigned char* alphaBits;   // null when the pixels live only in the texture
    const unsigned short* colourBits; // null when the image has no colours (or as above)
    int imageWidth;
    int imageHeight;
    TFontABC abcWidths[256];
    int cellWidth;
    int cellHeight;
    TGlyphRect glyphRects[256];
    int advances[256];
    int charSpacing;
    int lineSpacing;
    int verticalOffset;
    int spaceWidth;
    unsigned char* charOrder;
    int charOrderCount;

private:
    bool m_bHasColours; // the glyph image brought a colour plane
    int m_nPlaneStride; // stored pixels per glyph image row

    int ReadMetrics(class IMemFile* file);
    void LayOutGlyphs();
    int GlyphAdvance(unsigned char c) const;
    bool GlyphOnScreen(IDibBitmap* target) const;
};

// The glScissor box (x, y, width, height in framebuffer pixels) of a clip
// rectangle of the landscape screen.
void GetScissorBoxForClip(CGameBase* game, const TCoordRect2D& clip, int box[4]);
