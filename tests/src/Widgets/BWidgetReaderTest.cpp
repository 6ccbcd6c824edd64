/*
 * Checks the reader that turns layout text into a tree of widgets and actions. Most tests parse a
 * text and compare a printed dump of the result, so a change in nesting, order or numbers shows as
 * a text difference. The same reader can also pull a single widget or action out of a file by its
 * quoted id, with stricter header matching than the full read. Parsed objects belong to the
 * caller, which is why they go straight into smart pointers. A null result means that nothing
 * could be read or found, while a file without sections gives an empty template.
 */
#include "BWidget.h"
#include "src/Widgets/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// One file that walks every block rule of the reader.
const char* const kFixture =
    "// the start screen\n"
    "root = \"root_main\"\n"
    "  background = \"img_bg\"\n"
    "  child = \"dlg_menu\"\n"
    "    position = centered, 40\n"
    "    align = center\n"
    "  end\n"
    "  child = \"btn_a\"\n"
    "  child = \"btn_b\"\n" // starts the next entry at once
    "    position = 10, 20\n"
    "    in = 0, 0.5\n"
    "  end\n"
    "  actions\n"
    "    onCommand = \"btn_a\", \"acn_open\"\n"
    "    onCommand = \"dlg_menu\", \"acn_open\"   // makes the menu undoable\n"
    "  end\n"
    "end\n"
    "dialog = \"dlg_menu\"\n"
    "  background = \"bg_panel\"\n"
    "  caption = actions\n" // opens the sub-list, sets no caption
    "    onCommand = \"btn_b\", \"actionBack\"\n"
    "  end\n"
    "end\n"
    "button = btn_plain\n" // unquoted id
    "  caption = \"Play\"\n"
    "  child = \"btn_ignored\"\n" // no children outside roots and dialogs
    "    position = 1, 2\n"
    "  end\n"
    "end\n"
    "root_bare\n" // a bare word opens a root
    "end\n"
    "end\n" // at top level: nothing
    "image = \"img_open\"\n"
    "  file = \"pic\", 2\n"
    "text = \"txt_swallowed\"\n" // the image's end is missing
    "  caption = \"lost\"\n"
    "end\n"
    "action = \"acn_open\"\n"
    "  destroy = \"dlg_menu\", 1, 0.3\n"
    "  create = \"dlg_menu\", centered, 10, center, 1, 0, 0.25, 1, 0.5\n"
    "  createV2 = \"btn_a\", 5, 6, right, center, bottom, center, 1, 0.1, 0.2, 1, 0.3\n"
    "  bogus = \"x\"\n"
    "end\n";

// Covers the block rules together, so one wrongly matched end shifts what follows and breaks the
// dump.
TEST(TemplateReader, FixtureParsesIntoTheExpectedTree)
{
    // In the fixture btn_b starts while btn_a is open, so a single end serves both. The image has
    // no end of its own: the text header and its caption fall inside the image, and the next end
    // closes it. The unknown step in the action is skipped.
    std::unique_ptr<TTemplate> t(ParseLayout(kFixture));
    ASSERT_NE(t, nullptr);
    // Seconds are 24.8: 0.5 = 128, 0.3 = 77, 0.25 = 64, 0.1 = 26, 0.2 = 51.
    const char* const expected = "root root_main\n"
                                 "  background img_bg\n"
                                 "  child dlg_menu @0,40 a=1,0 p=1,0 in=0/0/0 out=0/0/0\n"
                                 "  child btn_a @0,0 a=0,0 p=0,0 in=0/0/0 out=0/0/0\n"
                                 "  child btn_b @10,20 a=0,0 p=0,0 in=1/0/128 out=0/0/0\n"
                                 "  on btn_a -> acn_open (600)\n"
                                 "  on dlg_menu -> acn_open (600)\n"
                                 "dialog dlg_menu\n"
                                 "  background bg_panel\n"
                                 "  on btn_b -> actionBack (600)\n"
                                 "button btn_plain caption=Play file=\n"
                                 "root root_bare\n"
                                 "image img_open file=pic grid=2x2\n"
                                 "action acn_open\n"
                                 "  destroy dlg_menu | dlg_menu @0,0 a=0,0 p=0,0 in=0/0/0 out=1/0/77\n"
                                 "  create dlg_menu | dlg_menu @0,10 a=1,0 p=1,0 in=1/0/64 out=1/0/128\n"
                                 "  create btn_a | btn_a @5,6 a=2,2 p=1,1 in=1/26/51 out=1/0/77\n";
    // Times are rounded to the nearest 1/256: 0.1 * 256 = 25.6 becomes 26 and 0.2 * 256 = 51.2
    // becomes 51. A centred position shows as coordinate 0 with p=1, as in the menu's @0,40 p=1,0.
    EXPECT_EQ(DumpTemplate(*t), expected);
    // The fixture has two roots; the one that comes first in the file is returned.
    EXPECT_EQ(t->GetFirstRootWidget(), t->GetWidget("root_main"));
    EXPECT_EQ(t->GetWidget("txt_swallowed"), nullptr);
}

