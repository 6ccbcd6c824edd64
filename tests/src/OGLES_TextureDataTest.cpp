/*
 * Checks how images become sets of power-of-two textures and how draws from those sets become
 * vertices, using a fake GL that records calls instead of a real context. CreateTextureData cuts a
 * bitmap into tiles and uploads them; the Blt functions then clip against the tiles and queue
 * vertices in global arrays. A flush, or a change of texture, turns the queue into recorded draws.
 * Tests therefore look either at the pending arrays before a flush or at the recorded draws after
 * it. The queue, the texture binding and the call log are global, so fixtures and tests reset them
 * before counting.
 */
#include "OGLES_TextureData.h"

#include "FakeGLState.h"
#include "GLTestGame.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

class TextureSetTest : public ::testing::Test
{
protected:
    // The layer's state is global and outlives a test, so it is reset on both sides.
    void SetUp() override { ResetGLLayerState(); }
    void TearDown() override
    {
        ResetGLLayerState();
        // The texture data buffer belongs to the layer and not to a single set, so it is freed
        // here.
        GLES_FreeTextureDataBuffer();
    }

    // Makes a software bitmap of one colour and, if asked, one alpha value. The caller owns it,
    // and nothing is uploaded until a texture set is created from it.
    std::unique_ptr<CWinDibBitmap> Bitmap(int w, int h, bool withAlpha, unsigned short colour = 0x1234,
                                          unsigned char alpha = 200)
    {
        auto bitmap = std::make_unique<CWinDibBitmap>(&m_Game);
        bitmap->SetBits(MakeColourPlane(w, h, [&](int, int) { return colour; }), w, h);
        if (withAlpha)
            bitmap->SetAlphaBits(MakeAlphaPlane(w, h, [&](int, int) { return alpha; }), w, h);
        return bitmap;
    }

    // Reads one texel of a two-byte upload; 32-bit uploads have to be indexed by bytes. The row
    // length is the texture's width, padding included, and memcpy avoids reading an unsigned short
    // from a byte array directly.
    static unsigned short Texel16(const TFakeGLUpload& upload, int x, int y)
    {
        unsigned short v;
        memcpy(&v, &upload.data[(static_cast<size_t>(y) * upload.width + x) * 2], 2);
        return v;
    }

    CGLTestGame m_Game;
};

TEST(TextureDimensionsTest, RoundsToPowerOfTwoWithinLimits)
{
    struct Case
    {
        int w, h, tw, th;
    };
    // The expected sizes follow three rules: each side is a power of two from 8 to 1024, larger
    // sides are capped at 1024, and the short side is at least a sixteenth of the long one. So 300
    // x 10 becomes 512 x 32, although 16 would hold 10 rows.
    const Case cases[] = {{480, 320, 512, 512}, {1, 1, 8, 8}, {300, 10, 512, 32}, {1100, 20, 1024, 64},
                          {2000, 10, 1024, 64}, {0, 0, 8, 8}, {10, 300, 32, 512}, {1024, 1024, 1024, 1024},
                          {9, 1025, 64, 1024},  {8, 8, 8, 8}};
    for (const Case& c : cases)
    {
        // The function changes its arguments in place, so it works on copies and the case stays
        // intact for the messages.
        int w = c.w, h = c.h;
        GetBestTextureDimensions(w, h);
        EXPECT_EQ(c.tw, w) << c.w << "x" << c.h;
        EXPECT_EQ(c.th, h) << c.w << "x" << c.h;
    }
}

TEST_F(TextureSetTest, WideImageIsCutIntoTwoTiles)
{
    auto bitmap = Bitmap(1100, 300, false);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    ASSERT_EQ(2, set.tileCount);
    EXPECT_EQ(2, set.tilesX);
    EXPECT_EQ(1, set.tilesY);
    EXPECT_EQ(1024, set.tiles[0].textureWidth);
    EXPECT_EQ(512, set.tiles[0].textureHeight);
    // The second tile holds the remaining 1100 - 1024 = 76 columns, rounded up to 128.
    EXPECT_EQ(128, set.tiles[1].textureWidth);
    EXPECT_EQ(512, set.tiles[1].textureHeight);
    // The shift is the base-two logarithm of the tile's width: 1 << 7 is 128.
    EXPECT_EQ(7, set.tiles[1].shiftU);
    // The scale relates the whole image to the first tile's width, so it passes 65536 when there
    // is more than one column of tiles: 1100 / 1024 gives 70400.
    EXPECT_EQ(static_cast<int>(1100.0 / 1024 * 65536 + 0.5), set.scaleU);
    ASSERT_EQ(2u, FakeGL::Uploads().size());
    EXPECT_EQ(static_cast<GLenum>(GL_UNSIGNED_SHORT_5_6_5), FakeGL::Uploads()[0].type);
}

