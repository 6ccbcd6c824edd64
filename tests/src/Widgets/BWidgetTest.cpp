/*
 * Checks how layout text becomes widget and action descriptors. The first two tests build
 * descriptors directly through TTemplate, for their defaults and for lookup by name. The property
 * tests are tables: each row is a few lines of layout text that ParseLayout turns into a fresh
 * template, whose fields or text dump are then compared with what is expected. Since each row
 * parses its own text, no state passes between rows and their order does not matter. The last test
 * covers putting a value into a caption.
 */
#include "BWidget.h"

#include "src/Widgets/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// The loop covers what holds for every type index, and the rest covers defaults that differ by
// type. A new default that differs from these values changes how layouts that leave the key out
// are read.
TEST(LayoutTemplate, CreatesTheDescriptorOfEachTypeWithItsDefaults)
{
    for (int type = 0; type < WIDGET_TYPE_COUNT; type++)
    {
        // Names the type in a failure message, since the loop index alone says little.
        SCOPED_TRACE(g_WidgetTypeNamesForFile[type]);
        std::unique_ptr<TWidget> w(TTemplate::CreateWidget(type));
        // Fatal, because the next lines dereference the pointer.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->type, type);
        EXPECT_EQ(w->width, 0);
        EXPECT_EQ(w->height, 0);
    }
    // The valid indexes run from 0 to WIDGET_TYPE_COUNT - 1, so both neighbours of that range must
    // give null rather than some default widget.
    EXPECT_EQ(std::unique_ptr<TWidget>(TTemplate::CreateWidget(WIDGET_TYPE_COUNT)), nullptr);
    EXPECT_EQ(std::unique_ptr<TWidget>(TTemplate::CreateWidget(-1)), nullptr);

    std::unique_ptr<TWidget> root(TTemplate::CreateWidget(WIDGET_TYPE_ROOT));
    std::unique_ptr<TWidget> dialog(TTemplate::CreateWidget(WIDGET_TYPE_DIALOG));
    // The dynamic casts prove the real class first, which makes the static casts below valid. A
    // dialog is not a root, although a root can be used as a TDialog, as the root rows further
    // down do.
    ASSERT_NE(dynamic_cast<TRoot*>(root.get()), nullptr);
    ASSERT_EQ(dynamic_cast<TRoot*>(dialog.get()), nullptr);
    // Roots and dialogs start with different size methods, 0 against 1, so the root has to change
    // the value its dialog part would have.
    EXPECT_EQ(static_cast<TRoot*>(root.get())->size_method, 0);
    const TDialog& d = *static_cast<TDialog*>(dialog.get());
    EXPECT_EQ(d.size_method, 1);
    EXPECT_EQ(d.bgCenterTilesX, 1);
    EXPECT_EQ(d.bgCenterTilesY, 1);
    EXPECT_EQ(d.hitMode, DIALOG_HIT_SCREEN);

    TCheckBox box;
    EXPECT_EQ(box.textAlign, 1);
    // -10000 marks an offset that was not given. Zero cannot do so, because a layout may ask for
    // an offset of 0, as a row below does.
    EXPECT_EQ(box.textOffset, -10000);
    // A check box is also a button, so code that tells the two apart by dynamic_cast must test for
    // the check box first.
    ASSERT_NE(dynamic_cast<TButton*>(&box), nullptr);
    TTextMulti multi;
    EXPECT_EQ(multi.mt_align, 1);
    TTuner tuner;
    EXPECT_EQ(tuner.step, 5);
    EXPECT_EQ(tuner.max, 100);
    ChildAction binding;
    // A binding that names no message of its own answers to a command.
    EXPECT_EQ(binding.code, XMSG_COMMAND);
}

