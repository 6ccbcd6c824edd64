// The layout and style files of the demo pack: every section parses with
// keys its type takes, every name they give resolves, and the ids the
// screens look for are there.
#include "BWidget.h"
#include "BitmapFont.h"
#include "LogCapture.h"
#include "ParseUtils.h"
#include "UILayout.h"
#include "XWidget.h"
#include "src/DemoPackTestSupport.h"
#include "src/Widgets/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// These names serve both as paths under ui/iphone and as keys of m_Templates. The style file is
// left out because it is no template and has its own loader.
const char* const kLayoutFiles[] = {"ui_main.txt", "ui_screens.txt", "ui_gameplay.txt", "dorvan_main.txt"};

// Reads the file in binary, so line endings reach the parser as they are on disk. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadDataFile(const std::string& relative)
{
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test the four demo layouts, already parsed by the game's own reader from the source
// tree's data rather than from the built pack.
class DemoLayouts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pairs of file name and content. The game must have them before the reader runs, since
        // the reader gets its text through the game.
        std::vector<std::pair<std::string, std::string>> files;
        for (const char* name : kLayoutFiles)
            files.push_back({name, ReadDataFile(std::string("ui/iphone/") + name)});
        files.push_back({"styles.txt", ReadDataFile("ui/iphone/styles.txt")});
        // A fatal failure in SetUp makes the framework skip the test body, so the tests may take
        // every template to be present.
        ASSERT_TRUE(m_Game.UseLayoutFiles(files));
        CTemplateReader reader;
        for (const char* name : kLayoutFiles)
        {
            // The map takes over the template the reader returns, so it outlives the local reader.
            m_Templates[name].reset(reader.ReadTemplate(&m_Game, CommonString(name)));
            ASSERT_NE(m_Templates[name], nullptr) << name;
        }
    }

    // For names that may cross files, such as the widgets an action step creates. Names that must
    // resolve within one file are looked up in that template directly.
    bool AnyTemplateHasWidget(const CommonString& id) const
    {
        for (const auto& t : m_Templates)
            if (t.second->GetWidget(id.GetDataConst()))
                return true;
        return false;
    }
    bool AnyTemplateHasAction(const CommonString& name) const
    {
        for (const auto& t : m_Templates)
            if (t.second->GetAction(name))
                return true;
        return false;
    }

    // The order of these members matters. The game is built from the folder's path, so the folder
    // comes first, and destruction runs backwards: templates, then the game, then the folder.
    ScratchFolder m_Folder;
    CLayoutTestGame m_Game{m_Folder.Path()};
    std::map<std::string, std::unique_ptr<TTemplate>> m_Templates;
};

