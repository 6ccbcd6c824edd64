/*
 * Decodes one level of PVRTC1 texture data to RGBA8888 on the CPU. PVRTC_DecodeToRGBA checks its
 * arguments and builds a CPvrtcLevel, whose constructor unpacks the blocks from Morton order into
 * row-ordered arrays; Decode then mixes two interpolated colours for each texel by a modulation
 * weight. Unpacking comes first because one texel draws on up to four blocks for colour and, at 2
 * bpp, on neighbouring blocks for its weight. Block reads are not bounds checked, so they depend
 * on the earlier comparison with PVRTC_LevelSize, whose block counts must stay equal to the
 * constructor's.
 */
#include "PVRTCDecoder.h"

#include "ByteOrder.h"

#include <cstdint>
#include <vector>

namespace
{

// Colours A and B of a block at the format's storage precision: 5 bits for
// red, green and blue, 4 bits for alpha (15 is opaque).
struct TBlockColour
{
    int r, g, b, a;
};

struct TBlock
{
    uint32_t modulation;
    // Bit 0 is the mode flag, bits 1..15 hold colour A and bits 16..31 colour B.
    uint32_t colours;
};

// Clearing the lowest set bit leaves 0 only for a power of two (64 & 63 is 0); v > 0 is needed
// because 0 would pass that test too.
bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

TBlockColour ColourA(uint32_t colours)
{
    // Bits 1..15 of the colour word; bit 0 is the modulation mode flag.
    TBlockColour c;
    if (colours & 0x8000u)
    {
        c.r = static_cast<int>((colours >> 10) & 0x1F);
        c.g = static_cast<int>((colours >> 5) & 0x1F);
        const int b4 = static_cast<int>((colours >> 1) & 0x0F);
        // Repeating the top bit below lets the short field span the full range: 15 becomes 31 and
        // 8 becomes 17.
        c.b = (b4 << 1) | (b4 >> 3);
        c.a = 15;
    }
    else
    {
        const int a3 = static_cast<int>((colours >> 12) & 0x7);
        const int r4 = static_cast<int>((colours >> 8) & 0xF);
        const int g4 = static_cast<int>((colours >> 4) & 0xF);
        const int b3 = static_cast<int>((colours >> 1) & 0x7);
        c.r = (r4 << 1) | (r4 >> 3);
        c.g = (g4 << 1) | (g4 >> 3);
        c.b = (b3 << 2) | (b3 >> 1);
        // Three bits doubled give at most 14, so this layout never reaches the opaque 15.
        c.a = a3 << 1;
    }
    return c;
}

// Same two layouts as ColourA, but no bit is lost to the mode flag, so blue is one bit wider here.
TBlockColour ColourB(uint32_t colours)
{
    const uint32_t v = colours >> 16;
    TBlockColour c;
    if (v & 0x8000u)
    {
        c.r = static_cast<int>((v >> 10) & 0x1F);
        c.g = static_cast<int>((v >> 5) & 0x1F);
        c.b = static_cast<int>(v & 0x1F);
        c.a = 15;
    }
    else
    {
        const int a3 = static_cast<int>((v >> 12) & 0x7);
        const int r4 = static_cast<int>((v >> 8) & 0xF);
        const int g4 = static_cast<int>((v >> 4) & 0xF);
        const int b4 = static_cast<int>(v & 0xF);
        c.r = (r4 << 1) | (r4 >> 3);
        c.g = (g4 << 1) | (g4 >> 3);
        c.b = (b4 << 1) | (b4 >> 3);
        c.a = a3 << 1;
    }
    return c;
}

class CPvrtcLevel
{
public:
    CPvrtcLevel(const unsigned char* data, int width, int height, int is2bpp)
        : m_pData(data), m_nWidth(width), m_nHeight(height), m_b2bpp(is2bpp != 0)
    {
        m_nBlockW = m_b2bpp ? 8 : 4;
        // At least two blocks each way, even if the texels fill fewer: a 4x4 level at 4 bpp still
        // has 2x2 blocks. ReadBlock and Slot use these counts, so they are set before the loop.
        m_nBlocksX = m_nWidth / m_nBlockW > 2 ? m_nWidth / m_nBlockW : 2;
        m_nBlocksY = m_nHeight / 4 > 2 ? m_nHeight / 4 : 2;
        const size_t count = static_cast<size_t>(m_nBlocksX) * static_cast<size_t>(m_nBlocksY);
        m_Blocks.resize(count);
        m_ColourA.resize(count);
        m_ColourB.resize(count);
        for (int by = 0; by < m_nBlocksY; ++by)
            for (int bx = 0; bx < m_nBlocksX; ++bx)
            {
                const TBlock block = ReadBlock(bx, by);
                m_Blocks[Slot(bx, by)] = block;
                m_ColourA[Slot(bx, by)] = ColourA(block.colours);
                m_ColourB[Slot(bx, by)] = ColourB(block.colours);
            }
    }

