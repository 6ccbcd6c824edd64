/*
 * Loads a bitmap font, a glyph image plus a .fdb metrics file, and draws and measures text with
 * it. LoadFont comes first: ReadMetrics fills the widths and the character order, and LayOutGlyphs
 * turns them into the rectangles and advances that the other methods use. TextOut draws at whole
 * pixels, either through the glyph bitmap or by blending glyph alpha into 16-bit pixels; TextOutF
 * draws scaled and turned text as triangles and needs the GL renderer. Both lay an effect's offset
 * copies down first and the text on top. Metrics are in quarter pixels, hence the shifts by 2.
 */
#include "BitmapFont.h"

#include "CommonString.h"
#include "DibBitmap.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "ImageLoad.h"
#include "OGLES_globals.h"
#include "WinDibBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

const char* const g_EffectNames[7] = {"none",         "shadow",  "border",       "glow",
                                      "white_border", "border2", "white border2"};

namespace
{

const int FONT_CODES = 256;
// The 224 codes from 32 to 255 fill a grid of 16 columns by 14 rows, which is also the longest
// character order accepted.
const int FIRST_GRID_CODE = 32;
const int GRID_COLUMNS = 16;
const int GRID_ROWS = 14;
const int MAX_ORDER = 224;
// Widths above this (in quarter pixels) are damaged metrics.
const int MAX_SANE_WIDTH = 1000;
// Bounds that keep pen positions of damaged metrics far from overflow.
const int MAX_ADVANCE = 4096;
const int MAX_OFFSET = 4 * 4096;

struct EffectCopy
{
    int dx, dy;
};

const EffectCopy kShadow[] = {{1, 1}};
const EffectCopy kDiagonals[] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
const EffectCopy kGlow[] = {{2, -2}, {-2, -2}, {-2, 2}, {2, 2}, {2, 0}, {0, -2}, {0, 2}, {-2, 0}};
const EffectCopy kNeighbours[] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}, {1, 0}, {0, -1}, {0, 1}, {-1, 0}};

struct EffectPlan
{
    const EffectCopy* copies;
    int count;
    unsigned char grey; // 0 black, 255 white
    int alpha;
};

// The copies drawn under the text for an effect; scaled text gets only the
// four diagonals for white_border.
EffectPlan PlanFor(int effect, unsigned char alpha, bool scaled)
{
    switch (effect)
    {
    case TEXT_EFFECT_SHADOW:
        return {kShadow, 1, 0, alpha};
    case TEXT_EFFECT_BORDER:
        return {kDiagonals, 4, 0, alpha};
    case TEXT_EFFECT_GLOW:
        // At alpha 255 each of the eight copies gets 31, and from 224 down they get 0, so the glow
        // is gone well before the text has faded.
        return {kGlow, 8, 0, alpha < 224 ? 0 : alpha - 224};
    case TEXT_EFFECT_WHITE_BORDER:
        return scaled ? EffectPlan{kDiagonals, 4, 255, alpha / 2}
                      : EffectPlan{kNeighbours, 8, 255, alpha / 2};
    case TEXT_EFFECT_BORDER2:
        return {kNeighbours, 8, 0, alpha / 2};
    case TEXT_EFFECT_WHITE_BORDER2:
        return {kNeighbours, 8, 255, alpha / 2};
    default:
        return {nullptr, 0, 0, 0};
    }
}

inline uint32_t Spread565(uint16_t p)
{
    // Puts green in bits 21 to 26 and leaves red in 11 to 15 and blue in 0 to 4. The gaps above
    // each channel are at least five bits wide, so one multiplication can serve all three.
    return (p | (uint32_t(p) << 16)) & 0x07E0F81Fu;
}
inline uint16_t Pack565(uint32_t v)
{
    // The mask drops the fraction bits that shifting moved into the gaps; otherwise they would
    // spill into the neighbouring channel when green is folded down.
    v &= 0x07E0F81Fu;
    return uint16_t(v | (v >> 16));
}

