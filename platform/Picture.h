// Where the game's picture sits: the framebuffer is portrait (the phone's
// screen), the desktop window shows it turned to landscape, scaled with its
// aspect kept. These mappings serve presenting, screenshots and touches.
#pragma once

// The game orientation the picture was last presented with (0 portrait,
// 1 and 2 the two landscapes); touches are mapped back with it.
void PlatformSetPictureOrientation(int orientation);
int PlatformPictureOrientation();

// Size of the picture as the player sees it, in points, for the main
// screen's application frame: landscape for orientations 1 and 2.
void PlatformPictureSize(int orientation, int* width, int* height);

// A point of the picture as seen (landscape points) to the portrait view
// point of the phone's screen that shows it.
void PlatformPictureToPortrait(int orientation, int x, int y, int* portraitX, int* portraitY);

// A portrait framebuffer pixel (x right, y down from the top of the phone's
// screen) for a pixel of the picture as seen; sizes in pixels.
void PlatformPicturePixelToPortraitPixel(int orientation, int portraitWidth, int portraitHeight, int x, int y,
                                         int* portraitX, int* portraitY);

// The rectangle the picture fills in a window of the given size: scaled by
// the largest factor that fits, centred.
struct PlatformLetterbox
{
    double scale;
    double offsetX, offsetY;
};
PlatformLetterbox PlatformFitPicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight);

// A window position to a picture point; false outside the picture.
bool PlatformWindowToPicture(const PlatformLetterbox& box, int pictureWidth, int pictureHeight,
                             double windowX, double windowY, int* x, int* y);
// A window position anywhere (outside the window, in a letterbox bar) to
// the nearest point of the picture.
void PlatformWindowToNearestPicturePoint(const PlatformLetterbox& box, int pictureWidth, int pictureHeight,
                                         double windowX, double windowY, int* x, int* y);
