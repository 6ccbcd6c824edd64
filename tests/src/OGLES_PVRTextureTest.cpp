/*
 * Tests the loading of PVR textures in three stages: the header and mipmap levels of one file, the
 * text that describes a tiled set, and the whole set turned into textures. The inputs are built in
 * memory, either byte by byte or with the project's own encoder, and are then damaged where a
 * failure is wanted. The set tests go through CMemoryPvrFiles, which also records the names
 * opened, and count textures through FakeGL. The GL layer's state is global, so it has to be reset
 * around each set that is loaded.
 */
#include "ByteOrder.h"
#include "FakeGLState.h"
#include "GLTestGame.h"
#include "OGLES_DibBitmap.h"
#include "PvrTestFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Builds a 52 byte header followed by zeros. The fields used are little-endian 32 bit values:
// header length at 0, the two equal sides at 4 and 8, format code at 16, data length at 20, alpha
// mask at 40. A data size of 0 gives a bare header, which is still a complete file.
std::vector<uint8_t> PvrFile(int size, uint32_t code, size_t dataBytes, uint32_t alphaMask = 0)
{
    std::vector<uint8_t> file(52 + dataBytes, 0);
    auto put = [&](size_t at, uint32_t v) { WriteLE32(&file[at], v); };
    put(0, 52);
    put(4, static_cast<uint32_t>(size));
    put(8, static_cast<uint32_t>(size));
    put(16, code);
    put(20, static_cast<uint32_t>(dataBytes));
    put(40, alphaMask);
    // Four bytes are copied, without the string's closing zero.
    memcpy(&file[44], "PVR!", 4);
    return file;
}

TEST(ProcessPVRDataTest, ListsTheLevelsOfAFullChain)
{
    // At 4 bits per pixel, 256 x 256 takes 32768 bytes and each halving of the side takes a
    // quarter of that, down to 32 bytes for 8 x 8. The sides 4, 2 and 1 still take 32, which makes
    // four levels of that size and nine in all.
    const size_t chain = 32768 + 8192 + 2048 + 512 + 128 + 32 * 4;
    const std::vector<uint8_t> file = PvrFile(256, 0x19, chain, 0xFF);
    TexLevelData levels[10];
    int count = 0;
    bool alpha = false;
    ASSERT_EQ(1, ProcessPVRData(file.data(), file.size(), levels, 10, count, alpha));
    const int expected[] = {32768, 8192, 2048, 512, 128, 32, 32, 32, 32};
    ASSERT_EQ(9, count);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(expected[i], levels[i].size) << i;
    // The levels point into the file's own bytes, nothing is copied. The file must therefore stay
    // alive and unchanged while they are in use.
    EXPECT_EQ(file.data() + 52, levels[0].data);
    EXPECT_EQ(file.data() + 52 + 32768, levels[1].data);
    EXPECT_TRUE(alpha);
}

TEST(ProcessPVRDataTest, HeaderChecks)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        int result;
        int levels;
    };
    std::vector<uint8_t> badMagic = PvrFile(256, 0x19, 32768);
    // Byte 47 is the last of the four magic characters.
    badMagic[47] = '?';
    std::vector<uint8_t> longClaim = PvrFile(256, 0x19, 32768);
    longClaim[20] = 0x01; // claims 32769 bytes: a second level past the file
    std::vector<uint8_t> truncated = PvrFile(256, 0x19, 32768);
    // The header still claims 32768 bytes but one is gone, so the first level no longer fits.
    truncated.pop_back();
    const Case cases[] = {
        {"one level", PvrFile(256, 0x19, 32768), 1, 1},
        {"2 bpp", PvrFile(256, 0x18, 16384), 1, 1},
        {"old 4 bpp code", PvrFile(256, 0x0D, 32768), 1, 1},
        {"no data", PvrFile(256, 0x19, 0), 1, 0},
        {"bad magic", badMagic, 0, 0},
        {"not PVRTC", PvrFile(256, 0x10, 32768), 0, 0},
        {"data past the file", longClaim, 0, 0},
        {"short header", std::vector<uint8_t>(51, 0), 0, 0},
        {"level longer than the file", truncated, 0, 0},
    };
    for (const Case& c : cases)
    {
        TexLevelData levels[10];
        // Start values that a successful call must overwrite. After a refusal the count is not
        // compared, so nothing should rely on it.
        int count = -1;
        bool alpha = true;
        EXPECT_EQ(c.result, ProcessPVRData(c.file.data(), c.file.size(), levels, 10, count, alpha)) << c.what;
        if (c.result)
        {
            EXPECT_EQ(c.levels, count) << c.what;
        }
    }
}

