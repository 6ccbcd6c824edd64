// Bitmap font fixtures: a grey JPEG glyph image on the 16 x 14 grid (or in
// an explicit order) and its ".fdb" metrics, written by code.
#pragma once
#include "BitmapFont.h"
#include "ByteOrder.h"
#include "ImageTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

struct TestGlyph
{
    int a = 0;
    uint32_t b = 0;
    int c = 0;
};

struct TestFontFixture
{
    int cellWidth = 8;
    int cellHeight = 8;
    TestGlyph glyph{0, 16, 4}; // every printable code: 4 px of ink, advance 5
    TestGlyph space{0, 0, 24}; // advance 6
    bool writeOffset = true;
    int verticalOffset = 0;
    std::vector<uint8_t> order; // empty: the standard grid
    int orderCountField = -1;   // the N written; -1: order.size()
};

inline std::vector<uint8_t> FontMetrics(const TestFontFixture& fixture)
{
    std::vector<uint8_t> fdb;
    for (int code = 32; code < 256; ++code)
    {
        const TestGlyph& g = code == 32 ? fixture.space : fixture.glyph;
        AppendLE32(fdb, uint32_t(g.a));
        AppendLE32(fdb, g.b);
        AppendLE32(fdb, uint32_t(g.c));
    }
    if (fixture.writeOffset || !fixture.order.empty() || fixture.orderCountField >= 0)
        AppendLE32(fdb, uint32_t(fixture.verticalOffset));
    if (!fixture.order.empty() || fixture.orderCountField >= 0)
    {
        AppendLE32(fdb, uint32_t(fixture.orderCountField >= 0 ? fixture.orderCountField
                                                              : int(fixture.order.size())));
        fdb.insert(fdb.end(), fixture.order.begin(), fixture.order.end());
    }
    return fdb;
}

// Writes "<name>.jpg" (the glyph alpha, full ink over B/4 columns of each
// printable cell) and "<name>.fdb"; answers the path to pass to LoadFont.
inline std::string WriteTestFont(CImageTestGame& game, const std::string& name,
                                 const TestFontFixture& fixture)
{
    const bool ordered = !fixture.order.empty();
    const int n = int(fixture.order.size());
    const int columns = ordered ? (n <= 16 ? n : 16) : 16;
    const int rows = ordered ? (n <= 16 ? 1 : (n + 15) / 16) : 14;
    imagefiles::RgbaImage image = SolidImage(columns * fixture.cellWidth, rows * fixture.cellHeight, 0, 0, 0);
    const int ink = int(fixture.glyph.b / 4);
    const int cells = ordered ? n : 224;
    for (int i = 0; i < cells; ++i)
    {
        int code = ordered ? fixture.order[size_t(i)] : 32 + i;
        if (code == 32)
            continue;
        int left = (i % 16) * fixture.cellWidth, top = (i / columns) * fixture.cellHeight;
        for (int y = 0; y < fixture.cellHeight; ++y)
            for (int x = 0; x < ink && x < fixture.cellWidth; ++x)
                image.Set(left + x, top + y, 255, 255, 255);
    }
    WriteJpegFile(game.Image(name + ".jpg"), image, imagefiles::JpegKind::Grey);
    WriteFileBytes(game.Image(name + ".fdb"), FontMetrics(fixture));
    return game.Image(name + ".jpg");
}
