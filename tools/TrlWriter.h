// Writer of binary level layouts (".trl"): a header with the layout's name
// and rectangle, then one record per earth, sky or rock polygon. Made from a
// small text description by trl_maker, and used by tests to build fixtures.
//
// Description, one statement a line ("//" starts a comment):
//   layout <name>
//   bounds <x> <top y> <width> <height, negative>
//   object <identifier>            starts a polygon (ID_EARTH..., ID_SKY..., ID_ROCK...)
//   level <drawing level>
//   position <x> <y>
//   angle <degrees>
//   scale <scale>
//   vertices <x> <y> <x> <y> ...   the outline, relative to the position
//   triangle <x0> <y0> <x1> <y1> <x2> <y2>   one mesh triangle, in level coordinates
//   texture <origin x> <origin y> <angle> <scale>
//   end                             ends the polygon
// A polygon without triangle lines is painted by a fan from its first
// vertex, moved to its position (fit for convex outlines).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TrlPoint
{
    double x = 0;
    double y = 0;
};

struct TrlPolygon
{
    std::string identifier;
    int drawingLevel = 0;
    double x = 0, y = 0;
    double angle = 0;
    double scale = 1;
    std::vector<TrlPoint> vertices;
    std::vector<std::array<TrlPoint, 3>> triangles;
    double textureOriginX = 0, textureOriginY = 0;
    double textureAngle = 0;
    double textureScale = 1;
};

struct TrlLayout
{
    std::string name;
    double x = 0, top = 0, width = 0, height = 0;
    std::vector<TrlPolygon> polygons;
};

// A value as its 16.16 raw form, rounded to nearest.
int32_t TrlFixed(double value);
// One polygon's record as the level reader takes it.
void AppendTrlPolygonRecord(std::vector<uint8_t>& out, const TrlPolygon& polygon);
// The whole file: header, count, then a flag byte and a record per polygon.
std::vector<uint8_t> WriteTrlLayout(const TrlLayout& layout);
// False with a message naming the line on a malformed description.
bool ParseTrlDescription(const std::string& text, TrlLayout& layout, std::string& error);