TEST(LayoutTemplate, LookupsTakeTheFirstMatchAndNeverAnEmptyName)
{
    // Three widgets go in: two share an id but differ in type, and the third has none. The shared
    // id shows which one a lookup picks, and the third is there to be matched by mistake if an
    // empty name were compared like any other.
    TTemplate t;
    ASSERT_EQ(t.AddWidget(WIDGET_TYPE_DIALOG), 1);
    t.GetLastWidget()->id = "dlg_a";
    ASSERT_EQ(t.AddWidget(WIDGET_TYPE_IMAGE), 1);
    t.GetLastWidget()->id = "dlg_a";
    ASSERT_EQ(t.AddWidget(WIDGET_TYPE_TEXT), 1); // no id
    // A refused type returns 0 and must add nothing, so the count on the next line stays at 3.
    EXPECT_EQ(t.AddWidget(WIDGET_TYPE_COUNT), 0);
    EXPECT_EQ(t.widgets.GetCount(), 3);

    EXPECT_EQ(t.GetWidget("dlg_a"), t.widgets[0]);
    // Ids are compared with case, so layouts can hold names that differ in case alone.
    EXPECT_EQ(t.GetWidget("DLG_A"), nullptr);
    // The third widget has an empty id, so this holds only if the lookup turns an empty name away
    // before comparing.
    EXPECT_EQ(t.GetWidget(""), nullptr);
    EXPECT_EQ(t.GetWidget(nullptr), nullptr);
    // With no root in the list the result is null. The two roots added next take indexes 3 and 4,
    // and the one at 3 must be returned.
    EXPECT_EQ(t.GetFirstRootWidget(), nullptr);
    ASSERT_EQ(t.AddWidget(WIDGET_TYPE_ROOT), 1);
    ASSERT_EQ(t.AddWidget(WIDGET_TYPE_ROOT), 1);
    EXPECT_EQ(t.GetFirstRootWidget(), t.widgets[3]);

    ASSERT_EQ(t.AddAction(), 1);
    t.GetLastAction()->name = "acn_x";
    // Only the first of the two actions with this name gets a step, so the step also identifies it
    // when it is looked up.
    ASSERT_EQ(t.GetLastAction()->AddStep(ACTION_STEP_DESTROY), 1);
    ASSERT_EQ(t.AddAction(), 1);
    t.GetLastAction()->name = "acn_x";
    // Left without a name, so that an empty lookup would have something to match.
    ASSERT_EQ(t.AddAction(), 1);
    EXPECT_EQ(t.GetAction(CommonString("acn_x")), t.actions[0]);
    EXPECT_EQ(t.actions[0]->steps[0]->kind, ACTION_STEP_DESTROY);
    EXPECT_EQ(t.GetAction(CommonString("")), nullptr);
    // A default-built string counts as empty just like one built from an empty literal.
    EXPECT_EQ(t.GetAction(CommonString()), nullptr);
}

// One section of the given keyword with the lines, parsed as a file.
struct SectionFixture
{
    std::unique_ptr<TTemplate> t;
    // Wraps the lines in a header and an end. With "image" and "size = 120" the text is image =
    // "w", size = 120, end, each on its own line. The id is the same for every row, which is how
    // Widget() finds the section again.
    SectionFixture(const std::string& keyword, const std::string& lines)
        : t(ParseLayout(keyword + " = \"w\"\n" + lines + "\nend\n"))
    {
    }
    // Dereferences without a check, so callers first assert that the section was found.
    const TWidget& Widget() const { return *t->GetWidget("w"); }
};

template <class T> const T& As(const TWidget& w)
{
    // Casting a reference throws std::bad_cast when the class is wrong, so a row with the wrong
    // keyword fails instead of reading fields that are not there.
    return dynamic_cast<const T&>(w);
}

