// Tiled PVR sets: a text descriptor plus one PVR v2 file of PVRTC data per
// tile. Drivers without PVRTC get the tiles decoded to RGBA8888.

#include "ByteOrder.h"
#include "EngineLog.h"
#include "IFile.h"
#include "MemFile.h"
#include "OGLES_TextureData.h"
#include "PVRTCDecoder.h"
#include "ParseUtils.h"

#include <GLES/glext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Every header read below ends before this offset, so the one size check in ProcessPVRData covers
// them all. The first level's data starts right here.
constexpr size_t kPvrHeaderSize = 52;
// A file with more levels than this has the rest ignored, because ProcessPVRData stops when the
// table is full.
constexpr int kPvrLevelTableSize = 10;
constexpr int kMaxPvrTiles = 4096;

// Only meaningful for a code that IsPvrtcCode has accepted: the two codes it does not name then
// count as 4 bits a pixel.
bool Is2bppCode(uint32_t code)
{
    return code == 0x0C || code == 0x18;
}

bool IsPvrtcCode(uint32_t code)
{
    return code == 0x0C || code == 0x0D || code == 0x18 || code == 0x19;
}

// Needs a current GL context. A null extension string counts as no support and leads to the
// software decoder.
bool DriverHasPvrtc()
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && strstr(extensions, "GL_IMG_texture_compression_pvrtc") != nullptr;
}

} // namespace

// Splits a PVR file into its mipmap levels without copying: the entries point into fileData, which
// must outlive them. Returns 1 or 0. The result must be tested before levelCount, which can
// already be above 0 when a later level turns out to be damaged.
int ProcessPVRData(const unsigned char* fileData, size_t fileSize, TexLevelData* levels, int maxLevels,
                   int& levelCount, bool& hasAlpha)
{
    levelCount = 0;
    hasAlpha = false;
    if (!fileData || fileSize < kPvrHeaderSize)
        return 0;
    // Only the low byte selects the format; the higher bits of the word are ignored.
    const uint32_t code = ReadLE32(fileData + 16) & 0xFF;
    if (memcmp(fileData + 44, "PVR!", 4) != 0 || !IsPvrtcCode(code))
        return 0;
    hasAlpha = ReadLE32(fileData + 40) != 0;
    // The sides are 64 bits wide so that even the largest values a damaged header can hold do not
    // overflow the size product below.
    uint64_t w = ReadLE32(fileData + 8);
    uint64_t h = ReadLE32(fileData + 4);
    const uint64_t dataSize = ReadLE32(fileData + 20);
    const uint64_t available = fileSize - kPvrHeaderSize;
    uint64_t offset = 0;
    // The declared data size drives the loop, not the sides. A declared size of 0 therefore
    // succeeds with no levels, and the caller has to reject that itself.
    while (offset < dataSize && levelCount < maxLevels)
    {
        const uint64_t blocksX = Is2bppCode(code) ? w / 8 : w / 4;
        const uint64_t blocksY = h / 4;
        // Blocks take 8 bytes and each direction counts at least 2. At 4 bits a pixel a 64 by 64
        // level has 16 * 16 * 8 = 2048 bytes and the next one 512, while 8 by 8 and everything
        // smaller stays at 32. The test that follows compares size with available first, so its
        // subtraction cannot wrap.
        const uint64_t size = (blocksX > 2 ? blocksX : 2) * (blocksY > 2 ? blocksY : 2) * 8;
        // A level that would end past the file is a damaged file.
        if (size > available || offset > available - size)
            return 0;
        levels[levelCount].data = fileData + kPvrHeaderSize + offset;
        levels[levelCount].size = static_cast<int>(size);
        ++levelCount;
        offset += size;
        w = w / 2 > 1 ? w / 2 : 1;
        h = h / 2 > 1 ? h / 2 : 1;
    }
    return 1;
}

// Starts from zeros and overwrites what the lines name. Unknown keys are skipped, and the last of
// several equal keys wins. A missing key stays 0, which PVR_IsUsableDescriptor rejects for all
// fields but the border.
void PVR_ReadDescriptor(IMemFile* file, TPvrSetDescriptor& out)
{
    out = TPvrSetDescriptor{0, 0, 0, 0, 0, 0, 0};
    struct TKey
    {
        const char* name;
        int* value;
    };
    const TKey keys[] = {{"BorderSize", &out.borderSize},
                         {"FullWidth", &out.fullWidth},
                         {"FullHeight", &out.fullHeight},
                         {"NumTilesX", &out.numTilesX},
                         {"NumTilesY", &out.numTilesY},
                         {"SubTextureSize", &out.subTextureSize},
                         {"BPP", &out.bpp}};
    CommonStringRS<50> line, key, value;
    while (Parser::GetNextLine(file, line))
    {
        if (!Parser::ReadPropertyFromString(line, key, value))
            continue;
        for (const TKey& k : keys)
            if (key == k.name)
                *k.value = value.IsEmpty() ? 0 : Parser::AToI(value.GetData());
    }
}

