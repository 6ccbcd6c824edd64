/*
 * Cuts a bitmap's pixels into a grid of power-of-two GL textures, or borrows another set's grid as
 * a view of part of it. CreateTextureData drives the upload: CreateTextureTiles works out the
 * sizes, each tile gets a GL texture, GLES_CopyImageToTexture converts and uploads the pixels, and
 * ApplyHalfSize finishes. Conversion goes through one staging buffer shared by the sets, whose
 * contents last only until the next upload. Code here that binds or deletes textures first flushes
 * the pending batch and then updates g_Current_texName, which GLES_SelectTexture relies on to skip
 * binds.
 */
#include "OGLES_TextureData.h"

#include "GameBase.h"
#include "WinDibBitmap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

const int gMaxTextureWidth = 1024;
const int gMaxTextureHeight = 1024;
const int gMinTextureWidth = 8;
const int gMinTextureHeight = 8;
const int gMaxTextureAspectRatio = 16;
// A 1024 x 1024 RGBA8888 tile needs 4 MiB; the extra KiB is headroom.
const int g_nTextureDataBufferSize = 4195328;
// Allocated at full size by the first upload and reused by later ones until
// GLES_FreeTextureDataBuffer.
unsigned char* g_pTextureDataBuffer = nullptr;

namespace
{

// Doubles from 1 until n fits: 100 gives 128, 64 stays 64, and 0 or less gives 1. Larger sizes are
// cut to maxSide, which must be a power of two because it is returned as it is.
int RoundUpToTextureSide(int n, int maxSide)
{
    if (n >= maxSide)
        return maxSide;
    int side = 1;
    while (side < n)
        side <<= 1;
    return side;
}

// GL pixel types of the three upload formats.
enum TUploadFormat
{
    Upload565,
    Upload4444,
    Upload8888
};

// A null game counts as no true colour and gives 16-bit texels. Opaque images need both flags for
// 8888, images with alpha only the first.
TUploadFormat ChooseUploadFormat(const CGameBase* game, bool hasAlpha)
{
    const bool trueColor = game && game->m_bTrueColorTextures;
    if (hasAlpha)
        return trueColor ? Upload8888 : Upload4444;
    return trueColor && game->m_bTrueColorOpaqueTextures ? Upload8888 : Upload565;
}

// Rows are converted in plain loops the compiler can vectorise: the plane
// checks are hoisted out of the texel loops. RGBA8888 texels are composed as
// one little-endian word, bytes R, G, B, A in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "texel words are composed little-endian");

// x must be less than W, so that avail is at least 1 and there is a last texel to repeat. With W
// 100, x 64 and width 64, 36 texels are converted and 28 repeat the last one.
void StageRow8888(unsigned char* __restrict out, const unsigned short* __restrict colour,
                  const unsigned char* __restrict alpha, int x, int W, int width)
{
    const int avail = W - x < width ? W - x : width;
    uint32_t* __restrict texel = reinterpret_cast<uint32_t*>(out);
    if (colour && alpha)
    {
        for (int j = 0; j < avail; ++j)
        {
            // Each 565 field moves to the top of its byte and the low bits stay 0: pure green
            // 0x07E0 becomes red 0, green 252, blue 0.
            const uint32_t p = colour[x + j];
            texel[j] = ((p >> 8) & 0xF8) | (((p >> 3) & 0xFC) << 8) | (((p << 3) & 0xF8) << 16) |
                       (static_cast<uint32_t>(alpha[x + j]) << 24);
        }
    }
    else if (colour)
    {
        for (int j = 0; j < avail; ++j)
        {
            const uint32_t p = colour[x + j];
            texel[j] = ((p >> 8) & 0xF8) | (((p >> 3) & 0xFC) << 8) | (((p << 3) & 0xF8) << 16) | 0xFF000000u;
        }
    }
    else
    {
        // Without a colour plane the texels are white, so under GL_MODULATE the vertex colour
        // shows through, shaped by the alpha plane.
        for (int j = 0; j < avail; ++j)
            texel[j] = 0x00FFFFFFu | (static_cast<uint32_t>(alpha ? alpha[x + j] : 255) << 24);
    }
    // The last column repeats to the end of the row.
    for (int j = avail; j < width; ++j)
        texel[j] = texel[avail - 1];
}

// 2-byte formats fill the image's columns, then repeat the last one twice so
// that bilinear filtering at the right edge sees the edge colour.
void StageRow16(unsigned short* __restrict out, const unsigned short* __restrict colour,
                const unsigned char* __restrict alpha, int x, int W, int width, TUploadFormat format)
{
    const int avail = W - x < width ? W - x : width;
    if (format == Upload565)
    {
        // The plane already has GL's 565 layout, so the columns are copied unchanged.
        // ChooseUploadFormat picks this format only when there is no alpha plane.
        if (colour)
            memcpy(out, colour + x, static_cast<size_t>(avail) * 2);
    }
    else if (colour && alpha)
    {
        for (int j = 0; j < avail; ++j)
        {
            // Keeps the top four bits of each field and shifts them to their 4444 places: 0x07E0
            // with alpha 200 becomes 0x0F0C, as 200 >> 4 is 12.
            const unsigned p = colour[x + j];
            out[j] = static_cast<unsigned short>((p & 0xF000) | ((p << 1) & 0x0F00) | ((p << 3) & 0x00F0) |
                                                 (alpha[x + j] >> 4));
        }
    }
    else if (colour)
    {
        for (int j = 0; j < avail; ++j)
        {
            const unsigned p = colour[x + j];
            out[j] =
                static_cast<unsigned short>((p & 0xF000) | ((p << 1) & 0x0F00) | ((p << 3) & 0x00F0) | 0x0F);
        }
    }
    else if (alpha)
    {
        for (int j = 0; j < avail; ++j)
            out[j] = static_cast<unsigned short>(0xFFF0 | (alpha[x + j] >> 4));
    }
    // With 100 image columns in a 128-wide row, columns 100 and 101 repeat column 99 and the rest
    // keep the zeros set before staging. A full row repeats nothing.
    const int repeat = width - avail < 2 ? width - avail : 2;
    for (int j = avail; j < avail + repeat; ++j)
        out[j] = out[avail - 1];
}

} // namespace

