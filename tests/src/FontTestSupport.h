// Bitmap font fixtures: a grey JPEG glyph image on the 16 x 14 grid (or in
// an explicit order) and its ".fdb" metrics, written by code.
#ifndef FONTTESTSUPPORT_H
#define FONTTESTSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "BitmapFont.h"
#include "ImageTestSupport.h"

struct TestGlyph {
    int a = 0;
    uint32_t b = 0;
    int c = 0;
};

struct TestFontSpec {
    int cellWidth = 8;
    int cellHeight = 8;
    TestGlyph glyph{0, 16, 4};  // every printable code: 4 px of ink, advance 5
    TestGlyph space{0, 0, 24};  // advance 6
    bool writeOffset = true;
    int verticalOffset = 0;
    std::vector<uint8_t> order;  // empty: the standard grid
    int orderCountField = -1;    // the N written; -1: order.size()
};

inline void PutInt32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(v >> (8 * k)));
}

inline std::vector<uint8_t> FontMetrics(const TestFontSpec& spec)
{
    std::vector<uint8_t> fdb;
    for (int code = 32; code < 256; ++code) {
        const TestGlyph& g = code == 32 ? spec.space : spec.glyph;
        PutInt32(fdb, uint32_t(g.a));
        PutInt32(fdb, g.b);
        PutInt32(fdb, uint32_t(g.c));
    }
    if (spec.writeOffset || !spec.order.empty() || spec.orderCountField >= 0)
        PutInt32(fdb, uint32_t(spec.verticalOffset));
    if (!spec.order.empty() || spec.orderCountField >= 0) {
        PutInt32(fdb, uint32_t(spec.orderCountField >= 0 ? spec.orderCountField : int(spec.order.size())));
        fdb.insert(fdb.end(), spec.order.begin(), spec.order.end());
    }
    return fdb;
}

// Writes "<name>.jpg" (the glyph alpha, full ink over B/4 columns of each
// printable cell) and "<name>.fdb"; answers the path to pass to LoadFont.
inline std::string WriteTestFont(CImageTestGame& game, const std::string& name, const TestFontSpec& spec)
{
    const bool ordered = !spec.order.empty();
    const int n = int(spec.order.size());
    const int columns = ordered ? (n <= 16 ? n : 16) : 16;
    const int rows = ordered ? (n <= 16 ? 1 : (n + 15) / 16) : 14;
    imagefiles::RgbaImage image = SolidImage(columns * spec.cellWidth, rows * spec.cellHeight, 0, 0, 0);
    const int ink = int(spec.glyph.b / 4);
    const int cells = ordered ? n : 224;
    for (int i = 0; i < cells; ++i) {
        int code = ordered ? spec.order[size_t(i)] : 32 + i;
        if (code == 32)
            continue;
        int left = (i % 16) * spec.cellWidth, top = (i / columns) * spec.cellHeight;
        for (int y = 0; y < spec.cellHeight; ++y)
            for (int x = 0; x < ink && x < spec.cellWidth; ++x)
                image.Set(left + x, top + y, 255, 255, 255);
    }
    WriteJpegFile(game.Image(name + ".jpg"), image, imagefiles::JpegKind::Grey);
    WriteFileBytes(game.Image(name + ".fdb"), FontMetrics(spec));
    return game.Image(name + ".jpg");
}

#endif