TEST(TemplateReader, FileEndingInsideASectionKeepsWhatWasRead)
{
    // Both the child and the dialog are still open when the text ends, and both are kept with the
    // values read so far.
    std::unique_ptr<TTemplate> t(ParseLayout("dialog = \"dlg_x\"\n  child = \"a\"\n    position = 3, 4\n"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(DumpTemplate(*t), "dialog dlg_x\n  child a @3,4 a=0,0 p=0,0 in=0/0/0 out=0/0/0\n");
}

TEST(TemplateReader, ActionWithoutEndTakesTheNextActionsSteps)
{
    // The second header is read as a line inside the open action, so acn_b does not come into
    // being and its create step joins acn_a.
    std::unique_ptr<TTemplate> t(ParseLayout("action = \"acn_a\"\n  destroy = \"x\"\n"
                                             "action = \"acn_b\"\n  create = \"y\"\nend\n"));
    EXPECT_EQ(DumpTemplate(*t), "action acn_a\n"
                                "  destroy x | x @0,0 a=0,0 p=0,0 in=0/0/0 out=0/0/0\n"
                                "  create y | y @0,0 a=0,0 p=0,0 in=0/0/0 out=0/0/0\n");
    // Without a game object there is no place to look for the file, and the readers return null.
    CTemplateReader reader;
    EXPECT_EQ(reader.ReadTemplate(nullptr, CommonString("ui_main.txt")), nullptr);
    EXPECT_EQ(reader.ReadWidget(nullptr, "ui_main.txt", "\"x\""), nullptr);
}

TEST(TemplateReader, HeadersWithAnyOtherKeyOpenRoots)
{
    struct Case
    {
        const char* header;
    };
    // An unknown key such as foo gives a root as well, and a bare word serves as the id itself.
    // Quotes around the id are optional here.
    const Case cases[] = {{"root = \"x\""}, {"foo = \"x\""}, {"x"}, {"root = x"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.header);
        std::unique_ptr<TTemplate> t(ParseLayout(std::string(c.header) + "\nend\n"));
        ASSERT_EQ(t->widgets.GetCount(), 1);
        EXPECT_EQ(t->widgets[0]->type, WIDGET_TYPE_ROOT);
        EXPECT_TRUE(t->widgets[0]->id.IsEqual("x"));
        // The type field could say root while the object is of another class, so the class is
        // checked too.
        EXPECT_EQ(dynamic_cast<TRoot*>(t->widgets[0]) != nullptr, true);
    }
}

TEST(TemplateReader, CommentsAndBlankLinesGiveAnEmptyTemplate)
{
    // The commented-out end and the line of blanks with a carriage return must count as nothing.
    std::unique_ptr<TTemplate> t(ParseLayout("// nothing here\n\n   \r\n// end\n"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->widgets.GetCount(), 0);
    EXPECT_EQ(t->actions.GetCount(), 0);
}

TEST(TemplateReader, ChildLineInsideTheSubListClosesIt)
{
    // The child line closes the sub-list without an end of its own, so the one end that follows
    // closes the child and the size line belongs to the root again.
    std::unique_ptr<TTemplate> t(ParseLayout("root = \"r\"\n"
                                             "  actions\n"
                                             "    onCommand = \"a\", \"b\"\n"
                                             "  child = \"c\"\n"
                                             "    onCommand = \"x\", \"y\"\n" // now a child key: dropped
                                             "  end\n"
                                             "  size = 5, 6\n"
                                             "end\n"));
    // The dump prints children before bindings, although the binding comes first in the text.
    EXPECT_EQ(DumpTemplate(*t), "root r\n"
                                "  child c @0,0 a=0,0 p=0,0 in=0/0/0 out=0/0/0\n"
                                "  on a -> b (600)\n");
    EXPECT_EQ(t->widgets[0]->width, 5);
    EXPECT_EQ(t->widgets[0]->height, 6);
}

// The ids are passed with their quotes and compared in that form, so a header written without
// quotes is not found.
TEST(TemplateReader, SingleSectionReadersMatchOnlyQuotedHeaders)
{
    // One file object serves all lookups, and acn_open near its end must still be found after
    // several that match nothing. A lookup must not depend on where the one before it stopped.
    std::unique_ptr<CMemoryFile> file = TextFile(kFixture);
    CTemplateReader reader;
    struct Case
    {
        const char* quotedId;
        const char* dump; // null: not found
    };
    // The id dlg_menu first appears as a child entry and in a binding; those lines must be passed
    // over until the dialog header.
    const Case widgets[] = {
        // The reading stops at the first "end", here the sub-list's.
        {"\"dlg_menu\"", "dialog dlg_menu\n  background bg_panel\n  on btn_b -> actionBack (600)\n"},
        {"\"img_open\"", "image img_open file=pic grid=2x2\n"},
        {"\"btn_plain\"", nullptr}, // written without quotes
        {"\"btn_a\"", nullptr},     // only a child entry and a binding
        {"\"acn_open\"", nullptr},  // an action header
        {"\"root_bare\"", nullptr}, // a bare word is no keyword
        {"dlg_menu", nullptr},
    };
    for (const Case& c : widgets)
    {
        SCOPED_TRACE(c.quotedId);
        // The reader hands over a new object or null, and the smart pointer takes care of both.
        std::unique_ptr<TWidget> w(reader.ReadWidget(file.get(), c.quotedId));
        if (!c.dump)
        {
            EXPECT_EQ(w, nullptr);
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(DumpWidget(*w), c.dump);
    }
    std::unique_ptr<TAction> action(reader.ReadAction(file.get(), "\"acn_open\""));
    ASSERT_NE(action, nullptr);
    // One destroy and two creates; the unknown line in between the last step and the end is not
    // counted.
    EXPECT_EQ(action->steps.GetCount(), 3);
    EXPECT_TRUE(action->name.IsEqual("acn_open"));
    // The dialog header has the right id but the wrong keyword for an action.
    EXPECT_EQ(std::unique_ptr<TAction>(reader.ReadAction(file.get(), "\"dlg_menu\"")), nullptr);
    EXPECT_EQ(std::unique_ptr<TAction>(reader.ReadAction(file.get(), "acn_open")), nullptr);
}

TEST(TemplateReader, SingleSectionWithoutEndKeepsItsLines)
{
    // The text stops before any end, and the section read so far is still returned.
    std::unique_ptr<CMemoryFile> file = TextFile("button = \"btn_x\"\n  caption = \"Go\"\n  size = 7, 8\n");
    CTemplateReader reader;
    std::unique_ptr<TWidget> w(reader.ReadWidget(file.get(), "\"btn_x\""));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->width, 7);
    // The cast relies on the button keyword having produced a TButton.
    EXPECT_TRUE(static_cast<TButton*>(w.get())->text.caption.IsEqual("Go"));
}

TEST(TemplateReader, ReadsFilesOfTheUIDirectory)
{
    ScratchFolder folder;
    CLayoutTestGame game(folder.Path());
    ASSERT_TRUE(game.UseLayoutFiles({{"ui_main.txt", kFixture}, {"empty.txt", "// none\n"}}));
    CTemplateReader reader;

    std::unique_ptr<TTemplate> t(reader.ReadTemplate(&game, CommonString("ui_main.txt")));
    ASSERT_NE(t, nullptr);
    // Reading from disk through the game's directory must give the same tree as parsing the text
    // directly.
    EXPECT_EQ(DumpTemplate(*t), DumpTemplate(*std::unique_ptr<TTemplate>(ParseLayout(kFixture))));
    // The reader lets go of the finished template, so the caller's pointer is the sole owner and
    // the reader can be used for the next file.
    EXPECT_EQ(reader.m_pTemplate, nullptr);

    std::unique_ptr<TTemplate> empty(reader.ReadTemplate(&game, CommonString("empty.txt")));
    // An existing file without sections gives a template with no widgets, unlike the missing file
    // below, which gives null.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->widgets.GetCount(), 0);

    EXPECT_EQ(std::unique_ptr<TTemplate>(reader.ReadTemplate(&game, CommonString("missing.txt"))), nullptr);
    // This variant takes the path as it stands and does not search the UI directory, so the bare
    // name that worked above is not found.
    EXPECT_EQ(std::unique_ptr<TTemplate>(reader.ReadTemplateAbsolutePath(&game, CommonString("ui_main.txt"))),
              nullptr);

    // The overloads that take a game object find the file by name and then apply the same
    // quoted-id rules.
    std::unique_ptr<TWidget> w(reader.ReadWidget(&game, "ui_main.txt", "\"img_open\""));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->type, WIDGET_TYPE_IMAGE);
    EXPECT_EQ(std::unique_ptr<TWidget>(reader.ReadWidget(&game, "missing.txt", "\"img_open\"")), nullptr);
    std::unique_ptr<TAction> a(reader.ReadAction(&game, CommonString("ui_main.txt"), "\"acn_open\""));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->steps.GetCount(), 3);
}

// A cached template goes with the game object's cache entry.
TEST(TemplateReader, CacheEntryDeletesItsTemplate)
{
    CachedTemplate* entry = new CachedTemplate();
    // The entry becomes the owner of the raw pointer. Holding it in a smart pointer as well would
    // delete the template twice.
    entry->m_pTemplate = ParseLayout(kFixture);
    delete entry; // the leak checker of the sanitizer build watches this
    SUCCEED();
}

} // namespace
