// The game's widget bases: which class each factory makes, the two-state
// button frames, the rectangle hit test, the silent hidden worm and the
// dimming, zooming dialog background.
#include "GameWidgets.h"

#include "XNewsWidgets.h"
#include "src/Widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace
{

// Each block describes one widget as type and id, and the child entries place those ids in the
// tree. btn_hide_worm and btn_startmenu_news are listed both in the root and in dlg_game, so one
// description goes through two places of creation. bg_panel is no one's child: dlg_game names it
// as its background. dlg_nested holds a further level, so that creation two dialogs deep can be
// checked too.
const char* const kLayout = R"(
root = "root_t"
  child = "btn_plain"
  end
  child = "btn_GameplayMenu"
  end
  child = "btn_hide_worm"
  end
  child = "bg_root"
  end
  child = "dlg_game"
  end
  child = "dlg_special"
  end
  child = "btn_startmenu_news"
  end
  child = "dlg_news"
  end
end
button = "btn_startmenu_news"
  set = "pic"
end
dialog = "dlg_news"
  size = 100, 100
end
button = "btn_plain"
  set = "pic"
end
button = "btn_GameplayMenu"
  set = "pic"
  size = 40, 40
end
button = "btn_hide_worm"
  size = 150, 180
end
tiledBG = "bg_root"
  center = "pic"
end
dialog = "dlg_game"
  size = 300, 200
  background = "bg_panel"
  child = "btn_in"
  end
  child = "btn_hide_worm"
  end
  child = "btn_player_3"
  end
  child = "btn_upgrade_5"
  end
  child = "tuner_t"
  end
  child = "chk_t"
  end
  child = "bg_plain"
  end
  child = "img_t"
  end
  child = "dlg_nested"
  end
  child = "btn_startmenu_news"
  end
end
dialog = "dlg_special"
  size = 10, 10
end
tiledBG = "bg_panel"
  center = "pic"
end
tiledBG = "bg_plain"
  center = "pic"
end
button = "btn_in"
  set = "pic"
end
button = "btn_player_3"
  set = "pic"
end
button = "btn_upgrade_5"
  set = "pic"
end
tuner = "tuner_t"
  tunerId = "pic"
  fullId = "pic"
  handleId = "pic"
end
checkBox = "chk_t"
  set = "pic"
end
image = "img_t"
  set = "pic"
end
dialog = "dlg_nested"
  size = 50, 50
  child = "btn_deep"
  end
  child = "bg_deep"
  end
end
button = "btn_deep"
  set = "pic"
end
tiledBG = "bg_deep"
  center = "pic"
end
)";

// Adds nothing to its base; it exists so that typeid can tell a dialog made by the registered
// factory from an ordinary XGameDialog.
class XSpecialDialog : public XGameDialog
{
public:
    using XGameDialog::XGameDialog;
};

// Factory for the class table. It gives back an initialised widget, or null after undoing the
// construction.
XWidget* MakeSpecialDialog(XDialog* parent, TTemplate* t, TWidget* d, WidgetContext* c)
{
    XWidget* widget = new XSpecialDialog(parent, t, d, c);
    if (!widget->OnInitWidget())
    {
        // Detached before the delete, so that the parent's list of children can't keep a pointer
        // to freed memory.
        parent->RemoveChild(widget);
        delete widget;
        return nullptr;
    }
    return widget;
}

