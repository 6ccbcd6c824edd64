/*
 * Makes PVRTC1 textures without searching for a best fit. PVRTCEncodeTrivial reduces each block to
 * its average colour, PVRMakeFile puts a header before one such level, and PVRMakeTiledSet cuts a
 * picture into overlapping square tiles, sends each through the other two and adds a text
 * descriptor. Results are returned in memory; nothing is written to disk.
 */
#include "PVRTCEncoder.h"

#include "ByteOrder.h"
#include "PVRTCDecoder.h"

#include <cstdio>

namespace
{

// The colour word (bits 32..63 of a block): A in bits 1..15 with the mode
// flag 0 in bit 0, B in bits 16..31.
uint32_t ColourWord(int r, int g, int b, int a, bool withAlpha)
{
    uint32_t colourA, colourB;
    if (!withAlpha)
    {
        // Bit 15 set in each half marks an opaque colour. A keeps 5, 5 and 4 bits of red, green
        // and blue, B keeps 5 of each. For 255, 128, 200, A is 0xFE18, B is 0xFE19 and the word is
        // 0xFE19FE18.
        colourA = 0x8000u | static_cast<uint32_t>(r >> 3) << 10 | static_cast<uint32_t>(g >> 3) << 5 |
                  static_cast<uint32_t>(b >> 4) << 1;
        colourB = 0x8000u | static_cast<uint32_t>(r >> 3) << 10 | static_cast<uint32_t>(g >> 3) << 5 |
                  static_cast<uint32_t>(b >> 3);
    }
    else
    {
        // Bit 15 clear marks a translucent colour, where 3 bits of alpha cost colour precision:
        // red and green drop to 4 bits, blue to 3 in A and 4 in B.
        colourA = static_cast<uint32_t>(a >> 5) << 12 | static_cast<uint32_t>(r >> 4) << 8 |
                  static_cast<uint32_t>(g >> 4) << 4 | static_cast<uint32_t>(b >> 5) << 1;
        colourB = static_cast<uint32_t>(a >> 5) << 12 | static_cast<uint32_t>(r >> 4) << 8 |
                  static_cast<uint32_t>(g >> 4) << 4 | static_cast<uint32_t>(b >> 4);
    }
    return colourA | colourB << 16;
}

} // namespace

std::vector<uint8_t> PVRTCEncodeTrivial(const uint8_t* rgba, int width, int height, bool is2bpp,
                                        bool withAlpha)
{
    const int blockW = is2bpp ? 8 : 4;
    // PVRTC1 data covers at least 2 x 2 blocks, so a 2bpp image 8 texels wide, 8 / 8 = 1, still
    // gets two columns.
    const int blocksX = width / blockW > 2 ? width / blockW : 2;
    const int blocksY = height / 4 > 2 ? height / 4 : 2;
    std::vector<uint8_t> out(PVRTC_LevelSize(width, height, is2bpp ? 1 : 0), 0);
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            int sum[4] = {0, 0, 0, 0};
            int count = 0;
            for (int y = by * 4; y < by * 4 + 4 && y < height; ++y)
                for (int x = bx * blockW; x < bx * blockW + blockW && x < width; ++x)
                {
                    const uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
                    for (int i = 0; i < 4; ++i)
                        sum[i] += p[i];
                    ++count;
                }
            if (count == 0)
                count = 1;
            const uint32_t colours =
                ColourWord(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count, withAlpha);
            // PVRTC1 does not store blocks row by row, so PVRTC_BlockIndex gives the position,
            // counted in blocks of 8 bytes.
            const size_t at = static_cast<size_t>(PVRTC_BlockIndex(
                                  static_cast<unsigned>(bx), static_cast<unsigned>(by),
                                  static_cast<unsigned>(blocksX), static_cast<unsigned>(blocksY))) *
                              8;
            // With mode flag 0, zero modulation bits select colour A for every texel.
            WriteLE32(&out[at], 0);
            WriteLE32(&out[at + 4], colours);
        }
    return out;
}