TEST(PvrDescriptorTest, KeysAndLimits)
{
    struct Case
    {
        const char* text;
        bool usable;
        int border;
    };
    // Key names are case-sensitive: "bordersize" is ignored and the border stays 0, which is still
    // usable. A missing BPP, a size of 0 or 100, and 5000 x 5000 tiles are refused. A border of 8
    // on a 16 pixel tile is too, since 16 - 2 * 8 leaves nothing to show. If a key is repeated the
    // last value counts, and a BPP of 7 is let through.
    const Case cases[] = {
        {"BorderSize = 2\nFullWidth = 1000\nFullHeight = 500\nNumTilesX = 4\nNumTilesY = 2\n"
         "SubTextureSize = 256\nBPP = 4\n",
         true, 2},
        {"bordersize = 2\nFullWidth = 10\nFullHeight = 10\nNumTilesX = 1\nNumTilesY = 1\nSubTextureSize = "
         "16\nBPP = 4",
         true, 0},
        {"FullWidth = 10\nFullHeight = 10\nNumTilesX = 1\nNumTilesY = 1\nSubTextureSize = 16\n", false, 0},
        {"FullWidth = 10\nFullHeight = 10\nNumTilesX = 1\nNumTilesY = 1\nSubTextureSize = 0\nBPP = 4", false,
         0},
        {"BorderSize = 8\nFullWidth = 10\nFullHeight = 10\nNumTilesX = 1\nNumTilesY = 1\nSubTextureSize = "
         "16\nBPP = 4",
         false, 8},
        {"FullWidth = 10\nFullHeight = 10\nNumTilesX = 1\nNumTilesY = 1\nSubTextureSize = 100\nBPP = 4",
         false, 0},
        {"FullWidth = 10\nFullHeight = 10\nNumTilesX = 1\nNumTilesY = 1\nSubTextureSize = 8\nBPP = 2", false,
         0},
        {"FullWidth = 10\nFullHeight = 10\nNumTilesX = 5000\nNumTilesY = 5000\nSubTextureSize = 8\nBPP = 4",
         false, 0},
        {"BorderSize = 1\nBorderSize = 3\nFullWidth = 10\nFullHeight = 10\nNumTilesX = 1\nNumTilesY = 1\n"
         "SubTextureSize = 16\nBPP = 7",
         true, 3},
    };
    for (const Case& c : cases)
    {
        CMemoryPvrFiles files;
        files.Add("d.txt", std::string(c.text));
        std::unique_ptr<IMemFile> file(files.OpenWhole(nullptr, "d.txt"));
        TPvrSetDescriptor d;
        // Reading and judging are separate steps. A refused descriptor still holds the values
        // read, such as the border of 8.
        PVR_ReadDescriptor(file.get(), d);
        EXPECT_EQ(c.usable, PVR_IsUsableDescriptor(d)) << c.text;
        EXPECT_EQ(c.border, d.borderSize) << c.text;
    }
}

