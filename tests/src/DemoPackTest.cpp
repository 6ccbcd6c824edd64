// The demo resource pack as the game reads it: every sprite set the three
// definition files define loads (the loading screen references them all),
// and the fonts the game names load, in 1x and in 2x mode.
#include "BitmapFont.h"
#include "DemoPackTestSupport.h"
#include "ImageLoad.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(DemoPack, EverySpriteSetAndFontLoadsInBothModes)
{
    for (bool twoX : {false, true})
    {
        SCOPED_TRACE(twoX ? "2x" : "1x");
        CDemoPackGame game;
        ASSERT_TRUE(game.m_bOpened);
        game.Set2xMode(twoX);
        ASSERT_EQ(game.AddAllSpriteSets(), "");
        CSpriteSetManager& sets = *game.m_pManager;
        ASSERT_GE(sets.GetNumSpriteSets(), 10);
        for (int i = 0; i < sets.GetNumSpriteSets(); ++i)
        {
            CSpriteSet* set = sets.GetSpriteSetAt(i);
            SCOPED_TRACE(set->name.GetDataConst());
            ASSERT_EQ(set->AddReference(), 1);
            EXPECT_GE(set->frameCount, 1);
            EXPECT_NE(set->frames[0], nullptr);
        }
        // The loader halves the lone 2x image in 1x mode and keeps it whole
        // in 2x mode, where it reports its 1x size.
        CSpriteSet* hd = sets.GetSpriteSetNamed("demo_hd_only");
        EXPECT_EQ(Soft(hd->frames[0])->width, 40);
        EXPECT_EQ(Soft(hd->frames[0])->pixelWidth, twoX ? 80 : 40);
        EXPECT_EQ(sets.GetSpriteSetNamed("demo_multi_optional")->frames[3], nullptr);
        EXPECT_EQ(sets.GetSpriteSetNamed("demo_atlas")->atlasItems.GetCount(), 4);
        sets.DestroySpriteSets();

        const char* fonts[] = {"font_default",  "font_big",    "font_button",
                               "font_gameplay", "font_dialog", "font_digits"};
        for (const char* name : fonts)
        {
            SCOPED_TRACE(name);
            CBitmapFontText font(&game);
            ASSERT_EQ(font.LoadFont((CDemoPackGame::Module() + "i_iphone\\fonts\\" + name + ".png").c_str()),
                      1);
            font.SetSpaceWidthAsCharABC('I');
            EXPECT_GT(font.Length2("Tunnel 42"), 20);
            EXPECT_GT(font.GetCharHeight(), 8);
        }
    }
}

// The line a data author gets for a picture the pack does not hold.
TEST(DemoPack, AMissingPictureIsNamedAsNotInThePack)
{
    CDemoPackGame game;
    ASSERT_TRUE(game.m_bOpened);
    const std::string name = CDemoPackGame::Module() + "i_iphone\\logo_typo.png";
    ScopedLogCapture log;
    EXPECT_EQ(ImageLoad(&game, name.c_str(), nullptr), nullptr);
    EXPECT_EQ(log.All(), "ImageLoad: " + name + ": not in the resource pack (as .jpg or .png)\n");
}

} // namespace
