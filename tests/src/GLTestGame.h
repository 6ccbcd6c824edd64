#pragma once
// A game object for the GL layer's tests (the drawing tests' one), and
// helpers to make bitmaps with known planes.

#include "DrawingTestGame.h"
#include "WinDibBitmap.h"

#include <cstdlib>
#include <cstring>
#include <vector>

class CGLTestGame : public DrawingTestGame
{
};

// A malloc'ed colour plane of w x h pixels from a function of (x, y).
template <class F> unsigned char* MakeColourPlane(int w, int h, F pixel)
{
    unsigned short* plane = static_cast<unsigned short*>(malloc(static_cast<size_t>(w) * h * 2));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane[y * w + x] = static_cast<unsigned short>(pixel(x, y));
    return reinterpret_cast<unsigned char*>(plane);
}

template <class F> unsigned char* MakeAlphaPlane(int w, int h, F value)
{
    unsigned char* plane = static_cast<unsigned char*>(malloc(static_cast<size_t>(w) * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane[y * w + x] = static_cast<unsigned char>(value(x, y));
    return plane;
}

inline unsigned short Rgb(int r, int g, int b)
{
    return static_cast<unsigned short>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
