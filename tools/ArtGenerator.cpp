// Draws the demo art from a small text description with Cairo and writes
// it the way the game's image loaders read it: PNG (RGBA, opaque RGB or
// palette with transparency), JPEG with an optional "_a.jpg" alpha
// companion, strips of frames, numbered frames and atlases with their data
// files, each optionally with a double-size copy under "i_iphone_2x".
//
//   artgen DESCRIPTION OUTPUT_DIR
//
// Description syntax (one statement a line, "//" starts a comment):
//   image  NAME W H FORMAT [2x | only2x]
//   strip  NAME W H FORMAT COUNT PER_ROW [2x | only2x]
//   frames PATTERN FIRST COUNT W H FORMAT [2x | only2x]
//   atlas  NAME W H FORMAT DATA_FILE [2x | only2x]
//     ... drawing statements ...
//   end
// FORMAT: png, png_opaque, png_palette, jpg, jpg_alpha (with "_a.jpg"),
// jpg_grey, mask_jpg (the alpha channel as a grey JPEG), mask_png.
// Names are pack paths below "i_iphone\" written with backslashes.
// Drawing statements work in the current area (the whole image, one cell
// of a strip, one frame, or the last atlas `item NAME X Y W H`):
//   fill C | gradient X0 Y0 X1 Y1 C0 C1 | radial CX CY R C0 C1 [FX FY]
//   rect X Y W H FILL [OUTLINE WIDTH [RADIUS]]
//   circle CX CY R FILL [OUTLINE WIDTH] | ellipse CX CY RX RY FILL [OUTLINE WIDTH]
//   star CX CY R1 R2 POINTS FILL [OUTLINE WIDTH]
//   poly FILL OUTLINE WIDTH X Y X Y ... | line X1 Y1 X2 Y2 COLOUR WIDTH
//   text CX BASELINE SIZE FILL OUTLINE WIDTH WORD ...  (bold DejaVu Sans,
//   centred on CX; the words are joined by single spaces)
//   spin DEGREES | grow FACTOR | fade FACTOR   (per frame: frame i turns by
//   i x DEGREES about the area's centre, scales by 1 + i x FACTOR, and its
//   alpha is multiplied by 1 - i x FACTOR)
//   antialias on|off
//   frame N | frame all   (the statements that follow draw only in frame N
//   of a strip, until the next frame statement; so a walk cycle puts its
//   legs in each frame's place)
// Colours are #RRGGBB, #RRGGBBAA or "none".
//
// Cells that share one texture get a gutter of kGutter texels (1x pixels)
// filled by repeating the cell's edge, so that the GL renderer's filtering
// of a turned, scaled or magnified cell reads the cell's own colours, never
// its neighbour's. Atlas items name the cell inside its gutter: the gutter
// lies around the item, and the items of an atlas must leave room for it.
// Strip frames are cut by equal division, so there the gutter lies inside
// each cell and the drawing is clipped to the cell less its gutter.
#include "ImageFiles.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct Colour
{
    double r = 0, g = 0, b = 0, a = 0;
    bool none = true;
};

struct Statement
{
    std::vector<std::string> words;
    int line = 0;
};

const int kGutter = 2;

struct Area
{
    std::string name; // atlas items only
    double x = 0, y = 0, w = 0, h = 0;
    double inset = 0; // the drawing is clipped to the area less this border
    std::vector<Statement> statements;
};

enum class Kind
{
    Image,
    Strip,
    Frames,
    Atlas
};

struct Picture
{
    Kind kind = Kind::Image;
    std::string name;
    int width = 0, height = 0;
    std::string format;
    int count = 1, perRow = 1, first = 0;
    std::string dataFile;
    bool with2x = false, only2x = false;
    std::vector<Area> areas; // one for images, strips and frames
    int line = 0;
};

[[noreturn]] void Fail(int line, const std::string& message)
{
    std::cerr << "artgen: line " << line << ": " << message << "\n";
    std::exit(1);
}

double Number(const Statement& s, size_t i)
{
    if (i >= s.words.size())
        Fail(s.line, "missing number");
    char* end = nullptr;
    double v = std::strtod(s.words[i].c_str(), &end);
    if (!end || *end)
        Fail(s.line, "not a number: " + s.words[i]);
    return v;
}

