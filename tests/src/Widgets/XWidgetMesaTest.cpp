// A dialog of every kind of live widget, built from a layout over the demo
// pack's art, fonts and styles, drawn by the GL renderer on Mesa (headless
// EGL) and in software; both pictures go to the build folder for looking.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BitmapFont.h"
#include "MemFile.h"
#include "src/GLImageTestSupport.h"
#include "src/GLLayerState.h"
#include "UILayout.h"
#include "XMoreWidgets.h"
#include "iPhoneZipFileReader.h"
#include "platform/EglContext.h"
#include "src/MesaFrameSupport.h"

namespace {

constexpr int kW = kMesaFrameW;
constexpr int kH = kMesaFrameH;

std::string Module()
{
    return std::string(TEST_BUILD_DIR) + "/data/";
}

// A tiled panel, buttons normal, focused and pressed, a slider, a check
// box, a line of text and a wrapped text.
const char* const kDemoLayout = R"(
root = "root_demo"
  color = 40, 60, 90
  child = "dlg_demo"
    position = 20, 10
  end
end

dialog = "dlg_demo"
  background = "bg_demo"
  modal = position
  child = "txt_title"
    position = 16, 8
  end
  child = "btn_normal"
    position = 16, 40
  end
  child = "btn_focused"
    position = 96, 40
  end
  child = "btn_pressed"
    position = 176, 40
  end
  child = "tuner_demo"
    position = 16, 130
  end
  child = "chk_demo"
    position = 16, 180
  end
  child = "txt_wrapped"
    position = 200, 150
  end
end

tiledBG = "bg_demo"
  single_set = 1
  center = "demo_strip"
end

text = "txt_title"
  caption = "Widgets on Mesa"
  style = "st_title"
end

button = "btn_normal"
  set = "demo_multi"
  caption = "One"
  style = "st_button"
end

button = "btn_focused"
  set = "demo_multi"
  caption = "Two"
  style = "st_button"
end

button = "btn_pressed"
  set = "demo_multi"
  caption = "Three"
  style = "st_button"
end

tuner = "tuner_demo"
  tunerId = "demo_wide"
  fullId = "demo_tile"
  handleId = "demo_ball"
  max = 100
  step = 10
end

checkBox = "chk_demo"
  set = "demo_badge"
  set_checked = "demo_gem"
  caption = "Checked"
  style = "st_default"
  textAlign = 1
end

text_multi = "txt_wrapped"
  size = 90, 0
  caption = "A wrapped text over three lines or more"
  style = "st_default"
  mt_align = left
end
)";

TTemplate* ParseDemoLayout()
{
    CMemoryFile file;
    size_t size = std::strlen(kDemoLayout);
    void* buffer = std::malloc(size);
    std::memcpy(buffer, kDemoLayout, size);
    file.Attach(buffer, int(size));
    CTemplateReader reader;
    reader.ReadTemplate(&file);
    TTemplate* result = reader.m_pTemplate;
    reader.m_pTemplate = nullptr;
    return result;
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
        m_bReady = m_bReady && AddSpriteSetsFromFile(this, CommonString((Module() + "ui\\sprites_ui.txt").c_str())) == 1;
        m_bReady = m_bReady && m_Layout.LoadFromUILayoutFile(CommonString((Module() + "ui\\iphone\\styles.txt").c_str()));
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
    CUILayout* UILayout() override { return &m_Layout; }

    // Builds the demo screen as a child and puts its widgets in their
    // states; null when it cannot be built.
    XRoot* BuildDemo()
    {
        XRoot* root = new XRoot(this);
        root->widgetTemplate = ParseDemoLayout();
        root->fileName = "demo";
        if (!root->InitRoot(CommonString("demo"), "root_demo"))
            return nullptr;
        XDialog* dialog = static_cast<XDialog*>(root->FindChildWithWidgetId("dlg_demo"));
        dialog->SetFocus(dialog->FindChildWithWidgetId("btn_focused"));
        static_cast<XButton*>(dialog->FindChildWithWidgetId("btn_pressed"))->pressed = true;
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
    for (size_t i = 0; i < glFrame.size(); i++) {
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

}  // namespace