// To cover a new key, add a row with its section keyword, its lines and a check. Rows with several
// lines matter most where one key affects what another has set, because there the order of the
// lines is part of the case.
TEST(LayoutProperties, EachKeySetsItsFields)
{
    struct Case
    {
        const char* keyword;
        const char* lines;
        // A plain function pointer, so the lambdas in the table cannot capture anything and must
        // judge by the widget alone.
        void (*check)(const TWidget&);
    };
    const Case cases[] = {
        {"image", "size = 120",
         [](const TWidget& w)
         {
             // A single number sets the width and leaves the height at its default.
             EXPECT_EQ(w.width, 120);
             EXPECT_EQ(w.height, 0);
         }},
        {"image", "size = 70000, -3",
         [](const TWidget& w)
         {
             // Sizes are kept in 16 bits: 70000 - 65536 = 4464. Negative values that fit are kept
             // as written.
             EXPECT_EQ(w.width, 4464);
             EXPECT_EQ(w.height, -3);
         }},
        {"text", "txtid = \"t_1\"", [](const TWidget& w) { EXPECT_TRUE(w.txtid.IsEqual("t_1")); }},
        {"image", "file = \"pic\", 4",
         [](const TWidget& w)
         {
             // With one number after the name, the second count takes the same value, so 4 gives 4
             // and 4. The source stays 0 for a picture named by file.
             const ImageDesc& i = As<TImage>(w).image;
             EXPECT_TRUE(i.file.IsEqual("pic"));
             EXPECT_EQ(i.framesX, 4);
             EXPECT_EQ(i.framesY, 4);
             EXPECT_EQ(i.source, 0);
         }},
        {"image", "file = \"pic\"",
         [](const TWidget& w)
         {
             // With no numbers both counts are 1, so the picture is a single frame.
             EXPECT_EQ(As<TImage>(w).image.framesX, 1);
             EXPECT_EQ(As<TImage>(w).image.framesY, 1);
         }},
        // Frame count first, frames per row second.
        {"image", "file = \"x\", 4, 2",
         [](const TWidget& w)
         {
             EXPECT_EQ(As<TImage>(w).image.framesX, 4);
             EXPECT_EQ(As<TImage>(w).image.framesY, 2);
         }},
        {"image", "afile = \"pic_a\", 3, 2",
         [](const TWidget& w)
         {
             // The afile key can carry the counts by itself when no file line is present.
             EXPECT_TRUE(As<TImage>(w).image.afile.IsEqual("pic_a"));
             EXPECT_EQ(As<TImage>(w).image.framesX, 3);
             EXPECT_EQ(As<TImage>(w).image.framesY, 2);
         }},
        {"image", "file = \"pic\"\nafile = \"pic_a\", 3, 2",
         [](const TWidget& w)
         {
             // Once a file line has been read, the numbers on a later afile line do not count: the
             // 1 and 1 from the file line stay, not 3 and 2.
             EXPECT_EQ(As<TImage>(w).image.framesX, 1);
             EXPECT_EQ(As<TImage>(w).image.framesY, 1);
         }},
        {"image", "afile = \"a\", 3\nfile = \"f\"",
         [](const TWidget& w)
         {
             // In the opposite order, a file line without numbers leaves the counts that afile has
             // set, here 3 and 3.
             EXPECT_EQ(As<TImage>(w).image.framesX, 3);
             EXPECT_EQ(As<TImage>(w).image.framesY, 3);
         }},
        {"image", "set = \"btn_set\"\nframe = 3",
         [](const TWidget& w)
         {
             // Naming a set switches the source to 1, and the frame key then holds the index
             // within that set.
             const ImageDesc& i = As<TImage>(w).image;
             EXPECT_EQ(i.source, 1);
             EXPECT_TRUE(i.set.IsEqual("btn_set"));
             EXPECT_EQ(i.frame, 3);
         }},
        {"image", "force_8888_texture",
         [](const TWidget& w) { EXPECT_EQ(As<TImage>(w).image.textureFormat, 1); }},
        {"image", "force_8888_texture = 0",
         [](const TWidget& w) { EXPECT_EQ(As<TImage>(w).image.textureFormat, 0); }},
        {"button", "force_4444_texture = 1",
         [](const TWidget& w) { EXPECT_EQ(As<TButton>(w).image.textureFormat, 2); }},
        {"text", "color = 255, 0",
         [](const TWidget& w)
         {
             // A color needs all three numbers. With two, nothing is stored, not even the 255, and
             // the override bit stays clear so the style's color still applies.
             EXPECT_EQ(As<TWText>(w).text.overrides, 0);
             EXPECT_EQ(As<TWText>(w).text.color[0], 0);
         }},
        {"text", "color = 255, 0, 300",
         [](const TWidget& w)
         {
             // Each part is kept in 8 bits, so 300 becomes 300 - 256 = 44. The override bit
             // records that the layout gave a color, which a stored value of 0 could not tell.
             const TextDesc& t = As<TWText>(w).text;
             EXPECT_EQ(t.color[0], 255);
             EXPECT_EQ(t.color[1], 0);
             EXPECT_EQ(t.color[2], 44);
             EXPECT_EQ(t.overrides, TEXT_OVERRIDE_COLOR);
         }},
        {"text", "effect = 3",
         [](const TWidget& w)
         {
             // An effect can be given by number or by name: this 3 and the name glow in the next
             // row give the same result.
             EXPECT_EQ(As<TWText>(w).text.effect, 3);
             EXPECT_EQ(As<TWText>(w).text.overrides, TEXT_OVERRIDE_EFFECT);
         }},
        {"text_multi", "effect = glow",
         [](const TWidget& w)
         {
             EXPECT_EQ(As<TWText>(w).text.effect, 3);
             EXPECT_EQ(As<TWText>(w).text.overrides, TEXT_OVERRIDE_EFFECT);
         }},
        {"textInfo", "effect = \"white border2\"",
         [](const TWidget& w) { EXPECT_EQ(As<TWText>(w).text.effect, 6); }},
        // Unknown names keep the style's effect.
        {"text", "effect = sparkle",
         [](const TWidget& w)
         {
             EXPECT_EQ(As<TWText>(w).text.effect, 0);
             EXPECT_EQ(As<TWText>(w).text.overrides, 0);
         }},
        {"text", "effect = Glow", [](const TWidget& w) { EXPECT_EQ(As<TWText>(w).text.overrides, 0); }},
        // A digit past the seven effects reads as none.
        {"text", "effect = 9",
         [](const TWidget& w)
         {
             // Unlike an unknown name, the number does set the override bit, so the style's effect
             // is replaced by none.
             EXPECT_EQ(As<TWText>(w).text.effect, 0);
             EXPECT_EQ(As<TWText>(w).text.overrides, TEXT_OVERRIDE_EFFECT);
         }},
        {"button", "caption = \"Hello, world\"\nstyle = \"st_button\"\ncolor = 1, 2, 3",
         [](const TWidget& w)
         {
             // The comma inside the quotes belongs to the caption and does not split the value.
             const TButton& b = As<TButton>(w);
             EXPECT_TRUE(b.text.caption.IsEqual("Hello, world"));
             EXPECT_TRUE(b.text.style.IsEqual("st_button"));
             EXPECT_EQ(b.text.color[2], 3);
         }},
        {"button", "caption = \"Loading %d%%\"",
         [](const TWidget& w) { EXPECT_TRUE(As<TButton>(w).text.caption.IsEqual("Loading %d%%")); }},
        {"button", "shoulder = left", [](const TWidget& w) { EXPECT_EQ(As<TButton>(w).shoulder, 1); }},
        {"checkBox", "shoulder = right", [](const TWidget& w) { EXPECT_EQ(As<TButton>(w).shoulder, 2); }},
        {"button", "shoulder = up", [](const TWidget& w) { EXPECT_EQ(As<TButton>(w).shoulder, 0); }},
        {"checkBox", "textOffset = 0", [](const TWidget& w) { EXPECT_EQ(As<TCheckBox>(w).textOffset, 0); }},
        {"checkBox", "textOffset = wide",
         [](const TWidget& w) { EXPECT_EQ(As<TCheckBox>(w).textOffset, -10000); }},
        {"checkBox", "textOffset = 65536",
         [](const TWidget& w) { EXPECT_EQ(As<TCheckBox>(w).textOffset, -10000); }},
        {"checkBox", "textOffset = -12",
         [](const TWidget& w) { EXPECT_EQ(As<TCheckBox>(w).textOffset, -12); }},
        {"checkBox", "textAlign = Side", [](const TWidget& w) { EXPECT_EQ(As<TCheckBox>(w).textAlign, 1); }},
        {"checkBox", "textAlign = center",
         [](const TWidget& w) { EXPECT_EQ(As<TCheckBox>(w).textAlign, 0); }},
        {"checkBox", "file_checked = \"on\", 2\nset = \"off_set\"",
         [](const TWidget& w)
         {
             // The _checked suffix sends a key to the second picture. The two pictures keep
             // separate sources, so a file for one and a set for the other can be mixed.
             const TCheckBox& c = As<TCheckBox>(w);
             EXPECT_TRUE(c.checkedImage.file.IsEqual("on"));
             EXPECT_EQ(c.checkedImage.framesX, 2);
             EXPECT_EQ(c.checkedImage.source, 0);
             EXPECT_EQ(c.image.source, 1);
         }},
        {"checkBox", "set_checked = \"on_set\"\nafile_checked = \"on_a\"",
         [](const TWidget& w)
         {
             // An afile line after a set line stores its name but does not turn the source back
             // from 1.
             EXPECT_EQ(As<TCheckBox>(w).checkedImage.source, 1);
             EXPECT_TRUE(As<TCheckBox>(w).checkedImage.afile.IsEqual("on_a"));
         }},
        {"text_multi", "mt_align = right\nrow_add_dy = -2",
         [](const TWidget& w)
         {
             // The alignment word right is stored as 2, and the row distance may be negative to
             // bring rows closer together.
             EXPECT_EQ(As<TTextMulti>(w).mt_align, 2);
             EXPECT_EQ(As<TTextMulti>(w).row_add_dy, -2);
         }},
        {"text_multi", "mt_align = 300", [](const TWidget& w) { EXPECT_EQ(As<TTextMulti>(w).mt_align, 44); }},
        {"textInfo", "infoType = buildDate",
         [](const TWidget& w) { EXPECT_EQ(As<TTextInfo>(w).infoType, 1); }},
        {"textInfo", "infoType = \"3\"", [](const TWidget& w) { EXPECT_EQ(As<TTextInfo>(w).infoType, 3); }},
        {"textInfo", "infoType = shopLink2",
         [](const TWidget& w) { EXPECT_EQ(As<TTextInfo>(w).infoType, 4); }},
        {"textInfo", "infoType = 2", [](const TWidget& w) { EXPECT_EQ(As<TTextInfo>(w).infoType, 0); }},
        {"progress", "file_empty = \"e\", 3\nset_full = \"f\"\nframe_full = 2\nfile = \"x\"",
         [](const TWidget& w)
         {
             // The suffixes _empty and _full choose the picture. A plain file key belongs to
             // neither, so the full picture's file name stays empty.
             const TProgress& p = As<TProgress>(w);
             EXPECT_TRUE(p.emptyImage.file.IsEqual("e"));
             EXPECT_EQ(p.emptyImage.framesY, 3);
             EXPECT_EQ(p.fullImage.source, 1);
             EXPECT_TRUE(p.fullImage.set.IsEqual("f"));
             EXPECT_EQ(p.fullImage.frame, 2);
             EXPECT_EQ(p.fullImage.file.Length(), 0);
         }},
        {"tuner", "vertical", [](const TWidget& w) { EXPECT_EQ(As<TTuner>(w).vertical, 1); }},
        {"tuner", "tunerId = vertical",
         [](const TWidget& w)
         {
             // A word standing alone on a line is recognised by its value, so the same word after
             // a key has the same effect. The flag is set and the key's own field is left empty.
             EXPECT_EQ(As<TTuner>(w).vertical, 1);
             EXPECT_EQ(As<TTuner>(w).tunerId.Length(), 0);
         }},
        {"tuner",
         "tunerId = \"track\"\nfullFrame = 2\nhandleId = \"h\"\nstep = 0\nmax = 65536\noffsetLeft = 4",
         [](const TWidget& w)
         {
             const TTuner& t = As<TTuner>(w);
             EXPECT_TRUE(t.tunerId.IsEqual("track"));
             EXPECT_TRUE(t.handleId.IsEqual("h"));
             EXPECT_EQ(t.fullFrame, 2);
             EXPECT_EQ(t.step, 0); // stored as written; the slider guards its divisions
             // 65536 does not fit in 16 bits and wraps to 0.
             EXPECT_EQ(t.max, 0);
             EXPECT_EQ(t.offsetLeft, 4);
         }},
        {"tiledBG", "own_tiles = 200, 3",
         [](const TWidget& w)
         {
             // The flag is set whenever the key is present, while the two numbers are judged
             // apart: 200 is not kept and reads as 0, and 3 is.
             const TTiledBG& t = As<TTiledBG>(w);
             EXPECT_EQ(t.own_tiles, 1);
             EXPECT_EQ(t.ownTilesX, 0);
             EXPECT_EQ(t.ownTilesY, 3);
         }},
        {"tiledBG", "own_tiles = 5",
         [](const TWidget& w)
         {
             // One number is not enough for a tile count, so X stays 0 even though 5 would fit.
             EXPECT_EQ(As<TTiledBG>(w).own_tiles, 1);
             EXPECT_EQ(As<TTiledBG>(w).ownTilesX, 0);
         }},
        {"tiledBG", "center = \"c\"\nbottom = \"b\"",
         [](const TWidget& w)
         {
             // Center and bottom pieces alone leave sides at 0. The next two rows show a right_top
             // piece and single_set = 1 each raising it.
             const TTiledBG& t = As<TTiledBG>(w);
             EXPECT_TRUE(t.tiles[TILE_CENTER].IsEqual("c"));
             EXPECT_TRUE(t.tiles[TILE_BOTTOM].IsEqual("b"));
             EXPECT_EQ(t.sides, 0);
         }},
        {"tiledBG", "right_top = \"rt\"",
         [](const TWidget& w)
         {
             EXPECT_TRUE(As<TTiledBG>(w).tiles[TILE_RIGHT_TOP].IsEqual("rt"));
             EXPECT_EQ(As<TTiledBG>(w).sides, 1);
         }},
        {"tiledBG", "single_set = 1",
         [](const TWidget& w)
         {
             EXPECT_EQ(As<TTiledBG>(w).single_set, 1);
             EXPECT_EQ(As<TTiledBG>(w).sides, 1);
         }},
        {"tiledBG", "single_set", [](const TWidget& w) { EXPECT_EQ(As<TTiledBG>(w).single_set, 0); }},
        {"dialog", "modal = children",
         [](const TWidget& w) { EXPECT_EQ(As<TDialog>(w).hitMode, DIALOG_HIT_CHILDREN); }},
        {"dialog", "modal = position",
         [](const TWidget& w) { EXPECT_EQ(As<TDialog>(w).hitMode, DIALOG_HIT_POSITION); }},
        {"dialog", "modal = children\nmodal = yes",
         [](const TWidget& w) { EXPECT_EQ(As<TDialog>(w).hitMode, 0); }},
        {"root", "modal = children",
         [](const TWidget& w) { EXPECT_EQ(As<TDialog>(w).hitMode, DIALOG_HIT_SCREEN); }},
        {"dialog",
         "color = 10, 20, 30\nsize_method = 0\nbgCenterTilesX = 300\nbgCenterTilesY = 3\nbackground = \"bg\"",
         [](const TWidget& w)
         {
             // The flag tells a given fill color from none. It is set only with all three numbers,
             // as the row after this one shows. The tile count wraps in 8 bits, 300 - 256 = 44.
             const TDialog& d = As<TDialog>(w);
             EXPECT_EQ(d.fillColor.flag, 1);
             EXPECT_EQ(d.fillColor.r, 10);
             EXPECT_EQ(d.fillColor.b, 30);
             EXPECT_EQ(d.size_method, 0);
             EXPECT_EQ(d.bgCenterTilesX, 44);
             EXPECT_EQ(d.bgCenterTilesY, 3);
             EXPECT_TRUE(d.background.IsEqual("bg"));
         }},
        {"dialog", "color = 10, 20", [](const TWidget& w) { EXPECT_EQ(As<TDialog>(w).fillColor.flag, 0); }},
        {"root", "alignBg = center\nalignBgV = bottom\ncolor = 1, 2, 3",
         [](const TWidget& w)
         {
             // The words count from 0 along their axis, so center is 1 and the far edge, here
             // bottom, is 2. The next row shows that the plain number is accepted as well.
             EXPECT_EQ(As<TRoot>(w).alignBg, 1);
             EXPECT_EQ(As<TRoot>(w).alignBgV, 2);
             EXPECT_EQ(As<TRoot>(w).fillColor.g, 2);
         }},
        {"root", "alignBg = 2\nalignBgV = center",
         [](const TWidget& w)
         {
             EXPECT_EQ(As<TRoot>(w).alignBg, 2);
             EXPECT_EQ(As<TRoot>(w).alignBgV, 1);
         }},
        // "//" ends the line even inside quotes.
        {"text", "caption = \"a // b\"",
         [](const TWidget& w) { EXPECT_TRUE(As<TWText>(w).text.caption.IsEqual("a")); }},
        // Only one quote comes off each end.
        {"text", "caption = \"\"quoted\"\"",
         [](const TWidget& w) { EXPECT_TRUE(As<TWText>(w).text.caption.IsEqual("\"quoted\"")); }},
        {"text", "caption = \"a long caption of more than fifty characters, kept whole\"",
         [](const TWidget& w)
         {
             EXPECT_TRUE(As<TWText>(w).text.caption.IsEqual(
                 "a long caption of more than fifty characters, kept whole"));
         }},
        // Keys of other sections are dropped.
        {"text", "file = \"pic\"\nmodal = children\nstep = 3",
         [](const TWidget& w) { EXPECT_EQ(w.width, 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.keyword) + ": " + c.lines);
        SectionFixture f(c.keyword, c.lines);
        // Fatal, because Widget() dereferences this same lookup.
        ASSERT_NE(f.t->GetWidget("w"), nullptr);
        // Confirms that the parser made the type the keyword names, and not another type that
        // happens to have the field being checked.
        EXPECT_EQ(f.Widget().type, GetWidgetTypeByName(c.keyword));
        c.check(f.Widget());
    }
}

// Covers the keys written below a child line. They apply to the child named last, and earlier
// children must stay as they were.
TEST(LayoutProperties, ChildEntryKeysPlaceTheLastEntry)
{
    struct Case
    {
        const char* lines;
        const char* context;
    };
    // In the dumps, a= holds the child's own alignment for X and Y, and p= the alignment within
    // the parent. The times in in= and out= are scaled by 256: "out = 2, 0.25" gives 512 and 64. A
    // lone "position = 10" is dropped for want of a second number. The word centered sets X to 0
    // and p to 1 under any key, even over an earlier 30. A word from the other axis, such as
    // "alignY = right", reads as 0.
    const Case cases[] = {
        {"position = 10", "c @0,0 a=0,0 p=0,0 in=0/0/0 out=0/0/0"},
        {"position = centered, 40", "c @0,40 a=0,0 p=1,0 in=0/0/0 out=0/0/0"},
        {"position = 30, 40\nanything = centered", "c @0,40 a=0,0 p=1,0 in=0/0/0 out=0/0/0"},
        {"position = -4, 4\nalignXInParent = right\nalign = right", "c @-4,4 a=2,0 p=2,0 in=0/0/0 out=0/0/0"},
        {"alignX = center\nalignY = bottom\nalignYInParent = center",
         "c @0,0 a=1,2 p=0,1 in=0/0/0 out=0/0/0"},
        {"alignY = right\nalignXInParent = bottom", "c @0,0 a=0,0 p=0,0 in=0/0/0 out=0/0/0"},
        {"in = 0.5\nout = 2, 0.25", "c @0,0 a=0,0 p=0,0 in=1/128/0 out=1/512/64"},
        {"in =", "c @0,0 a=0,0 p=0,0 in=0/0/0 out=0/0/0"},
        {"position = 70000, 1", "c @4464,1 a=0,0 p=0,0 in=0/0/0 out=0/0/0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines);
        // The second child line starts a new entry without an end for the first. The two ends then
        // close the child block and the dialog, in that order.
        std::unique_ptr<TTemplate> t(ParseLayout(
            std::string("dialog = \"d\"\nchild = \"b\"\nchild = \"c\"\n") + c.lines + "\nend\nend\n"));
        const TDialog& d = As<TDialog>(*t->GetWidget("d"));
        ASSERT_EQ(d.group.children.GetCount(), 2);
        EXPECT_EQ(DumpContext(*d.group.children[1]), c.context);
        // Guards the first child: a key applied to the wrong entry would show here.
        EXPECT_EQ(DumpContext(*d.group.children[0]), "b @0,0 a=0,0 p=0,0 in=0/0/0 out=0/0/0");
    }
}

// Each create, createV2 or destroy line adds a step with its own placement, and an unknown key
// such as remove adds none. A create line without a name still adds a step, with an empty name.
TEST(LayoutProperties, StepLinesAppendOneStepEach)
{
    struct Case
    {
        const char* line;
        const char* dump; // the action's steps
    };
    // After the position, createV2 takes its words as X, X in the parent, Y, Y in the parent. So
    // left, right, center, bottom gives a=0,1 and p=2,2, because the dump groups them by a and p
    // instead. For destroy, the numbers go to the out part, where 0.5 becomes 128.
    const Case cases[] = {
        {"create = \"btn_Continue\", 10",
         "  create btn_Continue | btn_Continue @0,0 a=0,0 p=0,0 in=0/0/0 out=0/0/0\n"},
        {"destroy = \"dlg_failed\"",
         "  destroy dlg_failed | dlg_failed @0,0 a=0,0 p=0,0 in=0/0/0 out=0/0/0\n"},
        {"destroy = \"dlg_failed\", 0, 0.5",
         "  destroy dlg_failed | dlg_failed @0,0 a=0,0 p=0,0 in=0/0/0 out=0/0/128\n"},
        {"create =", "  create  |  @0,0 a=0,0 p=0,0 in=0/0/0 out=0/0/0\n"},
        {"create = \"b\", 1, 2, right, 1", "  create b | b @1,2 a=2,0 p=0,0 in=1/0/0 out=0/0/0\n"},
        // The second form takes numbers only.
        {"createV2 = \"b\", centered, 4, center", "  create b | b @0,4 a=1,0 p=0,0 in=0/0/0 out=0/0/0\n"},
        {"createV2 = \"b\", 1, 2, left, right, center, bottom",
         "  create b | b @1,2 a=0,1 p=2,2 in=0/0/0 out=0/0/0\n"},
        {"remove = \"b\"", ""},
        {"create = \"a\", 1, 2\ndestroy = \"a\"", "  create a | a @1,2 a=0,0 p=0,0 in=0/0/0 out=0/0/0\n  "
                                                  "destroy a | a @0,0 a=0,0 p=0,0 in=0/0/0 out=0/0/0\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::unique_ptr<TTemplate> t(ParseLayout(std::string("action = \"acn\"\n") + c.line + "\nend\n"));
        TAction* action = t->GetAction(CommonString("acn"));
        ASSERT_NE(action, nullptr);
        // Comparing the whole dump also catches a step too many.
        EXPECT_EQ(DumpAction(*action), std::string("action acn\n") + c.dump);
    }
}

