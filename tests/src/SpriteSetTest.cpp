/*
 * Writes small images and definition text into a test game's folders, turns them into sprite sets
 * and checks the frames, counts and log lines that come out. Define stores and parses the text,
 * which only records the sets; AddReference then loads the pictures, and ReleaseReference drops
 * them when the last holder leaves. Grid images give each cell its own colour, so a frame's pixels
 * tell which cell it was cut from. The atlas tests share one group of definitions and one fixture
 * and mainly vary the atlas data. A set that cannot load must end with no frames and no
 * references.
 */
#include "SpriteSet.h"

#include "ImageLoad.h"
#include "ImageTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

using imagefiles::PngKind;
using imagefiles::RgbaImage;

// A grid image whose cell (c, r) is the solid colour (c * 64, r * 100, 255).
RgbaImage GridImage(int w, int h, int cellW, int cellH, uint8_t alpha = 255)
{
    // The colour bytes wrap: column 4 would give 256, stored as 0, and look like column 0. Grids
    // therefore stay within four columns.
    RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.Set(x, y, uint8_t((x / cellW) * 64), uint8_t((y / cellH) * 100), 255, alpha);
    return image;
}

// What GridImage painted into cell (c, r), in the 16-bit form GetBits holds. Cell (1, 2) is
// Rgb565(64, 200, 255).
uint16_t CellColour(int c, int r)
{
    return Rgb565(c * 64, r * 100, 255);
}

// Each call overwrites defs.txt but adds to the same manager, so a second call extends the sets of
// the first. The result is the parser's: 1 on success, 0 when the file is missing or a line stops
// it.
int Define(CImageTestGame& game, const std::string& text)
{
    WriteText(game.Path("defs.txt"), text);
    return AddSpriteSetsFromFile(&game, CommonString(game.Path("defs.txt").c_str()));
}

