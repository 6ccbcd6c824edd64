// The size of a drawing surface as callers see it, in pixels. The one place
// the game asks a bitmap for its size, so that it can follow the engine's
// surface query.
#pragma once

class IDibBitmap;

// False (and 0 x 0) for null or a surface of unknown size.
bool GetSurfaceSize(const IDibBitmap* bitmap, int& width, int& height);