// The bitmap is made after the renderer type is set and supplies both the texture set and the
// owner passed to PVR_CreateTexture. It is freed before the layer state is reset.
class PvrSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLLayerState();
        m_Game.m_nRendererType = kRendererGLES;
        m_pBitmap.reset(static_cast<CWinDibBitmapOGLES*>(OGLES_CreateBitmap(&m_Game)));
    }
    void TearDown() override
    {
        m_pBitmap.reset();
        ResetGLLayerState();
        GLES_FreeTextureDataBuffer();
    }

    static std::vector<TPvrSetFile> Set(const char* base, int w, int h, int s, int b, bool is2bpp, bool alpha)
    {
        // Alpha is 200 like the colours, which matters when the set is written with alpha.
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 200);
        return PVRMakeTiledSet(base, rgba.data(), w, h, s, b, is2bpp, alpha);
    }

    CGLTestGame m_Game;
    std::unique_ptr<CWinDibBitmapOGLES> m_pBitmap;
};

TEST_F(PvrSetTest, OpensTilesInRowMajorOrderAndFillsTheSet)
{
    CMemoryPvrFiles files(Set("i_iphone\\bg", 150, 100, 64, 2, false, false));
    QuandelTextureData& set = m_pBitmap->textureData;
    ASSERT_TRUE(set.PVR_CreateTexture(m_pBitmap.get(), "i_iphone\\bg.txt", files));
    const std::vector<std::string> expected = {
        "i_iphone\\bg.txt",      "i_iphone\\bg_0001.pvr", "i_iphone\\bg_0002.pvr", "i_iphone\\bg_0003.pvr",
        "i_iphone\\bg_0004.pvr", "i_iphone\\bg_0005.pvr", "i_iphone\\bg_0006.pvr"};
    // The descriptor is opened first, then the tiles, numbered from 1 along each row.
    EXPECT_EQ(expected, files.Opened());
    EXPECT_EQ(3, set.tilesX);
    EXPECT_EQ(2, set.tilesY);
    EXPECT_EQ(1, set.isPVR);
    // 64 less a border of 2 on both sides leaves 60 visible pixels, so 150 x 100 takes 3 x 2
    // tiles. The mask is 60 - 1, while the shift of 6 follows the full 64.
    EXPECT_EQ(60, set.tileWidth);
    EXPECT_EQ(59, set.tileMaskX);
    EXPECT_EQ(6, set.tileShiftX);
    EXPECT_EQ(150, set.drawWidth);
    // The picture's width in visible tiles as a 16.16 number, rounded: 150 / 60 = 2.5 gives
    // 163840.
    EXPECT_EQ(static_cast<int>(150.0 / 60 * 65536 + 0.5), set.scaleU);
    EXPECT_FLOAT_EQ(2.0f / 64, set.pvrBorder);
    EXPECT_FLOAT_EQ(60.0f / 64, set.pvrScale);
    // No PVRTC in the driver: every tile decoded and uploaded as RGBA8888.
    ASSERT_EQ(6u, FakeGL::Uploads().size());
    EXPECT_EQ(static_cast<GLenum>(GL_UNSIGNED_BYTE), FakeGL::Uploads()[0].type);
    EXPECT_EQ(64, FakeGL::Uploads()[0].width);
    EXPECT_EQ(255, FakeGL::Uploads()[0].data[3]);
    EXPECT_EQ(6, FakeGL::LiveTextures());
    set.ReleaseTextureData();
    EXPECT_EQ(0, FakeGL::LiveTextures());
}

TEST_F(PvrSetTest, BorderAndScaleOfTheLargeLayout)
{
    CMemoryPvrFiles files(Set("bg", 1000, 500, 256, 2, false, false));
    QuandelTextureData& set = m_pBitmap->textureData;
    ASSERT_TRUE(set.PVR_CreateTexture(m_pBitmap.get(), "bg.txt", files));
    EXPECT_EQ(4, set.tilesX);
    EXPECT_EQ(2, set.tilesY);
    // The border is a fraction of the texture, 2 / 256, and the scale is the visible part, 252 /
    // 256. 1000 / 252 is just under 4, so four columns are enough.
    EXPECT_FLOAT_EQ(0.0078125f, set.pvrBorder);
    EXPECT_FLOAT_EQ(0.984375f, set.pvrScale);
    EXPECT_EQ(static_cast<int>(1000.0 / 252 * 65536 + 0.5), set.scaleU);
}

