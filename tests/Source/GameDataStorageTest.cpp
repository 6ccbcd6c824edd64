/*
 * Checks how the level storage turns catalogue and level text files into ids, indices and level
 * records, and what it logs when it refuses one. The first group of tests feeds it text held in a
 * game double's file map and watches the list of paths it opens. A catalogue is loaded first,
 * since ids resolve to file names through it, and the records are then read either one by one or
 * for a whole catalogue. A table of small level bodies pins the grammar row by row. The last test
 * runs the same loading chain over the built resource pack and compares each level's positions
 * with the polygons of its layout file.
 */
#include "GameDataStorage.h"

#include "BackgroundObject.h"
#include "LogCapture.h"
#include "MemFile.h"
#include "ObjectCreator.h"
#include "ParseUtils.h"
#include "TextFilesTestGame.h"
#include "WorldTestGame.h"
#include "iPhoneZipFileReader.h"
#include "serializer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

typedef CGameDataStorage::TLevelData TLevelData;
typedef CGameDataStorage::TLevelObjectData TLevelObjectData;

// A level is accepted only with exactly one object of type worm, so test levels append this block
// to be complete. Its type goes to a field of the object record, and the other three keys become
// the three properties that the "defaults" row counts.
const char* const WORM_BLOCK = "Object: player\n"
                               "type: worm\n"
                               "position: 0, -50\n"
                               "direction: 1, 0\n"
                               "segments_number: 10\n"
                               "ObjectEnd\n";

// Null and empty strings both come out as "", because building a std::string from a null pointer
// is undefined. A test that must tell null apart, as for an index out of range, compares
// GetDataConst() itself.
std::string Str(const CommonString& s)
{
    return s.Length() > 0 ? std::string(s.GetDataConst()) : std::string();
}

// The fractions used in the tests, such as 120.5 and -40.25, are exact in 16.16, so results can be
// compared with EXPECT_EQ and need no tolerance.
FIXED_FLOAT_16 Units(double v)
{
    return FIXED_FLOAT_16::FromDouble(v);
}

class GameData : public ::testing::Test
{
protected:
    // Writing a name again replaces the text, which lets a test change a file underneath a storage
    // that has already read it. The key must equal the path the storage opens, backslashes and
    // extension included.
    void SetFile(const std::string& name, const std::string& text)
    {
        m_Game.m_Files["Data\\Levels\\" + name + ".txt"] = text;
    }
    // A catalogue of the given "Level:" lines whose levels all exist.
    void SetCatalogue(const std::string& name, const std::vector<std::string>& files)
    {
        // Id, file name and the name on the level's own "Level:" line are all the same word here,
        // so a test can compare a record's name with the id it asked for. Tests that need id and
        // file to differ write their catalogue with SetFile.
        std::string text;
        for (const std::string& file : files)
        {
            text += "Level: " + file + ", " + file + "\n";
            SetFile(file, "Level: " + file + "\n" + WORM_BLOCK + "LevelEnd\n");
        }
        SetFile(name, text);
    }

    // Declared before the storage, which takes its address: members are built in this order and
    // destroyed in reverse, so the game outlives the storage. GoogleTest makes a new fixture for
    // each test, so neither carries anything over.
    CTextFilesGame m_Game;
    CGameDataStorage m_Store{&m_Game};
};

// ---------------------------------------------------------------- catalogues

TEST_F(GameData, CatalogueLinesGiveEntriesInFileOrder)
{
    typedef std::vector<std::pair<std::string, std::string>> TEntries;
    struct Case
    {
        const char* text;
        int result;
        TEntries entries; // id, and the file its level is read from
    };
    // Quotes keep commas and blanks inside one item, "=" and blanks separate items as well, a
    // third item is dropped and missing items are empty. A key other than the exact word "Level"
    // ends the read with 0 but keeps the entries before it: "Level: a", "Levels: b", "Level: c"
    // leaves only a. An empty catalogue is a success with no entries.
    const Case cases[] = {
        {"Level: a, fa\n\n// a comment\nLevel: b, fb\n   \nLevel: c, fc\n",
         1,
         {{"a", "fa"}, {"b", "fb"}, {"c", "fc"}}},
        {"Level: \"a b, c\", \"file x\"\n", 1, {{"a b, c", "file x"}}},
        {"Level: a, b, c\n", 1, {{"a", "b"}}},
        {"Level: a\n", 1, {{"a", ""}}},
        {"Level\n", 1, {{"", ""}}},
        {"Level=a fa\n", 1, {{"a", "fa"}}},
        {"Level: a, fa\nLevels: b, fb\nLevel: c, fc\n", 0, {{"a", "fa"}}},
        {"level: a, fa\n", 0, {}},
        {"Level: a, fa\nLevelEnd\n", 0, {{"a", "fa"}}},
        {"", 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // One storage serves all the rows, so each load also has to drop the entries of the row
        // before; leftovers would show up in the comparison below.
        SetFile("levels", c.text);
        EXPECT_EQ(m_Store.LoadLevelsList("levels"), c.result);
        TEntries entries;
        for (int i = 0; i < m_Store.GetNumLevelsTotal(); i++)
        {
            const std::string id = Str(m_Store.GetLevelIdAt(i));
            // The file name of an entry is seen only through the path opened for it, so the list
            // is emptied before each lookup.
            m_Game.m_Opened.clear();
            TLevelData record;
            // The result is ignored on purpose: files such as fa were not created, and the attempt
            // to open them is all that is needed.
            m_Store.LoadLevelInfo(id.c_str(), record);
            // No open, or more than one, becomes "?", which matches no expected file name.
            const std::string opened = m_Game.m_Opened.size() == 1 ? m_Game.m_Opened[0] : "?";
            const std::string folder = "Data\\Levels\\";
            // Cuts the folder and the four characters of ".txt". "Data\Levels\fa.txt" has 18
            // characters and the folder 12, so 18 - 12 - 4 = 2 remain, "fa". An entry without a
            // file gives 16 - 12 - 4 = 0, the empty name in the table.
            entries.push_back({id, opened.substr(0, folder.size()) == folder
                                       ? opened.substr(folder.size(), opened.size() - folder.size() - 4)
                                       : opened});
        }
        EXPECT_EQ(entries, c.entries);
    }
}

TEST_F(GameData, RefusedCatalogueLogsTheFileTheLineAndWhy)
{
    SetFile("levels", "Level: a, fa\n// note\n\nLevels: b, fb\n");
    ScopedLogCapture log;
    EXPECT_EQ(m_Store.LoadLevelsList("levels"), 0);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.All().find("Data\\Levels\\levels.txt: line 4 \"Levels: b, fb\""), std::string::npos)
        << log.All();
    // The entry read before the refused line stays in the list although the load returned 0.
    EXPECT_EQ(m_Store.GetNumLevelsTotal(), 1);
}