// Moves p towards c by k/16.
inline uint16_t Blend16(uint16_t p, uint16_t c, unsigned k)
{
    // k may run from 0 to 16. The weights add up to 16, so a channel grows by at most four bits
    // and stays in its gap: blue 0 towards 31 with k 8 gives 248 >> 4 = 15.
    return Pack565((Spread565(p) * (16 - k) + Spread565(c) * k) >> 4);
}

// Moves p towards c by w/256, channel by channel.
inline uint16_t Blend256(uint16_t p, uint16_t c, unsigned w)
{
    int pr = p >> 11, pg = (p >> 5) & 63, pb = p & 31;
    int cr = c >> 11, cg = (c >> 5) & 63, cb = c & 31;
    // The division truncates towards zero, so a channel stops short of the target from either
    // side: with w 128, 0 towards 31 gives 15 and 31 towards 0 gives 16.
    pr += (cr - pr) * int(w) / 256;
    pg += (cg - pg) * int(w) / 256;
    pb += (cb - pb) * int(w) / 256;
    return uint16_t(pr << 11 | pg << 5 | pb);
}

// Cuts (x, y, w, h) to the clip; the source offset moves with it.
bool ClipBox(int& x, int& y, int& w, int& h, int& sx, int& sy, int cx, int cy, int cw, int ch)
{
    if (x < cx)
    {
        // Whatever is cut on the left moves the source by the same amount, so the remaining
        // picture keeps its place: x -3 and w 10 against a clip at 0 become x 0 and w 7, with sx 3
        // further on.
        int d = cx - x;
        x += d, sx += d, w -= d;
    }
    if (y < cy)
    {
        int d = cy - y;
        y += d, sy += d, h -= d;
    }
    if (x + w > cx + cw)
        w = cx + cw - x;
    if (y + h > cy + ch)
        h = cy + ch - y;
    return w > 0 && h > 0;
}

int64_t Round16(double v)
{
    return int64_t(v < 0 ? v * 65536.0 - 0.5 : v * 65536.0 + 0.5);
}

} // namespace

CBitmapFontText::CBitmapFontText(CGameBase* gameObject)
    : game(gameObject), glyphImage(nullptr), alphaBits(nullptr), colourBits(nullptr), imageWidth(0),
      imageHeight(0), cellWidth(0), cellHeight(0), charSpacing(2), lineSpacing(0), verticalOffset(0),
      spaceWidth(0), charOrder(nullptr), charOrderCount(0), m_bHasColours(false), m_nPlaneStride(0)
{
    std::memset(abcWidths, 0, sizeof abcWidths);
    // A zeroed rectangle has height 0, which the draw methods reject, so a code without a glyph
    // draws nothing.
    std::memset(glyphRects, 0, sizeof glyphRects);
    std::memset(advances, 0, sizeof advances);
}

CBitmapFontText::~CBitmapFontText()
{
    std::free(charOrder);
    delete glyphImage;
}