int Integer(const Statement& s, size_t i)
{
    double v = Number(s, i);
    if (v != std::floor(v))
        Fail(s.line, "not an integer: " + s.words[i]);
    return int(v);
}

Colour ParseColour(const Statement& s, size_t i)
{
    if (i >= s.words.size())
        Fail(s.line, "missing colour");
    const std::string& w = s.words[i];
    Colour c;
    if (w == "none")
        return c;
    if (w.size() != 7 && w.size() != 9)
        Fail(s.line, "bad colour " + w);
    if (w[0] != '#')
        Fail(s.line, "bad colour " + w);
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t k = 0; k < (w.size() - 1) / 2; ++k)
    {
        if (std::sscanf(w.c_str() + 1 + 2 * k, "%2x", &v[k]) != 1)
            Fail(s.line, "bad colour " + w);
    }
    c.r = v[0] / 255.0;
    c.g = v[1] / 255.0;
    c.b = v[2] / 255.0;
    c.a = v[3] / 255.0;
    c.none = false;
    return c;
}

// Our own data, but a bad pattern would still make snprintf misbehave.
bool HasOneIntegerConversion(const std::string& pattern)
{
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        if (pattern[i] != '%')
            continue;
        size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '%')
        {
            i = j;
            continue;
        }
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])))
            ++j;
        if (j >= pattern.size() || (pattern[j] != 'd' && pattern[j] != 'i'))
            return false;
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

std::vector<Picture> ReadDescription(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        Fail(0, "cannot open " + path);
    std::vector<Picture> pictures;
    Picture* open = nullptr;
    std::string text;
    int line = 0;
    while (std::getline(in, text))
    {
        ++line;
        size_t comment = text.find("//");
        if (comment != std::string::npos)
            text.resize(comment);
        Statement s;
        s.line = line;
        std::istringstream words(text);
        for (std::string w; words >> w;)
            s.words.push_back(w);
        if (s.words.empty())
            continue;
        const std::string& head = s.words[0];
        if (!open)
        {
            Picture p;
            p.line = line;
            size_t options = 0;
            if (head == "image" && s.words.size() >= 5)
            {
                p.kind = Kind::Image;
                p.name = s.words[1];
                p.width = Integer(s, 2);
                p.height = Integer(s, 3);
                p.format = s.words[4];
                options = 5;
            }
            else if (head == "strip" && s.words.size() >= 7)
            {
                p.kind = Kind::Strip;
                p.name = s.words[1];
                p.width = Integer(s, 2);
                p.height = Integer(s, 3);
                p.format = s.words[4];
                p.count = Integer(s, 5);
                p.perRow = Integer(s, 6);
                options = 7;
            }
            else if (head == "frames" && s.words.size() >= 7)
            {
                p.kind = Kind::Frames;
                p.name = s.words[1];
                p.first = Integer(s, 2);
                p.count = Integer(s, 3);
                p.width = Integer(s, 4);
                p.height = Integer(s, 5);
                p.format = s.words[6];
                options = 7;
                if (!HasOneIntegerConversion(p.name))
                    Fail(line, "frame pattern needs one %d");
            }
            else if (head == "atlas" && s.words.size() >= 6)
            {
                p.kind = Kind::Atlas;
                p.name = s.words[1];
                p.width = Integer(s, 2);
                p.height = Integer(s, 3);
                p.format = s.words[4];
                p.dataFile = s.words[5];
                options = 6;
            }
            else
            {
                Fail(line, "expected image, strip, frames or atlas");
            }
            for (size_t i = options; i < s.words.size(); ++i)
            {
                if (s.words[i] == "2x")
                    p.with2x = true;
                else if (s.words[i] == "only2x")
                    p.only2x = true;
                else
                    Fail(line, "unknown option " + s.words[i]);
            }
            if (p.width < 1 || p.height < 1 || p.count < 1 || p.perRow < 1)
                Fail(line, "bad size");
            Area whole;
            whole.w = p.width;
            whole.h = p.height;
            if (p.kind == Kind::Strip)
            {
                int rows = (p.count + p.perRow - 1) / p.perRow;
                whole.w = p.width / p.perRow;
                whole.h = p.height / rows;
                whole.inset = kGutter;
                if (whole.w <= 2 * kGutter || whole.h <= 2 * kGutter)
                    Fail(line, "strip cells too small for their gutters");
            }
            if (p.kind != Kind::Atlas)
                p.areas.push_back(whole);
            pictures.push_back(p);
            open = &pictures.back();
            continue;
        }
        if (head == "end")
        {
            open = nullptr;
            continue;
        }
        if (head == "item")
        {
            if (open->kind != Kind::Atlas || s.words.size() != 6)
                Fail(line, "item NAME X Y W H in an atlas");
            Area a;
            a.name = s.words[1];
            a.x = Integer(s, 2);
            a.y = Integer(s, 3);
            a.w = Integer(s, 4);
            a.h = Integer(s, 5);
            if (a.x < kGutter || a.y < kGutter || a.w < 1 || a.h < 1 || a.x + a.w + kGutter > open->width ||
                a.y + a.h + kGutter > open->height)
                Fail(line, "item and its gutter outside the atlas");
            for (const Area& other : open->areas)
                if (a.x < other.x + other.w + 2 * kGutter && other.x < a.x + a.w + 2 * kGutter &&
                    a.y < other.y + other.h + 2 * kGutter && other.y < a.y + a.h + 2 * kGutter)
                    Fail(line, "item " + a.name + " and its gutter overlap " + other.name);
            open->areas.push_back(a);
            continue;
        }
        if (open->areas.empty())
            Fail(line, "drawing before the first item");
        open->areas.back().statements.push_back(s);
    }
    if (open)
        Fail(line, "missing end");
    return pictures;
}