TEST_F(GameData, MissingCatalogueFailsEmptyAndSaysSo)
{
    SetCatalogue("levels", {"a", "b"});
    // Two entries are loaded first, so that the failed load has something to clear; on a fresh
    // storage a count of 0 would prove nothing.
    ASSERT_EQ(m_Store.LoadLevelsList("levels"), 1);
    ScopedLogCapture log;
    EXPECT_EQ(m_Store.LoadLevelsList("nothing"), 0);
    EXPECT_EQ(m_Store.GetNumLevelsTotal(), 0);
    EXPECT_NE(log.All().find("Data\\Levels\\nothing.txt: not found"), std::string::npos) << log.All();
}

TEST_F(GameData, LookupsAnswerByCatalogue)
{
    SetCatalogue("levels", {"level1", "level2"});
    SetCatalogue("minigames", {"dash", "crates", "countdown"});
    SetCatalogue("survival_levels", {"s1", "s2", "s3"});
    // Each list is loaded before its records, because the record pass walks the entries of the
    // list.
    ASSERT_EQ(m_Store.LoadLevelsList("levels"), 1);
    ASSERT_EQ(m_Store.LoadLevelsInfo(), 1);
    ASSERT_EQ(m_Store.LoadMiniGameLevelsList("minigames"), 1);
    ASSERT_EQ(m_Store.LoadMiniGameLevelsInfo(), 1);
    ASSERT_EQ(m_Store.LoadSurvivalLevelsList("survival_levels"), 1);
    ASSERT_EQ(m_Store.LoadSurvivalLevelsInfo(), 1);

    EXPECT_EQ(m_Store.GetNumLevelsTotal(), 2);
    EXPECT_EQ(m_Store.GetNumMiniGameLevelsTotal(), 3);
    EXPECT_EQ(m_Store.GetNumSurvivalLevelsTotal(), 3);
    EXPECT_EQ(Str(m_Store.GetLevelIdAt(1)), "level2");
    EXPECT_EQ(Str(m_Store.GetMiniGameLevelIdAt(2)), "countdown");
    EXPECT_EQ(Str(m_Store.GetSurvivalLevelIdAt(0)), "s1");
    // Both sides of the range are tried: a negative index, and the count itself, which is one past
    // the last entry. The pointer is compared because Str() would hide the difference between null
    // and empty.
    EXPECT_EQ(m_Store.GetLevelIdAt(-1).GetDataConst(), nullptr);
    EXPECT_EQ(m_Store.GetLevelIdAt(m_Store.GetNumLevelsTotal()).GetDataConst(), nullptr);
    EXPECT_EQ(m_Store.GetMiniGameLevelIdAt(3).GetDataConst(), nullptr);
    EXPECT_EQ(m_Store.GetSurvivalLevelIdAt(-5).GetDataConst(), nullptr);

    EXPECT_EQ(m_Store.GetIndexOfLevel("level2"), 1);
    // Campaign and survival levels share one index space in which survival starts at 100, so s3 at
    // position 2 answers 102. Mini-games are not part of it: crates gives -1 here and has its own
    // lookup.
    EXPECT_EQ(m_Store.GetIndexOfLevel("s3"), 102);
    EXPECT_EQ(m_Store.GetIndexOfLevel("crates"), -1);
    EXPECT_EQ(m_Store.GetIndexOfLevel("nothing"), -1);
    EXPECT_EQ(m_Store.GetIndexOfMiniGameLevel("crates"), 1);
    EXPECT_EQ(m_Store.GetIndexOfMiniGameLevel("level1"), -1);

    // Unlike the index lookups, the record lookup covers all three catalogues with one call.
    for (const char* id : {"level1", "level2", "dash", "crates", "countdown", "s1", "s2", "s3"})
    {
        const TLevelData* record = m_Store.GetLevelInfo(id);
        ASSERT_NE(record, nullptr) << id;
        EXPECT_EQ(Str(record->name), id);
    }
    EXPECT_EQ(m_Store.GetLevelInfo("nothing"), nullptr);
}

TEST_F(GameData, DuplicateIdsAnswerWithTheLastEntry)
{
    // The two display names differ so that the record shows which file it was read from.
    SetFile("first", std::string("Level: first\ndisplay_name: First\n") + WORM_BLOCK + "LevelEnd\n");
    SetFile("second", std::string("Level: second\ndisplay_name: Second\n") + WORM_BLOCK + "LevelEnd\n");
    SetFile("levels", "Level: dup, first\nLevel: dup, second\n");
    ASSERT_EQ(m_Store.LoadLevelsList("levels"), 1);
    m_Game.m_Opened.clear();
    ASSERT_EQ(m_Store.LoadLevelsInfo(), 1);
    // Both records come from the first entry's file.
    EXPECT_EQ(m_Game.m_Opened,
              std::vector<std::string>({"Data\\Levels\\first.txt", "Data\\Levels\\first.txt"}));
    // The two lookups resolve a duplicate differently. The index search answers with the last
    // entry, 1, while the id is turned into a file name by the first entry, so the record in slot
    // 1 still holds "First".
    EXPECT_EQ(m_Store.GetIndexOfLevel("dup"), 1);
    ASSERT_NE(m_Store.GetLevelInfo("dup"), nullptr);
    EXPECT_EQ(Str(m_Store.GetLevelInfo("dup")->display_name), "First");
}

