/*
 * Writes small fonts to disk, loads them with LoadFont and checks what comes out: first the
 * measurements taken from the metrics bytes, then the pixels that TextOut leaves in a 16-bit
 * bitmap. A TestFontFixture describes the font, FontMetrics turns it into the bytes of the .fdb
 * file, and WriteTestFont stores the font under the game's image folder and returns the path to
 * load. Tests of damaged input change the fixture or overwrite the .fdb file before the load,
 * since LoadFont is what reads it. The last test needs no font: it checks how a clip rectangle on
 * the screen becomes a scissor box.
 */
#include "BitmapFont.h"

#include "FontTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace
{

struct Loaded
{
    // Declared before the font, which takes its address: members are built in this order and
    // destroyed in reverse, so the game exists for the font's whole life.
    CImageTestGame game;
    CBitmapFontText font{&game};
};

// The length of the metrics file tells which optional parts it has. 224 codes of three 4-byte
// widths make 2688 bytes, the vertical offset adds 4, a count N adds 4 more, and then one byte
// follows for each ordered character. Twenty characters give 2688 + 4 + 4 + 20 = 2716.
TEST(BitmapFont, MetricsFileLengthsAndCharacterOrders)
{
    struct Case
    {
        const char* label;
        bool writeOffset;
        int verticalOffset;
        std::vector<uint8_t> order;
        // With -1 the count written is the real length of the order, and an empty order writes no
        // count at all. Other values are written as they stand, which lets a case claim more
        // characters than it supplies.
        int countField;
        int result;
        int expectedOffset;
        size_t bytes;
    };
    std::vector<uint8_t> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(uint8_t('a' + i));
    const Case cases[] = {
        {"2688 bytes: grid, no offset", false, 0, {}, -1, 1, 0, 2688},
        {"2692 bytes: the offset too", true, 6, {}, -1, 1, 6, 2692},
        {"N = 0", true, 0, {}, 0, 0, 0, 2696},
        {"N = 300", true, 0, {}, 300, 0, 0, 2696},
        {"order shorter than N", true, 0, {'a', 'b'}, 3, 0, 0, 2698},
        {"N = 20", true, 0, twenty, -1, 1, 0, 2716},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Loaded f;
        TestFontFixture fixture;
        fixture.writeOffset = c.writeOffset;
        fixture.verticalOffset = c.verticalOffset;
        fixture.order = c.order;
        fixture.orderCountField = c.countField;
        std::string path = WriteTestFont(f.game, "f", fixture);
        EXPECT_EQ(FontMetrics(fixture).size(), c.bytes);
        EXPECT_EQ(f.font.LoadFont(path.c_str()), c.result);
        // After a refused load the font's fields are not looked at; only the result counts.
        if (c.result)
        {
            EXPECT_EQ(f.font.verticalOffset, c.expectedOffset);
        }
    }
}

// With a character order, a glyph's cell comes from its position in that order and not from its
// code.
TEST(BitmapFont, OrderedCellsAreSixteenPerRow)
{
    Loaded f;
    TestFontFixture fixture;
    for (int i = 0; i < 20; ++i)
        fixture.order.push_back(uint8_t('a' + i));
    ASSERT_EQ(f.font.LoadFont(WriteTestFont(f.game, "f", fixture).c_str()), 1);
    EXPECT_EQ(f.font.charOrderCount, 20);
    EXPECT_EQ(f.font.cellWidth, 8);
    EXPECT_EQ(f.font.cellHeight, 8);
    // Cell 17 holds the eighteenth code, at column 1 of row 1.
    const TGlyphRect& r = f.font.glyphRects['a' + 17];
    EXPECT_EQ(r.left, 8);
    EXPECT_EQ(r.top, 8);
    EXPECT_EQ(r.right, 8 + 4);
    EXPECT_EQ(r.bottom, 16);
    // Codes outside the order have no glyph and no advance.
    EXPECT_EQ(f.font.advances['A'], 0);
    EXPECT_EQ(f.font.glyphRects['A'].right, 0);
}

// Without an order, the cell is code - 32 on a grid of 16 columns, so 224 codes in cells of 8 by 8
// fill an image of 128 by 112. Widths that make no sense must not fail the load, but they must not
// reach the rectangles or the text length either.
TEST(BitmapFont, GridLayoutAndDamagedWidths)
{
    Loaded f;
    TestFontFixture fixture;
    fixture.space = {12, 8, 20};
    std::string path = WriteTestFont(f.game, "f", fixture);
    // Damage a few triples: A = 5000 on 'B', a huge A + B on the last grid
    // column ('/'), a negative A on '0'.
    std::vector<uint8_t> fdb = FontMetrics(fixture);
    // Overwrites one width in the metrics bytes: 12 bytes per code starting at 32, field 0 for A,
    // 1 for B and 2 for C. For 'B' (66) and field 0 this is byte 34 * 12 = 408.
    auto put = [&](int code, int field, uint32_t v)
    { WriteLE32(&fdb[size_t(code - 32) * 12 + size_t(field) * 4], v); };
    put('B', 0, 5000);
    put('/', 0, 1000);
    put('/', 1, 1000);
    put('0', 0, uint32_t(-400));
    // Extreme values keep pen positions far from overflow.
    put('C', 0, 0x80000000u);
    put('D', 2, 0x7fffffffu);
    // Replaces the good metrics that WriteTestFont has just stored, so it has to come after that
    // call and before LoadFont.
    WriteFileBytes(f.game.Image("f.fdb"), fdb);
    ASSERT_EQ(f.font.LoadFont(path.c_str()), 1);
    EXPECT_EQ(f.font.imageWidth, 128);
    EXPECT_EQ(f.font.imageHeight, 112);
    // 'A' = code 65, cell 33: column 1, row 2.
    EXPECT_EQ(f.font.glyphRects['A'].left, 8);
    EXPECT_EQ(f.font.glyphRects['A'].top, 16);
    EXPECT_EQ(f.font.glyphRects['A'].right, 12);
    EXPECT_EQ(f.font.advances['A'], 5);
    // The 5000 is gone and A reads 12, the same as the A of the space set above. B is still 16,
    // which makes the rectangle (12 + 16) / 4 = 7 pixels wide.
    EXPECT_EQ(f.font.abcWidths['B'].A, 12);
    EXPECT_EQ(f.font.glyphRects['B'].right, f.font.glyphRects['B'].left + (12 + 16) / 4);
    EXPECT_LT(f.font.Length2("CCCCDDDD"), 1 << 20);
    EXPECT_GT(f.font.Length2("CCCCDDDD"), -(1 << 20));
    // Rectangles never leave the image, counting the extra drawn column.
    for (int code = 32; code < 256; ++code)
    {
        const TGlyphRect& r = f.font.glyphRects[code];
        // The limit is 127 and not 128 because drawing includes the column at right itself, so the
        // last column of the image is the furthest it may name.
        EXPECT_LE(r.right, 127) << code;
        EXPECT_LE(r.bottom, 112) << code;
        EXPECT_GE(r.right - r.left + 1, 0) << code;
    }
}

// Widths in the file are in quarter pixels. The glyph {8, 16, 4} gives an advance of (16 + 4) / 4
// = 5, and each letter adds 9 to the length here.
TEST(BitmapFont, LengthAndHeightFormulas)
{
    Loaded f;
    TestFontFixture fixture;
    fixture.cellHeight = 20;
    fixture.verticalOffset = 6;
    fixture.glyph = {8, 16, 4}; // A/4 = 2, advance 5
    fixture.space = {0, 0, 24};
    ASSERT_EQ(f.font.LoadFont(WriteTestFont(f.game, "f", fixture).c_str()), 1);
    EXPECT_EQ(f.font.Length2(nullptr), 0);
    EXPECT_EQ(f.font.Length2("a b"), 0 * 2 + (5 + 2 + 2) * 2); // space width still 0
    // B and C of the space only: (0 + 24) / 4 = 6. The next call counts A as well, for the letter
    // 't': (8 + 16 + 4) / 4 = 7.
    f.font.SetSpaceWidthAsCharBC(' ');
    EXPECT_EQ(f.font.spaceWidth, 6);
    f.font.SetSpaceWidthAsCharABC('t');
    EXPECT_EQ(f.font.spaceWidth, 7);
    EXPECT_EQ(f.font.Length2("a b"), 9 + 7 + 9);
    f.font.lineSpacing = 3;
    // The height is that of the cell alone; the line spacing of 3 is not part of it.
    EXPECT_EQ(f.font.GetCharHeight(), 20);
}

TEST(BitmapFont, LoadFailsWithoutGlyphsOrMetrics)
{
    Loaded f;
    EXPECT_EQ(f.font.LoadFont(f.game.Image("none.jpg").c_str()), 0);
    // This time the glyph image exists, so the load gets past the first check and stops at the
    // missing .fdb file.
    WriteJpegFile(f.game.Image("nometrics.jpg"), SolidImage(128, 112, 0, 0, 0), imagefiles::JpegKind::Grey);
    EXPECT_EQ(f.font.LoadFont(f.game.Image("nometrics.jpg").c_str()), 0);
}

// The font names itself once in what went wrong; a font without the
// optional _rgba picture or effect colours loads without a word.
TEST(BitmapFont, ARefusedFontSaysWhyOnce)
{
    Loaded f;
    const std::string good = WriteTestFont(f.game, "good", TestFontFixture());
    TestFontFixture shortOrder;
    shortOrder.writeOffset = true;
    shortOrder.order = {'a', 'b'};
    shortOrder.orderCountField = 3;
    const std::string damaged = WriteTestFont(f.game, "damaged", shortOrder);
    WriteJpegFile(f.game.Image("nometrics.jpg"), SolidImage(128, 112, 0, 0, 0), imagefiles::JpegKind::Grey);
    const std::string none = f.game.Image("none.jpg");
    const std::string nometrics = f.game.Image("nometrics.jpg");
    struct Case
    {
        std::string file;
        std::string line; // empty: silence
    };
    const Case cases[] = {
        {good, ""},
        {none, "BitmapFont: " + none + ": no glyph image loaded (looked for " + f.game.Image("none") +
                   "_rgba and the file itself)"},
        {nometrics, "BitmapFont: " + nometrics + ": no metrics file (" + f.game.Image("nometrics") + ".fdb)"},
        {damaged,
         "BitmapFont: " + damaged +
             ": the metrics file is damaged (its character order is cut short or not 1 to 224 characters "
             "long)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Started after all fonts are written and anew for each case, so it holds just what this
        // one load says. Comparing the whole log, with its single line end, also catches a message
        // given twice.
        ScopedLogCapture log;
        EXPECT_EQ(f.font.LoadFont(c.file.c_str()), c.line.empty() ? 1 : 0);
        EXPECT_EQ(log.All(), c.line.empty() ? std::string() : c.line + "\n");
    }
}

// The effect colours "<name>_eff.jpg" must match the glyph image: one of
// another size fails the load (it would wipe out the glyph alpha) and says
// why; one of the same size gives the glyphs their colours.
TEST(BitmapFont, EffectImageOfAnotherSizeFailsTheLoad)
{
    struct Case
    {
        const char* label;
        int width, height;
        int result;
    };
    const Case cases[] = {
        {"same size", 128, 112, 1}, {"half size", 64, 56, 0}, {"one row short", 128, 111, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Loaded f;
        const std::string path = WriteTestFont(f.game, "f", TestFontFixture());
        WriteJpegFile(f.game.Image("f_eff.jpg"), SolidImage(c.width, c.height, 200, 40, 10));
        ScopedLogCapture log;
        EXPECT_EQ(f.font.LoadFont(path.c_str()), c.result);
        const bool said = log.All().find("f_eff.jpg: effect image of") != std::string::npos;
        // Checked in both directions: a refused image must be named in the log, and one of the
        // right size must not be complained about.
        EXPECT_EQ(said, c.result == 0) << log.All();
        if (c.result)
        {
            ASSERT_NE(f.font.glyphImage, nullptr);
            // Colours and alpha have to be there together: the effect image supplies the first
            // without costing the glyphs the second.
            EXPECT_NE(f.font.glyphImage->GetAlphaBits(), nullptr);
            EXPECT_NE(f.font.glyphImage->GetBits(), nullptr);
        }
    }
}

// The index in this table is the effect number that TextOut takes, so the order matters as much as
// the spelling.
TEST(BitmapFont, EffectNames)
{
    const char* expected[7] = {"none",         "shadow",  "border",       "glow",
                               "white_border", "border2", "white border2"};
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(g_EffectNames[i], expected[i]);
}

// Software drawing onto a grey 16-bit target: the text is one 'A' (4 px of
// ink, 8 rows) at (10, 5); each case looks at a pixel that at most one copy
// covers.
TEST(BitmapFont, EffectsAsPixelsInSoftware)
{
    // 128 becomes 16 of 31 in red and blue and 32 of 63 in green, the start values that the lambda
    // below uses.
    const uint16_t grey = Rgb565(128, 128, 128);
    const uint16_t red = Rgb565(255, 0, 0);
    // Grey (16, 32, 16) moved towards black or white by weight / 256.
    auto towards = [](int w, bool white)
    {
        int r = 16, g = 32, b = 16;
        int tr = white ? 31 : 0, tg = white ? 63 : 0, tb = white ? 31 : 0;
        // The division drops the fraction towards zero in both directions. With weight 31 towards
        // black, red goes from 16 to 15 (496 / 256 = 1) and green from 32 to 29 (992 / 256 = 3).
        r += (tr - r) * w / 256, g += (tg - g) * w / 256, b += (tb - b) * w / 256;
        return uint16_t(r << 11 | g << 5 | b);
    };
    struct Case
    {
        const char* label;
        int effect;
        unsigned char alpha;
        int x, y;
        uint16_t expected;
    };
    // The ink covers x 10 to 13 and y 5 to 12. The shadow is that block moved by (1, 1), so its
    // corner (14, 13) lies outside the text, while (9, 4) is reached only by a copy moved up and
    // left.
    const Case cases[] = {
        {"none: the glyph", 0, 255, 10, 5, red},
        {"none: right of the ink", 0, 255, 14, 5, grey},
        {"shadow below right", 1, 255, 14, 13, 0},
        {"shadow not above left", 1, 255, 9, 4, grey},
        {"border at a diagonal", 2, 255, 9, 4, 0},
        {"border reaches one pixel only", 2, 255, 15, 5, grey},
        {"glow two pixels out", 3, 255, 8, 3, towards(31, false)},
        {"white border at a corner", 4, 255, 9, 4, towards(127, true)},
        {"border2 at a corner", 5, 255, 14, 13, towards(127, false)},
        {"white border2 at a corner", 6, 255, 9, 13, towards(127, true)},
        {"text over its copies", 5, 255, 11, 6, red},
        {"effect 7 draws nothing", 7, 255, 10, 5, grey},
        {"alpha 0 draws nothing", 1, 0, 14, 13, grey},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Loaded f;
        ASSERT_EQ(f.font.LoadFont(WriteTestFont(f.game, "f", TestFontFixture()).c_str()), 1);
        IDibBitmap* target = f.game.CreateBitmapObject();
        ASSERT_TRUE(target->Create(40, 24));
        target->ClearBitmap(128, 128, 128);
        f.font.TextOut(target, 10, 5, "A", 255, 0, 0, c.effect, c.alpha, nullptr);
        // The bitmap is 40 pixels wide with no padding between rows, so a pixel is found at y * 40
        // + x.
        EXPECT_EQ(target->GetBits()[c.y * 40 + c.x], c.expected)
            << std::hex << target->GetBits()[c.y * 40 + c.x];
        // The test owns the bitmap it got from CreateBitmapObject and has to delete it.
        delete target;
    }
}

TEST(BitmapFont, TextAlphaBlendsAndClipCuts)
{
    Loaded f;
    ASSERT_EQ(f.font.LoadFont(WriteTestFont(f.game, "f", TestFontFixture()).c_str()), 1);
    IDibBitmap* target = f.game.CreateBitmapObject();
    ASSERT_TRUE(target->Create(40, 24));
    target->ClearBitmap(0, 0, 0);
    f.font.TextOut(target, 10, 5, "A", 255, 255, 255, 0, 128, nullptr);
    // On black, half alpha leaves 31 * 128 / 256 = 15 in red and blue and 63 * 128 / 256 = 31 in
    // green.
    EXPECT_EQ(target->GetBits()[5 * 40 + 10],
              uint16_t((31 * 128 / 256) << 11 | (63 * 128 / 256) << 5 | (31 * 128 / 256)));

    target->ClearBitmap(0, 0, 0);
    // Left, top, width and height: x 11 to 12 and y 6 to 8. The first 'A' covers all of it, hence
    // exactly 6 lit pixels. The shadow is black on black and adds none to the count.
    TCoordRect2D clip = {11, 6, 2, 3};
    f.font.TextOut(target, 10, 5, "AA", 255, 255, 255, 1, 255, &clip);
    int lit = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            if (target->GetBits()[y * 40 + x])
            {
                ++lit;
                EXPECT_TRUE(x >= 11 && x < 13 && y >= 6 && y < 9) << x << "," << y;
            }
    EXPECT_EQ(lit, 6);

    // Near the target's edge the glyph is cut to the planes.
    target->ClearBitmap(0, 0, 0);
    f.font.TextOut(target, 37, 20, "A", 255, 255, 255, 0, 255, nullptr);
    // Of the ink, x -3 to 0 and y -6 to 1, just column 0 in rows 0 and 1 is left on the bitmap.
    f.font.TextOut(target, -3, -6, "A", 255, 255, 255, 0, 255, nullptr);
    EXPECT_EQ(target->GetBits()[23 * 40 + 39], 0xFFFF);
    EXPECT_EQ(target->GetBits()[0], 0xFFFF);
    delete target;
}

// The text, position, white colour and full alpha would all show up with TextOut, so a black
// bitmap means that TextOutF itself drew nothing.
TEST(BitmapFont, TextOutFDrawsNothingWithTheSoftwareRenderer)
{
    Loaded f;
    ASSERT_EQ(f.font.LoadFont(WriteTestFont(f.game, "f", TestFontFixture()).c_str()), 1);
    IDibBitmap* target = f.game.CreateBitmapObject();
    ASSERT_TRUE(target->Create(40, 24));
    target->ClearBitmap(0, 0, 0);
    f.font.TextOutF(target, "A", FIXED_FLOAT_16::FromInt(10), FIXED_FLOAT_16::FromInt(5),
                    FIXED_FLOAT_16::FromInt(1), FIXED_FLOAT_16::FromInt(1), FIXED_FLOAT_16(), 255, 255, 255,
                    0, 255, nullptr);
    for (int i = 0; i < 40 * 24; ++i)
        ASSERT_EQ(target->GetBits()[i], 0);
    delete target;
}

// The scissor box lives in the portrait framebuffer that the landscape
// screen reaches through the turned projection.
TEST(BitmapFont, ScissorBoxFollowsTheTurnedFramebuffer)
{
    struct Case
    {
        const char* label;
        // 8 bits of fraction: -90 * 256 = -23040.
        int angle; // 24.8 degrees
        bool twoX;
        int box[4];
    };
    const Case cases[] = {
        {"resting -90", -23040, false, {170, 280, 100, 100}},
        {"other landscape +90", 23040, false, {50, 100, 100, 100}},
        {"2x screen", -23040, true, {340, 560, 200, 200}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CImageTestGame game;
        game.m_nScreenWidth = 480;
        game.m_nScreenHeight = 320;
        game.m_nRotationAngle = FIXED_FLOAT::FromRaw(c.angle);
        // The screen size stays at 480 by 320 in 2x mode; only the resulting box doubles.
        game.Set2xMode(c.twoX);
        TCoordRect2D clip = {100, 50, 100, 100};
        int box[4];
        GetScissorBoxForClip(&game, clip, box);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(box[k], c.box[k]) << k;
    }
}

} // namespace
