#pragma once
// Texture sets: a bitmap's pixels spread over a grid of power-of-two GL
// textures (8..1024 texels a side, aspect at most 16), a view of a
// sub-rectangle of another set (atlas), or tiles read from PVR files; and the
// drawing of such sets into the GL batch.

#include "OGLES_globals.h"

#include <cstddef>

class CGameBase;
class IDibBitmap;
class IMemFile;

// Where the files of a tiled PVR set come from: opens a whole file in memory
// by the 1x/2x rule (marking the bitmap as a 2x image when the 2x copy
// opens). The caller deletes the file; null when nothing opens.
class IPvrFileSource
{
public:
    virtual ~IPvrFileSource() {}
    virtual IMemFile* OpenWhole(IDibBitmap* bitmap, const char* name) = 0;
};

struct QuandelTextureTile
{
    int textureWidth;
    int textureHeight;
    int drawWidth;
    int drawHeight;
    int shiftU;
    int shiftV;
    int textureName;
};

// One level of a PVR file: where its bytes start in the file image and how
// many there are.
struct TexLevelData
{
    const unsigned char* data;
    int size;
};

class QuandelTextureData
{
public:
    explicit QuandelTextureData(CGameBase* game);
    ~QuandelTextureData();
    QuandelTextureData(const QuandelTextureData&) = delete;
    QuandelTextureData& operator=(const QuandelTextureData&) = delete;

    void ReleaseTextureData();
    int CreateTextureTiles(IDibBitmap* bitmap);
    int CreateTextureData(IDibBitmap* bitmap);
    int SetTextureDataFromAtlas(IDibBitmap* atlasBitmap, int x, int y, int width, int height);

    void Blt(IDibBitmap* target, int dstX, int dstY, int width, int height, int srcX, int srcY,
             unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha);
    void BltTriangles_AbsoluteUV_Fast(IDibBitmap* target, const QuandelVertex* triangles, int count,
                                      bool ignoreColours);

    bool PVR_CreateTexture(IDibBitmap* bitmap, const char* name);
    bool PVR_CreateTexture(IDibBitmap* bitmap, const char* name, IPvrFileSource& files);

    QuandelTextureTile* tiles;
    int tileCount;
    int tilesX;
    int tilesY;
    int sourceWidth;
    int sourceHeight;
    int drawWidth;
    int drawHeight;
    int tileWidth;
    int tileHeight;
    int tileMaskX;
    int tileMaskY;
    int tileShiftX;
    int tileShiftY;
    int scaleU;
    int scaleV;
    unsigned char fromAtlas;
    int atlasX;
    int atlasY;
    int atlasX16;
    int atlasY16;
    int atlasWidth;
    int atlasHeight;
    int pixelType;
    IDibBitmap* atlasBitmap;
    unsigned char halfSize;
    unsigned char isPVR;
    float pvrBorder;
    float pvrScale;
    unsigned char pvrHasAlpha;
    int contentKind;
    CGameBase* game;

private:
    // Takes the 2x mark of the bitmap the texels come from (the set's own or
    // its atlas) and what it halves: the drawn size and the drawn tile
    // sizes, masks and shifts.
    void ApplyHalfSize(const IDibBitmap* marked);
    bool PVR_UploadTile(QuandelTextureTile& tile, IMemFile* file, int subTextureSize, int bpp);
    void DrawTriangleGeneral(IDibBitmap* target, const QuandelVertex* triangle, bool ignoreColours);
};

extern const int gMaxTextureWidth;
extern const int gMaxTextureHeight;
extern const int gMinTextureWidth;
extern const int gMinTextureHeight;
extern const int gMaxTextureAspectRatio;
extern const int g_nTextureDataBufferSize;
extern unsigned char* g_pTextureDataBuffer;

void GetBestTextureDimensions(int& width, int& height);
GLuint GLES_CreateTextureSurface();
int GLES_CopyImageToTexture(QuandelTextureData* set, CGameBase* game, GLuint textureName, IDibBitmap* bitmap,
                            int x, int y, int width, int height);
// Frees the staging buffer (when the screen bitmap goes).
void GLES_FreeTextureDataBuffer();

// log2 rounded up: the doublings of 1 needed to reach at least n.
int QuandelLog2(int n);

// Checks one PVR v2 file image of fileSize bytes and lists its levels (at
// most maxLevels). Rejects files shorter than the header and levels that
// would end past the file.
int ProcessPVRData(const unsigned char* fileData, size_t fileSize, TexLevelData* levels, int maxLevels,
                   int& levelCount, bool& hasAlpha);

// The descriptor of a tiled PVR set.
struct TPvrSetDescriptor
{
    int borderSize;
    int fullWidth;
    int fullHeight;
    int numTilesX;
    int numTilesY;
    int subTextureSize;
    int bpp;
};

// Reads the descriptor's key lines (exact, case-sensitive keys; missing keys
// stay 0).
void PVR_ReadDescriptor(IMemFile* file, TPvrSetDescriptor& out);
// Whether the set can be built: positive sizes and counts, a power-of-two
// tile side of 8..1024 (16 at 2 bits per texel) with room inside the border,
// and a bounded number of tiles.
bool PVR_IsUsableDescriptor(const TPvrSetDescriptor& d);

// A GL bitmap holding the tiled PVR set described by the named descriptor,
// or null.
IDibBitmap* ImageLoad_PVR(CGameBase* game, const char* name);