// Builds the whole layout afresh for each test, so a test may change widgets without affecting the
// next one.
class GameWidgets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Three frames of 20 by 10; widgets that show this set and name no size get their size
        // from it.
        game.AddSet("pic", {{20, 10}, {20, 10}, {20, 10}});
        game.UseFont();
        game.WriteLayout("game.txt", kLayout);
        // Has to come before InitRoot, because the factories are consulted while the layout is
        // being built. The entry covers this one id among the root's children only.
        RegisterGameWidgetClass(GAME_WIDGET_IN_ROOT, WIDGET_TYPE_DIALOG, "dlg_special", MakeSpecialDialog);
        root = new XGameRoot(&game);
        ASSERT_EQ(root->InitRoot(CommonString("game.txt"), "root_t"), 1);
    }
    void TearDown() override
    {
        // The table is reached through free functions and not through the game object, so the
        // entry would otherwise outlast this test. Google Test also runs this when SetUp stops at
        // its assertion.
        UnregisterGameWidgetClass(GAME_WIDGET_IN_ROOT, WIDGET_TYPE_DIALOG, "dlg_special");
    }
    // Searches from the root by id alone. For an id that the layout lists in two places use
    // FindIn, which fixes the place.
    XWidget* Find(const char* id) { return root->FindChildWithWidgetId(id); }
    // A direct child of the dialog (of the root when dialog is null).
    XWidget* FindIn(const char* dialog, const char* id)
    {
        // An unknown dialog id leaves parent null; the loop condition then ends the search at once
        // and the result is null.
        XWidget* parent = dialog ? Find(dialog) : root;
        for (int i = 0; parent && i < parent->GetChildrenCount(); i++)
        {
            // Children that are not widgets, or that carry no descriptor, are passed over.
            XWidget* child = dynamic_cast<XWidget*>(parent->GetChildPtrAt(i));
            if (child && child->descriptor && child->descriptor->id == CommonString(id))
                return child;
        }
        return nullptr;
    }

    CWidgetTestGame game;
    XGameRoot* root = nullptr; // deleted with the game's children
};

TEST_F(GameWidgets, EachFactoryPicksTheClassByTypeIdAndPlace)
{
    struct Case
    {
        const char* dialog; // null: a child of the root
        const char* id;
        // A reference, since type_info can't be copied; the objects behind typeid live until the
        // program ends.
        const std::type_info& type;
    };
    // Pairs of rows show what decides the class. Place: bg_root is a plain XTiledBG but bg_plain
    // inside dlg_game is an XGameTiledBG, and btn_in is an XGameButton while btn_deep, one dialog
    // further down, is an XButton. Id: btn_player_3 and btn_upgrade_5 are alike in the layout, yet
    // only the first becomes an XRectButton.
    const Case cases[] = {
        {nullptr, "btn_plain", typeid(XGameButton)},
        {nullptr, "btn_GameplayMenu", typeid(XRectButton)},
        {nullptr, "btn_hide_worm", typeid(XRectButton)},
        {nullptr, "bg_root", typeid(XTiledBG)},
        {nullptr, "dlg_game", typeid(XGameDialog)},
        {nullptr, "dlg_special", typeid(XSpecialDialog)},
        {nullptr, "btn_startmenu_news", typeid(CXNewsButton)},
        {nullptr, "dlg_news", typeid(CXNewsDialog)},
        {"dlg_game", "btn_startmenu_news", typeid(CXNewsButton)},
        {"dlg_game", "btn_in", typeid(XGameButton)},
        {"dlg_game", "btn_hide_worm", typeid(XRectButton)},
        {"dlg_game", "btn_player_3", typeid(XRectButton)},
        {"dlg_game", "btn_upgrade_5", typeid(XGameButton)},
        {"dlg_game", "tuner_t", typeid(XGameTuner)},
        {"dlg_game", "chk_t", typeid(XGameCheckBox)},
        {"dlg_game", "bg_plain", typeid(XGameTiledBG)},
        {"dlg_game", "img_t", typeid(XImage)},
        {"dlg_game", "dlg_nested", typeid(XDialog)},
        {"dlg_nested", "btn_deep", typeid(XButton)},
        {"dlg_nested", "bg_deep", typeid(XTiledBG)},
    };
    for (const Case& c : cases)
    {
        XWidget* widget = FindIn(c.dialog, c.id);
        ASSERT_NE(widget, nullptr) << c.id;
        // Compares the exact dynamic type. A dynamic_cast would not do, as an XRectButton also
        // passes for an XGameButton.
        EXPECT_EQ(std::string(typeid(*widget).name()), std::string(c.type.name())) << c.id;
    }
    XDialog* dialog = dynamic_cast<XDialog*>(Find("dlg_game"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(typeid(*dialog->background), typeid(XGameTiledBG));
}

TEST_F(GameWidgets, TheHiddenWormIsSilentAndSkippedByTheFocusWalk)
{
    for (XWidget* worm : {FindIn("dlg_game", "btn_hide_worm"), FindIn(nullptr, "btn_hide_worm")})
    {
        XGameButton* button = dynamic_cast<XGameButton*>(worm);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->clickSound);
        EXPECT_FALSE(button->IsInteractive());
    }
    // The counterexample: this is an XRectButton too, so silence and the skipped focus belong to
    // the worm's button and not to the class.
    XGameButton* other = dynamic_cast<XGameButton*>(FindIn("dlg_game", "btn_player_3"));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->clickSound);
    EXPECT_TRUE(other->IsInteractive());
}