// 64 gives 6, 65 gives 7, and 1 or less gives 0. n must not exceed 2^30, or the shift overflows an
// int.
int QuandelLog2(int n)
{
    int shift = 0;
    while ((1 << shift) < n)
        ++shift;
    return shift;
}

// Rounds both sides up, then doubles the shorter one until the aspect limit holds: 1000 x 20
// becomes 1024 x 32 and then 1024 x 64. That doubling stops at 64 at the latest, so it can't push
// a side past the maximum.
void GetBestTextureDimensions(int& width, int& height)
{
    width = RoundUpToTextureSide(width, gMaxTextureWidth);
    height = RoundUpToTextureSide(height, gMaxTextureHeight);
    if (width < gMinTextureWidth)
        width = gMinTextureWidth;
    if (height < gMinTextureHeight)
        height = gMinTextureHeight;
    if (width > height)
    {
        while (width > gMaxTextureAspectRatio * height)
            height *= 2;
    }
    else if (height > width)
    {
        while (height > gMaxTextureAspectRatio * width)
            width *= 2;
    }
}

GLuint GLES_CreateTextureSurface()
{
    // The bind below changes what pending triangles would sample.
    GLES_FlushBuffer();
    GLuint name = 0;
    glGenTextures(1, &name);
    // Leaving here keeps both the GL binding and the cached name as they were. On success the new
    // texture stays bound, with texturing on.
    if (name == 0)
        return 0;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    g_Current_texName = name;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, g_prefer_GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, g_prefer_GL_LINEAR);
    // Clamping keeps the filter from blending in texels of the opposite edge, which would show as
    // seams between tiles.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return name;
}