// Walks a file by the reader's block rules and reports every line that
// nothing would take, so that a misspelt key cannot go unnoticed.
std::vector<std::string> UntakenLines(const std::string& text)
{
    // The keys accepted below a child line, listed by hand. A key added to the reader for child
    // entries has to be added here too, or layouts that use it are reported. The widgets' own keys
    // need no list, because they are tried on a real widget.
    static const std::set<std::string> childKeys = {"position",       "align",          "alignX", "alignY",
                                                    "alignXInParent", "alignYInParent", "in",     "out"};
    std::vector<std::string> untaken;
    std::unique_ptr<CMemoryFile> file = TextFile(text);
    // State 0 is outside any section, 1 inside a widget section and 2 inside an action. The type
    // is that of the section last opened.
    int state = 0, type = 0;
    bool inChild = false, inActions = false;
    TLayoutString line, key, value;
    while (Parser::GetNextLine(file.get(), line))
    {
        // Copied before the line is split, so the report shows the line as it was read.
        const std::string shown = line.GetData();
        if (line == "end")
        {
            // An end closes the innermost open block. In a dialog with a child, the first end
            // leaves the child and the second leaves the dialog. At most one of the two flags is
            // set, because opening either block clears the other.
            if (state == 1 && inChild)
                inChild = false;
            else if (state == 1 && inActions)
                inActions = false;
            else
                state = 0;
            // An end line is never reported itself, only used to keep track of the blocks.
            continue;
        }
        Parser::ReadPropertyFromString(line, key, value);
        bool taken = true;
        if (state == 0)
        {
            // Any word but action opens a widget section, even an unknown one, so the walk stays
            // in step with the ends that follow. An unknown word gives a negative type: the header
            // is reported, and so are its property lines, for which no widget can be made.
            state = key == "action" ? 2 : 1;
            type = GetWidgetTypeByName(key.GetData());
            taken = state == 2 || type >= 0;
            if (value.GetData()[0] != '"')
                taken = false; // the single-section readers need quoted ids
        }
        else if (state == 2)
        {
            taken = key == "create" || key == "createV2" || key == "destroy";
        }
        else if (value == "actions")
        {
            // The word stands alone on its line, which puts it in the value and not in the key.
            // This test and the one for child come before the block checks, so either block can
            // start while the other is still open.
            inActions = true;
            inChild = false;
            taken = type == WIDGET_TYPE_ROOT || type == WIDGET_TYPE_DIALOG;
        }
        else if (key == "child")
        {
            // Another child may follow without an end between them; the flag simply stays set.
            inChild = true;
            inActions = false;
            taken = type == WIDGET_TYPE_ROOT || type == WIDGET_TYPE_DIALOG;
        }
        else if (inActions)
        {
            taken = key == "onCommand";
        }
        else if (inChild)
        {
            taken = childKeys.count(key.GetData()) > 0;
        }
        else
        {
            // A new widget is made for each line, so the answer depends on this key alone and not
            // on what earlier lines have set. SetProperty returns 1 only for a key the type takes,
            // and the null check covers unknown types.
            std::unique_ptr<TWidget> probe(TTemplate::CreateWidget(type));
            taken = probe && probe->SetProperty(key, value) == 1;
        }
        if (!taken)
            untaken.push_back(shown);
    }
    // Catches a missing end, which would otherwise leave every single line looking right.
    if (state != 0)
        untaken.push_back("(file ends inside a section)");
    return untaken;
}

TEST_F(DemoLayouts, EveryLineIsTakenAndEveryHeaderQuoted)
{
    for (const char* name : kLayoutFiles)
    {
        SCOPED_TRACE(name);
        // Compared with an empty list instead of asking for its size, so a failure prints the
        // lines in question.
        EXPECT_EQ(UntakenLines(ReadDataFile(std::string("ui/iphone/") + name)), std::vector<std::string>());
    }
}

