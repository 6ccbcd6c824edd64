#include "SurfaceSize.h"

#include "WinDibBitmap.h"

bool GetSurfaceSize(const IDibBitmap* bitmap, int& width, int& height)
{
    // Every bitmap of the program is a software bitmap underneath (the GL
    // one derives from it), which keeps the caller-side size.
    const CWinDibBitmap* surface = CWinDibBitmap::FromInterface(bitmap);
    width = surface ? surface->width : 0;
    height = surface ? surface->height : 0;
    return surface != nullptr;
}
