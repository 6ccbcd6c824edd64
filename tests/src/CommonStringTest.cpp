/*
 * Pins down the rules of two string classes and of FindSubstr, mostly at their edges: null, empty,
 * overlong and self-referring text. CommonString keeps its text in a buffer it owns and can be
 * empty in two ways, with no buffer at all or with a buffer that holds just the NUL, and several
 * tests are about where that difference shows. CommonStringRS<N> keeps up to N characters inside
 * the object and moves to the heap beyond that, and its text pointer is readable even when it is
 * empty. Tables of cases drive most tests, with the case's name or text in the failure message.
 */
#include "CommonString.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// An empty source gives a null data pointer and not a pointer to "", so code that reads
// GetDataConst() has to allow for null.
TEST(CommonStringTest, EmptySourcesNeverHoldABuffer)
{
    CommonString full("abc");
    CommonString empty;
    struct Case
    {
        const char* name;
        CommonString value;
    };
    const Case cases[] = {
        {"default", CommonString()},
        {"null text", CommonString(static_cast<const char*>(nullptr))},
        {"empty text", CommonString("")},
        {"copy of empty", CommonString(empty)},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(nullptr, c.value.GetDataConst()) << c.name;
        EXPECT_EQ(0, c.value.Length()) << c.name;
    }

    // Both assignments release the buffer for an empty source.
    struct Assign
    {
        const char* name;
        void (*apply)(CommonString&);
    };
    const Assign assigns[] = {
        {"= null", [](CommonString& s) { s = static_cast<const char*>(nullptr); }},
        {"= \"\"", [](CommonString& s) { s = ""; }},
        {"= empty string", [](CommonString& s) { s = CommonString(); }},
        {"= Format-made empty",
         [](CommonString& s)
         {
             CommonString formatted;
             formatted.Format("%s", "");
             // The source holds a buffer of its own here, yet the target ends up without one: what
             // counts is that the text is empty, not that the pointer is null.
             s = formatted;
         }},
    };
    for (const Assign& a : assigns)
    {
        // Starts with text each time, so a null pointer afterwards shows that the old buffer was
        // given up.
        CommonString s("xyz");
        a.apply(s);
        EXPECT_EQ(nullptr, s.GetDataConst()) << a.name;
    }
    EXPECT_STREQ("abc", full.GetDataConst());
}

TEST(CommonStringTest, SingleCharacterAlwaysAllocates)
{
    CommonString a('x');
    EXPECT_STREQ("x", a.GetDataConst());
    // Unlike the empty text "", a NUL character still gets a buffer; the length is 0 but the
    // pointer is not null.
    CommonString nul('\0');
    ASSERT_NE(nullptr, nul.GetDataConst());
    EXPECT_EQ(0, nul.Length());
}

// The operator == treats both kinds of empty string as equal, whichever side they stand on.
// IsEqual("") does not: it is true here, where a buffer exists, and false for a string without
// one.
TEST(CommonStringTest, FormatMadeEmptyStringEqualsEmptyText)
{
    CommonString s;
    s.Format("%s", "");
    EXPECT_NE(nullptr, s.GetDataConst());
    EXPECT_EQ(0, s.Length());
    EXPECT_TRUE(s.IsEqual(""));
    EXPECT_TRUE(s == CommonString());
    EXPECT_TRUE(CommonString() == s);
}

TEST(CommonStringTest, IsEqualRules)
{
    CommonString formatted;
    formatted.Format("%d", 12);
    struct Case
    {
        CommonString value;
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {CommonString(), "", false},      // no buffer is never ""
        {CommonString(), nullptr, false}, // null never matches
        {CommonString("ab"), nullptr, false},
        {CommonString("ab"), "ab", true},
        {CommonString("ab"), "Ab", false}, // case-sensitive
        {CommonString("ab"), "abc", false},
        {CommonString("abc"), "ab", false},
        {formatted, "12", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.value.IsEqual(c.text))
            << (c.value.GetDataConst() ? c.value.GetDataConst() : "(null)") << " vs "
            << (c.text ? c.text : "(null)");
}

// Null and "" count as the same text. A common prefix is not enough: "abc" and "ab" differ by
// length.
TEST(CommonStringTest, EqualityComparesBytesAndLength)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, true}, {"", nullptr, true},  {"abc", "abc", true},
        {"abc", "abd", false},    {"abc", "ab", false}, {"", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CommonString(c.a) == CommonString(c.b))
            << (c.a ? c.a : "(null)") << " == " << (c.b ? c.b : "(null)");
}

TEST(CommonStringTest, SelfAssignmentLeavesTheTextUnchanged)
{
    CommonString s("hello");
    CommonString& alias = s;
    s = alias;
    EXPECT_STREQ("hello", s.GetDataConst());
    // The source is the very buffer that the assignment replaces, so it must not be freed before
    // its text is copied or the assignment is found to change nothing.
    s = s.GetData();
    EXPECT_STREQ("hello", s.GetDataConst());
}

