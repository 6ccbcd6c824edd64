/*
 * Checks the text parser in the order its parts are used: cutting a file into lines, splitting a
 * line into key and value, and turning values into numbers or lists. Line cases run through both a
 * memory file and a disk file, as the two readers must agree. Number cases compare raw fixed-point
 * values, and a generated set is compared with strtod. Output strings often start with stale text,
 * because the parser has to overwrite whatever a caller reuses.
 */
#include "ParseUtils.h"

#include "MemFile.h"
#include "iPhoneFile.h"
#include "src/FileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Holds 50 characters inline, which is why the line cases include one of 60.
typedef CommonStringRS<50> Text;

std::vector<std::string> LinesFrom(IFile* file)
{
    std::vector<std::string> lines;
    Text line;
    while (Parser::GetNextLine(file, line))
        lines.push_back(std::string(line.GetData(), (size_t)line.Length()));
    return lines;
}

std::vector<std::string> LinesFromMemory(const std::string& data)
{
    CMemoryFile file;
    // The extra byte keeps the request above zero for empty data, where malloc may return null. It
    // is neither set nor counted in the length given to Attach, so the reader must stop by length
    // and not by a terminator.
    void* copy = malloc(data.size() + 1);
    memcpy(copy, data.data(), data.size());
    file.Attach(copy, (int)data.size());
    return LinesFrom(&file);
}

std::vector<std::string> LinesFromDisk(const std::string& data)
{
    // Declared before the file, so the file object is destroyed first and the folder after it.
    ScratchFolder folder;
    WriteBytes(folder / "data.txt", BytesOf(data));
    CiPhoneFile file;
    file.Open(nullptr, (folder / "data.txt").c_str(), FILE_MODE_READ);
    return LinesFrom(&file);
}

struct LineCase
{
    const char* name;
    std::string data;
    std::vector<std::string> lines;
};

// Some literals are split after the byte order mark because a hex escape takes in every hex digit
// that follows: joined to the mark, the d of "dialog" would become part of the last escape. The
// slash cases differ by position: a lone slash is kept before a line break but dropped when it is
// the last byte of the data.
const LineCase lineCases[] = {
    {"blank lines, comment line and a trailing comment",
     "\n\n// a comment line\n  name = \"A B\" // why\n",
     {"name = \"A B\""}},
    {"CR LF reads like LF", "a: 1\r\nb: 2\r\n", {"a: 1", "b: 2"}},
    {"lone CR breaks lines", "a\rb", {"a", "b"}},
    {"leading tabs and spaces skipped, trailing ones trimmed", "\t  key = 5 \t \nx", {"key = 5", "x"}},
    {"a comment ends the line even inside quotes", "key = \"a//b\"\nnext", {"key = \"a", "next"}},
    {"a single slash stays", "path = a/b\n/x", {"path = a/b", "/x"}},
    {"a trailing slash at the end of the data is dropped", "last/", {"last"}},
    {"a slash alone at the end is nothing", "a\n/", {"a"}},
    {"a slash before a break stays and ends the line", "a/\nb", {"a/", "b"}},
    {"comment runs to the break only", "a // x\n// y\nb", {"a", "b"}},
    {"one character lines", "x\n y \n", {"x", "y"}},
    {"a line longer than the inline text", std::string(60, 'q') + "\n", {std::string(60, 'q')}},
    {"nothing but comments", "// one\n   // two", {}},
    {"empty data", "", {}},
    {"a byte order mark before the first line is skipped",
     "\xEF\xBB\xBF"
     "dialog a\nb",
     {"dialog a", "b"}},
    {"a byte order mark before a comment", "\xEF\xBB\xBF// c\nx", {"x"}},
    {"a byte order mark alone", "\xEF\xBB\xBF", {}},
    {"only the first of two marks",
     "\xEF\xBB\xBF\xEF\xBB\xBF"
     "a",
     {"\xEF\xBB\xBF"
      "a"}},
    {"a mark after the start stays",
     "a\n\xEF\xBB\xBF"
     "b",
     {"a", "\xEF\xBB\xBF"
           "b"}},
    {"part of a mark stays", "\xEF\xBBx", {"\xEF\xBBx"}},
};