TEST_F(GameWidgets, ARectButtonIsHitOnItsRectangleWhateverItsPicture)
{
    // This button names no picture set, so a hit can only come from its 150 by 180 rectangle.
    XRectButton* button = dynamic_cast<XRectButton*>(FindIn("dlg_game", "btn_hide_worm"));
    ASSERT_NE(button, nullptr);
    const TCoordRect2D r = button->GetPosition();
    ASSERT_EQ(r.width, 150);
    EXPECT_TRUE(button->Contains(r.x, r.y));
    EXPECT_TRUE(button->Contains(r.x + 150, r.y + 180)) << "edges included";
    EXPECT_FALSE(button->Contains(r.x + 151, r.y));
    EXPECT_FALSE(button->Contains(r.x - 1, r.y));

    // One that names no size (the player list's rows, the start menu's
    // change of player) is hit on its picture's rectangle.
    XRectButton* sized = dynamic_cast<XRectButton*>(FindIn("dlg_game", "btn_player_3"));
    ASSERT_NE(sized, nullptr);
    const TCoordRect2D p = sized->GetPosition();
    EXPECT_TRUE(sized->Contains(p.x + 10, p.y + 5));
    EXPECT_TRUE(sized->Contains(p.x + 20, p.y + 10)) << "edges included";
    // Each miss leaves the rectangle on one axis only: 21 is past the width of 20 while 5 is
    // inside the height, and below 11 is past the height of 10.
    EXPECT_FALSE(sized->Contains(p.x + 21, p.y + 5));
    EXPECT_FALSE(sized->Contains(p.x + 10, p.y + 11));
}

TEST_F(GameWidgets, PressedGameButtonsShowTheirSecondStateFrame)
{
    struct Case
    {
        int frames;
        bool pressed;
        int frame;
    };
    // When pressed, 2, 3 and 4 frames give frame 1, 2 and 2, which is half the count rounded up; a
    // single frame stays at 0. Released buttons show frame 0.
    const Case cases[] = {{1, false, 0}, {1, true, 0},  {2, false, 0}, {2, true, 1},
                          {3, true, 2},  {4, false, 0}, {4, true, 2}};
    for (const Case& c : cases)
    {
        const std::string set = "frames" + std::to_string(c.frames);
        std::vector<std::pair<int, int>> sizes(size_t(c.frames), std::make_pair(20, 10));
        // Frame counts 1, 2 and 4 occur twice, so the second case reuses the set added by the
        // first.
        if (!game.m_pManager->GetSpriteSetNamed(set.c_str()))
            game.AddSet(set, sizes);
        TButton descriptor;
        descriptor.id = "btn_frames";
        descriptor.type = WIDGET_TYPE_BUTTON;
        descriptor.image.source = 1;
        descriptor.image.set = set.c_str();
        WidgetContext context = Context("btn_frames", 10, 10);
        XGameButton* button = new XGameButton(root, nullptr, &descriptor, &context);
        ASSERT_EQ(button->OnInitWidget(), 1);
        button->ApplyOpacity(FIXED_FLOAT::FromRaw(OPACITY_FULL_RAW));
        button->pressed = c.pressed;
        EXPECT_EQ(button->TwoStateFrame(), c.frame) << c.frames << (c.pressed ? " pressed" : "");
        // Drops earlier draws, so that entry 0 is this button's own.
        game.m_Draws.clear();
        button->Draw();
        ASSERT_FALSE(game.m_Draws.empty());
        EXPECT_EQ(game.m_Draws[0].set, set);
        EXPECT_EQ(game.m_Draws[0].frame, c.frame);
        // The button points to the descriptor on this iteration's stack, so it has to leave the
        // root and be deleted before the iteration ends.
        root->RemoveChild(button);
        delete button;
    }
}

