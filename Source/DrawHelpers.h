// Small stateless helpers shared by the game's screens and level objects:
// easing, point rotation, score texts and three bitmap copies.
#pragma once
#include "CommonString.h"
#include "FixedPoint.h"

#include <cstdint>

class CGameBase;
class CQuandelImageRotatorScaler;
class IDibBitmap;

// Smooth 0-to-1 easing: 0 at t = 0, 0.5 at 0.5, 1.0 at 1, back to 0 at 2,
// repeating every 2.0. Reads the rotator's sine table.
FIXED_FLOAT_16 SCurve16(FIXED_FLOAT_16 t, const CQuandelImageRotatorScaler* rotator);
// Turns (x, y) about (cx, cy) by angle degrees, counter-clockwise with y up.
void RotatePoint(FIXED_FLOAT_16 cx, FIXED_FLOAT_16 cy, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y,
                 FIXED_FLOAT_16 angle, FIXED_FLOAT_16& outX, FIXED_FLOAT_16& outY);
// "1,234,567"; "-1,000".
CommonString FormatWithCommas(int value);
// The source rectangle (sx0, sy0)-(sx1, sy1) stretched onto the target
// rectangle (x0, y0)-(x1, y1), all in 16.16 pixels, alpha-blended with the
// vertex alpha (0 transparent to 255 opaque).
void StretchBlt(CGameBase* game, IDibBitmap* target, IDibBitmap* source, FIXED_FLOAT_16 x0, FIXED_FLOAT_16 y0,
                FIXED_FLOAT_16 x1, FIXED_FLOAT_16 y1, FIXED_FLOAT_16 sx0, FIXED_FLOAT_16 sy0,
                FIXED_FLOAT_16 sx1, FIXED_FLOAT_16 sy1, int alpha);
// The same, tinted and added onto the target; fade -255 (invisible) to 0.
void Bitmap_StretchDrawF16_Additive(CGameBase* game, IDibBitmap* target, IDibBitmap* source, FIXED_FLOAT_16 x,
                                    FIXED_FLOAT_16 y, FIXED_FLOAT_16 width, FIXED_FLOAT_16 height,
                                    FIXED_FLOAT_16 sx, FIXED_FLOAT_16 sy, FIXED_FLOAT_16 sourceWidth,
                                    FIXED_FLOAT_16 sourceHeight, uint8_t r, uint8_t g, uint8_t b, int fade);
// Copies the whole source to (x, y), cut to the clip rectangle.
void BitBlt_Clipped(IDibBitmap* target, IDibBitmap* source, int x, int y, int alpha,
                    const TCoordRect2D& clip);