TEST_F(GameData, AnIdInTwoCataloguesReadsTheCampaignFile)
{
    SetCatalogue("levels", {"shared"});
    SetFile("minigames", "Level: shared, other\n");
    // This file is valid as well, so the load would succeed with either one; only the opened path
    // shows which catalogue resolved the id.
    SetFile("other", std::string("Level: other\n") + WORM_BLOCK + "LevelEnd\n");
    ASSERT_EQ(m_Store.LoadLevelsList("levels"), 1);
    ASSERT_EQ(m_Store.LoadMiniGameLevelsList("minigames"), 1);
    m_Game.m_Opened.clear();
    ASSERT_EQ(m_Store.LoadMiniGameLevelsInfo(), 1);
    EXPECT_EQ(m_Game.m_Opened, std::vector<std::string>({"Data\\Levels\\shared.txt"}));
}

TEST_F(GameData, ShorterCatalogueHidesEveryRecordUntilItsRecordsAreRead)
{
    SetCatalogue("levels", {"a", "b", "c"});
    SetCatalogue("short", {"a"});
    SetCatalogue("minigames", {"m"});
    ASSERT_EQ(m_Store.LoadLevelsList("levels"), 1);
    ASSERT_EQ(m_Store.LoadLevelsInfo(), 1);
    ASSERT_EQ(m_Store.LoadMiniGameLevelsList("minigames"), 1);
    ASSERT_EQ(m_Store.LoadMiniGameLevelsInfo(), 1);
    // One entry now stands against the three records read earlier. Until the records are read
    // again, even "a", which is in both lists, is not found.
    ASSERT_EQ(m_Store.LoadLevelsList("short"), 1);
    // The search ends at the campaign kind, so the mini-game goes too.
    for (const char* id : {"a", "b", "m"})
        EXPECT_EQ(m_Store.GetLevelInfo(id), nullptr) << id;
    // Reading the campaign records again is enough to bring "m" back; the mini-game records were
    // hidden, not lost, and need no second read.
    ASSERT_EQ(m_Store.LoadLevelsInfo(), 1);
    EXPECT_NE(m_Store.GetLevelInfo("a"), nullptr);
    EXPECT_EQ(m_Store.GetLevelInfo("b"), nullptr);
    EXPECT_NE(m_Store.GetLevelInfo("m"), nullptr);
}

TEST_F(GameData, FailedRecordKeepsTheRecordsBeforeIt)
{
    // Called for the level files of a and b; the catalogue it writes is replaced on the next line
    // by one with a broken level in the middle.
    SetCatalogue("levels", {"a", "b"});
    SetFile("levels", "Level: a, a\nLevel: broken, broken\nLevel: b, b\n");
    SetFile("broken", "Level: broken\ncolour: red\nLevelEnd\n");
    ASSERT_EQ(m_Store.LoadLevelsList("levels"), 1);
    // The pass stops at the first record that fails. a is already stored, and b stays missing
    // although its own file is fine.
    EXPECT_EQ(m_Store.LoadLevelsInfo(), 0);
    EXPECT_NE(m_Store.GetLevelInfo("a"), nullptr);
    EXPECT_EQ(m_Store.GetLevelInfo("broken"), nullptr);
    EXPECT_EQ(m_Store.GetLevelInfo("b"), nullptr);
}

TEST_F(GameData, UnknownIdReadsNothing)
{
    SetCatalogue("levels", {"a"});
    ASSERT_EQ(m_Store.LoadLevelsList("levels"), 1);
    // The new catalogue has no file name for a. The level file a.txt still exists, so the failure
    // further down comes from the entry and not from a missing level.
    SetFile("levels", "Level: a\n");
    ASSERT_EQ(m_Store.LoadLevelsList("levels"), 1);
    m_Game.m_Opened.clear();
    TLevelData record;
    EXPECT_EQ(m_Store.LoadLevelInfo("nothing", record), 0);
    // The return value alone could also mean a failed read; the empty list shows that an unknown
    // id is refused before a file is opened.
    EXPECT_TRUE(m_Game.m_Opened.empty());
    // An entry without a file name names "Data\Levels\.txt", which is not there.
    EXPECT_EQ(m_Store.LoadLevelInfo("a", record), 0);
    EXPECT_EQ(m_Game.m_Opened, std::vector<std::string>({"Data\\Levels\\.txt"}));
}

// ---------------------------------------------------------------- level files

struct GrammarCase
{
    // Shown by SCOPED_TRACE when a row fails, so it should be enough to find the row.
    const char* what;
    // The body of the level block; the worm's block and "LevelEnd" follow
    // unless whole is set, when text is the whole file.
    const char* text;
    bool whole;
    bool accepted;
    // Runs only for accepted rows, after the read. It is a plain function pointer, so the lambdas
    // in the table can't capture anything.
    void (*check)(const TLevelData&);
};

// Fills the slot in refused rows, where it is not called, and in accepted rows where being
// accepted without a log line is the whole test.
void NoCheck(const TLevelData&) {}