TEST(CommonStringTest, AssigningAnInteriorPointerOfTheOwnBufferIsSafe)
{
    CommonString s("hello");
    // The source starts inside the old buffer, so comparing it with the start of the buffer would
    // not reveal the overlap. The new text has to be copied before the old buffer goes.
    s = s.GetData() + 1;
    EXPECT_STREQ("ello", s.GetDataConst());
    s = s.GetData() + s.Length(); // its own terminating NUL: an empty text
    EXPECT_EQ(nullptr, s.GetDataConst());
}

TEST(CommonStringTest, FormatMayReadItsOwnText)
{
    CommonString s("abc");
    // Both arguments point into the buffer that Format replaces. The result must be complete
    // before that buffer is freed or written to.
    s.Format("%s-%s", s.GetDataConst(), s.GetDataConst());
    EXPECT_STREQ("abc-abc", s.GetDataConst());
}

TEST(CommonStringTest, Concatenation)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* expected; // null: no buffer
    };
    const Case cases[] = {
        {"ab", nullptr, "ab"},       {nullptr, "cd", "cd"}, {"ab", "cd", "abcd"},
        {nullptr, nullptr, nullptr}, {"", "", nullptr},
    };
    for (const Case& c : cases)
    {
        CommonString result = CommonString(c.a) + CommonString(c.b);
        if (c.expected)
            EXPECT_STREQ(c.expected, result.GetDataConst());
        else
            EXPECT_EQ(nullptr, result.GetDataConst());
    }
    // A Format-made empty operand counts as empty: the result copies the other.
    CommonString formatted;
    formatted.Format("%s", "");
    // Neither operand has any text, so the result has no buffer, although one of the operands
    // does.
    EXPECT_EQ(nullptr, (formatted + CommonString()).GetDataConst());
}

// Longer results are cut without any sign to the caller. The 199 characters and the NUL make 200
// bytes.
TEST(CommonStringTest, FormatTruncatesLongResultsTo199Characters)
{
    std::string longText(300, 'q');
    CommonString s;
    s.Format("%s", longText.c_str());
    EXPECT_EQ(199, s.Length());
    EXPECT_EQ(std::string(199, 'q'), s.GetDataConst());
}

TEST(CommonStringTest, AttachTakesOwnership)
{
    CommonString s("old");
    // Comes from malloc, with room for three letters and the NUL. The test never frees it, because
    // Attach hands it over to the string.
    char* text = static_cast<char*>(std::malloc(4));
    std::memcpy(text, "new", 4);
    s.Attach(text);
    // The same address, not just the same text: Attach keeps the pointer it is given and makes no
    // copy.
    EXPECT_EQ(text, s.GetDataConst());
    s.Attach(nullptr);
    EXPECT_EQ(nullptr, s.GetDataConst());
}

TEST(CommonStringTest, MoveLeavesTheSourceEmpty)
{
    CommonString a("abc");
    CommonString b(std::move(a));
    EXPECT_STREQ("abc", b.GetDataConst());
    EXPECT_EQ(nullptr, a.GetDataConst());
    // A string that was moved from can be used again: it takes a new value like any other.
    a = std::move(b);
    EXPECT_STREQ("abc", a.GetDataConst());
}

// The capacity counts characters without the NUL, so 50 still fit in the object and 51 do not. A
// copy makes the same choice as its source.
TEST(CommonStringRSTest, InlineUpToCapacityThenHeap)
{
    struct Case
    {
        int length;
        bool onHeap;
    };
    const Case cases[] = {{0, false}, {1, false}, {50, false}, {51, true}, {300, true}};
    for (const Case& c : cases)
    {
        std::string text(static_cast<size_t>(c.length), 'k');
        CommonStringRS<50> s(text.c_str());
        EXPECT_EQ(c.length, s.Length());
        EXPECT_EQ(c.onHeap, s.IsOnHeap()) << c.length;
        // Also run for length 0, where GetData() must point to a real "": comparing a std::string
        // with a null pointer is undefined.
        EXPECT_EQ(text, s.GetData());
        CommonStringRS<50> copy(s);
        EXPECT_EQ(c.onHeap, copy.IsOnHeap());
        EXPECT_TRUE(copy.IsEqual(text.c_str()));
    }
}

