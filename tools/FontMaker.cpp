// Renders a TrueType font with FreeType into a bitmap font the game reads:
// a glyph image "NAME_rgba.png" (white glyphs, coverage as alpha) laid out
// on the 16 x 14 grid of character codes 32..255, or in the cells of an
// explicit character order, and the metrics file "NAME.fdb" (A, B, C
// widths in quarter pixels, the vertical offset, the optional order).
//
//   fontmaker DESCRIPTION FONT_DIR OUTPUT_DIR
//
// Description, one font a line ("//" starts a comment):
//   font NAME TTF_FILE PIXEL_SIZE [2x] [voffset QUARTER_PIXELS] [order CHARACTERS]
// NAME is a pack path below "i_iphone\" with backslashes; CHARACTERS runs
// to the end of the line. With 2x, a double-size glyph image is also
// written under "i_iphone_2x" (the metrics stay those of the 1x font).
#include <ft2build.h>
#include FT_FREETYPE_H

#include "ByteOrder.h"
#include "ImageFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct FontEntry
{
    std::string name, ttf;
    int pixels = 0;
    bool with2x = false;
    int verticalOffset = 0;
    std::string order; // empty: the standard grid
    int line = 0;
};

struct Abc
{
    int32_t a = 0;
    uint32_t b = 0;
    int32_t c = 0;
};

[[noreturn]] void Fail(int line, const std::string& message)
{
    std::cerr << "fontmaker: line " << line << ": " << message << "\n";
    std::exit(1);
}

std::vector<FontEntry> ReadDescription(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        Fail(0, "cannot open " + path);
    std::vector<FontEntry> fonts;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line)
    {
        size_t comment = text.find("//");
        std::string orderText;
        size_t order = text.find(" order ");
        if (order != std::string::npos && (comment == std::string::npos || order < comment))
        {
            orderText = text.substr(order + 7);
            text.resize(order);
            while (!orderText.empty() && (orderText.back() == '\r' || orderText.back() == ' '))
                orderText.pop_back();
        }
        else if (comment != std::string::npos)
        {
            text.resize(comment);
        }
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty())
            continue;
        if (w[0] != "font" || w.size() < 4)
            Fail(line, "expected: font NAME TTF_FILE PIXEL_SIZE ...");
        FontEntry f;
        f.line = line;
        f.name = w[1];
        f.ttf = w[2];
        f.pixels = std::atoi(w[3].c_str());
        for (size_t i = 4; i < w.size(); ++i)
        {
            if (w[i] == "2x")
                f.with2x = true;
            else if (w[i] == "voffset" && i + 1 < w.size())
                f.verticalOffset = std::atoi(w[++i].c_str());
            else
                Fail(line, "unknown option " + w[i]);
        }
        f.order = orderText;
        if (f.pixels < 4 || f.pixels > 200)
            Fail(line, "pixel size out of range");
        if (f.order.size() > 224)
            Fail(line, "at most 224 characters in an order");
        fonts.push_back(f);
    }
    return fonts;
}

// Codes 128..159 are control characters in Latin-1, the pack's encoding.
bool HasGlyph(int code)
{
    return code >= 32 && code != 127 && (code < 128 || code >= 160);
}

struct Layout
{
    int cellWidth = 0, cellHeight = 0, baseline = 0;
    int columns = 16, rows = 14;
    int Width() const { return cellWidth * columns; }
    int Height() const { return cellHeight * rows; }
};

std::string OutputPath(const std::string& outDir, bool is2x, const std::string& name,
                       const std::string& suffix)
{
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    return outDir + (is2x ? "/i_iphone_2x/" : "/i_iphone/") + relative + suffix;
}

std::vector<int> CellCodes(const FontEntry& f)
{
    std::vector<int> codes;
    if (f.order.empty())
    {
        for (int k = 32; k < 256; ++k)
            codes.push_back(k);
    }
    else
    {
        for (unsigned char c : f.order)
            codes.push_back(c);
    }
    return codes;
}

