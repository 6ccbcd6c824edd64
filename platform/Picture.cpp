/*
 * Carries positions between a desktop window, the picture as the player sees it and the portrait
 * screen. A window position is first undone through the letterbox from PlatformFitPicture, which
 * gives a picture cell, and that cell is then turned by the orientation into a portrait pixel. The
 * stored orientation is the one piece of state. The mappings take the orientation as an argument
 * and do not read the stored one, so a caller must use the same value for the size and for the
 * turn.
 */
#include "platform/Picture.h"

#include "platform/Device.h"

#include <algorithm>
#include <cmath>

namespace
{

int g_nPictureOrientation = 1;

} // namespace

void PlatformSetPictureOrientation(int orientation)
{
    g_nPictureOrientation = orientation;
}

int PlatformPictureOrientation()
{
    return g_nPictureOrientation;
}

void PlatformPictureSize(int orientation, int* width, int* height)
{
    const PlatformScreen& screen = PlatformMainScreen();
    // Any value but 1 and 2 counts as portrait, as in the switch's default case below; the two
    // must agree or points land off the screen.
    bool landscape = orientation == 1 || orientation == 2;
    *width = landscape ? screen.appFrameHeight : screen.appFrameWidth;
    *height = landscape ? screen.appFrameWidth : screen.appFrameHeight;
}

void PlatformPicturePixelToPortraitPixel(int orientation, int portraitWidth, int portraitHeight, int x, int y,
                                         int* portraitX, int* portraitY)
{
    // Orientation 1 is the phone turned with its top to the left: the
    // picture's top edge runs down the portrait screen's right side.
    switch (orientation)
    {
    // On a 320 x 480 screen picture point (0, 0) goes to (319, 0) and (479, 319) to (0, 479). The
    // -1 keeps the last row on pixel 0.
    case 1:
        *portraitX = portraitWidth - 1 - y;
        *portraitY = x;
        break;
    // The opposite turn: on the same 320 x 480 screen (0, 0) goes to (0, 479) and (479, 319) to
    // (319, 0).
    case 2:
        *portraitX = y;
        *portraitY = portraitHeight - 1 - x;
        break;
    default:
        *portraitX = x;
        *portraitY = y;
        break;
    }
}

void PlatformPictureToPortrait(int orientation, int x, int y, int* portraitX, int* portraitY)
{
    const PlatformScreen& screen = PlatformMainScreen();
    PlatformPicturePixelToPortraitPixel(orientation, screen.appFrameWidth, screen.appFrameHeight, x, y,
                                        portraitX, portraitY);
}

PlatformLetterbox PlatformFitPicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight)
{
    PlatformLetterbox box;
    // The smaller ratio wins, so both sides fit. A 480 x 320 picture in a 1000 x 600 window gets
    // min(2.08, 1.875) = 1.875, fills 900 x 600 and leaves a 50 wide bar at each side.
    box.scale = std::min(double(windowWidth) / pictureWidth, double(windowHeight) / pictureHeight);
    box.offsetX = (windowWidth - pictureWidth * box.scale) / 2;
    box.offsetY = (windowHeight - pictureHeight * box.scale) / 2;
    return box;
}

namespace
{

// The picture cell under a window position, unclamped (far outside
// positions are held to a range that converts to int safely).
double PictureCell(double window, double offset, double scale)
{
    // Floor, not a plain cast: with offset 50 and scale 1.875, position 49 gives -0.53 and so cell
    // -1. A cast would round it to 0 and take the bar's edge for the picture.
    return std::floor(std::min(std::max((window - offset) / scale, -1e9), 1e9));
}

} // namespace

bool PlatformWindowToPicture(const PlatformLetterbox& box, int pictureWidth, int pictureHeight,
                             double windowX, double windowY, int* x, int* y)
{
    // Written as a negated test so that a NaN scale is refused along with zero and negative ones.
    if (!(box.scale > 0))
        return false;
    double px = PictureCell(windowX, box.offsetX, box.scale);
    double py = PictureCell(windowY, box.offsetY, box.scale);
    if (px < 0 || py < 0 || px >= pictureWidth || py >= pictureHeight)
        return false;
    *x = int(px);
    *y = int(py);
    return true;
}

void PlatformWindowToNearestPicturePoint(const PlatformLetterbox& box, int pictureWidth, int pictureHeight,
                                         double windowX, double windowY, int* x, int* y)
{
    // An empty picture has no nearest point, and its upper bound would be -1; the outputs are
    // still set, to 0.
    if (!(box.scale > 0) || pictureWidth < 1 || pictureHeight < 1)
    {
        *x = *y = 0;
        return;
    }
    double px = PictureCell(windowX, box.offsetX, box.scale);
    double py = PictureCell(windowY, box.offsetY, box.scale);
    *x = int(std::min(std::max(px, 0.0), double(pictureWidth - 1)));
    *y = int(std::min(std::max(py, 0.0), double(pictureHeight - 1)));
}