TEST(CommonStringRSTest, ConcatenationSwitchesToHeapPastCapacity)
{
    CommonStringRS<50> a(std::string(30, 'a').c_str());
    CommonStringRS<50> b(std::string(21, 'b').c_str());
    // Both operands are inline, but 30 + 21 = 51 is one more than the capacity. The sum below, 30
    // + 20 = 50, just fits.
    CommonStringRS<50> sum = a + b;
    EXPECT_EQ(51, sum.Length());
    EXPECT_TRUE(sum.IsOnHeap());
    EXPECT_EQ(std::string(30, 'a') + std::string(21, 'b'), sum.GetData());

    CommonStringRS<50> fits = a + CommonStringRS<50>(std::string(20, 'c').c_str());
    EXPECT_EQ(50, fits.Length());
    EXPECT_FALSE(fits.IsOnHeap());

    CommonStringRS<50> empty;
    EXPECT_TRUE((a + empty).IsEqual(a.GetData()));
    EXPECT_TRUE((empty + b).IsEqual(b.GetData()));
    EXPECT_EQ(0, (empty + empty).Length());
}

TEST(CommonStringRSTest, EmptyingLeavesNoStaleText)
{
    // A reader that goes by the bytes (the number parsers) must see "".
    struct Case
    {
        const char* before;
    };
    // One text that is stored inline and one on the heap, since emptying has to clear the bytes in
    // both places.
    const Case cases[] = {{"12"}, {"a text that is longer than fifty characters, so it sits on the heap"}};
    for (const Case& c : cases)
    {
        CommonStringRS<50> s(c.before);
        s = "";
        EXPECT_EQ(0, s.Length());
        EXPECT_STREQ("", s.GetData()) << c.before;
        // Emptying also leaves the heap: the long text does not keep its block for later use.
        EXPECT_FALSE(s.IsOnHeap());

        CommonStringRS<50> t(c.before);
        t = static_cast<const char*>(nullptr);
        EXPECT_STREQ("", t.GetData());

        CommonStringRS<50> u(c.before);
        u = CommonStringRS<50>();
        EXPECT_STREQ("", u.GetData());
    }
}

TEST(CommonStringRSTest, AssignmentFromOwnTextIsSafe)
{
    // Exactly 11 characters, so the text fills the inline storage. Source and target of the next
    // assignment then lie in the same array, where a plain memcpy of overlapping bytes would be
    // undefined.
    CommonStringRS<11> inlineText("hello world");
    inlineText = inlineText.GetData() + 6;
    EXPECT_TRUE(inlineText.IsEqual("world"));

    std::string longText(80, 'z');
    CommonStringRS<11> heapText(longText.c_str());
    // The 40 characters left are still more than 11, so old and new text both need the heap, and
    // the old block must last until the copy is made.
    heapText = heapText.GetData() + 40;
    EXPECT_TRUE(heapText.IsEqual(std::string(40, 'z').c_str()));
    CommonStringRS<11>& alias = heapText;
    heapText = alias;
    EXPECT_EQ(40, heapText.Length());
}

TEST(CommonStringRSTest, ComparisonGoesByLengthAndBytes)
{
    CommonStringRS<24> key("LevelEnd");
    EXPECT_TRUE(key == "LevelEnd");
    EXPECT_FALSE(key == "levelend");
    EXPECT_FALSE(key == "LevelEnd2");
    EXPECT_FALSE(key == nullptr);
    CommonStringRS<24> empty;
    // Differs from CommonString, where IsEqual("") is false for a default string. A null pointer
    // matches nothing here either, as the line for key shows.
    EXPECT_TRUE(empty == "");
    CommonStringRS<247> c('x');
    EXPECT_EQ(1, c.Length());
    EXPECT_TRUE(c == "x");
}

// The result is 1 or 0, not a position. An empty or null pattern is never found, not even in an
// empty text, which is unlike strstr.
TEST(FindSubstrTest, Cases)
{
    std::string longPattern(300, 'p');
    std::string longText = "dir/" + longPattern + "/file";
    // 301 characters that agree with the text for the first 300 and fail on the last, so a search
    // that compared only part of a long pattern would wrongly report a match.
    std::string tooLongPattern = longPattern + "q";
    struct Case
    {
        const char* pattern;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"ll", "hello", 1},
        {"hello", "hello", 1},
        {"", "hello", 0},
        {nullptr, "hello", 0},
        {"hello!", "hello", 0},
        {"lo", "hello", 1}, // at the last start position
        {"he", "hello", 1},
        {"lx", "hello", 0},
        {"", "", 0},
        {longPattern.c_str(), longText.c_str(), 1},
        {longPattern.c_str(), longPattern.c_str(), 1},
        {tooLongPattern.c_str(), longText.c_str(), 0},
    };
    for (const Case& c : cases)
    {
        CommonString pattern(c.pattern);
        CommonString text(c.text);
        EXPECT_EQ(c.expected, FindSubstr(&pattern, &text))
            << (c.pattern ? c.pattern : "(null)") << " in " << (c.text ? c.text : "(null)");
    }
    CommonString formattedEmpty;
    formattedEmpty.Format("%s", "");
    CommonString text("abc");
    // This pattern has a buffer, so a check for a null pointer alone would not catch it; its
    // length of 0 has to decide.
    EXPECT_EQ(0, FindSubstr(&formattedEmpty, &text));
}

} // namespace