TEST(LayoutProperties, BindingsNeedBothItems)
{
    // Only the second onCommand line makes a binding. The first lacks an action, onPress is not a
    // binding key, and the third item on the good line is ignored. The items may be separated by a
    // space alone.
    std::unique_ptr<TTemplate> t(ParseLayout("root = \"r\"\nactions\n"
                                             "onCommand = \"btn_Continue\"\n"
                                             "onCommand = \"btn_a\" \"acn_b\" \"extra\"\n"
                                             "onPress = \"btn_c\", \"acn_d\"\n"
                                             "end\nend\n"));
    EXPECT_EQ(DumpTemplate(*t), "root r\n  on btn_a -> acn_b (600)\n");
}

// Captions come from data files, so they must never reach a printf-style function: a stray %n or
// %x there would read arguments that do not exist.
TEST(LayoutCaption, ValuesAreSubstitutedNeverFormatted)
{
    struct Case
    {
        const char* caption;
        const char* value;
        const char* shown;
    };
    // Only the first placeholder takes the value, whichever of %d, %s, %u or %i it is, so "%d and
    // %d" with 1 gives "1 and %d". A doubled percent after it becomes one: "Loading %d%%" with 42
    // gives "Loading 42%". Other percent signs stay as they are, and a null value counts as empty
    // text.
    const Case cases[] = {
        {"Loading %d%%", "42", "Loading 42%"},
        {"Welcome, %s!", "REX", "Welcome, REX!"},
        {"Level %u", "3", "Level 3"},
        {"%i", "-7", "-7"},
        {"%d and %d", "1", "1 and %d"},
        {"%n%s%x", "v", "%nv%x"},
        {"100%", "1", "100%"},
        {"no value", "1", "no value"},
        {"%s", nullptr, ""},
        {"", "1", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(Text(SubstituteCaption(c.caption, c.value)), c.shown);
    }
    // A null caption gives an empty string instead of being read.
    EXPECT_EQ(SubstituteCaption(nullptr, "1").Length(), 0);
}

} // namespace