// May be called before any upload, since free accepts null. Clearing the pointer makes the next
// upload allocate again.
void GLES_FreeTextureDataBuffer()
{
    free(g_pTextureDataBuffer);
    g_pTextureDataBuffer = nullptr;
}

// Fills one texture from the image at (x, y) and returns 1 once the upload has been issued, or 0
// on bad arguments, a size beyond the staging buffer or a failed allocation. width and height are
// the texture's and may reach past the image. It also records the GL pixel type in the set, and
// leaves the texture bound.
int GLES_CopyImageToTexture(QuandelTextureData* set, CGameBase* game, GLuint textureName, IDibBitmap* bitmap,
                            int x, int y, int width, int height)
{
    CWinDibBitmap* source = CWinDibBitmap::FromInterface(bitmap);
    if (!set || textureName == 0 || !source || width < 1 || height < 1)
        return 0;
    // Released or stand-in planes hold no pixels and are never read.
    const unsigned short* colour = source->PixelPlane();
    const unsigned char* alpha = source->AlphaPlane();
    const TUploadFormat format = ChooseUploadFormat(game, alpha != nullptr);
    const int bytesPerTexel = format == Upload8888 ? 4 : 2;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * bytesPerTexel;
    if (size > static_cast<size_t>(g_nTextureDataBufferSize))
        return 0;
    if (!g_pTextureDataBuffer)
    {
        g_pTextureDataBuffer =
            static_cast<unsigned char*>(malloc(static_cast<size_t>(g_nTextureDataBufferSize)));
        if (!g_pTextureDataBuffer)
            return 0;
    }
    // The buffer still holds the previous tile. Texels that the image and its repeated edges don't
    // reach must be 0 rather than leftovers.
    memset(g_pTextureDataBuffer, 0, size);
    set->pixelType = format == Upload8888
                         ? GL_UNSIGNED_BYTE
                         : (format == Upload4444 ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_SHORT_5_6_5);

    const int W = source->pixelWidth;
    const int H = source->pixelHeight;
    // If this fails, the zeroed texels are uploaded and the call still returns 1. x < W is also
    // what the row functions need.
    if ((colour || alpha) && W > 0 && H > 0 && x >= 0 && y >= 0 && x < W && y < H)
    {
        // Two rows below the image repeat its last row, for the filter.
        const int imageRows = H - y < height ? H - y : height;
        // For a 100-row image in a 128-row texture this gives 102 rows, and the last two read
        // source row 99. A tile filled by the image gets no extra rows.
        const int rows = imageRows + 2 < height ? imageRows + 2 : height;
        for (int i = 0; i < rows; ++i)
        {
            const int sourceRow = y + i < H - 1 ? y + i : H - 1;
            const size_t rowStart = static_cast<size_t>(sourceRow) * static_cast<size_t>(W);
            const unsigned short* colourRow = colour ? colour + rowStart : nullptr;
            const unsigned char* alphaRow = alpha ? alpha + rowStart : nullptr;
            unsigned char* out = g_pTextureDataBuffer + static_cast<size_t>(i) * width * bytesPerTexel;
            if (format == Upload8888)
                StageRow8888(out, colourRow, alphaRow, x, W, width);
            else
                StageRow16(reinterpret_cast<unsigned short*>(out), colourRow, alphaRow, x, W, width, format);
        }
    }

    // Pending triangles may use the texture about to be replaced, so they must be drawn before the
    // bind and upload.
    GLES_FlushBuffer();
    // The cache takes a bound name for "texturing on": keep GL to it, or a
    // later draw with this texture would find it bound and leave texturing off.
    if (g_Current_texName == 0)
        glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureName);
    g_Current_texName = textureName;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // OpenGL ES wants the internal format to equal the pixel format. Opaque 8888 texels therefore
    // go up as GL_RGBA, with alpha 255.
    const GLenum glFormat = format == Upload565 ? GL_RGB : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(glFormat), width, height, 0, glFormat,
                 static_cast<GLenum>(set->pixelType), g_pTextureDataBuffer);
    return 1;
}

