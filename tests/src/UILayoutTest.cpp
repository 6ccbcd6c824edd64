/*
 * Checks how a layout object reads fonts and styles from text and ties them together. Small
 * helpers compose sections as text, and the tests load that text and look at the entries it leaves
 * behind. Loading fills fixed sets of fonts and styles in which styles name their font by id; a
 * separate later call turns those ids into font pointers, and it has to run after the font objects
 * exist. Entries from an earlier load are dropped by the next one, even when that one fails.
 */
#include "UILayout.h"

#include "BitmapFont.h"
#include "src/Widgets/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Builds a whole section. The body goes in before the closing end, so its lines must finish with a
// line break.
std::string Font(const std::string& id, const std::string& body = "")
{
    return "font = \"" + id + "\"\n  file = \"fonts\\" + id + ".png\"\n" + body + "end\n";
}

std::string Style(const std::string& id, const std::string& body = "")
{
    return "style = \"" + id + "\"\n" + body + "end\n";
}

// Eight fonts F0..F7 and eight styles S0..S7.
std::string FullStyleFile()
{
    std::string text = "// every slot in use\n";
    for (int i = 0; i < 8; i++)
        text += Font("F" + std::to_string(i));
    // Styles point at fonts in reverse order, S0 at F7 and S3 at F4, so mixing up a style index
    // with a font index shows.
    for (int i = 0; i < 8; i++)
        text += Style("S" + std::to_string(i), "  font = \"F" + std::to_string(7 - i) + "\"\n");
    return text;
}

int Load(CUILayout& layout, const std::string& text)
{
    // The file is a temporary that dies at the end of this statement, so the layout must have
    // taken what it needs by then.
    return layout.LoadFromUILayoutFile(TextFile(text).get());
}

TEST(UILayout, EightFontsAndEightStylesLoadANinthFails)
{
    CUILayout layout(nullptr);
    ASSERT_EQ(Load(layout, FullStyleFile()), 1);
    EXPECT_EQ(layout.fontCount, 8);
    EXPECT_EQ(layout.styleCount, 8);
    EXPECT_TRUE(layout.GetDefaultFont()->file.IsEqual("fonts\\F0.png"));
    EXPECT_TRUE(layout.GetDefaultStyle()->fontId.IsEqual("F7"));
    EXPECT_EQ(layout.GetStyleById(CommonString("S3")), layout.styles[3]);
    EXPECT_EQ(layout.GetFontById(CommonString("F9")), nullptr);
    // With all slots in use the call returns null, which callers have to check.
    EXPECT_EQ(layout.AddNewFontData(), nullptr);

    CUILayout ninthStyle(nullptr);
    // A failed load returns 0 but keeps what it read before the failure: the eight styles are
    // still there.
    EXPECT_EQ(Load(ninthStyle, FullStyleFile() + Style("S8") + Font("late")), 0);
    EXPECT_EQ(ninthStyle.styleCount, 8);
    EXPECT_EQ(ninthStyle.GetFontById(CommonString("late")), nullptr);

    CUILayout ninthFont(nullptr);
    EXPECT_EQ(Load(ninthFont, FullStyleFile() + Font("F8")), 0);
    EXPECT_EQ(ninthFont.fontCount, 8);
}