// Rows are independent: each is read into a new record. Keys match by exact case, in levels and in
// objects. An integer is taken from the trailing digits of its text, so "12.5" gives 5 for
// max_objects. Structure is strict: one Level line first, LevelEnd last, nothing but comments and
// blanks after it, no nested objects and exactly one worm.
const GrammarCase GRAMMAR_CASES[] = {
    {"defaults", "", false, true,
     [](const TLevelData& l)
     {
         EXPECT_EQ(Str(l.name), "test");
         EXPECT_EQ(l.max_objects, 50);
         EXPECT_EQ(Str(l.worm_type), "Worm1");
         EXPECT_EQ(l.active_area[0], -1000);
         EXPECT_EQ(l.active_area[1], 1000);
         EXPECT_EQ(l.layer_count, 0);
         EXPECT_EQ(l.force_layout_bounds.width.Raw(), 0);
         EXPECT_EQ(l.force_layout_bounds.height.Raw(), 0);
         for (int i = 0; i < CGameDataStorage::NUM_ABILITIES; i++)
             EXPECT_EQ(l.ability_prob[i], 0);
         EXPECT_FALSE(l.enable_all);
         EXPECT_EQ(l.display_name.Length(), 0);
         EXPECT_EQ(l.object_generation.GetCount(), 0);
         EXPECT_EQ(l.spawn_points.GetCount(), 0);
         // The body of this row is empty, so the one object is the appended worm.
         ASSERT_EQ(l.objects.GetCount(), 1);
         EXPECT_EQ(Str(l.objects[0]->type), "worm");
         EXPECT_EQ(l.objects[0]->properties.GetCount(), 3);
     }},
    {"a plain name", "display_name: Desert\n", false, true,
     [](const TLevelData& l) { EXPECT_EQ(Str(l.display_name), "Desert"); }},
    {"a quoted name", "display_name:\"Desert\"\n", false, true,
     [](const TLevelData& l) { EXPECT_EQ(Str(l.display_name), "Desert"); }},
    {"a quoted name with blanks", "layout_file: \"big hill\"\nlayout_bg_far = far\nworm_type: Worm3\n", false,
     true,
     [](const TLevelData& l)
     {
         // Quotes are removed and the blank inside them is kept. The second key of this row uses
         // "=" in place of the colon.
         EXPECT_EQ(Str(l.layout_file), "big hill");
         EXPECT_EQ(Str(l.layout_bg_far), "far");
         EXPECT_EQ(Str(l.worm_type), "Worm3");
     }},
    {"keys are case-sensitive", "Display_name: Desert\n", false, false, NoCheck},
    {"force bounds in whole units become 16.16", "force_layout_bounds: 0, 300, 2000, -100\n", false, true,
     [](const TLevelData& l)
     {
         // The four items are edges, not a size: 0, 300, 2000, -100 gives width 2000 - 0 and
         // height -100 - 300 = -400. Height is negative because y grows upwards and the rectangle
         // starts at its top.
         EXPECT_EQ(l.force_layout_bounds.x, Units(0));
         EXPECT_EQ(l.force_layout_bounds.y, Units(300));
         EXPECT_EQ(l.force_layout_bounds.width, Units(2000));
         EXPECT_EQ(l.force_layout_bounds.height, Units(-400));
     }},
    {"missing force bounds items count 0", "force_layout_bounds: 10\n", false, true,
     [](const TLevelData& l)
     {
         // The missing edges are 0, so the width is 0 - 10 = -10. The subtraction also explains
         // the refused row after this one: -20000 and 20000 each fit, but their distance of 40000
         // is beyond the 16.16 limit of just under 32768.
         EXPECT_EQ(l.force_layout_bounds.x, Units(10));
         EXPECT_EQ(l.force_layout_bounds.width, Units(-10));
         EXPECT_EQ(l.force_layout_bounds.height, Units(0));
     }},
    {"force bounds beyond 16.16", "force_layout_bounds: -20000, 300, 20000, -100\n", false, false, NoCheck},
    {"active area", "active_area: -500, 700\n", false, true,
     [](const TLevelData& l)
     {
         EXPECT_EQ(l.active_area[0], -500);
         EXPECT_EQ(l.active_area[1], 700);
     }},
    {"integers are the trailing digits", "max_objects: 12.5\n", false, true,
     [](const TLevelData& l) { EXPECT_EQ(l.max_objects, 5); }},
    {"flags", "enable_all: TRUE\ndisable_all: true\n", false, true,
     [](const TLevelData& l)
     {
         // Only lower-case "true" sets a flag. "TRUE" leaves it false, and the line is still
         // accepted.
         EXPECT_FALSE(l.enable_all);
         EXPECT_TRUE(l.disable_all);
     }},
    {"ability weights",
     "ability_prob: fire, 30\nability_prob: shield, 10\nability_prob: \"nitro\", 5\n"
     "ability_prob: lightning\nability_prob: medical 7\n",
     false, true,
     [](const TLevelData& l)
     {
         // A blank separates name and weight as well as a comma does, so "medical 7" counts. A
         // name without a weight gives 0, and the lines for shield and the quoted nitro change
         // none of these four slots, yet they don't make the file fail.
         EXPECT_EQ(l.ability_prob[0], 0);
         EXPECT_EQ(l.ability_prob[1], 30);
         EXPECT_EQ(l.ability_prob[2], 7);
         EXPECT_EQ(l.ability_prob[3], 0);
     }},
    {"a sky layer with two items", "layout_sky_layer: clouds, 40\n", false, false, NoCheck},
    {"sky layers with 3, 6 and 5 items",
     "layout_sky_layer: clouds, 40, 30\n"
     "layout_sky_layer: \"far hills\", 10, 20, 1, 100, 2.5\n"
     "layout_sky_layer: mist, 5, 50, 1, 100\n"
     "layout_sky_layer: haze, 5, 50, 0, 100, 2.5\n",
     false, true,
     [](const TLevelData& l)
     {
         // Three items are image, y and z. The pulse settings need all six items and a flag of 1:
         // only then are alpha 100 and step 2.5 taken. Five items, or a flag of 0, leave the layer
         // without a pulse. The count is asserted first because the checks below index the layer
         // arrays.
         ASSERT_EQ(l.layer_count, 4);
         EXPECT_EQ(Str(l.layer_image[0]), "clouds");
         EXPECT_EQ(l.layer_y[0], 40);
         EXPECT_EQ(l.layer_z[0], 30);
         EXPECT_FALSE(l.layer_pulse[0]);
         EXPECT_EQ(l.layer_alpha[0], 255.0f);
         EXPECT_EQ(Str(l.layer_image[1]), "far hills");
         EXPECT_TRUE(l.layer_pulse[1]);
         EXPECT_EQ(l.layer_alpha[1], 100.0f);
         EXPECT_EQ(l.layer_alpha_step[1], 2.5f);
         EXPECT_FALSE(l.layer_pulse[2]);
         EXPECT_EQ(l.layer_alpha[2], 255.0f);
         EXPECT_FALSE(l.layer_pulse[3]);
         EXPECT_EQ(l.layer_alpha_step[3], 0.0f);
     }},
    {"sky and front layers share the slots",
     "layout_sky_layer: a, 1, 2\nlayout_front_layer: b, 300, -20\n"
     "layout_sky_layer: c, 3, 4\n",
     false, true,
     [](const TLevelData& l)
     {
         // Both kinds fill the same arrays in file order, so the front layer sits in slot 1
         // between the two sky layers. A front line gives x and y, and its z is set to -1; a sky
         // line gives y and z, and its x stays 0. The shared limit is five, so a sixth line of
         // either kind is refused.
         ASSERT_EQ(l.layer_count, 3);
         EXPECT_EQ(Str(l.layer_image[1]), "b");
         EXPECT_EQ(l.layer_x[1], 300);
         EXPECT_EQ(l.layer_y[1], -20);
         EXPECT_EQ(l.layer_z[1], -1);
         EXPECT_EQ(Str(l.layer_image[2]), "c");
         EXPECT_EQ(l.layer_z[2], 4);
         EXPECT_EQ(l.layer_x[2], 0);
     }},
    {"five layers fit",
     "layout_sky_layer: a, 1, 2\nlayout_sky_layer: b, 1, 2\nlayout_front_layer: c, 1, 2\n"
     "layout_sky_layer: d, 1, 2\nlayout_front_layer: e, 1, 2\n",
     false, true, [](const TLevelData& l) { EXPECT_EQ(l.layer_count, 5); }},
    {"a sixth sky layer",
     "layout_sky_layer: a, 1, 2\nlayout_sky_layer: b, 1, 2\nlayout_front_layer: c, 1, 2\n"
     "layout_sky_layer: d, 1, 2\nlayout_front_layer: e, 1, 2\nlayout_sky_layer: f, 1, 2\n",
     false, false, NoCheck},
    {"a sixth front layer",
     "layout_sky_layer: a, 1, 2\nlayout_sky_layer: b, 1, 2\nlayout_front_layer: c, 1, 2\n"
     "layout_sky_layer: d, 1, 2\nlayout_front_layer: e, 1, 2\nlayout_front_layer: f, 1, 2\n",
     false, false, NoCheck},
    {"generation entries", "enable_object: tiger, 3, 0, 2, 5\nenable_object: \"tiger\", 3\n", false, true,
     [](const TLevelData& l)
     {
         // The items used here are name, maximum count, and in fourth and fifth place the shortest
         // and longest time in seconds; missing times are 0.
         ASSERT_EQ(l.object_generation.GetCount(), 2);
         EXPECT_EQ(Str(l.object_generation[0]->name), "tiger");
         EXPECT_EQ(l.object_generation[0]->max_count, 3);
         EXPECT_EQ(l.object_generation[0]->min_seconds, Units(2));
         EXPECT_EQ(l.object_generation[0]->max_seconds, Units(5));
         // Quotes stay part of this name, unlike object names and layout names, so a quoted entry
         // is a different name from a plain one.
         EXPECT_EQ(Str(l.object_generation[1]->name), "\"tiger\"");
         EXPECT_EQ(l.object_generation[1]->max_count, 3);
         EXPECT_EQ(l.object_generation[1]->min_seconds, Units(0));
     }},
    {"spawn points", "spawn_point: 120.5\nspawn_point:\nspawn_point: -300, -40.25\n", false, true,
     [](const TLevelData& l)
     {
         // Three lines give two points: the bare "spawn_point:" adds nothing. A missing y counts
         // as 0.
         ASSERT_EQ(l.spawn_points.GetCount(), 2);
         EXPECT_EQ(*l.spawn_points[0], TVector2D_16(Units(120.5), Units(0)));
         EXPECT_EQ(*l.spawn_points[1], TVector2D_16(Units(-300), Units(-40.25)));
     }},
    {"an object block", "Object: tank1\ntype: tank\nposition: 100, -20\nObjectEnd\n", false, true,
     [](const TLevelData& l)
     {
         // Objects keep file order. The worm's block is appended after the body, so the tank is at
         // 0 and the worm at 1.
         ASSERT_EQ(l.objects.GetCount(), 2);
         const TLevelObjectData* tank = l.objects[0];
         EXPECT_EQ(Str(tank->name), "tank1");
         EXPECT_EQ(Str(tank->type), "tank");
         // The type has its own field, so position is the only property left. Its value is kept as
         // the text of the line, for whoever builds the object to parse.
         ASSERT_EQ(tank->properties.GetCount(), 1);
         EXPECT_EQ(Str(tank->properties[0]->m_strName), "position");
         EXPECT_EQ(Str(tank->properties[0]->m_strValue), "100, -20");
     }},
    {"object keys kept and ignored",
     "Object: \"big tank\"\ntype: \"tank\"\nname: other\nlevel: 3\nprevious_position: 1, 2\n"
     "add_weapon: \"rockets\", 10, 5, 12\norientation: left\nObjectEnd\n",
     false, true,
     [](const TLevelData& l)
     {
         // The "name" key is accepted and dropped: the name stays the one from the Object line,
         // and no property is made of it. "level" goes to a field, so three properties remain.
         const TLevelObjectData* tank = l.objects[0];
         EXPECT_EQ(Str(tank->name), "big tank");
         EXPECT_EQ(Str(tank->type), "tank");
         EXPECT_EQ(tank->level, 3);
         ASSERT_EQ(tank->properties.GetCount(), 3);
         EXPECT_EQ(Str(tank->properties[0]->m_strName), "previous_position");
         // Quotes are stripped from the object's name and type but kept in a property value, which
         // is stored unparsed.
         EXPECT_EQ(Str(tank->properties[1]->m_strValue), "\"rockets\", 10, 5, 12");
         EXPECT_EQ(Str(tank->properties[2]->m_strName), "orientation");
     }},
    {"an unknown object key", "Object: a\ntype: tank\ncolour: red\nObjectEnd\n", false, false, NoCheck},
    {"object keys are case-sensitive", "Object: a\nType: tank\nObjectEnd\n", false, false, NoCheck},
    {"an object inside an object", "Object: a\nObject: b\nObjectEnd\nObjectEnd\n", false, false, NoCheck},
    {"LevelEnd inside an object", "Object: a\ntype: tank\nLevelEnd\n", false, false, NoCheck},
    {"ObjectEnd without an object", "ObjectEnd\n", false, false, NoCheck},
    {"a second Level line", "Level: again\n", false, false, NoCheck},
    {"no Level line", "display_name: x\nLevelEnd\n", true, false, NoCheck},
    {"comments and blanks after LevelEnd",
     "// head\nLevel: test\nObject: w\ntype: worm\nObjectEnd\nLevelEnd\n\n// tail\n   \n", true, true,
     NoCheck},
    {"a line after LevelEnd", "Level: test\nObject: w\ntype: worm\nObjectEnd\nLevelEnd\nmax_objects: 3\n",
     true, false, NoCheck},
    {"a file cut inside its level block", "Level: test\nObject: w\ntype: worm\nObjectEnd\nmax_objects: 3\n",
     true, false, NoCheck},
    {"a file cut inside an object block",
     "Level: test\nObject: w\ntype: worm\nObjectEnd\nObject: t\ntype: tank\n", true, false, NoCheck},
    {"an empty file", "", true, false, NoCheck},
    {"no worm", "Level: test\nObject: t\ntype: tank\nObjectEnd\nLevelEnd\n", true, false, NoCheck},
    {"two worms", "Object: second\ntype: worm\nObjectEnd\n", false, false, NoCheck},
    {"a worm in quotes is a worm", "Level: test\nObject: w\ntype: \"worm\"\nObjectEnd\nLevelEnd\n", true,
     true, NoCheck},
};