TEST(SpriteDefinitions, LinesGiveTypesCountsAndNumbers)
{
    struct Case
    {
        const char* label;
        const char* text;
        // The last number has two meanings: frames per row for a strip, first file number for a
        // multi set. "pic, 10, 4" puts 4 frames in a row, while "f_%d, 3, 5" starts at f_5.
        int type, count, fourth;
    };
    // Without numbers a set stays a multi set of one frame; numbers on a file or afile line make a
    // plain set a strip. An unknown variant counts as plain, and a set line met before the end is
    // skipped together with its variant, so "b, multi" leaves a strip named a.
    const Case cases[] = {
        {"name alone: one whole image", "set = a\nend\n", SPRITESET_MULTI, 1, 1},
        {"file alone keeps the reset", "set = a\nfile = pic\nend\n", SPRITESET_MULTI, 1, 1},
        {"strip", "set = a\nfile = pic, 10, 4\nend\n", SPRITESET_SINGLE, 10, 4},
        {"common alpha", "set = a, common_alpha\nfile = s, 8, 4\nafile = m\nend\n",
         SPRITESET_SINGLE_COMMON_ALPHA, 8, 4},
        {"multi from 5", "set = a, multi\nfile = f_%d, 3, 5\nend\n", SPRITESET_MULTI, 3, 5},
        {"multi optional", "set = a, multi_optional\nfile = f_%d, 4, 1\nend\n", SPRITESET_MULTI_OPTIONAL, 4,
         1},
        {"unknown variant", "set = a, fancy\nfile = s, 2, 2\nend\n", SPRITESET_SINGLE, 2, 2},
        {"afile line wins", "set = a\nfile = s, 2, 2\nafile = m, 6, 3\nend\n", SPRITESET_SINGLE, 6, 3},
        {"set inside a set is ignored", "set = a\nset = b, multi\nfile = q, 4, 2\nend\n", SPRITESET_SINGLE, 4,
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A fresh game for each case keeps the set under test at index 0.
        CImageTestGame game;
        EXPECT_EQ(Define(game, c.text), 1);
        ASSERT_EQ(game.m_pManager->GetNumSpriteSets(), 1);
        CSpriteSet* set = game.m_pManager->GetSpriteSetAt(0);
        EXPECT_TRUE(set->name.IsEqual("a"));
        EXPECT_EQ(set->type, c.type);
        EXPECT_EQ(set->definedFrameCount, c.count);
        EXPECT_EQ(set->framesPerRowOrFirstIndex, c.fourth);
    }
}

TEST(SpriteDefinitions, FlagLinesFollowTheirOwnBareAndKeyRules)
{
    struct Case
    {
        const char* line;
        bool removeRgba, force8888, forceAtlas, skipAuto, fillAlpha;
    };
    // The value decides for remove_rgba_in3d, force_8888_texture and force_atlas: nonzero is on, 0
    // is off, and the bare forms listed count as on. skip_auto works only with a value, and even 0
    // turns it on. will_use_fill_alpha works only bare, so "= 1" leaves it off.
    const Case cases[] = {
        {"remove_rgba_in3d", true, false, false, false, false},
        {"remove_rgba_in3d = 0", false, false, false, false, false},
        {"force_8888_texture = 3", false, true, false, false, false},
        {"force_atlas = 0", false, false, false, false, false},
        {"force_atlas = 2", false, false, true, false, false},
        {"force_atlas", false, false, true, false, false},
        {"skip_auto", false, false, false, false, false},
        {"skip_auto = 0", false, false, false, true, false},
        {"will_use_fill_alpha", false, false, false, false, true},
        {"will_use_fill_alpha = 1", false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        CImageTestGame game;
        ASSERT_EQ(Define(game, std::string("set = a\nfile = s, 2, 2\n") + c.line + "\nend\n"), 1);
        CSpriteSet* set = game.m_pManager->GetLastSpriteSet();
        ASSERT_NE(set, nullptr);
        // All five flags are compared for each line, so a line that also switched a neighbouring
        // flag would fail.
        EXPECT_EQ(set->removeRgbaIn3d, c.removeRgba);
        EXPECT_EQ(set->force8888Texture, c.force8888);
        EXPECT_EQ(set->forceAtlas, c.forceAtlas);
        EXPECT_EQ(set->skipAuto, c.skipAuto);
        EXPECT_EQ(set->willUseFillAlpha, c.fillAlpha);
    }
}

TEST(SpriteDefinitions, AtlasTextureCarriesOverAndBadIndexesStopTheFile)
{
    CImageTestGame game;
    // The second set has no atlas_texture line and takes over atl from the first. Its own
    // atlas_indexes line still supplies the pattern, first index 3 and count 1.
    EXPECT_EQ(
        Define(game,
               "set = first, multi\nfile = f_%d, 2, 1\natlas_texture = atl\natlas_indexes = btn_%d, 0, 2\n"
               "group = buttons\nend\n"
               "set = second, multi\nfile = g_%d, 2, 1\natlas_indexes = ico_%d, 3, 1\nend\n"
               "set = third\natlas_data = d.txt\nend\n"),
        1);
    ASSERT_EQ(game.m_pManager->GetNumSpriteSets(), 3);
    CSpriteSet* first = game.m_pManager->GetSpriteSetNamed("first");
    CSpriteSet* second = game.m_pManager->GetSpriteSetNamed("second");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->usesAtlas);
    EXPECT_TRUE(second->usesAtlas);
    EXPECT_TRUE(second->atlasTextureName.IsEqual("atl"));
    EXPECT_TRUE(second->atlasItemPattern.IsEqual("ico_%d"));
    EXPECT_EQ(second->atlasFirstIndex, 3);
    EXPECT_EQ(second->atlasItemCount, 1);
    EXPECT_TRUE(first->groupName.IsEqual("buttons"));
    EXPECT_NE(first->groupHash, 0u);
    // d.txt does not exist: the definition only notes that there is atlas data, and nothing is
    // read before the set is loaded.
    EXPECT_TRUE(game.m_pManager->GetSpriteSetNamed("third")->hasAtlasData);

    CImageTestGame other;
    // Two values instead of three on atlas_indexes end the parse with 0. The set kept was already
    // closed and stays, bad is not added, and never is not reached.
    EXPECT_EQ(Define(other, "set = kept\nend\nset = bad\natlas_indexes = btn_%d, 0\nend\nset = never\nend\n"),
              0);
    EXPECT_EQ(other.m_pManager->GetNumSpriteSets(), 1);
    EXPECT_NE(other.m_pManager->GetSpriteSetNamed("kept"), nullptr);
}

TEST(SpriteDefinitions, OpenSetAtTheEndIsDroppedAndMissingFilesFail)
{
    CImageTestGame game;
    // A set is added by its end line, so the open one is lost, yet the file as a whole still
    // counts as read.
    EXPECT_EQ(Define(game, "set = done\nend\nset = open\nfile = x, 2, 2\n"), 1);
    EXPECT_EQ(game.m_pManager->GetNumSpriteSets(), 1);
    EXPECT_EQ(AddSpriteSetsFromFile(&game, CommonString(game.Path("nothing.txt").c_str())), 0);
    // A null game is refused with 0 like a missing file.
    EXPECT_EQ(AddSpriteSetsFromFile(nullptr, CommonString("x")), 0);
}

TEST(SpriteSetManager, LookupIsExactAndTheFirstDefinitionWins)
{
    CImageTestGame game;
    CSpriteSetManager& m = *game.m_pManager;
    // Both definitions of hero are accepted and keep their own index. Lookup by name returns the
    // lower one, while the last set is the second.
    ASSERT_EQ(m.AddSpriteSetSingle("hero", "a", nullptr, 1, 1, false, false), 1);
    ASSERT_EQ(m.AddSpriteSetMulti("hero", "b", nullptr, 1, 1, false, false), 1);
    EXPECT_EQ(m.GetSpriteSetNamed("hero"), m.GetSpriteSetAt(0));
    EXPECT_EQ(m.GetSpriteSetNamed("Hero"), nullptr);
    EXPECT_EQ(m.GetSpriteSetNamed(nullptr), nullptr);
    EXPECT_EQ(m.GetSpriteSetNamed(""), nullptr);
    // With two sets the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(m.GetSpriteSetAt(2), nullptr);
    EXPECT_EQ(m.GetSpriteSetAt(-1), nullptr);
    EXPECT_EQ(m.GetLastSpriteSet(), m.GetSpriteSetAt(1));
}

TEST(SpriteSet, StripCutPutsEachFrameOnItsCell)
{
    CImageTestGame game;
    // 400 x 300 pixels hold 4 columns and 3 rows of 100. Ten frames fill two rows and half of the
    // third, so the last two cells stay unused.
    WritePngFile(game.Image("strip10.png"), GridImage(400, 300, 100, 100, 200));
    ASSERT_EQ(game.m_pManager->AddSpriteSetSingle("strip", "strip10", "strip10", 10, 4, false, false), 1);
    CSpriteSet* set = game.m_pManager->GetSpriteSetNamed("strip");
    ASSERT_EQ(set->AddReference(), 1);
    ASSERT_EQ(set->frameCount, 10);
    for (int j = 0; j < 10; ++j)
    {
        SCOPED_TRACE(j);
        ASSERT_NE(set->frames[j], nullptr);
        EXPECT_EQ(Soft(set->frames[j])->width, 100);
        EXPECT_EQ(Soft(set->frames[j])->height, 100);
        // Frame 9 is column 9 % 4 = 1 of row 9 / 4 = 2 and must show (64, 200, 255).
        EXPECT_EQ(set->frames[j]->GetBits()[0], CellColour(j % 4, j / 4));
        // Index 9999 is the last pixel of the frame. It catches a cut that starts on the right
        // cell but steps through the source with the wrong row length.
        EXPECT_EQ(set->frames[j]->GetBits()[99 * 100 + 99], CellColour(j % 4, j / 4));
        // The same file names the alpha: the frames keep it.
        ASSERT_NE(set->frames[j]->GetAlphaBits(), nullptr);
        EXPECT_EQ(set->frames[j]->GetAlphaBits()[0], 200);
    }
    set->ReleaseReference();
}

TEST(SpriteSet, StripFramesKeepTheColourImagesAlphaWithoutAnAlphaFile)
{
    struct Case
    {
        const char* file;
        PngKind kind;
        bool alpha;
    };
    const Case cases[] = {{"see_through.png", PngKind::Rgba, true}, {"solid.png", PngKind::Rgb, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        CImageTestGame game;
        // Both files are painted with alpha 200, but the Rgb kind stores no alpha channel. The
        // single row of four 40-pixel cells makes the frame number the column.
        WritePngFile(game.Image(c.file), GridImage(160, 20, 40, 20, 200), c.kind);
        // Cuts the four characters of ".png", since sets name their files without extension:
        // "solid.png" becomes "solid".
        const std::string name = std::string(c.file).substr(0, std::strlen(c.file) - 4);
        ASSERT_EQ(game.m_pManager->AddSpriteSetSingle("strip", name.c_str(), nullptr, 4, 4, false, false), 1);
        CSpriteSet* set = game.m_pManager->GetSpriteSetNamed("strip");
        ASSERT_EQ(set->AddReference(), 1);
        for (int j = 0; j < 4; ++j)
        {
            SCOPED_TRACE(j);
            EXPECT_EQ(set->frames[j]->GetBits()[0], CellColour(j, 0));
            if (!c.alpha)
            {
                // An opaque source must give no plane at all, not one filled with 255.
                EXPECT_EQ(set->frames[j]->GetAlphaBits(), nullptr);
                continue;
            }
            ASSERT_NE(set->frames[j]->GetAlphaBits(), nullptr);
            EXPECT_EQ(set->frames[j]->GetAlphaBits()[0], 200);
        }
        set->ReleaseReference();
    }
}

TEST(SpriteSet, ReferencesLoadOnceAndReloadAfterTheLastRelease)
{
    CImageTestGame game;
    WritePngFile(game.Image("pic.png"), SolidImage(8, 8, 255, 0, 0));
    ASSERT_EQ(Define(game, "set = pic\nfile = pic\nend\n"), 1);
    CSpriteSet* set = game.m_pManager->GetSpriteSetNamed("pic");
    ASSERT_EQ(set->AddReference(), 1);
    IDibBitmap* first = set->frames[0];
    ASSERT_EQ(set->AddReference(), 1);
    // The same pointer shows that the second reference reused the loaded frame instead of loading
    // it again.
    EXPECT_EQ(set->frames[0], first);
    EXPECT_EQ(set->refCount, 2);
    set->ReleaseReference();
    // One holder is left after this release, so the frame has to stay loaded.
    EXPECT_EQ(set->frameCount, 1);
    set->ReleaseReference();
    EXPECT_EQ(set->frameCount, 0);
    EXPECT_EQ(set->frames, nullptr);
    // One release too many must leave the count at 0. At -1 the next AddReference would only bring
    // it back to 0 while the frames were in use.
    set->ReleaseReference();
    EXPECT_EQ(set->refCount, 0);
    ASSERT_EQ(set->AddReference(), 1);
    EXPECT_EQ(set->frameCount, 1);
    ASSERT_NE(set->frames[0], nullptr);
    EXPECT_EQ(set->frames[0]->GetBits()[0], Rgb565(255, 0, 0));
    set->ReleaseReference();
}

TEST(SpriteSet, MultiSetsFormatTheirPatternAndOptionalOnesAllowGaps)
{
    CImageTestGame game;
    // File 3 is left out on purpose. The red level is 40 times the file number, so a frame tells
    // which file it came from.
    for (int n : {1, 2, 4})
        WritePngFile(game.Image("f_0" + std::to_string(n) + ".png"), SolidImage(4, 4, uint8_t(n * 40), 0, 0));
    CSpriteSetManager& m = *game.m_pManager;
    m.AddSpriteSetMulti("three", "f_%02d", nullptr, 3, 1, false, false);
    m.AddSpriteSetMulti("four", "f_%02d", nullptr, 4, 1, false, false);
    m.AddSpriteSetMultiOptional("gappy", "f_%02d", nullptr, 4, 1, false, false);

    CSpriteSet* three = m.GetSpriteSetNamed("three");
    // Needs files 1 to 3 and fails on the last one. The two frames found before it must not stay
    // behind, hence the zero counts.
    EXPECT_EQ(three->AddReference(), 0);
    EXPECT_EQ(three->frameCount, 0);
    EXPECT_EQ(three->refCount, 0);

    CSpriteSet* four = m.GetSpriteSetNamed("four");
    // The gap lies in the middle here: that f_04 exists does not make up for f_03.
    EXPECT_EQ(four->AddReference(), 0);

    CSpriteSet* gappy = m.GetSpriteSetNamed("gappy");
    ASSERT_EQ(gappy->AddReference(), 1);
    ASSERT_EQ(gappy->frameCount, 4);
    EXPECT_NE(gappy->frames[0], nullptr);
    EXPECT_NE(gappy->frames[1], nullptr);
    // The missing file keeps its slot as a null frame, so frame i still stands for file i + 1.
    // Code that draws an optional set has to test for null.
    EXPECT_EQ(gappy->frames[2], nullptr);
    EXPECT_EQ(gappy->frames[1]->GetBits()[0], Rgb565(80, 0, 0));
    gappy->ReleaseReference();

    // The earlier failure is not remembered: once the file is there, the same set loads, and its
    // third frame shows red 3 * 40 = 120.
    WritePngFile(game.Image("f_03.png"), SolidImage(4, 4, 120, 0, 0));
    ASSERT_EQ(three->AddReference(), 1);
    EXPECT_EQ(three->frames[2]->GetBits()[0], Rgb565(120, 0, 0));
    three->ReleaseReference();
}

// Names from data reach a printf pattern: only one integer conversion may
// be in it, and a single file's own '%' stays a character.
TEST(SpriteSet, PatternsFromDataAcceptOneIntegerConversion)
{
    struct Case
    {
        const char* pattern;
        bool safe;
    };
    // "%%" is a literal percent sign and does not count as a conversion. "%s" and "%n" would take
    // the int argument for a pointer, "%ld" expects a long, and a second "%d" would read an
    // argument that was not passed.
    const Case cases[] = {{"plain", true}, {"f_%d", true},  {"f_%02d", true}, {"f_%i", true},
                          {"100%%", true}, {"f_%s", false}, {"f_%n", false},  {"%d_%d", false},
                          {"f_%x", false}, {"f_%", false},  {"%-5d", false},  {"%ld", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeNumberPattern(c.pattern), c.safe) << c.pattern;

    CImageTestGame game;
    WritePngFile(game.Image("100%.png"), SolidImage(4, 4, 0, 255, 0));
    // "100%" ends in a lone percent sign and would be refused as a pattern, but a set of one plain
    // file uses the name as it stands. The evil set passes the parser and is refused only when it
    // is loaded.
    ASSERT_EQ(Define(game, "set = percent\nfile = 100%\nend\nset = evil, multi\nfile = f_%s, 2, 1\nend\n"),
              1);
    CSpriteSet* percent = game.m_pManager->GetSpriteSetNamed("percent");
    ASSERT_EQ(percent->AddReference(), 1);
    EXPECT_EQ(percent->frames[0]->GetBits()[0], Rgb565(0, 255, 0));
    percent->ReleaseReference();
    EXPECT_EQ(game.m_pManager->GetSpriteSetNamed("evil")->AddReference(), 0);
}

TEST(SpriteSet, CommonAlphaFramesShareOneMaskOfACellsSize)
{
    CImageTestGame game;
    // 200 x 100 pixels make eight cells of 50. The file has no alpha of its own, so any alpha on
    // the frames comes from the mask.
    WritePngFile(game.Image("ca.png"), GridImage(200, 100, 50, 50), PngKind::Rgb);
    RgbaImage mask = SolidImage(50, 50, 0, 0, 0, 0);
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 40; ++x)
            mask.Set(x, y, 255, 255, 255, 255);
    WritePngFile(game.Image("mask.png"), mask);
    // Twice a cell's size in both directions, for the set that must be refused.
    WritePngFile(game.Image("bigmask.png"), GridImage(100, 100, 50, 50, 100));
    ASSERT_EQ(Define(game, "set = ca, common_alpha\nfile = ca, 8, 4\nafile = mask\nend\n"
                           "set = wrong, common_alpha\nfile = ca, 8, 4\nafile = bigmask\nend\n"),
              1);
    CSpriteSet* set = game.m_pManager->GetSpriteSetNamed("ca");
    ASSERT_EQ(set->AddReference(), 1);
    ASSERT_EQ(set->frameCount, 8);
    ASSERT_NE(set->commonAlpha, nullptr);
    for (int j = 0; j < 8; ++j)
    {
        // Equal pointers, not just equal values: the frames refer to one plane that belongs to
        // commonAlpha and take no copies.
        EXPECT_EQ(set->frames[j]->GetAlphaBits(), set->commonAlpha->GetAlphaBits());
        EXPECT_EQ(set->frames[j]->GetBits()[0], CellColour(j % 4, j / 4));
    }
    // Pixel (0, 0) lies outside the opaque block, which covers 10 to 39 both ways; index 20 * 50 +
    // 20 is pixel (20, 20) inside it.
    EXPECT_EQ(set->frames[0]->GetAlphaBits()[0], 0);
    EXPECT_EQ(set->frames[0]->GetAlphaBits()[20 * 50 + 20], 255);
    set->ReleaseReference();
    EXPECT_EQ(set->commonAlpha, nullptr);

    CSpriteSet* wrong = game.m_pManager->GetSpriteSetNamed("wrong");
    EXPECT_EQ(wrong->AddReference(), 0);
    EXPECT_EQ(wrong->frameCount, 0);
    EXPECT_EQ(wrong->refCount, 0);

    // Frames are cut from the colour image: without one the set fails.
    ASSERT_EQ(Define(game, "set = maskonly, common_alpha\nafile = mask, 8, 4\nend\n"), 1);
    // The afile line alone supplies the 8 frames and 4 per row, so the definition is accepted and
    // the failure comes at load time.
    CSpriteSet* maskOnly = game.m_pManager->GetSpriteSetNamed("maskonly");
    EXPECT_EQ(maskOnly->AddReference(), 0);
    EXPECT_EQ(maskOnly->refCount, 0);
}

// The buttons set asks for items btn_0 and btn_1 and also has files of its own to fall back on.
// The broken set names no atlas and takes over the one from the set before it, then asks for
// btn_5, which the data used here does not list.
const char* kAtlasSets =
    "set = atlas\nfile = atlas\natlas_data = atlas_data.txt\nend\n"
    "set = buttons, multi\nfile = b_%d, 2, 0\natlas_texture = atlas\natlas_indexes = btn_%d, 0, 2\nend\n"
    "set = broken, multi\nfile = b_%d, 2, 0\natlas_indexes = btn_%d, 5, 1\nend\n";

// The atlas is blue and the separate files are red, so a frame's colour shows which of them it
// came from. With only2x the data goes into the 2x folder alone. Items have to fit a 64 x 64
// image.
void WriteAtlasFixture(CImageTestGame& game, const std::string& data, bool only2x = false)
{
    WritePngFile(game.Image("atlas.png"), SolidImage(64, 64, 0, 0, 255));
    WritePngFile(game.Image("b_0.png"), SolidImage(4, 4, 255, 0, 0));
    WritePngFile(game.Image("b_1.png"), SolidImage(4, 4, 255, 0, 0));
    WriteText(only2x ? game.Image2x("atlas_data.txt") : game.Image("atlas_data.txt"), data);
}

TEST(SpriteSet, AtlasDataReadsItemsAndStopsAtTheCountOrTheEnd)
{
    struct Case
    {
        const char* label;
        // A count, then name, x, y, width and height for each item, one value per line.
        const char* data;
        bool only2x;
        int items;
        int x, y, w, h; // of the first item
    };
    // The count is tested after an item is read, so 0 still yields one. An item cut short is
    // dropped: btn_1 without its height leaves one. Numbers from the 2x file are halved and
    // rounded down, so 11 becomes 5 and 33 becomes 16.
    const Case cases[] = {
        {"two items", "2\nbtn_0\n0\n0\n30\n20\nbtn_1\n30\n0\n30\n20\n", false, 2, 0, 0, 30, 20},
        {"N = 2, one whole item", "2\nbtn_0\n1\n2\n3\n4\nbtn_1\n5\n6\n7\n", false, 1, 1, 2, 3, 4},
        {"N = 0 still reads one", "0\nbtn_0\n1\n2\n3\n4\nbtn_1\n5\n6\n7\n8\n", false, 1, 1, 2, 3, 4},
        {"only the 2x file, halved", "1\nbtn_0\n11\n20\n33\n40\n", true, 1, 5, 10, 16, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CImageTestGame game;
        WriteAtlasFixture(game, c.data, c.only2x);
        ASSERT_EQ(Define(game, kAtlasSets), 1);
        CSpriteSet* atlas = game.m_pManager->GetSpriteSetNamed("atlas");
        ASSERT_EQ(atlas->AddReference(), 1);
        ASSERT_EQ(atlas->atlasItems.GetCount(), c.items);
        const CSpriteSetTextureAtlasItem* item = atlas->atlasItems[0];
        EXPECT_TRUE(item->name.IsEqual("btn_0"));
        EXPECT_EQ(item->x, c.x);
        EXPECT_EQ(item->y, c.y);
        EXPECT_EQ(item->width, c.w);
        EXPECT_EQ(item->height, c.h);
        // Reloading reads the items afresh instead of appending them again.
        atlas->ReleaseReference();
        ASSERT_EQ(atlas->AddReference(), 1);
        EXPECT_EQ(atlas->atlasItems.GetCount(), c.items);
        atlas->ReleaseReference();
    }
}

TEST(SpriteSet, FailedAtlasReadUnloadsTheSet)
{
    CImageTestGame game;
    // The picture is there but no atlas_data.txt is written, so the load gets past the image and
    // fails on the data. Nothing of the image may stay loaded.
    WritePngFile(game.Image("atlas.png"), SolidImage(8, 8, 0, 0, 255));
    ASSERT_EQ(Define(game, kAtlasSets), 1);
    CSpriteSet* atlas = game.m_pManager->GetSpriteSetNamed("atlas");
    EXPECT_EQ(atlas->AddReference(), 0);
    EXPECT_EQ(atlas->frameCount, 0);
    EXPECT_EQ(atlas->refCount, 0);
}

TEST(SpriteSet, SubSetsHoldTheirAtlasAndFailWithoutChangingIt)
{
    CImageTestGame game;
    WriteAtlasFixture(game, "2\nbtn_0\n0\n0\n30\n20\nbtn_1\n30\n0\n30\n20\n");
    ASSERT_EQ(Define(game, kAtlasSets), 1);
    CSpriteSet* atlas = game.m_pManager->GetSpriteSetNamed("atlas");
    CSpriteSet* buttons = game.m_pManager->GetSpriteSetNamed("buttons");
    CSpriteSet* broken = game.m_pManager->GetSpriteSetNamed("broken");
    ASSERT_EQ(atlas->AddReference(), 1);
    ASSERT_EQ(buttons->AddReference(), 1);
    EXPECT_EQ(buttons->frameCount, 2);
    // One reference is the test's own, the other is held by buttons for as long as it is loaded.
    EXPECT_EQ(atlas->refCount, 2);
    EXPECT_EQ(broken->AddReference(), 0);
    // A sub-set that fails must give back any hold it took on the atlas. A count of 3 here would
    // keep the atlas loaded for good.
    EXPECT_EQ(atlas->refCount, 2);
    buttons->ReleaseReference();
    EXPECT_EQ(atlas->refCount, 1);
    atlas->ReleaseReference();

    // Without atlases the sub-set loads from its own files.
    game.m_bAllowSpriteAtlases = false;
    ASSERT_EQ(buttons->AddReference(), 1);
    // Red means b_1.png was used; the atlas would have given blue.
    EXPECT_EQ(buttons->frames[1]->GetBits()[0], Rgb565(255, 0, 0));
    EXPECT_EQ(atlas->refCount, 0);
    buttons->ReleaseReference();
    game.m_bAllowSpriteAtlases = true;

    // Destroying with a loaded sub-set releases it before its atlas goes.
    ASSERT_EQ(buttons->AddReference(), 1);
    game.m_pManager->DestroySpriteSets();
    EXPECT_EQ(game.m_pManager->GetNumSpriteSets(), 0);
}

TEST(SpriteSet, AtlasItemsOutsideTheAtlasImageAreRejected)
{
    CImageTestGame game;
    // btn_1 reaches from 50 to 50 + 30 = 80 in an image 64 pixels wide. btn_0 fits, but one bad
    // item is enough to refuse the whole sub-set.
    WriteAtlasFixture(game, "2\nbtn_0\n0\n0\n30\n20\nbtn_1\n50\n0\n30\n20\n");
    ASSERT_EQ(Define(game, kAtlasSets), 1);
    CSpriteSet* atlas = game.m_pManager->GetSpriteSetNamed("atlas");
    // The atlas itself loads: its items are checked against the image when a sub-set asks for
    // them, not when the data is read.
    ASSERT_EQ(atlas->AddReference(), 1);
    EXPECT_EQ(game.m_pManager->GetSpriteSetNamed("buttons")->AddReference(), 0);
    EXPECT_EQ(atlas->refCount, 1);
    atlas->ReleaseReference();
}

// Each set that cannot load says why once: under its own name for what its
// definition gets wrong, under the image's name for a picture that is not
// there; frames an optional set may lack say nothing.
TEST(SpriteSet, AFrameCountBeyondAnySetIsRefusedBeforeTheFrameTableIsMade)
{
    CImageTestGame game;
    WritePngFile(game.Image("strip.png"), SolidImage(8, 4, 40, 0, 0));
    WritePngFile(game.Image("f_1.png"), SolidImage(4, 4, 40, 0, 0));
    // One count is the largest int and the other is 4097, so both an absurd and a merely large
    // request are covered, for strips and for multi sets. The third set uses the same strip with 2
    // frames and shows that the picture itself is usable.
    ASSERT_EQ(Define(game, "set = huge, single\nfile = strip, 2147483647, 1\nend\n"
                           "set = many, multi\nfile = f_%d, 4097, 1\nend\n"
                           "set = two, single\nfile = strip, 2, 2\nend\n"),
              1);
    struct Case
    {
        const char* set;
        int loads;
        const char* said;
    };
    const Case cases[] = {{"huge", 0, "2147483647 frames are more than a set may hold"},
                          {"many", 0, "SpriteSet: many: asks for more frames than a set may hold"},
                          {"two", 1, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.set);
        CSpriteSet* set = game.m_pManager->GetSpriteSetNamed(c.set);
        ASSERT_NE(set, nullptr);
        // The capture starts after the definitions are parsed, so it holds only what the load
        // says.
        ScopedLogCapture log;
        EXPECT_EQ(set->AddReference(), c.loads);
        EXPECT_NE(log.All().find(c.said), std::string::npos) << log.All();
        // Only a successful load holds a reference, so only that one is released.
        if (c.loads)
            set->ReleaseReference();
        else
            EXPECT_EQ(set->frameCount, 0);
    }
}

TEST(SpriteSet, ARefusedSetSaysWhyOnce)
{
    CImageTestGame game;
    WriteAtlasFixture(game, "2\nbtn_0\n0\n0\n30\n20\nbtn_1\n50\n0\n30\n20\n");
    // File 2 is missing for both sets that use this pattern: it is an error for two and silently
    // accepted for gappy.
    WritePngFile(game.Image("f_01.png"), SolidImage(4, 4, 40, 0, 0));
    ASSERT_EQ(Define(game, std::string(kAtlasSets) +
                               "set = two, multi\nfile = f_%02d, 2, 1\nend\n"
                               "set = gappy, multi_optional\nfile = f_%02d, 2, 1\nend\n"
                               "set = evil, multi\nfile = f_%s, 2, 1\nend\n"
                               "set = orphan, multi\nfile = b_%d, 2, 0\natlas_texture = nowhere\n"
                               "atlas_indexes = btn_%d, 0, 2\nend\n"),
              1);
    struct Case
    {
        const char* set;
        int loads;
        std::string line; // empty: silence
    };
    const Case cases[] = {
        {"two", 0, "ImageLoad: " + game.Image("f_02") + ": no such file (as .jpg or .png)"},
        {"gappy", 1, ""},
        {"evil", 0, "SpriteSet: evil: its file names allow one number conversion (%d, %02d ...) and % only"},
        {"buttons", 0, "SpriteSet: buttons: btn_1: atlas item 50,0 30x20 lies outside the atlas image"},
        {"orphan", 0, "SpriteSet: orphan: no set is named as its atlas texture nowhere"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.set);
        CSpriteSet* set = game.m_pManager->GetSpriteSetNamed(c.set);
        ASSERT_NE(set, nullptr);
        ScopedLogCapture log;
        EXPECT_EQ(set->AddReference(), c.loads);
        // The whole capture is compared, so a second message fails the case as much as a missing
        // one.
        EXPECT_EQ(log.All(), c.line.empty() ? std::string() : c.line + "\n");
        if (c.loads)
            set->ReleaseReference();
    }
    ScopedLogCapture log;
    EXPECT_EQ(AddSpriteSetsFromFile(&game, CommonString(game.Path("typo.txt").c_str())), 0);
    EXPECT_EQ(log.All(), "SpriteSet: " + game.Path("typo.txt") + ": sprite definitions not found\n");
}

// Far edges past the int range must not wrap back inside the atlas image.
TEST(SpriteSet, AtlasItemsWhoseFarEdgeOverflowsAreRejected)
{
    struct Case
    {
        const char* label;
        const char* item; // x, y, width, height of btn_1
    };
    // In each row a position plus a size passes the int limit. 2147483647 + 30 would wrap to
    // -2147483619, which is below 64 and would look like a fit. The large sizes start at 1, since
    // 0 + 2147483647 would not overflow.
    const Case cases[] = {
        {"x at the int limit", "2147483647\n0\n30\n20\n"},
        {"y at the int limit", "0\n2147483647\n30\n20\n"},
        {"width at the int limit", "1\n0\n2147483647\n20\n"},
        {"height at the int limit", "0\n1\n30\n2147483647\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CImageTestGame game;
        // btn_0 is valid, so the refusal can only come from btn_1.
        WriteAtlasFixture(game, std::string("2\nbtn_0\n0\n0\n30\n20\nbtn_1\n") + c.item);
        ASSERT_EQ(Define(game, kAtlasSets), 1);
        CSpriteSet* atlas = game.m_pManager->GetSpriteSetNamed("atlas");
        ASSERT_EQ(atlas->AddReference(), 1);
        ScopedLogCapture log;
        CSpriteSet* buttons = game.m_pManager->GetSpriteSetNamed("buttons");
        EXPECT_EQ(buttons->AddReference(), 0);
        EXPECT_EQ(buttons->frameCount, 0);
        EXPECT_EQ(atlas->refCount, 1);
        EXPECT_NE(log.All().find("btn_1: atlas item"), std::string::npos) << log.All();
        atlas->ReleaseReference();
    }
}

} // namespace