// Must pass before the descriptor is used: the tile table's size, the divisions by the inner side
// and the decoder's buffer size all build on these ranges.
bool PVR_IsUsableDescriptor(const TPvrSetDescriptor& d)
{
    if (d.fullWidth < 1 || d.fullHeight < 1 || d.numTilesX < 1 || d.numTilesY < 1 || d.subTextureSize < 1 ||
        d.bpp < 1 || d.borderSize < 0)
        return false;
    const int s = d.subTextureSize;
    // Any depth other than 4 is handled as 2 bits a pixel, here and in PVR_UploadTile.
    const int minSide = d.bpp == 4 ? 8 : 16;
    // A power of two shares no bit with its predecessor: 64 & 63 is 0, but 96 & 95 is 64.
    if (s < minSide || s > 1024 || (s & (s - 1)) != 0)
        return false;
    // At least one texel must remain between the two borders, since PVR_CreateTexture divides by
    // that inner side.
    if (s - 2 * d.borderSize < 1)
        return false;
    // Each factor is bounded before they are multiplied, which keeps the product within an int.
    return d.numTilesX <= kMaxPvrTiles && d.numTilesY <= kMaxPvrTiles &&
           d.numTilesX * d.numTilesY <= kMaxPvrTiles;
}

// Creates the GL texture of one tile and fills it, compressed or decoded. The caller keeps
// ownership of the file.
bool QuandelTextureData::PVR_UploadTile(QuandelTextureTile& tile, IMemFile* file, int subTextureSize, int bpp)
{
    const GLuint name = GLES_CreateTextureSurface();
    if (name == 0)
        return false;
    // Stored before the checks, so that a tile that fails later still has its texture name in the
    // table. Nothing below binds a texture: the uploads go to the one GLES_CreateTextureSurface
    // leaves bound, so no other bind may come in between.
    tile.textureName = static_cast<int>(name);
    const unsigned char* data = file->GetBuffer();
    const int fileSize = file->GetSize();
    TexLevelData levels[kPvrLevelTableSize];
    int levelCount = 0;
    bool hasAlpha = false;
    if (!data || fileSize < 0 ||
        !ProcessPVRData(data, static_cast<size_t>(fileSize), levels, kPvrLevelTableSize, levelCount,
                        hasAlpha))
        return false;
    // The tile must be what the descriptor says it is, or GL would get the
    // descriptor's sizes with another file's data.
    const uint32_t code = ReadLE32(data + 16) & 0xFF;
    const bool is2bpp = Is2bppCode(code);
    if (ReadLE32(data + 4) != static_cast<uint32_t>(subTextureSize) ||
        ReadLE32(data + 8) != static_cast<uint32_t>(subTextureSize) || is2bpp != (bpp != 4) || levelCount < 1)
        return false;
    // Each tile overwrites this, so the last one loaded decides for the whole set.
    pvrHasAlpha = hasAlpha ? 1 : 0;
    if (DriverHasPvrtc())
    {
        const GLenum format =
            is2bpp ? (hasAlpha ? GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG : GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG)
                   : (hasAlpha ? GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG : GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG);
        for (int j = 0; j < levelCount; ++j)
        {
            // The shift binds tighter than the comparison. A side of 64 gives 1 at level 6 and
            // would give 0 at level 7, hence the lower limit of 1.
            const int side = subTextureSize >> j > 1 ? subTextureSize >> j : 1;
            glCompressedTexImage2D(GL_TEXTURE_2D, j, format, side, side, 0, levels[j].size, levels[j].data);
        }
        return true;
    }
    // Level 0 alone keeps the texture complete: the filter uses no mipmaps.
    const size_t bytes = static_cast<size_t>(subTextureSize) * static_cast<size_t>(subTextureSize) * 4;
    // The scratch buffer is allocated on first use and kept for later tiles. The largest permitted
    // side, 1024, needs 4194304 bytes of it; a tile that does not fit is refused below.
    if (!g_pTextureDataBuffer)
    {
        g_pTextureDataBuffer =
            static_cast<unsigned char*>(malloc(static_cast<size_t>(g_nTextureDataBufferSize)));
        if (!g_pTextureDataBuffer)
            return false;
    }
    if (bytes > static_cast<size_t>(g_nTextureDataBufferSize) ||
        !PVRTC_DecodeToRGBA(levels[0].data, static_cast<size_t>(levels[0].size), subTextureSize,
                            subTextureSize, is2bpp ? 1 : 0, hasAlpha ? 0 : 1, g_pTextureDataBuffer))
        return false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, subTextureSize, subTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 g_pTextureDataBuffer);
    return true;
}