int CBitmapFontText::LoadFont(const char* fileName)
{
    if (!game || !fileName)
        return 0;
    // A font may be loaded again, so the old state goes first. charOrder in particular must be
    // null, because ReadMetrics can succeed without setting it and LayOutGlyphs takes null to mean
    // the fixed grid.
    delete glyphImage;
    glyphImage = nullptr;
    alphaBits = nullptr;
    colourBits = nullptr;
    std::free(charOrder);
    charOrder = nullptr;
    charOrderCount = 0;
    glyphImage = game->CreateBitmapObject();
    if (!glyphImage)
        return 0;
    glyphImage->SetOrientaionMode(0);
    const size_t n = std::strlen(fileName);
    CommonString file(fileName);
    CommonString base;
    // The last four characters are taken for the extension: "font.jpg" has n 8, so 5 bytes hold
    // "font" and its terminator. With four characters or fewer the base stays empty.
    if (n > 4)
    {
        char* cut = static_cast<char*>(std::malloc(n - 3));
        if (cut)
        {
            std::memcpy(cut, fileName, n - 4);
            cut[n - 4] = 0;
            base.Attach(cut);
        }
    }

    // Off while the image is assembled from up to two files; HWUpdateTexture below uploads the
    // result. The flag belongs to the game, so each return inside this stretch has to restore it
    // first.
    const bool autoUpload = game->m_bAutoUploadTextures;
    game->m_bAutoUploadTextures = false;
    {
        // Either glyph image may be the one a font has, and the effect
        // colours are optional: only damage speaks, and the font says
        // when there is no glyph image at all.
        CImageLoadMissingIsQuiet quiet;
        if (!ImageLoad(game, (base + CommonString("_rgba")).GetDataConst(), glyphImage))
        {
            if (!ImageLoad_JPG_Alpha(game, fileName, glyphImage))
            {
                game->m_bAutoUploadTextures = autoUpload;
                EngineLog(LOG_ERROR, "BitmapFont",
                          "%s: no glyph image loaded (looked for %s_rgba and the file itself)", fileName,
                          base.GetDataConst() ? base.GetDataConst() : "");
                return 0;
            }
            // The effect colours must cover the glyph image exactly: one of
            // another size would replace the glyph alpha it cannot match.
            CWinDibBitmap* glyphs = CWinDibBitmap::FromInterface(glyphImage);
            const int glyphW = glyphs ? glyphs->pixelWidth : 0, glyphH = glyphs ? glyphs->pixelHeight : 0;
            const CommonString effName = base + CommonString("_eff.jpg");
            if (ImageLoad_JPG(game, effName.GetDataConst(), glyphImage) && glyphs &&
                (glyphs->pixelWidth != glyphW || glyphs->pixelHeight != glyphH))
            {
                EngineLog(LOG_ERROR, "BitmapFont",
                          "%s: effect image of %dx%d does not match the glyph image of %dx%d",
                          effName.GetDataConst(), glyphs->pixelWidth, glyphs->pixelHeight, glyphW, glyphH);
                game->m_bAutoUploadTextures = autoUpload;
                delete glyphImage;
                glyphImage = nullptr;
                return 0;
            }
        }
    }
    game->m_bAutoUploadTextures = autoUpload;

    CWinDibBitmap* soft = CWinDibBitmap::FromInterface(glyphImage);
    imageWidth = BitmapWidth(glyphImage);
    imageHeight = BitmapHeight(glyphImage);
    m_nPlaneStride = soft ? soft->pixelWidth : 0;
    // Noted before the pixels may be released, because TextOut_565bpp still needs it to choose its
    // route.
    m_bHasColours = glyphImage->GetBits() != nullptr;
    glyphImage->HWUpdateTexture();
    const bool released = game->m_bReleasePixelsAfterUpload && UsesGLRenderer(game);
    if (released)
        glyphImage->HWReleasePixelDataInRAM();
    // After a release the planes are placeholders: software text then has
    // nothing to read and draws nothing.
    alphaBits = released ? nullptr : glyphImage->GetAlphaBits();
    colourBits = released ? nullptr : glyphImage->GetBits();

    std::memset(abcWidths, 0, sizeof abcWidths);
    IMemFile* metrics = game->CreateMemoryFileObject();
    if (!metrics)
        return 0;
    // "font.jpg" looks for "font.jpg.fdb" first and then for "font.fdb".
    if (!metrics->Open(game, (file + CommonString(".fdb")).GetDataConst(), FILE_MODE_READ) &&
        !metrics->Open(game, (base + CommonString(".fdb")).GetDataConst(), FILE_MODE_READ))
    {
        EngineLog(LOG_ERROR, "BitmapFont", "%s: no metrics file (%s.fdb)", fileName,
                  base.GetDataConst() ? base.GetDataConst() : fileName);
        delete metrics;
        return 0;
    }
    if (!metrics->Seek(0, FILE_SEEK_START))
    {
        delete metrics;
        delete glyphImage;
        glyphImage = nullptr;
        alphaBits = nullptr;
        colourBits = nullptr;
        return 0;
    }
    int result = ReadMetrics(metrics);
    if (result)
        LayOutGlyphs();
    else
        EngineLog(LOG_ERROR, "BitmapFont",
                  "%s: the metrics file is damaged (its character order is cut short "
                  "or not 1 to %d characters long)",
                  fileName, MAX_ORDER);
    delete metrics;
    return result;
}

