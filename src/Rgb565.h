// RGB565 pixel arithmetic shared by the software bitmap and the software
// rotator: red and blue have 5 bits (0..31), green 6 bits (0..63).
#pragma once
#include <cstdint>

namespace Rgb565
{

inline unsigned Red(unsigned p)
{
    return (p >> 11) & 31;
}
inline unsigned Green(unsigned p)
{
    return (p >> 5) & 63;
}
inline unsigned Blue(unsigned p)
{
    return p & 31;
}
inline uint16_t Pack(unsigned r5, unsigned g6, unsigned b5)
{
    return static_cast<uint16_t>((r5 << 11) | (g6 << 5) | b5);
}
// Colour bytes enter by truncation.
inline uint16_t FromBytes(unsigned r, unsigned g, unsigned b)
{
    return Pack((r & 255) >> 3, (g & 255) >> 2, (b & 255) >> 3);
}

// Moves d toward s by weight/256 in every channel, rounding toward minus
// infinity: d + ((weight * (s - d)) >> 8). Because 0 <= weight <= 256 this is
// the same as (d * (256 - weight) + s * weight) >> 8, which never goes
// negative, so weight 0 keeps d and weight 256 gives s exactly.
inline uint16_t Blend(unsigned d, unsigned s, unsigned weight)
{
    unsigned keep = 256 - weight;
    return Pack((Red(d) * keep + Red(s) * weight) >> 8, (Green(d) * keep + Green(s) * weight) >> 8,
                (Blue(d) * keep + Blue(s) * weight) >> 8);
}

// Adds s scaled by weight/256 (256 adds it whole), each channel saturating.
inline uint16_t AddScaled(unsigned d, unsigned s, unsigned weight)
{
    unsigned r = Red(d) + ((Red(s) * weight) >> 8);
    unsigned g = Green(d) + ((Green(s) * weight) >> 8);
    unsigned b = Blue(d) + ((Blue(s) * weight) >> 8);
    return Pack(r > 31 ? 31 : r, g > 63 ? 63 : g, b > 31 ? 31 : b);
}

// The 16-step loops work on the colour spread into one word, green in the
// high half, so one multiply serves all three channels. The mask keeps only
// the top five bits of green, as those loops always have: their blended and
// filtered pixels come out with the lowest green bit clear.
const uint32_t kSpreadMask = 0x07C0F81Fu;
inline uint32_t Spread(unsigned p)
{
    return (p | (static_cast<uint32_t>(p) << 16)) & kSpreadMask;
}
inline uint16_t Unspread(uint32_t w)
{
    w &= kSpreadMask;
    return static_cast<uint16_t>(w | (w >> 16));
}
// d + floor(steps * (s - d) / 16) per channel, for steps 0..15 (an alpha
// byte a gives a / 16 steps). The borrows of negative channel differences
// stay inside the gaps between the spread channels, so every channel comes
// out exactly as if it had been computed alone.
inline uint16_t BlendSixteenths(unsigned d, unsigned s, unsigned steps)
{
    uint32_t sd = Spread(d);
    uint32_t ss = Spread(s);
    return Unspread(sd + (((ss - sd) * steps) >> 4));
}

} // namespace Rgb565
