/*
 * Tests the route from a layout's text description to its binary form: ParseTrlDescription fills a
 * layout and WriteTrlLayout turns it into bytes, which are checked at computed offsets.
 * Coordinates are written as 16.16 fixed point, so 1.0 is 65536. The second test feeds faulty text
 * and compares the whole error message, line number included.
 */
#include "TrlWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Copies with memcpy because the flag byte leaves later numbers unaligned. Four bytes must remain
// from the given offset.
int32_t IntAt(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t value = 0;
    std::memcpy(&value, &bytes[at], 4);
    return value;
}

TEST(TrlWriterTest, DescriptionBecomesHeaderAndRecordsWithAFanForConvexOutlines)
{
    const char* text = "layout tiny // comment\n"
                       "bounds -10 5 20 -10\n"
                       "\n"
                       "object ID_EARTH_1\n"
                       "  position 1 -1\n"
                       "  vertices 0 0 4 0 4 -2 0 -2\n"
                       "  texture 0 0 0 0.5\n"
                       "end\n";
    TrlLayout layout;
    std::string error;
    ASSERT_TRUE(ParseTrlDescription(text, layout, error)) << error;
    ASSERT_EQ(layout.polygons.size(), 1u);
    EXPECT_EQ(layout.polygons[0].vertices.size(), 4u);
    const std::vector<uint8_t> bytes = WriteTrlLayout(layout);
    // Name, rectangle, count.
    EXPECT_EQ(IntAt(bytes, 0), 4);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "tiny");
    // The name's length and its 4 characters take 8 bytes, and the rectangle's four numbers take
    // 16, which puts the count at 24.
    EXPECT_EQ(IntAt(bytes, 8), -10 * 65536);
    EXPECT_EQ(IntAt(bytes, 20), -10 * 65536);
    EXPECT_EQ(IntAt(bytes, 24), 1);
    // Then the flag byte and the record: the fan of four vertices is two
    // triangles placed at the position; the texture scale ends the file.
    const size_t triangleCountAt = bytes.size() - 4 * 4 - 2 * 24 - 4;
    // Counted back from the end: 16 bytes of texture numbers, two triangles of three x, y pairs
    // (24 bytes each) and the count itself, 68 in all.
    EXPECT_EQ(IntAt(bytes, triangleCountAt), 2);
    // The first vertex 0, 0 moved by the position 1, -1.
    EXPECT_EQ(IntAt(bytes, triangleCountAt + 4), 1 * 65536);
    EXPECT_EQ(IntAt(bytes, triangleCountAt + 8), -1 * 65536);
    EXPECT_EQ(IntAt(bytes, bytes.size() - 4), 32768);
}

TEST(TrlWriterTest, MalformedDescriptionsNameTheirLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"layout a\nobject X\nvertices 0 0 1 0\nend\n", "line 4: a polygon needs three vertices"},
        {"layout a\nposition 1 2\n", "line 2: 'position' outside an object"},
        {"layout a\nobject X\nvertices 0 0 1 0 1 1\n", "line 3: the last object has no end"},
        {"layout a\nobject X\nscale two\n", "line 3: not a number"},
        {"layout a\nobject X\ntriangle 1 2 3\n",
         "line 3: unknown statement or wrong count of numbers: triangle"},
        {"bounds 0 0 1 -1\n", "line 1: no layout name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TrlLayout layout;
        std::string error;
        EXPECT_FALSE(ParseTrlDescription(c.text, layout, error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