TEST_F(TextureSetTest, ScreenSizedImageIsOneTileWithScales)
{
    auto bitmap = Bitmap(480, 320, false);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    EXPECT_EQ(1, set.tileCount);
    // 480 / 512 and 320 / 512 in 16.16.
    EXPECT_EQ(61440, set.scaleU);
    EXPECT_EQ(40960, set.scaleV);
}

// The last column and the last row are each repeated twice, so one pixel becomes a 3 x 3 block and
// the rest of the texture stays 0. Filtering just past the image's edge then still finds the edge
// colour.
TEST_F(TextureSetTest, OnePixelFillsThreeByThreeTexels)
{
    auto bitmap = Bitmap(1, 1, false, 0xF81F);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    ASSERT_EQ(1u, FakeGL::Uploads().size());
    const TFakeGLUpload& upload = FakeGL::Uploads()[0];
    ASSERT_EQ(8, upload.width);
    ASSERT_EQ(8, upload.height);
    EXPECT_EQ(static_cast<GLenum>(GL_RGB), upload.format);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(x < 3 && y < 3 ? 0xF81F : 0, Texel16(upload, x, y)) << x << "," << y;
}

TEST_F(TextureSetTest, TwoByteFormatsRepeatTwoColumnsAndRows)
{
    auto bitmap = std::make_unique<CWinDibBitmap>(&m_Game);
    // The value depends on both x and y, so a wrong column or row shows up as a wrong number.
    bitmap->SetBits(MakeColourPlane(1100, 300, [](int x, int y) { return (x + y * 7) & 0xFFFF; }), 1100, 300);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    // The right tile, whose column 0 is image column 1024.
    const TFakeGLUpload& second = FakeGL::Uploads()[1];
    ASSERT_EQ(128, second.width);
    for (const int y : {0, 299})
    {
        EXPECT_EQ((1024 + y * 7) & 0xFFFF, Texel16(second, 0, y));
        // Image column 1099 is the last one and lands in tile column 75. Columns 76 and 77 repeat
        // it, and 78 is empty.
        EXPECT_EQ((1099 + y * 7) & 0xFFFF, Texel16(second, 75, y));
        EXPECT_EQ((1099 + y * 7) & 0xFFFF, Texel16(second, 76, y));
        EXPECT_EQ((1099 + y * 7) & 0xFFFF, Texel16(second, 77, y));
        EXPECT_EQ(0, Texel16(second, 78, y));
    }
    // Row 299 is the image's last; rows 300 and 301 repeat it and row 302 is empty.
    EXPECT_EQ(Texel16(second, 10, 299), Texel16(second, 10, 300));
    EXPECT_EQ(Texel16(second, 10, 299), Texel16(second, 10, 301));
    EXPECT_EQ(0, Texel16(second, 10, 302));
}

TEST_F(TextureSetTest, TrueColourRepeatsLastColumnToTheEndOfTheRow)
{
    m_Game.m_bTrueColorTextures = true;
    auto bitmap = Bitmap(10, 3, true, Rgb(255, 128, 8), 77);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    const TFakeGLUpload& upload = FakeGL::Uploads()[0];
    ASSERT_EQ(static_cast<GLenum>(GL_UNSIGNED_BYTE), upload.type);
    ASSERT_EQ(16, upload.width);
    // The last texel of row 0. The image ends at column 9, but four-byte rows are filled to the
    // end and not just for two columns.
    const uint8_t* last = &upload.data[15 * 4];
    // 255 passes through five bits and comes back as 0xF8: the lost low bits are left at zero and
    // not filled by repetition.
    EXPECT_EQ(0xF8, last[0]);
    EXPECT_EQ(0x80, last[1]);
    EXPECT_EQ(0x08, last[2]);
    EXPECT_EQ(77, last[3]);
    // Row 5 is past the two repeated rows: transparent black.
    EXPECT_EQ(0, upload.data[(5 * 16) * 4 + 3]);
}