// Reads and checks the descriptor before the old textures are released, then uploads the tiles,
// and sets the new sizes and scales only once all tiles are in. A failed tile ends the load with
// false and leaves the tiles loaded so far in the table.
bool QuandelTextureData::PVR_CreateTexture(IDibBitmap* bitmap, const char* name, IPvrFileSource& files)
{
    isPVR = 1;
    if (!bitmap || !name)
        return false;
    IMemFile* descriptorFile = files.OpenWhole(bitmap, name);
    if (!descriptorFile)
    {
        EngineLog(LOG_ERROR, "PVR", "%s: tile set description not found", name);
        return false;
    }
    TPvrSetDescriptor d;
    PVR_ReadDescriptor(descriptorFile, d);
    descriptorFile->Close();
    delete descriptorFile;
    if (!PVR_IsUsableDescriptor(d))
    {
        EngineLog(
            LOG_ERROR, "PVR",
            "%s: unusable tile set description (sizes above 0, a power-of-two tile side of 8 or 16 to 1024 "
            "wider than its borders, at most %d tiles)",
            name, kMaxPvrTiles);
        return false;
    }

    ReleaseTextureData();
    // Zeroed memory gives tiles that are never reached the texture name 0 if the load stops early,
    // although tileCount already covers them.
    tiles = static_cast<QuandelTextureTile*>(calloc(
        static_cast<size_t>(d.numTilesX) * static_cast<size_t>(d.numTilesY), sizeof(QuandelTextureTile)));
    if (!tiles)
        return false;
    tilesX = d.numTilesX;
    tilesY = d.numTilesY;
    tileCount = tilesX * tilesY;

    const size_t nameLength = strlen(name);
    // Cuts the last four characters, whatever they are: "wall.txt" leads to "wall_0001.pvr". Files
    // are numbered from 1, row by row, so in a set 4 tiles wide number 5 starts the second row.
    const int baseLength = nameLength > 4 ? static_cast<int>(nameLength - 4) : 0;
    for (int i = 0; i < tileCount; ++i)
    {
        QuandelTextureTile& tile = tiles[i];
        tile.textureName = 0;
        tile.textureWidth = tile.drawWidth = tileWidth;
        tile.textureHeight = tile.drawHeight = tileHeight;
        tile.shiftU = tileShiftX;
        tile.shiftV = tileShiftY;
        char tileName[512];
        snprintf(tileName, sizeof(tileName), "%.*s_%04d.pvr", baseLength, name, i + 1);
        IMemFile* file = files.OpenWhole(bitmap, tileName);
        if (!file)
        {
            EngineLog(LOG_ERROR, "PVR", "%s: tile not found", tileName);
            return false;
        }
        const bool uploaded = PVR_UploadTile(tile, file, d.subTextureSize, d.bpp);
        file->Close();
        delete file;
        if (!uploaded)
        {
            EngineLog(LOG_ERROR, "PVR", "%s: not a PVRTC tile of %d by %d at %d bits a pixel, or damaged",
                      tileName, d.subTextureSize, d.subTextureSize, d.bpp == 4 ? 4 : 2);
            return false;
        }
    }

    const int inner = d.subTextureSize - 2 * d.borderSize;
    tileWidth = tileHeight = inner;
    sourceWidth = drawWidth = d.fullWidth;
    sourceHeight = drawHeight = d.fullHeight;
    // The image's width measured in inner tile widths, as 16.16 fixed point. A full width of 504
    // with an inner side of 252 gives 2.0, or 131072. DrawTriangleGeneral uses it to turn image
    // fractions into tile units.
    scaleU = d.fullWidth == inner
                 ? 65536
                 : static_cast<int>(static_cast<double>(d.fullWidth) / inner * 65536.0 + 0.5);
    scaleV = d.fullHeight == inner
                 ? 65536
                 : static_cast<int>(static_cast<double>(d.fullHeight) / inner * 65536.0 + 0.5);
    fromAtlas = 0;
    atlasX = atlasY = atlasX16 = atlasY16 = 0;
    atlasWidth = d.fullWidth;
    atlasHeight = d.fullHeight;
    // Together these map 0..1 across a tile to the part inside its border. A side of 256 with a
    // border of 2 gives 0.0078125 and 0.984375, so coordinates run from 2/256 to 254/256.
    pvrBorder = static_cast<float>(d.borderSize) / static_cast<float>(d.subTextureSize);
    pvrScale = static_cast<float>(inner) / static_cast<float>(d.subTextureSize);
    // The tile records keep the 64 x 64 default; only their drawn halves
    // change with the 2x mark.
    ApplyHalfSize(bitmap);
    return true;
}
