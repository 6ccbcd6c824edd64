#pragma once
// Software decoding of PVRTC1 (the PowerVR compressed texture format, 2 and
// 4 bits per texel) into RGBA8888, for GL drivers without
// GL_IMG_texture_compression_pvrtc.

#include <cstddef>

// Bytes of PVRTC1 data for one level of width x height texels (at least two
// blocks in each direction, as the format requires).
size_t PVRTC_LevelSize(int width, int height, int is2bpp);

// Decodes one level into out (width x height x 4 bytes, rows top first,
// bytes R, G, B, A). forceOpaque sets every alpha to 255, as the RGB formats
// want. width and height must be powers of two. Returns 1, or 0 when the
// sizes are unusable or dataSize is shorter than the level.
int PVRTC_DecodeToRGBA(const unsigned char* data, size_t dataSize, int width, int height, int is2bpp,
                       int forceOpaque, unsigned char* out);

// The position of block (bx, by) in the data of a blocksX x blocksY level:
// Morton order with the y bit below the x bit, the longer side's extra bits
// on top.
unsigned PVRTC_BlockIndex(unsigned bx, unsigned by, unsigned blocksX, unsigned blocksY);