TEST_F(GameData, LevelFileGrammar)
{
    // The catalogue is loaded once and only the level file changes per row, because LoadLevelInfo
    // reads the file anew at each call.
    SetFile("levels", "Level: case, case\n");
    ASSERT_EQ(m_Store.LoadLevelsList("levels"), 1);
    for (const GrammarCase& c : GRAMMAR_CASES)
    {
        SCOPED_TRACE(c.what);
        // A body that is not whole is wrapped as "Level: test", the body, the worm's block and
        // "LevelEnd", so a row shows only the lines it is about.
        SetFile("case", c.whole ? std::string(c.text)
                                : std::string("Level: test\n") + c.text + WORM_BLOCK + "LevelEnd\n");
        ScopedLogCapture log;
        // A new record for each row keeps lists and values of one row out of the next and lets the
        // defaults be seen.
        auto record = std::make_unique<TLevelData>();
        EXPECT_EQ(m_Store.LoadLevelInfo("case", *record), c.accepted ? 1 : 0);
        if (c.accepted)
        {
            // An accepted file must be silent, even when it has lines that were ignored.
            EXPECT_TRUE(log.Lines().empty()) << log.All();
            c.check(*record);
        }
        else
        {
            // One line that names the file.
            ASSERT_EQ(log.Lines().size(), 1u);
            // Position 0 makes this a prefix check: the line has to begin with the file's path.
            EXPECT_EQ(log.Lines()[0].find("GameData: Data\\Levels\\case.txt"), 0u) << log.All();
        }
    }
}