    void Decode(unsigned char* out, bool forceOpaque) const
    {
        for (int y = 0; y < m_nHeight; ++y)
            for (int x = 0; x < m_nWidth; ++x)
            {
                int a[4], b[4];
                Interpolate(x, y, a, b);
                bool punchThrough = false;
                const int weight = ModulationWeight(x, y, punchThrough);
                unsigned char* p = out + (static_cast<size_t>(y) * static_cast<size_t>(m_nWidth) + x) * 4;
                // The weight counts eighths of colour B: a = 255, b = 0 and weight 3 give 1275 / 8
                // = 159.
                for (int i = 0; i < 4; ++i)
                    p[i] = static_cast<unsigned char>((a[i] * (8 - weight) + b[i] * weight) / 8);
                if (punchThrough)
                    p[3] = 0;
                // Comes last so that it also overrides a punch-through texel's zero alpha.
                if (forceOpaque)
                    p[3] = 255;
            }
    }

private:
    size_t Slot(int bx, int by) const
    {
        return static_cast<size_t>(by) * static_cast<size_t>(m_nBlocksX) + static_cast<size_t>(bx);
    }

    TBlock ReadBlock(int bx, int by) const
    {
        const unsigned index =
            PVRTC_BlockIndex(static_cast<unsigned>(bx), static_cast<unsigned>(by),
                             static_cast<unsigned>(m_nBlocksX), static_cast<unsigned>(m_nBlocksY));
        const unsigned char* p = m_pData + static_cast<size_t>(index) * 8;
        TBlock block;
        block.modulation = ReadLE32(p);
        block.colours = ReadLE32(p + 4);
        return block;
    }

    // The % operator keeps the sign of v, hence the second step: Wrap(-1, 4) goes -1, 3, 3.
    static int Wrap(int v, int n) { return ((v % n) + n) % n; }

    // Each block's colours sit at its centre; a texel takes the bilinear mix
    // of the four nearest centres, wrapping around the texture, then widens
    // to 8 bits by replicating the top bits. Both colours share the weights.
    void Interpolate(int x, int y, int a[4], int b[4]) const
    {
        // Measured from the block centre, so texels left of or above the first centre turn
        // negative.
        const int px = x - m_nBlockW / 2;
        const int py = y - 2;
        // Rounds down where plain division would round towards zero. At 4 bpp x = 0 gives px = -2,
        // bx0 = -1 and fx = 2: halfway between the last column, reached by wrapping, and the
        // first.
        const int bx0 = px >= 0 ? px / m_nBlockW : -((m_nBlockW - 1 - px) / m_nBlockW);
        const int by0 = py >= 0 ? py / 4 : -((3 - py) / 4);
        const int fx = px - bx0 * m_nBlockW;
        const int fy = py - by0 * 4;
        const int x0 = Wrap(bx0, m_nBlocksX), x1 = Wrap(bx0 + 1, m_nBlocksX);
        const int y0 = Wrap(by0, m_nBlocksY), y1 = Wrap(by0 + 1, m_nBlocksY);
        const size_t sp = Slot(x0, y0), sq = Slot(x1, y0), sr = Slot(x0, y1), ss = Slot(x1, y1);
        const int wp = (m_nBlockW - fx) * (4 - fy), wq = fx * (4 - fy);
        const int wr = (m_nBlockW - fx) * fy, ws = fx * fy;
        Mix(m_ColourA[sp], m_ColourA[sq], m_ColourA[sr], m_ColourA[ss], wp, wq, wr, ws, a);
        Mix(m_ColourB[sp], m_ColourB[sq], m_ColourB[sr], m_ColourB[ss], wp, wq, wr, ws, b);
    }

