// The one drawer of turned and scaled images, and the owner of the program's
// sine and cosine tables, which world and game code read directly through
// GetLookupIndex.
//
// Units: positions x, y are FIXED_FLOAT pixels of the target where the centre
// of the source lands; angles are FIXED_FLOAT degrees, positive turning
// clockwise on screen (an offset (X, Y) lands at (X cos - Y sin, X sin + Y cos));
// scale is FIXED_FLOAT_16 (65536 natural size); flags bit 0 mirrors
// horizontally, bit 1 vertically (the software path mirrors horizontally only).
//
// Alpha differs by call: the faded draw takes -255..0 (0 opaque); the
// coloured draws (alpha channel, multiply, additive) take 1 or more as opaque
// and 0 down to -255 as a fade.
//
// Onto the screen target of the GL renderer an image becomes two triangles
// of the GL batch; onto anything else it is drawn in software.
#pragma once
#include "FixedPoint.h"

#include <cstdint>

class CGameBase;
class IDibBitmap;
class CWinDibBitmap;

// The draw type of the origin form. Not the renderer's blend modes.
enum RotatorBlendMode
{
    RotatorBlend_Plain = 0, // negative alpha fades
    RotatorBlend_Additive = 1,
    RotatorBlend_Multiply = 2, // tint
    RotatorBlend_Solid = 3     // solid colour through the alpha
};

// Sampling of the software path.
enum RotationQuality
{
    RotationQuality_Lowest = 0,
    RotationQuality_High = 1,
    RotationQuality_Highest = 2
};

class CQuandelImageRotatorScaler
{
public:
    CQuandelImageRotatorScaler(CGameBase* game, int steps);
    virtual ~CQuandelImageRotatorScaler();

    CQuandelImageRotatorScaler(const CQuandelImageRotatorScaler&) = delete;
    CQuandelImageRotatorScaler& operator=(const CQuandelImageRotatorScaler&) = delete;

    // Allocates and fills the four tables; 0 when memory runs out.
    int Initialize();
    // 0 lowest, 1 high, anything else highest.
    void SetQuality(int quality);
    // The table index of an angle already brought into 0 up to under 360
    // degrees (with 36000 steps: hundredths of a degree).
    int GetLookupIndex(FIXED_FLOAT angle) const;

    void DrawRotatedBitmap(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                           FIXED_FLOAT angle, FIXED_FLOAT_16 scale, int flags);
    void DrawRotatedBitmapTransparent(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                                      FIXED_FLOAT angle, FIXED_FLOAT_16 scale, int alpha, int flags);
    // The source's alpha plane drawn as the solid colour.
    void DrawRotatedBitmapAlphaChannel(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                                       FIXED_FLOAT angle, FIXED_FLOAT_16 scale, unsigned char r,
                                       unsigned char g, unsigned char b, int alpha, int flags);
    // The source tinted by the colour.
    void DrawRotatedBitmapMultiply(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                                   FIXED_FLOAT angle, FIXED_FLOAT_16 scale, unsigned char r, unsigned char g,
                                   unsigned char b, int alpha, int flags);
    // The source tinted by the colour and added onto the target.
    void DrawRotatedBitmapAdditive(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x, FIXED_FLOAT y,
                                   FIXED_FLOAT angle, FIXED_FLOAT_16 scale, unsigned char r, unsigned char g,
                                   unsigned char b, int alpha, int flags);
    // The source point (originX, originY) (FIXED_FLOAT pixels of the source)
    // lands at (x, y) and the image turns about it; blendMode is a
    // RotatorBlendMode, anything else draws nothing.
    void DrawRotatedBitmapWithSourceOriginWithBlendMode(IDibBitmap* source, IDibBitmap* target, FIXED_FLOAT x,
                                                        FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT originX,
                                                        FIXED_FLOAT originY, FIXED_FLOAT_16 scale,
                                                        int blendMode, int alpha, int r, int g, int b,
                                                        int flags);

    // Fields; the tables are read directly by world and game code.
    CGameBase* game;
    int* sinTable256; // sin x 256, rounded
    int* cosTable256;
    int* sinTable65536; // sin x 65536 (FIXED_FLOAT_16), rounded
    int* cosTable65536;
    int steps;       // angle steps per turn, the tables' length
    int indexFactor; // steps x 256 / 360
    int quality;     // RotationQuality of the software path
    // The highest-quality loops then visit every pixel of the box one by
    // one, without the spans and vector code that make the same pixels
    // faster: the reference those are checked against.
    bool referenceLoops;

private:
    // What an entry point hands the software loops.
    struct TDraw
    {
        CWinDibBitmap* source;
        CWinDibBitmap* target;
        FIXED_FLOAT x, y;     // target pixels
        FIXED_FLOAT angle;    // degrees, 0 up to under 360
        FIXED_FLOAT_16 scale; // 1.0 natural size
        int alpha;
        unsigned char r, g, b;
        int flags;
    };
    // The inverse mapping of one draw over its clipped target box.
    struct TFrame;

    typedef void (CQuandelImageRotatorScaler::*TSoftwareLoop)(const TDraw& draw);

    bool UsesGLPath(const IDibBitmap* target) const;
    // Every direct entry point: the GL layer's kind of draw for the screen
    // target, else the software loop with the position converted into a
    // turned target's stored frame (unless mapOrientation is false) and the
    // angle reduced to one turn.
    void Dispatch(int glKind, TSoftwareLoop loop, bool mapOrientation, IDibBitmap* source, IDibBitmap* target,
                  FIXED_FLOAT x, FIXED_FLOAT y, FIXED_FLOAT angle, FIXED_FLOAT_16 scale, unsigned char r,
                  unsigned char g, unsigned char b, int alpha, int flags);
    bool SetUpFrame(const TDraw& draw, TFrame& frame) const;

    void SW565_DrawRotatedBitmapHighest(const TDraw& draw);
    void SW565_DrawRotatedBitmapHighest_NoAlpha(const TDraw& draw);
    void SW565_DrawRotatedBitmapHigh(const TDraw& draw);
    void SW565_DrawRotatedBitmapLowest(const TDraw& draw);
    void SW565_DrawRotatedBitmapTransparentHighest(const TDraw& draw);
    void SW565_DrawRotatedBitmapMultiplyHighest(const TDraw& draw);
    void SW565_DrawRotatedBitmapAlphaChannelHighest(const TDraw& draw);
    void SW565_DrawRotatedBitmapAdditiveHighest(const TDraw& draw);
    void SW565_DrawRotatedBitmapAdditiveHighest_NoAlpha(const TDraw& draw);
    void SW565_DrawRotatedBitmapAdditiveLowest_NoAlpha(const TDraw& draw);
};