TEST_F(TextureSetTest, PixelFormatsOfTheThreeUploads)
{
    struct Case
    {
        bool alpha, trueColour, trueOpaque;
        GLenum type;
        GLenum format;
    };
    // An opaque image needs both flags for 32-bit texels, while an image with alpha looks at the
    // true colour flag alone. The fourth case sets just the opaque flag and still gets 4444.
    const Case cases[] = {
        {false, false, false, GL_UNSIGNED_SHORT_5_6_5, GL_RGB},
        {false, true, false, GL_UNSIGNED_SHORT_5_6_5, GL_RGB},
        {false, true, true, GL_UNSIGNED_BYTE, GL_RGBA},
        {true, false, true, GL_UNSIGNED_SHORT_4_4_4_4, GL_RGBA},
        {true, true, false, GL_UNSIGNED_BYTE, GL_RGBA},
    };
    for (const Case& c : cases)
    {
        // Clears the log so that upload 0 belongs to the current case.
        FakeGL::Reset();
        m_Game.m_bTrueColorTextures = c.trueColour;
        m_Game.m_bTrueColorOpaqueTextures = c.trueOpaque;
        auto bitmap = Bitmap(4, 4, c.alpha, 0xFFFF);
        QuandelTextureData set(&m_Game);
        ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
        ASSERT_EQ(1u, FakeGL::Uploads().size());
        EXPECT_EQ(c.type, FakeGL::Uploads()[0].type) << c.alpha << c.trueColour << c.trueOpaque;
        EXPECT_EQ(c.format, FakeGL::Uploads()[0].format) << c.alpha << c.trueColour << c.trueOpaque;
        // The set remembers the type it uploaded with.
        EXPECT_EQ(static_cast<int>(c.type), set.pixelType);
    }
}

TEST_F(TextureSetTest, TexelValuesTruncateChannels)
{
    const unsigned short p = Rgb(0xA8, 0x54, 0x38); // 10101 010101 00111
    auto bitmap = Bitmap(1, 1, true, p, 0x9C);
    {
        QuandelTextureData set(&m_Game);
        ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
        // With these numbers p is 0xAAA7 and the texel 0xA539, the high nibbles of 0xA8, 0x54,
        // 0x38 and 0x9C. Green's top bit sits at bit 10, hence the shift by one; blue's at bit 4,
        // hence the shift by three.
        const unsigned short expected = static_cast<unsigned short>((p & 0xF000) | ((p << 1) & 0x0F00) |
                                                                    ((p << 3) & 0x00F0) | (0x9C >> 4));
        EXPECT_EQ(expected, Texel16(FakeGL::Uploads()[0], 0, 0));
    }
    m_Game.m_bTrueColorTextures = true;
    {
        QuandelTextureData set(&m_Game);
        ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
        // The log still holds the first upload, so the 32-bit one is at index 1. The three colours
        // have no bits below their 565 precision and come back exact.
        const uint8_t* t = FakeGL::Uploads()[1].data.data();
        EXPECT_EQ(0xA8, t[0]);
        EXPECT_EQ(0x54, t[1]);
        EXPECT_EQ(0x38, t[2]);
        EXPECT_EQ(0x9C, t[3]);
    }
}

TEST_F(TextureSetTest, AlphaOnlyBitmapUploadsAsWhite)
{
    auto bitmap = std::make_unique<CWinDibBitmap>(&m_Game);
    bitmap->SetAlphaBits(MakeAlphaPlane(2, 2, [](int, int) { return 0x5F; }), 2, 2);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    // White in the three colour nibbles, and 0x5F >> 4 = 5 as alpha.
    EXPECT_EQ(0xFFF5, Texel16(FakeGL::Uploads()[0], 0, 0));
    // 2 for alpha without colour; RefreshKeepsNamesAndChangesRebuild sees 1 for colour without
    // alpha.
    EXPECT_EQ(2, set.contentKind);
    m_Game.m_bTrueColorTextures = true;
    // The same set is filled again, now with a different texel format, and must take the new one.
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    const uint8_t* t = FakeGL::Uploads()[1].data.data();
    EXPECT_EQ(255, t[0]);
    EXPECT_EQ(255, t[2]);
    EXPECT_EQ(0x5F, t[3]);
}