TEST_F(GameData, RefusedLevelLineIsLoggedWithItsNumberTextAndReason)
{
    SetFile("levels", "Level: bad, bad\n");
    SetFile("bad", "// a level\nLevel: bad\n\nDisplay_name: Desert\nLevelEnd\n");
    ASSERT_EQ(m_Store.LoadLevelsList("levels"), 1);
    ScopedLogCapture log;
    TLevelData record;
    EXPECT_EQ(m_Store.LoadLevelInfo("bad", record), 0);
    EXPECT_EQ(log.All(),
              "GameData: Data\\Levels\\bad.txt: line 4 \"Display_name: Desert\": not a level key\n");
}

// A file that ends inside an object block, or refuses a line there, leaves
// no record behind (the sanitizer build finds a leak) and no stale parent
// record: the caller may free its record and read the next level.
TEST_F(GameData, FailedLevelReadFreesTheReaderState)
{
    SetFile("levels", "Level: cut, cut\nLevel: refused, refused\nLevel: good, good\n");
    // The worm's block is complete in both bad files, so what fails is the open second object:
    // here by the end of the file, in the next one by an unknown key.
    SetFile("cut", std::string("Level: cut\n") + WORM_BLOCK + "Object: t\ntype: tank\nposition: 1, 2\n");
    SetFile("refused", std::string("Level: refused\n") + WORM_BLOCK + "Object: t\ntype: tank\ncolour: red\n");
    // The tank comes first, so the first object read after a failure is of the same type as the
    // one that was left open.
    SetFile("good",
            std::string("Level: good\nObject: t\ntype: tank\nObjectEnd\n") + WORM_BLOCK + "LevelEnd\n");
    ASSERT_EQ(m_Store.LoadLevelsList("levels"), 1);
    for (const char* id : {"cut", "refused"})
    {
        auto record = std::make_unique<TLevelData>();
        ScopedLogCapture log;
        EXPECT_EQ(m_Store.LoadLevelInfo(id, *record), 0) << id;
        EXPECT_EQ(log.Lines().size(), 1u) << log.All();
        // The failed record is freed before the next read. If the reader still pointed to it as
        // the parent, the next object would go into freed memory instead of the new record.
        record.reset();

        TLevelData good;
        ASSERT_EQ(m_Store.LoadLevelInfo("good", good), 1) << "after " << id;
        // Both objects must have arrived in the new record, with nothing left over from the failed
        // read.
        ASSERT_EQ(good.objects.GetCount(), 2);
        EXPECT_EQ(Str(good.objects[0]->type), "tank");
        EXPECT_EQ(Str(good.objects[1]->type), "worm");
    }
    // The cut file reports where it stopped.
    ScopedLogCapture log;
    TLevelData record;
    EXPECT_EQ(m_Store.LoadLevelInfo("cut", record), 0);
    EXPECT_NE(log.All().find("Data\\Levels\\cut.txt: ends before its LevelEnd"), std::string::npos)
        << log.All();
}