// Only square textures fit, as size fills both dimension fields. size and is2bpp must be those the
// level was encoded with, since nothing is compared. Header bytes not written below stay 0.
std::vector<uint8_t> PVRMakeFile(const std::vector<uint8_t>& level, int size, bool is2bpp, bool withAlpha)
{
    std::vector<uint8_t> file(52 + level.size(), 0);
    WriteLE32(&file[0], 52);
    WriteLE32(&file[4], static_cast<uint32_t>(size));
    WriteLE32(&file[8], static_cast<uint32_t>(size));
    WriteLE32(&file[12], 0);
    WriteLE32(&file[16], is2bpp ? 0x18u : 0x19u);
    WriteLE32(&file[20], static_cast<uint32_t>(level.size()));
    WriteLE32(&file[24], is2bpp ? 2u : 4u);
    WriteLE32(&file[40], withAlpha ? 1u : 0u);
    file[44] = 'P';
    file[45] = 'V';
    file[46] = 'R';
    file[47] = '!';
    WriteLE32(&file[48], 1);
    std::copy(level.begin(), level.end(), file.begin() + 52);
    return file;
}

std::vector<TPvrSetFile> PVRMakeTiledSet(const std::string& baseName, const uint8_t* rgba, int width,
                                         int height, int subTextureSize, int borderSize, bool is2bpp,
                                         bool withAlpha)
{
    std::vector<TPvrSetFile> files;
    // Texels left between the borders, and the step from one tile to the next. Borders that leave
    // none give an empty result.
    const int inner = subTextureSize - 2 * borderSize;
    if (inner < 1 || width < 1 || height < 1)
        return files;
    // Rounds up: width 300 with tiles of 128 and border 2 gives inner 124 and (300 + 123) / 124 =
    // 3 tiles.
    const int tilesX = (width + inner - 1) / inner;
    const int tilesY = (height + inner - 1) / inner;
    char text[256];
    snprintf(text, sizeof(text),
             "BorderSize = %d\nFullWidth = %d\nFullHeight = %d\nNumTilesX = %d\nNumTilesY = %d\n"
             "SubTextureSize = %d\nBPP = %d\n",
             borderSize, width, height, tilesX, tilesY, subTextureSize, is2bpp ? 2 : 4);
    const std::string descriptor(text);
    files.push_back({baseName + ".txt", std::vector<uint8_t>(descriptor.begin(), descriptor.end())});
    std::vector<uint8_t> tile(static_cast<size_t>(subTextureSize) * subTextureSize * 4);
    for (int ty = 0; ty < tilesY; ++ty)
        for (int tx = 0; tx < tilesX; ++tx)
        {
            for (int y = 0; y < subTextureSize; ++y)
                for (int x = 0; x < subTextureSize; ++x)
                {
                    // With the same numbers tile 1 covers columns 122 to 249 and repeats 4 columns
                    // of tile 0. Tile 0 starts at -2, clamped to 0, and tile 2 runs past the edge,
                    // clamped to 299.
                    int sx = tx * inner - borderSize + x;
                    int sy = ty * inner - borderSize + y;
                    sx = sx < 0 ? 0 : (sx >= width ? width - 1 : sx);
                    sy = sy < 0 ? 0 : (sy >= height ? height - 1 : sy);
                    const uint8_t* p = rgba + (static_cast<size_t>(sy) * width + sx) * 4;
                    std::copy(p, p + 4, tile.begin() + (static_cast<size_t>(y) * subTextureSize + x) * 4);
                }
            char name[32];
            snprintf(name, sizeof(name), "_%04d.pvr", ty * tilesX + tx + 1);
            files.push_back(
                {baseName + name, PVRMakeFile(PVRTCEncodeTrivial(tile.data(), subTextureSize, subTextureSize,
                                                                 is2bpp, withAlpha),
                                              subTextureSize, is2bpp, withAlpha)});
        }
    return files;
}
