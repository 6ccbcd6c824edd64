// The demo pack's widget dialog (a tiled panel, buttons normal, focused and
// pressed, a slider, a check box, a line of text and a wrapped text), built
// from the pack's layout, art, fonts and styles, drawn by the GL renderer on Mesa (headless
// EGL) and in software; both pictures go to the build folder for looking.
#include "BitmapFont.h"
#include "UILayout.h"
#include "XMoreWidgets.h"
#include "iPhoneZipFileReader.h"
#include "platform/EglContext.h"
#include "src/GLImageTestSupport.h"
#include "src/GLLayerState.h"
#include "src/MesaFrameSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kW = kMesaFrameW;
constexpr int kH = kMesaFrameH;

std::string Module()
{
    return std::string(TEST_BUILD_DIR) + "/data/";
}

// What both games share: the demo pack, its sprite sets, styles and fonts.
template <class TBase> class CDemoWidgetGame : public TBase
{
public:
    CDemoWidgetGame() : m_Layout(this)
    {
        this->m_pZipReader = new CiPhoneZipFileReader(this);
        m_bReady = this->m_pZipReader->Init((Module() + "_game_iphone.pak").c_str()) == 1;
        this->m_bUseResourcePacks = true;
        this->m_bSingleResourcePack = true;
        m_bReady = m_bReady &&
                   AddSpriteSetsFromFile(this, CommonString((Module() + "ui\\sprites_ui.txt").c_str())) == 1;
        m_bReady = m_bReady &&
                   m_Layout.LoadFromUILayoutFile(CommonString((Module() + "ui\\iphone\\styles.txt").c_str()));
        for (int i = 0; i < m_Layout.fontCount && m_bReady; i++)
        {
            UILayout_FontData* data = m_Layout.fonts[i];
            data->font = new CBitmapFontText(this);
            std::string file = Module() + "i_iphone\\" + data->file.GetDataConst();
            m_bReady = data->font->LoadFont(file.c_str()) == 1;
            data->font->SetSpaceWidthAsCharABC('I');
        }
        m_Layout.PrepareFontPointersForStyles();
    }
    ~CDemoWidgetGame() override
    {
        for (int i = this->GetChildrenCount() - 1; i >= 0; i--)
        {
            CXElement* child = this->GetChildPtrAt(i);
            this->RemoveChild(child);
            delete child;
        }
        m_Layout.DestroyStylesData();
    }
    CommonString GetImagesDirectory() override { return CommonString((Module() + "i_iphone\\").c_str()); }
    CommonString GetUIDirectory() override { return CommonString((Module() + "ui\\iphone\\").c_str()); }
    CUILayout* UILayout() override { return &m_Layout; }

    // Builds the demo screen as a child and puts its widgets in their
    // states; null when it cannot be built.
    XRoot* BuildDemo()
    {
        XRoot* root = new XRoot(this);
        if (!root->InitRoot(CommonString("ui_screens.txt"), "root_widgets_demo"))
            return nullptr;
        XDialog* dialog = static_cast<XDialog*>(root->FindChildWithWidgetId("dlg_widgets_demo"));
        dialog->SetFocus(dialog->FindChildWithWidgetId("btn_demo_two"));
        static_cast<XButton*>(dialog->FindChildWithWidgetId("btn_demo_three"))->pressed = true;
        static_cast<XTuner*>(dialog->FindChildWithWidgetId("tuner_demo"))->SetCurrent(60);
        static_cast<XCheckBox*>(dialog->FindChildWithWidgetId("chk_demo"))->Check(true);
        return root;
    }

    CUILayout m_Layout;
    bool m_bReady = false;
};