// Follows every name a layout gives to the section it points at. Children and backgrounds must be
// in the same file, while actions and the widgets of their steps may be in any of the four.
TEST_F(DemoLayouts, EveryNameResolves)
{
    for (const auto& entry : m_Templates)
    {
        SCOPED_TRACE(entry.first);
        const TTemplate& t = *entry.second;
        // Starts anew for each file, because files may share ids: txt_loading is in both
        // ui_screens.txt and ui_gameplay.txt. Within one file a repeat is a mistake, as the lookup
        // returns the first match and the second section could never be reached.
        std::set<std::string> ids;
        for (int i = 0; i < t.widgets.GetCount(); i++)
        {
            const TWidget& w = *t.widgets[i];
            EXPECT_TRUE(ids.insert(Text(w.id)).second) << "defined twice: " << Text(w.id);
            // Found on its own, as dialogs read single sections.
            std::unique_ptr<TWidget> single(CTemplateReader().ReadWidget(&m_Game, entry.first.c_str(),
                                                                         ("\"" + Text(w.id) + "\"").c_str()));
            // The id was passed with its quotes, the form in which the header has it. Equal types
            // show that reading one section finds the same one as reading the whole file.
            EXPECT_TRUE(single && single->type == w.type) << Text(w.id);
            // Matches roots as well, since they are dialogs by class, so their children and
            // bindings are checked here too.
            const TDialog* dialog = dynamic_cast<const TDialog*>(&w);
            if (!dialog)
                continue;
            // A dialog finds its children and background in its own file.
            if (dialog->background.Length())
            {
                EXPECT_NE(t.GetWidget(dialog->background.GetDataConst()), nullptr)
                    << Text(dialog->background);
            }
            for (int c = 0; c < dialog->group.children.GetCount(); c++)
                EXPECT_NE(t.GetWidget(dialog->group.children[c]->name.GetDataConst()), nullptr)
                    << Text(w.id) << " child " << Text(dialog->group.children[c]->name);
            for (int c = 0; c < dialog->group.commands.GetCount(); c++)
            {
                const ChildAction& binding = *dialog->group.commands[c];
                // The back action is exempt: a binding may name it although no layout defines an
                // action section for it.
                if (!binding.action.IsEqual(gc_strBackActionId))
                {
                    EXPECT_TRUE(AnyTemplateHasAction(binding.action)) << Text(binding.action);
                }
            }
        }
        for (int a = 0; a < t.actions.GetCount(); a++)
        {
            const TAction& action = *t.actions[a];
            // An action without steps parses without complaint, so it is caught here.
            EXPECT_GT(action.steps.GetCount(), 0) << Text(action.name);
            // A step may create or destroy a widget that another file defines, so all the
            // templates are searched.
            for (int s = 0; s < action.steps.GetCount(); s++)
                EXPECT_TRUE(AnyTemplateHasWidget(action.steps[s]->name)) << Text(action.steps[s]->name);
            std::unique_ptr<TAction> single(CTemplateReader().ReadAction(
                &m_Game, CommonString(entry.first.c_str()), ("\"" + Text(action.name) + "\"").c_str()));
            // Equal step counts show that reading the action alone stops at the right end and
            // loses no step.
            EXPECT_TRUE(single && single->steps.GetCount() == action.steps.GetCount()) << Text(action.name);
        }
    }
}