// Starts as an empty set. Tile side 64, mask 63 and shift 6 agree with each other, and
// ReleaseTextureData returns to the same values.
QuandelTextureData::QuandelTextureData(CGameBase* owner)
    : tiles(nullptr), tileCount(0), tilesX(0), tilesY(0), sourceWidth(0), sourceHeight(0), drawWidth(0),
      drawHeight(0), tileWidth(64), tileHeight(64), tileMaskX(63), tileMaskY(63), tileShiftX(6),
      tileShiftY(6), scaleU(0), scaleV(0), fromAtlas(0), atlasX(0), atlasY(0), atlasX16(0), atlasY16(0),
      atlasWidth(0), atlasHeight(0), pixelType(-1), atlasBitmap(nullptr), halfSize(0), isPVR(0),
      pvrBorder(0.0f), pvrScale(1.0f), pvrHasAlpha(0), contentKind(0), game(owner)
{
}

QuandelTextureData::~QuandelTextureData()
{
    ReleaseTextureData();
}

// Deletes the GL textures only when the set made them; a view frees just its copy of the tile
// list, as the names belong to the atlas's set. It can be called repeatedly.
void QuandelTextureData::ReleaseTextureData()
{
    if (!fromAtlas && tiles)
    {
        GLES_FlushBuffer();
        for (int i = 0; i < tileCount; ++i)
        {
            const GLuint name = static_cast<GLuint>(tiles[i].textureName);
            // A tile keeps name 0 when creation stopped before reaching it.
            if (name == 0)
                continue;
            glDeleteTextures(1, &name);
            // GL drops the binding of a deleted texture and may hand out its name again. A stale
            // cached name would then make GLES_SelectTexture skip a bind it needs.
            if (g_Current_texName == name)
                g_Current_texName = 0;
        }
    }
    atlasBitmap = nullptr;
    fromAtlas = 0;
    free(tiles);
    tiles = nullptr;
    tileCount = tilesX = tilesY = 0;
    sourceWidth = sourceHeight = drawWidth = drawHeight = 0;
    tileWidth = tileHeight = 64;
    tileMaskX = tileMaskY = 63;
    tileShiftX = tileShiftY = 6;
    scaleU = scaleV = 0;
}

// Works out the grid only; the texture names stay 0 until CreateTextureData makes them. It
// overwrites the tile pointer, so the old list must have been released first.
int QuandelTextureData::CreateTextureTiles(IDibBitmap* bitmap)
{
    const CWinDibBitmap* source = CWinDibBitmap::FromInterface(bitmap);
    if (!source)
        return 0;
    const int W = source->pixelWidth;
    const int H = source->pixelHeight;
    if (W < 1 || H < 1)
        return 0;
    int tw = W, th = H;
    GetBestTextureDimensions(tw, th);
    tileWidth = tw;
    tileHeight = th;
    tileMaskX = tw - 1;
    tileMaskY = th - 1;
    tileShiftX = QuandelLog2(tw);
    tileShiftY = QuandelLog2(th);

    // The last column and row get textures just big enough for what is left. An 1100 x 300 image
    // uses 1024 x 512 tiles, and the 76 columns left over get a 128 x 512 texture. The aspect
    // limit can widen a narrow remainder further.
    int rightW = tw, rightH = th;
    if (W % tw > 0)
    {
        rightW = W % tw;
        GetBestTextureDimensions(rightW, rightH);
    }
    int bottomW = tw, bottomH = th;
    if (H % th > 0)
    {
        bottomH = H % th;
        GetBestTextureDimensions(bottomW, bottomH);
    }
    int cornerW = rightW, cornerH = bottomH;
    GetBestTextureDimensions(cornerW, cornerH);

    tilesX = (W + tw - 1) / tw;
    tilesY = (H + th - 1) / th;
    tileCount = tilesX * tilesY;
    tiles =
        static_cast<QuandelTextureTile*>(calloc(static_cast<size_t>(tileCount), sizeof(QuandelTextureTile)));
    if (!tiles)
    {
        tileCount = tilesX = tilesY = 0;
        return 0;
    }
    for (int i = 0; i < tileCount; ++i)
    {
        tiles[i].textureWidth = tw;
        tiles[i].textureHeight = th;
    }
    for (int row = 0; row < tilesY; ++row)
    {
        tiles[row * tilesX + tilesX - 1].textureWidth = rightW;
        tiles[row * tilesX + tilesX - 1].textureHeight = rightH;
    }
    for (int column = 0; column < tilesX; ++column)
    {
        tiles[(tilesY - 1) * tilesX + column].textureWidth = bottomW;
        tiles[(tilesY - 1) * tilesX + column].textureHeight = bottomH;
    }
    // The corner tile is in both the last column and the last row, so its own size must be written
    // after both loops.
    tiles[tileCount - 1].textureWidth = cornerW;
    tiles[tileCount - 1].textureHeight = cornerH;
    for (int i = 0; i < tileCount; ++i)
    {
        tiles[i].drawWidth = tiles[i].textureWidth;
        tiles[i].drawHeight = tiles[i].textureHeight;
        tiles[i].shiftU = QuandelLog2(tiles[i].textureWidth);
        tiles[i].shiftV = QuandelLog2(tiles[i].textureHeight);
    }
    // Image size over tile size in 16.16: 100 texels in a 128 tile give 51200, and 1100 over 1024
    // gives 70400, above 1.0 because the image spans two tiles.
    scaleU = W == tw ? 65536 : static_cast<int>(static_cast<double>(W) / tw * 65536.0 + 0.5);
    scaleV = H == th ? 65536 : static_cast<int>(static_cast<double>(H) / th * 65536.0 + 0.5);
    return 1;
}