// Reads A, B and C for codes 32 to 255, 12 bytes each, then the vertical offset, the order's
// length and the order. A file that ends before the length still counts as good: the widths not
// reached stay zero and the glyphs are taken from the grid. Once a length is there, the order must
// be valid and complete.
int CBitmapFontText::ReadMetrics(IMemFile* file)
{
    for (int code = FIRST_GRID_CODE; code < FONT_CODES; ++code)
    {
        int a = 0, c = 0;
        unsigned int b = 0;
        if (file->ReadInt(&a) != 4 || file->ReadUInt(&b) != 4 || file->ReadInt(&c) != 4)
            return 1;
        abcWidths[code] = {a, b, c};
    }
    int offset = 0;
    if (file->ReadInt(&offset) != 4)
        return 1;
    verticalOffset = std::clamp(offset, -MAX_OFFSET, MAX_OFFSET);
    int count = 0;
    if (file->ReadInt(&count) != 4)
        return 1;
    if (count < 1 || count > MAX_ORDER)
        return 0;
    charOrder = static_cast<unsigned char*>(std::malloc(size_t(count)));
    if (!charOrder)
        return 0;
    if (file->ReadData(charOrder, count) != count)
    {
        std::free(charOrder);
        charOrder = nullptr;
        return 0;
    }
    charOrderCount = count;
    return 1;
}

void CBitmapFontText::LayOutGlyphs()
{
    std::memset(glyphRects, 0, sizeof glyphRects);
    std::memset(advances, 0, sizeof advances);
    // Codes without a glyph still count their A in Length2.
    for (TFontABC& m : abcWidths)
        m.A = std::clamp(m.A, -MAX_OFFSET, MAX_OFFSET);
    const TFontABC space = abcWidths[int(' ')];
    // The metrics are outside data: every rectangle stays inside the image
    // (one column is added when drawing), every advance within reason.
    auto place = [&](int code, int left, int top)
    {
        TFontABC& m = abcWidths[code];
        if (m.A > MAX_SANE_WIDTH)
            m.A = space.A;
        if (m.B > unsigned(MAX_SANE_WIDTH))
            m.B = space.B;
        m.A = std::clamp(m.A, -MAX_OFFSET, MAX_SANE_WIDTH);
        // Quarter pixels become pixels: A 8 and B 40 give 12. Unsigned arithmetic makes a negative
        // sum a huge span, which the cut to the image edge then limits.
        const uint32_t span = (uint32_t(m.A) + m.B) >> 2;
        int64_t right = int64_t(left) + span;
        right = std::min<int64_t>(right, int64_t(imageWidth) - 1);
        right = std::max<int64_t>(right, int64_t(left) - 1);
        int bottom = std::min(top + cellHeight, imageHeight);
        // right is the last column, so left - 1 means empty, while bottom is one past the last
        // row; that is why whole-pixel drawing adds 1 to the width but not to the height.
        glyphRects[code] = {left, top, int(right), std::max(bottom, top)};
        // A is left out here and added by GlyphAdvance: B 40 and C 4 give 11. C may be negative,
        // but this part of the step does not drop below 0.
        int64_t advance = (int64_t(m.B) + m.C) >> 2;
        advances[code] = int(std::clamp<int64_t>(advance, 0, MAX_ADVANCE));
    };
    if (!charOrder)
    {
        cellWidth = imageWidth / GRID_COLUMNS;
        cellHeight = imageHeight / GRID_ROWS;
        for (int code = FIRST_GRID_CODE; code < FONT_CODES; ++code)
        {
            int i = code - FIRST_GRID_CODE;
            // Multiplying before dividing spreads the remainder over the columns: in an image 250
            // wide, column 15 starts at 234, where 15 cells of the truncated width 15 would reach
            // only 225.
            place(code, imageWidth * (i % GRID_COLUMNS) / GRID_COLUMNS,
                  (i / GRID_COLUMNS) * imageHeight / GRID_ROWS);
        }
        return;
    }
    // Up to 16 characters share one row with a column for each; more use rows of 16, so 40
    // characters need 55 / 16 = 3 rows. A code missing from the order keeps its zeroed rectangle,
    // and of a repeated one the last place counts.
    const int perRow = charOrderCount <= GRID_COLUMNS ? charOrderCount : GRID_COLUMNS;
    const int rows = charOrderCount <= GRID_COLUMNS ? 1 : (charOrderCount + GRID_COLUMNS - 1) / GRID_COLUMNS;
    cellWidth = imageWidth / perRow;
    cellHeight = imageHeight / rows;
    for (int i = 0; i < charOrderCount; ++i)
        place(charOrder[i], imageWidth * (i % GRID_COLUMNS) / perRow, imageHeight * (i / perRow) / rows);
}