// Lists the ids that code asks for by name. A layout that renames one still parses and resolves
// within itself, so only a list like this one notices the change.
TEST_F(DemoLayouts, TheScreensFindTheirIds)
{
    struct Case
    {
        // Must be one of kLayoutFiles. Indexing the map with another name would insert an empty
        // pointer, which the loop then dereferences.
        const char* file;
        std::vector<const char*> widgets;
        std::vector<const char*> actions;
    };
    std::vector<const char*> keyboard;
    static std::vector<std::string> keys;
    // Builds btn_A to btn_Z, the letter keys of the name entry.
    for (char c = 'A'; c <= 'Z'; c++)
        keys.push_back(std::string("btn_") + c);
    // Runs only after keys is complete. The pointers lead into its strings, and adding more could
    // move them and leave the pointers dangling.
    for (const std::string& k : keys)
        keyboard.push_back(k.c_str());
    // Case matters in these ids: ui_screens.txt has pb_loading and ui_gameplay.txt has pb_Loading,
    // and tuner_sound and tuner_Sound differ in the same way. The lookup does not fold case, so
    // copying an id from one file's row to another's can fail.
    const Case cases[] = {
        {"ui_screens.txt",
         {"root_loader", "txt_loading", "pb_loading", "root_location_sel", "root_minigame_sel",
          "root_survival_sel", "dlg_location_sel", "btn_loc_menu", "btn_Continue", "btn_ConfirmNewGameOk",
          "root_about", "btn_CreditsClose"},
         {"acn_show_have_resume"}},
        {"ui_main.txt",
         {"root_startmenu",   "dlg_startmenu",    "btn_PlayCampaign", "btn_hide_worm",  "txt_Welcome",
          "dlg_EnterName",    "btn_Space",        "btn_BkSpace",      "btn_NameOk",     "txt_Name",
          "dlg_QuitConfirm",  "btn_QuitYes",      "tuner_sound",      "tuner_music",    "txt_sound_volume",
          "txt_music_volume", "dlg_LeaderBoards", "btn_LeaderPrev",   "btn_LeaderNext", "btn_GC_Leader"},
         {"acn_ShowEditName", "acnConfirmQuit", "acn_main_2_leaderboards"}},
        {"ui_main.txt", keyboard, {}},
        {"dorvan_main.txt", {}, {"acn_OnSoundOptions", "acn_OnSoundOptionsNoLibrary"}},
        {"ui_gameplay.txt",
         {"root_LoadLoc_1",
          "root_LoadLoc_2",
          "root_LoadLoc_3",
          "root_LoadLoc_4",
          "root_LoadLoc_Dash",
          "root_LoadLoc_Crates",
          "root_LoadLoc_Survival",
          "root_LoadLoc_Countdown",
          "txt_loading",
          "pb_Loading",
          "root_GAMEPLAY",
          "btn_GameplayMenu",
          "btn_upgrade_avail",
          "dlg_GameplayMenu",
          "btn_GameplayMenuResume",
          "btn_GameplayMenuReturnToMap",
          "btn_GameplayMenuMain",
          "btn_GameplayMenuSoundOptions",
          "dlg_MiniGameMenu",
          "dlg_failed",
          "txt_failed_your_score_val",
          "txt_failed_high_score_name",
          "txt_failed_high_score_val",
          "btn_failed_restart",
          "btn_ViewScores",
          "dlg_complete",
          "btn_restart",
          "dlg_upgrades",
          "img_upgrade_dummy0",
          "img_upgrade_dummy1",
          "img_upgrade_dummy2",
          "txt_curr_upgrade_0",
          "txt_curr_upgrade_4",
          "txt_upgrade_explain_1",
          "txt_upgrade_explain_2",
          "txt_or",
          "btn_upgrades_skip",
          "btn_upgrade_0",
          "btn_upgrade_1",
          "btn_upgrade_2",
          "btn_upgrade_3",
          "btn_upgrade_4",
          "tuner_Sound",
          "tuner_Music",
          "txt_SoundVolumePercent",
          "txt_MusicVolumePercent"},
         {"acn_OnGameplayMenu", "acn_OnMiniGameMenu", "acn_show_failed", "acn_ShowComplete",
          "acn_show_upgrades", "acn_OnSoundOptions", "acn_OnSoundOptionsNoLibrary"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const TTemplate& t = *m_Templates[c.file];
        // These checks are not fatal, so one run lists every missing id.
        for (const char* id : c.widgets)
            EXPECT_NE(t.GetWidget(id), nullptr) << id;
        for (const char* name : c.actions)
            EXPECT_NE(t.GetAction(CommonString(name)), nullptr) << name;
    }
    // Kind 5 does not exist; its button must not either.
    EXPECT_EQ(m_Templates["ui_gameplay.txt"]->GetWidget("btn_upgrade_5"), nullptr);
    // Play stands still while the play root has a dialog child.
    const TDialog& play =
        dynamic_cast<const TDialog&>(*m_Templates["ui_gameplay.txt"]->GetWidget("root_GAMEPLAY"));
    // Compares the type field and not the class, because a cast to TDialog would accept roots too.
    // The lookup is dereferenced directly, so each child has to be defined in this same file.
    for (int i = 0; i < play.group.children.GetCount(); i++)
        EXPECT_NE(
            m_Templates["ui_gameplay.txt"]->GetWidget(play.group.children[i]->name.GetDataConst())->type,
            WIDGET_TYPE_DIALOG);
    // Rectangle buttons are hit on their size.
    for (const char* id :
         {"btn_GameplayMenu", "btn_upgrade_avail", "img_upgrade_dummy0", "img_upgrade_dummy2"})
        EXPECT_GT(m_Templates["ui_gameplay.txt"]->GetWidget(id)->width, 0) << id;
    EXPECT_GT(m_Templates["ui_main.txt"]->GetWidget("btn_hide_worm")->width, 0);
}

// Ties the styles to both sides: the fonts that are asked for by id, and the style names the
// layouts use.
TEST_F(DemoLayouts, StyleFileNamesTheGamesFontsAndEveryStyleInUse)
{
    CUILayout layout(&m_Game);
    ASSERT_EQ(layout.LoadFromUILayoutFile(m_Game.GetUIDirectory() + CommonString("styles.txt")), 1);
    for (const char* id : {"FontBig", "FontButton", "FontGameplay", "FontDialog"})
        EXPECT_NE(layout.GetFontById(CommonString(id)), nullptr) << id;
    ASSERT_NE(layout.GetDefaultFont(), nullptr);
    ASSERT_NE(layout.GetDefaultStyle(), nullptr);
    // Every style has to name a font the same file defines, whether or not a layout uses the
    // style.
    for (int i = 0; i < layout.styleCount; i++)
        EXPECT_NE(layout.GetFontById(layout.styles[i]->fontId), nullptr) << Text(layout.styles[i]->id);

    for (const auto& entry : m_Templates)
        for (int i = 0; i < entry.second->widgets.GetCount(); i++)
        {
            const TWidget* w = entry.second->widgets[i];
            // Stays null for widgets without text. The two casts cover all that carry one:
            // multi-line and info texts are TWText, and check boxes are buttons.
            const TextDesc* text = nullptr;
            if (auto* t = dynamic_cast<const TWText*>(w))
                text = &t->text;
            else if (auto* b = dynamic_cast<const TButton*>(w))
                text = &b->text;
            // A text may leave its style out, so only names actually given are looked up.
            if (text && text->style.Length())
            {
                EXPECT_NE(layout.GetStyleById(text->style), nullptr) << entry.first << " " << Text(w->id);
            }
        }
}

// The style file of the built pack names fonts the pack holds: each loads
// the way the game loads them, from the images directory, and binds.
TEST(DemoPackStyles, EveryFontOfTheStyleFileLoadsFromTheBuiltPack)
{
    const std::string module = std::string(TEST_BUILD_DIR) + "/data/";
    CFileTestGame game(module);
    game.m_bUseResourcePacks = true;
    ASSERT_EQ(game.UsePack(module + "_game_iphone.pak"), 1);
    CUILayout layout(&game);
    ASSERT_EQ(layout.LoadFromUILayoutFile(game.GetModuleDirectory() + CommonString("ui\\iphone\\styles.txt")),
              1);
    // Keeps the loop below from passing on a style file that lost its fonts.
    ASSERT_GE(layout.fontCount, 5);
    for (int i = 0; i < layout.fontCount; i++)
    {
        UILayout_FontData& entry = *layout.fonts[i];
        SCOPED_TRACE(Text(entry.id));
        // Held here until its checks have passed, so a fatal failure on the way still frees the
        // font. Only then is it released into the layout's entry.
        std::unique_ptr<CBitmapFontText> font(new CBitmapFontText(&game));
        ASSERT_EQ(font->LoadFont((game.GetImagesDirectory() + entry.file).GetDataConst()), 1);
        EXPECT_GT(font->GetCharHeight(), 8);
        entry.font = font.release();
    }
    // Has to run after every entry has its font, since it copies those pointers into the styles.
    // Run earlier, the styles would not get the fonts loaded above.
    layout.PrepareFontPointersForStyles();
    // Compares the pointers themselves: each style shares the font of its entry and has no copy of
    // its own.
    for (int i = 0; i < layout.styleCount; i++)
        EXPECT_EQ(layout.styles[i]->font, layout.GetFontById(layout.styles[i]->fontId)->font);
}

// Every picture the demo layouts show comes from the built pack: each
// named sprite set is defined and loads, with the frames its widget picks
// (three button states, nine panel tiles, the progress bar's frames), and
// each image file loads, in 1x and in 2x mode.
TEST_F(DemoLayouts, EverySpriteSetAndImageTheyNameLoadsFromTheBuiltPack)
{
    // One picture to load and how many frames it must have. Either image or set is used, never
    // both, and the load loop tells them apart by whether image is null.
    struct Need
    {
        std::string widget;
        ImageDesc* image; // a widget's picture, or null for a named set
        std::string set;
        int frames; // the frames the widget picks from it
    };
    // Collected once and loaded in both modes. The image pointers lead into the fixture's
    // templates, which live as long as the test.
    std::vector<Need> needs;
    for (const auto& entry : m_Templates)
        for (int i = 0; i < entry.second->widgets.GetCount(); i++)
        {
            TWidget* w = entry.second->widgets[i];
            // File name and widget id together, since ids can repeat between files.
            const std::string id = entry.first + " " + Text(w->id);
            // Check boxes come before buttons in this chain because they are buttons too. Tested
            // later, they would be taken as three-state buttons and their checked picture would be
            // missed.
            if (auto* c = dynamic_cast<TCheckBox*>(w))
            {
                needs.push_back({id, &c->image, "", 1});
                needs.push_back({id, &c->checkedImage, "", 1});
            }
            else if (auto* b = dynamic_cast<TButton*>(w))
            {
                // Buttons show one frame each of a shared set, or their states.
                needs.push_back({id, &b->image, "", b->image.frame > 0 ? b->image.frame + 1 : 3});
            }
            else if (auto* img = dynamic_cast<TImage*>(w))
            {
                // Frames count from 0, so a widget that shows frame 3 needs a set of at least 4.
                needs.push_back({id, &img->image, "", img->image.frame + 1});
            }
            else if (auto* p = dynamic_cast<TProgress*>(w))
            {
                needs.push_back({id, &p->emptyImage, "", p->emptyImage.frame + 1});
                needs.push_back({id, &p->fullImage, "", p->fullImage.frame + 1});
            }
            else if (auto* t = dynamic_cast<TTuner*>(w))
            {
                // A slider names its sets directly, with no picture description, so the name is
                // stored and image stays null.
                for (const CommonString* name : {&t->tunerId, &t->fullId, &t->handleId})
                    needs.push_back({id, nullptr, Text(*name), 1});
            }
            else if (auto* bg = dynamic_cast<TTiledBG*>(w))
            {
                for (int k = 0; k < TILE_COUNT; k++)
                    if (bg->tiles[k].Length())
                        needs.push_back({id, nullptr, Text(bg->tiles[k]), bg->single_set ? TILE_COUNT : 1});
            }
        }
    // Rectangle buttons and placeholders name no picture.
    needs.erase(std::remove_if(needs.begin(), needs.end(),
                               [](const Need& n) {
                                   // The null test comes first because sets given by name have no
                                   // picture to look at. Those entries always stay in the list.
                                   return n.image && n.image->set.Length() == 0 &&
                                          n.image->file.Length() == 0;
                               }),
                needs.end());
    // Makes sure the walk above found pictures at all, since an empty list would pass every check
    // below.
    ASSERT_GE(needs.size(), 40u);

    for (bool twoX : {false, true})
    {
        SCOPED_TRACE(twoX ? "2x" : "1x");
        // A new game for each pass, so nothing loaded in 1x mode can stand in for a 2x picture.
        // The mode is set before the sprite sets are added.
        CDemoPackGame game;
        ASSERT_TRUE(game.m_bOpened);
        game.Set2xMode(twoX);
        // The result is text, and an empty one means no complaint. A failure prints what it says.
        ASSERT_EQ(game.AddAllSpriteSets(), "");
        for (const Need& need : needs)
        {
            SCOPED_TRACE(need.widget + " " +
                         (need.image ? Text(need.image->set) + Text(need.image->file) : need.set));
            // One holder for each picture, gone at the end of its round and so before
            // DestroySpriteSets runs.
            ContainedSpriteSet holder;
            if (need.image)
            {
                ASSERT_EQ(LoadSpriteSetFromImageData(&game, &holder, need.image), 1);
            }
            else
            {
                ASSERT_EQ(LoadNamedSpriteSet(&game, &holder, CommonString(need.set.c_str()), 0), 1);
            }
            ASSERT_NE(holder.spriteSet, nullptr);
            // More frames than needed are fine, as several widgets may share a set and each use a
            // part of it.
            EXPECT_GE(holder.FrameCount(), need.frames);
            // The count alone does not prove that each frame has a bitmap, so every frame the
            // widget can show is fetched.
            for (int f = 0; f < need.frames; f++)
                EXPECT_NE(holder.BitmapAt(f), nullptr) << "frame " << f;
        }
        game.m_pManager->DestroySpriteSets();
    }
}

// A data author who breaks a layout hears which file and what, in one line;
// the demo layouts as they are say nothing.
TEST(DemoLayoutDamage, ADamagedLayoutIsNamedInOneLine)
{
    const std::string original = ReadDataFile("ui/iphone/ui_main.txt");
    // An unreadable file gives an empty string, so it is caught here, before the edits below
    // search in it.
    ASSERT_FALSE(original.empty());
    std::string misspelt = original;
    // Swaps two letters, so the length stays at 6 and the rest of the text is untouched. Should
    // the header ever be renamed, find returns npos and replace throws, which fails the test
    // instead of leaving the text undamaged.
    misspelt.replace(misspelt.find("dialog = \"dlg_startmenu\""), 6, "dialgo");
    const size_t lastEnd = original.rfind("end");
    ASSERT_NE(lastEnd, std::string::npos);
    // Drops the last end and whatever follows it, so the final section is never closed.
    const std::string cut = original.substr(0, lastEnd);
    struct Case
    {
        const char* name;
        bool packed;
        std::string text;
        const char* said; // after the path; null for silence
    };
    // Damage inside a file still gives a template, with the misspelt section read as a root. Only
    // the file that is not there gives none.
    const Case cases[] = {
        {"as shipped", true, original, nullptr},
        {"misspelt section word", true, misspelt,
         ": \"dialgo\" is no section type; the section \"dlg_startmenu\" is read as a root"},
        {"last end missing", true, cut, ": the file ends inside the section"},
        {"not in the pack", false, "", ": layout file not found"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        CLayoutTestGame game(folder.Path());
        // The style file is always present, so the layout file is the only thing that can be
        // missing.
        std::vector<std::pair<std::string, std::string>> files = {{"styles.txt", "font: a\n"}};
        if (c.packed)
            files.push_back({"ui_main.txt", c.text});
        ASSERT_TRUE(game.UseLayoutFiles(files));
        const std::string path = Text(game.GetUIDirectory()) + "ui_main.txt";
        // Starts after the game is set up, so only what the reader says is counted.
        ScopedLogCapture log;
        CTemplateReader reader;
        std::unique_ptr<TTemplate> layout(reader.ReadTemplate(&game, CommonString("ui_main.txt")));
        // Packed also tells whether a template is expected, since null comes back only for the
        // absent file.
        EXPECT_EQ(layout != nullptr, c.packed);
        if (!c.said)
        {
            EXPECT_EQ(log.All(), "");
            continue;
        }
        ASSERT_EQ(log.Lines().size(), 1u) << log.All();
        // Searched for within the line, so text that the log puts before the path does not matter.
        EXPECT_NE(log.Lines()[0].find(path + c.said), std::string::npos) << log.Lines()[0];
    }
}

} // namespace