TEST_F(PvrSetTest, DamagedOrMismatchedTilesFailTheSet)
{
    struct Case
    {
        const char* what;
        void (*damage)(CMemoryPvrFiles&);
    };
    // A 120 x 50 picture makes two tiles, and the damage is done to the second, so the first one
    // is good. Cutting the file to 60 bytes leaves the header and 8 bytes of data. Clearing bytes
    // 20 and 21 turns the data length 2048 (0x0800) into 0.
    const Case cases[] = {
        {"missing tile", [](CMemoryPvrFiles& f) { f.At("bg_0002.pvr").clear(); }},
        {"short tile", [](CMemoryPvrFiles& f) { f.At("bg_0002.pvr").resize(60); }},
        {"other size", [](CMemoryPvrFiles& f) { f.At("bg_0002.pvr")[4] = 32; }},
        {"other depth", [](CMemoryPvrFiles& f) { f.At("bg_0002.pvr")[16] = 0x18; }},
        {"no levels",
         [](CMemoryPvrFiles& f)
         {
             f.At("bg_0002.pvr")[20] = 0;
             f.At("bg_0002.pvr")[21] = 0;
         }},
        {"no descriptor", [](CMemoryPvrFiles& f) { f.Add("bg.txt", std::string()); }},
    };
    for (const Case& c : cases)
    {
        ResetGLLayerState();
        CMemoryPvrFiles files(Set("bg", 120, 50, 64, 2, false, false));
        c.damage(files);
        QuandelTextureData set(&m_Game);
        EXPECT_FALSE(set.PVR_CreateTexture(m_pBitmap.get(), "bg.txt", files)) << c.what;
        // The count is taken after the release: a set that failed halfway must still know the
        // textures it made, so that they can be freed.
        set.ReleaseTextureData();
        EXPECT_EQ(0, FakeGL::LiveTextures()) << c.what;
    }
}

TEST_F(PvrSetTest, AlphaFollowsTheTilesAndTwoBitTilesDecode)
{
    CMemoryPvrFiles files(Set("fog", 100, 20, 32, 1, true, true));
    QuandelTextureData& set = m_pBitmap->textureData;
    ASSERT_TRUE(set.PVR_CreateTexture(m_pBitmap.get(), "fog.txt", files));
    EXPECT_EQ(1, set.pvrHasAlpha);
    // 32 less a border of 1 on both sides leaves 30, so a width of 100 needs four tiles and a
    // height of 20 needs one row.
    ASSERT_EQ(4u, FakeGL::Uploads().size());
    // 200 with 3 bits of alpha: 6/7 of the way, 4 bits 12 -> 204.
    EXPECT_EQ(204, FakeGL::Uploads()[0].data[3]);
}

TEST_F(PvrSetTest, DoubleSizeSetDrawsAtHalfSize)
{
    // This switch and is2xImage are both set before the set is loaded, because the drawn sizes are
    // worked out during loading.
    m_Game.m_bDevicePixelSize = true;
    m_pBitmap->is2xImage = 1;
    CMemoryPvrFiles files(Set("bg", 200, 100, 64, 2, false, false));
    QuandelTextureData& set = m_pBitmap->textureData;
    ASSERT_TRUE(set.PVR_CreateTexture(m_pBitmap.get(), "bg.txt", files));
    EXPECT_EQ(1, set.halfSize);
    EXPECT_EQ(100, set.drawWidth);
    EXPECT_EQ(50, set.drawHeight);
    // 60 visible texels are drawn as 30 pixels, so the mask is 29. The tile's own drawn width
    // covers the border too: 64 / 2 = 32.
    EXPECT_EQ(29, set.tileMaskX);
    EXPECT_EQ(32, set.tiles[0].drawWidth);
}

} // namespace