TEST_F(TextureSetTest, RefreshKeepsNamesAndChangesRebuild)
{
    auto bitmap = Bitmap(1100, 300, true);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    const int first = set.tiles[0].textureName;
    // Size and format are unchanged, so the pixels go into the existing textures: there are still
    // two generated names, one per tile, and no deletion.
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    EXPECT_EQ(first, set.tiles[0].textureName);
    EXPECT_EQ(2, FakeGL::Count("glGenTextures"));
    EXPECT_EQ(0, FakeGL::Count("glDeleteTextures"));

    // Losing the alpha changes the texel format, so both tiles are deleted and made again under
    // new names.
    bitmap->DestroyAlpha();
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    EXPECT_EQ(2, FakeGL::Count("glDeleteTextures"));
    EXPECT_EQ(1, set.contentKind);
    EXPECT_NE(first, set.tiles[0].textureName);
    EXPECT_EQ(2, FakeGL::LiveTextures());

    // A narrower bitmap needs one tile, and the second texture of the old layout must not be left
    // behind.
    auto smaller = Bitmap(100, 300, false);
    ASSERT_EQ(1, set.CreateTextureData(smaller.get()));
    EXPECT_EQ(1, set.tileCount);
    EXPECT_EQ(1, FakeGL::LiveTextures());
    set.ReleaseTextureData();
    EXPECT_EQ(0, FakeGL::LiveTextures());
    // The remembered binding has to be cleared together with the textures. GL may hand out a
    // deleted name again, and a stale entry would make the new texture look already bound.
    EXPECT_EQ(0u, g_Current_texName);
}

TEST_F(TextureSetTest, RefreshAfterTexturingWasTurnedOffTurnsItBackOn)
{
    auto bitmap = Bitmap(8, 8, false);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    // Leaves the layer with no texture and texturing off, the state that the refresh has to undo.
    GLES_SelectTexture(0, 0);
    FakeGL::Reset();
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    ASSERT_EQ(1, FakeGL::Count("glEnable"));
    EXPECT_EQ(GL_TEXTURE_2D, FakeGL::Calls()[0].args[0]);
    // The draw that follows finds its texture bound and texturing on.
    FakeGL::Reset();
    // Blt queues its quad without a GL call when texture and state already match, so an empty log
    // proves that the refresh left both right.
    set.Blt(nullptr, 0, 0, 8, 8, 0, 0, 255, 255, 255, 255);
    EXPECT_TRUE(FakeGL::Calls().empty());
}

TEST_F(TextureSetTest, AtlasViewSharesAndNeverDeletesTheAtlasTextures)
{
    auto atlas = std::make_unique<CWinDibBitmap>(&m_Game);
    atlas->SetBits(MakeColourPlane(64, 64, [](int, int) { return 1; }), 64, 64);
    QuandelTextureData atlasSet(&m_Game);
    ASSERT_EQ(1, atlasSet.CreateTextureData(atlas.get()));
    // A software bitmap carries no set; the view needs an atlas that has one.
    struct CAtlasBitmap : CWinDibBitmap
    {
        // The set is borrowed and must outlive the bitmap.
        CAtlasBitmap(CGameBase* g, QuandelTextureData* s) : CWinDibBitmap(g), set(s) {}
        QuandelTextureData* GetHWResource() override { return set; }
        QuandelTextureData* set;
    };
    CAtlasBitmap holder(&m_Game, &atlasSet);
    // The holder has no bits of its own, so the atlas width is given by hand.
    holder.pixelWidth = 64;
    {
        QuandelTextureData view(&m_Game);
        ASSERT_EQ(1, view.SetTextureDataFromAtlas(&holder, 16, 8, 32, 16));
        EXPECT_EQ(atlasSet.tiles[0].textureName, view.tiles[0].textureName);
        // The view's offset inside the atlas is kept in 16.16 pixels.
        EXPECT_EQ(16 * 65536, view.atlasX16);
        EXPECT_EQ(1, view.fromAtlas);
        // Rectangles that leave the atlas are refused.
        EXPECT_EQ(0, view.SetTextureDataFromAtlas(&holder, 40, 0, 32, 16));
        EXPECT_EQ(0, view.SetTextureDataFromAtlas(&holder, -1, 0, 8, 8));
    }
    // Checked after the view's scope has ended: its destruction leaves the atlas texture alive.
    EXPECT_EQ(0, FakeGL::Count("glDeleteTextures"));
    EXPECT_EQ(1, FakeGL::LiveTextures());
}