// Metrics from the 1x rendering; the glyph's ink starts at the cell's left
// edge, and A (never negative here) places it when drawn.
std::vector<Abc> MeasureAndLayout(FT_Face face, const FontEntry& f, Layout& layout)
{
    std::vector<Abc> abc(256);
    int widest = 0;
    for (int code = 32; code < 256; ++code)
    {
        if (!HasGlyph(code) || FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER))
            continue;
        FT_GlyphSlot g = face->glyph;
        int left = std::max(0, int(g->bitmap_left));
        int width = int(g->bitmap.width);
        int advanceQuarters = int((g->advance.x + 8) / 16);
        abc[code].a = left * 4;
        abc[code].b = uint32_t(width * 4);
        abc[code].c = advanceQuarters - abc[code].a - int32_t(abc[code].b);
        if (code == ' ')
        {
            abc[code].a = 0;
            abc[code].b = 0;
            abc[code].c = advanceQuarters;
        }
        widest = std::max(widest, left + width);
    }
    int ascender = int((face->size->metrics.ascender + 63) / 64);
    int descender = int((-face->size->metrics.descender + 63) / 64);
    // One column for the extra pixel every glyph draws, one of margin.
    layout.cellWidth = widest + 2;
    layout.cellHeight = ascender + descender + 2;
    layout.baseline = ascender + 1;
    if (!f.order.empty())
    {
        int n = int(f.order.size());
        layout.columns = n <= 16 ? n : 16;
        layout.rows = n <= 16 ? 1 : (n + 15) / 16;
    }
    return abc;
}

imagefiles::RgbaImage RenderGlyphs(FT_Face face, const FontEntry& f, const Layout& layout, int scale)
{
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(f.pixels * scale));
    imagefiles::RgbaImage image(layout.Width() * scale, layout.Height() * scale);
    for (size_t i = 0; i < image.pixels.size(); i += 4)
        image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = 255;
    std::vector<int> codes = CellCodes(f);
    for (size_t i = 0; i < codes.size(); ++i)
    {
        int code = codes[i];
        if (!HasGlyph(code) || code == ' ' || FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER))
            continue;
        FT_GlyphSlot g = face->glyph;
        int cellX = int(i % size_t(layout.columns)) * layout.cellWidth * scale;
        int cellY = int(i / size_t(layout.columns)) * layout.cellHeight * scale;
        int top = cellY + layout.baseline * scale - g->bitmap_top;
        for (unsigned y = 0; y < g->bitmap.rows; ++y)
        {
            for (unsigned x = 0; x < g->bitmap.width; ++x)
            {
                int px = cellX + int(x), py = top + int(y);
                if (px >= cellX + layout.cellWidth * scale || py < cellY ||
                    py >= cellY + layout.cellHeight * scale)
                    continue;
                uint8_t coverage = g->bitmap.buffer[int(y) * g->bitmap.pitch + int(x)];
                image.At(px, py)[3] = std::max(image.At(px, py)[3], coverage);
            }
        }
    }
    return image;
}

void MakeFont(FT_Library library, const FontEntry& f, const std::string& fontDir, const std::string& outDir)
{
    FT_Face face;
    std::string path = fontDir + "/" + f.ttf;
    if (FT_New_Face(library, path.c_str(), 0, &face))
        Fail(f.line, "cannot open " + path);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(f.pixels));
    Layout layout;
    std::vector<Abc> abc = MeasureAndLayout(face, f, layout);

    std::vector<uint8_t> fdb;
    for (int code = 32; code < 256; ++code)
    {
        AppendLE32(fdb, uint32_t(abc[code].a));
        AppendLE32(fdb, abc[code].b);
        AppendLE32(fdb, uint32_t(abc[code].c));
    }
    AppendLE32(fdb, uint32_t(f.verticalOffset));
    if (!f.order.empty())
    {
        AppendLE32(fdb, uint32_t(f.order.size()));
        fdb.insert(fdb.end(), f.order.begin(), f.order.end());
    }
    if (!imagefiles::WriteFileBytes(OutputPath(outDir, false, f.name, ".fdb"), fdb))
        Fail(f.line, "cannot write metrics");

    imagefiles::PngOptions png;
    if (!imagefiles::WritePng(OutputPath(outDir, false, f.name, "_rgba.png"),
                              RenderGlyphs(face, f, layout, 1), png))
        Fail(f.line, "cannot write glyph image");
    if (f.with2x && !imagefiles::WritePng(OutputPath(outDir, true, f.name, "_rgba.png"),
                                          RenderGlyphs(face, f, layout, 2), png))
        Fail(f.line, "cannot write 2x glyph image");
    FT_Done_Face(face);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: fontmaker DESCRIPTION FONT_DIR OUTPUT_DIR\n";
        return 2;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library))
    {
        std::cerr << "fontmaker: FreeType does not start\n";
        return 1;
    }
    for (const FontEntry& f : ReadDescription(argv[1]))
        MakeFont(library, f, argv[2], argv[3]);
    FT_Done_FreeType(library);
    return 0;
}
