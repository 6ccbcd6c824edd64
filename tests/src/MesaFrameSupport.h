// Reading back a 480 x 320 landscape frame drawn by the GL renderer on
// Mesa, comparing it channel by channel, and saving frames for looking.
#pragma once
#include "ImageTestSupport.h"
#include "OGLES_DibBitmap.h"
#include "platform/EglContext.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMesaFrameW = 480;
constexpr int kMesaFrameH = 320;

// One 565 channel: 0 red, 1 green, 2 blue.
inline int Channel565(uint16_t p, int c)
{
    return c == 0 ? p >> 11 : c == 1 ? (p >> 5) & 63 : p & 31;
}

// The -90 degree projection puts landscape (x, y) at window (319 - y,
// 479 - x), rows counted from the bottom.
inline std::vector<uint16_t> LandscapeFrame(CWinDibBitmapOGLES* screen)
{
    const int w = kMesaFrameW, h = kMesaFrameH;
    screen->DrawToDeviceScreen();
    const std::vector<uint8_t> rgba = CEglContext::ReadPixelsRGBA(h, w);
    std::vector<uint16_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint8_t* p = &rgba[(size_t(w - 1 - x) * h + size_t(h - 1 - y)) * 4];
            out[size_t(y) * w + size_t(x)] = Rgb565(p[0], p[1], p[2]);
        }
    return out;
}

// Writes the frame as TEST_BUILD_DIR/name.
inline void SaveForLooking(const std::vector<uint16_t>& frame, const char* name)
{
    const int w = kMesaFrameW, h = kMesaFrameH;
    imagefiles::RgbaImage image(w, h);
    for (int i = 0; i < w * h; ++i)
    {
        uint16_t p = frame[size_t(i)];
        image.Set(i % w, i / w, uint8_t((p >> 11) << 3), uint8_t(((p >> 5) & 63) << 2),
                  uint8_t((p & 31) << 3));
    }
    imagefiles::WritePng(std::string(TEST_BUILD_DIR) + "/" + name, image, {imagefiles::PngKind::Rgb, false});
}