class BltTest : public TextureSetTest
{
protected:
    // Two opposite corners: positions in whole pixels, texture coordinates in 16.16 where 65536 is
    // the full texture.
    struct TQuad
    {
        int x0, y0, x1, y1;
        int u0, v0, u1, v1;
    };

    // Reads a quad still waiting in the global arrays, so it must be called before a flush and
    // with an index below g_GLES_NumVertexUsed / 4. A quad has four vertices with three
    // coordinates and two texture coordinates each, so its third vertex, the bottom-right corner,
    // starts at p[6] and t[4]. Positions are in 1/256 pixel.
    static TQuad QuadAt(int index)
    {
        const GLfixed* p = g_GLES_Coords + index * 4 * 3;
        const GLfixed* t = g_GLES_TexCoords + index * 4 * 2;
        return {p[0] / 256, p[1] / 256, p[6] / 256, p[7] / 256, t[0], t[1], t[4], t[5]};
    }

    // The quads drawn so far, flushing what is pending (indexes 0, 2 of each
    // quad's two triangles are its top-left and bottom-right corners).
    static std::vector<TQuad> DrawnQuads()
    {
        GLES_FlushBuffer();
        std::vector<TQuad> quads;
        // Covers every draw still in the log. Six vertices make one quad here, so this suits draws
        // made of quads and not of clipped triangles.
        for (const TFakeGLDraw& d : FakeGL::Draws())
            for (size_t i = 0; i + 5 < d.vertices.size(); i += 6)
            {
                const TFakeGLVertex& a = d.vertices[i];
                const TFakeGLVertex& c = d.vertices[i + 2];
                quads.push_back({a.x / 256, a.y / 256, c.x / 256, c.y / 256, a.u, a.v, c.u, c.v});
            }
        return quads;
    }
};

TEST_F(BltTest, WideImageGivesOneQuadPerTile)
{
    auto bitmap = Bitmap(1100, 300, false);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    // Puts the upload behind, so that what follows is counted from a clean state.
    ResetGLLayerState();
    set.Blt(nullptr, 0, 0, 1100, 300, 0, 0, 255, 255, 255, 255);
    // The second quad needs the second texture: the first draws alone.
    EXPECT_EQ(std::vector<int>{6}, FakeGL::DrawSizes());
    const std::vector<TQuad> quads = DrawnQuads();
    ASSERT_EQ(2u, quads.size());
    const TQuad a = quads[0], b = quads[1];
    EXPECT_EQ(1024, a.x1 - a.x0);
    EXPECT_EQ(65536, a.u1);
    EXPECT_EQ(1024, b.x0);
    EXPECT_EQ(76, b.x1 - b.x0);
    EXPECT_EQ(0, b.u0);
    // 76 of the tile's 128 columns are used, which gives 38912. U starts again at 0 because each
    // tile has its own coordinates.
    EXPECT_EQ(76 * 65536 / 128, b.u1);
    EXPECT_EQ(300 * 65536 / 512, b.v1);
    EXPECT_NE(FakeGL::Draws()[0].texture, FakeGL::Draws()[1].texture);
}

TEST_F(BltTest, SourceSpanIsClippedToTheImage)
{
    auto bitmap = Bitmap(100, 50, false);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    struct Case
    {
        int dstX, w, srcX;
        int quads, x0, x1, u0;
    };
    const Case cases[] = {
        {20, 30, -10, 1, 30, 50, 0},              // starts at the image's column 0, 10 pixels in
        {0, 200, 90, 1, 0, 10, 90 * 65536 / 128}, // stops at the image's edge
        {0, 10, 100, 0, 0, 0, 0},                 // wholly right of the image
        {0, 10, -10, 0, 0, 0, 0},                 // wholly left of it
    };
    for (const Case& c : cases)
    {
        ResetGLLayerState();
        set.Blt(nullptr, c.dstX, 0, c.w, 50, c.srcX, 0, 255, 255, 255, 255);
        // A rejected span must queue nothing at all, not a quad of zero size.
        ASSERT_EQ(c.quads * 4, g_GLES_NumVertexUsed) << c.srcX;
        if (!c.quads)
            continue;
        // In the first case 10 of the 30 pixels lie left of the image, so the destination start
        // moves from 20 to 30 along with the source. In the second, u 90 / 128 is 46080.
        const TQuad q = QuadAt(0);
        EXPECT_EQ(c.x0, q.x0) << c.srcX;
        EXPECT_EQ(c.x1, q.x1) << c.srcX;
        EXPECT_EQ(c.u0, q.u0) << c.srcX;
    }
}