void CBitmapFontText::SetSpaceWidthAsCharBC(char c)
{
    spaceWidth = advances[(unsigned char)c];
}

void CBitmapFontText::SetSpaceWidthAsCharABC(char c)
{
    unsigned char k = (unsigned char)c;
    spaceWidth = advances[k] + (abcWidths[k].A >> 2);
}

int CBitmapFontText::GetCharHeight() const
{
    // verticalOffset is in quarter pixels, so >> 1 takes off twice its size in pixels: an offset
    // of 8 shortens the line by 4, while TextOut raises the text by 2.
    return cellHeight + lineSpacing - (verticalOffset >> 1);
}

int CBitmapFontText::GlyphAdvance(unsigned char c) const
{
    return advances[c] + (abcWidths[c].A >> 2);
}

int CBitmapFontText::Length2(const char* text) const
{
    if (!text)
        return 0;
    // Adds up the same steps as TextOut_565bpp, so the spacing after the last glyph counts and
    // spaces get none: two glyphs of 10 with spacing 2 measure 24.
    int length = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        length += *p == ' ' ? spaceWidth : GlyphAdvance(*p) + charSpacing;
    return length;
}

bool CBitmapFontText::GlyphOnScreen(IDibBitmap* target) const
{
    return DrawsOnGLScreen(game, target);
}

int CBitmapFontText::DrawChar_Eff(IDibBitmap* target, int x, int y, unsigned char c, unsigned char r,
                                  unsigned char g, unsigned char b, unsigned char alpha, TCoordRect2D* clip)
{
    // Returned on each path, so a glyph that is clipped or invisible still moves the pen.
    const int advance = GlyphAdvance(c);
    const TGlyphRect& rect = glyphRects[c];
    int w = rect.right - rect.left + 1, h = rect.bottom - rect.top;
    if (!glyphImage || w < 1 || h < 1 || alpha == 0)
        return advance;
    if (!GlyphOnScreen(target) && !alphaBits && !colourBits)
        return advance;
    int gx = x + (abcWidths[c].A >> 2), gy = y, sx = rect.left, sy = rect.top;
    if (clip && !ClipBox(gx, gy, w, h, sx, sy, clip->x, clip->y, clip->width, clip->height))
        return advance;
    glyphImage->BitBltMultiply(target, r, g, b, gx, gy, w, h, sx, sy, int(alpha) - 255);
    return advance;
}