    void Mix(const TBlockColour& p, const TBlockColour& q, const TBlockColour& r, const TBlockColour& s,
             int wp, int wq, int wr, int ws, int out[4]) const
    {
        // The weights add up to 16 (4 bpp) or 32 (2 bpp).
        const int shift = m_b2bpp ? 1 : 0;
        const int red = (p.r * wp + q.r * wq + r.r * wr + s.r * ws) >> shift; // 5 bits x 16
        const int green = (p.g * wp + q.g * wq + r.g * wr + s.g * ws) >> shift;
        const int blue = (p.b * wp + q.b * wq + r.b * wr + s.b * ws) >> shift;
        const int alpha = (p.a * wp + q.a * wq + r.a * wr + s.a * ws) >> shift; // 4 bits x 16
        // Widens 9 bits to 8 with full range kept: 31 * 16 = 496 gives 248 + 7 = 255. Alpha has 8
        // bits already, and 240 + 15 = 255.
        out[0] = (red >> 1) + (red >> 6);
        out[1] = (green >> 1) + (green >> 6);
        out[2] = (blue >> 1) + (blue >> 6);
        out[3] = alpha + (alpha >> 4);
    }

    // The 2-bit modulation index (0..3) of a texel, as stored or as its
    // block's mode defines it; used directly for 4 bpp.
    int StoredIndex2bpp(int x, int y) const
    {
        // ModulationWeight asks for neighbours one texel outside the level, which wrap to the
        // opposite edge.
        x = Wrap(x, m_nWidth);
        y = Wrap(y, m_nHeight);
        const TBlock& block = m_Blocks[Slot(x / 8 % m_nBlocksX, y / 4 % m_nBlocksY)];
        const int lx = x % 8, ly = y % 4;
        // In this mode each texel has one bit, choosing pure colour A or pure colour B.
        if ((block.colours & 1u) == 0)
            return (block.modulation >> (ly * 8 + lx)) & 1u ? 3 : 0;
        uint32_t bits = block.modulation;
        // With bit 0 set, bit 0 and bit 20 (the low bit of texel (4, 2))
        // are flags: each of those two texels has only its high bit, which
        // stands for both.
        if (bits & 1u)
            bits = (bits & (1u << 21)) ? bits | (1u << 20) : bits & ~(1u << 20);
        // Texel (0, 0) gets its high bit copied down in either case. This must follow the test
        // above, which still needs bit 0 as a flag.
        if (bits & 2u)
            bits |= 1u;
        else
            bits &= ~1u;
        // Only the chequerboard texels with even x + y are stored, two bits each in row order: (1,
        // 1) is the fifth, at bits 8 and 9.
        int bit = 0;
        for (int yy = 0; yy < 4; ++yy)
            for (int xx = 0; xx < 8; ++xx)
            {
                if (((xx ^ yy) & 1) != 0)
                    continue;
                if (xx == lx && yy == ly)
                    return static_cast<int>((bits >> bit) & 3u);
                bit += 2;
            }
        // Reached only for a texel that is not stored, as when a side of 1 wraps a neighbour back
        // onto the texel itself.
        return 0;
    }

