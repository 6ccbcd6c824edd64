// Cells of the demo atlas drawn turned and scaled by the GL renderer on Mesa
// (headless EGL): the filtering reads the gutter the art generator leaves
// around every cell, never the neighbouring cell, and the gutter repeats
// the cell's edge in every picture whose cells share one texture.
#include "GLImageTestSupport.h"
#include "GLLayerState.h"
#include "ImageLoad.h"
#include "MesaFrameSupport.h"
#include "QuandelImageRotatorScaler.h"
#include "platform/EglContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kW = kMesaFrameW;
constexpr int kH = kMesaFrameH;

std::string DemoArt(const std::string& name)
{
    return std::string(TEST_BUILD_DIR) + "/generated/art/i_iphone/" + name;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 2-texel ring around (x, y, w, h) repeats the nearest edge texel of
// the rectangle in colour and alpha; the number of texels that do not.
int GutterMisses(CWinDibBitmap& image, int x, int y, int w, int h)
{
    const uint16_t* bits = image.GetBits();
    const uint8_t* alpha = image.GetAlphaBits();
    const int stride = image.pixelWidth;
    int misses = 0;
    for (int ty = y - 2; ty < y + h + 2; ++ty)
        for (int tx = x - 2; tx < x + w + 2; ++tx)
        {
            if ((tx >= x && tx < x + w && ty >= y && ty < y + h) || tx < 0 || ty < 0 ||
                tx >= image.pixelWidth || ty >= image.pixelHeight)
                continue;
            const int from = std::clamp(ty, y, y + h - 1) * stride + std::clamp(tx, x, x + w - 1);
            const int at = ty * stride + tx;
            misses += bits[at] != bits[from] || (alpha && alpha[at] != alpha[from]);
        }
    return misses;
}

TEST(SpriteAtlasGutters, EveryAtlasItemAndSharedStripCellRepeatsItsEdge)
{
    CImageTestGame game;
    {
        SCOPED_TRACE("demo atlas");
        CWinDibBitmap atlas(&game);
        ASSERT_NE(ImageLoad(&game, DemoArt("demo/atlas.png").c_str(), &atlas), nullptr);
        // The item rectangles as the data file gives them.
        struct Item
        {
            int x, y, w, h;
        };
        const Item items[] = {{2, 2, 120, 40}, {126, 2, 120, 40}, {2, 48, 48, 48}, {54, 48, 48, 48}};
        for (const Item& item : items)
            EXPECT_EQ(GutterMisses(atlas, item.x, item.y, item.w, item.h), 0) << item.x << "," << item.y;
        const std::vector<uint8_t> data = ReadBytes(DemoArt("demo/atlas_data.txt"));
        EXPECT_EQ(std::string(data.begin(), data.end()),
                  "4\r\nbtn_0\r\n2\r\n2\r\n120\r\n40\r\nbtn_1\r\n126\r\n2\r\n120\r\n40\r\n"
                  "icon_0\r\n2\r\n48\r\n48\r\n48\r\nicon_1\r\n54\r\n48\r\n48\r\n48\r\n");
    }
    // Strips cut into equal cells, which share one texture on GL: the
    // gutter lies inside each cell. A cell's own rectangle then holds its
    // gutter, and the filter at its edge reads up to half a texel of the
    // neighbour's gutter: the demo art keeps those gutters clear.
    struct Strip
    {
        const char* file;
        int count, perRow;
    };
    const Strip strips[] = {
        {"demo/sparks.png", 4, 2}, {"particles/puff.png", 4, 2}, {"particles/grid16.png", 16, 4}};
    for (const Strip& s : strips)
    {
        SCOPED_TRACE(s.file);
        CWinDibBitmap strip(&game);
        ASSERT_NE(ImageLoad(&game, DemoArt(s.file).c_str(), &strip), nullptr);
        const int rows = (s.count + s.perRow - 1) / s.perRow;
        const int w = strip.pixelWidth / s.perRow, h = strip.pixelHeight / rows;
        for (int i = 0; i < s.count; ++i)
        {
            const int x = (i % s.perRow) * w, y = (i / s.perRow) * h;
            EXPECT_EQ(GutterMisses(strip, x + 2, y + 2, w - 4, h - 4), 0) << "cell " << i;
            int visible = 0;
            for (int ty = y; ty < y + h; ++ty)
                for (int tx = x; tx < x + w; ++tx)
                    if (tx < x + 2 || tx >= x + w - 2 || ty < y + 2 || ty >= y + h - 2)
                        visible += strip.GetAlphaBits()[ty * strip.pixelWidth + tx] != 0;
            EXPECT_EQ(visible, 0) << "cell " << i;
        }
    }
}

class SpriteAtlasMesa : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLLayerCaches();
        ASSERT_EQ(1, context.Open(kH, kW));
        gl.reset(new CGLImageTestGame());
        ASSERT_NE(gl->m_pScreen, nullptr);
        gl->m_pScreen->HWBeginScene();
    }
    void TearDown() override
    {
        gl.reset();
        context.Close();
        ResetGLLayerCaches();
    }
    CEglContext context;
    std::unique_ptr<CGLImageTestGame> gl;
};