// Derives the drawn values from the stored texture sizes, so a second call doesn't halve twice. A
// 128 tile of a 2x image is drawn as 64, with mask 63 and shift 6. The source size and tile list
// must be set before the call.
void QuandelTextureData::ApplyHalfSize(const IDibBitmap* marked)
{
    const CWinDibBitmap* soft = CWinDibBitmap::FromInterface(marked);
    halfSize = soft && soft->is2xImage ? 1 : 0;
    drawWidth = halfSize ? sourceWidth / 2 : sourceWidth;
    drawHeight = halfSize ? sourceHeight / 2 : sourceHeight;
    const int tw = halfSize ? tileWidth / 2 : tileWidth;
    const int th = halfSize ? tileHeight / 2 : tileHeight;
    tileMaskX = tw - 1;
    tileMaskY = th - 1;
    tileShiftX = QuandelLog2(tw);
    tileShiftY = QuandelLog2(th);
    for (int i = 0; i < tileCount; ++i)
    {
        QuandelTextureTile& tile = tiles[i];
        tile.drawWidth = halfSize ? tile.textureWidth / 2 : tile.textureWidth;
        tile.drawHeight = halfSize ? tile.textureHeight / 2 : tile.textureHeight;
        tile.shiftU = QuandelLog2(tile.drawWidth);
        tile.shiftV = QuandelLog2(tile.drawHeight);
    }
}