TEST(XWidgetMesa, DemoDialogMatchesTheSoftwareRendering)
{
    ResetGLLayerCaches();
    CEglContext context;
    ASSERT_EQ(1, context.Open(kH, kW));
    std::vector<uint16_t> glFrame;
    std::vector<uint16_t> softFrame;
    {
        CDemoWidgetGame<CGLImageTestGame> gl;
        ASSERT_TRUE(gl.m_bReady);
        ASSERT_NE(gl.m_pScreen, nullptr);
        gl.m_pScreen->HWBeginScene();
        XRoot* root = gl.BuildDemo();
        ASSERT_NE(root, nullptr);
        root->Draw();
        glFrame = LandscapeFrame(gl.m_pScreen.get());
    }
    {
        CDemoWidgetGame<CImageTestGame> soft;
        ASSERT_TRUE(soft.m_bReady);
        CWinDibBitmap screen(&soft);
        ASSERT_EQ(screen.Create(kW, kH), 1);
        screen.DestroyAlpha();
        soft.m_pScreenBitmap = &screen;
        XRoot* root = soft.BuildDemo();
        ASSERT_NE(root, nullptr);
        root->Draw();
        softFrame.assign(screen.GetBits(), screen.GetBits() + kW * kH);
        soft.RemoveChild(root);
        delete root;
        soft.m_pScreenBitmap = nullptr;
    }
    context.Close();
    ResetGLLayerCaches();
    SaveForLooking(glFrame, "widgets_demo_gl.png");
    SaveForLooking(softFrame, "widgets_demo_soft.png");

    // The background fill covers what no widget draws; the pictures and
    // glyphs differ only by the two paths' rounding of blends (see the
    // text comparison), while a widget in the wrong place or state would
    // differ over whole blocks of pixels.
    const uint16_t background = Rgb565(40, 60, 90);
    int drawn = 0, far = 0;
    long total = 0;
    for (size_t i = 0; i < glFrame.size(); i++)
    {
        int d = 0;
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(Channel565(glFrame[i], c) - Channel565(softFrame[i], c)));
        total += d;
        far += d > 4;
        drawn += softFrame[i] != background;
    }
    EXPECT_GT(drawn, kW * kH / 4);
    EXPECT_LE(double(total) / double(glFrame.size()), 1.0);
    EXPECT_LE(far, int(glFrame.size() / 100));
}

// In 2x mode the pack's double-size pictures store twice the texels each
// way, but widgets measure what they draw: the dialog, its tiled panel and
// its buttons keep their 1x size and place.
TEST(XWidgetSizes, TheDemoDialogMeasuresTheSameIn2xMode)
{
    struct Measured
    {
        TCoordRect2D dialog, button;
    };
    Measured measured[2] = {};
    for (int twoX = 0; twoX < 2; twoX++)
    {
        SCOPED_TRACE(twoX ? "2x" : "1x");
        CDemoWidgetGame<CImageTestGame> game;
        ASSERT_TRUE(game.m_bReady);
        game.Set2xMode(twoX == 1);
        CWinDibBitmap screen(&game);
        ASSERT_EQ(screen.Create(kW, kH), 1);
        game.m_pScreenBitmap = &screen;
        XRoot* root = game.BuildDemo();
        ASSERT_NE(root, nullptr);
        XWidget* dialog = static_cast<XWidget*>(root->FindChildWithWidgetId("dlg_widgets_demo"));
        XWidget* button = static_cast<XWidget*>(dialog->FindChildWithWidgetId("btn_demo_one"));
        measured[twoX] = {dialog->GetPosition(), button->GetPosition()};
        game.RemoveChild(root);
        delete root;
        game.m_pScreenBitmap = nullptr;
    }
    const Measured& one = measured[0];
    const Measured& two = measured[1];
    // The panel fits the 480 x 320 screen with room to spare.
    EXPECT_GT(one.dialog.width, 0);
    EXPECT_LT(one.dialog.width, kW);
    EXPECT_LT(one.dialog.height, kH);
    EXPECT_GT(one.button.width, 0);
    const int sizes[][2] = {{one.dialog.width, two.dialog.width}, {one.dialog.height, two.dialog.height},
                            {one.button.width, two.button.width}, {one.button.height, two.button.height},
                            {one.button.x, two.button.x},         {one.button.y, two.button.y}};
    for (const auto& size : sizes)
        EXPECT_EQ(size[0], size[1]);
}

} // namespace
