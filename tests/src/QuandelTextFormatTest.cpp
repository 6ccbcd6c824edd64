/*
 * Checks how text is split into lines at a pixel width, how lines collect in a formatter, and
 * where they land when drawn. The tests pass a small font with known pixel widths to FormatText,
 * then read the outcome as strings through Lines or as lit pixels after TextOut. Lines stay in a
 * formatter from call to call, so the wrap cases build a new one each time. The expected numbers
 * follow from the fixture font's sizes and change with it.
 */
#include "QuandelTextFormat.h"

#include "FontTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Every printable character is 7 pixels (advance 5 + spacing 2), a space 6.
struct WrapFixture
{
    CImageTestGame game;
    CBitmapFontText font{&game};
    WrapFixture()
    {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_EQ(font.LoadFont(WriteTestFont(game, "f", TestFontFixture()).c_str()), 1);
        font.SetSpaceWidthAsCharBC(' ');
    }
};

std::vector<std::string> Lines(const CQuandelTextFormat& format)
{
    std::vector<std::string> lines;
    for (int i = 0; i < format.GetNumStrings(); ++i)
    {
        const char* text = format.GetString(i)->GetDataConst();
        // Building a std::string from null is undefined, so a null pointer counts as an empty
        // line.
        lines.push_back(text ? text : "");
    }
    return lines;
}

TEST(QuandelTextFormat, WrapTable)
{
    struct Case
    {
        const char* label;
        const char* text;
        int wrapWidth;
        int result;
        std::vector<std::string> lines;
    };
    // At width 35, "ab cd ef" first gives 14 + 6 + 14 = 34, which fits; " ef" would make it 54, so
    // it wraps. A trailing space acts like a space before an empty word: after "ab cd" it needs 34
    // + 6 = 40, so an empty line follows.
    const Case cases[] = {
        {"backslash-n breaks", "ab\\ncd", 100, 1, {"ab", "cd"}},
        {"line feed breaks", "ab\ncd", 100, 1, {"ab", "cd"}},
        {"double line feed: empty line", "ab\n\ncd", 100, 1, {"ab", "", "cd"}},
        {"one long word stays whole", "abcdefghij", 30, 1, {"abcdefghij"}},
        {"trailing space kept", "ab ", 100, 1, {"ab "}},
        {"trailing line feed: empty line", "ab\n", 100, 1, {"ab", ""}},
        {"wraps at the width", "ab cd ef", 35, 1, {"ab cd", "ef"}},
        // A space (6), the line (14) and the next word (14) must add up to
        // less than the width: exactly the width wraps.
        {"a line of exactly the width wraps", "ab cd", 34, 1, {"ab", "cd"}},
        {"one pixel more fits", "ab cd", 35, 1, {"ab cd"}},
        {"trailing space that no longer fits", "ab cd ", 35, 1, {"ab cd", ""}},
        {"leading spaces dropped", "  ab", 100, 1, {"ab"}},
        {"carriage returns removed", "a\rb\r\nc", 100, 1, {"ab", "c"}},
        {"only carriage returns", "\r\r", 100, 1, {}},
        {"empty text", "", 100, 0, {}},
        {"word too wide after a line feed", "ab\nabcdefghij", 30, 1, {"ab", "abcdefghij"}},
        {"long word after a short one", "ab abcdefghij x", 30, 1, {"ab", "abcdefghij", "x"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        WrapFixture f;
        CQuandelTextFormat format;
        EXPECT_EQ(format.FormatText(c.wrapWidth, &f.font, c.text), c.result);
        EXPECT_EQ(Lines(format), c.lines);
    }
}

TEST(QuandelTextFormat, NullTextAndAppendingAcrossCalls)
{
    WrapFixture f;
    CQuandelTextFormat format;
    EXPECT_EQ(format.FormatText(100, &f.font, nullptr), 0);
    EXPECT_EQ(format.FormatText(100, &f.font, "ab"), 1);
    EXPECT_EQ(format.FormatText(100, &f.font, "cd\nef"), 1);
    // The null text added no line, and "cd" starts a line of its own instead of continuing "ab".
    EXPECT_EQ(Lines(format), (std::vector<std::string>{"ab", "cd", "ef"}));
    EXPECT_EQ(format.AddString("gh"), 1);
    EXPECT_EQ(format.GetNumStrings(), 4);
}

TEST(QuandelTextFormat, HeightIsLinesTimesStep)
{
    WrapFixture f;
    f.font.lineSpacing = 10; // line height 18
    CQuandelTextFormat format;
    EXPECT_EQ(format.CalcFormatHeight(&f.font, 2), 0);
    format.FormatText(100, &f.font, "a\nb\nc");
    // The step is 18 + 2 = 20, and three lines give 60, so the gap after the last line is counted
    // too.
    EXPECT_EQ(format.CalcFormatHeight(&f.font, 2), 60);
}

// The first lit column of each drawn line shows where it was placed.
TEST(QuandelTextFormat, AlignmentPlacesEachLine)
{
    struct Case
    {
        int alignment;
        int firstColumn; // of the 41-pixel line "ab cde"; -1: nothing drawn
        int result;
    };
    // The line is placed in a span of 100 pixels from x = 10: centred at 10 + 50 - 20 = 40, with
    // 41 / 2 rounded down, and right-aligned at 69. Alignment 3 draws nothing but still returns
    // the line step.
    const Case cases[] = {{0, 10, 8}, {1, 10 + 50 - 20, 8}, {2, 10 + 100 - 41, 8}, {3, -1, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alignment);
        WrapFixture f;
        CQuandelTextFormat format;
        format.alignment = c.alignment;
        format.FormatText(200, &f.font, "ab cde");
        ASSERT_EQ(f.font.Length2("ab cde"), 41);
        IDibBitmap* target = f.game.CreateBitmapObject();
        ASSERT_TRUE(target->Create(160, 20));
        target->ClearBitmap(0, 0, 0);
        EXPECT_EQ(format.TextOut(target, 10, 2, &f.font, 255, 255, 255, 0, 255, 0, nullptr), c.result);
        int first = -1;
        // Row 4 lies two rows below the drawing position y = 2, inside the 8-pixel line.
        for (int x = 0; x < 160 && first < 0; ++x)
            if (target->GetBits()[4 * 160 + x])
                first = x;
        EXPECT_EQ(first, c.firstColumn);
        delete target;
    }
}

TEST(QuandelTextFormat, LinesAreDrawnOneStepApart)
{
    WrapFixture f;
    CQuandelTextFormat format;
    format.alignment = 0;
    format.FormatText(200, &f.font, "a\nb");
    IDibBitmap* target = f.game.CreateBitmapObject();
    ASSERT_TRUE(target->Create(20, 40));
    target->ClearBitmap(0, 0, 0);
    // The result is one step, 8 + 4 = 12, not the height of both lines. Row 9 therefore falls in
    // the gap and row 12 starts the second line.
    EXPECT_EQ(format.TextOut(target, 0, 0, &f.font, 255, 255, 255, 0, 255, 4, nullptr), 12);
    EXPECT_NE(target->GetBits()[0], 0);
    EXPECT_EQ(target->GetBits()[9 * 20], 0);
    EXPECT_NE(target->GetBits()[12 * 20], 0);
    EXPECT_EQ(format.TextOut(target, 0, 0, &f.font, 0, 0, 0, 0, 255, 4, nullptr), 12);
    delete target;
}

} // namespace