TEST_F(BltTest, HalfSizeImageDrawsHalfTexturesWithFullCoordinates)
{
    m_Game.m_bDevicePixelSize = true;
    auto bitmap = Bitmap(200, 100, false);
    bitmap->is2xImage = 1;
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    EXPECT_EQ(100, set.drawWidth);
    ResetGLLayerState();
    // The size asked for is far larger than the image, so clipping decides: the quad gets the
    // drawn size of 100 x 50, not the stored 200 x 100.
    set.Blt(nullptr, 5, 5, 0x7FFF, 0x7FFF, 0, 0, 255, 255, 255, 255);
    ASSERT_EQ(4, g_GLES_NumVertexUsed);
    const TQuad q = QuadAt(0);
    EXPECT_EQ(100, q.x1 - q.x0);
    EXPECT_EQ(50, q.y1 - q.y0);
    // Coordinates cover all 200 stored texels of the 256-wide texture: 51200. Using the drawn
    // width here would show just a quarter of the image.
    EXPECT_EQ(200 * 65536 / 256, q.u1);
    EXPECT_EQ(100 * 65536 / 128, q.v1);
}

TEST_F(BltTest, FillColourModeSetsTheEnvironmentColourOnce)
{
    auto bitmap = Bitmap(8, 8, true);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    Renderer_SetBlendMode(Renderer_BlendFillColor, nullptr);
    // Cleared after the mode change, so that its own calls are not counted.
    FakeGL::Reset();
    set.Blt(nullptr, 0, 0, 8, 8, 0, 0, 255, 0, 0, 128);
    set.Blt(nullptr, 0, 0, 8, 8, 0, 0, 255, 0, 0, 128);
    // The second Blt has the same colour and must not set it again.
    EXPECT_EQ(1, FakeGL::Count("glTexEnvxv"));
    // Red is in the lowest byte and alpha in the highest, whatever the variable's name suggests.
    // The literal is unsigned because 128 << 24 does not fit a signed int.
    EXPECT_EQ(0xFFu | (128u << 24), g_TextEnvironmentColorARGB);
}

// Triangles in image texels: (x, y) positions and (u, v) texture
// coordinates, both in 16.16 pixels.
QuandelVertex V(int x, int y, int u, int v)
{
    // Four different colour values, so a swapped or dropped channel is noticed.
    QuandelVertex vertex{x * 65536, y * 65536, 0, u * 65536, v * 65536, 10, 20, 30, 40};
    return vertex;
}

TEST_F(BltTest, TriangleInsideOneTileStaysWhole)
{
    auto bitmap = Bitmap(1100, 300, false);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    ResetGLLayerState();
    const QuandelVertex triangle[3] = {V(10, 10, 10, 10), V(100, 10, 100, 10), V(100, 100, 100, 100)};
    set.BltTriangles_AbsoluteUV_Fast(nullptr, triangle, 1, false);
    EXPECT_EQ(3, g_GLES_NumVertexUsed);
    EXPECT_EQ(static_cast<GLuint>(set.tiles[0].textureName), g_Current_texName);
    // 16.16 pixels become 1/256 pixels in the queue: 10 is stored as 2560.
    EXPECT_EQ(10 * 256, g_GLES_Coords[0]);
    EXPECT_EQ(30, g_GLES_Colors[2]);
}