TEST(ParserLines, MemoryAndDiskReadersGiveTheSameLines)
{
    for (const LineCase& c : lineCases)
    {
        EXPECT_EQ(c.lines, LinesFromMemory(c.data)) << c.name;
        EXPECT_EQ(c.lines, LinesFromDisk(c.data)) << c.name;
    }
}

// A false return means there was no line, not an empty one. The previous text is still in the
// variable, so callers must test the result before using it.
TEST(ParserLines, EndOfDataLeavesTheLineAsItWas)
{
    CMemoryFile file;
    file.Attach(strdup("only"), 4);
    Text line;
    ASSERT_TRUE(Parser::GetNextLine(&file, line));
    EXPECT_FALSE(Parser::GetNextLine(&file, line));
    EXPECT_TRUE(line == "only");
}

struct PropertyCase
{
    const char* line;
    const char* key;
    const char* value;
};

// The first '=' or ':' outside quotes splits the line, and later ones outside quotes are dropped,
// so 12:30 becomes 1230 unless it is quoted. A bare word goes to the value with an empty key,
// while the line whose only separator is inside quotes goes whole to the key.
TEST(ParserProperties, SplitAtTheFirstSeparatorOutsideQuotes)
{
    const PropertyCase cases[] = {
        {"name = \"A B\"", "name", "\"A B\""},
        {"key = 12:30", "key", "1230"},
        {"time = \"12:30\"", "time", "\"12:30\""},
        {"x:", "x", ""},
        {":5", "", "5"},
        {"a", "", "a"},
        {"LevelEnd", "", "LevelEnd"},
        {"\"a:b\" c", "\"a:b\" c", ""},
        {"k\t=\t\tv w  ", "k", "v w"},
        {"k == v", "k", "v"},
    };
    for (const PropertyCase& c : cases)
    {
        // Stale text shows that both outputs are replaced even when the result is empty.
        Text key("stale key"), value("stale value");
        EXPECT_TRUE(Parser::ReadPropertyFromString(Text(c.line), key, value)) << c.line;
        EXPECT_TRUE(key == c.key) << c.line << " key " << key.GetData();
        EXPECT_TRUE(value == c.value) << c.line << " value " << value.GetData();
    }
    Text key, value;
    EXPECT_FALSE(Parser::ReadPropertyFromString(Text(""), key, value));
}

// Something must stand before the separator, so ":" is refused. This check is stricter than
// ReadPropertyFromString, which also returns true for a bare word such as "a".
TEST(ParserProperties, IsPropertyStringNeedsASeparatorBeforeAnyComment)
{
    const struct
    {
        const char* line;
        bool expected;
    } cases[] = {{"a=1", true}, {"a:", true},        {":", false},
                 {"ab", false}, {"a // b=1", false}, {"ab/c=1", true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Parser::IsPropertyString(Text(c.line))) << c.line;
}

// The number is the run of digits at the very end of the text, with a minus directly before it if
// there is one. So "12.5" gives 5, and "12 " gives 0 because it ends in a space. Values outside
// the int range stop at its limits.
TEST(ParserNumbers, AToIReadsTheTrailingDigits)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        {"12", 12},
        {"-7", -7},
        {"12 ", 0},
        {"x7", 7},
        {"12.5", 5},
        {"-", 0},
        {"", 0},
        {"+3", 3},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Parser::AToI(c.text)) << c.text;
    EXPECT_EQ(0, Parser::AToI(nullptr));
}

