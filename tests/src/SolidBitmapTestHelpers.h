// Small helpers shared by the software drawing tests: colours by their
// 5-6-5 parts and bitmaps filled with one colour.
#pragma once
#include "Rgb565.h"
#include "WinDibBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

inline uint16_t C(unsigned r5, unsigned g6, unsigned b5)
{
    return Rgb565::Pack(r5, g6, b5);
}

const uint16_t kWhite = 0xFFFF;
const uint16_t kBlack = 0x0000;

// A w x h bitmap of one colour; alpha < 0 means no alpha plane.
inline std::unique_ptr<CWinDibBitmap> Solid(CGameBase* game, int w, int h, uint16_t colour, int alpha)
{
    auto bitmap = std::make_unique<CWinDibBitmap>(game);
    EXPECT_EQ(1, bitmap->Create(w, h));
    std::fill_n(bitmap->GetBits(), w * h, colour);
    if (alpha < 0)
        bitmap->DestroyAlpha();
    else
        std::memset(bitmap->GetAlphaBits(), alpha, static_cast<size_t>(w * h));
    return bitmap;
}