// ---------------------------------------------------------------- the demo pack

// The built resource pack, with the level objects' services.
class CDemoPackWorldGame : public world_test::CWorldTestGame
{
public:
    CDemoPackWorldGame()
    {
        // Init reports success with 1. The result is kept in a member because GoogleTest's fatal
        // assertions can't be used in a constructor; the test asserts it before anything else.
        m_pZipReader = new CiPhoneZipFileReader(this);
        opened = m_pZipReader->Init((Module() + "_game_iphone.pak").c_str()) == 1;
        m_bUseResourcePacks = true;
        m_bSingleResourcePack = true;
    }
    // Static, so the constructor and the layout reader can both use it without a finished game
    // object. The slash at the end is needed because file names are appended directly.
    static std::string Module() { return std::string(TEST_BUILD_DIR) + "/data/"; }
    CommonString GetModuleDirectory() override { return CommonString(Module().c_str()); }
    bool opened = false;
};

// A level's layout file as the level world reads it: its rectangle, then
// its polygons, each a background object of the variant its identifier
// names.
struct TDemoLayout
{
    // y is the top edge and the height is negative, as in the level files.
    TRect2D_16 bounds;
    std::vector<std::unique_ptr<CBackgroundObject>> polygons;

    bool Contains(const TVector2D_16& p) const
    {
        // The bottom is y + height: with y 300 and height -400 the rectangle covers -100 to 300.
        // The edges themselves count as inside.
        return p.x >= bounds.x && p.x <= bounds.x + bounds.width && p.y <= bounds.y &&
               p.y >= bounds.y + bounds.height;
    }
    int MediumAt(const TVector2D_16& p) const
    {
        // The first polygon in file order that holds the point decides, so where polygons overlap
        // their order matters. A point in none of them has no medium.
        for (const auto& polygon : polygons)
            if (polygon->IsPointInObject(p))
                return polygon->variant;
        return BACKGROUND_NONE;
    }
};

// Fills the layout in the order the file stores it: name, four rectangle values, polygon count,
// then for each polygon one byte and its data. Returns true only if the whole file was used up;
// after false the layout may be partly filled.
bool ReadDemoLayout(CDemoPackWorldGame& game, const CommonString& name, TDemoLayout& layout)
{
    CMemoryFile file;
    const std::string path = CDemoPackWorldGame::Module() + "levels_layouts\\" + Str(name) + ".trl";
    if (file.Open(&game, path.c_str(), FILE_MODE_READ) != 1)
        return false;
    // With false the helper reads, so the Serialize calls below fill their arguments. Their order
    // is the file format and can't be changed.
    SerializeHelper2 helper(&file, false);
    CommonString layoutName;
    int count = 0;
    helper.Serialize(layoutName);
    helper.Serialize(layout.bounds.x);
    helper.Serialize(layout.bounds.y);
    helper.Serialize(layout.bounds.width);
    helper.Serialize(layout.bounds.height);
    helper.Serialize(count);
    // Checked before the loop, so a short or damaged header can't start a long run of polygon
    // reads.
    if (!helper.IsComplete() || count < 0 || count > 100)
        return false;
    CObjectCreator creator(&game);
    for (int i = 0; i < count; i++)
    {
        // The value is not used, but the byte has to be read so that the polygon's data starts at
        // the right position.
        unsigned char flag = 0;
        helper.Serialize(flag);
        std::unique_ptr<CBackgroundObject> polygon(
            dynamic_cast<CBackgroundObject*>(creator.CreateBackgroundObject(0)));
        if (!polygon || polygon->SerializeUsedForLoadingLevel(&file, false) != 1)
            return false;
        const std::string id = Str(polygon->identifier);
        // rfind with position 0 is a test for a prefix: "ID_EARTH" followed by anything counts as
        // earth. It has to come after the polygon is read, since the identifier comes from the
        // file, and before MediumAt, which answers with the variant set here.
        polygon->SelectVariant(id.rfind("ID_EARTH", 0) == 0  ? BACKGROUND_EARTH
                               : id.rfind("ID_SKY", 0) == 0  ? BACKGROUND_SKY
                               : id.rfind("ID_ROCK", 0) == 0 ? BACKGROUND_ROCK
                                                             : BACKGROUND_NONE);
        layout.polygons.push_back(std::move(polygon));
    }
    // Bytes left over mean that the fields were read with the wrong layout, even if each single
    // read succeeded.
    return file.GetCurPos() == file.GetSize();
}

TVector2D_16 PropertyVector(const TLevelObjectData& object, const char* key)
{
    // The first property with the key wins. "100, -20" is split into two items and gives (100,
    // -20).
    for (int i = 0; i < object.properties.GetCount(); i++)
        if (object.properties[i]->m_strName.IsEqual(key))
        {
            CommonStringRS<50> items[2];
            Parser::GetSubStringsArray(object.properties[i]->m_strValue.GetData(), 2, items);
            return TVector2D_16(Parser::AToF16(items[0].GetData(), 0), Parser::AToF16(items[1].GetData(), 0));
        }
    // An absent key gives the default vector, so a caller can't tell it from a property with that
    // value.
    return TVector2D_16();
}