int CBitmapFontText::DrawChar_565bpp(IDibBitmap* target, int x, int y, unsigned char c, unsigned char r,
                                     unsigned char g, unsigned char b, unsigned char alpha,
                                     TCoordRect2D* clip)
{
    const int advance = GlyphAdvance(c);
    const TGlyphRect& rect = glyphRects[c];
    int w = rect.right - rect.left + 1, h = rect.bottom - rect.top;
    CWinDibBitmap* soft = CWinDibBitmap::FromInterface(target);
    unsigned short* bits = target ? target->GetBits() : nullptr;
    if (!alphaBits || !soft || !bits || w < 1 || h < 1 || alpha == 0)
        return advance;
    int gx = x + (abcWidths[c].A >> 2), gy = y, sx = rect.left, sy = rect.top;
    if (clip && !ClipBox(gx, gy, w, h, sx, sy, clip->x, clip->y, clip->width, clip->height))
        return advance;
    // This second cut, against the target's own plane, bounds the pixel writes below; the caller's
    // clip may reach outside the target or be null.
    if (!ClipBox(gx, gy, w, h, sx, sy, 0, 0, soft->planeWidth, soft->planeHeight))
        return advance;
    const uint16_t colour = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    const int stride = soft->pixelWidth;
    for (int j = 0; j < h; ++j)
    {
        const unsigned char* a = alphaBits + size_t(sy + j) * size_t(m_nPlaneStride) + size_t(sx);
        unsigned short* p = bits + size_t(gy + j) * size_t(stride) + size_t(gx);
        for (int i = 0; i < w; ++i)
        {
            unsigned coverage = a[i];
            // Coverage below 16 would give Blend16 a weight of 0, so those pixels are passed over.
            if (coverage <= 15)
                continue;
            if (alpha == 255)
            {
                p[i] = coverage >= 241 ? colour : Blend16(p[i], colour, coverage >> 4);
            }
            else
            {
                // Coverage 200 at alpha 128 gives a weight of 100. From 240 on the coverage counts
                // as full, so a solid pixel gets the whole 128 instead of slightly less.
                unsigned weight = coverage < 240 ? coverage * alpha / 256 : alpha;
                p[i] = weight >= 241 ? colour : Blend256(p[i], colour, weight);
            }
        }
    }
    return advance;
}

void CBitmapFontText::TextOut_565bpp(IDibBitmap* target, int x, int y, const char* text, unsigned char r,
                                     unsigned char g, unsigned char b, unsigned char alpha,
                                     TCoordRect2D* clip)
{
    if (!text)
        return;
    // Coloured glyphs and the GL screen go through the glyph bitmap; a glyph image with alpha
    // alone is blended pixel by pixel.
    const bool throughBitmap = GlyphOnScreen(target) || m_bHasColours;
    const int top = y + lineSpacing / 2;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        if (*p == ' ')
        {
            x += spaceWidth;
            continue;
        }
        int advance = throughBitmap ? DrawChar_Eff(target, x, top, *p, r, g, b, alpha, clip)
                                    : DrawChar_565bpp(target, x, top, *p, r, g, b, alpha, clip);
        x += advance + charSpacing;
    }
}

void CBitmapFontText::TextOut(IDibBitmap* target, int x, int y, const char* text, unsigned char r,
                              unsigned char g, unsigned char b, int effect, unsigned char alpha,
                              TCoordRect2D* clip)
{
    if (!text || !target || effect < 0 || effect > TEXT_EFFECT_WHITE_BORDER2)
        return;
    const int top = y - (verticalOffset >> 2);
    // Only 16-bit targets exist on this platform; the GL screen draws
    // through the glyph texture.
    if (!UsesGLRenderer(game) && target->GetBitsPerPixel() != 16)
        return;
    EffectPlan plan = PlanFor(effect, alpha, false);
    for (int i = 0; i < plan.count; ++i)
        TextOut_565bpp(target, x + plan.copies[i].dx, top + plan.copies[i].dy, text, plan.grey, plan.grey,
                       plan.grey, (unsigned char)plan.alpha, clip);
    TextOut_565bpp(target, x, top, text, r, g, b, alpha, clip);
}

