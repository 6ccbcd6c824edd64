// Uploads and atlas views of images and sprite sets on the GL renderer,
// counted with the recording fake GL.
#include "FakeGLState.h"
#include "GLImageTestSupport.h"
#include "ImageLoad.h"
#include "SpriteSet.h"

#include <gtest/gtest.h>

namespace
{

using imagefiles::JpegKind;
using imagefiles::PngKind;

// The state is cleared on both sides of each test, so neither what an earlier test left behind nor
// what this one leaves, such as an enabled blend mode, reaches the next.
class SpriteSetFakeGL : public ::testing::Test
{
protected:
    void SetUp() override { ResetGLLayerState(); }
    void TearDown() override { ResetGLLayerState(); }
};

TEST_F(SpriteSetFakeGL, EveryImageIsUploadedOnceWithBothPlanes)
{
    CGLImageTestGame game;
    ASSERT_EQ(game.m_nRendererType, kRendererGLES);
    // The three sources get their alpha from different places: badge from a second grey JPEG with
    // _a in its name, ball from its own PNG channel, tile from nowhere. Only tile may therefore
    // upload as GL_RGB.
    WriteJpegFile(game.Image("badge.jpg"), SolidImage(32, 32, 200, 100, 50));
    WriteJpegFile(game.Image("badge_a.jpg"), SolidImage(32, 32, 128, 128, 128), JpegKind::Grey);
    WritePngFile(game.Image("ball.png"), SolidImage(16, 16, 10, 20, 30, 100));
    WritePngFile(game.Image("tile.png"), SolidImage(16, 16, 10, 20, 30), PngKind::Rgb);
    struct Case
    {
        const char* name;
        GLenum format;
    };
    const Case cases[] = {{"badge", GL_RGBA}, {"ball", GL_RGBA}, {"tile", GL_RGB}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clearing here drops what the previous case recorded, so the count of one below belongs
        // to a single load.
        FakeGL::Reset();
        // The path has no extension, which leaves the loader to find the .jpg or .png. With no
        // bitmap passed in it makes one, and the test deletes it.
        IDibBitmap* bitmap = ImageLoad(&game, game.Image(c.name).c_str(), nullptr);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(FakeGL::Uploads().size(), 1u);
        EXPECT_EQ(FakeGL::Uploads()[0].format, c.format);
        // The cases share one game, so a load that left this flag off would carry over to the next
        // image.
        EXPECT_TRUE(game.m_bUploadOnSetBits);
        delete bitmap;
    }
}

TEST_F(SpriteSetFakeGL, StripSourcesAreNeverUploadedOnlyTheirFrames)
{
    CGLImageTestGame game;
    WritePngFile(game.Image("strip.png"), SolidImage(200, 100, 1, 2, 3, 128));
    game.m_pManager->AddSpriteSetSingle("strip", "strip", "strip", 8, 4, false, false);
    CSpriteSet* set = game.m_pManager->GetSpriteSetNamed("strip");
    FakeGL::Reset();
    ASSERT_EQ(set->AddReference(), 1);
    // The strip itself would show up here as a ninth upload.
    EXPECT_EQ(FakeGL::Uploads().size(), 8u);
    for (const TFakeGLUpload& upload : FakeGL::Uploads())
    {
        // A cell is 200 / 4 = 50 by 100 / 2 = 50 pixels, and its texture side is the next power of
        // two, 64.
        EXPECT_EQ(upload.width, 64);
        EXPECT_EQ(upload.height, 64);
    }
    set->ReleaseReference();
}

// Each frame is uploaded once, with the shared mask, and releasing the
// pixels after upload leaves the shared plane to its owner.
TEST_F(SpriteSetFakeGL, CommonAlphaFramesUploadWithTheirMask)
{
    for (bool release : {false, true})
    {
        SCOPED_TRACE(release);
        CGLImageTestGame game;
        game.m_bReleasePixelsAfterUpload = release;
        WriteJpegFile(game.Image("ca.jpg"), SolidImage(128, 64, 255, 0, 0));
        // The mask has exactly a cell's size: 128 / 4 = 32 wide, and 8 frames at 4 per row make 2
        // rows of 64 / 2 = 32.
        WritePngFile(game.Image("mask.png"), SolidImage(32, 32, 0, 0, 0, 77));
        game.m_pManager->AddSpriteSetSingleCommonAlpha("ca", "ca", "mask", 8, 4, false, false);
        CSpriteSet* set = game.m_pManager->GetSpriteSetNamed("ca");
        FakeGL::Reset();
        ASSERT_EQ(set->AddReference(), 1);
        ASSERT_EQ(FakeGL::Uploads().size(), 8u);
        for (const TFakeGLUpload& upload : FakeGL::Uploads())
            EXPECT_EQ(upload.format, GL_RGBA);
        ASSERT_NE(set->commonAlpha->GetAlphaBits(), nullptr);
        EXPECT_EQ(set->commonAlpha->GetAlphaBits()[0], 77);
        // A frame drawn onto the screen blends through its mask.
        ResetGLLayerState();
        // The colour file is a JPEG without alpha, so only the shared mask can switch blending on.
        set->frames[3]->Draw(game.m_pScreen.get(), 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(g_GLES_BlendModeEnabled, 1);
        set->ReleaseReference();
    }
}

TEST_F(SpriteSetFakeGL, ForcedAtlasCellsAreViewsOfOneTexture)
{
    CGLImageTestGame game;
    WritePngFile(game.Image("sparks.png"), SolidImage(300, 200, 9, 9, 9, 100));
    WriteText(game.Path("d.txt"), "set = sparks\nfile = sparks, 5, 3\nforce_atlas\nend\n");
    ASSERT_EQ(AddSpriteSetsFromFile(&game, CommonString(game.Path("d.txt").c_str())), 1);
    CSpriteSet* set = game.m_pManager->GetSpriteSetNamed("sparks");
    FakeGL::Reset();
    ASSERT_EQ(set->AddReference(), 1);
    EXPECT_EQ(FakeGL::Uploads().size(), 1u);
    ASSERT_NE(set->stripSet, nullptr);
    ASSERT_EQ(set->frameCount, 5);
    // Five cells at three per row take two rows of 100 pixels. Frame 3 is column 3 % 3 = 0 of row
    // 3 / 3 = 1, hence (0, 100).
    const int expected[5][2] = {{0, 0}, {100, 0}, {200, 0}, {0, 100}, {100, 100}};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        QuandelTextureData* data = set->frames[i]->GetHWResource();
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->fromAtlas);
        EXPECT_EQ(data->atlasX, expected[i][0]);
        EXPECT_EQ(data->atlasY, expected[i][1]);
        EXPECT_EQ(Soft(set->frames[i])->width, 100);
        EXPECT_EQ(Soft(set->frames[i])->height, 100);
    }
    set->ReleaseReference();
    // The strip set lives as long as the frames that view its texture and goes with the last
    // reference.
    EXPECT_EQ(set->stripSet, nullptr);
}