TEST_F(BltTest, TriangleAcrossTheSeamSplitsIntoTwoFansSharingTheEdge)
{
    auto bitmap = Bitmap(1100, 300, false);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    ResetGLLayerState();
    // u equals x at each vertex, so the seam at texel 1024 falls at screen x 1024.
    const QuandelVertex triangle[3] = {V(1000, 0, 1000, 0), V(1050, 0, 1050, 0), V(1000, 50, 1000, 50)};
    // The last argument set to true replaces the vertex colours by white, which the 255 checked
    // below shows; the vertices themselves carry 10.
    set.BltTriangles_AbsoluteUV_Fast(nullptr, triangle, 1, true);
    GLES_FlushBuffer();
    // Left of the seam a quadrilateral (two triangles), right of it one.
    ASSERT_EQ((std::vector<int>{6, 3}), FakeGL::DrawSizes());
    // Both tiles put the clipped edge at the same place (a hair right of
    // pixel 1024: tile units come from an integer division), so there is no
    // crack: both seam points appear in the left fan (three times) and in the
    // right triangle (twice).
    const int seamX = FakeGL::Draws()[1].vertices[0].x;
    // A tolerance of 8 is 1/32 of a pixel.
    EXPECT_NEAR(1024 * 256, seamX, 8);
    int onSeam = 0;
    for (const TFakeGLDraw& d : FakeGL::Draws())
        for (const TFakeGLVertex& v : d.vertices)
        {
            // Exact equality on purpose: a difference of a single unit between the two tiles'
            // edges would open a crack.
            if (v.x == seamX)
                ++onSeam;
            EXPECT_EQ(255, v.rgba[0]);
        }
    EXPECT_EQ(5, onSeam);
    // Right of the seam the texture coordinates start again at 0 of the
    // 128-texel tile: x 1050 is 26 texels in.
    EXPECT_EQ(0, FakeGL::Draws()[1].vertices[0].u);
    EXPECT_NEAR(26 * 65536 / 128, FakeGL::Draws()[1].vertices[1].u, 16);
}

TEST_F(BltTest, TrianglesOffTheTargetAreCulledOnlyIn2D)
{
    auto target = Bitmap(480, 320, false);
    auto bitmap = Bitmap(64, 64, false);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    // The leftmost vertex is at x 480, the first column outside a target 480 wide.
    const QuandelVertex right[3] = {V(480, 0, 0, 0), V(500, 0, 20, 0), V(500, 20, 20, 20)};
    for (const bool twoD : {true, false})
    {
        ResetGLLayerState();
        // Set after the reset so that the reset cannot undo it. In 3D the matrices decide where a
        // vertex lands, so its raw x says nothing about being off the target, and all three
        // vertices must be kept.
        g_bRenderingMode2D = twoD;
        set.BltTriangles_AbsoluteUV_Fast(target.get(), right, 1, false);
        EXPECT_EQ(twoD ? 0 : 3, g_GLES_NumVertexUsed);
    }
}

TEST_F(BltTest, PvrSetsSkipTheirBorderTexels)
{
    auto bitmap = Bitmap(8, 8, false);
    QuandelTextureData set(&m_Game);
    ASSERT_EQ(1, set.CreateTextureData(bitmap.get()));
    // A one-tile set read as PVR: border 2 of 256, inner 252.
    set.isPVR = 1;
    set.pvrBorder = 2.0f / 256;
    set.pvrScale = 252.0f / 256;
    set.drawWidth = set.drawHeight = 252;
    // 65536 stands for one tile per image, so image position 252 is the far edge of the tile.
    set.scaleU = set.scaleV = 65536;
    ResetGLLayerState();
    const QuandelVertex triangle[3] = {V(0, 0, 0, 0), V(126, 0, 126, 0), V(126, 126, 126, 126)};
    set.BltTriangles_AbsoluteUV_Fast(nullptr, triangle, 1, false);
    ASSERT_EQ(3, g_GLES_NumVertexUsed);
    EXPECT_EQ(512, g_GLES_TexCoords[0]);   // U 0 -> 2/256
    // 126 / 252 is 0.5; times 252/256 plus 2/256 gives 128/256, the same middle.
    EXPECT_EQ(32768, g_GLES_TexCoords[2]); // U 0.5 -> 0.5
    EXPECT_EQ(32768, g_GLES_TexCoords[5]);
    // A vertex on the far edge is clipped there (the edge belongs to the next
    // tile) and maps to 254/256.
    ResetGLLayerState();
    const QuandelVertex edge[3] = {V(0, 0, 0, 0), V(252, 0, 252, 0), V(0, 100, 0, 100)};
    set.BltTriangles_AbsoluteUV_Fast(nullptr, edge, 1, false);
    // Clipping can add and reorder vertices, so the largest U is searched for and not read from a
    // fixed index.
    int largestU = 0;
    for (int i = 0; i < g_GLES_NumVertexUsed; ++i)
        largestU = g_GLES_TexCoords[i * 2] > largestU ? g_GLES_TexCoords[i * 2] : largestU;
    // 252/256 + 2/256 = 254/256, or 65024 in 16.16: the border texels on the far side are not
    // reached either.
    EXPECT_EQ(65024, largestU);
}