void GetScissorBoxForClip(CGameBase* game, const TCoordRect2D& clip, int box[4])
{
    const IDibBitmap* screen = game->m_pScreenBitmap;
    const int W = screen ? BitmapWidth(screen) : game->m_nScreenWidth;
    const int H = screen ? BitmapHeight(screen) : game->m_nScreenHeight;
    int s = 1;
    // Whole device pixels per point: a longer side of 960 for a width of 480 gives 2, and never
    // less than 1.
    if (game->m_bDevicePixelSize && W > 0)
        s = std::max(1, std::max(game->m_nDevicePixelWidth, game->m_nDevicePixelHeight) / W);
    // The landscape picture reaches the portrait framebuffer through the
    // turned projection; glScissor works in the framebuffer's own frame.
    // The projection turns by the angle plus 90 degrees rounded down to a
    // whole degree, and so does the box.
    const int turn =
        (FIXED_FLOAT_16::FromFixed(game->m_nRotationAngle).Raw() + kQuarterTurnDegrees16_16) & ~0xFFFF;
    const double angle = (turn / 65536.0 - 90.0) * M_PI / 180.0;
    const double cs = std::cos(angle), sn = std::sin(angle);
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    const double xs[2] = {double(clip.x), double(clip.x + clip.width)};
    const double ys[2] = {double(clip.y), double(clip.y + clip.height)};
    for (double px : xs)
    {
        for (double py : ys)
        {
            // Offsets are taken from the landscape centre and put back on the portrait centre,
            // with W and H swapped. With angle at 90 on 480x320, a clip at (10, 20) of 100x50
            // becomes a box at (20, 10) of 50x100.
            double dx = px - W / 2.0, dy = py - H / 2.0;
            double wx = -dx * cs + dy * sn + H / 2.0;
            double wy = dx * sn + dy * cs + W / 2.0;
            minX = std::min(minX, wx), maxX = std::max(maxX, wx);
            minY = std::min(minY, wy), maxY = std::max(maxY, wy);
        }
    }
    box[0] = int(std::lround(minX)) * s;
    box[1] = int(std::lround(minY)) * s;
    box[2] = int(std::lround(maxX - minX)) * s;
    box[3] = int(std::lround(maxY - minY)) * s;
}

void CBitmapFontText::TextOutF(IDibBitmap* target, const char* text, FIXED_FLOAT_16 x, FIXED_FLOAT_16 y,
                               FIXED_FLOAT_16 scaleX, FIXED_FLOAT_16 scaleY, FIXED_FLOAT_16 angle,
                               unsigned char r, unsigned char g, unsigned char b, int effect,
                               unsigned char alpha, TCoordRect2D* clip)
{
    if (!UsesGLRenderer(game) || !text || effect < 0 || effect > TEXT_EFFECT_WHITE_BORDER2)
        return;
    if (clip)
    {
        int box[4];
        GetScissorBoxForClip(game, *clip, box);
        // Flushed on both sides of the scissor change: triangles queued earlier must not be cut by
        // it, and this text must be drawn while it is on.
        GLES_FlushBuffer();
        glEnable(GL_SCISSOR_TEST);
        glScissor(box[0], box[1], box[2], box[3]);
    }
    EffectPlan plan = PlanFor(effect, alpha, true);
    for (int i = 0; i < plan.count; ++i)
    {
        // The offsets grow with the text: at scale 2 a shadow lies 2 pixels away. They are not
        // turned, so the copies keep their direction on the screen at any angle.
        FIXED_FLOAT_16 ox = scaleX * plan.copies[i].dx, oy = scaleY * plan.copies[i].dy;
        // TEXT_EFFECT_NONE has no copies, so this goes one level deep, and the null clip leaves
        // the scissor set above in force.
        TextOutF(target, text, x + ox, y + oy, scaleX, scaleY, angle, plan.grey, plan.grey, plan.grey,
                 TEXT_EFFECT_NONE, (unsigned char)plan.alpha, nullptr);
    }
    // Half the line spacing keeps its fraction here: a spacing of 3 moves the text by 1.5, where
    // whole-pixel text moves by 1.
    FIXED_FLOAT_16 penX = x, penY = y + FIXED_FLOAT_16::FromRaw(int32_t((int64_t(lineSpacing) << 16) / 2));
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        if (*p == ' ')
        {
            penX += scaleX * spaceWidth;
            continue;
        }
        FIXED_FLOAT_16 ax, ay;
        DrawCharF(target, *p, penX, penY, scaleX, scaleY, angle, r, g, b, alpha, ax, ay);
        penX += ax + scaleX * charSpacing;
        penY += ay;
    }
    if (clip)
    {
        GLES_FlushBuffer();
        glDisable(GL_SCISSOR_TEST);
    }
}

