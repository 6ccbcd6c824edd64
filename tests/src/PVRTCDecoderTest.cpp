/*
 * Checks the PVRTC decoder from block order and level size up to whole decoded images. Some tests
 * compress an image with PVRTCEncodeTrivial and compare the decoded pixels with the precision the
 * format can store. Others build the 8-byte blocks by hand, a modulation word followed by a colour
 * word, to reach modes and weights directly. Those hand-made textures repeat one block four times,
 * so colours stay flat and the order of the blocks cannot affect the result.
 */
#include "PVRTCDecoder.h"

#include "ByteOrder.h"
#include "PVRTCEncoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Widens 5 bits to 8 by repeating the top bits at the bottom, so 0 stays 0 and 31 becomes 255. For
// example 25 gives 200 | 6 = 206.
int Expand5(int v5)
{
    return (v5 << 3) | (v5 >> 2);
}

std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> image(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < image.size(); i += 4)
    {
        image[i] = r;
        image[i + 1] = g;
        image[i + 2] = b;
        image[i + 3] = a;
    }
    return image;
}

// The bits of x and y are interleaved as far as the shorter side reaches, and the left-over bits
// of the longer side go on top. For (3, 1) in 4 x 2 blocks, the low bits give 3 and the remaining
// bit of x adds 4, making 7.
TEST(PVRTCDecoderTest, BlockOrderIsMortonWithYInTheLowBit)
{
    struct Case
    {
        unsigned bx, by, blocksX, blocksY, index;
    };
    const Case cases[] = {
        {0, 0, 2, 2, 0}, {0, 1, 2, 2, 1},  {1, 0, 2, 2, 2}, {1, 1, 2, 2, 3},
        {2, 0, 4, 4, 8}, {3, 3, 4, 4, 15}, {3, 1, 4, 2, 7}, {1, 3, 2, 4, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, PVRTC_BlockIndex(c.bx, c.by, c.blocksX, c.blocksY))
            << c.bx << "," << c.by << " of " << c.blocksX << "x" << c.blocksY;
}

TEST(PVRTCDecoderTest, LevelSizesOfBothDepths)
{
    EXPECT_EQ(32768u, PVRTC_LevelSize(256, 256, 0));
    EXPECT_EQ(16384u, PVRTC_LevelSize(256, 256, 1));
    // At 4 bpp a 4 x 4 level would fill just one 8-byte block, but a level has at least 2 x 2
    // blocks, hence 32 bytes.
    EXPECT_EQ(32u, PVRTC_LevelSize(4, 4, 0));
    EXPECT_EQ(32u, PVRTC_LevelSize(1, 1, 1));
}

// In the opaque form, blue 50 is cut to 4 bits as 3, widened to 5 bits as 6 and then to 49. In the
// translucent form it is cut to 3 bits as 1 and widened to 4, giving 33. Alpha 128 is cut to 3
// bits as 4, doubled to 8 in 4 bits, and 8 * 17 = 136.
TEST(PVRTCDecoderTest, SolidColourComesBackAtStoredPrecision)
{
    struct Case
    {
        bool is2bpp;
        bool withAlpha;
        int r, g, b, a;
    };
    // (200, 100, 50, 128): opaque A keeps 5/5/4 bits, translucent A 4/4/3
    // bits and 3 bits of alpha.
    const Case cases[] = {
        {false, false, Expand5(25), Expand5(12), Expand5(6), 255},
        {true, false, Expand5(25), Expand5(12), Expand5(6), 255},
        {false, true, Expand5(25), Expand5(12), Expand5(4), 8 * 17},
        {true, true, Expand5(25), Expand5(12), Expand5(4), 8 * 17},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> image = Solid(32, 16, 200, 100, 50, 128);
        const std::vector<uint8_t> data = PVRTCEncodeTrivial(image.data(), 32, 16, c.is2bpp, c.withAlpha);
        std::vector<uint8_t> out(32 * 16 * 4);
        ASSERT_EQ(1, PVRTC_DecodeToRGBA(data.data(), data.size(), 32, 16, c.is2bpp, 0, out.data()));
        for (size_t i = 0; i < out.size(); i += 4)
        {
            ASSERT_EQ(c.r, out[i]) << i;
            ASSERT_EQ(c.g, out[i + 1]) << i;
            ASSERT_EQ(c.b, out[i + 2]) << i;
            ASSERT_EQ(c.a, out[i + 3]) << i;
        }
        // With the last flag set to 1 the decoder must report full alpha. This tells something
        // only for the translucent rows, as the others decode to 255 anyway.
        ASSERT_EQ(1, PVRTC_DecodeToRGBA(data.data(), data.size(), 32, 16, c.is2bpp, 1, out.data()));
        EXPECT_EQ(255, out[3]);
    }
}

// The decoder blends colours between neighbouring blocks, and a block's own colour comes through
// unmixed only at its centre texel. That is why the test compares one texel per block, at (blockW
// / 2, 2) inside it.
TEST(PVRTCDecoderTest, BlockCentresHoldTheirBlockColour)
{
    for (const bool is2bpp : {false, true})
    {
        const int blockW = is2bpp ? 8 : 4;
        const int w = 64, h = 32;
        std::vector<uint8_t> image(w * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                uint8_t* p = &image[(y * w + x) * 4];
                // Red and green move in steps of 16 and 32, so neighbouring blocks still differ
                // after the cut to 5 bits.
                p[0] = static_cast<uint8_t>((x / blockW) * 16);
                p[1] = static_cast<uint8_t>((y / 4) * 32);
                p[2] = static_cast<uint8_t>(255 - (x / blockW) * 8);
                p[3] = 255;
            }
        const std::vector<uint8_t> data = PVRTCEncodeTrivial(image.data(), w, h, is2bpp, false);
        std::vector<uint8_t> out(w * h * 4);
        ASSERT_EQ(1, PVRTC_DecodeToRGBA(data.data(), data.size(), w, h, is2bpp, 0, out.data()));
        for (int by = 0; by < h / 4; ++by)
            for (int bx = 0; bx < w / blockW; ++bx)
            {
                const int x = bx * blockW + blockW / 2, y = by * 4 + 2;
                const uint8_t* src = &image[(y * w + x) * 4];
                const uint8_t* got = &out[(y * w + x) * 4];
                // Blue of colour A has 4 stored bits, which are widened to 5 and then to 8. For
                // 239 that is 14, then 29, then 239 again.
                const int b4 = src[2] >> 4;
                EXPECT_EQ(Expand5(src[0] >> 3), got[0]) << bx << "," << by;
                EXPECT_EQ(Expand5(src[1] >> 3), got[1]) << bx << "," << by;
                EXPECT_EQ(Expand5((b4 << 1) | (b4 >> 3)), got[2]) << bx << "," << by;
            }
    }
}

// One 4 bpp 8 x 8 texture of black A and white B, every texel using the
// same modulation index.
std::vector<uint8_t> ModulatedBlocks(uint32_t index, bool punchThroughMode)
{
    // Four blocks of 8 bytes. The 2-bit index is copied to all 16 texels of a block, so index 1
    // makes the word 0x55555555.
    std::vector<uint8_t> data(32);
    uint32_t modulation = 0;
    for (int i = 0; i < 16; ++i)
        modulation |= index << (2 * i);
    // The top bit marks the colour as opaque and the zero bits below it make black. Bit 0 is not
    // part of the colour: it selects the punch-through mode.
    const uint32_t colourA = 0x8000u | (punchThroughMode ? 1u : 0u);
    const uint32_t colourB = 0xFFFFu;
    const uint32_t colours = colourA | colourB << 16;
    for (int block = 0; block < 4; ++block)
    {
        WriteLE32(&data[block * 8], modulation);
        WriteLE32(&data[block * 8 + 4], colours);
    }
    return data;
}

TEST(PVRTCDecoderTest, ModulationWeightsAndPunchThrough)
{
    struct Case
    {
        uint32_t index;
        bool punchThroughMode;
        int grey;
        int alpha;
    };
    // Indexes 0 to 3 normally weigh B by 0, 3, 5 and 8 eighths. In punch-through mode 1 and 2 both
    // weigh 4 eighths, a grey of 127, and index 2 also clears alpha.
    const Case cases[] = {
        {0, false, 0, 255},   {1, false, 255 * 3 / 8, 255}, {2, false, 255 * 5 / 8, 255},
        {3, false, 255, 255}, {1, true, 255 * 4 / 8, 255},  {2, true, 255 * 4 / 8, 0},
        {3, true, 255, 255},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> data = ModulatedBlocks(c.index, c.punchThroughMode);
        std::vector<uint8_t> out(8 * 8 * 4);
        ASSERT_EQ(1, PVRTC_DecodeToRGBA(data.data(), data.size(), 8, 8, 0, 0, out.data()));
        EXPECT_EQ(c.grey, out[0]) << c.index << " " << c.punchThroughMode;
        EXPECT_EQ(c.grey, out[(8 * 8 - 1) * 4 + 1]) << c.index << " " << c.punchThroughMode;
        EXPECT_EQ(c.alpha, out[3]) << c.index << " " << c.punchThroughMode;
    }
}

// A 2 bpp 16 x 8 texture of four equal blocks, black A and white B in the
// interpolated mode, with one modulation word.
std::vector<uint8_t> InterpolatedBlocks2bpp(uint32_t modulation)
{
    std::vector<uint8_t> data(32);
    // Bit 0 of the colour word selects the interpolated mode here. The shift binds tighter than
    // the bitwise or, so white lands in the upper half.
    const uint32_t colours = (0x8000u | 1u) | 0xFFFFu << 16;
    for (int block = 0; block < 4; ++block)
        for (int i = 0; i < 4; ++i)
        {
            data[block * 8 + i] = static_cast<uint8_t>(modulation >> (8 * i));
            data[block * 8 + 4 + i] = static_cast<uint8_t>(colours >> (8 * i));
        }
    return data;
}

// The stored texels of a 2 bpp interpolated block are those with x + y even,
// two bits each in row order. With bit 0 of the word set, texels (0, 0) and
// (4, 2) keep only their high bit and their low bits say how the texels
// between are filled: from left and right (bit 20 clear) or from above and
// below (bit 20 set). Each row below gives the modulation weights 0..8 of a
// block's row, worked from the stored values.
TEST(PVRTCDecoderTest, TwoBppInterpolatedModeFlagsInBitsZeroAndTwenty)
{
    struct Case
    {
        const char* label;
        uint32_t modulation;
        const char* rows[4];
    };
    // Each byte of the word holds one row's four stored texels, lowest byte first. In 0x00EF00FF
    // the third byte is row 2, and its EF clears bit 20, the low bit of texel (4, 2). That texel
    // then holds 2, but counts as 3 because only its high bit is kept.
    const Case cases[] = {
        // Rows 0 and 2 store 3, rows 1 and 3 store 0.
        {"left and right", 0x00EF00FFu, {"88888888", "00000000", "88888888", "00000000"}},
        {"above and below", 0x00FF00FFu, {"80808080", "80808080", "80808080", "80808080"}},
        // Only row 0 stores 3: texel (4, 2) is 0 though bit 20 is set.
        {"above and below, (4, 2) low", 0x001000FFu, {"80808080", "40404040", "00000000", "40404040"}},
        // Bit 0 clear: every texel between takes its four neighbours.
        {"all four neighbours", 0x00FF00FEu, {"84848484", "40404040", "84848484", "40404040"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> data = InterpolatedBlocks2bpp(c.modulation);
        std::vector<uint8_t> out(16 * 8 * 4);
        ASSERT_EQ(1, PVRTC_DecodeToRGBA(data.data(), data.size(), 16, 8, 1, 0, out.data()));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
            {
                // The row pattern repeats for each block and must hold up to the image edges,
                // where the missing neighbours come from the opposite side.
                const int weight = c.rows[y % 4][x % 8] - '0';
                EXPECT_EQ(255 * weight / 8, out[(y * 16 + x) * 4]) << x << "," << y;
            }
    }
}

TEST(PVRTCDecoderTest, RefusesShortDataAndOddSizes)
{
    // One byte less than a 256 x 256 level at 4 bpp needs. The same buffer is ample for 100 x 64,
    // so that call is refused for its width, which is not a power of two.
    std::vector<uint8_t> data(32768 - 1);
    std::vector<uint8_t> out(256 * 256 * 4);
    EXPECT_EQ(0, PVRTC_DecodeToRGBA(data.data(), data.size(), 256, 256, 0, 0, out.data()));
    EXPECT_EQ(0, PVRTC_DecodeToRGBA(data.data(), data.size(), 100, 64, 0, 0, out.data()));
    EXPECT_EQ(0, PVRTC_DecodeToRGBA(nullptr, 0, 8, 8, 0, 0, out.data()));
}

} // namespace