// A bitmap that answers with a given texture set.
struct CSetBitmap : CWinDibBitmap
{
    // Keeps a borrowed pointer; the set has to outlive the bitmap.
    CSetBitmap(CGameBase* g, QuandelTextureData* s) : CWinDibBitmap(g), set(s) {}
    QuandelTextureData* GetHWResource() override { return set; }
    QuandelTextureData* set;
};

TEST_F(BltTest, WrapModesApplyOnlyToSingleTileSets)
{
    auto one = Bitmap(64, 64, false);
    auto two = Bitmap(1100, 8, false);
    QuandelTextureData oneSet(&m_Game), twoSet(&m_Game);
    ASSERT_EQ(1, oneSet.CreateTextureData(one.get()));
    ASSERT_EQ(1, twoSet.CreateTextureData(two.get()));
    CSetBitmap oneHolder(&m_Game, &oneSet), twoHolder(&m_Game, &twoSet);
    FakeGL::Reset();
    // Repeating would wrap inside one tile and not across the whole image, so a set of two tiles
    // is left alone without any GL call.
    Renderer_SetTextureMapMode(Renderer_TextureMapRepeat, Renderer_TextureMapRepeat, &twoHolder);
    EXPECT_TRUE(FakeGL::Calls().empty());
    // 7 is not one of the named modes used here and ends up as clamping. The two calls set the
    // horizontal mode first and then the vertical one.
    Renderer_SetTextureMapMode(Renderer_TextureMapRepeat, 7, &oneHolder);
    ASSERT_EQ(2, FakeGL::Count("glTexParameteri"));
    const auto& calls = FakeGL::Calls();
    EXPECT_EQ(GL_REPEAT, calls[calls.size() - 2].args[2]);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, calls.back().args[2]);
    // glTexParameteri has three arguments; the fourth in the log is the name of the texture it
    // applied to.
    EXPECT_EQ(oneSet.tiles[0].textureName, calls.back().args[3]);
}

// Triangles queued with the bound texture were meant with its old wrapping:
// they are drawn before it changes.
TEST_F(BltTest, WrapModeChangeDrawsThePendingBatchFirst)
{
    auto one = Bitmap(64, 64, false);
    QuandelTextureData oneSet(&m_Game);
    ASSERT_EQ(1, oneSet.CreateTextureData(one.get()));
    CSetBitmap oneHolder(&m_Game, &oneSet);
    ResetGLLayerState();
    // The batch must use the very texture whose wrapping changes, otherwise there would be no
    // reason to draw it early.
    GLES_SelectTexture(static_cast<GLuint>(oneSet.tiles[0].textureName), 0);
    const int positions[8] = {0, 0, 256, 0, 256, 256, 0, 256};
    // 131072 is 2.0 in 16.16, so the quad shows the texture twice in each direction, and clamping
    // it would change the picture.
    const int texcoords[8] = {0, 0, 131072, 0, 131072, 131072, 0, 131072};
    GLES_RenderQUAD(positions, texcoords, nullptr);
    // Empties the log but not the queue: the quad is still pending when the mode changes.
    FakeGL::Reset();
    Renderer_SetTextureMapMode(Renderer_TextureMapClamp, Renderer_TextureMapClamp, &oneHolder);
    ASSERT_GE(FakeGL::Calls().size(), 2u);
    EXPECT_EQ("glDrawElements", FakeGL::Calls()[0].name);
    EXPECT_EQ("glTexParameteri", FakeGL::Calls()[1].name);
    // The queue is empty after the early draw, so the quad will not be drawn a second time with
    // the new mode.
    EXPECT_EQ(0, g_GLES_NumIndexesUsed);
}

} // namespace