TEST(ParserNumbers, AToF16AndAToFRoundHalfAwayFromZero)
{
    const struct
    {
        const char* text;
        int raw16;
        int raw8;
    } cases[] = {
        {"1.5", 98304, 384},
        {"-1.5", -98304, -384},
        {"0.05", 3277, 13},
        {"-0.05", -3277, -13},
        {".5", 32768, 128},
        {"5.", 327680, 1280},
        {"12", 786432, 3072},
        {"1.5a", 0, 0},
        {"1.2.3", 0, 0},
        {"-", 0, 0},
        {"", 0, 0},
        {"0.00000000000000000000000000000001", 0, 0},
        {"123456789012345678901234567890", INT_MAX, INT_MAX},
        {"-123456789012345678901234567890.5", INT_MIN, INT_MIN},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.raw16, Parser::AToF16(c.text, 0).Raw()) << c.text;
        EXPECT_EQ(c.raw8, Parser::AToF(c.text, 0).Raw()) << c.text;
    }
    EXPECT_EQ(0, Parser::AToF16(nullptr, 0).Raw());
    // With 1 as the second argument the result is twice the plain reading, 196608.
    EXPECT_EQ(2 * 98304, Parser::AToF16("1.5", 1).Raw());
}

// Tools that print doubles at full precision write 16 to 20 significant
// digits; the digits past what the reader keeps must not shift the point.
TEST(ParserNumbers, LongDecimalsKeepTheirValue)
{
    // The extra digits must be dropped without changing the scale: 0.30000000000000004 still reads
    // as 0.3, where 19660.8 rounds to 19661 and 76.8 to 77.
    const struct
    {
        const char* text;
        int raw16;
        int raw8;
    } cases[] = {
        {"3.141592653589793", 205887, 804},
        {"0.30000000000000004", 19661, 77},
        {"1.0000000000000000000000", 65536, 256},
        {"-2.718281828459045235360287", -178145, -696},
        {"12345.678901234567890123", 809086412, 3160494},
        {"0.1000000000000000055511151231257827", 6554, 26},
        {"0.000000000000000000000000000000000001", 0, 0},
        {"99999999999999999999.5", INT_MAX, INT_MAX},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.raw16, Parser::AToF16(c.text, 0).Raw()) << c.text;
        EXPECT_EQ(c.raw8, Parser::AToF(c.text, 0).Raw()) << c.text;
    }
}

// Up to 15 significant digits the reading is the nearest fixed value of the
// exact decimal, rounded half away from zero.
TEST(ParserNumbers, DecimalsOfUpTo15DigitsReadAsTheirNearestValue)
{
    // A fixed seed makes each run test the same 2000 texts. The unsigned arithmetic wraps around
    // by definition, which the generator relies on.
    uint64_t seed = 12345;
    for (int i = 0; i < 2000; i++)
    {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const int digits = 1 + (int)((seed >> 33) % 15);
        // Ranges from 0 to digits. At 0 the text starts with the point; at digits the loop below
        // never reaches it, so the text is a whole number without a point.
        const int pointAt = (int)((seed >> 20) % (uint64_t)(digits + 1));
        std::string text = (seed >> 60) & 1 ? "-" : "";
        // The digits come from their own state, so how many are drawn does not alter the cases
        // that follow.
        uint64_t state = seed;
        for (int d = 0; d < digits; d++)
        {
            if (d == pointAt)
                text += '.';
            state = state * 2862933555777941757ULL + 3037000493ULL;
            text += (char)('0' + (state >> 40) % 10);
        }
        const double value = strtod(text.c_str(), nullptr);
        const bool hasPoint = text.find('.') != std::string::npos;
        for (int bits : {16, 8})
        {
            // Scaling by a power of two is exact in a double, so this step adds no rounding error
            // to the expected value.
            const double x = value * (double)(1 << bits);
            const double rounded = !hasPoint ? std::trunc(x)
                                   : x < 0   ? std::ceil(x - 0.5)
                                             : std::floor(x + 0.5);
            // Fifteen digits times 65536 is far outside int, and converting such a double to int
            // is undefined, so the clamp has to come before the cast.
            const double clamped = std::min(std::max(rounded, (double)INT_MIN), (double)INT_MAX);
            const int raw =
                bits == 16 ? Parser::AToF16(text.c_str(), 0).Raw() : Parser::AToF(text.c_str(), 0).Raw();
            EXPECT_EQ((int)clamped, raw) << text << " with " << bits << " bits";
        }
    }
}