// A value that cannot be used leaves the field at 0 and does not fail the load.
TEST(UILayout, StyleValues)
{
    struct Case
    {
        const char* body;
        int r, g, b, effect;
    };
    // A colour needs three numbers, or none of them is taken. Components are bytes, so 300 wraps
    // to 300 - 256 = 44. Effects may be given by number or by name; names are case sensitive, and
    // one that contains a space is written in quotes here.
    const Case cases[] = {
        {"  effect = 3\n", 0, 0, 0, 3},
        {"  effect = glow\n", 0, 0, 0, 3},
        {"  effect = Glow\n", 0, 0, 0, 0},
        {"  effect = \"white border2\"\n", 0, 0, 0, 6},
        {"  effect = white_border\n", 0, 0, 0, 4},
        {"  effect = 9\n", 0, 0, 0, 0}, // past the seven effects
        {"  color = 255, 128\n", 0, 0, 0, 0},
        {"  color = 255, 128, 300\n", 255, 128, 44, 0},
        {"  color = 1 2 3\n  effect = shadow\n", 1, 2, 3, 1},
        {"  colour = 1, 2, 3\n", 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        CUILayout layout(nullptr);
        ASSERT_EQ(Load(layout, Style("s", c.body)), 1);
        ASSERT_EQ(layout.styleCount, 1);
        const UILayout_StyleData& s = *layout.styles[0];
        EXPECT_EQ(s.r, c.r);
        EXPECT_EQ(s.g, c.g);
        EXPECT_EQ(s.b, c.b);
        EXPECT_EQ(s.effect, c.effect);
    }
}

// While a section is open, a line that looks like a new header does not open another one; the
// first end closes what is open.
TEST(UILayout, SectionsStayOpenUntilTheirEnd)
{
    CUILayout layout(nullptr);
    // The style called swallowed lies inside font A, so its colour line is dropped and its end
    // closes the font. The file line and the last end stand outside any section and change
    // nothing.
    ASSERT_EQ(Load(layout, "font = \"A\"\n  add_width = -2\n  add_height = 300\n  font = \"ignored\"\n"
                           "style = \"swallowed\"\n  color = 1, 2, 3\nend\n"
                           "style = \"B\"\n  font = \"A\"\n  style = \"not a section\"\nend\n"
                           "style = \"B\"\n  color = 9, 9, 9\nend\n"
                           "file = \"outside\"\n"
                           "end\n"),
              1);
    ASSERT_EQ(layout.fontCount, 1);
    EXPECT_TRUE(layout.fonts[0]->id.IsEqual("A"));
    EXPECT_EQ(layout.fonts[0]->addWidth, -2);
    // The height is kept in a byte: 300 - 256 = 44.
    EXPECT_EQ(layout.fonts[0]->addHeight, 44);
    EXPECT_EQ(layout.fonts[0]->file.Length(), 0);
    ASSERT_EQ(layout.styleCount, 2);
    EXPECT_EQ(layout.GetStyleById(CommonString("swallowed")), nullptr);
    const UILayout_StyleData* b = layout.GetStyleById(CommonString("B"));
    // Two styles share the id B. Both are stored, and the lookup returns the first, whose colour
    // is still 0 and not 9.
    EXPECT_EQ(b, layout.styles[0]);
    EXPECT_TRUE(b->fontId.IsEqual("A"));
    EXPECT_EQ(b->r, 0);
}

TEST(UILayout, StylesBindToTheirFontOrTheFirst)
{
    CUILayout layout(nullptr);
    ASSERT_EQ(Load(layout, Font("first") + Font("second") + Font("unloaded") +
                               Style("named", "  font = \"second\"\n") + Style("nofont") +
                               Style("missing", "  font = \"nowhere\"\n") +
                               Style("notloaded", "  font = \"unloaded\"\n")),
              1);
    // No font object exists yet, so even the fallback to the first font gives null.
    layout.PrepareFontPointersForStyles();
    for (int i = 0; i < layout.styleCount; i++)
        EXPECT_EQ(layout.styles[i]->font, nullptr);

    // The entries own their fonts.
    layout.fonts[0]->font = new CBitmapFontText(nullptr);
    layout.fonts[1]->font = new CBitmapFontText(nullptr);
    // May be called again once fonts are there. A style without a font name, with an unknown name,
    // or with an entry that has no font object gets the font of entry 0.
    layout.PrepareFontPointersForStyles();
    EXPECT_EQ(layout.GetStyleById(CommonString("named"))->font, layout.fonts[1]->font);
    EXPECT_EQ(layout.GetStyleById(CommonString("nofont"))->font, layout.fonts[0]->font);
    EXPECT_EQ(layout.GetStyleById(CommonString("missing"))->font, layout.fonts[0]->font);
    EXPECT_EQ(layout.GetStyleById(CommonString("notloaded"))->font, layout.fonts[0]->font);

    // Styles merely borrow their font pointers, so they can go while the font entries stay.
    layout.DestroyStylesData();
    EXPECT_EQ(layout.styleCount, 0);
    EXPECT_EQ(layout.fontCount, 3);
}

TEST(UILayout, EffectNames)
{
    const char* const names[] = {"none",         "shadow",  "border",       "glow",
                                 "white_border", "border2", "white border2"};
    // The position in the list is the effect's number, so the list must keep the order of the enum
    // and hold EFFECT_COUNT names.
    for (int i = 0; i < EFFECT_COUNT; i++)
        EXPECT_EQ(CUILayout::WhichEffectName(names[i]), i);
    // Matching is exact, including case and the number of spaces. An unknown name gives -1 here,
    // while a style that uses one stays at effect 0.
    EXPECT_EQ(CUILayout::WhichEffectName("Glow"), -1);
    EXPECT_EQ(CUILayout::WhichEffectName("white  border2"), -1);
    EXPECT_EQ(CUILayout::WhichEffectName(""), -1);
    EXPECT_EQ(CUILayout::WhichEffectName(nullptr), -1);
}

TEST(UILayout, LoadsTheStyleFileOfThePackAndDropsTheOldEntries)
{
    ScratchFolder folder;
    CLayoutTestGame game(folder.Path());
    ASSERT_TRUE(game.UseLayoutFiles({{"styles.txt", Font("FontDefault") + Style("st_default")}}));
    CUILayout layout(&game);
    ASSERT_EQ(Load(layout, FullStyleFile()), 1);
    // Puts a font object into an entry that the next load has to drop, so the entry is replaced
    // with a font attached.
    layout.fonts[2]->font = new CBitmapFontText(&game);
    EXPECT_EQ(layout.LoadFromUILayoutFile(game.GetUIDirectory() + CommonString("styles.txt")), 1);
    EXPECT_EQ(layout.fontCount, 1);
    EXPECT_EQ(layout.styleCount, 1);
    EXPECT_TRUE(layout.GetDefaultStyle()->id.IsEqual("st_default"));

    // A file that cannot be found returns 0, and the old entries are gone nevertheless; the
    // default getters then return null.
    EXPECT_EQ(layout.LoadFromUILayoutFile(game.GetUIDirectory() + CommonString("missing.txt")), 0);
    EXPECT_EQ(layout.fontCount, 0);
    EXPECT_EQ(layout.GetDefaultFont(), nullptr);
    EXPECT_EQ(layout.GetDefaultStyle(), nullptr);
}

} // namespace