void SetSource(cairo_t* cr, const Colour& c, double fade)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * fade);
}

void FillAndStroke(cairo_t* cr, const Statement& s, size_t fillAt, double fade)
{
    Colour fill = ParseColour(s, fillAt);
    Colour outline;
    double width = 0;
    if (s.words.size() > fillAt + 2)
    {
        outline = ParseColour(s, fillAt + 1);
        width = Number(s, fillAt + 2);
    }
    if (!fill.none)
    {
        SetSource(cr, fill, fade);
        cairo_fill_preserve(cr);
    }
    if (!outline.none && width > 0)
    {
        SetSource(cr, outline, fade);
        cairo_set_line_width(cr, width);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
}

// Draws one area's statements for frame `frame` (0 for single pictures).
void DrawArea(cairo_t* cr, const Area& area, int frame)
{
    double spin = 0, grow = 0, fadeStep = 0;
    int onlyFrame = -1;
    cairo_save(cr);
    cairo_translate(cr, area.x, area.y);
    cairo_rectangle(cr, area.inset, area.inset, area.w - 2 * area.inset, area.h - 2 * area.inset);
    cairo_clip(cr);
    for (const Statement& s : area.statements)
    {
        const std::string& op = s.words[0];
        if (op == "spin")
        {
            spin = Number(s, 1);
            continue;
        }
        if (op == "grow")
        {
            grow = Number(s, 1);
            continue;
        }
        if (op == "fade")
        {
            fadeStep = Number(s, 1);
            continue;
        }
        if (op == "frame")
        {
            onlyFrame = s.words.size() > 1 && s.words[1] != "all" ? static_cast<int>(Number(s, 1)) : -1;
            continue;
        }
        if (onlyFrame >= 0 && frame != onlyFrame)
            continue;
        if (op == "antialias")
        {
            cairo_set_antialias(cr, s.words.size() > 1 && s.words[1] == "off" ? CAIRO_ANTIALIAS_NONE
                                                                              : CAIRO_ANTIALIAS_DEFAULT);
            continue;
        }
        double fade = std::max(0.0, 1.0 - frame * fadeStep);
        cairo_save(cr);
        cairo_translate(cr, area.w / 2, area.h / 2);
        cairo_rotate(cr, frame * spin * M_PI / 180.0);
        double scale = std::max(0.01, 1.0 + frame * grow);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, -area.w / 2, -area.h / 2);
        if (op == "fill")
        {
            SetSource(cr, ParseColour(s, 1), fade);
            cairo_paint(cr);
        }
        else if (op == "gradient" || op == "radial")
        {
            bool linear = op == "gradient";
            // A radial fill may name a focus (FX FY) inside its circle for a lit look.
            bool focus = !linear && s.words.size() > 7;
            cairo_pattern_t* p =
                linear ? cairo_pattern_create_linear(Number(s, 1), Number(s, 2), Number(s, 3), Number(s, 4))
                       : cairo_pattern_create_radial(focus ? Number(s, 6) : Number(s, 1),
                                                     focus ? Number(s, 7) : Number(s, 2), 0, Number(s, 1),
                                                     Number(s, 2), Number(s, 3));
            Colour c0 = ParseColour(s, linear ? 5 : 4), c1 = ParseColour(s, linear ? 6 : 5);
            cairo_pattern_add_color_stop_rgba(p, 0, c0.r, c0.g, c0.b, c0.a * fade);
            cairo_pattern_add_color_stop_rgba(p, 1, c1.r, c1.g, c1.b, c1.a * fade);
            cairo_set_source(cr, p);
            if (linear)
            {
                cairo_paint(cr);
            }
            else
            {
                cairo_arc(cr, Number(s, 1), Number(s, 2), Number(s, 3), 0, 2 * M_PI);
                cairo_fill(cr);
            }
            cairo_pattern_destroy(p);
        }
        else if (op == "rect")
        {
            double x = Number(s, 1), y = Number(s, 2), w = Number(s, 3), h = Number(s, 4);
            double radius = s.words.size() > 8 ? Number(s, 8) : 0;
            if (radius > 0)
            {
                cairo_new_sub_path(cr);
                cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
                cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
                cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
                cairo_arc(cr, x + radius, y + radius, radius, M_PI, 1.5 * M_PI);
                cairo_close_path(cr);
            }
            else
            {
                cairo_rectangle(cr, x, y, w, h);
            }
            FillAndStroke(cr, s, 5, fade);
        }
        else if (op == "circle")
        {
            cairo_arc(cr, Number(s, 1), Number(s, 2), Number(s, 3), 0, 2 * M_PI);
            FillAndStroke(cr, s, 4, fade);
        }
        else if (op == "ellipse")
        {
            cairo_save(cr);
            cairo_translate(cr, Number(s, 1), Number(s, 2));
            cairo_scale(cr, Number(s, 3), Number(s, 4));
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
            FillAndStroke(cr, s, 5, fade);
        }
        else if (op == "star")
        {
            double cx = Number(s, 1), cy = Number(s, 2), r1 = Number(s, 3), r2 = Number(s, 4);
            int points = Integer(s, 5);
            if (points < 2)
                Fail(s.line, "a star needs two points");
            for (int k = 0; k < points * 2; ++k)
            {
                double r = k % 2 ? r2 : r1, a = -M_PI / 2 + k * M_PI / points;
                cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
            }
            cairo_close_path(cr);
            FillAndStroke(cr, s, 6, fade);
        }
        else if (op == "poly")
        {
            if (s.words.size() < 10 || (s.words.size() - 4) % 2)
                Fail(s.line, "poly FILL OUTLINE WIDTH X Y ...");
            for (size_t k = 4; k < s.words.size(); k += 2)
                cairo_line_to(cr, Number(s, k), Number(s, k + 1));
            cairo_close_path(cr);
            Statement colours = s;
            colours.words.resize(4);
            FillAndStroke(cr, colours, 1, fade);
        }
        else if (op == "text")
        {
            if (s.words.size() < 8)
                Fail(s.line, "text CX BASELINE SIZE FILL OUTLINE WIDTH WORD ...");
            std::string words = s.words[7];
            for (size_t k = 8; k < s.words.size(); ++k)
                words += " " + s.words[k];
            cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
            cairo_set_font_size(cr, Number(s, 3));
            cairo_text_extents_t extents;
            cairo_text_extents(cr, words.c_str(), &extents);
            cairo_move_to(cr, Number(s, 1) - extents.x_advance / 2, Number(s, 2));
            cairo_text_path(cr, words.c_str());
            // The outline goes under the fill so that thin strokes keep the glyphs open.
            Colour fill = ParseColour(s, 4), outline = ParseColour(s, 5);
            if (!outline.none && Number(s, 6) > 0)
            {
                SetSource(cr, outline, fade);
                cairo_set_line_width(cr, Number(s, 6));
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                cairo_stroke_preserve(cr);
            }
            if (!fill.none)
            {
                SetSource(cr, fill, fade);
                cairo_fill_preserve(cr);
            }
            cairo_new_path(cr);
        }
        else if (op == "line")
        {
            cairo_move_to(cr, Number(s, 1), Number(s, 2));
            cairo_line_to(cr, Number(s, 3), Number(s, 4));
            SetSource(cr, ParseColour(s, 5), fade);
            cairo_set_line_width(cr, Number(s, 6));
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        }
        else
        {
            Fail(s.line, "unknown statement " + op);
        }
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

// Cairo keeps premultiplied native-endian ARGB; the writers want straight RGBA.
imagefiles::RgbaImage ToRgba(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    imagefiles::RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
    {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x)
        {
            uint32_t p = row[x];
            unsigned a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            if (a > 0 && a < 255)
            {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            image.Set(x, y, uint8_t(std::min(r, 255u)), uint8_t(std::min(g, 255u)),
                      uint8_t(std::min(b, 255u)), uint8_t(a));
        }
    }
    return image;
}

// A palette PNG holds at most 256 colours: when the drawing has more, the
// colours go to a 6-level cube and alpha to fully clear or fully opaque.
void PosterizeIfNeeded(imagefiles::RgbaImage& image)
{
    std::set<uint32_t> colours;
    for (size_t i = 0; i < image.pixels.size() && colours.size() <= 256; i += 4)
    {
        const uint8_t* p = &image.pixels[i];
        colours.insert(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
    }
    if (colours.size() <= 256)
        return;
    for (size_t i = 0; i < image.pixels.size(); i += 4)
    {
        uint8_t* p = &image.pixels[i];
        if (p[3] < 128)
        {
            p[0] = p[1] = p[2] = p[3] = 0;
            continue;
        }
        for (int c = 0; c < 3; ++c)
            p[c] = uint8_t((p[c] + 25) / 51 * 51);
        p[3] = 255;
    }
}

std::string PackPathToFile(const std::string& outDir, bool is2x, const std::string& name)
{
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    return outDir + (is2x ? "/i_iphone_2x/" : "/i_iphone/") + relative;
}

void WriteImage(const imagefiles::RgbaImage& source, const std::string& format, const std::string& base,
                int line)
{
    using namespace imagefiles;
    bool ok = true;
    imagefiles::RgbaImage image = source;
    if (format == "png")
    {
        ok = WritePng(base + ".png", image, {PngKind::Rgba, false});
    }
    else if (format == "png_opaque")
    {
        ok = WritePng(base + ".png", image, {PngKind::Rgb, false});
    }
    else if (format == "png_palette")
    {
        PosterizeIfNeeded(image);
        ok = WritePng(base + ".png", image, {PngKind::Palette, false});
    }
    else if (format == "mask_png")
    {
        for (size_t i = 0; i < image.pixels.size(); i += 4)
            image.pixels[i] = image.pixels[i + 3];
        ok = WritePng(base + ".png", image, {PngKind::Grey, false});
    }
    else if (format == "jpg")
    {
        ok = WriteJpeg(base + ".jpg", image, {JpegKind::Rgb, 92, false});
    }
    else if (format == "jpg_grey")
    {
        ok = WriteJpeg(base + ".jpg", image, {JpegKind::Grey, 92, false});
    }
    else if (format == "jpg_alpha")
    {
        ok = WriteJpeg(base + ".jpg", image, {JpegKind::Rgb, 92, false}) &&
             WriteJpeg(base + "_a.jpg", image, {JpegKind::Alpha, 95, false});
    }
    else if (format == "mask_jpg")
    {
        ok = WriteJpeg(base + ".jpg", image, {JpegKind::Alpha, 95, false});
    }
    else
    {
        Fail(line, "unknown format " + format);
    }
    if (!ok)
        Fail(line, "cannot write " + base);
}

// Fills the ring of `ring` texels around the inner rectangle (x, y, w, h)
// with copies of the rectangle's nearest edge texel.
void RepeatEdges(imagefiles::RgbaImage& image, int x, int y, int w, int h, int ring)
{
    for (int ty = y - ring; ty < y + h + ring; ++ty)
        for (int tx = x - ring; tx < x + w + ring; ++tx)
        {
            if (tx >= x && tx < x + w && ty >= y && ty < y + h)
                continue;
            if (tx < 0 || ty < 0 || tx >= image.width || ty >= image.height)
                continue;
            const uint8_t* from = image.At(std::clamp(tx, x, x + w - 1), std::clamp(ty, y, y + h - 1));
            image.Set(tx, ty, from[0], from[1], from[2], from[3]);
        }
}

imagefiles::RgbaImage Render(const Picture& p, int scale, int frame)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width * scale, p.height * scale);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    if (p.kind == Kind::Strip)
    {
        Area cell = p.areas[0];
        for (int i = 0; i < p.count; ++i)
        {
            cell.x = (i % p.perRow) * cell.w;
            cell.y = (i / p.perRow) * cell.h;
            DrawArea(cr, cell, i);
        }
    }
    else
    {
        for (const Area& a : p.areas)
            DrawArea(cr, a, frame);
    }
    cairo_destroy(cr);
    imagefiles::RgbaImage image = ToRgba(surface);
    cairo_surface_destroy(surface);
    const int g = kGutter * scale;
    if (p.kind == Kind::Strip)
    {
        const Area& cell = p.areas[0];
        const int w = int(cell.w) * scale, h = int(cell.h) * scale;
        for (int i = 0; i < p.count; ++i)
            RepeatEdges(image, (i % p.perRow) * w + g, (i / p.perRow) * h + g, w - 2 * g, h - 2 * g, g);
    }
    else if (p.kind == Kind::Atlas)
    {
        for (const Area& a : p.areas)
            RepeatEdges(image, int(a.x) * scale, int(a.y) * scale, int(a.w) * scale, int(a.h) * scale, g);
    }
    return image;
}

void WriteAtlasData(const Picture& p, const std::string& outDir, bool is2x)
{
    int scale = is2x ? 2 : 1;
    std::string path = PackPathToFile(outDir, is2x, p.dataFile);
    std::ostringstream text;
    text << p.areas.size() << "\r\n";
    for (const Area& a : p.areas)
        text << a.name << "\r\n"
             << int(a.x) * scale << "\r\n"
             << int(a.y) * scale << "\r\n"
             << int(a.w) * scale << "\r\n"
             << int(a.h) * scale << "\r\n";
    std::string s = text.str();
    if (!imagefiles::WriteFileBytes(path, std::vector<uint8_t>(s.begin(), s.end())))
        Fail(p.line, "cannot write " + path);
}

void Generate(const Picture& p, const std::string& outDir)
{
    std::vector<int> scales;
    if (!p.only2x)
        scales.push_back(1);
    if (p.with2x || p.only2x)
        scales.push_back(2);
    for (int scale : scales)
    {
        bool is2x = scale == 2;
        if (p.kind == Kind::Frames)
        {
            for (int i = 0; i < p.count; ++i)
            {
                char name[512];
                std::snprintf(name, sizeof name, p.name.c_str(), p.first + i);
                WriteImage(Render(p, scale, i), p.format, PackPathToFile(outDir, is2x, name), p.line);
            }
            continue;
        }
        WriteImage(Render(p, scale, 0), p.format, PackPathToFile(outDir, is2x, p.name), p.line);
        if (p.kind == Kind::Atlas)
            WriteAtlasData(p, outDir, is2x);
    }
}

} // namespace

// Fontconfig, which Cairo asks for the text statements' font, keeps its
// configuration until exit; the sanitizer build runs this tool while
// building, where no suppression file is given.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig";
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: artgen DESCRIPTION OUTPUT_DIR\n";
        return 2;
    }
    for (const Picture& p : ReadDescription(argv[1]))
        Generate(p, argv[2]);
    return 0;
}