    // Returns the share of colour B in eighths, 0..8. punchThrough is written only for 4 bpp
    // blocks with the mode flag set, so the caller must clear it first.
    int ModulationWeight(int x, int y, bool& punchThrough) const
    {
        static const int kStandard[4] = {0, 3, 5, 8};
        if (!m_b2bpp)
        {
            const TBlock& block = m_Blocks[Slot(x / 4 % m_nBlocksX, y / 4 % m_nBlocksY)];
            const int index = static_cast<int>((block.modulation >> (((y % 4) * 4 + (x % 4)) * 2)) & 3u);
            if ((block.colours & 1u) == 0)
                return kStandard[index];
            static const int kPunchThrough[4] = {0, 4, 4, 8};
            punchThrough = index == 2;
            return kPunchThrough[index];
        }
        const TBlock& block = m_Blocks[Slot(x / 8 % m_nBlocksX, y / 4 % m_nBlocksY)];
        const int lx = x % 8, ly = y % 4;
        if ((block.colours & 1u) == 0 || ((lx ^ ly) & 1) == 0)
            return kStandard[StoredIndex2bpp(x, y)];
        // A texel between stored ones: its neighbours' average, across both
        // axes or, when bit 0 of the modulation word says so, one of them.
        int mode = 1;
        // Bit 20 set averages the texels above and below, clear those left and right.
        if (block.modulation & 1u)
            mode = (block.modulation & (1u << 20)) ? 3 : 2;
        // Each neighbour is decoded by its own block's mode. Weights are averaged, not indices: 3
        // and 8 give (11 + 1) / 2 = 6.
        const int left = kStandard[StoredIndex2bpp(x - 1, y)];
        const int right = kStandard[StoredIndex2bpp(x + 1, y)];
        const int up = kStandard[StoredIndex2bpp(x, y - 1)];
        const int down = kStandard[StoredIndex2bpp(x, y + 1)];
        if (mode == 1)
            return (left + right + up + down + 2) / 4;
        if (mode == 2)
            return (left + right + 1) / 2;
        return (up + down + 1) / 2;
    }

    // Borrowed, and read only while the constructor runs.
    const unsigned char* m_pData;
    int m_nWidth;
    int m_nHeight;
    bool m_b2bpp;
    int m_nBlockW;
    int m_nBlocksX;
    int m_nBlocksY;
    // The blocks in row order, read once from their Morton positions.
    std::vector<TBlock> m_Blocks;
    // Both colour arrays share m_Blocks' Slot index.
    std::vector<TBlockColour> m_ColourA;
    std::vector<TBlockColour> m_ColourB;
};

} // namespace

// Every block takes 8 bytes in both formats: 64x64 at 4 bpp needs 16 * 16 * 8 = 2048, and 4x4
// needs the minimum of 32.
size_t PVRTC_LevelSize(int width, int height, int is2bpp)
{
    const int bx = is2bpp ? width / 8 : width / 4;
    const int by = height / 4;
    return static_cast<size_t>(bx > 2 ? bx : 2) * static_cast<size_t>(by > 2 ? by : 2) * 8u;
}

// Relies on power-of-two sides. In an 8x4 level, block (5, 2) interleaves its low two bits to 6,
// then bx >> 2 = 1 adds 16, giving 22.
unsigned PVRTC_BlockIndex(unsigned bx, unsigned by, unsigned blocksX, unsigned blocksY)
{
    const unsigned minSide = blocksX < blocksY ? blocksX : blocksY;
    unsigned index = 0;
    unsigned shift = 0;
    for (unsigned bit = 1; bit < minSide; bit <<= 1, ++shift)
    {
        if (by & bit)
            index |= 1u << (2 * shift);
        if (bx & bit)
            index |= 2u << (2 * shift);
    }
    const unsigned rest = blocksY < blocksX ? bx : by;
    return index | ((rest >> shift) << (2 * shift));
}

int PVRTC_DecodeToRGBA(const unsigned char* data, size_t dataSize, int width, int height, int is2bpp,
                       int forceOpaque, unsigned char* out)
{
    if (!data || !out || !IsPowerOfTwo(width) || !IsPowerOfTwo(height) || width > 4096 || height > 4096)
        return 0;
    // Must precede the constructor, which reads the whole level at once. Surplus bytes are
    // ignored, and a refusal leaves out untouched.
    if (dataSize < PVRTC_LevelSize(width, height, is2bpp))
        return 0;
    CPvrtcLevel level(data, width, height, is2bpp);
    level.Decode(out, forceOpaque != 0);
    return 1;
}
