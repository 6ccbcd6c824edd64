/*
 * Turns a text description of a level into the bytes of a layout in two separate steps.
 * ParseTrlDescription goes line by line and fills a TrlLayout, keeping track of the polygon that
 * is open; WriteTrlLayout then puts out the header and one record per polygon. The bytes carry no
 * field names, so the order of the Put calls is the format itself, and moving one shifts
 * everything behind it. The checks for a name and for three vertices are made in the parser, not
 * in the writer.
 */
#include "TrlWriter.h"

#include <cmath>
#include <sstream>

namespace
{

// Lowest byte first, whatever the machine's own order: 65536 becomes 00 00 01 00 and -2 becomes FE
// FF FF FF.
void PutInt(std::vector<uint8_t>& out, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void PutFixed(std::vector<uint8_t>& out, double value)
{
    PutInt(out, TrlFixed(value));
}

// The length goes first and no terminator follows, so an empty text still takes four zero bytes.
void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    PutInt(out, static_cast<int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// The fan that paints a convex outline, in level coordinates.
std::vector<std::array<TrlPoint, 3>> FanOf(const TrlPolygon& polygon)
{
    std::vector<std::array<TrlPoint, 3>> fan;
    auto placed = [&](const TrlPoint& p) { return TrlPoint{p.x + polygon.x, p.y + polygon.y}; };
    // A square gives (0,1,2) and (0,2,3). Adding to i instead of subtracting from size() avoids
    // unsigned wrap-around on an empty outline; fewer than three vertices give no triangle.
    for (size_t i = 1; i + 1 < polygon.vertices.size(); i++)
        fan.push_back(
            {placed(polygon.vertices[0]), placed(polygon.vertices[i]), placed(polygon.vertices[i + 1])});
    return fan;
}

// The loop stops at the end of the line or at the first word that is no number, and eof tells the
// two apart: "1 2" passes, "1 x" fails. No numbers at all also passes, so the caller checks the
// count.
bool ReadNumbers(std::istringstream& in, std::vector<double>& numbers)
{
    numbers.clear();
    double value = 0;
    while (in >> value)
        numbers.push_back(value);
    return in.eof();
}

} // namespace

// 1.5 becomes 98304 and -0.25 becomes -16384. The value must lie from -32768 to just under 32768
// to fit the 32 bits.
int32_t TrlFixed(double value)
{
    return static_cast<int32_t>(std::lround(value * 65536.0));
}

void AppendTrlPolygonRecord(std::vector<uint8_t>& out, const TrlPolygon& polygon)
{
    PutString(out, polygon.identifier);
    PutString(out, std::string()); // unused text
    PutInt(out, polygon.drawingLevel);
    out.push_back(0); // unused byte
    PutFixed(out, polygon.x);
    PutFixed(out, polygon.y);
    PutFixed(out, polygon.angle);
    PutFixed(out, polygon.scale);
    // The rotation of an unturned shape; the reader resets it anyway.
    PutInt(out, 0);
    // This is 1.0 already in 16.16 form, so it goes through PutInt; PutFixed would scale it again.
    // The pair is the same whatever polygon.angle holds.
    PutInt(out, 65536);
    PutInt(out, static_cast<int32_t>(polygon.vertices.size()));
    for (const TrlPoint& p : polygon.vertices)
    {
        PutFixed(out, p.x);
        PutFixed(out, p.y);
    }
    PutString(out, std::string()); // unused text
    // Triangles are in level coordinates, unlike the vertices above, which are relative to the
    // position. A single given triangle replaces the whole fan. The fan adds the position but
    // applies neither angle nor scale.
    const std::vector<std::array<TrlPoint, 3>> triangles =
        polygon.triangles.empty() ? FanOf(polygon) : polygon.triangles;
    PutInt(out, static_cast<int32_t>(triangles.size()));
    for (const std::array<TrlPoint, 3>& triangle : triangles)
        for (const TrlPoint& corner : triangle)
        {
            PutFixed(out, corner.x);
            PutFixed(out, corner.y);
        }
    PutFixed(out, polygon.textureOriginX);
    PutFixed(out, polygon.textureOriginY);
    PutFixed(out, polygon.textureAngle);
    PutFixed(out, polygon.textureScale);
}

std::vector<uint8_t> WriteTrlLayout(const TrlLayout& layout)
{
    std::vector<uint8_t> out;
    PutString(out, layout.name);
    PutFixed(out, layout.x);
    PutFixed(out, layout.top);
    PutFixed(out, layout.width);
    PutFixed(out, layout.height);
    PutInt(out, static_cast<int32_t>(layout.polygons.size()));
    for (const TrlPolygon& polygon : layout.polygons)
    {
        out.push_back(1); // per-record flag, unused by the reader
        AppendTrlPolygonRecord(out, polygon);
    }
    return out;
}

bool ParseTrlDescription(const std::string& text, TrlLayout& layout, std::string& error)
{
    // The old contents go at once, so after a failure the layout holds whatever was parsed up to
    // the bad line.
    layout = TrlLayout();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Points into layout.polygons, whose elements may move when it grows. That works because a new
    // object is refused until "end" has set this back to null.
    TrlPolygon* polygon = nullptr;
    // Always returns false, so that a caller can return its result directly. It reads number when
    // called, so checks made after the loop name the last line.
    auto fail = [&](const std::string& why)
    {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line))
    {
        number++;
        const size_t comment = line.find("//");
        if (comment != std::string::npos)
            line.erase(comment);
        std::istringstream in(line);
        std::string key;
        if (!(in >> key))
            continue;
        std::vector<double> values;
        // These two take a word, so they are handled before ReadNumbers would reject it. The name
        // ends at the first space, and the rest of the line is ignored.
        if (key == "layout" || key == "object")
        {
            std::string name;
            if (!(in >> name))
                return fail("a name is missing");
            if (key == "layout")
                layout.name = name;
            else
            {
                if (polygon)
                    return fail("object inside an object");
                layout.polygons.emplace_back();
                polygon = &layout.polygons.back();
                polygon->identifier = name;
            }
            continue;
        }
        if (key == "end")
        {
            if (!polygon)
                return fail("end outside an object");
            if (polygon->vertices.size() < 3)
                return fail("a polygon needs three vertices");
            polygon = nullptr;
            continue;
        }
        if (!ReadNumbers(in, values))
            return fail("not a number");
        if (key == "bounds" && values.size() == 4)
        {
            layout.x = values[0];
            layout.top = values[1];
            layout.width = values[2];
            layout.height = values[3];
            continue;
        }
        if (!polygon)
            return fail("'" + key + "' outside an object");
        // A fraction is cut toward zero, so 2.7 becomes 2.
        if (key == "level" && values.size() == 1)
            polygon->drawingLevel = static_cast<int>(values[0]);
        else if (key == "position" && values.size() == 2)
        {
            polygon->x = values[0];
            polygon->y = values[1];
        }
        else if (key == "angle" && values.size() == 1)
            polygon->angle = values[0];
        else if (key == "scale" && values.size() == 1)
            polygon->scale = values[0];
        else if (key == "vertices" && values.size() >= 2 && values.size() % 2 == 0)
        {
            // Points are appended, so a long outline may be spread over several lines; "end"
            // checks the total. Most other statements overwrite the earlier value when repeated.
            for (size_t i = 0; i < values.size(); i += 2)
                polygon->vertices.push_back(TrlPoint{values[i], values[i + 1]});
        }
        else if (key == "triangle" && values.size() == 6)
            polygon->triangles.push_back({TrlPoint{values[0], values[1]}, TrlPoint{values[2], values[3]},
                                          TrlPoint{values[4], values[5]}});
        else if (key == "texture" && values.size() == 4)
        {
            polygon->textureOriginX = values[0];
            polygon->textureOriginY = values[1];
            polygon->textureAngle = values[2];
            polygon->textureScale = values[3];
        }
        else
            return fail("unknown statement or wrong count of numbers: " + key);
    }
    if (polygon)
        return fail("the last object has no end");
    if (layout.name.empty())
        return fail("no layout name");
    return true;
}