std::vector<std::string> Items(const char* text, int max, int* count)
{
    // One slot more than the parser may fill; its text must survive the call. All max slots are
    // returned whatever the count, and the expected lists show that unused ones are emptied.
    std::vector<Text> items((size_t)max + 1, Text("untouched"));
    Parser::GetSubStringsArrayVar(Text(text), max, items.data(), *count);
    std::vector<std::string> out;
    for (int i = 0; i < max; i++)
        out.push_back(items[(size_t)i].GetData());
    EXPECT_TRUE(items[(size_t)max] == "untouched") << "wrote past max";
    return out;
}

// Runs of spaces and commas count as one separator, and leading or trailing ones yield no item. A
// tab does not separate, quotes stay in the item, and items past max are dropped, so "a,b,c" with
// room for two reports 2.
TEST(ParserLists, SplitOnSpacesAndCommasOutsideQuotes)
{
    int count = -1;
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", ""}), Items("a, b  c", 4, &count));
    EXPECT_EQ(3, count);
    EXPECT_EQ((std::vector<std::string>{"\"x, y\"", "z"}), Items("\"x, y\",z", 2, &count));
    EXPECT_EQ(2, count);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Items("a,b,c", 2, &count));
    EXPECT_EQ(2, count);
    EXPECT_EQ((std::vector<std::string>{"", ""}), Items("", 2, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ((std::vector<std::string>{"a\tb", ""}), Items(" ,a\tb, ", 2, &count));
    EXPECT_EQ(1, count);
}

// Each end is stripped on its own, so a quote on one side only is removed too, and a single quote
// leaves nothing.
TEST(ParserLists, RemoveStartEndSymbolAndExtractName)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {{"\"A B\"", "A B"}, {"ab\"", "ab"}, {"\"ab", "ab"}, {"\"", ""}, {"", ""}, {"ab", "ab"}};
    for (const auto& c : cases)
    {
        const Text result = Parser::ExtractName(Text(c.text));
        EXPECT_TRUE(result == c.expected) << c.text;
        // Comparing the stored length as well catches a string whose text was shortened while its
        // length was not.
        EXPECT_EQ((int)strlen(c.expected), result.Length()) << c.text;
    }
    EXPECT_TRUE(Parser::RemoveStartEndSymbol(Text("[x]"), '[', ']') == "x");
}

// The first character is kept even when it is a space, so text of one space does not become empty.
// Tabs at the end go as well, and leading spaces stay.
TEST(ParserLists, RemoveLastSpacesKeepsTheFirstCharacter)
{
    EXPECT_TRUE(Parser::RemoveLastSpaces(Text(" ")) == " ");
    EXPECT_TRUE(Parser::RemoveLastSpaces(Text("a \t ")) == "a");
    EXPECT_TRUE(Parser::RemoveLastSpaces(Text(" a")) == " a");
}

// The same value string holds "12" and is then read as empty. AToI takes the plain character
// pointer and looks for digits at the end, so bytes left from the first value would turn the
// expected 0 into 12.
TEST(ParserLines, AValueReadAfterAnotherDoesNotKeepItsBytes)
{
    CMemoryFile file;
    file.Attach(strdup("y: 12\nx:\n"), 9);
    Text line, key, value;
    ASSERT_TRUE(Parser::GetNextLine(&file, line));
    Parser::ReadPropertyFromString(line, key, value);
    EXPECT_EQ(12, Parser::AToI(value.GetData()));
    ASSERT_TRUE(Parser::GetNextLine(&file, line));
    Parser::ReadPropertyFromString(line, key, value);
    EXPECT_TRUE(key == "x");
    EXPECT_EQ(0, Parser::AToI(value.GetData()));
}

} // namespace
