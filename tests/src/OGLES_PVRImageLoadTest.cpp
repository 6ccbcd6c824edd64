// Tiled PVR sets loaded through the game's files into a GL bitmap.
#include "FakeGLState.h"
#include "ImageTestSupport.h"
#include "OGLES_DibBitmap.h"
#include "PVRTCEncoder.h"
#include "iPhoneZipFileReader.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// The renderer type is set by hand and no screen bitmap is made, since these tests load textures
// and draw nothing. The layer state is reset on both sides because it is shared with other tests.
class PvrImageLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLLayerState();
        m_Game.m_nRendererType = kRendererGLES;
    }
    void TearDown() override
    {
        ResetGLLayerState();
        GLES_FreeTextureDataBuffer();
    }

    // Writes a set of one colour; the tiles are named after the path given.
    static void WriteSet(const std::string& base, int w, int h, int s, int b, bool is2bpp, bool alpha)
    {
        // All four channels get 160, alpha included, so a set written with alpha is partly
        // transparent.
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 160);
        for (const TPvrSetFile& f : PVRMakeTiledSet(base, rgba.data(), w, h, s, b, is2bpp, alpha))
            WriteFileBytes(f.name, f.bytes);
    }

    CImageTestGame m_Game;
};

TEST_F(PvrImageLoadTest, GivesABitmapOfTheFullSizeWithStandInPlanes)
{
    WriteSet(m_Game.Image("bg"), 300, 100, 64, 2, false, false);
    std::unique_ptr<IDibBitmap> bitmap(ImageLoad_PVR(&m_Game, m_Game.Image("bg.txt").c_str()));
    ASSERT_NE(nullptr, bitmap);
    CWinDibBitmapOGLES* gl = dynamic_cast<CWinDibBitmapOGLES*>(bitmap.get());
    ASSERT_NE(nullptr, gl);
    EXPECT_EQ(300, gl->width);
    EXPECT_EQ(100, gl->height);
    EXPECT_NE(nullptr, gl->GetBits());
    EXPECT_EQ(nullptr, gl->PixelPlane());
    EXPECT_EQ(nullptr, gl->GetAlphaBits());
    // A 64 pixel tile with a border of 2 on both sides shows 60 pixels, so 300 x 100 needs 5
    // columns and 2 rows.
    EXPECT_EQ(10, gl->textureData.tileCount);
    EXPECT_EQ(10u, FakeGL::Uploads().size());
    // Its planes are never uploaded again.
    EXPECT_EQ(1, gl->HWUpdateTexture());
    EXPECT_EQ(10u, FakeGL::Uploads().size());
    // Loading must leave the game's upload switch on, or later bitmaps would get no textures.
    EXPECT_TRUE(m_Game.m_bAutoUploadTextures);
}

TEST_F(PvrImageLoadTest, AlphaSetsReportAnAlphaPlane)
{
    WriteSet(m_Game.Image("fog"), 100, 40, 32, 2, true, true);
    std::unique_ptr<IDibBitmap> bitmap(ImageLoad_PVR(&m_Game, m_Game.Image("fog.txt").c_str()));
    ASSERT_NE(nullptr, bitmap);
    EXPECT_NE(nullptr, bitmap->GetAlphaBits());
    // A non-null GetAlphaBits() here says that the textures carry alpha, while AlphaPlane() shows
    // that there are no alpha values to read.
    EXPECT_EQ(nullptr, Soft(bitmap.get())->AlphaPlane());
}

TEST_F(PvrImageLoadTest, DoubleSizeCopyIsPreferredIn2xMode)
{
    // Both copies exist and the plain path is asked for. The tile count tells which one was
    // loaded: 150 x 50 would need 3 tiles, 300 x 100 needs 10. The width is still 150, because the
    // larger picture is drawn at half size.
    WriteSet(m_Game.Image("bg"), 150, 50, 64, 2, false, false);
    WriteSet(m_Game.Image2x("bg"), 300, 100, 64, 2, false, false);
    m_Game.Set2xMode(true);
    std::unique_ptr<IDibBitmap> bitmap(ImageLoad_PVR(&m_Game, m_Game.Image("bg.txt").c_str()));
    ASSERT_NE(nullptr, bitmap);
    CWinDibBitmapOGLES* gl = dynamic_cast<CWinDibBitmapOGLES*>(bitmap.get());
    EXPECT_EQ(1, gl->is2xImage);
    EXPECT_EQ(150, gl->width);
    EXPECT_EQ(150, gl->textureData.drawWidth);
    EXPECT_EQ(10, gl->textureData.tileCount);
}

TEST_F(PvrImageLoadTest, FailuresGiveNull)
{
    WriteSet(m_Game.Image("bg"), 150, 50, 64, 2, false, false);
    EXPECT_EQ(nullptr, ImageLoad_PVR(&m_Game, m_Game.Image("missing.txt").c_str()));
    EXPECT_EQ(nullptr, ImageLoad_PVR(nullptr, m_Game.Image("bg.txt").c_str()));
    // The set has three tiles, so the last one is missing. Textures made for the earlier tiles
    // must be gone as well, hence the count of live textures.
    std::remove(m_Game.Image("bg_0003.pvr").c_str());
    EXPECT_EQ(nullptr, ImageLoad_PVR(&m_Game, m_Game.Image("bg.txt").c_str()));
    EXPECT_EQ(0, FakeGL::LiveTextures());
    // The software renderer has no texture sets.
    m_Game.m_nRendererType = kRendererSoftware;
    // Writes the deleted tile again, so that the null result can come from the renderer type
    // alone.
    WriteSet(m_Game.Image("bg"), 150, 50, 64, 2, false, false);
    EXPECT_EQ(nullptr, ImageLoad_PVR(&m_Game, m_Game.Image("bg.txt").c_str()));
}

TEST_F(PvrImageLoadTest, DemoPackSetsLoad)
{
    // A game of its own, because the pack reader and the two pack switches would change where the
    // fixture's game looks for files.
    CImageTestGame game;
    game.m_nRendererType = kRendererGLES;
    game.m_pZipReader = new CiPhoneZipFileReader(&game);
    const std::string module = std::string(TEST_BUILD_DIR) + "/data/";
    // Stops the test here if the pack cannot be opened; otherwise each case below would fail for
    // the same reason.
    ASSERT_EQ(1, game.m_pZipReader->Init((module + "_game_iphone.pak").c_str()));
    game.m_bUseResourcePacks = true;
    game.m_bSingleResourcePack = true;
    struct Case
    {
        const char* name;
        int width, tiles;
        bool alpha;
    };
    const Case cases[] = {{"i_iphone\\bg_pvr_demo.txt", 1000, 8, false},
                          {"i_iphone\\clouds_pvr_demo.txt", 600, 10, true}};
    for (const Case& c : cases)
    {
        std::unique_ptr<IDibBitmap> bitmap(ImageLoad_PVR(&game, (module + c.name).c_str()));
        ASSERT_NE(nullptr, bitmap) << c.name;
        EXPECT_EQ(c.width, Soft(bitmap.get())->width) << c.name;
        // The tile count comes from the texture resource, as the bitmap's width and height do not
        // show how the picture is divided.
        EXPECT_EQ(c.tiles, bitmap->GetHWResource()->tileCount) << c.name;
        EXPECT_EQ(c.alpha, bitmap->GetAlphaBits() != nullptr) << c.name;
    }
}

} // namespace