void CBitmapFontText::DrawCharF(IDibBitmap* target, unsigned char c, FIXED_FLOAT_16 penX, FIXED_FLOAT_16 penY,
                                FIXED_FLOAT_16 scaleX, FIXED_FLOAT_16 scaleY, FIXED_FLOAT_16 angle,
                                unsigned char r, unsigned char g, unsigned char b, unsigned char alpha,
                                FIXED_FLOAT_16& advanceX, FIXED_FLOAT_16& advanceY)
{
    advanceX = FIXED_FLOAT_16();
    advanceY = FIXED_FLOAT_16();
    if (!UsesGLRenderer(game) || !glyphImage)
        return;
    const double radians = angle.ToDouble() * M_PI / 180.0;
    const bool turned = angle.Raw() != 0;
    const double cs = turned ? std::cos(radians) : 1.0, sn = turned ? std::sin(radians) : 0.0;
    const double sx = scaleX.ToDouble(), sy = scaleY.ToDouble();
    const double advance = sx * GlyphAdvance(c);
    // The step follows the text's direction: an advance of 10 at 90 degrees is 0 across and 10
    // down.
    advanceX = FIXED_FLOAT_16::FromRaw(int32_t(Round16(advance * cs)));
    advanceY = FIXED_FLOAT_16::FromRaw(int32_t(Round16(advance * sn)));

    const TGlyphRect& rect = glyphRects[c];
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w < 1 || h < 1)
        return;
    // The way from the pen to the glyph's centre before turning: w 10 and A 8 give 5 + 2 = 7,
    // times the scale. Turning this offset makes the pen the pivot, not the glyph's own centre.
    const double ox = sx * (w / 2 + (abcWidths[c].A >> 2)), oy = sy * (h / 2 - (verticalOffset >> 2));
    const double centreX = penX.ToDouble() + ox * cs - oy * sn;
    const double centreY = penY.ToDouble() + ox * sn + oy * cs;
    const double hw = sx * w / 2.0, hh = sy * h / 2.0;
    // Corners TL, TR, BR, BL as offsets from the centre, then turned.
    const double cx[4] = {-hw, hw, hw, -hw}, cy[4] = {-hh, -hh, hh, hh};
    const int u[4] = {rect.left, rect.right, rect.right, rect.left};
    const int v[4] = {rect.top, rect.top, rect.bottom, rect.bottom};
    QuandelVertex corner[4];
    for (int k = 0; k < 4; ++k)
    {
        corner[k].x = int(Round16(centreX + cx[k] * cs - cy[k] * sn));
        corner[k].y = int(Round16(centreY + cx[k] * sn + cy[k] * cs));
        corner[k].z = 0;
        corner[k].u = u[k] << 16;
        corner[k].v = v[k] << 16;
        corner[k].red = r;
        corner[k].green = g;
        corner[k].blue = b;
        corner[k].alpha = alpha;
    }
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k)
        g_globalQuandelVertex_2_3[k] = corner[order[k]];
    Renderer_SetBlendMode(Renderer_BlendAlpha, glyphImage);
    DrawTexturedTriangles_AbsoluteUV(game, target, glyphImage, g_globalQuandelVertex_2_3, 2, false);
}