// Uploads the bitmap, or for a view copies the atlas's tile list again. If building a new grid
// fails midway, sourceWidth is still 0, so the next call releases the partial grid and starts
// over.
int QuandelTextureData::CreateTextureData(IDibBitmap* bitmap)
{
    if (fromAtlas && atlasBitmap)
        return SetTextureDataFromAtlas(atlasBitmap, atlasX, atlasY, atlasWidth, atlasHeight);
    CWinDibBitmap* source = CWinDibBitmap::FromInterface(bitmap);
    if (!source)
        return 0;
    const int W = source->pixelWidth;
    const int H = source->pixelHeight;
    const int kind = bitmap->GetAlphaBits() ? 2 : 1;
    bool newGrid = false;
    // With the same size and the same presence of alpha, the existing textures are filled again
    // and keep their names.
    if (!tiles || W != sourceWidth || H != sourceHeight || kind != contentKind)
    {
        ReleaseTextureData();
        if (!CreateTextureTiles(bitmap))
            return 0;
        newGrid = true;
    }
    int index = 0;
    // Goes row by row, the order in which CreateTextureTiles laid out the list, so index matches
    // the tile at (x, y).
    for (int y = 0; y < H; y += tileHeight)
        for (int x = 0; x < W; x += tileWidth, ++index)
        {
            QuandelTextureTile& tile = tiles[index];
            if (newGrid)
            {
                const GLuint name = GLES_CreateTextureSurface();
                if (name == 0)
                    return 0;
                tile.textureName = static_cast<int>(name);
            }
            if (GLES_CopyImageToTexture(this, game, static_cast<GLuint>(tile.textureName), bitmap, x, y,
                                        tile.textureWidth, tile.textureHeight) != 1)
                return 0;
        }
    sourceWidth = drawWidth = W;
    sourceHeight = drawHeight = H;
    contentKind = kind;
    atlasX = atlasY = atlasX16 = atlasY16 = 0;
    atlasWidth = W;
    atlasHeight = H;
    ApplyHalfSize(bitmap);
    return 1;
}

// Makes this set a view of a rectangle in the atlas. The copied names are valid only while the
// atlas's set keeps its textures; after that the list must be copied again.
int QuandelTextureData::SetTextureDataFromAtlas(IDibBitmap* atlas, int x, int y, int width, int height)
{
    QuandelTextureData* other = atlas ? atlas->GetHWResource() : nullptr;
    if (!other || other == this || !other->tiles || other->tileCount < 1)
        return 0;
    // The rectangle is in the atlas's stored texels and must lie inside it.
    if (x < 0 || y < 0 || width < 1 || height < 1 || x > other->sourceWidth - width ||
        y > other->sourceHeight - height)
        return 0;
    // Allocated before the release, so a failure leaves the current tiles untouched.
    QuandelTextureTile* copy = static_cast<QuandelTextureTile*>(
        malloc(static_cast<size_t>(other->tileCount) * sizeof(QuandelTextureTile)));
    if (!copy)
        return 0;
    memcpy(copy, other->tiles, static_cast<size_t>(other->tileCount) * sizeof(QuandelTextureTile));
    // This clears fromAtlas and atlasBitmap, so the view's fields can only be filled in
    // afterwards.
    ReleaseTextureData();
    atlasBitmap = atlas;
    tiles = copy;
    tilesX = other->tilesX;
    tilesY = other->tilesY;
    tileCount = other->tileCount;
    sourceWidth = other->sourceWidth;
    sourceHeight = other->sourceHeight;
    drawWidth = other->sourceWidth;
    drawHeight = other->sourceHeight;
    tileWidth = other->tileWidth;
    tileHeight = other->tileHeight;
    scaleU = other->scaleU;
    scaleV = other->scaleV;
    contentKind = other->contentKind;
    isPVR = other->isPVR;
    pvrBorder = other->pvrBorder;
    pvrScale = other->pvrScale;
    pvrHasAlpha = other->pvrHasAlpha;
    fromAtlas = 1;
    atlasX = x;
    atlasY = y;
    atlasWidth = width;
    atlasHeight = height;
    atlasX16 = x * 65536;
    atlasY16 = y * 65536;
    ApplyHalfSize(atlas);
    if (halfSize)
    {
        // Halving in 16.16 keeps half pixels: x = 5 is 327680, which becomes 163840, or 2.5 drawn
        // pixels.
        atlasX16 /= 2;
        atlasY16 /= 2;
    }
    if (!halfSize)
    {
        // An unhalved view keeps the atlas's own masks and shifts.
        tileMaskX = other->tileMaskX;
        tileMaskY = other->tileMaskY;
        tileShiftX = other->tileShiftX;
        tileShiftY = other->tileShiftY;
        // ApplyHalfSize has rewritten the drawn sizes and shifts of the copied tiles, so the list
        // is copied once more.
        memcpy(tiles, other->tiles, static_cast<size_t>(tileCount) * sizeof(QuandelTextureTile));
    }
    return 1;
}
