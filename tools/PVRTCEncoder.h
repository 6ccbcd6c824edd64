#pragma once
// A deliberately simple PVRTC1 encoder for the demo pack: every block holds
// its average colour as colour A, no modulation, so the decoded texture is
// the smooth bilinear blend of the block averages. Also writes PVR v2 files
// and whole tiled PVR sets (descriptor plus tiles).

#include <cstdint>
#include <string>
#include <vector>

// rgba: width x height x 4 bytes, rows top first. width and height powers of
// two (at least 8). withAlpha stores translucent colours.
std::vector<uint8_t> PVRTCEncodeTrivial(const uint8_t* rgba, int width, int height, bool is2bpp,
                                        bool withAlpha);

// A PVR version 2 file: the 52-byte header followed by one level.
std::vector<uint8_t> PVRMakeFile(const std::vector<uint8_t>& level, int size, bool is2bpp, bool withAlpha);

struct TPvrSetFile
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// Cuts an image into tiles of subTextureSize texels with a border of
// borderSize image pixels on every side (clamped at the image edge) and
// returns the descriptor "<baseName>.txt" and the tiles
// "<baseName>_0001.pvr"... in row-major order.
std::vector<TPvrSetFile> PVRMakeTiledSet(const std::string& baseName, const uint8_t* rgba, int width,
                                         int height, int subTextureSize, int borderSize, bool is2bpp,
                                         bool withAlpha);