// The two buttons of the demo atlas sit side by side, a green one and an
// orange one. Each is drawn turned and magnified (the GL filter then reads
// up to half a texel beyond the cell) on black: no pixel may lean towards
// the other button's hue beyond what the button's own colours and 565
// rounding give.
TEST_F(SpriteAtlasMesa, TurnedAndScaledCellsShowNoneOfTheirNeighbour)
{
    for (const char* file : {"atlas.png", "atlas_data.txt"})
    {
        const std::vector<uint8_t> bytes = ReadBytes(DemoArt(std::string("demo/") + file));
        ASSERT_FALSE(bytes.empty()) << file;
        WriteFileBytes(gl->Image(file), bytes);
    }
    WriteText(gl->Path("d.txt"), "set = atlas\nfile = atlas\natlas_data = atlas_data.txt\nend\n"
                                 "set = buttons, multi\nfile = b_%d, 2, 0\natlas_texture = atlas\n"
                                 "atlas_indexes = btn_%d, 0, 2\nend\n");
    ASSERT_EQ(AddSpriteSetsFromFile(gl.get(), CommonString(gl->Path("d.txt").c_str())), 1);
    CSpriteSet* buttons = gl->m_pManager->GetSpriteSetNamed("buttons");
    ASSERT_EQ(buttons->AddReference(), 1);
    ASSERT_TRUE(buttons->frames[0]->GetHWResource()->fromAtlas);
    CQuandelImageRotatorScaler rotator(gl.get(), 36000);
    ASSERT_EQ(rotator.Initialize(), 1);

    struct Case
    {
        const char* name;
        int frame;
        double degrees, scale;
    };
    const Case cases[] = {
        {"green turned", 0, 20, 1.0},  {"green scaled", 0, 0, 3.0},  {"green both", 0, 33, 2.5},
        {"orange turned", 1, 20, 1.0}, {"orange scaled", 1, 0, 3.0}, {"orange both", 1, 33, 2.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gl->m_pScreen->FillRectangle(0, 0, kW, kH, 0, 0, 0);
        rotator.DrawRotatedBitmap(buttons->frames[c.frame], gl->m_pScreenTarget, FIXED_FLOAT::FromInt(kW / 2),
                                  FIXED_FLOAT::FromInt(kH / 2), FIXED_FLOAT::FromDouble(c.degrees),
                                  FIXED_FLOAT_16::FromDouble(c.scale), 0);
        const std::vector<uint16_t> frame = LandscapeFrame(gl->m_pScreen.get());
        SaveForLooking(frame, (std::string("atlas_cell_") + std::to_string(&c - cases) + ".png").c_str());
        int drawn = 0, leaning = 0;
        for (uint16_t p : frame)
        {
            // 8-bit levels of red and green.
            const int r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2;
            if (r + g < 24)
                continue;
            ++drawn;
            // The green button's red stays under 0.6 of its green, the
            // orange button's green under 0.7 of its red.
            leaning += c.frame == 0 ? r * 10 > g * 6 + 80 : g * 10 > r * 7 + 80;
        }
        EXPECT_GT(drawn, 2000);
        EXPECT_EQ(leaning, 0);
    }
    buttons->ReleaseReference();
}

} // namespace