// The start-up chain over the built resource pack: every catalogue and
// level file reads, in the order the screens expect, and each level's
// layout is in the pack with the worm's start in its earth.
TEST(DemoLevels, PackReadsAsTheStartUpReadsIt)
{
    CDemoPackWorldGame game;
    ASSERT_TRUE(game.opened);
    CGameDataStorage store(&game);
    // Holds the log of the whole start-up, so a failed load prints the storage's own reason.
    ScopedLogCapture log;
    // Loads are asserted one by one: the checks below look into the records and make no sense
    // without them.
    ASSERT_EQ(store.LoadLevelsList("levels"), 1) << log.All();
    ASSERT_EQ(store.LoadLevelsInfo(), 1) << log.All();
    ASSERT_EQ(store.LoadMiniGameLevelsList("minigames"), 1) << log.All();
    ASSERT_EQ(store.LoadMiniGameLevelsInfo(), 1) << log.All();
    ASSERT_EQ(store.LoadSurvivalLevelsList("survival_levels"), 1) << log.All();
    ASSERT_EQ(store.LoadSurvivalLevelsInfo(), 1) << log.All();

    std::vector<std::string> ids;
    for (int i = 0; i < store.GetNumLevelsTotal(); i++)
        ids.push_back(Str(store.GetLevelIdAt(i)));
    for (int i = 0; i < store.GetNumMiniGameLevelsTotal(); i++)
        ids.push_back(Str(store.GetMiniGameLevelIdAt(i)));
    for (int i = 0; i < store.GetNumSurvivalLevelsTotal(); i++)
        ids.push_back(Str(store.GetSurvivalLevelIdAt(i)));
    // The three catalogues are joined as campaign, mini-games, survival, so this pins the order
    // inside each catalogue as well as its content.
    EXPECT_EQ(ids, std::vector<std::string>({"level1", "level2", "level3", "level4", "dash_game",
                                             "crates_game", "countdown_game", "survival1"}));
    EXPECT_EQ(store.GetIndexOfLevel("survival1"), 100);
    EXPECT_EQ(store.GetIndexOfMiniGameLevel("countdown_game"), 2);

    for (const std::string& id : ids)
    {
        SCOPED_TRACE(id);
        const TLevelData* level = store.GetLevelInfo(id.c_str());
        ASSERT_NE(level, nullptr);
        EXPECT_GT(level->display_name.Length(), 0);
        // The fallback checkpoint's spawn rules need kind keywords.
        for (int i = 0; i < level->object_generation.GetCount(); i++)
        {
            // Zero stands for a name that was not recognised, so the type is expected to be
            // anything else.
            int type = 0;
            int variant = 0;
            CObjectCreator::GetTypeFromString(level->object_generation[i]->name, type, variant);
            EXPECT_NE(type, 0) << Str(level->object_generation[i]->name);
        }

        // Each level's layout has the same name as its id, without an extension; the layout reader
        // adds folder and ".trl".
        EXPECT_EQ(Str(level->layout_file), id);
        TDemoLayout layout;
        ASSERT_TRUE(ReadDemoLayout(game, level->layout_file, layout));
        // The layout has to reach 25 units past the active area on both sides. For the default
        // area of -1000 to 1000 that means x = -1025 and x = 1025, both tested at height 0.
        EXPECT_TRUE(layout.Contains(world_test::V(level->active_area[0] - 25, 0)));
        EXPECT_TRUE(layout.Contains(world_test::V(level->active_area[1] + 25, 0)));
        for (int i = 0; i < level->spawn_points.GetCount(); i++)
            EXPECT_EQ(layout.MediumAt(*level->spawn_points[i]), BACKGROUND_EARTH);

        const TLevelObjectData* worm = nullptr;
        // Keeps the last match, which is also the only one, as a level with two worms is refused
        // on reading.
        for (int i = 0; i < level->objects.GetCount(); i++)
            if (level->objects[i]->type.IsEqual("worm"))
                worm = level->objects[i];
        ASSERT_NE(worm, nullptr);
        std::vector<std::string> keys;
        for (int i = 0; i < worm->properties.GetCount(); i++)
            keys.push_back(Str(worm->properties[i]->m_strName));
        EXPECT_EQ(keys, std::vector<std::string>({"position", "direction", "segments_number"}));
        EXPECT_EQ(layout.MediumAt(PropertyVector(*worm, "position")), BACKGROUND_EARTH);
        // Catches a zero direction and a missing one alike, since a missing key gives the same
        // default vector.
        EXPECT_NE(PropertyVector(*worm, "direction"), TVector2D_16());
    }
    // The countdown's lizards are placed in the earth of its victim area,
    // and its drills come from underground spawn points.
    const TLevelData* countdown = store.GetLevelInfo("countdown_game");
    TDemoLayout layout;
    ASSERT_TRUE(ReadDemoLayout(game, countdown->layout_file, layout));
    // Samples two opposite corners of the area; the points between them are not tested.
    for (const TVector2D_16& corner : {world_test::V(-868, -782), world_test::V(840, -9)})
        EXPECT_EQ(layout.MediumAt(corner), BACKGROUND_EARTH);
    ASSERT_GE(countdown->spawn_points.GetCount(), 1);
    // Height 0 divides above from below, so a negative y is underground. Only the first spawn
    // point is looked at.
    EXPECT_LT(countdown->spawn_points[0]->y, FIXED_FLOAT_16());
    // The scenario name keeps its extension, unlike the layout name.
    EXPECT_EQ(Str(store.GetLevelInfo("dash_game")->scenario_file), "dash_scenario.txt");
}

} // namespace