TEST_F(SpriteSetFakeGL, AtlasSubSetFramesViewTheirItems)
{
    CGLImageTestGame game;
    WritePngFile(game.Image("atlas.png"), SolidImage(64, 64, 0, 0, 255, 200));
    WriteText(game.Image("atlas_data.txt"), "2\nbtn_0\n0\n0\n30\n20\nbtn_1\n30\n8\n30\n20\n");
    // No b_0 or b_1 picture is written, so the frames can come from nowhere but the atlas.
    WriteText(game.Path("d.txt"), "set = atlas\nfile = atlas\natlas_data = atlas_data.txt\nend\n"
                                  "set = buttons, multi\nfile = b_%d, 2, 0\natlas_texture = atlas\n"
                                  "atlas_indexes = btn_%d, 0, 2\nend\n");
    ASSERT_EQ(AddSpriteSetsFromFile(&game, CommonString(game.Path("d.txt").c_str())), 1);
    CSpriteSet* buttons = game.m_pManager->GetSpriteSetNamed("buttons");
    // Only the sub-set is referenced here; it has to bring in its atlas by itself.
    ASSERT_EQ(buttons->AddReference(), 1);
    QuandelTextureData* second = buttons->frames[1]->GetHWResource();
    EXPECT_EQ(second->atlasX, 30);
    EXPECT_EQ(second->atlasY, 8);
    EXPECT_EQ(Soft(buttons->frames[1])->width, 30);
    buttons->ReleaseReference();
}

} // namespace