// The panel behind a dialog at half way of its fades.
class DialogBackground : public GameWidgets
{
protected:
    void SetUp() override
    {
        GameWidgets::SetUp();
        dialog = dynamic_cast<XDialog*>(Find("dlg_game"));
        ASSERT_NE(dialog, nullptr);
        panel = dynamic_cast<XGameTiledBG*>(dialog->background);
        plain = dynamic_cast<XGameTiledBG*>(FindIn("dlg_game", "bg_plain"));
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(plain, nullptr);
        // A white screen makes any dimming measurable.
        game.m_pScreenBitmap->ClearBitmap(255, 255, 255);
    }
    // The panel's own effective opacity (a dialog's background also takes
    // its dialog's) while its dialog fades.
    void AtOpacity(double value, bool fadingIn, bool fadingOut)
    {
        dialog->ApplyOpacity(FIXED_FLOAT::FromDouble(value));
        // Set after the dialog's opacity, so that the panel holds exactly the tested value
        // whatever the call above passed on.
        panel->effectiveOpacity = FIXED_FLOAT::FromDouble(value);
        dialog->fadingIn = fadingIn;
        dialog->fadingOut = fadingOut;
        // No waiting time, so a fade-out counts as under way at once.
        dialog->fadeOutDelayTicks = 0;
        panel->RunProcess();
    }
    // Outside the dialog and its panels.
    unsigned short CornerPixel() const { return game.m_pScreenBitmap->GetBits()[480 * 320 - 1]; }

    XDialog* dialog = nullptr;
    XGameTiledBG* panel = nullptr;
    XGameTiledBG* plain = nullptr;
};

TEST_F(DialogBackground, ZoomsFromItsFadesAndDimsTheScreenBehindTheDialog)
{
    struct Case
    {
        double opacity;
        bool fadingIn;
        bool fadingOut;
        // In 16.16 fixed point, where 65536 is 1.0; 1.1 * 65536 = 72089.6 is cut to 72089, and the
        // check allows a difference of 1.
        int32_t zoomRaw;
        // Alpha out of 255. The values agree with opacity * 128 / 255: 64 gives 32.1, so 32, and
        // full opacity gives 128.
        int veil;
    };
    const Case cases[] = {
        {64.0, true, false, 72089 /* 1.2 - 0.2 * 64 / 128 = 1.1 */, 32},
        {0.0, true, false, 78643 /* 1.2 */, 0},
        {128.0, true, false, 65536, 64},
        {64.0, false, true, 58982 /* 1.0 - 0.2 * 64 / 128 = 0.9 */, 32},
        {255.0, false, false, 65536, 128},
    };
    for (const Case& c : cases)
    {
        AtOpacity(c.opacity, c.fadingIn, c.fadingOut);
        // Fading in and fading out have separate zoom fields. This takes the one that differs from
        // 1.0; when neither does, zoomOut supplies the expected 65536.
        const FIXED_FLOAT_16 zoom = panel->zoomIn.Raw() != 65536 ? panel->zoomIn : panel->zoomOut;
        EXPECT_NEAR(zoom.Raw(), c.zoomRaw, 1) << c.opacity;
        EXPECT_EQ(panel->VeilAlpha(), c.veil) << c.opacity;
    }
    // The loop ended at full opacity, so the half-faded state is set again before drawing. An
    // undimmed white pixel would read 31 in its top five bits, well outside the tolerance around
    // 27.
    AtOpacity(64.0, true, false);
    panel->Draw();
    // Black at 32 of 255 over white: red 31 * 223 / 255 in five bits.
    EXPECT_NEAR(CornerPixel() >> 11, 27, 1) << "the veil covers the whole screen";
}

TEST_F(DialogBackground, APanelThatIsNotItsDialogsBackgroundNeverDims)
{
    EXPECT_FALSE(plain->IsDialogBackground());
    EXPECT_TRUE(panel->IsDialogBackground());
    // Full opacity is where a dialog's background dims most, with a veil of 128, so a veil drawn
    // by mistake would show clearly in the corner pixel.
    dialog->ApplyOpacity(FIXED_FLOAT::FromDouble(255.0));
    plain->ApplyOpacity(FIXED_FLOAT::FromDouble(255.0));
    plain->Draw();
    EXPECT_EQ(CornerPixel(), 0xffff);
}

} // namespace
